// The CPU rasterizer's picture presented through SDL's 2D renderer (NUBO_GPU
// is "off" for this process): the window is sized and shown at the first
// present, the displayed area is fitted at its aspect, the overlay hook is
// called before the present, and the full-VRAM view shows only the clear colour.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include <SDL3/SDL.h>

#include "nubo/gpu_backend.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/video_config.h"

namespace {

SDL_Surface *g_seen;  // the output as the overlay hook found it
int g_overlay_calls;

void Overlay(SDL_GPUCommandBuffer *cb, SDL_GPURenderPass *pass) {
    g_overlay_calls++;
    EXPECT_EQ(cb, nullptr);
    EXPECT_EQ(pass, nullptr);
    if (g_seen)
        SDL_DestroySurface(g_seen);
    g_seen = SDL_RenderReadPixels(g_video.renderer2d, nullptr);
}

void PixelAt(int x, int y, uint8_t out[3]) {
    Uint8 a = 0;
    SDL_ReadSurfacePixel(g_seen, x, y, &out[0], &out[1], &out[2], &a);
}

TEST(PresentCpu, PictureFittedAndFullVramViewCleared) {
    ASSERT_STREQ(getenv("NUBO_GPU"), "off");
    Nubo_VideoSetOverlayHook(Overlay);
    Draw_ResetGpu();
    ASSERT_TRUE(g_video.cpu_presentation) << g_video.renderer_name;
    Draw_SetDisplayMode(0x01);  // 320 x 240
    Draw_SetHorizontalRange(608, 3168);
    Draw_SetVerticalRange(16, 256);
    std::vector<uint16_t> pixels(320 * 240, 0x001F);  // red
    for (int y = 0; y < 240; y++)
        for (int x = 160; x < 320; x++)
            pixels[(size_t)y * 320 + x] = 0x7C00;  // right half blue
    const RECT r = {0, 0, 320, 240};
    Draw_LoadImage(&r, pixels.data());
    Draw_SetDisplayStart(0, 0);
    Draw_SetDisplayEnable(1);

    PresentDisplayedFrame();
    EXPECT_FALSE(SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_HIDDEN) << "shown at the first present";
    int w = 0, h = 0;
    SDL_GetWindowSize(g_video.window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    ASSERT_EQ(g_overlay_calls, 1);
    ASSERT_NE(g_seen, nullptr);
    uint8_t p[3];
    PixelAt(g_seen->w / 4, g_seen->h / 2, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 0);
    PixelAt(g_seen->w * 3 / 4, g_seen->h / 2, p);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    PacingView v;
    PacingGetView(&v);
    EXPECT_TRUE(v.present_done);

    // A wider window: the 4:3 picture keeps its aspect, centred between black bars.
    SDL_SetWindowSize(g_video.window, 1600, 960);
    SDL_SyncWindow(g_video.window);
    PresentDisplayedFrame();
    ASSERT_NE(g_seen, nullptr);
    if (g_seen->w == 1600) {
        PixelAt(100, 480, p);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "left bar";
        PixelAt(160 + 10, 480, p);
        EXPECT_EQ(p[0], 255) << "the picture starts at (1600 - 1280) / 2";
    }

    PresentToggleFullVramView();
    PresentDisplayedFrame();
    ASSERT_NE(g_seen, nullptr);
    int coloured = 0;
    for (int y = 0; y < g_seen->h; y += 37)
        for (int x = 0; x < g_seen->w; x += 37) {
            PixelAt(x, y, p);
            coloured += p[0] + p[1] + p[2] != 0;
        }
    EXPECT_EQ(coloured, 0) << "the CPU presenter shows only the clear colour in the full-VRAM view";
    PresentToggleFullVramView();

    SDL_DestroySurface(g_seen);
    g_seen = nullptr;
    Nubo_VideoSetOverlayHook(nullptr);
    QuitPlatform();
}

} // namespace
