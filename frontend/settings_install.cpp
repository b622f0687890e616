// The settings menu's installation: the live preferences and the image path
// it edits, its hooks chained into the video layer, the event hook that opens
// the menu on Escape or the gamepad's Guide button and feeds the open menu
// every event, and the key presses of KV7_SETTINGS_SCRIPT that the present
// hook injects at given presents for unattended runs.
#include <stdlib.h>
#include <string.h>

#include "frontend/settings_overlay.h"
#include "nubo/nubo_log.h"
#include "platform/video_config.h"

namespace {

struct ScriptName {
    const char *name;
    int32_t scancode;
};

constexpr ScriptName kScriptNames[] = {
    {"up", 82}, {"tab", 43}, {"down", 81}, {"left", 80}, {"right", 79}, {"enter", 40}, {"escape", 41}, {"backspace", 42},
};

constexpr int64_t kLargestPresent = 2147483647;

struct InstallState {
    preferences *live;
    const char *mounted_image;
    bool installed;
    VideoEventHook previous_event;
    VideoPresentHook previous_present;
    SDL_AtomicInt open_pending;
    uint32_t present_count;
    ScriptedKey keys[SETTINGS_SCRIPT_MAX];
    int32_t key_count;
};

InstallState g_install;

int32_t ScancodeOfName(const char *name, size_t length) {
    for (const ScriptName &n : kScriptNames)
        if (strlen(n.name) == length && memcmp(n.name, name, length) == 0) return n.scancode;
    return -1;
}

// The present number after "@": 1 to 2,147,483,647 as decimal digits, reading
// up to the first non-digit; -1 when there is none or it is out of range.
int32_t PresentNumber(const char *digits) {
    int64_t value = 0;
    const char *c = digits;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > kLargestPresent) return -1;
    }
    return c == digits || value == 0 ? -1 : (int32_t)value;
}

void PushKey(int32_t scancode, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.scancode = (SDL_Scancode)scancode;
    e.key.down = down;
    SDL_PushEvent(&e);
}

// Events that the presentation layer must see while the menu is open too.
bool PassedOnWhileOpen(uint32_t type) {
    switch (type) {
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED: return true;
    default: return false;
    }
}

} // namespace

preferences *settings_live_prefs(void) { return g_install.live; }
const char *settings_mounted_image(void) { return g_install.mounted_image; }

void settings_apply_saved_display_mode(void) {
    if (g_install.live) Nubo_VideoSetFullscreen(g_install.live->fullscreen != 0);
}

extern "C" void settings_menu_install(struct preferences *live, char *disc_path) {
    g_install.live = live;
    g_install.mounted_image = disc_path;
    if (g_install.installed) return;
    g_install.installed = true;
    settings_overlay_chain();
    g_install.previous_event = Nubo_VideoSetEventHook(settings_event_hook);
    // Chained even without KV7_SETTINGS_SCRIPT's keys: a pad script may add
    // keys as it runs (settings_script_add).
    settings_read_script(getenv("KV7_SETTINGS_SCRIPT"));
    g_install.previous_present = Nubo_VideoSetPresentHook(settings_present_hook);
}

extern "C" int32_t settings_read_script(const char *text) {
    g_install.key_count = 0;
    if (!text) return 0;
    const char *item = text;
    while (*item && *item != ',') {
        if (g_install.key_count == SETTINGS_SCRIPT_MAX) {
            log_printf("KV7_SETTINGS_SCRIPT: more than %d keys, ignoring \"%s\"\n", SETTINGS_SCRIPT_MAX, item);
            break;
        }
        const char *at = strchr(item, '@');
        const char *comma = strchr(item, ',');
        if (!at || (comma && comma < at)) break; // an item without its own "@"
        const int32_t scancode = ScancodeOfName(item, (size_t)(at - item));
        const int32_t present = PresentNumber(at + 1);
        if (scancode < 0) {
            log_printf("KV7_SETTINGS_SCRIPT: unknown key in \"%.*s\"\n", (int)(at - item), item);
        } else if (present < 0) {
            const int length = comma ? (int)(comma - item) : (int)strlen(item);
            log_printf("KV7_SETTINGS_SCRIPT: bad present number in \"%.*s\"\n", length, item);
        } else {
            g_install.keys[g_install.key_count++] = {present, scancode};
        }
        if (!comma) break;
        item = comma + 1;
    }
    return g_install.key_count;
}

extern "C" int32_t settings_script_scancode(const char *name) { return ScancodeOfName(name, strlen(name)); }

extern "C" int32_t settings_script_add(const int32_t *scancodes, int32_t count, int32_t gap) {
    if (!g_install.installed || count < 0 || count > SETTINGS_SCRIPT_MAX - g_install.key_count) return 0;
    for (int32_t i = 0; i < count; ++i)
        g_install.keys[g_install.key_count++] = {(int32_t)(g_install.present_count + 1 + (uint32_t)(i * gap)),
                                                 scancodes[i]};
    return 1;
}

extern "C" int32_t settings_script_key_count(void) { return g_install.key_count; }
extern "C" const ScriptedKey *settings_script_keys(void) { return g_install.keys; }
extern "C" uint32_t settings_present_count(void) { return g_install.present_count; }

extern "C" void settings_script_present(void) {
    if (g_install.key_count == 0) return;
    const uint32_t count = ++g_install.present_count;
    for (int32_t i = 0; i < g_install.key_count; ++i) {
        if ((uint32_t)g_install.keys[i].present != count) continue;
        PushKey(g_install.keys[i].scancode, true);
        PushKey(g_install.keys[i].scancode, false);
    }
}

extern "C" void settings_present_hook(void) {
    if (g_install.previous_present) g_install.previous_present();
    settings_script_present();
}

extern "C" bool settings_event_hook(const SDL_Event *event) {
    if (g_install.previous_event && g_install.previous_event(event)) return true;
    if (settings_menu_running()) {
        if (PassedOnWhileOpen(event->type)) {
            settings_menu_state()->redraw = 1;
            return false;
        }
        settings_menu_handle_event(event, Nubo_VideoGetWindow());
        return true;
    }
    const bool pending = SDL_GetAtomicInt(&g_install.open_pending) != 0;
    if ((event->type == SDL_EVENT_KEY_DOWN || event->type == SDL_EVENT_KEY_UP) &&
        event->key.scancode == SDL_SCANCODE_ESCAPE) {
        if (event->type == SDL_EVENT_KEY_DOWN && !event->key.repeat) SDL_SetAtomicInt(&g_install.open_pending, 1);
        else if (!pending) return true; // a repeat or the release: never the game's
    } else if (event->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event->gbutton.button == SDL_GAMEPAD_BUTTON_GUIDE) {
        SDL_SetAtomicInt(&g_install.open_pending, 1);
    } else if (!pending) {
        return false;
    }
    if (SDL_IsMainThread()) {
        SDL_SetAtomicInt(&g_install.open_pending, 0);
        settings_menu_run();
    }
    return true;
}
