// Frame interpolation's vertex field, edge index and clipped area: the
// nearest search's 24-pixel bound, drawing offsets and depth rule, full grids
// and edge lists with their drop counts, the 96-cell limit, positions out of
// range or not numbers, and areas clamped to the drawing area.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu_draw.h"

namespace {

const InterpXY kNoMotion = {0, 0};

class InterpField : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        NextFrame();
    }
    static void NextFrame() { InterpSetCountersForTest(g_interp.serial, g_interp.frame_number + 1); }
};

TEST_F(InterpField, CellBuckets) {
    EXPECT_EQ(InterpCellBucket(0, 0, 0, 0), 0u);
    EXPECT_EQ(InterpCellBucket(1, 2, 3, 4), 3025u);
    EXPECT_EQ(InterpCellBucket(-8, -16, -1, -2), 2056u);
}

TEST_F(InterpField, NearestWithinTwentyFourPixels) {
    EXPECT_EQ(InterpFieldInsert(0, {100, 100}, 0, 0, 0, {103, 98}), 1u);
    InterpXY offset{};
    float d2 = -1;
    EXPECT_EQ(InterpFieldNearest(0, {124, 100}, 0, 0, 0, &offset, &d2), 0) << "exactly 24 pixels";
    EXPECT_EQ(d2, -1.0f) << "nothing stored";
    ASSERT_EQ(InterpFieldNearest(0, {123.9f, 100}, 0, 0, 0, &offset, &d2), 1);
    EXPECT_EQ(offset.x, 3.0f);
    EXPECT_EQ(offset.y, -2.0f);
    EXPECT_NEAR(d2, 23.9 * 23.9, 1e-3);
    // The nearer of two entries, and only in grid 0.
    InterpFieldInsert(0, {110, 100}, 0, 0, 0, {110, 101});
    ASSERT_EQ(InterpFieldNearest(0, {112, 100}, 0, 0, 0, &offset, &d2), 1);
    EXPECT_EQ(offset.y, 1.0f);
    EXPECT_EQ(d2, 4.0f);
    EXPECT_EQ(InterpFieldNearest(1, {112, 100}, 0, 0, 0, &offset, &d2), 0);
    // Another drawing offset is never returned, even at distance 0.
    EXPECT_EQ(InterpFieldNearest(0, {100, 100}, 0, 0, 240, &offset, &d2), 0);
    EXPECT_EQ(InterpFieldNearest(0, {100, 100}, 0, 1, 0, &offset, &d2), 0);
    // Last frame's entries count as absent.
    NextFrame();
    EXPECT_EQ(InterpFieldNearest(0, {100, 100}, 0, 0, 0, &offset, &d2), 0);
}

TEST_F(InterpField, DepthWithinAQuarter) {
    struct Case {
        float query, entry;
        int32_t found;
    } const cases[] = {{10, 13, 1}, {10, 14, 0}, {14, 10, 0}, {13, 10, 1}, {0, 100, 1}, {10, 0, 1}, {10, -5, 1}};
    for (const Case &c : cases) {
        NextFrame();
        InterpFieldInsert(1, {-500, 300}, c.entry, 8, 8, kNoMotion);
        InterpXY offset{};
        float d2 = 0;
        EXPECT_EQ(InterpFieldNearest(1, {-500, 301}, c.query, 8, 8, &offset, &d2), c.found)
            << c.query << " " << c.entry;
    }
}

// The search as a plain walk of every bucket's links in row order: the
// first nearest entry met wins a tie.
uint32_t NearestByLinks(int32_t grid, InterpXY p, float depth, int32_t key_x, int32_t key_y, float *best_d2) {
    const InterpFieldGrid &g = g_interp_field[grid];
    const int32_t cx = (int32_t)floorf(p.x / 16), cy = (int32_t)floorf(p.y / 16);
    uint32_t best = 0;
    *best_d2 = 576.0f;
    for (int32_t y = cy - 2; y <= cy + 2; ++y)
        for (int32_t x = cx - 2; x <= cx + 2; ++x) {
            const InterpBucket &b = g.buckets[InterpCellBucket(key_x, key_y, x, y)];
            if (b.stamp != g_interp.frame_number) continue;
            for (uint32_t n = b.head; n != 0 && n <= g.count; n = g.entries[n - 1].next) {
                const InterpFieldEntry &e = g.entries[n - 1];
                if (e.key_x != key_x || e.key_y != key_y) continue;
                if (depth > 0 && e.depth > 0 && fabsf(e.depth - depth) > fmaxf(e.depth, depth) * 0.25f) continue;
                const float d2 = (e.x - p.x) * (e.x - p.x) + (e.y - p.y) * (e.y - p.y);
                if (d2 < *best_d2) {
                    *best_d2 = d2;
                    best = n;
                }
            }
        }
    return best;
}

// Searches interleaved with insertions (entries on a coarse lattice, so that
// many lie at equal distances, each with its own offset) find the entry the
// walk of the links finds, ties included.
TEST_F(InterpField, NearestMatchesAWalkOfTheLinks) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int mismatches = 0, found = 0;
    for (int round = 0; round < 3; ++round) {
        NextFrame();
        for (int k = 0; k < 6000; ++k) {
            const InterpXY p = {(float)next(40) * 4.0f - 20.0f, (float)next(30) * 4.0f};
            const int32_t key = (int32_t)next(2);
            const float depth = next(4) == 0 ? 0.0f : 10.0f + (float)next(8);
            if (next(3) != 0) {
                InterpFieldInsert(0, p, depth, key, -key, {p.x + (float)k, p.y});
                continue;
            }
            const InterpXY q = {p.x + (float)next(9) - 4.0f, p.y + (float)next(9) * 0.5f};
            float want_d2 = 0, d2 = -1;
            const uint32_t want = NearestByLinks(0, q, depth, key, -key, &want_d2);
            InterpXY offset{};
            const int32_t hit = InterpFieldNearest(0, q, depth, key, -key, &offset, &d2);
            found += hit;
            if (hit != (want != 0)) {
                mismatches++;
            } else if (want != 0) {
                const InterpFieldEntry &e = g_interp_field[0].entries[want - 1];
                if (offset.x != e.dx || offset.y != e.dy || d2 != want_d2) mismatches++;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(found, 1000);
}

// A primitive's vertices recorded at once, on the plain and on the fast
// path, leave the grid, the numbers and the drops as one by one insertions
// would: vertices out of range or not
// numbers among them, two in one cell, more than six, and a grid that fills
// on the way.
TEST_F(InterpField, PrimitiveInsertRecordsAsVertexByVertex) {
    struct Case {
        const char *what;
        uint32_t n;
        uint32_t filled; // entries already in the grid
        InterpPoint p[7];
    } const cases[] = {
        {"triangle", 3, 0, {{10, 20, 1}, {-30.5f, 40, 1}, {1500, -2000, 1}}},
        {"quad, two in one cell", 4, 7, {{1, 1, 1}, {2, 3, 1}, {-17, 5, 1}, {-1.0e-3f, -16, 1}}},
        {"out of range and not numbers", 6, 3,
         {{2048, 0, 1}, {0, -2048, 1}, {NAN, 0, 1}, {5, 5, 1}, {INFINITY, 1, 1}, {2047.9f, -2047.9f, 1}}},
        {"one vertex", 1, 2, {{-2047.5f, 0, 1}}},
        {"five, the last alone outside", 5, 0, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {-INFINITY, 0, 1}}},
        {"seven vertices: six are recorded", 7, 0,
         {{0, 0, 1}, {16, 0, 1}, {32, 0, 1}, {48, 0, 1}, {64, 0, 1}, {80, 0, 1}, {96, 0, 1}}},
        {"the grid fills on the way", 4, INTERP_FIELD_ENTRIES - 2,
         {{100, 100, 1}, {NAN, 0, 1}, {110, 100, 1}, {120, 100, 1}}},
        {"one vertex past the last entry", 4, INTERP_FIELD_ENTRIES - 3,
         {{100, 100, 1}, {105, 100, 1}, {110, 100, 1}, {120, 100, 1}}},
        {"the grid is full", 3, INTERP_FIELD_ENTRIES, {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}}},
    };
    const float depths[7] = {10, 0, 12.5f, 3, 4, 5, 6};
    static InterpFieldGrid before, want;
    for (const Case &c : cases)
        for (const InterpPaths paths : {INTERP_PATHS_PLAIN, INTERP_PATHS_FAST}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(paths == INTERP_PATHS_FAST ? "fast" : "plain");
            ASSERT_EQ(InterpUsePaths(paths), paths) << "x86-64 has SSE2";
            for (const int32_t grid : {0, 1}) {
                const int32_t key_x = grid ? -8 : 160, key_y = grid ? 240 : -1;
                InterpPoint mid[7];
                for (uint32_t i = 0; i < 7; ++i) mid[i] = {c.p[i].x + 0.25f * (float)i, c.p[i].y - 3.0f, 7};
                // The grid as the case finds it: some entries (in the first
                // vertex's cell) of this frame; both ways start from it.
                NextFrame();
                for (uint32_t k = 0; k < 5 && k < c.filled; ++k)
                    InterpFieldInsert(grid, {c.p[0].x, c.p[0].y + (float)k * 0.5f}, 1, key_x, key_y, {0, 0});
                g_interp_field[grid].count = c.filled;
                memcpy(&before, &g_interp_field[grid], sizeof before);
                memset(&g_interp_drops, 0, sizeof g_interp_drops);
                uint32_t want_numbers[6];
                for (uint32_t i = 0; i < 6 && i < c.n; ++i)
                    want_numbers[i] = InterpFieldInsert(grid, {c.p[i].x, c.p[i].y}, depths[i], key_x, key_y,
                                                        {mid[i].x, mid[i].y});
                memcpy(&want, &g_interp_field[grid], sizeof want);
                const uint32_t want_drops = g_interp_drops.dropped[INTERP_TABLE_FIELD];

                memcpy(&g_interp_field[grid], &before, sizeof before);
                memset(&g_interp_drops, 0, sizeof g_interp_drops);
                uint32_t numbers[6] = {99, 99, 99, 99, 99, 99};
                InterpFieldInsertPrimitive(grid, c.n, c.p, depths, key_x, key_y, mid, numbers);
                const InterpFieldGrid &got = g_interp_field[grid];
                for (uint32_t i = 0; i < 6 && i < c.n; ++i) EXPECT_EQ(numbers[i], want_numbers[i]) << i;
                EXPECT_EQ(got.count, want.count);
                EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_FIELD], want_drops);
                const uint32_t entries = want.count < INTERP_FIELD_ENTRIES ? want.count : (uint32_t)INTERP_FIELD_ENTRIES;
                EXPECT_EQ(memcmp(got.entries, want.entries, entries * sizeof want.entries[0]), 0);
                EXPECT_EQ(memcmp(got.buckets, want.buckets, sizeof want.buckets), 0);
            }
        }
    InterpUsePaths(INTERP_PATHS_FAST);
}

// A pair's vertices into both grids at once, on the plain and on the fast
// path, leave both grids, the numbers and the drops as the plain inserts of
// the previous positions into grid 0 and then the current ones into grid 1
// would: grids of an older frame or of this one (buckets of
// this frame, of an older one, and two vertices of one cell), three to six
// vertices, vertices outside in one frame only or in both, and a grid that
// fills on the way or is full.
TEST_F(InterpField, PairInsertRecordsAsGridZeroThenGridOne) {
    struct Case {
        const char *what;
        uint32_t n;
        uint32_t filled[2]; // entries already in each grid
        InterpPoint previous[6], current[6];
    } const cases[] = {
        {"triangle", 3, {0, 0}, {{10, 20, 1}, {-30.5f, 40, 1}, {100, -200, 1}}, {{12, 21, 1}, {-28, 41, 1}, {103, -199, 1}}},
        {"quad, outside in one frame each", 4, {5, 9},
         {{2048, 0, 1}, {1, 1, 1}, {NAN, 3, 1}, {-17, 5, 1}}, {{2047, 0, 1}, {-INFINITY, 1, 1}, {4, 3, 1}, {-15, 5, 1}}},
        {"six, grid 1 fills on the way", 6, {3, INTERP_FIELD_ENTRIES - 4},
         {{0, 0, 1}, {16, 0, 1}, {32, 0, 1}, {48, 0, 1}, {64, 0, 1}, {80, 0, 1}},
         {{1, 0, 1}, {17, 0, 1}, {33, 0, 1}, {49, 0, 1}, {65, 0, 1}, {81, 0, 1}}},
        {"grid 0 full", 3, {INTERP_FIELD_ENTRIES, 2}, {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}}, {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}}},
        {"triangle, grids of this frame", 3, {1, 2},
         {{10, 20, 1}, {41, 0, 1}, {-300, 7, 1}}, {{-0.0f, 21, 1}, {42, 0.5f, 1}, {-299, 8, 1}}},
        {"quad, grids of this frame, two in one cell", 4, {3, 1},
         {{10, 20, 1}, {11, 21, 1}, {40.5f, 1, 1}, {-1.0e-3f, -16, 1}},
         {{12, 21, 1}, {12.5f, 22, 1}, {41, 0, 1}, {2047.5f, -2047.5f, 1}}},
        {"quad, grids of this frame, outside in one frame each", 4, {2, 2},
         {{1, 1, 1}, {-2048, 5, 1}, {3, 3, 1}, {4, 4, 1}}, {{1, 2, 1}, {2, 5, 1}, {3, NAN, 1}, {4, 5, 1}}},
        {"five, grids of this frame, the last outside in both", 5, {1, 1},
         {{0, 0, 1}, {16, 0, 1}, {32, 0, 1}, {40, 0, 1}, {INFINITY, 0, 1}},
         {{1, 0, 1}, {17, 0, 1}, {33, 0, 1}, {41, 1, 1}, {0, -INFINITY, 1}}},
        {"six, grids of this frame", 6, {2, 3},
         {{0, 0, 1}, {16, 0, 1}, {32, 0, 1}, {48, 0, 1}, {64, 0, 1}, {80, 0, 1}},
         {{1, 0, 1}, {17, 0, 1}, {33, 0, 1}, {49, 0, 1}, {65, 0, 1}, {81, 0, 1}}},
        {"quad, grids of this frame, grid 0 one short", 4, {INTERP_FIELD_ENTRIES - 3, 4},
         {{100, 100, 1}, {105, 100, 1}, {110, 100, 1}, {120, 100, 1}},
         {{101, 100, 1}, {106, 100, 1}, {111, 100, 1}, {121, 100, 1}}},
    };
    const float previous_depths[6] = {10, 0, 12.5f, 3, 4, 5}, current_depths[6] = {11, 2, 0, 3.5f, 4, 6};
    static InterpFieldGrid before[2], want[2];
    for (const Case &c : cases)
        for (const InterpPaths paths : {INTERP_PATHS_PLAIN, INTERP_PATHS_FAST}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(paths == INTERP_PATHS_FAST ? "fast" : "plain");
            const int32_t key_x = -8, key_y = 240;
            InterpPoint mid[6];
            for (uint32_t i = 0; i < 6; ++i)
                mid[i] = {(c.previous[i].x + c.current[i].x) * 0.5f, c.current[i].y - 3.0f, 7};
            NextFrame();
            for (const int32_t grid : {0, 1}) {
                for (uint32_t k = 0; k < 3 && k < c.filled[grid]; ++k)
                    InterpFieldInsert(grid, {40.0f + (float)k, 0}, 1, key_x, key_y, {0, 0});
                g_interp_field[grid].count = c.filled[grid];
            }
            memcpy(before, g_interp_field, sizeof before);
            memset(&g_interp_drops, 0, sizeof g_interp_drops);
            // The reference: the plain inserts, grid by grid.
            uint32_t want_numbers[2][6];
            InterpUsePaths(INTERP_PATHS_PLAIN);
            InterpFieldInsertPrimitive(0, c.n, c.previous, previous_depths, key_x, key_y, mid, want_numbers[0]);
            InterpFieldInsertPrimitive(1, c.n, c.current, current_depths, key_x, key_y, mid, want_numbers[1]);
            ASSERT_EQ(InterpUsePaths(paths), paths) << "x86-64 has SSE2";
            memcpy(want, g_interp_field, sizeof want);
            const uint32_t want_drops = g_interp_drops.dropped[INTERP_TABLE_FIELD];

            memcpy(g_interp_field, before, sizeof before);
            memset(&g_interp_drops, 0, sizeof g_interp_drops);
            uint32_t numbers[2][6];
            memset(numbers, 0x55, sizeof numbers);
            InterpFieldInsertPair(c.n, c.previous, previous_depths, c.current, current_depths, key_x, key_y, mid,
                                  numbers[0], numbers[1]);
            EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_FIELD], want_drops);
            for (const int32_t grid : {0, 1}) {
                SCOPED_TRACE(grid);
                for (uint32_t i = 0; i < c.n; ++i) EXPECT_EQ(numbers[grid][i], want_numbers[grid][i]) << i;
                EXPECT_EQ(memcmp(&g_interp_field[grid], &want[grid], sizeof want[grid]), 0);
            }
        }
    InterpUsePaths(INTERP_PATHS_FAST);
}

// A triangle's edges in one call leave the edge index, its generation and
// the drops as its three edges (0, 1), (1, 2), (2, 0) one by one would: ends
// outside or not numbers (the edges on them left out), an index of an older
// frame (made fresh only when an edge goes in), an edge over too many cells,
// and edges or references running out on the way.
TEST_F(InterpField, TriangleEdgesRecordAsItsThreeEdges) {
    struct Case {
        const char *what;
        bool fresh;         // the index is of an older frame
        uint32_t count, refs; // else its edges and references so far
        InterpPoint previous[3];
    } const cases[] = {
        {"inside", false, 4, 20, {{10, 20, 1}, {-30.5f, 40, 1}, {100, -60, 1}}},
        {"inside, an older frame's index", true, 0, 0, {{10, 20, 1}, {-30.5f, 40, 1}, {100, -60, 1}}},
        {"first end not a number", false, 1, 1, {{NAN, 20, 1}, {-30.5f, 40, 1}, {100, -60, 1}}},
        {"second end out of range", false, 1, 1, {{10, 20, 1}, {-30.5f, 2048, 1}, {100, -60, 1}}},
        {"third end infinite", false, 1, 1, {{10, 20, 1}, {-30.5f, 40, 1}, {INFINITY, -60, 1}}},
        {"all outside, an older frame's index", true, 0, 0, {{-2048, 0, 1}, {NAN, NAN, 1}, {0, 3000, 1}}},
        {"one edge over too many cells", false, 2, 2, {{0, 0, 1}, {400, 400, 1}, {10, 0, 1}}},
        {"edges run out", false, INTERP_EDGES - 2, 30, {{10, 20, 1}, {-30.5f, 40, 1}, {100, -60, 1}}},
        {"references run out", false, 9, INTERP_EDGE_REFS - 40, {{10, 20, 1}, {-30.5f, 40, 1}, {100, -60, 1}}},
    };
    const InterpPoint current[3] = {{11, 22, 1}, {-29, 43, 1}, {104, -58, 1}};
    const InterpPoint mid[3] = {{10.5f, 21, 2}, {-30, 41.5f, 2}, {102, -59, 2}};
    const float depths[3] = {3, 0, 7.25f};
    static InterpEdgeIndex before, want;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NextFrame();
        if (!c.fresh) {
            InterpEdgeInsert({0, 0}, {1, 1}, {}, {}, {}, {}, 0, 0, 0, 3, 4, 1); // makes it this frame's
            g_interp_edges.count = c.count;
            g_interp_edges.ref_count = c.refs;
        }
        memcpy(&before, &g_interp_edges, sizeof before);
        const uint32_t generation = InterpEdgeGeneration();
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = k, b = (k + 1) % 3;
            InterpEdgeInsert({c.previous[a].x, c.previous[a].y}, {c.previous[b].x, c.previous[b].y},
                             {current[a].x, current[a].y}, {current[b].x, current[b].y}, {mid[a].x, mid[a].y},
                             {mid[b].x, mid[b].y}, depths[a], depths[b], 41, 3, 4, 0);
        }
        memcpy(&want, &g_interp_edges, sizeof want);
        const uint32_t want_generation = InterpEdgeGeneration() - generation;
        InterpDropCounters want_drops;
        memcpy(&want_drops, &g_interp_drops, sizeof want_drops);

        memcpy(&g_interp_edges, &before, sizeof before);
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        const uint32_t generation_again = InterpEdgeGeneration();
        InterpEdgeInsertTriangle(c.previous, current, mid, depths, 41, 3, 4, 0);
        EXPECT_EQ(InterpEdgeGeneration() - generation_again, want_generation);
        EXPECT_EQ(g_interp_edges.stamp, want.stamp);
        EXPECT_EQ(g_interp_edges.count, want.count);
        EXPECT_EQ(g_interp_edges.ref_count, want.ref_count);
        EXPECT_EQ(memcmp(&g_interp_edges, &want, sizeof want), 0);
        EXPECT_EQ(memcmp(&g_interp_drops, &want_drops, sizeof want_drops), 0);
    }
}

TEST_F(InterpField, FullGridDropsUntilTheNextFrame) {
    for (uint32_t i = 0; i < INTERP_FIELD_ENTRIES; ++i)
        ASSERT_EQ(InterpFieldInsert(0, {(float)(i % 4000) - 2000, (float)(i / 4000)}, 0, 0, 0, kNoMotion), i + 1);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_FIELD], 0u);
    EXPECT_EQ(InterpFieldInsert(0, {0, 0}, 0, 0, 0, kNoMotion), 0u);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_FIELD], 1u);
    NextFrame();
    EXPECT_EQ(InterpFieldInsert(0, {0, 0}, 0, 0, 0, kNoMotion), 1u);
}

TEST_F(InterpField, PositionsOutOfRangeAreNotRecordedOrSearched) {
    const float bad[] = {2048, -2048, 1e30f, -1e30f, NAN, INFINITY, -INFINITY};
    for (float v : bad) {
        EXPECT_EQ(InterpFieldInsert(0, {v, 0}, 0, 0, 0, kNoMotion), 0u) << v;
        EXPECT_EQ(InterpFieldInsert(0, {0, v}, 0, 0, 0, kNoMotion), 0u) << v;
        InterpXY offset{};
        float d2 = 0;
        EXPECT_EQ(InterpFieldNearest(0, {v, v}, 0, 0, 0, &offset, &d2), 0) << v;
        InterpEdgeInsert({v, 0}, {0, 0}, {}, {}, {}, {}, 0, 0, 1, 0, 0, 1);
        InterpEdgeInsert({0, 0}, {0, v}, {}, {}, {}, {}, 0, 0, 1, 0, 0, 1);
    }
    EXPECT_EQ(g_interp_edges.stamp == g_interp.frame_number ? g_interp_edges.count : 0u, 0u);
    EXPECT_EQ(InterpFieldInsert(0, {-2047.9f, 2047.9f}, 0, 0, 0, kNoMotion), 1u);
    InterpXY offset{};
    float d2 = 0;
    EXPECT_EQ(InterpFieldNearest(0, {-2050, 2050}, 0, 0, 0, &offset, &d2), 1) << "a query just outside";
}

TEST_F(InterpField, EdgeCellsAndLimits) {
    // 6 x 16 cells (96) are recorded, 7 x 14 (98) are not, without a drop.
    InterpEdgeInsert({2, 2}, {93, 253}, {}, {}, {}, {}, 1, 2, 7, 0, 0, 1);
    EXPECT_EQ(g_interp_edges.count, 1u);
    EXPECT_EQ(g_interp_edges.ref_count, 96u);
    EXPECT_EQ(g_interp_edges.edges[0].record, 7u);
    InterpEdgeInsert({2, 2}, {109, 221}, {}, {}, {}, {}, 1, 2, 8, 0, 0, 1);
    EXPECT_EQ(g_interp_edges.count, 1u);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_EDGES] + g_interp_drops.dropped[INTERP_TABLE_EDGE_REFS], 0u);
    // The cell of a point lists the edge.
    const InterpBucket &b = g_interp_edges.buckets[InterpCellBucket(0, 0, 5, 15)];
    ASSERT_EQ(b.stamp, g_interp.frame_number);
    ASSERT_NE(b.head, 0u);
    EXPECT_EQ(g_interp_edges.refs[b.head - 1].edge, 0u);

    // References: 2,730 edges of 96 cells and one of 64 fill 262,144 exactly;
    // the 262,145th reference counts a drop.
    NextFrame();
    for (int i = 0; i < 2730; ++i) InterpEdgeInsert({2, 2}, {93, 253}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 1);
    InterpEdgeInsert({2, 2}, {125, 125}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(g_interp_edges.ref_count, 262144u);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_EDGE_REFS], 0u);
    InterpEdgeInsert({5, 5}, {6, 6}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_EDGE_REFS], 1u);
    EXPECT_EQ(g_interp_edges.count, 2731u);

    // Edges: the 65,537th of a frame counts a drop.
    NextFrame();
    for (int i = 0; i < INTERP_EDGES; ++i) InterpEdgeInsert({5, 5}, {6, 6}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_EDGES], 0u);
    InterpEdgeInsert({5, 5}, {6, 6}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(g_interp_drops.dropped[INTERP_TABLE_EDGES], 1u);
}

// An edge lists itself in every cell of its previous ends' box grown by two
// pixels, row by row, under its drawing offset, and keeps what it was given.
TEST_F(InterpField, EdgeListsEveryCellOfItsBox) {
    struct Case {
        const char *what;
        InterpXY a, b;
        int32_t key_x, key_y;
        int32_t x0, y0, x1, y1; // the cells expected
    } const cases[] = {
        {"within one cell", {4, 4}, {10, 12}, 0, 0, 0, 0, 0, 0},
        {"ends reversed, across a cell side by the margin", {30, 20}, {2, 13.9f}, 0, 0, 0, 0, 2, 1},
        {"negative coordinates", {-33, -1}, {-18.5f, -40}, 160, -120, -3, -3, -2, 0},
        {"margin just short of the next cell", {2.5f, 2}, {13.9f, 13.9f}, -1, 1, 0, 0, 0, 0},
        {"upright, far out", {2000, -2040}, {2000, -1990}, 8, 8, 124, -128, 125, -125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NextFrame();
        InterpEdgeInsert({0, 0}, {1, 1}, {}, {}, {}, {}, 0, 0, 0, c.key_x, c.key_y, 1); // one before it
        const uint32_t refs_before = g_interp_edges.ref_count;
        InterpEdgeInsert(c.a, c.b, {c.a.x + 1, c.a.y}, {c.b.x + 1, c.b.y + 2}, {c.a.x - 3, c.a.y},
                         {c.b.x, c.b.y - 4}, 5.5f, -1, 77, c.key_x, c.key_y, 0);
        const InterpEdgeIndex &ix = g_interp_edges;
        ASSERT_EQ(ix.count, 2u);
        const InterpEdge &e = ix.edges[1];
        const float want_ends[12] = {c.a.x,     c.a.y, c.b.x,     c.b.y,     c.a.x + 1, c.a.y,
                                     c.b.x + 1, c.b.y + 2, c.a.x - 3, c.a.y, c.b.x,     c.b.y - 4};
        const float got_ends[12] = {e.previous_a.x, e.previous_a.y, e.previous_b.x, e.previous_b.y,
                                    e.current_a.x,  e.current_a.y,  e.current_b.x,  e.current_b.y,
                                    e.midpoint_a.x, e.midpoint_a.y, e.midpoint_b.x, e.midpoint_b.y};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(got_ends[k], want_ends[k]) << k;
        EXPECT_EQ(e.depth_a, 5.5f);
        EXPECT_EQ(e.depth_b, -1.0f);
        EXPECT_EQ(e.record, 77u);
        EXPECT_EQ(e.key_x, c.key_x);
        EXPECT_EQ(e.key_y, c.key_y);
        EXPECT_EQ(e.visible, 0);
        // The references in row order, each the head of its cell's bucket
        // (linked to what the bucket held before).
        ASSERT_EQ(ix.ref_count - refs_before, (uint32_t)((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1)));
        uint32_t r = refs_before;
        for (int32_t y = c.y0; y <= c.y1; ++y)
            for (int32_t x = c.x0; x <= c.x1; ++x, ++r) {
                const uint32_t bucket = InterpCellBucket(c.key_x, c.key_y, x, y);
                EXPECT_EQ(ix.refs[r].edge, 1u) << x << " " << y;
                EXPECT_EQ(ix.refs[r].bucket, bucket) << x << " " << y;
                EXPECT_EQ(ix.buckets[bucket].stamp, g_interp.frame_number);
                EXPECT_EQ(ix.buckets[bucket].head, r + 1) << x << " " << y;
                const uint32_t older = ix.refs[r].next;
                EXPECT_TRUE(older == 0 || ix.refs[older - 1].bucket == bucket) << x << " " << y;
            }
    }
}

TEST_F(InterpField, ClippedArea) {
    g_draw.area_left = 0;
    g_draw.area_top = 0;
    g_draw.area_right = 319;
    g_draw.area_bottom = 239;
    g_draw.offset_x = g_draw.offset_y = 0;
    const InterpXY quad[4] = {{-100, -100}, {400, -100}, {-100, 300}, {400, 300}};
    EXPECT_EQ(InterpClippedArea(quad, 4), 320.0 * 240.0) << "the clamped shape, not 500 x 400";
    const InterpXY tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(InterpClippedArea(tri, 3), 50.0);
    const InterpXY six[6] = {{0, 0}, {10, 0}, {0, 10}, {20, 20}, {24, 20}, {20, 30}};
    EXPECT_EQ(InterpClippedArea(six, 6), 50.0 + 20.0);
    // With a drawing offset the area moves: x in -160..160, y in -120..120.
    g_draw.offset_x = 160;
    g_draw.offset_y = 120;
    EXPECT_EQ(InterpClippedArea(quad, 4), 260.0 * 220.0);
    const InterpXY odd[3] = {{NAN, 0}, {INFINITY, 0}, {0, -1e30f}};
    EXPECT_TRUE(isfinite(InterpClippedArea(odd, 3)));
    EXPECT_EQ(InterpClippedArea(tri, 2), 0.0);
}

// Shapes wholly inside the area, on its bounds and partly outside: the area
// of points (their w unused) is the area of the same positions, and a shape
// inside is measured as it is (odd fractions, negative zero, the bounds
// themselves); one crossing a bound is clamped.
TEST_F(InterpField, ClippedAreaOfPointsInsideOnTheBoundsAndAcross) {
    const InterpDrawArea area = {10, 20, 329, 259, 10, 20}; // x in 0..320, y in 0..240
    struct Case {
        const char *what;
        int32_t n;
        InterpXY p[6];
        double want; // < 0: clamped, compared with the clamped shape
    };
    const double third = (double)(1.0f / 3.0f);
    const Case cases[] = {
        {"triangle inside", 3, {{1, 1}, {11, 1}, {1, 11}}, 50.0},
        {"negative zero corner", 3, {{-0.0f, -0.0f}, {4, 0}, {0, 4}}, 8.0},
        {"on every bound", 4, {{0, 0}, {320, 0}, {0, 240}, {320, 240}}, 320.0 * 240.0},
        {"odd fractions", 3, {{1.0f / 3.0f, 0.1f}, {7.25f, 0.1f}, {1.0f / 3.0f, 5.6f}},
         fabs(((double)7.25f - third) * ((double)5.6f - (double)0.1f) - 0.0) * 0.5},
        {"six inside", 6, {{0, 0}, {10, 0}, {0, 10}, {20, 20}, {24, 20}, {20, 30}}, 70.0},
        {"just past the right bound", 3, {{0, 0}, {320.0001f, 0}, {0, 10}}, -1},
        {"just before the left bound", 3, {{-0.0001f, 0}, {10, 0}, {0, 10}}, -1},
        {"below", 4, {{0, 200}, {10, 200}, {0, 300}, {10, 300}}, 400.0},
        {"not a number", 3, {{NAN, 0}, {10, 0}, {0, 10}}, -1},
        {"infinite", 3, {{0, 0}, {INFINITY, 0}, {0, 10}}, 1600.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InterpPoint points[6];
        for (int32_t i = 0; i < c.n; ++i) points[i] = InterpPoint{c.p[i].x, c.p[i].y, 99.0f};
        const double got = InterpClippedAreaOf(area, points, c.n);
        EXPECT_EQ(got, InterpClippedAreaIn(area, c.p, c.n));
        if (c.want >= 0) {
            EXPECT_EQ(got, c.want);
            continue;
        }
        // The clamped shape, worked out here.
        InterpXY q[6];
        for (int32_t i = 0; i < c.n; ++i) {
            const float x = isnan(c.p[i].x) ? 0.0f : c.p[i].x, y = isnan(c.p[i].y) ? 0.0f : c.p[i].y;
            q[i] = {x < 0 ? 0.0f : x > 320 ? 320.0f : x, y < 0 ? 0.0f : y > 240 ? 240.0f : y};
        }
        EXPECT_EQ(got, InterpClippedAreaIn(InterpDrawArea{-1000, -1000, 1000, 1000, 0, 0}, q, c.n));
    }
}

// Seeded shapes of 2 to 7 positions in areas with offsets, most inside, some
// on a bound, across one or not numbers: points and pairs give the same
// bits, and a shape inside gives its triangles (0 1 2, then 2 1 3 of four or
// 3 4 5 of six; seven count as their first six) worked out here in doubles,
// the second added to the first.
TEST_F(InterpField, ClippedAreaOfSeededShapes) {
    std::mt19937 rng(89);
    auto U = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto F = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto Cross = [](const InterpXY *p, int a, int b, int c) {
        const double cross = ((double)p[b].x - p[a].x) * ((double)p[c].y - p[a].y) -
                             ((double)p[c].x - p[a].x) * ((double)p[b].y - p[a].y);
        return fabs(cross) * 0.5;
    };
    int inside_shapes = 0;
    for (int shape = 0; shape < 20000; ++shape) {
        const InterpDrawArea area = {U(0, 64), U(0, 300), U(300, 1023), U(300, 511), U(-200, 200), U(-200, 200)};
        const float left = (float)(area.left - area.offset_x), top = (float)(area.top - area.offset_y);
        const float right = (float)(area.right + 1 - area.offset_x), bottom = (float)(area.bottom + 1 - area.offset_y);
        const int32_t n = U(2, 7);
        InterpXY xy[7];
        InterpPoint points[7];
        for (int32_t i = 0; i < n; ++i) {
            const int kind = U(0, 40);
            float x = F(left, right), y = F(top, bottom);
            if (kind == 0) x = U(0, 1) ? left : right;
            if (kind == 1) y = U(0, 1) ? top : bottom;
            if (kind == 2) x = right + F(0.0f, 0.01f);
            if (kind == 3) y = top - F(0.0f, 0.01f);
            if (kind == 4) x = NAN;
            if (kind == 5) y = INFINITY;
            if (kind == 6) x = -0.0f;
            xy[i] = {x, y};
            points[i] = {x, y, F(-1, 100)};
        }
        const double area_in = InterpClippedAreaIn(area, xy, n), area_of = InterpClippedAreaOf(area, points, n);
        ASSERT_EQ(memcmp(&area_in, &area_of, sizeof(double)), 0) << shape;
        const int32_t measured = n > 6 ? 6 : n; // the first six of seven
        bool inside = n >= 3;
        for (int32_t i = 0; i < measured; ++i)
            inside = inside && xy[i].x >= left && xy[i].x <= right && xy[i].y >= top && xy[i].y <= bottom;
        if (!inside) continue;
        ++inside_shapes;
        double want = Cross(xy, 0, 1, 2);
        if (measured == 4) want += Cross(xy, 2, 1, 3);
        if (measured == 6) want += Cross(xy, 3, 4, 5);
        ASSERT_EQ(memcmp(&want, &area_in, sizeof(double)), 0) << shape;
    }
    EXPECT_GT(inside_shapes, 5000);
}

} // namespace
