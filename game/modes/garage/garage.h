// The garage module's own door: the garage slots as its screens read them,
// the car display that the car-information, car and paint screens share,
// and the paint screen's set-up that the car-information screen leads to.
// The jobs are declared with the job table (game/core/job_table.h), the
// set-up entries with the modes (game/modes/modes.h) and the area-window
// renderers with the area window (game/ui/area_window.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GARAGE_SLOTS = 9,
    GARAGE_BONUS_SLOT = 8,       /* kept for the bonus car */
    GARAGE_EMBLEM_LIMIT = 25,    /* emblem byte 0 none, else emblem number + 1 */
    GARAGE_PAINT_LIMIT = 16,     /* paint byte 0 the car's own colours, else paint 1..16 */
};

/* One garage slot as the screens read it. The slots come from the memory
   card: a car code outside 0..639 reads as empty (-1), an emblem byte
   outside 0..25 and a paint byte outside 0..16 read as 0. A slot number
   outside 0..8 reads as empty. */
typedef struct GarageSlot {
    int32_t code;
    int32_t emblem;
    int32_t paint;
} GarageSlot;
GarageSlot garage_read_slot(int32_t slot);
/* The number of browsable slots: count_slots over the slots as read. */
int32_t garage_slot_count(void);

/* The unlocked cars that the garage menu counted: index 4 group + maker
   (0..15), then 16 + group, then 20 the total; 0 outside 0..20. */
int32_t garage_owned_count(int32_t index);

/* The car display, every frame of a car screen: the shown car turns, the
   course camera and view 6 are set and the car's load steps; 1 once the car
   is loaded (the screen's input may run), with the fade of intro item 0
   started; 0 while it loads, the fade held back. */
int32_t garage_car_display(void);
/* After the input: the car-shown flag and the area windows that slide in
   with it (window 0, and window 1 when `two_windows`), then the selection
   row's grid and the car at the brightness of its fade. */
void garage_car_display_draw(int32_t loaded, int32_t two_windows);
/* The shown car changes: the job counters restart, the work cursor goes
   back to the screen's mark and intro item 0 fades the old car out before
   the new one is loaded. */
void garage_car_display_change(void);

/* The paint screen's set-up with the paint colour and emblem byte of the
   slot to paint; it enters job 1.68. */
void garage_paint_setup(int32_t paint, int32_t emblem);

#ifdef __cplusplus
}
#endif
