// The racing modes' shared race-frame steps (see mode_race.h).
#include "game/modes/mode_race.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"

namespace {

// Both rows keep roughly the same real time: the countdown at frame 75 of 50 Hz and at 90 of 60 Hz
// are both 1.5 seconds.
constexpr RaceFrameTimings kTimings[2] = {
    // countdown, start, fade-in, flash, end fade, time-up fade and sound, finish fade
    {75, 176, 25, 50, 25, 37, 33, 75},   // 50 Hz
    {90, 211, 30, 60, 30, 45, 41, 90},   // 60 Hz
};
constexpr int32_t kFadeStep = 10;        // fade level per frame of a fade
constexpr int32_t kScreenWidth = 320, kScreenHeight = 256;
constexpr int32_t kLetterboxStep = 16;  // lines a frame

void FullScreenArea(P_TAG *table) {
    prim_cursor = (uint8_t *)add_area(&table[0], prim_cursor, 0, 0, kScreenWidth, kScreenHeight);
}

} // namespace

extern "C" {

const RaceFrameTimings *race_frame_timings(void) { return &kTimings[video_60hz ? 1 : 0]; }

int32_t race_frame_pause(int32_t kind) {
    if ((race_phase == 1 || race_phase == 2) && (pad_records[0].pressed & PAD_START)) {
        // `screen_fade` doubles as the guard here: a START pressed while it is above 0 is dropped,
        // but that frame still counts it down.
        if (screen_fade <= 0) {
            screen_fade = RACE_PAUSE_GUARD;
            race_paused ^= 1;
            if (race_paused) {
                sound_pause_all();
                pause_choice = 0;
            } else {
                // The panel's choice is acted on before the sounds resume, and only on the flip
                // that ends the pause.
                race_leave(kind);
                sound_resume_all();
            }
        } else {
            --screen_fade;
        }
    } else if (race_phase <= 3 && screen_fade > 0) {
        --screen_fade;
    }
    return race_paused;
}

void race_frame_background_clear(int32_t on) {
    for (DrawBuffer &b : draw_buffer) b.draw_env.isbg = on ? 1 : 0;
}

void race_frame_letterbox(P_TAG *table, int32_t full_area_entry) {
    prim_cursor = (uint8_t *)add_area(&table[OT_FIRST - 1], prim_cursor, 0, letterbox_height, kScreenWidth,
                                      kScreenHeight - 2 * letterbox_height);
    prim_cursor = (uint8_t *)add_area(&table[full_area_entry], prim_cursor, 0, 0, kScreenWidth, kScreenHeight);
    race_frame_background_clear(1);
    letterbox_height -= kLetterboxStep;
    // Height 0 still gets one frame with clearing on: from 48 the calls draw 48, 32, 16 and 0, and
    // the fourth goes below zero and switches clearing off.
    if (letterbox_height < 0) {
        letterbox_height = 0;
        race_frame_background_clear(0);
    }
}

void race_frame_start_fades(P_TAG *table, int32_t flash_clears_off) {
    const RaceFrameTimings &t = *race_frame_timings();
    // At 60 Hz the level falls from 300 at frame 0 to 10 at frame 29; frames 30 to 60 draw no
    // fade, and the flash starts with 10 at frame 61.
    if (ModeFrame < t.fade_in) {
        prim_cursor = (uint8_t *)add_screen_fade(&table[0], (t.fade_in - ModeFrame) * kFadeStep, FADE_DARKEN);
        race_frame_background_clear(1);
    }
    if (ModeFrame > t.flash) {
        prim_cursor = (uint8_t *)add_screen_fade(&table[0], (ModeFrame - t.flash) * kFadeStep, FADE_BRIGHTEN);
        if (flash_clears_off) race_frame_background_clear(0);
    }
    FullScreenArea(table);
}

int32_t race_frame_end_fade(P_TAG *table, int32_t mode, int32_t area) {
    const int32_t l = race_frame_timings()->end_fade;
    // At 60 Hz a start at 90 passes 61 calls without drawing, then 29 down to 0 draw levels 10 to
    // 300. `screen_fade` stays at 0 after that, so further calls draw the last level and return 1
    // again.
    if (screen_fade >= l) {
        --screen_fade;
        return 0;
    }
    prim_cursor = (uint8_t *)add_screen_fade(&table[0], (l - screen_fade) * kFadeStep, mode);
    if (area) FullScreenArea(table);
    if (screen_fade > 0) {
        --screen_fade;
        return 0;
    }
    return 1;
}

// Multiplied first to keep precision, then cut to a whole number: 730 shows 100, and 100 shows 13.
int32_t race_frame_shown_speed(const car_record *car) { return car->speed * 10 / 73; }

int32_t race_frame_wrong_way(const car_record *car) { return car->wrong_way != ReverseCourse ? 1 : 0; }

} // extern "C"
