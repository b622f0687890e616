// The selection screens' shared panels: the course information, the 3 x 3
// car grid of a selection row, the selector arrows around a value,
// the name table's highlight bar, text in the large 12 x 24 font, the link
// lobby's three-bar gauge and the car showcase's shaking banner. Each draws
// into ordering table 0 of the frame being built, once a frame, holding no
// state of its own beyond the shared arrow-flash word.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The side whose arrow flashes inverted: 0 none, 1 left, 2 right. */
extern int32_t arrow_flash;
/* The car number that the showcase's banner of kind 1 shows. */
extern int32_t showcase_car_number;

/* Course choice 0..15 (8 and above reversed); mode 0 best times, mode 1 the
   car count and car variant, other modes neither. */
void draw_course_info(int32_t choice, int32_t mode);
/* Nine icons describing row `row` of SelectionRows. */
void draw_spec_grid(int32_t row);
/* Two triangles pointing away from the value at (x, y); the left one hidden
   at the minimum, the right one at maximum - 1. */
void draw_select_arrows(int32_t x, int32_t y, int32_t half_width, int32_t style, int32_t value, int32_t minimum,
                        int32_t maximum);
/* The highlight bar of row `row` of the name table. */
void draw_name_header_bar(int32_t row);
/* The string in the large font, 10 pixels a character. */
void draw_big_text(int32_t x, int32_t y, const char *text);
/* The link lobby's gauge at value n. */
void draw_lobby_gauge(int32_t n);
/* The showcase banner of kind 0, 1 or 2 at `frame` of its run ending at
   `end`. */
void draw_shaking_logo(int32_t kind, int32_t frame, int32_t end);
/* A bar of style `style` (0..PANEL_BAR_STYLES - 1) filled to `fill`
   (0..128) at (x, y) into slot 0 of ordering table 0. */
void draw_style_bar(int32_t x, int32_t y, int32_t style, int32_t fill);

#ifdef __cplusplus
}
#endif
