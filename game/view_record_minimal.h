// Stand-in for the game's 3D view record until the game's 3D code exists:
// only the two words that the widescreen hooks read, and the reset that the
// screens and the start-up call. The game's own view record replaces this
// module.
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

/* Resets the view record for a new screen or race with a detail level;
   returns it. */
view_record_t *setup_draw_context(int32_t detail);

#ifdef __cplusplus
}
#endif
