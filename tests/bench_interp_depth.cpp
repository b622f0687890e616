// Cost of the coarse depth maps for a game-sized frame: 4,000 opaque
// quadrilaterals rasterized into a real map, and the expose map over a full
// 1024 x 512 region whose three maps are all drawn (µs per frame).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"

namespace {

struct Quad {
    PsxVertex v[4];
    float depth[4];
};

std::vector<Quad> Quads(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(0, 1000), y(0, 490), size(4, 40);
    std::uniform_real_distribution<float> depth(100.0f, 4000.0f);
    std::vector<Quad> quads(4000);
    for (Quad &q : quads) {
        const int left = x(rng), top = y(rng), w = size(rng), h = size(rng);
        const int corners[4][2] = {{left, top}, {left + w, top}, {left, top + h}, {left + w, top + h}};
        for (int i = 0; i < 4; ++i) {
            q.v[i] = PsxVertex{};
            q.v[i].x = (int16_t)corners[i][0];
            q.v[i].y = (int16_t)corners[i][1];
            q.v[i].a = 255;
            q.v[i].precise_depth = -1.0f;
            q.depth[i] = depth(rng);
        }
    }
    return quads;
}

const InterpDepthView kView = {0, 0, 1, 0, 0, 0, 1023, 511};
const uint8_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// Frame f with full-size regions for f and f - 1.
void FullRegions(uint32_t f) {
    g_interp.frame_number = f;
    g_interp.saved_region[f & 1] = InterpSavedRegion{0, 0, 1024, 512, f};
    g_interp.saved_region[(f - 1) & 1] = InterpSavedRegion{0, 0, 1024, 512, f - 1};
}

// The fast path (what the recording takes).
void BM_DepthRaster4000(benchmark::State &state) {
    const std::vector<Quad> quads = Quads(1);
    uint32_t f = 2;
    for (auto _ : state) {
        FullRegions(++f);
        for (const Quad &q : quads) InterpDepthRaster(false, &kView, q.v, q.depth, kQuadIndices, 6, 0, false);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)quads.size());
}
BENCHMARK(BM_DepthRaster4000)->Unit(benchmark::kMicrosecond);

// The same on each path: 0 plain, 1 fast (skipped where the build lacks
// it).
void BM_DepthRaster4000ByPath(benchmark::State &state) {
    const InterpPaths wanted = (InterpPaths)state.range(0);
    if (InterpUsePaths(wanted) != wanted) {
        state.SkipWithError("the build lacks this path");
        InterpUsePaths(INTERP_PATHS_FAST);
        return;
    }
    BM_DepthRaster4000(state);
    InterpUsePaths(INTERP_PATHS_FAST);
}
BENCHMARK(BM_DepthRaster4000ByPath)->DenseRange(INTERP_PATHS_PLAIN, INTERP_PATHS_FAST)->Unit(benchmark::kMicrosecond);

void BM_ExposeMapFullRegion(benchmark::State &state) {
    FullRegions(8);
    for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
        for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c) {
            g_interp_depth[1].cells[r][c] = InterpDepthCell{100.0f, 7};
            g_interp_depth[0].cells[r][c] = InterpDepthCell{110.0f, 8};
            // Every third column of the midpoint is left open or far away.
            g_interp_depth[2].cells[r][c] = InterpDepthCell{c % 3 == 0 ? 200.0f : 105.0f, c % 6 == 0 ? 0u : 8u};
        }
    for (auto _ : state) benchmark::DoNotOptimize(InterpExposeMap());
}
BENCHMARK(BM_ExposeMapFullRegion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
