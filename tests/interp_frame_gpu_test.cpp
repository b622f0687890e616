// The interpolation frame life cycle on the SDL GPU renderer (Mesa's software
// Vulkan) and on the CPU rasterizer: admission of the target at internal
// scales 1, 2 and 4 with its seed read back, switching off, the presentation
// line, injected GPU failures during admission, a scale change, the region
// table with the target's area read back, the renderer's counts in the
// statistics line, the presenter showing no midpoint while nothing is
// tracked, and its expose gate fed by the depth maps.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/presentation.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"
#include "test_util.h"

namespace {

// The %u is the internal scale that Format fills in. The tests look for this exact wording in the
// log, so a change to the admission line has to be made here too.
const char kLineOn[] = "60 Hz presentation requested=1 effective=1 scale=%u target=admitted simulation=original "
                       "rendered=unobserved";

// The format is not a literal at the snprintf call, so it must contain exactly one conversion for
// an unsigned value. Results are cut at 255 characters.
std::string Format(const char *format, unsigned value) {
    char text[256];
    snprintf(text, sizeof text, format, value);
    return text;
}

// Reads a rectangle of a texture back as RGBA8 (at most 524,288 pixels, the
// size of the renderer's download buffer).
bool ReadTexture(SDL_GPUTexture *texture, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t> *out) {
    // The product is taken in 64 bits so that a large w and h cannot overflow before the
    // comparison. The largest read in these tests is 640 x 480 = 307,200 pixels.
    if (!texture || (int64_t)w * h > 524288 || !g_gpu.vram_download)
        return false;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return false;
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from = {};
    from.texture = texture;
    from.x = (Uint32)x;
    from.y = (Uint32)y;
    from.w = (Uint32)w;
    from.h = (Uint32)h;
    from.d = 1;
    // Offset 0 with a row length of w and a height of h packs the rows without padding, which is
    // what lets the copy below take w * h * 4 bytes in one piece.
    SDL_GPUTextureTransferInfo to = {g_gpu.vram_download, 0, (Uint32)w, (Uint32)h};
    SDL_DownloadFromGPUTexture(cp, &from, &to);
    SDL_EndGPUCopyPass(cp);
    // The download is only recorded up to here. The transfer buffer holds the pixels once the GPU
    // has finished, so mapping it without this wait could read old contents.
    if (!SubmitAndWaitCommandBuffer())
        return false;
    // The last argument turns cycling off: a cycled buffer could be a fresh one without the pixels
    // just downloaded.
    void *map = SDL_MapGPUTransferBuffer(g_video.device, g_gpu.vram_download, false);
    if (!map)
        return false;
    // The bytes are copied out before the unmap, because the mapped pointer is not valid after it.
    out->assign((const uint8_t *)map, (const uint8_t *)map + (size_t)w * h * 4);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.vram_download);
    return true;
}

// Without a separate scaled target the native VRAM texture stands in, so callers can compare
// against the result at any tested scale.
SDL_GPUTexture *ScaledVram() { return g_gpu.scaled_target ? g_gpu.scaled_target : g_gpu.native_vram; }

// A pattern in both display buffers: rows 0..239 and 256..495 differ.
void LoadPattern() {
    std::vector<uint16_t> pixels(1024 * 512);
    // Takes bits 9 to 24 of the product and sets the top bit: i = 1 gives 0x9BBC. Going down 256
    // rows adds 2^18 to i, and since the multiplier is odd this flips bit 9 of the result. A pixel
    // therefore differs from the one 256 rows below it, and a copy taken from the wrong buffer
    // shows up.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint16_t)((i * 2654435761u) >> 9) | 0x8000;
    RECT whole = {0, 0, 1024, 512};
    Draw_LoadImage(&whole, pixels.data());
}

// Gives the tests the same starting state but leaves InitPlatform to them, because the headless
// test has to set its environment variable before the platform starts.
class InterpGpu : public ::testing::Test {
protected:
    void SetUp() override {
        // Variables inherited from the shell would change the renderer or the log, so they are
        // removed first and the switches are read again afterwards.
        for (const char *name : {"NUBO_HEADLESS", "NUBO_GPU", "NUBO_INTERP_STATS"})
            unsetenv(name);
        InterpRereadSwitchesForTest();
        VideoResetForTest();
        Nubo_GpuSetFrameInterpolation(0);
        InterpResetAll();
        // The second value is the frame number that the next statistics line prints: the
        // statistics test expects f=100 and then f=101.
        InterpSetCountersForTest(0, 100);
    }
    void TearDown() override {
        // Interpolation goes off while the device still exists, since switching off waits for the
        // device and releases textures. QuitPlatform comes after it.
        Nubo_GpuSetFrameInterpolation(0);
        // Some tests may end before the platform was started, and after a failure with uncertain
        // retirement the shutdown is left out.
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain)
            QuitPlatform();
        unsetenv("NUBO_HEADLESS");
        unsetenv("NUBO_INTERP_STATS");
        InterpRereadSwitchesForTest();
    }
    // Interpolation on with its target seeded and records in use.
    void Ready() {
        // The order matters: switching on admits the target, the first tagged primitive requests a
        // seed, and the next begin carries it out. InterpReady holds after that last step. The
        // ASSERT macros need a void function and return from this helper, not from the calling
        // test.
        InterpResetAll();
        Nubo_GpuSetFrameInterpolation(1);
        // Static storage keeps the tagged address valid after this helper returns.
        static uint32_t words[1];
        ASSERT_NE(Nubo_GpuTagPrimitive(words, 0x1234, 0), 0u);
        ASSERT_EQ(g_interp.seed_pending, 1);
        Nubo_GpuBeginInterpolationFrame();
        ASSERT_EQ(g_interp.seed_pending, 0);
        ASSERT_TRUE(InterpReady());
    }
};

TEST_F(InterpGpu, AdmissionAtScalesOneTwoAndFourSeedsTheTargetWithVram) {
    kvtest::LogCapture log;
    ASSERT_TRUE(InitPlatform());
    LoadPattern();
    for (int32_t scale : {1, 2, 4}) {
        SCOPED_TRACE(scale);
        // The scale changes while interpolation is off, so the switch-on below has to create a
        // target of the new size rather than keep an old one.
        ASSERT_EQ(Nubo_VideoSetInternalResolution(scale), 0);
        Nubo_GpuSetFrameInterpolation(1);
        ASSERT_NE(InterpTarget(), nullptr);
        EXPECT_EQ(InterpTargetScale(), scale);
        EXPECT_EQ(InterpIsActive(), 1);
        EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 1);
        // The log capture spans the whole loop, but the line contains the scale, so the expected
        // count stays 1 in each pass.
        EXPECT_EQ(log.Count(Format(kLineOn, (unsigned)scale)), 1);
        // Top-left and bottom-right corners of the whole 1024s x 512s texture.
        const int32_t side = 64 * scale;
        for (int32_t corner = 0; corner < 2; corner++) {
            // At scale 2 the side is 128 and the second corner starts at 2048 - 128 = 1920, 1024 -
            // 128 = 896. A seed that covered just the native 1024 x 512 area would miss it.
            const int32_t x = corner ? 1024 * scale - side : 0, y = corner ? 512 * scale - side : 0;
            std::vector<uint8_t> target, vram;
            ASSERT_TRUE(ReadTexture(InterpTarget(), x, y, side, side, &target));
            ASSERT_TRUE(ReadTexture(ScaledVram(), x, y, side, side, &vram));
            EXPECT_TRUE(target == vram) << "corner " << corner;
            size_t lit = 0;
            for (size_t i = 0; i < vram.size(); i += 4) lit += (vram[i] | vram[i + 1] | vram[i + 2]) != 0;
            // Two black textures would also compare equal. There are four bytes per pixel, so size
            // / 8 is half the pixels: at scale 1 more than 2,048 of the 4,096 must have some
            // colour.
            EXPECT_GT(lit, vram.size() / 8) << "the pattern is there";
        }
        // Switching off waits for the device and releases both textures.
        Nubo_GpuSetFrameInterpolation(0);
        EXPECT_EQ(InterpTarget(), nullptr);
        EXPECT_EQ(g_interp.retired, nullptr);
        EXPECT_EQ(InterpTargetScale(), 0);
        EXPECT_EQ(InterpIsActive(), 0);
        // The switch must not leave a command buffer open, or the next scale would start with work
        // still being recorded.
        EXPECT_EQ(g_cmd.open, nullptr);
    }
    // One switch-off line for each of the three scales. The text stops before the scale number so
    // that it matches them all.
    EXPECT_EQ(log.Count("60 Hz presentation requested=0 effective=0 scale="), 3);
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(InterpGpu, CpuRasterizerKeepsTheFeatureOffAndLogsOnce) {
    // Must come before InitPlatform, which picks the renderer.
    setenv("NUBO_HEADLESS", "1", 1);
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_VideoUsesCpuRasterizer(), 1);
    kvtest::LogCapture log;
    Nubo_GpuSetFrameInterpolation(1);
    Nubo_GpuSetFrameInterpolation(1);
    EXPECT_EQ(log.Count("60 Hz presentation requested=1 effective=0 scale=1 target=none simulation=original "
                        "rendered=unobserved"),
              1);
    // The shorter text would also match a presentation line with other values, so this shows that
    // the second switch call logged nothing at all.
    EXPECT_EQ(log.Count("60 Hz presentation"), 1);
    // The request is remembered separately from the effective state: here it stays 1 while the
    // feature reports 0.
    EXPECT_EQ(InterpRequested(), 1);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    EXPECT_EQ(InterpTarget(), nullptr);
    // The frame calls run and answer nothing.
    Nubo_GpuBeginInterpolationFrame();
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u);
    // With a tracked primitive in place, the refusal below cannot be put down to an empty frame.
    g_interp.tracked_primitives = 1;
    EXPECT_FALSE(Nubo_GpuEndInterpolationFrame(256));
}

TEST_F(InterpGpu, TextureFailureWarnsKeepsTheFeatureOffAndALaterBeginAdmits) {
    ASSERT_TRUE(InitPlatform());
    kvtest::LogCapture log;
    // The fault stays set until it is cleared, so the begin further down runs into it as well.
    g_gpu_faults.fail_texture = true;
    Nubo_GpuSetFrameInterpolation(1);
    EXPECT_EQ(log.Count("60 Hz interpolation admission failed; staying at original cadence: injected texture "
                        "failure"),
              1);
    EXPECT_EQ(log.Count("60 Hz presentation requested=1 effective=0 scale=1 target=none"), 1);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    EXPECT_EQ(InterpTarget(), nullptr);
    // Still failing: the next begin tries again without another warning.
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    // This text occurs in the warnings but not in the "60 Hz presentation" lines, so it counts
    // warnings alone.
    EXPECT_EQ(log.Count("60 Hz interpolation"), 1);
    g_gpu_faults.fail_texture = false;
    // The request from the first switch call is still standing, so a begin is enough to admit the
    // target.
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 1);
    EXPECT_EQ(InterpIsActive(), 1);
    EXPECT_EQ(log.Count(Format(kLineOn, 1)), 1);
    // A texture that cannot be created is recoverable. Compare the failed copy in a later test,
    // which does mark the GPU as failed.
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(InterpGpu, ScaleChangeStopsInterpolationUntilTheNextBeginAdmits) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    Ready();
    SDL_GPUTexture *old_target = InterpTarget();
    // Ending a tracked frame puts state in place that the scale change then has to reset.
    g_interp.tracked_primitives = 1;
    ASSERT_TRUE(Nubo_GpuEndInterpolationFrame(256));
    ASSERT_EQ(Nubo_VideoSetInternalResolution(4), 0);
    EXPECT_EQ(InterpIsActive(), 0);
    EXPECT_FALSE(InterpReady());
    EXPECT_EQ(InterpTarget(), old_target) << "kept until the next begin";
    EXPECT_EQ(InterpTargetScale(), 2);
    EXPECT_EQ(g_interp.next_frame_tracked, 0) << "the scale change reset the state";
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u);
    // The next begin fails once (warning, feature off), the one after admits.
    kvtest::LogCapture log;
    g_gpu_faults.fail_texture = true;
    Nubo_GpuBeginInterpolationFrame();
    // A target lost after it had worked is reported with different words from a failed switch-on.
    EXPECT_EQ(log.Count("60 Hz interpolation target unavailable; original 30 Hz presentation retained: injected "
                        "texture failure"),
              1);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    g_gpu_faults.fail_texture = false;
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(InterpTargetScale(), 4);
    EXPECT_EQ(InterpIsActive(), 1);
    EXPECT_EQ(log.Count("60 Hz interpolation"), 1);
}

TEST_F(InterpGpu, FailedCopyStopsTheGpuWithOneWarningAndLaterFramesRun) {
    ASSERT_TRUE(InitPlatform());
    // Finishes any command buffer left open by the start, so that the admission has to acquire a
    // new one and meets the injected fault.
    ASSERT_TRUE(SubmitAndWaitCommandBuffer());
    kvtest::LogCapture log;
    g_gpu_faults.fail_acquire = true;
    Nubo_GpuSetFrameInterpolation(1);
    EXPECT_EQ(log.Count("60 Hz interpolation admission failed; staying at original cadence:"), 1);
    EXPECT_TRUE(g_gpu_failure.failed);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    EXPECT_EQ(InterpTarget(), nullptr);
    EXPECT_EQ(g_interp.retired, nullptr) << "released once the switch found the feature off";
    for (int frame = 0; frame < 3; frame++) {
        Nubo_GpuBeginInterpolationFrame();
        Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
        EXPECT_FALSE(Nubo_GpuEndInterpolationFrame(256));
    }
    EXPECT_EQ(log.Count("60 Hz interpolation"), 1);
}

TEST_F(InterpGpu, RegionTable) {
    ASSERT_TRUE(InitPlatform());
    Ready();
    // `stored` tells whether the region is accepted; want_x and want_w are its columns after
    // clipping to 0..1023. Rows and height are not clipped: a region that does not fit vertically
    // is refused.
    struct Case {
        int32_t x, previous, current, w, h;
        bool stored;
        int32_t want_x, want_w;
    };
    // The extreme values guard the arithmetic. INT32_MAX + INT32_MAX does not fit in 32 bits,
    // while INT32_MIN + INT32_MAX is -1, a right edge left of column 0. For x = -8 with the
    // largest width, the right edge is cut to 1024.
    const Case cases[] = {
        {0, 0, 256, 320, 240, true, 0, 320},
        {0, 256, 256, 320, 240, false, 0, 0},       // both rows equal
        {0, 0, 500, 320, 16, false, 0, 0},          // 500 + 16 passes row 512
        {0, 0, 496, 320, 16, true, 0, 320},         // ends at row 512
        {-8, 0, 256, 336, 240, true, 0, 328},       // x -8: width shortened by 8
        {800, 0, 256, 320, 240, true, 800, 224},    // cut at column 1024
        {1024, 0, 256, 320, 240, false, 0, 0},      // nothing left
        {0, -1, 256, 320, 240, false, 0, 0},        // a negative row
        {0, 0, -256, 320, 240, false, 0, 0},
        {0, 0, 256, 0, 240, false, 0, 0},           // no width
        {0, 0, 256, 320, -1, false, 0, 0},          // no height
        {INT32_MIN, 0, 256, INT32_MAX, 16, false, 0, 0},
        {INT32_MAX, 0, 256, INT32_MAX, 16, false, 0, 0},
        {-8, 0, 256, INT32_MAX, 16, true, 0, 1024},
        {0, INT32_MAX, 256, 320, 16, false, 0, 0},
        {0, 0, 256, 320, INT32_MAX, false, 0, 0},
        {0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.previous << "," << c.current << "," << c.w << ","
                                        << c.h);
        Nubo_GpuSetInterpolationRegion(c.x, c.previous, c.current, c.w, c.h);
        const InterpRegion &r = g_interp.region;
        if (!c.stored) {
            // Frame 0 marks "no region". The cases share one frame without a begin between them,
            // so a refusal that follows an accepted case also proves that the older region was
            // cleared.
            EXPECT_EQ(r.frame, 0u);
            continue;
        }
        EXPECT_EQ(r.frame, g_interp.frame_number);
        EXPECT_EQ(r.x, c.want_x);
        EXPECT_EQ(r.width, c.want_w);
        EXPECT_EQ(r.previous_row, c.previous);
        EXPECT_EQ(r.current_row, c.current);
        EXPECT_EQ(r.height, c.h);
        // The low bit of the frame number picks one of two slots, so the entry of the frame before
        // survives while this one is written.
        const InterpSavedRegion &s = g_interp.saved_region[g_interp.frame_number & 1];
        EXPECT_EQ(s.x, c.want_x);
        EXPECT_EQ(s.row, c.current);
        EXPECT_EQ(s.frame, g_interp.frame_number);
    }
    EXPECT_FALSE(g_gpu_failure.failed);
    // Not ready: off, or a seed pending.
    Nubo_GpuSetFrameInterpolation(0);
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u);
    Ready();
    // Set by hand, because Ready has just worked the seed off. The feature is on here, so the
    // pending seed alone causes the refusal.
    g_interp.seed_pending = 1;
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u);
}

TEST_F(InterpGpu, RegionBringsTheTargetAreaUpToDateFromThePreviousBuffer) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    Ready();
    LoadPattern(); // after the seed: the target does not hold it yet
    Nubo_GpuSetInterpolationRegion(8, 0, 256, 320, 240);
    ASSERT_EQ(g_interp.region.frame, g_interp.frame_number);
    // Previous row minus current row: 0 - 256.
    EXPECT_EQ(InterpRegionPreviousOffset(), -256);
    int32_t ox = -1, oy = -1;
    InterpRegionOrigin(&ox, &oy);
    EXPECT_EQ(ox, 8);
    EXPECT_EQ(oy, 256);
    // Rows 256.. of the target hold rows 0.. of the scaled VRAM.
    std::vector<uint8_t> target, vram;
    // Positions and sizes are in native pixels and are multiplied by the scale of 2.
    ASSERT_TRUE(ReadTexture(InterpTarget(), 8 * 2, 256 * 2, 320 * 2, 240 * 2, &target));
    ASSERT_TRUE(ReadTexture(ScaledVram(), 8 * 2, 0, 320 * 2, 240 * 2, &vram));
    EXPECT_TRUE(target == vram);
    // A change clipped to the region: what lies outside is cut away.
    int32_t rect[4] = {0, 200, 100, 100};
    ASSERT_EQ(InterpClipToRegion(rect), 1);
    EXPECT_EQ(rect[0], 8);
    EXPECT_EQ(rect[1], 256);
    EXPECT_EQ(rect[2], 92);
    EXPECT_EQ(rect[3], 44);
    // Starts at column 400, past the region's right edge at 8 + 320 = 328, and lies above row 256
    // as well.
    int32_t outside[4] = {400, 0, 10, 10};
    EXPECT_EQ(InterpClipToRegion(outside), 0);
    // The next frame has no region until it sets one.
    Nubo_GpuBeginInterpolationFrame();
    // This rectangle lies wholly inside the region of the frame before, so a 0 shows that the
    // region ended with its frame.
    int32_t again[4] = {8, 256, 10, 10};
    EXPECT_EQ(InterpClipToRegion(again), 0);
}

TEST_F(InterpGpu, StatisticsSuffixCarriesTheRendererCountsAndStaysBelow512) {
    ASSERT_TRUE(InitPlatform());
    kvtest::LogCapture log;
    setenv("NUBO_INTERP_STATS", "1", 1);
    InterpRereadSwitchesForTest();
    // The values differ from one another so that two swapped counters would show in the line.
    g_draw_stats.frame_vertices = 11;
    g_draw_stats.frame_indices = 12;
    g_draw_stats.frame_batches = 2;
    g_draw_stats.frame_primitives = 5;
    // The line prints these in another order than the array holds them: overflow comes first, and
    // state, element 0, comes after feedback.
    const uint32_t flushes[6] = {21, 22, 23, 24, 25, 26}; // state, overflow, marks, clut, feedback, present
    memcpy(g_draw_stats.frame_flushes, flushes, sizeof flushes);
    g_draw_stats.frame_clut_loads = 7;
    Nubo_GpuBeginInterpolationFrame();
    ASSERT_EQ(log.Count("[interp-stats] f=100 "), 1);
    EXPECT_EQ(log.Count(" vertices=11 indices=12 batch=2/5 overflow=22 marks=23 clut=24 feedback=25 state=21 "
                        "present=26 syncs=0 split=0/0/0/0/0/0 splitplaced=0 clutloads=7 evicted=0"),
              1);
    EXPECT_EQ(g_draw_stats.frame_vertices, 0u) << "cleared by the begin";
    EXPECT_EQ(g_draw_stats.frame_clut_loads, 0u);
    // Counts of ten digits everywhere: the names stop before the 512th character.
    g_draw_stats.frame_vertices = g_draw_stats.frame_indices = 4000000000u;
    g_draw_stats.frame_batches = g_draw_stats.frame_primitives = 4000000000u;
    for (uint32_t &n : g_draw_stats.frame_flushes) n = 4000000000u;
    g_draw_stats.frame_clut_loads = 4000000000u;
    for (uint32_t &n : g_interp.stats.syncs) n = 4000000000u;
    g_interp.stats.early_syncs = 4000000000u;
    for (uint32_t &n : g_interp_drops.dropped) n = 4000000000u;
    Nubo_GpuBeginInterpolationFrame();
    std::string line;
    for (const std::string &l : log.Lines())
        if (l.rfind("[interp-stats] f=101 ", 0) == 0) line = l;
    const size_t at = line.find(" vertices=");
    ASSERT_NE(at, std::string::npos) << line;
    // 327 characters before the names; through "edge-refs" 502; " pending=..." would reach 521.
    const std::string suffix = line.substr(at);
    EXPECT_EQ(suffix.size(), 502u);
    // The last 21 characters are the 11 of " edge-refs=" and ten digits, so the final entry is
    // complete. The next one, " pending=" with ten digits, needs 19 more: 502 + 19 = 521, past the
    // limit.
    EXPECT_EQ(suffix.substr(suffix.size() - 21), " edge-refs=4000000000");
}

TEST_F(InterpGpu, PresenterShowsNoMidpointWhileNothingIsTracked) {
    ASSERT_TRUE(InitPlatform());
    Ready();
    const uint64_t before = InterpMidpointsPresented();
    for (int frame = 0; frame < 4; frame++) {
        Nubo_GpuBeginInterpolationFrame();
        // The picture alternates between the two buffers: even frames show row 0 with 256 as the
        // previous one, odd frames the reverse. The end call gets the same row as current.
        Nubo_GpuSetInterpolationRegion(0, frame & 1 ? 0 : 256, frame & 1 ? 256 : 0, 320, 240);
        // The region is valid, so the refusal comes from the missing tracked primitives.
        EXPECT_FALSE(Nubo_GpuEndInterpolationFrame(frame & 1 ? 256 : 0));
        PlatformBackend_Present();
        PlatformBackend_Present();
    }
    EXPECT_EQ(InterpMidpointsPresented(), before);
    EXPECT_EQ(g_interp.shown, 0);
    EXPECT_FALSE(g_gpu_failure.failed);
}

// Opaque rectangles drawn into a depth map of the current frame, in the
// picture region's own pixels (the region starts at `row`).
void DepthRects(bool midpoint, int32_t row, std::initializer_list<std::array<int16_t, 4>> rects) {
    const InterpDepthView view = {0, 0, 1, 0, 0, 0, 1023, 511};
    for (const std::array<int16_t, 4> &r : rects) {
        PsxVertex v[4] = {};
        const int16_t corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = corners[i][0];
            v[i].y = (int16_t)(corners[i][1] + row);
            v[i].a = 255;
            v[i].precise_depth = -1;
        }
        // One depth for every corner makes the maps differ in coverage alone, never in distance.
        const float depths[4] = {100, 100, 100, 100};
        // Corners run top-left, top-right, bottom-left, bottom-right. The two triangles share the
        // diagonal from 1 to 2, so no gap is left between them.
        const uint8_t indices[6] = {0, 1, 2, 2, 1, 3};
        InterpDepthRaster(midpoint, &view, v, depths, indices, 6, 0, false);
    }
}

TEST_F(InterpGpu, PresenterRefusesAMidpointWithAnExposedBlock) {
    unsetenv("NUBO_INTERP_EXPOSE"); // the limit of 8 exposed cells
    ASSERT_TRUE(InitPlatform());
    Ready();
    // Both real frames cover the 320 x 240 region; the midpoint leaves a hole
    // of 20 x 20 pixels (5 x 5 cells, 9 counted) or covers it all.
    for (const bool hole : {false, true}) {
        for (int frame = 0; frame < 2; frame++) {
            // The first frame goes to row 256 and the second to row 0, so the second names the
            // first one's buffer as its previous picture.
            const int32_t row = frame ? 0 : 256;
            Nubo_GpuBeginInterpolationFrame();
            Nubo_GpuSetInterpolationRegion(0, 256 - row, row, 320, 240);
            DepthRects(false, row, {{0, 0, 320, 240}});
            // Four rectangles surround the gap at columns and rows 100..119. The midpoint map is
            // drawn in the second frame, when there are two real frames to lie between.
            if (frame == 1 && hole)
                DepthRects(true, row, {{0, 0, 320, 100}, {0, 120, 320, 240}, {0, 100, 100, 120}, {120, 100, 320, 120}});
            else if (frame == 1)
                DepthRects(true, row, {{0, 0, 320, 240}});
            // Nothing is tagged in this test, and the end call would return false with a count of
            // 0.
            g_interp.tracked_primitives = 1;
            ASSERT_TRUE(Nubo_GpuEndInterpolationFrame(row));
        }
        // The gap is 20 / 4 = 5 cells wide and high, hence 25 holes. The 9 that count are just
        // above the limit of 8, so the midpoint is refused.
        EXPECT_EQ(InterpExposeMap(), hole ? 9 : 0);
        EXPECT_EQ(g_interp.stats.holes, hole ? 25u : 0u);
        // The next present decides (not the line poll's, which waits for its line).
        g_interp.midpoint_ready = 0;
        const uint64_t before = InterpMidpointsPresented();
        PlatformBackend_Present();
        // The counter runs on across both passes, so the difference is what tells whether this one
        // present showed a midpoint.
        EXPECT_EQ(InterpMidpointsPresented() - before, hole ? 0u : 1u) << (hole ? "hole" : "covered");
    }
    EXPECT_FALSE(g_gpu_failure.failed);
}

} // namespace
