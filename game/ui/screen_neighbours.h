// Routines of neighbouring screen families that the title flow, the main
// menu and the loading job call: the larger 2D drawers (screen_sprites.h),
// the attract race's start and the race loading screen.
#pragma once

#include <stdint.h>

#include "game/ui/help_text.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_effects.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The attract race's start (kind 0) or the music player's (kind 1); see
   attract_demo.h. */
void start_attract_demo(int32_t kind);
/* One frame of the race loading screen (frame: the loading job's ModeFrame);
   1 once the player is done with it. With the exit countdown running it
   fades the screen out instead and reads no input. */
int32_t update_music_title(int32_t frame);

#ifdef __cplusplus
}
#endif
