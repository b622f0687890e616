// The loading job's set-up entries of races: the race start by game kind,
// and with it the game kind's first race job.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Set-up kind 2: the race set-up, then the game kind's first race job in
   setup_next_job. */
void race_init_with_next_job(void);
/* Set-up kind 11: the race set-up of a race whose job the caller has named. */
void race_setup(void);

#ifdef __cplusplus
}
#endif
