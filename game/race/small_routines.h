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

/* The engine-sound set of selection row n (0..7): the maker, + 4 for car
   19; for the placeholder car 39, 8 on team 2's maker 0, else 0. A row
   outside the table answers 0 with a warning. */
int32_t car_sound_set(int32_t n);

/* Adds the serial port's driver (the link cable). */
void psx_add_comb(void);

/* 1 when the car points against the segment order (more than a quarter
   turn from its segment's direction), else 0; 0 for a car on no segment. */
int32_t car_direction(const car_record *car);

#ifdef __cplusplus
}
#endif
