// The title backdrop behind the main menu, the transition hub and the
// loading screen: the sky, the logo, the prompt and the mode banner.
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

/* Starts the backdrop's ending before a screen is left for loading; the
   backdrop step then reports the end after 20 frames. */
void backdrop_end(void);

#ifdef __cplusplus
}

static_assert(sizeof(TitleBackdrop) == 100, "logo sequence record");
#endif
