// Key interpolation shared by the course and scene code: the road point
// between the start lines of two track segments at a lateral fraction, and
// the placement of a keyed track object between two keys of its path.
#pragma once

#include <stdint.h>

#include "game/race/course.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interpolation kinds of a track object's key (the ones digit of its code). */
enum {
    KEY_EASE_IN = 1,
    KEY_EASE_OUT = 2,
    KEY_EASE_BOTH = 3,
    KEY_EASE_IN_SHARED = 4,         /* kind 1 with a linear share */
    KEY_EASE_OUT_SHARED = 5,        /* kind 2 with a linear share */
    KEY_JOIN = 8,                   /* linear, joined smoothly into the next segment */
};

/* The road point at lateral fraction `lateral` (1024ths of the way from the
   centre line to the wall line, its sign the side) between the start line
   of a (fraction 0) and that of b (fraction 1024): x, y (the road height)
   and z in course units. */
void interpolate_keys(const track_segment *a, const track_segment *b, int32_t lateral, int32_t fraction,
                      VECTOR *out);
/* The same for x and z only; out->vy is left as it is. */
void interpolate_keys_xz(const track_segment *a, const track_segment *b, int32_t lateral, int32_t fraction,
                         VECTOR *out);

/* Places track object i between keys l - 1 and l of the key table for its
   counter: mode c divides the move, start flag f picks the key it starts
   from (1 key l - 1, 0 key l), D x E / T / W the eased part (see the
   track-object update for the values by kind). A kind-8 key joins the
   segments around it over 20 frames by moving the object from where it
   stands. An object or key outside the tables changes nothing (with a
   warning); zero divisors give 0. */
void track_object_key_step(int32_t object, int32_t key, int32_t c, int32_t f, int32_t d, int32_t t, int32_t e,
                           int32_t w);

#ifdef __cplusplus
}
#endif
