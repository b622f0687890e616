// The link battle's race frame and result screen on the mode harness, two
// consoles joined by the fake cable (tests/fake_serial_pair.h): a frame
// without new data stands still and sends no flags, a pause asked for on
// either console pauses both in the same simulated frame and both pads move
// its cursor, time up and the finish, both consoles simulating the same
// frames; the views by player count; the result's finishing order, win
// counts and names, and its two ways on.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fake_serial_pair.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/serial_link/serial_link_race.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/saves/save_data.h"
#include "game/ui/menu_frame.h"
#include "game/ui/message_line.h"
#include "mode_harness.h"

// The game core's link state machine as the result screen sees it.
namespace {
int32_t g_answer = 0;
bool g_broken = false;
} // namespace

extern "C" {
uint16_t link_state_word;
uint8_t LinkEntryState[4];
int16_t LinkPlayerCount;
MenuFrameState menu_frame_state;   // the car screen's header page, set by the module

int32_t update_link_state(int32_t a) {
    kvmode::Log().push_back("update_link_state(" + std::to_string(a) + ")");
    return g_broken ? -1 : g_answer;
}
void comb_link_start(void) { kvmode::Log().push_back("comb_link_start"); }
int32_t exit_to_link_end(void) {
    if (!g_broken) return 0;
    enter_job(0x012D);
    return 1;
}
}

namespace {

constexpr uint16_t kRace = 0x011A, kRetry = 0x0119, kResult = 0x013E, kCar = 0x013C;
constexpr uint16_t kMainMenu = 0x0103, kLinkError = 0x012C, kLinkEnd = 0x012D;

void Nothing() {}
uint16_t JobNow() { return (uint16_t)(job_mode << 8 | job_state); }
int Count(const std::string &prefix) { return (int)kvmode::Calls(prefix).size(); }

// What each console keeps beyond what the cable's fake swaps.
struct Console {
    uint8_t paused;
    int8_t choice;
    int16_t fade;
    int32_t screen_frame, time_left, total;
    int16_t side;
    SerialLinkRace race;
    pad_record pads[2];
    car_record cars[2];
    int32_t letterbox;
    uint16_t phase_log;
};
Console g_consoles[2];

void SaveConsole(Console &c) {
    c.paused = race_paused;
    c.choice = pause_choice;
    c.fade = screen_fade;
    c.screen_frame = ScreenFrame;
    c.time_left = RaceTimeRemaining;
    c.total = TotalRaceTime;
    c.side = link_side;
    c.race = serial_link_race;
    memcpy(c.pads, pad_records, sizeof c.pads);
    memcpy(c.cars, player_cars, sizeof c.cars);
    c.letterbox = letterbox_height;
}
void LoadConsole(const Console &c) {
    race_paused = c.paused;
    pause_choice = c.choice;
    screen_fade = c.fade;
    ScreenFrame = c.screen_frame;
    RaceTimeRemaining = c.time_left;
    TotalRaceTime = c.total;
    link_side = c.side;
    serial_link_race = c.race;
    memcpy(pad_records, c.pads, sizeof c.pads);
    memcpy(player_cars, c.cars, sizeof c.cars);
    letterbox_height = c.letterbox;
}

// Makes console `side` the current one.
void Use(int side) {
    if (side == fakesio::Current()) return;
    SaveConsole(g_consoles[fakesio::Current()]);
    fakesio::Activate(side);
    LoadConsole(g_consoles[side]);
}

// Both consoles at the start of a race of `players` cars: side 1's players
// at positions 0 and 1, side 0's at 2 and 3; the sessions opened and started
// as the race set-up opens them, the race frame next.
void StartRace(int players, int32_t time_left = 100000) {
    kvmode::Reset();
    serial_link_snapshot();
    fakesio::Reset();
    for (uint16_t job : {kMainMenu, kLinkError, kLinkEnd, kResult, kCar, kRetry}) kvmode::Job(job, Nothing);
    kvmode::Job(kRace, serial_link_update_race);
    g_answer = 0;
    g_broken = false;
    GameModeType = 4;
    NumCars = 4;
    NumLaps = 3;
    lap_length = 1000;
    LinkPlayerCount = (int16_t)players;
    fakesio::SetLines(1, false, true);
    for (int side : {0, 1}) {
        fakesio::Activate(side);
        link_side = (int16_t)side;
        race_phase = 0;
        race_paused = 0;
        pause_choice = 0;
        screen_fade = 0;
        ScreenFrame = 0;
        RaceTimeRemaining = time_left;
        TotalRaceTime = 0;
        letterbox_height = 128;
        memset(pad_records, 0, sizeof pad_records);
        memset(player_cars, 0, sizeof player_cars);
        // With three players side 0 has one car: its second is absent.
        player_cars[1].absent = (int16_t)(players == 3 && side == 0 ? -1 : 0);
        serial_link_sio_open();
        serial_link_session_start(518400);
        kvmode::Enter(kRace);
        SaveConsole(g_consoles[side]);
    }
    fakesio::Activate(0);
    LoadConsole(g_consoles[0]);
}

// One frame of each console, side 0 first, with buttons newly pressed on
// each console's first pad; the log of each frame.
std::string g_frame_log[2];
void Tick(uint16_t press0 = 0, uint16_t press1 = 0) {
    for (int side : {0, 1}) {
        Use(side);
        kvmode::ClearLog();
        kvmode::Press(0, side == 0 ? press0 : press1);
        kvmode::Frames(1);
        g_frame_log[side] = kvmode::Joined();
    }
    fakesio::Tick();
}
uint16_t On(int side, int asking, uint16_t buttons) { return side == asking ? buttons : 0; }

// Presses that go out in packets of the same sequence number, so that both
// consoles take them in the same simulated frame: the console whose next
// packet is a number behind presses a frame later.
void SamePacket(uint16_t press0, uint16_t press1) {
    Use(0);
    const int next0 = link_session.link_tx_seq;
    Use(1);
    const int ahead = (link_session.link_tx_seq - next0) & LINK_SEQUENCE_MASK;
    ASSERT_TRUE(ahead == 0 || ahead == 1 || ahead == LINK_SEQUENCE_MASK) << "the consoles are in step";
    if (ahead == 0) {
        Tick(press0, press1);
    } else if (ahead == 1) {
        Tick(0, press1);
        Tick(press0, 0);
    } else {
        Tick(press0, 0);
        Tick(0, press1);
    }
}
int Updates(int side) {
    int n = 0;
    for (size_t at = 0; (at = g_frame_log[side].find("race_update(4)", at)) != std::string::npos; ++at) ++n;
    return n;
}

// Runs ticks until both consoles race (phase 2).
void UntilRacing() {
    for (int n = 0; n < 400; ++n) {
        Use(0);
        const int a = race_phase;
        Use(1);
        if (a >= 2 && race_phase >= 2) return;
        Tick();
    }
    FAIL() << "the race never started";
}

TEST(SerialLinkRace, BothConsolesSimulateTheSameFramesAndStandStillWithoutData) {
    StartRace(2);
    int simulated[2] = {0, 0}, still = 0;
    for (int n = 0; n < 300; ++n) {
        Tick();
        for (int side : {0, 1}) {
            const int updates = Updates(side);
            simulated[side] += updates;
            if (updates == 0) {
                Use(side);
                ++still;
                EXPECT_EQ(link_session.link_local_flags, 0) << "a still frame sends no flags";
            }
        }
    }
    EXPECT_GT(still, 0);
    EXPECT_GT(simulated[0], 250);
    EXPECT_LE(std::abs(simulated[0] - simulated[1]), 1) << "one packet apart at most";
    for (int side : {0, 1}) {
        Use(side);
        EXPECT_EQ(ModeFrame, simulated[side]) << "ModeFrame counts the simulated frames only";
        EXPECT_EQ(race_phase, 2);
        EXPECT_EQ(JobNow(), kRace);
    }
}

TEST(SerialLinkRace, AStartPressedInAFrameWithoutDataIsNotSent) {
    StartRace(2);
    UntilRacing();
    for (int n = 0; n < 40; ++n) Tick();   // past the start's guard
    // Side 0 runs on alone, the other console sending nothing: once it has
    // used what came (it may be a packet ahead) its frames stand still.
    Use(0);
    int32_t before = ModeFrame;
    for (int n = 0; n < 4; ++n) {
        before = ModeFrame;
        kvmode::Frames(1);
        if (ModeFrame == before) break;
    }
    ASSERT_EQ(ModeFrame, before) << "a frame without data came";
    kvmode::ClearLog();
    kvmode::Press(0, PAD_START);
    kvmode::Frames(1);
    EXPECT_EQ(ModeFrame, before) << "the race stands";
    EXPECT_EQ(Count("race_update"), 0);
    EXPECT_EQ(link_session.link_local_flags, 0) << "the next packet's race flags";
    EXPECT_EQ(JobNow(), kRace);
    for (int n = 0; n < 6; ++n) Tick();
    for (int side : {0, 1}) {
        Use(side);
        EXPECT_EQ(race_paused, 0) << "the press was not taken";
        EXPECT_GT(ModeFrame, before);
    }
}

TEST(SerialLinkRace, APauseOnEitherConsolePausesBothInTheSameFrame) {
    for (int asking : {0, 1}) {
        SCOPED_TRACE(asking);
        StartRace(2);
        UntilRacing();
        for (int n = 0; n < 40; ++n) Tick();   // past the start's guard
        Tick(On(0, asking, PAD_START), On(1, asking, PAD_START));
        int paused_at[2] = {-1, -1};
        for (int n = 0; n < 6; ++n) {
            Tick();
            for (int side : {0, 1}) {
                Use(side);
                if (race_paused && paused_at[side] < 0) paused_at[side] = ModeFrame;
            }
        }
        ASSERT_GE(paused_at[0], 0);
        EXPECT_EQ(paused_at[0], paused_at[1]) << "both paused after the same simulated frame";
        for (int side : {0, 1}) {
            Use(side);
            EXPECT_EQ(ModeFrame, paused_at[side]) << "the race stands while paused";
        }
        // Up on one console and Down on the other in the same frame: Up
        // first (held at 0), then Down: 1 on both. Then the other console's
        // Down alone moves both cursors on.
        SamePacket(PAD_UP, PAD_DOWN);
        for (int n = 0; n < 4; ++n) Tick();
        for (int side : {0, 1}) {
            Use(side);
            EXPECT_EQ(pause_choice, 1);
        }
        Tick(On(0, 1 - asking, PAD_DOWN), On(1, 1 - asking, PAD_DOWN));
        for (int n = 0; n < 4; ++n) Tick();
        for (int side : {0, 1}) {
            Use(side);
            EXPECT_EQ(pause_choice, 2);
            EXPECT_EQ(race_paused, 1);
        }
        Tick(PAD_UP, 0);
        Tick(0, PAD_UP);
        for (int n = 0; n < 4; ++n) Tick();
        for (int side : {0, 1}) {
            Use(side);
            EXPECT_EQ(pause_choice, 0);
        }
        // Unpaused with choice 0 from either console: both race on.
        Tick(On(0, asking, PAD_START), On(1, asking, PAD_START));
        for (int n = 0; n < 4; ++n) Tick();
        for (int side : {0, 1}) {
            Use(side);
            EXPECT_EQ(race_paused, 0);
            EXPECT_GT(ModeFrame, paused_at[side]);
            EXPECT_EQ(JobNow(), kRace);
        }
    }
}

TEST(SerialLinkRace, TimeUpAndFinish) {
    // Time up: phase 5 and the end fade, then the race ends on both.
    StartRace(2, 3);
    UntilRacing();
    for (int n = 0; n < 10; ++n) Tick();
    for (int side : {0, 1}) {
        Use(side);
        EXPECT_EQ(race_phase, 5);
    }
    // The finish: the last lap sets phase 4, TotalRaceTime 1 and phrase 19.
    StartRace(2);
    UntilRacing();
    Use(1);
    player_cars[0].lap_count = 3;
    player_cars[0].course_distance = 3000;
    race_cars[0] = &player_cars[0];
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_EQ(race_phase, 4);
    EXPECT_EQ(TotalRaceTime, 1);
    EXPECT_EQ(Count("sound_voice_queue(19, 1)"), 1);
    EXPECT_EQ(screen_fade, 75);
    race_cars[0] = nullptr;
}

// The place store at the end of the race: each seat's index in the race
// order as it stood, so the two players of a battle of two take the first
// two places whatever the place words of the seats nobody took hold; the
// result's finishing order then names each seat once.
TEST(SerialLinkRace, TheFinishStoresThePlacesOfTheOrder) {
    StartRace(2);
    UntilRacing();
    Use(1);
    // Side 1's second seat and side 0's second seat (seats 1 and 3) are empty;
    // their place words are stale and say first.
    car_record *seats[4] = {&player_cars[0], &player_cars[1], &cpu_cars[0], &cpu_cars[1]};
    for (int i = 0; i < 4; ++i) {
        race_cars[i] = seats[i];
        order_slots[i] = OrderEntry{0, (int16_t)i, 0};
    }
    player_cars[1].absent = cpu_cars[1].absent = -1;
    player_cars[1].place = cpu_cars[1].place = 0;
    // Seat 2 (side 0's player) leads seat 0; the empty seats come last.
    race_order[0] = &order_slots[2];
    race_order[1] = &order_slots[0];
    race_order[2] = &order_slots[3];
    race_order[3] = &order_slots[1];
    cpu_cars[0].place = 0;
    player_cars[0].place = 1;
    player_cars[0].lap_count = 3;
    player_cars[0].course_distance = 3000;
    bool finished = false;
    for (int n = 0; n < 200 && !finished; ++n) {
        Tick();
        finished = g_frame_log[1].find("race_finish") != std::string::npos;
    }
    ASSERT_TRUE(finished) << "side 1's end fade never ran out";
    Use(1);
    EXPECT_EQ(serial_link_race.places[0], 1);
    EXPECT_EQ(serial_link_race.places[1], 3);
    EXPECT_EQ(serial_link_race.places[2], 0);
    EXPECT_EQ(serial_link_race.places[3], 2);
    serial_link_race_rows();
    EXPECT_EQ(serial_link_race.finish_order[0], 2);
    EXPECT_EQ(serial_link_race.finish_order[1], 0);
    EXPECT_EQ(serial_link_race.finish_order[2], 3);
    EXPECT_EQ(serial_link_race.finish_order[3], 1);
    EXPECT_EQ(serial_link_race.wins[2], 1);
    memset(race_cars, 0, sizeof race_cars);
}

TEST(SerialLinkRace, ViewsByPlayerCount) {
    struct Case {
        int players, side;
        const char *cars0, *cars1;
        bool mirror, divider, grey;
    };
    for (const Case c : {Case{2, 1, "draw_cars(2)", nullptr, true, false, false},
                         Case{2, 0, "draw_cars(4)", nullptr, true, false, false},
                         Case{4, 1, "draw_cars(2)", "draw_cars(3)", false, true, false},
                         Case{3, 0, "draw_cars(4)", nullptr, false, true, true}}) {
        SCOPED_TRACE(std::to_string(c.players) + " side " + std::to_string(c.side));
        StartRace(c.players);
        Tick();
        // The opening letterbox of the single view: bands of 128 lines.
        EXPECT_EQ(g_frame_log[c.side].find("add_area(0, 702, 0, 128, 320, 0)") != std::string::npos, c.mirror);
        UntilRacing();
        Tick();
        const std::string &log = g_frame_log[c.side];
        EXPECT_NE(log.find(c.cars0), std::string::npos);
        if (c.cars1) {
            EXPECT_NE(log.find(c.cars1), std::string::npos);
        }
        EXPECT_EQ(log.find("race_rear_mirror") != std::string::npos, c.mirror);
        EXPECT_EQ(log.find("draw_split_divider") != std::string::npos, c.divider);
        EXPECT_EQ(log.find("add_tile(0, 128, 320, 128, 8, 8, 8)") != std::string::npos, c.grey);
        EXPECT_EQ(log.find("setup_viewport(3)") != std::string::npos, c.players == 4);
        // Each view's backdrop by its own view: the lower half's by car 1.
        EXPECT_EQ(log.find("draw_course(3)") != std::string::npos, c.players == 4);
        EXPECT_NE(log.find(c.players == 2 ? "draw_course(0)" : "draw_course(2)"), std::string::npos);
    }
}

TEST(SerialLinkRace, ALinkErrorEndsTheRaceOnBothConsoles) {
    StartRace(2);
    UntilRacing();
    fakesio::SetFate([](int, const uint8_t *) {
        fakesio::Fate f;
        f.lost = true;
        return f;
    });
    for (int n = 0; n < 20; ++n) Tick();
    for (int side : {0, 1}) {
        Use(side);
        EXPECT_EQ(JobNow(), kLinkError);
    }
}

// ---- results ----

void Results(int players, std::initializer_list<int16_t> places, int32_t total = 1) {
    kvmode::Reset();
    serial_link_snapshot();
    kvmode::Job(kResult, serial_link_update_result);
    for (uint16_t job : {kMainMenu, kCar, kLinkEnd}) kvmode::Job(job, Nothing);
    g_answer = 0;
    g_broken = false;
    link_side = 1;
    LinkPlayerCount = (int16_t)players;
    NumCars = 4;
    TotalRaceTime = total;
    int i = 0;
    for (int16_t p : places) serial_link_race.places[i++] = p;
    serial_link_race_rows();
    kvmode::Enter(kResult);
}

// Confirm presses until the results give way to the menu page.
void ToMenu() {
    for (int n = 0; n < 60 && job_arg == 0; ++n) {
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(2);
    }
}

std::string Text(int line, int at, int count) { return std::string(message_line_pool[line].text + at, count); }

TEST(SerialLinkResults, OrderWinsAndNames) {
    Results(3, {2, 0, 1, 3});
    memcpy(name_slots[1], "ABCDEFGHIJKL", 12);   // a name without its end
    memcpy(name_slots[0], "ANN\0\0\0\0\0\0\0\0\0", 12);
    memcpy(name_slots[2], "BO\0\0\0\0\0\0\0\0\0\0", 12);
    EXPECT_EQ(serial_link_race.finish_order[0], 1);
    EXPECT_EQ(serial_link_race.finish_order[1], 2);
    EXPECT_EQ(serial_link_race.finish_order[2], 0);
    EXPECT_EQ(serial_link_race.wins[1], 1);
    kvmode::Frames(1);
    EXPECT_EQ(Text(4, 0, 9), "*PLAYER 2");
    EXPECT_EQ(Text(5, 1, 9), "ABCDEFGHI");
    EXPECT_EQ(Text(5, 10, 7), "WON !!!");
    EXPECT_EQ(Text(7, 5, 9), "ABCDEFGHI");
    EXPECT_EQ(Text(8, 5, 9), "BO       ");
    EXPECT_EQ(Text(9, 5, 9), "ANN      ");
    EXPECT_EQ(Text(9, 14, 6), "WIN 00");
    EXPECT_EQ(Text(7, 14, 6), "WIN 01");
    EXPECT_LT(message_line_pool[10].mode, 0) << "the fourth rank is hidden with three players";
    EXPECT_GE(message_line_pool[9].mode, 0);

    // The count stops at 99.
    serial_link_race.wins[1] = 99;
    serial_link_race_rows();
    EXPECT_EQ(serial_link_race.wins[1], 99);
    // Counts and places from a damaged record stay within the four cars.
    Results(9, {7, -3, 1, 0});
    EXPECT_EQ(serial_link_race.finish_order[0], 3);
    EXPECT_EQ(serial_link_race.finish_order[1], 2);
    kvmode::Frames(1);
    for (int line = 7; line <= 10; ++line) EXPECT_GE(message_line_pool[line].mode, 0);
    // A race left from the pause counts nobody.
    TotalRaceTime = -1;
    serial_link_race.wins[1] = 5;
    serial_link_race_rows();
    EXPECT_EQ(serial_link_race.wins[1], 5);
}

TEST(SerialLinkResults, ChangeWaitsForTheOtherConsoleExitLeaves) {
    Results(2, {0, 1});
    ToMenu();
    ASSERT_EQ(job_arg, 3);
    for (int n = 0; n < 80; ++n) kvmode::Frames(1);
    kvmode::ClearLog();
    kvmode::Press(0, PAD_CIRCLE);   // " CAR & COURSE CHANGE"
    kvmode::Frames(1);
    ASSERT_EQ(job_arg, 5);
    EXPECT_EQ(Count("comb_link_start"), 1);
    kvmode::Frames(30);
    EXPECT_EQ(Text(38, 0, 14), "*PLEASE WAIT! ");
    EXPECT_EQ(Count("add_screen_fade"), 0);
    g_answer = 1;
    kvmode::Frames(32);
    EXPECT_EQ(job_arg, 8);
    kvmode::LoaderCalls(3);
    kvmode::Frames(3);
    EXPECT_EQ(JobNow(), kCar);
    EXPECT_EQ(entrant_cursor, 0);
    EXPECT_EQ(link_state_word, 0);

    Results(2, {0, 1});
    ToMenu();
    for (int n = 0; n < 80; ++n) kvmode::Frames(1);
    kvmode::Press(0, PAD_DOWN);
    kvmode::Frames(2);
    kvmode::Press(0, PAD_CIRCLE);   // " EXIT "
    kvmode::Frames(1);
    ASSERT_EQ(job_arg, 6);
    int frames = 0;
    while (JobNow() != kMainMenu && frames < 100) kvmode::Frames(1), ++frames;
    EXPECT_EQ(frames, 64);
}

TEST(SerialLinkResults, ARaceLeftFromThePauseAndTheLinksEnd) {
    // Left from the pause: the empty page opens, then the menu page.
    Results(2, {0, 1}, -1);
    EXPECT_EQ(serial_link_race.wins[0], 0) << "nobody won";
    for (int n = 0; n < 60 && job_arg == 0; ++n) kvmode::Frames(1);
    EXPECT_EQ(job_arg, 3);
    // The link's end stops the screen wherever it stands.
    g_broken = true;
    kvmode::Frames(1);
    EXPECT_EQ(JobNow(), kLinkEnd);
}

} // namespace
