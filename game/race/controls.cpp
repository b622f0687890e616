// Controllers and per-car input (see the header): once a frame the two
// replies that the pad library leaves in the receive buffers become the pad
// records (held, pressed, released and repeated buttons, steering and pedals
// per controller kind, the menus' edges); in a race read_car_input turns a
// pad record into a car's control record, or plays it back from the recorded
// input, records it, and in a link battle swaps it with the other console's.
#include "game/race/controls.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"

extern "C" {
pad_record pad_records[2];
pad_port_state pad_ports[2];
uint8_t pad_receive[2][PAD_RECEIVE_BYTES];
uint16_t button_map[2][BUTTON_ROWS][BUTTON_SLOTS];
int32_t digital_steering;
int32_t mirrored_controls;
car_control car_controls[CAR_CONTROL_SLOTS];
car_control link_out_controls[2];
car_control link_own_controls[2];
car_control link_peer_controls[2];

// Rows: pad, Twirlon, Dialon; in each, layouts 0-7 of slots 0-7 (steer left,
// steer right, accelerate, brake, shift up, shift down, view, action).
const uint16_t button_layouts[BUTTON_ROWS][BUTTON_LAYOUTS][BUTTON_SLOTS] = {
    {
        {0x8000, 0x2000, 0x0040, 0x0080, 0x000a, 0x0005, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0002, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0080, 0x0040, 0x000a, 0x0005, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0080, 0x0040, 0x0008, 0x0002, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0020, 0x0040, 0x000a, 0x0005, 0x0010, 0x0080},
        {0x8000, 0x2000, 0x0020, 0x0040, 0x0008, 0x0002, 0x0010, 0x0080},
        {0x8000, 0x2000, 0x0040, 0x0020, 0x000a, 0x0005, 0x0010, 0x0080},
        {0x8000, 0x2000, 0x0040, 0x0020, 0x0008, 0x0002, 0x0010, 0x0080},
    },
    {
        {0x8000, 0x2000, 0x0040, 0x0080, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0080, 0x0040, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0008, 0x0004, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0080, 0x0004, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0020, 0x0010, 0x4000, 0x1000, 0x0080, 0x0040},
        {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0004, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0080, 0x0040, 0x0008, 0x0004, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0010, 0x0020, 0x0008, 0x0004, 0x0080, 0x0040},
    },
    {
        {0x8000, 0x2000, 0x000a, 0x0005, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x000a, 0x0005, 0x0040, 0x0080, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0008, 0x0002, 0x0004, 0x0001, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0004, 0x0001, 0x0008, 0x0002, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0004, 0x0001, 0x4000, 0x1000, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0002, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0008, 0x0002, 0x0040, 0x0080, 0x0010, 0x0020},
        {0x8000, 0x2000, 0x0040, 0x0080, 0x000a, 0x0005, 0x0010, 0x0020},
    },
};

const int16_t twist_range[4] = {25, 38, 75, 113};
const int16_t twist_dead_zone[4] = {0, 6, 10, 14};
const int16_t dial_range[5] = {21, 32, 64, 96, 128};
const int16_t dial_dead_zone[4] = {0, 4, 6, 8};
}

namespace {

constexpr uint32_t kPadUpdateCycles = 6248;
constexpr int32_t kBadFrameCountdown = 34;
constexpr uint32_t kBadFrameMark = 8;  // with the shift, a bad frame discards the three after it
constexpr uint32_t kUsableBadFrames = 1;
constexpr uint16_t kRepeatDelay = 33;    // an unchanged hold repeats once the counter passes this
constexpr uint16_t kRepeatRestart = 30;  // ... and then every fourth frame
constexpr int16_t kPedalFull = 106;
constexpr int32_t kPedalButton = 53;     // a pedal above this reads as its button
constexpr int32_t kTwistRight = 162;     // a twist above this reads as Right
constexpr int32_t kTwistLeft = 93;       // at or below this as Left
constexpr int32_t kStickDeadZone = 24;
constexpr int32_t kCentre = 128;

// The range of each setting and its start-up default (the options record as
// total_init writes it).
struct SettingRule {
    const char *name;
    int32_t count;
    int32_t fallback;
};
constexpr SettingRule kSettings[PAD_SETTING_COUNT] = {
    {"pad button layout", 8, 0},  {"Twirlon dead zone", 4, 1},   {"Twirlon range", 4, 1},
    {"Twirlon layout", 8, 0},     {"Dialon dead zone", 4, 1},    {"Dialon range", 5, 0},
    {"Dialon force", 3, 2},       {"Dialon layout", 8, 0},       {"digital steering", 4, 0},
};

struct ControlsState {
    uint32_t warned[2];  // per port, one bit per setting already reported
};
ControlsState g_controls;

int32_t RawSetting(int32_t port, PadSetting setting) {
    const GameOptions &o = game_options;
    switch (setting) {
    case PAD_SETTING_LAYOUT: return o.pad[port].layout;
    case PAD_SETTING_TWIST_DEAD_ZONE: return o.twirlon[port].play;
    case PAD_SETTING_TWIST_RANGE: return o.twirlon[port].range;
    case PAD_SETTING_TWIRLON_LAYOUT: return o.twirlon[port].layout;
    case PAD_SETTING_DIAL_DEAD_ZONE: return o.dialon[port][0];
    case PAD_SETTING_DIAL_RANGE: return o.dialon[port][1];
    case PAD_SETTING_DIAL_FORCE: return o.dialon[port][2];
    case PAD_SETTING_DIALON_LAYOUT: return o.dialon[port][3];
    case PAD_SETTING_DIGITAL_STEERING: return digital_steering;
    default: return 0;
    }
}

bool ValidPort(int32_t port) { return port == 0 || port == 1; }

uint16_t Buttons(const uint8_t *reply) { return (uint16_t) ~((reply[2] << 8) | reply[3]); }

int32_t TowardsZero(int32_t v, int32_t by) {
    if (v > by) return v - by;
    if (v < -by) return v + by;
    return 0;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

bool KnownKind(uint8_t id) {
    return id == PAD_KIND_DIGITAL || id == PAD_KIND_ANALOG || id == PAD_KIND_TWIRLON || id == PAD_KIND_DIALON ||
           id == PAD_KIND_MOUSE;
}

// A Twirlon cannot hold opposite directions, and reports its pedals only as
// analog bytes; a reply that says otherwise is a bad frame.
bool TwirlonReplyValid(uint16_t held) {
    if ((held & PAD_UP) && (held & PAD_DOWN)) return false;
    if ((held & PAD_LEFT) && (held & PAD_RIGHT)) return false;
    return (held & (PAD_SELECT | PAD_SQUARE | PAD_CROSS | PAD_L1)) == 0;
}

void MarkBadFrame(pad_port_state &port, int32_t state) {
    port.state = state;
    port.countdown = kBadFrameCountdown;
    port.bad_frames |= kBadFrameMark;
}

void Neutralise(pad_record &r, pad_port_state &port) {
    r.status = 1;
    r.held = 0;
    r.released = 0;
    r.pressed = 0;
    r.repeat = 0;
    r.steer_raw = kCentre;
    r.steer = 0;
    r.pedal_i = r.pedal_ii = r.pedal_l = 0;
    for (uint32_t &edge : r.edges) edge = 0;
    r.idle_state = 0;
    r.idle_counter = 0;
    if (r.previous != 0) {
        r.repeat_counter = 0;
    } else if (++r.repeat_counter > kRepeatDelay) {
        r.repeat_counter = kRepeatRestart;
    }
    if (port.state == PAD_PORT_VALID) port.state = PAD_PORT_UNUSABLE;
}

int32_t DigitalSteerRaw(int32_t port, uint16_t held) {
    const int32_t right = (held & PAD_RIGHT) ? 1 : 0, left = (held & PAD_LEFT) ? 1 : 0;
    return kCentre + (right - left) * twist_range[pad_setting(port, PAD_SETTING_DIGITAL_STEERING)];
}

void ButtonPedals(pad_record &r) {
    r.pedal_i = (r.held & PAD_CROSS) ? kPedalFull : 0;
    r.pedal_ii = (r.held & PAD_SQUARE) ? kPedalFull : 0;
    r.pedal_l = (r.held & PAD_L1) ? kPedalFull : 0;
}

// A Twirlon pedal: its byte less the port's base, floored at 0 and capped at
// 106 like every pedal (before the word is stored, so that a base from a
// card file cannot overflow it).
int16_t Pedal(uint8_t value, int16_t base) { return (int16_t)Clamp(value - base, 0, kPedalFull); }

// The analog stick's x byte as signed steering: a dead band of 104..151
// about the centre, the rest scaled so that the stick's ends give about -128
// and 127.
int16_t StickSteer(int32_t raw) {
    if (raw >= kCentre - kStickDeadZone && raw < kCentre + kStickDeadZone) return 0;
    if (raw > kCentre) return (int16_t)((raw - 144) * 127 / 111);
    return (int16_t)((raw - kCentre + 16) * 127 / 111);
}

// The Dialon's idle counter: frames of unchanged buttons, counted twice as
// fast in races, whose frames are two fields long.
void DialonIdle(pad_record &r) {
    if (r.held != r.previous) {
        r.idle_counter = 0;
        r.idle_state = 0;
        return;
    }
    const int32_t cap = video_60hz ? 3600 : 3000;
    const int32_t warning = video_60hz ? 3301 : 2751;
    r.idle_counter += vsync_target != VSYNC_TARGET_MENU ? 2 : 1;
    if (r.idle_counter > cap) r.idle_counter = cap;
    r.idle_state = r.idle_counter >= cap ? 2 : r.idle_counter >= warning ? 1 : 0;
}

void ConvertPort(int32_t port) {
    pad_record &r = pad_records[port];
    pad_port_state &ps = pad_ports[port];
    uint8_t *reply = pad_receive[port];
    const uint8_t id = reply[1];
    if (id != r.kind) {
        r.scheme = PAD_SCHEME_NONE;
        r.kind_changed = 1;
    }
    r.status = reply[0];
    r.kind = id;
    const uint32_t bad_before = ps.bad_frames;
    ps.bad_frames >>= 1;
    if (reply[0] != 0) {
        MarkBadFrame(ps, PAD_PORT_NONE);
        reply[1] = 0;
        r.kind = 0;
        Neutralise(r, ps);
        return;
    }
    if ((frame_count & 1) == 0 && ps.countdown > 0) --ps.countdown;

    uint16_t held = Buttons(reply);
    if (id == PAD_KIND_TWIRLON && !TwirlonReplyValid(held)) {
        MarkBadFrame(ps, PAD_PORT_UNUSABLE);
        reply[1] = 0;
        r.kind = 0;
        Neutralise(r, ps);
        return;
    }
    if (!KnownKind(id)) {
        ps.state = PAD_PORT_UNUSABLE;
        Neutralise(r, ps);
        return;
    }
    if (bad_before > kUsableBadFrames) {
        Neutralise(r, ps);
        return;
    }
    ps.state = PAD_PORT_VALID;

    // The Twirlon's twist and pedals also read as buttons.
    if (id == PAD_KIND_TWIRLON) {
        const TwirlonSettings &t = game_options.twirlon[port];
        if (reply[4] > kTwistRight) held |= PAD_RIGHT;
        if (reply[4] <= kTwistLeft) held |= PAD_LEFT;
        r.pedal_i = Pedal(reply[5], t.base_i);
        r.pedal_ii = Pedal(reply[6], t.base_ii);
        r.pedal_l = Pedal(reply[7], t.base_l);
        if (r.pedal_i > kPedalButton) held |= PAD_CROSS;
        if (r.pedal_ii > kPedalButton) held |= PAD_SQUARE;
        if (r.pedal_l > kPedalButton) held |= PAD_L1;
    }

    r.previous = r.held;
    r.held = held;
    r.released = (uint16_t)(r.previous & ~held);
    r.pressed = (uint16_t)(held & ~r.previous);
    r.repeat = r.pressed;
    if (held == r.previous) {
        if (++r.repeat_counter > kRepeatDelay) {
            r.repeat = held;
            r.repeat_counter = kRepeatRestart;
        }
    } else {
        r.repeat_counter = 0;
    }
    const bool twirlon = id == PAD_KIND_TWIRLON;
    const uint16_t confirm = twirlon ? PAD_CROSS : PAD_CIRCLE;
    const uint16_t cancel = twirlon ? PAD_SQUARE : PAD_CROSS;
    if (id == PAD_KIND_MOUSE) {
        for (uint32_t &edge : r.edges) edge = 0;
    } else {
        r.edges[0] = r.pressed & (PAD_START | confirm);
        r.edges[1] = r.pressed & cancel;
        r.edges[2] = r.pressed & confirm;
        r.edges[3] = r.pressed & cancel;
    }
    if (id != PAD_KIND_DIALON) r.idle_state = 0;

    const uint32_t analog =
        (uint32_t)reply[4] | ((uint32_t)reply[5] << 8) | ((uint32_t)reply[6] << 16) | ((uint32_t)reply[7] << 24);
    switch (id) {
    case PAD_KIND_TWIRLON: {
        const int32_t twist = reply[4];
        r.steer_raw = (uint16_t)twist;
        const int32_t s = TowardsZero(twist - kCentre - game_options.twirlon[port].centre,
                                      twist_dead_zone[pad_setting(port, PAD_SETTING_TWIST_DEAD_ZONE)]);
        const int32_t range = twist_range[pad_setting(port, PAD_SETTING_TWIST_RANGE)];
        r.steer = (int16_t)Clamp(s, -range, range);
        break;
    }
    case PAD_KIND_DIGITAL:
        r.steer_raw = (uint16_t)DigitalSteerRaw(port, held);
        ButtonPedals(r);
        break;
    case PAD_KIND_ANALOG:
        r.steer_raw = region_id == 1 ? (uint16_t)DigitalSteerRaw(port, held) : reply[6];
        ButtonPedals(r);
        r.raw_analog = analog;
        r.steer = StickSteer(r.steer_raw);
        break;
    case PAD_KIND_DIALON: {
        const int16_t position = (int16_t)(reply[4] | (reply[5] << 8));
        r.dial_previous = r.dial_now;
        r.dial_now = position;
        r.dial_position = position;
        r.reply6 = reply[6];
        r.dial_high = reply[5];
        r.steer_raw = (uint16_t)position;
        ButtonPedals(r);
        const int32_t range = dial_range[pad_setting(port, PAD_SETTING_DIAL_RANGE)];
        const int32_t s = TowardsZero(position, dial_dead_zone[pad_setting(port, PAD_SETTING_DIAL_DEAD_ZONE)]);
        r.steer = (int16_t)(Clamp(s, -range, range) * 128 / range);
        DialonIdle(r);
        break;
    }
    case PAD_KIND_MOUSE:
        r.raw_analog = analog;
        break;
    default:
        break;
    }
}

// ---- per-car input ----

uint8_t Scaled(int16_t pedal) { return (uint8_t)(pedal * 255 / kPedalFull); }

int8_t Steer(int32_t v) { return (int8_t)Clamp(v, -127, 127); }

// A held brake button ramps the brake up by 4 a frame from 144 to 255.
int16_t &BrakeRamp(car_record *car) {
    static int16_t none;  // a call without a car keeps its ramp here
    return car ? car->driver.controlled.brake_ramp : none;
}

uint8_t RampBrake(int16_t &ramp, bool held) {
    if (!held) {
        ramp = 0;
        return 0;
    }
    ramp = (int16_t)Clamp(ramp + 4, 4, 115);
    return (uint8_t)(ramp - 116);  // 144 ... 252, 255
}

car_control PadControls(car_record *car, int32_t port) {
    const pad_record &pad = pad_records[port];
    car_control c = {};
    const auto held = [&pad](const uint16_t *row, int slot) { return (pad.held & row[slot]) != 0; };
    const auto pressed = [&pad](const uint16_t *row, int slot) { return (pad.pressed & row[slot]) != 0; };
    const auto shifts = [&](const uint16_t *row) {
        return (uint8_t)((pressed(row, BUTTON_SHIFT_UP) ? CONTROL_SHIFT_UP : 0) |
                         (pressed(row, BUTTON_SHIFT_DOWN) ? CONTROL_SHIFT_DOWN : 0) |
                         (pressed(row, BUTTON_ACTION) ? CONTROL_ACTION : 0));
    };
    const auto directions = [&](const uint16_t *row) {
        return (uint8_t)((held(row, BUTTON_STEER_LEFT) ? CONTROL_STEER_LEFT : 0) |
                         (held(row, BUTTON_STEER_RIGHT) ? CONTROL_STEER_RIGHT : 0));
    };
    switch (pad.scheme) {
    case PAD_SCHEME_PAD: {
        const uint16_t *row = button_map[port][0];
        c.flags = (uint8_t)(directions(row) | shifts(row));
        if (region_id == 1 || pad.kind != PAD_KIND_ANALOG) {
            c.flags |= CONTROL_DIGITAL;
        } else {
            c.steer = Steer(pad.steer * 127 / 128);
            c.flags |= CONTROL_STICK;
        }
        c.accelerator = held(row, BUTTON_ACCELERATE) ? 255 : 0;
        c.brake = RampBrake(BrakeRamp(car), held(row, BUTTON_BRAKE));
        break;
    }
    case PAD_SCHEME_TWIRLON: {
        const uint16_t *row = button_map[port][1];
        c.steer = Steer(pad.steer * 127 / twist_range[pad_setting(port, PAD_SETTING_TWIST_RANGE)]);
        c.accelerator = held(row, BUTTON_ACCELERATE) ? 255 : 0;
        c.brake = held(row, BUTTON_BRAKE) ? 255 : 0;
        c.flags = (uint8_t)(shifts(row) | CONTROL_TWIRLON);
        switch (pad_setting(port, PAD_SETTING_TWIRLON_LAYOUT)) {
        case 0:
        case 5:
            c.accelerator = Scaled(pad.pedal_i);
            c.brake = Scaled(pad.pedal_ii);
            break;
        case 1:
        case 6:
            c.accelerator = Scaled(pad.pedal_ii);
            c.brake = Scaled(pad.pedal_i);
            break;
        case 2:
            c.brake = Scaled(pad.pedal_l);
            break;
        case 3:
            c.accelerator = Scaled(pad.pedal_ii);
            c.brake = Scaled(pad.pedal_l);
            break;
        default:  // layouts 4 and 7 keep the buttons
            break;
        }
        break;
    }
    case PAD_SCHEME_DIALON: {
        const uint16_t *row = button_map[port][2];
        c.steer = Steer(pad.steer * 127 / 128);
        c.accelerator = held(row, BUTTON_ACCELERATE) ? 255 : 0;
        c.brake = RampBrake(BrakeRamp(car), held(row, BUTTON_BRAKE));
        c.flags = (uint8_t)(directions(row) | shifts(row) | CONTROL_DIALON);
        break;
    }
    default:
        break;
    }
    return c;
}

// The recorded input's frame index moves on once per frame: after the last
// slot that the game kind records.
void AdvanceFrame(int32_t slot) {
    bool after;
    switch (GameModeType) {
    case 4: after = slot == 3; break;
    case 0:
    case 1:
    case 6: after = true; break;
    default: after = slot == 1; break;
    }
    if (after) ++replay_input_frame;
}

car_control *RecordedSlot(int32_t slot) {
    return slot < REPLAY_INPUT_SLOTS ? replay_input_buffers[slot] : nullptr;
}

// Link battle: side 1 (the master) drives cars 0 and 1, side 0 cars 2 and 3.
// Each console sends the records of its own cars and applies them one
// exchange later, as the other console does, so both run the same frame.
car_control LinkSwap(int32_t slot, car_control own) {
    if (slot >= 4) return own;
    const bool master = link_side != 0;
    const bool mine = master ? slot < 2 : slot >= 2;
    const int32_t i = slot & 1;
    if (!mine) return link_peer_controls[i];
    link_out_controls[i] = own;
    return link_own_controls[i];
}

} // namespace

extern "C" int32_t pad_setting(int32_t port, PadSetting setting) {
    if (setting < 0 || setting >= PAD_SETTING_COUNT) return 0;
    const SettingRule &rule = kSettings[setting];
    if (!ValidPort(port)) return rule.fallback;
    const int32_t value = RawSetting(port, setting);
    if (value >= 0 && value < rule.count) return value;
    const uint32_t bit = 1u << setting;
    uint32_t &warned = g_controls.warned[setting == PAD_SETTING_DIGITAL_STEERING ? 0 : port];
    if (!(warned & bit)) {
        warned |= bit;
        if (setting == PAD_SETTING_DIGITAL_STEERING)
            NUBO_LOGW("the %s setting is %d, outside 0..%d: the default %d is used", rule.name, (int)value,
                      (int)rule.count - 1, (int)rule.fallback);
        else
            NUBO_LOGW("the %s setting of port %d is %d, outside 0..%d: the default %d is used", rule.name,
                      (int)port + 1, (int)value, (int)rule.count - 1, (int)rule.fallback);
    }
    return rule.fallback;
}

extern "C" void apply_button_layouts(void) {
    for (int32_t port = 0; port < 2; ++port) {
        const PadSetting layouts[BUTTON_ROWS] = {PAD_SETTING_LAYOUT, PAD_SETTING_TWIRLON_LAYOUT,
                                                 PAD_SETTING_DIALON_LAYOUT};
        for (int row = 0; row < BUTTON_ROWS; ++row) {
            const uint16_t *from = button_layouts[row][pad_setting(port, layouts[row])];
            for (int slot = 0; slot < BUTTON_SLOTS; ++slot) button_map[port][row][slot] = from[slot];
        }
    }
}

extern "C" void pad_update(void) {
    Nubo_ChargeCycles(kPadUpdateCycles);
    ConvertPort(0);
    ConvertPort(1);
    for (int32_t port = 0; port < 2; ++port) {
        pad_step_patterns(port);
        pad_build_dial_command(port);
        pad_actuator_setup(port);
    }
}

extern "C" uint16_t pad_pressed_action(int32_t port) {
    if (!ValidPort(port)) return 0;
    const pad_record &r = pad_records[port];
    const int row = r.kind == PAD_KIND_TWIRLON ? 1 : r.kind == PAD_KIND_DIALON ? 2 : 0;
    return (uint16_t)(r.pressed & button_map[port][row][BUTTON_VIEW]);
}

extern "C" void read_car_input(car_record *car, int32_t slot) {
    if (race_phase == 0 || slot < 0 || slot >= CAR_CONTROL_SLOTS) return;
    car_control &out = car_controls[slot];
    if (replay_input_mode == REPLAY_INPUT_PLAY) {
        if (replay_input_frame < replay_input_end()) {
            if (const car_control *recorded = RecordedSlot(slot)) out = recorded[replay_input_frame];
            AdvanceFrame(slot);
        }
        return;
    }
    car_control c = {};
    if (race_phase >= 1 && race_phase <= 3) c = PadControls(car, slot & 1);
    if (GameModeType == 4) c = LinkSwap(slot, c);
    out = c;
    if (replay_input_mode == REPLAY_INPUT_RECORD && replay_input_frame < replay_input_end()) {
        if (car_control *recorded = RecordedSlot(slot)) recorded[replay_input_frame] = c;
        AdvanceFrame(slot);
    }
}
