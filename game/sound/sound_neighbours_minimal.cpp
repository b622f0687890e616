// Stand-ins for other layers' words that the sound layer sets (see the
// header); the owners' modules replace them.
#include "game/sound/sound_neighbours_minimal.h"

extern "C" {

int32_t mask_mode;
AfterimageParams afterimage_params;
uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];
int32_t attract_course_order[10];

void init_sync_state(void) {
    afterimage_params = AfterimageParams{};
    afterimage_params.tint[0] = afterimage_params.tint[1] = afterimage_params.tint[2] = 144;
    afterimage_params.semi_transparent = 1;
}

}
