// Ghosts on the SDL GPU renderer (Mesa's software Vulkan), through the frame
// loop's calls: scenes of flat quads built into a double-buffered primitive
// area, tagged while the previous frame is current, drawn between the frame
// begin (with its region) and the frame end. Ghosts never change the real
// frame (its batch and VRAM compared with ghosts switched off), a cut keeps
// presentation from showing the midpoint, and a seeded fuzz of frame
// sequences with vanishing primitives and regions of any size.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/presentation.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

namespace {

struct Quad {
    uint64_t tag = 0; // 0: untagged
    int32_t flags = 0;
    int16_t x = 0, y = 0, side = 12;
    uint32_t colour = 0x00406080;
};

struct Frame {
    std::vector<Quad> quads;
    int32_t x = 0, width = 320, height = 240; // the picture region (any values)
};

struct FrameResult {
    std::vector<PsxVertex> batch; // the real frame's batch at the frame's end
    InterpFrameStats stats;
    int32_t cut = 0;
};

enum { kMaxQuads = 512, kBufferRows = 256 };

uint64_t g_area[2][kMaxQuads][5]; // the game's double-buffered primitive area

std::vector<FrameResult> RunFrames(const std::vector<Frame> &frames) {
    std::vector<FrameResult> out;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame &frame = frames[f];
        const int32_t half = (int32_t)(f & 1), row = half * kBufferRows, other = kBufferRows - row;
        const size_t n = frame.quads.size() < kMaxQuads ? frame.quads.size() : (size_t)kMaxQuads;
        for (size_t q = 0; q < n; ++q) {
            const Quad &quad = frame.quads[q];
            uint64_t *items = g_area[half][q];
            items[0] = 0x28000000u | (quad.colour & 0xFFFFFF);
            const int16_t xs[4] = {quad.x, (int16_t)(quad.x + quad.side), quad.x, (int16_t)(quad.x + quad.side)};
            const int16_t ys[4] = {quad.y, quad.y, (int16_t)(quad.y + quad.side), (int16_t)(quad.y + quad.side)};
            for (int k = 0; k < 4; ++k) items[1 + k] = (uint32_t)(uint16_t)xs[k] | (uint32_t)(uint16_t)ys[k] << 16;
            if (quad.tag) Nubo_GpuTagPrimitive(items, quad.tag, quad.flags);
        }
        Nubo_GpuBeginInterpolationFrame();
        const int32_t left = frame.x < 0 ? 0 : frame.x > 1023 ? 1023 : frame.x;
        const int32_t right = left + frame.width - 1 > 1023 ? 1023 : left + frame.width - 1;
        const int32_t bottom = row + frame.height - 1 > 511 ? 511 : row + frame.height - 1;
        Draw_SetDrawAreaTopLeft(left, row);
        Draw_SetDrawAreaBottomRight(right < left ? left : right, bottom < row ? row : bottom);
        Draw_SetDrawOffset(left, row);
        Nubo_GpuSetInterpolationRegion(frame.x, other, row, frame.width, frame.height);
        for (size_t q = 0; q < n; ++q) Draw_PushPrim(g_area[half][q], 5);
        FrameResult result;
        result.batch.assign(g_batch.vertices, g_batch.vertices + g_batch.vertex_count);
        result.cut = g_interp.ghost_cut;
        Draw_FlushFor(FLUSH_PRESENT); // DrawSync
        result.stats = g_interp.stats;
        Nubo_GpuEndInterpolationFrame(row);
        out.push_back(result);
    }
    return out;
}

// n quads in rows of 20, moved by (dx, dy), tagged first_tag + i.
std::vector<Quad> Quads(int n, int16_t dx, int16_t dy, uint64_t first_tag) {
    std::vector<Quad> quads;
    for (int i = 0; i < n; ++i) {
        Quad q;
        q.x = (int16_t)(8 + (i % 20) * 15 + dx);
        q.y = (int16_t)(8 + (i / 20) * 40 + dy);
        q.tag = first_tag + (uint64_t)i;
        q.colour = 0x00080808u * (uint32_t)(1 + i % 31);
        quads.push_back(q);
    }
    return quads;
}

// Two frames of 100 quads moving right, then a frame without the first
// `vanished` of them.
std::vector<Frame> VanishingScene(int vanished) {
    std::vector<Frame> frames(3);
    frames[0].quads = Quads(100, 0, 0, 0x9000);
    frames[1].quads = Quads(100, 2, 1, 0x9000);
    const std::vector<Quad> last = Quads(100, 4, 2, 0x9000);
    frames[2].quads.assign(last.begin() + vanished, last.end());
    return frames;
}

std::vector<uint16_t> Vram() {
    std::vector<uint16_t> vram(1024 * 512);
    RECT all = {0, 0, 1024, 512};
    Draw_StoreImage(&all, vram.data());
    return vram;
}

class InterpGhostsGpu : public ::testing::Test {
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
        unsetenv("NUBO_INTERP_GHOSTS");
        InterpRereadSwitchesForTest();
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain) QuitPlatform();
    }
    void SetUp() override {
        ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
        Ghosts(true);
        Nubo_GpuSetFrameInterpolation(0);
        InterpResetAll();
        RECT all = {0, 0, 1024, 512};
        Draw_ClearImage(&all, 0, 0, 0);
        Nubo_GpuSetFrameInterpolation(1);
        ASSERT_EQ(InterpIsActive(), 1);
    }
    void TearDown() override { Nubo_GpuSetFrameInterpolation(0); }
    static void Ghosts(bool on) {
        if (on)
            unsetenv("NUBO_INTERP_GHOSTS");
        else
            setenv("NUBO_INTERP_GHOSTS", "0", 1);
        InterpRereadSwitchesForTest();
    }
};

TEST_F(InterpGhostsGpu, GhostsNeverChangeTheRealFrame) {
    const std::vector<Frame> frames = VanishingScene(40);
    const std::vector<FrameResult> on = RunFrames(frames);
    const std::vector<uint16_t> vram_on = Vram();
    ASSERT_EQ(on[2].stats.count[INTERP_CLASS_GHOST], 40u);
    SetUp();
    Ghosts(false);
    const std::vector<FrameResult> off = RunFrames(frames);
    const std::vector<uint16_t> vram_off = Vram();
    ASSERT_EQ(off[2].stats.count[INTERP_CLASS_GHOST], 0u);
    // The batch with ghosts is the batch without them plus copies offscreen.
    std::vector<PsxVertex> shown;
    uint32_t hidden = 0;
    for (const PsxVertex &v : on[2].batch) {
        if (v.x == -2048 && v.y == -2048) {
            hidden++;
            continue;
        }
        shown.push_back(v);
    }
    EXPECT_EQ(hidden, 40u * 6) << "the renderer batches a quad as two triangles of 3 vertices";
    ASSERT_EQ(shown.size(), off[2].batch.size());
    EXPECT_EQ(memcmp(shown.data(), off[2].batch.data(), shown.size() * sizeof(PsxVertex)), 0);
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < vram_on.size(); ++i) {
        differing += vram_on[i] != vram_off[i];
        lit += vram_off[i] != 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 6000u) << "the quads were drawn";
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(InterpGhostsGpu, PresentationShowsNoMidpointAfterACut) {
    unsetenv("NUBO_INTERP_EXPOSE");
    for (const int vanished : {50, 60}) {
        SCOPED_TRACE(vanished);
        SetUp();
        const std::vector<FrameResult> r = RunFrames(VanishingScene(vanished));
        EXPECT_EQ(r[2].cut, vanished == 60 ? 1 : 0);
        EXPECT_EQ(r[2].stats.count[INTERP_CLASS_GHOST], vanished == 60 ? 0u : 50u);
        // The next present decides (not the line poll's, which waits for its line).
        g_interp.midpoint_ready = 0;
        const uint64_t before = InterpMidpointsPresented();
        PlatformBackend_Present();
        EXPECT_EQ(InterpMidpointsPresented() - before, vanished == 60 ? 0u : 1u);
    }
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(InterpGhostsGpu, SeededFuzzOfFrameSequencesWithVanishingPrimitivesAndAnyRegion) {
    std::mt19937 rng(9021);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    std::vector<Frame> frames(40);
    Frame region;
    for (Frame &f : frames) {
        // A region kept for a few frames (ghosts need the same drawing area
        // in both), now and then of any size, one that must be refused too.
        if (pick(rng) % 4 == 0) {
            const bool wild = pick(rng) % 3 == 0;
            region.x = wild ? pick(rng) % 1200 - 100 : pick(rng) % 64;
            region.width = wild ? pick(rng) % 1300 - 20 : 16 + pick(rng) % 1000;
            region.height = wild ? pick(rng) % 700 - 20 : 4 + pick(rng) % 252;
        }
        f.x = region.x;
        f.width = region.width;
        f.height = region.height;
        const int n = pick(rng) % 400;
        for (int i = 0; i < n; ++i) {
            Quad q;
            // A small pool of tags: most come back, some vanish for a frame or more.
            if (pick(rng) % 5) q.tag = 0xA000 + (uint64_t)(pick(rng) % 96);
            q.flags = pick(rng) % 8 == 0 ? pick(rng) % 16 : 0;
            q.x = (int16_t)(pick(rng) % 1400 - 200);
            q.y = (int16_t)(pick(rng) % 700 - 100);
            q.side = (int16_t)(1 + pick(rng) % 200);
            q.colour = (uint32_t)pick(rng);
            f.quads.push_back(q);
        }
    }
    uint32_t ghosts = 0;
    for (const FrameResult &r : RunFrames(frames)) {
        ghosts += r.stats.count[INTERP_CLASS_GHOST];
    }
    EXPECT_GT(ghosts, 0u) << "the sequence drew ghosts";
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
    EXPECT_LE(g_interp_batch.pending_count, (uint32_t)INTERP_PENDING_ENTRIES);
}

} // namespace
