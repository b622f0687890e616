// The whole program on a generated disc, the way a player meets it: each
// scenario runs korvane-pc headless (CPU rasterizer, audio-clocked) with a
// scripted controller and checks the screens (job pairs) it passes, the
// pictures it captures at named points and, run twice, that the VRAM after
// every field hashes the same. Captures stay in scenario_out/<scenario>/
// under the working folder.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/ui/entry_screen.h"
#include "game/render3d/course_backdrop.h"
#include "game/saves/save_data.h"
#include "game/ui/course_map.h"
#include "game_data.h"
#include "game_course_art.h"
#include "game_fonts.h"
#include "game_menu_art.h"
#include "game_pictures.h"
#include "race_data.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "test_course.h"
#include "text_reader.h"
#include "test_util.h"
#include "whole_disc.h"

namespace {

using scenario::JobPair;
using scenario::NoDamageLogged;
using scenario::OutFolder;
using scenario::TimeOf;
using scenario::Outcome;
using scenario::PassedThrough;
using scenario::PngSize;
using scenario::Report;

// Runs the program on `disc` with `script`; captures go to `out`, the
// per-field hashes to `hashes` when given.
Outcome Play(const std::string &disc, const std::string &script, const std::string &out,
             const std::string &hashes = "", std::vector<std::string> extra = {}) {
    if (!hashes.empty()) extra.insert(extra.begin(), "KV7_FRAME_HASHES=" + hashes);
    return scenario::Play(disc, script, out, extra);
}

void ExpectCaptures(const std::string &out, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        const std::pair<int, int> size = PngSize(out + "/" + name + ".png");
        EXPECT_EQ(size.first, 320) << name;
        EXPECT_GE(size.second, 240) << name;
    }
}

// The lines a capture shows in a font of the generated disc.
std::vector<kvtext::Line> Read(const std::string &png, const kvtext::Font &font, int pitch = 0) {
    return kvtext::ReadLines(kvtext::LoadPng(png), font, pitch);
}

// The number of colours a capture shows (1 for a blank screen).
size_t Colours(const std::string &png) {
    std::vector<uint32_t> pixels = kvtext::LoadPng(png).pixels;
    std::sort(pixels.begin(), pixels.end());
    return (size_t)(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
}

// The result rows of a results screen: the times of the rows "*LAP<n>" in
// order and of the row "*TOTAL" (-1 when missing). The rows are the 12 x
// 24 font's, a letter every 13 pixels.
struct ResultTimes {
    std::vector<long> laps;
    long total = -1;
};
ResultTimes ResultRows(const std::vector<kvtext::Line> &lines) {
    ResultTimes t;
    for (const kvtext::Line &l : lines) {
        char label[16] = {}, time[16] = {};
        if (sscanf(l.text.c_str(), "*%15s %15s", label, time) != 2) continue;
        if (strncmp(label, "LAP", 3) == 0) t.laps.push_back(TimeOf(time));
        if (strcmp(label, "TOTAL") == 0) t.total = TimeOf(time);
    }
    return t;
}
constexpr int kRowPitch = 13;      // the result rows' letter step
constexpr int kRecordPitch = 6;    // the record tables' fixed advance
constexpr int kMessagePitch = 7;   // the help texts' advance
constexpr int kMessagePitchJapanese = 11;   // in the Japanese layout

// The rows of a results screen (0 to 11 from the top, a row every 28 lines
// from line 96) that show a board's frame: the font's frame pieces
// (kvfonts::LineFramePiece), not letters. A row's 22 places stand a place
// every 13 pixels from x 17; a place shows a piece on a line where its 12
// pixels are of one colour, which is not the colour two lines above them.
// The pieces blink one by one, as letters do: a frame row is one that shows
// a piece in at least half of its places on one of its lines.
std::vector<int> FrameRows(const kvtext::Picture &p) {
    constexpr int kFirstX = 17, kTop = 96, kRowStep = 28, kRowH = 24, kRows = 12, kPlaces = 22, kPieceW = 12;
    auto at = [&p](int x, int y) { return p.pixels[(size_t)(y * p.width + x)]; };
    std::vector<int> rows;
    if (p.width < kFirstX + kRowPitch * kPlaces || p.height < kTop + kRowStep * kRows) return rows;
    for (int row = 0; row < kRows; ++row) {
        int most = 0;
        for (int y = kTop + kRowStep * row; y < kTop + kRowStep * row + kRowH; ++y) {
            int pieces = 0;
            for (int k = 0; k < kPlaces; ++k) {
                const int x0 = kFirstX + kRowPitch * k;
                bool piece = true;
                for (int x = x0; x < x0 + kPieceW && piece; ++x) piece = at(x, y) == at(x0, y) && at(x, y) != at(x, y - 2);
                pieces += piece ? 1 : 0;
            }
            most = std::max(most, pieces);
        }
        if (2 * most >= kPlaces) rows.push_back(row);
    }
    return rows;
}

struct GameScenarios : ::testing::Test {
    static std::string europe, japan;
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-scenario");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
        japan = kvdata::WriteWholeGameDisc(discs->path, kvdata::JAPAN, "japan");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
};
std::string GameScenarios::europe, GameScenarios::japan;
kvtest::TempDir *GameScenarios::discs;

// Boot: the start-up logo while the sound set and the save data load, the
// opening movie (the generated disc has no movie stream, so the game goes
// straight on), the title over the main menu waiting for START (its logo
// slid up, the sky bright, the prompt on), and the mode column after START,
// which reads the modes' names. Two runs give the same VRAM after every
// field.
TEST_F(GameScenarios, BootToTheMainMenu) {
    const std::string script = "wait 200\n"
                               "capture logo\n"
                               "until 1.4 900\n"
                               "wait 500\n"
                               "capture title\n"
                               "press start\n"
                               "wait 60\n"
                               "capture menu\n"
                               "quit\n";
    const std::string out = OutFolder("boot");
    const Outcome first = Play(europe, script, out, out + "/hashes1.txt");
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    EXPECT_TRUE(PassedThrough(first.jobs, {{1, 2}, {2, 3}, {1, 3}, {1, 4}}));
    ExpectCaptures(out, {"logo", "title", "menu"});
    // The logo and the title show their pictures: a blank screen is one
    // colour, the logo's box, border and words at least three more.
    EXPECT_GE(Colours(out + "/logo.png"), 4u);
    EXPECT_GE(Colours(out + "/title.png"), 4u);
    const std::vector<kvtext::Line> menu = Read(out + "/menu.png", kvfonts::Font8x16());
    for (const char *mode : {"GRAND PRIX", "TIME ATTACK", "VS BATTLE", "GARAGE", "RECORDS", "SAVE AND LOAD", "OPTIONS"})
        EXPECT_TRUE(kvtext::Shows(menu, mode)) << mode << " not on the main menu, which reads:\n" << kvtext::Joined(menu);
    Report("boot", first, 50);

    const Outcome second = Play(europe, script, out, out + "/hashes2.txt");
    ASSERT_EQ(second.run.status, 0) << second.run.err;
    const std::string hashes = kvtest::ReadFile(out + "/hashes1.txt");
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), first.fields) << "one hash a field";
    EXPECT_TRUE(hashes == kvtest::ReadFile(out + "/hashes2.txt")) << "the two runs' frame hashes differ";

    // The Japanese release boots the same way.
    const std::string japan_out = OutFolder("boot_japan");
    const Outcome japanese = Play(japan, "until 1.4 900\nwait 60\npress start\nwait 30\ncapture menu\nquit\n", japan_out);
    ASSERT_EQ(japanese.run.status, 0) << japanese.run.err;
    EXPECT_TRUE(PassedThrough(japanese.jobs, {{1, 2}, {1, 3}, {1, 4}}));
    EXPECT_TRUE(kvtext::Shows(Read(japan_out + "/menu.png", kvfonts::Font8x16()), "TIME ATTACK"));
}

// A screen the script waits for that never comes ends the run with status 3
// and says where the game is; a bad script stops the start with status 2.
TEST_F(GameScenarios, AWaitThatIsNotMetEndsTheRun) {
    const Outcome o = Play(europe, "until 1.50 200\nquit\n", OutFolder("unmet"));
    EXPECT_EQ(o.run.status, 3) << o.run.err;
    EXPECT_NE(o.run.err.find("play: line 1: job 1.50 not reached in 200 fields; the game is at job "),
              std::string::npos)
        << o.run.err;

    // A script with a bad line does not start the game.
    const std::string out = OutFolder("bad_script");
    const Outcome bad = Play(europe, "press start\njump 3\n", out);
    EXPECT_EQ(bad.run.status, 2) << bad.run.err;
    EXPECT_NE(bad.run.err.find("KV7_PAD_SCRIPT: " + out + "/script.txt: line 2: unknown command \"jump\""),
              std::string::npos)
        << bad.run.err;
}

// Time attack from the main menu (the mode column's second item): the
// course screen with the generated course's map, the car screen with the
// player's first car, the race's loading and its start.
const char *const kTimeAttackToTheRace = "until 1.4 900\n"
                                         "wait 30\n"
                                         "press start\n"
                                         "wait 60\n"
                                         "press down\n"
                                         "wait 10\n"
                                         "press circle\n"
                                         "until 1.50 600\n"
                                         "wait 60\n"
                                         "capture course\n"
                                         "press circle\n"
                                         "until 1.51 600\n"
                                         "wait 60\n"
                                         "capture car\n"
                                         "wait 40\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                                         "wait 100\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                                         "until 1.53 2000\n"
                                         "wait 300\n"
                                         "capture race_start\n";
// Half a minute of the race, driven round the circle with the accelerator
// and a steady left lock.
const char *const kMidRace = "hold cross left 1500\n"
                             "capture race\n";
// On to the results: the three laps driven out, the replay after the race
// left with START, the results' lap record, total record and menu steps
// confirmed; the menu's cursor on its first line (the race again).
const char *const kRaceToTheResults = "until 1.21 8000 cross left\n"
                                      "wait 100\n"
                                      "press start\n"
                                      "wait 20\n"
                                      "press circle\n"
                                      "until 1.54 3000\n"
                                      "wait 200\n"
                                      "capture results\n"
                                      "press circle\nwait 100\npress circle\nwait 100\npress circle\nwait 100\n";
const std::string kDown = "press down\nwait 10\n";

using scenario::EmptyCard;

// Left alone on the title, the game runs its attract race (the main menu's
// first idle timeout) and comes back to the title: the demo's cars and
// course stay behind in work memory, under what the front end reads next.
const char *const kAfterTheAttractRace = "until 1.4 900\n"
                                         "until 2.9 2000\n"
                                         "until 1.4 9000\n";

// The whole time attack: the race to its finish, the results (a new lap
// and total record on an empty table), the results' second line back to the
// course screen, whose second item opens the memory-card dialog: the save
// to the card in port 1 confirmed, the dialog left to the course screen and
// the program quit. Two runs, each on an empty card, give the same VRAM
// after every field and the same card file. A third run on that card, which
// the start-up reads: the record table, which shows the record at once (it
// differs from the table of a run on an empty card), the main menu's card
// item loading the card again, and the record table unchanged.
TEST_F(GameScenarios, TimeAttackRecordSavedToACardAndLoaded) {
    const std::string script = std::string(kTimeAttackToTheRace) + kMidRace + kRaceToTheResults + kDown +
                               "press circle\n"
                               "until 1.50 1000\n"
                               "wait 100\n" + kDown +
                               "press circle\n"
                               "until 1.72 600\n"
                               "wait 100\n"
                               "capture card\n"
                               "press circle\n"          // save
                               "wait 300\n"              // the card is checked
                               "press left\nwait 10\npress circle\n"   // to the card in port 1: yes
                               "wait 300\n"
                               "capture saved\n"
                               "press circle\n"
                               "wait 150\n" + kDown +
                               "press circle\n"          // leave
                               "until 1.50 600\n"
                               "wait 60\n"
                               "quit\n";
    const std::string out = OutFolder("time_attack");
    const std::string runs[2] = {OutFolder("time_attack/1"), OutFolder("time_attack/2")};
    Outcome first;
    long best_lap = -1;
    for (int k = 0; k < 2; ++k) {
        const std::string card = EmptyCard(runs[k]);
        const Outcome o = Play(europe, script, runs[k], runs[k] + "/hashes.txt");
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {1, 49}, {1, 50}, {1, 51}, {1, 35}, {1, 36}, {1, 53}, {1, 21},
                                           {1, 22}, {1, 23}, {1, 54}, {1, 50}, {1, 71}, {1, 72}, {1, 50}}));
        ExpectCaptures(runs[k], {"course", "car", "race_start", "race", "results", "card", "saved"});
        // The results read the three laps and the total as the game writes
        // times, the total their sum, both records new on an empty table.
        const std::vector<kvtext::Line> results = Read(runs[k] + "/results.png", kvfonts::LineFont(), kRowPitch);
        const ResultTimes times = ResultRows(results);
        ASSERT_EQ(times.laps.size(), 3u) << kvtext::Joined(results);
        for (long lap : times.laps) EXPECT_GT(lap, 0) << kvtext::Joined(results);
        EXPECT_EQ(times.total, times.laps[0] + times.laps[1] + times.laps[2]) << kvtext::Joined(results);
        // They are the race's own times (the game's state at the capture).
        const kvrace::RaceState raced = kvrace::ReadRaceState(runs[k] + "/results.png");
        ASSERT_GE(raced.lap_times.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(times.laps[i], raced.lap_times[i]) << "lap " << i + 1;
        EXPECT_EQ(times.total, raced.time);
        EXPECT_TRUE(kvtext::Shows(results, "*RESULT")) << kvtext::Joined(results);
        EXPECT_TRUE(kvtext::Shows(results, "NEW!!")) << kvtext::Joined(results);
        // The board's frame: its top row, the row under the stage and its
        // foot show the font's frame pieces, not letters.
        EXPECT_EQ(FrameRows(kvtext::LoadPng(runs[k] + "/results.png")), (std::vector<int>{0, 2, 10}));
        if (k == 0) best_lap = *std::min_element(times.laps.begin(), times.laps.end());
        // The card dialog types its help text in the message font.
        const std::vector<kvtext::Line> help = Read(runs[k] + "/card.png", kvfonts::MessageFont(kvdata::EUROPE),
                                                    kMessagePitch);
        ASSERT_EQ(help.size(), 2u) << kvtext::Joined(help);
        EXPECT_EQ(help[0].text.rfind("MENU HELP ", 0), 0u) << kvtext::Joined(help);
        EXPECT_EQ(kvdata::HelpWording(atoi(help[0].text.c_str() + 10)), help[0].text + "\n" + help[1].text);
        const std::vector<std::string> files = scenario::Files(card);
        ASSERT_EQ(files.size(), 1u) << "one game file on the card";
        EXPECT_GT(kvtest::ReadFile(card + "/" + files[0]).size(), 0u);
        if (k == 0) {
            first = o;
            Report("time attack", o, 50);
            continue;
        }
        const std::string hashes = kvtest::ReadFile(runs[0] + "/hashes.txt");
        EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), first.fields) << "one hash a field";
        EXPECT_TRUE(hashes == kvtest::ReadFile(runs[1] + "/hashes.txt")) << "the two runs' frame hashes differ";
        EXPECT_TRUE(kvtest::ReadFile(runs[0] + "/bu00/" + files[0]) == kvtest::ReadFile(card + "/" + files[0]))
            << "the two runs saved different data";
    }

    // The record table (records, the mode column's fifth item; its second
    // line, the lap records; the rows), the way back to the title, the card
    // item (the sixth) with its load (the second line) from port 1, and the
    // record table again.
    const std::string to_records = "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown +
                                   "press circle\nuntil 1.74 600\nwait 150\n" + kDown +
                                   "press circle\nuntil 1.75 600\nwait 150\npress circle\nwait 150\n";
    const std::string load = to_records + "capture before\n"
                                          "press cross\nwait 100\npress cross\nwait 100\npress cross\n"
                                          "until 1.4 600\nwait 30\npress start\nwait 60\n" +
                             kDown + kDown + kDown + kDown + kDown +
                             "press circle\nuntil 1.72 600\nwait 100\n"
                             "press up\nwait 10\npress up\nwait 10\npress circle\n"   // load
                             "wait 300\n"
                             "press left\nwait 10\npress circle\n"   // from the card in port 1: yes
                             "wait 300\n"
                             "capture loaded\n"
                             "press circle\nwait 150\n" + kDown + kDown +
                             "press circle\n" +                      // leave
                             to_records + "capture after\nquit\n";
    const Outcome loaded = Play(europe, load, runs[0]);
    ASSERT_EQ(loaded.run.status, 0) << loaded.run.err;
    EXPECT_TRUE(PassedThrough(loaded.jobs, {{1, 4}, {1, 74}, {1, 75}, {1, 4}, {1, 71}, {1, 72}, {1, 4}, {1, 74},
                                            {1, 75}}));
    ExpectCaptures(runs[0], {"before", "loaded", "after"});
    EXPECT_TRUE(kvtest::ReadFile(runs[0] + "/before.png") == kvtest::ReadFile(runs[0] + "/after.png"))
        << "the card's load changed a record table that the start-up had read from it";
    // The lap records' table: the start-up has read the card, so already
    // before the menu's load the saved record is on top, the race's best lap
    // under the default name.
    const std::vector<kvtext::Line> before = Read(runs[0] + "/before.png", kvfonts::Font8x16(), kRecordPitch);
    const std::vector<kvtext::Line> after = Read(runs[0] + "/after.png", kvfonts::Font8x16(), kRecordPitch);
    ASSERT_EQ(before.size(), 5u) << kvtext::Joined(before);
    ASSERT_EQ(after.size(), 5u) << kvtext::Joined(after);
    char top[32];
    snprintf(top, sizeof top, "%02ld'%02ld\"%03ld TAVRO!!!", best_lap / 60000, best_lap / 1000 % 60, best_lap % 1000);
    EXPECT_EQ(before[0].text, top) << kvtext::Joined(before);
    EXPECT_EQ(after[0].text, top) << kvtext::Joined(after);
    Report("record loaded", loaded, 50);
    const std::string empty_out = OutFolder("time_attack/empty");
    EmptyCard(empty_out);
    const Outcome empty = Play(europe, to_records + "capture before\nquit\n", empty_out);
    ASSERT_EQ(empty.run.status, 0) << empty.run.err;
    EXPECT_FALSE(kvtest::ReadFile(empty_out + "/before.png") == kvtest::ReadFile(runs[0] + "/before.png"))
        << "the record table at start-up shows the same with and without the card";
    // Without the card the game's own five records, the first of which the
    // saved record pushed to the second line.
    const std::vector<kvtext::Line> own = Read(empty_out + "/before.png", kvfonts::Font8x16(), kRecordPitch);
    ASSERT_EQ(own.size(), 5u) << kvtext::Joined(own);
    EXPECT_FALSE(kvtext::Shows(own, "TAVRO!!!")) << kvtext::Joined(own);
    EXPECT_EQ(before[1].text, own[0].text) << "the saved record goes before the first of the table";
    (void)out;
}

// A time attack read off its pictures: the course screen's numbers; after
// the start orbit the start signal counting down and the in-car view (its
// own car not drawn, the signal's lamps flashing green), then the view
// button and a short drive: the chase view, the player's car in its colour
// in the lower middle with the road before it and the sky above, and the
// HUD's lap list, speed and gear those of the race's records; the
// tachometer's needle without a trail, also after twelve seconds more. What
// each check expects comes from the game's state at the capture (which car,
// which view). Run twice, the same VRAM after every field; then once on the
// Japanese release.
TEST_F(GameScenarios, TimeAttackRaceReadOffThePicture) {
    const std::string race = std::string(kTimeAttackToTheRace) +
                             "wait 20\ncapture countdown\nwait 80\ncapture in_car\npress triangle\nhold cross 24\n"
                             "hold cross left 8\nhold cross 16\n"
                             "capture chase\nhold cross left 600\ncapture driven\nhold square 30\n"
                             "capture braking\nquit\n";
    OutFolder("race_picture");
    const std::string runs[2] = {OutFolder("race_picture/1"), OutFolder("race_picture/2")};
    for (int k = 0; k < 2; ++k) {
        EmptyCard(runs[k]);
        const Outcome o = Play(europe, race, runs[k], runs[k] + "/hashes.txt");
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        if (k == 1) {
            EXPECT_TRUE(kvtest::ReadFile(runs[0] + "/hashes.txt") == kvtest::ReadFile(runs[1] + "/hashes.txt"))
                << "the two runs' frame hashes differ";
            break;
        }
        Report("race picture", o, 50);
        // The car screen before the race shows the chosen car in its colour:
        // the screen loads it into car slot 0, the slot of car 0's model set.
        // No car goes without its dimension record on the way.
        const std::string car_png = runs[k] + "/car.png";
        const kvrace::RaceState shown = kvrace::ReadRaceState(car_png);
        ASSERT_EQ(shown.job_state, 51) << "the time attack's car screen";
        ASSERT_FALSE(shown.car.empty());
        EXPECT_GE(shown.car[0].file, 18) << "a car package";
        EXPECT_GT(kvrace::CountBody(kvtext::LoadPng(car_png), {0, 160, 320, 96}, kvart::CarColour(shown.car[0].file)),
                  600);
        EXPECT_EQ(o.run.err.find("has no dimension record"), std::string::npos) << o.run.err;
        // The course screen's panel, in the small digits: the laps, the
        // course's figure, and the records of an empty card (the best total
        // and the best lap), as the game writes them ("00;00<000").
        std::string panel;
        for (const kvtext::Line &l : Read(runs[k] + "/course.png", kvfonts::HudSmallFont()))
            for (char ch : l.text + "/")
                if (ch != ' ') panel += ch;
        EXPECT_EQ(panel, "3/3120/04'15\"765/01'24\"765/");
        const std::vector<kvtext::Line> captions = Read(runs[k] + "/course.png", kvfonts::LabelFont());
        for (const char *caption : {"LAPS", "LEN", "TOTAL", "LAP"})
            EXPECT_TRUE(kvtext::Shows(captions, caption)) << caption << " in\n" << kvtext::Joined(captions);
        for (const char *name : {"in_car", "chase"}) {
            const std::string png = runs[k] + "/" + name + ".png";
            const kvrace::RaceState state = kvrace::ReadRaceState(png);
            ASSERT_EQ(state.kind, 0) << name << ": a time attack";
            ASSERT_EQ(state.car.size(), 1u) << name;
            EXPECT_EQ(state.car[0].in_car, std::string(name) == "in_car" ? 1 : 0) << name;
            EXPECT_TRUE(kvrace::ShowsARace(kvtext::LoadPng(png), {0, 0, 320, 256}, state.car[0],
                                           kvrace::StartSignalArea(state, kvdata::EUROPE)))
                << name;
            EXPECT_TRUE(kvrace::HudShows(kvtext::LoadPng(png), state, state.car[0], kvdata::EUROPE)) << name;
        }
        // The chase camera's car whole, also once driven on and braking:
        // nothing of the ground under it drawn over its back half.
        for (const char *name : {"chase", "driven", "braking"}) {
            const std::string png = runs[k] + "/" + name + ".png";
            const kvrace::RaceState state = kvrace::ReadRaceState(png);
            ASSERT_EQ(state.car.size(), 1u) << name;
            EXPECT_TRUE(kvrace::ChaseCarShowsWhole(kvtext::LoadPng(png), {0, 0, 320, 256}, state.car[0])) << name;
        }
        // The chase view shows the car's boot near and large, with the number
        // of its package on it (by its plate's colour).
        const std::string chase_png = runs[k] + "/chase.png";
        EXPECT_TRUE(kvrace::NumberPlateShows(kvtext::LoadPng(chase_png), {60, 200, 190, 56},
                                             kvrace::ReadRaceState(chase_png).car.at(0).file));
        // The car's tail and brake lamps, on this course lit only by the
        // brake: dark in the chase view, red once the brake is held.
        for (const char *name : {"chase", "braking"}) {
            const std::string png = runs[k] + "/" + name + ".png";
            EXPECT_TRUE(kvrace::TailLampsShow(kvtext::LoadPng(png), {0, 0, 320, 256}, kvrace::ReadRaceState(png)))
                << name;
        }
        EXPECT_EQ(kvrace::ReadRaceState(runs[k] + "/braking.png").car.at(0).braking, 1) << "the brake held";
        // The start signal over the top of the picture: in the countdown its
        // outer lamps red, once the race is under way flashing green.
        for (const char *name : {"countdown", "in_car"}) {
            const std::string png = runs[k] + "/" + name + ".png";
            EXPECT_TRUE(kvrace::StartSignalShows(kvtext::LoadPng(png), kvrace::ReadRaceState(png), kvdata::EUROPE))
                << name;
        }
        // The race screen is not cleared once the start's letterbox has
        // opened: the course's backdrop covers it, so the tachometer's
        // needle leaves no trail over its dial (at (236, 172), the gear's
        // window at (290, 220)), also after twelve seconds through the gears.
        for (const char *name : {"in_car", "chase", "driven"})
            EXPECT_TRUE(kvrace::DialShowsOneNeedle(kvtext::LoadPng(runs[k] + "/" + name + ".png"), {236, 172, 76, 60},
                                                   {290, 220, 12, 12}))
                << name;
    }

    // The Japanese release reads the same: 240 lines, its HUD 16 lines
    // higher, its race started later (the start's timing at 60 fields a
    // second).
    const std::string japan_out = OutFolder("race_picture_japan");
    EmptyCard(japan_out);
    const Outcome japanese = Play(japan,
                                  std::string(kTimeAttackToTheRace) +
                                      "wait 90\ncapture countdown\nwait 110\ncapture in_car\npress triangle\n"
                                      "hold cross 24\nhold cross left 8\n"
                                      "hold cross 16\ncapture chase\nquit\n",
                                  japan_out);
    ASSERT_EQ(japanese.run.status, 0) << japanese.run.err;
    for (const char *name : {"in_car", "chase"}) {
        const std::string png = japan_out + "/" + name + ".png";
        const kvrace::RaceState state = kvrace::ReadRaceState(png);
        ASSERT_EQ(state.kind, 0) << name << ": a time attack";
        ASSERT_EQ(state.car.size(), 1u) << name;
        EXPECT_EQ(state.car[0].in_car, std::string(name) == "in_car" ? 1 : 0) << name;
        const kvtext::Picture picture = kvtext::LoadPng(png);
        EXPECT_EQ(picture.height, 240) << name;
        EXPECT_TRUE(
            kvrace::ShowsARace(picture, {0, 0, 320, 240}, state.car[0], kvrace::StartSignalArea(state, kvdata::JAPAN)))
            << name;
        EXPECT_TRUE(kvrace::HudShows(picture, state, state.car[0], kvdata::JAPAN)) << name;
        EXPECT_TRUE(kvrace::DialShowsOneNeedle(picture, {236, 156, 76, 60}, {290, 204, 12, 12})) << name;
        if (!state.car[0].in_car) {
            EXPECT_TRUE(kvrace::ChaseCarShowsWhole(picture, {0, 0, 320, 240}, state.car[0]));
        }
    }
    for (const char *name : {"countdown", "in_car"}) {
        const std::string png = japan_out + "/" + name + ".png";
        EXPECT_TRUE(kvrace::StartSignalShows(kvtext::LoadPng(png), kvrace::ReadRaceState(png), kvdata::JAPAN))
            << name;
    }
}

// The course index and the first racing car's package file of a capture's
// state ("course <index> ..." and "car 0 <file> ..."); -1 when missing.
struct ChosenState {
    int32_t course = -1, file = -1;
};
ChosenState ChosenOf(const std::string &png) {
    ChosenState s;
    const std::string text = kvtest::ReadFile(png.substr(0, png.size() - 4) + ".txt");
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        int a = 0, b = 0;
        if (sscanf(line.c_str(), "course %d", &a) == 1) s.course = a;
        if (sscanf(line.c_str(), "car %d %d", &a, &b) == 2 && a == 0) s.file = b;
        at = end + 1;
    }
    return s;
}

// What a font reads inside an area of a capture, its lines joined by blanks.
std::string TextIn(const std::string &png, kvrace::Area a, const kvtext::Font &font) {
    const kvtext::Picture p = kvtext::LoadPng(png);
    if (a.x < 0 || a.y < 0 || a.x + a.w > p.width || a.y + a.h > p.height) return "(outside the picture)";
    kvtext::Picture area;
    area.width = a.w;
    area.height = a.h;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) area.pixels.push_back(p.pixels[(size_t)((a.y + y) * p.width + a.x + x)]);
    std::string text;
    for (const kvtext::Line &l : kvtext::ReadLines(area, font)) text += (text.empty() ? "" : " ") + l.text;
    return text;
}

// The course screens show the chosen course's emblem beside its panel, at
// (22, 228), 32 x 64: the course's name in the label font over its number
// (tests/game_pictures.h). The time attack's course screen steps through
// the four choices a new player has; choice n runs course {0, 4, 2, 1}[n]
// (the course order), which the capture's state holds, and shows emblem n.
// Run twice, the same VRAM after every field; the Japanese release shows
// the first choice the same.
TEST_F(GameScenarios, CourseScreensShowTheChosenCourse) {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\npress circle\n"
                         "until 1.50 600\nwait 60\ncapture course_1\n";
    for (int n = 2; n <= 4; ++n) script += "press right\nwait 60\ncapture course_" + std::to_string(n) + "\n";
    script += "quit\n";
    // Per course index (the state), the emblem's name and number.
    const struct {
        int32_t course;
        const char *name, *number;
    } kShown[] = {{0, "CITY", "1"}, {4, "COAST", "2"}, {2, "HILLS", "3"}, {1, "LAKE", "4"}};
    const kvrace::Area kEmblem = {22, 228, 32, 64};
    auto expect_emblem = [&](const std::string &png) {
        const int32_t course = ChosenOf(png).course;
        const auto *row =
            std::find_if(std::begin(kShown), std::end(kShown), [&](const auto &r) { return r.course == course; });
        ASSERT_NE(row, std::end(kShown)) << png << ": course " << course;
        EXPECT_EQ(TextIn(png, kEmblem, kvfonts::LabelFont()), row->name) << png;
        EXPECT_EQ(TextIn(png, kEmblem, kvfonts::LargeFont(kvpictures::kCourseNumberEm)), row->number) << png;
    };
    OutFolder("course_screens");
    const std::string runs[2] = {OutFolder("course_screens/1"), OutFolder("course_screens/2")};
    for (int k = 0; k < 2; ++k) {
        EmptyCard(runs[k]);
        const Outcome o = Play(europe, script, runs[k], runs[k] + "/hashes.txt");
        ASSERT_EQ(o.run.status, 0) << o.run.err;
    }
    EXPECT_TRUE(kvtest::ReadFile(runs[0] + "/hashes.txt") == kvtest::ReadFile(runs[1] + "/hashes.txt"))
        << "the two runs' frame hashes differ";
    std::vector<int32_t> courses;
    for (int n = 1; n <= 4; ++n) {
        const std::string png = runs[0] + "/course_" + std::to_string(n) + ".png";
        courses.push_back(ChosenOf(png).course);
        expect_emblem(png);
    }
    EXPECT_EQ(courses, (std::vector<int32_t>{0, 4, 2, 1})) << "the choices stepped through";
    // The course map: the course's outline in the map's colour (255, 222,
    // 127, half over the backdrop) at the map points of its segments (x /
    // 384 and z / 192 from the course's map origin, on the screen's 512
    // lines), none inside the ring. The generated circle is small at the
    // map's scale (see tests/test_course.h).
    const kvcourse::Course &circle = kvcourse::TestCourse(kvcourse::CIRCLE);
    auto outline = [](const kvtext::Picture &p, int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
        const uint32_t c = p.pixels[(size_t)(y * p.width + x)];
        return (c & 0xFF) > 150 && (c >> 8 & 0xFF) > 100 && (c >> 16 & 0xFF) < 140;
    };
    for (int n = 1; n <= 4; ++n) {
        const std::string png = runs[0] + "/course_" + std::to_string(n) + ".png";
        const kvtext::Picture p = kvtext::LoadPng(png);
        const int32_t course = courses[(size_t)n - 1];
        const int32_t x0 = course_map_origins[course][0], y0 = course_map_origins[course][1];
        int32_t on = 0;
        double cx = 0, cz = 0;
        for (const kvdata::TrackSegment &s : circle.segments) {
            on += outline(p, x0 + s.x / 384, y0 - s.z / 192) ? 1 : 0;
            cx += s.x, cz += s.z;
        }
        const int32_t count = (int32_t)circle.segments.size();
        EXPECT_GE(on * 10, count * 9) << png << ": " << on << " of " << count << " segments on the outline";
        cx /= count, cz /= count;
        EXPECT_FALSE(outline(p, x0 + (int32_t)cx / 384, y0 - (int32_t)cz / 192)) << png << ": the ring's inside";
    }

    const std::string japan_out = OutFolder("course_screens_japan");
    EmptyCard(japan_out);
    const Outcome japanese = Play(japan, "until 1.4 900\nwait 60\npress start\nwait 60\npress down\nwait 10\n"
                                         "press circle\nuntil 1.50 600\nwait 60\ncapture course\nquit\n",
                                  japan_out);
    ASSERT_EQ(japanese.run.status, 0) << japanese.run.err;
    expect_emblem(japan_out + "/course.png");
}

// The car screens show the chosen car's number as the fourth icon of the
// grid of car figures (draw_spec_grid), at (240, 168), 16 x 32: the car data's number byte +
// 1 (a generated package's (file - 18) / 20 mod 4, + 1). The time attack's
// car screen steps through the first three cars of the player's list, the
// versus screen's first player shows the first two; the Japanese release's
// time attack shows the first. Run twice, the same VRAM after every field.
TEST_F(GameScenarios, CarScreensShowTheChosenCarsNumber) {
    const std::string to_the_car = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\npress circle\n"
                                   "until 1.50 600\nwait 60\npress circle\nuntil 1.51 600\nwait 60\ncapture car_1\n";
    const std::string time_attack = to_the_car + "press right\nwait 90\ncapture car_2\npress right\nwait 90\n"
                                                 "capture car_3\nquit\n";
    // The versus item needs the second controller.
    const std::string versus = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\npress down\n"
                               "wait 10\npress circle 2:circle\nuntil 1.56 900\nwait 90\ncapture car_1\n"
                               "press right\nwait 90\ncapture car_2\nquit\n";
    // Per package file (the state), the number shown.
    const struct {
        int32_t file;
        const char *number;
    } kShown[] = {{357, "1"}, {377, "2"}, {397, "3"}};
    const kvrace::Area kNumberIcon = {240, 168, 16, 32};
    auto expect_number = [&](const std::string &png, int32_t file) {
        EXPECT_EQ(ChosenOf(png).file, file) << png << ": the list's cars in order";
        const auto *row =
            std::find_if(std::begin(kShown), std::end(kShown), [&](const auto &r) { return r.file == file; });
        ASSERT_NE(row, std::end(kShown)) << png;
        EXPECT_EQ(TextIn(png, kNumberIcon, kvfonts::LargeFont(kvpictures::kCarNumberEm)), row->number) << png;
    };
    OutFolder("car_screens");
    const std::string runs[2] = {OutFolder("car_screens/1"), OutFolder("car_screens/2")};
    for (int k = 0; k < 2; ++k) {
        EmptyCard(runs[k]);
        const Outcome o = Play(europe, time_attack, runs[k], runs[k] + "/hashes.txt");
        ASSERT_EQ(o.run.status, 0) << o.run.err;
    }
    EXPECT_TRUE(kvtest::ReadFile(runs[0] + "/hashes.txt") == kvtest::ReadFile(runs[1] + "/hashes.txt"))
        << "the two runs' frame hashes differ";
    for (int n = 1; n <= 3; ++n) expect_number(runs[0] + "/car_" + std::to_string(n) + ".png", kShown[n - 1].file);

    const std::string versus_out = OutFolder("car_screens_versus");
    EmptyCard(versus_out);
    const Outcome o = Play(europe, versus, versus_out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(kvrace::ReadRaceState(versus_out + "/car_1.png").job_state, 56) << "the versus car screen";
    for (int n = 1; n <= 2; ++n) expect_number(versus_out + "/car_" + std::to_string(n) + ".png", kShown[n - 1].file);

    const std::string japan_out = OutFolder("car_screens_japan");
    EmptyCard(japan_out);
    const Outcome japanese = Play(japan, to_the_car + "quit\n", japan_out);
    ASSERT_EQ(japanese.run.status, 0) << japanese.run.err;
    expect_number(japan_out + "/car_1.png", kShown[0].file);
}

// The time attack's car screen after the attract race: the screen draws
// its car from the first frame on while the car's package is read, and the
// attract race's car in that slot lay where the main menu read the front
// end since; that car is no longer drawn (it drew the front end's bytes as
// packets, which painted boxes over the fonts and pictures in VRAM). The
// car screen reads as after a fresh start.
TEST_F(GameScenarios, TimeAttackCarScreenAfterTheAttractRace) {
    const std::string out = OutFolder("car_screen_after_attract");
    EmptyCard(out);
    const Outcome o = Play(europe,
                           std::string(kAfterTheAttractRace) +
                               "wait 30\npress start\nwait 60\npress down\nwait 10\npress circle\n"
                               "until 1.50 600\nwait 60\npress circle\nuntil 1.51 600\nwait 60\ncapture car\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {2, 9}, {1, 3}, {1, 4}, {1, 50}, {1, 51}}));
    EXPECT_TRUE(NoDamageLogged(o.run.err));
    const std::string png = out + "/car.png";
    EXPECT_EQ(ChosenOf(png).file, 357);
    EXPECT_EQ(TextIn(png, {240, 168, 16, 32}, kvfonts::LargeFont(kvpictures::kCarNumberEm)), "1");
    const std::vector<kvtext::Line> rows = Read(png, kvfonts::LabelFont());
    EXPECT_TRUE(kvtext::Shows(rows, "EXIT")) << kvtext::Joined(rows);
    Report("car screen after the attract race", o, 50);
}

// The generated courses have their tunnels where the game darkens the
// backdrop: under a tunnel exactly the segments whose fade level is above
// 0, on every course.
TEST(GeneratedDisc, TunnelsWhereTheGameDarkensTheBackdrop) {
    for (int32_t course = 0; course < kvdata::RACE_COURSES; ++course) {
        CourseIndex = (int16_t)course;
        const std::vector<kvart::Tunnel> tunnels = kvart::Tunnels(course);
        int32_t dark = 0;
        for (int32_t segment = 0; segment < kvcourse::kSegments; ++segment) {
            const bool under = std::any_of(tunnels.begin(), tunnels.end(), [&](const kvart::Tunnel &t) {
                return segment >= t.first && segment < t.end;
            });
            const int32_t level = course_fade_level(segment);
            dark += level > 0;
            EXPECT_EQ(under, level > 0) << "course " << course << " segment " << segment << ": level " << level;
        }
        EXPECT_EQ(dark > 0, course_fade_table[course] != nullptr) << "course " << course;
    }
    CourseIndex = 0;
}

// A time attack on course 0 driven round two laps, a capture every 20
// fields, the first lap in one view and the second in the other. Where the
// state has the car in a tunnel, the game has darkened the backdrop (the
// sky) to black: above the road the tunnel's roof, walls or portal show
// instead. The in-car camera rides low: within 40 segments of the far mouth
// (the cars drive towards lower segments) it sees out through the mouth,
// where the backdrop stays dark until the car reaches the ramp, so those
// captures are not read. Well away from the tunnels the chase camera shows
// the sky as before (the in-car camera, below the walls' tops, sees a wall
// where the car runs wide).
TEST_F(GameScenarios, TimeAttackThroughTheTunnels) {
    constexpr int32_t kCaptures = 120, kNearMouth = 40, kOpen = 100;
    std::string script = std::string(kTimeAttackToTheRace) + "press triangle\nhold cross 24\nhold cross left 8\n";
    for (int32_t k = 0; k < kCaptures; ++k) {
        if (k == kCaptures / 2) script += "press triangle\n";
        script += "hold cross left 20\ncapture lap_" + std::to_string(k) + "\n";
    }
    const std::string out = OutFolder("tunnels");
    EmptyCard(out);
    const Outcome o = Play(europe, script + "quit\n", out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    int32_t in_tunnel[2] = {0, 0}, open = 0;
    for (int32_t k = 0; k < kCaptures; ++k) {
        const std::string png = out + "/lap_" + std::to_string(k) + ".png";
        const kvrace::RaceState state = kvrace::ReadRaceState(png);
        ASSERT_EQ(state.kind, 0) << png << ": a time attack";
        ASSERT_EQ(state.course, 0) << png;
        ASSERT_EQ(state.car.size(), 1u) << png;
        const kvrace::CarState &car = state.car[0];
        bool inside = false, near = false;
        for (const kvart::Tunnel &t : kvart::Tunnels(state.course)) {
            const int32_t from = car.in_car ? t.first + kNearMouth : t.first;
            inside = inside || (car.segment >= from && car.segment < t.end);
            near = near || (car.segment >= t.first - kOpen && car.segment < t.end + kOpen);
        }
        const kvtext::Picture picture = kvtext::LoadPng(png);
        if (inside) {
            ++in_tunnel[car.in_car ? 1 : 0];
            EXPECT_TRUE(kvrace::AboveTheRoadShows(picture, {0, 0, 320, 256}, true))
                << png << ": segment " << car.segment << (car.in_car ? ", in the car" : ", chasing");
        } else if (!near && !car.in_car) {
            ++open;
            EXPECT_TRUE(kvrace::AboveTheRoadShows(picture, {0, 0, 320, 256}, false))
                << png << ": segment " << car.segment << (car.in_car ? ", in the car" : ", chasing");
        }
    }
    EXPECT_GE(in_tunnel[0], 3) << "captures chasing the car in a tunnel";
    EXPECT_GE(in_tunnel[1], 2) << "captures in the car in a tunnel";
    EXPECT_GE(open, 20) << "captures on the open course";
}

// From the results, their menu's first line: the race again, which races
// the cars still loaded.
TEST_F(GameScenarios, TimeAttackRaceAgainFromTheResults) {
    const std::string out = OutFolder("time_attack_again");
    EmptyCard(out);
    const Outcome o = Play(europe,
                           std::string(kTimeAttackToTheRace) + kMidRace + kRaceToTheResults +
                               "press circle\nuntil 1.53 2000\nhold cross 200\ncapture again\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 53}, {1, 21}, {1, 22}, {1, 23}, {1, 54}, {1, 35}, {1, 36}, {1, 53}}));
    ExpectCaptures(out, {"again"});
    Report("race again", o, 50);
}

// Versus from the main menu (the mode column's third item) to its race:
// both players confirm their cars, the course, laps and computer cars.
std::string VersusToTheRace() {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\n"
                         "press down\nwait 10\npress down\nwait 10\npress circle\n"
                         "until 1.55 900\n";
    for (int i = 0; i < 16; ++i) script += "wait 80\npress circle 2:circle\n";
    return script + "until 1.38 900\n";
}

// Versus on the split screen for 30 seconds; the pause panel (START) and its
// last line leave the race for the results, whose last line goes back to
// the main menu.
TEST_F(GameScenarios, VersusOnTheSplitScreen) {
    // Both players to the chase view once the race is under way, a little
    // way down the road; then the race stands until the pause.
    const std::string script =
        VersusToTheRace() +
        "wait 400\npress triangle 2:triangle\nhold cross 2:cross 50\ncapture versus_chase\n"
        "wait 1030\ncapture versus\n"
        "press start\nwait 30\ncapture paused\npress down\nwait 10\npress down\nwait 10\npress start\n"
        "until 1.58 600\nwait 200\ncapture left\npress down\nwait 10\npress down\nwait 10\npress circle\n"
        "until 1.4 600\nquit\n";
    const std::string out = OutFolder("versus");
    const Outcome o = Play(europe, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {1, 55}, {1, 56}, {1, 57}, {1, 35}, {1, 36}, {1, 38}, {1, 23},
                                       {1, 58}, {1, 3}, {1, 4}}));
    ExpectCaptures(out, {"versus_chase", "versus", "paused", "left"});
    // Each half shows its own player's car before the road under the sky,
    // and its own player's place, lap, speed and gear.
    const kvrace::RaceState state = kvrace::ReadRaceState(out + "/versus_chase.png");
    ASSERT_EQ(state.car.size(), 2u) << "the two players' cars";
    const kvtext::Picture chase = kvtext::LoadPng(out + "/versus_chase.png");
    for (int half = 0; half < 2; ++half) {
        EXPECT_EQ(state.car[(size_t)half].in_car, 0) << half;
        EXPECT_TRUE(kvrace::ShowsARace(chase, {0, 128 * half, 320, 128}, state.car[(size_t)half],
                                       kvrace::StartSignalArea(state, kvdata::EUROPE)))
            << "half " << half;
        EXPECT_TRUE(kvrace::SplitHudShows(chase, state, half, kvdata::EUROPE)) << "half " << half;
    }
    EXPECT_FALSE(kvtest::ReadFile(out + "/versus.png") == kvtest::ReadFile(out + "/paused.png"))
        << "the pause panel did not show";
    Report("versus", o, 50);
}

// The pause panel in each racing mode, in both releases: the race paused
// at its 300th frame shows the panel's header and rows, read back in the
// label font (the grand prix has no row to race again), and the cursor on
// the row the game holds at the capture, which Down and Up move within the
// rows. START takes the chosen row: the first goes on with the race, the
// panel gone, and the panel opens again on its first row; the second races
// again (the grand prix: retires, ranked last, to its results); the third
// leaves the race for the results.
TEST_F(GameScenarios, PausePanelShowsItsRowsAndTakesTheChosenOne) {
    struct Mode {
        const char *name;
        std::function<std::string(bool japanese)> to_the_race;
        int race, again, results;   // job states of mode 1: the race, the race again (-1 none), the results
    };
    const Mode modes[] = {
        {"time_attack", [](bool) { return std::string(kTimeAttackToTheRace); }, 53, 52, 54},
        {"grand_prix",
         [](bool japanese) {
             return scenario::GrandPrixToItsInfoScreen(japanese) + "press circle\nuntil 1.47 1500\n";
         },
         47, -1, 48},
        {"versus", [](bool) { return VersusToTheRace(); }, 38, 37, 58},
    };
    const std::string open = "until race 2.300 3000\npress start\nwait 20\n";
    const std::string panel = open + "capture open\n" + kDown + "capture down1\n" + kDown + "capture down2\n" + kDown +
                              "capture down3\npress up\nwait 10\ncapture up\npress up\nwait 10\npress up\nwait 10\n"
                              "press start\nwait 20\ncapture resumed\nwait 80\npress start\nwait 20\n"
                              "capture reopened\n" + kDown + "press start\n";
    for (const Mode &m : modes) {
        const bool again = m.again >= 0;
        const int last = again ? 2 : 1;
        // The captures and the rows they show the cursor on (-1: the panel
        // closed).
        std::vector<std::pair<std::string, int>> captures = {
            {"open", 0},      {"down1", 1},     {"down2", last}, {"down3", last},
            {"up", last - 1}, {"resumed", -1},  {"reopened", 0}};
        // The race again's new race paused once more, its last row taken.
        std::string after = panel;
        if (again) {
            after += open + kDown + kDown + "capture last\npress start\n";
            captures.push_back({"last", 2});
        }
        after += "until 1." + std::to_string(m.results) + " 3000\nwait 60\ncapture results\nquit\n";
        for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
            const bool japanese = release == kvdata::JAPAN;
            const std::string out = OutFolder(std::string("pause_") + m.name + (japanese ? "_japan" : ""));
            SCOPED_TRACE(out);
            EmptyCard(out);
            const Outcome o = Play(japanese ? japan : europe, m.to_the_race(japanese) + after, out);
            ASSERT_EQ(o.run.status, 0) << o.run.err;
            std::vector<JobPair> jobs = {{1, m.race}};
            if (again) jobs.insert(jobs.end(), {{1, m.again}, {1, m.race}});
            jobs.insert(jobs.end(), {{1, 23}, {1, m.results}});
            EXPECT_TRUE(PassedThrough(o.jobs, jobs));

            for (const auto &[capture, row] : captures) {
                const std::string png = out + "/" + capture + ".png";
                const kvrace::RaceState state = kvrace::ReadRaceState(png);
                EXPECT_EQ(state.job_state, m.race) << capture;
                EXPECT_EQ(state.paused, row >= 0 ? 1 : 0) << capture;
                if (row >= 0) EXPECT_EQ(state.pause_row, row) << capture;
                EXPECT_TRUE(kvrace::PausePanelShows(kvtext::LoadPng(png), state)) << capture;
            }
            // Going on, the race runs again.
            EXPECT_GT(kvrace::ReadRaceState(out + "/resumed.png").start,
                      kvrace::ReadRaceState(out + "/open.png").start);
            // Left or retired: no race time; the grand prix ranks the player last.
            const kvrace::RaceState results = kvrace::ReadRaceState(out + "/results.png");
            EXPECT_EQ(results.time, -1);
            if (!again) {
                ASSERT_FALSE(results.car.empty());
                EXPECT_EQ(results.car[0].place, results.cars - 1);
            }
        }
    }
}

// START in a race is taken from the countdown on, but not while the race's
// fade word runs: for 30 frames from the start's cue a little after the
// start (frame 195 at 50 Hz, the European release; 230 at 60 Hz, the
// Japanese), as for 15 frames after the panel opens and 30 after it
// closes. Before the cue START pauses the race; just after it, it does not,
// the fade word counting down from 30 a frame at a time; once the 30 frames
// are over, it does again.
TEST_F(GameScenarios, StartIsNotTakenForThirtyFramesFromTheStartsCue) {
    const struct {
        int32_t release;
        int go, cue;   // the frames of the start and of its cue
    } rates[] = {{kvdata::EUROPE, 176, 195}, {kvdata::JAPAN, 211, 230}};
    constexpr int kCueFade = 30;
    auto until = [](int frame) { return "until race 2." + std::to_string(frame) + " 3000\npress start\nwait 10\n"; };
    for (const auto &r : rates) {
        const bool japanese = r.release == kvdata::JAPAN;
        SCOPED_TRACE(japanese ? "Japanese" : "European");
        const std::string &disc = japanese ? japan : europe;
        const std::string early_out = OutFolder(japanese ? "start_guard_early_japan" : "start_guard_early");
        const std::string out = OutFolder(japanese ? "start_guard_japan" : "start_guard");
        const Outcome early =
            Play(disc, std::string(kTimeAttackToTheRace) + until(r.go + 1) + "capture early\nquit\n", early_out);
        const Outcome o = Play(disc,
                               std::string(kTimeAttackToTheRace) + until(r.cue + 1) + "capture refused\n" +
                                   until(r.cue + kCueFade + 1) + "capture taken\nquit\n",
                               out);
        ASSERT_EQ(early.run.status, 0) << early.run.err;
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        const kvrace::RaceState before = kvrace::ReadRaceState(early_out + "/early.png");
        EXPECT_EQ(before.paused, 1);
        EXPECT_LT(before.start, r.cue);
        const kvrace::RaceState refused = kvrace::ReadRaceState(out + "/refused.png");
        EXPECT_EQ(refused.paused, 0);
        EXPECT_GT(refused.start, r.cue);
        EXPECT_EQ(refused.guard, kCueFade - (refused.start - r.cue));
        EXPECT_EQ(kvrace::ReadRaceState(out + "/taken.png").paused, 1);
    }
}

// The boot once in a window on the GPU renderer (run under Xvfb by its own
// CTest entry; skipped where there is no X display), with the settings menu
// opened over the running game by its scripted keys: a setting changed
// (full screen), the menu closed, the game resumed to the script's end.
TEST_F(GameScenarios, BootInAWindowWithTheSettingsMenu) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no X display";
    const std::string out = OutFolder("boot_window");
    const std::string config = out + "/config";
    const Outcome o = Play(europe,
                           "wait 40\ncapture logo\nuntil 1.4 900\nwait 60\npress start\nwait 60\ncapture menu\n"
                           "wait 50\nquit\n",
                           out, "",
                           {"NUBO_HEADLESS", "SDL_VIDEO_DRIVER=x11", "KV7_CONFIG_HOME=" + config,
                            "KV7_SETTINGS_SCRIPT=escape@120,down@125,enter@130,escape@140"});
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_NE(o.run.err.find("SDL_GPU with driver"), std::string::npos) << "the GPU renderer draws\n" << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 2}, {2, 3}, {1, 3}, {1, 4}}));
    for (const char *name : {"logo", "menu"}) EXPECT_GE(PngSize(out + "/" + name + ".png").first, 320) << name;
    const size_t opened = o.run.err.find("settings: open at present 120 ");
    const size_t closed = o.run.err.find("settings: close at present 140 ");
    const size_t quit = o.run.err.find("play: field " + std::to_string(o.fields) + " quit");
    ASSERT_NE(opened, std::string::npos) << o.run.err;
    ASSERT_NE(closed, std::string::npos) << o.run.err;
    EXPECT_LT(opened, closed);
    EXPECT_LT(closed, quit) << "the game goes on after the menu closes\n" << o.run.err;
    EXPECT_NE(o.run.err.find(" quit 0", closed), std::string::npos) << o.run.err;
    EXPECT_NE(kvtest::ReadFile(config + "/korvane.toml").find("fullscreen = true\n"), std::string::npos);
    Report("boot in a window", o, 50);
}

// Time attack in a window on the GPU renderer (run under Xvfb by the same
// CTest entry): the settings menu opened by its scripted keys over the
// running race, a setting changed (full screen) and saved, the menu closed
// and the race resumed, still racing when the script quits.
TEST_F(GameScenarios, TimeAttackInAWindowWithTheSettingsMenu) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no X display";
    const std::string out = OutFolder("time_attack_window");
    const std::string config = out + "/config";
    EmptyCard(out);
    // Paced in real time, a slow renderer can drop the fields of a short
    // press: every button is held for 12 fields here.
    std::string script = kTimeAttackToTheRace;
    for (size_t at = 0; (at = script.find("press ", at)) != std::string::npos;) {
        script.replace(at, 6, "hold ");
        at = script.find('\n', at);
        script.insert(at, " 12");
    }
    // The menu opens by the script's keys once the race has run two seconds.
    const Outcome o = Play(europe,
                           script + "hold cross left 100\nsettings escape down enter escape\n"
                                    "hold cross left 200\ncapture resumed\nquit\n",
                           out, "", {"NUBO_HEADLESS", "SDL_VIDEO_DRIVER=x11", "KV7_CONFIG_HOME=" + config});
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_NE(o.run.err.find("SDL_GPU with driver"), std::string::npos) << "the GPU renderer draws\n" << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {1, 49}, {1, 50}, {1, 51}, {1, 35}, {1, 36}, {1, 53}}));
    EXPECT_EQ(o.jobs.back(), JobPair(1, 53)) << "the race goes on to the script's end";
    ExpectCaptures(out, {"race_start", "resumed"});
    const size_t race = o.run.err.find("job 1.53");
    ASSERT_NE(race, std::string::npos) << o.run.err;
    const size_t opened = o.run.err.find("settings: open at present ", race);
    ASSERT_NE(opened, std::string::npos) << "the menu did not open over the race\n" << o.run.err;
    const size_t closed = o.run.err.find("settings: close at present ", opened);
    const size_t quit = o.run.err.find("play: field " + std::to_string(o.fields) + " quit");
    ASSERT_NE(closed, std::string::npos) << o.run.err;
    EXPECT_LT(closed, quit) << "the race goes on after the menu closes\n" << o.run.err;
    EXPECT_NE(o.run.err.find(" quit 0", closed), std::string::npos) << o.run.err;
    EXPECT_NE(kvtest::ReadFile(config + "/korvane.toml").find("fullscreen = true\n"), std::string::npos);
    Report("time attack in a window", o, 50);
}

TEST_F(GameScenarios, GrandPrixToItsFirstRace) {
    const std::string script = scenario::GrandPrixToItsInfoScreen() + "capture grand_prix\nquit\n";
    const std::string out = OutFolder("grand_prix");
    EmptyCard(out);
    const Outcome o = Play(europe, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {1, 5}, {0, 2}, {1, 8}, {1, 12}, {1, 10}, {1, 16}, {1, 17}, {1, 18}}));
    ExpectCaptures(out, {"grand_prix"});
    // A new series races its first event first: level 0's course, the
    // first of the course order ("CITY 1"), on the course panel and the
    // level's row.
    const std::vector<kvtext::Line> labels = Read(out + "/grand_prix.png", kvfonts::LabelFont());
    EXPECT_TRUE(kvtext::Shows(labels, "CITY FORWARD")) << kvtext::Joined(labels);
    EXPECT_FALSE(kvtext::Shows(labels, "COAST")) << kvtext::Joined(labels);
    // The menu's items, each alone on its line.
    for (const char *item : {"START", "CAR", "RETIRE"})
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const kvtext::Line &l) { return l.text == item; }))
            << item << " in\n" << kvtext::Joined(labels);
    Report("grand prix", o, 50);
}

// A grand prix after the attract race, in both releases: the main menu
// takes the hub's base after the front end's module, which it reads again
// at the work base, not after the module of the demo that ran before (much
// shorter), so the grand prix's cars, loaded at the hub's base, lie above
// the course ring that its information screen reads after its own module.
// The first race loads and starts with the player's car intact.
TEST_F(GameScenarios, GrandPrixAfterTheAttractRace) {
    std::string script = std::string(kAfterTheAttractRace) +
                         "wait 30\npress start\nwait 60\npress circle\nuntil 0.2 900\nwait 60\npress start\n"
                         "until 1.8 900\nwait 100\n";
    for (int i = 0; i < 11; ++i) script += "press circle\nwait 100\n";
    script += "until 1.18 3000 circle every 60\nwait 100\npress circle\nuntil 1.47 1500\nwait 300\n"
              "capture race\nquit\n";
    const struct {
        const std::string &disc;
        const char *name;
        int rate;
    } releases[] = {{europe, "grand_prix_after_attract", 50}, {japan, "grand_prix_after_attract_japan", 60}};
    scenario::Running *runs[2];
    std::string outs[2];
    for (int k = 0; k < 2; ++k) {
        outs[k] = OutFolder(releases[k].name);
        EmptyCard(outs[k]);
        runs[k] = scenario::Start(releases[k].disc, script, outs[k]);
    }
    for (int k = 0; k < 2; ++k) {
        const Outcome o = scenario::Finish(runs[k]);
        SCOPED_TRACE(releases[k].name);
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        if (o.run.status != 0) continue;
        EXPECT_TRUE(PassedThrough(o.jobs, {{2, 9}, {1, 3}, {1, 4}, {1, 5}, {1, 10}, {1, 18}, {1, 36}, {1, 47}}));
        EXPECT_TRUE(NoDamageLogged(o.run.err));
        const kvrace::RaceState race = kvrace::ReadRaceState(outs[k] + "/race.png");
        EXPECT_EQ(race.kind, 1) << "a grand prix race";
        EXPECT_EQ(race.cars, 8);
        ASSERT_EQ(race.car.size(), 8u);
        EXPECT_GE(race.car[0].file, 18) << "the player's car package";
        EXPECT_EQ(race.course, 0) << "not the first event's course";
        Report(releases[k].name, o, releases[k].rate);
    }
}

// How many of the menus' backdrop colours (those the images use) show in
// the image's rectangle on screen.
size_t BackdropColoursShown(const kvtext::Picture &p, const kvmenuart::BackdropImage &image) {
    const std::vector<uint16_t> colours = kvmenuart::BackdropColours();
    std::vector<bool> seen(colours.size(), false);
    for (int y = image.y; y < image.y + image.h && y < p.height; ++y)
        for (int x = image.x; x < image.x + image.w && x < p.width; ++x)
            for (size_t k = 1; k < colours.size(); ++k)
                if (kvrace::IsColour(p.pixels[(size_t)(y * p.width + x)], colours[k])) seen[k] = true;
    return (size_t)std::count(seen.begin(), seen.end(), true);
}

// The grand prix's entry art: the team choice's opening shows the menus'
// backdrop (its image and its dot logo), the team and maker choices show
// the picture
// of the choice under the cursor (the icon sheets' pictures, each with its
// name), the notice screens the team's scene pictures (the first only its
// title strip), and the race's loading screen its word pictures and race
// icon, each read back through the text reader.
TEST_F(GameScenarios, GrandPrixChoicePicturesAndLoadingWords) {
    // The team choice opens with the menus' backdrop: its script shows an
    // image and the dot logo a few frames in every 80 fields, so a capture
    // every 2 fields over the first 80 meets them.
    constexpr int kBackdropCaptures = 40;
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\n"
                         "until 0.2 600\nwait 60\npress start\nuntil 1.8 900\n";
    for (int i = 0; i < kBackdropCaptures; ++i) script += "wait 2\ncapture backdrop" + std::to_string(i) + "\n";
    script += "wait 20\npress circle\nwait 100\ncapture team\n";
    for (int i = 1; i < 11; ++i) {
        script += "press circle\nwait 100\n";
        if (i == 2) script += "capture notice\n";
        if (i == 4) script += "capture maker\n";
        if (i == 8) script += "capture scene\n";
    }
    script += "until 1.18 600\nwait 100\npress circle\nuntil 1.36 600\nwait 450\ncapture loading\nquit\n";
    const std::string out = OutFolder("grand_prix_art");
    EmptyCard(out);
    const Outcome o = Play(europe, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    // The backdrop's first image (image set 0 starts with it) in the
    // backdrop's colours: its band's thirteen and the outline and lines.
    // Its script also runs the dot logo (kind 3) a few frames in every 80
    // fields: the dot's face colour shows in the frames whose state names
    // kind 3, some twenty dots at least (a dot's face is 56 pixels) in one
    // of them, and in no frame of another kind.
    size_t most = 0;
    int32_t most_dots = 0, logo_frames = 0;
    for (int i = 0; i < kBackdropCaptures; ++i) {
        const std::string png = out + "/backdrop" + std::to_string(i) + ".png";
        const kvtext::Picture p = kvtext::LoadPng(png);
        ASSERT_EQ(p.width, 320);
        most = std::max(most, BackdropColoursShown(p, kvmenuart::kBackdropImages[0]));
        const kvrace::RaceState state = kvrace::ReadRaceState(png);
        const int32_t dots = kvrace::Count(p, {0, 0, p.width, p.height},
                                           [](uint32_t rgba) { return kvrace::IsColour(rgba, kvmenuart::kDotFace); });
        if (state.backdrop_scene == 1 && state.backdrop_kind == 3) {
            ++logo_frames;
            most_dots = std::max(most_dots, dots);
        } else {
            EXPECT_EQ(dots, 0) << png << ": the dot's colour in a frame of backdrop kind " << state.backdrop_kind;
        }
    }
    EXPECT_EQ(most, 15u) << "the backdrop's image did not show";
    EXPECT_GE(logo_frames, 4) << "the script's two rows of kind 3 in 80 fields";
    EXPECT_GE(most_dots, 1000) << "the dot logo did not show";
    // The picture panel's names: one of the screen's four choices. The
    // notice's scene names the team chosen, under the grand prix's title.
    struct Panel {
        const char *capture;
        int job_state, first_sheet;
    };
    std::string team;
    for (const Panel &p : {Panel{"team", 8, 0}, Panel{"maker", 10, 4}}) {
        const std::string png = out + "/" + p.capture + ".png";
        EXPECT_EQ(kvtest::ReadFile(out + "/" + p.capture + ".txt").rfind("job 1 " + std::to_string(p.job_state) + "\n", 0),
                  0u)
            << p.capture;
        const std::vector<kvtext::Line> lines = Read(png, kvmenuart::SheetFont());
        int shown = 0;
        const std::vector<kvtext::Line> labels = Read(png, kvfonts::LabelFont());
        const char *const words[8] = {"TEAM AVW", "TEAM BGT", "TEAM CRM", "TEAM DKR",
                                      "MAKER",    "MAKER",    "MAKER",    "MAKER"};
        const char *const makers[4] = {"HALVARD", "MARISCO", "TENNBRIDGE", "QUILLON"};
        for (int k = p.first_sheet; k < p.first_sheet + 4; ++k)
            if (kvtext::Shows(lines, kvmenuart::kSheetNames[k])) {
                ++shown;
                if (p.first_sheet == 0) team = kvmenuart::kSheetNames[k];
                // The choice's widget names the choice in words.
                EXPECT_TRUE(kvtext::Shows(labels, words[k])) << p.capture << ": " << kvtext::Joined(labels);
                if (k >= 4) EXPECT_TRUE(kvtext::Shows(labels, makers[k - 4])) << kvtext::Joined(labels);
            }
        EXPECT_EQ(shown, 1) << p.capture << ": " << kvtext::Joined(lines);
        // The message box types one of the screen's texts (the maker's are
        // the grand prix's panel texts of the team chosen), no stray codes.
        const std::vector<kvtext::Line> typed = Read(png, kvfonts::MessageFont(kvdata::EUROPE), kMessagePitch);
        ASSERT_FALSE(typed.empty()) << p.capture << ": the message box is empty";
        EXPECT_EQ(typed[0].text.rfind("MENU HELP ", 0), 0u) << p.capture << ": " << kvtext::Joined(typed);
        const std::string wording = kvdata::HelpWording(atoi(typed[0].text.c_str() + 10));
        std::string read = kvtext::Joined(typed);
        read.pop_back();
        EXPECT_EQ(wording.rfind(read, 0), 0u) << p.capture << ": " << read;
    }
    struct Scene {
        const char *capture;
        std::vector<std::string> texts;
    };
    for (const Scene &scene : {Scene{"notice", {kvmenuart::kSceneTitle}},
                               Scene{"scene", {kvmenuart::kSceneTitle, team, "SCENE "}}}) {
        EXPECT_EQ(kvtest::ReadFile(out + "/" + scene.capture + ".txt").rfind("job 1 12\n", 0), 0u) << scene.capture;
        const std::vector<kvtext::Line> lines = Read(out + "/" + scene.capture + ".png", kvmenuart::SheetFont());
        for (const std::string &text : scene.texts)
            EXPECT_TRUE(kvtext::Shows(lines, text)) << scene.capture << ": " << text << " in\n" << kvtext::Joined(lines);
    }
    // The loading screen of the first event (race-info index 0): its title
    // "GRAND PRIX" in word pictures, the line "ROUND", the grand prix's race
    // icon (icon 0), and its course, course 0.
    EXPECT_EQ(kvtest::ReadFile(out + "/loading.txt").rfind("job 1 36\n", 0), 0u);
    const std::vector<kvtext::Line> loading = Read(out + "/loading.png", kvfonts::Font12());
    for (const char *text : {"GRAND", "PRIX", "ROUND", kvmenuart::kRaceIconWords[0], "CITY"})
        EXPECT_TRUE(kvtext::Shows(loading, text)) << text << " in\n" << kvtext::Joined(loading);
    // The course's name between its grave accent and apostrophe.
    EXPECT_TRUE(std::any_of(loading.begin(), loading.end(), [](const kvtext::Line &l) { return l.text == "`CITY'"; }))
        << kvtext::Joined(loading);
    for (const char *text : {"EVENT", "RACE", "FINAL", "COAST"})
        EXPECT_FALSE(kvtext::Shows(loading, text)) << text << " in\n" << kvtext::Joined(loading);
    Report("grand prix art", o, 50);

    // The Japanese release's file holds the same pictures.
    const std::string japan_out = OutFolder("grand_prix_art_japan");
    EmptyCard(japan_out);
    const Outcome j = Play(japan,
                           "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\nuntil 0.2 900\nwait 60\n"
                           "press start\nuntil 1.8 900\nwait 100\npress circle\nwait 100\ncapture team\nquit\n",
                           japan_out);
    ASSERT_EQ(j.run.status, 0) << j.run.err;
    EXPECT_TRUE(kvtext::Shows(Read(japan_out + "/team.png", kvmenuart::SheetFont()), team)) << team;
}

// The Japanese release's race loading screen before the grand prix's first
// event (race-info index 0): its lines are glyph codes of the picture text,
// which the generated disc fills with Latin stand-ins (code n shows 'A' +
// n), read in the label font a glyph every 9 pixels: the title's codes 0, 1,
// 2 and 3, 4, the lines' 1, 6 and 2, 7, 9, the event's lines 0, 5 and 1,
// 6, and the grand prix's race icon.
TEST_F(GameScenarios, JapaneseLoadingScreenLines) {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\nuntil 0.2 900\nwait 60\n"
                         "press start\nuntil 1.8 900\nwait 100\n";
    for (int i = 0; i < 11; ++i) script += "press circle\nwait 100\n";
    script += "until 1.18 3000 circle every 60\nwait 100\npress circle\nuntil 1.36 600\nwait 540\ncapture loading\nquit\n";
    const std::string out = OutFolder("loading_japan");
    EmptyCard(out);
    const Outcome o = Play(japan, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(kvtest::ReadFile(out + "/loading.txt").rfind("job 1 36\n", 0), 0u);
    const std::string png = out + "/loading.png";
    const std::vector<kvtext::Line> lines = Read(png, kvfonts::LabelFont(), 9);
    const std::vector<std::vector<int>> codes = {{0, 1, 2}, {3, 4}, {1, 6}, {2, 7, 9}, {0, 5}, {1, 6}};
    for (const std::vector<int> &line : codes) {
        std::string text;
        for (int code : line) text += kvpictures::LoadingGlyphStandIn(code);
        EXPECT_TRUE(kvtext::Shows(lines, text)) << text << " in\n" << kvtext::Joined(lines);
    }
    EXPECT_TRUE(kvtext::Shows(Read(png, kvfonts::Font12()), kvmenuart::kRaceIconWords[0]));
    Report("Japanese loading screen", o, 60);
}

// The settings menu's scripted keys (all at one present: headless, the menu
// opens in a window of its own, where the game presents nothing until it
// closes, and takes the keys queued behind its opening at its first turn):
// open it, the Replays page
// (five pages on from Graphics), then `keys`; a key written "name@N" comes N
// of the menu window's presents later (a turn that waits for no event
// presents every 20 ms or more).
std::string SettingsKeysAt(int present, const std::vector<std::string> &keys) {
    std::string script = "KV7_SETTINGS_SCRIPT=escape@" + std::to_string(present);
    for (int i = 0; i < 5; ++i) script += ",tab@" + std::to_string(present);
    for (const std::string &key : keys) {
        const size_t at = key.find('@');
        const int later = at == std::string::npos ? 0 : std::stoi(key.substr(at + 1));
        script += "," + key.substr(0, at) + "@" + std::to_string(present + later);
    }
    return script;
}

// Where the settings menu opened and closed in a run's log (npos when not).
// Headless, the menu has a window of its own, whose presents the scripted
// keys count: it closes some presents after it opened.
struct SettingsRun {
    size_t opened, closed;
};
SettingsRun SettingsIn(const std::string &err, int present) {
    const size_t opened = err.find("settings: open at present " + std::to_string(present) + " ");
    return {opened, opened == std::string::npos ? opened : err.find("settings: close at present ", opened)};
}

// The grand prix's first race to its results: the race on the circle driven
// blind (accelerator, left lock), the mirror showing the car just passed, a
// place that earns the replay after the race, which plays to its end, then
// the results. Over the results the settings menu's Replays page saves that
// race's replay, "Save replay" pressed three times seconds apart: the race
// stays in one file, which is read back whole. A second run plays it from the main menu through the same page:
// the game loads the race's course and cars, shows the replay to its end (the
// very picture of the after-race replay at the same point) and returns to the
// main menu. The playback run twice gives the same VRAM after every field.
TEST_F(GameScenarios, GrandPrixRaceReplaySavedAndPlayedBack) {
    const std::string out = OutFolder("grand_prix_replay");
    const std::string replays = out + "/replays";
    mkdir(replays.c_str(), 0777);
    for (const std::string &name : scenario::Files(replays)) unlink((replays + "/" + name).c_str());
    EmptyCard(out);
    // The results begin some 5,300 presents in (one a frame: two fields a
    // frame in the race); the run stays on them 700 fields.
    const int save_at = 5500;
    constexpr int kMirrorCaptures = 150;
    constexpr int32_t kMirrorReach = 40;   // segments: a car this close behind shows in the mirror
    // Segments: a car whose middle is less than half a car's length behind
    // the player's runs alongside it, beside the mirror's view.
    constexpr int32_t kAlongside = 9;
    // After the race capture, captures eight fields apart to the end of the
    // race for the mirror: the player's car laps the field, and some of them
    // have a car close behind it.
    std::string passes;
    for (int k = 0; k < kMirrorCaptures; ++k) passes += "hold cross left 8\ncapture mirror" + std::to_string(k) + "\n";
    // From the countdown on, captures 32 fields (16 frames) apart over the
    // start: the race is off about 80 fields after the countdown capture.
    constexpr int kStartCaptures = 16, kStartFields = 32;
    std::string start;
    for (int k = 0; k < kStartCaptures; ++k)
        start += "hold cross left " + std::to_string(kStartFields) + "\ncapture start" + std::to_string(k) + "\n";
    const std::string race = scenario::GrandPrixToItsInfoScreen() +
                             "press circle\n"                     // start
                             "until 1.47 1000\n"
                             "hold cross left 272\n"
                             "capture countdown\n" +
                             start + "hold cross left " + std::to_string(928 - kStartCaptures * kStartFields) +
                             "\n"
                             "capture race\n" +
                             passes +
                             "until 1.21 20000 cross left\n"
                             "until 1.22 100\n"
                             "wait 550\n"
                             "capture replay\n"
                             "until 1.23 3000\n"
                             "until 1.48 600\n"
                             "wait 200\n"
                             "capture results\n"
                             "wait 500\n"
                             "quit\n";
    const Outcome o = Play(europe, race, out, "",
                           {"KV7_REPLAY_DIR=" + replays,
                            SettingsKeysAt(save_at, {"enter", "enter@150", "enter@300", "escape@300"})});
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 17}, {1, 18}, {1, 35}, {1, 36}, {1, 47}, {1, 21}, {1, 22}, {1, 23},
                                       {1, 35}, {1, 36}, {1, 48}}));
    ExpectCaptures(out, {"countdown", "race", "replay", "results"});
    // In the countdown the grand prix's own start signal: its bar growing
    // over the lamps, no digits.
    const kvrace::RaceState counting = kvrace::ReadRaceState(out + "/countdown.png");
    EXPECT_EQ(counting.kind, 1) << "a grand prix race";
    EXPECT_TRUE(kvrace::StartSignalShows(kvtext::LoadPng(out + "/countdown.png"), counting, kvdata::EUROPE));
    // Off the grid the player's car drives away towards lower segments
    // (wrapping at the lap's end), by no more than a fast car's way between
    // two captures and never more than a few segments backwards, though it
    // starts last among the cars of the grid and runs into them.
    constexpr int32_t kStepReach = 160, kBackSlack = 4;
    int32_t driven = 0, segment = counting.car.empty() ? -1 : counting.car[0].segment;
    for (int k = 0; k < kStartCaptures; ++k) {
        const std::string name = out + "/start" + std::to_string(k) + ".png";
        const kvrace::RaceState s = kvrace::ReadRaceState(name);
        ASSERT_EQ(s.job_state, 47) << name;
        ASSERT_FALSE(s.car.empty()) << name;
        int32_t step = ((segment - s.car[0].segment) % kvcourse::kSegments + kvcourse::kSegments) % kvcourse::kSegments;
        if (step > kvcourse::kSegments / 2) step -= kvcourse::kSegments;
        EXPECT_GE(step, -kBackSlack) << name << ": segment " << segment << " to " << s.car[0].segment;
        EXPECT_LE(step, kStepReach) << name << ": segment " << segment << " to " << s.car[0].segment;
        driven += step, segment = s.car[0].segment;
    }
    EXPECT_GT(driven, 500) << "segments driven off the grid";
    // The capture where a car runs closest behind the player's, not
    // alongside it, the mirror open: the mirror shows that car in its colour.
    kvrace::RaceState passed;
    int32_t closest = kvcourse::kSegments;
    std::string closest_name;
    for (int k = 0; k < kMirrorCaptures; ++k) {
        const std::string name = out + "/mirror" + std::to_string(k) + ".png";
        const kvrace::RaceState s = kvrace::ReadRaceState(name);
        if (s.job_state != 47 || s.car.empty()) continue;   // the race has ended
        ASSERT_EQ(s.kind, 1) << "a grand prix race: " << name;
        const kvrace::CarState *behind = kvrace::CarBehind(s, s.car[0], kvcourse::kSegments);
        if (!behind || kvrace::MirrorArea(s).h != 28) continue;
        const int32_t gap = kvrace::SegmentsBehind(*behind, s.car[0], kvcourse::kSegments);
        if (gap >= kAlongside && gap < closest) closest = gap, passed = s, closest_name = name;
    }
    ASSERT_LT(closest, kMirrorReach) << "no capture with a car close behind and the mirror open";
    const kvrace::CarState *behind = kvrace::CarBehind(passed, passed.car[0], kvcourse::kSegments);
    const kvtext::Picture passing = kvtext::LoadPng(closest_name);
    EXPECT_TRUE(kvrace::MirrorShows(passing, kvrace::MirrorArea(passed), *behind)) << closest_name;
    // The cars in the view's bands, told apart by their shells' marks, at the
    // race capture and the closest pass; in the open mirror at the race
    // capture (at the pass the near car behind hides the field behind it).
    for (const std::string &name : {out + "/race.png", closest_name}) {
        const kvrace::RaceState state = kvrace::ReadRaceState(name);
        const kvrace::Area open = kvrace::MirrorArea(state);
        EXPECT_EQ(open.h, 28) << name << ": the mirror open";
        const kvtext::Picture picture = kvtext::LoadPng(name);
        if (name == out + "/race.png") {
            EXPECT_TRUE(kvrace::ShowsBands(picture, open, state, true)) << name;
        }
        EXPECT_TRUE(kvrace::ShowsBands(picture, {0, open.y + open.h, 320, 256 - open.y - open.h}, state)) << name;
    }
    // At the race capture no car but the player's is near, and that one
    // the in-car view hides: no lamp's red shows (the first event's course
    // keeps its lamps off; the grid's test sees them lit on the second's).
    const kvrace::RaceState raced_state = kvrace::ReadRaceState(out + "/race.png");
    EXPECT_EQ(raced_state.course, 0) << "the first event's course";
    EXPECT_TRUE(kvrace::TailLampsShow(kvtext::LoadPng(out + "/race.png"), {0, 0, 320, 256}, raced_state));
    // The HUD's place over the number of cars, of eight.
    EXPECT_TRUE(kvrace::PlaceShows(passing, 0, passed.car[0].place, 8));
    // The results of the cleared race: its rows, the place, the laps of the
    // race and their total, the race's own times.
    const std::vector<kvtext::Line> results = Read(out + "/results.png", kvfonts::LineFont(), kRowPitch);
    for (const char *row : {"*RESULT", "*CONGRATULATIONS!!!", "*YOU QUALIFIED!"})
        EXPECT_TRUE(kvtext::Shows(results, row)) << row << " missing from:\n" << kvtext::Joined(results);
    // Over the rows the board's top row, its frame in the font's frame
    // pieces, not letters.
    const std::vector<int> frames = FrameRows(kvtext::LoadPng(out + "/results.png"));
    EXPECT_TRUE(std::find(frames.begin(), frames.end(), 0) != frames.end()) << "no frame over the results' board";
    // The player starts last and passes the computer cars: level 0
    // qualifies the first three places.
    int places = 0;
    for (const char *ordinal : {"* 1st", "* 2nd", "* 3rd"}) places += kvtext::Shows(results, ordinal) ? 1 : 0;
    EXPECT_EQ(places, 1) << "one qualifying place in:\n" << kvtext::Joined(results);
    const ResultTimes times = ResultRows(results);
    ASSERT_EQ(times.laps.size(), 2u) << kvtext::Joined(results);
    EXPECT_GT(times.laps[0], 0);
    EXPECT_GT(times.laps[1], 0);
    EXPECT_EQ(times.total, times.laps[0] + times.laps[1]) << kvtext::Joined(results);
    const kvrace::RaceState raced = kvrace::ReadRaceState(out + "/results.png");
    ASSERT_GE(raced.lap_times.size(), 2u);
    EXPECT_EQ(times.laps[0], raced.lap_times[0]);
    EXPECT_EQ(times.laps[1], raced.lap_times[1]);
    EXPECT_EQ(times.total, raced.time) << "the race's own total";
    // The after-race replay shows the race: the course (its road, grass or
    // sky over most of the picture) and a racing car in its colour.
    const kvrace::RaceState replay = kvrace::ReadRaceState(out + "/replay.png");
    EXPECT_EQ(replay.job_state, 22) << "the after-race replay";
    const kvtext::Picture replay_picture = kvtext::LoadPng(out + "/replay.png");
    EXPECT_GT(kvrace::Count(replay_picture, {0, 0, 320, 256}, kvrace::LooksLikeCourse), 320 * 256 / 2);
    EXPECT_TRUE(kvrace::ShowsACar(replay_picture, {0, 0, 320, 256}, replay));
    const SettingsRun saved = SettingsIn(o.run.err, save_at);
    ASSERT_NE(saved.opened, std::string::npos) << o.run.err;
    ASSERT_NE(saved.closed, std::string::npos) << o.run.err;
    EXPECT_LT(o.run.err.find("job 1.48"), saved.opened) << "the menu opens over the results";
    EXPECT_NE(o.run.err.find(" quit 0", saved.closed), std::string::npos) << o.run.err;
    Report("grand prix race", o, 50);

    scenario::ExpectGrandPrixReplayFile(replays);

    // Played back from the main menu: the Replays page's first replay row.
    const int play_at = 600;
    const std::string playback = "until 1.4 900\n"
                                 "until 1.21 1200\n"
                                 "until 1.22 100\n"
                                 "wait 550\n"
                                 "capture replay\n"
                                 "until 1.3 3000\n"
                                 "until 1.4 900\n"
                                 "quit\n";
    const std::string runs[2] = {OutFolder("grand_prix_replay/1"), OutFolder("grand_prix_replay/2")};
    for (int k = 0; k < 2; ++k) {
        const Outcome p = Play(europe, playback, runs[k], runs[k] + "/hashes.txt",
                               {"KV7_REPLAY_DIR=" + replays, SettingsKeysAt(play_at, {"down", "enter"})});
        ASSERT_EQ(p.run.status, 0) << p.run.err;
        EXPECT_TRUE(PassedThrough(p.jobs, {{1, 4}, {1, 36}, {1, 21}, {1, 22}, {1, 3}, {1, 4}}));
        const SettingsRun played = SettingsIn(p.run.err, play_at);
        ASSERT_NE(played.opened, std::string::npos) << p.run.err;
        ASSERT_NE(played.closed, std::string::npos) << p.run.err;
        EXPECT_LT(p.run.err.find("job 1.4\n"), played.opened) << "the menu opens over the main menu";
        EXPECT_LT(played.closed, p.run.err.find("job 1.21")) << "the replay follows the menu";
        ExpectCaptures(runs[k], {"replay"});
        // The file carries the random generator's state at the replay's
        // start. A firework's burst seeds the generator again from the scan
        // lines since the vertical blank, a timing that no replay carries,
        // and the lamps' halos flicker from it: the two pictures agree only
        // where the two generators do (this capture comes after a burst
        // that seeded both alike).
        const bool same_rand = kvrace::ReadRaceState(runs[k] + "/replay.png").rand == replay.rand;
        EXPECT_TRUE(kvtest::ReadFile(runs[k] + "/replay.png") == kvtest::ReadFile(out + "/replay.png"))
            << "the loaded replay shows another picture than the race's own replay at the same point"
            << (same_rand ? "" : " (the random generators differ there: a firework's burst seeded them apart)");
        if (k == 0) {
            Report("replay played back", p, 50);
            continue;
        }
        const std::string hashes = kvtest::ReadFile(runs[0] + "/hashes.txt");
        EXPECT_GT(std::count(hashes.begin(), hashes.end(), '\n'), 2000);
        EXPECT_TRUE(hashes == kvtest::ReadFile(runs[1] + "/hashes.txt")) << "the two runs' frame hashes differ";
    }
}

// Between two events of a grand prix, on both releases: the first event's
// results, passed with Circle, lead to the notice of the next step, which
// loads that step's texts and scene afresh (the results leave their own
// frame count running): the team's scene under the grand prix's title,
// whole, and the step's caption typed in its box. Circle then takes the
// notice, which goes on to the next event's entry screen (the first event
// asks no question).
TEST_F(GameScenarios, GrandPrixNoticeBetweenEvents) {
    struct Release {
        const std::string &disc;
        int32_t release;
        const char *name;
    };
    for (const Release &r : {Release{europe, kvdata::EUROPE, "grand_prix_notice"},
                             Release{japan, kvdata::JAPAN, "grand_prix_notice_japan"}}) {
        SCOPED_TRACE(r.name);
        const std::string script = scenario::GrandPrixToItsInfoScreen(r.release == kvdata::JAPAN) +
                                   "press circle\n"
                                   "until 1.23 8000 cross left\n"
                                   "until 1.48 600\n"
                                   "until 1.12 3000 circle every 60\n"
                                   "wait 300\n"
                                   "capture notice\n"
                                   "press circle\n"
                                   "until 1.16 600\n"
                                   "quit\n";
        const std::string out = OutFolder(r.name);
        EmptyCard(out);
        const Outcome o = Play(r.disc, script, out);
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 47}, {1, 23}, {1, 48}, {1, 11}, {1, 12}, {1, 15}, {1, 16}}));
        EXPECT_FALSE(PassedThrough(o.jobs, {{1, 12}, {1, 42}})) << "a question after the first event";
        const std::string png = out + "/notice.png";
        EXPECT_EQ(kvtest::ReadFile(out + "/notice.txt").rfind("job 1 12\n", 0), 0u);
        const std::vector<kvtext::Line> scene = Read(png, kvmenuart::SheetFont());
        EXPECT_TRUE(kvtext::Shows(scene, kvmenuart::kSceneTitle)) << kvtext::Joined(scene);
        EXPECT_TRUE(kvtext::Shows(scene, "SCENE ")) << kvtext::Joined(scene);
        int teams = 0;
        for (int k = 0; k < 4; ++k) teams += kvtext::Shows(scene, kvmenuart::kSheetNames[k]) ? 1 : 0;
        EXPECT_EQ(teams, 1) << kvtext::Joined(scene);
        // The caption's box: area window 0 from line 304, 88 lines high.
        std::vector<kvtext::Line> typed = Read(png, kvfonts::MessageFont(r.release),
                                               r.release == kvdata::JAPAN ? kMessagePitchJapanese : kMessagePitch);
        typed.erase(std::remove_if(typed.begin(), typed.end(),
                                   [](const kvtext::Line &l) { return l.y < 304 || l.y >= 392; }),
                    typed.end());
        ASSERT_EQ(typed.size(), 2u) << "the caption's box:\n" << kvtext::Joined(typed);
        ASSERT_EQ(typed[0].text.rfind("MENU HELP ", 0), 0u) << kvtext::Joined(typed);
        EXPECT_EQ(typed[0].text + "\n" + typed[1].text, kvdata::HelpWording(atoi(typed[0].text.c_str() + 10)));
        EXPECT_TRUE(NoDamageLogged(o.run.err));
    }
}

// The grand prix's race from behind its grid, the second event's (on a
// course whose lamps are on, where the first event's has them off), after
// the first event won: the player, last on the grid, waits through the
// start with the view button pressed once the race is under way (the chase
// view), while the computer cars before it stand and leave one after
// another. With computer cars near in front, their backs to the camera,
// their tail lamps show in the red that the course's lamps light; the
// player's own lamps are left out of that count where a later capture
// shows them alone, once every computer car has left the near band (and
// there no other lamp's red shows).
TEST_F(GameScenarios, GrandPrixGridSeenFromBehind) {
    const std::string out = OutFolder("grand_prix_grid");
    EmptyCard(out);
    const Outcome o = Play(europe,
                           scenario::GrandPrixToItsInfoScreen() +
                               "press circle\n"              // the first event
                               "until 1.23 8000 cross left\n"
                               "until 1.48 600\n"
                               "until 1.18 6000 circle every 60\n"
                               "wait 100\npress circle\n"   // the second
                               "until 1.47 1000\n"
                               "wait 372\n"                  // the countdown run out
                               "hold triangle 4\n"           // the chase view
                               "wait 40\ncapture grid\n"
                               "wait 340\ncapture alone\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    ExpectCaptures(out, {"grid", "alone"});
    const kvrace::RaceState grid = kvrace::ReadRaceState(out + "/grid.png");
    const kvrace::RaceState alone = kvrace::ReadRaceState(out + "/alone.png");
    // The player's car stands where it started, seen from behind, on a
    // course whose lamps are on.
    for (const kvrace::RaceState *state : {&grid, &alone}) {
        ASSERT_EQ(state->kind, 1) << "a grand prix race";
        ASSERT_EQ(state->phase, 2) << "the race under way";
        ASSERT_EQ(state->cars, 8);
        ASSERT_EQ(state->car.size(), 8u);
        EXPECT_EQ(state->car[0].in_car, 0) << "the chase view";
        EXPECT_EQ(state->car[0].speed, 0);
        EXPECT_EQ(state->car[0].band, 1);
        EXPECT_EQ(state->lamps, 1) << "a course whose lamps are on";
        EXPECT_EQ(state->course, 4) << "the second event's course";
    }
    EXPECT_EQ(grid.car[0].segment, alone.car[0].segment);
    // The computer cars only (the player's car is the first).
    auto computer_cars = [](kvrace::RaceState state) {
        state.car.erase(state.car.begin());
        return state;
    };
    auto near = [](const kvrace::RaceState &state) {
        int32_t n = 0;
        for (const kvrace::CarState &car : state.car) n += car.band == 1 ? 1 : 0;
        return n;
    };
    ASSERT_GT(near(computer_cars(grid)), 0) << "computer cars near the camera at the grid capture";
    ASSERT_EQ(near(computer_cars(alone)), 0) << "every computer car gone from the near band";
    const kvrace::Area view = {0, 0, 320, 256};
    const kvtext::Picture grid_picture = kvtext::LoadPng(out + "/grid.png");
    const kvtext::Picture alone_picture = kvtext::LoadPng(out + "/alone.png");
    // Alone, the player's own lamps show, lit by the course; around them
    // lies what the count at the grid leaves out.
    EXPECT_TRUE(kvrace::TailLampsShow(alone_picture, view, alone));
    const kvrace::Area own = kvrace::LampsArea(alone_picture, view);
    ASSERT_GT(own.w, 0);
    const kvrace::Area cover = {own.x - 2, own.y - 2, own.w + 4, own.h + 4};
    EXPECT_TRUE(kvrace::TailLampsShow(alone_picture, view, computer_cars(alone), cover)) << "alone";
    EXPECT_TRUE(kvrace::TailLampsShow(grid_picture, view, computer_cars(grid), cover)) << "grid";
    Report("grand prix grid", o, 50);
}

// The grand prix's first race opens with the camera closing in on the
// player's car (before the fourth event there is no keyed introduction): the
// picture fades in from black on the course seen from above, and while the
// camera swings in, before the fade out, it looks down on the player's car,
// last on the grid, with the road or the grass round it and no sky.
TEST_F(GameScenarios, GrandPrixCloseInShowsThePlayersCar) {
    const std::string out = OutFolder("grand_prix_close_in");
    EmptyCard(out);
    const Outcome o = Play(europe,
                           scenario::GrandPrixToItsInfoScreen() +
                               "press circle\n"              // start
                               "until 1.47 1000\n"
                               "wait 70\ncapture swing\n"
                               "wait 20\ncapture near\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    ExpectCaptures(out, {"swing", "near"});
    const kvrace::Area view = {0, 0, 320, 256};
    for (const char *name : {"swing", "near"}) {
        SCOPED_TRACE(name);
        const kvrace::RaceState state = kvrace::ReadRaceState(out + "/" + name + ".png");
        ASSERT_EQ(state.kind, 1) << "a grand prix race";
        ASSERT_EQ(state.phase, 0) << "before the start";
        ASSERT_EQ(state.intro_kind, 2) << "the camera close-in";
        // After the fade in (11 steps at 50 fields a second), before the
        // fade out (from step 51).
        ASSERT_GT(state.intro_step, 11);
        ASSERT_LT(state.intro_step, 51);
        ASSERT_EQ(state.car.size(), 8u);
        const kvtext::Picture picture = kvtext::LoadPng(out + "/" + name + ".png");
        const uint32_t own_colour = kvart::CarColour(state.car[0].file);
        const int32_t own = kvrace::CountBody(picture, view, own_colour);
        int32_t others = 0;
        for (size_t k = 1; k < state.car.size(); ++k)
            if (kvart::CarColour(state.car[k].file) != own_colour)
                others = std::max(others, kvrace::CountBody(picture, view, kvart::CarColour(state.car[k].file)));
        const int32_t ground = kvrace::Count(picture, view, kvrace::LooksLikeRoad) +
                               kvrace::Count(picture, view, kvrace::LooksLikeGrass);
        const int32_t sky = kvrace::Count(picture, view, kvrace::LooksLikeSky);
        // The player's car near under the camera: an eighth of the picture
        // and more than any other car's colour.
        EXPECT_GE(own, 320 * 256 / 8) << "the player's car (file " << state.car[0].file << ")";
        EXPECT_GT(own, others) << "another car's colour outweighs the player's";
        EXPECT_GE(ground, 320 * 256 / 16) << "the course round the car";
        EXPECT_LT(sky, 320 * 256 / 100) << "the camera looks down, not at the sky";
    }
    Report("grand prix close-in", o, 50);
}

// Options from the main menu (the mode column's seventh item): the options
// menu and its sound page (a page of four rows in place of the menu's seven),
// and, in a second run, the menu's last row back to the main menu.
// The options' screen-position page: its four arrows (the generated
// disc's pictures at u 216 to 247, v 88 of the page at (576, 256)) round
// the middle, each pointing its way: up at (160, 128), down at (160, 224),
// left at (136, 176), right at (184, 176), 8 x 16 pixels each.
TEST_F(GameScenarios, OptionsScreenPageShowsItsArrows) {
    const std::string out = OutFolder("options_screen");
    const Outcome o = Play(europe,
                           "until 1.4 900\nwait 30\npress start\nwait 60\n"
                           "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                           "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                           "press circle\nuntil 2.2 600\nwait 150\n"
                           "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\npress circle\nwait 120\n"
                           "capture screen\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    const kvtext::Picture p = kvtext::LoadPng(out + "/screen.png");
    ASSERT_GT(p.width, 0);
    auto yellow = [&](int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const uint32_t c = p.pixels[(size_t)(j * p.width + i)];
                n += (c & 0xFF) > 180 && (c >> 8 & 0xFF) > 150 && (c >> 16 & 0xFF) < 100;
            }
        return n;
    };
    // Each arrow's half towards its point holds less of it than the other.
    struct Arrow {
        const char *name;
        int x, y;
        bool upright;   // up or down: halves above and below; else left and right
        bool point_first;
    } arrows[] = {{"up", 160, 128, true, true},
                  {"down", 160, 224, true, false},
                  {"left", 136, 176, false, true},
                  {"right", 184, 176, false, false}};
    for (const Arrow &a : arrows) {
        const int first = a.upright ? yellow(a.x, a.y, 8, 8) : yellow(a.x, a.y, 4, 16);
        const int second = a.upright ? yellow(a.x, a.y + 8, 8, 8) : yellow(a.x + 4, a.y, 4, 16);
        EXPECT_GE(first + second, 30) << a.name << " arrow";
        EXPECT_LT(a.point_first ? first : second, a.point_first ? second : first) << a.name << " arrow's point";
    }
    EXPECT_EQ(yellow(0, 0, 320, 120) + yellow(0, 250, 320, 262), 0) << "yellow away from the arrows";
}

TEST_F(GameScenarios, OptionsSoundPageAndBack) {
    const std::string to_options = "until 1.4 900\nwait 30\npress start\nwait 60\n"
                                   "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                                   "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                                   "press circle\nuntil 2.2 600\nwait 150\ncapture options\n";
    const std::string out = OutFolder("options");
    const Outcome sound = Play(europe,
                               to_options + "press down\nwait 10\npress down\nwait 10\npress circle\nwait 120\n"
                                            "capture sound\nquit\n",
                               out);
    ASSERT_EQ(sound.run.status, 0) << sound.run.err;
    EXPECT_TRUE(PassedThrough(sound.jobs, {{1, 4}, {2, 1}, {2, 2}}));
    ExpectCaptures(out, {"options", "sound"});
    // The menu's rows name their pages in the label font.
    const std::vector<kvtext::Line> rows = Read(out + "/options.png", kvfonts::LabelFont());
    for (const char *row : {"PAD", "SOUND", "SCREEN", "TEST", "IMAGE", "DEMO", "EXIT"})
        EXPECT_TRUE(kvtext::Shows(rows, row)) << row << " not on the options menu, which reads:\n" << kvtext::Joined(rows);
    EXPECT_FALSE(kvtest::ReadFile(out + "/options.png") == kvtest::ReadFile(out + "/sound.png"))
        << "the sound page did not open";
    Report("options", sound, 50);

    const Outcome back = Play(europe,
                              to_options + "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                                           "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                                           "press circle\nuntil 1.4 600\nquit\n",
                              OutFolder("options_back"));
    ASSERT_EQ(back.run.status, 0) << back.run.err;
    EXPECT_TRUE(PassedThrough(back.jobs, {{1, 4}, {2, 2}, {1, 3}, {1, 4}}));
}

// The game file on the card in port 1 is read while the start-up logo
// shows: a card whose options (the first controller's layout, the volumes,
// mono), entry name and first total record differ from a fresh game's is
// applied at boot, so that a save from the main menu's card item right
// after boot writes the same data back. The card is the one a first run
// saves on an empty card, with those fields changed and its checksum
// worked again.
TEST_F(GameScenarios, TheCardIsReadAtStartUp) {
    constexpr size_t SAVE_TITLE_AT = 4;   // the title frame's first character
    auto save = [&](bool over) {
        return "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown + kDown +
               "press circle\nuntil 1.72 600\nwait 100\n"
               "press up\nwait 10\npress up\nwait 10\npress up\nwait 10\npress circle\n"   // save
               "wait 300\npress left\nwait 10\npress circle\nwait 300\n" +                 // to the card in port 1
               (over ? "press left\nwait 10\npress circle\nwait 300\n" : "") +               // over the file
               "capture saved\npress circle\nwait 150\npress circle\nuntil 1.4 600\nquit\n";
    };
    const std::string fresh_out = OutFolder("card_fresh");
    const std::string fresh_card = EmptyCard(fresh_out);
    const Outcome fresh = Play(europe, save(false), fresh_out);
    ASSERT_EQ(fresh.run.status, 0) << fresh.run.err;
    std::vector<std::string> files = scenario::Files(fresh_card);
    ASSERT_EQ(files.size(), 1u) << "one game file on the card";
    const std::string name = files[0];
    std::string image = kvtest::ReadFile(fresh_card + "/" + name);
    ASSERT_GE(image.size(), (size_t)SAVE_BLOCK_BYTES);

    auto at = [&](size_t offset) { return &image[offset]; };
    GameOptions options;
    memcpy(&options, at(SAVE_AT_OPTIONS), sizeof options);
    EXPECT_EQ(options.music_volume, 16) << "a fresh game's music volume";
    EXPECT_EQ(options.mono, 0);
    options.pad[0].layout = 3;
    options.music_volume = 5;
    options.effect_volume = 9;
    options.mono = 1;
    memcpy(at(SAVE_AT_OPTIONS), &options, sizeof options);
    EXPECT_STRNE((const char *)at(SAVE_AT_ENTRY), "MIRELLE");
    memcpy(at(SAVE_AT_ENTRY + offsetof(EntryRecord, name)), "MIRELLE", 8);
    memcpy(at(SAVE_AT_RECORDS_1 + offsetof(RecordEntry, name)), "OSKAR\0\0\0", 8);
    // The checksum: the sum of the image's little-endian words up to and
    // with the Japanese layout's sum word.
    auto seal = [](std::string &file) {
        uint32_t sum = 0;
        for (size_t i = 0; i < SAVE_SUMMED_BYTES + 4; i += 4) {
            uint32_t word;
            memcpy(&word, &file[i], 4);
            sum += word;
        }
        memcpy(&file[SAVE_AT_CHECKSUM], &sum, 4);
    };
    seal(image);

    // The card's title frame with a mark that only a save takes away (the
    // save writes the frame anew).
    std::string marked = image;
    marked[SAVE_TITLE_AT] = 'Z';
    ASSERT_NE(image[SAVE_TITLE_AT], 'Z');
    seal(marked);

    const std::string out = OutFolder("card_at_boot");
    const std::string card = EmptyCard(out);
    ASSERT_TRUE(kvtest::WriteFile(card + "/" + name, marked));
    const Outcome o = Play(europe, save(true), out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 2}, {1, 4}, {1, 71}, {1, 72}, {1, 4}}));
    files = scenario::Files(card);
    ASSERT_EQ(files.size(), 1u) << "the game file saved over";
    const std::string saved = kvtest::ReadFile(card + "/" + files[0]);
    EXPECT_TRUE(saved == image) << "the save after boot lost the card's data";
    ASSERT_GE(saved.size(), (size_t)SAVE_BLOCK_BYTES);
    EXPECT_EQ(saved[SAVE_AT_OPTIONS + offsetof(GameOptions, music_volume)], 5);
    EXPECT_STREQ(&saved[SAVE_AT_ENTRY], "MIRELLE");
}

// A card whose first grand-prix record stands at `level` (by default after
// the seventh event) in `panel_state` (by default 6, a new car to present): a
// game file saved from the main menu's card item, its record written over
// and the file sealed again. Returns the file's name on the card in `out`.
std::string GrandPrixCardBeforeTheLastEvent(const std::string &disc, int32_t release, const std::string &out,
                                            int8_t level = 6, int16_t panel_state = 6) {
    std::string file;
    std::string image = scenario::SavedGameFile(disc, out, &file);
    if (image.empty()) return "";
    scenario::PutSeriesRecord(image, release, level, panel_state);
    scenario::SealGameFile(image, release);
    EXPECT_TRUE(kvtest::WriteFile(out + "/bu00/" + file, image));
    return file;
}

// The grand prix's last event from a card, to the picture show after it:
// the main menu's grand prix offers to continue the card's record, whose
// level before the last event brings the new car's showcase, the notice, the
// race (won on a blind throttle) and its results, which lead to the picture
// show. Its pictures read back: the European layout's two, the Japanese
// layout's ten, each word in its outline, and the show leaves for the next
// notice.
TEST_F(GameScenarios, GrandPrixPictureShowAfterTheLastEvent) {
    const std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\n"
                               "until 1.6 600\nwait 100\npress circle\n"        // continue
                               "until 1.14 600\nwait 150\npress circle\n"       // the first record
                               "until 1.18 8000 circle every 60\nwait 100\npress circle\n"
                               "until 1.47 1000\nuntil 1.48 20000 cross left\nwait 200\npress circle\n"
                               "until 0.4 3000\nwait 400\ncapture show\npress circle\nuntil 1.11 1000\nquit\n";
    struct Release {
        const std::string &disc;
        int32_t release;
        const char *name;
        int pictures;
    };
    for (const Release &r : {Release{europe, kvdata::EUROPE, "picture_show", 2},
                             Release{japan, kvdata::JAPAN, "picture_show_japan", 10}}) {
        SCOPED_TRACE(r.name);
        const std::string out = OutFolder(r.name);
        ASSERT_NE(GrandPrixCardBeforeTheLastEvent(r.disc, r.release, out), "");
        const Outcome o = Play(r.disc, script, out);
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 6}, {1, 14}, {1, 15}, {1, 33}, {1, 34}, {1, 11}, {1, 12}, {1, 18},
                                           {1, 47}, {1, 48}, {0, 3}, {0, 4}, {1, 11}}));
        EXPECT_EQ(kvtest::ReadFile(out + "/show.txt").rfind("job 0 4\n", 0), 0u);
        const std::string png = out + "/show.png";
        for (int k = 0; k < 10; ++k) {
            const kvmenuart::ShowPicture &p = kvmenuart::kShowPictures[k];
            EXPECT_EQ(kvtext::Shows(Read(png, kvmenuart::ShowFont(p)), p.word), k < r.pictures) << p.word;
        }
        Report(r.name, o, r.release == kvdata::JAPAN ? 60 : 50);
    }
}

// A grand prix continued from a card with no new car to present goes from
// the entry screen through the notice to its next race, whose loading puts
// the grid's cars behind the screens' own data.
TEST_F(GameScenarios, GrandPrixContinuedWithoutANewCar) {
    const std::string out = OutFolder("grand_prix_continued");
    ASSERT_NE(GrandPrixCardBeforeTheLastEvent(europe, kvdata::EUROPE, out, 4, 4), "");
    const Outcome o = Play(europe,
                           "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\n"
                           "until 1.6 600\nwait 100\npress circle\n"        // continue
                           "until 1.14 600\nwait 150\npress circle\n"       // the first record
                           "until 1.47 8000 circle every 60\n"
                           "wait 120\ncapture intro_near\nwait 120\ncapture intro_far\n"
                           "wait 200\ncapture race\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 6}, {1, 14}, {1, 15}, {1, 36}, {1, 47}}));
    const kvrace::RaceState race = kvrace::ReadRaceState(out + "/race.png");
    EXPECT_EQ(race.kind, 1) << "a grand prix race";
    EXPECT_EQ(race.cars, 8);
    // From the fourth event on the race begins with the course's keyed
    // introduction, round the start line: the team's start gate, and on
    // this course (class 7) the tower beside the road. The race itself
    // shows neither.
    for (const char *name : {"intro_near", "intro_far", "race"}) {
        SCOPED_TRACE(name);
        const std::string png = out + "/" + name + ".png";
        const kvrace::RaceState state = kvrace::ReadRaceState(png);
        EXPECT_EQ(state.intro_kind, 1) << "the keyed introduction";
        if (std::string(name) != "race") {
            EXPECT_LT(state.intro_step, state.intro_end) << "captured while it runs";
            EXPECT_EQ(state.course_class, 7);
        }
        EXPECT_TRUE(kvrace::StartObjectShows(kvtext::LoadPng(png), {0, 0, 320, 256}, state));
    }
}

// The main menu's Save and Load screen, the way a player works it from what
// the screen shows: its first choice (save), the question's two answers
// under the help text, the cursor on the second (back) until up moves it to
// the first, and the message that the game was saved; the card folder then
// holds the whole game file and nothing else. A second run on that card
// changes the first controller's button layout, loads the card through the
// screen's second choice (the loaded message) and saves over the file (the
// overwrite question answered the same way): the saved layout is the card's
// again. A third run that leaves out the load saves the changed layout.
TEST_F(GameScenarios, SaveAndLoadScreenSavesAndLoadsTheGame) {
    const std::string to_screen = "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown +
                                  kDown + "press circle\nuntil 1.72 600\nwait 100\n";
    const std::string yes = "press up\nwait 10\npress circle\nwait 300\n";
    const std::string save = "press up\nwait 10\npress up\nwait 10\npress up\nwait 10\npress circle\nwait 300\n" +
                             yes;
    const std::string load = "press up\nwait 10\npress up\nwait 10\npress circle\nwait 300\n" + yes;
    const std::string leave = "press circle\nwait 150\npress circle\nuntil 1.4 600\n";
    const std::string change_layout = "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown +
                                      kDown + kDown + "press circle\nuntil 2.2 600\nwait 150\npress circle\nwait 150\n"
                                      "press right\nwait 30\npress circle\nwait 150\n" +
                                      kDown + kDown + kDown + kDown + kDown + kDown + "press circle\nuntil 1.4 600\n";
    // The help text's id, which the generated disc's wording starts with.
    auto help = [](const std::string &png) {
        const std::vector<kvtext::Line> lines = Read(png, kvfonts::MessageFont(kvdata::EUROPE), kMessagePitch);
        return lines.empty() || lines[0].text.rfind("MENU HELP ", 0) != 0 ? -1 : atoi(lines[0].text.c_str() + 10);
    };
    auto options = [](const std::string &file) {
        GameOptions o = {};
        if (file.size() >= (size_t)SAVE_BLOCK_BYTES) memcpy(&o, &file[SAVE_AT_OPTIONS], sizeof o);
        return o;
    };

    const std::string out = OutFolder("save_and_load");
    const std::string card = EmptyCard(out);
    const Outcome saved = Play(europe, to_screen + "capture menu\n" + save + "capture saved\n" + leave + "quit\n", out);
    ASSERT_EQ(saved.run.status, 0) << saved.run.err;
    EXPECT_TRUE(PassedThrough(saved.jobs, {{1, 4}, {1, 71}, {1, 72}, {1, 3}, {1, 4}}));
    EXPECT_EQ(help(out + "/menu.png"), 22);
    EXPECT_EQ(help(out + "/saved.png"), 11) << "the saved message";
    // The card: the game file alone (no temporary file beside it), one
    // block with the title frame's "SC" and a checksum that adds up.
    const std::vector<std::string> names = scenario::Files(card);
    ASSERT_EQ(names, std::vector<std::string>{"DIUBADS68877UB0_LDRP"});
    if (DIR *d = opendir(card.c_str())) {
        while (dirent *e = readdir(d))
            EXPECT_TRUE(e->d_name[0] != '.' || !strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) << e->d_name;
        closedir(d);
    }
    const std::string first = kvtest::ReadFile(card + "/" + names[0]);
    ASSERT_EQ(first.size(), (size_t)SAVE_BLOCK_BYTES);
    EXPECT_EQ(first.compare(0, 2, "SC"), 0);
    uint32_t sum = 0, stored = 0;
    for (size_t i = 0; i < SAVE_SUMMED_BYTES + 4; i += 4) {
        uint32_t word;
        memcpy(&word, &first[i], 4);
        sum += word;
    }
    memcpy(&stored, &first[SAVE_AT_CHECKSUM], 4);
    EXPECT_EQ(sum, stored) << "the game file's checksum";
    const GameOptions saved_options = options(first);

    // Loaded in a second run after the layout changed, then saved over.
    const std::string again = change_layout + "wait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown +
                              kDown + "press circle\nuntil 1.72 600\nwait 100\n";
    const Outcome loaded = Play(europe, again + load + "capture loaded\npress circle\nwait 150\n" + save + yes +
                                            "capture resaved\n" + leave + "quit\n",
                                out);
    ASSERT_EQ(loaded.run.status, 0) << loaded.run.err;
    EXPECT_TRUE(PassedThrough(loaded.jobs, {{1, 4}, {2, 2}, {1, 4}, {1, 71}, {1, 72}, {1, 3}, {1, 4}}));
    EXPECT_EQ(help(out + "/loaded.png"), 12) << "the loaded message";
    EXPECT_EQ(help(out + "/resaved.png"), 11) << "the saved message";
    EXPECT_EQ(scenario::Files(card), names);
    const GameOptions reloaded = options(kvtest::ReadFile(card + "/" + names[0]));
    EXPECT_EQ(reloaded.pad[0].layout, saved_options.pad[0].layout) << "the card's layout was not loaded";
    EXPECT_EQ(memcmp(&reloaded, &saved_options, sizeof reloaded), 0) << "the card's options were not loaded";

    // Without the load the changed layout is saved.
    const std::string control = OutFolder("save_and_load/no_load");
    const std::string control_card = EmptyCard(control);
    ASSERT_TRUE(kvtest::WriteFile(control_card + "/" + names[0], first));
    const Outcome changed = Play(europe, again + save + yes + leave + "quit\n", control);
    ASSERT_EQ(changed.run.status, 0) << changed.run.err;
    EXPECT_NE(options(kvtest::ReadFile(control_card + "/" + names[0])).pad[0].layout, saved_options.pad[0].layout)
        << "the layout's change did not reach the save";
    Report("save and load", loaded, 50);
}

// Options changed and saved: the first controller's page (its button
// layout one step on), the sound page (the music volume three steps down,
// mono), back to the main menu and its card item's save to the card in
// port 1. A second run takes the same way with every change left out (the
// same fields, so that nothing else differs) and saves a different file.
TEST_F(GameScenarios, OptionsChangedAndSavedToACard) {
    auto script = [&](bool change) {
        auto press = [&](const char *button) {
            return change ? std::string("press ") + button + "\nwait 10\n" : std::string("wait 18\n");
        };
        return "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown + kDown + kDown +
               "press circle\nuntil 2.2 600\nwait 150\n"
               "press circle\nwait 150\n" + press("right") + "wait 30\ncapture pad\npress circle\nwait 150\n" +
               kDown + kDown + "press circle\nwait 150\npress circle\nwait 60\n" + press("left") + press("left") +
               press("left") + "press circle\nwait 100\n" + kDown + kDown + "press circle\nwait 60\n" + press("down") +
               "press circle\nwait 100\ncapture sound\n" + kDown + "press circle\nwait 150\n" + kDown + kDown + kDown +
               kDown + "press circle\nuntil 1.4 600\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown + kDown +
               kDown + "press circle\nuntil 1.72 600\nwait 100\n"
               "press up\nwait 10\npress up\nwait 10\npress up\nwait 10\npress circle\n"   // save
               "wait 300\npress left\nwait 10\npress circle\nwait 300\ncapture saved\n"
               "press circle\nwait 150\npress circle\nuntil 1.4 600\nquit\n";                // leave
    };
    std::string saved[2];
    for (int changed = 1; changed >= 0; --changed) {
        const std::string out = OutFolder(changed ? "options_saved" : "options_unchanged");
        const std::string card = EmptyCard(out);
        const Outcome o = Play(europe, script(changed), out);
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {2, 1}, {2, 2}, {1, 3}, {1, 4}, {1, 71}, {1, 72}, {1, 4}}));
        ExpectCaptures(out, {"pad", "sound", "saved"});
        const std::vector<std::string> files = scenario::Files(card);
        ASSERT_EQ(files.size(), 1u) << "one game file on the card";
        saved[changed] = kvtest::ReadFile(card + "/" + files[0]);
        if (changed) Report("options saved", o, 50);
    }
    EXPECT_EQ(saved[0].size(), saved[1].size());
    EXPECT_FALSE(saved[0] == saved[1]) << "the changed options were not saved";
}

// A damaged generated disc ends the run with a message that names the file
// at fault: never a crash, never a hang.
TEST_F(GameScenarios, ADamagedDiscEndsWithAMessageNamingTheFile) {
    const std::string to_course_screen = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\n"
                                         "press circle\nwait 600\nquit\n";
    struct Case {
        const char *name;
        int32_t group, n;             // the damaged file
        bool cut;                     // cut to half its length, else its first 64 bytes garbage
        std::string script;
        std::string message;
    } cases[] = {
        // The title's sound set: its bank header file.
        {"bank_header", 2, 17, false, "until 1.4 900\nquit\n",
         "sound bank slot 0 (file 746 of the game's data file): its header could not be opened"},
        // The first course's track ring, which the course screen reads for its map.
        {"short_course", 1, 56, true, to_course_screen, "File 714 of the game's data file"},
    };
    for (const Case &c : cases) {
        kvdata::GameData data = kvdata::WholeGameData(kvdata::EUROPE);
        kvdata::Bytes &file = data.pack.members[(size_t)kvdata::FileNumber(kvdata::EUROPE, c.group, c.n)];
        ASSERT_GT(file.size(), 64u) << c.name;
        if (c.cut)
            file.resize(file.size() / 2);
        else
            for (size_t i = 0; i < 64; ++i) file[i] = 0x5A;
        const std::string disc = kvdata::WriteGameDataDisc(discs->path, data, c.name);
        const Outcome o = Play(disc, c.script, OutFolder(c.name));
        EXPECT_FALSE(o.run.timed_out) << c.name;
        EXPECT_EQ(o.run.status, 1) << c.name << "\n" << o.run.err;
        EXPECT_NE(o.run.err.find(c.message), std::string::npos) << c.name << "\n" << o.run.err;
        const size_t line = o.run.err.find(c.message);
        if (line != std::string::npos)
            printf("%s: %s\n", c.name, o.run.err.substr(line, o.run.err.find('\n', line) - line).c_str());
    }
}


// The menus' buttons read as words: every menu screen of both releases,
// read with the label font and the 8 x 16 font, shows no label number ("L"
// and digits) and no character standing alone, and the Save and Load
// screen's choices read as the words of what they do.
struct MenuScreen {
    const char *name;
    int downs;            // the main menu's item, as presses of down from the first
    const char *script;   // from that item on, with the screen's captures
};
const MenuScreen kMenuScreens[] = {
    {"main", 0, "capture main\n"},
    {"time_attack", 1,
     "press circle\nuntil 1.50 600\nwait 60\ncapture course\npress circle\nuntil 1.51 600\nwait 60\ncapture car\n"},
    {"garage", 3, "press circle\nwait 200\ncapture menu\npress circle\nwait 200\ncapture cars\n"},
    {"records", 4, "press circle\nuntil 1.74 600\nwait 100\ncapture menu\npress down\nwait 10\npress circle\n"
                   "wait 200\ncapture table\n"},
    {"save_and_load", 5, "press circle\nuntil 1.72 600\nwait 100\ncapture menu\n"},
    {"options", 6, "press circle\nuntil 2.2 600\nwait 150\ncapture menu\npress down\nwait 10\npress down\nwait 10\n"
                   "press circle\nwait 150\ncapture sound\n"},
    {"grand_prix", 0, "press circle\nwait 300\ncapture entry\n"},
    {"controller", 6, "press circle\nuntil 2.2 600\nwait 150\npress circle\nwait 250\ncapture pad\n"},
};

// Whether a word is a label number: "L" and digits.
bool LabelNumber(const std::string &word) {
    return word.size() > 1 && word[0] == 'L' &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What is wrong in the lines a capture reads: label numbers and, where
// `lone` is set, marks standing alone (a white rule reads as dashes, a
// one-pixel caret as "I", and a lone letter or digit may be a unit or a
// number).
std::string WrongWords(const std::vector<kvtext::Line> &lines, bool lone) {
    std::string wrong;
    for (const kvtext::Line &l : lines) {
        size_t at = 0;
        while (at < l.text.size()) {
            const size_t end = std::min(l.text.find(' ', at), l.text.size());
            const std::string word = l.text.substr(at, end - at);
            if (LabelNumber(word) || (lone && word.size() == 1 && !isalnum((unsigned char)word[0]) && word != "-"))
                wrong += " \"" + word + "\" in \"" + l.text + "\"";
            at = end + 1;
        }
    }
    return wrong;
}

TEST_F(GameScenarios, MenuScreensReadAsWords) {
    for (const std::string &disc : {europe, japan}) {
        const std::string release = disc == europe ? "europe" : "japan";
        std::vector<std::pair<std::string, scenario::Running *>> runs;
        for (const MenuScreen &screen : kMenuScreens) {
            std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\n";
            for (int k = 0; k < screen.downs; ++k) script += kDown;
            const std::string out = OutFolder("menu_words_" + release + "_" + screen.name);
            runs.push_back({out, scenario::Start(disc, script + screen.script + "quit\n", out)});
        }
        for (auto &[out, running] : runs) {
            const Outcome o = scenario::Finish(running);
            ASSERT_EQ(o.run.status, 0) << out << "\n" << o.run.err;
            for (const std::string &file : scenario::Files(out)) {
                if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) continue;
                for (const kvtext::Font *font : {&kvfonts::LabelFont(), &kvfonts::Font8x16()}) {
                    const std::vector<kvtext::Line> lines = Read(out + "/" + file, *font);
                    EXPECT_EQ(WrongWords(lines, font == &kvfonts::LabelFont()), "") << out << "/" << file << " in the " << font->name
                                                     << " font reads:\n" << kvtext::Joined(lines);
                }
            }
        }
        // The Save and Load screen's choices.
        const std::vector<kvtext::Line> card =
            Read(OutFolder("menu_words_" + release + "_save_and_load") + "/menu.png", kvfonts::LabelFont());
        for (const char *word : {"SAVE", "LOAD", "PDA", "EXIT"})
            EXPECT_TRUE(kvtext::Shows(card, word)) << word << " not on the Save and Load screen, which reads:\n"
                                                   << kvtext::Joined(card);
        // The controller page's callouts name the buttons' actions.
        const std::vector<kvtext::Line> pad =
            Read(OutFolder("menu_words_" + release + "_controller") + "/pad.png", kvfonts::LabelFont());
        for (const char *word : {"GEAR DOWN", "GEAR UP", "BRAKE", "ACCEL"})
            EXPECT_TRUE(kvtext::Shows(pad, word)) << word << " not on the controller page, which reads:\n"
                                                  << kvtext::Joined(pad);
    }
}

// The emblem editor from the garage's menu, used and left: its tools show
// their words, the pointer moves to the fill tool, which lights, and a press
// on the canvas fills it; the panel's leave button asks, and YES goes back
// to the garage's menu.
int CountIn(const kvtext::Picture &p, kvrace::Area a, bool (*keep)(uint32_t)) {
    int n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) n += keep(p.pixels[(size_t)y * p.width + x]);
    return n;
}
bool LitInk(uint32_t c) {   // the lit button's yellow ink
    const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return r > 200 && g > 200 && b < 150;
}
bool NearWhite(uint32_t c) { return (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) > 200; }

TEST_F(GameScenarios, EmblemEditorUsedAndLeft) {
    // The pointer starts on the emblem choice's button and moves a pixel a
    // field across, two down: to the fill tool, the canvas's middle and the
    // leave button.
    const std::string out = OutFolder("emblem_editor");
    const Outcome o = Play(europe,
                           "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown +
                               "press circle\nuntil 1.40 600\nwait 100\n" + kDown +
                               "press circle\nuntil 3.5 600\nwait 100\ncapture editor\n"
                               "hold right 14\nhold down 102\npress circle\nwait 20\ncapture tool\n"
                               "hold up 41\nhold right 85\npress circle\nwait 60\ncapture painted\n"
                               "hold right 141\nhold down 95\npress circle\nwait 150\ncapture leave\n"
                               "press up\nwait 10\npress circle\nuntil 1.40 600\nwait 60\ncapture garage\nquit\n",
                           out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 40}, {3, 1}, {3, 5}, {1, 39}, {1, 40}}));
    ExpectCaptures(out, {"editor", "tool", "painted", "leave", "garage"});
    const std::vector<kvtext::Line> tools = Read(out + "/editor.png", kvfonts::LabelFont());
    for (const char *word : {"ROT", "MIR", "PEN", "LINE", "FILL", "SIZE", "APPLY", "EXIT"})
        EXPECT_TRUE(kvtext::Shows(tools, word)) << word << " not on the editor, which reads:\n" << kvtext::Joined(tools);
    // (The pointer stands on the emblem choice's word.) The pen is the tool
    // at the start, the fill once chosen.
    const kvrace::Area pen = {23, 213, 20, 40}, fill = {51, 261, 20, 40}, canvas = {90, 80, 110, 230};
    const kvtext::Picture editor = kvtext::LoadPng(out + "/editor.png"), tool = kvtext::LoadPng(out + "/tool.png"),
                          painted = kvtext::LoadPng(out + "/painted.png");
    EXPECT_GT(CountIn(editor, pen, LitInk), 10);
    EXPECT_EQ(CountIn(editor, fill, LitInk), 0);
    EXPECT_EQ(CountIn(tool, pen, LitInk), 0);
    EXPECT_GT(CountIn(tool, fill, LitInk), 10);
    // The fill paints the canvas in the first colour, white.
    EXPECT_LT(CountIn(tool, canvas, NearWhite), canvas.w * canvas.h / 10);
    EXPECT_GT(CountIn(painted, canvas, NearWhite), canvas.w * canvas.h * 9 / 10);
    // The leave button's question, then the garage's menu.
    EXPECT_TRUE(kvtext::Shows(Read(out + "/leave.png", kvfonts::LabelFont()), "YES"));
    const std::vector<kvtext::Line> garage = Read(out + "/garage.png", kvfonts::LabelFont());
    for (const char *word : {"MY CARS", "EDITOR", "EXIT"})
        EXPECT_TRUE(kvtext::Shows(garage, word)) << word << " not on the garage's menu, which reads:\n"
                                                 << kvtext::Joined(garage);
}

// The main menu's cursor is seen wherever it rests: the highlighted item's
// word pulses between white and amber while the other items stay white, the
// disabled item (VS BATTLE without a second controller) is grey, and with
// the cursor on the disabled item its choice mark pulses in yellow.
bool Amber(uint32_t c) {
    const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return r > 200 && g > 100 && g < 200 && b < 60;
}
bool MidGrey(uint32_t c) {
    const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    return r > 110 && r < 170 && g > 110 && g < 170 && b > 110 && b < 170;
}

TEST_F(GameScenarios, MainMenuCursorIsSeenOnEveryItem) {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\n";
    for (int k = 0; k < 8; ++k) script += "wait 4\ncapture first" + std::to_string(k) + "\n";
    script += kDown + kDown;
    for (int k = 0; k < 8; ++k) script += "wait 4\ncapture disabled" + std::to_string(k) + "\n";
    const std::string out = OutFolder("menu_cursor");
    const Outcome o = Play(europe, script + "quit\n", out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    // The widgets: 84 x 32 at (108, 64 + 34 i), the word from x + 7, the
    // choice mark at x + 88.
    auto word = [](int i) { return kvrace::Area{115, 72 + 34 * i, 70, 16}; };
    auto mark = [](int i) { return kvrace::Area{196, 72 + 34 * i, 8, 16}; };
    int amber_first = 0, grey_vs = 0, yellow_mark = 0;
    for (int k = 0; k < 8; ++k) {
        const kvtext::Picture first = kvtext::LoadPng(out + "/first" + std::to_string(k) + ".png");
        amber_first += CountIn(first, word(0), Amber) > 0;
        for (int i = 1; i < 7; ++i) EXPECT_EQ(CountIn(first, word(i), Amber), 0) << "item " << i << ", frame " << k;
        grey_vs += CountIn(first, word(2), MidGrey) > 20 && CountIn(first, word(2), NearWhite) == 0;
        EXPECT_EQ(CountIn(first, mark(2), LitInk), 0) << "frame " << k;
        const kvtext::Picture disabled = kvtext::LoadPng(out + "/disabled" + std::to_string(k) + ".png");
        yellow_mark += CountIn(disabled, mark(2), LitInk) > 0;
        EXPECT_EQ(CountIn(disabled, word(2), NearWhite), 0) << "frame " << k;
    }
    EXPECT_GT(amber_first, 0) << "the highlighted item never pulsed";
    EXPECT_LT(amber_first, 8) << "the highlighted item never showed white";
    EXPECT_EQ(grey_vs, 8) << "the disabled item was not grey";
    EXPECT_GT(yellow_mark, 0) << "the cursor on the disabled item did not show";
}

// The garage's menu with the backdrop's dot logo behind its buttons: the
// logo shows (its dots' face colour) a few frames in every 80 fields, and
// its dots are dim, so the screen beside the buttons stays dark.
bool Bright(uint32_t c) { return (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200; }

TEST_F(GameScenarios, GarageMenuDotLogoStaysBehindTheButtons) {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + kDown +
                         "press circle\nuntil 1.40 600\nwait 100\n";
    constexpr int kFrames = 40;
    for (int k = 0; k < kFrames; ++k) script += "wait 4\ncapture garage" + std::to_string(k) + "\n";
    const std::string out = OutFolder("garage_dots");
    const Outcome o = Play(europe, script + "quit\n", out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    int logo_frames = 0;
    for (int k = 0; k < kFrames; ++k) {
        const kvtext::Picture p = kvtext::LoadPng(out + "/garage" + std::to_string(k) + ".png");
        ASSERT_EQ(p.width, 320);
        logo_frames += kvrace::Count(p, {0, 0, 320, 420}, [](uint32_t rgba) {
                           return kvrace::IsColour(rgba, kvmenuart::kDotFace);
                       }) > 500;
        // Left of the buttons (x 118 on) and of the backdrop's pictures
        // (x 96 on), between the header's and the guide's lines.
        EXPECT_LT(CountIn(p, {0, 64, 90, 360}, Bright), 20) << "frame " << k;
    }
    EXPECT_GT(logo_frames, 0) << "the dot logo did not show";
}

// The time attack's card before the race names the time attack, not a
// grand prix event, in both releases' word pictures (the Japanese layout
// draws the same kind title).
TEST_F(GameScenarios, TimeAttackCardNamesTheRace) {
    const std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown +
                               "press circle\nuntil 1.50 600\nwait 60\npress circle\nuntil 1.51 600\nwait 100\n"
                               "press circle\nwait 100\npress circle\nwait 100\npress circle\nwait 100\n"
                               "capture loading\nquit\n";
    const std::string out = OutFolder("time_attack_card");
    const Outcome o = Play(europe, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_EQ(kvtest::ReadFile(out + "/loading.txt").rfind("job 1 36\n", 0), 0u);
    const std::vector<kvtext::Line> lines = Read(out + "/loading.png", kvfonts::Font12());
    EXPECT_TRUE(kvtext::Shows(lines, "TIME ATTACK")) << kvtext::Joined(lines);
    for (const char *word : {"GRAND", "PRIX", "EVENT"})
        EXPECT_FALSE(kvtext::Shows(lines, word)) << word << " in\n" << kvtext::Joined(lines);
}

// ---- The grand prix's entry screen's art ----

// The title art file (1, 19) that the grand prix's notice loads for the
// entry screen, uploaded into a VRAM of its own, and the screen's sprites
// cut from it as the game's tables and the screen place them: the header's
// title and emblem, row 18's labels, word pictures 14 to 17 and the gauge's
// level badges.
struct LobbyVram {
    std::vector<uint16_t> words = std::vector<uint16_t>(1024 * 512, 0);

    explicit LobbyVram(const kvdata::Bytes &list) {
        auto u32 = [&](size_t at) { return (uint32_t)list[at] | list[at + 1] << 8 | list[at + 2] << 16 | list[at + 3] << 24; };
        auto u16 = [&](size_t at) { return (uint16_t)(list[at] | list[at + 1] << 8); };
        auto block = [&](size_t at) {
            const int x = u16(at + 4), y = u16(at + 6), w = u16(at + 8), h = u16(at + 10);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) words[(size_t)((y + r) * 1024 + x + c)] = u16(at + 12 + 2 * (size_t)(r * w + c));
            return (size_t)u32(at);
        };
        for (size_t at = 4; at + 4 <= list.size() && u32(at) != 0; at += 4 + u32(at)) {
            size_t tim = at + 4 + 8;
            if (u32(at + 8) & 8) tim += block(tim);
            block(tim);
        }
    }
    // A sprite of the 4-bit page at (640, 0) (page 74) onto a canvas, in
    // the colour table of the CLUT word; texel 0 is clear.
    void Sprite(std::vector<uint16_t> &canvas, int width, int x, int y, const uint8_t cell[4], int clut) const {
        const int clut_x = (clut & 63) * 16, clut_y = clut >> 6;
        for (int v = 0; v < cell[3]; ++v)
            for (int u = 0; u < cell[2]; ++u) {
                const int tu = cell[0] + u, tv = cell[1] + v;
                const int index = words[(size_t)(tv * 1024 + 640 + tu / 4)] >> (tu % 4 * 4) & 15;
                const uint16_t colour = words[(size_t)(clut_y * 1024 + clut_x + index)];
                if (colour != 0) canvas[(size_t)((y + v) * width + x + u)] = colour;
            }
    }
};

constexpr int kLabelClut = 11816, kHeaderClut = 11817;   // the entry screen's colour tables
constexpr uint16_t kGround = 0x03FF;                      // a ground of no colour of the art

TEST(GeneratedDisc, EntryScreenArtWhereTheScreenCutsIt) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release == kvdata::JAPAN ? "Japanese" : "European");
        const kvdata::GameData data = kvdata::WholeGameData(release);
        const LobbyVram vram(data.pack.members[(size_t)kvdata::FileNumber(release, 1, 19)]);
        const int layout = release == kvdata::JAPAN ? 1 : 0;
        // The header: the emblem's cell (124, 60) and the title's (0, 0),
        // side by side 4 pixels apart as on the screen.
        const int hw = 4 + 28 + 4 + 168 + 4, hh = 40;
        std::vector<uint16_t> header((size_t)(hw * hh), kGround);
        const uint8_t emblem[4] = {124, 60, 28, 32}, title[4] = {0, 0, 168, 32};
        vram.Sprite(header, hw, 4, 4, emblem, kHeaderClut);
        vram.Sprite(header, hw, 36, 4, title, kLabelClut);
        const std::vector<kvtext::Line> lines = kvtext::ReadLines(kvtext::FromPixels16(header, hw, hh), kvfonts::Font12());
        ASSERT_EQ(lines.size(), 2u) << kvtext::Joined(lines);
        EXPECT_EQ(lines[0].text, kvmenuart::kLobbyTitle[0]);
        EXPECT_EQ(lines[1].text, kvmenuart::kLobbyTitle[1]);
        // The emblem is a chequered flag: light and dark checks, each some
        // tens of pixels, in the emblem's cell.
        std::vector<int> counts(65536, 0);
        for (int y = 4; y < 36; ++y)
            for (int x = 4; x < 32; ++x) ++counts[header[(size_t)(y * hw + x)]];
        EXPECT_GE(counts[0x7FFF], 60) << "the flag's light checks";
        EXPECT_GE(counts[2 | 2 << 5 | 3 << 10], 60) << "the flag's dark checks";
        // Row 18's labels, each alone on the ground.
        for (int k = 0; k < 4; ++k) {
            const uint8_t *cell = entry_row_labels[layout][18 * 8 + k];
            const int w = cell[2] + 8, h = cell[3] + 8;
            std::vector<uint16_t> label((size_t)(w * h), kGround);
            vram.Sprite(label, w, 4, 4, cell, kLabelClut);
            const std::vector<kvtext::Line> read = kvtext::ReadLines(kvtext::FromPixels16(label, w, h), kvfonts::LabelFont());
            ASSERT_EQ(read.size(), 1u) << k << "\n" << kvtext::Joined(read);
            EXPECT_EQ(read[0].text, kvmenuart::kLobbyRowLabels[k]);
        }
        // Words 14 and 15 over words 16 and 17, drawn as the screen draws
        // them (pieces and steps of the word table).
        const TextPictureTables &t = text_picture_defaults[layout];
        for (int w = 0; w < 2; ++w) {
            const int cw = 80, ch = 24;
            std::vector<uint16_t> canvas((size_t)(cw * ch), kGround);
            for (int word : {16 + w, 14 + w}) {
                int x = 4;
                for (int k = 0; k < 4 && t.words[word][k] != -1; ++k) {
                    x += t.words[word][4 + k];
                    const uint8_t *cell = t.pieces[t.words[word][k]];
                    vram.Sprite(canvas, cw, x, 4, cell, kLabelClut);
                    x += cell[2];
                }
            }
            const std::vector<kvtext::Line> read = kvtext::ReadLines(kvtext::FromPixels16(canvas, cw, ch), kvfonts::LabelFont());
            ASSERT_EQ(read.size(), 1u) << "word " << 14 + w << "\n" << kvtext::Joined(read);
            EXPECT_EQ(read[0].text, std::string(kvmenuart::kLobbyWords[w][0]) + " " + kvmenuart::kLobbyWords[w][1]);
        }
        // The gauge's badges where its table cuts them, on this file's page
        // in this file's colours (not another screen's): each reads its
        // level's number from 1.
        for (int level = 0; level < LOBBY_LEVELS; ++level) {
            const PanelSprite &b = lobby_badge_sprites[level];
            ASSERT_EQ(b.page, 74) << level;
            ASSERT_EQ(b.clut, kLabelClut) << level;
            const int w = b.w + 8, h = b.h + 8;
            std::vector<uint16_t> badge((size_t)(w * h), kGround);
            const uint8_t cell[4] = {b.u, b.v, b.w, b.h};
            vram.Sprite(badge, w, 4, 4, cell, b.clut);
            const std::vector<kvtext::Line> read = kvtext::ReadLines(kvtext::FromPixels16(badge, w, h), kvfonts::LabelFont());
            ASSERT_EQ(read.size(), 1u) << level << "\n" << kvtext::Joined(read);
            EXPECT_EQ(read[0].text, std::to_string(level + 1));
        }
    }
}

// Every word of the label sheet, cut from the generated label page where
// the game's tables (both layouts) cut its sprite, reads back whole, alone
// on a ground: no cell cuts its word's top or end (a mark alone, "-", is
// too little ink for the reader and is left out).
TEST(GeneratedDisc, LabelSheetWordsWhereTheGameCutsThem) {
    const kvfonts::Sheet page = kvpictures::LabelPage();
    for (int layout = 0; layout < 2; ++layout) {
        const WidgetLabelTables &t = widget_label_defaults[layout];
        int read_words = 0;
        for (int id = 0; id < t.sheet_count; ++id) {
            const std::string word = kvpictures::LabelText(id);
            if (word.size() < 2) continue;
            const uint8_t *cell = t.sheet[id];
            ASSERT_GT(cell[2], 0) << word;
            const int w = cell[2] + 8, h = cell[3] + 8;
            std::vector<uint16_t> canvas((size_t)(w * h), 0x1234);
            for (int v = 0; v < cell[3]; ++v)
                for (int u = 0; u < cell[2]; ++u)
                    if (page.texels[(size_t)((cell[1] + v) * page.width + cell[0] + u)] == kvfonts::FONT_INK)
                        canvas[(size_t)((4 + v) * w + 4 + u)] = 0x7FFF;
            const std::vector<kvtext::Line> lines = kvtext::ReadLines(kvtext::FromPixels16(canvas, w, h), kvfonts::LabelFont());
            ASSERT_EQ(lines.size(), 1u) << layout << ": " << word << "\n" << kvtext::Joined(lines);
            EXPECT_EQ(lines[0].text, word) << layout;
            ++read_words;
        }
        EXPECT_GT(read_words, 80) << layout;
    }
}

// The entry screen before the grand prix's first race, as the player sees
// it: the header's title, row 18's labels, on plates of their own rather
// than flat boxes, and the word pictures, each drawn inside its window's
// drawing area.
TEST_F(GameScenarios, GrandPrixEntryScreenShowsItsLabels) {
    const std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\n"
                               "until 0.2 600\nwait 60\npress start\nuntil 1.8 900\nwait 100\n" +
                               [] {
                                   std::string presses;
                                   for (int i = 0; i < 10; ++i) presses += "press circle\nwait 100\n";
                                   return presses;
                               }() +
                               "until 1.16 1500 circle every 60\nwait 200\ncapture lobby\nquit\n";
    const std::string out = OutFolder("grand_prix_entry");
    EmptyCard(out);
    const Outcome o = Play(europe, script, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    ASSERT_EQ(kvtest::ReadFile(out + "/lobby.txt").rfind("job 1 16\n", 0), 0u) << "captured on the entry screen";
    const kvtext::Picture p = kvtext::LoadPng(out + "/lobby.png");
    const std::vector<kvtext::Line> lines = kvtext::ReadLines(p, kvfonts::LabelFont());
    // The screen draws no values: its small words are the strip's captions,
    // the word pictures and the gauge's badge, none a caption of a value
    // that nothing shows (a course, laps, cars).
    std::vector<std::string> words;
    for (const kvtext::Line &l : lines) words.push_back(l.text);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"1", "1-2 3-4 5-8", "EVENTS", "NEXT RACE GOOD LUCK"}))
        << kvtext::Joined(lines);
    for (const char *label : kvmenuart::kLobbyRowLabels)
        EXPECT_TRUE(kvtext::Shows(lines, label)) << label << " in\n" << kvtext::Joined(lines);
    for (const auto &word : kvmenuart::kLobbyWords) {
        const std::string both = std::string(word[0]) + " " + word[1];
        EXPECT_TRUE(kvtext::Shows(lines, both)) << both << " in\n" << kvtext::Joined(lines);
    }
    // The gauge's badge between its first two bars: level 0's (the strip's
    // first mark pulsing), which reads 1.
    const auto badge = std::find_if(lines.begin(), lines.end(), [](const kvtext::Line &l) {
        return l.x >= 52 && l.x < 52 + 16 && l.y >= lobby_gauge_base + 8 && l.y < lobby_gauge_base + 24;
    });
    ASSERT_NE(badge, lines.end()) << kvtext::Joined(lines);
    EXPECT_EQ(badge->text, "1");
    const std::vector<kvtext::Line> header = kvtext::ReadLines(p, kvfonts::Font12());
    for (const char *line : kvmenuart::kLobbyTitle)
        EXPECT_TRUE(kvtext::Shows(header, line)) << line << " in\n" << kvtext::Joined(header);
    // Each label's plate (windows 2 to 5) shows its outline, face and ink.
    for (int n = 2; n <= 5; ++n) {
        std::vector<uint32_t> colours;
        for (int y = entry_windows[n][1]; y < entry_windows[n][1] + 16; ++y)
            for (int x = entry_windows[n][0]; x < entry_windows[n][0] + 48; ++x) {
                const uint32_t c = p.pixels[(size_t)(y * p.width + x)];
                if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
            }
        EXPECT_GE(colours.size(), 3u) << "window " << n << "'s label is a flat box";
    }
}

} // namespace
