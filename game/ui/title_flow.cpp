// The boot and title flow's jobs.
#include "game/core/job_table.h"

// Job 1.32: a job that does nothing, for screens that wait on the hooks.
extern "C" void empty_job(void) {}
