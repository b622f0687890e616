// The race's larger 2D elements beside the HUD: the start signal that counts
// the race in, the pause panel, the steering meter of a dial controller, the
// bar between split-screen views, and the result screens' patterned backdrop
// and title of word sprites.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The start signal's length in frames with 60 Hz and 50 Hz timing; the
   signal's drawer returns it once the signal is over. */
enum {
    START_SIGNAL_FRAMES_60HZ = 210,
    START_SIGNAL_FRAMES_50HZ = 175,
};

/* The signal for start-counter value count, linked after slot (slot 0 of
   ordering table 0 for a single view, of table 1 on split screens): 0 while
   it shows or before it begins, the signal's length once it is over. */
int32_t draw_start_signal(P_TAG *slot, int32_t count);
/* The pause panel with its cursor at row. */
void draw_pause_menu(P_TAG *slot, int32_t row);
/* A dial controller's steering meter of a view (split 0 the single view, 1
   or 2 the upper or lower split view); Select flips the port's meter. */
void draw_steer_meter(P_TAG *slot, int32_t split);
/* The bar between split-screen views (vertical flag non-zero: side by
   side). */
void draw_split_divider(int32_t vertical);
/* The result screens' patterned backdrop. */
void draw_result_backdrop(void);
/* The result title's words, fading in with step (full from step 64). */
void draw_result_title(int32_t step);

/* 1 while a port's steering meter is shown (both at start). */
extern uint16_t steer_meter_shown[2];

#ifdef __cplusplus
}
#endif
