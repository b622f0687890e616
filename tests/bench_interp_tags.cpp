// Cost of the interpolation identities for a game-sized frame: 4,000
// primitives of 8 GP0 words each tagged while the frame is built, then every
// word copied into a queue as the graphics library does (ns per primitive).
#include <benchmark/benchmark.h>

#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"

extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) { return 0; }

static void BM_TagAndCopyFrame(benchmark::State &state) {
    const int prims = 4000, words = 8;
    std::vector<uint32_t> area((size_t)prims * words * 2); // two halves of a primitive area
    std::vector<uint64_t> queue((size_t)prims * words);
    Nubo_GpuSetFrameInterpolation(1);
    InterpResetAll();
    uint32_t frame = 0;
    for (auto _ : state) {
        const uint32_t *half = area.data() + (size_t)(frame & 1) * prims * words;
        for (int p = 0; p < prims; ++p)
            Nubo_GpuTagPrimitive(half + (size_t)p * words, 0x9E3779B97F4A7C15ull * (uint64_t)(p + 1), 0);
        Nubo_GpuBeginInterpolationFrame();
        for (int p = 0; p < prims; ++p)
            for (int w = 0; w < words; ++w)
                InterpCopyTag(half + (size_t)p * words + w, &queue[(size_t)p * words + w]);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * prims);
    Nubo_GpuSetFrameInterpolation(0);
}
BENCHMARK(BM_TagAndCopyFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
