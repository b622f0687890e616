// Stand-in for the after-race replay's jobs until they exist: empty jobs
// under their names. The replay's own code replaces them and deletes this
// file.
#include "game/core/job_table.h"

extern "C" {

// after-race replay
void job_replay_start(void) {}
void job_replay_run(void) {}

}
