// Stand-in for the race set-up until it exists: the table of racing cars by
// kind, which the start-up asks for, and the loading job's race set-ups,
// which only name the race job that follows. Delete this file when the race
// set-up lands.
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/race/car_record.h"
#include "game/race/race_order.h"
#include "game/race/race_setup.h"

extern "C" void init_car_slots(int32_t kind) {
    car_record *const p0 = &player_cars[0], *const p1 = &player_cars[1];
    car_record *cars[8] = {};
    uint16_t n = 1;
    switch (kind) {
    case 1:
        n = 8;
        cars[0] = p0;
        for (int i = 1; i < 8; ++i) cars[i] = &cpu_cars[i - 1];
        break;
    case 2:
        n = 2;
        cars[0] = p0;
        cars[1] = p1;
        break;
    case 3:
        n = NumCars > 8 ? 8 : NumCars;
        cars[0] = p0;
        cars[1] = p1;
        for (int i = 2; i < 8; ++i) cars[i] = &cpu_cars[i - 2];
        break;
    case 4:
        n = 4;
        if (link_side == 1) {
            cars[0] = p0, cars[1] = p1, cars[2] = &cpu_cars[0], cars[3] = &cpu_cars[1];
        } else {
            cars[0] = &cpu_cars[0], cars[1] = &cpu_cars[1], cars[2] = p0, cars[3] = p1;
        }
        break;
    case 5:
        n = 7;
        for (int i = 0; i < 7; ++i) cars[i] = &cpu_cars[i];
        break;
    case 6:
        n = 2;
        cars[0] = p0;
        cars[1] = &cpu_cars[0];
        break;
    default:
        cars[0] = p0;
        break;
    }
    NumCars = n;
    for (int i = 0; i < 8; ++i) race_cars[i] = i < n ? cars[i] : nullptr;
    for (int16_t i = 0; i < (int16_t)n; ++i) {
        order_slots[i] = OrderEntry{0, i, 0};
        race_order[i] = &order_slots[i];
    }
}

extern "C" void race_init_with_next_job(void) {
    static const uint16_t next[] = {309, 303, 294, 294, 282, 303, 338};
    setup_next_job = GameModeType < sizeof next / sizeof next[0] ? next[GameModeType] : next[0];
}

extern "C" void race_setup(void) {}
