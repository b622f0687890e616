// Stand-in for the menu cursor until it exists: no press moves a cursor and
// no sound plays. Delete this file when the menu cursor lands.
#include "game/ui/menu_cursor.h"

extern "C" {
int32_t cursor_direction;

void menu_cursor_input(int32_t, int32_t, void *, int32_t, int32_t) {}
}
