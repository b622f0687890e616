// The game's frame loop: the double-buffered frame record, the frame and job
// words every screen and race reads and writes, the replay hook table that
// the front end hangs into the loop, the one helper that hands out room in
// the frame's primitive area and the one that turns an ordering-table index
// into an entry inside its table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OT_ENTRIES = 704,               /* entries of each ordering table; 703 is drawn first */
    OT_FIRST = OT_ENTRIES - 1,      /* the entry each table is drawn from */
    PRIM_AREA_BYTES = 393600,       /* the primitive area of one half */
    HUD_BLOCK_OFFSET = 393216,      /* the race HUD's fixed sprite block: the area's last 384 bytes */
    HUD_BLOCK_BYTES = PRIM_AREA_BYTES - HUD_BLOCK_OFFSET,
    VSYNC_TARGET_MENU = 128,        /* scan lines: one frame per field when the job is quick */
    VSYNC_TARGET_RACE = 384,        /* scan lines: one frame per two fields */
    OT_PRIVATE_ENTRIES = 351,       /* entries of the menu depth object's private tables */
};

/* One half of the frame record. */
typedef struct DrawBuffer {
    DRAWENV draw_env;
    DISPENV disp_env;
    P_TAG ot[2][OT_ENTRIES];        /* ordering tables 0 and 1 */
    uint8_t prim_area[PRIM_AREA_BYTES];
} DrawBuffer;

/* The two halves, built alternately by frame parity. Their environments are
   set by the screen set-ups, never by the loop. */
extern DrawBuffer draw_buffer[2];

/* ---- frame words ---- */
extern int32_t frame_count;         /* frames run; bit 0 picks the half */
extern uint32_t frame_half;         /* frame_count & 1, stored at the start of each frame */
extern DrawBuffer *cur_frame;       /* the half being built */
extern P_TAG *cur_ot;               /* its ordering table 0 */
extern int32_t cur_ot_entries;      /* entries of cur_ot: OT_ENTRIES, fewer while a private table is current */
extern uint8_t *prim_cursor;        /* next free byte of its primitive area */
extern uint32_t second_ot_on;       /* draw ordering table 1 after table 0 */
extern int32_t vsync_target;        /* pacing threshold in scan lines */
/* Set while a race shows the HUD's sprite block: per-frame packets then stay
   below byte HUD_BLOCK_OFFSET of the primitive area. */
extern uint32_t prim_hud_reserved;

/* ---- job words ---- */
extern uint16_t job_mode;           /* first index of job_table, 0..4 */
extern uint16_t job_state;          /* second index */
extern uint16_t job_arg;            /* entering argument; the running job's own sub-state */
extern int32_t ModeFrame;           /* frame counter of the current job */
extern uint16_t next_job;           /* high byte mode, low byte state */
extern uint16_t setup_next_job;     /* the job the loading job enters after its set-up */

/* Switches to job `job` (high byte mode, low byte state) with its argument 0. */
void enter_job(uint16_t job);

/* The replay hook table that the front end installs in job_hook before the
   loop starts. */
typedef struct ReplayGameHooks ReplayGameHooks;
struct ReplayGameHooks {
    /* Before every job, with the table and job_state; may change the job words. */
    void (*frame)(const ReplayGameHooks *table, uint16_t state);
    /* From the after-race replay's entering job. */
    void (*replay_start)(void);
    /* From the after-race replay when its closing fade ends; non-zero ends its frame. */
    int32_t (*replay_end)(void);
};
extern const ReplayGameHooks *job_hook;

/* The start sequence, once: video mode, callbacks, total_init, pacing,
   display off, job 1.1 and the precise-vertex switches. */
void main_loop_start(void);
/* One frame: build the current half with the current job, pace, present the
   half and read the controllers. */
void main_loop_frame(void);

/* Room for one packet of `bytes` at prim_cursor (rounded up to 8 bytes); the
   cursor moves past it. Null when it would pass the end of the primitive
   area, or the HUD block while it is reserved: the caller skips the packet
   (a warning is logged once in the frame). */
void *prim_alloc(size_t bytes);

/* Entry `index` of an ordering table of `count` entries (OT_ENTRIES, or
   OT_PRIVATE_ENTRIES for the private tables), the index clamped into
   0 .. count - 1: an entry worked out from a bias or a depth never lies
   outside the table. */
P_TAG *ot_entry(P_TAG *table, int32_t count, int32_t index);

#ifdef __cplusplus
}

static_assert(sizeof(DRAWENV) == 168 && sizeof(DISPENV) == 20, "the SDK environments");
static_assert(offsetof(DrawBuffer, draw_env) == 0, "frame record layout");
static_assert(offsetof(DrawBuffer, disp_env) == 168, "frame record layout");
static_assert(offsetof(DrawBuffer, ot) == 192, "frame record layout");
static_assert(offsetof(DrawBuffer, prim_area) == 22720, "frame record layout");
static_assert(sizeof(DrawBuffer) == 416320, "frame record layout");
#endif
