// The start signal and the pause panel as pictures, and the afterimage over
// a frame: the signal of a time-attack race at seconds 0, 2, 4 and 6 and the
// pause panel, drawn by the CPU rasterizer from generated pages whose cells
// show their own codes (each lamp colour's CLUT keeps one channel, so the
// lamps' colours show), compared with reviewed reference crops and a few key
// pixels worked by hand; and the afterimage over a frame whose two VRAM
// halves hold different patterns, which shows the other half's pattern
// blended by the chosen mode.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/race/race_control.h"
#include "game/ui/afterimage.h"
#include "game/ui/race_signals.h"
#include "ui2d_fixture.h"

using kvpicture::At;
using kvpicture::CellClut;
using kvpicture::CellPage;
using kvpicture::Upload;
using kvui2d::FreshFrame;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGreenOnly = 0x83E0, kBlueOnly = 0xFC00;

// A cell CLUT whose colours keep only the channels of `mask`.
Upload MaskedClut(uint16_t clut_word, uint16_t mask) {
    Upload up = CellClut(clut_word);
    for (size_t i = 1; i < up.pixels.size(); ++i) up.pixels[i] = (uint16_t)(up.pixels[i] & mask) | 0x8000;
    return up;
}

// The signal's page 63 (960, 256, 4-bit) and its CLUTs; the pause panel's
// cells on page 5 (320, 0) with CLUT 32760.
std::vector<Upload> Pages() {
    return {
        CellPage(960, 256,
                 {{128, 0, 128, 76, 1, 1, 1},   // board
                  {0, 0, 112, 16, 1, 1, 2},     // label
                  {0, 16, 12, 16, 10, 1, 10},   // digits
                  {0, 32, 32, 16, 1, 1, 3},     // word
                  {32, 32, 12, 16, 3, 1, 20},   // numerals
                  {68, 32, 14, 16, 1, 1, 4},    // bar pieces
                  {80, 32, 8, 16, 1, 1, 5},
                  {92, 32, 8, 16, 1, 1, 6}}),   // lamp
        CellPage(320, 0,
                 {{96, 160, 28, 8, 1, 1, 7},
                  {124, 160, 28, 8, 1, 1, 8},
                  {156, 160, 36, 8, 1, 1, 9},
                  {196, 160, 32, 8, 1, 1, 11},
                  {228, 160, 8, 8, 1, 1, 12}}),
        CellClut(31100), CellClut(31101), CellClut(31102),
        MaskedClut(31164, 0x801F), MaskedClut(31165, kGreenOnly), MaskedClut(31166, kBlueOnly),
        CellClut(32760),
    };
}

class SignalPicture : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        video_60hz = 1;
        race_phase = 1;
        GameModeType = 0;
    }
    void TearDown() override {
        race_phase = 0;
        GameModeType = 0;
        FreshFrame();
    }
    static std::vector<uint16_t> Draw() {
        kvpicture::Frame frame;
        frame.first = &cur_frame->ot[0][OT_FIRST];
        frame.area = {0, 0, 320, 256};
        frame.uploads = Pages();
        return kvpicture::DrawFrame(frame);
    }
};

TEST_F(SignalPicture, SecondsZeroTwoFourAndSix) {
    struct Case {
        int count;
        const char *name;
        // Crop pixels (crop at x 96, y 0): the board's left edge, the first
        // lamp's top-left corner (or its left edge) and its colour.
        int board_y, lamp_x, lamp_y;
        uint16_t lamp;
    };
    const Case cases[] = {
        {90 + 15, "start_signal_0", 0, -1, 0, 0},                    // the bar of 10 pieces, no lamps
        {90 + 60 + 20, "start_signal_2", 0, 24, 57, kGreenOnly},     // lamps c[0]
        {90 + 120 + 5, "start_signal_4", 0, 24, 57, kBlueOnly},      // count / 4 odd: c[3]
        {90 + 180 + 15, "start_signal_6", 5, 24, 0, kBlueOnly},      // up 64: the lamps' left edges at the top
    };
    for (const Case &c : cases) {
        FreshFrame();
        ASSERT_EQ(draw_start_signal(&cur_frame->ot[0][0], c.count), 0);
        const std::vector<uint16_t> got = Draw();
        const std::vector<uint16_t> crop = kvpicture::Crop(got, 320, 96, 0, 128, 80);
        EXPECT_TRUE(kvpicture::MatchesReference(crop, 128, 80, c.name));
        EXPECT_EQ(At(crop, 128, 0, c.board_y), kWhite) << c.name;
        if (c.lamp_x >= 0) {
            EXPECT_EQ(At(crop, 128, c.lamp_x, c.lamp_y), c.lamp) << c.name;
        }
    }
    // The first second's bar: piece 0's corner at (120, 57), opaque green.
    FreshFrame();
    draw_start_signal(&cur_frame->ot[0][0], 90 + 15);
    EXPECT_EQ(At(Draw(), 320, 120, 57), kGreenOnly);
}

TEST_F(SignalPicture, PausePanel) {
    draw_pause_menu(&cur_frame->ot[0][0], 0);
    const std::vector<uint16_t> got = Draw();
    const std::vector<uint16_t> crop = kvpicture::Crop(got, 320, 104, 84, 112, 56);
    EXPECT_TRUE(kvpicture::MatchesReference(crop, 112, 56, "pause_panel"));
    // The grey frame's right line at (208, 100), beside the grid (whose
    // semi-transparent cells are drawn over the top line): 64 in 5 bits is 8.
    EXPECT_EQ(At(crop, 112, 104, 16), 8 | 8 << 5 | 8 << 10);
    // The first item's and the cursor's corners.
    EXPECT_EQ(At(crop, 112, 40, 8), kWhite);
    EXPECT_EQ(At(crop, 112, 32, 22), kWhite);
    // Inside the red half of cell (0, 0), over black: reddish.
    const uint16_t red = At(crop, 112, 10, 16);
    EXPECT_GT(red & 31, red >> 5 & 31);
    EXPECT_GT(red & 31, 8);
}

// ---- afterimage ----

// Pattern A: plain red. Pattern B: green by row / 8, blue by column / 8.
uint16_t PatternB(int x, int y) { return (uint16_t)(0x8000 | (y / 8 & 31) << 5 | (x / 8 & 31) << 10); }
Upload Fill(int y0, int h, bool pattern) {
    Upload up;
    up.rect = {0, (int16_t)y0, 320, (int16_t)h};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 320; ++x) up.pixels.push_back(pattern ? PatternB(x, y) : (uint16_t)0x801F);
    return up;
}

TEST_F(SignalPicture, AfterimageShowsTheOtherHalfBlendedByItsMode) {
    struct Case {
        int region, half, mode;
        uint16_t at_100_200, at_300_10;
    };
    // At (100, 200) B is green 25, blue 12; at (300, 10) green 1, blue 5;
    // A is red 31. Mode 0 (A + B) / 2, 1 A + B, 2 A - B, 3 A + B / 4.
    const Case cases[] = {
        {0, 0, 0, 0x8000 | 15 | 12 << 5 | 6 << 10, 0x8000 | 15 | 0 << 5 | 2 << 10},
        {0, 1, 0, 0x8000 | 15 | 12 << 5 | 6 << 10, 0x8000 | 15 | 0 << 5 | 2 << 10},
        {0, 0, 1, 0x8000 | 31 | 25 << 5 | 12 << 10, 0x8000 | 31 | 1 << 5 | 5 << 10},
        {0, 0, 2, 0x801F, 0x801F},
        {0, 0, 3, 0x8000 | 31 | 6 << 5 | 3 << 10, 0x8000 | 31 | 0 << 5 | 1 << 10},
        {1, 0, 0, 0x8000 | 15 | 12 << 5 | 6 << 10, 0x8000 | 15 | 0 << 5 | 2 << 10},
        {1, 1, 1, 0x8000 | 31 | 25 << 5 | 12 << 10, 0x8000 | 31 | 1 << 5 | 5 << 10},
    };
    const uint8_t grey[3] = {128, 128, 128};
    for (const Case &c : cases) {
        const int h = c.region ? 240 : 256;
        FreshFrame(c.region, (uint32_t)c.half, (int16_t)h);
        draw_afterimage(c.half, 1, grey, c.mode, 1);
        kvpicture::Frame frame;
        frame.first = &cur_frame->ot[0][OT_FIRST];
        frame.area = {0, (int16_t)(c.half * h), 320, (int16_t)h};
        // The half being built holds A; the other half, the picture shown
        // on the previous frame, holds B.
        frame.uploads = {Fill(c.half * h, h, false), Fill((1 - c.half) * h, h, true)};
        const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
        SCOPED_TRACE(testing::Message() << "region " << c.region << " half " << c.half << " mode " << c.mode);
        EXPECT_EQ(At(got, 320, 100, 200), c.at_100_200);
        EXPECT_EQ(At(got, 320, 300, 10), c.at_300_10);
        if (c.region == 0 && c.half == 0 && c.mode == 0) {
            EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(got, 320, 224, 176, 64, 64), 64, 64,
                                                    "afterimage_blend"));
        }
    }
}

} // namespace
