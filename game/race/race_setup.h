// Race set-up: the cars that take part, their records and the grid.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills race_cars and NumCars for a kind of race and resets the first
   NumCars order slots. */
void init_car_slots(int32_t kind);

#ifdef __cplusplus
}
#endif
