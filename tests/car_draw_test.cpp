// Car drawing in race views on the runtime's geometry coprocessor, with box
// cars of generated model sets (tests/model_set_bytes.h) in the car slots
// and the car records' words set directly. The lamp calls, the model draws
// and the light-row lookups are seen through wraps. Shown: which cars each
// view draws, the bands of each detail row with their models, biases and
// texture offsets, the substitutes of small sets, the object tag and its
// piece bytes, the lamp words and flags, the car light set-up from
// synthetic light rows and lane codes, the menu's car light, the mirror
// invariant, replay words that draw nothing, pictures of the box car in
// each band, and pictures of its lamps (tests/lamp_set_bytes.h): at night
// from behind, braking with streaks after a few frames of motion, and a
// flame car's exhaust flames.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/core/reloc.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/lighting.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "lamp_set_bytes.h"
#include "model_set_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

namespace {

struct LampCall {
    const car_record *car;
    bool placed;
    int32_t word, flags, bias;
    uint32_t tag;
};
struct ModelCall {
    int32_t model, glossy, bias, texture_offset;
    uint32_t tag;
};
std::vector<LampCall> g_lamps;
std::vector<ModelCall> g_models;
int32_t g_light_pair = -1;   // what course table 3 answers for every segment

} // namespace

extern "C" {
void __real_draw_car_lamps(car_record *, const int32_t *, MATRIX *, MATRIX *, int32_t, int32_t, int32_t);
void __wrap_draw_car_lamps(car_record *car, const int32_t *position, MATRIX *matrix, MATRIX *rotation, int32_t word,
                           int32_t flags, int32_t bias) {
    g_lamps.push_back({car, position != nullptr, word, flags, bias, object_tag});
    __real_draw_car_lamps(car, position, matrix, rotation, word, flags, bias);
}
int32_t __real_draw_set_model(view_record_t *, int32_t, int32_t, int32_t);
int32_t __wrap_draw_set_model(view_record_t *view, int32_t model, int32_t glossy, int32_t bias) {
    g_models.push_back({model, glossy, bias, view->texture_offset, object_tag});
    return __real_draw_set_model(view, model, glossy, bias);
}
int32_t __real_lookup_course_table(int32_t, int32_t);
int32_t __wrap_lookup_course_table(int32_t type, int32_t segment) {
    return type == 3 ? g_light_pair : __real_lookup_course_table(type, segment);
}
}

namespace {

enum : uint32_t { GTE_RBK = 13, GTE_LR1LR2 = 16, GTE_LB3 = 20 };

constexpr int32_t kCentre = 0x20000;
constexpr int32_t kCameraY = -200;

kvdata::Bytes g_sets[4], g_three, g_two;
uint8_t g_spec[CAR_DATA_BYTES];

// The eight cars: the two player cars and six computer cars.
car_record *Car(int i) { return i < 2 ? &player_cars[i] : &cpu_cars[i - 2]; }

// Car i at a distance D = |dx| + |dz| straight ahead of the camera (behind
// it when d is negative), x quarter units aside.
void PlaceCar(car_record *car, int32_t d, int32_t x = 0, int32_t yaw = 0) {
    car->quarter_x = kCentre + x;
    car->quarter_y = 0;
    car->quarter_z = kCentre + 4 * d;
    car->rotated_x = car->rotated_y = car->rotated_z = 0;
    car->suspension_x = car->quarter_x, car->suspension_y = 0, car->suspension_z = car->quarter_z;
    car->tracked_x = car->quarter_x, car->tracked_height = 0, car->tracked_z = car->quarter_z;
    car->yaw = yaw;
    car->pitch = car->roll = 0;
}

class CarDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kvgame::Start();
        for (uint32_t s = 0; s < 4; s++) {
            g_sets[s] = kvmodel::BoxCar();
            kvmodel::Install(g_sets[s], s);
        }
        g_three = kvmodel::BoxCar(3);
        kvmodel::Install(g_three, 5);
        g_two = kvmodel::BoxCar(2);
        kvmodel::Install(g_two, 6);
        memset(g_spec, 0, sizeof g_spec);
        const int16_t wheel[3] = {40, 0, 50};   // the wheels at (+-160, 0, -200)
        memcpy(g_spec + CAR_DATA_WHEEL_OFFSET, wheel, sizeof wheel);
    }

    void SetUp() override {
        kvot::NewFrame();
        object_tag = 0;
        interp_enabled = 0;
        widescreen_frame_state.side_margin = 0;
        g_lamps.clear();
        g_models.clear();
        g_light_pair = -1;
        set_light_table(nullptr, 0);
        course_class_flag = 0;
        CourseIndex = 0;
        GameModeType = 0;
        LinkPlayerCount = 0;
        link_side = -1;
        draw_distance_extended = 0;
        set_model_clut(-1);   // every part by the plain walk; the part lists have tests of their own
        for (int s = 0; s < 4; s++) car_spec[s] = g_spec;

        view_record_t *v = setup_draw_context(5);
        v->position.x = kCentre, v->position.y = kCameraY, v->position.z = kCentre;
        v->camera_matrix = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}, {0, 0, 0}};   // identity x 4
        SetGeomOffset(160, 128);
        SetGeomScreen(290);
        Nubo_PgxpSetEnabled(1);
        Lights();
        NumCars = 8;
        for (int i = 0; i < 8; i++) {
            car_record *c = Car(i);
            reset_car_record(c);
            c->model_set = 0;
            c->absent = 0;
            c->flags = 0;
            PlaceCar(c, 300, 0);
            race_cars[i] = c;
        }
    }

    // A light from the upper left behind the camera, a second from the
    // right; a grey ambient.
    static void Lights() {
        scene_lights.matrix = {{{-2000, -2800, -2000}, {2896, 0, 2896}, {0, 0, 0}}, {0, 0, 0}};
        MATRIX colours = {{{3000, 1000, 0}, {3000, 1200, 0}, {3000, 2000, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(40, 40, 48);
        // The race's fog: from depth 20,000 towards a blue grey.
        SetFogNear(20000, 290);
        SetFarColor(50, 60, 70);
    }

    // Per car drawn, in drawing order: "c<index>:<band>" with the band near,
    // mid, far or lamps, and the lamp call's bias when it is not 0.
    static std::vector<std::string> Summary() {
        std::vector<std::string> out;
        for (size_t i = 0; i < g_lamps.size(); i++) {
            const LampCall &l = g_lamps[i];
            int index = -1;
            for (int k = 0; k < 8; k++)
                if (Car(k) == l.car) index = k;
            std::string band = "lamps";
            if (l.placed) {
                band = "near";
                for (const ModelCall &m : g_models) {
                    if ((m.tag & 0xFFFF00) != (l.tag & 0xFFFF00)) continue;
                    if ((m.tag & 0xFF) == CAR_PIECE_MID_BODY) band = "mid";
                    if ((m.tag & 0xFF) == CAR_PIECE_FAR) band = "far";
                }
            }
            if (l.bias) band += std::to_string(l.bias);
            out.push_back("c" + std::to_string(index) + ":" + band);
        }
        return out;
    }

    static std::vector<int32_t> Models() {
        std::vector<int32_t> out;
        for (const ModelCall &m : g_models) out.push_back(m.model);
        return out;
    }
};

TEST_F(CarDraw, TablesHoldTheirValues) {
    EXPECT_EQ(car_band_limits[0][0], 672);
    EXPECT_EQ(car_band_limits[0][2], 8704);
    EXPECT_EQ(car_band_limits[1][0], -1);
    EXPECT_EQ(car_band_limits[1][2], 4096);
    EXPECT_EQ(car_band_limits[2][1], 8192);
    EXPECT_EQ(car_band_limits[3][0], 320);
    EXPECT_EQ(car_band_limits[4][0], 160);
    EXPECT_EQ(car_band_limits[4][1], 2560);
    const CarPart part0 = car_part_table[0], part3 = car_part_table[3], part5 = car_part_table[5],
                  part7 = car_part_table[7];
    EXPECT_EQ(part0.model * 1000 + part0.matrix * 100 + part0.translation * 10 + part0.part_list_first, 3001);
    EXPECT_EQ(part3.model * 1000 + part3.matrix * 100 + part3.translation * 10 + part3.part_list_first, 6321);
    EXPECT_EQ(part5.model * 1000 + part5.matrix * 100 + part5.translation * 10 + part5.part_list_first, 7440);
    EXPECT_EQ(part7.model * 1000 + part7.matrix * 100 + part7.translation * 10 + part7.part_list_first, 4541);
    EXPECT_EQ(light_blend_levels[0][2], 2048);
    EXPECT_EQ(light_blend_levels[2][2], 4096);
    EXPECT_EQ(light_blend_levels[7][2], 4096);
    EXPECT_EQ(light_blend_levels[5][1], 0);
    EXPECT_EQ(light_blend_levels[6][7], 4096);
}

TEST_F(CarDraw, WhichCarsEachViewDraws) {
    struct Case {
        const char *what;
        int32_t view, mode, link_players, side, cars, d;
        uint16_t viewed_flags;   // flags of the viewed car
        std::vector<std::string> want;
    };
    // At D = 3000: row 0 mid, row 1 far (-90), row 2 near, row 3 mid, row 4 far.
    // At D = 500: row 0 near, row 3 mid.
    const Case cases[] = {
        {"full screen", 0, 0, 0, -1, 3, 3000, 0, {"c0:near", "c1:mid", "c2:mid"}},
        {"full screen, in-car view", 0, 0, 0, -1, 2, 3000, 0x100, {"c0:lamps", "c1:mid"}},
        {"mirror", 1, 0, 0, -1, 3, 3000, 0, {"c1:far-90", "c2:far-90"}},
        {"mirror at D = 0", 1, 0, 0, -1, 2, 0, 0, {"c1:mid-90"}},
        {"upper half", 2, 2, 0, -1, 3, 500, 0, {"c0:near", "c1:mid", "c2:mid"}},
        {"lower half", 3, 2, 0, -1, 3, 500, 0, {"c1:near", "c0:mid", "c2:mid"}},
        {"left half", 4, 2, 0, -1, 3, 500, 0, {"c2:near", "c0:mid", "c1:mid"}},
        {"right half, in-car view", 5, 2, 0, -1, 4, 500, 0x100, {"c3:lamps", "c0:mid", "c1:mid", "c2:mid"}},
        {"halves in a link battle", 2, 4, 0, 0, 2, 3000, 0, {"c0:near", "c1:far"}},
        {"halves with two link players", 2, 4, 2, 0, 2, 500, 0, {"c0:near", "c1:near"}},
        {"tall screen", 6, 0, 0, -1, 3, 3000, 0, {"c0:near", "c1:near", "c2:near"}},
        {"link battle, side 1", 0, 4, 2, 1, 4, 3000, 0, {"c0:near", "c2:mid"}},
        {"link battle, one player", 0, 4, 1, 1, 4, 3000, 0, {"c0:near"}},
        {"link battle, side out of the cars", 0, 4, 2, 3, 4, 3000, 0, {"c0:near"}},
        {"view 7", 7, 0, 0, -1, 3, 3000, 0, {}},
        {"view -1", -1, 0, 0, -1, 3, 3000, 0, {}},
    };
    for (const Case &c : cases) {
        SetUp();
        GameModeType = (uint16_t)c.mode;
        LinkPlayerCount = (int16_t)c.link_players;
        link_side = (int16_t)c.side;
        NumCars = (uint16_t)c.cars;
        for (int i = 0; i < 8; i++) PlaceCar(Car(i), c.d);
        const int viewed = c.view >= 2 && c.view <= 5 ? c.view - 2 : 0;
        Car(viewed)->flags = c.viewed_flags;
        interp_enabled = 1;   // the summary tells the cars apart by their tags
        draw_cars(c.view);
        EXPECT_EQ(Summary(), c.want) << c.what;
    }
    // A link battle's two halves on each side: the race set-up puts the
    // copy's own two cars in slots 0 and 1 on side 1 and in slots 2 and 3 on
    // side 0, and the race frame draws them through views 2 and 3 on side 1,
    // 4 and 5 on side 0. Each half looks from its own player's car, the other
    // console's cars at row 0 (two players a side).
    for (int side = 0; side < 2; side++) {
        for (int v = 0; v < 2; v++) {
            SetUp();
            GameModeType = 4;   // the link battle
            LinkPlayerCount = 2;
            link_side = (int16_t)side;
            init_car_slots(GameModeType);
            for (int i = 0; i < 8; i++) PlaceCar(Car(i), 500);
            interp_enabled = 1;
            draw_cars((1 - side) * 2 + 2 + v);
            const std::vector<std::string> drawn = Summary();
            ASSERT_EQ(drawn.size(), 4u) << "side " << side << ", player " << v;
            EXPECT_EQ(drawn[0], "c" + std::to_string(v) + ":near") << "side " << side << ", player " << v;
        }
    }

    // Absent cars are passed over.
    SetUp();
    NumCars = 4;
    Car(2)->absent = -1;
    interp_enabled = 1;
    draw_cars(6);
    EXPECT_EQ(Summary(), (std::vector<std::string>{"c0:near", "c1:near", "c3:near"}));
}

TEST_F(CarDraw, BandsOfEachDetailRow) {
    struct Case {
        int32_t row, d;
        const char *want;
    } const cases[] = {
        {0, 671, "near"}, {0, 672, "mid"},   {0, 3199, "mid"},     {0, 3200, "far"},   {0, 8703, "far"},
        {0, 8704, "lamps"}, {1, 0, "mid-90"}, {1, 2559, "mid-90"}, {1, 2560, "far-90"}, {1, 4096, "lamps"},
        {2, 4095, "near"}, {2, 8191, "mid"},  {3, 319, "near"},    {3, 320, "mid"},    {4, 159, "near"},
        {4, 160, "mid"},   {4, 2560, "far"},  {0, -1, "lamps"},    {2, -100, "lamps"},
    };
    for (const auto &c : cases) {
        SetUp();
        interp_enabled = 1;
        PlaceCar(Car(1), c.d);
        draw_car(Car(1), c.row);
        EXPECT_EQ(Summary(), std::vector<std::string>{std::string("c1:") + c.want}) << c.row << ", " << c.d;
    }

    // The models of each band with their glossy flags, biases and texture
    // offsets, for a car with the alternative palette.
    struct Band {
        int32_t row, d;
        std::vector<int32_t> models, glossy, bias, offsets;
    } const bands[] = {
        {0, 100, {3, 0, 9, 6, 8, 7, 5, 4}, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
         std::vector<int32_t>(8, CAR_ALT_PALETTE)},
        {1, 100, {3, 1}, {0, 1}, {-90, -90}, {0, CAR_ALT_PALETTE}},
        {1, 3000, {2}, {1}, {-90}, {CAR_ALT_PALETTE}},
    };
    for (const Band &b : bands) {
        SetUp();
        Car(1)->model_set = 2 * 1 + 1;
        PlaceCar(Car(1), b.d);
        draw_car(Car(1), b.row);
        std::vector<int32_t> glossy, bias, offsets;
        for (const ModelCall &m : g_models) {
            glossy.push_back(m.glossy);
            bias.push_back(m.bias);
            offsets.push_back(m.texture_offset);
        }
        EXPECT_EQ(Models(), b.models) << b.row << ", " << b.d;
        EXPECT_EQ(glossy, b.glossy) << b.row << ", " << b.d;
        EXPECT_EQ(bias, b.bias) << b.row << ", " << b.d;
        EXPECT_EQ(offsets, b.offsets) << b.row << ", " << b.d;
        ASSERT_EQ(g_lamps.size(), 1u);
        EXPECT_EQ(g_lamps[0].word, 3);
    }
}

// The second drawer: the caller's limits or a forced band, its own model
// set, the alternative palette on every near part, its glossy flag, and in
// mirror views the biases -96 and -127 (far model); it returns D.
TEST_F(CarDraw, BandedDrawerTakesTheCallersBands) {
    struct Case {
        int32_t band, d, mirror;
        const char *want;
        int32_t returned;
    } const cases[] = {
        {0, 199, 0, "near", 199},     {0, 200, 0, "mid", 200},       {0, 399, 0, "mid", 399},
        {0, 400, 0, "far", 400},      {0, 799, 0, "far", 799},       {0, 800, 0, "lamps", 800},
        {0, -50, 0, "lamps", 50},     {1, 5000, 0, "near", 5000},    {2, 50, 0, "mid", 50},
        {3, 50, 0, "far", 50},        {1, -100, 0, "near", 100},     {7, 500, 0, "far", 500},
        {-1, 100, 0, "near", 100},    {0, 100, 1, "near", 100},      {0, 300, 1, "mid-96", 300},
        {0, 500, 1, "far-96", 500},   {0, 900, 1, "lamps", 900},
    };
    for (const Case &c : cases) {
        SetUp();
        interp_enabled = 1;
        view_record.mirror_flag = c.mirror;
        PlaceCar(Car(1), c.d);
        EXPECT_EQ(draw_car_banded(Car(1), 0, c.band, 200, 400, 800, 1), c.returned) << c.band << ", " << c.d;
        EXPECT_EQ(Summary(), std::vector<std::string>{std::string("c1:") + c.want}) << c.band << ", " << c.d;
    }

    // The models of each band with their glossy flags, biases and texture
    // offsets: a car without the alternative palette drawn from slot 1.
    struct Band {
        int32_t band, mirror, glossy;
        std::vector<int32_t> models, glossies, bias, offsets;
    } const bands[] = {
        {1, 0, 1, {3, 0, 9, 6, 8, 7, 5, 4}, {0, 1, 1, 1, 1, 1, 1, 1}, std::vector<int32_t>(8, 0),
         std::vector<int32_t>(8, CAR_ALT_PALETTE)},
        {1, 1, 0, {3, 0, 9, 6, 8, 7, 5, 4}, std::vector<int32_t>(8, 0), std::vector<int32_t>(8, 0),
         std::vector<int32_t>(8, CAR_ALT_PALETTE)},
        {2, 1, 1, {3, 1}, {0, 1}, {-96, -96}, {0, 0}},
        {3, 1, 0, {2}, {0}, {-127}, {0}},
        {3, 0, 1, {2}, {1}, {0}, {0}},
    };
    for (const Band &b : bands) {
        SetUp();
        view_record.mirror_flag = b.mirror;
        PlaceCar(Car(1), 300);
        draw_car_banded(Car(1), 1, b.band, 200, 400, 800, b.glossy);
        std::vector<int32_t> glossy, bias, offsets;
        for (const ModelCall &m : g_models) {
            glossy.push_back(m.glossy);
            bias.push_back(m.bias);
            offsets.push_back(m.texture_offset);
        }
        const std::string what = std::to_string(b.band) + "/" + std::to_string(b.mirror);
        EXPECT_EQ(Models(), b.models) << what;
        EXPECT_EQ(glossy, b.glossies) << what;
        EXPECT_EQ(bias, b.bias) << what;
        EXPECT_EQ(offsets, b.offsets) << what;
        ASSERT_EQ(g_lamps.size(), 1u);
        EXPECT_EQ(g_lamps[0].word, 2) << "the lamps of slot 1";
    }

    // The slot, not the car's word, chooses the models: three models give
    // model 1 for the mid body. A slot without a set draws nothing.
    SetUp();
    PlaceCar(Car(1), 300);
    draw_car_banded(Car(1), 5, 2, 200, 400, 800, 1);
    EXPECT_EQ(Models(), (std::vector<int32_t>{1, 1}));
    for (const int32_t slot : {-1, 4, (int32_t)MODEL_SET_SLOTS}) {
        SetUp();
        PlaceCar(Car(1), 300);
        EXPECT_EQ(draw_car_banded(Car(1), slot, 0, 200, 400, 800, 1), 300) << slot;
        EXPECT_TRUE(g_models.empty()) << slot;
        EXPECT_TRUE(g_lamps.empty()) << slot;
    }
    view_record.mirror_flag = 0;
}

TEST_F(CarDraw, SmallSetsDrawModelOneInstead) {
    struct Case {
        int32_t slot, d;
        std::vector<int32_t> models;
    } const cases[] = {
        {5, 100, {1, 0, 1, 1, 1, 1, 1, 1}},   // three models: 3 and above become 1
        {5, 1000, {1, 1}},                    // the mid body too
        {5, 4000, {2}},
        {6, 4000, {1}},                       // two models: the far model becomes 1
    };
    for (const auto &c : cases) {
        SetUp();
        Car(1)->model_set = (int16_t)(2 * c.slot);
        PlaceCar(Car(1), c.d);
        draw_car(Car(1), 0);
        EXPECT_EQ(Models(), c.models) << c.slot << ", " << c.d;
    }
}

TEST_F(CarDraw, RowOneSitsNinetyEntriesNearer) {
    std::vector<int> entries[2];
    for (int k = 0; k < 2; k++) {
        SetUp();
        PlaceCar(Car(1), 1000);
        draw_car(Car(1), k == 0 ? 3 : 1);   // both in the mid band
        for (const kvot::Packet &p : kvot::ReadTable(*cur_frame, 0).packets)
            if ((const uint8_t *)p.address >= cur_frame->prim_area) entries[k].push_back(p.entry);
    }
    ASSERT_FALSE(entries[0].empty());
    ASSERT_EQ(entries[0].size(), entries[1].size());
    for (size_t i = 0; i < entries[0].size(); i++) EXPECT_EQ(entries[1][i], entries[0][i] - 90) << i;
}

TEST_F(CarDraw, ObjectTagAndPieceBytesOnlyWhileInterpolating) {
    object_tag = 0x1000005;   // the caller's tag comes back
    interp_enabled = 1;
    PlaceCar(Car(3), 100);
    draw_car(Car(3), 0);   // near: cpu car 1 is car 3
    std::vector<uint32_t> tags;
    for (const LampCall &l : g_lamps) tags.push_back(l.tag);
    for (const ModelCall &m : g_models) tags.push_back(m.tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0x3000380, 0x3000300, 0x3000301, 0x3000302, 0x3000303, 0x3000304,
                                           0x3000305, 0x3000306, 0x3000307}));
    EXPECT_EQ(object_tag, 0x1000005u);

    g_lamps.clear(), g_models.clear();
    PlaceCar(Car(1), 1000);
    draw_car(Car(1), 0);   // mid
    PlaceCar(Car(7), 4000);
    draw_car(Car(7), 0);   // far
    tags.clear();
    for (const ModelCall &m : g_models) tags.push_back(m.tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0x3000110, 0x3000111, 0x3000720}));

    // Without interpolation no tag and no piece byte.
    g_lamps.clear(), g_models.clear();
    object_tag = 0;
    interp_enabled = 0;
    draw_car(Car(3), 0);
    draw_car_full(Car(0));
    for (const LampCall &l : g_lamps) EXPECT_EQ(l.tag, 0u);
    for (const ModelCall &m : g_models) EXPECT_EQ(m.tag, 0u);
    EXPECT_EQ(object_tag, 0u);
}

TEST_F(CarDraw, LampWordsAndFlags) {
    // Light rows: row 0's flag word 0, row 1's 1, row 2's 2; the pair names
    // row B in its low four bits.
    std::vector<uint8_t> rows(3 * COURSE_LIGHT_ROW_BYTES, 0);
    rows[1 * COURSE_LIGHT_ROW_BYTES + 2] = 1;
    rows[2 * COURSE_LIGHT_ROW_BYTES + 2] = 2;
    struct Case {
        const char *what;
        int32_t pair, course_class;
        uint16_t flags;
        int16_t cpu_brake, player_brake;
        int32_t want;
    } const cases[] = {
        {"dark row", 0x00, 0, 0, 0, 0, 0},
        {"row with lamps", 0x01, 0, 0, 0, 0, 1},
        {"row with brakes", 0x02, 0, 0, 0, 0, 2},
        {"lamps always on", 0x00, 1, 0, 0, 0, 1},
        {"first counter braking", 0x00, 0, 0, 5, 0, 2},
        {"second counter not read", 0x00, 0, 0, 0, 5, 0},
        {"second counter when bit 4 is set", 0x00, 0, 0x10, 0, 5, 2},
        {"first counter not read then", 0x00, 1, 0x10, 5, 0, 1},
        {"row beyond the table", 0x05, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        set_light_table(rows.data(), 3);
        g_light_pair = c.pair;
        course_class_flag = c.course_class;
        car_record *car = Car(2);
        car->flags = c.flags;
        car->driver.cpu.braking = c.cpu_brake;
        car->driver.controlled.brake = c.player_brake;
        PlaceCar(car, 100);
        draw_car(car, 0);
        ASSERT_EQ(g_lamps.size(), 1u) << c.what;
        EXPECT_EQ(g_lamps[0].flags, c.want) << c.what;
    }
    // Views 3 and 5 keep their own lamp instances: the model-set word + 1.
    for (int32_t view : {0, 2, 3, 4, 5}) {
        SetUp();
        NumCars = 4;
        const int32_t viewed = view == 0 ? 0 : view - 2;
        for (int i = 0; i < 4; i++) Car(i)->model_set = i == viewed ? 2 : 4;
        draw_cars(view);
        ASSERT_EQ(g_lamps.size(), 4u) << view;
        const int32_t extra = view == 3 || view == 5 ? 1 : 0;
        EXPECT_EQ(g_lamps[0].car, Car(viewed)) << view;
        EXPECT_EQ(g_lamps[0].word, 2 + extra) << view;
        for (size_t i = 1; i < 4; i++) EXPECT_EQ(g_lamps[i].word, 4 + extra) << view;
        EXPECT_EQ(view_lamp_extra, extra) << view;
    }
    // A half whose car is beyond the race's cars draws only the others.
    SetUp();
    NumCars = 2;
    draw_cars(4);
    ASSERT_EQ(g_lamps.size(), 2u);
    EXPECT_EQ(g_lamps[0].car, Car(0));
    EXPECT_EQ(g_lamps[1].car, Car(1));
}

// Light rows A (pair >> 4) and B (pair & 15) and lane codes worked by hand.
class CarLightSetup : public CarDraw {
  protected:
    void SetUp() override {
        CarDraw::SetUp();
        rows.assign(2 * COURSE_LIGHT_ROW_BYTES, 0);
        // Row 0 (A): direction 0 (0, 4096, -4096); back colour (0, 16, 0);
        // light 0 colour (0, 16, 0). Row 1 (B): direction 0 (4096, 0, 0);
        // back colour (16, 0, 32); light 0 colour (16, 0, 32).
        Put16(0, 16, 0), Put16(0, 18, 4096), Put16(0, 20, -4096);
        rows[40 + 1] = 16, rows[4 + 1] = 16;
        const size_t b = COURSE_LIGHT_ROW_BYTES;
        Put16(1, 16, 4096);
        rows[b + 40] = 16, rows[b + 42] = 32;
        rows[b + 4] = 16, rows[b + 6] = 32;
        set_light_table(rows.data(), 2);
        codes.assign(4, 0);
        light_lane_codes = codes.data();
        if (!saved) kept_segments = track_segment_count;
        saved = true;
        track_segment_count = 4;
        car = Car(1);
        car->segment = 1;
        car->segment_fraction = 0;
        car->lateral_fraction = 0;
    }
    void TearDown() override {
        track_segment_count = kept_segments;
        light_lane_codes = nullptr;
    }
    void Put16(int row, size_t at, int16_t v) { memcpy(&rows[(size_t)row * COURSE_LIGHT_ROW_BYTES + at], &v, 2); }
    // Light 0's direction after the set-up.
    std::vector<int32_t> Direction0() {
        return {scene_lights.matrix.m[0][0], scene_lights.matrix.m[0][1], scene_lights.matrix.m[0][2]};
    }
    std::vector<uint8_t> rows;
    std::vector<int16_t> codes;
    int32_t kept_segments = 0;
    bool saved = false;
    car_record *car = nullptr;
};

TEST_F(CarLightSetup, BlendsAcrossTheLaneAndAlongTheSegment) {
    // Lateral fraction 256: lane (2048 + 8192) / 4096 = 2, shift 6, lane
    // fraction 2048. Segment 1's codes: lane 2 code 0 (level 0), lane 3 code
    // 3 (4096): ka = 2048; segment 2's: both 3: kb = 4096. Segment fraction
    // 256: IR0 = 1024, k = 2048 + 2048 / 4 = 2560 (0.625 of the way to A).
    codes[1] = 3 << 9;
    codes[2] = 3 << 6 | 3 << 9;
    car->lateral_fraction = 256;
    car->segment_fraction = 256;
    EXPECT_EQ(car_light_setup(car, 0x01), 1);
    // Direction 4096 + 0.625 (0 - 4096), 0.625 x 4096, 0.625 x -4096.
    EXPECT_EQ(Direction0(), (std::vector<int32_t>{1536, 2560, -2560}));
    // Back colour (16, 0, 32) towards (0, 16, 0): (6, 10, 12), in the GTE x 16.
    EXPECT_EQ(Nubo_GteReadControl(GTE_RBK), 6u * 16);
    EXPECT_EQ(Nubo_GteReadControl(GTE_RBK + 1), 10u * 16);
    EXPECT_EQ(Nubo_GteReadControl(GTE_RBK + 2), 12u * 16);
    // Light 0's colour likewise, as column 0 of the colour matrix (x 16):
    // red row 96, green row 160, blue row 192; lights 1 and 2 stay black.
    EXPECT_EQ(Nubo_GteReadControl(GTE_LR1LR2), 96u);
    EXPECT_EQ(Nubo_GteReadControl(GTE_LR1LR2 + 1), (uint32_t)(160 << 16));
    EXPECT_EQ(Nubo_GteReadControl(GTE_LR1LR2 + 3), 192u);
}

TEST_F(CarLightSetup, LanesRingAndRowsFromReplaysStayInside) {
    struct Case {
        const char *what;
        int32_t segment, lateral, fraction;
        int16_t c_first, c_last;   // codes of segments 0 and 3
        std::vector<int32_t> want;
    };
    const std::vector<int32_t> row_b = {4096, 0, 0}, row_a = {0, 4096, -4096}, half = {2048, 2048, -2048};
    const Case cases[] = {
        // Far left of the road: lane clamped to 0, codes 3 and 3 (4096).
        {"lane below 0", 1, -30000, 0, 0, 0, row_a},
        // Far right: lane 4, codes 4 and 5 of the words are 0 (level 0).
        {"lane above 4", 1, 30000, 0, 0, 0, row_b},
        // The last segment blends towards segment 0: k = 0 + 0.5 x 4096.
        // (lateral fraction 0 is lane 2, shift 6).
        {"last segment wraps", 3, 0, 512, 3 << 6 | 3 << 9, 0, half},
        {"segment past the ring", 4, 0, 512, 3 << 6 | 3 << 9, 3 << 6 | 3 << 9, row_b},
        {"negative segment", -1, 0, 512, 3 << 6 | 3 << 9, 3 << 6 | 3 << 9, row_b},
    };
    for (const Case &c : cases) {
        SetUp();
        codes[1] = 3 | 3 << 3;   // lane 0 of segment 1: 4096 across
        codes[2] = 3 | 3 << 3;
        codes[0] = c.c_first;
        codes[3] = c.c_last;
        car->segment = c.segment;
        car->lateral_fraction = (int16_t)c.lateral;
        car->segment_fraction = (int16_t)c.fraction;
        car_light_setup(car, 0x01);
        EXPECT_EQ(Direction0(), c.want) << c.what;
    }
    // Rows beyond the table change nothing and still name row B.
    SetUp();
    scene_lights.matrix.m[0][0] = 77;
    EXPECT_EQ(car_light_setup(car, 0x21), 1);
    EXPECT_EQ(car_light_setup(car, 0x1F), 15);
    EXPECT_EQ(scene_lights.matrix.m[0][0], 77);
    set_light_table(nullptr, 0);
    EXPECT_EQ(car_light_setup(car, 0x00), 0);
    EXPECT_EQ(scene_lights.matrix.m[0][0], 77);
}

TEST_F(CarDraw, MenuCarLight) {
    struct Case {
        int32_t level;
        uint32_t r, g, b;
    } const cases[] = {{0, 0, 0, 0}, {256, 104, 112, 128}, {128, 52, 56, 64}};
    for (const auto &c : cases) {
        set_car_show_lights(c.level);
        EXPECT_EQ(Nubo_GteReadControl(GTE_RBK), c.r * 16) << c.level;
        EXPECT_EQ(Nubo_GteReadControl(GTE_RBK + 1), c.g * 16) << c.level;
        EXPECT_EQ(Nubo_GteReadControl(GTE_RBK + 2), c.b * 16) << c.level;
    }
    // Three lights of 200 (x 16) in every entry of the colour matrix.
    for (uint32_t reg = GTE_LR1LR2; reg < GTE_LB3; reg++) EXPECT_EQ(Nubo_GteReadControl(reg), 3200u | 3200u << 16);
    EXPECT_EQ(Nubo_GteReadControl(GTE_LB3), 3200u);
    const int16_t want[3][3] = {{3086, 33, 0}, {0, 4096, 0}, {0, -4096, 0}};
    EXPECT_EQ(memcmp(scene_lights.matrix.m, want, sizeof want), 0);

    // The lit car: every near part with texture offset 0, no lamps.
    Car(1)->model_set = 3;
    draw_car_lit(Car(1), 256);
    EXPECT_TRUE(g_lamps.empty());
    EXPECT_EQ(Models(), (std::vector<int32_t>{3, 0, 9, 6, 8, 7, 5, 4}));
    for (const ModelCall &m : g_models) EXPECT_EQ(m.texture_offset, 0);
}

TEST_F(CarDraw, ReplayWordsThatNameNoSetDrawNothing) {
    for (int16_t word : {(int16_t)32, (int16_t)-2, (int16_t)(2 * 11), (int16_t)0x7FFF}) {
        SetUp();
        uint8_t *const before = prim_cursor;
        Car(1)->model_set = word;
        Car(1)->segment = 1 << 30;
        Car(1)->lateral_fraction = -32768;
        draw_car(Car(1), 0);
        draw_car_full(Car(1));
        draw_car_lit(Car(1), 256);
        EXPECT_TRUE(g_lamps.empty()) << word;
        EXPECT_EQ(prim_cursor, before) << word;
    }
}

// Drawing the car with the mirror flag and the camera's first row negated
// gives the same packets with every x mirrored about 160: the precise
// values to within a hundredth of a pixel, the screen words within the two
// truncations of the GTE (the view-space x and the projection round down,
// so -x rounds one way and x the other); the faces that pass are chosen by
// the reversed winding, so the same faces come in the same order.
TEST_F(CarDraw, MirrorViewMirrorsEveryPacket) {
    struct Point {
        uint32_t word;
        float x;
    };
    struct Drawn {
        uint32_t length;
        int entry;
        std::vector<uint32_t> words;
        std::vector<Point> points;
    };
    std::vector<Drawn> got[2];
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        SetUp();
        PlaceCar(Car(1), 400, 300, 300);
        Car(1)->wheel_steer = 240;
        Car(1)->wheel_spin = 500;
        if (mirrored) {
            view_record.mirror_flag = 1;
            view_record.camera_matrix.m[0][0] = -16384;
        }
        draw_car_full(Car(1));
        for (const kvot::Packet &p : kvot::ReadTable(*cur_frame, 0).packets) {
            if ((const uint8_t *)p.address < cur_frame->prim_area) continue;
            Drawn d{p.length, p.entry, p.words, {}};
            const std::vector<int> xy = p.length == 5    ? std::vector<int>{1, 2, 3, 4}
                                        : p.length == 12 ? std::vector<int>{1, 4, 7, 10}
                                                         : std::vector<int>{1, 3, 5, 7};
            for (int k : xy) {
                float x = 0, y = 0, z = 0;
                uint32_t *word = (uint32_t *)(p.address + 1) + k;
                EXPECT_TRUE(Nubo_PgxpLookup(word, *word, &x, &y, &z));
                d.points.push_back({*word, x});
                d.words[(size_t)k] = 0;   // compared as points
            }
            got[mirrored].push_back(d);
        }
    }
    ASSERT_GT(got[0].size(), 10u);
    ASSERT_EQ(got[0].size(), got[1].size());
    for (size_t i = 0; i < got[0].size(); i++) {
        const Drawn &a = got[0][i], &b = got[1][i];
        ASSERT_EQ(a.length, b.length) << i;
        EXPECT_EQ(a.entry, b.entry) << i;
        EXPECT_EQ(a.words, b.words) << "packet " << i;
        for (size_t k = 0; k < 4; k++) {
            const int ax = (int16_t)(a.points[k].word & 0xFFFF), bx = (int16_t)(b.points[k].word & 0xFFFF);
            EXPECT_NEAR(bx, 320 - ax, 2) << "packet " << i << " point " << k;
            EXPECT_NEAR(b.points[k].x, 320.0f - a.points[k].x, 0.01f) << "packet " << i << " point " << k;
            EXPECT_EQ(a.points[k].word >> 16, b.points[k].word >> 16) << "packet " << i << " point " << k;
        }
    }
}

// ---- pictures ----

struct Shot {
    const char *name;
    int32_t d, yaw;
    RECT area;
    int32_t model_set;
    int probe_x, probe_y;   // a screen pixel inside the car
    uint16_t key;           // its colour, as reviewed
};

class CarPictures : public CarDraw {
  protected:
    std::vector<uint16_t> Draw(const Shot &s) {
        Car(1)->model_set = (int16_t)s.model_set;
        PlaceCar(Car(1), s.d, 0, s.yaw);
        Car(1)->wheel_steer = 300;
        Car(1)->wheel_spin = 200;
        draw_car(Car(1), 0);
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = s.area;
        frame.offset_x = (int16_t)-s.area.x;
        frame.offset_y = (int16_t)-s.area.y;
        frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvmodel::PAGE_X, 0, 64)};
        return kvpicture::DrawFrame(frame);
    }
};

TEST_F(CarPictures, BoxCarInEachBand) {
    ASSERT_EQ(kvpicture::PageWord(kvpicture::DEPTH_15, kvmodel::PAGE_X, 0), kvmodel::PAGE_X / 64 | 2 << 7);
    const Shot shots[] = {
        // The body's middle (y -50) at 128 + 290 x 150 / 2000 = 150; the mid
        // body's at 139 and the far shell's at 131.
        // The near body shows the synthetic page through its lighting (the
        // page's texels carry the mask bit); the far shell is flat and fogged.
        {"car_near_behind", 500, 0, {96, 96, 128, 96}, 2, 160, 150, 0xA888},
        {"car_near_front", 500, 2048, {96, 96, 128, 96}, 2, 160, 150, 0xA998},
        {"car_near_side", 500, 1024, {96, 96, 128, 96}, 3, 160, 150, 0x81D8},
        {"car_mid", 1000, 512, {112, 104, 96, 64}, 2, 160, 139, 0x80A6},
        {"car_far", 3300, 512, {128, 112, 64, 32}, 2, 160, 131, 0x256A},
    };
    for (const Shot &s : shots) {
        SetUp();
        const std::vector<uint16_t> got = Draw(s);
        EXPECT_TRUE(kvpicture::MatchesReference(got, s.area.w, s.area.h, s.name));
        // The car stands on the centre line, the crop's background around it.
        EXPECT_EQ(kvpicture::At(got, s.area.w, 0, 0), 0) << s.name;
        EXPECT_EQ(kvpicture::At(got, s.area.w, s.probe_x - s.area.x, s.probe_y - s.area.y), s.key) << s.name;
    }
}

// ---- lamp pictures ----

// The box car's lamps on its rear and front faces, the flames under the rear.
kvlamp::BoxCarLamps g_box_lamps;
uint8_t g_lamp_buffers[CAR_LAMP_INSTANCES][16][LAMP_SCREEN_POINTS * LAMP_SAVED_POINT_BYTES];
car_spark g_lamp_sparks[CAR_LAMP_INSTANCES][CAR_SPARKS];
uint8_t g_lamp_spec[CAR_DATA_BYTES];

class CarLampPictures : public CarDraw {
  protected:
    void SetUp() override {
        CarDraw::SetUp();
        g_box_lamps.Build({-304, 304, -40, -20});
        memcpy(g_lamp_spec, g_spec, sizeof g_lamp_spec);
        const uint32_t colour = 0x00C0E0FF;   // r 0xFF, g 0xE0, b 0xC0
        memcpy(g_lamp_spec + CAR_DATA_LAMP_COLOUR, &colour, 4);
        for (int s = 0; s < 4; s++) car_spec[s] = g_lamp_spec;
        for (int i = 0; i < CAR_LAMP_INSTANCES; i++) {
            car_lamp_instance &l = car_lamp_instances[i];
            memset(&l, 0, sizeof l);
            l.lamp_set = g_box_lamps.b.table;
            for (int r = 0; r < 4; r++) l.head_points[r] = g_lamp_buffers[i][r], l.tail_points[r] = g_lamp_buffers[i][4 + r];
            for (int r = 0; r < 8; r++) l.brake_points[r] = g_lamp_buffers[i][8 + r];
            memset(g_lamp_sparks[i], 0, sizeof g_lamp_sparks[i]);
            l.sparks = g_lamp_sparks[i];
        }
        race_paused = 0;
        current_view = 0;
        view_lamp_extra = 0;   // the full-screen view: slot 1's first record
        kvgame::SeedRandom(11);
        // Night: the lamps are always on and the car's body is dim.
        course_class_flag = 1;
        MATRIX colours = {{{700, 250, 0}, {700, 300, 0}, {800, 600, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(8, 8, 16);
        // A camera of unit scale: the tail lamps show within 2,000 of it.
        view_record.camera_matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    }
    void TearDown() override {
        course_class_flag = 0;
        for (car_lamp_instance &l : car_lamp_instances) memset(&l, 0, sizeof l);
    }

    // One frame of car 1 at (x, d) in a fresh ordering table.
    void DrawCar(int32_t d, int32_t x, int32_t yaw = 0) {
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
        prim_cursor = cur_frame->prim_area;
        ClearOTagR(cur_ot, OT_ENTRIES);
        PlaceCar(Car(1), d, x, yaw);
        draw_car(Car(1), 0);
    }

    // A soft round spot of 16 x 16 texels (index 15 at its middle down to
    // transparent corners) through a grey ramp with the semi-transparency bit.
    static std::vector<kvpicture::Upload> LampTexture() {
        kvpicture::Upload page, clut;
        page.rect = {kvlamp::LAMP_PAGE_X, 0, 4, 16};
        for (int v = 0; v < 16; v++)
            for (int q = 0; q < 4; q++) {
                uint16_t word = 0;
                for (int k = 0; k < 4; k++) {
                    const int u = 4 * q + k, du = 2 * u - 15, dv = 2 * v - 15;
                    const int index = 15 - (du * du + dv * dv) / 30;
                    word |= (uint16_t)((index > 0 ? index : 0) << 4 * k);
                }
                page.pixels.push_back(word);
            }
        clut.rect = {0, kvlamp::LAMP_CLUT_Y, 16, 1};
        for (int i = 0; i < 16; i++) clut.pixels.push_back(i ? (uint16_t)(0x8000 | 0x421 * (2 * i + 1)) : 0);
        return {page, clut};
    }

    static int Red(uint16_t p) { return p & 31; }
    static int Green(uint16_t p) { return p >> 5 & 31; }
    static int Blue(uint16_t p) { return p >> 10 & 31; }

    std::vector<uint16_t> Picture(RECT area) {
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = area;
        frame.offset_x = (int16_t)-area.x;
        frame.offset_y = (int16_t)-area.y;
        frame.uploads = LampTexture();
        frame.uploads.push_back(kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvmodel::PAGE_X, 0, 64));
        return kvpicture::DrawFrame(frame);
    }
};

TEST_F(CarLampPictures, NightCarFromBehindBrakingWithStreaks) {
    Car(1)->model_set = 2;
    Car(1)->driver.cpu.braking = 1;
    // Five frames of the car pulling across to the right and away, braking.
    for (int f = 0; f < 5; f++) DrawCar(360 + 15 * f, -240 + 90 * f);
    const car_lamp_instance &l = car_lamp_instances[4];
    EXPECT_EQ(l.tail_count, 4);
    EXPECT_GT(l.brake_level, 0);
    const RECT area = {96, 120, 128, 64};
    const std::vector<uint16_t> got = Picture(area);
    EXPECT_TRUE(kvpicture::MatchesReference(got, area.w, area.h, "car_lamps_night"));
    // Left of the car, where it was: the tail streaks' red alone; on the
    // rear, the tail lamp's white spot.
    const uint16_t streak = kvpicture::At(got, area.w, 40, 42), lamp = kvpicture::At(got, area.w, 110, 40);
    EXPECT_GT(Red(streak), 0);
    EXPECT_EQ(streak & 0x7FE0, 0);
    EXPECT_EQ(lamp & 0x7FFF, 0x7FFF);
}

TEST_F(CarLampPictures, ExhaustFlamesOfKindTwo) {
    g_lamp_spec[CAR_DATA_LAMP_KIND] = CAR_LAMP_SPARK_KIND;
    Car(1)->model_set = 2;
    Car(1)->engine_sound_speed = 3040;   // full intensity
    // Seen from behind on its left; six frames so that sparks are flying.
    for (int f = 0; f < 6; f++) DrawCar(300, 0, 3584);
    const RECT area = {136, 128, 144, 80};
    const std::vector<uint16_t> got = Picture(area);
    EXPECT_TRUE(kvpicture::MatchesReference(got, area.w, area.h, "car_flames"));
    // Behind the exhaust: the mesh's tongue in its far (blue-white) colours.
    const uint16_t tongue = kvpicture::At(got, area.w, 106, 55);
    EXPECT_GT(Red(tongue), 16);
    EXPECT_GE(Green(tongue), Red(tongue));
    EXPECT_GE(Blue(tongue), Green(tongue));
}

} // namespace
