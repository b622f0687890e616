// The grand prix module's entry beside its jobs and result rows: the best
// lap of the player's race, which the result rows read.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player car's best lap (0-based) from the lap times: the first of the
   fastest, 0 when no lap was timed. A race left through the pause panel
   (TotalRaceTime -1) has none (-1), and its unfinished lap loses its time. */
void grand_prix_best_lap(void);

#ifdef __cplusplus
}
#endif
