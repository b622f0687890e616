// Controllers and per-car input.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads both controllers into their pad records; once a frame, from the frame loop. */
void pad_update(void);

#ifdef __cplusplus
}
#endif
