// Small routines of the race engine and the game (see the header).
#include "game/race/small_routines.h"

#include "nubo/libcomb.h"

extern "C" int32_t dbg_printf(const char *, ...) { return 1; }

extern "C" void psx_add_comb(void) { AddCOMB(); }
