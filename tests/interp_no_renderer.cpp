// What frame interpolation asks of the renderer, for programs that test the
// interpolation without one: no GPU device ever exists, the scale is 1, the
// batch stays empty, nothing is queued for the midpoint picture and the
// drawing area is the whole VRAM.
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"

bool InterpGpuDevice(void) { return false; }
bool InterpGpuRunning(void) { return false; }
uint32_t InterpGpuScale(void) { return 1; }
bool InterpGpuBatchHoldsVertices(void) { return false; }
void InterpGpuFlush(bool) {}
bool CreateInterpolationTarget(void) { return false; }
void InterpGpuSeed(void) {}
void InterpGpuReleaseTargets(void) {
    g_interp.target = g_interp.retired = nullptr;
    g_interp.target_scale = 0;
}
void InterpGpuApplyPreciseSwitches(void) {}
void InterpGpuSyncRegion(int32_t, int32_t, int32_t, int32_t) {}
void InterpGpuDrawArea(InterpDrawArea *out) { *out = InterpDrawArea{0, 0, 1023, 511, 0, 0}; }
void InterpGpuFrameCounts(InterpRendererCounts *out) { *out = InterpRendererCounts{}; }
void InterpGpuClearFrameCounts(void) {}
// The midpoint side: nothing is queued.
uint32_t InterpGpuOpenVertices(void) { return 0; }
bool InterpGpuPreciseSettings(void) { return false; }
bool InterpGpuDrawQueued(void) { return true; }
void InterpGpuClearQueue(void) {}
uint32_t InterpQueuedRuns(void) { return 0; }
