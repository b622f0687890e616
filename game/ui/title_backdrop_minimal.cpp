// Stand-in for the title backdrop until it exists: its ending starts
// nothing. Delete this file when the title backdrop lands.
#include "game/ui/title_backdrop.h"

extern "C" void backdrop_end(void) {}
