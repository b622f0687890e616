// Set-ups of the menus' 3D scenes and of the title's logo sequence.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The result screens' backdrop: its lights, camera and script row. */
void init_panorama(void);
/* Restarts the title's logo sequence in `mode` (the screen reset, the
   particles, the music sequence and the sound banks of the menus). */
void init_fade_logo(int32_t mode);

#ifdef __cplusplus
}
#endif
