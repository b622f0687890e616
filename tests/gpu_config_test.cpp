// Display state and aspect, video hooks, fullscreen mode choice and the
// render configuration of the video layer (offscreen, software Vulkan).
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/host_audio.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

namespace {

// Filled by CaptureLog and searched by CountLog. SetUp empties it, so a count covers the messages
// of the running test alone.
std::vector<std::string> g_log;

void SDLCALL CaptureLog(void *, int, SDL_LogPriority, const char *message) {
    g_log.push_back(message);
}

// Adds 0 or 1 for each captured line, however often the text occurs in it, so a fragment of a
// message is enough. An expected count of 1 proves that a message was neither missing nor
// repeated.
int CountLog(const std::string &text) {
    int n = 0;
    for (const std::string &line : g_log)
        n += line.find(text) != std::string::npos;
    return n;
}

// Restores the 256 x 240 NTSC state by writing the fields directly, without going through the
// setters. Clearing window_shown lets the next display mode size and show a window again. Other
// fields, such as ratio_num and aspect_phase, are left as they are here.
void ResetDisplay() {
    g_display.width = 256;
    g_display.height = 240;
    g_display.horizontal_range = 256;
    g_display.display_lines = 240;
    g_display.pal = g_display.rgb24 = g_display.lines480 = 0;
    g_display.field_rate = 59.81733341206013;
    g_display.basis_w = g_display.basis_h = -1;
    g_display.window_shown = false;
    g_display.runtime_aspect = 0;
    g_display.aspect_mode = -1;
}

// The fixture resets the state but does not start the platform. Tests that need a device call
// InitPlatform themselves, and the others can check how settings behave before a start.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The environment belongs to the process and outlives a test: without this, the
        // NUBO_GPU=off set by CpuRendererOffersNoEnhancements would carry over into the tests that
        // run after it.
        for (const char *name : {"NUBO_HEADLESS", "NUBO_GPU", "NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT"})
            unsetenv(name);
        VideoResetForTest();
        ResetDisplay();
        Nubo_VideoSetWidescreen(0);
        // Cleared after the resets: the capture installed by an earlier test is still active, so
        // anything they log would otherwise be counted here.
        g_log.clear();
        SDL_SetLogOutputFunction(CaptureLog, nullptr);
    }
    void TearDown() override {
        // Quits after a start attempt, even one that failed part way, but not while the failure
        // state says that retirement is uncertain.
        if (g_video.start_attempted && !g_gpu_failure.retirement_uncertain)
            QuitPlatform();
    }
};

// --- display state ---------------------------------------------------------------

TEST_F(ConfigTest, DisplayModeWords) {
    ASSERT_TRUE(InitPlatform());
    struct Case {
        uint32_t word;
        int32_t width, height;
        uint8_t pal, rgb24;
    };
    // The words combine bits: 0-1 choose the width, bit 2 the 480 lines, bit 3 PAL and bit 4
    // 24-bit colour. So 0x19 = 0x10 + 0x08 + 0x01 is a 24-bit PAL picture 320 wide, and 0x07 is
    // 640 wide with 480 lines.
    const Case cases[] = {
        {0x00, 256, 240, 0, 0}, {0x01, 320, 240, 0, 0}, {0x02, 512, 240, 0, 0}, {0x03, 640, 240, 0, 0},
        {0x43, 368, 240, 0, 0}, // bit 6 wins over bits 0-1
        {0x07, 640, 480, 0, 0}, {0x19, 320, 240, 1, 1},
    };
    for (const Case &c : cases) {
        Draw_SetDisplayMode(c.word);
        EXPECT_EQ(g_display.width, c.width) << std::hex << c.word;
        EXPECT_EQ(g_display.height, c.height) << std::hex << c.word;
        EXPECT_EQ(g_display.pal, c.pal) << std::hex << c.word;
        EXPECT_EQ(g_display.rgb24, c.rgb24) << std::hex << c.word;
    }
    // The 480-line doubling survives a later change of the vertical range.
    Draw_SetDisplayMode(0x04);
    // The range is bottom minus top: 256 - 16 = 240 lines, doubled to 480 because the mode word
    // had bit 2 set. The next range gives 224 lines and a height of 448.
    Draw_SetVerticalRange(16, 256);
    EXPECT_EQ(g_display.height, 480);
    Draw_SetVerticalRange(16, 240);
    EXPECT_EQ(g_display.display_lines, 224);
    EXPECT_EQ(g_display.height, 448);
    // A reversed display is reported once.
    Draw_SetDisplayMode(0x80);
    Draw_SetDisplayMode(0x80);
    EXPECT_EQ(CountLog("reverse mode not supported"), 1);
}

TEST_F(ConfigTest, FieldRateChangesConfigureVSyncOncePerSwitch) {
    ASSERT_TRUE(InitPlatform());
    // The counter is compared with this starting value, so calls made during the start do not
    // matter.
    const uint32_t before = ConfigureVSyncCalls();
    Draw_SetDisplayMode(0x08); // PAL
    EXPECT_DOUBLE_EQ(g_display.field_rate, 49.746817156684905);
    // The period is in microseconds: 1000000 / 49.7468 is about 20101.79.
    EXPECT_DOUBLE_EQ(g_display.field_period, 20101.788559665096);
    // The width changes from 256 to 320 but the PAL bit stays, so the count after both words is
    // still one.
    Draw_SetDisplayMode(0x09); // still PAL
    EXPECT_EQ(ConfigureVSyncCalls() - before, 1u);
    Draw_SetDisplayMode(0x01); // NTSC
    EXPECT_DOUBLE_EQ(g_display.field_rate, 59.81733341206013);
    EXPECT_EQ(ConfigureVSyncCalls() - before, 2u);
}

TEST_F(ConfigTest, AspectExamples) {
    ASSERT_TRUE(InitPlatform());
    // The span of 3168 - 608 = 2560 units becomes 256 pixels at the current width, ten units to a
    // pixel.
    Draw_SetHorizontalRange(608, 3168);
    EXPECT_EQ(g_display.horizontal_range, 256);
    Draw_SetVerticalRange(16, 256);
    EXPECT_NEAR(Nubo_VideoGetDisplayAspect(), 4.0f / 3.0f, 1e-5);
    struct Case {
        uint32_t mode;
        int32_t runtime_aspect, aspect_mode;
        float aspect;
    };
    // Runtime aspect 1 takes the shape from the pixel size, and 0 gives 4:3 whatever the aspect
    // mode is. At 320 x 240 both rules give the same number, so it is the 512-wide mode that tells
    // them apart: 512 / 240 is about 2.13.
    const Case cases[] = {
        {0x01, 1, -1, 320.0f / 240.0f}, {0x02, 1, -1, 512.0f / 240.0f}, {0x01, 0, -1, 4.0f / 3.0f},
        {0x02, 0, 1, 4.0f / 3.0f},      {0x02, 0, 0, 4.0f / 3.0f},
    };
    for (const Case &c : cases) {
        Draw_SetDisplayMode(c.mode);
        ASSERT_EQ(Nubo_VideoSetRuntimeAspect(c.runtime_aspect), 0);
        ASSERT_EQ(Nubo_VideoSetAspectMode(c.aspect_mode), 0);
        EXPECT_NEAR(Nubo_VideoGetDisplayAspect(), c.aspect, 1e-4) << c.mode << " " << c.runtime_aspect;
    }
    // Widescreen: 16:9 for ordinary pictures; 24-bit pictures follow the aspect mode.
    Nubo_VideoSetWidescreen(1);
    Draw_SetDisplayMode(0x01);
    EXPECT_NEAR(Nubo_VideoGetDisplayAspect(), 16.0f / 9.0f, 1e-5);
    // Bit 4 makes this a 24-bit picture, so although widescreen is still on, aspect mode 1 gives
    // 320 / 240 instead of 16:9.
    Draw_SetDisplayMode(0x11);
    Nubo_VideoSetAspectMode(1);
    EXPECT_NEAR(Nubo_VideoGetDisplayAspect(), 320.0f / 240.0f, 1e-5);
    Nubo_VideoSetWidescreen(0);
    // Refused values change nothing.
    EXPECT_EQ(Nubo_VideoSetRuntimeAspect(2), -1);
    EXPECT_EQ(Nubo_VideoSetAspectMode(2), -1);
    EXPECT_EQ(Nubo_VideoSetAspectMode(-2), -1);
    // Still the 1 set for the 24-bit picture: neither 2 nor -2 may replace it.
    EXPECT_EQ(Nubo_VideoGetAspectMode(), 1);
    Nubo_VideoSetAspectPhase(nullptr);
    EXPECT_STREQ(g_display.aspect_phase, "selection");
    // A longer name is accepted but cut to 31 characters.
    Nubo_VideoSetAspectPhase("a phase name that is longer than thirty-one characters");
    EXPECT_EQ(strlen(g_display.aspect_phase), 31u);
}

TEST_F(ConfigTest, WindowIsSizedAndShownOnceOnly) {
    ASSERT_TRUE(InitPlatform());
    EXPECT_FALSE(g_display.window_shown);
    // The first mode set after the start shows the window, which InitPlatform leaves hidden.
    Draw_SetDisplayMode(0x01);
    EXPECT_TRUE(g_display.window_shown);
    EXPECT_FALSE(SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_HIDDEN);
    int w0 = 0, h0 = 0;
    SDL_GetWindowSize(g_video.window, &w0, &h0);
    EXPECT_EQ(g_display.basis_w, 320);
    Draw_SetDisplayMode(0x03); // later mode changes keep the window's size
    int w1 = 0, h1 = 0;
    SDL_GetWindowSize(g_video.window, &w1, &h1);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    // The basis follows the new mode, from 320 to 640, even though the window keeps its size.
    EXPECT_EQ(g_display.basis_w, 640);
}

TEST_F(ConfigTest, ResetAndRunParameters) {
    ASSERT_TRUE(InitPlatform());
    // The offset is an 11-bit two's complement number: 0x7FF is 2047, and 2047 - 2048 = -1.
    Draw_SetDrawOffset(0x7FF, 16); // -1, 16
    Draw_SetDrawAreaTopLeft(8, 4);
    Draw_SetDrawAreaBottomRight(263, 243);
    Draw_SetMaskBits(1, 1);
    PassRunParams run = {};
    // Builds the parameters for the scaled pass at scale 2. Offset and area stay in native pixels,
    // while scissor and viewport are multiplied by the scale: the left edge 8 becomes 16, the
    // width 256 becomes 512, and the viewport spans 1024 x 512 twice over, 2048 x 1024.
    uint32_t word = BuildPassWidescreenParams(&run, 1, 0, 2);
    EXPECT_EQ(word, 8u | 16u);
    EXPECT_EQ(run.area_present, 1);
    EXPECT_EQ(run.offset_x, -1);
    EXPECT_EQ(run.offset_y, 16);
    EXPECT_EQ(run.area_x, 8);
    // The bottom right corner is inclusive, so the size needs one more: 263 - 8 + 1 = 256 and 243
    // - 4 + 1 = 240.
    EXPECT_EQ(run.area_w, 256);
    EXPECT_EQ(run.area_h, 240);
    EXPECT_EQ(run.scissor[0], 16);
    EXPECT_EQ(run.scissor[2], 512);
    EXPECT_FLOAT_EQ(run.viewport[2], 2048.0f);
    EXPECT_FLOAT_EQ(run.viewport[3], 1024.0f);
    EXPECT_EQ(run.check_mask, 1);
    // Copied out so that the first 32 bytes of the uniforms can be read as eight floats: the x
    // offset is at index 0 and the scale at index 3.
    float block[8];
    memcpy(block, run.vertex_uniforms, sizeof block);
    EXPECT_FLOAT_EQ(block[0], -1.0f);
    EXPECT_FLOAT_EQ(block[3], 2.0f);
    EXPECT_FLOAT_EQ(block[4], 1.0f);

    // An empty area (right of left) has no area to draw.
    Draw_SetDrawAreaBottomRight(4, 243);
    // The right edge 4 now lies left of the unchanged left edge 8, so the run must report that it
    // has no area.
    BuildPassWidescreenParams(&run, 0, 0, 1);
    EXPECT_EQ(run.area_present, 0);

    // The reset undoes the offset, the area and the mask bits set above: the word falls from 24 to
    // 0 and the area is the whole 1024 x 512 VRAM again.
    Draw_ResetGpu();
    word = BuildPassWidescreenParams(&run, 0, 0, 1);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(run.offset_x, 0);
    EXPECT_EQ(run.offset_y, 0);
    EXPECT_EQ(run.area_x, 0);
    EXPECT_EQ(run.area_w, 1024);
    EXPECT_EQ(run.area_h, 512);
    EXPECT_EQ(DrawGetTextureWindow(), 0x0000FFFFu);
}

TEST_F(ConfigTest, DisplaySizePair) {
    ASSERT_TRUE(InitPlatform());
    // A zero on either side of the ratio is refused.
    EXPECT_EQ(Draw_SetDisplaySize(0, 1), -1);
    EXPECT_EQ(Draw_SetDisplaySize(1, 0), -1);
    EXPECT_EQ(Draw_SetDisplaySize(4, 3), 0);
    EXPECT_EQ(g_display.ratio_num, 4);
    // Puts the ratio back to 1:1, since ResetDisplay does not restore it for the next test.
    EXPECT_EQ(Draw_SetDisplaySize(1, 1), 0);
}

// --- hooks ------------------------------------------------------------------------

std::vector<std::string> g_calls;
// The hook that SecondPresent replaced. It may be null when nothing was installed before, which is
// why SecondPresent checks it before calling on.
VideoPresentHook g_previous_present;

void FirstPresent() {
    g_calls.push_back("first");
}

void SecondPresent() {
    g_calls.push_back("second");
    if (g_previous_present)
        g_previous_present();
}

TEST(VideoHooks, SettersReturnThePreviousHookSoInstallersChain) {
    g_calls.clear();
    // Removes any hook that is still installed, so that the first installation can be expected to
    // return null.
    Nubo_VideoSetPresentHook(nullptr);
    EXPECT_EQ(Nubo_VideoSetPresentHook(FirstPresent), nullptr);
    g_previous_present = Nubo_VideoSetPresentHook(SecondPresent);
    EXPECT_EQ(g_previous_present, FirstPresent);
    // One call of the current hook must run the whole chain, newest first: SecondPresent logs
    // itself and then calls the FirstPresent it saved.
    VideoHooksGetPresent()();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "second");
    EXPECT_EQ(g_calls[1], "first");
    EXPECT_EQ(Nubo_VideoSetPresentHook(nullptr), SecondPresent);
}

// --- application life cycle ----------------------------------------------------------

void PushEvent(SDL_EventType type) {
    SDL_Event e = {};
    e.type = type;
    // SDL runs event filters and watches inside SDL_PushEvent. The test relies on an immediate
    // effect: it checks the state straight after a push, without pumping events.
    SDL_PushEvent(&e);
}

TEST_F(ConfigTest, BackgroundPausesAudioAndTheForegroundResumesItOnlyWhenItPlayed) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_AudioInit(), 0);
    Nubo_AudioResume();
    ASSERT_EQ(Nubo_AudioIsPaused(), 0);
    PushEvent(SDL_EVENT_WILL_ENTER_BACKGROUND);
    EXPECT_TRUE(Sdl3Common_InBackground());
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    // The second background event arrives with the audio already paused. It must not overwrite the
    // memory that sound was playing, or the foreground event would leave it silent.
    PushEvent(SDL_EVENT_DID_ENTER_BACKGROUND); // already in the background: stays paused
    PushEvent(SDL_EVENT_DID_ENTER_FOREGROUND);
    EXPECT_FALSE(Sdl3Common_InBackground());
    // Taking the reset also clears it, so the first call returns true and the second false.
    EXPECT_TRUE(Sdl3Common_TakeTimingReset());
    EXPECT_FALSE(Sdl3Common_TakeTimingReset());
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);

    // Paused before: the foreground leaves it paused.
    Nubo_AudioPause();
    // This time the audio was paused by the program before the background event, so there is
    // nothing for the foreground to resume.
    PushEvent(SDL_EVENT_DID_ENTER_BACKGROUND);
    PushEvent(SDL_EVENT_DID_ENTER_FOREGROUND);
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    Nubo_AudioResume();

    EXPECT_EQ(Nubo_VideoQuitRequested(), 0);
    PushEvent(SDL_EVENT_TERMINATING);
    EXPECT_EQ(Nubo_VideoQuitRequested(), 1);
    Nubo_AudioResume();
    // Drops the events pushed here, so that the terminate event cannot reach the event handling of
    // a later test.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

// --- fullscreen mode choice ----------------------------------------------------------

TEST(FieldRateMode, PureCases) {
    // Builds a mode from size, rate and pixel density and leaves the remaining fields zero. The
    // density defaults to 1, so a case names it where it differs.
    auto mode = [](int w, int h, float hz, float density = 1.0f) {
        SDL_DisplayMode m = {};
        m.w = w;
        m.h = h;
        m.refresh_rate = hz;
        m.pixel_density = density;
        return m;
    };
    const double ntsc = 59.81733341206013, pal = 49.746817156684905;
    const SDL_DisplayMode d5994 = mode(1920, 1080, 59.94f), d60 = mode(1920, 1080, 60.0f);
    const SDL_DisplayMode m60 = mode(1920, 1080, 60.0f), m50 = mode(1920, 1080, 50.0f),
                          m4995 = mode(1920, 1080, 49.95f), small50 = mode(1280, 720, 50.0f),
                          dense50 = mode(1920, 1080, 50.0f, 2.0f), m75 = mode(1920, 1080, 75.0f);
    struct Case {
        const char *name;
        const SDL_DisplayMode *desktop;
        std::vector<const SDL_DisplayMode *> modes;
        double rate;
        int32_t pick;
    };
    // The pick is an index into the case's list, or -1 to stay on the desktop mode. 59.94 Hz is
    // about 0.2% from the NTSC rate, so nothing changes. For PAL, 60 Hz is far off and 50 Hz is
    // about 0.5% away, so index 2 wins. Of 50 and 49.95 Hz, the second is nearer to 49.747: 0.203
    // against 0.253.
    const Case cases[] = {
        {"desktop already within 1%", &d5994, {&m60, &m50}, ntsc, -1},
        {"PAL on a 60 Hz desktop", &d60, {&m60, &m75, &m50}, pal, 2},
        {"closest wins", &d60, {&m50, &m4995}, pal, 1},
        {"other size or density ignored", &d60, {&small50, &dense50}, pal, -1},
        {"no mode near the rate", &d60, {&m60, &m75}, pal, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PickFieldRateMode(c.desktop, c.modes.data(), (int32_t)c.modes.size(), c.rate), c.pick) << c.name;
}

// --- render configuration ---------------------------------------------------------------

TEST_F(ConfigTest, InternalResolutionValues) {
    EXPECT_EQ(Nubo_VideoSetInternalResolution(0), -1);
    // Zero is refused without a message, while 9 is refused with one that names the maximum.
    EXPECT_EQ(CountLog("exceeds"), 0);
    EXPECT_EQ(Nubo_VideoSetInternalResolution(9), -1);
    EXPECT_EQ(CountLog("internal resolution 9x exceeds maximum value of 8x"), 1);
    for (int32_t n = 1; n <= 8; n++) {
        EXPECT_EQ(Nubo_VideoSetInternalResolution(n), 0);
        EXPECT_EQ(Nubo_VideoGetInternalResolution(), n);
    }
    // Nothing is applied without a device.
    EXPECT_EQ(g_render_config.applied_scale, 1u);
    // The loop left a request for 8x, but without a device both the applied and the effective
    // scale remain 1.
    EXPECT_EQ(Nubo_VideoGetEffectiveScale(), 1);
    // Without a device the precise switches take effect at once.
    EXPECT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
    EXPECT_EQ(g_render_config.geometry_correction_applied, 1);
    EXPECT_EQ(Nubo_VideoSetTextureFiltering(1), 0);
    EXPECT_EQ(g_render_config.texture_filtering_applied, 1);
    EXPECT_EQ(Nubo_VideoSetAntialiasing(1), 0);
    // Unlike the switches around it, supersampling is accepted here but not yet marked as applied.
    EXPECT_EQ(g_render_config.supersampling_applied, 0);
    EXPECT_EQ(Nubo_VideoSetExtraSwitch(1), 0);
    EXPECT_EQ(g_render_config.extra_switch_applied, 1);
}

TEST_F(ConfigTest, CpuRendererOffersNoEnhancements) {
    // Set before the first query, because the renderer choice that this test checks comes from
    // this variable.
    setenv("NUBO_GPU", "off", 1);
    EXPECT_EQ(Nubo_VideoGetFeatureMask(), 0u);
    EXPECT_TRUE(g_render_config.enhancements_unavailable);
    EXPECT_EQ(Nubo_VideoSetInternalResolution(2), -1);
    // Requests for the plain state, scale 1 or a switch set to 0, still succeed. What is refused
    // is turning something on.
    EXPECT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    EXPECT_EQ(Nubo_VideoSetAntialiasing(1), -1);
    EXPECT_EQ(Nubo_VideoSetTextureFiltering(1), -1);
    EXPECT_EQ(Nubo_VideoSetGeometryCorrection(1), -1);
    EXPECT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
    EXPECT_EQ(Nubo_VideoUsesCpuRasterizer(), 1);
}

TEST_F(ConfigTest, GpuRendererFeatureMaskAndFailure) {
    // The mask 63 has its six lowest bits set. Querying it needs no InitPlatform call in the test.
    EXPECT_EQ(Nubo_VideoGetFeatureMask(), 63u);
    EXPECT_STREQ(Nubo_VideoGetRendererName(), "SDL GPU (vulkan)");
    EXPECT_EQ(Nubo_VideoUsesCpuRasterizer(), 0);
    // A failure at run time withdraws the features as well: the mask drops to 0 and new requests
    // are refused.
    GpuFail("test");
    EXPECT_EQ(Nubo_VideoGetFeatureMask(), 0u);
    EXPECT_EQ(Nubo_VideoSetInternalResolution(2), -1);
    EXPECT_EQ(Nubo_VideoSetStoredSwitch(1), -1);
    g_gpu_failure.failed = false; // let the teardown quit normally
}

TEST_F(ConfigTest, ScaledTargetFollowsTheSettings) {
    ASSERT_TRUE(InitPlatform());
    // Texture filtering alone makes a target of scale 1.
    ASSERT_EQ(Nubo_VideoSetTextureFiltering(1), 0);
    ASSERT_NE(g_gpu.scaled_target, nullptr);
    EXPECT_EQ(g_gpu.scaled_target_scale, 1);
    EXPECT_EQ(CountLog("internal resolution set to 1x (1024x512), geometry_correction=0"), 1);
    // Everything off at scale 1 releases it.
    ASSERT_EQ(Nubo_VideoSetTextureFiltering(0), 0);
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
    // Supersampling doubles the applied scale; the effective scale stays.
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    ASSERT_EQ(Nubo_VideoSetAntialiasing(1), 0);
    // The requested 2x is doubled by supersampling to 4, which is the size of the target. The
    // effective scale reports the 2 that the picture is shown at.
    EXPECT_EQ(g_render_config.applied_scale, 4u);
    EXPECT_EQ(g_gpu.scaled_target_scale, 4);
    EXPECT_EQ(Nubo_VideoGetEffectiveScale(), 2);
    // A failed creation keeps the previous scale and requests.
    g_gpu_faults.fail_texture = true;
    // The setter returns 0 although the new target could not be made. The failure shows when the
    // value is read back: the request is 2 again, not 3.
    EXPECT_EQ(Nubo_VideoSetInternalResolution(3), 0);
    g_gpu_faults.fail_texture = false;
    EXPECT_EQ(g_render_config.applied_scale, 4u);
    EXPECT_EQ(g_gpu.scaled_target_scale, 4);
    EXPECT_EQ(Nubo_VideoGetInternalResolution(), 2);
    ASSERT_EQ(Nubo_VideoSetAntialiasing(0), 0);
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    // With supersampling off, scale 1 and no switch on, nothing needs the scaled target any more.
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
}

// The supersampling resolve texture goes once supersampling is no longer
// requested, even when the scaled target stays (2x with supersampling is the
// same 4x target as 4x without).
TEST_F(ConfigTest, SupersamplingResolveIsReleasedWhenSupersamplingGoesOff) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    ASSERT_EQ(Nubo_VideoSetAntialiasing(1), 0);
    ASSERT_EQ(g_gpu.scaled_target_scale, 4);
    SDL_GPUTexture *target = g_gpu.scaled_target;
    // The region is the 320 x 240 display at 4x, 1280 x 960. Resolving supersampling halves each
    // side, which gives the 640 x 480 of the effective 2x.
    const VramRegion shown = PrepareDisplaySource(VramRegion{target, 0, 0, 320 * 4, 240 * 4});
    ASSERT_NE(g_gpu.display_downsample, nullptr);
    EXPECT_EQ(shown.texture, g_gpu.display_downsample);
    EXPECT_EQ(g_gpu.display_downsample_w, 640);
    EXPECT_EQ(g_gpu.display_downsample_h, 480);

    // Both requests are written directly and applied in one step. Through the setters the state
    // would pass through 8x (4x with supersampling) or 2x (2x without it), and the 4x target would
    // be replaced on the way.
    g_render_config.requested_scale = 4;
    g_render_config.supersampling = 0;
    ApplyPendingInternalRes();
    EXPECT_EQ(g_gpu.scaled_target, target) << "the 4x target stays";
    EXPECT_EQ(g_render_config.supersampling_applied, 0);
    EXPECT_EQ(g_gpu.display_downsample, nullptr);
    EXPECT_EQ(g_gpu.display_downsample_w, 0);
    EXPECT_EQ(g_gpu.display_downsample_h, 0);
    // Without supersampling the display copy is shown as it is.
    const VramRegion plain = PrepareDisplaySource(VramRegion{target, 0, 0, 320 * 4, 240 * 4});
    // The region now comes from the display copy, and asking for it must not create the resolve
    // texture again.
    EXPECT_EQ(plain.texture, g_gpu.display_copy);
    EXPECT_EQ(g_gpu.display_downsample, nullptr);
}

TEST_F(ConfigTest, FailedTargetClearsSwitchesWhenNothingCanBeMade) {
    ASSERT_TRUE(InitPlatform());
    g_gpu_faults.fail_texture = true;
    // At scale 1 the state stays as requested, without a target.
    EXPECT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
    // The switch counts as applied although its target could not be created. This attempt logs the
    // first of the two 1x failures counted below.
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
    EXPECT_EQ(g_render_config.geometry_correction_applied, 1);
    // Above 1 the scale falls back, scale 1 is tried for the switch, and when
    // that fails too the switch requests are cleared.
    EXPECT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    g_gpu_faults.fail_texture = false;
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
    // The setter returned 0, yet the scale is back at 1 and the switch is off, so callers must
    // read the values back to learn what they got.
    EXPECT_EQ(Nubo_VideoGetInternalResolution(), 1);
    EXPECT_EQ(Nubo_VideoGetGeometryCorrection(), 0);
    EXPECT_EQ(g_render_config.geometry_correction_applied, 0);
    EXPECT_EQ(CountLog("scaled VRAM texture creation failed (2x)"), 1);
    // One failure comes from turning the switch on at scale 1, the other from the fallback after
    // 2x failed.
    EXPECT_EQ(CountLog("scaled VRAM texture creation failed (1x)"), 2);
}

TEST_F(ConfigTest, RequestsWaitForTheDevice) {
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0); // before the start
    ASSERT_TRUE(InitPlatform());
    // Starting the platform does not apply the stored 2x by itself, so there is no target until
    // the display mode is set.
    EXPECT_EQ(g_gpu.scaled_target, nullptr);
    Draw_SetDisplayMode(0x01); // the geometry update applies pending settings
    EXPECT_EQ(g_gpu.scaled_target_scale, 2);
    EXPECT_EQ(g_render_config.applied_scale, 2u);
}

// --- captures and the HD picture ----------------------------------------------------------

TEST_F(ConfigTest, CaptureOfTheDisplayedPictureAtScale) {
    ASSERT_TRUE(InitPlatform());
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    Draw_SetDisplayMode(0x01); // 320 x 240
    Draw_SetDisplayStart(16, 8);
    // Multiplying by an odd number makes neighbouring pixels differ, so a shifted or wrongly
    // scaled capture shows up. The mask keeps bit 15 clear.
    std::vector<uint16_t> pattern(320 * 240);
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = (uint16_t)((i * 7919u) & 0x7FFF);
    // The upload starts at the display start (16, 8), so the capture must begin with the first
    // pixel of the pattern.
    RECT r = {16, 8, 320, 240};
    Draw_LoadImage(&r, pattern.data());
    int32_t w = 0, h = 0;
    uint8_t *rgb = CaptureScreen(&w, &h);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    int differences = 0;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t want[4];
            // At 2x each native pixel covers a 2 x 2 block: capture pixel (101, 51) comes from
            // native (50, 25), index 25 * 320 + 50 = 8050. The capture has three bytes per pixel,
            // so the alpha of the converted colour is not compared.
            Psx16ToRgba8(pattern[(size_t)(y / 2) * 320 + x / 2], want);
            differences += memcmp(rgb + ((size_t)y * w + x) * 3, want, 3) != 0;
        }
    // The caller owns the capture and releases it with free.
    free(rgb);
    EXPECT_EQ(differences, 0);
    // The display area must lie inside VRAM.
    Draw_SetDisplayStart(800, 8);
    // A display 320 wide starting at 800 would end at 1120, beyond the 1024 columns of VRAM.
    EXPECT_EQ(CaptureScreen(&w, &h), nullptr);
    Draw_SetDisplayStart(0, 0);
    // The start is valid again, so this refusal comes from the missing width pointer.
    EXPECT_EQ(CaptureScreen(nullptr, &h), nullptr);
}

TEST_F(ConfigTest, HdPictureRegistrationAndComposition) {
    ASSERT_TRUE(InitPlatform());
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/kvhdXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bmp = std::string(dir) + "/hd.bmp";
    SDL_Surface *image = SDL_CreateSurface(640, 480, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(image, nullptr);
    SDL_FillSurfaceRect(image, nullptr, SDL_MapSurfaceRGBA(image, 10, 20, 30, 255));
    ASSERT_TRUE(SDL_SaveBMP(image, bmp.c_str()));
    SDL_DestroySurface(image);
    std::vector<uint8_t> reference(320 * 240 * 3, 7);
    const std::string long_path(4096, 'a');
    struct Case {
        const char *path;
        bool with_reference;
        int32_t a, b, c, d, result;
    };
    // Results: 1 registers the picture, 0 means there is no picture to use and -1 refuses the
    // arguments. A file that does not exist counts as 0, not as an error. The successful cases
    // come last, so that the picture is registered for the composition below.
    const Case cases[] = {
        {nullptr, true, 320, 240, 0, 0, 0},        {bmp.c_str(), false, 320, 240, 0, 0, 0},
        {bmp.c_str(), true, 0, 240, 0, 0, -1},     {bmp.c_str(), true, 1025, 240, 0, 0, -1},
        {bmp.c_str(), true, 320, 513, 0, 0, -1},   {bmp.c_str(), true, 320, 240, -1, 0, -1},
        {bmp.c_str(), true, 320, 240, 200, 73, -1}, {long_path.c_str(), true, 320, 240, 0, 0, -1},
        {"/nonexistent/hd.bmp", true, 320, 240, 0, 0, 0}, {bmp.c_str(), true, 320, 240, 0, 0, 1},
        {bmp.c_str(), true, 320, 240, 0, 0, 1}, // the same again
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetHdPicture(c.path, c.with_reference ? reference.data() : nullptr, c.a, c.b, c.c, c.d), c.result)
            << (c.path ? std::string(c.path).substr(0, 40) : "null") << " " << c.a << " " << c.b << " " << c.c;
    ASSERT_TRUE(HdPictureRegistered());

    Draw_SetDisplayMode(0x11); // 24-bit, 320 x 240
    std::vector<uint8_t> shown = reference;
    // The shown picture equals the reference at each pixel, so the composition shows the HD image,
    // here twice the display size.
    SDL_Surface *out = ComposeHdPicture(shown.data());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->w, 640);
    EXPECT_EQ(out->h, 480);
    Uint8 r, g, b, a;
    ASSERT_TRUE(SDL_ReadSurfacePixel(out, 101, 51, &r, &g, &b, &a));
    EXPECT_EQ(r, 10);
    // One displayed pixel differs from the reference: a 2 x 2 block of it.
    shown[(25 * 320 + 50) * 3 + 0] = 200;
    out = ComposeHdPicture(shown.data());
    ASSERT_NE(out, nullptr);
    // Native pixel (50, 25) differs, so the block from (100, 50) to (101, 51) takes the displayed
    // colour (200, 7, 7). The neighbour at (102, 50) keeps the HD image's red of 10.
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            ASSERT_TRUE(SDL_ReadSurfacePixel(out, 100 + dx, 50 + dy, &r, &g, &b, &a));
            EXPECT_EQ(r, 200);
            EXPECT_EQ(g, 7);
            EXPECT_EQ(a, 255);
        }
    ASSERT_TRUE(SDL_ReadSurfacePixel(out, 102, 50, &r, &g, &b, &a));
    EXPECT_EQ(r, 10);
    // Another display size: nothing to compose.
    Draw_SetDisplayMode(0x12);
    // Word 0x12 selects a width of 512, which no longer matches the 320 x 240 reference.
    EXPECT_EQ(ComposeHdPicture(shown.data()), nullptr);
    // Registration without a path drops the picture.
    EXPECT_EQ(SetHdPicture(nullptr, nullptr, 0, 0, 0, 0), 0);
    EXPECT_FALSE(HdPictureRegistered());
    // The file goes first, because rmdir removes only an empty directory.
    remove(bmp.c_str());
    rmdir(dir);
}

// --- drawing at the internal scale -----------------------------------------------------------

struct Scene {
    // Vertices and indices grow together: each shape appends its corners and then indices that
    // refer to them, in the order in which the shapes are to be drawn.
    std::vector<PsxVertex> vertices;
    std::vector<uint32_t> indices;

    void Vertex(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        PsxVertex v = {};
        v.x = (int16_t)x;
        v.y = (int16_t)y;
        v.page_attr = PAGE_ATTR_UNTEXTURED;
        v.clut = 0xFFFF;
        v.r = r, v.g = g, v.b = b, v.a = a;
        v.window[0] = v.window[1] = 0xFF;
        v.precise_depth = -1.0f;
        // The clamp limits are the ends of the signed 16-bit range, so they do not restrict these
        // vertices.
        v.clamp[0] = v.clamp[1] = -32768.0f;
        v.clamp[2] = v.clamp[3] = 32767.0f;
        vertices.push_back(v);
    }
    void Rect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        // The base index is taken before the corners are added. A second rectangle starts at n = 4
        // and appends 4, 5, 6 and 5, 6, 7: two triangles sharing the diagonal.
        uint32_t n = (uint32_t)vertices.size();
        Vertex(x, y, r, g, b, a);
        Vertex(x + w, y, r, g, b, a);
        Vertex(x, y + h, r, g, b, a);
        Vertex(x + w, y + h, r, g, b, a);
        indices.insert(indices.end(), {n, n + 1, n + 2, n + 1, n + 2, n + 3});
    }
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint8_t r, uint8_t g, uint8_t b) {
        uint32_t n = (uint32_t)vertices.size();
        Vertex(x0, y0, r, g, b, 255);
        Vertex(x1, y1, r, g, b, 255);
        Vertex(x2, y2, r, g, b, 255);
        indices.insert(indices.end(), {n, n + 1, n + 2});
    }
};

void UploadScene(const Scene &s) {
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    ASSERT_NE(cb, nullptr);
    uint8_t *map = (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, g_gpu.batch_upload, true);
    ASSERT_NE(map, nullptr);
    memcpy(map, s.vertices.data(), s.vertices.size() * sizeof(PsxVertex));
    // One transfer buffer holds both parts, with the indices starting at GPU_VERTEX_BUFFER_BYTES.
    // The vertices must therefore fit in that many bytes, or the indices would overwrite their
    // end.
    memcpy(map + GPU_VERTEX_BUFFER_BYTES, s.indices.data(), s.indices.size() * 4);
    SDL_UnmapGPUTransferBuffer(g_video.device, g_gpu.batch_upload);
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTransferBufferLocation from = {g_gpu.batch_upload, 0};
    SDL_GPUBufferRegion to = {g_gpu.vertex_buffer, 0, (Uint32)(s.vertices.size() * sizeof(PsxVertex))};
    // The last argument lets SDL cycle the buffer: if earlier draws still use it, they keep their
    // data and this upload goes to fresh storage.
    SDL_UploadToGPUBuffer(cp, &from, &to, true);
    SDL_GPUTransferBufferLocation ifrom = {g_gpu.batch_upload, GPU_VERTEX_BUFFER_BYTES};
    SDL_GPUBufferRegion ito = {g_gpu.index_buffer, 0, (Uint32)(s.indices.size() * 4)};
    SDL_UploadToGPUBuffer(cp, &ifrom, &ito, true);
    // The copy pass must end before drawing starts, since SDL does not allow a render pass to
    // begin inside it.
    SDL_EndGPUCopyPass(cp);
}

// Draws the scene into the native texture and, when it exists, the scaled target.
void DrawScene(const Scene &s) {
    UploadScene(s);
    for (int32_t pass = 0; pass < (g_gpu.scaled_target ? 2 : 1); pass++) {
        const uint32_t scale = pass ? (uint32_t)g_gpu.scaled_target_scale : 1;
        PassRunParams run = {};
        // Both passes use the same vertices in native coordinates. The scaling comes from these
        // run parameters, with pass 1 meaning the scaled target.
        BuildPassWidescreenParams(&run, pass, 0, scale);
        const uint32_t end = (uint32_t)s.indices.size();
        BatchPass p = {};
        p.target = pass ? g_gpu.scaled_target : g_gpu.native_vram;
        p.pass_flag = pass;
        p.scale = scale;
        p.vertices = s.vertices.data();
        p.indices = s.indices.data();
        p.index_count = end;
        p.run_count = 1;
        // The batch holds pointers to this local, to the run and to the scene's vectors, so they
        // have to stay alive until DrawBatchRuns returns.
        p.run_ends = &end;
        p.runs = &run;
        p.ratio_flag = 1;
        ASSERT_TRUE(DrawBatchRuns(&p));
    }
}

TEST_F(ConfigTest, ScaledDrawingMatchesNativeVram) {
    ASSERT_TRUE(InitPlatform());
    Draw_ResetGpu();
    for (int32_t scale : {2, 4}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(Nubo_VideoSetInternalResolution(scale), 0);
        ASSERT_EQ(g_gpu.scaled_target_scale, scale);
        RECT whole = {0, 0, 1024, 512};
        // Clears the whole VRAM in each round, so that shapes from the previous scale cannot hide
        // a missing draw.
        Draw_ClearImage(&whole, 0x10, 0x20, 0x30);
        std::vector<uint16_t> tile(32 * 32);
        for (size_t i = 0; i < tile.size(); i++)
            tile[i] = (uint16_t)(i * 40503u);
        RECT up = {300, 20, 32, 32};
        Draw_LoadImage(&up, tile.data());
        RECT mv = {300, 20, 32, 32};
        // Source and destination overlap: the tile covers x 300-331 and y 20-51 and moves to x
        // 310-341 and y 30-61. Both textures must resolve the overlap in the same way.
        Draw_MoveImage(&mv, 310, 30);
        Scene rects;
        rects.Rect(10, 10, 40, 30, 248, 0, 0);
        rects.Rect(60, 12, 17, 9, 0, 248, 8);
        rects.Rect(30, 20, 40, 20, 0, 0, 248, 128); // semi-transparent over both
        DrawScene(rects);
        std::vector<uint16_t> native(1024 * 512);
        // This reads the native texture, while CaptureVram below reads the scaled target, so the
        // two results of the same commands can be compared.
        Draw_StoreImage(&whole, native.data());
        int32_t w = 0, h = 0;
        uint8_t *scaled = CaptureVram(&w, &h);
        ASSERT_NE(scaled, nullptr);
        ASSERT_EQ(w, 1024 * scale);
        int differences = 0;
        // The compared corner of 360 x 80 native pixels contains the three rectangles and both
        // copies of the tile. Each scaled pixel is compared with the native pixel it falls in and
        // must match exactly.
        for (int32_t y = 0; y < 80 * scale; y++)
            for (int32_t x = 0; x < 360 * scale; x++)
                differences +=
                    native[(size_t)(y / scale) * 1024 + x / scale] != Rgba8ToPsx16(scaled + ((size_t)y * w + x) * 4);
        EXPECT_EQ(differences, 0);

        // Polygons: every box of scale x scale target pixels averages to the
        // native pixel, except along the edges.
        Scene tris;
        tris.Triangle(400, 100, 480, 110, 420, 190, 200, 40, 40);
        tris.Triangle(500, 100, 560, 180, 470, 170, 40, 200, 90);
        DrawScene(tris);
        Draw_StoreImage(&whole, native.data());
        free(scaled);
        scaled = CaptureVram(&w, &h);
        ASSERT_NE(scaled, nullptr);
        int far_off = 0, inside = 0;
        for (int32_t y = 90; y < 200; y++)
            for (int32_t x = 390; x < 570; x++) {
                // Sums each channel over the box that one native pixel covers, 16 samples at scale
                // 4, so that dividing by scale * scale gives the average.
                int sum[3] = {0, 0, 0};
                for (int32_t dy = 0; dy < scale; dy++)
                    for (int32_t dx = 0; dx < scale; dx++)
                        for (int c = 0; c < 3; c++)
                            sum[c] += scaled[((size_t)(y * scale + dy) * w + x * scale + dx) * 4 + c];
                uint8_t want[4];
                Psx16ToRgba8(native[(size_t)y * 1024 + x], want);
                int worst = 0;
                for (int c = 0; c < 3; c++)
                    worst = std::max(worst, abs(sum[c] / (scale * scale) - want[c]));
                // A channel may be off by up to 8, about one step of a 5-bit colour.
                far_off += worst > 8;
                // Counts covered pixels by colour: one triangle has red 200 and the other green
                // 200, while the background has 16 and 32. The triangles cover about 3500 + 3300
                // pixels, so the lower bound of 5000 catches a drawing that left both textures
                // empty and equal.
                inside += want[0] > 100 || want[1] > 100;
            }
        free(scaled);
        // Only edge pixels may differ: well under the triangles' perimeter.
        EXPECT_LT(far_off, 700) << "of " << inside << " covered pixels";
        EXPECT_GT(inside, 5000);
    }
    EXPECT_FALSE(g_gpu_failure.failed);
}

} // namespace
