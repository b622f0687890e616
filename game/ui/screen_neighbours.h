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

/* The attract race's start from the main menu's idle timeout. */
void start_attract_demo(int32_t arg);
/* One frame of the race loading screen; 1 once it is done. */
int32_t update_music_title(int32_t frame);

#ifdef __cplusplus
}
#endif
