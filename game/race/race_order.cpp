// The race order (see the header): the entries and their table.
#include "game/race/race_order.h"

extern "C" {
OrderEntry order_slots[8];
OrderEntry *race_order[8];
}
