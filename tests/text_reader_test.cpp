// The tests' text reader on pictures drawn here from a small hand-made font
// of 4 x 6 cells: lines and their positions, blanks, colours and grounds,
// strokes of a glyph that look like glyphs of their own, and ink that
// touches ground of its own colour.
#include "text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Glyphs as rows of '#' (ink) and '.'; 4 x 6 cells.
kvtext::Glyph Art(char ch, const std::vector<std::string> &rows) {
    kvtext::Glyph g{ch, 4, 6, {}};
    for (const std::string &r : rows)
        for (char c : r) g.ink.push_back(c == '#');
    return g;
}

kvtext::Font SmallFont() {
    kvtext::Font f;
    f.space_gap = 4;
    f.glyphs = {
        Art('A', {".#..", "#.#.", "###.", "#.#.", "#.#.", "...."}),
        Art('B', {"##..", "#.#.", "##..", "#.#.", "##..", "...."}),
        Art('1', {".#..", "##..", ".#..", ".#..", "###.", "...."}),
        Art('.', {"....", "....", "....", "....", "#...", "...."}),
        Art(':', {"....", "#...", "....", "....", "#...", "...."}),
        Art('\'', {"#...", "#...", "....", "....", "....", "...."}),
        Art('"', {"#.#.", "#.#.", "....", "....", "....", "...."}),
        Art('-', {"....", "....", "###.", "....", "....", "...."}),
        Art('+', {"....", ".#..", "###.", ".#..", "....", "...."}),
    };
    return f;
}

struct Canvas {
    kvtext::Picture p;
    Canvas(int w, int h, uint32_t ground) : p{w, h, std::vector<uint32_t>((size_t)(w * h), ground)} {}
    // Draws `text` from (x, y), a glyph every `advance` pixels (a blank
    // draws nothing), in `colour`.
    void Text(int x, int y, const std::string &text, uint32_t colour, int advance = 4) {
        const kvtext::Font font = SmallFont();
        for (char ch : text) {
            for (const kvtext::Glyph &g : font.glyphs)
                if (g.ch == ch)
                    for (int gy = 0; gy < g.height; ++gy)
                        for (int gx = 0; gx < g.width; ++gx)
                            if (g.ink[(size_t)(gy * g.width + gx)])
                                p.pixels[(size_t)((y + gy) * p.width + x + gx)] = colour;
            x += advance;
        }
    }
};

TEST(TextReader, ReadsLinesWithTheirPositionsAndBlanks) {
    Canvas c(64, 32, 0);
    c.Text(2, 1, "AB 1", 7);
    c.Text(10, 12, "1:A", 9);
    c.Text(3, 24, "A  B", 7, 5);   // wider advance: one blank where two were typed
    const std::vector<kvtext::Line> lines = kvtext::ReadLines(c.p, SmallFont());
    ASSERT_EQ(lines.size(), 3u) << kvtext::Joined(lines);
    const struct {
        int x, y;
        const char *text;
    } expected[] = {{2, 1, "AB 1"}, {10, 12, "1:A"}, {3, 24, "A B"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].x, expected[i].x) << i;
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
    EXPECT_TRUE(kvtext::Shows(lines, "1:A"));
    EXPECT_FALSE(kvtext::Shows(lines, "BA"));
    ASSERT_NE(kvtext::LineWith(lines, "B 1"), nullptr);
    EXPECT_EQ(kvtext::LineWith(lines, "B 1")->y, 1);
}

// Glyphs read in any colour and over a ground of many colours; a glyph whose
// ink touches ground of the ink's own colour does not read.
// At a fixed pitch the cells' steps tell the blanks, however narrow the
// glyphs' ink.
TEST(TextReader, ReadsBlanksOfFixedPitchTextByTheCellsSteps) {
    Canvas c(64, 8, 0);
    c.Text(1, 1, "1:1 B", 9, 6);
    EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(c.p, SmallFont(), 6)), "1:1 B\n");
    EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(c.p, SmallFont())), "1: 1 B\n");
}

// Glyphs that advance by their cells' widths: a blank is a gap between
// the cells, however far apart the ink.
TEST(TextReader, ReadsBlanksOfTextThatAdvancesByTheCells) {
    Canvas c(64, 8, 0);
    c.Text(1, 1, "1:1", 9, 4);
    c.Text(16, 1, "B", 9);
    EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(c.p, SmallFont(), kvtext::CELL_ADVANCE)), "1:1 B\n");
    EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(c.p, SmallFont(), kvtext::INK_GAPS)), "1:1 B\n");
    Canvas d(64, 8, 0);
    d.Text(1, 1, "1:1B", 9, 4);
    EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(d.p, SmallFont(), kvtext::CELL_ADVANCE)), "1:1B\n");
}

TEST(TextReader, ReadsAnyColourOnAVariedGround) {
    Canvas c(40, 20, 0);
    for (size_t i = 0; i < c.p.pixels.size(); ++i) c.p.pixels[i] = 100 + (uint32_t)(i * 7 % 13);
    c.Text(1, 1, "AB", 0xFF0000);
    c.Text(20, 1, "1", 0x00FF00);
    c.Text(1, 10, "AB", 0x123456);
    c.p.pixels[(size_t)(9 * 40 + 2)] = 0x123456;   // above the first A's top
    const std::vector<kvtext::Found> found = kvtext::FindGlyphs(c.p, SmallFont());
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].ch, 'A');
    EXPECT_EQ(found[0].colour, 0xFF0000u);
    EXPECT_EQ(found[2].ch, '1');
    EXPECT_EQ(found[2].colour, 0x00FF00u);
    EXPECT_EQ(found[3].ch, 'B');
    EXPECT_EQ(found[3].x, 5);
    EXPECT_EQ(found[3].y, 10);
}

// A stroke of a larger glyph that has the shape of a smaller one (the dots
// of a colon, a stroke of a double quote, the bar of a plus) reads as the
// larger glyph only; a mark alone, with less ink than a small word, is not
// read (it could be any speck of the picture).
TEST(TextReader, StrokesOfAGlyphAreNotGlyphsOfTheirOwn) {
    const struct {
        const char *drawn;
        const char *read;
    } cases[] = {{"1:", "1:"}, {"1.", "1."}, {"1\"", "1\""}, {"1'", "1'"}, {"1+", "1+"}, {"1-", "1-"},
                 {"1-1+1", "1-1+1"}, {".", ""}, {":", ""}};
    for (const auto &k : cases) {
        Canvas c(32, 8, 0);
        c.Text(1, 1, k.drawn, 5);
        EXPECT_EQ(kvtext::Joined(kvtext::ReadLines(c.p, SmallFont())), *k.read ? k.read + std::string("\n") : "")
            << k.drawn;
    }
}

TEST(TextReader, ReadsSixteenBitPixelsAndNothingFromAnEmptyPicture) {
    std::vector<uint16_t> pixels(16 * 8, 0x8000);
    const kvtext::Font font = SmallFont();
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 4; ++gx)
            if (font.glyphs[1].ink[(size_t)(gy * 4 + gx)]) pixels[(size_t)((1 + gy) * 16 + 3 + gx)] = 0x7FFF;
    const std::vector<kvtext::Line> lines = kvtext::ReadLines(kvtext::FromPixels16(pixels, 16, 8), font);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "B");
    EXPECT_EQ(lines[0].x, 3);
    EXPECT_TRUE(kvtext::ReadLines(kvtext::Picture{}, font).empty());
    EXPECT_TRUE(kvtext::LoadPng("/nonexistent.png").pixels.empty());
}

} // namespace
