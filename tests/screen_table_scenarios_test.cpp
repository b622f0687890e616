// Every screen checked at every visit: runs of the whole program on the
// generated discs whose scripts capture each screen at rest
// (tests/screen_table.h), checked against the table of screens, with the
// buttons the guides name pressed where they stand. The tours go through
// the menus fresh from the start, after a race, after the title's demo
// race and after settings changed through the settings menu, on both
// releases and on the disc a player gets.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/saves/save_data.h"
#include "game_data.h"
#include "game_fonts.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "screen_table.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::Outcome;
using scenario::PassedThrough;

struct ScreenTable : ::testing::Test {
    static std::string europe, japan;
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-screen-table");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
        japan = kvdata::WriteWholeGameDisc(discs->path, kvdata::JAPAN, "japan");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
};
std::string ScreenTable::europe, ScreenTable::japan;
kvtest::TempDir *ScreenTable::discs;

const std::string kToMainMenu = "screens\nuntil 1.4 900\nwait 30\npress start\nwait 60\n";
const std::string kDown = "press down\nwait 10\n";
std::string Downs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kDown;
    return s;
}

using scenario::EmptyCard;

// A run's folder emptied of the captures of an earlier run.
std::string Fresh(const std::string &name) {
    const std::string out = scenario::OutFolder(name);
    for (const std::string &file : scenario::Files(out))
        if (file.compare(0, 7, "screen-") == 0) unlink((out + "/" + file).c_str());
    EmptyCard(out);
    return out;
}

struct Tour {
    const char *name;
    std::string script;
    // A game file put on the card before the run (its name, its bytes).
    std::string card_file = "", card_image = "";
};

// Runs the tours side by side on a disc and checks every screen of each.
// Returns the job pairs (with their views) seen.
std::set<std::string> RunTours(const std::string &disc, int32_t release, const std::vector<Tour> &tours,
                               const char *suffix) {
    std::vector<std::pair<std::string, scenario::Running *>> runs;
    for (const Tour &t : tours) {
        const std::string out = Fresh(std::string("screens_") + t.name + suffix);
        if (!t.card_file.empty()) EXPECT_TRUE(kvtest::WriteFile(out + "/bu00/" + t.card_file, t.card_image));
        runs.push_back({out, scenario::Start(disc, t.script, out)});
    }
    std::set<std::string> seen;
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(tours[k].name);
        const Outcome o = scenario::Finish(runs[k].second);
        kvtest::WriteFile(runs[k].first + "/log.txt", o.run.err);
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        std::vector<std::string> views, tried;
        EXPECT_TRUE(kvscreens::EveryScreenShows(runs[k].first, o, release, &views));
        EXPECT_TRUE(kvscreens::GuideButtonsWork(runs[k].first, o, &tried));
        EXPECT_TRUE(scenario::NoDamageLogged(o.run.err));
        seen.insert(views.begin(), views.end());
        for (const std::string &t : tried) seen.insert("pressed " + t);
    }
    return seen;
}

// The menus from a fresh start: the main menu's modes and their screens,
// with Circle and Cross pressed where the guides name them.
std::vector<Tour> MenuTours() {
    return {
        {"time_attack", kToMainMenu + kDown + "press circle\nuntil 1.50 600\nwait 100\npress circle\n"
                                              "until 1.51 600\nwait 200\npress cross\nuntil 1.50 600\nwait 100\n"
                                              "press cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"garage", kToMainMenu + Downs(3) + "press circle\nuntil 1.40 600\nwait 150\npress circle\nwait 200\n"
                                            "press cross\nwait 200\n" + kDown +
                       "press circle\nuntil 3.5 600\nwait 100\nquit\n"},
        {"records", kToMainMenu + Downs(4) + "press circle\nuntil 1.74 600\nwait 100\n" + kDown +
                        "press circle\nwait 200\npress cross\nwait 200\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"save_and_load", kToMainMenu + Downs(5) + "press circle\nuntil 1.72 600\nwait 150\npress cross\n"
                                                   "until 1.4 600\nwait 100\nquit\n"},
        {"options", kToMainMenu + Downs(6) + "press circle\nuntil 2.2 600\nwait 150\npress circle\nwait 250\n"
                                             "press cross\nwait 60\npress circle\nwait 150\n" + Downs(2) +
                        "press circle\nwait 150\npress cross\nwait 150\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"grand_prix", kToMainMenu + "press circle\nuntil 0.2 600\nwait 200\npress start\nuntil 1.8 900\nwait 100\n"
                                     "until 1.18 3000 circle every 100\nwait 150\nquit\n"},
    };
}

TEST_F(ScreenTable, MenusFromAFreshStart) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release == kvdata::JAPAN ? "japan" : "europe");
        const std::set<std::string> seen =
            RunTours(release == kvdata::JAPAN ? japan : europe, release, MenuTours(), release ? "_japan" : "");
        for (const char *wanted : {"1.4 modes", "1.50 course", "1.51 car", "1.40 menu", "1.74 menu", "1.75 table",
                                   "1.72 menu", "2.2 menu", "2.2 controller", "1.8 teams", "1.10 makers",
                                   "1.12 title strip", "1.16 lobby", "1.18 information", "pressed 1.50 cross",
                                   "pressed 2.2 circle", "pressed 2.2 cross"})
            EXPECT_TRUE(seen.count(wanted)) << wanted << " not checked";
    }
    // The table tells screens apart: the options' menu does not pass as the
    // garage's or the records' menu, and with its guide's rows wiped it
    // no longer passes as the menu (at most as the backdrop before it).
    const std::string out = scenario::OutFolder("screens_options");
    std::string menu;
    for (const std::string &file : scenario::Files(out)) {
        if (file.find("-2_2.png") == std::string::npos) continue;
        std::string view;
        if (kvscreens::Shows(*kvscreens::Find(2, 2), kvtext::LoadPng(out + "/" + file), kvdata::EUROPE, &view) &&
            view == "menu")
            menu = out + "/" + file;
    }
    ASSERT_FALSE(menu.empty()) << "no capture of the options' menu";
    kvtext::Picture picture = kvtext::LoadPng(menu);
    EXPECT_FALSE(kvscreens::Shows(*kvscreens::Find(1, 40), picture, kvdata::EUROPE));
    EXPECT_FALSE(kvscreens::Shows(*kvscreens::Find(1, 74), picture, kvdata::EUROPE));
    for (int y = 410; y < 470; ++y)
        for (int x = 0; x < picture.width; ++x) picture.pixels[(size_t)y * picture.width + x] = 0xFF000000u;
    std::string wiped;
    kvscreens::Shows(*kvscreens::Find(2, 2), picture, kvdata::EUROPE, &wiped);
    EXPECT_NE(wiped, "menu");
    printf("the table: %zu screens checked by their views, %zu words\n", kvscreens::ScreenCount(),
           kvscreens::WordCount());
}

// The same menus on the disc a player gets (its full-size courses).
TEST_F(ScreenTable, MenusOnThePlayersDisc) {
    const std::string disc = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "players_disc",
                                                        kvdata::FULL_SIZE_COURSE);
    RunTours(disc, kvdata::EUROPE, MenuTours(), "_players_disc");
}

// A game file saved from the main menu's card item on the release's disc,
// then written over: the extra trial unlocked in the player's entry and a
// grand prix record before the last event in the first slot (the grand prix menu then offers to
// continue), sealed again (the European layout's checksum, the Japanese
// layout's sum word 4 bytes lower with its records). Its name in `file`.
std::string CardWithTheExtraTrialAndARecord(const std::string &disc, int32_t release, std::string *file) {
    const std::string out = Fresh(std::string("screens_card") + (release == kvdata::JAPAN ? "_japan" : ""));
    std::string image = scenario::SavedGameFile(disc, out, file);
    if (image.empty()) return "";
    const bool japanese = release == kvdata::JAPAN;
    uint32_t flags;
    memcpy(&flags, &image[SAVE_AT_ENTRY + offsetof(EntryRecord, flags)], 4);
    flags |= 1;
    memcpy(&image[SAVE_AT_ENTRY + offsetof(EntryRecord, flags)], &flags, 4);
    scenario::PutSeriesRecord(image, release, 6, 6);
    // A car won in the grand prix in the garage's first place (team 2, maker
    // 0, car 0), the car that the extra trial's first maker offers.
    const int16_t won = 2 * 160;
    memcpy(&image[SAVE_AT_GARAGE - (japanese ? SAVE_JAPANESE_SHIFT : 0)], &won, sizeof won);
    scenario::SealGameFile(image, release);
    return image;
}

// The race modes' screens before their races, on both releases: the time
// attack's car screen started with Circle, the versus car screen left with
// Cross and entered again, its cars taken for both players (Circle on the
// first row and on the option), the course screen left with Cross back to
// the car screen and started with Circle; each to its loading screen and
// race.
TEST_F(ScreenTable, RaceModesCarAndCourseScreens) {
    const std::string versus = kToMainMenu + Downs(2) + "press circle 2:circle\nuntil 1.56 900\nwait 200\n";
    // Each player takes the list's first car and its first option.
    const std::string take_cars = "press circle\nwait 100\npress circle\nwait 200\npress circle\nwait 100\n"
                                  "press circle\nuntil 1.57 900\n";
    const std::vector<Tour> tours = {
        {"time_attack_race", kToMainMenu + kDown + "press circle\nuntil 1.50 600\nwait 100\npress circle\n"
                                                   "until 1.51 600\nwait 200\npress circle\nwait 100\npress circle\n"
                                                   "until 1.36 900\nuntil 1.53 3000\nwait 60\nquit\n"},
        {"versus", versus + "press cross\nuntil 1.4 600\nwait 100\npress start\nwait 60\n" + Downs(2) +
                       "press circle 2:circle\nuntil 1.56 900\nwait 200\n" + take_cars +
                       "wait 200\npress cross\nuntil 1.56 600\nwait 200\n" + take_cars +
                       "wait 200\npress circle\nuntil 1.36 900\nuntil 1.38 3000\nwait 60\nquit\n"},
    };
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release == kvdata::JAPAN ? "japan" : "europe");
        const std::string &disc = release == kvdata::JAPAN ? japan : europe;
        std::string file;
        const std::string card = CardWithTheExtraTrialAndARecord(disc, release, &file);
        ASSERT_FALSE(card.empty()) << "no game file saved";
        std::vector<Tour> with_card = tours;
        // The grand prix menu (the card's record to continue) left with
        // Cross, entered again and its record list opened with Circle.
        with_card.push_back({"grand_prix_menu",
                             kToMainMenu + "press circle\nuntil 1.6 600\nwait 100\npress cross\nuntil 1.4 600\n"
                                           "wait 100\npress start\nwait 60\npress circle\nuntil 1.6 600\nwait 100\n"
                                           "press circle\nuntil 1.14 600\nwait 150\nquit\n",
                             file, card});
        // The extra trial, the main menu's eighth item once unlocked: its
        // maker screen left with Cross, entered again and left through its
        // EXIT row with Circle; then OK on the first maker, whose row holds
        // the card's won car (the maker rows take the player's own cars,
        // never the car 39 that every maker starts with), its car screen
        // and the car with its first option to the loading screen and the
        // race.
        const std::string extra = Downs(7) + "press circle\nuntil 1.79 900\nwait 200\n";
        with_card.push_back({"extra_trial",
                             kToMainMenu + extra + "press cross\nuntil 1.4 600\nwait 100\npress start\nwait 60\n" +
                                 extra + kDown + "press circle\nuntil 1.4 600\nwait 100\nquit\n",
                             file, card});
        with_card.push_back({"extra_trial_race",
                             kToMainMenu + extra + "press circle\nuntil 1.80 900\nwait 200\npress circle\n"
                                                   "wait 100\npress circle\nuntil 1.36 900\nuntil 1.82 3000\n"
                                                   "wait 200\nquit\n",
                             file, card});
        const std::set<std::string> seen = RunTours(disc, release, with_card, release ? "_japan" : "");
        for (const char *wanted : {"1.6 menu", "pressed 1.6 cross", "pressed 1.6 circle", "1.79 course",
                                   "pressed 1.79 cross", "pressed 1.79 circle", "1.80 car", "pressed 1.80 circle",
                                   "1.82",
                                   "1.51 car", "1.56 car", "1.57 course", "1.36 loading", "pressed 1.51 circle",
                                   "pressed 1.56 cross", "pressed 1.56 circle", "pressed 1.57 cross",
                                   "pressed 1.57 circle"})
            EXPECT_TRUE(seen.count(wanted)) << wanted << " not checked";
    }
}

// The menus after earlier paths: after a time attack race to its results
// (and back through the course screen), after the title's demo race, and
// after the settings menu changed the aspect ratio and the dithering (the
// menus stay 4:3).
TEST_F(ScreenTable, MenusAfterARaceTheDemoAndSettings) {
    const std::string race = kToMainMenu + kDown + "press circle\nuntil 1.50 600\nwait 100\npress circle\n"
                                                   "until 1.51 600\nwait 100\nuntil 1.53 2000 circle every 100\n"
                                                   "until 1.21 8000 cross left\nwait 100\npress start\nwait 20\n"
                                                   "press circle\nuntil 1.54 3000\nwait 200\n"
                                                   "press circle\nwait 100\npress circle\nwait 100\npress circle\n"
                                                   "wait 100\n" + kDown + "press circle\nuntil 1.50 1000\nwait 150\n"
                                                   "press cross\n"
                                                   "until 1.4 600\nwait 100\npress start\nwait 60\n";
    const std::string demo = "screens\nuntil 1.4 900\nuntil 2.9 2000\nuntil 1.4 9000\nwait 30\npress start\nwait 60\n";
    const std::string settings = "settings escape down down down down right down down right escape\n";
    const std::vector<Tour> tours = {
        {"after_race", race + Downs(4) + "press circle\nuntil 1.74 600\nwait 100\n" + kDown +
                           "press circle\nwait 200\npress cross\nwait 200\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"after_demo", demo + Downs(6) + "press circle\nuntil 2.2 600\nwait 300\n" + Downs(2) +
                           "press circle\nwait 150\npress cross\nwait 150\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        // The game stands still while the settings menu is open: the
        // wait after it outlasts its keys, and the garage is entered and
        // left by presses repeated until its screens change, however long
        // the menu stood. Leaving the garage goes back to the title, which
        // waits for START.
        {"after_settings", kToMainMenu + settings + "wait 400\n" + Downs(3) +
                               "press circle\nuntil 1.40 600\nuntil 1.64 600 circle every 60\n"
                               "until 1.40 900 cross every 60\nwait 200\npress cross\nuntil 1.4 600\nwait 100\npress start\n"
                               "wait 60\n" + kDown +
                               "press circle\nuntil 1.50 600\nwait 100\npress circle\nuntil 1.51 600\nwait 200\n"
                               "press cross\nuntil 1.50 600\nwait 100\nquit\n"},
    };
    const std::set<std::string> seen = RunTours(europe, kvdata::EUROPE, tours, "");
    for (const char *wanted : {"1.54", "1.75 table", "2.2 sound", "1.40 menu", "1.51 car"})
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string &s) { return s.rfind(wanted, 0) == 0; }))
            << wanted << " not checked";
}

// A grand prix series of three events in a row, each screen checked at
// every visit: the information screen, the race with its pause panel
// opened (its rows read, the cursor moved to the last row and back, the
// race resumed), the replay, the results, the screen between events, the
// question after the second event answered NO, the entry lobby with its
// values, the new car's screens and the next notice and information
// screen. (Stopping a series and continuing it through the card is
// LeaveAndContinue's.)
std::string GrandPrixSeries(bool japanese) {
    std::string script = "screens\nuntil 1.4 900\nwait 30\npress start\nwait 60\npress circle\nuntil 0.2 600\n"
                         "wait 60\npress start\nuntil 1.8 900\nwait 100\n";
    for (int event = 1; event <= 3; ++event) {
        const std::string n = std::to_string(event);
        if (event > 1) {
            // START skips the new car's showcase (when the event earned
            // one); its option screen and the notice take Circle.
            script += "until 1.16 6000 circle every 100\nwait 60\ncapture lobby_" + n + "\n";
            script += "until 1.18 6000 start circle every 100\n";
        } else {
            script += std::string("until 1.18 3000 circle every ") + (japanese ? "60" : "100") + "\n";
        }
        script += "wait 100\ncapture info_" + n + "\npress circle\nuntil 1.47 1500\n"
                  "until race 2.300 3000 cross left\npress start\nwait 20\ncapture pause_" + n + "\n" + kDown +
                  "capture pause_quit_" + n + "\npress up\nwait 10\npress start\nwait 20\ncapture resumed_" + n +
                  "\nuntil 1.48 20000 cross left\nwait 200\ncapture results_" + n + "\n";
        if (event == 2) script += "until 1.43 4000 circle every 100\nwait 150\ncapture question\n"
                                  "press down\nwait 20\npress start\n";
    }
    return script + "wait 200\nquit\n";
}

TEST_F(ScreenTable, GrandPrixSeriesOfThreeEvents) {
    struct Release {
        int32_t release;
        const char *name;
    };
    const Release releases[] = {{kvdata::EUROPE, "grand_prix_series"}, {kvdata::JAPAN, "grand_prix_series_japan"}};
    std::vector<std::pair<std::string, scenario::Running *>> runs;
    for (const Release &r : releases) {
        const std::string out = Fresh(r.name);
        runs.push_back({out, scenario::Start(r.release == kvdata::JAPAN ? japan : europe,
                                             GrandPrixSeries(r.release == kvdata::JAPAN), out)});
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(releases[k].name);
        const std::string &out = runs[k].first;
        const Outcome o = scenario::Finish(runs[k].second);
        kvtest::WriteFile(out + "/log.txt", o.run.err);
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        // The first two events earn their replays (the places they reach
        // with the pause on the way).
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 18}, {1, 47}, {1, 22}, {1, 48}, {1, 16}, {1, 18}, {1, 47}, {1, 22},
                                           {1, 48}, {1, 43}, {1, 16}, {1, 18}, {1, 47}, {1, 48}}));
        std::vector<std::string> views, tried;
        EXPECT_TRUE(kvscreens::EveryScreenShows(out, o, releases[k].release, &views));
        EXPECT_TRUE(kvscreens::GuideButtonsWork(out, o, &tried));
        EXPECT_TRUE(scenario::NoDamageLogged(o.run.err));
        for (int event = 1; event <= 3; ++event) {
            const std::string n = std::to_string(event);
            SCOPED_TRACE("event " + n);
            // The pause panel: its rows read (RESUME, QUIT) with the cursor
            // on the first row; Down moves the cursor to QUIT (its sprite
            // leaves the first row for the second); the race runs on after
            // it.
            for (const auto &[capture, row] : {std::pair<std::string, int>{"pause_" + n, 0}, {"pause_quit_" + n, 1}}) {
                const std::string png = out + "/" + capture + ".png";
                const kvrace::RaceState state = kvrace::ReadRaceState(png);
                EXPECT_EQ(state.job_state, 47) << capture;
                EXPECT_EQ(state.paused, 1) << capture;
                EXPECT_EQ(state.pause_row, row) << capture;
            }
            const kvtext::Picture open = kvtext::LoadPng(out + "/pause_" + n + ".png"),
                                  quit = kvtext::LoadPng(out + "/pause_quit_" + n + ".png");
            EXPECT_TRUE(kvrace::PausePanelShows(open, kvrace::ReadRaceState(out + "/pause_" + n + ".png")));
            auto cursor_cell = [](const kvtext::Picture &p, int y) {
                std::vector<uint32_t> cell;
                for (int r = y; r < y + 8; ++r)
                    for (int c = 136; c < 144; ++c) cell.push_back(p.pixels[(size_t)r * p.width + c]);
                return cell;
            };
            EXPECT_NE(cursor_cell(open, 106), cursor_cell(quit, 106)) << "the cursor stayed on RESUME";
            EXPECT_NE(cursor_cell(open, 116), cursor_cell(quit, 116)) << "no cursor on QUIT";
            const kvrace::RaceState resumed = kvrace::ReadRaceState(out + "/resumed_" + n + ".png");
            EXPECT_EQ(resumed.paused, 0);
            EXPECT_TRUE(kvrace::PausePanelShows(kvtext::LoadPng(out + "/resumed_" + n + ".png"), resumed));
            // The results' board: the event's place and total.
            const std::vector<kvtext::Line> results =
                kvtext::ReadLines(kvtext::LoadPng(out + "/results_" + n + ".png"), kvfonts::LineFont(), 13);
            EXPECT_TRUE(kvtext::Shows(results, "*RESULT")) << kvtext::Joined(results);
            EXPECT_TRUE(kvtext::Shows(results, "*TOTAL")) << kvtext::Joined(results);
            int places = 0;
            for (const char *place : {"* 1st", "* 2nd", "* 3rd", "* 4th", "* 5th", "* 6th", "* 7th", "* 8th"})
                places += kvtext::Shows(results, place);
            EXPECT_EQ(places, 1) << kvtext::Joined(results);
        }
        // Three events on three courses.
        std::set<int> courses;
        for (int event = 1; event <= 3; ++event)
            courses.insert(kvrace::ReadRaceState(out + "/pause_" + std::to_string(event) + ".png").course);
        EXPECT_EQ(courses.size(), 3u);
    }
}

// The garage's and the records' screens on both releases, each checked at
// every visit with the buttons its guide names pressed: the garage's menu,
// the car view, the team choice (left with Cross), the name entry before
// saving (a character typed and taken back, then END), the garage's card
// menu (left with Cross), the emblem editor with its question and the
// emblem choice it opens; the records' best laps on the second course,
// the record car of the first rank and back, and the totals' table.
TEST_F(ScreenTable, GarageAndRecordsScreens) {
    const std::string garage =
        kToMainMenu + Downs(3) +
        "press circle\nuntil 1.40 600\nwait 150\npress circle\nuntil 1.64 600\nwait 300\n"
        "press circle\nuntil 1.66 600\nwait 300\npress cross\nuntil 1.64 900\nwait 300\n" + kDown +
        "press circle\nuntil 1.28 600\nwait 150\npress circle\nwait 60\ncapture typed\npress cross\nwait 60\n"
        "capture erased\npress up\nwait 10\npress right\nwait 10\npress right\nwait 10\npress circle\n"
        "until 1.72 600\nwait 300\npress cross\nuntil 1.64 900\nwait 300\npress cross\nuntil 1.40 900\nwait 150\n" +
        kDown + "press circle\nuntil 3.5 600\nwait 200\npress circle\nwait 150\npress up\nwait 10\npress circle\n"
                "until 1.70 600\nwait 300\npress right\nwait 100\npress circle\nuntil 3.5 900\nwait 200\nquit\n";
    const std::string records =
        kToMainMenu + Downs(4) +
        "press circle\nuntil 1.74 600\nwait 100\n" + kDown +
        "press circle\nuntil 1.75 600\nwait 200\npress right\nwait 100\npress circle\nwait 100\npress circle\n"
        "until 1.77 600\nwait 300\npress circle\nuntil 1.75 900\nwait 200\npress cross\nuntil 1.74 600\nwait 100\n" +
        kDown + "press circle\nuntil 1.75 600\nwait 200\npress cross\nuntil 1.74 600\nwait 100\npress cross\n"
                "until 1.4 600\nwait 100\nquit\n";
    const std::vector<Tour> tours = {{"garage_screens", garage}, {"records_screens", records}};
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release == kvdata::JAPAN ? "japan" : "europe");
        const char *suffix = release == kvdata::JAPAN ? "_japan" : "";
        const std::set<std::string> seen = RunTours(release == kvdata::JAPAN ? japan : europe, release, tours, suffix);
        for (const char *wanted :
             {"1.40 menu", "1.64 view", "1.66 choice", "1.28 name entry", "1.72 garage", "3.5 editor", "3.5 question",
              "1.70 from the editor", "1.75 table", "1.77 car", "pressed 1.40 circle", "pressed 1.64 circle",
              "pressed 1.64 cross", "pressed 1.66 cross", "pressed 1.28 circle", "pressed 1.28 cross",
              "pressed 1.72 cross", "pressed 3.5 circle", "pressed 1.70 circle", "pressed 1.75 circle",
              "pressed 1.75 cross", "pressed 1.77 circle"})
            EXPECT_TRUE(seen.count(wanted)) << wanted << " not checked";
        // The name entry's window shows the name with the typed character
        // in front; Cross then blanks the character after it (the cursor's)
        // and steps back.
        const std::string out = scenario::OutFolder(std::string("screens_garage_screens") + suffix);
        auto name = [&](const char *capture) {
            for (const kvtext::Line &l :
                 kvtext::ReadLines(kvtext::LoadPng(out + "/" + capture + ".png"), kvfonts::Font8x16()))
                if (l.y >= 100 && l.y < 132 && l.x >= 208) return l.text;
            return std::string();
        };
        auto letters = [](const std::string &text) { return std::count_if(text.begin(), text.end(), ::isgraph); };
        const std::string typed = name("typed"), erased = name("erased");
        EXPECT_EQ(typed.substr(0, 1), "0") << typed;
        EXPECT_EQ(letters(erased), letters(typed) - 1) << typed << " then " << erased;
        EXPECT_EQ(erased.substr(0, 1), "0") << erased;
    }
}

} // namespace
