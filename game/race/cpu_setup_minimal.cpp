// Stand-in for the computer car set-up until it exists: the drivers are not
// reset. Delete this file when the computer car set-up lands.
#include "game/race/cpu_setup.h"

extern "C" void init_drivers(void) {}
