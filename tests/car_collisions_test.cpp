// Cars against each other: which cars are tested (lap distance, lateral
// distance, heights by airborne wheels, none in the time attack), a hit from
// behind, a car running into the handled one and a hit from the side (a
// corner hit) with their pushes and the speed exchange for a computer and a
// player's car, a point on the rear side line that leaves by that side, the
// hit feedback by region and kind and the crash sound;
// the hit reaction (wall, pitch and landing wobbles, the surface wobble and
// vibration); the road-side rumble. Cars are squares of contact points set
// by hand; hits, sounds and vibration starts are recorded through wraps.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cars_on_road_fixture.h"
#include "game/race/car_collisions.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"
#include "test_course.h"

namespace {

std::vector<std::string> g_calls;

std::string Name(const car_record *car) {
    if (car >= &player_cars[0] && car < &player_cars[2]) return "P" + std::to_string(car - player_cars);
    if (car >= &cpu_cars[0] && car < &cpu_cars[11]) return "C" + std::to_string(car - cpu_cars);
    return "?";
}

std::string Join(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values) s += " " + std::to_string(v);
    return s;
}

} // namespace

extern "C" {
void __real_car_hit_feedback(int32_t kind, car_record *car);
void __wrap_car_hit_feedback(int32_t kind, car_record *car) {
    g_calls.push_back("hit" + Join({kind}) + " " + Name(car));
    __real_car_hit_feedback(kind, car);
}
void __wrap_play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair) {
    g_calls.push_back("se" + Join({n, level, pan, pair}));
}
void __wrap_set_loop_level(int32_t n, int32_t left, int32_t right) {
    g_calls.push_back("loop" + Join({n, left, right}));
}
void __wrap_pad_start_pattern(int32_t port, int32_t motor, int32_t pattern) {
    g_calls.push_back("pad" + Join({port, motor, pattern}));
}
}

namespace {

struct CollisionTest : ::testing::Test {
    kvroad::SavedWords saved;
    uint32_t saved_replay = replay_input_mode;

    void SetUp() override {
        g_calls.clear();
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        GameModeType = 1;
        region_id = 0;
        lap_length = 35000;
        replay_input_mode = REPLAY_INPUT_OFF;
    }
    void TearDown() override { replay_input_mode = saved_replay; }

    // A square car of +-40 (quarter units) at quarter position (4000, z),
    // yaw and heading 0, corner angles 896 and 1152; `half` is the half
    // width of its contact points (the half length is 40, or `length`).
    static void Square(car_record &car, int32_t x, int32_t z, int16_t half = 40, int16_t length = 40) {
        const int16_t xs[4] = {(int16_t)-half, half, (int16_t)-half, half};
        const int16_t zs[4] = {length, length, (int16_t)-length, (int16_t)-length};
        for (int i = 0; i < 4; i++) {
            car.contact[i].x = xs[i];
            car.contact[i].z = zs[i];
            car.contact_offsets[i] = {xs[i], zs[i]};
        }
        car.quarter_x = x;
        car.quarter_z = z;
        car.fine_x = x * 64;
        car.fine_z = z * 64;
        car.corner_angles[0] = 896;
        car.corner_angles[1] = 1152;
        car.lap_position = 1000;
    }
    // The handled car a (+-40) and b (+-30 wide) `dz` ahead of it, racing
    // in slots 0 and 1.
    static void Pair(car_record &a, car_record &b, int32_t dx, int32_t dz, int16_t b_length = 40) {
        Square(a, 4000, 8000);
        Square(b, 4000 + dx, 8000 + dz, 30, b_length);
        race_cars[0] = &a;
        race_cars[1] = &b;
        NumCars = 2;
    }
};

TEST_F(CollisionTest, WhichCarsAreTested) {
    struct Case {
        const char *what;
        int32_t lap, lateral, height;
        uint16_t airborne;         // a's airborne bits (b's are 0)
        uint16_t kind;
        bool tested;
    } cases[] = {
        {"together", 0, 0, 0, 0, 1, true},
        {"199 ahead", 199, 0, 0, 0, 1, true},
        {"200 ahead", 200, 0, 0, 0, 1, false},
        {"199 behind", -199, 0, 0, 0, 1, true},
        {"200 behind", -200, 0, 0, 0, 1, false},
        {"99 across", 0, 99, 0, 0, 1, true},
        {"100 across", 0, -100, 0, 0, 1, false},
        {"59 apart on the ground", 0, 0, 59, 0, 1, true},
        {"60 apart on the ground", 0, 0, -60, 0, 1, false},
        {"25 apart, one airborne", 0, 0, 25, 1, 1, true},
        {"26 apart, one airborne", 0, 0, 26, 1, 1, false},
        {"30 apart, one airborne", 0, 0, 30, 1, 1, false},
        {"time attack", 0, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        memset(cpu_cars, 0, sizeof cpu_cars);
        car_record &a = cpu_cars[0], &b = cpu_cars[1];
        Pair(a, b, 0, 30);
        b.lap_position = 1000 + c.lap;
        b.lateral = c.lateral;
        b.y = c.height;
        a.airborne_wheels = c.airborne;
        GameModeType = c.kind;
        car_collisions(&a);
        EXPECT_EQ(b.push_frames == 15, c.tested) << c.what;
        EXPECT_EQ((b.wall_contact & 8) != 0, c.tested) << c.what;
    }
    // An absent car is never tested.
    memset(cpu_cars, 0, sizeof cpu_cars);
    Pair(cpu_cars[0], cpu_cars[1], 0, 30);
    cpu_cars[1].absent = -1;
    car_collisions(&cpu_cars[0]);
    EXPECT_EQ(cpu_cars[1].push_frames, 0);
}

TEST_F(CollisionTest, AComputerCarRunsIntoTheCarAhead) {
    // b stands 30 ahead: its centre lies 10 inside a's front side, then
    // (b pushed 10 on) its rear right corner 40 inside. a ran into b: b
    // gets (1000 + 500) / 2, a bounces back with -(750 x 99) / 100; on the
    // second point a is already reversing.
    car_record &a = cpu_cars[0], &b = cpu_cars[1];
    Pair(a, b, 0, 30);
    a.speed = 1000;
    b.speed = 500;
    car_collisions(&a);
    EXPECT_EQ(b.speed, 750);
    EXPECT_EQ(a.speed, -742);
    EXPECT_EQ(b.quarter_z, 8080);
    EXPECT_EQ(b.fine_z, 8080 * 64);
    EXPECT_EQ(b.wall_contact, 8);
    EXPECT_EQ(a.wall_contact, 0);
    EXPECT_EQ(a.push_active, 2);
    EXPECT_EQ(a.push_frames, 15);
    EXPECT_EQ(a.push_z, 2560);
    EXPECT_EQ(b.push_z, -2560);
    const std::vector<std::string> expected = {"hit 8 C1", "hit 8 C0"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(CollisionTest, APlayersCarRunsIntoTheCarAhead) {
    car_record &a = player_cars[0], &b = cpu_cars[1];
    Pair(a, b, 0, 30);
    a.flags = 0x110;
    a.speed = 1000;
    a.previous_speed = 1000;
    a.drive_force = 1000;
    a.driver.controlled.drive = 20000;
    b.speed = 500;
    car_collisions(&a);
    // Two hits: 750 and 712, then (712 + 750) / 2 = 731 and 694.
    EXPECT_EQ(b.speed, 731);
    EXPECT_EQ(a.speed, 694);
    EXPECT_EQ(a.drive_force, 846);             // 1000 x 92 / 100 twice
    EXPECT_EQ(a.driver.controlled.drive, 10000);
    EXPECT_EQ(a.driver.controlled.scrape_level, 64);
    // Feedback for both (strength -(694 - 320) x 1024 / 4096 = -93:
    // pattern 0), then the crash: level (1000 - 694) / 8 + 60, pan 64 + 80 / 2.
    const std::vector<std::string> expected = {"hit 8 C1", "hit 8 P0", "pad 0 1 0", "se 33 98 104 -1"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(CollisionTest, ACarRunsIntoTheHandledOneFromBehind) {
    // b 30 behind runs into a: the exchange goes the other way.
    car_record &a = cpu_cars[0], &b = cpu_cars[1];
    Pair(a, b, 0, -30);
    a.speed = 500;
    b.speed = 1000;
    car_collisions(&a);
    EXPECT_EQ(a.speed, 750);
    EXPECT_EQ(b.speed, -742);
    EXPECT_EQ(b.quarter_z, 8000 - 80);

    // A player's car behind: it loses drive; the computer car it hits
    // keeps its words.
    memset(cpu_cars, 0, sizeof cpu_cars);
    car_record &p = player_cars[1];
    Pair(a, p, 0, -30);
    p.flags = 0x111;
    p.speed = 1000;
    p.drive_force = 1000;
    a.speed = 500;
    car_collisions(&a);
    EXPECT_EQ(a.speed, 731);
    EXPECT_EQ(p.speed, 694);
    EXPECT_EQ(p.drive_force, 846);
    EXPECT_EQ(p.driver.controlled.drive, -10000);
    DriverWords untouched;
    memset(&untouched, 0, sizeof untouched);
    EXPECT_EQ(memcmp(&a.driver, &untouched, sizeof untouched), 0);
}

TEST_F(CollisionTest, ACornerHitPushesBothAndKeepsTheSpeeds) {
    car_record &a = cpu_cars[0], &b = cpu_cars[1];
    Pair(a, b, 55, 0, 35);
    a.speed = 1000;
    b.speed = 500;
    car_collisions(&a);
    EXPECT_EQ(a.speed, 1000);
    EXPECT_EQ(b.speed, 500);
    EXPECT_EQ(a.push_frames, 15);
    EXPECT_EQ(b.push_frames, 15);
    EXPECT_EQ(a.push_active, 2);
    EXPECT_EQ(b.push_active, 2);
    EXPECT_EQ(b.quarter_x, 4000 + 70);         // pushed out of a's right side by 15
}

TEST_F(CollisionTest, APointOnTheRearSideLineLeavesByTheRearSide) {
    // Two cars 200 wide and 40 long, side by side in yaw: b stands 40
    // behind a and 20 to its right, so b's front left corner (-80, -20)
    // lies on a's rear side line and its push runs out backwards and to
    // the right: (-458, 916) before the fit. It leaves by a's rear side,
    // whose depth is how far a's rear contact offsets stand from the
    // point. Read by the right side, 180 deep over 458, the push would be
    // (-11340, 23040) and b thrown 360 back over the two points it has on
    // that line.
    struct Case {
        const char *what;
        int16_t rear;              // a's rear contact offsets (its contact points stay at -20)
        int32_t push_x, push_z;    // b's push-back
    } cases[] = {
        {"on the rear side line", -20, 0, 0},
        {"2 behind it", -18, -62, 128},
        {"2 inside it", -22, -62, 128},
    };
    for (const Case &c : cases) {
        memset(cpu_cars, 0, sizeof cpu_cars);
        car_record &a = cpu_cars[0], &b = cpu_cars[1];
        Square(a, 4000, 8000, 100, 20);
        Square(b, 4020, 7960, 100, 20);
        a.contact_offsets[2].z = a.contact_offsets[3].z = c.rear;
        race_cars[0] = &a;
        race_cars[1] = &b;
        NumCars = 2;
        car_collisions(&a);
        EXPECT_EQ(b.push_frames, 15) << c.what;
        EXPECT_EQ(b.push_x, c.push_x) << c.what;
        EXPECT_EQ(b.push_z, c.push_z) << c.what;
        EXPECT_EQ(a.push_x, -c.push_x) << c.what;
        EXPECT_EQ(b.quarter_x, 4020 - c.push_x / 64) << c.what;
        EXPECT_EQ(b.quarter_z, 7960 - c.push_z / 64) << c.what;
    }
}

TEST_F(CollisionTest, HitFeedbackByRegionAndKind) {
    struct Case {
        int32_t region;
        uint16_t kind;
        bool handled_too;
    } cases[] = {{0, 1, true}, {1, 1, false}, {1, 2, true}, {1, 3, true}, {1, 4, true}, {1, 5, false}, {1, 6, false}};
    for (const Case &c : cases) {
        g_calls.clear();
        memset(cpu_cars, 0, sizeof cpu_cars);
        region_id = c.region;
        GameModeType = c.kind;
        car_record &a = cpu_cars[0], &b = cpu_cars[1];
        Pair(a, b, 0, 30);
        car_collisions(&a);
        std::vector<std::string> expected = {"hit 8 C1"};
        if (c.handled_too) expected.push_back("hit 8 C0");
        EXPECT_EQ(g_calls, expected) << c.region << " " << c.kind;
    }
    // A car whose hit still runs gets no new feedback.
    g_calls.clear();
    memset(cpu_cars, 0, sizeof cpu_cars);
    region_id = 0;
    Pair(cpu_cars[0], cpu_cars[1], 0, 30);
    cpu_cars[1].hit_timer = 12;
    car_collisions(&cpu_cars[0]);
    EXPECT_EQ(g_calls, std::vector<std::string>{"hit 8 C0"});
}

TEST_F(CollisionTest, QuadPointsAreTheMidpointsAndTheCentre) {
    const QuadPoint corners[4] = {{-40, 40}, {40, 40}, {40, -41}, {-40, -41}};
    for (int i = 0; i < 4; i++) collision_quads[1][1 + i] = corners[i];
    car_quad_points(1);
    EXPECT_EQ(collision_quads[1][0].x, 0);
    EXPECT_EQ(collision_quads[1][0].z, -1);    // -2 >> 2
    EXPECT_EQ(collision_quads[1][5].z, 40);
    EXPECT_EQ(collision_quads[1][6].x, 40);
    EXPECT_EQ(collision_quads[1][6].z, -1);    // (40 - 41) >> 1
    EXPECT_EQ(collision_quads[1][8].x, -40);
}

// ---- hit reaction ----

TEST_F(CollisionTest, AWallHitsWobbleRunsThirtyFrames) {
    // u = 29: a = -200 x 29, a7 = -45, w = (sine(11878) x -45) >> 11 = 52.
    car_record &car = cpu_cars[0];
    car.hit_kind = 2;
    car.hit_timer = 30;
    car.hit_strength = -200;
    car_hit_reaction(&car);
    EXPECT_EQ(car.hit_timer, 29);
    EXPECT_EQ(car.hit_reaction[3], 52);
    EXPECT_EQ(car.sway_roll, 52);
    for (int f = 1; f < 29; f++) car_hit_reaction(&car);
    EXPECT_EQ(car.hit_timer, 1);
    EXPECT_EQ(car.hit_kind, 2);
    car_hit_reaction(&car);
    EXPECT_EQ(car.hit_timer, 0);
    EXPECT_EQ(car.hit_kind, 0);
    for (int16_t w : car.hit_reaction) EXPECT_EQ(w, 0);

    // Airborne, the stored roll wobble is used.
    car.hit_kind = 8;
    car.hit_timer = 30;
    car.hit_reaction[3] = 9;
    car.airborne_wheels = 4;
    car.sway_roll = 0;
    car_hit_reaction(&car);
    EXPECT_EQ(car.sway_roll, 9);
}

TEST_F(CollisionTest, PitchAndLandingWobbles) {
    struct Case {
        uint8_t kind;
        int16_t pitch, roll;       // sway added
        int16_t words[4];
    } cases[] = {
        {3, 7, 0, {0, 0, 7, 0}},               // a7 + w
        {5, 1, 15, {7, 15, 0, 0}},             // wobble 7 (sway pitch + 7 / 4); e = (52 - 22) / 2
        {1, 1, 15, {7, 15, 0, 0}},
        {6, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        car_record &car = player_cars[0];
        memset(&car, 0, sizeof car);
        car.hit_kind = c.kind;
        car.hit_timer = 30;
        car.hit_strength = -200;
        car.landing_frames = 30;
        car_hit_reaction(&car);
        EXPECT_EQ(car.sway_pitch, c.pitch) << (int)c.kind;
        EXPECT_EQ(car.sway_roll, c.roll) << (int)c.kind;
        for (int i = 0; i < 4; i++) EXPECT_EQ(car.hit_reaction[i], c.words[i]) << (int)c.kind << " " << i;
        if (c.kind == 1) EXPECT_EQ(g_calls, std::vector<std::string>{"se 40 100 64 -1"});
        else EXPECT_TRUE(g_calls.empty()) << (int)c.kind;
    }
    // Played back, the landing is silent.
    g_calls.clear();
    replay_input_mode = REPLAY_INPUT_PLAY;
    car_record &car = player_cars[0];
    car.hit_kind = 1;
    car.hit_timer = 30;
    car_hit_reaction(&car);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CollisionTest, TheSurfaceWobbleAndVibration) {
    // A computer car: w = (((1000 >> 2) x 4) >> 7) x sine(1638) >> 11 = 8.
    car_record &cpu = cpu_cars[0];
    cpu.speed = 1000;
    cpu.surface_timer = 4;
    car_hit_reaction(&cpu);
    EXPECT_EQ(cpu.hit_reaction[3], 8);
    EXPECT_EQ(cpu.sway_roll, 8);
    EXPECT_EQ(cpu.surface_timer, 3);
    // Airborne, the stored wobble.
    cpu.airborne_wheels = 1;
    car_hit_reaction(&cpu);
    EXPECT_EQ(cpu.sway_roll, 16);
    // Run out: the wobble ends.
    cpu.surface_timer = 0;
    car_hit_reaction(&cpu);
    EXPECT_EQ(cpu.hit_reaction[3], 0);
    EXPECT_TRUE(g_calls.empty());

    // A player's car vibrates while the timer runs and stops after.
    car_record &p = player_cars[1];
    p.flags = 0x111;
    p.speed = 1000;
    p.surface_timer = 2;
    car_hit_reaction(&p);
    car_hit_reaction(&p);
    car_hit_reaction(&p);
    EXPECT_EQ(p.sway_roll, 0);
    const std::vector<std::string> expected = {"pad 1 1 1", "pad 1 1 1", "pad 1 0 0"};
    EXPECT_EQ(g_calls, expected);
}

// ---- road-side rumble ----

TEST_F(CollisionTest, RoadSideRumble) {
    kvcourse::Install();
    const std::vector<kvdata::TrackSegment> &ring = kvcourse::TestCourse().segments;
    // Table 4: 1260..1300 the negative side (1), 650..700 the positive (2),
    // 80..120 both (3); none elsewhere.
    struct Case {
        int32_t segment;
        int16_t lateral_fraction, speed;
        int32_t turn;              // the car's yaw from the road's 2048 - h
        int32_t left, right;
    } cases[] = {
        {500, -1024, 1000, 0, 0, 0},           // no entry
        {100, 255, 1000, 0, 0, 0},             // the middle of the road
        {100, -255, 1000, 0, 0, 0},
        {100, -1024, 1000, 0, 126, 0},         // e = -768,000 / 7665 -> -63
        {100, -1024, 1000, 1024, 63, 63},      // across: cos 0
        {670, 512, 100, 0, 0, 6},              // e = 25,600 / 7665 = 3
        {1280, 512, 100, 0, 0, 0},             // the positive side has no rumble here
        {1280, -512, 100, 0, 6, 0},
        {100, 300, 100, 0, 0, 0},              // e = 0
    };
    for (const Case &c : cases) {
        g_calls.clear();
        car_record &car = player_cars[0];
        car.segment = c.segment;
        car.lateral_fraction = c.lateral_fraction;
        car.speed = c.speed;
        car.yaw = (2048 - ring[(size_t)c.segment].heading + c.turn) & 4095;
        road_side_sound(&car, 2);
        EXPECT_EQ(g_calls, std::vector<std::string>{"loop" + Join({2, c.left, c.right})}) << c.segment;
    }
    // A table value of 0 means both sides.
    uint8_t table[8] = {0xDB, 0x05, 0, 0, 0, 0, 0, 0};   // segments 1499 down to 0: 0
    course_tables.tables[4] = table;
    course_tables.counts[4] = 1;
    g_calls.clear();
    car_record &car = player_cars[0];
    car.segment = 670;
    car.lateral_fraction = 512;
    car.speed = 100;
    car.yaw = (2048 - ring[670].heading) & 4095;
    road_side_sound(&car, 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"loop 1 0 6"});
}

} // namespace
