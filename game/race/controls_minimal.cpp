// Stand-in for the controller code until per-car input exists: nothing is
// read and no button map is filled. Delete this file when the controller
// code lands.
#include "game/race/controls.h"

extern "C" void pad_update(void) {}

extern "C" void apply_button_layouts(void) {}
