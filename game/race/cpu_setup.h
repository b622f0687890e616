// Computer car set-up: the computer drivers, their default records and the
// curve scan of the road ahead.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the computer drivers once, at start-up. */
void init_drivers(void);
/* The race's computer cars: the first n computer records on the grid with
   their driving parameters. */
void InitComCar(int32_t n);
/* How many computer cars the race set up. */
extern int32_t cpu_car_count;

#ifdef __cplusplus
}
#endif
