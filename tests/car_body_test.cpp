// The car's body and its place along the course: the suspension (decay and
// limits of the compressions, one frame worked by hand, the roll divisor by
// softness, the bounce of a rolling body, the grip-type rear bounce), the
// course distance over segments passed in both running directions and off
// the course, the track position, the pose and the demo car; and the three
// projections onto a segment agreeing over the generated ring.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "cars_on_road_fixture.h"
#include "game/core/game_maths.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/car_road.h"
#include "game/render3d/view_record.h"
#include "test_course.h"

namespace {

using kvroad::PlaceAt;

struct CarBodyTest : ::testing::Test {
    kvroad::SavedWords saved;
    std::vector<track_segment> ring = kvroad::Straight(20);

    void SetUp() override {
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        for (int k = 0; k < 20; k++) ring[(size_t)k].length = (int16_t)(100 + k);
        kvroad::UseRing(ring);
        ReverseCourse = 0;
        car_spec[1] = kvroad::CarData(3);
    }
    // A computer car of model set 1 (softness 3: roll divisor 1), wheelbase
    // 10, half track 50, body height 160.
    car_record &Car() {
        car_record &car = cpu_cars[0];
        car.model_set = 2;
        car.wheelbase = 10;
        car.half_track = 50;
        car.body_height = 160;
        return car;
    }
};

TEST_F(CarBodyTest, AStillCarsCompressionsDecay) {
    car_record &car = Car();
    const int16_t start[4] = {100, -100, 40, 0};
    memcpy(car.compressions, start, sizeof start);
    car_suspension_step(&car);
    EXPECT_EQ(car.compressions[0], 75);
    EXPECT_EQ(car.compressions[1], -75);
    EXPECT_EQ(car.compressions[2], 30);
    EXPECT_EQ(car.compressions[3], 0);
    car_suspension_step(&car);
    EXPECT_EQ(car.compressions[0], 56);
    EXPECT_EQ(car.compressions[1], -56);
    EXPECT_EQ(car.compressions[2], 22);
    EXPECT_EQ(car.sway_rates[0], 0);
    EXPECT_EQ(car.sway_rates[1], 0);
}

TEST_F(CarBodyTest, CompressionLimits) {
    struct Case {
        int16_t in, out;
    } cases[] = {{300, 192}, {257, 192}, {256, 192}, {-768, -576}, {-769, -576}, {-1000, -576}, {-32, -24}};
    for (const Case &c : cases) {
        car_record &car = Car();
        for (int16_t &w : car.compressions) w = c.in;
        car_suspension_step(&car);
        for (int16_t w : car.compressions) EXPECT_EQ(w, c.out) << c.in;
    }
    // An airborne wheel's compression falls by 8 before the decay.
    car_record &car = Car();
    memset(car.compressions, 0, sizeof car.compressions);
    car.airborne_frames[2] = 3;
    car_suspension_step(&car);
    EXPECT_EQ(car.compressions[2], -6);
}

TEST_F(CarBodyTest, OneFrameOfBrakingAndTurning) {
    // Braking from 1240 to 1200 (a = 160): pitch rate 16 x 26 / 32 = 13. A
    // computer car turned 100 from its last direction at speed 1200:
    // t = 400 x 1000 / 1800 = 222, roll rate 32 x 24 / 32 = 24.
    car_record &car = Car();
    car.previous_speed = 1240;
    car.speed = 1200;
    car.previous_heading = 0;
    car.yaw = 100;
    car_suspension_step(&car);
    EXPECT_EQ(car.sway_rates[0], 13);
    EXPECT_EQ(car.sway_rates[1], 24);
    // 37, -11, 11, -37 each x 24 / 32.
    EXPECT_EQ(car.compressions[0], 27);
    EXPECT_EQ(car.compressions[1], -8);
    EXPECT_EQ(car.compressions[2], 8);
    EXPECT_EQ(car.compressions[3], -27);
    EXPECT_EQ(car.sway_pitch, 16);             // atan2(10, 38 >> 4) = 128, >> 3
    EXPECT_EQ(car.sway_roll, 12);              // atan2(50, 70 >> 4) = 51, >> 2, / 1
    for (int16_t b : car.bounce_rates) EXPECT_EQ(b, 0);
    EXPECT_EQ(car.body_pitch_offset, 0);

    // The same turn for a player's car counts from its direction of travel.
    car_record &player = player_cars[0];
    player = car;
    player.flags = 0x110;
    memset(player.compressions, 0, sizeof player.compressions);
    player.sway_rates[0] = player.sway_rates[1] = 0;
    player.heading = 100;
    car_suspension_step(&player);
    EXPECT_EQ(player.sway_rates[1], 0);
}

TEST_F(CarBodyTest, RollDivisorBySoftness) {
    struct Case {
        uint8_t softness;
        int16_t roll;
    } cases[] = {{0, 3}, {1, 4}, {2, 6}, {3, 12}, {4, 3}, {9, 3}};
    for (const Case &c : cases) {
        car_spec[1] = kvroad::CarData(c.softness);
        car_record &car = Car();
        memset(car.compressions, 0, sizeof car.compressions);
        car.sway_rates[0] = car.sway_rates[1] = 0;
        car.previous_speed = 1240;
        car.speed = 1200;
        car.previous_heading = 0;
        car.yaw = 100;
        car_suspension_step(&car);
        EXPECT_EQ(car.sway_roll, c.roll) << (int)c.softness;
    }
}

TEST_F(CarBodyTest, ARollingBodyBounces) {
    // Roll rate 200 + 32 -> 174; compressions +-130; (520 >> 4) = 32:
    // atan2(50, 32) = 371 >> 2 = 92 sways past 32, so bounce rate 0 gains
    // 174 / 20 = 8 and rate 2 gains 174 / 16 = 10, then x 22 / 32: 5 and 6.
    car_record &car = Car();
    car.sway_rates[1] = 200;
    car.previous_speed = 1200;
    car.speed = 1200;
    car.yaw = 100;
    car_suspension_step(&car);
    EXPECT_EQ(car.sway_roll, 92);
    EXPECT_EQ(car.bounce_rates[0], 5);
    EXPECT_EQ(car.bounce_rates[1], 0);
    EXPECT_EQ(car.bounce_rates[2], 6);
    EXPECT_EQ(car.bounce_rates[3], 0);
    EXPECT_EQ(car.body_pitch_offset, -65);     // atan2(10, -1 >> 5)
    EXPECT_EQ(car.body_roll_offset, 0);
    // A rate whose x 22 is 31 or less stops; the cap is 8 x body height.
    car.bounce_rates[0] = 1;
    car.bounce_rates[2] = 30000;
    car.sway_rates[1] = 0;
    car.yaw = 0;
    memset(car.compressions, 0, sizeof car.compressions);
    car_suspension_step(&car);
    EXPECT_EQ(car.bounce_rates[0], 0);
    EXPECT_EQ(car.bounce_rates[2], 1280);
}

TEST_F(CarBodyTest, GripTypeCarsBounceAtTheRear) {
    // Throttle-off counter 3: sine(96) = 601 x pitch rate 100 / 8128 = 7 on
    // the rear compressions (pitch rate 116 x 26 passes 31).
    uint8_t params[32] = {};
    for (int32_t type : {0, 1}) {
        memcpy(params + 20, &type, sizeof type);
        car_record &car = player_cars[0];
        memset(&car, 0, sizeof car);
        car.flags = 0x110;
        car.model_set = 2;
        car.wheelbase = 10;
        car.half_track = 50;
        car.params = params;
        car.driver.controlled.throttle_off = 3;
        car.sway_rates[0] = 100;
        car.previous_speed = 100;
        car_suspension_step(&car);
        EXPECT_EQ(car.sway_rates[0], 94);      // 116 x 26 / 32
        EXPECT_EQ(car.compressions[0], 70);
        EXPECT_EQ(car.compressions[2], type ? -63 : -70) << type;
        EXPECT_EQ(car.compressions[3], type ? -63 : -70) << type;
    }
}

TEST_F(CarBodyTest, CourseDistanceOverTheSegmentsPassed) {
    struct Case {
        int16_t reverse;
        int32_t from, z;           // the car's segment and its new place
        int32_t segment, gain;
    } cases[] = {
        {0, 10, 850, 8, 110 + 109},          // normal running: gains L(10) + L(9)
        {0, 10, 1250, 12, -(111 + 112)},
        {1, 10, 1250, 12, 110 + 111},        // reverse running: gains L(10) + L(11)
        {1, 10, 850, 8, -(109 + 108)},
        {0, 1, 1850, 18, 101 + 100 + 119},   // across the ring's end
        {0, 10, 1050, 10, 0},
    };
    for (const Case &c : cases) {
        ReverseCourse = c.reverse;
        car_record &car = Car();
        car.flags = 5;
        car.segment = c.from;
        car.course_distance = 1000;
        PlaceAt(car, 0, c.z);
        car_course_distance_step(&car);
        EXPECT_EQ(car.segment, c.segment) << c.from << " to " << c.z;
        EXPECT_EQ(car.course_distance, 1000 + c.gain) << c.from << " to " << c.z;
        EXPECT_EQ(car.flags, 5);
    }
    // No slice holds the car: it has left the course.
    car_record &car = Car();
    car.segment = 10;
    car.course_distance = 1000;
    PlaceAt(car, 0, -500);
    car_course_distance_step(&car);
    EXPECT_EQ(car.flags, 0xFFFF);
    EXPECT_EQ(car.segment, 10);
    EXPECT_EQ(car.course_distance, 1000);
}

TEST_F(CarBodyTest, TrackPositionInTheSegment) {
    // Segment 1 (length 101, walls 60 and 50); the next segment's positive
    // wall 80: the width runs from the next segment's towards this one's.
    ring[2].half_width_positive = 70;
    car_record &car = Car();
    car.segment = 1;
    PlaceAt(car, -20, 150);                    // along 50, side 20
    // u = 50 x 1024 / 101 = 506; w = 80 + (60 - 80) x 506 / 1024 = 71.
    EXPECT_EQ(car_track_position(&car), 288);
    EXPECT_EQ(car.lateral_fraction, 288);
    EXPECT_EQ(car.segment_fraction, 506);
    EXPECT_EQ(car.segment_distance, 52);       // 101 - (101 x 506 >> 10)
    PlaceAt(car, 30, 150);                     // the negative side: 50 both ends
    EXPECT_EQ(car_track_position(&car), -614);
    // The inside of a bend is shorter: 101 - 20 x sine(100) / 4096 = 98.
    ring[2].heading = 100;
    PlaceAt(car, -20, 150);
    EXPECT_EQ(car_track_position(&car), 292);  // w = 80 - 10
    EXPECT_EQ(car.segment_fraction, 522);
    EXPECT_EQ(car.segment_distance, 49);
}

TEST_F(CarBodyTest, PoseFromThePosition) {
    struct Case {
        int32_t yaw;
        int32_t forward;           // z of the first turned vector
    } cases[] = {{2048, 13}, {0, -13}};
    for (const Case &c : cases) {
        car_record &car = Car();
        car.yaw = c.yaw;
        car.x = 100, car.y = -10, car.z = 200;
        car.compressions[2] = car.compressions[3] = 64;   // (128 >> 7) = 1
        car.bounce_rates[2] = car.bounce_rates[3] = 16;   // (32 >> 3) = 4
        car.sway_pitch = 5;
        car.pitch_sum = 0;
        car_update_pose(&car);
        // v1 = (0, -160, 10 x 4 / 3), v2 = (0, 1, 0), v3 = (0, -4, 0).
        EXPECT_EQ(car.suspension_x, 400) << c.yaw;
        EXPECT_EQ(car.suspension_y, -40 - 160 + 1) << c.yaw;
        EXPECT_EQ(car.suspension_z, 800 + c.forward) << c.yaw;
        EXPECT_EQ(car.quarter_y, -200) << c.yaw;
        EXPECT_EQ(car.quarter_z, 800 + c.forward) << c.yaw;
        EXPECT_EQ(car.rotated_y, -4) << c.yaw;
        EXPECT_EQ(car.tracked_z, car.quarter_z) << c.yaw;
        EXPECT_EQ(car.drawn_pitch, 5) << c.yaw;
        EXPECT_EQ(car.drawn_yaw, c.yaw) << c.yaw;
    }
}

struct GeneratedCourseBodyTest : CarBodyTest {
    void SetUp() override {
        CarBodyTest::SetUp();
        kvcourse::Install();
        for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
    }
};

TEST_F(GeneratedCourseBodyTest, TheThreeProjectionsAgreeOverTheRing) {
    // The car-onto-segment step, the track position and the segment
    // projection take the same axes: the same side and, where the slice is
    // not cut short by a bend or skewed, the same fraction.
    const std::vector<kvdata::TrackSegment> &course = kvcourse::TestCourse().segments;
    for (int32_t i = 0; i < kvcourse::kSegments; i += 7) {
        const kvdata::TrackSegment &s = course[(size_t)i];
        for (double t : {0.3, 0.6}) {
            for (double v : {-0.5 * s.half_width_negative, 0.5 * s.half_width_positive}) {
                const kvcourse::Point p = kvcourse::PointOn(i, t, v);
                car_record &car = cpu_cars[0];
                memset(&car, 0, sizeof car);
                PlaceAt(car, (int32_t)lround(p.x), (int32_t)lround(p.z));
                const int32_t position[3] = {car.x, 0, car.z};
                car.segment = track_car_segment(position, i);
                ASSERT_GE(car.segment, 0) << i;
                const kvdata::TrackSegment &f = course[(size_t)car.segment];
                SegmentProjection proj;
                project_on_segment(car.x - f.x, car.z - f.z, car.segment, &proj);
                car_track_position(&car);
                EXPECT_EQ(car.segment_fraction, proj.fraction) << i;
                const int32_t tracked = car.segment_fraction;
                car_onto_segment(&car);
                EXPECT_NEAR(car.lateral, v, 2) << i;
                EXPECT_NEAR(car.lateral_fraction, proj.lateral_fraction, 12) << i;   // a unit of v: the coprocessor rounds down
                const bool straight = f.heading == course[(size_t)(car.segment + 1) % course.size()].heading;
                if (straight && (car.segment < kvcourse::kParallelogram - 1 || car.segment > kvcourse::kParallelogram + 1)) {
                    EXPECT_NEAR(car.segment_fraction, tracked, 44) << i;
                }
            }
        }
    }
}

TEST_F(GeneratedCourseBodyTest, TheDemoCarCarriesTheView) {
    car_record &car = player_cars[1];
    car.model_set = 6;
    place_car_on_grid(&car, 1);
    const int32_t heading = car.heading;
    camera_on_car = 1;
    view_record.position = ViewPosition{};
    race_demo_car(&car);
    EXPECT_EQ(camera_on_car, 0);
    EXPECT_EQ(view_record.position.x, car.quarter_x);
    EXPECT_EQ(view_record.position.y, car.quarter_y - 256);
    EXPECT_EQ(view_record.position.z, car.quarter_z);
    EXPECT_EQ(view_record.position.roll, 0);
    // It turns towards the road two segments ahead: on the grid, by little.
    EXPECT_LT(abs(angle_delta(heading, car.heading)), 64);
    EXPECT_EQ(car.flags, 0);
}

} // namespace
