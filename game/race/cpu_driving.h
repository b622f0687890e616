// The computer cars' driving: once a race frame every running computer car
// rubber-bands its parameters, measures its lane, chooses whether to pass,
// aims at a point ahead on the path or in its lane, steers, drifts through
// long bends, accelerates, brakes and shifts, and revs its engine; before
// the start the engines only idle.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CPU_PATH_POINTS = 0,            /* path modes */
    CPU_FOLLOW_LANE = 10,
    CPU_LANE_LIMIT = 800,           /* during a lane change */
    CPU_LANE_CHOSEN = 544,          /* a chosen lane */
    CPU_ENGINE_TOP = 10240,
    CPU_WHEEL_STEER_LIMIT = 61440,
};

/* Overtaking states. */
enum {
    CPU_OVERTAKE_NONE = 0,
    CPU_OVERTAKE_HOLD_LOW = 1,      /* holding the lane against a player, this side */
    CPU_OVERTAKE_HOLD_HIGH = 2,     /* the other side */
    CPU_OVERTAKE_RETURN = 3,        /* back to the path */
};

/* Frames of race phase 1 counted by cpu_cars_update. */
extern int32_t cpu_phase1_frames;

/* Once a race frame when the update type runs the computer cars. */
void cpu_cars_update(void);

void cpu_steer(car_record *car);
void cpu_drift(car_record *car);
void cpu_lane_choice(car_record *car);
void cpu_speed_step(car_record *car);
void cpu_target_point(car_record *car);
void cpu_engine_speed(car_record *car);
/* The measured lane: where the path point lies across the car's segment;
   on the path it becomes the lane target. */
void cpu_lane_measure(car_record *car);
/* The maximum steering at the car's speed. */
int32_t cpu_steer_limit(car_record *car);
/* Starts a drift into the bend ahead when it is long enough. */
void cpu_plan_drift(car_record *car);
/* The race_cars index of the nearest car ahead within reach, or -1. */
int32_t car_ahead(car_record *car);

/* A drift profile: total a, over `frames` frames, starting at rate c. */
void profile_setup(DriftProfile *rec, int32_t a, int32_t frames, int32_t c);
/* The profile's amount at frame t into *out; 0, or -1 from the frame count
   on. */
int32_t profile_step(const DriftProfile *rec, int32_t t, int32_t *out);

#ifdef __cplusplus
}
#endif
