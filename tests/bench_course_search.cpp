// Searches on the generated test course: a point moving along the ring at
// a fast car's pace (about 10 course units a frame, under half a segment)
// is found from its last segment, in one or two slice tests; and the start
// of a search from the grid.
#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#include "game/race/course.h"
#include "test_course.h"

namespace {

// Points every 10 units along the centre line, 30 units to the positive side.
std::vector<kvcourse::Point> Lap() {
    std::vector<kvcourse::Point> points;
    for (int32_t i = 0; i < kvcourse::kSegments; ++i) {
        const int16_t length = kvcourse::TestCourse().segments[(size_t)i].length;
        for (int32_t d = 0; d < length; d += 10) points.push_back(kvcourse::PointOn(i, (double)d / length, 30));
    }
    return points;
}

void BM_TrackAPointAlongTheRing(benchmark::State &state) {
    kvcourse::Install();
    const std::vector<kvcourse::Point> points = Lap();
    size_t k = 0;
    int32_t segment = 0;
    for (auto _ : state) {
        const kvcourse::Point &p = points[k];
        const int32_t position[3] = {(int32_t)p.x, 0, (int32_t)p.z};
        segment = track_car_segment(position, segment);
        benchmark::DoNotOptimize(segment);
        if (++k == points.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackAPointAlongTheRing);

void BM_FindSegmentFromTheGrid(benchmark::State &state) {
    kvcourse::Install();
    const std::vector<kvcourse::Point> points = Lap();
    size_t k = 0;
    for (auto _ : state) {
        const kvcourse::Point &p = points[k];
        benchmark::DoNotOptimize(find_segment_at((int32_t)(4 * p.x), (int32_t)(4 * p.z)));
        if (++k == points.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindSegmentFromTheGrid);

} // namespace
