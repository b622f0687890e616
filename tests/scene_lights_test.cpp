// The race scene's lights and fog, a lit menu object's lights and view
// rotation, the screens' light tint and the rotation products on the GTE,
// read back from the GTE's control registers.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "game/game_globals.h"
#include "game/render3d/lighting.h"
#include "game/render3d/matrix_products.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

enum : uint32_t { RT = 0, LIGHT = 8, BACK = 13, COLOUR = 16, FAR = 21, DQA = 27, DQB = 28 };

// A matrix as five packed control registers from `reg`.
MATRIX ReadMatrix(uint32_t reg) {
    MATRIX m = {};
    int16_t *e = &m.m[0][0];
    for (uint32_t w = 0; w < 5; w++) {
        const uint32_t word = Nubo_GteReadControl(reg + w);
        e[2 * w] = (int16_t)(word & 0xFFFF);
        if (w < 4) e[2 * w + 1] = (int16_t)(word >> 16);
    }
    return m;
}

void ExpectRows(const MATRIX &m, const int16_t (&rows)[3][3], const char *what) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(m.m[i][j], rows[i][j]) << what << " [" << i << "][" << j << "]";
}

MATRIX Make(const int16_t (&rows)[3][3]) {
    MATRIX m = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m.m[i][j] = rows[i][j];
    return m;
}

const int16_t kUnit[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};

void SetDefaultScene() {
    static const int16_t kAngles[3][4] = {{682, 0, 0, 0}, {0, 0, 0, 0}, {682, 1365, 0, 0}};
    memcpy(scene_lights.angles, kAngles, sizeof kAngles);
    for (int16_t &length : scene_lights.lengths) length = 4096;
    scene_colour_matrix = default_colour_matrix;
    const int32_t back[3] = {19, 29, 28}, far[3] = {50, 60, 70};
    memcpy(scene_back_colour, back, sizeof back);
    memcpy(scene_far_colour, far, sizeof far);
}

TEST(SceneLights, RaceSceneLightsColoursFogAndDetailLevel) {
    SetDefaultScene();
    SetFogNear(20000, 290);
    const uint32_t dqa = Nubo_GteReadControl(DQA), dqb = Nubo_GteReadControl(DQB);
    for (int32_t extended : {0, 1}) {
        SCOPED_TRACE(extended);
        SetFogNear(1000, 100);
        for (uint32_t reg = LIGHT; reg < FAR + 3; reg++) Nubo_GteWriteControl(reg, 0x1234);
        view_record.detail_level = 99;
        draw_distance_extended = extended;
        setup_scene_lights();
        EXPECT_EQ(view_record.detail_level, extended ? 6 : 5);
        // Light 1 has no turn; light 0 is turned 682/4096 of a turn about x:
        // (0, 4096 sin, -4096 cos) with sin 0.86551 and cos 0.50088.
        const MATRIX light = ReadMatrix(LIGHT);
        EXPECT_EQ(light.m[1][0], 0);
        EXPECT_EQ(light.m[1][1], 0);
        EXPECT_EQ(light.m[1][2], -4096);
        EXPECT_EQ(light.m[0][0], 0);
        EXPECT_NEAR(light.m[0][1], 3545, 1);
        EXPECT_NEAR(light.m[0][2], -2052, 1);
        // The same rows are kept in program data for other drawers.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(scene_lights.matrix.m[i][j], light.m[i][j]);
        const int16_t colours[3][3] = {{1064, 1064, 1064}, {1515, 1515, 1515}, {1556, 1556, 1556}};
        ExpectRows(ReadMatrix(COLOUR), colours, "colour matrix");
        const uint32_t back[3] = {19, 29, 28}, far[3] = {50, 60, 70};
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(Nubo_GteReadControl(BACK + i), back[i] << 4) << "back " << i;   // 4 fraction bits
            EXPECT_EQ(Nubo_GteReadControl(FAR + i), far[i] << 4) << "far " << i;
        }
        EXPECT_EQ(Nubo_GteReadControl(DQA), dqa);   // fog from depth 20000 at screen 290
        EXPECT_EQ(Nubo_GteReadControl(DQB), dqb);
    }
    draw_distance_extended = 0;
}

// The first half of the scene's set-up: the colour matrix loaded and the
// light rows worked out into scene_lights, the GTE's light matrix left as it
// was and its rotation the third light's turn.
TEST(SceneLights, TheLightDirectionsOnTheirOwn) {
    SetDefaultScene();
    for (uint32_t reg = LIGHT; reg < FAR + 3; reg++) Nubo_GteWriteControl(reg, 0x1234);
    memset(&scene_lights.matrix, 0, sizeof scene_lights.matrix);
    view_record.detail_level = 99;
    scene_light_dirs();
    EXPECT_EQ(scene_lights.matrix.m[1][2], -4096);
    EXPECT_NEAR(scene_lights.matrix.m[0][1], 3545, 1);
    EXPECT_NEAR(scene_lights.matrix.m[0][2], -2052, 1);
    const int16_t colours[3][3] = {{1064, 1064, 1064}, {1515, 1515, 1515}, {1556, 1556, 1556}};
    ExpectRows(ReadMatrix(COLOUR), colours, "colour matrix");
    for (uint32_t reg = LIGHT; reg < LIGHT + 5; reg++) EXPECT_EQ(Nubo_GteReadControl(reg), 0x1234u) << reg;
    for (uint32_t reg = BACK; reg < BACK + 3; reg++) EXPECT_EQ(Nubo_GteReadControl(reg), 0x1234u) << reg;
    EXPECT_EQ(view_record.detail_level, 99);
    // Light 2's turn: yaw 1365 after pitch 682, so its rotation is not the unit.
    const MATRIX rotation = ReadMatrix(RT);
    EXPECT_NE(rotation.m[0][0], 4096);
    // The same rows as the whole set-up gives.
    const MATRIX rows = scene_lights.matrix;
    setup_scene_lights();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(scene_lights.matrix.m[i][j], rows.m[i][j]);
}

// A course light row: directions into scene_lights (not loaded), colours
// times 16 as the colour matrix's columns, the back colour; a row the course
// does not have changes nothing.
TEST(SceneLights, LoadLightRow) {
    uint8_t rows[2][COURSE_LIGHT_ROW_BYTES] = {};
    uint8_t *row = rows[1];
    const int16_t directions[3][4] = {{100, -200, 300, 0}, {-4096, 0, 7, 0}, {1, 2, 3, 0}};
    memcpy(row + 16, directions, sizeof directions);
    const uint8_t colours[3][4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {255, 0, 128, 0}};
    memcpy(row + 4, colours, sizeof colours);
    row[40] = 19, row[41] = 29, row[42] = 28;
    const uint8_t *kept_rows = course_light_rows;
    const int32_t kept_count = course_light_row_count;
    set_light_table(&rows[0][0], 2);
    for (uint32_t reg = LIGHT; reg < FAR + 3; reg++) Nubo_GteWriteControl(reg, 0x1234);
    load_light_row(1);
    const int16_t lights[3][3] = {{100, -200, 300}, {-4096, 0, 7}, {1, 2, 3}};
    ExpectRows(scene_lights.matrix, lights, "scene light matrix");
    for (uint32_t reg = LIGHT; reg < LIGHT + 5; reg++) EXPECT_EQ(Nubo_GteReadControl(reg), 0x1234u) << reg;
    const int16_t colour_rows[3][3] = {{160, 640, 4080}, {320, 800, 0}, {480, 960, 2048}};
    ExpectRows(ReadMatrix(COLOUR), colour_rows, "colour matrix");
    const uint32_t back[3] = {19, 29, 28};
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(Nubo_GteReadControl(BACK + i), back[i] << 4) << "back " << i;
    for (const int32_t n : {2, -1, 1000}) {
        memset(&scene_lights.matrix, 0x11, sizeof scene_lights.matrix);
        Nubo_GteWriteControl(BACK, 0x55);
        load_light_row(n);
        EXPECT_EQ(scene_lights.matrix.m[0][0], 0x1111) << n;
        EXPECT_EQ(Nubo_GteReadControl(BACK), 0x55u) << n;
    }
    set_light_table(nullptr, 0);
    load_light_row(0);
    EXPECT_EQ(scene_lights.matrix.m[0][0], 0x1111);
    set_light_table(kept_rows, kept_count);
}

TEST(SceneLights, FarColoursPerCourse) {
    const int32_t expected[12][3] = {{50, 60, 70}, {55, 57, 91}, {10, 10, 5}, {40, 20, 15}, {30, 30, 30},
                                     {30, 30, 30}, {22, 27, 22}, {70, 70, 60}, {0, 0, 0},    {0, 0, 0},
                                     {0, 0, 0},    {0, 0, 0}};
    for (int c = 0; c < 12; c++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(course_far_colours[c][k], expected[c][k]) << c << "/" << k;
}

TEST(SceneLights, LightAngleTint) {
    struct Case {
        int32_t angle;
        int16_t red_green, blue;
    } cases[] = {
        {0, 0, 0},            // cos 0 = 1: red and green 0, blue 0; only the ambient remains
        {4096, 4096, 4096},   // a quarter turn: 4096 - cos = 4096, sin = 4096
        {4099, 4096, 4096},   // a = 1024 (the last two bits dropped)
        {8192, 8192, 0},      // half a turn: 4096 + 4096, sin 0
        {-4096, 4096, -4096}, // a quarter turn the other way
        {-3, 0, 0},           // truncated towards zero
    };
    for (const Case &c : cases) {
        set_light_angle(c.angle);
        const MATRIX m = ReadMatrix(COLOUR);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(m.m[0][j], c.red_green) << c.angle;
            EXPECT_EQ(m.m[1][j], c.red_green) << c.angle;
            EXPECT_EQ(m.m[2][j], c.blue) << c.angle;
        }
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(Nubo_GteReadControl(BACK + i), 64u << 4) << c.angle;
        // The five packed words are left in the view's work area.
        uint32_t words[5];
        memcpy(words, view_work_area.bytes, sizeof words);
        for (uint32_t w = 0; w < 5; w++) EXPECT_EQ(words[w], Nubo_GteReadControl(COLOUR + w)) << c.angle << "/" << w;
    }
}

TEST(SceneLights, ObjectLightsAndViewRotation) {
    ObjectLight object = {};
    const int16_t dirs[3][3] = {{100, 200, 300}, {0, -4096, 0}, {4096, 0, 0}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) object.directions[i][k] = dirs[i][k];
    for (int j = 0; j < 3; j++)
        for (int c = 0; c < 3; c++) object.colours[j][c] = (uint8_t)(3 * j + c + 1);
    object.back[0] = 10, object.back[1] = 20, object.back[2] = 30;
    view_record.camera_matrix = Make(kUnit);
    struct Case {
        int16_t yaw;
        int16_t light[3][3], view[3][3];
    } cases[] = {
        // Q = Ry(0): the directions with y negated; R = Ry(-1024) x 409/4096.
        {1024, {{100, -200, 300}, {0, 4096, 0}, {4096, 0, 0}}, {{0, 0, -409}, {0, 409, 0}, {409, 0, 0}}},
        // Q = Ry(1024) turns (x, y, z) into (-z, y, x); R = Ry(-2048) x 409/4096.
        {2048, {{-300, -200, 100}, {0, 4096, 0}, {0, 0, 4096}}, {{-409, 0, 0}, {0, 409, 0}, {0, 0, -409}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaw);
        object.yaw = c.yaw;
        MATRIX out = {};
        calc_object_light(&object, &out);
        ExpectRows(ReadMatrix(LIGHT), c.light, "light matrix");
        ExpectRows(out, c.view, "view rotation");
        const int16_t colours[3][3] = {{16, 64, 112}, {32, 80, 128}, {48, 96, 144}};   // light j in column j, x16
        ExpectRows(ReadMatrix(COLOUR), colours, "colour matrix");
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(Nubo_GteReadControl(BACK + i), (10u * (i + 1)) << 4);
    }
}

TEST(MatrixProducts, ProductsOnTheGte) {
    const int16_t m0rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    MATRIX m0 = Make(m0rows), unit = Make(kUnit);
    unit.t[0] = 77;
    EXPECT_EQ(mul_matrix2(&m0, &unit), &unit);
    ExpectRows(unit, m0rows, "m0 x identity");
    EXPECT_EQ(unit.t[0], 77);   // the translation is not touched
    // m0 is left loaded as the GTE rotation, two elements a word.
    const uint32_t words[5] = {1u | 2u << 16, 3u | 4u << 16, 5u | 6u << 16, 7u | 8u << 16, 9u};
    for (uint32_t w = 0; w < 5; w++) EXPECT_EQ(Nubo_GteReadControl(RT + w), words[w]) << w;

    // Elements beyond 16 bits saturate; out may be separate.
    const int16_t big[3][3] = {{32767, 32767, 0}, {-32768, -32768, 0}, {0, 0, 4096}};
    const int16_t ones[3][3] = {{4096, 0, 0}, {4096, 4096, 0}, {0, 0, 4096}};
    MATRIX a = Make(big), b = Make(ones), out = {};
    EXPECT_EQ(mul_matrix0(&a, &b, &out), &out);
    const int16_t saturated[3][3] = {{32767, 32767, 0}, {-32768, -32768, 0}, {0, 0, 4096}};
    ExpectRows(out, saturated, "saturated");
    ExpectRows(b, ones, "m1 unchanged");

    // With the rotation already loaded (a), out = a x m; out may be m.
    const int16_t half[3][3] = {{2048, 0, 0}, {0, 2048, 0}, {0, 0, 2048}};
    MATRIX h = Make(half);
    mul_matrix_loaded(&h, &h);
    const int16_t halved[3][3] = {{16383, 16383, 0}, {-16384, -16384, 0}, {0, 0, 2048}};
    ExpectRows(h, halved, "loaded x m");
}

} // namespace
