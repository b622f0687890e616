// Fonts and text drawing on the real runtime: spot values of the font
// tables, the 8 x 16 text's spacing kinds and flags, the 12 x 12 text and
// its centred and right-aligned forms, picture words and picture-text lines
// over small fixture tables, the digit forms, the help-text cursor, the
// message font's glyphs and texts, the string copies, the program's own
// picture tables, and bad input (characters outside the fonts, numbers
// outside the tables, strings without a terminator) under the sanitizers.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "ui2d_fixture.h"

using kvui2d::At;
using kvui2d::FreshFrame;
using kvui2d::Rgb;
using kvui2d::Used;
using kvui2d::Uv;
using kvui2d::WordsAt;
using kvui2d::XY;

namespace {

using Words = std::vector<std::vector<uint32_t>>;

// Small picture tables of the tests' own: two words over three pieces, four
// glyph cells, two word cells and a cursor cell.
const int8_t kWords[2][8] = {{0, 1, -1, -1, 3, 2, 0, 0}, {5, -2, 2, 1, 1, 1, 1, 1}};
const uint8_t kPieces[3][4] = {{0, 0, 16, 8}, {16, 0, 24, 8}, {40, 0, 4, 4}};
const uint8_t kGlyphCells[4][4] = {{0, 0, 8, 12}, {8, 0, 6, 12}, {14, 0, 10, 12}, {24, 0, 7, 12}};
const uint8_t kWordCells[2][4] = {{0, 64, 40, 12}, {40, 64, 30, 12}};
const uint8_t kCursor[4] = {200, 100, 12, 14};
const TextPictureTables kFixture = {kWords, 2, kPieces, 3, kGlyphCells, 4, kWordCells, 2, kCursor};

class TextTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        saved_[0] = text_picture_tables[0];
        saved_[1] = text_picture_tables[1];
        text_picture_tables[0] = text_picture_tables[1] = &kFixture;
        options_page_word = 0;
    }
    void TearDown() override {
        text_picture_tables[0] = saved_[0];
        text_picture_tables[1] = saved_[1];
        options_page_word = 0;
        region_id = 0;
    }
    const TextPictureTables *saved_[2] = {};
};

// A sprite's words.
std::vector<uint32_t> Sprite(uint32_t colour, int32_t x, int32_t y, uint32_t u, uint32_t v, uint32_t clut, int32_t w,
                             int32_t h) {
    return {colour, XY(x, y), Uv(u, v, clut), XY(w, h)};
}

// The sprites at an entry in the order they were built (the reverse of the
// drawing order), other packets left out.
Words SpritesBuilt(int entry) {
    Words out;
    for (const kvot::Packet &p : At(entry))
        if (p.length == 4 && (p.words[0] >> 24 & 0xFC) == 0x64) out.insert(out.begin(), p.words);
    return out;
}

TEST_F(TextTest, FontTableSpotValues) {
    auto cell = [](char c) { return std::vector<int>{font_cells[c - 32][0], font_cells[c - 32][1]}; };
    EXPECT_EQ(cell(' '), (std::vector<int>{0, 0}));
    EXPECT_EQ(cell('A'), (std::vector<int>{10, 0}));
    EXPECT_EQ(cell('@'), (std::vector<int>{7, 1}));
    EXPECT_EQ(cell('~'), (std::vector<int>{30, 1}));
    EXPECT_EQ(cell('W'), (std::vector<int>{0, 1}));
    EXPECT_EQ(cell('\x7F'), (std::vector<int>{31, 1}));
    EXPECT_EQ(font_widths[0], 5);
    EXPECT_EQ(font_widths[22], 7);
    EXPECT_EQ(font_widths[53], 8);
    EXPECT_EQ(font12_index['0' - 32], 0);
    EXPECT_EQ(font12_index['z' - 32], 35);
    EXPECT_EQ(font12_index['Z' - 32], 35);
    EXPECT_EQ(font12_index['!' - 32], 36);
    EXPECT_EQ(font12_index['/' - 32], 59);
    EXPECT_EQ(font12_index['#' - 32], 255);
    EXPECT_EQ(font12_widths[0], 7);
    EXPECT_EQ(font12_widths[32], 11);
    EXPECT_EQ(font12_widths[46], 0);
    EXPECT_EQ(font12_widths[59], 6);
    // Glyph 21 ('L') sits at u 0, v 200.
    draw_text12(0, 0, "L", 255, 0);
    EXPECT_EQ(SpritesBuilt(0), (Words{Sprite(Rgb(0x65, 0, 0, 0), 0, 0, 0, 200, 0x7F78, 7, 12)}));
}

TEST_F(TextTest, EightBySixteenTextSpacingAndFlags) {
    // 'I' is cell (18, 0): u 144, width 3; 'A' is (10, 0): u 80, width 6.
    struct Case {
        const char *text;
        int32_t kind, flags;
        std::vector<int32_t> xs;  // x of each glyph built
        uint32_t colour;
    };
    const Case cases[] = {
        {"I I", 0, 0, {20, 32}, Rgb(0x65, 0, 0, 0)},
        {"I I", 1, 0, {20, 30}, Rgb(0x65, 0, 0, 0)},
        {"I I", 2, 0, {20, 26}, Rgb(0x65, 0, 0, 0)},
        {"AI", 1, 0, {20, 28}, Rgb(0x65, 0, 0, 0)},
        // An opening blank advances by the blank cell's width: 5 (+ 2).
        {" I", 1, 0, {27}, Rgb(0x65, 0, 0, 0)},
        {" I", 2, 0, {25}, Rgb(0x65, 0, 0, 0)},
        {" I", 7, 0, {26}, Rgb(0x65, 0, 0, 0)},
        {"I", 0, 1, {20}, Rgb(0x67, 0, 0, 0)},
        {"I", 0, 2, {20}, Rgb(0x64, 1, 1, 1)},
        {"I", 0, 161, {20}, Rgb(0x66, 80, 80, 80)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" kind " << c.kind << " flags " << c.flags);
        FreshFrame();
        void *end = nullptr;
        const std::vector<uint32_t> own =
            kvui2d::Charged([&] { end = add_text(&cur_ot[6], prim_cursor, 20, 40, c.text, 0x7F00, c.kind, c.flags); });
        Words want;
        for (int32_t x : c.xs) want.push_back(Sprite(c.colour, x, 40, 144, 0, 0x7F00, 8, 16));
        if (c.text[0] == 'A') want[0] = Sprite(c.colour, 20, 40, 80, 0, 0x7F00, 8, 16);
        EXPECT_EQ(SpritesBuilt(6), want);
        EXPECT_EQ((uint8_t *)end - prim_cursor, (long)(32 * c.xs.size()));
        std::vector<uint32_t> charges = {116};
        charges.insert(charges.end(), c.xs.size(), 186);
        EXPECT_EQ(own, charges);
    }
    // An empty string builds nothing.
    FreshFrame();
    EXPECT_EQ(add_text(&cur_ot[6], prim_cursor, 0, 0, "", 0, 0, 0), (void *)prim_cursor);
    EXPECT_TRUE(At(6).empty());
}

TEST_F(TextTest, TwelveByTwelveTextAndItsAlignedForms) {
    // "A B": A is glyph 10 (u 120, width 9), the blank advances 4, B is
    // glyph 11 (u 132, width 8).
    EXPECT_EQ(draw_text12(30, 60, "A B", 255, 3), 30 + 9 + 4 + 8);
    EXPECT_EQ(SpritesBuilt(3), (Words{Sprite(Rgb(0x65, 0, 0, 0), 30, 60, 120, 188, 0x7F78, 9, 12),
                                      Sprite(Rgb(0x65, 0, 0, 0), 43, 60, 132, 188, 0x7F78, 8, 12)}));
    EXPECT_EQ(Used(), 64);

    // '#' has no glyph: nothing drawn, 4 advanced; brightness below 255 is
    // semi-transparent at that brightness.
    FreshFrame();
    draw_text12(30, 60, "#b", 100, 3);
    EXPECT_EQ(SpritesBuilt(3), (Words{Sprite(Rgb(0x66, 100, 100, 100), 34, 60, 132, 188, 0x7F78, 8, 12)}));

    // "AB" is 17 wide: centred at 160 - 8, or 10 further, or ending at 300.
    struct Case {
        int form;  // 0 centred, 1 centred at +10, 2 right-aligned at 300
        int32_t x;
    };
    for (const Case &c : {Case{0, 152}, Case{1, 162}, Case{2, 283}}) {
        FreshFrame();
        const int32_t width = c.form == 0   ? draw_text12_centred(5, "AB", 255, 0)
                              : c.form == 1 ? draw_text12_centred_at(10, 5, "AB", 255, 0)
                                            : draw_text12_right(300, 5, "AB", 255, 0);
        EXPECT_EQ(width, 17) << c.form;
        const Words built = SpritesBuilt(0);
        ASSERT_EQ(built.size(), 2u);
        EXPECT_EQ(built[0][1], XY(c.x, 5)) << c.form;
        EXPECT_EQ(built[1][1], XY(c.x + 9, 5)) << c.form;
    }
}

TEST_F(TextTest, PictureWords) {
    // Word 0: piece 0 three further on, piece 1 two after its end.
    void *end = draw_word_sprites(0, &cur_ot[2], prim_cursor, 10, 20, 128);
    EXPECT_EQ((uint8_t *)end - prim_cursor, 2 * 96);
    EXPECT_EQ(WordsAt(2), (Words{{0xE100024A, 0},
                                 Sprite(Rgb(0x67, 0, 0, 0), 31, 20, 16, 0, 0x2E28, 24, 8),
                                 {0xE1000205, 0},
                                 {0xE100024A, 0},
                                 Sprite(Rgb(0x67, 0, 0, 0), 13, 20, 0, 0, 0x2E28, 16, 8),
                                 {0xE1000205, 0}}));
    // Word 1: pieces 5 and -2 are outside the table (skipped, their steps
    // kept), then piece 2 and piece 1 at brightness 70.
    FreshFrame();
    draw_word_sprites(1, &cur_ot[2], prim_cursor, 0, 0, 70);
    EXPECT_EQ(SpritesBuilt(2), (Words{Sprite(Rgb(0x66, 70, 70, 70), 3, 0, 40, 0, 0x2E28, 4, 4),
                                      Sprite(Rgb(0x66, 70, 70, 70), 8, 0, 16, 0, 0x2E28, 24, 8)}));
    // Words outside the table draw nothing.
    for (int32_t word : {-1, 2, 1000}) {
        FreshFrame();
        EXPECT_EQ(draw_word_sprites(word, &cur_ot[2], prim_cursor, 0, 0, 128), (void *)prim_cursor) << word;
    }
}

TEST_F(TextTest, DigitForms) {
    struct Case {
        const char *name;
        std::function<void()> draw;
        int entry;
        Words words;  // drawing order
    };
    const Case cases[] = {
        {"8 x 16 digit", [] { draw_digit(7, 50, 60, 90); }, 0,
         {{0xE1000200}, Sprite(Rgb(0x66, 90, 90, 90), 50, 60, 56, 0, 0x7F38, 8, 16)}},
        {"12 x 16 digit", [] { prim_cursor = (uint8_t *)draw_digit12(&cur_ot[4], prim_cursor, 1, 2, 3, 0x7E00); }, 4,
         {Sprite(Rgb(0x65, 0, 0, 0), 1, 2, 36, 240, 0x7E00, 12, 16)}},
        {"12 x 16 digit, second form", [] { draw_digit12_alt(&cur_ot[4], prim_cursor, 1, 2, 3, 0x7E00); }, 4,
         {Sprite(Rgb(0x65, 0, 0, 0), 1, 2, 156, 240, 0x7E00, 12, 16)}},
        // '1' at u 12 (12 x 12, 10 on), ':' at u 120, '?' at u 172 (4 x 8,
        // 5 on), 'A' at u 188 (4 x 8).
        {"time digits", [] { draw_time_digits(100, 8, "1:?A", 0x7F10); }, 0,
         {{0xE1000205, 0},
          Sprite(Rgb(0x65, 0, 0, 0), 125, 8, 188, 168, 0x7F10, 4, 8),
          Sprite(Rgb(0x65, 0, 0, 0), 120, 8, 172, 168, 0x7F10, 4, 8),
          Sprite(Rgb(0x65, 0, 0, 0), 110, 8, 120, 168, 0x7F10, 12, 12),
          Sprite(Rgb(0x65, 0, 0, 0), 100, 8, 12, 168, 0x7F10, 12, 12)}},
        // '1' at u 8 (8 x 16, 5 on), ':' at u 80 (4 x 16, 3 on).
        {"speed digits", [] { draw_speed_digits(&cur_ot[9], 200, 30, "1:1"); }, 9,
         {{0xE1000259, 0},
          Sprite(Rgb(0x67, 0, 0, 0), 208, 30, 8, 88, 0x7FA4, 8, 16),
          Sprite(Rgb(0x67, 0, 0, 0), 205, 30, 80, 88, 0x7FA4, 4, 16),
          Sprite(Rgb(0x67, 0, 0, 0), 200, 30, 8, 88, 0x7FA4, 8, 16)}},
        // '1' at u 116 (7 on), ':' at u 188 (3 on).
        {"small digits", [] { draw_small_digits(&cur_ot[9], 10, 30, "1:1", 0x7F20); }, 9,
         {{0xE1000205, 0},
          Sprite(Rgb(0x65, 0, 0, 0), 20, 30, 116, 180, 0x7F20, 8, 8),
          Sprite(Rgb(0x65, 0, 0, 0), 17, 30, 188, 180, 0x7F20, 8, 8),
          Sprite(Rgb(0x65, 0, 0, 0), 10, 30, 116, 180, 0x7F20, 8, 8)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreshFrame();
        c.draw();
        EXPECT_EQ(WordsAt(c.entry), c.words);
    }
    // The options screen's page word, cut to its page bits.
    FreshFrame();
    options_page_word = 0xFFFF;
    draw_digit(0, 0, 0, 128);
    EXPECT_EQ(WordsAt(0)[0], std::vector<uint32_t>{0xE1000BFF});
}

TEST_F(TextTest, HelpTextCursorPulses) {
    struct Case {
        int32_t frame;
        uint32_t colour;
    };
    // sin 0 = 0: brightness 128; frame 16: sin(1024) = 4096, 128 + 32.
    for (const Case &c : {Case{0, Rgb(0x64, 128, 128, 128)}, Case{16, Rgb(0x64, 160, 160, 160)},
                          Case{48, Rgb(0x64, 96, 96, 96)}}) {
        FreshFrame();
        ScreenFrame = c.frame;
        draw_text_cursor(40, 50);
        EXPECT_EQ(WordsAt(0), (Words{{0xE1000225, 0}, Sprite(c.colour, 40, 50, 200, 100, 0x1B56, 12, 14)}))
            << c.frame;
    }
    ScreenFrame = 0;
}

TEST_F(TextTest, MessageGlyphFadesIn) {
    struct Case {
        int32_t region, glyph;
        int16_t cell;
        uint32_t colour;
        int32_t x;           // drawn at
        int16_t cell_after;
        uint32_t u, v, w, page;
    };
    const Case cases[] = {
        // 120: drawn at 120 without a slide (q = 32, 28 is kept at 0), then settled.
        {0, 33, 120, Rgb(0x64, 120, 120, 120), 50, 128, 8, 24, 8, 0x22F},
        {0, 33, 128, Rgb(0x64, 128, 128, 128), 50, 128, 8, 24, 8, 0x22F},
        {0, 33, 200, Rgb(0x64, 128, 128, 128), 50, 200, 8, 24, 8, 0x22F},
        // 16: q = 3 x 3 / 8 = 1, slides 1 left; 40: q = 4, slides 4 left;
        // 48: q = 6, 6 - 4 is kept at 0.
        {0, 33, 16, Rgb(0x64, 16, 16, 16), 49, 24, 8, 24, 8, 0x22F},
        {0, 33, 40, Rgb(0x64, 40, 40, 40), 46, 48, 8, 24, 8, 0x22F},
        {0, 33, 48, Rgb(0x64, 48, 48, 48), 50, 56, 8, 24, 8, 0x22F},
        // The second half of the font: one page row lower.
        {0, 330, 128, Rgb(0x64, 128, 128, 128), 50, 128, 80, 0, 8, 0x23F},
        {0, 319, 128, Rgb(0x64, 128, 128, 128), 50, 128, 248, 216, 8, 0x22F},
        // The Japanese layout: 21 cells of 12 a row.
        {1, 22, 128, Rgb(0x64, 128, 128, 128), 50, 128, 12, 24, 12, 0x22F},
        {1, 210, 128, Rgb(0x64, 128, 128, 128), 50, 128, 0, 0, 12, 0x23F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " glyph " << c.glyph << " cell " << c.cell);
        FreshFrame(c.region);
        int16_t cell = c.cell;
        draw_message_glyph(50, 60, c.glyph, 0x7F40, &cell);
        EXPECT_EQ(cell, c.cell_after);
        EXPECT_EQ(WordsAt(0), (Words{{0xE1000000 | c.page, 0}, Sprite(c.colour, c.x, 60, c.u, c.v, 0x7F40, c.w, 24)}));
        EXPECT_EQ(Used(), 64);
    }
}

TEST_F(TextTest, MessageTextBreaksParametersAndShownCount) {
    // Glyph 4, a space, glyph 5, a bare break, glyph 6, a break that ends
    // its line with glyph 8, the picture code, glyph 9, the speed code,
    // glyph 10, then codes past the shown count.
    const uint16_t codes[] = {5, 0, 6, 0x1000, 7, 0x1009, 0x6003, 3, 10, 0x6005, 2, 11, 12, 13};
    help_text text = {};
    text.cursor = codes;
    text.revealed = 9;
    text.tail_codes = 1;
    text.picture = 255;
    draw_message_text(10, 100, &text, 1, 0x7F40);
    EXPECT_EQ(text.shown, 8);
    EXPECT_EQ(text.picture, 3);
    EXPECT_EQ(text.speed, 2);
    struct Glyph {
        int32_t x, y, n;
    };
    const Glyph glyphs[] = {{10, 100, 4}, {24, 100, 5}, {10, 124, 6}, {17, 124, 8}, {10, 150, 9}, {17, 150, 10}};
    Words want;
    for (const Glyph &g : glyphs) want.push_back(Sprite(Rgb(0x64, 0, 0, 0), g.x, g.y, g.n * 8, 0, 0x7F40, 8, 24));
    EXPECT_EQ(SpritesBuilt(0), want);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(text.glyph_cells[i], 8) << i;
    EXPECT_EQ(text.glyph_cells[6], 0);

    // Other modes keep the stored count: three codes, two glyphs.
    FreshFrame();
    text.shown = 3;
    text.revealed = 100;
    draw_message_text(10, 100, &text, 0, 0x7F40);
    EXPECT_EQ(text.shown, 3);
    const Words two = SpritesBuilt(0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1][1], XY(24, 100));
    EXPECT_EQ(two[1][0], Rgb(0x64, 8, 8, 8)) << "the cells go on brightening";

    // Nothing to show.
    FreshFrame();
    text.revealed = 1;
    text.tail_codes = 1;
    draw_message_text(10, 100, &text, 1, 0x7F40);
    EXPECT_EQ(Used(), 0);

    // The Japanese layout advances 11.
    FreshFrame(1);
    text = {};
    text.cursor = codes;
    text.shown = 3;
    draw_message_text(10, 100, &text, 0, 0x7F40);
    const Words jp = SpritesBuilt(0);
    ASSERT_EQ(jp.size(), 2u);
    EXPECT_EQ(jp[1][1], XY(32, 100));
    EXPECT_EQ(jp[1][2], Uv(60, 0, 0x7F40));
}

TEST_F(TextTest, PictureTextLines) {
    // x 20, y 30: glyph cell 2 (10 wide) with 1 more, word picture 1 (code
    // 1025, 30 wide), a glyph outside the table (only its step), glyph 0.
    const int16_t list[] = {20, 30, 2, 1, 1025, 0, 50, 4, 0, 0, -1};
    struct Case {
        int32_t region, flag;
        bool slant;
        Words words;  // drawing order
    };
    const Case cases[] = {
        {0, 0, false,
         {{0xE100023E}, Sprite(Rgb(0x66, 99, 99, 99), 65, 30, 0, 0, 0x7F78, 8, 12),
          {0xE1000225}, Sprite(Rgb(0x66, 99, 99, 99), 31, 30, 40, 64, 0x7F78, 30, 12),
          {0xE100023E}, Sprite(Rgb(0x66, 99, 99, 99), 20, 30, 14, 0, 0x7F78, 10, 12)}},
        {0, 0, true,
         {{0xE100023E}, Sprite(Rgb(0x66, 99, 99, 99), 65, 33, 0, 0, 0x7F78, 8, 12),
          {0xE1000225}, Sprite(Rgb(0x66, 99, 99, 99), 31, 31, 40, 64, 0x7F78, 30, 12),
          {0xE100023E}, Sprite(Rgb(0x66, 99, 99, 99), 20, 30, 14, 0, 0x7F78, 10, 12)}},
        // With the flag every code is a word picture: 2 and 50 are outside.
        {0, 1, false,
         {{0xE1000225}, Sprite(Rgb(0x66, 99, 99, 99), 55, 30, 0, 64, 0x7E38, 40, 12),
          {0xE1000225}, Sprite(Rgb(0x66, 99, 99, 99), 21, 30, 40, 64, 0x7E38, 30, 12)}},
        // The Japanese layout: one page packet for the line; 1025 is outside.
        {1, 0, false,
         {{0xE100023E}, Sprite(Rgb(0x66, 99, 99, 99), 35, 30, 0, 0, 0x7F78, 8, 12),
          Sprite(Rgb(0x66, 99, 99, 99), 20, 30, 14, 0, 0x7F78, 10, 12)}},
        {1, 1, false, {{0xE1000225}, Sprite(Rgb(0x66, 99, 99, 99), 25, 30, 0, 64, 0x7E38, 40, 12)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " flag " << c.flag << " slant " << c.slant);
        FreshFrame(c.region);
        if (c.slant)
            draw_picture_text_slant(list, 99, c.flag);
        else
            draw_picture_text(list, 99, c.flag);
        EXPECT_EQ(WordsAt(0), c.words);
    }
}

// The Japanese picture-text glyphs share the page at (896, 256) with the
// 8 x 16 font: their cells keep clear of that font's rows (and the choice
// marks in the second), so that each shows a glyph of its own.
TEST_F(TextTest, JapanesePictureGlyphsKeepClearOfThe8x16Font) {
    int32_t font_bottom = 0;
    for (const uint8_t(&cell)[2] : font_cells) font_bottom = std::max(font_bottom, 16 * (cell[1] + 1));
    EXPECT_EQ(font_bottom, 32);
    for (int32_t n = 0; n < PICTURE_GLYPH_CELLS; ++n) {
        const uint8_t *cell = picture_glyph_cells[1][n];
        EXPECT_GE(cell[1], font_bottom) << n;
        EXPECT_LE(cell[0] + cell[2], 256) << n;
    }
}

// The word pictures share the 4-bit page at VRAM (320, 0) with the places
// other drawers cut from it: their cells keep clear of those and of each
// other in both layouts, so that a loading screen's word and the dot
// logo's dot each show their own picture.
TEST_F(TextTest, WordPictureCellsKeepClearOfTheirPage) {
    struct Place {
        const char *what;
        int u, v, w, h;
    };
    const Place taken[] = {
        {"dot logo's dot", 60, 72, 8, 16},          {"colour tables at (352, 104..111)", 128, 104, 64, 8},
        {"idle warning", 128, 64, 68, 8},           {"gear frame", 0, 72, 20, 32},
        {"course map's car dots", 232, 104, 8, 8},  {"tachometer dial", 0, 108, 76, 60},
        {"course map", 76, 108, 52, 52},            {"pause panel", 96, 160, 140, 8},
        {"HUD fonts", 0, 168, 256, 88},
    };
    auto overlap = [](const uint8_t *a, int u, int v, int w, int h) {
        return a[0] < u + w && u < a[0] + a[2] && a[1] < v + h && v < a[1] + a[3];
    };
    for (int layout = 0; layout < TEXT_LAYOUTS; ++layout) {
        const TextPictureTables &t = text_picture_defaults[layout];
        ASSERT_EQ(t.word_cell_count, PICTURE_WORD_CELLS);
        for (int i = 0; i < t.word_cell_count; ++i) {
            const uint8_t *cell = t.word_cells[i];
            SCOPED_TRACE(testing::Message() << "layout " << layout << " word cell " << i);
            for (const Place &p : taken) EXPECT_FALSE(overlap(cell, p.u, p.v, p.w, p.h)) << p.what;
            EXPECT_FALSE(overlap(cell, t.cursor_uv[0], t.cursor_uv[1], t.cursor_uv[2], t.cursor_uv[3]))
                << "help-text cursor";
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(cell, t.word_cells[j][0], t.word_cells[j][1], t.word_cells[j][2],
                                     t.word_cells[j][3]))
                    << "word cell " << j;
        }
    }
}

TEST_F(TextTest, StringCopies) {
    // "AB" over "WXYZ": terminators up to the old end, the rest untouched.
    char d[8] = {'W', 'X', 'Y', 'Z', 0, 'q', 'r', 0};
    copy_string(d, "AB", sizeof d);
    EXPECT_EQ(std::string(d, 8), std::string("AB\0\0\0qr\0", 8));

    struct Case {
        const char *name;
        std::vector<char> source;  // no terminator unless given
        std::vector<char> before;
        size_t size;
        std::string after;
    };
    const Case cases[] = {
        {"longer source cut at the size", {'A', 'B', 'C', 'D', 'E', 0}, {'x', 0, 0, 0}, 4, std::string("ABC\0", 4)},
        {"source without a terminator", {'M', 'N', 'O', 'P'}, {0, 0, 0, 0}, 4, std::string("MNO\0", 4)},
        {"destination without a terminator", {'A', 0}, {'W', 'X', 'Y', 'Z'}, 4, std::string("A\0\0\0", 4)},
        {"size 1", {'A', 0}, {'W', 0}, 1, std::string("\0\0", 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> source = c.source, dest = c.before;
        if (dest.size() < c.after.size()) dest.resize(c.after.size(), 0);
        copy_string(dest.data(), source.data(), c.size);
        EXPECT_EQ(std::string(dest.data(), c.after.size()), c.after);
    }

    // Padded: max(length, n) characters and a terminator, within the size.
    struct Padded {
        const char *source;
        int32_t n;
        size_t size;
        std::string after;
    };
    for (const Padded &c : {Padded{"AB", 5, 8, std::string("AB   \0", 6)}, Padded{"ABCDEF", 3, 8, "ABCDEF"},
                            Padded{"AB", 10, 6, std::string("AB   \0", 6)}, Padded{"", 2, 4, "  "},
                            Padded{"ABCDEFGH", 2, 5, "ABCD"}}) {
        SCOPED_TRACE(c.source);
        std::vector<char> dest(c.size, '#');
        copy_string_padded(dest.data(), c.source, c.n, c.size);
        EXPECT_LT(strnlen(dest.data(), c.size), c.size);
        EXPECT_EQ(std::string(dest.data()), std::string(c.after.c_str()));
    }
}

// Every index a caller can form stays inside the program's own tables, and
// every rectangle inside its texture page.
TEST_F(TextTest, TheProgramsPictureTablesStayInside) {
    for (int layout = 0; layout < TEXT_LAYOUTS; ++layout) {
        SCOPED_TRACE(layout);
        const TextPictureTables &t = text_picture_defaults[layout];
        EXPECT_EQ(saved_[layout], &t);
        auto inside = [](const uint8_t *cell) {
            return cell[2] > 0 && cell[3] > 0 && cell[0] + cell[2] <= 256 && cell[1] + cell[3] <= 256;
        };
        for (int w = 0; w < t.word_count; ++w) {
            for (int k = 0; k < 4 && t.words[w][k] != -1; ++k) {
                EXPECT_GE(t.words[w][k], 0) << "word " << w;
                EXPECT_LT(t.words[w][k], t.piece_count) << "word " << w;
            }
        }
        for (int i = 0; i < t.piece_count; ++i) EXPECT_TRUE(inside(t.pieces[i])) << "piece " << i;
        for (int i = 0; i < t.glyph_cell_count; ++i) EXPECT_TRUE(inside(t.glyph_cells[i])) << "glyph " << i;
        for (int i = 0; i < t.word_cell_count; ++i) EXPECT_TRUE(inside(t.word_cells[i])) << "word cell " << i;
        EXPECT_TRUE(inside(t.cursor_uv));
        EXPECT_GE(t.word_count, 18) << "the entry screen's words 14-17";
    }
}

// Texts from saves, link peers and replays: characters outside the fonts
// draw nothing and advance as a blank; numbers outside the tables draw
// nothing. Run under the sanitizers, none of it reads outside a table.
TEST_F(TextTest, BadInputDrawsNothingForThatItem) {
    const char outside[] = {'\x01', '\x1F', '\x80', '\xC8', '\xFF', 'I', 0};
    struct Case {
        const char *name;
        std::function<void()> draw;
        size_t sprites;
        uint32_t last_xy;  // position of the last sprite
    };
    const Case cases[] = {
        // Five blanks of 6, then 'I'.
        {"8 x 16 text", [&] { prim_cursor = (uint8_t *)add_text(&cur_ot[0], prim_cursor, 0, 0, outside, 0, 0, 0); },
         1, XY(30, 0)},
        // Five of 4 before 'I' (glyph 18).
        {"12 x 12 text", [&] { draw_text12(0, 0, outside, 255, 0); }, 1, XY(20, 0)},
        {"centred 12 x 12 text", [&] { draw_text12_centred(0, outside, 255, 0); }, 1, XY(160 - 25 / 2 + 20, 0)},
        {"time digits", [&] { draw_time_digits(0, 0, outside, 0); }, 1, XY(50, 0)},
        {"speed digits", [&] { draw_speed_digits(&cur_ot[0], 0, 0, outside); }, 1, XY(25, 0)},
        {"small digits", [&] { draw_small_digits(&cur_ot[0], 0, 0, outside, 0); }, 1, XY(35, 0)},
        {"word numbers",
         [] {
             for (int32_t n : {-128, -1, 2, 127, 100000}) draw_word_sprites(n, &cur_ot[0], prim_cursor, 0, 0, 128);
         },
         0, 0},
        {"picture codes",
         [] {
             const int16_t list[] = {0, 0, 4, 0, 1024 + 2, 0, 32767, 0, -1};
             draw_picture_text(list, 128, 0);
             draw_picture_text(list, 128, 1);
         },
         0, 0},
        {"message glyph numbers", [] {
             int16_t cell = 128;
             draw_message_glyph(0, 0, -1, 0, &cell);
         },
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreshFrame();
        c.draw();
        const Words sprites = SpritesBuilt(0);
        ASSERT_EQ(sprites.size(), c.sprites);
        if (c.sprites) {
            EXPECT_EQ(sprites.back()[1], c.last_xy);
        }
    }

    // A message text with more glyphs than the record has cells draws no
    // more than it has cells.
    FreshFrame();
    std::vector<uint16_t> many(HELP_GLYPH_CELLS + 20, 2);
    help_text text = {};
    text.cursor = many.data();
    text.shown = (int16_t)many.size();
    draw_message_text(0, 0, &text, 0, 0);
    EXPECT_EQ(SpritesBuilt(0).size(), (size_t)HELP_GLYPH_CELLS);
}

} // namespace
