// Cars against each other: the collision step that pushes overlapping cars
// apart and exchanges their speed, the hit reaction step that turns the
// frame's hits into body wobble, vibration and sound, and the rumble of a
// car running near the road's edges.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COLLISION_LAP_REACH = 200,    /* cars closer than this along the lap are tested */
    COLLISION_SIDE_REACH = 100,   /* and closer than this across the road */
    COLLISION_HEIGHT_SAME = 60,   /* height reach of cars with the same airborne wheels */
    COLLISION_HEIGHT_OTHER = 26,  /* and of cars with different ones */
    QUAD_POINTS = 9,              /* centre, four corners, four side midpoints */
};

/* One point of a collision quad, in quarter units from the handled car. */
typedef struct QuadPoint {
    int16_t x, z;
} QuadPoint;

/* The collision work area: quad 0 the car being handled, quad 1 the car
   tested, each {centre, corners, midpoints}. The corners go round the car's
   outline: front left, front right, rear right, rear left. */
extern QuadPoint collision_quads[2][QUAD_POINTS];
/* The cars' collision grace word, kept and put back by replays with the race
   state; nothing in the collision steps counts it. */
extern int32_t CarCollisionGraceTimers;

/* Slot 7 (not in the time attack): pushes the car and the cars it overlaps
   apart and exchanges their speed. */
void car_collisions(car_record *car);
/* Fills the midpoints and the centre of work quad k from its corners. */
void car_quad_points(int32_t k);
/* Slot 8: the wobble, vibration and sound of the car's hits. */
void car_hit_reaction(car_record *car);
/* The looping road-side rumble of the channel for a car near the road's
   edges. */
void road_side_sound(car_record *car, int32_t channel);

#ifdef __cplusplus
}
#endif
