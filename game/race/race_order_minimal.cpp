// Stand-in for the race order's routines until they exist: only the reset of
// the order slots, which is all the start-up asks of them. Delete this file
// when the race order code lands.
#include "game/race/race_order.h"

extern "C" void init_order_slots(void) {
    for (int16_t i = 0; i < 8; ++i) {
        order_slots[i] = OrderEntry{0, i, 0};
        race_order[i] = &order_slots[i];
    }
}
