// The whole per-frame cost of 60 Hz interpolation on the software device
// (Mesa's software Vulkan): recording, syncs and midpoint drawing of 4,000
// tagged triangles a frame through the frame loop's calls, beside the same
// frames without interpolation (a report).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"

namespace {

const int kPrims = 4000;
const int kColumns = 50;
const float kCell = 12.0f;

// Triangle p of a mesh of 50-cell rows, odd rows shifted by half a cell.
void MeshTriangle(int p, float step, float x[3], float y[3]) {
    const int cell = p / 2, row = cell / kColumns, column = cell % kColumns;
    const float x0 = (float)column * kCell + (row & 1 ? kCell / 2 : 0) + step, y0 = (float)row * kCell + step / 2;
    const float xs[2][3] = {{x0, x0 + kCell, x0}, {x0 + kCell, x0 + kCell, x0}};
    const float ys[2][3] = {{y0, y0, y0 + kCell}, {y0, y0 + kCell, y0 + kCell}};
    memcpy(x, xs[p & 1], sizeof xs[0]);
    memcpy(y, ys[p & 1], sizeof ys[0]);
}

uint64_t g_packets[2][kPrims][4];

void BM_FrameOnTheSoftwareDevice(benchmark::State &state) {
    setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    Nubo_VideoAllowCpuRasterizer(0);
    if (!InitPlatform() || !g_video.device) {
        state.SkipWithError("no GPU device");
        return;
    }
    // Argument 1: interpolation on; 0: the same frames without it.
    const bool on = state.range(0) != 0;
    Nubo_GpuSetFrameInterpolation(on ? 1 : 0);
    if (on != (InterpIsActive() == 1)) {
        state.SkipWithError("interpolation did not start");
        return;
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        const int half = (int)(frame & 1), row = half * 256;
        for (int p = 0; p < kPrims; ++p) {
            float x[3], y[3];
            MeshTriangle(p, (float)((frame % 4) * 2), x, y);
            uint64_t *items = g_packets[half][p];
            items[0] = 0x20000000u | (uint32_t)(0x10203 * (p % 31));
            for (int k = 0; k < 3; ++k)
                items[1 + k] = (uint32_t)(uint16_t)(int16_t)(x[k] / 2) | (uint32_t)(uint16_t)(int16_t)(y[k] / 2) << 16;
            Nubo_GpuTagPrimitive(items, 0x1000 + (uint64_t)p, 0);
        }
        Nubo_GpuBeginInterpolationFrame();
        Draw_SetDrawAreaTopLeft(0, row);
        Draw_SetDrawAreaBottomRight(319, row + 239);
        Draw_SetDrawOffset(0, row);
        Nubo_GpuSetInterpolationRegion(0, 256 - row, row, 320, 240);
        for (int p = 0; p < kPrims; ++p) Draw_PushPrim(g_packets[half][p], 4);
        Draw_FlushFor(FLUSH_PRESENT);
        Nubo_GpuEndInterpolationFrame(row);
        SubmitAndWaitCommandBuffer();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kPrims);
    Nubo_GpuSetFrameInterpolation(0);
    if (!g_gpu_failure.retirement_uncertain) QuitPlatform();
}
BENCHMARK(BM_FrameOnTheSoftwareDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
