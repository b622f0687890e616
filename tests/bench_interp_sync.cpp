// Cost of the CPU part of a midpoint sync: T-junction repair and the pending
// refinement over a recorded frame of 4,000 tagged triangles, a tenth of
// them new faces (target: 1 ms a frame on one core). Every paired triangle
// enters the junction list, as the recording enters every pair of three or
// six vertices. Two meshes: alternate rows shifted by half a cell, so that
// nearly every vertex sits on a neighbour's edge and is moved (the worst
// case), and rows that share their vertices (no T-junction, as most of a
// game's meshes). No device is needed.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

namespace {

const int kPrims = 4000;
const int kColumns = 50; // cells a row; two triangles a cell
const float kCell = 12.0f;

// Triangle p of the mesh at a motion step: cell (p / 2) of a 50-cell row,
// odd rows shifted by half a cell when `shifted`.
void MeshTriangle(int p, float step, bool shifted, float x[3], float y[3]) {
    const int cell = p / 2, row = cell / kColumns, column = cell % kColumns;
    const float x0 = (float)column * kCell + (shifted && (row & 1) ? kCell / 2 : 0) + step, y0 = (float)row * kCell + step / 2;
    const float xs[2][3] = {{x0, x0 + kCell, x0}, {x0 + kCell, x0 + kCell, x0}};
    const float ys[2][3] = {{y0, y0, y0 + kCell}, {y0, y0 + kCell, y0 + kCell}};
    memcpy(x, xs[p & 1], sizeof xs[0]);
    memcpy(y, ys[p & 1], sizeof ys[0]);
}

void StageAndPush(const void *key, const float *x, const float *y) {
    const uint32_t first = g_batch.vertex_cursor, base = g_batch.vertex_count;
    for (uint32_t i = 0; i < 3; ++i) {
        PsxVertex &v = g_batch.vertices[first + i];
        memset(&v, 0, sizeof v);
        v.x = (int16_t)x[i];
        v.y = (int16_t)y[i];
        v.page_attr = PAGE_ATTR_UNTEXTURED;
        v.a = 255;
        v.precise_depth = -1.0f;
        g_batch.depth_mirror[first + i] = -1.0f;
        g_batch.indices[g_batch.index_cursor + i] = base + i;
    }
    g_current_packet = (uint64_t *)key;
    InterpPushPrim(3, 3);
}

void BM_SyncCpuPart(benchmark::State &state) {
    const bool shifted = state.range(0) == 1;
    state.SetLabel(shifted ? "T-junctions" : "shared vertices");
    std::vector<uint64_t> area((size_t)kPrims * 2);
    Nubo_GpuSetFrameInterpolation(1);
    InterpResetAll();
    g_interp.target = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);
    g_interp.target_scale = 1;
    g_draw.area_left = g_draw.area_top = 0;
    g_draw.area_right = 1023;
    g_draw.area_bottom = 511;
    // Two recorded frames: the second pairs every triangle.
    for (int frame = 0; frame < 2; ++frame) {
        uint64_t *half = area.data() + frame * kPrims;
        // In the second frame every tenth triangle is a new face.
        for (int p = 0; p < kPrims; ++p)
            Nubo_GpuTagPrimitive(&half[p], (frame == 1 && p % 10 == 9 ? 0x100000 : 0x1000) + (uint64_t)p, 0);
        Nubo_GpuBeginInterpolationFrame();
        g_batch.vertex_count = g_batch.index_count = g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
        for (int p = 0; p < kPrims; ++p) {
            float x[3], y[3];
            MeshTriangle(p, (float)(frame * 4), shifted, x, y);
            StageAndPush(&half[p], x, y);
        }
    }
    const uint32_t junctions = g_interp_batch.junction_count;
    if (junctions < (uint32_t)kPrims * 9 / 10) state.SkipWithError("the frame recorded too few junction entries");
    const uint32_t pending = g_interp_batch.pending_count, w = g_batch.vertex_count;
    if (pending < (uint32_t)kPrims / 10) state.SkipWithError("the frame recorded too few pending entries");
    // The refinement enters its vertices into the field: each pass starts
    // from the field as the recording left it, as a real sync does.
    uint32_t field_count[2];
    std::vector<InterpBucket> field_buckets[2];
    for (int g = 0; g < 2; ++g) {
        field_count[g] = g_interp_field[g].count;
        field_buckets[g].assign(g_interp_field[g].buckets, g_interp_field[g].buckets + INTERP_GRID_BUCKETS);
    }
    // Every real sync meets an edge index it has not read before: the index
    // as the recording left it, with a far edge added on every second pass.
    const uint32_t edge_count = g_interp_edges.count, edge_ref_count = g_interp_edges.ref_count;
    std::vector<InterpBucket> edge_buckets(g_interp_edges.buckets, g_interp_edges.buckets + INTERP_GRID_BUCKETS);
    uint32_t pass = 0;
    uint32_t moved = 0, refined = 0;
    std::vector<double> junction_us, pending_us; // each part's time a pass
    for (auto _ : state) {
        state.PauseTiming();
        for (int g = 0; g < 2; ++g) {
            g_interp_field[g].count = field_count[g];
            memcpy(g_interp_field[g].buckets, field_buckets[g].data(), sizeof g_interp_field[g].buckets);
        }
        for (uint32_t i = 0; i < pending; ++i) g_interp_batch.pending[i].refined = 0;
        g_interp_edges.count = edge_count;
        g_interp_edges.ref_count = edge_ref_count;
        memcpy(g_interp_edges.buckets, edge_buckets.data(), sizeof g_interp_edges.buckets);
        if (++pass & 1)
            InterpEdgeInsert({1900, 1900}, {1910, 1900}, {1900, 1900}, {1910, 1900}, {1900, 1900}, {1910, 1900}, 0, 0,
                             0, 0, 0, 1);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        moved = InterpRepairJunctions(junctions, 0.75f);
        const auto t1 = std::chrono::steady_clock::now();
        refined = InterpRefinePending(w);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(moved);
        junction_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        pending_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    // The median of each part, so that a report shows where the time goes.
    const auto median = [](std::vector<double> &v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + (long)(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // And the least, steadier than the median on a loaded machine.
    const auto least = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    state.counters["junction_min_us"] = least(junction_us);
    state.counters["pending_min_us"] = least(pending_us);
    state.counters["junction_us"] = median(junction_us);
    state.counters["pending_us"] = median(pending_us);
    state.counters["junctions"] = (double)junctions;
    state.counters["moved"] = (double)moved;
    state.counters["pending"] = (double)pending;
    state.counters["refined"] = (double)refined;
    state.SetItemsProcessed(state.iterations() * kPrims);
    g_interp.target = nullptr;
    g_interp.target_scale = 0;
    Nubo_GpuSetFrameInterpolation(0);
}
BENCHMARK(BM_SyncCpuPart)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
