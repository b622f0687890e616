// What the racing modes' race frames share: the timings at 60 and 50 Hz,
// the pause input with its guard, the fade-in and flash of the start, the
// background clearing of both frame halves, the end fade and the speed the
// HUD shows. Each mode's frame is in its own module.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The race frames' timings, in race frames, by video rate. */
typedef struct RaceFrameTimings {
    int32_t countdown;      /* ModeFrame at which the countdown begins */
    int32_t start;          /* ModeFrame at which the race starts (phase 2) */
    int32_t fade_in;        /* the start darkens while ModeFrame is below this */
    int32_t flash;          /* ... and brightens while it is above this */
    int32_t end_fade;       /* the end fade steps from fade_timer below this */
    int32_t time_up_fade;   /* fade_timer when the race time runs out */
    int32_t time_up_sound;  /* frames of the sound fade then */
    int32_t finish_fade;    /* fade_timer when a car finishes (versus, extra trial) */
} RaceFrameTimings;

enum {
    RACE_PAUSE_GUARD = 15,  /* frames in which START is not taken again */
    FADE_DARKEN = 69,       /* add_screen_fade page: subtractive, towards black */
    FADE_BRIGHTEN = 37,     /* additive, towards white */
    REPLAY_AFTER_RACE = 0x0115, /* job 1.21 */
};

/* The timings of the running video rate. */
const RaceFrameTimings *race_frame_timings(void);

/* The pause input of a race frame for game kind `kind`: in phases 1 and 2 a
   START newly pressed on pad 1 flips the pause (sounds paused and the panel
   at its first row; or the panel's choice acted on and the sounds resumed)
   unless fade_timer still guards the last flip, which it counts down; in
   every other case up to phase 3 fade_timer counts down. Returns
   race_paused. */
int32_t race_frame_pause(int32_t kind);

/* Background clearing of both frame halves on or off. */
void race_frame_background_clear(int32_t on);

/* The opening letterbox of a single race view in phase 0: the picture
   between bands of letterbox_height lines (a drawing area just after the
   view's own, at the table's entry OT_FIRST - 1, and the full screen's again
   at `full_area_entry`), background clearing on; letterbox_height closes by
   16 lines a frame and, once closed, clearing goes off. */
void race_frame_letterbox(P_TAG *table, int32_t full_area_entry);

/* The start of time attack, versus and extra trial in phase 0 below the
   countdown: the darkening fade-in (background clearing on), the flash
   (background clearing off when `flash_clears_off`), then a full-screen
   drawing area; drawn after entry 0 of `table`. */
void race_frame_start_fades(P_TAG *table, int32_t flash_clears_off);

/* One step of the end fade, in phases above 3: fade_timer counts down to
   the end fade's first level; below it the fade of level (L - fade_timer)
   x 10 in `mode` is drawn after entry 0 of `table` (with a full-screen
   drawing area when `area` is set) while fade_timer counts down to 0.
   Returns 1 on the frame the fade is over (fade_timer at 0), else 0. */
int32_t race_frame_end_fade(P_TAG *table, int32_t mode, int32_t area);

/* The speed the HUD shows for a car: its speed x 10 / 73. */
int32_t race_frame_shown_speed(const car_record *car);

/* 1 when the car faces against the race: its wrong-way flag differs from
   ReverseCourse. */
int32_t race_frame_wrong_way(const car_record *car);

#ifdef __cplusplus
}
#endif
