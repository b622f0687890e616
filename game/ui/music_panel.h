// The now-playing panel of the race loading screen and the race start: the
// current track's number and title between two end pieces.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The panel's animation counter (frames). */
extern int32_t music_panel_counter;

/* Draws the panel with brightness a, printing the track number into buffer. */
void draw_music_panel(int32_t a, char *buffer);

#ifdef __cplusplus
}
#endif
