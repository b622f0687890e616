// The race HUD's set-up at a race start: where each view's instruments stand
// for the view layout, the fixed block of HUD frame sprites in both frame
// halves, and the start object's private ordering tables.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The HUD positions and slots of the view layout of game kind 0..6. */
void init_hud_view(int32_t kind);
/* The fixed sprite block of both frame halves for game kind `kind`: one
   chain of packets in row order, written only inside the block. */
void init_hud_sprites(int32_t kind);
/* The start object's ordering-table words: entry 0 of ordering table 1 of
   half 0 and half 1, then entry 351 of each. */
void set_depth_object_ots(void);

#ifdef __cplusplus
}
#endif
