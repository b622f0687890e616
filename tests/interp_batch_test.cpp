// The recording of batched primitives: a fixture stages vertices at the
// batch cursors as the renderer's decoder does and calls InterpPushPrim, with
// a target marked present at the current scale (no device is needed), and
// reads the archive (midpoint) and batch (real frame) copies, the records,
// the lists and the statistics. Pairing table, placement numbers, flags,
// duplicates, coverage, store, pending entries, debug colours and a seeded
// fuzz of bad input.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"
#include "test_util.h"

namespace {

struct Prim {
    bool precise = false; // vertex 0 carries a precise position (odd_x, 5)
    float odd_x = 0;
    uint32_t n = 4;
    float x[6] = {0, 10, 0, 10, 0, 0}, y[6] = {0, 0, 10, 10, 0, 0};
    uint16_t page = PAGE_ATTR_UNTEXTURED;
    uint8_t alpha = 255;
    float depth[6] = {0, 0, 0, 0, 0, 0};
    uint32_t clut_row = 0; // the CLUT's ring row the vertices carry
};

Prim Quad(float x0, float y0, float side = 10) {
    Prim p;
    const float xs[4] = {x0, x0 + side, x0, x0 + side}, ys[4] = {y0, y0, y0 + side, y0 + side};
    memcpy(p.x, xs, sizeof xs);
    memcpy(p.y, ys, sizeof ys);
    return p;
}

Prim Triangle(float x0, float y0) {
    Prim p;
    p.n = 3;
    const float xs[3] = {x0, x0 + 20, x0}, ys[3] = {y0, y0, y0 + 20};
    memcpy(p.x, xs, sizeof xs);
    memcpy(p.y, ys, sizeof ys);
    return p;
}

Prim Moved(Prim p, float dx, float dy = 0) {
    for (uint32_t i = 0; i < p.n && i < 6; ++i) {
        p.x[i] += dx;
        p.y[i] += dy;
    }
    return p;
}

SDL_GPUTexture *const kFakeTarget = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);

const void *Key(int32_t frame, int32_t prim);

class InterpBatch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"NUBO_INTERP_GHOSTS", "NUBO_INTERP_DEBUG", "NUBO_INTERP_STATS"}) unsetenv(name);
        InterpRereadSwitchesForTest();
        InterpBatchRereadSwitchesForTest();
        Nubo_GpuSetFrameInterpolation(1);
        InterpResetAll();
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        InterpSetCountersForTest(0, 10);
        g_interp.target = kFakeTarget;
        g_interp.target_scale = 1;
        g_draw.area_left = g_draw.area_top = 0;
        g_draw.area_right = 1023;
        g_draw.area_bottom = 511;
        g_draw.offset_x = g_draw.offset_y = 0;
        g_interp.stats = InterpFrameStats{};
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
        g_interp.store_count[0] = g_interp.store_count[1] = 0;
        g_interp.order_count[0] = g_interp.order_count[1] = 0;
        memset(g_interp_coverage, 0, sizeof g_interp_coverage);
        InterpClearFieldStamps();
        g_line_state = 0;
        EmptyBatch();
    }
    void TearDown() override {
        g_interp.target = nullptr;
        g_interp.target_scale = 0;
        Nubo_GpuSetFrameInterpolation(0);
        EmptyBatch();
    }
    static void EmptyBatch() {
        g_batch.vertex_count = g_batch.index_count = 0;
        g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        g_interp.committed = g_interp.committed_indices = 0;
    }
    // The batch is flushed and queued for the midpoint picture.
    static void FlushBatch() {
        InterpQueueBatch(g_batch.vertices, g_batch.vertex_count, g_batch.indices, g_batch.index_count, nullptr, 0,
                         nullptr, nullptr, 0);
        g_batch.vertex_count = g_batch.index_count = 0;
        g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
    }
    // The frame's batch is flushed and queued; the frame begin's sync is
    // done with it.
    static void NextFrame() {
        FlushBatch();
        Nubo_GpuBeginInterpolationFrame();
        ASSERT_EQ(g_interp.committed, 0u);
    }
    // Stages a primitive as the decoder does and pushes it; answers its
    // first batch index (also its archive index: nothing is committed).
    static uint32_t Push(const void *key, const Prim &p, int32_t disposition = 0, uint32_t index_count = 0) {
        const uint32_t first = g_batch.vertex_cursor, base = g_batch.vertex_count;
        for (uint32_t i = 0; i < p.n; ++i) {
            PsxVertex &v = g_batch.vertices[first + i];
            v = PsxVertex{};
            v.x = (int16_t)p.x[i % 6];
            v.y = (int16_t)p.y[i % 6];
            v.page_attr = p.page;
            v.clut = p.page & PAGE_ATTR_UNTEXTURED ? 0xFFFF : 0x1234;
            v.r = v.g = v.b = 128;
            v.a = p.alpha;
            v.precise_x = p.x[i % 6];
            v.precise_y = p.y[i % 6];
            v.precise_depth = -1.0f;
            v.plane_b[3] = p.clut_row;
            g_batch.depth_mirror[first + i] = p.depth[i % 6] > 0 ? p.depth[i % 6] : -1.0f;
        }
        if (p.precise) {
            g_batch.vertices[first].page_attr |= PAGE_ATTR_PRECISE;
            g_batch.vertices[first].precise_x = p.odd_x;
            g_batch.vertices[first].precise_depth = 5.0f;
        }
        static const uint32_t kQuad[6] = {0, 1, 2, 1, 3, 2};
        const uint32_t ni = index_count ? index_count : p.n == 4 ? 6 : p.n;
        for (uint32_t k = 0; k < ni; ++k)
            g_batch.indices[g_batch.index_cursor + k] = base + (p.n == 4 ? kQuad[k % 6] : k % p.n);
        g_current_packet = (uint64_t *)key;
        g_line_state = disposition;
        InterpPushPrim(p.n, ni);
        g_line_state = 0;
        return first;
    }
    // A mesh of 32 tagged triangles (4 rows of 4 cells, the odd rows shifted
    // by half a cell: nearly every vertex on a neighbour's edge) moving a
    // little each frame, so that the pairs' junctions are repaired at a
    // sync; tagged for the next frame.
    static void PushMesh(int frame) {
        const float cell = 24.0f, x0 = 200.0f + 3.0f * (float)frame, y0 = 150.0f + 1.5f * (float)frame;
        for (int t = 0; t < 32; ++t) {
            const int row = t / 8, column = (t / 2) % 4;
            const float x = x0 + (float)column * cell + (row & 1 ? cell / 2 : 0.0f), y = y0 + (float)row * cell;
            const float xs[2][3] = {{x, x + cell, x}, {x + cell, x + cell, x}};
            const float ys[2][3] = {{y, y, y + cell}, {y, y + cell, y + cell}};
            Prim p;
            p.n = 3;
            for (int i = 0; i < 3; ++i) {
                p.x[i] = xs[t & 1][i];
                p.y[i] = ys[t & 1][i];
                p.depth[i] = 100.0f + 40.0f * (float)((t + i + frame) % 5); // unequal blends: cracks
            }
            Push(Key(frame, 30 + t), p);
            Nubo_GpuTagPrimitive(Key(frame + 1, 30 + t), 0x900 + (uint64_t)t, 0);
        }
    }
    // One frame of seeded bad input: 30 tags with any flags, the frame begun,
    // then up to 30 primitives of 1 to 9 vertices at any place, with NaN,
    // infinite and huge positions and depths, opaque or not, precise or not,
    // now and then with a disposition, under drawing areas and offsets that
    // change. With pressure a moving mesh goes first, and the vertex store,
    // the drawing order and the pending and junction lists are now and then
    // all but full.
    static void FuzzFrame(std::mt19937 &rng, int frame, bool pressure) {
        std::uniform_int_distribution<int> pick(0, 999);
        const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 2048, -2048, 1022, -1023};
        // The frame's tags, given before its begin as the game gives them;
        // a tag mostly keeps its vertex count, so that many primitives pair.
        uint64_t tags[30];
        for (int k = 0; k < 30; ++k) {
            tags[k] = 0x500 + (uint64_t)(pick(rng) % 40);
            Nubo_GpuTagPrimitive(Key(frame, k), tags[k], pick(rng) % 16);
        }
        NextFrame();
        // The frame's picture region, as the frame loop's region call leaves
        // it (the depth maps are drawn only under one).
        const uint32_t f = g_interp.frame_number;
        g_interp.saved_region[f & 1] = InterpSavedRegion{(pick(rng) % 3) * 16, pick(rng) % 2 * 8, 1024, 512, f};
        // The drawing area now and then changes (ghosts are drawn only
        // under the area they were stored under).
        if (pick(rng) % 4 == 0) {
            g_draw.offset_x = pick(rng) % 3 - 1;
            g_draw.area_right = 100 + pick(rng);
        }
        if (pressure && pick(rng) % 4 == 0) {
            // Room for a few more of each (the lists' entries below are
            // empty ones: the store's are cleared, as the fast commit
            // leaves copies past the count that the plain one does not).
            const uint32_t parity = f & 1;
            g_interp.store_count[parity] = INTERP_STORE_VERTICES - (uint32_t)(pick(rng) % 24);
            memset(g_interp_batch.store[parity], 0, g_interp.store_count[parity] * sizeof(PsxVertex));
            g_interp.order_count[parity] = INTERP_ORDER_ENTRIES - (uint32_t)(pick(rng) % 4);
            g_interp_batch.pending_count = INTERP_PENDING_ENTRIES - (uint32_t)(pick(rng) % 4);
            g_interp_batch.junction_count = INTERP_JUNCTION_ENTRIES - (uint32_t)(pick(rng) % 4);
        }
        if (pressure) PushMesh(frame);
        for (int k = 0; k < 30 && g_batch.vertex_cursor + 9 < BATCH_MAX_VERTICES; ++k) {
            Prim p;
            p.n = 1 + (uint32_t)((pick(rng) % 4 ? tags[k] : (uint64_t)pick(rng)) % 9);
            for (int i = 0; i < 6; ++i) {
                p.x[i] = (float)(pick(rng) - 500);
                p.y[i] = (float)(pick(rng) - 500);
                p.depth[i] = pick(rng) % 3 ? (float)pick(rng) : odd[pick(rng) % 9];
            }
            p.alpha = pick(rng) % 2 ? 255 : 128;
            // Textured ones carry a CLUT row, which a ghost of theirs
            // replaces by the row in use when it is drawn.
            p.page = tags[k] & 1 ? 0x0005 : PAGE_ATTR_UNTEXTURED;
            p.clut_row = 40 + tags[k] % 3;
            p.precise = pick(rng) % 2;
            p.odd_x = odd[pick(rng) % 9];
            Push(Key(frame, k), p, pick(rng) % 10 == 0 ? pick(rng) % 4 : 0);
        }
    }
    static const PsxVertex &Mid(uint32_t index) { return g_interp_batch.archive[index]; }
    static const PsxVertex &Real(uint32_t index) { return g_batch.vertices[index]; }
    static uint32_t Group(int32_t g) { return g_interp.stats.count[g]; }
};

// Two buffers of the game's primitive area: a primitive sits at another
// address every frame.
uint32_t g_area[2][64]; // 30 primitives of the fuzz, then 32 of its mesh
const void *Key(int32_t frame, int32_t prim) { return &g_area[frame & 1][prim]; }

TEST_F(InterpBatch, PairingTable) {
    struct Case {
        const char *what;
        bool tagged;
        int32_t flags;
        float dx;
        uint16_t page_after;
        int32_t group; // of the second frame
        float mid_x0;  // archive x of vertex 0 in the second frame (staged when not paired)
    };
    const uint16_t kPageA = 0x0005, kPageB = 0x0006; // textured pages
    const Case cases[] = {
        {"untagged, moved 32", false, 0, 32, kPageA, INTERP_CLASS_PAIRED, 16},
        {"untagged, moved 33", false, 0, 33, kPageA, INTERP_CLASS_MISMATCH, 33},
        {"untagged, other page", false, 0, 0, kPageB, INTERP_CLASS_MISMATCH, 0},
        {"tagged bit 0, other page", true, 1, 0, kPageB, INTERP_CLASS_PAIRED, 0},
        {"tagged, other page", true, 0, 0, kPageB, INTERP_CLASS_MISMATCH, 0},
        {"tagged, moved 1000", true, 0, 1000, kPageA, INTERP_CLASS_PAIRED, 500},
        {"tagged, moved 1025, no motion measured", true, 0, 1025, kPageA, INTERP_CLASS_MISMATCH, 1025},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Prim p = Quad(0, 100);
        p.page = kPageA;
        if (c.tagged) {
            Nubo_GpuTagPrimitive(Key(0, 0), 0xABC, c.flags);
        } else {
            InterpPairAddresses(Key(0, 0), Key(1, 0));
        }
        NextFrame();
        Push(Key(0, 0), p);
        EXPECT_EQ(Group(INTERP_CLASS_NEW), 1u);
        if (c.tagged) Nubo_GpuTagPrimitive(Key(1, 0), 0xABC, c.flags);
        NextFrame();
        Prim q = Moved(p, c.dx);
        q.page = c.page_after;
        const uint32_t at = Push(Key(1, 0), q);
        EXPECT_EQ(Group(c.group), 1u);
        EXPECT_EQ(Mid(at).precise_x, c.mid_x0);
        EXPECT_EQ(Real(at).x, (int16_t)(c.dx)) << "the real frame is drawn as staged";
        EXPECT_EQ(g_interp.tracked_primitives, 1u);
    }
}

TEST_F(InterpBatch, ARecordDrawnTwoFramesAgoIsNewWhateverItsMotion) {
    Nubo_GpuTagPrimitive(Key(0, 0), 0x51, 0);
    NextFrame();
    Push(Key(0, 0), Triangle(0, 0));
    NextFrame(); // not drawn
    Nubo_GpuTagPrimitive(Key(0, 1), 0x51, 0);
    NextFrame();
    const uint32_t at = Push(Key(0, 1), Triangle(0, 0));
    EXPECT_EQ(Group(INTERP_CLASS_NEW), 1u);
    EXPECT_EQ(Mid(at).precise_depth, -1.0f) << "staged geometry in the midpoint";
}

TEST_F(InterpBatch, ExtrapolationNeedsMeasuredMotionOrMidpointOnly) {
    // Frames 1 and 2 pair (motion 10 measured); frame 3 jumps outside
    // -1023..1022: extrapolated by half the motion from the previous place.
    float x = 0;
    for (float step : {0.0f, 10.0f}) {
        x += step;
        Nubo_GpuTagPrimitive(Key((int32_t)x, 0), 0x77, 0);
        NextFrame();
        Push(Key((int32_t)x, 0), Quad(x, 0));
    }
    Nubo_GpuTagPrimitive(Key(1, 0), 0x77, 0);
    NextFrame();
    const uint32_t at = Push(Key(1, 0), Quad(1035, 0));
    EXPECT_EQ(Group(INTERP_CLASS_PAIRED), 1u) << "extrapolated counts with the pairs";
    EXPECT_EQ(Mid(at).precise_x, 15.0f);
    EXPECT_EQ(g_interp.motion_placed, 1u);
    EXPECT_EQ(g_interp.candidates, 1u);
    EXPECT_EQ(g_interp_batch.pending_count, 1u) << "kind 0 entry";
    EXPECT_EQ(g_interp_batch.pending[0].kind, 0);
    EXPECT_EQ(g_interp_batch.pending[0].position[0].x, 10.0f);
    EXPECT_EQ(g_interp_pairs[g_interp_batch.pending[0].record].motion_frame, 0u) << "no motion kept";
}

// A primitive of the camera layer moves by half the camera's shift in both
// coordinates: the archive copy and the record's midpoint.
TEST_F(InterpBatch, CameraLayerMovesBothCoordinates) {
    InterpPairAddressesMarked(Key(0, 0), Key(1, 0));
    NextFrame();
    Push(Key(0, 0), Quad(100, 50));
    NextFrame();
    g_interp.shift_active = 1;
    g_interp.shift_half_x = 3.5f;
    g_interp.shift_half_y = -2.0f;
    const uint32_t at = Push(Key(1, 0), Quad(100, 50));
    g_interp.shift_active = 0;
    g_interp.shift_half_x = g_interp.shift_half_y = 0.0f;
    ASSERT_EQ(g_interp.motion_placed, 1u);
    const InterpRecord *r = nullptr;
    for (const InterpRecord &record : g_interp_pairs)
        if (record.camera_layer && record.last_frame == g_interp.frame_number) r = &record;
    ASSERT_NE(r, nullptr);
    const Prim p = Quad(100, 50);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Mid(at + i).precise_x, p.x[i] + 3.5f);
        EXPECT_EQ(Mid(at + i).precise_y, p.y[i] - 2.0f);
        EXPECT_EQ(r->midpoint[i].x, p.x[i] + 3.5f);
        EXPECT_EQ(r->midpoint[i].y, p.y[i] - 2.0f);
    }
}

// Extrapolation moves each coordinate by half its own measured motion: the
// archive copy and the record's midpoint (which a second draw repeats) both.
TEST_F(InterpBatch, ExtrapolationMovesBothCoordinates) {
    for (uint32_t n : {3u, 4u, 6u}) {
        SCOPED_TRACE(n);
        SetUp();
        const float dx[6] = {10, 12, 10, 12, 8, 8}, dy[6] = {6, 6, 4, 4, 2, 2};
        Prim p = Quad(0, 0);
        p.n = n;
        for (int32_t frame = 0; frame < 2; ++frame) {
            Nubo_GpuTagPrimitive(Key(frame, 0), 0x78, 0);
            NextFrame();
            Push(Key(frame, 0), p);
            if (frame == 0)
                for (uint32_t i = 0; i < 6; ++i) {
                    p.x[i] += dx[i];
                    p.y[i] += dy[i];
                }
        }
        const Prim before = p;
        for (uint32_t i = 0; i < 6; ++i) p.x[i] += 1100; // far outside: extrapolated
        Nubo_GpuTagPrimitive(Key(2, 0), 0x78, 0);
        NextFrame();
        const uint32_t at = Push(Key(2, 0), p);
        ASSERT_EQ(g_interp.motion_placed, 1u);
        const InterpRecord &r = g_interp_pairs[g_interp_batch.pending[0].record];
        for (uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Mid(at + i).precise_x, before.x[i] + 0.5f * dx[i]);
            EXPECT_EQ(Mid(at + i).precise_y, before.y[i] + 0.5f * dy[i]);
            EXPECT_EQ(r.midpoint[i].x, before.x[i] + 0.5f * dx[i]);
            EXPECT_EQ(r.midpoint[i].y, before.y[i] + 0.5f * dy[i]);
        }
    }
}

TEST_F(InterpBatch, DepthBlendAverageAndW) {
    struct Case {
        float x0, d0, x1, d1;
        float mid;
    };
    const Case cases[] = {
        {0, 30, 100, 10, 25},    // a = 10 / 40: a quarter of the way
        {0, 0, 100, 10, 50},     // a depth unknown: plain average
        {1022, 30, 900, 10, 961}, // 1022 is outside the open range: plain average
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x0);
        SetUp();
        Prim p = Triangle(c.x0, 0);
        for (float &d : p.depth) d = c.d0;
        Nubo_GpuTagPrimitive(Key(0, 0), 0x99, 0);
        NextFrame();
        Push(Key(0, 0), p);
        Prim q = Triangle(c.x1, 0);
        for (float &d : q.depth) d = c.d1;
        Nubo_GpuTagPrimitive(Key(1, 0), 0x99, 0);
        NextFrame();
        const uint32_t at = Push(Key(1, 0), q);
        EXPECT_FLOAT_EQ(Mid(at).precise_x, c.mid);
        EXPECT_FLOAT_EQ(Mid(at).precise_depth, 1.0f) << "w: harmonic mean of 1 and 1";
        if (c.d0 > 0) {
            EXPECT_FLOAT_EQ(g_interp_batch.depth[at], (c.d0 + c.d1) / 2);
        }
    }
}

// Every vertex of a pair takes its own case (depth blend, a depth unknown,
// a position outside the range), whatever its place in the primitive and
// the primitive's count.
TEST_F(InterpBatch, EachVertexOfAPairTakesItsOwnCase) {
    struct Vertex {
        float x0, d0, x1, d1; // previous and current x and depth
        float mid, depth;     // midpoint x and archived depth
    };
    const Vertex kinds[6] = {
        {0, 30, 100, 10, 25, 20},       // a = 10 / 40
        {100, 0, 200, 10, 150, 10},     // previous depth unknown: plain average, the known depth
        {1022, 30, 900, 10, 961, 20},   // outside the open range: plain average
        {200, 10, 300, 10, 250, 10},    // a = 1 / 2
        {400, 20, 500, 0, 450, 20},     // current depth unknown
        {600, 10, 700, 30, 675, 20},    // a = 30 / 40
    };
    for (uint32_t n = 1; n <= 6; ++n) {
        for (uint32_t first = 0; first < 6; ++first) {
            SCOPED_TRACE(testing::Message() << n << " vertices from kind " << first);
            SetUp();
            Prim before, after;
            before.n = after.n = n;
            for (uint32_t i = 0; i < n; ++i) {
                const Vertex &k = kinds[(first + i) % 6];
                before.x[i] = k.x0;
                after.x[i] = k.x1;
                before.y[i] = after.y[i] = (float)(10 * i);
                before.depth[i] = k.d0;
                after.depth[i] = k.d1;
            }
            Nubo_GpuTagPrimitive(Key(0, 0), 0x77, 0);
            NextFrame();
            Push(Key(0, 0), before);
            Nubo_GpuTagPrimitive(Key(1, 0), 0x77, 0);
            NextFrame();
            const uint32_t at = Push(Key(1, 0), after);
            for (uint32_t i = 0; i < n; ++i) {
                const Vertex &k = kinds[(first + i) % 6];
                EXPECT_FLOAT_EQ(Mid(at + i).precise_x, k.mid) << "vertex " << i;
                EXPECT_FLOAT_EQ(Mid(at + i).precise_y, (float)(10 * i)) << "vertex " << i;
                EXPECT_FLOAT_EQ(Mid(at + i).precise_depth, 1.0f) << "vertex " << i;
                EXPECT_FLOAT_EQ(g_interp_batch.depth[at + i], k.depth) << "vertex " << i;
            }
        }
    }
}

TEST_F(InterpBatch, FlagsHideCopiesAndBitThreeRefusesAVisiblePredecessor) {
    // Bit 2: real frame only (archive offscreen); bit 1: midpoint only (batch offscreen).
    Nubo_GpuTagPrimitive(Key(0, 0), 0x1, 4);
    Nubo_GpuTagPrimitive(Key(0, 1), 0x2, 2);
    NextFrame();
    const uint32_t a = Push(Key(0, 0), Quad(0, 0)), b = Push(Key(0, 1), Quad(50, 0));
    EXPECT_EQ(Mid(a).x, -2048);
    EXPECT_EQ(Mid(a).precise_x, -2048.0f);
    EXPECT_EQ(Real(a).x, 0);
    EXPECT_EQ(Real(b).x, -2048);
    EXPECT_EQ(Mid(b).x, 50);
    EXPECT_EQ(Group(INTERP_CLASS_FRAMEONLY), 1u);
    EXPECT_EQ(Group(INTERP_CLASS_MIDONLY), 1u);
    // Bit 1 with bit 3 after a visible draw: no pair (it stays where the
    // visible one was, extrapolated without a measured motion).
    Nubo_GpuTagPrimitive(Key(0, 2), 0x3, 0);
    NextFrame();
    Push(Key(0, 2), Quad(0, 0));
    Nubo_GpuTagPrimitive(Key(1, 2), 0x3, 2 | 8);
    NextFrame();
    const uint32_t c = Push(Key(1, 2), Quad(2, 0));
    EXPECT_EQ(g_interp.pairs, 0u);
    EXPECT_EQ(Mid(c).precise_x, 0.0f);
    // A midpoint-only draw after a hidden one is no candidate either.
    Nubo_GpuTagPrimitive(Key(0, 2), 0x3, 2);
    NextFrame();
    const uint32_t d = Push(Key(0, 2), Quad(6, 0));
    EXPECT_EQ(g_interp.pairs, 0u) << "the predecessor was hidden: no candidate";
    (void)d;
}

TEST_F(InterpBatch, DuplicateDrawTakesTheSameMidpoint) {
    Nubo_GpuTagPrimitive(Key(0, 0), 0x5, 0);
    NextFrame();
    Push(Key(0, 0), Quad(0, 0));
    Nubo_GpuTagPrimitive(Key(1, 0), 0x5, 0);
    Nubo_GpuTagPrimitive(Key(1, 1), 0x5, 0);
    NextFrame();
    const uint32_t a = Push(Key(1, 0), Quad(20, 0));
    const uint32_t b = Push(Key(1, 1), Quad(20, 0));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Mid(a + i).precise_x, Mid(b + i).precise_x);
        EXPECT_EQ(Mid(a + i).precise_y, Mid(b + i).precise_y);
    }
    EXPECT_EQ(Mid(b).precise_x, 10.0f);
    EXPECT_EQ(g_interp.store_count[g_interp.frame_number & 1], 4u) << "stored once";
    EXPECT_EQ(g_interp.order_count[g_interp.frame_number & 1], 1u);
}

TEST_F(InterpBatch, CoverageDecidesWhetherANewPrimitiveReplacesAGhost) {
    for (bool covered : {true, false}) {
        SCOPED_TRACE(covered);
        SetUp();
        Nubo_GpuTagPrimitive(Key(0, 0), 0x8, 0);
        NextFrame();
        // Stamp the cells under the quad (8 x 8 cells; the quad 16 x 16 at 64, 64).
        const uint16_t mark = (uint16_t)g_interp.frame_number;
        for (int32_t row = 8; row < 10; ++row)
            for (int32_t col = 8; col < (covered ? 10 : 8); ++col) g_interp_coverage[row][col] = mark;
        const uint32_t at = Push(Key(0, 0), Quad(64, 64, 16));
        EXPECT_EQ(Group(INTERP_CLASS_REPLACED), covered ? 1u : 0u);
        EXPECT_EQ(Group(INTERP_CLASS_NEW), covered ? 0u : 1u);
        EXPECT_EQ(Mid(at).x, covered ? -2048 : 64);
        EXPECT_EQ(g_interp_batch.pending_count, covered ? 0u : 1u) << "kind 1 only when shown";
    }
    // With ghosts off a new primitive is always shown.
    SetUp();
    setenv("NUBO_INTERP_GHOSTS", "0", 1);
    InterpRereadSwitchesForTest();
    Nubo_GpuTagPrimitive(Key(0, 0), 0x8, 0);
    NextFrame();
    for (auto &row : g_interp_coverage)
        for (uint16_t &cell : row) cell = (uint16_t)g_interp.frame_number;
    Push(Key(0, 0), Quad(64, 64, 16));
    EXPECT_EQ(Group(INTERP_CLASS_NEW), 1u);
}

// A triangle's four sample points, each on its own cell: the centroid and
// the point near the first vertex share a cell, the other two have one each;
// three of four make the quarter. A point past the grid's right side counts
// nothing, whatever cells of the first column carry.
TEST_F(InterpBatch, EachSamplePointCountsOnItsOwnCell) {
    struct Cell {
        int32_t row, col;
    };
    struct Case {
        const char *what;
        float x0, y0;
        std::vector<Cell> stamped;
        bool replaced;
    };
    // Triangle(64, 64): samples at (70.7, 70.7) and (68, 68) on cell (8, 8),
    // (76, 68) on (8, 9), (68, 76) on (9, 8). Triangle(1016, 64): (1022.7,
    // 70.7) and (1020, 68) on (8, 127), (1028, 68) off the grid, (1020, 76)
    // on (9, 127).
    const Case cases[] = {
        {"two points", 64, 64, {{8, 8}}, false},
        {"three points", 64, 64, {{8, 8}, {8, 9}}, true},
        {"the two single points", 64, 64, {{8, 9}, {9, 8}}, false},
        {"all four", 64, 64, {{8, 8}, {8, 9}, {9, 8}}, true},
        {"three inside at the right side", 1016, 64, {{8, 127}, {9, 127}}, true},
        {"the point off the grid counts nothing", 1016, 64, {{8, 127}, {0, 0}, {8, 0}, {9, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Nubo_GpuTagPrimitive(Key(0, 0), 0x8, 0);
        NextFrame();
        const uint16_t mark = (uint16_t)g_interp.frame_number;
        for (const Cell &cell : c.stamped) g_interp_coverage[cell.row][cell.col] = mark;
        Push(Key(0, 0), Triangle(c.x0, c.y0));
        EXPECT_EQ(Group(INTERP_CLASS_REPLACED), c.replaced ? 1u : 0u);
        EXPECT_EQ(Group(INTERP_CLASS_NEW), c.replaced ? 0u : 1u);
    }
}

TEST_F(InterpBatch, CommitOnlyForLargeCountsAndDispositionThree) {
    Nubo_GpuTagPrimitive(Key(0, 0), 0x9, 0);
    Nubo_GpuTagPrimitive(Key(0, 1), 0xA, 0);
    NextFrame();
    Prim seven;
    seven.n = 7;
    Push(Key(0, 0), seven);
    Push(Key(0, 1), Quad(0, 0), 3);
    EXPECT_EQ(g_batch.vertex_count, 11u);
    EXPECT_EQ(g_batch.primitive_count, 2u);
    EXPECT_EQ(g_interp.tracked_primitives, 0u);
    EXPECT_EQ(g_interp.primitives, 0u);
    // Disposition 1 hides the archive copy, 2 the batch copy.
    const uint32_t a = Push(Key(0, 2), Quad(5, 5), 1), b = Push(Key(0, 3), Quad(5, 5), 2);
    EXPECT_EQ(Mid(a).x, -2048);
    EXPECT_EQ(Real(a).x, 5);
    EXPECT_EQ(Real(b).x, -2048);
    EXPECT_EQ(Mid(b).x, 5);
}

TEST_F(InterpBatch, StoreConditionsAndItsDrop) {
    Nubo_GpuTagPrimitive(Key(0, 0), 0x10, 0);
    Nubo_GpuTagPrimitive(Key(0, 1), 0x11, 0);
    Nubo_GpuTagPrimitive(Key(0, 2), 0x12, 0);
    NextFrame();
    const uint32_t parity = g_interp.frame_number & 1;
    Prim semi = Quad(0, 0);
    semi.alpha = 128;
    Push(Key(0, 0), semi);
    EXPECT_EQ(g_interp.store_count[parity], 0u) << "semi-transparent: never stored";
    g_interp.store_count[parity] = INTERP_STORE_VERTICES - 3;
    Push(Key(0, 1), Quad(0, 0));
    EXPECT_EQ(g_interp.store_count[parity], (uint32_t)INTERP_STORE_VERTICES - 3);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_STORE], 1u);
    g_interp.store_count[parity] = 0;
    const uint32_t at = Push(Key(0, 2), Triangle(40, 40));
    const InterpRecord &r = g_interp_pairs[g_interp_batch.order[parity][0]];
    EXPECT_EQ(r.store_vertices, 3);
    EXPECT_EQ(r.store_frame, g_interp.frame_number);
    EXPECT_EQ(g_interp_batch.store[parity][0].x, 40);
    EXPECT_EQ(r.store_index_list[2], 2) << "local indices";
    (void)at;
}

// A primitive is stored only when every staged vertex lies inside
// -1023..1022 in both coordinates; the stored copy is the staged vertices
// as they are (a precise depth kept), while the archive copy at scale 1
// drops the precise depth.
TEST_F(InterpBatch, StoredOnlyWithEveryStagedVertexInRange) {
    struct Case {
        float x, y;
        bool stored;
    };
    const Case cases[] = {
        {-1023, 0, true},  {-1024, 0, false}, {1022, 0, true},    {1023, 0, false},
        {0, -1023, true},  {0, -1024, false}, {0, 1022, true},    {0, 1023, false},
        {-32768, 0, false}, {32767, 0, false}, {0, -32768, false}, {0, 32767, false},
    };
    const uint32_t count = sizeof cases / sizeof cases[0];
    for (uint32_t k = 0; k <= count; ++k) Nubo_GpuTagPrimitive(Key(0, (int32_t)k), 0x40 + k, 0);
    NextFrame();
    const uint32_t parity = g_interp.frame_number & 1;
    for (uint32_t k = 0; k <= count; ++k) {
        // The last one: in range, vertex 0 with a precise depth.
        Prim p = Triangle(100, 100);
        p.precise = k == count;
        p.odd_x = 100.25f;
        if (k < count) {
            p.x[0] = cases[k].x;
            p.y[0] = cases[k].y;
        }
        const bool stored = k == count || cases[k].stored;
        const uint32_t before = g_interp.store_count[parity];
        const uint32_t at = Push(Key(0, (int32_t)k), p);
        ASSERT_EQ(g_interp.store_count[parity] - before, stored ? 3u : 0u) << k;
        if (!stored) continue;
        EXPECT_EQ(memcmp(&g_interp_batch.store[parity][before], &Real(at), 3 * sizeof(PsxVertex)), 0) << k;
        if (p.precise) {
            EXPECT_EQ(g_interp_batch.store[parity][before].precise_depth, 5.0f);
            EXPECT_EQ(Mid(at).precise_depth, -1.0f);
        }
    }
}

// The archive copies are the staged vertices byte for byte but for the
// precise depth (-1 unless a marked vertex keeps its own at scale 2 with
// geometry correction), and the vertex store's copies are the staged
// vertices: for primitives that are stored and ones that are not (1, 2 and
// 7 vertices), over memory filled with another pattern.
TEST_F(InterpBatch, ArchiveAndStoreCopiesAreTheStagedVertices) {
    SDL_GPUTexture *const scaled = g_gpu.scaled_target;
    for (const uint32_t scale : {1u, 2u}) {
        SCOPED_TRACE(scale);
        SetUp();
        g_gpu.scaled_target = scale == 2 ? kFakeTarget : scaled;
        g_gpu.scaled_target_scale = scale == 2 ? 2 : 0;
        g_interp.target_scale = scale;
        g_render_config.geometry_correction_applied = scale == 2;
        memset(g_interp_batch.archive, 0x5A, 64 * sizeof(PsxVertex));
        memset(g_interp_batch.store, 0x5A, sizeof g_interp_batch.store[0][0] * 64);
        memset(g_interp_batch.store[1], 0x5A, sizeof g_interp_batch.store[1][0] * 64);
        for (int32_t k = 0; k < 6; ++k) Nubo_GpuTagPrimitive(Key(0, k), 0x700 + (uint64_t)k, 0);
        NextFrame();
        const uint32_t parity = g_interp.frame_number & 1;
        const uint32_t counts[6] = {3, 4, 1, 2, 7, 6};
        uint32_t stored = 0;
        for (int32_t k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            Prim p = Moved(k % 2 ? Quad(0, 0) : Triangle(0, 0), 30.0f * (float)k, 5);
            p.n = counts[k];
            p.precise = k != 1;
            p.odd_x = 10.5f + (float)k;
            p.page = k % 3 ? 0x0123 : PAGE_ATTR_UNTEXTURED;
            const uint32_t at = Push(Key(0, k), p);
            for (uint32_t i = 0; i < p.n; ++i) {
                PsxVertex want = Real(at + i);
                want.precise_depth = i == 0 && p.precise && scale == 2 ? 5.0f : -1.0f;
                EXPECT_EQ(memcmp(&Mid(at + i), &want, sizeof want), 0) << i;
            }
            if (p.n < 3 || p.n > 6) continue;
            EXPECT_EQ(memcmp(&g_interp_batch.store[parity][stored], &Real(at), p.n * sizeof(PsxVertex)), 0);
            stored += p.n;
        }
        EXPECT_EQ(g_interp.store_count[parity], stored);
        EXPECT_EQ(stored, 13u);
    }
    g_gpu.scaled_target = scaled;
    g_gpu.scaled_target_scale = 0;
    g_render_config.geometry_correction_applied = 0;
}

TEST_F(InterpBatch, StatisticsAndPairCounts) {
    // Frame 1: three new primitives; frame 2: two pair, one moves too far.
    for (int32_t i = 0; i < 3; ++i) Nubo_GpuTagPrimitive(Key(0, i), 0x100 + i, 0);
    NextFrame();
    for (int32_t i = 0; i < 3; ++i) Push(Key(0, i), Quad(100.0f * i, 0));
    EXPECT_EQ(Group(INTERP_CLASS_NEW), 3u);
    EXPECT_DOUBLE_EQ(g_interp.stats.area[INTERP_CLASS_NEW], 300.0);
    for (int32_t i = 0; i < 3; ++i) Nubo_GpuTagPrimitive(Key(1, i), 0x100 + i, 0);
    NextFrame();
    Push(Key(1, 0), Quad(4, 0));
    Push(Key(1, 1), Quad(104, 0));
    Push(Key(1, 2), Moved(Quad(200, 0), 0, 1100)); // beyond 1024 in y
    EXPECT_EQ(Group(INTERP_CLASS_PAIRED), 2u);
    EXPECT_DOUBLE_EQ(g_interp.stats.area[INTERP_CLASS_PAIRED], 200.0);
    EXPECT_EQ(Group(INTERP_CLASS_MISMATCH), 1u);
    NextFrame();
    uint32_t prims = 0, candidates = 0, pairs = 0;
    InterpStatsGet(&prims, &candidates, &pairs);
    EXPECT_EQ(prims, 3u);
    EXPECT_EQ(pairs, 2u);
    EXPECT_EQ(candidates, 1u) << "a vertex outside -1023..1022";
}

TEST_F(InterpBatch, PairsFillFieldEdgesAndJunctions) {
    Nubo_GpuTagPrimitive(Key(0, 0), 0x20, 0);
    NextFrame();
    Push(Key(0, 0), Triangle(0, 0));
    Nubo_GpuTagPrimitive(Key(1, 0), 0x20, 0);
    NextFrame();
    Push(Key(1, 0), Triangle(8, 0));
    EXPECT_EQ(g_interp_field[0].count, 3u);
    EXPECT_EQ(g_interp_field[1].count, 3u);
    EXPECT_EQ(g_interp_edges.count, 3u);
    ASSERT_EQ(g_interp_batch.junction_count, 1u);
    EXPECT_EQ(g_interp_batch.junctions[0].current[1].x, 28.0f);
    EXPECT_EQ(g_interp_batch.junctions[0].previous[1].x, 20.0f);
    InterpXY offset = {}, at = {8, 0};
    float d2 = 0;
    ASSERT_EQ(InterpFieldNearest(1, at, 0, 0, 0, &offset, &d2), 1);
    EXPECT_EQ(offset.x, -4.0f) << "midpoint 4 minus current 8";
}

TEST_F(InterpBatch, DebugColours) {
    setenv("NUBO_INTERP_DEBUG", "2", 1);
    InterpBatchRereadSwitchesForTest();
    Nubo_GpuTagPrimitive(Key(0, 0), 0x30, 0);
    NextFrame();
    const uint32_t tracked = Push(Key(0, 0), Quad(0, 0));
    const uint32_t untracked = Push(Key(0, 5), Quad(0, 0));
    EXPECT_EQ(Mid(tracked).r, 255);
    EXPECT_EQ(Mid(tracked).g, 0);
    EXPECT_EQ(Mid(tracked).b, 255);
    EXPECT_EQ(Mid(untracked).r, 0);
    EXPECT_EQ(Mid(untracked).g, 255);
    EXPECT_EQ(Real(tracked).r, 128) << "the real frame keeps its colours";
    setenv("NUBO_INTERP_DEBUG", "1", 1);
    InterpBatchRereadSwitchesForTest();
    const uint32_t plain = Push(Key(0, 6), Quad(0, 0));
    EXPECT_EQ(Mid(plain).g, 128) << "level 1 leaves untracked primitives alone";
    unsetenv("NUBO_INTERP_DEBUG");
    InterpBatchRereadSwitchesForTest();
}

std::vector<std::string> ProbeLines(const kvtest::LogCapture &log) {
    std::vector<std::string> out;
    for (const std::string &l : log.Lines())
        if (l.rfind("[probe]", 0) == 0) out.push_back(l);
    return out;
}

std::string Pointer(const void *p) {
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

TEST_F(InterpBatch, ProbeNamesEachCallsClass) {
    setenv("NUBO_INTERP_PROBE", "-1,0,0,1000", 1); // every primitive
    InterpRereadProbeForTest();
    Nubo_GpuTagPrimitive(Key(0, 0), 0xA1, 0);
    InterpPairAddresses(Key(0, 1), Key(1, 1));
    Nubo_GpuTagPrimitive(Key(0, 4), 0xA4, 0);
    Nubo_GpuTagPrimitive(Key(0, 5), 0xA5, 2);
    NextFrame();
    Push(Key(0, 0), Quad(0, 100));
    Push(Key(0, 1), Quad(200, 100));
    Push(Key(0, 4), Quad(400, 100));
    Push(Key(0, 5), Quad(500, 100));
    Nubo_GpuTagPrimitive(Key(1, 0), 0xA1, 0);
    Nubo_GpuTagPrimitive(Key(1, 3), 0xA3, 0);
    // Midpoint only: refusing its visible predecessor it is extrapolated;
    // after a draw in the midpoint only it is hidden.
    Nubo_GpuTagPrimitive(Key(1, 4), 0xA4, 2 | 8);
    Nubo_GpuTagPrimitive(Key(1, 5), 0xA5, 2);
    NextFrame();
    kvtest::LogCapture log;
    Push(Key(1, 0), Moved(Quad(0, 100), 10));
    Push(Key(1, 1), Moved(Quad(200, 100), 5));
    Push(Key(1, 2), Quad(300, 100));
    Push(Key(1, 3), Quad(350, 100));
    Push(Key(1, 4), Moved(Quad(400, 100), 3));
    Push(Key(1, 5), Moved(Quad(500, 100), 3));
    Prim seven;
    seven.n = 7;
    Push(Key(1, 6), seven);
    Push(Key(1, 7), Quad(0, 0), 3);
    struct Expected {
        const void *key;
        const char *tag_and_class;
    } expected[] = {
        {Key(1, 0), " id=a1 fl=0 paired n=4 "},
        {Key(1, 1), " id=0 fl=0 untagged-pair n=4 "},
        {Key(1, 2), " id=0 fl=0 untracked n=4 "},
        {Key(1, 3), " id=a3 fl=0 unpaired n=4 "},
        {Key(1, 4), " id=a4 fl=0 extrapolated n=4 "},
        {Key(1, 5), " id=a5 fl=0 hidden n=4 "},
    };
    const std::vector<std::string> lines = ProbeLines(log);
    ASSERT_EQ(lines.size(), 6u) << "7 vertices and disposition 3 are not reported";
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("[probe] f=" + std::to_string(g_interp.frame_number) + " " +
                                     Pointer(expected[i].key) + expected[i].tag_and_class, 0), 0u)
            << lines[i];
        EXPECT_NE(lines[i].find(" d=-1,-1,-1,-1,"), std::string::npos) << "the batch's depths: none known";
    }
    // The pair's real and midpoint positions: moved from 0 to 10, half-way at 5.
    EXPECT_NE(lines[0].find(" (10.0,100.0|5.0,100.0) (20.0,100.0|15.0,100.0)"), std::string::npos) << lines[0];
    unsetenv("NUBO_INTERP_PROBE");
    InterpRereadProbeForTest();
}

TEST_F(InterpBatch, ProbePixelSeesTheRealAndTheMidpointCopies) {
    // Probe pixel (12, 105): the quad was at x 0..10, is at 20..30 and sits
    // at 10..20 in the midpoint.
    setenv("NUBO_INTERP_PROBE", "12,105,0,1000", 1);
    InterpRereadProbeForTest();
    kvtest::LogCapture log;
    for (int32_t f = 0; f < 2; ++f) {
        Nubo_GpuTagPrimitive(Key(f, 0), 0xB1, 0);
        NextFrame();
        Push(Key(f, 0), Quad(20.0f * (float)f, 100));
    }
    Push(Key(1, 1), Quad(12, 105, 1)); // untracked, on the pixel in both copies
    Push(Key(1, 2), Quad(40, 100));    // untracked, away from it
    const std::vector<std::string> lines = ProbeLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" id=b1 fl=0 paired mid n=4 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" untracked own mid n=4 "), std::string::npos) << lines[1];
    unsetenv("NUBO_INTERP_PROBE");
    InterpRereadProbeForTest();
}

TEST_F(InterpBatch, FullListsCountTheirDrops) {
    g_interp_batch.pending_count = INTERP_PENDING_ENTRIES;
    Nubo_GpuTagPrimitive(Key(0, 0), 0x40, 0);
    NextFrame();
    Push(Key(0, 0), Quad(0, 0));
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_PENDING], 1u);
    g_interp_batch.junction_count = INTERP_JUNCTION_ENTRIES;
    Nubo_GpuTagPrimitive(Key(1, 0), 0x40, 0);
    Nubo_GpuTagPrimitive(Key(1, 1), 0x41, 0);
    NextFrame();
    Push(Key(1, 1), Triangle(0, 0));
    Nubo_GpuTagPrimitive(Key(0, 1), 0x41, 0);
    NextFrame();
    g_interp_batch.junction_count = INTERP_JUNCTION_ENTRIES;
    Push(Key(0, 1), Triangle(2, 0));
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_JUNCTIONS], 1u);
    g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
}

// Each pending entry carries the drawing view of its own call: a change of
// any one input (offset, area, picture origin, widescreen) shows in the next
// entry, and going back to earlier inputs gives the earlier view again.
TEST_F(InterpBatch, PendingEntriesCarryTheViewOfTheirCall) {
    const DisplayState saved_display = g_display;
    g_display.width = 320;
    g_display.height = 240;
    g_display.rgb24 = 0;
    g_render_config.enhancements_unavailable = false;
    InterpSavedRegion &origin = g_interp.saved_region[g_interp.frame_number & 1];
    const InterpSavedRegion saved_origin = origin;
    struct Step {
        const char *what;
        void (*change)(InterpSavedRegion &);
        float squeeze; // expected squeeze word
    };
    const Step steps[] = {
        {"start", [](InterpSavedRegion &o) { o.x = o.row = 0; }, 1.0f},
        {"offset x", [](InterpSavedRegion &) { g_draw.offset_x = 8; }, 1.0f},
        {"offset y", [](InterpSavedRegion &) { g_draw.offset_y = -3; }, 1.0f},
        {"area left", [](InterpSavedRegion &) { g_draw.area_left = 16; }, 1.0f},
        {"area top", [](InterpSavedRegion &) { g_draw.area_top = 4; }, 1.0f},
        {"area right", [](InterpSavedRegion &) { g_draw.area_right = 300; }, 1.0f},
        {"area bottom", [](InterpSavedRegion &) { g_draw.area_bottom = 200; }, 1.0f},
        {"origin x", [](InterpSavedRegion &o) { o.x = 2; }, 1.0f},
        {"origin row", [](InterpSavedRegion &o) { o.row = 1; }, 1.0f},
        {"widescreen on", [](InterpSavedRegion &) { ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0); }, 0.75f},
        {"widescreen off", [](InterpSavedRegion &) { Nubo_VideoSetWidescreen(0); }, 1.0f},
        {"all back", [](InterpSavedRegion &o) {
             o.x = o.row = 0;
             g_draw.offset_x = g_draw.offset_y = 0;
             g_draw.area_left = g_draw.area_top = 0;
             g_draw.area_right = 1023;
             g_draw.area_bottom = 511;
         }, 1.0f},
    };
    const InterpPoint p[3] = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}};
    const float d[3] = {1, 1, 1};
    const uint8_t local[3] = {0, 1, 2};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(origin);
        ASSERT_TRUE(InterpPendingAppend(1, 0, 0, 3, p, d, local, 3, 0, 0));
        SqueezeParams sq = {};
        FillSqueezeParams(&sq);
        const float want[8] = {sq.offset_x, sq.offset_y, sq.squeeze, sq.centre,
                               (float)sq.area[0], (float)sq.area[1], (float)sq.area[2], (float)sq.area[3]};
        const InterpPendingPrim &e = g_interp_batch.pending[g_interp_batch.pending_count - 1];
        for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(e.squeeze[k], want[k]) << k;
        EXPECT_EQ(e.squeeze[0], (float)g_draw.offset_x);
        EXPECT_EQ(e.squeeze[2], step.squeeze);
        EXPECT_EQ(e.squeeze[4], (float)(g_draw.area_left - origin.x));
        EXPECT_EQ(e.squeeze[7], (float)(g_draw.area_bottom + 1 - origin.row));
    }
    Nubo_VideoSetWidescreen(0);
    origin = saved_origin;
    g_display = saved_display;
    g_interp_batch.pending_count = 0;
}

TEST_F(InterpBatch, SizeCutTrianglesKeepNoMotionOnlyWithTheSwitch) {
    for (const char *value : {"0", "1"}) {
        SCOPED_TRACE(value);
        SetUp();
        setenv("NUBO_INTERP_SIZE_CULLED", value, 1);
        InterpBatchRereadSwitchesForTest();
        Nubo_GpuTagPrimitive(Key(0, 0), 0x60, 0);
        NextFrame();
        Push(Key(0, 0), Triangle(0, 0));
        Nubo_GpuTagPrimitive(Key(1, 0), 0x60, 0);
        NextFrame();
        g_culled_triangles = 1;
        const uint32_t at = Push(Key(1, 0), Triangle(6, 0));
        g_culled_triangles = 0;
        EXPECT_EQ(Mid(at).precise_x, 3.0f) << "it pairs either way";
        const InterpRecord &r = g_interp_pairs[g_interp_batch.junctions[0].record];
        EXPECT_EQ(r.motion_frame, value[0] == '1' ? 0u : g_interp.frame_number);
        unsetenv("NUBO_INTERP_SIZE_CULLED");
        InterpBatchRereadSwitchesForTest();
    }
}

TEST_F(InterpBatch, SeededFuzzOfBadInputStaysInBounds) {
    // Scale 2 with geometry correction: precise positions are read.
    SDL_GPUTexture *const scaled = g_gpu.scaled_target;
    g_gpu.scaled_target = kFakeTarget;
    g_gpu.scaled_target_scale = 2;
    g_interp.target_scale = 2;
    g_render_config.geometry_correction_applied = 1;
    std::mt19937 rng(88);
    std::uniform_int_distribution<int> pick(0, 999);
    for (int frame = 0; frame < 40; ++frame) {
        FuzzFrame(rng, frame, false);
        if (pick(rng) % 5 == 0) InterpMidpointSync(INTERP_SYNC_PRESENT);
        ASSERT_LE(g_interp_batch.pending_count, (uint32_t)INTERP_PENDING_ENTRIES);
        ASSERT_LE(g_interp_batch.junction_count, (uint32_t)INTERP_JUNCTION_ENTRIES);
        for (uint32_t p = 0; p < 2; ++p) ASSERT_LE(g_interp.store_count[p], (uint32_t)INTERP_STORE_VERTICES);
    }
    g_gpu.scaled_target = scaled;
    g_gpu.scaled_target_scale = 0;
    g_render_config.geometry_correction_applied = 0;
}

// --- the plain and the fast paths ---------------------------------------------------------

// FNV-1a over 8-byte words (a short tail as one word): a fingerprint of what
// a structure holds.
uint64_t Fingerprint(const void *data, size_t bytes) {
    const unsigned char *b = static_cast<const unsigned char *>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t k = 0; k < bytes; k += 8) {
        uint64_t word = 0;
        memcpy(&word, b + k, bytes - k < 8 ? bytes - k : 8);
        h = (h ^ word) * 0x100000001b3ull;
    }
    return h;
}

// Everything the recording writes, by part: the archive and its depths, the
// real frame's batch, the vertex stores and drawing orders, the pending and
// junction lists, the records, the three depth maps, the vertex field and
// edge index, the statistics, counts and drop counters (and, set by the
// caller, the archive after a sync).
const char *const kWrittenParts[] = {"archive",     "depth archive", "batch vertices", "batch indices",
                                     "batch depths", "store 0",       "store 1",        "order 0",
                                     "order 1",      "pending",       "junctions",      "records",
                                     "depth map 0",  "depth map 1",   "midpoint map",   "field 0",
                                     "field 1",      "edges",         "edge refs",      "statistics",
                                     "counts",       "drops",         "archive after a sync"};
const size_t kWrittenPartCount = sizeof kWrittenParts / sizeof kWrittenParts[0];

std::vector<uint64_t> Written() {
    const InterpBatchSide &b = g_interp_batch;
    const uint32_t archived = g_interp.committed + g_batch.vertex_cursor;
    const uint32_t counts[] = {g_interp.primitives, g_interp.candidates,    g_interp.pairs,
                               g_interp.tracked_primitives, g_interp.motion_placed, g_interp.store_count[0],
                               g_interp.store_count[1], g_interp.order_count[0], g_interp.order_count[1],
                               b.pending_count,         b.junction_count,       g_batch.vertex_cursor,
                               g_batch.index_cursor,    g_interp.committed};
    std::vector<uint64_t> parts = {
        Fingerprint(b.archive, archived * sizeof(PsxVertex)),
        Fingerprint(b.depth, archived * sizeof(float)),
        Fingerprint(g_batch.vertices, g_batch.vertex_cursor * sizeof(PsxVertex)),
        Fingerprint(g_batch.indices, g_batch.index_cursor * sizeof(uint32_t)),
        Fingerprint(g_batch.depth_mirror, g_batch.vertex_cursor * sizeof(float)),
        Fingerprint(b.store[0], g_interp.store_count[0] * sizeof(PsxVertex)),
        Fingerprint(b.store[1], g_interp.store_count[1] * sizeof(PsxVertex)),
        Fingerprint(b.order[0], g_interp.order_count[0] * sizeof(uint32_t)),
        Fingerprint(b.order[1], g_interp.order_count[1] * sizeof(uint32_t)),
        Fingerprint(b.pending, b.pending_count * sizeof(InterpPendingPrim)),
        Fingerprint(b.junctions, b.junction_count * sizeof(InterpJunctionPrim)),
        Fingerprint(g_interp_pairs, sizeof g_interp_pairs),
        Fingerprint(&g_interp_depth[0], sizeof(InterpDepthMap)),
        Fingerprint(&g_interp_depth[1], sizeof(InterpDepthMap)),
        Fingerprint(&g_interp_depth[2], sizeof(InterpDepthMap)),
        Fingerprint(g_interp_field[0].entries, g_interp_field[0].count * sizeof(InterpFieldEntry)),
        Fingerprint(g_interp_field[1].entries, g_interp_field[1].count * sizeof(InterpFieldEntry)),
        Fingerprint(g_interp_edges.edges, g_interp_edges.count * sizeof(InterpEdge)),
        Fingerprint(g_interp_edges.refs, g_interp_edges.ref_count * sizeof(InterpEdgeIndex::Ref)),
        Fingerprint(&g_interp.stats, sizeof g_interp.stats),
        Fingerprint(counts, sizeof counts),
        Fingerprint(&g_interp_drops, sizeof g_interp_drops),
    };
    return parts;
}

// Seeded frame sequences (the fuzz above, with table pressure: the store,
// the drawing order and the lists now and then all but full) recorded on
// the plain and the fast paths from the same start (the sync now and then):
// the fast paths write every part the plain paths write, frame by frame,
// the same to the byte. A second plain run shows that the start is the
// same.
TEST_F(InterpBatch, TheFastPathRecordsWhatThePlainPathRecords) {
    SDL_GPUTexture *const scaled = g_gpu.scaled_target;
    struct Run {
        const char *what;
        InterpPaths paths;
        std::vector<std::vector<uint64_t>> frames;
    };
    Run runs[] = {{"plain", INTERP_PATHS_PLAIN, {}}, {"fast", INTERP_PATHS_FAST, {}}, {"plain again", INTERP_PATHS_PLAIN, {}}};
    for (const uint32_t seed : {88u, 89u, 90u}) {
        SCOPED_TRACE(seed);
        for (Run &run : runs) {
            run.frames.clear();
            ASSERT_EQ(InterpUsePaths(run.paths), run.paths) << "x86-64 has SSE2";
            // The same start: every table, list and map empty.
            memset(&g_interp_batch, 0, sizeof g_interp_batch);
            memset(g_interp_depth, 0, sizeof g_interp_depth);
            memset(g_interp_field, 0, sizeof g_interp_field);
            memset(&g_interp_edges, 0, sizeof g_interp_edges);
            memset(g_interp_pairs, 0, sizeof g_interp_pairs);
            SetUp();
            // Scale 2 with geometry correction (precise positions read) for
            // the first seed, scale 1 (marked vertices half a pixel in) after.
            const bool scale2 = seed == 88;
            g_gpu.scaled_target = scale2 ? kFakeTarget : scaled;
            g_gpu.scaled_target_scale = scale2 ? 2 : 0;
            g_interp.target_scale = scale2 ? 2 : 1;
            g_render_config.geometry_correction_applied = scale2;
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> pick(0, 999);
            for (int frame = 0; frame < 40; ++frame) {
                FuzzFrame(rng, frame, true);
                run.frames.push_back(Written());
                // What a sync's junction repair and pending refinement make
                // of the frame's archive, the batch flushed (0 when none ran).
                const uint32_t archived = g_interp.committed + g_batch.vertex_cursor;
                uint64_t synced = 0;
                if (pick(rng) % 3 == 0) {
                    FlushBatch();
                    InterpMidpointSync(INTERP_SYNC_PRESENT);
                    synced = Fingerprint(g_interp_batch.archive, archived * sizeof(PsxVertex));
                }
                run.frames.back().push_back(synced);
            }
        }
        InterpUsePaths(INTERP_PATHS_FAST);
        for (const Run &run : runs) {
            ASSERT_EQ(run.frames.size(), 40u);
            for (size_t frame = 0; frame < run.frames.size(); ++frame)
                for (size_t part = 0; part < kWrittenPartCount; ++part)
                    ASSERT_EQ(run.frames[frame][part], runs[0].frames[frame][part])
                        << run.what << ": " << kWrittenParts[part] << " of frame " << frame;
        }
    }
    g_gpu.scaled_target = scaled;
    g_gpu.scaled_target_scale = 0;
    g_render_config.geometry_correction_applied = 0;
}

} // namespace
