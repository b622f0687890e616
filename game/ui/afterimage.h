// The afterimage: the picture of the previous frame drawn semi-transparently
// over the new one, which the after-race replay lets the player switch on
// and off with Triangle.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Triangle newly pressed on port 0 switches the afterimage; drawn while on. */
void replay_afterimage_toggle(void);

#ifdef __cplusplus
}
#endif
