// Stand-in for the movie player's jobs until the movie player exists: the
// movie plays no frame and ends at once in the main menu (job 1.3), as a
// movie that has run to its end does. Delete this file when the movie
// player lands.
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"

extern "C" void movie_job_start(void) {
    job_arg = 0;
    job_mode = 1;
    job_state = 3;
}

extern "C" void movie_job_play(void) { movie_job_start(); }
