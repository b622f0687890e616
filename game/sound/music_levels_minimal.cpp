// Stand-in for the music drivers' current levels until the disc music and
// sequence drivers exist: both play at the full level. Delete this file when
// those drivers land.
#include "game/sound/music_levels.h"

extern "C" {
int32_t cd_music_current_level(void) { return 127; }
int32_t seq_current_level(void) { return 127; }
}
