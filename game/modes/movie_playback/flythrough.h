// The course fly-through (job 2.7, flythrough_update, declared with the job
// table): after the epilogue's logo a camera flies along the loaded course
// in a letterbox band, with the XA music that the logo job selected and text
// over it: twelve captions one after the other in the Japanese layout, else
// a roll of 62 lines scrolling up through a faded window. Start skips it;
// once faded out it hands over to the movie job (2.3) with the second movie.
// Its state and tables live in the movie module's record
// (movie_playback_state.flythrough, game/modes/movie_playback/movie_playback.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FLYTHROUGH_EVENT_TEXT = 0,           /* captions or text roll, and the music */
    FLYTHROUGH_EVENT_FADE_OUT = 1,

    FLYTHROUGH_FADE_NONE = 0,
    FLYTHROUGH_FADE_IN = 1,
    FLYTHROUGH_FADE_OUT = 2,

    FLYTHROUGH_CAPTION_OFF = 0,
    FLYTHROUGH_CAPTION_IN = 1,           /* in the text-roll layout: the roll runs */
    FLYTHROUGH_CAPTION_HOLD = 2,
    FLYTHROUGH_CAPTION_OUT = 3,
    FLYTHROUGH_CAPTION_LAST = 5,         /* the last caption stays */

    FLYTHROUGH_CAPTIONS = 12,
    FLYTHROUGH_TEXT_LINES = 62,
    FLYTHROUGH_START_SEGMENT = 320,      /* taken modulo the course's segment count */
    FLYTHROUGH_CAMERA_LIFT = 120,        /* the camera's height above the road */
    FLYTHROUGH_SCROLL_START = 16000,     /* hundredths of a pixel */

    FLYTHROUGH_ENV_BAND = 0,             /* drawing clipped to the letterbox band */
    FLYTHROUGH_ENV_FULL = 1,             /* the whole screen again */
    FLYTHROUGH_ENV_DARK_BAND = 2,        /* the band's semi-transparent tint */
    FLYTHROUGH_ENV_BAND_LOW = 3,         /* a narrower band at line 80 */
};

/* Job 2.7, once a frame: set-up, four warm-up frames with the display off,
   then the running step (events, camera, band, fade, text, Start, course). */
void flythrough_update(void);
/* The set-up: screen, pacing, view, camera at segment 320, the movie-stream
   words, the text roll's start and speed. */
void flythrough_init(void);
/* The segment under the camera (searched from the current one) and the
   camera's fraction along it and lateral offset across it. */
void flythrough_track_position(void);
/* The step toward the path point three segments ahead, the yaw toward it,
   the smoothed yaw rate and the roll. */
void flythrough_path_step(void);
/* The camera's height above the road point and its pitch toward the road
   point one segment ahead. */
void flythrough_camera_pitch(void);
/* The camera into the view record, car 0 at the camera for the course
   drawing, and the camera matrix. */
void flythrough_camera_apply(void);
/* Links the drawing environment or band of `kind` (FLYTHROUGH_ENV_*). */
void flythrough_draw_env(int32_t kind);
/* Caption `index` (0..11) at brightness `level`. */
void flythrough_draw_caption(int32_t index, int32_t level);
/* Text line `i` (0..61) of the roll at its scrolled height, its edges as
   bright as the window's level at their lines: 0 outside lines 48..156,
   rising over 16 lines to 160 and falling again. */
void flythrough_draw_text_line(int32_t i);

#ifdef __cplusplus
}
#endif
