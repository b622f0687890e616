// The race order, laps and times on scripted progress values: ties and the
// player, the place word a frame late, retiring from a grand-prix race; the
// lap timing with its checkpoints, split display, best lap and caps, the
// spread of the last milliseconds, the replay's lap, the finish with its
// fade, voice cues and stored times; the final-lap cue; the grand prix's
// result word; and lap counts and rounds out of their ranges. The sound, the
// replay's car states, the course's final-lap zone, the random numbers and
// the grand prix's bookkeeping are recorded through wraps.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/saves/course_records.h"
#include "game/sound/sound.h"

namespace {
std::vector<std::string> calls;
int32_t zone_value;          // what the course's final-lap zone table answers
bool rand_real;              // the game's own random numbers, else rand_fixed
int32_t rand_fixed;

void Call(const std::string &s) { calls.push_back(s); }
std::string N(int64_t v) { return std::to_string(v); }
std::string Joined() {
    std::string s;
    for (const auto &c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
}
} // namespace

extern "C" {
int __real_psx_rand(void);
void psx_srand(uint32_t seed);

int32_t __wrap_sound_voice_queue(int32_t phrase, int32_t restart) {
    Call("voice(" + N(phrase) + "," + N(restart) + ")");
    return 0;
}
void __wrap_sound_fade(int32_t level, int32_t frames) { Call("fade(" + N(level) + "," + N(frames) + ")"); }
void __wrap_save_car_states(void) { Call("save_car_states"); }
void __wrap_record_race_place(void) { Call("record_race_place"); }
int32_t __wrap_lookup_course_table(int32_t type, int32_t segment) {
    Call("table(" + N(type) + "," + N(segment) + ")");
    return zone_value;
}
int __wrap_psx_rand(void) { return rand_real ? __real_psx_rand() : rand_fixed; }
}

namespace {

constexpr int32_t kLap = 3000;

struct RaceLapsTest : ::testing::Test {
    car_record &car = player_cars[0];

    void SetUp() override {
        calls.clear();
        zone_value = 0;
        rand_real = false;
        rand_fixed = 0;
        region_id = 0;
        video_60hz = 1;
        GameModeType = 0;
        NumLaps = 3;
        CourseIndex = 0;
        ReverseCourse = 0;
        lap_length = kLap;
        race_phase = 2;
        screen_fade = 0;
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(&SelectionState, 0, sizeof SelectionState);
        memset(race_cars, 0, sizeof race_cars);
        NumCars = 1;
        race_cars[0] = &player_cars[0];
        init_order_slots();
        job_mode = job_state = job_arg = 0;
        for (int32_t i = 0; i < COURSE_CHOICES; ++i) {
            time_attack_course_times[i] = grand_prix_course_times[i] = CourseTimes{COURSE_NO_TIME, COURSE_NO_TIME};
            for (int32_t &t : reference_split_rows[i]) t = COURSE_NO_TIME;
        }
        // What the race set-up leaves for the laps and times.
        checkpoint_marks[0] = kLap / 3;
        checkpoint_marks[1] = 2 * (kLap / 3);
        checkpoint_marks[2] = kLap;
        checkpoint_index = 2;
        split_times[0] = split_times[1] = 0;
        split_times[2] = -1;
        reference_splits[0] = 20000, reference_splits[1] = 40000, reference_splits[2] = 60000;
        best_lap_time = COURSE_NO_TIME;
        memset(lap_frames, 0, sizeof lap_frames);
        for (int32_t &t : lap_times) t = -1;
        TotalRaceTime = -1;
        split_display = SplitDisplay{};
        lap_cue_flag = -1;
        RaceVoiceFlags = 0;
        car.course_distance = -50;   // behind the line on the grid
    }
    void TearDown() override {
        region_id = 0;
        video_60hz = 0;
        GameModeType = 0;
        NumLaps = 0;
        race_phase = 0;
        lap_length = 0;
        NumCars = 0;
        memset(race_cars, 0, sizeof race_cars);
    }

    // n frames of the player's lap timing at this progress.
    void At(int32_t progress, int n = 1) {
        car.course_distance = progress - 7;
        car.segment_distance = 7;
        for (int i = 0; i < n; ++i) race_lap_times(&car);
    }

    // Crosses the line lap after lap (two frames before each crossing) until
    // the race ends or `limit` crossings; the voice phrases in order.
    std::vector<int32_t> CrossLaps(int32_t limit) {
        std::vector<int32_t> phrases;
        for (int32_t k = 0; k < limit && race_phase <= 3; ++k) {
            calls.clear();
            At(k * kLap - 1, 2);
            At(k * kLap);
            for (const std::string &c : calls)
                if (c.rfind("voice(", 0) == 0) phrases.push_back(std::stoi(c.substr(6)));
        }
        return phrases;
    }
};

void ExpectDisplay(int32_t label, int32_t time, int32_t reference) {
    EXPECT_EQ(split_display.timer, 60);
    EXPECT_EQ(split_display.label, label);
    EXPECT_EQ(split_display.time, time);
    EXPECT_EQ(split_display.reference, reference);
}

TEST_F(RaceLapsTest, OrderTiesAndThePlayer) {
    // Car 1 stands first in the order with the player's progress.
    NumCars = 2;
    race_cars[1] = &cpu_cars[0];
    struct Case {
        int32_t region;
        bool finish;
        int16_t leader;
    } cases[] = {
        {0, false, 0},   // the player wins the tie
        {1, false, 1},   // not in the Japanese layout while the race runs
        {0, true, 0},
        {1, true, 0},    // the final sort always puts the player ahead
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.region << " " << c.finish);
        region_id = c.region;
        race_order[0] = &order_slots[1];
        race_order[1] = &order_slots[0];
        player_cars[0].course_distance = cpu_cars[0].course_distance = 500;
        order_slots[0].progress = order_slots[1].progress = 500;
        if (c.finish) race_finish();
        else race_sort_order();
        EXPECT_EQ(race_order[0]->slot, c.leader);
    }
}

TEST_F(RaceLapsTest, PlaceFollowsTheOrderAFrameLate) {
    NumCars = 3;
    race_cars[1] = &cpu_cars[0];
    race_cars[2] = &cpu_cars[1];
    cpu_cars[1].absent = -1;   // takes no part: its place is left alone
    cpu_cars[1].place = 7;
    player_cars[0].course_distance = 100;
    cpu_cars[0].course_distance = 50;
    race_sort_order();
    EXPECT_EQ(player_cars[0].place, 0);
    EXPECT_EQ(cpu_cars[0].place, 1);

    cpu_cars[0].course_distance = 200;   // overtakes
    race_sort_order();
    EXPECT_EQ(race_order[0]->slot, 1) << "the order changes at once";
    EXPECT_EQ(player_cars[0].place, 0) << "the places a frame later";
    EXPECT_EQ(cpu_cars[0].place, 1);
    race_sort_order();
    EXPECT_EQ(player_cars[0].place, 1);
    EXPECT_EQ(cpu_cars[0].place, 0);
    EXPECT_EQ(cpu_cars[1].place, 7);

    // After the race (phase 4) the order and places stay as they were.
    race_phase = 4;
    player_cars[0].course_distance = 900;
    race_sort_order();
    race_sort_order();
    EXPECT_EQ(race_order[0]->slot, 1);
    EXPECT_EQ(player_cars[0].place, 1);
}

TEST_F(RaceLapsTest, SeatsWithoutACarRankBehindTheCarsThatRace) {
    // The link battle's four seats with the two players in seats 0 and 2;
    // nobody took seats 1 and 3 (absent cars, or no car at all). The players
    // stand behind the line on the grid, then one of them moves off.
    NumCars = 4;
    race_cars[1] = &cpu_cars[0];
    race_cars[2] = &cpu_cars[1];
    race_cars[3] = nullptr;
    cpu_cars[0].absent = -1;
    cpu_cars[0].course_distance = -300 * kLap;
    cpu_cars[0].place = 0;   // never kept up: left alone
    race_order_reset();
    player_cars[0].course_distance = -50;
    cpu_cars[1].course_distance = -80;
    race_sort_order();   // the first frame: the places of the seats' order, sorted after
    struct Step {
        int32_t first, second;         // the progress of seats 0 and 2
        int16_t first_place, second_place;
    } steps[] = {{-50, -80, 0, 1}, {-50, 900, 0, 1}, {-50, 900, 1, 0}, {2 * kLap, 900, 1, 0}};
    for (const Step &s : steps) {
        player_cars[0].course_distance = s.first;
        cpu_cars[1].course_distance = s.second;
        race_sort_order();
        SCOPED_TRACE(::testing::Message() << s.first << " " << s.second);
        EXPECT_EQ(player_cars[0].place, s.first_place);
        EXPECT_EQ(cpu_cars[1].place, s.second_place);
        EXPECT_EQ(cpu_cars[0].place, 0);
        std::set<int16_t> behind = {race_order[2]->slot, race_order[3]->slot};
        EXPECT_EQ(behind, (std::set<int16_t>{1, 3}));
    }
    EXPECT_EQ(race_order[0]->slot, 0);
    EXPECT_EQ(race_order[1]->slot, 2);
}

TEST_F(RaceLapsTest, RetiringFromAGrandPrixEndsLast) {
    GameModeType = 1;
    NumCars = 8;
    for (int i = 1; i < 8; ++i) race_cars[i] = &cpu_cars[i - 1];
    // The player leads by far when retiring at the start of the race.
    for (int i = 0; i < 8; ++i) race_cars[i]->course_distance = i == 0 ? 1000 : -100 * i;
    race_sort_order();
    ASSERT_EQ(race_order[0]->slot, 0);
    cpu_cars[6].course_distance = -kLap + 1100;   // one car far behind, still ahead of a retired player
    race_sort_order();
    pause_choice = 1;
    race_leave(1);
    EXPECT_EQ(race_order[7]->slot, 0) << "one lap length back ranks last";
    EXPECT_EQ(race_order[6]->slot, 7);
    EXPECT_EQ(SelectionState.last_place, 9);
    EXPECT_EQ(SelectionState.panel_state, 5);
    EXPECT_EQ(Joined(), "record_race_place");
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 23);
}

TEST_F(RaceLapsTest, LapsSplitsBestLapAndFinish) {
    At(-50, 3);
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(lap_frames[0], 0) << "no timing before the first crossing";

    At(0);   // the first crossing shows nothing
    EXPECT_EQ(car.lap_count, 1);
    EXPECT_EQ(split_display.timer, 0);
    EXPECT_EQ(Joined(), "");

    At(500, 30);
    EXPECT_EQ(lap_frames[0], 30);
    EXPECT_EQ(lap_times[0], 1000);
    EXPECT_EQ(split_times[0], 1000);
    At(1001);   // frame 31 = 1033 ms, past the first mark
    ExpectDisplay(0, 1033, 20000);
    EXPECT_EQ(checkpoint_index, 1);
    At(1500, 29);
    EXPECT_EQ(split_times[0], 1033);
    EXPECT_EQ(split_times[1], 2000);
    At(2001);
    ExpectDisplay(1, 2033, 40000);
    EXPECT_EQ(checkpoint_index, 2);
    At(2500, 29);
    EXPECT_EQ(Joined(), "");

    At(3000);   // lap 1 done in 91 frames: a new best lap, two laps to go
    EXPECT_EQ(car.lap_count, 2);
    ExpectDisplay(2, 3033, 60000);
    EXPECT_EQ(checkpoint_index, 0);
    EXPECT_EQ(best_lap_time, 3033);
    EXPECT_EQ(car.best_lap, 0);
    EXPECT_EQ(reference_splits[0], 1033);
    EXPECT_EQ(reference_splits[1], 2033);
    EXPECT_EQ(reference_splits[2], 3033);
    EXPECT_EQ(Joined(), "voice(9,0) voice(8,0)");
    EXPECT_EQ(lap_cue_flag, -1);

    calls.clear();
    At(3500, 100);
    At(6000);   // lap 2, 101 frames: slower; the final lap starts, the replay records it
    EXPECT_EQ(lap_times[1], 3366);
    ExpectDisplay(2, 3366, 3033);
    EXPECT_EQ(best_lap_time, 3033);
    EXPECT_EQ(Joined(), "save_car_states voice(15,0)");

    calls.clear();
    At(6500, 20);
    At(9000);   // lap 3, 21 frames: the best, and the finish
    EXPECT_EQ(lap_times[2], 700);
    EXPECT_EQ(car.best_lap, 2);
    EXPECT_EQ(reference_splits[0], 700);
    EXPECT_EQ(reference_splits[1], 2033);
    EXPECT_EQ(reference_splits[2], 3033);
    EXPECT_EQ(Joined(), "voice(9,0) fade(0,86) voice(19,1)");
    EXPECT_EQ(race_phase, 4);
    EXPECT_EQ(screen_fade, 90);
    EXPECT_EQ(lap_cue_flag, -1);
    EXPECT_EQ(SelectionState.last_place, 1);
    EXPECT_EQ(TotalRaceTime, 3033 + 3366 + 700);
    EXPECT_EQ(time_attack_course_times[0].total, 7099);
    EXPECT_EQ(time_attack_course_times[0].best_lap, 700);
    EXPECT_EQ(reference_split_rows[0][0], 700);
    EXPECT_EQ(reference_split_rows[0][2], 3033);
    EXPECT_EQ(grand_prix_course_times[0].total, COURSE_NO_TIME);

    calls.clear();
    At(9500, 5);
    EXPECT_EQ(Joined(), "") << "after the finish nothing is counted";
    EXPECT_EQ(car.lap_count, 4);
    EXPECT_EQ(lap_times[2], 700);
}

TEST_F(RaceLapsTest, CapsAndTheSpreadWithinAFrame) {
    struct Case {
        int32_t hz60, frames_before, rand, frames, ms;
    } cases[] = {
        {1, 65535, 0, 65536, 599999},   // the frame counter stops at 65,536
        {1, 65536, 0, 65536, 599999},
        {0, 14998, 79, 14999, 599999},  // 599,960 + 79 % 40
        {0, 14999, 79, 15000, 599999},  // 600,039 capped
        {1, 29, 0x7FFF, 30, 1031},      // + 0x7FFF & 31
        {1, 29, 0x20, 30, 1000},
        {1, 29, 45, 30, 1013},
        {0, 24, 45, 25, 1005},          // + 45 % 40
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz60 << " " << c.frames_before);
        video_60hz = c.hz60;
        rand_fixed = c.rand;
        car.lap_count = 1;
        lap_frames[0] = c.frames_before;
        At(500);
        EXPECT_EQ(lap_frames[0], c.frames);
        EXPECT_EQ(lap_times[0], c.ms);
    }

    // The game's own random numbers from a fixed seed: every lap time lies
    // 0..31 ms above its frames' time, the offsets vary, and the same seed
    // gives the same times.
    rand_real = true;
    auto run = [&]() {
        std::vector<int32_t> times;
        psx_srand(1234);
        lap_frames[0] = 0;
        for (int32_t f = 1; f <= 60; ++f) {
            At(500);
            times.push_back(lap_times[0]);
        }
        return times;
    };
    video_60hz = 1;
    const std::vector<int32_t> a = run(), b = run();
    EXPECT_EQ(a, b);
    std::set<int32_t> offsets;
    for (int32_t f = 1; f <= 60; ++f) {
        const int32_t base = f / 30 * 1000 + f % 30 * 100 / 3;
        const int32_t offset = a[f - 1] - base;
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, 31);
        offsets.insert(offset);
    }
    EXPECT_GT(offsets.size(), 4u);
}

TEST_F(RaceLapsTest, ReplayLapAndLapCues) {
    best_lap_time = 0;   // no lap is a new best here
    struct Case {
        int16_t course;
        int32_t laps;
        int16_t saved_at;
        std::vector<int32_t> phrases;
    } cases[] = {
        {0, 3, 3, {8, 15, 19}},
        {6, 3, 2, {8, 15, 19}},           // courses 6 and 7 replay one lap more
        {7, 6, 5, {6, 7, 8, 15, 19}},
        {2, 5, 5, {6, 7, 8, 15, 19}},
        {0, 1, 1, {19}},                   // the first crossing starts the final lap: no cue
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.course << " " << c.laps);
        SetUp();
        best_lap_time = 0;
        CourseIndex = c.course;
        NumLaps = c.laps;
        int16_t saved_at = -1, saves = 0;
        std::vector<int32_t> phrases;
        for (int32_t k = 0; k <= c.laps + 1 && race_phase <= 3; ++k) {
            calls.clear();
            At(k * kLap - 1, 2);
            At(k * kLap);
            for (const std::string &s : calls) {
                if (s == "save_car_states") saved_at = car.lap_count, ++saves;
                if (s.rfind("voice(", 0) == 0) phrases.push_back(std::stoi(s.substr(6)));
            }
        }
        EXPECT_EQ(saved_at, c.saved_at);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(phrases, c.phrases);
        EXPECT_EQ(race_phase, 4);
    }
}

TEST_F(RaceLapsTest, CheckpointSplitsOnlyInTimeAttack) {
    GameModeType = 1;
    At(0);
    At(1001, 10);
    At(2001, 10);
    EXPECT_EQ(split_display.timer, 0) << "no checkpoint display";
    EXPECT_EQ(checkpoint_index, 0) << "set at the line, never advanced";
    EXPECT_EQ(split_times[0], 0);
    EXPECT_EQ(split_times[2], -1);
    At(3000);   // 21 frames: a best lap, but the reference splits stay
    EXPECT_EQ(best_lap_time, 700);
    EXPECT_EQ(reference_splits[0], 20000);
    EXPECT_EQ(split_display.timer, 60);
    EXPECT_EQ(split_display.time, 700);

    // The Japanese layout shifts the labels: checkpoints 1 and 2, a lap 0.
    SetUp();
    region_id = 1;
    At(0);
    At(1001);
    EXPECT_EQ(split_display.label, 1);
    At(2001);
    EXPECT_EQ(split_display.label, 2);
    At(3000);
    EXPECT_EQ(split_display.label, 0);
}

TEST_F(RaceLapsTest, FinishOnceAndItsGrandPrixCues) {
    // Past phase 3 the last lap ends without a second finish.
    NumLaps = 1;
    At(0);
    At(100, 10);
    race_phase = 5;
    calls.clear();
    At(kLap);
    EXPECT_EQ(car.lap_count, 2);
    EXPECT_EQ(race_phase, 5);
    EXPECT_EQ(TotalRaceTime, -1);
    EXPECT_EQ(Joined(), "voice(9,0)");

    struct Case {
        int16_t place;       // the place word, 0 = first
        int8_t level, retries;
        const char *cue;
    } cases[] = {
        {2, 0, 0, "voice(19,1)"},   // third, and third is enough in round 0
        {3, 0, 1, "voice(20,1)"},   // fourth, a retry left
        {3, 1, 0, ""},              // fourth, no retries left: no cue
        {1, 2, 0, "voice(19,1)"},
        {1, 4, 2, "voice(20,1)"},   // second where only first will do
        {0, 12, 0, "voice(19,1)"},  // a round outside 0..7 asks for first place
        {7, 12, 3, ""},             // ... and has no retries
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.place << " " << (int)c.level);
        SetUp();
        GameModeType = 1;
        CourseIndex = 3;
        ReverseCourse = 1;
        NumLaps = 1;
        best_lap_time = 0;
        SelectionState.level = c.level;
        if (c.level >= 0 && c.level < 8) SelectionState.continues[c.level] = c.retries;
        car.place = c.place;
        At(0);
        At(100, 59);
        calls.clear();
        At(kLap);   // 60 frames: 2000 ms
        EXPECT_EQ(Joined(), std::string("fade(0,86)") + (*c.cue ? " " : "") + c.cue);
        EXPECT_EQ(SelectionState.last_place, c.place + 1);
        EXPECT_EQ(TotalRaceTime, 2000);
        EXPECT_EQ(grand_prix_course_times[11].total, 2000) << "course 3 reversed";
        EXPECT_EQ(grand_prix_course_times[11].best_lap, 0);
        EXPECT_EQ(time_attack_course_times[11].total, COURSE_NO_TIME);
    }

    // 50 Hz: the fade of 75 frames, the sound's of 71; the total capped.
    SetUp();
    video_60hz = 0;
    NumLaps = 2;
    best_lap_time = 0;
    At(0);
    lap_frames[0] = 8000;
    At(100);
    At(kLap);
    lap_frames[1] = 8000;
    calls.clear();
    At(2 * kLap);
    EXPECT_EQ(Joined(), "fade(0,71) voice(19,1)");
    EXPECT_EQ(screen_fade, 75);
    EXPECT_EQ(lap_times[0], 320080);   // 8,002 frames
    EXPECT_EQ(TotalRaceTime, 599999);
}

TEST_F(RaceLapsTest, FinalLapCue) {
    NumLaps = 3;
    car.segment = 41;
    RaceVoiceFlags = 0x1F | 0x40000;
    zone_value = 1;
    car.course_distance = 2 * kLap - 1;   // still on lap 2
    race_final_lap_cue(&car);
    EXPECT_EQ(Joined(), "");
    car.course_distance = 2 * kLap;
    zone_value = 0;   // on the last lap, outside the zone
    race_final_lap_cue(&car);
    EXPECT_EQ(Joined(), "table(6,41)");
    calls.clear();
    zone_value = 1;
    race_final_lap_cue(&car);
    EXPECT_EQ(Joined(), "table(6,41) voice(18,0)");
    EXPECT_EQ(RaceVoiceFlags, 0x100u) << "every other cue's bit cleared";
    calls.clear();
    race_final_lap_cue(&car);
    EXPECT_EQ(Joined(), "") << "once a race";

    RaceVoiceFlags = 0x1F;
    ReverseCourse = 1;
    race_final_lap_cue(&car);
    EXPECT_EQ(Joined(), "") << "not on a reversed course";
    EXPECT_EQ(RaceVoiceFlags, 0x1Fu);
}

TEST_F(RaceLapsTest, GrandPrixResultWord) {
    struct Case {
        int8_t level;
        uint8_t place;
        uint16_t result;
    } cases[] = {
        {0, 3, 4}, {1, 4, 5}, {2, 2, 4}, {3, 3, 5}, {4, 1, 4}, {6, 1, 4}, {7, 2, 5},
        {-1, 3, 4},    // outside 0..7: held to round 0 (third place)
        {15, 1, 4},    // held to round 7 (first place)
        {100, 2, 5},
        {5, 9, 5},     // retired
    };
    GameModeType = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (int)c.level << " " << (int)c.place);
        calls.clear();
        SelectionState.level = c.level;
        SelectionState.last_place = c.place;
        job_arg = 9;
        race_finish();
        EXPECT_EQ(SelectionState.panel_state, c.result);
        EXPECT_EQ(Joined(), "record_race_place");
        EXPECT_EQ(job_mode, 1);
        EXPECT_EQ(job_state, 23);
        EXPECT_EQ(job_arg, 0);
    }
    // Other kinds: only the sort and the results job.
    GameModeType = 0;
    calls.clear();
    SelectionState.panel_state = 2;
    race_finish();
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(SelectionState.panel_state, 2);
    EXPECT_EQ(job_state, 23);
}

TEST_F(RaceLapsTest, LapCountsOutOfRange) {
    struct Case {
        int32_t laps;
        int16_t last_lap;   // the lap count at the finish
        int32_t timed;      // laps that have times
    } cases[] = {
        {0, 1, 0},
        {-3, 1, 0},
        {11, 12, 10},
        {1000, 1001, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.laps);
        SetUp();
        best_lap_time = 0;
        NumLaps = c.laps;
        CrossLaps(1100);
        EXPECT_EQ(race_phase, 4) << "the finish is found";
        EXPECT_EQ(car.lap_count, c.last_lap);
        for (int32_t i = 0; i < RACE_LAPS; ++i) {
            EXPECT_EQ(lap_frames[i], i < c.timed ? 3 : 0) << i;
            EXPECT_EQ(lap_times[i], i < c.timed ? 100 : -1) << i;
        }
        EXPECT_EQ(TotalRaceTime, c.timed * 100);
        EXPECT_EQ(time_attack_course_times[0].total, COURSE_NO_TIME) << "a bad race keeps no times";
        EXPECT_EQ(reference_split_rows[0][0], COURSE_NO_TIME);
    }
}

} // namespace
