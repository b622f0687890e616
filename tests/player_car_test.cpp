// The controlled cars' driving: manual and automatic gears, the steering of
// every controller kind with the mirrored controls and the self-steering
// after the finish, the heading target, the Dialon's force, the pedals, the
// torque curve and the engine speed, drift start and end, the start's rev
// limiter and wheelspin, the player cars' course sounds and view toggle, a
// recorded drive over the generated course run twice, and damaged car data.
// Car parameter records of both drive types and their gear tables are
// generated here; the sound, vibration, dial force and random numbers are
// recorded or fed through linker wraps; expected values are worked by hand.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/car_road.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"
#include "cars_on_road_fixture.h"
#include "game_data.h"
#include "test_course.h"

namespace {

// Text log of the wrapped calls in the order they were made. Tests compare it as a whole vector or
// by its last entry, so the wording built by the wrappers is part of the expected values: change a
// format and the expected strings must change too.
std::vector<std::string> g_calls;
// Taken from the front and erased as they are used, so once the list runs dry the real generator
// answers.
std::vector<int32_t> g_rand;      // values psx_rand answers first, in order
// Counts fed and real draws alike, which lets a test prove that a path draws no random number.
int g_rand_calls = 0;
uint16_t g_pressed = 0;           // what pad_pressed_action answers
// Only element 0 is read. The recorded drive overwrites it before each update, while tests that
// fill car_controls themselves leave the vector empty.
std::vector<car_control> g_script; // the record read_car_input gives this frame (none: left alone)

} // namespace

extern "C" {
// With the linker's wrap option, calls to psx_rand land in the __wrap_ function, and the __real_
// name reaches the original. This is the one wrapper here that still uses its original; the others
// replace theirs.
int __real_psx_rand(void);
int __wrap_psx_rand(void) {
    g_rand_calls++;
    if (!g_rand.empty()) {
        const int v = g_rand.front();
        g_rand.erase(g_rand.begin());
        return v;
    }
    return __real_psx_rand();
}
// Logged as port, direction, level: "force 0 2 10" is port 0, direction 2, level 10.
void __wrap_dial_set_force(int32_t port, int32_t direction, int32_t level) {
    g_calls.push_back("force " + std::to_string(port) + " " + std::to_string(direction) + " " +
                      std::to_string(level));
}
void __wrap_set_pitch_loop_slot(int32_t mode, int32_t pitch, int32_t level, int32_t slot) {
    g_calls.push_back("tyre " + std::to_string(mode) + " " + std::to_string(pitch) + " " + std::to_string(level) +
                      " " + std::to_string(slot));
}
void __wrap_pad_start_pattern(int32_t port, int32_t motor, int32_t pattern) {
    g_calls.push_back("pad " + std::to_string(port) + " " + std::to_string(motor) + " " + std::to_string(pattern));
}
void __wrap_set_stereo_loop_level(int32_t loop, int32_t left, int32_t right) {
    g_calls.push_back("loop " + std::to_string(loop) + " " + std::to_string(left) + " " + std::to_string(right));
}
// Logs 1 for the second player car and 0 for a car at another address, so a 0 alone does not prove
// that it was the first player car.
void __wrap_course_reverb(const car_record *car) {
    g_calls.push_back("reverb " + std::to_string(car == &player_cars[1]));
}
void __wrap_road_side_sound(car_record *car, int32_t channel) {
    g_calls.push_back("roadside " + std::to_string(car == &player_cars[1]) + " " + std::to_string(channel));
}
void __wrap_reset_car_anims(void) { g_calls.push_back("anims"); }
// Answers on port 0 only, so a press set by a test does not reach the second player's port.
uint16_t __wrap_pad_pressed_action(int32_t port) { return port == 0 ? g_pressed : 0; }
// The recorded drive replaces the controllers.
void __wrap_read_car_input(car_record *, int32_t slot) {
    // With an empty script the slot keeps what the test wrote, so a test can fill car_controls and
    // then call player_car_control or player_drivetrain without the controllers overwriting it.
    if (!g_script.empty()) car_controls[slot] = g_script[0];
}
}

namespace {

using kvdata::Bytes;

// Torque points of the three gears (0, 500, ... 10,000 rpm): gear 1 rises
// by 10 a point from 100, gear 2 by 20 from 200; gear 3 pulls 6,000 flat.
int16_t Torque(int32_t gear, int32_t i) { return (int16_t)(gear == 1 ? 100 + 10 * i : gear == 2 ? 200 + 20 * i : 6000); }

// A gear row as the table holds it: ratio, speed ratio, 21 torque points,
// then the up- and down-shift speeds at row bytes 56 and 58.
std::vector<int16_t> GearEntry(int32_t gear, int16_t ratio, int16_t speed_ratio, int16_t up, int16_t down) {
    // Entries that are not set below stay 0. With 21 torque points the curve fills entries 2 to
    // 22, which leaves 23 to 25 and 28 to 29 at zero.
    std::vector<int16_t> e(30, 0);
    e[0] = ratio;
    e[1] = speed_ratio;
    for (int i = 0; i < GEAR_TORQUE_POINTS; ++i) e[2 + i] = Torque(gear, i);
    // The shift-up speed is reached at equality and the shift-down speed is not: with 900 and 300,
    // speed 900 shifts up, 899 does not, 299 shifts down and 300 stays.
    e[26] = up;
    e[27] = down;
    return e;
}

// The array sits in a struct so that a test can copy a whole set by assignment and change single
// words, as the wide steering and damaged data tests do.
struct CarWords {
    int32_t words[CAR_PARAM_WORDS];
};
// Both drive types share their words but word 5.
constexpr CarWords kDriftCar = {{1000, 256, 256, 64, 1000, 0, 100, 1000, 8, 50, 500, 250, 4, 100, 2, 56}};
// Word 5 is 1 here and 0 in the drift car; the dive cases of the Dialon test need this record.
constexpr CarWords kGripCar = {{1000, 256, 256, 64, 1000, 1, 100, 1000, 8, 50, 500, 250, 4, 100, 2, 56}};

// A parameter record with its gear table of three gears (rows 1-3; row 0
// is not a gear).
Bytes ParameterRecord(const CarWords &w, int32_t count = 3, int16_t ratio2 = 861) {
    // The four rows are written whatever the count says, so a count of 0 or -1 gives a record
    // whose table disagrees with its header. The speed ratio of gear 2 stays 150 even when a test
    // changes its ratio.
    Bytes b = kvdata::CarParameterRecord(
        count, {std::vector<int16_t>(30, 0), GearEntry(1, 344, 60, 400, 0), GearEntry(2, ratio2, 150, 900, 300),
                GearEntry(3, 1722, 300, 32767, 700)});
    // The words go over the start of the finished record, so they replace what the generator put
    // there and must be copied after it has run.
    memcpy(b.data(), w.words, sizeof w.words);
    return b;
}

// The member initialisers save the globals when the fixture is built, before SetUp changes them,
// and TearDown puts them back, because later tests in the same program share them. The car list is
// an array and so is copied in SetUp instead.
struct PlayerCarTest : ::testing::Test {
    // Held as members because the car keeps raw pointers into these bytes; they have to outlive
    // each use of the car in the test.
    Bytes drift_record = ParameterRecord(kDriftCar);
    Bytes grip_record = ParameterRecord(kGripCar);
    int16_t saved_kind = GameModeType;
    int32_t saved_phase = race_phase;
    uint32_t saved_mode = replay_input_mode;
    int32_t saved_mirrored = mirrored_controls;
    uint16_t saved_cars = NumCars;
    car_record *saved_race_cars[8];

    void SetUp() override {
        g_calls.clear();
        g_rand.clear();
        g_rand_calls = 0;
        g_pressed = 0;
        g_script.clear();
        memcpy(saved_race_cars, race_cars, sizeof saved_race_cars);
        // Both kinds of car are cleared, since some tests run the same steps on a computer car,
        // and fields left by an earlier test would change the results.
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(car_controls, 0, sizeof car_controls);
        memset(pad_records, 0, sizeof pad_records);
        memset(PlayerDisplayRpm, 0, sizeof PlayerDisplayRpm);
        GameModeType = 0;
        // Phase 2 is the default because the controller steers the car there; in phases 0 and 1
        // the analog cases expect a steer of 0.
        race_phase = 2;
        replay_input_mode = REPLAY_INPUT_OFF;
        mirrored_controls = 0;
        race_player_input = 0;
        view_toggle = 0;
    }
    void TearDown() override {
        GameModeType = saved_kind;
        race_phase = saved_phase;
        replay_input_mode = saved_mode;
        mirrored_controls = saved_mirrored;
        NumCars = saved_cars;
        memcpy(race_cars, saved_race_cars, sizeof saved_race_cars);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(car_controls, 0, sizeof car_controls);
    }

    // Player car 0 in the grip state, first gear, on control slot 0.
    car_record &Car(const Bytes &record, int32_t handling = HANDLING_GRIP) {
        // Each call wipes and returns the same record, player_cars[0]. Two references taken in one
        // test are therefore the same car, and a second call throws away the state set through the
        // first.
        car_record &car = player_cars[0];
        memset(&car, 0, sizeof car);
        // Only pointers are stored, so the record passed in must live as long as the car is used;
        // a temporary would leave them dangling.
        car.params = record.data();
        car.gear_table = const_cast<uint8_t *>(record.data()) + kvdata::CAR_GEAR_TABLE;
        car.gear = 1;
        car.flags = 0x110;
        car.driver.controlled.handling = handling;
        // A divisor of 0 is a case of its own, in which the yaw follows by halves, so the ordinary
        // tests need a positive value here.
        car.driver.controlled.yaw_rate_divisor = 8;
        return car;
    }
};

// Each case runs one gear change from a fresh car and checks the gear, the shift timer and the
// upshift mark together. A shift sets the timer to 10, and a running timer blocks the next one, as
// the cases with timers 5 and 3 show. With both shift buttons down, up wins.
TEST_F(PlayerCarTest, GearsManualAndAutomatic) {
    struct Case {
        int16_t manual, gear, timer, speed;
        int32_t handling;
        uint8_t flags;
        int16_t gear_after, timer_after, upshift_after;
    } cases[] = {
        // Manual: up within the count and only with the timer at 0; down to 1.
        {1, 1, 0, 0, 0, CONTROL_SHIFT_UP, 2, 10, 1},
        {1, 3, 0, 0, 0, CONTROL_SHIFT_UP, 3, 0, 0},
        {1, 1, 5, 0, 0, CONTROL_SHIFT_UP, 1, 5, 0},
        {1, 2, 0, 0, 0, CONTROL_SHIFT_DOWN, 1, 10, 0},
        {1, 1, 0, 0, 0, CONTROL_SHIFT_DOWN, 1, 0, 0},
        {1, 1, 0, 0, 0, CONTROL_SHIFT_UP | CONTROL_SHIFT_DOWN, 2, 10, 1},
        {1, 7, 0, 0, 0, 0, 3, 0, 0},            // a gear past the table is taken back to it
        {1, 0, 0, 0, 0, CONTROL_SHIFT_UP, 2, 10, 1},
        // Automatic: gear 2 shifts down below 300 and up from 900.
        {0, 2, 0, 299, 0, 0, 1, 10, 0},
        {0, 2, 0, 300, 0, 0, 2, 0, 0},
        {0, 2, 0, 899, 0, 0, 2, 0, 0},
        {0, 2, 0, 900, 0, 0, 3, 10, 1},
        {0, 2, 3, 900, 0, 0, 2, 3, 0},
        {0, 1, 0, 400, 0, 0, 2, 10, 1},
        {0, 3, 0, 32767, 0, 0, 3, 0, 0},
        // Standing still in gear 3: straight to 1, unless spinning.
        {0, 3, 0, 0, HANDLING_GRIP, 0, 1, 0, 0},
        {0, 3, 0, 0, HANDLING_DRIFT, 0, 1, 0, 0},
        {0, 3, 0, 0, HANDLING_WHEELSPIN, 0, 2, 10, 0},
    };
    for (const Case &c : cases) {
        car_record &car = Car(drift_record, c.handling);
        car.manual_gearbox = c.manual;
        // A gear outside the table is first brought into 1 to 3 and then shifted: gear 0 with
        // shift up ends in 2, and gear 7 with no button ends in 3 with the timer still 0.
        car.gear = c.gear;
        car.shift_timer = c.timer;
        car.upshift = 0;
        car.speed = c.speed;
        car_controls[0].flags = c.flags;
        // A car at rest in gear 3 drops straight to 1 without starting the timer. In wheelspin it
        // takes the ordinary path instead: speed 0 is below 700, so it goes down one gear to 2 and
        // the timer starts at 10.
        player_gear_change(&car, 0);
        const std::string what = "manual " + std::to_string(c.manual) + " gear " + std::to_string(c.gear) +
                                 " speed " + std::to_string(c.speed);
        // The previous gear holds the value from before any correction, so 7 is expected for the
        // car that started in gear 7.
        EXPECT_EQ(car.previous_gear, c.gear) << what;
        EXPECT_EQ(car.gear, c.gear_after) << what;
        EXPECT_EQ(car.shift_timer, c.timer_after) << what;
        EXPECT_EQ(car.upshift, c.upshift_after) << what;
    }
}

// The steps share one car and build on each other: the steer left by one group is the start of the
// next, so their order matters until a value is set explicitly.
TEST_F(PlayerCarTest, DigitalSteeringRampsSnapsAndReturns) {
    car_record &car = Car(drift_record);
    car_controls[0].flags = CONTROL_DIGITAL | CONTROL_STEER_LEFT;
    // A button adds 1,280 a frame, so full lock at 5,120 takes four frames; the fifth value shows
    // that it holds there.
    const int32_t left[] = {-1280, -2560, -3840, -5120, -5120};
    for (int32_t want : left) {
        player_steering(&car, 0);
        EXPECT_EQ(car.steer, want);
        EXPECT_EQ(car.counter_steer, -want);
        EXPECT_EQ(car.steer_direction, 1);
    }
    // The steer stands at -5,120 here. Pressing the other way first drops it to 0 and only the
    // next frame starts the ramp to the right, so a change of side costs one straight frame.
    car_controls[0].flags = CONTROL_DIGITAL | CONTROL_STEER_RIGHT;
    player_steering(&car, 0);
    EXPECT_EQ(car.steer, 0);   // snapped straight on the first frame
    EXPECT_EQ(car.steer_direction, -1);
    player_steering(&car, 0);
    EXPECT_EQ(car.steer, 1280);

    car_controls[0].flags = CONTROL_DIGITAL;
    car.steer = 5120;
    // With no button held the steer halves each frame instead of jumping back to 0.
    for (int32_t want : {2560, 1280, 640, 320}) {
        player_steering(&car, 0);
        EXPECT_EQ(car.steer, want);
        EXPECT_EQ(car.steer_direction, 0);
    }
    // The halving rounds towards zero: -5 gives -2, where an arithmetic shift would give -3.
    car.steer = -5;
    player_steering(&car, 0);
    EXPECT_EQ(car.steer, -2);

    // A steering factor of 1.1 locks at 5,632: the ramp passes it once.
    CarWords wide = kDriftCar;
    // 5,120 x 1,100 / 1,000 = 5,632. The ramp tests the lock before it adds, so -5,120 still gets
    // a full step to -6,400, and the frame after that adds nothing.
    wide.words[CAR_PARAM_STEER_FACTOR] = 1100;
    const Bytes record = ParameterRecord(wide);
    car_record &wide_car = Car(record);
    wide_car.steer = -5120;
    car_controls[0].flags = CONTROL_DIGITAL | CONTROL_STEER_LEFT;
    player_steering(&wide_car, 0);
    EXPECT_EQ(wide_car.steer, -6400);
    player_steering(&wide_car, 0);
    EXPECT_EQ(wide_car.steer, -6400);

    // Mirrored controls: the left button steers right.
    mirrored_controls = 1;
    // The steer is put back to 0 first, because from -6,400 a push to the other side would only
    // snap it straight.
    wide_car.steer = 0;
    player_steering(&wide_car, 0);
    EXPECT_EQ(wide_car.steer, 1280);
    EXPECT_EQ(wide_car.steer_direction, -1);
}

// The lock depends on the source: 5,120 for the stick and 6,144 for the Twirlon and the Dialon,
// each times the steering factor over 1,000. The steer byte is then scaled by 127 and rounded
// towards zero. The direction has the opposite sign to the steer.
TEST_F(PlayerCarTest, AnalogSteeringBySource) {
    struct Case {
        uint8_t source;
        int8_t steer;
        int32_t factor, mirrored, phase;
        int32_t want;
        int16_t direction;
    } cases[] = {
        {CONTROL_STICK, 127, 1000, 0, 2, 5120, -1},
        {CONTROL_STICK, -127, 1000, 0, 3, -5120, 1},
        {CONTROL_STICK, 64, 1000, 0, 2, 2580, -1},      // 5,120 x 64 / 127
        {CONTROL_TWIRLON, 64, 1000, 0, 2, 3096, -1},    // 6,144 x 64 / 127
        {CONTROL_DIALON, -100, 1500, 0, 2, -7256, 1},   // 9,216 x -100 / 127
        {CONTROL_STICK, 64, 1000, 1, 2, -2580, 1},
        {CONTROL_STICK, 0, 1000, 0, 2, 0, 0},
        {0, 64, 1000, 0, 2, 0, 7},                      // no source: straight, direction kept
        {0xA0, 64, 1000, 0, 2, 0, 7},
        {CONTROL_STICK, 127, 1000, 0, 1, 0, 7},         // before the racing
        {CONTROL_STICK, 127, 1000, 0, 0, 0, 7},
    };
    for (const Case &c : cases) {
        CarWords w = kDriftCar;
        w.words[CAR_PARAM_STEER_FACTOR] = c.factor;
        const Bytes record = ParameterRecord(w);
        car_record &car = Car(record);
        // Start values that no case expects: a result of 0 proves the steer was written, and a
        // direction still at 7 proves it was left alone. A centred stick sets direction 0, while a
        // missing source keeps the 7.
        car.steer = 3000;
        car.steer_direction = 7;
        car_controls[0] = car_control{c.steer, 0, 0, c.source};
        mirrored_controls = c.mirrored;
        race_phase = c.phase;
        player_steering(&car, 0);
        const std::string what = "source " + std::to_string(c.source) + " steer " + std::to_string(c.steer);
        EXPECT_EQ(car.steer, c.want) << what;
        EXPECT_EQ(car.counter_steer, -c.want) << what;
        EXPECT_EQ(car.steer_direction, c.direction) << what;
    }
}

TEST_F(PlayerCarTest, AfterTheFinishTheCarSteersToTheCentreLine) {
    // Phase 4 is where the car takes over its own steering; a digital or analog control is not set
    // in this test.
    race_phase = 4;
    struct Case {
        int16_t direction, speed;
        int32_t yaw, lateral, want;
    } cases[] = {
        // Along the road (yaw 2,048 - road heading 0 + 2,048 x direction) on
        // the centre line: only the heading error counts, x 256.
        {0, 81, 2038, 0, 2560},
        {0, 80, 2038, 0, 0},
        {0, 1000, 2348, 0, -5120},     // -300 x 256, limited
        // A quarter lane off (cos 0): the full pull back to the centre.
        {0, 1000, 2048, 384, -5120},
        {0, 1000, 2048, -384, 5120},
        {0, 500, 2048, 384, -5120},
        {1, 1000, 0, -384, -5120},     // against the segment order the sides swap
        {1, 1000, 0, 384, 5120},
    };
    for (const Case &c : cases) {
        // The road direction is the heading plus 2,048 x direction, wrapped at 4,096. A yaw of
        // 2,038 is 10 short of 2,048, giving 10 x 256 = 2,560. Self-steering needs a speed above
        // 80, so the same car at 80 gets 0.
        car_record &car = Car(drift_record);
        car.direction = c.direction;
        car.road_heading = 0;
        car.speed = c.speed;
        car.yaw = c.yaw;
        car.lateral = c.lateral;
        // A start value no case expects, so the 0 at speed 80 shows that the steer is actively
        // straightened.
        car.steer = 1234;
        player_steering(&car, 0);
        EXPECT_EQ(car.steer, c.want) << c.yaw << " " << c.lateral << " at " << c.speed;
    }
}

TEST_F(PlayerCarTest, HeadingTargetByStateAndSpeed) {
    struct Case {
        int32_t handling, speed, steer, grip;
        int16_t timed, limit, push;
        uint16_t airborne;
        int32_t target;   // from 1,000
    } cases[] = {
        {HANDLING_GRIP, 255, 5120, 1000, 0, 0, 0, 0, 1077},    // 255 x 20,000 / 65,536
        {HANDLING_GRIP, 256, 5120, 1000, 0, 0, 0, 0, 1078},    // 5,120,000 / 65,536
        {HANDLING_GRIP, 256, 5120, 1000, 3, 5, 0, 0, 1093},    // (200 + 1,000) x 5,120 / 65,536
        {HANDLING_GRIP, 256, 5120, 1000, 5, 5, 0, 0, 1093},
        {HANDLING_GRIP, 256, 5120, 1000, 6, 5, 0, 0, 1078},
        {HANDLING_GRIP, 256, 5120, 9000, 0, 0, 1, 0, 1710},    // the push's last frame: + 9,000 / 90
        {HANDLING_GRIP, 256, 5120, 9000, 0, 0, 2, 0, 1703},
        {HANDLING_DRIFT, 256, 5120, 9000, 0, 0, 1, 0, 1703},
        {HANDLING_WHEELSPIN, 511, 5120, 1000, 0, 0, 0, 0, 1077}, // 511 x 20,000 / 131,072
        {HANDLING_WHEELSPIN, 512, 5120, 1000, 0, 0, 0, 0, 1078},
        {HANDLING_DRIFT, 100, 5120, 1000, 0, 0, 0, 0, 1078},
        {HANDLING_GRIP, 100, -5120, 1000, 0, 0, 0, 0, 970},    // 100 x -20,000 / 65,536
        {HANDLING_GRIP, 1000, -5120, 32767, 0, 0, 0, 0, 2537},   // -2,559: kept in 0..4095
        {HANDLING_GRIP, 256, 5120, 1000, 0, 0, 0, 1, 1000},    // a wheel in the air
        {HANDLING_GRIP, 256, 5120, 1000, 0, 0, 0, 8, 1000},
    };
    // The stick at full lock gives the steer of each case.
    for (const Case &c : cases) {
        // The target moves by grip x steer / 65,536, rounded towards zero: 1,000 x 5,120 / 65,536
        // = 78. Below speed 256 in grip, or 512 in wheelspin, the move shrinks in proportion to
        // the speed; the drift state does not scale, so speed 100 still gives 78.
        car_record &car = Car(drift_record, c.handling);
        car.speed = (int16_t)c.speed;
        car.driver.controlled.grip = (int16_t)c.grip;
        // The timed grip adds 200 while the timer is from 1 up to and including its limit: 3 and 5
        // against a limit of 5 both turn by 93, and 6 falls back to 78.
        car.driver.controlled.timed_grip = c.timed;
        car.driver.controlled.timed_grip_limit = c.limit;
        // The extra 9,000 / 90 = 100 of grip comes only at a count of 1 and only in the grip
        // state: 9,100 x 5,120 / 65,536 = 710 instead of 703.
        car.push_frames = c.push;
        car.airborne_wheels = c.airborne;
        car.heading_target = 1000;
        car_controls[0] = car_control{(int8_t)(c.steer > 0 ? 127 : -127), 0, 0, CONTROL_STICK};
        player_steering(&car, 0);
        // Stops the test here if the steer is not the one the case was worked out with, since the
        // target below would then be wrong for another reason.
        ASSERT_EQ(car.steer, c.steer);
        EXPECT_EQ(car.heading_target, c.target)
            << "state " << c.handling << " speed " << c.speed << " grip " << c.grip << " push " << c.push;
    }
}

// Each case expects exactly one force call, so a second call in the same frame fails too.
// Direction 2 goes with a pull to the right, 1 with one to the left, and 0 appears only for the
// standing car.
TEST_F(PlayerCarTest, DialonForce) {
    struct Case {
        const char *what;
        bool grip_type;
        int32_t handling, steer, speed, pitch_rate, yaw;
        uint16_t airborne;
        uint8_t hit_timer, hit_kind;
        int16_t strength;
        uint8_t surface;
        int16_t reaction;
        int32_t rand;
        const char *call;
    } cases[] = {
        // w = steer x (speed x 20 / 2,000) / 5,120 with the top speed word 250.
        {"pull right", false, 0, 5120, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 2 10"},
        {"pull left", false, 0, -5120, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 1 10"},
        {"above 11 jitters", false, 0, 5120, 1300, 0, 0, 0, 0, 0, 0, 0, 0, 2, "force 0 2 11"},
        {"capped at 15", false, 0, 5120, 2000, 0, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 2 15"},
        {"speed past 8 x top", false, 0, 5120, 30000, 0, 0, 0, 0, 0, 0, 0, 0, 1, "force 0 2 15"},
        {"straight", false, 0, 7, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 1 0"},
        {"grip car's dive", true, 0, 4, 1000, 32, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 1 2"},
        {"dive lightens", true, 0, 5120, 1000, 32, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 2 8"},
        {"dive adds", true, 0, -5120, 1000, 32, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 1 12"},
        {"no dive when rising", true, 0, 5120, 1000, -32, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 2 10"},
        {"drift straight", false, 2, 5120, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, "force 0 2 10"},
        {"drift clamped", false, 2, 5120, 1000, 0, 700, 0, 0, 0, 0, 0, 0, 0, "force 0 1 0"},
        {"airborne", false, 0, 5120, 1000, 0, 0, 1, 0, 0, 0, 0, 0, 0, "force 0 2 0"},
        {"hit, bit 2 set", false, 0, 5120, 1000, 0, 0, 0, 20, 2, -120, 0, 0, 0, "force 0 2 12"},
        {"hit, bit 2 clear", false, 0, 5120, 1000, 0, 0, 0, 24, 8, 149, 0, 0, 0, "force 0 1 14"},
        {"hard hit", false, 0, 5120, 1000, 0, 0, 0, 16, 2, 150, 0, 0, 0, "force 0 1 15"},
        {"hit over", false, 0, 5120, 1000, 0, 0, 0, 15, 2, 150, 0, 0, 0, "force 0 2 10"},
        {"landing", false, 0, 5120, 1000, 0, 0, 0, 20, 1, 150, 0, 0, 0, "force 0 2 10"},
        {"surface", false, 0, 5120, 1000, 0, 0, 0, 0, 0, 0, 5, 0, 0, "force 0 1 13"},
        {"surface, other side", false, 0, 5120, 1000, 0, 0, 0, 0, 0, 0, 5, 1, 0, "force 0 2 13"},
        {"standing", false, 0, 5120, 0, 0, 0, 0, 20, 2, 150, 0, 0, 0, "force 0 0 15"},
    };
    // At speed 1,000 the full lock gives 1,000 x 20 / 2,000 = 10. At 1,300 it gives 13, and the
    // random 2 takes it to 11. The result is capped at 15. A dive of 32 shifts the force by 2
    // towards direction 1, which makes a right pull of 10 into 8 and a left pull into 12.
    for (const Case &c : cases) {
        g_calls.clear();
        car_record &car = Car(c.grip_type ? grip_record : drift_record, c.handling);
        pad_records[0].force_active = 1;
        car.steer = c.steer;
        car.speed = (int16_t)c.speed;
        car.sway_rates[0] = (int16_t)c.pitch_rate;
        car.yaw = c.yaw;
        car.heading = 0;
        car.airborne_wheels = c.airborne;
        // A hit replaces the steering force while its timer is 16 or more; at 15 the ordinary 10
        // is back. The level is a tenth of the strength without its sign: -120 gives 12 and 149
        // gives 14. A kind of 1, the landing, leaves the steering force alone.
        car.hit_timer = c.hit_timer;
        car.hit_kind = c.hit_kind;
        car.hit_strength = c.strength;
        car.surface_timer = c.surface;
        car.hit_reaction[3] = c.reaction;
        // The list is replaced for each case, so a value that a case without jitter did not use
        // cannot leak into the next one.
        g_rand = {c.rand};
        // A digital pad let go halves the steer.
        car.steer = 2 * c.steer;
        // Digital with no direction button selects the halving path, which turns the doubled steer
        // into the exact value of the case, even small ones such as 4 and 7 that one step of a
        // stick could not give.
        car_controls[0] = car_control{0, 0, 0, CONTROL_DIGITAL};
        player_steering(&car, 0);
        // The force is worked out from this steer, so a wrong value here would make the comparison
        // below meaningless.
        ASSERT_EQ(car.steer, c.steer);
        EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.what;
    }
    // Not in the goal phases, nor for a port whose force is off, nor for a
    // car other than the player cars.
    for (int phase : {4, 5}) {
        g_calls.clear();
        race_phase = phase;
        player_steering(&Car(drift_record), 0);
        EXPECT_TRUE(g_calls.empty()) << phase;
    }
    race_phase = 2;
    pad_records[0].force_active = 0;
    g_calls.clear();
    player_steering(&Car(drift_record), 0);
    // The copy gives the computer car valid parameter pointers, and the force is switched on
    // again, so the only reason left for silence is that it is not a player car.
    cpu_cars[0] = player_cars[0];
    pad_records[0].force_active = 1;
    player_steering(&cpu_cars[0], 0);
    // One check covers both calls above: the player car with its force off and the computer car
    // with it on.
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(PlayerCarTest, PedalStates) {
    car_record &car = Car(drift_record);
    race_phase = 1;
    // The steps run on one car in this order, since the state depends on the frame before. A press
    // registers at 133 and is held down to 124; 123 releases it. State 1 is the first frame and is
    // followed by 2 even if the pedal is let go at once, as the step from 255 to 0 shows.
    struct Step {
        uint8_t value;
        int16_t pedal, state;
    } steps[] = {{132, 132, 0}, {133, 133, 1}, {133, 133, 2}, {124, 124, 2}, {123, 123, 0},
                 {255, 256, 1}, {0, 0, 2},     {0, 0, 0}};
    for (const Step &s : steps) {
        // The same value goes to both pedals, so each row checks that they follow the same rule. A
        // full 255 is read as 256.
        car_controls[0] = car_control{0, s.value, s.value, CONTROL_STICK};
        player_car_control(&car, 0);
        EXPECT_EQ(car.driver.controlled.accelerator, s.pedal) << (int)s.value;
        EXPECT_EQ(car.driver.controlled.accelerator_state, s.state) << (int)s.value;
        EXPECT_EQ(car.driver.controlled.brake, s.pedal) << (int)s.value;
        EXPECT_EQ(car.driver.controlled.brake_state, s.state) << (int)s.value;
    }
    // After the finish the car drives itself along its lane.
    race_phase = 4;
    // The lane offset feeds both pedals after the finish: the accelerator gets (1,024 + 200) / 4 =
    // 306 and the brake -200 / 8 = -25, so the brake word may be negative.
    car.lateral_fraction = -200;
    player_car_control(&car, 0);
    EXPECT_EQ(car.driver.controlled.accelerator, 306);   // (1,024 + 200) / 4
    EXPECT_EQ(car.driver.controlled.brake, -25);
}

TEST_F(PlayerCarTest, TorqueCurveAndEngineSpeed) {
    // In the drift entry state, pointing where it travels, on the level and
    // with the gear settled, the engine gains a x torque >> 8 less the load.
    struct Case {
        int16_t gear;
        int32_t rpm, accelerator, rpm_after;
    } cases[] = {
        {2, 0, 256, 200},
        {2, 750, 256, 980},       // 220 + 20 x 250 / 500
        {1, 750, 256, 975},       // 330 + (120 - 330) x 250 / 500: the lower point counts three times
        {1, 3999, 256, 4180},     // 510 - 329
        {1, 4000, 256, 4180},     // 180
        {2, 4000, 256, 4360},     // 360, never tripled above gear 1
        {1, 9999, 256, 10298},    // 290 + 9
        {1, 10000, 256, 9850},    // D = -100: w -100, load +50
        {1, 12000, 256, 8850},    // D = -2,100
        {2, 15000, 256, 7350},    // D = -5,100
        {3, 9500, 256, 15000},    // 6,000 flat: capped
        {2, 0, 100, 0},           // w = 78 less half the torque, 100: below 0
        {2, 4000, 0, 3820},       // no accelerator: half the torque is load
    };
    // In gear 1 at 750 rpm the lower point is 110, tripled to 330, and the upper one 120: halfway
    // between them is 225, hence 975. From 4,000 rpm the tripling ends. At 10,000 and above the
    // torque is 9,900 less the engine speed, and half of its size is added as load: at 12,000 that
    // is -2,100 - 1,050, giving 8,850.
    for (const Case &c : cases) {
        car_record &car = Car(drift_record, HANDLING_DRIFT_ENTRY);
        car.gear = c.gear;
        race_phase = 1;
        ControlledCarWords &w = car.driver.controlled;
        // These must match the ratios of the gear rows in ParameterRecord, because drive is engine
        // speed times ratio.
        const int32_t ratio = c.gear == 1 ? 344 : c.gear == 2 ? 861 : 1722;
        w.rpm = c.rpm;
        // Engine speed and drive describe the same motion and have to agree on entry; the checks
        // below require that the step keeps them in step, also where the engine speed is capped at
        // 15,000 or stopped at 0.
        w.drive = c.rpm * ratio;
        w.accelerator_state = 2;
        // A full accelerator of 256 does not fit the byte, so 255 is sent, which the pedal code
        // reads as 256.
        car_controls[0] = car_control{0, (uint8_t)(c.accelerator == 256 ? 255 : c.accelerator), 0, CONTROL_STICK};
        player_drivetrain(&car);
        EXPECT_EQ(w.rpm, c.rpm_after) << "gear " << c.gear << " at " << c.rpm;
        EXPECT_EQ(w.drive, c.rpm_after * ratio) << "gear " << c.gear << " at " << c.rpm;
    }
}

TEST_F(PlayerCarTest, DriftStartsAboveSpeed960WithEnoughEnergy) {
    // Pressing again after 60 frames off, turning 100 towards the target:
    // energy = speed x 100 x 60 / 64.
    struct Case {
        int16_t speed;
        int32_t threshold;
        bool drifts;
    } cases[] = {{960, 50000, false}, {961, 50000, true}, {961, 90093, false}, {961, 90092, true}};
    // At 961 the energy is 961 x 6,000 / 64 = 90,093. A threshold of 90,093 does not start the
    // drift and 90,092 does, so the energy must exceed it; the speed must likewise be above 960.
    for (const Case &c : cases) {
        car_record &car = Car(drift_record);
        ControlledCarWords &w = car.driver.controlled;
        car.speed = c.speed;
        // The yaw is 0 after Car, so this target is the turn of 100 used in the energy.
        car.heading_target = 100;
        car.lateral = -40;
        car.lateral_fraction = 320;
        car.direction = 1;
        w.throttle_off = 60;
        w.accelerator = 200;
        w.accelerator_state = 1;
        w.drift_threshold = c.threshold;
        car_grip_step(&car);
        EXPECT_EQ(w.drift_energy, c.speed * 6000 / 64) << c.speed;
        // The count of frames off the accelerator is used up by the press even when no drift
        // follows, so a second press does not profit from it.
        EXPECT_EQ(w.throttle_off, 0);
        EXPECT_EQ(w.handling, c.drifts ? HANDLING_DRIFT : HANDLING_GRIP) << c.speed << " " << c.threshold;
        // The remaining words are set on the change into the drift state, so they mean nothing for
        // a car that stayed in grip.
        if (!c.drifts) continue;
        // Grip base 1,000: swing (1,125 - 1,000) x 8 x 100 / 1,000 = 100.
        EXPECT_EQ(w.drift_mark, 1);
        EXPECT_EQ(w.drift_damping, 512);
        EXPECT_EQ(car.drift_anchor, -40);
        EXPECT_EQ(w.drift_start_direction, 1);
        // The swing of 100 times 128; the spin below is half of this.
        EXPECT_EQ(w.drift_push, 12800);
        EXPECT_EQ(w.drift_spin, 6400);
        EXPECT_EQ(w.drift_lateral, -2000);   // 100 x 320 / 16, against the segment order
    }
}

// In the grip state the yaw follows the heading target by halves within
// the car's divisor, by a / divisor beyond it; a car whose divisor was
// never set (0) or is negative follows by halves, where it would otherwise
// never turn.
TEST_F(PlayerCarTest, YawFollowsTheHeadingTargetInGrip) {
    struct Case {
        int16_t divisor;
        int32_t target;    // from a yaw of 1,000
        int32_t yaw_after;
    } cases[] = {
        {8, 1004, 1002}, {8, 1100, 1012}, {8, 900, 988},   // 4 / 2, 100 / 8, -100 / 8
        {0, 1100, 1050}, {0, 900, 950}, {-3, 1100, 1050},
    };
    // The gap to the target is what is divided: 100 / 8 = 12, and -100 / 8 = -12 as the division
    // rounds towards zero. With the divisor at 0 or -3 the gap of 100 is halved to 50.
    for (const Case &c : cases) {
        car_record &car = Car(grip_record);
        car.yaw = 1000;
        car.heading_target = c.target;
        car.driver.controlled.yaw_rate_divisor = c.divisor;
        car_grip_step(&car);
        EXPECT_EQ(car.yaw, c.yaw_after) << "divisor " << c.divisor << " target " << c.target;
    }
}

TEST_F(PlayerCarTest, LiftingOffCountsToSixtyFrames) {
    // Coasts for the given frames, then presses the accelerator once while turning by 100, and
    // returns the frames counted and the energy that the press made of them.
    auto energy_after = [&](int lift_frames, int16_t slip) {
        car_record &car = Car(drift_record);
        ControlledCarWords &w = car.driver.controlled;
        car.speed = 1000;
        w.slip_timer = slip;
        for (int i = 0; i < lift_frames; ++i) {
            // Keeping the target on the yaw leaves no turn, so the energy has to stay 0 while the
            // count grows.
            car.heading_target = car.yaw;
            car_grip_step(&car);
            EXPECT_EQ(w.drift_energy, 0);
        }
        // Read before the press, which sets the counter back to 0.
        const int16_t counted = w.throttle_off;
        w.accelerator = 200;
        w.accelerator_state = 1;
        // The slip timer is cleared and the speed set again below, so the energy depends on the
        // counted frames alone: 1,000 x 100 x frames / 64.
        w.slip_timer = 0;
        // The mask keeps the angle within the 4,096 steps of a full turn.
        car.heading_target = (car.yaw + 100) & 4095;
        car.speed = 1000;
        car_grip_step(&car);
        return std::pair<int32_t, int32_t>{counted, w.drift_energy};
    };
    EXPECT_EQ(energy_after(30, 0), (std::pair<int32_t, int32_t>{30, 46875}));   // 100,000 x 30 / 64
    EXPECT_EQ(energy_after(60, 0), (std::pair<int32_t, int32_t>{60, 93750}));
    EXPECT_EQ(energy_after(200, 0), (std::pair<int32_t, int32_t>{60, 93750}));
    // While the slip timer runs the counter stands.
    EXPECT_EQ(energy_after(20, 30).first, 0);

    // A tap of the brake: a fifth of speed x turn at once.
    car_record &car = Car(drift_record);
    // The brake needs no count of lifted frames for its energy: 1,000 x 100 / 5 = 20,000, just
    // over the threshold of 19,999. The 40 frames already counted are dropped to 0 all the same.
    ControlledCarWords &w = car.driver.controlled;
    car.speed = 1000;
    car.heading_target = 100;
    w.throttle_off = 40;
    w.brake_state = 1;
    w.drift_threshold = 19999;
    car_grip_step(&car);
    EXPECT_EQ(w.throttle_off, 0);
    EXPECT_EQ(w.drift_energy, 20000);
    EXPECT_EQ(w.handling, HANDLING_DRIFT);
}

TEST_F(PlayerCarTest, DriftEndsBelowZeroEnergy) {
    // At speed 1,000 with the accelerator held and the car travelling where
    // it points, a frame burns 384.
    for (int32_t energy : {384, 383}) {
        // The two energies lie on either side of the end: 384 burns down to exactly 0 and the
        // drift goes on, while 383 would reach -1 and drops the car back into grip.
        car_record &car = Car(drift_record, HANDLING_DRIFT);
        ControlledCarWords &w = car.driver.controlled;
        car.speed = 1000;
        // Yaw, heading and target agree, so the car does not slide sideways and the frame burns
        // just the basic amount.
        car.yaw = car.heading = 300;
        car.heading_target = 300;
        car.gear = 3;
        w.accelerator = 200;
        w.accelerator_state = 2;
        w.drift_energy = energy;
        w.drift_damping = 512;
        // The engine speed is set above what gear 3 needs at this speed, about 4,566, and the
        // difference is spread over the 30 frames of the slip timer.
        w.rpm = 9000;
        car_drift_step(&car);
        if (energy == 384) {
            EXPECT_EQ(w.drift_energy, 0);
            EXPECT_EQ(w.handling, HANDLING_DRIFT);
            continue;
        }
        EXPECT_EQ(w.handling, HANDLING_GRIP);
        EXPECT_EQ(w.slip_timer, 30);
        EXPECT_EQ(car.heading_target, car.yaw);
        // (9,000 - 1,000 x 10,000 / (300 x 1,168 / 160)) / 30 = (9,000 - 4,566) / 30
        EXPECT_EQ(w.slip_rpm, 147);
        // Only the last call is looked at: the end of the drift must leave the tyre loop silent.
        EXPECT_EQ(g_calls.back(), "tyre 0 0 0 0");
    }
    // Below speed 840 and lifted off the drift burns faster; the spin eases.
    car_record &car = Car(drift_record, HANDLING_DRIFT);
    ControlledCarWords &w = car.driver.controlled;
    car.speed = 800;
    w.drift_energy = 100000;
    w.drift_spin = 3200;
    w.drift_damping = 512;
    car_drift_step(&car);
    // 384 as above, 320 for being under 840, which is 8 x (840 - 800), and 128 more with the
    // accelerator up.
    EXPECT_EQ(w.drift_energy, 100000 - 384 - 320 - 128);
    EXPECT_EQ(w.drift_spin, 3100);
    EXPECT_EQ(car.yaw, 6);   // 3,200 / 512
}

TEST_F(PlayerCarTest, RevLimiterAndWheelspinAtTheStart) {
    struct Case {
        int16_t gear;
        int32_t rpm, drive, spin, rpm_after, drive_after;
    } cases[] = {
        {1, 6500, 1000, 0, 6500, 1000},
        {1, 6000, 1000, -125, 6000, 700},
        {1, 8000, 5000000, 1500, 6500, 4998500},
        {2, 8000, 5000000, 1500, 6500, -1500},
        {2, 6000, 5000000, -125, 6000, 0},
    };
    // Engine speed above 6,500 turns into wheelspin and is cut to 6,500: 8,000 gives 1,500, which
    // is also taken from the drive. Below it, a quarter of the shortfall is stored as negative
    // spin: (6,000 - 6,500) / 4 = -125. In gear 2 the old drive is thrown away first, so 5,000,000
    // ends at -1,500.
    for (const Case &c : cases) {
        car_record &car = Car(drift_record, HANDLING_WHEELSPIN);
        ControlledCarWords &w = car.driver.controlled;
        car.gear = c.gear;
        w.rpm = c.rpm;
        w.drive = c.drive;
        car_rev_limit(&car);
        EXPECT_EQ(w.wheelspin, c.spin) << c.rpm;
        EXPECT_EQ(w.rpm, c.rpm_after) << c.rpm;
        EXPECT_EQ(w.drive, c.drive_after) << c.rpm;
    }

    // 1,500 of wheelspin with the accelerator held burns 48 a frame: 32
    // frames of spin, then grip.
    car_record &car = Car(drift_record, HANDLING_WHEELSPIN);
    ControlledCarWords &w = car.driver.controlled;
    w.wheelspin = 1500;
    w.accelerator = 256;
    int frames = 0;
    // The bound of 100 keeps a car that never leaves wheelspin from hanging the test; the frame
    // count below then fails instead.
    while (w.handling == HANDLING_WHEELSPIN && frames < 100) {
        // Cleared each frame, so after the loop the log holds just the calls of the last one,
        // where the tyre sound and the vibration are switched off.
        g_calls.clear();
        car_wheelspin_step(&car);
        frames++;
        if (frames == 1) {
            EXPECT_EQ(g_calls, (std::vector<std::string>{"tyre 1 6784 120 0", "pad 0 2 1"}));   // 256 x 120 / 256
        }
        // 1,500 - 31 x 48 = 12. Frame 32 takes this below 0, but the state changes only when the
        // next step finds no spin left, which makes 33 calls in all.
        if (frames == 31) EXPECT_EQ(w.wheelspin, 12);
    }
    EXPECT_EQ(frames, 33);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"tyre 0 0 0 0", "pad 0 0 0"}));

    // Lifted, the spin burns 96 a frame; braking adds twice the brake.
    w.handling = HANDLING_WHEELSPIN;
    w.wheelspin = 1000;
    w.accelerator = 0;
    w.brake = 10;
    car_wheelspin_step(&car);
    // Half of the lifted burn is 48; the other 48 and twice the brake of 10 make the 68, so 116 go
    // in one frame.
    EXPECT_EQ(w.wheelspin, 1000 - 68 - 48);

    // In gear 2 at the start the car stalls.
    car.gear = 2;
    w.wheelspin = 1500;
    w.drive = 5000000;
    car.speed = 50;
    car_wheelspin_step(&car);
    EXPECT_EQ(w.wheelspin, 0);
    EXPECT_EQ(w.drive, 0);
    EXPECT_EQ(car.speed, 0);
    // The stall has cleared the spin but a further step is needed before the car is in grip again.
    car_wheelspin_step(&car);
    EXPECT_EQ(w.handling, HANDLING_GRIP);
}

TEST_F(PlayerCarTest, WheelspinShakeFromRandomBitsOrTheLinkFrame) {
    struct Case {
        uint16_t kind;
        int32_t mode_frame, rand;
        int32_t target;
        int16_t bounce;
        int rand_calls;
    } cases[] = {
        {0, 0, 2, 1004, 0, 1},    // 5,000 - 48 = 4,952: a jolt of 4
        {0, 0, 1, 996, 16, 1},
        {0, 3, 0, 996, 0, 1},
        {4, 2, 1, 1004, 0, 0},    // the link battle: both consoles read the frame
        {4, 1, 2, 996, 16, 0},
    };
    // Bit 1 of the value picks the side of the jolt, set for +4 and clear for -4, and bit 0 sets
    // the bounce of 16. Of kind 4 the value is the mode frame instead, which keeps two linked
    // consoles alike without a shared random state.
    for (const Case &c : cases) {
        car_record &car = cpu_cars[0];
        memset(&car, 0, sizeof car);
        car.params = drift_record.data();
        car.gear = 1;
        car.driver.controlled.handling = HANDLING_WHEELSPIN;
        car.driver.controlled.wheelspin = 5000;
        car.driver.controlled.accelerator = 256;
        // Target, yaw and heading start equal, so the jolt is the whole change seen in the target.
        car.heading_target = 1000;
        car.yaw = 1000;
        car.heading = 1000;
        GameModeType = c.kind;
        ModeFrame = c.mode_frame;
        // In the link cases the random value differs from the frame and would give the opposite
        // jolt, so reading the wrong source shows up at once, as does a draw that should not
        // happen.
        g_rand = {c.rand};
        g_rand_calls = 0;
        car_wheelspin_step(&car);
        EXPECT_EQ(car.heading_target, c.target) << c.kind << " " << c.mode_frame << " " << c.rand;
        EXPECT_EQ(car.compressions[0], c.bounce);
        EXPECT_EQ(car.compressions[1], c.bounce);
        EXPECT_EQ(g_rand_calls, c.rand_calls);
    }
}

TEST_F(PlayerCarTest, PlayerCarSoundsAndViewToggle) {
    struct Case {
        const char *what;
        int car, phase, player_input;
        uint32_t replay;
        uint16_t kind, pressed;
        std::vector<std::string> calls;
        uint16_t flags;
        int32_t toggle;
    } cases[] = {
        {"race", 0, 2, 1, REPLAY_INPUT_OFF, 0, 0, {"reverb 0", "roadside 0 0"}, 0x110, 0},
        {"no player input", 0, 2, 0, REPLAY_INPUT_OFF, 0, 0, {"roadside 0 0"}, 0x110, 0},
        {"play back", 0, 3, 1, REPLAY_INPUT_PLAY, 0, 0, {"reverb 0"}, 0x110, 0},
        {"idle", 0, 0, 0, REPLAY_INPUT_OFF, 0, 0, {"roadside 0 0", "loop 0 0 0"}, 0x110, 0},
        {"second car", 1, 0, 1, REPLAY_INPUT_OFF, 0, 0, {"reverb 1", "roadside 1 1", "loop 1 0 0"}, 0x110, 0},
        {"view", 0, 2, 0, REPLAY_INPUT_OFF, 0, 1, {"roadside 0 0", "anims"}, 0x010, 0x100},
        {"view, phase 3", 0, 3, 0, REPLAY_INPUT_OFF, 1, 1, {"roadside 0 0", "anims"}, 0x010, 0x100},
        {"view, countdown", 0, 1, 0, REPLAY_INPUT_OFF, 0, 1, {"roadside 0 0"}, 0x110, 0},
        {"view, finished", 0, 4, 0, REPLAY_INPUT_OFF, 0, 1, {"roadside 0 0"}, 0x110, 0},
        {"view, link battle", 0, 2, 0, REPLAY_INPUT_OFF, 4, 1, {"roadside 0 0"}, 0x110, 0},
        {"computer car", 2, 2, 1, REPLAY_INPUT_OFF, 0, 1, {}, 0x110, 0},
    };
    // The reverb needs player input, and the road side sound is absent in play back. In phase 0
    // the car's own loop is also silenced. A view press counts only in phases 2 and 3 and not in
    // the link battle; it takes 0x100 out of the car's flags and leaves the same bit in
    // view_toggle.
    for (const Case &c : cases) {
        car_record &car = c.car < 2 ? player_cars[c.car] : cpu_cars[0];
        // Car only prepares player car 0, so the record is built by hand here to cover the second
        // player car and a computer car.
        memset(&car, 0, sizeof car);
        car.params = drift_record.data();
        car.gear_table = const_cast<uint8_t *>(drift_record.data()) + kvdata::CAR_GEAR_TABLE;
        car.gear = 1;
        car.flags = 0x110;
        race_phase = c.phase;
        race_player_input = c.player_input;
        replay_input_mode = c.replay;
        GameModeType = c.kind;
        g_pressed = c.pressed;
        view_toggle = 0;
        g_calls.clear();
        player_car_control(&car, c.car);
        // The full control step also logs tyre and vibration calls; these belong to other tests
        // and are filtered out by their first word.
        std::vector<std::string> calls;
        for (const std::string &s : g_calls)
            if (s.rfind("tyre", 0) != 0 && s.rfind("pad", 0) != 0) calls.push_back(s);
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(car.flags, c.flags) << c.what;
        EXPECT_EQ(view_toggle, c.toggle) << c.what;
    }
}

TEST_F(PlayerCarTest, DirectionFlagFromTheSegment) {
    kvcourse::Install();
    // The segment's heading is turned into a yaw by 1,024 - heading, so the cases hold for
    // whatever heading the generated course has at its start.
    const int32_t h = track_segments[kvcourse::kStartSegment].heading;
    struct Case {
        int32_t yaw;
        int16_t direction;
    } cases[] = {{1024 - h + 2048, 0}, {1024 - h + 2049, 1}, {1024 - h + 4095, 1}, {1024 - h, 0}};
    // The flag is 1 when the yaw lies more than half a turn past the road's: a difference of 2,048
    // still gives 0, while 2,049 and 4,095 give 1.
    for (const Case &c : cases) {
        car_record &car = Car(drift_record);
        car.segment = kvcourse::kStartSegment;
        car.yaw = c.yaw & 4095;
        race_phase = 1;
        player_car_control(&car, 0);
        EXPECT_EQ(car.direction, c.direction) << c.yaw;
    }
    car_record &car = Car(drift_record);
    car.segment = kvcourse::kSegments;   // on no segment
    // Set to 1 beforehand so that the 0 below proves the flag is cleared for a car without a valid
    // segment, not just left alone.
    car.direction = 1;
    player_car_control(&car, 0);
    EXPECT_EQ(car.direction, 0);
}

// The test's driver: the stick towards the centre line eight segments ahead, the
// accelerator held up to a speed that takes the bends without touching
// the walls and lifted above it, a tap of the
// brake now and then, and a stretch of the digital pad.
constexpr int16_t kDriverSpeed = 500;
// Counted in segment records towards lower indices, the way this driver travels.
constexpr int32_t kDriverLookahead = 16;   // segments

// Works out one frame of controls from the car's present state and the frame number alone. It uses
// nothing random, so the recording depends only on the simulation.
car_control Driver(const car_record &car, size_t frame) {
    // The count is added before the subtraction so that the index stays positive near record 0 and
    // wraps to the end of the course.
    const track_segment &aim = track_segments[(car.segment + kvcourse::kSegments - kDriverLookahead) % kvcourse::kSegments];
    const int32_t error = angle_delta(car.heading_target, 1024 - angle_atan2(aim.x - car.x, aim.z - car.z));
    // Twice the error, limited to the stick's range: an error of 64 or more already means full
    // lock.
    car_control c = {(int8_t)std::clamp(error * 2, -127, 127), 255, 0, CONTROL_STICK};
    // Besides the speed limit, the accelerator is up for the last 20 frames of each 150, so that
    // the drive has lifts and fresh presses in it.
    if (car.speed > kDriverSpeed || frame % 150 >= 130) c.accelerator = 0;
    // A single frame in 200, so the drive has brake taps at frames 190, 390, 590 and 790.
    if (frame % 200 == 190) c.brake = 255;
    if (frame >= 700 && frame < 760) {
        // Replaces the stick flag, so the car is steered by buttons here. Errors of up to 24
        // either way press nothing, which lets the steer fall back instead of flicking from side
        // to side.
        c.flags = (uint8_t)(CONTROL_DIGITAL | (error > 24 ? CONTROL_STEER_RIGHT : error < -24 ? CONTROL_STEER_LEFT : 0));
        c.steer = 0;
    }
    return c;
}

TEST_F(PlayerCarTest, RecordedDriveOverTheCourseRunsTheSameTwice) {
    kvcourse::Install();
    for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
    // Kept outside the loop on purpose: the car's pointers into it are part of the bytes compared
    // at the end and must be the same in each run.
    const Bytes record = ParameterRecord(kGripCar);
    constexpr size_t kFrames = 900;
    // Run 0 records the test driver's controls; runs 1 and 2 play them back.
    std::vector<car_control> recorded;
    std::vector<uint8_t> first;
    for (int run = 0; run < 3; ++run) {
        // The whole record is wiped, padding included, because the runs are compared byte by byte.
        memset(player_cars, 0, sizeof player_cars);
        car_record &car = player_cars[0];
        reset_car_record(&car);
        car.params = record.data();
        car.gear_table = const_cast<uint8_t *>(record.data()) + kvdata::CAR_GEAR_TABLE;
        car.flags = 0x110;
        car.gear = 1;
        car.driver.controlled.handling = HANDLING_WHEELSPIN;
        car.driver.controlled.yaw_rate_divisor = 8;
        car.driver.controlled.drift_threshold = 20000;
        car.driver.controlled.drive_force_limit = 2190;
        // 8,000 rpm lies above the limit of 6,500, so car_rev_limit below turns the excess of
        // 1,500 into wheelspin and the drive begins with a spinning start. The drive word is
        // matched to the ratio of gear 1.
        car.driver.controlled.rpm = 8000;
        car.driver.controlled.drive = 8000 * 344;
        GameModeType = 0;
        place_car_on_grid(&car, 0);
        // Follows the placing on the grid, which decides the yaw; with both equal the car starts
        // without a turn.
        car.heading_target = car.yaw;
        race_cars[0] = &car;
        NumCars = 1;
        race_phase = 2;
        // The same seed in each run. No random values are fed in this test, so the wrapper passes
        // the draws on to the real generator.
        psx_srand(1234);
        car_rev_limit(&car);
        int16_t top_gear = 1, top_speed = 0;
        const int32_t start_distance = car.course_distance;
        // Giving the script one element switches the replacement of the controllers on; the loop
        // then fills in that element.
        g_script.assign(1, car_control{});
        for (size_t f = 0; f < kFrames; ++f) {
            // The controls are taken from the car before the update, so a recorded entry belongs
            // to the state that the same frame starts from when it is played back.
            if (run == 0) recorded.push_back(Driver(car, f));
            g_script[0] = recorded[f];
            race_update(RACE_UPDATE_TIME_ATTACK);
            ASSERT_NE(car.flags, 0xFFFF) << "off the course at " << f;
            ASSERT_EQ(car.wall_contact, 0) << "against a wall at " << f;
            ASSERT_GE(car.driver.controlled.rpm, 0);
            ASSERT_LE(car.driver.controlled.rpm, 15000);
            ASSERT_GE(car.gear, 1);
            ASSERT_LE(car.gear, 3);
            top_gear = std::max(top_gear, car.gear);
            top_speed = std::max(top_speed, car.speed);
        }
        EXPECT_GE(top_gear, 2);
        EXPECT_GT(top_speed, kDriverSpeed);
        EXPECT_GT(car.course_distance, start_distance + 10000);
        // After the finish the car drives on by itself towards the centre line.
        race_phase = 4;
        // Taken before the car drives itself; the 150 frames must bring it closer to the centre
        // line than this, on either side of it.
        const int32_t finish_side = abs(car.lateral_fraction);
        for (int f = 0; f < 150; ++f) race_update(RACE_UPDATE_TIME_ATTACK);
        EXPECT_GT(car.speed, 80);
        EXPECT_LT(abs(car.lateral_fraction), finish_side);
        if (run == 0) continue;
        // Comparing the raw bytes catches a difference in any field, also ones that no check
        // names. Run 0 only makes the recording; run 1 gives the reference and run 2 is compared
        // with it.
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&car);
        std::vector<uint8_t> now(bytes, bytes + sizeof car);
        now.insert(now.end(), reinterpret_cast<const uint8_t *>(PlayerDisplayRpm),
                   reinterpret_cast<const uint8_t *>(PlayerDisplayRpm) + sizeof PlayerDisplayRpm);
        if (run == 1) first = now;
        else EXPECT_TRUE(now == first) << "the second run differs";
    }
}

// Drives a car with broken parameter data and extreme state words through 240 frames. It must get
// through without a crash, and the gear and the engine speed must come back into their ranges from
// the first frame on.
TEST_F(PlayerCarTest, DamagedCarDataNeverTraps) {
    struct Case {
        const char *what;
        bool no_params;
        int32_t word_value;   // every parameter word, or keep the car's
        int32_t count;
        int16_t ratio2;
        int32_t gear_limit;   // the highest gear the word may name
    } cases[] = {
        {"no records", true, -1, 3, 861, 1},
        {"zero words", false, 0, 3, 861, 3},
        {"largest words", false, INT32_MAX, 3, 861, 3},
        {"lowest words", false, INT32_MIN, 3, 861, 3},
        {"no gears", false, -1, 0, 861, 1},
        {"negative gear count", false, -1, -1, 861, 1},
        {"zero ratio", false, -1, 3, 0, 3},
    };
    for (const Case &c : cases) {
        CarWords words = kDriftCar;
        // A value of -1 means that the case keeps the drift car's words, so -1 itself cannot be
        // used as a fill value.
        if (c.word_value != -1)
            for (int32_t &w : words.words) w = c.word_value;
        Bytes record = ParameterRecord(words, c.count, c.ratio2);
        if (c.ratio2 == 0) {   // the speed ratio too
            // Both bytes of the 16-bit speed ratio in row 2, so gear 2 offers two zero divisors.
            record[kvdata::CAR_GEAR_TABLE + 2 * GEAR_ROW_BYTES + GEAR_SPEED_RATIO] = 0;
            record[kvdata::CAR_GEAR_TABLE + 2 * GEAR_ROW_BYTES + GEAR_SPEED_RATIO + 1] = 0;
        }
        car_record &car = Car(record);
        // Both pointers go together; without them the gear is expected to stay at 1.
        if (c.no_params) car.params = car.gear_table = nullptr;
        // Words a saved or received record may hold.
        ControlledCarWords &w = car.driver.controlled;
        car.gear = 9;
        car.shift_timer = 10;
        w.slip_timer = -1;
        // The lowest 32-bit value has no positive counterpart in 32 bits, so code that negates it
        // or takes its size must allow for that. The words below put zeros into divisors and the
        // largest values into sums and products.
        w.rpm = INT32_MIN;
        w.yaw_rate_divisor = 0;
        w.drift_damping = 0;
        w.drift_spin = INT32_MAX;
        w.drift_energy = INT32_MAX;
        w.wheelspin = INT32_MIN;
        car.steer = INT32_MIN;
        car.speed = 32767;
        car.roll = INT32_MAX;
        car.steer_direction = -32768;
        car.sway_rates[0] = -32768;
        car.sway_rates[1] = -32768;
        car.lateral_fraction = -32768;
        car.lateral = INT32_MIN;
        pad_records[0].force_active = 1;
        const int32_t states[] = {HANDLING_GRIP, HANDLING_DRIFT_ENTRY, HANDLING_DRIFT, 3, HANDLING_WHEELSPIN, -1};
        for (int f = 0; f < 240; ++f) {
            // The state is forced again every 40 frames because the steps themselves change it.
            // The list includes 3 and -1, so values outside the named states are run too.
            if (f % 40 == 0) w.handling = states[(f / 40) % 6];
            // Gives phases 2, 3 and 4 for 80 frames each, so the last third runs the self-driving
            // after the finish. Shifting is automatic up to frame 119 and manual from 120.
            race_phase = 2 + (f / 80);
            car.manual_gearbox = (int16_t)(f >= 120);
            const uint8_t shift = f % 7 == 0 ? CONTROL_SHIFT_UP : f % 5 == 0 ? CONTROL_SHIFT_DOWN : 0;
            // Steps through five source values from 0 to 0x80 as the frames go by, so the steering
            // source changes while the state is already extreme.
            const uint8_t source = (uint8_t)(0x20 * (f % 5));
            car_controls[0] = car_control{(int8_t)(f % 2 ? -128 : 127), (uint8_t)(f % 3 ? 255 : 0),
                                          (uint8_t)(f % 11 == 0 ? 255 : 0), (uint8_t)(source | shift | (f & 3))};
            // A wheel leaves the ground every 13th frame. In between only bit 0x100 survives, so
            // the car does not stay airborne and skip the steering for the rest of the run.
            car.airborne_wheels = (uint16_t)(f % 13 == 0 ? 1 : car.airborne_wheels & 0x100);
            player_car_control(&car, 0);
            ASSERT_GE(car.gear, 1) << c.what << " frame " << f;
            ASSERT_LE(car.gear, c.gear_limit) << c.what << " frame " << f;
            ASSERT_GE(w.rpm, 0) << c.what << " frame " << f;
            ASSERT_LE(w.rpm, 15000) << c.what << " frame " << f;
        }
    }
}

}  // namespace
