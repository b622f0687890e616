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
//   a 32 x 16 label cell;
// - the HUD's fonts on its page at VRAM (320, 0) (HudGlyphs): the times'
//   12 x 12 digits and marks and 4 x 8 separators at v 168, the small 8 x 8
//   digits at v 180, the 12 x 16 digits of the speed and engine speed at
//   v 240 and the gear's larger ones beside them from u 120, the place's
//   24 x 24 digits at v 216 and the car count's 16 x 16 ones at v 200.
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
// A clear sheet of the size.
Sheet NewSheet(int width, int height);
// Fills the rectangle (clipped to the sheet) with colour index `index`.
void Fill(Sheet &s, int x, int y, int w, int h, uint8_t index);
// A filled box with an outline `edge` texels wide.
void Box(Sheet &s, int x, int y, int w, int h, uint8_t fill, uint8_t outline, int edge = 2);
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
// The result rows' frame pieces: the game frames its result boards with
// rows of 'b' or 'c' (message texts 21 and 22), whose cells hold no letters
// but bars across the whole cell, one of `lines` lines from line `top` of
// the cell and, when `gap` is not 0, a second as thick `gap` lines under
// it. Such a row shows as a ruled line, a piece every 13 pixels, and
// LineFont has no glyph for them.
enum { kLineFrameTop = 10 };
struct LineFrame {
    char ch;
    int top, lines, gap;
};
// The piece a cell of the large font holds, or nullptr for a letter's cell.
const LineFrame *LineFramePiece(int cell);
const kvtext::Font &Font12();                   // the 12 x 12 font
const kvtext::Font &MessageFont(int32_t release);
// The label font: capitals and digits kLabelCapLines high from line
// kLabelCapTop of a kLabelCellW x kLabelCellH cell, at most four columns
// of ink.
enum { kLabelCellW = 5, kLabelCellH = 8, kLabelCapTop = 0, kLabelCapLines = 6 };
const kvtext::Font &LabelFont();                // small capitals, 8 lines a line
// The HUD's fonts. A glyph's ink keeps to the part of its cell that the
// drawer's advance leaves uncovered by the next one.
const kvtext::Font &HudTimeFont();    // race times and lap numbers
const kvtext::Font &HudSmallFont();   // the time left
const kvtext::Font &HudDigitFont();    // speed and engine speed
const kvtext::Font &HudGearFont();
const kvtext::Font &HudPlaceFont();   // the place and the car count
// Where the HUD page holds a glyph: its cell and the part of the cell that
// is opaque (its top left opaque_w x opaque_h texels), the rest of the
// cell left clear for the next glyph's cell (or row) to overlap.
struct HudCell {
    const kvtext::Glyph *glyph;       // nullptr: an opaque cell without ink
    int u, v, w, h, opaque_w, opaque_h;
};
std::vector<HudCell> HudGlyphs();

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
