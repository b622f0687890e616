// The computer cars' rubber band: every frame the cars are put in order of
// progress, each computer car measures its gap to the human players, and its
// driving parameters are blended between its slow row and the fast row by a
// factor of that gap, so that the cars stay near the player. The rival
// voice cues come from the same gaps.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RUBBER_ABSOLUTE = 2048,         /* added to a factor that is not scaled */
    RUBBER_SCALE_ONE = 1024,
    RIVAL_PHRASE_CLOSE = 13,        /* and 14: a rival close behind or ahead */
    RIVAL_PHRASE_LEADER = 11,       /* and 12: a rival leading the player narrowly */
};

/* One entry of the progress order. */
typedef struct ProgressEntry {
    int32_t slot;                   /* race_cars index */
    int32_t progress;
    car_record *car;
} ProgressEntry;

typedef struct RubberBandState {
    int32_t road_speed[2];          /* of player 0 and player 1 */
    int32_t gap[2];                 /* player's progress - this car's; the second INT32_MAX with one player */
    int32_t nearer_player;          /* 1 when player 1 is nearer (two players) */
    int32_t ahead_gap;              /* the gap to the car ahead (car_ahead) */
    ProgressEntry order[8];         /* leader first */
} RubberBandState;

extern RubberBandState rubber_band_state;

/* Human players of the race by game kind: 0 in the attract race, 2 in the
   versus kinds and the link battle, else 1. */
int32_t cpu_human_players(void);
/* A car's speed across the road: -sine(1024 - heading - its segment's
   heading) x speed / 4096. */
int32_t road_speed_value(const car_record *car);
/* The road speed values of the computer cars and the players, and the
   progress order of the racing cars. */
void race_progress_order(void);
/* The car's gaps to the players and which one is nearer. */
void cpu_measure_gaps(car_record *car);
/* The factor of the car's gap to player p: 0..1024 scaled by the car's
   rubber-band scale, or 2048 + 0..1024 for an absolute factor. */
int32_t cpu_gap_factor(car_record *car, int32_t player);
/* Blends the slow row into the block by the factor (scale: the car's
   rubber-band scale) towards the fast row. */
void cpu_blend_params(const uint8_t *row, CpuParamBlock *block, int32_t factor, int32_t scale);
/* block = the averages of blocks a and b. */
void cpu_average_params(CpuParamBlock *block, const CpuParamBlock *a, const CpuParamBlock *b);
/* The parameter block of computer car number n (1..11), or null. */
CpuParamBlock *cpu_param_block(int32_t n);
/* The car's factor and blend, the grand prix's boost and the rival cues. */
void cpu_rubber_band(car_record *car);

#ifdef __cplusplus
}
#endif
