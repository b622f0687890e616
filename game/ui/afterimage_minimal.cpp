// Stand-in for the afterimage until it exists: the replay's toggle neither
// switches nor draws anything. The afterimage's own code replaces this file.
#include "game/ui/afterimage.h"

extern "C" void replay_afterimage_toggle(void) {}
