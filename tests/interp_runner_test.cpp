// The synthetic-frame runner on the SDL GPU renderer (Mesa's software
// Vulkan): a scene is a list of frames of flat triangles, each with an
// optional tag (64-bit as given, or made by the game's interp_tag_prim) and
// flags. The runner builds each frame's packets into a double-buffered
// primitive area as the game does (a primitive sits at another address every
// frame), tags them, and runs the frame loop's order of calls (tags while the
// previous frame is current, begin, region, drawing into the buffer's area,
// the flush of DrawSync, end with the buffer's row), reporting each
// primitive's archive (midpoint) and batch vertices and each frame's
// statistics. A moving tagged scene, an epoch bump, untagged primitives and
// the real picture with interpolation on and off.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "game/interp/interp_tags.h"
#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"

namespace {

struct RunnerPrim {
    uint64_t tag = 0;          // 0: untagged (unless game_identity is set)
    uint64_t game_identity = 0; // tagged by interp_tag_prim(identity, part) when non-zero
    uint32_t part = 0;
    int32_t flags = 0;
    int16_t x[3] = {}, y[3] = {};
    uint32_t colour = 0x00406080;
};

struct RunnerFrame {
    std::vector<RunnerPrim> prims;
    bool bump_epoch = false; // interp_bump_epoch before the frame's tags
};

struct PrimResult {
    PsxVertex mid[3], real[3];
};

struct FrameResult {
    std::vector<PrimResult> prims;
    InterpFrameStats stats;
};

enum { kMaxPrims = 512, kBufferRows = 256, kWidth = 320, kHeight = 240 };

uint64_t g_area[2][kMaxPrims][4]; // the game's double-buffered primitive area

// Runs the frames; the picture of each frame goes to rows 0 or 256 by its parity.
std::vector<FrameResult> RunFrames(const std::vector<RunnerFrame> &frames) {
    std::vector<FrameResult> out;
    for (size_t f = 0; f < frames.size(); ++f) {
        const RunnerFrame &frame = frames[f];
        const int32_t half = (int32_t)(f & 1), row = half * kBufferRows, other = kBufferRows - row;
        // Built (and tagged) while the previous frame is the current one.
        if (frame.bump_epoch) interp_bump_epoch();
        for (size_t p = 0; p < frame.prims.size() && p < kMaxPrims; ++p) {
            const RunnerPrim &rp = frame.prims[p];
            uint64_t *items = g_area[half][p];
            items[0] = 0x20000000u | (rp.colour & 0xFFFFFF);
            for (int k = 0; k < 3; ++k) items[1 + k] = (uint32_t)(uint16_t)rp.x[k] | (uint32_t)(uint16_t)rp.y[k] << 16;
            if (rp.game_identity) {
                object_tag = 0x5000001;
                interp_tag_prim(items, rp.game_identity, rp.part, rp.flags);
                object_tag = 0;
            } else if (rp.tag) {
                Nubo_GpuTagPrimitive(items, rp.tag, rp.flags);
            }
        }
        Nubo_GpuBeginInterpolationFrame();
        Draw_SetDrawAreaTopLeft(0, row);
        Draw_SetDrawAreaBottomRight(kWidth - 1, row + kHeight - 1);
        Draw_SetDrawOffset(0, row);
        Nubo_GpuSetInterpolationRegion(0, other, row, kWidth, kHeight);
        FrameResult result;
        for (size_t p = 0; p < frame.prims.size() && p < kMaxPrims; ++p) {
            const uint32_t batch = g_batch.vertex_cursor, archive = g_interp.committed + batch;
            Draw_PushPrim(g_area[half][p], 4);
            PrimResult pr;
            memcpy(pr.mid, &g_interp_batch.archive[archive], sizeof pr.mid);
            memcpy(pr.real, &g_batch.vertices[batch], sizeof pr.real);
            result.prims.push_back(pr);
        }
        Draw_FlushFor(FLUSH_PRESENT); // DrawSync
        result.stats = g_interp.stats;
        Nubo_GpuEndInterpolationFrame(row);
        out.push_back(result);
    }
    return out;
}

// A grid of n triangles, moved by (dx, dy).
std::vector<RunnerPrim> Triangles(int n, int16_t dx, int16_t dy, uint64_t first_tag) {
    std::vector<RunnerPrim> prims;
    for (int i = 0; i < n; ++i) {
        RunnerPrim p;
        const int16_t x = (int16_t)(10 + (i % 20) * 15 + dx), y = (int16_t)(10 + (i / 20) * 20 + dy);
        const int16_t xs[3] = {x, (int16_t)(x + 10), x}, ys[3] = {y, y, (int16_t)(y + 10)};
        memcpy(p.x, xs, sizeof xs);
        memcpy(p.y, ys, sizeof ys);
        p.tag = first_tag ? first_tag + (uint64_t)i : 0;
        p.colour = 0x00101010u * (uint32_t)(1 + i % 15);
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
    const std::vector<FrameResult> r =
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
    for (int i = 0; i < 200; ++i) {
        const PrimResult &p = r[1].prims[i];
        const float x0 = (float)(10 + (i % 20) * 15), y0 = (float)(10 + (i / 20) * 20);
        ASSERT_EQ(p.mid[0].precise_x, x0 + 2) << i;
        ASSERT_EQ(p.mid[0].precise_y, y0 + 1) << i;
        ASSERT_GT(p.mid[0].precise_depth, 0.0f) << i;
        ASSERT_EQ(p.real[0].x, (int16_t)(x0 + 4)) << "the real frame as staged";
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
        const std::vector<FrameResult> r = RunFrames(frames);
        EXPECT_EQ(r[1].stats.count[INTERP_CLASS_PAIRED], bump ? 0u : 50u);
        EXPECT_EQ(r[1].stats.count[INTERP_CLASS_NEW], bump ? 50u : 0u);
    }
}

TEST_F(InterpRunner, UntaggedPrimitivesAreUntrackedAndKeepTheirGeometry) {
    const std::vector<FrameResult> r = RunFrames({{Triangles(20, 0, 0, 0)}, {Triangles(20, 5, 0, 0)}});
    for (const FrameResult &f : r) {
        for (uint32_t n : f.stats.count) EXPECT_EQ(n, 0u);
        for (const PrimResult &p : f.prims)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(p.mid[k].x, p.real[k].x);
                EXPECT_EQ(p.mid[k].y, p.real[k].y);
                EXPECT_LT(p.mid[k].precise_depth, 0.0f) << "no midpoint position";
            }
    }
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
    // across the whole coordinate range; epochs raised now and then.
    std::mt19937 rng(8988);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    std::vector<RunnerFrame> frames(24);
    for (RunnerFrame &f : frames) {
        f.bump_epoch = pick(rng) % 7 == 0;
        const int n = 1 + pick(rng) % 300;
        for (int i = 0; i < n; ++i) {
            RunnerPrim p;
            const int kind = pick(rng) % 4;
            if (kind == 1) p.tag = 0x7000 + (uint64_t)(pick(rng) % 64);
            if (kind == 2) p.game_identity = 0xF00D0000ull + (uint64_t)(pick(rng) % 64);
            p.part = (uint32_t)(pick(rng) % 3);
            p.flags = pick(rng) % 16;
            for (int k = 0; k < 3; ++k) {
                p.x[k] = (int16_t)(pick(rng) % 2048 - 1024);
                p.y[k] = (int16_t)(pick(rng) % 2048 - 1024);
            }
            f.prims.push_back(p);
        }
    }
    const std::vector<FrameResult> r = RunFrames(frames);
    ASSERT_EQ(r.size(), frames.size());
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    EXPECT_LE(g_interp_batch.pending_count, (uint32_t)INTERP_PENDING_ENTRIES);
    EXPECT_LE(g_interp_batch.junction_count, (uint32_t)INTERP_JUNCTION_ENTRIES);
}

} // namespace
