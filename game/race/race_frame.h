// The race frame: once a frame every race job calls race_update, which reads
// the controls, runs the computer cars and then the eleven car handlers over
// every racing car, with the course-surface step between the car-onto-segment
// handler and the collisions, and lets the computer cars react to walls.
// The order is fixed, so the same input always gives the same race, which
// the game's own replay relies on. This file also holds the handlers and
// the hit routines of the race frame's own family: the wheel spin, the
// push-back, the wall bounce and the hit feedback.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_HANDLER_SLOTS = 11,
    MAX_RACE_CARS = 8,           /* race_cars' entries; NumCars is taken as at most this */
};

/* Update types of race_update: the game kind of the race's job; 4 the link
   battle's race frame, 5 the attract demonstration. */
enum {
    RACE_UPDATE_TIME_ATTACK = 0,
    RACE_UPDATE_GRAND_PRIX = 1,
    RACE_UPDATE_VERSUS = 2,
    RACE_UPDATE_VERSUS_CPU = 3,
    RACE_UPDATE_LINK = 4,
    RACE_UPDATE_DEMO = 5,
    RACE_UPDATE_EXTRA_TRIAL = 6,
};

/* Hit kinds of car_hit_feedback. */
enum {
    HIT_LANDING = 1,
    HIT_WALL = 2,
    HIT_CAR = 8,
};

typedef void (*car_handler)(car_record *car);

/* The per-car handlers in their order (a null entry follows): wheel spin,
   body sway, push-back, motion, course distance, contact points, car onto
   segment, collisions, hit reaction, road position, wheel step. */
extern const car_handler car_update_handlers[CAR_HANDLER_SLOTS + 1];

/* One race frame of the given update type. */
void race_update(int32_t update_type);
/* How many entries of race_cars the per-car loops visit: NumCars, at most 8. */
int32_t race_car_count(void);

/* Slot 0: turns the wheels with the speed and keeps the wheel steer angle
   within a turn either way. */
void car_wheel_spin_step(car_record *car);
/* Slot 2: applies a running push-back to the fine position and decays it. */
void car_push_back_step(car_record *car);
/* Between slots 6 and 7: wall hits, the speed lost at a wall and the speed
   lost on slowing surfaces. */
void car_surface_step(car_record *car);
/* Starts the push away from a wall for the car's wall contact word, with
   its scrape sound for the two player cars. */
void car_wall_bounce(car_record *car, int32_t contact);
/* Marks a hit of the kind (HIT_*) on the car with its strength for the
   controller, and starts its vibration for the two player cars. */
void car_hit_feedback(int32_t kind, car_record *car);
/* The computer cars' reaction to wall contacts: they hold the lane they
   are in and take back their throttle for a while. */
void cpu_wall_reaction(void);

#ifdef __cplusplus
}
#endif
