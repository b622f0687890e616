// The race camera and the views (see the header). Camera positions are in
// quarter units (4 x course units, as a car's quarter position), angles are
// 12-bit, and the rotations are the game's own Rx, Ry and Rz.
#include "game/race/camera.h"

#include <stdint.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
int32_t camera_on_car;
int32_t current_view;
CameraDirector camera_director_state;
MATRIX camera_tilt;
MATRIX camera_yaw_matrix;
MATRIX mirror_camera_matrix;
}

namespace {

// ---- the follow cameras ----
constexpr int32_t kLowBody = 40;            // body heights below this lift the camera with the body
constexpr int32_t kChaseLowLift = -290;     // chase camera height: body height - 290 for a low body,
constexpr int32_t kChaseLift = -250;        // else 250 above the car
constexpr int32_t kChaseBehind = 720;
constexpr int32_t kChasePitchLag = 8;       // the chase camera closes 1/8 of the pitch a frame
constexpr int32_t kChaseYawLag = 6;         // and 1/6 of the yaw
constexpr int32_t kInCarLowLift = -140;
constexpr int32_t kInCarLift = -100;

// ---- the start orbit ----
constexpr int32_t kOrbitSteps60 = 90;
constexpr int32_t kOrbitSteps50 = 75;
constexpr int32_t kOrbitStartLift = -256, kOrbitStartBack = -256;
constexpr int32_t kOrbitLift = -512;        // rises by 256 over the orbit
constexpr int32_t kOrbitRadius = 512;
constexpr int32_t kOrbitAhead = 96;         // the orbit looks at a point this far ahead of the car
constexpr int8_t kOrbitDialForce = 2;       // the Dialons' force setting while the camera circles

// ---- the director ----
constexpr int32_t kCutSpacing60 = 31;       // frames between two cuts
constexpr int32_t kCutSpacing50 = 26;
constexpr uint16_t kKindAttract = 5;        // the attract race cuts at once
constexpr uint16_t kGameVersus = 2, kGameVersusCpu = 3;
constexpr int32_t kAimPoint = -256;         // the director aims at this car-space z: 256 ahead of the car
constexpr int32_t kSpotKindMask = 15;
constexpr int64_t kTravelScale = 4194304;   // the travelling camera's stop distance: 2^22 / screen distance x 8
constexpr int32_t kTravelScreenMin = 280;
constexpr int32_t kTravelScreenMax = 1024;
enum : int32_t {
    kKindFollow = 0,
    kKindAimed = 1,
    kKindTravelling = 2,
    kKindFixed = 3,
    kKindBlended = 4,
    kKindCourseOffset = 5,
    kKindCourseAimed = 6,
};

// ---- the views ----
constexpr int32_t kAreaEntry = OT_FIRST;    // the drawing area is met before anything of the view
constexpr int32_t kMirrorHeight = 28;

struct ViewLayout {
    int16_t offset_x, offset_y;             // the projection's screen centre
    int16_t screen;                         // projection distance
    ViewRect viewport;
    RECT area;                              // the drawing area in the first frame half
};

// Per release layout (European 256 lines, Japanese 240) and view.
constexpr ViewLayout kViewLayouts[2][VIEW_COUNT] = {
    {
        {160, 128, 290, {0, 0, 320, 256}, {0, 0, 320, 256}},
        {160, 32, 320, {98, 0, 222, 28}, {98, 18, 124, 28}},
        {160, 64, 290, {0, 0, 320, 128}, {0, 0, 320, 128}},
        {160, 192, 290, {0, 128, 320, 256}, {0, 128, 320, 128}},
        {80, 128, 290, {0, 0, 160, 256}, {0, 0, 160, 256}},
        {240, 128, 290, {160, 0, 320, 256}, {160, 0, 160, 256}},
        {160, 256, 290, {0, 0, 320, 512}, {0, 0, 320, 512}},
    },
    {
        {160, 120, 290, {0, 0, 320, 240}, {0, 0, 320, 240}},
        {160, 32, 320, {98, 0, 222, 28}, {98, 18, 124, 28}},
        {160, 60, 290, {0, 0, 320, 120}, {0, 0, 320, 120}},
        {160, 180, 290, {0, 120, 320, 240}, {0, 120, 320, 120}},
        {80, 120, 290, {0, 0, 160, 240}, {0, 0, 160, 240}},
        {240, 120, 290, {160, 0, 320, 240}, {160, 0, 160, 240}},
        {160, 240, 290, {0, 0, 320, 480}, {0, 0, 320, 480}},
    },
};
constexpr int16_t kHalfLines[2] = {256, 240};   // the second frame half lies this much lower

// The menus' fixed cameras: position, then pitch, yaw and roll.
constexpr int32_t kMenuCameras[MENU_CAMERA_ROWS][6] = {
    {0, -256, 0, 512, 0, 0},
    {-16, -248, -96, 120, 0, 0},
};
constexpr int32_t kMenuTurnStep = 192;      // the shown car's turn a frame while L1 or R1 is held
constexpr int32_t kMenuTurnLimit = 3840;

struct CameraState {
    int8_t dial_force[2];                   // the Dialons' force settings kept during the orbit
    bool dial_kept;
};
CameraState g_camera;

void CopyRotation(MATRIX *to, const MATRIX &from) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) to->m[r][c] = from.m[r][c];
}

// Ry(2048 - yaw) x Rx(pitch) x Rz(roll): a car's body turned into the world.
MATRIX BodyMatrix(int32_t yaw, int32_t pitch, int32_t roll) {
    MATRIX m{}, r{};
    rot_matrix_y(&m, ANGLE_HALF_TURN - yaw);
    rot_matrix_x(&r, pitch);
    MulMatrix(&m, &r);
    rot_matrix_z(&r, roll);
    MulMatrix(&m, &r);
    return m;
}

VECTOR Apply(const MATRIX &m, int32_t x, int32_t y, int32_t z) {
    const VECTOR v = {x, y, z, 0};
    VECTOR out;
    apply_matrix_lv(&m, &v, &out);
    return out;
}

// 64 x the square root of x² + y² + z²; sums beyond 31 bits are halved
// (with the components) until they fit, and the root doubled back.
int64_t Root64(int64_t x, int64_t y, int64_t z) {
    int32_t scale = 0;
    while (x * x + y * y + z * z > INT32_MAX) {
        x /= 2, y /= 2, z /= 2;
        ++scale;
    }
    return (int64_t)cordic_sqrt((int32_t)(x * x + y * y + z * z)) << scale;
}

// Two differences brought into 32 bits together, so their ratio stays.
void Fit32(int64_t *a, int64_t *b) {
    while (*a > INT32_MAX || *a < -INT32_MAX || *b > INT32_MAX || *b < -INT32_MAX) *a /= 2, *b /= 2;
}

// The view turns to look at a point.
void AimAt(int64_t tx, int64_t ty, int64_t tz) {
    ViewPosition &v = view_record.position;
    int64_t dx = tx - v.x, dy = ty - v.y, dz = tz - v.z;
    int64_t across = Root64(dx, 0, dz) >> 6;
    Fit32(&dx, &dz);
    Fit32(&dy, &across);
    v.yaw = ANGLE_RIGHT - angle_atan2((int32_t)dx, (int32_t)dz);
    v.pitch = ANGLE_RIGHT - angle_atan2((int32_t)dy, (int32_t)across);
}

void PlaceView(int64_t x, int64_t y, int64_t z) {
    ViewPosition &v = view_record.position;
    v.x = (int32_t)x;
    v.y = (int32_t)y;
    v.z = (int32_t)z;
}

void KeepDialForces() {
    if (g_camera.dial_kept) return;  // a second start keeps the player's settings, not ours
    for (int port = 0; port < 2; ++port) {
        g_camera.dial_force[port] = game_options.dialon[port][2];
        game_options.dialon[port][2] = kOrbitDialForce;
    }
    g_camera.dial_kept = true;
}

void RestoreDialForces() {
    if (!g_camera.dial_kept) return;
    for (int port = 0; port < 2; ++port) game_options.dialon[port][2] = g_camera.dial_force[port];
    g_camera.dial_kept = false;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return (int32_t)(v < lo ? lo : v > hi ? hi : v); }

} // namespace

extern "C" {

// ---- the camera matrix -------------------------------------------------------------------------------------------

void camera_update_matrix(void) {
    const ViewPosition &v = view_record.position;
    MATRIX m{}, r{};
    rot_matrix_z(&m, v.roll);
    rot_matrix_x(&r, v.pitch);
    MulMatrix(&m, &r);
    CopyRotation(&camera_tilt, m);
    rot_matrix_y(&r, v.yaw);
    MulMatrix(&m, &r);
    CopyRotation(&view_record.camera_matrix, m);
    CopyRotation(&camera_rotation, m);
    rot_matrix_y(&camera_yaw_matrix, v.yaw);

    MATRIX mirror{}, half_turn{};
    rot_matrix_x(&mirror, 2 * player_cars[0].sway_pitch);
    rot_matrix_y(&half_turn, ANGLE_HALF_TURN);
    MulMatrix(&mirror, &half_turn);
    MulMatrix(&mirror, &m);
    for (int c = 0; c < 3; ++c) mirror.m[0][c] = (int16_t)-mirror.m[0][c];
    CopyRotation(&mirror_camera_matrix, mirror);

    SetRotMatrix(&view_record.camera_matrix);
    const int32_t position[3] = {v.x, v.y, v.z};
    const int32_t angles[3] = {v.pitch, v.yaw, v.roll};
    interp_view_cut(current_view, position, angles);
}

void camera_update_matrix_tall(void) {
    camera_update_matrix();
    MATRIX &m = view_record.camera_matrix;
    for (int c = 0; c < 3; ++c) m.m[1][c] = (int16_t)(m.m[1][c] * 2);
    SetRotMatrix(&m);
}

void camera_rotation_from_angles(const int32_t angles[3]) {
    if (angles == nullptr) return;
    MATRIX m{}, r{};
    rot_matrix_z(&m, angles[2]);
    rot_matrix_x(&r, angles[0]);
    MulMatrix(&m, &r);
    rot_matrix_y(&r, angles[1]);
    MulMatrix(&m, &r);
    CopyRotation(&headlight_matrix, m);
}

// ---- placing the camera ------------------------------------------------------------------------------------------

void camera_offset(const int32_t angles[3], int32_t distance, VECTOR *out) {
    ViewPosition &v = view_record.position;
    v.pitch = -angles[0];
    v.yaw = angles[1];
    v.roll = angles[2];
    SVECTOR turn = {(int16_t)angles[0], (int16_t)angles[1], 0, 0};
    MATRIX m{};
    RotMatrixZYX(&turn, &m);
    *out = Apply(m, 0, 0, (int32_t)(0u - (uint32_t)distance));
}

void camera_follow_point(const FollowPoint *point) {
    const int32_t angles[3] = {point->pitch, point->yaw, point->roll};
    VECTOR back;
    camera_offset(angles, point->distance, &back);
    PlaceView((int64_t)point->x + back.vx, (int64_t)point->y + back.vy, (int64_t)point->z + back.vz);
    SetGeomScreen(point->screen_distance);
    camera_on_car = 0;
    camera_update_matrix();
}

void car_relative_point(const car_record *car, const VECTOR *offset, VECTOR *out) {
    const MATRIX m = BodyMatrix(car->drawn_yaw, car->drawn_pitch, car->drawn_roll);
    const VECTOR turned = Apply(m, offset->vx, offset->vy, offset->vz);
    out->vx = car->quarter_x + turned.vx;
    out->vy = car->quarter_y + turned.vy;
    out->vz = car->quarter_z + turned.vz;
}

void camera_follow(const car_record *car) {
    ViewPosition &v = view_record.position;
    camera_on_car = 1;
    if (car->flags & CAR_FLAG_IN_CAR_VIEW) {
        const MATRIX body = BodyMatrix(car->yaw, car->pitch, car->roll);
        const int32_t lift = car->body_height < kLowBody ? car->body_height + kInCarLowLift : kInCarLift;
        const VECTOR up = Apply(body, 0, lift, 0);
        PlaceView((int64_t)car->quarter_x + up.vx - car->move_x, (int64_t)car->quarter_y + up.vy,
                  (int64_t)car->quarter_z + up.vz - car->move_z);
        v.pitch = car->pitch + 2 * car->sway_pitch;
        v.yaw = car->yaw;
        v.roll = car->roll + car->hit_reaction[3] / 2 + car->sway_roll / 2;
        return;
    }
    // The chase camera lags behind the car's turns, then stands behind it
    // along the view's own angles.
    v.pitch += angle_delta(v.pitch, car->pitch) / kChasePitchLag;
    v.yaw += angle_delta(v.yaw, car->yaw) / kChaseYawLag;
    const MATRIX view = BodyMatrix(v.yaw, v.pitch, v.roll);
    const int32_t lift = car->body_height < kLowBody ? car->body_height + kChaseLowLift : kChaseLift;
    const VECTOR behind = Apply(view, 0, lift, kChaseBehind);
    PlaceView((int64_t)car->quarter_x + behind.vx, (int64_t)car->quarter_y + behind.vy,
              (int64_t)car->quarter_z + behind.vz);
    v.roll = car->roll - car->body_roll_offset;
}

void camera_start_orbit(car_record *car, int32_t step) {
    const int32_t n = video_60hz ? kOrbitSteps60 : kOrbitSteps50;
    if (step >= n) return;
    if (step < 0) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "the start orbit has no step %d", (int)step);
        return;
    }
    const bool first_car = car == &player_cars[0];
    VECTOR offset = {0, kOrbitStartLift, kOrbitStartBack, 0};
    if (step <= 1) {
        reset_car_anims();
        if (step == 1 && first_car) KeepDialForces();
    } else {
        const int32_t a = step * ANGLE_HALF_TURN / n;
        offset.vx = rsin(a) / 8;
        offset.vy = step * 256 / n + kOrbitLift;
        offset.vz = rcos(a) * -kOrbitRadius / 4096;
    }
    const MATRIX body = BodyMatrix(car->yaw, car->pitch, car->roll);
    const VECTOR turned = Apply(body, offset.vx, offset.vy, offset.vz);
    PlaceView((int64_t)car->quarter_x + turned.vx, (int64_t)car->quarter_y + turned.vy,
              (int64_t)car->quarter_z + turned.vz);
    AimAt((int64_t)car->quarter_x + rsin(car->yaw) * kOrbitAhead / 4096, car->quarter_y,
          (int64_t)car->quarter_z + rcos(car->yaw) * kOrbitAhead / 4096);
    view_record.position.roll = 0;
    camera_on_car = 0;
    if (step >= n - 2) car->flags |= CAR_FLAG_IN_CAR_VIEW;
    if (step == n - 2 && first_car) RestoreDialForces();
}

// ---- the director ------------------------------------------------------------------------------------------------

int32_t camera_director_may_cut(void) {
    return camera_director_state.frames >= (video_60hz ? kCutSpacing60 : kCutSpacing50) ? 1 : 0;
}

void camera_director(int32_t mode, const car_record *car) {
    CameraDirector &d = camera_director_state;
    const int32_t nearest = mode >= 2 ? nearest_course_spot(car) : 0;
    const int32_t spacing = video_60hz ? kCutSpacing60 : kCutSpacing50;
    d.frames++;
    d.cut = 0;
    if (nearest != d.spot && (GameModeType == kKindAttract || d.frames >= spacing)) {
        reset_car_anims();
        d.spot = nearest;
        d.frames = 0;
        d.cut = 1;
    }
    const course_camera_spot spot = course_spot(d.spot);
    const int32_t kind = mode >= 2 ? spot.kind & kSpotKindMask : mode;
    if (kind == kKindFollow) {
        camera_follow(car);
        return;
    }
    if (kind < kKindFollow || kind > kKindCourseAimed) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "camera spot kind %d is not known; the camera stays", (int)kind);
        return;
    }

    ViewPosition &v = view_record.position;
    const VECTOR aim = {0, 0, kAimPoint, 0};
    VECTOR t;
    car_relative_point(car, &aim, &t);
    d.target_x = t.vx, d.target_y = t.vy, d.target_z = t.vz;
    int32_t screen = spot.screen_distance;
    switch (kind) {
    case kKindAimed:
        PlaceView(4 * (int64_t)spot.x, 4 * (int64_t)spot.y, 4 * (int64_t)spot.z);
        AimAt(t.vx, t.vy, t.vz);
        break;
    case kKindTravelling: {
        // The camera travels from the spot towards the car, and zooms in as
        // it moves away.
        const int64_t ax = t.vx / 4 - (int64_t)spot.x, ay = t.vy / 4 - (int64_t)spot.y,
                      az = t.vz / 4 - (int64_t)spot.z;
        const int64_t distance = (2 * Root64(ax / 4, ay / 4, az / 4)) >> 4;
        const int64_t stop = (int64_t)div_or_zero(kTravelScale, spot.screen_distance) * 8;
        const int64_t h = distance - distance / 4 <= stop ? distance / 4 : distance - stop;
        d.distance = Clamp(distance, 0, INT32_MAX);
        PlaceView(t.vx - 4 * (int64_t)div_or_zero(h * ax, distance), t.vy - 4 * (int64_t)div_or_zero(h * ay, distance),
                  t.vz - 4 * (int64_t)div_or_zero(h * az, distance));
        screen = Clamp((int64_t)spot.screen_distance * 16 * h / 4096, kTravelScreenMin, kTravelScreenMax);
        AimAt(t.vx, t.vy, t.vz);
        break;
    }
    case kKindFixed:
        PlaceView(4 * (int64_t)spot.x, 4 * (int64_t)spot.y, 4 * (int64_t)spot.z);
        v.pitch = spot.pitch;
        v.yaw = spot.yaw;
        break;
    case kKindBlended: {
        // The aim lies between a point off the spot and the car.
        PlaceView(4 * (int64_t)spot.x, 4 * (int64_t)spot.y, 4 * (int64_t)spot.z);
        const int16_t turn[2] = {(int16_t)spot.pitch, (int16_t)spot.yaw};
        VECTOR off;
        rotate_up(turn, spot.third, &off);
        const int64_t px = (int64_t)spot.x + off.vx, py = (int64_t)spot.y + off.vy, pz = (int64_t)spot.z + off.vz;
        AimAt(4 * (px + (t.vx / 4 - px) * spot.blend / 1024), 4 * (py + (t.vy / 4 - py) * spot.blend / 1024),
              4 * (pz + (t.vz / 4 - pz) * spot.blend / 1024));
        break;
    }
    case kKindCourseOffset: {
        VECTOR at, off;
        course_key_point(car, &at, &spot);
        const int32_t angles[3] = {spot.pitch, spot.yaw, spot.third};
        camera_offset(angles, spot.blend, &off);
        PlaceView((int64_t)at.vx + off.vx, (int64_t)at.vy + off.vy, (int64_t)at.vz + off.vz);
        break;
    }
    case kKindCourseAimed: {
        VECTOR at;
        course_key_point(car, &at, &spot);
        PlaceView(at.vx, at.vy, at.vz);
        AimAt(t.vx, t.vy, t.vz);
        break;
    }
    default: break;
    }
    camera_on_car = 0;

    // The roll turns from the spot's cut roll to its end roll.
    const AngleRampKey roll = {spot.roll_cut, spot.roll_end, spot.roll_steps, 0};
    v.roll = angle_ramp(&roll, d.frames);
    SetGeomScreen(screen);
    camera_update_matrix();
}

// ---- the menus' camera and the views -----------------------------------------------------------------------------

void setup_course_camera(int32_t row) {
    if (row < 0 || row >= MENU_CAMERA_ROWS) {
        NUBO_LOGW("there is no menu camera %d", (int)row);
        return;
    }
    const int32_t *c = kMenuCameras[row];
    ViewPosition &v = view_record.position;
    PlaceView(c[0], c[1], c[2]);
    v.pitch = c[3];
    v.yaw = c[4];
    v.roll = c[5];
    camera_on_car = 0;
    camera_update_matrix();
    // The menu screens are 640 pixels wide.
    MATRIX &m = view_record.camera_matrix;
    for (int k = 0; k < 3; ++k) m.m[0][k] = (int16_t)(m.m[0][k] * 2);
    SetRotMatrix(&m);

    car_record &car = player_cars[0];
    const uint16_t held = pad_records[0].held;
    int64_t turn = car.counter_steer;
    if (held & PAD_L1) turn += kMenuTurnStep;
    if (held & PAD_R1) turn -= kMenuTurnStep;
    car.counter_steer = Clamp(turn, -kMenuTurnLimit, kMenuTurnLimit);
}

void setup_viewport(int32_t view) {
    if (view < 0 || view >= VIEW_COUNT) {
        NUBO_LOGW("there is no view %d; the view stays %d", (int)view, (int)current_view);
        return;
    }
    const int32_t layout = region_id == 1 ? 1 : 0;
    const ViewLayout &l = kViewLayouts[layout][view];
    current_view = view;
    SetGeomOffset(l.offset_x, l.offset_y);
    SetGeomScreen(l.screen);

    view_record.viewport = l.viewport;
    view_record.mirror_flag = view == VIEW_MIRROR ? 1 : 0;
    RECT area = l.area;
    if (view == VIEW_MIRROR) {
        // The mirror slides in from above the screen: its part above the
        // top is not drawn.
        const int32_t o = mirror_offset;
        const int32_t top = o > 0 ? o : 0;
        const int32_t height = o + kMirrorHeight - top;
        view_record.viewport.top = (int16_t)o;
        view_record.viewport.bottom = (int16_t)(o + kMirrorHeight);
        area.y = (int16_t)top;
        area.h = (int16_t)(height > 0 ? height : 0);
        // An empty area keeps its bottom line above its top line; one of no
        // lines at line 0 would otherwise be held to line 0 itself.
        if (area.h == 0) area.y = (int16_t)(area.y + 1);
    }
    const uint32_t half = frame_half & 1;
    if (view != VIEW_TALL) area.y = (int16_t)(area.y + (half ? kHalfLines[layout] : 0));

    const int32_t table = view == VIEW_MIRROR || view == VIEW_LOWER_HALF || view == VIEW_RIGHT_HALF ? 1 : 0;
    DrawBuffer &frame = draw_buffer[half];
    cur_ot = frame.ot[table];
    if (DR_AREA *packet = (DR_AREA *)prim_alloc(sizeof(DR_AREA))) {
        SetDrawArea(packet, &area);
        AddPrim(&frame.ot[table][kAreaEntry], packet);
    }

    const bool full_width = l.viewport.left == 0 && l.viewport.right == 320;
    widescreen_frame_state.side_margin = full_width ? widescreen_margin() : 0;
}

void set_car_view_window(const car_record *car) {
    const int32_t layout = region_id == 1 ? 1 : 0;
    // The versus car screens show both players' cars side by side.
    const int32_t split = GameModeType == kGameVersus || GameModeType == kGameVersusCpu ? 1 : 0;
    const int32_t player = car == &player_cars[1] ? 1 : 0;
    const int16_t *w = car_view_windows[layout][split][player];
    view_record.viewport = {w[0], w[1], w[2], w[3]};
}

int32_t view_camera_car(void) {
    return current_view == VIEW_LOWER_HALF || current_view == VIEW_RIGHT_HALF ? 1 : 0;
}

} // extern "C"
