// The title backdrop behind the main menu, the transition hub and the
// loading screen: the sky, the logo, the prompt and the mode banner.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the backdrop's ending before a screen is left for loading; the
   backdrop step then reports the end after 20 frames. */
void backdrop_end(void);

#ifdef __cplusplus
}
#endif
