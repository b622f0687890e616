// The computer cars: their set-up on the grid with the driving parameters
// and set words by game kind, the default record tables, the curve scan and
// the approach score, the gap curve with its reductions and the blends, the
// engine speed, lanes and drifts, idle revving, and seven computer cars
// racing three laps of the generated course twice alike. Damaged driver
// data as a table. Small rings are laid out move by move in the order the
// cars drive them; the computer-driver data is generated here; the random
// numbers, voice cues and the grid placement are fed or recorded through
// linker wraps; expected values are worked by hand.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "cars_on_road_fixture.h"
#include "frontend/startup.h"
#include "game/core/common_record.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_road.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/cpu_driving.h"
#include "game/race/cpu_setup.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/replay_input.h"
#include "game/race/rubber_band.h"
#include "game/saves/course_records.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game_data.h"
#include "test_course.h"

namespace {

std::vector<int32_t> g_rand;      // values psx_rand answers first, in order
std::vector<int32_t> g_phrases;   // voice phrases queued
struct Placed {
    int32_t car, x, z, heading;
};
std::vector<Placed> g_placed;     // cars as setup_cpu_car met them
uint64_t g_cycles = 0;            // cycles charged

} // namespace

extern "C" {
int __real_psx_rand(void);
int __wrap_psx_rand(void) {
    if (!g_rand.empty()) {
        const int v = g_rand.front();
        g_rand.erase(g_rand.begin());
        return v;
    }
    return __real_psx_rand();
}
int32_t __wrap_sound_voice_queue(int32_t phrase, int32_t restart) {
    (void)restart;
    g_phrases.push_back(phrase);
    return 0;
}
void __real_Nubo_ChargeCycles(uint32_t cycles);
void __wrap_Nubo_ChargeCycles(uint32_t cycles) {
    g_cycles += cycles;
    __real_Nubo_ChargeCycles(cycles);
}
void __real_setup_cpu_car(car_record *car);
void __wrap_setup_cpu_car(car_record *car) {
    g_placed.push_back({car->flags, car->x, car->z, car->heading});
    __real_setup_cpu_car(car);
}
}

namespace {

using kvdata::Bytes;

// A driver record with every field set from a base value, so that each
// record of a block differs.
kvdata::CpuDriver Driver(int32_t base) {
    kvdata::CpuDriver d;
    d.top_speed = 1400 + base;
    d.gears = 4;
    const int16_t powers[6] = {900, 700, 520, 400, 300, 200};
    const int16_t bounds[6] = {500, 900, 1250, 1500, 1600, 1700};
    for (int k = 0; k < 6; k++) {
        d.scaled[k] = (int16_t)(powers[k] + base);
        d.plain[k] = (int16_t)(bounds[k] + base);
    }
    d.plain[6] = (int16_t)(80 + base);     // steering at a standstill
    d.plain[7] = (int16_t)(220 + base);    // limit speed
    d.plain[8] = (int16_t)(30 + base);     // boost length
    d.value_38 = (int16_t)(-2000 - base);  // reach limit
    d.value_40 = 1900 + base;              // boost speed
    d.value_44 = (int16_t)(1024 + base);   // boost factor
    d.value_46 = 1;                        // may drift
    return d;
}

// A block of `records` records (seven cars, then team and maker records):
// record r from Driver(10 r).
Bytes DriverBlock(int records) {
    std::vector<kvdata::CpuDriver> rows;
    for (int r = 0; r < records; r++) rows.push_back(Driver(10 * r));
    return kvdata::CpuDataFile(rows);
}

// The words these tests change, saved and put back.
struct SavedCpuWords {
    kvroad::SavedWords road;
    const uint8_t *block = cpu_data_block;
    int32_t records = cpu_data_block_records;
    int32_t video = video_60hz;
    int32_t phase = race_phase;
    uint16_t team = SelectedTeamIndex, maker = SelectedMakerIndex;
    uint16_t order[8];
    const CoursePathPoint *path = course_path_points;
    int32_t path_count = course_path_point_count;
    uint32_t replay = replay_input_mode;
    SavedCpuWords() { memcpy(order, common_record.grid_order, sizeof order); }
    ~SavedCpuWords() {
        cpu_data_block = block;
        cpu_data_block_records = records;
        video_60hz = video;
        race_phase = phase;
        SelectedTeamIndex = team;
        SelectedMakerIndex = maker;
        memcpy(common_record.grid_order, order, sizeof order);
        course_path_points = path;
        course_path_point_count = path_count;
        replay_input_mode = replay;
        cpu_fast_row = cpu_second_row = nullptr;
        memset(&rubber_band_state, 0, sizeof rubber_band_state);
        memset(&SoundRecord.rival_cue_flags, 0, sizeof SoundRecord.rival_cue_flags);
        SoundRecord.rival_leader_flag = SoundRecord.rival_cue_timer = 0;
    }
};

struct CpuCarsTest : ::testing::Test {
    SavedCpuWords saved;
    Bytes block = DriverBlock(11);

    void SetUp() override {
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(&rubber_band_state, 0, sizeof rubber_band_state);
        for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
        set_cpu_data_block(block.data());
        cpu_data_block_records = 11;
        track_segments = nullptr;
        track_segment_count = 0;
        course_path_points = nullptr;
        course_path_point_count = 0;
        common_record.start_positions = nullptr;
        GameModeType = 0;
        video_60hz = 1;
        region_id = 0;
        g_rand.clear();
        g_phrases.clear();
        g_placed.clear();
    }
};

// ---- small rings, laid out in the driving order ----

enum Move { kS, kE, kN, kW };   // 100 units towards -z, +x, +z, -x

// Segment N - 1 - t holds point t; point t + 1 lies a move on from point t,
// so a car on segment N - 1 with heading 2048 drives along the moves (the
// path heading of a segment is the direction of its move). Lengths 100.
struct Travel {
    std::vector<track_segment> ring;
    explicit Travel(const std::vector<Move> &moves) {
        const int n = (int)moves.size() + 1;
        ring.assign((size_t)n, kvroad::Segment(0, 0));
        int32_t x = 0, z = 0;
        for (int t = 0; t < n; t++) {
            ring[(size_t)(n - 1 - t)] = kvroad::Segment(x, z);
            if (t + 1 < n) {
                const Move m = moves[(size_t)t];
                x += m == kE ? 100 : m == kW ? -100 : 0;
                z += m == kN ? 100 : m == kS ? -100 : 0;
            }
        }
        kvroad::UseRing(ring);
    }
    int32_t Car() const { return (int32_t)ring.size() - 1; }
};

std::vector<Move> Moves(std::initializer_list<std::pair<Move, int>> runs) {
    std::vector<Move> m;
    for (const auto &[move, count] : runs) m.insert(m.end(), (size_t)count, move);
    return m;
}

// ---- set-up ----

TEST_F(CpuCarsTest, InitComCarOfNoCarsOnlyClearsAndSetsTheModeWords) {
    struct Case {
        uint16_t kind;
        int32_t mode, fast, second, limit;   // record numbers, -1 none
    };
    // Team 2, maker 1; record r's byte 38 is -2000 - 10 r.
    const Case cases[] = {
        {0, 0, 9, -1, 800}, {1, 1, 9, -1, -2090}, {2, 2, 7, 7, 800}, {3, 2, 7, 7, 800},
        {4, 2, 7, 7, 800}, {5, 0, 9, -1, 800}, {6, 1, 8, -1, 800},
    };
    for (const Case &c : cases) {
        memset(cpu_cars, 0xAB, sizeof cpu_cars);
        cpu_second_row = nullptr;
        GameModeType = c.kind;
        SelectedTeamIndex = 2;
        SelectedMakerIndex = 1;
        InitComCar(0);
        for (const car_record &car : cpu_cars)
            for (size_t b = 0; b < sizeof car; b++) ASSERT_EQ(((const uint8_t *)&car)[b], 0) << c.kind;
        EXPECT_EQ(cpu_car_count, 0);
        EXPECT_EQ(cpu_driving_mode, c.mode) << c.kind;
        EXPECT_EQ(cpu_fast_row, block.data() + 48 * c.fast) << c.kind;
        EXPECT_EQ(cpu_second_row, c.second < 0 ? nullptr : block.data() + 48 * c.second) << c.kind;
        EXPECT_EQ(cpu_race_limit, c.limit) << c.kind;
        EXPECT_TRUE(g_placed.empty());
    }
}

TEST_F(CpuCarsTest, CarsTakeTheirGridPlacesParametersAndStartDelays) {
    std::vector<std::pair<int32_t, int32_t>> places;
    std::vector<int16_t> headings;
    for (int k = 0; k < 8; k++) {
        places.push_back({1000 + k, 2000 + k});
        headings.push_back((int16_t)(100 + k));
    }
    const Bytes starts = kvdata::StartPositions(3, places, headings);
    common_record.start_positions = starts.data();
    // Car 3 starts first; car 4 and later are in no word before the last.
    const uint16_t order[8] = {3, 1, 2, 0, 0, 0, 0, 4};
    memcpy(common_record.grid_order, order, sizeof order);
    GameModeType = 0;
    InitComCar(5);
    ASSERT_EQ(g_placed.size(), 5u);
    const int32_t expected_place[5] = {1, 2, 0, 7, 7};
    for (int j = 0; j < 5; j++) {
        EXPECT_EQ(g_placed[(size_t)j].car, j + 1);
        EXPECT_EQ(g_placed[(size_t)j].x, 1000 + expected_place[j]) << j;
        EXPECT_EQ(g_placed[(size_t)j].z, 2000 + expected_place[j]) << j;
        EXPECT_EQ(g_placed[(size_t)j].heading, 100 + expected_place[j]) << j;
    }
    EXPECT_EQ(cpu_car_count, 5);

    // Car 2 reads record 1 (base 10).
    const car_record &car = cpu_cars[1];
    const CpuCarWords &w = car.driver.cpu;
    EXPECT_EQ(car.flags, 2);
    EXPECT_EQ(w.block.top_speed256, 1410 * 256);
    EXPECT_EQ(w.gear_count, 4);
    EXPECT_EQ(w.block.gear_powers[0], 910 * 4);
    EXPECT_EQ(w.block.gear_powers[5], 210 * 4);
    EXPECT_EQ(w.block.upshift_speeds[0], 510);
    EXPECT_EQ(w.block.upshift_speeds[5], 1710);
    EXPECT_EQ(w.block.steer_max, 90);
    EXPECT_EQ(w.block.limit_speed, 230);
    EXPECT_EQ(w.boost_length, 40);
    EXPECT_EQ(w.boost_length_abs, 40);
    EXPECT_EQ(w.reach_limit, -2010);
    EXPECT_EQ(w.boost_speed, 1910);
    EXPECT_EQ(w.boost_factor, 1034);
    EXPECT_EQ(w.drift_allowed, 1);
    EXPECT_EQ(w.path_mode, CPU_FOLLOW_LANE);
    EXPECT_EQ(w.boost_frames, 0);
    EXPECT_EQ(cpu_cars[5].flags, 0);   // only the first five

    // The start delays, by rate.
    struct Delay {
        int32_t video60, j, frames;
    };
    for (const Delay &d : {Delay{1, 0, 30}, Delay{1, 2, 60}, Delay{1, 6, 120}, Delay{0, 0, 25}, Delay{0, 1, 37},
                           Delay{0, 2, 50}}) {
        video_60hz = d.video60;
        InitComCar(7);
        EXPECT_EQ(cpu_cars[d.j].driver.cpu.shift_delay, d.frames) << d.video60 << " " << d.j;
    }
}

TEST_F(CpuCarsTest, TheGrandPrixTakesItsBoostFromTheTeamRecord) {
    // Team 1's record 8 (base 80): byte 36 = 110 frames, byte 44 = 1104;
    // a negative factor turns the boost length's sign.
    std::vector<kvdata::CpuDriver> rows;
    for (int r = 0; r < 11; r++) rows.push_back(Driver(10 * r));
    rows[9].plain[8] = 40;
    rows[9].value_44 = -512;
    const Bytes own = kvdata::CpuDataFile(rows);
    set_cpu_data_block(own.data());
    struct Case {
        uint16_t team;
        int16_t frames, length, length_abs, limit;
    };
    for (const Case &c : {Case{1, 110, 118, 118, -2080}, Case{2, 40, -20, 20, -2090}}) {
        GameModeType = 1;
        SelectedTeamIndex = c.team;
        InitComCar(7);
        EXPECT_EQ(cpu_fast_row, own.data() + 48 * (7 + c.team));
        for (int j = 0; j < 7; j++) {
            const CpuCarWords &w = cpu_cars[j].driver.cpu;
            EXPECT_EQ(w.boost_frames, c.frames) << j;
            EXPECT_EQ(w.boost_length, c.length) << j;   // 110 x 1104 / 1024 = 118.59
            EXPECT_EQ(w.boost_length_abs, c.length_abs) << j;
        }
        EXPECT_EQ(cpu_race_limit, c.limit);
    }
}

TEST_F(CpuCarsTest, InitDriversFillsTheDefaultRecordTables) {
    g_cycles = 0;
    init_drivers();
    EXPECT_EQ(g_cycles, 10428u);
    struct Case {
        int32_t course, lap, total, laps;
    };
    // Course 0: 3 laps of 84,765: T = 3 x 85,000 + 765; course 7: 6 laps of
    // 60,765: T = 6 x 61,000 + 765.
    for (const Case &c : {Case{0, 84765, 255765, 3}, Case{8, 84765, 255765, 3}, Case{7, 60765, 366765, 6},
                          Case{15, 60765, 366765, 6}}) {
        const int16_t codes[5] = {480, 400, 40, 280, 199};
        for (int r = 0; r < 5; r++) {
            const RecordEntry &lap = lap_record_table[c.course * 5 + r];
            const RecordEntry &total = total_record_table[c.course * 5 + r];
            EXPECT_EQ(lap.time, c.lap + 3000 * r) << c.course << " " << r;
            EXPECT_EQ(total.time, c.total + 3000 * c.laps * r) << c.course << " " << r;
            EXPECT_EQ(lap.car_code, codes[r]);
            EXPECT_EQ(total.car_code, codes[r]);
            EXPECT_EQ(std::string(lap.name, 10), std::string(total.name, 10));
        }
        // The names are blank-padded to eight characters, then a zero word.
        const std::string name(total_record_table[c.course * 5 + 2].name, 10);
        EXPECT_EQ(name.find('\0'), 8u);
        EXPECT_EQ(name[9], '\0');
        EXPECT_EQ(name[7], ' ');
    }
    // The par rows: the time attack's laps with lap time e + 8, the grand
    // prix's (2 laps on course 0, 6 on course 7) with lap time e:
    // 2 x (85,765 + 235) + 765 and 6 x (40,765 + 235) + 765.
    struct Par {
        int32_t row, attack_total, attack_lap, gp_total, gp_lap;
    };
    for (const Par &p : {Par{0, 255765, 84765, 172765, 85765}, Par{8, 255765, 84765, 172765, 85765},
                         Par{7, 366765, 60765, 246765, 40765}, Par{15, 366765, 60765, 246765, 40765}}) {
        EXPECT_EQ(time_attack_course_times[p.row].total, p.attack_total) << p.row;
        EXPECT_EQ(time_attack_course_times[p.row].best_lap, p.attack_lap) << p.row;
        EXPECT_EQ(grand_prix_course_times[p.row].total, p.gp_total) << p.row;
        EXPECT_EQ(grand_prix_course_times[p.row].best_lap, p.gp_lap) << p.row;
    }
    EXPECT_EQ(course_lap_times[0], 85765);
    EXPECT_EQ(course_lap_times[4], 112765);
    EXPECT_EQ(course_lap_times[15], 60765);
}

// ---- curve scan and approach score ----

TEST_F(CpuCarsTest, CurveScanCoversAtLeast512UnitsAndSumsEachSide) {
    struct Case {
        int turn_at;       // the move that turns
        Move turn;
        int16_t speed;
        int32_t max, left, right, result;
    };
    // A right angle (1024) seen: 1024 x 4096 / 12 = 349,525. A stopped car
    // scans 512 units: six segments of 100, so the turn of the sixth move.
    const Case cases[] = {
        {5, kE, 0, 1024 * 4096, -1024, 0, 349525},
        {5, kW, 0, 1024 * 4096, 0, 1024, 349525},
        {6, kE, 0, 0, 0, 0, 0},
        {6, kE, -900, 0, 0, 0, 0},              // reversing: 512 units too
        {6, kE, 700, 0, 0, 0, 0},               // 525 units: still six segments
        {6, kE, 800, 0, 0, 0, 0},               // 600 units
        {6, kE, 816, 1024 * 4096, -1024, 0, 349525},   // 612 units: a seventh
    };
    for (const Case &c : cases) {
        Travel t(Moves({{kS, c.turn_at}, {c.turn, 20}}));
        car_record car{};
        car.segment = t.Car();
        car.heading = 2048;
        car.speed = c.speed;
        int32_t max = -1, left = -1, right = -1;
        EXPECT_EQ(curve_scan(&car, 10, &max, &left, &right), c.result) << c.turn_at << " " << c.speed;
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST_F(CpuCarsTest, CurveScanOnABendOfTheGeneratedCourse) {
    kvcourse::Install();
    // Segment 650 lies in the first half-circle bend (radius 1,800): about
    // 520 units scanned (whole segments) turn the line by 520 / 1800
    // radians, 189 angle units, less the part of the first step the car
    // already points along.
    car_record car{};
    car.segment = 650;
    car.heading = (int16_t)((ANGLE_RIGHT - path_heading(650, 10)) & 4095);
    int32_t max, left, right;
    curve_scan(&car, 10, &max, &left, &right);
    // The bend turns left (the driving line's heading rises), and no step
    // of it turns right.
    EXPECT_LE(left, -160);
    EXPECT_GE(left, -205);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(max % 4096, 0);
}

// The computer cars read the bend ahead off the driving line's whole-unit
// points. On both generated courses each step of a bend turns only the way
// the road turns, so a bend reads as what it turns: the circle's 512 units
// turn the line by 512 / 2000 radians, a bend value of about 57,000, where
// points rounded one by one read as 1.6 million, past any driver's room.
TEST_F(CpuCarsTest, TheGeneratedCoursesLinesReadAsTheBendsTheyAre) {
    struct Case {
        kvcourse::Shape shape;
        int32_t first, last;   // segments whose scans lie in one bend
        int32_t most;          // the bend value they stay under
    };
    const Case cases[] = {{kvcourse::OVAL, 540, 745, 90000}, {kvcourse::CIRCLE, 0, kvcourse::kSegments - 1, 80000}};
    for (const Case &c : cases) {
        kvcourse::Install(false, 0, kvcourse::NO_ITEMS, c.shape);
        for (int32_t segment = c.first; segment <= c.last; segment += 5) {
            car_record car{};
            car.segment = (int16_t)segment;
            car.heading = (int16_t)((ANGLE_RIGHT - path_heading(segment, 0)) & 4095);
            int32_t max, left, right;
            const int32_t bend = curve_scan(&car, 0, &max, &left, &right);
            EXPECT_EQ(right, 0) << "shape " << c.shape << ", segment " << segment;
            EXPECT_LT(bend, c.most) << "shape " << c.shape << ", segment " << segment;
        }
    }
}

TEST_F(CpuCarsTest, ApproachScoreByGapSpeedAcrossAndBend) {
    struct Case {
        uint16_t kind;
        int32_t gap;
        int32_t across;     // other car's speed (all of it across the road) + lateral
        bool bend;          // a right angle 500 units ahead
        int16_t steer_max;
        int32_t score;
    };
    const Case cases[] = {
        // f = 7 x 160 = 1,120: rows 0 and 1 less 8.
        {0, 0, 7, false, 64, 0 + 8 - 8},
        {0, 550, 7, false, 64, -1 + 3 - 8},
        {0, 1599, 7, false, 64, -7 + 0 - 8},
        {0, 1600, 7, false, 64, -7 + 0 - 8},
        {0, 90000, 7, false, 64, -7 + 0 - 8},
        {0, -250, 7, false, 64, 0 + 8 - 8},      // a column below 0 reads column 0
        // f = 8 x 160 = 1,280: row 2's column (1,280 / 16) / 365 = 0.
        {0, 0, 8, false, 64, 0 + 8 + 1},
        {0, 250, 365, false, 64, 0 + 7 + 6},     // f = 58,400: column 10
        {0, 250, 1250, false, 64, 0 + 7 + 8},    // f = 200,000: column 15
        {5, 0, 8, false, 64, 0 + 8 + 8},         // the attract race reads row 8
        {5, 250, 365, false, 64, 0 + 7 + 6},
        // A bend sharper than the steering limit stops an attack.
        {0, 0, 8, true, 16, 0},
        {0, 0, 8, true, 100, 9},
        {0, 1000, 7, true, 16, -6 + 0 - 8},      // no attack is left as it is
    };
    for (const Case &c : cases) {
        Travel t(Moves({{kS, c.bend ? 5 : 30}, {kE, 20}}));
        GameModeType = c.kind;
        car_record other{}, car{};
        other.segment = t.Car() - 1;
        other.heading = 0;                 // 1024 - 0 - 0: all of its speed across
        other.speed = (int16_t)(c.across - 5);
        car.segment = t.Car();
        car.heading = 2048;
        car.lateral = 5;
        car.driver.cpu.block.steer_max = c.steer_max;
        car.driver.cpu.block.limit_speed = 200;
        rubber_band_state.order[3].car = &other;
        rubber_band_state.ahead_gap = c.gap;
        EXPECT_EQ(approach_score(&car, 3), c.score) << c.kind << " " << c.gap << " " << c.across << " " << c.bend;
        EXPECT_EQ(car.driver.cpu.bend_lane, c.bend ? 349525 : 0);
        EXPECT_EQ(car.driver.cpu.steering_max, c.steer_max);
    }
}

// ---- rubber band ----

TEST_F(CpuCarsTest, GapFactorsByTheCurveAndItsReductions) {
    struct Case {
        uint16_t kind;
        int32_t gap;
        int16_t speed;
        int32_t road_speed, player_road_speed;
        int16_t boost_frames, boost_length;
        int32_t factor;
    };
    const Case cases[] = {
        {0, 2000, 0, 0, 0, 0, 0, 1024},
        {0, 3000, 0, 0, 0, 0, 0, 912},
        {0, 0, 0, 0, 0, 0, 0, 875},             // 1024 + 224 x -2000 / 3000
        {0, -1000, 0, 0, 0, 0, 0, 800},
        {0, -3000, 0, 0, 0, 0, 0, 0},
        {0, -3001, 0, 0, 0, 0, 0, 0},
        {0, 4000, 0, 0, 0, 0, 0, 2048 + 800},
        {0, 5000, 0, 0, 0, 0, 0, 2048 + 400},
        {0, 8000, 0, 0, 0, 0, 0, 2048 + 1024},
        {0, 9999, 0, 0, 0, 0, 0, 2048 + 0},
        {0, 10000, 0, 0, 0, 0, 0, 0},
        {0, INT32_MAX, 0, 0, 0, 0, 0, 0},
        // Closing in across the road: m = 600 x 1024 / 1000 = 614 gives
        // (1432 / -3 + 1024) = 547 / 1024; m below 256 leaves it; m = 1024
        // ends the pull; at speed 0 nothing is reduced.
        {0, 2000, 1000, 600, 0, 0, 0, 547},
        {0, 2000, 1000, 700, 100, 0, 0, 547},
        {0, 2000, 1000, 200, 0, 0, 0, 1024},
        {0, 2000, 1000, 5000, 0, 0, 0, 0},
        {0, 2000, 1000, 300, 600, 0, 0, 1024},  // slower across than the player
        {0, 2000, 0, 600, 0, 0, 0, 1024},
        {0, 5000, 1000, 5000, 0, 0, 0, 2048 + 400},   // the far zones are not reduced
        // A boost halfway through: 30 x 1024 / 60 = 512 of 1024 taken off.
        {0, 2000, 0, 0, 0, 30, -60, 512},
        {0, 2000, 0, 0, 0, 30, 0, 1024},        // a boost of no length adds nothing
        // The grand prix's leader rule: the player leads, this car is second.
        {1, 2500, 0, 0, 0, 0, 0, 3072},
        {6, 2001, 0, 0, 0, 0, 0, 3072},
        {1, 2000, 0, 0, 0, 0, 0, 1024},
        {0, 2500, 0, 0, 0, 0, 0, 968},
    };
    NumCars = 8;
    for (const Case &c : cases) {
        GameModeType = c.kind;
        car_record &car = cpu_cars[0];
        car = car_record{};
        car.flags = 1;
        car.speed = c.speed;
        car.driver.cpu.road_speed = c.road_speed;
        car.driver.cpu.boost_frames = c.boost_frames;
        car.driver.cpu.boost_length_abs = (int16_t)(c.boost_length < 0 ? -c.boost_length : c.boost_length);
        rubber_band_state.gap[0] = c.gap;
        rubber_band_state.road_speed[0] = c.player_road_speed;
        rubber_band_state.order[0].slot = 0;
        rubber_band_state.order[1].slot = 1;
        EXPECT_EQ(cpu_gap_factor(&car, 0), c.factor) << c.kind << " " << c.gap << " " << c.speed;
    }
}

TEST_F(CpuCarsTest, BlendsWithAbsoluteAndScaledFactorsAndAveragesForTwoPlayers) {
    // Slow row: record 0 (base 0); fast row: record 3 (base 30).
    cpu_fast_row = cpu_driver_record(3);
    const uint8_t *slow = cpu_driver_record(0);
    struct Case {
        int32_t factor, scale;
        int32_t speed, power0, bound0, steer;
    };
    // c = 512: speed 1400 + 30 x 512 / 1024 = 1415; c = 256: 1407 (7.5);
    // c = 400: 1411 (11.7), power 900 + 11 = 911 x 4, bound 511, steer 91.
    for (const Case &c : {Case{512, 1024, 1415, 915, 515, 95}, Case{512, 512, 1407, 907, 507, 87},
                          Case{2048 + 400, 512, 1411, 911, 511, 91}, Case{2048 + 400, 0, 1411, 911, 511, 91},
                          Case{1024, 1024, 1430, 930, 530, 110}, Case{0, 1024, 1400, 900, 500, 80}}) {
        CpuParamBlock b{};
        cpu_blend_params(slow, &b, c.factor, c.scale);
        EXPECT_EQ(b.top_speed256, c.speed * 256) << c.factor << " " << c.scale;
        EXPECT_EQ(b.gear_powers[0], c.power0 * 4);
        EXPECT_EQ(b.upshift_speeds[0], c.bound0);
        EXPECT_EQ(b.steer_max, c.steer);
    }
    // Towards a slower fast row the blend rounds towards zero: 1430 - 30 x
    // 400 / 1024 = 1430 - 11.7.
    cpu_fast_row = cpu_driver_record(0);
    CpuParamBlock b{};
    cpu_blend_params(cpu_driver_record(3), &b, 2048 + 400, 1024);
    EXPECT_EQ(b.top_speed256, 1419 * 256);

    // Averages: the speed by signed halving, the others halve their sum.
    CpuParamBlock x{}, y{}, avg{};
    x.top_speed256 = -3;
    y.top_speed256 = 0;
    x.gear_powers[2] = 1001;
    y.gear_powers[2] = 2000;
    x.upshift_speeds[1] = 700;
    y.upshift_speeds[1] = 801;
    x.limit_speed = 100;
    y.limit_speed = 300;
    cpu_average_params(&avg, &x, &y);
    EXPECT_EQ(avg.top_speed256, -1);
    EXPECT_EQ(avg.gear_powers[2], 1500);
    EXPECT_EQ(avg.upshift_speeds[1], 750);
    EXPECT_EQ(avg.limit_speed, 200);

    // Two players: the blend against player 0 (gap 2,000: the fast row) in
    // car 3's block, against player 1 (gap 10,000: slow row 1, base 10) in
    // car 4's, and the car's own block their average.
    GameModeType = 3;
    cpu_fast_row = cpu_driver_record(7);   // base 70
    car_record &car = cpu_cars[5];
    car.flags = 6;
    car.driver.cpu.rubber_scale = 1024;
    rubber_band_state.gap[0] = 2000;
    rubber_band_state.gap[1] = 10000;
    cpu_rubber_band(&car);
    EXPECT_EQ(cpu_param_block(3)->top_speed256, 1470 * 256);
    EXPECT_EQ(cpu_param_block(4)->top_speed256, 1410 * 256);
    EXPECT_EQ(car.driver.cpu.block.top_speed256, 1440 * 256);
    EXPECT_EQ(car.driver.cpu.block.gear_powers[1], (770 * 4 + 710 * 4) / 2);
    EXPECT_EQ(car.driver.cpu.block.steer_max, (150 + 90) / 2);
    EXPECT_EQ(cpu_param_block(0), nullptr);
    EXPECT_EQ(cpu_param_block(12), nullptr);
}

TEST_F(CpuCarsTest, TheGrandPrixBoostPullsTheGearsAndSpeed) {
    // Car 1's own row (base 0): powers 900, 700, ...; speed 1400, boost
    // speed 1900. A quarter of the boost left: e = 256; the factor of a gap
    // of 10,000 is 0, so x = e.
    GameModeType = 1;
    cpu_fast_row = cpu_driver_record(7);
    car_record &car = cpu_cars[0];
    car.flags = 1;
    car.driver.cpu.rubber_scale = 1024;
    car.driver.cpu.boost_frames = 10;
    car.driver.cpu.boost_length_abs = 40;
    NumCars = 8;
    rubber_band_state.order[0].slot = 3;
    rubber_band_state.gap[0] = 10000;
    cpu_rubber_band(&car);
    EXPECT_EQ(car.driver.cpu.block.gear_powers[0], 900 * 4);
    EXPECT_EQ(car.driver.cpu.block.gear_powers[1], (700 + 256 * 200 / 1024) * 4);
    EXPECT_EQ(car.driver.cpu.block.gear_powers[5], (200 + 256 * 700 / 1024) * 4);
    EXPECT_EQ(car.driver.cpu.block.top_speed256, (1400 + 500 * 256 / 1024) * 256);
}

TEST_F(CpuCarsTest, RivalCuesOncePerApproachOnTheSharedTimer) {
    GameModeType = 0;
    NumCars = 8;
    race_phase = 2;
    car_record &car = cpu_cars[0];
    car.flags = 1;
    car.driver.cpu.rubber_scale = 1024;
    rubber_band_state.order[0].slot = 0;
    rubber_band_state.order[1].slot = 1;
    struct Step {
        int32_t gap, timer;
        std::vector<int32_t> phrases;
    };
    g_rand = {0, 1, 1, 1};
    const Step steps[] = {
        {5000, 0, {}},           // far behind: nothing
        {1999, 90, {13}},        // close: phrase 13 or 14, the timer 90
        {1000, 90, {}},          // once per approach
        {6001, 90, {}},          // drops back: the flag clears
        {1500, 0, {}},           // the timer still runs: nothing yet
        {1500, 90, {14}},        // its turn
    };
    int k = 0;
    for (const Step &s : steps) {
        g_phrases.clear();
        if (k == 5) SoundRecord.rival_cue_timer = 0;
        rubber_band_state.gap[0] = s.gap;
        cpu_rubber_band(&car);
        EXPECT_EQ(g_phrases, s.phrases) << k;
        if (!s.phrases.empty()) {
            EXPECT_EQ(SoundRecord.rival_cue_timer, s.timer) << k;
        }
        k++;
    }
    // Leading the player narrowly: phrase 11 or 12, 75 frames at 50 Hz.
    video_60hz = 0;
    SoundRecord.rival_cue_timer = 0;
    rubber_band_state.order[0].slot = 1;
    rubber_band_state.order[1].slot = 0;
    rubber_band_state.gap[0] = -1400;
    g_rand = {0};
    g_phrases.clear();
    cpu_rubber_band(&car);
    EXPECT_EQ(g_phrases, std::vector<int32_t>{11});
    EXPECT_EQ(SoundRecord.rival_cue_timer, 75);
    // Not while a replay plays.
    SoundRecord.rival_cue_timer = 0;
    SoundRecord.rival_leader_flag = 0;
    SoundRecord.rival_cue_flags[0] = 0;
    replay_input_mode = REPLAY_INPUT_PLAY;
    g_phrases.clear();
    cpu_rubber_band(&car);
    EXPECT_TRUE(g_phrases.empty());
}

// ---- driving ----

TEST_F(CpuCarsTest, EngineSpeedByGearBandAndShift) {
    struct Case {
        int16_t gear;
        int32_t top;          // top speed
        int16_t speed;
        int16_t delay, last;  // shift delay and the last shift
        int16_t engine, drop;
        int16_t throttle_on, smoothed;
        int32_t video60;
        uint16_t kind, maker;
        int16_t bound0;
        int32_t value;
    };
    // Bounds 500, 900, 1300, 1500; four gears.
    const Case cases[] = {
        {0, 2190, 0, 0, 0, 7000, 0, 0, 0, 1, 0, 0, 500, 0},          // e = 0 stays 0
        {0, 2190, 200, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 3400},        // 200 x 8500 / 500
        {0, 1095, 200, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 3400},        // 0..4000 not rescaled
        {0, 1095, 400, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 5400},        // 4000 + 2800 x 1095 / 2190
        {0, 1095, 1000, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 7120},       // 17,000: 4000 + 6240 / 2
        {0, 1095, -100, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 0},          // negative: 0
        {0, 1095, 300, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5000},          // no span: 4000 + 2000 / 2
        {2, 2190, 1100, 0, 0, 0, 0, 0, 0, 1, 0, 0, 500, 7250},       // 200 x 2500 / 400 + 6000
        {3, 2190, 1745, 0, 0, 8000, 0, 0, 0, 1, 0, 0, 500, 8120},    // top: 445 x 4240 / 890 + 6000
        {3, 2190, 1745, 0, 0, 8000, 0, 1, -2, 1, 0, 0, 500, 7988},   // 8000 + 116 - 128
        {3, 2190, 1745, 0, 0, 8000, 0, 1, 2, 0, 0, 0, 500, 7987},    // 8000 + 115 - 128
        {1, 2190, 700, 3, -1, 5000, 1000, 0, 0, 1, 0, 0, 500, 6000}, // after a down-shift
        {1, 1095, 700, 15, 1, 5000, 0, 0, 0, 1, 0, 0, 500, 4650},    // 5300: 4000 + 1300 / 2
        {1, 1095, 700, 11, 1, 6200, 0, 0, 0, 1, 0, 0, 500, 5000},    // 5700: the 2000 rule
        {1, 1095, 700, 11, 1, 7000, 0, 0, 0, 1, 0, 0, 500, 5250},    // 6500: 4000 + 2500 / 2
        {1, 2000, 1000, 0, 0, 0, 0, 0, 0, 1, 6, 3, 500, 4250},       // 1000 x 8500 / 2000
        {1, 2000, 1000, 0, 0, 0, 0, 0, 0, 1, 6, 2, 500, 8680},       // 9125: 4000 + 5125 x 2000 / 2190
    };
    for (const Case &c : cases) {
        car_record car{};
        CpuCarWords &w = car.driver.cpu;
        const int16_t bounds[6] = {c.bound0, 900, 1300, 1500, 1600, 1700};
        memcpy(w.block.upshift_speeds, bounds, sizeof bounds);
        w.gear_count = 4;
        w.block.top_speed256 = c.top * 256;
        car.gear = c.gear;
        car.speed = c.speed;
        w.shift_delay = c.delay;
        w.shift_last = c.last;
        w.engine_speed = c.engine;
        w.engine_drop = c.drop;
        w.throttle_on = c.throttle_on;
        w.steering_smoothed = c.smoothed;
        w.engine_settled = 1;
        video_60hz = c.video60;
        GameModeType = c.kind;
        SelectedMakerIndex = c.maker;
        cpu_engine_speed(&car);
        EXPECT_EQ(w.engine_speed, c.value) << c.gear << " " << c.speed << " " << c.delay << " " << c.kind;
        if (c.delay > 11 || c.last < 0) {
            EXPECT_EQ(w.throttle_on, 1);
        }
    }

    // Fresh from idling the engine falls by 20 a frame until the value is
    // above it; in gear 0 at speed 0 it then shows 0.
    car_record car{};
    CpuCarWords &w = car.driver.cpu;
    w.block.upshift_speeds[0] = 500;
    w.block.top_speed256 = 2190 * 256;
    w.gear_count = 4;
    w.engine_speed = 50;
    GameModeType = 0;
    const int16_t seen[4] = {30, 10, 0, 0};
    for (int f = 0; f < 4; f++) {
        cpu_engine_speed(&car);
        EXPECT_EQ(w.engine_speed, seen[f]) << f;
        EXPECT_EQ(w.engine_settled, f >= 2 ? 1 : 0) << f;
    }
}

TEST_F(CpuCarsTest, LaneChangesStepFourteenAndEndBelowSixteen) {
    Travel t(Moves({{kS, 30}}));
    struct Case {
        int16_t target, previous, step, state;
        int16_t previous_after, step_after, change_after, state_after;
    };
    const Case cases[] = {
        {100, 85, 15, 3, 100, 15, 0, 0},        // ends in this frame; state 3 returns to 0
        {-100, -85, -15, 1, -100, -15, 0, 1},
        {100, 84, 16, 3, 98, 2, 1, 3},          // 14 towards the target
        {-100, -84, -16, 2, -98, -2, 1, 2},
        {500, -300, 800, 0, -286, 786, 1, 0},
    };
    for (const Case &c : cases) {
        car_record car{};
        car.segment = t.Car();
        car.segment_fraction = 512;
        CpuCarWords &w = car.driver.cpu;
        w.lane_change = 1;
        w.lane_target = c.target;
        w.lane_previous = c.previous;
        w.lane_step = c.step;
        w.overtake_state = c.state;
        w.path_mode = CPU_FOLLOW_LANE;
        cpu_target_point(&car);
        EXPECT_EQ(w.lane_previous, c.previous_after) << c.step;
        EXPECT_EQ(w.lane_step, c.step_after) << c.step;
        EXPECT_EQ(w.lane_change, c.change_after) << c.step;
        EXPECT_EQ(w.overtake_state, c.state_after) << c.step;
    }
}

TEST_F(CpuCarsTest, DriftsStartOnlyIntoLongBendsAndFollowTheirProfiles) {
    // The profile of a turn of 64 over 8 frames from rate 0: 8192, 24576,
    // 40960, 57344 up, then down again; from frame 8 on, 8192 and -1.
    DriftProfile p;
    profile_setup(&p, 64, 8, 0);
    const int32_t amounts[9] = {8192, 24576, 40960, 57344, 57344, 40960, 24576, 8192, 8192};
    int32_t sum = 0;
    for (int t = 0; t < 9; t++) {
        int32_t d;
        EXPECT_EQ(profile_step(&p, t, &d), t < 8 ? 0 : -1) << t;
        EXPECT_EQ(d, amounts[t]) << t;
        if (t < 8) sum += d;
    }
    EXPECT_EQ(sum, 64 * 4096);
    // From rate 2: start 8192, middle 61,440, rise 13,312, fall -15,360.
    profile_setup(&p, 64, 8, 2);
    EXPECT_EQ(p.start, 8192);
    EXPECT_EQ(p.middle, 61440);
    EXPECT_EQ(p.rise, 13312);
    EXPECT_EQ(p.fall, -15360);
    sum = 0;
    for (int t = 0; t < 8; t++) {
        int32_t d;
        profile_step(&p, t, &d);
        sum += d;
    }
    EXPECT_EQ(sum, 64 * 4096);

    // A chicane: the bend turns back after three segments, no drift. A long
    // bend: 1,024 units of look-ahead cover eleven segments; the exit's
    // heading is a right angle from the car's.
    struct Case {
        std::vector<Move> moves;
        int32_t exit;   // segments ahead; 0: no drift
    };
    for (const Case &c : {Case{Moves({{kS, 2}, {kE, 2}, {kS, 20}}), 0}, Case{Moves({{kS, 2}, {kE, 3}, {kS, 20}}), 0},
                          Case{Moves({{kS, 2}, {kE, 4}, {kS, 20}}), 5}, Case{Moves({{kS, 2}, {kE, 30}}), 11}}) {
        Travel t(c.moves);
        car_record car{};
        car.segment = t.Car();
        car.heading = 2048;
        car.yaw = 2048;
        car.driver.cpu.drift_allowed = 1;
        car.driver.cpu.steering_smoothed = 0;
        cpu_plan_drift(&car);
        const CpuCarWords &w = car.driver.cpu;
        EXPECT_EQ(w.drift_state, c.exit ? 1 : 0) << c.moves.size();
        if (!c.exit) continue;
        EXPECT_EQ(w.drift_exit_segment, t.Car() - c.exit);
        EXPECT_EQ(w.drift_frames, 32);          // 1024 / 32
        EXPECT_EQ(w.yaw_offset[0], 1024 * 4096);
        EXPECT_EQ(w.yaw_offset[1], 2048 * 4096);
        EXPECT_EQ(w.drift_rate, -(1024 * 4096) / 24);
        EXPECT_EQ(w.yaw_profile.total, 1024 * 4096);

        // The drift turns the yaw by the profile's amounts; after its frames
        // the car straightens out.
        int32_t yaw = 2048 * 4096;
        for (int f = 0; f < 32; f++) {
            int32_t d;
            profile_step(&w.yaw_profile, f, &d);
            yaw -= d;
            cpu_drift(&car);
            ASSERT_EQ(car.yaw, yaw / 4096) << f;
        }
        EXPECT_EQ(w.drift_state, 2);
        EXPECT_EQ(car.yaw, 1024);
        EXPECT_EQ(w.skid_level, 95);   // a right angle off the heading
        EXPECT_EQ(w.skid_tone, 7680);
    }

    // A car without the drift flag keeps its yaw on its heading, whatever
    // state it was left in.
    car_record car{};
    car.heading = 700;
    car.yaw = 123;
    car.driver.cpu.drift_state = 1;
    car.driver.cpu.drift_frames = 32;
    for (int f = 0; f < 5; f++) {
        cpu_drift(&car);
        EXPECT_EQ(car.yaw, car.heading);
        car.heading = (int16_t)(car.heading + 40);
    }
}

TEST_F(CpuCarsTest, EnginesIdleOnRandomNumbersBeforeTheStart) {
    cpu_cars[0].flags = 1;
    race_phase = 0;
    g_rand = {1234, 57};
    cpu_cars_update();
    const CpuCarWords &w = cpu_cars[0].driver.cpu;
    EXPECT_EQ(w.idle_target, 7734);
    EXPECT_EQ(w.idle_step, 457);
    EXPECT_EQ(w.engine_speed, 1024);
    EXPECT_EQ(w.engine_settled, 0);
    EXPECT_EQ(cpu_phase1_frames, 0);
    // Rising by 457 until above 7734 (frame 15: 7879), then falling by 299
    // to below 6000 (frame 22: 5786), then rising again.
    race_phase = 1;
    g_rand = {2500, 1099, 3999, 1};
    for (int f = 1; f <= 22; f++) {
        cpu_cars_update();
        if (f == 14) {
            EXPECT_EQ(w.engine_speed, 1024 + 14 * 457);
        }
        if (f == 15) {
            EXPECT_EQ(w.engine_speed, 7879);
            EXPECT_EQ(w.idle_target, 6000);
            EXPECT_EQ(w.idle_step, 299);
        }
    }
    EXPECT_EQ(w.engine_speed, 7879 - 7 * 299);
    EXPECT_EQ(w.idle_target, 7500 + 999);
    EXPECT_EQ(w.idle_step, 401);
    EXPECT_EQ(cpu_phase1_frames, 22);
    EXPECT_TRUE(g_rand.empty());
}

} // namespace

// ---- races ----

namespace {

// Seven computer cars of a grand prix on the generated course behind the
// player's car, which waits at the last grid place: records 0..6 for the
// cars (odd cars may not drift), team record 7 + team.
struct GrandPrix {
    Bytes block;
    explicit GrandPrix(int records = 11, uint16_t team = 0) {
        std::vector<kvdata::CpuDriver> rows;
        for (int r = 0; r < records; r++) {
            kvdata::CpuDriver d = Driver(10 * r);
            d.value_46 = (int16_t)(r % 2 == 0);
            if (r >= 7) d.plain[8] = 60;   // a start boost of 60 frames
            rows.push_back(d);
        }
        block = kvdata::CpuDataFile(rows);
        kvcourse::Install();
        GameModeType = 1;
        SelectedTeamIndex = team;
        const uint16_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
        memcpy(common_record.grid_order, order, sizeof order);
        set_cpu_data_block(records ? block.data() : nullptr);
        cpu_data_block_records = records;
    }
    void Start() {
        memset(player_cars, 0, sizeof player_cars);
        memset(pad_records, 0, sizeof pad_records);
        memset(car_controls, 0, sizeof car_controls);
        memset(PlayerDisplayRpm, 0, sizeof PlayerDisplayRpm);
        memset(PlayerThrottleLoad, 0, sizeof PlayerThrottleLoad);
        reset_car_record(&player_cars[0]);
        player_cars[0].flags = 0x110;
        place_car_on_grid(&player_cars[0], 7);
        InitComCar(7);
        race_cars[0] = &player_cars[0];
        for (int k = 0; k < 7; k++) race_cars[k + 1] = &cpu_cars[k];
        NumCars = 8;
        race_phase = 0;
        memset(&rubber_band_state, 0, sizeof rubber_band_state);
        SoundRecord.rival_cue_timer = SoundRecord.rival_leader_flag = 0;
        memset(SoundRecord.rival_cue_flags, 0, sizeof SoundRecord.rival_cue_flags);
    }
    // One race frame: idling for 30 frames, then racing.
    static void Frame(int frame) {
        race_phase = frame < 10 ? 0 : frame < 30 ? 1 : 2;
        race_update(RACE_UPDATE_GRAND_PRIX);
    }
};

} // namespace

TEST_F(CpuCarsTest, SevenCarsRaceThreeLapsTwiceAlike) {
    GrandPrix gp;
    const int32_t finish = 3 * lap_length;
    std::vector<car_record> first;
    std::vector<int32_t> first_frames, finished;
    for (int run = 0; run < 2; run++) {
        psx_srand(11);
        gp.Start();
        finished.assign(7, 0);
        int32_t passes = 0;
        for (int frame = 0; frame < 4000; frame++) {
            GrandPrix::Frame(frame);
            bool all = true;
            for (int k = 0; k < 7; k++) {
                const car_record &car = cpu_cars[k];
                ASSERT_NE(car.flags, 0xFFFF) << "car " << k << " left the course at frame " << frame;
                if (!finished[(size_t)k] && car.course_distance >= finish) finished[(size_t)k] = frame;
                all = all && finished[(size_t)k] != 0;
                if (car.driver.cpu.lane_change && car.driver.cpu.overtake_state == 0) passes++;
            }
            if (all) break;
        }
        for (int k = 0; k < 7; k++) EXPECT_GT(finished[(size_t)k], 0) << "car " << k << " did not finish";
        EXPECT_GT(passes, 0);
        if (run == 0) {
            first.assign(cpu_cars, cpu_cars + 7);
            first_frames = finished;
        }
    }
    for (int k = 0; k < 7; k++) {
        const uint8_t *a = (const uint8_t *)&first[(size_t)k], *b = (const uint8_t *)&cpu_cars[k];
        size_t at = 0;
        while (at < sizeof(car_record) && a[at] == b[at]) at++;
        EXPECT_EQ(at, sizeof(car_record)) << "car " << k << " differs from byte " << at;
    }
    EXPECT_EQ(finished, first_frames);
}

// ---- damaged driver data ----

TEST_F(CpuCarsTest, DamagedDriverDataNeverReachesPastTheBlock) {
    struct Case {
        const char *what;
        uint16_t kind;
        int records;          // of the block (exactly that many bytes)
        uint16_t team, maker;
        int32_t fast;         // the fast row's record, -1 none
        bool first_car_drives;
    };
    const Case cases[] = {
        {"team 4", 0, 11, 4, 0, 7, true},
        {"team 65535", 0, 11, 65535, 0, 7, true},
        {"grand prix team 9", 1, 11, 9, 0, 7, true},
        {"maker 9", 6, 11, 0, 9, 7, true},
        {"versus-sized block, team 3", 0, 8, 3, 0, 7, true},
        {"five records", 1, 5, 0, 0, -1, true},
        {"no block", 1, 0, 0, 0, -1, false},
    };
    for (const Case &c : cases) {
        GrandPrix gp(c.records, c.team);
        GameModeType = c.kind;
        SelectedMakerIndex = c.maker;
        gp.Start();
        EXPECT_EQ(cpu_fast_row, c.fast < 0 ? nullptr : gp.block.data() + 48 * c.fast) << c.what;
        for (int frame = 0; frame < 120; frame++) GrandPrix::Frame(frame);
        EXPECT_EQ(cpu_cars[0].speed > 0, c.first_car_drives) << c.what;
        // Cars 6 and 7 of a five-record block have no parameters and stay.
        if (c.records == 5) {
            EXPECT_EQ(cpu_cars[6].speed, 0) << c.what;
        }
    }

    // A ring of zero lengths: the walks end after one lap of steps.
    // A closed square of 40 segments, three right angles met going round.
    Travel t(Moves({{kS, 10}, {kE, 10}, {kN, 10}, {kW, 9}}));
    for (track_segment &s : t.ring) s.length = 0;
    course_path_points = nullptr;   // the generated course's
    car_record car{};
    car.segment = t.Car();
    car.heading = 2048;
    car.speed = 1000;
    int32_t max, left, right;
    curve_scan(&car, 0, &max, &left, &right);
    EXPECT_EQ(left, -3 * 1024);
    EXPECT_EQ(right, 0);
    car.driver.cpu.drift_allowed = 1;
    cpu_plan_drift(&car);
    EXPECT_EQ(car.driver.cpu.drift_state, 1);
    EXPECT_EQ(car.driver.cpu.drift_exit_segment, t.Car());   // a whole lap on
}

// ---- order, the car ahead and passing ----

TEST_F(CpuCarsTest, ProgressOrderAndTheCarAhead) {
    // Progress = course distance + distance in segment; equal progress
    // keeps the lower race slot ahead.
    GameModeType = 1;   // one human player: computer car n sits in slot n
    lap_length = 10000;
    const int32_t progress[5] = {500, 2000, 900, 2000, 10400};
    for (int k = 0; k < 5; k++) {
        car_record &car = k == 0 ? player_cars[0] : cpu_cars[k - 1];
        car.course_distance = progress[k] - 100;
        car.segment_distance = 100;
        if (k > 0) car.flags = (uint16_t)k;
        race_cars[k] = &car;
    }
    NumCars = 5;
    race_progress_order();
    const int32_t slots[5] = {4, 1, 3, 2, 0};
    for (int k = 0; k < 5; k++) EXPECT_EQ(rubber_band_state.order[k].slot, slots[k]) << k;

    // The nearest car ahead within (speed + 1) x 16, gaps taken across the
    // lap (-5,000..4,999); the first of equal gaps wins.
    struct Ahead {
        int32_t car;        // computer car number (its own slot)
        int16_t speed;
        int32_t slot, gap;
    };
    const Ahead cases[] = {
        {2, 100, 1, 1100},  // cars 1 and 3 both 1,100 ahead: car 1 comes first in the order
        {1, 100, -1, 0},    // car 3 level with it; car 4's 8,400 ahead is 1,600 behind
        {3, 100, -1, 0},
        {4, 600, 0, 100},   // past the line: the player 100 ahead, car 2 500, cars 1 and 3 1,600
        {2, 0, -1, 0},      // a reach of 16
    };
    for (const Ahead &a : cases) {
        rubber_band_state.ahead_gap = 0;
        cpu_cars[a.car - 1].speed = a.speed;
        EXPECT_EQ(car_ahead(&cpu_cars[a.car - 1]), a.slot) << a.car << " " << a.speed;
        EXPECT_EQ(rubber_band_state.ahead_gap, a.gap) << a.car;
    }
    NumCars = 0;
    EXPECT_EQ(car_ahead(&cpu_cars[1]), -1);
}

TEST_F(CpuCarsTest, PassesPullOutBesideTheCarAheadAndHoldOffAPlayer) {
    Travel t(Moves({{kS, 60}}));
    // Computer cars 1 and 2 in slots 0 and 1 of the attract race (no
    // player): car 2 is `gap` ahead, crossing the road (heading 0 on a
    // segment of heading 0) at speed 100, so f = 16,000: row 8's column 2
    // (4) and a gap column 0 (8) make a score of 12, and the car pulls out.
    struct Pass {
        int32_t gap;
        int16_t other_lane, own_lane;
        int16_t target;
    };
    // Wheelbase 10: within 15 the car takes the middle of the other car's
    // lane and the far wall; else 512 to the side away from it.
    const Pass cases[] = {
        {10, -200, 0, 412},     // (-200 + 1024) / 2
        {10, 300, 0, -362},     // (300 - 1024) / 2
        {10, 200, 500, 544},    // (200 + 1024) / 2 = 612, held to 544
        {500, 0, 0, 512},
        {500, 1, 0, -511},
        {500, -100, 300, 412},
    };
    for (const Pass &c : cases) {
        GameModeType = 5;
        car_record &car = cpu_cars[0], &other = cpu_cars[1];
        car = car_record{};
        other = car_record{};
        car.flags = 1;
        other.flags = 2;
        car.segment = other.segment = t.Car();
        car.heading = 2048;
        car.speed = 100;
        car.wheelbase = 10;
        car.lateral_fraction = c.own_lane;
        car.course_distance = 1000;
        other.course_distance = 1000 + c.gap;
        other.speed = 100;
        other.lateral_fraction = c.other_lane;
        car.driver.cpu.block.steer_max = 64;
        car.driver.cpu.block.limit_speed = 200;
        car.driver.cpu.lane_target = 100;
        race_cars[0] = &car;
        race_cars[1] = &other;
        NumCars = 2;
        race_progress_order();
        cpu_lane_choice(&car);
        const CpuCarWords &w = car.driver.cpu;
        EXPECT_EQ(w.lane_target, c.target) << c.gap << " " << c.other_lane;
        EXPECT_EQ(w.lane_previous, 100);
        EXPECT_EQ(w.lane_step, c.target - 100);
        EXPECT_EQ(w.lane_change, 1);
        EXPECT_EQ(w.path_mode, CPU_FOLLOW_LANE);
        EXPECT_EQ(w.overtake_state, CPU_OVERTAKE_NONE);
    }

    // One player 1,500 behind (within the reach limit of -2,000): the car
    // holds its lane on the player's side of the road by its speed across,
    // until its racing line (the measured lane) has passed the held lane;
    // then it returns to the line.
    struct Hold {
        int32_t player_gap;
        int32_t road_speed_sum;   // the car's across speed (the player's 0)
        int16_t own_lane, player_lane, measured;
        int16_t state, path_mode;
    };
    const Hold holds[] = {
        {-1500, -10, 300, 0, 100, CPU_OVERTAKE_HOLD_HIGH, CPU_FOLLOW_LANE},
        {-1500, 10, -300, 0, -100, CPU_OVERTAKE_HOLD_LOW, CPU_FOLLOW_LANE},
        {-1500, -10, 300, 0, 0, CPU_OVERTAKE_RETURN, CPU_PATH_POINTS},   // the line lies below: back to it
        {-1500, 10, 300, 0, 0, CPU_OVERTAKE_NONE, CPU_PATH_POINTS},      // moving away already
        {-2500, 10, -300, 0, 0, CPU_OVERTAKE_NONE, CPU_PATH_POINTS},     // beyond the reach limit
        {500, 10, -300, 0, 0, CPU_OVERTAKE_NONE, CPU_PATH_POINTS},       // the player is ahead
    };
    for (const Hold &h : holds) {
        GameModeType = 0;
        car_record &car = cpu_cars[0];
        car = car_record{};
        car.flags = 1;
        car.segment = t.Car();
        car.lateral_fraction = h.own_lane;
        car.driver.cpu.reach_limit = -2000;
        car.driver.cpu.road_speed = h.road_speed_sum;
        car.driver.cpu.lane_target = 40;
        car.driver.cpu.lane_measured = h.measured;
        car.driver.cpu.path_mode = CPU_PATH_POINTS;
        player_cars[0].lateral_fraction = h.player_lane;
        NumCars = 0;   // nobody ahead
        memset(&rubber_band_state, 0, sizeof rubber_band_state);
        rubber_band_state.gap[0] = h.player_gap;
        rubber_band_state.gap[1] = INT32_MAX;
        cpu_lane_choice(&car);
        const CpuCarWords &w = car.driver.cpu;
        EXPECT_EQ(w.overtake_state, h.state) << h.player_gap << " " << h.road_speed_sum << " " << h.measured;
        EXPECT_EQ(w.path_mode, h.path_mode) << h.player_gap << " " << h.measured;
        if (h.path_mode == CPU_FOLLOW_LANE) {
            EXPECT_EQ(w.lane_change, 1);
            EXPECT_EQ(w.lane_previous, 40);   // the lane it is in is held
            EXPECT_EQ(w.lane_step, 0);
        }
    }
}

TEST_F(CpuCarsTest, SpeedStepThrottleBoostGearsAndVelocity) {
    Travel t(Moves({{kS, 30}}));
    struct Case {
        int32_t speed256, throttle;
        int16_t braking, delay;
        int16_t boost_frames, boost_length, boost_factor;
        int16_t gear, engine;
        int32_t speed256_after;
        int16_t boost_after, request, drop;
    };
    // Top speed 2000; bounds 500, 900, 1250; four gears.
    const Case cases[] = {
        {1000 * 256, 0, 0, 0, 0, 0, 0, 2, 0, 253440, 0, 0, 0},         // x 99 / 100
        {1000 * 256, 0, 1, 0, 0, 0, 0, 2, 0, 240640, 0, 0, 0},         // braking: x 94 / 100
        {1000 * 256, 0, 0, 5, 0, 0, 0, 2, 0, 256000, 0, 0, 0},         // the shift delay runs
        {1000 * 256, 2000, 0, 0, 0, 0, 0, 2, 0, 258000, 0, 0, 0},
        {2000 * 256 - 1000, 2000, 0, 0, 0, 0, 0, 3, 0, 2000 * 256, 0, 0, 0},   // held to the top speed
        {1000 * 256, 2000, 0, 0, 10, -40, 0, 2, 0, 257500, 9, 0, 0},   // 2000 x 30 / 40
        {1000 * 256, 2000, 0, 0, 10, 40, 512, 2, 0, 258750, 9, 0, 0},  // 2000 + 1500 x 512 / 1024
        {1000 * 256, 2000, 0, 0, 10, 0, 512, 2, 0, 256000, 9, 0, 0},   // no length: nothing
        {501 * 256, 0, 0, 1, 0, 0, 0, 0, 0, 501 * 256, 0, 1, 0},       // above gear 0's bound
        {863 * 256, 0, 0, 1, 0, 0, 0, 2, 6240, 863 * 256, 0, -1, 1000},   // below 900 - 36
        {863 * 256, 0, 0, 1, 0, 0, 0, 2, 10243, 863 * 256, 0, -1, 0},
        {864 * 256, 0, 0, 1, 0, 0, 0, 2, 6240, 864 * 256, 0, 0, 0},
    };
    for (const Case &c : cases) {
        car_record car{};
        car.segment = t.Car();
        CpuCarWords &w = car.driver.cpu;
        w.block.top_speed256 = 2000 * 256;
        const int16_t bounds[6] = {500, 900, 1250, 1500, 1600, 1700};
        memcpy(w.block.upshift_speeds, bounds, sizeof bounds);
        w.gear_count = 4;
        w.speed256 = c.speed256;
        w.throttle = c.throttle;
        w.braking = c.braking;
        w.shift_delay = c.delay;
        w.boost_frames = c.boost_frames;
        w.boost_length = c.boost_length;
        w.boost_factor = c.boost_factor;
        car.gear = c.gear;
        w.engine_speed = c.engine;
        car.speed = 77;
        cpu_speed_step(&car);
        EXPECT_EQ(w.speed256, c.speed256_after) << c.throttle << " " << c.boost_length << " " << c.gear;
        EXPECT_EQ(car.speed, c.speed256_after / 256);
        EXPECT_EQ(car.previous_speed, 77);
        EXPECT_EQ(w.boost_frames, c.boost_after);
        EXPECT_EQ(w.shift_request, c.request) << c.speed256 << " " << c.gear;
        EXPECT_EQ(w.engine_drop, c.drop);
    }

    // The velocity follows the heading at a sixteenth of the speed; after a
    // wall contact the speed goes on from the speed kept at the wall.
    struct Velocity {
        int16_t heading;
        int32_t vx, vz;
    };
    for (const Velocity &v : {Velocity{0, 0, 31}, Velocity{1024, 31, 0}, Velocity{2048, 0, -31}}) {
        car_record car{};
        car.segment = t.Car();
        car.heading = v.heading;
        CpuCarWords &w = car.driver.cpu;
        w.block.top_speed256 = 2000 * 256;
        w.speed256 = 1500 * 256;
        w.recovery_flag = 1;
        w.recovery_speed = 500 * 256;
        w.shift_delay = 1;
        cpu_speed_step(&car);
        EXPECT_EQ(car.speed, 500);
        EXPECT_EQ(w.recovery_flag, 0);
        EXPECT_EQ(car.velocity_x, v.vx) << v.heading;   // 500 / 16 = 31
        EXPECT_EQ(car.velocity_z, v.vz) << v.heading;
    }
}

TEST_F(CpuCarsTest, SteeringThrottleAndBrakeByTheBendAhead) {
    // A straight road towards -z (path heading -1024); a car with heading
    // 2048 drives along it. Maximum steering 80, limit speed 200: at speed
    // 1,000 the limit is 80 - (64 x 4096 / 200 x 125) / 4096 = 41.
    Travel t(Moves({{kS, 30}}));
    struct Case {
        int16_t heading, tx, tz, speed, gear, request, delay;
        int32_t pitch;
        int16_t recovery, drift_allowed;
        int16_t heading_after, steering, smoothed;
        int32_t wheel_steer;
        int16_t braking;
        int32_t throttle;
        int16_t gear_after, delay_after, drift_state;
    };
    const Case cases[] = {
        // On the line: full power of gear 1.
        {2048, 0, -100, 1000, 1, 0, 0, 0, 0, 0, -2048, 0, 0, 0, 0, 2800, 1, 0, 0},
        // A target to +x: e = 1024; -(128) - 256 held to -41, halved to -20.
        {2048, 100, 0, 1000, 1, 0, 0, 0, 0, 0, -2068, -41, -20, 2880, 0, 2800, 1, 0, 0},
        // To -x: e = -1024; 384 held to 41.
        {2048, -100, 0, 1000, 1, 0, 0, 0, 0, 0, -2028, 41, 20, -2880, 0, 2800, 1, 0, 0},
        // Standing still the heading stays.
        {2048, 100, 0, 0, 1, 0, 0, 0, 0, 0, -2048, -80, -40, 5760, 0, 2800, 1, 0, 0},
        // Pointing across the road (a right angle off the line): brake, and
        // drift when the car may.
        {1024, 100, 0, 1000, 1, 0, 0, 0, 0, 0, 1024, 0, 0, 0, 1, 0, 1, 0, 0},
        {1024, 100, 0, 1000, 1, 0, 0, 0, 0, 1, 1024, 0, 0, 0, 1, 0, 1, 0, 1},
        // Standing across the road: gear 0's power.
        {1024, 100, 0, 0, 1, 0, 0, 0, 0, 1, 1024, 0, 0, 0, 0, 3600, 1, 0, 0},
        // Shifts and their delays.
        {2048, 0, -100, 1000, 1, 1, 0, 0, 0, 0, -2048, 0, 0, 0, 0, 0, 2, 15, 0},
        {2048, 0, -100, 1000, 2, -1, 0, 0, 0, 0, -2048, 0, 0, 0, 0, 0, 1, 4, 0},
        {2048, 0, -100, 1000, 1, 0, 5, 0, 0, 0, -2048, 0, 0, 0, 0, 0, 1, 4, 0},
        // Climbing gets more (pitch held to 100), falling less (to -200).
        {2048, 0, -100, 1000, 1, 0, 0, 150, 0, 0, -2048, 0, 0, 0, 0, 3080, 1, 0, 0},
        {2048, 0, -100, 1000, 1, 0, 0, -300, 0, 0, -2048, 0, 0, 0, 0, 2240, 1, 0, 0},
        // After a wall: (16 - frames) sixteenths.
        {2048, 0, -100, 1000, 1, 0, 0, 0, 4, 0, -2048, 0, 0, 0, 0, 2100, 1, 0, 0},
        {2048, 0, -100, 1000, 1, 0, 0, 0, 32, 0, -2048, 0, 0, 0, 0, -2800, 1, 0, 0},
    };
    for (const Case &c : cases) {
        car_record car{};
        car.segment = t.Car();
        car.heading = c.heading;
        car.yaw = c.heading;
        car.speed = c.speed;
        car.gear = c.gear;
        car.pitch = c.pitch;
        CpuCarWords &w = car.driver.cpu;
        w.target_x = c.tx;
        w.target_z = c.tz;
        w.block.steer_max = 80;
        w.block.limit_speed = 200;
        w.block.top_speed256 = 2000 * 256;
        const int32_t powers[6] = {3600, 2800, 2000, 1600, 1200, 800};
        memcpy(w.block.gear_powers, powers, sizeof powers);
        w.gear_count = 4;
        w.shift_request = c.request;
        w.shift_delay = c.delay;
        w.recovery_frames = c.recovery;
        w.drift_allowed = c.drift_allowed;
        w.engine_settled = 1;
        cpu_steer(&car);
        EXPECT_EQ(car.heading, c.heading_after) << c.heading << " " << c.tx << " " << c.speed;
        EXPECT_EQ(w.steering, c.steering) << c.heading << " " << c.tx << " " << c.speed;
        EXPECT_EQ(w.steering_smoothed, c.smoothed) << c.heading << " " << c.tx;
        EXPECT_EQ(car.wheel_steer, c.wheel_steer) << c.heading << " " << c.tx;
        EXPECT_EQ(w.braking, c.braking) << c.heading << " " << c.speed;
        EXPECT_EQ(w.throttle, c.throttle) << c.heading << " " << c.speed << " " << c.pitch << " " << c.recovery;
        // (A fresh shift's delay revs the engine with the flag set.)
        if (c.request == 0) {
            EXPECT_EQ(w.throttle_on, c.throttle != 0);
        }
        EXPECT_EQ(car.gear, c.gear_after);
        EXPECT_EQ(w.shift_delay, c.delay_after);
        EXPECT_EQ(w.drift_state, c.drift_state) << c.drift_allowed;
    }

    // The limit: 16 above the limit speed; a boost gives back part of the
    // rest: 41 + (80 - 41) x 10 / 40.
    car_record car{};
    car.driver.cpu.block.steer_max = 80;
    car.driver.cpu.block.limit_speed = 200;
    car.speed = 2000;
    EXPECT_EQ(cpu_steer_limit(&car), 16);
    car.speed = 1000;
    EXPECT_EQ(cpu_steer_limit(&car), 41);
    car.driver.cpu.boost_frames = 10;
    car.driver.cpu.boost_length_abs = 40;
    EXPECT_EQ(cpu_steer_limit(&car), 50);
    car.driver.cpu.boost_length_abs = 0;   // no length: no gain
    EXPECT_EQ(cpu_steer_limit(&car), 41);
    car.driver.cpu.block.limit_speed = 0;  // no limit speed: 16 from any speed above 0
    EXPECT_EQ(cpu_steer_limit(&car), 16);
}
