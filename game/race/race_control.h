// Race control: the phase of the running race, which every race routine reads,
// and the race time left.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 idle, 1 countdown, 2-3 racing, 4 finished, 5 goal sequence, 6 leaving,
   7 grand-prix demonstration drive. */
extern int32_t race_phase;
/* Race time left in frames; the link lobby counts its time-out in it. */
extern int32_t RaceTimeRemaining;
/* 1 while the player cars' places on the course set the sound's reverb
   (set by the race set-up by game kind). */
extern int32_t race_player_input;
/* Flipped (bit 0x100) with a player car's in-car view. */
extern int32_t view_toggle;

#ifdef __cplusplus
}
#endif
