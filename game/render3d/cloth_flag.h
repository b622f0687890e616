// The waving cloth flag of the link lobby and the opening: a grid of gouraud
// textured quads whose heights follow two sine waves. Its records are the
// motion items carved per screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct motion_item {
    uint32_t flags;
    int16_t wave_speed;     /* angle units a frame of both waves */
    int16_t amplitude;
    int16_t column_spacing; /* x between grid points */
    int16_t row_spacing;    /* z between grid rows */
    int32_t x;              /* world x of the centre (y is 512) */
    int32_t frame;          /* kept to 8 bits */
    int32_t z;
    int32_t spare24;
    int32_t angle_x, angle_y, angle_z;
    int32_t spare40;
    int16_t tiles;          /* repetitions of the texture strip */
    uint8_t columns;        /* quads per strip */
    uint8_t rows;           /* quad rows */
    uint8_t u0, v0;         /* texture origin */
    uint8_t du, dv;         /* texture step per quad */
    uint16_t tpage;
    uint16_t clut;
} motion_item;

#ifdef __cplusplus
}
static_assert(sizeof(motion_item) == 56, "motion item record");
#endif
