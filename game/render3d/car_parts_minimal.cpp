// Stand-in for the car part lists until they exist: the page setting is
// kept, nothing is drawn. Delete this file when the part lists land.
#include "game/render3d/car_parts.h"

extern "C" {
int32_t part_list_page = 10;

void set_model_clut(int32_t page) { part_list_page = page; }
}
