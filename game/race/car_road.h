// Cars on the road surface: the four wheel points that turn with the car,
// the car placed on its segment between the walls, the road under each
// wheel, and the wheels that follow the road, leave it over jumps and land.
// Each is one handler of the race frame's table. The grid placement that
// starts a car on the course runs the same steps once to settle it.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_WHEELS = 4,             /* front left, front right, rear left, rear right */
    ROAD_HEIGHT_SLOTS = 8,      /* one row of wheel_road_heights per race slot */
    WALL_CONTACT_CAR = 0x0008,  /* wall contact bit of a car-to-car push */
    TAKEOFF_SPEED = 800,        /* a wheel leaves the road over a jump from this speed */
};

/* Per race slot the road height under each wheel, written by the road
   position step and read by the wheel step of the same frame. */
extern int16_t wheel_road_heights[ROAD_HEIGHT_SLOTS][CAR_WHEELS];

/* Slot 5: the contact points turned with the car's yaw. */
void car_contact_points(car_record *car);
/* Slot 6: the car's fraction, lateral position and fraction, road heading,
   distance in segment, lap and sixteenth positions; a contact point past a
   wall moves the car back onto the road and sets the wall contact word
   (1-4: the point that touched). */
void car_onto_segment(car_record *car);
/* Slot 9: the road height under each wheel (kerbs, outer slopes, bank) and
   the surface of a wheel that has left the road. */
void car_road_position(car_record *car);
/* Slot 10: wheel heights, jumps and landings, body offsets, the pitch and
   roll samples, the drawn angles; applies the frame's displacement. */
void car_wheel_step(car_record *car);
/* 1 when wheel i leaves the road over a jump of the segment it left. */
int32_t wheel_takeoff(car_record *car, int32_t wheel);
/* Places the car at grid place 0..7 (the centre of the segment five before
   the start segment in the time attack on the reverse course) and settles
   it on its wheels. */
void place_car_on_grid(car_record *car, int32_t place);
/* A computer car's model set by game kind, then its grid place by its car
   number. */
void setup_cpu_car(car_record *car);
/* Clears the push-back, the wall contact, the hit, its reaction words and
   the airborne bits and landing frames. */
void clear_car_hits(car_record *car);

#ifdef __cplusplus
}
#endif
