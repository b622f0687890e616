// The race order (see the header): the entries and their table.
#include "game/race/race_order.h"

#include "game/race/car_record.h"

extern "C" {
OrderEntry order_slots[8];
OrderEntry *race_order[8];
}

extern "C" void race_order_reset(void) {
    const int16_t n = NumCars < 8 ? (int16_t)NumCars : 8;
    for (int16_t i = 0; i < n; ++i) {
        order_slots[i] = OrderEntry{0, i, 0};
        race_order[i] = &order_slots[i];
    }
}
