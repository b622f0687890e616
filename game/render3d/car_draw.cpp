// Car drawing (see the header). The car record's words that steer the
// drawing (model-set word, segment, lateral fraction) come back from replay
// files as they were saved, so each is checked before it picks a slot, a
// light row or a lane code: a word out of range draws less or nothing.
#include "game/render3d/car_draw.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/reloc.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/lighting.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

extern "C" {

const int16_t car_band_limits[CAR_DETAIL_ROWS][CAR_BANDS] = {
    {672, 3200, 8704},
    {-1, 2560, 4096},
    {4096, 8192, 8704},
    {320, 3200, 8704},
    {160, 2560, 8704},
};

// Matrices M0-M5 and translations T0-T4 of the near band.
const CarPart car_part_table[CAR_PARTS] = {
    {3, 0, 0, 1}, {0, 1, 1, 1}, {9, 2, 2, 0}, {6, 3, 2, 1},
    {8, 4, 3, 0}, {7, 4, 4, 0}, {5, 5, 3, 1}, {4, 5, 4, 1},
};

const int16_t light_blend_levels[CAR_LIGHT_COURSES][CAR_LIGHT_LEVELS] = {
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 4096, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 2048, 4096, 4096, 4096, 4096, 4096},
    {0, 0, 4096, 4096, 4096, 4096, 4096, 4096},
};

int32_t view_lamp_extra;

} // extern "C"

// The wheel offset shares the car data block with what the car screens show
// of the car and with its lamp kind: each its own bytes.
static_assert(CAR_DATA_WHEEL_OFFSET >= CAR_DATA_FIGURE + 2 && CAR_DATA_WHEEL_OFFSET + 6 <= CAR_DATA_LAMP_KIND,
              "the wheel offset overlaps other words of the car data block");

namespace {

using render3d::I16;
using render3d::LoadVertex;
using render3d::U32;

enum : uint32_t {
    GTE_RGBC = 6, GTE_IR0 = 8, GTE_IR1 = 9, GTE_RGB2 = 22, GTE_MAC1 = 25,
    GTE_RFC = 21,
    GTE_INTPL = 0x980011, GTE_DPCS = 0x780010,
    GTE_ROTATE_V0 = 0x486012,      // rotation x vector 0, no translation
};

enum {
    DETAIL_RACE = 5, DETAIL_RACE_EXTENDED = 6,
    GAME_LINK_BATTLE = 4,
    LINK_TWO_PLAYERS = 2,
    FLAG_OTHER_BRAKE_COUNTER = 0x0010,   // of the car's flags word: read the second counter
    FLAG_IN_CAR_VIEW = 0x0100,           // the viewed car's model is hidden
    SPIN_NEGATE_BIT = 0x1000,
    STEER_DIVISOR = 12,
    WHEEL_SCALE = 4,
    LANE_LAST = CAR_LANES - 1,
};

enum Matrix { M0, M1, M2, M3, M4, M5, MATRICES };
enum Translation { T0, T1, T2, T3, T4, TRANSLATIONS };

// The placement of a car's near parts.
struct Placement {
    MATRIX rc;                     // the car's rotation
    MATRIX m[MATRICES];            // with the camera's
    int32_t t[TRANSLATIONS][3];
};

struct CarDrawState {
    bool tagging;                  // the car's object tag is set (interp_enabled)
    uint32_t tag;                  // class and car index
    Placement placement;
};
CarDrawState g_car;

// What car_light_setup leaves in the view's work area for its call.
struct LightWork {
    int32_t pair, row_b, row_a;
    MATRIX colours;
};
static_assert(sizeof(LightWork) <= sizeof(ViewWorkArea), "the light work fits the work area");

inline int32_t Wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

bool Present(const car_record *car) { return car && car->absent != -1; }

void Piece(uint32_t piece) {
    if (g_car.tagging) object_tag = g_car.tag | piece;
}

// The car's number for its tag: 0-1 the player cars, 2-12 the computer cars,
// anything else from its address.
uint32_t CarIndex(const car_record *car) {
    const uintptr_t a = (uintptr_t)car, players = (uintptr_t)player_cars, cpus = (uintptr_t)cpu_cars;
    if (a >= players && a < players + sizeof player_cars) return (uint32_t)((a - players) / sizeof(car_record));
    if (a >= cpus && a < cpus + sizeof cpu_cars) return 2 + (uint32_t)((a - cpus) / sizeof(car_record));
    return (uint32_t)((uint64_t)(a - players) / 16 % 65520) + 13;
}

MATRIX Rot(void (*axis)(MATRIX *, int32_t), int32_t angle) {
    MATRIX m = {};
    axis(&m, angle);
    return m;
}

// a x b (rotations; a's translation is kept).
MATRIX Mul(const MATRIX &a, const MATRIX &b) {
    MATRIX r = a, c = b;
    MulMatrix(&r, &c);
    return r;
}

// The model-set slot of the car's word; -1 when it names no loaded set.
int32_t CarSlot(const car_record *car) {
    const int32_t slot = car->model_set >> 1;
    if (slot < 0 || slot >= MODEL_SET_SLOTS || !model_set_table[slot]) return -1;
    return slot;
}

// Rc = Ry(-yaw) x Rx(-pitch) x Rz(-roll); the GTE light matrix = the scene's
// light directions turned into the car's frame.
void CarRotation(const car_record *car, MATRIX *rc) {
    *rc = Mul(Mul(Rot(rot_matrix_y, -car->yaw), Rot(rot_matrix_x, -car->pitch)), Rot(rot_matrix_z, -car->roll));
    MATRIX light = Mul(scene_lights.matrix, *rc);
    SetLightMatrix(&light);
}

void Add(int32_t out[3], const int32_t a[3], int32_t x, int32_t y, int32_t z) {
    out[0] = Wrap((int64_t)a[0] + x);
    out[1] = Wrap((int64_t)a[1] + y);
    out[2] = Wrap((int64_t)a[2] + z);
}

// base + rc x (x, y, z), the GTE's rotation only.
void Rotated(int32_t out[3], const int32_t base[3], MATRIX *rc, int32_t x, int32_t y, int32_t z) {
    SetRotMatrix(rc);
    LoadVertex(0, x, y, z);
    Nubo_GteCommand(GTE_ROTATE_V0);
    Add(out, base, (int32_t)Nubo_GteReadData(GTE_MAC1), (int32_t)Nubo_GteReadData(GTE_MAC1 + 1),
        (int32_t)Nubo_GteReadData(GTE_MAC1 + 2));
}

// The near band's matrices and translations (rc already built).
void PlaceNear(const car_record *car, int32_t slot, Placement &p) {
    const MATRIX &k = view_record.camera_matrix;
    const MATRIX a = Mul(k, Rot(rot_matrix_y, -car->yaw));
    p.m[M0] = Mul(a, Mul(Rot(rot_matrix_x, car->body_pitch_offset - car->pitch),
                         Rot(rot_matrix_z, car->body_roll_offset - car->roll)));
    p.m[M1] = Mul(a, Mul(Rot(rot_matrix_x, -car->drawn_pitch), Rot(rot_matrix_z, -car->drawn_roll)));
    p.m[M2] = Mul(k, p.rc);

    const uint8_t *spec = slot < CAR_SLOTS ? car_spec[slot] : nullptr;
    const int32_t kind = spec ? spec[CAR_DATA_LAMP_KIND] : 0;
    const int32_t w = car->wheel_spin & SPIN_NEGATE_BIT ? Wrap(-(int64_t)car->wheel_spin) : car->wheel_spin;
    p.m[M3] = Mul(p.m[M2], kind == CAR_KIND_SPIN_ABOUT_Y ? Rot(rot_matrix_y, w) : Rot(rot_matrix_x, w));
    p.m[M4] = Mul(p.m[M2], Rot(rot_matrix_y, car->wheel_steer / STEER_DIVISOR));
    p.m[M5] = Mul(p.m[M4], Rot(rot_matrix_x, w));

    p.t[T0][0] = car->tracked_x;
    p.t[T0][1] = car->tracked_height;
    p.t[T0][2] = car->tracked_z;
    const int32_t rotated[3] = {car->rotated_x, car->rotated_y, car->rotated_z};
    Add(p.t[T1], rotated, car->suspension_x, car->suspension_y, car->suspension_z);
    Add(p.t[T2], rotated, car->quarter_x, car->quarter_y, car->quarter_z);
    int32_t x = 0, y = 0, z = 0;
    if (spec) {
        x = I16(spec + CAR_DATA_WHEEL_OFFSET);
        y = I16(spec + CAR_DATA_WHEEL_OFFSET + 2);
        z = I16(spec + CAR_DATA_WHEEL_OFFSET + 4);
    }
    Rotated(p.t[T3], p.t[T2], &p.rc, WHEEL_SCALE * x, WHEEL_SCALE * y, -WHEEL_SCALE * z);
    Rotated(p.t[T4], p.t[T2], &p.rc, -WHEEL_SCALE * x, WHEEL_SCALE * y, -WHEEL_SCALE * z);
}

// One model at a placement with the view's texture offset.
void DrawModel(const int32_t *t, MATRIX *m, int32_t model, int32_t texture_offset, int32_t glossy, int32_t bias) {
    set_gte_world(&view_work_area.world, t, m);
    view_record.texture_offset = texture_offset;
    draw_set_model(&view_record, model, glossy, bias);
}

int32_t ModelOr1(int32_t model) { return (uint64_t)model < model_draw_state.count ? model : 1; }

// The eight near parts; every part but the body drawn with `glossy`.
void DrawNearParts(Placement &p, int32_t texture_offset, int32_t glossy = 1) {
    for (int32_t part = 0; part < CAR_PARTS; part++) {
        Piece((uint32_t)part);
        const CarPart &c = car_part_table[part];
        const int32_t model = ModelOr1(c.model);
        int32_t *t = p.t[c.translation];
        MATRIX *m = &p.m[c.matrix];
        if (c.part_list_first && draw_car_part_list(t, m, model, texture_offset)) continue;
        DrawModel(t, m, model, texture_offset, part != 0 ? glossy : 0, 0);
    }
}

// The light rows and lamp flags of the car: bit 0 lamps on, bit 1 braking.
int32_t LampFlags(car_record *car) {
    const int32_t b = car_light_setup(car, car_light_row(car));
    uint32_t row_flags = 0;
    if (course_light_rows && b < course_light_row_count)
        row_flags = (uint16_t)I16(course_light_rows + (size_t)b * COURSE_LIGHT_ROW_BYTES + LIGHT_ROW_FLAGS);
    const int16_t brake =
        car->flags & FLAG_OTHER_BRAKE_COUNTER ? car->driver.controlled.brake : car->driver.cpu.braking;
    const uint32_t lamps_on = (uint16_t)course_class_flag;   // 1 on the courses whose lamps are always on
    return (int32_t)((row_flags | lamps_on | (brake > 0 ? 2u : 0u)) & 3);
}

void LampsOnly(car_record *car, int32_t lamp_word) {
    Piece(CAR_PIECE_LAMPS);
    draw_car_lamps(car, nullptr, nullptr, nullptr, lamp_word, 0, 0);
}

// How a car is drawn by distance: its model set, the band (0 by the
// distance and the camera, 1 near, 2 mid, 3 far), the limits of the
// distance D below which the near, mid and far bands hold, the texture
// offsets of the near parts and of the rest, the glossy flag, the ordering
// bias and that of the far model.
struct Banding {
    int32_t slot;
    int32_t band;
    int32_t limits[CAR_BANDS];
    int32_t near_texture, texture;
    int32_t glossy;
    int32_t bias, far_bias;
};

enum { BAND_MEASURED = 0, BAND_NEAR = 1, BAND_MID = 2, BAND_FAR = 3 };

// D = |dx| + |dz| of the car from the camera (world deltas shifted right
// by 2); behind set when the car lies behind the camera.
int64_t CarDistance(const car_record *car, bool *behind) {
    view_record_t &v = view_record;
    const int32_t dx = Wrap((int64_t)car->quarter_x - v.position.x) >> 2;
    const int32_t dz = Wrap((int64_t)car->quarter_z - v.position.z) >> 2;
    VECTOR offset = {dx, 0, dz, 0}, seen;
    apply_matrix_lv(&v.camera_matrix, &offset, &seen);
    *behind = seen.vz < 0;
    return (dx < 0 ? -(int64_t)dx : dx) + (dz < 0 ? -(int64_t)dz : dz);
}

// Draws the car in its band; returns D.
int64_t DrawBanded(car_record *car, const Banding &b) {
    bool behind = false;
    const int64_t d = CarDistance(car, &behind);
    select_model_set(b.slot);
    const int32_t lamp_word = 2 * b.slot + (car->model_set & 1) + view_lamp_extra;
    const int32_t flags = LampFlags(car);
    Placement &p = g_car.placement;
    CarRotation(car, &p.rc);

    int32_t band = b.band;
    if (band < BAND_NEAR || band > BAND_FAR) {
        band = behind || d >= b.limits[2] ? 0 : d < b.limits[0] ? BAND_NEAR : d < b.limits[1] ? BAND_MID : BAND_FAR;
        if (band == 0) {
            LampsOnly(car, lamp_word);
            return d;
        }
    }
    if (band == BAND_NEAR) {
        PlaceNear(car, b.slot, p);
        Piece(CAR_PIECE_LAMPS);
        draw_car_lamps(car, p.t[T1], &p.m[M1], &p.rc, lamp_word, flags, 0);
        DrawNearParts(p, b.near_texture, b.glossy);
        return d;
    }
    if (band == BAND_MID) {
        PlaceNear(car, b.slot, p);
        Piece(CAR_PIECE_LAMPS);
        draw_car_lamps(car, p.t[T1], &p.m[M1], &p.rc, lamp_word, flags, b.bias);
        Piece(CAR_PIECE_MID_BODY);
        DrawModel(p.t[T0], &p.m[M0], model_draw_state.count <= 3 ? 1 : 3, 0, 0, b.bias);
        Piece(CAR_PIECE_MID_SECOND);
        if (!draw_car_part_list(p.t[T1], &p.m[M1], 1, b.texture))
            DrawModel(p.t[T1], &p.m[M1], 1, b.texture, b.glossy, b.bias);
        return d;
    }
    MATRIX m = Mul(view_record.camera_matrix, p.rc);
    const int32_t t[3] = {car->quarter_x, car->quarter_y, car->quarter_z};
    Piece(CAR_PIECE_LAMPS);
    draw_car_lamps(car, t, &m, &p.rc, lamp_word, flags, b.bias);
    Piece(CAR_PIECE_FAR);
    DrawModel(t, &m, model_draw_state.count <= 2 ? 1 : 2, b.texture, b.glossy, b.far_bias);
    return d;
}

void draw_car_model(car_record *car, int32_t row) {
    const int32_t slot = CarSlot(car);
    if (slot < 0 || row < 0 || row >= CAR_DETAIL_ROWS) return;
    const int16_t *limit = car_band_limits[row];
    const int32_t texture = car->model_set & 1 ? CAR_ALT_PALETTE : 0;
    const int32_t bias = row == 1 ? CAR_ROW_NEARER : 0;
    const Banding b = {slot, BAND_MEASURED, {limit[0], limit[1], limit[2]}, texture, texture, 1, bias, bias};
    DrawBanded(car, b);
}

void draw_car_full_model(car_record *car) {
    const int32_t slot = CarSlot(car);
    if (slot < 0) return;
    select_model_set(slot);
    const int32_t flags = LampFlags(car);
    Placement &p = g_car.placement;
    CarRotation(car, &p.rc);
    PlaceNear(car, slot, p);
    Piece(CAR_PIECE_LAMPS);
    draw_car_lamps(car, p.t[T1], &p.m[M1], &p.rc, car->model_set + view_lamp_extra, flags, 0);
    DrawNearParts(p, 0);
}

void draw_car_lit_model(car_record *car, int32_t brightness) {
    const int32_t slot = CarSlot(car);
    if (slot < 0) return;
    select_model_set(slot);
    set_car_show_lights(brightness);
    Placement &p = g_car.placement;
    CarRotation(car, &p.rc);
    PlaceNear(car, slot, p);
    DrawNearParts(p, 0);
}

// Runs one of the drawers under the car's object tag (when the frame is
// interpolated), putting the previous tag back.
template <typename F>
void Tagged(car_record *car, F draw) {
    const uint32_t kept = object_tag;
    const bool tagging = interp_enabled != 0;
    g_car.tagging = tagging;
    if (tagging) {
        g_car.tag = CAR_OBJECT_CLASS | (CarIndex(car) & 0xFFFF) << 8;
        object_tag = g_car.tag;
    }
    draw();
    g_car.tagging = false;
    object_tag = kept;
}

// The car the view rides on: whole, or only its lamp state in the in-car view.
void DrawViewedCar(car_record *car) {
    if (!Present(car)) return;
    if (car->flags & FLAG_IN_CAR_VIEW) {
        Tagged(car, [&] { LampsOnly(car, car->model_set + view_lamp_extra); });
        return;
    }
    draw_car_full(car);
}

int32_t CarCount() { return NumCars < 8 ? NumCars : 8; }

// Views 0 and 1: the other cars, or in a link battle the other console's car.
void DrawOtherCars(int32_t row) {
    if (GameModeType == GAME_LINK_BATTLE) {
        const int32_t i = 2 * link_side;
        if (LinkPlayerCount == LINK_TWO_PLAYERS && i >= 0 && i < CarCount() && Present(race_cars[i]))
            draw_car(race_cars[i], row);
        return;
    }
    for (int32_t i = 1; i < CarCount(); i++)
        if (Present(race_cars[i])) draw_car(race_cars[i], row);
}

} // namespace

extern "C" {

void set_race_detail(void) {
    view_record.detail_level = draw_distance_extended ? DETAIL_RACE_EXTENDED : DETAIL_RACE;
}

int32_t car_light_row(const car_record *car) { return lookup_course_table(COURSE_TABLE_LIGHT_ROW, car->segment); }

int32_t car_light_setup(car_record *car, int32_t pair) {
    const int32_t row_b = pair & 15, row_a = (pair >> 4) & 15;
    if (!course_light_rows || row_a >= course_light_row_count || row_b >= course_light_row_count) return row_b;
    const uint8_t *b = course_light_rows + (size_t)row_b * COURSE_LIGHT_ROW_BYTES;
    const uint8_t *a = course_light_rows + (size_t)row_a * COURSE_LIGHT_ROW_BYTES;

    // The lane codes of the car's segment and the next (the ring wraps).
    int32_t c0 = 0, c1 = 0;
    const int32_t segment = car->segment, segments = track_segment_count;
    if (light_lane_codes && segment >= 0 && segment < segments) {
        c0 = light_lane_codes[segment];
        c1 = light_lane_codes[segment + 1 < segments ? segment + 1 : 0];
    }
    const int32_t across = 8 * car->lateral_fraction;
    int32_t lane = (across + 8192) / 4096;
    lane = lane < 0 ? 0 : lane > LANE_LAST ? LANE_LAST : lane;
    const uint32_t s = 3 * (uint32_t)lane;
    const int32_t f = across & 0xFFF;
    static const int16_t kNoLevels[CAR_LIGHT_LEVELS] = {};
    const int16_t *levels = CourseIndex >= 0 && CourseIndex < CAR_LIGHT_COURSES ? light_blend_levels[CourseIndex]
                                                                                 : kNoLevels;
    const uint32_t u0 = (uint32_t)c0, u1 = (uint32_t)c1;
    const int32_t a0 = levels[(u0 >> s) & 7], a1 = levels[(u0 >> (s + 3)) & 7];
    const int32_t b0 = levels[(u1 >> s) & 7], b1 = levels[(u1 >> (s + 3)) & 7];

    // Across the lane, then along the segment.
    Nubo_GteWriteData(GTE_IR1, (uint32_t)a0);
    Nubo_GteWriteData(GTE_IR1 + 1, (uint32_t)b0);
    Nubo_GteWriteControl(GTE_RFC, (uint32_t)a1);
    Nubo_GteWriteControl(GTE_RFC + 1, (uint32_t)b1);
    Nubo_GteWriteData(GTE_IR0, (uint32_t)f);
    Nubo_GteCommand(GTE_INTPL);
    const int32_t ka = (int16_t)Nubo_GteReadData(GTE_IR1), kb = (int16_t)Nubo_GteReadData(GTE_IR1 + 1);
    Nubo_GteWriteData(GTE_IR1, (uint32_t)ka);
    Nubo_GteWriteControl(GTE_RFC, (uint32_t)kb);
    Nubo_GteWriteData(GTE_IR0, (uint32_t)(4 * car->segment_fraction));
    Nubo_GteCommand(GTE_INTPL);
    const int32_t k = (int16_t)Nubo_GteReadData(GTE_IR1);

    LightWork &work = *(LightWork *)view_work_area.bytes;
    work.pair = pair;
    work.row_b = row_b;
    work.row_a = row_a;

    // Light directions from B's towards A's.
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 3; i++) {
            Nubo_GteWriteData(GTE_IR1 + i, (uint32_t)(int32_t)I16(b + LIGHT_ROW_DIRECTIONS + 8 * j + 2 * i));
            Nubo_GteWriteControl(GTE_RFC + i, (uint32_t)(int32_t)I16(a + LIGHT_ROW_DIRECTIONS + 8 * j + 2 * i));
        }
        Nubo_GteWriteData(GTE_IR0, (uint32_t)k);
        Nubo_GteCommand(GTE_INTPL);
        for (int i = 0; i < 3; i++) scene_lights.matrix.m[j][i] = (int16_t)Nubo_GteReadData(GTE_IR1 + i);
    }

    // Colours from B's towards A's: the back colour and the three lights.
    auto blend = [&](size_t at) {
        Nubo_GteWriteData(GTE_RGBC, U32(b + at));
        for (int i = 0; i < 3; i++) Nubo_GteWriteControl(GTE_RFC + i, (uint32_t)a[at + i] * 16);
        Nubo_GteWriteData(GTE_IR0, (uint32_t)k);
        Nubo_GteCommand(GTE_DPCS);
        return Nubo_GteReadData(GTE_RGB2);
    };
    const uint32_t back = blend(LIGHT_ROW_BACK);
    SetBackColor((int32_t)(back & 0xFF), (int32_t)(back >> 8 & 0xFF), (int32_t)(back >> 16 & 0xFF));
    work.colours = {};
    for (int j = 0; j < 3; j++) {
        const uint32_t c = blend(LIGHT_ROW_COLOURS + 4 * (size_t)j);
        for (int i = 0; i < 3; i++) work.colours.m[i][j] = (int16_t)(((c >> (8 * i)) & 0xFF) * 16);
    }
    SetColorMatrix(&work.colours);
    // The blends used the far-colour registers; the scene's fog colour goes
    // back for what is drawn after the car.
    SetFarColor(scene_far_colour[0], scene_far_colour[1], scene_far_colour[2]);
    return row_b;
}

void draw_car(car_record *car, int32_t row) {
    Tagged(car, [&] { draw_car_model(car, row); });
}

int32_t draw_car_banded(car_record *car, int32_t slot, int32_t band, int32_t limit1, int32_t limit2, int32_t limit3,
                        int32_t glossy) {
    if (!car) return 0;
    int64_t d = 0;
    if (slot < 0 || slot >= MODEL_SET_SLOTS || !model_set_table[slot]) {
        bool behind = false;
        d = CarDistance(car, &behind);
    } else {
        const bool mirror = view_record.mirror_flag != 0;
        const Banding b = {slot,
                           band,
                           {limit1, limit2, limit3},
                           CAR_ALT_PALETTE,
                           car->model_set & 1 ? CAR_ALT_PALETTE : 0,
                           glossy,
                           mirror ? CAR_MIRROR_NEARER : 0,
                           mirror ? CAR_MIRROR_FAR_NEARER : 0};
        Tagged(car, [&] { d = DrawBanded(car, b); });
    }
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}

void draw_car_full(car_record *car) {
    Tagged(car, [&] { draw_car_full_model(car); });
}

void draw_car_lit(car_record *car, int32_t brightness) {
    Tagged(car, [&] { draw_car_lit_model(car, brightness); });
}

void draw_cars(int32_t view) {
    if (view < VIEW_FULL_SCREEN || view > VIEW_TALL) return;
    set_race_detail();
    view_lamp_extra = view == VIEW_LOWER_HALF || view == VIEW_RIGHT_HALF ? 1 : 0;
    const bool link = GameModeType == GAME_LINK_BATTLE;
    switch (view) {
    case VIEW_FULL_SCREEN:
        DrawViewedCar(race_cars[0]);
        DrawOtherCars(0);
        break;
    case VIEW_MIRROR:
        DrawOtherCars(1);
        break;
    case VIEW_TALL:
        for (int32_t i = 0; i < CarCount(); i++)
            if (Present(race_cars[i])) draw_car(race_cars[i], 2);
        break;
    default: {
        // The halves: views 2 to 5 look from cars 0 to 3. Versus draws its
        // two players through the upper and lower halves (cars 0 and 1); the
        // link's side 0, whose own cars sit in slots 2 and 3, through the
        // left and right ones.
        const int32_t viewed = view - VIEW_UPPER_HALF;
        if (viewed < CarCount()) DrawViewedCar(race_cars[viewed]);
        const int32_t row = LinkPlayerCount == LINK_TWO_PLAYERS ? 0 : link ? 4 : 3;
        for (int32_t i = 0; i < CarCount(); i++)
            if (i != viewed && Present(race_cars[i])) draw_car(race_cars[i], row);
        break;
    }
    }
}

} // extern "C"
