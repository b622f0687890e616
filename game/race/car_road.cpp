// Cars on the road surface (see the header). A point is placed in its
// segment through the segment's frame: the along and side axes of the
// segment's heading (of its frame heading when both its lines are skewed
// alike), with the skewed lines taken out so that the fraction runs from 0
// on the start line to 1024 on the next segment's. Every division by the
// course's or the car's data goes through div_or_zero, and every ring index
// is wrapped, so a damaged segment or car gives zeros and never traps.
#include "game/race/car_road.h"

#include <string.h>

#include "game/core/common_record.h"
#include "game/core/file_checks.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/car_motion.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/race_frame.h"
#include "game/ui/selection_rows.h"
#include "nubo/libgte.h"

extern "C" {
int16_t wheel_road_heights[ROAD_HEIGHT_SLOTS][CAR_WHEELS];
}

namespace {

constexpr int32_t kFractionOne = 1024;
constexpr int32_t kUnit = 4096;
constexpr int32_t kRightAngle = 1024;
constexpr int32_t kHalfTurn = 2048;
constexpr int32_t kAngleMask = 4095;

// The start grid's table: word 0 the start segment, place k at words 4 + 2k
// (x) and 5 + 2k (z).
constexpr int32_t kGridPlaceWord = 4;
constexpr int32_t kGridPlaces = 8;
constexpr int32_t kReverseStartBack = 5;   // the time attack's reverse start: this many segments back

constexpr int32_t kSampleRing = 16;        // pitch and roll samples
constexpr int32_t kSampleSpan = 10;        // samples in a running sum
constexpr int32_t kHeightLever = 20;       // of the body height between the wheel pairs
constexpr int32_t kFlightDivisor = 900;    // t^2 x 2048 / 900: the fall of an airborne wheel
constexpr int32_t kRiseDivisor = 2800;     // rise speed = -(speed x jump value) / 2800
constexpr int32_t kCornerRear = 80;        // the rear wheels stand 80 quarter units behind the centre
constexpr int32_t kCompressionScale = 64;  // settled compressions: body height x 64

constexpr uint16_t kPlayerFlags = 15;      // a flags word above this is a player's car

bool RingEmpty() { return track_segments == nullptr || track_segment_count <= 0; }

// Segment i of the ring, i wrapped into it (the ring is not empty).
const track_segment &Segment(int64_t i) {
    const int64_t n = track_segment_count;
    const int64_t r = i % n;
    return track_segments[r < 0 ? r + n : r];
}

int16_t Clamp16(int64_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

int32_t Lerp1024(int32_t a, int32_t b, int32_t f) { return a + (int32_t)(((int64_t)b - a) * f / kFractionOne); }

// A segment's frame: the axes a point is turned onto, its length along
// them and the skews of its two lines.
struct Frame {
    SegmentAxes axes;
    int32_t length;
    int32_t slant;          // parallelogram: the side drift over the length
    bool parallelogram;     // both lines skewed alike
    int32_t sin_a, cos_a;   // start line's skew
    int32_t sin_b, cos_b;   // end line's skew
};

Frame FrameOf(const track_segment &s) {
    Frame f{};
    f.sin_a = rsin(s.start_skew);
    f.cos_a = rcos(s.start_skew);
    f.sin_b = rsin(s.end_skew);
    f.cos_b = rcos(s.end_skew);
    f.parallelogram = s.start_skew == s.end_skew;
    if (f.parallelogram) {
        f.length = (int32_t)((int64_t)s.length * f.cos_a / kUnit);
        f.slant = (int32_t)((int64_t)f.sin_a * s.length / kUnit);
        f.axes = segment_axes(s.frame_heading);
    } else {
        f.length = s.length;
        f.axes = segment_axes(s.heading);
    }
    return f;
}

// Where a point lies in the frame: along u (0..length), across v, and the
// fraction of u.
struct Place {
    int32_t u, v, fraction;
};

// The point (dx, dz), relative to the segment's centre point as 16-bit
// values, turned into the frame as the coprocessor turns it (shift by 12,
// 16-bit results), then the skewed lines taken out.
Place PlaceIn(const Frame &f, int32_t dx, int32_t dz) {
    const int16_t x = (int16_t)dx, z = (int16_t)dz;
    int32_t u = Clamp16(((int64_t)f.axes.along_x * x + (int64_t)f.axes.along_z * z) >> 12);
    int32_t v = Clamp16(((int64_t)f.axes.side_x * x + (int64_t)f.axes.side_z * z) >> 12);
    const int32_t length = f.length;
    if (!f.parallelogram) {
        // Each line lies at u = v x tan(skew); the slice is as long as the
        // two lines lie apart at v.
        const int32_t start = div_or_zero((int64_t)v * f.sin_a, f.cos_a);
        const int32_t end = div_or_zero((int64_t)v * f.sin_b, f.cos_b);
        u = div_or_zero((int64_t)(u - start) * length, (int64_t)end + length - start);
    } else {
        v = v - div_or_zero((int64_t)f.slant * u, length);
    }
    Place p{u, v, 0};
    if (p.u < 0) {
        p.u = 0;
        p.fraction = 0;
    } else if (p.u > length) {
        p.u = length;
        p.fraction = kFractionOne;
    } else {
        p.fraction = div_or_zero((int64_t)p.u * kFractionOne, length);
    }
    return p;
}

// The road heading's turn from one segment to the next, folded into a
// quarter turn either way.
int32_t HeadingTurn(int32_t from, int32_t to) {
    int32_t d = to - from;
    if (d > kRightAngle) d -= 4096;
    else if (d < -kRightAngle) d += 4096;
    return d;
}

int16_t *RoadHeights(int32_t slot) {
    static int16_t other[CAR_WHEELS];   // a slot outside the table keeps its heights here
    return slot >= 0 && slot < ROAD_HEIGHT_SLOTS ? wheel_road_heights[slot] : other;
}

int32_t WheelX(const car_record *car, int wheel) { return (car->contact[wheel].x >> 2) + car->x; }
int32_t WheelZ(const car_record *car, int wheel) { return (car->contact[wheel].z >> 2) + car->z; }

// The road height under one wheel of segment S: the height along the
// segment, the bank, and the kerb and outer slope of the side the wheel has
// left the road on (whose surface code it then takes).
int32_t WheelRoadHeight(const track_segment &s, const track_segment &n, const Place &p, uint8_t *surface) {
    const int32_t f = p.fraction;
    const int32_t bank = Lerp1024(s.cross_slope, n.cross_slope, f);
    const int32_t positive = Lerp1024(s.half_width_positive, n.half_width_positive, f);
    const int32_t negative = Lerp1024(s.half_width_negative, n.half_width_negative, f);
    int32_t v = p.v;
    int32_t rise = 0;
    int side = -1, excess = 0;
    if (v > positive) {
        side = 0;
        excess = v - positive;
        v = positive;
    } else if (v < -negative) {
        side = 1;
        excess = -(negative + v);
        v = -negative;
    }
    if (side >= 0) {
        const bool pos = side == 0;
        const int32_t kerb = Lerp1024(pos ? s.kerb_width_positive : s.kerb_width_negative,
                                      pos ? n.kerb_width_positive : n.kerb_width_negative, f);
        const int32_t kerb_slope = Lerp1024(pos ? s.kerb_slope_positive : s.kerb_slope_negative,
                                            pos ? n.kerb_slope_positive : n.kerb_slope_negative, f);
        const int32_t outer = Lerp1024(pos ? s.outer_slope_positive : s.outer_slope_negative,
                                       pos ? n.outer_slope_positive : n.outer_slope_negative, f);
        if (excess < kerb) {
            rise = (int32_t)(((int64_t)kerb_slope * excess * 2048) >> 16);
        } else {
            rise = (int32_t)((((int64_t)kerb_slope * kerb * 2048) >> 16) +
                             (((int64_t)outer * (excess - kerb) * 2048) >> 16));
            *surface = pos ? s.surface_positive : s.surface_negative;
        }
        if (!pos) rise = -rise;
    }
    return s.height + (int32_t)((((int64_t)n.height - s.height) * f) >> 10) + rise + ((bank * v) >> 5);
}

// The height between the two wheel pairs: the rear pair's mean moved
// towards the front by the lever over the wheelbase.
int32_t PairHeight(const car_record *car, int32_t front, int32_t rear) {
    return div_or_zero((int64_t)((front - rear) >> 1) * kHeightLever, car->wheelbase) + (rear >> 1);
}

void SetDimensionsFromModelSet(car_record *car) {
    set_car_dimension_words(car, (car->model_set >> 1) & 3);
}

} // namespace

extern "C" {

void car_contact_points(car_record *car) {
    SVECTOR angles = {0, (int16_t)car->yaw, 0, 0};
    MATRIX r;
    RotMatrix(&angles, &r);
    for (int i = 0; i < CAR_WHEELS; i++) {
        const SVECTOR v = {car->contact_offsets[i].x, (int16_t)car->contact[i].height, car->contact_offsets[i].z, 0};
        SVECTOR out;
        apply_matrix_sv(&r, &v, &out);
        car->contact[i].x = out.vx;
        car->contact[i].height = out.vy;
        car->contact[i].z = out.vz;
    }
}

void car_onto_segment(car_record *car) {
    car->wall_contact = 0;
    if (RingEmpty()) return;
    const track_segment &s = Segment(car->segment);
    const track_segment &n = Segment((int64_t)car->segment + 1);
    const Frame frame = FrameOf(s);
    const Place place = PlaceIn(frame, car->x - s.x, car->z - s.z);
    int32_t u = place.u, v = place.v;
    const int32_t fraction = place.fraction;

    // The walls stand at the half-widths plus the shoulders.
    const int32_t wall_negative =
        s.half_width_negative + s.shoulder_negative +
        (int32_t)(((int64_t)n.half_width_negative + n.shoulder_negative - s.half_width_negative - s.shoulder_negative) *
                  fraction / kFractionOne);
    const int32_t wall_positive =
        s.half_width_positive + s.shoulder_positive +
        (int32_t)(((int64_t)n.half_width_positive + n.shoulder_positive - s.half_width_positive - s.shoulder_positive) *
                  fraction / kFractionOne);
    int32_t smallest = 0, largest = 0, smallest_index = 0, largest_index = 0;
    for (int i = 0; i < CAR_WHEELS; i++) {
        const int32_t lateral = PlaceIn(frame, WheelX(car, i) - s.x, WheelZ(car, i) - s.z).v;
        if (i == 0 || lateral < smallest) {
            smallest = lateral;
            smallest_index = i + 1;
        }
        if (i == 0 || lateral > largest) {
            largest = lateral;
            largest_index = i + 1;
        }
    }
    int32_t excess = 0, contact = 0;
    if (smallest < -wall_negative) {
        excess = smallest + wall_negative;
        contact = smallest_index;
    } else if (largest > wall_positive) {
        excess = largest - wall_positive;
        contact = largest_index;
    }
    if (contact) {
        // Back across the road by the excess.
        v -= excess;
        const int32_t dx = (int32_t)(((int64_t)frame.axes.side_x * excess) >> 12);
        const int32_t dz = (int32_t)(((int64_t)frame.axes.side_z * excess) >> 12);
        car->fine_x = (int32_t)((uint32_t)car->fine_x - (uint32_t)dx * 256u);
        car->fine_z = (int32_t)((uint32_t)car->fine_z - (uint32_t)dz * 256u);
        car->quarter_x = car->fine_x >> 6;
        car->quarter_z = car->fine_z >> 6;
    }

    car->road_heading = (int16_t)(s.heading + ((HeadingTurn(s.heading, n.heading) * fraction) >> 10));
    car->segment_fraction = (int16_t)div_or_zero((int64_t)u * kFractionOne, frame.length);
    car->lateral_fraction = (int16_t)div_or_zero((int64_t)v * kFractionOne, v < 0 ? wall_negative : wall_positive);
    car->lateral = v;

    car->segment_distance = ReverseCourse ? u : frame.length - u;
    car->previous_lap_position = car->lap_position;
    if (lap_length == 0) {
        car->lap_position = 0;
    } else {
        int64_t lap = ((int64_t)car->course_distance + lap_length + car->segment_distance) % lap_length;
        if (lap < 0) lap += lap_length;
        car->lap_position = (int32_t)lap;
    }
    car->sixteenth = (int16_t)((u + s.course_offset) >> 4);
    car->wall_contact = (uint16_t)contact;
}

void car_road_position(car_record *car) {
    car->x = car->quarter_x >> 2;
    car->z = car->quarter_z >> 2;
    memset(car->wheel_surfaces, 0, sizeof car->wheel_surfaces);
    if (RingEmpty()) return;
    int32_t points[CAR_WHEELS][3];
    for (int i = 0; i < CAR_WHEELS; i++) {
        points[i][0] = WheelX(car, i);
        points[i][1] = 0;
        points[i][2] = WheelZ(car, i);
    }
    int16_t *heights = RoadHeights(current_car_slot);
    for (int pair = 0; pair < CAR_WHEELS; pair += 2) {
        const int32_t found = find_wheel_segment(points[pair], points[pair + 1], car->wheel_segments[pair]);
        for (int i = pair; i < pair + 2; i++) {
            car->previous_wheel_segments[i] = car->wheel_segments[i];
            car->wheel_segments[i] = (int16_t)found;
        }
        const track_segment &s = Segment(found);
        const track_segment &n = Segment((int64_t)found + 1);
        const Frame frame = FrameOf(s);
        for (int i = pair; i < pair + 2; i++) {
            const Place place = PlaceIn(frame, points[i][0] - s.x, points[i][2] - s.z);
            heights[i] = (int16_t)WheelRoadHeight(s, n, place, &car->wheel_surfaces[i]);
        }
    }
}

int32_t wheel_takeoff(car_record *car, int32_t wheel) {
    if (wheel < 0 || wheel >= CAR_WHEELS || car->speed < TAKEOFF_SPEED) return 0;
    const int32_t jump = lookup_course_table(car->direction ? 1 : 0, car->previous_wheel_segments[wheel]);
    if (jump == -1) return 0;
    car->rise_speed[wheel] = (int16_t)(-((int64_t)car->speed * jump) / kRiseDivisor);
    car->airborne_frames[wheel] = 1;
    car->airborne_wheels ^= (uint16_t)(1u << wheel);
    return 1;
}

void car_wheel_step(car_record *car) {
    const int16_t *road = RoadHeights(current_car_slot);
    int32_t y[CAR_WHEELS], r[CAR_WHEELS], d[CAR_WHEELS];
    for (int i = 0; i < CAR_WHEELS; i++) {
        r[i] = road[i];
        if (car->wheel_segments[i] != car->previous_wheel_segments[i] && car->airborne_frames[i] == 0 &&
            wheel_takeoff(car, i))
            car->takeoff_height[i] = (int16_t)r[i];
        const int32_t t = car->airborne_frames[i];
        int32_t height = r[i];
        if (t != 0) {
            height = (int32_t)((int64_t)car->rise_speed[i] * t + car->takeoff_height[i] +
                               (int64_t)t * t * 2048 / kFlightDivisor);
            // Heights grow downwards: above the road is smaller. A wheel
            // lands at the earliest in its second airborne frame.
            if (height < r[i] || t < 2) {
                car->airborne_frames[i] = (int16_t)(t + 1);
            } else {
                height = r[i];
                if (i == 0) {
                    car->landing_frames = (int16_t)t;
                    car_hit_feedback(HIT_LANDING, car);
                }
                car->airborne_frames[i] = 0;
                car->airborne_wheels ^= (uint16_t)(1u << i);
            }
        }
        y[i] = height;
        d[i] = height - r[i];
        car->contact[i].height = height;
    }

    const int32_t wheelbase = car->wheelbase, half_track = car->half_track;
    car->body_pitch_offset = (int16_t)(car->body_pitch_offset + angle_atan2(wheelbase, (d[0] + d[1] - d[2] - d[3]) >> 3));
    car->body_roll_offset = (int16_t)(car->body_roll_offset + angle_atan2(half_track, (d[0] + d[2] - d[1] - d[3]) >> 3));

    car->quarter_y = PairHeight(car, y[0] + y[1], y[2] + y[3]);
    car->tracked_height = PairHeight(car, r[0] + r[1], r[2] + r[3]);

    // The last sixteen raw pitch and roll values; the drawn attitude is the
    // mean of the last ten.
    const int32_t s = car->sample_counter & (kSampleRing - 1);
    car->sample_counter = s;
    car->pitch_samples[s] = (int16_t)angle_atan2(wheelbase, (y[0] + y[1] - y[2] - y[3]) >> 3);
    car->roll_samples[s] = (int16_t)angle_atan2(half_track, (y[0] + y[2] - y[1] - y[3]) >> 3);
    const int32_t gone = (s + kSampleRing - kSampleSpan) & (kSampleRing - 1);
    car->pitch_sum = (int16_t)(car->pitch_sum + car->pitch_samples[s] - car->pitch_samples[gone]);
    car->roll_sum = (int16_t)(car->roll_sum + car->roll_samples[s] - car->roll_samples[gone]);
    car->pitch = car->pitch_sum / kSampleSpan;
    car->roll = car->roll_sum / kSampleSpan;
    const int32_t late = (s + 12) & (kSampleRing - 1), late_gone = (s + 2) & (kSampleRing - 1);
    car->late_pitch_sum = (int16_t)(car->late_pitch_sum + car->pitch_samples[late] - car->pitch_samples[late_gone]);
    car->late_roll_sum = (int16_t)(car->late_roll_sum + car->roll_samples[late] - car->roll_samples[late_gone]);
    car->sample_counter = s + 1;

    car->drawn_pitch = (int16_t)((car->sway_pitch >> 1) + car->pitch_sum / kSampleSpan);
    car->drawn_yaw = (int16_t)car->yaw;
    car->drawn_roll = (int16_t)(car->sway_roll + car->roll_sum / kSampleSpan);

    // This frame's move.
    car->quarter_x += car->move_x;
    car->quarter_y += car->move_y;
    car->quarter_z += car->move_z;
    car->x = car->quarter_x >> 2;
    car->y = car->quarter_y >> 2;
    car->z = car->quarter_z >> 2;
    car->suspension_x += car->quarter_x;
    car->suspension_y += car->quarter_y;
    car->suspension_z += car->quarter_z;
    car->tracked_x = car->quarter_x;
    car->tracked_z = car->quarter_z;
    car->tracked_height += car->move_y;
}

void clear_car_hits(car_record *car) {
    car->push_x = car->push_z = 0;
    car->push_active = car->push_frames = 0;
    car->wall_contact = 0;
    car->hit_strength = 0;
    car->hit_kind = 0;
    car->hit_timer = 0;
    memset(car->hit_reaction, 0, sizeof car->hit_reaction);
    car->airborne_wheels = 0;
    car->landing_frames = 0;
}

void place_car_on_grid(car_record *car, int32_t place) {
    clear_car_hits(car);
    const int32_t n = track_segment_count;
    const int32_t start = course_start_segment();
    int32_t x = 0, z = 0;
    if (GameModeType == 0 && ReverseCourse) {
        if (!RingEmpty()) {
            const track_segment &back = Segment((int64_t)start - kReverseStartBack);
            x = back.x;
            z = back.z;
        }
    } else if (const uint8_t *grid = common_record.start_positions) {
        const int32_t k = place < 0 ? 0 : place >= kGridPlaces ? kGridPlaces - 1 : place;
        x = file_i32(grid + 4 * (kGridPlaceWord + 2 * k));
        z = file_i32(grid + 4 * (kGridPlaceWord + 2 * k + 1));
    }
    car->segment = start;
    car->x = x;
    car->y = 0;
    car->z = z;
    car->fine_x = (int32_t)((uint32_t)x * 256u);
    car->fine_y = 0;
    car->fine_z = (int32_t)((uint32_t)z * 256u);
    car->quarter_x = car->fine_x >> 6;
    car->quarter_y = 0;
    car->quarter_z = car->fine_z >> 6;

    const int32_t position[3] = {x, 0, z};
    const int32_t segment = find_segment(position, start, n + 1);
    car->segment = segment;
    for (int i = 0; i < CAR_WHEELS; i++) car->wheel_segments[i] = car->previous_wheel_segments[i] = (int16_t)segment;

    const int32_t heading = RingEmpty() ? 0 : Segment(segment).heading;
    const int32_t yaw = (kHalfTurn - kHalfTurn * ReverseCourse - heading) & kAngleMask;
    car->pitch = car->roll = 0;
    car->yaw = yaw;
    car->heading = car->previous_heading = (int16_t)yaw;
    if (car->flags > kPlayerFlags) car->heading_target = yaw;

    SetDimensionsFromModelSet(car);
    const auto &front = car->contact_offsets[1];
    const auto &rear = car->contact_offsets[3];
    car->corner_angles[0] = (int16_t)(kRightAngle - angle_atan2(2 * front.x, front.z + kCornerRear));
    car->corner_angles[1] = (int16_t)(kRightAngle - angle_atan2(2 * rear.x, rear.z - front.z));
    car->sample_counter = kSampleRing;
    for (int i = 0; i < CAR_WHEELS; i++) car->compressions[i] = (int16_t)(car->body_height * kCompressionScale);
    car->drawn_pitch = (int16_t)car->pitch;
    car->drawn_yaw = (int16_t)car->yaw;
    car->drawn_roll = (int16_t)car->roll;
    car->pitch_sum = car->late_pitch_sum = (int16_t)(kSampleSpan * car->pitch);
    car->roll_sum = car->late_roll_sum = (int16_t)(kSampleSpan * car->roll);
    for (int i = 0; i < kSampleRing; i++) {
        car->pitch_samples[i] = (int16_t)car->pitch;
        car->roll_samples[i] = (int16_t)car->roll;
    }
    for (int i = 0; i < CAR_WHEELS; i++) {
        car->contact[i].height = car->y;
        car->bounce_rates[i] = 0;
        car->airborne_frames[i] = 0;
        car->rise_speed[i] = 0;
        car->takeoff_height[i] = 0;
    }
    car->sway_pitch = car->sway_roll = 0;
    car->sway_rates[0] = car->sway_rates[1] = 0;

    set_course_distance(car, 0);
    car->previous_lap_position = car->lap_position;

    // Settle the car on its wheels.
    car_motion_step(car);
    car_contact_points(car);
    car_onto_segment(car);
    current_car_slot = 0;
    car_road_position(car);
    car_wheel_step(car);
}

void setup_cpu_car(car_record *car) {
    const int32_t c = car->flags;
    int32_t set;
    switch (GameModeType) {
    case 1: {
        // The model set of the entrant whose maker the car shares: the
        // player's (row 0) or one of the three rivals' (rows 5 to 7).
        static constexpr int32_t kRows[4] = {0, 5, 6, 7};
        const uint8_t maker = SelectionRows[c & 7][1];
        set = 0;
        for (int k = 0; k < 4; k++) {
            if (SelectionRows[kRows[k]][1] == maker) {
                set = 2 * k;
                break;
            }
        }
        set |= (c >> 2) & 1;
        break;
    }
    case 5:
        set = ((c & 7) > 4 ? 1 : 0) | ((2 * c - 2) & 6);
        break;
    case 6:
        // The extra trial's rival takes model set 1. The extra trial loads
        // only the player's car (slot 0, on its car screen; its race loads
        // no cars), so the rival shows the package an earlier screen left
        // in slot 1, and none before any has: its dimension words then
        // stay 0 and it has no model to draw.
        set = 2;
        break;
    default:
        set = 4 + 2 * ((c - 1) & 1);
        break;
    }
    car->model_set = (int16_t)set;
    car->driver.cpu.block.top_speed256 = 256;
    place_car_on_grid(car, (c - 1) & 7);
}

} // extern "C"
