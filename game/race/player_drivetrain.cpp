// The controlled cars' driving model (see player_car.h): the pedals, the
// grip, the engine speed through the gear's torque curve, the drive and the
// speed, and the three handling states: grip (with the drift start), drift
// and the standing-start wheelspin. Every division by the car's parameter
// words or gear rows goes through div_or_zero: they are disc data.
#include <stdlib.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/car_params.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"

using namespace kvcar;

namespace {

constexpr int32_t kAngleMask = ANGLE_FULL_TURN - 1;
constexpr int32_t kLinkBattle = 4;

// Pedals: a pedal counts as pressed above 132 and as released at 123.
constexpr int32_t kPedalPress = 132;
constexpr int32_t kPedalRelease = 123;
constexpr int32_t kPedalFull = 128;     // a pedal at least this far down is held
enum { kReleased = 0, kJustPressed = 1, kHeld = 2 };

// Engine.
constexpr int32_t kTorqueStep = 500;        // rpm between torque points
constexpr int32_t kTorqueEnd = 10000;       // from here the torque falls with the rpm
constexpr int32_t kRunawayTorque = 9900;
constexpr int32_t kFirstGearBoost = 4000;   // below this first gear counts the lower point three times
constexpr int32_t kShiftFrames = 10;
constexpr int32_t kSpeedRatioScale = 1168;  // speed ratio x 1168 / 160 (x 7.3): speed per 10,000 rpm
constexpr int32_t kSlipFrames = 30;
constexpr int64_t kDriveScale = 131072;     // drive / this = drive force

// Speed.
constexpr int32_t kStandStill = 7;          // at or below this the car travels where it points
constexpr int32_t kCrawl = 32;              // with no accelerator a speed below this halves

// Drifts.
constexpr int32_t kDriftSpeed = 960;        // a drift starts only above this speed
constexpr int32_t kLiftFrames = 60;
constexpr int32_t kDriftDamping = 512;
constexpr int32_t kDriftSpinMax = 38400;
constexpr int32_t kDriftTurnMax = 1024;     // the target stays within this of the yaw
constexpr int32_t kDriftFollowMax = 1536;
constexpr int32_t kDriftSlowSpeed = 840;
constexpr int32_t kDriftBurn = 384;

// Tyre sound.
constexpr int32_t kTyreOn = 1;
constexpr int32_t kTyreGripPitch = 5144;
constexpr int32_t kTyreDriftPitch = 6144;
constexpr int32_t kTyreSpinPitch = 6784;
constexpr int32_t kLampKindQuiet = 1;       // cars of this lamp kind make no grip squeal

// Wheelspin.
constexpr int32_t kSpinBurn = 48;
constexpr int32_t kSpinBounce = 16;

// Display rpm.
constexpr int32_t kIdleFlutter = 500;

int32_t Abs(int32_t v) { return v < 0 ? (int32_t)(0 - (uint32_t)v) : v; }
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
int32_t Turn(int64_t angle) { return (int32_t)(angle & kAngleMask); }

void SetVelocity(car_record *car) {
    car->velocity_x = (int32_t)((int64_t)car->speed * rsin(car->heading) / 256);
    car->velocity_z = (int32_t)((int64_t)car->speed * rcos(car->heading) / 256);
}

void TyreSound(const car_record *car, int32_t pitch, int32_t level) {
    if (PlayerCar(car)) set_pitch_loop_slot(kTyreOn, pitch, level, PlayerPort(car));
}
void TyreOff(const car_record *car) {
    if (PlayerCar(car)) set_pitch_loop_slot(0, 0, 0, PlayerPort(car));
}

// The engine speed that the current speed leaves over, spread over
// `frames`: speed x 10,000 / (speed ratio x 7.3) is the rpm of the speed.
int16_t SlipRpm(const car_record *car, int64_t frames) {
    const int64_t span = (int64_t)GearWord(car, car->gear, GEAR_SPEED_RATIO) * kSpeedRatioScale / 160;
    const int64_t rpm = car->driver.controlled.rpm - (int64_t)div_or_zero((int64_t)car->speed * 10000, span);
    return (int16_t)div_or_zero(rpm, frames);
}

int32_t PedalState(int32_t state, int32_t value) {
    if (state == kReleased) return value > kPedalPress ? kJustPressed : kReleased;
    if (state == kJustPressed) return kHeld;
    if (state == kHeld && value <= kPedalRelease) return kReleased;
    return state;
}

void Pedals(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    int32_t accelerator, brake;
    if (race_phase > 3) {
        accelerator = (1024 - car->lateral_fraction) / 4;
        brake = car->lateral_fraction / 8;
    } else {
        const car_control &c = Control(car->control_slot);
        accelerator = c.accelerator == 255 ? 256 : c.accelerator;
        brake = c.brake == 255 ? 256 : c.brake;
    }
    w.accelerator = (int16_t)accelerator;
    w.brake = (int16_t)brake;
    w.accelerator_state = (int16_t)PedalState(w.accelerator_state, accelerator);
    w.brake_state = (int16_t)PedalState(w.brake_state, brake);
}

// Products of parameter words can pass 64 bits with damaged data, so the
// grip is worked out in 128 bits and kept to its 16-bit word.
void Grip(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    const __int128 pitch_rate = car->sway_rates[0];
    __int128 f, e;
    if (!GripType(car)) {
        f = 380 - (__int128)w.accelerator * 100 / 256;
        if (w.slip_timer > 0) f += 3 * w.slip_timer;
        f += (__int128)w.brake * Param(car, CAR_PARAM_BRAKE_LOAD) *
             ((__int128)Param(car, CAR_PARAM_DRIVE_TYPE) / 2 + 100) / 256000;
        e = Param(car, CAR_PARAM_GRIP_BASE);
    } else {
        f = 300 + (car->speed > 800 ? pitch_rate : 0);
        e = Param(car, CAR_PARAM_GRIP_BASE);
        if (pitch_rate > 0) e += pitch_rate * Param(car, CAR_PARAM_PITCH_GRIP) / 4;
    }
    if (w.handling == HANDLING_DRIFT_ENTRY) {
        w.grip = (int16_t)(int64_t)((f + w.grip) / 2);
        return;
    }
    const __int128 lean = (__int128)car->steer_direction * car->roll;
    if (lean > 0) {
        const __int128 cap = Param(car, CAR_PARAM_ROLL_STEER_CAP);
        f += (lean < cap ? lean : cap) * Param(car, CAR_PARAM_ROLL_STEER_FACTOR) / 1000;
    }
    w.grip = (int16_t)(int64_t)(w.grip + (e * f / 1000 - w.grip) * 28 / 32);
}

// The torque of the gear's curve at the engine speed.
int64_t Torque(const car_record *car, int64_t rpm) {
    if (rpm < 0) rpm = 0;
    const int32_t i = (int32_t)(rpm / kTorqueStep);
    int64_t low = GearWord(car, car->gear, GEAR_TORQUE + 2 * i);
    const int64_t high = GearWord(car, car->gear, GEAR_TORQUE + 2 * (i + 1));
    if (car->gear == 1 && rpm < kFirstGearBoost) low *= 3;
    return low + (high - low) * (rpm % kTorqueStep) / kTorqueStep;
}

// The steps of the engine: the gear change's carry, torque and load, the new
// engine speed and the drive. `digital` tells the steering source.
void Engine(car_record *car, bool digital) {
    ControlledCarWords &w = car->driver.controlled;
    w.rpm = Clamp(w.rpm, 0, ENGINE_RPM_MAX);   // a saved record's word, taken into its range
    const int64_t ratio = GearWord(car, car->gear, GEAR_RATIO);
    int64_t t = ratio;
    const int32_t s = car->shift_timer;
    int64_t u;
    if (s == kShiftFrames) {
        w.shift_carry = (int16_t)div_or_zero(div_or_zero((int64_t)w.rpm * t - w.drive, t), 10);
        w.slip_rpm = SlipRpm(car, (int64_t)w.slip_timer + 1);
        u = w.shift_carry;
    } else if (s <= 0) {
        car->upshift = 0;
        u = div_or_zero((int64_t)w.rpm * t - w.drive, t);
    } else {
        u = w.shift_carry;
    }
    if (s > 0) {
        const int64_t left = --car->shift_timer;
        if (car->upshift) t = (ratio * (10 - left) + left * GearWord(car, car->gear - 1, GEAR_RATIO)) / 10;
    }
    if (w.slip_timer > 0) u += w.slip_rpm;

    const int64_t o = w.rpm, a = w.accelerator;
    const bool drag = !Airborne(car) && !Drifting(car);
    const int64_t load = o / 256 + Param(car, CAR_PARAM_BRAKE_LOAD) * (o * w.brake / 256) / 32000;
    int64_t d, b;
    if (o < kTorqueEnd) {
        d = Torque(car, o);
        if (drag) u += load;
        b = d <= 0 ? u - d / 2 : a < 127 ? u + d / 2 : u;
    } else {
        d = kRunawayTorque - o;
        if (drag) u += load;
        b = u - d / 2;
    }
    const int64_t push = (a * d) >> 8;
    int32_t slide = angle_difference(car->yaw, car->heading);
    if (slide > ANGLE_RIGHT) slide = ANGLE_HALF_TURN - slide;
    b += slide / 256;
    if (w.handling == HANDLING_GRIP) {
        const int64_t steer = Abs(car->steer);
        b += div_or_zero(digital ? steer : steer / 2, Param(car, CAR_PARAM_STEER_LOAD));
    }

    const int64_t slope = Clamp(car->pitch, -200, 100);
    const int64_t cut = (256 - (int64_t)w.scrape_level) >> 8;
    const int64_t f = cut * (slope + 1000) * push / 1000 + o - b;
    if (f < 0) {
        w.rpm = 0;
        w.drive = 0;
    } else if (f > ENGINE_RPM_MAX) {
        w.rpm = ENGINE_RPM_MAX;
        w.drive = (int32_t)(t * ENGINE_RPM_MAX);
    } else {
        w.rpm = (int32_t)f;
        w.drive = (int32_t)(t * f);
    }
}

void Speed(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    if (Airborne(car)) {
        car->drive_force = 0;
        car->speed = (int16_t)((int32_t)car->speed * 999 / 1000);
        car->airborne_wheels |= 0x100;
        return;
    }
    if (car->airborne_wheels == 0x100) {   // the wheels are all down again
        car->airborne_wheels = 0;
        w.slip_timer = kSlipFrames;
        w.slip_rpm = SlipRpm(car, kSlipFrames);
    }
    if (Drifting(car)) {
        car->drive_force = 0;
        const int64_t keep = Param(car, CAR_PARAM_DRIFT_SPEED_KEEP) -
                             (409600 - (int64_t)rcos(angle_difference(car->heading, car->yaw)) * 100) / 4096 + 9000;
        car->speed = (int16_t)(keep * car->speed / 10000);
        return;
    }
    const int64_t force = w.drive / kDriveScale;
    const int64_t drag = (int64_t)car->speed * 6 / 100;
    const int64_t k = w.slip_timer;
    if (k <= 0) {
        car->drive_force = (int32_t)force;
        car->speed = (int16_t)(car->speed - drag);
    } else {
        car->drive_force = (int32_t)(force * (kSlipFrames - k) / kSlipFrames);
        car->speed = (int16_t)(car->speed - drag * (kSlipFrames - k) / kSlipFrames);
    }
}

void DisplayRpm(car_record *car) {
    const ControlledCarWords &w = car->driver.controlled;
    const int32_t port = PlayerPort(car);
    const int64_t pitch_rate = car->sway_rates[0];
    int64_t n = pitch_rate > 0 ? 100 : pitch_rate + 80;
    if (n < 1) n = 1;
    int64_t v = PlayerDisplayRpm[port];
    v += (w.rpm - v) * 20 / n;
    if (v <= kIdleFlutter) v += kIdleFlutter - (int64_t)psx_rand() * 100 / 32767;
    PlayerDisplayRpm[port] = (int16_t)v;
    PlayerThrottleLoad[port] = (int16_t)(w.accelerator > 64 && car->shift_timer == 0);
}

// A drift begins: the swing of the yaw towards the target `a` sets the
// drift's push and spin.
void StartDrift(car_record *car, int32_t a) {
    ControlledCarWords &w = car->driver.controlled;
    w.handling = HANDLING_DRIFT;
    w.drift_mark = 1;
    w.drift_damping = kDriftDamping;
    car->drift_anchor = car->lateral;
    w.drift_start_direction = car->direction;
    const int64_t m = Param(car, CAR_PARAM_GRIP_BASE);
    const int64_t swing = (8000 - 8 * m < 0 ? 1000 : (1125 - m) * 8) * a / 1000;
    w.drift_push = (int32_t)(swing * 128);
    w.drift_spin = (int32_t)(swing * 64);
    int64_t side = (int64_t)a * car->lateral_fraction;
    if (car->direction) side = -side;
    // Kept to 28 bits, sign and all.
    w.drift_lateral = (int32_t)((uint32_t)(int32_t)(side / 16) << 4) >> 4;
}

void TryDrift(car_record *car, int32_t a) {
    const ControlledCarWords &w = car->driver.controlled;
    if (car->speed > kDriftSpeed && w.drift_energy > w.drift_threshold) StartDrift(car, a);
}

// A drift car's player lifts off and presses again, or taps the brake,
// while turning: the energy of the turn may start a drift.
void DriftStart(car_record *car, int32_t a) {
    ControlledCarWords &w = car->driver.controlled;
    const int64_t l = (int64_t)car->speed * Abs(a);
    if (w.accelerator_state == kJustPressed) {
        w.drift_energy = (int32_t)(l * w.throttle_off / 64);
        w.throttle_off = 0;
        TryDrift(car, a);
    } else if (w.accelerator >= kPedalFull) {
    } else if (w.brake_state != kJustPressed) {
        if (w.slip_timer == 0 && w.throttle_off < kLiftFrames) w.throttle_off++;
        w.drift_energy = 0;
    } else {
        w.throttle_off = 0;
        w.drift_energy = (int32_t)(l / 5);
        TryDrift(car, a);
    }
}

// A grip car's squeal, and its direction of travel drawn towards the road
// ahead, more so off the centre line.
void GripCarFeel(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    const int64_t p = car->sway_rates[0], r = Abs(car->sway_rates[1]);
    if (Airborne(car)) {
        TyreOff(car);
    } else {
        const int64_t squeal = (p < 0 ? (-p) >> 1 : p >> 3) * (p < 0 ? r + 2 : r >> 2);
        const uint8_t *data = car_spec[(car->model_set >> 1) & 3];
        const bool quiet = data && data[CAR_DATA_LAMP_KIND] == kLampKindQuiet;
        TyreSound(car, kTyreGripPitch, quiet ? 0 : Clamp(squeal, INT32_MIN, 127));
    }
    const int64_t ahead = angle_delta(car->heading, heading_to_lookahead(car));
    const int64_t o = div_or_zero(ahead * Param(car, CAR_PARAM_GRIP_TURN), p <= 0 ? 540 : 400 - p);
    int64_t u = angle_difference(car->heading, car->yaw);
    if (u > 1024) u = 1024;
    w.throttle_off = (int16_t)(p <= 0 ? w.throttle_off * 2 / 3 : w.throttle_off + u / 8);
    const int64_t k = (int64_t)Abs(car->lateral_fraction) * Param(car, CAR_PARAM_DRIVE_TYPE);
    const int64_t kk = k > 131199 ? 1024 : k >> 7;
    const int64_t turn = kk * (o * u / 1024);
    car->heading = (int16_t)Turn(car->heading + (turn >> 10));
}

} // namespace

extern "C" {

int16_t PlayerDisplayRpm[2];
int16_t PlayerThrottleLoad[2];

void player_drivetrain(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    Pedals(car);
    Grip(car);
    const bool digital = (Control(car->control_slot).flags & CONTROL_SOURCE) == CONTROL_DIGITAL;
    Engine(car, digital);
    Speed(car);
    if (car->speed <= kStandStill) car->heading = (int16_t)Turn(car->yaw);
    if (race_phase < 2) {
        car->speed = 0;
    } else {
        switch (w.handling) {
        case HANDLING_GRIP: car_grip_step(car); break;
        case HANDLING_DRIFT_ENTRY:
        case HANDLING_DRIFT: car_drift_step(car); break;
        case HANDLING_WHEELSPIN: car_wheelspin_step(car); break;
        default: break;
        }
        if (w.accelerator == 0 && car->speed < kCrawl) car->speed = (int16_t)(car->speed / 2);
    }
    if (PlayerCar(car)) DisplayRpm(car);
}

void car_grip_step(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    const int32_t a = angle_delta(car->yaw, car->heading_target);
    // A car whose divisor is not set (0, or below) follows by halves as
    // well: a divisor of 0 would hold its yaw and the car could not turn.
    const int32_t divisor = w.yaw_rate_divisor;
    car->yaw = Turn((int64_t)car->yaw + (divisor <= 0 || Abs(a) < divisor ? a / 2 : a / divisor));
    if (w.slip_timer > 0) w.slip_timer--;
    car_direction_step(car);
    SetVelocity(car);
    if (GripType(car)) GripCarFeel(car);
    else DriftStart(car, a);
}

void car_drift_step(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    const bool air = Airborne(car);
    const int32_t a = angle_delta(car->yaw, car->heading_target);
    if (a > kDriftTurnMax || a < -kDriftTurnMax) {
        car->heading_target = Turn((int64_t)car->yaw + (a > 0 ? kDriftTurnMax : -kDriftTurnMax));
        if (!air) car->yaw = Turn((int64_t)car->yaw + a / 20);
    } else {
        car->yaw = Turn((int64_t)car->yaw + (Abs(a) < 20 ? a / 2 : a / 20));
    }

    int64_t h, l;
    if (!air) {
        const int32_t m = angle_difference(car->yaw, car->heading);
        TyreSound(car, m > 512 ? 7680 : 3 * m + kTyreDriftPitch, m > 512 ? 127 : m / 8 + 64);
        h = m / 4;
        l = m / 2;
    } else {
        TyreOff(car);
        h = 128;
        l = 256;
    }
    const int32_t f = angle_delta(car->heading, car->yaw);
    if (!air && f <= kDriftFollowMax && f >= -kDriftFollowMax) {
        const int32_t divisor = Param(car, CAR_PARAM_DRIFT_HEADING);
        car->heading = (int16_t)Turn(car->heading + (Abs(f) < divisor ? f / 2 : div_or_zero(f, divisor)));
        // Off the centre line the road pulls the drift round; the side the
        // drift began on counts less.
        int32_t held = w.drift_lateral >> 8;
        if (held < 0) held /= 4;
        const int64_t r = Clamp((int64_t)Abs(car->lateral_fraction) - held, 0, 1024);
        const int64_t ahead = angle_delta(car->heading, heading_to_lookahead(car));
        car->heading = (int16_t)Turn(car->heading + r * ((ahead * Param(car, CAR_PARAM_DRIFT_ROAD_PULL)) >> 8) / 1024);
        car->speed = (int16_t)(car->speed - r / 256);
    }
    SetVelocity(car);
    car->yaw = Turn((int64_t)car->yaw + div_or_zero(w.drift_spin, l + w.drift_damping));

    int64_t energy = (int64_t)w.drift_energy - h - kDriftBurn;
    if (car->speed < kDriftSlowSpeed) energy -= (int64_t)(kDriftSlowSpeed - car->speed) * 8;
    int64_t spin = w.drift_spin + (int64_t)div_or_zero(car->steer, (int64_t)Param(car, CAR_PARAM_DRIFT_SPIN) + 8);
    spin = Clamp(spin, -kDriftSpinMax, kDriftSpinMax);
    if (car->steer_direction != 0) {
        const int32_t floor = Param(car, CAR_PARAM_DRIFT_DAMPING_FLOOR);
        if (w.drift_damping > floor) w.drift_damping = (int16_t)(w.drift_damping - 8 < floor ? floor : w.drift_damping - 8);
    }
    if (w.accelerator < kPedalFull) {
        energy -= 128;
        spin = spin * 31 / 32;
    } else if (w.accelerator_state == kJustPressed) {
        spin += spin / 512;
    }
    w.drift_spin = (int32_t)spin;
    w.drift_energy = Clamp(energy, INT32_MIN, INT32_MAX);
    if (w.drift_energy < 0) {
        TyreOff(car);
        car->heading_target = car->yaw;
        w.slip_timer = kSlipFrames;
        w.handling = HANDLING_GRIP;
        w.slip_rpm = SlipRpm(car, kSlipFrames);
    }
}

void car_wheelspin_step(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    car->yaw = Turn((int64_t)car->yaw + angle_delta(car->yaw, car->heading_target) / 4);
    car->heading = (int16_t)Turn(car->heading + angle_delta(car->heading, car->yaw) / 10);
    car->speed = (int16_t)(car->speed / 10);
    SetVelocity(car);
    if (w.wheelspin <= 0) {
        w.handling = HANDLING_GRIP;
        if (PlayerCar(car)) {
            TyreOff(car);
            pad_start_pattern(PlayerPort(car), 0, 0);
        }
    } else {
        if (PlayerCar(car)) {
            const int64_t amount = w.wheelspin < 60 ? w.wheelspin : 60;
            TyreSound(car, kTyreSpinPitch, (int32_t)((int64_t)w.accelerator * (amount * 2) / 256));
            pad_start_pattern(PlayerPort(car), 2, 1);
        }
        int64_t spin = (int64_t)w.wheelspin - (2 * (int64_t)w.brake + kSpinBurn);
        if (w.accelerator < kPedalFull) spin -= kSpinBurn;
        w.wheelspin = Clamp(spin, INT32_MIN, INT32_MAX);
        // Both consoles of a link battle must shake the same way.
        const int32_t bits = GameModeType == kLinkBattle ? ModeFrame : psx_rand();
        const int32_t jolt = w.wheelspin >> 10;
        car->heading_target = Turn((int64_t)car->heading_target + (bits & 2 ? jolt : -jolt));
        if (bits & 1) {
            car->compressions[0] = (int16_t)(car->compressions[0] + kSpinBounce);
            car->compressions[1] = (int16_t)(car->compressions[1] + kSpinBounce);
        }
    }
    if (car->gear >= 2) {   // the car stalls
        w.drive = 0;
        car->speed = 0;
        w.wheelspin = 0;
    }
}

void car_direction_step(car_record *car) {
    const ControlledCarWords &w = car->driver.controlled;
    const bool air = Airborne(car);
    car->speed = (int16_t)(car->speed + (int64_t)car->drive_force * rcos(car->heading - car->yaw) / 4096);
    const int64_t k = w.slip_timer;
    const int64_t roll_rate = Abs(car->sway_rates[1]);
    const int64_t follow = Param(car, CAR_PARAM_FOLLOW);
    int64_t f;
    if (!GripType(car)) {
        if (k > 0) {
            const int64_t ahead = angle_delta(car->heading, heading_to_lookahead(car));
            car->heading = (int16_t)Turn(car->heading + ((k * ahead) >> 2) / 60);
        }
        f = k + 4 + (follow > 0 ? roll_rate / follow : 0);
    } else {
        const int64_t base = car->sway_rates[0] >= 0 ? roll_rate / 4 : car->speed >= 960 ? roll_rate / 8 : roll_rate / 16;
        f = div_or_zero(base, follow + 1) + 4;
    }
    const int64_t d = angle_delta(car->heading, car->yaw);
    if (!air) car->heading = (int16_t)Turn(car->heading + (Abs64(d) < f ? d >> 1 : div_or_zero(d, f)));
    car->heading = (int16_t)Turn(car->heading);
}

void car_rev_limit(car_record *car) {
    ControlledCarWords &w = car->driver.controlled;
    const int64_t d = (int64_t)w.rpm - ENGINE_START_RPM;
    const int64_t b = car->gear == 1 ? w.drive : 0;
    if (d >= 0) {
        w.wheelspin = (int32_t)d;
        w.rpm = ENGINE_START_RPM;
        w.drive = (int32_t)(b - d);
    } else {
        w.wheelspin = (int32_t)(d >> 2);
        w.drive = (int32_t)(b * 7 / 10);
    }
}

} // extern "C"
