// The menu frame: the background colour, the header and button-guide bands
// and the backdrop that every menu screen ends its frame with, the guide's
// settings, and the reset of a screen's frame state.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One frame of the menu frame: bit 0 the backdrop scene on, bit 1 the
   background colour, flags >> 2 the frame style (low byte the screen id). */
int32_t update_ui_frame(int32_t flags);
/* The button guide's icon variant and its two optional items (1 hides). */
void set_menu_guide(int32_t a, int32_t b, int32_t c);
/* Clears the header bands' state and the screen transition. */
void clear_screen_state(void);
/* Turns the menu backdrop's 3D scene on (1) or off (0). */
void set_menu_scene(int32_t on);

#ifdef __cplusplus
}
#endif
