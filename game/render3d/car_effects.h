// Small drawing routines of the car renderers and the menus' 3D objects:
// the soft shadow disc under a menu object, a matrix-times-vector helper and
// the colours of a car's exhaust flames.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SHADOW_DISC_RADIUS = 800,
    SHADOW_DISC_STEPS = 16,
    SHADOW_DISC_CENTRE = 0x50,          /* grey subtracted at the centre */
    SHADOW_DISC_MODE = 0xE1000245,      /* page 5, subtractive blending, dither on */
    FLAME_COLOURS = 6,
};

/* The exhaust flames' colour sets: near words (command byte on top, r in
   byte 0) and far colours r, g, b (times 16 when loaded). */
extern const uint32_t flame_near_words[FLAME_COLOURS];
extern const uint8_t flame_far_colours[FLAME_COLOURS][3];

/* The shadow disc (radius 800 in the model's x-z plane) around the loaded
   GTE origin: 16 semi-transparent gouraud triangles, grey at the centre and
   black at the rim, and the subtractive drawing mode before them, all at
   entry `entry` of cur_ot. No screen or depth test. */
void draw_ring16(int32_t entry);

/* out = matrix x (i16 of each of vector's three words) + base. */
void apply_matrix_add(MATRIX *matrix, const int32_t *base, const int32_t *vector, int32_t *out);

#ifdef __cplusplus
}
#endif
