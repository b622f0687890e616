// The race order: eight order entries, one per race slot, and the table that
// holds them in race order (leader first); the cars' places follow it.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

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

/* How far a car has come: its course distance plus its distance into the
   segment, in track units; a lap is lap_length of them. */
int32_t car_progress(const car_record *car);

/* Every frame in race phases 0-3: each present car's entry takes the car's
   progress and the car's place word its entry's index in the order (so the
   place follows the order one frame late); the entry of a slot without a car
   in the race (none, or an absent one) ranks behind every car that races;
   then the order is sorted. */
void race_sort_order(void);

/* Sorts the first n entries of race_order by progress, leader first; at
   equal progress race slot 0 moves ahead, unless player_ahead is 0. */
void sort_race_order(int32_t n, int32_t player_ahead);

#ifdef __cplusplus
}
static_assert(sizeof(OrderEntry) == 8, "order entry");
#endif
