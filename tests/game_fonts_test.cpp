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
        {3, "MENU HELP 38"}, {4, "RECORDS 1"}, {5, "SAVE AND LOAD"},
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

// A help text's codes: a character ch is code ch - 32 (glyph ch - 33), a
// blank 0, a line break 0x1000.
TEST(GameFonts, HelpTextCodes) {
    EXPECT_EQ(kvfonts::MessageCodes("A 1\nZ!"), (std::vector<uint16_t>{33, 0, 17, 0x1000, 58, 1}));
}

} // namespace
