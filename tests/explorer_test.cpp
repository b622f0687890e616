// The explorer: the whole program (korvane-pc, headless, emulated time)
// played from boot by a seeded random player, the way a person meets it:
// moves, confirms, backs and START in the menus, long idles at the title and
// in the menus (the demo and the attract race run), the settings menu's keys,
// and races of the time attack, versus and the grand prix driven with the
// throttle, the brake, the gears, the steering and the view button to their
// finish or left by the pause panel, on the tests' disc and on the player's
// (the full-size courses). A session is a run of episodes on
// one release's generated disc; after each episode the player goes back to
// the main menu with the presses a person would try (Cross again and again,
// then Circle; in a show START; in a race START and the pause panel's last
// row; on other screens their menu's last row, or Circle and START), which
// must reach it within a bound of tries: a screen that no such presses lead
// away from is a dead end.
//
// A pad script cannot branch, so a session grows run by run: each run plays
// the whole script so far from boot on empty memory cards (the game repeats
// a script exactly), and where a way back stops (the script's wait for the
// main menu ends the run), the screen it stopped on tells the next run which
// presses to try there. After every run the checks read what the run left
// (the log, the job trace, the captures and the game's state beside them):
//   - no fatal error (status 0) and no log line of damaged or overwritten
//     data, nor a sanitizer's report;
//   - no screen (job pair) kept past its bound while the script gave input
//     (the fields of input per screen, from the script's steps laid over the
//     run's job trace), and the way back to the main menu found;
//   - no warning or error line in the log outside a short allow-list;
//   - no run of captures in one flat colour longer than a fade lasts; race
//     captures, taken at moments of the race's own (its phase and frame) in
//     whichever view the player chose, show the race as the state beside
//     them has it (RaceFault: the followed car in or out of the picture, the
//     HUD, the sky or a tunnel, the whole grid on the grid; the pause panel's
//     rows and cursor while paused; tests/race_picture.h).
// The session ends by saving the game through the main menu's Save and Load
// screen; a later run on the same card folder loads it (its message read)
// and saves it again, which must give the same game file.
// A failure prints its seed and release (at once on the error stream, and
// again with the test's result) and writes the pad script of the run that
// failed, which replays it from boot:
//   game_disc_tool --compact DISCS && KV7_PAD_SCRIPT=SCRIPT NUBO_HEADLESS=1 korvane-pc DISCS/europe.cue
// (the script's folder: explorer_out/ under the working folder).
//
// The test runs a fixed set of seeds on both releases (KV_EXPLORER_TRACE=1
// prints each run; KV_EXPLORER_PART=k/n plays the k-th of n shares of the
// sessions, as the test's CTest entries do). A longer run, more seeds and
// longer sessions, by hand (one command):
//   KV_EXPLORER_SEEDS=1-40 KV_EXPLORER_EPISODES=8 KV_SOURCE_DIR=$PWD SDL_VIDEO_DRIVER=offscreen
//     SDL_AUDIO_DRIVER=dummy build/test/explorer_test
// (KV_EXPLORER_SEEDS takes a list "3,8,20" or a range "1-40"; with
// KV_EXPLORER_DRY=1 it only lists each seed's episodes, to choose seeds;
// KV_EXPLORER_DISCS=tests or player runs the seeds on one disc only, both
// by default; the table of screens, tests/screen_table.h, is applied to
// every screen's capture at rest and every press of a button its guide
// names, unless KV_EXPLORER_SCREENS=0).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/play_script.h"
#include "game_course_art.h"
#include "game_data.h"
#include "game_fonts.h"
#include "game_pictures.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "screen_table.h"
#include "seeded_rng.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::JobPair;

// The seeds the test runs, each on both releases, and the episodes of a
// session: chosen so that together they play every episode kind, each mode's
// race and the idles that bring the demo and the attract race on each
// release (seed 14: idle, versus, the settings menu and menus on the
// European release, idle, time attack, idle on the Japanese; seed 37:
// versus, menus, versus and grand prix, versus, versus). The sanitizer build
// runs the program several times slower: its sessions play the first
// episode only.
const char *const kFixedSeeds = "14,37";
// The fixed seed of the player's disc (the full-size courses) and its
// session's episodes (menus and grand prix on the European release, idle
// and grand prix on the Japanese).
const char *const kFixedPlayerSeeds = "5";
constexpr int kFixedPlayerEpisodes = 2;
#if defined(__SANITIZE_ADDRESS__)
#define KV_EXPLORER_SANITIZED 1
#elif defined(__has_feature)  // clang names AddressSanitizer only here
#if __has_feature(address_sanitizer)
#define KV_EXPLORER_SANITIZED 1
#endif
#endif
#ifdef KV_EXPLORER_SANITIZED
constexpr int kFixedEpisodes = 1;
#else
constexpr int kFixedEpisodes = 3;
#endif

// ---- the script ----

enum StepKind { HOLD, UNTIL, CAPTURE, SETTINGS, SCREENS, QUIT };

struct Step {
    StepKind kind = HOLD;
    std::string buttons;   // HOLD, UNTIL: the buttons down (none: a wait)
    int fields = 0;        // HOLD: fields held; UNTIL: the most fields waited
    JobPair job = {0, 0};  // UNTIL
    int every = 0;         // UNTIL: the buttons pressed again and again
    std::string name;      // CAPTURE
    bool escape = false;   // UNTIL: the way back to the main menu
    // UNTIL of a moment of a race (its phase and frame in `job`), not a
    // screen: one the race may never come to (left the road for good,
    // retired), which the session then leaves out.
    bool moment = false;
    // UNTIL that ends a run where a race stands, to read the race's state
    // (its capture just before) for the way out of it.
    bool probe = false;
    std::string keys;      // SETTINGS
};

std::string Text(const std::vector<Step> &steps) {
    std::string t;
    for (const Step &s : steps) {
        char line[160];
        switch (s.kind) {
        case HOLD:
            if (s.buttons.empty()) snprintf(line, sizeof line, "wait %d\n", s.fields);
            else snprintf(line, sizeof line, "hold %s %d\n", s.buttons.c_str(), s.fields);
            break;
        case UNTIL:
            snprintf(line, sizeof line, "until %s%d.%d %d%s%s", s.moment ? "race " : "", s.job.first, s.job.second,
                     s.fields, s.buttons.empty() ? "" : " ", s.buttons.c_str());
            if (s.every) snprintf(line + strlen(line), sizeof line - strlen(line), " every %d", s.every);
            strcat(line, "\n");
            break;
        case CAPTURE:
            snprintf(line, sizeof line, "capture %s\n", s.name.c_str());
            break;
        case SETTINGS:
            snprintf(line, sizeof line, "settings %s\n", s.keys.c_str());
            break;
        case SCREENS:
            snprintf(line, sizeof line, "screens\n");
            break;
        case QUIT:
            snprintf(line, sizeof line, "quit\n");
            break;
        }
        t += line;
    }
    return t;
}

// The screens of a race, where the way back is the pause panel's last row.
bool RaceJob(JobPair j) {
    return j.first == 1 && (j.second == 47 || j.second == 53 || j.second == 38 || j.second == 82 || j.second == 26);
}

// How long a screen may keep the player while the script gives input: a
// race, its replay and the attract race run for minutes; the emblem editor
// takes many presses; any other screen answers within two minutes.
int InputBound(JobPair j) {
    if (RaceJob(j) || j == JobPair{1, 22} || j == JobPair{2, 9}) return 40000;
    if (j.first == 3) return 12000;
    return 6000;
}

// A fade's longest run of one flat colour, with the loading between two
// screens: captures of one colour spanning more fields than this fail.
constexpr long kFlatFields = 400;

// Where the captures show the screen one flat colour for longer than a fade:
// the first and last of such a run of captures (field and path), or
// nothing. Two flat captures further apart than a fade tell nothing of the
// fields between them (a replay entered black in its fade-in and its
// loading afterwards, with the race shown in between), so a run goes on
// only from one flat capture to the next within that many fields.
struct FlatCapture {
    long field;
    std::string path;
    bool flat;
};
struct FlatRun {
    long from = -1, to = -1;
    std::string from_path, to_path;
};
FlatRun LongFlatRun(const std::vector<FlatCapture> &captures) {
    FlatRun run;
    long last = -1;
    for (const FlatCapture &c : captures) {
        if (!c.flat) {
            run.from = last = -1;
            continue;
        }
        if (run.from < 0 || c.field - last > kFlatFields) run.from = c.field, run.from_path = c.path;
        last = c.field;
        if (c.field - run.from > kFlatFields) {
            run.to = c.field;
            run.to_path = c.path;
            return run;
        }
    }
    return {};
}

// A race's frame that is under way in both releases, its start's cue and
// the cue's guard on START over (the start at frame 176 at 50 Hz, 211 at
// 60 Hz; the cue 19 frames later, its guard 30 frames); and the last frame
// a drive's moments wait for, well before a race driven at full throttle
// could have ended.
constexpr int kUnderWay = 270, kLastMoment = 1100;

struct Player {
    kvtest::Rng rng;
    std::vector<Step> steps;
    int captures = 0;
    bool full_size = false;   // the player's disc: the full-size courses
    bool all_courses = false; // the card's game has reached every course

    void Hold(const std::string &b, int n) { steps.push_back({HOLD, b, n}); }
    void Wait(int n) { Hold("", n); }
    void Press(const std::string &b, int gap = 10) {
        Hold(b, 4);
        Wait(4 + gap);
    }
    void Until(JobPair j, int n, const std::string &b = "", int every = 0, bool escape = false) {
        Step s;
        s.kind = UNTIL;
        s.job = j;
        s.fields = n;
        s.buttons = b;
        s.every = every;
        s.escape = escape;
        steps.push_back(s);
    }
    // A capture; `race` marks one taken while the car has been driven the
    // way that keeps it on the road (full throttle round the circle), where
    // the race picture checks apply.
    void Capture(bool race = false) {
        Step s;
        s.kind = CAPTURE;
        char name[32];
        snprintf(name, sizeof name, "%c%05d", race ? 'r' : 'c', captures++);
        s.name = name;
        steps.push_back(s);
    }

    // Menu play: moves, confirms, backs, START, short and long idles, a
    // capture every few steps.
    void Wander(int steps_count) {
        static const char *const kMoves[] = {"up", "down", "left", "right"};
        for (int i = 0; i < steps_count; ++i) {
            const uint32_t r = rng.Below(100);
            // A step's length is drawn before its button, in a fixed order
            // rather than the compiler's order of a call's arguments.
            if (r < 38) {
                const int gap = rng.Range(4, 30);
                Press(kMoves[rng.Below(4)], gap);
            } else if (r < 62) {
                Press("circle", rng.Range(20, 90));
            } else if (r < 77) {
                Press("cross", rng.Range(20, 90));
            } else if (r < 85) {
                Press("start", rng.Range(20, 90));
            } else if (r < 89) {
                const int gap = rng.Range(10, 40);
                Press(rng.Chance(50) ? "triangle" : "square", gap);
            } else if (r < 97) {
                Wait(rng.Range(60, 400));
            } else {
                const int frames = rng.Range(30, 120);
                Hold(kMoves[rng.Below(4)], frames);  // a held direction repeats
            }
            if (i % 3 == 2) Capture();
        }
        Capture();
    }

    // A long idle with captures: at the title the demo and the attract race
    // start, in a menu its timeout.
    void Idle(int fields) {
        for (int f = 0; f < fields; f += 100) {
            Wait(100);
            Capture();
        }
    }

    // A moment of the race: under way (phase 2) at its frame `frame` or
    // later (two fields a frame, in both releases), the buttons held
    // meanwhile; then a race capture.
    void Moment(int frame, const std::string &b, int fields = 6000) {
        Step s;
        s.kind = UNTIL;
        s.job = {2, frame};
        s.fields = fields;
        s.buttons = b;
        s.moment = true;
        steps.push_back(s);
        Capture(true);
    }

    // Driving: throttle, brake, gears and steering in random spells, mostly
    // round the generated courses' left-hand circle, the view changed now
    // and then (Triangle: in the car or behind it); a capture after each
    // spell. The race is captured at moments of its own: on the grid just
    // under way (the start at frame 176 at 50 Hz, 211 at 60 Hz), in one
    // view or both, then every few spells at the frame the spells have come
    // to (the race may have come further: a frame already passed is taken
    // at once).
    void Drive(int fields, bool second) {
        const std::string p2 = second ? " 2:cross 2:left" : "";
        Moment(kUnderWay, "", 9000);
        if (rng.Chance(50)) {
            Press(ViewButton(second), 10);
            Moment(kUnderWay + 20, "");
        }
        int frame = kUnderWay + 20;
        for (int f = 0; f < fields;) {
            const uint32_t r = rng.Below(100);
            int n = rng.Range(20, 160);
            if (r < 55) Hold("cross left" + p2, n);
            else if (r < 68) Hold("cross" + p2, n);
            else if (r < 76) Hold("cross right" + p2, n = rng.Range(4, 16));
            else if (r < 84) Hold("square left" + p2, n = rng.Range(10, 50));
            else if (r < 90) Hold("cross left r1" + p2, n = 6);
            else if (r < 95) Hold("cross left l1" + p2, n = 6);
            else Hold(second ? "2:cross 2:left" : "", n = rng.Range(10, 60));   // off the throttle
            f += n;
            frame += n / 2;
            if (rng.Chance(10)) {
                Press(ViewButton(second), 6);
                f += 14;
                frame += 7;
            }
            if (rng.Chance(25) && frame < kLastMoment) Moment(frame + rng.Range(0, 20), "cross left" + p2);
            else Capture();
        }
    }
    // The view button of one player or of either (in versus).
    std::string ViewButton(bool second) {
        if (!second) return "triangle";
        const uint32_t r = rng.Below(3);
        return r == 0 ? "triangle" : r == 1 ? "2:triangle" : "triangle 2:triangle";
    }

    // Where a way back stops in a race: a capture of the race's state, and
    // a wait that ends the run there, so that the next run knows the way out
    // (RaceWayOut).
    void Probe() {
        Wait(2);
        Step c;
        c.kind = CAPTURE;
        char name[32];
        snprintf(name, sizeof name, "w%05d", captures++);
        c.name = name;
        steps.push_back(c);
        Until({1, 4}, 100, "", 0, true);
        steps.back().probe = true;
    }

    // The pause panel opened at a moment of the race and its last row taken
    // (the time attack's, versus's: leave; the grand prix's: retire), each
    // step captured: the panel's rows and cursor are read off the picture.
    void LeaveByThePanel(int frame) {
        Moment(frame, "cross left");
        Press("start", 40);
        Capture(true);
        for (int i = 0; i < 3; ++i) {
            Press("down", 10);
            Capture(true);
        }
        Wait(30);
        Press("start", 40);
    }

    // From the main menu (wherever on it the player is) to the title with
    // the mode column closed: the column's cursor to its top and down to the
    // time attack, confirmed, and straight back; at the title the presses do
    // nothing. Then START opens the column with the cursor on its first item.
    void ToTheModeColumn() {
        for (int i = 0; i < 8; ++i) Press("up", 6);
        Press("down", 6);
        Press("circle", 150);
        Until({1, 4}, 3000, "cross", 40, true);
        Wait(60);
        Press("start", 60);
    }

    // The race's end: driven to the finish and through the replay after it
    // (a grand prix race lost or timed out has none) to the mode's results,
    // then some play on them.
    void Finish(JobPair results, bool second) {
        // On the player's disc the courses are the full-size ones, which no
        // steady lock drives round: the race is left by the pause panel.
        if (full_size || rng.Chance(15)) {
            LeaveByThePanel(kUnderWay + rng.Range(40, 400));
            Until(results, 4000);
        } else {
            Until(results, 30000, second ? "cross left 2:cross 2:left" : "cross left");
        }
        Wait(rng.Range(100, 600));
        Capture();
        Wander(rng.Range(2, 6));
    }

    void TimeAttack() {
        ToTheModeColumn();
        Press("down");
        Press("circle");
        Until({1, 50}, 600);
        Wait(60);
        // On a card that has reached every course, half the time the last
        // one, course 7 (the eighth choice).
        if (all_courses && rng.Chance(50))
            for (int i = 0; i < 7; ++i) Press("right", 50);
        else
            for (int i = rng.Below(4); i > 0; --i) Press(rng.Chance(70) ? "right" : "left", 50);
        Capture();
        Press("circle");
        Until({1, 51}, 600);
        Wait(60);
        for (int i = rng.Below(4); i > 0; --i) Press(rng.Chance(70) ? "right" : "left", 80);
        Capture();
        Until({1, 53}, 3000, "circle", 100);
        Drive(rng.Range(300, 2000), false);
        Finish({1, 54}, false);
    }

    void Versus() {
        ToTheModeColumn();
        Press("down");
        Press("down");
        Press("circle 2:circle");
        Until({1, 55}, 900);
        Wait(60);
        for (int i = rng.Below(3); i > 0; --i) Press(rng.Chance(50) ? "right 2:right" : "right", 80);
        Capture();
        Until({1, 38}, 4000, "circle 2:circle", 80);
        Drive(rng.Range(300, 2000), true);
        Finish({1, 58}, true);
    }

    void GrandPrix() {
        ToTheModeColumn();
        Press("circle", 60);
        // The opening show (a first series on the card), left with START
        // once it runs; the team choice; then the choices confirmed with
        // Circle, a few moved first.
        Until({0, 2}, 4000, "", 0, true);
        Wait(60);
        Press("start", 60);
        Until({1, 8}, 2000, "", 0, true);
        Wait(100);
        for (int i = rng.Below(3); i > 0; --i) Press(rng.Chance(50) ? "right" : "left", 60);
        Capture();
        Until({1, 47}, 12000, "circle", 100);
        Drive(rng.Range(300, 1200), false);
        Finish({1, 48}, false);
        // A grand prix goes on from event to event: the way out is to
        // retire from a race (the pause panel's last row) and to end on the
        // results' offer to race again. The next race (or the same again),
        // retired from, then its results' last row.
        Until({1, 47}, 12000, "circle", 60, true);
        LeaveByThePanel(kUnderWay + rng.Range(0, 300));
        Until({1, 48}, 3000, "", 0, true);
        OfferSecondRow();
    }

    // A grand prix's results after a race left or lost: Circle takes the
    // lap times, then the offer to race again shows its two rows, and its
    // second row ends the grand prix (the first races again).
    void OfferSecondRow() {
        Wait(300);
        Press("circle", 200);
        Press("down", 20);
        Press("circle", 100);
    }

    // The versus results take no Cross: Circle shows their menu (rematch,
    // choose the cars again, leave) once the board has been read, and its
    // last row leaves for the main menu. Down, down and Circle twice: on the
    // board the first Down presses do nothing and Circle shows the menu; on
    // the menu (a race left, or the menu already shown) the first Circle
    // leaves, and the second round comes at the title, where it does
    // nothing.
    void VersusResultsLastRow() {
        for (int round = 0; round < 2; ++round) {
            Press("down", 20);
            Press("down", 20);
            Press("circle", 300);
        }
    }

    // The settings menu (Escape) over the game, wherever it is: a page,
    // a row on it, a value changed, closed again. The rows changed are those
    // that act within the run and keep the console's picture as the checks
    // read it: on the Graphics page VSync, the video timing (from the next
    // start), the draw distance and the dithering; on the Audio page the
    // volume and the mute.
    void Settings() {
        static const char *const kRows[] = {"down down", "down down down", "down down down down down",
                                            "down down down down down down", "tab tab", "tab tab down"};
        const char *row = kRows[rng.Below(6)];
        const char *change = rng.Chance(50) ? "right" : "left";
        Step s;
        s.kind = SETTINGS;
        s.keys = std::string("escape ") + row + " " + change + (rng.Chance(30) ? " backspace" : "") + " escape";
        steps.push_back(s);
        Wait(60);
        Capture();
    }

    // One episode of the kind the generator picks; its name.
    const char *Episode() {
        const uint32_t r = rng.Below(100);
        if (r < 8) return Settings(), Wander(rng.Range(4, 16)), "settings and menus";
        if (r < 25) return Wander(rng.Range(8, 30)), "menus";
        if (r < 40) return Idle(rng.Range(800, 2400)), Wander(rng.Range(2, 10)), "idle";
        if (r < 60) return TimeAttack(), "time attack";
        if (r < 80) return GrandPrix(), "grand prix";
        return Versus(), "versus";
    }
};

// ---- a run and its checks ----

// The log lines of damaged or overwritten data and of the sanitizers.
const char *const kBadLines[] = {"does not fit", "unsupported", "overwritten", "is damaged", "AddressSanitizer",
                                 "LeakSanitizer", "runtime error:"};

// The warnings a run may log: the tests' disc holds no music streams. Any
// other warning or error line fails the run.
const char *const kAllowedWarnings[] = {"races and the attract race play without music"};

// The log's warning and error lines outside the allow-list.
std::vector<std::string> UnexpectedWarnings(const std::string &err) {
    std::vector<std::string> found;
    for (size_t at = 0; at < err.size();) {
        const size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        at = end + 1;
        if (line.find("[W][") == std::string::npos && line.find("[E][") == std::string::npos) continue;
        bool allowed = false;
        for (const char *ok : kAllowedWarnings) allowed = allowed || line.find(ok) != std::string::npos;
        if (!allowed) found.push_back(line);
    }
    return found;
}

struct CaptureSeen {
    long field;
    std::string path;
};

std::vector<CaptureSeen> CapturesOf(const std::string &err) {
    std::vector<CaptureSeen> seen;
    for (size_t at = 0; (at = err.find("play: field ", at)) != std::string::npos; at += 12) {
        long field = 0;
        char path[4096];
        if (sscanf(err.c_str() + at, "play: field %ld capture %4095s", &field, path) == 2)
            seen.push_back({field, path});
    }
    return seen;
}

bool Flat(const kvtext::Picture &p) {
    if (p.pixels.empty()) return false;
    for (uint32_t px : p.pixels)
        if (px != p.pixels[0]) return false;
    return true;
}

// The fields of input each stint on a screen had: the script's steps laid
// over the run's job trace (a step waiting for a screen ends at the field the
// run entered it).
struct Stint {
    JobPair job;
    long from, to, input;
};
std::vector<Stint> Stints(const scenario::Outcome &o, const std::vector<Step> &steps) {
    std::vector<Stint> stints;
    for (size_t i = 0; i < o.jobs.size(); ++i)
        stints.push_back({o.jobs[i], o.job_fields[i], i + 1 < o.jobs.size() ? o.job_fields[i + 1] : o.fields + 1, 0});
    auto job_at = [&](long field) {
        JobPair j = {0, 0};
        for (const Stint &s : stints)
            if (s.from <= field) j = s.job;
        return j;
    };
    auto give = [&](long from, long to) {
        for (Stint &s : stints) s.input += std::max(0L, std::min(to, s.to) - std::max(from, s.from));
    };
    // A race's moment ends where the capture after it was taken.
    std::map<std::string, long> captured;
    for (const CaptureSeen &c : CapturesOf(o.run.err)) {
        const size_t slash = c.path.rfind('/'), dot = c.path.rfind('.');
        captured[c.path.substr(slash + 1, dot - slash - 1)] = c.field;
    }
    long field = 1;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        if (field > o.fields) break;
        if (s.kind == HOLD) {
            if (!s.buttons.empty()) give(field, field + s.fields);
            field += s.fields;
        } else if (s.kind == UNTIL && s.moment) {
            long end = std::min(field + s.fields, o.fields + 1);
            if (i + 1 < steps.size() && steps[i + 1].kind == CAPTURE && captured.count(steps[i + 1].name))
                end = std::max(field, captured[steps[i + 1].name]);
            if (!s.buttons.empty()) give(field, end);
            field = end;
        } else if (s.kind == UNTIL) {
            long end = field;
            while (end < field + s.fields && end <= o.fields && job_at(end) != s.job) ++end;
            if (!s.buttons.empty()) give(field, end);
            field = end;
        }
    }
    return stints;
}

std::string JobName(JobPair j) { return std::to_string(j.first) + "." + std::to_string(j.second); }

struct Verdict {
    bool failed = false;
    std::string why;
    int escape_line = 0;     // the way back that did not reach the main menu (status 3), its line
    int moment_line = 0;     // the moment of a race that the race never came to (status 3), its line
    JobPair stuck_at = {0, 0};
    long stuck_field = 0;
};

// The race a capture shows, as its state has it: the pause panel with its
// rows and cursor while the race is paused; under way (phases 1 to 3,
// the HUD drawn), each view following its car (in the car: none of its
// own colour; behind it: the car whole), the HUD's laps, speed and gear
// (the split screen's own HUD per half), and above the road the sky or, in
// a tunnel, its lining (the tests' disc; the in-car camera only inside a
// tunnel, clear of its far mouth). The first capture under way, on the grid,
// shows the whole race: the sky, the road before the car and its car (a
// grid whose near cars include a twin of the followed one left to the view
// check, which tells them apart by the state). Other moments (the start's
// orbit, the end's fade) are not read.
std::string RaceFault(const kvtext::Picture &p, const kvrace::RaceState &state, int32_t release, bool compact,
                      bool grid) {
    auto fault = [](const char *what, const ::testing::AssertionResult &r) {
        return r ? std::string() : std::string(what) + ": " + r.message();
    };
    if (state.paused) return fault("the pause panel", kvrace::PausePanelShows(p, state));
    if (state.phase < 1 || state.phase > 3 || state.car.empty()) return "";
    const bool split = state.job_state == 38 && state.car.size() >= 2;
    const int height = release == kvdata::JAPAN ? 240 : 256;
    const kvrace::Area cover = kvrace::StartSignalArea(state, release);
    for (int half = 0; half < (split ? 2 : 1); ++half) {
        const kvrace::CarState &car = state.car[(size_t)half];
        const kvrace::Area view = split ? kvrace::Area{0, height / 2 * half, 320, height / 2}
                                        : kvrace::Area{0, 0, 320, height};
        const std::string which = split ? "half " + std::to_string(half) + ", " : "";
        // (A split screen's half shows its car whole on the grid; under way
        // its chase camera rides low enough to lose all but the roof.)
        std::string f = split && !grid ? std::string()
                                       : fault((which + (car.in_car ? "in the car" : "behind the car")).c_str(),
                                               kvrace::ViewFollowsItsCar(p, view, state, car, cover, grid));
        // (The HUD's text is read on the European release's layout.)
        const bool hud = release == kvdata::EUROPE;
        // (The split screen's lap counter is read on the grid: under way the
        // reader's band takes in the race time's marks below it.)
        if (f.empty() && split && hud && grid)
            f = fault((which + "the HUD").c_str(), kvrace::SplitHudShows(p, state, half, release));
        if (f.empty() && !split && hud && (state.kind == 0 || state.kind == 1))
            f = fault("the HUD", kvrace::HudShows(p, state, car, release));
        // (Course 7's start has its lit objects standing over the road
        // before the grid.)
        if (f.empty() && grid && compact && state.course != 7 && !kvrace::TwinDrawnNear(state, car, split))
            f = fault((which + "on the grid").c_str(), kvrace::ShowsARace(p, view, car, cover));
        if (!f.empty()) return f;
    }
    // (The grand prix's rear-view mirror lies over the middle of the top.)
    if (!split && compact && cover.w == 0 && kvrace::MirrorArea(state).h <= 0) {
        const kvrace::CarState &car = state.car[0];
        bool inside = false, near = false;
        for (const kvart::Tunnel &t : kvart::Tunnels(state.course)) {
            inside = inside || (car.segment >= t.first + (car.in_car ? 40 : 0) && car.segment < t.end);
            near = near || (car.segment >= t.first - 100 && car.segment < t.end + 100);
        }
        if (inside) return fault("in a tunnel", kvrace::AboveTheRoadShows(p, {0, 0, 320, height}, true));
        if (!near && !car.in_car) return fault("above the road", kvrace::AboveTheRoadShows(p, {0, 0, 320, height}, false));
    }
    return "";
}

Verdict Check(const scenario::Outcome &o, const std::vector<Step> &steps, int32_t release, bool compact = true) {
    Verdict v;
    auto fail = [&](const std::string &why) {
        if (!v.failed) v.why = why;
        v.failed = true;
    };
    const std::string &err = o.run.err;
    for (const char *bad : kBadLines) {
        const size_t at = err.find(bad);
        if (at == std::string::npos) continue;
        const size_t start = err.rfind('\n', at) + 1;
        fail("the log has \"" + err.substr(start, err.find('\n', at) - start) + "\"");
    }
    for (const std::string &line : UnexpectedWarnings(err)) fail("the log warns \"" + line + "\"");
    // The program's own messages (a fatal error's among them) other than
    // its closing line.
    for (size_t at = 0; (at = err.find("korvane-pc: ", at)) != std::string::npos; at += 12)
        if ((at == 0 || err[at - 1] == '\n') && err.compare(at + 12, 10, "exit after") != 0)
            fail("the log has \"" + err.substr(at, err.find('\n', at) - at) + "\"");
    if (o.run.status == 3) {
        int line = 0;
        unsigned wm = 0, ws = 0, am = 0, as = 0;
        const size_t at = err.find("play: line ");
        int n = 0;
        if (at != std::string::npos &&
            sscanf(err.c_str() + at, "play: line %d: job %u.%u not reached in %d fields; the game is at job %u.%u",
                   &line, &wm, &ws, &n, &am, &as) == 6) {
            if (line >= 1 && line <= (int)steps.size() && steps[(size_t)line - 1].escape) {
                v.escape_line = line;
                v.stuck_at = {(int)am, (int)as};
                v.stuck_field = o.fields;
            } else {
                fail("screen " + JobName({(int)wm, (int)ws}) + " not reached in " + std::to_string(n) +
                     " fields of the script's line " + std::to_string(line) + "; the game stayed at " +
                     JobName({(int)am, (int)as}));
            }
        } else if (at != std::string::npos &&
                   sscanf(err.c_str() + at, "play: line %d: race phase %u frame %u not reached", &line, &wm, &ws) ==
                       3 &&
                   line >= 1 && line <= (int)steps.size() && steps[(size_t)line - 1].moment) {
            v.moment_line = line;
        } else {
            fail("the run ended with status 3: " + err.substr(err.size() > 400 ? err.size() - 400 : 0));
        }
    } else if (o.run.status != 0) {
        fail("the run ended with status " + std::to_string(o.run.status) +
             (o.run.timed_out ? " (timed out)" : "") + ": " + err.substr(err.size() > 600 ? err.size() - 600 : 0));
    }
    for (const Stint &s : Stints(o, steps))
        if (s.input > InputBound(s.job))
            fail("screen " + JobName(s.job) + " kept the player from field " + std::to_string(s.from) + " to " +
                 std::to_string(s.to) + ", " + std::to_string(s.input) + " fields of them with input");
    // The captures: no long flat runs; the race ones show the race.
    std::vector<FlatCapture> flats;
    for (const CaptureSeen &c : CapturesOf(err)) {
        const kvtext::Picture p = kvtext::LoadPng(c.path);
        flats.push_back({c.field, c.path, Flat(p)});
        if (flats.back().flat) continue;
        // The race captures: every one the state has in a race.
        const size_t slash = c.path.rfind('/');
        if (slash == std::string::npos || c.path[slash + 1] != 'r') continue;
        const kvrace::RaceState state = kvrace::ReadRaceState(c.path);
        if (!RaceJob({state.job_mode, state.job_state})) continue;
        // The moments on the grid: the car not yet driven.
        const bool grid = state.phase == 2 && !state.paused && state.start <= kUnderWay + 30 && !state.car.empty() &&
                          state.car[0].lap == 0 && state.car[0].speed < 100;
        const std::string f = RaceFault(p, state, release, compact, grid);
        if (!f.empty()) fail(c.path + " (" + (state.car.empty() || !state.car[0].in_car ? "behind" : "in the car") +
                             ", race frame " + std::to_string(state.start) + "): " + f);
    }
    const FlatRun flat = LongFlatRun(flats);
    if (flat.from >= 0)
        fail("the screen stayed one flat colour from field " + std::to_string(flat.from) + " (" + flat.from_path +
             ") to field " + std::to_string(flat.to) + " (" + flat.to_path + ")");
    return v;
}

// ---- a session ----

// Every screen of the run as the table of screens has it at every visit
// (its words, its art, its guide), and each press of a button that a
// screen's guide names doing something there; KV_EXPLORER_SCREENS=0 leaves
// these checks out (to look at another fault by hand).
std::string ScreensFault(const std::string &out, const scenario::Outcome &o, int32_t release) {
    const char *on = getenv("KV_EXPLORER_SCREENS");
    if (on && atoi(on) == 0) return "";
    const ::testing::AssertionResult shown = kvscreens::EveryScreenShows(out, o, release);
    if (!shown) return std::string("a screen does not show what it must:") + shown.message();
    const ::testing::AssertionResult guided = kvscreens::GuideButtonsWork(out, o);
    if (!guided) return std::string("a button the screen's guide names did nothing:") + guided.message();
    return "";
}

struct Outcome {
    bool failed = false;
    std::string report;
    int runs = 0;
    long fields = 0;
    double seconds = 0;
    std::vector<JobPair> screens;   // the screens the session's last run passed
    std::string episodes;           // their kinds
};

// The presses a person tries to get back to the main menu from screen `at`
// before going on with Cross or Circle: in a show START; in a race the pause
// panel's last row; on the grand prix and versus results the last row of
// their menus; elsewhere, every second try, the last row of the screen's menu
// (the results' menus end with the way out), else Circle and START.
void WayBack(Player *p, JobPair at, int attempt) {
    // The shows and the demo (the opening and its pictures, a movie, the
    // fly-through, the attract race) are left with START.
    static const JobPair kShows[] = {{0, 2}, {0, 4}, {0, 6}, {2, 4}, {2, 6}, {2, 7}, {2, 9}};
    if (std::find(std::begin(kShows), std::end(kShows), at) != std::end(kShows)) {
        p->Press("start", 100);
    } else if (RaceJob(at)) {
        p->Probe();
        return;
    } else if (at == JobPair{1, 48}) {
        p->OfferSecondRow();
    } else if (at == JobPair{1, 58}) {
        p->VersusResultsLastRow();

    } else if (attempt % 2 == 0) {
        for (int i = 0; i < 4; ++i) p->Press("down", 10);
        p->Press("circle", 60);
    } else {
        p->Press("circle", 60);
        p->Press("start", 60);
    }
}

// Each try of the way back presses one button again and again for at most
// this many fields: Cross (back) on the first and every second try, Circle
// (confirm, through the screens that offer no way back) on the others.
constexpr int kWayBackFields = 1500, kWayBackTries = 8;
// The most lines an episode with its ways back adds to the script.
constexpr size_t kEpisodeLinesMax = 1000;
const char *WayBackButton(int attempt) { return attempt % 2 ? "circle" : "cross"; }

// The way out of a race whose state a probe read: the pause panel's last
// row (the time attack's, versus's and the others' QUIT, the grand prix's
// retire), the panel opened first where it is closed. START is taken only
// once the race's fade word has run out (a frame each two fields), and only
// under way: a race still at its start is waited for; one at its end ends
// by itself.
void RaceWayOut(Player *p, const kvrace::RaceState &s) {
    if (s.phase == 0) p->Moment(kUnderWay, "");
    if (s.paused) {
        for (int i = 0; i < 3; ++i) p->Press("down", 10);
        p->Capture(true);
        p->Wait(2 * std::max(0, s.guard) + 4);
        p->Press("start", 150);
    } else if (s.phase <= 2) {
        p->Wait(s.phase == 0 ? 4 : 2 * std::max(0, s.guard) + 4);
        p->Press("start", 40);
        p->Capture(true);
        for (int i = 0; i < 3; ++i) p->Press("down", 10);
        p->Capture(true);
        p->Wait(30);
        p->Press("start", 150);
    } else {
        p->Wait(600);
    }
}

// The card: the main menu's Save and Load screen (its first choice saves,
// the second loads), the question answered yes (and, saving over the game
// file on the card, the question whether to), the message captured as
// `name`, back to the main menu.
void CardSteps(Player *p, bool save, bool over, const std::string &name) {
    p->ToTheModeColumn();
    for (int i = 0; i < 5; ++i) p->Press("down", 10);
    p->Press("circle", 100);
    p->Until({1, 72}, 600);
    p->Wait(100);
    for (int i = 0; i < (save ? 3 : 2); ++i) p->Press("up", 10);
    p->Press("circle", 300);
    for (int i = 0; i < (over ? 2 : 1); ++i) {
        p->Press("up", 10);
        p->Press("circle", 300);
    }
    Step c;
    c.kind = CAPTURE;
    c.name = name;
    p->steps.push_back(c);
    p->Press("circle", 150);
    p->Press("circle", 60);
}

// The game file a card folder holds (the one file that is not the
// emblem editor's mark file), empty when none.
std::string GameFileOf(const std::string &card) {
    for (const std::string &name : scenario::Files(card))
        if (name.find("MARK") == std::string::npos) return kvtest::ReadFile(card + "/" + name);
    return "";
}

// The help text's id on a card dialog's capture (the generated disc's
// wording starts with it; the European release's message font), -1 when
// none reads.
int HelpId(const std::string &png) {
    const std::vector<kvtext::Line> lines = kvtext::ReadLines(kvtext::LoadPng(png), kvfonts::MessageFont(kvdata::EUROPE), 7);
    return lines.empty() || lines[0].text.rfind("MENU HELP ", 0) != 0 ? -1 : atoi(lines[0].text.c_str() + 10);
}

// Empties a session's folder: no captures of the run before, and empty
// memory cards and preferences (the runs keep both in the folder's config,
// the cards in its bu00 and bu10), so that a run repeats the one before it
// up to where the script grew.
void EmptyFolder(const std::string &out) {
    for (const std::string &name : scenario::Files(out)) {
        const std::string path = out + "/" + name;
        if (unlink(path.c_str()) != 0) {
            EmptyFolder(path);
            rmdir(path.c_str());
        }
    }
}

// A game file that has reached every course (the time attack and versus
// then offer all eight): the one a first run on an empty card saves, its
// courses word set and its sum made again (the European layout's sum at
// 0x1AA4, the Japanese one's at 0x1AA0, over the words before 0x1AA0).
constexpr size_t kCoursesReachedAt = 0x280 + 12;
std::string ReachEveryCourse(std::string file, int32_t release) {
    if (file.size() < 0x1AA8) return "";
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + (size_t)i] = (char)(uint8_t)(v >> (8 * i));
    };
    put(kCoursesReachedAt, 0xFF);
    uint32_t sum = 0;
    for (size_t at = 0; at < 0x1AA0; at += 4)
        for (int i = 0; i < 4; ++i) sum += (uint32_t)(uint8_t)file[at + (size_t)i] << (8 * i);
    put(release == kvdata::JAPAN ? 0x1AA0 : 0x1AA4, sum);
    return file;
}

Outcome PlaySession(const std::string &disc, int32_t release, uint64_t seed, int episodes,
                    const std::string &out_root, bool dry, bool full_size) {
    Outcome result;
    Player p;
    p.full_size = full_size;
    // The generator's state is a mix of the seed and the release (and the
    // disc): states a step of the generator apart (the seed times its
    // step) gave seed n + 1 the stream of seed n one draw on, and the seeds'
    // sessions played nearly the same episodes.
    kvtest::Rng mix{seed << 8 ^ (uint64_t)release ^ (full_size ? 0x80 : 0)};
    p.rng.s = mix.Next();
    // A third of the tests' disc's sessions start from a card whose game has
    // reached every course, loaded through the Save and Load screen.
    p.all_courses = !full_size && mix.Next() % 3 == 0;
    const std::string tag = std::string(release == kvdata::JAPAN ? "japan" : "europe") +
                            (full_size ? "_player_disc" : "") + "_seed" + std::to_string(seed);
    const std::string out = out_root + "/" + tag;
    mkdir(out.c_str(), 0777);
    const std::vector<std::string> env = {"KV7_CONFIG_HOME=" + out + "/config"};
    const std::string card = out + "/config/bu00";
    auto report = [&](const std::string &why, const std::vector<Step> &script, long fields, int episode) {
        const std::string saved = out_root + "/" + tag + ".txt";
        kvtest::WriteFile(saved, Text(script));
        result.failed = true;
        result.report = tag + ": " + why + "\n  the pad script that replays it from boot: " + saved;
        // Told as it happens as well: a long run goes on for hours with the
        // other sessions.
        fprintf(stderr, "explorer: %s (run %d, episode %d, %ld fields)\n", result.report.c_str(), result.runs,
                episode, fields);
    };
    std::string start_card, start_name;   // the card every run starts from (none: empty)
    if (p.all_courses) result.episodes = "every course: ";
    if (p.all_courses && !dry) {
        Player first;
        first.Until({1, 4}, 1500);
        CardSteps(&first, true, false, "card_first");
        first.Until({1, 4}, kWayBackFields, "cross", 40, true);
        first.steps.push_back({QUIT});
        EmptyFolder(out);
        const scenario::Outcome o = scenario::Play(disc, Text(first.steps), out, env);
        ++result.runs;
        for (const std::string &name : scenario::Files(card))
            if (name.find("MARK") == std::string::npos) start_name = name;
        start_card = ReachEveryCourse(GameFileOf(card), release);
        if (o.run.status != 0 || start_card.empty()) {
            result.failed = true;
            result.report = tag + ": the first run's save to an empty card left no game file (status " +
                            std::to_string(o.run.status) + ")";
            return result;
        }
    }
    p.steps.push_back({SCREENS});
    p.Until({1, 4}, 1500);
    p.Capture();
    if (!start_card.empty()) {
        CardSteps(&p, false, false, "card_every_course");
        p.Until({1, 4}, kWayBackFields, "cross", 40, true);
    }
    // The episodes, then one that saves the game on the card through the
    // main menu's Save and Load screen (over the game file a grand prix's
    // question may have saved), which a later run reads back.
    for (int e = 0; e <= episodes && !result.failed; ++e) {
        const bool saving = e == episodes;
        // The program takes scripts of up to PLAY_STEPS_MAX lines, far more
        // than a session of many episodes grows to.
        if (p.steps.size() + kEpisodeLinesMax > (size_t)PLAY_STEPS_MAX) {
            result.episodes += " (the script is full)";
            break;
        }
        if (saving) {
            if (dry || episodes == 0) break;
            CardSteps(&p, true, !GameFileOf(card).empty(), "card_saved");
        } else {
            result.episodes += std::string(e ? ", " : "") + p.Episode();
            if (dry) continue;
        }
        // The way back: Cross again and again; where that does not reach
        // the main menu, the presses a person tries on the screen it stopped
        // at, then Cross again.
        p.Until({1, 4}, kWayBackFields, WayBackButton(0), 40, true);
        for (int attempt = 0;; ++attempt) {
            std::vector<Step> script = p.steps;
            script.push_back({QUIT});
            EmptyFolder(out);
            if (!start_card.empty()) {
                mkdir((out + "/config").c_str(), 0777);
                mkdir(card.c_str(), 0777);
                kvtest::WriteFile(card + "/" + start_name, start_card);
            }
            const scenario::Outcome o = scenario::Play(disc, Text(script), out, env);
            ++result.runs;
            result.fields = o.fields;
            result.seconds += o.seconds;
            result.screens = o.jobs;
            Verdict v = Check(o, script, release, !full_size);
            if (!v.failed) {
                const std::string screens = ScreensFault(out, o, release);
                if (!screens.empty()) v.failed = true, v.why = screens;
            }
            if (getenv("KV_EXPLORER_TRACE"))
                fprintf(stderr, "%s: run %d, episode %d, try %d: status %d, %ld fields, way back stopped at line %d "
                        "(screen %s)%s\n",
                        tag.c_str(), result.runs, e + 1, attempt + 1, o.run.status, o.fields, v.escape_line,
                        JobName(v.stuck_at).c_str(), v.moment_line ? " a race moment not come to" : "");
            if (v.failed || (v.escape_line && attempt + 1 == kWayBackTries)) {
                report(v.failed ? v.why
                                : "a dead end: " + std::to_string(kWayBackTries) +
                                      " tries of Cross, Circle and START did not lead from screen " +
                                      JobName(v.stuck_at) + " for the main menu",
                       script, o.fields, e + 1);
                break;
            }
            if (v.moment_line) {
                // A moment the race never came to: left out with its
                // capture, and the run played again.
                const size_t at = (size_t)v.moment_line - 1;
                p.steps.erase(p.steps.begin() + (long)at,
                              p.steps.begin() + (long)at + (at + 1 < p.steps.size() &&
                                                                    p.steps[at + 1].kind == CAPTURE ? 2 : 1));
                --attempt;
                continue;
            }
            if (!v.escape_line) {
                if (saving && GameFileOf(card).empty())
                    report("the Save and Load screen left no game file on the card", script, o.fields, e + 1);
                break;
            }
            // The way back that stopped: played out as its presses, then the
            // presses for the screen it stopped at, and Cross or Circle
            // again. What the script had after a way to the main menu goes
            // on from there; after a way out of a grand prix that stopped
            // (its race or results never came) it is left out. A probe's
            // stop in a race: the race's state at its capture gives the way
            // out.
            const Step failed = p.steps[(size_t)v.escape_line - 1];
            std::vector<Step> rest(p.steps.begin() + v.escape_line, p.steps.end());
            if (failed.job != JobPair{1, 4} || failed.probe) rest.clear();
            p.steps.resize((size_t)v.escape_line - 1);
            if (failed.probe) {
                // Then Cross: Circle would take the results' first row, the
                // race again.
                const kvrace::RaceState race = kvrace::ReadRaceState(out + "/" + p.steps.back().name + ".png");
                RaceWayOut(&p, race);
                // The mode's results, left by their own last row.
                const JobPair results = race.job_state == 53 ? JobPair{1, 54}
                                        : race.job_state == 38 ? JobPair{1, 58}
                                        : race.job_state == 47 ? JobPair{1, 48}
                                                               : JobPair{0, 0};
                if (results.first) {
                    p.Until(results, 3000, "", 0, true);
                    p.Wait(100);
                    WayBack(&p, results, 0);
                }
                p.Until({1, 4}, kWayBackFields, WayBackButton(0), 40, true);
                p.steps.insert(p.steps.end(), rest.begin(), rest.end());
                continue;
            } else {
                for (int f = 0; f < failed.fields; f += failed.every ? failed.every : failed.fields) {
                    if (!failed.every) {
                        p.Hold(failed.buttons, failed.fields);
                        break;
                    }
                    p.Hold(failed.buttons, failed.every / 2);
                    p.Wait(failed.every - failed.every / 2);
                }
                WayBack(&p, v.stuck_at, attempt);
            }
            p.Until({1, 4}, kWayBackFields, WayBackButton(attempt + 1), 40, true);
            p.steps.insert(p.steps.end(), rest.begin(), rest.end());
        }
    }
    if (result.failed || dry || episodes == 0) return result;
    // A later run on the same card folder: the game loaded from the card
    // (its message read), then saved again over its file, which comes out
    // as the session saved it.
    const std::string saved = GameFileOf(card);
    Player later;
    later.steps.push_back({SCREENS});
    later.Until({1, 4}, 1500);
    CardSteps(&later, false, false, "card_loaded");
    later.Until({1, 4}, kWayBackFields, "cross", 40, true);
    CardSteps(&later, true, true, "card_saved_again");
    later.Until({1, 4}, kWayBackFields, "cross", 40, true);
    later.steps.push_back({QUIT});
    const scenario::Outcome o = scenario::Play(disc, Text(later.steps), out, env);
    ++result.runs;
    result.seconds += o.seconds;
    Verdict v = Check(o, later.steps, release, !full_size);
    if (!v.failed) {
        const std::string screens = ScreensFault(out, o, release);
        if (!screens.empty()) v.failed = true, v.why = screens;
    }
    const int loaded = HelpId(out + "/card_loaded.png");
    if (v.failed || v.escape_line)
        report("the later run on the session's card: " + (v.failed ? v.why : "its way back stopped at screen " +
                                                                            JobName(v.stuck_at)),
               later.steps, o.fields, episodes + 1);
    else if (release == kvdata::EUROPE && loaded != 12)
        report("the later run's load from the card showed message " + std::to_string(loaded) +
                   ", not the loaded message (12)",
               later.steps, o.fields, episodes + 1);
    else if (GameFileOf(card) != saved)
        report("the game the later run loaded from the card and saved again differs from the session's save",
               later.steps, o.fields, episodes + 1);
    return result;
}

std::vector<uint64_t> SeedsOf(const char *text) {
    std::vector<uint64_t> seeds;
    for (const char *s = text; *s;) {
        char *end = nullptr;
        const unsigned long long a = strtoull(s, &end, 10);
        if (end == s) break;
        unsigned long long b = a;
        if (*end == '-') b = strtoull(end + 1, &end, 10);
        for (unsigned long long k = a; k <= b; ++k) seeds.push_back(k);
        s = *end == ',' ? end + 1 : end;
    }
    return seeds;
}

// The checks on a made-up run, so that the explorer cannot pass by missing
// what it looks for: a screen kept past its bound under input fails and the
// same stay without input does not; a log line of data that does not fit
// fails; a way back that stops is told from a screen the script waited for
// in vain.
TEST(Explorer, ChecksCatchWhatTheyLookFor) {
    scenario::Outcome o;
    o.run.status = 0;
    o.jobs = {{1, 4}, {1, 50}, {1, 51}};
    o.job_fields = {1, 100, 8000};
    o.fields = 9000;
    std::vector<Step> idle = {{HOLD, "", 8999}};
    EXPECT_FALSE(Check(o, idle, kvdata::EUROPE).failed) << Check(o, idle, kvdata::EUROPE).why;
    std::vector<Step> pressed = {{HOLD, "", 99}};
    Step until;
    until.kind = UNTIL;
    until.job = {1, 51};
    until.fields = 9000;
    until.buttons = "circle";
    until.every = 40;
    pressed.push_back(until);
    const Verdict kept = Check(o, pressed, kvdata::EUROPE);
    EXPECT_TRUE(kept.failed);
    EXPECT_NE(kept.why.find("screen 1.50 kept the player from field 100 to 8000, 7900 fields"), std::string::npos)
        << kept.why;

    o.run.err = "WARNING: [W][frame_loop.cpp:153][prim_alloc] frame 9: a packet of 52 bytes does not fit in the "
                "primitive area\nkorvane-pc: exit after 10 vsyncs\n";
    const Verdict log = Check(o, idle, kvdata::EUROPE);
    EXPECT_TRUE(log.failed);
    EXPECT_NE(log.why.find("does not fit in the primitive area"), std::string::npos) << log.why;
    o.run.err = "korvane-pc: exit after 10 vsyncs\n";
    EXPECT_FALSE(Check(o, idle, kvdata::EUROPE).failed) << Check(o, idle, kvdata::EUROPE).why;
    // Warnings: the tests' disc's missing music passes, any other fails.
    o.run.err = "WARNING: [W][../../game/sound/music_xa.cpp:88][cd_music_find_file] the music stream \\Q1.STR;1 "
                "is not on the disc; races and the attract race play without music\nkorvane-pc: exit after 10 vsyncs\n";
    EXPECT_FALSE(Check(o, idle, kvdata::EUROPE).failed) << Check(o, idle, kvdata::EUROPE).why;
    o.run.err = "WARNING: [W][../../game/race/race_control.cpp:316][race_leave] pause choice 5 is not a row of the "
                "pause panel; the last row is taken\nkorvane-pc: exit after 10 vsyncs\n";
    const Verdict warned = Check(o, idle, kvdata::EUROPE);
    EXPECT_TRUE(warned.failed);
    EXPECT_NE(warned.why.find("pause choice 5"), std::string::npos) << warned.why;

    o.run.status = 3;
    o.run.err = "play: line 2: job 1.51 not reached in 9000 fields; the game is at job 1.50\n";
    std::vector<Step> back = pressed;
    back[1].escape = true;
    const Verdict stopped = Check(o, back, kvdata::EUROPE);
    EXPECT_EQ(stopped.escape_line, 2);
    EXPECT_EQ(stopped.stuck_at, (JobPair{1, 50}));
    const Verdict missed = Check(o, pressed, kvdata::EUROPE);
    EXPECT_TRUE(missed.failed);
    EXPECT_EQ(missed.escape_line, 0);
    // A race's moment the race never came to is told apart; a moment on a
    // line that waits for a screen is a failure.
    o.run.err = "play: line 2: race phase 2 frame 900 not reached in 6000 fields; the race is at phase 5 frame 700\n";
    std::vector<Step> moment = pressed;
    moment[1].moment = true;
    moment[1].buttons.clear();
    moment[1].every = 0;
    const Verdict lost = Check(o, moment, kvdata::EUROPE);
    EXPECT_FALSE(lost.failed) << lost.why;
    EXPECT_EQ(lost.moment_line, 2);
    EXPECT_TRUE(Check(o, pressed, kvdata::EUROPE).failed);
}

// A flat run is one the captures saw all along: flat captures within a
// fade's length of each other; a picture between them, or a gap longer than
// a fade (the screen unseen meanwhile), ends it.
// The pause panel is half transparent: what the picture behind it reads as
// between the rows (a pole, a wall's bricks) is not one of its words; a row
// missing or wrong still fails. A split time shown over the panel hides its
// header.
TEST(Explorer, PausePanelWordsBesideWhatShowsThroughIt) {
    // Text put as the game's sheets put it, in white over the picture.
    auto stamp = [](kvtext::Picture &p, const kvtext::Font &font, const std::string &text, int x, int y) {
        kvfonts::Sheet s = kvfonts::NewSheet(64, 16);
        kvfonts::PutText(s, font, 0, 0, text);
        for (int sy = 0; sy < s.height; ++sy)
            for (int sx = 0; sx < s.width; ++sx)
                if (s.texels[(size_t)(sy * s.width + sx)]) p.pixels[(size_t)((y + sy) * 320 + x + sx)] = 0xFFFFFFFFu;
    };
    // The panel's header and rows (the last `rows` of them), the cursor on
    // the first.
    const kvtext::Font &label = kvfonts::LabelFont();
    auto panel = [&](int rows) {
        kvtext::Picture p{320, 240, std::vector<uint32_t>(320 * 240, 0xFF000000u)};
        stamp(p, label, kvpictures::kPauseWords[0], 145, 93);
        for (int row = 0; row < rows; ++row) stamp(p, label, kvpictures::kPauseWords[row + 1], 145, 107 + 10 * row);
        stamp(p, kvpictures::PauseCursorFont(), ">", 137, 106);
        return p;
    };
    kvrace::RaceState state;
    state.kind = 0;
    state.phase = 2;
    state.paused = 1;
    ASSERT_TRUE(kvrace::PausePanelShows(panel(3), state));
    EXPECT_FALSE(kvrace::PausePanelShows(panel(2), state));
    kvtext::Picture bricks = panel(3);
    stamp(bricks, label, "I I", 149, 100);
    EXPECT_TRUE(kvrace::PausePanelShows(bricks, state));
    // The split time's box over the header.
    kvtext::Picture split = panel(3);
    for (int y = 93; y < 101; ++y)
        for (int x = 112; x < 200; ++x) split.pixels[(size_t)(y * 320 + x)] = 0xFF402020u;
    EXPECT_FALSE(kvrace::PausePanelShows(split, state));
    state.split = 40;
    EXPECT_TRUE(kvrace::PausePanelShows(split, state));
    // Chevrons solid red: at one outer cell (a red pole behind the panel)
    // the picture passes; at all four (blended onto themselves frame after
    // frame) it fails.
    kvtext::Picture red = panel(3);
    const int cells[][2] = {{180, 99}, {116, 99}, {116, 131}, {180, 131}};
    for (int k = 0; k < 4; ++k) {
        red.pixels[(size_t)(cells[k][1] * 320 + cells[k][0])] = 0xFF1919EFu;
        EXPECT_EQ((bool)kvrace::PausePanelShows(red, state), k < 3) << k + 1 << " solid";
    }
    // The grand prix's panel has two rows.
    state.kind = 1;
    EXPECT_FALSE(kvrace::PausePanelShows(panel(3), state));
}

TEST(Explorer, FlatRunsAreSeenAllAlong) {
    struct Case {
        const char *what;
        std::vector<std::pair<long, bool>> captures;   // field, flat
        long from, to;                                 // the run found (-1: none)
    };
    const Case cases[] = {
        {"black for longer than a fade, captured every 100 fields", {{0, true}, {100, true}, {200, true}, {300, true},
                                                                      {400, true}, {500, true}}, 0, 500},
        {"a fade's length exactly", {{0, true}, {200, true}, {400, true}}, -1, -1},
        {"a picture between breaks the run", {{0, true}, {200, true}, {300, false}, {400, true}, {700, true}}, -1, -1},
        {"a replay's black fade-in, the race unseen, then its black loading", {{36461, true}, {37631, true}}, -1, -1},
        {"after an unseen gap the run starts again", {{0, true}, {1000, true}, {1300, true}, {1500, true}}, 1000, 1500},
    };
    for (const Case &c : cases) {
        std::vector<FlatCapture> captures;
        for (const auto &[field, flat] : c.captures)
            captures.push_back({field, "c" + std::to_string(field) + ".png", flat});
        const FlatRun run = LongFlatRun(captures);
        EXPECT_EQ(run.from, c.from) << c.what;
        EXPECT_EQ(run.to, c.to) << c.what;
        if (run.from >= 0) {
            EXPECT_EQ(run.to_path, "c" + std::to_string(c.to) + ".png") << c.what;
        }
    }
}

TEST(Explorer, PlaysBothReleasesLikeAPerson) {
    kvtest::TempDir discs("kv-explorer");
    const char *seeds_env = getenv("KV_EXPLORER_SEEDS");
    const char *episodes_env = getenv("KV_EXPLORER_EPISODES");
    const char *discs_env = getenv("KV_EXPLORER_DISCS");
    const bool by_hand = seeds_env && *seeds_env;
    const std::string which = discs_env && *discs_env ? discs_env : "both";
    // The tests' disc's sessions, and the player's disc's (by hand, the
    // same seeds; else the fixed seeds of each).
    const std::vector<uint64_t> seeds = SeedsOf(which == "player" ? "" : by_hand ? seeds_env : kFixedSeeds);
    const std::vector<uint64_t> player_seeds =
        SeedsOf(which == "tests" ? "" : by_hand ? seeds_env : kFixedPlayerSeeds);
    const int episodes = episodes_env && atoi(episodes_env) > 0 ? atoi(episodes_env) : kFixedEpisodes;
    const int player_episodes = episodes_env && atoi(episodes_env) > 0 ? episodes : kFixedPlayerEpisodes;
    const bool dry = getenv("KV_EXPLORER_DRY") && atoi(getenv("KV_EXPLORER_DRY")) == 1;
    ASSERT_FALSE(seeds.empty() && player_seeds.empty());
    char cwd[4096];
    const std::string root = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/explorer_out";
    mkdir(root.c_str(), 0777);

    // The sessions run two at a time (the program's runs are one thread
    // each). KV_EXPLORER_PART=k/n keeps sessions k, k + n, ... of them, so
    // that the test's sessions can run as n tests side by side.
    struct Job {
        uint64_t seed;
        int32_t release;
        bool full_size;
        Outcome outcome;
    };
    std::vector<Job> jobs;
    for (uint64_t seed : seeds)
        for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) jobs.push_back({seed, release, false, {}});
    for (uint64_t seed : player_seeds)
        for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) jobs.push_back({seed, release, true, {}});
    if (const char *part = getenv("KV_EXPLORER_PART")) {
        unsigned k = 0, n = 0;
        ASSERT_EQ(sscanf(part, "%u/%u", &k, &n), 2) << "KV_EXPLORER_PART is k/n, not " << part;
        ASSERT_LT(k, n) << part;
        std::vector<Job> mine;
        for (size_t i = k; i < jobs.size(); i += n) mine.push_back(jobs[i]);
        jobs.swap(mine);
    }
    std::string disc[2][2];   // [player's disc][release]
    for (const Job &j : jobs) {
        std::string &path = disc[j.full_size][j.release == kvdata::JAPAN];
        if (!path.empty()) continue;
        const std::string name = std::string(j.release == kvdata::JAPAN ? "japan" : "europe") + (j.full_size ? "_full" : "");
        path = kvdata::WriteWholeGameDisc(discs.path, j.release, name,
                                          j.full_size ? kvdata::FULL_SIZE_COURSE : kvdata::COMPACT_COURSE);
    }
    std::mutex lock;
    size_t next = 0;
    auto worker = [&] {
        for (;;) {
            size_t k;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (next == jobs.size()) return;
                k = next++;
            }
            Job &j = jobs[k];
            j.outcome = PlaySession(disc[j.full_size][j.release == kvdata::JAPAN], j.release, j.seed,
                                    j.full_size ? player_episodes : episodes, root, dry, j.full_size);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();

    int failures = 0;
    for (const Job &j : jobs) {
        std::string screens;
        for (const JobPair &s : j.outcome.screens) screens += " " + JobName(s);
        printf("%s%s seed %llu: %s; %d runs, %ld fields in the last, %.1f s; screens:%s\n",
               j.release == kvdata::JAPAN ? "japan" : "europe", j.full_size ? " (the player's disc)" : "",
               (unsigned long long)j.seed,
               j.outcome.episodes.c_str(), j.outcome.runs, j.outcome.fields, j.outcome.seconds, screens.c_str());
        if (j.outcome.failed) {
            ++failures;
            ADD_FAILURE() << j.outcome.report;
        }
    }
    printf("%d of %zu sessions failed\n", failures, jobs.size());
}

} // namespace
