// Cars on the road surface: the four wheel points that turn with the car,
// the car placed on its segment between the walls, the road under each
// wheel, and the wheels that follow the road, leave it over jumps and land.
// Each is one handler of the race frame's table.
#pragma once

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

void car_contact_points(car_record *car);
void car_onto_segment(car_record *car);
void car_road_position(car_record *car);
void car_wheel_step(car_record *car);

#ifdef __cplusplus
}
#endif
