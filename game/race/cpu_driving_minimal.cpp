// Stand-in for the computer cars' driving until it exists: the computer
// cars keep their speed and heading. Delete this file when the computer
// cars' driving lands.
#include "game/race/cpu_driving.h"

extern "C" void cpu_cars_update(void) {}
