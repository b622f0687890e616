// The video layer with a real window (X server): the swapchain is claimed at
// start and given back at quit; headless "gpu" keeps the window hidden and
// unclaimed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "nubo/gpu_backend.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"

namespace {

TEST(GpuWindow, SwapchainClaimedAndReleased) {
    unsetenv("NUBO_HEADLESS");
    VideoResetForTest();
    ASSERT_TRUE(InitPlatform());
    EXPECT_STREQ(Nubo_VideoGetRendererName(), "SDL GPU (vulkan)");
    EXPECT_TRUE(g_video.swapchain_claimed);
    EXPECT_EQ(g_video.present_mode, SDL_GPU_PRESENTMODE_VSYNC);
    EXPECT_GT(g_video.window_pixel_w, 0);
    EXPECT_GT(g_video.window_pixel_h, 0);
    EXPECT_FALSE(g_video.window_fullscreen);
    EXPECT_EQ(Nubo_VideoGetWindow(), g_video.window);
    // Drawing works with a claimed window too.
    RECT r = {0, 0, 2, 1};
    const uint16_t px[2] = {0x1234, 0x8765};
    uint16_t back[2] = {};
    Draw_LoadImage(&r, px);
    Draw_StoreImage(&r, back);
    EXPECT_EQ(back[0], 0x1234);
    EXPECT_EQ(back[1], 0x8765);
    QuitPlatform();
    EXPECT_FALSE(g_video.swapchain_claimed);
    EXPECT_EQ(g_video.window, nullptr);
    EXPECT_EQ(Nubo_VideoGetWindow(), nullptr);
}

TEST(GpuWindow, HeadlessGpuLeavesTheSwapchainAlone) {
    setenv("NUBO_HEADLESS", "gpu", 1);
    VideoResetForTest();
    ASSERT_TRUE(InitPlatform());
    EXPECT_FALSE(g_video.swapchain_claimed);
    ASSERT_NE(g_video.window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_HIDDEN);
    QuitPlatform();
    unsetenv("NUBO_HEADLESS");
}

TEST(GpuWindow, FullscreenStateReadBack) {
    unsetenv("NUBO_HEADLESS");
    VideoResetForTest();
    EXPECT_EQ(Nubo_VideoSetFullscreen(1), 0); // no window yet
    EXPECT_EQ(Nubo_VideoSetFullscreen(0), 1);
    ASSERT_TRUE(InitPlatform());
    Draw_SetDisplayMode(0x01); // shows the window
    // The result is the window's state read back from SDL. Without a window
    // manager on the X server the request is not carried out; the answer
    // must say so.
    const int32_t entered = Nubo_VideoSetFullscreen(1);
    const bool is_fullscreen = (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    EXPECT_EQ(entered, is_fullscreen ? 1 : 0);
    if (is_fullscreen) {
        EXPECT_TRUE(g_video.window_fullscreen);
        EXPECT_EQ(Nubo_VideoSetFullscreen(1), 1); // nothing to do the second time
    }
    EXPECT_EQ(Nubo_VideoSetFullscreen(0), 1);
    EXPECT_FALSE(SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_FALSE(g_video.window_fullscreen);
    Nubo_VideoSetFullscreenFieldRate(1);
    EXPECT_EQ(Nubo_VideoGetFullscreenFieldRate(), 1);
    EXPECT_EQ(Nubo_VideoSetFullscreen(1), is_fullscreen ? 1 : 0);
    EXPECT_EQ(Nubo_VideoSetFullscreen(0), 1);
    Nubo_VideoSetFullscreenFieldRate(0);
    // A change of the window's pixel size raises the flag that presentation reads.
    Sdl3Common_TakePixelSizeChanged();
    int w = 0, h = 0;
    SDL_GetWindowSize(g_video.window, &w, &h);
    SDL_SetWindowSize(g_video.window, w / 2, h / 2);
    SDL_SyncWindow(g_video.window);
    SDL_PumpEvents();
    EXPECT_TRUE(Sdl3Common_TakePixelSizeChanged());
    EXPECT_FALSE(Sdl3Common_TakePixelSizeChanged());
    Nubo_VideoSetWindowTitle("Korvane test");
    EXPECT_STREQ(SDL_GetWindowTitle(g_video.window), "Korvane test");
    uint64_t size = Nubo_VideoGetWindowSize();
    EXPECT_GT(size & 0xFFFFFFFFu, 0u);
    EXPECT_GT(size >> 32, 0u);
    QuitPlatform();
    Nubo_VideoSetWindowTitle("Korvane");
}

TEST(GpuWindow, FallbackAfterAShaderFailureStillPresents) {
    unsetenv("NUBO_HEADLESS");
    VideoResetForTest();
    g_gpu_faults.fail_shader = 2;
    ASSERT_TRUE(InitPlatform());
    EXPECT_TRUE(g_video.cpu_rasterizer_active);
    EXPECT_NE(g_video.renderer2d, nullptr);
    EXPECT_EQ(std::string(g_video.renderer_name).rfind("CPU rasterizer, presented by SDL renderer ", 0), 0u)
        << g_video.renderer_name;
    g_gpu_faults.fail_shader = -1;
    QuitPlatform();
}

} // namespace
