// Cost of the vertex field for a game-sized frame: 16,000 vertices inserted
// into a grid, then the nearest recorded vertex searched for each of 16,000
// query points near them (ns per call).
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

BENCHMARK_MAIN();
