// The settings menu's input: SDL events of the open menu turned into the nine
// navigation commands, pointer hovers and clicks, text for the edited field of
// the Link cable page, and new bindings for a waiting Controls row; and what
// Enter and Left/Right do on each row.
#pragma once

#include <stdint.h>

#include <SDL3/SDL.h>

#include "frontend/settings_draw.h"
#include "frontend/settings_menu.h"

extern "C" {

/* The navigation commands. */
enum {
    SETTINGS_CMD_UP = 1,
    SETTINGS_CMD_DOWN = 2,
    SETTINGS_CMD_LEFT = 3,
    SETTINGS_CMD_RIGHT = 4,
    SETTINGS_CMD_PREVIOUS_PAGE = 5,
    SETTINGS_CMD_NEXT_PAGE = 6,
    SETTINGS_CMD_ENTER = 7,
    SETTINGS_CMD_BACK = 8,    /* Escape */
    SETTINGS_CMD_RESTORE = 9, /* Backspace: a binding's default, or a character of the edited field */
};

/* The Link cable page's rows. */
enum {
    SETTINGS_LINK_MODE_ROW = 0,
    SETTINGS_LINK_PORT_ROW = 1,
    SETTINGS_LINK_ADDRESS_ROW = 2,
    SETTINGS_LINK_STATUS_ROW = 3,
};

/* Edited field sizes, without the terminator. */
enum {
    SETTINGS_PORT_DIGITS = 5,
    SETTINGS_ADDRESS_LENGTH = 255,
};

/* The menu's one state record, which events reach through settings_menu_handle_event. */
SettingsMenuState *settings_menu_state(void);

/* The layout the panel was last shown with: pointer positions become design
   units through it. The modal loop stores it on each turn. */
void settings_set_last_layout(const SettingsLayout *layout);
SettingsLayout settings_last_layout(void);

/* Both left-stick latches back to 0 (each time the menu opens). */
void settings_reset_stick_latches(void);

/* One SDL event for the open menu; window is the one the menu is shown in
   (the game window with the overlay, the menu's own window otherwise). */
void settings_menu_handle_event(const SDL_Event *event, SDL_Window *window);

/* One navigation command (SETTINGS_CMD_*). */
void settings_menu_command(SettingsMenuState *state, int32_t command);
/* A hover (click 0) or a left-button press (click 1) at x, y in design units. */
void settings_menu_pointer(SettingsMenuState *state, float x, float y, int32_t click);
/* Enter on the selected row. */
void settings_menu_activate_row(SettingsMenuState *state);
/* Left (-1) or Right (+1) on the selected row. */
void settings_change_value(SettingsMenuState *state, int32_t step);
/* Typed or pasted text for the edited field: 1 when it was taken. */
int settings_text_input(SettingsMenuState *state, const char *text);

/* The pixel density of the window the menu is shown in; SDL's by default. */
typedef float (*SettingsWindowDensity)(SDL_Window *window);
/* Replaces the look-up (a test stands in for a high-density display); null puts SDL's back. */
void settings_set_window_density(SettingsWindowDensity density);
}
