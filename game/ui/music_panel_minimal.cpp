// Stand-in for the now-playing panel's drawing until the screens' larger 2D
// drawers exist: the counter, and a drawing that draws nothing. Delete this
// file when those drawers land.
#include "game/ui/music_panel.h"

extern "C" {
int32_t music_panel_counter;

void draw_music_panel(int32_t, char *) {}
}
