// The generated disc's fonts: glyphs with real letters, rendered at test
// time from DejaVu Sans (fonts-dejavu-core) with stb_truetype into the cell
// layouts the game's drawers cut them from, and the same glyphs as the text
// reader's fonts (tests/text_reader.h), so that a test reads back what the
// game drew. Glyph ink is one colour index (FONT_INK) on transparent texels:
// a glyph keeps its shape at any brightness, and the reader matches it
// exactly.
//
// The fonts and their cells:
// - the 8 x 16 font: the character's cell of the font's code table (column
//   x 8, row x 16), its ink no wider than its advance less one (at most 5,
//   the fixed advance 6 less one);
// - the result rows' large font: 12 x 24 cells, cell c = column + 32 row of
//   that table at (12 (c mod 21), 24 (c / 21));
// - the 12 x 12 font: glyph g at (12 (g mod 21), 188 + 12 (g / 21)), as wide
//   as its width less one;
// - the help texts' message font: 24 lines high, 8 (European) or 12
//   (Japanese) wide, 32 or 21 cells a row; glyph n shows character 33 + n
//   (a help text's code for character ch is ch - 32, a blank 0);
// - the label font: capitals, digits and a few marks, two lines of them in
//   a 32 x 16 label cell.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "text_reader.h"

namespace kvfonts {

enum : uint8_t { FONT_INK = 1 };

// A 4-bit picture being composed: one colour index a texel, `width` a row.
struct Sheet {
    int width = 256, height = 256;
    std::vector<uint8_t> texels = std::vector<uint8_t>(256 * 256, 0);
};
// Puts a glyph's ink at (x, y) of the sheet in colour index `index`.
void PutGlyph(Sheet &sheet, const kvtext::Glyph &glyph, int x, int y, uint8_t index = FONT_INK);
// Writes `text` from (x, y) with the font's glyphs, each after the last
// one's ink and a one-texel gap, a blank `blank` texels; returns the x after
// the text. Characters the font lacks are left out.
int PutText(Sheet &sheet, const kvtext::Font &font, int x, int y, const std::string &text, uint8_t index = FONT_INK,
            int blank = 3);
// The width PutText gives the text.
int TextWidth(const kvtext::Font &font, const std::string &text, int blank = 3);
// The glyph of a character, or nullptr.
const kvtext::Glyph *GlyphOf(const kvtext::Font &font, char ch);

// ---- the fonts (cell-sized glyphs; the reader's fonts too) ----
const kvtext::Font &Font8x16();
const kvtext::Font &LineFont();                 // the result rows' 12 x 24 font
const kvtext::Font &Font12();                   // the 12 x 12 font
const kvtext::Font &MessageFont(int32_t release);
const kvtext::Font &LabelFont();                // small capitals, 8 lines a line
// Capitals, digits and marks at `em` pixels to the em, for pictures (logos,
// titles): cells em wide and em + em / 3 high, baseline at em.
const kvtext::Font &LargeFont(int em);

// ---- the fonts' pages (256 texels wide) ----
// The 8 x 16 font's two rows of cells (v 0 to 31).
void Put8x16Cells(Sheet &sheet, int y = 0);
// The result rows' font (v 0 to 95).
void PutLineCells(Sheet &sheet);
// The 12 x 12 font (v 188 to 223).
void Put12Cells(Sheet &sheet);
// The message font's first half (European: v 0 to 95 of the page).
void PutMessageCells(Sheet &sheet, int32_t release);
// A help text's codes for an English text ('\n' breaks the line).
std::vector<uint16_t> MessageCodes(const std::string &text);

} // namespace kvfonts
