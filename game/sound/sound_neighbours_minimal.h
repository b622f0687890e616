// Stand-ins for the words of other layers that the sound layer sets, until
// their own modules exist: the course drawing's mask-bit word, the race
// presentation state block. Each keeps
// its value and nothing reads it yet; the owners' modules replace this file.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Or'ed into the 0xE6 drawing-state word of the course's primitives. */
extern int32_t mask_mode;

enum { RACE_PRESENTATION_BYTES = 1536 };
extern uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];

#ifdef __cplusplus
}
#endif
