// The whole program in windows on the GPU renderer (its CTest entry runs it
// under Xvfb; skipped where there is no X display), paced in real time at
// the console's rate, on the complete generated disc: time attack to the
// finish, versus, the options changed, and a race with the
// in-between frames on. For those, the preference and the frame limiter are
// set in the preferences file, the race runs on a course with road and walls
// (the generated disc's first course with its items), and the midpoint
// pictures presented are counted by the frame log's midpoint column and the
// presentation rate lines.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "test_course.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::Outcome;
using scenario::Paced;
using scenario::PassedThrough;

const std::string kDown = "press down\nwait 10\n";

// Time attack from the main menu to the race's start: the course screen,
// the car screen (their defaults confirmed by pressing circle again and
// again until the next screen: under load a screen's fades take many more
// fields, and a single press timed by a wait can come before it takes keys),
// the race's loading. The course screen's presses start as soon as it is
// there (one that comes before the screen takes keys is pressed again); the
// car screen shows its turning car for a few seconds first (the in-between
// frames run counts its midpoints).
const char *const kTimeAttackToTheRace = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\n"
                                         "until 1.50 600 circle every 40\n"
                                         "until 1.51 600 circle every 40\nwait 100\n"
                                         "until 1.53 2000 circle every 40\n";

// The grand prix from the main menu to its information screen, as headless
// (scenario::GrandPrixToItsInfoScreen), each screen's defaults confirmed by
// pressing circle again and again until the next screen (from the moment
// the screen is there, as the time attack's).
const char *const kGrandPrixToItsInfoScreen = "until 1.4 900\nwait 30\npress start\nwait 60\n"
                                              "until 0.2 600 circle every 40\n"
                                              "until 1.8 900 start every 40\n"
                                              "until 1.18 3000 circle every 40\n";

// The program's preferences folder `config`: its preferences file holds
// `text`, or is missing (the defaults) when `text` is empty.
void WritePreferences(const std::string &config, const std::string &text) {
    mkdir(config.c_str(), 0777);
    const std::string file = config + "/korvane.toml";
    if (text.empty()) {
        unlink(file.c_str());
        return;
    }
    EXPECT_TRUE(kvtest::WriteFile(file, text));
}

// A run in a window: the headless switch cleared, the X video driver, the
// preferences in out/config, the frame log in out/frames.log.
std::vector<std::string> WindowEnv(const std::string &out) {
    return {"NUBO_HEADLESS", "SDL_VIDEO_DRIVER=x11", "KV7_CONFIG_HOME=" + out + "/config",
            "NUBO_FRAME_LOG=" + out + "/frames.log"};
}

// The frame log's presents and those whose midpoint column is 1.
struct FrameLog {
    int32_t presents = 0, midpoints = 0;
};
FrameLog ReadFrameLog(const std::string &path) {
    FrameLog log;
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return log;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        double columns[7];
        int midpoint = 0;
        if (sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %d", &columns[0], &columns[1], &columns[2], &columns[3],
                   &columns[4], &columns[5], &columns[6], &midpoint) != 8)
            continue;
        log.presents++;
        log.midpoints += midpoint == 1;
    }
    fclose(f);
    return log;
}

// The midpoint rates of the "[Presentation FPS]" lines (one a second)
// between the log's offsets `from` and `to`.
std::vector<double> MidpointRates(const std::string &err, size_t from, size_t to) {
    std::vector<double> rates;
    for (size_t at = from; (at = err.find("[Presentation FPS] ", at)) != std::string::npos && at < to; ++at) {
        const size_t m = err.find(" midpoint=", at);
        if (m == std::string::npos || m > err.find('\n', at)) continue;
        rates.push_back(atof(err.c_str() + m + 10));
    }
    return rates;
}

struct WindowScenarios : ::testing::Test {
    static kvtest::TempDir *discs;
    static std::string europe, road;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-window-scenario");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
        // The first course (the time attack's first choice) with the items'
        // road and walls, which the race draws with identity tags.
        kvdata::GameData data = kvdata::WholeGameData(kvdata::EUROPE);
        kvdata::SetMember(data.pack, 1, kvcourse::TestCourse(kvcourse::CIRCLE).night_data_file);
        road = kvdata::WriteGameDataDisc(discs->path, data, "road");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
    void SetUp() override {
        const char *display = getenv("DISPLAY");
        if (!display || !display[0]) GTEST_SKIP() << "no X display";
    }
};
kvtest::TempDir *WindowScenarios::discs;
std::string WindowScenarios::europe, WindowScenarios::road;

// Scripts of the window runs.
std::string Repeat(const std::string &text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return s;
}

// Time attack to the finish: the race driven blind (accelerator and a
// steady left lock round the circle) through its three laps, the replay
// after the race left with START, and the results.
std::string TimeAttackToTheFinish() {
    return Paced(std::string(kTimeAttackToTheRace) + "wait 75\ncapture race_start\n"
                 "until 1.21 3000 cross left\nwait 50\npress start\nwait 10\npress circle\n"
                 "until 1.54 1000\nwait 50\ncapture results\nquit\n");
}

// Versus: both players' choices, the split-screen race for 15 seconds (its
// wait paced to twice its 375 fields), the pause panel (its rows read back)
// and its last line to the results, whose last line leads back to the main
// menu.
std::string Versus() {
    return Paced("until 1.4 900\nwait 30\npress start\nwait 60\n" + kDown + kDown + "press circle\nuntil 1.55 900\n" +
                 "until 1.38 2000 circle 2:circle every 40\nwait 375\ncapture versus\n"
                 "press start\nwait 30\ncapture paused\n" + kDown + kDown +
                 "press start\nuntil 1.58 600\nwait 100\ncapture left\n" + kDown + kDown +
                 "press circle\nuntil 1.4 600\nquit\n");
}

// Options: the first controller's button layout one step on, the music
// volume three steps down and mono on the sound page, the menu's last row
// back to the main menu and its card item's save to the card in port 1, as
// headless. The cursor's walks are slower than headless (each step given
// time for the cursor's move): with the game's frames spanning many fields
// under load, quicker presses were lost. The walks to a page's last row (the
// sound page's and the options menu's way back) press down more often than
// needed: the cursor stops at the last row.
std::string OptionsChangedAndSaved() {
    const std::string down = "press down\nwait 40\n", up = "press up\nwait 40\n";
    return Paced("until 1.4 900\nwait 30\npress start\nwait 60\n" + Repeat(down, 6) +
                 "press circle\nuntil 2.2 600\nwait 150\n"
                 "press circle\nwait 150\npress right\nwait 40\ncapture pad\npress circle\nwait 150\n" +
                 down + down + "press circle\nwait 150\npress circle\nwait 60\n" +
                 Repeat("press left\nwait 40\n", 3) + "press circle\nwait 100\n" + down + down +
                 "press circle\nwait 60\n" + down + "press circle\nwait 100\ncapture sound\n" + Repeat(down, 3) +
                 "press circle\nwait 150\ncapture options\n" + Repeat(down, 8) +
                 "press circle\nuntil 1.4 600\nwait 30\npress start\nwait 60\n" + Repeat(down, 5) +
                 "press circle\nuntil 1.72 600\nwait 100\n" + Repeat(up, 3) +
                 "press circle\nwait 300\npress left\nwait 40\npress circle\nwait 300\ncapture saved\n"
                 "press circle\nwait 150\npress circle\nuntil 1.4 600\nquit\n");
}

// In-between frames: the preference on and the frame limiter pacing
// (vsync off), a time-attack race on the course with road and walls.
std::string InBetweenFrames() {
    return Paced(std::string(kTimeAttackToTheRace) + "wait 75\ncapture race_start\nhold cross left 250\n"
                 "capture race\nquit\n");
}

// Empty cards and the preferences file (none: the defaults) in out/config.
void FreshConfig(const std::string &out, const std::string &preferences) {
    for (const char *card : {"/config/bu00", "/config/bu10"})
        for (const std::string &name : scenario::Files(out + card)) unlink((out + card + "/" + name).c_str());
    WritePreferences(out + "/config", preferences);
}

// The scenarios that had no window run, in windows at once (each paced in
// real time, they mostly wait: together they take as long as the longest),
// checked against the screens they pass and their captures.
TEST_F(WindowScenarios, ScenariosInWindows) {
    struct Case {
        const char *name;
        std::string script;
        std::vector<scenario::JobPair> jobs;
        std::vector<const char *> captures;
    } cases[] = {
        {"time_attack_window_finish", TimeAttackToTheFinish(),
         {{1, 4}, {1, 50}, {1, 51}, {1, 35}, {1, 36}, {1, 53}, {1, 21}, {1, 22}, {1, 23}, {1, 54}},
         {"race_start", "results"}},
        {"versus_window", Versus(),
         {{1, 4}, {1, 55}, {1, 56}, {1, 57}, {1, 35}, {1, 36}, {1, 38}, {1, 23}, {1, 58}, {1, 3}, {1, 4}},
         {"versus", "paused", "left"}},
        {"options_window", OptionsChangedAndSaved(),
         {{1, 4}, {2, 1}, {2, 2}, {1, 3}, {1, 4}, {1, 71}, {1, 72}, {1, 4}},
         {"pad", "sound", "options", "saved"}},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    std::string out[kCases];
    scenario::Running *runs[kCases];
    for (size_t k = 0; k < kCases; ++k) {
        out[k] = scenario::OutFolder(cases[k].name);
        FreshConfig(out[k], scenario::kGpuDrawing);
        runs[k] = scenario::Start(europe, cases[k].script, out[k], WindowEnv(out[k]));
        sleep(3);   // not all loading at once
    }
    Outcome o[kCases];
    for (size_t k = 0; k < kCases; ++k) o[k] = scenario::Finish(runs[k]);
    for (size_t k = 0; k < kCases; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o[k].run.status, 0) << o[k].run.err;
        EXPECT_TRUE(scenario::DrewOnTheGpu(o[k].run.err));
        EXPECT_TRUE(PassedThrough(o[k].jobs, c.jobs));
        for (const char *name : c.captures)
            EXPECT_GE(scenario::PngSize(out[k] + "/" + name + ".png").first, 320) << name;
        scenario::Report(c.name, o[k], 50);
    }
    EXPECT_EQ(scenario::Files(out[2] + "/config/bu00").size(), 1u) << "the options saved to the card in port 1";
    // The pause panel as the GPU draws it: its rows and the cursor.
    const std::string paused = out[1] + "/paused.png";
    const kvrace::RaceState state = kvrace::ReadRaceState(paused);
    EXPECT_EQ(state.paused, 1);
    EXPECT_TRUE(kvrace::PausePanelShows(kvtext::LoadPng(paused), state));
}

// Where the settings menu opened after `from` in a run's log and where it
// closed after that (npos when not).
struct SettingsRun {
    size_t opened, closed;
};
SettingsRun SettingsAfter(const std::string &err, size_t from) {
    const size_t opened = from == std::string::npos ? from : err.find("settings: open at present ", from);
    return {opened, opened == std::string::npos ? opened : err.find("settings: close at present ", opened)};
}

// The settings menu's keys to its Replays page (five pages on from
// Graphics), then `keys`.
std::string ReplaysPage(const std::string &keys) {
    return "settings escape tab tab tab tab tab " + keys + "\n";
}

// The grand prix's first race to its results, as headless: the race driven
// blind to a place that earns the replay after the race, which is captured
// soon after it starts and then left (Start pressed again and again until
// the screen after it: a single press or a held one can fall into the
// replay's short fade out, which the script would then wait for in vain),
// then the results, over which the settings menu's Replays page saves the
// race's replay to a file. A second run plays that file from the main menu
// through the same page, captures it and leaves it the same way, back to the
// main menu. The settings menu opens at a screen the script waited for; the
// game stands still while it is open, and the replay's file is written when
// its key is taken, so the run ends soon after it closes. No step here is a
// quick press in a menu: the waits keep their counts. The
// menus before the race draw slowly in a window, and a loaded machine's
// more slowly still: the first run has up to twenty minutes.
// Its folders lie under the working directory, the replays folder with
// them: copies of this test run side by side need a working directory
// each, or every copy counts the others' replays besides its own.
TEST_F(WindowScenarios, GrandPrixReplaySavedAndPlayedBack) {
    const std::string out = scenario::OutFolder("grand_prix_window");
    const std::string replays = out + "/replays";
    mkdir(replays.c_str(), 0777);
    for (const std::string &name : scenario::Files(replays)) unlink((replays + "/" + name).c_str());
    FreshConfig(out, scenario::kGpuDrawing);
    std::vector<std::string> env = WindowEnv(out);
    env.push_back("KV7_REPLAY_DIR=" + replays);
    const std::string race = Paced(std::string(kGrandPrixToItsInfoScreen) +
                                   "until 1.47 1000 circle every 40\nhold cross left 1200\ncapture race\n"
                                   "until 1.21 20000 cross left\nuntil 1.22 100\nwait 100\ncapture replay\n"
                                   "until 1.23 6000 start every 40\nuntil 1.48 6000\nwait 200\ncapture results\n" +
                                   ReplaysPage("enter escape") + "wait 25\nquit\n",
                                   1);
    const Outcome o = scenario::Play(europe, race, out, env);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(scenario::DrewOnTheGpu(o.run.err));
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 17}, {1, 18}, {1, 35}, {1, 36}, {1, 47}, {1, 21}, {1, 22}, {1, 23},
                                       {1, 35}, {1, 36}, {1, 48}}));
    for (const char *name : {"race", "replay", "results"})
        EXPECT_GE(scenario::PngSize(out + "/" + name + ".png").first, 320) << name;
    const SettingsRun saved = SettingsAfter(o.run.err, o.run.err.find("job 1.48"));
    ASSERT_NE(saved.closed, std::string::npos) << "the menu did not open and close over the results\n" << o.run.err;
    EXPECT_NE(o.run.err.find(" quit 0", saved.closed), std::string::npos) << o.run.err;
    scenario::Report("grand prix race in a window", o, 50);
    scenario::ExpectGrandPrixReplayFile(replays);

    const std::string played_out = scenario::OutFolder("grand_prix_window/played");
    FreshConfig(played_out, scenario::kGpuDrawing);
    env = WindowEnv(played_out);
    env.push_back("KV7_REPLAY_DIR=" + replays);
    const std::string playback = Paced("until 1.4 900\nwait 100\n" + ReplaysPage("down enter") +
                                       "until 1.21 1200\nuntil 1.22 100\nwait 100\ncapture replay\n"
                                       "until 1.3 6000 start every 40\nuntil 1.4 600\nquit\n",
                                       1);
    const Outcome p = scenario::Play(europe, playback, played_out, env);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_TRUE(scenario::DrewOnTheGpu(p.run.err));
    EXPECT_TRUE(PassedThrough(p.jobs, {{1, 4}, {1, 36}, {1, 21}, {1, 22}, {1, 3}, {1, 4}}));
    const SettingsRun played = SettingsAfter(p.run.err, p.run.err.find("job 1.4\n"));
    ASSERT_NE(played.closed, std::string::npos) << "the menu did not open and close over the main menu\n" << p.run.err;
    EXPECT_LT(played.closed, p.run.err.find("job 1.21")) << "the replay follows the menu";
    EXPECT_GE(scenario::PngSize(played_out + "/replay.png").first, 320);
    scenario::Report("replay played back in a window", p, 50);
}

// In-between frames on (the preference, with the frame limiter pacing): the
// preference takes effect, the menus before the car screen (nothing tracked)
// show no midpoint, the car screen's turning car (tracked under its car tag)
// and the race show them, and the frame log counts them.
TEST_F(WindowScenarios, InBetweenFramesDuringARace) {
    const std::string out = scenario::OutFolder("interpolation_window");
    FreshConfig(out, "[graphics]\nvsync = \"off\"\nframe_interpolation = true\n");
    const Outcome o = scenario::Play(road, InBetweenFrames(), out, WindowEnv(out));
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    const std::string &err = o.run.err;
    EXPECT_TRUE(scenario::DrewOnTheGpu(err));
    EXPECT_NE(err.find("60 Hz presentation requested=1 effective=1"), std::string::npos) << err;
    EXPECT_NE(err.find("vsync forced OFF (frame limiter)"), std::string::npos) << err;
    EXPECT_TRUE(PassedThrough(o.jobs, {{1, 4}, {1, 50}, {1, 51}, {1, 35}, {1, 36}, {1, 53}}));
    EXPECT_EQ(o.jobs.back(), scenario::JobPair(1, 53)) << "the race goes on to the script's end";
    for (const char *name : {"race_start", "race"})
        EXPECT_GE(scenario::PngSize(out + "/" + name + ".png").first, 320) << name;

    const size_t main_menu = err.find("job 1.4\n"), car_screen = err.find("job 1.51", main_menu),
                 loading = err.find("job 1.35", car_screen), race = err.find("job 1.53", loading);
    ASSERT_NE(race, std::string::npos) << err;
    double in_menus = 0, on_car_screen = 0, in_race = 0;
    for (double rate : MidpointRates(err, main_menu, car_screen)) in_menus += rate;
    for (double rate : MidpointRates(err, car_screen, loading)) on_car_screen += rate;
    const std::vector<double> race_rates = MidpointRates(err, race, err.size());
    for (double rate : race_rates) in_race += rate;
    const FrameLog log = ReadFrameLog(out + "/frames.log");
    printf("in-between frames: %d presents, %d of them midpoints; midpoints a second in the race:", log.presents,
           log.midpoints);
    for (double rate : race_rates) printf(" %.0f", rate);
    printf("\n");
    EXPECT_EQ(in_menus, 0) << "a midpoint was presented on the main menu or the course screen";
    EXPECT_GT(on_car_screen, 0) << "no midpoint presented for the car screen's turning car";
    EXPECT_GT(in_race, 0) << "no midpoint presented during the race";
    // Each rate line covers a second or more, and the last part-second has
    // none: the frame log counts at least as many (give or take rounding).
    EXPECT_GE(log.midpoints, in_race - 1) << "the frame log misses midpoints";
    scenario::Report("in-between frames", o, 50);
}

} // namespace
