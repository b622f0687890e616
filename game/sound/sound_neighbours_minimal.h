// Stand-ins for the words of other layers that the sound layer sets, until
// their own modules exist: the course drawing's mask-bit word, the race
// afterimage's parameters with their reset, the race presentation state
// block and the attract race's course order. Each keeps its value and
// nothing reads it yet; the owners' modules replace this file.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Or'ed into the 0xE6 drawing-state word of the course's primitives. */
extern int32_t mask_mode;

/* The race afterimage: tint, shown, unshaded, blend mode, semi-transparent. */
typedef struct AfterimageParams {
    int32_t tint[3];
    int32_t shown;
    int32_t unshaded;
    int32_t blend_mode;
    int32_t semi_transparent;
} AfterimageParams;
extern AfterimageParams afterimage_params;
/* Tint 144, 144, 144, not shown, shaded, blend mode 0, semi-transparent. */
void init_sync_state(void);

enum { RACE_PRESENTATION_BYTES = 1536 };
extern uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];

/* The shuffle-needed flag (non-zero: shuffle before the next use), eight
   course numbers and the index of the next one. */
extern int32_t attract_course_order[10];

#ifdef __cplusplus
}
#endif
