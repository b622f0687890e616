// The settings menu's input. While the menu is open every event of the
// program comes here: keys, typed and pasted text, the mouse and its wheel,
// gamepad buttons and the left stick, and the requests to close a window or
// quit. They become navigation commands, pointer hovers and clicks, text for
// the edited Link cable field, or a new binding for a waiting Controls row.
#include <stdio.h>
#include <string.h>

#include "frontend/settings_input.h"
#include "platform/sdl3_common.h"

namespace {

// The one record settings_menu_handle_event works on. The helpers take a state pointer instead,
// but the stick latches, the layout and the density look-up below are shared by the whole file,
// whichever record is passed.
SettingsMenuState g_state;
SettingsLayout g_layout; // the layout the panel was last shown with

// The direction each left-stick axis last gave: -1, 0 or +1.
int32_t g_stick_x;
int32_t g_stick_y;

float SdlDensity(SDL_Window *window) { return SDL_GetWindowPixelDensity(window); }
// Never null: settings_set_window_density puts SdlDensity back when it is given null, so
// PointerEvent calls it without a check.
SettingsWindowDensity g_density = SdlDensity;

constexpr int16_t kStickPress = 16000;  // beyond it the stick gives a direction
constexpr int16_t kStickRelease = 7999; // within it the stick is back at rest
constexpr int16_t kTriggerPress = 16000;

constexpr float kTabsLeft = 32.0f;
constexpr float kTabsRight = 568.0f;

void SetNotice(SettingsMenuState *s, const char *text) { snprintf(s->notice, sizeof s->notice, "%s", text); }

bool Editing(const SettingsMenuState *s) { return s->editing != 0; }

// Rows that show arrows: a click left of the value column steps back, right of it forward.
bool RowHasArrows(const SettingsMenuState *s, int32_t row) {
    switch (s->page) {
    case SETTINGS_PAGE_GRAPHICS:
    case SETTINGS_PAGE_AUDIO: return row >= 0 && row < settings_item_rows(s);
    case SETTINGS_PAGE_CONTROLS: return row >= 0 && row < SETTINGS_CONTROLS_ITEMS;
    case SETTINGS_PAGE_LINK: return row == SETTINGS_LINK_MODE_ROW;
    default: return false;
    }
}

// Rows whose value is a setting item (Enter steps it, Left/Right step it by their step).
bool RowIsItem(const SettingsMenuState *s, int32_t row) {
    // The Link cable mode row shows arrows too but is left out here: its value lives in prefs.mode
    // and is stepped by SetLinkMode, not by settings_step_item.
    return s->page != SETTINGS_PAGE_LINK && RowHasArrows(s, row);
}

// The Link cable mode after a step; Join without an address says what it needs.
void SetLinkMode(SettingsMenuState *s, int32_t mode) {
    s->prefs.mode = mode;
    s->notice[0] = '\0';
    // The old notice is cleared first, so the hint stays only for Join (2) with an empty address;
    // stepping on to Off removes it again.
    if (mode == 2 && !s->prefs.address[0]) SetNotice(s, "Enter the host's address below to join it.");
    s->apply_request = 1;
    s->save_request = 1;
    s->redraw = 1;
}

// Off, Host and Join are 0, 1 and 2. The preferences may hold another number, so both callers test
// it before doing arithmetic modulo 3.
bool StoredLinkMode(int32_t mode) { return mode >= 0 && mode <= 2; }

// The edited Port text as a port: one to five decimal digits worth 1 to 65535, else 0.
int32_t PortOfText(const char *text) {
    int32_t value = 0;
    size_t n = 0;
    for (; text[n]; ++n) {
        // A sixth character is refused before it is multiplied in, so value never passes 99999 and
        // cannot overflow. "00080" gives 80; "65536" has five digits but fails the range test
        // below; an empty text leaves n at 0 and gives 0.
        if (text[n] < '0' || text[n] > '9' || n >= SETTINGS_PORT_DIGITS) return 0;
        value = value * 10 + (text[n] - '0');
    }
    return n > 0 && value >= 1 && value <= 65535 ? value : 0;
}

// Command 7 on the edited field: keeps a valid text in the working preferences.
void CommitEdit(SettingsMenuState *s) {
    // s->row still names the edited field here, because neither commands nor the pointer can move
    // the selection while editing is set.
    if (s->page != SETTINGS_PAGE_LINK) return;
    if (s->row == SETTINGS_LINK_PORT_ROW) {
        const int32_t port = PortOfText(s->edit_text);
        if (!port) {
            SetNotice(s, "A port is a number from 1 to 65535.");
            return;
        }
        // Only a changed port raises the requests, so Enter on an untouched field applies and
        // saves nothing. The redraw was already asked for by EditCommand.
        if (port != s->prefs.port) {
            s->prefs.port = port;
            s->apply_request = 1;
            s->save_request = 1;
        }
        return;
    }
    if (s->row == SETTINGS_LINK_ADDRESS_ROW) {
        char address[PREFS_ADDRESS_SIZE];
        snprintf(address, sizeof address, "%.*s", (int)SETTINGS_ADDRESS_LENGTH, s->edit_text);
        // An unchanged address ends here without an apply or save request. An empty one is
        // accepted like any other text, which is how a stored address is removed.
        if (strncmp(address, s->prefs.address, sizeof s->prefs.address) == 0) return;
        memcpy(s->prefs.address, address, sizeof address);
        s->apply_request = 1;
        s->save_request = 1;
        s->redraw = 1;
    }
}

void EditCommand(SettingsMenuState *s, int32_t command) {
    switch (command) {
    case SETTINGS_CMD_ENTER:
        // Editing ends before the text is checked, so a bad port closes the field, leaves the old
        // port in the preferences and shows the notice. Commands not listed in this switch do
        // nothing, which keeps the selected row in place during an edit.
        s->editing = 0;
        s->redraw = 1;
        CommitEdit(s);
        break;
    case SETTINGS_CMD_BACK:
        // Dropping the edit needs no undo: edit_text is a working copy, and the preferences change
        // only in CommitEdit.
        s->editing = 0;
        s->redraw = 1;
        break;
    case SETTINGS_CMD_RESTORE: {
        // Removes one byte. settings_text_input lets in ASCII only, so for typed text that is one
        // whole character; an empty field is left alone.
        const size_t n = strnlen(s->edit_text, sizeof s->edit_text);
        if (n > 0) {
            s->edit_text[n - 1] = '\0';
            s->redraw = 1;
        }
        break;
    }
    }
}

// The tab under x in the tab strip: tabs are 536 / 6 units wide from x 32.
int32_t TabAt(float x) {
    // For example x 121 gives 89 * 6 / 536 = 0.996, tab 0, and x 122 gives 1.007, tab 1. The
    // caller has checked that x lies within the strip, so the result is not negative; the cap
    // below keeps a value rounded up at the right edge on the last tab.
    const int32_t tab = (int32_t)((x - kTabsLeft) * (float)SETTINGS_PAGE_COUNT / (kTabsRight - kTabsLeft));
    return tab < SETTINGS_PAGE_COUNT - 1 ? tab : SETTINGS_PAGE_COUNT - 1;
}

// The shown row whose band holds y; -1 when none does.
int32_t RowAt(const SettingsMenuState *s, float y) {
    const int32_t total = settings_total_rows(s);
    for (int32_t row = 0; row < total; ++row) {
        const int32_t top = settings_row_y(s, row);
        // A negative top marks a row that is not shown. The band excludes its lower edge, so a y
        // on the border of two touching rows belongs to the lower one.
        if (top >= 0 && y >= (float)top && y < (float)(top + SETTINGS_ROW_HEIGHT)) return row;
    }
    return -1;
}

// ---- Events ----

int32_t KeyCommand(const SDL_KeyboardEvent &key) {
    // Only the arrow keys act on auto-repeat. A held Enter, Escape or Tab counts once, so it
    // cannot step a value or turn pages over and over.
    const bool repeat = key.repeat;
    switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER: return repeat ? 0 : SETTINGS_CMD_ENTER;
    case SDL_SCANCODE_ESCAPE: return repeat ? 0 : SETTINGS_CMD_BACK;
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_DELETE: return repeat ? 0 : SETTINGS_CMD_RESTORE;
    case SDL_SCANCODE_TAB:
        if (repeat) return 0;
        return key.mod & SDL_KMOD_SHIFT ? SETTINGS_CMD_PREVIOUS_PAGE : SETTINGS_CMD_NEXT_PAGE;
    case SDL_SCANCODE_PAGEUP: return repeat ? 0 : SETTINGS_CMD_PREVIOUS_PAGE;
    case SDL_SCANCODE_PAGEDOWN: return repeat ? 0 : SETTINGS_CMD_NEXT_PAGE;
    case SDL_SCANCODE_RIGHT: return SETTINGS_CMD_RIGHT;
    case SDL_SCANCODE_LEFT: return SETTINGS_CMD_LEFT;
    case SDL_SCANCODE_DOWN: return SETTINGS_CMD_DOWN;
    case SDL_SCANCODE_UP: return SETTINGS_CMD_UP;
    default: return 0;
    }
}

// A key while a text field is edited: paste, Enter, Escape and Backspace (repeats count).
int32_t EditKey(SettingsMenuState *s, const SDL_KeyboardEvent &key) {
    // The pasted text goes through the same filter as typed text, and 0 is returned because no
    // command is left to run. A plain V falls through to the switch, gives no command, and reaches
    // the field as a text input event.
    if (key.scancode == SDL_SCANCODE_V && (key.mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI))) {
        if (char *text = SDL_GetClipboardText()) {
            settings_text_input(s, text);
            // SDL hands over ownership of the clipboard string, so it is freed here.
            SDL_free(text);
        }
        return 0;
    }
    switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return SETTINGS_CMD_ENTER;
    case SDL_SCANCODE_ESCAPE: return SETTINGS_CMD_BACK;
    case SDL_SCANCODE_BACKSPACE: return SETTINGS_CMD_RESTORE;
    default: return 0;
    }
}

int32_t KeyDown(SettingsMenuState *s, const SDL_KeyboardEvent &key) {
    if (s->editing) return EditKey(s, key);
    if (s->capturing) {
        // Escape cancels the capture and so can never be bound from here.
        if (key.scancode == SDL_SCANCODE_ESCAPE) return SETTINGS_CMD_BACK;
        // The Enter press that started the capture may still be held; without this test its
        // auto-repeat would be bound at once.
        if (!key.repeat) settings_capture_key_binding(s, (int32_t)key.scancode);
        return 0;
    }
    return KeyCommand(key);
}

int32_t GamepadButtonCommand(uint8_t button) {
    switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH: return SETTINGS_CMD_ENTER;
    case SDL_GAMEPAD_BUTTON_EAST:
    case SDL_GAMEPAD_BUTTON_GUIDE:
    case SDL_GAMEPAD_BUTTON_START: return SETTINGS_CMD_BACK;
    case SDL_GAMEPAD_BUTTON_WEST: return SETTINGS_CMD_RESTORE;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: return SETTINGS_CMD_PREVIOUS_PAGE;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: return SETTINGS_CMD_NEXT_PAGE;
    case SDL_GAMEPAD_BUTTON_DPAD_UP: return SETTINGS_CMD_UP;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: return SETTINGS_CMD_DOWN;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: return SETTINGS_CMD_LEFT;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: return SETTINGS_CMD_RIGHT;
    default: return 0;
    }
}

int32_t GamepadButton(SettingsMenuState *s, uint8_t button) {
    if (!s->capturing) return GamepadButtonCommand(button);
    // A Controller row takes every button, East included, so East cancels only while a key is
    // awaited; a Controller capture is cancelled with the keyboard's Escape.
    if (s->input_device == SETTINGS_DEVICE_CONTROLLER) {
        settings_capture_controller_binding(s, button);
        return 0;
    }
    return button == SDL_GAMEPAD_BUTTON_EAST ? SETTINGS_CMD_BACK : 0;
}

// One stick axis: a direction once per push past 16000, again only after the
// stick came back within 7999 or was pushed the other way.
int32_t StickAxis(int32_t *latch, int16_t value, int32_t minus, int32_t plus) {
    // With the latch at 0, the values 17000, 20000, 10000, 17000 give plus once and then nothing,
    // as 10000 is not yet back at rest. After 5000 the latch is 0 and 17000 gives plus again. A
    // jump from 17000 to -17000 gives minus without passing through rest.
    if (value > kStickPress) {
        if (*latch == 1) return 0;
        *latch = 1;
        return plus;
    }
    if (value < -kStickPress) {
        if (*latch == -1) return 0;
        *latch = -1;
        return minus;
    }
    // Values between the two thresholds leave the latch as it is, so a stick trembling around
    // 16000 does not send a run of commands.
    if (value >= -kStickRelease && value <= kStickRelease) *latch = 0;
    return 0;
}

int32_t GamepadAxis(SettingsMenuState *s, const SDL_GamepadAxisEvent &axis) {
    // The sticks are ignored during a capture and their latches stand still; they never become
    // bindings.
    if (s->capturing) {
        // A pulled trigger is a binding of its own.
        if (s->input_device != SETTINGS_DEVICE_CONTROLLER || axis.value <= kTriggerPress) return 0;
        if (axis.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER)
            settings_capture_controller_binding(s, SETTINGS_GAMEPAD_LEFT_TRIGGER);
        else if (axis.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
            settings_capture_controller_binding(s, SETTINGS_GAMEPAD_RIGHT_TRIGGER);
        return 0;
    }
    if (axis.axis == SDL_GAMEPAD_AXIS_LEFTX) return StickAxis(&g_stick_x, axis.value, SETTINGS_CMD_LEFT, SETTINGS_CMD_RIGHT);
    // SDL counts the vertical axis downwards, so the positive side is Down.
    if (axis.axis == SDL_GAMEPAD_AXIS_LEFTY) return StickAxis(&g_stick_y, axis.value, SETTINGS_CMD_UP, SETTINGS_CMD_DOWN);
    return 0;
}

// A mouse position in window coordinates to design units of the panel.
void PointerEvent(SettingsMenuState *s, SDL_Window *window, float x, float y, int32_t click) {
    // SDL gives the mouse in window coordinates while the layout is in pixels. With density 2,
    // scale 2 and the panel at 100, 50, a mouse at 400, 300 becomes 800, 600 in pixels and 350,
    // 275 in design units.
    if (window) {
        const float density = g_density(window);
        // SDL reports a failed look-up as 0; the position is then used unscaled instead of
        // collapsing to the corner.
        if (density > 0.0f) {
            x *= density;
            y *= density;
        }
    }
    // The scale is 0 until a layout has been stored, so this avoids a division by zero.
    const float scale = g_layout.scale > 0.0f ? g_layout.scale : 1.0f;
    settings_menu_pointer(s, (x - (float)g_layout.x) / scale, (y - (float)g_layout.y) / scale, click);
}

void Wheel(SettingsMenuState *s, const SDL_MouseWheelEvent &wheel) {
    if (wheel.y == 0.0f) return;
    // Each wheel event scrolls one step whatever its size. Positive y means away from the user,
    // hence -1; a flipped wheel reports the opposite sign, which is turned back below.
    int32_t delta = wheel.y > 0.0f ? -1 : 1;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
    settings_scroll(s, delta);
}

// A close request: the menu's own window only resumes the game, any other quits it.
void CloseRequest(SettingsMenuState *s, const SDL_WindowEvent &event, SDL_Window *window) {
    SDL_Window *game = Nubo_VideoGetWindow();
    // With the overlay, window is the game window itself, so closing it quits. The same happens
    // when either window is null.
    if (game && window && window != game && event.windowID == SDL_GetWindowID(window)) {
        settings_menu_close(s);
        return;
    }
    s->quit_request = 1;
    settings_menu_close(s);
}

} // namespace

extern "C" SettingsMenuState *settings_menu_state(void) { return &g_state; }

extern "C" void settings_set_last_layout(const SettingsLayout *layout) {
    g_layout = layout ? *layout : SettingsLayout{};
}

extern "C" SettingsLayout settings_last_layout(void) { return g_layout; }

extern "C" void settings_reset_stick_latches(void) {
    // Axis events do not reach StickAxis while the menu is closed. A stick held right at closing
    // and released later would leave its latch at 1, and the first push right after reopening
    // would be lost.
    g_stick_x = 0;
    g_stick_y = 0;
}

extern "C" void settings_set_window_density(SettingsWindowDensity density) {
    g_density = density ? density : SdlDensity;
}

extern "C" void settings_menu_handle_event(const SDL_Event *event, SDL_Window *window) {
    if (!event) return;
    SettingsMenuState *s = &g_state;
    int32_t command = 0;
    switch (event->type) {
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED: CloseRequest(s, event->window, window); return;
    case SDL_EVENT_QUIT:
        s->quit_request = 1;
        settings_menu_close(s);
        return;
    // Keys, buttons and axes only yield a command number, 0 for none, which is run once after the
    // switch. The other events act on the state directly and return.
    case SDL_EVENT_KEY_DOWN: command = KeyDown(s, event->key); break;
    case SDL_EVENT_TEXT_INPUT: settings_text_input(s, event->text.text); return;
    case SDL_EVENT_MOUSE_MOTION: PointerEvent(s, window, event->motion.x, event->motion.y, 0); return;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event->button.button == SDL_BUTTON_LEFT) PointerEvent(s, window, event->button.x, event->button.y, 1);
        return;
    case SDL_EVENT_MOUSE_WHEEL: Wheel(s, event->wheel); return;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: command = GamepadAxis(s, event->gaxis); break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: command = GamepadButton(s, event->gbutton.button); break;
    default: return;
    }
    if (command) settings_menu_command(s, command);
}

extern "C" void settings_menu_command(SettingsMenuState *state, int32_t command) {
    if (!state->open) return;
    // Editing takes commands first, then a capture, and only then navigation. During a capture
    // Back ends just the capture and the menu stays open; every other command is dropped.
    if (Editing(state)) {
        EditCommand(state, command);
        return;
    }
    if (state->capturing) {
        if (command == SETTINGS_CMD_BACK) {
            state->capturing = 0;
            state->redraw = 1;
        }
        return;
    }
    const int32_t total = settings_total_rows(state);
    switch (command) {
    // Adding total before the remainder is needed because -1 % total is -1 in C++. With 9 rows, Up
    // on row 0 gives 8 and Down on row 8 gives 0.
    case SETTINGS_CMD_UP: settings_select_row(state, (state->row - 1 + total) % total); break;
    case SETTINGS_CMD_DOWN: settings_select_row(state, (state->row + 1) % total); break;
    case SETTINGS_CMD_LEFT: settings_change_value(state, -1); break;
    case SETTINGS_CMD_RIGHT: settings_change_value(state, 1); break;
    // On the first page this passes -1, and the case below passes SETTINGS_PAGE_COUNT on the last,
    // so settings_set_page must cope with a page one step out of range.
    case SETTINGS_CMD_PREVIOUS_PAGE: settings_set_page(state, state->page - 1); break;
    case SETTINGS_CMD_NEXT_PAGE: settings_set_page(state, state->page + 1); break;
    case SETTINGS_CMD_ENTER: settings_menu_activate_row(state); break;
    case SETTINGS_CMD_BACK:
        state->open = 0;
        state->redraw = 1;
        break;
    case SETTINGS_CMD_RESTORE: settings_restore_binding_default(state); break;
    }
}

extern "C" void settings_menu_activate_row(SettingsMenuState *state) {
    SettingsMenuState *s = state;
    const int32_t row = s->row;
    // The action rows come right after the page's own rows, so their numbers differ from page to
    // page: with 4 own rows, an action is row 4 plus its constant. They are tested before the
    // page's rows.
    const int32_t items = settings_item_rows(s);
    if (row == items + SETTINGS_ACTION_RESTORE) {
        settings_restore_page_defaults(s);
        return;
    }
    if (row == items + SETTINGS_ACTION_RESUME || row == items + SETTINGS_ACTION_QUIT) {
        if (row == items + SETTINGS_ACTION_QUIT) s->quit_request = 1;
        settings_menu_close(s);
        return;
    }
    if (RowIsItem(s, row)) {
        settings_step_item(s, row, 1);
        return;
    }
    switch (s->page) {
    case SETTINGS_PAGE_CONTROLS:
        if (row == SETTINGS_CONTROLS_DEVICE_ROW) {
            s->input_device = s->input_device == SETTINGS_DEVICE_CONTROLLER ? SETTINGS_DEVICE_KEYBOARD
                                                                            : SETTINGS_DEVICE_CONTROLLER;
            s->redraw = 1;
        } else if (settings_binding_button(row) >= 0) {
            // From here KeyDown, GamepadButton and GamepadAxis pass the next press to the binding
            // functions instead of turning it into a command.
            s->notice[0] = '\0';
            s->capturing = 1;
            s->redraw = 1;
        }
        return;
    case SETTINGS_PAGE_DISC:
        if (row == 1) {
            s->dialog_request = 1;
            s->redraw = 1;
            SetNotice(s, "Choose the image's CUE file.");
        }
        return;
    case SETTINGS_PAGE_LINK:
        if (row == SETTINGS_LINK_MODE_ROW) {
            // Enter runs Off, Host, Join and back to Off. A mode outside these goes to Host, just
            // as Off does.
            SetLinkMode(s, StoredLinkMode(s->prefs.mode) ? (s->prefs.mode + 1) % 3 : 1);
        } else if (row == SETTINGS_LINK_PORT_ROW || row == SETTINGS_LINK_ADDRESS_ROW) {
            // The field starts with the stored value, so typing appends to it and Backspace
            // removes from its end.
            s->editing = 1;
            if (row == SETTINGS_LINK_PORT_ROW)
                snprintf(s->edit_text, sizeof s->edit_text, "%u", (unsigned)s->prefs.port);
            else
                snprintf(s->edit_text, sizeof s->edit_text, "%.*s", (int)SETTINGS_ADDRESS_LENGTH, s->prefs.address);
            s->notice[0] = '\0';
            s->redraw = 1;
        }
        return;
    case SETTINGS_PAGE_REPLAYS: {
        if (!s->replays_available) return;
        // The count is capped so that a row can never yield an index past SETTINGS_REPLAY_MAX - 1.
        // Row 0 saves, row 1 is replay 0, and rows past the count do nothing.
        const int32_t count = s->replay_count < SETTINGS_REPLAY_MAX ? s->replay_count : SETTINGS_REPLAY_MAX;
        if (row == 0) {
            // Only a request is left here: 1 to save, 2 to use the replay in replay_index. When
            // saving is not possible the stored reason is shown instead.
            if (s->can_save_replay) s->replay_action = 1;
            else snprintf(s->notice, sizeof s->notice, "%s", s->replay_save_reason);
        } else if (row >= 1 && row <= count) {
            s->replay_index = row - 1;
            s->replay_action = 2;
        } else {
            return;
        }
        s->redraw = 1;
        return;
    }
    }
}

extern "C" void settings_change_value(SettingsMenuState *state, int32_t step) {
    SettingsMenuState *s = state;
    const int32_t row = s->row;
    if (RowIsItem(s, row)) {
        settings_step_item(s, row, step);
        return;
    }
    // The device has two values, so either direction simply switches it. Rows not named here
    // ignore Left and Right, so the arrows cannot quit, restore defaults or open a text field.
    if (s->page == SETTINGS_PAGE_CONTROLS && row == SETTINGS_CONTROLS_DEVICE_ROW) {
        settings_menu_activate_row(s);
    } else if (s->page == SETTINGS_PAGE_DISC && row == 1) {
        settings_menu_activate_row(s);
    } else if (s->page == SETTINGS_PAGE_LINK && row == SETTINGS_LINK_MODE_ROW) {
        // A stored mode outside Off, Host and Join counts as Off.
        const int32_t mode = StoredLinkMode(s->prefs.mode) ? s->prefs.mode : 0;
        // Only the sign of step counts. The added 3 keeps the left side from going negative: Left
        // from Off is (0 - 1 + 3) % 3 = 2, Join.
        SetLinkMode(s, (mode + (step < 0 ? -1 : 1) + 3) % 3);
    }
}

extern "C" void settings_menu_pointer(SettingsMenuState *state, float x, float y, int32_t click) {
    SettingsMenuState *s = state;
    // A waiting binding or an open text field belongs to the selected row, so the pointer must not
    // move the selection or close the menu meanwhile.
    if (!s->open || s->capturing || s->editing) return;
    if (x < 0.0f || y < 0.0f || x > (float)SETTINGS_PANEL_WIDTH || y > (float)settings_page_height(s)) {
        if (click) {
            s->open = 0;
            s->redraw = 1;
        }
        return;
    }
    if (y >= (float)SETTINGS_TABS_TOP && y < (float)SETTINGS_TABS_BOTTOM && x >= kTabsLeft && x < kTabsRight) {
        // Hovering over a tab changes nothing; only a click turns the page.
        if (click) settings_set_page(s, TabAt(x));
        return;
    }
    const int32_t row = RowAt(s, y);
    if (row < 0) return;
    // The row must be selected before the click is carried out, since settings_change_value and
    // settings_menu_activate_row both work on s->row.
    settings_select_row(s, row);
    if (!click) return;
    if (RowHasArrows(s, row)) settings_change_value(s, x < (float)SETTINGS_VALUE_CENTRE_X ? -1 : 1);
    else settings_menu_activate_row(s);
}

extern "C" int settings_text_input(SettingsMenuState *state, const char *text) {
    SettingsMenuState *s = state;
    if (!s->open || !s->editing || !text || s->page != SETTINGS_PAGE_LINK) return 0;
    const bool port = s->row == SETTINGS_LINK_PORT_ROW;
    if (!port && s->row != SETTINGS_LINK_ADDRESS_ROW) return 0;
    // edit_text must hold at least one byte more than the larger limit, because the terminator is
    // written at index n, which can reach the limit.
    const size_t limit = port ? SETTINGS_PORT_DIGITS : SETTINGS_ADDRESS_LENGTH;
    size_t n = strnlen(s->edit_text, sizeof s->edit_text - 1);
    for (const char *c = text; *c && n < limit; ++c) {
        const char ch = *c;
        const bool digit = ch >= '0' && ch <= '9';
        const bool taken = port ? digit
                                : digit || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                      (ch && strchr("%-.:[]_", ch));
        // Unwanted characters are skipped and do not end the input. With "70" in the Port field,
        // pasting "8 0a12" gives "70801": the space and the a are dropped, and the 2 no longer
        // fits.
        if (taken) s->edit_text[n++] = ch;
    }
    s->edit_text[n] = '\0';
    s->redraw = 1;
    // 1 says that a field was open for the text, even when none of its characters were kept.
    return 1;
}
