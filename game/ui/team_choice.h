// The team and maker choice at the start of a grand prix (jobs 1.7 to 1.10
// of the job table): the steps that move the choice and take it, and the
// series class that the chosen pair gives the player's progress record.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The series of each (team, maker) pair, indexed team x 2 + maker / 2. */
extern const uint8_t selection_class_table[8];

/* One frame of the team choice's left, right and confirm while its caption
   window is open and its icon shown. */
void team_choice_step(void);
/* The same for the maker; confirming copies the selection row into the
   progress record and sets its series class. */
void maker_choice_step(void);
/* Byte 19 of SelectionState from the series counter of the player's entry
   record that the class table names for bytes 28 (team) and 29 (maker);
   a team or maker outside 0..3 leaves it as it stands. */
void set_selection_class(void);

#ifdef __cplusplus
}
#endif
