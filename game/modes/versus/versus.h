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
/* The course screen's set-up once both players have chosen their cars. */
void versus_course_setup(void);
/* Selection row and colour words of the choosing player from the player's
   list entry; the car display loads the car again. */
void versus_restore_car(void);
/* The win counts of players 1 and 2 (0..99) and the last race's winner (0
   or 1). */
int32_t versus_wins(int32_t player);
int32_t versus_winner(void);
/* Both places at the end of the last race: player 2's in the high half,
   player 1's in the low half (0 = first). */
uint32_t versus_race_places(void);

#ifdef __cplusplus
}
#endif
