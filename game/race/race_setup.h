// Race set-up: the cars that take part, their records and the grid, and the
// loading job's set-up entries of races.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills race_cars and NumCars for a kind of race and resets the first
   NumCars order slots. */
void init_car_slots(int32_t kind);

/* Set-up kind 2: the race set-up, then the game kind's first race job in
   setup_next_job. */
void race_init_with_next_job(void);
/* Set-up kind 11: the race set-up of a race whose job the caller has named. */
void race_setup(void);

#ifdef __cplusplus
}
#endif
