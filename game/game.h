// The game's frame loop and one-time start-up, as start-up enters them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The game's frame loop; it never returns. */
void main_loop(void);
/* The game's one-time start-up, run by main_loop before its first frame;
   its result (the drawing library's last reset) is not used. */
int32_t total_init(void);

#ifdef __cplusplus
}
#endif
