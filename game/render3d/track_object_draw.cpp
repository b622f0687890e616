// Drawing of the track objects (see the header): per active object its
// model by kind, its effect kind (second models, sprite pairs, positional
// sounds), the level ramp and the attached light effect. Model, block and
// set numbers formed from object data are drawn only inside their tables
// (the drawers refuse the others); a zone outside the sound-zone table
// sounds at level 0.
#include "game/render3d/track_object_draw.h"

#include <stdlib.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/lighting.h"
#include "game/render3d/matrix_products.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/object_models.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/render3d/draw_words.h"
#include "sdk/libgpu.h"

namespace {

enum : uint32_t { GTE_C_RBK = 13 };

enum {
    KIND_MODEL = 0, KIND_LIT = 1, KIND_LIGHT_POINTS = 2, KIND_BILLBOARD = 3, KIND_ANIMATED = 4, KIND_FIREWORK = 5,
    MIRROR_KIND_FIRST = 10, MIRROR_KIND_LAST = 19,
    ANIMATED_FIRST = 10, ANIMATED_LAST = 19,
    MODE_MIRROR = 2,
    LIT_MODEL_SET = 4, ROTOR_MODEL = 1, ROTOR_TURN = 392,
    LIGHT_ROW_DIRECTIONS = 16, LIGHT_ROW_BACK = 40,
    FIREWORK_PAGE = 0x2A, FIREWORK_LAPS = 5,
    GAME_GRAND_PRIX = 1, GAME_TWO_PLAYER_FIRST = 2, GAME_TWO_PLAYER_LAST = 4, GAME_ATTRACT = 5,
    ENGINE_REACH = 2200, ENGINE_LEVEL_STEP = 20, ENGINE_MOVE_LIMIT = 799,
    ENGINE_PITCH_BASE = 9400320, ENGINE_PITCH_DIVISOR = 1224,
    LOOP_LEVEL_STEP = 13,
    SOUND_NOT_STARTED = 0, SOUND_PLAYING = 1, SOUND_PLAYED_OUT = 2,
    ONE_SHOT_REACH = 1676,
    ZONE_SPLIT_X = 139000, ZONE_SPLIT_STEP = 2, ZONE_REACH = 10800, ZONE_LEVEL_STEP = 100, ZONE_LEVEL_INSIDE = 108,
    RAMP_UP_PHASE = 3, RAMP_UP_LIMIT = 350, RAMP_UP_STEP = 10, RAMP_DOWN_STEP = 5,
};

// Effect kinds (descriptor word 2).
enum {
    EFFECT_ROTOR_ENGINE = 1, EFFECT_TURNED_MODEL = 2, EFFECT_STILL_MODEL = 3, EFFECT_FOUR_MODELS = 4,
    EFFECT_SPRITES = 5, EFFECT_SPRITES_LOOP = 6, EFFECT_FOUR_OTHER_MODELS = 7, EFFECT_ONE_SHOT = 8,
    EFFECT_LOOP = 9, EFFECT_AMBIENCE_STEREO = 11, EFFECT_AMBIENCE_HALF = 12, EFFECT_ROTOR = 14,
    EFFECT_AMBIENCE_OFF = 15,
};

// Attached effects (descriptor word 3 % 10).
enum { ATTACHED_CONE = 1, ATTACHED_SHORT = 2, ATTACHED_LONG = 3, ATTACHED_BEAM = 4, ATTACHED_SHORT_OTHER = 5 };

// The camera of effect kind 1's engine sound in the last frame.
struct EngineMemory {
    int32_t x, y, z;
    int32_t distance;
};
EngineMemory g_engine;

// The object's offset from the camera, each difference >> 4, left in the
// view's work area for the effect kinds that measure a distance.
struct DistanceWork {
    int32_t dx, dy, dz;
};

const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

int32_t Level(const track_object_state &s) { return s.level; }

// Model and block numbers formed from object data wrap instead of
// overflowing; the drawers refuse numbers outside their tables.
int32_t Plus(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t Phase(int32_t level) { return level / 100; }

bool Paused() { return race_paused != 0; }

bool TwoPlayerKind() { return GameModeType >= GAME_TWO_PLAYER_FIRST && GameModeType <= GAME_TWO_PLAYER_LAST; }

// d = |sqrt((dx >> 4)^2 + (dy >> 4)^2 + (dz >> 4)^2)|: 16-unit steps.
int32_t CameraDistance(const track_object_state &s) {
    const ViewPosition &c = view_record.position;
    DistanceWork w = {(int32_t)(((int64_t)s.x - c.x) >> 4), (int32_t)(((int64_t)s.y - c.y) >> 4),
                      (int32_t)(((int64_t)s.z - c.z) >> 4)};
    memcpy(view_work_area.bytes, &w, sizeof w);
    int64_t sum = ((int64_t)w.dx * w.dx + (int64_t)w.dy * w.dy + (int64_t)w.dz * w.dz) >> 12;
    if (sum > INT32_MAX) sum = INT32_MAX;
    return abs(cordic_sqrt((int32_t)sum));
}

// The product camera x Rz(-roll) x inner, with the camera's third row
// negated in the mirror view of object_view_matrix.
void TurnedCamera(const MATRIX &camera, int32_t roll, MATRIX *inner, MATRIX *out) {
    MATRIX rz = kUnit;
    rot_matrix_z(&rz, -roll);
    MATRIX m = camera;
    MulMatrix(&m, &rz);
    mul_matrix0(&m, inner, out);
    out->t[0] = camera.t[0];
    out->t[1] = camera.t[1];
    out->t[2] = camera.t[2];
}

// The lit models (kind 1 and the rotors): the course's first light row,
// the course's object light colours, and the model of set 4.
void DrawLitModel(int32_t index, const track_object_state &s, int32_t yaw, int32_t model) {
    MATRIX inner = kUnit, ry = kUnit;
    rot_matrix_x(&inner, -s.pitch);
    rot_matrix_y(&ry, -yaw);
    MulMatrix(&inner, &ry);
    MATRIX m;
    TurnedCamera(view_record.camera_matrix, s.roll, &inner, &m);

    MATRIX &light = scene_lights.matrix;
    light = MATRIX{};
    int32_t back[3] = {0, 0, 0};
    if (course_light_rows && course_light_row_count > 0) {
        const bool flipped = CourseIndex == 2 || CourseIndex == 3 || CourseIndex == 7;
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) {
                const int16_t v = render3d::I16(course_light_rows + LIGHT_ROW_DIRECTIONS + 8 * j + 2 * k);
                light.m[j][k] = (int16_t)(k == 1 && flipped ? -v : v);
            }
        for (int k = 0; k < 3; k++) back[k] = course_light_rows[LIGHT_ROW_BACK + k];
    }
    static const int16_t kBlack[3][4] = {};
    const int16_t(*colours)[4] = CourseIndex >= 0 && CourseIndex < OBJ_LIGHT_COURSES ? obj_light_colours[CourseIndex]
                                 : CourseIndex == OBJ_LIGHT_COURSES                  ? object_light_colours_epilogue
                                                                                     : kBlack;
    MATRIX colour_matrix = {};
    for (int j = 0; j < 3; j++)
        for (int c = 0; c < 3; c++) colour_matrix.m[c][j] = colours[j][c];
    SetColorMatrix(&colour_matrix);
    SetBackColor(back[0], back[1], back[2]);
    MATRIX lit;
    mul_matrix0(&light, &m, &lit);
    SetLightMatrix(&lit);
    place_track_object(index, &m, 0);
    select_model_set(LIT_MODEL_SET);
    draw_set_model(&view_record, model, 0, 0);
}

// An object-model block turned by its own angles and placed in `mode`.
void DrawTurnedBlock(int32_t index, int16_t pitch, int16_t yaw, int16_t roll, int32_t block, int32_t mode) {
    const int16_t angles[3] = {pitch, yaw, roll};
    MATRIX m;
    object_view_matrix(index, angles, &m, mode);
    place_track_object(index, &m, mode);
    draw_object_model_cued(&view_record, block);
}

// Blocks first..first + 3 with the camera's rotation, placed with mode 0.
void DrawFourBlocks(int32_t index, int32_t first) {
    MATRIX m = view_record.camera_matrix;
    place_track_object(index, &m, 0);
    for (int32_t b = first; b < first + 4; b++) draw_object_model_cued(&view_record, b);
}

// Two sprite blocks in the object's placement: its rotation as the light
// matrix and its translation as the back colour, the unit rotation.
void DrawSpritePair(int32_t model) {
    MATRIX placed;
    ReadRotTrans(&placed);
    SetLightMatrix(&placed);
    for (uint32_t k = 0; k < 3; k++) Nubo_GteWriteControl(GTE_C_RBK + k, (uint32_t)placed.t[k]);
    MATRIX unit = kUnit;
    SetRotMatrix(&unit);
    SetTransMatrix(&unit);
    draw_sprite_block(Plus(model, 1), 1);
    draw_sprite_block(Plus(model, 2), 0);
}

void EngineSound(int32_t d) {
    const int32_t level = d <= ENGINE_REACH ? (ENGINE_REACH - d) / ENGINE_LEVEL_STEP : 0;
    const ViewPosition &c = view_record.position;
    const int64_t mx = (int64_t)c.x - g_engine.x, my = (int64_t)c.y - g_engine.y, mz = (int64_t)c.z - g_engine.z;
    uint64_t moved = ((uint64_t)(mx * mx) + (uint64_t)(my * my) + (uint64_t)(mz * mz)) >> 10;
    if (moved > INT32_MAX) moved = INT32_MAX;
    int32_t speed = cordic_sqrt((int32_t)moved) >> 2;
    if (g_engine.distance > d) speed = -speed;
    if (abs(speed) <= ENGINE_MOVE_LIMIT) {
        const uint32_t pitch = (uint32_t)(-(speed / 3) * OBJECT_LOOP_PITCH + ENGINE_PITCH_BASE) / ENGINE_PITCH_DIVISOR;
        sound_scene_loop(ENGINE_LOOP_PROGRAM, (int32_t)pitch, level, 64);
    }
    g_engine = {c.x, c.y, c.z, d};
}

// The loop sound of effect kinds 6 and 9: it starts nearer than `start`,
// plays while the camera stays within `limit` and, once played out, does
// not start again.
void LoopSound(track_object_state &s, int32_t d, int32_t limit, int32_t start) {
    if (d <= limit && !Paused()) {
        if ((d < start && s.variant == SOUND_NOT_STARTED) || s.variant == SOUND_PLAYING) {
            s.variant = SOUND_PLAYING;
            sound_scene_loop(OBJECT_LOOP_PROGRAM, OBJECT_LOOP_PITCH, (limit - d) / LOOP_LEVEL_STEP, 64);
        }
        return;
    }
    sound_scene_loop(OBJECT_LOOP_PROGRAM, OBJECT_LOOP_PITCH, 0, 64);
    if (s.variant == SOUND_PLAYING) s.variant = SOUND_PLAYED_OUT;
}

// The stereo ambience of a sound zone (effect kinds 11 and 12).
void Ambience(int32_t index, const track_object &o, const track_object_state &s, int32_t kind) {
    const ViewPosition &c = view_record.position;
    const int32_t split = (CourseIndex == 2 || CourseIndex == 3) && c.x < ZONE_SPLIT_X ? ZONE_SPLIT_STEP : 0;
    const int64_t zone = (int64_t)o.first_key + split;   // descriptor word 9: the sound zone
    const SoundZoneList *list =
        track_sound_zones && CourseIndex >= 0 && CourseIndex < SOUND_ZONE_COURSES ? &track_sound_zones[CourseIndex]
                                                                                  : nullptr;
    int32_t level = 0, offset = 0;
    if (list && list->zones && zone >= 0 && zone < list->count) {
        const SoundZone &z = list->zones[zone];
        const int64_t a = (int64_t)c.x - z.start_x, b = (int64_t)c.x - z.end_x;
        int64_t l;
        if (a >= 1) {
            l = (ZONE_REACH - a) / ZONE_LEVEL_STEP;
            offset = (int32_t)(a >> 4);
        } else if (b < 0) {
            l = (ZONE_REACH + b) / ZONE_LEVEL_STEP;
            offset = (int32_t)(b >> 4);
        } else {
            l = ZONE_LEVEL_INSIDE;
        }
        level = l > 0 ? (int32_t)l : 0;
    }
    int32_t left, right;
    if (kind == EFFECT_AMBIENCE_HALF) {
        left = right = level / 2;
    } else {
        // The zone seen from the camera: the offset of the camera from the
        // zone and from the object along z, turned into the view.
        SVECTOR angles = {(int16_t)c.pitch, (int16_t)-c.yaw, (int16_t)c.roll, 0};
        MATRIX turn;
        RotMatrix(&angles, &turn);
        SetRotMatrix(&turn);
        SVECTOR from = {(int16_t)offset, 0, (int16_t)(((int64_t)c.z - s.z) >> 4), 0};
        VECTOR seen;
        ApplyRotMatrix(&from, &seen);
        const int32_t t = rcos(ratan2(seen.vz, seen.vx)) / 64;
        const int32_t p = t < 64 ? t + 64 : 127;
        left = level * p >> 7;
        right = (128 - p) * level >> 7;
    }
    if (TwoPlayerKind() && index >= 0 && index < TRACK_OBJECT_DRAW_STAMPS) {
        if (TrackObjVisibleFrame[index] != ModeFrame) {
            set_stereo_loop_level(0, left, right);
            set_stereo_loop_level(1, 0, 0);
        } else {
            set_stereo_loop_level(1, left, right);
        }
        TrackObjVisibleFrame[index] = ModeFrame;
    } else {
        set_stereo_loop_level(0, left, right);
    }
}

void EffectKind(int32_t index, const track_object &o, track_object_state &s, int32_t mode) {
    const int32_t kind = o.effect_kind;
    int32_t d = 0;
    if (kind == EFFECT_ROTOR_ENGINE || kind == EFFECT_SPRITES_LOOP || kind == EFFECT_ONE_SHOT || kind == EFFECT_LOOP)
        d = CameraDistance(s);
    switch (kind) {
    case EFFECT_ROTOR_ENGINE:
    case EFFECT_ROTOR:
        DrawLitModel(index, s, (int32_t)(((uint32_t)s.counter * ROTOR_TURN) & 0xFFF), ROTOR_MODEL);
        if (kind == EFFECT_ROTOR_ENGINE) EngineSound(d);
        break;
    case EFFECT_TURNED_MODEL: DrawTurnedBlock(index, 0, 1024, 0, 2, mode); break;
    case EFFECT_STILL_MODEL: DrawTurnedBlock(index, 0, 0, 0, 2, mode); break;
    case EFFECT_FOUR_MODELS: DrawFourBlocks(index, 2); break;
    case EFFECT_FOUR_OTHER_MODELS: DrawFourBlocks(index, 47); break;
    case EFFECT_SPRITES: DrawSpritePair(o.model); break;
    case EFFECT_SPRITES_LOOP:
        DrawSpritePair(o.model);
        LoopSound(s, d, 3510, 2003);
        break;
    case EFFECT_ONE_SHOT:
        if (d < ONE_SHOT_REACH && s.variant == SOUND_NOT_STARTED) {
            s.variant = SOUND_PLAYING;
            play_se_pan(ONE_SHOT_SOUND, 127, 64, -1);
        }
        break;
    case EFFECT_LOOP: LoopSound(s, d, 4510, 4069); break;
    case EFFECT_AMBIENCE_STEREO:
    case EFFECT_AMBIENCE_HALF:
        if (race_phase != 0) Ambience(index, o, s, kind);
        break;
    case EFFECT_AMBIENCE_OFF:
        set_stereo_loop_level(0, 0, 0);
        set_stereo_loop_level(1, 0, 0);
        break;
    default: break;   // 0, 10, 13 and the others: nothing
    }
}

// Step 5: phase 3 climbs to 350 in tens; phase 0 falls to 0 in fives.
void LevelRamp(track_object_state &s) {
    const int32_t level = Level(s);
    if (Phase(level) == RAMP_UP_PHASE && level < RAMP_UP_LIMIT) {
        s.level = level + RAMP_UP_STEP;
    } else if (Phase(level) == 0 && level > 0) {
        s.level = level > RAMP_DOWN_STEP ? level - RAMP_DOWN_STEP : 0;
    }
}

void AttachedEffect(int32_t index, const track_object &o, track_object_state &s, int32_t mode) {
    // A negative level (only damaged data makes one) shows nothing.
    const int32_t brightness = s.level % 100;
    if (brightness <= 0) return;
    switch (o.attached_effect % 10) {
    case ATTACHED_CONE: draw_light_cone(index, &o, &s, mode, brightness); break;
    case ATTACHED_SHORT:
    case ATTACHED_SHORT_OTHER: draw_short_ribbon(index, &o, &s, mode, brightness); break;
    case ATTACHED_LONG: draw_long_ribbon(index, &o, &s, mode, brightness); break;
    case ATTACHED_BEAM: draw_light_beam(index, &o, &s, mode, brightness); break;
    default: break;
    }
}

// The draw-mode word of the fireworks' chains at entry 576.
void FireworkDrawMode() {
    DR_MODE *p = (DR_MODE *)prim_alloc(sizeof(DR_MODE));
    if (!p) return;
    SetDrawMode(p, 1, 0, FIREWORK_PAGE, nullptr);
    P_TAG *e = ot_entry(cur_ot, OT_ENTRIES, FIREWORK_ENTRY);
    p->tag.next = e->next;
    e->next = (uint64_t)(uintptr_t)p;
}

void Firework(const track_object &o, const track_object_state &s) {
    if (replay_input_mode == REPLAY_INPUT_PLAY && GameModeType == GAME_GRAND_PRIX &&
        player_cars[0].lap_count <= FIREWORK_LAPS)
        return;
    if (s.variant == 0) return;
    if ((int64_t)s.level + 100 == s.counter && !Paused() && GameModeType != GAME_ATTRACT)
        play_se_pan(FIREWORK_SOUND, 127, 64, -1);
    draw_firework(&view_record, o.model, Paused() ? 0 : 1);
    FireworkDrawMode();
}

// Kind 0: an animated set or the still model (plus the flicker offset of
// phases 1 and 2). False when the object is done (animated sets have no
// effects).
bool ModelObject(int32_t index, const track_object &o, const track_object_state &s, int32_t mode) {
    MATRIX m;
    const int16_t angles[3] = {s.pitch, s.yaw, s.roll};
    object_view_matrix(index, angles, &m, mode);
    place_track_object(index, &m, mode);
    if (s.variant >= ANIMATED_FIRST && s.variant <= ANIMATED_LAST) {
        const int32_t set = s.variant + 3 * (CourseIndex % 4) - 11;
        int32_t model = o.model;
        if (set >= 0 && set < OBJ_ANIM_SETS) {
            const int32_t frame = (s.counter / 6) % obj_anim_frames[set];
            if (frame >= 0) model = Plus(model, obj_anim_models[set][frame]);
        }
        draw_object_model_cued(&view_record, model);
        return false;
    }
    const int32_t phase = Phase(Level(s));
    draw_object_model_cued(&view_record, Plus(o.model, phase == 1 || phase == 2 ? Level(s) % 100 : 0));
    return true;
}

} // namespace

extern "C" {

const SoundZoneList *track_sound_zones = course_sound_zones;

const uint8_t obj_anim_frames[OBJ_ANIM_SETS] = {10, 8, 10, 10, 10, 10, 10, 10, 10, 12, 12, 12};
const uint8_t obj_anim_models[OBJ_ANIM_SETS][OBJ_ANIM_FRAMES_MAX] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {10, 11, 12, 13, 14, 15, 16, 17},
    {18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
    {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
    {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {12, 12, 13, 13, 14, 14, 18, 18, 14, 14, 18, 18},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
const int16_t obj_light_colours[OBJ_LIGHT_COURSES][3][4] = {
    {{375, 369, 283, 0}, {375, 369, 283, 0}, {162, 157, 159, 0}},
    {{230, 187, 255, 0}, {230, 187, 255, 0}, {0, 0, 0, 0}},
    {{180, 320, 300, 0}, {180, 320, 300, 0}, {0, 0, 0, 0}},
    {{384, 360, 220, 0}, {386, 338, 202, 0}, {0, 0, 0, 0}},
    {{200, 110, 30, 0}, {200, 110, 30, 0}, {0, 0, 0, 0}},
    {{300, 300, 192, 0}, {300, 300, 192, 0}, {0, 0, 0, 0}},
    {{255, 255, 180, 0}, {255, 255, 155, 0}, {0, 0, 0, 0}},
    {{206, 510, 510, 0}, {206, 510, 510, 0}, {0, 0, 0, 0}},
};

void object_view_matrix(int32_t, const int16_t *angles, MATRIX *out, int32_t mode) {
    MATRIX camera = view_record.camera_matrix;
    int32_t yaw = angles[1];
    if (mode == MODE_MIRROR) {
        for (int j = 0; j < 3; j++) camera.m[2][j] = (int16_t)-camera.m[2][j];
        yaw = -2048 - yaw;
    }
    MATRIX rz = kUnit, rx = kUnit, ry = kUnit;
    rot_matrix_z(&rz, -angles[2]);
    rot_matrix_x(&rx, -angles[0]);
    rot_matrix_y(&ry, -yaw);
    MATRIX m = camera;
    MulMatrix(&m, &rz);
    MulMatrix(&m, &rx);
    MulMatrix(&m, &ry);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = m.m[i][j];
}

void place_track_object(int32_t index, MATRIX *matrix, int32_t mode) {
    const ViewPosition &c = view_record.position;
    // An index outside the list stands at the camera.
    const bool known = track_object_states && index >= 0 && (uint32_t)index < track_object_count;
    const int32_t x = known ? track_object_states[index].x : c.x, y = known ? track_object_states[index].y : c.y,
                  z = known ? track_object_states[index].z : c.z;
    SetRotMatrix(&camera_rotation);
    SVECTOR v = {(int16_t)(((int64_t)x - c.x) >> 2), (int16_t)(((int64_t)y - c.y) >> 2),
                 (int16_t)(((int64_t)z - c.z) >> 2), 0};
    VECTOR w;
    ApplyRotMatrix(&v, &w);
    if (mode == MODE_MIRROR) w.vx = -w.vx;
    matrix->t[0] = 4 * w.vx;
    matrix->t[1] = 4 * w.vy;
    matrix->t[2] = 4 * w.vz;
    SetTransMatrix(matrix);
    SetRotMatrix(matrix);
}

void draw_track_objects(int32_t mode) {
    if (!track_objects || !track_object_states) return;
    const uint32_t kept_tag = object_tag;
    if (interp_enabled) object_tag = TRACK_OBJECT_TAG;
    // Scrolling textures climb from 0 in every pass (a car drawn before may
    // have left its palette offset).
    view_record.texture_offset = 0;
    for (uint32_t n = 0; n < track_object_count; n++) {
        const int32_t i = (int32_t)n;
        const track_object &o = track_objects[n];
        track_object_state &s = track_object_states[n];
        if (s.active != TRACK_OBJECT_ON) continue;
        if (mode == MODE_MIRROR && (o.kind < MIRROR_KIND_FIRST || o.kind > MIRROR_KIND_LAST)) continue;
        if (interp_enabled) object_tag = TRACK_OBJECT_TAG | (n & 0xFFFFFF);

        bool effects = true;
        switch (o.kind % 10) {
        case KIND_MODEL: effects = ModelObject(i, o, s, mode); break;
        case KIND_LIT: DrawLitModel(i, s, s.yaw, o.model); break;
        case KIND_LIGHT_POINTS: draw_light_points(s.variant, o.model); effects = false; break;
        case KIND_BILLBOARD: draw_billboard_block(o.model); effects = false; break;
        case KIND_ANIMATED: draw_animated_block(o.model); effects = false; break;
        case KIND_FIREWORK: Firework(o, s); effects = false; break;
        default: break;   // 6-9: no model of their own
        }
        if (!effects) continue;
        EffectKind(i, o, s, mode);
        LevelRamp(s);
        AttachedEffect(i, o, s, mode);
    }
    object_tag = kept_tag;
}

} // extern "C"
