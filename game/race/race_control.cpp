// Race control (see the header): the race phase.
#include "game/race/race_control.h"

extern "C" {
int32_t race_phase;
}
