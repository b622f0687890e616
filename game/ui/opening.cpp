// The opening (jobs 0.1 and 0.2): its loading (the opening's file of group
// 0, the captions, the music), the eleven scenes of its script, each a few
// sub-states that bring sprites, bars and lit objects up, wait for a cue of
// the music and take them down again, and the steps every frame of the show
// runs after the script: channels, bars and light levels, the camera's
// travel between its keys, the lit object groups, the fade-in tile with the
// cloth flag and the caption window.
#include "game/ui/opening.h"

#include "game/core/disc_read.h"
#include "game/core/file_checks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/controls.h"
#include "game/render3d/dot_logo.h"
#include "game/render3d/lit_model.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/title_effects.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

namespace {

// The high byte is the job's group and the low byte its number, so 0x0002 is job 0.2, the show
// itself.
constexpr uint16_t kShowJob = 0x0002, kHubJob = 0x0123;
constexpr int32_t kCaptionSet = 4;
constexpr int32_t kHubScript = 1;
constexpr int32_t kFadePage = 69;                 // subtracting blend
constexpr uint32_t kShowMode = 0xE1000229u;
constexpr int32_t kFadeInPage = 0x45;             // page 5, subtracting blend
constexpr int32_t kMusicFadeFrames = 64;
constexpr int32_t kFadeStep = 4;
constexpr int32_t kFadeEnd = 255;
constexpr int32_t kShowView = 6;
constexpr int32_t kChannelTop = 128, kBarTop = 4096, kLightTop = 4096, kFadeInTop = 256;
// The steps are matched to the tops and to kLeaveFrames: a sprite falls 128 / 4 = 32 frames, a bar
// at level 256 falls 256 / 8 = 32. A bar unrolls in 4096 / 512 = 8. Change one of them and the
// fixed waits of the script no longer end with the movement.
constexpr int32_t kSpriteStep = 4, kSpriteFall = -4, kBarUnroll = 512, kBarFall = -8;
// 4096 / 128 makes a travel 32 frames long, the same as kLeaveFrames, so a travel started together
// with a leaving scene has arrived when the wait ends.
constexpr int32_t kTravel = 4096, kTravelStep = 128;
constexpr int32_t kLeaveFrames = 32;
constexpr int32_t kZoomStart = 4096, kZoomStep = 256;
constexpr int32_t kFixedLevel = 128;

// The GTE registers of the camera travel's interpolation.
enum : uint32_t { GTE_IR0 = 8, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11, GTE_RFC = 21, GTE_INTPL = 0x980011 };

// The menu objects of light groups 4..6 stand on the turning objects' row.
constexpr int32_t kMenuObjectY = 0, kMenuObjectZ = 64;
// Only the model number and x differ between the three; y and z are the shared constants above.
struct MenuObjectRow {
    int32_t model, x;
};
constexpr MenuObjectRow kMenuObjects[3] = {{1, -896}, {1, -224}, {2, 672}};

// The names count from 1 but the values from 0, so CH1 + k and L4 + k can index the record's
// arrays directly.
enum Channel { CH1, CH2, CH3, CH4, CH5, CH6, CH7 };
// L1 to L3 light the spinning objects 0-1, 2-3 and 4-7, L4 to L6 the three menu objects, L7 the
// spinning window. A group at level 0 is not drawn at all.
enum Light { L1, L2, L3, L4, L5, L6, L7 };

// Fixed when the show starts, so a later change of video_60hz cannot move the cue pointer's end
// check to the other row.
struct Local {
    const int16_t *cue_table;   // the table of the rate the show started at
};
Local g_local;

OpeningRecord &Rec() { return *opening_record; }
bool Japanese() { return region_id == 1; }

// EveryFrame still counts up in the same frame, so the new state's first run of Script sees
// scene_frame 1, not 0.
void Go(int32_t state) {
    opening_state = state;
    Rec().scene_frame = 0;
}

// ---- cues ----

bool CueReached() { return Rec().show_frame >= *Rec().cue; }

// The cue is taken: the pointer moves on (never past cue 17) and the caption
// number with it (not at cue 17).
void TakeCue() {
    OpeningRecord &r = Rec();
    if (r.cue < g_local.cue_table + OPENING_CUES - 1) {
        ++r.cue;
        // The caption follows the music through this number. Outside Japan EveryFrame puts it back
        // to 0 each frame.
        ++menu_help_text.text_id;
    }
}

// Has a side effect when true: the cue is used up and the next one waited for. Call it once per
// frame, from the state that owns the cue, or the later scenes run ahead of the music.
bool Cue() {
    if (!CueReached()) return false;
    TakeCue();
    return true;
}

// ---- script helpers ----

void ChannelSteps(int32_t first, int32_t last, int32_t step) {
    // Both ends are included. This sets the speed alone; MoveLevels does the moving and clears the
    // step when the channel reaches 0 or its top.
    for (int32_t c = first; c <= last; c++) Rec().channel_steps[c] = (int16_t)step;
}
void LightSteps(int32_t first, int32_t last, int32_t step) {
    for (int32_t l = first; l <= last; l++) Rec().light_steps[l] = (int16_t)step;
}
void LightLevels(int32_t first, int32_t last, int32_t level) {
    for (int32_t l = first; l <= last; l++) Rec().light_levels[l] = (int16_t)level;
}

// Starts a travel from key - 1 to key, not from where the camera stands. The script therefore has
// to take the keys in order, or the picture jumps at the first step.
void Camera(int32_t key) {
    Rec().camera_key = (int16_t)key;
    Rec().camera_travel = kTravel;
}
void CameraAt(int32_t key) {
    Rec().camera_key = (int16_t)key;
    // A travel still running would overwrite the position set here on the next call of Travel.
    Rec().camera_travel = 0;
    ViewPosition &v = view_record.position;
    v.x = opening_keys[key][0];
    v.y = opening_keys[key][1];
    v.z = opening_keys[key][2];
}

// Between scenes: bar 0 bright and rolled up, ch1 coming up, the scene's
// frames from 0.
void Reset() {
    // DrawScene runs after the script in the same frame and already draws the next scene, so the
    // old levels must be cleared here. The bar is bright but has length 0 until its step turns
    // positive.
    OpeningRecord &r = Rec();
    r.bar_levels[0] = 256;
    r.bar_fractions[0] = 0;
    r.channels[CH1] = 0;
    r.channel_steps[CH1] = kSpriteStep;
    r.scene_frame = 0;
}

// A scene leaving: its sprites and bar 0 go down.
void Leave(int32_t last_channel) {
    ChannelSteps(CH1, last_channel, kSpriteFall);
    // A negative bar step lowers the bar's brightness, not its length; see MoveLevels.
    Rec().bar_steps[0] = kBarFall;
}

// Scenes 2 and 3: bar 0 at 8, ch2 at 12, ch3 at 24; then on after 56.
void StepsOfTheMiddleScenes(int32_t next) {
    const int32_t f = Rec().scene_frame;
    // Tests for equality work because scene_frame grows by exactly one per frame of the show.
    if (f == 8) Rec().bar_steps[0] = kBarUnroll;
    if (f == 12) Rec().channel_steps[CH2] = kSpriteStep;
    if (f == 24) Rec().channel_steps[CH3] = kSpriteStep;
    // 56 is 24 + 32: ch3 starts at 24 and needs 128 / 4 = 32 frames to full.
    if (f >= 56) Go(next);
}

// Scenes 7 to 9 and the three steps after each cue of scene 6: a channel
// at 16, a bar at 24, a channel at 36.
void StepsAfterCue(int32_t first, int32_t bar, int32_t second) {
    const int32_t f = Rec().scene_frame;
    if (f == 16) Rec().channel_steps[first] = kSpriteStep;
    if (f == 24) Rec().bar_steps[bar] = kBarUnroll;
    if (f == 36) Rec().channel_steps[second] = kSpriteStep;
}

void TurnAnglesZero(int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; n++) opening_objects.angles[n] = 0;
}

// ---- the scenes' drawing ----

uint32_t Packed(int32_t x, int32_t y) { return (uint32_t)(uint16_t)x | (uint32_t)y << 16; }
void Sprite(int32_t channel, int32_t n) { draw_opening_sprite(Rec().channels[channel], n); }
// The length is the bar's full size; the fraction, 0 to 4096, tells how much of it is unrolled.
void Bar(int32_t bar, int32_t x, int32_t y, int32_t length) {
    draw_bar_tile(Rec().bar_levels[bar], length, Packed(x, y), Rec().bar_fractions[bar]);
}
// What stays from scene 5 through scene 9: sprites 13 and 14 and the long bar.
void Fixed() {
    // Drawn at a constant level, so a scene's Leave, which lowers the channels and bar 0, does not
    // dim these.
    draw_opening_sprite(kFixedLevel, 13);
    draw_opening_sprite(kFixedLevel, 14);
    draw_bar_tile(kFixedLevel, 288, Packed(16, 104), kBarTop);
}

// Maps a script state to the scene drawn for it. The states do not run in numeric order: 27 leads
// to 25 and that to 28.
int32_t SceneOf(int32_t state) {
    if (state <= 6) return 1;
    if (state <= 9) return 2;
    if (state <= 12) return 3;
    if (state <= 15) return 4;
    // Has to come before the test for 27: state 25 lies below it but belongs to scene 6, while 24
    // and 27 still draw scene 5.
    if (state == 25 || (state >= 28 && state <= 35)) return 6;
    if (state <= 27) return 5;
    if (state <= 40) return 7;
    if (state <= 43) return 8;
    if (state <= 47) return 9;
    if (state <= 50) return 10;
    return 11;
}

void DrawScene(int32_t scene) {
    const OpeningRecord &r = Rec();
    switch (scene) {
    case 1:
        draw_split_logo(r.channels[CH1], r.logo_zoom);
        Sprite(CH2, 0);
        break;
    case 2:
        Sprite(CH1, 1);
        Sprite(CH1, 2);
        Sprite(CH2, 3);
        Sprite(CH3, 4);
        Bar(0, 24, 108, 120);
        break;
    case 3:
        Sprite(CH1, 5);
        Sprite(CH2, 6);
        Sprite(CH3, 7);
        Bar(0, 24, 108, 120);
        break;
    case 4:
        for (int32_t k = 0; k < 5; k++) Sprite(CH1 + k, 8 + k);
        Bar(0, 24, 108, 120);
        break;
    case 5:
        draw_tick_marks(r.title_parts, r.show_frame);
        Sprite(CH1, 13);
        Sprite(CH1, 14);
        Bar(0, 16, 104, 288);
        for (int32_t n = 15; n <= 17; n++) Sprite(CH2, n);
        break;
    case 6:
        for (int32_t n = 15; n <= 17; n++) Sprite(CH1, n);
        // ch2 to ch7 carry sprites 18 to 23, in pairs: the step after one cue brings up ch2 and
        // ch3, the next ch4 and ch5, the last ch6 and ch7.
        for (int32_t k = 0; k < 6; k++) Sprite(CH2 + k, 18 + k);
        Bar(0, 28, 176, 40);
        Bar(1, 112, 176, 40);
        Bar(2, 224, 176, 40);
        Fixed();
        break;
    case 7:
    case 8:
    case 9: {
        // One row per scene: two sprites on ch1, then one each on ch2 and ch3. -1 means the scene
        // has no second sprite on ch1.
        static const int32_t kSprites[3][4] = {{24, 25, 26, 27}, {28, -1, 29, 30}, {31, -1, 32, 33}};
        const int32_t *s = kSprites[scene - 7];
        Sprite(CH1, s[0]);
        if (s[1] >= 0) Sprite(CH1, s[1]);
        Sprite(CH2, s[2]);
        Sprite(CH3, s[3]);
        Bar(0, 140, 224, 40);
        Fixed();
        break;
    }
    case 10:
        Sprite(CH1, 13);
        Sprite(CH1, 14);
        Sprite(CH2, 34);
        Sprite(CH2, 35);
        Bar(0, 16, 104, 288);
        break;
    default:
        Sprite(CH1, 36);
        break;
    }
}

// ---- the script ----

void LogoScene() {
    OpeningRecord &r = Rec();
    // This scene is timed by the frames of the whole show, which the cues count too, and not by
    // its own frames.
    const int32_t f = r.show_frame;
    // From frame 180 the zoom runs from 4096 to 0 in 16 frames; the comparison keeps it from going
    // below 0.
    if (f >= 180 && r.logo_zoom > 0) r.logo_zoom = (int16_t)(r.logo_zoom > kZoomStep ? r.logo_zoom - kZoomStep : 0);
    if (video_60hz) {
        if (f == 212) r.channel_steps[CH2] = kSpriteStep;
        // The drift lasts as long as the lights: they rise from 228, fall from 432 and reach 0
        // after 32 steps, in frame 463.
        if (f >= 228 && f <= 464) view_record.position.x += 3;
        if (f == 228) LightSteps(L1, L3, 128);
        if (f == 420 && area_window_count > 0) area_window_pool[0].start = 1;
        if (f == 432) LightSteps(L1, L3, -128);
        if (f == 448) ChannelSteps(CH1, CH2, kSpriteFall);
    } else {
        // The other video rate has its own frame numbers: 150 frames of drift, 450 units in all,
        // against 237 frames and 711 units above.
        if (f >= 180 && f <= 329) view_record.position.x += 3;
        if (f == 350 && area_window_count > 0) area_window_pool[0].start = 1;
        if (f == 373) ChannelSteps(CH1, CH2, kSpriteFall);
    }
}

void Script() {
    OpeningRecord &r = Rec();
    const int32_t f = r.scene_frame;
    switch (opening_state) {
    // scene 1: the title logo
    case 5:
        LogoScene();
        if (Cue()) Go(6);
        break;
    case 6:
        if (f >= kLeaveFrames) {
            // The sprites are dark by now, so the view can be straightened and jump to key 1,
            // undoing the drift of the logo scene.
            view_record.position.pitch = view_record.position.yaw = view_record.position.roll = 0;
            CameraAt(1);
            LightLevels(L1, L3, 0);
            r.light_steps[L1] = 128;
            // Bit n is the turn flag of spinning object n: 0x03 means objects 0 and 1, which light
            // group L1 shows. 0x0C and 0xF0 later do the same for the groups of L2 and L3.
            r.turn_flags = 0x03;
            Reset();
            Go(7);
        }
        break;
    // scene 2
    case 7: StepsOfTheMiddleScenes(8); break;
    case 8:
        if (Cue()) {
            Leave(CH3);
            r.turn_flags = 0x0C;
            // Travel and change of light take 32 frames each (4096 / 128), so the next objects are
            // fully lit as the camera arrives.
            Camera(2);
            r.light_steps[L1] = -128;
            r.light_steps[L2] = 128;
            Go(9);
        }
        break;
    case 9:
        if (f >= kLeaveFrames) {
            // Light L1 has just reached 0, so objects 0 and 1 are no longer drawn and their jump
            // back to angle 0 is not seen.
            TurnAnglesZero(0, 1);
            Reset();
            Go(10);
        }
        break;
    // scene 3
    case 10: StepsOfTheMiddleScenes(11); break;
    case 11:
        if (Cue()) {
            Leave(CH3);
            r.turn_flags = 0xF0;
            Camera(3);
            r.light_steps[L2] = -128;
            r.light_steps[L3] = 128;
            Go(12);
        }
        break;
    case 12:
        if (f >= kLeaveFrames) {
            TurnAnglesZero(2, 3);
            Reset();
            Go(13);
        }
        break;
    // scene 4
    case 13:
        if (f == 8) r.bar_steps[0] = kBarUnroll;
        // ch2 to ch5 start at frames 12, 24, 36 and 48. The last is full at 48 + 32 = 80, where
        // the state ends.
        for (int32_t k = 1; k < 5; k++)
            if (f == 12 * k) r.channel_steps[CH1 + k] = kSpriteStep;
        if (f >= 80) Go(14);
        break;
    case 14:
        if (Cue()) {
            Leave(CH5);
            LightSteps(L1, L2, 128);
            r.turn_flags = 0;
            Camera(4);
            Go(15);
        }
        break;
    case 15:
        // With the turn flags at 0 the objects may still be moving to their rest. turning was set
        // by DrawObjects in the frame before, so both the fade and the objects must be finished.
        if (f >= kLeaveFrames && r.turning == 0) {
            r.channels[CH1] = r.channels[CH2] = 0;
            LightLevels(L4, L6, 0);
            Reset();
            Go(16);
        }
        break;
    // scene 5: the title parts
    case 16:
        if (f == 8) r.bar_steps[0] = kBarUnroll;
        // Slower than the other lights: 4096 / 64 = 64 frames to full, still running when state 17
        // begins.
        if (f == 12) LightSteps(L4, L6, 64);
        if (f == 24) r.channel_steps[CH2] = kSpriteStep;
        if (f >= 56) {
            r.title_parts = 0xFFF;
            Go(17);
        }
        break;
    case 17:
        if (Cue()) {
            r.title_parts = 0;
            // Object 0 turns until the next cue, then object 1; after that the flags are 0 and
            // state 23 waits for rest.
            r.turn_flags = 0x01;
            Go(19);   // through 18
        }
        break;
    case 19:
        if (Cue()) {
            r.title_parts = 0x001;
            r.turn_flags = 0x02;
            Go(21);   // through 20
        }
        break;
    case 21:
        if (Cue()) {
            r.title_parts = 0;
            r.turn_flags = 0;
            Go(23);   // through 22
        }
        break;
    case 23:
        // The lights go down only after the objects have stopped, since a group at level 0 is
        // skipped and would count as not turning.
        if (r.turning == 0) {
            LightSteps(L1, L6, -64);
            r.channel_steps[CH2] = kSpriteFall;
            Go(24);
        }
        break;
    case 24:
        if (f >= kLeaveFrames) Go(27);   // through 26
        break;
    case 27:
        if (Cue()) {
            r.bar_levels[1] = r.bar_levels[2] = 256;
            LightSteps(L4, L6, 64);
            for (int32_t b = 0; b < 3; b++) r.bar_fractions[b] = 0;
            // Scene 6 uses all seven channels for other sprites than scene 5, so each one starts
            // dark. ch1 then rises by 8, in 16 frames.
            for (int32_t c = CH1; c <= CH7; c++) r.channels[c] = 0;
            r.channel_steps[CH1] = 8;
            r.bar_levels[0] = 256;
            Go(25);
        }
        break;
    // scene 6: three steps, one after each of cues 9, 10 and 11
    case 25:
        if (f >= 32) {
            // Stops the three lights halfway: from 0, 32 frames of 64 give 2048 of 4096. The cues
            // that follow raise them to full one by one.
            LightSteps(L4, L6, 0);
            Go(28);
        }
        break;
    case 28:
    case 30:
    case 32:
        if (Cue()) {
            // States 28, 30 and 32 give L4, L5 and L6.
            r.light_steps[L4 + (opening_state - 28) / 2] = 64;
            Go(opening_state + 1);
        }
        break;
    case 29:
    case 31:
    case 33: {
        const int32_t k = (opening_state - 29) / 2;   // 0, 1, 2
        // State 31, for example, has k = 1: ch4 at 16, bar 1 at 24, ch5 at 36.
        StepsAfterCue(CH2 + 2 * k, k, CH3 + 2 * k);
        // No wait for the last channel to fill: its step keeps running in MoveLevels while the
        // next state watches for its cue.
        if (f >= 36) Go(opening_state + 1);
        break;
    }
    case 34:
        if (Cue()) {
            // Leave handles bar 0 alone, so the other two bars of this scene are sent down here.
            r.bar_steps[1] = r.bar_steps[2] = kBarFall;
            Leave(CH7);
            Go(35);
        }
        break;
    case 35:
        // The sprites take the first 32 frames to go; the camera travels in the second 32, before
        // scene 7 is set up.
        if (f == kLeaveFrames) Camera(5);
        if (f >= 2 * kLeaveFrames) {
            Reset();
            Go(36);
        }
        break;
    // scenes 7, 8 and 9
    case 36:
    case 41:
    case 45:
        StepsAfterCue(CH2, 0, CH3);
        // 36 + 32 = 68, when ch3 has reached full.
        if (f >= 68) Go(opening_state + 1);
        break;
    case 37:
    case 42:
    case 46:
        if (Cue()) {
            Leave(CH3);
            // Dims the menu object the finished scene was about: L4 after scene 7, L5 after 8, L6
            // after 9.
            r.light_steps[opening_state == 37 ? L4 : opening_state == 42 ? L5 : L6] = -128;
            Go(opening_state + 1);
        }
        break;
    case 38:
        if (f >= kLeaveFrames) {
            Camera(6);
            Go(40);   // through 39
        }
        break;
    case 40:
        if (f >= kLeaveFrames) {
            Reset();
            Go(41);
        }
        break;
    case 43:
        if (f >= kLeaveFrames) {
            Camera(7);
            Go(44);
        }
        break;
    case 44:
        if (f >= kLeaveFrames) {
            Reset();
            Go(45);
        }
        break;
    case 47:
        if (f >= kLeaveFrames) {
            r.bar_levels[0] = 256;
            r.bar_fractions[0] = kBarTop;
            r.channel_steps[CH2] = kSpriteStep;
            // 128 equals the level Fixed used for sprites 13 and 14. They pass from fixed drawing
            // to ch1 without a dip, and the bar starts fully unrolled in the same place.
            r.channels[CH1] = kChannelTop;
            r.channels[CH2] = 0;
            r.light_levels[L7] = 0;
            r.light_steps[L7] = 128;
            // A jump, not a travel: the light of scene 9 has faded out, and L7 starts from 0.
            CameraAt(8);
            Go(48);
        }
        break;
    // scene 10
    case 48:
        if (f >= kLeaveFrames) Go(49);
        break;
    case 49:
        if (Cue()) {
            Leave(CH2);
            r.light_steps[L7] = -128;
            Go(50);
        }
        break;
    case 50:
        if (f >= kLeaveFrames) {
            CameraAt(9);
            view_record.position.pitch = 1024;
            view_record.position.yaw = view_record.position.roll = 0;
            r.channels[CH1] = 0;
            r.channel_steps[CH1] = 8;
            // Brings the last picture up from dark in 256 / 8 = 32 frames; EveryFrame draws the
            // tile and the flag while fade_level is not 0.
            r.fade_step = 8;
            Go(51);
        }
        break;
    // scene 11: the last picture
    case 51:
        if (f >= kLeaveFrames) Go(52);
        break;
    case 52:
        if (Cue()) {
            // The same value START sets, so SkipAndEnd finishes the show from the next frame on,
            // by the one path out.
            screen_fade = kFadeStep;
            Go(53);
        }
        break;
    default:
        break;
    }
}

// ---- every frame of the show ----

// A value moving by its step inside [0, top]; the step ends at either end.
void Move(int16_t &value, int16_t &step, int32_t top) {
    if (step == 0) return;
    int32_t v = value + step;
    // The end values count as arrival. With top 128, 124 + 4 becomes 128 and the step 0; a fall
    // from 4 ends at 0 in the same way.
    if (v <= 0 || v >= top) {
        v = v <= 0 ? 0 : top;
        step = 0;
    }
    value = (int16_t)v;
}

void MoveLevels() {
    OpeningRecord &r = Rec();
    for (int32_t c = 0; c < OPENING_CHANNELS; c++) Move(r.channels[c], r.channel_steps[c], kChannelTop);
    Move(r.fade_level, r.fade_step, kFadeInTop);
    for (int32_t b = 0; b < 3; b++) {
        int16_t &step = r.bar_steps[b];
        // The sign picks the value: positive unrolls the length towards 4096, negative lowers the
        // brightness. The large top is just out of reach for a falling value.
        if (step > 0) Move(r.bar_fractions[b], step, kBarTop);
        else if (step < 0) Move(r.bar_levels[b], step, 0x7FFF);
    }
    // The light arrays share the channels' count, so a change of OPENING_CHANNELS has to fit both.
    for (int32_t l = 0; l < OPENING_CHANNELS; l++) Move(r.light_levels[l], r.light_steps[l], kLightTop);
}

// The camera 1/32 of the way further from the previous key to the current
// one, through the GTE's interpolation.
void Travel() {
    OpeningRecord &r = Rec();
    if (r.camera_travel == 0) return;
    // Stepped before use: the first frame already moves 128 / 4096 of the way, and the last has 0
    // left and lands exactly on the key.
    r.camera_travel = (int16_t)(r.camera_travel - kTravelStep);
    int32_t k = r.camera_key;
    // Keeps k - 1 and k inside the key table.
    if (k < 1) k = 1;
    if (k >= OPENING_KEYS) k = OPENING_KEYS - 1;
    const int32_t *from = opening_keys[k - 1], *to = opening_keys[k];
    // IR0 is the part of the way covered, 4096 being all of it. With 2048, a camera going from x 0
    // to 320 stands at 160.
    Nubo_GteWriteData(GTE_IR0, (uint32_t)(kTravel - r.camera_travel));
    for (uint32_t i = 0; i < 3; i++) {
        Nubo_GteWriteData(GTE_IR1 + i, (uint32_t)from[i]);
        Nubo_GteWriteControl(GTE_RFC + i, (uint32_t)to[i]);
    }
    Nubo_GteCommand(GTE_INTPL);
    ViewPosition &v = view_record.position;
    v.x = (int16_t)Nubo_GteReadData(GTE_IR1);
    v.y = (int16_t)Nubo_GteReadData(GTE_IR2);
    v.z = (int16_t)Nubo_GteReadData(GTE_IR3);
}

void DrawObjects() {
    OpeningRecord &r = Rec();
    opening_objects.light_bases[0] = r.light_matrix;
    opening_objects.light_bases[1] = r.light_matrix;
    uint16_t turning = 0;
    static const int32_t kSpinGroups[3][2] = {{0, 1}, {2, 3}, {4, 7}};
    for (int32_t g = L1; g <= L3; g++) {
        // A dark group is neither drawn nor able to set turning.
        if (r.light_levels[g] == 0) continue;
        set_opening_light(r.light_levels[g]);
        for (int32_t n = kSpinGroups[g][0]; n <= kSpinGroups[g][1]; n++)
            if (draw_spin_object(n, (r.turn_flags >> n) & 1)) turning = 1;
    }
    for (int32_t g = L4; g <= L6; g++) {
        if (r.light_levels[g] == 0) continue;
        set_opening_light(r.light_levels[g]);
        const MenuObjectRow &o = kMenuObjects[g - L4];
        const SVECTOR angles = {0, 0, 0, 0};
        const int32_t position[3] = {o.x, kMenuObjectY, kMenuObjectZ};
        draw_menu_object(o.model, &angles, position);
    }
    if (r.light_levels[L7] != 0) {
        set_opening_light(r.light_levels[L7]);
        draw_spin_window();
    }
    // States 15 and 23 read this in the next frame's script, as the script runs before the
    // drawing.
    r.turning = turning;
    for (int32_t n = 0; n < OPENING_OBJECTS; n++) r.turn_angles[n] = opening_objects.angles[n];
}

void EveryFrame() {
    OpeningRecord &r = Rec();
    ++r.scene_frame;
    ++r.show_frame;
    prim_cursor = (uint8_t *)prim2d_page(ot_entry(cur_ot, OT_ENTRIES, 1), prim_cursor, kShowMode);
    // Levels and camera move first, so that the matrix and the objects below use this frame's
    // values.
    MoveLevels();
    Travel();
    camera_update_matrix_tall();
    setup_viewport(kShowView);
    SetGeomOffset(160, Japanese() ? 176 : 192);
    r.turning = 0;
    DrawObjects();
    if (r.fade_level != 0) {
        // The tile subtracts, so the level is turned round: fade_level 8 darkens by 248, and 256
        // by nothing.
        int32_t level = kFadeInTop - r.fade_level;
        level = level < 0 ? 0 : level > kFadeInTop ? kFadeInTop : level;
        prim_cursor = (uint8_t *)add_screen_fade(ot_entry(cur_ot, OT_ENTRIES, 0), level, kFadeInPage);
        draw_wave_flag(0, ot_entry(cur_ot, OT_ENTRIES, 1), 1);
    }
    // The window is told to open at once and the caption stays at text 0, whatever TakeCue has
    // counted.
    if (!Japanese()) {
        if (area_window_count > 0) area_window_pool[0].start = 1;
        menu_help_text.text_id = 0;
    }
    update_area_window(0);
    if (area_window_count > 0)
        update_help_text(area_window_pool[0].x0 + 10, area_window_pool[0].y0 + 40, &menu_help_text);
    update_ui_frame(0x1001C);
}

// START, the fade and the way out to the hub; true once the hub is entered.
bool SkipAndEnd() {
    if (screen_fade == 0 && (pad_records[0].pressed & PAD_START)) screen_fade = kFadeStep;
    // True for a single frame, as the fade grows by 4 below, so the music fade is started once
    // whether START or the last cue began it.
    if (screen_fade == kFadeStep) cd_music_fade(0, kMusicFadeFrames);
    // Levels 4 to 252 are drawn over 63 frames; the next call finds 256 and leaves.
    if (screen_fade > kFadeEnd) {
        load_script = kHubScript;
        message_set = 0;
        enter_job(kHubJob);
        return true;
    }
    if (screen_fade > 0) {
        prim_cursor = (uint8_t *)add_screen_fade(ot_entry(cur_ot, OT_ENTRIES, 0), screen_fade, kFadePage);
        screen_fade = (int16_t)(screen_fade + kFadeStep);
    }
    return false;
}

// ---- loading ----

// The opening's file: five offsets, then the model block of relocation slot
// 4, the lit model of the window and two pictures. An offset outside the
// file ends the program naming it; the lit model is drawn only when it
// passes its check.
void InstallFile(int32_t bytes) {
    const LoadedFile file = {cd_read_ptr, (size_t)bytes, get_pack_file_no(0, OPENING_FILE)};
    uint8_t *parts[OPENING_FILE_OFFSETS];
    for (int32_t k = 0; k < OPENING_FILE_OFFSETS; k++) parts[k] = file_offset_part(file, k);
    reloc_block(parts[1], 4, file);
    // The check returns null for a good model. A rejected one leaves extra_model null with size 0.
    const bool sound = validate_lit_model(parts[2], file_rest(file, parts[2])) == nullptr;
    extra_model = sound ? parts[2] : nullptr;
    extra_model_bytes = sound ? file_rest(file, parts[2]) : 0;
    load_file_image(parts[3], file);
    load_file_image(parts[4], file);
    // Moves the read pointer past the file, rounded up to 8 bytes (1001 becomes 1008), so that
    // later loads do not overwrite the parts still in use.
    cd_read_ptr = work_room(cd_read_ptr, (size_t)bytes, "the opening's file") + (((size_t)bytes + 7) & ~(size_t)7);
}

// One step per call; a step whose read or load is not finished leaves opening_state alone and is
// tried again next frame.
void Load() {
    switch (opening_state) {
    case 0:
        cd_read_ptr = screen_mark;
        clear_screen_state();
        screen_transition.state = TRANSITION_DONE;
        init_memory_pools();
        reset_job_counters();
        message_set = kCaptionSet;
        init_area_window(0, 12, 304, 296, 88, 0, 0);
        menu_help_text.window = 0;
        menu_help_text.text_id = 0;
        menu_help_text.shown_id = -1;
        opening_state = 1;
        break;
    case 1:
        if (cd_read_file(get_pack_file_no(0, OPENING_FILE), cd_read_ptr)) opening_state = 2;
        break;
    case 2: {
        const int32_t bytes = cd_read_bytes();
        if (bytes == 0) break;
        InstallFile(bytes);
        opening_state = 3;
        break;
    }
    case 3:
        if (!load_messages()) break;
        loader_step = 0;
        cd_music_init();
        cd_music_select(0, 0);
        cd_music_play(0);
        init_intro_scene();
        opening_objects = OpeningObjects{};
        opening_state = 4;
        break;
    case 4: {
        // The show waits for its music; a disc without the music stream
        // shows it silent rather than waiting for ever.
        if (cd_music_position() < 0 && cd_music_found()) break;
        OpeningRecord &r = Rec();
        r.logo_zoom = kZoomStart;
        // The logo stands at full level from the first frame. These starting values come after
        // init_intro_scene in state 3, which sets up the scene before them.
        r.channels[CH1] = kChannelTop;
        r.channels[CH2] = 0;
        r.scene_frame = r.show_frame = 0;
        g_local.cue_table = opening_cues[video_60hz ? 1 : 0];
        r.cue = g_local.cue_table;
        opening_state = 5;
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" {

int32_t opening_state;

// Row 0 is for the slower rate, row 1 for 60 Hz. Both mark the same moments of the music: 723 /
// 602 and 5470 / 4558 are both about 1.2. Values must rise along a row, since a cue already passed
// is taken at once.
const int16_t opening_cues[2][OPENING_CUE_ROWS] = {
    {602, 785, 969, 1152, 1335, 1608, 1975, 2350, 2556, 2881, 3177, 3563, 3725, 3887, 4050, 4275, 4558},
    {723, 943, 1163, 1383, 1603, 1930, 2371, 2820, 3068, 3458, 3813, 4276, 4470, 4665, 4860, 5130, 5470},
};

void opening_init(void) {
    vsync_target = 128;
    screen_fade = 0;
    opening_state = 0;
    // The show takes START alone, which skips it; the guide, left as the
    // screen before it set it (the grand prix's menu takes both buttons),
    // names neither Circle nor Cross.
    set_menu_guide(0, 0, 0);
    SetDispMask(1);
    enter_job(kShowJob);
}

void opening_sequence(void) {
    if (opening_state > 4) {
        // The next job has been entered, so nothing more of the show may run in this call.
        if (SkipAndEnd()) return;
    }
    if (opening_state <= 4) {
        Load();
        // When state 4 moves on to 5, the call continues and shows the first frame at once.
        if (opening_state <= 4) return;
    }
    Script();
    // Uses the state the script has just left behind, so a new scene is drawn in the very frame it
    // is set up.
    DrawScene(SceneOf(opening_state));
    EveryFrame();
}

} // extern "C"
