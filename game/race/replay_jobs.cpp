// The after-race replay's jobs (see the header). Job 1.21 restores the cars
// saved when recording began and the race phase of that moment; job 1.22
// runs the race frame of the game kind from the recorded control records,
// fades in, lets the player skip, counts the laps itself and fades out into
// the results. The front end's replay hooks are asked at the start and at
// the end of the closing fade; without a hook table both calls are skipped.
#include "game/race/replay_jobs.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/track_object_draw.h"
#include "game/sound/sound.h"
#include "game/ui/afterimage.h"
#include "game/ui/prim2d.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"

extern "C" {
int32_t replay_camera_car;
}

namespace {

constexpr int32_t kFadePage = 0x45;          // subtractive blend: the fade darkens
constexpr int32_t kFullFade = 255;
constexpr int32_t kFadeStep = 10;            // brightness per frame of the fade-in and the closing fade
constexpr int32_t kFadeIn60 = 30, kFadeIn50 = 25;
constexpr int32_t kFinishFade60 = 90, kFinishFade50 = 75;
constexpr int32_t kSkipFade60 = 45, kSkipFade50 = 37;
constexpr int32_t kSkipSound60 = 41, kSkipSound50 = 33;
constexpr int32_t kSoundFadeLead = 4;        // the finish's sound is gone 4 frames before the picture
constexpr int32_t kBufferEndLead60 = 90, kBufferEndLead50 = 75;
constexpr int32_t kMusicStartFrame = 10;
constexpr int32_t kPlayerFlags = 15;         // a car whose flags word exceeds this is lap-checked
constexpr int32_t kDirectorMode = 2;         // the course's spots, each of its own kind
constexpr int32_t kCarsView = 6;
constexpr int32_t kCameraCarPeriod = 256;    // the versus camera car is chosen again every 256 frames

// The replay mark: a 76 x 12 sprite of the HUD's sheet, blinking.
constexpr int32_t kMarkX = 16, kMarkY = 16, kMarkW = 76, kMarkH = 12, kMarkU = 100, kMarkV = 192;
constexpr int32_t kMarkClut = 0x7EF8;        // the HUD sheet's CLUT (our choice)
constexpr int32_t kMarkBlinkStep = 128, kMarkBlinkMask = 0xF80;

int32_t FadeIn() { return video_60hz ? kFadeIn60 : kFadeIn50; }

void DrawFade(int32_t level) { prim_cursor = (uint8_t *)add_screen_fade(cur_ot, level, kFadePage); }

// In the versus kinds the camera follows the player car that is behind.
void ChooseCameraCar() {
    if (GameModeType == 2 || GameModeType == 3)
        replay_camera_car = car_progress(&player_cars[0]) < car_progress(&player_cars[1]) ? 1 : 0;
    else
        replay_camera_car = 0;
}

void StartFade(int32_t frames, int32_t sound_frames) {
    screen_fade = (int16_t)frames;
    sound_fade(0, sound_frames);
}

void DrawReplayMark() {
    if (rsin((int32_t)(replay_input_frame * kMarkBlinkStep) & kMarkBlinkMask) <= 0) return;
    const int32_t x = kMarkX + widescreen_edge_offset(-1);
    prim_cursor = (uint8_t *)add_sprite_raw(cur_ot, prim_cursor, x, kMarkY, kMarkW, kMarkH, kMarkU, kMarkV,
                                            kMarkClut);
}

void DrawView() {
    setup_viewport(VIEW_FULL_SCREEN);
    camera_director(kDirectorMode, &player_cars[replay_camera_car ? 1 : 0]);
    track_objects_update(0);
    camera_update_matrix();
    draw_cars(kCarsView);
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
}

} // namespace

extern "C" void replay_lap_check(void) {
    const bool ntsc = video_60hz != 0;
    for (int32_t slot = 0; slot < race_car_count(); ++slot) {
        car_record *car = race_cars[slot];
        if (!car || car->absent == -1 || car->flags <= kPlayerFlags) continue;
        const int64_t lap_end = (int64_t)car->lap_count * lap_length;
        if (car_progress(car) < lap_end || car->lap_count > NumLaps) continue;
        ++car->lap_count;
        if (car->lap_count > NumLaps && race_phase >= 1 && race_phase <= 3 && screen_fade < 0) {
            race_phase = 4;
            const int32_t fade = ntsc ? kFinishFade60 : kFinishFade50;
            StartFade(fade, fade - kSoundFadeLead);
        }
    }
    if (screen_fade >= 0) return;
    const uint32_t end = replay_input_end();
    const uint32_t lead = ntsc ? kBufferEndLead60 : kBufferEndLead50;
    if ((pad_records[0].edges[0] != 0) || replay_input_frame + lead >= end)
        StartFade(ntsc ? kSkipFade60 : kSkipFade50, ntsc ? kSkipSound60 : kSkipSound50);
}

extern "C" void job_replay_start(void) {
    if (job_hook && job_hook->replay_start) job_hook->replay_start();
    sound_race_start_engines();
    select_replay_music();
    DrawFade(kFullFade);
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_PLAY);
    race_phase = saved_race_phase;
    clear_track_objects(1);
    set_model_clut(10);   // the car part lists on, as the race set-up leaves them
    ChooseCameraCar();
    screen_fade = -1;
    job_mode = 1;
    job_state = 22;
    job_arg = 0;
}

extern "C" void job_replay_run(void) {
    ++ModeFrame;
    ++ScreenFrame;
    const int32_t fade_in = FadeIn();
    if ((int32_t)replay_input_frame < fade_in) DrawFade((fade_in - (int32_t)replay_input_frame) * kFadeStep);
    else replay_afterimage_toggle();
    if (replay_input_frame == kMusicStartFrame) cd_music_play(0);

    if (screen_fade >= 0) {
        if (screen_fade == 0) {
            sound_free_race_banks();
            if (job_hook && job_hook->replay_end && job_hook->replay_end() != 0) {
                DrawFade(kFullFade);
                return;
            }
            race_finish();
        }
        --screen_fade;
        if (screen_fade < fade_in) DrawFade((fade_in - screen_fade) * kFadeStep);
    }

    DrawReplayMark();
    replay_lap_check();
    race_update(GameModeType);
    if ((GameModeType == 2 || GameModeType == 3) && replay_input_frame % kCameraCarPeriod == 0) ChooseCameraCar();
    DrawView();
    if ((int32_t)replay_input_frame >= fade_in) prim_cursor = (uint8_t *)add_mask_bit();

    for (int32_t p = 0; p < 2; ++p) {
        snd_channel_set_engine(PlayerDisplayRpm[p], PlayerThrottleLoad[p], p);
        pad_clear_motor(p);
        pad_motor_off(p);
    }
}
