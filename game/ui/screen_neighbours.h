// Routines of neighbouring screen families that the title flow, the main
// menu and the loading job call: the title backdrop's step and exits, the
// title effects' resets, the help text, the larger 2D drawers, the attract
// race's start and the race loading screen.
#pragma once

#include <stdint.h>

#include "game/ui/help_text.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One frame of the title backdrop: 1 while cycling, 2 once its ending has
   run 20 frames, 0 otherwise. */
int32_t title_backdrop_step(void);
/* The backdrop's exit once a mode is chosen (banner kind mode + 2). */
void backdrop_leave(int32_t mode);
/* The backdrop with everything shown at once. */
void reset_title_effects(void);
/* The banner reset: kind 0 "EPILOGUE", 1 "OPTIONS", 2 "MUSIC PLAYER". */
void start_logo_effects(int32_t kind);

/* The larger 2D drawers. */
void draw_opening_sprite(int32_t a, int32_t n);
void draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f);
void draw_sparkle_cells(int32_t a, int32_t counter);
void draw_tall_image(const void *model, const MATRIX *matrix, const int16_t rect[4], int32_t a);

/* The attract race's start from the main menu's idle timeout. */
void start_attract_demo(int32_t arg);
/* One frame of the race loading screen; 1 once it is done. */
int32_t update_music_title(int32_t frame);

#ifdef __cplusplus
}
#endif
