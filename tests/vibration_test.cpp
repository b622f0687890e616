// Controller vibration and dial force on the runtime's controller emulation:
// the motor patterns frame by frame and as the emulation's rumble, the
// vibration switch, stopping everything, the Dialon's command byte (one-shot
// bits, pending byte, force and mode bits), and the actuator set-up of each
// controller through the pad library's states, with the library's answers
// taken over through linker wraps where the emulation never gives them.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/implementer_data.h"
#include "pad_input.h"

namespace {

struct Library {
    int32_t state = -1;     // PadGetState's answer for port 0; -1 the emulation's
    int32_t refuse = 0;     // PadSetActAlign refusals still to give
    bool record = false;
    std::vector<std::string> calls;
    uint64_t cycles = 0;
};
Library g_lib;

void Add(const std::string &line) {
    if (g_lib.record) g_lib.calls.push_back(line);
}

} // namespace

extern "C" {
int32_t __real_PadGetState(int32_t port);
int32_t __real_PadSetActAlign(int32_t port, const uint8_t *align);
void __real_PadSetAct(int32_t port, const uint8_t *data, int32_t length);
void __real_Nubo_ChargeCycles(uint32_t cycles);

int32_t __wrap_PadGetState(int32_t port) {
    const int32_t real = __real_PadGetState(port);
    const int32_t state = g_lib.state >= 0 && port == 0 ? g_lib.state : real;
    Add("PadGetState(" + std::to_string(port) + ") " + std::to_string(state));
    return state;
}

int32_t __wrap_PadSetActAlign(int32_t port, const uint8_t *align) {
    std::string which = align == pad_align_motors ? "motors" : align == pad_align_dial ? "dial" : "other";
    if (g_lib.refuse > 0) {
        --g_lib.refuse;
        Add("PadSetActAlign(" + std::to_string(port) + ", " + which + ") refused");
        return 0;
    }
    const int32_t r = __real_PadSetActAlign(port, align);
    Add("PadSetActAlign(" + std::to_string(port) + ", " + which + ") " + std::to_string(r));
    return r;
}

void __wrap_PadSetAct(int32_t port, const uint8_t *data, int32_t length) {
    const pad_record &r = pad_records[port >> 4 & 1];
    std::string what = data == r.motor ? "motor bytes" : data == &r.dial_command ? "dial command" : "other";
    Add("PadSetAct(" + std::to_string(port) + ", " + what + ", " + std::to_string(length) + ")");
    __real_PadSetAct(port, data, length);
}

// The game's debug print says nothing; its texts are kept here.
int32_t __wrap_dbg_printf(const char *format, ...) {
    char text[120];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Add(std::string("dbg ") + text);
    return 1;
}

void __wrap_Nubo_ChargeCycles(uint32_t cycles) {
    if (g_lib.record) g_lib.cycles += cycles;
    __real_Nubo_ChargeCycles(cycles);
}
}

namespace {

using kvpad::Host;

struct VibrationTest : ::testing::Test {
    void SetUp() override {
        g_lib = Library();
        kvpad::Reset();
    }
    void TearDown() override {
        g_lib = Library();
        kvpad::Reset();
    }
};

pad_record &Pad(int port = 0) { return pad_records[port]; }

std::string Bytes(const pad_record &r) { return std::to_string(r.motor[0]) + "," + std::to_string(r.motor[1]); }

// Frames of one motor pattern, as the motor bytes after each step.
std::vector<std::string> Play(int motor, int pattern, bool extended, int frames) {
    memset(pad_motors, 0, sizeof pad_motors);
    Pad().extended = extended ? 1 : 0;
    Pad().motor[0] = Pad().motor[1] = 0;
    pad_start_pattern(0, motor, pattern);
    std::vector<std::string> seen;
    for (int f = 0; f < frames; ++f) {
        pad_step_patterns(0);
        seen.push_back(Bytes(Pad()));
    }
    return seen;
}

std::vector<std::string> Repeat(std::initializer_list<std::pair<const char *, int>> runs) {
    std::vector<std::string> v;
    for (const auto &run : runs)
        for (int i = 0; i < run.second; ++i) v.push_back(run.first);
    return v;
}

// ---- patterns ----

TEST_F(VibrationTest, MotorARepeatsItsPatternUntilStopped) {
    // Pattern 1 of an extended controller: (0,170) to frame 4, (1,0) to 8,
    // (0,50) to 12, (1,0) to 13, (0,0) to 15, then again.
    EXPECT_EQ(Play(1, 0, true, 19),
              Repeat({{"0,170", 4}, {"1,0", 4}, {"0,50", 4}, {"1,0", 1}, {"0,0", 2}, {"0,170", 4}}));
    // Pattern 3: (1,255) to 6, (1,0) to 8, (0,100) to 10, (1,0) to 12.
    EXPECT_EQ(Play(1, 2, true, 14), Repeat({{"1,255", 6}, {"1,0", 2}, {"0,100", 2}, {"1,0", 2}, {"1,255", 2}}));
    // Without an extended mode table: pattern 1 + 3, the first motor byte 64
    // and the step's first value in the second: (1) to 1, (0) to 4, (1) to 6, (0) to 10.
    EXPECT_EQ(Play(1, 0, false, 11), Repeat({{"64,1", 1}, {"64,0", 3}, {"64,1", 2}, {"64,0", 4}, {"64,1", 1}}));
    // Pattern 3 + 3 = 6: (1) to 2, (0) to 3, (1) to 4, (0) to 5, (1) to 8, (0) to 10.
    EXPECT_EQ(Play(1, 2, false, 11),
              Repeat({{"64,1", 2}, {"64,0", 1}, {"64,1", 1}, {"64,0", 1}, {"64,1", 3}, {"64,0", 2}, {"64,1", 1}}));

    // Stopped mid-step: both motors off.
    Play(1, 0, true, 2);
    ASSERT_EQ(Bytes(Pad()), "0,170");
    pad_start_pattern(0, 0, 0);
    pad_step_patterns(0);
    EXPECT_EQ(Bytes(Pad()), "0,0");
    EXPECT_EQ(pad_motors[0].pattern_a, 0);
}

TEST_F(VibrationTest, MotorBPlaysOnceAndEndsWithItsBytesOff) {
    // Pattern 1 of B (extended): (0,150) to 6, (1,64) to 8, (1,0) to 10.
    std::vector<std::string> seen = Play(2, 0, true, 12);
    EXPECT_EQ(seen, Repeat({{"0,150", 6}, {"1,64", 2}, {"1,0", 1}, {"0,0", 3}}));
    EXPECT_EQ(pad_motors[0].pattern_b, 0);
    // Pattern 2: (0,200) to 6, (1,50) to 7, (1,180) to 12, (1,0) to 15.
    EXPECT_EQ(Play(2, 1, true, 16), Repeat({{"0,200", 6}, {"1,50", 1}, {"1,180", 5}, {"1,0", 2}, {"0,0", 2}}));
    // Without the extended mode table, pattern 2 + 3 = 5 {(1) to 4}: the
    // first byte 64 throughout, and 64 when it ends.
    seen = Play(2, 1, false, 5);
    EXPECT_EQ(seen, Repeat({{"64,1", 3}, {"64,0", 1}, {"0,0", 1}}));
    // B runs over A while it plays; A takes over when it ends.
    memset(pad_motors, 0, sizeof pad_motors);
    Pad().extended = 1;
    pad_start_pattern(0, 1, 2);  // A pattern 3: (1,255) to 6
    pad_start_pattern(0, 2, 0);  // B pattern 1
    std::vector<std::string> both;
    for (int f = 0; f < 11; ++f) {
        pad_step_patterns(0);
        both.push_back(Bytes(Pad()));
    }
    // B's end clears both bytes; A, at its fourth step by then, goes on.
    EXPECT_EQ(both, Repeat({{"0,150", 6}, {"1,64", 2}, {"1,0", 1}, {"0,0", 1}, {"1,0", 1}}));
}

TEST_F(VibrationTest, PatternsReachTheAnalogPadsMotors) {
    kvpad::Frame(PAD_KIND_ANALOG);
    ASSERT_EQ(Pad().actuators_ready, 1);
    ASSERT_EQ(Pad().extended, 1);
    pad_start_pattern(0, 1, 0);
    kvpad::Frame(PAD_KIND_ANALOG);
    Nubo_PadDecodeActuators();
    uint16_t large = 0, small = 0;
    Nubo_PadRumble(0, &large, &small);
    EXPECT_EQ(large, 170 * 257);
    EXPECT_EQ(small, 0);
    for (int f = 0; f < 4; ++f) kvpad::Frame(PAD_KIND_ANALOG);  // frame 5: (1,0)
    Nubo_PadDecodeActuators();
    Nubo_PadRumble(0, &large, &small);
    EXPECT_EQ(large, 0);
    EXPECT_EQ(small, 0xFFFF);
    vibration_off_all();
    kvpad::Frame(PAD_KIND_ANALOG);
    Nubo_PadDecodeActuators();
    Nubo_PadRumble(0, &large, &small);
    EXPECT_EQ(large, 0);
    EXPECT_EQ(small, 0);
}

TEST_F(VibrationTest, TheVibrationSwitchKeepsBothMotorBytesAtZero) {
    game_options.pad[0].vibration_off = 1;
    for (int pattern = 0; pattern < 3; ++pattern) {
        for (bool extended : {true, false}) {
            memset(pad_motors, 0, sizeof pad_motors);
            Pad().extended = extended;
            Pad().motor[0] = 7;
            Pad().motor[1] = 9;
            pad_start_pattern(0, 1, pattern);
            pad_start_pattern(0, 2, pattern);
            for (int f = 0; f < 20; ++f) {
                pad_step_patterns(0);
                ASSERT_EQ(Bytes(Pad()), "0,0") << "pattern " << pattern << " frame " << f;
            }
        }
    }
    // The other port still vibrates.
    Pad(1).extended = 1;
    pad_start_pattern(1, 1, 0);
    pad_step_patterns(1);
    EXPECT_EQ(Bytes(Pad(1)), "0,170");
}

TEST_F(VibrationTest, StartingStoppingAndArgumentsOutsideTheirRanges) {
    pad_start_pattern(1, 1, 2);
    EXPECT_EQ(pad_motors[1].pattern_a, 3);
    pad_start_pattern(1, 2, 1);
    EXPECT_EQ(pad_motors[1].pattern_b, 2);
    pad_motors[1].changed = 5;
    pad_start_pattern(1, 0, 0);
    EXPECT_EQ(pad_motors[1].pattern_a, 0);
    EXPECT_EQ(pad_motors[1].pattern_b, 2);
    EXPECT_EQ(pad_motors[1].changed, 0);

    pad_motor before[2];
    memcpy(before, pad_motors, sizeof before);
    const pad_record records[2] = {pad_records[0], pad_records[1]};
    pad_start_pattern(2, 1, 0);
    pad_start_pattern(-1, 1, 0);
    pad_start_pattern(0, 3, 0);
    pad_start_pattern(0, 1, 3);
    pad_start_pattern(0, 2, -1);
    pad_clear_motor(2);
    pad_motor_off(-1);
    dial_hold_start(2);
    dial_set_force(16, 1, 15);
    pad_set_actuator(2, 1);
    pad_step_patterns(2);
    pad_build_dial_command(-1);
    pad_actuator_setup(2);
    EXPECT_EQ(memcmp(before, pad_motors, sizeof before), 0);
    EXPECT_EQ(memcmp(records, pad_records, sizeof records), 0);

    // A pattern word from outside 1..3 plays nothing and reads no table.
    pad_motors[0].pattern_a = 9;
    pad_motors[0].pattern_b = -4;
    pad_motors[0].step_b = 40;
    pad_step_patterns(0);
    EXPECT_EQ(pad_motors[0].pattern_a, 0);
    EXPECT_EQ(pad_motors[0].pattern_b, 0);
    EXPECT_EQ(Bytes(Pad()), "0,0");
    // A step word past its pattern starts the pattern over.
    Pad().extended = 1;
    pad_start_pattern(0, 1, 0);
    pad_motors[0].step_a = 99;
    pad_step_patterns(0);
    EXPECT_EQ(Bytes(Pad()), "0,170");
}

TEST_F(VibrationTest, ActuatorValuesAndDurations) {
    struct Case {
        int32_t port, actuator, value, duration;
        const char *said;               // the debug print's text; "" when written
    };
    const Case cases[] = {
        {0, 0, 200, 30, ""},
        {1, 1, -5, 7, ""},
        {0, 1, 0x12345, 0x10001, ""},   // kept in the record's 16-bit words
        {2, 0, 9, 9, "dbg Controller no error! - 2\n"},
        {-1, 0, 9, 9, "dbg Controller no error! - -1\n"},
        {1, 2, 9, 9, "dbg Actuator no error! - 2\n"},
        {0, -1, 9, 9, "dbg Actuator no error! - -1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.actuator));
        memset(pad_motors, 0, sizeof pad_motors);
        for (pad_motor &m : pad_motors) m.changed = 3;
        pad_motor before[2];
        memcpy(before, pad_motors, sizeof before);
        g_lib = Library();
        g_lib.record = true;
        pad_set_motor_value(c.port, c.actuator, c.value, c.duration);
        g_lib.record = false;
        if (*c.said) {
            EXPECT_EQ(memcmp(before, pad_motors, sizeof before), 0);
            ASSERT_EQ(g_lib.calls.size(), 1u);
            EXPECT_EQ(g_lib.calls[0], c.said);
            continue;
        }
        EXPECT_TRUE(g_lib.calls.empty());
        const pad_motor &m = pad_motors[c.port];
        EXPECT_EQ(m.values[c.actuator], (int16_t)c.value);
        EXPECT_EQ(m.durations[c.actuator], (int16_t)c.duration);
        EXPECT_EQ(m.values[1 - c.actuator], 0);
        EXPECT_EQ(m.durations[1 - c.actuator], 0);
        EXPECT_EQ(m.changed, 0);
        EXPECT_EQ(pad_motors[1 - c.port].changed, 3);
        EXPECT_EQ(m.pattern_a, 0);
    }
}

TEST_F(VibrationTest, EverythingOff) {
    for (int port = 0; port < 2; ++port) {
        pad_start_pattern(port, 1, 1);
        pad_start_pattern(port, 2, 2);
        pad_motors[port].values[0] = 3;
        pad_motors[port].durations[1] = 4;
        dial_set_force(port, 2, 12);
        Pad(port).force_active = 1;
    }
    vibration_off_all();
    for (int port = 0; port < 2; ++port) {
        const pad_motor zero = {};
        EXPECT_EQ(memcmp(&pad_motors[port], &zero, sizeof zero), 0) << port;
        EXPECT_EQ(Pad(port).force_level, 0) << port;
        EXPECT_EQ(Pad(port).force_active, 0) << port;
        EXPECT_EQ(Pad(port).force_direction, 0) << port;
    }
}

// ---- the Dialon's command byte ----

TEST_F(VibrationTest, OneShotBitsRiseAndFall) {
    // In races a raised bit goes down the next frame, adding the pending
    // byte into the running byte.
    vsync_target = VSYNC_TARGET_RACE;
    pad_record &r = Pad();
    r.dial_request = 0x40 | 0x04;
    r.dial_running = 10;
    r.dial_pending = 5;
    pad_build_dial_command(0);
    EXPECT_EQ(r.dial_command, 0x40);
    EXPECT_EQ(r.dial_request, 0x04);
    EXPECT_EQ(r.dial_running, 10);
    pad_build_dial_command(0);
    EXPECT_EQ(r.dial_command, 0x00);
    EXPECT_EQ(r.dial_request, 0x00);
    EXPECT_EQ(r.dial_running, 15);

    // In menus it stays up until the reply's status byte echoes it.
    vsync_target = VSYNC_TARGET_MENU;
    r.dial_request = 0x80;
    pad_build_dial_command(0);
    EXPECT_EQ(r.dial_command, 0x80);
    r.reply6 = 0x40;
    pad_build_dial_command(0);
    EXPECT_EQ(r.dial_command, 0x80) << "another bit's echo";
    EXPECT_EQ(r.dial_running, 15);
    r.reply6 = 0x80;
    pad_build_dial_command(0);
    EXPECT_EQ(r.dial_command, 0x00);
    EXPECT_EQ(r.dial_running, 20);
}

TEST_F(VibrationTest, ForceAndModeBits) {
    // f = level (at most 15) x the force setting / 2; with force active 0x30
    // when f > 0, or the direction's bit 1 << (direction + 3) while the dial
    // is inside the range (setting 0: 21), which leaving ends.
    struct Case {
        int active, direction, level, setting, dial;
        uint8_t command;
        int16_t direction_after;
    } cases[] = {
        {1, 0, 15, 2, 0, 0x3F, 0},   {1, 0, 15, 1, 0, 0x37, 0},  {1, 0, 9, 1, 0, 0x34, 0},
        {1, 0, 15, 0, 0, 0x00, 0},   {1, 1, 15, 2, 10, 0x1F, 1}, {1, 2, 15, 2, -21, 0x2F, 2},
        {1, 1, 15, 2, 22, 0x3F, 0},  {1, 2, 15, 2, -30, 0x3F, 0}, {1, 1, 0, 2, 5, 0x10, 1},
        {0, 1, 15, 2, 0, 0x1F, 1},   {0, 2, 10, 1, 50, 0x25, 2}, {0, 0, 15, 2, 0, 0x0F, 0},
        {0, 1, 0, 2, 0, 0x00, 1},    {1, 0, 200, 2, 0, 0x3F, 0},
    };
    vsync_target = VSYNC_TARGET_RACE;
    for (const Case &c : cases) {
        pad_record &r = Pad();
        r.dial_command = 0;
        r.dial_request = 0;
        r.force_active = (int16_t)c.active;
        r.force_direction = (int16_t)c.direction;
        r.force_level = (uint8_t)c.level;
        r.dial_now = (int16_t)c.dial;
        game_options.dialon[0][2] = (int8_t)c.setting;
        pad_build_dial_command(0);
        const std::string what = "active " + std::to_string(c.active) + " direction " + std::to_string(c.direction) +
                                 " level " + std::to_string(c.level) + " setting " + std::to_string(c.setting) +
                                 " dial " + std::to_string(c.dial);
        EXPECT_EQ(r.dial_command, c.command) << what;
        EXPECT_EQ(r.force_direction, c.direction_after) << what;
    }
    // The one-shot bits ride along.
    Pad().dial_request = 0x80;
    Pad().force_active = 1;
    Pad().force_direction = 0;
    Pad().force_level = 15;
    game_options.dialon[0][2] = 1;
    pad_build_dial_command(0);
    EXPECT_EQ(Pad().dial_command, 0x80 | 0x30 | 7);
}

TEST_F(VibrationTest, ForceRequestsOfTheGameAndTheOptions) {
    pad_record &r = Pad();
    dial_hold_start(0);
    EXPECT_EQ(r.force_active, 1);
    EXPECT_EQ(r.force_level, 15);
    EXPECT_EQ(r.dial_request, 0x80);
    r.dial_request = 0;
    r.dial_command = 0x80;
    dial_hold_start(0);
    EXPECT_EQ(r.dial_request, 0) << "the command already has bit 7";

    dial_set_force(0, 2, 9);
    EXPECT_EQ(r.force_direction, 2);
    EXPECT_EQ(r.force_level, 9);
    dial_set_force(0, 5, 99);
    EXPECT_EQ(r.force_direction, 0);
    EXPECT_EQ(r.force_level, 15);
    pad_motor_off(0);
    EXPECT_EQ(r.force_level, 0);
    EXPECT_EQ(r.force_active, 0);

    // Flags 4 latches the dial position's low byte once until the command is taken back.
    vsync_target = VSYNC_TARGET_RACE;
    r.dial_command = 0;
    r.dial_request = 0;
    r.dial_running = 1;
    r.dial_position = 0x0134;
    pad_set_actuator(0, 4);
    EXPECT_EQ(r.dial_pending, 0x34);
    EXPECT_EQ(r.dial_request, 0x84);
    r.dial_position = 0x0021;
    pad_set_actuator(0, 4);
    EXPECT_EQ(r.dial_pending, 0x34) << "latched once";
    pad_build_dial_command(0);  // bit 7 up
    pad_build_dial_command(0);  // and down: pending added
    EXPECT_EQ(r.dial_running, 0x35);
    EXPECT_EQ(r.dial_request, 0);
    pad_set_actuator(0, 4);
    EXPECT_EQ(r.dial_pending, 0x21);

    // Flags 1 (and 3) reset the force and the bytes and ask for bit 6 (and 7); 2 alone for bit 7.
    r.dial_request = 0;
    r.force_active = 1;
    r.force_level = 8;
    pad_set_actuator(0, 3);
    EXPECT_EQ(r.dial_request, 0xC0);
    EXPECT_EQ(r.dial_running, 0);
    EXPECT_EQ(r.dial_pending, 0);
    EXPECT_EQ(r.force_active, 0);
    EXPECT_EQ(r.force_level, 0);
    r.dial_request = 0;
    pad_set_actuator(0, 1);
    EXPECT_EQ(r.dial_request, 0x40);
    r.dial_request = 0;
    r.force_level = 8;
    pad_set_actuator(0, 2);
    EXPECT_EQ(r.dial_request, 0x80);
    EXPECT_EQ(r.force_level, 8);
}

// ---- actuator set-up ----

TEST_F(VibrationTest, AnAnalogPadIsSetUpThroughTheLibrarysStates) {
    g_lib.record = true;
    kvpad::Frame(kvpad::kNone);
    EXPECT_EQ(Pad().kind, 0);
    EXPECT_EQ(Pad().scheme, -1);

    // Identifying: not ready, scheme unknown after the change of id.
    g_lib.calls.clear();
    g_lib.state = 1;
    kvpad::Frame(PAD_KIND_ANALOG);
    EXPECT_EQ(Pad().kind, PAD_KIND_ANALOG);
    EXPECT_EQ(Pad().scheme, -1);
    EXPECT_EQ(Pad().kind_changed, 1);
    EXPECT_EQ(Pad().actuators_ready, 0);
    EXPECT_EQ(Pad().extended, 1);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 1", "PadGetState(16) 0"}));

    // Stable, but the controller refuses the alignment twice: retried each frame.
    g_lib.state = -1;
    g_lib.refuse = 2;
    for (int frame = 0; frame < 3; ++frame) {
        g_lib.calls.clear();
        kvpad::Frame(PAD_KIND_ANALOG);
        const std::string answer = frame < 2 ? "refused" : "1";
        EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 6", "PadSetAct(0, motor bytes, 2)",
                                                         "PadSetActAlign(0, motors) " + answer, "PadGetState(16) 0"}))
            << frame;
        EXPECT_EQ(Pad().scheme, PAD_SCHEME_PAD) << frame;
        EXPECT_EQ(Pad().actuators_ready, frame == 2 ? 1 : 0) << frame;
        EXPECT_EQ(Pad().kind_changed, frame == 2 ? 0 : 1) << frame;
    }
    EXPECT_EQ(Pad().dial_flag, 0);
    // Ready and unchanged: left alone.
    g_lib.calls.clear();
    kvpad::Frame(PAD_KIND_ANALOG);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 6", "PadGetState(16) 0"}));

    // Switched to its digital mode the pad answers 0x41: set up again.
    ASSERT_EQ(PadSetMainMode(0x00, 0, 0), 1);
    g_lib.calls.clear();
    kvpad::Frame(PAD_KIND_ANALOG);
    EXPECT_EQ(Pad().kind, PAD_KIND_DIGITAL);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_PAD);
    EXPECT_EQ(Pad().actuators_ready, 1);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 6", "PadSetAct(0, motor bytes, 2)",
                                                     "PadSetActAlign(0, motors) 1", "PadGetState(16) 0"}));
    PadSetMainMode(0x00, 1, 0);
}

TEST_F(VibrationTest, ControllersWithoutTheActuatorProtocol) {
    // State 2: a digital pad drives by its kind; the Japanese release also
    // registers the motor bytes, the European one clears the dial flag.
    g_lib.record = true;
    Pad().dial_flag = 1;
    kvpad::Frame(PAD_KIND_DIGITAL);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_PAD);
    EXPECT_EQ(Pad().actuators_ready, 1);
    EXPECT_EQ(Pad().kind_changed, 0);
    EXPECT_EQ(Pad().dial_flag, 0);
    EXPECT_EQ(Pad().extended, 0);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 2", "PadGetState(16) 0"}));

    kvpad::Reset();
    g_lib.calls.clear();
    region_id = 1;
    kvpad::Frame(PAD_KIND_TWIRLON);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_TWIRLON);
    EXPECT_EQ(Pad().actuators_ready, 1);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 2", "PadSetAct(0, motor bytes, 2)",
                                                     "PadSetActAlign(0, motors) 0", "PadGetState(16) 0"}));

    // A Twirlon in the stable state: mode 2, no scheme, ready.
    kvpad::Reset();
    g_lib.state = 6;
    kvpad::Feed(0, PAD_KIND_TWIRLON);
    kvpad::Feed(1, PAD_KIND_TWIRLON);
    pad_update();
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_NONE);
    EXPECT_EQ(Pad().actuators_ready, 1);
    EXPECT_EQ(Pad().dial_flag, 0);
}

TEST_F(VibrationTest, ADialonIsSetUpAndItsOneShotBitsFallOnTheEcho) {
    g_lib.record = true;
    vsync_target = VSYNC_TARGET_MENU;
    Pad().force_direction = 2;
    Pad().dial_now = 99;
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 6", "PadSetAct(0, dial command, 1)",
                                                     "PadSetActAlign(0, dial) 1", "PadGetState(16) 0"}));
    EXPECT_EQ(PadInfoMode(0x00, 1, 0), 14);
    EXPECT_EQ(PadInfoMode(0x00, 2, 0), 768);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_DIALON);
    EXPECT_EQ(Pad().dial_flag, 1);
    EXPECT_EQ(Pad().actuators_ready, 1);
    EXPECT_EQ(Pad().kind_changed, 0);
    EXPECT_EQ(Pad().dial_request, 0xC0);
    EXPECT_EQ(Pad().force_direction, 0) << "the Dialon's fields are cleared";
    EXPECT_EQ(Pad().dial_now, 0);

    // Next frame both bits rise; the controller takes the command at a
    // vertical blank, shows it in its status from the one after, and the
    // bits fall.
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().dial_command, 0xC0);
    Nubo_PadDecodeActuators();
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().dial_command, 0xC0) << "no echo yet";
    Nubo_PadDecodeActuators();
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().reply6 & 0xC0, 0xC0);
    EXPECT_EQ(Pad().dial_command, 0x00);

    // Held with force: the emulation turns the command into rumble.
    dial_hold_start(0);
    game_options.dialon[0][2] = 2;
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().dial_command, 0x80 | 0x30 | 15);
    vsync_target = VSYNC_TARGET_RACE;
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().dial_command, 0x30 | 15);
    Nubo_PadDecodeActuators();
    uint16_t large = 0, small = 0;
    Nubo_PadRumble(0, &large, &small);
    EXPECT_EQ(large, 15 * 4369);
    EXPECT_EQ(small, 15 * 4369);
}

TEST_F(VibrationTest, PadUpdateChargesItsCyclesAndServesBothPorts) {
    g_lib.record = true;
    kvpad::Feed(0, PAD_KIND_DIGITAL);
    kvpad::Feed(1, PAD_KIND_ANALOG);
    pad_update();
    EXPECT_EQ(g_lib.cycles, 6248u);
    EXPECT_EQ(g_lib.calls, (std::vector<std::string>{"PadGetState(0) 2", "PadGetState(16) 6",
                                                     "PadSetAct(16, motor bytes, 2)", "PadSetActAlign(16, motors) 1"}));
    EXPECT_EQ(Pad(1).scheme, PAD_SCHEME_PAD);
    EXPECT_EQ(Pad(1).actuators_ready, 1);
}

} // namespace
