// The car records and the routines that clear them, give them their model
// set's dimensions and hold the cars' parameter records (see the header).
#include "game/race/car_record.h"

#include <string.h>

#include "game/core/game_words.h"
#include "nubo/nubo_log.h"

extern "C" {
car_record player_cars[2];
car_record cpu_cars[11];
car_record *race_cars[8];
uint16_t NumCars;
int32_t current_car_slot;
const uint8_t *car_spec[4];
const uint8_t *car_spec_table[8];
uint32_t car_spec_bytes[8];
int32_t car_spec_files[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
const uint8_t *cpu_data_block;
int32_t cpu_data_block_records;
}

namespace {

constexpr int32_t kCpuDataRecords = 11;   // seven cars, then the four team or maker records

int16_t DimensionWord(const uint8_t *record, int offset) {
    int16_t v;
    memcpy(&v, record + offset, sizeof v);
    return v;
}

// The model set of a car on a car screen or after a reset: the set of the
// car slot its screen loads its car into. The car screens load the shown
// car into car slot 0 (the second player's into slot 1); on link side 0,
// whose players take positions 2 and 3, the link's car screen loads them
// into slots 2 and 3. So car 0 takes set 2 on link side 0 and set 0
// everywhere else, every other car the set after it. (Set 2 for car 0 in
// every kind but the link battle had every car screen draw the car of slot 2,
// or none.) A race gives each car the set of its own slot when it places the
// car on the grid.
int16_t ModelSetOf(const car_record *car) {
    const int16_t first = link_side == 0 ? 2 : 0;
    return car == &player_cars[0] ? first : (int16_t)(first + 1);
}

// Gives the car the model set of its slot; answers the set.
int16_t TakeModelSet(car_record *car) {
    const int16_t set = ModelSetOf(car);
    car->model_set = (int16_t)(2 * set);
    return set;
}

} // namespace

extern "C" void set_car_dimension_words(car_record *car, int32_t set) {
    if ((uint32_t)set >= 4) return;
    const uint8_t *record = car_spec[set];
    if (!record) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "model set %d has no dimension record yet: the car keeps its dimension words",
                      (int)set);
        return;
    }
    const int32_t w = DimensionWord(record, CAR_DIM_WIDTH);
    const int32_t l = DimensionWord(record, CAR_DIM_LENGTH);
    const int32_t h = DimensionWord(record, CAR_DIM_HEIGHT);
    car->body_height = 4 * h;
    car->half_track = (int16_t)(2 * w + 10);
    car->wheelbase = (int16_t)(40 - l);
    const int16_t left = (int16_t)((-5 - w) * 4), right = (int16_t)(w * 4 + 20);
    const int16_t front = (int16_t)((20 - l) * 4), rear = -80;
    car->contact_offsets[0] = {left, front};
    car->contact_offsets[1] = {right, front};
    car->contact_offsets[2] = {left, rear};
    car->contact_offsets[3] = {right, rear};
}

extern "C" void reset_car_record(car_record *car) {
    if (!car) return;
    memset(car, 0, sizeof *car);
    const int16_t set = TakeModelSet(car);
    // A car screen resets its record before its car's package has loaded:
    // until set_car_dimensions gives them, the dimension words stay 0.
    if (car_spec[set]) set_car_dimension_words(car, set);
}

extern "C" void set_car_dimensions(car_record *car) {
    if (car) set_car_dimension_words(car, TakeModelSet(car));
}

extern "C" void set_car_spec(const uint8_t *record, int32_t slot) {
    if ((uint32_t)slot >= 8) return;
    car_spec_table[slot] = record;
    car_spec_bytes[slot] = 0;
    car_spec_files[slot] = -1;
}

extern "C" void set_cpu_data_block(const uint8_t *block) {
    cpu_data_block = block;
    cpu_data_block_records = block ? kCpuDataRecords : 0;
}
