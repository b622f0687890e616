// The race order (see the header): the entries, their table and the sort
// that ranks the cars by how far they have come.
#include "game/race/race_order.h"

#include "game/game_globals.h"
#include "game/race/race_control.h"

extern "C" {
OrderEntry order_slots[8];
OrderEntry *race_order[8];
}

namespace {

constexpr int32_t kOrderEntries = 8;
constexpr int32_t kOutOfRace = INT32_MIN;

int32_t RacingCars() { return NumCars < kOrderEntries ? (int32_t)NumCars : kOrderEntries; }

// Entries 0 .. n - 1 become {0, i}, in slot order.
void ResetEntries(int32_t n) {
    for (int16_t i = 0; i < n; ++i) {
        order_slots[i] = OrderEntry{0, i, 0};
        race_order[i] = &order_slots[i];
    }
}

} // namespace

extern "C" void init_order_slots(void) { ResetEntries(kOrderEntries); }

extern "C" void race_order_reset(void) { ResetEntries(RacingCars()); }

extern "C" int32_t car_progress(const car_record *car) {
    return (int32_t)((int64_t)car->course_distance + car->segment_distance);
}

// A bubble sort from the back: pass i brings the best of the rest to i.
extern "C" void sort_race_order(int32_t n, int32_t player_ahead) {
    if (n > kOrderEntries) n = kOrderEntries;
    for (int32_t i = 0; i < n - 1; ++i) {
        for (int32_t j = n - 1; j > i; --j) {
            OrderEntry *above = race_order[j - 1], *e = race_order[j];
            const bool moves = e->progress > above->progress ||
                               (e->progress == above->progress && e->slot == 0 && player_ahead);
            if (moves) {
                race_order[j - 1] = e;
                race_order[j] = above;
            }
        }
    }
}

extern "C" void race_sort_order(void) {
    if (race_phase < 0 || race_phase > 3) return;
    const int32_t n = RacingCars();
    for (int32_t i = 0; i < n; ++i) {
        car_record *car = race_cars[i];
        if (car == nullptr || car->absent == -1) {
            // A slot without a car in the race (the link battle's seats
            // nobody took) ranks behind every car that races, so that the
            // places count only those.
            order_slots[i].progress = kOutOfRace;
            continue;
        }
        order_slots[i].progress = car_progress(car);
        for (int32_t j = 0; j < n; ++j) {
            if (race_order[j] == &order_slots[i]) {
                car->place = (int16_t)j;
                break;
            }
        }
    }
    // In the Japanese layout the player wins no ties while the race runs.
    sort_race_order(n, region_id != 1);
}
