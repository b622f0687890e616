// The car showcase (job 1.33) and the car option choice (job 1.34).
#include "game/ui/car_showcase.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/scene_setup.h"
#include "game/core/setup_routines.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/controls.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"

namespace {

// Runs the two jobs that show a new car. car_show_run steps the scripted flight through
// showcase_step until it reports an end, then waits for the intro item and enters the option job.
// There car_option_select waits for the car to load, takes the choice and hands over to the notice
// job. The flight's counters, pose and stand live in showcase_state. showcase_reset must fill it
// before the first step, once player_cars[0] stands in its place, because the stand is put where
// the car is.
constexpr uint16_t kOptionJob = 0x0122, kNoticeJob = 0x010B;
constexpr int32_t kEdgeConfirm = 2;
constexpr int32_t kShowView = 6;
constexpr int32_t kFollowLift = 2560;
constexpr int32_t kCarViewScreen = 256;   // the follow camera's screen distance
constexpr uint32_t kBannerMode = 0xE1000229u;
constexpr int32_t kCodeSprite = 0x64, kSemi = 0x02;
constexpr int32_t kWidgetOpen = 2, kWidgetClosing = 3, kWidgetClosed = 5;
constexpr int8_t kIntroShown = 2, kIntroLeave = 3;
constexpr uint8_t kChosen = 1, kHighlighted = 2, kNormal = 0;
constexpr int32_t kLightFull = 256;

// The stand's parts: the turntable (model 1) and the second part (model 2)
// rise by the lifts d and e; the top piece (frame 2) sits at the stand's
// top and the last piece (frames by the selector) at the second part's
// height.
enum { kTurntable = 0, kSecondPart = 1, kTopPiece = 2, kLastPiece = 3 };

// The stand is lit like the car it carries: three fixed directions, three
// lights of 200, back colour (104, 112, 128).
constexpr int16_t kStandDirections[SCENE_LIGHTS][3] = {{3086, 33, 0}, {0, 4096, 0}, {0, -4096, 0}};
constexpr uint8_t kStandLight = 200, kStandBack[3] = {104, 112, 128};

// Frames in one unit of script time, a fifth of a second at either rate: a key time of 5 is frame
// 60 at 60 Hz and frame 50 at 50 Hz.
int32_t Unit() { return video_60hz ? 12 : 10; }
int32_t Rate() { return video_60hz ? 0 : 1; }
bool Confirm() { return pad_records[0].edges[kEdgeConfirm] != 0; }

// Builds the little-endian word byte by byte, so the script needs no alignment. The unsigned casts
// keep a top byte of 0x80 or more from overflowing a signed shift.
int32_t Word(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
int16_t Half(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

// A key of the script, read field by field.
struct Key {
    int32_t x, y, z;
    int32_t pitch, yaw, roll;
    // Non-zero uses the key's own x, y and z. Zero puts the key at the car's current position.
    int32_t own_position;
    // `value` is the follow distance and `screen` the screen distance. `time` and `jump` count
    // script units, and a jump of 0 means none.
    int32_t value, screen, time, jump;
};
// Has no bounds check: n must lie in 0..23 of a script that showcase_script has accepted. Bytes
// 12..15 and 22..23 of a key are not read.
Key ReadKey(const uint8_t *script, int32_t n) {
    const uint8_t *p = script + n * SHOWCASE_KEY_BYTES;
    return Key{Word(p), Word(p + 4), Word(p + 8), Half(p + 16), Half(p + 18), Half(p + 20), Word(p + 24),
               Word(p + 28), Word(p + 32), Word(p + 36), Word(p + 40)};
}

// a + (b - a) u / v, with u and v in frames; b at once when v is 0 or less.
// Scripts come from the disc: the spans are taken in 64 bits.
int32_t Lerp(int32_t a, int32_t b, int64_t u, int64_t v) {
    // A span of zero or less has nothing to divide by, so it lands on b. Otherwise u is held
    // within the span: from 100 to 200 with u 3 and v 12 gives 125.
    if (v <= 0) return b;
    if (u < 0) u = 0;
    if (u > v) u = v;
    // Halving both keeps their ratio. With v at most 2^30 and a difference below 2^32 the product
    // below stays within 64 bits.
    while (v > (1 << 30)) {
        u >>= 1;
        v >>= 1;
    }
    return (int32_t)(a + ((int64_t)b - a) * u / v);
}

// Turns the lift by the car's angles before adding it, so the point stays on the car's own
// vertical axis when the car tilts. With all angles zero it is quarter_y - 2560.
void FollowTarget(const car_record *car, int32_t out[3]) {
    SVECTOR angles = {(int16_t)car->pitch, (int16_t)car->yaw, (int16_t)car->roll, 0};
    MATRIX m;
    RotMatrix(&angles, &m);
    SVECTOR lift = {0, (int16_t)-kFollowLift, 0, 0};
    VECTOR turned;
    ApplyMatrix(&m, &lift, &turned);
    out[0] = car->quarter_x + turned.vx;
    out[1] = car->quarter_y + turned.vy;
    out[2] = car->quarter_z + turned.vz;
}

// Sets the same position, angles and screen distance that the path's final segment reaches at its
// end, so the change to this camera shows no jump.
void SetFollowCamera(const car_record *car) {
    int32_t at[3];
    FollowTarget(car, at);
    ViewPosition &view = view_record.position;
    view.x = at[0];
    view.y = at[1];
    view.z = at[2];
    view.pitch = car->pitch;
    view.yaw = car->yaw;
    view.roll = car->roll;
    SetGeomScreen(kCarViewScreen);
    camera_update_matrix();
}

int32_t PoseValue(const ValueKey *table, int32_t count) {
    return interp_table_value(table, count_rows_below(table, count), count);
}

// Rises from 0 by 4 a frame, holds 128 from frame 32, and falls by 4 a frame after `end`. It turns
// negative more than 32 frames past `end`, so the caller clamps it.
int32_t Level(int32_t t, int32_t end) {
    if (t < SHOWCASE_FADE) return 4 * t;
    if (t > end) return 128 - 4 * (t - end);
    return 128;
}

// A negative word is left out but keeps its 96-pixel place, so the word after it does not move.
void Words(const int8_t *words, int32_t count, int32_t x, int32_t y, int32_t level) {
    for (int32_t k = 0; k < count; k++)
        if (words[k] >= 0) prim_cursor = (uint8_t *)draw_word_sprites(words[k], &cur_ot[0], prim_cursor, x + 96 * k, y, level);
}

} // namespace

extern "C" {

ShowcaseState showcase_state;

// Both ends are inclusive and the windows of a row do not overlap, so at most one element shows at
// a time. The 50 Hz row covers the same times: frame 180 becomes 150.
const int16_t showcase_timeline_windows[2][SHOWCASE_TIMELINE_ELEMENTS][2] = {
    {{0, 155}, {180, 359}, {384, 563}, {576, 767}, {780, 959}},
    {{0, 129}, {150, 299}, {320, 469}, {480, 639}, {650, 799}},
};

void showcase_reset(void) {
    ShowcaseState &s = showcase_state;
    // This clears the script pointer too; car_show_run takes it again from the loaded block on its
    // next frame.
    s = ShowcaseState{};
    // No segment has index -1, so the first one counts as newly entered and its jump is obeyed.
    s.key = -1;
    const int32_t level = SelectionState.level;
    s.kind = level < 4 ? 0 : level < 6 ? 1 : 2;
    const car_record &car = player_cars[0];
    s.base_height = car.body_height / 4;
    ShowcaseRecord &stand = s.stand;
    // The stand's coordinates are four times finer than the car's. showcase_pose divides by 4 to
    // get the car's height back.
    stand.stand.x = car.x * 4;
    stand.stand.y = car.y * 4;
    stand.stand.z = car.z * 4;
    for (int32_t i = 0; i < SCENE_LIGHTS; i++) {
        SceneLight &l = stand.lights[i];
        l.r = l.g = l.b = kStandLight;
        l.x = kStandDirections[i][0];
        l.y = kStandDirections[i][1];
        l.z = kStandDirections[i][2];
    }
    memcpy(stand.back, kStandBack, sizeof kStandBack);
    showcase_record = &s.stand;
}

const uint8_t *showcase_script(void) {
    const ShowcaseState &s = showcase_state;
    const int32_t level = SelectionState.level;
    const int32_t script = level < 4 ? 0 : level < 6 ? 1 : 2;
    // Bytes up to the end of the chosen script. Level 4 takes script 1, which starts at byte 1056
    // and needs 2112. A shorter block gives null, and showcase_path then reports the end at once.
    const int32_t need = (script + 1) * SHOWCASE_SCRIPT_KEYS * SHOWCASE_KEY_BYTES;
    if (!s.scripts || s.script_bytes < need) return nullptr;
    return s.scripts + script * SHOWCASE_SCRIPT_KEYS * SHOWCASE_KEY_BYTES;
}

// Finds the segment around `count`, obeys a jump on entering it, poses the car and stand, then
// blends the camera between the segment's two keys.
int32_t showcase_path(car_record *car, int32_t count, const uint8_t *script, int32_t *key) {
    ShowcaseState &s = showcase_state;
    if (!script) {
        SetFollowCamera(car);
        return 1;
    }
    const int32_t unit = Unit();
    // Returns the first key at or after frame c, or 0 when all are past. The search starts at 1
    // because a segment needs a key before it. With times 0, 5 and 10 at 60 Hz, frame 70 gives key
    // 2, so u is 10 of 60.
    auto find = [&](int32_t c) {
        for (int32_t i = 1; i < SHOWCASE_SCRIPT_KEYS; i++)
            if ((int64_t)ReadKey(script, i).time * unit >= c) return i;
        return 0;
    };
    int32_t i = find(count);
    // Compares with the segment of the last frame, so a jump is taken once on entry and not again
    // on each frame inside the segment.
    if (i > 0 && i - 1 != s.key) {
        s.key = i - 1;
        const int32_t jump = ReadKey(script, s.key).jump;
        if (jump != 0) {
            const int64_t to = (int64_t)jump * unit, cap = video_60hz ? 1561 : 1301;
            // Both counts change: the local one serves this frame, and showcase_step goes on from
            // the stored one. A jump to 5 at 60 Hz sets frame 60, and the cap is the one
            // showcase_step uses.
            s.path_count = count = (int32_t)(to < 0 ? 0 : to > cap ? cap : to);
            i = find(count);
            // Storing the landing segment here marks it as entered, so its own jump is not
            // followed and two jumps cannot chain within a frame.
            if (i > 0) s.key = i - 1;
        }
    }
    if (key) *key = s.key;
    // Must follow the jump, to use the new count, and precede the camera, which reads the yaw set
    // here.
    showcase_pose(count);
    if (i == 0) {
        SetFollowCamera(car);
        return 1;
    }
    const Key a = ReadKey(script, i - 1), b = ReadKey(script, i);
    const int64_t v = ((int64_t)b.time - a.time) * unit, u = count - (int64_t)a.time * unit;
    const int32_t car_at[3] = {car->quarter_x, car->quarter_y, car->quarter_z};
    const int32_t pa[3] = {a.own_position ? a.x : car_at[0], a.own_position ? a.y : car_at[1],
                           a.own_position ? a.z : car_at[2]};
    // Below the final time the camera follows a blended point at a blended distance. Angles blend
    // as plain numbers without wrapping: halfway from 4000 to 100 is 2050.
    if (b.time < SHOWCASE_FINAL_TIME) {
        const int32_t pb[3] = {b.own_position ? b.x : car_at[0], b.own_position ? b.y : car_at[1],
                               b.own_position ? b.z : car_at[2]};
        FollowPoint p{};
        p.x = Lerp(pa[0], pb[0], u, v);
        p.y = Lerp(pa[1], pb[1], u, v);
        p.z = Lerp(pa[2], pb[2], u, v);
        p.pitch = (int16_t)Lerp(a.pitch, b.pitch, u, v);
        p.yaw = (int16_t)Lerp(a.yaw, b.yaw, u, v);
        p.roll = (int16_t)Lerp(a.roll, b.roll, u, v);
        p.distance = (int16_t)Lerp(a.value, b.value, u, v);
        p.screen_distance = Lerp(a.screen, b.screen, u, v);
        camera_follow_point(&p);
        return 0;
    }
    // The final segment moves the view itself from the first key to the follow camera. The second
    // key supplies just its time.
    int32_t at[3];
    FollowTarget(car, at);
    ViewPosition &view = view_record.position;
    view.x = Lerp(pa[0], at[0], u, v);
    view.y = Lerp(pa[1], at[1], u, v);
    view.z = Lerp(pa[2], at[2], u, v);
    view.pitch = Lerp(a.pitch, car->pitch, u, v);
    view.yaw = Lerp(a.yaw, car->yaw, u, v);
    view.roll = Lerp(a.roll, car->roll, u, v);
    SetGeomScreen(Lerp(a.screen, kCarViewScreen, u, v));
    camera_update_matrix();
    return 0;
}

// Reads the pose tables at `count` and writes the results to the state, the stand's record and
// player_cars[0]. The stand height must already be set for this frame, as showcase_step does.
void showcase_pose(int32_t count) {
    ShowcaseState &s = showcase_state;
    const int32_t yaw = PoseValue(showcase_yaw_keys, count);
    s.yaw[0] = (int16_t)yaw;
    s.yaw[1] = (int16_t)-yaw;
    player_cars[0].yaw = yaw & 0xFFF;
    const int32_t c = PoseValue(showcase_pose_keys[0], count), d = PoseValue(showcase_pose_keys[1], count);
    const int32_t e = PoseValue(showcase_pose_keys[2], count), f = PoseValue(showcase_pose_keys[3], count);
    s.pose_words[0] = c;
    s.stand_top = d - 4 * s.base_height - 16;
    s.second_height = e + 12;
    s.part_lifts[0] = d;
    s.part_lifts[1] = e;
    // The lifts are in the stand's finer units, so they are divided by 4 to add to the car's
    // height.
    s.pose_words[1] = d / 4 - s.stand_height;
    s.pose_words[2] = e / 4;
    s.pose_words[3] = s.pose_words[1] + s.pose_words[2];
    // Bit 26 of f - 1 acts as a sign test: g is 4095 for a positive f and 0 otherwise, while f
    // stays well inside that range. The next line then keeps the remainder's sign: f = 1 gives
    // -32, f = 128 gives 0 and f = -1 gives 32.
    const int32_t g = ((f - 1) & (1 << 26)) ? 0 : 4095;
    s.spin = ((g - 32 * f) & 0xFFF) - g;
    // Into the stand's record and the car: the car rides the two lifts at
    // its height on the stand.
    ShowcaseRecord &stand = s.stand;
    stand.selector = (int16_t)c;
    stand.part_offsets[kTurntable][1] = d;
    stand.part_offsets[kSecondPart][1] = e;
    stand.part_offsets[kTopPiece][1] = s.stand_top;
    stand.part_offsets[kLastPiece][1] = s.second_height;
    stand.part_angles[kTurntable] = (int16_t)s.spin;
    // Starts from the stand's saved height and not from the car's last one, so the lifts do not
    // add up from frame to frame.
    player_cars[0].y = stand.stand.y / 4 + s.pose_words[3];
}

void showcase_banner(int32_t t, int32_t end) {
    // Over the first 16 frames the banner slides one pixel right and one up a frame, from (112,
    // 178) to its resting place (128, 162).
    const int32_t a = t < 16 ? 112 + t : 128, b = t < 16 ? 178 - t : 162;
    int32_t level = t > end ? 128 - 4 * (t - end) : 128;
    if (level < 0) level = 0;
    // Six sprites alternate between two pictures, each 48 pixels right of and 16 below the last.
    // At rest they run from (-16, 114) to (224, 194).
    for (int32_t k = 0; k < 6; k++) {
        const PanelSprite &sp = showcase_banner_sprites[k & 1];
        const int32_t x = a - 144 + 48 * k, y = b - 48 + 16 * k;
        prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kCodeSprite | kSemi, x, y, sp.w, sp.h, sp.u,
                                               sp.v, sp.clut, level);
        prim_cursor = (uint8_t *)prim2d_page(&cur_ot[0], prim_cursor, kBannerMode);
    }
}

void showcase_texts(int32_t t, int32_t end) {
    int32_t level = Level(t, end);
    if (level < 0) level = 0;
    prim_cursor = (uint8_t *)add_line_opaque(&cur_ot[0], prim_cursor, 124, 176, 196, 176, level, level, level);
    prim_cursor = (uint8_t *)add_line_opaque(&cur_ot[0], prim_cursor, 200, 176, 280, 176, level, level, level);
    const ShowcaseState &s = showcase_state;
    // Out-of-range kinds go to the nearest row and an unknown team to row 0, so both word tables
    // are read within bounds.
    const int32_t kind = s.kind < 0 ? 0 : s.kind >= SHOWCASE_KINDS ? SHOWCASE_KINDS - 1 : s.kind;
    Words(showcase_kind_words[kind], 2, 124, 152, level);
    const int32_t team = SelectedTeamIndex < SHOWCASE_TEAMS ? SelectedTeamIndex : 0;
    Words(showcase_team_words[team], 2, 124, 184, level);
}

void showcase_timeline(void) {
    const int32_t frame = showcase_state.timeline_frame;
    const int16_t(*w)[2] = showcase_timeline_windows[Rate()];
    for (int32_t k = 0; k < SHOWCASE_TIMELINE_ELEMENTS; k++) {
        if (frame < w[k][0] || frame > w[k][1]) continue;
        // `end` is where the fade-out begins, 32 frames before the window closes. The window
        // 0..155 gives 124, so its last frame has level 128 - 4 * 31 = 4.
        const int32_t t = frame - w[k][0], end = w[k][1] - w[k][0] + 1 - SHOWCASE_FADE;
        if (k == 0) showcase_banner(t, end);
        else if (k == 1) showcase_texts(t, end);
        else draw_shaking_logo(k - 2, t, end);
    }
}

// Advances both counters by one frame. Jumps move the path's count but not the timeline's, so the
// banners keep their times while the camera path repeats or skips.
int32_t showcase_step(const uint8_t *script) {
    ShowcaseState &s = showcase_state;
    car_record &car = player_cars[0];
    // Must come before showcase_path, whose pose subtracts this height from the first lift.
    s.stand_height = s.base_height - car.body_height / 4 - car.suspension_y / 3 - 4;
    const int32_t ended = showcase_path(&car, s.path_count, script, &s.key);
    showcase_timeline();
    scale_vec3(2, &view_record.camera_matrix);
    showcase_record = &s.stand;
    draw_showcase();
    // Both caps let the counters pass their last useful frame. The timeline stops beyond its last
    // window; the path stops one frame after time 130 (130 * 12 + 1 = 1561), so a script whose
    // last key is later ends by START alone.
    const int32_t timeline_cap = video_60hz ? 961 : 801, path_cap = video_60hz ? 1561 : 1301;
    if (s.timeline_frame < timeline_cap) ++s.timeline_frame;
    if (s.path_count < path_cap) ++s.path_count;
    // START is taken after about the first second, counted on the timeline.
    if ((pad_records[0].pressed & PAD_START) && s.timeline_frame > (video_60hz ? 60 : 50))
        return 1;
    return ended;
}

void car_show_run(void) {
    ++ModeFrame;
    setup_viewport(kShowView);
    ShowcaseState &s = showcase_state;
    if (job_arg == 0) {
        // The pointer differs after a reset or when the block has moved, and the size is then
        // taken with it, so showcase_script checks the right length.
        if (s.scripts != lobby_text_block) {
            s.scripts = lobby_text_block;
            s.script_bytes = (int32_t)lobby_text_bytes;
        }
        if (showcase_step(showcase_script())) {
            // The flight is over: fade the music, set up the car's still view and put its intro
            // item back to the beginning.
            screen_fade = 64;
            seq_fade_to(0, 60);
            job_arg = 1;
            init_car_show();
            if (intro_item_count > 0) intro_item_pool[0].state = 0;
        }
    } else if (job_arg == 1) {
        camera_update_matrix();
        scale_vec3(2, &view_record.camera_matrix);
        car_record &car = player_cars[0];
        car_update_pose(&car);
        draw_car_lit(&car, kLightFull);
        update_intro_item(0);
        // The option job waits until the intro item is fully shown; the music starts again with
        // it.
        if (intro_item_count > 0 && intro_item_pool[0].state == kIntroShown) {
            enter_job(kOptionJob);
            seq_start(0);
        }
    }
    update_ui_frame(0x10028);
    set_menu_guide(0, 0, 0);
}

// Loads the car, then takes the choice in three steps held in job_arg: confirm the first widget,
// pick one of two options, and leave once the widgets have closed. Drawing goes on meanwhile.
void car_option_select(void) {
    ++ModeFrame;
    update_ui_frame(0x10022);
    // Called each frame; until it reports the car loaded, no input is taken and no step advances.
    const bool loaded = load_car(1, 3) != 0;
    if (loaded) {
        work_marks[0] = cd_read_ptr;
        switch (job_arg) {
        case 0:
            if (widget_count > 0 && widget_pool[0].state == kWidgetOpen) {
                set_menu_guide(1, 1, 0);
                widget_pool[0].choices[0] = kHighlighted;
                if (Confirm()) {
                    play_se(1);
                    widget_pool[0].choices[0] = kChosen;
                    for (int32_t n = 1; n <= 2 && n < widget_count; n++) widget_pool[n].state = 0;
                    job_arg = 1;
                }
            }
            break;
        case 1:
            // Needs all three widgets, because option 1 uses widget 2.
            if (widget_count > 2 && widget_pool[1].state == kWidgetOpen) {
                uint8_t *option = &SelectionRows[0][3];
                // The stored byte indexes the widgets below, so a value other than 0 or 1 is set
                // to 0 first.
                if (*option > 1) *option = 0;
                // The old option loses its highlight before the cursor can move; the one then
                // selected gets it, so the two are not lit together.
                widget_pool[1 + *option].choices[0] = kNormal;
                menu_cursor_input(0, CURSOR_BYTE, option, 2, 0);
                if (*option > 1) *option = 1;
                widget_pool[1 + *option].choices[0] = kHighlighted;
                if (Confirm()) {
                    play_se(1);
                    widget_pool[1 + *option].choices[0] = kChosen;
                    for (int32_t n = 0; n <= 2 && n < widget_count; n++) widget_pool[n].state = kWidgetClosing;
                }
            }
            if (widget_count > 1 && widget_pool[1].state == kWidgetClosed) job_arg = 2;
            break;
        case 2:
            ModeFrame = 0;
            if (intro_item_count > 0) intro_item_pool[0].state = kIntroLeave;
            if (area_window_count > 0) area_window_pool[0].state = AREA_WINDOW_SINK;
            reset_job_counters();
            // Copies the row's first four bytes, the last of which is the option just chosen, into
            // the selection state.
            memcpy(SelectionState.rows[0], SelectionRows[0], 4);
            if (SelectionState.level <= 0) SelectionState.panel_state = 2;
            init_panorama();
            enter_job(kNoticeJob);
            break;
        default:
            break;
        }
    }
    setup_course_camera(1);
    setup_viewport(kShowView);
    // In states 0 and 5 the car, its table and the widgets are not drawn.
    if (intro_item_count > 0 && intro_item_pool[0].state != 0 && intro_item_pool[0].state != 5) {
        car_record &car = player_cars[0];
        // Eight steps of 4096 a frame make a full turn in 512 frames; the mask wraps the angle.
        car.yaw = (car.yaw + 8) & 0xFFF;
        // Outside the shown state the light follows the item's counter: 15 of 30 gives 128. The
        // draw call below caps it at 256.
        const int32_t light = intro_item_pool[0].state == kIntroShown ? kLightFull
                                                                       : intro_item_pool[0].counter * kLightFull / 30;
        if (area_window_count > 0) area_window_pool[0].start = 1;
        for (int32_t n = 0; n < 3 && n < widget_count; n++) draw_widget(n);
        draw_spec_grid(0);
        car_update_pose(&car);
        draw_car_lit(&car, light > kLightFull ? kLightFull : light);
    }
    update_area_window(0);
    update_intro_item(0);
}

} // extern "C"
