// The versus module on the mode harness: both players' car choice with the
// hand-over from player 1 to player 2, the course screen's laps and computer
// cars leading to the race kind and the computer cars' rows, the winner and
// win counts the result rows keep (a left race, the cap at 99), the names
// and counts in the result rows, and the results menu's three ways out.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/versus/versus.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "game/ui/message_line.h"
#include "game/ui/selection_rows.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using kvmode::FramesUntilJob;
using kvmode::JobNow;
using kvmode::Tap;

using kvmode::Taps;

constexpr uint16_t kEntry = 0x0137, kMachine = 0x0138, kCourse = 0x0139, kResult = 0x013A;
constexpr uint16_t kRace = 0x0126, kRetry = 0x0125, kReplay = 0x0115;
constexpr uint16_t kMainMenu = 0x0103, kHub = 0x0123, kCard = 0x0147;

int Count(const std::string &prefix) { return (int)kvmode::Calls(prefix).size(); }

void SetList(int list, std::initializer_list<int16_t> codes) {
    for (CarListEntry &e : selection_car_table[list]) e = CarListEntry{-1, 0, 0};
    int k = 0;
    for (int16_t c : codes) selection_car_table[list][k++] = CarListEntry{c, 1, 2};
}

// The module loaded anew (its first-load statics back), with its jobs.
void Load(const char *name = "BOB") {
    kvmode::Reset();
    versus_snapshot();
    kvmode::IdleJobs({kMainMenu, kHub, kCard, kReplay});
    kvmode::Job(kEntry, job_vs_car_info);
    kvmode::Job(kMachine, versus_update_machine);
    kvmode::Job(kCourse, versus_update_course);
    kvmode::Job(kRace, versus_update_race);
    kvmode::Job(kRetry, versus_enter_race);
    kvmode::Job(kResult, versus_update_result);
    memset(&player_entry, 0, sizeof player_entry);
    memcpy(player_entry.name, name, strnlen(name, sizeof player_entry.name));
    SetList(0, {10, 170, 330});
    SetList(1, {});
    computer_level = 0;
    kvmode::Enter(kEntry);
}

// Both players choose: player 1 the second car of list 0, player 2 the first.
void ToCourseScreen() {
    Load();
    kvmode::Frames(20);
    ASSERT_EQ(JobNow(), kMachine);
    ASSERT_EQ(entrant_cursor, 0);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
    Tap(PAD_RIGHT);
    Tap(PAD_CIRCLE);   // take the car
    kvmode::Frames(20);
    ASSERT_EQ(widget_pool[7].state, WIDGET_OPEN);
    Tap(PAD_CIRCLE);   // option
    EXPECT_EQ(entrant_cursor, 1);
    kvmode::Frames(40);
    ASSERT_EQ(widget_pool[9].state, WIDGET_OPEN) << "player 2's list once player 1's option has gone";
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 170);
    EXPECT_EQ(pack_car_code(SelectionRows[1]), 10);
    Tap(PAD_CIRCLE);
    kvmode::Frames(20);
    ASSERT_EQ(widget_pool[16].state, WIDGET_OPEN);
    kvmode::RandomValues({7, 6});
    Tap(PAD_CIRCLE);
    ASSERT_GT(FramesUntilJob(kCourse, 80), 0);
    kvmode::Frames(20);
    ASSERT_EQ(widget_pool[18].state, WIDGET_OPEN);
}

// The end of a race: the race frame's last frame stores both places.
void RaceEnd(int16_t first, int16_t second, int32_t total) {
    kvmode::Enter(kRace);
    race_phase = total < 0 ? 5 : 4;
    TotalRaceTime = total;
    screen_fade = 0;
    player_cars[0].place = first;
    player_cars[1].place = second;
    kvmode::Frames(1);
    versus_race_rows();
}

std::string Text(int row, int at, int count) { return std::string(message_line_pool[row].text + at, count); }

TEST(Versus, PlayersChooseInTurnThenTheCourse) {
    ToCourseScreen();
    // Computer-car colours from psx_rand: 10..13 and 12..15.
    EXPECT_EQ(PlayerCourseChoices[2][0], 13);
    EXPECT_EQ(PlayerCourseChoices[3][0], 14);
    EXPECT_EQ(entrant_cursor, 0);
    EXPECT_EQ(NumLaps, 3);
    EXPECT_EQ(NumCars, 2);

    // Laps 2..9.
    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);
    kvmode::Frames(20);
    Taps(PAD_RIGHT, 10);
    EXPECT_EQ(NumLaps, 9);
    Taps(PAD_LEFT, 10);
    EXPECT_EQ(NumLaps, 2);
    Tap(PAD_CIRCLE);
    EXPECT_EQ(job_arg, 0);

    // Without computer cars: kind 2 and no computer car loads.
    Tap(PAD_UP);
    Tap(PAD_CIRCLE);
    kvmode::ClearLog();
    EXPECT_GT(FramesUntilJob(kHub, 80), 60);
    EXPECT_EQ(GameModeType, 2);
    EXPECT_EQ(Count("load_car"), 0);
    EXPECT_EQ(versus_race_places(), 0xFFFFFFFFu);
    EXPECT_EQ(load_script, 0);
}

// Each player's car takes the dimensions of the car loaded for it in each
// frame whose load step reports it loaded: player 1's car 0, then, once
// player 1 has chosen, player 2's car 1.
TEST(Versus, EachPlayersCarTakesItsLoadedCarsDimensions) {
    Load();
    kvmode::LoaderCalls(3);
    kvmode::ClearLog();
    kvmode::Frames(5);   // the entry, then the car screen
    EXPECT_EQ(kvmode::JoinedOf({"load_car", "set_car_dimensions"}),
              "load_car -> 0; load_car -> 0; load_car -> 1; set_car_dimensions(0); load_car -> 1; "
              "set_car_dimensions(0)");
    kvmode::Frames(20);
    Tap(PAD_CIRCLE);   // player 1 takes the car
    kvmode::Frames(20);
    Tap(PAD_CIRCLE);   // and its option
    ASSERT_EQ(entrant_cursor, 1);
    kvmode::ClearLog();
    kvmode::Frames(2);
    EXPECT_EQ(Count("set_car_dimensions(1)"), 2);
    EXPECT_EQ(Count("set_car_dimensions(0)"), 0);
}

TEST(Versus, ComputerCarsTakeTheMakersAndTheLevelsCar) {
    struct Case {
        int cars, level, kind, car;
    };
    for (const Case c : {Case{3, 2, 3, 6}, Case{4, 3, 3, 15}, Case{4, 0, 3, 0}}) {
        ToCourseScreen();
        Taps(PAD_DOWN, 2);
        Tap(PAD_CIRCLE);
        kvmode::Frames(20);
        Taps(PAD_RIGHT, c.cars - 2);
        Tap(PAD_DOWN);
        Taps(PAD_RIGHT, c.level);
        Tap(PAD_CIRCLE);
        ASSERT_EQ(job_arg, 0);
        Taps(PAD_UP, 2);
        Tap(PAD_CIRCLE);
        kvmode::ClearLog();
        EXPECT_GT(FramesUntilJob(kHub, 80), 0);
        EXPECT_EQ(NumCars, c.cars);
        EXPECT_EQ(computer_level, c.level);
        EXPECT_EQ(GameModeType, c.kind);
        EXPECT_GT(Count("load_car"), 0);
        for (int r = 2; r < 4; ++r) {
            EXPECT_EQ(SelectionRows[r][0], SelectionRows[r - 2][0]);
            EXPECT_EQ(SelectionRows[r][1], SelectionRows[r - 2][1]);
            EXPECT_EQ(SelectionRows[r][2], c.car);
        }
    }
}

TEST(Versus, CourseScreenBackAndCarScreenLeave) {
    ToCourseScreen();
    Tap(PAD_CROSS);
    EXPECT_GT(FramesUntilJob(kMachine, 40), 0);
    EXPECT_EQ(entrant_cursor, 0);
    kvmode::Frames(20);
    Tap(PAD_CROSS);
    EXPECT_GT(FramesUntilJob(kMainMenu, 80), 60);
}

// Leaving the car screen with the car fully shown: the car, its figures and
// its stand go at once and stay gone while the screen darkens (drawn above
// the darkening they stood out bright, the car's parts in the wrong colours).
TEST(Versus, CarScreenLeaveHidesTheCarAndItsStandAtOnce) {
    Load();
    kvmode::Frames(80);
    ASSERT_EQ(JobNow(), kMachine);
    ASSERT_EQ(intro_item_pool[0].state, 2) << "the car display at rest before the leave";
    ASSERT_FALSE(kvmode::Calls("draw_car_lit(256)").empty());
    // The game's display starts each phase at count 0 (the harness's keeps
    // the count it came in with), so a fold from here runs its whole length.
    intro_item_pool[0].counter = 0;
    kvmode::ClearLog();
    Tap(PAD_CROSS);
    EXPECT_EQ(intro_item_pool[0].state, 5);
    EXPECT_GT(FramesUntilJob(kMainMenu, 80), 0);
    EXPECT_EQ(Count("draw_car_lit"), 0) << kvmode::JoinedOf({"draw_car_lit", "draw_spec_grid"});
    EXPECT_EQ(Count("draw_spec_grid"), 0);
}

TEST(Versus, CardRowOnListOneCallsTheDialogForThePlayer) {
    Load();
    SetList(1, {20});
    // List 1 of player 1: take, card, other list, leave.
    kvmode::Frames(20);
    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);   // other list
    kvmode::Frames(20);
    ASSERT_EQ(widget_pool[3].state, WIDGET_OPEN);
    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);   // card
    EXPECT_GT(FramesUntilJob(kCard, 80), 60);
    EXPECT_EQ(card_dialog_kind, 2);
    EXPECT_EQ(entrant_cursor, 0);
}

TEST(Versus, WinnerIsTheSmallerPlaceAndWinsStopAt99) {
    Load();
    kvmode::Frames(1);
    RaceEnd(1, 0, 0);
    EXPECT_EQ(versus_winner(), 1);
    EXPECT_EQ(versus_wins(0), 0);
    EXPECT_EQ(versus_wins(1), 1);
    RaceEnd(0, 1, 0);
    EXPECT_EQ(versus_winner(), 0);
    EXPECT_EQ(versus_wins(0), 1);
    // A race left through the pause panel: no win.
    RaceEnd(1, 0, -1);
    EXPECT_EQ(versus_wins(0), 1);
    EXPECT_EQ(versus_wins(1), 1);
    for (int i = 0; i < 120; ++i) RaceEnd(1, 0, 0);
    EXPECT_EQ(versus_wins(1), 99);
    // The counts last until the module is loaded again.
    versus_snapshot();
    RaceEnd(1, 0, 0);
    EXPECT_EQ(versus_wins(1), 1);
}

TEST(Versus, ResultRowsNameTheWinner) {
    Load();
    kvmode::Frames(1);
    // A name from a card that fills its 12 bytes.
    memcpy(name_slots[0], "ABCDEFGHIJKL", 12);
    RaceEnd(1, 0, 0);
    RaceEnd(1, 0, 0);
    RaceEnd(0, 1, 0);
    kvmode::Freeze(true);
    kvmode::Enter(kResult);
    kvmode::Frames(1);
    EXPECT_EQ(message_line_pool[4].text[8], '1');
    EXPECT_EQ(Text(5, 1, 16), "ABCDEFGHIWON !!!");
    EXPECT_EQ(Text(7, 5, 15), "ABCDEFGHIWIN 01");
    EXPECT_EQ(Text(8, 5, 15), "PLAYER 2 WIN 02");
    EXPECT_EQ(message_line_pool[8].text[MESSAGE_LINE_TEXT - 1], 0);
    EXPECT_EQ(job_arg, 0);
    message_line_pool[3].letters_shown = 17;
    Tap(PAD_CIRCLE);
    EXPECT_EQ(job_arg, 3);
}

TEST(Versus, LeftRaceShowsNoWinner) {
    Load();
    kvmode::Frames(1);
    RaceEnd(1, 0, -1);
    kvmode::Enter(kResult);
    for (int n = 0; n < 200 && job_arg == 0; ++n) kvmode::Frames(1);
    EXPECT_EQ(message_line_pool[4].text[8], 0);
    EXPECT_EQ(message_line_pool[5].text[10], 0);
    EXPECT_EQ(job_arg, 3);
}

TEST(Versus, ResultMenuRematchChooseAgainLeave) {
    struct Case {
        int cursor;
        uint16_t job;
        int min_frames, max_frames;
    };
    for (const Case c : {Case{0, kHub, 64, 66}, Case{1, kMachine, 32, 36}, Case{2, kMainMenu, 64, 66}}) {
        Load();
        kvmode::Frames(1);
        RaceEnd(0, 1, 0);
        kvmode::Freeze(true);
        kvmode::Enter(kResult, 3);
        message_line_pool[39].letters_shown = 17;
        kvmode::Frames(1);
        Taps(PAD_DOWN, c.cursor);
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(1);
        ASSERT_EQ(job_arg, 4 + c.cursor);
        const int n = FramesUntilJob(c.job, 100);
        EXPECT_GE(n, c.min_frames) << c.cursor;
        EXPECT_LE(n, c.max_frames) << c.cursor;
        if (c.cursor == 0) {
            EXPECT_EQ(versus_race_places(), 0xFFFFFFFFu);
        }
        if (c.cursor == 1) {
            EXPECT_EQ(entrant_cursor, 0);
        }
    }
}

} // namespace
