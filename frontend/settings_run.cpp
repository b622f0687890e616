// The settings menu's modal loop. The event hook runs it on the main thread
// while the game's frame loop waits in its VSync: it pauses emulated time and
// audio, edits a working copy of the preferences, applies each change at once,
// and shows the panel as an overlay over the game picture or in a window of
// its own. Closing applies what is pending, saves the preferences file when
// anything changed, and resumes the game or asks the program to quit.
#include <stdio.h>
#include <string.h>

#include "frontend/disc_check.h"
#include "frontend/settings_overlay.h"
#include "nubo/host_audio.h"
#include "nubo/nubo_log.h"
#include "platform/presentation.h"
#include "platform/video_config.h"

namespace {

constexpr int kMenuWindowSize = 640;
constexpr int kDefaultPanelWidth = 640, kDefaultPanelHeight = 600; // when the window's pixel size is unknown
constexpr Sint32 kEventWaitMs = 20;

bool g_running;

void SdlMessageBox(const char *title, const char *message, SDL_Window *window) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, window);
}
SettingsMessageBox g_message_box = SdlMessageBox;

// No one can answer a message box on these drivers, nor in a scripted run.
bool Unattended(void) {
    if (settings_script_key_count() > 0) return true;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

// The working preferences over the live record, applied at once.
void ApplyPending(SettingsMenuState *s) {
    if (!s->apply_request) return;
    s->apply_request = 0;
    preferences *live = settings_live_prefs();
    *live = s->prefs;
    prefs_apply(live, 1);
}

// Steps 1 to 5 of a turn, in either mode.
void TurnRequests(SettingsMenuState *s, SDL_Window *window) {
    char status[SETTINGS_LINK_STATUS_SIZE], detail[SETTINGS_LINK_DETAIL_SIZE];
    link_status_text(status, sizeof status, detail, sizeof detail);
    settings_set_link_status(s, status, detail);
    if (window && (s->editing != 0) != SDL_TextInputActive(window)) {
        if (s->editing) SDL_StartTextInput(window);
        else SDL_StopTextInput(window);
    }
    settings_dialog_start(s, window);
    settings_dialog_poll(s);
    settings_replays_run_action(s);
    ApplyPending(s);
}

struct OwnWindow {
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
};

void OwnWindowTurn(SettingsMenuState *s, OwnWindow &w) {
    TurnRequests(s, w.window);
    int width = kDefaultPanelWidth, height = kDefaultPanelHeight;
    int pw = 0, ph = 0;
    if (SDL_GetWindowSizeInPixels(w.window, &pw, &ph) && pw > 0 && ph > 0) {
        width = pw;
        height = ph;
    }
    const SettingsLayout layout = settings_layout(s, width, height);
    settings_set_last_layout(&layout);
    SettingsPixels *px = settings_panel_pixels();
    if (settings_font_ready() && settings_pixels_resize(px, layout.width, layout.height)) {
        settings_menu_draw_page(px, s, layout);
        float tw = 0, th = 0;
        if (w.texture && (!SDL_GetTextureSize(w.texture, &tw, &th) || (int)tw != px->width || (int)th != px->rows)) {
            SDL_DestroyTexture(w.texture);
            w.texture = nullptr;
        }
        if (!w.texture) {
            w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, px->width,
                                          px->rows);
            if (w.texture) SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
        }
        if (w.texture) SDL_UpdateTexture(w.texture, nullptr, px->pixels, px->width * 4);
    }
    SDL_SetRenderDrawColor(w.renderer, 12, 14, 18, 255);
    SDL_RenderClear(w.renderer);
    if (w.texture) {
        const SDL_FRect source = {0.0f, 0.0f, (float)layout.width, (float)layout.height};
        const SDL_FRect target = {(float)layout.x, (float)layout.y, (float)layout.width, (float)layout.height};
        SDL_RenderTexture(w.renderer, w.texture, &source, &target);
    }
    SDL_RenderPresent(w.renderer);
    // The game presents nothing while the menu has a window of its own: the
    // scripted keys count this window's presents instead.
    settings_script_present();
    s->redraw = 0;
    // Every event queued since the last turn, the first one waited for a
    // little: a tap whose press and release both came while the panel was
    // drawn counts in this turn, and a stream of other events (a moving
    // mouse, a gamepad's restless stick) never holds the keys back behind
    // it. What comes after the closing stays queued for the game.
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, kEventWaitMs)) return;
    settings_menu_handle_event(&event, w.window);
    while (s->open && SDL_PollEvent(&event)) settings_menu_handle_event(&event, w.window);
}

void OverlayTurn(SettingsMenuState *s) {
    TurnRequests(s, settings_overlay_window());
    settings_overlay_turn(s);
    PlatformBackend_VSync(0);
}

void Save(SettingsMenuState *s, SDL_Window *parent) {
    const char *path = prefs_path();
    if (!s->save_request || !path || !path[0]) return;
    if (prefs_save(settings_live_prefs())) return;
    log_printf("korvane-pc: cannot save preferences to %s: %s\n", path, prefs_write_error());
    if (!Unattended()) g_message_box("Korvane", "Could not save preferences. Changes apply for this session.", parent);
}

} // namespace

extern "C" int settings_menu_running(void) { return g_running ? 1 : 0; }

extern "C" void settings_set_message_box(SettingsMessageBox show) { g_message_box = show ? show : SdlMessageBox; }

extern "C" void settings_state_init(SettingsMenuState *state) {
    memset(state, 0, sizeof *state);
    if (const preferences *live = settings_live_prefs()) state->prefs = *live;
    state->mounted_image = settings_mounted_image();
    state->open = 1;
    state->redraw = 1;
    settings_set_unavailable(state, Nubo_VideoGetFeatureMask(), Nubo_VideoGetRendererName());
    state->timing_fixed = region_timing_fixed()                ? SETTINGS_TIMING_RELEASE
                          : region_timing_from_environment() ? SETTINGS_TIMING_ENVIRONMENT
                                                             : SETTINGS_TIMING_FREE;
    state->timing_ntsc = video_60hz ? 1 : 0;
    state->image_check = disc_image_usable;
    settings_replays_refresh(state);
    settings_reset_stick_latches();
}

extern "C" void settings_menu_run(void) {
    preferences *live = settings_live_prefs();
    if (g_running || !live) return;
    SDL_Window *game = Nubo_VideoGetWindow();
    if (game) live->fullscreen = (SDL_GetWindowFlags(game) & SDL_WINDOW_FULLSCREEN) ? 1 : 0;
    const bool overlay = game && settings_overlay_available();
    OwnWindow own = {};
    if (!overlay) {
        own.window = SDL_CreateWindow("Korvane - Settings", kMenuWindowSize, kMenuWindowSize,
                                      SDL_WINDOW_HIGH_PIXEL_DENSITY);
        own.renderer = own.window ? SDL_CreateRenderer(own.window, nullptr) : nullptr;
        if (!own.renderer) {
            log_printf("korvane-pc: cannot open the settings window: %s\n", SDL_GetError());
            if (own.window) SDL_DestroyWindow(own.window);
            return;
        }
    }
    g_running = true;
    Nubo_VideoSetPaused(1);
    const bool audio_was_paused = Nubo_AudioIsPaused() != 0;
    Nubo_AudioPause();
    SettingsMenuState *s = settings_menu_state();
    settings_state_init(s);
    const bool scripted = settings_script_key_count() > 0;
    if (scripted)
        log_printf("settings: open at present %ld vsync %d\n", (long)settings_present_count(),
                   (int)PlatformBackend_VSync(-1));

    while (s->open) {
        if (overlay) OverlayTurn(s);
        else OwnWindowTurn(s, own);
    }

    SDL_Window *window = overlay ? game : own.window;
    settings_dialog_abandon();
    if (window && SDL_TextInputActive(window)) SDL_StopTextInput(window);
    ApplyPending(s);
    Save(s, window);
    if (!overlay) {
        if (own.texture) SDL_DestroyTexture(own.texture);
        SDL_DestroyRenderer(own.renderer);
        SDL_DestroyWindow(own.window);
    }
    SDL_ResetKeyboard();
    Nubo_VideoSetPaused(0);
    if (!audio_was_paused) Nubo_AudioResume();
    if (scripted)
        log_printf("settings: close at present %ld vsync %d resolution %ux audio %s quit %d\n",
                   (long)settings_present_count(), (int)PlatformBackend_VSync(-1),
                   (unsigned)Nubo_VideoGetEffectiveScale(), Nubo_AudioIsPaused() ? "paused" : "running",
                   (int)s->quit_request);
    g_running = false;
    if (s->quit_request) {
        SDL_Event quit = {};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
}
