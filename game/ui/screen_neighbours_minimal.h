// What the stand-ins of game/ui/screen_neighbours_minimal.cpp record, for
// the tests of their callers. Deleted with them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calls of start_attract_demo. */
extern int32_t attract_demo_starts;

#ifdef __cplusplus
}
#endif
