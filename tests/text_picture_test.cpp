// The fonts and fades as pictures: lines of the 8 x 16 font (fixed and
// proportional spacing, shaded and half-transparent), of the 12 x 12 font
// (left and right aligned), of the digit fonts, of the message font with
// its glyphs fading and sliding in, of picture text, picture words, label
// sprites and the help-text cursor, and the screen fade in both layouts
// with a widescreen margin, drawn by the CPU rasterizer from generated font
// pages and compared with reviewed reference crops.
//
// Every cell of a generated page shows its own code (the picture kit's cell
// pages): a white bar along its top and left edges, so a glyph's start and
// width show, and below it the code's bits as bands, bit 0 at the top, in a
// colour chosen by the code.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/ui/help_text.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "ui2d_fixture.h"

using kvpicture::At;
using kvui2d::FreshFrame;

namespace {

int32_t g_margin = 0;

} // namespace

extern "C" {
int32_t __wrap_widescreen_margin(void) { return g_margin; }
}

namespace {

// ---- the generated pages ----

using kvpicture::CellClut;
using kvpicture::CellPage;

constexpr uint16_t Bgr(int r, int g, int b) { return (uint16_t)(0x8000 | b << 10 | g << 5 | r); }
const uint16_t *const kPalette = kvpicture::kCellPalette;
constexpr uint16_t kWhite = 0xFFFF, kBlack = 0x0000;

// Where the drawers find their fonts. The 8 x 16 font's page is the one the
// options screen's page word names (our choice here); the 12 x 12 font and
// the picture-text glyphs are on the label page of the label sprites; the
// HUD's time and small digits, the word pictures and the cursor on page 5,
// which their drawers set; the speed digits, the picture words and the
// message font on the pages their drawers name.
constexpr int kFontPageX = 832;
constexpr uint16_t kFontPageWord = 0x0D;       // (832, 0), 4-bit, blend 0
constexpr uint16_t kLabelPage = 0x3E;          // (896, 256), blend 1
constexpr uint16_t kFontClut = 0x7F38, kLabelClut = 0x7F78;
constexpr uint16_t kMessageClut = 500 << 6 | 832 >> 4;

std::vector<kvpicture::Upload> Pages() {
    return {
        CellPage(kFontPageX, 0, {{0, 0, 8, 16, 32, 2, 0}, {0, 240, 12, 16, 20, 1, 0}}),
        CellPage(896, 256, {{0, 0, 8, 12, 32, 1, 0}, {0, 188, 12, 12, 21, 3, 0}}),
        CellPage(320, 0,
                 {{0, 64, 10, 12, 25, 1, 0}, {200, 100, 12, 14, 1, 1, 5}, {0, 168, 12, 12, 13, 1, 0},
                  {156, 168, 4, 8, 25, 1, 0}, {4, 180, 8, 8, 31, 1, 0}}),
        CellPage(576, 256, {{0, 88, 8, 16, 32, 1, 0}}),
        CellPage(640, 0, {{0, 0, 8, 16, 32, 1, 0}}),
        CellPage(960, 0, {{0, 0, 8, 24, 32, 10, 0}}),
        CellPage(960, 256, {{0, 0, 8, 24, 32, 2, 320}}),
        CellClut(kFontClut), CellClut(kLabelClut), CellClut(0x7FA4), CellClut(0x7E38), CellClut(0x1B56), CellClut(0x2E28),
        CellClut(kMessageClut),
    };
}

// Picture tables of the test's own: two words over three pieces, four glyph
// cells, two word cells and a cursor cell, all on the grids above.
const int8_t kWords[2][8] = {{0, 1, -1, -1, 3, 2, 0, 0}, {2, 0, 1, -1, 0, 4, -2, 0}};
const uint8_t kPieces[3][4] = {{0, 0, 16, 16}, {16, 0, 24, 16}, {40, 0, 8, 16}};
const uint8_t kGlyphCells[4][4] = {{0, 0, 8, 12}, {8, 0, 8, 12}, {16, 0, 8, 12}, {24, 0, 8, 12}};
const uint8_t kWordCells[2][4] = {{0, 64, 40, 12}, {40, 64, 30, 12}};
const uint8_t kCursor[4] = {200, 100, 12, 14};
const TextPictureTables kTables = {kWords, 2, kPieces, 3, kGlyphCells, 4, kWordCells, 2, kCursor};

class TextPicture : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        saved_[0] = text_picture_tables[0];
        saved_[1] = text_picture_tables[1];
        text_picture_tables[0] = text_picture_tables[1] = &kTables;
        options_page_word = kFontPageWord;
        ScreenFrame = 0;
        g_margin = 0;
    }
    void TearDown() override {
        text_picture_tables[0] = saved_[0];
        text_picture_tables[1] = saved_[1];
        options_page_word = 0;
        region_id = 0;
        g_margin = 0;
        FreshFrame();
    }
    // The frame built so far, drawn from entry 703 over the pages.
    static std::vector<uint16_t> Draw(int w, int h, int16_t offset_x = 0) {
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {0, 0, (int16_t)w, (int16_t)h};
        frame.offset_x = offset_x;
        frame.uploads = Pages();
        return kvpicture::DrawFrame(frame);
    }
    static void Mode(int slot, int32_t page) {
        prim_cursor = (uint8_t *)add_drawmode(&cur_ot[slot], prim_cursor, page);
    }
    static void Grey(int slot, int x, int y, int w, int h) {
        prim_cursor = (uint8_t *)add_tile(&cur_ot[slot], prim_cursor, x, y, w, h, 128, 128, 128);
    }
    const TextPictureTables *saved_[2] = {};
};

TEST_F(TextPicture, EightBySixteenAndTwelveByTwelveLines) {
    // 8 x 16 at slot 3 over the font page, 12 x 12 at slot 2 over the label
    // page; each line's page linked after it, so drawn before it.
    prim_cursor = (uint8_t *)add_text(&cur_ot[3], prim_cursor, 2, 0, "AB1 !", kFontClut, 0, 0);
    prim_cursor = (uint8_t *)add_text(&cur_ot[3], prim_cursor, 2, 16, "AB1 !", kFontClut, 1, 0);
    prim_cursor = (uint8_t *)add_text(&cur_ot[3], prim_cursor, 2, 32, "AB1 !", kFontClut, 2, 64 * 2 + 1);
    Mode(3, kFontPageWord);
    draw_text12(2, 48, "AB 09", 255, 2);
    draw_text12_right(94, 62, "Z?", 128, 2);
    Mode(2, kLabelPage);
    const std::vector<uint16_t> got = Draw(96, 76);

    // Kind 0: 'A' (cell 10, 0: code 10) at 2, 'B' at 8, '1' at 14, the blank
    // 6 more, '!' at 26. Code 10 = bits 1 and 3: the bands of rows 3-4 and
    // 7-8 in colour 11, rows 1-2 clear.
    EXPECT_EQ(At(got, 96, 2, 5), kWhite);
    EXPECT_EQ(At(got, 96, 3, 3), kPalette[11]);
    EXPECT_EQ(At(got, 96, 3, 8), kPalette[11]);
    EXPECT_EQ(At(got, 96, 3, 1), kBlack);
    EXPECT_EQ(At(got, 96, 8, 5), kWhite);
    EXPECT_EQ(At(got, 96, 14, 5), kWhite);
    EXPECT_EQ(At(got, 96, 26, 5), kWhite);
    EXPECT_EQ(At(got, 96, 25, 5), kBlack);
    // Kind 1: widths 6, 5 and 3 (+2 each): 2, 10, 17; the blank like '1'
    // (5): '!' at 27.
    EXPECT_EQ(At(got, 96, 10, 21), kWhite);
    EXPECT_EQ(At(got, 96, 17, 21), kWhite);
    EXPECT_EQ(At(got, 96, 27, 21), kWhite);
    // Kind 2 at brightness 64, half-transparent (blend 0) over black:
    // white 31 -> 15 -> 7; at 2, 8, 13, '!' at 19.
    EXPECT_EQ(At(got, 96, 2, 37), 0x9CE7);
    EXPECT_EQ(At(got, 96, 13, 37), 0x9CE7);
    EXPECT_EQ(At(got, 96, 19, 37), 0x9CE7);
    // 12 x 12: 'A' (glyph 10, 9 wide) at 2, 'B' (8) at 11, the blank 4,
    // '0' (7) at 23, '9' at 30.
    EXPECT_EQ(At(got, 96, 11, 52), kWhite);
    EXPECT_EQ(At(got, 96, 22, 52), kBlack);
    EXPECT_EQ(At(got, 96, 23, 52), kWhite);
    EXPECT_EQ(At(got, 96, 30, 52), kWhite);
    // Right-aligned at 94: 'Z' (8) and '?' (7) from 79.
    EXPECT_EQ(At(got, 96, 79, 66), kWhite);
    EXPECT_EQ(At(got, 96, 87, 66), kWhite);
    EXPECT_EQ(At(got, 96, 78, 66), kBlack);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 96, 76, "text_fonts"));
}

TEST_F(TextPicture, DigitLines) {
    draw_digit(7, 2, 0, 128);
    prim_cursor = (uint8_t *)draw_digit12(&cur_ot[4], prim_cursor, 12, 0, 3, kFontClut);
    prim_cursor = (uint8_t *)draw_digit12_alt(&cur_ot[4], prim_cursor, 26, 0, 3, kFontClut);
    Mode(4, kFontPageWord);
    draw_time_digits(2, 18, "1:?=", kLabelClut);
    Grey(6, 0, 32, 40, 16);
    draw_speed_digits(&cur_ot[5], 2, 32, "12:3");
    draw_small_digits(&cur_ot[5], 2, 50, "1:2.", kLabelClut);
    const std::vector<uint16_t> got = Draw(64, 60);

    // The 8 x 16 digit at brightness 128, half-transparent with the options
    // page's blend 0 over black: white 31 -> 15.
    EXPECT_EQ(At(got, 64, 2, 5), 0xBDEF);
    // 12 x 16 digits 3 and 13 (the second form) from line 240: bits 0 and 1,
    // then 0, 2 and 3.
    EXPECT_EQ(At(got, 64, 13, 3), kPalette[4]);
    EXPECT_EQ(At(got, 64, 27, 1), kPalette[14]);
    EXPECT_EQ(At(got, 64, 27, 3), kBlack);
    EXPECT_EQ(At(got, 64, 27, 5), kPalette[14]);
    // Time digits: '1' (12 x 12, code 1) at 2, ':' (code 10) at 12, '?'
    // (4 x 8, code 4) at 22, '=' (code 0) at 27; the first character is
    // drawn last, so ':' covers the left of '?' with its band of bit 1.
    EXPECT_EQ(At(got, 64, 2, 20), kWhite);
    EXPECT_EQ(At(got, 64, 12, 20), kWhite);
    EXPECT_EQ(At(got, 64, 22, 20), kPalette[11]);
    EXPECT_EQ(At(got, 64, 24, 18), kWhite);
    EXPECT_EQ(At(got, 64, 27, 20), kWhite);
    EXPECT_EQ(At(got, 64, 26, 20), kBlack);
    // Speed digits subtract (blend 2) from the grey tile (16, 16, 16):
    // white leaves black, the tile shows between; '1' at 2, '2' at 7, ':' at
    // 12, '3' at 15.
    EXPECT_EQ(At(got, 64, 2, 40), 0x8000);
    EXPECT_EQ(At(got, 64, 7, 40), 0x8000);
    EXPECT_EQ(At(got, 64, 15, 40), 0x8000);
    EXPECT_EQ(At(got, 64, 38, 40), 0x4210);
    // Small digits, 8 wide: '1' (code 14) at 2 over the left edge of ':'
    // (code 23) at 9, which covers the left of '2' (code 15) at 12, which
    // covers the left edge of '.' at 19.
    EXPECT_EQ(At(got, 64, 2, 53), kWhite);
    EXPECT_EQ(At(got, 64, 9, 53), kPalette[1]);
    EXPECT_EQ(At(got, 64, 10, 50), kWhite);
    EXPECT_EQ(At(got, 64, 12, 53), kPalette[10]);
    EXPECT_EQ(At(got, 64, 17, 51), kPalette[2]);
    EXPECT_EQ(At(got, 64, 19, 53), kPalette[2]);
    EXPECT_EQ(At(got, 64, 20, 50), kWhite);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 64, 60, "text_digits"));
}

TEST_F(TextPicture, MessageTextPictureTextWordsLabelsAndCursor) {
    // Glyphs 0 and 1, a space, glyph 33, a break ending its line with glyph
    // 330 (the font's second half), then glyphs 10 and 11 on the next line;
    // the glyphs at brightness cells 128, 120, 40, 16, 200 and 64.
    static const uint16_t codes[] = {1, 2, 0, 34, 0x1000 | 331, 11, 12};
    help_text text = {};
    text.cursor = codes;
    text.shown = 7;
    const int16_t cells[] = {128, 120, 40, 16, 200, 64};
    std::copy(std::begin(cells), std::end(cells), text.glyph_cells);
    draw_message_text(2, 0, &text, 0, kMessageClut);

    // Glyph cell 0 (+1), word picture 1 (code 1025), glyph cell 2 (+2).
    static const int16_t line[] = {2, 54, 0, 1, 1025, 0, 2, 2, -1};
    draw_picture_text(line, 128, 0);
    const UvRecord label = {24, 0, 8, 12};
    add_label_sprite(&label, 2, 68, 255);
    add_label_sprite(&label, 12, 68, 64);
    Grey(5, 58, 52, 68, 20);
    prim_cursor = (uint8_t *)draw_word_sprites(1, &cur_ot[3], prim_cursor, 60, 54, 128);
    draw_text_cursor(100, 0);
    const std::vector<uint16_t> got = Draw(128, 80);

    // Glyph 0 at 2 and glyph 1 at 9 (cell 120: white 31 x 120 / 128 = 29);
    // glyph 33 slides 4 left from 23 (at 40: 9), glyph 330 one left from
    // 30, at 16 (31 x 16 / 128 = 3); the next line 26 lower, glyph 11 at
    // cell 64 (15).
    EXPECT_EQ(At(got, 128, 2, 10), kWhite);
    EXPECT_EQ(At(got, 128, 9, 10), Bgr(29, 29, 29));
    EXPECT_EQ(At(got, 128, 19, 10), Bgr(9, 9, 9));
    EXPECT_EQ(At(got, 128, 29, 10), Bgr(3, 3, 3));
    EXPECT_EQ(At(got, 128, 2, 36), kWhite);
    EXPECT_EQ(At(got, 128, 10, 26), Bgr(15, 15, 15));
    EXPECT_EQ(text.glyph_cells[2], 48);
    // Picture text: glyph cell 0 at 2, word cell 1 (its 10-texel cells at
    // u 40, 50, 60: codes 4, 5, 6) at 11, glyph cell 2 at 41.
    EXPECT_EQ(At(got, 128, 2, 56), kWhite);
    EXPECT_EQ(At(got, 128, 11, 56), kWhite);
    EXPECT_EQ(At(got, 128, 21, 56), kWhite);
    EXPECT_EQ(At(got, 128, 41, 56), kWhite);
    // Label sprites: opaque as stored at 255, at 64 half-transparent and
    // shaded (blend 1 over black: 31 x 64 / 128 = 15).
    EXPECT_EQ(At(got, 128, 2, 70), kWhite);
    EXPECT_EQ(At(got, 128, 12, 70), Bgr(15, 15, 15));
    // Picture word 1 subtracts from the grey: piece 2 at 60, piece 0 at 72,
    // piece 1 at 86.
    EXPECT_EQ(At(got, 128, 60, 58), 0x8000);
    EXPECT_EQ(At(got, 128, 72, 58), 0x8000);
    EXPECT_EQ(At(got, 128, 86, 58), 0x8000);
    EXPECT_EQ(At(got, 128, 69, 58), 0x4210);
    // The cursor at brightness 128 (frame 0).
    EXPECT_EQ(At(got, 128, 100, 5), kWhite);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 128, 80, "text_messages"));
}

TEST_F(TextPicture, ScreenFadeCoversTheWidenedScreenOnceInBothLayouts) {
    // Four bands of grey across the screen and its margins of 8, (0, 8, 16,
    // 31) a channel, then the fade subtracting (blend 2) its level >> 3: the
    // four tiles of the European layout and the one of the Japanese layout
    // darken every pixel once, the margins included; an overlap would darken
    // twice, a gap not at all. Screen x -8 is the picture's x 0.
    g_margin = 8;
    struct Case {
        int32_t region, level;
        uint16_t bands[4];
        const char *reference;
    };
    const Case cases[] = {
        {0, 80, {0x0000, 0x0000, 0x18C6, 0x56B5}, "screen_fade"},  // 10 off: 0, 0, 6, 21
        {1, 80, {0x0000, 0x0000, 0x18C6, 0x56B5}, "screen_fade"},
        {0, -5, {0x0000, 0x2108, 0x4210, 0x7FFF}, nullptr},        // limited to 0: as they were
        {1, 300, {0x0000, 0x0000, 0x0000, 0x0000}, nullptr},       // limited to 255: 31 off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " level " << c.level);
        FreshFrame(c.region, 0, 32);
        const int32_t grey[4] = {0, 64, 128, 248};
        for (int i = 0; i < 4; ++i)
            prim_cursor = (uint8_t *)add_tile(&cur_ot[1], prim_cursor, -8 + 84 * i, 0, 84, 32, grey[i], grey[i], grey[i]);
        add_screen_fade(&cur_ot[0], c.level, 0x45);
        const std::vector<uint16_t> got = Draw(336, 32, 8);
        for (int i = 0; i < 4; ++i)
            for (int x : {84 * i, 84 * i + 83})
                for (int y : {0, 15, 16, 31}) EXPECT_EQ(At(got, 336, x, y), c.bands[i]) << x << ", " << y;
        if (c.reference) {
            EXPECT_TRUE(kvpicture::MatchesReference(got, 336, 32, c.reference));
        }
    }
}

} // namespace
