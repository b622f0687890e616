// Stand-in for frame interpolation until its real module exists: the
// interpolation is inactive for the whole run. The request is stored and never
// admitted, no tags are carried and no midpoint picture is ever recorded, so
// every operation that depends on recorded work has nothing to do. Delete
// this module when the real one lands.
#include "platform/frame_interp.h"

#include "nubo/nubo_log.h"

static int32_t g_requested;
static int32_t g_region[5];
static const char *const kTableNames[] = {"queue", "tags", "addresses", "pairs", "lines"};

extern "C" void Nubo_GpuSetFrameInterpolation(int32_t requested) { g_requested = requested ? 1 : 0; }

extern "C" void Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t width,
                                               int32_t height)
{
    g_region[0] = x;
    g_region[1] = previous_y;
    g_region[2] = current_y;
    g_region[3] = width;
    g_region[4] = height;
}

extern "C" int32_t Nubo_GpuGetFrameInterpolation(void) { return 0; }
extern "C" void Nubo_GpuBeginInterpolationFrame(void) {}
extern "C" void Nubo_GpuEndInterpolationFrame(int32_t) {}

void InterpCopyTag(const void *, const void *) {}
int32_t InterpQueueFlushed(void) { return 0; }
void InterpMidpointSync(int32_t) {}

void InterpEvict(int32_t table)
{
    const char *name = table >= 0 && table < 5 ? kTableNames[table] : "?";
    NUBO_LOG_ONCE(NUBO_LOG_WARN,
                  "interpolation table %s full at frame %u: entries dropped (NUBO_INTERP_STATS counts them per frame)",
                  name, 0u);
}

void CreateInterpolationTarget(void) {}
int32_t InterpExposeMap(void) { return 0; }
int32_t InterpIsActive(void) { return 0; }

int32_t InterpHoldsBatches(void) { return 0; }
int32_t InterpRequested(void) { return g_requested; }
SDL_GPUTexture *InterpTarget(void) { return nullptr; }
int32_t InterpTargetScale(void) { return 0; }
int32_t InterpPictureTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpSampledTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpClipToRegion(int32_t *) { return 0; }
int32_t InterpRegionPreviousOffset(void) { return g_region[1] - g_region[2]; }
void InterpRegionOrigin(int32_t *x, int32_t *y)
{
    *x = g_region[0];
    *y = g_region[2];
}
void InterpResetFrameState(void) {}
void InterpReleasePresentationTexture(void) {}

// What presentation reads: never pending, never effective.
void InterpGetPresentState(InterpPresentState *out)
{
    *out = InterpPresentState{};
    out->requested = g_requested;
    out->midpoint_line = -1;
}
void InterpClearReady(void) {}
int32_t InterpAdvancePresentCounter(void) { return 0; }
void InterpResetForPresentation(void) {}
void InterpSetShown(int32_t) {}

