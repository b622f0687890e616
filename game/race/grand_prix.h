// The grand prix's bookkeeping between its races: the place of each race,
// what a finished grand prix adds to the player's entry record and garage
// (cars won, result slots, news pages, the series counter, team flags), and
// the opponents' band and car for the next race.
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
   the place of the last race. At levels 0..3 a win faster than the car's
   frame count for the level is stored as 0. */
void record_race_place(void);
/* When a grand prix is over: the four rows' cars are won and go into the
   result slots, the garage's placeholders get the cars it lacks, the
   series counter and the first-finish flag, a team's flag for keeping every
   continue with car 18; unlock_news gets the news pages of what changed. */
void gp_record_progress(void);

#ifdef __cplusplus
}
#endif
