// The car's body on its suspension and its place along the course: the
// body-sway step and the course-distance step of the race frame, and where a
// car lies within its segment.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

void car_suspension_step(car_record *car);
void car_course_distance_step(car_record *car);
/* Sets the car's segment fraction, distance in segment and lateral
   fraction from its position in its segment; returns the lateral fraction. */
int32_t car_track_position(car_record *car);

#ifdef __cplusplus
}
#endif
