// The car record and the selection rows: the record's layout, the reset and
// dimension routines against generated dimension records, the car tables,
// and car codes packed and unpacked, with the checks that refuse rows and
// codes from outside.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/ui/selection_rows.h"
#include "test_util.h"

namespace {

// A generated car data block with its dimension words.
std::vector<uint8_t> DimensionRecord(int16_t width, int16_t length, int16_t height) {
    std::vector<uint8_t> record(64, 0x77);
    memcpy(&record[CAR_DIM_WIDTH], &width, 2);
    memcpy(&record[CAR_DIM_LENGTH], &length, 2);
    memcpy(&record[CAR_DIM_HEIGHT], &height, 2);
    return record;
}

struct Dimensions {
    int16_t width, length, height;
    int32_t body_height;
    int16_t half_track, wheelbase;
    int16_t offsets[4][2]; // front left, front right, rear left, rear right
};

// Worked out by hand: body 4h, half track 2w + 10, wheelbase 40 - l, wheel
// points x (-5 - w) x 4 or 4w + 20, z (20 - l) x 4 or -80.
const Dimensions kSets[4] = {
    {10, 20, 6, 24, 30, 20, {{-60, 0}, {60, 0}, {-60, -80}, {60, -80}}},
    {8, 25, 4, 16, 26, 15, {{-52, -20}, {52, -20}, {-52, -80}, {52, -80}}},
    {12, 30, 5, 20, 34, 10, {{-68, -40}, {68, -40}, {-68, -80}, {68, -80}}},
    {-3, -5, 0, 0, 4, 45, {{-8, 100}, {8, 100}, {-8, -80}, {8, -80}}},
};

struct CarRecordTest : ::testing::Test {
    std::vector<uint8_t> records[4];
    void SetUp() override {
        for (int s = 0; s < 4; ++s) {
            records[s] = DimensionRecord(kSets[s].width, kSets[s].length, kSets[s].height);
            car_spec[s] = records[s].data();
        }
    }
    void TearDown() override {
        for (const uint8_t *&spec : car_spec) spec = nullptr;
        GameModeType = 0;
        link_side = -1;
    }
};

void ExpectDimensions(const car_record &car, const Dimensions &d, const std::string &what) {
    EXPECT_EQ(car.body_height, d.body_height) << what;
    EXPECT_EQ(car.half_track, d.half_track) << what;
    EXPECT_EQ(car.wheelbase, d.wheelbase) << what;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(car.contact_offsets[i].x, d.offsets[i][0]) << what << " wheel " << i;
        EXPECT_EQ(car.contact_offsets[i].z, d.offsets[i][1]) << what << " wheel " << i;
    }
}

// Car 0 takes the set of the car slot its car screen loads into and every
// other car the set after it: slot 0, or slot 2 on link side 0 (whose
// players take positions 2 and 3), whatever the game kind.
TEST_F(CarRecordTest, ResetTakesTheModelSetOfTheCarsSlotAndItsDimensions) {
    struct Case {
        uint16_t game_kind;
        int16_t side;
        car_record *car;
        int16_t set;
    } cases[] = {
        {0, -1, &player_cars[0], 0}, {0, -1, &player_cars[1], 1}, {1, -1, &player_cars[0], 0},
        {1, -1, &cpu_cars[0], 1},    {5, -1, &cpu_cars[10], 1},   {6, -1, &player_cars[0], 0},
        {2, -1, &player_cars[1], 1}, {4, 1, &player_cars[0], 0},  {4, 1, &player_cars[1], 1},
        {4, 1, &cpu_cars[3], 1},     {4, 0, &player_cars[0], 2},  {4, 0, &player_cars[1], 3},
        {4, 0, &cpu_cars[3], 3},
    };
    for (const Case &c : cases) {
        const std::string what = "kind " + std::to_string(c.game_kind) + " side " + std::to_string(c.side) +
                                 " set " + std::to_string(c.set);
        GameModeType = c.game_kind;
        link_side = c.side;
        memset(c.car, 0xAB, sizeof *c.car);
        reset_car_record(c.car);
        EXPECT_EQ(c.car->model_set, 2 * c.set) << what;
        ExpectDimensions(*c.car, kSets[c.set], what);
        // Everything else is cleared.
        car_record clean;
        memset(&clean, 0, sizeof clean);
        clean.model_set = c.car->model_set;
        clean.body_height = c.car->body_height;
        clean.half_track = c.car->half_track;
        clean.wheelbase = c.car->wheelbase;
        memcpy(clean.contact_offsets, c.car->contact_offsets, sizeof clean.contact_offsets);
        EXPECT_EQ(memcmp(&clean, c.car, sizeof clean), 0) << what;
    }
}

TEST_F(CarRecordTest, SetCarDimensionsKeepsTheOtherFields) {
    car_record &car = player_cars[1];
    memset(&car, 0x11, sizeof car);
    car.speed = 1234;
    car.heading = 2048;
    car.absent = -1;
    GameModeType = 2;
    set_car_dimensions(&car);
    EXPECT_EQ(car.model_set, 2);
    ExpectDimensions(car, kSets[1], "set 1");
    EXPECT_EQ(car.speed, 1234);
    EXPECT_EQ(car.heading, 2048);
    EXPECT_EQ(car.absent, -1);
    EXPECT_EQ(car.fine_x, 0x11111111);
    EXPECT_EQ(car.spare_end[0], 0x11);
}

// A car screen resets its record before its car has loaded: the words stay
// 0, without a warning, until set_car_dimensions finds the loaded car's
// record. set_car_dimensions without a record keeps the words and warns.
TEST_F(CarRecordTest, WithoutADimensionRecordTheWordsStay) {
    car_spec[0] = nullptr;
    car_record &car = player_cars[0];
    {
        kvtest::LogCapture log;
        reset_car_record(&car);
        EXPECT_EQ(log.Count("dimension record"), 0);
    }
    EXPECT_EQ(car.model_set, 0);
    EXPECT_EQ(car.body_height, 0);
    EXPECT_EQ(car.half_track, 0);
    memset(&car, 0x22, sizeof car);
    set_car_dimensions(&car);
    EXPECT_EQ(car.model_set, 0);
    EXPECT_EQ(car.body_height, 0x22222222);
    // The car's package arrives: the record keeps its turn and place and
    // takes the loaded car's dimensions, and the car then stands on its
    // wheels: its body 4 x 5 quarter units above the stand (y 10 x 4 = 40;
    // up is negative) and 10 x 4 / 3 = 13 along its length from its place
    // (308 x 4 = 1,232), where without dimensions it sat on the stand.
    reset_car_record(&car);
    car.yaw = 2048;
    car.y = 10;
    car.z = 308;
    car_update_pose(&car);
    EXPECT_EQ(car.quarter_y, 40);
    EXPECT_EQ(car.quarter_z, 1232);
    car_spec[0] = records[2].data();
    set_car_dimensions(&car);
    ExpectDimensions(car, kSets[2], "set 2's record in slot 0");
    EXPECT_EQ(car.yaw, 2048);
    EXPECT_EQ(car.z, 308);
    car_update_pose(&car);
    EXPECT_EQ(car.quarter_y, 20);
    EXPECT_EQ(abs(car.quarter_z - 1232), 13);
}

TEST(CarTables, ParameterRecordsBySlotAndTheDriverBlock) {
    const uint8_t a[4] = {}, b[4] = {};
    set_car_spec(a, 0);
    set_car_spec(b, 7);
    set_car_spec(b, 8);   // past the table: refused
    set_car_spec(b, -1);
    EXPECT_EQ(car_spec_table[0], a);
    EXPECT_EQ(car_spec_table[7], b);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(car_spec_table[i], nullptr) << i;
    set_cpu_data_block(a);
    EXPECT_EQ(cpu_data_block, a);
}

TEST(CarTables, ThirteenRecordsInTwoArrays) {
    EXPECT_EQ(sizeof player_cars, 2 * 816u);
    EXPECT_EQ(sizeof cpu_cars, 11 * 816u);
    EXPECT_EQ(offsetof(car_record, params), 528u);
    EXPECT_EQ(offsetof(car_record, gear_table), 536u);
}

// ---- selection rows and car codes ------------------------------------------------------------------

TEST(CarCodes, EveryValidRowRoundTripsAndLeavesTheOptionByte) {
    for (uint8_t team = 0; team < 4; ++team)
        for (uint8_t maker = 0; maker < 4; ++maker)
            for (uint8_t car = 0; car < 40; ++car) {
                const uint8_t row[4] = {team, maker, car, 0x5C};
                const int32_t code = pack_car_code(row);
                ASSERT_EQ(code, team * 160 + maker * 40 + car);
                uint8_t back[4] = {9, 9, 9, 0xA7};
                unpack_car_code(back, code);
                ASSERT_EQ(back[0], team);
                ASSERT_EQ(back[1], maker);
                ASSERT_EQ(back[2], car);
                ASSERT_EQ(back[3], 0xA7) << "the option byte is untouched";
                ASSERT_TRUE(car_code_valid(code));
                ASSERT_TRUE(selection_row_valid(row));
            }
    uint8_t row[4] = {1, 1, 1, 1};
    unpack_car_code(row, 639);
    EXPECT_EQ(row[0], 3);
    EXPECT_EQ(row[1], 3);
    EXPECT_EQ(row[2], 39);
    unpack_car_code(row, 0);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 1);
}

TEST(CarCodes, CodesAndRowsFromOutsideKeepTheirArithmeticAndAreRefusedWhereTheyEnter) {
    struct CodeCase {
        int32_t code;
        uint8_t team, maker, car; // the arithmetic, truncating toward zero
    } codes[] = {
        {-1, 0, 0, 255},        // the empty mark: -1 / 160 = 0, -1 / 40 = 0, -1 mod 40 = -1
        {-41, 0, 255, 255},     // -41 / 40 = -1, -41 mod 40 = -1
        {640, 4, 0, 0},
        {1000, 6, 1, 0},        // 1000 / 40 - 6 x 4 = 1
        {INT32_MIN, 52, 253, 248}, // / 160 = -13421772 (low byte 52), / 40 = -53687091, + 53687088 = -3, mod 40 = -8
    };
    for (const CodeCase &c : codes) {
        uint8_t row[4] = {7, 7, 7, 7};
        unpack_car_code(row, c.code);
        EXPECT_EQ(row[0], c.team) << c.code;
        EXPECT_EQ(row[1], c.maker) << c.code;
        EXPECT_EQ(row[2], c.car) << c.code;
        EXPECT_EQ(row[3], 7) << c.code;
        EXPECT_FALSE(car_code_valid(c.code)) << c.code;
    }
    // A bad row packs to a code that may well be valid (another car's), so rows
    // are checked as rows.
    struct RowCase {
        uint8_t row[4];
        int32_t code;
    } rows[] = {{{4, 0, 0, 0}, 640}, {{0, 4, 0, 0}, 160}, {{0, 0, 40, 0}, 40}, {{255, 255, 255, 255}, 51255}};
    for (const RowCase &c : rows) {
        EXPECT_FALSE(selection_row_valid(c.row)) << c.code;
        EXPECT_EQ(pack_car_code(c.row), c.code);
    }
    EXPECT_FALSE(selection_row_valid(nullptr));
}

} // namespace
