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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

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
        if (windows) {
            EXPECT_NE(o[k].run.err.find("SDL_GPU with driver"), std::string::npos) << who;
        }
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

// ---- Copies starved, delayed and lost ----

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// A copy of the program running under a pad script, its log read while it runs.
struct Copy {
    kvtest::Spawned run;
    std::string out;
    // Whether the log holds `text` yet.
    bool Logged(const std::string &text) const { return kvtest::ReadFile(run.err_path).find(text) != std::string::npos; }
    // Waits up to `seconds` for `text` in the log (after `after`, when
    // given); false when it did not come.
    bool WaitFor(const std::string &text, double seconds, const std::string &after = "") const {
        const double until = Seconds() + seconds;
        while (Seconds() < until) {
            const std::string log = kvtest::ReadFile(run.err_path);
            const size_t from = after.empty() ? 0 : log.find(after);
            if (from != std::string::npos && log.find(text, from) != std::string::npos) return true;
            usleep(2000);
        }
        return false;
    }
};

// The two copies of a battle, the joining one through `join_port` (the
// host's own port unless a relay stands between them).
struct Pair {
    kvtest::TempDir discs{"kv-link-stages"};
    std::string disc;
    int port = 0;
    Copy copy[2];
};

void StartPair(Pair *p, const std::string &name, const std::string (&scripts)[2], int port_offset, int join_port = 0) {
    p->disc = kvdata::WriteWholeGameDisc(p->discs.path, kvdata::EUROPE, "europe");
    p->port = 40000 + 8 * (int)(getpid() % 400) + port_offset;
    const int joins = join_port ? join_port : p->port;
    const std::string link[2] = {"KV7_LINK=host:" + std::to_string(p->port),
                                 "KV7_LINK=join:127.0.0.1:" + std::to_string(joins)};
    for (int k = 0; k < 2; ++k) {
        const std::string out = scenario::OutFolder(name + (k == 0 ? "_host" : "_join"));
        unlink((out + "/korvane.toml").c_str());
        EXPECT_TRUE(kvtest::WriteFile(out + "/script.txt", scripts[k]));
        const std::vector<std::string> env = {
            "NUBO_HEADLESS=gpu", "KV7_DISC", "KV7_VIDEO", "NUBO_AUDIO_CLOCK", "NUBO_HEADLESS_PACED",
            "KV7_SETTINGS_SCRIPT", "KV7_FRAME_HASHES", "KV7_LINK_DELAY", "SDL_VIDEO_DRIVER=offscreen",
            "SDL_AUDIO_DRIVER=dummy", "KV7_PAD_SCRIPT=" + out + "/script.txt", "KV7_CAPTURE_DIR=" + out, link[k],
            "KV7_CONFIG_HOME=" + out};
        p->copy[k].out = out;
        p->copy[k].run = kvtest::Spawn(KV_PROGRAM_PATH, {p->disc}, env, out + "/stdout.txt", out + "/stderr.txt", out);
        if (k == 0) usleep(300000); // the host listens first
    }
}

// A relay between the joining copy and the host, standing in for a network
// whose latency spikes: every `every_s` seconds it holds what crosses it,
// both ways, for `spike_s` seconds.
struct Relay {
    int listener = -1;
    std::atomic<bool> stop{false};
    std::atomic<double> hold_until{0};
    std::thread thread;
    int port = 0;

    Relay(int listen_port, int host_port, double every_s, double spike_s) : port(listen_port) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)listen_port);
        EXPECT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
        EXPECT_EQ(listen(listener, 2), 0);
        thread = std::thread([this, host_port, every_s, spike_s] { Run(host_port, every_s, spike_s); });
    }
    ~Relay() {
        stop.store(true);
        thread.join();
        close(listener);
    }
    void Run(int host_port, double every_s, double spike_s) {
        pollfd l = {listener, POLLIN, 0};
        while (!stop.load() && poll(&l, 1, 100) <= 0) {
        }
        if (stop.load()) return;
        const int joiner = accept(listener, nullptr, nullptr);
        const int host = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)host_port);
        if (joiner < 0 || connect(host, (sockaddr *)&a, sizeof a) != 0) {
            close(joiner);
            close(host);
            return;
        }
        const int one = 1;
        setsockopt(joiner, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        double next_spike = Seconds() + every_s;
        pollfd fds[2] = {{joiner, POLLIN, 0}, {host, POLLIN, 0}};
        while (!stop.load()) {
            const double now = Seconds();
            if (now >= next_spike) {
                hold_until.store(now + spike_s);
                next_spike = now + every_s;
            }
            if (now < hold_until.load()) {
                usleep(1000);
                continue;
            }
            if (poll(fds, 2, 10) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t m = send(fds[1 - i].fd, buffer + sent, (size_t)(n - sent), MSG_NOSIGNAL);
                    if (m <= 0) {
                        closed = true;
                        break;
                    }
                    sent += m;
                }
            }
            if (closed) break;
        }
        close(joiner);
        close(host);
    }
};

// Both copies' way to their results and back to the main menu, each to its
// end: the same finishing order on both.
void ExpectResultsOnBoth(Pair *p, const std::string &name) {
    std::string results[2];
    for (int k = 0; k < 2; ++k) {
        const kvtest::RunResult r = kvtest::Reap(p->copy[k].run, 900000);
        const std::string who = name + (k == 0 ? " host" : " join");
        EXPECT_EQ(r.status, 0) << who << "\n" << r.err;
        const size_t at = r.err.find("link battle: finishing order ");
        ASSERT_NE(at, std::string::npos) << who << "\n" << r.err;
        results[k] = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_EQ(r.err.find("job 1.44"), std::string::npos) << who << "\n" << r.err;
    }
    EXPECT_EQ(results[0], results[1]);
}

// Stops a copy for `seconds` (SIGSTOP, then SIGCONT).
void Stop(const Copy &c, double seconds) {
    kill(c.run.pid, SIGSTOP);
    usleep((useconds_t)(seconds * 1e6));
    kill(c.run.pid, SIGCONT);
}

// One copy is stopped for half a second at the settings exchange, on the
// grid and in the middle of the race (a busy machine, a window dragged): the
// other waits for it, and both reach their results with the same order.
TEST(LinkStages, ACopyStoppedForHalfASecondAtEachStageStillReachesTheResults) {
    Pair p;
    StartPair(&p, "link_stopped", {Script(false), Script(true)}, 0);
    // The exchange: the joining copy as it enters job 1.41.
    ASSERT_TRUE(p.copy[1].WaitFor("job 1.41", 600)) << kvtest::ReadFile(p.copy[1].run.err_path);
    Stop(p.copy[1], 0.5);
    // The grid: the race job, before the start.
    ASSERT_TRUE(p.copy[0].WaitFor("job 1.26", 600)) << kvtest::ReadFile(p.copy[0].run.err_path);
    usleep(500000);
    Stop(p.copy[0], 0.5);
    // Under way: the race's capture (phase 2, frame 276).
    ASSERT_TRUE(p.copy[1].WaitFor("capture " + p.copy[1].out + "/race.png", 900)) << kvtest::ReadFile(p.copy[1].run.err_path);
    usleep(2000000);
    Stop(p.copy[1], 0.5);
    ExpectResultsOnBoth(&p, "link_stopped");
}

// Over a network whose latency spikes to a second every four seconds, the
// battle reaches its results on both copies.
TEST(LinkStages, LatencySpikesOfASecondStillReachTheResults) {
    Pair p;
    const int relay_port = 40000 + 8 * (int)(getpid() % 400) + 7;
    Relay relay(relay_port, 40000 + 8 * (int)(getpid() % 400) + 1, 4.0, 1.0);
    StartPair(&p, "link_spikes", {Script(false), Script(true)}, 1, relay_port);
    ExpectResultsOnBoth(&p, "link_spikes");
}

// SIGTERM ends a copy that waits in the race for a partner who does not
// answer (stopped): the wait lets the signal in, and the copy ends in order.
TEST(LinkStages, SigtermEndsACopyWaitingForItsPartnerInTheRace) {
    Pair p;
    StartPair(&p, "link_sigterm", {Script(false), Script(true)}, 4);
    const Copy &waiting = p.copy[0], &stopped = p.copy[1];
    ASSERT_TRUE(stopped.WaitFor("capture " + stopped.out + "/race.png", 900)) << kvtest::ReadFile(stopped.run.err_path);
    kill(stopped.run.pid, SIGSTOP);
    usleep(1000000);
    kill(waiting.run.pid, SIGTERM);
    const double sent = Seconds();
    const kvtest::RunResult r = kvtest::Reap(waiting.run, 30000);
    const double took = Seconds() - sent;
    kill(stopped.run.pid, SIGCONT);
    kill(stopped.run.pid, SIGKILL);
    kvtest::Reap(stopped.run, 5000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("job 1.44"), std::string::npos) << "ended by the signal, not by a link error\n" << r.err;
    printf("SIGTERM in the race's wait for the partner ended the copy in %.2f s\n", took);
}

// A copy killed at each stage of the battle: the other notices, and shows
// "LINK ERROR!" or "LINK BATTLE END", within about two seconds.
TEST(LinkStages, ACopyKilledAtEachStageIsNoticedWithinTwoSeconds) {
    struct Stage {
        const char *name;
        const char *reached;    // the log text of the moment (the killed copy's)
        const char *after;      // ... that comes after this one
        double after_s;         // and the time after it
        double step_s;          // what the game finishes first, at the console's pace
    };
    // The race's loading stops for the lost partner between its loader
    // steps, so that no read lands in memory the next screen uses: after
    // the step under way, up to about four seconds (a loaded run's copy
    // stopped 220 fields after its link saw the partner leave).
    const Stage stages[] = {
        {"lobby", "job 1.30", "", 1.0, 0},
        {"car screen", "job 1.60", "", 1.0, 0},
        {"course screen", "job 1.61", "", 1.0, 0},
        {"settings exchange", "job 1.41", "", 0.0, 0},
        {"race loading", "job 1.36", "job 1.41", 1.5, 4.0},
        {"grid", "job 1.26", "", 1.0, 0},
        {"race", "/race.png", "", 1.0, 0},
        {"results", "job 1.62", "", 1.0, 0},
    };
    int offset = 2;
    std::string report;
    for (const Stage &st : stages) {
        SCOPED_TRACE(st.name);
        Pair p;
        StartPair(&p, std::string("link_killed_") + (offset % 2 ? "a" : "b"), {Script(false), Script(true)}, offset);
        offset = offset == 2 ? 3 : 2;
        // The joining copy is killed; the host must notice.
        const Copy &victim = p.copy[1], &other = p.copy[0];
        // Both copies are there (the screens' moments come a little apart).
        ASSERT_TRUE(victim.WaitFor(st.reached, 900, st.after)) << kvtest::ReadFile(victim.run.err_path);
        if (std::string(st.reached) != "job 1.41") {
            ASSERT_TRUE(other.WaitFor(st.reached, 900, st.after)) << kvtest::ReadFile(other.run.err_path);
        }
        usleep((useconds_t)(st.after_s * 1e6));
        ASSERT_FALSE(other.Logged("job 1.44") || other.Logged("job 1.45")) << kvtest::ReadFile(other.run.err_path);
        kill(victim.run.pid, SIGKILL);
        const double killed = Seconds();
        double noticed = -1;
        while (Seconds() - killed < 30) {
            if (other.Logged("job 1.44") || other.Logged("job 1.45")) {
                noticed = Seconds() - killed;
                break;
            }
            usleep(2000);
        }
        char line[160];
        snprintf(line, sizeof line, "%-18s %.2f s (%s)\n", st.name, noticed,
                 other.Logged("job 1.44") ? "LINK ERROR" : other.Logged("job 1.45") ? "LINK BATTLE END" : "-");
        report += line;
        // Two seconds of the link's and the game's own, the step it
        // finishes first, and as much again for a machine that runs the
        // copy slower.
        EXPECT_GE(noticed, 0) << kvtest::ReadFile(other.run.err_path);
        EXPECT_LE(noticed, 2 * (2.0 + st.step_s)) << kvtest::ReadFile(other.run.err_path);
        kill(other.run.pid, SIGTERM);
        const kvtest::RunResult r = kvtest::Reap(other.run, 20000);
        EXPECT_FALSE(r.timed_out) << "SIGTERM ends the copy";
        kvtest::Reap(victim.run, 5000);
    }
    printf("time from the partner's kill to the notice:\n%s", report.c_str());
}

} // namespace
