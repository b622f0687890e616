// Small routines of the race engine and the game (see the header).
#include "game/race/small_routines.h"

extern "C" int32_t dbg_printf(const char *, ...) { return 1; }
