// Stand-in for the maker emblem drawer until the screen sprites are built:
// it draws nothing and records its calls (how many, and the last one), so
// that the panels that place an emblem can be checked. Delete this file when
// the screen sprites land.
#include "game/ui/screen_sprites_minimal.h"

extern "C" {

MakerEmblemCall maker_emblem_calls;

void *draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n) {
    (void)entry;
    ++maker_emblem_calls.count;
    maker_emblem_calls.x = x;
    maker_emblem_calls.y = y;
    maker_emblem_calls.n = n;
    return packet;
}

} // extern "C"
