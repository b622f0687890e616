// The extra trial module's entries beside its jobs: the lap counting of the
// player's car and the place kept when it finished.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counts a lap when the car reaches the next lap's line: the replay's race
   state kept on the final lap (one lap earlier on courses 6 and 7), the
   finish after the last, and the lap announcements at every crossing. */
void extra_trial_lap_step(car_record *car);
/* The player's place (0 = first) when the car last finished a trial. */
int16_t extra_trial_race_place(void);

#ifdef __cplusplus
}
#endif
