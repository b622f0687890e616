// Stand-in for the title backdrop and the title effects until they exist:
// the step reports cycling after the all-shown reset, nothing after a mode
// is chosen, and the end 20 frames after the ending starts; the resets only
// set that mode. Delete this file when the title backdrop lands.
#include "game/ui/screen_neighbours.h"
#include "game/ui/title_backdrop.h"

namespace {
int32_t mode;        // 0 still, 1 cycling, 2 leaving, 3 ending
int32_t end_counter;
} // namespace

extern "C" {

void backdrop_end(void) {
    mode = 3;
    end_counter = 0;
}

void backdrop_leave(int32_t) { mode = 2; }

void reset_title_effects(void) { mode = 1; }

void start_logo_effects(int32_t) { mode = 2; }

int32_t title_backdrop_step(void) {
    if (mode == 1) return 1;
    if (mode != 3) return 0;
    if (end_counter < 20) ++end_counter;
    return end_counter >= 20 ? 2 : 0;
}

}
