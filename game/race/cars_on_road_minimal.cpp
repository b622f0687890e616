// Stand-ins for the car handlers of the race frame that are not built yet:
// body sway, course distance, contact points, car onto segment, collisions,
// hit reaction, road position and the wheel step leave the car as it is, and
// the track position answers the car's lateral fraction unchanged. Delete
// this file when the cars' road, body and collision steps land.
#include "game/race/car_body.h"
#include "game/race/car_collisions.h"
#include "game/race/car_road.h"

extern "C" {
void car_suspension_step(car_record *) {}
void car_course_distance_step(car_record *) {}
int32_t car_track_position(car_record *car) { return car->lateral_fraction; }
void car_contact_points(car_record *) {}
void car_onto_segment(car_record *) {}
void car_collisions(car_record *) {}
void car_hit_reaction(car_record *) {}
void car_road_position(car_record *) {}
void car_wheel_step(car_record *) {}
}
