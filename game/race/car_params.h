// Reading a controlled car's parameter record and gear table, which come
// from the car's package on the disc: words are read wherever they lie, a
// missing record reads as zeros, and a gear row exists only for gears
// 1..count (any other gear reads an all-zero row). And the control record
// a car reads its inputs from.
#pragma once

#include <stdint.h>
#include <string.h>

#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/player_car.h"

namespace kvcar {

inline int32_t Param(const car_record *car, int32_t word) {
    if (!car->params) return 0;
    int32_t v;
    memcpy(&v, car->params + 4 * word, sizeof v);
    return v;
}

inline int32_t GearCount(const car_record *car) {
    if (!car->gear_table) return 0;
    int32_t n;
    memcpy(&n, car->gear_table, sizeof n);
    return n;
}

// The row of gear g, or null when the table has no such row.
inline const uint8_t *GearRow(const car_record *car, int32_t g) {
    if (g < 1 || g > GearCount(car)) return nullptr;
    return car->gear_table + (int64_t)GEAR_ROW_BYTES * g;
}

// Word `at` (a byte offset) of gear g's row; 0 without the row.
inline int32_t GearWord(const car_record *car, int32_t g, int32_t at) {
    const uint8_t *row = GearRow(car, g);
    if (!row) return 0;
    int16_t v;
    memcpy(&v, row + at, sizeof v);
    return v;
}

inline int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }

inline bool GripType(const car_record *car) { return Param(car, CAR_PARAM_DRIVE_TYPE) > 0; }
inline bool Airborne(const car_record *car) { return (car->airborne_wheels & CAR_AIRBORNE_WHEELS) != 0; }
inline bool Drifting(const car_record *car) {
    const int32_t h = car->driver.controlled.handling;
    return h == HANDLING_DRIFT_ENTRY || h == HANDLING_DRIFT;
}
// The control record of slot `slot`; an all-zero record for a slot outside
// the table.
inline const car_control &Control(int32_t slot) {
    static const car_control kNone = {};
    return slot >= 0 && slot < CAR_CONTROL_SLOTS ? car_controls[slot] : kNone;
}

// Player cars 0 and 1 own the port of their number.
inline bool PlayerCar(const car_record *car) { return car == &player_cars[0] || car == &player_cars[1]; }
inline int32_t PlayerPort(const car_record *car) { return car == &player_cars[1] ? 1 : 0; }

} // namespace kvcar
