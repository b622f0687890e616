// Car lamps (see the header).
#include "game/render3d/car_lamps.h"

extern "C" {
car_lamp_instance car_lamp_instances[CAR_LAMP_INSTANCES];
}
