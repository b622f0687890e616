// The link battle's race frame: one full-screen view of this console's car
// when two cars race, two split views of its two cars otherwise. Each frame
// takes the other console's packet, runs the race engine one frame in
// lockstep with it (or stands still when nothing new came), sends this
// console's controls and race flags, and draws the views and the HUD. A
// pause asked for on either console pauses both in the same frame.
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/modes/mode_race.h"
#include "game/modes/serial_link/serial_link_race.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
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
#include "game/ui/prim2d.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"
#include "sdk/libgpu.h"

namespace {

// By video rate: 50 Hz, 60 Hz.
struct LinkTimings {
    int32_t flash_from;     // the start's brightening fade from this ModeFrame
    int32_t countdown;      // phase 1 and the engines from this ModeFrame
    int32_t start;          // phase 2 from this ModeFrame
    int32_t end_fade;       // the end fade's first level
    int32_t finish_fade;    // fade_timer when the race is finished or the time is up
    int32_t finish_sound;   // frames of the sound fade at the finish
    int32_t time_up_sound;  // ... and when the time is up
};
constexpr LinkTimings kTimings[2] = {
    {50, 75, 176, 25, 75, 71, 33},
    {60, 90, 211, 30, 90, 86, 41},
};
const LinkTimings &Timings() { return kTimings[video_60hz ? 1 : 0]; }

constexpr int32_t kPairCars = 2;              // LinkPlayerCount of one car a console
constexpr int32_t kFadeStep = 10;
constexpr int32_t kScreenWidth = 320, kScreenHeight = 256;
constexpr int32_t kGuardAfterPause = 10;
constexpr int32_t kPhraseFinish = 19;
constexpr int32_t kLinkUpdate = 4;            // race_update's type of the link battle
constexpr int32_t kHudSprites = 3;
constexpr int32_t kFullAreaEntry = OT_FIRST;
constexpr int32_t kGrey = 8;
constexpr int32_t kLinesAfterRace = 3;        // data-terminal-ready and request-to-send

enum { kFlagPause = LINK_FLAG_PAUSE, kFlagUp = LINK_FLAG_MENU_UP, kFlagDown = LINK_FLAG_MENU_DOWN };

bool TwoViews() { return LinkPlayerCount > kPairCars; }
int32_t Side() { return link_side == 0 ? 0 : 1; }
bool Present(const car_record &car) { return car.absent != -1; }

void FullArea(P_TAG *table) {
    prim_cursor = (uint8_t *)add_area(&table[0], prim_cursor, 0, 0, kScreenWidth, kScreenHeight);
}

// Step 4: the start's brightening, the countdown and the start.
void StartSequence(P_TAG *table) {
    const LinkTimings &t = Timings();
    if (race_phase == 0 && ModeFrame > t.flash_from && ModeFrame < t.countdown) {
        prim_cursor = (uint8_t *)add_screen_fade(&table[0], (ModeFrame - t.flash_from) * kFadeStep, FADE_BRIGHTEN);
        FullArea(table);
    }
    if (race_phase == 0 && ModeFrame >= t.countdown) {
        race_phase = 1;
        snd_engine_start();
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        for (int32_t i = 0; i < 4; ++i)
            if (race_cars[i]) car_rev_limit(race_cars[i]);
        race_phase = 2;
        cd_music_play(1);
        screen_fade = 30;
    }
}

// The place store: each car's index in the race order as it stood when the
// race ended. Seats nobody took rank behind the cars that raced, so the two
// players take the first places, and every place goes to one car only (the
// place words of absent cars are never kept up).
void StorePlaces() {
    const int32_t cars = NumCars < (int32_t)LINK_CARS ? (int32_t)NumCars : (int32_t)LINK_CARS;
    for (int32_t i = 0; i < cars; ++i) serial_link_race.places[i] = (int16_t)i;
    for (int32_t place = 0; place < cars; ++place) {
        const OrderEntry *e = race_order[place];
        if (e && e->slot >= 0 && e->slot < cars) serial_link_race.places[e->slot] = (int16_t)place;
    }
}

// Step 5: the end fade; at its end the session closes and the race ends.
void EndFade(P_TAG *table) {
    if (race_phase < 4) return;
    if (!race_frame_end_fade(table, TotalRaceTime == -1 ? FADE_DARKEN : FADE_BRIGHTEN, 1)) return;
    serial_link_session_close();
    StorePlaces();
    race_finish();
    psx_comb_control(1, 1, kLinesAfterRace);
}

// Step 6: a lap for every car that reached the next lap's line; the last
// one finishes the race.
void Laps() {
    const LinkTimings &t = Timings();
    const int32_t cars = NumCars < 8 ? NumCars : 8;
    for (int32_t i = 0; i < cars; ++i) {
        car_record *car = race_cars[i];
        if (!car) continue;
        if ((int64_t)car_progress(car) < (int64_t)lap_length * car->lap_count || car->lap_count > NumLaps) continue;
        const int32_t lap = ++car->lap_count;
        if (lap == NumLaps) save_car_states();
        if (lap > NumLaps && race_phase < 4) {
            race_phase = 4;
            TotalRaceTime = 1;
            screen_fade = (int16_t)t.finish_fade;
            sound_fade(0, t.finish_sound);
            sound_voice_queue(kPhraseFinish, 1);
        }
    }
}

// Step 8: one frame of the race with the pair of inputs the two consoles
// share, or none when no new packet came. Returns false when the race was
// left from the pause panel (the frame ends there).
bool Lockstep(P_TAG *table) {
    LinkSession &ls = link_session;
    if (ls.link_rx_slot == ls.link_rx_prev_slot) {
        ls.link_local_flags = 0;
        return true;
    }
    const uint16_t pressed = pad_records[0].pressed;
    uint8_t flags = 0;
    if ((pressed & PAD_START) && screen_fade == 0) flags |= kFlagPause;
    if (pressed & PAD_UP) flags |= kFlagUp;
    if (pressed & PAD_DOWN) flags |= kFlagDown;
    ls.link_local_flags = flags;
    const uint8_t both = (uint8_t)(ls.link_local_flags_used | ls.link_remote_flags);
    if (race_phase >= 1 && race_phase <= 3) {
        if (both & kFlagPause) {
            race_paused ^= 1;
            if (!race_paused) {
                screen_fade = kGuardAfterPause;
                sound_resume_all();
                race_leave(GameModeType);
                if (pause_choice != 0) {
                    serial_link_session_close();
                    sound_all_off();
                    return false;
                }
            } else {
                sound_pause_all();
            }
            pause_choice = 0;
        } else if (screen_fade > 0) {
            --screen_fade;
        }
    }
    if (race_paused) {
        if ((both & kFlagUp) && pause_choice > 0) {
            --pause_choice;
            play_se(0);
        }
        if ((both & kFlagDown) && pause_choice < 2) {
            ++pause_choice;
            play_se(0);
        }
        draw_pause_menu(&table[0], pause_choice);
        init_race_pads();
    } else {
        ++ModeFrame;
        ++ScreenFrame;
        if (race_phase == 2 || race_phase == 3) {
            if (--RaceTimeRemaining < 1) {
                const LinkTimings &t = Timings();
                race_phase = 5;
                screen_fade = (int16_t)t.finish_fade;
                sound_fade(0, t.time_up_sound);
            }
        }
        race_update(kLinkUpdate);
    }
    ls.link_rx_prev_slot = ls.link_rx_slot;
    return true;
}

// Step 10: the start signal and the HUD.
void Hud(P_TAG *table) {
    if (race_phase >= 4) return;
    draw_start_signal(&table[0], ModeFrame);
    if (!race_paused) play_start_cues(ModeFrame);
    if (race_phase < 1) return;
    if (!TwoViews()) {
        const car_record &car = player_cars[0];
        if (Present(car)) {
            draw_hud_needle(PlayerDisplayRpm[0], 0);
            draw_hud_course_map(0);
            draw_hud_laps(0, car.lap_count);
            draw_steer_meter(&table[0], 0);
            draw_hud_speed(race_frame_shown_speed(&car), 0);
            draw_hud_gear(car.gear, 0);
            hud_position_digit(car.place, 0);
            draw_time_left_view(RaceTimeRemaining, 0);
            hud_final_lap_mark(0);
        }
        draw_hud_frame(0);
        link_hud_sprites(kHudSprites);
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        const car_record &car = player_cars[i];
        if (!Present(car)) {
            if (i == 1)
                prim_cursor = (uint8_t *)add_tile(&table[0], prim_cursor, 0, kScreenHeight / 2, kScreenWidth,
                                                  kScreenHeight / 2, kGrey, kGrey, kGrey);
            continue;
        }
        draw_hud_rpm_digits(PlayerDisplayRpm[i], i);
        draw_hud_course_map(i + 1);
        draw_hud_laps(i + 1, car.lap_count);
        draw_steer_meter(&table[0], i + 1);
        draw_hud_speed(race_frame_shown_speed(&car), i);
        draw_hud_gear(car.gear, i);
        hud_position_digit(car.place, i);
        draw_time_left_view(RaceTimeRemaining, i);
        hud_final_lap_mark(i + 1);
    }
    draw_split_divider(0);
    draw_hud_frame(2);
    link_hud_sprites(kHudSprites);
}

// Step 11: view v of this console's car v.
void View(int32_t v, int32_t base) {
    car_record &car = player_cars[v];
    if (!Present(car)) return;
    ViewPosition &camera = serial_link_race.cameras[v];
    view_record.position = camera;
    setup_viewport(base + v);
    if (race_phase == 0 && ModeFrame < Timings().countdown)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera = view_record.position;
    camera_update_matrix();
    draw_cars((1 - Side()) * 2 + 2 + v);
    if (car.hud_label && !race_paused) draw_hud_label(base ? v + 1 : 0);
    render_race_course(base + v);
    track_objects_update(0);
    draw_track_objects(0);
    draw_course(base + v); // by the view's own index, so the backdrop follows this view's car
    if (!base) {
        race_rear_mirror(ScreenFrame);
        if (race_phase == 0) race_frame_letterbox(cur_frame->ot[0], kFullAreaEntry);
    }
}

} // namespace

extern "C" void serial_link_update_race(void) {
    const bool two = TwoViews();
    P_TAG *const table = two ? cur_frame->ot[1] : cur_frame->ot[0];
    const int32_t base = two ? VIEW_UPPER_HALF : 0;
    SetDispMask(ModeFrame > 1 ? 1 : 0);
    set_model_clut(-1);
    serial_link_receive_step();
    StartSequence(table);
    EndFade(table);
    Laps();
    race_sort_order();
    if (!Lockstep(table)) return;
    serial_link_send_step();
    Hud(table);
    View(0, base);
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    serial_link_send_step();
    if (two) {
        View(1, base);
        snd_channel_set_engine(PlayerDisplayRpm[1], PlayerThrottleLoad[1], 1);
    }
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
    serial_link_check_errors();
}
