// The race frame's own car steps (see race_frame.h): the wheel spin, the
// push-back, the course-surface step with its wall bounce, and the hit
// feedback that the surface, landing and collision steps share.
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"

namespace {

// Speed units lost per slowing wheel and frame, by course group
// (CourseIndex / 2).
constexpr uint8_t kSurfaceLoss[8] = {4, 4, 12, 4, 0, 0, 0, 0};

constexpr int32_t kWallSides = 7;          // wall contact bits 0-2: the wall-hit sides
constexpr int32_t kSurfaceNoLoss = 2;      // a surface that does not slow the car
constexpr int32_t kSurfaceLossSpeed = 800; // slowing surfaces cost speed above this
constexpr int32_t kSurfaceTimer = 10;
constexpr int32_t kWallScaleSpeed = 160;   // a wall costs speed above this
constexpr int32_t kScrapeSpeed = 760;      // a player car scrapes above this
constexpr int32_t kScrapeLevel = 128;
constexpr int32_t kScrapeLoad = 5000;
constexpr int32_t kHitFrames = 30;
constexpr int32_t kWallScrapeSound = 33;
constexpr int32_t kMotorA = 1;

bool PlayerDriven(const car_record *car) { return (car->flags & CAR_FLAG_PLAYER_DRIVEN) != 0; }
bool PlayerCar(const car_record *car) { return car == &player_cars[0] || car == &player_cars[1]; }
bool Airborne(const car_record *car) { return (car->airborne_wheels & CAR_AIRBORNE_WHEELS) != 0; }
int32_t Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

// The loss of the current course's group; none for an index outside the
// table (a course index from a replay or the other console).
int32_t SurfaceLoss() {
    const int32_t group = CourseIndex / 2;
    return CourseIndex >= 0 && group < 8 ? kSurfaceLoss[group] : 0;
}

// The direction of the road ahead as a car heading: a car driving along the
// road on the normal course has this heading.
int32_t RoadDirection(const car_record *car) { return ANGLE_HALF_TURN - car->road_heading; }

// A wall contact costs speed by the angle at which the car meets the wall;
// a player car above scraping speed also loses engine load and drive.
void WallSlowdown(car_record *car) {
    const int32_t speed = car->speed;
    if (speed <= kWallScaleSpeed) return;
    const int32_t a = angle_difference(RoadDirection(car), car->heading);
    const int64_t sine = rsin((3 * a - 3072) / 5);
    int64_t q;
    if (PlayerDriven(car)) {
        ControlledCarWords &c = car->driver.controlled;
        q = div_or_zero((int64_t)speed * 58, (int64_t)c.drive_force_limit + 1);
        if (speed > kScrapeSpeed) {
            c.scrape_level = kScrapeLevel;
            c.drive = Sub32(c.drive, kScrapeLoad);
            const int64_t force_loss = (q * sine) >> 12;
            if (force_loss > 0)
                car->drive_force = (int32_t)((int64_t)car->drive_force * (100 - force_loss) / 100);
        }
    } else {
        q = div_or_zero((int64_t)speed * 30, (int64_t)(car->driver.cpu.block.top_speed256 >> 8) + 1);
    }
    // The angle term turns negative when the car meets the wall at less than
    // a right angle on its way along the road (a below 1024): taken as it
    // stands it would add up to a fifth of the speed every frame of a scrape,
    // until the speed word wrapped. A wall only ever costs speed.
    const int64_t loss = q * sine / 4096;
    if (loss > 0)
        car->speed = (int16_t)((100 - loss) * speed / 100);
}

// Above 800 every wheel off the road on a slowing surface costs the course
// group's loss; any wheel off the road keeps the surface timer running.
void SurfaceStep(car_record *car) {
    if (car->speed <= kSurfaceLossSpeed || Airborne(car)) return;
    const bool always = CourseIndex == 4 || CourseIndex == 5;
    for (int wheel = 0; wheel < 4; wheel++) {
        const uint8_t surface = car->wheel_surfaces[wheel];
        if (!surface) continue;
        if (surface != kSurfaceNoLoss) car->speed = (int16_t)(car->speed - SurfaceLoss());
        if (always || car->surface_timer == 0) car->surface_timer = kSurfaceTimer;
    }
}

} // namespace

extern "C" void car_wheel_spin_step(car_record *car) {
    const int32_t turn = car->speed <= 64 ? car->speed * 3 : 192;
    car->wheel_spin = Sub32(car->wheel_spin, turn) & (ANGLE_FULL_TURN - 1);
    if (car->wheel_steer >= 4096) car->wheel_steer = 4096;
    else if (car->wheel_steer < -4095) car->wheel_steer = -4096;
}

extern "C" void car_push_back_step(car_record *car) {
    if (car->push_active == 0 || car->push_frames <= 0) return;
    if (--car->push_frames == 0) {
        car->push_active = 0;
        if (PlayerDriven(car)) car->driver.controlled.scrape_level = 0;
    }
    car->fine_x = Sub32(car->fine_x, car->push_x);
    car->fine_z = Sub32(car->fine_z, car->push_z);
    car->push_x = (int16_t)((car->push_x * 7) >> 3);
    car->push_z = (int16_t)((car->push_z * 7) >> 3);
}

extern "C" void car_surface_step(car_record *car) {
    if (car->wall_contact & kWallSides) {
        car_hit_feedback(HIT_WALL, car);
        car_wall_bounce(car, car->wall_contact);
    }
    if (car->wall_contact != 0) WallSlowdown(car);
    SurfaceStep(car);
}

extern "C" void car_wall_bounce(car_record *car, int32_t contact) {
    const int32_t road = RoadDirection(car);
    // Across the road towards its centre line.
    const int32_t d = (road + ANGLE_RIGHT - (car->lateral < 0 ? ANGLE_HALF_TURN : 0)) & (ANGLE_FULL_TURN - 1);
    car->push_active = 1;
    const int32_t meet = angle_difference(road, car->heading);
    int32_t m, volume;
    if (contact <= 2) {
        const int32_t s = car->speed;
        if (s > 800) m = (s < 1800 ? s : 1800) * rsin(meet) / 65536 + 4;
        else m = s < 240 ? 30 : 12;
        car->push_frames = 30;
        volume = 100;
    } else {
        m = 8;
        car->push_frames = 15;
        volume = 50;
    }
    car->push_x = (int16_t)((rsin(d) * m) >> 4);
    car->push_z = (int16_t)((rcos(d) * m) >> 4);
    if (PlayerDriven(car) && PlayerCar(car) && replay_input_mode != REPLAY_INPUT_PLAY) {
        int32_t pan = rcos(meet) >> 6;
        if (car->lateral < 0) pan = -pan;
        play_se_pan(kWallScrapeSound, volume, pan + 64, -1);
    }
}

extern "C" void car_hit_feedback(int32_t kind, car_record *car) {
    car->hit_kind = (uint8_t)kind;
    car->hit_timer = kHitFrames;
    int32_t pattern = 0;
    if (kind == HIT_LANDING) {
        car->hit_strength = (int16_t)(car->landing_frames * 8);
    } else if (kind == HIT_WALL || kind == HIT_CAR) {
        int32_t f = 1024;
        if (kind == HIT_WALL) {
            f = angle_difference(car->road_heading, car->yaw);
            if (f > 1024) f = 2048 - f;
        }
        if (car->speed < 320) {
            car->hit_strength = 0;
        } else {
            const int32_t strength = ((int32_t)car->speed - 320) * f / 4096;
            car->hit_strength = (int16_t)-strength;
            pattern = strength >= 300 ? 2 : strength >= 100 ? 1 : 0;
        }
    }
    if (PlayerCar(car)) pad_start_pattern((car->flags & CAR_FLAG_CONTROL_SLOT) & 1, kMotorA, pattern);
}
