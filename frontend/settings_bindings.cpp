// The Controls page's bindings: the input device row and one row per console
// button, the names of keys and gamepad buttons, taking a new key or button
// for a waiting row (a button that had it takes the old one in exchange), and
// putting one binding back to its default.
#include <SDL3/SDL.h>
#include <stdio.h>

#include "frontend/settings_menu.h"

namespace {

// Console button of Controls rows 5 to 20.
constexpr int32_t kRowButtons[SETTINGS_CONTROLS_LAST_BINDING - SETTINGS_CONTROLS_FIRST_BINDING + 1] = {
    12, 14, 15, 13, // Up, Down, Left, Right
    6, 5, 7, 4,     // Cross, Circle, Square, Triangle
    2, 3, 0, 1,     // L1, R1, L2, R2
    11, 8, 9, 10,   // Start, Select, L3, R3
};

// Indexed by console button number, not by menu row. A row goes through kRowButtons first: row 5
// gives button 12, and entry 12 here is "Up".
const char *const kButtonLabels[PREFS_BUTTON_COUNT] = {
    "L2", "R2", "L1", "R1", "Triangle", "Circle", "Cross", "Square",
    "Select", "L3", "R3", "Start", "Up", "Right", "Down", "Left",
};

// Gamepad buttons 0 to 14; SDL names the rest.
const char *const kGamepadLabels[15] = {
    "A / Cross", "B / Circle", "X / Square", "Y / Triangle", "Back / Select",
    "Guide", "Start", "Left stick", "Right stick", "Left shoulder",
    "Right shoulder", "D-pad up", "D-pad down", "D-pad left", "D-pad right",
};

const char kUnbound[] = "Unbound";

// ---- SDL's names ----

uint32_t SdlKeyFromScancode(int32_t scancode) {
    // The key depends on the current keyboard layout, so the same scancode can give another key
    // after a layout change.
    return SDL_GetKeyFromScancode((SDL_Scancode)scancode, SDL_KMOD_NONE, false);
}
const char *SdlKeyName(uint32_t key) { return SDL_GetKeyName(key); }
const char *SdlScancodeName(int32_t scancode) { return SDL_GetScancodeName((SDL_Scancode)scancode); }
const char *SdlGamepadName(int32_t button) { return SDL_GetGamepadStringForButton((SDL_GamepadButton)button); }

constexpr SettingsNameLookups kSdlLookups = {SdlKeyFromScancode, SdlKeyName, SdlScancodeName, SdlGamepadName};

// Every label function reads its names through this table, so replacing an entry changes the
// labels from the next call on.
SettingsNameLookups g_lookups = kSdlLookups;
// The one buffer behind keyboard_key_label: each key name written here replaces the last, and a
// name over 63 characters is cut.
char g_key_label[64];

bool NonEmpty(const char *text) { return text && text[0]; }

// Reads the bytes as unsigned because plain char may be signed, and then no UTF-8 byte would
// compare as 128 or more.
bool PlainAscii(const char *text) {
    for (const unsigned char *c = (const unsigned char *)text; *c; ++c)
        if (*c >= 128) return false;
    return true;
}

bool ListsController(const SettingsMenuState *s) { return s->input_device == SETTINGS_DEVICE_CONTROLLER; }

// The array is indexed by console button and belongs to the preferences, so a write through the
// pointer changes them directly.
int32_t *Bindings(preferences *p, bool controller) { return controller ? p->controller : p->keyboard; }
const int32_t *Bindings(const preferences *p, bool controller) { return controller ? p->controller : p->keyboard; }

const char *BindingLabel(int32_t binding, bool controller) {
    return controller ? gamepad_button_label(binding) : keyboard_key_label(binding);
}

// Takes a new binding for the waiting row of the capturing device.
int Capture(SettingsMenuState *s, uint32_t device, int32_t binding) {
    // A refusal returns 0 and leaves the state untouched, so input from the device that is not
    // listed keeps the row waiting.
    if (!s->open || !s->capturing || s->input_device != device || s->page != SETTINGS_PAGE_CONTROLS) return 0;
    const int32_t b = settings_binding_button(s->row);
    if (b < 0) return 0;
    // The wait ends before the comparison with the old binding, so pressing the row's present key
    // also closes the prompt, without a save.
    s->capturing = 0;
    s->redraw = 1;
    int32_t *bindings = Bindings(&s->prefs, device == SETTINGS_DEVICE_CONTROLLER);
    const int32_t old = bindings[b];
    if (binding == old) return 1; // the row's own key: nothing changes, nothing is swapped
    // Example: Cross has 27 and Circle 29. Pressing 29 on the Cross row gives Circle 27, then
    // Cross 29. The old value must be read before this loop, and the loop runs to the end, so each
    // other button that held the new binding gets the old one.
    for (int32_t i = 0; i < PREFS_BUTTON_COUNT; ++i) {
        if (i == b || bindings[i] != binding) continue;
        bindings[i] = old;
        snprintf(s->notice, sizeof s->notice, "Swapped with %s.", binding_button_label(i));
    }
    bindings[b] = binding;
    s->save_request = 1;
    s->apply_request = 1;
    return 1;
}

} // namespace

// Starts from SDL's functions each time, so a null table restores them all and a null entry
// restores that one; entries from an earlier call do not linger.
extern "C" void settings_set_name_lookups(const SettingsNameLookups *lookups) {
    g_lookups = kSdlLookups;
    if (!lookups) return;
    if (lookups->key_from_scancode) g_lookups.key_from_scancode = lookups->key_from_scancode;
    if (lookups->key_name) g_lookups.key_name = lookups->key_name;
    if (lookups->scancode_name) g_lookups.scancode_name = lookups->scancode_name;
    if (lookups->gamepad_button_name) g_lookups.gamepad_button_name = lookups->gamepad_button_name;
}

extern "C" int32_t settings_binding_button(int32_t row) {
    if (row < SETTINGS_CONTROLS_FIRST_BINDING || row > SETTINGS_CONTROLS_LAST_BINDING) return -1;
    return kRowButtons[row - SETTINGS_CONTROLS_FIRST_BINDING];
}

extern "C" const char *binding_button_label(int32_t button) {
    // The cast turns a negative button into a large number, so one comparison rejects both ends of
    // the range.
    return (uint32_t)button < PREFS_BUTTON_COUNT ? kButtonLabels[button] : "";
}

extern "C" const char *gamepad_button_label(int32_t binding) {
    if (binding >= 0 && binding < 15) return kGamepadLabels[binding];
    if (binding >= 15 && binding <= SETTINGS_GAMEPAD_SDL_LAST) {
        const char *name = g_lookups.gamepad_button_name(binding);
        return NonEmpty(name) ? name : kUnbound;
    }
    // SDL reports triggers as axes, not as gamepad buttons, so they have binding values of their
    // own and fixed names.
    if (binding == SETTINGS_GAMEPAD_LEFT_TRIGGER) return "Left trigger";
    if (binding == SETTINGS_GAMEPAD_RIGHT_TRIGGER) return "Right trigger";
    return kUnbound;
}

// The key's own name when it is plain ASCII (the menu's font has no other
// glyphs), else the scancode's name.
extern "C" const char *keyboard_key_label(int32_t scancode) {
    if (scancode < SETTINGS_SCANCODE_FIRST || scancode > SETTINGS_SCANCODE_LAST) return kUnbound;
    // Going through the key makes the label follow the layout. On a German layout the key right of
    // L is named "Ö", which is not ASCII, so the scancode's name ";" is used.
    const char *name = g_lookups.key_name(g_lookups.key_from_scancode(scancode));
    if (!NonEmpty(name) || !PlainAscii(name)) name = g_lookups.scancode_name(scancode);
    if (!NonEmpty(name)) return kUnbound;
    // The copy makes the label independent of how long the lookup keeps its string; it holds until
    // the next key is named.
    snprintf(g_key_label, sizeof g_key_label, "%s", name);
    return g_key_label;
}

extern "C" void settings_binding_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out) {
    const bool controller = ListsController(state);
    if (row == SETTINGS_CONTROLS_DEVICE_ROW) {
        out->kind = SETTINGS_ROW_CHOICE;
        out->label = "Input device";
        out->value = controller ? "Controller" : "Keyboard";
        out->help = "Choose whose bindings are listed. Pad 1 reads both.";
        return;
    }
    const int32_t b = settings_binding_button(row);
    // For a row that is neither the device row nor a binding, the caller's values in out stay as
    // they were.
    if (b < 0) return;
    out->kind = SETTINGS_ROW_FIELD;
    out->label = binding_button_label(b);
    if (state->capturing && state->row == row) {
        out->busy = 1;
        out->value = controller ? "Press a button..." : "Press a key...";
        out->help = controller ? "Press the new button or trigger. Escape cancels." : "Press the new key. Escape cancels.";
        return;
    }
    // The key label lives in one buffer: copy the current one before naming the default.
    snprintf(out->value_buffer, sizeof out->value_buffer, "%s", BindingLabel(Bindings(&state->prefs, controller)[b], controller));
    // This points into out itself, as help does below, so a copy of the struct would still refer
    // to the original's buffers.
    out->value = out->value_buffer;
    snprintf(out->help_buffer, sizeof out->help_buffer, "Default: %s. Enter rebinds, Backspace restores the default.",
             BindingLabel(Bindings(prefs_defaults(), controller)[b], controller));
    out->help = out->help_buffer;
}

extern "C" int settings_capture_key_binding(SettingsMenuState *state, int32_t scancode) {
    // Escape is refused here because it cancels the wait, so it cannot be bound to a button.
    if (scancode < SETTINGS_SCANCODE_FIRST || scancode > SETTINGS_SCANCODE_LAST || scancode == SETTINGS_SCANCODE_ESCAPE)
        return 0;
    return Capture(state, SETTINGS_DEVICE_KEYBOARD, scancode);
}

extern "C" int settings_capture_controller_binding(SettingsMenuState *state, int32_t binding) {
    if (binding < 0 || binding > SETTINGS_GAMEPAD_RIGHT_TRIGGER) return 0;
    return Capture(state, SETTINGS_DEVICE_CONTROLLER, binding);
}

// Works on the selected row and the listed device, and trades bindings as Capture does, so the
// default is not left on two buttons.
extern "C" void settings_restore_binding_default(SettingsMenuState *state) {
    if (state->page != SETTINGS_PAGE_CONTROLS) return;
    const int32_t b = settings_binding_button(state->row);
    if (b < 0) return;
    const bool controller = ListsController(state);
    int32_t *bindings = Bindings(&state->prefs, controller);
    const int32_t current = bindings[b];
    const int32_t wanted = Bindings(prefs_defaults(), controller)[b];
    if (current == wanted) return;
    // Example: Cross has default 27 but now holds 29, and Circle holds 27. Circle takes 29 and
    // Cross gets 27 back.
    for (int32_t i = 0; i < PREFS_BUTTON_COUNT; ++i)
        if (i != b && bindings[i] == wanted) bindings[i] = current;
    bindings[b] = wanted;
    snprintf(state->notice, sizeof state->notice, "%s restored to its default.", binding_button_label(b));
    state->save_request = 1;
    state->apply_request = 1;
    state->redraw = 1;
}
