// The explorer: the whole program (korvane-pc, headless, emulated time)
// played from boot by a seeded random player, the way a person meets it:
// moves, confirms, backs and START in the menus, long idles at the title and
// in the menus (the demo and the attract race run), and races of the time
// attack, versus and the grand prix driven with the throttle, the brake, the
// gears and the steering to their finish. A session is a run of episodes on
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
//   - no run of captures in one flat colour longer than a fade lasts; race
//     captures (the state beside them says which) show the race: the sky, the
//     road and the followed car in its colour (tests/race_picture.h).
// A failure prints its seed and release (at once on the error stream, and
// again with the test's result) and writes the pad script of the run that
// failed, which replays it from boot:
//   game_disc_tool --compact DISCS && KV7_PAD_SCRIPT=SCRIPT NUBO_HEADLESS=1 korvane-pc DISCS/europe.cue
// (the script's folder: explorer_out/ under the working folder).
//
// The test runs a fixed set of seeds on both releases (KV_EXPLORER_TRACE=1
// prints each run). A longer run, more seeds and longer sessions, by hand:
//   KV_EXPLORER_SEEDS=1-40 KV_EXPLORER_EPISODES=8 KV_SOURCE_DIR=$PWD SDL_VIDEO_DRIVER=offscreen \
//     SDL_AUDIO_DRIVER=dummy build/test/explorer_test
// (KV_EXPLORER_SEEDS takes a list "3,8,20" or a range "1-40"; with
// KV_EXPLORER_DRY=1 it only lists each seed's episodes, to choose seeds; a
// session ends early where its script would outgrow what the program takes).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontend/play_script.h"
#include "game_data.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "seeded_rng.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::JobPair;

// The seeds the test runs, each on both releases, and the episodes of a
// session: chosen so that together they play every episode kind, each mode's
// race and the idles that bring the demo and the attract race on each
// release (seed 14: idle, versus, menus on the European release, idle, time
// attack, menus on the Japanese; seed 37: versus, menus, menus and grand
// prix, menus, menus). The sanitizer build runs the program several times
// slower: its sessions play the first episode only (idle, idle, versus,
// grand prix).
const char *const kFixedSeeds = "14,37";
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

enum StepKind { HOLD, UNTIL, CAPTURE, QUIT };

struct Step {
    StepKind kind = HOLD;
    std::string buttons;   // HOLD, UNTIL: the buttons down (none: a wait)
    int fields = 0;        // HOLD: fields held; UNTIL: the most fields waited
    JobPair job = {0, 0};  // UNTIL
    int every = 0;         // UNTIL: the buttons pressed again and again
    std::string name;      // CAPTURE
    bool escape = false;   // UNTIL: the way back to the main menu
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
            snprintf(line, sizeof line, "until %d.%d %d%s%s", s.job.first, s.job.second, s.fields,
                     s.buttons.empty() ? "" : " ", s.buttons.c_str());
            if (s.every) snprintf(line + strlen(line), sizeof line - strlen(line), " every %d", s.every);
            strcat(line, "\n");
            break;
        case CAPTURE:
            snprintf(line, sizeof line, "capture %s\n", s.name.c_str());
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

struct Player {
    kvtest::Rng rng;
    std::vector<Step> steps;
    int captures = 0;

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

    // Driving: throttle, brake, gears and steering in random spells, mostly
    // round the generated courses' left-hand circle; a capture after each.
    // The race begins with the player waiting through the start orbit, the
    // countdown and the start, a capture every 40 fields: the first of them
    // after the start, its car still on the grid (in the in-car view the
    // course's bend takes the road out of the picture within a few
    // segments), is checked against the race's pictures.
    void Drive(int fields, bool second) {
        const std::string p2 = second ? " 2:cross 2:left" : "";
        for (int k = 0; k < 36; ++k) {
            Wait(40);
            Capture(true);
        }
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
            Capture();
        }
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
        Until(results, 30000, second ? "cross left 2:cross 2:left" : "cross left");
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
        // The opening show is left with START; the choices confirmed, a few
        // moved first.
        Until({1, 8}, 4000, "start", 60);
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
        Wait(rng.Range(300, 900));
        Press("start", 40);
        Press("down");
        Press("start");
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

    // One episode of the kind the generator picks; its name.
    const char *Episode() {
        const uint32_t r = rng.Below(100);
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
    long field = 1;
    for (const Step &s : steps) {
        if (field > o.fields) break;
        if (s.kind == HOLD) {
            if (!s.buttons.empty()) give(field, field + s.fields);
            field += s.fields;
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
    JobPair stuck_at = {0, 0};
    long stuck_field = 0;
};

Verdict Check(const scenario::Outcome &o, const std::vector<Step> &steps, int32_t release) {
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
    long flat_from = -1;
    bool race_checked = false;   // the race's first capture under way checked
    std::string flat_path;
    for (const CaptureSeen &c : CapturesOf(err)) {
        const kvtext::Picture p = kvtext::LoadPng(c.path);
        if (Flat(p)) {
            if (flat_from < 0) flat_from = c.field, flat_path = c.path;
            if (c.field - flat_from > kFlatFields)
                fail("the screen stayed one flat colour from field " + std::to_string(flat_from) + " (" + flat_path +
                     ") to field " + std::to_string(c.field) + " (" + c.path + ")");
            continue;
        }
        flat_from = -1;
        // Off the road's line a view may face a wall or the grass; and a car
        // of the same package as the one a view follows cannot be told from
        // it by its colour.
        const size_t slash = c.path.rfind('/');
        if (slash == std::string::npos || c.path[slash + 1] != 'r') continue;
        const kvrace::RaceState state = kvrace::ReadRaceState(c.path);
        if (!RaceJob({state.job_mode, state.job_state}) || state.phase != 2) {
            race_checked = false;
            continue;
        }
        if (race_checked) continue;
        race_checked = true;
        const size_t views = state.car.size() == 2 && state.job_state == 38 ? 2 : 1;
        bool alike = false;
        for (size_t i = 0; i < views && i < state.car.size(); ++i)
            for (size_t k = 0; k < state.car.size(); ++k)
                if (k != i && state.car[k].file == state.car[i].file) alike = true;
        if (alike) continue;
        const kvrace::Area cover = kvrace::StartSignalArea(state, release);
        if (state.car.size() == 2 && state.job_state == 38) {
            for (int half = 0; half < 2; ++half) {
                const ::testing::AssertionResult shown =
                    kvrace::ShowsARace(p, {0, p.height / 2 * half, 320, p.height / 2}, state.car[(size_t)half], cover);
                if (!shown) fail(c.path + ", half " + std::to_string(half) + ": " + shown.message());
            }
        } else if (!state.car.empty()) {
            const ::testing::AssertionResult shown = kvrace::ShowsARace(p, {0, 0, 320, p.height}, state.car[0], cover);
            if (!shown) fail(c.path + ": " + shown.message());
        }
    }
    return v;
}

// ---- a session ----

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
        p->Press("start", 40);
        for (int i = 0; i < 3; ++i) p->Press("down", 10);
        p->Press("start", 150);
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

Outcome PlaySession(const std::string &disc, int32_t release, uint64_t seed, int episodes,
                    const std::string &out_root, bool dry) {
    Outcome result;
    Player p;
    // The generator's state is a mix of the seed and the release: states a
    // step of the generator apart (the seed times its step) gave seed n + 1
    // the stream of seed n one draw on, and the seeds' sessions played
    // nearly the same episodes.
    kvtest::Rng mix{seed << 8 ^ (uint64_t)release};
    p.rng.s = mix.Next();
    const std::string tag = std::string(release == kvdata::JAPAN ? "japan" : "europe") + "_seed" +
                            std::to_string(seed);
    const std::string out = out_root + "/" + tag;
    mkdir(out.c_str(), 0777);
    p.Until({1, 4}, 1500);
    p.Capture();
    for (int e = 0; e < episodes && !result.failed; ++e) {
        // The program takes scripts of up to PLAY_STEPS_MAX lines: a session
        // ends where another episode and its ways back might not fit.
        if (p.steps.size() + kEpisodeLinesMax > (size_t)PLAY_STEPS_MAX) {
            result.episodes += " (the script is full)";
            break;
        }
        result.episodes += std::string(e ? ", " : "") + p.Episode();
        if (dry) continue;
        // The way back: Cross again and again; where that does not reach
        // the main menu, the presses a person tries on the screen it stopped
        // at, then Cross again.
        p.Until({1, 4}, kWayBackFields, WayBackButton(0), 40, true);
        for (int attempt = 0;; ++attempt) {
            std::vector<Step> script = p.steps;
            script.push_back({QUIT});
            // Every run from a clean folder: no captures of the run before,
            // and empty memory cards (the headless program keeps them in
            // the working folder's bu00 and bu10), so that the run repeats
            // the one before it up to where the script grew.
            for (const std::string &name : scenario::Files(out)) {
                const std::string path = out + "/" + name;
                for (const std::string &inner : scenario::Files(path)) unlink((path + "/" + inner).c_str());
                rmdir(path.c_str());
                unlink(path.c_str());
            }
            const scenario::Outcome o = scenario::Play(disc, Text(script), out);
            ++result.runs;
            result.fields = o.fields;
            result.seconds += o.seconds;
            result.screens = o.jobs;
            const Verdict v = Check(o, script, release);
            if (getenv("KV_EXPLORER_TRACE"))
                fprintf(stderr, "%s: run %d, episode %d, try %d: status %d, %ld fields, way back stopped at line %d (screen %s)\n",
                        tag.c_str(), result.runs, e + 1, attempt + 1, o.run.status, o.fields, v.escape_line,
                        JobName(v.stuck_at).c_str());
            if (v.failed || (v.escape_line && attempt + 1 == kWayBackTries)) {
                const std::string saved = out_root + "/" + tag + ".txt";
                kvtest::WriteFile(saved, Text(script));
                result.failed = true;
                result.report = tag + ": " +
                                (v.failed ? v.why
                                          : "a dead end: " + std::to_string(kWayBackTries) +
                                                " tries of Cross, Circle and START did not lead from screen " +
                                                JobName(v.stuck_at) + " for the main menu") +
                                "\n  the pad script that replays it from boot: " + saved;
                // Told as it happens as well: a long run goes on for hours
                // with the other sessions.
                fprintf(stderr, "explorer: %s (run %d, episode %d, %ld fields)\n", result.report.c_str(),
                        result.runs, e + 1, o.fields);
                break;
            }
            if (!v.escape_line) break;
            // The way back that stopped: played out as its presses, then the
            // presses for the screen it stopped at, and Cross or Circle
            // again. What the script had after a way to the main menu goes
            // on from there; after a way out of a grand prix that stopped
            // (its race or results never came) it is left out.
            const Step failed = p.steps[(size_t)v.escape_line - 1];
            std::vector<Step> rest(p.steps.begin() + v.escape_line, p.steps.end());
            if (failed.job != JobPair{1, 4}) rest.clear();
            p.steps.resize((size_t)v.escape_line - 1);
            for (int f = 0; f < failed.fields; f += failed.every ? failed.every : failed.fields) {
                if (!failed.every) {
                    p.Hold(failed.buttons, failed.fields);
                    break;
                }
                p.Hold(failed.buttons, failed.every / 2);
                p.Wait(failed.every - failed.every / 2);
            }
            WayBack(&p, v.stuck_at, attempt);
            p.Until({1, 4}, kWayBackFields, WayBackButton(attempt + 1), 40, true);
            p.steps.insert(p.steps.end(), rest.begin(), rest.end());
        }
    }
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
}

TEST(Explorer, PlaysBothReleasesLikeAPerson) {
    kvtest::TempDir discs("kv-explorer");
    const std::string disc[2] = {kvdata::WriteWholeGameDisc(discs.path, kvdata::EUROPE, "europe"),
                                 kvdata::WriteWholeGameDisc(discs.path, kvdata::JAPAN, "japan")};
    const char *seeds_env = getenv("KV_EXPLORER_SEEDS");
    const char *episodes_env = getenv("KV_EXPLORER_EPISODES");
    const std::vector<uint64_t> seeds = SeedsOf(seeds_env && *seeds_env ? seeds_env : kFixedSeeds);
    const int episodes = episodes_env && atoi(episodes_env) > 0 ? atoi(episodes_env) : kFixedEpisodes;
    const bool dry = getenv("KV_EXPLORER_DRY") && atoi(getenv("KV_EXPLORER_DRY")) == 1;
    ASSERT_FALSE(seeds.empty());
    char cwd[4096];
    const std::string root = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/explorer_out";
    mkdir(root.c_str(), 0777);

    // The sessions run two at a time (the program's runs are one thread
    // each).
    struct Job {
        uint64_t seed;
        int32_t release;
        Outcome outcome;
    };
    std::vector<Job> jobs;
    for (uint64_t seed : seeds)
        for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) jobs.push_back({seed, release, {}});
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
            j.outcome = PlaySession(disc[j.release == kvdata::JAPAN ? 1 : 0], j.release, j.seed, episodes, root, dry);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();

    int failures = 0;
    for (const Job &j : jobs) {
        std::string screens;
        for (const JobPair &s : j.outcome.screens) screens += " " + JobName(s);
        printf("%s seed %llu: %s; %d runs, %ld fields in the last, %.1f s; screens:%s\n",
               j.release == kvdata::JAPAN ? "japan" : "europe", (unsigned long long)j.seed,
               j.outcome.episodes.c_str(), j.outcome.runs, j.outcome.fields, j.outcome.seconds, screens.c_str());
        if (j.outcome.failed) {
            ++failures;
            ADD_FAILURE() << j.outcome.report;
        }
    }
    printf("%d of %zu sessions failed\n", failures, jobs.size());
}

} // namespace
