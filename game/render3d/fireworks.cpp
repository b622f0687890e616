// Firework bursts (see the header).
#include "game/render3d/fireworks.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/course_fireworks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/render3d/lighting.h"
#include "game/render3d/matrix_products.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

enum : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_SXY0 = 12,
    GTE_C_RFC = 21, GTE_C_GFC = 22, GTE_C_BFC = 23,
    GTE_RTPT = 0x280030,
    LINE_COMMAND = 0x52000000,
};
enum {
    LAUNCH_PER_CALL = 10, RING = 16, LIT_EMITTERS = 2, TAIL_DELAY = 15, KEY_BYTES = 8, KEY_HOLD = -1,
    LAUNCH_SPEED = 256,
};

// A particle (36 bytes): head and tail positions, head and tail
// velocities, colour phase.
struct Particle {
    SVECTOR head, tail;
    SVECTOR head_velocity, tail_velocity;
    int32_t phase;
};
static_assert(sizeof(Particle) == FIREWORK_PARTICLE_BYTES, "firework particle");

const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

// The scene light colours the bursts of emitters 0 and 1 replace, and
// whether each was taken.
int32_t g_kept_light[LIT_EMITTERS][3];
bool g_kept[LIT_EMITTERS];

Particle *Particles(effect_emitter &e) { return (Particle *)e.particles; }

void Launch(effect_emitter &e) {
    Particle *p = Particles(e);
    for (int n = 0; n < LAUNCH_PER_CALL && e.spawned < e.count && e.spawned < FIREWORK_PARTICLES; n++) {
        Particle &q = p[e.spawned++];
        memset(&q, 0, sizeof q);
        q.phase = psx_rand() & 15;
        MATRIX ry = kUnit, rx = kUnit, rz = kUnit;
        rot_matrix_y(&ry, psx_rand() & 0xFFF);
        rot_matrix_x(&rx, psx_rand() & 0xFFF);
        rot_matrix_z(&rz, psx_rand() & 0xFFF);
        SVECTOR v = {0, 0, LAUNCH_SPEED, 0};
        apply_matrix_sv(&ry, &v, &v);
        apply_matrix_sv(&rx, &v, &v);
        apply_matrix_sv(&rz, &v, &v);
        q.head_velocity = q.tail_velocity = v;
    }
}

// A key: colour word and duration; null when it lies outside the fireworks
// data.
const uint8_t *Key(const uint8_t *list, int32_t index) {
    if (!list || index < 0 || !firework_data_end) return nullptr;
    const uint8_t *k = list + (size_t)index * KEY_BYTES;
    if (k < list || k >= firework_data_end || firework_data_end - k < KEY_BYTES) return nullptr;
    return k;
}
uint32_t Word(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The colour of a key list at its index and step; advancing moves the step
// on and passes to the next key when the step reaches the duration. A list
// that leaves the fireworks data gives black.
uint32_t KeyColour(const uint8_t *list, int32_t *index, int32_t *step, bool advance) {
    const uint8_t *key = Key(list, *index);
    if (!key) return 0;
    const uint32_t colour = Word(key) & 0xFFFFFF;
    const int32_t duration = (int32_t)Word(key + 4);
    if (duration == KEY_HOLD || duration <= 0) return colour;
    const uint8_t *next = Key(list, *index + 1);
    const uint32_t to = next ? Word(next) & 0xFFFFFF : colour;
    SetFarColor((int32_t)(to & 0xFF), (int32_t)(to >> 8 & 0xFF), (int32_t)(to >> 16 & 0xFF));
    CVECTOR from = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16), 0}, out;
    DpqColor(&from, (int32_t)((int64_t)*step * 4096 / duration), &out);
    if (advance) {
        (*step)++;
        if (*step >= duration) {
            *step = 0;
            (*index)++;
        }
    }
    return (uint32_t)out.r | (uint32_t)out.g << 8 | (uint32_t)out.b << 16;
}

// The frame (frame_count + 1) in which each emitter last linked a chain.
// The split screen draws every burst once per view: a chain linked into the
// upper view's ordering table and then again into the lower view's would
// carry the first table's walk on into the second, and the upper view would
// lose everything it draws nearer than the fireworks. A view that comes
// second in a frame fills and links its own copy of the chain.
int64_t g_linked_frame[FIREWORK_EMITTERS];

// The chain of this frame half that the call fills or links: the emitter's
// own, or a copy of it in the frame's primitive area when the emitter has
// linked a chain in this frame already (null when the area is full).
LINE_G2 *ChainFor(effect_emitter &e, int32_t row, uint32_t half) {
    LINE_G2 *const own = e.chain_head[half];
    const int64_t frame = (int64_t)frame_count + 1;
    if (!own || g_linked_frame[row] != frame) {
        g_linked_frame[row] = frame;
        return own;
    }
    LINE_G2 *const copy = (LINE_G2 *)prim_alloc(sizeof(LINE_G2) * FIREWORK_PARTICLES);
    if (copy) memcpy(copy, own, sizeof(LINE_G2) * FIREWORK_PARTICLES);
    return copy;
}

// Links packets first..last of a chain at the fireworks' entry.
void LinkChain(LINE_G2 *first, LINE_G2 *end) {
    if (!first || !end || end <= first) return;
    P_TAG *e = ot_entry(cur_ot, OT_ENTRIES, FIREWORK_ENTRY);
    LINE_G2 *last = end - 1;
    for (LINE_G2 *p = first; p < last; p++) setaddr(p, p + 1);
    last->tag.next = e->next;
    e->next = (uint64_t)(uintptr_t)first;
}

// Light direction of emitters 0 and 1: from the burst towards the camera.
void AimLight(const effect_emitter &e, int32_t row) {
    const ViewPosition &c = view_record.position;
    const int32_t dx = (c.x >> 3) - e.centre[0] - 0x4000, dz = (c.z >> 3) - e.centre[2] - 0x4000;
    const int32_t dy = (c.y >> 3) - e.centre[1];
    const int64_t flat = ((int64_t)(dz >> 4) * (dz >> 4) + (int64_t)(dx >> 4) * (dx >> 4));
    const int32_t across = SquareRoot0(flat > INT32_MAX ? INT32_MAX : (int32_t)flat);
    scene_lights.angles[row][0] = (int16_t)(-angle_atan2(across, dy >> 4) & 0xFFF);
    scene_lights.angles[row][1] = (int16_t)((1024 - angle_atan2(dx, dz)) & 0xFFF);
    scene_lights.angles[row][2] = 0;
}

void KeepLight(int32_t row) {
    for (int k = 0; k < 3; k++) g_kept_light[row][k] = scene_colour_matrix.m[k][row];
    g_kept[row] = true;
}
void PutBackLight(int32_t row) {
    if (!g_kept[row]) return;
    for (int k = 0; k < 3; k++) scene_colour_matrix.m[k][row] = (int16_t)g_kept_light[row][k];
}

} // namespace

extern "C" {

void place_burst(effect_emitter *e) {
    MATRIX m = kUnit, rx = kUnit, ry = kUnit;
    rot_matrix_z(&m, e->angles[2]);
    rot_matrix_x(&rx, e->angles[0]);
    rot_matrix_y(&ry, e->angles[1]);
    mul_matrix2(&rx, &ry);   // ry = Rx x Ry
    MulMatrix(&m, &ry);      // m = Rz x Rx x Ry
    VECTOR p = {e->position[0], e->position[1], e->position[2], 0}, v;
    apply_matrix_lv(&camera_rotation_half, &p, &v);
    m.t[0] = (v.vx + camera_rotation_half.t[0]) >> 1;
    m.t[1] = (v.vy + camera_rotation_half.t[1]) >> 1;
    m.t[2] = (v.vz + camera_rotation_half.t[2]) >> 1;
    SetTransMatrix(&m);
    MulMatrix(&m, &camera_rotation_half);
    SetRotMatrix(&m);
}

LINE_G2 *draw_burst_streaks(view_record_t *, LINE_G2 *cursor, effect_emitter *e, int32_t position) {
    const bool advance = e->advance != 0;
    if (advance) {
        e->head_speed = (int32_t)((uint32_t)e->head_speed - (uint32_t)e->head_speed / 64 - (uint32_t)e->head_speed / 32);
        // The age was moved on for this frame already: the tails go from the
        // burst's sixteenth frame.
        if (e->age > e->start_age + TAIL_DELAY)
            e->tail_speed =
                (int32_t)((uint32_t)e->tail_speed - (uint32_t)e->tail_speed / 64 - (uint32_t)e->tail_speed / 32);
    }
    const bool tails_move = e->age > e->start_age + TAIL_DELAY;
    SetFarColor(0, 0, 0);
    Particle *p = Particles(*e);
    int32_t shown = e->shown < 0 ? 0 : e->shown > FIREWORK_PARTICLES ? FIREWORK_PARTICLES : e->shown;
    const int32_t groups = (shown + 2) / 3;
    const int32_t per_step = e->groups_per_step > 0 ? e->groups_per_step : 1;
    int32_t ring = (position / 4) & (RING - 1);
    for (int32_t g = 0; g < groups; g++) {
        if (g > 0 && g % per_step == 0) ring = (ring + RING - 1) & (RING - 1);
        const uint32_t head = e->head_ring[ring] & 0xFFFFFF, tail = e->tail_ring[ring] & 0xFFFFFF;
        Particle *q[3];
        for (int k = 0; k < 3; k++) q[k] = &p[3 * g + k < FIREWORK_PARTICLES ? 3 * g + k : FIREWORK_PARTICLES - 1];
        if (advance)
            for (int k = 0; k < 3; k++) {
                Particle &r = *q[k];
                // Velocity x (4096 - IR0) with IR0 = 4096 - s, towards black.
                r.head.vx = (int16_t)(r.head.vx + ((r.head_velocity.vx * e->head_speed) >> 12));
                r.head.vy = (int16_t)(r.head.vy + ((r.head_velocity.vy * e->head_speed) >> 12));
                r.head.vz = (int16_t)(r.head.vz + ((r.head_velocity.vz * e->head_speed) >> 12));
                if (tails_move) {
                    r.tail.vx = (int16_t)(r.tail.vx + ((r.tail_velocity.vx * e->tail_speed) >> 12));
                    r.tail.vy = (int16_t)(r.tail.vy + ((r.tail_velocity.vy * e->tail_speed) >> 12));
                    r.tail.vz = (int16_t)(r.tail.vz + ((r.tail_velocity.vz * e->tail_speed) >> 12));
                }
            }
        uint32_t heads[3], tails[3];
        for (uint32_t k = 0; k < 3; k++) {
            Nubo_GteWriteData(GTE_VXY0 + 2 * k, (uint32_t)(uint16_t)q[k]->head.vx | (uint32_t)q[k]->head.vy << 16);
            Nubo_GteWriteData(GTE_VZ0 + 2 * k, (uint32_t)(int32_t)q[k]->head.vz);
        }
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &heads[k]);
        for (uint32_t k = 0; k < 3; k++) {
            Nubo_GteWriteData(GTE_VXY0 + 2 * k, (uint32_t)(uint16_t)q[k]->tail.vx | (uint32_t)q[k]->tail.vy << 16);
            Nubo_GteWriteData(GTE_VZ0 + 2 * k, (uint32_t)(int32_t)q[k]->tail.vz);
        }
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t k = 0; k < 3; k++) Nubo_GteStoreData(GTE_SXY0 + k, &tails[k]);
        for (int k = 0; k < 3 && 3 * g + k < shown; k++) {
            LINE_G2 *l = cursor++;
            uint32_t *w = (uint32_t *)(&l->tag + 1);
            w[0] = head | LINE_COMMAND;
            w[1] = heads[k];
            w[2] = tail;
            w[3] = tails[k];
        }
    }
    return cursor;
}

void draw_firework(view_record_t *view, int32_t row, int32_t advance) {
    if (!firework_emitters || row < 0 || row >= FIREWORK_EMITTERS) return;
    effect_emitter &e = firework_emitters[row];
    const bool lit = row < LIT_EMITTERS;
    e.advance = advance;
    if (e.spawned < e.count && e.spawned < FIREWORK_PARTICLES) {
        if (lit && e.spawned == 0) KeepLight(row);
        Launch(e);
        return;
    }
    const int32_t far[3] = {(int32_t)Nubo_GteReadControl(GTE_C_RFC), (int32_t)Nubo_GteReadControl(GTE_C_GFC),
                            (int32_t)Nubo_GteReadControl(GTE_C_BFC)};
    const uint32_t half = frame_half & 1;
    LINE_G2 *const own = e.chain_head[half];
    LINE_G2 *const start = e.age < e.start_age ? own : ChainFor(e, row, half);

    if (e.age > e.end_age) {
        LINE_G2 *const filled = e.chain_cursor[half] && start ? start + (e.chain_cursor[half] - own) : nullptr;
        set_active_emitter(row, EMITTER_RESTART, nullptr, -1);
        LinkChain(start, filled);
        if (!lit) return;
        PutBackLight(row);
    } else if (e.age < e.start_age) {
        if (advance) e.age++;
        e.shown = 0;
    } else {
        {
            const int32_t burst = e.age - e.start_age;
            const int32_t k = burst & (RING - 1);
            e.shown = burst + 1 > 15 ? e.count : (burst + 1) * (e.count / 16);
            if (advance) e.age++;
            const uint32_t head_colour = KeyColour(e.head_keys, &e.head_key, &e.head_step, advance);
            e.head_ring[k] = head_colour | LINE_COMMAND;
            e.tail_ring[k] = KeyColour(e.tail_keys, &e.tail_key, &e.tail_step, advance) | LINE_COMMAND;
            place_burst(&e);
            LINE_G2 *end = start ? draw_burst_streaks(view, start, &e, 4 * k) : nullptr;
            // The cursor is kept in the emitter's own chain, whichever chain
            // this view filled.
            if (start) e.chain_cursor[half] = own + (end - start);
            LinkChain(start, end);
            const bool drawn = end != nullptr && end > start;
            if (lit) {
                if (!g_kept[row]) KeepLight(row);
                for (int c = 0; c < 3; c++) {
                    const int32_t from_burst = drawn ? (int32_t)(head_colour >> (8 * c) & 0xFF) * 16 : 0;
                    scene_colour_matrix.m[c][row] =
                        (int16_t)(g_kept_light[row][c] > from_burst ? g_kept_light[row][c] : from_burst);
                }
            }
        }
    }
    if (lit) AimLight(e, row);
    for (uint32_t c = 0; c < 3; c++) Nubo_GteWriteControl(GTE_C_RFC + c, (uint32_t)far[c]);
}

} // extern "C"
