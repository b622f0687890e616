// Stand-in for the game's data that the front end sets (see the header).
// Delete this module when the game's own data lands.
#include "game/game_minimal.h"

extern "C" {
int32_t draw_distance_extended = 0;
}
