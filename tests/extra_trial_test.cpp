// The extra trial module on the mode harness: the makers' rows built from
// car list 1 (car 39 and codes outside the cars passed over), a maker
// without a car that cannot be taken, the challenge's course from the course
// table, the profile marks of a won trial only, the bracket marker of the
// results and the results menu's ways out.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/extra_trial/extra_trial.h"
#include "game/modes/modes.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/saves/save_data.h"
#include "game/ui/message_line.h"
#include "game/ui/selection_rows.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using kvmode::FramesUntilJob;
using kvmode::JobNow;
using kvmode::Tap;

using kvmode::Taps;

constexpr uint16_t kEntry = 0x014E, kMakers = 0x014F, kMachine = 0x0150, kRetry = 0x0151, kRace = 0x0152,
                   kResult = 0x0153;
constexpr uint16_t kMainMenu = 0x0103, kHub = 0x0123, kReplay = 0x0115;

// List 1: maker 0 cars 0 and 38 (car 39 left out), maker 1 cars 5 (field
// 0) and 0 (field 1), maker 3 car 38 of field 3 (car 39 left out), two
// codes from a damaged card.
void SetListOne() {
    const int16_t codes[CAR_LIST_ENTRIES] = {0, 39, 38, 45, 700, 200, 639, 638, -7};
    for (int k = 0; k < CAR_LIST_ENTRIES; ++k) selection_car_table[1][k] = CarListEntry{codes[k], 0, 0};
}

void Load() {
    kvmode::Reset();
    extra_trial_snapshot();
    kvmode::IdleJobs({kMainMenu, kHub, kReplay});
    kvmode::Job(kEntry, job_ex_crs_info);
    kvmode::Job(kMakers, extra_trial_update_course);
    kvmode::Job(kMachine, extra_trial_update_machine);
    kvmode::Job(kRetry, extra_trial_enter_race);
    kvmode::Job(kRace, extra_trial_update_race);
    kvmode::Job(kResult, extra_trial_update_result);
    memset(&player_entry, 0, sizeof player_entry);
    SetListOne();
    kvmode::Enter(kEntry);
}

void ToMakerScreen() {
    Load();
    kvmode::Frames(20);
    ASSERT_EQ(JobNow(), kMakers);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

// The car codes the car screen offers for the current maker, by slot.
std::vector<int> CarsOffered() {
    std::vector<int> codes;
    int last = -1;
    for (int slot = 0; slot < 9; ++slot) {
        const int code = pack_car_code(SelectionRows[0]);
        if (code == last) break;
        codes.push_back(code);
        last = code;
        Tap(PAD_RIGHT);
    }
    return codes;
}

// The car takes the dimensions of the loaded car in each frame whose load
// step reports it loaded, before the screen's input.
TEST(ExtraTrial, TheCarTakesItsLoadedCarsDimensions) {
    ToMakerScreen();
    Tap(PAD_CIRCLE);
    ASSERT_GT(FramesUntilJob(kMachine, 40), 0);
    kvmode::LoaderCalls(2);
    kvmode::ClearLog();
    kvmode::Frames(3);
    EXPECT_EQ(kvmode::JoinedOf({"load_car", "set_car_dimensions"}),
              "load_car -> 0; load_car -> 1; set_car_dimensions(0); load_car -> 1; set_car_dimensions(0)");
}

TEST(ExtraTrial, MakerRowsFromListOne) {
    struct Case {
        int maker;
        std::vector<int> cars;
    };
    for (const Case &c : {Case{0, {0, 38}}, Case{1, {45, 200}}, Case{3, {638}}}) {
        ToMakerScreen();
        Taps(PAD_RIGHT, c.maker);
        EXPECT_EQ(SelectedMakerIndex, c.maker);
        EXPECT_EQ(widget_pool[2].label, 8 + c.maker);
        Tap(PAD_CIRCLE);
        ASSERT_GT(FramesUntilJob(kMachine, 40), 0);
        kvmode::Frames(20);
        EXPECT_EQ(CarsOffered(), c.cars) << c.maker;
    }
}

// The maker's picture starts (and so takes its picture from the icon
// sheets) only once the sheets are loaded: started before, it would show
// the picture of sheets not yet there and, as a maker has one picture, stay
// dark.
TEST(ExtraTrial, MakerPictureWaitsForTheIconSheets) {
    Load();
    kvmode::LoaderCalls(40);
    kvmode::ClearLog();
    kvmode::Frames(30);
    EXPECT_EQ(JobNow(), kMakers);
    EXPECT_TRUE(kvmode::Calls("update_icon_sprite").empty()) << "the picture started before its sheets came";
    kvmode::Frames(20);
    EXPECT_FALSE(kvmode::Calls("update_icon_sprite").empty());
    EXPECT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

TEST(ExtraTrial, MakerWithoutCarCannotBeTaken) {
    ToMakerScreen();
    Taps(PAD_RIGHT, 2);
    EXPECT_EQ(SelectedMakerIndex, 2);
    EXPECT_EQ(widget_pool[0].choices[0], 1) << "row 0 shown disabled";
    Tap(PAD_CIRCLE);
    kvmode::Frames(30);
    EXPECT_EQ(JobNow(), kMakers);
    EXPECT_EQ(widget_pool[0].state, WIDGET_OPEN);
    // The maker stays within 0..3.
    Taps(PAD_RIGHT, 3);
    EXPECT_EQ(SelectedMakerIndex, 3);
    Taps(PAD_LEFT, 5);
    EXPECT_EQ(SelectedMakerIndex, 0);
    // Leave.
    Tap(PAD_CROSS);
    EXPECT_GT(FramesUntilJob(kMainMenu, 80), 60);
}

TEST(ExtraTrial, RaceRunsOnTheCourseOfFieldAndMaker) {
    struct Case {
        int maker, slot, course;
    };
    // [field 0][maker]: car 45 field 0 maker 1 -> 1, car 200 field 1 maker
    // 1 -> 0, car 638 field 3 maker 3 -> 2, car 38 field 0 maker 0 -> 6.
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{3, 0, 2}, Case{0, 1, 6}}) {
        ToMakerScreen();
        Taps(PAD_RIGHT, c.maker);
        Tap(PAD_CIRCLE);
        ASSERT_GT(FramesUntilJob(kMachine, 40), 0);
        kvmode::Frames(20);
        Taps(PAD_RIGHT, c.slot);
        Tap(PAD_CIRCLE);
        kvmode::Frames(20);
        Tap(PAD_CIRCLE);
        EXPECT_GT(FramesUntilJob(kHub, 80), 60);
        EXPECT_EQ(GameModeType, 6);
        EXPECT_EQ(SelectedCourseChoice, c.course);
        EXPECT_EQ(extra_trial_race_place(), 1);
        EXPECT_EQ(load_script, 0);
    }
}

// The end of a trial with the player's place; -1 total: left.
void TrialEnd(int16_t place, int32_t total, int32_t code) {
    unpack_car_code(SelectionRows[0], code);
    kvmode::Enter(kRace);
    race_phase = total < 0 ? 5 : 4;
    TotalRaceTime = total;
    screen_fade = 0;
    player_cars[0].place = place;
    kvmode::Frames(1);
    extra_trial_race_rows();
}

TEST(ExtraTrial, OnlyAFirstPlaceMarksTheProfile) {
    struct Case {
        int place, total, code;
        bool won;
    };
    for (const Case c : {Case{0, 0, 200, true}, Case{1, 0, 200, false}, Case{3, 0, 200, false},
                         Case{0, -1, 200, false}}) {
        Load();
        player_entry.progress[5] = 0x3;
        TrialEnd((int16_t)c.place, c.total, c.code);
        EXPECT_EQ(player_entry.maker_flags[1], c.won ? 1 : 0) << c.place;
        EXPECT_EQ(player_entry.progress[5], c.won ? 0x80003u : 0x3u) << c.place;
        for (int k = 0; k < 16; ++k) {
            if (k != 5) {
                EXPECT_EQ(player_entry.progress[k], 0u);
            }
        }
    }
}

TEST(ExtraTrial, BracketMarkerRunsAlongRowSeven) {
    Load();
    TrialEnd(0, 0, 45);
    kvmode::Freeze(true);
    kvmode::Enter(kResult);
    kvmode::Frames(50);   // ScreenFrame 50: p = 12
    const message_line &r = message_line_pool[7];
    EXPECT_EQ(r.text[12], ' ');
    EXPECT_EQ(r.text[13], '[');
    EXPECT_EQ(r.text[14], ']');
    kvmode::Frames(35);   // ScreenFrame 85: p = 21, the terminator kept
    EXPECT_EQ(r.text[22], '[');
    EXPECT_EQ(r.text[MESSAGE_LINE_TEXT - 1], 0);
    // A loss has no marker.
    Load();
    TrialEnd(2, 0, 45);
    kvmode::Enter(kResult);
    kvmode::Frames(50);
    EXPECT_EQ(message_line_pool[7].text[13], 0);
}

TEST(ExtraTrial, ResultMenuRaceAgainAnotherCarLeave) {
    struct Case {
        int cursor;
        uint16_t job;
    };
    for (const Case c : {Case{0, kHub}, Case{1, kMakers}, Case{2, kMainMenu}}) {
        Load();
        TrialEnd(0, 0, 45);
        kvmode::Freeze(true);
        kvmode::Enter(kResult);
        kvmode::Frames(1);
        message_line_pool[5].letters_shown = 21;
        Tap(PAD_CIRCLE);
        ASSERT_EQ(job_arg, 3);
        message_line_pool[38].letters_shown = 12;
        Taps(PAD_DOWN, c.cursor);
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(1);
        ASSERT_EQ(job_arg, 4 + c.cursor);
        EXPECT_GT(FramesUntilJob(c.job, 100), 30);
        if (c.cursor == 0) {
            EXPECT_EQ(extra_trial_race_place(), 1);
        }
    }
}

TEST(ExtraTrial, LeftTrialGoesToTheMenu) {
    Load();
    TrialEnd(0, -1, 45);
    kvmode::Enter(kResult);
    for (int n = 0; n < 200 && job_arg == 0; ++n) kvmode::Frames(1);
    EXPECT_EQ(job_arg, 3);
    // The loss page stands behind it, without a marker and without marks.
    EXPECT_STREQ(message_line_pool[7].text, "TEXT 30");
    EXPECT_EQ(player_entry.maker_flags[1], 0);
}

} // namespace
