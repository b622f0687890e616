// Computer car set-up: the computer drivers, their default records and the
// curve scan of the road ahead.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the computer drivers once, at start-up. */
void init_drivers(void);

#ifdef __cplusplus
}
#endif
