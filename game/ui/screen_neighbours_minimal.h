// What the stand-ins of game/ui/screen_neighbours_minimal.cpp record, for
// the tests of their callers. Deleted with them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DRAWER_OPENING_SPRITE = 1,
    DRAWER_BAR_TILE = 2,
    DRAWER_SPARKLE_CELLS = 3,
    DRAWER_TALL_IMAGE = 4,
    DRAWER_CALLS = 256,
};
typedef struct DrawerCall {
    int32_t kind, a, b, c, d;
} DrawerCall;
/* The calls so far (the count goes on past the array's end). */
extern DrawerCall drawer_calls[DRAWER_CALLS];
extern int32_t drawer_call_count;
/* Calls of start_attract_demo. */
extern int32_t attract_demo_starts;

#ifdef __cplusplus
}
#endif
