// Stand-in for the race camera's words (see the header).
#include "game/race/camera_minimal.h"

extern "C" {
int32_t camera_on_car;
int32_t current_view;

int32_t view_camera_car(void) { return current_view > VIEW_MIRROR ? 1 : 0; }
void camera_update_matrix(void) {}
void setup_viewport(int32_t view) {
    if (view >= 0 && view <= 6) current_view = view;
}
}
