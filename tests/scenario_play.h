// Runs of the whole program (korvane-pc) on a generated disc under a pad
// script, for the end-to-end scenario tests: the screens (job pairs) the run
// passed, in order, and the checks made on them and on its captures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace scenario {

using JobPair = std::pair<int, int>;

struct Outcome {
    kvtest::RunResult run;
    std::vector<JobPair> jobs;     // in the order the run entered them
    std::vector<long> job_fields;  // the field at which each was entered
    long fields = 0;               // fields the script saw
    double seconds = 0;            // wall-clock time of the run
};

// scenario_out/<name> under the working folder, made when missing.
std::string OutFolder(const std::string &name);

// Runs the program headless on `disc` with `script` (kept as out/script.txt);
// captures go to `out`, which is also the run's working folder. `extra`
// environment entries go last ("K=V" sets, "K" unsets). No total clock
// bounds a run, which a slow or busy machine (or the sanitizer build) may
// stretch many times over: it is ended only when `stall_ms` pass without a
// field beyond the last (kvtest::RunWatched), which none of the program's
// loads or waits on a partner comes near on such a machine, while a hung
// run still fails within minutes.
constexpr int kStallMs = 120000;
Outcome Play(const std::string &disc, const std::string &script, const std::string &out,
             const std::vector<std::string> &extra = {}, int stall_ms = kStallMs);

// Starts the same run without waiting for it; Finish collects it.
struct Running;
Running *Start(const std::string &disc, const std::string &script, const std::string &out,
               const std::vector<std::string> &extra = {}, int stall_ms = kStallMs);
Outcome Finish(Running *running);

// The field at which the run first entered `job`, or -1.
long FieldOf(const Outcome &o, JobPair job);

// Whether `wanted` appears in `jobs` in this order (other pairs between).
::testing::AssertionResult PassedThrough(const std::vector<JobPair> &jobs, const std::vector<JobPair> &wanted);

// The names of the files a folder holds (none when it cannot be read).
std::vector<std::string> Files(const std::string &folder);

// A PNG file's width and height from its header; {0, 0} when it is none.
std::pair<int, int> PngSize(const std::string &path);

// Preferences that keep a window run's drawing on the GPU: at plain settings
// the GPU renderer leaves the drawing to the CPU rasterizer and only
// presents; an enhancement keeps it on the GPU (no dithering is the lightest).
extern const char *const kGpuDrawing;

// Whether a window run's log shows the GPU renderer drawing all along.
::testing::AssertionResult DrewOnTheGpu(const std::string &err);

// A headless script made fit for a window paced in real time. The game reads
// the controller once a frame, and on a loaded machine a frame can take
// many more fields than its two: every button is held for 20 fields, every
// wait for a screen may take three times as many fields, and every wait is
// `waits` times as long. The script does not count the fields the game fell
// behind on (frontend/play_script.h), so that on a loaded machine a wait
// kept at its count lasts as many of the game's frames as headless or more;
// a menu walked by quick presses (the options' pages, the link battle's
// lobby) still wants its waits twice as long.
std::string Paced(std::string script, int waits = 2);

// The pad script from the boot to the grand prix's information screen before
// its first race (see its definition), on the European or the Japanese
// release.
std::string GrandPrixToItsInfoScreen(bool japanese = false);

// Checks the one replay file in `folder`: the grand prix's first race (as the
// generated disc has it), read back whole.
void ExpectGrandPrixReplayFile(const std::string &folder);

// Prints the run's speed against the console: fields at `rate` a second.
void Report(const char *name, const Outcome &o, int rate);

// A log free of the lines that tell of data damaged on the way: a car's
// data written over after its load, a damaged file, a screen's packets past
// the primitive area or a packet the GPU does not know.
::testing::AssertionResult NoDamageLogged(const std::string &err);

// A race time as the game writes it, "MM'SS\"mmm", in milliseconds; -1
// when the text is not one.
long TimeOf(const std::string &text);

// ---- prepared cards ----

// The memory card in the first port of a run in `out` (the headless
// program keeps its cards in the working folder's bu00), emptied; its path.
std::string EmptyCard(const std::string &out);
// A game file saved from the main menu's card item on an empty card, read
// back: its image and (in `file`) its name; empty when none was saved.
std::string SavedGameFile(const std::string &disc, const std::string &out, std::string *file);
// The image's first grand prix record written over: first in events 1 to 7
// (levels 0 to 6) with team 2, maker 0, car 0, standing at `level` in
// `panel_state` (6: a new car to present).
void PutSeriesRecord(std::string &image, int32_t release, int8_t level, int16_t panel_state);
// The image sealed again: the European layout's checksum, the Japanese
// layout's sum word behind its records (which sit 4 bytes lower).
void SealGameFile(std::string &image, int32_t release);

} // namespace scenario
