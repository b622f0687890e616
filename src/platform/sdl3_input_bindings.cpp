// The user's key and gamepad bindings and the rumble strength, as the
// preferences set them. The tables themselves belong to the host controllers.
#include "platform/hostpad.h"

extern int32_t g_host_key_bindings[16];
extern int32_t g_host_button_bindings[16];
extern int32_t g_host_rumble_strength;

extern "C" int32_t Nubo_PadGetKeyBinding(int32_t button) {
    return button >= 0 && button < 16 ? g_host_key_bindings[button] : -1;
}

extern "C" int32_t Nubo_PadSetKeyBinding(int32_t button, int32_t scancode) {
    if (button < 0 || button > 15 || scancode < 1 || scancode > 511 || scancode == 41)
        return -1;
    g_host_key_bindings[button] = scancode;
    return 0;
}

extern "C" int32_t Nubo_PadGetButtonBinding(int32_t button) {
    return button >= 0 && button < 16 ? g_host_button_bindings[button] : -1;
}

extern "C" int32_t Nubo_PadSetButtonBinding(int32_t button, int32_t gamepad_button) {
    if (button < 0 || button > 15 || gamepad_button < 0 || gamepad_button > 27)
        return -1;
    g_host_button_bindings[button] = gamepad_button;
    return 0;
}

extern "C" void Nubo_PadSetRumbleStrength(int32_t percent) {
    g_host_rumble_strength = percent > 100 ? 100 : percent < 0 ? 0 : percent;
}

extern "C" int32_t Nubo_PadGetRumbleStrength(void) { return g_host_rumble_strength; }
