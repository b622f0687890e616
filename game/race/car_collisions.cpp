// Cars against each other (see the header). Two cars overlap when a point
// of one (its centre, a corner or a side's midpoint) lies inside the
// other's outline; the car handled is pushed back out by the depth of the
// point past the side it crossed, both cars start a push-back, and unless
// the hit was on a corner the car that ran into the other gives it speed.
#include "game/race/car_collisions.h"

#include <stdlib.h>

#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_motion.h"
#include "game/race/car_road.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"

extern "C" {
QuadPoint collision_quads[2][QUAD_POINTS];
int32_t CarCollisionGraceTimers;
}

namespace {

constexpr int32_t kTimeAttack = 0;
constexpr int32_t kJapaneseRegion = 1;
constexpr int16_t kAbsent = -1;

constexpr int32_t kCentre = 0, kCorners = 1, kMidpoints = 5;
// The corners' contact points, round the outline.
constexpr int32_t kOutline[4] = {0, 1, 3, 2};

constexpr int32_t kPushLength = 16;          // x 4096: the push before it is fitted to the depth
constexpr int32_t kHitSpeed = 240;           // above this the hitting car bounces back
constexpr int32_t kScrapeLevel = 64;
constexpr int32_t kScrapeLoad = 5000;
constexpr int32_t kHitFrames = 30;
constexpr int32_t kCrashSound = 33;
constexpr int32_t kLandingSound = 40;

constexpr int32_t kMotorStop = 0, kMotorA = 1;
constexpr int32_t kSurfacePattern = 1;       // vibration pattern 2 of motor A

constexpr int32_t kRoadSideTable = 4;
constexpr int32_t kRoadSideMiddle = 256;     // |lateral fraction| below this: no rumble
constexpr int32_t kRoadSideScale = 7665;
constexpr int32_t kRoadSideLimit = 63;

bool PlayerDriven(const car_record *car) { return (car->flags & CAR_FLAG_PLAYER_DRIVEN) != 0; }
bool PlayerCar(const car_record *car) { return car == &player_cars[0] || car == &player_cars[1]; }
bool Airborne(const car_record *car) { return (car->airborne_wheels & CAR_AIRBORNE_WHEELS) != 0; }
int32_t Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

uint32_t ScreenWord(const QuadPoint &p) { return (uint32_t)(uint16_t)p.z << 16 | (uint16_t)p.x; }

// The quad of a car's contact points moved by (dx, dz).
void LoadQuad(int32_t k, const car_record *car, int32_t dx, int32_t dz) {
    for (int i = 0; i < 4; i++) {
        const int32_t c = kOutline[i];
        collision_quads[k][kCorners + i] = {(int16_t)(car->contact[c].x + dx), (int16_t)(car->contact[c].z + dz)};
    }
    car_quad_points(k);
}

// Quad 1 is the tested car's, seen from the handled car's quarter position.
void LoadOther(const car_record *a, const car_record *b) {
    LoadQuad(1, b, Sub32(b->quarter_x, a->quarter_x), Sub32(b->quarter_z, a->quarter_z));
}

// On the same side of all four sides of the outline (either winding).
bool Inside(const QuadPoint *quad, const QuadPoint &p) {
    bool negative = false, positive = false;
    for (int i = 0; i < 4; i++) {
        const int32_t n = NormalClip(ScreenWord(quad[kCorners + i]), ScreenWord(quad[kCorners + (i + 1) % 4]),
                                     ScreenWord(p));
        if (n < 0) negative = true;
        if (n > 0) positive = true;
    }
    return !(negative && positive);
}

// A point relative to the car's quarter position in the car's own axes.
struct Local {
    int32_t x, z;
};
Local ToCar(const car_record *car, int32_t x, int32_t z) {
    const int64_t cs = rcos(-car->yaw), sn = rsin(-car->yaw);
    return Local{(int32_t)((x * cs + z * sn) >> 12), (int32_t)((z * cs - x * sn) >> 12)};
}

// Fits the push to how far the point stands inside the mover's outline: the
// side the point crosses moving back by the push, and its depth past it.
void FitPush(const car_record *mover, int32_t px, int32_t pz, int32_t push[2]) {
    const Local p = ToCar(mover, px, pz);
    const Local moved = ToCar(mover, px - (push[0] >> 6), pz - (push[1] >> 6));
    const int32_t dX = moved.x - p.x, dZ = moved.z - p.z;
    const int32_t q = angle_atan2(dX, dZ) & 4095;
    int32_t b[4];
    for (int k = 0; k < 4; k++)
        b[k] = angle_atan2(mover->contact_offsets[k].x - p.x, mover->contact_offsets[k].z - p.z) & 4095;
    // The corners run round from the front right one (b1 < b0 < b2 < b3).
    // A point on the rear side line (or a unit behind it, where the contact
    // points round off their offsets) sees the rear right corner along +x,
    // which reads 0 (or a little more) rather than the full turn it closes:
    // read so, every way out past the rear left corner would take the right
    // side, and the push would be fitted to the depth across the car.
    if (b[3] < b[2]) b[3] += 4096;
    enum Side { kFront, kLeft, kRear, kRight } side;
    if (q >= b[1]) side = q <= b[0] ? kFront : q <= b[2] ? kLeft : q <= b[3] ? kRear : kRight;
    else if (q >= b[0]) side = q <= b[2] ? kLeft : q <= b[3] ? kRear : kRight;
    else side = q < b[2] ? kRight : q <= b[3] ? kRear : kRight;
    int32_t depth, along;
    switch (side) {
    case kFront: depth = mover->contact_offsets[0].z - p.z, along = dZ; break;
    case kLeft: depth = mover->contact_offsets[0].x - p.x, along = dX; break;
    case kRear: depth = mover->contact_offsets[2].z - p.z, along = dZ; break;
    default: depth = mover->contact_offsets[1].x - p.x, along = dX; break;
    }
    const int32_t r = abs(depth), t = abs(along);
    for (int i = 0; i < 2; i++) push[i] = r <= t && t != 0 ? push[i] / t * r : push[i] >> 6;
}

int32_t Half(int32_t v) { return v / 2; }

// The car that ran into the other gives it speed and, when fast, bounces
// back; a player's car also loses drive.
void ExchangeSpeed(car_record *handled, car_record *f, car_record *g, int32_t c) {
    const int32_t fs = f->speed;
    if (!PlayerDriven(f)) {
        if (fs <= 0) return;
        int32_t gs = (fs * c / 4096 + g->speed) / 2;
        if (gs < 0) gs = 0;
        g->speed = (int16_t)gs;
        if (fs > kHitSpeed || PlayerDriven(g)) f->speed = (int16_t)(-(gs * 99) / 100);
        return;
    }
    if (fs > kHitSpeed && PlayerDriven(handled)) handled->driver.controlled.scrape_level = kScrapeLevel;
    f->driver.controlled.drive = Sub32(f->driver.controlled.drive, kScrapeLoad);
    f->drive_force = (int32_t)((int64_t)f->drive_force * 92 / 100);
    int32_t gs = (fs * c / 4096 + g->speed) / 2;
    if (gs < 0) gs = 0;
    g->speed = (int16_t)gs;
    if (fs > kHitSpeed) f->speed = (int16_t)(gs * 95 / 100);
}

// A point of `other` found inside the outline of `mover` (positions in
// quarter units from the handled car a): the other car is pushed back out
// across the side the point came in by, both start a push-back, and unless
// the hit was on a corner the car that ran into the other gives it speed.
// The hit's pair is (mover, other); its index picks the car that ran in:
// 0 the mover (the other stood ahead of it), 1 the other (it stood behind).
void HandlePoint(car_record *a, car_record *mover, car_record *other, const QuadPoint &point) {
    const int32_t dx = Sub32(other->quarter_x, mover->quarter_x), dz = Sub32(other->quarter_z, mover->quarter_z);
    const Local seen = ToCar(mover, dx, dz);
    const int32_t h = abs(ANGLE_RIGHT - angle_atan2(seen.x, seen.z));
    const bool behind = h > mover->corner_angles[1];
    const bool corner = !behind && h >= mover->corner_angles[0];

    // Towards the mover, the way the point came in: the other car loses
    // this push below, so it moves away from the mover. Taken from (dx, dz)
    // itself, the push would point at the other car and losing it would
    // pull the two further into each other.
    const int32_t angle = angle_atan2(-dx, -dz);
    int32_t push[2] = {rcos(angle) * kPushLength, rsin(angle) * kPushLength};
    const int32_t mx = mover == a ? 0 : Sub32(mover->quarter_x, a->quarter_x);
    const int32_t mz = mover == a ? 0 : Sub32(mover->quarter_z, a->quarter_z);
    FitPush(mover, point.x - mx, point.z - mz, push);

    const int32_t c = rcos(angle_difference(mover->heading, other->heading));
    other->fine_x = Sub32(other->fine_x, push[0]);
    other->fine_z = Sub32(other->fine_z, push[1]);
    other->quarter_x = Sub32(other->quarter_x, push[0] / 64);
    other->quarter_z = Sub32(other->quarter_z, push[1] / 64);
    other->wall_contact |= WALL_CONTACT_CAR;
    if (corner) {
        start_car_push(mover, -Half(push[0]), -Half(push[1]));
        start_car_push(other, Half(push[0]), Half(push[1]));
    } else {
        start_car_push(mover, -push[0], -push[1]);
        start_car_push(other, push[0], push[1]);
        car_record *f = behind ? other : mover;
        ExchangeSpeed(a, f, f == mover ? other : mover, c);
    }
}

bool Candidate(const car_record *a, const car_record *b) {
    const int64_t side = llabs((int64_t)b->lateral - a->lateral);
    const int64_t n = lap_length;
    const int64_t lap = n == 0 ? 0 : ((int64_t)n - a->lap_position + b->lap_position) % n;
    const int64_t height = llabs((int64_t)b->y - a->y);
    const bool same_air = (a->airborne_wheels & CAR_AIRBORNE_WHEELS) == (b->airborne_wheels & CAR_AIRBORNE_WHEELS);
    return side < COLLISION_SIDE_REACH && (lap < COLLISION_LAP_REACH || lap > n - COLLISION_LAP_REACH) &&
           height < (same_air ? COLLISION_HEIGHT_SAME : COLLISION_HEIGHT_OTHER);
}

// The crash sound of a player's car that has just been hit.
void CrashSound(car_record *a, const car_record *b) {
    if (!PlayerCar(a) || a->hit_timer != kHitFrames || replay_input_mode == REPLAY_INPUT_PLAY || a->speed < 0)
        return;
    int32_t loss = a->previous_speed - a->speed;
    if (loss > 511) loss = 511;
    const int32_t dz = Sub32(b->quarter_z, a->quarter_z);
    play_se_pan(kCrashSound, loss / 8 + 60, a->direction == 1 ? 64 - dz / 2 : 64 + dz / 2, -1);
}

void Collide(car_record *a, car_record *b) {
    LoadOther(a, b);
    int32_t found = 0;
    for (int pass = 0; pass < 2; pass++) {
        car_record *mover = pass ? b : a, *other = pass ? a : b;
        const int32_t tested = pass ? 0 : 1;
        for (int i = 0; i < QUAD_POINTS; i++) {
            const QuadPoint point = collision_quads[tested][i];
            if (!Inside(collision_quads[1 - tested], point)) continue;
            HandlePoint(a, mover, other, point);
            if (++found == 2) {
                if (other->hit_timer == 0) car_hit_feedback(HIT_CAR, other);
                const uint16_t kind = GameModeType;
                if (mover->hit_timer == 0 && (region_id != kJapaneseRegion || kind == 2 || kind == 3 || kind == 4))
                    car_hit_feedback(HIT_CAR, mover);
                CrashSound(a, b);
                return;
            }
            LoadOther(a, b);
        }
    }
}

} // namespace

extern "C" {

void car_quad_points(int32_t k) {
    if (k != 0 && k != 1) return;
    QuadPoint *q = collision_quads[k];
    int32_t x = 0, z = 0;
    for (int i = 0; i < 4; i++) {
        const QuadPoint &c = q[kCorners + i], &d = q[kCorners + (i + 1) % 4];
        q[kMidpoints + i] = {(int16_t)((c.x + d.x) >> 1), (int16_t)((c.z + d.z) >> 1)};
        x += c.x;
        z += c.z;
    }
    q[kCentre] = {(int16_t)(x >> 2), (int16_t)(z >> 2)};
}

void car_collisions(car_record *car) {
    if (GameModeType == kTimeAttack) return;
    LoadQuad(0, car, 0, 0);
    for (int32_t slot = 0; slot < race_car_count(); slot++) {
        car_record *other = race_cars[slot];
        if (other == nullptr || other == car || other->absent == kAbsent) continue;
        if (Candidate(car, other)) Collide(car, other);
    }
}

void car_hit_reaction(car_record *car) {
    const int32_t port = (car->flags & CAR_FLAG_CONTROL_SLOT) & 1;
    if (car->hit_kind == 0) {
        const int32_t t = car->surface_timer;
        if (t == 0) {
            car->hit_reaction[3] = 0;
            if (PlayerCar(car)) pad_start_pattern(port, kMotorStop, 0);
            return;
        }
        if (PlayerCar(car)) {
            pad_start_pattern(port, kMotorA, kSurfacePattern);
        } else {
            if (!Airborne(car))
                car->hit_reaction[3] =
                    (int16_t)(((((car->speed >> 2) * t) >> 7) * rsin(3 * t * 4096 / kHitFrames)) >> 11);
            car->sway_roll = (int16_t)(car->sway_roll + car->hit_reaction[3]);
        }
        car->surface_timer = (uint8_t)(t - 1);
        return;
    }
    if (car->hit_timer == 0 || --car->hit_timer == 0) {
        car->hit_kind = 0;
        car->hit_timer = 0;
        for (int16_t &w : car->hit_reaction) w = 0;
        return;
    }
    const int32_t u = car->hit_timer;
    const int32_t a = car->hit_strength * u;
    const int32_t a7 = a / 128;
    const int32_t w = (rsin(3 * u * 4096 / kHitFrames) * a7) >> 11;
    switch (car->hit_kind) {
    case HIT_LANDING:
        if (PlayerCar(car) && replay_input_mode != REPLAY_INPUT_PLAY && u == kHitFrames - 1) {
            const int32_t level = car->landing_frames * 4;
            play_se_pan(kLandingSound, level < 100 ? level : 100, 64, -1);
        }
        [[fallthrough]];
    case 5: {
        car->hit_reaction[0] = (int16_t)(a7 + w);
        const int32_t e = (w + a / 256) / 2;
        car->hit_reaction[1] = (int16_t)e;
        car->sway_roll = (int16_t)(car->sway_roll + e);
        car->sway_pitch = (int16_t)(car->sway_pitch + car->hit_reaction[0] / 4);
        break;
    }
    case HIT_WALL:
    case HIT_CAR:
        if (!Airborne(car)) car->hit_reaction[3] = (int16_t)w;
        car->sway_roll = (int16_t)(car->sway_roll + car->hit_reaction[3]);
        break;
    case 3:
        car->hit_reaction[2] = (int16_t)(a7 + w);
        car->sway_pitch = (int16_t)(car->sway_pitch + car->hit_reaction[2]);
        break;
    default:
        break;
    }
}

void road_side_sound(car_record *car, int32_t channel) {
    const int32_t f = lookup_course_table(kRoadSideTable, car->segment);
    const int32_t b = car->lateral_fraction;
    if (f == -1 || abs(b) < kRoadSideMiddle) {
        set_loop_level(channel, 0, 0);
        return;
    }
    const int64_t c = (int64_t)(b > 0 ? b - kRoadSideMiddle : b + kRoadSideMiddle) * car->speed;
    const int32_t sides = f == 0 ? 3 : f;
    const int32_t heading = track_segment_count > 0 && track_segments ? track_segments[track_ring_index(car->segment)].heading : 0;
    const int32_t a = (car->yaw + heading - 2048) & 4095;
    int64_t e = c / kRoadSideScale;
    if (e > kRoadSideLimit) e = kRoadSideLimit;
    if (e < -kRoadSideLimit) e = -kRoadSideLimit;
    const int32_t cos_a = rcos(a);
    const int32_t turn = (int32_t)(e * cos_a / 4096);
    if (e < 0 && (sides & 1)) set_loop_level(channel, (int32_t)(-e - turn), (int32_t)(-e + turn));
    else if (e > 0 && (sides & 2)) set_loop_level(channel, (int32_t)(e - turn), (int32_t)(e + turn));
    else set_loop_level(channel, 0, 0);
}

} // extern "C"
