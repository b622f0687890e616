// The car's body on its suspension and its place along the course: the
// body-sway step and the course-distance step of the race frame, where a
// car lies within its segment, the pose a car is drawn in, and the demo
// car that drives itself along the course.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slot 1: the sway rates from the changes of speed and heading, the wheel
   compressions and bounce rates, the sway angles and the body offsets. */
void car_suspension_step(car_record *car);
/* Slot 4: the car's segment searched anew from its position, the course
   distance moved by the lengths of the segments passed; flags -1 when no
   segment holds the car. */
void car_course_distance_step(car_record *car);
/* Sets the car's segment fraction, distance in segment and lateral
   fraction from its position in its segment; returns the lateral fraction. */
int32_t car_track_position(car_record *car);
/* Prepares the car's drawn position and angles (menu screens, the
   showcase, the garage, the modes' race frames). */
void car_update_pose(car_record *car);
/* The demo car: drives itself along the course and carries the view. */
void race_demo_car(car_record *car);
/* Turns the demo car's direction of travel towards the road two segments
   ahead. */
void demo_car_heading(car_record *car);

#ifdef __cplusplus
}
#endif
