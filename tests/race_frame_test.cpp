// The race frame's order: whose controls each update type reads and
// whether the computer cars run, the eleven handlers and the surface step
// over the present cars in slot order with the slot word set for each call,
// absent cars, a handler that ends the race for cars, the car count taken as
// at most 8, and the computer cars' wall reaction by region and update type.
// Every step the frame calls is recorded through linker wraps instead of run.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_body.h"
#include "game/race/car_collisions.h"
#include "game/race/car_motion.h"
#include "game/race/car_road.h"
#include "game/race/race_frame.h"

namespace {

std::vector<std::string> g_log;
// Called with the slot of each handler call, for a handler that changes the
// car count.
void (*g_on_suspension)(int32_t slot) = nullptr;

// A car by its place in the two record arrays: P0, P1, C0 .. C10.
std::string Name(const car_record *car) {
    if (car >= &player_cars[0] && car < &player_cars[2]) return "P" + std::to_string(car - player_cars);
    if (car >= &cpu_cars[0] && car < &cpu_cars[11]) return "C" + std::to_string(car - cpu_cars);
    return "?";
}

void Log(const char *what, car_record *car) {
    g_log.push_back(std::string(what) + " " + Name(car) + "@" + std::to_string(current_car_slot));
}

} // namespace

extern "C" {
void __wrap_car_wheel_spin_step(car_record *car) { Log("h0", car); }
void __wrap_car_suspension_step(car_record *car) {
    Log("h1", car);
    if (g_on_suspension) g_on_suspension(current_car_slot);
}
void __wrap_car_push_back_step(car_record *car) { Log("h2", car); }
void __wrap_car_motion_step(car_record *car) { Log("h3", car); }
void __wrap_car_course_distance_step(car_record *car) { Log("h4", car); }
void __wrap_car_contact_points(car_record *car) { Log("h5", car); }
void __wrap_car_onto_segment(car_record *car) { Log("h6", car); }
void __wrap_car_surface_step(car_record *car) { Log("surface", car); }
void __wrap_car_collisions(car_record *car) { Log("h7", car); }
void __wrap_car_hit_reaction(car_record *car) { Log("h8", car); }
void __wrap_car_road_position(car_record *car) { Log("h9", car); }
void __wrap_car_wheel_step(car_record *car) { Log("h10", car); }
void __wrap_read_car_input(car_record *car, int32_t slot) {
    g_log.push_back("read " + Name(car) + " " + std::to_string(slot));
}
void __wrap_player_car_control(car_record *car, int32_t slot) {
    g_log.push_back("control " + Name(car) + " " + std::to_string(slot));
}
void __wrap_cpu_cars_update(void) { g_log.push_back("cpu"); }
int32_t __wrap_car_track_position(car_record *car) {
    g_log.push_back("track " + Name(car));
    car->lateral_fraction = 300;
    return 300;
}
}

namespace {

struct RaceFrameTest : ::testing::Test {
    uint16_t saved_cars = NumCars, saved_kind = GameModeType;
    int32_t saved_region = region_id;
    car_record *saved_race_cars[8];

    void SetUp() override {
        memcpy(saved_race_cars, race_cars, sizeof saved_race_cars);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        g_log.clear();
        g_on_suspension = nullptr;
        region_id = 0;
        GameModeType = 1;
        // Four cars: P0, P1, C0, C1.
        memset(race_cars, 0, sizeof race_cars);
        race_cars[0] = &player_cars[0];
        race_cars[1] = &player_cars[1];
        race_cars[2] = &cpu_cars[0];
        race_cars[3] = &cpu_cars[1];
        NumCars = 4;
    }
    void TearDown() override {
        NumCars = saved_cars;
        GameModeType = saved_kind;
        region_id = saved_region;
        memcpy(race_cars, saved_race_cars, sizeof saved_race_cars);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
    }

    // The log up to the first handler call.
    std::vector<std::string> Controls() const {
        std::vector<std::string> out;
        for (const std::string &line : g_log) {
            if (line.rfind("h0 ", 0) == 0) break;
            out.push_back(line);
        }
        return out;
    }
    // The handler and surface calls of the log.
    std::vector<std::string> Handlers() const {
        std::vector<std::string> out;
        for (const std::string &line : g_log)
            if (line[0] == 'h' || line.rfind("surface", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(RaceFrameTest, HandlerTable) {
    const car_handler expected[CAR_HANDLER_SLOTS + 1] = {
        car_wheel_spin_step, car_suspension_step, car_push_back_step, car_motion_step,
        car_course_distance_step, car_contact_points, car_onto_segment, car_collisions,
        car_hit_reaction, car_road_position, car_wheel_step, nullptr,
    };
    for (int i = 0; i <= CAR_HANDLER_SLOTS; i++) EXPECT_EQ(car_update_handlers[i], expected[i]) << "slot " << i;
}

TEST_F(RaceFrameTest, UpdateTypes) {
    using Lines = std::vector<std::string>;
    const Lines car0 = {"read P0 0", "control P0 0"};
    const Lines cars01 = {"read P0 0", "control P0 0", "read P1 1", "control P1 1"};
    const Lines plus_cpu0 = {"read P0 0", "control P0 0", "cpu"};
    const Lines plus_cpu01 = {"read P0 0", "control P0 0", "read P1 1", "control P1 1", "cpu"};
    struct Case {
        int32_t type;
        Lines controls;
    } cases[] = {
        {0, car0},
        {1, plus_cpu0},
        {2, cars01},
        {3, plus_cpu01},
        {4, {"read P0 0", "read P1 1", "read C0 2", "read C1 3", "control P0 0", "control P1 1", "control C0 2",
             "control C1 3"}},
        {5, {"cpu"}},
        {6, plus_cpu0},
        {7, car0},
        {-1, car0},
        {0x10001, car0},
    };
    for (const Case &c : cases) {
        g_log.clear();
        race_update(c.type);
        EXPECT_EQ(Controls(), c.controls) << "type " << c.type;
    }

    // Link battle: every car's record is read, absent or not; only the
    // present cars drive.
    cpu_cars[0].absent = -1;
    g_log.clear();
    race_update(RACE_UPDATE_LINK);
    const Lines link = {"read P0 0",    "read P1 1",    "read C0 2",   "read C1 3",
                        "control P0 0", "control P1 1", "control C1 3"};
    EXPECT_EQ(Controls(), link);

    // Two players with one car racing: the second is not there to read.
    NumCars = 1;
    g_log.clear();
    race_update(RACE_UPDATE_VERSUS);
    EXPECT_EQ(Controls(), car0);
}

TEST_F(RaceFrameTest, HandlersRunInOrderOverPresentCars) {
    // C0 (slot 2) is absent although it lies inside the four cars.
    cpu_cars[0].absent = -1;
    race_update(RACE_UPDATE_DEMO);
    std::vector<std::string> expected;
    auto each = [&](const std::string &what) {
        expected.push_back(what + " P0@0");
        expected.push_back(what + " P1@1");
        expected.push_back(what + " C1@3");
    };
    for (int i = 0; i <= 6; i++) each("h" + std::to_string(i));
    each("surface");
    for (int i = 7; i <= 10; i++) each("h" + std::to_string(i));
    EXPECT_EQ(Handlers(), expected);
}

TEST_F(RaceFrameTest, CarCount) {
    // A handler that lowers the car count ends every later loop early; the
    // loop it runs in stops at once too.
    g_on_suspension = [](int32_t slot) {
        if (slot == 1) NumCars = 1;
    };
    race_update(RACE_UPDATE_DEMO);
    std::vector<std::string> expected = {"h0 P0@0", "h0 P1@1", "h0 C0@2", "h0 C1@3", "h1 P0@0", "h1 P1@1"};
    for (int i = 2; i <= 6; i++) expected.push_back("h" + std::to_string(i) + " P0@0");
    expected.push_back("surface P0@0");
    for (int i = 7; i <= 10; i++) expected.push_back("h" + std::to_string(i) + " P0@0");
    EXPECT_EQ(Handlers(), expected);

    // A count from a replay or the other console: at most 8 cars, never an
    // entry past race_cars; a count of 0 runs nothing.
    g_on_suspension = nullptr;
    for (int i = 0; i < 8; i++) race_cars[i] = &cpu_cars[i];
    struct Case {
        uint16_t cars;
        size_t calls;
    } cases[] = {{9, 8 * 12}, {65535, 8 * 12}, {8, 8 * 12}, {3, 3 * 12}, {0, 0}};
    for (const Case &c : cases) {
        NumCars = c.cars;
        g_log.clear();
        race_update(RACE_UPDATE_LINK);
        EXPECT_EQ(Handlers().size(), c.calls) << c.cars;
        const size_t reads = c.cars < 8 ? c.cars : 8;
        EXPECT_EQ(g_log.size() - Handlers().size(), 2 * reads) << c.cars;
        EXPECT_EQ(race_car_count(), (int32_t)reads);
    }
}

TEST_F(RaceFrameTest, ComputerCarsWallReaction) {
    NumCars = 0;
    // The reaction runs in the European layout when the update type ran
    // the computer cars, in the Japanese layout whenever the game kind is
    // not the link battle.
    struct Case {
        int32_t region, kind, type;
        bool reacts;
    } cases[] = {
        {0, 1, 1, true},  {0, 1, 0, false}, {0, 1, 2, false}, {0, 1, 3, true}, {0, 4, 4, false},
        {0, 5, 5, true},  {0, 6, 6, true},  {0, 1, 9, false}, {1, 1, 0, true}, {1, 2, 2, true},
        {1, 4, 1, false}, {1, 4, 4, false}, {1, 0, 7, true},
    };
    for (const Case &c : cases) {
        region_id = c.region;
        GameModeType = (uint16_t)c.kind;
        memset(cpu_cars, 0, sizeof cpu_cars);
        cpu_cars[0].flags = 2;
        cpu_cars[0].wall_contact = 1;
        cpu_cars[0].speed = 500;
        g_log.clear();
        race_update(c.type);
        EXPECT_EQ(cpu_cars[0].driver.cpu.recovery_frames, c.reacts ? 16 : 0)
            << c.region << " " << c.kind << " " << c.type;
    }

    // What the reaction does, car by car.
    region_id = 0;
    memset(cpu_cars, 0, sizeof cpu_cars);
    struct Car {
        uint16_t flags, contact;
        int16_t speed, lane_target, recovery_frames;
    } cars[] = {
        {2, 1, 500, 100, 3},          // C0: holds its lane
        {3, 4, -300, -200, 0},        // C1: reversing
        {4, 0, 900, 50, 5},           // C2: no contact
        {0xFFFF, 1, 500, 100, 5},     // C3: left the course
        {0, 1, 500, 100, 5},          // C4: not running
        {0x8000, 1, 500, 100, 5},     // C5: negative flags
        {0x10, 8, 0, 0, 0},           // C6: another car's contact at speed 0
    };
    for (size_t i = 0; i < sizeof cars / sizeof cars[0]; i++) {
        car_record &car = cpu_cars[i];
        car.flags = cars[i].flags;
        car.wall_contact = cars[i].contact;
        car.speed = cars[i].speed;
        car.driver.cpu.lane_target = cars[i].lane_target;
        car.driver.cpu.recovery_frames = cars[i].recovery_frames;
        car.lateral_fraction = 7;
    }
    g_log.clear();
    cpu_wall_reaction();
    const std::vector<std::string> tracked = {"track C0", "track C1", "track C6"};
    EXPECT_EQ(g_log, tracked);
    struct Expect {
        int16_t lane_previous, lane_target, recovery_frames;
        int32_t path_timer, recovery_speed;
        int16_t recovery_flag;
    } expected[] = {
        {100, 300, 16, 10, 128000, 1}, {-200, 300, 32, 10, 76800, 1}, {0, 50, 0, 0, 0, 0},
        {0, 100, 5, 0, 0, 0},          {0, 100, 5, 0, 0, 0},          {0, 100, 5, 0, 0, 0},
        {0, 300, 16, 10, 0, 1},
    };
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++) {
        const CpuCarWords &w = cpu_cars[i].driver.cpu;
        const Expect &e = expected[i];
        EXPECT_EQ(w.lane_previous, e.lane_previous) << "C" << i;
        EXPECT_EQ(w.lane_target, e.lane_target) << "C" << i;
        EXPECT_EQ(w.recovery_frames, e.recovery_frames) << "C" << i;
        EXPECT_EQ(w.path_timer, e.path_timer) << "C" << i;
        EXPECT_EQ(w.recovery_speed, e.recovery_speed) << "C" << i;
        EXPECT_EQ(w.recovery_flag, e.recovery_flag) << "C" << i;
    }
}

} // namespace
