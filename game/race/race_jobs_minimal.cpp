// Stand-in for the race engine's jobs until they exist: the after-race
// replay and the link battle's jobs are empty jobs under their names. The
// replay's and the link battle's own code replace them; the last one deletes
// this file.
#include "game/core/job_table.h"

extern "C" {

// after-race replay
void job_replay_start(void) {}
void job_replay_run(void) {}

// link battle
void link_lobby_init(void) {}
void link_lobby(void) {}
void link_session_exchange(void) {}
void link_error_screen(void) {}
void link_end_screen(void) {}

}
