// The car's motion over one race frame: its fine position moves by its
// velocity, and the car's body and drawn attitudes turn this frame's forward
// move, the rear suspension and the rear bounce into world vectors. Run by
// the race frame for every car, and directly when a car settles on the grid.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

void car_motion_step(car_record *car);
/* Starts a push-back of 15 frames by (push x, push z) in fine units. */
void start_car_push(car_record *car, int32_t push_x, int32_t push_z);

#ifdef __cplusplus
}
#endif
