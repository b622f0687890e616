// The menu widget: the grey box with a white outline that slides open and
// shows a label and a column of choice marks. One pool of them per screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct widget {
    uint8_t counter;        /* frame counter of the animation phase */
    uint8_t close_target;   /* 0: settle in state 5 after closing, else 6 */
    uint8_t choice_count;   /* choice bytes in use */
    uint8_t spare3;
    int16_t x, y;
    int16_t width, height;
    uint8_t choices[8];     /* 0 normal, 1 chosen, 2 highlighted */
    uint8_t state;          /* animation state */
    uint8_t kind;           /* what the label shows */
    uint8_t label;          /* index into the label tables */
    uint8_t phase;          /* pulse phase of the choice marks */
    uint32_t saved_position;/* x low, y high; copied when the widget opens */
    int16_t shown_width;
    int16_t shown_height;
    int16_t disabled;       /* 1 draws the label grey */
    uint8_t spare34[2];
} widget;

#ifdef __cplusplus
}
static_assert(sizeof(widget) == 36, "widget record");
#endif
