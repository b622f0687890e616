// Stand-in for the scene set-ups until they exist: the result screens'
// backdrop and the logo sequence set nothing up. Delete this file when the
// scene set-ups land.
#include "game/core/scene_setup.h"

extern "C" {
void init_panorama(void) {}
void init_fade_logo(int32_t) {}
}
