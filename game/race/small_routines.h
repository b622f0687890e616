// Small routines of the race engine and the game that sit beside the larger
// families.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The game's debug print: every diagnostic text goes here and nothing is
   printed. Returns 1. */
int32_t dbg_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Adds the serial port's driver (the link cable). */
void psx_add_comb(void);

#ifdef __cplusplus
}
#endif
