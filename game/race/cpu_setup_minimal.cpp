// Stand-in for the computer car set-up until it exists: the drivers are not
// reset, and the computer cars of a race are only cleared and numbered (the
// first n records, each reset with its car number in the flags word). Delete
// this file when the computer car set-up lands.
#include <string.h>

#include "game/race/car_record.h"
#include "game/race/cpu_setup.h"

extern "C" {
int32_t cpu_car_count;

void init_drivers(void) {}

void InitComCar(int32_t n) {
    cpu_car_count = n;
    memset(cpu_cars, 0, sizeof cpu_cars);
    for (int32_t j = 0; j < n && j < 11; ++j) {
        reset_car_record(&cpu_cars[j]);
        cpu_cars[j].flags = (uint16_t)(j + 1);
    }
}
}
