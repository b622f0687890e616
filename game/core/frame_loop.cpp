// The game's frame loop. After its start sequence every frame builds one half
// of the frame record: it clears the half's ordering tables, steps the disc
// read machine and the sound layer, lets the replay hook look at the job, runs
// the job of the current (mode, state), waits for the other half's drawing,
// paces itself against the vertical blank, puts the half's environments,
// hands its ordering tables to the drawing library and reads the controllers.
#include "game/core/frame_loop.h"

#include <stdio.h>

#include "frontend/startup.h"
#include "game/core/disc_read.h"
#include "game/core/job_table.h"
#include "game/game.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/widescreen.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"
#include "nubo/host_interp.h"

extern "C" {
DrawBuffer draw_buffer[2];

int32_t frame_count;
uint32_t frame_half;
DrawBuffer *cur_frame = &draw_buffer[0];
P_TAG *cur_ot = draw_buffer[0].ot[0];
int32_t cur_ot_entries = OT_ENTRIES;
uint8_t *prim_cursor = draw_buffer[0].prim_area;
uint32_t second_ot_on;
int32_t vsync_target = VSYNC_TARGET_MENU;
uint32_t prim_hud_reserved;

uint16_t job_mode;
uint16_t job_state;
uint16_t job_arg;
int32_t ModeFrame;
uint16_t next_job;
uint16_t setup_next_job;
const ReplayGameHooks *job_hook;
}

namespace {

struct FrameLoopState {
    int32_t prim_warned_frame; // frame_count + 1 of the last primitive-area warning; 0 none
};

FrameLoopState g_loop;

// Step 8's guard: a pair that names no job is never called through. The game
// itself writing one is a fault of the program.
void CheckGamePair() {
    if (job_lookup(job_mode, job_state)) return;
    char message[96];
    snprintf(message, sizeof message, "The game switched to job %u.%u, which does not exist.", (unsigned)job_mode,
             (unsigned)job_state);
    fatal_error(message);
}

// Steps 7 and 8: the hook, then the job of the pair it leaves. The hook's
// words come from replay files: a pair of its that names no job is refused
// and the pair from before the hook runs.
void RunJob() {
    CheckGamePair();
    if (job_hook && job_hook->frame) {
        const uint16_t mode = job_mode, state = job_state, arg = job_arg;
        job_hook->frame(job_hook, job_state);
        if (!job_lookup(job_mode, job_state)) {
            NUBO_LOGW("the replay hook asked for job %u.%u, which does not exist; job %u.%u runs on",
                      (unsigned)job_mode, (unsigned)job_state, (unsigned)mode, (unsigned)state);
            job_mode = mode;
            job_state = state;
            job_arg = arg;
        }
    }
    job_lookup(job_mode, job_state)();
}

} // namespace

extern "C" void main_loop_start(void) {
    if (region_id != 1) SetVideoMode(video_60hz ? 0 : 1);
    ResetCallback();
    total_init();
    vsync_target = VSYNC_TARGET_MENU;
    SetDispMask(0);
    frame_count = 0;
    ModeFrame = 0;
    job_mode = 1;
    job_state = 1;
    job_arg = 0;
    Nubo_PgxpSetStoreOutputs(1);
    Nubo_PgxpSetNclipOverride(1);
    Nubo_PgxpSetIntplPrecision(1);
}

extern "C" void main_loop_frame(void) {
    Nubo_PgxpBeginFrame();
    frame_half = (uint32_t)frame_count & 1u;
    cur_frame = &draw_buffer[frame_half];
    DrawBuffer *const other = &draw_buffer[frame_half ^ 1u];
    cur_ot = cur_frame->ot[0];
    cur_ot_entries = OT_ENTRIES;
    prim_cursor = cur_frame->prim_area;
    ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
    cd_read_update();
    sound_frame();
    widescreen_begin_frame();
    interp_begin_frame();
    RunJob();
    DrawSync(0);
    if (interp_enabled) Nubo_GpuEndInterpolationFrame(other->draw_env.clip.y);
    while (VSync(1) < vsync_target) {
    }
    VSync(0);
    PutDispEnv(&cur_frame->disp_env);
    PutDrawEnv(&cur_frame->draw_env);
    interp_open_frame(other->draw_env.clip.y, &cur_frame->draw_env);
    const RECT &clip = cur_frame->draw_env.clip;
    widescreen_end_frame(clip.y, clip.w, clip.h, &cur_frame->ot[0][OT_FIRST],
                         second_ot_on ? &cur_frame->ot[1][OT_FIRST] : nullptr);
    DrawOTag(&cur_frame->ot[0][OT_FIRST]);
    if (second_ot_on) DrawOTag(&cur_frame->ot[1][OT_FIRST]);
    pad_update();
    ++frame_count;
}

extern "C" void main_loop(void) {
    main_loop_start();
    for (;;) main_loop_frame();
}

extern "C" void *prim_alloc(size_t bytes) {
    uint8_t *const area = cur_frame->prim_area;
    const size_t limit = prim_hud_reserved ? HUD_BLOCK_OFFSET : PRIM_AREA_BYTES;
    const size_t size = bytes > PRIM_AREA_BYTES ? PRIM_AREA_BYTES + 1 : (bytes + 7u) & ~(size_t)7u;
    // A cursor outside the current half's area leaves no room.
    const uintptr_t at = (uintptr_t)prim_cursor, base = (uintptr_t)area;
    const size_t used = at >= base && at - base <= limit ? at - base : limit;
    if (size <= limit - used) {
        void *room = prim_cursor;
        prim_cursor += size;
        return room;
    }
    if (g_loop.prim_warned_frame != frame_count + 1) {
        g_loop.prim_warned_frame = frame_count + 1;
        NUBO_LOGW("frame %d: a packet of %zu bytes does not fit in the primitive area (%zu of %zu bytes used); "
                  "packets that do not fit are left out",
                  (int)frame_count, bytes, used, limit);
    }
    return nullptr;
}

extern "C" P_TAG *ot_entry(P_TAG *table, int32_t count, int32_t index) {
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
    return table + index;
}

extern "C" void enter_job(uint16_t job) {
    job_arg = 0;
    job_mode = (uint16_t)(job >> 8);
    job_state = (uint16_t)(job & 0xFF);
}
