// Race control: the phase of the running race, which every race routine reads.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 idle, 1 countdown, 2-3 racing, 4 finished, 5 goal sequence, 6 leaving,
   7 grand-prix demonstration drive. */
extern int32_t race_phase;

#ifdef __cplusplus
}
#endif
