// The mode modules' test harness. A mode module is its own object library;
// a mode test (kv_mode_test in cmake/KvModules.cmake) links it with the
// modes' common part, the runtime and small fakes of the game-core, 3D and
// menu services it calls (tests/mode_harness.cpp), so its jobs run frame by
// frame without the disc or the rest of the game:
// - the job words and the frame record, and a job table the test fills;
// - scripted pad records: held buttons, newly pressed, pressed with repeat,
//   and the confirm, cancel and back presses made from them as the game's
//   pad update makes them;
// - the screen pools (widgets, area windows, stripe boxes, icon sprites, the
//   intro item, message lines) whose elements advance their phases and
//   reveal counts as the menu layer's do, one step a call, or stay where the
//   test sets them (Freeze); the menu cursor word of the screens' menus;
// - loaders that report done on a given call;
// - the selection screens' panels, the car lists' count, car codes, course
//   choices and the record tables with a stand-in record code (the menu
//   cursor and the number formats are the game's own);
// - the race engine's words and steps (race phase, pause words, race time,
//   player cars, order, lap length) that a test scripts by hand, and the
//   race HUD, signals and 3D drawing as logged calls;
// - a log of the sound, drawing and job calls.
// Tests run headless on the audio clock, as the game's tests do.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/core/job_table.h"

namespace kvmode {

// Every fake back to its start: job words and frame counters 0, job 1.32
// (none registered), no jobs in the table, pools unbound, pads released,
// loaders done on their first call, elements advancing, the log empty, the
// European release at 50 Hz.
void Reset();

// The release the modules see: region 0 European, 1 Japanese; hz60 1 for
// 60 Hz timings.
void SetRelease(int32_t region, int32_t hz60);

// The job function of job `job` (high byte mode, low byte state).
void Job(uint16_t job, JobFn fn);
// Writes the job words as a job change does: the job runs from the next
// frame, with its argument.
void Enter(uint16_t job, uint16_t arg = 0);

// Buttons of port 0 or 1 (PAD_* of game/race/controls.h): held from the next
// frame on until changed, or held for the next frame only.
void Hold(int port, uint16_t buttons);
void Press(int port, uint16_t buttons);
// The controller kind byte of the port's record from the next frame on
// (PAD_KIND_*; 0 none); a digital pad until set.
void PadKind(int port, uint8_t kind);

// Runs n frames: each makes the pads' records from the script, takes the
// frame's half with its ordering tables cleared, logs "job M.S" and runs the
// job of the job words, then counts the frame.
void Frames(int n = 1);

// Loaders (load_car, load_track_ring, load_results, load_extra_image,
// load_icon_sheets, load_messages, load_ui_tables) answer 1 on the n-th call
// since this was set, 0 before; each call is logged.
void LoaderCalls(int n);

// While frozen, the screen elements keep their phases and counters, which
// the test then sets by hand.
void Freeze(bool frozen);

// psx_rand answers these values in turn, then 0.
void RandomValues(const std::vector<int32_t> &values);

// The log: one entry a call, as "play_se(3)", "add_screen_fade(40, 69)",
// "job 1.49".
std::vector<std::string> &Log();
void ClearLog();
// The entries that begin with `prefix`.
std::vector<std::string> Calls(const std::string &prefix);
// The entries joined with "; ".
std::string Joined();
// The entries that begin with one of the prefixes, in order, joined with "; ".
std::string JoinedOf(std::initializer_list<const char *> prefixes);

// ---- steps the mode tests share ----

// The job the job words name now (high byte mode, low byte state).
uint16_t JobNow();
// Each of the jobs does nothing (the jobs a module under test leads to).
void IdleJobs(std::initializer_list<uint16_t> jobs);
// The buttons of port 0 pressed for one frame, then one frame released; n
// times.
void Tap(uint16_t buttons);
void Taps(uint16_t buttons, int n);
// Runs frames until the job words name `job`: the frames it took, or -1
// when `limit` frames did not reach it.
int FramesUntilJob(uint16_t job, int limit = 300);
// Whether the log holds `call` exactly, and how many times.
bool Logged(const std::string &call);
int Count(const std::string &call);

} // namespace kvmode
