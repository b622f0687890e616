// The race order: eight order entries, one per race slot, and the table that
// holds them in race order (leader first).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrderEntry {
    int32_t progress;
    int16_t slot;           /* race slot 0..7 */
    int16_t spare;
} OrderEntry;

extern OrderEntry order_slots[8];
extern OrderEntry *race_order[8];

/* The eight slots become {0, i} and race_order points at slot i in order. */
void init_order_slots(void);
/* The same for the first NumCars slots (at most eight). */
void race_order_reset(void);

#ifdef __cplusplus
}
static_assert(sizeof(OrderEntry) == 8, "order entry");
#endif
