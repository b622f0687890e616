// A whole race view of the generated test course (see the header).
#include "race_view_kit.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/lighting.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "lamp_set_bytes.h"
#include "model_set_bytes.h"
#include "sdk/libgpu.h"
#include "test_course.h"

namespace kvrace {

namespace {

constexpr int32_t kRaceUnderWay = 2;
constexpr int32_t kMirrorOpen = 18;

// Storage for the data that SetUp hands to the game by pointer. It is static because the game's
// globals still point into it when DrawFrame runs, after SetUp has returned.
struct Kit {
    kvdata::Bytes sets[4];
    kvlamp::BoxCarLamps lamps;
    // Sixteen point buffers for each lamp instance: 0 to 3 for the head lamps, 4 to 7 for the tail
    // lamps, 8 to 15 for the brake lamps.
    uint8_t buffers[CAR_LAMP_INSTANCES][16][LAMP_SCREEN_POINTS * LAMP_SAVED_POINT_BYTES];
    uint8_t spec[32];
    uint8_t light_rows[2][COURSE_LIGHT_ROW_BYTES];
};
Kit g_kit;

// The test course's light rows are black; the view's cars and objects get
// two equal rows of their own: a warm key light from above and ahead, a
// cool fill from the side, a dim light from below, a grey back colour.
void LightRows(uint8_t (&rows)[2][COURSE_LIGHT_ROW_BYTES]) {
    static const uint8_t kColours[3][3] = {{200, 190, 170}, {70, 80, 110}, {40, 40, 40}};
    // The components are in 4096ths, and each direction is about one unit long: (1200, 3600, 1600)
    // has a length of about 4118.
    static const int16_t kDirections[3][3] = {{1200, 3600, 1600}, {-3000, 1200, -2400}, {0, -4096, 0}};
    static const uint8_t kBack[3] = {48, 48, 56};
    // The array comes in by reference, so sizeof covers both rows. Clearing first also zeroes the
    // bytes that the copies below skip.
    memset(rows, 0, sizeof rows);
    for (auto &row : rows) {
        for (int j = 0; j < 3; j++) {
            // The colours go to bytes 4, 8 and 12, three bytes in each group of four. The
            // directions go to 16, 24 and 32, six bytes in each group of eight, and the back
            // colour follows at 40.
            memcpy(row + 4 + 4 * j, kColours[j], 3);
            memcpy(row + 16 + 8 * j, kDirections[j], sizeof kDirections[j]);
        }
        memcpy(row + 40, kBack, 3);
    }
}

void PlaceCar(car_record *c, int32_t i) {
    memset(c, 0, sizeof *c);
    // Cars stand four segments apart from eight ahead of the camera's segment, so car 7 is at +
    // 36. The index isn't wrapped, so the course must have that many segments after the camera's.
    const int32_t segment = kCameraSegment + 8 + 4 * i;
    const kvdata::TrackSegment &t = kvcourse::TestCourse().segments[(size_t)segment];
    const kvcourse::Point p = kvcourse::PointOn(segment, 0.5, i % 2 ? -45 : 45);
    // Gives 0, 2, 4, 6 and then starts over: car 5 has 5 & 3 = 1 and gets 2.
    c->model_set = (int16_t)(2 * (i & 3));
    // Car records hold positions at four times the course's scale.
    c->quarter_x = c->suspension_x = c->tracked_x = (int32_t)(4 * p.x);
    c->quarter_z = c->suspension_z = c->tracked_z = (int32_t)(4 * p.z);
    c->suspension_y = c->tracked_height = 4 * t.height - 40;
    // A full turn is 4096, and the mask brings a negative angle back into range: heading 3000
    // gives -952, which becomes 3144.
    c->yaw = (2048 - t.heading) & 4095;
    c->drawn_yaw = (int16_t)c->yaw;
}

} // namespace

void SetUp() {
    psx_srand(1);   // the beams' flicker and the bursts' launches draw random numbers
    Kit &k = g_kit;
    for (uint32_t s = 0; s < 4; s++) {
        k.sets[s] = kvmodel::BoxCar();
        kvmodel::Install(k.sets[s], s);
    }
    k.lamps.Build();
    memset(k.spec, 0, sizeof k.spec);
    const int16_t wheel[3] = {40, 0, 50};
    memcpy(k.spec + CAR_DATA_WHEEL_OFFSET, wheel, sizeof wheel);
    const uint32_t lamp_colour = 0x00C0E0FF;
    memcpy(k.spec + CAR_DATA_LAMP_COLOUR, &lamp_colour, 4);
    for (int s = 0; s < 4; s++) car_spec[s] = k.spec;
    for (int i = 0; i < CAR_LAMP_INSTANCES; i++) {
        car_lamp_instance &l = car_lamp_instances[i];
        // The clearing has to come before the pointers are set, or it would wipe them.
        memset(&l, 0, sizeof l);
        l.lamp_set = k.lamps.b.table;
        for (int r = 0; r < 4; r++) l.head_points[r] = k.buffers[i][r], l.tail_points[r] = k.buffers[i][4 + r];
        for (int r = 0; r < 8; r++) l.brake_points[r] = k.buffers[i][8 + r];
    }

    kvcourse::Install(false, 7, kvcourse::ITEMS);
    // The light table is set after the course is installed, so that these rows take the place of
    // the course's black ones.
    LightRows(k.light_rows);
    set_light_table(&k.light_rows[0][0], 2);
    GameModeType = 1;
    race_phase = kRaceUnderWay;
    race_paused = 0;
    course_class_flag = 1;   // lamps on
    mirror_switch = 1;
    mirror_started = 1;
    mirror_offset = kMirrorOpen;
    alt_view_on = 0;
    interp_enabled = 0;
    NumCars = 8;
    for (int i = 0; i < 8; i++) {
        // The first two race cars are the player records and the other six the CPU records, so
        // race car 2 is cpu_cars[0].
        car_record *c = i < 2 ? &player_cars[i] : &cpu_cars[i - 2];
        PlaceCar(c, i);
        race_cars[i] = c;
    }
    clear_track_objects(0);
}

// Builds one frame in draw_buffer[0] and returns how far it moved the primitive cursor. SetUp must
// have run before. Each call starts over at the beginning of the area, so it overwrites the
// packets of the previous frame.
int64_t DrawFrame(int32_t frame, bool clear_area, bool cars) {
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    if (clear_area) memset(cur_frame->prim_area, 0, sizeof cur_frame->prim_area);
    prim_hud_reserved = 0;
    prim_cursor = cur_frame->prim_area;
    // Both tables must be empty chains before anything is linked, or they would still lead to
    // packets of the previous frame.
    ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
    second_ot_on = 1;
    ScreenFrame = frame;

    view_record_t *v = setup_draw_context(5);
    const kvdata::TrackSegment &t = kvcourse::TestCourse().segments[(size_t)kCameraSegment];
    const kvcourse::Point p = kvcourse::PointOn(kCameraSegment, 0, 0);
    // The position takes the course's units times four, like the cars. For the same heading the
    // camera's angle is half a turn from the yaw PlaceCar gives a car.
    v->position = ViewPosition{(int32_t)(4 * p.x), 4 * (t.height - 12), (int32_t)(4 * p.z), 0, 0,
                               (4096 - t.heading) & 4095, 0};
    camera_on_car = 1;
    // Builds the matrix from the position just written, so it has to come after it and before the
    // drawing calls.
    camera_update_matrix();
    setup_viewport(VIEW_FULL_SCREEN);
    track_objects_update(VIEW_FULL_SCREEN);
    draw_course(VIEW_FULL_SCREEN);
    render_race_course(VIEW_FULL_SCREEN);
    draw_track_objects(0);
    if (cars) draw_cars(VIEW_FULL_SCREEN);
    race_rear_mirror(frame);
    return prim_cursor - cur_frame->prim_area;
}

} // namespace kvrace
