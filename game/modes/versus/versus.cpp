// The versus module: the two players' car and course choice, the split-screen
// race frame and the results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/versus/versus.h"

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
struct VersusState {
    // Both players' places at the end of a race: player 2's in the high half.
    uint32_t places;
    // Each view's camera, kept from one frame to the next.
    ViewPosition cameras[2];
};

VersusState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int32_t kPlayers = 2;
constexpr int32_t kFirstView = VIEW_UPPER_HALF;  // player 1 above, player 2 below
// The lap announcements played once a race, by phrase: the final lap and
// three, two and one laps before it.
constexpr int32_t kPhraseFinalLap = 15, kPhraseFinish = 19;
constexpr uint32_t kFinalLapAnnounced = 0x40000;
constexpr uint32_t kLapAnnounced[3] = {0x200, 0x400, 0x800};  // phrases 6, 7, 8

void DrawHud() {
    for (int32_t i = 0; i < kPlayers; ++i) {
        const car_record &car = player_cars[i];
        draw_hud_speed(race_frame_shown_speed(&car), i);
        draw_hud_rpm_digits(PlayerDisplayRpm[i], i);
        draw_hud_gear(car.gear, i);
        hud_position_digit(car.place, i);
        draw_time_left_view(RaceTimeRemaining, i);
        draw_hud_laps(i + 1, car.lap_count);
        draw_hud_course_map(i + 1);
        draw_steer_meter(&cur_frame->ot[1][0], i + 1);
        hud_final_lap_mark(i + 1);
    }
    draw_split_divider(0);
    draw_hud_frame(2);
    link_hud_sprites(2);
}

// Player i's view: its own camera, the course and cars from it.
void DrawView(int32_t i, bool engine) {
    car_record &car = player_cars[i];
    setup_viewport(kFirstView + i);
    view_record.position = g_state.cameras[i];
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    g_state.cameras[i] = view_record.position;
    draw_cars(kFirstView + i);
    if (car.wrong_way) draw_hud_label(i + 1);
    render_race_course(kFirstView + i);
    draw_track_objects(0);
    draw_course(kFirstView + i);
    track_objects_update(0);
    if (engine) snd_channel_set_engine(PlayerDisplayRpm[i], PlayerThrottleLoad[i], i);
}

} // namespace

extern "C" void versus_snapshot(void) { snapshot_module(&g_snapshot, "versus"); }

extern "C" void versus_lap_step(car_record *car) {
    const int64_t lap_end = (int64_t)lap_length * car->lap_count;
    if ((int64_t)car_progress(car) < lap_end || car->lap_count > NumLaps) return;
    const int32_t lap = ++car->lap_count;
    lap_cue_flag = 0;
    if (lap == NumLaps) save_car_states();
    if (lap > NumLaps && race_phase <= 3) {
        const RaceFrameTimings &t = *race_frame_timings();
        race_phase = 4;
        lap_cue_flag = -1;
        screen_fade = (int16_t)t.finish_fade;
        sound_fade(0, t.time_up_sound);
        TotalRaceTime = 0;
        sound_voice_queue(kPhraseFinish, 1);
    }
    if (lap == NumLaps) {
        if (!(RaceVoiceFlags & kFinalLapAnnounced)) {
            RaceVoiceFlags |= kFinalLapAnnounced;
            sound_voice_queue(kPhraseFinalLap, 0);
        }
    } else if (lap < NumLaps && lap > NumLaps - 4) {
        const int32_t phrase = lap - NumLaps + 9;  // 6, 7, 8
        const uint32_t bit = kLapAnnounced[phrase - 6];
        if (!(RaceVoiceFlags & bit)) {
            RaceVoiceFlags |= bit;
            sound_voice_queue(phrase, 0);
        }
    }
}

extern "C" void versus_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    P_TAG *const top = cur_frame->ot[1];  // the table drawn last, over both views
    ++ModeFrame;
    if (race_frame_pause(GameModeType)) {
        race_pause_menu(GameModeType);
        --ModeFrame;
        draw_pause_menu(&top[0], pause_choice);
        draw_start_signal(&top[0], ModeFrame);
        DrawHud();
        for (int32_t i = 0; i < kPlayers; ++i) DrawView(i, false);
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
    if (race_phase == 0 && ModeFrame < t.countdown) race_frame_start_fades(top, 0);
    if (race_phase == 0 && ModeFrame >= t.countdown) {
        race_phase = 1;
        snd_engine_start();
        reset_car_anims();
        set_model_clut(-1);
        race_frame_background_clear(0);
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&player_cars[0]);
        car_rev_limit(&player_cars[1]);
        cd_music_play(1);
        race_phase = 2;
    }
    if (race_phase > 3 && race_frame_end_fade(top, TotalRaceTime == -1 ? FADE_DARKEN : FADE_BRIGHTEN, 1)) {
        g_state.places = (uint32_t)(uint16_t)player_cars[1].place << 16 | (uint16_t)player_cars[0].place;
        if (race_phase == 4)
            enter_job(REPLAY_AFTER_RACE);
        else
            race_finish();
    }

    versus_lap_step(&player_cars[0]);
    versus_lap_step(&player_cars[1]);
    race_sort_order();
    // Only the two players rank: their places become 0 and 1 in their order.
    const bool second_ahead = player_cars[1].place < player_cars[0].place;
    player_cars[0].place = second_ahead ? 1 : 0;
    player_cars[1].place = second_ahead ? 0 : 1;
    race_update(GameModeType);
    if (race_phase <= 3) {
        draw_start_signal(&top[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    if (race_phase >= 1 && race_phase <= 3) DrawHud();
    for (int32_t i = 0; i < kPlayers; ++i) DrawView(i, true);
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}

extern "C" uint32_t versus_race_places(void) { return g_state.places; }
