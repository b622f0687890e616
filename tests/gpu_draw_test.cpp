// GPU drawing on Mesa's software Vulkan (offscreen video driver): scenes run
// through the real command stream into the SDL GPU renderer and compared with
// the CPU rasterizer pixel for pixel; a seeded differential of random scenes;
// the decoder's vertex records; the batch limits, runs and flush reasons; the
// CLUT cache and feedback flushes; the draw-state commands.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nubo/libgpu_backend.h"
#include "nubo/pgxp.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/video_config.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "render_harness.h"

using kvrender::Scene;


namespace {

void GpuGp0(const uint32_t *words, int32_t count) {
    uint32_t code = words[0] >> 24;
    if (code >= 0x20 && code <= 0x7F) {
        std::vector<uint32_t> body(words, words + count);
        GPU_WriteBlock(body.data(), count);
    } else {
        std::vector<uint64_t> body(words, words + count);
        GPU_WriteBlock(body.data(), count);
    }
}

void GpuGp1(uint32_t word) { Nubo_GpuDisplayCommand(word); }

void GpuLoad(const RECT *rect, const uint16_t *pixels) { GPU_LoadImage(rect, pixels); }

// Runs a scene into the GPU renderer from zeroed VRAM and reset draw state;
// returns the native VRAM read back.
std::vector<uint16_t> RunGpuScene(const Scene &scene) {
    Nubo_GpuDisplayCommand(0x00000000); // GPU reset: draw state back to its start
    RECT all = {0, 0, kvrender::VRAM_W, kvrender::VRAM_H};
    Draw_ClearImage(&all, 0, 0, 0); // zero pixels, mask bits clear
    Draw_ClearTextureCache();
    for (const kvrender::SceneStep &s : scene.steps) {
        switch (s.kind) {
        case kvrender::SceneStep::GP0:
            GpuGp0(s.words.data(), (int32_t)s.words.size());
            break;
        case kvrender::SceneStep::GP1:
            GpuGp1(s.words[0]);
            break;
        case kvrender::SceneStep::LOAD:
            if (!s.pixels.empty())
                GpuLoad(&s.rect, s.pixels.data());
            break;
        }
    }
    std::vector<uint16_t> out(kvrender::VRAM_PIXELS, 0xDEAD);
    Draw_StoreImage(&all, out.data());
    return out;
}

// Compares both renderers on a scene; on a difference writes the two
// pictures and a diff image next to the test's temporary files.
::testing::AssertionResult SameAsCpu(const Scene &scene) {
    std::vector<uint16_t> want = kvrender::RunScene(scene);
    std::vector<uint16_t> got = RunGpuScene(scene);
    const std::string base = ::testing::TempDir() + "gpu_draw_" + scene.name;
    kvrender::DiffReport d = kvrender::CompareVram(got.data(), want.data(), base + "_diff.png");
    if (d.count == 0)
        return ::testing::AssertionSuccess();
    kvrender::WriteVramPng(base + "_gpu.png", got.data());
    kvrender::WriteVramPng(base + "_cpu.png", want.data());
    return ::testing::AssertionFailure() << scene.name << ": " << d.Describe() << " (pictures at " << base
                                         << "_{gpu,cpu,diff}.png)";
}

class GpuDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        unsetenv("NUBO_HEADLESS");
        unsetenv("NUBO_GPU");
        Nubo_VideoAllowCpuRasterizer(0);
        ASSERT_TRUE(InitPlatform());
        ASSERT_NE(g_video.device, nullptr);
        ASSERT_FALSE(VideoCpuMode());
    }
    static void TearDownTestSuite() {
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain)
            QuitPlatform();
    }
    void SetUp() override {
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        Draw_FlushBuffer();
        Nubo_GpuDisplayCommand(0x00000000);
        Nubo_VideoSetDisableDithering(0);
        unsetenv("NUBO_BATCH_VERTICES");
        unsetenv("NUBO_BATCH_PRIMITIVES");
        DrawBatchResetLimits();
        g_render_config.geometry_correction = g_render_config.geometry_correction_applied = 0;
    }
    void TearDown() override {
        Draw_FlushBuffer();
        unsetenv("NUBO_BATCH_VERTICES");
        unsetenv("NUBO_BATCH_PRIMITIVES");
        DrawBatchResetLimits();
        g_render_config.geometry_correction = g_render_config.geometry_correction_applied = 0;
    }
};

// --- scenes ------------------------------------------------------------------------------

TEST_F(GpuDraw, SceneFilesMatchTheCpuRasterizer) {
    for (const char *name : {"triangles", "textures", "lines", "state"}) {
        Scene scene;
        std::string error;
        ASSERT_TRUE(kvrender::LoadSceneFile(std::string(KV_SOURCE_DIR) + "/tests/scenes/" + name + ".scene", &scene,
                                            &error))
            << error;
        scene.name = name;
        EXPECT_TRUE(SameAsCpu(scene));
    }
}

// A 4-bit texture page at (640, 0) and CLUTs at row 500, for the scenes below.
Scene &WithTexture(Scene &s) {
    std::vector<uint16_t> texels;
    for (int i = 0; i < 64; i++)
        texels.push_back((uint16_t)(0x1234 + i * 0x0F1F));
    s.Load(640, 0, 64, 256, texels);
    std::vector<uint16_t> clut;
    for (int i = 0; i < 256; i++)
        clut.push_back((uint16_t)(i == 0 ? 0 : (i * 0x0421) ^ (i & 1 ? 0x8000 : 0x001F)));
    s.Load(0, 500, 256, 1, clut);
    return s;
}

TEST_F(GpuDraw, EdgeScenesMatchTheCpuRasterizer) {
    std::vector<Scene> scenes;
    auto add = [&](const char *name) -> Scene & {
        scenes.emplace_back();
        scenes.back().name = name;
        return scenes.back();
    };
    // Triangles 1023 and 1024 pixels wide; one 511 and one 512 high.
    add("size_limits")
        .Gp0({0x200000FF, 0x00000000, 0x000A03FF, 0x00140000})
        .Gp0({0x2000FF00, 0x00200000, 0x002A0400, 0x00340000})
        .Gp0({0x20FF0000, 0x00000100, 0x01FF0110, 0x01FF0100})
        .Gp0({0x20FFFFFF, 0x00000120, 0x02000130, 0x02000120});
    // A rectangle at x 1020 with offset 10 lands at screen x -1018 (wrapped).
    add("rectangle_wrap")
        .Gp0({0xE5000000 | 10})
        .Gp0({0x6000FF00, 0x000A03FC, 0x00100020})
        .Gp0({0x6000FFFF, 0x00140010, 0x00080008});
    // Drawing into a texture page and sampling it in the same block.
    add("feedback")
        .Gp0({0x2800FF00, 0x00000280, 0x000002C0, 0x00400280, 0x004002C0, //
              0x2C808080, 0x00000010, 0x7D000000, 0x00000050, 0x010A003F, 0x00400010, 0x00003F00, 0x00400050,
              0x00003F3F});
    // The CLUT row drawn over in the same batch before its first use.
    WithTexture(add("clut_feedback"))
        .Gp0({0x60FF00FF, 0x01F40010, 0x00010100, //
              0x2C808080, 0x00200020, 0x7D000000, 0x00200060, 0x000A3F00, 0x00600020, 0x00003F00, 0x00600060,
              0x00003F3F});
    // The second triangle of a textured quad samples the first one's pixels.
    WithTexture(add("quad_self_feedback"))
        .Gp0({0x02406080, 0x000002C0, 0x00640010})
        .Gp0({0x2C808080, 0x006402BC, 0x7D000000, 0x006402F8, 0x010A003C, 0x00A002BC, 0x00003C00, 0x00A002F8,
              0x00008250});
    // Mask bits: set, then check against what was set; fills and semi.
    add("mask_bits")
        .Gp0({0xE6000001, 0x00000000})
        .Gp0({0x200000FF, 0x00000000, 0x00000040, 0x00400000})
        .Gp0({0xE6000002, 0x00000000})
        .Gp0({0x2A00FF00, 0x00000000, 0x00000060, 0x00600000, 0x00600060})
        .Gp0({0x6200FFFF, 0x00300030, 0x00400040})
        .Gp0({0xE6000000, 0x00000000});
    // Lines: one span, one pixel a span, polyline terminators, the length limits.
    add("lines")
        .Gp0({0x400000FF, 0x00000000, 0x00000009})
        .Gp0({0x50000000, 0x00100000, 0x00FFFFFF, 0x001000FF})
        .Gp0({0x4800FF00, 0x00200000, 0x00200010, 0x55555555, 0x00300030, 0x55555555})
        .Gp0({0x58FF0000, 0x00400000, 0x0000FF00, 0x00400030, 0x55555555})
        .Gp0({0x40FFFFFF, 0x00500000, 0x00500400})
        .Gp0({0x40FFFFFF, 0x00600000, 0x006003FF})
        .Gp0({0x42808080, 0x00700000, 0x00700000})
        .Gp0({0xE1000200, 0x52FF8040, 0x00800000, 0x004080FF, 0x00F00100});
    // Texture window and the four semi-transparency modes on textured sprites.
    WithTexture(add("window_semi"))
        .Gp0({0x0200FF00, 0x01000000, 0x00400100})
        .Gp0({0xE1000000 | 0x00A, 0xE2000000 | 1 | 1 << 10, 0x7C808080, 0x01000100, 0x7D000000})
        .Gp0({0xE2000000, 0xE1000000 | 0x02A, 0x7E808080, 0x01000120, 0x7D000000})
        .Gp0({0xE1000000 | 0x04A, 0x7E808080, 0x01000140, 0x7D000000})
        .Gp0({0xE1000000 | 0x06A, 0x7E808080, 0x01100100, 0x7D000000})
        .Gp0({0x64404040, 0x01100120, 0x7D000000, 0x00200030});
    for (const Scene &s : scenes)
        EXPECT_TRUE(SameAsCpu(s));
}

// --- seeded differential ----------------------------------------------------------------

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    uint32_t U32() { return gen(); }
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)(gen() % (uint32_t)(hi - lo + 1)); }
    bool Chance(int percent) { return (int)(gen() % 100) < percent; }
};

uint32_t Pos(Rng &r) {
    int32_t x, y;
    if (r.Chance(8)) {
        x = r.Range(-1024, 1023);
        y = r.Range(-1024, 1023);
    } else {
        x = r.Range(-60, 700);
        y = r.Range(-60, 560);
    }
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

uint32_t Colour(Rng &r) { return r.U32() & 0xFFFFFF; }

// Texture word: u, v and in the high half a CLUT word (vertex 0) or a page
// word (vertex 1) that points at the loaded texture area, the CLUT rows or
// sometimes at pixels drawn by the scene itself.
uint32_t Tex(Rng &r, int vertex) {
    uint32_t high = 0;
    if (vertex == 0)
        high = (uint32_t)r.Range(0, 63) | (uint32_t)(r.Chance(80) ? r.Range(480, 511) : r.Range(0, 300)) << 6;
    else if (vertex == 1)
        high = (uint32_t)(r.Chance(80) ? r.Range(8, 11) : r.Range(0, 15)) | (uint32_t)r.Range(0, 1) << 4 |
               (uint32_t)r.Range(0, 3) << 5 | (uint32_t)r.Range(0, 2) << 7;
    return (r.U32() & 0xFFFF) | high << 16;
}

// What the generator knows of the draw state, to keep textured primitives
// from drawing over the texels they sample themselves (a GPU draws a
// primitive from the texture as it was before it; the console reads back its
// own pixels row by row).
struct GenState {
    int32_t ox = 0, oy = 0;
    uint32_t page = 0;
};

int32_t Sx(uint32_t p) { return (int32_t)(p << 21) >> 21; }
int32_t Sy(uint32_t p) { return (int32_t)(p << 5) >> 21; }

bool OverlapsOwnTexture(const GenState &g, uint32_t page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t depth = (page >> 7) & 3;
    const int32_t tx = (int32_t)(page & 15) * 64, ty = (int32_t)((page >> 4) & 1) * 256;
    const int32_t tw = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    x0 += g.ox, x1 += g.ox, y0 += g.oy, y1 += g.oy;
    auto hit = [&](int32_t ax, int32_t aw) { return x0 <= ax + aw && ax <= x1 && y0 <= ty + 256 && ty <= y1; };
    return hit(tx, tw) || (tx + tw > 1024 && hit(0, tx + tw - 1024));
}

void RandomPrim(Rng &r, GenState &g, std::vector<uint32_t> &out) {
    for (;;) {
        std::vector<uint32_t> w;
        const int kind = r.Range(0, 9);
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        auto grow = [&](int32_t x, int32_t y) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        };
        uint32_t page = g.page;
        bool textured = false;
        if (kind <= 4) {
            uint32_t cmd = 0x20 | (uint32_t)r.Range(0, 31);
            textured = cmd & 0x04;
            const int nv = (cmd & 0x08) ? 4 : 3;
            w.push_back(cmd << 24 | Colour(r));
            // Mostly small polygons, so that scenes stay quick to draw.
            uint32_t anchor = Pos(r);
            int32_t ax = Sx(anchor), ay = Sy(anchor);
            int32_t spread = r.Chance(15) ? 600 : 60;
            for (int i = 0; i < nv; i++) {
                if ((cmd & 0x10) && i > 0)
                    w.push_back(Colour(r));
                int32_t x = ax + r.Range(-spread, spread), y = ay + r.Range(-spread / 2, spread / 2);
                uint32_t p = (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
                w.push_back(p);
                grow(Sx(p), Sy(p));
                if (cmd & 0x04) {
                    uint32_t t = Tex(r, i);
                    if (i == 1)
                        page = (t >> 16) & 0x1FF;
                    w.push_back(t);
                }
            }
        } else if (kind <= 7) {
            uint32_t cmd = 0x60 | (uint32_t)r.Range(0, 31);
            textured = cmd & 0x04;
            w.push_back(cmd << 24 | Colour(r));
            uint32_t p = Pos(r);
            w.push_back(p);
            if (cmd & 0x04)
                w.push_back(Tex(r, 0));
            int32_t sw = 16, sh = 16;
            if (((cmd >> 3) & 3) == 0) {
                sw = r.Range(0, 80);
                sh = r.Range(0, 80);
                w.push_back((uint32_t)sw | (uint32_t)sh << 16);
            }
            // The wrapped position can land anywhere: take the whole row band.
            grow(-2048, Sy(p) - 1024);
            grow(2048, Sy(p) + 1024 + sh);
        } else {
            // Mostly short lines; every span of a semi-transparent line is
            // a draw of its own.
            uint32_t cmd = 0x40 | (uint32_t)r.Range(0, 31);
            w.push_back(cmd << 24 | Colour(r));
            uint32_t p = Pos(r);
            w.push_back(p);
            int32_t spread = r.Chance(10) ? 1100 : 40;
            int n = (cmd & 0x08) ? r.Range(1, 5) : 1;
            for (int i = 0; i < n; i++) {
                if (cmd & 0x10)
                    w.push_back(Colour(r));
                int32_t x = Sx(p) + r.Range(-spread, spread), y = Sy(p) + r.Range(-spread / 2, spread / 2);
                p = (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
                w.push_back(p);
            }
            if (cmd & 0x08)
                w.push_back(0x55555555);
        }
        if (textured && OverlapsOwnTexture(g, page, x0, y0, x1, y1))
            continue;
        if (textured && kind <= 4)
            g.page = page;
        out.insert(out.end(), w.begin(), w.end());
        return;
    }
}

void RandomState(Rng &r, GenState &g, std::vector<uint32_t> &w) {
    switch (r.Range(0, 5)) {
    case 0:
        g.page = (uint32_t)r.Range(8, 11) | (uint32_t)r.Range(0, 1) << 4 | (uint32_t)r.Range(0, 3) << 5 |
                 (uint32_t)r.Range(0, 2) << 7;
        w.push_back(0xE1000000 | g.page | (uint32_t)r.Range(0, 1) << 9);
        break;
    case 1:
        w.push_back(0xE2000000 | (r.Chance(60) ? 0 : r.U32() & 0xFFFFF));
        break;
    case 2:
        w.push_back(0xE3000000 | (uint32_t)r.Range(0, 300) | (uint32_t)r.Range(0, 200) << 10);
        break;
    case 3:
        w.push_back(0xE4000000 | (uint32_t)r.Range(200, 1023) | (uint32_t)r.Range(150, 511) << 10);
        break;
    case 4:
        g.ox = r.Range(-40, 300);
        g.oy = r.Range(-40, 200);
        w.push_back(0xE5000000 | (uint32_t)(g.ox & 0x7FF) | (uint32_t)(g.oy & 0x7FF) << 11);
        break;
    default:
        w.push_back(0xE6000000 | (r.Chance(70) ? 0 : (uint32_t)r.Range(1, 3)));
        break;
    }
}

Scene RandomScene(uint32_t seed, int primitives) {
    Rng r(seed);
    Scene s;
    s.name = "random_" + std::to_string(seed);
    std::vector<uint16_t> texels(256);
    for (auto &t : texels)
        t = (uint16_t)(r.Chance(10) ? 0 : r.U32());
    s.Load(512, r.Range(0, 1) * 256, 256, 256, texels);
    std::vector<uint16_t> cluts(1024);
    for (auto &c : cluts)
        c = (uint16_t)(r.Chance(5) ? 0 : r.U32());
    s.Load(0, 480, 1024, 32, cluts);
    GenState g;
    int done = 0;
    while (done < primitives) {
        if (r.Chance(5)) {
            s.Gp0({0x02000000 | Colour(r), (uint32_t)r.Range(0, 1000) | (uint32_t)r.Range(0, 500) << 16,
                   (uint32_t)r.Range(1, 100) | (uint32_t)r.Range(1, 60) << 16});
            continue;
        }
        std::vector<uint32_t> block;
        const int n = SDL_min(r.Range(1, 30), primitives - done);
        for (int i = 0; i < n; i++) {
            RandomPrim(r, g, block);
            if (r.Chance(15))
                RandomState(r, g, block);
        }
        done += n;
        s.Gp0(block);
    }
    return s;
}

TEST_F(GpuDraw, RandomScenesMatchTheCpuRasterizer) {
    int failures = 0;
    for (uint32_t seed = 1; seed <= 200 && failures < 3; seed++) {
        Nubo_VideoSetDisableDithering(seed % 7 == 0);
        ::testing::AssertionResult same = SameAsCpu(RandomScene(seed, 200));
        EXPECT_TRUE(same);
        failures += !same;
    }
}

// Noise: random command bytes with random words and lengths straight into the
// decoder, random draw state in between, small batch limits. Nothing may read
// or write out of bounds (sanitizer runs), the GPU must keep working, and the
// batch must stay inside its arrays.
TEST_F(GpuDraw, NoisePacketsKeepTheBatchSound) {
    setenv("NUBO_BATCH_VERTICES", "40", 1);
    DrawBatchResetLimits();
    Rng r(99);
    std::vector<uint64_t> items(64);
    for (int round = 0; round < 3000; round++) {
        for (uint64_t &it : items)
            it = r.Chance(50) ? r.U32() : (uint64_t)(r.U32() & 0x07FF07FF) | (r.Chance(5) ? (uint64_t)r.U32() << 32 : 0);
        items[0] = (uint64_t)((uint32_t)r.Range(0x20, 0x7F) << 24 | (r.U32() & 0xFFFFFF));
        const int32_t left = r.Range(1, (int32_t)items.size());
        const int32_t used = Draw_PushPrim(items.data(), left);
        ASSERT_GE(used, 1);
        ASSERT_LE(used, left);
        ASSERT_LE(g_batch.vertex_count, (uint32_t)BATCH_MAX_VERTICES);
        ASSERT_LE(g_batch.index_count, (uint32_t)BATCH_MAX_INDICES);
        if (r.Chance(10)) {
            const uint32_t w = r.U32();
            switch (r.Range(0, 5)) {
            case 0: {
                uint16_t page = (uint16_t)w;
                Draw_SetTexPage(&page);
                break;
            }
            case 1: Draw_SetTextureWindow(w & 31, (w >> 5) & 31, (w >> 10) & 31, (w >> 15) & 31); break;
            case 2: Draw_SetDrawAreaTopLeft(w & 0x3FF, (w >> 10) & 0x1FF); break;
            case 3: Draw_SetDrawAreaBottomRight(w & 0x3FF, (w >> 10) & 0x1FF); break;
            case 4: Draw_SetDrawOffset(w & 0x7FF, (w >> 11) & 0x7FF); break;
            default: Draw_SetMaskBits(w & 1, (w >> 1) & 1); break;
            }
        }
    }
    Draw_FlushBuffer();
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    Draw_SetMaskBits(0, 0);
}

// --- decoding -----------------------------------------------------------------------------

struct PrimCase {
    std::vector<uint32_t> words;
    int32_t used;
    uint32_t vertices, indices; // added to the batch (exact triangles)
};

TEST_F(GpuDraw, DecoderItemCountsAndBatchGrowth) {
    const PrimCase cases[] = {
        // Flat quad: two exact triangles of one screen-aligned quad each.
        {{0x28FFFFFF, 0x00000000, 0x00000010, 0x00100000, 0x00100010}, 5, 8, 12},
        // Textured gouraud quad.
        {{0x3C808080, 0x00000000, 0x7D000000, 0x00808080, 0x00000010, 0x000A1000, 0x00808080, 0x00100000,
          0x00001010, 0x00808080, 0x00100010, 0x00001010},
         12, 8, 12},
        {{0x7C808080, 0x00100010, 0x7D000000}, 3, 4, 6},
        {{0x60FF0000, 0x00100010, 0x00080008}, 3, 4, 6},
        {{0x64808080, 0x00100010, 0x7D000000, 0x00080008}, 4, 4, 6},
        // A horizontal line of one colour is one span: one quad.
        {{0x40FFFFFF, 0x00000000, 0x00000009}, 3, 4, 6},
        // A gouraud line whose colour changes at every pixel: a span per pixel.
        {{0x50000000, 0x00000000, 0x00FFFFFF, 0x000000FF}, 4, 256 * 4, 256 * 6},
        // Polylines: a flat one's terminator counts from its fourth vertex on,
        // a shaded one's from its third. At item 3 of a flat polyline the
        // terminator is a third vertex at (-683, -683) (both segments to it
        // too tall to draw) and the list runs on to the queue's end.
        {{0x48FFFFFF, 0x00000000, 0x00000009, 0x55555555, 0x00000000}, 5, 4, 6},
        {{0x48FFFFFF, 0x00000000, 0x00000009, 0x00090009, 0x55555555}, 5, 4 + 10 * 4, 6 + 10 * 6},
        {{0x58FFFFFF, 0x00000000, 0x00FFFFFF, 0x00000009, 0x50005000}, 5, 4, 6},
        // Without a terminator a polyline uses every item left.
        {{0x48FFFFFF, 0x00000000, 0x00000009, 0x00090009}, 4, 4 + 10 * 4, 6 + 10 * 6},
        // Cut short by the end of the queue: dropped.
        {{0x28FFFFFF, 0x00000000, 0x00000010}, 3, 0, 0},
        {{0x50FFFFFF, 0x00000000, 0x00FFFFFF}, 3, 0, 0},
    };
    for (const PrimCase &c : cases) {
        Draw_FlushBuffer();
        std::vector<uint64_t> items(c.words.begin(), c.words.end());
        EXPECT_EQ(Draw_PushPrim(items.data(), (int32_t)items.size()), c.used) << std::hex << c.words[0];
        EXPECT_EQ(g_batch.vertex_count, c.vertices) << std::hex << c.words[0];
        EXPECT_EQ(g_batch.index_count, c.indices) << std::hex << c.words[0];
    }
    // The textured quad's page bits replaced the current page.
    EXPECT_EQ(g_draw.texture_page, 0x00A);
}

// The precision counts of the decoder, one polygon of each class: the
// precise positions are stored for the items' addresses as the command
// stream would have copied them.
TEST_F(GpuDraw, PrecisionCountsByPolygonClass) {
    g_render_config.geometry_correction = g_render_config.geometry_correction_applied = 1;
    Nubo_PgxpSetEnabled(1);
    Nubo_PgxpSetAcceptMarked(1);
    Nubo_PgxpBeginFrame();
    struct Row {
        const char *label;
        float depth[3]; // 0: no precise position stored for that vertex
        bool marked, infinite_x;
        // precise, fallback, non-finite, mixed, none
        uint64_t counts[PRECISION_COUNTERS];
    } rows[] = {
        {"all precise", {10, 12, 11}, false, false, {1, 0, 0, 0, 0}},
        {"some precise", {10, 0, 11}, false, false, {0, 1, 0, 1, 0}},
        {"none precise", {0, 0, 0}, false, false, {0, 1, 0, 0, 1}},
        {"non-finite, marked", {10, 12, 11}, true, true, {0, 1, 1, 0, 0}},
        {"marked: a depth on every vertex, not drawn precise", {10, 12, 11}, true, false, {0, 1, 0, 0, 0}},
    };
    // One frame: every polygon keeps its own items, so no stored position is looked up twice.
    static uint64_t polygons[5][4];
    uint64_t total[PRECISION_COUNTERS] = {};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        uint64_t *p = polygons[&r - rows];
        const uint64_t words[4] = {0x20FFFFFF, 0x00000000, 0x00000010, 0x00100000};
        memcpy(p, words, sizeof words);
        Nubo_PgxpSetMarking(r.marked ? 1 : 0);
        for (int i = 0; i < 3; i++)
            if (r.depth[i] > 0)
                Nubo_PgxpStoreValue((uint32_t *)&p[1 + i], (uint32_t)p[1 + i], r.infinite_x ? INFINITY : 0.25f,
                                    0.5f, r.depth[i]);
        Nubo_PgxpSetMarking(0);
        g_precision_trace_count = 4;
        memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
        ASSERT_EQ(Draw_PushPrim(p, 4), 4);
        for (int c = 0; c < PRECISION_COUNTERS; c++) {
            EXPECT_EQ(g_precision_trace_counters[c], r.counts[c]) << "counter " << c;
            total[c] += g_precision_trace_counters[c];
        }
    }
    EXPECT_EQ(total[PRECISION_POLYGONS_PRECISE], 1u);
    EXPECT_EQ(total[PRECISION_POLYGON_MIXED], 1u);
    EXPECT_EQ(total[PRECISION_POLYGON_NONE], 1u);
    EXPECT_EQ(total[PRECISION_POLYGONS_NONFINITE], 1u);
    // Nothing is counted once the sample has ended.
    g_precision_trace_count = 0;
    memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
    std::vector<uint64_t> p = {0x20FFFFFF, 0x00000000, 0x00000010, 0x00100000};
    ASSERT_EQ(Draw_PushPrim(p.data(), 4), 4);
    for (uint64_t n : g_precision_trace_counters)
        EXPECT_EQ(n, 0u);
    Nubo_PgxpSetAcceptMarked(0);
    Nubo_PgxpSetEnabled(0);
    g_render_config.geometry_correction = g_render_config.geometry_correction_applied = 0;
    Draw_FlushBuffer();
}

TEST_F(GpuDraw, SplitTrianglesAlphaAndPageAttributes) {
    g_render_config.geometry_correction = g_render_config.geometry_correction_applied = 1; // no exact triangles
    // While presentation's precision sample runs, the polygon counts as a
    // fallback (no precise positions here).
    g_precision_trace_count = 4;
    memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
    std::vector<uint64_t> flat = {0x2AFFFFFF, 0x00000000, 0x00000010, 0x00100000, 0x00100010};
    ASSERT_EQ(Draw_PushPrim(flat.data(), 5), 5);
    g_precision_trace_count = 0;
    EXPECT_EQ(g_precision_trace_counters[PRECISION_POLYGONS_PRECISE], 0u);
    EXPECT_EQ(g_precision_trace_counters[PRECISION_POLYGONS_FALLBACK], 1u);
    EXPECT_EQ(g_precision_trace_counters[PRECISION_POLYGONS_NONFINITE], 0u);
    EXPECT_EQ(g_precision_trace_counters[PRECISION_POLYGON_NONE], 1u);
    ASSERT_EQ(g_batch.vertex_count, 6u);
    ASSERT_EQ(g_batch.index_count, 6u);
    for (uint32_t i = 0; i < 6; i++) {
        const PsxVertex &v = g_batch.vertices[i];
        EXPECT_EQ(v.a, 128) << i;
        EXPECT_EQ(v.clut, 0xFFFF) << i;
        EXPECT_EQ(v.page_attr & 0xE000, PAGE_ATTR_UNTEXTURED | PAGE_ATTR_AFFINE) << i;
        EXPECT_EQ(v.precise_depth, -1.0f) << i;
    }
    // The second triangle is (2, 1, 3) in slots 3 to 5.
    EXPECT_EQ(g_batch.vertices[3].x, 0);
    EXPECT_EQ(g_batch.vertices[3].y, 16);
    EXPECT_EQ(g_batch.vertices[5].x, 16);
    EXPECT_EQ(g_batch.vertices[5].y, 16);
    Draw_FlushBuffer();
    // An opaque textured gouraud triangle with dithering on: alpha 255, dither.
    uint16_t dither_page = 0x200;
    Draw_SetTexPage(&dither_page);
    std::vector<uint64_t> tex = {0x34808080, 0x00000000, 0x7D000000, 0x00404040, 0x00000010, 0x000A0010, 0x00202020,
                                 0x00100000, 0x00001000};
    ASSERT_EQ(Draw_PushPrim(tex.data(), 9), 9);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(g_batch.vertices[i].a, 255);
        EXPECT_EQ(g_batch.vertices[i].clut, 0x7D00);
        EXPECT_EQ(g_batch.vertices[i].page_attr, 0x00A | PAGE_ATTR_AFFINE | PAGE_ATTR_DITHER);
    }
}

// --- batch limits, runs, flush reasons -------------------------------------------------

uint64_t Flushes(int reason) { return g_draw_stats.flushes[reason]; }

std::vector<uint64_t> Triangle(int x) {
    return {0x20FFFFFF, (uint64_t)(uint32_t)x, (uint64_t)(uint32_t)(x + 4), (uint64_t)(uint32_t)(x | 4 << 16)};
}

TEST_F(GpuDraw, BatchVertexLimitFromTheEnvironment) {
    setenv("NUBO_BATCH_VERTICES", "100", 1);
    DrawBatchResetLimits();
    const uint64_t before = Flushes(FLUSH_OVERFLOW);
    // Each exact triangle adds 4 vertices: the batch is flushed once it holds
    // more than 68 vertices (room for 32 more is asked).
    for (int i = 0; i < 18; i++) {
        std::vector<uint64_t> t = Triangle(i * 8);
        Draw_PushPrim(t.data(), 4);
    }
    EXPECT_EQ(g_batch.vertex_count, 72u);
    EXPECT_EQ(Flushes(FLUSH_OVERFLOW), before);
    std::vector<uint64_t> t = Triangle(200);
    Draw_PushPrim(t.data(), 4);
    EXPECT_EQ(Flushes(FLUSH_OVERFLOW), before + 1);
    EXPECT_EQ(g_batch.vertex_count, 4u);

    // Larger than 0x1FFFF: the full limit.
    setenv("NUBO_BATCH_VERTICES", "131072", 1);
    DrawBatchResetLimits();
    EXPECT_FALSE(BatchNeedsFlush(BATCH_MAX_VERTICES - 4, 0));
    EXPECT_TRUE(BatchNeedsFlush(BATCH_MAX_VERTICES - 3, 0));
    EXPECT_TRUE(BatchNeedsFlush(0, BATCH_MAX_INDICES + 1));
}

TEST_F(GpuDraw, BatchPrimitiveLimitFlushesEveryPrimitive) {
    setenv("NUBO_BATCH_PRIMITIVES", "1", 1);
    DrawBatchResetLimits();
    const uint64_t before = Flushes(FLUSH_OVERFLOW);
    for (int i = 0; i < 5; i++) {
        std::vector<uint64_t> t = Triangle(i * 8);
        Draw_PushPrim(t.data(), 4);
        EXPECT_EQ(g_batch.primitive_count, 1u);
    }
    EXPECT_EQ(Flushes(FLUSH_OVERFLOW), before + 4);
}

TEST_F(GpuDraw, RunsCloseOnStateChangesAndFullListFlushes) {
    std::vector<uint64_t> t = Triangle(0);
    Draw_PushPrim(t.data(), 4);
    // Same corner again: no run closed.
    Draw_SetDrawAreaTopLeft(0, 0);
    EXPECT_EQ(g_batch.run_count, 0u);
    Draw_SetMaskBits(1, 0);
    EXPECT_EQ(g_batch.run_count, 1u);
    Draw_PushPrim(t.data(), 4);
    Draw_SetMaskBits(1, 0);
    EXPECT_EQ(g_batch.run_count, 1u);
    Draw_SetMaskBits(0, 0);
    EXPECT_EQ(g_batch.run_count, 2u);
    // A state change without new indices closes nothing.
    Draw_SetDrawOffset(5, 5);
    EXPECT_EQ(g_batch.run_count, 2u);

    Draw_FlushBuffer();
    const uint64_t before = Flushes(FLUSH_MARKS);
    for (int i = 0; i < 1024; i++) {
        Draw_PushPrim(t.data(), 4);
        Draw_SetDrawOffset(i & 1, 0);
    }
    EXPECT_EQ(g_batch.run_count, 1024u);
    EXPECT_EQ(Flushes(FLUSH_MARKS), before);
    Draw_PushPrim(t.data(), 4);
    Draw_SetDrawOffset(7, 0); // the 1025th change
    EXPECT_EQ(Flushes(FLUSH_MARKS), before + 1);
    EXPECT_EQ(g_batch.vertex_count, 0u);
    EXPECT_EQ(g_draw.offset_x, 7);
}

TEST_F(GpuDraw, EmptyFlushCountsNothing) {
    Draw_FlushBuffer();
    const DrawStats before = g_draw_stats;
    Draw_FlushFor(FLUSH_FEEDBACK);
    EXPECT_EQ(memcmp(&before, &g_draw_stats, sizeof before), 0);
    EXPECT_EQ(g_flush_reason, (uint32_t)FLUSH_STATE);
}

TEST_F(GpuDraw, ClutCacheLoadsAndFeedback) {
    const uint64_t loads = g_draw_stats.clut_loads;
    // Two 4-bit sprites with the same CLUT: loaded once.
    std::vector<uint64_t> sprite = {0x7C808080, 0x012C0258, 0x7D000000};
    Draw_PushPrim(sprite.data(), 3);
    Draw_PushPrim(sprite.data(), 3);
    EXPECT_EQ(g_draw_stats.clut_loads, loads + 1);
    // 8-bit page with the same CLUT word: loaded again with 256 entries.
    uint16_t page8 = 0x080;
    Draw_SetTexPage(&page8);
    Draw_PushPrim(sprite.data(), 3);
    EXPECT_EQ(g_draw_stats.clut_loads, loads + 2);
    EXPECT_TRUE(g_clut_cache.full);
    // 01h forgets it.
    Draw_ClearTextureCache();
    EXPECT_EQ(g_clut_cache.cached, -1);

    // A CLUT row inside what the batch drew: feedback flush before the copy.
    Draw_FlushBuffer();
    std::vector<uint64_t> cover = {0x60FFFFFF, 0x01F40000, 0x00010100};
    Draw_PushPrim(cover.data(), 3);
    const uint64_t feedback = Flushes(FLUSH_FEEDBACK);
    Draw_PushPrim(sprite.data(), 3);
    EXPECT_EQ(Flushes(FLUSH_FEEDBACK), feedback + 1);

    // The 2048th load of one batch flushes (reason clut) first.
    Draw_FlushBuffer();
    uint16_t page4 = 0x000;
    Draw_SetTexPage(&page4);
    const uint64_t clut_flushes = Flushes(FLUSH_CLUT);
    for (uint32_t i = 0; i < 2047; i++) {
        std::vector<uint64_t> s = {0x7C808080, 0x012C0258, (uint64_t)((i & 0x3F) | ((i >> 6) + 100) << 6) << 16};
        Draw_PushPrim(s.data(), 3);
    }
    EXPECT_EQ(g_batch.clut_loads, 2047u);
    EXPECT_EQ(Flushes(FLUSH_CLUT), clut_flushes);
    std::vector<uint64_t> last = {0x7C808080, 0x012C0258, (uint64_t)(0x3F | 400 << 6) << 16};
    Draw_PushPrim(last.data(), 3);
    EXPECT_EQ(Flushes(FLUSH_CLUT), clut_flushes + 1);
    EXPECT_EQ(g_batch.clut_loads, 1u);
}

TEST_F(GpuDraw, TexturedPrimitiveSamplingTheBatchFlushesFirst) {
    std::vector<uint64_t> fill = {0x60FFFFFF, 0x00000280, 0x00400040};
    Draw_PushPrim(fill.data(), 3);
    uint16_t page = 0x10A; // 15-bit page at x 640
    Draw_SetTexPage(&page);
    const uint64_t before = Flushes(FLUSH_FEEDBACK);
    std::vector<uint64_t> sprite = {0x7D808080, 0x00100100, 0x00000000};
    Draw_PushPrim(sprite.data(), 3);
    EXPECT_EQ(Flushes(FLUSH_FEEDBACK), before + 1);
    // Away from what was drawn: no flush.
    std::vector<uint64_t> far = {0x7D808080, 0x00100100, 0x0000F0F0};
    Draw_PushPrim(far.data(), 3);
    EXPECT_EQ(Flushes(FLUSH_FEEDBACK), before + 1);
}

// --- draw state ---------------------------------------------------------------------------

TEST_F(GpuDraw, DrawStateCommands) {
    Draw_SetDrawOffset(0x7FF, 0x400);
    EXPECT_EQ(g_draw.offset_x, -1);
    EXPECT_EQ(g_draw.offset_y, -1024);
    EXPECT_EQ(Draw_SetTextureWindow(0x1F, 0, 0x1F, 0), 0x00F8FF07u);
    EXPECT_EQ(DrawGetTextureWindow(), 0x00F8FF07u);
    EXPECT_EQ(Draw_SetTextureWindow(0, 0, 0, 0), 0x0000FFFFu);
    Draw_SetDrawAreaTopLeft(100, 50);
    Draw_SetDrawAreaBottomRight(20, 200);
    DrawStateView view;
    DrawGetState(&view);
    EXPECT_EQ(view.viewport[0], 100);
    EXPECT_EQ(view.viewport[2], 0);
    EXPECT_EQ(view.viewport[3], 151);
    uint16_t word = 0xFFFF;
    Draw_SetTexPage(&word);
    EXPECT_EQ(g_draw.texture_page, 0x1FF);
    EXPECT_EQ(g_draw.dither, 1);
}

TEST_F(GpuDraw, DitherAttributeFollowsTheSwitches) {
    uint16_t dither = 0x200;
    Draw_SetTexPage(&dither);
    struct Case {
        std::vector<uint64_t> words;
        bool dithered;
    } cases[] = {
        {{0x30FF0000, 0x00000000, 0x0000FF00, 0x00000010, 0x000000FF, 0x00100000}, true}, // gouraud
        {{0x20FF0000, 0x00000000, 0x00000010, 0x00100000}, false},                        // flat
        {{0x40FF0000, 0x00000000, 0x00000009}, true},                                     // line
        {{0x60FF0000, 0x00000000, 0x00080008}, false},                                    // rectangle
    };
    for (int off = 0; off < 2; off++) {
        Nubo_VideoSetDisableDithering(off);
        for (const Case &c : cases) {
            Draw_FlushBuffer();
            std::vector<uint64_t> w = c.words;
            Draw_PushPrim(w.data(), (int32_t)w.size());
            ASSERT_GT(g_batch.vertex_count, 0u);
            EXPECT_EQ((g_batch.vertices[0].page_attr & PAGE_ATTR_DITHER) != 0, c.dithered && !off)
                << std::hex << c.words[0] << " off " << off;
        }
    }
}

TEST_F(GpuDraw, ScaledTargetGetsTheSameDrawingScaledUp) {
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    ASSERT_NE(g_gpu.scaled_target, nullptr);
    ASSERT_EQ(g_gpu.scaled_target_scale, 2);
    Scene s;
    s.name = "scaled";
    s.Gp0({0x380000FF, 0x00100010, 0x0000FF00, 0x00100050, 0x00FF0000, 0x00500010, 0x00FFFFFF, 0x00500050});
    std::vector<uint16_t> native = RunGpuScene(s);
    std::vector<uint8_t> big((size_t)2048 * 1024 * 4);
    // Read the scaled target through a download of the whole texture.
    SDL_GPUTransferBufferCreateInfo ti = {};
    ti.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    ti.size = (Uint32)big.size();
    SDL_GPUTransferBuffer *tb = SDL_CreateGPUTransferBuffer(g_video.device, &ti);
    ASSERT_NE(tb, nullptr);
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    ASSERT_NE(cb, nullptr);
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion src = {};
    src.texture = g_gpu.scaled_target;
    src.w = 2048;
    src.h = 1024;
    src.d = 1;
    SDL_GPUTextureTransferInfo dst = {tb, 0, 2048, 1024};
    SDL_DownloadFromGPUTexture(cp, &src, &dst);
    SDL_EndGPUCopyPass(cp);
    ASSERT_TRUE(SubmitAndWaitCommandBuffer());
    const uint8_t *p = (const uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, tb, false);
    ASSERT_NE(p, nullptr);
    int64_t differing = 0;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 2048; x++)
            differing += Rgba8ToPsx16(p + ((size_t)y * 2048 + x) * 4) != native[(size_t)(y / 2) * 1024 + x / 2];
    SDL_UnmapGPUTransferBuffer(g_video.device, tb);
    SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
}

} // namespace
