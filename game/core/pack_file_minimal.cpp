// Stand-in for the pack file until the disc reads exist: no directory is
// read, and the loader step byte lives here. Delete this file when the pack
// file lands.
#include "game/core/pack_file.h"

extern "C" {
uint8_t loader_step;

void load_pack_file(void) {}
}
