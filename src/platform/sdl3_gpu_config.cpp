// The renderer's enhancement settings: internal resolution, supersampling,
// texture filtering, geometry correction and the two further switches. A
// setter records the request; ApplyPendingInternalRes makes it the applied
// value between batches, rebuilding the scaled VRAM target when needed.
#include <string.h>

#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/frame_interp.h"
#include "platform/sdl3_gpu.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Settings pass through two stages held in g_render_config. An enhancement setter checks for a
// refusal, stores the requested value and, once window, device and a started layer exist, runs
// ApplyPendingInternalRes. That function drains pending drawing, rebuilds or drops the scaled
// target, copies requested to applied and then tells the vertex precision code. Without a device
// the precision setters and the extra switch copy their own applied value instead. The getters for
// single settings report the request, while the effective scale comes from the applied values.
static uint8_t g_stored_switch;
// Precision trace: presents left to log it and the decoder's polygon counts (read by presentation).
int32_t g_precision_trace_count;
uint64_t g_precision_trace_counters[PRECISION_COUNTERS];

static bool WindowAndDevice(void) {
    // False under the CPU fallback too: the layer is started there, but the device is null.
    return g_video.window && g_video.device && g_video.started;
}

static void TellPreciseVertices(void) {
    const RenderConfig &c = g_render_config;
    int32_t enabled;
    // CPU drawing overrides every switch. Otherwise a single applied switch is enough, and with
    // none the frame interpolation setting decides. The extra switch has no say here.
    if (g_video.cpu_rasterizer_active || g_video.cpu_switch)
        enabled = 0;
    else if (c.geometry_correction_applied || c.precision_effect_applied || c.texture_filtering_applied)
        enabled = 1;
    else
        enabled = Nubo_GpuGetFrameInterpolation();
    Nubo_PgxpSetEnabled(enabled);
}

// The common checks of the switch setters: -1 after a GPU failure, or when
// turning a switch on while the renderer offers no enhancements.
static bool SwitchRefused(int32_t on) {
    // Turning a switch off still succeeds when enhancements are unavailable; only a GPU failure
    // refuses both directions.
    return g_gpu_failure.failed || (on && g_render_config.enhancements_unavailable);
}

// Fills the whole scaled target from the native texture.
static void FillScaledTarget(void) {
    SDL_GPUCommandBuffer *cb = ReserveDrawDescriptors(1);
    if (!cb || !g_gpu.scaled_target)
        return;
    // The blit is only recorded here, not submitted. At scale 4 the 1024 x 512 native picture
    // fills 4096 x 2048.
    const int32_t s = g_gpu.scaled_target_scale;
    SDL_GPUBlitInfo blit = {};
    blit.source.texture = g_gpu.native_vram;
    blit.source.w = VRAM_WIDTH;
    blit.source.h = VRAM_HEIGHT;
    blit.destination.texture = g_gpu.scaled_target;
    blit.destination.w = (Uint32)(VRAM_WIDTH * s);
    blit.destination.h = (Uint32)(VRAM_HEIGHT * s);
    // The old contents can be dropped because the blit covers the whole target.
    blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
    // Nearest turns each native pixel into an s x s block of the same value; a linear filter would
    // mix neighbouring pixels.
    blit.filter = SDL_GPU_FILTER_NEAREST;
    SDL_BlitGPUTexture(cb, &blit);
}

static bool AnySwitchRequested(void) {
    const RenderConfig &c = g_render_config;
    return c.geometry_correction || c.precision_effect || c.texture_filtering || c.extra_switch;
}

void ApplyPendingInternalRes(void) {
    RenderConfig &c = g_render_config;
    // Supersampling doubles the size on each axis: a request of 4 with supersampling gives a
    // target scale of 8.
    int32_t scale = (int32_t)c.requested_scale * (c.supersampling ? 2 : 1);
    if (scale > 1) {
        int32_t i = scale;
        // Steps down to the largest scale whose width fits in 16384, but not below 2. With VRAM
        // 1024 wide, 8x supersampled is 16, and 16 * 1024 = 16384 still fits.
        while (i > 2 && i * VRAM_WIDTH > 16384)
            i--;
        if (i != scale) {
            NUBO_LOGW("internal resolution %dx exceeds max texture size, fallback to internal resolution %dx", scale,
                      i);
            scale = i;
        }
    }
    // A switch needs the scaled target even at scale 1, so texture filtering alone keeps a 1x
    // target alive.
    const bool needed = scale > 1 || AnySwitchRequested();
    const bool switches_equal = c.supersampling == c.supersampling_applied &&
                                c.texture_filtering == c.texture_filtering_applied &&
                                c.geometry_correction == c.geometry_correction_applied &&
                                c.precision_effect == c.precision_effect_applied &&
                                c.extra_switch == c.extra_switch_applied;
    // The last test forces a rebuild when the target is missing or left over although all the
    // settings match.
    if ((uint32_t)scale == c.applied_scale && switches_equal && (g_gpu.scaled_target != nullptr) == needed)
        return;
    if (!WindowAndDevice())
        return;

    // Primitives collected so far belong to the old settings, so they are flushed before the
    // target is released or replaced.
    Draw_FlushBuffer();
    if (InterpHoldsBatches())
        InterpMidpointSync(INTERP_SYNC_SETTINGS);
    InterpResetFrameState();

    if (!needed) {
        ReleaseScaleDependentTextures();
        ReleaseScaledTarget();
    } else if ((uint32_t)scale == c.applied_scale && g_gpu.scaled_target) {
        // kept
    } else if (CreateScaledVramTarget(scale)) {
        // A new texture has undefined contents, so earlier VRAM content must be copied in before
        // drawing continues.
        FillScaledTarget();
    } else {
        // Creation failed, so the resolution request returns to what was applied. An applied scale
        // of 8 with supersampling gives back a request of 4.
        const int32_t wanted = scale;
        c.supersampling = c.supersampling_applied;
        c.requested_scale = c.applied_scale / (c.supersampling_applied ? 2 : 1);
        scale = (int32_t)c.applied_scale;
        if (g_gpu.scaled_target || wanted <= 1) {
            // The previous state stays.
        } else if (AnySwitchRequested() && CreateScaledVramTarget(1)) {
            // Example: 4x with filtering was asked for while no target existed. The 4x target
            // failed, but a 1x target is enough for the filtering.
            FillScaledTarget();
            scale = 1;
        } else {
            // No target could be made, so the switches are withdrawn before the copy below would
            // mark them as applied.
            c.geometry_correction = c.precision_effect = c.texture_filtering = c.extra_switch = 0;
        }
    }
    if (!c.supersampling)
        ReleaseSupersamplingResolve();

    c.applied_scale = (uint32_t)scale;
    c.supersampling_applied = c.supersampling;
    c.texture_filtering_applied = c.texture_filtering;
    c.geometry_correction_applied = c.geometry_correction;
    c.precision_effect_applied = c.precision_effect;
    c.extra_switch_applied = c.extra_switch;
    if (c.geometry_correction_applied || c.precision_effect_applied) {
        g_precision_trace_count = 4;
        memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
        Nubo_PgxpStatsEnable(1);
    } else {
        Nubo_PgxpStatsEnable(0);
    }
    VideoStartIfNeeded();
    // Must follow the assignments above, since it reads the applied values.
    TellPreciseVertices();
    Nubo_PgxpSetPreciseCulling(c.geometry_correction_applied);
    Nubo_PgxpSetAcceptMarked(c.precision_effect_applied);
    FlushAndSetViewport();
    NUBO_LOGI("internal resolution set to %dx (%dx%d), geometry_correction=%d", scale, VRAM_WIDTH * scale,
              VRAM_HEIGHT * scale, c.geometry_correction_applied);
}

extern "C" int32_t Nubo_VideoSetInternalResolution(int32_t n) {
    if (g_gpu_failure.failed)
        return -1;
    if (g_render_config.enhancements_unavailable) {
        // Without enhancements, native resolution is the one accepted value.
        if (n != 1)
            return -1;
    } else {
        if (n <= 0)
            return -1;
        if (n > 8) {
            NUBO_LOGW("internal resolution %dx exceeds maximum value of %dx", n, 8);
            return -1;
        }
    }
    g_render_config.requested_scale = (uint32_t)n;
    if (WindowAndDevice())
        ApplyPendingInternalRes();
    // Zero means the request was accepted. ApplyPendingInternalRes may still have put it back if
    // the target could not be created.
    return 0;
}

extern "C" int32_t Nubo_VideoSetAntialiasing(int32_t on) {
    if (SwitchRefused(on))
        return -1;
    g_render_config.supersampling = on != 0;
    if (WindowAndDevice())
        ApplyPendingInternalRes();
    return 0;
}

// Texture filtering, geometry correction and the precision effect.
static int32_t SetPreciseSwitch(uint8_t RenderConfig::*requested, uint8_t RenderConfig::*applied, int32_t on) {
    if (SwitchRefused(on))
        return -1;
    RenderConfig &c = g_render_config;
    c.*requested = on != 0;
    if (WindowAndDevice()) {
        ApplyPendingInternalRes();
        return 0;
    }
    // With no device there is no target to rebuild, so the switch counts as applied at once and
    // the vertex precision code is told directly.
    c.*applied = c.*requested;
    int32_t enabled;
    if (g_video.cpu_rasterizer_active)
        enabled = 0;
    else if (c.geometry_correction || c.precision_effect || c.texture_filtering)
        enabled = 1;
    else
        enabled = Nubo_GpuGetFrameInterpolation();
    Nubo_PgxpSetEnabled(enabled);
    // Only the switch being set forwards its own option; texture filtering has none beyond the
    // enable above.
    if (requested == &RenderConfig::geometry_correction)
        Nubo_PgxpSetPreciseCulling(c.geometry_correction);
    if (requested == &RenderConfig::precision_effect)
        Nubo_PgxpSetAcceptMarked(c.precision_effect);
    return 0;
}

extern "C" int32_t Nubo_VideoSetTextureFiltering(int32_t on) {
    return SetPreciseSwitch(&RenderConfig::texture_filtering, &RenderConfig::texture_filtering_applied, on);
}

extern "C" int32_t Nubo_VideoSetGeometryCorrection(int32_t on) {
    return SetPreciseSwitch(&RenderConfig::geometry_correction, &RenderConfig::geometry_correction_applied, on);
}

extern "C" int32_t Nubo_VideoSetPrecisionEffect(int32_t on) {
    return SetPreciseSwitch(&RenderConfig::precision_effect, &RenderConfig::precision_effect_applied, on);
}

extern "C" int32_t Nubo_VideoSetExtraSwitch(int32_t on) {
    if (SwitchRefused(on))
        return -1;
    g_render_config.extra_switch = on != 0;
    if (WindowAndDevice())
        ApplyPendingInternalRes();
    else
        g_render_config.extra_switch_applied = g_render_config.extra_switch;
    return 0;
}

extern "C" int32_t Nubo_VideoSetStoredSwitch(int32_t on) {
    if (g_gpu_failure.failed)
        return -1;
    // Kept only for the getter below; setting it changes no drawing state.
    g_stored_switch = on != 0;
    return 0;
}

extern "C" int32_t Nubo_VideoGetStoredSwitch(void) {
    return g_stored_switch;
}

extern "C" int32_t Nubo_VideoGetEffectiveScale(void) {
    // Removes the supersampling factor: an applied scale of 8 with supersampling on gives 8 / 2 =
    // 4.
    return (int32_t)(g_render_config.applied_scale / (1 + g_render_config.supersampling_applied));
}

extern "C" int32_t Nubo_VideoGetInternalResolution(void) {
    return (int32_t)g_render_config.requested_scale;
}

extern "C" int32_t Nubo_VideoGetGeometryCorrection(void) {
    return g_render_config.geometry_correction;
}

extern "C" int32_t Nubo_VideoGetAntialiasing(void) {
    return g_render_config.supersampling;
}

extern "C" int32_t Nubo_VideoGetTextureFiltering(void) {
    return g_render_config.texture_filtering;
}

extern "C" int32_t Nubo_VideoGetExtraSwitch(void) {
    return g_render_config.extra_switch;
}

extern "C" int32_t Nubo_VideoGetPrecisionEffect(void) {
    return g_render_config.precision_effect;
}

extern "C" int32_t Nubo_VideoGetAllowCpuRasterizer(void) {
    return g_render_config.cpu_rasterizer_allowed;
}

extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) {
    return g_video.cpu_switch ? 1 : g_video.cpu_rasterizer_active ? 1 : 0;
}

extern "C" uint32_t Nubo_VideoGetFeatureMask(void) {
    // Starts the layer first, so the answer describes the renderer that really came up.
    if (!g_video.start_attempted)
        InitPlatform();
    if (g_gpu_failure.failed || !g_video.started || g_video.cpu_rasterizer_active || !g_video.device)
        return 0;
    // All or nothing: the six lowest bits are set together.
    return 63;
}
