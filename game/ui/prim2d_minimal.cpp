// Stand-in for the 2D primitive builders until they exist: the builders the
// link screens call build nothing and leave the packet cursor where it was.
// Delete this file when the builders land.
#include "game/core/frame_loop.h"
#include "game/ui/prim2d.h"

extern "C" {

void *add_tile(P_TAG *, void *packet, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return packet;
}

void *add_partial_line(P_TAG *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t) {
    return prim_cursor;
}

void *add_screen_fade(P_TAG *, int32_t, int32_t) { return prim_cursor; }

}
