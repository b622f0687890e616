// The grand prix's notice screen (jobs 1.11 and 1.12 of the job table, its
// set-up in screen_setups.h) and the check whether the screen's windows and
// intro item have come to rest.
#pragma once

#include <stdint.h>

#include "game/core/job_table.h"
#include "game/ui/screen_setups.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bit 0 asks whether every area window is in state 0 or 11, bit 1 whether
   every intro item is in state 0 or 5: 3 when all asked are, 2 when an area
   window is busy, which & 1 when an intro item is. */
int32_t windows_idle(int32_t which);

#ifdef __cplusplus
}
#endif
