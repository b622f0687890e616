// The game's own maths: 12-bit angle arithmetic (4096 a turn), a table
// arctangent, the three axis rotations, matrix-vector products through the
// geometry coprocessor (one of them at full 32-bit precision), an integer
// square root, timed value tables, eased values and small vector helpers.
// Matrices are the SDK's 3 x 3 rotations with 4096 = 1.0.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ANGLE_FULL_TURN = 4096,
    ANGLE_HALF_TURN = 2048,
    ANGLE_RIGHT = 1024,
    ARCTAN_ENTRIES = 1025,          /* ratios 0/1024 .. 1024/1024 */
};

/* A timed angle move: from start to end over `frames` key frames of 6
   game frames at 60 Hz and 5 at 50 Hz. */
typedef struct AngleRampKey {
    int16_t start;
    int16_t end;
    int16_t frames;
    int16_t pad;
} AngleRampKey;

/* One entry of a timed value table: the value reached at `time` key frames
   (12 game frames each at 60 Hz, 10 at 50 Hz); a negative time ends the
   table. */
typedef struct ValueKey {
    int16_t value;
    int16_t time;
} ValueKey;

/* The unsigned distance between two angles, 0..2048. */
int32_t angle_difference(int32_t a, int32_t b);
/* The signed turn from a to b, -2048..2048; a half turn keeps its sign. */
int32_t angle_delta(int32_t a, int32_t b);
/* The angle t / 1024 of the way from a to b along the shorter way, 0..4095. */
int32_t angle_lerp(int32_t a, int32_t b, int32_t t);
/* The key's angle t game frames after its start; its end once the key's
   time has run out. The result is taken remainder 4096 and keeps its sign. */
int32_t angle_ramp(const AngleRampKey *key, int32_t t);
/* The angle of the vector (x, z) from the x axis, from the game's
   arctangent table; 0 for (0, 0). */
int32_t angle_atan2(int32_t x, int32_t z);

/* Rotations about one axis by angle a, written into m's 3 x 3 part (its
   translation is left alone). */
void rot_matrix_x(MATRIX *m, int32_t a);
void rot_matrix_y(MATRIX *m, int32_t a);
void rot_matrix_z(MATRIX *m, int32_t a);

/* out = m x v >> 12 through the coprocessor, each result limited to 16 bits.
   Leaves m loaded as the coprocessor's rotation. */
SVECTOR *apply_matrix_sv(const MATRIX *m, const SVECTOR *v, SVECTOR *out);
/* out = m x v >> 12 for 32-bit components at full precision, in two
   coprocessor passes (the high and the low 15 bits of each component).
   Exact while every component lies within +-2^30 and the results fit
   32 bits. Leaves m loaded as the coprocessor's rotation. */
VECTOR *apply_matrix_lv(const MATRIX *m, const VECTOR *v, VECTOR *out);

/* 64 x the square root of a, by a hyperbolic CORDIC (sqrt(100) gives 640). */
int32_t cordic_sqrt(int32_t a);

/* The value of a timed table at game frame t inside segment i (between
   entries i - 1 and i); entry 0's value for i = 0, entry i's value when its
   time is negative. */
int32_t interp_table_value(const ValueKey *table, int32_t i, int32_t t);
/* The game's eased value at game frame t: 0 for the first 10 key frames,
   then eased in and out up to 1536 at key frame 40, and 1536 from there. */
int32_t interp_smooth_table(int32_t t);

/* Multiplies the three 16-bit values behind the record's first three
   16-bit words by factor (16-bit results). */
void scale_vec3(int32_t factor, void *record);
/* The vector (0, -d, 0) turned by the rotation of the x and y angles
   angles[0], angles[1] (z, then y, then x, as RotMatrixZYX). */
VECTOR *rotate_up(const int16_t *angles, int32_t d, VECTOR *out);

/* n raised to the next multiple of 4 (unchanged when it is one). */
int32_t align4(int32_t n);
int32_t times_two(int32_t n);

/* n / d truncated toward zero, as a 32-bit value, for divisors that come
   from the game's data (a course, a car, the computer drivers) or from
   outside (a replay, the other console): 0 when d is 0; a quotient beyond 32
   bits keeps its low 32 bits, so the lowest 32-bit value divided by -1
   stays the lowest value, as the console's divider leaves it. Products may
   be passed in 64 bits. Never traps. */
int32_t div_or_zero(int64_t n, int64_t d);

#ifdef __cplusplus
}
#endif
