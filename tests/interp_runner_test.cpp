// The synthetic-frame runner (interp_runner.h) on the SDL GPU renderer
// (Mesa's software Vulkan): scenes of tagged and untagged frames through the
// frame loop's calls. A moving tagged scene, an epoch bump, untagged
// primitives, precise positions and depths through the precise-vertex
// cache, a scene text with tags and flags, the real picture with
// interpolation on and off, and a fuzz of frame sequences.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "interp_runner.h"
#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"
#include "render_harness.h"

namespace {

using kvinterp::RunFrames;
using kvinterp::RunnerCall;
using kvinterp::RunnerFrame;
using kvinterp::RunnerPrim;
using kvinterp::RunnerResult;

// A grid of n triangles, moved by (dx, dy); tagged first_tag + i unless 0.
std::vector<RunnerPrim> Triangles(int n, int16_t dx, int16_t dy, uint64_t first_tag) {
    std::vector<RunnerPrim> prims;
    for (int i = 0; i < n; ++i) {
        const int16_t x = (int16_t)(10 + (i % 20) * 15 + dx), y = (int16_t)(10 + (i / 20) * 20 + dy);
        const int16_t xs[3] = {x, (int16_t)(x + 10), x}, ys[3] = {y, y, (int16_t)(y + 10)};
        RunnerPrim p = kvinterp::FlatTriangle(xs, ys, 0x00101010u * (uint32_t)(1 + i % 15));
        p.tag = first_tag ? first_tag + (uint64_t)i : 0;
        prims.push_back(p);
    }
    return prims;
}

std::vector<uint16_t> Vram() {
    std::vector<uint16_t> vram(1024 * 512);
    RECT all = {0, 0, 1024, 512};
    Draw_StoreImage(&all, vram.data());
    return vram;
}

class InterpRunner : public ::testing::Test {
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
    void SetUp() override {
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        Nubo_GpuSetFrameInterpolation(0);
        InterpResetAll();
        RECT all = {0, 0, 1024, 512};
        Draw_ClearImage(&all, 0, 0, 0);
        Nubo_GpuSetFrameInterpolation(1);
        ASSERT_EQ(InterpIsActive(), 1);
    }
    void TearDown() override { Nubo_GpuSetFrameInterpolation(0); }
};

TEST_F(InterpRunner, MovingTaggedScenePairsEveryPrimitiveHalfWay) {
    const std::vector<RunnerResult> r =
        RunFrames({{Triangles(200, 0, 0, 0x1000)}, {Triangles(200, 4, 2, 0x1000)}});
    EXPECT_EQ(r[0].stats.count[INTERP_CLASS_NEW], 200u);
    EXPECT_EQ(r[1].stats.count[INTERP_CLASS_PAIRED], 200u);
    EXPECT_DOUBLE_EQ(r[1].stats.area[INTERP_CLASS_PAIRED], 200 * 50.0);
    // Both frames' primitives reached the real depth map of their parity.
    for (uint32_t parity = 0; parity < 2; ++parity) {
        uint32_t cells = 0;
        for (const auto &row : g_interp_depth[parity].cells)
            for (const InterpDepthCell &cell : row) cells += cell.frame == g_interp.frame_number - (parity == (g_interp.frame_number & 1) ? 0u : 1u);
        EXPECT_GT(cells, 200u) << parity;
    }
    ASSERT_EQ(r[0].calls.size(), 200u);
    ASSERT_EQ(r[1].calls.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(r[0].calls[i].label, "unpaired") << i;
        const RunnerCall &c = r[1].calls[i];
        ASSERT_EQ(c.label, "paired") << i;
        const float x0 = (float)(10 + (i % 20) * 15), y0 = (float)(10 + (i / 20) * 20);
        ASSERT_EQ(c.mid[0].precise_x, x0 + 2) << i;
        ASSERT_EQ(c.mid[0].precise_y, y0 + 1) << i;
        ASSERT_GT(c.mid[0].precise_depth, 0.0f) << i;
        ASSERT_EQ(c.real[0].x, (int16_t)(x0 + 4)) << "the real frame as staged";
    }
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(InterpRunner, GameTagsPairUnlessTheEpochWasRaised) {
    for (bool bump : {false, true}) {
        SCOPED_TRACE(bump);
        SetUp();
        std::vector<RunnerFrame> frames(2);
        for (int f = 0; f < 2; ++f) {
            frames[f].prims = Triangles(50, (int16_t)(f * 3), 0, 0);
            for (int i = 0; i < 50; ++i) {
                frames[f].prims[i].game_identity = 0xC0FFEE00ull + (uint64_t)i;
                frames[f].prims[i].part = 1;
            }
        }
        frames[1].bump_epoch = bump;
        const std::vector<RunnerResult> r = RunFrames(frames);
        EXPECT_EQ(r[1].stats.count[INTERP_CLASS_PAIRED], bump ? 0u : 50u);
        EXPECT_EQ(r[1].stats.count[INTERP_CLASS_NEW], bump ? 50u : 0u);
    }
}

TEST_F(InterpRunner, UntaggedPrimitivesAreUntrackedAndKeepTheirGeometry) {
    const std::vector<RunnerResult> r = RunFrames({{Triangles(20, 0, 0, 0)}, {Triangles(20, 5, 0, 0)}});
    for (const RunnerResult &f : r) {
        for (uint32_t n : f.stats.count) EXPECT_EQ(n, 0u);
        ASSERT_EQ(f.calls.size(), 20u);
        for (const RunnerCall &c : f.calls) {
            EXPECT_EQ(c.label, "untracked");
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(c.mid[k].x, c.real[k].x);
                EXPECT_EQ(c.mid[k].y, c.real[k].y);
                EXPECT_LT(c.mid[k].precise_depth, 0.0f) << "no midpoint position";
            }
        }
    }
}

// A tagged triangle whose three vertex words carry precise positions
// (x + dx, y + 0.5 at depth) through the precise-vertex cache.
RunnerPrim PreciseTriangle(int16_t x, float dx, float depth) {
    const int16_t xs[3] = {x, (int16_t)(x + 30), x}, ys[3] = {20, 20, 50};
    RunnerPrim p = kvinterp::FlatTriangle(xs, ys, 0x00808080);
    p.tag = 0xD00D;
    for (int k = 0; k < 3; ++k) p.precise.push_back({1 + k, (float)xs[k] + dx, (float)ys[k] + 0.5f, depth});
    return p;
}

TEST_F(InterpRunner, PrecisePositionsAndDepthsPlaceTheMidpoint) {
    // From x 0 at depth 30 to x 100 at depth 10: the blend a = 10 / 40 puts
    // the midpoint a quarter of the way. At scale 1 the pairing measures a
    // precise vertex at its pixel's centre (x + 0.5): 0.25 x 100.5 +
    // 0.75 x 0.5 = 25.5, with w 1 (scale 1 measures no w).
    {
        const std::vector<RunnerResult> r =
            RunFrames({{{PreciseTriangle(0, 0.25f, 30)}}, {{PreciseTriangle(100, 0.75f, 10)}}});
        ASSERT_EQ(r[1].calls.size(), 1u);
        const RunnerCall &c = r[1].calls[0];
        EXPECT_EQ(c.label, "paired");
        EXPECT_EQ(c.depth[0], 10.0f) << "the batch's depth from the cache";
        EXPECT_FLOAT_EQ(c.mid[0].precise_x, 25.5f);
        EXPECT_FLOAT_EQ(c.mid[1].precise_x, 55.5f);
        EXPECT_FLOAT_EQ(c.mid[2].precise_y, 50.5f);
        EXPECT_FLOAT_EQ(c.mid[0].precise_depth, 1.0f);
        EXPECT_EQ(c.real[0].x, 100) << "the real frame as staged";
    }
    // At scale 2 with geometry correction the precise positions count:
    // 0.25 x 100.75 + 0.75 x 0.25 = 25.375, y 20.5; w the mean of the two
    // depths, 20.
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    SetUp();
    ASSERT_EQ(InterpTargetScale(), 2);
    const std::vector<RunnerResult> r =
        RunFrames({{{PreciseTriangle(0, 0.25f, 30)}}, {{PreciseTriangle(100, 0.75f, 10)}}});
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
    ASSERT_EQ(r[1].calls.size(), 1u);
    const RunnerCall &c = r[1].calls[0];
    EXPECT_EQ(c.label, "paired");
    EXPECT_FLOAT_EQ(c.mid[0].precise_x, 25.375f);
    EXPECT_FLOAT_EQ(c.mid[0].precise_y, 20.5f);
    EXPECT_FLOAT_EQ(c.mid[1].precise_x, 55.375f);
    EXPECT_FLOAT_EQ(c.mid[0].precise_depth, 20.0f);
    EXPECT_FLOAT_EQ(c.real[0].precise_x, 100.75f) << "the real frame keeps its precise position";
}

TEST_F(InterpRunner, SceneTextWithTagsAndFlags) {
    kvrender::Scene scene;
    std::string error;
    ASSERT_TRUE(kvrender::LoadSceneFile(std::string(KV_SOURCE_DIR) + "/tests/scenes/interp/flags.scene", &scene, &error))
        << error;
    std::vector<RunnerFrame> frames;
    ASSERT_TRUE(kvinterp::SceneFrames(scene, &frames, &error)) << error;
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<RunnerResult> r = RunFrames(frames);
    struct Expected {
        const char *first, *second; // the classes of the two frames
        float mid_x;                // second frame's midpoint x of vertex 0 (-2048: hidden)
        int16_t real_x;             // ... and its real x
    } expected[] = {
        {"unpaired", "paired", 20, 24},       // moves 8 to the right
        {"unpaired", "paired", -2048, 72},    // drawn in the real frame only
        {"unpaired", "hidden", 120, -2048},   // drawn in the midpoint only
        {"unpaired", "paired", 164, 168},     // tagged by the game from identity and part
        {"untracked", "untracked", 208, 208}, // untagged
    };
    ASSERT_EQ(r[0].calls.size(), 5u);
    ASSERT_EQ(r[1].calls.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const RunnerCall &c = r[1].calls[i];
        EXPECT_EQ(r[0].calls[i].label, expected[i].first);
        EXPECT_EQ(c.label, expected[i].second);
        EXPECT_EQ(c.real[0].x, expected[i].real_x);
        if (c.mid[0].precise_depth > 0.0f)
            EXPECT_EQ(c.mid[0].precise_x, expected[i].mid_x);
        else
            EXPECT_EQ(c.mid[0].x, (int16_t)expected[i].mid_x);
    }
    EXPECT_EQ(r[1].stats.count[INTERP_CLASS_PAIRED], 2u);
    EXPECT_EQ(r[1].stats.count[INTERP_CLASS_FRAMEONLY], 1u);
    EXPECT_EQ(r[1].stats.count[INTERP_CLASS_MIDONLY], 1u);
    // The scene's other errors.
    kvrender::Scene bad;
    ASSERT_TRUE(kvrender::ParseScene("frame\ngp0 0\nframe\nload 0 0 1 1 0\n", &bad, &error));
    EXPECT_FALSE(kvinterp::SceneFrames(bad, &frames, &error));
    EXPECT_EQ(error, "frame scenes hold gp0 blocks only");
}

TEST_F(InterpRunner, RealPictureIsTheSameWithInterpolationOnAndOff) {
    // The renderer draws exact integer triangles only while nothing asks for
    // float positions, and 60 Hz presentation does: both runs draw without
    // them (as at a display ratio other than 1:1), so that only the
    // recording could make a difference.
    const int32_t ratio_num = g_display.ratio_num, ratio_den = g_display.ratio_den;
    g_display.ratio_num = 4;
    g_display.ratio_den = 3;
    std::vector<RunnerFrame> frames;
    for (int f = 0; f < 3; ++f) frames.push_back({Triangles(120, (int16_t)(f * 6), (int16_t)f, 0x2000)});
    RunFrames(frames);
    const std::vector<uint16_t> on = Vram();
    Nubo_GpuSetFrameInterpolation(0);
    RECT all = {0, 0, 1024, 512};
    Draw_ClearImage(&all, 0, 0, 0);
    RunFrames(frames);
    const std::vector<uint16_t> off = Vram();
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        differing += on[i] != off[i];
        lit += off[i] != 0;
    }
    g_display.ratio_num = ratio_num;
    g_display.ratio_den = ratio_den;
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 1000u) << "the triangles were drawn";
}

TEST_F(InterpRunner, SeededFuzzOfFrameSequences) {
    // Tags that come and go, change flags, repeat within a frame and jump
    // across the whole coordinate range; precise positions including NaN,
    // infinity and 1e30; epochs raised now and then.
    std::mt19937 rng(8988);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -5.0f, 0.25f};
    std::vector<RunnerFrame> frames(24);
    for (RunnerFrame &f : frames) {
        f.bump_epoch = pick(rng) % 7 == 0;
        const int n = 1 + pick(rng) % 300;
        for (int i = 0; i < n; ++i) {
            int16_t xs[4], ys[4];
            for (int k = 0; k < 4; ++k) {
                xs[k] = (int16_t)(pick(rng) % 2048 - 1024);
                ys[k] = (int16_t)(pick(rng) % 2048 - 1024);
            }
            RunnerPrim p = pick(rng) % 2 ? kvinterp::FlatTriangle(xs, ys, 0x00406080)
                                         : kvinterp::FlatQuad(xs[0], ys[0], (int16_t)(pick(rng) % 600), 0x00806040);
            const int kind = pick(rng) % 4;
            if (kind == 1) p.tag = 0x7000 + (uint64_t)(pick(rng) % 64);
            if (kind == 2) p.game_identity = 0xF00D0000ull + (uint64_t)(pick(rng) % 64);
            p.part = (uint32_t)(pick(rng) % 3);
            p.flags = pick(rng) % 16;
            if (pick(rng) % 3 == 0)
                for (int k = 1; k < (int)p.words.size(); ++k)
                    p.precise.push_back({k, odd[pick(rng) % 8], (float)(pick(rng) % 600), odd[pick(rng) % 8] + 4.0f});
            f.prims.push_back(p);
        }
    }
    // At scale 1, then at scale 2 with geometry correction, where the
    // pairing measures the precise positions themselves.
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(Nubo_VideoSetGeometryCorrection(scale == 2), 0);
        ASSERT_EQ(Nubo_VideoSetInternalResolution(scale), 0);
        SetUp();
        const std::vector<RunnerResult> r = RunFrames(frames);
        ASSERT_EQ(r.size(), frames.size());
        EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        EXPECT_LE(g_interp_batch.pending_count, (uint32_t)INTERP_PENDING_ENTRIES);
        EXPECT_LE(g_interp_batch.junction_count, (uint32_t)INTERP_JUNCTION_ENTRIES);
        size_t calls = 0;
        for (const RunnerResult &f : r) calls += f.calls.size();
        EXPECT_GT(calls, frames.size() * 50) << "the packets were recorded";
    }
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
}

} // namespace
