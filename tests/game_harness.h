// The game's frame loop run headless for tests: the release switches (region
// and video rate, since most of the game's layouts and timings differ by
// both), the seed of the game's random numbers, the start sequence and
// single frames. Tests that use it run with NUBO_HEADLESS=1 and
// NUBO_AUDIO_CLOCK=video (see kv_game_test in tests/game.cmake), so emulated
// time follows the audio sample clock and every run is the same. The game
// reads its data from a generated disc image (tests/game_data.h): the
// default game data of the release unless the test names its own disc.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace kvgame {

// The release the game runs as: region 0 the European release (512-line
// layouts), 1 the Japanese release (480-line layouts); hz60 1 for 60 Hz
// timings, 0 for 50 Hz. Sets the game's words as start-up does (region row,
// card names, PAL height at NTSC) and puts the release's disc in the drive
// (see UseDisc); takes effect at the next Start.
void SetRelease(int32_t region, int32_t hz60);

// Seeds the game's random numbers (psx_rand) as psx_srand(seed) does.
void SeedRandom(uint32_t seed);

// Puts a disc image (a CUE sheet) in the drive, for total_init and the next
// Start, and has its directory read again (so a disc written again under the
// same name is seen anew); empty for a disc of the release's default game
// data (written once per run of the test program: see DefaultDisc).
void UseDisc(const std::string &cue);
// The disc in the drive.
std::string CurrentDisc();

// The start sequence of the frame loop with the release set before (the
// European 50 Hz release unless SetRelease was called), then the loop parked
// in job 1.32, the job that does nothing: a test's frames run no screen
// until the test names a job.
void Start();
// The start sequence as the game runs it: the first frame runs job 1.1, the
// title, and the boot goes on towards the menus.
void StartAtTitle();

// Runs n frames of the frame loop.
void Frames(int n = 1);

// Empties the current half (cur_frame) for a test's build: both ordering
// tables cleared, the primitive cursor at the start of the area.
void FreshTables();

// The vertical blanks that presentation has counted so far.
int32_t Fields();

// Calls a loader step once a frame (running a frame after each call that
// answers 0) until it answers something else or `limit` calls were made;
// its answers in order.
std::vector<int32_t> RunStep(const std::function<int32_t()> &step, int limit = 3000);

} // namespace kvgame
