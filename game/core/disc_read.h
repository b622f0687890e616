// The disc read machine: one read request at a time, stepped once a frame.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One step of the read machine; once a frame, from the frame loop. */
void cd_read_update(void);

#ifdef __cplusplus
}
#endif
