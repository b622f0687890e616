// The generated disc's menu and grand prix art (see game_menu_art.h).
#include "game_menu_art.h"

#include <assert.h>

#include <algorithm>

#include "game_fonts.h"
#include "game_pictures.h"
#include "screen_data.h"

namespace kvmenuart {

using kvfonts::Sheet;

const char *const kLoadingWords[kLoadingWordCount] = {"GRAND", "PRIX",  "ROUND", "EVENT", "RACE",  "FINAL", "TIME",
                                                      "ATTACK", "VS",   "BATTLE", "LINK", "EXTRA", "TRIAL"};
const char *const kRaceIconWords[2] = {"GP", "RC"};
const char *const kSheetNames[8] = {"TEAM A", "TEAM B", "TEAM C", "TEAM D", "MAKER 1", "MAKER 2", "MAKER 3", "MAKER 4"};
const BackdropImage kBackdropImages[5] = {{96, 160, 0, 0, 128, 96},   {96, 160, 128, 0, 128, 96},
                                          {32, 120, 0, 96, 128, 96},  {160, 120, 128, 96, 128, 96},
                                          {96, 200, 0, 192, 128, 64}};
const char *const kSceneTitle = "GRAND PRIX";
const ShowPicture kShowPictures[10] = {
    {96, 84, 192, 24, 1, "CHAMPIONS"}, {144, 84, 192, 24, 2, "TROPHY"}, {192, 84, 48, 12, 3, "TEAM"},
    {0, 96, 48, 12, 0, "MAKER"},       {48, 96, 48, 12, 1, "CAR"},           {96, 96, 48, 12, 2, "RACE"},
    {144, 96, 48, 12, 3, "LAPS"},      {192, 96, 48, 12, 0, "WINS"},         {0, 108, 48, 12, 1, "BEST"},
    {48, 108, 48, 12, 2, "CUP"}};
const int kRaceIconCluts[2][2] = {{928, 509}, {944, 509}};

namespace {

constexpr uint16_t Rgb(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

enum : uint8_t { CLEAR = 0, INK = kvfonts::FONT_INK, EDGE = 2, FACE = 3, BAR = 4 };

// The word pictures' page and cells (the game's cells 0 to 15 are four
// whole rows of the page from v 16).
constexpr int kWordPageX = 320, kWordTop = 16, kWordW = 64, kWordH = 12, kWordColumns = 4;
// The race icons' cells on the font page at (896, 256).
constexpr int kIconPageX = 896, kIconPageY = 256, kIconU = 112, kIconV = 172, kIconW = 24, kIconH = 16;
// The icon sheets: three pictures of eight sectors a sheet, each 80 x 160
// texels at u 48 of the 8-bit page at (832, 256), colours at (640, 255).
constexpr int kSheets = 8, kPicturesPerSheet = 3, kPictureBytes = 8 * kvdata::SECTOR_BYTES;
constexpr int kSheetBytes = 49152;
constexpr int kPanelX = 832 + 48 / 2, kPanelY = 256, kPanelW = 80, kPanelH = 160;
constexpr int kPanelClutX = 640, kPanelClutY = 255;

// The notice's scene pictures: 18 blocks of 48 x 96 texels, nine a row in
// VRAM, six a row on screen; nine colour rows, one for each two blocks.
constexpr int kScenes = 5, kSceneSectors = 46, kSceneSize = 288, kBlockW = 48, kBlockH = 96;
constexpr int kSceneX = 640, kSceneY = 0, kSceneClutRow = 234, kSceneClutRows = 9;
constexpr int kSmallPictureSectors = 8, kStripLines = 26;

using kvfonts::Fill;
using kvfonts::NewSheet;

// A box of the face with an outline of the edge, `edge` texels wide.
void Box(Sheet &s, int x, int y, int w, int h, int edge) { kvfonts::Box(s, x, y, w, h, FACE, EDGE, edge); }

// `text` centred across (x, w) from line y.
void CentredText(Sheet &s, const kvtext::Font &f, int x, int y, int w, const std::string &text) {
    const int tw = kvfonts::TextWidth(f, text);
    assert(tw <= w);
    kvfonts::PutText(s, f, x + (w - tw) / 2, y, text, INK);
}

// A 16-colour table: clear, white ink, the edge, the face, the bars.
std::vector<uint16_t> Palette(uint16_t edge, uint16_t face) {
    std::vector<uint16_t> p(16, 0);
    p[INK] = Rgb(31, 31, 31);
    p[EDGE] = edge;
    p[FACE] = face;
    p[BAR] = Rgb(31, 28, 6);
    return p;
}

// Each icon and sheet in colours of its own.
const uint16_t kFaces[8] = {Rgb(4, 8, 20), Rgb(20, 4, 4), Rgb(4, 16, 6), Rgb(18, 10, 2),
                            Rgb(12, 4, 18), Rgb(2, 14, 16), Rgb(14, 14, 4), Rgb(10, 10, 12)};
const uint16_t kEdges[8] = {Rgb(16, 24, 31), Rgb(31, 20, 2), Rgb(10, 26, 12), Rgb(31, 28, 6),
                            Rgb(28, 16, 31), Rgb(12, 28, 31), Rgb(31, 31, 16), Rgb(24, 24, 26)};

// An 8-bit TIM image with a 256-colour table: one byte a texel, two texels
// a VRAM word.
Bytes Tim8(int clut_x, int clut_y, const std::vector<uint16_t> &colours, int x, int y, const Sheet &s,
           int clut_rows = 1) {
    constexpr uint32_t kTimId = 0x10, kTim8Bit = 1, kTimHasClut = 8;
    Bytes b;
    kvdata::Append32(b, kTimId);
    kvdata::Append32(b, kTim8Bit | kTimHasClut);
    std::vector<uint16_t> table(256 * (size_t)clut_rows, 0);
    for (size_t i = 0; i < table.size(); ++i) table[i] = i % 256 < colours.size() ? colours[i % 256] : 0;
    kvdata::Append32(b, (uint32_t)(12 + 2 * table.size()));
    kvdata::Append16(b, (uint16_t)clut_x);
    kvdata::Append16(b, (uint16_t)clut_y);
    kvdata::Append16(b, 256);
    kvdata::Append16(b, (uint16_t)clut_rows);
    for (uint16_t c : table) kvdata::Append16(b, c);
    kvdata::Append32(b, (uint32_t)(12 + s.texels.size()));
    kvdata::Append16(b, (uint16_t)x);
    kvdata::Append16(b, (uint16_t)y);
    kvdata::Append16(b, (uint16_t)(s.width / 2));
    kvdata::Append16(b, (uint16_t)s.height);
    for (uint8_t t : s.texels) b.push_back(t);
    return b;
}

// Picture p of sheet k: the sheet's name in a box of its colours, p + 1
// bars under it.
Bytes SheetPicture(int k, int p) {
    Sheet s = NewSheet(kPanelW, kPanelH);
    Box(s, 0, 0, kPanelW, kPanelH, 3);
    CentredText(s, SheetFont(), 0, 40, kPanelW, kSheetNames[k]);
    for (int b = 0; b <= p; ++b) Fill(s, 12, 100 + 14 * b, kPanelW - 24, 8, BAR);
    return Tim8(kPanelClutX, kPanelClutY, Palette(kEdges[k], kFaces[k]), kPanelX, kPanelY, s);
}

// Scene d of a team's page, as the notice screen shows it, cut into the
// blocks' places in VRAM.
Bytes ScenePicture(int page, int d) {
    Sheet screen = NewSheet(kSceneSize, kSceneSize);
    Box(screen, 0, 0, kSceneSize, kSceneSize, 4);
    const int colour = (page + d) % 8;
    Fill(screen, 12, 12, kSceneSize - 24, 60, EDGE);
    Fill(screen, 16, 16, kSceneSize - 32, 52, FACE);
    CentredText(screen, SheetFont(), 0, 26, kSceneSize, kSceneTitle);
    CentredText(screen, SheetFont(), 0, 120, kSceneSize, kSheetNames[page]);
    CentredText(screen, SheetFont(), 0, 170, kSceneSize, "SCENE " + std::to_string(d + 1));
    for (int b = 0; b <= d; ++b) Fill(screen, 40 + 44 * b, 230, 32, 24, BAR);
    Sheet vram = NewSheet(9 * kBlockW, 2 * kBlockH);
    for (int i = 0; i < 18; ++i)
        for (int y = 0; y < kBlockH; ++y)
            for (int x = 0; x < kBlockW; ++x)
                vram.texels[(size_t)((kBlockH * (i / 9) + y) * vram.width + kBlockW * (i % 9) + x)] =
                    screen.texels[(size_t)((kBlockH * (i / 6) + y) * kSceneSize + kBlockW * (i % 6) + x)];
    return Tim8(kSceneX, kSceneClutRow, Palette(kEdges[colour], kFaces[colour]), kSceneX, kSceneY, vram,
                kSceneClutRows);
}

// Scene 0 is also the first picture that the other panels read, as 8
// sectors from the file's start: it is the title's strip alone, the top
// lines of the blocks.
Bytes SceneStrip(int page) {
    Sheet vram = NewSheet(9 * kBlockW, kStripLines);
    Box(vram, 0, 0, 6 * kBlockW, kStripLines, 2);
    CentredText(vram, SheetFont(), 0, 4, 6 * kBlockW, kSceneTitle);
    return Tim8(kSceneX, kSceneClutRow, Palette(kEdges[page], kFaces[page]), kSceneX, kSceneY, vram, kSceneClutRows);
}

// The picture show's page: the 4-bit page at (640, 0), its cells from v
// 84, its four colour tables at (384, 509) to (432, 509).
constexpr int kShowPageX = 640, kShowTop = 84, kShowLines = 36, kShowClutX = 384, kShowClutY = 509, kShowBoxW = 176;

// The dot logo's dot: 8 x 16 texels at (u 60, v 72) of the page at
// (320, 0), its colours at (352, 110).
constexpr int kDotX = 320 + 60 / 4, kDotY = 72, kDotW = 8, kDotH = 16, kDotClutX = 352, kDotClutY = 110;

// The backdrop page.
constexpr int kBackdropPageX = 512, kBackdropPageY = 0, kBackdropClutX = 512, kBackdropClutY = 480;

} // namespace

std::vector<uint16_t> BackdropColours() {
    // Index 0 clear; 1 the outline; 2 the lines; 3 to 15 a band from deep
    // blue to teal.
    std::vector<uint16_t> p(16, 0);
    p[1] = Rgb(28, 28, 30);
    p[2] = Rgb(31, 24, 4);
    for (int i = 3; i < 16; ++i) p[(size_t)i] = Rgb(2 + i / 2, 4 + i, 10 + i);
    return p;
}

std::vector<Bytes> BackdropImages() {
    // Each image: an outline, a band of the gradient's colours (image n
    // starts the band at its own colour) and diagonal lines across it.
    Sheet s = NewSheet(256, 256);
    for (int n = 0; n < 5; ++n) {
        const BackdropImage &b = kBackdropImages[n];
        Fill(s, b.u, b.v, b.w, b.h, 1);
        for (int y = 2; y < b.h - 2; ++y)
            Fill(s, b.u + 2, b.v + y, b.w - 4, 1, (uint8_t)(3 + (y / 6 + 2 * n) % 13));
        for (int k = 0; k < 4; ++k)
            for (int y = 2; y < b.h - 2; ++y) Fill(s, b.u + 8 + 30 * k + y / 3, b.v + y, 2, 1, 2);
    }
    return {kvpictures::Image(s, kBackdropPageX, kBackdropPageY, kBackdropClutX, kBackdropClutY, BackdropColours())};
}

std::vector<Bytes> DotLogoImages() {
    enum : uint8_t { DOT_FACE = 1, DOT_RIM = 2 };
    Sheet dot = NewSheet(kDotW, kDotH);
    for (int y = 0; y < kDotH; ++y)
        for (int x = 0; x < kDotW; ++x) {
            const double dx = (x + 0.5 - kDotW / 2.0) / (kDotW / 2.0), dy = (y + 0.5 - kDotH / 2.0) / (kDotH / 2.0);
            const double d = dx * dx + dy * dy;
            if (d <= 1.0) Fill(dot, x, y, 1, 1, d > 0.55 ? DOT_RIM : DOT_FACE);
        }
    std::vector<uint16_t> colours(16, 0);
    colours[DOT_FACE] = kDotFace;
    colours[DOT_RIM] = kDotRim;
    return {kvpictures::Image(dot, kDotX, kDotY, kDotClutX, kDotClutY, colours)};
}

Bytes ScenePictureFile(int32_t release, int32_t page) {
    (void)release;   // the same pictures in both releases' files
    std::vector<Bytes> scenes;
    for (int d = 0; d < kScenes; ++d) {
        Bytes list = kvdata::ImageList({d == 0 ? SceneStrip(page) : ScenePicture(page, d)});
        assert(list.size() <= (size_t)(d == 0 ? kSmallPictureSectors : kSceneSectors) * kvdata::SECTOR_BYTES);
        list.resize((size_t)kSceneSectors * kvdata::SECTOR_BYTES, 0);
        scenes.push_back(std::move(list));
    }
    return kvdata::SectorBlocks(scenes, kSceneSectors);
}

const kvtext::Font &SheetFont() { return kvfonts::LargeFont(13); }

std::vector<uint16_t> ShowColours() {
    return {Rgb(31, 20, 4), Rgb(8, 28, 31), Rgb(31, 31, 8), Rgb(28, 12, 31)};
}

const kvtext::Font &ShowFont(const ShowPicture &p) { return p.h > 12 ? kvfonts::Font12() : kvfonts::LabelFont(); }

Bytes PictureShowImage() {
    // Each picture: an outline (inside the cell's first kShowBoxW texels of
    // the wide ones, clear of the next sprite's place on screen) and its
    // word, as bit `table` of the texels.
    Sheet page = NewSheet(256, kShowLines);
    for (const ShowPicture &p : kShowPictures) {
        Sheet cell = NewSheet(p.w, p.h);
        const int box_w = p.h > 12 ? kShowBoxW : p.w;
        Fill(cell, 0, 0, box_w, p.h, INK);
        Fill(cell, 1, 1, box_w - 2, p.h - 2, CLEAR);
        CentredText(cell, ShowFont(p), 0, p.h > 12 ? 6 : 2, box_w, p.word);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (cell.texels[(size_t)(y * p.w + x)] != CLEAR)
                    page.texels[(size_t)((p.v - kShowTop + y) * 256 + (p.u + x) % 256)] |= (uint8_t)(1 << p.table);
    }
    // Table k shows a texel in its colour where bit k is set.
    const std::vector<uint16_t> colours = ShowColours();
    std::vector<uint16_t> tables(64, 0);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i)
            if (i >> k & 1) tables[(size_t)(16 * k + i)] = colours[(size_t)k];
    return kvpictures::Image(page, kShowPageX, kShowTop, kShowClutX, kShowClutY, tables);
}

std::vector<Bytes> LoadingScreenImages(int32_t release) {
    (void)release;   // both layouts cut the same cells
    // The word pictures: clear cells with the word centred in the 12 x 12
    // font's ink, drawn in that font's colours.
    Sheet words = NewSheet(kWordW * kWordColumns, (kLoadingWordCount + kWordColumns - 1) / kWordColumns * kWordH);
    for (int k = 0; k < kLoadingWordCount; ++k) {
        assert(kvfonts::TextWidth(kvfonts::Font12(), kLoadingWords[k]) < kWordW);
        CentredText(words, kvfonts::Font12(), kWordW * (k % kWordColumns), kWordH * (k / kWordColumns), kWordW,
                    kLoadingWords[k]);
    }
    // The race icons: boxes with their word, each in its own colours. Only
    // icons 0 and 1 (the grand prix's and the other races'): the cells of
    // icons 2 to 5 lie under the button guide's pieces on the same page.
    Sheet icons = NewSheet(2 * kIconW, kIconH);
    for (int n = 0; n < 2; ++n) {
        Box(icons, kIconW * n, 0, kIconW, kIconH, 1);
        CentredText(icons, kvfonts::Font12(), kIconW * n, 2, kIconW, kRaceIconWords[n]);
    }
    std::vector<Bytes> images = {
        kvpictures::Image(words, kWordPageX, kWordTop, kRaceIconCluts[1][0], kRaceIconCluts[1][1], Palette(kEdges[1], kFaces[1])),
        kvpictures::Image(icons, kIconPageX + kIconU / 4, kIconPageY + kIconV, kRaceIconCluts[0][0], kRaceIconCluts[0][1],
               Palette(kEdges[0], kFaces[0]))};
    return images;
}

const char *const kLobbyTitle[2] = {"GRAND PRIX", "ENTRY"};
const char *const kLobbyRowLabels[4] = {"EVENTS", "1-2", "3-4", "5-8"};
const char *const kLobbyWords[2][2] = {{"NEXT", "RACE"}, {"GOOD", "LUCK"}};

namespace {

// The entry screen's page and colour tables (its sprites' page 74, CLUT
// words 11816 and 11817), and the cells its tables cut.
constexpr int kLobbyPageX = 640, kLobbyLabelClutX = 640, kLobbyHeaderClutX = 656, kLobbyClutY = 184;
constexpr int kLobbyTitleW = 168, kLobbyTitleH = 32;
constexpr int kEmblemU = 128, kEmblemV = 72, kEmblemW = 24, kEmblemH = 20, kCheck = 4;
constexpr int kRowLabelV = 128, kRowLabelStep = 64, kRowLabelH = 16;
// The windows the screen shows row 18's labels in are 254, 42, 42 and 94
// wide: a plate no wider than its window shows whole.
constexpr int kRowLabelWindowW[4] = {254, 42, 42, 94};
constexpr int kPieceW = 32, kPieceH = 16;
// Words 14 and 15 (their pieces 28 to 31) start at u 128 and 192 of the
// row at v 48 (Japanese 56); words 16 and 17 (pieces 32 to 35) at u 0 and
// 64 of the next piece row.
constexpr int kWordU[2] = {128, 192}, kPlateU[2] = {0, 64};
constexpr int kWordV[2] = {48, 56};
// The gauge's level badges under the row labels: level n's at u 16 n.
constexpr int kBadgeV = kRowLabelV + kRowLabelH, kBadgeW = 16, kBadgeH = 16, kBadges = 16;
constexpr int kLobbySheetH = kBadgeV + kBadgeH;
constexpr uint8_t kFlagLight = 5, kFlagEdge = 6, kFlagDark = 7;

// Text of the label font centred in a piece (its ink inside the plate's
// face, one texel clear of the outline all round).
void PieceText(Sheet &s, int u, int v, const char *text) {
    const kvtext::Font &f = kvfonts::LabelFont();
    assert(kvfonts::TextWidth(f, text) <= kPieceW - 6);
    CentredText(s, f, u, v + (kPieceH - 8) / 2, kPieceW, text);
}

} // namespace

std::vector<Bytes> LobbyImages(int32_t release) {
    const int layout = release == kvdata::JAPAN ? 1 : 0;
    const int row_label_w = layout == 1 ? 48 : 56;
    Sheet s = NewSheet(256, kLobbySheetH);
    // The header's title: a plate with the two lines, a blank wider than
    // the 12 x 12 font's space gap between two words.
    Box(s, 0, 0, kLobbyTitleW, kLobbyTitleH, 2);
    for (int line = 0; line < 2; ++line) {
        const kvtext::Font &f = kvfonts::Font12();
        const int tw = kvfonts::TextWidth(f, kLobbyTitle[line], f.space_gap + 1);
        assert(tw <= kLobbyTitleW - 8);
        kvfonts::PutText(s, f, (kLobbyTitleW - tw) / 2, 3 + 14 * line, kLobbyTitle[line], INK, f.space_gap + 1);
    }
    // Words 14 and 15 in ink alone, words 16 and 17 the plates under them.
    for (int w = 0; w < 2; ++w)
        for (int piece = 0; piece < 2; ++piece) {
            PieceText(s, kWordU[w] + kPieceW * piece, kWordV[layout], kLobbyWords[w][piece]);
            Box(s, kPlateU[w] + kPieceW * piece, kWordV[layout] + kPieceH, kPieceW, kPieceH, 1);
        }
    // Row 18's labels: the screen draws no values beside them, so they are
    // captions of what it shows, the event strip under them (its eight
    // marks in three groups, one under each of windows 3 to 5).
    for (int k = 0; k < 4; ++k) {
        const int u = kRowLabelStep * k, w = std::min(row_label_w, kRowLabelWindowW[k]);
        Box(s, u, kRowLabelV, w, kRowLabelH, 1);
        assert(kvfonts::TextWidth(kvfonts::LabelFont(), kLobbyRowLabels[k]) <= w - 6);
        CentredText(s, kvfonts::LabelFont(), u, kRowLabelV + (kRowLabelH - 8) / 2, w, kLobbyRowLabels[k]);
    }
    // The gauge's badges: the level's number (from 1) on a plate.
    for (int n = 0; n < kBadges; ++n) {
        Box(s, kBadgeW * n, kBadgeV, kBadgeW, kBadgeH, 1);
        CentredText(s, kvfonts::LabelFont(), kBadgeW * n, kBadgeV + (kBadgeH - 8) / 2, kBadgeW, std::to_string(n + 1));
    }
    // The emblem: a chequered flag in an outline, in colour indices of its
    // own that the label colours leave clear, while the header's colours
    // leave the label indices clear: the emblem's cell also holds texels of
    // the word pieces round the flag.
    Sheet emblem = NewSheet(kEmblemW, kEmblemH);
    Fill(emblem, 0, 0, kEmblemW, kEmblemH, kFlagEdge);
    for (int y = 2; y < kEmblemH - 2; ++y)
        for (int x = 2; x < kEmblemW - 2; ++x)
            emblem.texels[(size_t)(y * kEmblemW + x)] =
                ((x - 2) / kCheck + (y - 2) / kCheck) % 2 ? kFlagDark : kFlagLight;
    std::vector<uint16_t> flag(16, 0);
    flag[kFlagLight] = Rgb(31, 31, 31);
    flag[kFlagEdge] = Rgb(8, 8, 10);
    flag[kFlagDark] = Rgb(2, 2, 3);
    // The sheet first: its clear texels under the emblem's cell would
    // otherwise clear the emblem.
    return {kvpictures::Image(s, kLobbyPageX, 0, kLobbyLabelClutX, kLobbyClutY, Palette(kEdges[0], kFaces[0])),
            kvpictures::Image(emblem, kLobbyPageX + kEmblemU / 4, kEmblemV, kLobbyHeaderClutX, kLobbyClutY, flag)};
}

Bytes IconSheetFile(int32_t release) {
    (void)release;   // the same pictures in both releases' files
    Bytes file;
    for (int k = 0; k < kSheets; ++k) {
        Bytes sheet;
        for (int p = 0; p < kPicturesPerSheet; ++p) {
            Bytes picture = SheetPicture(k, p);
            assert(picture.size() <= (size_t)kPictureBytes);
            picture.resize((size_t)kPictureBytes, 0);
            kvdata::Append(sheet, picture);
        }
        sheet.resize((size_t)kSheetBytes, 0);
        kvdata::Append(file, sheet);
    }
    return file;
}

namespace {

// The emblem editor's icon sheet: two bands of the 4-bit page at VRAM
// (704, 0) (the game's icon table places each icon in them), with its
// colour tables at (704, 148) (the buttons), (720, 148) (a lit button) and
// (736, 148).
constexpr int kEditorPageX = 704, kEditorBands[2][2] = {{100, 48}, {150, 50}};

// A button's picture: a box with its word centred, one line or two.
void EditorButton(Sheet s[2], int u, int v, int w, int h, const std::string &a, const std::string &b = "") {
    Sheet &band = s[v >= kEditorBands[1][0]];
    const int y = v - kEditorBands[v >= kEditorBands[1][0]][0];
    kvfonts::Box(band, u, y, w, h, FACE, EDGE, 1);
    const kvtext::Font &f = kvfonts::LabelFont();
    if (b.empty()) {
        CentredText(band, f, u, y + (h - 8) / 2, w, a);
    } else {
        CentredText(band, f, u, y + h / 2 - 9, w, a);
        CentredText(band, f, u, y + h / 2 + 1, w, b);
    }
}

// A wedge pointing up (dir 0), down (1), left (2) or right (3) filling the
// rectangle.
void Arrow(Sheet &s, int x, int y, int w, int h, int dir) {
    if (dir < 2) {
        for (int r = 0; r < h; ++r) {
            const int k = dir == 0 ? r : h - 1 - r;
            const int half = (k + 1) * w / (2 * h) + 1;
            Fill(s, x + w / 2 - half, y + r, 2 * half, 1, INK);
        }
    } else {
        for (int c = 0; c < w; ++c) {
            const int k = dir == 2 ? c : w - 1 - c;
            const int half = (k + 1) * h / (2 * w) + 1;
            Fill(s, x + c, y + h / 2 - half, 1, 2 * half, INK);
        }
    }
}

} // namespace

std::vector<Bytes> EditorIconImages() {
    Sheet bands[2] = {NewSheet(256, kEditorBands[0][1]), NewSheet(256, kEditorBands[1][1])};
    Sheet &a = bands[0], &b = bands[1];
    // The tools: pen, undo, line, fill, brush size and eraser (20 x 40);
    // rotate, mirror, flip, move, clear, save or load (16 x 32).
    const char *const tall[6][2] = {{"PEN", ""}, {"UN", "DO"}, {"LINE", ""}, {"FILL", ""}, {"SIZE", ""}, {"ERA", "SE"}};
    for (int k = 0; k < 6; ++k) EditorButton(bands, 20 * k, 100, 20, 40, tall[k][0], tall[k][1]);
    const char *const small[6][2] = {{"ROT", ""}, {"MIR", ""}, {"FLP", ""}, {"MOV", ""}, {"CLR", ""}, {"S/L", ""}};
    for (int k = 0; k < 6; ++k) EditorButton(bands, 132 + 16 * k, 100, 16, 32, small[k][0], small[k][1]);
    // The colour frame, the marker (outlines round the colour they frame),
    // the slider knob, the read-out, the pointer's arrow and move symbol.
    kvfonts::Box(a, 120, 0, 11, 36, CLEAR, INK, 1);
    kvfonts::Box(a, 228, 0, 12, 20, CLEAR, INK, 2);
    Fill(a, 240, 0, 4, 17, INK);
    kvfonts::Box(a, 228, 20, 8, 8, FACE, INK, 1);
    for (int r = 0; r < 11; ++r) Fill(a, 244, r, std::min(r + 1, 8 - r / 3), 1, INK);
    Fill(a, 247, 10, 2, 6, INK);
    Fill(a, 244, 16 + 7, 8, 2, INK);
    Fill(a, 247, 16 + 4, 2, 8, INK);
    // The read-out's digits 0 to 9 (4 x 10).
    for (int d = 0; d < 10; ++d)
        kvfonts::PutGlyph(a, *kvfonts::GlyphOf(kvfonts::LabelFont(), (char)('0' + d)), 132 + 4 * d, 32 + 1);
    // The alternate button (20 x 32) and its three functions (pick, erase,
    // undo; 16 x 32), apply and leave (32 x 32), zoom, swap and merge
    // (16 x 32).
    EditorButton(bands, 0, 150, 20, 32, "ALT");
    EditorButton(bands, 20, 150, 16, 32, "PCK");
    EditorButton(bands, 36, 150, 16, 32, "ERS");
    EditorButton(bands, 52, 150, 16, 32, "UND");
    EditorButton(bands, 68, 150, 32, 32, "APPLY");
    EditorButton(bands, 100, 150, 32, 32, "EXIT");
    EditorButton(bands, 132, 150, 16, 32, "ZM");
    EditorButton(bands, 148, 150, 16, 32, "SWP");
    EditorButton(bands, 164, 150, 16, 32, "MRG");
    // The emblem choice (56 x 16), the scroll arrows and the colours' minus
    // and plus.
    EditorButton(bands, 0, 182, 56, 16, "EMBLEM");
    Arrow(b, 56, 32 + 4, 6, 10, 0);
    Arrow(b, 62, 32 + 4, 6, 10, 1);
    Arrow(b, 69, 32 + 2, 7, 8, 2);
    Arrow(b, 78, 32 + 2, 7, 8, 3);
    Fill(b, 87, 32 + 5, 6, 2, INK);
    Fill(b, 95, 32 + 5, 6, 2, INK);
    Fill(b, 97, 32 + 3, 2, 6, INK);
    const std::vector<uint16_t> base = Palette(Rgb(20, 20, 22), Rgb(6, 6, 8));
    std::vector<uint16_t> lit = Palette(Rgb(31, 31, 31), Rgb(30, 15, 2));
    lit[INK] = Rgb(31, 31, 10);
    std::vector<Bytes> images;
    for (int k = 0; k < 2; ++k)
        images.push_back(kvpictures::Image(bands[k], kEditorPageX, kEditorBands[k][0], kEditorPageX, 148, base));
    images.push_back(kvdata::Tim4(720, 148, lit, 720, 148, 0, 0, {}));
    images.push_back(kvdata::Tim4(736, 148, base, 736, 148, 0, 0, {}));
    return images;
}

} // namespace kvmenuart
