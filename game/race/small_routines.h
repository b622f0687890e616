// Small routines of the race engine and the game that sit beside the larger
// families.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The game's debug print: every diagnostic text goes here and nothing is
   printed. Returns 1. */
int32_t dbg_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Adds the serial port's driver (the link cable). */
void psx_add_comb(void);

/* 1 when the car points against the segment order (more than a quarter
   turn from its segment's direction), else 0; 0 for a car on no segment. */
int32_t car_direction(const car_record *car);

#ifdef __cplusplus
}
#endif
