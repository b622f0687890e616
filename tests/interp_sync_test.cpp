// The midpoint picture's sync on the CPU side, without a device: T-junction
// repair against a neighbour edge placed in the edge index by hand (a table
// of vertices near its middle and its ends, visibility, depth, drawing
// offset, record, thresholds and the switch), the counts of complete work,
// the sync counters and the early-sync warning once per reason, and the
// compaction of the lists and the archive.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "test_util.h"

namespace {

SDL_GPUTexture *const kFakeTarget = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);

class InterpSync : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("NUBO_INTERP_JUNCTIONS");
        InterpSyncRereadSwitchesForTest();
        InterpResetAll();
        InterpSetCountersForTest(0, 20);
        InterpClearFieldStamps();
        g_interp.stats = InterpFrameStats{};
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
        g_interp_lines.count = 0;
        g_interp_lines.building = -1;
        g_interp.committed = g_interp.committed_indices = 0;
        g_batch.vertex_count = 0;
        g_render_config.geometry_correction_applied = g_render_config.precision_effect_applied = 0;
    }
    void TearDown() override {
        unsetenv("NUBO_INTERP_JUNCTIONS");
        InterpSyncRereadSwitchesForTest();
        g_interp.committed = g_interp.committed_indices = 0;
        g_batch.vertex_count = 0;
        g_interp.target = nullptr;
        g_interp.target_scale = 0;
    }
};

// The neighbour: record 1's edge from (0, 0) to (40, 0) in the previous
// frame, (4, 0) to (44, 0) now, (2, 0) to (42, 0) in the midpoint.
void NeighbourEdge(int32_t visible, float depth_a = 0, float depth_b = 0) {
    InterpEdgeInsert({0, 0}, {40, 0}, {4, 0}, {44, 0}, {2, 0}, {42, 0}, depth_a, depth_b, 1, 0, 0, visible);
}

// A junction entry of record 2 with one vertex at archive index 0: its
// previous and current positions, its midpoint half-way between them.
InterpJunctionPrim &Junction(float px, float py, float cx, float cy, int32_t visible, float depth = 0) {
    InterpJunctionPrim &j = g_interp_batch.junctions[g_interp_batch.junction_count++];
    j = InterpJunctionPrim{};
    j.record = 2;
    j.first_vertex = g_interp_batch.junction_count - 1;
    j.vertex_count = 1;
    j.visible = (uint8_t)visible;
    j.previous[0] = {px, py};
    j.current[0] = {cx, cy};
    j.depth[0] = depth;
    const InterpXY mid = {(px + cx) / 2, (py + cy) / 2};
    j.field[0][0] = InterpFieldInsert(0, {px, py}, depth, 0, 0, mid);
    j.field[0][1] = InterpFieldInsert(1, {cx, cy}, depth, 0, 0, mid);
    PsxVertex &v = g_interp_batch.archive[j.first_vertex];
    v = PsxVertex{};
    v.precise_x = mid.x;
    v.precise_y = mid.y;
    v.precise_depth = 1.0f;
    return j;
}

TEST_F(InterpSync, JunctionVerticesMoveOntoTheNeighboursMidpointEdge) {
    struct Case {
        const char *why;
        float px, py, cx, cy;
        int32_t own_visible, edge_visible;
        float base;
        bool moved;
        float mid_x; // where the midpoint lands when moved (y 0)
    } cases[] = {
        {"0.3 px from the middle, the neighbour hidden", 20, 0.3f, 24, 0.3f, 1, 0, 0.75f, true, 22},
        {"0.3 px from the middle, the vertex hidden", 20, 0.3f, 24, 0.3f, 0, 1, 0.75f, true, 22},
        {"0.4 px from the end point", 0.4f, 0.3f, 4.4f, 0.3f, 1, 0, 0.75f, false, 0},
        {"0.3 px from the middle, both visible and on the edge now", 20, 0.3f, 24, -0.3f, 1, 1, 0.75f, true, 22},
        {"both visible, 2 px off the edge now", 20, 0.3f, 24, 2.0f, 1, 1, 0.75f, false, 0},
        {"both visible, base 0.25", 20, 0.3f, 24, 0.3f, 1, 1, 0.25f, false, 0},
        {"one hidden: 0.75 + 0.004 x 40 allows 0.9 px", 10, 0.9f, 14, 0.9f, 1, 0, 0.75f, true, 12},
        {"one hidden: 0.95 px is too far", 10, 0.95f, 14, 0.95f, 1, 0, 0.75f, false, 0},
        {"past the edge's end", 41, 0.1f, 45, 0.1f, 1, 0, 0.75f, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        NeighbourEdge(c.edge_visible);
        InterpJunctionPrim &j = Junction(c.px, c.py, c.cx, c.cy, c.own_visible);
        const float old_x = (c.px + c.cx) / 2, old_y = (c.py + c.cy) / 2;
        EXPECT_EQ(InterpRepairJunctions(1, c.base), c.moved ? 1u : 0u);
        const PsxVertex &v = g_interp_batch.archive[0];
        const InterpFieldEntry &previous = g_interp_field[0].entries[j.field[0][0] - 1];
        const InterpFieldEntry &current = g_interp_field[1].entries[j.field[0][1] - 1];
        if (c.moved) {
            EXPECT_FLOAT_EQ(v.precise_x, c.mid_x);
            EXPECT_FLOAT_EQ(v.precise_y, 0.0f);
            // Both field entries lead to the new midpoint.
            EXPECT_FLOAT_EQ(previous.x + previous.dx, c.mid_x);
            EXPECT_FLOAT_EQ(previous.y + previous.dy, 0.0f);
            EXPECT_FLOAT_EQ(current.x + current.dx, c.mid_x);
            EXPECT_FLOAT_EQ(current.y + current.dy, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(v.precise_x, old_x);
            EXPECT_FLOAT_EQ(v.precise_y, old_y);
            EXPECT_FLOAT_EQ(current.y + current.dy, old_y);
        }
    }
}

TEST_F(InterpSync, JunctionsNeedAnotherRecordTheSameOffsetAPlacedVertexAndAgreeingDepth) {
    struct Case {
        const char *why;
        uint32_t record;
        int16_t key_x;
        float archive_w, depth, depth_a, depth_b;
        bool moved;
    } cases[] = {
        {"another record", 2, 0, 1, 0, 0, 0, true},
        {"its own record's edge", 1, 0, 1, 0, 0, 0, false},
        {"another drawing offset", 2, 8, 1, 0, 0, 0, false},
        {"no midpoint position in the archive", 2, 0, -1, 0, 0, 0, false},
        {"depth 100 against the edge's 200", 2, 0, 1, 100, 200, 200, false},
        {"depth 190 against the edge's 200", 2, 0, 1, 190, 200, 200, true},
        // 1 / (0.5 / 100 + 0.5 / 300) = 150 at the middle of the edge.
        {"depth 150 against 100 .. 300, perspective-correct", 2, 0, 1, 150, 100, 300, true},
        {"depth 200 against 100 .. 300 (150 at the middle)", 2, 0, 1, 200, 100, 300, false},
        {"an unknown edge depth", 2, 0, 1, 100, 0, 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        NeighbourEdge(0, c.depth_a, c.depth_b);
        InterpJunctionPrim &j = Junction(20, 0.3f, 24, 0.3f, 1, c.depth);
        j.record = c.record;
        j.key_x = c.key_x;
        g_interp_batch.archive[0].precise_depth = c.archive_w;
        EXPECT_EQ(InterpRepairJunctions(1, 0.75f), c.moved ? 1u : 0u);
    }
}

TEST_F(InterpSync, MidpointsFarFromTheNeighboursMidpointEdgeStay) {
    NeighbourEdge(0);
    Junction(20, 0.3f, 24, 0.3f, 1);
    g_interp_batch.archive[0].precise_y = 6.5f; // 6.5 px from the midpoint edge
    EXPECT_EQ(InterpRepairJunctions(1, 0.75f), 0u);
    g_interp_batch.archive[0].precise_y = 5.5f;
    EXPECT_EQ(InterpRepairJunctions(1, 0.75f), 1u);
    EXPECT_FLOAT_EQ(g_interp_batch.archive[0].precise_y, 0.0f);
    g_interp_batch.archive[0].precise_x = 43.0f; // beyond the midpoint edge's end
    g_interp_batch.archive[0].precise_y = 0.2f;
    EXPECT_EQ(InterpRepairJunctions(1, 0.75f), 0u);
}

// Vertices shared by neighbouring entries meet one position again and
// again: each entry is judged anew with its own record, offset and motion.
TEST_F(InterpSync, AnEntryMeetingAPositionAgainIsJudgedOnItsOwn) {
    NeighbourEdge(1);
    // Record 3's edge at the same place under offset 8, its midpoint 4 px lower.
    InterpEdgeInsert({0, 0}, {40, 0}, {4, 0}, {44, 0}, {2, 4}, {42, 4}, 0, 0, 3, 8, 0, 1);
    struct Case {
        const char *why;
        uint32_t record;
        int16_t key_x;
        float cy;
        bool moved;
        float mid_y; // where the midpoint lands when moved (x 22)
    } cases[] = {
        {"onto record 1's edge", 2, 0, 0.3f, true, 0},
        {"record 1's own edge", 1, 0, 0.3f, false, 0},
        {"under offset 8: record 3's edge", 2, 8, 0.3f, true, 4},
        {"2 px off the edge now", 2, 0, 2.0f, false, 0},
        {"record 3's own edge", 3, 8, 0.3f, false, 0},
        {"onto record 1's edge again", 3, 0, 0.3f, true, 0},
    };
    const uint32_t count = sizeof cases / sizeof cases[0];
    uint32_t moved = 0;
    for (const Case &c : cases) {
        InterpJunctionPrim &j = Junction(20, 0.3f, 24, c.cy, 1);
        j.record = c.record;
        j.key_x = c.key_x;
        moved += c.moved;
    }
    EXPECT_EQ(InterpRepairJunctions(count, 0.75f), moved);
    for (uint32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(cases[k].why);
        const PsxVertex &v = g_interp_batch.archive[k];
        EXPECT_FLOAT_EQ(v.precise_x, 22.0f);
        EXPECT_FLOAT_EQ(v.precise_y, cases[k].moved ? cases[k].mid_y : (0.3f + cases[k].cy) / 2);
    }
}

// The junction rule walked plainly: every reference of the bucket through
// its links, each edge projected in full. Answers whether the vertex is
// moved and where its midpoint ends.
bool PlainJunctionMidpoint(const InterpJunctionPrim &j, uint32_t i, InterpXY *mid, float base) {
    const auto project = [](InterpXY p, InterpXY a, InterpXY b, float *t, float *d, float *length) {
        const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        *length = sqrtf(len2);
        *t = -1.0f;
        *d = 1.0e9f;
        if (!(len2 > 1.0f)) return;
        const float px = p.x - a.x, py = p.y - a.y;
        *t = (px * ex + py * ey) / len2;
        *d = fabsf(px * ey - py * ex) / *length;
    };
    const InterpEdgeIndex &ix = g_interp_edges;
    const InterpXY p = j.previous[i], c = j.current[i];
    const uint32_t bucket =
        InterpCellBucket(j.key_x, j.key_y, (int32_t)floorf(p.x / 16.0f), (int32_t)floorf(p.y / 16.0f));
    if (ix.buckets[bucket].stamp != ix.stamp) return false;
    const InterpEdge *best = nullptr;
    float best_score = 1.0e9f;
    for (uint32_t n = ix.buckets[bucket].head; n != 0; n = ix.refs[n - 1].next) {
        const InterpEdge &e = ix.edges[ix.refs[n - 1].edge];
        if (e.record == j.record || e.key_x != j.key_x || e.key_y != j.key_y) continue;
        float t, d, length, t2 = 0, d2 = 0, length2;
        project(p, e.previous_a, e.previous_b, &t, &d, &length);
        if (!(t > 0 && t < 1) || length * t < 0.5f || length * (1 - t) < 0.5f) continue;
        const bool both = j.visible && e.visible;
        if (both) {
            project(c, e.current_a, e.current_b, &t2, &d2, &length2);
            if (!(d < base && t2 > 0 && t2 < 1 && d2 < base)) continue;
        } else if (!(d < base + 0.004f * length)) {
            continue;
        }
        if (j.depth[i] > 0 && e.depth_a > 0 && e.depth_b > 0) {
            const float along = 1 / ((1 - t) / e.depth_a + t / e.depth_b);
            if (fabsf(j.depth[i] - along) > 0.1f * fmaxf(j.depth[i], along)) continue;
        }
        const float score = both ? d + d2 : 2 * d;
        if (score < best_score) {
            best_score = score;
            best = &e;
        }
    }
    if (!best) return false;
    float t, d, length;
    project(*mid, best->midpoint_a, best->midpoint_b, &t, &d, &length);
    if (!(length > 1) || !(t > 0 && t < 1) || !(d <= 6)) return false;
    *mid = {best->midpoint_a.x + t * (best->midpoint_b.x - best->midpoint_a.x),
            best->midpoint_a.y + t * (best->midpoint_b.y - best->midpoint_a.y)};
    return true;
}

// A crowded patch of edges (short and long, every direction, five records,
// two drawing offsets, either visibility, known and unknown depths) and
// vertices placed on them at the thresholds: distances just inside and
// outside the base and the length allowance, half a pixel from the ends,
// past the ends; a quarter more meet earlier positions again. The repair
// moves exactly the vertices the plain walk does, to the same midpoints.
TEST_F(InterpSync, JunctionRepairAgreesWithAPlainWalkOfTheBucket) {
    uint32_t seed = 91;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const auto unit = [&next]() { return (float)next(1 << 20) / (float)(1 << 20); };
    for (const float base : {0.75f, 0.25f}) {
        SetUp();
        struct Segment {
            InterpXY a, b;
            uint32_t record;
            int16_t key_x;
            int32_t visible;
            float depth_a, depth_b;
        };
        std::vector<Segment> segments;
        for (int32_t k = 0; k < 600; ++k) {
            const float length = next(8) == 0 ? 100.0f + 900.0f * unit() : 0.5f + 60.0f * unit();
            const float angle = next(4) == 0 ? 0.0f : 6.2831853f * unit(); // a quarter along x
            const InterpXY a = {-40.0f + 120.0f * unit(), -40.0f + 120.0f * unit()};
            Segment e = {a, {a.x + length * cosf(angle), a.y + length * sinf(angle)}, 1 + next(5),
                         (int16_t)(next(6) == 0 ? 8 : 0), (int32_t)next(2), 0, 0};
            if (next(2)) {
                e.depth_a = 50.0f + 200.0f * unit();
                e.depth_b = 50.0f + 200.0f * unit();
            }
            segments.push_back(e);
            const InterpXY shift = {2.0f, 1.0f};
            InterpEdgeInsert(e.a, e.b, {e.a.x + shift.x, e.a.y + shift.y}, {e.b.x + shift.x, e.b.y + shift.y},
                             {e.a.x + 1, e.a.y + 0.5f}, {e.b.x + 1, e.b.y + 0.5f}, e.depth_a, e.depth_b, e.record,
                             e.key_x, 0, e.visible);
        }
        const uint32_t fresh = 1500, entries = 2000;
        std::vector<InterpXY> before(entries);
        for (uint32_t k = 0; k < entries; ++k) {
            if (k >= fresh) {
                // The rest meet earlier positions again, as vertices shared by
                // neighbours do, each with its own record, visibility, motion
                // and depth, some under the other offset.
                const InterpJunctionPrim earlier = g_interp_batch.junctions[next(fresh)];
                const InterpXY p = earlier.previous[0];
                const InterpXY c = {p.x + 2.0f + (next(2) ? unit() : 0.0f), p.y + 1.0f};
                const float depth = next(2) ? 50.0f + 200.0f * unit() : 0;
                InterpJunctionPrim &j = Junction(p.x, p.y, c.x, c.y, (int32_t)next(2), depth);
                j.record = 1 + next(5);
                j.key_x = next(4) == 0 ? (int16_t)(8 - earlier.key_x) : earlier.key_x;
                before[k] = {g_interp_batch.archive[k].precise_x, g_interp_batch.archive[k].precise_y};
                continue;
            }
            const Segment &e = segments[next((uint32_t)segments.size())];
            const float ex = e.b.x - e.a.x, ey = e.b.y - e.a.y, length = sqrtf(ex * ex + ey * ey);
            // Along: anywhere, or half a pixel from an end give or take a little.
            const float ends[] = {0.5f, 0.499f, 0.501f};
            float along = -0.1f + 1.2f * unit();
            if (next(3) == 0 && length > 0) along = ends[next(3)] / length;
            if (next(4) == 0) along = 1.0f - along;
            // Across: at a threshold give or take a little, or anywhere near.
            const float allowances[] = {base, base + 0.004f * length, 0.0f};
            const float slack[] = {-1.0e-4f, 0.0f, 1.0e-4f, -0.05f, 0.05f};
            float across = allowances[next(3)] + slack[next(5)];
            if (next(4) == 0) across = -3.0f + 6.0f * unit();
            if (next(2)) across = -across;
            const InterpXY normal = length > 0 ? InterpXY{-ey / length, ex / length} : InterpXY{0, 1};
            const InterpXY p = {e.a.x + along * ex + across * normal.x, e.a.y + along * ey + across * normal.y};
            const InterpXY c = next(3) == 0 ? InterpXY{p.x + 2.0f + unit(), p.y + 1.0f - unit()}
                                            : InterpXY{p.x + 2.0f, p.y + 1.0f};
            const float depth = next(2) ? 50.0f + 200.0f * unit() : 0;
            InterpJunctionPrim &j = Junction(p.x, p.y, c.x, c.y, (int32_t)next(2), depth);
            j.record = 1 + next(5);
            j.key_x = e.key_x;
            before[k] = {g_interp_batch.archive[k].precise_x, g_interp_batch.archive[k].precise_y};
        }
        std::vector<InterpXY> expected(entries);
        uint32_t expected_moves = 0;
        for (uint32_t k = 0; k < entries; ++k) {
            expected[k] = before[k];
            expected_moves += PlainJunctionMidpoint(g_interp_batch.junctions[k], 0, &expected[k], base);
        }
        EXPECT_EQ(InterpRepairJunctions(entries, base), expected_moves) << "base " << base;
        uint32_t differing = 0;
        for (uint32_t k = 0; k < entries; ++k) {
            const PsxVertex &v = g_interp_batch.archive[k];
            if (v.precise_x != expected[k].x || v.precise_y != expected[k].y) {
                if (differing++ < 5)
                    ADD_FAILURE() << "base " << base << " vertex " << k << " at (" << g_interp_batch.junctions[k].previous[0].x
                                  << ", " << g_interp_batch.junctions[k].previous[0].y << "): (" << v.precise_x << ", "
                                  << v.precise_y << ") against (" << expected[k].x << ", " << expected[k].y << ")";
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(expected_moves, entries / 10) << "the patch puts vertices on edges";
    }
}

// The sync repairs junctions of complete entries only, with the switch on
// and the edge index of the current frame; base 0.25 with precise settings
// at a scale above 1 (here scale 1: 0.75).
TEST_F(InterpSync, TheSyncRepairsCompleteJunctionsUnlessSwitchedOff) {
    for (const char *setting : {(const char *)nullptr, "0", "1", "off"}) {
        SCOPED_TRACE(setting ? setting : "unset");
        SetUp();
        if (setting)
            setenv("NUBO_INTERP_JUNCTIONS", setting, 1);
        InterpSyncRereadSwitchesForTest();
        NeighbourEdge(1);
        Junction(20, 0.3f, 24, 0.3f, 0);
        g_interp.committed = 1;
        InterpMidpointSync(INTERP_SYNC_FRAME);
        const bool on = !setting || setting[0] != '0';
        EXPECT_FLOAT_EQ(g_interp_batch.archive[0].precise_y, on ? 0.0f : 0.3f);
    }
    // An entry of the open batch (first vertex at the committed count) waits.
    SetUp();
    NeighbourEdge(1);
    Junction(20, 0.3f, 24, 0.3f, 0);
    g_interp.committed = 0;
    InterpMidpointSync(INTERP_SYNC_FRAME);
    EXPECT_FLOAT_EQ(g_interp_batch.archive[0].precise_y, 0.3f);
    EXPECT_EQ(g_interp_batch.junction_count, 1u);
    // An edge index of an earlier frame is not used.
    SetUp();
    NeighbourEdge(1);
    Junction(20, 0.3f, 24, 0.3f, 0);
    g_interp_edges.stamp = g_interp.frame_number - 1;
    g_interp.committed = 1;
    InterpMidpointSync(INTERP_SYNC_FRAME);
    EXPECT_FLOAT_EQ(g_interp_batch.archive[0].precise_y, 0.3f);
}

TEST_F(InterpSync, EarlySyncsAreCountedAndWarnedOncePerReason) {
    kvtest::LogCapture log;
    const std::string warning = "midpoint of frame 20 placed before the frame was complete (clut): "
                                "2 ghosts and new faces, 1 T-junction primitives and 1 outlines see only the "
                                "neighbours queued so far";
    for (int round = 0; round < 3; ++round) {
        // Two complete pending entries, one junction and one outline below
        // w = 10, and one of each in the open batch.
        g_interp.committed = 10;
        InterpBatchSide &b = g_interp_batch;
        b.pending_count = 3;
        b.pending[0].first_vertex = 0;
        b.pending[1].first_vertex = 4;
        b.pending[2].first_vertex = 12;
        b.junction_count = 2;
        b.junctions[0] = InterpJunctionPrim{};
        b.junctions[0].first_vertex = 6;
        b.junctions[1] = InterpJunctionPrim{};
        b.junctions[1].first_vertex = 10;
        g_interp_lines.count = 2;
        g_interp_lines.lines[0].first_vertex = 8;
        g_interp_lines.lines[0].end_vertex = 9;
        g_interp_lines.lines[1].first_vertex = 14;
        g_interp_lines.lines[1].end_vertex = 18;
        InterpMidpointSync(round == 2 ? INTERP_SYNC_TARGET : INTERP_SYNC_CLUT);
        // Done entries are gone, the rest moved 10 vertices forward.
        ASSERT_EQ(b.pending_count, 1u);
        EXPECT_EQ(b.pending[0].first_vertex, 2u);
        ASSERT_EQ(b.junction_count, 1u);
        EXPECT_EQ(b.junctions[0].first_vertex, 0u);
        ASSERT_EQ(g_interp_lines.count, 1u);
        EXPECT_EQ(g_interp_lines.lines[0].first_vertex, 4u);
        EXPECT_EQ(g_interp_lines.lines[0].end_vertex, 8u);
        EXPECT_EQ(g_interp.committed, 0u);
    }
    EXPECT_EQ(log.Count(warning), 1);
    EXPECT_EQ(log.Count("placed before the frame was complete (target)"), 1);
    EXPECT_EQ(g_interp.stats.syncs[INTERP_SYNC_CLUT], 2u);
    EXPECT_EQ(g_interp.stats.syncs[INTERP_SYNC_TARGET], 1u);
    EXPECT_EQ(g_interp.stats.early_syncs, 3u);
    // The frame's own sync, and one with nothing complete, are not early.
    g_interp.committed = 10;
    InterpMidpointSync(INTERP_SYNC_FRAME);
    InterpMidpointSync(INTERP_SYNC_PRESENT);
    EXPECT_EQ(g_interp.stats.early_syncs, 3u);
    EXPECT_EQ(g_interp.stats.syncs[INTERP_SYNC_FRAME], 1u);
    EXPECT_EQ(g_interp.stats.syncs[INTERP_SYNC_PRESENT], 1u);
    EXPECT_EQ(log.Count("placed before the frame was complete (present)"), 0);
}

TEST_F(InterpSync, TheOpenBatchsMirrorMovesToTheFrontOfTheArchive) {
    for (uint32_t i = 0; i < 8; ++i) {
        g_interp_batch.archive[i] = PsxVertex{};
        g_interp_batch.archive[i].x = (int16_t)i;
        g_interp_batch.depth[i] = (float)(100 + i);
    }
    g_interp.committed = 5;
    g_interp.committed_indices = 9;
    g_interp.clut_loads = 7;
    g_batch.vertex_count = 3; // vertices 5, 6 and 7 mirror the open batch
    EXPECT_EQ(InterpHoldsBatches(), 1);
    InterpMidpointSync(INTERP_SYNC_TEXTURE);
    EXPECT_EQ(InterpHoldsBatches(), 0);
    EXPECT_EQ(g_interp.committed_indices, 0u);
    EXPECT_EQ(g_interp.clut_loads, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_interp_batch.archive[i].x, (int16_t)(5 + i));
        EXPECT_FLOAT_EQ(g_interp_batch.depth[i], (float)(105 + i));
    }
    EXPECT_EQ(g_interp.stats.early_syncs, 0u) << "no work lists: not early";
}

} // namespace
