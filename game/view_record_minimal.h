// Stand-in for the game's 3D view record until the game's 3D code exists:
// the two words that the widescreen hooks read, the camera's position and
// angles and the depth limit that the course's visibility reads and sets,
// and the reset that the screens and the start-up call. The game's own view
// record replaces this module.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A view's camera position (quarter units) and angles, as the view record
   holds them from its third word on. */
typedef struct ViewPosition {
    int32_t x, y, z;
    int32_t unused;
    int32_t pitch, yaw, roll;
} ViewPosition;

typedef struct view_record_t {
    uint16_t viewport_flags; /* 0 for the normal view */
    uint16_t viewport_width; /* 320 for the normal view */
    ViewPosition position;
    int16_t depth_limit;     /* course polygons deeper than this are drawn as far ones */
} view_record_t;

extern view_record_t view_record;

/* Resets the view record for a new screen or race with a detail level;
   returns it. */
view_record_t *setup_draw_context(int32_t detail);

#ifdef __cplusplus
}
#endif
