// The area window: a titled panel that grows open along its bottom edge,
// holds content drawn by the renderer of its kind, and closes again. One pool
// of them per screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct area_window {
    int16_t kind;           /* -1 free; low byte title, high byte renderer slot + 1 */
    int16_t start;          /* set to let a prepared window open */
    int16_t x, y;           /* current top-left */
    int16_t x0, y0;         /* resting top-left, the title tab's top */
    int16_t width, height;  /* resting size with the 22-line title tab */
    int16_t state;          /* animation state */
    int16_t counter;
    int16_t clip_x, clip_y, clip_width, clip_height;
} area_window;

enum { AREA_WINDOW_TAB = 22 }; /* lines of the title tab above the box */

#ifdef __cplusplus
}
static_assert(sizeof(area_window) == 28, "area window record");
#endif
