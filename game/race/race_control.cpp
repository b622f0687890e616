// Race control (see the header): the race start by game kind, the start
// sequence, the pause panel and leaving, and the engine-sound plan.
#include "game/race/race_control.h"

#include <string.h>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/player_car.h"
#include "game/race/race_intro.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/race_setup.h"
#include "game/race/replay_input.h"
#include "game/race/small_routines.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/prim2d.h"
#include "frontend/startup.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
int32_t race_phase;
int32_t RaceTimeRemaining;
int32_t race_player_input;
int32_t view_toggle;
uint8_t race_paused;
int8_t pause_choice;
int32_t letterbox_height;
int32_t course_class_flag;
RaceIntroState race_intro;

const int8_t pause_limits[7] = {2, 1, 2, 2, 2, 2, 2};
const uint32_t leave_table[14] = {
    0x0134, 0x0117, 0x0117, 0x0103, 0x0125, 0x0117, 0x0125,
    0x0117, 0x0119, 0x0117, 0x0151, 0x0117, 0x0151, 0x0117,
};
}

namespace {

constexpr int32_t kFadePage = 0x45;   // subtractive blend: the fade darkens
// The close-in's held pose: the point's height over the car, the turn round
// the car, roll, the view's pitch (looking down) and the distance.
constexpr int32_t kClosePose[5] = {-240, -1024, 0, 512, 470};
constexpr int32_t kCloseDistance = 470;
constexpr int32_t kCloseScreen = 290;   // the race view's projection distance
constexpr int32_t kAmbientMax = 96;
constexpr int32_t kLeaveRows = 2;     // the rows past continue that the leave table holds

// The kind argument of the pause panel and leaving, as an index of their
// tables.
int32_t KindArgument(int32_t kind) {
    if (kind >= 0 && kind < GAME_KINDS) return kind;
    NUBO_LOGW("game kind %d is not a kind of race; taken as kind 0", (int)kind);
    return 0;
}

void EnterJob(uint32_t word) {
    job_mode = (uint16_t)((word >> 8) & 0xFF);
    job_state = (uint16_t)(word & 0xFF);
    job_arg = 0;
}

// The close-in's record, relative to the car: the point above the car (a
// height, quarter units, negative upwards), the turn round the car and the
// view's pitch downwards. The camera looks at the point from the distance
// along the view, so it comes down from over the car while it swings round
// it and the car stays in the picture. The record keeps the pitch turned
// round (camera_follow_point looks along its negative).
void SetCloseInCamera(int32_t height, int32_t turn, int32_t pitch) {
    FollowPoint &c = race_intro.camera;
    c.x = 0;
    c.y = height;
    c.z = 0;
    c.pitch = (int16_t)-pitch;
    c.yaw = (int16_t)turn;
    c.roll = 0;
    c.distance = kCloseDistance;
    c.screen_distance = kCloseScreen;
}

// The camera on the car (its quarter position and yaw) with the close-in's
// offsets.
void FollowCar(const car_record *car) {
    FollowPoint p = race_intro.camera;
    p.x += car->quarter_x;
    p.y += car->quarter_y;
    p.z += car->quarter_z;
    p.yaw = (int16_t)(car->yaw + p.yaw);
    camera_follow_point(&p);
}

// The end step of the scripted intro: the largest key time of keys 1 to 14,
// in frames.
int32_t ScriptedEndStep(int32_t ticks) {
    const uint8_t *keys = common_record.intro_keys;
    int32_t end = 0;
    for (int32_t i = 1; i <= 14; ++i) {
        IntroKey k;
        memcpy(&k, keys + (int64_t)INTRO_KEY_BYTES * i, sizeof k);
        if (k.time > end) end = k.time;
    }
    return (int32_t)((int64_t)end * ticks);
}

} // namespace

extern "C" void race_setup(void) {
    const int32_t kind = race_kind_index();
    if (kind == 4) {
        serial_link_sio_open();
        serial_link_session_start(LINK_BAUD);
    }
    DrawSync(0);
    apply_button_layouts();
    race_init(kind);
    race_player_input = kind == 0 || kind == 1 || kind == 6 || (kind == 4 && LinkPlayerCount == 2) ? 1 : 0;
    if (kind != 5) {
        for (int32_t port = 0; port < 2; ++port) {
            car_record &car = player_cars[port];
            if (car.flags == 0) continue;
            dial_hold_start(port);
            car.flags ^= CAR_FLAG_PLAYER_CAR;
        }
    }
    init_course_view();
    setup_draw_context(5);
    const int32_t third = lap_length / 3;
    checkpoint_marks[0] = third;
    checkpoint_marks[1] = 2 * third;
    checkpoint_marks[2] = lap_length;
    checkpoint_index = 2;
    split_times[0] = split_times[1] = 0;
    split_times[2] = -1;
    const CourseLapRecord attack = course_lap_record(0);
    memcpy(reference_splits, attack.splits, sizeof reference_splits);
    race_phase = saved_race_phase;
    if (kind == 0 || kind == 1) {
        const CourseLapRecord record = kind == 0 ? attack : course_lap_record(1);
        best_lap_time = record.best_lap;
        NumLaps = record.laps;
    } else if (kind == 6) {
        NumLaps = attack.laps;
    }
    if (NumLaps < 1 || NumLaps > RACE_LAPS) {
        NUBO_LOGW("a race of %d laps; held to 1..%d", (int)NumLaps, (int)RACE_LAPS);
        NumLaps = NumLaps < 1 ? 1 : RACE_LAPS;
    }
    memset(lap_frames, 0, sizeof lap_frames);
    for (int32_t &t : lap_times) t = -1;
    TotalRaceTime = -1;
    memset(&race_intro, 0, sizeof race_intro);
    course_class_flag = CourseIndex == 2 || CourseIndex == 3 || CourseIndex == 4 || CourseIndex == 7;
    if (kind != 0 && kind != 5) init_mirror();
    else mirror_switch = 0;
    // Every race may draw a second view into ordering table 1: the rear-view
    // mirror, the lower half of a split screen with its HUD, signal and pause
    // panel, the link battle's end screens.
    second_ot_on = 1;
    view_toggle = 0;
    camera_update_matrix();
    init_hud_sprites(kind);
    init_hud_view(kind);
    ScreenFrame = 0;
    ModeFrame = 0;
    screen_fade = 0;
    race_paused = 0;
    pause_choice = 0;
    letterbox_height = region_id == 1 ? 120 : 128;
    const bool short_race = kind == 1 || kind == 6;
    RaceTimeRemaining = video_60hz ? (short_race ? 18000 : 54000) : (short_race ? 15000 : 45000);
    vsync_target = 384;
    clear_track_objects(0);
    memset(PlayerDisplayRpm, 0, sizeof PlayerDisplayRpm);
    memset(PlayerThrottleLoad, 0, sizeof PlayerThrottleLoad);
    RaceVoiceFlags = 0;
    sound_race_setup();
    cd_music_select(0, race_music.music_track);
    set_model_clut(10);   // the car part lists on (the race frames switch them off at the start)
}

extern "C" void race_init_with_next_job(void) {
    race_setup();
    setup_next_job = game_mode_kinds[race_kind_index()].race_job;
}

extern "C" void music_panel_start(void) { music_panel_counter = video_60hz ? 120 : 100; }

extern "C" int32_t race_intro_sequence(car_record *car) {
    RaceIntroState &s = race_intro;
    const bool ntsc = video_60hz != 0;
    const int32_t panel_steps = ntsc ? 14 : 11, n = ntsc ? 88 : 73, fade_from = ntsc ? 61 : 51;
    const int32_t cut = ntsc ? 30 : 25, ticks = ntsc ? 6 : 5;
    const int8_t saved[2] = {game_options.dialon[0][2], game_options.dialon[1][2]};
    const bool was_done = s.done != 0;

    if (!was_done) {
        for (int32_t ch = 0; ch < 4; ++ch) snd_channel_mute(ch, 1);
    }
    if (s.fading) {
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, 10 * s.fade_step, kFadePage);
        ++s.fade_step;
        s.ambient = s.ambient - 8 < 0 ? 0 : s.ambient - 8;
    } else {
        s.ambient = s.ambient + 8 > kAmbientMax ? kAmbientMax : s.ambient + 8;
    }
    set_stereo_loop_level(0, s.ambient, s.ambient);

    if (s.step >= 1 && s.step <= panel_steps) {
        if (s.step == 1) {
            music_panel_start();
            if (s.kind == INTRO_SCRIPTED) cd_music_play(1);
            s.saved_dial_force[0] = saved[0];
            s.saved_dial_force[1] = saved[1];
            game_options.dialon[0][2] = game_options.dialon[1][2] = 2;
        }
        char text[16];
        draw_music_panel(ntsc ? 540 : 450, text);
        const int32_t darkness = 256 - s.step * (256 / (panel_steps + 1));
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, darkness, kFadePage);
    }

    if (s.kind == INTRO_NONE) {
        s.kind = INTRO_CLOSE_IN;
        if (SelectionState.level >= 3 && common_record.intro_keys) {
            s.kind = INTRO_SCRIPTED;
            s.end_step = ScriptedEndStep(ticks);
        }
    }

    if (!was_done) {
        if (s.kind == INTRO_CLOSE_IN) {
            ++s.step;
            if (s.step >= n) {
                car->flags |= CAR_FLAG_PLAYER_CAR;
                s.done = 1;
                SetCloseInCamera(kClosePose[0], kClosePose[1], kClosePose[3]);
            } else {
                const int32_t turn = s.step * -2816 / n + 1536;
                SetCloseInCamera(s.step * 400 / n - 640, turn < -1024 ? -1024 : turn, s.step * -512 / n + 1024);
            }
            if (s.step >= fade_from) s.fading = 1;
            FollowCar(car);
        } else {
            race_intro_camera(&s.camera, s.step, 0);
            if ((pad_records[0].pressed & PAD_START) && s.step > cut && s.end_step > s.step + cut) {
                s.end_step = s.step + cut;
            }
            if (s.step >= s.end_step - cut && !s.fading) {
                s.fading = 1;
                cd_music_fade(0, ntsc ? 10 : 8);
            }
            ++s.step;
            if (s.step >= s.end_step) s.done = 1;
        }
    } else if (s.kind == INTRO_CLOSE_IN) {
        FollowCar(car);
    }

    int32_t result = 0;
    if (s.done) {
        if (s.done == 1) {
            for (int32_t ch = 0; ch < 4; ++ch) snd_channel_mute(ch, 0);
            snd_engine_start();
            if (s.kind == INTRO_SCRIPTED) {
                const int32_t chosen = SoundRecord.chosen_track;
                race_music.music_track = chosen >= 1 ? chosen + MUSIC_TRACK_BASE : psx_rand() % 14 + 11;
                cd_music_select(0, race_music.music_track);
                cd_music_play(1);
            }
        }
        s.done = 2;
        result = 2;
    }
    game_options.dialon[0][2] = saved[0];
    game_options.dialon[1][2] = saved[1];
    return result;
}

extern "C" void race_pause_menu(int32_t kind) {
    const int8_t limit = pause_limits[KindArgument(kind)];
    const uint16_t pressed = pad_records[0].pressed;
    if ((pressed & PAD_UP) && pause_choice > 0) {
        --pause_choice;
        play_se(0);
    } else if ((pressed & PAD_DOWN) && pause_choice < limit) {
        ++pause_choice;
        play_se(0);
    }
    // Both motors stop and each player car's Dialon holds, as at a race start.
    init_race_pads();
}

extern "C" void race_leave(int32_t kind) {
    const int32_t k = KindArgument(kind);
    int32_t choice = pause_choice;
    if (choice == 0) {
        screen_fade = 30;
        return;
    }
    if (choice < 0 || choice > kLeaveRows) {
        NUBO_LOGW("pause choice %d is not a row of the pause panel; the last row is taken", (int)choice);
        choice = kLeaveRows;
    }
    TotalRaceTime = -1;
    SelectionState.last_place = 0;   // the race's place value
    race_phase = 6;
    if (k == 1) {
        SelectionState.last_place = 9;   // retired
        order_slots[0].progress -= lap_length;
        if (choice == 1) race_finish();
        else EnterJob(leave_table[3]);
        return;
    }
    EnterJob(leave_table[choice + 2 * k - 1]);
}

extern "C" void race_sound_setup(void) {
    SoundState &s = SoundRecord;
    const int32_t kind = race_kind_index();
    s.race_bank_count = 5;
    s.phrases.selector = 1;
    s.engine_sets[1] = -1;
    s.engine_sets[2] = -1;
    s.two_player = 0;
    switch (kind) {
    case 2:
    case 3:
        s.engine_sets[0] = car_sound_set(0);
        s.engine_sets[1] = car_sound_set(1);
        s.two_player = 1;
        break;
    case 4: {
        const int32_t first = link_side != 0 ? 0 : 2;
        s.engine_sets[0] = car_sound_set(first);
        s.engine_sets[1] = car_sound_set(first + 1);
        s.two_player = 1;
        break;
    }
    case 6:
        s.engine_sets[0] = car_sound_set(0);
        s.engine_sets[2] = SelectedMakerIndex + 1;
        break;
    case 1:
    case 5:
        s.race_bank_count = 4;
        s.phrases.selector = 0;
        s.engine_sets[0] = car_sound_set(0);
        s.engine_sets[2] = 0;
        break;
    default:
        s.engine_sets[0] = car_sound_set(0);
        break;
    }
    // The race loader's four words: the bank count names the second bank
    // row (row 5 the voice bank of phrase table 1, row 4 that of table 0,
    // both in the voice bank's slot), and the three sets are the engine
    // files of the first car, the second car and the opponents.
    common_record.race_bank_row = s.race_bank_count;
    for (int32_t k = 0; k < 3; ++k) common_record.engine_files[k] = s.engine_sets[k];
}
