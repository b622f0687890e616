// What frame interpolation asks of the SDL GPU renderer: admitting the
// interpolation target (made at the internal scale and seeded from the
// scaled VRAM target), its release, the batch flush, the precise-vertex
// switches, the drawing area and the renderer's per-frame counts. In a file of its own because
// it reaches into the renderer's state.
#include <SDL3/SDL.h>

#include "nubo/pgxp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

// Answers the interpolation's questions about the renderer and owns the life of its target
// texture. An admission drains the GPU, makes a texture at the internal scale, records a VRAM copy
// into it and puts it in g_interp.target only after that copy is submitted and waited for. A
// texture whose copy failed is parked in g_interp.retired until a later admission or release. The
// remaining functions pass flushes, precise-vertex settings, the drawing area and frame counts
// between g_interp and the renderer's globals.
bool InterpGpuDevice(void) { return g_video.device != nullptr; }

bool InterpGpuRunning(void) {
    VideoStartIfNeeded();
    return g_video.device && !g_gpu_failure.failed && !VideoCpuMode();
}

uint32_t InterpGpuScale(void) {
    return g_gpu.scaled_target && g_gpu.scaled_target_scale > 0 ? (uint32_t)g_gpu.scaled_target_scale : 1u;
}

bool InterpGpuBatchHoldsVertices(void) { return g_batch.vertex_count > 0; }

void InterpGpuFlush(bool present) {
    if (present)
        Draw_FlushFor(FLUSH_PRESENT);
    else
        Draw_FlushBuffer();
}

// The whole scaled VRAM target (the native VRAM at scale 1 without one)
// copied into a texture of its size; false when no command buffer exists.
static bool CopyVramInto(SDL_GPUTexture *texture, uint32_t scale) {
    // The copy is only recorded here; submitting is left to the caller. CreateInterpolationTarget
    // submits and waits, InterpGpuSeed does not.
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureLocation from = {}, to = {};
    from.texture = g_gpu.scaled_target ? g_gpu.scaled_target : g_gpu.native_vram;
    to.texture = texture;
    SDL_CopyGPUTextureToTexture(cp, &from, &to, VRAM_WIDTH * scale, VRAM_HEIGHT * scale, 1, false);
    SDL_EndGPUCopyPass(cp);
    return true;
}

static void Release(SDL_GPUTexture **texture) {
    // Without a device the handle is just forgotten, and a null one is accepted, so callers need
    // no checks of their own.
    if (*texture && g_video.device)
        SDL_ReleaseGPUTexture(g_video.device, *texture);
    *texture = nullptr;
}

bool CreateInterpolationTarget(void) {
    if (!g_video.device)
        return false;
    VideoStartIfNeeded();
    // The device is tested again because the start above may change the video state.
    if (VideoCpuMode() || g_gpu_failure.failed || !g_video.device)
        return false;
    const uint32_t scale = InterpGpuScale();
    // A target already at this scale is kept as it is, without a new copy of VRAM.
    if (g_interp.target && g_interp.target_scale == scale)
        return true;
    // Batches still held belong to the old target, so they are dealt with before it is replaced
    // below.
    if (InterpHoldsBatches())
        InterpMidpointSync(INTERP_SYNC_SETTINGS);
    // Submitted work may still use the retired texture, so the device must be idle before it is
    // released.
    if (!SubmitAndWaitCommandBuffer() || !GpuWaitIdleOrFail())
        return false;
    Release(&g_interp.retired);
    SDL_GPUTexture *texture = VideoMakeTexture(VRAM_WIDTH * (int32_t)scale, VRAM_HEIGHT * (int32_t)scale,
                                               SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    if (!texture)
        return false;
    if (!CopyVramInto(texture, scale) || !SubmitAndWaitCommandBuffer()) {
        // Recorded commands may name the new texture, so it is kept rather than released at once.
        // The slot is free, having been emptied above, and the old target and its scale stay in
        // force.
        g_interp.retired = texture;
        return false;
    }
    Release(&g_interp.target);
    g_interp.target = texture;
    g_interp.target_scale = scale;
    InterpResetFrameState();
    return true;
}

void InterpGpuSeed(void) {
    if (g_gpu_failure.failed || !g_interp.target)
        return;
    CopyVramInto(g_interp.target, g_interp.target_scale);
}

void InterpGpuReleaseTargets(void) {
    // With nothing to release, the costly submit and wait are skipped.
    if (!g_interp.target && !g_interp.retired) {
        g_interp.target_scale = 0;
        return;
    }
    if (g_video.device && !g_gpu_failure.failed && SubmitAndWaitCommandBuffer())
        GpuWaitIdleOrFail();
    Release(&g_interp.retired);
    Release(&g_interp.target);
    g_interp.target_scale = 0;
}

// Releases without waiting for the device, unlike InterpGpuReleaseTargets.
void InterpReleasePresentationTexture(void) {
    InterpGpuClearQueue(); // queued runs name the device's textures
    Release(&g_interp.retired);
    Release(&g_interp.target);
    g_interp.target_scale = 0;
}

// Nulls the handles without any SDL release call, even when a device is present.
void InterpAbandonTextures(void) {
    InterpGpuClearQueue();
    g_interp.retired = nullptr;
    g_interp.target = nullptr;
    g_interp.target_scale = 0;
}

void InterpGpuApplyPreciseSwitches(void) {
    const RenderConfig &c = g_render_config;
    int32_t enabled;
    // CPU mode overrides everything; otherwise any one of the three settings keeps precise
    // vertices on even while interpolation is off.
    if (VideoCpuMode())
        enabled = 0;
    else if (c.geometry_correction_applied || c.precision_effect_applied || c.texture_filtering_applied)
        enabled = 1;
    else
        enabled = g_interp.effective;
    Nubo_PgxpSetEnabled(enabled);
    Nubo_PgxpSetPreciseCulling(c.geometry_correction_applied);
    Nubo_PgxpSetAcceptMarked(c.precision_effect_applied);
}

void InterpGpuSyncRegion(int32_t x, int32_t y, int32_t w, int32_t h) { SyncInterpTargetRegion(x, y, w, h); }

void InterpGpuDrawArea(InterpDrawArea *out) {
    *out = InterpDrawArea{g_draw.area_left, g_draw.area_top, g_draw.area_right, g_draw.area_bottom,
                          g_draw.offset_x, g_draw.offset_y};
}

void InterpGpuFrameCounts(InterpRendererCounts *out) {
    const DrawStats &st = g_draw_stats;
    out->vertices = st.frame_vertices;
    out->indices = st.frame_indices;
    out->batches = st.frame_batches;
    out->primitives = st.frame_primitives;
    // The bound must match the size of InterpRendererCounts::flushes.
    for (int32_t r = 0; r < 6; r++)
        out->flushes[r] = st.frame_flushes[r];
    out->clut_loads = st.frame_clut_loads;
}

// Zeroes the same counters that InterpGpuFrameCounts reads, so they must be fetched first; a
// counter added to one function belongs in the other too.
void InterpGpuClearFrameCounts(void) {
    DrawStats &st = g_draw_stats;
    st.frame_vertices = st.frame_indices = st.frame_batches = st.frame_primitives = 0;
    for (uint32_t &n : st.frame_flushes)
        n = 0;
    st.frame_clut_loads = 0;
}
