// The grand prix's bookkeeping between its races: the places, the progress
// and the opponents' class for the next race.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Chooses the opponents' band and car for the next race from the places of
   the grand prix so far (when the entry screen chooses its next panel). */
void choose_opponent_class(void);
/* After each grand-prix race: the player's place in the race order goes into
   the record of the current level and, unless the player retired (9), into
   the place of the last race. */
void record_race_place(void);

#ifdef __cplusplus
}
#endif
