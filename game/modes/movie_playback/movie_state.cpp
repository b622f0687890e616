// The movie module's record of mutable data with its first-load values, and
// the module's snapshot. Everything of the module that changes while it runs
// (the movie player's words, the fly-through's tables and state) lives in the
// one record, which the snapshot copies whole: each entry into the module
// starts from the values the record had when the module was first loaded.
#include "game/modes/movie_playback/flythrough.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/modes/mode_common.h"
#include "game/modes/modes.h"

MoviePlaybackState movie_playback_state = {
    {},
    // At running frame 100 the text and the music start, at 1,800 the
    // fade-out (50 Hz frames).
    {{100, FLYTHROUGH_EVENT_TEXT}, {1800, FLYTHROUGH_EVENT_FADE_OUT}, {-1, FLYTHROUGH_EVENT_TEXT}},
    // Text roll speeds in hundredths of a pixel a frame, four teams a
    // language.
    {28, 21, 24, 28,
     31, 25, 28, 31,
     30, 23, 31, 32,
     29, 22, 25, 30,
     27, 22, 26, 30},
    {},
};

namespace {

const SnapshotRegion kRegions[] = {{&movie_playback_state, sizeof movie_playback_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

} // namespace

extern "C" void movie_playback_snapshot(void) { snapshot_module(&g_snapshot, "movie_playback"); }
