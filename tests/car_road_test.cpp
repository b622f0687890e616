// The cars on the road: the wheel points turned with the car, the car placed
// on its segment (fraction, lateral position, walls and the push back onto
// the road, skewed and parallelogram segments, road heading, distances and
// lap position), the road under each wheel (kerbs, outer slopes, bank,
// surfaces), the wheel step (jumps, landings, heights, samples, the frame's
// move), the grid placement on the normal and the reverse course and the
// computer cars' model sets. Small straight rings are written case by case;
// the grid and the jumps use the generated test course. Expected values are
// worked by hand.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cars_on_road_fixture.h"
#include "game/race/car_road.h"
#include "game/race/race_frame.h"
#include "game/ui/selection_rows.h"
#include "test_course.h"

namespace {

std::vector<std::string> g_hits;

} // namespace

extern "C" {
void __real_car_hit_feedback(int32_t kind, car_record *car);
void __wrap_car_hit_feedback(int32_t kind, car_record *car) {
    g_hits.push_back(std::to_string(kind) + (car == &cpu_cars[0] ? " C0" : " ?"));
    __real_car_hit_feedback(kind, car);
}
}

namespace {

using kvroad::PlaceAt;

struct CarRoadTest : ::testing::Test {
    kvroad::SavedWords saved;
    std::vector<track_segment> ring = kvroad::Straight(6);

    void SetUp() override {
        g_hits.clear();
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        kvroad::UseRing(ring);
        ReverseCourse = 0;
        GameModeType = 1;
        current_car_slot = 0;
    }
};

TEST_F(CarRoadTest, ContactPointsTurnWithTheYaw) {
    // RotMatrix(0, yaw, 0) takes (x, z) to (x cos + z sin, -x sin + z cos);
    // the height stays.
    struct Case {
        int32_t yaw;
        int32_t x, z;
    } cases[] = {
        {0, 100, -40},
        {1024, -40, -100},
        {2048, -100, 40},
        {3072, 40, 100},
    };
    for (const Case &c : cases) {
        car_record &car = cpu_cars[0];
        car.yaw = c.yaw;
        car.contact_offsets[1] = {100, -40};
        car.contact[1].height = -7;
        car_contact_points(&car);
        EXPECT_EQ(car.contact[1].x, c.x) << c.yaw;
        EXPECT_EQ(car.contact[1].z, c.z) << c.yaw;
        EXPECT_EQ(car.contact[1].height, -7) << c.yaw;
    }
}

TEST_F(CarRoadTest, TheCarIsPlacedInItsSegment) {
    // Segment 1: centre (0, 100), length 100, walls 60 (positive, -x) and
    // 50; course offset 300. A car at (-20, 130): u 30, v 20.
    ring[1].course_offset = 300;
    car_record &car = cpu_cars[0];
    car.segment = 1;
    car.course_distance = -200;
    car.lap_position = 77;
    PlaceAt(car, -20, 130);
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_fraction, 307);      // 30 x 1024 / 100
    EXPECT_EQ(car.lateral, 20);
    EXPECT_EQ(car.lateral_fraction, 341);      // 20 x 1024 / 60
    EXPECT_EQ(car.segment_distance, 70);       // normal course: L - u
    EXPECT_EQ(car.previous_lap_position, 77);
    EXPECT_EQ(car.lap_position, 470);          // (-200 + 600 + 70) mod 600
    EXPECT_EQ(car.sixteenth, 20);              // (30 + 300) >> 4
    EXPECT_EQ(car.wall_contact, 0);
    EXPECT_EQ(car.road_heading, 0);

    // The reverse course counts from the start line; a car at u = 0 on the
    // normal course has the whole segment before it.
    ReverseCourse = 1;
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_distance, 30);
    EXPECT_EQ(car.lap_position, 430);
    ReverseCourse = 0;
    PlaceAt(car, 10, 90);                      // behind the start line: u 0
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_fraction, 0);
    EXPECT_EQ(car.segment_distance, 100);
    EXPECT_EQ(car.lateral_fraction, -204);     // -10 x 1024 / 50
}

TEST_F(CarRoadTest, RoadHeadingTurnsTheShortWayAcrossZero) {
    ring[1].heading = 4090;
    ring[2].heading = 10;
    car_record &car = cpu_cars[0];
    car.segment = 1;
    PlaceAt(car, 0, 150);
    car_onto_segment(&car);
    // d = 10 - 4090 folded to 16; at fraction 512 (or so) half of it.
    EXPECT_GE(car.road_heading, 4096);
    EXPECT_LE(car.road_heading, 4099);
}

TEST_F(CarRoadTest, WallsPushTheCarBackOntoTheRoad) {
    struct Case {
        const char *what;
        int32_t x;                 // car position
        int32_t wheel2_x;          // contact point 2's x, quarter units
        uint16_t contact;
        int32_t lateral;
        int32_t fine_x;            // after the push
    } cases[] = {
        {"on the positive wall", -60, 0, 0, 60, -60 * 256},
        {"past the positive wall", -61, 0, 1, 60, -60 * 256},
        {"wheel 2 past the negative wall", 0, 220, 3, 5, -5 * 256},
        {"wheel 2 on the negative wall", 0, 200, 0, 0, 0},
    };
    for (const Case &c : cases) {
        car_record &car = cpu_cars[0];
        memset(&car, 0, sizeof car);
        car.segment = 1;
        PlaceAt(car, c.x, 130);
        car.contact[2].x = c.wheel2_x;
        car_onto_segment(&car);
        EXPECT_EQ(car.wall_contact, c.contact) << c.what;
        EXPECT_EQ(car.lateral, c.lateral) << c.what;
        EXPECT_EQ(car.fine_x, c.fine_x) << c.what;
        EXPECT_EQ(car.quarter_x, c.fine_x >> 6) << c.what;
    }
}

TEST_F(CarRoadTest, SkewedLinesAreTakenOut) {
    // A start line skewed by 512 (tan 1, sin = cos = 2896) and a straight
    // end line: the slice at v runs from u = v to u = 100.
    ring[1].start_skew = 512;
    car_record &car = cpu_cars[0];
    car.segment = 1;
    PlaceAt(car, -20, 130);                    // u 30, v 20
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_fraction, 122);      // (30 - 20) x 100 / 80 = 12; 12 x 1024 / 100
    EXPECT_EQ(car.lateral, 20);

    // A parallelogram: both lines skewed by 512, its frame turned back by
    // them (3584): L = 100 x 2896 / 4096 = 70, drift 70.
    ring[1].end_skew = 512;
    ring[1].frame_heading = 3584;
    PlaceAt(car, 0, 200);                      // the next centre point: u 70, v 70 - 70
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_fraction, 1024);
    EXPECT_EQ(car.lateral, 0);
    PlaceAt(car, -20, 130);                    // u 7, v 35 - 7
    car_onto_segment(&car);
    EXPECT_EQ(car.segment_fraction, 102);
    EXPECT_EQ(car.lateral, 28);
}

TEST_F(CarRoadTest, KerbsOuterSlopesAndBankUnderEachWheel) {
    // Wheels at u 50 of segment 1 (road height 100 + 100 x 512 / 1024 = 150),
    // at lateral v; bank 4: + (4 x v') >> 5 with v' kept on the road.
    struct Case {
        int32_t v;
        int32_t height;
        uint8_t surface;
    };
    const Case runs[2][4] = {
        {{50, 156, 0},         // the positive edge: no excess
         {55, 166, 0},         // kerb: (64 x 5 x 2048) >> 16 = 10
         {70, 226, 5},         // kerb 20 + outer (160 x 10 x 2048) >> 16 = 50
         {-44, 141, 0}},       // negative kerb: -((32 x 4 x 2048) >> 16) = -4; bank -5
        {{0, 150, 0},
         {-40, 145, 0},
         {-60, 107, 6},        // -(8 + (80 x 12 x 2048) >> 16 = 30); bank -5
         {-39, 145, 0}},       // bank (4 x -39) >> 5 = -5 (arithmetic)
    };
    current_car_slot = 3;
    int16_t before[ROAD_HEIGHT_SLOTS][CAR_WHEELS];
    for (const auto &run : runs) {
        car_record &car = cpu_cars[0];
        memset(&car, 0, sizeof car);
        PlaceAt(car, 0, 150);
        for (int i = 0; i < 4; i++) car.contact[i].x = -4 * run[i].v;
        for (int16_t &w : car.wheel_segments) w = 3;   // searched from here
        memcpy(before, wheel_road_heights, sizeof before);
        car_road_position(&car);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(wheel_road_heights[3][i], run[i].height) << run[i].v;
            EXPECT_EQ(car.wheel_surfaces[i], run[i].surface) << run[i].v;
            EXPECT_EQ(car.wheel_segments[i], 1) << i;
            EXPECT_EQ(car.previous_wheel_segments[i], 3) << i;
        }
        for (int slot = 0; slot < ROAD_HEIGHT_SLOTS; slot++) {
            if (slot != 3) EXPECT_EQ(memcmp(before[slot], wheel_road_heights[slot], sizeof before[slot]), 0) << slot;
        }
    }
    // A slot past the table writes nowhere.
    current_car_slot = 8;
    memcpy(before, wheel_road_heights, sizeof before);
    car_road_position(&cpu_cars[0]);
    EXPECT_EQ(memcmp(before, wheel_road_heights, sizeof before), 0);
}

TEST_F(CarRoadTest, HeightsSamplesAndTheFrameMove) {
    car_record &car = cpu_cars[0];
    car.wheelbase = 10;
    car.half_track = 50;
    car.sample_counter = 16;
    car.yaw = 300;
    car.sway_pitch = 10;
    car.sway_roll = -3;
    car.quarter_x = 400;
    car.quarter_z = 800;
    car.move_x = 4, car.move_y = -8, car.move_z = 12;
    car.suspension_x = 7;
    const int16_t road[4] = {40, 40, 0, 0};
    memcpy(wheel_road_heights[0], road, sizeof road);
    car_wheel_step(&car);
    for (int i = 0; i < 4; i++) EXPECT_EQ(car.contact[i].height, road[i]);
    EXPECT_EQ(car.quarter_y, 72);              // ((80 >> 1) x 20) / 10 + 0, then - 8
    EXPECT_EQ(car.tracked_height, 72);
    EXPECT_EQ(car.pitch_samples[0], 512);      // atan2(10, 80 >> 3)
    EXPECT_EQ(car.roll_samples[0], 0);
    EXPECT_EQ(car.pitch_sum, 512);
    EXPECT_EQ(car.pitch, 51);
    EXPECT_EQ(car.sample_counter, 1);
    EXPECT_EQ(car.drawn_pitch, 56);            // (10 >> 1) + 51
    EXPECT_EQ(car.drawn_roll, -3);
    EXPECT_EQ(car.drawn_yaw, 300);
    EXPECT_EQ(car.quarter_x, 404);
    EXPECT_EQ(car.x, 101);
    EXPECT_EQ(car.z, 203);
    EXPECT_EQ(car.suspension_x, 411);
    EXPECT_EQ(car.tracked_x, 404);
    EXPECT_EQ(car.tracked_z, 812);
    EXPECT_EQ(car.body_pitch_offset, 0);

    // Ten frames later the first sample leaves the sum.
    for (int f = 0; f < 10; f++) car_wheel_step(&car);
    EXPECT_EQ(car.pitch_sum, 5120);            // ten samples of 512
    EXPECT_EQ(car.pitch, 512);
    EXPECT_EQ(car.sample_counter, 11);
}

TEST_F(CarRoadTest, AWheelLandsAtTheEarliestInItsSecondAirborneFrame) {
    car_record &car = cpu_cars[0];
    car.wheelbase = 10;
    car.half_track = 50;
    const int16_t road[4] = {100, 100, 100, 100};
    memcpy(wheel_road_heights[0], road, sizeof road);
    car.airborne_frames[0] = 1;
    car.airborne_wheels = 1;
    car.takeoff_height[0] = 100;               // already below the road at t = 1: 100 + 2
    car_wheel_step(&car);
    EXPECT_EQ(car.airborne_frames[0], 2);
    EXPECT_EQ(car.contact[0].height, 102);
    EXPECT_TRUE(g_hits.empty());
    car_wheel_step(&car);                      // 100 + 4 x 2048 / 900 = 109: lands
    EXPECT_EQ(car.airborne_frames[0], 0);
    EXPECT_EQ(car.airborne_wheels, 0);
    EXPECT_EQ(car.contact[0].height, 100);
    EXPECT_EQ(car.landing_frames, 2);
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0], "1 C0");
    EXPECT_EQ(car.hit_kind, 1);
    EXPECT_EQ(car.hit_strength, 16);           // landing frames x 8

    // Rising from the take-off it stays in the air.
    car.airborne_frames[1] = 3;
    car.rise_speed[1] = -20;
    car.takeoff_height[1] = 100;
    car_wheel_step(&car);                      // -60 + 100 + 20 = 60
    EXPECT_EQ(car.airborne_frames[1], 4);
    EXPECT_EQ(car.contact[1].height, 60);
}

struct GeneratedCourseRoadTest : CarRoadTest {
    void SetUp() override {
        CarRoadTest::SetUp();
        kvcourse::Install();
        for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
    }
    int16_t Heading(int32_t segment) const { return kvcourse::TestCourse().segments[(size_t)segment].heading; }
};

TEST_F(GeneratedCourseRoadTest, AWheelTakesOffOverAJumpFromSpeed800) {
    const int32_t jump = kvcourse::kJumpSegment;
    struct Case {
        int16_t speed, direction;
        int32_t left;              // the segment the wheels left
        bool off;
        int16_t rise;
    } cases[] = {
        {799, 0, jump, false, 0},
        {800, 0, jump, true, -17},            // -(800 x 60) / 2800
        {2000, 0, jump, true, -42},
        {800, 1, jump, true, -12},            // table 1: 45
        {2000, 0, jump - 100, false, 0},
    };
    for (const Case &c : cases) {
        car_record &car = cpu_cars[0];
        memset(&car, 0, sizeof car);
        car.speed = c.speed;
        car.direction = c.direction;
        car.wheelbase = 10;
        for (int i = 0; i < 4; i++) {
            car.previous_wheel_segments[i] = (int16_t)c.left;
            car.wheel_segments[i] = (int16_t)(c.left - 1);
        }
        memset(wheel_road_heights[0], 0, sizeof wheel_road_heights[0]);
        wheel_road_heights[0][2] = -30;
        car_wheel_step(&car);
        EXPECT_EQ(car.airborne_wheels, c.off ? 15 : 0) << c.speed << " " << c.left;
        EXPECT_EQ(car.airborne_frames[2], c.off ? 2 : 0) << c.speed;
        EXPECT_EQ(car.rise_speed[2], c.rise) << c.speed;
        EXPECT_EQ(car.takeoff_height[2], c.off ? -30 : 0) << c.speed;
    }
    // The same segment as the frame before: no take-off test.
    car_record &car = cpu_cars[0];
    memset(&car, 0, sizeof car);
    car.speed = 2000;
    for (int i = 0; i < 4; i++) car.previous_wheel_segments[i] = car.wheel_segments[i] = (int16_t)jump;
    car_wheel_step(&car);
    EXPECT_EQ(car.airborne_wheels, 0);
}

TEST_F(GeneratedCourseRoadTest, GridPlacesOnTheNormalCourse) {
    for (int k = 0; k < 8; k++) {
        car_record &car = player_cars[0];
        memset(&car, 0, sizeof car);
        car.flags = 0x110;
        car.model_set = 4;
        place_car_on_grid(&car, k);
        const int32_t segment = kvcourse::kStartSegment + 2 + 4 * (k / 2);
        EXPECT_EQ(car.segment, segment) << k;
        EXPECT_EQ(car.yaw, (2048 - Heading(segment)) & 4095) << k;
        EXPECT_EQ(car.heading, car.yaw) << k;
        EXPECT_EQ(car.heading_target, car.yaw) << k;
        const kvcourse::Point p = kvcourse::PointOn(segment, 0.5, k % 2 ? -30 : 30);
        EXPECT_NEAR(car.x, p.x, 2) << k;
        EXPECT_NEAR(car.z, p.z, 2) << k;
        EXPECT_NEAR(car.lateral, k % 2 ? -30 : 30, 2) << k;
        EXPECT_EQ(car.wall_contact, 0) << k;
        // The wheels stand behind the centre, up to a segment back.
        for (int i = 0; i < 4; i++) {
            EXPECT_GE(car.wheel_segments[i], segment) << k;
            EXPECT_LE(car.wheel_segments[i], segment + 1) << k;
        }
    }
    // Dimensions from the model set's record, corner angles, the settled
    // words; the distance from the start line: segments 40 to 42 behind it.
    car_record &car = player_cars[0];
    EXPECT_EQ(car.body_height, 160);
    EXPECT_EQ(car.half_track, 50);
    EXPECT_EQ(car.wheelbase, 10);
    EXPECT_EQ(car.corner_angles[0], 896);      // 1024 - atan2(200, 40)
    EXPECT_EQ(car.corner_angles[1], 1152);     // 1024 - atan2(200, -40)
    EXPECT_EQ(car.sample_counter, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(car.compressions[i], 10240);
    memset(&car, 0, sizeof car);
    car.model_set = 4;
    place_car_on_grid(&car, 0);
    const std::vector<kvdata::TrackSegment> &ring = kvcourse::TestCourse().segments;
    EXPECT_EQ(car.course_distance, -(ring[40].length + ring[41].length + ring[42].length));
    EXPECT_EQ(car.heading_target, 0);          // not a player's car
}

TEST_F(GeneratedCourseRoadTest, GridPlacesOnTheReverseCourse) {
    kvcourse::Install(true);
    car_record &car = cpu_cars[0];
    // The time attack starts at the centre of segment 40 - 5.
    GameModeType = 0;
    place_car_on_grid(&car, 3);
    EXPECT_EQ(car.segment, 35);
    EXPECT_EQ(car.yaw, (-Heading(35)) & 4095);
    const kvcourse::Point centre = kvcourse::CentrePoint(35);
    EXPECT_NEAR(car.x, centre.x, 2);
    EXPECT_NEAR(car.z, centre.z, 2);
    // Other kinds take the reverse grid.
    GameModeType = 1;
    memset(&car, 0, sizeof car);
    place_car_on_grid(&car, 3);
    EXPECT_EQ(car.segment, kvcourse::kStartSegment - 2 - 4);
    EXPECT_EQ(car.yaw, (-Heading(car.segment)) & 4095);
}

TEST_F(GeneratedCourseRoadTest, ComputerCarsModelSetsByGameKind) {
    // Makers: row 0 maker 1, row 5 maker 2, row 6 maker 3, row 7 maker 0.
    uint8_t saved[SELECTION_ROWS][4];
    memcpy(saved, SelectionRows, sizeof saved);
    const uint8_t makers[8] = {1, 9, 3, 9, 1, 2, 3, 0};
    for (int r = 0; r < 8; r++) SelectionRows[r][1] = makers[r];
    struct Case {
        uint16_t kind;
        uint16_t car;
        int16_t set;
    } cases[] = {
        {1, 2, 4}, {1, 4, 1}, {1, 5, 3}, {1, 7, 7}, {1, 3, 0},
        {5, 2, 2}, {5, 4, 6}, {5, 5, 1}, {5, 7, 5},
        {6, 3, 2},
        {2, 2, 6}, {2, 3, 4}, {0, 4, 6},
    };
    for (const Case &c : cases) {
        GameModeType = c.kind;
        car_record &car = cpu_cars[c.car - 2];
        memset(&car, 0, sizeof car);
        car.flags = c.car;
        setup_cpu_car(&car);
        EXPECT_EQ(car.model_set, c.set) << c.kind << " car " << c.car;
        EXPECT_EQ(car.driver.cpu.block.top_speed256, 256);
        EXPECT_EQ(car.segment, kvcourse::kStartSegment + 2 + 4 * (((c.car - 1) & 7) / 2)) << c.car;
    }
    memcpy(SelectionRows, saved, sizeof saved);
}

TEST_F(CarRoadTest, ClearCarHitsLeavesTheRestOfTheRecord) {
    car_record &car = cpu_cars[0];
    memset(&car, 0x5A, sizeof car);
    clear_car_hits(&car);
    EXPECT_EQ(car.push_x, 0);
    EXPECT_EQ(car.push_z, 0);
    EXPECT_EQ(car.push_active, 0);
    EXPECT_EQ(car.push_frames, 0);
    EXPECT_EQ(car.wall_contact, 0);
    EXPECT_EQ(car.hit_strength, 0);
    EXPECT_EQ(car.hit_kind, 0);
    EXPECT_EQ(car.hit_timer, 0);
    for (int16_t w : car.hit_reaction) EXPECT_EQ(w, 0);
    EXPECT_EQ(car.airborne_wheels, 0);
    EXPECT_EQ(car.landing_frames, 0);
    EXPECT_EQ(car.surface_timer, 0x5A);
    EXPECT_EQ(car.airborne_frames[0], 0x5A5A);
}

} // namespace
