// The set-up entries of the loading job that prepare the team choice, the
// race results, the car show and the chosen mode's first screen; each ends
// by writing setup_next_job.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void setup_team_choice(void);      /* set-up kind 3 */
void setup_race_results(void);     /* set-up kind 7 */
void init_car_show(void);          /* set-up kind 8 */
void setup_mode_entry(void);       /* set-up kind 9 */

#ifdef __cplusplus
}
#endif
