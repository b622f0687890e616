// The movie module: the movie player's state words and work area, the
// helpers of its two jobs (job 2.3 movie_job_start, job 2.4 movie_job_play,
// declared with the job table), and the record of the module's mutable data
// that it shares with the course fly-through (game/modes/movie_playback/
// flythrough.h). The movies stream from the disc's stream file into a ring
// of frame slots, are decoded slice by slice by the motion decoder and
// uploaded into the half of VRAM that is not on screen.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/cdimage.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MOVIE_PHASE_OPEN = 0,
    MOVIE_PHASE_PLAY = 1,
    MOVIE_PHASE_STOP = 2,
    MOVIE_RING_SLOTS = 32,
    MOVIE_SECTOR_BODY = 2016,            /* bytes of a stream sector's body */
    MOVIE_SLOT_HEADER = 32,              /* bytes of a stream sector's header */
    MOVIE_BITSTREAM_BYTES = 40960,       /* run-level output of one frame */
    MOVIE_SLICE_BYTES = 11520,           /* 16 x 240 pixels of 3 bytes */
    MOVIE_BITSTREAM1_OFFSET = 40960,     /* buffer offsets after MovieWork */
    MOVIE_SLICE0_OFFSET = 81920,
    MOVIE_SLICE1_OFFSET = 93440,
    MOVIE_RING_OFFSET = 104960,
    MOVIE_AREA_BYTES = MOVIE_RING_OFFSET + MOVIE_RING_SLOTS * (MOVIE_SLOT_HEADER + MOVIE_SECTOR_BODY),
    MOVIE_MAX_WORDS = 10239,             /* the most run-level words a frame may hold */
    MOVIE_TRIES = 2000,                  /* polls of the ring, seeks and restarts */
    MOVIE_WAIT_POLLS = 8388608,          /* polls of the frame-done flag */
    MOVIE_XA_ENTRY = 38,                 /* index entry of movie 0 */
};

/* The player's work record, at the start of the free work memory. */
typedef struct MovieWork {
    int32_t width, height;               /* size of the frames being shown */
    uint32_t *bitstream[2];              /* run-level output, one per frame parity */
    uint32_t *slice[2];                  /* decoder output of one slice, alternating */
    uint32_t *ring;                      /* the stream ring of 32 slots */
    int32_t bitstream_index;             /* buffer of the frame decoded last */
    int32_t display_index;               /* frame rectangle the frame in progress goes to */
    int32_t slice_index;                 /* slice buffer the decoder fills next */
    int32_t frame_done;                  /* the last slice requested and the rectangles flipped */
    RECT frame_rect[2];                  /* in 16-bit VRAM units */
    RECT slice_rect;
} MovieWork;

/* The movie state words: one record in the module's snapshot. */
typedef struct MovieStream {
    int32_t movie_number;                /* 0 or 1 */
    int32_t phase;                       /* MOVIE_PHASE_* */
    MovieWork *work;
    CdlLOC start_position;               /* the movie's first sector */
    CdlLOC position;                     /* where the stream (re)starts */
    uint32_t frames_shown;               /* 0 at open, never advanced */
    uint32_t frame_count;
    uint32_t frame_count_twice;
    int32_t end;                         /* the end flag */
} MovieStream;

enum {
    FLYTHROUGH_EVENTS = 3,
    FLYTHROUGH_SCROLL_SPEEDS = 20,       /* 5 languages x 4 teams */
};

/* One entry of the fly-through's event list: at running frame `frame`
   (50 Hz frames; -1 ends the list) event `kind` happens. */
typedef struct FlythroughEvent {
    int32_t frame;
    int32_t kind;                        /* FLYTHROUGH_EVENT_* */
} FlythroughEvent;

/* The course fly-through's state. Camera x and z are in quarter course
   units, angles 4096 a turn. */
typedef struct FlythroughState {
    int32_t step;                        /* 0 set-up, 1..4 warm-up, 5 running */
    int32_t frame;                       /* counted in the running step */
    int32_t x, y, z;
    int16_t pitch, yaw, roll;
    int16_t follower_height;             /* -96: car 0's pitch below the camera's */
    int32_t yaw_rate;                    /* smoothed */
    int32_t delta_x, delta_y, delta_z;   /* toward the next path point, course units */
    int32_t segment;                     /* the segment under the camera */
    int32_t fraction;                    /* along it, 0..1024 */
    int32_t lateral;                     /* across it, 1024ths */
    SVECTOR follower;                    /* car 0's offset from the camera */
    int32_t fade_level;                  /* 0..255 */
    int32_t fade_state;                  /* FLYTHROUGH_FADE_* */
    int32_t caption_state;               /* FLYTHROUGH_CAPTION_* */
    int32_t caption_level;               /* 0..160 */
    int32_t caption_counter;
    int32_t caption_index;               /* 0..11 */
    int32_t scroll;                      /* text roll position, hundredths of a pixel */
    int32_t scroll_speed;                /* hundredths of a pixel a frame at 50 Hz */
    int32_t scroll_remainder;            /* sixths carried at 60 Hz */
} FlythroughState;

/* The module's record of mutable static data: the movie words, the
   fly-through's event list and scroll speeds (indexed language x 4 + team)
   and its state. */
typedef struct MoviePlaybackState {
    MovieStream movie;
    FlythroughEvent flythrough_events[FLYTHROUGH_EVENTS];
    int32_t scroll_speeds[FLYTHROUGH_SCROLL_SPEEDS];
    FlythroughState flythrough;
} MoviePlaybackState;
extern MoviePlaybackState movie_playback_state;

/* Phase 0: sets the work area and the decoder up and waits for the first
   frame, starting the stream when none comes. */
void movie_open(void);
/* Phase 1: one game frame of the movie. */
void strNext(void);
/* Takes the next frame from the ring: 1 with the frame's body and header,
   else 0. Sets the end flag at the last frame or at a frame that cannot be
   shown, and re-centres the rectangles when the frame's size changes. */
int32_t movie_get_frame(uint32_t **body, uint32_t **header);
/* Output-completion callback of the decoder: uploads the finished slice and
   asks for the next. */
void movie_out_callback(int32_t argument);

#ifdef __cplusplus
}
static_assert(sizeof(RECT) == 8, "RECT is four 16-bit words");
#endif
