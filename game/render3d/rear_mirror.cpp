// The rear-view mirror (see the header).
#include "game/render3d/rear_mirror.h"

#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

enum {
    START_FRAME = 360,
    OFFSET_CLOSED = -36, OFFSET_OPEN = 18,
    HALF_TURN = 2048,
    RACE_UNDER_WAY = 2,
    BORDER_X = 96, BORDER_WIDTH = 128, BORDER_HEIGHT = 32, BORDER_ABOVE = 2,
    MIRROR_PASS = 2, MIRROR_CARS_VIEW = 1,
};
constexpr uint32_t kBlackTile = 0x60000000;

MATRIX g_saved_camera;

// m = Ry(2048) x m, then Rx(2 x sway) x m, its first row negated.
void TurnBack(MATRIX *m, int32_t sway) {
    MATRIX ry = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}}, rx = ry;
    rot_matrix_y(&ry, HALF_TURN);
    rot_matrix_x(&rx, 2 * sway);
    MATRIX turned = ry;
    MulMatrix(&turned, m);
    MATRIX tilted = rx;
    MulMatrix(&tilted, &turned);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m->m[i][j] = i == 0 ? (int16_t)-tilted.m[i][j] : tilted.m[i][j];
}

void Border() {
    uint32_t *w = render3d::Alloc(0, 3);
    if (!w) return;
    w[0] = kBlackTile;
    w[1] = (uint32_t)(uint16_t)(mirror_offset - BORDER_ABOVE) << 16 | BORDER_X;
    w[2] = (uint32_t)BORDER_HEIGHT << 16 | BORDER_WIDTH;
}

} // namespace

extern "C" {

uint32_t alt_view_on;

void race_rear_mirror(int32_t frame) {
    if (frame > START_FRAME) mirror_started = 1;
    if (mirror_started != 1) return;
    if (mirror_switch == 0) {
        if (mirror_offset >= OFFSET_CLOSED + 1) mirror_offset--;
        return;
    }
    if (mirror_offset <= OFFSET_OPEN - 1) mirror_offset++;
    if (alt_view_on != 0 || GameModeType == 0 || race_phase != RACE_UNDER_WAY) return;

    view_record_t &v = view_record;
    g_saved_camera = v.camera_matrix;
    const ViewRect viewport = v.viewport;
    const int32_t mirror_flag = v.mirror_flag;
    v.position.yaw += HALF_TURN;
    v.camera_matrix = mirror_camera_matrix;
    const int32_t sway = player_cars[0].sway_pitch;
    TurnBack(&camera_rotation, sway);
    TurnBack(&camera_tilt, sway);

    Border();   // over the main view: entry 0 of its ordering table
    setup_viewport(VIEW_MIRROR);
    draw_course(0);
    render_mirror_course();
    draw_track_objects(MIRROR_PASS);
    draw_cars(MIRROR_CARS_VIEW);

    v.position.yaw -= HALF_TURN;
    v.camera_matrix = g_saved_camera;
    // The next frame's widescreen margin is chosen from the view record:
    // the main view's rectangle and flag go back with its camera.
    v.viewport = viewport;
    v.mirror_flag = mirror_flag;
}

} // extern "C"
