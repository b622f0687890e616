// The coarse depth maps, the expose map and the probe of frame interpolation,
// without a renderer: which cells a primitive writes and with what depth, the
// exposed and hole counts with their dump lines, and the probe's switch,
// hit test and log line.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu.h"
#include "test_util.h"

// The renderer's answer that the switch reads: the GPU renderer draws.
extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) { return 0; }

namespace {

using Cells = std::set<std::pair<int, int>>; // (column, row)

const InterpDepthView kPlainView = {0, 0, 1, 0, 0, 0, 1023, 511};

// Frame f with regions of the given size at x 0 for f and f - 1 (rows 0 and 256).
void SetFrame(uint32_t f, int32_t width, int32_t height, int32_t previous_width = -1) {
    g_interp.frame_number = f;
    g_interp.saved_region[f & 1] = InterpSavedRegion{0, 0, width, height, f};
    g_interp.saved_region[(f - 1) & 1] =
        InterpSavedRegion{0, 256, previous_width < 0 ? width : previous_width, height, f - 1};
}

class InterpDepth : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("NUBO_INTERP_PROBE");
        unsetenv("NUBO_INTERP_EXPOSE_DUMP");
        InterpRereadProbeForTest();
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        memset(g_interp_expose, 0, sizeof g_interp_expose);
        g_interp.stats = InterpFrameStats{};
        SetFrame(7, 1024, 256);
    }
    void TearDown() override {
        unsetenv("NUBO_INTERP_PROBE");
        unsetenv("NUBO_INTERP_EXPOSE_DUMP");
        InterpRereadProbeForTest();
        g_interp.frame_number = 0;
        memset(g_interp.saved_region, 0, sizeof g_interp.saved_region);
    }
};

// An opaque primitive of up to six vertices at integer positions.
struct Tri {
    float p[3][2];
};
struct Prim {
    PsxVertex v[6] = {};
    float depth[6] = {};
    uint8_t index[6] = {0, 1, 2, 3, 4, 5};
    explicit Prim(const Tri &t, uint8_t alpha = 255) {
        for (int i = 0; i < 3; ++i) {
            v[i].x = (int16_t)t.p[i][0];
            v[i].y = (int16_t)t.p[i][1];
            v[i].a = alpha;
            v[i].precise_depth = -1.0f;
            depth[i] = 10.0f;
        }
    }
    void Raster(bool midpoint, const InterpDepthView &view = kPlainView, uint32_t count = 3, bool precise = false) {
        InterpDepthRaster(midpoint, &view, v, depth, index, count, 0, precise);
    }
};

Cells WrittenCells(int map, uint32_t frame) {
    Cells out;
    for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
        for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c)
            if (g_interp_depth[map].cells[r][c].frame == frame) out.insert({c, r});
    return out;
}

// Triangle (1,1) (13,1) (1,13): the cell centres (4c + 2, 4r + 2) inside it
// are those with x + y <= 14 and x, y >= 1.
const Cells kSmallTriangleCells = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};

TEST_F(InterpDepth, CellsWrittenAreThoseWhoseCentresLieInside) {
    Prim p(Tri{1, 1, 13, 1, 1, 13});
    p.Raster(false);
    EXPECT_EQ(WrittenCells(1, 7), kSmallTriangleCells); // frame 7 draws into map 1
    EXPECT_TRUE(WrittenCells(0, 7).empty());
    EXPECT_TRUE(WrittenCells(2, 7).empty());
    p.Raster(true);
    EXPECT_EQ(WrittenCells(2, 7), kSmallTriangleCells);
    // The same triangle wound the other way writes the same cells.
    Prim q(Tri{1, 1, 1, 13, 13, 1});
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    q.Raster(false);
    EXPECT_EQ(WrittenCells(1, 7), kSmallTriangleCells);
}

// The cells whose centres (4c + 2, 4r + 2) lie inside a triangle of integer
// corners or on its edges, and inside the clip [0, 1023] x [0, 511], with
// exact integer edge functions.
Cells ReferenceCells(const Tri &t) {
    const int64_t x0 = (int64_t)t.p[0][0], y0 = (int64_t)t.p[0][1], x1 = (int64_t)t.p[1][0], y1 = (int64_t)t.p[1][1];
    const int64_t x2 = (int64_t)t.p[2][0], y2 = (int64_t)t.p[2][1];
    const int64_t area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    auto edge = [](int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    Cells out;
    for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
        for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c) {
            const int64_t px = 4 * c + 2, py = 4 * r + 2;
            const int64_t e0 = edge(x1, y1, x2, y2, px, py), e1 = edge(x2, y2, x0, y0, px, py);
            const int64_t e2 = edge(x0, y0, x1, y1, px, py);
            const bool inside = area > 0 ? e0 >= 0 && e1 >= 0 && e2 >= 0 : e0 <= 0 && e1 <= 0 && e2 <= 0;
            if (inside && px <= 1023 && py <= 511) out.insert({c, r});
        }
    return out;
}

TEST_F(InterpDepth, CellsOnTheBoundsAndAcrossManyColumns) {
    struct Case {
        const char *what;
        Tri points;
    };
    const Case cases[] = {
        {"edges through cell centres", {2, 2, 14, 2, 2, 14}},
        {"edges through cell centres inside the picture", {6, 10, 18, 10, 6, 22}},
        {"wound the other way", {2, 2, 2, 14, 14, 2}},
        {"one cell", {2, 2, 3, 2, 2, 3}},
        {"four columns", {1, 1, 17, 1, 1, 9}},
        {"five columns", {1, 1, 21, 1, 1, 9}},
        {"ten columns and a sliver", {2, 2, 38, 2, 2, 10}},
        {"starting left of the picture", {-6, 2, 30, 6, -6, 20}},
        {"past the right and lower sides", {1000, 490, 1040, 500, 1010, 530}},
        {"a long thin one across the picture", {-50, 100, 1100, 103, -50, 104}},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        SetFrame(7, 1024, 512);
        Prim p(c.points);
        p.Raster(false);
        const Cells expected = ReferenceCells(c.points);
        EXPECT_FALSE(expected.empty()) << c.what;
        EXPECT_EQ(WrittenCells(1, 7), expected) << c.what;
    }
}

// Cells are read and written four at a time: the cells around a triangle,
// in its blocks of four or past the map's last column, keep their bits
// (a NaN depth included), and a cell inside takes the triangle's depth only
// when it is of another frame or farther.
TEST_F(InterpDepth, CellsBesideATriangleKeepTheirBits) {
    struct Case {
        const char *what;
        Tri points;
    };
    const Case cases[] = {
        {"one cell in a block", {9, 9, 11, 9, 9, 11}},
        {"three columns", {1, 1, 13, 1, 1, 13}},
        {"three columns wound the other way", {1, 1, 1, 13, 13, 1}},
        {"six columns from the middle of a block", {9, 5, 33, 5, 9, 30}},
        {"the map's last three columns", {1012, 8, 1023, 8, 1012, 20}},
        {"the last column only", {1021, 8, 1023, 8, 1021, 20}},
        {"across the last two blocks, the other way", {1000, 8, 1000, 30, 1030, 8}},
        {"the bottom right corner", {1000, 490, 1040, 520, 990, 520}},
    };
    SetFrame(7, 1024, 512);
    for (const Case &c : cases) {
        // Cells of frame 5 or 7 by a pattern; of frame 7 some nearer (5) and
        // some farther (20) than the triangle (10); every ninth depth NaN.
        for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
            for (int col = 0; col < INTERP_DEPTH_COLUMNS; ++col) {
                InterpDepthCell &cell = g_interp_depth[1].cells[r][col];
                const int n = r * 3 + col;
                cell.frame = n % 2 ? 7 : 5;
                cell.depth = n % 9 == 0 ? NAN : n % 4 < 2 ? 5.0f : 20.0f;
            }
        InterpDepthMap before;
        memcpy(&before, &g_interp_depth[1], sizeof before);
        Prim p(c.points);
        p.Raster(false);
        const Cells inside = ReferenceCells(c.points);
        EXPECT_FALSE(inside.empty()) << c.what;
        for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
            for (int col = 0; col < INTERP_DEPTH_COLUMNS; ++col) {
                const InterpDepthCell &was = before.cells[r][col], &now = g_interp_depth[1].cells[r][col];
                const bool kept = !inside.count({col, r}) || (was.frame == 7 && !(was.depth > 10.0f));
                if (kept) {
                    EXPECT_EQ(memcmp(&was, &now, sizeof was), 0) << c.what << " cell " << col << "," << r;
                } else {
                    EXPECT_EQ(now.frame, 7u) << c.what << " cell " << col << "," << r;
                    EXPECT_NEAR(now.depth, 10.0f, 1e-3f) << c.what << " cell " << col << "," << r;
                }
            }
    }
}

TEST_F(InterpDepth, OffsetRegionAndSqueezeMoveTheWrittenCells) {
    struct Case {
        const char *what;
        Tri points;
        InterpDepthView view;
        int32_t region_x, region_row;
        Cells expected;
    };
    const Case cases[] = {
        // Offset (8, 4) less the region's x of 4: one cell right, one down.
        {"offset", {1, 1, 13, 1, 1, 13}, {8, 4, 1, 0, 0, 0, 1023, 511}, 4, 0,
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}}},
        // Region row 8: the triangle two cell rows lower lands on the same cells.
        {"region row", {1, 9, 13, 9, 1, 21}, kPlainView, 0, 8, kSmallTriangleCells},
        // Halved about x = 1, the wide triangle becomes the small one.
        {"squeeze", {1, 1, 25, 1, 1, 13}, {0, 0, 0.5f, 1, 0, 0, 1023, 511}, 0, 0, kSmallTriangleCells},
        // The clip rectangle keeps the first column of cells only.
        {"clip", {1, 1, 13, 1, 1, 13}, {0, 0, 1, 0, 0, 0, 3, 511}, 0, 0, {{0, 0}, {0, 1}, {0, 2}}},
        // Clip edges that are not numbers clip nothing.
        {"clip not a number", {1, 1, 13, 1, 1, 13}, {0, 0, 1, 0, NAN, NAN, NAN, NAN}, 0, 0, kSmallTriangleCells},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        g_interp.saved_region[1] = InterpSavedRegion{c.region_x, c.region_row, 1024, 256, 7};
        Prim p(c.points);
        p.Raster(false, c.view);
        EXPECT_EQ(WrittenCells(1, 7), c.expected) << c.what;
    }
    // Unsqueezed, the wide triangle reaches column 3 (centre (14, 2)).
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    g_interp.saved_region[1] = InterpSavedRegion{0, 0, 1024, 256, 7};
    Prim wide(Tri{1, 1, 25, 1, 1, 13});
    wide.Raster(false);
    EXPECT_EQ(WrittenCells(1, 7).count({3, 0}), 1u);
}

TEST_F(InterpDepth, PrimitivesThatWriteNothing) {
    struct Case {
        const char *what;
        uint8_t alpha;
        Tri points;
        uint32_t index_count;
        uint32_t region_frame;
    };
    const Case cases[] = {
        {"semi-transparent", 128, {1, 1, 13, 1, 1, 13}, 3, 7},
        {"hidden real copy of a ghost", 255, {-2048, -2048, 13, 1, 1, 13}, 3, 7},
        {"doubled area below a quarter", 255, {1, 1, 13, 1, 25, 1}, 3, 7},
        {"two indices", 255, {1, 1, 13, 1, 1, 13}, 2, 7},
        {"region of another frame", 255, {1, 1, 13, 1, 1, 13}, 3, 5},
        {"left of the picture", 255, {-40, 1, -20, 1, -40, 13}, 3, 7},
        {"below the picture", 255, {1, 600, 13, 600, 1, 613}, 3, 7},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        g_interp.saved_region[1].frame = c.region_frame;
        Prim p(c.points, c.alpha);
        p.Raster(false, kPlainView, c.index_count);
        p.Raster(true, kPlainView, c.index_count);
        for (int m = 0; m < 3; ++m) EXPECT_TRUE(WrittenCells(m, 7).empty()) << c.what << " map " << m;
    }
}

TEST_F(InterpDepth, AVertexSharedByTwoTrianglesCountsInEach) {
    // Quad (1,1) (13,1) (1,13) v3 as triangles 0-1-2 and 1-3-2: a vertex
    // that is not usable (not finite, or a ghost's hidden real copy) drops
    // only the triangles that name it.
    struct Case {
        const char *what;
        int bad;          // vertex made unusable
        bool not_finite;  // by a precise x that is not a number; else hidden
        Cells expected;
    };
    const Case cases[] = {
        {"fourth vertex not finite", 3, true, kSmallTriangleCells},
        {"fourth vertex hidden", 3, false, kSmallTriangleCells},
        {"shared vertex not finite", 1, true, {}},
        {"shared vertex hidden", 2, false, {}},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        Prim p(Tri{1, 1, 13, 1, 1, 13});
        p.v[3] = p.v[0];
        p.v[3].x = p.v[3].y = 13;
        p.depth[3] = 10.0f;
        const uint8_t quad[6] = {0, 1, 2, 1, 3, 2};
        memcpy(p.index, quad, sizeof quad);
        if (c.not_finite) {
            p.v[c.bad].precise_x = NAN;
            p.v[c.bad].precise_y = 5.0f;
            p.v[c.bad].precise_depth = 1.0f;
        } else {
            p.v[c.bad].x = p.v[c.bad].y = -2048;
        }
        p.Raster(false, kPlainView, 6, true);
        EXPECT_EQ(WrittenCells(1, 7), c.expected) << c.what;
    }
}

TEST_F(InterpDepth, DepthIsPerspectiveCorrectAndTheNearestWins) {
    // (0,0) (64,0) (0,64) with depths 10, 20, 40.
    Prim p(Tri{0, 0, 64, 0, 0, 64});
    p.depth[0] = 10, p.depth[1] = 20, p.depth[2] = 40;
    p.Raster(false);
    for (const auto &cell : {std::pair<int, int>{0, 0}, {5, 3}, {2, 12}, {14, 0}, {7, 7}}) {
        const double px = cell.first * 4 + 2, py = cell.second * 4 + 2;
        const double b1 = px / 64, b2 = py / 64, b0 = 1 - b1 - b2;
        const double z = 1 / (b0 / 10 + b1 / 20 + b2 / 40);
        EXPECT_NEAR(g_interp_depth[1].cells[cell.second][cell.first].depth, z, z * 1e-5)
            << cell.first << "," << cell.second;
    }
    // A farther primitive over it changes nothing; a nearer one wins.
    Prim far(Tri{0, 0, 64, 0, 0, 64});
    for (float &d : far.depth) d = 50;
    far.Raster(false);
    EXPECT_NEAR(g_interp_depth[1].cells[0][0].depth, 1 / ((1 - 4 / 64.0) / 10 + (2 / 64.0) / 20 + (2 / 64.0) / 40),
                1e-3);
    Prim near(Tri{0, 0, 8, 0, 0, 8});
    for (float &d : near.depth) d = 2;
    near.Raster(false);
    EXPECT_FLOAT_EQ(g_interp_depth[1].cells[0][0].depth, 2.0f);
    // A vertex without depth makes the triangle nearest (0).
    Prim depthless(Tri{40, 40, 60, 40, 40, 60});
    depthless.depth[1] = 0;
    depthless.Raster(false);
    EXPECT_EQ(g_interp_depth[1].cells[10][10].depth, 0.0f);
    // The cell of an older frame is taken over whatever its depth.
    g_interp_depth[1].cells[30][30] = InterpDepthCell{0.5f, 5};
    Prim later(Tri{118, 118, 130, 118, 118, 130});
    later.Raster(false);
    EXPECT_EQ(g_interp_depth[1].cells[30][30].frame, 7u);
    EXPECT_FLOAT_EQ(g_interp_depth[1].cells[30][30].depth, 10.0f);
}

TEST_F(InterpDepth, PrecisePositionsAreUsedOnlyWhenAskedAndValid) {
    Prim p(Tri{100, 100, 112, 100, 100, 112}); // integer positions far away
    const float precise[3][2] = {{1, 1}, {13, 1}, {1, 13}};
    for (int i = 0; i < 3; ++i) {
        p.v[i].precise_x = precise[i][0];
        p.v[i].precise_y = precise[i][1];
        p.v[i].precise_depth = 1;
    }
    p.Raster(true, kPlainView, 3, true);
    EXPECT_EQ(WrittenCells(2, 7), kSmallTriangleCells);
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    p.Raster(true, kPlainView, 3, false);
    EXPECT_EQ(WrittenCells(2, 7).count({25, 25}), 1u);
    // A vertex whose w is not positive falls back to its integer position.
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    p.v[0].precise_depth = -1;
    p.v[0].x = 1, p.v[0].y = 1;
    p.Raster(true, kPlainView, 3, true);
    EXPECT_EQ(WrittenCells(2, 7), kSmallTriangleCells);
    // Not-a-number positions and indices beyond six write nothing.
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    p.v[1].precise_x = NAN;
    p.Raster(true, kPlainView, 3, true);
    p.index[1] = 9;
    p.Raster(false, kPlainView, 3, false);
    for (int m = 0; m < 3; ++m) EXPECT_TRUE(WrittenCells(m, 7).empty()) << m;
}

// Random primitives, views and regions of any size, extreme and not-a-number
// values included: nothing is written outside the maps (the sanitizer build
// watches) and the counts stay within the area.
TEST_F(InterpDepth, RandomPrimitivesViewsAndRegionsStayInRange) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const float extremes[] = {0.0f, -1.0f, 1.0f, 511.0f, 1023.0f, 1e9f, -1e9f, INFINITY, -INFINITY, NAN, 3e38f};
    auto value = [&](float range) {
        return next() % 4 == 0 ? extremes[next() % 11] : (float)((int32_t)(next() % 4096) - 2048) * range / 2048.0f;
    };
    for (int i = 0; i < 3000; ++i) {
        const uint32_t f = 2 + next() % 5;
        const int32_t width = (int32_t)(next() % 1100) - 20, height = (int32_t)(next() % 600) - 20;
        SetFrame(f, width, height, next() % 8 == 0 ? width + 4 : width);
        g_interp.saved_region[f & 1].x = next() % 4 == 0 ? (int32_t)(next() % 2048) - 1024 : 0;
        g_interp.saved_region[f & 1].row = next() % 4 == 0 ? (int32_t)(next() % 1024) - 512 : 0;
        PsxVertex v[6] = {};
        float depths[6];
        uint8_t indices[6];
        for (int k = 0; k < 6; ++k) {
            v[k].x = (int16_t)(next() % 8 == 0 ? next() & 0xFFFF : next() % 1400 - 100);
            v[k].y = (int16_t)(next() % 8 == 0 ? next() & 0xFFFF : next() % 800 - 100);
            v[k].a = next() % 3 == 0 ? 128 : 255;
            v[k].precise_x = value(1100);
            v[k].precise_y = value(600);
            v[k].precise_depth = value(2);
            depths[k] = value(5000);
            indices[k] = (uint8_t)(next() % 8);
        }
        const InterpDepthView view = {value(1024), value(512), next() % 2 ? 1.0f : value(2), value(1024),
                                      value(1024), value(512), value(1024), value(512)};
        const bool precise = next() % 2 != 0;
        const uint32_t count = next() % 7;
        InterpDepthRaster(next() % 2 != 0, &view, v, depths, indices, count, 0, precise);
        const int32_t exposed = InterpExposeMap();
        EXPECT_GE(exposed, 0);
        EXPECT_LE(exposed, 254 * 126);
        EXPECT_LE(g_interp.stats.holes, 256u * 128u);
    }
    size_t written = 0;
    for (int m = 0; m < 3; ++m)
        for (uint32_t f = 2; f <= 6; ++f) written += WrittenCells(m, f).size();
    EXPECT_GT(written, 1000u); // the run did draw
}

// Both paths of the raster (the plain one and the fast one) give the same
// maps, bit for bit, over primitives of every size (one cell to across the map), both
// windings, without depth, with NaN and infinite depths and positions,
// positions on whole, half and quarter pixels and between, squeezed views,
// clips cutting into primitives and offset regions, drawn over maps of
// mixed frames.
TEST_F(InterpDepth, TheFastRasterGivesThePlainBits) {
    static InterpDepthMap maps[2][3];
    for (int build = 0; build < 2; ++build) {
        ASSERT_EQ(InterpUsePaths((InterpPaths)build), build) << "x86-64 has SSE2";
        uint32_t seed = 777;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto unit = [&next]() { return (float)(next() % 65536) / 65536.0f; };
        for (int m = 0; m < 3; ++m)
            for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
                for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c)
                    g_interp_depth[m].cells[r][c] = InterpDepthCell{(float)(next() % 300), 5 + next() % 3};
        const float odd[] = {NAN, INFINITY, -INFINITY, 0.0f, -3.0f, 1e-30f};
        for (int i = 0; i < 20000; ++i) {
            SetFrame(5 + next() % 3, 1024, 512);
            g_interp.saved_region[g_interp.frame_number & 1].x = next() % 4 == 0 ? (int32_t)(next() % 64) - 32 : 0;
            const float sizes[] = {3.0f, 14.0f, 40.0f, 300.0f};
            const float size = sizes[next() % 4];
            const float cx = unit() * 1100.0f - 40.0f, cy = unit() * 580.0f - 30.0f;
            PsxVertex v[6] = {};
            float depths[6];
            uint8_t indices[6] = {0, 1, 2, 2, 1, 3};
            const float steps[] = {0.0f, 1.0f, 0.5f, 0.25f}; // 0: anywhere
            const float step = steps[next() % 4];
            auto snap = [step](float at) { return step > 0.0f ? roundf(at / step) * step : at; };
            for (int k = 0; k < 6; ++k) {
                v[k].precise_x = snap(cx + (unit() - 0.5f) * size);
                v[k].precise_y = snap(cy + (unit() - 0.5f) * size);
                v[k].x = (int16_t)v[k].precise_x;
                v[k].y = (int16_t)v[k].precise_y;
                v[k].precise_depth = next() % 4 == 0 ? -1.0f : 1.0f;
                v[k].a = 255;
                depths[k] = next() % 16 == 0 ? odd[next() % 6] : 1.0f + unit() * 500.0f;
                if (next() % 64 == 0) v[k].precise_x = odd[next() % 3];
            }
            if (next() % 4 == 0) indices[3] = 4, indices[4] = 5, indices[5] = 3;
            const InterpDepthView view = {(float)(next() % 16) - 8.0f, (float)(next() % 16) - 8.0f,
                                          next() % 4 == 0 ? 0.75f : 1.0f, 512.0f,
                                          next() % 8 == 0 ? NAN : next() % 4 == 0 ? snap(cx + unit() * 8.0f) : 0.0f,
                                          next() % 4 == 0 ? snap(cy + unit() * 8.0f) : 0.0f, 1023.0f, 511.0f};
            const bool precise = next() % 2 != 0;
            const uint32_t count = next() % 3 == 0 ? 3 : 6;
            const float *const depths_or_none = next() % 16 == 0 ? nullptr : depths;
            InterpDepthRaster(next() % 2 != 0, &view, v, depths_or_none, indices, count, 0, precise);
        }
        memcpy(maps[build], g_interp_depth, sizeof g_interp_depth);
    }
    InterpUsePaths(INTERP_PATHS_FAST);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(memcmp(&maps[0][m], &maps[1][m], sizeof(InterpDepthMap)), 0) << "map " << m;
}

// A call's two triangles draw as the same two triangles in two calls, one
// after the other, and as the same quad at vertices 1-4, on every path:
// quads and pairs of a few cells (one block for both), at the map's last
// columns and rows, across blocks, wound either way each, one of them too
// small, clipped away, depthless or with a hidden vertex (its staged
// position hidden, its precise one taken or not), over maps patterned with
// frames, nearer and farther and NaN depths (a NaN taken by the first
// triangle stays against the second).
TEST_F(InterpDepth, TheTwoTrianglesOfACallDrawAsTwoCallsInTurn) {
    static InterpDepthMap maps[6][3];
    for (int run = 0; run < 6; ++run) {
        const int way = run % 3; // one call, two calls, one call at 1-4
        ASSERT_EQ(InterpUsePaths((InterpPaths)(run / 3)), run / 3);
        uint32_t seed = 9191;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto unit = [&next]() { return (float)(next() % 65536) / 65536.0f; };
        for (int m = 0; m < 3; ++m)
            for (int r = 0; r < INTERP_DEPTH_ROWS; ++r)
                for (int c = 0; c < INTERP_DEPTH_COLUMNS; ++c)
                    g_interp_depth[m].cells[r][c] =
                        InterpDepthCell{next() % 32 == 0 ? NAN : (float)(next() % 300), 5 + next() % 3};
        const float odd[] = {NAN, INFINITY, 0.0f, -3.0f, 1e-30f, 1e30f};
        for (int i = 0; i < 30000; ++i) {
            SetFrame(5 + next() % 3, 1024, 512);
            const float size = next() % 8 == 0 ? 30.0f : 4.0f + (float)(next() % 12);
            const float cx = next() % 4 == 0 ? 1024.0f - unit() * 24.0f : unit() * 1080.0f - 30.0f;
            const float cy = next() % 4 == 0 ? 512.0f - unit() * 24.0f : unit() * 540.0f - 15.0f;
            PsxVertex v[5] = {};
            float depths[5] = {};
            for (int k = 0; k < 4; ++k) {
                // Corners of a quad, moved a little.
                v[k].precise_x = cx + ((k & 1) ? size : 0.0f) + (unit() - 0.5f) * size * 0.5f;
                v[k].precise_y = cy + ((k & 2) ? size : 0.0f) + (unit() - 0.5f) * size * 0.5f;
                v[k].x = (int16_t)floorf(v[k].precise_x);
                v[k].y = (int16_t)floorf(v[k].precise_y);
                v[k].precise_depth = next() % 4 == 0 ? -1.0f : 1.0f;
                v[k].a = 255;
                depths[k] = next() % 24 == 0 ? odd[next() % 6] : 1.0f + unit() * 400.0f;
                if (next() % 12 == 0) v[k].x = v[k].y = -2048;
            }
            if (next() % 16 == 0) v[3] = v[1]; // the second triangle too small
            uint8_t indices[6] = {0, 1, 2, 1, 3, 2};
            const uint32_t winding = next() % 4;
            if (winding == 1) indices[4] = 2, indices[5] = 3; // the second wound the other way
            if (winding == 2) indices[1] = 2, indices[2] = 1; // the first
            InterpDepthView view = {0.0f, 0.0f, 1.0f, 512.0f, -8.0f, -8.0f, 1030.0f, 520.0f};
            if (next() % 6 == 0) view.clip_right = cx + (float)(next() % 8); // one triangle clipped away
            if (next() % 6 == 0) view.clip_top = cy + (float)(next() % 8);
            if (next() % 16 == 0) view.squeeze = 0.8f;
            const bool midpoint = next() % 2 != 0, precise = next() % 2 != 0;
            if (way == 0) {
                InterpDepthRaster(midpoint, &view, v, depths, indices, 6, 0, precise);
            } else if (way == 1) {
                InterpDepthRaster(midpoint, &view, v, depths, indices, 3, 0, precise);
                InterpDepthRaster(midpoint, &view, v, depths, indices + 3, 3, 0, precise);
            } else {
                for (int k = 4; k > 0; --k) v[k] = v[k - 1], depths[k] = depths[k - 1];
                v[0] = PsxVertex{};
                v[0].a = 255; // the first vertex says the primitive is opaque
                for (uint8_t &index : indices) index++;
                InterpDepthRaster(midpoint, &view, v, depths, indices, 6, 0, precise);
            }
        }
        memcpy(maps[run], g_interp_depth, sizeof g_interp_depth);
    }
    InterpUsePaths(INTERP_PATHS_FAST);
    for (int run = 1; run < 6; ++run)
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(memcmp(&maps[0][m], &maps[run][m], sizeof(InterpDepthMap)), 0) << "run " << run << " map " << m;
}

// Vertices 0-3 (a quad) and 0-2 (a triangle) are placed together; the same
// shapes with their vertices at 1-4 and 1-3 are placed one by one: both
// give the same maps, bit for bit, whatever the positions (hidden in one
// coordinate or both, not finite, precise or not) and views (squeezed).
TEST_F(InterpDepth, TheFirstVerticesPlacedTogetherAsOneByOne) {
    static InterpDepthMap maps[2][3];
    for (int shift = 0; shift < 2; ++shift) {
        uint32_t seed = 4242;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        const float odd[] = {NAN, INFINITY, -INFINITY, -2048.0f, -2047.0f, -2046.5f, 3e38f};
        for (int i = 0; i < 20000; ++i) {
            SetFrame(5 + next() % 3, 1024, 512);
            const float cx = (float)(next() % 1100) - 40.0f, cy = (float)(next() % 580) - 30.0f;
            PsxVertex v[5] = {};
            v[0].a = 255; // the first vertex says the primitive is opaque
            float depths[5];
            for (int k = 0; k < 4; ++k) {
                PsxVertex &q = v[k + shift];
                q.precise_x = cx + (float)(next() % 2000) / 100.0f;
                q.precise_y = cy + (float)(next() % 2000) / 100.0f;
                q.x = (int16_t)(q.precise_x + (float)(next() % 3));
                q.y = (int16_t)(q.precise_y + (float)(next() % 3));
                q.precise_depth = next() % 3 == 0 ? -1.0f : next() % 8 == 0 ? NAN : 1.0f;
                q.a = 255;
                if (next() % 16 == 0) q.precise_x = odd[next() % 7];
                if (next() % 16 == 0) q.precise_y = odd[next() % 7];
                if (next() % 16 == 0) q.x = -2048;
                if (next() % 16 == 0) q.y = -2048;
                depths[k + shift] = 1.0f + (float)(next() % 500);
            }
            const bool quad = next() % 3 != 0;
            uint8_t indices[6] = {0, 1, 2, 1, 3, 2};
            for (uint8_t &index : indices) index = (uint8_t)(index + shift);
            const float squeeze = next() % 3 == 0 ? 0.75f : 1.0f;
            const InterpDepthView view = {(float)(next() % 16) - 8.0f, (float)(next() % 16) - 8.0f, squeeze, 400.0f,
                                          0.0f, 0.0f, 1023.0f, 511.0f};
            const bool precise = next() % 2 != 0;
            InterpDepthRaster(next() % 2 != 0, &view, v, depths, indices, quad ? 6 : 3, 0, precise);
        }
        memcpy(maps[shift], g_interp_depth, sizeof g_interp_depth);
    }
    size_t written = 0;
    for (uint32_t f = 5; f <= 7; ++f) written += WrittenCells(1, f).size();
    EXPECT_GT(written, 1000u);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(memcmp(&maps[0][m], &maps[1][m], sizeof(InterpDepthMap)), 0) << "map " << m;
}

// A ghost's hidden real copy draws only the triangles that do not name a
// hidden corner: a triangle naming its hidden first vertex nothing, a quad
// hidden at its first and fourth nothing, a quad hidden at its first only
// its second triangle; a corner hidden in one coordinate, or whose precise
// position is taken, is no hidden corner. The entry with the primitive's own
// vertices draws what the entry with the first vertex's number draws, on
// both builds.
TEST_F(InterpDepth, AHiddenCopyDrawsOnlyTheTrianglesAwayFromItsHiddenCorners) {
    struct Case {
        const char *what;
        uint32_t index_count;
        uint8_t indices[6];
        bool hide_x0, hide_y0, hide_3;
        bool precise_0, precise_3; // the hidden vertex has a precise position (taken when asked)
        bool use_precise;
        uint8_t drawn[6]; // the triangles drawn, as the same shape with nothing hidden
        uint32_t drawn_count;
    };
    const Case cases[] = {
        {"triangle hidden at its first", 3, {0, 1, 2}, true, true, false, false, false, false, {}, 0},
        {"triangle hidden at its first, precise not asked", 3, {0, 1, 2}, true, true, false, true, false, false, {}, 0},
        {"triangle hidden at its first, precise taken", 3, {0, 1, 2}, true, true, false, true, false, true, {0, 1, 2}, 3},
        {"triangle hidden in x only", 3, {0, 1, 2}, true, false, false, false, false, false, {0, 1, 2}, 3},
        {"triangle hidden in y only", 3, {0, 1, 2}, false, true, false, false, false, true, {0, 1, 2}, 3},
        {"triangle away from its hidden first", 3, {1, 3, 2}, true, true, false, false, false, false, {1, 3, 2}, 3},
        {"quad hidden at its first and fourth", 6, {0, 1, 2, 1, 3, 2}, true, true, true, false, false, false, {}, 0},
        {"quad hidden at its first", 6, {0, 1, 2, 1, 3, 2}, true, true, false, false, false, false, {1, 3, 2}, 3},
        {"quad hidden at both, the fourth's precise taken", 6, {0, 1, 2, 1, 3, 2}, true, true, true, false, true, true,
         {1, 3, 2}, 3},
        {"quad hidden at both, the first's precise taken", 6, {0, 1, 2, 1, 3, 2}, true, true, true, true, false, true,
         {0, 1, 2}, 3},
        {"quad hidden at its first, precise taken", 6, {0, 1, 2, 1, 3, 2}, true, true, false, true, false, true,
         {0, 1, 2, 1, 3, 2}, 6},
        {"pair in another order hidden at its first", 6, {2, 1, 0, 1, 3, 2}, true, true, true, false, false, false,
         {}, 0},
        {"pair hidden at its first, the second away from it", 6, {0, 2, 1, 3, 1, 2}, true, true, false, false, false,
         false, {3, 1, 2}, 3},
        {"pair hidden at its first and fourth", 6, {0, 2, 1, 3, 1, 2}, true, true, true, false, false, false, {}, 0},
    };
    const float corners[4][2] = {{5, 5}, {29, 5}, {5, 29}, {29, 29}};
    SetFrame(7, 1024, 512);
    for (int build = 0; build < 2; ++build) {
        ASSERT_EQ(InterpUsePaths((InterpPaths)build), build);
        for (const Case &c : cases) {
            PsxVertex v[5] = {};
            float depths[5] = {};
            for (int k = 0; k < 4; ++k) {
                PsxVertex &q = v[k + 1];
                q.x = (int16_t)corners[k][0];
                q.y = (int16_t)corners[k][1];
                q.a = 255;
                q.precise_depth = -1.0f;
                depths[k + 1] = 10.0f + (float)k;
            }
            if (c.hide_x0) v[1].x = -2048;
            if (c.hide_y0) v[1].y = -2048;
            if (c.hide_3) v[4].x = v[4].y = -2048;
            if (c.precise_0) v[1].precise_x = corners[0][0], v[1].precise_y = corners[0][1], v[1].precise_depth = 1.0f;
            if (c.precise_3) v[4].precise_x = corners[3][0], v[4].precise_y = corners[3][1], v[4].precise_depth = 1.0f;
            // The cells of the triangles drawn, at the positions taken.
            Cells expected;
            for (uint32_t t = 0; t + 3 <= c.drawn_count; t += 3) {
                Tri tri;
                for (int k = 0; k < 3; ++k) {
                    const PsxVertex &q = v[c.drawn[t + k] + 1];
                    const bool precise = c.use_precise && q.precise_depth > 0.0f;
                    tri.p[k][0] = precise ? q.precise_x : (float)q.x;
                    tri.p[k][1] = precise ? q.precise_y : (float)q.y;
                }
                const Cells cells = ReferenceCells(tri);
                EXPECT_FALSE(cells.empty()) << c.what;
                expected.insert(cells.begin(), cells.end());
            }
            static InterpDepthMap first_entry;
            for (int entry = 0; entry < 2; ++entry) {
                memset(g_interp_depth, 0, sizeof g_interp_depth);
                if (entry == 0)
                    InterpDepthRaster(false, &kPlainView, v, depths, c.indices, c.index_count, 1, c.use_precise);
                else
                    InterpDepthRasterOwn(&kPlainView, v + 1, depths + 1, c.indices, c.index_count,
                                         c.use_precise ? INTERP_DEPTH_PRECISE : 0u);
                EXPECT_EQ(WrittenCells(1, 7), expected) << c.what << " entry " << entry << " build " << build;
                if (entry == 0) memcpy(&first_entry, &g_interp_depth[1], sizeof first_entry);
            }
            EXPECT_EQ(memcmp(&first_entry, &g_interp_depth[1], sizeof first_entry), 0) << c.what << " build " << build;
        }
    }
    InterpUsePaths(INTERP_PATHS_FAST);
}

// --- expose map ---

void Cell(int map, int c, int r, float depth, uint32_t frame) {
    g_interp_depth[map].cells[r][c] = InterpDepthCell{depth, frame};
}

TEST_F(InterpDepth, ExposedCellsAndHoles) {
    SetFrame(8, 64, 64); // parity 0 now, map 1 holds frame 7
    struct Case {
        const char *what;
        float midpoint; // < 0: the midpoint drew nothing there
        int exposed, holes;
    };
    const Case cases[] = {
        {"no midpoint", -1, 1, 1},
        {"1.6 times farther", 16, 1, 0},
        {"1.4 times farther", 14, 0, 0},
        {"nearer", 4, 0, 0},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        Cell(1, 5, 6, 10, 7); // older frame
        Cell(0, 5, 6, 10, 8); // newer frame
        if (c.midpoint >= 0) Cell(2, 5, 6, c.midpoint, 8);
        EXPECT_EQ(InterpExposeMap(), 0) << c.what; // a lone cell is never counted
        EXPECT_EQ(g_interp_expose[6][5], c.exposed) << c.what;
        EXPECT_EQ(g_interp.stats.holes, (uint32_t)c.holes) << c.what;
    }
    // Only one real frame drew there: not exposed.
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    Cell(0, 5, 6, 10, 8);
    Cell(1, 5, 6, 10, 5); // a stale stamp
    InterpExposeMap();
    EXPECT_EQ(g_interp_expose[6][5], 0);
}

// A 5 x 5 block of cells drawn in both real frames from (c0, r0), the
// midpoint at depth 20 except the centre, which it leaves open.
void ExposedBlock(int c0, int r0) {
    for (int r = r0; r < r0 + 5; ++r)
        for (int c = c0; c < c0 + 5; ++c) {
            Cell(1, c, r, 10, 7);
            Cell(0, c, r, 12, 8);
            if (c != c0 + 2 || r != r0 + 2) Cell(2, c, r, 20, 8);
        }
}

TEST_F(InterpDepth, ABlockCountsItsInnerCellsAndRegionsMustMatch) {
    struct Case {
        const char *what;
        int32_t width, height, previous_width;
        int expected;
    };
    const Case cases[] = {
        {"block inside the region", 64, 64, 64, 9},
        {"widths differ", 64, 64, 68, 0},
        {"height 3", 64, 3, 64, 0},
        {"block on the region's last column", 12, 64, 12, 0}, // 3 columns: the block's one lies on the border
        {"full width", 1024, 512, 1024, 9},
    };
    for (const Case &c : cases) {
        memset(g_interp_depth, 0, sizeof g_interp_depth);
        SetFrame(8, c.width, c.height, c.previous_width);
        ExposedBlock(2, 3);
        EXPECT_EQ(InterpExposeMap(), c.expected) << c.what;
    }
    // An area of 3 x 3 cells, all exposed: only its centre is off the border.
    memset(g_interp_depth, 0, sizeof g_interp_depth);
    SetFrame(8, 12, 12);
    ExposedBlock(0, 0);
    EXPECT_EQ(InterpExposeMap(), 1);
    EXPECT_EQ(g_interp.stats.holes, 1u); // the open cell (2, 2)
    // The previous region of another frame: nothing.
    g_interp.saved_region[1].frame = 5;
    EXPECT_EQ(InterpExposeMap(), 0);
    EXPECT_EQ(g_interp.stats.holes, 0u);
}

TEST_F(InterpDepth, DumpLinesForTheChosenFrame) {
    setenv("NUBO_INTERP_EXPOSE_DUMP", "8", 1);
    InterpRereadProbeForTest();
    SetFrame(8, 64, 64);
    ExposedBlock(2, 3);
    {
        kvtest::LogCapture log;
        EXPECT_EQ(InterpExposeMap(), 9);
        std::vector<std::string> lines;
        for (const std::string &l : log.Lines())
            if (l.rfind("[expose]", 0) == 0) lines.push_back(l);
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0], "[expose] 12,16 a=10 b=12 m=20");  // cell (3, 4)
        EXPECT_EQ(lines[4], "[expose] 16,20 a=10 b=12 m=0 none"); // the open centre (4, 5)
    }
    // Another frame, and a dump frame that no frame has, log nothing.
    for (const char *text : {"9", "-5", "x"}) {
        setenv("NUBO_INTERP_EXPOSE_DUMP", text, 1);
        InterpRereadProbeForTest();
        kvtest::LogCapture log;
        EXPECT_EQ(InterpExposeMap(), 9) << text;
        EXPECT_EQ(log.Count("[expose]"), 0) << text;
    }
}

// --- probe ---

TEST_F(InterpDepth, ProbeSwitchReadsAnyText) {
    const std::string hundred(100, '9');
    struct Case {
        const char *text;
        bool on;
    } cases[] = {
        {"5", false}, {"x,y", false}, {"", false}, {"1,2,3", true}, {"-1,0,0,100", true},
        {"1,2", true}, {nullptr, false}, {",,,", false},
    };
    for (const Case &c : cases) {
        if (c.text)
            setenv("NUBO_INTERP_PROBE", c.text, 1);
        else
            unsetenv("NUBO_INTERP_PROBE");
        InterpRereadProbeForTest();
        EXPECT_EQ(InterpProbeOn(), c.on) << (c.text ? c.text : "unset");
    }
    setenv("NUBO_INTERP_PROBE", hundred.c_str(), 1);
    InterpRereadProbeForTest();
    EXPECT_FALSE(InterpProbeOn());
    setenv("NUBO_INTERP_PROBE", (hundred + "," + hundred + ",-" + hundred).c_str(), 1);
    InterpRereadProbeForTest();
    EXPECT_TRUE(InterpProbeOn());
}

PsxVertex At(float x, float y) {
    PsxVertex v = {};
    v.x = (int16_t)x;
    v.y = (int16_t)y;
    v.precise_depth = -1;
    return v;
}

TEST_F(InterpDepth, ProbeHitByShape) {
    const PsxVertex tri[3] = {At(0, 0), At(10, 0), At(0, 10)};
    // Quad (0,0) (10,0) (0,10) (10,10): second triangle {2,1,3}.
    const PsxVertex quad[4] = {At(0, 0), At(10, 0), At(0, 10), At(10, 10)};
    // Six vertices whose first triangle is a line: the second decides.
    const PsxVertex six[6] = {At(0, 0), At(5, 0), At(10, 0), At(20, 20), At(30, 20), At(20, 30)};
    struct Case {
        const PsxVertex *v;
        uint32_t n;
        float x, y;
        bool hit;
    } cases[] = {
        {tri, 3, 2.5f, 2.5f, true},   {tri, 3, 5, 5, true}, // on the long edge
        {tri, 3, 8, 8, false},        {tri, 2, 2.5f, 2.5f, false},
        {quad, 4, 8, 8, true},        {quad, 4, 10.5f, 5, false},
        {six, 6, 3, 0, false},        {six, 6, 22, 22, true},
        {six, 5, 22, 22, false},
    };
    for (const Case &c : cases) EXPECT_EQ(InterpProbeHit(c.v, c.n, c.x, c.y), c.hit) << c.x << "," << c.y << " n=" << c.n;
    // Precise positions count when w is positive.
    PsxVertex moved[3] = {At(0, 0), At(10, 0), At(0, 10)};
    for (PsxVertex &v : moved) v.precise_x = v.x + 100.0f, v.precise_y = v.y, v.precise_depth = 1;
    EXPECT_FALSE(InterpProbeHit(moved, 3, 2.5f, 2.5f));
    EXPECT_TRUE(InterpProbeHit(moved, 3, 102.5f, 2.5f));
}

std::vector<std::string> ProbeLines(const kvtest::LogCapture &log) {
    std::vector<std::string> out;
    for (const std::string &l : log.Lines())
        if (l.rfind("[probe]", 0) == 0) out.push_back(l);
    return out;
}

TEST_F(InterpDepth, ProbeLineForAKnownPrimitive) {
    setenv("NUBO_INTERP_PROBE", "2,2,0,100", 1);
    InterpRereadProbeForTest();
    PsxVertex real[3] = {At(0, 0), At(10, 0), At(0, 10)};
    real[0].r = 1, real[0].g = 2, real[0].b = 3, real[0].clut = 0x7fc0;
    PsxVertex mid[3] = {At(0, 0), At(10, 0), At(0, 10)};
    for (PsxVertex &v : mid) v.precise_x = v.x + 20.0f, v.precise_y = v.y + 20.0f, v.precise_depth = 1;
    const float depths[3] = {5, 6, 7.4f};
    int source = 0;
    char pointer[32];
    snprintf(pointer, sizeof pointer, "%p", (void *)&source);
    kvtest::LogCapture log;
    InterpProbeLog(&source, real, mid, 3, "paired", 0xabc, 3, depths);
    // A primitive away from the probe pixel (2, 2): nothing.
    const PsxVertex away[3] = {At(40, 40), At(50, 40), At(40, 50)};
    InterpProbeLog(&source, away, away, 3, "paired", 1, 0, nullptr);
    const std::vector<std::string> lines = ProbeLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("[probe] f=7 ") + pointer +
                            " id=abc fl=3 paired own n=3 rgb=1,2,3 t=7fc0 (0.0,0.0|20.0,20.0) (10.0,0.0|30.0,20.0) "
                            "(0.0,10.0|20.0,30.0) d=5,6,7,");
}

TEST_F(InterpDepth, ProbeLogAllFramesAndLineLimit) {
    setenv("NUBO_INTERP_PROBE", "-1,0,0,100", 1);
    InterpRereadProbeForTest();
    PsxVertex far[6];
    for (int i = 0; i < 6; ++i) {
        far[i] = At(0, 0);
        far[i].precise_x = far[i].precise_y = 1e30f;
        far[i].precise_depth = 1;
    }
    const PsxVertex away[3] = {At(40, 40), At(50, 40), At(40, 50)};
    {
        kvtest::LogCapture log;
        InterpProbeLog(nullptr, away, away, 3, "new", 0, 0, nullptr);
        const float depths[6] = {1, 2, 3, 4, 5, 6};
        InterpProbeLog(nullptr, far, far, 6, "ghost", 0, 0, depths);
        const std::vector<std::string> lines = ProbeLines(log);
        ASSERT_EQ(lines.size(), 2u); // log-all: no hit needed
        EXPECT_NE(lines[0].find(" new n=3 "), std::string::npos);
        // Whole vertex pieces only, up to 768 characters: the depths never fit.
        EXPECT_LE(lines[1].size(), 768u);
        EXPECT_GT(lines[1].size(), 768u - 140u);
        EXPECT_EQ(lines[1].back(), ')');
        EXPECT_EQ(lines[1].find(" d="), std::string::npos);
    }
    // Frames outside first..last log nothing.
    g_interp.frame_number = 101;
    kvtest::LogCapture log;
    InterpProbeLog(nullptr, away, away, 3, "new", 0, 0, nullptr);
    EXPECT_TRUE(ProbeLines(log).empty());
}

TEST_F(InterpDepth, ProbeOffLogsNothing) {
    setenv("NUBO_INTERP_PROBE", "5", 1);
    InterpRereadProbeForTest();
    const PsxVertex tri[3] = {At(0, 0), At(10, 0), At(0, 10)};
    kvtest::LogCapture log;
    InterpProbeLog(nullptr, tri, tri, 3, "paired", 0, 0, nullptr);
    EXPECT_TRUE(ProbeLines(log).empty());
}

} // namespace
