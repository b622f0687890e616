// VRAM on the GPU: the native 1024 x 512 texture that receives every
// transfer, the scaled target kept in step with it, the dirty-tile record of
// the sampling copy, and the transfers between the CPU and the textures.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/gpu_backend.h"
#include "nubo/nubo_log.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/frame_interp.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Applies the console's image transfers to the textures and reads pixels back. A load, clear or
// masked write changes the native texture, marks the touched tiles with MarkVramDirty and then
// calls PropagateVramRect, which blits the area into the scaled and interpolation targets; a move
// also copies within the scaled target itself. Reads record a download, submit, wait for the GPU
// and only then map the buffer. This work goes into the command buffer shared with drawing, so
// stores, moves, clears and masked writes flush the queued batch first. In CPU mode the Draw_
// commands go to the Software_ functions instead.
VramDirtyTiles g_vram_dirty;

SDL_GPUTexture *VideoMakeTexture(int32_t w, int32_t h, SDL_GPUTextureUsageFlags usage);

// --- pixels ------------------------------------------------------------------

void Psx16ToRgba8(uint16_t pixel, uint8_t out[4]) {
    // Five bits become eight with rounding: 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255.
    // Red sits in the lowest bits, and bit 15 travels as alpha 255 or 0.
    out[0] = (uint8_t)(((pixel & 31) * 255 + 15) / 31);
    out[1] = (uint8_t)((((pixel >> 5) & 31) * 255 + 15) / 31);
    out[2] = (uint8_t)((((pixel >> 10) & 31) * 255 + 15) / 31);
    out[3] = (pixel & 0x8000) ? 255 : 0;
}

uint16_t Rgba8ToPsx16(const uint8_t in[4]) {
    // Exact inverse of Psx16ToRgba8: 132 gives (132 * 31 + 127) / 255 = 16. Stores and masked
    // writes depend on this, because their 16-bit pixels make the trip through RGBA8 and have to
    // come back unchanged.
    uint32_t r = (in[0] * 31u + 127u) / 255u, g = (in[1] * 31u + 127u) / 255u, b = (in[2] * 31u + 127u) / 255u;
    return (uint16_t)(r | (g << 5) | (b << 10) | (in[3] >= 128 ? 0x8000u : 0u));
}

// A size of zero passes, so callers that need pixels test w and h themselves.
static bool InsideVram(int32_t x, int32_t y, int32_t w, int32_t h) {
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= VRAM_WIDTH && y + h <= VRAM_HEIGHT;
}

// The scale of the scaled target (1 without one).
static int32_t TargetScale(void) {
    return g_gpu.scaled_target ? g_gpu.scaled_target_scale : 1;
}

// PropagateVramRect writes both targets with the one factor from TargetScale, so the interpolation
// target takes part only while its scale agrees.
static bool InterpTargetAtScale(void) {
    return InterpTarget() && InterpTargetScale() == TargetScale();
}

// --- dirty tiles ----------------------------------------------------------------

// Clamps a rectangle to the VRAM; false when nothing is left.
static bool ClampToVram(int32_t *x, int32_t *y, int32_t *w, int32_t *h) {
    if (*w <= 0 || *h <= 0)
        return false;
    // 64-bit sums keep x + w from overflowing before the clamp. For example x = -10 with w = 30
    // covers -10 to 20 and comes out as x = 0, w = 20. On false the caller's values are untouched.
    int64_t x0 = SDL_clamp((int64_t)*x, 0, VRAM_WIDTH), x1 = SDL_clamp((int64_t)*x + *w, 0, VRAM_WIDTH);
    int64_t y0 = SDL_clamp((int64_t)*y, 0, VRAM_HEIGHT), y1 = SDL_clamp((int64_t)*y + *h, 0, VRAM_HEIGHT);
    if (x1 <= x0 || y1 <= y0)
        return false;
    *x = (int32_t)x0;
    *y = (int32_t)y0;
    *w = (int32_t)(x1 - x0);
    *h = (int32_t)(y1 - y0);
    return true;
}

void MarkVramDirty(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!ClampToVram(&x, &y, &w, &h))
        return;
    // One bit stands for a tile of 16 x 16 pixels and one mask word for a row of 64 tiles. x = 20
    // with w = 30 reaches columns 1 to 3, giving (8 - 1) << 1, which is bits 1 to 3. A full row is
    // handled apart because shifting a 64-bit value by 64 is undefined.
    int32_t c0 = x / 16, c1 = (x + w - 1) / 16;
    uint64_t columns = (c1 - c0 == 63) ? ~0ull : (((1ull << (c1 - c0 + 1)) - 1) << c0);
    for (int32_t r = y / 16; r <= (y + h - 1) / 16; r++)
        g_vram_dirty.mask[r] |= columns;
    // Besides the tiles, one rectangle encloses everything marked since the last clear, clean gaps
    // included. A width or height of 0 means that nothing is recorded, which is the state
    // ClearVramDirty leaves.
    VramDirtyTiles &d = g_vram_dirty;
    if (d.w > 0 && d.h > 0) {
        int32_t nx0 = SDL_min(d.x, x), ny0 = SDL_min(d.y, y);
        int32_t nx1 = SDL_max(d.x + d.w, x + w), ny1 = SDL_max(d.y + d.h, y + h);
        d.x = nx0;
        d.y = ny0;
        d.w = nx1 - nx0;
        d.h = ny1 - ny0;
    } else {
        d.x = x;
        d.y = y;
        d.w = w;
        d.h = h;
    }
}

void ClearVramDirty(void) {
    memset(&g_vram_dirty, 0, sizeof g_vram_dirty);
}

// --- uploads and downloads ----------------------------------------------------------

void UploadVram(const RECT *rect, const uint16_t *pixels) {
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w <= 0 || h <= 0 || !InsideVram(x, y, w, h))
        return;
    const uint32_t size = (uint32_t)(w * h * 4);
    // Offsets start on multiples of 512: a cursor at 700 moves to 1024.
    uint32_t offset = (g_gpu.vram_upload_cursor + 511u) & ~511u;
    bool cycle = false;
    // Out of room or told to restart, the upload begins again at offset 0. WaitRingSlot first
    // submits the copies recorded so far, and mapping with cycle lets SDL supply fresh storage if
    // the old is still in use. Without a restart the areas used earlier are not touched, so plain
    // mapping is enough.
    if (g_gpu.vram_upload_cycle || offset + size > VRAM_TRANSFER_BYTES) {
        WaitRingSlot();
        offset = 0;
        cycle = true;
    }
    g_gpu.vram_upload_cursor = offset + size;
    g_gpu.vram_upload_cycle = false;
    // Tested after WaitRingSlot, because that call can itself run into a GPU failure.
    if (g_gpu_failure.failed || !g_video.device || !g_gpu.vram_upload)
        return;
    uint8_t *map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_gpu.vram_upload, cycle);
    if (!map) {
        NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return;
    }
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb) {
        SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.vram_upload);
        return;
    }
    uint8_t *out = map + offset;
    for (int32_t i = 0; i < w * h; i++, out += 4)
        Psx16ToRgba8(pixels[i], out);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.vram_upload);
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureTransferInfo from = {g_gpu.vram_upload, offset, (Uint32)w, (Uint32)h};
    SDL_GPUTextureRegion to = {};
    to.texture = g_gpu.native_vram;
    to.x = (Uint32)x;
    to.y = (Uint32)y;
    to.w = (Uint32)w;
    to.h = (Uint32)h;
    to.d = 1;
    // No cycling here: the texture must keep the pixels outside the rectangle.
    SDL_UploadToGPUTexture(cp, &from, &to, false);
    SDL_EndGPUCopyPass(cp);
    MarkVramDirty(x, y, w, h);
    // Comes after the copy pass has ended, since it records blits and may submit the command
    // buffer to stay within the descriptor budget.
    PropagateVramRect(x, y, w, h);
}

bool DownloadVramRegionAsRGBA8888(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *out) {
    // Fills out with w * h * 4 bytes, rows packed without gaps; on false it is left untouched. The
    // pixel limit is 1024 * 512, the whole VRAM.
    if (w <= 0 || h <= 0 || !InsideVram(x, y, w, h) || (int64_t)w * h > 524288)
        return false;
    if (VideoCpuMode()) {
        uint16_t *tmp = (uint16_t *)malloc((size_t)w * h * 2);
        if (!tmp)
            return false;
        const uint16_t *vram = Software_GetVram();
        for (int32_t r = 0; r < h; r++)
            memcpy(tmp + (size_t)r * w, vram + (size_t)(y + r) * VRAM_WIDTH + x, (size_t)w * 2);
        for (int32_t i = 0; i < w * h; i++)
            Psx16ToRgba8(tmp[i], out + (size_t)i * 4);
        free(tmp);
        return true;
    }
    if (g_gpu_failure.failed || !g_video.device || !g_gpu.native_vram)
        return false;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from = {};
    from.texture = g_gpu.native_vram;
    from.x = (Uint32)x;
    from.y = (Uint32)y;
    from.w = (Uint32)w;
    from.h = (Uint32)h;
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {g_gpu.vram_download, 0, (Uint32)w, (Uint32)h};
    SDL_DownloadFromGPUTexture(cp, &from, &to);
    SDL_EndGPUCopyPass(cp);
    // Sends off everything recorded so far along with the download, so uploads and draws recorded
    // earlier show in the result. The buffer holds the pixels only once this wait is over.
    if (!SubmitAndWaitCommandBuffer())
        return false;
    void *map = SDL_MapGPUTransferBuffer(g_video.device, g_gpu.vram_download, false);
    if (!map) {
        NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return false;
    }
    memcpy(out, map, (size_t)w * h * 4);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.vram_download);
    return true;
}

// --- propagation -----------------------------------------------------------------------

static void BlitNativeInto(SDL_GPUCommandBuffer *cb, SDL_GPUTexture *target, int32_t s, int32_t x, int32_t y,
                           int32_t w, int32_t h) {
    SDL_GPUBlitInfo blit = {};
    blit.source.texture = g_gpu.native_vram;
    blit.source.x = (Uint32)x;
    blit.source.y = (Uint32)y;
    blit.source.w = (Uint32)w;
    blit.source.h = (Uint32)h;
    blit.destination.texture = target;
    blit.destination.x = (Uint32)(x * s);
    blit.destination.y = (Uint32)(y * s);
    blit.destination.w = (Uint32)(w * s);
    blit.destination.h = (Uint32)(h * s);
    // Only the rectangle is written, so the rest of the target has to be loaded and must not be
    // cycled away. Nearest filtering turns each native pixel into an s x s block of the same
    // colour.
    blit.load_op = SDL_GPU_LOADOP_LOAD;
    blit.flip_mode = SDL_FLIP_NONE;
    blit.filter = SDL_GPU_FILTER_NEAREST;
    blit.cycle = false;
    SDL_BlitGPUTexture(cb, &blit);
}

void PropagateVramRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return;
    SDL_GPUTexture *interp = InterpTargetAtScale() ? InterpTarget() : nullptr;
    if (!g_gpu.scaled_target && !InterpTarget())
        return;
    if (!ClampToVram(&x, &y, &w, &h))
        return;
    // Held midpoint batches that touch this area are synced before their target changes under
    // them.
    if (interp && InterpHoldsBatches() && InterpPictureTilesHit(x, y, w, h))
        InterpMidpointSync(INTERP_SYNC_TARGET);
    SDL_GPUCommandBuffer *cb = ReserveDrawDescriptors(2);
    if (!cb)
        return;
    const int32_t s = TargetScale();
    if (g_gpu.scaled_target)
        BlitNativeInto(cb, g_gpu.scaled_target, s, x, y, w, h);
    if (interp)
        BlitNativeInto(cb, interp, s, x, y, w, h);
    int32_t r[4] = {x, y, w, h};
    if (interp && InterpClipToRegion(r))
        SyncInterpTargetRegion(r[0], r[1], r[2], r[3]);
}

void SyncInterpTargetRegion(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (InterpHoldsBatches() && InterpPictureTilesHit(x, y, w, h))
        InterpMidpointSync(INTERP_SYNC_TARGET);
    if (g_gpu_failure.failed || !InterpTarget() || w <= 0 || h <= 0)
        return;
    const int32_t s = InterpTargetScale() > 0 ? InterpTargetScale() : 1;
    // Rows come from a second place in the VRAM, InterpRegionPreviousOffset() rows away, and land
    // at y in the interpolation target. Source and destination both have to lie inside the VRAM,
    // or nothing is copied.
    const int32_t sy = y + InterpRegionPreviousOffset();
    if (x < 0 || y < 0 || sy < 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT || sy + h > VRAM_HEIGHT)
        return;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureLocation src = {}, dst = {};
    src.texture = g_gpu.scaled_target ? g_gpu.scaled_target : g_gpu.native_vram;
    src.x = (Uint32)(x * s);
    src.y = (Uint32)(sy * s);
    dst.texture = InterpTarget();
    dst.x = (Uint32)(x * s);
    dst.y = (Uint32)(y * s);
    SDL_CopyGPUTextureToTexture(cp, &src, &dst, (Uint32)(w * s), (Uint32)(h * s), 1, false);
    SDL_EndGPUCopyPass(cp);
}

// --- scaled target ----------------------------------------------------------------------

static void ReleaseTextureOnDevice(SDL_GPUTexture **texture) {
    // The pointer is cleared even without a device, so a repeated call does nothing.
    if (*texture && g_video.device)
        SDL_ReleaseGPUTexture(g_video.device, *texture);
    *texture = nullptr;
}

bool GpuWaitIdleOrFail(void) {
    if (!g_gpu_faults.fail_idle_wait && SDL_WaitForGPUIdle(g_video.device))
        return true;
    if (g_gpu_faults.fail_idle_wait)
        SDL_SetError("injected idle wait failure");
    g_gpu_failure.retirement_uncertain = true;
    GpuFail("SDL_WaitForGPUIdle");
    return false;
}

void ReleaseScaleDependentTextures(void) {
    if (!g_video.device)
        return;
    if (InterpHoldsBatches())
        InterpMidpointSync(INTERP_SYNC_SETTINGS);
    // With an interpolation target the GPU has to be idle before the textures are released. If
    // submitting or waiting fails here, they stay as they are. After an earlier failure no wait is
    // attempted and the releases go ahead.
    if (InterpTarget()) {
        if (!g_gpu_failure.failed && !(SubmitAndWaitCommandBuffer() && GpuWaitIdleOrFail()))
            return;
    }
    InterpResetFrameState();
    ReleaseTextureOnDevice(&g_gpu.display_copy);
    // A zero size goes with a missing texture; PrepareDisplaySource then builds a new one on
    // demand.
    g_gpu.display_copy_w = g_gpu.display_copy_h = 0;
    ReleaseTextureOnDevice(&g_gpu.display_downsample);
    g_gpu.display_downsample_w = g_gpu.display_downsample_h = 0;
    ReleaseTextureOnDevice(&g_gpu.widescreen_texture);
    g_gpu.widescreen_texture_w = g_gpu.widescreen_texture_h = 0;
}

void ReleaseScaledTarget(void) {
    ReleaseTextureOnDevice(&g_gpu.scaled_target);
    ReleaseTextureOnDevice(&g_gpu.scaled_target_copy);
    g_gpu.scaled_target_scale = 0;
}

bool CreateScaledVramTarget(int32_t scale) {
    ReleaseScaleDependentTextures();
    // At a VRAM width of 1024 the limit of 16384 allows scales up to 16.
    if (g_gpu_failure.failed || !g_video.device || scale < 1 || scale * VRAM_WIDTH > 16384)
        return false;
    if (!SubmitAndWaitCommandBuffer() || !GpuWaitIdleOrFail())
        return false;
    SDL_GPUTexture *target =
        VideoMakeTexture(VRAM_WIDTH * scale, VRAM_HEIGHT * scale,
                         SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    SDL_GPUTexture *copy = VideoMakeTexture(VRAM_WIDTH * scale, VRAM_HEIGHT * scale, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    // The old pair is released only when both new textures exist, so a failed creation leaves the
    // previous target in place. The new target is not filled here; its pixels have to come from
    // later blits or drawing.
    if (target && copy) {
        ReleaseScaledTarget();
        g_gpu.scaled_target = target;
        g_gpu.scaled_target_copy = copy;
        g_gpu.scaled_target_scale = scale;
        GpuWaitIdleOrFail();
        return true;
    }
    NUBO_LOGE("scaled VRAM texture creation failed (%dx): %s", scale, SDL_GetError());
    ReleaseTextureOnDevice(&target);
    ReleaseTextureOnDevice(&copy);
    GpuWaitIdleOrFail();
    return false;
}

// --- the console's transfer commands ----------------------------------------------------

void Draw_LoadImage(const RECT *rect, const uint16_t *pixels) {
    VideoStartIfNeeded();
    PresentPendingFrame();
    if (VideoCpuMode()) {
        Software_LoadImage(rect, pixels);
        return;
    }
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w == 0 || h == 0)
        return;
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT) {
        NUBO_LOGW("rect (%d,%d %dx%d) is out of bound %dx%d, skipping upload", x, y, w, h, VRAM_WIDTH, VRAM_HEIGHT);
        return;
    }
    if (!g_video.window && (g_gpu_failure.failed || !g_video.started))
        return;
    // WriteVramMasked answers false when neither mask option is active. Otherwise it has dealt
    // with the write itself, and a second upload would overwrite protected pixels.
    if (!WriteVramMasked(rect, pixels, 0, 0))
        UploadVram(rect, pixels);
}

void Draw_StoreImage(const RECT *rect, uint16_t *out) {
    VideoStartIfNeeded();
    PresentPendingFrame();
    if (VideoCpuMode()) {
        Software_StoreImage(rect, out);
        return;
    }
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w == 0 || h == 0)
        return;
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT) {
        NUBO_LOGW("rect (%d,%d %dx%d) is out of bound %dx%d, skipping download", x, y, w, h, VRAM_WIDTH,
                  VRAM_HEIGHT);
        return;
    }
    if (!g_video.device || !g_gpu.native_vram)
        return;
    Draw_FlushBuffer();
    uint8_t *tmp = (uint8_t *)malloc((size_t)w * h * 4);
    if (!tmp)
        return;
    // When the download fails, out is left untouched; ReadDisplay24Rgb, which zeroes its buffer
    // beforehand, then yields black.
    if (DownloadVramRegionAsRGBA8888(x, y, w, h, tmp))
        for (int32_t i = 0; i < w * h; i++)
            out[i] = Rgba8ToPsx16(tmp + (size_t)i * 4);
    free(tmp);
}

// One piece of a move in one target: source to the staging texture at the
// same place, then from there to the destination.
static void CopyPiece(SDL_GPUCopyPass *cp, SDL_GPUTexture *target, SDL_GPUTexture *staging, int32_t s, int32_t sx,
                      int32_t sy, int32_t tx, int32_t ty, int32_t w, int32_t h) {
    SDL_GPUTextureLocation a = {}, b = {};
    a.texture = target;
    a.x = (Uint32)(sx * s);
    a.y = (Uint32)(sy * s);
    b.texture = staging;
    b.x = a.x;
    b.y = a.y;
    SDL_CopyGPUTextureToTexture(cp, &a, &b, (Uint32)(w * s), (Uint32)(h * s), 1, false);
    SDL_GPUTextureLocation c = {};
    c.texture = target;
    c.x = (Uint32)(tx * s);
    c.y = (Uint32)(ty * s);
    SDL_CopyGPUTextureToTexture(cp, &b, &c, (Uint32)(w * s), (Uint32)(h * s), 1, false);
}

static void MoveInTarget(SDL_GPUCopyPass *cp, SDL_GPUTexture *target, SDL_GPUTexture *staging, int32_t s,
                         int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t w, int32_t h) {
    bool overlap = sx < tx + w && tx < sx + w && sy < ty + h && ty < sy + h;
    if (!overlap) {
        CopyPiece(cp, target, staging, s, sx, sy, tx, ty, w, h);
        return;
    }
    // Overlapping areas go one row at a time from the top, each row read completely before it is
    // written. With ty = sy + 1 the second step reads the row the first has just written, so row
    // sy repeats downwards.
    for (int32_t r = 0; r < h; r++)
        CopyPiece(cp, target, staging, s, sx, sy + r, tx, ty + r, w, 1);
}

void Draw_MoveImage(const RECT *source, int32_t dx, int32_t dy) {
    VideoStartIfNeeded();
    PresentPendingFrame();
    if (VideoCpuMode()) {
        Software_MoveImage(source, dx, dy);
        return;
    }
    int32_t x = source->x, y = source->y, w = source->w, h = source->h;
    // WriteVramMasked drops rectangles outside the VRAM yet still reports them as handled, so only
    // moves that fit are offered to it; others go on to the clamping below.
    if (x >= 0 && y >= 0 && dx >= 0 && dy >= 0 && w > 0 && h > 0 && x + w <= VRAM_WIDTH && y + h <= VRAM_HEIGHT &&
        dx + w <= VRAM_WIDTH && dy + h <= VRAM_HEIGHT) {
        RECT dest = {(int16_t)dx, (int16_t)dy, (int16_t)w, (int16_t)h};
        if (WriteVramMasked(&dest, nullptr, x, y))
            return;
    }
    // Tested after the masked path, because setting the mask bit changes pixels even when source
    // and destination coincide.
    if (dx == x && dy == y)
        return;
    Draw_FlushBuffer();
    int32_t sx = SDL_clamp(x, 0, VRAM_WIDTH - 1), sy = SDL_clamp(y, 0, VRAM_HEIGHT - 1);
    int32_t tx = SDL_clamp(dx, 0, VRAM_WIDTH - 1), ty = SDL_clamp(dy, 0, VRAM_HEIGHT - 1);
    // Width and rows shrink to what fits at both ends: dx = 1000 with w = 64 leaves 24 columns. A
    // negative start is moved to 0 without shortening the width.
    int32_t width_src = SDL_clamp(w, 0, VRAM_WIDTH - sx);
    int32_t width = SDL_min(width_src, VRAM_WIDTH - tx);
    int32_t rows_src = h < 0 ? 0 : SDL_min(h, VRAM_HEIGHT - sy);
    int32_t rows = SDL_min(rows_src, VRAM_HEIGHT - ty);
    if (sx != x || sy != y || tx != dx || ty != dy || width != w || rows != h)
        NUBO_LOGW("params out of bounds: src=(%d,%d,%d,%d)->(%d,%d,%d,%d) dst=(%d,%d)->(%d,%d)", x, y, w, h, sx, sy,
                  width_src, rows_src, dx, dy, tx, ty);
    if (width == 0 || rows == 0) {
        NUBO_LOGW("nothing to copy");
        return;
    }
    // The destination changes: queued midpoint runs that sample it draw first.
    if (InterpHoldsBatches() && InterpSampledTilesHit(tx, ty, width, rows))
        InterpMidpointSync(INTERP_SYNC_TEXTURE);
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    MoveInTarget(cp, g_gpu.native_vram, g_gpu.sampling_vram, 1, sx, sy, tx, ty, width, rows);
    if (g_gpu.scaled_target)
        MoveInTarget(cp, g_gpu.scaled_target, g_gpu.scaled_target_copy, g_gpu.scaled_target_scale, sx, sy, tx, ty,
                     width, rows);
    SDL_EndGPUCopyPass(cp);
    MarkVramDirty(tx, ty, width, rows);
    // The source area is marked as well, since staging has written to the same place in
    // sampling_vram.
    MarkVramDirty(sx, sy, width, rows);
    if (InterpTargetAtScale())
        PropagateVramRect(tx, ty, width, rows);
}

void Draw_ClearImage(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue) {
    VideoStartIfNeeded();
    PresentPendingFrame();
    if (VideoCpuMode()) {
        Software_ClearImage(rect, red, green, blue);
        return;
    }
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    // The command stream cuts fills at the VRAM edges; anything else is cut here.
    if (!ClampToVram(&x, &y, &w, &h))
        return;
    if (!g_video.window && (g_gpu_failure.failed || !g_video.started))
        return;
    Draw_FlushBuffer();
    // This call only checks that a buffer can be had. WaitRingSlot below may submit it, so the
    // pointer used for recording is fetched later.
    if (g_gpu_failure.failed || !g_video.device || !AcquireFrameCommandBuffer())
        return;
    PsxVertex quad[4] = {};
    // Corner order is upper left, upper right, lower left, lower right; the draw takes these four
    // vertices without an index buffer.
    const int16_t px[4] = {(int16_t)x, (int16_t)(x + w), (int16_t)x, (int16_t)(x + w)};
    const int16_t py[4] = {(int16_t)y, (int16_t)y, (int16_t)(y + h), (int16_t)(y + h)};
    for (int32_t i = 0; i < 4; i++) {
        quad[i].x = px[i];
        quad[i].y = py[i];
        // Dropping three bits and expanding again gives the colour a 16-bit pixel would have: 200
        // becomes 25, then (25 * 255 + 15) / 31 = 206.
        quad[i].r = (uint8_t)(((red / 8) * 255 + 15) / 31);
        quad[i].g = (uint8_t)(((green / 8) * 255 + 15) / 31);
        quad[i].b = (uint8_t)(((blue / 8) * 255 + 15) / 31);
        quad[i].a = 0;
    }
    bool cycle = false;
    // The four vertices share the batch upload buffer and its cursors. When there is no room or a
    // restart is due, both cursors go back to 0 after WaitRingSlot has submitted the work that
    // uses the old contents. The restart is also noted in batch_cycle_next_upload.
    if (g_gpu.batch_upload_cycle || g_gpu.batch_vertex_cursor + 4 > BATCH_MAX_VERTICES ||
        g_gpu.batch_index_cursor > BATCH_MAX_INDICES) {
        WaitRingSlot();
        g_gpu.batch_vertex_cursor = 0;
        g_gpu.batch_index_cursor = 0;
        g_gpu.batch_upload_cycle = false;
        g_gpu.batch_cycle_next_upload = true;
        cycle = true;
    }
    if (g_gpu_failure.failed)
        return;
    uint8_t *map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_gpu.batch_upload, cycle);
    if (!map) {
        NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        return;
    }
    const uint32_t offset = g_gpu.batch_vertex_cursor * PSX_VERTEX_SIZE;
    memcpy(map + offset, quad, sizeof quad);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.batch_upload);
    g_gpu.batch_vertex_cursor += 4;

    SDL_GPUCommandBuffer *cb = ReserveDrawDescriptors(1);
    if (!cb)
        return;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTransferBufferLocation from = {g_gpu.batch_upload, offset};
    SDL_GPUBufferRegion to = {g_gpu.clear_quad_buffer, 0, (Uint32)sizeof quad};
    // Cycled because each clear replaces the whole buffer while a clear recorded earlier may still
    // have to read its own corners.
    SDL_UploadToGPUBuffer(cp, &from, &to, true);
    SDL_EndGPUCopyPass(cp);

    SDL_GPUColorTargetInfo target = {};
    target.texture = g_gpu.native_vram;
    target.load_op = SDL_GPU_LOADOP_LOAD;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass *rp = SDL_BeginGPURenderPass(cb, &target, 1, nullptr);
    SDL_BindGPUGraphicsPipeline(rp, g_gpu.clear_pipeline);
    SDL_GPUBufferBinding vb = {g_gpu.clear_quad_buffer, 0};
    SDL_BindGPUVertexBuffers(rp, 0, &vb, 1);
    SDL_DrawGPUPrimitives(rp, 4, 1, 0, 0);
    SDL_EndGPURenderPass(rp);
    MarkVramDirty(x, y, w, h);
    PropagateVramRect(x, y, w, h);
}

// Does loads and moves on the CPU while a mask option is active. False means that neither is, and
// the caller goes on with its plain path; true means handled, even if the rectangle was dropped or
// the memory or download failed. With pixels null the source is the VRAM area at sx, sy.
bool WriteVramMasked(const RECT *rect, const uint16_t *pixels, int32_t sx, int32_t sy) {
    int32_t set = 0, check = 0;
    DrawGetMaskBits(&set, &check);
    if (!set && !check)
        return false;
    const int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    // Callers pass rectangles inside the VRAM; anything else is dropped.
    if (w <= 0 || h <= 0 || !InsideVram(x, y, w, h) || (!pixels && !InsideVram(sx, sy, w, h)))
        return true;
    Draw_FlushBuffer();
    // The whole VRAM is fetched, so one array serves for the mask bits of the destination and for
    // the source of a move.
    uint8_t *rgba = (uint8_t *)malloc((size_t)VRAM_WIDTH * VRAM_HEIGHT * 4);
    uint16_t *vram = (uint16_t *)malloc((size_t)VRAM_WIDTH * VRAM_HEIGHT * 2);
    uint16_t *result = (uint16_t *)malloc((size_t)w * h * 2);
    uint16_t row[VRAM_WIDTH];
    if (rgba && vram && result && DownloadVramRegionAsRGBA8888(0, 0, VRAM_WIDTH, VRAM_HEIGHT, rgba)) {
        for (int32_t i = 0; i < VRAM_WIDTH * VRAM_HEIGHT; i++)
            vram[i] = Rgba8ToPsx16(rgba + (size_t)i * 4);
        const uint16_t bit = set ? 0x8000 : 0;
        for (int32_t i = 0; i < h; i++) {
            // Each row is copied out first because source and destination may overlap inside vram.
            // Rows written earlier are read in their new state, the same top-down order as in
            // MoveInTarget.
            if (pixels)
                memcpy(row, pixels + (size_t)i * w, (size_t)w * 2);
            else
                memcpy(row, vram + (size_t)(sy + i) * VRAM_WIDTH + sx, (size_t)w * 2);
            uint16_t *dst = vram + (size_t)(y + i) * VRAM_WIDTH + x;
            // With check on, a destination pixel whose bit 15 is set stays as it is: 0x8123
            // survives, 0x0123 is replaced. The set option adds bit 15 to what is written.
            for (int32_t j = 0; j < w; j++)
                if (!check || !(dst[j] & 0x8000))
                    dst[j] = row[j] | bit;
            memcpy(result + (size_t)i * w, dst, (size_t)w * 2);
        }
        UploadVram(rect, result);
    }
    free(rgba);
    free(vram);
    free(result);
    return true;
}

// --- readbacks of the displayed picture ----------------------------------------------------

uint8_t *ReadDisplay24Rgb(int32_t x, int32_t y, int32_t c, int32_t rows) {
    if (c < 1 || c > 682 || rows < 1 || x < 0 || x > 1023 || y < 0 || y > 511)
        return nullptr;
    // c pixels of three bytes need this many 16-bit words, rounded up: 3 pixels are 9 bytes and
    // take 5 words. 682 pixels take 1023 words; 683 would need 1025, more than a VRAM row has.
    const int32_t d = (3 * c + 1) / 2;
    if (x + d > VRAM_WIDTH || y + rows > VRAM_HEIGHT)
        return nullptr;
    uint16_t *pixels = (uint16_t *)calloc((size_t)d * rows, 2);
    uint8_t *out = (uint8_t *)malloc((size_t)rows * 3 * c);
    if (!pixels || !out) {
        free(pixels);
        free(out);
        return nullptr;
    }
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)d, (int16_t)rows};
    Draw_StoreImage(&r, pixels);
    for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < 3 * c; j++) {
            // Even bytes come from the low half of a word and odd ones from the high half, so the
            // second pixel starts in the high half of word 1.
            uint16_t p = pixels[(size_t)i * d + j / 2];
            out[(size_t)i * 3 * c + j] = (uint8_t)((j & 1) ? p >> 8 : p & 0xFF);
        }
    free(pixels);
    return out;
}

// A VRAM area as RGB888 (readbacks of the displayed picture and of the whole VRAM).
static uint8_t *AllocRgb888Region(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!VideoCpuMode() && (!g_video.device || !g_gpu.native_vram)) {
        NUBO_LOGE("GPU device not initialized");
        return nullptr;
    }
    if (x < 0 || x > 1023 || y < 0 || y > 511 || w <= 0 || h <= 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT)
        return nullptr;
    uint8_t *rgba = (uint8_t *)malloc((size_t)w * h * 4);
    uint8_t *out = (uint8_t *)malloc((size_t)w * h * 3);
    if (!rgba || !out || !DownloadVramRegionAsRGBA8888(x, y, w, h, rgba)) {
        free(rgba);
        free(out);
        return nullptr;
    }
    for (int32_t i = 0; i < w * h; i++)
        memcpy(out + (size_t)i * 3, rgba + (size_t)i * 4, 3);
    free(rgba);
    return out;
}

uint8_t *ReadDisplayedPictureRgb(int32_t *out_w, int32_t *out_h) {
    int32_t x, y, w, h, rgb24;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    *out_w = w;
    *out_h = h;
    if (rgb24)
        return ReadDisplay24Rgb(x, y, w, h);
    return AllocRgb888Region(x, y, w, h);
}

uint8_t *CaptureVramRgb888(int32_t *out_w, int32_t *out_h) {
    *out_w = VRAM_WIDTH;
    *out_h = VRAM_HEIGHT;
    return AllocRgb888Region(0, 0, VRAM_WIDTH, VRAM_HEIGHT);
}

// Reads a texture area through a temporary download buffer; RGBA8 or RGB888.
static uint8_t *ReadTextureArea(SDL_GPUTexture *texture, int32_t x, int32_t y, int32_t w, int32_t h, bool rgb) {
    // The buffer is sized for the area: at scale 4 the whole VRAM takes 4096 * 2048 * 4 bytes, 32
    // MiB.
    const size_t bytes = (size_t)w * h * 4;
    SDL_GPUTransferBufferCreateInfo info = {};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = (Uint32)bytes;
    SDL_GPUTransferBuffer *tb = SDL_CreateGPUTransferBuffer(g_video.device, &info);
    SDL_GPUCommandBuffer *cb = tb ? AcquireFrameCommandBuffer() : nullptr;
    if (!cb) {
        if (tb)
            SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
        return nullptr;
    }
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from = {};
    from.texture = texture;
    from.x = (Uint32)x;
    from.y = (Uint32)y;
    from.w = (Uint32)w;
    from.h = (Uint32)h;
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {tb, 0, (Uint32)w, (Uint32)h};
    SDL_DownloadFromGPUTexture(cp, &from, &to);
    SDL_EndGPUCopyPass(cp);
    uint8_t *out = nullptr;
    if (SubmitAndWaitCommandBuffer()) {
        const uint8_t *map = (const uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, tb, false);
        if (map) {
            out = (uint8_t *)malloc(rgb ? (size_t)w * h * 3 : bytes);
            if (out) {
                if (rgb)
                    for (size_t i = 0; i < (size_t)w * h; i++)
                        memcpy(out + i * 3, map + i * 4, 3);
                else
                    memcpy(out, map, bytes);
            }
            SDL_UnmapGPUTransferBuffer(g_video.device, tb);
        } else {
            NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        }
    }
    // After a failed wait the buffer may still be in use: it is not released then.
    if (!g_gpu_failure.retirement_uncertain)
        SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
    return out;
}

uint8_t *CaptureVram(int32_t *out_w, int32_t *out_h) {
    *out_w = 0;
    *out_h = 0;
    if (g_gpu_failure.failed || !EnsurePlatform())
        return nullptr;
    Draw_FlushBuffer();
    uint8_t *out;
    // Without a scaled target the native pixels are returned; with one the picture grows by its
    // scale. Both reported sizes stay 0 unless pixels are returned.
    if (VideoCpuMode() || !g_gpu.scaled_target) {
        out = (uint8_t *)malloc((size_t)VRAM_WIDTH * VRAM_HEIGHT * 4);
        if (out && !DownloadVramRegionAsRGBA8888(0, 0, VRAM_WIDTH, VRAM_HEIGHT, out)) {
            free(out);
            out = nullptr;
        }
        if (out) {
            *out_w = VRAM_WIDTH;
            *out_h = VRAM_HEIGHT;
        }
        return out;
    }
    const int32_t s = g_gpu.scaled_target_scale;
    out = ReadTextureArea(g_gpu.scaled_target, 0, 0, VRAM_WIDTH * s, VRAM_HEIGHT * s, false);
    if (out) {
        *out_w = VRAM_WIDTH * s;
        *out_h = VRAM_HEIGHT * s;
    }
    return out;
}

void ReleaseSupersamplingResolve(void) {
    if (g_gpu_failure.retirement_uncertain) // the device may still be using it
        return;
    ReleaseTextureOnDevice(&g_gpu.display_downsample);
    g_gpu.display_downsample_w = g_gpu.display_downsample_h = 0;
}

// Copies the region to a texture of its own and, with supersampling, halves that. When a step
// fails the best result so far is returned: the region itself or the full-size copy. Callers must
// use the returned size and origin, not those they passed in.
VramRegion PrepareDisplaySource(VramRegion region) {
    if (!g_video.device || region.w <= 0 || region.h <= 0)
        return region;
    if (!g_gpu.display_copy || g_gpu.display_copy_w != region.w || g_gpu.display_copy_h != region.h) {
        ReleaseTextureOnDevice(&g_gpu.display_copy);
        g_gpu.display_copy = VideoMakeTexture(region.w, region.h, SDL_GPU_TEXTUREUSAGE_SAMPLER);
        g_gpu.display_copy_w = g_gpu.display_copy ? region.w : 0;
        g_gpu.display_copy_h = g_gpu.display_copy ? region.h : 0;
        if (!g_gpu.display_copy)
            return region;
    }
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return region;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureLocation src = {}, dst = {};
    src.texture = region.texture;
    src.x = (Uint32)region.x;
    src.y = (Uint32)region.y;
    dst.texture = g_gpu.display_copy;
    SDL_CopyGPUTextureToTexture(cp, &src, &dst, (Uint32)region.w, (Uint32)region.h, 1, false);
    SDL_EndGPUCopyPass(cp);
    VramRegion copy = {g_gpu.display_copy, 0, 0, region.w, region.h};
    if (!g_render_config.supersampling_applied)
        return copy;
    const int32_t hw = region.w / 2, hh = region.h / 2;
    if (hw <= 0 || hh <= 0)
        return copy;
    if (!g_gpu.display_downsample || g_gpu.display_downsample_w != hw || g_gpu.display_downsample_h != hh) {
        ReleaseTextureOnDevice(&g_gpu.display_downsample);
        g_gpu.display_downsample =
            VideoMakeTexture(hw, hh, SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
        g_gpu.display_downsample_w = g_gpu.display_downsample ? hw : 0;
        g_gpu.display_downsample_h = g_gpu.display_downsample ? hh : 0;
        if (!g_gpu.display_downsample)
            return copy;
    }
    SDL_GPUBlitInfo blit = {};
    blit.source.texture = g_gpu.display_copy;
    blit.source.w = (Uint32)region.w;
    blit.source.h = (Uint32)region.h;
    blit.destination.texture = g_gpu.display_downsample;
    blit.destination.w = (Uint32)hw;
    blit.destination.h = (Uint32)hh;
    blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
    // With even sizes, halving makes the linear filter sample where four pixels meet, so it
    // averages each 2 x 2 block.
    blit.filter = SDL_GPU_FILTER_LINEAR;
    SDL_BlitGPUTexture(cb, &blit);
    return VramRegion{g_gpu.display_downsample, 0, 0, hw, hh};
}

uint8_t *CaptureDisplayedPicture(int32_t *out_w, int32_t *out_h) {
    *out_w = 0;
    *out_h = 0;
    Draw_FlushBuffer();
    if (VideoCpuMode())
        return ReadDisplayedPictureRgb(out_w, out_h);
    ApplyPendingInternalRes();
    int32_t x, y, w, h, rgb24;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    if (rgb24) {
        uint8_t *picture = HdPictureRegistered() ? ReadDisplay24Rgb(x, y, w, h) : nullptr;
        SDL_Surface *hd = picture ? ComposeHdPicture(picture) : nullptr;
        free(picture);
        if (hd) {
            uint8_t *out = (uint8_t *)malloc((size_t)hd->w * hd->h * 3);
            if (!out)
                return nullptr;
            for (int32_t r = 0; r < hd->h; r++) {
                const uint8_t *row = (const uint8_t *)hd->pixels + (size_t)r * hd->pitch;
                for (int32_t c = 0; c < hd->w; c++)
                    memcpy(out + ((size_t)r * hd->w + c) * 3, row + (size_t)c * 4, 3);
            }
            *out_w = hd->w;
            *out_h = hd->h;
            return out;
        }
    }
    if (rgb24 || !g_gpu.scaled_target)
        return ReadDisplayedPictureRgb(out_w, out_h);
    if (x < 0 || x > 1023 || y < 0 || y > 511 || w <= 0 || h <= 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT)
        return nullptr;
    const int32_t s = g_gpu.scaled_target_scale;
    // Expected pixels per native pixel: scale 4 gives 4, or 2 with supersampling. If
    // PrepareDisplaySource had to fall back to the full-size copy, 1280 instead of 640 for a width
    // of 320, the comparison below fails and null is returned.
    const int32_t m = s / (1 + (g_render_config.supersampling_applied ? 1 : 0));
    VramRegion region = PrepareDisplaySource(VramRegion{g_gpu.scaled_target, x * s, y * s, w * s, h * s});
    if (region.w != w * m || region.h != h * m)
        return nullptr;
    uint8_t *out = ReadTextureArea(region.texture, region.x, region.y, region.w, region.h, true);
    if (out) {
        *out_w = region.w;
        *out_h = region.h;
    }
    return out;
}

uint8_t *CaptureScreen(int32_t *out_w, int32_t *out_h) {
    if (!out_w || !out_h)
        return nullptr;
    *out_w = 0;
    *out_h = 0;
    if (g_gpu_failure.failed || !EnsurePlatform())
        return nullptr;
    return CaptureDisplayedPicture(out_w, out_h);
}

// --- helpers of the primitive decoder --------------------------------------------------------

int32_t TextureFootprint(uint32_t page, int32_t u_min, int32_t u_max, int32_t v_min, int32_t v_max,
                         int32_t out[2][4]) {
    int32_t u0, u1, v0, height;
    // Only with this window value do the coordinates narrow the area; otherwise the full 256 x 256
    // page is taken. The narrowed range is one texel wider on each side: 10 to 20 becomes 9 to 21,
    // a height of 20 - 10 + 3 = 13. Touching a page edge selects the full range for that axis.
    if (DrawGetTextureWindow() == 0x0000FFFFu) {
        if (u_min > 0 && u_max <= 254) {
            u0 = u_min - 1;
            u1 = u_max + 1;
        } else {
            u0 = 0;
            u1 = 255;
        }
        if (v_min > 0 && v_max < 255) {
            v0 = v_min - 1;
            height = v_max - v_min + 3;
        } else {
            v0 = 0;
            height = 256;
        }
    } else {
        u0 = 0;
        u1 = 255;
        v0 = 0;
        height = 256;
    }
    const uint32_t depth = (page >> 7) & 3;
    // A VRAM pixel holds four, two or one texels depending on depth. Page 5 at depth 0 with u0 = 9
    // and u1 = 21 gives x = 320 + 2 = 322 and width 5 - 2 + 1 = 4.
    const int32_t shift = depth == 0 ? 2 : depth == 1 ? 1 : 0;
    const int32_t x = (int32_t)(page & 15) * 64 + (u0 >> shift);
    const int32_t y = (int32_t)((page >> 4) & 1) * 256 + v0;
    const int32_t width = (u1 >> shift) - (u0 >> shift) + 1;
    out[0][0] = x;
    out[0][1] = y;
    out[0][2] = SDL_min(width, VRAM_WIDTH - x);
    out[0][3] = height;
    // An area running past the right edge goes on at column 0 as a second rectangle. From x = 960
    // a width of 256 splits into 64 and 192. The return value counts the rectangles filled in.
    if (x + width > VRAM_WIDTH) {
        out[1][0] = 0;
        out[1][1] = y;
        out[1][2] = x + width - VRAM_WIDTH;
        out[1][3] = height;
        return 2;
    }
    return 1;
}

void SetupTriangleAttributes(PsxVertex *v) {
    // v points to three vertices, and all three receive the same texture bounds.
    float umin = v[0].u, vmin = v[0].v, umax = v[0].u, vmax = v[0].v;
    for (int32_t k = 1; k < 3; k++) {
        umin = fminf(umin, v[k].u);
        vmin = fminf(vmin, v[k].v);
        umax = fmaxf(umax, v[k].u);
        vmax = fmaxf(vmax, v[k].v);
    }
    for (int32_t k = 0; k < 3; k++) {
        v[k].clamp[0] = umin;
        v[k].clamp[1] = vmin;
        v[k].clamp[2] = umax;
        v[k].clamp[3] = vmax;
    }
    // The leftmost vertex becomes the base for the interpolation; with equal x, vertex 1 wins over
    // 0, 2 over 1 and 0 over 2. 64-bit values leave room for the products and the factor 4096
    // below.
    const int64_t x0 = v[0].x, y0 = v[0].y, x1 = v[1].x, y1 = v[1].y, x2 = v[2].x, y2 = v[2].y;
    const PsxVertex *p;
    if (x1 <= x0 && x1 < x2)
        p = &v[1];
    else if (x1 <= x0 || x2 < x0)
        p = &v[2];
    else
        p = &v[0];
    const int64_t area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    const int64_t attr[3][5] = {
        {v[0].u, v[0].v, v[0].r, v[0].g, v[0].b},
        {v[1].u, v[1].v, v[1].r, v[1].g, v[1].b},
        {v[2].u, v[2].v, v[2].r, v[2].g, v[2].b},
    };
    const int64_t pattr[5] = {p->u, p->v, p->r, p->g, p->b};
    float result[3][5];
    for (int32_t c = 0; c < 5; c++) {
        // A triangle without area has no gradients and would divide by zero, so its corners get
        // the base value plus one half.
        if (area == 0) {
            for (int32_t k = 0; k < 3; k++)
                result[k][c] = (float)pattr[c] + 0.5f;
            continue;
        }
        const int64_t c0 = attr[0][c], c1 = attr[1][c], c2 = attr[2][c];
        // Gradients per pixel in units of 1/4096; the sign of area cancels, so either winding
        // works. Corners (0,0), (16,0), (0,16) with u 0, 32, 0 have area 256 and dx = 16 * 32 *
        // 4096 / 256 = 8192, two texels per pixel.
        const int64_t dx = ((y2 - y0) * (c1 - c0) - (y1 - y0) * (c2 - c0)) * 4096 / area;
        const int64_t dy = ((x1 - x0) * (c2 - c0) - (x2 - x0) * (c1 - c0)) * 4096 / area;
        // 2048 is one half, so the second corner of that triangle gets (2048 + 8192 * 16) / 4096 =
        // 32.5. Integer division truncates the gradients, so values away from the base vertex can
        // differ slightly from the exact ones.
        const int64_t base = pattr[c] * 4096 + 2048;
        for (int32_t k = 0; k < 3; k++)
            result[k][c] = (float)(base + dx * (v[k].x - p->x) + dy * (v[k].y - p->y)) * (1.0f / 4096.0f);
    }
    for (int32_t k = 0; k < 3; k++) {
        // Stored beside the original texture coordinates and colours, which stay unchanged.
        v[k].affine_u = result[k][0];
        v[k].affine_v = result[k][1];
        v[k].affine_r = result[k][2];
        v[k].affine_g = result[k][3];
        v[k].affine_b = result[k][4];
    }
}

// Gives -1, 0 or 1 for ordering; a NaN on either side gives 0, the same as equal values.
int32_t CompareFloats(const float *a, const float *b) {
    if (*a < *b)
        return -1;
    if (*b < *a)
        return 1;
    return 0;
}
