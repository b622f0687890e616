// The present pass in a real window (X server, software Vulkan): a scene set
// up with GP1 display settings is shown fitted 4:3, the captured picture and
// an X screenshot of the window match the displayed VRAM area, GP1 05h flips
// the shown buffer, the full-VRAM view and a disabled display, and the
// run-time switch between the GPU and the CPU rasterizer keeps VRAM.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "nubo/gpu_backend.h"
#include "nubo/pad.h"
#include "nubo/pgxp.h"
#include "platform/hostpad.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/video_config.h"
#include "x_screenshot.h"


namespace {

// These tests load a known pattern of coloured blocks into VRAM, present it in a real window and
// compare X screenshots, captured pictures, log lines and pacing data with values computed from
// the same pattern. The fixture starts the video once, so its tests share one window, one GPU
// device and one VRAM scene. A test that changes the scene, the window size or the log output
// therefore puts it back at its end, usually closing with a check that buffer 0 is shown again.
// PresentAndShoot drives most of them: it presents, waits, takes a screenshot and tries again
// until the picture has arrived. The last test needs no window and checks only the colour
// conversion.
constexpr int kW = 320, kH = 240;

// A 16-bit console pixel of a pattern: 8 x 6 blocks of 40 x 40 pixels, each
// block its own colour, and a different set of colours for the second buffer.
std::vector<uint8_t> Reply(int32_t port) {
    // The bytes are copied into a vector, so a result already taken does not change with later pad
    // samples.
    const uint8_t *r = Nubo_PadSlotReply(port);
    return std::vector<uint8_t>(r, r + NUBO_PAD_REPLY_BYTES);
}

// Example: Pattern(100, 100, 1) lies in block (2, 2), so r = 8 + 3 = 11, g = 10 + 2 = 12, b = 4 +
// 7 + 11 = 22 and the word is 0x598B. Buffer 1 shifts red by 3 and blue by 11 modulo 32, so a flip
// changes the colour of every block. Bit 15 stays clear.
uint16_t Pattern(int x, int y, int buffer) {
    const int bx = x / 40, by = y / 40;
    const int r = (bx * 4 + buffer * 3) & 31, g = (by * 5 + 2) & 31, b = (bx * by + 7 + buffer * 11) & 31;
    return (uint16_t)(r | (g << 5) | (b << 10));
}

// Expected colours go through Psx16ToRgba8, so the widening from 5 to 8 bits is not repeated here;
// PresentConversion checks that function by itself. The alpha byte is dropped.
void Rgb(uint16_t pixel, uint8_t out[3]) {
    uint8_t rgba[4];
    Psx16ToRgba8(pixel, rgba);
    memcpy(out, rgba, 3);
}

// Compares red, green and blue only, each with a tolerance of 2: 200 against 202 passes, 200
// against 203 does not.
bool Near(const uint8_t *a, const uint8_t *b) {
    for (int i = 0; i < 3; i++)
        if (abs((int)a[i] - (int)b[i]) > 2)
            return false;
    return true;
}

// The number of sampled console pixels whose window pixel (at the centre of
// its area in the 4:3 viewport) differs from the pattern.
int Mismatches(const Screenshot &s, int buffer) {
    // Samples start at 5 and step by 10, so a 40-pixel block is hit at 5, 15, 25 and 35 and never
    // on its edge, where scaling could mix two colours. That makes 32 x 24 = 768 samples.
    int bad = 0;
    // The scales assume that the picture fills the whole window, which holds only for a 4:3
    // window. At 1280 x 960 both are 4, so console x = 5 is read at window x = (int)(5.5 * 4) =
    // 22.
    const double sx = (double)s.w / kW, sy = (double)s.h / kH;
    for (int y = 5; y < kH; y += 10)
        for (int x = 5; x < kW; x += 10) {
            uint8_t want[3];
            Rgb(Pattern(x, y, buffer), want);
            const int wx = (int)((x + 0.5) * sx), wy = (int)((y + 0.5) * sy);
            if (!Near(s.At(wx, wy), want))
                bad++;
        }
    return bad;
}

// Presents until the X server shows the wanted buffer (the software swapchain
// reaches the server a little later); the last screenshot.
Screenshot PresentAndShoot(int buffer) {
    Screenshot s;
    // At most 40 presents with 25 ms after each, so about a second at least before it gives up.
    // Giving up is not reported: the last screenshot comes back whether or not it matches, and the
    // caller has to check it.
    for (int attempt = 0; attempt < 40; attempt++) {
        PresentDisplayedFrame();
        SDL_Delay(25);
        s = Shoot(g_video.window);
        if (s.ok && buffer >= 0 && Mismatches(s, buffer) == 0)
            break;
        // A negative buffer means there is no pattern to wait for. The fourth present is then the
        // earliest one accepted, which gives older pictures time to leave the swapchain.
        if (s.ok && buffer < 0 && attempt >= 3)
            break;
    }
    return s;
}

// The second counter rises only when both the command buffer and the render pass are set, so equal
// counters mean that no call came without a pass.
int g_overlay_calls, g_overlay_with_pass;
void Overlay(SDL_GPUCommandBuffer *cb, SDL_GPURenderPass *pass) {
    g_overlay_calls++;
    g_overlay_with_pass += cb && pass;
}

// Set-up and tear-down run once for the whole suite, not per test, so what one test leaves in
// VRAM, the window or the video settings is what the next one starts from.
struct PresentWindowTest : ::testing::Test {
    static void SetUpTestSuite() {
        // Removed before the video starts, so that a value inherited from the shell cannot make
        // the run headless; the tests need g_video.window.
        unsetenv("NUBO_HEADLESS");
        VideoResetForTest();
        Nubo_VideoSetOverlayHook(Overlay);
        // The scene: 320 x 240 NTSC with the standard ranges, two buffers.
        Draw_ResetGpu();
        ASSERT_TRUE(g_video.started);
        ASSERT_NE(g_video.device, nullptr);
        Draw_SetDisplayMode(0x01);
        // The ranges give the picture size: 3168 - 608 = 2560 video clocks at 8 clocks a pixel are
        // 320 pixels, and 256 - 16 = 240 lines.
        Draw_SetHorizontalRange(608, 3168);
        Draw_SetVerticalRange(16, 256);
        std::vector<uint16_t> pixels((size_t)kW * kH);
        for (int buffer = 0; buffer < 2; buffer++) {
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++)
                    pixels[(size_t)y * kW + x] = Pattern(x, y, buffer);
            const RECT r = {0, (int16_t)(buffer * 256), kW, kH};
            Draw_LoadImage(&r, pixels.data());
        }
        Draw_SetDisplayStart(0, 0);
        Draw_SetDisplayEnable(1);
    }
    static void TearDownTestSuite() {
        Nubo_VideoSetOverlayHook(nullptr);
        QuitPlatform();
    }
};

TEST_F(PresentWindowTest, DisplayAreaShownFittedAtFourThirds) {
    ASSERT_TRUE(g_video.swapchain_claimed) << "needs an X server";
    EXPECT_FLOAT_EQ(Nubo_VideoGetDisplayAspect(), 4.0f / 3.0f);
    // The displayed picture as captured equals the display area of VRAM.
    int w = 0, h = 0;
    // The capture has the console's size, not the window's, with three bytes a pixel. The caller
    // owns it and releases it with free().
    uint8_t *picture = CaptureDisplayedPicture(&w, &h);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    int differ = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint8_t want[3];
            Rgb(Pattern(x, y, 0), want);
            // The captured picture must match exactly, without the tolerance that Near allows for
            // a screenshot.
            differ += memcmp(picture + ((size_t)y * kW + x) * 3, want, 3) != 0;
        }
    free(picture);
    EXPECT_EQ(differ, 0);

    // Cleared just before presenting, so the counts below cover only the presents of this test.
    g_overlay_calls = g_overlay_with_pass = 0;
    const Screenshot s = PresentAndShoot(0);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.w * 3, s.h * 4) << "the window is 4:3, so the picture fills it";
    EXPECT_EQ(Mismatches(s, 0), 0);
    EXPECT_GT(g_overlay_calls, 0);
    EXPECT_EQ(g_overlay_with_pass, g_overlay_calls) << "the overlay draws inside the swapchain pass";
    PacingView v;
    PacingGetView(&v);
    EXPECT_TRUE(v.present_done);
}

TEST_F(PresentWindowTest, DisplayStartFlipsTheShownBuffer) {
    Draw_SetDisplayStart(0, 256);
    Screenshot s = PresentAndShoot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Mismatches(s, 1), 0);
    int w = 0, h = 0;
    uint8_t *picture = CaptureDisplayedPicture(&w, &h);
    ASSERT_NE(picture, nullptr);
    uint8_t want[3];
    Rgb(Pattern(100, 100, 1), want);
    // One pixel is enough to tell the buffers apart: at (100, 100) red is 11 and blue 22 in buffer
    // 1, against 8 and 11 in buffer 0. Its offset in the capture is (100 * 320 + 100) * 3 = 96300.
    EXPECT_EQ(memcmp(picture + ((size_t)100 * kW + 100) * 3, want, 3), 0);
    free(picture);
    Draw_SetDisplayStart(0, 0);
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
}

TEST_F(PresentWindowTest, FullVramViewAndDisabledDisplay) {
    // The whole VRAM at 2:1 in a 4:3 window: black bands above and below.
    PresentToggleFullVramView();
    Screenshot s = PresentAndShoot(-1);
    ASSERT_TRUE(s.ok);
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_TRUE(Near(s.At(s.w / 2, s.h / 16), black)) << "band above the 2:1 picture";
    // In a 1280 x 960 window the 2:1 picture is 640 high, so it starts at line (960 - 640) / 2 =
    // 160, and the sample at 960 / 16 = 60 lies in the band. The scale is 1280 / 1024 = 1.25, so
    // VRAM (5, 5) is read at (6, 166).
    const int top = (s.h - s.w / 2) / 2;
    uint8_t want[3];
    Rgb(Pattern(5, 5, 0), want);
    const double scale = (double)s.w / 1024;
    EXPECT_TRUE(Near(s.At((int)(5.5 * scale), top + (int)(5.5 * scale)), want)) << "VRAM (5, 5) at the picture's corner";
    PresentToggleFullVramView();

    // The centre of the window falls in block (4, 3), which is not black in buffer 0, so a black
    // pixel there shows that the picture is really gone.
    Draw_SetDisplayEnable(0);
    s = PresentAndShoot(-1);
    EXPECT_TRUE(Near(s.At(s.w / 2, s.h / 2), black)) << "a disabled display is a clear pass";
    Draw_SetDisplayEnable(1);
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
}

TEST_F(PresentWindowTest, RunTimeSwitchToTheCpuRasterizerKeepsVram) {
    // The CPU rasterizer takes over only when it is allowed and no enhancement is on, so the
    // internal resolution goes to 1 first. Which rasterizer is in use is asked only after a
    // present.
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    Nubo_VideoAllowCpuRasterizer(1);
    Screenshot s = PresentAndShoot(0);
    EXPECT_EQ(Nubo_VideoUsesCpuRasterizer(), 1) << "every enhancement is plain";
    EXPECT_EQ(Mismatches(s, 0), 0) << "the picture is unchanged";
    const uint16_t *vram = Software_GetVram();
    int differ = 0;
    // The CPU rasterizer's VRAM is read directly, 1024 words a row, with buffer 1 again 256 rows
    // down. Both buffers are compared word for word, so the one not shown has to survive the
    // switch too.
    for (int buffer = 0; buffer < 2; buffer++)
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                differ += vram[(size_t)(y + buffer * 256) * 1024 + x] != Pattern(x, y, buffer);
    EXPECT_EQ(differ, 0) << "VRAM moved to the CPU rasterizer exactly";

    // Drawing now goes to the CPU rasterizer; a fill shows after switching back.
    const RECT fill = {0, 0, 40, 40};
    // The fill takes 8-bit colours: red 0xF8 becomes 31 in five bits, the word 0x001F expected
    // below after the read-back.
    Draw_ClearImage(&fill, 0xF8, 0x00, 0x00);
    ASSERT_EQ(Nubo_VideoSetInternalResolution(2), 0);
    PresentDisplayedFrame();
    EXPECT_EQ(Nubo_VideoUsesCpuRasterizer(), 0) << "an enhancement switches back to the GPU";
    std::vector<uint16_t> back((size_t)kW * kH);
    const RECT whole = {0, 0, kW, kH};
    Draw_StoreImage(&whole, back.data());
    EXPECT_EQ(back[(size_t)10 * kW + 10], 0x001F) << "the CPU rasterizer's fill came back";
    differ = 0;
    // The first 40 rows are left out because the filled block lies in them; the rows below must
    // still hold the pattern after the trip to the CPU rasterizer and back.
    for (int y = 40; y < kH; y++)
        for (int x = 0; x < kW; x++)
            differ += back[(size_t)y * kW + x] != Pattern(x, y, 0);
    EXPECT_EQ(differ, 0);
    // Put the scene back for the other tests.
    const RECT block = {0, 0, 40, 40};
    std::vector<uint16_t> original(40 * 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            original[(size_t)y * 40 + x] = Pattern(x, y, 0);
    Draw_LoadImage(&block, original.data());
    // The permission goes before the resolution returns to 1. In the other order every setting
    // would be plain again with the CPU rasterizer still allowed, the very state that chose it at
    // the start of this test.
    Nubo_VideoAllowCpuRasterizer(0);
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
}

TEST_F(PresentWindowTest, TwentyFourBitDisplayReadBack) {
    // Rows of 480 16-bit words hold 320 pixels of three bytes each.
    auto byte = [](int i, int y) { return (uint8_t)((i / 3 / 40) * 60 + (i % 3) * 70 + (y / 40) * 20); };
    std::vector<uint16_t> words((size_t)480 * kH);
    // Two bytes go into each word, the low byte first. Row 0 starts with the bytes 0, 70, 140, 0,
    // 70, 140, which become the words 0x4600, 0x008C and 0x8C46, so every second pixel starts in
    // the middle of a word.
    for (int y = 0; y < kH; y++)
        for (int i = 0; i < 960; i += 2)
            words[(size_t)y * 480 + i / 2] = (uint16_t)(byte(i, y) | (byte(i + 1, y) << 8));
    const RECT r = {0, 0, 480, kH};
    Draw_LoadImage(&r, words.data());
    Draw_SetDisplayMode(0x11);
    Screenshot s;
    int bad = 0;
    // PresentAndShoot knows only the 16-bit pattern, so it is called with -1 and the comparison
    // and the retries are done here. The count starts again at each attempt; only the last one is
    // judged.
    for (int attempt = 0; attempt < 40; attempt++) {
        s = PresentAndShoot(-1);
        ASSERT_TRUE(s.ok);
        bad = 0;
        for (int y = 5; y < kH; y += 10)
            for (int x = 5; x < kW; x += 10) {
                const uint8_t want[3] = {byte(3 * x, y), byte(3 * x + 1, y), byte(3 * x + 2, y)};
                bad += !Near(s.At((int)((x + 0.5) * s.w / kW), (int)((y + 0.5) * s.h / kH)), want);
            }
        if (bad == 0)
            break;
    }
    EXPECT_EQ(bad, 0) << "the 24-bit picture is read back and drawn from its own texture";

    // An HD replacement picture registered for exactly this picture is shown in its place.
    std::vector<uint8_t> reference((size_t)kW * kH * 3);
    // The reference holds the displayed bytes without padding, 320 * 3 = 960 a row, the same bytes
    // that were packed into VRAM above.
    for (int y = 0; y < kH; y++)
        for (int i = 0; i < kW * 3; i++)
            reference[(size_t)y * kW * 3 + i] = byte(i, y);
    char path[] = "/tmp/kv-hd-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for a unique name only; the descriptor is closed because SDL_SaveBMP opens
    // the path itself.
    close(fd);
    SDL_Surface *hd = SDL_CreateSurface(2 * kW, 2 * kH, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(hd, nullptr);
    SDL_FillSurfaceRect(hd, nullptr, SDL_MapSurfaceRGBA(hd, 0, 200, 0, 255));
    ASSERT_TRUE(SDL_SaveBMP(hd, path));
    SDL_DestroySurface(hd);
    ASSERT_EQ(SetHdPicture(path, reference.data(), kW, kH, 0, 0), 1);
    const uint8_t green[3] = {0, 200, 0};
    for (int attempt = 0; attempt < 40; attempt++) {
        s = PresentAndShoot(-1);
        if (Near(s.At(s.w / 3, s.h / 3), green))
            break;
    }
    EXPECT_TRUE(Near(s.At(s.w / 3, s.h / 3), green));
    // A point next to the far corner shows that the 640 x 480 replacement is scaled to the whole
    // picture, not just drawn over part of it.
    EXPECT_TRUE(Near(s.At(s.w - 3, s.h - 3), green));
    SetHdPicture(nullptr, nullptr, 0, 0, 0, 0);
    remove(path);
    // Put the 16-bit scene back.
    Draw_SetDisplayMode(0x01);
    std::vector<uint16_t> pixels((size_t)480 * kH, 0);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            pixels[(size_t)y * 480 + x] = Pattern(x, y, 0);
    Draw_LoadImage(&r, pixels.data());
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
}

// In a 1000 x 600 window the 4:3 picture is 600 * 4 / 3 = 800 wide, which leaves a bar of 100
// pixels on each side.
TEST_F(PresentWindowTest, ResizedWindowIsClaimedAgainAndLetterboxed) {
    SDL_SetWindowSize(g_video.window, 1000, 600);
    SDL_SyncWindow(g_video.window);
    const uint8_t black[3] = {0, 0, 0};
    Screenshot s;
    // The new size and the bar can reach the X server some presents late, so both are waited for.
    // The checks after the loop repeat the conditions because it may also end by running out of
    // attempts.
    for (int attempt = 0; attempt < 40; attempt++) {
        s = PresentAndShoot(-1);
        if (s.ok && s.w == 1000 && s.h == 600 && Near(s.At(50, 300), black))
            break;
    }
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.w, 1000);
    ASSERT_EQ(s.h, 600);
    EXPECT_TRUE(g_video.swapchain_claimed);
    EXPECT_TRUE(Near(s.At(50, 300), black)) << "bar left of the 800 x 600 picture";
    EXPECT_TRUE(Near(s.At(950, 300), black)) << "bar right of it";
    int bad = 0;
    for (int y = 5; y < kH; y += 10)
        for (int x = 5; x < kW; x += 10) {
            uint8_t want[3];
            Rgb(Pattern(x, y, 0), want);
            // Mismatches cannot be used while there are bars, so the mapping is written out: the
            // scale is 600 / 240 = 2.5 and the offset 100. Console (5, 5) is read at (113, 13).
            bad += !Near(s.At(100 + (int)((x + 0.5) * 2.5), (int)((y + 0.5) * 2.5)), want);
        }
    EXPECT_EQ(bad, 0) << "the picture is 800 x 600 from x = 100";
    // Later tests rely on this size; the aspect trace, for one, is expected to name 1280x960.
    SDL_SetWindowSize(g_video.window, 1280, 960);
    SDL_SyncWindow(g_video.window);
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
}

// Log messages collected while CaptureLog is installed. A test clears the list first and puts
// SDL's default output function back when it is done.
std::vector<std::string> g_lines;
void CaptureLog(void *, int, SDL_LogPriority, const char *message) { g_lines.push_back(message); }
// Counts the messages that contain the text, not its occurrences: a message holding it twice
// counts once.
int Count(const char *text) {
    int n = 0;
    for (const std::string &l : g_lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// A lost swapchain whose claim fails at one present is claimed again at the
// next, without a resize; the failure is logged once per run of failures.
TEST_F(PresentWindowTest, FailedClaimIsRetriedAtTheNextPresent) {
    Screenshot s = PresentAndShoot(0);
    ASSERT_EQ(Mismatches(s, 0), 0);
    g_lines.clear();
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    // The second run shows that a successful claim arms the message again: the two failed presents
    // of each run add one line, so the total is 1 after the first run and 2 after the second.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        // The window is released and the flag cleared by hand, which puts the video in the state
        // of a lost swapchain without resizing anything.
        SDL_ReleaseWindowFromGPUDevice(g_video.device, g_video.window);
        g_video.swapchain_claimed = false;
        g_gpu_faults.fail_claim = true;
        PresentDisplayedFrame();
        PresentDisplayedFrame();
        EXPECT_FALSE(g_video.swapchain_claimed);
        EXPECT_EQ(Count("could not recreate window swapchain: injected claim failure"), run + 1);
        g_gpu_faults.fail_claim = false;
        PresentDisplayedFrame();
        EXPECT_TRUE(g_video.swapchain_claimed) << "claimed again at the next present";
    }
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0) << "the picture is shown again";
    // A claim that failed and was retried must not be recorded as a failure of the GPU.
    EXPECT_FALSE(g_gpu_failure.failed);
}

TEST_F(PresentWindowTest, DeferredPresentsPacedByTheLimiterWithAFrameLog) {
    char path[] = "/tmp/kv-frame-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FrameStatsConfigure(nullptr, path);
    ASSERT_EQ(Nubo_VideoSetPacingMode(2), 0);
    PacingConfigureDeferred(nullptr);
    const uint32_t presents = PacingPresentCount();
    const uint64_t t0 = SDL_GetTicksNS();
    // VSync(0) only marks a present, and the next step carries it out. The first step finds none
    // to run, so 12 steps give 11 presents and leave the twelfth pending.
    for (int i = 0; i < 12; i++) {
        PlatformBackend_VSync(0);
        EXPECT_TRUE([] { PacingView v; PacingGetView(&v); return v.present_pending; }()) << "marked at VSync(0)";
    }
    const double elapsed_ms = (double)(SDL_GetTicksNS() - t0) / 1e6;
    EXPECT_EQ(PacingPresentCount() - presents, 11u) << "each step ran the previous step's present";
    // A loose lower bound, 8 * 16.7 = 133.6 ms, where eleven full intervals would take about 184
    // ms.
    EXPECT_GT(elapsed_ms, 8 * 16.7) << "the limiter paced the steps";
    FrameStatsConfigure(nullptr, nullptr);
    FILE *f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int lines = 0, waited = 0;
    double interval_sum = 0;
    ASSERT_TRUE(fgets(line, sizeof line, f));
    EXPECT_EQ(line[0], '#');
    while (fgets(line, sizeof line, f)) {
        double present, interval, work, call, wait, after;
        unsigned passes;
        int midpoint;
        // A line must give all eight fields; fewer conversions mean that the format of the log has
        // changed. The header line was read before the loop.
        ASSERT_EQ(sscanf(line, "%lf %lf %lf %lf %lf %u %lf %d", &present, &interval, &work, &call, &wait, &passes,
                         &after, &midpoint), 8) << line;
        lines++;
        interval_sum += interval;
        waited += after > 0.0;
        EXPECT_EQ(midpoint, 0);
    }
    fclose(f);
    remove(path);
    // Eleven presents less the first, which has no earlier present to measure an interval from,
    // give ten lines.
    EXPECT_EQ(lines, 10) << "the first present writes no line";
    EXPECT_GT(interval_sum / lines, 8.0);
    // The limiter aims at one NTSC field a step (16,717.56 us); how close the
    // presents come to it depends on the machine's load, so only the aim is checked.
    NuboFrameTiming timing;
    Nubo_VideoGetFrameTiming(&timing);
    EXPECT_NEAR(timing.target_ms, 16.71756233450527, 1e-9);
    EXPECT_EQ(timing.driver_vsync, 0);
    EXPECT_EQ(waited, lines) << "deferred presents waited after their VSync(0)";
    // Runs the present that the last step left pending, so it does not fall into the next test.
    PresentPendingFrame();
}

TEST_F(PresentWindowTest, WindowAndDisplayEventsReachPresentation) {
    const SDL_WindowID id = SDL_GetWindowID(g_video.window);
    SDL_Event e = {};
    // The event names the window but carries no size, as its data fields stay zero. The size the
    // pad code reports must still equal the one SDL gives for the window.
    e.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    e.window.windowID = id;
    SDL_PushEvent(&e);
    RemoveGamepad();
    int32_t w = 0, h = 0;
    HostPadWindowPixelSize(&w, &h);
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(g_video.window, &pw, &ph);
    EXPECT_EQ(w, pw);
    EXPECT_EQ(h, ph);

    // A display change restarts the timing and chooses the vertical sync again.
    const uint32_t before = ConfigureVSyncCalls();
    // SDL_Event is a union, so it is cleared before the display fields are set; otherwise values
    // of the window event would remain in it.
    e = {};
    e.type = SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED;
    e.display.displayID = SDL_GetPrimaryDisplay();
    SDL_PushEvent(&e);
    RemoveGamepad();
    // The new choice of vertical sync is made in this call, and the second call must not repeat
    // it. The counter is compared with its value from before because earlier tests have raised it
    // too.
    PlatformBackend_VSync(-1);
    EXPECT_EQ(ConfigureVSyncCalls() - before, 1u);
    PlatformBackend_VSync(-1);
    EXPECT_EQ(ConfigureVSyncCalls() - before, 1u) << "once per change";
}

TEST_F(PresentWindowTest, AspectAndPrecisionTraces) {
    g_lines.clear();
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    Nubo_VideoSetAspectPhase("menu");
    PresentDisplayedFrame();
    PresentDisplayedFrame();
    EXPECT_EQ(Count("GPU aspect prepared phase=menu runtime_aspect=0 runtime_wide=0 rgb24=0 wide_view=0 "
                    "output=1280x960 viewport=0,0/1280x960"),
              1)
        << "logged once per phase";

    // The precision trace: four presents with counters, then the statistics go off.
    g_precision_trace_count = 4;
    // Six presents against a count of 4: the first four each log a sample and lower the count, the
    // last two log nothing. The counter is set before each present so that every sample has
    // something to report.
    for (int i = 0; i < 6; i++) {
        g_precision_trace_counters[PRECISION_POLYGONS_PRECISE] = 7;
        PresentDisplayedFrame();
    }
    EXPECT_EQ(Count("GPU precision sample requested_scale=1 physical_scale=1 AA=0"), 4);
    EXPECT_EQ(Count("polygons_precision=7 polygons_fallback=0"), 4);
    EXPECT_EQ(Count("GPU precision reasons matrix_high="), 4);
    EXPECT_EQ(g_precision_trace_count, 0);
    g_lines.clear();
    g_precision_trace_count = 2;
    memset(g_precision_trace_counters, 0, sizeof g_precision_trace_counters);
    PresentDisplayedFrame();
    EXPECT_EQ(Count("GPU precision"), 0) << "nothing to report: nothing logged, the count stays";
    EXPECT_EQ(g_precision_trace_count, 2);
    g_precision_trace_count = 0;
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
}

// A frame with one polygon of each precision class, drawn with geometry
// correction on: the next present's trace names each count.
TEST_F(PresentWindowTest, PrecisionTraceCountsEachPolygonClass) {
    g_lines.clear();
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    Nubo_PgxpSetEnabled(1);
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(1), 0);
    ApplyPendingInternalRes(); // the sample starts with the applied switch
    // Applying the switch must have set the count to 4; the single present below uses one of them
    // and leaves 3.
    ASSERT_EQ(g_precision_trace_count, 4);
    Nubo_PgxpSetAcceptMarked(1);
    Nubo_PgxpBeginFrame();
    // depths per vertex (0: none stored), marked, x infinite
    const struct {
        float depth[3];
        bool marked, infinite_x;
    } classes[] = {{{10, 12, 11}, false, false}, {{10, 0, 11}, false, false}, {{0, 0, 0}, false, false},
                   {{10, 12, 11}, true, true}};
    static uint64_t polygons[4][4];
    // The classes in order: every vertex has a depth, so precise; the second vertex has none, so
    // mixed; no vertex has one, so none; and all have one but x is infinite, so nonfinite. Only
    // the first is drawn precisely, hence precision=1 and fallback=3.
    for (int k = 0; k < 4; k++) {
        uint64_t *p = polygons[k];
        const uint64_t words[4] = {0x20FFFFFF, 10 << 16 | 10, 12 << 16 | 60, 50 << 16 | 20}; // (10,10) (60,12) (20,50)
        // The words are copied into place first because the loop below hands over both the address
        // and the content of each vertex word. Word 0 is the command, so vertex i is at p[1 + i].
        memcpy(p, words, sizeof words);
        Nubo_PgxpSetMarking(classes[k].marked ? 1 : 0);
        for (int i = 0; i < 3; i++)
            if (classes[k].depth[i] > 0)
                Nubo_PgxpStoreValue((uint32_t *)&p[1 + i], (uint32_t)p[1 + i],
                                    classes[k].infinite_x ? INFINITY : 20.25f, 30.5f, classes[k].depth[i]);
        ASSERT_EQ(Draw_PushPrim(p, 4), 4);
    }
    Nubo_PgxpSetMarking(0);
    PresentDisplayedFrame();
    EXPECT_EQ(Count("polygons_precision=1 polygons_fallback=3 polygons_nonfinite=1 "), 1);
    EXPECT_EQ(Count("polygon_mixed=1 polygon_none=1 "), 1);
    EXPECT_EQ(g_precision_trace_count, 3);
    Nubo_PgxpSetAcceptMarked(0);
    ASSERT_EQ(Nubo_VideoSetGeometryCorrection(0), 0);
    ApplyPendingInternalRes();
    Nubo_PgxpSetEnabled(0);
    // Set to zero after the switch back has been applied, since applying a switch is what started
    // the sample above. Later presents then log no samples.
    g_precision_trace_count = 0;
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
}

TEST_F(PresentWindowTest, DriverVsyncSetsThePresentMode) {
    EXPECT_EQ(PlatformBackend_SetDriverVsync(1), 1);
    EXPECT_EQ(g_video.present_mode, SDL_GPU_PRESENTMODE_VSYNC);
    EXPECT_EQ(PlatformBackend_SetDriverVsync(0), 0) << "only vertical sync asked for and set answers 1";
    // The expected mode is worked out from what this window supports, in the order of preference
    // the video code must follow, so the test holds on drivers without immediate or mailbox mode.
    SDL_GPUPresentMode off = SDL_GPU_PRESENTMODE_VSYNC;
    if (SDL_WindowSupportsGPUPresentMode(g_video.device, g_video.window, SDL_GPU_PRESENTMODE_IMMEDIATE))
        off = SDL_GPU_PRESENTMODE_IMMEDIATE;
    else if (SDL_WindowSupportsGPUPresentMode(g_video.device, g_video.window, SDL_GPU_PRESENTMODE_MAILBOX))
        off = SDL_GPU_PRESENTMODE_MAILBOX;
    EXPECT_EQ(g_video.present_mode, off) << "immediate, else mailbox, else vertical sync";
    EXPECT_TRUE(g_video.swapchain_claimed);
    Screenshot s = PresentAndShoot(0);
    EXPECT_EQ(Mismatches(s, 0), 0);
    EXPECT_EQ(PlatformBackend_SetDriverVsync(1), 1);
    EXPECT_EQ(g_video.present_mode, SDL_GPU_PRESENTMODE_VSYNC);
}

// The keyboard feeds port 1 through the key bindings: real key presses from
// the X server's test extension reach SDL's keyboard state.
TEST_F(PresentWindowTest, KeyboardFeedsPortOne) {
    // The display and window come from SDL, so the focus and the key presses below go to the very
    // window SDL listens on.
    SDL_PropertiesID props = SDL_GetWindowProperties(g_video.window);
    Display *display = (Display *)SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    Window xw = (Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    ASSERT_TRUE(display && xw);
    MyPadInit();
    ASSERT_TRUE(SDL_HasKeyboard()) << "the X server reports a keyboard";
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
    ASSERT_EQ(Nubo_PadSetKeyBinding(13, SDL_SCANCODE_J), 0);  // right on J
    // The X server sends key events to the window with the focus. The XSync makes sure the request
    // has been handled before the first key is pressed.
    XSetInputFocus(display, xw, RevertToParent, CurrentTime);
    XSync(display, False);
    const KeyCode x = XKeysymToKeycode(display, XK_x), j = XKeysymToKeycode(display, XK_j);
    XTestFakeKeyEvent(display, x, True, 0);
    XTestFakeKeyEvent(display, j, True, 0);
    XSync(display, False);
    PadHostInput in = {};
    // The presses arrive through the X server some time later, so samples are taken for up to a
    // second until both bits are there: 1 << 13 = 0x2000 for right and 1 << 6 = 0x40 for cross.
    for (int i = 0; i < 100 && (in.buttons & 0x2040u) != 0x2040u; i++) {
        SDL_Delay(10);
        BuildPadFrame();
        HostPadLastInput(0, &in);
    }
    XTestFakeKeyEvent(display, x, False, 0);
    XTestFakeKeyEvent(display, j, False, 0);
    XSync(display, False);
    EXPECT_EQ(in.buttons, 0x2040u) << "cross (X, the default) and right (J, rebound)";
    // A pressed button is a zero bit in the reply. Bits 8 to 15 are in byte 2, so bit 13 is its
    // bit 5: 0xFF less 0x20 is 0xDF.
    EXPECT_EQ(Reply(0)[2], 0xDF) << "right is bit 13: byte 2 bit 5 cleared";
    EXPECT_EQ(Reply(0)[3], 0xBF) << "cross is bit 6: byte 3 bit 6 cleared";
    for (int i = 0; i < 100 && in.buttons; i++) {
        SDL_Delay(10);
        Nubo_PadFrameTaken();   // the game read the fields before (presses stay until it has)
        BuildPadFrame();
        HostPadLastInput(0, &in);
    }
    EXPECT_EQ(in.buttons, 0u) << "released";
    // A tap whose press and release both come before the next sample shows
    // until the game has read it.
    XTestFakeKeyEvent(display, j, True, 0);
    XTestFakeKeyEvent(display, j, False, 0);
    XSync(display, False);
    for (int i = 0; i < 100 && !in.buttons; i++) {
        SDL_Delay(10);
        BuildPadFrame();
        HostPadLastInput(0, &in);
    }
    EXPECT_EQ(in.buttons, 0x2000u) << "the tap of right";
    // Once the frame counts as read, the next sample must drop the tap, as the key is already up.
    Nubo_PadFrameTaken();
    BuildPadFrame();
    HostPadLastInput(0, &in);
    EXPECT_EQ(in.buttons, 0u);
    // Gives button 13 the right arrow key again, as the binding lasts beyond this test.
    Nubo_PadSetKeyBinding(13, SDL_SCANCODE_RIGHT);
}

TEST(PresentConversion, RgbaToConsoleColour) {
    // Every 5-bit value survives the trip through RGBA8 and back; the alpha's top bit is the mask.
    for (uint32_t v = 0; v < 32; v++) {
        // Blue runs against red and green, so swapped channels would show, and the mask bit is set
        // for odd values. For v = 5 the word is 5 | 5 << 5 | 26 << 10 | 0x8000 = 0xE8A5.
        const uint16_t pixel = (uint16_t)(v | (v << 5) | ((31 - v) << 10) | (v & 1 ? 0x8000 : 0));
        uint8_t rgba[4];
        Psx16ToRgba8(pixel, rgba);
        EXPECT_EQ(PresentRgbaTo15(rgba), pixel) << v;
    }
    // 127 and 128 lie on either side of a step and must give 15 and 16, while 255 gives 31. The
    // alpha of 127 is just below its top bit, so the mask bit stays clear.
    const uint8_t half[4] = {127, 128, 255, 127};
    EXPECT_EQ(PresentRgbaTo15(half), (uint16_t)(15 | (16 << 5) | (31 << 10)));
}

} // namespace
