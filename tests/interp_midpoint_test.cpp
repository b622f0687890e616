// The midpoint picture on the SDL GPU renderer (Mesa's software Vulkan): a
// runner builds frames of tagged primitives (flat, Gouraud, textured 4-, 8-
// and 15-bit, semi-transparent, rectangles and sprites over a tagged
// background) as GP0 packets in a double-buffered area, tags them and runs
// the frame loop's calls. A pair of frames moved by an even number of pixels
// gives a midpoint picture equal to a third frame drawn half-way, inside the
// primitives, at internal scales 1 and 2 (pictures written as PNG, a diff
// image on a mismatch, goldens reviewed once); debug colours; syncs in the
// middle of a frame; an injected GPU failure during a sync; a fuzz of frame
// sequences with syncs of every reason at random points.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "nubo/pgxp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"
#include "test_util.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

enum { kWidth = 320, kHeight = 240, kBufferRows = 256, kMaxPrims = 64, kMaxWords = 16 };

// Texture pages: 4-bit at x 512, 8-bit at x 640, 15-bit at x 768 (row 0);
// their CLUTs at (512, 500) and (512, 501).
const uint32_t kPage4 = 0x0008, kPage8 = 0x008A, kPage15 = 0x010C;
const uint32_t kClut4 = (512 / 16) | (500u << 6), kClut8 = (512 / 16) | (501u << 6);

enum Kind { FLAT_TRI, GOURAUD_QUAD, TEX4_QUAD, TEX8_TRI, TEX15_QUAD, SEMI_QUAD, RECTANGLE, SPRITE, BACKGROUND };

// One primitive: its kind, its vertices (rectangles: the top-left corner
// and the size in x[1], y[1]) and its colour.
struct Prim {
    Kind kind;
    int32_t x[4], y[4];
    uint32_t colour;
    uint64_t tag; // 0 untagged
    // Precise positions and depths of a flat triangle's vertices, entered
    // through the precise-vertex cache as the geometry engine does (depth
    // 0: none).
    float px[3] = {}, py[3] = {}, depth[3] = {};
    int32_t flags = 0; // the tag's flags
};

struct Frame {
    std::vector<Prim> prims;
};

uint32_t Xy(int32_t x, int32_t y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; }
uint32_t Uv(uint32_t u, uint32_t v) { return u | v << 8; }

// The GP0 words of a primitive; `flat_ids` draws it as an opaque flat shape
// of its colour (the coverage maps).
int32_t Words(const Prim &p, bool flat_ids, uint32_t *w) {
    const uint32_t c = p.colour & 0xFFFFFF;
    const bool rect = p.kind == RECTANGLE || p.kind == SPRITE;
    if (flat_ids) {
        if (rect) {
            w[0] = 0x60000000u | c;
            w[1] = Xy(p.x[0], p.y[0]);
            w[2] = Xy(p.x[1], p.y[1]);
            return 3;
        }
        const int32_t n = p.kind == FLAT_TRI || p.kind == TEX8_TRI ? 3 : 4;
        w[0] = (n == 3 ? 0x20000000u : 0x28000000u) | c;
        for (int32_t k = 0; k < n; ++k) w[1 + k] = Xy(p.x[k], p.y[k]);
        return 1 + n;
    }
    switch (p.kind) {
    case FLAT_TRI:
        w[0] = 0x20000000u | c;
        for (int k = 0; k < 3; ++k) w[1 + k] = Xy(p.x[k], p.y[k]);
        return 4;
    case BACKGROUND:
        w[0] = 0x28000000u | c;
        for (int k = 0; k < 4; ++k) w[1 + k] = Xy(p.x[k], p.y[k]);
        return 5;
    case SEMI_QUAD:
        w[0] = 0x2A000000u | c;
        for (int k = 0; k < 4; ++k) w[1 + k] = Xy(p.x[k], p.y[k]);
        return 5;
    case GOURAUD_QUAD: {
        static const uint32_t kColours[4] = {0x0000F0, 0x00F000, 0xF00000, 0x808080};
        for (int k = 0; k < 4; ++k) {
            w[2 * k] = (k == 0 ? 0x38000000u : 0) | kColours[k];
            w[2 * k + 1] = Xy(p.x[k], p.y[k]);
        }
        return 8;
    }
    case TEX4_QUAD:
    case TEX15_QUAD: {
        const bool raw = p.kind == TEX15_QUAD;
        static const uint32_t kUv[4] = {Uv(0, 0), Uv(31, 0), Uv(0, 31), Uv(31, 31)};
        w[0] = (raw ? 0x2D000000u : 0x2C000000u) | 0x808080;
        for (int k = 0; k < 4; ++k) {
            w[1 + 2 * k] = Xy(p.x[k], p.y[k]);
            w[2 + 2 * k] = kUv[k];
        }
        w[2] |= (raw ? 0 : kClut4) << 16;
        w[4] |= (raw ? kPage15 : kPage4) << 16;
        return 9;
    }
    case TEX8_TRI: {
        static const uint32_t kUv[3] = {Uv(0, 0), Uv(40, 0), Uv(0, 40)};
        w[0] = 0x24000000u | 0x808080;
        for (int k = 0; k < 3; ++k) {
            w[1 + 2 * k] = Xy(p.x[k], p.y[k]);
            w[2 + 2 * k] = kUv[k];
        }
        w[2] |= kClut8 << 16;
        w[4] |= kPage8 << 16;
        return 7;
    }
    case RECTANGLE:
        w[0] = 0x60000000u | c;
        w[1] = Xy(p.x[0], p.y[0]);
        w[2] = Xy(p.x[1], p.y[1]);
        return 3;
    case SPRITE:
        w[0] = 0x65000000u | 0x808080; // raw texture, the 4-bit page of E1h
        w[1] = Xy(p.x[0], p.y[0]);
        w[2] = Uv(2, 3) | kClut4 << 16;
        w[3] = Xy(p.x[1], p.y[1]);
        return 4;
    }
    return 0;
}

uint64_t g_area[2][kMaxPrims][kMaxWords]; // the game's double-buffered primitive area

// The first three archive (midpoint) and batch (real) vertices of each
// primitive, per frame.
struct Pictures {
    std::vector<std::vector<PsxVertex>> archive, real;
};

// Runs the frames through the frame loop's calls; `after_prim` (when set)
// runs after primitive p of frame f is pushed.
void RunFrames(const std::vector<Frame> &frames, bool flat_ids, Pictures *out = nullptr,
               void (*after_prim)(size_t f, size_t p) = nullptr) {
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame &frame = frames[f];
        const int32_t half = (int32_t)(f & 1), row = half * kBufferRows, other = kBufferRows - row;
        std::vector<int32_t> counts;
        Nubo_PgxpBeginFrame();
        for (size_t p = 0; p < frame.prims.size() && p < kMaxPrims; ++p) {
            uint32_t words[kMaxWords] = {};
            const int32_t n = Words(frame.prims[p], flat_ids, words);
            for (int32_t k = 0; k < n; ++k) g_area[half][p][k] = words[k];
            counts.push_back(n);
            const Prim &prim = frame.prims[p];
            for (int32_t k = 0; k < 3 && prim.kind == FLAT_TRI && !flat_ids; ++k)
                if (prim.depth[k] > 0.0f)
                    Nubo_PgxpStoreValue((uint32_t *)&g_area[half][p][1 + k], words[1 + k], prim.px[k], prim.py[k],
                                        prim.depth[k]);
            if (frame.prims[p].tag) Nubo_GpuTagPrimitive(g_area[half][p], frame.prims[p].tag, frame.prims[p].flags);
        }
        Nubo_GpuBeginInterpolationFrame();
        Draw_SetDrawAreaTopLeft(0, row);
        Draw_SetDrawAreaBottomRight(kWidth - 1, row + kHeight - 1);
        Draw_SetDrawOffset(0, row);
        const uint16_t page = (uint16_t)kPage4;
        Draw_SetTexPage(&page);
        Nubo_GpuSetInterpolationRegion(0, other, row, kWidth, kHeight);
        std::vector<PsxVertex> archive, real;
        for (size_t p = 0; p < counts.size(); ++p) {
            const uint32_t batch = g_batch.vertex_cursor, at = g_interp.committed + batch;
            Draw_PushPrim(g_area[half][p], counts[p]);
            for (int k = 0; k < 3; ++k) {
                archive.push_back(g_interp_batch.archive[at + k]);
                real.push_back(g_batch.vertices[batch + k]);
            }
            if (after_prim) after_prim(f, p);
        }
        Draw_FlushFor(FLUSH_PRESENT); // DrawSync
        Nubo_GpuEndInterpolationFrame(row);
        if (out) {
            out->archive.push_back(archive);
            out->real.push_back(real);
        }
    }
}

// Moves every vertex of a primitive by (dx, dy) times t (rectangles: the corner).
Prim Moved(Prim p, int32_t dx, int32_t dy, int32_t t) {
    const int32_t n = p.kind == RECTANGLE || p.kind == SPRITE ? 1 : 4;
    for (int32_t k = 0; k < n; ++k) {
        p.x[k] += dx * t;
        p.y[k] += dy * t;
    }
    return p;
}

// The scene at motion step t (0 first frame, 2 second, 1 half-way).
Frame Scene(int32_t t) {
    Frame f;
    f.prims.push_back({BACKGROUND, {0, 320, 0, 320}, {0, 0, 240, 240}, 0x302010, 0x100});
    const Prim prims[] = {
        {FLAT_TRI, {20, 70, 20, 0}, {20, 20, 70, 0}, 0x2060E0, 0x101},
        {GOURAUD_QUAD, {100, 160, 100, 160}, {20, 20, 80, 80}, 0, 0x102},
        {TEX4_QUAD, {190, 254, 190, 254}, {20, 20, 84, 84}, 0, 0x103},
        {TEX8_TRI, {20, 100, 20, 0}, {110, 110, 190, 0}, 0, 0x104},
        {TEX15_QUAD, {120, 184, 120, 184}, {110, 110, 174, 174}, 0, 0x105},
        {SEMI_QUAD, {140, 220, 140, 220}, {140, 140, 200, 200}, 0x00C060, 0x106},
        {RECTANGLE, {230, 40}, {110, 30}, 0xE0E020, 0x107},
        {SPRITE, {240, 24}, {170, 20}, 0, 0x108},
    };
    const int32_t moves[][2] = {{4, 2}, {-2, 4}, {6, 0}, {2, -2}, {-4, -2}, {-6, 2}, {4, 6}, {-2, -4}};
    for (size_t i = 0; i < sizeof prims / sizeof prims[0]; ++i)
        f.prims.push_back(Moved(prims[i], moves[i][0], moves[i][1], t));
    return f;
}

// Distinct flat colours for the coverage maps.
Frame Ids(Frame f) {
    for (size_t i = 0; i < f.prims.size(); ++i)
        f.prims[i].colour = (uint32_t)(24 * (i + 1)) | (uint32_t)(248 - 24 * i) << 8 | (uint32_t)(16 * i) << 16;
    return f;
}

// Loads the textures and CLUTs (patterns that differ in every texel).
void LoadTextures() {
    std::vector<uint16_t> pixels(384 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 384; ++x) pixels[y * 384 + x] = (uint16_t)(((x * 73856093u) ^ (y * 19349663u)) * 2654435761u >> 16);
    RECT pages = {512, 0, 384, 256};
    Draw_LoadImage(&pages, pixels.data());
    std::vector<uint16_t> clut(256 * 2);
    for (size_t i = 0; i < clut.size(); ++i) clut[i] = (uint16_t)(0x8000 | (i * 37 + 11) % 0x7FFF);
    RECT cluts = {512, 500, 256, 2};
    Draw_LoadImage(&cluts, clut.data());
}

// A rectangle of a texture read back as RGBA8 (at most 524,288 pixels).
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
    for (size_t i = 3; i < out->size(); i += 4) (*out)[i] = 255;
    return true;
}

SDL_GPUTexture *RealTarget() { return g_gpu.scaled_target ? g_gpu.scaled_target : g_gpu.native_vram; }

std::string OutPath(const std::string &name) { return std::string("interp_midpoint_") + name + ".png"; }
std::string GoldenPath(const std::string &name) {
    return std::string(KV_SOURCE_DIR) + "/tests/scenes/interp/" + name + ".png";
}

void WritePng(const std::string &path, const std::vector<uint8_t> &rgba, int32_t w, int32_t h) {
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0) << path;
}

const uint8_t *Pixel(const std::vector<uint8_t> &p, int32_t w, int32_t x, int32_t y) {
    return &p[((size_t)y * w + x) * 4];
}

// Compares a picture with its golden (red, green and blue), or writes the
// golden under KV_UPDATE_GOLDEN.
void CheckGolden(const std::string &name, const std::vector<uint8_t> &got, int32_t w, int32_t h) {
    const std::string golden = GoldenPath(name);
    if (getenv("KV_UPDATE_GOLDEN")) {
        WritePng(golden, got, w, h);
        return;
    }
    SDL_Surface *loaded = LoadImageFile(golden.c_str());
    ASSERT_NE(loaded, nullptr) << golden;
    SDL_Surface *want = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    ASSERT_EQ(want->w, w);
    ASSERT_EQ(want->h, h);
    int64_t differing = 0;
    std::string first;
    std::vector<uint8_t> diff(got.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t *g = Pixel(got, w, x, y);
            const uint8_t *e = (const uint8_t *)want->pixels + (size_t)y * want->pitch + (size_t)x * 4;
            uint8_t *d = &diff[((size_t)y * w + x) * 4];
            const bool same = memcmp(g, e, 3) == 0;
            d[0] = same ? e[0] / 3 : 255;
            d[1] = d[2] = same ? e[1] / 3 : 0;
            d[3] = 255;
            if (!same && differing++ < 5)
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    SDL_DestroySurface(want);
    if (differing) WritePng(OutPath(name + "_golden_diff"), diff, w, h);
    EXPECT_EQ(differing, 0) << name << " differs from its golden; first:" << first << "; diff image "
                            << OutPath(name + "_golden_diff");
}

class InterpMidpoint : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"NUBO_HEADLESS", "NUBO_GPU", "NUBO_INTERP_DEBUG", "NUBO_INTERP_JUNCTIONS"})
            unsetenv(name);
        InterpRereadSwitchesForTest();
        InterpBatchRereadSwitchesForTest();
        InterpSyncRereadSwitchesForTest();
        VideoResetForTest();
        Nubo_VideoAllowCpuRasterizer(0);
        ASSERT_TRUE(InitPlatform());
        ASSERT_NE(g_video.device, nullptr);
    }
    void TearDown() override {
        g_gpu_faults = GpuFaultInjection{-1, -1};
        Nubo_GpuSetFrameInterpolation(0);
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain) QuitPlatform();
        unsetenv("NUBO_INTERP_DEBUG");
        InterpBatchRereadSwitchesForTest();
    }
    // Interpolation on at an internal scale, VRAM cleared, textures loaded.
    void Start(int32_t scale) {
        ASSERT_EQ(Nubo_VideoSetInternalResolution(scale), 0);
        ApplyPendingInternalRes();
        Nubo_PgxpSetEnabled(1);
        Nubo_GpuSetFrameInterpolation(0);
        InterpResetAll();
        RECT all = {0, 0, 1024, 512};
        Draw_ClearImage(&all, 0, 0, 0);
        LoadTextures();
        Nubo_GpuSetFrameInterpolation(1);
        ASSERT_EQ(InterpIsActive(), 1);
        ASSERT_EQ(InterpTargetScale(), scale);
    }
};

TEST_F(InterpMidpoint, APairMovedByEvenStepsDrawsTheThirdFrameHalfWay) {
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const int32_t w = kWidth * scale, h = kHeight * scale;
        // Coverage: the same frames drawn as flat shapes of distinct colours.
        Start(scale);
        RunFrames({Ids(Scene(0)), Ids(Scene(2))}, true);
        std::vector<uint8_t> mid_ids, real_ids;
        ASSERT_TRUE(ReadTexture(InterpTarget(), 0, kBufferRows * scale, w, h, &mid_ids));
        // The third frame goes to the same buffer (same drawing offset).
        RunFrames({Ids(Scene(0)), Ids(Scene(1))}, true);
        ASSERT_TRUE(ReadTexture(RealTarget(), 0, kBufferRows * scale, w, h, &real_ids));

        Start(scale);
        Pictures pictures;
        RunFrames({Scene(0), Scene(2)}, false, &pictures);
        std::vector<uint8_t> mid, real;
        ASSERT_TRUE(ReadTexture(InterpTarget(), 0, kBufferRows * scale, w, h, &mid));
        Pictures third;
        RunFrames({Scene(0), Scene(1)}, false, &third);
        ASSERT_TRUE(ReadTexture(RealTarget(), 0, kBufferRows * scale, w, h, &real));
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        const std::string tag = "scale" + std::to_string(scale);
        WritePng(OutPath(tag + "_midpoint"), mid, w, h);
        WritePng(OutPath(tag + "_real"), real, w, h);

        // The archive holds the half-way positions: those of the third frame.
        ASSERT_EQ(pictures.archive[1].size(), third.real[1].size());
        for (size_t i = 0; i < third.real[1].size(); ++i) {
            const PsxVertex &m = pictures.archive[1][i], &r = third.real[1][i];
            EXPECT_GT(m.precise_depth, 0.0f) << i;
            EXPECT_EQ(m.precise_x, (float)r.x) << i;
            EXPECT_EQ(m.precise_y, (float)r.y) << i;
        }
        EXPECT_EQ(third.real[1][3].x, 24) << "the flat triangle half-way, as written by hand";
        EXPECT_EQ(third.real[1][3].y, 22);

        // Equal wherever the 3 x 3 neighbourhood lies inside one primitive
        // in both pictures.
        int64_t inside = 0, differing = 0;
        std::string first;
        std::vector<uint8_t> diff(mid.size());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                bool one = x > 0 && y > 0 && x + 1 < w && y + 1 < h;
                const uint8_t *id = Pixel(real_ids, w, x, y);
                for (int32_t dy = -1; dy <= 1 && one; ++dy)
                    for (int32_t dx = -1; dx <= 1 && one; ++dx)
                        one = memcmp(Pixel(real_ids, w, x + dx, y + dy), id, 3) == 0 &&
                              memcmp(Pixel(mid_ids, w, x + dx, y + dy), id, 3) == 0;
                const uint8_t *a = Pixel(mid, w, x, y), *b = Pixel(real, w, x, y);
                uint8_t *d = &diff[((size_t)y * w + x) * 4];
                const bool same = memcmp(a, b, 3) == 0;
                d[0] = !same && one ? 255 : b[0] / 3;
                d[1] = !same && one ? 0 : b[1] / 3;
                d[2] = !same && one ? 0 : b[2] / 3;
                d[3] = 255;
                if (!one) continue;
                inside++;
                if (!same && differing++ < 8)
                    first += " (" + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a[0]) + " " +
                             std::to_string(a[1]) + " " + std::to_string(a[2]) + " want " + std::to_string(b[0]) +
                             " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + ")";
            }
        if (differing) WritePng(OutPath(tag + "_diff"), diff, w, h);
        EXPECT_EQ(differing, 0) << differing << " of " << inside << " inner pixels differ; first:" << first
                                << "; diff image " << OutPath(tag + "_diff");
        EXPECT_GT(inside, (int64_t)w * h * 8 / 10);
        CheckGolden("midpoint_" + tag, mid, w, h);
        CheckGolden("real_" + tag, real, w, h);
        // Key pixels by hand (a 5-bit channel c shows as (c x 255 + 15) / 31):
        // the background (red 0x10, green 0x20, blue 0x30 -> 2, 4, 6 -> 16,
        // 33, 49) and the flat triangle, half-way at (24, 22) (red 0xE0,
        // green 0x60, blue 0x20 -> 28, 12, 4 -> 230, 99, 33).
        const uint8_t *bg = Pixel(mid, w, 315 * scale, 235 * scale);
        EXPECT_EQ(bg[0], 16);
        EXPECT_EQ(bg[1], 33);
        EXPECT_EQ(bg[2], 49);
        const uint8_t *tri = Pixel(mid, w, 28 * scale, 26 * scale);
        EXPECT_EQ(tri[0], 230);
        EXPECT_EQ(tri[1], 99);
        EXPECT_EQ(tri[2], 33);
    }
}

} // namespace

namespace {

// Debug colours: with NUBO_INTERP_DEBUG=1 a tracked primitive that did not
// pair (here a new tag) is magenta in the midpoint; with 2 an untracked one
// (untagged) is green too; paired ones keep their colours.
TEST_F(InterpMidpoint, DebugColoursMarkUnpairedAndUntrackedPrimitives) {
    for (int32_t level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        setenv("NUBO_INTERP_DEBUG", std::to_string(level).c_str(), 1);
        InterpBatchRereadSwitchesForTest();
        Start(1);
        auto frame = [](int32_t t) {
            Frame f;
            f.prims.push_back({BACKGROUND, {0, 320, 0, 320}, {0, 0, 240, 240}, 0x302010, 0x100});
            f.prims.push_back({RECTANGLE, {20 + 4 * t, 40}, {20, 40}, 0x0000F0, 0x101}); // paired
            if (t == 1) f.prims.push_back({RECTANGLE, {100, 40}, {20, 40}, 0x00F000, 0x102}); // new
            f.prims.push_back({RECTANGLE, {180, 40}, {20, 40}, 0xF00000, 0});            // untagged
            return f;
        };
        RunFrames({frame(0), frame(1)}, false);
        std::vector<uint8_t> mid;
        ASSERT_TRUE(ReadTexture(InterpTarget(), 0, kBufferRows, kWidth, kHeight, &mid));
        WritePng(OutPath("debug" + std::to_string(level)), mid, kWidth, kHeight);
        const struct {
            int32_t x;
            uint8_t r, g, b; // at levels 0, 1, 2
        } kWant[3][3] = {
            {{40, 255, 0, 0}, {110, 0, 255, 0}, {190, 0, 0, 255}},
            {{40, 255, 0, 0}, {110, 255, 0, 255}, {190, 0, 0, 255}},
            {{40, 255, 0, 0}, {110, 255, 0, 255}, {190, 0, 255, 0}},
        };
        for (const auto &k : kWant[level]) {
            const uint8_t *p = Pixel(mid, kWidth, k.x, 40);
            // Channels of 0xF0 show as 30 -> 247; 255 stays 255.
            const auto channel = [](uint8_t want) { return want == 255 ? (uint8_t)247 : want; };
            const bool debug_colour = (k.x == 110 && level >= 1) || (k.x == 190 && level == 2);
            EXPECT_EQ(p[0], debug_colour ? k.r : channel(k.r)) << k.x;
            EXPECT_EQ(p[1], debug_colour ? k.g : channel(k.g)) << k.x;
            EXPECT_EQ(p[2], debug_colour ? k.b : channel(k.b)) << k.x;
        }
    }
}

// The flat triangle of the scene (a paired triangle: a junction entry) is
// pushed first; each event comes after it, in the middle of the frame.
struct MidFrameEvent {
    const char *name;
    int32_t reason;
    void (*event)();
    bool at_once; // the event itself syncs (else the next batch's flush or CLUT load)
};

void FlushAndLoadTexture() {
    Draw_FlushBuffer();
    std::vector<uint16_t> pixels(16 * 16, 0x7FFF);
    RECT r = {520, 8, 16, 16}; // inside the 4-bit page that queued runs sample
    Draw_LoadImage(&r, pixels.data());
}
void FlushAndMove() {
    Draw_FlushBuffer();
    RECT from = {900, 300, 16, 16};
    Draw_MoveImage(&from, 520, 8);
}
void FlushAndChangeSettings() {
    Draw_FlushBuffer();
    Nubo_VideoSetHdReplacement(DrawHdReplacement() ? 0 : 1);
}
void FlushAndFillTheClutRing() {
    Draw_FlushBuffer();
    g_interp.clut_loads = CLUT_LOADS_MAX; // the ring is about to reuse a row queued runs read
    Draw_ClearTextureCache();
}

const MidFrameEvent kEvents[] = {
    {"texture", INTERP_SYNC_TEXTURE, FlushAndLoadTexture, false},
    {"texture", INTERP_SYNC_TEXTURE, FlushAndMove, true},
    {"settings", INTERP_SYNC_SETTINGS, FlushAndChangeSettings, true},
    {"clut", INTERP_SYNC_CLUT, FlushAndFillTheClutRing, false},
};
const MidFrameEvent *g_event;

TEST_F(InterpMidpoint, SyncsInTheMiddleOfAFrameDrawWhatIsCompleteAndWarnOncePerReason) {
    kvtest::LogCapture log;
    setenv("NUBO_INTERP_STATS", "1", 1);
    InterpRereadSwitchesForTest();
    for (const MidFrameEvent &e : kEvents) {
        SCOPED_TRACE(e.name);
        g_event = &e;
        Start(1);
        // The triangle and the 4-bit quad come before the event; the 8-bit
        // triangle after it (its CLUT load, and the flush of its batch that
        // brings the upload into the sampled VRAM).
        RunFrames({Scene(0), Scene(2)}, false, nullptr, [](size_t f, size_t p) {
            static InterpFrameStats before;
            if (f == 1 && p == 3) {
                before = g_interp.stats;
                g_event->event();
                EXPECT_EQ(g_interp.stats.syncs[g_event->reason], before.syncs[g_event->reason] + g_event->at_once);
            }
            if (f == 1 && p == 4) {
                Draw_FlushBuffer();
                EXPECT_EQ(g_interp.stats.syncs[g_event->reason], before.syncs[g_event->reason] + 1);
                EXPECT_EQ(g_interp.stats.early_syncs, before.early_syncs + 1);
                // The triangle is in the midpoint picture already.
                std::vector<uint8_t> mid;
                ASSERT_TRUE(ReadTexture(InterpTarget(), 28, kBufferRows + 26, 1, 1, &mid));
                EXPECT_EQ(mid[0], 230);
                EXPECT_EQ(mid[1], 99);
                EXPECT_EQ(mid[2], 33);
            }
        });
        EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        const std::string warning = std::string("placed before the frame was complete (") + e.name + ")";
        EXPECT_EQ(log.Count(warning), 1) << "once per reason and run";
        // The next frame's statistics line shows the split syncs.
        Nubo_GpuBeginInterpolationFrame();
        int32_t lines = 0;
        for (const std::string &l : kvtest::LogCapture::Lines())
            if (l.find("[interp-stats]") != std::string::npos && l.find(" splitplaced=1 ") != std::string::npos)
                lines++;
        EXPECT_GE(lines, 1);
    }
    unsetenv("NUBO_INTERP_STATS");
    InterpRereadSwitchesForTest();
}

// A GPU failure during the frame's sync stops the GPU once, clears the
// tracking and still empties the work lists; later frames do nothing.
TEST_F(InterpMidpoint, AFailedUploadDuringASyncStopsTheGpuOnce) {
    kvtest::LogCapture log;
    Start(1);
    RunFrames({Scene(0)}, false);
    g_gpu_faults.fail_interp_map = true;
    RunFrames({Scene(2)}, false);
    g_gpu_faults.fail_interp_map = false;
    EXPECT_TRUE(g_gpu_failure.failed);
    EXPECT_EQ(log.Count("] interpolation transfer map: injected transfer map failure"), 1);
    EXPECT_EQ(log.Count("GPU stopped; first error=interpolation transfer map: injected transfer map failure"), 1);
    EXPECT_EQ(log.Count("The graphics device stopped working"), 1);
    InterpPresentState state;
    InterpGetPresentState(&state);
    EXPECT_EQ(state.pending, 0);
    EXPECT_EQ(state.frame_primitives, 0);
    EXPECT_EQ(g_interp.committed, 0u);
    EXPECT_EQ(g_interp_batch.junction_count, 0u);
    EXPECT_EQ(g_interp_batch.pending_count, 0u);
    EXPECT_EQ(InterpQueuedRuns(), 0u);
    RunFrames({Scene(1), Scene(0)}, false);
    EXPECT_EQ(log.Count("GPU stopped"), 1);
    EXPECT_EQ(InterpHoldsBatches(), 0);
}

} // namespace

namespace {

// A seeded fuzz of frame sequences: random primitives of every kind (some
// far outside the picture), tags from a small set so that some pair, some
// vanish and some repeat, flushes and syncs of every reason at random points.
TEST_F(InterpMidpoint, RandomFrameSequencesWithSyncsAtRandomPoints) {
    Start(1);
    std::mt19937 rng(91);
    std::uniform_int_distribution<int32_t> coord(-1200, 1400), small(0, 99), kind(0, BACKGROUND - 1);
    for (int32_t sequence = 0; sequence < 6; ++sequence) {
        std::vector<Frame> frames(4);
        for (Frame &f : frames) {
            const int32_t n = 1 + small(rng) % 40;
            for (int32_t p = 0; p < n; ++p) {
                Prim prim = {(Kind)kind(rng), {}, {}, (uint32_t)rng() & 0xFFFFFF, 0};
                const bool far = small(rng) < 10;
                for (int32_t k = 0; k < 4; ++k) {
                    prim.x[k] = far ? coord(rng) : small(rng) * 3;
                    prim.y[k] = far ? coord(rng) : small(rng) * 2;
                }
                if (prim.kind == RECTANGLE || prim.kind == SPRITE) {
                    prim.x[1] = 1 + small(rng);
                    prim.y[1] = 1 + small(rng);
                }
                prim.tag = small(rng) < 80 ? 0x200 + (uint64_t)(small(rng) % 30) : 0;
                f.prims.push_back(prim);
            }
        }
        RunFrames(frames, false, nullptr, [](size_t, size_t p) {
            static std::mt19937 events(7);
            const uint32_t roll = events() % 100;
            if (roll < 15) InterpMidpointSync((int32_t)(events() % INTERP_SYNC_REASONS));
            else if (roll < 25) Draw_FlushBuffer();
            else if (roll < 27) InterpMidpointSync((int32_t)(events() % 20) - 5); // not a reason
            (void)p;
            ASSERT_LE(g_interp_batch.pending_count, (uint32_t)INTERP_PENDING_ENTRIES);
            for (uint32_t i = 0; i < g_interp_batch.junction_count; ++i)
                ASSERT_LT(g_interp_batch.junctions[i].first_vertex, (uint32_t)INTERP_ARCHIVE_VERTICES);
        });
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        EXPECT_EQ(InterpHoldsBatches(), 0) << "the frame end drew everything";
        EXPECT_EQ(InterpQueuedRuns(), 0u);
    }
}

} // namespace

namespace {

// Precise depths entered for a pair: a triangle from x 0 at depth 30 to x
// 100 at depth 10, precise positions a quarter and three quarters of a
// pixel right of its whole ones. At scale 2 with geometry correction the
// pairing measures the precise positions: the midpoint lies at the
// depth-weighted blend a = 10 / 40 of the way, 0.25 x 100.75 + 0.75 x 0.25
// = 25.375 (y 20.5), with w the mean of the depths, 20.
TEST_F(InterpMidpoint, PreciseDepthsPlaceTheMidpointPerspectiveCorrect) {
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
    Start(2);
    auto frame = [](int32_t x, float dx, float depth) {
        Frame f;
        f.prims.push_back({BACKGROUND, {0, 320, 0, 320}, {0, 0, 240, 240}, 0x302010, 0x100});
        Prim t = {FLAT_TRI, {x, x + 30, x, 0}, {20, 20, 50, 0}, 0x2060E0, 0xD00D};
        for (int k = 0; k < 3; ++k) {
            t.px[k] = (float)t.x[k] + dx;
            t.py[k] = (float)t.y[k] + 0.5f;
            t.depth[k] = depth;
        }
        f.prims.push_back(t);
        return f;
    };
    Pictures pictures;
    RunFrames({frame(0, 0.25f, 30), frame(100, 0.75f, 10)}, false, &pictures);
    std::vector<uint8_t> mid;
    ASSERT_TRUE(ReadTexture(InterpTarget(), 0, kBufferRows * 2, kWidth * 2, kHeight * 2, &mid));
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
    ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    const PsxVertex *m = &pictures.archive[1][3];
    EXPECT_FLOAT_EQ(m[0].precise_x, 25.375f);
    EXPECT_FLOAT_EQ(m[0].precise_y, 20.5f);
    EXPECT_FLOAT_EQ(m[1].precise_x, 55.375f);
    EXPECT_FLOAT_EQ(m[2].precise_y, 50.5f);
    EXPECT_FLOAT_EQ(m[0].precise_depth, 20.0f);
    WritePng(OutPath("depth_midpoint"), mid, kWidth * 2, kHeight * 2);
    CheckGolden("depth_midpoint_scale2", mid, kWidth * 2, kHeight * 2);
    // Key pixels at scale 2: inside the triangle near its corner (25.375,
    // 20.5) -> (52, 43), and left of it on the background.
    const uint8_t *in = Pixel(mid, kWidth * 2, 54, 44), *out = Pixel(mid, kWidth * 2, 48, 44);
    EXPECT_EQ(in[0], 230);
    EXPECT_EQ(in[1], 99);
    EXPECT_EQ(in[2], 33);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], 33);
    EXPECT_EQ(out[2], 49);
}

} // namespace

namespace {

// A T-junction: a neighbour triangle's long edge from (10, 60) to (90, 60)
// (in the second frame drawn in the midpoint only: not visible) and three
// triangles below it whose shared vertex sits 0.3 px below the edge's
// middle, all with precise positions at depth 100, moving 2 px right. At
// scale 2 with geometry correction (base 0.25, and 0.25 + 0.004 x 80 with a
// hidden neighbour) the shared vertex's midpoint moves onto the neighbour's
// midpoint edge, so no background shows between them; with
// NUBO_INTERP_JUNCTIONS=0 a crack of background pixels opens there.
TEST_F(InterpMidpoint, AJunctionVertexMovesOntoTheNeighboursEdgeAndClosesTheCrack) {
    auto triangle = [](float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, uint64_t tag,
                       float dx) {
        Prim t = {FLAT_TRI, {(int32_t)x0, (int32_t)x1, (int32_t)x2, 0}, {(int32_t)y0, (int32_t)y1, (int32_t)y2, 0},
                  colour, tag};
        const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int k = 0; k < 3; ++k) {
            t.x[k] = (int32_t)(xs[k] + dx);
            t.px[k] = xs[k] + dx;
            t.py[k] = ys[k];
            t.depth[k] = 100.0f;
        }
        return t;
    };
    auto frame = [&](float dx) {
        Frame f;
        f.prims.push_back({BACKGROUND, {0, 320, 0, 320}, {0, 0, 240, 240}, 0x302010, 0x100});
        Prim n = triangle(10, 60, 90, 60, 50, 20, 0x2060E0, 0x201, dx);
        n.flags = dx > 0 ? 2 : 0; // the second frame draws it in the midpoint only
        f.prims.push_back(n);
        f.prims.push_back(triangle(10, 60, 50, 60.3f, 10, 100, 0x20E060, 0x202, dx));
        f.prims.push_back(triangle(50, 60.3f, 90, 60, 90, 100, 0x20E060, 0x203, dx));
        f.prims.push_back(triangle(10, 100, 50, 60.3f, 90, 100, 0x20E060, 0x204, dx));
        return f;
    };
    for (const char *setting : {"1", "0"}) {
        SCOPED_TRACE(setting);
        setenv("NUBO_INTERP_JUNCTIONS", setting, 1);
        InterpSyncRereadSwitchesForTest();
        ASSERT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
        Start(2);
        Pictures pictures;
        RunFrames({frame(0), frame(2)}, false, &pictures);
        std::vector<uint8_t> mid;
        ASSERT_TRUE(ReadTexture(InterpTarget(), 0, kBufferRows * 2, kWidth * 2, kHeight * 2, &mid));
        ASSERT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        WritePng(OutPath(std::string("junction") + setting), mid, kWidth * 2, kHeight * 2);
        // The shared vertex's midpoint as recorded, before the sync moved it.
        const PsxVertex &t = pictures.archive[1][2 * 3 + 1];
        EXPECT_FLOAT_EQ(t.precise_x, 51.0f);
        EXPECT_FLOAT_EQ(t.precise_y, 60.3f);
        // Background pixels between the neighbour and the triangles below it.
        int32_t crack = 0;
        for (int32_t y = 116; y < 126; ++y)
            for (int32_t x = 2 * 14; x < 2 * 88; ++x) {
                const uint8_t *p = Pixel(mid, kWidth * 2, x, y);
                crack += p[0] == 16 && p[1] == 33 && p[2] == 49;
            }
        if (setting[0] == '1')
            EXPECT_EQ(crack, 0);
        else
            EXPECT_GT(crack, 0);
    }
    unsetenv("NUBO_INTERP_JUNCTIONS");
    InterpSyncRereadSwitchesForTest();
}

} // namespace
