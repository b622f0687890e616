// The game's frame loop and one-time start-up, as start-up enters them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The game's frame loop; it never returns. */
void main_loop(void);
/* The game's one-time start-up, run by main_loop before its first frame. */
void total_init(void);

#ifdef __cplusplus
}
#endif
