// The versus module's entries beside its jobs: the lap counting of both
// players' cars and the places kept at the end of a race.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counts a lap when the car reaches the next lap's line: the replay's race
   state kept on the final lap, the finish after the last, and the lap
   announcements once a race each. */
void versus_lap_step(car_record *car);
/* Both places at the end of the last race: player 2's in the high half,
   player 1's in the low half (0 = first). */
uint32_t versus_race_places(void);

#ifdef __cplusplus
}
#endif
