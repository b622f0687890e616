// The grand prix's entry screen before each event: a card of eight windows
// on an orange background that fades in from black, the event strip of the
// series, the row labels and word pictures, the gauge and, from the fifth
// event on, the waving flag. It leaves to the race, or, when the player has
// been given a new car, loads that car and the team's entry data and goes
// on to the car showcase.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ENTRY_WINDOWS = 8,
    ENTRY_STRIP_MARKS = 8,
    ENTRY_BACKGROUND_ENTRY = 703,
    ENTRY_NEW_CAR = 6,           /* the panel state of a new car to present */
};

/* The eight windows {x, y, width, height} and the gap before each mark of
   the event strip. */
extern const int16_t entry_windows[ENTRY_WINDOWS][4];
extern const int16_t entry_strip_offsets[ENTRY_STRIP_MARKS];

/* The screen's card at `frame` (ModeFrame): lays out the windows on the
   first frame, afterwards draws them with their labels, the strip, the flag
   and the gauge. */
void draw_entry_screen(int32_t frame);
/* The series' eight marks for SelectionState's level at ModeFrame. */
void draw_event_strip(void);
/* The label pieces of `row` under windows first .. first + 4. */
void draw_row_labels(int32_t row, int32_t first);
/* The background at entry 703: black to (255, 189, 0) over 32 frames. */
void draw_entry_background(int32_t frame);

#ifdef __cplusplus
}
#endif
