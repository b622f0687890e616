// The message line: one row of large text on the result, record and message
// screens, revealed letter by letter. One pool of them per result screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct message_line {
    uint8_t counter;
    uint8_t flag;
    uint8_t state;
    uint8_t letters_shown;
    uint8_t letter_counters[22];
    char text[24];
    int16_t mode;           /* letter effect; negative hides the row */
    int16_t palette;        /* CLUT word of the letters */
    int16_t x, y;
    int16_t spare58;
} message_line;

#ifdef __cplusplus
}
static_assert(sizeof(message_line) == 60, "message line record");
#endif
