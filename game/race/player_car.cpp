// The controlled cars' driving frame (see player_car.h): the direction flag,
// the gear change, the steering angle and the heading target it moves, the
// Dialon's force feel, and the player cars' course sounds and view toggle.
#include "game/race/player_car.h"

#include <stdlib.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/car_collisions.h"
#include "game/race/car_params.h"
#include "game/race/controls.h"
#include "game/race/course_sections.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/race/small_routines.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"

using namespace kvcar;

namespace {

constexpr int32_t kLinkBattle = 4;
constexpr int32_t kShiftFrames = 10;
constexpr uint16_t kInCarView = 0x100;     // of the flags word and the view toggle word

// Steering: the steering angle's full lock by source, before the car's
// steering factor (1000 = 1.0).
constexpr int32_t kDigitalLock = 5120;
constexpr int32_t kDialLock = 6144;        // Twirlon and Dialon
constexpr int32_t kStickLock = 5120;
constexpr int32_t kDigitalStep = 1280;     // a digital pad turns the wheel this much a frame
constexpr int32_t kSelfSteerLock = 5120;   // after the finish
constexpr int32_t kSelfSteerSpeed = 80;    // the car steers itself above this speed
constexpr int32_t kSelfSteerFast = 800;

// The heading target.
constexpr int32_t kTimedGripGain = 200;
constexpr int32_t kPushGripDivisor = 90;
constexpr int32_t kGripSlowSpeed = 255;    // up to here the turn scales with speed
constexpr int32_t kSpinSlowSpeed = 512;

// The Dialon's force.
constexpr int32_t kForceSteerDead = 8;     // steer 0..7 gives no turning force
constexpr int32_t kForceSpeedScale = 20;
constexpr int32_t kForceLevelMax = 15;
constexpr int32_t kForceLevelJitter = 11;  // above this the level jitters by 0..3
constexpr int32_t kForceHitFrames = 15;    // a hit is felt while its timer is above this
constexpr int32_t kForceHitStrong = 150;
constexpr int32_t kForceSurfaceLevel = 13;
constexpr int32_t kForceDriftClamp = 512;

// The steering angle's full lock of the control record's source; 0 for an
// unknown source.
int32_t SteerLock(const car_record *car, const car_control &c) {
    switch (c.flags & CONTROL_SOURCE) {
    case CONTROL_DIGITAL: return div_or_zero((int64_t)Param(car, CAR_PARAM_STEER_FACTOR) * kDigitalLock, 1000);
    case CONTROL_TWIRLON:
    case CONTROL_DIALON: return kDialLock;
    case CONTROL_STICK: return kStickLock;
    default: return 0;
    }
}

// A digital pad turns the wheel by a step a frame up to its lock, snaps it
// straight when turned the other way, and lets it return by halves.
void DigitalSteer(car_record *car, const car_control &c) {
    const int32_t lock = SteerLock(car, c);
    const bool left = mirrored_controls ? (c.flags & CONTROL_STEER_RIGHT) : (c.flags & CONTROL_STEER_LEFT);
    const bool right = mirrored_controls ? (c.flags & CONTROL_STEER_LEFT) : (c.flags & CONTROL_STEER_RIGHT);
    int64_t steer = car->steer;
    if (left) {
        car->steer_direction = 1;
        if (steer > 0) steer = 0;
        else if (steer > -lock) steer -= kDigitalStep;
    } else if (right) {
        car->steer_direction = -1;
        if (steer < 0) steer = 0;
        else if (steer < lock) steer += kDigitalStep;
    } else {
        car->steer_direction = 0;
        steer /= 2;
    }
    car->steer = (int32_t)steer;
}

void AnalogSteer(car_record *car, const car_control &c, int32_t lock) {
    const int64_t full = (int64_t)lock * Param(car, CAR_PARAM_STEER_FACTOR) / 1000;
    int64_t steer = full * c.steer / 127;
    if (mirrored_controls) steer = -steer;
    car->steer = (int32_t)steer;
    car->steer_direction = (int16_t)(steer < 0 ? 1 : steer > 0 ? -1 : 0);
}

// After the finish the car steers itself along the road and towards its
// centre line.
void SelfSteer(car_record *car) {
    if (car->speed <= kSelfSteerSpeed) {
        car->steer = 0;
        return;
    }
    const int32_t along = car->direction * ANGLE_HALF_TURN - car->road_heading + ANGLE_HALF_TURN;
    const int64_t d = angle_delta(car->yaw, along);
    const int64_t s = rcos((int32_t)((int64_t)car->lateral * 256 / 96));
    const int64_t m = car->speed >= kSelfSteerFast ? 24576 - 6 * s : (4096 - s) * 8;
    int64_t pull;
    if (car->direction) pull = car->lateral < 0 ? -m : m;
    else pull = car->lateral < 1 ? m : -m;
    car->steer = Clamp(d * 256 + pull, -kSelfSteerLock, kSelfSteerLock);
}

// The heading target follows the steering, scaled by the grip and, when
// slow, by the speed. Nothing turns while a wheel is off the ground.
void MoveHeadingTarget(car_record *car) {
    if (Airborne(car)) return;
    ControlledCarWords &w = car->driver.controlled;
    const int64_t m = car->steer, g = w.grip, speed = car->speed;
    int64_t e = 0;
    if (w.timed_grip >= 1 && w.timed_grip <= w.timed_grip_limit) e = kTimedGripGain;
    else if (car->push_frames == 1 && w.handling == HANDLING_GRIP) e = g / kPushGripDivisor;
    int64_t turn;
    if (w.handling == HANDLING_GRIP && speed <= kGripSlowSpeed) turn = speed * (m * (e + g) / 256) / 65536;
    else if (w.handling == HANDLING_WHEELSPIN && speed < kSpinSlowSpeed) turn = speed * (m * g / 256) / 131072;
    else turn = m * (e + g) / 65536;
    car->heading_target = (int32_t)((car->heading_target + turn) & (ANGLE_FULL_TURN - 1));
}

// The Dialon's force: a pull against the steering that grows with speed,
// eased in a drift, lightened by a grip car's braking dive, the knocks of a
// hit and the rumble of a slowing surface.
void DialForce(car_record *car, const car_control &c, int32_t port) {
    const int64_t s = car->steer, p = car->sway_rates[0];
    const bool drift = Drifting(car);
    const bool lighten = GripType(car) && p > 0;
    const int64_t dive = (((-p) >> 3) + 1) >> 1;   // about -p / 16
    int32_t direction;
    int64_t level;
    if (s < 0 || s >= kForceSteerDead) {
        const int64_t v = 8 * (int64_t)Param(car, CAR_PARAM_TOP_SPEED);
        const int64_t speed = car->speed < v ? car->speed : v;
        int64_t f = div_or_zero(s * div_or_zero(speed * kForceSpeedScale, v), SteerLock(car, c));
        if (drift) {
            const int32_t a = Clamp(angle_delta(car->heading, car->yaw), -kForceDriftClamp, kForceDriftClamp);
            f = f * rcos(2 * a) / 4096;
        } else if (lighten) {
            f += dive;
        }
        if (f < 1) {
            direction = 1;
            f = -f;
        } else {
            direction = 2;
        }
        level = f;
    } else {
        direction = 1;
        level = GripType(car) && !drift && p > 0 ? -dive : 0;
    }
    if (Airborne(car)) level = 0;
    else if (level > kForceLevelJitter) level = Clamp(level - (psx_rand() & 3), INT32_MIN, kForceLevelMax);

    if (car->hit_timer > kForceHitFrames && car->hit_kind != 1) {
        direction = car->hit_timer & 4 ? 2 : 1;
        const int32_t strength = abs(car->hit_strength);
        level = strength >= kForceHitStrong ? kForceLevelMax : strength / 10;
    } else if (car->surface_timer) {
        direction = car->hit_reaction[3] < 1 ? 1 : 2;
        level = kForceSurfaceLevel;
    }
    if (race_phase > 3) return;
    if (car->speed == 0) dial_set_force(port, 0, kForceLevelMax);
    else dial_set_force(port, direction, Clamp(level, INT32_MIN, INT32_MAX));
}

} // namespace

extern "C" {

void player_gear_change(car_record *car, int32_t slot) {
    const car_control &c = Control(slot);
    const int32_t count = GearCount(car);
    const int32_t top = count < 1 ? 1 : count;
    car->previous_gear = car->gear;
    // The gear word only ever names a row of the table.
    if (car->gear < 1) car->gear = 1;
    else if (car->gear > top) car->gear = (int16_t)top;
    if (car->manual_gearbox) {
        if (c.flags & CONTROL_SHIFT_UP) {
            if (car->gear < count && car->shift_timer == 0) {
                car->gear++;
                car->shift_timer = kShiftFrames;
                car->upshift = 1;
            }
        } else if (c.flags & CONTROL_SHIFT_DOWN) {
            if (car->gear > 1) {
                car->gear--;
                car->shift_timer = kShiftFrames;
            }
        }
        return;
    }
    if (car->speed < GearWord(car, car->gear, GEAR_DOWN_SPEED) && car->gear > 1) {
        car->gear--;
        car->shift_timer = kShiftFrames;
    } else if (car->speed >= GearWord(car, car->gear, GEAR_UP_SPEED) && car->shift_timer == 0 &&
               car->gear < count) {
        car->gear++;
        car->shift_timer = kShiftFrames;
        car->upshift = 1;
    }
    if (car->speed == 0 && car->gear > 1 && car->driver.controlled.handling != HANDLING_WHEELSPIN) {
        car->gear = 1;
        car->shift_timer = 0;
    }
}

void player_steering(car_record *car, int32_t slot) {
    const car_control &c = Control(slot);
    if (race_phase <= 1) {
        car->steer = 0;
    } else if (race_phase > 3) {
        SelfSteer(car);
    } else {
        switch (c.flags & CONTROL_SOURCE) {
        case CONTROL_DIGITAL: DigitalSteer(car, c); break;
        case CONTROL_TWIRLON:
        case CONTROL_DIALON: AnalogSteer(car, c, kDialLock); break;
        case CONTROL_STICK: AnalogSteer(car, c, kStickLock); break;
        default: car->steer = 0; break;
        }
    }
    car->counter_steer = (int32_t)(0 - (uint32_t)car->steer);
    MoveHeadingTarget(car);
    if (PlayerCar(car) && pad_records[PlayerPort(car)].force_active) DialForce(car, c, PlayerPort(car));
}

void player_car_control(car_record *car, int32_t slot) {
    car->control_slot = (int16_t)slot;   // the drivetrain reads the pedals of this slot
    if (race_phase >= 1) {
        car->direction = (int16_t)car_direction(car);
        player_gear_change(car, slot);
        player_steering(car, slot);
        player_drivetrain(car);
    }
    if (!PlayerCar(car)) return;
    const int32_t port = PlayerPort(car);
    if (race_player_input == 1) course_reverb(car);
    if (replay_input_mode != REPLAY_INPUT_PLAY) road_side_sound(car, port);
    if (race_phase == 0) set_stereo_loop_level(port, 0, 0);
    if (GameModeType != kLinkBattle && (race_phase == 2 || race_phase == 3) && pad_pressed_action(port)) {
        car->flags ^= kInCarView;
        view_toggle ^= kInCarView;
        reset_car_anims();
    }
}

} // extern "C"
