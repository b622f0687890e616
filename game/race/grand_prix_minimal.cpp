// Stand-in for the grand prix's bookkeeping until it exists: the opponents'
// class stays as it is. Delete this file when the bookkeeping lands.
#include "game/race/grand_prix.h"

extern "C" void choose_opponent_class(void) {}
