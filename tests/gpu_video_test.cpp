// The SDL GPU video layer on Mesa's software Vulkan (offscreen video driver):
// start-up and fallback, the failure model, command buffers with the frame
// ring and the descriptor budget, and the VRAM transfers, compared with the
// CPU rasterizer on the same steps.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "nubo/host_pacing.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"

namespace {

// The hooks below are plain functions without a usable context argument, so what they record is
// kept in globals that SetUp empties.
std::vector<std::string> g_log;
std::vector<std::string> g_reports;
std::vector<std::pair<SDL_Window *, SDL_GPUDevice *>> g_device_calls;
int g_release_calls;

void SDLCALL CaptureLog(void *, int, SDL_LogPriority, const char *message) {
    g_log.push_back(message);
}

void RecordReport(const char *message) {
    g_reports.push_back(message);
}

// A null device is recorded like any other; that is how the tests see that the CPU rasterizer was
// chosen.
void RecordDevice(SDL_Window *window, SDL_GPUDevice *device) {
    g_device_calls.push_back({window, device});
}

void RecordRelease(void) {
    g_release_calls++;
}

// Counts lines that contain the text, each line at most once however often the text occurs in it.
int CountLog(const std::string &text) {
    int n = 0;
    for (const std::string &line : g_log)
        n += line.find(text) != std::string::npos;
    return n;
}

// Joins the captured log for failure messages, since the capture keeps these lines from being
// printed where they would normally appear.
std::string LogText() {
    std::string all;
    for (const std::string &line : g_log)
        all += line + "\n";
    return all;
}

// The layer is one set of globals, so each test starts from VideoResetForTest and chooses its own
// start through the environment or an injected fault. Tests with several cases call SetUp and
// TearDown themselves to get the same fresh start for each case.
class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Variables from the surrounding shell, or from an earlier case, would otherwise choose
        // the start mode.
        for (const char *name : {"NUBO_HEADLESS", "NUBO_GPU", "NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT", "NUBO_HEADLESS_PACED"})
            unsetenv(name);
        VideoResetForTest();
        g_log.clear();
        g_reports.clear();
        g_device_calls.clear();
        g_release_calls = 0;
        // Log capture and hooks are in place before any test starts the layer, so messages and
        // reports from the start itself are recorded.
        SDL_SetLogOutputFunction(CaptureLog, nullptr);
        Nubo_VideoSetFailureHook(RecordReport);
        Nubo_VideoSetDeviceHook(RecordDevice);
        Nubo_VideoSetReleaseHook(RecordRelease);
    }
    void TearDown() override {
        Draw_SetMaskBits(0, 0); // the layer has been started (or given up) by now
        // After a failure that leaves it unknown whether the GPU is done with its objects,
        // quitting would destroy nothing, so it is left out here.
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain)
            QuitPlatform();
        // The hooks come off after QuitPlatform, because quitting calls the release hook.
        Nubo_VideoSetDeviceHook(nullptr);
        Nubo_VideoSetReleaseHook(nullptr);
        Nubo_VideoSetFailureHook(nullptr);
    }
};

// --- start-up ------------------------------------------------------------------

TEST_F(VideoTest, GpuStartLogsDriverAndCreatesEveryObject) {
    ASSERT_TRUE(InitPlatform()) << LogText();
    EXPECT_TRUE(g_video.started);
    EXPECT_FALSE(g_video.cpu_rasterizer_active);
    EXPECT_STREQ(Nubo_VideoGetRendererName(), "SDL GPU (vulkan)");
    EXPECT_EQ(CountLog("SDL_GPU with driver vulkan"), 1);
    EXPECT_EQ(CountLog("SDL_GPU semi-transparency: target copies"), 1);
    // The offscreen driver has no window surface: drawing goes on without presentation.
    EXPECT_FALSE(g_video.swapchain_claimed);
    EXPECT_EQ(CountLog("no swapchain, presentation disabled:"), 1);
    ASSERT_NE(g_video.window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_HIDDEN);
    EXPECT_STREQ(SDL_GetWindowTitle(g_video.window), "Korvane");
    for (int i = 0; i < DRAW_PIPELINE_COUNT; i++)
        EXPECT_NE(g_gpu.draw_pipelines[i], nullptr) << i;
    EXPECT_EQ(g_gpu.alternative_pipeline, nullptr);
    EXPECT_NE(g_gpu.clear_pipeline, nullptr);
    EXPECT_NE(g_gpu.native_vram, nullptr);
    EXPECT_NE(g_gpu.vram_download, nullptr);
    // The default budget, used because SetUp removed the variable that could change it.
    EXPECT_EQ(g_cmd.descriptor_limit, 256u);
    ASSERT_EQ(g_device_calls.size(), 1u);
    EXPECT_EQ(g_device_calls[0].first, g_video.window);
    EXPECT_EQ(g_device_calls[0].second, g_video.device);
    EXPECT_TRUE(g_reports.empty());

    // A device hook set after the start is called at once.
    Nubo_VideoSetDeviceHook(RecordDevice);
    // One call from the start and one from setting the hook again. Code that registers late
    // therefore still learns the window and device.
    EXPECT_EQ(g_device_calls.size(), 2u);

    QuitPlatform();
    EXPECT_FALSE(g_video.start_attempted);
    EXPECT_EQ(g_video.device, nullptr);
    EXPECT_EQ(g_video.window, nullptr);
    // An orderly quit clears the pointers and calls the release hook once; the quarantine tests
    // below expect 0 calls instead.
    EXPECT_EQ(g_release_calls, 1);
}

TEST_F(VideoTest, HeadlessModes) {
    struct Case {
        const char *value;
        bool paced;
        bool window, device, cpu;
        int32_t pacing; // -1: not set by the start
        const char *name;
    };
    // Just "1" and "gpu" select a headless mode; "0" and "yes" start like an unset variable. "1"
    // makes neither window nor device, while "gpu" has both. The paced variable changes the pacing
    // mode of "gpu" from 3 to 2.
    const Case cases[] = {
        {"1", false, false, false, true, 3, "CPU rasterizer (headless)"},
        {"gpu", false, true, true, false, 3, "SDL GPU (vulkan)"},
        {"gpu", true, true, true, false, 2, "SDL GPU (vulkan)"},
        {"0", false, true, true, false, -1, "SDL GPU (vulkan)"},
        {"yes", false, true, true, false, -1, "SDL GPU (vulkan)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.paced ? " paced" : ""));
        // gtest runs SetUp once for the whole test, so each row asks for its own fresh start. The
        // TearDown gtest adds at the end finds no start attempted and quits nothing.
        SetUp();
        setenv("NUBO_HEADLESS", c.value, 1);
        if (c.paced)
            setenv("NUBO_HEADLESS_PACED", "1", 1);
        // A known value before the start, so that the rows with -1 can show that the start left it
        // alone.
        Nubo_VideoSetPacingMode(0);
        ASSERT_TRUE(InitPlatform()) << LogText();
        EXPECT_EQ(g_video.window != nullptr, c.window);
        EXPECT_EQ(g_video.device != nullptr, c.device);
        EXPECT_EQ(g_video.cpu_rasterizer_active, c.cpu);
        EXPECT_STREQ(g_video.renderer_name, c.name);
        EXPECT_EQ(Nubo_VideoGetPacingMode(), c.pacing < 0 ? 0 : c.pacing);
        // Headless "gpu" never claims the swapchain (and logs nothing about it).
        if (strcmp(c.value, "gpu") == 0) {
            EXPECT_EQ(CountLog("no swapchain"), 0);
        }
        TearDown();
    }
    // The pacing mode is put back by hand for the tests that follow.
    Nubo_VideoSetPacingMode(0);
}

TEST_F(VideoTest, GpuOffFallsBackToTheCpuRasterizer) {
    setenv("NUBO_GPU", "off", 1);
    ASSERT_TRUE(InitPlatform()) << LogText();
    EXPECT_TRUE(g_video.cpu_rasterizer_active);
    EXPECT_TRUE(g_video.cpu_presentation);
    EXPECT_EQ(g_video.device, nullptr);
    EXPECT_EQ(CountLog("no SDL GPU device (turned off by NUBO_GPU=off); drawing with the CPU rasterizer"), 1);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The name of the SDL renderer behind it depends on the machine.
    EXPECT_EQ(std::string(g_video.renderer_name).rfind("CPU rasterizer, presented by SDL renderer ", 0), 0u);
    EXPECT_TRUE(g_render_config.enhancements_unavailable);
    ASSERT_EQ(g_device_calls.size(), 1u);
    // The device hook is called on the CPU path too, with the window and a null device.
    EXPECT_EQ(g_device_calls[0].second, nullptr);
    EXPECT_TRUE(g_reports.empty());

    // Transfers go to the CPU rasterizer.
    RECT r = {4, 4, 2, 1};
    const uint16_t px[2] = {0x1234, 0x8001};
    Draw_LoadImage(&r, px);
    // The CPU rasterizer keeps VRAM as rows of 1024 pixels, so (4, 4) is at 4 x 1024 + 4.
    EXPECT_EQ(Software_GetVram()[4 * 1024 + 4], 0x1234);
    EXPECT_EQ(Software_GetVram()[4 * 1024 + 5], 0x8001);
    uint16_t back[2] = {};
    Draw_StoreImage(&r, back);
    EXPECT_EQ(back[1], 0x8001);
}

TEST_F(VideoTest, ResourceFailuresFallBackWithoutAReport) {
    struct Case {
        const char *name;
        // Called after SetUp and before InitPlatform, because the objects these faults hit are
        // created during the start.
        void (*inject)();
        const char *error_line;
        const char *reason;
    };
    const Case cases[] = {
        {"shader", [] { g_gpu_faults.fail_shader = 1; }, "SDL_CreateGPUShader: injected shader failure",
         "creating the renderer's resources on vulkan failed: resource initialization: injected shader failure"},
        {"pipeline", [] { g_gpu_faults.fail_pipeline = 2; }, "SDL_CreateGPUGraphicsPipeline: injected pipeline failure",
         "creating the renderer's resources on vulkan failed:"},
        {"texture", [] { g_gpu_faults.fail_texture = true; }, "SDL_CreateGPUTexture: injected texture failure",
         "creating the renderer's resources on vulkan failed: injected texture failure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.inject();
        ASSERT_TRUE(InitPlatform()) << LogText();
        EXPECT_EQ(CountLog(c.error_line), 1) << LogText();
        // The reason is matched as the beginning of the text in the brackets, so the pipeline case
        // can leave out the end of its message.
        EXPECT_EQ(CountLog(std::string("no SDL GPU device (") + c.reason), 1) << LogText();
        EXPECT_TRUE(g_video.cpu_rasterizer_active);
        EXPECT_EQ(g_video.device, nullptr);
        // The CPU path starts with a clean failure state and nobody was told.
        EXPECT_FALSE(g_gpu_failure.failed);
        EXPECT_FALSE(g_gpu_failure.retirement_uncertain);
        EXPECT_TRUE(g_reports.empty());
        TearDown();
    }
    // A failing shader does not stop the others from being tried: one error line only.
    SetUp();
    // 0 selects a shader as well and does not switch the fault off, as the one error line expected
    // below shows.
    g_gpu_faults.fail_shader = 0;
    ASSERT_TRUE(InitPlatform());
    EXPECT_EQ(CountLog("SDL_CreateGPUShader:"), 1);
    EXPECT_EQ(CountLog("GPU stopped; first error=resource initialization: injected shader failure; "
                       "retirement_uncertain=0"),
              1);
}

TEST_F(VideoTest, WindowFailureIsReportedOnceAndNeverRetried) {
    g_gpu_faults.fail_window = true;
    EXPECT_FALSE(InitPlatform());
    EXPECT_EQ(CountLog("SDL_CreateWindow: injected window failure"), 1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "The game window could not be created: injected window failure");
    EXPECT_EQ(g_video.device, nullptr);
    // With the fault gone a second attempt could succeed, so the unchanged log and the final
    // EnsurePlatform show that none is made.
    g_gpu_faults.fail_window = false;
    // The number of lines is compared afterwards to prove that the later calls stay silent.
    const size_t lines = g_log.size();
    // Later entry points neither start again nor draw nor report.
    RECT r = {0, 0, 4, 4};
    Draw_ClearImage(&r, 255, 0, 0);
    uint16_t out[16] = {};
    Draw_StoreImage(&r, out);
    EXPECT_STREQ(Nubo_VideoGetRendererName(), "SDL GPU (vulkan)");
    EXPECT_EQ(g_log.size(), lines) << LogText();
    EXPECT_EQ(g_reports.size(), 1u);
    // A failed start is remembered, so asking again returns false without creating anything.
    EXPECT_FALSE(EnsurePlatform());
}

TEST_F(VideoTest, RunTimeFailureStopsGpuWorkReportsOnceAndQuarantines) {
    ASSERT_TRUE(InitPlatform());
    RECT r = {0, 0, 2, 1};
    const uint16_t px[2] = {0x7FFF, 0x001F};
    Draw_LoadImage(&r, px);
    // Set after the upload was recorded, so the failure comes when the download has to submit and
    // wait for its result.
    g_gpu_faults.fail_submit = true;
    uint16_t out[2] = {0xAAAA, 0xAAAA};
    Draw_StoreImage(&r, out); // the download's submission fails
    // On failure the caller's buffer keeps its old contents; the marker AAAAh would otherwise be
    // gone.
    EXPECT_EQ(out[0], 0xAAAA);
    EXPECT_TRUE(g_gpu_failure.failed);
    // After a failed submission it is not known whether the GPU still uses the objects. This flag
    // is what later makes QuitPlatform keep them.
    EXPECT_TRUE(g_gpu_failure.retirement_uncertain);
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "submit/fence: injected submission failure");
    EXPECT_EQ(CountLog("GPU stopped; first error=submit/fence: injected submission failure; retirement_uncertain=1"), 1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "The graphics device stopped working (submit/fence: injected submission failure). "
                            "The game cannot draw any more.");

    // A second failure keeps the first text; nothing more is reported; work is dropped.
    GpuFail("SDL_WaitForGPUFences");
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "submit/fence: injected submission failure");
    // After the first failure no command buffer is handed out and nothing is submitted, so callers
    // have to accept null and false here.
    EXPECT_EQ(AcquireFrameCommandBuffer(), nullptr);
    EXPECT_FALSE(SubmitCommandBuffer());
    Draw_ClearImage(&r, 1, 2, 3);
    Draw_StoreImage(&r, out);
    EXPECT_EQ(out[0], 0xAAAA);
    EXPECT_EQ(g_reports.size(), 1u);

    // Kept for comparison, as an orderly quit would set both pointers to null.
    SDL_Window *window = g_video.window;
    SDL_GPUDevice *device = g_video.device;
    QuitPlatform();
    EXPECT_EQ(CountLog("GPU cleanup quarantined; first=submit/fence: injected submission failure; "
                       "no device/window/overlay destruction"),
              1);
    EXPECT_EQ(g_video.window, window);
    EXPECT_EQ(g_video.device, device);
    // The release hook is not called either, so whoever holds resources on the device is not told
    // to let go of them.
    EXPECT_EQ(g_release_calls, 0);
    // The layer still counts as stopped, although its window and device remain.
    EXPECT_FALSE(g_video.started);
}

TEST_F(VideoTest, QuitAfterAFailedFenceWaitDestroysNothing) {
    ASSERT_TRUE(InitPlatform());
    // Makes sure there is an open command buffer, so the next call has something to submit and a
    // fence to wait for.
    ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
    g_gpu_faults.fail_fence_wait = true;
    EXPECT_FALSE(SubmitAndWaitCommandBuffer());
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "SDL_WaitForGPUFences: injected fence wait failure");
    // The work was submitted but its end was never confirmed, so this is treated like a failed
    // submission.
    EXPECT_TRUE(g_gpu_failure.retirement_uncertain);
    SDL_Window *window = g_video.window;
    QuitPlatform();
    EXPECT_EQ(CountLog("GPU cleanup quarantined; first=SDL_WaitForGPUFences: injected fence wait failure"), 1);
    EXPECT_EQ(g_video.window, window);
    EXPECT_NE(g_video.device, nullptr);
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(VideoTest, AcquisitionFailureLeavesRetirementAlone) {
    ASSERT_TRUE(InitPlatform());
    // As long as a command buffer is open, acquiring returns that one. It has to be submitted
    // first so that the next call really asks SDL and meets the fault.
    ASSERT_TRUE(SubmitCommandBuffer()); // the start's clear of VRAM
    g_gpu_faults.fail_acquire = true;
    EXPECT_EQ(AcquireFrameCommandBuffer(), nullptr);
    EXPECT_TRUE(g_gpu_failure.failed);
    // No work was in doubt when acquiring failed, so the objects can still be destroyed in the
    // normal way.
    EXPECT_FALSE(g_gpu_failure.retirement_uncertain);
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "SDL_AcquireGPUCommandBuffer: injected acquisition failure");
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(VideoTest, WaitGpuIdleAndItsFailure) {
    WaitGpuIdle(); // nothing without a device, and no start either
    EXPECT_FALSE(g_video.start_attempted);
    ASSERT_TRUE(InitPlatform());
    WaitGpuIdle();
    // Waiting for idle also submits the open command buffer; work still being recorded would
    // otherwise not be covered by the wait.
    EXPECT_EQ(g_cmd.open, nullptr);
    EXPECT_FALSE(g_gpu_failure.failed);
    // Opens a buffer again, so the failing wait has recorded work in front of it.
    ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
    g_gpu_faults.fail_idle_wait = true;
    WaitGpuIdle();
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "SDL_WaitForGPUIdle: injected idle wait failure");
    EXPECT_TRUE(g_gpu_failure.retirement_uncertain);
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(VideoTest, ReadbacksWithoutADeviceAndOnTheCpu) {
    g_gpu_faults.fail_window = true;
    EXPECT_FALSE(InitPlatform());
    int32_t w = 0, h = 0;
    // Without a device the readback gives null and one log line instead of trying to start the
    // layer.
    EXPECT_EQ(CaptureVramRgb888(&w, &h), nullptr);
    EXPECT_EQ(CountLog("GPU device not initialized"), 1);
    // Ends the failed start and begins a fresh one within the same test, this time without a
    // window or device.
    TearDown();

    SetUp();
    setenv("NUBO_HEADLESS", "1", 1);
    ASSERT_TRUE(InitPlatform());
    RECT r = {0, 0, 2, 1};
    // 801Fh is pure red with the mask bit set, 03E0h pure green without it. The RGB picture
    // ignores the mask bit, while the RGBA download returns it as alpha 255 or 0.
    const uint16_t px[2] = {0x801F, 0x03E0};
    Draw_LoadImage(&r, px);
    uint8_t *rgb = ReadDisplayedPictureRgb(&w, &h);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    const uint8_t want[6] = {255, 0, 0, 0, 255, 0};
    EXPECT_EQ(memcmp(rgb, want, 6), 0);
    // The picture is allocated for the caller, who frees it.
    free(rgb);
    uint8_t rgba[8];
    ASSERT_TRUE(DownloadVramRegionAsRGBA8888(0, 0, 2, 1, rgba));
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[7], 0);
    // Columns 1023 and 1024 are asked for, one past the last valid column, so the download is
    // refused.
    EXPECT_FALSE(DownloadVramRegionAsRGBA8888(1023, 0, 2, 1, rgba));
}

TEST_F(VideoTest, ResetVideoSettingsAndQuit) {
    ASSERT_TRUE(InitPlatform());
    // Values that differ from the defaults, so the checks below would notice a field that was not
    // reset.
    g_render_config.requested_scale = 4;
    g_render_config.geometry_correction = 1;
    g_render_config.texture_filtering_applied = 1;
    ResetVideoSettingsAndQuit();
    EXPECT_EQ(g_render_config.requested_scale, 1u);
    EXPECT_EQ(g_render_config.geometry_correction, 0);
    EXPECT_EQ(g_render_config.texture_filtering_applied, 0);
    EXPECT_FALSE(g_video.start_attempted);
    EXPECT_EQ(g_release_calls, 1);
}

// --- command buffers, frame ring and descriptor budget -----------------------------

TEST_F(VideoTest, DescriptorLimitFromTheEnvironment) {
    struct Case {
        const char *value;
        uint32_t limit;
    };
    // Whole numbers from 4 to 1024 are taken, both ends included. What lies outside, is not a
    // number or is missing gives the default of 256; values are not moved to the nearest limit.
    const Case cases[] = {{nullptr, 256}, {"3", 256},   {"4", 4},    {"1024", 1024},
                          {"1025", 256},  {"abc", 256}, {"0", 256},  {"-8", 256}, {"64", 64}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT", c.value, 1);
        else
            unsetenv("NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT");
        EXPECT_EQ(ReadDescriptorLimit(), c.limit) << (c.value ? c.value : "unset");
    }
}

TEST_F(VideoTest, DescriptorBudgetEndsCommandBuffers) {
    setenv("NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT", "4", 1);
    ASSERT_TRUE(InitPlatform());
    EXPECT_EQ(g_cmd.descriptor_limit, 4u);
    SDL_GPUCommandBuffer *first = ReserveDrawDescriptors(1);
    ASSERT_NE(first, nullptr);
    // Together with the first call this uses exactly 4 of 4. A full buffer is still kept open; it
    // ends when the next request would not fit.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ReserveDrawDescriptors(1), first);
    EXPECT_EQ(g_cmd.descriptors_used, 4u);
    EXPECT_EQ(CountLog("GPU descriptor batch rollover (budget 4)"), 0);
    SDL_GPUCommandBuffer *second = ReserveDrawDescriptors(1); // ends the full one
    ASSERT_NE(second, nullptr);
    // The count starting again at 1 shows that a new buffer was begun. Comparing pointers would
    // prove little, as a new buffer could have the address of an old one.
    EXPECT_EQ(g_cmd.descriptors_used, 1u);
    // Larger than the limit: ends the open one every time and is still granted.
    EXPECT_NE(ReserveDrawDescriptors(5), nullptr);
    EXPECT_EQ(g_cmd.descriptors_used, 5u);
    EXPECT_NE(ReserveDrawDescriptors(5), nullptr);
    EXPECT_EQ(g_cmd.descriptors_used, 5u);
    // Three buffers were ended by now, but the line is written once, so a busy game does not fill
    // its log.
    EXPECT_EQ(CountLog("GPU descriptor batch rollover (budget 4)"), 1);
    EXPECT_TRUE(SubmitAndWaitCommandBuffer());
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(VideoTest, FrameRingWaitsThreeAdvancesBack) {
    ASSERT_TRUE(InitPlatform());
    EXPECT_EQ(g_ring.slot, 0);
    // Each round opens a buffer, and WaitRingSlot submits it, keeps its fence in the current slot
    // and moves on. After three rounds the ring of three is full and the slot is 0 again.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
        WaitRingSlot();
        EXPECT_NE(g_ring.slots[i], nullptr) << i;
        EXPECT_EQ(g_cmd.open, nullptr);
    }
    EXPECT_EQ(g_ring.slot, 0);
    // Read before the next advance, which takes this fence out of its slot.
    SDL_GPUFence *oldest = g_ring.slots[0];
    // Advance without a command buffer: the oldest fence is waited and retired.
    WaitRingSlot();
    EXPECT_EQ(g_ring.slots[0], nullptr);
    ASSERT_EQ(g_ring.retired_count, 1);
    // The fence is moved to the retired list and not released on the spot; the list is emptied by
    // the next submission that succeeds.
    EXPECT_EQ(g_ring.retired[0], oldest);
    EXPECT_EQ(g_ring.slot, 1);
    // The next successful submission releases the retired fences.
    ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
    EXPECT_TRUE(SubmitCommandBuffer());
    EXPECT_EQ(g_ring.retired_count, 0);
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(VideoTest, RingSubmissionFailureDoesNotAdvance) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
    g_gpu_faults.fail_submit = true;
    WaitRingSlot();
    // The slot stays where it was, because there is no fence that could stand for this frame.
    EXPECT_EQ(g_ring.slot, 0);
    EXPECT_STREQ(Nubo_VideoGetFirstError(), "ring submit/fence: injected submission failure");
    EXPECT_TRUE(g_gpu_failure.retirement_uncertain);
}

// --- render passes of a batch ---------------------------------------------------------

PassRunParams FullRun(uint32_t scale = 1) {
    // Zeroed first, so offsets, run_word and check_mask are 0 unless a test sets them. The area is
    // in VRAM pixels, whereas viewport and scissor are multiplied by the scale: scale 2 gives 2048
    // x 1024.
    PassRunParams r = {};
    r.area_present = 1;
    r.area_w = 1024;
    r.area_h = 512;
    r.squeeze = 1.0f;
    r.viewport[2] = 1024.0f * scale;
    r.viewport[3] = 512.0f * scale;
    r.viewport[5] = 1.0f;
    r.scissor[2] = 1024 * (int32_t)scale;
    r.scissor[3] = 512 * (int32_t)scale;
    const float block[8] = {0, 0, 0, (float)scale, 1.0f, 0, 0, 0};
    memcpy(r.vertex_uniforms, block, sizeof block);
    return r;
}

// Collects shapes in plain vectors and wraps them as a BatchPass. Indices are absolute within the
// batch, so shapes may be added in any number before Pass is called.
struct TestBatch {
    std::vector<PsxVertex> vertices;
    std::vector<uint32_t> indices;

    PsxVertex Vertex(int x, int y, uint8_t alpha, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) {
        PsxVertex v = {};
        v.x = (int16_t)x;
        v.y = (int16_t)y;
        v.page_attr = PAGE_ATTR_UNTEXTURED;
        v.clut = 0xFFFF;
        v.r = r;
        v.g = g;
        v.b = b;
        // Alpha decides how a primitive is grouped in these tests: 255 is opaque, 128
        // semi-transparent.
        v.a = alpha;
        v.window[0] = v.window[1] = 0xFF;
        v.precise_depth = -1.0f;
        // The clamp range covers all 16-bit coordinates, so it never limits anything here.
        v.clamp[0] = v.clamp[1] = -32768.0f;
        v.clamp[2] = v.clamp[3] = 32767.0f;
        return v;
    }
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint8_t alpha) {
        // Indices count from the vertices already present, so base has to be taken before the new
        // ones are added.
        uint32_t base = (uint32_t)vertices.size();
        vertices.push_back(Vertex(x0, y0, alpha));
        vertices.push_back(Vertex(x1, y1, alpha));
        vertices.push_back(Vertex(x2, y2, alpha));
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
    // A rectangle as two triangles sharing two vertices.
    void Quad(int x, int y, int w, int h, uint8_t alpha, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) {
        uint32_t base = (uint32_t)vertices.size();
        vertices.push_back(Vertex(x, y, alpha, r, g, b));
        vertices.push_back(Vertex(x + w, y, alpha, r, g, b));
        vertices.push_back(Vertex(x, y + h, alpha, r, g, b));
        vertices.push_back(Vertex(x + w, y + h, alpha, r, g, b));
        // The second triangle repeats corners 1 and 2, the shared diagonal. Four vertices and six
        // indices make one quad, which is where the index counts in the tests below come from.
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 1, base + 2, base + 3});
    }
    // The pass just points into the two vectors and at the caller's ends and runs. All shapes must
    // be added first, since growing a vector moves its data, and the arrays must outlive the pass.
    BatchPass Pass(const uint32_t *ends, const PassRunParams *runs, uint32_t run_count) {
        BatchPass p = {};
        p.target = g_gpu.native_vram;
        p.scale = 1;
        p.vertices = vertices.data();
        p.indices = indices.data();
        p.index_count = (uint32_t)indices.size();
        p.run_count = run_count;
        p.run_ends = ends;
        p.runs = runs;
        p.ratio_flag = 1;
        return p;
    }
};

TEST(DrawGroups, SemiTransparentQuadsShareAPassUntilTheyOverlap) {
    TestBatch b;
    b.Quad(10, 10, 20, 20, 128);   // semi A
    b.Quad(100, 10, 20, 20, 128);  // semi B, apart from A
    b.Triangle(0, 0, 50, 0, 0, 50, 255); // opaque, overlaps A (opaque never splits)
    b.Quad(15, 15, 10, 10, 128);   // semi C, overlaps A
    // Run ends are positions in the index list, one past the last index of the run.
    const uint32_t ends[1] = {(uint32_t)b.indices.size()};
    const PassRunParams runs[1] = {FullRun()};
    BatchPass pass = b.Pass(ends, runs, 1);
    DrawGroup groups[DRAW_GROUPS_PER_PASS];
    uint32_t next = 0;
    ASSERT_EQ(CollectDrawGroups(&pass, 0, groups, &next), 3u);
    // 6 + 6 + 3 = 15 indices are taken. Quad C overlaps A and would have to blend over A's result,
    // so it is left for the next pass.
    EXPECT_EQ(next, 15u);
    EXPECT_TRUE(groups[0].semi);
    EXPECT_EQ(groups[0].end - groups[0].first, 6u); // both halves of the quad
    EXPECT_TRUE(groups[1].semi);
    EXPECT_FALSE(groups[2].semi);
    // Whole-pixel vertices give the exact box.
    EXPECT_EQ(groups[0].x0, 10);
    EXPECT_EQ(groups[0].x1, 30);
    EXPECT_EQ(groups[0].y0, 10);
    EXPECT_EQ(groups[0].y1, 30);
    // Going on from next is how a caller walks the whole batch, one render pass for each call.
    ASSERT_EQ(CollectDrawGroups(&pass, next, groups, &next), 1u);
    EXPECT_EQ(groups[0].first, 15u);
    EXPECT_EQ(next, 21u);
}

TEST(DrawGroups, BoxesAndDroppedGroups) {
    TestBatch b;
    b.Triangle(2000, 0, 2010, 0, 2000, 10, 128); // semi, right of the draw area: dropped
    b.Triangle(5, 5, 9, 5, 5, 9, 255);
    b.Triangle(6, 6, 8, 6, 6, 8, 255); // grows the opaque group
    // Index 6 is the first vertex of the third triangle. One such vertex is enough to widen the
    // box of the whole opaque group it belongs to.
    b.vertices[6].page_attr |= PAGE_ATTR_AFFINE; // half-pixel offset: one more pixel each side
    const uint32_t ends[1] = {9};
    PassRunParams run = FullRun();
    // The offset is added before the box is built: x 5..9 becomes 105..109 and then 104..110 with
    // the extra pixel, y 5..9 becomes 55..59 and then 54..60.
    run.offset_x = 100;
    run.offset_y = 50;
    BatchPass pass = b.Pass(ends, &run, 1);
    DrawGroup groups[DRAW_GROUPS_PER_PASS];
    uint32_t next = 0;
    ASSERT_EQ(CollectDrawGroups(&pass, 0, groups, &next), 1u);
    // The dropped triangle's indices 0 to 2 are in no group, so the first group starts at 3.
    EXPECT_EQ(groups[0].first, 3u);
    EXPECT_EQ(groups[0].end, 9u);
    EXPECT_EQ(groups[0].x0, 104);
    EXPECT_EQ(groups[0].x1, 110);
    EXPECT_EQ(groups[0].y0, 54);
    EXPECT_EQ(groups[0].y1, 60);

    // A run without an area draws nothing; the collection moves past it.
    run.area_present = 0;
    EXPECT_EQ(CollectDrawGroups(&pass, 0, groups, &next), 0u);
    // Moving next to the end matters even when no group comes back, because a caller looping until
    // the end would otherwise never finish.
    EXPECT_EQ(next, 9u);
}

TEST_F(VideoTest, DrawBatchRunsCountsDrawsAndDraws) {
    ASSERT_TRUE(InitPlatform());
    TestBatch b;
    b.Quad(10, 10, 8, 4, 255, 248, 0, 0);  // opaque red
    b.Quad(40, 10, 8, 4, 255, 0, 248, 0);  // opaque green, check-mask run
    b.Quad(70, 10, 8, 4, 128, 0, 0, 248);  // semi blue over the fill below
    // One quad of six indices for each run.
    const uint32_t ends[3] = {6, 12, 18};
    PassRunParams runs[3] = {FullRun(), FullRun(), FullRun()};
    runs[0].run_word = 8; // set-mask
    runs[1].check_mask = 1;
    runs[1].run_word = 16;
    // Upload the batch into the GPU buffers.
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    ASSERT_NE(cb, nullptr);
    // The last argument lets SDL cycle the buffer, so earlier work still using it is not
    // overwritten.
    void *map = SDL_MapGPUTransferBuffer(g_video.device, g_gpu.batch_upload, true);
    ASSERT_NE(map, nullptr);
    memcpy(map, b.vertices.data(), b.vertices.size() * sizeof(PsxVertex));
    // One transfer buffer carries both kinds of data: vertices from byte 0, indices from
    // GPU_VERTEX_BUFFER_BYTES on. The second upload below uses the same offset.
    memcpy((uint8_t *)map + GPU_VERTEX_BUFFER_BYTES, b.indices.data(), b.indices.size() * 4);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.batch_upload);
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTransferBufferLocation from = {g_gpu.batch_upload, 0};
    SDL_GPUBufferRegion to = {g_gpu.vertex_buffer, 0, (Uint32)(b.vertices.size() * sizeof(PsxVertex))};
    SDL_UploadToGPUBuffer(cp, &from, &to, false);
    SDL_GPUTransferBufferLocation ifrom = {g_gpu.batch_upload, GPU_VERTEX_BUFFER_BYTES};
    SDL_GPUBufferRegion ito = {g_gpu.index_buffer, 0, (Uint32)(b.indices.size() * 4)};
    SDL_UploadToGPUBuffer(cp, &ifrom, &ito, false);
    SDL_EndGPUCopyPass(cp);
    // Background for the semi-transparent quad (pure red, 0x001F), and a
    // masked pixel under the check-mask quad.
    RECT bg = {60, 0, 40, 30};
    // Background and masked pixel are recorded before the batch, so the quads blend with and test
    // against them. The background covers columns 60 to 99, the blue quad 70 to 77.
    Draw_ClearImage(&bg, 0xFF, 0, 0);
    RECT masked = {41, 11, 1, 1};
    const uint16_t mpix = 0x8000 | 0x7C00;
    Draw_LoadImage(&masked, &mpix);

    BatchPass pass = b.Pass(ends, runs, 3);
    // The counter runs on over the life of the layer, so the test takes the difference.
    const uint32_t passes_before = FrameStatsRenderPasses();
    ASSERT_TRUE(DrawBatchRuns(&pass));
    EXPECT_EQ(FrameStatsRenderPasses() - passes_before, 1u);
    // Opaque twice, check-mask opaque once, semi-transparent once: 4 draws of 4 descriptors.
    EXPECT_EQ(g_cmd.descriptors_used, 16u);

    std::vector<uint16_t> vram(100 * 30);
    RECT area = {0, 0, 100, 30};
    Draw_StoreImage(&area, vram.data());
    // The download has rows of 100 pixels, not 1024.
    auto at = [&](int x, int y) { return vram[(size_t)y * 100 + x]; };
    EXPECT_EQ(at(12, 12), 0x8000 | 31);      // red with the set-mask bit
    EXPECT_EQ(at(44, 12), 31 << 5);          // green
    EXPECT_EQ(at(41, 11), 0x8000 | 0x7C00);  // protected by its mask bit
    // Averaging gives (31 + 0) / 2 = 15 for both red and blue, rounded down.
    EXPECT_EQ(at(72, 12), (15 << 10) | 15);  // average of red and blue
    EXPECT_EQ(at(65, 12), 31);               // background untouched
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(VideoTest, DescriptorLimitFourEndsEveryRenderPass) {
    setenv("NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT", "4", 1);
    ASSERT_TRUE(InitPlatform());
    TestBatch b;
    for (int i = 0; i < 4; i++)
        b.Quad(10, 10, 20, 20, 128); // each overlaps the previous: one render pass each
    const uint32_t ends[1] = {(uint32_t)b.indices.size()};
    const PassRunParams runs[1] = {FullRun()};
    BatchPass pass = b.Pass(ends, runs, 1);
    std::vector<SDL_GPUCommandBuffer *> seen;
    // Opens the buffer before the count is taken, so the batch starts with recording already under
    // way.
    ASSERT_NE(AcquireFrameCommandBuffer(), nullptr);
    const uint32_t passes_before = FrameStatsRenderPasses();
    ASSERT_TRUE(DrawBatchRuns(&pass));
    EXPECT_EQ(FrameStatsRenderPasses() - passes_before, 4u);
    EXPECT_EQ(CountLog("GPU descriptor batch rollover (budget 4)"), 1);
    // Each pass holds one draw of four descriptors, the whole budget, so every pass needs its own
    // command buffer and the last one is exactly full.
    EXPECT_EQ(g_cmd.descriptors_used, 4u);
    ASSERT_TRUE(DrawBatchRuns(&pass));
    // Drawing the batch again ends more buffers without a second line.
    EXPECT_EQ(CountLog("GPU descriptor batch rollover (budget 4)"), 1);
    EXPECT_TRUE(SubmitAndWaitCommandBuffer());
    EXPECT_FALSE(g_gpu_failure.failed);
}

// --- VRAM ---------------------------------------------------------------------------------

TEST(VramPixels, EveryConsolePixelSurvivesRgba8) {
    for (uint32_t p = 0; p < 65536; p++) {
        uint8_t rgba[4];
        Psx16ToRgba8((uint16_t)p, rgba);
        // All 65,536 values are tried. VRAM is kept as RGBA8 on the GPU, so a single value that
        // changed on the way would corrupt textures and palettes stored there.
        ASSERT_EQ(Rgba8ToPsx16(rgba), p);
    }
    uint8_t rgba[4];
    Psx16ToRgba8(0x801F, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[3], 255);
    // Alpha carries the mask bit, with the threshold between 127 and 128.
    const uint8_t half[4] = {0, 0, 0, 127};
    EXPECT_EQ(Rgba8ToPsx16(half), 0);
    const uint8_t set[4] = {0, 0, 0, 128};
    EXPECT_EQ(Rgba8ToPsx16(set), 0x8000);
}

TEST(VramDirty, TilesAndBoundingRectangle) {
    ClearVramDirty();
    // Neither an empty rectangle nor one that lies wholly outside VRAM, here ending at -5, may
    // mark a tile or set the bounds.
    MarkVramDirty(0, 0, 0, 5);
    MarkVramDirty(-10, -10, 5, 5);
    EXPECT_EQ(g_vram_dirty.w, 0);
    // Tiles are 16 x 16 pixels. Columns and rows 15 and 16 touch tiles 0 and 1 both ways, so the
    // two lowest bits are set in the first two mask words, one word for each row of tiles.
    MarkVramDirty(15, 15, 2, 2); // four tiles
    EXPECT_EQ(g_vram_dirty.mask[0], 3ull);
    EXPECT_EQ(g_vram_dirty.mask[1], 3ull);
    EXPECT_EQ(g_vram_dirty.x, 15);
    EXPECT_EQ(g_vram_dirty.w, 2);
    MarkVramDirty(-5, 500, 2000, 100); // clamped: all columns of the last row of tiles
    EXPECT_EQ(g_vram_dirty.mask[31], ~0ull);
    EXPECT_EQ(g_vram_dirty.x, 0);
    EXPECT_EQ(g_vram_dirty.y, 15);
    EXPECT_EQ(g_vram_dirty.w, 1024);
    // The bounds are the union of both rectangles: from row 15 to the bottom edge, 512 - 15 = 497.
    // They also cover tiles between the two that no mask bit marks.
    EXPECT_EQ(g_vram_dirty.h, 497);
    // The dirty state is global and would otherwise reach the next test.
    ClearVramDirty();
}

TEST_F(VideoTest, AllConsolePixelsRoundTripThroughTheGpu) {
    ASSERT_TRUE(InitPlatform());
    std::vector<uint16_t> all(65536), back(65536, 0);
    for (uint32_t i = 0; i < 65536; i++)
        all[i] = (uint16_t)i;
    // 1024 x 64 = 65,536 pixels, room for each 16-bit value once.
    RECT r = {0, 100, 1024, 64};
    Draw_LoadImage(&r, all.data());
    Draw_StoreImage(&r, back.data());
    EXPECT_EQ(back, all);
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(VideoTest, UploadBufferWrapAdvancesTheRing) {
    ASSERT_TRUE(InitPlatform());
    std::vector<uint16_t> full(1024 * 512, 0x1234);
    RECT whole = {0, 0, 1024, 512};
    Draw_LoadImage(&whole, full.data()); // first map cycles: one ring advance
    EXPECT_EQ(g_ring.slot, 1);
    // The whole of VRAM uses up the upload buffer in one transfer, which sets up the wrap tested
    // next.
    EXPECT_EQ(g_gpu.vram_upload_cursor, (uint32_t)VRAM_TRANSFER_BYTES);
    RECT one = {0, 0, 1, 1};
    const uint16_t px = 0x4321;
    Draw_LoadImage(&one, &px); // the buffer is full: the ring advances first
    EXPECT_EQ(g_ring.slot, 2);
    // The cursor starts again at 0, and a single pixel takes 4 bytes in the buffer.
    EXPECT_EQ(g_gpu.vram_upload_cursor, 4u);
    Draw_LoadImage(&one, &px); // fits at the next 512-byte offset
    EXPECT_EQ(g_ring.slot, 2);
    // The second upload starts at 512 and ends 4 bytes later, at 516.
    EXPECT_EQ(g_gpu.vram_upload_cursor, 516u);
    uint16_t back[2] = {};
    RECT two = {0, 0, 2, 1};
    Draw_StoreImage(&two, back);
    EXPECT_EQ(back[0], 0x4321);
    // The neighbouring pixel still has the value of the full upload, so the small ones changed
    // just their own pixel.
    EXPECT_EQ(back[1], 0x1234);
}

TEST_F(VideoTest, TransferEdgeCases) {
    ASSERT_TRUE(InitPlatform());
    const size_t lines = g_log.size();
    RECT empty = {10, 10, 0, 5};
    // The null pointer is allowed because an empty rectangle is dropped before any pixel is read.
    Draw_LoadImage(&empty, nullptr);
    EXPECT_EQ(g_log.size(), lines); // nothing, not even a line
    // Columns 1000 to 1039 pass the edge. At this level a transfer is refused whole with one log
    // line; it is not wrapped or cut.
    RECT outside = {1000, 0, 40, 1};
    std::vector<uint16_t> px(40, 0x7FFF);
    Draw_LoadImage(&outside, px.data());
    EXPECT_EQ(CountLog("rect (1000,0 40x1) is out of bound 1024x512, skipping upload"), 1);
    uint16_t untouched[40];
    for (uint16_t &p : untouched)
        p = 0xBEEF;
    Draw_StoreImage(&outside, untouched);
    EXPECT_EQ(CountLog("rect (1000,0 40x1) is out of bound 1024x512, skipping download"), 1);
    EXPECT_EQ(untouched[0], 0xBEEF);

    // Fills keep only the top five bits of each channel and clear the mask bit.
    RECT masked = {0, 0, 2, 1};
    const uint16_t m[2] = {0x8000, 0x8000};
    Draw_LoadImage(&masked, m);
    Draw_ClearImage(&masked, 0xFF, 0x07, 0x80);
    uint8_t rgba[8];
    ASSERT_TRUE(DownloadVramRegionAsRGBA8888(0, 0, 2, 1, rgba));
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    // 80h keeps its top five bits as 16, which widens back to (16 x 255 + 15) / 31 = 132. Green
    // 07h has none of its top five bits set and becomes 0.
    EXPECT_EQ(rgba[2], (16 * 255 + 15) / 31);
    EXPECT_EQ(rgba[3], 0);

    // 24-bit reads: 682 pixels need 1023 VRAM pixels a row; 683 are too many.
    uint8_t *row = ReadDisplay24Rgb(0, 0, 682, 1);
    EXPECT_NE(row, nullptr);
    free(row);
    EXPECT_EQ(ReadDisplay24Rgb(0, 0, 683, 1), nullptr);
    // Starting at column 2, the 1023 VRAM pixels would end at 1025, one past the edge. The next
    // call fails in the same way on rows, asking for 511 and 512.
    EXPECT_EQ(ReadDisplay24Rgb(2, 0, 682, 1), nullptr);
    EXPECT_EQ(ReadDisplay24Rgb(0, 511, 10, 2), nullptr);
}

TEST_F(VideoTest, Display24BitBytesAreTheLittleEndianPixels) {
    ASSERT_TRUE(InitPlatform());
    const uint16_t px[3] = {0x2211, 0x4433, 0x6655};
    RECT r = {8, 3, 3, 1};
    Draw_LoadImage(&r, px);
    uint8_t *rgb = ReadDisplay24Rgb(8, 3, 2, 1); // 2 pixels = 6 bytes = 3 VRAM pixels
    ASSERT_NE(rgb, nullptr);
    // The low byte of each VRAM pixel comes first, so a 24-bit pixel can straddle two of them: the
    // second one here is 44h, 55h, 66h.
    const uint8_t want[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(memcmp(rgb, want, 6), 0);
    free(rgb);
}

TEST_F(VideoTest, MoveWarnsAndClampsPastTheEdge) {
    ASSERT_TRUE(InitPlatform());
    RECT src = {0, 0, 40, 2};
    // 1000 + 40 passes the right edge at the destination. The log line prints each rectangle
    // before and after clamping, and here the two are equal.
    Draw_MoveImage(&src, 1000, 10);
    EXPECT_EQ(CountLog("params out of bounds: src=(0,0,40,2)->(0,0,40,2) dst=(1000,10)->(1000,10)"), 1)
        << LogText();
    RECT src2 = {1000, 0, 40, 2};
    Draw_MoveImage(&src2, 0, 20);
    // The source starts at 1000, so its width is cut to 1024 - 1000 = 24.
    EXPECT_EQ(CountLog("params out of bounds: src=(1000,0,40,2)->(1000,0,24,2) dst=(0,20)->(0,20)"), 1);
    RECT none = {0, 0, 0, 2};
    Draw_MoveImage(&none, 5, 5);
    EXPECT_EQ(CountLog("nothing to copy"), 1);
    RECT same = {0, 0, 8, 8};
    const size_t lines = g_log.size();
    Draw_MoveImage(&same, 0, 0);
    // A move onto its own place with the mask bits off changes nothing and is dropped without a
    // line.
    EXPECT_EQ(g_log.size(), lines);
}

// One step of a transfer scene, applied to both renderers.
struct TransferStep {
    enum Kind { LOAD, FILL, MOVE, MASK } kind;
    // Source or target rectangle; unused by MASK steps. For LOAD, a is the offset into the pixel
    // pattern.
    RECT rect;
    int32_t a, b; // MOVE: destination; MASK: set, check; FILL: seed for colour
};

// Runs a step on the layer under test. The factors that turn a fill's seed into a colour have to
// match those in ApplyCpu, or the comparison would fail without a rendering error.
void ApplyGpu(const TransferStep &s, const std::vector<uint16_t> &pattern) {
    switch (s.kind) {
    case TransferStep::LOAD:
        Draw_LoadImage(&s.rect, pattern.data() + s.a);
        break;
    case TransferStep::FILL:
        Draw_ClearImage(&s.rect, (uint8_t)(s.a * 37), (uint8_t)(s.a * 91), (uint8_t)(s.a * 13));
        break;
    case TransferStep::MOVE:
        Draw_MoveImage(&s.rect, s.a, s.b);
        break;
    case TransferStep::MASK:
        Draw_SetMaskBits(s.a, s.b);
        break;
    }
}

void ApplyCpu(const TransferStep &s, const std::vector<uint16_t> &pattern) {
    switch (s.kind) {
    case TransferStep::LOAD:
        Software_LoadImage(&s.rect, pattern.data() + s.a);
        break;
    case TransferStep::FILL:
        Software_ClearImage(&s.rect, (uint8_t)(s.a * 37), (uint8_t)(s.a * 91), (uint8_t)(s.a * 13));
        break;
    case TransferStep::MOVE:
        Software_MoveImage(&s.rect, s.a, s.b);
        break;
    case TransferStep::MASK:
        Software_SetMaskBits(s.a, s.b);
        break;
    }
}

TEST_F(VideoTest, TransfersMatchTheCpuRasterizer) {
    ASSERT_TRUE(InitPlatform());
    // The start chose the GPU, so the CPU rasterizer used as the reference has to be set up by
    // hand.
    Software_Init();
    // A pattern with every mask state, loaded from varying offsets.
    std::vector<uint16_t> pattern(300000);
    // A fixed seed gives the same pattern in each run, so a reported position can be found again.
    uint32_t seed = 12345;
    for (uint16_t &p : pattern) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after few steps, so the pixel is taken from
        // higher up.
        p = (uint16_t)(seed >> 8);
    }
    using S = TransferStep;
    // The steps build on each other: moves read what earlier steps wrote, and mask bits stay in
    // force until the next MASK step. Overlapping moves go in several directions, since a wrong
    // copy order may show in one direction alone. A new step can change the result of all that
    // follow.
    const S steps[] = {
        {S::LOAD, {0, 0, 256, 256}, 0, 0},
        {S::LOAD, {300, 100, 200, 150}, 7, 0},
        {S::FILL, {20, 20, 100, 40}, 3, 0},
        {S::FILL, {1000, 500, 24, 12}, 5, 0},
        {S::MOVE, {0, 0, 64, 64}, 512, 300, },         // apart
        {S::MOVE, {10, 10, 50, 50}, 10, 11},           // one row down, overlapping
        {S::MOVE, {100, 100, 50, 50}, 100, 99},        // one row up, overlapping
        {S::MOVE, {200, 50, 50, 20}, 203, 50},         // right, overlapping
        {S::MOVE, {300, 120, 60, 20}, 290, 125},       // left and down
        {S::MASK, {}, 1, 0},
        {S::LOAD, {600, 0, 64, 64}, 1000, 0},          // set-mask load
        {S::MOVE, {600, 0, 32, 32}, 600, 0},           // set-mask move onto itself
        {S::MASK, {}, 0, 1},
        {S::LOAD, {0, 0, 128, 128}, 5000, 0},          // check-mask load over mixed bits
        {S::MOVE, {300, 100, 100, 80}, 310, 101},      // check-mask overlapping move
        {S::MASK, {}, 1, 1},
        {S::LOAD, {700, 200, 90, 70}, 9000, 0},
        {S::MOVE, {0, 0, 200, 100}, 700, 210},
        {S::FILL, {0, 0, 16, 16}, 7, 0},               // fills ignore the mask bits
        {S::MASK, {}, 0, 0},
        {S::MOVE, {512, 300, 64, 64}, 900, 440},
    };
    for (const S &s : steps) {
        ApplyGpu(s, pattern);
        ApplyCpu(s, pattern);
    }
    std::vector<uint16_t> gpu(1024 * 512, 0);
    RECT whole = {0, 0, 1024, 512};
    // The pictures are compared once at the end, over all of VRAM, so writes outside the intended
    // rectangles show up too.
    Draw_StoreImage(&whole, gpu.data());
    const uint16_t *cpu = Software_GetVram();
    int differences = 0, first = -1;
    for (int i = 0; i < 1024 * 512; i++)
        if (gpu[i] != cpu[i]) {
            // Only the first position is kept; together with the total it tells a single bad pixel
            // from a whole bad rectangle.
            if (first < 0)
                first = i;
            differences++;
        }
    EXPECT_EQ(differences, 0) << "first at (" << first % 1024 << "," << first / 1024 << ") gpu "
                              << (first >= 0 ? gpu[first] : 0) << " cpu " << (first >= 0 ? cpu[first] : 0);
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(VideoTest, ScaledTargetFollowsTransfersByNearestScaling) {
    ASSERT_TRUE(InitPlatform());
    std::vector<uint16_t> pattern(64 * 64);
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = (uint16_t)(i * 2654435761u >> 7);
    for (int32_t scale : {2, 4}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(CreateScaledVramTarget(scale));
        EXPECT_EQ(g_gpu.scaled_target_scale, scale);
        RECT whole = {0, 0, 1024, 512};
        // Clears both the native and the scaled copy, so pixels outside the rectangles below are
        // known to agree.
        Draw_ClearImage(&whole, 0, 0, 0);
        RECT r = {30, 40, 64, 64};
        Draw_LoadImage(&r, pattern.data());
        RECT f = {200, 10, 33, 17};
        Draw_ClearImage(&f, 0x80, 0x40, 0xF8);
        RECT m = {30, 40, 50, 50};
        Draw_MoveImage(&m, 35, 45); // overlapping
        std::vector<uint16_t> native(1024 * 512);
        Draw_StoreImage(&whole, native.data());
        int32_t w = 0, h = 0;
        uint8_t *scaled = CaptureVram(&w, &h);
        ASSERT_NE(scaled, nullptr);
        ASSERT_EQ(w, 1024 * scale);
        ASSERT_EQ(h, 512 * scale);
        int differences = 0;
        // 300 x 300 native pixels contain all rectangles used here; the furthest column touched is
        // 232.
        for (int32_t y = 0; y < 300 * scale; y++)
            for (int32_t x = 0; x < 300 * scale; x++) {
                // Integer division maps each scaled pixel back to its native one: at scale 4,
                // columns 0 to 3 must all equal native column 0.
                uint16_t want = native[(size_t)(y / scale) * 1024 + x / scale];
                uint16_t got = Rgba8ToPsx16(scaled + ((size_t)y * w + x) * 4);
                differences += want != got;
            }
        free(scaled);
        EXPECT_EQ(differences, 0);
    }
    // A failed creation keeps the previous target.
    SDL_GPUTexture *previous = g_gpu.scaled_target;
    g_gpu_faults.fail_texture = true;
    EXPECT_FALSE(CreateScaledVramTarget(2));
    EXPECT_EQ(CountLog("scaled VRAM texture creation failed (2x): injected texture failure"), 1);
    EXPECT_EQ(g_gpu.scaled_target, previous);
    EXPECT_EQ(g_gpu.scaled_target_scale, 4);
    g_gpu_faults.fail_texture = false;
}

// --- helpers of the primitive decoder ----------------------------------------------------------

TEST(TextureFootprint, PagesWindowsAndWrap) {
    struct Case {
        uint32_t page;
        int32_t u0, u1, v0, v1;
        // The number of rectangles written: 2 when the page passes column 1024 and is cut there,
        // otherwise 1. Each is x, y, width and height in VRAM pixels.
        int32_t count;
        int32_t first[4], second[4];
    };
    // In the 15-bit case u 9..21 gives 21 - 9 + 1 = 13 columns from 64 + 9 = 73. In the 8-bit case
    // u = 255 widened by one leaves the page, so the full width of 256 / 2 = 128 pixels is taken,
    // while v 9..255 stays inside and gives 247 rows from 256 + 9.
    const Case cases[] = {
        // 15-bit page 1: u 9..21 (10..20 widened by one), v 4..16 (5..15 widened).
        {0x101, 10, 20, 5, 15, 1, {64 + 9, 4, 13, 13}, {}},
        // 4-bit page: four texels a pixel.
        {0x002, 0, 255, 0, 255, 1, {128, 0, 64, 256}, {}},
        // 8-bit page in the lower half, u at the top edge.
        {0x090, 8, 255, 10, 254, 1, {0, 256 + 9, 128, 247}, {}},
        // 15-bit page 15 runs past column 1024 and wraps to 0.
        {0x10F, 0, 255, 0, 255, 2, {960, 0, 64, 256}, {0, 0, 192, 256}},
    };
    for (const Case &c : cases) {
        int32_t out[2][4] = {};
        ASSERT_EQ(TextureFootprint(c.page, c.u0, c.u1, c.v0, c.v1, out), c.count) << std::hex << c.page;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(out[0][i], c.first[i]) << std::hex << c.page << " field " << i;
        if (c.count == 2) {
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(out[1][i], c.second[i]) << std::hex << c.page << " field " << i;
        }
    }
}

TEST(TriangleAttributes, PlanesFromTheReferenceVertex) {
    PsxVertex v[3] = {};
    // Vertex 1 is leftmost (x1 <= x0 and x1 < x2): it is the reference.
    v[0].x = 10, v[0].y = 0, v[0].u = 0, v[0].r = 0;
    v[1].x = 0, v[1].y = 0, v[1].u = 100, v[1].r = 200;
    v[2].x = 0, v[2].y = 10, v[2].u = 100, v[2].r = 100;
    SetupTriangleAttributes(v);
    // Values are taken half a unit up, so cutting to whole numbers later rounds to the nearest.
    EXPECT_FLOAT_EQ(v[1].affine_u, 100.5f);
    EXPECT_FLOAT_EQ(v[1].affine_r, 200.5f);
    // du/dx = -10 per pixel: exactly 0.5 at vertex 0.
    EXPECT_FLOAT_EQ(v[0].affine_u, 0.5f);
    // Red falls by 20 a pixel: 200.5 - 10 x 20 = 0.5. At vertex 2 it falls by 10 a row, 200.5 - 10
    // x 10 = 100.5.
    EXPECT_FLOAT_EQ(v[0].affine_r, 0.5f);
    EXPECT_FLOAT_EQ(v[2].affine_r, 100.5f);
    // The clamp holds the smallest and largest u of the triangle, 0 and 100, and is the same
    // whichever vertex it is read from here.
    EXPECT_FLOAT_EQ(v[0].clamp[0], 0.0f);
    EXPECT_FLOAT_EQ(v[2].clamp[2], 100.0f);

    // A zero-area triangle takes the reference vertex's values plus 0.5 everywhere.
    PsxVertex flat[3] = {};
    for (int k = 0; k < 3; k++) {
        flat[k].x = (int16_t)(k * 5);
        flat[k].y = (int16_t)(k * 5);
        flat[k].u = (uint16_t)(k * 7);
        flat[k].g = (uint8_t)(k * 30);
    }
    SetupTriangleAttributes(flat); // x1 > x0, x2 >= x0: vertex 0
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(flat[k].affine_u, 0.5f);
        EXPECT_FLOAT_EQ(flat[k].affine_g, 0.5f);
    }
}

TEST(CompareFloats, Order) {
    float a = 1.0f, b = 2.0f, n = NAN;
    EXPECT_EQ(CompareFloats(&a, &b), -1);
    EXPECT_EQ(CompareFloats(&b, &a), 1);
    EXPECT_EQ(CompareFloats(&a, &a), 0);
    // Every ordered comparison with NaN is false, so neither side counts as smaller and the result
    // is 0, the same as for equal values.
    EXPECT_EQ(CompareFloats(&a, &n), 0);
}

} // namespace
