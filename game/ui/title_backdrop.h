// The title backdrop behind the main menu, the transition hub, the loading
// screen and the epilogue title: a sky swinging between day and night with
// stars, the logo sliding into place, the prompt, two growing lines and the
// mode banner, advanced and drawn once a frame from a timed script.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The backdrop's state, the logo sequence (100 bytes). */
typedef struct TitleBackdrop {
    int32_t cycle_direction;        /* which way the next day/night swing goes */
    int32_t timer;                  /* frames since the reset, capped */
    int32_t brightness;             /* multiplier, 256 normal */
    int32_t sky_level;              /* 0..255 */
    uint8_t sky_colour[4];          /* r, g, b */
    int32_t stars;
    int32_t logo_state;             /* 0 still, 1 fading in, 2 sliding up, 3 fading out */
    int32_t slide_counter;          /* 0..16 */
    int32_t logo_y;
    int32_t logo_level;             /* 0..256 */
    int32_t sky_state;              /* 0 still, 1 brightening, 2 darkening */
    int16_t lines, lines_counter;
    int16_t prompt, prompt_counter;
    int16_t lower_logo, lower_logo_counter;
    int32_t cycle_mode;             /* 0 not started, 1 cycling, 2 leaving, 3 ending */
    int32_t end_counter;
    int32_t cycle_counter;
    int32_t dim_request;            /* 0, 1, 2 */
    int32_t jingle;
    int32_t jingle_started;
    int32_t banner_state;           /* 0 still, 1 flashing in, 2 flashing out */
    int32_t banner_kind;
    int32_t banner_counter;
    int32_t banner_level;           /* 0..255 */
    int32_t spare96;
} TitleBackdrop;

extern TitleBackdrop title_backdrop;

enum {
    TITLE_LOGO_PIECES = 5,
    TITLE_SCRIPT_ROWS = 11,         /* ten actions and the end row */
    TITLE_BANNER_KINDS = 13,
    TITLE_BANNER_BYTES = 16,
    TITLE_LOGO_SLOT = 10,
    TITLE_SKY_SLOT = 703,
};

/* A row of the logo script: on this frame of the timer, this action; a
   negative frame ends the table. */
typedef struct TitleScriptRow {
    int16_t frame;
    int16_t action;
} TitleScriptRow;

/* A logo piece's cell: top-left texel and size. */
typedef struct LogoPiece {
    uint8_t u, v, w, h;
} LogoPiece;

/* The logo script at 50 Hz and at 60 Hz. */
extern const TitleScriptRow title_script_50hz[TITLE_SCRIPT_ROWS];
extern const TitleScriptRow title_script_60hz[TITLE_SCRIPT_ROWS];
/* The logo's pieces by layout (0 European, 1 Japanese). */
extern const LogoPiece logo_pieces[2][TITLE_LOGO_PIECES];
/* The mode banners, each with its double quotes. */
extern const char banner_texts[TITLE_BANNER_KINDS][TITLE_BANNER_BYTES];

/* One frame of the backdrop: returns 1 while cycling (and while the ending
   runs), 2 once the ending has run 20 frames, else 0. */
int32_t title_backdrop_step(void);
/* Logo piece at (x, y), faded by the sky's distance from mid-brightness;
   nothing when that scaled level is below 256. */
void draw_logo_sprite(int32_t piece, int32_t x, int32_t y, int32_t level);
/* Starts the exit after mode `mode` is chosen; its banner is kind mode + 2. */
void backdrop_leave(int32_t mode);
/* Starts the backdrop's ending before a screen is left for loading; the
   backdrop step then reports the end after 20 frames. */
void backdrop_end(void);
/* Two drifting stars into the free entries of the star list. */
void spawn_star_pair(void);

/* The main menu's doors to the backdrop: one step of it, and the exit
   request (the dim), which the step moves on to 2 once dimmed. */
int32_t run_title_backdrop(void);
void request_title_exit(void);

#ifdef __cplusplus
}

static_assert(sizeof(TitleBackdrop) == 100, "logo sequence record");
#endif
