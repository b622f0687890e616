// The menu frame: the background colour, the header and button-guide bands
// and the backdrop that every menu screen ends its frame with, the guide's
// settings, the reset of a screen's frame state, and small routines the
// screens share.
#pragma once

#include <stdint.h>

#include "game/core/game_maths.h"
#include "game/core/scene_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MENU_BLEND_FRAMES = 30,         /* frames of a background colour's blend */
    MENU_BACKGROUND_SLOT = 703,     /* the entry of ordering table 0 drawn first */
    MENU_FRAME_SLOT = 2,            /* the entry the header and guide bands go into */
    MENU_SPRITE_SLOT = 0,           /* the entry of ordering table 1 the backdrop's sprite goes into */
    TRANSITION_NONE = 0,
    TRANSITION_BLENDING = 1,
    TRANSITION_DONE = 2,
};

/* The screen transition: the background colour's blend, read by the header
   as "none, changing, done". */
typedef struct ScreenTransition {
    int32_t hold;           /* non-zero keeps the display off through a blend */
    uint8_t state;          /* TRANSITION_*; 0 starts a blend */
    uint8_t counter;        /* 0..30 */
    uint8_t requested;      /* the colour bit of the last frame */
    uint8_t current;        /* the colour bit being shown or blended to */
} ScreenTransition;

/* The button guide's settings. */
typedef struct MenuGuide {
    uint8_t icon;           /* the guide icon's variant */
    uint8_t option1;        /* item 5: 1 hides its underline and keeps it whole */
    uint8_t option2;        /* item 6: the same */
    uint8_t spare;
} MenuGuide;

/* The header's work block. */
typedef struct MenuFrameState {
    int16_t state;          /* 0 closed, 1 widening, 2 opening, 3 shown, 4 title fading out, 5 fading in */
    int16_t counter;
    uint8_t screen_id;      /* the id of the last frame */
    uint8_t shown_id;       /* the id whose title is shown */
    uint8_t transition_bit; /* the colour bit taken at the last change */
    uint8_t page;           /* shown when above 0 */
    int16_t header_area[4]; /* x, y, width, height */
    int16_t guide_area[4];
} MenuFrameState;

/* One of the backdrop's two scripts. */
typedef struct BackdropScript {
    const BackdropScriptRow *rows;
    int32_t row_count;      /* rows of the table, the end row included */
    int32_t active;         /* the rows move on only while set */
    int32_t duration;       /* the base duration the step kinds scale by */
    int16_t row;            /* the row running */
    int16_t counter;        /* frames on the row */
    int16_t kind;           /* the row's kind; negative: none */
    int16_t parameter;
} BackdropScript;

typedef struct MenuBackdrop {
    BackdropScript scripts[2];
    int32_t selector;       /* the script that runs, 0 or 1 */
    int32_t fade;           /* dims the backdrop when set */
    int32_t own_view;       /* the scene keeps its own view */
    int16_t scene_object[6];    /* the backdrop objects' angles, then their scale x, y, z (4096 = 1.0) */
} MenuBackdrop;

extern ScreenTransition screen_transition;
extern MenuGuide menu_guide;
extern int32_t menu_scene;
extern MenuFrameState menu_frame_state;
extern MenuBackdrop menu_backdrop;

/* One frame of the menu frame: bit 0 the backdrop scene on, bit 1 the
   background colour, flags >> 2 the frame style (low byte the screen id).
   Returns the backdrop step's result. */
int32_t update_ui_frame(int32_t flags);
/* The header and guide bands of screen `style` & 0xFF. */
void draw_menu_frame(int32_t style);
/* One step of the backdrop script and its drawing into ordering table 1,
   which is then chained behind the menus. */
int32_t menu_backdrop_step(void);
/* The step kinds 0..3 of the active script. */
void backdrop_camera_step(const BackdropScript *script, int32_t speed);
void backdrop_images_step(const BackdropScript *script, int32_t speed);
void backdrop_timeline_step(const BackdropScript *script, int32_t speed);
void backdrop_path_step(const BackdropScript *script, int32_t speed);
/* Image n (1..5) of the backdrop's sprite into ordering table 1; 0 none. */
void draw_menu_sprite(int32_t n);

/* The button guide's icon variant and its two optional items (1 hides). */
void set_menu_guide(int32_t a, int32_t b, int32_t c);
/* Clears the header bands' state and the screen transition. */
void clear_screen_state(void);
/* Turns the menu backdrop's 3D scene on (1) or off (0). */
void set_menu_scene(int32_t on);

/* The idle state of pad record n (0 active, 1 warning, 2 idle). */
int32_t pad_idle_state(int32_t n);
/* The leading rows whose time is between 0 and t in table units (12 frames
   each at 60 Hz, 10 at 50 Hz). */
int32_t count_rows_below(const ValueKey *rows, int32_t t);
/* The shared screen fade off (-1) and the transition's hold word cleared. */
void reset_screen_fade(void);
/* A loader starts over at step 0 and loads to p. */
void set_load_target(uint8_t *p);

#ifdef __cplusplus
}

static_assert(sizeof(ScreenTransition) == 8, "screen transition");
static_assert(sizeof(MenuFrameState) == 24, "menu frame state");
#endif
