// Showing the CPU rasterizer's VRAM through SDL's 2D renderer.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string.h>

#include <vector>

#include "platform/sdl3_software.h"

namespace {

// Checks the path from the rasterizer's 16-bit VRAM to an SDL target in stages: fitting the
// picture's rectangle, converting an area to RGB888, then drawing it through a renderer and
// reading pixels back. The tests that draw or read VRAM call Software_Init first, then write their
// pixels straight into the shared array, 1024 to a row.
uint16_t &Px(int x, int y) {
    return Software_GetVram()[y * 1024 + x];
}

TEST(SoftwarePresent, FitsThePictureAtItsAspect) {
    struct Case {
        int w, h;
        float aspect;
        float x, y, fw, fh;
    } cases[] = {
        {1280, 960, 4.0f / 3.0f, 0, 0, 1280, 960},
        {1920, 1080, 4.0f / 3.0f, 240, 0, 1440, 1080},  // pillarbox
        {800, 800, 4.0f / 3.0f, 0, 100, 800, 600},      // letterbox
        {800, 800, 0.0f, 0, 100, 800, 600},             // no aspect: 4:3
        {1000, 500, 16.0f / 9.0f, 55, 0, 889, 500},
        {0, 500, 4.0f / 3.0f, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        float r[4];
        SoftwareFitPicture(c.w, c.h, c.aspect, r);
        EXPECT_FLOAT_EQ(r[0], c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r[1], c.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r[2], c.fw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r[3], c.fh) << c.w << "x" << c.h;
    }
}

TEST(SoftwarePresent, ReadsFifteenAndTwentyFourBitAreas) {
    Software_Init();
    // Red sits in the low five bits, then green, then blue; bit 15 is set to show that it does not
    // leak into the colour.
    Px(10, 20) = 31 | 16 << 5 | 0 << 10 | 0x8000;
    uint8_t rgb[3];
    ASSERT_TRUE(SoftwareReadRgb888(10, 20, 1, 1, false, rgb));
    EXPECT_EQ(rgb[0], 255);
    // Adding 15, half of 31, rounds to nearest: 4095 / 31 gives 132, where plain 4080 / 31 would
    // give 131.
    EXPECT_EQ(rgb[1], (16 * 255 + 15) / 31);
    EXPECT_EQ(rgb[2], 0);
    // 24-bit: two pixels are three little-endian bytes each.
    Px(0, 0) = 0x2211;
    Px(1, 0) = 0x4433;
    Px(2, 0) = 0x6655;
    uint8_t two[6];
    ASSERT_TRUE(SoftwareReadRgb888(0, 0, 2, 1, true, two));
    EXPECT_EQ(std::vector<uint8_t>(two, two + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    std::vector<uint8_t> wide(683 * 3);
    EXPECT_TRUE(SoftwareReadRgb888(0, 0, 682, 1, true, wide.data()));  // 1023 pixels a row
    // 683 * 3 = 2049 bytes need 1025 VRAM pixels, one more than a row holds.
    EXPECT_FALSE(SoftwareReadRgb888(0, 0, 683, 1, true, wide.data()));
    EXPECT_FALSE(SoftwareReadRgb888(1000, 0, 30, 1, false, wide.data()));
    // Row 500 plus 13 rows ends at 513, one past the 512 rows of VRAM.
    EXPECT_FALSE(SoftwareReadRgb888(0, 500, 1, 13, false, wide.data()));
    EXPECT_FALSE(SoftwareReadRgb888(-1, 0, 1, 1, false, wide.data()));
    EXPECT_FALSE(SoftwareReadRgb888(0, 0, 0, 1, false, wide.data()));
}

// Reads an ARGB8888 pixel of a surface as 0xRRGGBB.
uint32_t SurfacePixel(SDL_Surface *s, int x, int y) {
    // The pitch is in bytes and may exceed the width times 4, so rows are stepped before the cast
    // to pixels.
    const uint8_t *row = (const uint8_t *)s->pixels + y * s->pitch;
    uint32_t v;
    memcpy(&v, row + x * 4, 4);
    // The top byte is unused in XRGB8888, so it must not take part in comparisons.
    return v & 0xFFFFFF;
}

TEST(SoftwarePresent, DrawsTheDisplayAreaScaledAndCentred) {
    Software_Init();
    // A 320 x 240 display at (0, 256): red left half, blue right half,
    // one white pixel in its top-left corner.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            Px(x, 256 + y) = x < 160 ? 31 : 31 << 10;
    Px(0, 256) = 0x7FFF;
    SDL_Surface *target = SDL_CreateSurface(800, 480, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    ASSERT_TRUE(SoftwarePresentPicture(renderer, 0, 256, 320, 240, false, 4.0f / 3.0f));
    // SDL queues draw commands; presenting flushes them into the target surface before it is read.
    SDL_RenderPresent(renderer);
    // 640 x 480 picture centred in 800: bars of 80 columns.
    EXPECT_EQ(SurfacePixel(target, 40, 240), 0x000000u);
    EXPECT_EQ(SurfacePixel(target, 760, 240), 0x000000u);
    // The scale is 2, so the white source pixel covers columns 80-81 and rows 0-1; (82, 2) is
    // already its red diagonal neighbour.
    EXPECT_EQ(SurfacePixel(target, 80, 0), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixel(target, 81, 1), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixel(target, 82, 2), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(target, 300, 240), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(target, 500, 240), 0x0000FFu);
    // A changed size re-creates the texture; an area outside VRAM fails.
    ASSERT_TRUE(SoftwarePresentPicture(renderer, 0, 256, 256, 240, false, 4.0f / 3.0f));
    EXPECT_FALSE(SoftwarePresentPicture(renderer, 900, 0, 320, 240, false, 4.0f / 3.0f));
    EXPECT_FALSE(SoftwarePresentPicture(nullptr, 0, 0, 320, 240, false, 4.0f / 3.0f));
    // A picture read elsewhere as RGB888, letterboxed at 2:1.
    const uint8_t green[2 * 1 * 3] = {0, 255, 0, 0, 255, 0};
    ASSERT_TRUE(SoftwarePresentRgb(renderer, green, 2, 1, 2.0f));
    SDL_RenderPresent(renderer);
    // The previous picture covered this point, so black also proves that the old frame was
    // cleared.
    EXPECT_EQ(SurfacePixel(target, 400, 30), 0x000000u);   // bar above the 800 x 400 picture
    EXPECT_EQ(SurfacePixel(target, 400, 240), 0x00FF00u);
    EXPECT_FALSE(SoftwarePresentRgb(renderer, nullptr, 2, 1, 2.0f));
    // The presenter keeps a texture between calls, and SDL frees a renderer's textures along with
    // it, so the release comes first.
    SoftwareReleasePresenter();
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(target);
}

TEST(SoftwarePresent, PresentsInAWindowOfTheOffscreenDriver) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("Korvane", 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer *renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, "software");
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    Software_Init();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            Px(x, y) = 31 << 5;
    ASSERT_TRUE(SoftwarePresentPicture(renderer, 0, 0, 320, 240, false, 4.0f / 3.0f));
    // Read before presenting, because SDL leaves the back buffer's contents undefined afterwards.
    SDL_Surface *shot = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    // The pixels come back in the renderer's own format, while SurfacePixel expects four bytes in
    // XRGB order.
    SDL_Surface *rgb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(SurfacePixel(rgb, 320, 240), 0x00FF00u);
    EXPECT_TRUE(SDL_RenderPresent(renderer));
    SDL_DestroySurface(rgb);
    SDL_DestroySurface(shot);
    SoftwareReleasePresenter();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
