// Lighting and fog (see the header).
#include "game/render3d/lighting.h"

extern "C" {
const uint8_t *course_light_rows;
}
