// One long session of the whole program on the complete generated disc, the
// way a player spends an evening with it: a single process that idles on the
// title through the attract race, plays a grand prix event, a time attack
// and a versus race, looks at the records, paints an emblem in the garage's
// editor, changes an option and saves the game through the main menu's Save
// and Load screen; then a second start on the same card folder loads the
// card, and every record, option and emblem is back. Every results screen
// reads back its race's own times. Headless in emulated time; captures stay
// in scenario_out/long_session/ under the working folder.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/saves/save_data.h"
#include "game_data.h"
#include "game_fonts.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "text_reader.h"
#include "test_util.h"
#include "whole_disc.h"

namespace {

using scenario::NoDamageLogged;
using scenario::OutFolder;
using scenario::TimeOf;
using scenario::Outcome;
using scenario::PassedThrough;

constexpr int kRowPitch = 13;      // the result rows' letter step
constexpr int kRecordPitch = 6;    // the record tables' fixed advance
constexpr int kMessagePitch = 7;   // the help texts' advance

const std::string kDown = "press down\nwait 10\n";
const std::string kUp = "press up\nwait 10\n";

// The card's files: the game file and the emblem editor's first mark file.
const char *const kGameFile = "DIUBADS68877UB0_LDRP";
const char *const kMarkFile = "BETQESP02291KV7MARK1";

std::string Downs(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += kDown;
    return s;
}

// From the title (job 1.4, waiting for START) to the main menu's item
// `item` (0 the grand prix), chosen.
std::string MenuItem(int item) {
    return "until 1.4 900\nwait 30\npress start\nwait 60\n" + Downs(item) + "press circle\n";
}

std::vector<kvtext::Line> Read(const std::string &png, const kvtext::Font &font, int pitch = 0) {
    return kvtext::ReadLines(kvtext::LoadPng(png), font, pitch);
}

// A results screen's rows "*LAP<n> <time>" and "*TOTAL <time>" read back,
// against the race's own lap times and total from the game's state at the
// capture: `laps` laps, each the race's, the total the race's.
::testing::AssertionResult ResultsReadTheRacesTimes(const std::string &png, size_t laps) {
    const std::vector<kvtext::Line> lines = Read(png, kvfonts::LineFont(), kRowPitch);
    std::vector<long> read;
    long total = -1;
    for (const kvtext::Line &l : lines) {
        char label[16] = {}, time[16] = {};
        if (sscanf(l.text.c_str(), "*%15s %15s", label, time) != 2) continue;
        if (strncmp(label, "LAP", 3) == 0) read.push_back(TimeOf(time));
        if (strcmp(label, "TOTAL") == 0) total = TimeOf(time);
    }
    const kvrace::RaceState raced = kvrace::ReadRaceState(png);
    if (read.size() != laps || raced.lap_times.size() < laps)
        return ::testing::AssertionFailure() << read.size() << " lap rows read, " << raced.lap_times.size()
                                             << " laps raced; the screen reads:\n" << kvtext::Joined(lines);
    long sum = 0;
    for (size_t i = 0; i < laps; ++i) {
        if (read[i] <= 0 || read[i] != raced.lap_times[i])
            return ::testing::AssertionFailure() << "lap " << i + 1 << " reads " << read[i] << ", raced "
                                                 << raced.lap_times[i] << "; the screen reads:\n"
                                                 << kvtext::Joined(lines);
        sum += read[i];
    }
    if (total != raced.time || total != sum)
        return ::testing::AssertionFailure() << "the total reads " << total << ", raced " << raced.time
                                             << ", the laps add up to " << sum << "; the screen reads:\n"
                                             << kvtext::Joined(lines);
    return ::testing::AssertionSuccess();
}

// The help text's id on a card dialog capture (the generated disc's
// wording starts with it), -1 when none reads.
int HelpId(const std::string &png) {
    const std::vector<kvtext::Line> lines = Read(png, kvfonts::MessageFont(kvdata::EUROPE), kMessagePitch);
    return lines.empty() || lines[0].text.rfind("MENU HELP ", 0) != 0 ? -1 : atoi(lines[0].text.c_str() + 10);
}

// The pixels of an area of a capture.
std::vector<uint32_t> AreaOf(const std::string &png, kvrace::Area a) {
    const kvtext::Picture p = kvtext::LoadPng(png);
    std::vector<uint32_t> pixels;
    for (int y = a.y; y < a.y + a.h && y < p.height; ++y)
        for (int x = a.x; x < a.x + a.w && x < p.width; ++x) pixels.push_back(p.pixels[(size_t)(y * p.width + x)]);
    return pixels;
}
bool NearWhite(uint32_t c) { return (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) > 200; }

// ---- the legs of the first session, each from the title back to it ----

// Left alone on the title the game runs its attract race and comes back.
const std::string kAttract = "until 1.4 900\n"
                             "until 2.9 2000\n"
                             "wait 400\n"
                             "capture demo\n"
                             "until 1.4 9000\n";

// The grand prix from the start: its opening show, the team choice, the
// notices, the new car, the entry lobby and the information screen; the
// first event's race driven round on a steady left lock to its finish, the
// after-race replay to its end, the results; then on to the next event
// (its notice left with START, the entry lobby) and its information screen,
// whose last row goes back to the title.
std::string GrandPrix() {
    std::string s = MenuItem(0) + "until 0.2 900\nwait 60\npress start\nuntil 1.8 900\nwait 100\n";
    for (int i = 0; i < 11; ++i) s += "press circle\nwait 100\n";
    return s + "until 1.18 3000 circle every 60\nwait 100\npress circle\n"
               "until 1.47 1500\n"
               "until 1.21 20000 cross left\n"
               "until 1.48 4000\n"
               "wait 200\n"
               "capture gp_results\n"
               "until 1.15 4000 start every 60\n"
               "until 1.18 4000 circle every 60\n"
               "wait 150\n" + Downs(2) + "press circle\n";
}

// A time attack: the course and the car confirmed, three laps, the results
// (the lap and the total records' names confirmed), the results' third line
// back to the title.
std::string TimeAttack() {
    return MenuItem(1) + "until 1.50 600\nwait 60\npress circle\nuntil 1.51 600\nwait 60\n"
                         "wait 40\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                         "wait 100\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                         "until 1.53 2000\n"
                         "until 1.21 12000 cross left\n"
                         "wait 100\npress start\nwait 20\npress circle\n"
                         "until 1.54 3000\n"
                         "wait 200\n"
                         "capture ta_results\n"
                         "press circle\nwait 100\npress circle\nwait 100\npress circle\nwait 100\n" +
           Downs(2) + "press circle\n";
}

// Versus: both players confirm their cars, the course, laps and computer
// cars, and race to the finish, both on a steady left lock; the results
// (the winner's page, then the menu), whose last line goes back to the
// title.
std::string Versus() {
    std::string s = MenuItem(2) + "until 1.55 900\n";
    for (int i = 0; i < 16; ++i) s += "wait 80\npress circle 2:circle\n";
    return s + "until 1.38 900\n"
               "until 1.23 20000 cross left 2:cross left\n"
               "until 1.58 3000\n"
               "wait 200\n"
               "capture vs_results\n"
               "press circle\nwait 200\n" + Downs(2) + "press circle\n";
}

// The records: the lap records' table, and back.
std::string Records(const std::string &name) {
    return MenuItem(4) + "until 1.74 600\nwait 150\n" + kDown + "press circle\nuntil 1.75 600\nwait 150\n"
                         "press circle\nwait 150\ncapture " + name + "\n"
                         "press cross\nwait 100\npress cross\nwait 100\npress cross\n";
}

// The garage's emblem editor (the garage's second row). The pointer starts
// on the emblem choice's button and moves a pixel a field across, two lines
// down: to the fill tool, the canvas's middle, the apply button. The apply
// asks twice (yes, yes), makes the painting the player's emblem and opens
// the card dialog of the editor's mark files: the work saved to a new mark
// file on the card in port 1, the dialog left (the garage's menu), the
// garage left.
std::string Emblem() {
    return MenuItem(3) + "until 1.40 600\nwait 100\n" + kDown +
           "press circle\nuntil 3.5 600\nwait 100\ncapture editor\n"
           "hold right 14\nhold down 102\npress circle\nwait 20\n"
           "hold up 41\nhold right 85\npress circle\nwait 60\ncapture painted\n"
           "hold right 107\nhold down 95\npress circle\nwait 150\n" + kUp + "press circle\nwait 150\n" + kUp +
           "press circle\nuntil 1.72 600\nwait 100\n"
           "press circle\nwait 300\n" + kUp + "press circle\nwait 300\npress circle\nwait 150\n" + kUp +
           "press circle\nwait 300\ncapture mark_saved\npress circle\nwait 300\npress cross\n"
           "until 1.40 600\nwait 60\npress cross\n";
}

// The options' first controller page: its button layout one step on; back
// to the title.
std::string Options(const std::string &name) {
    return MenuItem(6) + "until 2.2 600\nwait 150\npress circle\nwait 150\npress right\nwait 30\ncapture " + name + "\n"
                         "press circle\nwait 150\n" + Downs(6) + "press circle\n";
}

// The options' first controller page captured, and back.
std::string OptionsShown(const std::string &name) {
    return MenuItem(6) + "until 2.2 600\nwait 150\npress circle\nwait 180\ncapture " + name +
           "\npress circle\nwait 150\n" + Downs(6) + "press circle\n";
}

// The main menu's Save and Load screen: save (its first choice) or load
// (the second), the question answered yes (and the question whether to
// save over the file on the card), the message captured, back.
std::string Card(bool save, const std::string &name, bool over = false) {
    const std::string yes = kUp + "press circle\nwait 300\n";
    return MenuItem(5) + "until 1.72 600\nwait 100\n" + kUp + kUp + (save ? kUp : "") +
           "press circle\nwait 300\n" + yes + (over ? yes : "") + "capture " + name +
           "\npress circle\nwait 150\npress circle\n";
}

struct LongSession : ::testing::Test {
    static std::string europe;
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-long-session");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
};
std::string LongSession::europe;
kvtest::TempDir *LongSession::discs;

TEST_F(LongSession, EveryModeThenTheCardLoadedByASecondStart) {
    const std::string out = OutFolder("long_session");
    // Fresh cards: a headless run keeps its card folders bu00 and bu10 in
    // its working folder (the preferences' folder is the window runs').
    const std::string card = out + "/bu00";
    for (const std::string &folder : {card, out + "/bu10"})
        for (const std::string &name : scenario::Files(folder)) unlink((folder + "/" + name).c_str());
    const std::vector<std::string> env;

    const std::string first = kAttract + GrandPrix() + TimeAttack() + Versus() + Records("records") + Emblem() +
                              Options("pad_changed") + OptionsShown("pad") + Card(true, "saved") + "until 1.4 600\nquit\n";
    const Outcome o = scenario::Play(europe, first, out, env);
    ASSERT_EQ(o.run.status, 0) << o.run.err.substr(o.run.err.size() > 6000 ? o.run.err.size() - 6000 : 0);
    scenario::Report("long session", o, 50);
    EXPECT_TRUE(NoDamageLogged(o.run.err));
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {2, 9}, {1, 3}, {1, 4},                         // the attract race
                                       {1, 18}, {1, 47}, {1, 21}, {1, 48}, {1, 12}, {1, 15},   // the grand prix
                                       {1, 18}, {1, 3},
                                       {1, 50}, {1, 51}, {1, 53}, {1, 54}, {1, 3},             // the time attack
                                       {1, 55}, {1, 38}, {1, 58}, {1, 3},                      // versus
                                       {1, 74}, {1, 75}, {1, 3},                               // the records
                                       {1, 40}, {3, 5}, {1, 40}, {1, 3},                       // the emblem editor
                                       {2, 2}, {1, 3}, {1, 71}, {1, 72}, {1, 3}, {1, 4}}));    // options, the card
    // The attract race ran: its state at the capture is a race's.
    const kvrace::RaceState demo = kvrace::ReadRaceState(out + "/demo.png");
    EXPECT_EQ(demo.job_mode * 100 + demo.job_state, 209) << "the attract race";
    EXPECT_GT(demo.cars, 0);
    // Each results screen reads back its race's own times: the grand prix's
    // two laps, the time attack's three.
    EXPECT_TRUE(ResultsReadTheRacesTimes(out + "/gp_results.png", 2));
    EXPECT_TRUE(ResultsReadTheRacesTimes(out + "/ta_results.png", 3));
    // Versus names its winner: the player whose car the race placed first.
    const kvrace::RaceState vs = kvrace::ReadRaceState(out + "/vs_results.png");
    const std::vector<kvtext::Line> vs_rows = Read(out + "/vs_results.png", kvfonts::LineFont(), kRowPitch);
    ASSERT_EQ(vs.car.size(), 2u);
    const int winner = vs.car[0].place < vs.car[1].place ? 1 : 2;
    const kvtext::Line *won = kvtext::LineWith(vs_rows, "*PLAYER ");
    ASSERT_NE(won, nullptr) << kvtext::Joined(vs_rows);
    EXPECT_EQ(won->text, "*PLAYER " + std::to_string(winner)) << kvtext::Joined(vs_rows);
    // The records: the time attack's best lap on top of the lap table.
    const std::vector<kvtext::Line> records = Read(out + "/records.png", kvfonts::Font8x16(), kRecordPitch);
    const kvrace::RaceState ta = kvrace::ReadRaceState(out + "/ta_results.png");
    ASSERT_GE(ta.lap_times.size(), 3u);
    const long best = *std::min_element(ta.lap_times.begin(), ta.lap_times.begin() + 3);
    char top[32];
    snprintf(top, sizeof top, "%02ld'%02ld\"%03ld", best / 60000, best / 1000 % 60, best % 1000);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].text.rfind(top, 0), 0u) << kvtext::Joined(records);
    // The emblem: the canvas filled white.
    const kvrace::Area canvas = {90, 80, 110, 230};
    const std::vector<uint32_t> painted = AreaOf(out + "/painted.png", canvas);
    EXPECT_GT(std::count_if(painted.begin(), painted.end(), NearWhite), (long)painted.size() * 9 / 10);
    EXPECT_EQ(HelpId(out + "/mark_saved.png"), 11) << "the mark file's saved message";
    EXPECT_EQ(HelpId(out + "/saved.png"), 11) << "the saved message";
    // The card: the game file and the emblem editor's mark file.
    std::vector<std::string> files = scenario::Files(card);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<std::string>{kMarkFile, kGameFile}));
    const std::string saved = kvtest::ReadFile(card + "/" + kGameFile);
    ASSERT_EQ(saved.size(), (size_t)SAVE_BLOCK_BYTES);
    // The painting is the player's emblem in the game file: not a fresh
    // game's (the first session's own save before the editor would be).
    const std::string emblem = saved.substr(SAVE_AT_EMBLEM, sizeof(EmblemRecord));
    EXPECT_NE(emblem.find_first_not_of('\0'), std::string::npos) << "no emblem saved";

    // The second start on the same card folder (whose start-up reads the
    // card): the layout changed once more, then the card loaded through the
    // Save and Load screen; the records and the options as the first
    // session left them, and saved again, the same game file (the emblem
    // with it).
    const std::string second = Options("pad_changed_again") + Card(false, "loaded") + Records("records_again") +
                               OptionsShown("pad_again") + Card(true, "saved_again", true) + "until 1.4 600\nquit\n";
    const Outcome again = scenario::Play(europe, second, out, env);
    ASSERT_EQ(again.run.status, 0)
        << again.run.err.substr(again.run.err.size() > 6000 ? again.run.err.size() - 6000 : 0);
    scenario::Report("long session, again", again, 50);
    EXPECT_EQ(HelpId(out + "/loaded.png"), 12) << "the loaded message";
    EXPECT_EQ(HelpId(out + "/saved_again.png"), 11) << "the saved message";
    const std::vector<kvtext::Line> records_again = Read(out + "/records_again.png", kvfonts::Font8x16(), kRecordPitch);
    EXPECT_EQ(kvtext::Joined(records_again), kvtext::Joined(records)) << "the records";
    // The first controller's page shows the layout's letter the first
    // session chose (after "TYPE" in its box), which the second had
    // changed before the load.
    const kvrace::Area letter = {60, 104, 24, 28};
    EXPECT_TRUE(kvtext::Shows(Read(out + "/pad_again.png", kvfonts::LabelFont()), "TYPE"));
    EXPECT_TRUE(AreaOf(out + "/pad_again.png", letter) == AreaOf(out + "/pad.png", letter)) << "the options";
    EXPECT_FALSE(AreaOf(out + "/pad_changed_again.png", letter) == AreaOf(out + "/pad.png", letter))
        << "the layout changed before the load";
    std::vector<std::string> after = scenario::Files(card);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, files);
    const std::string resaved = kvtest::ReadFile(card + "/" + kGameFile);
    ASSERT_EQ(resaved.size(), saved.size());
    EXPECT_TRUE(resaved.substr(SAVE_AT_EMBLEM, sizeof(EmblemRecord)) == emblem) << "the emblem";
    EXPECT_TRUE(resaved.substr(SAVE_AT_OPTIONS, sizeof(GameOptions)) == saved.substr(SAVE_AT_OPTIONS, sizeof(GameOptions)))
        << "the options";
    EXPECT_TRUE(resaved.substr(SAVE_AT_RECORDS_1, SAVE_AT_EMBLEM - SAVE_AT_RECORDS_1) ==
                saved.substr(SAVE_AT_RECORDS_1, SAVE_AT_EMBLEM - SAVE_AT_RECORDS_1))
        << "the records";
    EXPECT_TRUE(resaved == saved) << "the game the second start saved differs from the first's";
}

} // namespace
