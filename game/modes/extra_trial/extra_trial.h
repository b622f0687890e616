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
/* The maker screen's elements: icons, stripe box and widgets. */
void extra_trial_items(void);
/* The car screen's set-up for the chosen maker's first car. */
void extra_trial_car_panel(void);
/* Moves SelectedMakerIndex with left and right within the four makers. */
void extra_trial_maker_step(void);
/* The player's place (0 = first) after the last trial; 1 before a race and
   after a race that did not finish. */
int16_t extra_trial_race_place(void);

#ifdef __cplusplus
}
#endif
