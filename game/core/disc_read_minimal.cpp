// Stand-in for the disc read machine until it exists: no request is ever
// pending, so a step does nothing. Delete this file when the machine lands.
#include "game/core/disc_read.h"

extern "C" void cd_read_update(void) {}
