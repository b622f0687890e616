// The time attack module on the mode harness: the courses the progress word
// offers and the course bytes of the course widget, the course screen's ways
// out, the car screen's lists and option leading into the race, the record
// tables' insertion with bad course indexes and unterminated names, the
// race's best lap, and the results screen: the left race, the lap rows of
// course 7, the name entry, the record code and the closing menu's fades.
// The record tables are filled by the tests; the panels, loaders and sound
// are the harness's logged fakes, the menu cursor the game's own.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/time_attack/time_attack.h"
#include "game/race/controls.h"
#include "game/race/player_car.h"
#include "game/race/race_laps.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "game/ui/message_line.h"
#include "game/ui/selection_rows.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using kvmode::Count;
using kvmode::FramesUntilJob;
using kvmode::JobNow;
using kvmode::Logged;
using kvmode::Tap;

using kvmode::Taps;

// Drives the time attack module frame by frame on the mode harness and checks the game's globals,
// its widget and message line records and the harness's log of calls. Load enters the entry job on
// a fresh harness; ToCourseScreen, ToCarScreen, Results and ToClosingMenu build on it and stop at
// a known screen, from which a test taps its way on. Within a job, job_arg tells which step the
// screen is in. Order matters: Load refills the name, the progress and the car lists, so a test's
// own values go in after it, and the log is cleared just before the action under test.
constexpr uint16_t kEntry = 0x0131, kCourse = 0x0132, kMachine = 0x0133, kRetry = 0x0134, kResult = 0x0136;
constexpr uint16_t kMainMenu = 0x0103, kHub = 0x0123, kCard = 0x0147, kRace = 0x0135;

// Each entry gets code -1 before the codes go in, so nothing of an earlier, longer list remains
// behind the new one. The two other bytes come from the position, k + 1 and k + 2: the first entry
// holds 1 and 2, the third 3 and 4.
void SetList(int list, std::initializer_list<int16_t> codes) {
    for (CarListEntry &e : selection_car_table[list]) e = CarListEntry{-1, 0, 0};
    int k = 0;
    for (int16_t c : codes) {
        selection_car_table[list][k] = CarListEntry{c, (uint8_t)(k + 1), (uint8_t)(k + 2)};
        ++k;
    }
}

// The module loaded anew with its jobs, the player's name and progress, the
// car lists given.
void Load(uint32_t progress, const char *name = "BOB") {
    kvmode::Reset();
    time_attack_snapshot();
    kvmode::IdleJobs({kMainMenu, kHub, kCard, kRace});
    kvmode::Job(kEntry, job_ta_crs_info);
    kvmode::Job(kCourse, time_attack_update_course);
    kvmode::Job(kMachine, time_attack_update_machine);
    kvmode::Job(kRetry, time_attack_enter_race);
    kvmode::Job(kResult, time_attack_update_result);
    memset(&player_entry, 0, sizeof player_entry);
    // The length is cut at the field's size, so a name that fills the field has no NUL behind it;
    // BadIndexesAndUnterminatedNames depends on that. A shorter name ends at the zeros of the
    // memset.
    memcpy(player_entry.name, name, strnlen(name, sizeof player_entry.name));
    player_entry.courses_reached = progress;
    // Two neighbours with the same code and then another car: the reload test needs both kinds of
    // step.
    SetList(0, {10, 10, 30});
    SetList(1, {});
    kvmode::Enter(kEntry);
}

// The course screen with its widgets shown.
void ToCourseScreen(uint32_t progress) {
    Load(progress);
    kvmode::Frames(20);
    // A failed ASSERT returns from this helper alone; the calling test still goes on, from
    // whatever screen was reached.
    ASSERT_EQ(JobNow(), kCourse);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

// The car screen with list 0's widgets shown.
void ToCarScreen(std::initializer_list<int16_t> second_list = {}) {
    ToCourseScreen(0);
    // Load has just emptied list 1, so the second list goes in after ToCourseScreen and before the
    // button that leads to the car screen.
    SetList(1, second_list);
    Tap(PAD_CIRCLE);
    kvmode::Frames(20);
    ASSERT_EQ(JobNow(), kMachine);
    kvmode::Frames(20);
    ASSERT_EQ(widget_pool[4].state, WIDGET_OPEN);
}

TEST(TimeAttackCourses, ProgressWordSetsTheCourseCountAndTheCourseBytes) {
    struct Case {
        uint32_t progress;
        int count;
    };
    for (const Case c : {Case{0, 4}, Case{15, 4}, Case{16, 8}, Case{0x100, 16}, Case{0x10F, 16}}) {
        ToCourseScreen(c.progress);
        // Twenty taps are more than the 15 from choice 0 to the last of sixteen, so the choice has
        // to stop at count - 1; wrapping round would end on choice 0 or 4. With sixteen courses
        // that is choice 15, in the reversed upper eight; with eight it is choice 7, still
        // forward.
        Taps(PAD_RIGHT, 20);
        EXPECT_EQ(SelectedCourseChoice, c.count - 1) << c.progress;
        EXPECT_EQ(ReverseCourse, c.count == 16 ? 1 : 0) << c.progress;
    }
    // Four courses, choice 2: the chosen course ReverseCourse + 2, the others
    // below the count ReverseCourse, those beyond it 1.
    ToCourseScreen(0);
    Taps(PAD_RIGHT, 2);
    // ReverseCourse is 0 here: byte 2 holds 0 + 2, bytes 0, 1 and 3 hold 0, and bytes 4 to 7 are
    // the courses beyond the count.
    const uint8_t four[8] = {0, 0, 2, 0, 1, 1, 1, 1};
    EXPECT_EQ(memcmp(widget_pool[3].choices, four, 8), 0);
    EXPECT_EQ(widget_pool[3].label, 2);
    EXPECT_EQ(CourseIndex, 2);
    // Sixteen, choice 9: course 1 reversed.
    ToCourseScreen(0x100);
    Taps(PAD_RIGHT, 9);
    // Choice 9 is 8 + 1, so byte 1 holds ReverseCourse + 2 = 3 and the others hold ReverseCourse,
    // 1.
    const uint8_t reversed[8] = {1, 3, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(memcmp(widget_pool[3].choices, reversed, 8), 0);
    EXPECT_EQ(CourseIndex, 1);
    EXPECT_EQ(ReverseCourse, 1);
}

TEST(TimeAttackCourses, EntryPreparesTheScreenAndTheFirstCar) {
    Load(0);
    // One frame is enough: the entry job prepares the screen and hands over to the course job in
    // it.
    kvmode::Frames(1);
    EXPECT_EQ(JobNow(), kCourse);
    EXPECT_TRUE(Logged("dbg_printf(job_ta_crs_info0\n)"));
    EXPECT_TRUE(Logged("seq_start(0)"));
    EXPECT_EQ(Count("init_widget(3, 12, 368, 208, 32, 0, 0, 8, 4, 0)"), 1);
    EXPECT_EQ(Count("init_widget(11, 116, 128, 28, 32, 5, 0, 1, 0, 56)"), 1);
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 10);
    EXPECT_EQ(SelectedCourseChoice, 0);
}

TEST(TimeAttackCourses, WaysOutOfTheCourseScreen) {
    struct Case {
        int downs;
        uint16_t button;
        uint16_t job;
        const char *sound;
        bool music_fade;
    };
    const Case cases[] = {
        {1, PAD_CIRCLE, kCard, "play_se(1)", false},
        {2, PAD_CIRCLE, kMainMenu, "play_se(1)", true},
        {0, PAD_CROSS, kMainMenu, "play_se(2)", false},
    };
    for (const Case &c : cases) {
        ToCourseScreen(0);
        Taps(PAD_DOWN, c.downs);
        // Cleared after the moves, so the sound and the fade found below belong to the decision
        // and not to the taps.
        kvmode::ClearLog();
        kvmode::Press(0, c.button);
        kvmode::Frames(1);
        EXPECT_TRUE(Logged(c.sound)) << c.downs;
        EXPECT_EQ(Logged("seq_fade_to(0, 60)"), c.music_fade) << c.downs;
        // The frame of the decision has already run; 64 more follow. The first and last levels
        // checked below, 0 and 252, lie 63 steps of 4 apart, which fits one level a frame.
        EXPECT_EQ(FramesUntilJob(c.job), 64) << c.downs;
        EXPECT_TRUE(Logged("add_screen_fade(0, 0, 69)")) << c.downs;
        EXPECT_TRUE(Logged("add_screen_fade(0, 252, 69)")) << c.downs;
        if (c.job == kCard) {
            EXPECT_EQ(card_dialog_kind, 1);
            EXPECT_EQ(next_job, kCourse);
        } else {
            EXPECT_TRUE(Logged("seq_silence"));
        }
    }
}

TEST(TimeAttackCars, SecondListOnlyWithACarAndReloadOnlyForAnotherCar) {
    ToCarScreen();
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 10);
    // SetList gave entry 0 the bytes 1 and 2. The last byte arrives in [0] and the middle one in
    // [1].
    EXPECT_EQ(PlayerCourseChoices[0][0], 2);  // list entry bytes 3 and 2
    EXPECT_EQ(PlayerCourseChoices[0][1], 1);
    // Row 1 with list 1 empty: nothing.
    Tap(PAD_DOWN);
    kvmode::ClearLog();
    Tap(PAD_CIRCLE);
    // An unchanged job_arg and no decision sound together show that the press was ignored.
    EXPECT_EQ(job_arg, 0);
    EXPECT_FALSE(Logged("play_se(1)"));
    Tap(PAD_UP);
    // Slot 1 holds the same car: nothing reloads; slot 2 another one.
    kvmode::ClearLog();
    // Reloading goes by the car's code and not by the slot: from 10 to 10 the job counters are
    // left alone, from 10 to 30 they are reset.
    Tap(PAD_RIGHT);
    EXPECT_FALSE(Logged("reset_job_counters"));
    Tap(PAD_RIGHT);
    EXPECT_TRUE(Logged("reset_job_counters"));
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 30);
    EXPECT_EQ(cd_read_ptr, work_marks[0]);
    // With a car in list 1 row 1 changes to it.
    ToCarScreen({45});
    kvmode::ClearLog();
    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);
    // Step 7 is the change to the other list. The car and widget 7 are checked 20 frames later,
    // when the change is through.
    EXPECT_EQ(job_arg, 7);
    kvmode::Frames(20);
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 45);
    EXPECT_EQ(widget_pool[7].state, WIDGET_OPEN);
    EXPECT_TRUE(Logged("update_ui_frame(0x10036)"));
}

// The loaded car's dimensions and the car's view window are set in each
// frame whose load step reports the car loaded, before the screen's input.
TEST(TimeAttackCars, TheCarsDimensionsAndViewWindowAreSetOnceTheCarHasLoaded) {
    ToCarScreen();
    // The fake loader answers 0 twice and 1 from its third call on, one call a frame. Four frames
    // therefore show two without dimensions and two with them.
    kvmode::LoaderCalls(3);
    kvmode::ClearLog();
    kvmode::Frames(4);
    const std::string seen = kvmode::JoinedOf({"load_car", "set_car_dimensions", "set_car_view_window"});
    EXPECT_EQ(seen, "load_car -> 0; load_car -> 0; load_car -> 1; set_car_dimensions(0); set_car_view_window(0); "
                    "load_car -> 1; set_car_dimensions(0); set_car_view_window(0)");
}

TEST(TimeAttackCars, OptionDecisionFadesIntoTheRace) {
    ToCarScreen();
    Tap(PAD_CIRCLE);
    // Step 4 of the car screen is the option choice; step 3, reached below, is the fade out.
    EXPECT_EQ(job_arg, 4);
    kvmode::Frames(20);
    Tap(PAD_DOWN);
    EXPECT_EQ(SelectionRows[0][3], 1);
    kvmode::ClearLog();
    kvmode::Press(0, PAD_CIRCLE);
    kvmode::Frames(1);
    EXPECT_EQ(job_arg, 3);
    EXPECT_TRUE(Logged("seq_fade_to(0, 60)"));
    // A marker set after the fade has begun, so the 0 found at the end must have been written on
    // the way to the hub.
    load_script = 7;
    EXPECT_EQ(FramesUntilJob(kHub), 64);
    EXPECT_EQ(load_script, 0);
    EXPECT_TRUE(Logged("set_model_clut(-1)"));
    EXPECT_TRUE(Logged("add_screen_fade(0, 4, 69)"));
    EXPECT_TRUE(Logged("add_screen_fade(0, 255, 69)"));
    EXPECT_TRUE(Logged("seq_silence"));
    EXPECT_EQ(work_marks[0], cd_read_ptr);
    EXPECT_EQ(SelectionRows[0][3], 1);
}

TEST(TimeAttackCars, BackReturnsToTheCourseScreen) {
    ToCarScreen();
    kvmode::Press(0, PAD_CROSS);
    // Asks only that the course job is reached within 100 frames, not for an exact count.
    EXPECT_EQ(FramesUntilJob(kCourse, 100) > 0, true);
    EXPECT_TRUE(Logged("init_memory_pools"));
}

TEST(TimeAttackCars, RetryRestartsTheRace) {
    Load(0);
    kvmode::Enter(kRetry);
    kvmode::ClearLog();
    kvmode::Frames(1);
    // The log writes a job as high byte, point, low byte in decimal: kRetry, 0x0134, is 1.52.
    // Comparing the whole log fixes the order as well, with the sound off before the race is set
    // up.
    EXPECT_EQ(kvmode::Joined(), "job 1.52; sound_all_off; race_init_with_next_job; add_screen_fade(0, 255, 69)");
    EXPECT_EQ(JobNow(), kRace);
    EXPECT_EQ(job_arg, 0);
}

// ---- records ----

RecordEntry Entry(const char *name, int16_t car, int32_t time) {
    RecordEntry e = {};
    strncpy(e.name, name, sizeof e.name);
    e.car_code = car;
    e.time = time;
    return e;
}

// Course 2 forward of the lap table: five records 1000 .. 5000.
void FillLapTable() {
    // Each course has five neighbouring entries, so course 2 forward takes entries 10 to 14. Rank
    // 0 is the fastest.
    for (int r = 0; r < RECORD_RANKS; ++r) lap_record_table[2 * 5 + r] = Entry("OLD", 1, 1000 * (r + 1));
}

TEST(TimeAttackRecords, InsertionByRank) {
    struct Case {
        int32_t time;
        int32_t rank;
        int32_t after[5];
    };
    // Rank 5, one past the last, is the answer for no entry. A time goes in before the first
    // record it is strictly below: 3000 stands behind the 3000 at rank 2, pushes 4000 to rank 4
    // and drops 5000.
    const Case cases[] = {
        {5000, 5, {1000, 2000, 3000, 4000, 5000}},  // equal to the fifth: no entry
        {6000, 5, {1000, 2000, 3000, 4000, 5000}},
        {3000, 3, {1000, 2000, 3000, 3000, 4000}},  // below the equal record
        {500, 0, {500, 1000, 2000, 3000, 4000}},    // the fifth drops out
        {4999, 4, {1000, 2000, 3000, 4000, 4999}},
    };
    for (const Case &c : cases) {
        Load(0, "ACE");
        // The entry job's frame writes the first car and course choice, so the test's own car and
        // course have to follow it.
        kvmode::Frames(1);
        FillLapTable();
        SelectionRows[0][0] = 1;
        SelectionRows[0][1] = 2;
        SelectionRows[0][2] = 3;
        CourseIndex = 2;
        ReverseCourse = 0;
        RecordEntry total_before[RECORD_TABLE_ENTRIES];
        // Table 0 is the lap table; this copy shows that a lap record leaves the total table
        // alone.
        memcpy(total_before, total_record_table, sizeof total_before);
        EXPECT_EQ(time_attack_insert_record(0, c.time), c.rank) << c.time;
        for (int r = 0; r < 5; ++r) EXPECT_EQ(lap_record_table[10 + r].time, c.after[r]) << c.time << " rank " << r;
        EXPECT_EQ(memcmp(total_before, total_record_table, sizeof total_before), 0);
        if (c.rank < 5) {
            const RecordEntry &e = lap_record_table[10 + c.rank];
            EXPECT_STREQ(e.name, "ACE     ");
            // The selection rows 1, 2, 3 give 1 x 160 + 2 x 40 + 3 = 243.
            EXPECT_EQ(e.car_code, 160 + 80 + 3);
        }
    }
    // The total table, course 7 reversed: entry 40 + 35.
    Load(0, "ACE");
    kvmode::Frames(1);
    for (RecordEntry &e : total_record_table) e = Entry("X", 0, 100000);
    CourseIndex = 7;
    ReverseCourse = 1;
    // Argument 1 picks the total table. The entry is 1 x 40 + 7 x 5 = 75; entry 35 is the same
    // course forward and has to keep its time.
    EXPECT_EQ(time_attack_insert_record(1, 90000), 0);
    EXPECT_EQ(total_record_table[75].time, 90000);
    EXPECT_EQ(total_record_table[35].time, 100000);
}

TEST(TimeAttackRecords, BadIndexesAndUnterminatedNames) {
    Load(0, "ZZZZZZZZZZZZ");
    kvmode::Frames(1);
    for (RecordEntry &e : lap_record_table) e = Entry("X", 0, 100000);
    RecordEntry before[RECORD_TABLE_ENTRIES];
    memcpy(before, lap_record_table, sizeof before);
    struct Index {
        int16_t reverse, course;
    };
    // Course and direction have to be checked one by one. Direction 0 with course 8 would give
    // entry 40, and direction 1 with course -1 entry 35: both lie inside the table but belong to
    // other courses.
    for (const Index i : {Index{2, 0}, Index{-1, 0}, Index{0, 8}, Index{1, -1}, Index{0, 0x7FFF}}) {
        ReverseCourse = i.reverse;
        CourseIndex = i.course;
        // A time of 1 beats every 100000 in the table, so rank 5 can come only from the index
        // check.
        EXPECT_EQ(time_attack_insert_record(0, 1), 5) << i.reverse << " " << i.course;
    }
    EXPECT_EQ(memcmp(before, lap_record_table, sizeof before), 0);
    // A twelve-letter name without its NUL: eight characters and the NUL.
    ReverseCourse = 0;
    CourseIndex = 0;
    EXPECT_EQ(time_attack_insert_record(0, 1), 0);
    EXPECT_EQ(memcmp(lap_record_table[0].name, "ZZZZZZZZ\0\0", 10), 0);
}

TEST(TimeAttackRecords, BestLap) {
    struct Case {
        int32_t laps[8];
        int32_t best;
        int16_t field;
    };
    // best is a lap's index, not its time; with no lap run it is -1 and the car's field 0. In the
    // third case the fastest times, 10 and 5, stand at indexes 6 and 7 and don't count, so 400 at
    // index 5 wins.
    const Case cases[] = {
        {{3000, 2500, 2500, -1, -1, -1, -1, -1}, 1, 1},     // equal later laps stay behind
        {{-1, 100, -1, -1, -1, -1, -1, -1}, -1, 0},         // none run
        {{900, 800, 700, 600, 500, 400, 10, 5}, 5, 5},      // six laps read at most
        {{700, 700, 700, -1, 10, -1, -1, -1}, 0, 0},        // up to the first lap not run
    };
    for (const Case &c : cases) {
        Load(0);
        for (int i = 0; i < RACE_LAPS; ++i) lap_times[i] = i < 8 ? c.laps[i] : -1;
        // No case expects 9, so a field left unwritten would show.
        player_cars[0].best_lap = 9;
        EXPECT_EQ(time_attack_best_lap(), c.best);
        EXPECT_EQ(player_cars[0].best_lap, c.field);
    }
}

// ---- results ----

// The results of a race on `course` with `laps` and `total` (-1: left),
// the record tables full of slow times; job 1.54 entered.
void Results(int16_t course, const std::vector<int32_t> &laps, int32_t total, int32_t region = 0) {
    Load(0, "ACE");
    kvmode::SetRelease(region, 0);
    kvmode::Frames(1);
    // 500000 and 599000 are slower than the times these tests run, so a finished race enters both
    // tables at rank 0.
    for (RecordEntry &e : lap_record_table) e = Entry("SLOW", 0, 500000);
    for (RecordEntry &e : total_record_table) e = Entry("SLOW", 0, 599000);
    CourseIndex = course;
    SelectedCourseChoice = course;
    ReverseCourse = 0;
    NumLaps = (int32_t)laps.size();
    int i = 0;
    for (int32_t t : laps) lap_times[i++] = t;
    TotalRaceTime = total;
    time_attack_race_rows();
    kvmode::Enter(kResult);
}

// The explicit length keeps NULs inside the string, so the column numbers used below stay true for
// the whole row.
std::string Text(int row) { return std::string(message_line_pool[row].text, MESSAGE_LINE_TEXT); }
bool HasNew(int row) { return Text(row).find("NEW!!") != std::string::npos; }

// Rows revealed far enough for the screen to go on.
void Reveal(std::initializer_list<int> rows) {
    // Writing letters_shown replaces the frames of waiting for the row to come in.
    for (int r : rows) message_line_pool[r].letters_shown = 20;
}

TEST(TimeAttackResults, LeftRaceGoesStraightToTheMenu) {
    // Both laps are faster than the 500000 records, so an unchanged lap table shows that a total
    // of -1 keeps the race out.
    Results(3, {30000, 29000}, -1);
    RecordEntry before[RECORD_TABLE_ENTRIES];
    memcpy(before, lap_record_table, sizeof before);
    // Held from the first frame on, so the missing encode_rank_code call shows that a left race
    // gives no record code.
    kvmode::Hold(0, PAD_SQUARE | PAD_TRIANGLE);
    int frames = 0;
    while (job_arg == 0 && frames < 50) {
        kvmode::Frames(1);
        ++frames;
    }
    EXPECT_EQ(job_arg, 3);
    EXPECT_GT(message_line_pool[44].state, 1);
    EXPECT_TRUE(kvmode::Calls("result_row_anim(0)").empty());
    kvmode::Frames(5);
    for (int r = 0; r < 55; ++r) EXPECT_FALSE(HasNew(r)) << r;
    EXPECT_TRUE(kvmode::Calls("encode_rank_code").empty());
    EXPECT_EQ(memcmp(before, lap_record_table, sizeof before), 0);
}

TEST(TimeAttackResults, LapRowsAndNewMarks) {
    struct Case {
        int16_t course;
        std::vector<int32_t> laps;
        int first_row, total_row, best;
        const char *best_digits;
    };
    // 60500 thousandths are 1:00.500, read as 01, 00 and 500; 80500 are 1:20.500. On course 7 the
    // lap rows start at row 3 instead of 5, and the best lap, index 2, is on row 5.
    const Case cases[] = {
        {7, {61000, 62000, 60500, 63000, 64000, 65000}, 3, 10, 2, "0100500"},
        {2, {81000, 80500, 82000}, 5, 9, 1, "0120500"},
    };
    for (const Case &c : cases) {
        int32_t total = 0;
        for (int32_t t : c.laps) total += t;
        Results(c.course, c.laps, total);
        kvmode::Frames(1);
        for (size_t i = 0; i < c.laps.size(); ++i) {
            // Columns of a lap row: the lap's digit at 4, minutes at 7, seconds at 10, thousandths
            // at 13, the mark from 17. The laps lie between 60500 and 82000, so the minutes are 01
            // in each.
            const std::string t = Text(c.first_row + (int)i);
            EXPECT_EQ(t[4], (char)('1' + i)) << c.course;
            EXPECT_EQ(t.substr(7, 2), "01") << c.course;
            EXPECT_EQ(HasNew(c.first_row + (int)i), (int)i == c.best) << c.course << " lap " << i;
        }
        EXPECT_EQ(Text(c.first_row + c.best).substr(17, 5), "NEW!!");
        EXPECT_EQ(Text(c.total_row).substr(17, 5), "NEW!!");
        EXPECT_TRUE(Logged("set_message_line_style(" + std::to_string(c.total_row) + ", 1, 2)"));
        // The best lap's digits (the marks between them are the row's own).
        const std::string t = Text(c.first_row + c.best);
        EXPECT_EQ(t.substr(7, 2) + t.substr(10, 2) + t.substr(13, 3), c.best_digits);
    }
}

TEST(TimeAttackResults, NameEntryWritesTheRowAndTheTable) {
    Results(0, {40000, 41000, 42000}, 123000);
    kvmode::Freeze(true);
    // The screen goes on only from revealed rows: row 1 for the first press, row 15 for the
    // second.
    Reveal({1});
    Tap(PAD_CIRCLE);
    ASSERT_EQ(job_arg, 1);
    Reveal({15});
    Taps(PAD_LEFT, 1);         // held at 0
    Tap(PAD_DOWN);             // 'A' -> 'B'
    Taps(PAD_RIGHT, 12);       // held at 7
    Tap(PAD_UP);               // ' ' -> '@' (the set wraps)
    // The name starts as ACE and five spaces. Position 0 goes from A to B and position 7 from
    // space to @, and the table's entry already holds the change before the name is confirmed.
    EXPECT_STREQ(lap_record_table[0].name, "BCE    @");
    EXPECT_EQ(Text(15).substr(14, 9), std::string("BCE    @\0", 9));
    // -5632 is -22 x 256. The name begins at column 14, so cursor position 7 is column 21, the
    // 22nd letter of the row.
    EXPECT_TRUE(Logged("set_message_line_style(15, 1, -5632)"));  // cursor letter 22
    // The slow record that stood at rank 0 has moved down one place.
    EXPECT_EQ(lap_record_table[1].time, 500000);
    Tap(PAD_CIRCLE);
    ASSERT_EQ(job_arg, 2);
    Tap(PAD_DOWN);             // the cursor back at 0: 'B' -> 'C'
    // The second entry starts from the name typed in the first, so only its first letter differs.
    EXPECT_STREQ(total_record_table[0].name, "CCE    @");
    EXPECT_EQ(Text(26).substr(14, 8), "CCE    @");
    Tap(PAD_CIRCLE);
    EXPECT_EQ(job_arg, 3);
}

void ToClosingMenu(int region = 0) {
    Results(0, {40000, 41000, 42000}, 123000, region);
    kvmode::Freeze(true);
    // The rows that all three steps wait on are revealed at once; each press then moves job_arg on
    // by one, from 0 to the menu's 3.
    Reveal({1, 15, 38});
    Tap(PAD_CIRCLE);
    Tap(PAD_CIRCLE);
    Tap(PAD_CIRCLE);
    ASSERT_EQ(job_arg, 3);
}

TEST(TimeAttackResults, RecordCodeOnceOnSquareAndTriangle) {
    for (int region : {0, 1}) {
        ToClosingMenu(region);
        kvmode::ClearLog();
        kvmode::Hold(0, PAD_SQUARE);
        kvmode::Frames(3);
        EXPECT_TRUE(kvmode::Calls("encode_rank_code").empty());
        // Square alone does nothing, and in the first frame with both buttons the code isn't made
        // yet. Both then stay held for ten frames, which have to give one call and not one a
        // frame.
        kvmode::Hold(0, PAD_SQUARE | PAD_TRIANGLE);
        kvmode::Frames(1);
        EXPECT_TRUE(kvmode::Calls("encode_rank_code").empty());
        kvmode::Frames(10);
        ASSERT_EQ(kvmode::Calls("encode_rank_code").size(), 1u);
        EXPECT_EQ(kvmode::Calls("encode_rank_code")[0], "encode_rank_code(0, 10, 123000, 0, 0)");
        const std::string t = Text(42);
        // The row holds a quote, the letters, a quote and a NUL: with 14 letters the second quote
        // is at column 15 and the NUL at 16, with 12 at 13 and 14.
        const int letters = region ? 12 : 14;
        EXPECT_EQ(t[0], '"');
        EXPECT_EQ(t[letters + 1], '"') << region;
        for (int k = 1; k <= letters; ++k) EXPECT_TRUE(t[k] >= 'A' && t[k] <= 'Z') << k;
        EXPECT_EQ(t[letters + 2], 0);
    }
}

TEST(TimeAttackResults, ClosingMenuWays) {
    struct Case {
        int downs;
        int frames;       // frames of the fade
        uint16_t job;
    };
    for (const Case c : {Case{0, 64, kHub}, Case{1, 32, kCourse}, Case{2, 64, kMainMenu}}) {
        ToClosingMenu();
        Taps(PAD_DOWN, c.downs);
        EXPECT_TRUE(Logged("set_message_line_style(" + std::to_string(37 + c.downs) + ", 1, 1)"));
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(1);
        EXPECT_EQ(job_arg, 4 + c.downs);
        kvmode::LoaderCalls(3);
        kvmode::ClearLog();
        int n = 0;
        // Counts the fade alone. It ends either with another job or, on the way to the course
        // screen, with step 8, which waits for the loader.
        while (job_arg != 8 && JobNow() == kResult && n < 100) {
            kvmode::Frames(1);
            ++n;
        }
        EXPECT_EQ(n, c.frames) << c.downs;
        if (c.job == kCourse) {
            // The fake loader is done at its third call, hence three frames of waiting after the
            // 32 of the fade.
            EXPECT_EQ(FramesUntilJob(kCourse), 3);
            const std::vector<std::string> order = {"seq_start(0)", "init_memory_pools"};
            size_t at = 0;
            // Looks for the two calls in this order and lets others stand between them: the music
            // starts before the memory pools are set up anew.
            for (const std::string &s : kvmode::Log())
                if (at < order.size() && s == order[at]) ++at;
            EXPECT_EQ(at, order.size());
        } else {
            EXPECT_EQ(JobNow(), c.job);
        }
    }
}

} // namespace
