// The course map of the course-choice screens: a relief of the course's
// ground plan seen from above at an angle (a diamond of 24 x 24 cells of the
// course's 256 x 256 map bitmap), the course outline as a chain of dots, the
// start line with its label and a blinking marker that runs along the
// course.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_MAP_COURSES = 8,
    COURSE_MAP_SIDE = 256,
    COURSE_MAP_BYTES = COURSE_MAP_SIDE * COURSE_MAP_SIDE,
    COURSE_MAP_WINDOW = 24,        /* cells per row and rows of the relief */
};

/* Per course 0..7 the map origin (x0, y0) and the start segment. */
extern const int16_t course_map_origins[COURSE_MAP_COURSES][2];
extern const int16_t course_map_start_segments[COURSE_MAP_COURSES];

/* The map bitmap loaded with the course (one byte per cell, 0 empty) and
   its loaded size; a bitmap shorter than 65,536 bytes is not used. */
extern const uint8_t *course_map_bitmap;
extern int32_t course_map_bitmap_bytes;
/* The marker's frame counter and its blink byte (bit 7 rising, bits 0..6
   the level). */
extern uint32_t course_marker_counter;
extern uint8_t course_marker_blink;

/* Moves the marker one frame along the ring and draws the whole map. */
void draw_course_marker(void);
/* The relief centred on the world position {x, z} (a null bitmap draws
   every cell flat), then the overlay. */
void draw_course_relief(const uint8_t *bitmap, const int32_t *position);
/* The outline, start line and blinking marker at {x, z} of the course in
   CourseIndex; courses above 7 have no overlay. */
void draw_course_overlay(const int32_t *position);

#ifdef __cplusplus
}
#endif
