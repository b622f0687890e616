// Stand-in for the car lamps until they exist: draw_car_lamps only counts
// its calls and draws nothing. Delete this file when the car lamps land.
#include "game/render3d/car_lamps.h"

extern "C" {
int32_t car_lamp_calls;

void draw_car_lamps(car_record *, const int32_t *, MATRIX *, MATRIX *, int32_t, int32_t, int32_t) {
    car_lamp_calls++;
}
}
