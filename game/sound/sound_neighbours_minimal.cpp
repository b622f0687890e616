// Stand-ins for other layers' words that the sound layer sets (see the
// header); the owners' modules replace them.
#include "game/sound/sound_neighbours_minimal.h"

extern "C" {

int32_t mask_mode;
uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];

}
