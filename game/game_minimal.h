// Stand-in for the game's data that the front end sets until the game's own
// data module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the course, mirror, car and light code draw farther, else 0. */
extern int32_t draw_distance_extended;

#ifdef __cplusplus
}
#endif
