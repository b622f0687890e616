// Scene set-ups of the menus, the opening and the attract race, the logo
// sequence's reset and the colour conversion (see the header).
#include "game/core/scene_setup.h"

#include <string.h>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "game/ui/title_backdrop.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"
#include "sdk/libsnd.h"

extern "C" {
// Fills the shared records that the scenes are drawn from, clearing a record first and then
// writing its non-zero start values. The menu backdrop works in two stages: init_panorama sets the
// lights and copies one script row, and that row's kind picks which camera starter runs. The
// opening instead takes its record from work memory at cd_read_ptr, so that cursor must be valid
// before init_intro_scene is called. The free camera writes its result to view_record, while the
// colour conversion touches no shared state.
ParticleSystemRecord ParticleSystem;
OpeningRecord *opening_record;
int32_t entry_floor_world;

// Row 0 is where init_intro_scene places the view at the start.
const int32_t opening_keys[OPENING_KEYS][3] = {
    {-960, -900, -750}, {-1184, -24, -1160}, {-512, -24, -1160}, {512, -24, -1160}, {0, 0, -2320},
    {-896, -38, -1160}, {-224, -38, -1160},  {672, -38, -1160},  {0, 0, -654},      {0, 0, 0},
};

// The first column selects the camera starter in init_panorama and the second is the argument
// passed to it: {2, 1, 16, 0} starts timeline 1.
const BackdropScriptRow backdrop_script[BACKDROP_SCRIPT_TABLE_ROWS] = {
    {2, 0, 16, 0}, {0, 0, 8, 0}, {3, 0, 5, 0}, {1, 0, 3, 0},
    {2, 1, 16, 0}, {0, 1, 8, 0}, {3, 1, 8, 0}, {2, 2, 16, 0},
    {BACKDROP_SCRIPT_END, 0, 0, 0},
};
}

namespace {

// These values must match the first column of backdrop_script.
enum {
    kScriptMovingCamera = 0,
    kScriptCameraPath = 1,
    kScriptTimeline = 2,
    kScriptKeyedPath = 3,
};

constexpr int32_t kUnitScale = 4096;            // 1.0 in the path keys' scale
constexpr int32_t kMenuModelPage = 25;          // the menu models' CLUT page
constexpr int32_t kFloorRaised = 202;           // entry screen floor under a tall car
constexpr int32_t kFloorLow = 169;
constexpr int32_t kFloorClearance = 4;          // between the floor and the car's base
constexpr int32_t kCarDataBaseWord = 8;         // byte of the car data block's base height
constexpr int32_t kLogoLevelFull = 256;
constexpr int32_t kLogoYEuropean = 206;
constexpr int32_t kLogoYJapanese = 104;
constexpr int32_t kParticleLevelWord = 24 / 4;   // the stars' brightness, the word at byte 24
constexpr int32_t kParticleLevelFull = 256;
constexpr int32_t kScreenFlags = 3;             // setup_screen_env: two fields high, dithered
constexpr int32_t kMenuBankSlots = 4;           // the menus' effect banks and the sequences' banks
constexpr int32_t kOpeningLightBias = -1365;
constexpr int32_t kOpeningDetail = 1;
constexpr int32_t kOpeningFlagRow = 1;          // the cloth flag's texture row
constexpr int32_t kOpeningFlagTiles = 3;
constexpr int32_t kOpeningFlagWidth = 180;
constexpr int32_t kOpeningFlagDepth = 96;
constexpr int16_t kOpeningScreenWidth = 320;

constexpr SceneLight kEntryLights[SCENE_LIGHTS] = {
    {128, 128, 128, 0, 449, -3576, -1946, 0},
    {64, 64, 64, 0, 2970, -2779, 482, 0},
    {32, 32, 32, 0, -2637, -1602, 2694, 0},
};
constexpr SceneLight kBackdropLights[SCENE_LIGHTS] = {
    {192, 192, 192, 0, 449, -3576, -1946, 0},
    {192, 192, 192, 0, -100, 0, 100, 0},
    {32, 32, 32, 0, -2637, -1602, 2694, 0},
};

// Accepts 0 to rows - 1. The camera starters call it before they clear anything, so a refused row
// leaves the running camera state whole.
bool InTable(int32_t n, int32_t rows, const char *what) {
    if (n >= 0 && n < rows) return true;
    NUBO_LOG(NUBO_LOG_WARN, "the menu backdrop has no %s row %d (0 to %d); its camera stays as it was", what, (int)n,
             (int)rows - 1);
    return false;
}

// The matrix Ry(yaw) x Rx(pitch) x Rz(roll).
void YawPitchRoll(MATRIX *m, int32_t yaw, int32_t pitch, int32_t roll) {
    MATRIX x, z;
    rot_matrix_y(m, yaw);
    rot_matrix_x(&x, pitch);
    rot_matrix_z(&z, roll);
    // MulMatrix leaves the product in its first argument, so the order of these two calls fixes
    // the order of the turns. Swapping them would give yaw, roll, pitch.
    MulMatrix(m, &x);
    MulMatrix(m, &z);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Maps 0..4096 to 0..255, rounding down: 2048 gives 127. The level must already be in range, as
// the cast would wrap a larger one.
uint8_t Byte(int32_t level) { return (uint8_t)(level * 255 / kUnitScale); }

} // namespace

extern "C" void init_bg_lights(int32_t a, int32_t b) {
    EntryLightRecord &r = common_record.entry_lights;
    memset(&r, 0, sizeof r);
    memcpy(r.lights, kEntryLights, sizeof r.lights);
    r.ambient[0] = r.ambient[1] = r.ambient[2] = 64;
    r.camera_y = -240;
    r.distance = 2048;
    r.height = 440;
    r.view_left = -192;
    r.view_right = 192;

    // The selection word is the car byte of row 0 (cars 0..39): the masks
    // are 64 bits wide, as a 32-bit entry could not hold the cars from 32 on.
    const uint32_t maker = SelectedMakerIndex;
    const uint32_t car = SelectionRows[0][2];
    // Both limits are tested before the lookup: maker indexes the mask table, and a shift by 64 or
    // more is undefined. As both values are unsigned, a negative index fails the test too.
    const bool raised = maker < 4 && car < 64 && ((entry_floor_masks[maker] >> car) & 1) != 0;
    r.floor = raised ? kFloorRaised : kFloorLow;
    r.floor_raised = raised ? 1 : 0;
    // 808 for the raised floor and 676 for the low one.
    entry_floor_world = 4 * r.floor;
    // Stays 0 when slot 0 has no car data block, so the car's height then depends on the floor and
    // the wheelbase alone.
    int16_t base = 0;
    if (car_spec[0]) memcpy(&base, car_spec[0] + kCarDataBaseWord, sizeof base);
    // With the raised floor, a base of 30 and a wheelbase of 100 this is 202 - 4 - 30 - 50 = 118.
    r.car_base = r.floor - kFloorClearance - base - player_cars[0].wheelbase / 2;
    r.caller_words[0] = a;
    r.caller_words[1] = b;
    common_record.entry_lights_ptr = &r;
    set_model_clut(kMenuModelPage);
    second_ot_on = 0;
}

extern "C" void init_panorama(void) {
    BackdropLightRecord &r = common_record.backdrop_lights;
    // The script position lives in the record that is about to be cleared, so it is carried across
    // the memset. Without this each call would fall back to row 0.
    const int16_t position = r.script_position;
    memset(&r, 0, sizeof r);
    r.script_position = position;
    memcpy(r.lights, kBackdropLights, sizeof r.lights);
    r.distance = -5000;
    r.height = 440;
    r.script = backdrop_script;
    // The limit leaves out the end row. For a position outside the script the lights and distances
    // are already set, but the row stays zero and no camera is started.
    if (!InTable(position, BACKDROP_SCRIPT_ROWS, "script")) return;
    r.row = backdrop_script[position];
    switch (r.row.kind) {
    case kScriptMovingCamera: init_mode_params(r.row.parameter); break;
    case kScriptCameraPath: init_path_state(r.row.parameter); break;
    case kScriptTimeline: init_timeline(r.row.parameter); break;
    case kScriptKeyedPath: init_path_table(r.row.parameter); break;
    default: break;
    }
}

extern "C" void init_mode_params(int32_t n) {
    // Both tables are numbered as one run: with four rows in the first, n = 5 becomes row 1 of the
    // orbit table with s.table set to 1.
    if (!InTable(n, BACKDROP_MODE_ROWS + BACKDROP_ORBIT_ROWS, "moving-camera")) return;
    BackdropModeState &s = common_record.backdrop_mode;
    memset(&s, 0, sizeof s);
    if (n < BACKDROP_MODE_ROWS) {
        s.row = backdrop_mode_rows[n];
        s.table = 0;
    } else {
        s.row = backdrop_orbit_rows[n - BACKDROP_MODE_ROWS];
        s.table = 1;
    }
    // The first three words of the row are the start position, and the current position begins
    // equal to it.
    for (int k = 0; k < 3; ++k) s.current[k] = s.start[k] = s.row[k];
    s.time = BACKDROP_MODE_TIME;
    s.active = 1;
}

extern "C" void init_path_state(int32_t n) {
    BackdropPathState &s = common_record.backdrop_path;
    memset(&s, 0, sizeof s);
    s.path = n;
}

extern "C" void init_path_table(int32_t n) {
    if (!InTable(n, BACKDROP_PATH_KEY_ROWS, "path key")) return;
    BackdropPathKeys &s = common_record.backdrop_keys;
    memset(&s, 0, sizeof s);
    s.scale = kUnitScale;
    // Points into the shared key table at row n; the keys are not copied.
    s.keys = &backdrop_path_keys[n];
}

extern "C" void init_timeline(int32_t n) {
    if (!InTable(n, BACKDROP_TIMELINES, "timeline")) return;
    BackdropTimeline &s = common_record.backdrop_timeline;
    memset(&s, 0, sizeof s);
    s.timeline = backdrop_timelines[n];
}

extern "C" void init_intro_scene(void) {
    // The outer mask handles an address that is already aligned: 8 - 0 gives 8, which it turns
    // into 0. An address ending in 5 moves up by 3.
    uint8_t *at = cd_read_ptr + ((8 - ((uintptr_t)cd_read_ptr & 7)) & 7);   // rounded up to 8
    OpeningRecord *rec = (OpeningRecord *)work_room(at, sizeof(OpeningRecord), "the opening's record");
    // The cursor moves past the record, so that a later read at the cursor does not land on it.
    cd_read_ptr = at + sizeof(OpeningRecord);
    opening_record = rec;

    setup_draw_context(kOpeningDetail);
    RECT screen = {0, 0, kOpeningScreenWidth, (int16_t)(region_id == 1 ? 480 : 512)};
    ClearImage2(&screen, 0, 0, 0);
    ViewPosition &view = view_record.position;
    view.x = opening_keys[0][0];
    view.y = opening_keys[0][1];
    view.z = opening_keys[0][2];
    view.pitch = view.yaw = view.roll = 0;

    memset(rec, 0, sizeof *rec);
    memcpy(rec->colour_words, opening_colour_words, sizeof rec->colour_words);
    rec->light_bias = kOpeningLightBias;
    // Each light's direction is the forward axis, 1.0 along z, turned by that light's angles. The
    // result fills row k of the light matrix, so angles of zero give the row 0, 0, 4096.
    const SVECTOR ahead = {0, 0, (int16_t)kUnitScale, 0};
    for (int k = 0; k < 3; ++k) {
        SVECTOR angles = {opening_light_angles[k][0], opening_light_angles[k][1], opening_light_angles[k][2], 0};
        MATRIX m;
        RotMatrix(&angles, &m);
        SVECTOR direction;
        apply_matrix_sv(&m, &ahead, &direction);
        rec->light_matrix.m[k][0] = direction.vx;
        rec->light_matrix.m[k][1] = direction.vy;
        rec->light_matrix.m[k][2] = direction.vz;
    }

    // The pool is set up before item 0 is filled, and the flag's look is written last, over the
    // item that init_motion_item has prepared.
    alloc_motion_items(message_buffer, 1);
    init_motion_item(0, kOpeningFlagRow, kOpeningFlagTiles, kOpeningFlagWidth, kOpeningFlagDepth);
    motion_item &flag = motion_item_pool[0];
    flag.wave_speed = opening_flag_look.wave_speed;
    flag.amplitude = opening_flag_look.amplitude;
    flag.angle_x = opening_flag_look.angle_x;
    flag.angle_y = opening_flag_look.angle_y;
    flag.angle_z = opening_flag_look.angle_z;
}

extern "C" void init_eye_matrix(const car_record *car, const EyeOffset *offset) {
    const int32_t yaw = car->yaw, pitch = car->pitch, roll = car->roll;
    MATRIX m;
    // Turns the offset with the car's own attitude, so the camera keeps its place relative to the
    // body on slopes and in banked corners.
    YawPitchRoll(&m, ANGLE_HALF_TURN - yaw, pitch, roll);
    // The offset is in units four times coarser than the car's quarter_ position: an x of 100
    // becomes 400.
    const VECTOR eye = {offset->x * 4, offset->y * 4, offset->z * 4, 0};
    VECTOR place;
    apply_matrix_lv(&m, &eye, &place);

    // The car's pitch and roll are turned by the camera's own yaw offset. A camera looking
    // sideways thus sees the car's pitch mainly as roll, and its roll mainly as pitch. On a level
    // car the tilt is zero and only the offset's angles remain.
    YawPitchRoll(&m, offset->yaw, pitch, roll);
    const VECTOR tilt = {pitch, 0, roll, 0};
    VECTOR turned;
    apply_matrix_lv(&m, &tilt, &turned);

    ViewPosition &view = view_record.position;
    view.x = car->quarter_x + place.vx;
    view.y = car->quarter_y + place.vy;
    view.z = car->quarter_z + place.vz;
    view.pitch = turned.vx + offset->pitch;
    view.yaw = yaw + offset->yaw;
    view.roll = turned.vz + offset->roll;
    SetGeomScreen(offset->screen_distance);
}

extern "C" void init_fade_logo(int32_t mode) {
    TitleBackdrop &t = title_backdrop;
    // Clears the whole record, so the direction, brightness and logo height must be written after
    // it.
    memset(&t, 0, sizeof t);
    t.cycle_direction = mode;
    t.brightness = kLogoLevelFull;
    // The logo's start height, from which it slides up (the record keeps no
    // x for the logo: it stands at a fixed x, and these values are heights).
    t.logo_y = region_id == 1 ? kLogoYJapanese : kLogoYEuropean;
    setup_screen_env(0, 0, 0, kScreenFlags);
    vsync_target = VSYNC_TARGET_MENU;
    memset(&ParticleSystem, 0, sizeof ParticleSystem);
    ParticleSystem.words[kParticleLevelWord] = kParticleLevelFull;

    SoundState &sound = SoundRecord;
    // The sequence is stopped and closed before the banks it plays from. Setting the id to -1
    // keeps a second call from closing it again.
    if (sound.seq_access_id >= 0) {
        SsSeqStop((int16_t)sound.seq_access_id);
        SsSeqClose((int16_t)sound.seq_access_id);
        sound.seq_access_id = -1;
    }
    for (int slot = 0; slot < kMenuBankSlots; ++slot) {
        // A negative id marks an empty slot, which has nothing to close.
        if (sound.bank_ids[slot] < 0) continue;
        SsVabClose(sound.bank_ids[slot]);
        sound.bank_ids[slot] = -1;
    }
    reset_music_fade();
    sound.bgm_number = -1;
}

extern "C" void hsv_to_rgb(const int32_t hsv[3], uint8_t rgb[3]) {
    // The remainder keeps the sign of a negative hue, so a full turn is added and reduced again:
    // -30 becomes 330, and 750 becomes 30.
    const int32_t hue = ((hsv[0] % 360) + 360) % 360;
    const int32_t s = Clamp(hsv[1], 0, kUnitScale);
    const int32_t v = Clamp(hsv[2], 0, kUnitScale);
    const int32_t sector = hue / 60;
    // How far the hue lies into its 60-degree sector, in 4096ths: hue 90 gives 30 * 4096 / 60 =
    // 2048.
    const int32_t f = (hue % 60) * kUnitScale / 60;
    // p is the lowest channel, q falls across a sector and t rises. With saturation 0 all three
    // equal v, which gives grey. The clamps keep the products within 4096 * 4096, which fits 32
    // bits.
    const int32_t p = v * (kUnitScale - s) / kUnitScale;
    const int32_t q = v * (kUnitScale - s * f / kUnitScale) / kUnitScale;
    const int32_t t = v * (kUnitScale - s * (kUnitScale - f) / kUnitScale) / kUnitScale;
    int32_t r, g, b;
    // Hue 90 at full saturation and value is sector 1 with q = 2048 and p = 0, so the bytes come
    // out as 127, 255, 0.
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    // Only sector 5 gets here, as the hue is at most 359.
    default: r = v, g = p, b = q; break;
    }
    rgb[0] = Byte(r);
    rgb[1] = Byte(g);
    rgb[2] = Byte(b);
}
