// The attract race and the music player: one race demonstration on a
// course of the shuffled course order with four random teams. The main
// menu starts it when left idle (kind 0, "DEMONSTRATION"); the options
// start it as the music player (kind 1, "MUSIC PLAYER"), which plays the
// game's music tracks behind a panel with a track selector, repeat, a free
// camera and a tinted afterimage of the scene.
#pragma once

#include <stdint.h>

#include "game/core/scene_setup.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ATTRACT_RACE = 0,
    MUSIC_PLAYER = 1,
    ATTRACT_COURSES = 8,
};

typedef struct AttractState {
    int32_t frame;              /* capped at 7200 (6000 at 50 Hz) */
    int32_t cut_counter;
    int32_t followed_car;       /* race slot the director follows */
    int32_t kind;               /* ATTRACT_RACE or MUSIC_PLAYER */
    int32_t leaving;            /* 0, 1 leaving requested, 2 fade started */
    int32_t guard_delay;        /* music changes: fade guard, start and hold delays */
    int32_t start_delay;
    int32_t hold_delay;
    int16_t hue, saturation, value, spare;
    uint8_t tint[3];
    uint8_t spare_tint;
    EyeOffset free_camera;
    int32_t view_mode;          /* 0..3 */
    int32_t free_camera_on;
    int32_t panel_hidden;
    int32_t repeat;             /* the music player's repeat switch */
} AttractState;

extern AttractState attract_state;
/* The shuffle-needed flag (non-zero: shuffle before the next use), eight
   course numbers and the index of the next one. */
extern int32_t attract_course_order[10];
/* Per car record 2..8 the maker-class flag of its selection row (1 for
   makers 0 and 1), set at the race's first frame. */
extern int32_t attract_maker_class[7];
/* Set when the music player returns to the options. */
extern int32_t music_player_return;

void shuffle_course_order(void);
void start_attract_demo(int32_t kind);
void attract_demo_run(void);   /* job 2.9 */
void attract_demo_end(void);   /* job 2.8 */

#ifdef __cplusplus
}
#endif
