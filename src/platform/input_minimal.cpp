// Stand-in for the host controllers' bindings and rumble strength (see the
// header), with the runtime's built-in key and gamepad maps. Delete this
// module when the real one lands.
#include "platform/input_minimal.h"

// L2, R2, L1, R1, triangle, circle, cross, square, SELECT, L3, R3, START, up, right, down, left.
static int32_t g_keys[16] = {26, 8, 20, 21, 22, 7, 27, 29, 42, 30, 31, 40, 82, 79, 81, 80};
static int32_t g_buttons[16] = {26, 27, 9, 10, 3, 1, 0, 2, 4, 7, 8, 6, 11, 14, 12, 13};
static int32_t g_rumble = 100;

extern "C" int32_t Nubo_PadGetKeyBinding(int32_t button) {
    return button >= 0 && button < 16 ? g_keys[button] : -1;
}

extern "C" int32_t Nubo_PadSetKeyBinding(int32_t button, int32_t scancode) {
    if (button < 0 || button > 15 || scancode < 1 || scancode > 511 || scancode == 41) return -1;
    g_keys[button] = scancode;
    return 0;
}

extern "C" int32_t Nubo_PadGetButtonBinding(int32_t button) {
    return button >= 0 && button < 16 ? g_buttons[button] : -1;
}

extern "C" int32_t Nubo_PadSetButtonBinding(int32_t button, int32_t gamepad_button) {
    if (button < 0 || button > 15 || gamepad_button < 0 || gamepad_button > 27) return -1;
    g_buttons[button] = gamepad_button;
    return 0;
}

extern "C" void Nubo_PadSetRumbleStrength(int32_t percent) {
    g_rumble = percent > 100 ? 100 : percent < 0 ? 0 : percent;
}

extern "C" int32_t Nubo_PadGetRumbleStrength(void) { return g_rumble; }
