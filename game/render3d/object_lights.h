// The light effects a track object may carry (cone onto the road, short and
// long light ribbons along a trail, rotating searchlight beam; declared in
// track_object_effects.h) and the two additive drawers they are built from:
// lists of light triangles and light quads, projected with the current GTE
// transform and linked as semi-transparent gouraud primitives behind an
// additive draw-mode word. A black vertex adds nothing, so every effect is
// bright at its source and black at its edges.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LIGHT_MODE_FAR = 2,                  /* every primitive in LIGHT_FAR_ENTRY */
    LIGHT_FAR_ENTRY = 575,
    LIGHT_DEPTH_BIAS = 128,              /* entry = depth + this in modes 0 and 1 */
    LIGHT_DEPTH_LIMIT = 447,
    TRAIL_COLOUR_COURSES = 4,            /* trail_colours: courses 4 to 7 */
    TRAIL_COLOUR_FIRST = 4,
    SHORT_RIBBON_VARIANTS = 3,
};

/* Additive semi-transparency, dither on. */
#define LIGHT_ADDITIVE_MODE 0xE1000220u

/* Items: points (x, y, z, pad), then one colour word per point (r, g, b in
   bytes 0 to 2). */
typedef struct LightTriangle {
    SVECTOR p[3];
    uint32_t colour[3];
} LightTriangle;
typedef struct LightQuad {
    SVECTOR p[4];
    uint32_t colour[4];
} LightQuad;

/* Mode 0 or 1 adds to the view's detail-level shift of the average depth;
   mode 2 links every drawn item into entry 575. An item is drawn only when
   its shifted depth is 1 to 447. */
void light_triangles(const LightTriangle *items, int32_t count, int32_t mode);
void draw_object_quads(const LightQuad *items, int32_t count, int32_t mode);

/* The long ribbon's colour on courses 4 to 7 (r, g, b, pad). */
extern const uint8_t trail_colours[TRAIL_COLOUR_COURSES][4];
/* The short ribbon's base colour of variant 0 on course 0, and of variants
   0 (other courses), 1 and 2. */
extern const uint8_t short_ribbon_first_course[4];
extern const uint8_t short_ribbon_colours[SHORT_RIBBON_VARIANTS][4];

#ifdef __cplusplus
}
#endif
