// Stand-in for the game's one-time start-up until it exists: the display off
// and the drawing engine reset. Delete this file when the start-up lands.
#include "game/game.h"
#include "sdk/libgpu.h"

extern "C" void total_init(void) {
    ResetGraph(0);
    SetGraphDebug(0);
    SetDispMask(0);
}
