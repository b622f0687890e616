// The midpoint picture on the SDL GPU renderer: every batch that the renderer
// flushes while an interpolation frame records is queued as one draw run
// (its span of the frame vertex archive, its indices, the draw state of each
// of its runs as the flush had it, its texture binding) and marks the VRAM
// tiles it draws and samples; a sync draws the queued runs in order into the
// interpolation target through the renderer's vertex and index buffers.
#include <math.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

enum {
    kTileSize = 16, // VRAM pixels of a tile side
    kTileColumns = VRAM_WIDTH / kTileSize,
    kTileRows = VRAM_HEIGHT / kTileSize,
    kIndexArea = GPU_VERTEX_BUFFER_BYTES, // indices' offset in the transfer buffer
};
static_assert(kTileColumns == 64, "one 64-bit word per tile row");

// One flushed batch waiting for the midpoint picture.
struct InterpDrawRun {
    uint32_t first_vertex, vertex_count; // its span of the archive
    uint32_t first_index, index_count;   // its span of the committed indices
    uint32_t first_slot, slot_count;     // its runs' draw states
    SDL_GPUTexture *texture;             // slot 2 of its passes
    SDL_GPUSampler *sampler;
    uint8_t ratio;
};

struct InterpMidpointBatch {
    uint32_t indices[INTERP_COMMITTED_INDICES]; // batch-local, as flushed
    InterpDrawRun runs[INTERP_DRAW_RUNS];
    uint32_t run_count;
    // The draw-state entries of all queued runs: where each ends in its
    // batch's indices, and the pass parameters of its state.
    uint32_t slot_ends[INTERP_RUN_SLOTS];
    PassRunParams slot_params[INTERP_RUN_SLOTS];
    uint32_t slot_count;
    uint64_t picture_tiles[kTileRows]; // tiles the queued runs draw into
    uint64_t sampled_tiles[kTileRows]; // tiles they read as textures
};
static InterpMidpointBatch g_mid;

// --- tiles ----------------------------------------------------------------------------

// Marks the tiles of a VRAM rectangle; columns past the right edge wrap.
static void MarkTiles(uint64_t *mask, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x >= VRAM_WIDTH) return;
    if (x + w > VRAM_WIDTH) {
        MarkTiles(mask, 0, y, x + w - VRAM_WIDTH, h);
        w = VRAM_WIDTH - x;
    }
    if (y + h > VRAM_HEIGHT) h = VRAM_HEIGHT - y;
    if (w <= 0 || h <= 0) return;
    const int32_t c0 = x / kTileSize, c1 = (x + w - 1) / kTileSize;
    const uint64_t bits = (c1 - c0 == 63 ? ~0ull : ((1ull << (c1 - c0 + 1)) - 1)) << c0;
    for (int32_t r = y / kTileSize; r <= (y + h - 1) / kTileSize; ++r) mask[r] |= bits;
}

static bool TilesHit(const uint64_t *mask, int32_t x, int32_t y, int32_t w, int32_t h) {
    uint64_t probe[kTileRows] = {};
    MarkTiles(probe, x, y, w, h);
    for (int32_t r = 0; r < kTileRows; ++r)
        if (probe[r] & mask[r]) return true;
    return false;
}

int32_t InterpPictureTilesHit(int32_t x, int32_t y, int32_t w, int32_t h) {
    return g_mid.run_count > 0 && TilesHit(g_mid.picture_tiles, x, y, w, h) ? 1 : 0;
}

int32_t InterpSampledTilesHit(int32_t x, int32_t y, int32_t w, int32_t h) {
    return g_mid.run_count > 0 && TilesHit(g_mid.sampled_tiles, x, y, w, h) ? 1 : 0;
}

// The VRAM that a span of textured vertices of one texture page reads: the
// texel box of their coordinates with a texel of margin, or the whole page
// width under a texture window or past its edge.
static void MarkSampled(uint32_t page, int32_t u0, int32_t u1, int32_t v0, int32_t v1, bool windowed) {
    const uint32_t depth = (page >> 7) & 3;
    const int32_t shift = depth == 0 ? 2 : depth == 1 ? 1 : 0;
    if (windowed || u0 < 1 || u1 > 254) {
        u0 = 0;
        u1 = 255;
    } else {
        u0 -= 1;
        u1 += 1;
    }
    int32_t height;
    if (windowed || v0 < 1 || v1 > 254) {
        v0 = 0;
        height = 256;
    } else {
        v0 -= 1;
        height = v1 - v0 + 2;
    }
    const int32_t x = (int32_t)(page & 15) * 64 + (u0 >> shift);
    const int32_t y = (int32_t)((page >> 4) & 1) * 256 + v0;
    MarkTiles(g_mid.sampled_tiles, x, y, (u1 >> shift) - (u0 >> shift) + 1, height);
}

static void MarkBatchSampled(const PsxVertex *vertices, uint32_t count) {
    if (!vertices) return;
    uint32_t page = UINT32_MAX;
    int32_t u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    bool windowed = false;
    for (uint32_t i = 0; i <= count; ++i) {
        const bool end = i == count;
        const PsxVertex *v = end ? nullptr : &vertices[i];
        const bool textured = v && !(v->page_attr & PAGE_ATTR_UNTEXTURED);
        const uint32_t p = textured ? (v->page_attr & 0x1FFu) : UINT32_MAX;
        if (p != page && page != UINT32_MAX) MarkSampled(page, u0, u1, v0, v1, windowed);
        if (!textured) {
            page = UINT32_MAX;
            continue;
        }
        const bool w = v->window[0] != 0xFF || v->window[1] != 0xFF || v->window[2] || v->window[3];
        if (p != page) {
            page = p;
            u0 = u1 = v->u;
            v0 = v1 = v->v;
            windowed = w;
        } else {
            u0 = SDL_min(u0, (int32_t)v->u);
            u1 = SDL_max(u1, (int32_t)v->u);
            v0 = SDL_min(v0, (int32_t)v->v);
            v1 = SDL_max(v1, (int32_t)v->v);
            windowed = windowed || w;
        }
    }
}

// --- queueing ---------------------------------------------------------------------------

uint32_t InterpQueuedRuns(void) { return g_mid.run_count; }

// The pass that draws into a target at the internal scale: the scaled pass
// while a scaled target exists, else the native one.
static int32_t MidpointPass(void) { return g_gpu.scaled_target ? 1 : 0; }

void InterpQueueBatch(const PsxVertex *vertices, uint32_t vertex_count, const uint32_t *indices,
                      uint32_t index_count, const uint32_t *run_ends, uint32_t run_count, SDL_GPUTexture *slot2,
                      SDL_GPUSampler *slot2_sampler, uint8_t ratio) {
    if (run_count > DRAW_RUNS_MAX + 1) run_count = 0;
    if (g_mid.run_count >= INTERP_DRAW_RUNS || g_mid.slot_count + run_count > INTERP_RUN_SLOTS) {
        if (InterpHoldsBatches()) InterpMidpointSync(INTERP_SYNC_FULL);
        if (g_mid.run_count >= INTERP_DRAW_RUNS || g_mid.slot_count + run_count > INTERP_RUN_SLOTS) return;
    }
    if ((uint64_t)g_interp.committed + vertex_count > INTERP_ARCHIVE_VERTICES ||
        (uint64_t)g_interp.committed_indices + index_count > INTERP_COMMITTED_INDICES)
        return;
    InterpDrawRun &run = g_mid.runs[g_mid.run_count++];
    run = InterpDrawRun{g_interp.committed, vertex_count, g_interp.committed_indices, index_count,
                        g_mid.slot_count, run_count, slot2, slot2_sampler, ratio};
    if (index_count > 0 && indices)
        memcpy(&g_mid.indices[g_interp.committed_indices], indices, (size_t)index_count * sizeof(uint32_t));
    // Each run's state as the flush drew it (the batch's run list ends with
    // the state of its last indices), built for the midpoint pass.
    if (!run_ends) run_count = 0;
    const DrawState saved = g_draw;
    const int32_t pass = MidpointPass();
    const uint32_t scale = InterpGpuScale();
    for (uint32_t r = 0; r < run_count; ++r) {
        DrawRunIntoState(&g_batch.runs[r]);
        PassRunParams &p = g_mid.slot_params[g_mid.slot_count + r];
        BuildPassWidescreenParams(&p, pass, 1, scale);
        g_mid.slot_ends[g_mid.slot_count + r] = run_ends[r];
        if (p.area_present) MarkTiles(g_mid.picture_tiles, p.area_x, p.area_y, p.area_w, p.area_h);
    }
    g_draw = saved;
    g_mid.slot_count += run_count;
    run.slot_count = run_count;
    MarkBatchSampled(vertices, vertex_count);
    g_interp.committed += vertex_count;
    g_interp.committed_indices += index_count;
}

void InterpGpuClearQueue(void) {
    g_mid.run_count = 0;
    g_mid.slot_count = 0;
    memset(g_mid.picture_tiles, 0, sizeof g_mid.picture_tiles);
    memset(g_mid.sampled_tiles, 0, sizeof g_mid.sampled_tiles);
}

uint32_t InterpGpuOpenVertices(void) { return g_batch.vertex_count; }

bool InterpGpuPreciseSettings(void) {
    return g_render_config.geometry_correction_applied || g_render_config.precision_effect_applied;
}

// --- drawing ----------------------------------------------------------------------------------

static bool Fail(const char *step) {
    NUBO_LOGE("%s: %s", step, SDL_GetError());
    GpuFail(step);
    return false;
}

// Uploads one run's archive vertices and indices at the buffers' cursors;
// false after a failure.
static bool UploadRun(const InterpDrawRun &run, uint32_t *vertex_at, uint32_t *index_at) {
    bool cycle = false;
    if (g_gpu.batch_upload_cycle || g_gpu.batch_vertex_cursor + run.vertex_count > BATCH_MAX_VERTICES ||
        g_gpu.batch_index_cursor + run.index_count > BATCH_MAX_INDICES) {
        WaitRingSlot();
        g_gpu.batch_vertex_cursor = 0;
        g_gpu.batch_index_cursor = 0;
        g_gpu.batch_upload_cycle = false;
        cycle = true;
    }
    if (g_gpu_failure.failed || !g_video.device) return false;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb) return false;
    const uint32_t used_v = g_gpu.batch_vertex_cursor, used_i = g_gpu.batch_index_cursor;
    uint8_t *map = nullptr;
    if (g_gpu_faults.fail_interp_map)
        SDL_SetError("injected transfer map failure");
    else
        map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_gpu.batch_upload, cycle);
    if (!map) return Fail("interpolation transfer map");
    const uint32_t vbytes = run.vertex_count * PSX_VERTEX_SIZE, ibytes = run.index_count * 4;
    memcpy(map + (size_t)used_v * PSX_VERTEX_SIZE, &g_interp_batch.archive[run.first_vertex], vbytes);
    memcpy(map + kIndexArea + (size_t)used_i * 4, &g_mid.indices[run.first_index], ibytes);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.batch_upload);
    const bool cycle_buffers = cycle || g_gpu.batch_cycle_next_upload;
    g_gpu.batch_cycle_next_upload = false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    if (!cp) return Fail("interpolation copy pass");
    SDL_GPUTransferBufferLocation from = {g_gpu.batch_upload, used_v * PSX_VERTEX_SIZE};
    SDL_GPUBufferRegion to = {g_gpu.vertex_buffer, used_v * PSX_VERTEX_SIZE, vbytes};
    SDL_UploadToGPUBuffer(cp, &from, &to, cycle_buffers);
    SDL_GPUTransferBufferLocation ifrom = {g_gpu.batch_upload, kIndexArea + used_i * 4};
    SDL_GPUBufferRegion ito = {g_gpu.index_buffer, used_i * 4, ibytes};
    SDL_UploadToGPUBuffer(cp, &ifrom, &ito, false);
    SDL_EndGPUCopyPass(cp);
    *vertex_at = used_v;
    *index_at = used_i;
    g_gpu.batch_vertex_cursor += run.vertex_count;
    g_gpu.batch_index_cursor += run.index_count;
    return true;
}

bool InterpGpuDrawQueued(void) {
    if (g_gpu_failure.failed) return false;
    if (!g_video.device || !g_interp.target) return true; // nothing to draw on
    const int32_t pass = MidpointPass();
    for (uint32_t k = 0; k < g_mid.run_count; ++k) {
        const InterpDrawRun &run = g_mid.runs[k];
        if (run.index_count == 0 || run.vertex_count == 0) continue;
        uint32_t vertex_at = 0, index_at = 0;
        if (!UploadRun(run, &vertex_at, &index_at)) return false;
        BatchPass bp = {};
        bp.target = g_interp.target;
        bp.pass_flag = pass;
        bp.scale = g_interp.target_scale;
        bp.precise_bounds = 1;
        bp.vertices = &g_interp_batch.archive[run.first_vertex];
        bp.indices = &g_mid.indices[run.first_index];
        bp.index_count = run.index_count;
        bp.vertex_offset = vertex_at * PSX_VERTEX_SIZE;
        bp.index_offset = index_at * 4;
        bp.run_count = run.slot_count;
        bp.run_ends = &g_mid.slot_ends[run.first_slot];
        bp.runs = &g_mid.slot_params[run.first_slot];
        bp.slot2_texture = run.texture;
        bp.slot2_sampler = run.sampler;
        bp.ratio_flag = run.ratio;
        if (!DrawBatchRuns(&bp)) return !g_gpu_failure.failed;
    }
    return !g_gpu_failure.failed;
}
