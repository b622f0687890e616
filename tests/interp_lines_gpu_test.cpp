// Lines under 60 Hz interpolation on the SDL GPU renderer (Mesa's software
// Vulkan), through the frame loop's calls: line packets are built into a
// double-buffered packet area, tagged while the previous frame is current,
// drawn with Draw_PushPrim and flushed; the real picture is read back from
// VRAM. Segment quads checked on their pixels, the real picture of a scene of
// lines by flags at scales 1 and 2, paired lines' midpoint copies after the
// frame's sync, and a seeded fuzz of polylines through the decoder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <utility>
#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

struct LineSpec {
    Points points;
    uint64_t tag = 0; // 0: untracked
    int32_t flags = 0;
    uint32_t colour = 0x00FFFFFF;
};

enum { kMaxLines = 64, kMaxItems = 1100, kBufferRows = 256, kWidth = 320, kHeight = 240 };

uint64_t g_packets[2][kMaxLines][kMaxItems]; // the game's double-buffered packet area

uint32_t Pos(int32_t x, int32_t y) { return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16; }

// Builds a flat line (two points) or polyline packet; answers its items.
int32_t Build(uint64_t *items, const LineSpec &l) {
    int32_t n = 0;
    items[n++] = (l.points.size() > 2 ? 0x48000000u : 0x40000000u) | (l.colour & 0xFFFFFF);
    for (const auto &p : l.points) items[n++] = Pos(p.first, p.second);
    if (l.points.size() > 2) items[n++] = 0x55555555u;
    return n;
}

// Runs the frames; frame f draws into rows 0 or 256 by its parity.
void RunFrames(const std::vector<std::vector<LineSpec>> &frames) {
    for (size_t f = 0; f < frames.size(); ++f) {
        const int32_t half = (int32_t)(f & 1), row = half * kBufferRows, other = kBufferRows - row;
        std::vector<int32_t> sizes;
        for (size_t i = 0; i < frames[f].size() && i < kMaxLines; ++i) {
            sizes.push_back(Build(g_packets[half][i], frames[f][i]));
            if (frames[f][i].tag) Nubo_GpuTagPrimitive(g_packets[half][i], frames[f][i].tag, frames[f][i].flags);
        }
        Nubo_GpuBeginInterpolationFrame();
        Draw_SetDrawAreaTopLeft(0, row);
        Draw_SetDrawAreaBottomRight(kWidth - 1, row + kHeight - 1);
        Draw_SetDrawOffset(0, row);
        Nubo_GpuSetInterpolationRegion(0, other, row, kWidth, kHeight);
        for (size_t i = 0; i < sizes.size(); ++i) Draw_PushPrim(g_packets[half][i], sizes[i]);
        Draw_FlushFor(FLUSH_PRESENT); // DrawSync
        Nubo_GpuEndInterpolationFrame(row);
    }
}

std::vector<uint16_t> Vram() {
    std::vector<uint16_t> vram(1024 * 512);
    RECT all = {0, 0, 1024, 512};
    Draw_StoreImage(&all, vram.data());
    return vram;
}

class InterpLinesGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("NUBO_HEADLESS");
        unsetenv("NUBO_GPU");
        Nubo_VideoAllowCpuRasterizer(0);
        ASSERT_TRUE(InitPlatform());
        ASSERT_NE(g_video.device, nullptr);
    }
    static void TearDownTestSuite() {
        Nubo_GpuSetFrameInterpolation(0);
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain) QuitPlatform();
    }
    void Start(int32_t scale) {
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        Nubo_GpuSetFrameInterpolation(0);
        ASSERT_EQ(Nubo_VideoSetInternalResolution(scale), 0);
        InterpResetAll();
        RECT all = {0, 0, 1024, 512};
        Draw_ClearImage(&all, 0, 0, 0);
        Nubo_GpuSetFrameInterpolation(1);
        ASSERT_EQ(InterpIsActive(), 1);
    }
    void TearDown() override {
        Nubo_GpuSetFrameInterpolation(0);
        Nubo_VideoSetInternalResolution(1);
    }
};

// The lit pixels of rows 0..rows-1 of the first buffer, as (x, y).
Points Lit(const std::vector<uint16_t> &vram, int32_t columns, int32_t rows) {
    Points lit;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            if (vram[(size_t)y * 1024 + (size_t)x] != 0) lit.push_back({x, y});
    return lit;
}

TEST_F(InterpLinesGpu, TrackedLinesAreQuadsWithTheCornerRules) {
    struct Case {
        const char *what;
        Points line;
        Points pixels; // row by row, left to right
    };
    const Case cases[] = {
        // (2, 0), (3, 0), (4, 11), (5, 11): one pixel a row.
        {"steep", {{2, 0}, {4, 10}},
         {{2, 0}, {2, 1}, {2, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 8}, {4, 9}, {4, 10}}},
        // (0, 0), (0, 1), (10, 3), (10, 4): one pixel a column.
        {"flat", {{0, 0}, {9, 3}},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}},
        // Equal x and y: (7, 7), (7, 8), (8, 7), (8, 8).
        {"equal x", {{7, 7}, {7, 7}}, {{7, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Start(1);
        LineSpec l;
        l.points = c.line;
        l.tag = 0xC0 + (uint64_t)(&c - cases);
        RunFrames({{l}});
        EXPECT_EQ(g_draw_stats.frame_vertices, 4u) << "one quad";
        EXPECT_EQ(Lit(Vram(), 32, 32), c.pixels);
    }
}

TEST_F(InterpLinesGpu, RealPictureShowsTheLinesItsFlagsCallFor) {
    struct Row {
        const char *what;
        uint64_t tag;
        int32_t flags_before, flags; // flags_before -1: not drawn in the first frame
        int32_t x_before, x;
        bool real;
    };
    const Row rows[] = {
        {"untracked", 0, 0, 0, 10, 14, true},
        {"paired", 0x51, 0, 0, 10, 14, true},
        {"unpaired", 0x52, 0, 0, 10, 200, true},
        {"new", 0x53, -1, 0, 10, 14, true},
        {"paired, midpoint only", 0x54, 0, 2, 10, 14, false},
        {"paired, real only", 0x55, 0, 4, 10, 14, true},
        {"own motion", 0x56, 0, 2 | 8, 10, 14, false},
        {"new, real only", 0x57, -1, 4, 10, 14, true},
        {"new, midpoint only", 0x58, -1, 2, 10, 14, false},
    };
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Start(scale);
        std::vector<std::vector<LineSpec>> frames(2);
        for (const Row &r : rows) {
            const int32_t y = 10 + 10 * (int32_t)(&r - rows);
            LineSpec before, now;
            before.points = {{r.x_before, y}, {r.x_before + 30, y}};
            before.tag = r.tag;
            before.flags = r.flags_before < 0 ? 0 : r.flags_before;
            now.points = {{r.x, y}, {r.x + 30, y}};
            now.tag = r.tag;
            now.flags = r.flags;
            if (r.flags_before < 0) {
                before.points = {{0, 300}, {0, 300}}; // untracked, off the drawing area
                before.tag = 0;
            }
            frames[0].push_back(before);
            frames[1].push_back(now);
        }
        RunFrames(frames);
        const std::vector<uint16_t> vram = Vram();
        for (const Row &r : rows) {
            SCOPED_TRACE(r.what);
            const int32_t y = kBufferRows + 10 + 10 * (int32_t)(&r - rows);
            EXPECT_EQ(vram[(size_t)y * 1024 + (size_t)(r.x + 15)] != 0, r.real);
            EXPECT_EQ(vram[(size_t)(y + 1) * 1024 + (size_t)(r.x + 15)], 0) << "one pixel high";
        }
        EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    }
}

TEST_F(InterpLinesGpu, PairedLinesTakeTheirHalfWayPlaceInTheMidpointCopy) {
    // A line moved by (5, 3) and a polyline moved by (7, 3): no vertex field
    // near them, so their midpoint copies take the recorded half-way places,
    // snapped to whole pixels at scale 1.
    struct Corner {
        uint32_t index;   // archive index in the second frame
        float x1, y1;     // midpoint at scale 1
        float x2, y2;     // at scale 2
    };
    const Corner corners[] = {
        {0, 13, 22, 12.5f, 21.5f},   // (15, 23): 15 - 15 + 12.5
        {1, 13, 23, 12.5f, 22.5f},   // (15, 24)
        {2, 54, 22, 53.5f, 21.5f},   // (56, 23): 56 - 55 + 52.5
        {4, 14, 62, 13.5f, 61.5f},   // polyline (17, 63): 17 - 17 + 13.5
        {6, 45, 62, 44.5f, 61.5f},   // (48, 63): 48 - 47 + 43.5
        {8, 44, 62, 43.5f, 61.5f},   // steep segment (47, 63)
        {10, 44, 93, 43.5f, 92.5f},  // (47, 94): 94 - 93 + 91.5
    };
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Start(scale);
        LineSpec a, b;
        a.tag = 0xA1;
        b.tag = 0xB2;
        a.points = {{10, 20}, {50, 20}};
        b.points = {{10, 60}, {40, 60}, {40, 90}};
        LineSpec a2 = a, b2 = b;
        a2.points = {{15, 23}, {55, 23}};
        b2.points = {{17, 63}, {47, 63}, {47, 93}};
        RunFrames({{a, b}, {a2, b2}});
        for (const Corner &c : corners) {
            SCOPED_TRACE(c.index);
            const PsxVertex &v = g_interp_batch.archive[c.index];
            EXPECT_EQ(v.precise_x, scale == 1 ? c.x1 : c.x2);
            EXPECT_EQ(v.precise_y, scale == 1 ? c.y1 : c.y2);
            EXPECT_EQ(v.precise_depth, 1.0f);
        }
        EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    }
}

TEST_F(InterpLinesGpu, SeededFuzzOfPolylinesThroughTheDecoder) {
    // Terminators anywhere, up to 1,000 vertices, coordinates at +-1024,
    // tags that come and go with all flags.
    Start(2);
    std::mt19937 rng(9292);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const int32_t wide[] = {-1024, -1023, 1023, 1022, 0, 511, -512};
    for (int frame = 0; frame < 12; ++frame) {
        const int32_t half = frame & 1, row = half * kBufferRows;
        const int lines = 1 + pick(rng) % 24;
        std::vector<int32_t> sizes;
        for (int i = 0; i < lines; ++i) {
            uint64_t *items = g_packets[half][i];
            const bool big = pick(rng) % 6 == 0, gouraud = pick(rng) % 2;
            const int32_t n = big ? 1 + pick(rng) % 1000 : 1 + pick(rng) % 7;
            int32_t left = 0;
            items[left++] = (gouraud ? 0x58000000u : 0x48000000u) | (uint32_t)(pick(rng) & 0xFFFFFF);
            for (int32_t v = 0; v < n && left < kMaxItems - 4; ++v) {
                if (gouraud && v > 0) items[left++] = (uint32_t)pick(rng) * 2654435761u;
                const int32_t x = big ? pick(rng) % 24 : pick(rng) % 2 ? wide[pick(rng) % 7] : pick(rng) % 2048 - 1024;
                const int32_t y = big ? pick(rng) % 24 : pick(rng) % 2 ? wide[pick(rng) % 7] : pick(rng) % 1024 - 512;
                items[left++] = pick(rng) % 40 == 0 ? 0x50005000u : Pos(x, y);
            }
            if (pick(rng) % 2) items[left++] = 0x55555555u;
            sizes.push_back(left);
            if (pick(rng) % 4) Nubo_GpuTagPrimitive(items, 0x900 + (uint64_t)(pick(rng) % 16), pick(rng) % 16);
        }
        Nubo_GpuBeginInterpolationFrame();
        Draw_SetDrawAreaTopLeft(0, row);
        Draw_SetDrawAreaBottomRight(kWidth - 1, row + kHeight - 1);
        Draw_SetDrawOffset(pick(rng) % 64, row);
        Nubo_GpuSetInterpolationRegion(0, kBufferRows - row, row, kWidth, kHeight);
        for (int i = 0; i < lines; ++i) {
            const int32_t used = Draw_PushPrim(g_packets[half][i], sizes[(size_t)i]);
            ASSERT_GE(used, 1);
            ASSERT_LE(used, sizes[(size_t)i]);
            ASSERT_EQ(g_line_state, 0);
            ASSERT_LE(g_interp_lines.count, (uint32_t)INTERP_LINE_RECORDS);
        }
        Draw_FlushFor(FLUSH_PRESENT);
        Nubo_GpuEndInterpolationFrame(row);
    }
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
}

} // namespace
