// The grand prix module's screens on the mode harness: the menu screen's
// set-up, its start and exit fades and the car panel with the option of the
// car; the result rows of a cleared and a failed race; the best lap; the
// results screen's lap rows, the continue offer, the retry and the closings
// to the next step, the ending or the front end; levels, lap counts and
// continue counts from damaged cards held to their tables.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/modes/grand_prix/grand_prix.h"
#include "game/modes/mode_common.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/player_car.h"
#include "game/race/race_laps.h"
#include "game/render3d/view_record.h"
#include "game/ui/area_window.h"
#include "game/ui/main_menu.h"
#include "game/ui/message_line.h"
#include "game/ui/selection_rows.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using kvmode::JobNow;
using kvmode::Logged;

using Strings = std::vector<std::string>;

// The high byte is the number before the dot in the comments' job names and the low byte the
// number after it: 0x0112 is job 1.18 and 0x0130 is job 1.48.
constexpr uint16_t kInfoInit = 0x0111, kInfo = 0x0112, kEnterRace = 0x012E, kRace = 0x012F, kResult = 0x0130;
constexpr uint16_t kMainMenu = 0x0103, kHub = 0x0123, kFrontEnd = 0x011F, kNextStep = 0x010B, kEnding = 0x0003;

// Each test in this file begins here, directly or through ToMenu or ToResults, and tests with a
// case table come back for each case, so that no log entry, job or module value carries over from
// the case before.
void SetUpJobs() {
    kvmode::Reset();
    grand_prix_snapshot();  // the module's first-load values back
    kvmode::Job(kInfoInit, grand_prix_info_init);
    kvmode::Job(kInfo, grand_prix_update_info);
    kvmode::Job(kEnterRace, grand_prix_enter_race);
    kvmode::Job(kResult, grand_prix_update_result);
    // These jobs get no function of the module. A test sees the hand-over in JobNow() without the
    // next mode running.
    kvmode::IdleJobs({kRace, kMainMenu, kHub, kFrontEnd, kNextStep, kEnding});
}

// Frames until the condition holds (checked before each frame); fails after
// `limit` frames.
void RunUntil(const std::function<bool()> &done, int limit = 400) {
    // The condition is looked at before each frame but not after the last one. With a limit of 40,
    // a condition that first holds after the 40th frame still counts as not reached.
    for (int i = 0; i < limit; ++i) {
        if (done()) return;
        kvmode::Frames(1);
    }
    // This failure does not stop the test: the caller goes on in whatever state was reached, so
    // later expectations may fail as a consequence. The first message is the one to read.
    ADD_FAILURE() << "not reached in " << limit << " frames";
}

// The press is set before the frame runs, so the expectations after a call see what the job did in
// that very frame. Several tests run one more frame before they look at highlights or press again.
void PressFrame(uint16_t buttons) {
    kvmode::Press(0, buttons);
    kvmode::Frames(1);
}

// ---- the menu screen ----

// From the set-up (job 1.17) to the main menu of job 1.18 (sub-state 1).
void ToMenu(int8_t level) {
    // The level and the row have to be in place before the job is entered, because the set-up lays
    // out its widgets from them. The row's bytes are team, maker, car and the option of the car,
    // here 0.
    SetUpJobs();
    SelectionState.level = level;
    const uint8_t row[4] = {1, 2, 3, 0};
    memcpy(SelectionState.rows[0], row, 4);
    kvmode::Enter(kInfoInit);
    RunUntil([] { return JobNow() == kInfo && job_arg == 1; });
    // Sub-state 1 has only been entered at this point. This frame lets it run once, so that the
    // cursor's widget is already highlighted when a test takes over.
    kvmode::Frames(1);
}

TEST(GrandPrixMenu, TheSetUpLaysOutItsWidgetsLoadsTheCourseAndStartsTheMusic) {
    SetUpJobs();
    SelectionState.level = 2;
    // Old coordinates in the second car make its clearing visible in the check further down.
    player_cars[1].x = player_cars[1].y = player_cars[1].z = 77;
    // The third loader call is the one that reports success, which gives the sequence 0, 0, 1
    // expected below and keeps the set-up waiting for several frames.
    kvmode::LoaderCalls(3);
    kvmode::Enter(kInfoInit);
    kvmode::Frames(1);
    EXPECT_EQ(kvmode::Calls("init_widget"),
              (Strings{"init_widget(0, 12, 64, 68, 32, 0, 0, 1, 0, 84)",
                       "init_widget(1, 12, 104, 68, 32, 0, 0, 1, 1, 12)",
                       "init_widget(2, 12, 144, 68, 32, 0, 0, 1, 0, 29)",
                       "init_widget(3, 12, 368, 208, 32, 0, 0, 8, 4, 2)",
                       "init_widget(4, 116, 88, 28, 32, 5, 0, 1, 0, 55)",
                       "init_widget(5, 116, 128, 28, 32, 5, 0, 1, 0, 56)",
                       "init_widget(6, 24, 88, 68, 32, 5, 0, 1, 0, 83)"}));
    // In a widget's choices 0 is plain, 2 is highlighted and 1 is picked. Level 2 therefore puts a
    // 2 at index 2 of the level widget and leaves the other seven at 0.
    const uint8_t level_choices[8] = {0, 0, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(widget_pool[3].choices, level_choices, 8), 0);
    EXPECT_EQ(cd_read_ptr, screen_mark);
    EXPECT_TRUE(Logged("seq_silence"));
    EXPECT_TRUE(Logged("reset_car_record(0)"));
    EXPECT_EQ(player_cars[0].y, 10);
    EXPECT_EQ(player_cars[0].z, 308);
    EXPECT_EQ(player_cars[0].yaw, 2560);
    // The OR is zero only if all three coordinates are zero.
    EXPECT_EQ(player_cars[1].x | player_cars[1].y | player_cars[1].z, 0);
    EXPECT_EQ(view_record.position.y, -416);
    EXPECT_EQ(view_record.position.z, 512);

    // With the log emptied here, the counts below cover exactly the next four frames, not the
    // first frame of the set-up.
    kvmode::ClearLog();
    kvmode::Frames(4);
    EXPECT_EQ(kvmode::Calls("load_track_ring"),
              (Strings{"load_track_ring -> 0", "load_track_ring -> 0", "load_track_ring -> 1"}));
    // The name is matched as a prefix, so this list holds the init and select calls and also shows
    // that cd_music_play has not been called yet.
    EXPECT_EQ(kvmode::Calls("cd_music"), (Strings{"cd_music_init", "cd_music_select(0, 2)"}));
    EXPECT_EQ(kvmode::Calls("update_ui_frame").size(), 4u);  // every frame of the set-up
    EXPECT_EQ(JobNow(), kInfo);
    EXPECT_EQ(job_arg, 0);

    // The menu appears: the music starts once, the car turns on its stand.
    RunUntil([] { return job_arg == 1; });
    EXPECT_EQ(kvmode::Calls("cd_music_play"), Strings{"cd_music_play(1)"});
    EXPECT_EQ(ModeFrame, ScreenFrame);
    // The yaw starts at 2560 and gains 8 a frame, wrapping at 4096 for a full turn: at ModeFrame
    // 192 it would be 2560 + 1536 = 4096, which the mask turns into 0.
    EXPECT_EQ(player_cars[0].yaw, (2560 + 8 * ModeFrame) & 0xFFF);
    EXPECT_TRUE(Logged("draw_course_info(0, 0)"));
}

TEST(GrandPrixMenu, StartFadesOutThenTheSelectionRowGoesToTheHub) {
    ToMenu(1);
    EXPECT_EQ(widget_pool[0].choices[0], 2);
    EXPECT_EQ(widget_pool[3].choices[1], 2);  // the level's choice
    kvmode::ClearLog();
    // A value other than 0 is planted so that the check after the fade can tell that the way to
    // the hub cleared it.
    load_script = 6;
    PressFrame(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(1)"});
    EXPECT_EQ(kvmode::Calls("cd_music_fade"), Strings{"cd_music_fade(0, 60)"});
    for (int n = 0; n <= 3; ++n) EXPECT_GE(widget_pool[n].state, WIDGET_RESULT_PAUSE) << n;  // dimmed
    // The highlighted choice (2) has become the picked one (1) in the frame of the press.
    EXPECT_EQ(widget_pool[0].choices[0], 1);

    kvmode::ClearLog();
    kvmode::Frames(64);
    Strings expected;
    // The fade gains 4 a frame: frame 1 gives 4, frame 63 gives 252, and frame 64 would give 256,
    // which is held to 255. The job changes at the end of that same 64th frame.
    for (int k = 1; k <= 64; ++k)
        expected.push_back("add_screen_fade(0, " + std::to_string(k == 64 ? 255 : 4 * k) + ", 69)");
    EXPECT_EQ(kvmode::Calls("add_screen_fade"), expected);
    EXPECT_EQ(JobNow(), kHub);
    EXPECT_EQ(load_script, 0);
    // The hub reads the row from SelectionRows, so leaving the menu must have copied the record's
    // first row there.
    EXPECT_EQ(memcmp(SelectionRows[0], SelectionState.rows[0], 4), 0);
}

TEST(GrandPrixMenu, ExitStopsAtTheLastRowAndFadesToTheMainMenu) {
    ToMenu(0);
    kvmode::ClearLog();
    // Three presses on a menu with rows 0 to 2: the first two move the cursor and sound, the third
    // finds it at the last row and does neither. There is no wrap to row 0.
    for (int i = 0; i < 3; ++i) {
        PressFrame(PAD_DOWN);
        kvmode::Frames(1);
    }
    EXPECT_EQ(menu_cursor, 2);
    EXPECT_EQ(kvmode::Calls("play_se"), (Strings{"play_se(0)", "play_se(0)"}));  // none at the end
    EXPECT_EQ(widget_pool[1].choices[0], 0);
    EXPECT_EQ(widget_pool[2].choices[0], 2);
    PressFrame(PAD_CIRCLE);
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(widget_pool[n].state, WIDGET_CLOSING) << n;
    // The two checks pin the length of the fade: after 63 frames the menu job still runs, and the
    // 64th hands over to the main menu.
    kvmode::Frames(63);
    EXPECT_EQ(JobNow(), kInfo);
    kvmode::Frames(1);
    EXPECT_EQ(JobNow(), kMainMenu);
}

// This relies on the cursor being at row 0, since a single press down has to land on row 1, the
// car panel's. It can be called again after the panel has closed, because the menu comes back with
// the cursor at 0.
void ToCarPanel() {
    PressFrame(PAD_DOWN);
    PressFrame(PAD_START);
    EXPECT_EQ(job_arg, 9);
    // Sub-state 9 opens the panel and 2 is the panel itself. The wait also covers the widget and
    // the window, so that the next press meets a panel that is fully open.
    RunUntil([] { return job_arg == 2 && widget_pool[6].state == WIDGET_OPEN && area_window_pool[0].state == 3; });
}

TEST(GrandPrixMenu, TheCarPanelOpensLightsTheCarAndStepsTheOptionWithTheRow) {
    ToMenu(0);
    kvmode::ClearLog();
    ToCarPanel();
    EXPECT_EQ(widget_pool[0].state, WIDGET_CLOSED);
    EXPECT_EQ(area_window_pool[0].start, 1);
    EXPECT_EQ(kvmode::Calls("init_report_window").size(), 1u);
    // Lit as the window widens and rises (15 frames each), full once open.
    const Strings lit = kvmode::Calls("draw_car_lit");
    ASSERT_GE(lit.size(), 3u);
    // The light grows by 128 a frame from 0. Only the first three values are compared, as the
    // number of frames drawn after that depends on how long the opening takes.
    EXPECT_EQ(Strings(lit.begin(), lit.begin() + 3),
              (Strings{"draw_car_lit(0)", "draw_car_lit(128)", "draw_car_lit(256)"}));
    EXPECT_TRUE(Logged("draw_spec_grid(0)"));
    EXPECT_TRUE(Logged("update_ui_frame(0x10022)"));

    kvmode::Frames(1);
    EXPECT_EQ(widget_pool[6].choices[0], 2);
    // The first press of start picks the panel's own widget and leads to the choice of the option;
    // the second one, after the steps below, confirms the option and closes the panel.
    PressFrame(PAD_START);
    EXPECT_EQ(job_arg, 4);
    EXPECT_EQ(widget_pool[6].choices[0], 1);
    RunUntil([] { return widget_pool[4].state == WIDGET_OPEN; });
    kvmode::Frames(1);
    EXPECT_EQ(widget_pool[4].choices[0], 2);

    // The repeated presses test both ends: down at option 1 stays at 1 and up at option 0 stays at
    // 0.
    struct Step {
        uint16_t button;
        uint8_t option;
    } steps[] = {{PAD_DOWN, 1}, {PAD_DOWN, 1}, {PAD_UP, 0}, {PAD_UP, 0}, {PAD_DOWN, 1}};
    for (const Step &s : steps) {
        PressFrame(s.button);
        EXPECT_EQ(SelectionState.rows[0][3], s.option);
        EXPECT_EQ(SelectionRows[0][3], s.option);  // at once, in the same frame
        // Widgets 4 and 5 stand for options 0 and 1. With option 1 the indices are 4 + 1 = 5,
        // highlighted, and 5 - 1 = 4, plain; with option 0 they change places.
        EXPECT_EQ(widget_pool[4 + s.option].choices[0], 2);
        EXPECT_EQ(widget_pool[5 - s.option].choices[0], 0);
        kvmode::Frames(1);
    }
    PressFrame(PAD_START);
    EXPECT_EQ(job_arg, 5);
    EXPECT_EQ(widget_pool[5].choices[0], 1);
    EXPECT_GE(area_window_pool[0].state, AREA_WINDOW_SINK);  // closing
    for (int n = 4; n <= 6; ++n) EXPECT_EQ(widget_pool[n].state, WIDGET_CLOSING) << n;
    RunUntil([] { return job_arg == 1; });
    EXPECT_EQ(widget_pool[0].state, WIDGET_OPEN);
    EXPECT_EQ(menu_cursor, 0);
    // The log was last emptied before the panel opened, so this covers opening, choosing and the
    // return to the menu.
    EXPECT_EQ(kvmode::Calls("cd_music_play").size(), 0u);  // the music goes on
}

TEST(GrandPrixMenu, TheCarPanelCancelsBackToTheMenuAndHoldsADamagedOption) {
    ToMenu(0);
    SelectionState.rows[0][3] = 7;  // from a damaged card
    ToCarPanel();
    kvmode::ClearLog();
    PressFrame(PAD_CROSS);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(2)"});
    EXPECT_EQ(job_arg, 10);
    EXPECT_EQ(widget_pool[6].state, WIDGET_CLOSING);
    EXPECT_GE(area_window_pool[0].state, AREA_WINDOW_SINK);  // closing
    // The return to sub-state 1 must wait for the window. If it came earlier, the window would
    // still be in one of its closing states at the check below.
    RunUntil([] { return job_arg == 1; });
    // The panel is drawn until its window has closed.
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_CLOSED);

    ToCarPanel();
    PressFrame(PAD_START);
    RunUntil([] { return widget_pool[4].state == WIDGET_OPEN; });
    kvmode::Frames(1);
    // An option out of range becomes 0, not the nearest valid value as a level does: 7 turns into
    // 0 here, while level 12 turns into 7 in the next test. Both the record and SelectionRows must
    // hold the corrected value.
    EXPECT_EQ(SelectionState.rows[0][3], 0);
    EXPECT_EQ(widget_pool[4].choices[0], 2);
    EXPECT_EQ(SelectionRows[0][3], 0);
}

TEST(GrandPrixMenu, DamagedLevelsAreHeldToTheLevels) {
    // Level 7 is the highest valid one and stays. 12 is held down to 7 and -3 up to 0, since the
    // level widget has only eight choices.
    struct Case {
        int8_t level;
        int label, highlighted;
    } cases[] = {{7, 7, 7}, {12, 7, 7}, {-3, 0, 0}};
    for (const Case &c : cases) {
        SetUpJobs();
        SelectionState.level = c.level;
        kvmode::Enter(kInfoInit);
        kvmode::Frames(1);
        EXPECT_EQ(widget_pool[3].label, c.label) << (int)c.level;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(widget_pool[3].choices[k], k == c.highlighted ? 2 : 0);
    }
}

TEST(GrandPrixRace, TheEntryInitialisesTheRaceAndEntersTheRaceFrame) {
    SetUpJobs();
    // The job is entered with argument 5 so that the 0 expected below shows a reset and not a
    // value that was there already.
    kvmode::Enter(kEnterRace, 5);
    kvmode::Frames(1);
    EXPECT_TRUE(Logged("race_init_with_next_job"));
    EXPECT_EQ(JobNow(), kRace);
    EXPECT_EQ(job_arg, 0);
}

// ---- the best lap ----

TEST(GrandPrixBestLap, TheFirstOfTheFastestOfUpToSixTimedLaps) {
    // A tie goes to the earlier lap: 3000, 2000, 2000 gives index 1. In the third case the seventh
    // lap's 500 is ignored and 1000 at index 5 wins. In the fourth, the 1000 behind the gap does
    // not count, so index 0 is the best.
    struct Case {
        int32_t times[7];
        int32_t total;
        int16_t lap_count;
        int16_t best;
        int32_t times_after[7];
    } cases[] = {
        {{3000, 2000, 2000, 2500, -1, -1, -1}, 9500, 5, 1, {3000, 2000, 2000, 2500, -1, -1, -1}},
        {{2000, 2000, 2000, -1, -1, -1, -1}, 6000, 4, 0, {2000, 2000, 2000, -1, -1, -1, -1}},
        {{5000, 4000, 3000, 2000, 1500, 1000, 500}, 9000, 7, 5, {5000, 4000, 3000, 2000, 1500, 1000, 500}},
        {{3000, -1, 1000, -1, -1, -1, -1}, 4000, 2, 0, {3000, -1, 1000, -1, -1, -1, -1}},
        {{-1, -1, -1, -1, -1, -1, -1}, 0, 0, 0, {-1, -1, -1, -1, -1, -1, -1}},
        // left through the pause panel: no best lap, the unfinished lap's time cleared
        {{3000, 2500, -1, -1, -1, -1, -1}, -1, 2, -1, {3000, -1, -1, -1, -1, -1, -1}},
        {{1200, -1, -1, -1, -1, -1, -1}, -1, 0, -1, {1200, -1, -1, -1, -1, -1, -1}},
        {{1, 2, 3, 4, 5, 6, 7}, -1, 9, -1, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SetUpJobs();
        memcpy(lap_times, c.times, sizeof c.times);
        // This entry lies just past the seven in the table. For a race that was left, the time at
        // lap_count - 1 is cleared: a count of 2 clears index 1, while counts of 0 and 9 would
        // mean index -1 and 8 and must write nothing. The 99 has to survive each case.
        lap_times[7] = 99;
        TotalRaceTime = c.total;
        player_cars[0].lap_count = c.lap_count;
        // No case expects 33, so a best lap that was not written shows up.
        player_cars[0].best_lap = 33;
        grand_prix_best_lap();
        EXPECT_EQ(player_cars[0].best_lap, c.best) << c.times[0] << " " << c.total;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(lap_times[i], c.times_after[i]) << i;
        EXPECT_EQ(lap_times[7], 99);
    }
}

// ---- the result rows ----

constexpr int32_t kClearedRows[11] = {7701, 0, 4378, 3, 4, -1, 269, 525, 781, 20, 1038};
// A failed race has its three lap rows (269, 525, 781) at 5 to 7, one higher than a cleared race,
// which has them at 6 to 8. ToResults picks its first lap row by the same rule.
constexpr int32_t kFailedRows[11] = {7701, 0, 4378, 18, -1, 269, 525, 781, 20, 1038, 7701};
// Index n is message row 33 + n. The words 6 and 24 are thus rows 37 and 38, the two answers of
// the continue offer, and 4107 is row 40, which shows the number of continues left.
constexpr int32_t kClosingRows[11] = {7701, 17, 7701, -1, 6, 24, 20, 4107, -1, 7701, -1};

// The harness's rows hold "TEXT <word>", or nothing for a negative word.
std::string Text(int32_t word) { return word < 0 ? "" : "TEXT " + std::to_string(word); }

// Kind 4 is a cleared race and kind 5 a failed one. Row 4 of a cleared race depends on the level:
// word 4 up to level 3, word 5 from level 4 on.
TEST(GrandPrixResultRows, ClearedAndFailedBlocksWithTheSecondBlockBelow) {
    struct Case {
        uint16_t kind;
        int8_t level;
        const int32_t *rows;
        int32_t row4;
    } cases[] = {
        {4, 0, kClearedRows, 4}, {4, 3, kClearedRows, 4}, {4, 4, kClearedRows, 5},
        {4, 100, kClearedRows, 5},  // a damaged level is held to 7
        {5, 5, kFailedRows, -1},   {5, 0, kFailedRows, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << (int)c.level);
        SetUpJobs();
        init_memory_pools();
        SelectionState.panel_state = c.kind;
        SelectionState.level = c.level;
        TotalRaceTime = 1000;
        // The frame count and the cursor get old values to show that laying out the rows sets both
        // back to 0.
        ModeFrame = 40;
        menu_cursor = 2;
        grand_prix_race_rows();
        ASSERT_NE(message_line_pool, nullptr);
        for (int n = 0; n < 11; ++n) {
            const message_line &row = message_line_pool[n];
            EXPECT_EQ(row.text, Text(n == 4 ? c.row4 : c.rows[n])) << n;
            EXPECT_EQ(row.state, 0) << n;
            EXPECT_EQ(row.y, 96 + 28 * n) << n;
        }
        // The second block has the same heights as the first, from 96 for row 33 to 376 for row
        // 43. What keeps the two apart is the state: 0 for the first block and 2 for this one.
        for (int n = 33; n < 44; ++n) {
            const message_line &row = message_line_pool[n];
            EXPECT_EQ(row.text, Text(kClosingRows[n - 33])) << n;
            EXPECT_EQ(row.state, 2) << n;
            EXPECT_EQ(row.y, 96 + 28 * (n - 33)) << n;
        }
        EXPECT_EQ(ModeFrame, 0);
        EXPECT_EQ(menu_cursor, 0);
        EXPECT_TRUE(Logged("set_menu_guide(0, 1, 0)"));
    }
}

// ---- the results screen ----

const char kLapTemplate[] = "*LAP1  00'00\"000  ";

// The result set-up of a race and job 1.48 from its first frame; the lap
// rows get their disc texts' template.
void ToResults(uint16_t kind, int8_t level, int32_t laps, const std::vector<int32_t> &times) {
    // The order matters: the pools and the race's values come first, then the rows are laid out
    // from them, then the lap rows' texts are replaced, and only then is the job entered.
    SetUpJobs();
    init_memory_pools();
    SelectionState.panel_state = kind;
    SelectionState.level = level;
    NumLaps = laps;
    TotalRaceTime = 0;
    // One case hands in nine times, so the copy also stops at RACE_LAPS, the bound of the table.
    for (size_t i = 0; i < times.size() && i < RACE_LAPS; ++i) lap_times[i] = times[i];
    grand_prix_race_rows();
    const int first = kind == 4 ? 6 : 5;
    // The job writes its digits into fixed places of an existing text, so the harness's short
    // "TEXT" string would not do. The size copied includes the closing zero.
    for (int n = first; n < first + 3; ++n) memcpy(message_line_pool[n].text, kLapTemplate, sizeof kLapTemplate);
    kvmode::Enter(kResult);
}

// Until the lap times are shown (row 3 has more than 15 letters) and one
// frame of them has run.
void ToLapTimes() {
    // Row 3 comes in letter by letter, and the lap times follow once more than 15 of its letters
    // are out.
    RunUntil([] { return message_line_pool[3].letters_shown > 15; });
    kvmode::Frames(1);
}

TEST(GrandPrixResults, LapRowsShowNumbersAndTimesWithTheBestHighlighted) {
    struct Case {
        uint16_t kind;
        int32_t laps;
        int first;
    } cases[] = {{4, 3, 6}, {5, 3, 5}, {4, 2, 6}, {5, 9, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " laps " << c.laps);
        ToResults(c.kind, 0, c.laps, {61234, 60500, 62000, 59000, 58000, 57000, 1000, 900, 800});
        // The course is set after ToResults, whose reset comes first. Any course but 7 would do
        // here, as 7 makes the lap rows alternate.
        CourseIndex = 2;
        kvmode::Frames(10);
        EXPECT_FALSE(Logged("set_menu_guide(1, 1, 0)"));  // not before the title row is shown
        ToLapTimes();
        const message_line *rows = &message_line_pool[c.first];
        // Times are in milliseconds: 61234 is 1 minute, 1 second and 234, written 01'01"234.
        EXPECT_STREQ(rows[0].text, "*LAP1  01'01\"234  ");
        EXPECT_STREQ(rows[1].text, "*LAP2  01'00\"500  ");
        EXPECT_STREQ(rows[2].text, "*LAP3  01'02\"000  ");
        // The best of the six kept laps is lap 6 (index 5): no row of laps
        // 1-3 is highlighted.
        EXPECT_EQ(player_cars[0].best_lap, 5);
        EXPECT_TRUE(Logged("set_message_line_style(" + std::to_string(c.first) + ", 0, 2)"));
        // With a race of two laps the third row still gets its text but is hidden by a negative
        // mode. With three or nine laps it is shown.
        EXPECT_EQ(rows[2].mode < 0, c.laps < 3);
        EXPECT_TRUE(Logged("set_menu_guide(1, 1, 0)"));
        EXPECT_TRUE(Logged("draw_result_backdrop"));
        EXPECT_TRUE(Logged("draw_result_title(" + std::to_string(ModeFrame) + ")"));
    }

    // Now the best lap is among the rows: 2000 at index 1, so row 6 + 1 = 7 gets style 1 and its
    // neighbours 0.
    ToResults(4, 0, 3, {3000, 2000, 2500});
    ToLapTimes();
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_EQ(kvmode::Calls("set_message_line_style"),
              (Strings{"set_message_line_style(6, 0, 2)", "set_message_line_style(7, 1, 2)",
                       "set_message_line_style(8, 0, 2)"}));
}

TEST(GrandPrixResults, OnCourseSevenTheLapRowsAlternateEvery128Frames) {
    ToResults(4, 0, 6, {1000, 2000, 3000, 4000, 5000, 6000});
    CourseIndex = 7;
    ToLapTimes();
    int seen_early = 0, seen_late = 0;
    // One period is 256 frames, 127 with the later laps and 129 with the first ones. 300 frames
    // hold a whole period from any starting point, so both counts below must pass 100.
    for (int i = 0; i < 300; ++i) {
        kvmode::Frames(1);
        // sin(ModeFrame x 16) is positive for ModeFrame 1..127 of each 256.
        const bool late = ModeFrame % 256 >= 1 && ModeFrame % 256 <= 127;
        // 16 x 256 = 4096 is a full turn. At ModeFrame 0 and 128 the sine is zero, not positive,
        // so laps 1 to 3 are shown there.
        const message_line *rows = &message_line_pool[6];
        ASSERT_STREQ(rows[0].text, late ? "*LAP4  00'04\"000  " : "*LAP1  00'01\"000  ") << ModeFrame;
        ASSERT_STREQ(rows[2].text, late ? "*LAP6  00'06\"000  " : "*LAP3  00'03\"000  ") << ModeFrame;
        (late ? seen_late : seen_early)++;
    }
    EXPECT_GT(seen_early, 100);
    EXPECT_GT(seen_late, 100);
}

TEST(GrandPrixResults, ARetryUsesAContinueAndGoesBackToTheRace) {
    ToResults(5, 3, 3, {1000, 1000, 1000});
    // The index is the level given to ToResults: each level has its own count of continues.
    SelectionState.continues[3] = 2;
    ToLapTimes();
    PressFrame(PAD_START);
    EXPECT_EQ(job_arg, 3);
    // The offer waits for row 38, then marks the cursor's row.
    RunUntil([] { return message_line_pool[38].letters_shown > 13; });
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_EQ(kvmode::Calls("set_message_line_style"),
              (Strings{"set_message_line_style(37, 0, 1)", "set_message_line_style(38, 0, 0)"}));
    EXPECT_TRUE(Logged("result_row_anim(33)"));
    EXPECT_FALSE(Logged("result_row_anim(0)"));
    // The cursor starts on row 37, the retry, so start alone accepts it. The count falls from 2 to
    // 1 and the digit in row 40 follows in the same frame.
    PressFrame(PAD_START);
    EXPECT_EQ(SelectionState.continues[3], 1);
    EXPECT_EQ(message_line_pool[40].text[8], '1');
    EXPECT_EQ(job_arg, 4);
    load_script = 6;
    // The frame of the press is followed by 64 more: sub-state 4 lasts through the 63rd and the
    // next one enters the hub.
    kvmode::Frames(63);
    EXPECT_EQ(job_arg, 4);
    kvmode::Frames(1);
    EXPECT_EQ(JobNow(), kHub);
    EXPECT_EQ(load_script, 0);
}

TEST(GrandPrixResults, EndingTheOfferOrHavingNoContinuesLeadsToTheFrontEnd) {
    // An offer needs a count above 0, so 0 and the damaged -5 both skip it. Level 100 reads the
    // count of level 7, and level -9 that of level 0.
    struct Case {
        int8_t level;
        int8_t continues;   // of the level the module reads (damaged levels held to 7)
        bool offered;
    } cases[] = {{2, 3, true}, {2, 0, false}, {2, -5, false}, {100, 0, false}, {-9, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << (int)c.level << " continues " << (int)c.continues);
        ToResults(5, c.level, 3, {1000, 1000, 1000});
        const int read = c.level < 0 ? 0 : c.level > 7 ? 7 : c.level;
        SelectionState.continues[read] = c.continues;
        ToLapTimes();
        PressFrame(PAD_START);
        if (c.offered) {
            EXPECT_EQ(job_arg, 3);
            RunUntil([] { return message_line_pool[38].letters_shown > 13; });
            // Down moves from the retry to row 38, which ends the grand prix. Giving up must leave
            // the count as it was.
            PressFrame(PAD_DOWN);
            PressFrame(PAD_START);
            EXPECT_EQ(SelectionState.continues[read], c.continues);
            kvmode::Frames(1);
        } else {
            kvmode::Frames(2);  // no offer: on to the closing glow
            EXPECT_FALSE(Logged("set_message_line_style(37, 0, 1)"));
        }
        EXPECT_EQ(job_arg, 7);
        EXPECT_EQ(message_line_pool[0].state, 8);  // the closing glow
        for (int n = 0; n < 11; ++n) EXPECT_TRUE(message_line_pool[n].state >= 8) << n;
        kvmode::ClearLog();
        RunUntil([] { return JobNow() == kFrontEnd; }, 40);
        EXPECT_TRUE(Logged("init_memory_pools"));
        EXPECT_FALSE(Logged("draw_result_title(0)"));
    }
}

TEST(GrandPrixResults, AClearedRaceGoesToTheNextStepOrAfterTheLastLevelToTheEnding) {
    // Levels 7 and 40, the latter held to 7, are the last level and lead to the ending. The 90
    // loader calls of level 0 make loading outlast the title's countdown.
    struct Case {
        int8_t level;
        int loader_calls;
        bool ending;
    } cases[] = {{3, 1, false}, {0, 90, false}, {7, 1, true}, {40, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << (int)c.level);
        ToResults(4, c.level, 3, {1000, 1000, 1000});
        ToLapTimes();
        EXPECT_TRUE(Logged("draw_result_title(" + std::to_string(ModeFrame) + ")"));
        kvmode::ClearLog();
        PressFrame(PAD_START);
        EXPECT_EQ(job_arg, 5);
        EXPECT_TRUE(Logged("init_memory_pools"));
        EXPECT_TRUE(Logged("reset_job_counters"));
        RunUntil([] { return job_arg == 6; }, 40);
        EXPECT_EQ(message_line_pool[0].state, 9);
        // The loader is set only now, after the closing glow, so that its calls are counted
        // together with the 64 frames of the title's countdown from 63 to 0.
        kvmode::LoaderCalls(c.loader_calls);
        kvmode::ClearLog();
        RunUntil([] { return JobNow() != kResult; }, 200);
        Strings titles = kvmode::Calls("draw_result_title");
        ASSERT_GE(titles.size(), 64u);
        EXPECT_EQ(titles[0], "draw_result_title(63)");
        EXPECT_EQ(titles[63], "draw_result_title(0)");
        const size_t frames = kvmode::Calls("job 1.48").size();
        // The job leaves when both the countdown and the loading are done: one loader call gives
        // 64 frames, 90 calls give 90.
        EXPECT_EQ(frames, c.loader_calls > 64 ? (size_t)c.loader_calls : 64u);
        // The two ways out exclude each other: the finished grand prix is recorded only on the way
        // to the ending, and the sequence is started only on the way to the next step.
        EXPECT_EQ(Logged("gp_record_progress"), c.ending);
        EXPECT_EQ(Logged("seq_start(1)"), !c.ending);
        EXPECT_EQ(JobNow(), c.ending ? kEnding : kNextStep);
    }
}

} // namespace
