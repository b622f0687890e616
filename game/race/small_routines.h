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

#ifdef __cplusplus
}
#endif
