// Race control (see the header): the race phase and the time left.
#include "game/race/race_control.h"

extern "C" {
int32_t race_phase;
int32_t RaceTimeRemaining;
}
