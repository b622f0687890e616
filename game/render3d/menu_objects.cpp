// The 3D objects of the menu screens (see the header). Frame-model tables
// are checked when they are loaded; drawing a checked table reads only
// inside it. Every packet takes its room through the frame's primitive-area
// guard and its entry through the ordering-table clamp of the table in use.
#include "game/render3d/menu_objects.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "game/core/common_record.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_effects.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/matrix_products.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/ui/menu_frame.h"
#include "game/ui/screen_sprites.h"
#include "game/game_globals.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

using render3d::LoadVector;
using render3d::U16;
using render3d::U32;

enum : uint32_t {
    GTE_OTZ = 7, GTE_SXY0 = 12, GTE_SXY2 = 14, GTE_MAC0 = 24,
    GTE_RTPS = 0x180001, GTE_RTPT = 0x280030, GTE_NCLIP = 0x1400006, GTE_AVSZ4 = 0x168002E,
    FRAME_VERTICES = 8, FRAME_LIST = 24, FRAME_STRIDE = 24,
    ENTRY_BASE = 128, SPLICE_ENTRY = 110, RING_ENTRY = 111, SHOWCASE_ENTRY = 100,
    RING_COLOUR = 0x28000000u | 160u << 8 | 220u,   // POLY_F4 (220, 160, 0)
};
constexpr int32_t kFigureFrames = 23;   // counters above show the ring
constexpr int32_t kMaxDepthDetail = 5;
constexpr int32_t kMaxSecondTableWalk = 1 << 16;   // packets hung above the private tables, at most

struct FrameShape {
    uint8_t item_bytes;   // 0: passed over
    uint8_t words;
    uint8_t bias_byte;
};

FrameShape Shape(uint32_t type) {
    switch (type) {
    case 0: return {16, 5, 13};
    case 8: return {28, 8, 25};
    case 12: return {40, 12, 37};
    default: return {0, 0, 0};
    }
}

char g_why[160];

const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_why, sizeof g_why, format, args);
    va_end(args);
    return g_why;
}

int32_t Mac0() { return (int32_t)Nubo_GteReadData(GTE_MAC0); }

// W = Ry(yaw) x Rx(pitch) x Rz(roll).
void Turn(MATRIX *out, const MenuObject *o) {
    MATRIX r{};
    rot_matrix_y(out, o->yaw);
    rot_matrix_x(&r, o->pitch);
    MulMatrix(out, &r);
    rot_matrix_z(&r, o->roll);
    MulMatrix(out, &r);
}

void Scale(MATRIX *m, int32_t s) {
    VECTOR v = {s, s, s, 0};
    ScaleMatrix(m, &v);
}

const int32_t *PositionOf(const MenuObject *o) { return &o->x; }

// The model when the current set holds it, else model 1.
int32_t ModelOr1(int32_t model) { return (uint64_t)model < model_draw_state.count ? model : 1; }

// Frame n's vertex table and packet list, or false.
bool FrameAt(const FrameModels *models, int32_t n, const uint8_t **rows, const uint8_t **list) {
    if (!models || !models->table || n < 0 || n >= models->frames) return false;
    const uint8_t *t = models->table;
    const uint32_t v = U32(t + (size_t)FRAME_STRIDE * n + FRAME_VERTICES);
    const uint32_t l = U32(t + (size_t)FRAME_STRIDE * n + FRAME_LIST);
    if (!v || !l) return false;
    *rows = t + v;
    *list = t + l;
    return true;
}

// The current frame's private table n (0 or 1) of the start objects.
P_TAG *PrivateTable(int32_t n) {
    const int32_t half = cur_frame == &draw_buffer[1] ? 1 : 0;
    return common_record.depth_object_ots[2 * n + half];
}

// Links the chain of `table` (entry `last` first) in at entry `entry` of
// ordering table 0 of the current frame, as one block.
void Splice(P_TAG *table, int32_t last, int32_t entry) {
    P_TAG *e = ot_entry(cur_frame->ot[0], OT_ENTRIES, entry);
    table[0].next = e->next;
    e->next = (uint64_t)(uintptr_t)&table[last];
}

// The private tables lie in ordering table 1 of the frame (its entries 0 to
// 701). Spliced into table 0 they are drawn through it; table 1's own chain
// has to stop above them, or a race frame, which draws table 1 after table 0,
// would draw them and the rest of table 0 behind them a second time.
void StopSecondTableAbove(const P_TAG *table) {
    P_TAG *const ot1 = cur_frame->ot[1];
    if (table < ot1 || table >= ot1 + OT_ENTRIES) return;
    const uint64_t top = (uint64_t)(uintptr_t)&ot1[2 * DEPTH_OBJECT_ENTRIES - 1];
    P_TAG *p = &ot1[OT_FIRST];
    for (int32_t i = 0; i < kMaxSecondTableWalk && p->next != NUBO_PTAG_END; ++i) {
        if (p->next == top) {
            termPrim(p);
            return;
        }
        p = (P_TAG *)(uintptr_t)p->next;
    }
}

// Draws one start object into private table n; false when nothing is drawn.
void DepthObjectInto(const DepthObject *o, int32_t set, int32_t n) {
    view_record_t &v = view_record;
    MATRIX m{};
    calc_object_light(&o->light, &m);
    set_gte_world(&view_work_area.world, &o->x, &m);
    const int32_t d = rot_trans_depth();
    if (d <= 0) return;
    P_TAG *table = PrivateTable(n);
    if (!table) return;
    const int32_t previous = v.detail_level;
    ClearOTagR(table, DEPTH_OBJECT_ENTRIES);
    cur_ot = table;
    cur_ot_entries = DEPTH_OBJECT_ENTRIES;
    v.detail_level = d >> 7 < kMaxDepthDetail ? d >> 7 : kMaxDepthDetail;
    select_model_set(set);
    v.texture_offset = 0;
    draw_set_model(&v, ModelOr1(0), 0, 0);
    cur_ot = cur_frame->ot[0];
    cur_ot_entries = OT_ENTRIES;
    const int32_t at = (d >> (previous & 31)) + SPLICE_ENTRY;
    if (at > 0) {
        draw_ring16(at + 1);
        Splice(table, DEPTH_OBJECT_ENTRIES - 1, at);
        StopSecondTableAbove(table);
    }
    v.detail_level = previous;
}

} // namespace

extern "C" {

const int32_t spin_object_positions[SPIN_OBJECTS][3] = {
    {-1008, 0, 64}, {-784, 0, 64}, {-336, 0, 64}, {-112, 0, 64}, {336, 0, 64}, {560, 0, 64}, {784, 0, 64}, {1008, 0, 64},
};

OpeningObjects opening_objects;
const ShowcaseRecord *showcase_record;
FrameModels showcase_figures;
FrameModels menu_figures;
const MenuObject *window_model;

void setup_object_light(const MenuObject *o, const SceneLight *lights, const uint8_t *back, MATRIX *m, MATRIX *w) {
    MATRIX r{};
    *m = view_record.camera_matrix;
    rot_matrix_y(&r, -o->yaw);
    MulMatrix(m, &r);
    rot_matrix_x(&r, -o->pitch);
    MulMatrix(m, &r);
    rot_matrix_z(&r, -o->roll);
    MulMatrix(m, &r);
    Scale(m, 4096);
    Turn(w, o);

    MATRIX &l = scene_lights.matrix;
    MATRIX colours{};
    for (int i = 0; i < 3; i++) {
        l.m[i][0] = lights[i].x;
        l.m[i][1] = lights[i].y;
        l.m[i][2] = lights[i].z;
        colours.m[0][i] = (int16_t)(lights[i].r * 16);
        colours.m[1][i] = (int16_t)(lights[i].g * 16);
        colours.m[2][i] = (int16_t)(lights[i].b * 16);
    }
    MATRIX turned = l;
    MulMatrix(&turned, w);
    SetLightMatrix(&turned);
    SetColorMatrix(&colours);
    SetBackColor(back[0], back[1], back[2]);
}

const char *validate_frame_models(const void *table, size_t length, int32_t *frames) {
    const uint8_t *t = (const uint8_t *)table;
    const uint64_t size = length;
    if (!t || size < FRAME_LIST + 4) return Damaged("frame table of %llu bytes holds no frame", (unsigned long long)size);
    // The frame records run up to the first vertex table or packet list.
    uint64_t records_end = size;
    int32_t f = 0;
    for (; (uint64_t)FRAME_STRIDE * f + FRAME_LIST + 4 <= records_end; f++) {
        const uint64_t rows = U32(t + (size_t)FRAME_STRIDE * f + FRAME_VERTICES);
        uint64_t at = U32(t + (size_t)FRAME_STRIDE * f + FRAME_LIST);
        if (!rows || !at) continue;
        if (rows < records_end) records_end = rows;
        if (at < records_end) records_end = at;
        if (rows >= size || at >= size)
            return Damaged("frame %d's vertex table (%llu) or packet list (%llu) lies past its %llu bytes", (int)f,
                           (unsigned long long)rows, (unsigned long long)at, (unsigned long long)size);
        const uint64_t row_count = (size - rows) / 8;
        for (int32_t group = 0;; group++) {
            if (at + 4 > size)
                return Damaged("frame %d's packet list runs past its %llu bytes at group %d", (int)f,
                               (unsigned long long)size, (int)group);
            const uint32_t header = U32(t + at);
            at += 4;
            if (header == 0) break;
            const FrameShape shape = Shape(header & 0xFFFF);
            if (!shape.item_bytes) continue;   // passed over as one word
            const uint32_t items = header >> 16;
            if (at + (uint64_t)items * shape.item_bytes > size)
                return Damaged("frame %d, group %d: %u items of type %u run past its %llu bytes", (int)f, (int)group,
                               items, header & 0xFFFF, (unsigned long long)size);
            for (uint32_t i = 0; i < items; i++, at += shape.item_bytes)
                for (int k = 0; k < 4; k++)
                    if (U16(t + at + 2 * k) >= row_count)
                        return Damaged("frame %d, group %d, item %u: vertex %u lies outside its %llu bytes", (int)f,
                                       (int)group, i, U16(t + at + 2 * k), (unsigned long long)size);
        }
    }
    if (frames) *frames = f;
    return nullptr;
}

void draw_frame_model(const FrameModels *models, int32_t frame, int32_t bias) {
    const uint8_t *rows, *at;
    if (!FrameAt(models, frame, &rows, &at)) return;
    const int32_t detail = view_record.detail_level & 31;
    for (;;) {
        const uint32_t header = U32(at);
        at += 4;
        if (header == 0) return;
        const uint32_t type = header & 0xFFFF;
        const FrameShape shape = Shape(type);
        if (!shape.item_bytes) continue;
        const uint32_t items = header >> 16;
        for (uint32_t i = 0; i < items; i++, at += shape.item_bytes) {
            uint32_t p[4];
            for (uint32_t k = 0; k < 3; k++) LoadVector(k, rows, U16(at + 2 * k));
            Nubo_GteCommand(GTE_RTPT);
            Nubo_GteCommand(GTE_NCLIP);
            const int32_t first = Mac0();
            for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &p[k]);
            LoadVector(0, rows, U16(at + 6));
            Nubo_GteCommand(GTE_RTPS);
            Nubo_GteStoreData(GTE_SXY2, &p[3]);
            if (type == 0) {
                Nubo_GteCommand(GTE_NCLIP);
                if (first < 1 && Mac0() >= 0) continue;
            } else if (first < 1) {
                continue;
            }
            Nubo_GteCommand(GTE_AVSZ4);
            const int32_t index = (int32_t)Nubo_GteReadData(GTE_OTZ) >> detail;
            if (index > FRAME_DEPTH_LAST) continue;
            uint32_t *w = render3d::Alloc(ENTRY_BASE + index + bias + (int8_t)at[shape.bias_byte], shape.words);
            if (!w) return;
            auto put = [&](int word, int k) {
                w[word] = p[k];
                Nubo_PgxpCopy(&p[k], &w[word], p[k]);
            };
            if (type == 0) {
                w[0] = U32(at + 8);
                for (int k = 0; k < 4; k++) put(1 + k, k);
            } else if (type == 8) {
                for (int k = 0; k < 4; k++) {
                    w[2 * k] = U32(at + 8 + 4 * k);
                    put(2 * k + 1, k);
                }
            } else {
                const uint32_t tex[4] = {U32(at + 24), U32(at + 28), U16(at + 32), U16(at + 34)};
                for (int k = 0; k < 4; k++) {
                    w[3 * k] = U32(at + 8 + 4 * k);
                    put(3 * k + 1, k);
                    w[3 * k + 2] = tex[k];
                }
            }
        }
    }
}

void draw_menu_model_scaled(void) {
    // The backdrop's object: at the origin, its angles and scale from the
    // backdrop record, lit by the screen's light record.
    const int16_t *so = menu_backdrop.scene_object;
    MenuObject o = {0, 0, 0, 0, so[0], so[1], so[2], 0};
    const BackdropLightRecord &light = common_record.backdrop_lights;
    MATRIX m{}, w{};
    setup_object_light(&o, light.lights, light.ambient, &m, &w);
    Scale(&m, so[3]);
    select_model_set(7);
    set_gte_world(&view_work_area.world, PositionOf(&o), &m);
    view_record.texture_offset = 0;
    draw_set_model_halves(&view_record, ModelOr1(0), 0, 256);
}

void draw_menu_object(int32_t model, const SVECTOR *angles, const int32_t *position) {
    select_model_set(4);
    SVECTOR a = *angles;
    MATRIX r{}, lights{};
    RotMatrix(&a, &r);
    SetRotMatrix(&opening_objects.light_bases[1]);
    mul_matrix_loaded(&r, &lights);
    SetLightMatrix(&lights);
    MATRIX placed = view_record.camera_matrix;
    MulMatrix(&placed, &r);
    set_gte_world(&view_work_area.world, position, &placed);
    view_record.texture_offset = 0;
    draw_set_model(&view_record, ModelOr1(model), 0, 0);
}

int32_t draw_spin_object(int32_t n, int32_t turning) {
    if (n < 0 || n >= SPIN_OBJECTS) return 0;
    select_model_set(4);
    int32_t a = opening_objects.angles[n];
    a = turning || (a != 0 && (a & 0x3FF) > 32) ? (a + 32) & 0xFFF : 0;
    opening_objects.angles[n] = (int16_t)a;
    SVECTOR turn = {0, (int16_t)-a, 0, 0};
    MATRIX r{}, lights{};
    RotMatrix(&turn, &r);
    SetRotMatrix(&opening_objects.light_bases[0]);
    mul_matrix_loaded(&r, &lights);
    SetLightMatrix(&lights);
    MATRIX placed = view_record.camera_matrix;
    MulMatrix(&placed, &r);
    set_gte_world(&view_work_area.world, spin_object_positions[n], &placed);
    draw_set_model(&view_record, ModelOr1(0), 0, 0);
    return a;
}

void draw_spin_window(void) {
    opening_objects.window_angle = (int16_t)(opening_objects.window_angle + 32);
    MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    RotMatrixY(opening_objects.window_angle, &m);
    RotMatrixX(256, &m);
    RotMatrixZ(170, &m);
    const int16_t rect[4] = {96, (int16_t)(region_id == 1 ? 72 : 88), 128, 256};
    static const MenuObject kWindow = {0, 0, 2800, 0, 0, 0, 0, 0};
    draw_tall_image(PositionOf(window_model ? window_model : &kWindow), &m, rect, 200);
}

void draw_menu_ring(const MenuObject *object, int32_t r) {
    MenuObject o = {object->x, object->y, object->z, 0, 0, 0, 0, 0};
    const BackdropLightRecord &light = common_record.backdrop_lights;
    MATRIX m{}, w{};
    setup_object_light(&o, light.lights, light.ambient, &m, &w);
    Scale(&m, 1024);
    set_gte_world(&view_work_area.world, PositionOf(&o), &m);
    SVECTOR centre = {(int16_t)o.x, (int16_t)o.y, (int16_t)o.z, 0};
    uint32_t xy;
    int32_t cue, flag;
    const int32_t entry = RotTransPers(&centre, &xy, &cue, &flag) / 2;
    const int16_t z = (int16_t)o.z;
    auto project = [&](int32_t radius, int32_t angle) {
        SVECTOR v = {(int16_t)(radius * rsin(angle) / 4096), (int16_t)(radius * rcos(angle) / 4096), z, 0};
        uint32_t s;
        int32_t c, f;
        RotTransPers(&v, &s, &c, &f);
        return s;
    };
    uint32_t outer = project(r, 0), inner = project(r - 128, 0);
    for (int32_t a = 0; a <= 4096; a += 128) {
        const uint32_t next_outer = project(r, a), next_inner = project(r - 128, a);
        uint32_t *p = render3d::Alloc(entry, 5);
        if (!p) return;
        p[0] = RING_COLOUR;
        p[1] = outer;
        p[2] = inner;
        p[3] = next_outer;
        p[4] = next_inner;
        outer = next_outer;
        inner = next_inner;
    }
}

void draw_menu_spinners(void) {
    BackdropTimeline &t = common_record.backdrop_timeline;
    const BackdropLightRecord &light = common_record.backdrop_lights;
    for (int i = 0; i < 2; i++) {
        const BackdropFigure &f = t.figures[i];
        if (f.counter <= 0) continue;
        MenuObject o = {0, 0, f.depth, 0, 0, 0, 0, 0};
        if (f.counter > kFigureFrames) {
            draw_menu_ring(&o, 768);
            continue;
        }
        MATRIX m{}, w{};
        setup_object_light(&o, light.lights, light.ambient, &m, &w);
        Scale(&m, 2048);
        set_gte_world(&view_work_area.world, PositionOf(&o), &m);
        draw_frame_model(&menu_figures, f.counter + 1, 0);
    }
}

void draw_showcase(void) {
    const ShowcaseRecord *s = showcase_record;
    if (!s) return;
    view_record_t &v = view_record;
    const int32_t kept = v.detail_level;
    v.detail_level = 3;
    MATRIX m{}, w{};
    setup_object_light(&s->stand, s->lights, s->back, &m, &w);
    select_model_set(8);
    set_gte_world(&view_work_area.world, PositionOf(&s->stand), &m);
    v.texture_offset = 0;
    draw_set_model(&v, ModelOr1(0), 0, 0);
    draw_frame_model(&showcase_figures, 0, 0);
    for (int k = 0; k < 4; k++) {
        int32_t at[3];
        apply_matrix_add(&w, PositionOf(&s->stand), s->part_offsets[k], at);
        MATRIX turn{}, placed = m;
        if (k == 2) rot_matrix_x(&turn, -s->part_angles[k]);
        else rot_matrix_y(&turn, -s->part_angles[k]);
        MulMatrix(&placed, &turn);
        set_gte_world(&view_work_area.world, at, &placed);
        if (k == 0) draw_set_model(&v, ModelOr1(1), 0, 0);
        if (k == 1) draw_set_model(&v, model_draw_state.count < 3 ? 1 : 2, 0, 0);
        if (k == 2) draw_frame_model(&showcase_figures, 2, 0);
        if (k == 3) draw_frame_model(&showcase_figures, 2 * s->selector + 1, 0);
    }
    v.detail_level = kept;
    // The player's car into ordering table 1 (cleared with the frame), then
    // in as one block.
    P_TAG *second = cur_frame->ot[1];
    cur_ot = second;
    car_update_pose(&player_cars[0]);
    draw_car_lit(&player_cars[0], 128);
    const int32_t d = rot_trans_depth();
    cur_ot = cur_frame->ot[0];
    Splice(second, OT_FIRST, SHOWCASE_ENTRY + (d >> 3));
}

void render_depth_object(void) {
    const uint8_t *table = common_record.start_objects;
    const int32_t n = SelectedTeamIndex;
    if (!table || n < 0 || n >= start_object_records) return;
    const uint8_t *record = table + (size_t)n * DEPTH_OBJECT_BYTES;
    DepthObject o;
    memcpy(&o, record, sizeof o);   // the course scene's bytes, at any alignment
    DepthObjectInto(&o, 8, 0);
    const int32_t course = CourseIndex;
    if (course >= 0 && course < 8 && course_class_table[course] == 7) {
        memcpy(&o, record + DEPTH_OBJECT_SECOND, sizeof o);
        DepthObjectInto(&o, 9, 1);
    }
    cur_ot = cur_frame->ot[0];
    cur_ot_entries = OT_ENTRIES;
}

} // extern "C"
