// The generated disc's 2D pictures that a person can read: the start-up
// logo, the title's logo, prompt and lower logo with the star caps, the
// fonts' pages with their colour tables (tests/game_fonts.h) where the
// screens cut their texts from, the menus' label art, and the result rows'
// and help texts' fonts. Each function returns the TIM images of one file
// of the pack (tests/game_data.h's writers), for the release's layout.
//
// Label art, on the page at VRAM (512, 256), in the game's own placeholder
// grids: the 8 x 16 font's cells at v 0 to 31; the label sheet's 32 x 16
// cells from v 48 (label L in cell L mod 72), in the label font each the
// name of what it labels where known (the options menu's rows),
// else its cell's number ("L" and the number); the second sheet's 64 x 16 cells from v 192 (L in
// cell L mod 12), the main menu's mode names in the 8 x 16 font; the digit
// strip at v 240.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "text_reader.h"

namespace kvfonts {
struct Sheet;
}

namespace kvpictures {

using kvdata::Bytes;

// A 4-bit TIM image of the sheet at VRAM (x, y), its colour table at
// (clut_x, clut_y).
Bytes Image(const kvfonts::Sheet &s, int x, int y, int clut_x, int clut_y, const std::vector<uint16_t> &colours);

// The main menu's mode names, labels 0 to 8 of the second sheet.
extern const char *const kModeLabels[9];
// The word sprite `id` of the label sheet shows ("" none), and its cell's
// top left and width on the page (false: the sheet has no cell for it); the
// word and the top left of the second sheet's cell `id`.
std::string LabelText(int32_t id);
bool LabelCell(int32_t id, int *u, int *v, int *w);
std::string SecondLabelText(int32_t id);
void SecondLabelCell(int32_t id, int *u, int *v);
// The whole label page as uploaded at VRAM (512, 256): the 8 x 16 font, both
// label sheets and the digit strip, ink in colour index kvfonts::FONT_INK.
kvfonts::Sheet LabelPage();

// The sound set's pictures (1, 0): the start-up logo on the page at (768, 0)
// with its two colour tables at (768, 255) and (768, 254).
std::vector<Bytes> StartupLogoImages(int32_t release);
// The title's pictures (1, 16): the logo's page at (704, 0), the lower
// half and the star caps at (768, 0) with their colour table at (896, 508);
// the 8 x 16 font with the widgets' choice marks and the 12 x 12 font at
// (896, 256) (the banners, the loading screen), the latter's colours at
// (896, 509), the marks' at (928, 508); the label sheet at (512, 256)
// with its three palettes at (896, 511), (912, 511), (928, 511), and the
// second sheet's at (512, 288), (528, 288), (544, 288).
std::vector<Bytes> TitleImages(int32_t release);
// The options' screen-position arrows (up, down, left, right): 8 x 16
// texels each at u 216, 224, 232, 240, v 88 of the 4-bit page at VRAM
// (576, 256), in the title's colours at (896, 508).
std::vector<Bytes> OptionArrowImages();
// The letter that stands in for glyph `code` of the Japanese picture texts
// (the race loading screen's lines): 'A' + code mod 26, in the label font,
// each in the middle of its 8 x 12 cell at (8 (code mod 32), 48 + 12 (code
// / 32)) of the page at (896, 256).
char LoadingGlyphStandIn(int32_t code);
// The records' pictures (0, n + 1): the label page again.
std::vector<Bytes> RecordsImages(int32_t release);
// The result screens' pictures (1, 15): the result rows' 12 x 24 font on the
// page at (896, 0) with its palettes at (896, 152), (912, 152) and the glow
// cell's colours at (896, 153); and the HUD's page (HudImages), whose small
// digits the selection screens' panels use, with the course panel's
// captions and badges on the page at (576, 256) from v 128, and the
// selection screens' course emblems and car number icons (SelectionImages).
std::vector<Bytes> ResultImages(int32_t release);
// The selection screens' course emblems and car number icons. The course
// panels show emblem n for their course n (the course choice & 7 in the
// time attack and versus, which run course {0, 4, 2, 1, 6, 3, 5, 7}[n]; the
// course index in the grand prix): the name kCourseNames[n] in the label
// font over the number n + 1 in LargeFont(kCourseNumberEm), on a box of its
// own colour; the 8-bit page at VRAM (640, 256), emblem n at u 32 n, v 192
// (32 x 64), its colours at (640, 224 + n). The car screens'
// grid of car figures (draw_spec_grid) shows icon 20 + the car data's number byte (0 to 3):
// the number + 1 in LargeFont(kCarNumberEm) on a box of its own colour,
// icons 20 to 23 of the icon page at (576, 256) (u 64 to 127, v 32 to 63),
// colours at (576, 510).
extern const char *const kCourseNames[8];
constexpr int kCourseNumberEm = 22, kCarNumberEm = 14;
std::vector<Bytes> SelectionImages(int32_t release);
// The result picture (0, 0): 128 x 180 16-bit pixels the game puts at VRAM
// (832, 0): a panel on the left, and on the right, from x 896, the result
// rows' font page with its palettes as above (this picture covers it).
Bytes ResultPicture(int32_t release);
// The HUD's fonts and labels (tests/game_fonts.h's HudGlyphs) on its page at
// VRAM (320, 0), lines 168 to 255, with the colour tables of the HUD's
// drawers at (896, 507), (912, 507), (928, 507), (944, 507) and (896, 511).
std::vector<Bytes> HudImages(int32_t release);
// The race's pause panel on the HUD's page, line 160: its header and rows
// in the label font, white on dark boxes as wide as the panel's sprites
// (the header at u 96, 28 wide; the row that leaves the race at u 124, 28;
// the one that races again at u 156, 36; the one that goes on at u 196, 32),
// and the cursor at u 228, a yellow wedge on the same dark ground in an 8 x 8
// cell, which PauseCursorFont reads; in the HUD's colours at (896, 511).
// The words: header, going on, racing again, leaving.
extern const char *const kPauseWords[4];
constexpr int kPauseCursorSize = 8;
const kvtext::Font &PauseCursorFont();
std::vector<Bytes> PausePanelImages();
// The race's start signal (the board, its label, digits, numerals, word,
// bar and lamp) on the page at VRAM (960, 256), 76 lines, with the colour
// tables of its sprites at (960, 485), (976, 485), (992, 485) (the board,
// the label late and early) and (960, 486), (976, 486), (992, 486) (green,
// red and unlit ink). The board's face and the three lamp colours as the
// tables hold them:
constexpr uint16_t kSignalFace = 3 | 3 << 5 | 6 << 10;
constexpr uint16_t kSignalRed = 31 | 3 << 5 | 3 << 10, kSignalGreen = 3 | 30 << 5 | 3 << 10,
                   kSignalUnlit = 9 | 9 << 5 | 10 << 10;
std::vector<Bytes> StartSignalImages();
// The help texts' message font: the page at (960, 0), colours at (960, 240).
Bytes MessageFontImage(int32_t release);

} // namespace kvpictures
