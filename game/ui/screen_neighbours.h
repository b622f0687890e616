// Routines of neighbouring screen families that the title flow, the main
// menu and the loading job call: the larger 2D drawers, the attract race's
// start and the race loading screen.
#pragma once

#include <stdint.h>

#include "game/ui/help_text.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_effects.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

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
