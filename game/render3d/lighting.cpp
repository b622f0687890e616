// Lighting and fog (see the header).
#include "game/render3d/lighting.h"

#include <string.h>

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

// A null table forces the count to 0, so the pointer and the count stay in step whatever count is
// passed.
extern "C" void set_light_table(const uint8_t *rows, int32_t count) {
    course_light_rows = rows;
    course_light_row_count = rows ? count : 0;
}

// The menu's car light: three fixed directions, three lights of 200.
static const int16_t kCarShowDirections[3][3] = {{3086, 33, 0}, {0, 4096, 0}, {0, -4096, 0}};
// An 8-bit light level times 16 puts it on the colour matrix's scale, where 4096 is full: 200
// becomes 3200, about 0.78.
enum { CAR_SHOW_LIGHT = 200 * 16, CAR_SHOW_BACK_R = 104, CAR_SHOW_BACK_G = 112, CAR_SHOW_BACK_B = 128 };

extern "C" void set_car_show_lights(int32_t level) {
    memcpy(scene_lights.matrix.m, kCarShowDirections, sizeof kCarShowDirections);
    // The colours go straight to the GTE from a local matrix, so scene_colour_matrix keeps its
    // values.
    MATRIX colours = {};
    for (auto &row : colours.m)
        for (int16_t &c : row) c = CAR_SHOW_LIGHT;
    SetColorMatrix(&colours);
    // Only the back colour follows level: at 128 it is 52, 56, 64, while the three lights stay at
    // 3200.
    SetBackColor(CAR_SHOW_BACK_R * level >> 8, CAR_SHOW_BACK_G * level >> 8, CAR_SHOW_BACK_B * level >> 8);
}
