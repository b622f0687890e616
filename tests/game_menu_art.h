// The generated disc's art of the menus and the grand prix's screens that a
// person can read: the race loading screen's word pictures and race icons,
// the icon-sheet file whose pictures the grand prix's team and maker choices
// show in their picture panel, the notice screen's scene pictures and the
// menus' backdrop images. Every shape has an outline, every word is written
// in a font of tests/game_fonts.h, so that the text reader reads it off a
// capture.
//
// Where the game cuts them from (its own tables):
// - word pictures: 64 x 12 cells on the 4-bit page at VRAM (320, 0), cells 0
//   to 15 at (64 (k mod 4), 16 + 12 (k / 4)) (the others elsewhere on the
//   page; only 0 to 12 are used), in the 12 x 12 font's colours at
//   (896, 509);
// - the dot logo's dot: 8 x 16 texels at (60, 72) of the same page, its
//   colours at (352, 110);
// - race icons: 24 x 16 cells on the 4-bit page at (896, 256), icon n at
//   (112 + 24 n, 172), each in its own colour table (kRaceIconCluts); only
//   icons 0 and 1 are drawn, as the cells of 2 to 5 hold the button
//   guide's pieces;
// - icon sheets: sheet k of the file holds three 8-sector pictures, each an
//   80 x 160 8-bit picture that the panel's sprite shows from u 48 of the
//   page at (832, 256), with its colours at (640, 255);
// - the grand prix's notice picture: 288 x 288 on screen in 18 blocks of
//   48 x 96, block i cut from 8-bit texels at VRAM (640 + 24 (i mod 9),
//   96 (i / 9)) with the colours of row 234 + i / 2 at x 640;
// - the menus' backdrop images: five pictures on the 4-bit page at (512, 0),
//   with the colours at (512, 480) (kBackdropImages).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "text_reader.h"

namespace kvmenuart {

using kvdata::Bytes;

// The word of word picture k (codes 1024 + k of the loading screen).
constexpr int kLoadingWordCount = 13;
extern const char *const kLoadingWords[kLoadingWordCount];
// The words on race icons 0 and 1.
extern const char *const kRaceIconWords[2];
// The name on sheet k of the icon-sheet file (sheets 0 to 3: the team
// choice's four teams; 4 to 7: the maker choice's four makers).
extern const char *const kSheetNames[8];
// The colour tables of race icons 0 and 1, as (x, y) in VRAM.
extern const int kRaceIconCluts[2][2];
// The scene pictures' title.
extern const char *const kSceneTitle;

// The backdrop images: their rectangles on screen and on the page, as the
// game's table places them.
struct BackdropImage {
    int x, y, u, v, w, h;
};
extern const BackdropImage kBackdropImages[5];
// The colours the backdrop images are drawn in (16-bit, the table's order).
std::vector<uint16_t> BackdropColours();
// The page of the menus' backdrop images, uploaded with the title's pictures.
std::vector<Bytes> BackdropImages();
// The loading screen's word pictures and race icons, uploaded with the
// title's pictures (after the font page they share a page with).
std::vector<Bytes> LoadingScreenImages(int32_t release);
// The dot that the menus' backdrop draws the dot logo with (its script's
// kind 3), uploaded with the title's pictures: a disc of kDotFace with a
// rim of kDotRim on clear texels, tall as the menus' screen is two fields
// high. The logo's dots spread behind the menus' buttons: dim colours of
// their own keep it a pattern behind them rather than a swarm over them.
constexpr uint16_t kDotFace = 11 | 11 << 5 | 15 << 10, kDotRim = 5 | 5 << 5 | 8 << 10;
std::vector<Bytes> DotLogoImages();
// The icon-sheet file (1, 64), Japanese (1, 96): eight sheets of three
// pictures; picture p of sheet k shows the sheet's name in a box of the
// sheet's colour with p + 1 bars below it.
Bytes IconSheetFile(int32_t release);
// The grand prix's scene pictures of a team's page (file (1, 9 page + 28),
// Japanese (1, 17 page + 36)): five pictures of 46 sectors, scene d
// showing "GRAND PRIX", the team's name and "SCENE d + 1" in a frame;
// scene 0 only the title's strip (the other panels read it as the file's
// first 8 sectors).
Bytes ScenePictureFile(int32_t release, int32_t page);
// The picture show after the grand prix's last event (file (0, 20), one
// image): its sprites' pictures on the 4-bit page at VRAM (640, 0), cut at
// (u, v) and w x h as the game's table places them (the wide ones run past
// u 255 and wrap to 0), each in colour table `table` (0 to 3) at (384 +
// 16 table, 509). The cells overlap on the page: texel bit k is the ink of the
// picture drawn with table k, and table k shows every index with bit k set
// in ShowColours()[k]. Each picture is its word inside an outline, the
// wide ones in the 12 x 12 font, the small ones in the label font. The
// European layout shows the first two; the Japanese all ten.
struct ShowPicture {
    int u, v, w, h, table;
    const char *word;
};
extern const ShowPicture kShowPictures[10];
std::vector<uint16_t> ShowColours();
const kvtext::Font &ShowFont(const ShowPicture &picture);
Bytes PictureShowImage();
// The font the sheets' names and the scenes' words are written in.
const kvtext::Font &SheetFont();

// The grand prix's entry screen's pictures, in the title art file (1, 19)
// that its notice loads when accepted: on the 4-bit page at VRAM (640, 0)
// where the screen's sprites cut them, in the label colours at (640, 184)
// (the header's title, the row labels, the word pictures) and the header's
// colours at (656, 184) (its emblem):
// - the header's title: 168 x 32 at (0, 0), a plate with kLobbyTitle over
//   two lines of the 12 x 12 font;
// - the header's emblem: the 28 x 32 cell at (124, 60), a chequered flag
//   only in its part (128, 72) to (152, 92) (the word pieces above it and
//   to its left share the cell's other texels);
// - the row labels of row 18 (the game's label table: four cells of 56 x 16,
//   Japanese 48 x 16, at v 128, 64 apart), kLobbyRowLabels in the label
//   font on a plate no wider than the window the screen shows it in: the
//   screen draws no values beside them, so they caption the event strip
//   (the whole, then its three groups of marks);
// - word pictures 14 and 15: kLobbyWords in the label font on clear
//   texels, one part of the word in each of the word's two 32 x 16 pieces
//   (the screen draws the second piece two pixels further right); words 16
//   and 17, drawn at the same places under them, their plates;
// - the gauge's level badges: 16 x 16 at v 144, level n's at u 16 n, its
//   number n + 1 in the label font on a plate.
// All of it lies inside the area that the notice's scene pictures fill
// before it, so no other screen's pictures are written over.
extern const char *const kLobbyTitle[2];
extern const char *const kLobbyRowLabels[4];
extern const char *const kLobbyWords[2][2];
std::vector<Bytes> LobbyImages(int32_t release);

// The emblem editor's icon sheet, uploaded with the results' pictures that
// every mode loads on entry: the icons' pictures where the editor's icon
// table places them on the page at VRAM (704, 0), each tool's button a box
// with its word, and the colour tables at (704, 148), (720, 148) (a lit
// button) and (736, 148). The title's logo shares the page and is loaded
// again with the main menu.
std::vector<Bytes> EditorIconImages();

} // namespace kvmenuart
