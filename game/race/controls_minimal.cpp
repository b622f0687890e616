// Stand-in for the controller update until per-car input exists: nothing is
// read. Delete this file when the controller code lands.
#include "game/race/controls.h"

extern "C" void pad_update(void) {}
