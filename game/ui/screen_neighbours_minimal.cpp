// Stand-in for the attract race's start until the attract race can load its
// race (counted; the race ends at once in the main menu, job 1.3).
// Each is deleted by the code that builds the real routine.
#include "game/ui/screen_neighbours_minimal.h"

#include "game/core/frame_loop.h"
#include "game/ui/screen_neighbours.h"

extern "C" {

int32_t attract_demo_starts;

void start_attract_demo(int32_t) {
    ++attract_demo_starts;
    job_arg = 0;
    job_mode = 1;
    job_state = 3;
}

} // extern "C"
