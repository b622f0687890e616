// The console SDK's sound library as the game calls it: start-up and bank
// closing. The rest of the library (sequences, banks, voices) joins here.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the sound library: sound unit reset, reverb work area, voice defaults. */
void SsInit(void);
/* Closes a sound bank opened by the library. */
void SsVabClose(int16_t vab_id);

#ifdef __cplusplus
}
#endif
