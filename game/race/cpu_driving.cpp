// The computer cars' driving (see the header): the frame's order of steps,
// idle revving before the start, steering with its speed-dependent limit,
// throttle, brake and gears, the target point on the path or in a lane, the
// lane choice for passing and for holding off a player, planned drifts with
// their yaw and steer profiles, and the engine speed.
#include "game/race/cpu_driving.h"

#include <stdlib.h>

#include "frontend/startup.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_body.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_order.h"
#include "game/race/rubber_band.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"

extern "C" {
// Counts the updates spent in race phase 1. Phase 0 sets it back to zero, and from phase 2 on it
// keeps its last value.
int32_t cpu_phase1_frames;
}

namespace {

constexpr int32_t kDrivingPhase = 2;

// Idle revving before the start.
constexpr int32_t kIdleRising = 0;
constexpr int32_t kIdleFalling = 1;
constexpr int32_t kIdleHigh = 7500;
constexpr int32_t kIdleLow = 5500;
constexpr int32_t kIdleSpread = 1000;
constexpr int32_t kIdleStepUp = 400;
constexpr int32_t kIdleStepDown = 200;
constexpr int32_t kIdleStepSpread = 100;
constexpr int32_t kIdleStart = 1024;

// Frames without throttle after a gear change. The frame that takes the request has none either,
// so an up-shift costs 16 frames and a down-shift 5, unless a new request restarts the count.
constexpr int32_t kUpShiftDelay = 15;
constexpr int32_t kDownShiftDelay = 4;
// Gap between shifting up and shifting back. If a gear is left upwards at speed 400, the car
// returns to it below 364, so a speed hovering at the threshold does not make the gears flip to
// and fro.
constexpr int32_t kDownShiftMargin = 36;
constexpr int32_t kRecoveryScale = 16;
// With 1000 added, the clamped pitch scales the throttle between 800 / 1000 and 1100 / 1000.
constexpr int32_t kPitchLow = -200;
constexpr int32_t kPitchHigh = 100;
constexpr int32_t kWheelSteerPerStep = -144;
constexpr int32_t kLaneStepPerFrame = 14;
// Must stay above the 14 units of one step: a change that still goes on has at least 16 left, so a
// step cannot carry it past its target.
constexpr int32_t kLaneStepDone = 16;
constexpr int32_t kLaneBlockWidth = 256;

constexpr int32_t kDriftMinFrames = 32;
constexpr int32_t kDriftMinSegments = 5;
constexpr int32_t kDriftLookMinimum = 1024;
constexpr int32_t kSkidSmallAngle = 512;

constexpr int32_t kEngineSpeedCap = 2190;

// Wraps an angle of 4096 units per turn into -2048..2047, so that a difference of two headings
// gives the shorter way round: 3000 becomes -1096.
int32_t Signed12(int32_t a) { return ((a & 4095) ^ 2048) - 2048; }
// Takes 64-bit values so that sums and products are limited before they are narrowed.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
bool Airborne(const car_record *car) { return (car->airborne_wheels & CAR_AIRBORNE_WHEELS) != 0; }
bool RingEmpty() { return track_segments == nullptr || track_segment_count <= 0; }
// Keeps a gear number inside the per-gear tables, also for callers that pass g - 1.
int32_t GearIndex(int32_t g) { return Clamp(g, 0, CPU_GEARS - 1); }

// The path point of segment i: its centre point plus the course's offset.
void PathPoint(int32_t i, int64_t &x, int64_t &z) {
    // Going through the ring index lets PathPointBetween hand in i - 1 without wrapping it at
    // segment 0.
    const int32_t k = track_ring_index(i);
    const track_segment &s = track_segments[k];
    x = s.x;
    z = s.z;
    // The offsets are optional: without the table, or past its end, the path runs through the
    // segment's centre point.
    if (course_path_points != nullptr && k < course_path_point_count) {
        x += course_path_points[k].x;
        z += course_path_points[k].z;
    }
}

// The point t / 1024 of the way from segment i's path point back to segment
// i - 1's.
void PathPointBetween(int32_t i, int32_t t, int64_t &x, int64_t &z) {
    int64_t ax, az, bx, bz;
    PathPoint(i, ax, az);
    PathPoint(i - 1, bx, bz);
    x = ax + (bx - ax) * t / 1024;
    z = az + (bz - az) * t / 1024;
}

// Swings the engine speed between random high and low targets while the cars wait. Phase 0 reseeds
// it on each call, so the swing itself begins with the next phase. From 1024 with a step of 450
// and a target of 8000, the speed passes the target on the 16th frame and turns to falling.
void IdleRevving(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    if (race_phase == 0) {
        cpu.idle_target = (int16_t)(kIdleHigh + psx_rand() % kIdleSpread);
        cpu.idle_state = kIdleRising;
        cpu.engine_speed = kIdleStart;
        cpu.idle_step = (int16_t)(kIdleStepUp + psx_rand() % kIdleStepSpread);
        // Makes cpu_engine_speed let the revs sink gradually from the idling level once the car
        // drives.
        cpu.engine_settled = 0;
        return;
    }
    if (cpu.idle_state == kIdleRising) {
        cpu.engine_speed = (int16_t)(cpu.engine_speed + cpu.idle_step);
        if (cpu.engine_speed > cpu.idle_target) {
            cpu.idle_state = kIdleFalling;
            cpu.idle_target = (int16_t)(kIdleLow + psx_rand() % kIdleSpread);
            cpu.idle_step = (int16_t)(kIdleStepDown + psx_rand() % kIdleStepSpread);
        }
    } else {
        cpu.engine_speed = (int16_t)(cpu.engine_speed - cpu.idle_step);
        if (cpu.engine_speed < cpu.idle_target) {
            cpu.idle_state = kIdleRising;
            cpu.idle_target = (int16_t)(kIdleHigh + psx_rand() % kIdleSpread);
            cpu.idle_step = (int16_t)(kIdleStepUp + psx_rand() % kIdleStepSpread);
        }
    }
}

// Starts a lane change that holds the lane the car aims at (a pass then
// sets its own target and step).
void HoldLane(CpuCarWords &cpu) {
    cpu.lane_change = 1;
    cpu.path_mode = CPU_FOLLOW_LANE;
    cpu.lane_previous = cpu.lane_target;
    // With no step left, cpu_target_point ends the change at its next call. The path mode stays on
    // the lane, and that is what keeps the car there.
    cpu.lane_step = 0;
}

// The order entry of race_cars index `slot`, or -1.
int32_t OrderIndexOf(int32_t slot) {
    for (int32_t k = 0; k < race_car_count() && k < 8; k++)
        if (rubber_band_state.order[k].slot == slot) return k;
    return -1;
}

// A car beside this one (within 1.5 wheelbases of progress) in the lane it
// changes into.
bool LaneBlocked(const car_record *car) {
    const CpuCarWords &cpu = car->driver.cpu;
    // Points from the lane now held to the path's lane, the one the car would return to.
    const int32_t side = cpu.lane_measured - cpu.lane_previous;
    const int32_t reach = car->wheelbase * 3 / 2;
    const int32_t own = car_progress(car);
    for (int32_t k = 0; k < race_car_count() && k < 8; k++) {
        const car_record *other = rubber_band_state.order[k].car;
        if (!other || other == car) continue;
        if (llabs((int64_t)car_progress(other) - own) > Abs(reach)) continue;
        // A car blocks if it is within 256 of the path's lane and not on the near side of it.
        // Holding lane 0 with the path at 400, a car at 500 blocks, while one at 300 does not.
        const int32_t d = other->lateral_fraction - cpu.lane_measured;
        if (Abs(d) <= kLaneBlockWidth && (int64_t)d * side >= 0) return true;
    }
    return false;
}

} // namespace

// Plans a per-frame rate whose sum over the frames is a, in units of 1 / 4096. The rate runs
// straight from c to a middle value in the first half, then down to zero in the second. For a =
// 1024, 32 frames and c = 0, the middle rate is 64 and the slope 4 a frame, so each half adds 512.
// Divisions truncate, so other numbers may miss the total slightly.
extern "C" void profile_setup(DriftProfile *rec, int32_t a, int32_t frames, int32_t c) {
    const int32_t half = frames / 2;
    rec->start = c * 4096;
    rec->total = a * 4096;
    rec->frames = frames;
    rec->middle = div_or_zero(rec->total, half) - c * 2048;
    rec->rise = div_or_zero((int64_t)rec->middle - (int64_t)c * 4096, half);
    rec->fall = div_or_zero(-(int64_t)rec->middle, half);
}

// Gives the amount for frame t, taken at the middle of the frame (hence the half slopes), so that
// the steps add up to the planned total. With the example of profile_setup they run 2, 6, ... 62,
// then 62 ... 2. From the last frame on it returns -1 and still writes a small half-slope value.
extern "C" int32_t profile_step(const DriftProfile *rec, int32_t t, int32_t *out) {
    const int32_t half = rec->frames / 2;
    if (t < half) {
        *out = t * rec->rise + rec->rise / 2 + rec->start;
        return 0;
    }
    if (t < rec->frames) {
        *out = rec->fall / 2 + rec->middle + (t - half) * rec->fall;
        return 0;
    }
    *out = rec->fall / -2;
    return -1;
}

extern "C" void cpu_cars_update(void) {
    // Comes before the car loop because car_ahead and LaneBlocked read the shared order table
    // there.
    race_progress_order();
    if (race_phase == 0) cpu_phase1_frames = 0;
    else if (race_phase == 1) cpu_phase1_frames++;
    // The rival cues share one timer.
    if (SoundRecord.rival_cue_timer > 0) SoundRecord.rival_cue_timer--;
    for (car_record &car : cpu_cars) {
        // The low 16 bits are tested as a signed number, so a record with bit 15 set is skipped
        // just like one with zero.
        if ((int16_t)car.flags <= 0) continue;
        cpu_measure_gaps(&car);
        if (race_phase >= kDrivingPhase) {
            // The order matters. The lane choice needs this frame's measured lane, the target
            // point uses the lane chosen, and steering aims at that point. The drift then
            // overrides the yaw and wheel angle steering has set, and the speed step spends its
            // throttle and leaves a gear request for the next frame.
            cpu_rubber_band(&car);
            cpu_lane_measure(&car);
            cpu_lane_choice(&car);
            cpu_target_point(&car);
            cpu_steer(&car);
            cpu_drift(&car);
            cpu_speed_step(&car);
        } else {
            IdleRevving(&car);
        }
    }
}

// The limit falls in a straight line from steer_max at rest to 16 at limit_speed, compared with an
// eighth of the car's speed. With steer_max 80, limit_speed 200 and s = 100 it is 49.
extern "C" int32_t cpu_steer_limit(car_record *car) {
    const CpuCarWords &cpu = car->driver.cpu;
    const int32_t s = car->speed / 8;
    const int32_t top = cpu.block.steer_max;
    int32_t limit;
    if (s > cpu.block.limit_speed) {
        limit = 16;
    } else {
        const int64_t per = div_or_zero((int64_t)(top - 16) * 4096, cpu.block.limit_speed);
        limit = (int32_t)(top - per * s / 4096);
    }
    // A boost lifts the limit back towards steer_max in proportion to the frames it has left:
    // halfway through, 49 becomes 64 with a steer_max of 80.
    if (cpu.boost_frames > 0)
        limit += div_or_zero((int64_t)(top - limit) * cpu.boost_frames, cpu.boost_length_abs);
    return limit;
}

extern "C" void cpu_steer(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    car->previous_heading = car->heading;
    // x goes first, so angle 0 points along +z, as does the forward vector in cpu_speed_step.
    const int32_t a = ratan2(cpu.target_x, cpu.target_z);
    car->heading = (int16_t)Signed12(car->heading);
    const int32_t e = Signed12(car->heading - a);

    const int32_t m = cpu_steer_limit(car);
    cpu.steering_max = (int16_t)m;
    // Steers against an eighth of the heading error and a quarter of its change since the last
    // frame, which damps the swing. With an error of 160 after 200 this gives -20 + 10 = -10. The
    // old error must be read before the next line replaces it.
    int32_t steering = -(e / 8) - (e - cpu.heading_error) / 4;
    cpu.heading_error = (int16_t)e;
    if (e < 0) steering = Clamp(steering, -m, m);
    else if (steering < -m) steering = -m;
    cpu.steering = (int16_t)steering;
    // Averaging with the previous value softens jumps. This smoothed figure, not the raw one,
    // turns both the heading and the wheels.
    cpu.steering_smoothed = (int16_t)((steering + cpu.steering_smoothed) / 2);
    car->wheel_steer = Clamp((int64_t)cpu.steering_smoothed * kWheelSteerPerStep, -CPU_WHEEL_STEER_LIMIT,
                             CPU_WHEEL_STEER_LIMIT);
    // A standing or airborne car keeps its heading, though its wheels still turn.
    if (car->speed > 0 && !Airborne(car)) car->heading = (int16_t)(car->heading + cpu.steering_smoothed);

    const int32_t b = curve_scan(car, CPU_PATH_POINTS, &cpu.bend_max, &cpu.bend_left, &cpu.bend_right);
    cpu.bend = b;
    cpu.braking = 0;

    // The steering limit on the scale of the scanned bend. It sorts bends into those taken under
    // power, those coasted through, and those that need brakes or a drift.
    const int64_t room = (int64_t)m * 4096;
    int32_t throttle = 0;
    // A pending request wins over a running delay. Throttle stays zero on this frame and
    // throughout the delay.
    if (cpu.shift_request != 0) {
        car->gear = (int16_t)(car->gear + cpu.shift_request);
        cpu.shift_delay = cpu.shift_request > 0 ? kUpShiftDelay : kDownShiftDelay;
        cpu.shift_last = cpu.shift_request;
        cpu.shift_request = 0;
    } else if (cpu.shift_delay > 0) {
        cpu.shift_delay--;
    } else {
        if (b < room) {
            throttle = cpu.block.gear_powers[GearIndex(car->gear)];
        } else if (car->speed == 0) {
            // A car at rest gets first-gear power even in a bend too tight for it; otherwise it
            // could not start moving.
            throttle = cpu.block.gear_powers[0];
        } else {
            const int64_t over = b - room;
            // Up to half the room over, the car coasts; beyond that it brakes, and beyond two
            // thirds it may plan a drift. For m = 49 the room is 200704, so braking starts at
            // 100352 over and drifts at 133802 over.
            if (over > (int64_t)m * 2048) {
                cpu.braking = 1;
                if (over > room * 2 / 3 && cpu.drift_allowed && cpu.drift_state == 0) cpu_plan_drift(car);
            }
        }
        // A climbing car gets more.
        if (throttle != 0) throttle = (int32_t)((int64_t)throttle * (Clamp(car->pitch, kPitchLow, kPitchHigh) + 1000) / 1000);
    }
    // Power returns step by step during recovery: with 4 frames left, the throttle is 12 / 16 of
    // its value.
    if (cpu.recovery_frames > 0)
        throttle = (int32_t)((int64_t)(kRecoveryScale - cpu.recovery_frames) * throttle / kRecoveryScale);
    cpu.throttle = throttle;
    cpu.throttle_on = throttle != 0;
    // Called last because it uses the shift delay, throttle flag and smoothed steering set above.
    // The speed it sees is still that of the previous frame.
    cpu_engine_speed(car);
}

extern "C" void cpu_speed_step(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    // A wall contact's loss holds: the speed goes on from the speed the car
    // kept at the wall.
    if (cpu.recovery_flag) {
        cpu.speed256 = cpu.recovery_speed;
        cpu.recovery_flag = 0;
    }
    const int32_t throttle = cpu.throttle;
    if (throttle == 0) {
        // Each frame coasting keeps 99 percent of the speed and braking 94. While a shift delay is
        // still running, the speed is held, so changing gear does not slow the car.
        if (cpu.shift_delay == 0) cpu.speed256 = (int32_t)((int64_t)cpu.speed256 * (cpu.braking ? 94 : 99) / 100);
    } else if (throttle > 0) {
        // The sign of the length selects the kind of boost. For a throttle of 300 with 10 frames
        // left, a length of -30 gives 200, a power that climbs back to normal. A length of 30 with
        // factor 512 gives 400, an extra that grows towards the end.
        const int32_t t = cpu.boost_frames, length = cpu.boost_length;
        int64_t add = throttle;
        if (t > 0) {
            if (length < 0) add = (int64_t)throttle * (-length - t) / -length;
            else if (length > 0) add = throttle + ((int64_t)(length - t) * throttle / length) * cpu.boost_factor / 1024;
            else add = 0;   // a boost of no length adds nothing
            // Counted under power alone: a boost waits while the car coasts, brakes or shifts.
            cpu.boost_frames--;
        }
        cpu.speed256 = Clamp((int64_t)cpu.speed256 + add, INT32_MIN, INT32_MAX);
        cpu.braking = 0;
        // The top speed is applied after the boost, so a boost gets the car there sooner but not
        // beyond it.
        if (cpu.speed256 > cpu.block.top_speed256) cpu.speed256 = cpu.block.top_speed256;
    }
    car->previous_speed = car->speed;
    car->speed = (int16_t)(cpu.speed256 / 256);

    // The velocity along the heading.
    SVECTOR angles = {0, (int16_t)car->heading, 0, 0};
    MATRIX m;
    RotMatrix(&angles, &m);
    const SVECTOR forward = {0, 0, (int16_t)(car->speed / 16), 0};
    SVECTOR v;
    apply_matrix_sv(&m, &forward, &v);
    car->velocity_x = v.vx;
    car->velocity_z = v.vz;

    // Gear changes for the next frame.
    const int32_t g = car->gear;
    // Requests are taken up by the next cpu_steer. The last gear has no up-shift, and gear 0 no
    // down-shift.
    if (g < cpu.gear_count - 1 && car->speed > cpu.block.upshift_speeds[GearIndex(g)]) {
        cpu.shift_request = 1;
    } else if (g > 0) {
        int32_t low = cpu.block.upshift_speeds[GearIndex(g - 1)] - kDownShiftMargin;
        if (low < 0) low = 0;
        if (car->speed < low) {
            cpu.shift_request = -1;
            // A quarter of the distance to the engine's top. cpu_engine_speed adds it on the four
            // frames of the down-shift, so the revs climb towards the top in even parts.
            cpu.engine_drop = (int16_t)(cpu.engine_speed > CPU_ENGINE_TOP + 2 ? 0 : (CPU_ENGINE_TOP - cpu.engine_speed) / 4);
        }
    }
    car_track_position(car);
}

// Finds the sideways position of the driving path near the car, on the same scale as
// lateral_fraction. It measures the path, not the car.
extern "C" void cpu_lane_measure(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    if (RingEmpty()) return;
    const int32_t s = track_ring_index(car->segment);
    int64_t x, z;
    // The mask turns a fraction of 0 into t = 0 instead of 1024; a fraction of 256 gives 768.
    PathPointBetween(s, (1024 - car->segment_fraction) & 1023, x, z);
    const track_segment &seg = track_segments[s];
    SegmentProjection p;
    project_on_segment((int32_t)(x - seg.x), (int32_t)(z - seg.z), s, &p);
    cpu.lane_measured = p.lateral_fraction;
    // While the car follows the path, the target tracks it, so a later HoldLane starts from the
    // lane the path has there.
    if (cpu.path_mode == CPU_PATH_POINTS) cpu.lane_target = cpu.lane_measured;
}

extern "C" void cpu_target_point(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    if (RingEmpty()) return;
    // A fraction of 0 makes this a full 1024, which the shift turns into one segment further on
    // with t = 0. Other fractions stay within the car's segment.
    const int32_t back = 1024 - car->segment_fraction;
    const int32_t i = track_ring_index(car->segment - (back >> 10));
    const int32_t j = track_ring_index(i - 1);
    const int32_t t = back & 1023;
    int64_t x, z;
    if (cpu.lane_change) {
        if (Abs(cpu.lane_step) < kLaneStepDone) {
            // The remainder below 16 is dropped by taking over the target as the current lane.
            cpu.lane_previous = cpu.lane_target;
            cpu.lane_change = 0;
            if (cpu.overtake_state == CPU_OVERTAKE_RETURN) cpu.overtake_state = CPU_OVERTAKE_NONE;
        } else {
            // 14 units a frame towards the target.
            const int32_t step = cpu.lane_step > 0 ? kLaneStepPerFrame : -kLaneStepPerFrame;
            // The lane is rebuilt from the target, so it follows a target that moves with the path
            // during a return. For target 512 and step 400, it goes from 112 to 126 and leaves
            // 386.
            cpu.lane_previous =
                (int16_t)Clamp(cpu.lane_target - (cpu.lane_step - step), -CPU_LANE_LIMIT, CPU_LANE_LIMIT);
            cpu.lane_step = (int16_t)(cpu.lane_target - cpu.lane_previous);
        }
    }
    // A return to the path already has the path mode set, but it steers by lane until the change
    // ends. That avoids a jump across the road.
    if (cpu.lane_change || cpu.path_mode != CPU_PATH_POINTS) {
        VECTOR p;
        cpu_lane_point(i, j, cpu.lane_previous, t, &p);
        x = p.vx;
        z = p.vz;
    } else {
        PathPointBetween(i, t, x, z);
    }
    cpu.target_x = (int16_t)(x - car->x);
    cpu.target_z = (int16_t)(z - car->z);
}

// Returns the race_cars index of the nearest car in front within 16 times (speed + 1), or -1. The
// gap goes into the shared ahead_gap, which is fresh just when a car was found, so it has to be
// read before the next car's search.
extern "C" int32_t car_ahead(car_record *car) {
    RubberBandState &st = rubber_band_state;
    const int32_t count = race_car_count();
    if (count == 0) return -1;
    // The control slot counts from 1, and computer cars come after the human players in race_cars.
    const int32_t own_slot = (car->flags & CAR_FLAG_CONTROL_SLOT) - 1 + cpu_human_players();
    const int32_t own = OrderIndexOf(own_slot);
    if (own < 0) return -1;
    const int64_t lap = lap_length;
    int64_t reach = ((int64_t)car->speed + 1) * 16;
    int32_t answer = -1;
    for (int32_t k = 0; k < count && k < 8; k++) {
        if (k == own || !st.order[k].car) continue;
        const int64_t d = (int64_t)st.order[k].progress - st.order[own].progress;
        // Reduces the distance to within half a lap either way, so cars laps apart still meet on
        // the road. On a lap of 10000, a difference of -9700 counts as 300 ahead.
        int64_t g = lap != 0 ? d % lap : d;
        if (g >= lap / 2) g -= lap;
        if (g < -(lap / 2)) g += lap;
        if (g > 0 && g < reach) {
            answer = st.order[k].slot;
            // Shrinking the reach to the gap just found leaves the nearest car as the answer.
            reach = g;
            st.ahead_gap = (int32_t)g;
        }
    }
    return answer;
}

extern "C" void cpu_lane_choice(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    const RubberBandState &st = rubber_band_state;
    int32_t ahead = car_ahead(car);
    if (ahead >= 0) {
        const int32_t score = approach_score(car, OrderIndexOf(ahead));
        if (score <= 0) {
            ahead = -1;   // a car that cannot be passed counts as none
        } else if (cpu.boost_frames <= 0 && !cpu.lane_change) {
            cpu.overtake_state = CPU_OVERTAKE_NONE;
            HoldLane(cpu);
            const int32_t o = race_cars[ahead] ? race_cars[ahead]->lateral_fraction : 0;
            const int32_t g = st.ahead_gap;
            // Close up, the car stays on the side it already has, halfway to 1024 or -1024: with
            // the other at 200 and this car at 300, the target is 612. From further back it moves
            // 512 across the middle, so another car at 300 gives -212.
            int32_t target;
            if (g < car->wheelbase * 3 / 2) target = o < car->lateral_fraction ? (o + 1024) / 2 : (o - 1024) / 2;
            else target = o < 1 ? o + 512 : o - 512;
            cpu.lane_target = (int16_t)Clamp(target, -CPU_LANE_CHOSEN, CPU_LANE_CHOSEN);
            cpu.lane_step = (int16_t)(cpu.lane_target - cpu.lane_previous);
        }
    }

    // Hold the lane against a player close behind.
    const int32_t players = cpu_human_players();
    if (players > 0) {
        const int32_t g0 = st.gap[0], g1 = st.gap[1], limit = cpu.reach_limit;
        int32_t p = -1;
        if (g0 < 0 && g0 > limit) p = players == 2 && g0 < g1 ? 1 : 0;
        else if (players == 2 && g0 < g1 && g1 > limit) p = 1;
        // With no player in reach the hold is dropped, and LaneBlocked decides below whether the
        // car may return.
        if (p < 0) {
            cpu.overtake_state = CPU_OVERTAKE_NONE;
        } else if (!cpu.lane_change && cpu.overtake_state == CPU_OVERTAKE_NONE) {
            const int32_t lane = player_cars[p].lateral_fraction;
            const int64_t sum = (int64_t)cpu.road_speed + st.road_speed[p];
            if (sum < 0 && car->lateral_fraction > lane) {
                cpu.overtake_state = CPU_OVERTAKE_HOLD_HIGH;
                HoldLane(cpu);
            } else if (sum >= 0 && car->lateral_fraction < lane) {
                cpu.overtake_state = CPU_OVERTAKE_HOLD_LOW;
                HoldLane(cpu);
            }
        }
    }
    if (ahead >= 0) return;

    // Nothing ahead: back to the path once nothing blocks the way.
    bool blocked;
    // A held lane is released when the path lies on the side the car was keeping covered. Holding
    // low at -300, a path at -100 frees the car; one at -400 does not, nor does an equal lane.
    if (cpu.overtake_state == CPU_OVERTAKE_HOLD_LOW) blocked = !(cpu.lane_measured > cpu.lane_previous);
    else if (cpu.overtake_state == CPU_OVERTAKE_HOLD_HIGH) blocked = !(cpu.lane_measured < cpu.lane_previous);
    else blocked = LaneBlocked(car);
    if (blocked || cpu.path_mode != CPU_FOLLOW_LANE) return;
    // The timer runs down on unblocked frames alone, so traffic alongside prolongs the stay in the
    // lane.
    if (cpu.path_timer > 0) cpu.path_timer--;
    if (cpu.path_timer > 0) return;
    // The mode must change before the measurement, because cpu_lane_measure copies the path's lane
    // into lane_target in this mode alone. The step below is then the distance from the held lane
    // to the path.
    cpu.path_mode = CPU_PATH_POINTS;
    cpu_lane_measure(car);
    cpu.lane_change = 1;
    cpu.overtake_state = CPU_OVERTAKE_RETURN;
    cpu.lane_step = (int16_t)(cpu.lane_target - cpu.lane_previous);
}

// Follows the path ahead while it bends to one side, and plans a drift up to the segment where it
// straightens, turns back or leaves the looked-at distance. Without a long enough bend it leaves
// the drift state alone.
extern "C" void cpu_plan_drift(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    if (RingEmpty()) return;
    const int32_t n = track_segment_count;
    int64_t look = (int64_t)car->speed * 6;
    if (look < kDriftLookMinimum) look = kDriftLookMinimum;
    int32_t segment = track_ring_index(car->segment);
    int32_t previous = path_heading(segment, CPU_PATH_POINTS);
    int32_t turn = 0;   // the bend's side: -1, 1, or 0 until it shows
    int64_t covered = 0;
    int32_t steps = 0;
    // One lap of steps at most.
    while (covered < look && steps < n) {
        // Segment numbers fall in the driving direction, with segment 0 followed by the last one.
        const int32_t next = segment == 0 ? n - 1 : segment - 1;
        const int32_t h = path_heading(next, CPU_PATH_POINTS);
        const int32_t d = Signed12(h - previous);
        if (turn == 0) turn = d > 0 ? 1 : d < 0 ? -1 : 0;
        else if ((int64_t)d * turn < 0) break;   // the bend turns back
        covered += track_segments[segment].length;
        segment = next;
        previous = h;
        steps++;
    }
    if (steps < kDriftMinSegments) return;
    // Path headings and car headings run opposite ways, a right angle apart; the subtraction
    // brings the car's onto the path's scale. A positive change therefore means that the yaw has
    // to fall.
    const int32_t change = Signed12(path_heading(segment, CPU_PATH_POINTS) - (ANGLE_RIGHT - car->heading));
    // One frame per 32 units of turn: 1600 takes 50 frames, while 640 would take 20 and is raised
    // to 32.
    int32_t frames = Abs(change) / 32;
    if (frames < kDriftMinFrames) frames = kDriftMinFrames;
    cpu.drift_exit_segment = (int16_t)segment;
    cpu.drift_frames = (int16_t)frames;
    cpu.drift_frame = 0;
    cpu.yaw_offset[0] = change * 4096;
    cpu.yaw_offset[1] = car->yaw * 4096;
    // cpu_drift subtracts the profile from the yaw, whereas cpu_steer adds the smoothed steering
    // to the heading. The negated start rate lets the yaw set off at the rate the car is already
    // turning.
    profile_setup(&cpu.yaw_profile, change, frames, -cpu.steering_smoothed);
    cpu.steer_profile_frame = 0;
    cpu.drift_state = 1;
    cpu.drift_rate = -(change * 4096) / 24;
}

// Lets the body's yaw part from the heading it travels along. State 0 keeps them equal, 1 plays
// the planned turn, 2 prepares the exit once, and 3 brings the wheels and then the yaw back. It
// relies on cpu_steer having run in the same frame.
extern "C" void cpu_drift(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    if (!cpu.drift_allowed) {
        car->yaw = car->heading;
        return;
    }
    switch (cpu.drift_state) {
    case 0:
        car->yaw = car->heading;
        break;
    case 1: {
        int32_t d;
        profile_step(&cpu.yaw_profile, cpu.drift_frame, &d);
        cpu.yaw_offset[0] -= d;
        cpu.yaw_offset[1] -= d;
        car->yaw = cpu.yaw_offset[1] / 4096;
        const int32_t quarter = cpu.drift_frames / 4;
        if (cpu.drift_frame < quarter) {
            car->wheel_steer = d / 8;
        } else {
            if (cpu.drift_frame == quarter) {
                // Starts from the wheel angle cpu_steer has just set and removes twice that over
                // the remaining frames, so the wheels end on opposite lock: 2560 runs to about
                // -2560.
                profile_setup(&cpu.steer_profile, 2 * (car->wheel_steer / 256), cpu.drift_frames - quarter, 0);
                cpu.steer_accumulator = (car->wheel_steer / 256) * 4096;
                cpu.steer_profile_frame = 0;
            }
            // Counting before use skips the profile's first step. The last call lands on its end
            // value, which for this zero start rate has the size of the skipped step and makes up
            // for it when the frame count is even.
            cpu.steer_profile_frame++;
            int32_t s;
            profile_step(&cpu.steer_profile, cpu.steer_profile_frame, &s);
            cpu.steer_accumulator -= s;
            car->wheel_steer = cpu.steer_accumulator / 16;
        }
        if (++cpu.drift_frame >= cpu.drift_frames) cpu.drift_state = 2;
        break;
    }
    case 2:
    case 3: {
        if (cpu.drift_state == 2) {
            // Brings the accumulator from profile units to wheel units. This must happen once,
            // hence the separate state 2.
            cpu.steer_accumulator /= 16;
            cpu.drift_exit_middle = (int16_t)(car->segment - (car->segment - cpu.drift_exit_segment) / 2);
            cpu.drift_state = 3;
        }
        // From halfway to the exit, the wheels close a quarter of their distance to cpu_steer's
        // angle each frame. Leaving at segment 100 for exit 80, that begins at segment 90.
        if (car->segment <= cpu.drift_exit_middle) {
            cpu.steer_accumulator = car->wheel_steer + 3 * (cpu.steer_accumulator - car->wheel_steer) / 4;
            car->wheel_steer = cpu.steer_accumulator;
        }
        const int32_t n = track_segment_count > 0 ? track_segment_count : 1;
        // Signed distance round the ring, negative while the exit is still ahead. With 200
        // segments, exit 195 and the car at 3, 192 becomes -8.
        int32_t to_exit = (cpu.drift_exit_segment - car->segment) % n;
        if (to_exit > n / 2) to_exit -= n;
        if (to_exit < -(n / 2)) to_exit += n;
        if (to_exit >= 0) {
            const int32_t diff = Signed12(car->yaw - car->heading);
            // The yaw gives up a quarter of its difference per frame; once that quarter rounds to
            // zero, the drift is over and state 0 sets them equal.
            car->yaw = (car->yaw - diff / 4) & 4095;
            if (Abs(diff) / 4 == 0) cpu.drift_state = 0;
        }
        break;
    }
    default:
        cpu.drift_state = 0;
        break;
    }
    if (!Airborne(car)) {
        const int32_t d = angle_difference(car->yaw, car->heading);
        if (d <= kSkidSmallAngle) {
            // Both values grow with the angle between yaw and heading: 48 and 6144 when aligned,
            // 72 and 6912 at 256. Past 512 they stay fixed.
            cpu.skid_level = (int16_t)(((d / 8 + 64) * 96) / 128);
            cpu.skid_tone = (int16_t)(3 * d + 6144);
        } else {
            cpu.skid_level = 95;
            cpu.skid_tone = 7680;
        }
    } else {
        cpu.skid_level = cpu.skid_tone = 0;
    }
    if (GameModeType == 6 && SelectedMakerIndex == 0) cpu.skid_level = 0;
    // The drift states write the wheel angle without a limit, so it is clamped again here.
    car->wheel_steer = Clamp(car->wheel_steer, -CPU_WHEEL_STEER_LIMIT, CPU_WHEEL_STEER_LIMIT);
}

// Derives the engine speed from road speed within the current gear, or from the shift in progress,
// then scales the part above 4000 by the car's top speed. During a shift it builds on its own last
// result, so it must run once per frame.
extern "C" void cpu_engine_speed(car_record *car) {
    CpuCarWords &cpu = car->driver.cpu;
    const int32_t top = cpu.block.top_speed256 >> 8;
    const int32_t b = top < kEngineSpeedCap ? top : kEngineSpeedCap;
    const int32_t g = car->gear;
    const int16_t *bounds = cpu.block.upshift_speeds;
    int32_t base, span, k, offset;
    bool top_gear = false;
    if (g <= 0) {
        // Each gear maps its speed span to a band: the first to 0..8500, middle gears to
        // 6000..8500, the last to 6000..10240. With shift speeds 200 and 400, a speed of 300 in
        // the second gear gives 7250.
        base = 0, span = bounds[0], k = 8500, offset = 0;
    } else if (g >= cpu.gear_count - 1) {
        base = bounds[GearIndex(g - 1)], span = top - base, k = 4240, offset = 6000, top_gear = true;
    } else {
        base = bounds[GearIndex(g - 1)], span = bounds[GearIndex(g)] - base, k = 2500, offset = 6000;
    }
    int64_t e = 0;
    bool low_rule = false;   // the engine held at 4000 + 2000 x b / 2190
    if (cpu.shift_delay > 0) {
        if (cpu.shift_last < 0) {
            e = cpu.engine_speed + cpu.engine_drop;
            cpu.throttle_on = 1;
        } else if (cpu.shift_delay > 11) {
            // On an up-shift the revs still rise by 300 while the delay is 15 to 12, then drop by
            // 500 a frame, down to the low rule.
            e = cpu.engine_speed + 300;
            cpu.throttle_on = 1;
        } else {
            e = cpu.engine_speed - 500;
            low_rule = e < 6000;
        }
    } else if (span == 0) {
        // An empty speed span would divide by zero below.
        low_rule = true;
    } else {
        e = ((int64_t)car->speed - base) * k / span + offset;
        if (top_gear && cpu.throttle_on) {
            // In the last gear under power the revs take most, not all, of each change, and hard
            // steering pulls them down by 64 per unit.
            const int64_t keep = video_60hz ? (e - cpu.engine_speed) * 29 / 30 : (e - cpu.engine_speed) * 24 / 25;
            e = cpu.engine_speed + keep - 64 * Abs(cpu.steering_smoothed);
        }
    }
    int64_t value;
    if (low_rule) value = 4000 + 2000 * b / kEngineSpeedCap;
    else if (e > CPU_ENGINE_TOP) value = 4000 + 6240 * b / kEngineSpeedCap;
    else if (e > 4000) value = 4000 + (e - 4000) * b / kEngineSpeedCap;
    else if (e >= 0) value = e;
    else value = 0;
    if (GameModeType == 6 && SelectedMakerIndex == 3) value = div_or_zero((int64_t)car->speed * 8500, top);

    // A car fresh from idling lets its engine fall until the value catches up.
    if (!cpu.engine_settled) {
        cpu.engine_speed = (int16_t)(cpu.engine_speed - 20);
        if (value > cpu.engine_speed) {
            // Stays set until IdleRevving clears it in phase 0.
            cpu.engine_settled = 1;
            cpu.engine_speed = (int16_t)value;
        }
    } else {
        cpu.engine_speed = (int16_t)value;
    }
}
