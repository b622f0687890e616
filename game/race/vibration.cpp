// Controller vibration and dial force (see the header): each frame, after the
// pad records are read, the motor patterns of each port give the two motor
// bytes of an analog pad, the Dialon's command byte is built from its force,
// direction and one-shot requests, and a controller that is new or changed
// gets its actuator data registered with the pad library.
#include "game/race/vibration.h"

#include <stdlib.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "nubo/pad.h"

extern "C" {
pad_motor pad_motors[2];
}

namespace {

constexpr int16_t kEnd = -1;

// Motor A: three patterns for controllers with an extended mode table, then
// three on/off blinks for the others.
constexpr pad_pattern_step kA1[] = {{0, 170, 4}, {1, 0, 8}, {0, 50, 12}, {1, 0, 13}, {0, 0, 15}, {0, 0, kEnd}};
constexpr pad_pattern_step kA2[] = {{0, 200, 6}, {1, 0, 8}, {0, 50, 12}, {1, 0, 14}, {0, 0, kEnd}};
constexpr pad_pattern_step kA3[] = {{1, 255, 6}, {1, 0, 8}, {0, 100, 10}, {1, 0, 12}, {0, 0, kEnd}};
constexpr pad_pattern_step kA4[] = {{1, 0, 1}, {0, 0, 4}, {1, 0, 6}, {0, 0, 10}, {0, 0, kEnd}};
constexpr pad_pattern_step kA5[] = {{1, 0, 1}, {0, 0, 3}, {1, 0, 6}, {0, 0, 10}, {0, 0, kEnd}};
constexpr pad_pattern_step kA6[] = {{1, 0, 2}, {0, 0, 3}, {1, 0, 4}, {0, 0, 5}, {1, 0, 8}, {0, 0, 10}, {0, 0, kEnd}};
// Motor B.
constexpr pad_pattern_step kB1[] = {{0, 150, 6}, {1, 64, 8}, {1, 0, 10}, {0, 0, kEnd}};
constexpr pad_pattern_step kB2[] = {{0, 200, 6}, {1, 50, 7}, {1, 180, 12}, {1, 0, 15}, {0, 0, kEnd}};
constexpr pad_pattern_step kB3[] = {{1, 255, 8}, {1, 50, 9}, {1, 255, 12}, {1, 0, 15}, {0, 0, kEnd}};
constexpr pad_pattern_step kB4[] = {{0, 255, 4}, {0, 0, kEnd}};
constexpr pad_pattern_step kB5[] = {{1, 0, 4}, {0, 0, kEnd}};
constexpr pad_pattern_step kB6[] = {{1, 0, 4}, {0, 0, 6}, {1, 0, 8}, {0, 0, kEnd}};

constexpr uint8_t kNoExtendedIdle = 64; // the first motor byte of a controller without an extended mode table
constexpr uint8_t kOneShot6 = 0x40;
constexpr uint8_t kOneShot7 = 0x80;
constexpr uint8_t kLatched = 0x04;
constexpr uint8_t kForceModes = 0x30;
constexpr uint8_t kLevelMax = 15;

constexpr int32_t kStateNone = 0;
constexpr int32_t kStateIdentifying = 1;
constexpr int32_t kStateFound = 2;
constexpr int32_t kStateStable = 6;
constexpr int32_t kModeDialon = 14;
constexpr int32_t kExtendedDialon = 768;
constexpr int32_t kModeTwirlon = 2;

bool ValidPort(int32_t port) { return port == 0 || port == 1; }

// The pad library's name of a port.
int32_t LibraryPort(int32_t port) { return port << 4; }

const pad_pattern_step *Pattern(const pad_pattern_step *const *table, int16_t pattern, bool extended) {
    if (pattern < 1 || pattern > PAD_PATTERNS) return nullptr;
    return table[pattern + (extended ? 0 : PAD_PATTERNS)];
}

// Plays one frame of a motor's pattern into the motor bytes; true when the
// pattern has just played its last step.
bool PlayStep(const pad_pattern_step *list, int16_t &counter, int16_t &step, bool extended, uint8_t *motor) {
    int16_t steps = 0;
    while (list[steps].end >= 0) ++steps;
    if (step < 0 || step >= steps) step = 0;  // never past the list's end
    const pad_pattern_step &s = list[step];
    if (extended) {
        motor[0] = s.first;
        motor[1] = s.second;
    } else {
        motor[0] = kNoExtendedIdle;
        motor[1] = s.first;
    }
    if (++counter < s.end) return false;
    if (list[++step].end >= 0) return false;
    counter = 0;
    step = 0;
    return true;
}

} // namespace

extern "C" {

const pad_pattern_step *const motor_a_patterns[2 * PAD_PATTERNS + 1] = {nullptr, kA1, kA2, kA3, kA4, kA5, kA6};
const pad_pattern_step *const motor_b_patterns[2 * PAD_PATTERNS + 1] = {nullptr, kB1, kB2, kB3, kB4, kB5, kB6};

void pad_step_patterns(int32_t port) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    pad_motor &m = pad_motors[port];
    if (game_options.pad[port].vibration_off != 0) {
        r.motor[0] = r.motor[1] = 0;
        return;
    }
    const bool extended = r.extended != 0;
    // Motor A repeats its pattern until it is stopped.
    if (const pad_pattern_step *a = Pattern(motor_a_patterns, m.pattern_a, extended)) {
        PlayStep(a, m.counter_a, m.step_a, extended, r.motor);
    } else {
        m.pattern_a = 0;
        r.motor[0] = 0;
        // A motor left at its level by a stopped pattern would run on: with
        // neither pattern playing the large motor is off too.
        if (m.pattern_b == 0) r.motor[1] = 0;
    }
    // Motor B plays its pattern once.
    if (const pad_pattern_step *b = Pattern(motor_b_patterns, m.pattern_b, extended)) {
        if (PlayStep(b, m.counter_b, m.step_b, extended, r.motor)) {
            m.pattern_b = 0;
            r.motor[0] = extended ? 0 : kNoExtendedIdle;
            r.motor[1] = 0;
        }
    } else {
        m.pattern_b = 0;
    }
}

void pad_build_dial_command(int32_t port) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    // One-shot bits go down the frame after they rose in races; in menus once
    // the controller echoes them in its reply.
    const bool race = vsync_target != VSYNC_TARGET_MENU;
    uint8_t shots = r.dial_command & (kOneShot6 | kOneShot7);
    bool lowered = false;
    constexpr uint8_t kOneShots[2] = {kOneShot6, kOneShot7};
    for (const uint8_t bit : kOneShots) {
        if ((shots & bit) && (race || (r.reply6 & bit))) {
            shots &= (uint8_t)~bit;
            lowered = true;
        }
    }
    if (lowered) {
        r.dial_running = (uint8_t)(r.dial_running + r.dial_pending);
        r.dial_request &= (uint8_t)~kLatched;
    }
    for (const uint8_t bit : kOneShots) {
        if (r.dial_request & bit) {
            shots |= bit;
            r.dial_request &= (uint8_t)~bit;
        }
    }
    if (r.force_level > kLevelMax) r.force_level = kLevelMax;
    const int32_t f = r.force_level * pad_setting(port, PAD_SETTING_DIAL_FORCE) / 2;
    const int32_t direction = r.force_direction == 1 || r.force_direction == 2 ? r.force_direction : 0;
    uint8_t mode = 0;
    if (r.force_active) {
        if (f > 0) mode = kForceModes;
        if (direction != 0) {
            if (abs(r.dial_now) <= dial_range[pad_setting(port, PAD_SETTING_DIAL_RANGE)]) {
                mode = (uint8_t)(1 << (direction + 3));
            } else {
                r.force_direction = 0;  // the dial has left the range: the turn ends
            }
        }
    } else if (f > 0) {
        mode = (uint8_t)(1 << (direction + 3));
    }
    r.dial_command = (uint8_t)(f | mode | shots);
}

void pad_actuator_setup(int32_t port) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    const int32_t lib = LibraryPort(port);
    const int32_t state = PadGetState(lib);
    if (state == kStateNone) {
        r.kind = 0;
        r.scheme = PAD_SCHEME_NONE;
        return;
    }
    r.extended = PadInfoMode(lib, 2, 0) != 0 ? 1 : 0;
    if (state == kStateIdentifying) {
        r.actuators_ready = 0;
        return;
    }
    if (r.actuators_ready && !r.kind_changed) return;
    if (state == kStateFound) {
        // A controller without the actuator protocol drives by its kind.
        r.scheme = r.kind == PAD_KIND_DIGITAL   ? PAD_SCHEME_PAD
                   : r.kind == PAD_KIND_TWIRLON ? PAD_SCHEME_TWIRLON
                                                : PAD_SCHEME_NONE;
        if (region_id == 1) {
            PadSetAct(lib, r.motor, 2);
            PadSetActAlign(lib, pad_align_motors);
        } else {
            r.dial_flag = 0;
        }
        r.actuators_ready = 1;
        r.kind_changed = 0;
        return;
    }
    if (state != kStateStable) return;
    const int32_t mode = PadInfoMode(lib, 1, 0);
    if (mode == kModeDialon && PadInfoMode(lib, 2, 0) == kExtendedDialon) {
        r.dial_position = 0;
        r.reply6 = r.dial_high = 0;
        r.dial_command = r.dial_spare = r.dial_running = r.dial_pending = r.dial_request = r.force_level = 0;
        r.dial_now = r.dial_previous = 0;
        r.force_active = r.force_direction = 0;
        r.dial_flag = 1;
        r.scheme = PAD_SCHEME_DIALON;
        PadSetAct(lib, &r.dial_command, 1);
        if (PadSetActAlign(lib, pad_align_dial)) {
            r.actuators_ready = 1;
            r.kind_changed = 0;
            r.dial_request = kOneShot6 | kOneShot7;
            r.dial_running = r.dial_pending = 0;
            r.force_active = 0;
            r.force_level = 0;
        }
    } else if (mode == kModeTwirlon) {
        r.scheme = PAD_SCHEME_NONE;
        r.dial_flag = 0;
        r.actuators_ready = 1;
        r.kind_changed = 0;
    } else {
        r.scheme = PAD_SCHEME_PAD;
        r.dial_flag = PadInfoAct(lib, -1, 0) == 1 && PadInfoAct(lib, 0, 1) == 4 && PadInfoAct(lib, 0, 2) == 3;
        PadSetAct(lib, r.motor, 2);
        if (PadSetActAlign(lib, pad_align_motors)) {
            r.actuators_ready = 1;
            r.kind_changed = 0;
        }
    }
}

void pad_start_pattern(int32_t port, int32_t motor, int32_t pattern) {
    if (!ValidPort(port)) return;
    pad_motor &m = pad_motors[port];
    if (motor == 0) {
        m.pattern_a = 0;
        m.changed = 0;
        return;
    }
    if ((motor != 1 && motor != 2) || pattern < 0 || pattern >= PAD_PATTERNS) return;
    if (motor == 1) {
        m.pattern_a = (int16_t)(pattern + 1);
        m.counter_a = m.step_a = 0;
    } else {
        m.pattern_b = (int16_t)(pattern + 1);
        m.counter_b = m.step_b = 0;
    }
    m.changed = 0;
}

void pad_set_motor_value(int32_t port, int32_t actuator, int32_t value, int32_t duration) {
    if (!ValidPort(port)) {
        dbg_printf("Controller no error! - %d\n", (int)port);
        return;
    }
    if (actuator != 0 && actuator != 1) {
        dbg_printf("Actuator no error! - %d\n", (int)actuator);
        return;
    }
    pad_motor &m = pad_motors[port];
    m.values[actuator] = (int16_t)value;
    m.durations[actuator] = (int16_t)duration;
    m.changed = 0;
}

void pad_clear_motor(int32_t port) {
    if (!ValidPort(port)) return;
    memset(&pad_motors[port], 0, sizeof pad_motors[port]);
}

void pad_motor_off(int32_t port) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    r.force_level = 0;
    r.force_active = 0;
    r.force_direction = 0;
}

void vibration_off_all(void) {
    for (int32_t port = 0; port < 2; ++port) {
        pad_motor_off(port);
        pad_clear_motor(port);
    }
}

void dial_hold_start(int32_t port) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    r.force_active = 1;
    if (!(r.dial_command & kOneShot7)) r.dial_request |= kOneShot7;
    r.force_level = kLevelMax;
}

void dial_set_force(int32_t port, int32_t direction, int32_t level) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    r.force_direction = (int16_t)(direction == 1 || direction == 2 ? direction : 0);
    r.force_level = (uint8_t)(level < 0 ? 0 : level > kLevelMax ? kLevelMax : level);
}

void pad_set_actuator(int32_t port, int32_t flags) {
    if (!ValidPort(port)) return;
    pad_record &r = pad_records[port];
    if (flags & 1) {
        r.dial_request |= kOneShot6;
        if (flags & 2) r.dial_request |= kOneShot7;
        r.dial_running = r.dial_pending = 0;
        r.force_active = 0;
        r.force_level = 0;
    } else if (flags & 2) {
        r.dial_request |= kOneShot7;
    } else if (flags == 4 && !(r.dial_request & kLatched)) {
        r.dial_pending = (uint8_t)r.dial_position;
        r.dial_request |= kOneShot7 | kLatched;
    }
}

} // extern "C"
