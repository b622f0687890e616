// Fonts, text drawing and the small string routines of the game.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The string in the 8 x 16 font at (x, y), one sprite a character, linked
   after entry; kind 1 and 2 advance by the glyphs' widths (1 with 2 pixels
   more), other kinds by 6; flags below 2 draw the glyphs as stored, else at
   brightness flags >> 1; flags bit 0 semi-transparent. Returns the next free
   packet. */
void *add_text(P_TAG *entry, void *packet, int32_t x, int32_t y, const char *text, int32_t clut, int32_t kind,
               int32_t flags);

/* Copies the source with its terminator, then clears the destination's old
   characters up to their old terminator. */
void copy_string(char *destination, const char *source);

#ifdef __cplusplus
}
#endif
