// The course's segment ring and the searches and projections on it (see the
// header). Every index into the ring is wrapped into it, and every division
// by a length or a width of the course's data goes through div_or_zero, so a
// damaged segment (length or width 0) gives fraction 0 and never traps. A
// search tests each segment of the ring at most once.
#include "game/race/course.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "game/core/common_record.h"
#include "game/core/file_checks.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/key_interp.h"

extern "C" {
track_segment *track_segments;
int32_t track_segment_count;
const int16_t *track_grid;
int32_t lap_length;
const uint8_t *track_segments_end;
const CoursePathPoint *course_path_points;
int32_t course_path_point_count;
const uint8_t *course_camera_spots;
int32_t course_camera_spot_count;
CourseTables course_tables;
}

namespace {

constexpr int32_t kFractionOne = 1024;          // a whole segment in fractions
constexpr int32_t kUnit = 4096;                 // 1.0 of sines and cosines
constexpr int32_t kBehindStart = -4096;         // along values at or below: behind the start line
constexpr int32_t kLookahead = 2;               // segments to the look-ahead point
constexpr int32_t kSmoothing = 2;               // segments either side of a smoothed heading
constexpr int32_t kHalfWeight = 512;
constexpr double kPi = 3.14159265358979323846;

// The quarter sine table, worked out once from its formula.
struct QuarterSine {
    int16_t entry[QUARTER_SINE_ENTRIES];
    QuarterSine() {
        for (int i = 0; i < QUARTER_SINE_ENTRIES; i++)
            entry[i] = (int16_t)lround(4096.0 * sin(i * (kPi / 2) / 1024.0));
    }
};

const QuarterSine &Sines() {
    static const QuarterSine table;
    return table;
}

int32_t Wrap(int64_t i, int32_t n) {
    const int64_t r = i % n;
    return (int32_t)(r < 0 ? r + n : r);
}

const track_segment &Segment(int64_t i) { return track_segments[Wrap(i, track_segment_count)]; }

bool RingEmpty() { return track_segments == nullptr || track_segment_count <= 0; }

// Twice the signed area of the screen triple (a, b, c): the coprocessor's
// NCLIP of 16-bit screen points, its 32-bit result.
int32_t Nclip(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t cx, int16_t cy) {
    const int64_t a = ((int64_t)by - cy) * ax + ((int64_t)cy - ay) * bx + ((int64_t)ay - by) * cx;
    return (int32_t)(uint32_t)(uint64_t)a;
}

// The slice test of segment i (already wrapped): the point lies on the
// inner side of both the segment's start line (end points 1 then 2) and the
// next segment's (end points 2 then 1), every value taken as 16 bits.
int16_t Low16(int32_t a, int32_t b) { return (int16_t)(uint16_t)((uint32_t)a - (uint32_t)b); }

bool HoldsPoint(int32_t i, int32_t x, int32_t z) {
    const track_segment &s = track_segments[i];
    const track_segment &t = Segment((int64_t)i + 1);
    const int16_t dx = Low16(t.x, s.x), dz = Low16(t.z, s.z);
    const int16_t px = Low16(x, s.x), pz = Low16(z, s.z);
    if (Nclip(s.end1_x, s.end1_z, s.end2_x, s.end2_z, px, pz) < 0) return false;
    return Nclip((int16_t)(t.end2_x + dx), (int16_t)(t.end2_z + dz), (int16_t)(t.end1_x + dx),
                 (int16_t)(t.end1_z + dz), px, pz) >= 0;
}

// Tests start, start + 1, start - 1, start + 2, ... (at most every segment
// once, at most `tests` of them); the segment found or -1.
int32_t Search(int32_t x, int32_t z, int32_t start, int64_t tests) {
    const int32_t n = track_segment_count;
    if (tests > n) tests = n;   // further tests would repeat failed ones
    int32_t i = start;
    for (int64_t k = 1; k <= tests; k++) {
        if (HoldsPoint(i, x, z)) return i;
        i = Wrap((int64_t)i + (k & 1 ? k : -k), n);
    }
    return -1;
}

// The half-width and shoulder on one side of a segment.
int32_t SideWidth(const track_segment &s, bool negative) {
    return negative ? s.half_width_negative + s.shoulder_negative : s.half_width_positive + s.shoulder_positive;
}

int32_t Lerp(int32_t a, int32_t b, int32_t t) {
    return (int32_t)(((int64_t)a * (kFractionOne - t) + (int64_t)b * t) / kFractionOne);
}

// The segment's heading interpolated towards the next one's.
int32_t SegmentHeading(int64_t i, int32_t fraction) {
    return angle_lerp(Segment(i).heading, Segment(i + 1).heading, fraction);
}

} // namespace

extern "C" {

const int16_t *quarter_sine_table(void) { return Sines().entry; }

int32_t quarter_sine(int32_t angle) {
    const int16_t *e = Sines().entry;
    const int32_t i = angle & 1023;
    const int32_t v = angle & 1024 ? e[1024 - i] : e[i];
    return angle & 2048 ? -v : v;
}

SegmentAxes segment_axes(int32_t heading) {
    const int32_t s = -quarter_sine(heading);
    const int32_t c = quarter_sine(heading + 1024);
    return SegmentAxes{s, c, -c, s};
}

int32_t track_ring_index(int32_t i) { return RingEmpty() ? 0 : Wrap(i, track_segment_count); }

int32_t course_start_segment(void) {
    const uint8_t *starts = common_record.start_positions;
    return starts ? file_i32(starts) : 0;
}

int32_t segment_holds_point(int32_t segment, int32_t x, int32_t z) {
    if (RingEmpty()) return 0;
    return HoldsPoint(Wrap(segment, track_segment_count), x, z);
}

int32_t find_segment(const int32_t *position, int32_t start, int32_t tries) {
    if (RingEmpty()) return start;
    const int32_t s = Wrap(start, track_segment_count);
    const int32_t found = Search(position[0], position[2], s, (int64_t)tries + 1);
    return found >= 0 ? found : s;
}

int32_t find_segment_at(int32_t x, int32_t z) {
    if (RingEmpty() || track_grid == nullptr) return 0;
    const int32_t px = x >> 2, pz = z >> 2;
    int64_t cell = (int64_t)(px / TRACK_GRID_CELL_UNITS) + TRACK_GRID_COLUMNS * (int64_t)(pz / TRACK_GRID_CELL_UNITS);
    if (cell < 0) cell = 0;
    if (cell > TRACK_GRID_CELLS - 1) cell = TRACK_GRID_CELLS - 1;
    const int32_t point[3] = {px, 0, pz};
    return find_segment(point, track_grid[cell], FIND_SEGMENT_AT_TRIES);
}

int32_t track_car_segment(const int32_t *position, int32_t start) {
    if (RingEmpty()) return -1;
    return Search(position[0], position[2], Wrap(start, track_segment_count), track_segment_count);
}

int32_t find_wheel_segment(const int32_t *first, const int32_t *second, int32_t remembered) {
    if (RingEmpty()) return remembered;
    const int32_t x = (int32_t)(((int64_t)first[0] + second[0]) >> 1);
    const int32_t z = (int32_t)(((int64_t)first[2] + second[2]) >> 1);
    const int32_t s = Wrap(remembered, track_segment_count);
    const int32_t found = Search(x, z, s, track_segment_count);
    return found >= 0 ? found : s;
}

void project_on_segment(int32_t x, int32_t z, int32_t segment, SegmentProjection *out) {
    *out = SegmentProjection{0, 0, 0};
    if (RingEmpty()) return;
    const track_segment &s = Segment(segment);
    const track_segment &t = Segment((int64_t)segment + 1);
    const SegmentAxes axes = segment_axes(s.heading);
    const int64_t along = (int64_t)x * axes.along_x + (int64_t)z * axes.along_z;
    const int64_t lateral = (int64_t)x * axes.side_x + (int64_t)z * axes.side_z;
    int64_t ahead = along <= kBehindStart ? 0 : along / kUnit;
    const int64_t lat = lateral / kUnit;
    // The slice is shorter on the inside of a bend.
    const int32_t turn = quarter_sine(t.heading - s.heading);
    const int32_t length = (int32_t)(s.length - (int64_t)turn * lat / kUnit);
    if (ahead > length) ahead = length;
    const int32_t fraction = div_or_zero(ahead * kFractionOne, length);
    const int32_t remaining = (int32_t)(length - (((int64_t)fraction * length) >> 10));
    const bool negative = lateral <= kBehindStart;
    const int32_t here = SideWidth(s, negative), next = SideWidth(t, negative);
    const int32_t width = here == next ? here : here + (int32_t)((int64_t)(next - here) * fraction / kFractionOne);
    out->fraction = (int16_t)fraction;
    out->lateral_fraction = (int16_t)div_or_zero(lat * kFractionOne, width);
    out->remaining = remaining;
}

void interp_track_pos(int32_t segment, VECTOR *out, int32_t fraction) {
    *out = VECTOR{0, 0, 0, 0};
    if (RingEmpty()) return;
    const track_segment &a = Segment(segment);
    const track_segment &b = Segment((int64_t)segment + 1);
    out->vx = Lerp(a.x, b.x, fraction);
    out->vy = Lerp(a.height, b.height, fraction);
    out->vz = Lerp(a.z, b.z, fraction);
}

void course_point_at(const car_record *car, int32_t distance, VECTOR *out) {
    *out = VECTOR{0, 0, 0, 0};
    if (RingEmpty()) return;
    const int32_t d = (int32_t)((uint32_t)distance - (uint32_t)(int32_t)car->segment_fraction);
    const int32_t k = d >> 10;
    const int64_t i = ReverseCourse ? (int64_t)car->segment + k : (int64_t)car->segment - k;
    const int64_t j = ReverseCourse ? i + 1 : i - 1;
    const int32_t t = d & 1023;
    const track_segment &a = Segment(i);
    const track_segment &b = Segment(j);
    out->vx = (int32_t)((a.x + ((int64_t)b.x - a.x) * t / kFractionOne) * 4);
    out->vy = (int32_t)(a.height + ((int64_t)b.height - a.height) * t / kFractionOne);
    out->vz = (int32_t)((a.z + ((int64_t)b.z - a.z) * t / kFractionOne) * 4);
}

int32_t course_heading_at(int32_t segment, int32_t fraction) {
    if (RingEmpty()) return 0;
    const int64_t i = segment;
    const int32_t here = SegmentHeading(i, fraction);
    const int32_t behind = angle_lerp(here, SegmentHeading(i - kSmoothing, fraction), kHalfWeight);
    const int32_t ahead = angle_lerp(here, SegmentHeading(i + kSmoothing, fraction), kHalfWeight);
    return angle_lerp(behind, ahead, kHalfWeight);
}

int32_t heading_to_lookahead(const car_record *car) {
    if (RingEmpty()) return 0;
    const int32_t j = track_ring_index(
        (int32_t)(car->direction == 0 ? (int64_t)car->segment - kLookahead : (int64_t)car->segment + kLookahead));
    VECTOR p;
    interp_track_pos(j, &p, car->segment_fraction);
    const int32_t h = course_heading_at(j, car->segment_fraction);
    const int64_t x = p.vx + (((int64_t)rcos(2048 - h) * car->lateral) >> 12);
    const int64_t z = p.vz - (((int64_t)rsin(2048 - h) * car->lateral) >> 12);
    return 1024 - angle_atan2((int32_t)(x - car->x), (int32_t)(z - car->z));
}

void set_course_distance(car_record *car, int32_t ahead) {
    car->course_distance = 0;
    if (RingEmpty()) return;
    const int32_t n = track_segment_count;
    const int32_t c = Wrap(car->segment, n);
    const int32_t s = Wrap(course_start_segment(), n);
    auto length = [&](int32_t k) { return (int32_t)Segment(k).length; };
    // Each walk takes at most one lap of steps.
    int32_t d = 0;
    if (!ReverseCourse && !ahead) {          // up from s to c, both included
        for (int32_t k = s, steps = 0; steps < n; k = Wrap((int64_t)k + 1, n), steps++) {
            d -= length(k);
            if (k == c) break;
        }
    } else if (!ReverseCourse) {             // down from s - 1, without c
        for (int32_t k = Wrap((int64_t)s - 1, n), steps = 0; k != c && steps < n; k = Wrap((int64_t)k - 1, n), steps++)
            d += length(k);
    } else if (!ahead) {                     // down from s - 1 to c, c included
        for (int32_t k = Wrap((int64_t)s - 1, n), steps = 0; steps < n; k = Wrap((int64_t)k - 1, n), steps++) {
            d -= length(k);
            if (k == c) break;
        }
    } else {                                 // up from s + 1 to c, c included
        for (int32_t k = Wrap((int64_t)s + 1, n), steps = 0; steps < n; k = Wrap((int64_t)k + 1, n), steps++) {
            d += length(k);
            if (k == c) break;
        }
    }
    car->course_distance = d;
}

int32_t nearest_course_spot(const car_record *car) {
    const int32_t n = track_segment_count;
    int32_t best = 0;
    int64_t best_distance = INT64_MAX;
    for (int32_t i = 0; course_camera_spots != nullptr && i < course_camera_spot_count; i++) {
        const int16_t spot = file_i16(course_camera_spots + (size_t)i * COURSE_SPOT_BYTES + COURSE_SPOT_SEGMENT);
        int64_t distance = llabs((int64_t)spot - car->segment);
        if (n > 0 && distance > n / 2) distance = n - distance;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

course_camera_spot course_spot(int32_t i) {
    course_camera_spot spot{};
    if (course_camera_spots == nullptr || i < 0 || i >= course_camera_spot_count) {
        spot.segment = -1;
        return spot;
    }
    memcpy(&spot, course_camera_spots + (size_t)i * COURSE_SPOT_BYTES, sizeof spot);
    return spot;
}

void course_key_point(const car_record *car, VECTOR *out, const course_camera_spot *key) {
    if (RingEmpty()) {
        *out = VECTOR{};
        return;
    }
    const int64_t at = (int64_t)car->segment * kFractionOne + car->segment_fraction - key->x;
    const int32_t segment = Wrap(at >> 10, track_segment_count);
    const int32_t fraction = (int32_t)(at & (kFractionOne - 1));
    interpolate_keys(&track_segments[segment], &track_segments[track_ring_index(segment + 1)], key->z, fraction, out);
    out->vx *= 4;
    out->vz *= 4;
    out->vy += 4 * key->y;
}

int32_t path_heading(int32_t segment, int32_t kind) {
    if (RingEmpty()) return 0;
    const int32_t i = track_ring_index(segment);
    const int32_t j = track_ring_index(i - 1);
    const track_segment &a = track_segments[i];
    const track_segment &b = track_segments[j];
    int64_t dx = (int64_t)b.x - a.x, dz = (int64_t)b.z - a.z;
    // The path points were checked against the ring they belong to.
    if (kind == 0 && course_path_points != nullptr && i < course_path_point_count && j < course_path_point_count) {
        dx += course_path_points[j].x - course_path_points[i].x;
        dz += course_path_points[j].z - course_path_points[i].z;
    }
    return ratan2((int32_t)dz, (int32_t)dx);
}

} // extern "C"
