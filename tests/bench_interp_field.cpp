// Cost of the vertex field for a game-sized frame: 16,000 vertices inserted
// into a grid, then the nearest recorded vertex searched for each of 16,000
// query points near them (ns per call); and a frame's pairs recorded in the
// field and the edge index on the plain and the fast path.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/frame_interp_impl.h"

static std::vector<InterpXY> Points(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-160.0f, 160.0f), y(-120.0f, 120.0f);
    std::vector<InterpXY> points(16000);
    for (InterpXY &p : points) p = {x(rng), y(rng)};
    return points;
}

static void BM_FieldInsert(benchmark::State &state) {
    const std::vector<InterpXY> points = Points(1);
    for (auto _ : state) {
        InterpSetCountersForTest(g_interp.serial, g_interp.frame_number + 1);
        for (const InterpXY &p : points) benchmark::DoNotOptimize(InterpFieldInsert(1, p, 100.0f, 160, 120, p));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)points.size());
}
BENCHMARK(BM_FieldInsert)->Unit(benchmark::kMicrosecond);

static void BM_FieldNearest(benchmark::State &state) {
    const std::vector<InterpXY> points = Points(1), queries = Points(2);
    InterpSetCountersForTest(g_interp.serial, g_interp.frame_number + 1);
    for (const InterpXY &p : points) InterpFieldInsert(1, p, 100.0f, 160, 120, p);
    InterpXY offset;
    float distance;
    for (auto _ : state)
        for (const InterpXY &q : queries)
            benchmark::DoNotOptimize(InterpFieldNearest(1, q, 100.0f, 160, 120, &offset, &distance));
    state.SetItemsProcessed(state.iterations() * (int64_t)queries.size());
}
BENCHMARK(BM_FieldNearest)->Unit(benchmark::kMicrosecond);

// A game frame's pairs as the recording gives them to the field and the edge
// index: 4,000 triangles, each moved a pixel from its previous positions,
// with its midpoints.
struct PairShape {
    InterpPoint previous[3], current[3], midpoint[3];
    float previous_depth[3], current_depth[3];
};

static std::vector<PairShape> Pairs(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(0.0f, 1000.0f), y(0.0f, 480.0f), size(4.0f, 24.0f);
    std::vector<PairShape> pairs(4000);
    for (PairShape &s : pairs) {
        const float left = x(rng), top = y(rng), side = size(rng);
        const float xs[3] = {left, left + side, left}, ys[3] = {top, top, top + side};
        for (int i = 0; i < 3; ++i) {
            s.previous[i] = {xs[i], ys[i], 1.0f};
            s.current[i] = {xs[i] + 1.0f, ys[i], 1.0f};
            s.midpoint[i] = {xs[i] + 0.5f, ys[i], 1.0f};
            s.previous_depth[i] = s.current_depth[i] = 100.0f + (float)i;
        }
    }
    return pairs;
}

// The frame's pairs into both grids, on each path: 0 plain, 1 fast.
static void BM_FieldInsertPairByPath(benchmark::State &state) {
    const InterpPaths wanted = (InterpPaths)state.range(0);
    if (InterpUsePaths(wanted) != wanted) state.SkipWithError("the build lacks this path");
    const std::vector<PairShape> pairs = Pairs(3);
    uint32_t numbers[2][3];
    for (auto _ : state) {
        InterpSetCountersForTest(g_interp.serial, g_interp.frame_number + 1);
        for (const PairShape &s : pairs)
            InterpFieldInsertPair(3, s.previous, s.previous_depth, s.current, s.current_depth, 160, 120, s.midpoint,
                                  numbers[0], numbers[1]);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)pairs.size());
    InterpUsePaths(INTERP_PATHS_FAST);
}
BENCHMARK(BM_FieldInsertPairByPath)->DenseRange(INTERP_PATHS_PLAIN, INTERP_PATHS_FAST)->Unit(benchmark::kMicrosecond);

// The same triangles' edges into the edge index, on each path.
static void BM_EdgeInsertTriangleByPath(benchmark::State &state) {
    const InterpPaths wanted = (InterpPaths)state.range(0);
    if (InterpUsePaths(wanted) != wanted) state.SkipWithError("the build lacks this path");
    const std::vector<PairShape> pairs = Pairs(3);
    for (auto _ : state) {
        InterpSetCountersForTest(g_interp.serial, g_interp.frame_number + 1);
        uint32_t record = 0;
        for (const PairShape &s : pairs)
            InterpEdgeInsertTriangle(s.previous, s.current, s.midpoint, s.previous_depth, record++, 160, 120, 1);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)pairs.size());
    InterpUsePaths(INTERP_PATHS_FAST);
}
BENCHMARK(BM_EdgeInsertTriangleByPath)->DenseRange(INTERP_PATHS_PLAIN, INTERP_PATHS_FAST)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
