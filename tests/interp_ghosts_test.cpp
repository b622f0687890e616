// Ghosts and the pending list without a GPU device: pending entries are
// written straight into the list over a vertex field filled by hand, and
// their refinement is read back from the archive (the midpoint picture's
// geometry), the field and the midpoint depth map; scenes of quads pushed
// through the recording as the renderer's decoder stages them show the ghost
// build (cut, chains, footprints, the coverage grid's clearing) and the
// ghosts' drawing (order, place, offscreen real copies, layout check).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "test_util.h"

namespace {

const uint32_t kFrame = 10;

class InterpRefine : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"NUBO_INTERP_FIELD", "NUBO_INTERP_PROBE"}) unsetenv(name);
        InterpRereadFieldForTest();
        InterpRereadProbeForTest();
        InterpSetCountersForTest(0, kFrame);
        InterpClearFieldStamps();
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        g_interp.saved_region[kFrame & 1] = InterpSavedRegion{0, 0, 1024, 512, kFrame};
        g_interp_batch.pending_count = 0;
    }
    void TearDown() override {
        for (const char *name : {"NUBO_INTERP_FIELD", "NUBO_INTERP_PROBE"}) unsetenv(name);
        InterpRereadFieldForTest();
        InterpRereadProbeForTest();
        g_interp_batch.pending_count = 0;
        memset(g_interp.saved_region, 0, sizeof g_interp.saved_region);
    }
    // A recorded vertex of the field: at (x, y) with its midpoint moved by (dx, dy).
    static void Recorded(int32_t grid, float x, float y, float dx, float dy) {
        ASSERT_NE(InterpFieldInsert(grid, InterpXY{x, y}, 0, 0, 0, InterpXY{x + dx, y + dy}), 0u);
    }
    // An opaque triangle entry of the given kind at archive index first; its
    // archive copies stand at the packed positions, without a precise one.
    static InterpPendingPrim &Entry(int32_t kind, uint32_t first, const float xy[3][2]) {
        InterpPendingPrim &e = g_interp_batch.pending[g_interp_batch.pending_count++];
        e = InterpPendingPrim{};
        e.record = 5;
        e.first_vertex = first;
        e.kind = (uint8_t)kind;
        e.vertex_count = 3;
        e.index_count = 3;
        const float view[8] = {0, 0, 1, 0, 0, 0, 1023, 511};
        memcpy(e.squeeze, view, sizeof view);
        for (uint32_t i = 0; i < 3; ++i) {
            e.indices[i] = (uint8_t)i;
            e.position[i] = InterpXY{xy[i][0], xy[i][1]};
            e.depth[i] = 0;
            PsxVertex &v = g_interp_batch.archive[first + i];
            v = PsxVertex{};
            v.x = (int16_t)xy[i][0];
            v.y = (int16_t)xy[i][1];
            v.a = 255;
            v.precise_depth = -1.0f;
        }
        return e;
    }
    static const PsxVertex &Mid(uint32_t index) { return g_interp_batch.archive[index]; }
};

const float kTriangle[3][2] = {{100, 100}, {200, 100}, {100, 200}};

TEST_F(InterpRefine, FoundVerticesMoveByTheirOwnMotionAndTheRestByTheWeightedMean) {
    // Vertex 0 finds a recorded vertex at distance 0 (weight 1, motion 4, 0),
    // vertex 1 one at distance 1 (weight 1/2, motion -2, 6), vertex 2 none
    // within 24 pixels: a current-position entry gives it the weighted mean
    // (1 x (4, 0) + 1/2 x (-2, 6)) / 1.5 = (2, 2); a ghost's keeps its place.
    struct Case {
        const char *what;
        int32_t kind;
        const char *field; // NUBO_INTERP_FIELD, null unset
        float x[3], y[3], w2;
    };
    const Case cases[] = {
        {"new face", 1, nullptr, {104, 198, 102}, {100, 106, 202}, 1},
        {"ghost", 0, nullptr, {104, 198, 50}, {100, 106, 60}, 7},
        {"field refinement off", 1, "0", {50, 50, 50}, {60, 60, 60}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.field) setenv("NUBO_INTERP_FIELD", c.field, 1);
        Recorded(c.kind, 100, 100, 4, 0);
        Recorded(c.kind, 201, 100, -2, 6);
        Entry(c.kind, 40, kTriangle);
        // Where the archive had put them at recording (a precise position).
        for (uint32_t i = 0; i < 3; ++i) {
            g_interp_batch.archive[40 + i].precise_x = 50;
            g_interp_batch.archive[40 + i].precise_y = 60;
            g_interp_batch.archive[40 + i].precise_depth = 7;
        }
        g_interp_batch.archive[42].precise_depth = c.w2;
        EXPECT_EQ(InterpRefinePending(43), 1u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(Mid(40 + i).precise_x, c.x[i]) << i;
            EXPECT_FLOAT_EQ(Mid(40 + i).precise_y, c.y[i]) << i;
        }
        EXPECT_EQ(Mid(42).precise_depth, c.w2);
    }
}

TEST_F(InterpRefine, AnEntryWithNothingNearKeepsItsRecordedPlace) {
    Recorded(1, 100, 125, 9, 9); // 25 pixels from vertex 0: out of reach
    Entry(1, 0, kTriangle);
    EXPECT_EQ(InterpRefinePending(3), 1u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Mid(i).x, (int16_t)kTriangle[i][0]);
        EXPECT_EQ(Mid(i).precise_depth, -1.0f) << "no precise position given";
    }
    // Unmoved, it is in the field all the same, at its own place.
    InterpXY motion = {};
    float d2 = -1;
    ASSERT_EQ(InterpFieldNearest(1, InterpXY{200, 100}, 0, 0, 0, &motion, &d2), 1);
    EXPECT_EQ(motion.x, 0.0f);
    EXPECT_EQ(d2, 0.0f);
}

TEST_F(InterpRefine, MovedVertexWithoutPreciseDepthGetsWOne) {
    Recorded(1, 100, 100, 3, 0);
    Entry(1, 0, kTriangle);
    InterpRefinePending(3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Mid(i).precise_depth, 1.0f);
        EXPECT_EQ(Mid(i).precise_x, kTriangle[i][0] + 3);
    }
}

TEST_F(InterpRefine, LaterEntriesSeeTheEarlierOnes) {
    // A moves by 10 through its vertex 0; B's vertex 0 stands on A's vertex 1
    // and nothing else is recorded near B: B moves by A's motion.
    const float a[3][2] = {{300, 300}, {400, 300}, {300, 400}};
    const float b[3][2] = {{400, 300}, {500, 300}, {400, 400}};
    Recorded(1, 300, 300, 10, 0);
    Entry(1, 0, a);
    Entry(1, 3, b);
    EXPECT_EQ(InterpRefinePending(6), 2u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Mid(3 + i).precise_x, b[i][0] + 10) << i;
    // B alone would have stayed.
    SetUp();
    Recorded(1, 300, 300, 10, 0);
    Entry(1, 3, b);
    InterpRefinePending(6);
    EXPECT_EQ(Mid(3).precise_depth, -1.0f);
}

TEST_F(InterpRefine, EachEntryOnceAndOnlyWhenItsVerticesAreCommitted) {
    Recorded(1, 100, 100, 4, 0);
    Entry(1, 0, kTriangle);
    Entry(1, 3, kTriangle);
    EXPECT_EQ(InterpRefinePending(5), 1u) << "the second reaches past the committed mark";
    EXPECT_EQ(InterpRefinePending(5), 0u);
    EXPECT_EQ(Mid(3).precise_depth, -1.0f);
    // A second refinement would move the first entry again (its own vertex
    // is now in the field with motion 4): it does not happen.
    g_interp_batch.archive[0].precise_x = 1;
    EXPECT_EQ(InterpRefinePending(6), 1u);
    EXPECT_EQ(Mid(0).precise_x, 1.0f);
    EXPECT_EQ(Mid(3).precise_x, 104.0f);
    // Compaction shifts the list (the sync drops the refined entries): the
    // rest is still refined exactly once.
    Entry(1, 6, kTriangle);
    g_interp_batch.pending[0] = g_interp_batch.pending[2];
    g_interp_batch.pending_count = 1;
    EXPECT_EQ(InterpRefinePending(9), 1u);
    EXPECT_EQ(InterpRefinePending(9), 0u);
}

TEST_F(InterpRefine, RefinedEntryIsRasterizedIntoTheMidpointDepthMap) {
    Recorded(1, 100, 100, 40, 0);
    InterpPendingPrim &e = Entry(1, 0, kTriangle);
    for (float &d : e.depth) d = 300;
    InterpRefinePending(3);
    // Moved 40 to the right (left edge at x 140): the cell of column 36,
    // row 26 (centre 146, 106) is covered, that of column 34 (centre 138,
    // 106) no longer is.
    const InterpDepthMap &m = g_interp_depth[INTERP_DEPTH_MIDPOINT];
    EXPECT_EQ(m.cells[26][36].frame, kFrame);
    EXPECT_FLOAT_EQ(m.cells[26][36].depth, 300);
    EXPECT_NE(m.cells[26][34].frame, kFrame);
    EXPECT_EQ(g_interp_depth[kFrame & 1].cells[26][36].frame, 0u) << "the real map is not touched";
    EXPECT_EQ(g_interp_batch.depth[1], 300.0f) << "depth archive";
}

TEST_F(InterpRefine, FieldSwitchIsOnUnlessItBeginsWithZero) {
    const struct {
        const char *text;
        bool on;
    } cases[] = {{nullptr, true}, {"", true}, {"1", true}, {"off", true}, {"0", false}, {"00", false}, {"0x1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        if (c.text)
            setenv("NUBO_INTERP_FIELD", c.text, 1);
        else
            unsetenv("NUBO_INTERP_FIELD");
        InterpRereadFieldForTest();
        EXPECT_EQ(InterpFieldRefineOn(), c.on);
    }
}

TEST_F(InterpRefine, SeededFuzzOfEntriesStaysInBounds) {
    // Entries with any counts, indices and positions, up to the archive's
    // end; the field filled with random vertices.
    std::mt19937 rng(90);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -4096, 2047.9f, -2048, 0};
    for (int round = 0; round < 20; ++round) {
        SetUp();
        for (int k = 0; k < 200; ++k)
            InterpFieldInsert(pick(rng) % 2, InterpXY{(float)(pick(rng) % 600), (float)(pick(rng) % 600)},
                              (float)(pick(rng) % 100), pick(rng) % 2, 0,
                              InterpXY{(float)(pick(rng) % 600), (float)(pick(rng) % 600)});
        for (int k = 0; k < 300; ++k) {
            const float xy[3][2] = {{0, 0}, {0, 0}, {0, 0}};
            const uint32_t first = pick(rng) % 3 ? (uint32_t)(pick(rng) % 1000)
                                                 : INTERP_ARCHIVE_VERTICES - 1 - (uint32_t)(pick(rng) % 8);
            InterpPendingPrim &e = Entry(pick(rng) % 2, first > INTERP_ARCHIVE_VERTICES - 3 ? 0 : first, xy);
            e.first_vertex = first;
            e.vertex_count = (uint8_t)(pick(rng) % 9);
            e.index_count = (uint8_t)(pick(rng) % 9);
            e.key_x = (int16_t)(pick(rng) % 2);
            for (int i = 0; i < INTERP_MAX_VERTICES; ++i) {
                e.indices[i] = (uint8_t)(pick(rng) % 8);
                e.position[i] = InterpXY{pick(rng) % 4 ? (float)(pick(rng) % 600) : odd[pick(rng) % 8],
                                         pick(rng) % 4 ? (float)(pick(rng) % 600) : odd[pick(rng) % 8]};
                e.depth[i] = pick(rng) % 4 ? (float)(pick(rng) % 100) : odd[pick(rng) % 8];
            }
            if (pick(rng) % 5 == 0) e.squeeze[pick(rng) % 8] = odd[pick(rng) % 8];
        }
        InterpRefinePending(pick(rng) % 2 ? INTERP_ARCHIVE_VERTICES : 800);
        InterpRefinePending(0xFFFFFFFFu);
        // Every entry that lies inside the archive was taken once.
        for (uint32_t k = 0; k < g_interp_batch.pending_count; ++k) {
            const InterpPendingPrim &e = g_interp_batch.pending[k];
            const uint32_t n = e.vertex_count < 6 ? e.vertex_count : 6;
            ASSERT_EQ(e.refined, e.first_vertex + n <= (uint32_t)INTERP_ARCHIVE_VERTICES ? 1 : 0) << k;
        }
    }
}

TEST_F(InterpRefine, ProbeLogsTheFinalPlaceWithTheFoundVertexBits) {
    setenv("NUBO_INTERP_PROBE", "-1,0,0,100", 1);
    InterpRereadProbeForTest();
    Recorded(0, 100, 100, 4, 0);
    Recorded(0, 201, 100, -2, 6);
    Entry(0, 0, kTriangle);
    kvtest::LogCapture log;
    InterpRefinePending(3);
    ASSERT_EQ(log.Count("[probe] f=10 "), 1);
    const std::string &line = kvtest::LogCapture::Lines().back();
    EXPECT_NE(line.find(" fl=3 ghost-final"), std::string::npos) << line;
    EXPECT_NE(line.find(" (100.0,100.0|104.0,100.0)"), std::string::npos) << line;
}

// --- ghosts through the recording (the batch fixture of the recording test:
// vertices staged at the batch cursors and pushed, a target marked present) ---

SDL_GPUTexture *const kFakeTarget = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);

// Two buffers of the game's primitive area: a primitive sits at another
// address every frame.
uint32_t g_area[2][128];
const void *Key(uint32_t frame, uint32_t prim) { return &g_area[frame & 1][prim]; }

class InterpGhosts : public ::testing::Test {
public:
    void SetUp() override {
        for (const char *name : {"NUBO_INTERP_GHOSTS", "NUBO_INTERP_STATS", "NUBO_INTERP_PROBE", "NUBO_INTERP_FIELD"})
            unsetenv(name);
        InterpRereadSwitchesForTest();
        InterpRereadFieldForTest();
        InterpRereadProbeForTest();
        Nubo_GpuSetFrameInterpolation(1);
        InterpResetAll();
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        InterpSetCountersForTest(0, 10);
        g_interp.target = kFakeTarget;
        g_interp.target_scale = 1;
        Area(0, 0, 1023, 511);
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
        for (const char *name : {"NUBO_INTERP_GHOSTS", "NUBO_INTERP_STATS", "NUBO_INTERP_PROBE"}) unsetenv(name);
        InterpRereadSwitchesForTest();
        InterpRereadProbeForTest();
        g_interp.target = nullptr;
        g_interp.target_scale = 0;
        Nubo_GpuSetFrameInterpolation(0);
        EmptyBatch();
        g_interp_batch.pending_count = 0;
    }
    static void Area(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ox = 0, int32_t oy = 0) {
        g_draw.area_left = left;
        g_draw.area_top = top;
        g_draw.area_right = right;
        g_draw.area_bottom = bottom;
        g_draw.offset_x = ox;
        g_draw.offset_y = oy;
    }
    static void EmptyBatch() {
        g_batch.vertex_count = g_batch.index_count = 0;
        g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        g_interp.committed = g_interp.committed_indices = 0;
    }
    // The frame's batch is flushed and queued, then the next frame begins
    // (its sync refines and discards the queued work).
    static void NextFrame() {
        InterpQueueBatch(g_batch.vertices, g_batch.vertex_count, g_batch.indices, g_batch.index_count, nullptr, 0,
                         nullptr, nullptr, 0);
        g_batch.vertex_count = g_batch.index_count = 0;
        g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        Nubo_GpuBeginInterpolationFrame();
    }
    // An opaque quad at (x, y) pushed as the decoder does; answers its first
    // batch index (also its archive index).
    static uint32_t Push(const void *key, float x, float y, float side = 10, uint16_t clut = 0xFFFF) {
        const uint32_t first = g_batch.vertex_cursor, base = g_batch.vertex_count;
        const float xs[4] = {x, x + side, x, x + side}, ys[4] = {y, y, y + side, y + side};
        for (uint32_t i = 0; i < 4; ++i) {
            PsxVertex &v = g_batch.vertices[first + i];
            v = PsxVertex{};
            v.x = (int16_t)xs[i];
            v.y = (int16_t)ys[i];
            v.page_attr = clut == 0xFFFF ? PAGE_ATTR_UNTEXTURED : 0x0005;
            v.clut = clut;
            v.r = v.g = v.b = 128;
            v.a = 255;
            v.precise_depth = -1.0f;
            g_batch.depth_mirror[first + i] = -1.0f;
        }
        static const uint32_t kQuad[6] = {0, 1, 2, 1, 3, 2};
        for (uint32_t k = 0; k < 6; ++k) g_batch.indices[g_batch.index_cursor + k] = base + kQuad[k];
        g_current_packet = (uint64_t *)key;
        InterpPushPrim(4, 6);
        return first;
    }
    static const PsxVertex &Mid(uint32_t index) { return g_interp_batch.archive[index]; }
    static const PsxVertex &Real(uint32_t index) { return g_batch.vertices[index]; }
    static uint32_t Ghosts() { return g_interp.stats.count[INTERP_CLASS_GHOST]; }
};

// Frame 11 draws n quads tagged 0x100 + i; frame 12 draws only those for
// which keep(i) holds.
template <typename Keep> void VanishScene(uint32_t n, Keep keep) {
    for (uint32_t i = 0; i < n; ++i) Nubo_GpuTagPrimitive(Key(11, i), 0x100 + i, 0);
    InterpGhosts::NextFrame();
    for (uint32_t i = 0; i < n; ++i) InterpGhosts::Push(Key(11, i), (float)(i % 10) * 30, (float)(i / 10) * 30);
    for (uint32_t i = 0; i < n; ++i)
        if (keep(i)) Nubo_GpuTagPrimitive(Key(12, i), 0x100 + i, 0);
    InterpGhosts::NextFrame();
    for (uint32_t i = 0; i < n; ++i)
        if (keep(i)) InterpGhosts::Push(Key(12, i), (float)(i % 10) * 30, (float)(i / 10) * 30);
}

TEST_F(InterpGhosts, MoreThanHalfVanishedIsACutWithoutGhosts) {
    struct Case {
        const char *what;
        uint32_t vanished;
        const char *ghosts; // NUBO_INTERP_GHOSTS, null unset
        int32_t cut;
        uint32_t drawn;
        int log_lines;
    };
    const Case cases[] = {
        {"60 of 100", 60, nullptr, 1, 0, 1},
        {"50 of 100", 50, nullptr, 0, 50, 1},
        {"ghosts off", 60, "0", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        setenv("NUBO_INTERP_STATS", "1", 1);
        if (c.ghosts) setenv("NUBO_INTERP_GHOSTS", c.ghosts, 1);
        InterpRereadSwitchesForTest();
        kvtest::LogCapture log;
        VanishScene(100, [&](uint32_t i) { return i >= c.vanished; });
        EXPECT_EQ(g_interp.ghost_cut, c.cut);
        EXPECT_EQ(Ghosts(), c.drawn);
        EXPECT_EQ(g_batch.vertex_count, (100 - c.vanished + c.drawn) * 4);
        char line[96];
        snprintf(line, sizeof line, "[ghost-build] f=12 order=100 store=400 vanished=%u", c.vanished);
        EXPECT_EQ(log.Count(line), c.log_lines) << line;
        InterpPresentState state = {};
        InterpGetPresentState(&state);
        EXPECT_EQ(state.ghost_cut, c.cut) << "what the presenter reads";
    }
}

TEST_F(InterpGhosts, GhostFollowsItsPredecessorHalfAMotionOnAndOffscreenInTheRealFrame) {
    // Frames 11 and 12 draw A B C D E, moved by (8, 2) in 12; frame 13 draws
    // B D E. A preceded every survivor: it follows the frame's first
    // primitive; C follows B.
    const float x[5] = {0, 40, 80, 120, 160};
    for (uint32_t frame = 11; frame <= 13; ++frame) {
        for (uint32_t i = 0; i < 5; ++i)
            if (frame < 13 || i % 2 == 1 || i == 4) Nubo_GpuTagPrimitive(Key(frame, i), 0x200 + i, 0);
        NextFrame();
        if (frame == 13) break;
        for (uint32_t i = 0; i < 5; ++i) Push(Key(frame, i), x[i] + (frame == 12 ? 8 : 0), frame == 12 ? 2 : 0);
    }
    setenv("NUBO_INTERP_PROBE", "-1,0,0,100", 1);
    InterpRereadProbeForTest();
    kvtest::LogCapture log;
    EXPECT_EQ(Push(Key(13, 1), 48, 2), 0u);
    EXPECT_EQ(Push(Key(13, 3), 128, 2), 12u);
    Push(Key(13, 4), 168, 2);
    EXPECT_EQ(Ghosts(), 2u);
    EXPECT_DOUBLE_EQ(g_interp.stats.area[INTERP_CLASS_GHOST], 200.0);
    // Archive: B 0-3, A 4-7, C 8-11, D 12-15, E 16-19.
    const float ghost_x[2] = {0 + 8 + 4, 80 + 8 + 4};
    for (uint32_t g = 0; g < 2; ++g) {
        const uint32_t at = 4 + g * 4;
        EXPECT_FLOAT_EQ(Mid(at).precise_x, ghost_x[g]) << g;
        EXPECT_FLOAT_EQ(Mid(at).precise_y, 3.0f) << g;
        EXPECT_FLOAT_EQ(Mid(at + 3).precise_x, ghost_x[g] + 10) << g;
        EXPECT_EQ(Mid(at).precise_depth, 1.0f);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Real(at + i).x, -2048);
            EXPECT_EQ(Real(at + i).y, -2048);
            EXPECT_EQ(Real(at + i).precise_depth, -1.0f);
        }
    }
    EXPECT_EQ(Mid(16).x, 168) << "E after D";
    EXPECT_EQ(g_batch.indices[6], 4u) << "A's indices point at its own vertices";
    // Kind-0 entries with the positions of the last draw.
    ASSERT_EQ(g_interp_batch.pending_count, 2u);
    EXPECT_EQ(g_interp_batch.pending[0].kind, 0);
    EXPECT_EQ(g_interp_batch.pending[0].first_vertex, 4u);
    EXPECT_EQ(g_interp_batch.pending[0].position[0].x, 8.0f);
    EXPECT_EQ(g_interp_batch.pending[1].first_vertex, 8u);
    EXPECT_EQ(log.Count(" ghost "), 2);
    // Drawn once: the chains are used up.
    Push(Key(13, 1), 48, 2);
    EXPECT_EQ(Ghosts(), 2u);
}

TEST_F(InterpGhosts, GhostCopiesChangeOnlyTheirPlaceDepthAndClutRow) {
    // A, drawn in frames 11 and 12 (moved by (6, -4)) and gone in 13, is
    // redrawn after B. Every byte of its vertices is set, so that a word
    // copied from the wrong place or changed by mistake shows. Its vertices
    // stand on a 20-pixel grid, two a row.
    struct Case {
        const char *what;
        uint16_t clut;      // 0xFFFF untextured
        float precise_depth; // of A's vertices, -1 none
        uint32_t n;          // A's vertices: a quad, else one index each
        double area;         // the ghost's in the statistics
    } const cases[] = {
        {"untextured", 0xFFFF, -1.0f, 4, 400.0},
        {"textured", 0x0123, -1.0f, 4, 400.0},
        {"textured, precise", 0x0123, 7.5f, 4, 400.0},
        {"triangle", 0x0123, 7.5f, 3, 200.0},
        {"two triangles", 0xFFFF, -1.0f, 6, 400.0},
        {"five vertices: not measured", 0x0123, 7.5f, 5, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_clut_cache.row = 5;
        g_batch.textured = 0;
        auto push_a = [&](uint32_t frame, float dx, float dy) {
            const uint32_t first = g_batch.vertex_cursor, base = g_batch.vertex_count;
            for (uint32_t i = 0; i < c.n; ++i) {
                PsxVertex &v = g_batch.vertices[first + i];
                unsigned char *bytes = reinterpret_cast<unsigned char *>(&v);
                for (size_t k = 0; k < sizeof v; ++k) bytes[k] = (unsigned char)(0x11 + 13 * k + 7 * i);
                v.x = (int16_t)(100 + dx + (i & 1) * 20);
                v.y = (int16_t)(50 + dy + (i >> 1) * 20);
                v.clut = c.clut;
                v.page_attr = (uint16_t)(c.clut == 0xFFFF ? PAGE_ATTR_UNTEXTURED : 0x0005 | PAGE_ATTR_PRECISE);
                v.a = 255;
                v.exact[3] = 0;
                v.precise_x = (float)v.x + 0.25f;
                v.precise_y = (float)v.y - 0.5f;
                v.precise_depth = c.precise_depth;
                g_batch.depth_mirror[first + i] = 20.0f + (float)i;
            }
            static const uint32_t kQuad[6] = {0, 1, 2, 1, 3, 2};
            const uint32_t ni = c.n == 4 ? 6 : c.n;
            for (uint32_t k = 0; k < ni; ++k)
                g_batch.indices[g_batch.index_cursor + k] = base + (c.n == 4 ? kQuad[k] : k);
            g_current_packet = (uint64_t *)Key(frame, 0);
            InterpPushPrim(c.n, ni);
        };
        for (uint32_t frame = 11; frame <= 13; ++frame) {
            if (frame < 13) Nubo_GpuTagPrimitive(Key(frame, 0), 0x400, 0);
            Nubo_GpuTagPrimitive(Key(frame, 1), 0x401, 0);
            NextFrame();
            if (frame < 13) push_a(frame, frame == 12 ? 6.0f : 0.0f, frame == 12 ? -4.0f : 0.0f);
            Push(Key(frame, 1), 300, 300);
        }
        ASSERT_EQ(Ghosts(), 1u);
        const InterpRecord &r = g_interp_pairs[InterpAddrLookup(INTERP_TABLE_TAGS, (uint64_t)(uintptr_t)Key(12, 0))->slot];
        ASSERT_EQ(r.store_frame, 12u);
        const PsxVertex *stored = &g_interp_batch.store[0][r.store_first];
        const bool textured = c.clut != 0xFFFF;
        for (uint32_t i = 0; i < c.n; ++i) {
            SCOPED_TRACE(i);
            PsxVertex real = stored[i], mid = stored[i];
            real.x = real.y = -2048;
            real.precise_x = real.precise_y = -2048.0f;
            real.precise_depth = -1.0f;
            mid.precise_x = r.position[i].x + 3.0f;
            mid.precise_y = r.position[i].y - 2.0f;
            mid.precise_depth = r.position[i].w > 0.0f ? r.position[i].w : 1.0f;
            if (textured) real.plane_b[3] = mid.plane_b[3] = 5;
            EXPECT_EQ(memcmp(&Real(4 + i), &real, sizeof real), 0);
            EXPECT_EQ(memcmp(&Mid(4 + i), &mid, sizeof mid), 0);
            EXPECT_EQ(g_batch.depth_mirror[4 + i], -1.0f);
            EXPECT_EQ(g_interp_batch.depth[4 + i], r.depth[i]);
            EXPECT_EQ(stored[i].u, (uint16_t)(((0x11 + 13 * 4 + 7 * i) & 0xFF) | ((0x11 + 13 * 5 + 7 * i) & 0xFF) << 8))
                << "the store holds the pushed vertex";
        }
        EXPECT_EQ(g_batch.textured, textured ? 1 : 0);
        EXPECT_EQ(g_interp.stats.area[INTERP_CLASS_GHOST], c.area) << "inside the area";
    }
}

TEST_F(InterpGhosts, GhostIndicesAreItsStoredListAfterTheBatchVertices) {
// A (a quad) vanishes in frame 13 and is redrawn after B; its stored
// index list is set by each case. An index naming no stored vertex
// keeps the ghost from being drawn; bytes past the list's length do not
// count. Exactly the list's words go into the batch.
struct Case {
    const char *what;
    uint8_t count;
    uint8_t list[6];
    bool drawn;
} const cases[] = {
    {"two triangles", 6, {0, 1, 2, 1, 3, 2}, true},
    {"one triangle", 3, {3, 2, 1, 9, 9, 9}, true},
    {"four", 4, {0, 3, 3, 1, 200, 4}, true},
    {"five", 5, {1, 1, 2, 2, 3, 4}, true},
    {"one", 1, {2, 4, 4, 4, 4, 4}, true},
    {"none", 0, {4, 4, 4, 4, 4, 4}, true},
    {"the fourth vertex is the last", 6, {0, 1, 2, 1, 3, 4}, false},
    {"far past the vertices", 3, {0, 255, 1, 0, 0, 0}, false},
    {"first index past them", 2, {4, 0, 0, 0, 0, 0}, false},
};
for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (uint32_t frame = 11; frame <= 13; ++frame) {
        if (frame < 13) Nubo_GpuTagPrimitive(Key(frame, 0), 0x500, 0);
        Nubo_GpuTagPrimitive(Key(frame, 1), 0x501, 0);
        NextFrame();
        if (frame < 13) {
            Push(Key(frame, 0), 10, 10);
            Push(Key(frame, 1), 100, 10);
        }
    }
        InterpRecord &a = g_interp_pairs[InterpAddrLookup(INTERP_TABLE_TAGS, (uint64_t)(uintptr_t)Key(12, 0))->slot];
        ASSERT_EQ(a.store_vertices, 4);
        a.store_indices = c.count;
        memcpy(a.store_index_list, c.list, sizeof c.list);
        for (uint32_t k = 6; k < 16; ++k) g_batch.indices[k] = 0xDEADBEEF;
        Push(Key(13, 1), 100, 10);
        ASSERT_EQ(Ghosts(), c.drawn ? 1u : 0u);
        EXPECT_EQ(g_batch.vertex_count, c.drawn ? 8u : 4u);
        EXPECT_EQ(g_batch.index_count, 6u + (c.drawn ? c.count : 0u));
        const uint32_t written = c.drawn ? c.count : 0;
        for (uint32_t k = 0; k < written; ++k) EXPECT_EQ(g_batch.indices[6 + k], 4u + c.list[k]) << k;
        for (uint32_t k = 6 + written; k < 16; ++k) EXPECT_EQ(g_batch.indices[k], 0xDEADBEEFu) << k;
    }
}

TEST_F(InterpGhosts, OnlyGhostsOfTheSameDrawingAreaLayoutAreDrawn) {
    // Stored under a 320 x 240 area at (0, 0) with offset (0, 0).
    struct Case {
        const char *what;
        int32_t left, top, right, bottom, ox, oy;
        uint32_t drawn;
    };
    const Case cases[] = {
        {"same area", 0, 0, 319, 239, 0, 0, 1},
        {"the other buffer, same layout", 0, 256, 319, 495, 0, 256, 1},
        {"offset moved", 0, 0, 319, 239, 4, 0, 0},
        {"narrower area", 0, 0, 299, 239, 0, 0, 0},
        {"lower area", 0, 0, 319, 199, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Area(0, 0, 319, 239);
        for (uint32_t i = 0; i < 3; ++i) Nubo_GpuTagPrimitive(Key(11, i), 0x300 + i, 0);
        NextFrame();
        for (uint32_t i = 0; i < 3; ++i) Push(Key(11, i), 30.0f * i, 0);
        Nubo_GpuTagPrimitive(Key(12, 0), 0x300, 0);
        Nubo_GpuTagPrimitive(Key(12, 2), 0x302, 0);
        NextFrame();
        Area(c.left, c.top, c.right, c.bottom, c.ox, c.oy);
        Push(Key(12, 0), 0, 0);
        EXPECT_EQ(Ghosts(), c.drawn);
        EXPECT_EQ(g_interp_batch.pending_count, c.drawn);
    }
}

TEST_F(InterpGhosts, FootprintStampsTheCoverageGridWhereTheGhostNowStands) {
    // B (24 x 24) moves by (16, 8) from frame 11 to 12 and vanishes in 13:
    // its footprint is its frame-12 quad moved on by the full motion, from
    // the drawing area's corner (offset 8 - left 0, offset 0 - top 0):
    // x 120..144, y 16..40; the cells whose centres lie inside are columns
    // 15..17 (centres 124, 132, 140) and rows 2..4 (20, 28, 36).
    Area(0, 0, 1023, 511, 8, 0);
    for (uint32_t frame = 11; frame <= 13; ++frame) {
        Nubo_GpuTagPrimitive(Key(frame, 0), 0x400, 0);
        if (frame < 13) Nubo_GpuTagPrimitive(Key(frame, 1), 0x401, 0);
        if (frame == 13) {
            Nubo_GpuTagPrimitive(Key(frame, 5), 0x405, 0);
            Nubo_GpuTagPrimitive(Key(frame, 6), 0x406, 0);
        }
        NextFrame();
        if (frame == 13) break;
        Push(Key(frame, 0), 0, 300);
        Push(Key(frame, 1), frame == 11 ? 80 : 96, frame == 11 ? 0 : 8, 24);
    }
    std::vector<std::pair<int, int>> stamped;
    for (int row = 0; row < INTERP_COVER_ROWS; ++row)
        for (int column = 0; column < INTERP_COVER_COLUMNS; ++column)
            if (g_interp_coverage[row][column] == 13) stamped.push_back({column, row});
    const std::vector<std::pair<int, int>> expected = {{15, 2}, {16, 2}, {17, 2}, {15, 3}, {16, 3},
                                                       {17, 3}, {15, 4}, {16, 4}, {17, 4}};
    EXPECT_EQ(stamped, expected);
    // A new primitive standing there replaces the ghost in the midpoint; one
    // beside it is shown.
    Push(Key(13, 0), 0, 300);
    EXPECT_EQ(Ghosts(), 1u);
    const uint32_t there = Push(Key(13, 5), 112, 16, 24), beside = Push(Key(13, 6), 300, 16, 24);
    EXPECT_EQ(g_interp.stats.count[INTERP_CLASS_REPLACED], 1u);
    EXPECT_EQ(Mid(there).x, -2048) << "drawn in the real frame only";
    EXPECT_EQ(Real(there).x, 112);
    EXPECT_EQ(g_interp.stats.count[INTERP_CLASS_NEW], 1u);
    EXPECT_EQ(Mid(beside).x, 300);
}

// A square footprint stamps exactly the cells whose centres (8c + 4) lie on
// or inside it: runs of columns of every length past the first few, edges on
// and just inside the outer centres, and squares cut by the grid's sides.
TEST_F(InterpGhosts, FootprintStampsEachCellWhoseCentreItCoversUpToTheGridSides) {
    struct Case {
        float x, y, side;
        int32_t first_column, last_column, first_row, last_row;
        int32_t offset_x; // the drawing offset: the footprint stands this far right
    };
    const Case cases[] = {
        {4, 4, 48, 0, 6, 0, 6, 0},            // centres on the edges; seven columns
        {5, 5, 46, 1, 5, 1, 5, 0},            // edges just inside the outer centres
        {0, 100, 120, 0, 14, 12, 27, 0},      // fifteen columns
        {28, 28, 8, 3, 4, 3, 4, 0},           // two columns
        {36, 36, 2, 4, 4, 4, 4, 0},           // one cell
        {-20, -20, 37, 0, 1, 0, 1, 0},        // cut at the top left
        {1004, 492, 18, 125, 127, 61, 63, 0}, // up to the last column and row
        {900, 300, 100, 125, 127, 37, 49, 100}, // cut at the right side (1000 to 1100)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " side " << c.side << " offset " << c.offset_x);
        SetUp();
        Area(0, 0, 1023, 511, c.offset_x);
        for (uint32_t frame = 11; frame <= 13; ++frame) {
            Nubo_GpuTagPrimitive(Key(frame, 0), 0x400, 0);
            if (frame < 13) Nubo_GpuTagPrimitive(Key(frame, 1), 0x401, 0);
            NextFrame();
            if (frame == 13) break;
            Push(Key(frame, 0), 600, 300);
            Push(Key(frame, 1), c.x, c.y, c.side);
        }
        const uint16_t mark = InterpCoverMark();
        std::vector<std::pair<int, int>> stamped, expected;
        for (int row = 0; row < INTERP_COVER_ROWS; ++row)
            for (int column = 0; column < INTERP_COVER_COLUMNS; ++column) {
                if (g_interp_coverage[row][column] == mark) stamped.push_back({column, row});
                if (column >= c.first_column && column <= c.last_column && row >= c.first_row && row <= c.last_row)
                    expected.push_back({column, row});
            }
        EXPECT_EQ(stamped, expected);
    }
}

TEST_F(InterpGhosts, CoverageGridIsClearedWhenTheLowBitsOfTheFrameAreZeroOrOne) {
    struct Case {
        uint32_t before; // the frame that ends
        bool cleared;
    };
    const Case cases[] = {{0x1FFFF, true}, {0x20000, true}, {0x20001, false}, {0xFFFFFFFE, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        SetUp();
        InterpSetCountersForTest(0, c.before);
        for (auto &row : g_interp_coverage)
            for (uint16_t &cell : row) cell = 1;
        NextFrame();
        EXPECT_EQ(g_interp_coverage[63][127], c.cleared ? 0 : 1);
        EXPECT_EQ(g_interp_coverage[0][0], c.cleared ? 0 : 1);
    }
    // Past the wrap the number restarts at 1: cleared.
    SetUp();
    InterpSetCountersForTest(0, 0xFFFFFFFF);
    for (auto &row : g_interp_coverage)
        for (uint16_t &cell : row) cell = 1;
    NextFrame();
    EXPECT_EQ(g_interp.frame_number, 1u);
    EXPECT_EQ(g_interp_coverage[5][5], 0);
}

} // namespace
