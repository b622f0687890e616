// The race frame's own car steps: the wheel spin, the push-back and its
// decay, the course-surface step (wall contacts, the speed a wall costs, the
// slowing surfaces by course group, the surface timer), the wall bounce with
// its scrape sound, the hit feedback with its vibration pattern, and bad
// words from replays, the other console and car data run through whole race
// frames. The sound and the vibration start are recorded through linker
// wraps; expected values are worked by hand.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"

namespace {

std::vector<std::string> g_calls;

} // namespace

extern "C" {
void __wrap_play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair) {
    g_calls.push_back("se " + std::to_string(n) + " " + std::to_string(level) + " " + std::to_string(pan) + " " +
                      std::to_string(pair));
}
void __wrap_pad_start_pattern(int32_t port, int32_t motor, int32_t pattern) {
    g_calls.push_back("pad " + std::to_string(port) + " " + std::to_string(motor) + " " + std::to_string(pattern));
}
// The cars here stand on no course: the step that places them on one (and
// sets their wall contact from it) is left out, so the wall contacts the
// tests give them reach the surface step.
void __wrap_car_onto_segment(car_record *) {}
}

namespace {

constexpr uint16_t kPlayer0 = 0x110, kPlayer1 = 0x111;

struct CarStepsTest : ::testing::Test {
    int16_t saved_course = CourseIndex;
    uint16_t saved_cars = NumCars;
    uint32_t saved_mode = replay_input_mode;
    car_record *saved_race_cars[8];

    void SetUp() override {
        g_calls.clear();
        memcpy(saved_race_cars, race_cars, sizeof saved_race_cars);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        CourseIndex = 0;
        replay_input_mode = REPLAY_INPUT_OFF;
    }
    void TearDown() override {
        CourseIndex = saved_course;
        NumCars = saved_cars;
        replay_input_mode = saved_mode;
        memcpy(race_cars, saved_race_cars, sizeof saved_race_cars);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
    }
};

TEST_F(CarStepsTest, WheelSpinAndSteerLimit) {
    struct Case {
        int32_t spin, speed, spin_after;
    } spins[] = {
        {100, 10, 70}, {100, 64, 4004}, {100, 65, 4004}, {100, 2000, 4004},
        {0, -10, 30},  {4095, 0, 4095}, {0, -32767, 4093},   // 98,301 AND 4095
    };
    for (const Case &c : spins) {
        car_record &car = cpu_cars[0];
        car.wheel_spin = c.spin;
        car.speed = (int16_t)c.speed;
        car_wheel_spin_step(&car);
        EXPECT_EQ(car.wheel_spin, c.spin_after) << c.spin << " at " << c.speed;
    }
    struct Steer {
        int32_t in, out;
    } steers[] = {{4095, 4095}, {4096, 4096}, {5000, 4096}, {61440, 4096}, {0, 0},
                  {-4095, -4095}, {-4096, -4096}, {-61440, -4096}, {INT_MIN, -4096}};
    for (const Steer &s : steers) {
        cpu_cars[0].wheel_steer = s.in;
        car_wheel_spin_step(&cpu_cars[0]);
        EXPECT_EQ(cpu_cars[0].wheel_steer, s.out) << s.in;
    }
}

TEST_F(CarStepsTest, PushBackRunsOutAndDecays) {
    car_record &car = player_cars[0];
    car.flags = kPlayer0;
    car.driver.controlled.scrape_level = 128;
    car.push_x = 256, car.push_z = -64, car.push_active = 1, car.push_frames = 30;
    for (int frame = 1; frame <= 3; frame++) car_push_back_step(&car);
    // 256, 224, 196 and -64, -56, -49 taken off; each word x 7 >> 3.
    EXPECT_EQ(car.fine_x, -676);
    EXPECT_EQ(car.fine_z, 169);
    EXPECT_EQ(car.push_x, 171);
    EXPECT_EQ(car.push_z, -43);
    EXPECT_EQ(car.push_frames, 27);
    for (int frame = 4; frame <= 29; frame++) car_push_back_step(&car);
    EXPECT_EQ(car.push_active, 1);
    EXPECT_EQ(car.push_frames, 1);
    EXPECT_EQ(car.driver.controlled.scrape_level, 128);
    car_push_back_step(&car);
    EXPECT_EQ(car.push_active, 0);
    EXPECT_EQ(car.push_frames, 0);
    EXPECT_EQ(car.driver.controlled.scrape_level, 0);
    const int32_t x = car.fine_x, z = car.fine_z;
    car_push_back_step(&car);
    EXPECT_EQ(car.fine_x, x);
    EXPECT_EQ(car.fine_z, z);

    // A computer car's driver words are not a controlled car's: its push
    // ends without touching them.
    car_record &cpu = cpu_cars[0];
    cpu.flags = 2;
    memset(&cpu.driver, 0x5A, sizeof cpu.driver);
    const DriverWords before = cpu.driver;
    cpu.push_x = -8, cpu.push_active = 2, cpu.push_frames = 1;
    car_push_back_step(&cpu);
    EXPECT_EQ(cpu.push_active, 0);
    EXPECT_EQ(cpu.fine_x, 8);
    EXPECT_EQ(cpu.push_x, -7);
    EXPECT_EQ(memcmp(&cpu.driver, &before, sizeof before), 0);

    // Nothing runs without an active push with frames left.
    struct Idle {
        int16_t active, frames;
    } idle[] = {{0, 5}, {1, 0}, {2, -3}};
    for (const Idle &i : idle) {
        car_record c;
        memset(&c, 0, sizeof c);
        c.push_x = 100, c.push_active = i.active, c.push_frames = i.frames;
        car_push_back_step(&c);
        EXPECT_EQ(c.fine_x, 0) << i.active << " " << i.frames;
        EXPECT_EQ(c.push_x, 100);
        EXPECT_EQ(c.push_frames, i.frames);
    }
}

TEST_F(CarStepsTest, WallBounce) {
    // Road heading 0: the road direction is 2048 and the push direction
    // 3072 on the positive side (sin -4096, cos 0), 1024 on the negative
    // side. Heading 2048 meets the wall at 0, heading 1024 at 1024.
    struct Case {
        int32_t contact, speed, heading, lateral, road_heading;
        int32_t push_x, push_z, frames;
    } cases[] = {
        {1, 239, 2048, 10, 0, -7680, 0, 30},          // m 30
        {1, 240, 2048, 10, 0, -3072, 0, 30},          // m 12
        {2, 800, 2048, 10, 0, -3072, 0, 30},
        {1, 801, 2048, 10, 0, -1024, 0, 30},          // m = 0 + 4
        {1, 1000, 1024, 10, 0, -16896, 0, 30},        // m = 1000 x 4096 / 65536 + 4 = 66
        {1, 2000, 1024, 10, 0, -29696, 0, 30},        // m = 1800 x 4096 / 65536 + 4 = 116
        {1, 239, 2048, -10, 0, 7680, 0, 30},
        {1, -500, 2048, 10, 0, -7680, 0, 30},         // reversing: below 240
        {3, 239, 2048, 10, 0, -2048, 0, 15},          // m 8
        {9, 2000, 1024, -10, 0, 2048, 0, 15},
        {1, 239, 0, 10, 512, -5430, -5430, 30},       // direction 2560: sin and cos -2896
    };
    for (const Case &c : cases) {
        car_record &car = cpu_cars[0];
        memset(&car, 0, sizeof car);
        car.speed = (int16_t)c.speed;
        car.heading = (int16_t)c.heading;
        car.lateral = c.lateral;
        car.road_heading = (int16_t)c.road_heading;
        car_wall_bounce(&car, c.contact);
        EXPECT_EQ(car.push_x, c.push_x) << c.contact << " " << c.speed << " " << c.heading;
        EXPECT_EQ(car.push_z, c.push_z) << c.contact << " " << c.speed << " " << c.heading;
        EXPECT_EQ(car.push_frames, c.frames);
        EXPECT_EQ(car.push_active, 1);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CarStepsTest, WallBounceScrapeSound) {
    // The pan: cos(meeting angle) >> 6, negated on the negative side, + 64.
    struct Case {
        const char *what;
        car_record *car;
        uint16_t flags;
        uint32_t mode;
        int32_t contact, heading, lateral;
        const char *sound;
    } cases[] = {
        {"car 0 along the wall", &player_cars[0], kPlayer0, REPLAY_INPUT_OFF, 1, 2048, 10, "se 33 100 128 -1"},
        {"negative side", &player_cars[0], kPlayer0, REPLAY_INPUT_OFF, 1, 2048, -10, "se 33 100 0 -1"},
        {"head on, small push", &player_cars[1], kPlayer1, REPLAY_INPUT_RECORD, 5, 1024, 10, "se 33 50 64 -1"},
        {"recorded input playing back", &player_cars[0], kPlayer0, REPLAY_INPUT_PLAY, 1, 2048, 10, nullptr},
        {"car 0 not player-driven", &player_cars[0], 0x100, REPLAY_INPUT_OFF, 1, 2048, 10, nullptr},
        {"a computer car", &cpu_cars[0], 0x110, REPLAY_INPUT_OFF, 1, 2048, 10, nullptr},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        memset(c.car, 0, sizeof *c.car);
        c.car->flags = c.flags;
        c.car->heading = (int16_t)c.heading;
        c.car->lateral = c.lateral;
        c.car->speed = 100;
        replay_input_mode = c.mode;
        car_wall_bounce(c.car, c.contact);
        if (c.sound) {
            ASSERT_EQ(g_calls.size(), 1u) << c.what;
            EXPECT_EQ(g_calls[0], c.sound) << c.what;
        } else {
            EXPECT_TRUE(g_calls.empty()) << c.what;
        }
    }
}

TEST_F(CarStepsTest, HitFeedbackStrengthAndPattern) {
    // A car hit counts the full 1024: strength -((speed - 320) x 1024 / 4096).
    struct Case {
        int32_t speed, strength, pattern;
    } hits[] = {
        {319, 0, 0}, {320, 0, 0}, {719, -99, 0}, {720, -100, 1}, {1519, -299, 1}, {1520, -300, 2}, {-2000, 0, 0},
    };
    for (const Case &c : hits) {
        g_calls.clear();
        car_record &car = player_cars[0];
        memset(&car, 0, sizeof car);
        car.flags = kPlayer0;
        car.speed = (int16_t)c.speed;
        car.hit_strength = 1234;
        car_hit_feedback(HIT_CAR, &car);
        EXPECT_EQ(car.hit_kind, HIT_CAR);
        EXPECT_EQ(car.hit_timer, 30);
        EXPECT_EQ(car.hit_strength, c.strength) << c.speed;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], "pad 0 1 " + std::to_string(c.pattern)) << c.speed;
    }

    // A wall hit folds the angle between road heading and yaw to 0..1024.
    struct Wall {
        int32_t road_heading, yaw, speed, strength, pattern;
    } walls[] = {
        {0, 512, 1320, -125, 1},     // f 512
        {0, 1536, 1320, -125, 1},    // 1536 folds to 512
        {0, 2048, 1320, 0, 0},       // 2048 folds to 0
        {0, 1024, 1320, -250, 1},
        {100, 3696, 4416, -500, 2},  // 3596 apart: 500 the short way
        {0, 1024, 319, 0, 0},
    };
    for (const Wall &w : walls) {
        g_calls.clear();
        car_record &car = player_cars[1];
        memset(&car, 0, sizeof car);
        car.flags = kPlayer1;
        car.road_heading = (int16_t)w.road_heading;
        car.yaw = w.yaw;
        car.speed = (int16_t)w.speed;
        car_hit_feedback(HIT_WALL, &car);
        EXPECT_EQ(car.hit_kind, HIT_WALL);
        EXPECT_EQ(car.hit_strength, w.strength) << w.road_heading << " " << w.yaw;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], "pad 1 1 " + std::to_string(w.pattern));
    }

    // A landing: strength = landing frames x 8, pattern 0; computer cars
    // start no vibration.
    g_calls.clear();
    car_record &cpu = cpu_cars[3];
    cpu.flags = 0x111;
    cpu.landing_frames = 7;
    cpu.speed = 3000;
    car_hit_feedback(HIT_LANDING, &cpu);
    EXPECT_EQ(cpu.hit_kind, HIT_LANDING);
    EXPECT_EQ(cpu.hit_timer, 30);
    EXPECT_EQ(cpu.hit_strength, 56);
    EXPECT_TRUE(g_calls.empty());
    player_cars[0].flags = kPlayer0;
    player_cars[0].landing_frames = 20;
    car_hit_feedback(HIT_LANDING, &player_cars[0]);
    EXPECT_EQ(player_cars[0].hit_strength, 160);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "pad 0 1 0");
}

// The surface step's loss from slowing wheels, per course group
// {4, 4, 12, 4, 0, 0, 0, 0} of CourseIndex / 2, and the surface timer.
TEST_F(CarStepsTest, SurfaceLossAndTimer) {
    struct Case {
        const char *what;
        int16_t course;
        int32_t speed;
        uint8_t surfaces[4];
        uint16_t airborne;
        uint8_t timer;
        int32_t speed_after;
        uint8_t timer_after;
    } cases[] = {
        {"all wheels on the road", 0, 1000, {0, 0, 0, 0}, 0, 0, 1000, 0},
        {"one wheel airborne", 0, 1000, {1, 1, 0, 0}, 0x4, 0, 1000, 0},
        {"bit 8 alone is not a wheel", 0, 1000, {1, 0, 0, 0}, 0x100, 0, 996, 10},
        {"surface 2 only sets the timer", 0, 1000, {0, 2, 0, 0}, 0, 0, 1000, 10},
        {"speed 800", 0, 800, {1, 1, 1, 1}, 0, 0, 800, 0},
        {"speed 801, one wheel", 0, 801, {0, 0, 3, 0}, 0, 0, 797, 10},
        {"speed 801, four wheels", 0, 801, {3, 1, 5, 7}, 0, 0, 785, 10},
        {"course group 1", 3, 1000, {1, 1, 0, 0}, 0, 0, 992, 10},
        {"course group 2: 12 a wheel", 4, 1000, {1, 1, 2, 0}, 0, 0, 976, 10},
        {"course group 3", 6, 1000, {1, 0, 0, 0}, 0, 0, 996, 10},
        {"course 8: no loss", 8, 1000, {1, 1, 1, 1}, 0, 0, 1000, 10},
        {"a running timer stays", 0, 1000, {1, 0, 0, 0}, 0, 5, 996, 5},
        {"course 3 keeps it too", 3, 1000, {1, 0, 0, 0}, 0, 5, 996, 5},
        {"course 4 always sets it", 4, 1000, {1, 0, 0, 0}, 0, 5, 988, 10},
        {"course 5 always sets it", 5, 1000, {2, 0, 0, 0}, 0, 5, 1000, 10},
        {"course 5 while slow", 5, 700, {1, 0, 0, 0}, 0, 5, 700, 5},
        {"reversing", 0, -1000, {1, 1, 1, 1}, 0, 0, -1000, 0},
        {"course index 40", 40, 1000, {1, 1, 1, 1}, 0, 0, 1000, 10},
        {"course index 16", 16, 1000, {1, 1, 1, 1}, 0, 0, 1000, 10},
        {"course index -1", -1, 1000, {1, 1, 1, 1}, 0, 0, 1000, 10},
        {"course index -32768", -32768, 1000, {1, 1, 1, 1}, 0, 0, 1000, 10},
    };
    for (const Case &c : cases) {
        car_record &car = cpu_cars[1];
        memset(&car, 0, sizeof car);
        CourseIndex = c.course;
        car.speed = (int16_t)c.speed;
        memcpy(car.wheel_surfaces, c.surfaces, 4);
        car.airborne_wheels = c.airborne;
        car.surface_timer = c.timer;
        car_surface_step(&car);
        EXPECT_EQ(car.speed, c.speed_after) << c.what;
        EXPECT_EQ(car.surface_timer, c.timer_after) << c.what;
    }
}

// A wall contact above speed 160: a = the angle between 2048 - road heading
// and the heading, a' = (3a - 3072) / 5, speed = (100 - q sin a' / 4096) x
// speed / 100. Heading 170 on road heading 0 gives a = 1878, a' = 512 and
// sin a' = 2896; heading 1024 gives a = 1024, a' = 0.
TEST_F(CarStepsTest, WallContactCostsSpeed) {
    struct Case {
        const char *what;
        bool player;
        uint16_t contact;
        int32_t speed, heading, limit, top_speed256, drive_force;
        int32_t speed_after, drive_force_after, drive_after;
        int16_t scrape_after;
    } cases[] = {
        // Computer car, top speed 1000: q = 30000 / 1001 = 29; 29 x 2896 / 4096 = 20.
        {"computer car", false, 8, 1000, 170, 0, 1000 * 256, 0, 800, 0, 0, 0},
        {"computer car at 161", false, 8, 161, 170, 0, 1000 * 256, 0, 157, 0, 0, 0},   // q 4: 98 x 161 / 100
        {"computer car at 160", false, 8, 160, 170, 0, 1000 * 256, 0, 160, 0, 0, 0},
        {"computer car head on", false, 8, 1000, 1024, 0, 1000 * 256, 0, 1000, 0, 0, 0},
        // The angle term changes sign below a = 1024: a = 170 gives a' = -512,
        // which would add a fifth of the speed; a wall never adds speed or drive.
        {"computer car, a' -512", false, 8, 1000, 1878, 0, 1000 * 256, 0, 1000, 0, 0, 0},
        {"player car, a' -512", true, 8, 1000, 1878, 2190, 0, 10000, 1000, 10000, 15000, 128},
        // Player car, limit 2190: q = 58000 / 2191 = 26; (26 x 2896) >> 12 = 18.
        {"player car above 760", true, 8, 1000, 170, 2190, 0, 10000, 820, 8200, 15000, 128},
        {"player car at 761", true, 8, 761, 170, 2190, 0, 10000, 654, 8600, 15000, 128},   // q 20: 14
        {"player car at 760", true, 8, 760, 170, 2190, 0, 10000, 653, 10000, 20000, 0},    // q 20: 14
        {"player car at 700", true, 8, 700, 170, 2190, 0, 10000, 616, 10000, 20000, 0},   // q 18: 12
        {"limit -1 from car data", true, 8, 1000, 170, -1, 0, 10000, 1000, 10000, 15000, 128},
        {"top speed -1 from car data", false, 8, 1000, 170, 0, -256, 0, 1000, 0, 0, 0},
    };
    for (const Case &c : cases) {
        car_record &car = c.player ? player_cars[0] : cpu_cars[0];
        memset(&car, 0, sizeof car);
        car.flags = c.player ? kPlayer0 : 2;
        car.wall_contact = c.contact;
        car.speed = (int16_t)c.speed;
        car.heading = (int16_t)c.heading;
        car.drive_force = c.drive_force;
        if (c.player) {
            car.driver.controlled.drive_force_limit = c.limit;
            car.driver.controlled.drive = 20000;
        } else {
            car.driver.cpu.block.top_speed256 = c.top_speed256;
        }
        car_surface_step(&car);
        EXPECT_EQ(car.speed, c.speed_after) << c.what;
        EXPECT_EQ(car.drive_force, c.drive_force_after) << c.what;
        if (c.player) {
            EXPECT_EQ(car.driver.controlled.drive, c.drive_after) << c.what;
            EXPECT_EQ(car.driver.controlled.scrape_level, c.scrape_after) << c.what;
        }
        // A contact word of only bit 3 (another car) is not a wall hit.
        EXPECT_EQ(car.hit_kind, 0) << c.what;
        EXPECT_EQ(car.push_active, 0) << c.what;
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CarStepsTest, WallHitRunsFeedbackAndBounce) {
    // Player car 0 hits the wall on its positive side at 1000, meeting it at
    // 1878 (sin 1056, cos -3958): the feedback (road heading 0, yaw 170: f
    // 170, strength -(680 x 170 / 4096) = -28), the bounce (m = 1000 x 1056
    // / 65536 + 4 = 20) with its sound (pan (-3958 >> 6) + 64 = 2), then the
    // speed scaled by the wall (q 26: 820) and, still above 800, the slowing
    // wheel (4: 816).
    car_record &car = player_cars[0];
    car.flags = kPlayer0;
    car.wall_contact = 1;
    car.speed = 1000;
    car.heading = 170;
    car.yaw = 170;
    car.lateral = 40;
    car.driver.controlled.drive_force_limit = 2190;
    car.driver.controlled.drive = 20000;
    car.drive_force = 10000;
    car.wheel_surfaces[3] = 1;
    car_surface_step(&car);
    EXPECT_EQ(car.hit_kind, HIT_WALL);
    EXPECT_EQ(car.hit_timer, 30);
    EXPECT_EQ(car.hit_strength, -28);
    EXPECT_EQ(car.push_active, 1);
    EXPECT_EQ(car.push_frames, 30);
    EXPECT_EQ(car.push_x, -5120);
    EXPECT_EQ(car.push_z, 0);
    EXPECT_EQ(car.speed, 816);
    EXPECT_EQ(car.drive_force, 8200);
    EXPECT_EQ(car.driver.controlled.drive, 15000);
    EXPECT_EQ(car.driver.controlled.scrape_level, 128);
    EXPECT_EQ(car.surface_timer, 10);
    const std::vector<std::string> expected = {"pad 0 1 0", "se 33 100 2 -1"};
    EXPECT_EQ(g_calls, expected);
}

// Bad words from replays, the other console and car data, through whole
// race frames with the real handlers: never more than 8 cars, no loss off
// the course table, no division by a zero divisor.
TEST_F(CarStepsTest, BadInputThroughRaceFrames) {
    struct Case {
        const char *what;
        uint16_t cars;
        int16_t course;
        int32_t limit, top_speed256;
    } cases[] = {
        {"nine cars", 9, 0, 2190, 1000 * 256},
        {"65535 cars", 65535, 0, 2190, 1000 * 256},
        {"course index 40", 8, 40, 2190, 1000 * 256},
        {"course index -7", 8, -7, 2190, 1000 * 256},
        {"drive force limit -1", 8, 0, -1, 1000 * 256},
        {"lowest drive force limit", 8, 0, INT_MIN, 1000 * 256},
        {"highest drive force limit", 8, 0, INT_MAX, 1000 * 256},
        {"top speed -1", 8, 0, 2190, -200},
        {"lowest top speed", 8, 0, 2190, INT_MIN},
    };
    for (const Case &c : cases) {
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        race_cars[0] = &player_cars[0];
        for (int i = 1; i < 8; i++) race_cars[i] = &cpu_cars[i - 1];
        NumCars = c.cars;
        CourseIndex = c.course;
        for (int i = 0; i < 8; i++) {
            car_record &car = *race_cars[i];
            car.flags = i == 0 ? kPlayer0 : (uint16_t)(i | 0x100);
            car.speed = 2000;
            car.wheelbase = 40;
            car.wall_contact = 1;
            car.heading = 170;
            car.wheel_surfaces[0] = 1;
            car.fine_x = INT_MAX;   // moves past the end of 32 bits
            car.velocity_x = 1;
            if (i == 0) car.driver.controlled.drive_force_limit = c.limit;
            else car.driver.cpu.block.top_speed256 = c.top_speed256;
        }
        for (int frame = 0; frame < 3; frame++) race_update(RACE_UPDATE_GRAND_PRIX);
        for (int i = 0; i < 8; i++) {
            // Every car of the 8 ran: its wheels turned three times.
            EXPECT_EQ(race_cars[i]->wheel_spin, 4096 - 3 * 192) << c.what << " car " << i;
            EXPECT_EQ(race_cars[i]->hit_kind, HIT_WALL) << c.what;
        }
    }
    // A course index outside the table costs no speed on a slowing surface;
    // the surface timer is still set.
    memset(&cpu_cars[0], 0, sizeof cpu_cars[0]);
    race_cars[0] = &cpu_cars[0];
    NumCars = 1;
    CourseIndex = 40;
    cpu_cars[0].flags = 2;
    cpu_cars[0].speed = 1000;
    cpu_cars[0].wheel_surfaces[0] = cpu_cars[0].wheel_surfaces[1] = 1;
    race_update(RACE_UPDATE_DEMO);
    EXPECT_EQ(cpu_cars[0].speed, 1000);
    EXPECT_EQ(cpu_cars[0].surface_timer, 9);   // 10, then a frame of the surface wobble
}

} // namespace
