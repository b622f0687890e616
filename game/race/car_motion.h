// The car's motion over one race frame: its fine position moves by its
// velocity, and the car's body and drawn attitudes turn this frame's forward
// move, the rear suspension and the rear bounce into world vectors. Run by
// the race frame for every car, and directly when a car settles on the grid.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

void car_motion_step(car_record *car);
/* A car's attitude: rot_y(2048 - yaw) x rot_x(pitch) x rot_z(roll), the
   half turn about y turning the car's forward axis round. */
void car_attitude_matrix(MATRIX *m, int32_t pitch, int32_t yaw, int32_t roll);
/* Starts a push-back of 15 frames by (push x, push z) in fine units. */
void start_car_push(car_record *car, int32_t push_x, int32_t push_z);

#ifdef __cplusplus
}
#endif
