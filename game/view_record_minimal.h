// Stand-in for the game's 3D view record until the game's 3D code exists:
// only the two words that the widescreen hooks read. The game's own view
// record replaces this module.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct view_record_t {
    uint16_t viewport_flags; /* 0 for the normal view */
    uint16_t viewport_width; /* 320 for the normal view */
} view_record_t;

extern view_record_t view_record;

#ifdef __cplusplus
}
#endif
