// The grand prix module: the information screen before a race, the race
// frame of a grand prix and its results.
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
#include "game/race/car_body.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"

namespace {

// The module's mutable static data.
struct GrandPrixState {
};

GrandPrixState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

// The worst place (0 = first) that still qualifies in the race frame, by
// grand prix level / 2.
constexpr int8_t kQualifyingPlaces[4] = {2, 1, 0, 0};
constexpr int32_t kLevels = 8;                // levels 0..7
constexpr int16_t kPlaceOut = 9;              // out of the ranking: lost on time
constexpr int32_t kLetterboxStep = 16;        // lines a frame
constexpr int32_t kScreenWidth = 320, kScreenHeight = 256;
constexpr int32_t kLetterboxEntry = OT_FIRST - 1;  // just after the view's own drawing area
constexpr int32_t kFullAreaEntry = 1;

// The player's place qualifies for this level of the grand prix; the level
// comes from a card or a replay, so it is held to the levels first.
bool Qualifies(int32_t place) {
    int32_t level = SelectionState.level;
    level = level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level;
    return place <= kQualifyingPlaces[level / 2];
}

void DrawHud(car_record &car) {
    draw_hud_lap_list();
    draw_time_left(RaceTimeRemaining);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(0);
    link_hud_sprites(GameModeType);
}

void DrawCourse() {
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
    race_rear_mirror(ScreenFrame);
}

void Paused(car_record &car) {
    race_pause_menu(GameModeType);
    --ModeFrame;
    draw_hud_lap_split(1);
    draw_pause_menu(&cur_frame->ot[0][0], pause_choice);
    draw_hud_lap_list();
    draw_time_left(RaceTimeRemaining);
    draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(0);
    link_hud_sprites(GameModeType);
    camera_update_matrix();
    draw_cars(0);
    DrawCourse();
}

// The letterbox of the start sequence: the picture between bands of
// region_word lines, which close by 16 lines a frame.
void Letterbox() {
    P_TAG *const table = cur_frame->ot[0];
    prim_cursor = (uint8_t *)add_area(&table[kLetterboxEntry], prim_cursor, 0, region_word, kScreenWidth,
                                      kScreenHeight - 2 * region_word);
    prim_cursor = (uint8_t *)add_area(&table[kFullAreaEntry], prim_cursor, 0, 0, kScreenWidth, kScreenHeight);
    race_frame_background_clear(1);
    region_word -= kLetterboxStep;
    if (region_word < 0) {
        region_word = 0;
        race_frame_background_clear(0);
    }
}

} // namespace

extern "C" void grand_prix_snapshot(void) { snapshot_module(&g_snapshot, "grand_prix"); }

extern "C" void grand_prix_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    car_record &car = player_cars[0];
    ++ModeFrame;
    setup_viewport(VIEW_FULL_SCREEN);
    if (race_frame_pause(GameModeType)) {
        Paused(car);
        return;
    }
    ++ScreenFrame;

    if (race_phase == 2 || race_phase == 3) {
        if (--RaceTimeRemaining <= 0) {
            race_phase = 5;
            car.place = kPlaceOut;
            order_slots[0].progress -= lap_length;
            screen_fade = (int16_t)t.time_up_fade;
            sound_fade(0, t.time_up_sound);
        }
    }
    if (race_phase == 0 && race_intro.done) {
        ModeFrame = ScreenFrame = t.countdown;
        snd_engine_start();
        race_phase = 1;
        car.flags |= CAR_FLAG_PLAYER_CAR;
        reset_car_anims();
        set_model_clut(-1);
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&car);
        race_phase = 2;
        cd_music_play(1);
    }
    if (race_phase > 3) {
        const bool qualifies = Qualifies(car.place);
        if (race_frame_end_fade(cur_frame->ot[0], qualifies ? FADE_BRIGHTEN : FADE_DARKEN, 0)) {
            SelectionState.last_place = (uint8_t)car.place;
            if (qualifies && race_phase == 4)
                enter_job(REPLAY_AFTER_RACE);
            else
                race_finish();
        }
    }

    race_lap_times(&car);
    if (race_phase <= 3) {
        draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_sort_order();
    race_final_lap_cue(&car);
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    race_update(GameModeType);

    if (race_phase == 0)
        race_intro_sequence(&car);
    else if (race_phase == 7)
        race_demo_car(&player_cars[1]);
    else
        camera_follow(&car);
    track_objects_update(0);
    camera_update_matrix();
    draw_cars(0);
    if (race_frame_wrong_way(&car)) draw_hud_label(0);
    DrawCourse();
    if (race_phase == 0) Letterbox();
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}
