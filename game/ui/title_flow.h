// The boot and title flow: the start-up logo's step and level.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The start-up logo's brightness 0..255; its frame counter is logo_counter
   (game/core/game_words.h), reset by init_trans_screen. */
extern int32_t logo_level;

/* One frame of the start-up logo while the save data loads (`ready` once
   the save step has reported it): fades in, holds, and fades out only once
   the data is ready; 1 when done, else 0. */
int32_t startup_logo_step(int32_t ready);

#ifdef __cplusplus
}
#endif
