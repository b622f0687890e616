// Cost of recording a game-sized frame: 4,000 tagged quads and triangles
// pushed at the batch cursors, half of them the previous frame's primitives
// moved a little (they pair), half new tags (they are new); one frame per
// iteration (target: 1 ms a frame on one core). Each frame starts as the
// frame loop leaves it: tags set, the frame begun (ghost chains of the
// vanished half built), the picture region set, so that the depth maps are
// drawn as in a game frame, and the packets copied into the GPU queue with
// their tags (InterpCopyTag), so that each push finds its identity by its
// queue item as the decoder's pushes do. The renderer's decoder builds each
// primitive's vertices at the cursors before its push; here they are built
// before the frame, off the clock, and each push is preceded only by the
// copy of its vertices to the cursors (the decoder's part of the figure that
// remains: BM_StageFrame times those copies with the bare commit). The
// game's tagging and the queue's copying of the tags are timed apart.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

static const int kPrims = 4000;

// One primitive as the decoder leaves it at the cursors.
struct Staged {
    uint32_t n, ni;
    PsxVertex v[4];
    float depth[4];
    uint32_t local[6];
};

// Builds a frame's primitives (even ones keep their place and pair, odd
// ones are new; all move a pixel a frame).
static void BuildFrame(std::vector<Staged> &frame_prims, uint64_t frame) {
    static const uint32_t kQuad[6] = {0, 1, 2, 1, 3, 2};
    for (int p = 0; p < kPrims; ++p) {
        Staged &s = frame_prims[(size_t)p];
        s.n = p % 3 ? 4 : 3;
        s.ni = s.n == 4 ? 6 : 3;
        const float x = (float)((p * 37) % 900) + (float)(frame % 4), y = (float)((p * 11) % 480);
        const float xs[4] = {x, x + 12, x, x + 12}, ys[4] = {y, y, y + 12, y + 12};
        for (uint32_t i = 0; i < s.n; ++i) {
            PsxVertex &v = s.v[i];
            memset(&v, 0, sizeof v);
            v.x = (int16_t)xs[i];
            v.y = (int16_t)ys[i];
            v.page_attr = 0x0005;
            v.clut = 0x1234;
            v.a = 255;
            v.precise_depth = -1.0f;
            s.depth[i] = 100.0f + (float)i;
        }
        for (uint32_t k = 0; k < s.ni; ++k) s.local[k] = s.n == 4 ? kQuad[k] : k;
    }
}

// Copies one built primitive to the batch cursors as the decoder would have
// left it; the push records it, or the bare commit when only the copies are
// timed.
static inline void CopyAndPush(const void *key, const Staged &s, bool push) {
    const uint32_t first = g_batch.vertex_cursor, base = g_batch.vertex_count;
    memcpy(&g_batch.vertices[first], s.v, s.n * sizeof(PsxVertex));
    memcpy(&g_batch.depth_mirror[first], s.depth, s.n * sizeof(float));
    for (uint32_t k = 0; k < s.ni; ++k) g_batch.indices[g_batch.index_cursor + k] = base + s.local[k];
    g_current_packet = (uint64_t *)key;
    if (push)
        InterpPushPrim(s.n, s.ni);
    else
        DrawBatchCommit(s.n, s.ni);
}

// One game frame: the game's tags for 4,000 primitives (even ones keep
// their tag and pair, odd ones get a new one), the frame begin, the copy of
// each primitive's tagged word into its queue item (the queue is the same
// memory every frame), then the 4,000 primitives copied to the cursors and
// pushed with their queue items as the current packet. Only the part named
// by timed runs on the clock.
enum Timed { TIMED_PUSH, TIMED_TAGS, TIMED_QUEUE_TAGS, TIMED_COPIES };

static void Frames(benchmark::State &state, Timed timed) {
    std::vector<uint64_t> area((size_t)kPrims * 2);
    std::vector<uint64_t> queue((size_t)kPrims);
    std::vector<Staged> built((size_t)kPrims);
    Nubo_GpuSetFrameInterpolation(1);
    InterpResetAll();
    g_interp.target = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);
    g_interp.target_scale = 1;
    g_draw.area_left = g_draw.area_top = 0;
    g_draw.area_right = 1023;
    g_draw.area_bottom = 511;
    uint64_t frame = 0;
    for (auto _ : state) {
        if (timed != TIMED_TAGS) state.PauseTiming();
        uint64_t *half = area.data() + (frame & 1) * kPrims;
        for (int p = 0; p < kPrims; ++p) {
            const uint64_t tag = p & 1 ? (frame << 20) + (uint64_t)p : 0x100000000ull + (uint64_t)p;
            Nubo_GpuTagPrimitive(&half[p], tag, 0);
        }
        if (timed == TIMED_TAGS) state.PauseTiming();
        BuildFrame(built, frame);
        Nubo_GpuBeginInterpolationFrame();
        // What the frame loop's region call leaves (the call itself needs a
        // device): the whole drawing area as this frame's picture.
        g_interp.region = InterpRegion{0, 0, 0, 1024, 512, g_interp.frame_number};
        g_interp.saved_region[g_interp.frame_number & 1] = InterpSavedRegion{0, 0, 1024, 512, g_interp.frame_number};
        if (timed == TIMED_QUEUE_TAGS) state.ResumeTiming();
        for (int p = 0; p < kPrims; ++p) {
            queue[(size_t)p] = half[p];
            InterpCopyTag(&half[p], &queue[(size_t)p]);
        }
        if (timed == TIMED_QUEUE_TAGS) state.PauseTiming();
        g_batch.vertex_count = g_batch.index_count = g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
        if (timed == TIMED_PUSH || timed == TIMED_COPIES) state.ResumeTiming();
        for (int p = 0; p < kPrims; ++p) CopyAndPush(&queue[(size_t)p], built[(size_t)p], timed != TIMED_COPIES);
        if (timed == TIMED_TAGS || timed == TIMED_QUEUE_TAGS) state.ResumeTiming();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kPrims);
    // Time a primitive (seconds, printed with its unit) and the goal.
    state.counters["per_prim"] = benchmark::Counter((double)kPrims, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    if (timed == TIMED_PUSH) state.SetLabel("target 1000 us a frame on one core");
    g_interp.target = nullptr;
    g_interp.target_scale = 0;
    Nubo_GpuSetFrameInterpolation(0);
}

// The recording of a frame (with the copies to the cursors): target 1 ms.
static void BM_PushFrame(benchmark::State &state) { Frames(state, TIMED_PUSH); }
BENCHMARK(BM_PushFrame)->Unit(benchmark::kMicrosecond);

// The same on each path (every step with a fast twin): 0 plain, 1 fast
// (skipped where the build lacks it).
static void BM_PushFrameByPath(benchmark::State &state) {
    const InterpPaths wanted = (InterpPaths)state.range(0);
    if (InterpUsePaths(wanted) == wanted)
        Frames(state, TIMED_PUSH);
    else
        state.SkipWithError("the build lacks this path");
    InterpUsePaths(INTERP_PATHS_FAST);
}
BENCHMARK(BM_PushFrameByPath)->DenseRange(INTERP_PATHS_PLAIN, INTERP_PATHS_FAST)->Unit(benchmark::kMicrosecond);

// The game's tagging of the same frame.
static void BM_TagFrame(benchmark::State &state) { Frames(state, TIMED_TAGS); }
BENCHMARK(BM_TagFrame)->Unit(benchmark::kMicrosecond);

// The queue's copying of the same frame's tags (one tagged item a
// primitive).
static void BM_QueueTagFrame(benchmark::State &state) { Frames(state, TIMED_QUEUE_TAGS); }
BENCHMARK(BM_QueueTagFrame)->Unit(benchmark::kMicrosecond);

// The copies of the same frame's built primitives to the cursors with the
// bare commit: the decoder's share left in BM_PushFrame (the recording's own
// cost is the difference).
static void BM_StageFrame(benchmark::State &state) { Frames(state, TIMED_COPIES); }
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
