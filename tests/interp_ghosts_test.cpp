// Ghosts and the pending list without a GPU device: pending entries are
// written straight into the list over a vertex field filled by hand, and
// their refinement is read back from the archive (the midpoint picture's
// geometry), the field and the midpoint depth map.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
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

} // namespace
