// The set-up entries of the loading job that prepare the team choice, the
// race results, the car show and the chosen mode's first screen; each ends
// by writing setup_next_job. And the memory-card dialog's start menu.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void setup_team_choice(void);      /* set-up kind 3 */
void setup_race_results(void);     /* set-up kind 7 */
void init_car_show(void);          /* set-up kind 8 */
void setup_mode_entry(void);       /* set-up kind 9 */

/* The card dialog's start menu, run once a frame while the current row's
   step is the start step: the first row and save kind by the dialog kind,
   then a menu of the row's answers; confirm takes the answer under the
   cursor (and, unless it closes the dialog, checks the card again), cancel
   the last answer. */
void card_step_start(void);

#ifdef __cplusplus
}
#endif
