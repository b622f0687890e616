// Host controllers and the event pump. SDL's gamepads and keyboard become the
// two console controllers: every vertical blank BuildPadFrame reads them
// through the user's bindings into one PadHostInput per port, the controller
// emulation builds the console replies, and the motor values that the game
// sends come back as gamepad rumble. The event pump drains SDL's queue at
// every VSync(0): gamepads come and go, window and display changes reach
// presentation, the front end's event hook sees every event first, and a
// quit request ends the program.
#include <math.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "nubo/host_os.h"
#include "nubo/nubo_log.h"
#include "nubo/pad.h"
#include "platform/hostpad.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/video_config.h"

// The video layer as the pump reaches it. The references are weak, so that
// the controllers also work where no video layer is linked (tests of the
// kernel); the program always has them.
void QuitPlatform(void) __attribute__((weak));
void PresentToggleFullVramView(void) __attribute__((weak));
void PresentRaiseTimingReset(void) __attribute__((weak));
VideoEventHook VideoHooksGetEvent(void) __attribute__((weak));
VideoSecondEventHook VideoHooksGetSecondEvent(void) __attribute__((weak));
extern "C" {
SDL_Window *Nubo_VideoGetWindow(void) __attribute__((weak));
int32_t Nubo_VideoQuitRequested(void) __attribute__((weak));
void Nubo_VideoRequestQuit(void) __attribute__((weak));
int32_t Nubo_VideoSetFullscreen(int32_t on) __attribute__((weak));
}

// Bindings in button order L2, R2, L1, R1, triangle, circle, cross, square,
// SELECT, L3, R3, START, up, right, down, left (set through sdl3_input_bindings).
int32_t g_host_key_bindings[16] = {26, 8, 20, 21, 22, 7, 27, 29, 42, 30, 31, 40, 82, 79, 81, 80};
int32_t g_host_button_bindings[16] = {26, 27, 9, 10, 3, 1, 0, 2, 4, 7, 8, 6, 11, 14, 12, 13};
int32_t g_host_rumble_strength = 100;

namespace {

constexpr int32_t kLeftTriggerBinding = 26;
constexpr int32_t kRightTriggerBinding = 27;
constexpr int16_t kTriggerThreshold = 8000;

struct GamepadSlot {
    uint32_t id; // 0 = free
    SDL_Gamepad *pad;
    char name[128];
};

struct RumbleState {
    bool sent; // nothing sent yet: the first value always goes out
    uint32_t large, small;
    uint64_t time_ms;
    uint32_t count;
};

// A press latched from the event pump: a button that went down since the
// pads were last sampled counts as held until the game has read its
// controllers after the sample that first showed it. Without it a press
// that comes and goes while the game draws a frame (on a busy machine,
// whose missed fields the clock then hands over at once) is never sampled:
// its down and its up are pumped together before the next sample.
struct PressLatch {
    uint32_t buttons;  // by button bit
    bool shown;        // in a reply already
    uint32_t shown_at; // the game's count of controller reads then
};

struct HostPads {
    GamepadSlot slots[GAMEPAD_SLOTS];
    int32_t count;
    bool started;
    RumbleState rumble[2];
    int32_t window_w, window_h;
    PadHostInput last[2];
    HostPadInputHook input_hook;
    PressLatch latch[2];
};

HostPads g_pads;

uint64_t SdlNowMs(void) { return SDL_GetTicks(); }
uint64_t (*g_now_ms)(void) = SdlNowMs;

int32_t FindSlot(uint32_t id) {
    for (int32_t i = 0; i < g_pads.count; i++)
        if (g_pads.slots[i].id == id)
            return i;
    return -1;
}

void AddGamepad(SDL_JoystickID id) {
    if (g_pads.count >= GAMEPAD_SLOTS) {
        NUBO_LOGE("too many gamepads connected");
        return;
    }
    SDL_Gamepad *pad = SDL_OpenGamepad(id);
    if (!pad) {
        NUBO_LOGE("failed to open gamepad %d", (int)id);
        return;
    }
    GamepadSlot &slot = g_pads.slots[g_pads.count++];
    slot.id = id;
    slot.pad = pad;
    const char *name = SDL_GetGamepadName(pad);
    SDL_strlcpy(slot.name, name ? name : "", sizeof slot.name);
    NUBO_LOGI("connected %s", slot.name);
}

void RemoveSlot(int32_t i) {
    SDL_CloseGamepad(g_pads.slots[i].pad);
    for (int32_t k = i; k + 1 < g_pads.count; k++)
        g_pads.slots[k] = g_pads.slots[k + 1];
    g_pads.count--;
    g_pads.slots[g_pads.count] = GamepadSlot{};
}

SDL_Window *GameWindow(void) { return Nubo_VideoGetWindow ? Nubo_VideoGetWindow() : nullptr; }

bool IsGameWindow(SDL_WindowID id) { return GameWindow() && id == SDL_GetWindowID(GameWindow()); }

void RequestQuit(void) {
    if (Nubo_VideoRequestQuit)
        Nubo_VideoRequestQuit();
}

// The button bits bound to `value` in a binding table.
uint32_t BoundBits(const int32_t *bindings, int32_t value) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < 16; i++)
        if (bindings[i] == value)
            bits |= 1u << i;
    return bits;
}

void Latch(int32_t port, uint32_t bits) {
    if (port < 0 || port > 1 || bits == 0)
        return;
    PressLatch &l = g_pads.latch[port];
    l.buttons |= bits;
    l.shown = false;
}

void HandleEvent(const SDL_Event &e) {
    switch (e.type) {
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        Latch(FindSlot(e.gbutton.which), BoundBits(g_host_button_bindings, e.gbutton.button));
        break;
    case SDL_EVENT_QUIT:
        RequestQuit();
        break;
    case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
        if (PresentRaiseTimingReset)
            PresentRaiseTimingReset();
        break;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        if (IsGameWindow(e.window.windowID)) {
            int w = 0, h = 0;
            SDL_GetWindowSizeInPixels(GameWindow(), &w, &h);
            g_pads.window_w = w;
            g_pads.window_h = h;
        }
        break;
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
        if (IsGameWindow(e.window.windowID)) {
            // Before any size event the size in pixels is read now, so that
            // the window is never sized to nothing.
            if (g_pads.window_w <= 0 || g_pads.window_h <= 0) {
                int w = 0, h = 0;
                SDL_GetWindowSizeInPixels(GameWindow(), &w, &h);
                g_pads.window_w = w;
                g_pads.window_h = h;
            }
            float scale = SDL_GetWindowDisplayScale(GameWindow());
            if (scale <= 0.0f)
                scale = 1.0f;
            SDL_SetWindowSize(GameWindow(), (int)lroundf((float)g_pads.window_w / scale),
                              (int)lroundf((float)g_pads.window_h / scale));
        }
        break;
    case SDL_EVENT_KEY_DOWN:
        if (!e.key.repeat)
            Latch(0, BoundBits(g_host_key_bindings, (int32_t)e.key.scancode));
        if (e.key.scancode == SDL_SCANCODE_ESCAPE) {
            RequestQuit();
        } else if (e.key.scancode == SDL_SCANCODE_F6) {
            if (PresentToggleFullVramView)
                PresentToggleFullVramView();
        } else if (e.key.scancode == SDL_SCANCODE_F4 && !e.key.repeat && GameWindow() && Nubo_VideoSetFullscreen) {
            const bool fullscreen = (SDL_GetWindowFlags(GameWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
            Nubo_VideoSetFullscreen(fullscreen ? 0 : 1);
        }
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        if (FindSlot(e.gdevice.which) < 0)
            AddGamepad(e.gdevice.which);
        break;
    case SDL_EVENT_GAMEPAD_REMOVED: {
        const int32_t i = FindSlot(e.gdevice.which);
        if (i < 0)
            NUBO_LOGW("gamepad already removed");
        else
            RemoveSlot(i);
        break;
    }
    default:
        break;
    }
}

bool KnownPadKind(int32_t kind) {
    return kind == 0x23 || kind == 0x41 || kind == 0x53 || kind == 0x73 || kind == 0xE3;
}

void SendRumble(int32_t port, SDL_Gamepad *pad) {
    if (!pad)
        return;
    uint32_t large = 0, small = 0;
    const uint32_t strength = (uint32_t)g_host_rumble_strength;
    if (strength != 0) {
        uint16_t l = 0, s = 0;
        Nubo_PadRumble(port, &l, &s);
        large = strength * l / 100u;
        small = strength * s / 100u;
    }
    RumbleState &r = g_pads.rumble[port];
    const uint64_t now = g_now_ms();
    if (r.sent && large == r.large && small == r.small && ((large == 0 && small == 0) || now - r.time_ms < 100))
        return;
    SDL_RumbleGamepad(pad, (Uint16)large, (Uint16)small, 200);
    r.sent = true;
    r.count++;
    r.large = large;
    r.small = small;
    r.time_ms = now;
}

void ReadGamepad(SDL_Gamepad *pad, PadHostInput *in) {
    for (int32_t i = 0; i < 16; i++) {
        const int32_t b = g_host_button_bindings[i];
        bool down;
        if (b == kLeftTriggerBinding)
            down = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > kTriggerThreshold;
        else if (b == kRightTriggerBinding)
            down = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > kTriggerThreshold;
        else
            down = SDL_GetGamepadButton(pad, (SDL_GamepadButton)b);
        if (down)
            in->buttons |= 1u << i;
    }
    in->right_x = HostPadAxisByte(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX));
    in->right_y = HostPadAxisByte(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY));
    in->left_x = HostPadAxisByte(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX));
    in->left_y = HostPadAxisByte(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY));
    in->left_stick_x = HostPadAxisFloat(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX));
    in->right_trigger = HostPadAxisFloat(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER));
    in->left_trigger = HostPadAxisFloat(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
}

} // namespace

uint8_t HostPadAxisByte(int16_t value) { return (uint8_t)((value >> 8) + 128); }

float HostPadAxisFloat(int16_t value) { return value < 0 ? (float)value / 32768.0f : (float)value / 32767.0f; }

extern "C" void MyPadInit(void) {
    if (!SDL_WasInit(SDL_INIT_GAMEPAD) && !SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
        NUBO_LOGE("failed to initialize SDL_INIT_GAMEPAD");
        return;
    }
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    for (int i = 0; ids && i < count; i++)
        if (FindSlot(ids[i]) < 0)
            AddGamepad(ids[i]);
    SDL_free(ids);
    g_pads.started = true;
}

extern "C" void RemoveGamepad(void) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (VideoEventHook hook = VideoHooksGetEvent ? VideoHooksGetEvent() : nullptr)
            if (hook(&e))
                continue;
        if (VideoSecondEventHook second = VideoHooksGetSecondEvent ? VideoHooksGetSecondEvent() : nullptr)
            second(&e);
        HandleEvent(e);
    }
    if (Nubo_VideoQuitRequested && Nubo_VideoQuitRequested()) {
        if (QuitPlatform)
            QuitPlatform();
        Nubo_OsExit(0);
    }
}

extern "C" void BuildPadFrame(void) {
    RemoveGamepad();
    for (int32_t port = 0; port < 2; port++) {
        const int32_t kind = Nubo_PadPortConfig(port, 0, 0);
        PadHostInput in = {};
        in.right_x = in.right_y = in.left_x = in.left_y = 128;
        uint8_t reply[NUBO_PAD_REPLY_BYTES] = {};
        SDL_Gamepad *pad = port < g_pads.count ? g_pads.slots[port].pad : nullptr;
        const bool keyboard = port == 0 && SDL_HasKeyboard();
        PressLatch &latch = g_pads.latch[port];
        if (latch.shown && latch.shown_at != Nubo_PadFramesTaken())
            latch = PressLatch{};
        const bool scripted = g_pads.input_hook && g_pads.input_hook(port, &in);
        if (kind == NUBO_PAD_NONE || (!pad && !keyboard && !scripted)) {
            Nubo_PadBuildReply(port, NUBO_PAD_NONE, &in, reply);
            SendRumble(port, pad);
        } else if (kind == NUBO_PAD_MOUSE) {
            const uint8_t mouse[6] = {0x00, 0x12, 0x00, 0xFD, 0x00, 0x00};
            memcpy(reply, mouse, sizeof mouse);
        } else if (kind == NUBO_PAD_KIND_96) {
            reply[1] = 0x96;
        } else if (!KnownPadKind(kind)) {
            NUBO_LOGW("unknown controller kind 0x%02X", (unsigned)kind);
        } else {
            if (!g_pads.started) {
                NUBO_LOGW("PadInit not called");
            } else {
                if (keyboard) {
                    const bool *keys = SDL_GetKeyboardState(nullptr);
                    for (int32_t i = 0; keys && i < 16; i++)
                        if (keys[g_host_key_bindings[i]])
                            in.buttons |= 1u << i;
                }
                if (pad)
                    ReadGamepad(pad, &in);
                in.buttons |= latch.buttons;
                if (latch.buttons && !latch.shown) {
                    latch.shown = true;
                    latch.shown_at = Nubo_PadFramesTaken();
                }
            }
            Nubo_PadBuildReply(port, kind, &in, reply);
            SendRumble(port, pad);
        }
        g_pads.last[port] = in;
        Nubo_PadSubmitReply(port, reply, NUBO_PAD_REPLY_BYTES);
    }
}

int32_t HostPadSlotCount(void) { return g_pads.count; }

uint32_t HostPadSlotId(int32_t slot) { return slot >= 0 && slot < g_pads.count ? g_pads.slots[slot].id : 0; }

void HostPadWindowPixelSize(int32_t *w, int32_t *h) {
    *w = g_pads.window_w;
    *h = g_pads.window_h;
}

void HostPadSetClock(uint64_t (*now_ms)(void)) { g_now_ms = now_ms ? now_ms : SdlNowMs; }

void HostPadLastInput(int32_t port, PadHostInput *out) {
    if (port >= 0 && port < 2)
        *out = g_pads.last[port];
}

bool HostPadStarted(void) { return g_pads.started; }

HostPadInputHook HostPadSetInputHook(HostPadInputHook hook) {
    const HostPadInputHook previous = g_pads.input_hook;
    g_pads.input_hook = hook;
    return previous;
}

uint32_t HostPadRumbleSent(int32_t port, uint32_t *large, uint32_t *small) {
    if (port < 0 || port > 1)
        return 0;
    *large = g_pads.rumble[port].large;
    *small = g_pads.rumble[port].small;
    return g_pads.rumble[port].count;
}
