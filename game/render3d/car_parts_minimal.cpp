// Stand-in for the car part lists until they exist: the page setting is
// kept, nothing is drawn (draw_car_part_list answers 0, so the callers draw
// every part with the plain model walk). Delete this file when the part lists land.
#include "game/render3d/car_parts.h"

extern "C" {
int32_t part_list_page = 10;

void set_model_clut(int32_t page) { part_list_page = page; }

int32_t draw_car_part_list(const int32_t *, MATRIX *, int32_t, int32_t) { return 0; }
}
