// Race control (see the header): the race phase, the time left, the
// player-input and view toggle words.
#include "game/race/race_control.h"

extern "C" {
int32_t race_phase;
int32_t RaceTimeRemaining;
int32_t race_player_input;
int32_t view_toggle;
}
