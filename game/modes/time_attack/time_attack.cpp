// The time attack module: course and car choice, the race frame against the
// clock, the records and the results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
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
struct TimeAttackState {
};

TimeAttackState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int32_t kAbandonFade[2] = {75, 90};   // fade_timer when a run is abandoned, 50 and 60 Hz
constexpr int32_t kAbandonSound[2] = {71, 86};  // frames of its sound fade

void DrawHud(car_record &car) {
    draw_hud_lap_list();
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    link_hud_sprites(GameModeType);
}

void DrawCourse() {
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
}

// Paused: the panel over the held picture, the rear mirror with it.
void Paused(car_record &car) {
    setup_viewport(VIEW_FULL_SCREEN);
    race_pause_menu(GameModeType);
    --ModeFrame;
    draw_hud_lap_split(1);
    draw_pause_menu(&cur_frame->ot[0][0], pause_choice);
    draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
    DrawHud(car);
    camera_update_matrix();
    draw_cars(0);
    DrawCourse();
    race_rear_mirror(ScreenFrame);
}

// The run is abandoned when the car faces the wrong way before it first
// crosses the line, or has backed a whole lap length behind it.
bool Abandoned(const car_record &car) {
    return (car.lap_count == 0 && race_frame_wrong_way(&car)) || car_progress(&car) <= -lap_length;
}

} // namespace

extern "C" void time_attack_snapshot(void) { snapshot_module(&g_snapshot, "time_attack"); }

extern "C" void time_attack_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    const int32_t rate = video_60hz ? 1 : 0;
    car_record &car = player_cars[0];
    P_TAG *const table = cur_frame->ot[0];
    ++ModeFrame;
    if (race_frame_pause(GameModeType)) {
        Paused(car);
        return;
    }
    ++ScreenFrame;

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
    if (race_phase > 3 && race_frame_end_fade(table, race_phase == 4 ? FADE_BRIGHTEN : FADE_DARKEN, 1)) {
        if (race_phase == 4)
            enter_job(REPLAY_AFTER_RACE);
        else
            race_finish();
    }

    race_lap_times(&car);
    draw_hud_lap_split(0);
    if (race_phase >= 1 && race_phase <= 3 && Abandoned(car)) {
        race_phase = 5;
        screen_fade = (int16_t)kAbandonFade[rate];
        sound_fade(0, kAbandonSound[rate]);
    }
    race_sort_order();
    if (race_phase <= 3) {
        draw_start_signal(&table[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_final_lap_cue(&car);
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    race_update(GameModeType);
    track_objects_update(0);
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    draw_cars(0);
    if (race_phase <= 3 && race_frame_wrong_way(&car)) draw_hud_label(0);
    DrawCourse();
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}
