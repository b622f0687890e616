// The link battle's car and course screens on the mode harness, with fakes of
// the game core's link state machine: the start position and name slots by
// link side, one local player straight to the course screen and two in turn
// on their own pads, the page switch refused on the local player's empty
// list, the laps and course bounds, the waiting box until the other console
// confirms and the hand-over to the link session job, the ways back, and the
// end of the link stopping both screens at once.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/serial_link/serial_link.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "game/ui/menu_frame.h"
#include "game/ui/selection_rows.h"
#include "game/ui/widget.h"
#include "mode_harness.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"
#include "nubo/nubo_file.h"

// The game core's link state machine as the screens see it: the answer of
// update_link_state, and the end of the link when the test breaks it; the
// serial port's control calls logged. The race session's serial device and
// exchange words are linked with the module but never reached here.
namespace {
int32_t g_answer = 0;
bool g_broken = false;
} // namespace

extern "C" {
uint16_t link_state_word;
uint8_t LinkEntryState[4];
MenuFrameState menu_frame_state;   // the header's page number: the player being chosen

int32_t update_link_state(int32_t a) {
    kvmode::Log().push_back("update_link_state(" + std::to_string(a) + ")");
    return g_broken ? -1 : g_answer;
}
void comb_link_start(void) { kvmode::Log().push_back("comb_link_start"); }
int32_t psx_comb_control(int32_t command, int32_t sub, int32_t argument) {
    kvmode::Log().push_back("comb(" + std::to_string(command) + ", " + std::to_string(sub) + ", " +
                            std::to_string(argument) + ")");
    return 0;
}
car_control link_out_controls[2], link_own_controls[2], link_peer_controls[2];
int32_t file_open(const char *, int32_t) { return -1; }
int32_t file_close(int32_t) { return -1; }
int32_t file_read(int32_t, void *, int32_t) { return -1; }
int32_t file_write(int32_t, const void *, int32_t) { return -1; }
SioTimeoutCallback Nubo_SioSetTimeoutCallback(SioTimeoutCallback) { return nullptr; }
int32_t Nubo_LinkGetStatusText(char *, size_t) { return 0; }
int32_t exit_to_link_end(void) {
    if (!g_broken) return 0;
    enter_job(0x012D);   // 1.45, "LINK BATTLE END"
    return 1;
}
}

namespace {

constexpr uint16_t kEntry = 0x013B, kCar = 0x013C, kCourse = 0x013D;
constexpr uint16_t kMainMenu = 0x0103, kSession = 0x0129, kCard = 0x0147, kLinkEnd = 0x012D;

void Nothing() {}

uint16_t JobNow() { return (uint16_t)(job_mode << 8 | job_state); }
int Count(const std::string &prefix) { return (int)kvmode::Calls(prefix).size(); }
int State(int widget) { return widget_pool[widget].state; }

void SetList(int list, std::initializer_list<CarListEntry> entries) {
    for (CarListEntry &e : selection_car_table[list]) e = CarListEntry{-1, 0, 0};
    int k = 0;
    for (const CarListEntry &e : entries) selection_car_table[list][k++] = e;
}

// The module loaded anew on a console of link side `side`, its entry job
// run once; the car screen is next.
void Enter(int side, const char *name = "BOB", uint8_t second_player = LINK_ENTRY_NONE) {
    kvmode::Reset();
    serial_link_snapshot();
    for (uint16_t job : {kMainMenu, kSession, kCard, kLinkEnd}) kvmode::Job(job, Nothing);
    kvmode::Job(kEntry, serial_link_screen_init);
    kvmode::Job(kCar, serial_link_update_car);
    kvmode::Job(kCourse, serial_link_update_course);
    g_answer = 0;
    g_broken = false;
    link_side = (int16_t)side;
    link_state_word = 2;
    // Both consoles' first players entered; the other console's second too.
    const int first = side == 0 ? 2 : 0;
    memset(LinkEntryState, LINK_ENTRY_ACCEPTED, sizeof LinkEntryState);
    LinkEntryState[first + 1] = second_player;
    memset(&player_entry, 0, sizeof player_entry);
    memcpy(player_entry.name, name, strnlen(name, sizeof player_entry.name));
    memset(name_slots, 'x', sizeof name_slots);
    SetList(0, {{10, 0, 0}, {170, 0xFE, 5}, {330, 1, 2}});
    SetList(1, {{500, 0, 0}});
    NumLaps = 0;
    kvmode::Enter(kEntry);
    kvmode::Frames(1);
}

void Tap(int port, uint16_t button) {
    kvmode::Press(port, button);
    kvmode::Frames(2);
}
void Taps(int port, uint16_t button, int n) {
    for (int i = 0; i < n; ++i) Tap(port, button);
}

int FramesUntil(uint16_t job, int limit = 300) {
    for (int n = 1; n <= limit; ++n) {
        kvmode::Frames(1);
        if (JobNow() == job) return n;
    }
    return -1;
}

// Runs frames until the local player's items are open and the car window
// is steady.
void UntilItemsOpen(int first_widget) {
    for (int n = 0; n < 200 && (State(first_widget) != WIDGET_OPEN || area_window_pool[0].state != 3); ++n)
        kvmode::Frames(1);
    ASSERT_EQ(State(first_widget), WIDGET_OPEN);
}

// The car of the current position with its transmission, on `port`.
void ChooseCar(int port, int first_widget, int rights, bool manual) {
    UntilItemsOpen(first_widget);
    Taps(port, PAD_RIGHT, rights);
    UntilItemsOpen(first_widget);
    Tap(port, PAD_CIRCLE);
    ASSERT_EQ(job_arg, 4);
    kvmode::Frames(20);
    if (manual) Tap(port, PAD_DOWN);
    Tap(port, PAD_CIRCLE);
}

void ToCourseScreen() {
    Enter(1);
    ChooseCar(0, 0, 1, true);
    ASSERT_GT(FramesUntil(kCourse, 120), 0);
    for (int n = 0; n < 40 && State(18) != WIDGET_OPEN; ++n) kvmode::Frames(1);
    ASSERT_EQ(State(18), WIDGET_OPEN);
}

TEST(SerialLinkChoice, EntryByLinkSide) {
    struct Case {
        int side, position;
        const char *second_name;
    };
    for (const Case c : {Case{1, 0, "PLAYER 2"}, Case{0, 2, "PLAYER 4"}, Case{-1, 0, "PLAYER 2"}}) {
        SCOPED_TRACE(c.side);
        // A card's name need not end inside its 12 bytes.
        Enter(c.side, "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(JobNow(), kCar);
        EXPECT_EQ(entrant_cursor, c.position);
        EXPECT_EQ(std::string(name_slots[c.position], 12), std::string("ABCDEFGHIJK\0", 12));
        EXPECT_EQ(std::string(name_slots[c.position + 1]), c.second_name);
        EXPECT_EQ(name_slots[c.position ^ 2][0], 'x') << "the other console's slots stay";
        EXPECT_EQ(pack_car_code(SelectionRows[c.position]), 10);
        EXPECT_EQ(pack_car_code(SelectionRows[c.position + 1]), 10);
        EXPECT_EQ(NumLaps, 3);
        EXPECT_EQ(link_car_lists[0][1][0].code, 500);
        EXPECT_EQ(link_car_lists[1][1][0].code, 10) << "the second player's pages both hold the first list";
        EXPECT_EQ(Count("update_link_state(1)"), 1);
        EXPECT_EQ(Count("seq_start(0)"), 1);
        kvmode::Frames(1);
        EXPECT_EQ(menu_frame_state.page, c.position + 1) << "the header shows the player being chosen";
    }
}

TEST(SerialLinkChoice, OnePlayerGoesFromTheTransmissionToTheCourse) {
    Enter(1);
    UntilItemsOpen(0);
    EXPECT_GT(Count("draw_car_lit(8)"), 0) << "the car fades in: step 1 of 30 at 256 / 30";
    kvmode::ClearLog();
    Tap(0, PAD_RIGHT);
    // The new car loads from the car mark: the old one fades out first.
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 170);
    EXPECT_EQ(PlayerCourseChoices[0][0], 5);
    EXPECT_EQ(PlayerCourseChoices[0][1], -2) << "the option bytes widen with their sign, the second one first";
    EXPECT_EQ(intro_item_pool[0].state, 6);
    EXPECT_EQ(cd_read_ptr, work_marks[0]);
    UntilItemsOpen(0);
    Tap(0, PAD_CIRCLE);
    ASSERT_EQ(job_arg, 4);
    kvmode::Frames(20);
    ASSERT_EQ(State(7), WIDGET_OPEN);
    Tap(0, PAD_DOWN);
    EXPECT_EQ(SelectionRows[0][3], 1);
    Tap(0, PAD_CIRCLE);
    EXPECT_EQ(job_arg, 5) << "no second player on this console";
    EXPECT_EQ(entrant_cursor, 0);
    EXPECT_GT(FramesUntil(kCourse, 120), 16);
    EXPECT_EQ(SelectionRows[0][3], 1);
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 170);
}

// The local player's car gets the loaded car's dimensions and its view
// window in each frame whose load step reports it loaded (a console's first
// player drives car 0 on both sides).
TEST(SerialLinkChoice, TheCarsDimensionsAndViewWindowAreSetOnceTheCarHasLoaded) {
    for (const int side : {1, 0}) {
        SCOPED_TRACE(side);
        Enter(side);
        kvmode::LoaderCalls(2);
        kvmode::ClearLog();
        kvmode::Frames(3);
        const std::string seen = kvmode::JoinedOf({"load_car", "set_car_dimensions", "set_car_view_window"});
        EXPECT_EQ(seen, "load_car -> 0; load_car -> 1; set_car_dimensions(0); set_car_view_window(0); load_car -> 1; "
                        "set_car_dimensions(0); set_car_view_window(0)");
    }
}

TEST(SerialLinkChoice, TwoPlayersChooseInTurnOnTheirOwnPads) {
    for (const int side : {1, 0}) {
        SCOPED_TRACE(side);
        const int first = side == 0 ? 2 : 0;
        Enter(side, "BOB", LINK_ENTRY_ACCEPTED);
        ChooseCar(0, 0, 2, false);
        EXPECT_EQ(entrant_cursor, first + 1) << "this console's second player chooses next";
        EXPECT_EQ(job_arg, 3);
        EXPECT_EQ(pack_car_code(SelectionRows[first]), 330);
        UntilItemsOpen(9);
        // The first pad no longer moves the cursor; the second pad does.
        Tap(0, PAD_RIGHT);
        EXPECT_EQ(pack_car_code(SelectionRows[first + 1]), 10);
        Tap(1, PAD_RIGHT);
        EXPECT_EQ(pack_car_code(SelectionRows[first + 1]), 170);
        ChooseCar(1, 9, 0, true);
        EXPECT_EQ(job_arg, 5) << "nobody after the second player, whatever the other console's entries";
        EXPECT_GT(FramesUntil(kCourse, 120), 0);
        EXPECT_EQ(pack_car_code(SelectionRows[first]), 330);
        EXPECT_EQ(SelectionRows[first][3], 0);
        EXPECT_EQ(pack_car_code(SelectionRows[first + 1]), 170);
        EXPECT_EQ(SelectionRows[first + 1][3], 1);
    }
}

TEST(SerialLinkChoice, OtherPageRefusedWhileTheLocalPlayersListIsEmpty) {
    // The card dialog returns through the screen set-up with the loaded
    // cars in the player's second page; the check reads the list of the
    // local player, position AND 1.
    struct Case {
        int position;
        bool first_empty, second_empty, switches;
    };
    for (const Case c : {Case{2, true, false, false}, Case{2, false, true, true}, Case{3, false, true, false},
                         Case{3, true, false, true}}) {
        SCOPED_TRACE(c.position);
        Enter(0);
        for (int p = 0; p < 2; ++p) {
            const bool empty = p == 0 ? c.first_empty : c.second_empty;
            for (CarListEntry &e : link_car_lists[p][1]) e = CarListEntry{-1, 0, 0};
            if (!empty) link_car_lists[p][1][0] = CarListEntry{200, 0, 0};
        }
        serial_link_items(c.position);
        kvmode::Enter(kCar);
        const int first = (c.position & 1) * 9;
        UntilItemsOpen(first);
        kvmode::ClearLog();
        Tap(c.position & 1, PAD_DOWN);
        Tap(c.position & 1, PAD_CIRCLE);
        EXPECT_EQ(Count("play_se(1)"), 1) << "the press sounds either way";
        if (c.switches) {
            EXPECT_EQ(job_arg, 7);
            kvmode::Frames(20);
            EXPECT_EQ(job_arg, 0);
            UntilItemsOpen(first + 3);
            EXPECT_EQ(pack_car_code(SelectionRows[c.position]), 200);
            EXPECT_EQ(kvmode::Calls("update_ui_frame").back(), "update_ui_frame(0x10036)");
        } else {
            EXPECT_EQ(job_arg, 0);
            kvmode::Frames(20);
            EXPECT_EQ(State(first + 3), WIDGET_START) << "the second page never comes";
            EXPECT_EQ(kvmode::Calls("update_ui_frame").back(), "update_ui_frame(0x10032)");
        }
    }
}

TEST(SerialLinkChoice, LapsAndCourseStayInTheirRanges) {
    ToCourseScreen();
    EXPECT_EQ(NumLaps, 3);
    Taps(0, PAD_RIGHT, 7);
    EXPECT_EQ(SelectedCourseChoice, 7);
    Tap(0, PAD_RIGHT);
    EXPECT_EQ(SelectedCourseChoice, 0) << "the course wraps from 7 to 0";
    Tap(0, PAD_LEFT);
    EXPECT_EQ(SelectedCourseChoice, 7);
    EXPECT_EQ(CourseIndex, 7);
    EXPECT_EQ(widget_pool[21].choices[7], 2);
    EXPECT_EQ(widget_pool[21].choices[0], 0);

    Tap(0, PAD_DOWN);
    Tap(0, PAD_CIRCLE);
    ASSERT_EQ(job_arg, 4);
    kvmode::Frames(20);
    Taps(0, PAD_RIGHT, 10);
    EXPECT_EQ(NumLaps, 9);
    Taps(0, PAD_LEFT, 10);
    EXPECT_EQ(NumLaps, 2);
    Tap(0, PAD_CIRCLE);
    EXPECT_GT(FramesUntil(kCourse, 1), 0);
    for (int n = 0; n < 30 && job_arg != 0; ++n) kvmode::Frames(1);
    EXPECT_EQ(job_arg, 0) << "back to the course menu once the laps have gone";

    // Values left by the other console's settings are held in range.
    NumLaps = 10;
    SelectedCourseChoice = 12;
    serial_link_course_init();
    EXPECT_EQ(NumLaps, 9);
    EXPECT_EQ(SelectedCourseChoice, 0);
    NumLaps = 1;
    serial_link_course_init();
    EXPECT_EQ(NumLaps, 2);
}

TEST(SerialLinkChoice, CourseWaitsForTheOtherConsoleThenHandsOver) {
    ToCourseScreen();
    kvmode::ClearLog();
    Tap(0, PAD_CIRCLE);
    ASSERT_EQ(job_arg, 3);
    EXPECT_EQ(Count("comb_link_start"), 1);
    kvmode::ClearLog();
    kvmode::Frames(100);
    EXPECT_EQ(JobNow(), kCourse);
    EXPECT_EQ(Count("draw_widget(24)"), 100) << "the waiting box while the other console chooses";
    EXPECT_EQ(Count("add_screen_fade"), 0);
    EXPECT_EQ(State(24), WIDGET_OPEN);

    g_answer = 1;
    kvmode::ClearLog();
    const int frames = FramesUntil(kSession, 100);
    EXPECT_EQ(frames, 64);
    // Once the fade runs the other console's lines are not read: its own fade
    // may end first and drop them on its way to the settings exchange.
    EXPECT_EQ(Count("update_link_state"), 1);
    EXPECT_EQ(Count("draw_widget(24)"), 0);
    EXPECT_EQ(kvmode::Calls("add_screen_fade").front(), "add_screen_fade(0, 4, 69)");
    EXPECT_EQ(kvmode::Calls("add_screen_fade").back(), "add_screen_fade(0, 255, 69)");
    EXPECT_EQ(Count("seq_silence"), 1);
    EXPECT_EQ(kvmode::Calls("comb(").back(), "comb(3, 0, 0)") << "request-to-send lowered";
    EXPECT_EQ(link_state_word, 0);
    EXPECT_EQ(serial_link_place(0), -1);
}

TEST(SerialLinkChoice, WaysBack) {
    // Course screen back: the car screen of this console's first player.
    Enter(0);
    ChooseCar(0, 0, 0, false);
    ASSERT_GT(FramesUntil(kCourse, 120), 0);
    for (int n = 0; n < 40 && State(18) != WIDGET_OPEN; ++n) kvmode::Frames(1);
    Tap(0, PAD_CROSS);
    EXPECT_EQ(job_arg, 8);
    EXPECT_GT(FramesUntil(kCar, 40), 0);
    EXPECT_EQ(entrant_cursor, 2);

    // Car screen back: the fade and the main menu, music faded and silenced.
    UntilItemsOpen(0);
    kvmode::ClearLog();
    Tap(0, PAD_CROSS);
    EXPECT_EQ(job_arg, 8);
    EXPECT_EQ(Count("play_se(2)"), 1);
    EXPECT_EQ(Count("seq_fade_to(0, 60)"), 1);
    EXPECT_EQ(FramesUntil(kMainMenu, 100), 63) << "64 frames of fade from the press";
    EXPECT_EQ(Count("seq_silence"), 1);

    // The card item of page 1: the dialog for this player, no music fade.
    Enter(1);
    UntilItemsOpen(0);
    Tap(0, PAD_DOWN);
    Tap(0, PAD_CIRCLE);
    ASSERT_EQ(job_arg, 7);
    UntilItemsOpen(3);
    kvmode::ClearLog();
    Tap(0, PAD_DOWN);
    Tap(0, PAD_CIRCLE);
    EXPECT_EQ(job_arg, 10);
    EXPECT_GT(FramesUntil(kCard, 100), 60);
    EXPECT_EQ(card_dialog_kind, 2);
    EXPECT_EQ(Count("seq_fade_to"), 0);
}

TEST(SerialLinkChoice, EndOfTheLinkStopsTheScreensAtOnce) {
    for (const bool course : {false, true}) {
        SCOPED_TRACE(course);
        if (course)
            ToCourseScreen();
        else
            Enter(1);
        kvmode::Frames(5);
        g_broken = true;
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_EQ(JobNow(), kLinkEnd);
        EXPECT_EQ(Count("seq_silence"), 1);
        EXPECT_EQ(Count("draw_widget"), 0);
        EXPECT_EQ(Count("update_ui_frame"), 0);
        EXPECT_EQ(Count("load_"), 0);
    }
}

TEST(SerialLinkChoice, DamagedEntriesTakeTheFirstCar) {
    // A page whose entries are out of the cars' range (a damaged list)
    // shows the first car and never reloads it frame after frame.
    Enter(1);
    for (CarListEntry &e : link_car_lists[0][0]) e = CarListEntry{-1, 0, 0};
    link_car_lists[0][0][0] = CarListEntry{9999, 0, 0};
    serial_link_items(0);
    kvmode::Enter(kCar);
    UntilItemsOpen(0);
    EXPECT_EQ(pack_car_code(SelectionRows[0]), 0);
    kvmode::ClearLog();
    Taps(0, PAD_RIGHT, 3);
    EXPECT_NE(intro_item_pool[0].state, 6);
    EXPECT_EQ(Count("reset_job_counters"), 0);
}

} // namespace
