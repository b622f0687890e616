// Stand-in for the movie player's jobs until the movie player exists: both
// jobs are empty jobs under their names. Delete this file when the movie
// player lands.
#include "game/core/job_table.h"

extern "C" void movie_job_start(void) {}

extern "C" void movie_job_play(void) {}
