// The present itself: the choice of renderer (GPU drawing, or the CPU
// rasterizer switched in at run time while every enhancement is plain), the
// CPU rasterizer's picture shown through SDL's 2D renderer, and the GPU
// present pass: swapchain upkeep, the game's frame or the in-between picture,
// the aspect viewport, the front end's overlay, a precision trace and the
// submission.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"
#include "nubo/vram_shadow.h"
#include "nubo/gpu_backend.h"
#include "platform/frame_interp.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/video_config.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// The precision trace of the render configuration.

namespace {

struct PresentPass {
    // 24-bit displays: the picture read back as RGB and drawn from its own texture.
    SDL_GPUTexture *picture;
    // Size of the existing texture, or 0 when there is none, which makes the next upload create
    // one.
    int32_t picture_w, picture_h;
    SDL_GPUTransferBuffer *picture_upload;
    uint32_t picture_upload_bytes;
    // Swapchain state.
    int32_t window_w, window_h;
    bool fullscreen;
    // Set after a failed claim and cleared by the next success, so a run of failures logs one
    // error.
    bool claim_failed;
    // Fence ring of presents without a swapchain texture.
    SDL_GPUFence *fences[2];
    // Ring slot used by the next present without a swapchain texture; it flips between 0 and 1.
    int32_t slot;
    // Fences already waited for, held until the next successful submission releases them.
    SDL_GPUFence *kept[16];
    int32_t kept_count;
    bool full_vram_view;
    bool cpu_window_shown;
    // GP1 03h and 05h.
    bool display_enabled;
    int32_t display_x, display_y;
};

PresentPass g_pass = {.display_enabled = true};

void ReleaseKeptFences(void) {
    for (int32_t i = 0; i < g_pass.kept_count; i++)
        SDL_ReleaseGPUFence(g_video.device, g_pass.kept[i]);
    g_pass.kept_count = 0;
}

// Takes ownership of the fence. With all 16 places filled it is released at once instead of being
// stored.
void KeepFence(SDL_GPUFence *fence) {
    if (g_pass.kept_count == 16)
        SDL_ReleaseGPUFence(g_video.device, fence);
    else
        g_pass.kept[g_pass.kept_count++] = fence;
}

// The GPU path is up and every enhancement is at its plain value.
bool WantCpuRasterizer(void) {
    if (!g_render_config.cpu_rasterizer_allowed)
        return false;
    // A process already drawing with the CPU rasterizer has nothing to switch, and without the
    // GPU's native VRAM there would be nothing to read back.
    if (!g_video.device || !g_gpu.native_vram || !g_video.window || g_video.cpu_rasterizer_active)
        return false;
    const RenderConfig &c = g_render_config;
    return c.requested_scale == 1 && !c.supersampling && !c.texture_filtering && !c.geometry_correction &&
           !Nubo_VideoGetWidescreen() && !InterpRequested() && !Nubo_VideoGetDisableDithering() &&
           !(DrawHdReplacement() && SpriteAtlasRegistered());
}

void SwitchToCpu(void) {
    // Buffered primitives are drawn first; otherwise the read-back would miss them and they would
    // be lost to the CPU copy.
    Draw_FlushBuffer();
    const size_t pixels = (size_t)VRAM_WIDTH * VRAM_HEIGHT;
    uint8_t *rgba = (uint8_t *)malloc(pixels * 4);
    uint16_t *vram = (uint16_t *)malloc(pixels * 2);
    // If an allocation or the read-back fails, cpu_switch stays false and drawing remains on the
    // GPU. PresentDisplayedFrame tests the conditions again at its next call.
    if (rgba && vram && DownloadVramRegionAsRGBA8888(0, 0, VRAM_WIDTH, VRAM_HEIGHT, rgba)) {
        for (size_t i = 0; i < pixels; i++)
            vram[i] = PresentRgbaTo15(rgba + i * 4);
        Software_SetVram(vram);
        g_video.cpu_switch = true;
        NUBO_LOGI("drawing switched to the CPU rasterizer");
        // The rasterizer taking over needs the current drawing state as well as the pixels, so the
        // state is replayed after the switch; SwitchToGpu does the same.
        ReplayDrawState();
    }
    free(rgba);
    free(vram);
}

void SwitchToGpu(void) {
    const size_t pixels = (size_t)VRAM_WIDTH * VRAM_HEIGHT;
    uint16_t *vram = (uint16_t *)malloc(pixels * 2);
    // Without memory for the copy the switch is put off, and the CPU rasterizer stays in charge
    // with its VRAM intact.
    if (!vram)
        return;
    memcpy(vram, Software_GetVram(), pixels * 2);
    g_video.cpu_switch = false;
    const RECT whole = {0, 0, VRAM_WIDTH, VRAM_HEIGHT};
    UploadVram(&whole, vram);
    free(vram);
    NUBO_LOGI("drawing switched back to the GPU");
    ReplayDrawState();
}

// While cpu_switch is on, the GPU still does the present. Each present therefore copies the CPU
// rasterizer's whole VRAM to the GPU first.
void UploadCpuVram(void) {
    const RECT whole = {0, 0, VRAM_WIDTH, VRAM_HEIGHT};
    UploadVram(&whole, Software_GetVram());
}

// Re-claims the window when needed; false when the swapchain is skipped this frame.
bool RefreshWindowSwapchain(void) {
    if (!g_video.window || g_video.headless_gpu)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(g_video.window, &w, &h);
    // A window without pixels, such as a minimized one, has nothing to present to, and its claim
    // is left as it is.
    if (w < 1 || h < 1)
        return false;
    const bool fullscreen = (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Taken into a variable before the comparison, because taking clears the flag; it forces a new
    // claim even when the measured size is the same.
    const bool size_changed = Sdl3Common_TakePixelSizeChanged();
    const bool same = !size_changed && w == g_pass.window_w && h == g_pass.window_h && fullscreen == g_pass.fullscreen;
    if (g_video.swapchain_claimed && same)
        return true;
    // A window that is not claimed is claimed again at every present; a
    // failure skips the swapchain for this frame and is logged once per run
    // of failures. Only a claimed window waits for the GPU before it is
    // given back: an unclaimed one has no swapchain in use.
    if (g_video.swapchain_claimed) {
        Draw_FlushBuffer();
        // The GPU must be done with the swapchain's images before the window is released. If the
        // wait fails, the claim is kept and this frame goes without a swapchain.
        if (!SubmitAndWaitCommandBuffer())
            return false;
        SDL_ReleaseWindowFromGPUDevice(g_video.device, g_video.window);
        g_video.swapchain_claimed = false;
    }
    g_pass.window_w = w;
    g_pass.window_h = h;
    g_pass.fullscreen = fullscreen;
    // The injected failure sets an SDL error too, so the log below has a message in both cases.
    const bool claimed = g_gpu_faults.fail_claim ? SDL_SetError("injected claim failure")
                                                 : SDL_ClaimWindowForGPUDevice(g_video.device, g_video.window);
    if (!claimed) {
        if (!g_pass.claim_failed)
            NUBO_LOGE("could not recreate window swapchain: %s", SDL_GetError());
        g_pass.claim_failed = true;
        return false;
    }
    g_pass.claim_failed = false;
    g_video.swapchain_claimed = true;
    g_pass.window_w = w;
    g_pass.window_h = h;
    g_pass.fullscreen = fullscreen;
    g_video.window_pixel_w = w;
    g_video.window_pixel_h = h;
    g_video.window_fullscreen = fullscreen;
    // SDL gives a newly claimed window the vsync present mode. Recording that first lets
    // PlatformBackend_SetDriverVsync see whether a change is needed; a stale value could make it
    // skip the call.
    g_video.present_mode = SDL_GPU_PRESENTMODE_VSYNC;
    // Driver vsync and synced presents both need a vsync swapchain. They differ only in whether
    // the frame limiter runs as well.
    PlatformBackend_SetDriverVsync(PacingDriverVsync() || PacingSyncedPresents());
    return true;
}

// The full VRAM view is drawn at 2:1 whatever the game's display aspect; an aspect of 0 or less
// falls back to 4:3.
float PictureAspect(void) {
    if (g_pass.full_vram_view)
        return 2.0f;
    const float aspect = Nubo_VideoGetDisplayAspect();
    return aspect > 0.0f ? aspect : 4.0f / 3.0f;
}

void TraceAspectViewport(int32_t out_w, int32_t out_h, const float viewport[4]) {
    DisplayState &d = g_display;
    // An empty phase name means that no trace was asked for. The name is cleared after the log
    // line, so each request is logged once.
    if (!d.aspect_phase[0])
        return;
    const int32_t wide = Nubo_VideoGetWidescreen();
    const bool room = DisplayShowsRoomPicture();
    // In widescreen the menu_resume phase stays armed until a room picture is shown, and the line
    // is logged at that later present.
    if (wide && strcmp(d.aspect_phase, "menu_resume") == 0 && !room)
        return;
    const int32_t vx = (int32_t)viewport[0], vy = (int32_t)viewport[1];
    const int32_t vw = (int32_t)viewport[2], vh = (int32_t)viewport[3];
    NUBO_LOGI("GPU aspect prepared phase=%s runtime_aspect=%d runtime_wide=%d rgb24=%d wide_view=%d output=%dx%d "
              "viewport=%d,%d/%dx%d room_picture=%d room_bounds=%d..%d rendered=unobserved",
              d.aspect_phase, d.runtime_aspect, wide, d.rgb24, wide && !d.rgb24 && !room ? 1 : 0, out_w, out_h, vx,
              vy, vw, vh, room ? 1 : 0, vx, vx + vw);
    d.aspect_phase[0] = '\0';
}

// The 24-bit picture (RGB888, or RGBA32 rows of `pitch` bytes when pitch is
// not 0) in presentation's own texture; false when it cannot be made.
bool UploadRgbPicture(SDL_GPUCommandBuffer *cb, const uint8_t *rgb, int32_t w, int32_t h, int32_t pitch = 0) {
    if (!g_pass.picture || g_pass.picture_w != w || g_pass.picture_h != h) {
        if (g_pass.picture)
            SDL_ReleaseGPUTexture(g_video.device, g_pass.picture);
        g_pass.picture = VideoMakeTexture(w, h, SDL_GPU_TEXTUREUSAGE_SAMPLER);
        // A failed creation stores size 0 along with the null texture, so the next call tries
        // again.
        g_pass.picture_w = g_pass.picture ? w : 0;
        g_pass.picture_h = g_pass.picture ? h : 0;
        if (!g_pass.picture)
            return false;
    }
    const uint32_t bytes = (uint32_t)(w * h * 4);
    // The upload buffer only grows: a 640x480 picture needs 1,228,800 bytes, and smaller pictures
    // afterwards reuse that buffer.
    if (!g_pass.picture_upload || g_pass.picture_upload_bytes < bytes) {
        if (g_pass.picture_upload)
            SDL_ReleaseGPUTransferBuffer(g_video.device, g_pass.picture_upload);
        SDL_GPUTransferBufferCreateInfo info = {};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        info.size = bytes;
        g_pass.picture_upload = SDL_CreateGPUTransferBuffer(g_video.device, &info);
        g_pass.picture_upload_bytes = g_pass.picture_upload ? bytes : 0;
        if (!g_pass.picture_upload)
            return false;
    }
    // Mapping with cycle set lets SDL hand out fresh memory when an earlier frame's copy still
    // uses the buffer, so the write neither waits nor overwrites data in flight.
    uint8_t *map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_pass.picture_upload, true);
    if (!map)
        return false;
    if (pitch) {
        // Copied row by row because the source rows may be longer than w * 4 bytes, while the
        // upload below expects rows packed at exactly w pixels.
        for (int32_t y = 0; y < h; y++)
            memcpy(map + (size_t)y * w * 4, rgb + (size_t)y * pitch, (size_t)w * 4);
    } else {
        // Three-byte pixels are widened to four with full alpha: source byte 3 * i becomes
        // destination byte 4 * i.
        for (int32_t i = 0; i < w * h; i++) {
            map[i * 4 + 0] = rgb[i * 3 + 0];
            map[i * 4 + 1] = rgb[i * 3 + 1];
            map[i * 4 + 2] = rgb[i * 3 + 2];
            map[i * 4 + 3] = 255;
        }
    }
    SDL_UnmapGPUTransferBuffer(g_video.device, g_pass.picture_upload);
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureTransferInfo from = {g_pass.picture_upload, 0, (Uint32)w, (Uint32)h};
    SDL_GPUTextureRegion to = {};
    to.texture = g_pass.picture;
    to.w = (Uint32)w;
    to.h = (Uint32)h;
    to.d = 1;
    SDL_UploadToGPUTexture(cp, &from, &to, true);
    SDL_EndGPUCopyPass(cp);
    return true;
}

// The source of the picture: the whole VRAM, the 24-bit picture, the
// midpoint picture or the display area of the scaled target.
// The 24-bit picture read back as RGB (before the frame's command buffer is
// recorded: the read-back submits and waits).
struct RgbPicture {
    // Belongs to PlatformBackend_Present, which frees it after recording; null when no picture was
    // read.
    uint8_t *rgb;
    int32_t w, h;
};

// Picks the rectangle to blit, in the texture's own scaled pixels. A region without a texture
// means that there is nothing to show, and the caller then clears the window to black.
VramRegion PictureSource(SDL_GPUCommandBuffer *cb, bool midpoint, int32_t midpoint_line, const RgbPicture &picture) {
    const int32_t s = g_gpu.scaled_target ? g_gpu.scaled_target_scale : 1;
    SDL_GPUTexture *vram = g_gpu.scaled_target ? g_gpu.scaled_target : g_gpu.native_vram;
    if (g_pass.full_vram_view)
        return VramRegion{vram, 0, 0, VRAM_WIDTH * s, VRAM_HEIGHT * s};
    int32_t x = g_pass.display_x, y = g_pass.display_y, w = g_display.width, h = g_display.height;
    if (g_display.rgb24) {
        if (!picture.rgb)
            return VramRegion{};
        // A registered HD replacement picture that matches is shown instead.
        SDL_Surface *hd = HdPictureRegistered() ? ComposeHdPicture(picture.rgb) : nullptr;
        // The replacement is used only if its pixels are RGBA32, the layout of the row copy, and
        // its upload succeeds. Otherwise the original picture is uploaded below.
        if (hd && hd->format == SDL_PIXELFORMAT_RGBA32 &&
            UploadRgbPicture(cb, (const uint8_t *)hd->pixels, hd->w, hd->h, hd->pitch))
            return VramRegion{g_pass.picture, 0, 0, hd->w, hd->h};
        if (UploadRgbPicture(cb, picture.rgb, picture.w, picture.h))
            return VramRegion{g_pass.picture, 0, 0, picture.w, picture.h};
        return VramRegion{};
    }
    // The midpoint picture replaces only the texture and the first line; column and size stay
    // those of the display. The shared factor s is valid because the midpoint is allowed only when
    // its target has the applied scale.
    if (midpoint && InterpTarget()) {
        vram = InterpTarget();
        y = midpoint_line;
    }
    // The display area as far as it lies inside VRAM.
    x = SDL_clamp(x, 0, VRAM_WIDTH - 1);
    y = SDL_clamp(y, 0, VRAM_HEIGHT - 1);
    // Trims the area to what is left of VRAM: with 512 rows, a display of 240 rows starting at row
    // 400 keeps 112. Clamping the start first keeps the remainder at 1 or more.
    w = SDL_min(w, VRAM_WIDTH - x);
    h = SDL_min(h, VRAM_HEIGHT - y);
    if (w <= 0 || h <= 0)
        return VramRegion{};
    // Native coordinates become target pixels here: x 320 at scale 4 reads from pixel 1280.
    VramRegion region = {vram, x * s, y * s, w * s, h * s};
    if (g_render_config.supersampling_applied)
        region = PrepareDisplaySource(region);
    return region;
}

void PrecisionTrace(void) {
    if (g_precision_trace_count <= 0)
        return;
    PgxpStats stats = {};
    Nubo_PgxpStatsTake(&stats);
    const uint64_t *c = g_precision_trace_counters;
    bool any = false;
    for (uint64_t n : g_precision_trace_counters)
        any = any || n;
    any = any || stats.matrix_high || stats.matrix_integer || stats.xy_clip ||
                     stats.xy_disagree || stats.lookup_hit || stats.lookup_miss || stats.copy_hit || stats.copy_miss;
    // A present without any counted event does not use up a sample, so the remaining count is
    // spent on frames that have something to report.
    if (!any)
        return;
    const RenderConfig &rc = g_render_config;
    NUBO_LOGI("GPU precision sample requested_scale=%u physical_scale=%u AA=%d geometry_requested=%d "
              "geometry_effective=%d effect_requested=%d effect_effective=%d filtering=%d polygons_precision=%llu "
              "polygons_fallback=%llu polygons_nonfinite=%llu (fallback also includes ordinary2D polygons; model "
              "jitter cause unconfirmed)",
              rc.requested_scale, rc.applied_scale, rc.supersampling_applied, rc.geometry_correction,
              rc.geometry_correction_applied, rc.precision_effect, rc.precision_effect_applied,
              rc.texture_filtering_applied, (unsigned long long)c[PRECISION_POLYGONS_PRECISE],
              (unsigned long long)c[PRECISION_POLYGONS_FALLBACK], (unsigned long long)c[PRECISION_POLYGONS_NONFINITE]);
    NUBO_LOGI("GPU precision reasons matrix_high=%llu matrix_integer=%llu xy_clip=%llu xy_disagree=%llu "
              "lookup_hit=%llu lookup_miss=%llu copy_hit=%llu copy_miss=%llu polygon_mixed=%llu polygon_none=%llu "
              "(lookups include ordinary2D; model identity unobserved)",
              (unsigned long long)stats.matrix_high, (unsigned long long)stats.matrix_integer,
              (unsigned long long)stats.xy_clip, (unsigned long long)stats.xy_disagree,
              (unsigned long long)stats.lookup_hit, (unsigned long long)stats.lookup_miss,
              (unsigned long long)stats.copy_hit, (unsigned long long)stats.copy_miss,
              (unsigned long long)c[PRECISION_POLYGON_MIXED], (unsigned long long)c[PRECISION_POLYGON_NONE]);
    for (uint32_t i = 0; i < stats.sample_count && i < 2; i++) {
        const PgxpSample &p = stats.samples[i];
        NUBO_LOGI("GPU precision rejection sample=%u reason_bits=%u projected=%.5f,%.5f integer=%.5f,%.5f "
                  "depth=%.5f (clip=1 disagreement=2)",
                  i, p.reason_bits, (double)p.px, (double)p.py, (double)p.ix, (double)p.iy, (double)p.depth);
    }
    g_precision_trace_count--;
    // Each sample covers only what was counted since the one before. After the last sample the
    // statistics are switched off.
    memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
    if (g_precision_trace_count == 0)
        Nubo_PgxpStatsEnable(0);
}

// Submits the frame without a swapchain texture through the two-slot fence ring.
void SubmitThroughFenceRing(bool counts) {
    const int32_t s = g_pass.slot;
    // Without a swapchain nothing else holds the CPU back. Waiting for the fence this slot
    // received two submissions ago keeps at most two of these frames in flight.
    if (g_pass.fences[s]) {
        SDL_GPUFence *fence = g_pass.fences[s];
        const bool ok = !g_gpu_faults.fail_fence_wait && SDL_WaitForGPUFences(g_video.device, true, &fence, 1);
        if (!ok) {
            if (g_gpu_faults.fail_fence_wait)
                SDL_SetError("injected fence wait failure");
            // After a failed wait nobody knows whether the GPU is done with the frame's resources.
            // The failure is recorded with that mark before GpuFail, and the fence stays in its
            // slot.
            g_gpu_failure.retirement_uncertain = true;
            GpuFail("frame SDL_WaitForGPUFences");
            return;
        }
        KeepFence(fence);
        g_pass.fences[s] = nullptr;
    }
    if (g_cmd.open) {
        SDL_GPUCommandBuffer *cb = g_cmd.open;
        // Cleared before the submission, because SDL forbids further use of a command buffer once
        // it has been submitted or cancelled.
        g_cmd.open = nullptr;
        SDL_GPUFence *fence = nullptr;
        if (g_gpu_faults.fail_submit) {
            // The injected failure cancels the buffer so that it is not leaked, then takes the
            // same path as a real submission error.
            SDL_CancelGPUCommandBuffer(cb);
            SDL_SetError("injected submission failure");
        } else {
            fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
        }
        if (!fence) {
            g_cmd.present_carried = false;
            g_gpu_failure.retirement_uncertain = true;
            GpuFail("frame submit/fence");
            return;
        }
        g_pass.fences[s] = fence;
        ReleaseKeptFences();
        if (counts)
            RecordPresentedCommit();
    }
    // The slot flips even when no command buffer was open.
    g_pass.slot = s ^ 1;
}

void PresentCpuPicture(void) {
    SDL_Renderer *r = g_video.renderer2d;
    if (!r)
        return;
    // Sizes and shows the window at the first CPU present only. 1280x960 is divided by the display
    // scale: scale 2 gives 640x480 and 1.5 gives 853x640.
    if (!g_pass.cpu_window_shown && g_video.window) {
        const float scale = SDL_GetWindowDisplayScale(g_video.window);
        int w = 1280, h = 960;
        if (scale > 0.0f) {
            w = (int)lroundf(1280.0f / scale);
            h = (int)lroundf(960.0f / scale);
        }
        SDL_SetWindowSize(g_video.window, w, h);
        if (!g_video.headless_gpu)
            SDL_ShowWindow(g_video.window);
        g_pass.cpu_window_shown = true;
    }
    bool drawn = false;
    if (!g_pass.full_vram_view && g_pass.display_enabled) {
        int32_t w = 0, h = 0;
        uint8_t *rgb = ReadDisplayedPictureRgb(&w, &h);
        if (rgb)
            drawn = SoftwarePresentRgb(r, rgb, w, h, PictureAspect());
        free(rgb);
    }
    // A disabled display, the full VRAM view or a failed read-back ends in a black window, not in
    // leftovers of the previous frame.
    if (!drawn) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    if (VideoOverlayHook overlay = VideoHooksGetOverlay())
        overlay(nullptr, nullptr);
    const bool done = SDL_RenderPresent(r);
    // The frame step relies on this result: with driver vsync on, a present that failed makes the
    // frame limiter take over the wait.
    PacingSetPresentDone(done);
    if (!PacingPaused()) {
        PacingSetMidpointShown(false);
        RecordPresentedCommit();
    }
}

} // namespace

uint16_t PresentRgbaTo15(const uint8_t rgba[4]) {
    uint32_t c[3];
    for (int32_t i = 0; i < 3; i++)
        c[i] = ((uint32_t)(rgba[i] * 31u + 127u) * 32897u) >> 23;
    // Red takes the low bits, then green and blue; an alpha of 128 or more sets bit 15.
    return (uint16_t)(c[0] | (c[1] << 5) | (c[2] << 10) | ((rgba[3] & 0x80u) << 8));
}

void PresentToggleFullVramView(void) { g_pass.full_vram_view = !g_pass.full_vram_view; }
bool PresentFullVramView(void) { return g_pass.full_vram_view; }
bool PresentDisplayEnabled(void) { return g_pass.display_enabled; }

// Reports the display area in native VRAM pixels, before any internal resolution scale.
void DisplayGetArea(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *rgb24) {
    *x = g_pass.display_x;
    *y = g_pass.display_y;
    *w = g_display.width;
    *h = g_display.height;
    *rgb24 = g_display.rgb24;
}

void ReleasePresentationFences(void) {
    if (!g_video.device)
        return;
    // Iterates by reference so that the slots themselves become null. A fence left here after its
    // release would be waited for by the next present through the ring.
    for (SDL_GPUFence *&f : g_pass.fences) {
        if (f)
            SDL_ReleaseGPUFence(g_video.device, f);
        f = nullptr;
    }
    ReleaseKeptFences();
    g_pass.slot = 0;
}

void ReleasePresentationResources(void) {
    if (g_video.device) {
        if (g_pass.picture)
            SDL_ReleaseGPUTexture(g_video.device, g_pass.picture);
        if (g_pass.picture_upload)
            SDL_ReleaseGPUTransferBuffer(g_video.device, g_pass.picture_upload);
    }
    g_pass.picture = nullptr;
    g_pass.picture_upload = nullptr;
    g_pass.picture_w = g_pass.picture_h = 0;
    g_pass.picture_upload_bytes = 0;
    // Zeroed sizes match no real window, so the next refresh treats the window as changed and
    // claims it again.
    g_pass.window_w = g_pass.window_h = 0;
}

void PresentDisplayedFrame(void) {
    // Starts as false, so every early return and every skipped present tells pacing that nothing
    // reached the screen.
    PacingSetPresentDone(false);
    // A pause or a stay in the background would otherwise count as slow frames, and a midpoint
    // built across the gap would mix unrelated pictures.
    if (PacingPaused() || Sdl3Common_InBackground()) {
        PresentationResetRate();
        InterpResetForPresentation();
    }
    if (g_gpu_failure.failed)
        return;
    if (g_render_config.cpu_rasterizer_allowed) {
        // Checked at every present, so changing a setting moves drawing to the other renderer at a
        // frame boundary.
        const bool want = WantCpuRasterizer();
        if (want && !g_video.cpu_switch)
            SwitchToCpu();
        else if (!want && g_video.cpu_switch)
            SwitchToGpu();
    }
    VideoStartIfNeeded();
    // A skipped present (fast-forward) shows nothing on either path.
    if (!PacingSkipFlag()) {
        // After a run-time switch to the CPU rasterizer the present still goes through the GPU.
        // PresentCpuPicture serves only the setup that presents with the 2D renderer.
        if (!g_video.cpu_presentation || g_video.cpu_switch)
            PlatformBackend_Present();
        else
            PresentCpuPicture();
    }
    // Runs for skipped presents too, but not once the GPU has failed.
    if (VideoPresentHook hook = VideoHooksGetPresent())
        hook();
}

void PlatformBackend_Present(void) {
    if (!g_video.window) {
        if (g_gpu_failure.failed)
            return;
        VideoStartIfNeeded();
        if (!g_video.started || !g_video.window)
            return;
    }
    if (Sdl3Common_InBackground() || g_gpu_failure.failed || !g_video.device)
        return;

    Draw_FlushFor(FLUSH_PRESENT);
    InterpPresentState interp;
    InterpGetPresentState(&interp);
    // The midpoint is brought up to date only if this frame drew something and an in-between
    // picture is pending.
    if (interp.pending && interp.frame_primitives > 0)
        InterpMidpointSync(INTERP_SYNC_PRESENT);
    // Comes after the flush, so buffered primitives are drawn at the scale they were prepared for.
    // The CPU rasterizer's VRAM is uploaded afterwards, into whichever targets are then in place.
    ApplyPendingInternalRes();
    if (g_video.cpu_switch)
        UploadCpuVram();

    // A false result does not end the present: the frame's commands are still submitted, through
    // the fence ring.
    const bool swapchain = RefreshWindowSwapchain();

    // The game's frame or the midpoint picture.
    InterpGetPresentState(&interp);
    const uint32_t speed = PacingSpeed();
    MidpointInput mi = {};
    mi.pending = interp.pending != 0;
    mi.effective = interp.effective != 0;
    mi.target_at_scale = InterpTarget() && InterpTargetScale() == (int32_t)g_render_config.applied_scale;
    mi.rgb24 = g_display.rgb24 != 0;
    mi.line = interp.midpoint_line;
    mi.display_height = g_display.height;
    mi.speed = speed;
    // The exposure map is evaluated only for a pending midpoint; otherwise MidpointAllowed refuses
    // anyway.
    mi.exposed = mi.pending ? InterpExposeMap() : 0;
    mi.expose_limit = PresentInterpExpose();
    mi.hold = PresentInterpHold();
    mi.display_area = (double)g_display.width * (double)g_display.height;
    mi.moving_total = interp.moving_area;
    mi.still_total = interp.still_area;
    mi.ghost_cut = interp.ghost_cut != 0;
    const bool allowed = !g_pass.full_vram_view && MidpointAllowed(&mi);
    bool midpoint = false;
    if (interp.ready) {
        // A ready midpoint is shown only by a present from the line poll. Any other present shows
        // the game's frame, and either kind uses up the ready mark.
        midpoint = allowed && PacingPresentFromLinePoll();
        InterpClearReady();
    } else {
        // The counter stands on the left of the test so that it advances at every such present,
        // even when the midpoint is not allowed.
        midpoint = InterpAdvancePresentCounter() == 1 && allowed;
    }
    if (g_display.rgb24 || speed != 1)
        InterpResetForPresentation();
    InterpSetShown(midpoint ? 1 : 0);

    RgbPicture picture = {};
    // Read only when it can be shown: a 24-bit display that is enabled, outside the full VRAM
    // view, with a swapchain to draw on.
    if (g_display.rgb24 && g_pass.display_enabled && !g_pass.full_vram_view && swapchain)
        picture.rgb = ReadDisplayedPictureRgb(&picture.w, &picture.h);
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb) {
        free(picture.rgb);
        return;
    }
    SDL_GPUTexture *texture = nullptr;
    Uint32 tw = 0, th = 0;
    // The claim is tested again because setting the present mode inside the refresh can give the
    // window up while the refresh still returns true.
    if (swapchain && g_video.swapchain_claimed) {
        // SDL can succeed and still return no texture, so the code below tests the texture and not
        // this result.
        if (!SDL_WaitAndAcquireGPUSwapchainTexture(cb, g_video.window, &texture, &tw, &th)) {
            NUBO_LOGW("SDL_WaitAndAcquireGPUSwapchainTexture: %s", SDL_GetError());
            texture = nullptr;
        }
    }
    // A picture shown again during a pause is not a new frame and stays out of the presented-frame
    // rate.
    const bool counts = texture && !PacingPaused();
    if (texture) {
        PacingSetPresentDone(true);
        if (counts) {
            g_cmd.present_carried = true;
            PacingSetMidpointShown(midpoint);
        }
        float viewport[4] = {0, 0, 0, 0};
        VramRegion source = {};
        // A disabled display leaves viewport and source empty, which leads to the black clear
        // below.
        if (g_pass.display_enabled) {
            SoftwareFitPicture((int32_t)tw, (int32_t)th, PictureAspect(), viewport);
            TraceAspectViewport((int32_t)tw, (int32_t)th, viewport);
            source = PictureSource(cb, midpoint, interp.midpoint_line, picture);
        }
        const int32_t vx = (int32_t)lroundf(viewport[0]), vy = (int32_t)lroundf(viewport[1]);
        const int32_t vw = (int32_t)lroundf(viewport[2]), vh = (int32_t)lroundf(viewport[3]);
        if (source.texture && vw > 0 && vh > 0) {
            SDL_GPUBlitInfo blit = {};
            blit.source.texture = source.texture;
            blit.source.x = (Uint32)source.x;
            blit.source.y = (Uint32)source.y;
            blit.source.w = (Uint32)source.w;
            blit.source.h = (Uint32)source.h;
            blit.destination.texture = texture;
            blit.destination.x = (Uint32)vx;
            blit.destination.y = (Uint32)vy;
            blit.destination.w = (Uint32)vw;
            blit.destination.h = (Uint32)vh;
            // The blit clears the whole window first, which gives the black bars around a viewport
            // smaller than the window.
            blit.load_op = SDL_GPU_LOADOP_CLEAR;
            blit.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
            blit.filter = SDL_GPU_FILTER_NEAREST;
            SDL_BlitGPUTexture(cb, &blit);
        } else {
            SDL_GPUColorTargetInfo clear = {};
            clear.texture = texture;
            clear.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
            clear.load_op = SDL_GPU_LOADOP_CLEAR;
            clear.store_op = SDL_GPU_STOREOP_STORE;
            // An empty render pass is enough: its load operation does the clearing.
            SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cb, &clear, 1, nullptr));
        }
        if (VideoOverlayHook overlay = VideoHooksGetOverlay()) {
            SDL_GPUColorTargetInfo target = {};
            target.texture = texture;
            // Loading keeps the picture just drawn, so the overlay is blended on top of it; a
            // clear would erase the frame.
            target.load_op = SDL_GPU_LOADOP_LOAD;
            target.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPURenderPass *pass = SDL_BeginGPURenderPass(cb, &target, 1, nullptr);
            overlay(cb, pass);
            SDL_EndGPURenderPass(pass);
        }
    }
    free(picture.rgb);
    PrecisionTrace();
    // A swapchain texture is presented by the normal submission, and acquiring it already limited
    // the frames in flight. Only frames without one need the ring.
    if (texture)
        SubmitCommandBuffer();
    else
        SubmitThroughFenceRing(counts);
}


// --- pacing's video side ------------------------------------------------------------

namespace {

// Presented-frame rate (RecordPresentedCommit).
struct PresentedRate {
    bool started;
    uint64_t window_start_ms;
    uint32_t frames, midpoints;
    double fps;
};
PresentedRate g_rate;
bool g_present_was_midpoint;
uint32_t g_configure_calls;

// The refresh rate of the window's display (else the primary display), 60 Hz when unknown.
double MonitorRefresh(void) {
    // Also covers a missing window, a failed lookup and a display that reports no rate, which ends
    // in 60 Hz.
    SDL_DisplayID display = g_video.window ? SDL_GetDisplayForWindow(g_video.window) : 0;
    if (!display)
        display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode *mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    return mode && mode->refresh_rate > 0.0f ? (double)mode->refresh_rate : 60.0;
}

} // namespace

void PacingSetMidpointShown(bool shown) {
    g_present_was_midpoint = shown;
    FrameStatsSetMidpoint(shown);
}

// Only the measuring window is dropped; the last computed rate stays readable until a new window
// completes.
void PresentationResetRate(void) { g_rate.started = false; }

extern "C" double Nubo_VideoGetPresentedFps(void) { return g_rate.fps; }

uint32_t ConfigureVSyncCalls(void) { return g_configure_calls; }

void ConfigureVSync(double rate) {
    g_configure_calls++;
    // Set before the choice, so that the limiter's period and the field counter already follow the
    // new rate.
    PacingSetFieldRate(rate);
    switch (PacingMode()) {
    case 1:
        // The driver's answer is stored, not the request. If vsync is refused the flag stays false
        // and the frame limiter paces instead.
        PacingSetVsyncFlags(PlatformBackend_SetDriverVsync(1) != 0, false);
        NUBO_LOGI("vsync forced ON (driver VSync)");
        return;
    case 2:
        PlatformBackend_SetDriverVsync(0);
        PacingSetVsyncFlags(false, false);
        NUBO_LOGI("vsync forced OFF (frame limiter)");
        return;
    case 3:
        PlatformBackend_SetDriverVsync(0);
        PacingSetVsyncFlags(false, false);
        NUBO_LOGI("vsync forced OFF, internal frame limiter disabled");
        return;
    default:
        break;
    }
    const double monitor = MonitorRefresh();
    const PacingVsyncChoice choice = PacingChooseVsync(monitor, rate);
    // When the driver refuses vsync, both automatic choices fall through to the plain limiter at
    // the end.
    if (choice == PACING_DRIVER_VSYNC && PlatformBackend_SetDriverVsync(1)) {
        PacingSetVsyncFlags(true, false);
        NUBO_LOGI("detected %.2f Hz monitor, use driver VSync", monitor);
        return;
    }
    if (choice == PACING_SYNCED_PRESENTS && PlatformBackend_SetDriverVsync(1)) {
        // The driver flag stays false although vsync is on: on a 144 Hz monitor presents align to
        // the refresh, but the limiter still has to hold the game to its own field rate.
        PacingSetVsyncFlags(false, true);
        NUBO_LOGI("detected %.2f Hz monitor, frame limiter paces %.2f Hz synced presents", monitor, rate);
        return;
    }
    PlatformBackend_SetDriverVsync(0);
    PacingSetVsyncFlags(false, false);
    NUBO_LOGI("detected %.2f Hz monitor but targeting %.2f, use frame limiter", monitor, rate);
}

void PresentReconfigureVSync(void) {
    if (g_video.window)
        ConfigureVSync(g_display.field_rate);
}

bool PresentTakeTimingReset(void) { return Sdl3Common_TakeTimingReset(); }

void PresentFrameWork(void) {
    if (g_gpu_failure.failed || !g_video.device)
        return;
    Draw_FlushFor(FLUSH_PRESENT);
    InterpPresentState interp;
    InterpGetPresentState(&interp);
    if (interp.pending && interp.frame_primitives > 0)
        InterpMidpointSync(INTERP_SYNC_PRESENT);
    // Sends the drawing to the GPU without presenting it. The frame step calls this before its
    // wait, so the deferred present has less left to do.
    SubmitCommandBuffer();
}

bool PresentLinePollWanted(void) {
    InterpPresentState interp;
    InterpGetPresentState(&interp);
    // True only for a two-field frame whose midpoint is waiting. The line poll presents it between
    // the game's own presents.
    return interp.ready && interp.pending && interp.effective;
}

// Returns 1 only if vsync was requested and is in effect. Switching it off returns 0 as well, so 0
// is not an error in that case.
extern "C" int32_t PlatformBackend_SetDriverVsync(int32_t on) {
    if (g_video.cpu_presentation) {
        if (!g_video.renderer2d)
            return 0;
        const bool ok = SDL_SetRenderVSync(g_video.renderer2d, on ? 1 : 0);
        return on && ok ? 1 : 0;
    }
    if (!g_video.device || !g_video.window || !g_video.swapchain_claimed)
        return 0;
    SDL_GPUPresentMode mode = SDL_GPU_PRESENTMODE_VSYNC;
    if (!on) {
        // Immediate is preferred over mailbox. If the window supports neither, the mode stays
        // vsync although off was requested.
        if (SDL_WindowSupportsGPUPresentMode(g_video.device, g_video.window, SDL_GPU_PRESENTMODE_IMMEDIATE))
            mode = SDL_GPU_PRESENTMODE_IMMEDIATE;
        else if (SDL_WindowSupportsGPUPresentMode(g_video.device, g_video.window, SDL_GPU_PRESENTMODE_MAILBOX))
            mode = SDL_GPU_PRESENTMODE_MAILBOX;
    }
    if (mode != g_video.present_mode) {
        if (!SDL_SetGPUSwapchainParameters(g_video.device, g_video.window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, mode)) {
            NUBO_LOGE("could not set swapchain present mode: %s", SDL_GetError());
            // Gives the claim up after a failed change, which makes the next present claim the
            // window again with fresh parameters.
            SDL_ReleaseWindowFromGPUDevice(g_video.device, g_video.window);
            g_video.swapchain_claimed = false;
            return 0;
        }
        g_video.present_mode = mode;
    }
    return on && mode == SDL_GPU_PRESENTMODE_VSYNC ? 1 : 0;
}

void VideoPresentationStart(void) { PacingStart(); }

void RecordPresentedCommit(void) {
    g_cmd.present_carried = false;
    const uint64_t now_ms = SDL_GetTicks();
    // The first commit only opens the window and is not counted, so the count equals the intervals
    // measured: 60 later commits in 1003 ms give 59.8 per second.
    if (!g_rate.started) {
        g_rate.started = true;
        g_rate.window_start_ms = now_ms;
        g_rate.frames = g_rate.midpoints = 0;
        return;
    }
    g_rate.frames++;
    if (g_present_was_midpoint)
        g_rate.midpoints++;
    const uint64_t elapsed = now_ms - g_rate.window_start_ms;
    if (elapsed < 1000)
        return;
    g_rate.fps = (double)g_rate.frames * 1000.0 / (double)elapsed;
    InterpPresentState interp;
    InterpGetPresentState(&interp);
    NUBO_LOGI("[Presentation FPS] actual=%.1f midpoint=%.1f requested=%d effective=%d logic=original "
              "elapsed_ms=%llu",
              g_rate.fps, (double)g_rate.midpoints * 1000.0 / (double)elapsed, interp.requested, interp.effective,
              (unsigned long long)elapsed);
    g_rate.frames = g_rate.midpoints = 0;
    g_rate.window_start_ms = now_ms;
}

// --- display commands ---------------------------------------------------------------

static bool GpuPath(void) {
    // False only when the CPU rasterizer is active without a run-time switch; a switched program
    // still uses the GPU's display geometry.
    return !(g_video.cpu_rasterizer_active && !g_video.cpu_switch);
}

void Draw_SetDisplayEnable(int32_t on) {
    g_pass.display_enabled = on != 0;
    VideoStartIfNeeded();
    if (on && GpuPath())
        UpdateDisplayGeometry();
    // The new state is stored first, so a deferred frame is shown with the display enable just
    // set.
    PresentPendingFrame();
}

// Widescreen's room registrations (weak: the widescreen module may not be linked).
void WidescreenDropRoomPicture(int32_t row) __attribute__((weak));

void Draw_SetDisplayStart(int32_t x, int32_t y) {
    // Leaving a registered room picture's row drops that registration.
    if (y != g_pass.display_y && WidescreenDropRoomPicture)
        WidescreenDropRoomPicture(g_pass.display_y);
    // Stored before PresentPendingFrame below. The frame step runs before the game flips, so the
    // deferred present must read the new start to show the finished buffer; in the other order it
    // would show the old one.
    g_pass.display_x = x;
    g_pass.display_y = y;
    VideoStartIfNeeded();
    if (GpuPath()) {
        // Primitives buffered so far belong to the display before the flip and are drawn before
        // its geometry changes.
        Draw_FlushBuffer();
        UpdateDisplayGeometry();
    }
    PresentPendingFrame();
}
