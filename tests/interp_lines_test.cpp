// Lines while 60 Hz interpolation is active, without a device: a fixture
// marks a target present at the current scale, tags line packets as the game
// does and hands the commands to the line drawing, then reads the batch (real
// frame) and archive (midpoint) quads, the line records and the pair records.
// Pairing table, pictures by flags, segment quad corners, own motion, the
// ghost-coverage test, the full list, the outline step, trim and compaction,
// and a seeded fuzz of bad polylines.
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
#include "test_util.h"

namespace {

SDL_GPUTexture *const kFakeTarget = reinterpret_cast<SDL_GPUTexture *>(&g_interp_lines);
const int16_t kOff = -2048; // offscreen position of a hidden copy

uint32_t Pos(int32_t x, int32_t y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; }

// A flat line or polyline command through the given points, ending with a
// terminator when it is a polyline of three or more points.
std::vector<uint64_t> Line(const std::vector<std::pair<int32_t, int32_t>> &points, uint32_t colour = 0x00FFFFFF) {
    std::vector<uint64_t> items;
    items.push_back((points.size() > 2 ? 0x48000000u : 0x40000000u) | colour);
    for (const auto &p : points) items.push_back(Pos(p.first, p.second));
    if (points.size() > 2) items.push_back(0x55555555u);
    return items;
}

// Two buffers of the game's packet area: a line sits at another address
// every frame.
uint64_t g_area[2][64][16];
uint64_t *Key(int32_t frame, int32_t line) { return g_area[frame & 1][line]; }

class InterpLines : public ::testing::Test {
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
        g_draw.dither = 0;
        g_interp.stats = InterpFrameStats{};
        g_interp.ghost_cut = 0;
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
        g_interp_lines.count = 0;
        g_interp_lines.building = -1;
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
    // The frame's batch is queued and done with; the next frame begins.
    static void NextFrame() {
        Commit();
        InterpMidpointSync(INTERP_SYNC_FRAME);
        Nubo_GpuBeginInterpolationFrame();
    }
    // The open batch is flushed and queued for the midpoint picture.
    static void Commit() {
        InterpQueueBatch(g_batch.vertices, g_batch.vertex_count, g_batch.indices, g_batch.index_count, nullptr, 0,
                         nullptr, nullptr, 0);
        g_batch.vertex_count = g_batch.index_count = 0;
        g_batch.vertex_cursor = g_batch.index_cursor = 0;
        g_batch.primitive_count = 0;
        InterpTrimPendingLists();
    }
    // Draws a line command from the packet at key; answers its first batch
    // index (also its archive index while nothing is committed).
    static uint32_t Draw(uint64_t *key, std::vector<uint64_t> items) {
        const uint32_t first = g_batch.vertex_cursor;
        EXPECT_LE(items.size(), 16u);
        memcpy(key, items.data(), std::min<size_t>(items.size(), 16) * sizeof(uint64_t));
        g_current_packet = key;
        EXPECT_EQ(DrawLinePrim(key, (int32_t)items.size(), (uint32_t)(items[0] >> 24)), (int32_t)items.size());
        EXPECT_EQ(g_line_state, 0) << "back to 0 after the line";
        EXPECT_EQ(g_interp_lines.building, -1);
        return first;
    }
    // Tags the line's packet of the next frame and begins that frame.
    static void TagAndBegin(int32_t frame, uint64_t tag, int32_t flags, int32_t line = 0) {
        Nubo_GpuTagPrimitive(Key(frame, line), tag, flags);
        NextFrame();
    }
    static const PsxVertex &Mid(uint32_t index) { return g_interp_batch.archive[g_interp.committed + index]; }
    static const PsxVertex &Real(uint32_t index) { return g_batch.vertices[index]; }
};

using Points = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(InterpLines, PairingTable) {
    struct Case {
        const char *what;
        int32_t dx, dy;
        bool polygon_before; // the tag drew a quad in the previous frame
        int32_t kind;        // of the line record: 0 paired, 1 unpaired
        float mid_x0, mid_y0;
    };
    const Case cases[] = {
        {"moved 160 in x", 160, 0, false, 0, 80, 100},
        {"moved 161 in x", 161, 0, false, 1, 161, 100},
        {"moved 160 in y", 0, 160, false, 0, 0, 180},
        {"moved 161 in y", 0, -161, false, 1, 0, -61},
        {"a quad of the same tag", 0, 0, true, 1, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TagAndBegin(1, 0xC0DE, 0);
        if (c.polygon_before) {
            // A quad drawn from the same packet: key 4, not a line's.
            PsxVertex *v = &g_batch.vertices[g_batch.vertex_cursor];
            for (int i = 0; i < 4; ++i) {
                v[i] = PsxVertex{};
                v[i].x = (int16_t)(i & 1 ? 50 : 0);
                v[i].y = (int16_t)(i & 2 ? 110 : 100);
                v[i].page_attr = PAGE_ATTR_UNTEXTURED;
                v[i].clut = 0xFFFF;
                v[i].a = 255;
            }
            const uint32_t quad[6] = {0, 1, 2, 1, 3, 2};
            for (int k = 0; k < 6; ++k) g_batch.indices[g_batch.index_cursor + k] = g_batch.vertex_count + quad[k];
            g_current_packet = Key(1, 0);
            InterpPushPrim(4, 6);
        } else {
            Draw(Key(1, 0), Line({{0, 100}, {50, 100}}));
        }
        TagAndBegin(2, 0xC0DE, 0);
        const uint32_t before = g_interp_lines.count;
        Draw(Key(2, 0), Line({{c.dx, 100 + c.dy}, {50 + c.dx, 100 + c.dy}}));
        ASSERT_EQ(g_interp_lines.count, before + 1);
        const InterpOutline &o = g_interp_lines.lines[before];
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.point_count, 2);
        EXPECT_EQ(o.midpoint[0].x, c.mid_x0);
        EXPECT_EQ(o.midpoint[0].y, c.mid_y0);
        EXPECT_EQ(o.real[1].x, (float)(50 + c.dx));
        EXPECT_EQ(o.end_vertex - o.first_vertex, 4u);
        const InterpRecord &r = g_interp_pairs[InterpAddrLookup(INTERP_TABLE_TAGS, (uint64_t)(uintptr_t)Key(2, 0))->slot];
        EXPECT_EQ(r.vertex_count, 0x102u) << "a line's key";
        EXPECT_EQ(r.motion_frame, c.kind == 0 ? g_interp.frame_number : 0u);
        EXPECT_EQ(r.position[0].x, (float)c.dx);
    }
    // And a quad drawn after a line of its tag does not pair with it.
    SetUp();
    TagAndBegin(1, 0xC0DF, 0);
    Draw(Key(1, 0), Line({{0, 100}, {50, 100}}));
    TagAndBegin(2, 0xC0DF, 0);
    PsxVertex *v = &g_batch.vertices[0];
    for (int i = 0; i < 4; ++i) {
        v[i] = PsxVertex{};
        v[i].page_attr = PAGE_ATTR_UNTEXTURED;
        v[i].x = (int16_t)(i & 1 ? 50 : 0);
        v[i].y = 100;
    }
    for (int k = 0; k < 4; ++k) g_batch.indices[k] = (uint32_t)k;
    g_current_packet = Key(2, 0);
    InterpPushPrim(4, 4);
    EXPECT_EQ(g_interp.stats.count[INTERP_CLASS_MISMATCH], 1u);
    EXPECT_EQ(g_interp.pairs, 0u);
}

TEST_F(InterpLines, SegmentQuadCorners) {
    struct Case {
        const char *what;
        int32_t x0, y0, x1, y1;
        int16_t x[4], y[4];
    };
    const Case cases[] = {
        {"flat, left to right", 0, 0, 9, 3, {0, 0, 10, 10}, {0, 1, 3, 4}},
        {"flat, right to left", 9, 3, 0, 0, {10, 10, 0, 0}, {3, 4, 0, 1}},
        {"steep, downwards", 2, 0, 4, 10, {2, 3, 4, 5}, {0, 0, 11, 11}},
        {"steep, upwards", 4, 10, 2, 0, {4, 5, 2, 3}, {11, 11, 0, 0}},
        {"diagonal is flat", 0, 0, 5, 5, {0, 0, 6, 6}, {0, 1, 5, 6}},
        {"equal x, one point", 7, 7, 7, 7, {7, 7, 8, 8}, {7, 8, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_draw.offset_x = 100; // quads are in drawing coordinates
        g_draw.offset_y = 50;
        TagAndBegin(1, 0x5E6, 0);
        // A shaded line: each end keeps its colour.
        const std::vector<uint64_t> items = {0x50102030, Pos(c.x0, c.y0), 0x00405060, Pos(c.x1, c.y1)};
        const uint32_t at = Draw(Key(1, 0), items);
        ASSERT_EQ(g_batch.vertex_count, 4u) << "one quad";
        ASSERT_EQ(g_batch.index_count, 6u);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const PsxVertex &q = Real(at + (uint32_t)k);
            EXPECT_EQ(q.x, c.x[k]);
            EXPECT_EQ(q.y, c.y[k]);
            EXPECT_EQ(q.precise_x, (float)c.x[k]);
            EXPECT_EQ(q.precise_depth, -1.0f);
            EXPECT_EQ(q.clut, 0xFFFF);
            EXPECT_EQ(q.page_attr & PAGE_ATTR_UNTEXTURED, PAGE_ATTR_UNTEXTURED);
            EXPECT_EQ(q.r, k < 2 ? 0x30 : 0x60);
            EXPECT_EQ(q.b, k < 2 ? 0x10 : 0x40);
            EXPECT_EQ(q.a, 255);
            EXPECT_EQ(Mid(at + (uint32_t)k).x, c.x[k]) << "seen in both pictures";
        }
        const uint32_t want[6] = {0, 1, 2, 1, 3, 2};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(g_batch.indices[k], want[k]);
    }
}

TEST_F(InterpLines, PolylineIsOneQuadPerSegment) {
    TagAndBegin(1, 0x901, 0);
    const uint32_t at = Draw(Key(1, 0), Line({{0, 0}, {30, 0}, {30, 40}, {0, 40}}, 0x000080));
    EXPECT_EQ(g_batch.vertex_count, 12u);
    ASSERT_EQ(g_interp_lines.count, 1u);
    EXPECT_EQ(g_interp_lines.lines[0].first_vertex, at);
    EXPECT_EQ(g_interp_lines.lines[0].end_vertex, at + 12);
    EXPECT_EQ(g_interp_lines.lines[0].point_count, 4);
    EXPECT_EQ(g_interp_lines.lines[0].kind, 1) << "new: this frame's positions";
    EXPECT_EQ(Real(at + 4).x, 30) << "the steep middle segment";
    EXPECT_EQ(Real(at + 5).x, 31);
    EXPECT_EQ(Real(at + 6).y, 41);
    EXPECT_EQ(g_interp.tracked_primitives, 1u);
    // Seven vertices are too many to track: spans, no record.
    TagAndBegin(2, 0x902, 0);
    Draw(Key(2, 0), Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    EXPECT_EQ(g_interp_lines.count, 0u);
    EXPECT_EQ(g_interp.tracked_primitives, 0u);
}

// Each tracked line shows in the pictures its flags call for; an untracked
// one in both.
TEST_F(InterpLines, PicturesByFlags) {
    struct Case {
        const char *what;
        bool tagged;
        int32_t flags_before, flags; // -1: not drawn in the previous frame
        bool real, mid;              // shows in the real picture, in the midpoint
        bool record;
    };
    const Case cases[] = {
        {"untracked", false, -1, 0, true, true, false},
        {"paired", true, 0, 0, true, true, true},
        {"unpaired", true, 0, 0, true, true, true},
        {"new", true, -1, 0, true, true, true},
        {"paired, midpoint only", true, 0, 2, false, true, true},
        {"paired, real only", true, 0, 4, true, false, true},
        {"unpaired, real only", true, 0, 4, true, false, false},
        {"new, real only", true, -1, 4, true, false, false},
        {"midpoint only after midpoint only: own motion", true, 2, 2, false, true, false},
        {"midpoint only, no pairing: own motion", true, 0, 10, false, true, false},
        {"new, midpoint only", true, -1, 2, false, true, false},
        {"both bits: neither", true, 0, 6, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const bool unpaired = strncmp(c.what, "unpaired", 8) == 0;
        if (c.tagged) TagAndBegin(1, 0xF1A, c.flags_before < 0 ? 0 : c.flags_before);
        else NextFrame();
        if (c.flags_before >= 0) Draw(Key(1, 0), Line({{10, 10}, {40, 10}}));
        if (c.tagged) TagAndBegin(2, 0xF1A, c.flags);
        else NextFrame();
        const int32_t shift = unpaired ? 300 : 4;
        const uint32_t at = Draw(Key(2, 0), Line({{10 + shift, 10}, {40 + shift, 10}}));
        if (!c.real && !c.mid) {
            EXPECT_EQ(g_batch.vertex_count, 0u);
            continue;
        }
        ASSERT_EQ(g_batch.vertex_count, 4u) << "one quad or one span";
        EXPECT_EQ(Real(at).x != kOff, c.real);
        EXPECT_EQ(Mid(at).x != kOff, c.mid);
        EXPECT_EQ(g_interp_lines.count, c.record ? 1u : 0u);
        EXPECT_EQ(Real(at + 1).y == 11 && c.real, c.real && c.record) << "a quad's second corner is below the first";
    }
}

TEST_F(InterpLines, OwnMotionIsHalfTheMeasuredMotion) {
    TagAndBegin(1, 0x0E1, 0);
    Draw(Key(1, 0), Line({{10, 50}, {30, 50}}));
    TagAndBegin(2, 0x0E1, 0);
    Draw(Key(2, 0), Line({{13, 47}, {33, 47}})); // paired: motion (3, -3)
    TagAndBegin(3, 0x0E1, 2 | 8);
    const uint32_t at = Draw(Key(3, 0), Line({{200, 100}, {220, 100}}));
    // floor(13 + 1.5 + 0.5) = 15, floor(47 - 1.5 + 0.5) = 46: one span.
    ASSERT_EQ(g_batch.vertex_count, 4u);
    EXPECT_EQ(Mid(at).x, 15);
    EXPECT_EQ(Mid(at).y, 46);
    EXPECT_EQ(Mid(at + 1).x, 36);
    EXPECT_EQ(Mid(at + 2).y, 47);
    EXPECT_EQ(Real(at).x, kOff) << "midpoint only";
    EXPECT_EQ(g_interp_lines.count, 0u);
    // The next own-motion draw has no measured motion: its last place.
    TagAndBegin(4, 0x0E1, 2 | 8);
    const uint32_t again = Draw(Key(4, 0), Line({{0, 0}, {20, 0}}));
    EXPECT_EQ(Mid(again).x, 200);
    EXPECT_EQ(Mid(again).y, 100);
}

TEST_F(InterpLines, NewLineOverGhostCoverage) {
    // Points of (0, 0)-(32, 0)-(64, 0) fall in cells 0, 2, 4, 6 and 8 of row 0.
    struct Case {
        const char *what;
        std::vector<int32_t> stamped; // columns of row 0 with this frame's mark
        bool ghosts_off, cut, old_mark;
        bool record;
    };
    const Case cases[] = {
        {"nothing covered", {}, false, false, false, true},
        {"three of five covered", {1, 3}, false, false, false, true},
        {"four of five covered", {1, 3, 5}, false, false, false, false},
        {"a mark of another frame", {1, 3, 5}, false, false, true, true},
        {"ghosts off", {1, 3, 5}, true, false, false, true},
        {"ghosts suppressed", {1, 3, 5}, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.ghosts_off) setenv("NUBO_INTERP_GHOSTS", "0", 1);
        InterpRereadSwitchesForTest();
        TagAndBegin(1, 0x6057, 0);
        g_interp.ghost_cut = c.cut ? 1 : 0;
        for (int32_t col : c.stamped)
            g_interp_coverage[0][col] = (uint16_t)(g_interp.frame_number + (c.old_mark ? 1 : 0));
        Draw(Key(1, 0), Line({{0, 0}, {32, 0}, {64, 0}}));
        EXPECT_EQ(g_interp_lines.count, c.record ? 1u : 0u);
        EXPECT_EQ(Real(0).x, 0) << "drawn in the real picture either way";
        EXPECT_EQ(Mid(0).x, 0) << "and in the midpoint";
        unsetenv("NUBO_INTERP_GHOSTS");
    }
    InterpRereadSwitchesForTest();
}

TEST_F(InterpLines, FullListDropsTheRecordOnceWarnedAndTheLineIsDrawn) {
    kvtest::LogCapture log;
    Nubo_GpuTagPrimitive(Key(1, 1), 0xF012, 0);
    TagAndBegin(1, 0xF011, 0, 0);
    g_interp_lines.count = INTERP_LINE_RECORDS;
    const uint32_t at = Draw(Key(1, 0), Line({{0, 5}, {9, 5}}));
    EXPECT_EQ(g_interp_lines.count, (uint32_t)INTERP_LINE_RECORDS);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_LINES], 1u);
    ASSERT_EQ(g_batch.vertex_count, 4u) << "still drawn, as one span";
    EXPECT_EQ(Real(at + 1).x, 10);
    EXPECT_EQ(Real(at + 1).y, 5);
    Draw(Key(1, 1), Line({{0, 7}, {9, 7}}));
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_LINES], 2u);
    EXPECT_EQ(log.Count("interpolation table lines full at frame 11: entries dropped"), 1);
    g_interp_lines.count = 0;
}

TEST_F(InterpLines, InactiveInterpolationDrawsSpans) {
    for (int32_t scale : {0, 2}) {
        SCOPED_TRACE(scale);
        SetUp();
        TagAndBegin(1, 0x1AC, 0);
        if (scale == 0) g_interp.effective = 0;
        else g_interp.target_scale = 2; // made at another scale
        const uint32_t at = Draw(Key(1, 0), Line({{0, 0}, {9, 0}}));
        EXPECT_EQ(g_interp_lines.count, 0u);
        EXPECT_EQ(g_interp.tracked_primitives, 0u);
        EXPECT_EQ(Real(at + 1).x, 10) << "one span";
        EXPECT_EQ(Real(at + 2).y, 1);
        g_interp.effective = 1;
    }
}

// --- the outline step -------------------------------------------------------------------

class InterpOutlines : public InterpLines {
protected:
    // A paired line (0, 100)-(40, 100) then (20, 100)-(60, 100): midpoint
    // (10, 100)-(50, 100), looked up at its previous positions in grid 0.
    void PairedLine() {
        TagAndBegin(1, 0x0071, 0);
        Draw(Key(1, 0), Line({{0, 100}, {40, 100}}));
        TagAndBegin(2, 0x0071, 0);
        Draw(Key(2, 0), Line({{20, 100}, {60, 100}}));
        ASSERT_EQ(g_interp_lines.count, 1u);
        ASSERT_EQ(g_interp_lines.lines[0].kind, 0);
    }
    // A new line (200, 200)-(240, 200), looked up in grid 1.
    void NewLine() {
        TagAndBegin(1, 0x0072, 0);
        Draw(Key(1, 0), Line({{200, 200}, {240, 200}}));
        ASSERT_EQ(g_interp_lines.count, 1u);
        ASSERT_EQ(g_interp_lines.lines[0].kind, 1);
    }
    static void Field(int32_t grid, float x, float y, float dx, float dy) {
        InterpFieldInsert(grid, InterpXY{x, y}, 0.0f, g_draw.offset_x, g_draw.offset_y, InterpXY{x + dx, y + dy});
    }
    // Commits the batch and runs the outline step over it.
    static void Refine() {
        const uint32_t w = g_interp.committed + g_batch.vertex_count;
        InterpQueueBatch(g_batch.vertices, g_batch.vertex_count, g_batch.indices, g_batch.index_count, nullptr, 0,
                         nullptr, nullptr, 0);
        ASSERT_EQ(g_interp.committed, w);
        EXPECT_EQ(InterpCompleteLines(w), 1u);
        InterpRefineOutlines(w);
    }
    // The midpoint x of the quad corners at each end (corner 0 and 2).
    static float End(int32_t end) { return g_interp_batch.archive[end * 2].precise_x; }
};

TEST_F(InterpOutlines, PairedLineTakesOnlyHitsNearItsMidpoint) {
    struct Case {
        const char *what;
        float hit_dx;   // the field's motion at (0.5, 100), taken at the point (0, 100)
        float end0;     // midpoint x of the first end's corners
    };
    const Case cases[] = {
        {"no field entry: its recorded midpoint", 0, 10},
        {"a hit within 1.5 of the midpoint", 10.9f, 11},  // 0 + 10.9 -> floor(11.4)
        {"a hit 1.6 off the midpoint", 11.6f, 10},
        {"a hit 1.5 off the midpoint", 11.5f, 12},        // 11.5 -> floor(12.0)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        PairedLine();
        if (c.hit_dx != 0) Field(0, 0.5f, 100, c.hit_dx, 0);
        Refine();
        EXPECT_EQ(End(0), c.end0);
        EXPECT_EQ(g_interp_batch.archive[0].precise_y, 100.0f);
        EXPECT_EQ(g_interp_batch.archive[1].precise_y, 101.0f) << "corners keep their offsets";
        EXPECT_EQ(g_interp_batch.archive[2].precise_x, 51.0f) << "61 - 60 + 50";
        EXPECT_EQ(g_interp_batch.archive[0].precise_depth, 1.0f);
        EXPECT_EQ(g_batch.vertices[0].precise_x, 20.0f) << "the real frame is untouched";
    }
}

TEST_F(InterpOutlines, UnpairedLineMovesOnlyWhenEveryPointIsMatched) {
    struct Case {
        const char *what;
        bool first, second; // field entries near each point
        float second_distance;
        float end0, end1;
    };
    const Case cases[] = {
        {"both points matched", true, true, 0, 205, 245},
        {"one point unmatched: its recorded midpoints", true, false, 0, 200, 240},
        {"a hit at distance 2", true, true, 2.0f, 205, 245},
        {"a hit beyond distance 2 is none", true, true, 2.1f, 200, 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        NewLine();
        if (c.first) Field(1, 200, 200, 5, 0);
        if (c.second) Field(1, 240 + c.second_distance, 200, 5, 0);
        Refine();
        EXPECT_EQ(End(0), c.end0);
        EXPECT_EQ(End(1), c.end1 + 1) << "the right end's corners are one column on";
    }
}

TEST_F(InterpOutlines, PointsSnapToPixelsOnlyAtScaleOne) {
    SDL_GPUTexture *const scaled = g_gpu.scaled_target;
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        SetUp();
        g_gpu.scaled_target = scale > 1 ? kFakeTarget : nullptr;
        g_gpu.scaled_target_scale = scale;
        g_interp.target_scale = (uint32_t)scale;
        PairedLine();
        Field(0, 0.5f, 100, 10.7f, 0.3f); // the point (0, 100) lands at (10.7, 100.3)
        Refine();
        EXPECT_NEAR(End(0), scale == 1 ? 11.0f : 10.7f, 1e-4);
        EXPECT_NEAR(g_interp_batch.archive[0].precise_y, scale == 1 ? 100.0f : 100.3f, 1e-4);
    }
    g_gpu.scaled_target = scaled;
    g_gpu.scaled_target_scale = 0;
}

TEST_F(InterpOutlines, OnlyCompleteLinesWithAllTheirQuadsAreMoved) {
    // A segment too long to draw (dy = 600) leaves its polyline one quad short.
    TagAndBegin(1, 0x0073, 0);
    Draw(Key(1, 0), Line({{0, 300}, {10, 300}, {10, -300}}));
    ASSERT_EQ(g_interp_lines.count, 1u);
    EXPECT_EQ(g_interp_lines.lines[0].end_vertex - g_interp_lines.lines[0].first_vertex, 4u);
    Refine();
    EXPECT_EQ(g_interp_batch.archive[0].precise_depth, -1.0f) << "left at its real place";
}

TEST_F(InterpOutlines, TrimAndCompaction) {
    // A line whose batch is dropped loses its record.
    NewLine();
    InterpTrimPendingLists();
    EXPECT_EQ(g_interp_lines.count, 0u);
    // An outline in the open batch stays tracked after a mid-frame sync, at
    // its new place.
    SetUp();
    Nubo_GpuTagPrimitive(Key(1, 1), 0x0075, 0);
    TagAndBegin(1, 0x0074, 0);
    Draw(Key(1, 0), Line({{0, 0}, {9, 0}})); // committed below
    Commit();
    ASSERT_EQ(g_interp.committed, 4u);
    Draw(Key(1, 1), Line({{200, 200}, {240, 200}}));
    ASSERT_EQ(g_interp_lines.count, 2u);
    EXPECT_EQ(g_interp_lines.lines[1].first_vertex, 4u);
    EXPECT_EQ(InterpCompleteLines(4), 1u);
    InterpMidpointSync(INTERP_SYNC_FRAME); // the sync's compaction
    ASSERT_EQ(g_interp_lines.count, 1u);
    EXPECT_EQ(g_interp_lines.lines[0].first_vertex, 0u);
    EXPECT_EQ(g_interp_lines.lines[0].end_vertex, 4u);
    Field(1, 200, 200, 3, 1);
    Field(1, 240, 200, 3, 1);
    Refine();
    EXPECT_EQ(End(0), 203.0f);
    EXPECT_EQ(g_interp_batch.archive[0].precise_y, 201.0f);
}

// --- bad input --------------------------------------------------------------------------

TEST_F(InterpLines, SeededFuzzOfPolylinesStaysInBounds) {
    std::mt19937 rng(92);
    std::uniform_int_distribution<int> pick(0, 99999);
    static uint64_t items[1200];
    const int32_t wide[] = {-1024, -1023, 1023, 1022, 0, 511, -512, 512};
    uint32_t records = 0;
    for (int frame = 1; frame < 40; ++frame) {
        for (int k = 0; k < 8; ++k) {
            const int32_t flags = pick(rng) % 16;
            Nubo_GpuTagPrimitive(Key(frame, k), 0x700 + (uint64_t)(pick(rng) % 12), flags);
        }
        NextFrame();
        g_draw.offset_x = pick(rng) % 5 - 2;
        for (int k = 0; k < 8; ++k) {
            // The batch and the archive are left room for one more line.
            if (g_interp.committed + g_batch.vertex_count > 100000) {
                Commit();
                InterpMidpointSync(INTERP_SYNC_FRAME);
            }
            // Up to 1,000 vertices in a small box, or a few anywhere in range;
            // terminators anywhere.
            const bool big = pick(rng) % 4 == 0;
            const int32_t n = big ? 1 + pick(rng) % 1000 : 1 + pick(rng) % 8;
            const bool gouraud = pick(rng) % 2;
            int32_t left = 0;
            items[left++] = (gouraud ? 0x58000000u : 0x48000000u) | (uint32_t)pick(rng);
            for (int32_t i = 0; i < n && left < 1190; ++i) {
                if (gouraud && i > 0) items[left++] = (uint32_t)pick(rng) * 2654435761u;
                const int32_t x = big ? pick(rng) % 16 : pick(rng) % 3 ? wide[pick(rng) % 8] : pick(rng) % 2048 - 1024;
                const int32_t y = big ? pick(rng) % 16 : pick(rng) % 3 ? wide[pick(rng) % 8] : pick(rng) % 1024 - 512;
                items[left++] = pick(rng) % 50 == 0 ? 0x50005000u : Pos(x, y);
            }
            if (pick(rng) % 2) items[left++] = 0x55555555u;
            g_current_packet = Key(frame, k);
            const int32_t used = DrawLinePrim(items, left, (uint32_t)(items[0] >> 24));
            ASSERT_GE(used, 1);
            ASSERT_LE(used, left);
            ASSERT_EQ(g_line_state, 0);
            ASSERT_LE(g_interp_lines.count, (uint32_t)INTERP_LINE_RECORDS);
            records = std::max(records, g_interp_lines.count);
            ASSERT_LE(g_batch.vertex_count, (uint32_t)BATCH_MAX_VERTICES);
            if (pick(rng) % 3 == 0) {
                const uint32_t w = g_interp.committed + g_batch.vertex_count;
                Commit();
                InterpRefineOutlines(w);
            }
            if (pick(rng) % 7 == 0) InterpMidpointSync(INTERP_SYNC_FRAME);
        }
    }
    EXPECT_GT(records, 0u) << "tracked lines were drawn";
}

} // namespace
