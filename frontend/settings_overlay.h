// Shared by the settings menu's installation, modal loop and GPU overlay;
// not for the rest of the program.
#pragma once

#include "frontend/settings_draw.h"
#include "frontend/settings_loop.h"
#include "platform/sdl3_common.h"

/* The game window and GPU device the device hook reported. */
SDL_Window *settings_overlay_window(void);
bool settings_overlay_available(void);
/* One overlay turn: the layout of the window's pixel size, and on redraw the
   panel drawn and uploaded; a successful upload clears redraw. */
void settings_overlay_turn(SettingsMenuState *state);
/* The panel's pixel buffer, shared by both ways of showing it. */
SettingsPixels *settings_panel_pixels(void);
/* Chains the device, overlay and release hooks, in that order. */
void settings_overlay_chain(void);
/* Puts the game window into the installed preferences' display mode. */
void settings_apply_saved_display_mode(void);
/* The installed live preferences and image path (null before installation). */
preferences *settings_live_prefs(void);
const char *settings_mounted_image(void);
