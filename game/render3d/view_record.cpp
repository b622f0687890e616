// The view record and the geometry-engine set-ups made from it (see the
// header). Positions that reach these routines may come back from replay
// files, so every sum and difference wraps as the console's registers do.
#include "game/render3d/view_record.h"

#include "game/core/game_maths.h"
#include "game/game_globals.h"
#include "game/race/camera.h"

extern "C" {
ViewScratch view_scratch;
MATRIX camera_rotation;
MATRIX camera_rotation_half;
uint32_t model_colour_ft4 = MODEL_COLOUR_FT4;
uint32_t model_colour_gt4 = MODEL_COLOUR_GT4;
}

enum {
    COURSE_CENTRE_UNITS = COURSE_CENTRE >> 2, // the course centre in course units (4 world units each)
    HEADLIGHT_HEIGHT = 96,                    // course units above the car's position
    SCALE_TIMES_4 = 0x4000,                   // ScaleMatrix factor 4.0
};

static int32_t Wrap(int64_t v) {
    return (int32_t)(uint32_t)(uint64_t)v;
}

static void ScaleBy4(MATRIX *m) {
    VECTOR four = {SCALE_TIMES_4, SCALE_TIMES_4, SCALE_TIMES_4, 0};
    ScaleMatrix(m, &four);
}

extern "C" int32_t view_screen_height(void) {
    const int32_t region = region_record ? region_record->region_id : region_id;
    return region == 1 ? VIEW_HEIGHT_JAPANESE : VIEW_HEIGHT_EUROPEAN;
}

extern "C" view_record_t *setup_draw_context(int32_t detail) {
    model_colour_ft4 = MODEL_COLOUR_FT4;
    model_colour_gt4 = MODEL_COLOUR_GT4;
    view_record_t &v = view_record;
    v.viewport.left = 0;
    v.viewport.top = 0;
    v.viewport.right = VIEW_SCREEN_WIDTH;
    v.viewport.bottom = (int16_t)view_screen_height();
    v.mirror_flag = 0;
    v.detail_level = detail;
    return &v;
}

extern "C" void setup_scene_transform(void) {
    view_record_t &v = view_record;
    MATRIX *cam = &v.camera_matrix;
    const int32_t x = v.position.x, y = v.position.y, z = v.position.z;

    // The translation of course-unit items (course centre minus camera, in
    // course units), kept with the unscaled rotation.
    VECTOR course = {Wrap((int64_t)COURSE_CENTRE_UNITS - (x >> 2)), Wrap(-(int64_t)(y >> 2)),
                     Wrap((int64_t)COURSE_CENTRE_UNITS - (z >> 2)), 0};
    VECTOR t1;
    apply_matrix_lv(cam, &course, &t1);
    camera_rotation.t[0] = t1.vx;
    camera_rotation.t[1] = t1.vy;
    camera_rotation.t[2] = t1.vz;
    camera_rotation_half = camera_rotation;
    for (int i = 0; i < 3; i++) camera_rotation_half.t[i] >>= 1;

    // The camera matrix: course centre minus camera in world units, then the
    // rotation times 4 so that a course-unit vertex needs no scaling.
    VECTOR world = {Wrap((int64_t)COURSE_CENTRE - x), Wrap(-(int64_t)y), Wrap((int64_t)COURSE_CENTRE - z), 0};
    VECTOR t2;
    apply_matrix_lv(cam, &world, &t2);
    cam->t[0] = t2.vx;
    cam->t[1] = t2.vy;
    cam->t[2] = t2.vz;
    SetTransMatrix(cam);
    ScaleBy4(cam);
    SetRotMatrix(cam);
}

extern "C" void set_headlight_sections(void) {
    headlight_sections = HEADLIGHT_LIT_SECTIONS;
}

extern "C" void set_headlight_matrix(const int32_t *angles, const int32_t *position) {
    if (!angles) return;
    camera_rotation_from_angles(angles);
    MATRIX *m = &headlight_matrix;
    VECTOR at = {Wrap(((int64_t)COURSE_CENTRE_UNITS - position[0]) * 4),
                 Wrap(((int64_t)HEADLIGHT_HEIGHT - position[1]) * 4),
                 Wrap(((int64_t)COURSE_CENTRE_UNITS - position[2]) * 4), 0};
    VECTOR t;
    apply_matrix_lv(m, &at, &t);
    m->t[0] = t.vx;
    m->t[1] = t.vy;
    m->t[2] = t.vz;
    ScaleBy4(m);
    set_headlight_sections();
}

extern "C" void set_gte_world(GteWorldWork *work, const int32_t *position, MATRIX *rotation) {
    const ViewPosition &cam = view_record.position;
    work->offset.vx = (int16_t)(uint16_t)((uint32_t)position[0] - (uint32_t)cam.x);
    work->offset.vy = (int16_t)(uint16_t)((uint32_t)position[1] - (uint32_t)cam.y);
    work->offset.vz = (int16_t)(uint16_t)((uint32_t)position[2] - (uint32_t)cam.z);
    work->offset.pad = 0;
    ApplyMatrix(&view_record.camera_matrix, &work->offset, &work->view);
    work->world.t[0] = work->view.vx;
    work->world.t[1] = work->view.vy;
    work->world.t[2] = work->view.vz;
    SetRotMatrix(rotation);
    SetTransMatrix(&work->world);
}

// The screen point of rot_trans_depth's projection; only its depth is used.
static uint32_t g_origin_point;

extern "C" int32_t rot_trans_depth(void) {
    SVECTOR origin = {0, 0, 0, 0};
    int32_t cue = 0, flag = 0;
    return RotTransPers(&origin, &g_origin_point, &cue, &flag);
}
