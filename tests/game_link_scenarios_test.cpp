// The link battle in the whole program: two copies of korvane-pc on the same
// generated disc, one hosting and one joining the link over loopback TCP,
// each under its own pad script. Both choose the link battle in the main
// menu, meet in the lobby (each declining a second player), choose a car (the
// joining copy the one after the first) and the course (two laps), exchange
// the settings, race in lockstep to the finish, each viewing the race from
// its own car, and see the result screen, whose EXIT leads back to the main
// menu.
// A link runs on the wall clock at the console's pace (the GPU renderer,
// headless), so this scenario takes as long as the race does. The copies need
// not keep that pace: a loaded machine or a sanitizer build slows them, and
// they wait for each other.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "game_course_art.h"
#include "game_data.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "test_util.h"
#include "whole_disc.h"

namespace {

using scenario::Outcome;
using scenario::PassedThrough;

const std::string kDown = "press down\nwait 10\n";

// One copy's way through the battle. Both set the laps to two: the settings
// of the console that becomes side 1 rule, and either may. The joining copy
// (`other_car`) takes the car after the first, so that the two cars differ
// in colour.
std::string Script(bool other_car) {
    std::string s = "until 1.4 900\nwait 30\npress start\nwait 60\n";
    for (int i = 0; i < 7; ++i) s += kDown;   // the link battle: the mode column's eighth item
    s += "capture menu\n"
         "press circle\n"
         "until 1.30 600\n"
         "wait 20\ncapture lobby\n"
         "press 2:cross\nwait 40\npress 2:cross\nwait 40\npress 2:cross\n"   // no second player
         "until 1.60 1200\n"
         "wait 350\n";   // the car loads (slower under the sanitizers) before it takes keys
    if (other_car) s += "press right\nwait 350\n";
    s += "capture car\n"
         "press circle\nwait 60\npress circle\n"                               // the car, its gearbox
         "until 1.61 600\n"
         "wait 250\ncapture course\n" +   // and the course
         kDown +
         "press circle\nwait 60\npress left\nwait 10\npress circle\nwait 60\n"   // laps: two
         "press up\nwait 10\npress circle\n"                                     // start
         "until 1.26 1500\n"
         "wait 400\ncapture race_start\n"
         // Under way, still on the grid (nothing pressed yet): 100 of the
         // race's frames in (phase 2 from the job's frame 176 on), however
         // many fields a loaded machine's copies, waiting for each other,
         // take to get there (a capture counted in fields once fell where the
         // in-car view looked up, away from the road).
         "until race 2.276 20000\ncapture race\n"
         // Below the console's pace (the sanitizers, a loaded machine) the
         // copies wait for each other, and the race takes many more fields.
         "until 1.62 20000 cross left\n"
         "wait 200\ncapture results\n"
         "press circle\nwait 100\n" +
         kDown +
         "press circle\n"                                                        // EXIT
         "until 1.4 900\n"
         "wait 300\nquit\n";   // the other copy leaves its results before the link goes
    return s;
}

// The battle between two copies, headless or in windows (captures in
// scenario_out/<name>_host and <name>_join), checked to its end: both pass
// the battle's screens, capture each point, view their own cars and finish
// the same race.
void Battle(const std::string &name, const std::string (&scripts)[2], bool windows) {
    kvtest::TempDir discs("kv-link-scenario");
    const std::string disc = kvdata::WriteWholeGameDisc(discs.path, kvdata::EUROPE, "europe");
    // The window run has ports of its own, away from the other link tests'.
    const int port = (windows ? 38000 : 36000) + 3 * (int)(getpid() % 600);
    const std::string out[2] = {scenario::OutFolder(name + "_host"), scenario::OutFolder(name + "_join")};
    const std::string link[2] = {"KV7_LINK=host:" + std::to_string(port),
                                 "KV7_LINK=join:127.0.0.1:" + std::to_string(port)};
    scenario::Running *runs[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<std::string> env = {"NUBO_HEADLESS=gpu", link[k], "KV7_CONFIG_HOME=" + out[k]};
        // In windows at plain settings (the defaults: no preferences file),
        // where the GPU renderer presents and the CPU rasterizer draws:
        // drawing on the GPU, lavapipe took about 200 ms of CPU a frame on
        // the course screen, and the loaded machine's copies lost presses.
        unlink((out[k] + "/korvane.toml").c_str());
        if (windows) env.insert(env.end(), {"NUBO_HEADLESS", "SDL_VIDEO_DRIVER=x11"});
        runs[k] = scenario::Start(disc, scripts[k], out[k], env);
        if (k == 0) usleep(300000);   // the host listens first
    }
    Outcome o[2];
    for (int k = 0; k < 2; ++k) o[k] = scenario::Finish(runs[k]);
    int32_t sides[2] = {-1, -1}, files[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        const std::string who = name + (k == 0 ? " host" : " join");
        ASSERT_EQ(o[k].run.status, 0) << who << "\n" << o[k].run.err << "\nthe other copy:\n" << o[1 - k].run.err;
        if (windows) EXPECT_NE(o[k].run.err.find("SDL_GPU with driver"), std::string::npos) << who;
        EXPECT_TRUE(PassedThrough(o[k].jobs, {{1, 4}, {1, 29}, {1, 30}, {1, 59}, {1, 60}, {1, 61}, {1, 41}, {1, 35},
                                              {1, 36}, {1, 26}, {1, 23}, {1, 62}, {1, 3}, {1, 4}}))
            << who;
        // Each console's car screen shows its player's car in its colour: side
        // 1's in car slot 0, side 0's (its players at positions 2 and 3) in
        // slot 2; which copy takes which side, the link decides. The cars
        // have their dimension records: on the car screen once the car has
        // loaded, in the race from the grid.
        const std::string car_png = out[k] + "/car.png";
        const kvrace::RaceState shown = kvrace::ReadRaceState(car_png);
        sides[k] = shown.link_side;
        ASSERT_FALSE(shown.car.empty()) << who;
        files[k] = shown.car[0].file;
        EXPECT_GE(shown.car[0].file, 18) << who << ": a car package";
        // The car turns on its stand, and a run in a window captures it at
        // whatever angle its pace gives (over 600 pixels headless; in
        // windows 431 to 479, and on a slow machine 124 seen side on, where
        // its lit faces are shaded away from the colour); a screen without
        // the car shows none.
        EXPECT_GT(kvrace::CountBody(kvtext::LoadPng(car_png), {0, 160, 320, 96}, kvart::CarColour(shown.car[0].file)),
                  60)
            << who;
        EXPECT_EQ(o[k].run.err.find("has no dimension record"), std::string::npos) << who << "\n" << o[k].run.err;
        // On the grid once the race is under way, each copy views the race
        // from its own player's car (side 1's is car 0, side 0's car 2) in
        // the in-car view, the link battle's only view: the sky above, the
        // road ahead, its own car not drawn, and the other copy's car, in
        // its own colour, beside it.
        const std::string race_png = out[k] + "/race.png";
        const kvrace::RaceState race = kvrace::ReadRaceState(race_png);
        const kvtext::Picture race_picture = kvtext::LoadPng(race_png);
        EXPECT_EQ(race.link_side, shown.link_side) << who;
        EXPECT_EQ(race.phase, 2) << who << ": the race under way";
        kvrace::RaceState other = race;
        other.car.clear();
        const kvrace::CarState *own = nullptr;
        for (const kvrace::CarState &car : race.car) {
            if (car.index == (1 - race.link_side) * 2) own = &car;
            if (car.index == race.link_side * 2) other.car.push_back(car);
        }
        ASSERT_NE(own, nullptr) << who << ": no car " << (1 - race.link_side) * 2 << " on side " << race.link_side;
        ASSERT_EQ(other.car.size(), 1u) << who;
        EXPECT_EQ(own->file, files[k]) << who << ": the car chosen on the car screen";
        EXPECT_EQ(own->in_car, 1) << who;
        EXPECT_TRUE(kvrace::ShowsARace(race_picture, {0, 0, 320, 256}, *own,
                                       kvrace::StartSignalArea(race, kvdata::EUROPE)))
            << who;
        EXPECT_TRUE(kvrace::ShowsACar(race_picture, {0, 0, 320, 256}, other)) << who << ": the other copy's car";
        for (const char *capture : {"menu", "lobby", "car", "course", "race_start", "race", "results"})
            EXPECT_GE(scenario::PngSize(out[k] + "/" + capture + ".png").first, 320) << who << " " << capture;
        scenario::Report(who.c_str(), o[k], 50);
    }
    EXPECT_EQ(sides[0] + sides[1], 1) << "one copy on each link side: " << sides[0] << " and " << sides[1];
    EXPECT_NE(kvart::CarColour(files[0]), kvart::CarColour(files[1])) << "the two cars in one colour";
    // Both consoles raced the same race: the same finishing order and wins.
    // (Their result screens' pictures glow and reveal by the frame, so two
    // copies that did not keep the same pace show them at different steps.)
    std::string results[2];
    for (int k = 0; k < 2; ++k) {
        const size_t at = o[k].run.err.find("link battle: finishing order ");
        ASSERT_NE(at, std::string::npos) << o[k].run.err;
        results[k] = o[k].run.err.substr(at, o[k].run.err.find('\n', at) - at);
    }
    EXPECT_EQ(results[0], results[1]);
    // The two players (cars 0 and 2 of the four seats) take the first two
    // places, the winner's count goes up, and no car takes two places.
    int order[4] = {}, wins[4] = {};
    ASSERT_EQ(sscanf(results[0].c_str(), "link battle: finishing order %d %d %d %d, wins %d %d %d %d", &order[0],
                     &order[1], &order[2], &order[3], &wins[0], &wins[1], &wins[2], &wins[3]),
              8)
        << results[0];
    EXPECT_EQ(std::set<int>({order[0], order[1]}), std::set<int>({0, 2})) << results[0];
    EXPECT_EQ(std::set<int>(order, order + 4), std::set<int>({0, 1, 2, 3})) << results[0];
    EXPECT_EQ(wins[order[0] & 3], 1) << results[0];
}

// The window run's script, paced for real time, keeps the race's moment and
// triples only its count of fields (it once read the phase as the count, and
// the window run waited for a phase 6 that never comes); a press becomes a
// hold, a wait takes the times asked.
TEST(LinkScenario, APacedScriptKeepsTheRaceMoment) {
    const std::string script = "until race 2.276 20000\nuntil 1.62 20000 cross left\nwait 200\npress circle\n";
    EXPECT_EQ(scenario::Paced(script), "until race 2.276 60000\nuntil 1.62 60000 cross left\nwait 400\nhold circle 20\n");
    EXPECT_EQ(scenario::Paced(script, 1),
              "until race 2.276 60000\nuntil 1.62 60000 cross left\nwait 200\nhold circle 20\n");
}

TEST(LinkScenario, ALinkBattleToItsResults) { Battle("link", {Script(false), Script(true)}, false); }

// The same battle with both copies in windows on the GPU renderer (run under
// Xvfb by its own CTest entry; skipped where there is no X display), the
// script paced for windows (drawing in a window, a loaded machine's copies
// fell behind the console's pace and lost the menu's quick presses).
TEST(LinkScenario, ALinkBattleInWindows) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no X display";
    Battle("link_window", {scenario::Paced(Script(false)), scenario::Paced(Script(true))}, true);
}

} // namespace
