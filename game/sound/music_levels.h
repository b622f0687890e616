// The levels the music plays at, before the music volume option scales
// them: the disc music's current level and the music sequence's current
// level (0..127).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t cd_music_current_level(void);
int32_t seq_current_level(void);

#ifdef __cplusplus
}
#endif
