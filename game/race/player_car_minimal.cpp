// Stand-in for the controlled cars' driving until it exists: the car keeps
// its gear, steering and speed. Delete this file when the player car's
// driving lands.
#include "game/race/player_car.h"

extern "C" void player_car_control(car_record *, int32_t) {}
