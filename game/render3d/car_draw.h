// Car drawing in races and on menu screens: which cars a view shows and how
// finely, each car as up to eight parts (body, wheels turning and steering)
// from its model set, its lamps first, lit by a light set blended from the
// course's light rows by where the car stands on the road.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_DETAIL_ROWS = 5,
    CAR_PARTS = 8,
    CAR_BANDS = 3,                 /* near, mid and far limits of a detail row */
    CAR_ROW_NEARER = -90,          /* ordering bias of detail row 1 */
    CAR_MIRROR_NEARER = -96,       /* draw_car_banded's bias in mirror views */
    CAR_MIRROR_FAR_NEARER = -127,  /* and that of its far model */
    CAR_ALT_PALETTE = 0x5000000,   /* texture offset of the alternative palette: CLUT row + 20 */
    CAR_OBJECT_CLASS = 0x3000000,
    CAR_PIECE_MID_BODY = 0x10,
    CAR_PIECE_MID_SECOND = 0x11,
    CAR_PIECE_FAR = 0x20,
    CAR_PIECE_LAMPS = 0x80,
    CAR_LIGHT_LEVELS = 8,
    CAR_LIGHT_COURSES = 8,
    CAR_LANES = 5,                 /* 3-bit codes across the road in a lane-code word */
    CAR_DATA_WHEEL_OFFSET = 4,     /* i16 x, y, z in the car data block (this program's layout), clear of
                                      the number, flag and figure bytes before it */
    CAR_KIND_SPIN_ABOUT_Y = 1,     /* model kind whose spinning part turns about the car's y axis */
};

/* One near part: its model, matrix (M0-M5), translation (T0-T4) and whether
   its part list is tried first. */
typedef struct CarPart {
    uint8_t model;
    uint8_t matrix;
    uint8_t translation;
    uint8_t part_list_first;
} CarPart;

/* Per detail row the limits of D = |dx| + |dz| below which a car is drawn in
   the near, mid and far band. */
extern const int16_t car_band_limits[CAR_DETAIL_ROWS][CAR_BANDS];
extern const CarPart car_part_table[CAR_PARTS];
/* Per course 0-7 the light level of each lane code. */
extern const int16_t light_blend_levels[CAR_LIGHT_COURSES][CAR_LIGHT_LEVELS];

/* 1 in views 3 and 5, whose cars keep their own lamp instances. */
extern int32_t view_lamp_extra;

/* The cars of view 0-6; other views draw nothing. */
void draw_cars(int32_t view);
/* A car in a race view with a detail row (0-4). */
void draw_car(car_record *car, int32_t row);
/* A car with the band limits of the caller: band 0 chooses by the distance
   D = |dx| + |dz| (near below limit1, mid below limit2, far below limit3,
   else only the lamps, as behind the camera), 1 to 3 force the near, mid or
   far band. The models of model-set slot `slot` (a slot without a set
   draws nothing), the alternative palette on every near part, `glossy` for
   the glossy parts, and in mirror views the ordering bias -96 (-127 for the
   far model). Returns D. */
int32_t draw_car_banded(car_record *car, int32_t slot, int32_t band, int32_t limit1, int32_t limit2, int32_t limit3,
                        int32_t glossy);
/* The viewed car of a view: every near part, whatever its distance. */
void draw_car_full(car_record *car);
/* A car on a menu screen: the menu light with the ambient scaled by
   brightness / 256; no lamps. */
void draw_car_lit(car_record *car, int32_t brightness);
/* The view's detail level for races: 6 with the extended drawing, else 5. */
void set_race_detail(void);
/* Lights the car from the course's light rows (pair >> 4 & 15 and pair & 15)
   blended by its place on the road; returns the index of the second row. */
int32_t car_light_setup(car_record *car, int32_t pair);
/* The course light-row pair of the car's segment. */
int32_t car_light_row(const car_record *car);

#ifdef __cplusplus
}
#endif
