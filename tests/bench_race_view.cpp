// One whole race view a frame: the generated test course with its items
// (course 7, installed through the course install), its backdrop, track
// objects with their light effects and a firework burst, eight box cars
// with their lamps and the rear-view mirror. The primitive-area bytes a
// frame uses are reported.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "race_view_kit.h"

namespace {

void BM_WholeRaceViewOneFrame(benchmark::State &state) {
    kvrace::SetUp();
    int32_t frame = 0;
    for (; frame < 400; frame++) kvrace::DrawFrame(frame);   // the mirror open, the burst in bloom
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = kvrace::DrawFrame(frame);
        if (++frame == 1000) frame = 400;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["prim_bytes"] = (double)bytes;
}
BENCHMARK(BM_WholeRaceViewOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
