// The computer car set-up (see the header): grid places, driving parameters
// and set words by game kind; the default record tables and par times; the
// curve scan and the approach score with its table; the lane points.
#include "game/race/cpu_setup.h"

#include <string.h>

#include "game/core/common_record.h"
#include "game/core/file_checks.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/key_interp.h"
#include "game/game_globals.h"
#include "game/race/car_body.h"
#include "game/race/car_road.h"
#include "game/race/course.h"
#include "game/race/cpu_driving.h"
#include "game/race/race_frame.h"
#include "game/race/rubber_band.h"
#include "game/race/small_routines.h"
#include "game/saves/course_records.h"
#include "game/saves/save_data.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"

extern "C" {
int32_t cpu_driving_mode;
const uint8_t *cpu_fast_row;
const uint8_t *cpu_second_row;
int32_t cpu_car_count;
int16_t cpu_race_limit;

const int16_t rival_car_codes[RIVAL_ROWS] = {480, 400, 40, 280, 199};
const int32_t course_lap_times[16] = {
    85765, 88765, 86765, 78765, 112765, 88765, 41765, 40765,
    84765, 92765, 90765, 94765, 111765, 102765, 49765, 60765,
};
}

namespace {

// Charged once per init_drivers call, before its tables are filled.
constexpr uint32_t kInitDriversCycles = 10428;
constexpr int32_t kLapMargin = 235;       // ms a lap adds to the par total
// Added once to a par total, after the per-lap margin has been multiplied by the lap count.
constexpr int32_t kTotalMargin = 765;
constexpr int32_t kRankStep = 3000;       // ms between ranks

// The start positions block: the start segment, eight {x, z} places from
// byte 16, eight headings from byte 80.
constexpr int32_t kStartPlaces = 16;
constexpr int32_t kStartHeadings = 80;
constexpr int32_t kGridPlaces = 8;

// A computer-driver record.
constexpr int32_t kRecTopSpeed = 0;
constexpr int32_t kRecGears = 4;
constexpr int32_t kRecPowers = 8;         // six, kept x 4
constexpr int32_t kRecBounds = 20;        // six up-shift speeds
constexpr int32_t kRecSteerMax = 32;
constexpr int32_t kRecLimitSpeed = 34;
constexpr int32_t kRecBoostLength = 36;   // the ninth plain value
constexpr int32_t kRecReachLimit = 38;
constexpr int32_t kRecBoostSpeed = 40;
constexpr int32_t kRecBoostFactor = 44;
constexpr int32_t kRecDrift = 46;         // non-zero: the car may drift

constexpr int32_t kFollowLane = 10;
// The least road distance curve_scan looks over; 12/16 of the speed takes over from a speed of 683
// upwards.
constexpr int32_t kScanMinimum = 512;

// The approach score: rows 0 and 1 by the gap to the car ahead (100 units a
// column), row 2 (row 8 in the attract race) by the speed across the road.
constexpr int8_t kScoreGap[16] = {0, 0, 0, 0, 0, -1, -2, -3, -4, -5, -6, -7, -7, -7, -7, -7};
// Added to kScoreGap in the same column. A gap of 520 falls in column 5 and gives -1 + 3 = 2,
// while from column 7 on this row adds nothing and the sum is negative.
constexpr int8_t kScoreGapNear[16] = {8, 8, 7, 6, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int8_t kScoreCross[16] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};
constexpr int8_t kScoreCrossAttract[16] = {8, 7, 4, 4, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};
constexpr int32_t kScoreColumns = 16;
constexpr int32_t kScoreGapUnits = 100;
constexpr int32_t kScoreLastGap = 1599;
constexpr int32_t kScoreNoCross = 1167;
// The last value that still divides into column 15: 93439 / 16 = 5839, and 5839 / 365 = 15.
constexpr int32_t kScoreLastCross = 93439;
constexpr int32_t kScoreCrossStep = 365;
// Cancels the 8 of the two nearest gap columns, so a score without a crossing term is 0 at best
// and never calls for an attack.
constexpr int32_t kScoreFlat = 8;
constexpr int32_t kAttractKind = 5;

// Wraps an angle of 4096 steps a turn into -2048..2047, so 4000 becomes -96. Differences of two
// headings need it too, or a small turn across the wrap point would look like almost a full turn.
int32_t Signed12(int32_t a) { return ((a & 4095) ^ 2048) - 2048; }
int32_t Column(int32_t v) { return v < 0 ? 0 : v > kScoreColumns - 1 ? kScoreColumns - 1 : v; }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

bool RingEmpty() { return track_segments == nullptr || track_segment_count <= 0; }
// Divides by the segment count, so callers must test RingEmpty first. The 64-bit remainder is
// taken before the index is narrowed to 32 bits.
const track_segment &Segment(int64_t i) { return track_segments[track_ring_index((int32_t)(i % track_segment_count))]; }

// The team or maker record 7 + index; an index outside 0..3 (card and
// replay data) takes record 7.
const uint8_t *TeamRecord(int32_t index) {
    if (index < 0 || index > 3) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "team or maker %d is not one of 0..3: the computer cars take record 7",
                      (int)index);
        index = 0;
    }
    const uint8_t *row = cpu_driver_record(CPU_TEAM_RECORD + index);
    // Falls back to record 7 when the block ends before the wanted row. The result is still null
    // when the block lacks record 7 as well, so a caller that reads through it has to check.
    return row ? row : cpu_driver_record(CPU_TEAM_RECORD);
}

// A rival's name, blank-padded to eight characters and ended by a zero word.
void Name(char out[10], const char *text) {
    // The blanks go in first, so a short name keeps them as padding and a null text gives eight
    // blanks. Longer texts are cut at eight characters, and the caller's buffer needs all ten
    // bytes.
    memset(out, ' ', RIVAL_NAME_CHARS);
    for (int k = 0; k < RIVAL_NAME_CHARS && text && text[k]; k++) out[k] = text[k];
    out[RIVAL_NAME_CHARS] = out[RIVAL_NAME_CHARS + 1] = 0;
}

// The grid place of car number i: the first grid order word holding it, 7
// when none before the last does.
int32_t GridPlace(int32_t i) {
    for (int32_t k = 0; k < kGridPlaces - 1; k++)
        if (common_record.grid_order[k] == i) return k;
    return kGridPlaces - 1;
}

// Puts the car at grid place k, 0..7. Place 2, for example, has x at byte 32, z at byte 36 and its
// heading at byte 84. Without a start block the car goes to the origin with heading 0, and the
// segment search starts from segment 0.
void PlaceFromStartBlock(car_record *car, int32_t k) {
    const uint8_t *starts = common_record.start_positions;
    int32_t x = 0, z = 0, heading = 0, start = 0;
    if (starts) {
        start = file_i32(starts);
        x = file_i32(starts + kStartPlaces + 8 * k);
        z = file_i32(starts + kStartPlaces + 8 * k + 4);
        heading = file_i16(starts + kStartHeadings + 2 * k);
    }
    car->x = x;
    car->y = 0;
    car->z = z;
    // The fine position holds 256ths of a unit. Multiplying as unsigned keeps negative or very
    // large coordinates from file data clear of signed overflow.
    car->fine_x = (int32_t)((uint32_t)x * 256u);
    car->fine_z = (int32_t)((uint32_t)z * 256u);
    car->segment = start;
    const int32_t position[3] = {x, 0, z};
    car->segment = find_segment(position, start, track_segment_count + 1);
    // Both headings get the same value, so their difference is zero when the race begins.
    car->heading = car->previous_heading = (int16_t)heading;
    car->speed = car->previous_speed = 0;
}

// Unpacks one 48-byte driver record into the car's words. A null record leaves the words as they
// were, so whatever must hold without a record has to be set by InitComCar itself.
void DriverParameters(car_record *car, const uint8_t *rec) {
    CpuCarWords &cpu = car->driver.cpu;
    if (!rec) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "no computer-driver record for computer car %d: it keeps still",
                      (int)(car->flags & CAR_FLAG_CONTROL_SLOT));
        return;
    }
    cpu.block.top_speed256 = (int32_t)((uint32_t)file_i32(rec + kRecTopSpeed) * 256u);
    cpu.gear_count = file_i32(rec + kRecGears);
    // The two arrays lie back to back in the record: gear k has its power at byte 8 + 2k and its
    // up-shift speed at byte 20 + 2k. More than six gears would read the speeds as powers and then
    // run into the steering word.
    for (int k = 0; k < CPU_GEARS; k++) {
        cpu.block.gear_powers[k] = file_u16(rec + kRecPowers + 2 * k) * 4;
        cpu.block.upshift_speeds[k] = (int16_t)file_u16(rec + kRecBounds + 2 * k);
    }
    cpu.block.steer_max = file_i16(rec + kRecSteerMax);
    cpu.block.limit_speed = file_i16(rec + kRecLimitSpeed);
    cpu.boost_length = file_i16(rec + kRecBoostLength);
    // The signed length and its magnitude are kept side by side; code that changes one must renew
    // the other, as the team case of InitComCar does.
    cpu.boost_length_abs = (int16_t)Abs(cpu.boost_length);
    cpu.reach_limit = file_i16(rec + kRecReachLimit);
    cpu.boost_speed = file_i32(rec + kRecBoostSpeed);
    cpu.boost_factor = file_i16(rec + kRecBoostFactor);
    cpu.drift_allowed = file_i16(rec + kRecDrift) != 0;
}

} // namespace

// The bounds check against the loaded record count is what lets callers pass an index straight
// from a car number or a selection.
extern "C" const uint8_t *cpu_driver_record(int32_t r) {
    if (!cpu_data_block || r < 0 || r >= cpu_data_block_records) return nullptr;
    return cpu_data_block + (size_t)r * CPU_DRIVER_RECORD_BYTES;
}

// Walks eight course pairs, e and e + 8, and gives both courses of a pair the same par times and
// the same rival rows. The rival rows are built from the time attack's figures, not the grand
// prix's.
extern "C" void init_drivers(void) {
    Nubo_ChargeCycles(kInitDriversCycles);
    for (int32_t e = 0; e < 8; e++) {
        const int32_t c = course_lap_counts[e], t = course_lap_times[e + 8];
        // For e = 0 the lap time is 84765, so each lap counts 85000 and the total is 85000 c +
        // 765.
        const int32_t total = c * (t + kLapMargin) + kTotalMargin;
        // The par times: the time attack's laps of a course pair with lap
        // time e + 8, the grand prix's with lap time e; the reversed course
        // shares them.
        const int32_t gp_laps = course_lap_counts[e + 8], gp_lap = course_lap_times[e];
        const CourseTimes attack = {total, t};
        const CourseTimes grand_prix = {gp_laps * (gp_lap + kLapMargin) + kTotalMargin, gp_lap};
        time_attack_course_times[e] = time_attack_course_times[e + 8] = attack;
        grand_prix_course_times[e] = grand_prix_course_times[e + 8] = grand_prix;
        for (int32_t course : {e, e + 8}) {
            for (int32_t r = 0; r < RECORD_RANKS; r++) {
                // Rows are grouped by course, RECORD_RANKS to a course. The rank also indexes the
                // rival names and car codes, so RECORD_RANKS must not exceed RIVAL_ROWS.
                RecordEntry &lap = lap_record_table[course * RECORD_RANKS + r];
                RecordEntry &sum = total_record_table[course * RECORD_RANKS + r];
                Name(lap.name, rival_name_texts[r]);
                lap.car_code = rival_car_codes[r];
                lap.time = t + kRankStep * r;
                // Copies the name and car code along with the lap time; the next line then
                // replaces the time.
                sum = lap;
                // Each rank is 3000 ms slower per lap, so the total grows with the lap count: rank
                // 2 has a lap 6000 ms slower and a total 6000 c slower.
                sum.time = total + kRankStep * c * r;
            }
        }
    }
}

// Builds the cars in two passes: first each car's own record, place and parameters, then the set
// words by game kind. The grand prix case overwrites boost words from the first pass, so the
// switch has to come after the loop.
extern "C" void InitComCar(int32_t n) {
    cpu_car_count = n;
    memset(cpu_cars, 0, sizeof cpu_cars);
    // Bounds both loops over the records to 0..11, while cpu_car_count keeps n as it was given.
    const int32_t cars = n < 0 ? 0 : n > 11 ? 11 : n;
    for (int32_t j = 0; j < cars; j++) {
        car_record *car = &cpu_cars[j];
        const int32_t i = j + 1;
        reset_car_record(car);
        // Written after the reset and before DriverParameters, which reads the number back from
        // the flags for its warning.
        car->flags = (uint16_t)i;
        PlaceFromStartBlock(car, GridPlace(i));
        setup_cpu_car(car);
        car_track_position(car);
        CpuCarWords &cpu = car->driver.cpu;
        cpu.path_mode = kFollowLane;
        // Taken once the car stands on its grid place, so the lane history begins at the car's own
        // position.
        cpu.lane_previous = car->lateral_fraction;
        cpu.rubber_scale = RUBBER_SCALE_ONE;
        // Cars from index 7 on get null, because record 7 and those after it belong to the teams
        // and makers and must not be read as a car's own driver record.
        DriverParameters(car, j < CPU_DRIVER_CAR_RECORDS ? cpu_driver_record(j) : nullptr);
        // The cars leave the grid one after another: the start delay runs
        // as a shift delay.
        cpu.shift_delay = (int16_t)(video_60hz ? 30 + 15 * j : (50 + 25 * j) / 2);
        cpu.boost_frames = 0;
    }
    switch (GameModeType) {
    case 1: {
        cpu_driving_mode = CPU_MODE_TEAM;
        cpu_second_row = nullptr;
        cpu_fast_row = TeamRecord(SelectedTeamIndex);
        const uint8_t *team = cpu_fast_row;
        // A missing team record gives zero boost frames and a zero factor, hence no boost length
        // either.
        const int32_t frames = team ? file_i16(team + kRecBoostLength) : 0;
        const int32_t factor = team ? file_i16(team + kRecBoostFactor) : 0;
        for (int32_t j = 0; j < cars; j++) {
            CpuCarWords &cpu = cpu_cars[j].driver.cpu;
            cpu.boost_frames = (int16_t)frames;
            // The factor counts in 1024ths: 60 frames with a factor of 512 give a length of 30.
            // The unscaled count stays in boost_frames.
            cpu.boost_length = (int16_t)(frames * factor / 1024);
            cpu.boost_length_abs = (int16_t)Abs(cpu.boost_length);
        }
        // The grand prix alone takes its race limit from the record, and falls back to the fixed
        // limit when there is none.
        cpu_race_limit = team ? file_i16(team + kRecReachLimit) : (int16_t)CPU_RACE_LIMIT;
        break;
    }
    case 2:
    case 3:
    case 4:
        cpu_driving_mode = CPU_MODE_VERSUS;
        cpu_fast_row = cpu_second_row = cpu_driver_record(CPU_TEAM_RECORD);
        cpu_race_limit = CPU_RACE_LIMIT;
        break;
    case 6:
        cpu_driving_mode = CPU_MODE_TEAM;
        cpu_second_row = nullptr;
        // Shares the grand prix's driving mode but picks the record by maker, and leaves the cars'
        // boost words as the first pass set them.
        cpu_fast_row = TeamRecord(SelectedMakerIndex);
        cpu_race_limit = CPU_RACE_LIMIT;
        break;
    default:
        cpu_driving_mode = CPU_MODE_SINGLE;
        cpu_fast_row = TeamRecord(SelectedTeamIndex);
        cpu_race_limit = CPU_RACE_LIMIT;
        break;
    }
    dbg_printf("InitComCar OK!\n");
}

// Walks the ring ahead of the car, summing heading changes by direction. An empty ring gives zeros
// in every result. Each output pointer may be null.
extern "C" int32_t curve_scan(car_record *car, int32_t lane, int32_t *max, int32_t *left, int32_t *right) {
    int64_t sum_left = 0, sum_right = 0;
    int32_t largest = 0;
    if (!RingEmpty()) {
        const int32_t n = track_segment_count;
        // A speed of 1600 looks 1200 units ahead; a speed of 600 would give 450 and is raised to
        // 512.
        int64_t remaining = (12 * (int32_t)car->speed) / 16;
        if (remaining < kScanMinimum) remaining = kScanMinimum;
        // Turns the car's heading into the sense of the path headings. The first difference is
        // therefore the car's own misalignment with the road, which counts as part of the bend.
        int32_t previous = Signed12(ANGLE_RIGHT - car->heading);
        int32_t segment = track_ring_index(car->segment);
        // One lap of steps at most: a ring of zero lengths never covers it.
        for (int32_t steps = 0; remaining > 0 && steps < n; steps++) {
            const int32_t h = Signed12(path_heading(segment, lane));
            // Wrapped again after the subtraction: from 2040 to -2040 the raw difference is 4080,
            // but the turn is -16.
            const int32_t diff = Signed12(previous - h);
            if (diff < 0) sum_left += diff;
            else sum_right += diff;
            if (Abs(diff) > largest) largest = Abs(diff);
            previous = h;
            // Ahead means falling segment numbers, wrapping from 0 to the last. The length taken
            // off next is that of the segment just entered, so the car's present segment uses up
            // none of the distance.
            segment = segment == 0 ? n - 1 : segment - 1;
            remaining -= track_segments[segment].length;
        }
    }
    if (max) *max = largest * 4096;
    if (left) *left = (int32_t)sum_left;
    if (right) *right = (int32_t)sum_right;
    // The left sum is negative, so subtracting it adds the magnitudes and the halves of an S-bend
    // do not cancel. Left -100 and right 50 give 150 x 4096 / 12 = 51200.
    return (int32_t)(((sum_right - sum_left) * 4096) / 12);
}

extern "C" int32_t approach_score(car_record *car, int32_t order_index) {
    // These early returns come before the bend words and steering limit are filled, so the car
    // then keeps its earlier values.
    if (order_index < 0 || order_index >= 8 || !rubber_band_state.order[order_index].car || RingEmpty()) return 0;
    const car_record *other = rubber_band_state.order[order_index].car;
    const int32_t a = ANGLE_RIGHT - other->heading - Segment(other->segment).heading;
    // The sideways share of the other car's speed, worked in 64 bits so that the product and the
    // scaling by 160 below cannot overflow.
    const int64_t across = (int64_t)quarter_sine(a) * other->speed / 4096;
    const int64_t f = (across + car->lateral) * 160;
    const int32_t gap = rubber_band_state.ahead_gap;
    const int32_t g = Column(gap <= kScoreLastGap ? gap / kScoreGapUnits : kScoreColumns - 1);
    int32_t s;
    if (f <= kScoreNoCross) {
        s = kScoreGap[g] + kScoreGapNear[g] - kScoreFlat;
    } else {
        // With f = 10000 the column is 625 / 365 = 1. At a gap of 250 the score is then 0 + 7 + 1
        // = 8, or 14 with the attract race's row.
        const int32_t h = Column(f <= kScoreLastCross ? (int32_t)((f / 16) / kScoreCrossStep) : kScoreColumns - 1);
        const int8_t *cross = GameModeType == kAttractKind ? kScoreCrossAttract : kScoreCross;
        s = kScoreGap[g] + kScoreGapNear[g] + cross[h];
    }
    CpuCarWords &cpu = car->driver.cpu;
    // Scanned whatever the score is, because the results stay in the car's words. The path points
    // fill all four bend words; the centre line gives just the total tested below.
    cpu.bend = curve_scan(car, 0, &cpu.bend_max, &cpu.bend_left, &cpu.bend_right);
    cpu.bend_lane = curve_scan(car, kFollowLane, nullptr, nullptr, nullptr);
    cpu.steering_max = (int16_t)cpu_steer_limit(car);
    // No attack into a bend sharper than the car can take.
    if (s > 0 && (int64_t)cpu.bend_lane > (int64_t)cpu.steering_max * 4096) s = 0;
    return s;
}

// The output is zeroed first, so an empty ring yields the origin. Segment numbers past the ring's
// end are reduced by Segment, so a caller may pass i + 1 without wrapping it.
extern "C" void cpu_lane_point(int32_t i, int32_t j, int32_t lane, int32_t fraction, VECTOR *out) {
    *out = VECTOR{0, 0, 0, 0};
    if (RingEmpty()) return;
    interpolate_keys_xz(&Segment(i), &Segment(j), lane, fraction, out);
}
