// Stand-in for the frame side of interpolation until the frame life cycle,
// recording, ghosts, depth maps and midpoint drawing exist: the switch makes
// the request effective (unless the CPU rasterizer presents) but no target is
// ever admitted, so InterpIsActive stays 0 and the renderer and presentation
// never take an interpolation path. The frame begin only advances the frame
// number; nothing is recorded, so nothing waits for a midpoint picture.
// Each routine here goes when its real one lands.
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/video_config.h"

static int32_t g_region[5];

extern "C" void Nubo_GpuSetFrameInterpolation(int32_t requested) {
    g_interp.requested = requested ? 1 : 0;
    const int32_t on = g_interp.requested && !Nubo_VideoUsesCpuRasterizer();
    if (on != g_interp.effective) {
        g_interp.effective = on;
        InterpResetFrameState();
    }
}

extern "C" void Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t width,
                                               int32_t height) {
    g_region[0] = x;
    g_region[1] = previous_y;
    g_region[2] = current_y;
    g_region[3] = width;
    g_region[4] = height;
}

extern "C" void Nubo_GpuBeginInterpolationFrame(void) {
    InterpRollFrameCounts();
    if (++g_interp.frame_number == 0) {
        InterpResetFrameState();
        g_interp.frame_number = 1;
    }
}

extern "C" void Nubo_GpuEndInterpolationFrame(int32_t) {}

void InterpMidpointSync(int32_t) {}
void CreateInterpolationTarget(void) {}
int32_t InterpExposeMap(void) { return 0; }
int32_t InterpIsActive(void) { return 0; }

int32_t InterpHoldsBatches(void) { return 0; }
int32_t InterpRequested(void) { return g_interp.requested; }
SDL_GPUTexture *InterpTarget(void) { return nullptr; }
int32_t InterpTargetScale(void) { return 0; }
int32_t InterpPictureTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpSampledTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpClipToRegion(int32_t *) { return 0; }
int32_t InterpRegionPreviousOffset(void) { return g_region[1] - g_region[2]; }
void InterpRegionOrigin(int32_t *x, int32_t *y) {
    *x = g_region[0];
    *y = g_region[2];
}
void InterpReleasePresentationTexture(void) {}

// What presentation reads: never pending, never effective for it.
void InterpGetPresentState(InterpPresentState *out) {
    *out = InterpPresentState{};
    out->requested = g_interp.requested;
    out->midpoint_line = -1;
}
void InterpClearReady(void) {}
int32_t InterpAdvancePresentCounter(void) { return 0; }
void InterpResetForPresentation(void) {}
