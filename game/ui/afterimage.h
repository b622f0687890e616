// The afterimage: a full-screen copy of the picture shown on the previous
// frame drawn semi-transparently over the new one. The after-race replay lets
// the player switch it on and off with Triangle; the attract race, the sound
// layer's start-ups and the mode modules' scenes set it up.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AfterimageParams {
    int32_t shown;            /* drawn by draw_afterimage_if_shown while non-zero */
    int32_t unshaded;         /* non-zero: the texture as stored, no tint */
    int32_t blend_mode;       /* the GPU's semi-transparency mode 0..3 */
    int32_t semi_transparent;
    uint8_t tint[3];          /* r, g, b; 128 = the texture as stored */
    uint8_t spare;
} AfterimageParams;

extern AfterimageParams afterimage_params;
/* The replay's on/off choice, flipped by replay_afterimage_toggle. */
extern int32_t afterimage_toggle;

/* Tint (144, 144, 144), not shown, shaded, blend mode 0, semi-transparent. */
void init_sync_state(void);
/* The blend mode and the tint. */
void set_movie_params(int32_t blend_mode, int32_t r, int32_t g, int32_t b);
/* The shown flag. */
void set_movie_flag(int32_t shown);
/* The four pieces showing the frame half other than `half`, linked into
   slot 0 of ordering table 0 of the half being built. */
void draw_afterimage(int32_t half, int32_t unshaded, const uint8_t tint[3], int32_t blend_mode,
                     int32_t semi_transparent);
/* draw_afterimage for frame_half with afterimage_params, when shown. */
void draw_afterimage_if_shown(void);
/* Triangle newly pressed on port 0 flips the toggle word and shows or hides
   the afterimage by it; then as draw_afterimage_if_shown. */
void replay_afterimage_toggle(void);

#ifdef __cplusplus
}

static_assert(sizeof(AfterimageParams) == 20, "afterimage parameters");
#endif
