// The generated disc's fonts (tests/game_fonts.h): every font's glyphs of
// the characters the game's texts use are drawn and tell apart, and a text
// written with a font's glyphs into a page reads back through the text
// reader, in every font and colour.
#include "game_fonts.h"

#include <gtest/gtest.h>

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
        {"12 x 12", kvfonts::Font12(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'\"-"},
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

} // namespace
