// Stand-in for the race camera's words (see the header).
#include "game/race/camera_minimal.h"

#include "game/core/game_maths.h"
#include "game/render3d/view_record.h"

extern "C" {
// Keeps the camera's state as plain words that the functions below set or read; only the headlight
// rotation computes a matrix.
int32_t camera_on_car;
int32_t current_view;
int32_t mirror_offset;
FollowPoint camera_follow_record;

int32_t view_camera_car(void) { return current_view > VIEW_MIRROR ? 1 : 0; }
void camera_update_matrix(void) {}
void setup_viewport(int32_t view) {
    // An index outside 0..6 leaves the earlier view selected, so view_camera_car goes on answering
    // for that one.
    if (view >= 0 && view <= 6) current_view = view;
}
}

// Copies the whole record, so the caller's point need not outlive the call.
extern "C" void camera_follow_point(const FollowPoint *point) { camera_follow_record = *point; }

extern "C" void setup_course_camera(int32_t) {}

extern "C" void camera_rotation_from_angles(const int32_t *angles) {
    MATRIX rx, ry;
    rot_matrix_z(&headlight_matrix, angles[2]);
    rot_matrix_x(&rx, angles[0]);
    rot_matrix_y(&ry, angles[1]);
    // MulMatrix leaves the product in its first argument, so X must be multiplied in before Y;
    // swapping them gives a different rotation.
    MulMatrix(&headlight_matrix, &rx);
    MulMatrix(&headlight_matrix, &ry);
}
