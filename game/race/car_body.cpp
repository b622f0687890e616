// The car's body and its place along the course (see the header). The
// suspension turns this frame's change of speed into a pitch rate and its
// turn into a roll rate, which press the four wheels' compressions; the
// compressions give the sway angles and the rolling body bounces. Every
// division by car or course data goes through div_or_zero; every ring walk
// takes at most half a lap.
#include "game/race/car_body.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/camera.h"
#include "game/race/car_motion.h"
#include "game/race/car_road.h"
#include "game/race/course.h"
#include "game/race/race_frame.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

constexpr int32_t kFractionOne = 1024;
constexpr int32_t kUnit = 4096;
constexpr int32_t kHalfTurn = 2048;
constexpr int32_t kRightAngle = 1024;
constexpr int32_t kBehindStart = -4095;   // along and side values below this before the division

// The suspension's rates and their decay (in 32nds).
constexpr int32_t kPitchStep = 16, kPitchDecay = 26;
constexpr int32_t kRollStep = 32, kRollDecay = 24;
constexpr int32_t kCompressionDecay = 24;
constexpr int32_t kCompressionHigh = 256, kCompressionHighTo = 192;
constexpr int32_t kCompressionLow = -768, kCompressionLowTo = -576;
constexpr int32_t kAirborneFall = 8;      // an airborne wheel's compression falls by this a frame
constexpr int32_t kBounceDecay = 22;
constexpr int32_t kBounceLeast = 31;      // rate x 22 at or below this stops the bounce
constexpr int32_t kSwayBounce = 32;       // sway roll beyond this makes the body bounce
constexpr int32_t kTurnSpeed = 999;       // above this the turn counts 1000 times more
constexpr int32_t kRearBounceDivisor = 8128;

// The car parameter record's drive type (32-bit word 5): 0 drift type,
// positive grip type.
constexpr size_t kDriveTypeByte = 4 * 5;

constexpr int32_t kDemoSlowdown = 6;      // per cent of the speed lost a frame
constexpr int32_t kDemoLookahead = 2;     // segments
constexpr int32_t kViewAbove = 256;       // quarter units above the demo car

bool PlayerDriven(const car_record *car) { return (car->flags & CAR_FLAG_PLAYER_DRIVEN) != 0; }

bool GripType(const car_record *car) {
    if (car->params == nullptr) return false;
    int32_t type;
    memcpy(&type, car->params + kDriveTypeByte, sizeof type);
    return type > 0;
}

// The roll divisor by the softness byte of the car's dimension record: 4
// from softness 4 up, else 4 - softness.
int32_t RollDivisor(const car_record *car) {
    const uint8_t *record = car_spec[(car->model_set >> 1) & 3];
    const int32_t softness = record ? record[CAR_DATA_SOFTNESS] : 0;
    return softness >= 4 ? 4 : 4 - softness;
}

int32_t Wrap(int64_t i, int32_t n) {
    const int64_t r = i % n;
    return (int32_t)(r < 0 ? r + n : r);
}

int32_t Length(int64_t i) { return track_segments[Wrap(i, track_segment_count)].length; }

SVECTOR Turn(const MATRIX &m, int32_t x, int32_t y, int32_t z) {
    const SVECTOR in = {(int16_t)x, (int16_t)y, (int16_t)z, 0};
    SVECTOR out;
    apply_matrix_sv(&m, &in, &out);
    return out;
}

// The length of (dx, dz), from the CORDIC root (which gives 64 times it),
// halving the vector while its square would pass 32 bits.
int32_t HorizontalDistance(int64_t dx, int64_t dz) {
    int32_t scale = 0;
    while (dx * dx + dz * dz > INT32_MAX) {
        dx /= 2;
        dz /= 2;
        scale++;
    }
    return (cordic_sqrt((int32_t)(dx * dx + dz * dz)) >> 6) << scale;
}

} // namespace

extern "C" {

void car_suspension_step(car_record *car) {
    const int32_t a = ((int32_t)car->previous_speed - car->speed) * 4;
    int32_t t = 4 * angle_delta(PlayerDriven(car) ? car->heading : car->previous_heading, car->yaw);
    t = car->speed > kTurnSpeed ? t * 1000 / 1800 : t / 1800;

    // Grip-type cars bounce at the rear as the accelerator is lifted.
    int32_t rear_bounce = 0;
    if (GripType(car))
        rear_bounce = (int32_t)((int64_t)rsin((car->driver.controlled.throttle_off * 32) & 0xFE0) *
                                car->sway_rates[0] / kRearBounceDivisor);

    int32_t pitch = car->sway_rates[0];
    if (a > kPitchStep) pitch += kPitchStep;
    else if (a < -kPitchStep) pitch -= kPitchStep;
    const int32_t pitch_before = pitch;
    pitch = pitch * kPitchDecay / 32;
    int32_t roll = car->sway_rates[1];
    if (t > kRollStep) roll += kRollStep;
    else if (t < -kRollStep) roll -= kRollStep;
    roll = roll * kRollDecay / 32;
    car->sway_rates[0] = (int16_t)pitch;
    car->sway_rates[1] = (int16_t)roll;

    static constexpr int32_t kPitchSign[4] = {1, 1, -1, -1};
    static constexpr int32_t kRollSign[4] = {1, -1, 1, -1};
    int32_t w[4];
    for (int i = 0; i < 4; i++) {
        int32_t c = car->compressions[i];
        if (car->airborne_frames[i] > 0) c -= kAirborneFall;
        else c += kPitchSign[i] * pitch + kRollSign[i] * roll;
        if (c > kCompressionHigh) c = kCompressionHighTo;
        else if (c < kCompressionLow) c = kCompressionLowTo;
        else c = c * kCompressionDecay / 32;
        w[i] = c;
    }
    if (pitch_before * kPitchDecay > 31) {
        w[2] += rear_bounce;
        w[3] += rear_bounce;
    }
    for (int i = 0; i < 4; i++) car->compressions[i] = (int16_t)w[i];

    car->sway_pitch = (int16_t)(angle_atan2(car->wheelbase, (w[0] + w[1] - w[2] - w[3]) >> 4) >> 3);
    car->sway_roll =
        (int16_t)((angle_atan2(car->half_track, (w[0] + w[2] - w[1] - w[3]) >> 4) >> 2) / RollDivisor(car));

    int32_t b[4] = {car->bounce_rates[0], car->bounce_rates[1], car->bounce_rates[2], car->bounce_rates[3]};
    if (car->sway_roll > kSwayBounce) {
        b[0] += roll / 20;
        b[2] += roll / 16;
    } else if (car->sway_roll < -kSwayBounce) {
        b[1] += -roll / 20;
        b[3] += -roll / 16;
    }
    const int64_t bounce_cap = 8 * (int64_t)car->body_height;
    for (int i = 0; i < 4; i++) {
        const int64_t v = (int64_t)b[i] * kBounceDecay;
        int64_t next = v <= kBounceLeast ? 0 : v / 32;
        if (next > bounce_cap) next = bounce_cap;
        b[i] = (int32_t)next;
        car->bounce_rates[i] = (int16_t)b[i];
    }
    car->body_pitch_offset = (int16_t)angle_atan2(car->wheelbase, (b[0] + b[1] - b[2] - b[3]) >> 5);
    car->body_roll_offset = (int16_t)angle_atan2(car->half_track, (b[0] + b[2] - b[1] - b[3]) >> 5);
}

void car_course_distance_step(car_record *car) {
    if (track_segments == nullptr || track_segment_count <= 0) return;
    const int32_t position[3] = {car->x, car->y, car->z};
    const int32_t old = car->segment;
    const int32_t found = track_car_segment(position, old);
    if (found < 0) {
        car->flags = 0xFFFF;   // off the course
        return;
    }
    const int32_t n = track_segment_count;
    const int32_t i = Wrap(old, n);
    if (found != i) {
        // The nearer way round the ring; at half a lap the running direction.
        const int32_t up = Wrap((int64_t)found - i, n), down = Wrap((int64_t)i - found, n);
        const bool forward = up < down || (up == down && ReverseCourse);
        int64_t d = 0;
        if (!ReverseCourse) {
            if (!forward)
                for (int32_t k = 0; k < down; k++) d += Length((int64_t)i - k);      // i, i - 1, ..., found + 1
            else
                for (int32_t k = 1; k <= up; k++) d -= Length((int64_t)i + k);       // i + 1 .. found
        } else {
            if (forward)
                for (int32_t k = 0; k < up; k++) d += Length((int64_t)i + k);        // i .. found - 1
            else
                for (int32_t k = 1; k <= down; k++) d -= Length((int64_t)i - k);     // i - 1 .. found
        }
        car->course_distance = (int32_t)((int64_t)car->course_distance + d);
    }
    car->segment = found;
}

int32_t car_track_position(car_record *car) {
    if (track_segments == nullptr || track_segment_count <= 0) return car->lateral_fraction;
    const int32_t i = Wrap(car->segment, track_segment_count);
    const track_segment &s = track_segments[i];
    const track_segment &next = track_segments[Wrap((int64_t)i + 1, track_segment_count)];
    const SegmentAxes axes = segment_axes(s.heading);
    const int64_t dx = (int64_t)car->x - s.x, dz = (int64_t)car->z - s.z;
    const int64_t along_raw = axes.along_x * dx + axes.along_z * dz;
    const int64_t side_raw = axes.side_x * dx + axes.side_z * dz;
    const int64_t along = along_raw < kBehindStart ? 0 : along_raw / kUnit;
    const int64_t side = side_raw / kUnit;
    // Shorter on the inside of a bend.
    const int32_t t = (int32_t)(s.length - side * quarter_sine(next.heading - s.heading) / kUnit);
    const int32_t u = div_or_zero((along < t ? along : t) * kFractionOne, t);
    car->segment_fraction = (int16_t)u;
    car->segment_distance = t - (int32_t)(((int64_t)t * u) >> 10);
    const bool left = side_raw < kBehindStart;
    const int32_t here = left ? s.shoulder_negative + s.half_width_negative : s.shoulder_positive + s.half_width_positive;
    const int32_t there =
        left ? next.shoulder_negative + next.half_width_negative : next.shoulder_positive + next.half_width_positive;
    const int32_t w = here == there ? there : there + (int32_t)(((int64_t)here - there) * u / kFractionOne);
    car->lateral_fraction = (int16_t)div_or_zero(side * kFractionOne, w);
    return car->lateral_fraction;
}

void car_update_pose(car_record *car) {
    const int32_t qx = car->x * 4, qy = car->y * 4, qz = car->z * 4;
    car->quarter_x = qx;
    car->quarter_y = qy;
    car->quarter_z = qz;
    MATRIX body;
    car_attitude_matrix(&body, car->pitch, car->yaw, car->roll);
    const SVECTOR v1 = Turn(body, 0, -car->body_height, car->wheelbase * 4 / 3);
    const SVECTOR v2 = Turn(body, 0, (car->compressions[2] + car->compressions[3]) >> 7, 0);
    const SVECTOR v3 = Turn(body, 0, -((car->bounce_rates[2] + car->bounce_rates[3]) >> 3), 0);
    car->rotated_x = v3.vx;
    car->rotated_y = v3.vy;
    car->rotated_z = v3.vz;
    car->suspension_x = qx + v1.vx + v2.vx;
    car->suspension_y = qy + v1.vy + v2.vy;
    car->suspension_z = qz + v1.vz + v2.vz;
    car->quarter_x += v1.vx;
    car->quarter_y += v1.vy;
    car->quarter_z += v1.vz;
    car->drawn_pitch = (int16_t)(car->pitch + car->sway_pitch);
    car->drawn_yaw = (int16_t)car->yaw;
    car->drawn_roll = (int16_t)(car->roll + car->sway_roll);
    car->tracked_x = car->quarter_x;
    car->tracked_height = car->quarter_y;
    car->tracked_z = car->quarter_z;
}

void demo_car_heading(car_record *car) {
    if (track_segments == nullptr || track_segment_count <= 0) return;
    const int32_t j = Wrap((int64_t)car->segment - kDemoLookahead, track_segment_count);
    VECTOR p;
    interp_track_pos(j, &p, car->segment_fraction);
    const int32_t h = course_heading_at(j, car->segment_fraction);
    const int64_t x = p.vx + (((int64_t)rcos(kHalfTurn - h) * car->lateral) >> 12);
    const int64_t z = p.vz - (((int64_t)rsin(kHalfTurn - h) * car->lateral) >> 12);
    const int32_t target = kRightAngle - angle_atan2((int32_t)(x - car->x), (int32_t)(z - car->z));
    car->heading = (int16_t)(car->heading + angle_delta(car->heading, target) / 2);
}

void race_demo_car(car_record *car) {
    camera_on_car = 0;
    car->speed = (int16_t)(car->drive_force + car->speed - car->speed * kDemoSlowdown / 100);
    const int32_t direction = car->heading + (car->direction ? kHalfTurn : 0);
    car->velocity_x = car->speed * rsin(direction) / 256;
    car->velocity_z = car->speed * rcos(direction) / 256;
    demo_car_heading(car);
    car->yaw += angle_delta(car->yaw, car->heading) / 2;

    car_wheel_spin_step(car);
    car_suspension_step(car);
    car_motion_step(car);
    car_course_distance_step(car);
    car_contact_points(car);
    car_onto_segment(car);
    car_road_position(car);
    car_wheel_step(car);

    // The view looks from where it stands at a point just ahead of car 0,
    // then moves above the demo car.
    const car_record &lead = player_cars[0];
    ViewPosition &view = view_record.position;
    const int64_t dx = (int64_t)lead.quarter_x + rsin(lead.yaw) / 128 - view.x;
    const int64_t dy = (int64_t)lead.quarter_y - view.y;
    const int64_t dz = (int64_t)lead.quarter_z + rcos(lead.yaw) / 128 - view.z;
    view.yaw = kRightAngle - angle_atan2((int32_t)dx, (int32_t)dz);
    view.pitch = kRightAngle - angle_atan2((int32_t)dy, HorizontalDistance(dx, dz));
    view.roll = 0;
    view.x = car->quarter_x;
    view.y = car->quarter_y - kViewAbove;
    view.z = car->quarter_z;
}

} // extern "C"
