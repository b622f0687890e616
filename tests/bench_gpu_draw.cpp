// A typical frame on the GPU path (software Vulkan here): textured gouraud
// quads of the course, flat and shaded triangles, sprites, HUD rectangles and
// a few semi-transparent primitives and lines, drawn at internal scale 1 and
// 4 until the GPU has finished. Reports only.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "nubo/libgpu_backend.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"

namespace {

// The frame as blocks of whole primitives, each well inside the GP0 queue.
std::vector<std::vector<uint32_t>> TypicalFrame() {
    std::mt19937 r(7);
    auto pos = [&](int x, int y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; };
    std::vector<std::vector<uint32_t>> blocks(1);
    auto prim = [&](std::initializer_list<uint32_t> words) {
        if (blocks.back().size() + words.size() > 4000)
            blocks.emplace_back();
        blocks.back().insert(blocks.back().end(), words);
    };
    prim({0x60202020, pos(0, 0), pos(320, 240)});
    prim({0x7C808080, pos(0, 0), 0x7D000000}); // a block may go on with state words
    blocks.back().push_back(0xE1000000 | 0x00A);
    for (int i = 0; i < 1200; i++) { // course: textured gouraud quads
        int x = (int)(r() % 300), y = (int)(r() % 220);
        prim({0x3C808080, pos(x, y), 0x7D000000 | (r() & 0x3F3F), 0x00707070, pos(x + 24, y),
              0x000A0000 | (r() & 0x3F3F), 0x00909090, pos(x, y + 18), r() & 0x3F3F, 0x00808080, pos(x + 26, y + 20),
              r() & 0x3F3F});
    }
    for (int i = 0; i < 400; i++) { // cars and objects: shaded triangles
        int x = (int)(r() % 300), y = (int)(r() % 220);
        prim({0x30000000 | (r() & 0xFFFFFF), pos(x, y), r() & 0xFFFFFF, pos(x + 15, y + 3), r() & 0xFFFFFF,
              pos(x + 5, y + 14)});
    }
    for (int i = 0; i < 150; i++) { // HUD sprites and boxes
        int x = (int)(r() % 300), y = (int)(r() % 220);
        prim({0x7C808080, pos(x, y), 0x7D000000 | (r() & 0x3F3F)});
        if (i % 5 == 0)
            prim({0x62404040, pos(x, y), pos(40, 12)});
    }
    for (int i = 0; i < 40; i++) { // lines
        int x = (int)(r() % 300), y = (int)(r() % 220);
        prim({0x40FFFFFF, pos(x, y), pos(x + 20, y + (int)(r() % 9))});
    }
    return blocks;
}

void DrawFrame(benchmark::State &state, int32_t scale) {
    unsetenv("NUBO_HEADLESS");
    Nubo_VideoAllowCpuRasterizer(0);
    if (!InitPlatform() || !g_video.device) {
        state.SkipWithError("no GPU device");
        return;
    }
    if (Nubo_VideoSetInternalResolution(scale) != 0 || (scale > 1 && !g_gpu.scaled_target)) {
        state.SkipWithError("no scaled target");
        return;
    }
    std::vector<std::vector<uint32_t>> frame = TypicalFrame();
    std::vector<uint16_t> texture(256 * 256, 0x4A52);
    RECT page = {640, 0, 256, 256};
    Draw_LoadImage(&page, texture.data());
    for (auto _ : state) {
        for (const std::vector<uint32_t> &block : frame) {
            std::vector<uint32_t> body = block;
            GPU_WriteBlock(body.data(), (int32_t)body.size());
        }
        Draw_FlushBuffer();
        SubmitAndWaitCommandBuffer();
    }
    state.counters["primitives"] = 1200 + 400 + 150 + 30 + 40 + 2;
    Nubo_VideoSetInternalResolution(1);
}

void BM_GpuFrameScale1(benchmark::State &state) { DrawFrame(state, 1); }
void BM_GpuFrameScale4(benchmark::State &state) { DrawFrame(state, 4); }
BENCHMARK(BM_GpuFrameScale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuFrameScale4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
