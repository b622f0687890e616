// Two procedural decorations of the menus: the dot logo (sprite dots on a
// turning 16 x 16 grid in 3D, drawn by the menu backdrop) and the waving
// cloth flag (a grid of gouraud textured quads on two sine waves, drawn by
// the grand-prix entry screen and the opening).
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DOT_LOGO_ROWS = 16,
    DOT_LOGO_MODE_ENTRY = 703,       /* the mode packet precedes everything */
    WAVE_FLAG_POINTS = 175,          /* grid points that fit the view's work area */
};

/* The logo's pattern, row 0 first, bit 15 = column 0. */
extern const uint16_t dot_logo_rows[DOT_LOGO_ROWS];

/* Draws the logo at the origin with the logo object's angles and scale of
   the common record, lit with the backdrop's light record. */
void draw_dot_logo(void);
/* The logo's drawing with a pattern of 16 row words in place of
   dot_logo_rows (the object, lights and transform as draw_dot_logo). */
void draw_dot_grid(const uint16_t *rows);
/* One dot sprite centred at screen (x, y), at the head of entry `entry` of
   cur_ot (no offset; the entry is clamped into the table). */
void draw_logo_dot(int32_t x, int32_t y, int32_t entry);
/* The logo's drawing-mode packet (page 5, dithering) at entry 703. */
void draw_back_mode(void);
/* Draws flag n of the bound motion items into ordering-table entry `entry`;
   with `advance` non-zero its frame counter is raised by 1 first. A flag
   number outside the bound items, or a grid of more than 175 points, draws
   nothing. */
void draw_wave_flag(int32_t n, P_TAG *entry, int32_t advance);

#ifdef __cplusplus
}
#endif
