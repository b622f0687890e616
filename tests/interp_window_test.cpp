// In-between frames in a real window (X server, software Vulkan), without
// the disc: a synthetic frame loop draws a tagged background and a bar that
// moves 8 pixels a frame into the two display buffers and waits two fields
// a frame as the game's loop does (its line poll up to 384 lines, then the
// vertical blank). The presenter shows the midpoint picture between game
// frames: the count of presented midpoints and the frame log's midpoint
// column, an X screenshot taken on a midpoint present with the bar half-way,
// a frame whose new area is too large, a cut and a frame whose midpoint
// leaves a block of cells exposed show none, and the preference switched off and on through prefs_apply while running starts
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
uint64_t g_window[2][5][8];   // background around a window and the window's square, per buffer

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

enum { kWindowX = 100, kWindowY = 20 };

void FlatQuad(uint64_t *q, uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    q[0] = 0x28000000u | colour;
    q[1] = Xy(x0, y0);
    q[2] = Xy(x1, y0);
    q[3] = Xy(x0, y1);
    q[4] = Xy(x1, y1);
}

// One game frame: tags, begin, region, drawing, DrawSync, end, the wait of
// two fields, then the finished buffer is displayed. With a window (width,
// height) the background is four quads around it at (100, 20), and a quad
// tagged for the real frame only fills it.
struct Window {
    int32_t w = 0, h = 0;
};
void Frame(int32_t f, bool big_new_quad, int32_t squares = 0, Window window = {}) {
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
    uint64_t *const *around = nullptr;
    uint64_t *parts[5];
    if (window.w > 0) {
        for (int32_t i = 0; i < 5; ++i) parts[i] = g_window[half][i];
        const int32_t x1 = kWindowX + window.w, y1 = kWindowY + window.h;
        FlatQuad(parts[0], 0x402010, 0, 0, kW, kWindowY);
        FlatQuad(parts[1], 0x402010, 0, y1, kW, kH);
        FlatQuad(parts[2], 0x402010, 0, kWindowY, kWindowX, y1);
        FlatQuad(parts[3], 0x402010, x1, kWindowY, kW, y1);
        FlatQuad(parts[4], 0x102040, kWindowX, kWindowY, x1, y1);
        for (int32_t i = 0; i < 4; ++i) Nubo_GpuTagPrimitive(parts[i], 0x5200 + (uint64_t)i, 0);
        Nubo_GpuTagPrimitive(parts[4], 0x5210, 4); // drawn in the real frame only
        around = parts;
    } else {
        Nubo_GpuTagPrimitive(bg, 0x5100, 0);
    }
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
    if (around) {
        for (int32_t i = 0; i < 5; ++i) Draw_PushPrim(around[i], 5);
    } else {
        Draw_PushPrim(bg, 5);
    }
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
        unsetenv("NUBO_INTERP_EXPOSE"); // the limit of 8 exposed cells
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
    int32_t f_next = 135;

    // Exposed cells: both real frames cover the window, the midpoint leaves
    // it open; a cell counts when its four neighbours are exposed too. A
    // 36 x 12 window is 9 x 3 cells of 4 pixels, 7 counted: below the limit
    // of 8, midpoints are shown. A 24 x 16 one is 6 x 4 cells, 8 counted:
    // the count reaches the limit and no midpoint is shown.
    const struct {
        Window window;
        int32_t exposed;
    } kWindows[] = {{{36, 12}, 7}, {{24, 16}, 8}};
    for (const auto &c : kWindows) {
        Frame(f_next++, false, 0, c.window); // the layout's first frame has new areas
        int32_t shown_with_window = 0;
        for (int32_t k = 0; k < 8; ++k) {
            const uint64_t at = InterpMidpointsPresented();
            Frame(f_next++, false, 0, c.window);
            shown_with_window += InterpMidpointsPresented() > at;
            EXPECT_EQ(InterpExposeMap(), c.exposed) << c.window.w << " x " << c.window.h;
        }
        if (c.exposed < 8)
            EXPECT_GE(shown_with_window, 6) << c.exposed << " exposed cells keep the midpoints";
        else
            EXPECT_EQ(shown_with_window, 0) << c.exposed << " exposed cells drop every midpoint";
    }
    for (int32_t k = 0; k < 2; ++k) Frame(f_next++, false); // the whole background again

    // The preference switched off while running: no midpoint; on again:
    // they come back.
    preferences prefs = *prefs_defaults();
    prefs.vsync = 2; // the frame limiter, as above
    prefs.internal_resolution = 1;
    prefs.frame_interpolation = 0;
    prefs_apply(&prefs, 0);
    EXPECT_EQ(InterpIsActive(), 0);
    const uint64_t off_at = InterpMidpointsPresented();
    for (int32_t k = 0; k < 6; ++k) Frame(f_next++, false);
    EXPECT_EQ(InterpMidpointsPresented(), off_at);
    prefs.frame_interpolation = 1;
    prefs_apply(&prefs, 0);
    EXPECT_EQ(InterpIsActive(), 1);
    int32_t again = 0;
    for (int32_t k = 0; k < 20; ++k) {
        const uint64_t at = InterpMidpointsPresented();
        Frame(f_next++, false);
        again += InterpMidpointsPresented() > at;
    }
    EXPECT_GE(again, 15);
    EXPECT_FALSE(g_gpu_failure.failed) << g_gpu_failure.first_error;
}

} // namespace
