// Cars against each other: the collision step that pushes overlapping cars
// apart and exchanges their speed, and the hit reaction step that turns the
// frame's hits into body wobble, vibration and sound.
#pragma once

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

void car_collisions(car_record *car);
void car_hit_reaction(car_record *car);

#ifdef __cplusplus
}
#endif
