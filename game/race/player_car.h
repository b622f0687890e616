// The controlled cars' driving: each frame a car driven by a control record
// (a player's, a recorded or a received one) turns that record into gears,
// steering and drive.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drives the car from the control record of control slot `slot`. */
void player_car_control(car_record *car, int32_t slot);

#ifdef __cplusplus
}
#endif
