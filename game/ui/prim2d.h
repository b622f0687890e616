// The 2D primitive builders: every flat element of the game's screens (tiles,
// lines, fades) is a packet built into the primitive area of the frame being
// built and linked into an ordering table. The explicit form takes the
// ordering-table entry and the packet address and returns the next free
// packet; the cursor form builds at prim_cursor and moves it.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A flat tile of (w, h) at (x, y) in colour (r, g, b), linked after entry. */
void *add_tile(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
               int32_t b);
/* The line from (x0, y0) towards (x1, y1), drawn to min(n, 256) / 256 of its
   length (nothing for n <= 0), a second one a line lower when doubled; mode
   below 0 opaque, else semi-transparent with blend mode (mode & 3). Built at
   prim_cursor; returns the cursor. */
void *add_partial_line(P_TAG *entry, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t n, int32_t doubled,
                       int32_t r, int32_t g, int32_t b, int32_t mode);
/* A whole-screen fade of level 0..255 (limited) with the blend mode of the
   page word, linked after entry; built at prim_cursor, returns the cursor. */
void *add_screen_fade(P_TAG *entry, int32_t level, int32_t page);

#ifdef __cplusplus
}
#endif
