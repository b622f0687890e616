// Controller input for the game's tests: the runtime's controller emulation
// builds each port's reply from host input, the reply is submitted as this
// field's frame (so the pad library's state calls see the controller) and
// left in the game's receive buffer as the vertical blank would leave it.
// Host button bits are the pad words' bits (PAD_* of game/race/controls.h).
#pragma once

#include <math.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/total_init.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "nubo/pad.h"

// The tests are the host: the emulation's own host side builds nothing, so a
// vertical blank that the audio clock passes keeps the replies submitted here
// (the tests that include this header wrap BuildPadFrame).
extern "C" void __wrap_BuildPadFrame(void) {}

namespace kvpad {

constexpr int32_t kNone = NUBO_PAD_NONE;

struct Host {
    uint32_t buttons = 0;
    uint8_t left_x = 128;   // analog pad: the steering stick
    float stick = 0.0f;     // Twirlon twist and Dialon dial, -1..1
    float pedal_i = 0.0f;   // Twirlon I, II, L, 0..1
    float pedal_ii = 0.0f;
    float pedal_l = 0.0f;
};

// A twist byte as the stick value that gives it (linear curve).
inline float Twist(int byte) { return (float)(byte - 128) / 128.0f; }
// A pedal byte as the trigger value that gives it (linear curve, maximum 255).
inline float PedalByte(int byte) { return (float)byte / 255.0f; }
// A dial position -127..127 as the stick value that gives it (linear curve).
inline float Dial(int position) {
    return position >= 0 ? (2.0f * (float)position + 0.5f) / 255.0f : -(2.0f * (float)-position - 0.5f) / 255.0f;
}

// Linear curves with the full byte range, as the tests' numbers assume.
inline void LinearCurves() {
    const AnalogCurve linear = {0.0f, 1.0f, 0.0f, 1.0f, 255};
    for (int i = 0; i < 4; ++i) Nubo_PadSetCurve(i, &linear);
}

// The reply the emulation builds for the kind from the host input.
inline void BuildReply(int32_t port, int32_t kind, const Host &h, uint8_t *reply) {
    PadHostInput in = {};
    in.buttons = h.buttons;
    in.right_x = 0x11;
    in.right_y = 0x22;
    in.left_x = h.left_x;
    in.left_y = 0x44;
    in.left_stick_x = h.stick;
    in.right_trigger = h.pedal_i;
    in.left_trigger = h.pedal_ii;
    in.fourth = h.pedal_l;
    Nubo_PadBuildReply(port, kind, &in, reply);
}

// Puts the reply on the port as this field's frame and in the receive buffer.
inline void Submit(int32_t port, int32_t configured_kind, const uint8_t *reply) {
    Nubo_PadPortConfig(port, 0, configured_kind);
    Nubo_PadSubmitReply(port, reply, NUBO_PAD_REPLY_BYTES);
    memcpy(pad_receive[port], reply, NUBO_PAD_REPLY_BYTES);
}

inline void Feed(int32_t port, int32_t kind, const Host &h = Host()) {
    uint8_t reply[NUBO_PAD_REPLY_BYTES];
    BuildReply(port, kind, h, reply);
    Submit(port, kind, reply);
}

// One frame: port 0 with the kind and input, port 1 with no controller.
inline void Frame(int32_t kind, const Host &h = Host()) {
    Feed(0, kind, h);
    Feed(1, kNone);
    pad_update();
}

// The records, the port states, motors and options as start-up leaves them,
// the menus' pacing, the European release at 60 Hz, no race.
inline void Reset() {
    LinearCurves();
    for (int32_t port = 0; port < 2; ++port) {
        // A digital pad's reply resets the emulated port's mode and history
        // for the next kind built there.
        uint8_t reply[NUBO_PAD_REPLY_BYTES];
        BuildReply(port, NUBO_PAD_DIGITAL, Host(), reply);
        Submit(port, NUBO_PAD_DIGITAL, reply);
    }
    memset(pad_records, 0, sizeof pad_records);
    for (pad_record &r : pad_records) r.scheme = PAD_SCHEME_NONE;
    memset(pad_ports, 0, sizeof pad_ports);
    memset(pad_motors, 0, sizeof pad_motors);
    memset(car_controls, 0, sizeof car_controls);
    init_play_options();
    digital_steering = 0;
    apply_button_layouts();
    region_id = 0;
    video_60hz = 1;
    vsync_target = VSYNC_TARGET_MENU;
    frame_count = 0;
    race_phase = 0;
    GameModeType = 0;
    link_side = -1;
    NumCars = 0;
    memset(ReplayStorage, 0, sizeof ReplayStorage);
    replay_input_mode = REPLAY_INPUT_OFF;
    replay_input_frame = 0;
    replay_input_length = 0;
}

} // namespace kvpad
