// The race scene's lights and fog, set once per view and frame, the lights
// of the lit menu objects and the tint of the picture and records screens.
#include <string.h>

#include "game/game_globals.h"
#include "game/render3d/lighting.h"
#include "game/render3d/matrix_products.h"
#include "game/render3d/view_record.h"

enum { DETAIL_RACE = 5, DETAIL_RACE_EXTENDED = 6, LIGHT_COLOUR_SCALE = 16 };

// The colour matrix and the light matrix's rows: each light's beam of its
// length turned by its angles. The GTE rotation is left as the third
// light's.
static void SceneLightDirs(void) {
    SetColorMatrix(&scene_colour_matrix);
    for (int i = 0; i < 3; i++) {
        SVECTOR angles = {scene_lights.angles[i][0], scene_lights.angles[i][1], scene_lights.angles[i][2], 0};
        MATRIX turn;
        RotMatrixYXZ(&angles, &turn);
        SetRotMatrix(&turn);
        SVECTOR beam = {0, 0, (int16_t)-scene_lights.lengths[i], 0};
        VECTOR lit;
        ApplyRotMatrix(&beam, &lit);
        scene_lights.matrix.m[i][0] = (int16_t)lit.vx;
        scene_lights.matrix.m[i][1] = (int16_t)lit.vy;
        scene_lights.matrix.m[i][2] = (int16_t)lit.vz;
    }
}

extern "C" void scene_light_dirs(void) { SceneLightDirs(); }

extern "C" void setup_scene_lights(void) {
    SceneLightDirs();
    SetLightMatrix(&scene_lights.matrix);
    SetBackColor(scene_back_colour[0], scene_back_colour[1], scene_back_colour[2]);
    SetFarColor(scene_far_colour[0], scene_far_colour[1], scene_far_colour[2]);
    view_record.detail_level = draw_distance_extended ? DETAIL_RACE_EXTENDED : DETAIL_RACE;
    SetFogNear(SCENE_FOG_NEAR, SCENE_FOG_SCREEN);
}

extern "C" void load_light_row(int32_t n) {
    if (!course_light_rows || n < 0 || n >= course_light_row_count) return;
    const uint8_t *row = course_light_rows + (size_t)n * COURSE_LIGHT_ROW_BYTES;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) {
            int16_t v;
            memcpy(&v, row + LIGHT_ROW_DIRECTIONS + 8 * i + 2 * k, sizeof v);
            scene_lights.matrix.m[i][k] = v;
        }
    MATRIX colours = {};
    for (int j = 0; j < 3; j++)
        for (int c = 0; c < 3; c++) colours.m[c][j] = (int16_t)(row[LIGHT_ROW_COLOURS + 4 * j + c] * LIGHT_COLOUR_SCALE);
    SetColorMatrix(&colours);
    SetBackColor(row[LIGHT_ROW_BACK], row[LIGHT_ROW_BACK + 1], row[LIGHT_ROW_BACK + 2]);
}

static MATRIX Unit(void) {
    MATRIX m = {};
    for (int i = 0; i < 3; i++) m.m[i][i] = 4096;
    return m;
}

extern "C" void calc_object_light(const ObjectLight *object, MATRIX *out) {
    // The view rotation: camera x Ry(-yaw) x Rx(-pitch) x Rz(-roll).
    MATRIX a = view_record.camera_matrix;
    MATRIX turn = Unit();
    RotMatrixY(-object->yaw, &turn);
    MulMatrix(&a, &turn);
    MATRIX b = Unit(), roll = Unit();
    RotMatrixX(-object->pitch, &b);
    RotMatrixZ(-object->roll, &roll);
    MulMatrix(&b, &roll);
    mul_matrix2(&a, &b);

    // The lights in the object's own space: L x Ry(yaw - 1024) x Rx(pitch) x Rz(roll).
    MATRIX q = Unit(), qx = Unit(), qz = Unit();
    RotMatrixY(object->yaw - 1024, &q);
    RotMatrixX(object->pitch, &qx);
    RotMatrixZ(object->roll, &qz);
    MulMatrix(&q, &qx);
    MulMatrix(&q, &qz);
    MATRIX light = {};
    for (int i = 0; i < 3; i++) {
        light.m[i][0] = object->directions[i][0];
        light.m[i][1] = (int16_t)-object->directions[i][1];
        light.m[i][2] = object->directions[i][2];
    }
    MulMatrix(&light, &q);
    SetLightMatrix(&light);

    MATRIX colours = {};
    for (int j = 0; j < 3; j++)
        for (int c = 0; c < 3; c++) colours.m[c][j] = (int16_t)(object->colours[j][c] * LIGHT_COLOUR_SCALE);
    SetColorMatrix(&colours);
    SetBackColor(object->back[0], object->back[1], object->back[2]);

    *out = b;
    VECTOR scale = {OBJECT_VIEW_SCALE, OBJECT_VIEW_SCALE, OBJECT_VIEW_SCALE, 0};
    ScaleMatrix(out, &scale);
}

extern "C" void set_light_angle(int32_t angle) {
    const int32_t a = angle / 4;
    const int16_t c = (int16_t)(rsin(a - 1024) + 4096);
    const int16_t s = (int16_t)rsin(a);
    MATRIX colours = {{{c, c, c}, {c, c, c}, {s, s, s}}, {0, 0, 0}};
    SetColorMatrix(&colours);
    SetBackColor(LIGHT_TINT_BACK, LIGHT_TINT_BACK, LIGHT_TINT_BACK);
    // The five words as the GTE takes them: two elements a word, the last alone.
    const int16_t *e = &colours.m[0][0];
    uint32_t words[5];
    for (int w = 0; w < 4; w++) words[w] = (uint16_t)e[2 * w] | (uint32_t)(uint16_t)e[2 * w + 1] << 16;
    words[4] = (uint32_t)(int32_t)e[8];   // the last one sign-extended, as the register holds it
    memcpy(view_work_area.bytes, words, sizeof words);
}
