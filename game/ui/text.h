// Fonts, text drawing and the small string routines of the game.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the source with its terminator, then clears the destination's old
   characters up to their old terminator. */
void copy_string(char *destination, const char *source);

#ifdef __cplusplus
}
#endif
