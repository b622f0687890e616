// Cost of the ghost build for a game-sized frame: 4,000 primitives stored in
// the previous frame's drawing order, every other one vanished (so chains are
// built and 2,000 footprints stamped into the coverage grid), alone and
// followed by the expose map over a full 1024 x 512 region (µs per frame).
#include <benchmark/benchmark.h>

#include <random>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"

// The renderer's answer that the frame life cycle reads: the GPU renderer draws.
extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) { return 0; }

namespace {

const uint32_t kFrame = 9;

void StoredFrame(void) {
    InterpSetCountersForTest(0, kFrame);
    const uint32_t previous = kFrame - 1, parity = previous & 1;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> x(0.0f, 1000.0f), y(0.0f, 490.0f), size(4.0f, 40.0f), step(-6.0f, 6.0f);
    g_interp.order_count[parity] = 4000;
    g_interp.store_count[parity] = 16000;
    for (uint32_t i = 0; i < 4000; ++i) {
        InterpRecord &r = g_interp_pairs[i];
        r = InterpRecord{};
        r.serial = i;
        r.tagged = 1;
        r.last_frame = r.store_frame = r.motion_frame = previous;
        r.tag_stamp = i % 2 ? kFrame : previous;
        r.store_vertices = r.vertex_count = 4;
        r.area_width = 1023;
        r.area_height = 511;
        const float left = x(rng), top = y(rng), w = size(rng), h = size(rng), dx = step(rng), dy = step(rng);
        const float corners[4][2] = {{left, top}, {left + w, top}, {left, top + h}, {left + w, top + h}};
        for (int k = 0; k < 4; ++k) {
            r.position[k] = InterpPoint{corners[k][0], corners[k][1], 1.0f};
            r.motion[k] = InterpMotion{dx, dy};
        }
        g_interp_batch.order[parity][i] = i;
    }
}

void BM_GhostBuild4000(benchmark::State &state) {
    StoredFrame();
    for (auto _ : state) {
        InterpBuildGhosts();
        benchmark::DoNotOptimize(g_interp.ghost_chain_first);
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_GhostBuild4000)->Unit(benchmark::kMicrosecond);

void BM_GhostBuildAndExposeMap(benchmark::State &state) {
    StoredFrame();
    g_interp.saved_region[kFrame & 1] = InterpSavedRegion{0, 0, 1024, 512, kFrame};
    g_interp.saved_region[(kFrame - 1) & 1] = InterpSavedRegion{0, 0, 1024, 512, kFrame - 1};
    for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
        for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c) {
            g_interp_depth[(kFrame - 1) & 1].cells[r][c] = InterpDepthCell{100.0f, kFrame - 1};
            g_interp_depth[kFrame & 1].cells[r][c] = InterpDepthCell{110.0f, kFrame};
            g_interp_depth[2].cells[r][c] = InterpDepthCell{c % 3 == 0 ? 200.0f : 105.0f, c % 6 == 0 ? 0u : kFrame};
        }
    for (auto _ : state) {
        InterpBuildGhosts();
        benchmark::DoNotOptimize(InterpExposeMap());
    }
}
BENCHMARK(BM_GhostBuildAndExposeMap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
