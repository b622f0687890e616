// Lighting and fog (see the header).
#include "game/render3d/lighting.h"

extern "C" {
const uint8_t *course_light_rows;
int32_t course_light_row_count;
const int16_t *light_lane_codes;
}

extern "C" void set_light_table(const uint8_t *rows, int32_t count) {
    course_light_rows = rows;
    course_light_row_count = rows ? count : 0;
}
