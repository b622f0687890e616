// The draw batch: vertices and indices of decoded primitives collect on the
// CPU and are drawn in one upload and one pass per target when something
// forces a flush. Also the CLUT ring cache, the run list that lets one batch
// carry draw-area, offset and mask changes, and the current draw state that
// the GP0 state commands set.
#include "platform/sdl3_gpu_draw.h"

#include <stdlib.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// These arrays back the pointers in g_batch. The depth store has one entry per possible vertex.
static PsxVertex g_vertex_store[BATCH_MAX_VERTICES];
static uint32_t g_index_store[BATCH_MAX_INDICES];
static float g_depth_store[BATCH_MAX_VERTICES];

// --- memory ----------------------------------------------------------------------------

// While the interpolation records, each frame writes megabytes of vertices
// to the batch, the archive and the store and reads records, hash tables,
// depth maps, the vertex field and the edge index all over their arrays:
// thousands of 4 KB pages a frame, more than the TLB holds, and a page walk
// for most of them. All of these are zero-initialised static arrays, so the
// program's zero-initialised data is asked for in 2 MB pages before main
// runs (before the arrays are touched). A system that refuses keeps small
// pages; nothing else changes.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
extern "C" char __bss_start[] __attribute__((weak));
// The linker supplies these two symbols. Being weak, they resolve to null where it does not, and
// the constructor then returns without advice.
extern "C" char _end[] __attribute__((weak));

__attribute__((constructor)) static void ZeroDataInLargePages(void) {
    const uintptr_t large = 2u << 20;
    if (!__bss_start || !_end)
        return;
    // The start rounds up and the end rounds down, so the advice covers whole 2 MB pages. From
    // 0x350000 to 0x9F0000 it covers 0x400000 to 0x800000, which is 4 MB.
    const uintptr_t first = ((uintptr_t)__bss_start + large - 1) & ~(large - 1);
    const uintptr_t end = (uintptr_t)_end & ~(large - 1);
    // Data smaller than a large page can round to an end at or before the start, and the unsigned
    // subtraction would then wrap.
    if (end > first)
        madvise((void *)first, end - first, MADV_HUGEPAGE);
}
#endif

DrawBatch g_batch = {.vertices = g_vertex_store, .indices = g_index_store, .depth_mirror = g_depth_store};
DrawStats g_draw_stats;
// A cached value of -1 can equal no 16-bit CLUT word, so the first lookup misses.
ClutCache g_clut_cache = {.cached = -1, .full = 0, .row = 0};
uint32_t g_flush_reason;

// The texture window 0x0000FFFF is what Draw_SetTextureWindow builds from four zeros: all
// coordinate bits kept and no offset.
DrawState g_draw = {
    .texture_page = 0,
    .dither = 0,
    .texture_window = 0x0000FFFFu,
    .area_left = 0,
    .area_top = 0,
    .area_right = 65536,
    .area_bottom = 65536,
    .viewport = {0, 0, 1024, 512},
    .offset_x = 0,
    .offset_y = 0,
    .mask_set = 0,
    .mask_check = 0,
};

// --- limits ----------------------------------------------------------------------

static int32_t g_limit_vertices = -1; // -1 until read
static int32_t g_limit_primitives = -1;
DrawBatchLimits g_batch_limits;

// The next call of ReadLimits reads the environment again. Until then g_batch_limits holds zeros.
void DrawBatchResetLimits(void) {
    g_limit_vertices = -1;
    g_limit_primitives = -1;
    g_batch_limits = DrawBatchLimits{};
}

static void ReadLimits(void) {
    if (g_limit_vertices >= 0)
        return;
    // Storing the default first also marks the limits as read, since the value is no longer
    // negative.
    g_limit_vertices = BATCH_MAX_VERTICES;
    const char *v = getenv("NUBO_BATCH_VERTICES");
    if (v) {
        long n = strtol(v, nullptr, 10);
        // Text that is not a number parses as 0 and fails this test, which leaves the default in
        // place.
        if (n >= 1 && n <= 0x1FFFF)
            g_limit_vertices = (int32_t)n;
    }
    // Zero stands for no primitive limit here, and g_batch_limits shows the same case as
    // UINT32_MAX so that it can be compared directly.
    g_limit_primitives = 0;
    const char *p = getenv("NUBO_BATCH_PRIMITIVES");
    if (p) {
        long n = strtol(p, nullptr, 10);
        if (n >= 1)
            g_limit_primitives = n > INT32_MAX ? INT32_MAX : (int32_t)n;
    }
    g_batch_limits.vertices = (uint32_t)g_limit_vertices;
    g_batch_limits.primitives = g_limit_primitives > 0 ? (uint32_t)g_limit_primitives : UINT32_MAX;
}

// A true result asks the caller to flush, and nothing has been flushed yet. The interpolation
// branch instead flushes by itself and returns false, because the batch is empty by then. With a
// primitive limit of 100, the request for the 101st primitive returns true.
bool BatchNeedsFlushChecked(uint32_t vertices, uint32_t indices) {
    ReadLimits();
    if (g_batch.vertex_count + vertices > (uint32_t)g_limit_vertices ||
        g_batch.index_count + indices > BATCH_MAX_INDICES ||
        (g_limit_primitives > 0 && g_batch.primitive_count >= (uint32_t)g_limit_primitives))
        return true;
    if (InterpIsActive()) {
        uint32_t pv = 0, pi = 0;
        InterpPendingCounts(&pv, &pi);
        if (g_batch.vertex_count + pv + vertices > 0x40000 || g_batch.index_count + pi + indices > 0x60000) {
            // The flush comes before the sync because a flush during recording hands its batch to
            // the interpolation queue, and that batch has to be there when the sync runs.
            Draw_FlushFor(FLUSH_OVERFLOW);
            if (InterpHoldsBatches())
                InterpMidpointSync(INTERP_SYNC_FULL);
        }
    }
    return false;
}

// --- pending writes ------------------------------------------------------------------

static bool RectsOverlap(const int32_t a[4], int32_t x, int32_t y, int32_t w, int32_t h) {
    // Right and bottom edges are exclusive, so rectangles that merely touch do not overlap: one
    // that spans columns 0 to 15 misses one that starts at 16. An empty rectangle overlaps
    // nothing.
    return a[2] > 0 && a[3] > 0 && w > 0 && h > 0 && x < a[0] + a[2] && a[0] < x + w && y < a[1] + a[3] &&
           a[1] < y + h;
}

// The pending write is one bounding box, so this may report an overlap where nothing was drawn.
// That costs an extra flush but does not miss a real overlap.
bool DrawBatchWriteOverlaps(int32_t x, int32_t y, int32_t w, int32_t h) {
    return RectsOverlap(g_batch.pending_write, x, y, w, h);
}

// The box grows to hold both rectangles: 10 by 10 at (0, 0) joined with 10 by 10 at (20, 20) gives
// 30 by 30 at (0, 0).
void DrawBatchAddWrite(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return;
    int32_t *p = g_batch.pending_write;
    // EmptyBatch leaves a zero box, and joining with that would stretch the result to the corner
    // of VRAM. The first write therefore replaces it.
    if (p[2] <= 0 || p[3] <= 0) {
        p[0] = x;
        p[1] = y;
        p[2] = w;
        p[3] = h;
        return;
    }
    int32_t x0 = SDL_min(p[0], x), y0 = SDL_min(p[1], y);
    int32_t x1 = SDL_max(p[0] + p[2], x + w), y1 = SDL_max(p[1] + p[3], y + h);
    p[0] = x0;
    p[1] = y0;
    p[2] = x1 - x0;
    p[3] = y1 - y0;
}

// --- CLUT cache ----------------------------------------------------------------------

// The copy of a CLUT (first entries from x, the rest from column 0 of the
// same row) into the next ring row, which the cache then names.
static void __attribute__((noinline)) CopyClutIntoRing(uint32_t depth, uint16_t clut) {
    const int32_t count = depth == 0 ? 16 : 256;
    // The low six bits count 16-pixel columns and the nine bits above them are the row: 0x7C3F
    // gives x 1008, y 496.
    const int32_t x = (clut & 0x3F) * 16, y = (clut >> 6) & 0x1FF;
    // A palette can run past the right edge of VRAM. For 256 entries at x 1008, 16 are copied from
    // there and the other 240 from column 0.
    const int32_t first = SDL_min(count, VRAM_WIDTH - x);
    if (g_gpu_failure.failed || !g_video.device)
        return;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return;
    // The copy is recorded ahead of the batch's own draw, so reusing the current row would change
    // the colours of primitives already collected. A new row leaves theirs alone.
    const uint32_t row = (g_clut_cache.row + 1) % CLUT_RING_ROWS;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureLocation src = {}, dst = {};
    src.texture = g_gpu.native_vram;
    src.x = (Uint32)x;
    src.y = (Uint32)y;
    dst.texture = g_gpu.clut_ring;
    dst.x = 0;
    dst.y = row;
    SDL_CopyGPUTextureToTexture(cp, &src, &dst, (Uint32)first, 1, 1, false);
    if (count > first) {
        src.x = 0;
        dst.x = (Uint32)first;
        SDL_CopyGPUTextureToTexture(cp, &src, &dst, (Uint32)(count - first), 1, 1, false);
    }
    SDL_EndGPUCopyPass(cp);
    // The cache names the new row after the copy has been recorded. The early returns above leave
    // the old entry as it was.
    g_clut_cache.row = row;
    g_clut_cache.cached = clut;
    g_clut_cache.full = depth == 1;
    g_batch.clut_loads++;
    InterpAddClutLoad();
    g_draw_stats.clut_loads++;
    g_draw_stats.frame_clut_loads++;
}

// A load that a flush or a midpoint sync goes before: a CLUT the batch has
// drawn over, or a full batch's or full queue's count of loads.
static void __attribute__((noinline)) LoadClutAfterFlushes(uint32_t depth, uint16_t clut, bool feedback) {
    // Pixels of this palette are still waiting in the batch, so they must reach VRAM before the
    // copy reads them.
    if (feedback)
        Draw_FlushFor(FLUSH_FEEDBACK);
    else if (g_batch.clut_loads + 1 > CLUT_LOADS_MAX)
        Draw_FlushFor(FLUSH_CLUT);
    // This check follows the flush because the flush may have just added the batch to the queue.
    if (InterpHoldsBatches() && InterpClutLoads() + 1 > CLUT_LOADS_MAX)
        InterpMidpointSync(INTERP_SYNC_CLUT);
    CopyClutIntoRing(depth, clut);
}

// A 4- or 8-bit page's CLUT that the cache does not hold. Without a flush
// or sync before it (the common case) it goes straight to the copy. Marked
// hot: it runs for every textured primitive and ghost, beside the recording.
__attribute__((hot)) void LoadClutForPrim(uint16_t page, uint16_t clut) {
    const uint32_t depth = (page >> 7) & 3;
    const int32_t count = depth == 0 ? 16 : 256;
    const int32_t x = (clut & 0x3F) * 16, y = (clut >> 6) & 0x1FF;
    const int32_t first = SDL_min(count, VRAM_WIDTH - x);
    // A palette that wraps around the right edge occupies two spans, and a pending write to either
    // one calls for a flush.
    const bool feedback =
        DrawBatchWriteOverlaps(x, y, first, 1) || (count > first && DrawBatchWriteOverlaps(0, y, count - first, 1));
    if (feedback || g_batch.clut_loads + 1 > CLUT_LOADS_MAX ||
        (g_interp.committed > 0 && g_interp.clut_loads + 1 > CLUT_LOADS_MAX)) // queued batches and their loads
        LoadClutAfterFlushes(depth, clut, feedback);
    else if (!g_gpu_failure.failed && g_video.device)
        CopyClutIntoRing(depth, clut);
}

// --- runs ------------------------------------------------------------------------------

static void StateIntoRun(DrawRun *run) {
    // The end is exclusive, and a run begins where the previous one ended: ends of 300 and 420
    // make the second run indices 300 to 419. Texture page, dither and texture window are not
    // stored, so their setters close no run.
    run->end = g_batch.index_count;
    run->offset_x = g_draw.offset_x;
    run->offset_y = g_draw.offset_y;
    run->area_left = g_draw.area_left;
    run->area_top = g_draw.area_top;
    run->area_right = g_draw.area_right;
    run->area_bottom = g_draw.area_bottom;
    run->viewport_x = g_draw.viewport[0];
    run->viewport_y = g_draw.viewport[1];
    run->viewport_w = g_draw.viewport[2];
    run->viewport_h = g_draw.viewport[3];
    run->mask_set = g_draw.mask_set;
    run->mask_check = g_draw.mask_check;
}

// This writes the draw state directly and closes no run, so a flush saves the current state first
// and restores it afterwards. The fields must match those of StateIntoRun.
void DrawRunIntoState(const DrawRun *run) {
    g_draw.offset_x = run->offset_x;
    g_draw.offset_y = run->offset_y;
    g_draw.area_left = run->area_left;
    g_draw.area_top = run->area_top;
    g_draw.area_right = run->area_right;
    g_draw.area_bottom = run->area_bottom;
    g_draw.viewport[0] = run->viewport_x;
    g_draw.viewport[1] = run->viewport_y;
    g_draw.viewport[2] = run->viewport_w;
    g_draw.viewport[3] = run->viewport_h;
    g_draw.mask_set = run->mask_set;
    g_draw.mask_check = run->mask_check;
}

// Call this before changing any state that a run stores, because the run takes the values in force
// now for the indices collected so far.
void CloseDrawRun(void) {
    if (g_batch.index_count == 0)
        return;
    // No index was added since the last run, so several state changes in a row, such as both area
    // corners and the offset, produce a single run.
    if (g_batch.run_count > 0 && g_batch.runs[g_batch.run_count - 1].end == g_batch.index_count)
        return;
    if (g_batch.run_count >= DRAW_RUNS_MAX) {
        // The flush draws everything with the current state as its closing run, so no run is left
        // to record.
        Draw_FlushFor(FLUSH_MARKS);
        return;
    }
    StateIntoRun(&g_batch.runs[g_batch.run_count++]);
}

// --- flush -----------------------------------------------------------------------------

void Draw_FlushFor(uint32_t reason) {
    // The reason serves one flush. Draw_FlushBuffer takes it and puts FLUSH_STATE back, so a
    // direct call counts as a state change.
    g_flush_reason = reason;
    Draw_FlushBuffer();
}

static void EmptyBatch(void) {
    g_batch.vertex_count = g_batch.index_count = 0;
    g_batch.vertex_cursor = g_batch.index_cursor = 0;
    g_batch.primitive_count = 0;
    g_batch.textured = 0;
    g_batch.clut_loads = 0;
    memset(g_batch.pending_write, 0, sizeof g_batch.pending_write);
}

// This discards the collected primitives without drawing them. A flush ends here after success as
// well as after failure, so that the next batch starts empty.
void Draw_TrimPendingLists(void) {
    g_batch.run_count = 0;
    VideoStartIfNeeded();
    if (VideoCpuMode())
        return; // the CPU rasterizer keeps no batch
    InterpTrimPendingLists();
    EmptyBatch();
}

// Uploads the batch into the GPU buffers; false when nothing can be drawn.
static bool UploadBatch(uint32_t *vertex_offset, uint32_t *index_offset) {
    const uint32_t nv = g_batch.vertex_count, ni = g_batch.index_count;
    bool cycle = false;
    // Batches fill the upload buffer one after another. When the next one does not fit, writing
    // starts again at the front with cycling, which lets SDL supply fresh storage while the GPU
    // still reads the old.
    if (g_gpu.batch_upload_cycle || g_gpu.batch_vertex_cursor + nv > BATCH_MAX_VERTICES ||
        g_gpu.batch_index_cursor + ni > BATCH_MAX_INDICES) {
        WaitRingSlot();
        g_gpu.batch_vertex_cursor = 0;
        g_gpu.batch_index_cursor = 0;
        g_gpu.batch_upload_cycle = false;
        cycle = true;
    }
    const uint32_t used_v = g_gpu.batch_vertex_cursor, used_i = g_gpu.batch_index_cursor;
    // The cursors advance before the failure checks, so a failed upload gives up its space and the
    // next batch starts beyond it.
    g_gpu.batch_vertex_cursor += nv;
    g_gpu.batch_index_cursor += ni;
    if (g_gpu_failure.failed || !g_video.device)
        return false;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return false;
    // Without cycling the mapping keeps the storage of earlier batches, so writes must stay at or
    // beyond the cursors.
    uint8_t *map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_gpu.batch_upload, cycle);
    if (!map) {
        NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return false;
    }
    const uint32_t vbytes = nv * PSX_VERTEX_SIZE, ibytes = ni * 4;
    memcpy(map + (size_t)used_v * PSX_VERTEX_SIZE, g_batch.vertices, vbytes);
    // One transfer buffer holds both kinds of data, with the indices after the whole vertex area.
    memcpy(map + GPU_VERTEX_BUFFER_BYTES + (size_t)used_i * 4, g_batch.indices, ibytes);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.batch_upload);

    // A restart at the front would overwrite vertices of earlier draws, so the GPU buffers cycle
    // along with it. The separate request flag asks for the same and is used up here.
    const bool cycle_buffers = cycle || g_gpu.batch_cycle_next_upload;
    g_gpu.batch_cycle_next_upload = false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTransferBufferLocation from = {g_gpu.batch_upload, used_v * PSX_VERTEX_SIZE};
    SDL_GPUBufferRegion to = {g_gpu.vertex_buffer, used_v * PSX_VERTEX_SIZE, vbytes};
    SDL_UploadToGPUBuffer(cp, &from, &to, cycle_buffers);
    if (ibytes > 0) {
        SDL_GPUTransferBufferLocation ifrom = {g_gpu.batch_upload, GPU_VERTEX_BUFFER_BYTES + used_i * 4};
        SDL_GPUBufferRegion ito = {g_gpu.index_buffer, used_i * 4, ibytes};
        SDL_UploadToGPUBuffer(cp, &ifrom, &ito, cycle_buffers);
    }
    const VramDirtyTiles &d = g_vram_dirty;
    // Textures are sampled from a copy, since the native VRAM is itself a render target. The
    // changed rectangle is refreshed when a textured batch needs it; untextured batches let it
    // build up.
    if (g_batch.textured && d.w > 0 && d.h > 0) {
        SDL_GPUTextureLocation s = {}, t = {};
        s.texture = g_gpu.native_vram;
        s.x = (Uint32)d.x;
        s.y = (Uint32)d.y;
        t.texture = g_gpu.sampling_vram;
        t.x = (Uint32)d.x;
        t.y = (Uint32)d.y;
        SDL_CopyGPUTextureToTexture(cp, &s, &t, (Uint32)d.w, (Uint32)d.h, 1, false);
        ClearVramDirty();
    }
    SDL_EndGPUCopyPass(cp);
    *vertex_offset = used_v * PSX_VERTEX_SIZE;
    *index_offset = used_i * 4;
    return true;
}

void Draw_FlushBuffer(void) {
    // The reason is taken and reset ahead of the early returns, so an empty flush cannot pass its
    // reason on to a later one.
    const uint32_t reason = g_flush_reason;
    g_flush_reason = FLUSH_STATE;
    VideoStartIfNeeded();
    if (VideoCpuMode())
        return; // the CPU rasterizer draws at once
    if (g_batch.vertex_count == 0)
        return;

    DrawStats &st = g_draw_stats;
    // An unknown reason counts as a state flush, which keeps the index inside the array.
    st.flushes[reason <= (uint32_t)FLUSH_PRESENT ? reason : (uint32_t)FLUSH_STATE]++;
    st.vertices += g_batch.vertex_count;
    st.indices += g_batch.index_count;
    st.largest_vertices = SDL_max(st.largest_vertices, g_batch.vertex_count);
    st.largest_indices = SDL_max(st.largest_indices, g_batch.index_count);
    st.present_vertices += g_batch.vertex_count;
    st.frame_vertices += g_batch.vertex_count;
    st.frame_indices += g_batch.index_count;
    st.frame_batches++;
    st.frame_primitives += g_batch.primitive_count;
    st.frame_flushes[reason <= (uint32_t)FLUSH_PRESENT ? reason : (uint32_t)FLUSH_STATE]++;
    st.present_flushes++;
    // This range test, like the one below it, depends on the overflow reasons standing together in
    // the enumeration, from FLUSH_OVERFLOW to FLUSH_CLUT.
    if (reason >= FLUSH_OVERFLOW && reason <= FLUSH_CLUT)
        st.present_overflows++;
    FrameStatsCountFlush(g_batch.vertex_count, reason >= FLUSH_OVERFLOW && reason <= FLUSH_CLUT);

    // With no closed run, all primitives fall under the current area, and an empty one shows none
    // of them. Earlier runs may have had a visible area, so their presence keeps the batch.
    if (g_batch.run_count == 0 && (g_draw.viewport[2] <= 0 || g_draw.viewport[3] <= 0)) {
        Draw_TrimPendingLists();
        return;
    }
    const VramDirtyTiles &dirty = g_vram_dirty;
    // UploadBatch is about to refresh the sampled copy of VRAM. Queued batches that used those
    // tiles must be dealt with first, or they would read the newer pixels.
    if (g_batch.textured && dirty.w > 0 && dirty.h > 0 && InterpHoldsBatches() &&
        InterpSampledTilesHit(dirty.x, dirty.y, dirty.w, dirty.h))
        InterpMidpointSync(INTERP_SYNC_TEXTURE);

    uint32_t vertex_offset = 0, index_offset = 0;
    if (!UploadBatch(&vertex_offset, &index_offset)) {
        Draw_TrimPendingLists();
        return;
    }

    // The current state closes the list as its last run (not counted).
    DrawRun saved;
    // The indices after the last closed run belong to the current state. This run goes into the
    // slot at run_count, so the array needs room for DRAW_RUNS_MAX + 1 entries.
    StateIntoRun(&saved);
    g_batch.runs[g_batch.run_count] = saved;
    const uint32_t runs = g_batch.run_count + 1;
    // Static storage keeps these arrays off the stack, and the next flush overwrites them.
    static uint32_t run_ends[DRAW_RUNS_MAX + 1];
    static PassRunParams params[DRAW_RUNS_MAX + 1];
    for (uint32_t r = 0; r < runs; r++)
        run_ends[r] = g_batch.runs[r].end;

    SDL_GPUTexture *slot2 = g_gpu.sampling_vram;
    SDL_GPUSampler *slot2_sampler = g_gpu.sampler;
    if (g_gpu.atlas_texture && g_gpu.atlas_sampler) {
        slot2 = g_gpu.atlas_texture;
        slot2_sampler = g_gpu.atlas_sampler;
    }
    const uint8_t ratio = g_display.ratio_num == g_display.ratio_den;

    bool ok = true;
    // Pass 0 draws into VRAM at native size and pass 1 into the enlarged target. A missing target
    // is skipped and does not count as a failure.
    for (int32_t pass = 0; pass < 2 && ok; pass++) {
        SDL_GPUTexture *target = pass == 0 ? g_gpu.native_vram : g_gpu.scaled_target;
        if (!target)
            continue;
        const uint32_t scale = pass == 0 ? 1u : (uint32_t)SDL_max(1, g_gpu.scaled_target_scale);
        for (uint32_t r = 0; r < runs; r++) {
            // BuildPassWidescreenParams and IsSqueezedDrawArea read the draw state, so each run is
            // loaded into it before its parameters are built.
            DrawRunIntoState(&g_batch.runs[r]);
            BuildPassWidescreenParams(&params[r], pass, 0, scale);
        }
        BatchPass bp = {};
        bp.target = target;
        bp.pass_flag = pass;
        bp.scale = scale;
        bp.precise_bounds = 0;
        bp.vertices = g_batch.vertices;
        bp.indices = g_batch.indices;
        bp.index_count = g_batch.index_count;
        bp.vertex_offset = vertex_offset;
        bp.index_offset = index_offset;
        bp.run_count = runs;
        bp.run_ends = run_ends;
        bp.runs = params;
        bp.slot2_texture = slot2;
        bp.slot2_sampler = slot2_sampler;
        bp.ratio_flag = ratio;
        ok = DrawBatchRuns(&bp);
    }
    if (!ok) {
        // The loop above has overwritten the draw state with run values, so the caller's state
        // goes back before the batch is dropped.
        DrawRunIntoState(&saved);
        Draw_TrimPendingLists();
        return;
    }
    // Queueing comes before the trim below, while the vertices, indices and counts are still those
    // of this batch.
    if (InterpRecordingFrame())
        InterpQueueBatch(g_batch.vertices, g_batch.vertex_count, g_batch.indices, g_batch.index_count, run_ends,
                         runs, slot2, slot2_sampler, ratio);
    DrawRunIntoState(&saved);
    // The whole viewport of each run is marked, not the bounds of its primitives, so the next
    // textured batch may copy more than was drawn but no less.
    for (uint32_t r = 0; r < runs; r++) {
        const DrawRun &run = g_batch.runs[r];
        if (run.viewport_w > 0 && run.viewport_h > 0)
            MarkVramDirty(run.viewport_x, run.viewport_y, run.viewport_w, run.viewport_h);
    }
    Draw_TrimPendingLists();
}

// --- draw state -------------------------------------------------------------------------

bool DrawOnGpu(void) {
    return !VideoCpuMode();
}

void DrawGetMaskBits(int32_t *set, int32_t *check) {
    *set = g_draw.mask_set;
    *check = g_draw.mask_check;
}

uint32_t DrawGetTextureWindow(void) {
    return g_draw.texture_window;
}

void DrawGetState(DrawStateView *out) {
    out->offset_x = g_draw.offset_x;
    out->offset_y = g_draw.offset_y;
    for (int32_t i = 0; i < 4; i++)
        out->viewport[i] = g_draw.viewport[i];
    out->mask_set = g_draw.mask_set;
    out->mask_check = g_draw.mask_check;
}

static void ViewportFromArea(void) {
    g_draw.viewport[0] = g_draw.area_left;
    g_draw.viewport[1] = g_draw.area_top;
    // Area corners are inclusive, so 0 to 319 is 320 wide. A right edge left of the left edge
    // gives zero instead of a negative width.
    g_draw.viewport[2] = SDL_max(0, g_draw.area_right - g_draw.area_left + 1);
    g_draw.viewport[3] = SDL_max(0, g_draw.area_bottom - g_draw.area_top + 1);
}

void SetViewportFromDrawArea(void) {
    if (!g_video.window || g_gpu_failure.failed)
        return;
    VideoStartIfNeeded();
    if (!g_video.started)
        return;
    // The area setters close the run before they store a corner, so on their path this call finds
    // nothing to close.
    CloseDrawRun();
    ViewportFromArea();
}

void FlushAndSetViewport(void) {
    if (!g_video.window || g_gpu_failure.failed)
        return;
    VideoStartIfNeeded();
    if (!g_video.started)
        return;
    // The viewport is read at flush time, so the batch is drawn while the old one is still in
    // place.
    Draw_FlushBuffer();
    ViewportFromArea();
}

// The fields are overwritten before FlushAndSetViewport runs, so the batch should already be empty
// on entry; Draw_ResetGpu flushes first for this reason.
void DrawResetState(void) {
    g_draw.texture_page = 0;
    g_draw.dither = 0;
    g_draw.texture_window = 0x0000FFFFu;
    g_clut_cache.cached = -1;
    g_clut_cache.full = 0;
    g_draw.mask_set = g_draw.mask_check = 0;
    g_draw.offset_x = g_draw.offset_y = 0;
    g_draw.area_left = g_draw.area_top = 0;
    g_draw.area_right = VRAM_WIDTH - 1;
    g_draw.area_bottom = VRAM_HEIGHT - 1;
    FlushAndSetViewport();
}

// The cache compares CLUT words and not pixels. Forgetting the word makes the next paletted
// primitive copy its colours again, even if it names the same CLUT.
void Draw_ClearTextureCache(void) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_ClearTextureCache();
        return;
    }
    g_clut_cache.cached = -1;
    g_clut_cache.full = 0;
}

void Draw_SetTexPage(const uint16_t *word) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_SetTexPage(*word);
        return;
    }
    // The low nine bits are the page and bit 9 is the dither flag: 0x0208 gives page 8 with dither
    // on.
    g_draw.texture_page = (uint16_t)(*word & 0x1FF);
    g_draw.dither = (*word >> 9) & 1;
}

uint32_t Draw_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y) {
    VideoStartIfNeeded();
    if (VideoCpuMode())
        Software_SetTextureWindow(mask_x, mask_y, offset_x, offset_y);
    // Mask and offset count in steps of 8 pixels. The low bytes hold the coordinate bits to keep
    // and the high bytes the bits to put in, limited to masked ones. With mask_x 0x1F, offset_x 2
    // and zero for y, the word is 0x0010FF07.
    const uint32_t word = (~(mask_x * 8) & 0xFF) | (~(mask_y * 8) & 0xFF) << 8 | ((offset_x & mask_x) * 8 & 0xFF) << 16 |
                          ((offset_y & mask_y) * 8 & 0xFF) << 24;
    if (!VideoCpuMode())
        g_draw.texture_window = word;
    return word;
}

void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_SetDrawAreaTopLeft(x, y);
        // The corners are kept here in CPU mode too, but no run is closed and the viewport does
        // not follow.
        g_draw.area_left = x;
        g_draw.area_top = y;
        return;
    }
    if (x == g_draw.area_left && y == g_draw.area_top)
        return;
    // The open run must record the old corner, so it is closed before the new one is stored.
    CloseDrawRun();
    g_draw.area_left = x;
    g_draw.area_top = y;
    SetViewportFromDrawArea();
}

void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_SetDrawAreaBottomRight(x, y);
        g_draw.area_right = x;
        g_draw.area_bottom = y;
        return;
    }
    // A repeated corner changes nothing, and returning here saves one of the limited run entries.
    if (x == g_draw.area_right && y == g_draw.area_bottom)
        return;
    CloseDrawRun();
    g_draw.area_right = x;
    g_draw.area_bottom = y;
    SetViewportFromDrawArea();
}

void Draw_SetDrawOffset(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_SetDrawOffset(x, y);
        return;
    }
    // The offset is an 11-bit signed number, so shifting up and back extends its sign: 0x3FF stays
    // 1023, 0x400 becomes -1024 and 0x7FF becomes -1.
    const int32_t sx = (int32_t)((uint32_t)x << 21) >> 21, sy = (int32_t)((uint32_t)y << 21) >> 21;
    if (sx == g_draw.offset_x && sy == g_draw.offset_y)
        return;
    CloseDrawRun();
    g_draw.offset_x = sx;
    g_draw.offset_y = sy;
}

void Draw_SetMaskBits(int32_t set, int32_t check) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_SetMaskBits(set, check);
        return;
    }
    // Any nonzero argument becomes 1, so that the comparison with the stored bits recognises a
    // repeated setting.
    const uint8_t s = set ? 1 : 0, c = check ? 1 : 0;
    if (s == g_draw.mask_set && c == g_draw.mask_check)
        return;
    CloseDrawRun();
    g_draw.mask_set = s;
    g_draw.mask_check = c;
}

static uint8_t g_hd_replacement = 1;

uint8_t DrawHdReplacement(void) {
    return g_hd_replacement;
}

extern "C" int32_t Nubo_VideoSetHdReplacement(int32_t on) {
    VideoStartIfNeeded();
    const uint8_t v = on != 0;
    if (v != g_hd_replacement) {
        // Primitives collected or queued so far belong to the old setting, so they are flushed and
        // synced before the switch changes. Without a device there is nothing to draw.
        if (g_video.device) {
            Draw_FlushBuffer();
            if (InterpHoldsBatches())
                InterpMidpointSync(INTERP_SYNC_SETTINGS);
        }
        g_hd_replacement = v;
    }
    return 0;
}

// The answer is for the area now in the draw state, which during a flush is that of the run being
// prepared.
bool IsSqueezedDrawArea(void) {
    const DisplayState &d = g_display;
    if (!Nubo_VideoGetWidescreen() || d.rgb24 || d.width <= 0 || d.height <= 0)
        return false;
    int32_t sx = 0, sy = 0, sw = 0, sh = 0, rgb24 = 0;
    DisplayGetArea(&sx, &sy, &sw, &sh, &rgb24);
    // The right corner is inclusive: for a 320-wide picture at column 0, 319 passes and 320 does
    // not.
    if (g_draw.area_left < sx || g_draw.area_right >= sx + d.width)
        return false;
    // Two pictures stacked from row 0 are allowed for, so with a height of 240 the bottom corner
    // may reach row 479.
    if (g_draw.area_top < 0 || g_draw.area_bottom >= 2 * d.height)
        return false;
    for (int32_t b = 0; b < 2; b++) {
        int32_t row = -1;
        bool finished = false;
        WidescreenRoomRow(b, &row, &finished);
        // The top row alone decides which room picture the area belongs to. Such an area is
        // squeezed until that picture is finished, and an area outside both is squeezed too.
        if (row >= 0 && g_draw.area_top >= row && g_draw.area_top < row + d.height)
            return !finished;
    }
    return true;
}
