// Race control: the phase of the running race, which every race routine reads,
// the race time left, the race start by game kind, the grand prix's start
// sequence, the pause panel's choice and what leaving the race does, and the
// race's engine-sound plan.
#pragma once

#include <stdint.h>

#include "game/race/camera.h"
#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 idle, 1 countdown, 2-3 racing, 4 finished, 5 goal sequence, 6 leaving,
   7 grand-prix demonstration drive. */
extern int32_t race_phase;
/* Race time left in frames; the link lobby counts its time-out in it. */
extern int32_t RaceTimeRemaining;
/* 1 while the player cars' places on the course set the sound's reverb
   (set by the race set-up by game kind). */
extern int32_t race_player_input;
/* Flipped (bit 0x100) with a player car's in-car view. */
extern int32_t view_toggle;
/* 1 while the pause panel is up (the race frames flip it with Start). */
extern uint8_t race_paused;
/* The pause panel's highlighted row, 0 = continue. */
extern int8_t pause_choice;
/* The height of the black bands above and below the picture while the
   grand prix starts: 128, 120 in the Japanese layout; the bands close to 0. */
extern int32_t letterbox_height;
/* 1 on courses 2, 3, 4 and 7. */
extern int32_t course_class_flag;

/* Per game kind the pause choice's upper limit. */
extern const int8_t pause_limits[7];
/* Where leaving goes, by choice + 2 x kind - 1: job state in the low byte,
   job mode in the next. */
extern const uint32_t leave_table[14];

/* The grand prix's start sequence. */
typedef struct RaceIntroState {
    int32_t step;
    int32_t kind;             /* 0 not chosen, 1 scripted course intro, 2 camera close-in */
    int32_t end_step;
    int32_t done;             /* 0, 1 done this frame, 2 done */
    int32_t fading;
    int32_t fade_step;
    int32_t ambient;          /* 0..96 */
    FollowPoint camera;       /* the close-in's camera record */
    int8_t saved_dial_force[2];
} RaceIntroState;
extern RaceIntroState race_intro;

enum {
    INTRO_NONE = 0,
    INTRO_SCRIPTED = 1,
    INTRO_CLOSE_IN = 2,
};

/* Starts the now-playing panel's animation. */
void music_panel_start(void);
/* One step of the start sequence for the player's car: 0 while it runs, 2
   on the frame it ends and afterwards. */
int32_t race_intro_sequence(car_record *car);
/* Moves the pause choice with Up and Down within the kind's limit. */
void race_pause_menu(int32_t kind);
/* Acts on the pause choice: continue, retire or leave. */
void race_leave(int32_t kind);
/* The race's engine-sound plan for the race loader, by game kind: in the
   sound record and in the common record's race-sound words. */
void race_sound_setup(void);

#ifdef __cplusplus
}
#endif
