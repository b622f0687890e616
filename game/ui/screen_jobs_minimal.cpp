// Stand-in for the game's screens until they exist: every screen job that is
// not built yet is an empty job under its name, so the job table is whole
// and the frame loop runs; the set-up entries of the menus' screens only
// name the job that follows. Each screen's own code replaces its jobs
// here; the last one deletes this file.
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"
#include "game/ui/screen_setups.h"

extern "C" {

// attract race
void attract_demo_end(void) {}
void attract_demo_run(void) {}

}
