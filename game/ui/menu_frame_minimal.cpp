// Stand-in for the menu frame until it exists: the frame draws nothing, the
// guide settings and the screen state are not kept. Delete this file when
// the menu frame lands.
#include "game/ui/menu_frame.h"

extern "C" {
int32_t update_ui_frame(int32_t) { return 0; }
void set_menu_guide(int32_t, int32_t, int32_t) {}
void clear_screen_state(void) {}
void set_menu_scene(int32_t) {}
}
