// The extra trial module: course and car choice, the race frame of a trial
// against the makers' cars and its results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/extra_trial/extra_trial.h"

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_race.h"
#include "game/race/camera.h"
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
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"

namespace {

// The module's mutable static data.
struct ExtraTrialState {
    // The player's place when the car finished (phase 4).
    int16_t place;
};

ExtraTrialState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int32_t kPhraseFinalLap = 15, kPhraseFinish = 19;

// The lap on which the race state is kept for the replay: the last, one
// earlier on courses 6 and 7.
int32_t FinalLap() { return CourseIndex == 6 || CourseIndex == 7 ? NumLaps - 1 : NumLaps; }

void DrawHud(car_record &car) {
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_time_left_view(RaceTimeRemaining, 0);
    draw_hud_laps(0, car.lap_count);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(1);
    draw_hud_frame(0);
    link_hud_sprites(4);
}

// The camera orbits the car during the start and follows it afterwards,
// paused or not; the objects advance after the course model.
void DrawView(car_record &car) {
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    draw_cars(0);
    if (car.wrong_way) draw_hud_label(0);
    render_race_course(0);
    track_objects_update(0);
    draw_track_objects(0);
    draw_course(0);
    race_rear_mirror(ScreenFrame);
}

} // namespace

extern "C" void extra_trial_snapshot(void) { snapshot_module(&g_snapshot, "extra_trial"); }

extern "C" void extra_trial_lap_step(car_record *car) {
    const int64_t lap_end = (int64_t)lap_length * car->lap_count;
    if ((int64_t)car_progress(car) < lap_end || car->lap_count > NumLaps) return;
    const int32_t lap = ++car->lap_count;
    lap_cue_flag = 0;
    if (lap == FinalLap()) save_car_states();
    if (lap > NumLaps && race_phase <= 3) {
        const RaceFrameTimings &t = *race_frame_timings();
        race_phase = 4;
        lap_cue_flag = -1;
        screen_fade = (int16_t)t.finish_fade;
        sound_fade(0, t.time_up_sound);
        TotalRaceTime = 0;
        sound_voice_queue(kPhraseFinish, 1);
    }
    if (lap == NumLaps)
        sound_voice_queue(kPhraseFinalLap, 0);
    else if (lap < NumLaps && lap > NumLaps - 4)
        sound_voice_queue(lap - NumLaps + 9, 0);  // 6, 7, 8
}

extern "C" void extra_trial_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    car_record &car = player_cars[0];
    P_TAG *const table = cur_frame->ot[0];
    ++ModeFrame;
    setup_viewport(VIEW_FULL_SCREEN);
    if (race_frame_pause(GameModeType)) {
        race_pause_menu(GameModeType);
        --ModeFrame;
        draw_pause_menu(&table[0], pause_choice);
        draw_start_signal(&table[0], ModeFrame);
        DrawHud(car);
        DrawView(car);
        return;
    }
    ++ScreenFrame;

    if (race_phase == 2 || race_phase == 3) {
        if (--RaceTimeRemaining <= 0) {
            race_phase = 5;
            screen_fade = (int16_t)t.time_up_fade;
            sound_fade(0, t.time_up_sound);
        }
    }
    if (race_phase == 0 && ModeFrame < t.countdown) race_frame_start_fades(table, 1);
    if (race_phase == 0 && ModeFrame >= t.countdown) {
        race_phase = 1;
        snd_engine_start();
        reset_car_anims();
        set_model_clut(-1);
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&car);
        cd_music_play(1);
        race_phase = 2;
    }
    if (race_phase > 3) {
        const bool first = car.place == 0;
        const int32_t mode = TotalRaceTime != -1 && first ? FADE_BRIGHTEN : FADE_DARKEN;
        if (race_frame_end_fade(table, mode, 1)) {
            if (race_phase == 4) g_state.place = car.place;
            if (race_phase == 4 && first)
                enter_job(REPLAY_AFTER_RACE);
            else
                race_finish();
        }
    }

    extra_trial_lap_step(&car);
    race_sort_order();
    if (race_phase <= 3) {
        draw_start_signal(&table[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_final_lap_cue(&car);
    race_update(GameModeType);
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    DrawView(car);
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}

extern "C" int16_t extra_trial_race_place(void) { return g_state.place; }
