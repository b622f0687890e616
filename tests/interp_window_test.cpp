// In-between frames in a real window (X server, software Vulkan), without
// the disc: a synthetic frame loop draws a tagged background and a bar that
// moves 8 pixels a frame into the two display buffers and waits two fields
// a frame as the game's loop does (its line poll up to 384 lines, then the
// vertical blank). The presenter shows the midpoint picture between game
// frames: the count of presented midpoints and the frame log's midpoint
// column, an X screenshot taken on a midpoint present with the bar half-way,
// a frame whose new area is too large and a cut show none, and the
// preference switched off and on through prefs_apply while running starts
// again cleanly.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "frontend/prefs.h"
#include "nubo/gpu_backend.h"
#include "nubo/host_interp.h"
#include "nubo/host_pacing.h"
#include "nubo/libgpu_backend.h"
#include "platform/frame_interp.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"
#include "x_screenshot.h"

namespace {

enum { kW = 320, kH = 240, kBufferRows = 256, kBarY = 100, kBarW = 16, kBarH = 40, kStep = 8 };

uint64_t g_area[2][3][8]; // background, bar, and a large new quad, per buffer
uint64_t g_squares[2][20][4]; // small tagged squares, per buffer

uint32_t Xy(int32_t x, int32_t y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; }

int32_t BarX(int32_t frame) { return 8 + kStep * (frame % 36); }

// The picture shown on a midpoint present, kept by the present hook.
struct Shot {
    int32_t frame = -1; // the game frame whose midpoint was on screen
    Screenshot screen;
};
int32_t g_frame;
int32_t g_shoot_at = -1;
uint64_t g_presented_before_hook;
Shot g_shot;

void AfterPresent(void) {
    const uint64_t presented = InterpMidpointsPresented();
    if (presented != g_presented_before_hook && g_frame == g_shoot_at && g_shot.frame < 0) {
        // The software swapchain reaches the X server a little later.
        SDL_Delay(60);
        g_shot.screen = Shoot(g_video.window);
        g_shot.frame = g_frame;
    }
    g_presented_before_hook = presented;
}

// One game frame: tags, begin, region, drawing, DrawSync, end, the wait of
// two fields, then the finished buffer is displayed.
void Frame(int32_t f, bool big_new_quad, int32_t squares = 0) {
    g_frame = f;
    const int32_t half = f & 1, row = half * kBufferRows, other = kBufferRows - row;
    uint64_t *bg = g_area[half][0], *bar = g_area[half][1], *big = g_area[half][2];
    bg[0] = 0x28000000u | 0x402010;
    bg[1] = Xy(0, 0);
    bg[2] = Xy(kW, 0);
    bg[3] = Xy(0, kH);
    bg[4] = Xy(kW, kH);
    const int32_t x = BarX(f);
    bar[0] = 0x60000000u | 0x00F0F0;
    bar[1] = Xy(x, kBarY);
    bar[2] = Xy(kBarW, kBarH);
    big[0] = 0x60000000u | 0xF000F0;
    big[1] = Xy(40, 150);
    big[2] = Xy(240, 80);
    Nubo_GpuTagPrimitive(bg, 0x5100, 0);
    Nubo_GpuTagPrimitive(bar, 0x5101, 0);
    if (big_new_quad) Nubo_GpuTagPrimitive(big, 0x6000 + (uint64_t)f, 0);
    for (int32_t i = 0; i < squares; ++i) {
        uint64_t *q = g_squares[half][i];
        q[0] = 0x60000000u | 0x2020F0;
        q[1] = Xy(10 + 15 * i, 20);
        q[2] = Xy(8, 8);
        Nubo_GpuTagPrimitive(q, 0x7000 + (uint64_t)i, 0);
    }
    Nubo_GpuBeginInterpolationFrame();
    Draw_SetDrawAreaTopLeft(0, row);
    Draw_SetDrawAreaBottomRight(kW - 1, row + kH - 1);
    Draw_SetDrawOffset(0, row);
    Nubo_GpuSetInterpolationRegion(0, other, row, kW, kH);
    Draw_PushPrim(bg, 5);
    Draw_PushPrim(bar, 3);
    if (big_new_quad) Draw_PushPrim(big, 3);
    for (int32_t i = 0; i < squares; ++i) Draw_PushPrim(g_squares[half][i], 3);
    Draw_FlushFor(FLUSH_PRESENT);
    Nubo_GpuEndInterpolationFrame(row);
    while (PlatformBackend_VSync(1) < 384) {
    }
    PlatformBackend_VSync(0);
    Draw_SetDisplayStart(0, row);
}

// The bar is yellow (red and green 0xF0), the background dark blue.
bool IsBar(const uint8_t *p) { return p[0] > 180 && p[1] > 180 && p[2] < 60; }

class InterpWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("NUBO_HEADLESS");
        FrameStatsConfigure(nullptr, "interp_window_frames.log");
        VideoResetForTest();
        Draw_ResetGpu();
        ASSERT_TRUE(g_video.started);
        ASSERT_NE(g_video.device, nullptr);
        Draw_SetDisplayMode(0x01);
        Draw_SetHorizontalRange(608, 3168);
        Draw_SetVerticalRange(16, 256);
        Draw_SetDisplayStart(0, 0);
        Draw_SetDisplayEnable(1);
        Nubo_VideoSetPresentHook(AfterPresent);
    }
    static void TearDownTestSuite() {
        Nubo_VideoSetPresentHook(nullptr);
        Nubo_GpuSetFrameInterpolation(0);
        QuitPlatform();
    }
};

TEST_F(InterpWindow, MidpointsArePresentedBetweenGameFrames) {
    ASSERT_TRUE(g_video.swapchain_claimed) << "needs an X server";
    // Midpoints are shown from the line poll, which the driver's vsync
    // would leave out: the frame limiter paces.
    ASSERT_EQ(Nubo_VideoSetPacingMode(2), 0);
    PresentReconfigureVSync();
    Nubo_GpuSetFrameInterpolation(1);
    ASSERT_EQ(InterpIsActive(), 1);
    const uint64_t before = InterpMidpointsPresented();
    g_shoot_at = 60;
    int32_t frames_with_midpoint = 0;
    for (int32_t f = 0; f < 120; ++f) {
        const uint64_t at = InterpMidpointsPresented();
        Frame(f, false);
        frames_with_midpoint += InterpMidpointsPresented() > at;
    }
    const uint64_t shown = InterpMidpointsPresented() - before;
    EXPECT_GE(frames_with_midpoint, 100) << shown << " midpoints shown";
    EXPECT_LE(shown, 120u);
    ASSERT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;

    // The frame log's midpoint column counts the same presents.
    FILE *log = fopen("interp_window_frames.log", "r");
    ASSERT_NE(log, nullptr);
    char line[256];
    int32_t logged = 0;
    while (fgets(line, sizeof line, log)) {
        const size_t n = strlen(line);
        logged += line[0] != '#' && n >= 2 && line[n - 2] == '1' && line[n - 3] == ' ';
    }
    fclose(log);
    EXPECT_EQ((uint64_t)logged, shown);

    // The screenshot of frame 60's midpoint: frame 59's bar at x 192 .. 208
    // (8 + 8 x 23), frame 60's at 200 .. 216: half-way is 196 .. 212.
    ASSERT_EQ(g_shot.frame, 60) << "no midpoint present was caught at frame 60";
    ASSERT_TRUE(g_shot.screen.ok);
    const Screenshot &s = g_shot.screen;
    const double sx = (double)s.w / kW, sy = (double)s.h / kH;
    const int32_t y = (int32_t)((kBarY + kBarH / 2 + 0.5) * sy);
    const auto at = [&](double x) { return s.At((int32_t)((x + 0.5) * sx), y); };
    const int32_t mid = (BarX(59) + BarX(60)) / 2;
    EXPECT_EQ(mid, 196);
    EXPECT_TRUE(IsBar(at(mid + 1))) << "inside the half-way bar, outside frame 60's";
    EXPECT_TRUE(IsBar(at(mid + kBarW - 2))) << "inside the half-way bar, outside frame 59's";
    EXPECT_FALSE(IsBar(at(mid - 2))) << "left of the half-way bar (frame 59's bar starts here)";
    EXPECT_FALSE(IsBar(at(mid + kBarW + 1))) << "right of the half-way bar (frame 60's bar ends later)";

    // A frame with a new area above 0.15 of the display shows no midpoint.
    const uint64_t at_big = InterpMidpointsPresented();
    Frame(120, true);
    EXPECT_EQ(InterpMidpointsPresented(), at_big);
    int32_t after_big = 0;
    for (int32_t f = 121; f < 131; ++f) {
        const uint64_t at = InterpMidpointsPresented();
        Frame(f, false);
        after_big += InterpMidpointsPresented() > at;
    }
    EXPECT_GE(after_big, 6) << "midpoints come back";

    // A cut: 16 of the 22 primitives of a frame vanish in the next; that
    // frame shows no midpoint.
    for (int32_t f = 131; f < 134; ++f) Frame(f, false, 20);
    const uint64_t at_cut = InterpMidpointsPresented();
    Frame(134, false, 4);
    EXPECT_EQ(InterpMidpointsPresented(), at_cut);

    // The preference switched off while running: no midpoint; on again:
    // they come back.
    preferences prefs = *prefs_defaults();
    prefs.vsync = 2; // the frame limiter, as above
    prefs.internal_resolution = 1;
    prefs.frame_interpolation = 0;
    prefs_apply(&prefs, 0);
    EXPECT_EQ(InterpIsActive(), 0);
    const uint64_t off_at = InterpMidpointsPresented();
    for (int32_t f = 135; f < 141; ++f) Frame(f, false);
    EXPECT_EQ(InterpMidpointsPresented(), off_at);
    prefs.frame_interpolation = 1;
    prefs_apply(&prefs, 0);
    EXPECT_EQ(InterpIsActive(), 1);
    int32_t again = 0;
    for (int32_t f = 141; f < 161; ++f) {
        const uint64_t at = InterpMidpointsPresented();
        Frame(f, false);
        again += InterpMidpointsPresented() > at;
    }
    EXPECT_GE(again, 15);
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
}

} // namespace
