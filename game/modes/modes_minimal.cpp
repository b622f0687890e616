// Stand-in for the mode modules' jobs and entries until each module's screens
// exist: every job of a module is an empty job under its name, the set-up
// entries do nothing but name the job to come where one is fixed, and the
// result rows and widget rebuilds do nothing. The modules
// themselves (game/modes/<module>/) already hold their data snapshots. Each
// module's own code replaces its part of this file; the last one deletes it.
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"
#include "game/modes/modes.h"

extern "C" {

// serial link: the race frame and the results (the car and course choice
// are the module's own)
void serial_link_enter_race(void) {}
void serial_link_update_race(void) {}
void serial_link_update_result(void) {}
void serial_link_race_rows(void) {}

}
