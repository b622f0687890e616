// Lines under 60 Hz interpolation on the SDL GPU renderer (Mesa's software
// Vulkan), through the frame loop's calls: line packets are built into a
// double-buffered packet area, tagged while the previous frame is current,
// drawn with Draw_PushPrim and flushed; the real picture is read back from
// VRAM and the midpoint picture from the interpolation target. Segment quads
// checked on their pixels, a scene of lines by flags in both pictures at
// scales 1 and 2, paired lines' midpoint copies and a paired line drawn
// half-way (on whole pixels at scale 1), and a seeded fuzz of polylines
// through the decoder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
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

// The background quad reaches the batch as two triangles.
enum { kBackgroundVertices = 6 };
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

// Runs the frames; frame f draws into rows 0 or 256 by its parity, over an
// untracked black quad that covers its area (the midpoint picture starts
// from the older frame's).
void RunFrames(const std::vector<std::vector<LineSpec>> &frames) {
    static uint64_t background[5];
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
        const uint64_t quad[5] = {0x28000000u, Pos(0, 0), Pos(kWidth, 0), Pos(0, kHeight), Pos(kWidth, kHeight)};
        memcpy(background, quad, sizeof quad);
        Draw_PushPrim(background, 5);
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

// Reads a rectangle of a texture as RGBA8.
bool ReadTexture(SDL_GPUTexture *texture, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t> *out) {
    if (!texture || (int64_t)w * h > 524288 || !g_gpu.vram_download) return false;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb) return false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from = {};
    from.texture = texture;
    from.x = (Uint32)x;
    from.y = (Uint32)y;
    from.w = (Uint32)w;
    from.h = (Uint32)h;
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {g_gpu.vram_download, 0, (Uint32)w, (Uint32)h};
    SDL_DownloadFromGPUTexture(cp, &from, &to);
    SDL_EndGPUCopyPass(cp);
    if (!SubmitAndWaitCommandBuffer()) return false;
    void *map = SDL_MapGPUTransferBuffer(g_video.device, g_gpu.vram_download, false);
    if (!map) return false;
    out->assign((const uint8_t *)map, (const uint8_t *)map + (size_t)w * h * 4);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.vram_download);
    return true;
}

// The midpoint picture of the second buffer (rows 256 on) at the internal
// scale: whether pixel (x, y) of the picture is lit.
struct Midpoint {
    std::vector<uint8_t> rgba;
    int32_t scale = 1;
    bool Read(int32_t s) {
        scale = s;
        return ReadTexture(InterpTarget(), 0, kBufferRows * s, kWidth * s, kHeight * s, &rgba);
    }
    bool Lit(int32_t x, int32_t y) const {
        const uint8_t *p = &rgba[((size_t)(y * scale) * (size_t)(kWidth * scale) + (size_t)(x * scale)) * 4];
        return p[0] || p[1] || p[2];
    }
};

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
        EXPECT_EQ(g_draw_stats.frame_vertices, kBackgroundVertices + 4u) << "one quad beside the background";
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
            const PsxVertex &v = g_interp_batch.archive[kBackgroundVertices + c.index];
            EXPECT_EQ(v.precise_x, scale == 1 ? c.x1 : c.x2);
            EXPECT_EQ(v.precise_y, scale == 1 ? c.y1 : c.y2);
            EXPECT_EQ(v.precise_depth, 1.0f);
        }
        EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    }
}

TEST_F(InterpLinesGpu, BothPicturesShowTheLinesTheirFlagsCallFor) {
    // Lines moved from x 10 to x 30 (paired: half-way at 20) or to 200
    // (unpaired), new ones, own motion (at its last place, no motion
    // measured), with flags bits 1 and 2. Columns 15, 25, 55 and 215 tell
    // the places apart: the last place covers 10..40, half-way 20..50, the
    // new place 30..60, the jump 200..230.
    struct Row {
        const char *what;
        uint64_t tag;
        int32_t flags_before, flags; // -1: not drawn in the first frame
        int32_t x;
        const char *real, *mid; // the columns lit in each picture, of 15, 25, 55, 215
    };
    const Row rows[] = {
        {"untracked", 0, 0, 0, 30, "55", "55"},
        {"paired", 0x61, 0, 0, 30, "55", "25"},
        {"unpaired", 0x62, 0, 0, 200, "215", "215"},
        {"new", 0x63, -1, 0, 30, "55", "55"},
        {"paired, midpoint only", 0x64, 0, 2, 30, "", "25"},
        {"paired, real only", 0x65, 0, 4, 30, "55", ""},
        {"own motion", 0x66, 0, 2 | 8, 30, "", "15 25"},
        {"new, real only", 0x67, -1, 4, 30, "55", ""},
        {"new, midpoint only", 0x68, -1, 2, 30, "", "55"},
        {"both bits", 0x69, 0, 6, 30, "", ""},
    };
    const int32_t columns[] = {15, 25, 55, 215};
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Start(scale);
        std::vector<std::vector<LineSpec>> frames(2);
        for (const Row &r : rows) {
            const int32_t y = 10 + 10 * (int32_t)(&r - rows);
            LineSpec before, now;
            before.points = {{10, y}, {40, y}};
            before.tag = r.tag;
            before.flags = r.flags_before < 0 ? 0 : r.flags_before;
            if (r.flags_before < 0) {
                before.points = {{0, 300}, {0, 300}}; // untracked, off the drawing area
                before.tag = 0;
            }
            now.points = {{r.x, y}, {r.x + 30, y}};
            now.tag = r.tag;
            now.flags = r.flags;
            frames[0].push_back(before);
            frames[1].push_back(now);
        }
        RunFrames(frames);
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        const std::vector<uint16_t> vram = Vram();
        Midpoint mid;
        ASSERT_TRUE(mid.Read(scale));
        for (const Row &r : rows) {
            SCOPED_TRACE(r.what);
            const int32_t y = 10 + 10 * (int32_t)(&r - rows);
            for (int32_t x : columns) {
                SCOPED_TRACE(x);
                const std::string name = std::to_string(x);
                const bool in_real = (" " + std::string(r.real) + " ").find(" " + name + " ") != std::string::npos;
                const bool in_mid = (" " + std::string(r.mid) + " ").find(" " + name + " ") != std::string::npos;
                EXPECT_EQ(vram[(size_t)(kBufferRows + y) * 1024 + (size_t)x] != 0, in_real);
                EXPECT_EQ(mid.Lit(x, y), in_mid);
            }
            EXPECT_FALSE(mid.Lit(25, y + 1)) << "one pixel high";
        }
    }
}

TEST_F(InterpLinesGpu, PairedLineIsDrawnHalfWayOnWholePixels) {
    // A steep line from (100, 10)-(103, 40) to (107, 10)-(110, 40): half-way
    // (103.5, 10)-(106.5, 40), snapped at scale 1 to (104, 10)-(107, 40) and
    // drawn there as the same quad; at scale 2 at the half pixels.
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Start(scale);
        LineSpec a, b;
        a.tag = b.tag = 0x7A;
        a.points = {{100, 10}, {103, 40}};
        b.points = {{107, 10}, {110, 40}};
        RunFrames({{a}, {b}});
        Midpoint mid;
        ASSERT_TRUE(mid.Read(scale));
        std::vector<int32_t> first, last; // lit columns of rows 10 and 40, in midpoint pixels
        for (int32_t x = 90 * scale; x < 120 * scale; ++x) {
            const uint8_t *p10 = &mid.rgba[((size_t)(10 * scale) * (size_t)(kWidth * scale) + (size_t)x) * 4];
            const uint8_t *p40 = &mid.rgba[((size_t)(40 * scale) * (size_t)(kWidth * scale) + (size_t)x) * 4];
            if (p10[0] || p10[1] || p10[2]) first.push_back(x);
            if (p40[0] || p40[1] || p40[2]) last.push_back(x);
        }
        if (scale == 1) {
            EXPECT_EQ(first, std::vector<int32_t>({104}));
            EXPECT_EQ(last, std::vector<int32_t>({107}));
        } else {
            EXPECT_EQ(first, std::vector<int32_t>({207, 208}));
            EXPECT_EQ(last, std::vector<int32_t>({213, 214}));
        }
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
            if (pick(rng) % 4) {
                const int32_t flags = pick(rng) % 16;
                Nubo_GpuTagPrimitive(items, 0x900 + (uint64_t)(pick(rng) % 16), flags);
            }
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
