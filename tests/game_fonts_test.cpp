// The generated disc's fonts (tests/game_fonts.h): every font's glyphs of
// the characters the game's texts use are drawn and tell apart, and a text
// written with a font's glyphs into a page reads back through the text
// reader, in every font and colour.
#include "game_fonts.h"

#include <ctype.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

struct FontCase {
    const char *name;
    const kvtext::Font &font;
    const char *characters;   // those its texts use
};

const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::vector<FontCase> Fonts() {
    return {
        {"8 x 16", kvfonts::Font8x16(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\"!.-&stndrh"},
        {"12 x 24", kvfonts::LineFont(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\"!.*>-stndrh"},
        {"12 x 12", kvfonts::Font12(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'`-"},
        {"message", kvfonts::MessageFont(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\"!.,-?"},
        {"message, Japanese layout", kvfonts::MessageFont(1), kCapitals},
        {"label", kvfonts::LabelFont(), kCapitals},
        {"HUD time", kvfonts::HudTimeFont(), "0123456789-+B'\""},
        {"HUD small", kvfonts::HudSmallFont(), "0123456789-:'\""},
        {"HUD digits", kvfonts::HudDigitFont(), "0123456789"},
        {"HUD gear", kvfonts::HudGearFont(), "0123456789"},
        {"HUD place", kvfonts::HudPlaceFont(), "12345678/"},
    };
}

TEST(GameFonts, EveryCharacterHasInkAndAShapeOfItsOwn) {
    for (const FontCase &c : Fonts()) {
        std::vector<const kvtext::Glyph *> glyphs;
        for (const char *ch = c.characters; *ch; ++ch) {
            const kvtext::Glyph *g = kvfonts::GlyphOf(c.font, *ch);
            ASSERT_NE(g, nullptr) << c.name << ": no glyph for " << *ch;
            int ink = 0;
            for (uint8_t t : g->ink) ink += t != 0;
            EXPECT_GT(ink, 0) << c.name << ": " << *ch << " draws nothing";
            for (const kvtext::Glyph *other : glyphs)
                EXPECT_FALSE(other->ink == g->ink) << c.name << ": " << other->ch << " and " << *ch << " look alike";
            glyphs.push_back(g);
        }
    }
}

// A text put into a 4-bit page, the page shown through a colour table with
// the ink in a colour and the rest a ground of stripes, reads back.
TEST(GameFonts, TextsWrittenWithAFontReadBack) {
    const struct {
        size_t font;
        const char *text;
    } cases[] = {
        {0, "TIME ATTACK"}, {0, "01'24\"765 VOSKA"}, {1, "LAP1 00'18\"104 NEW!!"}, {2, "NORTH CAPE"},
        {3, "MENU HELP 38"}, {4, "RECORDS 1"}, {5, "SAVE AND LOAD"}, {6, "1 0'12\"345"}, {7, "02:59"},
        {8, "087"}, {9, "5"}, {10, "3/4"},
    };
    const std::vector<FontCase> fonts = Fonts();
    for (const auto &k : cases) {
        const kvtext::Font &font = fonts[k.font].font;
        kvfonts::Sheet sheet;
        const int blank = font.space_gap + 1;
        kvfonts::PutText(sheet, font, 3, 5, k.text, 1, blank);
        std::vector<uint16_t> pixels(sheet.texels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = sheet.texels[i] == 1 ? 0x7FFF : (uint16_t)(0x1000 + i % 7);
        const std::vector<kvtext::Line> lines =
            kvtext::ReadLines(kvtext::FromPixels16(pixels, sheet.width, sheet.height), font);
        ASSERT_EQ(lines.size(), 1u) << fonts[k.font].name << ": " << kvtext::Joined(lines);
        EXPECT_EQ(lines[0].text, k.text) << fonts[k.font].name;
        EXPECT_EQ(lines[0].y, 5) << fonts[k.font].name;
    }
}

// The HUD page's cells: inside the page's lines from 168 (the dial and the
// map lie above them), none over another, each glyph's ink in the opaque
// part of its cell, which the next glyph's cell does not cover.
TEST(GameFonts, HudCellsKeepToTheirPlaces) {
    const std::vector<kvfonts::HudCell> cells = kvfonts::HudGlyphs();
    for (size_t i = 0; i < cells.size(); ++i) {
        const kvfonts::HudCell &c = cells[i];
        EXPECT_TRUE(c.u >= 0 && c.v >= 168 && c.u + c.w <= 256 && c.v + c.h <= 256) << c.u << ", " << c.v;
        EXPECT_TRUE(c.opaque_w <= c.w && c.opaque_h <= c.h) << c.u << ", " << c.v;
        for (size_t k = 0; k < i; ++k) {
            const kvfonts::HudCell &o = cells[k];
            EXPECT_FALSE(c.u < o.u + o.w && o.u < c.u + c.w && c.v < o.v + o.h && o.v < c.v + c.h)
                << "cells at " << c.u << ", " << c.v << " and " << o.u << ", " << o.v << " overlap";
        }
        if (!c.glyph) continue;
        ASSERT_EQ(c.glyph->width, c.w);
        ASSERT_EQ(c.glyph->height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (c.glyph->ink[(size_t)(y * c.w + x)])
                    EXPECT_TRUE(x < c.opaque_w && y < c.opaque_h) << c.glyph->ch << " at " << c.u << ", " << c.v
                                                                  << " inks " << x << ", " << y;
    }
}

// A help text's codes: a character ch is code ch - 32 (glyph ch - 33), a
// blank 0, a line break 0x1000.
TEST(GameFonts, HelpTextCodes) {
    EXPECT_EQ(kvfonts::MessageCodes("A 1\nZ!"), (std::vector<uint16_t>{33, 0, 17, 0x1000, 58, 1}));
}

// The enclosed clear regions of a glyph (its counters: 1 for "R", 2 for
// "B", 0 for "L"), clear texels joined side by side, and the pieces of its
// ink, texels joined side by side or corner to corner.
struct Topology {
    int counters = 0, pieces = 0;
};
Topology TopologyOf(const kvtext::Glyph &g) {
    // A clear border round the cell, so that the clear texels outside the
    // ink are one region.
    const int w = g.width + 2, h = g.height + 2;
    auto ink = [&](int x, int y) {
        return x >= 1 && y >= 1 && x <= g.width && y <= g.height && g.ink[(size_t)((y - 1) * g.width + x - 1)] != 0;
    };
    std::vector<int> region((size_t)(w * h), -1);
    Topology t;
    int clear_regions = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (region[(size_t)(y * w + x)] >= 0) continue;
            const bool is_ink = ink(x, y);
            (is_ink ? t.pieces : clear_regions) += 1;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            region[(size_t)(y * w + x)] = 1;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!is_ink && dx != 0 && dy != 0) continue;
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || region[(size_t)(ny * w + nx)] >= 0 ||
                            ink(nx, ny) != is_ink)
                            continue;
                        region[(size_t)(ny * w + nx)] = 1;
                        todo.push_back({nx, ny});
                    }
            }
        }
    t.counters = clear_regions - 1;
    return t;
}

// The label font as a person reads it: each capital and digit stands the
// whole height of the capitals, is one stroke and has the counters that
// its character has (a face squeezed into four columns filled them: "R"
// was a block that read as "L", "B" and "D" blots).
TEST(GameFonts, LabelGlyphsHaveTheirCharactersCounters) {
    const struct {
        const char *characters;
        int counters;
    } kinds[] = {{"CEFGHIJKLMNSTUVWXYZ12357-./", 0}, {"ADOPQR0469", 1}, {"B8&", 2}};
    const kvtext::Font &font = kvfonts::LabelFont();
    int checked = 0;
    for (const auto &kind : kinds)
        for (const char *ch = kind.characters; *ch; ++ch, ++checked) {
            const kvtext::Glyph *g = kvfonts::GlyphOf(font, *ch);
            ASSERT_NE(g, nullptr) << *ch;
            ASSERT_EQ(g->width, kvfonts::kLabelCellW);
            ASSERT_EQ(g->height, kvfonts::kLabelCellH);
            const Topology t = TopologyOf(*g);
            EXPECT_EQ(t.counters, kind.counters) << *ch;
            EXPECT_EQ(t.pieces, 1) << *ch;
            if (!isalnum((unsigned char)*ch)) continue;
            bool top = false, foot = false;
            for (int x = 0; x < g->width; ++x) {
                top |= g->ink[(size_t)(kvfonts::kLabelCapTop * g->width + x)] != 0;
                foot |= g->ink[(size_t)((kvfonts::kLabelCapTop + kvfonts::kLabelCapLines - 1) * g->width + x)] != 0;
            }
            EXPECT_TRUE(top && foot) << *ch << " does not stand the capitals' height";
            for (int y = 0; y < g->height; ++y)
                for (int x = 0; x < g->width; ++x) {
                    if (!g->ink[(size_t)(y * g->width + x)]) continue;
                    EXPECT_TRUE(x < 4 && y >= kvfonts::kLabelCapTop &&
                                y < kvfonts::kLabelCapTop + kvfonts::kLabelCapLines)
                        << *ch << " inks " << x << ", " << y;
                }
        }
    EXPECT_EQ(checked, (int)font.glyphs.size());
}

// The 8 x 16 font's digits as a person reads them, within the columns the
// drawers leave them: kind 0 sets each 6 on, kind 2 by the game's widths (3
// for "1", 5 for the other digits), so a digit's ink keeps to those less a
// column between neighbours. Squeezed into them, a face's "1" kept a foot
// to the left of its stem ("D1" read "DJ") and its "0" and "8" uneven sides
// ("038" read "$38"): a "1" is its stem alone in its lower half, and "0"
// and "8" are closed rings, the same mirrored.
TEST(GameFonts, Font8x16DigitsKeepTheirShapesWithinTheirAdvances) {
    const kvtext::Font &font = kvfonts::Font8x16();
    for (char d = '0'; d <= '9'; ++d) {
        const kvtext::Glyph *g = kvfonts::GlyphOf(font, d);
        ASSERT_NE(g, nullptr) << d;
        auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < g->width && y < g->height && g->ink[(size_t)(y * g->width + x)] != 0;
        };
        const int advance = d == '1' ? 3 : 5;
        int x0 = g->width, x1 = -1, y0 = g->height, y1 = -1;
        for (int y = 0; y < g->height; ++y)
            for (int x = 0; x < g->width; ++x)
                if (ink(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_GE(x1, 0) << d << " draws nothing";
        EXPECT_LT(x1, advance - 1) << d << " inks column " << x1 << " of its advance of " << advance;
        if (d == '1') {
            std::set<int> columns;
            for (int y = (y0 + y1 + 1) / 2; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (ink(x, y)) columns.insert(x);
            EXPECT_EQ(columns.size(), 1u) << "1 has a foot beside its stem";
        }
        if (d == '0' || d == '8') {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    EXPECT_EQ(ink(x, y), ink(x0 + x1 - x, y)) << d << " is uneven at " << x << ", " << y;
            // Its middle column's texels between the top and bottom strokes
            // are clear somewhere and enclosed: a ring, not a blot.
            std::vector<uint8_t> outside(g->ink.size(), 0);
            std::vector<std::pair<int, int>> todo;
            for (int y = 0; y < g->height; ++y)
                for (int x = 0; x < g->width; ++x)
                    if ((x == 0 || y == 0 || x == g->width - 1 || y == g->height - 1) && !ink(x, y)) {
                        outside[(size_t)(y * g->width + x)] = 1;
                        todo.push_back({x, y});
                    }
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (const auto &[dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= g->width || ny >= g->height || ink(nx, ny) ||
                        outside[(size_t)(ny * g->width + nx)])
                        continue;
                    outside[(size_t)(ny * g->width + nx)] = 1;
                    todo.push_back({nx, ny});
                }
            }
            int holes = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) holes += !ink(x, y) && !outside[(size_t)(y * g->width + x)];
            EXPECT_GT(holes, 0) << d << " encloses nothing";
        }
    }
}

} // namespace
