// Stand-in for the link lobby's texts until they exist: nothing is drawn.
// Delete this file when the lobby texts land.
#include "game/ui/lobby_text.h"

extern "C" void draw_lobby_text(int32_t) {}
