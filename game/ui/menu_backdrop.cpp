// The backdrop behind the menus: a script of timed rows, each starting one of
// four kinds (a camera travelling between keys, a cycle of backdrop images,
// two figures scrolling by a timeline, an object on a keyed path), stepped
// once a frame and drawn into ordering table 1, which is then chained in
// behind the menus, just after the background colour.
#include <string.h>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/implementer_data.h"
#include "game/core/scene_setup.h"
#include "game/race/camera.h"
#include "game/render3d/dot_logo.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"
#include "game/ui/menu_frame.h"
#include "game/ui/menu_packets.h"
#include "game/ui/prim2d.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

extern "C" {
MenuBackdrop menu_backdrop = {
    {{backdrop_script, BACKDROP_SCRIPT_TABLE_ROWS, 1, backdrop_base_durations[0], -1, 0, -1, 0},
     {backdrop_script, BACKDROP_SCRIPT_TABLE_ROWS, 1, backdrop_base_durations[1], -1, 0, -1, 0}},
    0, 0, 0, {0, 0, 0, 0, 0, 0}};
}

namespace {

enum {
    kKindCamera = 0,
    kKindImages = 1,
    kKindTimeline = 2,
    kKindPath = 3,
    kCameraRows = BACKDROP_MODE_ROWS + BACKDROP_ORBIT_ROWS,
    kKeyWords = 4,              // a camera key: x, y, z, spare
    kImageSets = 3,
    kStopDepth = -2399,         // a figure stops once its depth falls below this
    kSlowFigure = -160,         // the speed of a figure whose entry is too short to divide
    kTimelineWords = 8,
    kEntryWords = 3,
    kDriftStart = 800,
    kSceneScale = 2048,         // the objects' base scale; doubled for the tall view
    kBackdropView = 6,
    kDetailLevel = 5,           // the view's depth shift while the scene draws
    kDimBlend = 0,              // half the backdrop and half the black: the black dims
    kDimWidth = 320,
    kDimHeight = 240,
    kChainGuard = 1 << 20,      // packets a table's chain may hold
};

constexpr int32_t kImages[kImageSets][3] = {{1, 2, 4}, {2, 4, 5}, {3, 0, 0}};
constexpr int16_t kCentreX = 160, kCentreY = 232;

// The script's row `n`, or null outside its table.
const BackdropScriptRow *Row(const BackdropScript &s, int32_t n) {
    if (!s.rows || n < 0 || n >= s.row_count) return nullptr;
    return &s.rows[n];
}

// ---- kind 0: the camera between the keys of a parameter row ----

int32_t CameraKeys() { return common_record.backdrop_mode.table == 0 ? 3 : 2; }

void StartLeg(const BackdropScript &script, int32_t speed) {
    BackdropModeState &m = common_record.backdrop_mode;
    const int32_t divisor = (2 * script.duration - 300) * speed;
    const int32_t *key = m.row + m.key * kKeyWords;
    for (int k = 0; k < 3; ++k) {
        const int64_t target = (int64_t)key[k] * 100;
        if (divisor <= 0) {
            // No time to travel: the point stands on the key at once.
            m.point[k] = (int32_t)target;
            m.delta[k] = 0;
        } else {
            m.delta[k] = (int32_t)((target - m.point[k]) * 100 / divisor);
        }
    }
    m.leg_frames = (speed * script.duration) / 50 - speed - 1;
}

void StartCamera(int32_t p, const BackdropScript &script, int32_t speed) {
    init_mode_params(p);
    BackdropModeState &m = common_record.backdrop_mode;
    for (int k = 0; k < 3; ++k) m.point[k] = m.row[k] * 100;
    m.key = 1;
    StartLeg(script, speed);
}

// ---- kind 1: the backdrop images ----

int32_t ImageHold(const BackdropScript &script, int32_t speed) {
    return (script.duration / 50) * 2 / 3 - speed - 1;
}

int32_t PauseHold(const BackdropScript &script, int32_t speed) { return script.duration / 100 - speed - 1; }

void StartImages(int32_t p, const BackdropScript &script, int32_t speed) {
    init_path_state(p);
    BackdropPathState &s = common_record.backdrop_path;
    s.state = 0;
    s.hold = ImageHold(script, speed);
    s.image = kImages[p][0];
}

// ---- kind 2: the figures' timeline ----

// Starts entry `e` of the timeline; a negative word or the table's end
// starts it over. False when even its first entry ends it.
bool StartEntry(int32_t e, const BackdropScript &script) {
    BackdropTimeline &t = common_record.backdrop_timeline;
    for (int attempt = 0; attempt < 2; ++attempt, e = 0) {
        const int32_t at = e * kEntryWords;
        if (at + kEntryWords > kTimelineWords || t.timeline[at] < 0) continue;
        const int32_t *entry = t.timeline + at;
        BackdropFigure &f = t.figures[e & 1];
        const int32_t speed = entry[2];
        f.counter = entry[0];
        f.depth = 0;
        const int64_t span = (int64_t)speed * script.duration;
        f.speed = 2 * span < 99 ? kSlowFigure : (int32_t)(-6400 / (span / 50));
        t.entry = e;
        t.counter = entry[1];
        return true;
    }
    t.entry = -1;
    return false;
}

// ---- kind 3: the object on a keyed path ----

// The object on the path is the dot logo, which kind 3 draws: the path's
// three coordinates turn it (pitch, yaw, roll) and the path state's scale
// sizes it. Without this the logo's record stays cleared and every dot
// falls on one point.
void PoseDotLogo(const BackdropPathKeys &k) {
    DotLogoObject &logo = common_record.dot_logo;
    logo.pitch = (int16_t)k.position[0];
    logo.yaw = (int16_t)k.position[1];
    logo.roll = (int16_t)k.position[2];
    logo.scale = k.scale;
}

// One frame along the path: linear from the start to the end over its
// frames, then still or drifting.
void MovePath(BackdropPathKeys &k) {
    const BackdropPathRecord &r = *k.keys;
    ++k.counter;
    if (k.counter <= k.frames) {
        const int32_t c = k.counter, n = k.frames;
        k.position[0] = r.x0 + (int32_t)((int64_t)(r.x1 - r.x0) * c / n);
        k.position[1] = r.y0 + (int32_t)((int64_t)(r.y1 - r.y0) * c / n);
        k.position[2] = r.z0 + (int32_t)((int64_t)(r.z1 - r.z0) * c / n);
        k.angle = r.angle0 + (int32_t)((int64_t)(r.angle1 - r.angle0) * c / n);
        if (c == n && r.drift) k.drift = kDriftStart;
        return;
    }
    if (!r.drift) {
        k.position[0] = r.x1;
        k.position[1] = r.y1;
        k.position[2] = r.z1;
        k.angle = r.angle1;
        return;
    }
    if (k.frames <= 0 && k.counter == 1) k.drift = kDriftStart;   // a path of no length drifts at once
    k.angle += k.drift;
    k.drift = k.drift * 31 / 32;
    k.position[0] += 16;
    k.position[1] += 8;
    k.position[2] += 8;
}

void StartPath(int32_t p, const BackdropScript &script) {
    init_path_table(p);
    BackdropPathKeys &k = common_record.backdrop_keys;
    const BackdropPathRecord &r = *k.keys;
    const int32_t time = (r.time & 0xFF) + 12 * (r.time >> 8);
    k.frames = (int32_t)((int64_t)time * 2 * script.duration / 1200);
    k.position[0] = r.x0;
    k.position[1] = r.y0;
    k.position[2] = r.z0;
    k.angle = r.angle0;
    k.drift = 0;
    PoseDotLogo(k);
}

// Takes the script's next row (a negative kind, or the table's end, goes
// back to row 0) and starts its kind. A row number outside the parameter's
// table starts nothing.
void NextRow(BackdropScript &s, int32_t speed) {
    // A row that ends the list (even as the first row) is followed by row 0.
    const BackdropScriptRow *const current = Row(s, s.row);
    s.row = current && current->kind < 0 ? 0 : (int16_t)(s.row + 1);
    const BackdropScriptRow *row = Row(s, s.row);
    if (!row || row->kind < 0) {
        s.row = 0;
        row = Row(s, 0);
    }
    s.counter = 0;
    s.kind = -1;
    if (!row || row->kind < 0) return;
    const int32_t p = row->parameter;
    s.parameter = (int16_t)p;
    switch (row->kind) {
    case kKindCamera:
        if (p < 0 || p >= kCameraRows) return;
        StartCamera(p, s, speed);
        break;
    case kKindImages:
        if (p < 0 || p >= kImageSets) {
            common_record.backdrop_path.image = 0;
            return;
        }
        StartImages(p, s, speed);
        break;
    case kKindTimeline:
        if (p < 0 || p >= BACKDROP_TIMELINES) return;
        init_timeline(p);
        if (!StartEntry(0, s)) return;
        break;
    case kKindPath:
        if (p < 0 || p >= BACKDROP_PATH_KEY_ROWS) return;
        StartPath(p, s);
        break;
    default: return;
    }
    s.kind = row->kind;
}

int32_t RowFrames(const BackdropScript &s) {
    const BackdropScriptRow *row = Row(s, s.row);
    return row ? row->frames : 0;
}

// The last packet of ordering table 1's chain, the one before the library's
// end packet; null when the chain does not end, or when it runs on into
// `other` (table 0): the table hangs in table 0 already (the car showcase
// splices its car there) and is drawn through it.
P_TAG *TableTail(P_TAG *table, const P_TAG *other) {
    P_TAG *p = &table[0];
    for (int32_t n = 0; n < kChainGuard; ++n) {
        P_TAG *next = (P_TAG *)NextPrim(p);
        if (p->next == NUBO_PTAG_END || IsEndPrim(next)) return p;
        if (next >= other && next < other + OT_ENTRIES) return nullptr;
        p = next;
    }
    return nullptr;
}

// Ordering table 1 goes in just after entry 703 of table 0 (the background
// colour) and before everything else; dimmed by a black half-transparent
// screen when the backdrop fades.
void ChainSecondTable(void) {
    // Chained, the table is drawn through table 0; the frame loop must not
    // draw it on its own as well (a race leaves the flag set).
    second_ot_on = 0;
    P_TAG *const ot0 = cur_frame->ot[0];
    P_TAG *const ot1 = cur_frame->ot[1];
    P_TAG *const entry = &ot0[MENU_BACKGROUND_SLOT - 1];
    if ((P_TAG *)NextPrim(entry) == &ot1[OT_FIRST]) return;     // chained already this frame
    // Chained a second time, a table already in table 0 would close its
    // chain into a loop.
    P_TAG *last = TableTail(ot1, ot0);
    if (!last) return;
    if (menu_backdrop.fade) {
        // Built on a scratch entry, then hung after the table: the mode
        // first, then the black screen.
        P_TAG scratch = {NUBO_PTAG_END, 0};
        uint8_t *const start = prim_cursor;
        prim_cursor = (uint8_t *)add_tile_semi(&scratch, prim_cursor, 0, 0, kDimWidth, kDimHeight, 0, 0, 0);
        P_TAG *const dim = (P_TAG *)NextPrim(&scratch);
        prim_cursor = (uint8_t *)add_drawmode(&scratch, prim_cursor, GetTPage(0, kDimBlend, 0, 0));
        if (prim_cursor == start + PRIM_SLOT_TILE + PRIM_SLOT_MODE) {
            LinkPrim(last, NextPrim(&scratch));
            last = dim;
        }
    }
    AddPrims(entry, &ot1[OT_FIRST], last);
}

// The 3D scene of the backdrop: the camera from the moving camera's
// position, the tall view centred for the menus, then the kind's drawing.
void DrawScene(const BackdropScript &s) {
    ViewPosition &view = view_record.position;
    const BackdropModeState &m = common_record.backdrop_mode;
    view.x = m.current[0];
    view.y = m.current[1];
    view.z = m.current[2];
    camera_update_matrix();
    SetGeomScreen(common_record.backdrop_lights.height);
    int16_t *const scale = menu_backdrop.scene_object + 3;
    scale[0] = scale[1] = scale[2] = kSceneScale;
    if (!menu_backdrop.own_view) {
        setup_viewport(kBackdropView);
        SetGeomOffset(kCentreX, kCentreY);
        scale_vec3(2, menu_backdrop.scene_object);
    }
    view_record.detail_level = kDetailLevel;
    switch (s.kind) {
    case kKindCamera: draw_menu_model_scaled(); break;
    case kKindImages: draw_menu_sprite(common_record.backdrop_path.image); break;
    case kKindTimeline: draw_menu_spinners(); break;
    case kKindPath: draw_dot_logo(); break;
    default: break;
    }
}

} // namespace

extern "C" {

void backdrop_camera_step(const BackdropScript *script, int32_t speed) {
    BackdropModeState &m = common_record.backdrop_mode;
    if (!m.row) return;
    if (m.leg_frames <= 0) {
        m.key = (m.key + 1) % CameraKeys();
        StartLeg(*script, speed);
    }
    const int32_t *key = m.row + m.key * kKeyWords;
    for (int k = 0; k < 3; ++k) {
        int32_t p = m.point[k] + m.delta[k];
        if (m.table == 0) {
            const int32_t target = key[k] * 100;
            if ((m.delta[k] > 0 && p > target) || (m.delta[k] < 0 && p < target)) p = target;
        }
        m.point[k] = p;
        m.current[k] = p / 100;
    }
    --m.leg_frames;
}

void backdrop_images_step(const BackdropScript *script, int32_t speed) {
    BackdropPathState &s = common_record.backdrop_path;
    if (s.path < 0 || s.path >= kImageSets) {
        s.image = 0;
        return;
    }
    if (--s.hold > 0) return;
    if (s.path == 2) {
        // The third set blinks its one image while the script runs.
        if (script->active) s.image = s.image ? 0 : kImages[2][0];
        s.hold = ImageHold(*script, speed);
        return;
    }
    switch (s.state) {
    case 0:
    case 1: ++s.state; break;
    case 2: s.state = 4; break;
    case 4: s.state = 5; break;
    default: s.state = 0; break;
    }
    s.image = s.state <= 2 ? kImages[s.path][s.state] : 0;
    s.hold = s.state <= 2 ? ImageHold(*script, speed) : PauseHold(*script, speed);
}

void backdrop_timeline_step(const BackdropScript *script, int32_t speed) {
    (void)speed;
    BackdropTimeline &t = common_record.backdrop_timeline;
    if (!t.timeline || t.entry < 0) return;
    for (BackdropFigure &f : t.figures) {
        if (f.depth < kStopDepth) continue;
        f.depth += f.speed;
    }
    if (--t.counter <= 0) StartEntry(t.entry + 1, *script);
}

void backdrop_path_step(const BackdropScript *script, int32_t speed) {
    (void)script;
    (void)speed;
    BackdropPathKeys &k = common_record.backdrop_keys;
    if (!k.keys) return;
    MovePath(k);
    PoseDotLogo(k);
}

void draw_menu_sprite(int32_t n) {
    if (n <= 0 || n > MENU_SPRITE_IMAGES) return;
    const MenuSpriteImage &i = menu_sprite_images[n - 1];
    P_TAG *const slot = &cur_frame->ot[1][MENU_SPRITE_SLOT];
    menu_packets::Sprite(slot, i.x, i.y, i.w, i.h, i.u, i.v, i.clut, 128, false);
    menu_packets::Page(slot, i.page);
}

int32_t menu_backdrop_step(void) {
    const int32_t speed = vsync_target == VSYNC_TARGET_MENU ? 2 : 1;
    BackdropScript &s = menu_backdrop.scripts[menu_backdrop.selector & 1];
    if (s.active && ++s.counter >= RowFrames(s)) {
        NextRow(s, speed);
    } else {
        switch (s.kind) {
        case kKindCamera: backdrop_camera_step(&s, speed); break;
        case kKindImages: backdrop_images_step(&s, speed); break;
        case kKindTimeline: backdrop_timeline_step(&s, speed); break;
        case kKindPath: backdrop_path_step(&s, speed); break;
        default: break;
        }
    }
    if (menu_scene) DrawScene(s);
    ChainSecondTable();
    return s.kind;
}

} // extern "C"
