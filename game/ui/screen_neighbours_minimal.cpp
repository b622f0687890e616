// Stand-ins for neighbouring screen routines not built yet: the larger 2D
// drawers (each call is recorded, nothing is drawn), the attract race's
// start (counted; the race ends at once in the main menu, job 1.3) and the
// race loading screen (done at once).
// Each is deleted by the code that builds the real routine.
#include "game/ui/screen_neighbours_minimal.h"

#include "game/core/frame_loop.h"
#include "game/ui/screen_neighbours.h"

extern "C" {

DrawerCall drawer_calls[DRAWER_CALLS];
int32_t drawer_call_count;
int32_t attract_demo_starts;

} // extern "C"

namespace {
void Record(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (drawer_call_count < DRAWER_CALLS) drawer_calls[drawer_call_count] = {kind, a, b, c, d};
    ++drawer_call_count;
}
} // namespace

extern "C" {

void draw_opening_sprite(int32_t a, int32_t n) { Record(DRAWER_OPENING_SPRITE, a, n, 0, 0); }
void draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f) {
    Record(DRAWER_BAR_TILE, a, w, (int32_t)position, f);
}
void draw_sparkle_cells(int32_t a, int32_t counter) { Record(DRAWER_SPARKLE_CELLS, a, counter, 0, 0); }
void draw_tall_image(const void *, const MATRIX *, const int16_t rect[4], int32_t a) {
    Record(DRAWER_TALL_IMAGE, a, rect ? rect[0] : 0, rect ? rect[1] : 0, 0);
}

void start_attract_demo(int32_t) {
    ++attract_demo_starts;
    job_arg = 0;
    job_mode = 1;
    job_state = 3;
}
int32_t update_music_title(int32_t) { return 1; }

} // extern "C"
