// Presentation's side of VSync: the vertical-blank counter, the frame step
// and the audio-clocked field tick. The runtime's VSync calls these;
// presentation (platform/sdl3_present.cpp) implements them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* mode < 0: the vblank counter; 1: lines since the last vblank (16 bits);
   0: the frame step (one presented field). */
int32_t PlatformBackend_VSync(int32_t mode);
/* Pacing mode 0 automatic, 1 driver vsync, 2 frame limiter, 3 audio-clocked;
   -1 for a mode above 3, else 0. */
int32_t Nubo_VideoSetPacingMode(int32_t mode);
int32_t Nubo_VideoGetPacingMode(void);
/* Called by the audio output once per finished audio field: in pacing mode 3
   and not paused, counts a vblank and runs the vblank tick. */
void Nubo_VideoAudioClockTick(void);

#ifdef __cplusplus
}
#endif
