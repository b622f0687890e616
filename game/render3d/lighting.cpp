// Lighting and fog (see the header).
#include "game/render3d/lighting.h"

extern "C" {
const uint8_t *course_light_rows;
int32_t course_light_row_count;
const int16_t *light_lane_codes;
SceneLights scene_lights;
MATRIX scene_colour_matrix;
int32_t scene_back_colour[3];
int32_t scene_far_colour[3];
const MATRIX default_colour_matrix = {{{1064, 1064, 1064}, {1515, 1515, 1515}, {1556, 1556, 1556}}, {0, 0, 0}};
const int32_t course_far_colours[COURSE_FAR_COLOUR_ROWS][3] = {
    {50, 60, 70}, {55, 57, 91}, {10, 10, 5}, {40, 20, 15}, {30, 30, 30}, {30, 30, 30},
    {22, 27, 22}, {70, 70, 60}, {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
};
int32_t course_view_depth;
uint8_t scene_effect_state[2][32];
}

extern "C" void set_light_table(const uint8_t *rows, int32_t count) {
    course_light_rows = rows;
    course_light_row_count = rows ? count : 0;
}
