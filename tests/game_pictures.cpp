// The generated disc's readable 2D pictures (see game_pictures.h).
#include "game_pictures.h"

#include <assert.h>

#include "game_fonts.h"

#include "game/core/label_sheet.h"

namespace kvpictures {

namespace {

using kvfonts::Sheet;

constexpr uint16_t Rgb(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

// The colour indices of the pictures' tables.
enum : uint8_t { INK = kvfonts::FONT_INK, ORANGE = 2, NAVY = 3, SKY = 4, RED = 5, YELLOW = 6, GREY = 7, GLOW = 8 };
const std::vector<uint16_t> kPalette = {0,
                                        Rgb(31, 31, 31),
                                        Rgb(31, 20, 2),
                                        Rgb(3, 5, 14),
                                        Rgb(16, 24, 31),
                                        Rgb(28, 6, 4),
                                        Rgb(31, 28, 6),
                                        Rgb(18, 18, 20),
                                        Rgb(8, 8, 8),
                                        Rgb(12, 12, 12),
                                        Rgb(16, 16, 16),
                                        Rgb(20, 20, 20),
                                        Rgb(24, 24, 24),
                                        Rgb(28, 28, 28),
                                        Rgb(4, 16, 6),
                                        Rgb(10, 26, 12)};

// The palette with its ink in another colour.
std::vector<uint16_t> InkPalette(uint16_t ink) {
    std::vector<uint16_t> p = kPalette;
    p[INK] = ink;
    return p;
}

// The label page: the label sheet's cells, the second sheet's 64 x 16 cells
// and the records' rank sprites as the game lays them out
// (game/core/label_sheet.h); the 8 x 16 font above them, the digit strip
// below.
constexpr int kLabelPageX = 512, kLabelPageY = 256;
constexpr int kDigitStripV = 240;

using kvfonts::Box;
using kvfonts::Fill;

// A page-wide sheet of the height.
Sheet NewSheet(int height) { return kvfonts::NewSheet(256, height); }

// A colour table alone (a pixel block of no width).
Bytes ColoursOnly(int clut_x, int clut_y, const std::vector<uint16_t> &colours) {
    return kvdata::Tim4((int16_t)clut_x, (int16_t)clut_y, colours, (int16_t)clut_x, (int16_t)clut_y, 0, 0, {});
}

// Text centred in the rectangle (x, y, w, h), in the largest of the sizes
// that fits.
void Centred(Sheet &s, int x, int y, int w, int h, const std::string &text, uint8_t index, int em) {
    for (; em > 6; --em) {
        const kvtext::Font &f = kvfonts::LargeFont(em);
        const int tw = kvfonts::TextWidth(f, text, em / 3);
        if (tw <= w - 4 && em + em / 3 <= h + em / 4) {
            // The glyphs' cells put the baseline at em: the capitals stand
            // from about em / 4 to em.
            const int top = y + (h - em) / 2 - em / 4;
            kvfonts::PutText(s, f, x + (w - tw) / 2, top, text, index, em / 3);
            return;
        }
    }
}

// An upward-pointing wedge in the rectangle.
void Wedge(Sheet &s, int x, int y, int w, int h, uint8_t index) {
    for (int r = 0; r < h; ++r) {
        const int half = (r + 1) * w / (2 * h);
        Fill(s, x + w / 2 - half, y + r, 2 * half, 1, index);
    }
}

// An ellipse filling the rectangle.
void Ellipse(Sheet &s, int x, int y, int w, int h, uint8_t index) {
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double dx = (c + 0.5 - w / 2.0) / (w / 2.0), dy = (r + 0.5 - h / 2.0) / (h / 2.0);
            if (dx * dx + dy * dy <= 1.0) Fill(s, x + c, y + r, 1, 1, index);
        }
}

} // namespace

Bytes Image(const kvfonts::Sheet &s, int x, int y, int clut_x, int clut_y, const std::vector<uint16_t> &colours) {
    return kvdata::Tim4((int16_t)clut_x, (int16_t)clut_y, colours, (int16_t)x, (int16_t)y, (int16_t)s.width,
                        (int16_t)s.height, s.texels);
}

const char *const kModeLabels[9] = {"GRAND PRIX", "TIME ATTACK", "VS BATTLE", "GARAGE",     "RECORDS",
                                    "SAVE AND LOAD", "OPTIONS", "EXTRA TRIAL", "LINK BATTLE"};

namespace {

namespace ls = label_sheet;

// The word of each cell of the label sheet, by sprite index.
struct LabelWord {
    int32_t index;
    const char *text;
};
constexpr LabelWord kLabelWords[] = {
    {ls::SPACE, "SPACE"},       {ls::BACK, "BACK"},         {ls::END, "END"},
    {ls::LAPS, "LAPS"},         {ls::ROUND, "ROUND"},       {ls::FORWARD, "FORWARD"},
    {ls::REVERSE, "REVERSE"},   {ls::BONUS, "BONUS"},       {ls::STOCK, "STOCK"},
    {ls::CHANGE, "CHANGE"},     {ls::PAINT, "PAINT"},       {ls::CARS, "CARS"},
    {ls::OWNED, "OWNED"},       {ls::DASH, "-"},            {ls::RETIRE, "RETIRE"},
    {ls::ALL, "ALL"},           {ls::EMBLEM, "EMBLEM"},     {ls::TIME, "TIME"},
    {ls::PRESETS, "PRESETS"},   {ls::MY_CARS, "MY CARS"},   {ls::AUTOMATIC, "AT"},
    {ls::MANUAL, "MT"},         {ls::COLOUR, "COLOUR"},     {ls::TEAM_A, "AVW"},
    {ls::TEAM_B, "BGT"},        {ls::TEAM_C, "CRM"},        {ls::TEAM_D, "DKR"},
    {ls::MARK, "-"},            {ls::MAKER_A, "HALVARD"},   {ls::MAKER_B, "MARISCO"},
    {ls::MAKER_C, "TENNBRIDGE"}, {ls::MAKER_D, "QUILLON"},  {ls::OK, "OK"},
    {ls::START, "START"},       {ls::EXIT, "EXIT"},         {ls::MUSIC, "MUSIC"},
    {ls::EFFECTS, "EFFECTS"},   {ls::OUTPUT, "OUTPUT"},     {ls::STEREO, "STEREO"},
    {ls::MONO, "MONO"},         {ls::NUMBER, "NO."},        {ls::HANDHELD, "PDA"},
    {ls::LOAD, "LOAD"},         {ls::SAVE, "SAVE"},         {ls::CONTINUE, "CONTINUE"},
    {ls::YES, "YES"},           {ls::NO, "NO"},             {ls::VIBRATION, "VIBRATE"},
    {ls::ON, "ON"},             {ls::OFF, "OFF"},           {ls::VIEW, "VIEW"},
    {ls::BRAKE, "BRAKE"},       {ls::ACCEL, "ACCEL"},       {ls::SOUND, "SOUND"},
    {ls::GALLERY, "GALLERY"},   {ls::NUMBER_SHORT, "NO."},  {ls::COURSE_FIRST + 0, "CITY"},
    {ls::COURSE_FIRST + 1, "COAST"}, {ls::COURSE_FIRST + 2, "HILLS"}, {ls::COURSE_FIRST + 3, "LAKE"},
    {ls::COURSE_FIRST + 4, "DUNES"}, {ls::COURSE_FIRST + 5, "PORT"}, {ls::COURSE_FIRST + 6, "RIDGE"},
    {ls::COURSE_FIRST + 7, "PEAKS"}, {ls::CAR, "CAR"},      {ls::EDITOR, "EDITOR"},
    {ls::BEST_LAP, "BEST LAP"}, {ls::BEST_TOTAL, "TOTALS"}, {ls::DEMO, "DEMO"},
    {ls::PAD, "PAD"},           {ls::SCREEN, "SCREEN"},     {ls::TEST_IMAGE, "TEST IMAGE"},
    {ls::GEAR_UP, "GEAR UP"},   {ls::GEAR_DOWN, "GEAR DOWN"}, {ls::SWITCH, "SWITCH"},
    {ls::TEAM, "TEAM"},         {ls::MAKER, "MAKER"},       {ls::BLANK, ""},
    {ls::MINIMUM, "MIN"},       {ls::MAXIMUM, "MAX"},       {ls::NAME, "NAME"},
    {ls::SPEED_UNIT, "KM/H"},   {ls::LEVEL, "LEVEL"},       {ls::LEVEL_FIRST + 0, "LV1"},
    {ls::LEVEL_FIRST + 1, "LV2"}, {ls::LEVEL_FIRST + 2, "LV3"}, {ls::LEVEL_FIRST + 3, "LV4"},
    {ls::LEVEL_FIRST + 4, "LV5"}, {ls::LEVEL_FIRST + 5, "LV6"}, {ls::LEVEL_FIRST + 6, "LV7"},
    {ls::LEVEL_FIRST + 7, "LV8"}, {ls::NOW, "NOW"},         {ls::LETTER, "TYPE"},
};

} // namespace

std::string LabelText(int32_t id) {
    for (const LabelWord &w : kLabelWords)
        if (w.index == id) return w.text;
    return "";
}

std::string SecondLabelText(int32_t id) { return id >= 0 && id < 9 ? kModeLabels[id] : ""; }

bool LabelCell(int32_t id, int *u, int *v, int *w) {
    for (int k = 0; k < ls::kCellCount; ++k)
        if (ls::kCells[k].index == id) {
            const ls::Rect r = ls::CellRect(k);
            *u = r.u, *v = r.v, *w = r.w;
            return true;
        }
    return false;
}

void SecondLabelCell(int32_t id, int *u, int *v) {
    const ls::Rect r = ls::SecondCell(id);
    *u = r.u;
    *v = r.v;
}

namespace {

// The label sheet's labels, each its word centred in its cell in the label
// font, on the cell's second line.
void PutLabels(Sheet &s) {
    const kvtext::Font &f = kvfonts::LabelFont();
    for (const LabelWord &word : kLabelWords) {
        int u, v, w;
        if (!LabelCell(word.index, &u, &v, &w)) continue;
        assert(kvfonts::TextWidth(f, word.text) <= w);
        kvfonts::PutText(s, f, u + std::max(0, (w - kvfonts::TextWidth(f, word.text)) / 2), v + 1, word.text, INK);
    }
}

// The second sheet's labels (the main menu's modes), in the 8 x 16 font.
void PutSecondLabels(Sheet &s) {
    const kvtext::Font &f = kvfonts::Font8x16();
    for (int id = 0; id < ls::kSecondCells; ++id) {
        int u, v;
        SecondLabelCell(id, &u, &v);
        const std::string text = SecondLabelText(id);
        kvfonts::PutText(s, f, u + std::max(0, (ls::kSecondW - kvfonts::TextWidth(f, text)) / 2), v, text, INK);
    }
}

// The records' rank sprites, 1ST to 5TH in the label font, centred in their
// cells at both layouts' places.
void PutRanks(Sheet &s) {
    const kvtext::Font &f = kvfonts::LabelFont();
    const char *const ranks[ls::kRanks] = {"1ST", "2ND", "3RD", "4TH", "5TH"};
    for (int top : ls::kRankTop)
        for (int i = 0; i < ls::kRanks; ++i) {
            assert(kvfonts::TextWidth(f, ranks[i]) <= ls::kRankW);
            kvfonts::PutText(s, f, ls::kRankW * i + (ls::kRankW - kvfonts::TextWidth(f, ranks[i])) / 2, top + 4,
                             ranks[i], INK);
        }
}

// The three palettes of the label sheet on line 511 and those of the second
// sheet at (512, 288), which lie on the label page and so are uploaded after
// it: white (normal), amber (the dark half of a highlighted widget's pulse,
// whose other half is white) and a mid grey (disabled), each clearly apart
// from the others and from the widgets' dark grey box.
constexpr uint16_t kLabelNormal = Rgb(31, 31, 31), kLabelPulse = Rgb(31, 20, 2), kLabelGrey = Rgb(17, 17, 18);
std::vector<Bytes> LabelPalettes() {
    const std::vector<uint16_t> palettes[3] = {InkPalette(kLabelNormal), InkPalette(kLabelPulse),
                                               InkPalette(kLabelGrey)};
    std::vector<Bytes> images;
    for (int k = 0; k < 3; ++k) {
        images.push_back(ColoursOnly(896 + 16 * k, 511, palettes[k]));
        images.push_back(ColoursOnly(512 + 16 * k, 288, palettes[k]));
    }
    return images;
}

} // namespace

// The whole label page: the 8 x 16 font, both sheets and the digit strip
// (the font's digits, 8 texels apart).
Sheet LabelPage() {
    Sheet s = NewSheet(256);
    kvfonts::Put8x16Cells(s);
    PutLabels(s);
    PutSecondLabels(s);
    PutRanks(s);
    const kvtext::Font &f = kvfonts::Font8x16();
    for (int d = 0; d < 10; ++d) kvfonts::PutGlyph(s, *kvfonts::GlyphOf(f, (char)('0' + d)), 8 * d, kDigitStripV);
    return s;
}

// The Japanese picture-text glyph cells: 64 of 8 x 12, 32 a row, from v 48.
constexpr int kPictureGlyphs = 64, kPictureGlyphTop = 48;

char LoadingGlyphStandIn(int32_t code) { return (char)('A' + code % 26); }

// The button guide's pieces (the game's guide table): the words in the
// label font, the words of items 5 and 6 each filling its piece, which a
// screen whose button does nothing narrows away, and the buttons, a ring
// (decide) and a cross (back), each again 20 texels further right for the
// other controller.
void PutGuide(Sheet &s) {
    const kvtext::Font &f = kvfonts::LabelFont();
    const struct {
        int u, v;
        const char *text;
    } words[] = {{32, 32, "CHOOSE"}, {128, 32, "OK"}, {176, 32, "BACK"}, {80, 160, "MOVE"}, {136, 160, "PAGE"}};
    for (const auto &w : words) kvfonts::PutText(s, f, w.u + 1, w.v + 2, w.text, INK);
    for (int u : {160, 180}) {
        Ellipse(s, u, 178, 8, 8, INK);
        Ellipse(s, u + 2, 180, 4, 4, 0);
    }
    for (int u : {192, 212})
        for (int k = 0; k < 7; ++k) {
            Fill(s, u + k, 178 + k, 2, 1, INK);
            Fill(s, u + 6 - k, 178 + k, 2, 1, INK);
        }
}

// The page at (896, 256): the 8 x 16 font (the banners), the widgets'
// choice marks in its second row's last six cells (u 208 to 255, v 16: the
// normal mark, two steps of its pulse, the chosen mark and two of its
// steps; their colours at (928, 508)) and the 12 x 12 font (the loading and attract screens) from v 188;
// its lines from 224 on are left to the colour tables. The Japanese
// release's page also holds its picture-text glyphs from v 48: Latin
// stand-ins in the label font (LoadingGlyphStandIn).
Sheet FontPage(int32_t release) {
    Sheet s = NewSheet(224);
    kvfonts::Put8x16Cells(s);
    if (release == kvdata::JAPAN)
        for (int n = 0; n < kPictureGlyphs; ++n) {
            const kvtext::Glyph *g = kvfonts::GlyphOf(kvfonts::LabelFont(), LoadingGlyphStandIn(n));
            kvfonts::PutGlyph(s, *g, 8 * (n % 32) + (8 - g->width) / 2, kPictureGlyphTop + 12 * (n / 32) + 2);
        }
    Fill(s, 208, 16, 48, 16, 0);
    for (int k = 0; k < 6; ++k) {
        const int u = 208 + 8 * k;
        Ellipse(s, u + 1, 20, 6, 8, k < 3 ? GREY : YELLOW);
        if (k % 3) Ellipse(s, u + 2, 21, 4, 6, INK);
    }
    kvfonts::Put12Cells(s);
    PutGuide(s);
    return s;
}

std::vector<Bytes> StartupLogoImages(int32_t release) {
    Sheet s = NewSheet(48);
    Box(s, 0, 0, 120, 32, NAVY, ORANGE);
    Centred(s, 0, 0, 120, 32, "KORVANE", INK, 22);
    Box(s, 0, 32, 8, 16, ORANGE, ORANGE, 0);
    Fill(s, 2, 36, 4, 8, INK);
    Box(s, 128, 0, 124, 24, NAVY, SKY, 1);
    Centred(s, 128, 0, 124, 24, release == kvdata::JAPAN ? "TEST DISC JP" : "TEST DISC", INK, 16);
    return {Image(s, 768, 0, 768, 255, kPalette), ColoursOnly(768, 254, InkPalette(Rgb(31, 31, 20)))};
}

std::vector<Bytes> TitleImages(int32_t release) {
    const bool japan = release == kvdata::JAPAN;
    // The logo's page: the logo (piece 0), the prompt's mark and words
    // (pieces 1 and 2) and the lower logo (piece 3).
    Sheet logo = NewSheet(256);
    const int logo_h = japan ? 200 : 100;
    Box(logo, 0, 0, 232, logo_h, NAVY, ORANGE, 3);
    Fill(logo, 10, logo_h - 22, 212, 4, RED);
    Centred(logo, 0, japan ? 40 : 4, 232, 64, "KORVANE", ORANGE, 44);
    if (japan) Centred(logo, 0, 120, 232, 40, "JAPAN", YELLOW, 28);
    Wedge(logo, 0, 204, 8, 14, YELLOW);
    Centred(logo, 8, 200, 112, 24, "PRESS START", INK, 16);
    Box(logo, 0, 224, japan ? 168 : 188, 24, NAVY, SKY, 1);
    Centred(logo, 0, 224, japan ? 168 : 188, 24, "GENERATED DISC", SKY, 16);
    // The second page: the Japanese logo's lower half (piece 4) and the star
    // caps below it: 16 x 48 shapes, the dimmer 12-wide cap beside each.
    Sheet lower = NewSheet(216);
    Box(lower, 0, 0, 232, 72, NAVY, ORANGE, 3);
    Centred(lower, 0, 8, 232, 56, "RACING", YELLOW, 36);
    const int caps[4][2] = {{0, 72}, {0, 120}, {0, 168}, {32, 72}};
    for (int k = 0; k < 4; ++k) {
        Ellipse(lower, caps[k][0], caps[k][1], 16, 48 - 8 * k, INK);
        Ellipse(lower, caps[k][0] + 16, caps[k][1], 12, 48 - 8 * k, GREY);
    }
    // The banners' 8 x 16 font and the menus' labels.
    std::vector<Bytes> images = {Image(logo, 704, 0, 896, 508, kPalette), Image(lower, 768, 0, 896, 508, kPalette),
                                 Image(FontPage(release), 896, 256, 896, 508, kPalette), ColoursOnly(896, 509, kPalette),
                                 ColoursOnly(928, 508, kPalette),
                                 Image(LabelPage(), kLabelPageX, kLabelPageY, 896, 511, kPalette)};
    for (Bytes &b : LabelPalettes()) images.push_back(std::move(b));
    return images;
}

std::vector<Bytes> OptionArrowImages() {
    // Up, down, left and right, 8 x 16 texels each from u 216 (VRAM x 630),
    // v 88: a yellow wedge with a dark rim, in the title's colours.
    Sheet s = kvfonts::NewSheet(32, 16);
    for (int r = 0; r < 12; ++r) {
        const int half = r / 3 + 1;
        Fill(s, 4 - half, 2 + r, 2 * half, 1, YELLOW);    // up: its point at the top
        Fill(s, 12 - half, 13 - r, 2 * half, 1, YELLOW);  // down
    }
    for (int c = 0; c < 7; ++c) {
        Fill(s, 17 + c, 7 - c, 1, 2 * c + 2, YELLOW);     // left: its point at the left
        Fill(s, 30 - c, 7 - c, 1, 2 * c + 2, YELLOW);     // right
    }
    return {Image(s, 576 + 216 / 4, 256 + 88, 896, 508, kPalette)};
}

std::vector<Bytes> RecordsImages(int32_t release) {
    std::vector<Bytes> images = {Image(LabelPage(), kLabelPageX, kLabelPageY, 896, 511, kPalette)};
    for (Bytes &b : LabelPalettes()) images.push_back(std::move(b));
    return images;
}

namespace {

// The course panel's pieces on the page at VRAM (576, 256), from v 128
// (kPanelTop): the captions beside its numbers (the laps, the course's
// length, the best total, the best lap, the car count), the length's unit
// after its four digits, and the course's badge, forward and reversed.
constexpr int kPanelPageX = 576, kPanelPageY = 256, kPanelTop = 128;

std::vector<Bytes> CoursePanelImages() {
    Sheet s = NewSheet(48);
    s.width = 192;
    s.texels.assign((size_t)(192 * 48), 0);
    const kvtext::Font &f = kvfonts::LabelFont();
    // Each caption's words on the line of the small digits beside it.
    const struct {
        int u;
        const char *text;
    } captions[] = {{0, "LAPS"}, {24, "LEN"}, {48, "TOTAL"}, {88, "LAP"}, {128, "CARS"}};
    for (const auto &c : captions) kvfonts::PutText(s, f, c.u, 0, c.text, INK);
    // The unit's sprite stands over the length's last digit: its ink keeps
    // to its right end.
    kvfonts::PutText(s, f, 168 + 16 - kvfonts::TextWidth(f, "M"), 0, "M", INK);
    Box(s, 0, 16, 96, 32, NAVY, ORANGE, 2);
    Centred(s, 0, 16, 96, 32, "FORWARD", INK, 14);
    Box(s, 96, 16, 96, 32, NAVY, RED, 2);
    Centred(s, 96, 16, 96, 32, "REVERSE", YELLOW, 14);
    // The panel's colours at (576, 510), the badges' at (576, 471) and
    // (592, 471).
    return {Image(s, kPanelPageX, kPanelPageY + kPanelTop, 576, 510, kPalette), ColoursOnly(576, 471, kPalette),
            ColoursOnly(592, 471, kPalette)};
}

} // namespace

// ---- the selection screens' course emblems and car number icons ----

const char *const kCourseNames[8] = {"CITY", "COAST", "HILLS", "LAKE", "DUNES", "PORT", "RIDGE", "PEAKS"};

namespace {

// The emblems' 8-bit page at VRAM (640, 256): emblem n at u 32 n, v 192,
// 32 x 64 texels, so the eight of them fill (640, 448) to (767, 511); its
// colours at (640, 224 + n), of which the emblem uses the first four.
constexpr int kEmblemX = 640, kEmblemY = 448, kEmblemW = 32, kEmblemH = 64, kEmblemClutX = 640, kEmblemClutY = 224;
enum : uint8_t { EMBLEM_INK = 1, EMBLEM_FILL = 2, EMBLEM_RIM = 3 };
// Each course's own colour behind its name.
constexpr uint16_t kCourseColours[8] = {Rgb(4, 6, 18),  Rgb(2, 14, 18), Rgb(4, 16, 4),  Rgb(8, 4, 20),
                                        Rgb(20, 10, 2), Rgb(20, 4, 4),  Rgb(12, 12, 14), Rgb(16, 2, 14)};

// The eight emblems (the texels hold colour indices, so the one sheet
// serves every course through its own table): an outlined box with the
// name over the number.
std::vector<Bytes> CourseEmblemImages() {
    Sheet s = NewSheet(kEmblemH);
    const kvtext::Font &f = kvfonts::LabelFont();
    const kvtext::Font &big = kvfonts::LargeFont(kCourseNumberEm);
    for (int n = 0; n < 8; ++n) {
        const int u = kEmblemW * n;
        Box(s, u, 0, kEmblemW, kEmblemH, EMBLEM_FILL, EMBLEM_RIM, 2);
        kvfonts::PutText(s, f, u + (kEmblemW - kvfonts::TextWidth(f, kCourseNames[n])) / 2, 6, kCourseNames[n],
                         EMBLEM_INK);
        const std::string number(1, (char)('1' + n));
        kvfonts::PutText(s, big, u + (kEmblemW - kvfonts::TextWidth(big, number)) / 2, 24, number, EMBLEM_INK);
    }
    // Two 8-bit texels a VRAM word, the first in the low byte.
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < s.texels.size(); i += 2) words.push_back((uint16_t)(s.texels[i] | s.texels[i + 1] << 8));
    std::vector<Bytes> images = {kvdata::Tim16(kEmblemX, kEmblemY, 128, kEmblemH, words)};
    for (int n = 0; n < 8; ++n) {
        std::vector<uint16_t> colours(16, 0);
        colours[EMBLEM_INK] = Rgb(31, 31, 31);
        colours[EMBLEM_FILL] = kCourseColours[n];
        colours[EMBLEM_RIM] = Rgb(31, 28, 6);
        images.push_back(ColoursOnly(kEmblemClutX, kEmblemClutY + n, colours));
    }
    return images;
}

// The car number icons 20 to 23 of the icon page at (576, 256) (icon q at
// u 16 q mod 256, v 32 (q / 16), 16 x 32 texels): u 64 to 127, v 32 to 63,
// in the course panel's colours at (576, 510); each number on its own
// colour.
constexpr int kNumberIconU = 64, kNumberIconV = 32;
constexpr uint8_t kNumberFills[4] = {NAVY, RED, 14, GREY};   // 14: the dark green

Bytes CarNumberIcons() {
    Sheet s = NewSheet(32);
    s.width = 64;
    s.texels.assign((size_t)(64 * 32), 0);
    const kvtext::Font &big = kvfonts::LargeFont(kCarNumberEm);
    for (int k = 0; k < 4; ++k) {
        Box(s, 16 * k, 0, 16, 32, kNumberFills[k], YELLOW, 1);
        const std::string number(1, (char)('1' + k));
        kvfonts::PutText(s, big, 16 * k + (16 - kvfonts::TextWidth(big, number)) / 2, 6, number, INK);
    }
    return Image(s, kPanelPageX + kNumberIconU / 4, kPanelPageY + kNumberIconV, 576, 510, kPalette);
}

} // namespace

std::vector<Bytes> SelectionImages(int32_t release) {
    // Both releases' screens cut them from the same places.
    (void)release;
    std::vector<Bytes> images = CourseEmblemImages();
    images.push_back(CarNumberIcons());
    return images;
}

std::vector<Bytes> ResultImages(int32_t release) {
    Sheet s = NewSheet(128);
    kvfonts::PutLineCells(s);
    Ellipse(s, 244, 104, 12, 24, GLOW);
    std::vector<Bytes> images = {Image(s, 896, 0, 896, 152, kPalette),
                                 ColoursOnly(912, 152, InkPalette(Rgb(31, 28, 6))), ColoursOnly(896, 153, kPalette)};
    // The selection screens' panels (this file opens the chosen mode's
    // first screen) write their numbers and times in the HUD's small digits
    // beside the course panel's captions.
    for (Bytes &b : HudImages(release)) images.push_back(std::move(b));
    for (Bytes &b : CoursePanelImages()) images.push_back(std::move(b));
    for (Bytes &b : SelectionImages(release)) images.push_back(std::move(b));
    return images;
}

Bytes ResultPicture(int32_t release) {
    constexpr int kW = 128, kH = 180, kFontX = 64;   // the font page from VRAM x 896
    std::vector<uint16_t> words((size_t)(kW * kH), 0);
    // The left half: a panel with the word.
    Sheet panel{kFontX, kH, std::vector<uint8_t>((size_t)(kFontX * kH), 0)};
    Box(panel, 0, 0, kFontX, kH, NAVY, SKY, 3);
    Centred(panel, 0, 70, kFontX, 40, "RESULT", YELLOW, 20);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kFontX; ++x) {
            const uint8_t t = panel.texels[(size_t)(y * kFontX + x)];
            words[(size_t)(y * kW + x)] = (uint16_t)(kPalette[t] | 0x8000);
        }
    // The right half: the result rows' font page, its first 180 lines.
    Sheet font = NewSheet(kH);
    kvfonts::PutLineCells(font);
    Ellipse(font, 244, 104, 12, 24, GLOW);
    const std::vector<uint16_t> font_words = kvdata::Pack4Bit(font.texels);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 64; ++x) words[(size_t)(y * kW + kFontX + x)] = font_words[(size_t)(y * 64 + x)];
    // The palettes at (896, 152), (912, 152) and the glow's at (896, 153).
    const std::vector<uint16_t> second = InkPalette(Rgb(31, 28, 6));
    for (int i = 0; i < 16; ++i) {
        words[(size_t)(152 * kW + kFontX + i)] = kPalette[(size_t)i];
        words[(size_t)(152 * kW + kFontX + 16 + i)] = second[(size_t)i];
        words[(size_t)(153 * kW + kFontX + i)] = kPalette[(size_t)i];
    }
    Bytes b;
    for (uint16_t w : words) kvdata::Append16(b, w);
    return b;
}

namespace {

// The HUD page's lines from v 168 (kHudTop) to its foot.
constexpr int kHudPageX = 320, kHudTop = 168;

// A label of the HUD page in the label font, white on the glyphs' dark
// ground, its text from the left of its box.
void HudLabel(Sheet &s, int u, int v, int w, int h, const char *text) {
    Fill(s, u, v - kHudTop, w, h, NAVY);
    kvfonts::PutText(s, kvfonts::LabelFont(), u + 1, v - kHudTop + (h - 8) / 2 + 1, text, INK);
}

} // namespace

std::vector<Bytes> HudImages(int32_t release) {
    Sheet s = NewSheet(256 - kHudTop);
    for (const kvfonts::HudCell &c : kvfonts::HudGlyphs()) {
        Fill(s, c.u, c.v - kHudTop, c.opaque_w, c.opaque_h, NAVY);
        if (c.glyph) kvfonts::PutGlyph(s, *c.glyph, c.u, c.v - kHudTop, INK);
    }
    // The lap counter's word and slash; the final lap's mark, the engine
    // speed's and the speed's frames; the time left's word (its dash follows at u 84);
    // the headers of the split times, the place and the lap times.
    HudLabel(s, 176, 168, 44, 12, "LAP");
    Fill(s, 220, 0, 4, 12, NAVY);
    kvfonts::PutText(s, kvfonts::LabelFont(), 221, 2, "/", INK);
    HudLabel(s, 0, 180, 20, 12, "LAST");
    HudLabel(s, 20, 180, 20, 12, "RPM");
    HudLabel(s, 40, 180, 24, 12, "KM/H");
    HudLabel(s, 64, 180, 20, 8, "TIME");
    HudLabel(s, 0, 192, 100, 12, "SPLIT TIMES");
    HudLabel(s, 0, 204, 56, 12, "POSITION");
    HudLabel(s, 56, 204, 84, 12, "LAP TIMES");
    // Its colour tables: the labels' and times' (white, the last minute's
    // orange), the speed's, the gear's (yellow) and the lap list's.
    return {Image(s, kHudPageX, kHudTop, 896, 507, kPalette), ColoursOnly(912, 507, InkPalette(Rgb(31, 20, 2))),
            ColoursOnly(928, 507, kPalette), ColoursOnly(944, 507, InkPalette(Rgb(31, 28, 6))),
            ColoursOnly(896, 511, kPalette)};
}

const char *const kPauseWords[4] = {"PAUSE", "RESUME", "RETRY", "QUIT"};

const kvtext::Font &PauseCursorFont() {
    // A wedge pointing right at the rows, its ink a texel in from the
    // cell's edges so that the dark ground rings it.
    constexpr int n = kPauseCursorSize;
    static const kvtext::Font font = [] {
        kvtext::Glyph g{'>', n, n, std::vector<uint8_t>((size_t)(n * n), 0)};
        for (int y = 1; y < n - 1; ++y) {
            const int reach = y < n / 2 ? y : n - 1 - y;
            for (int x = 1; x <= 1 + 2 * reach && x < n - 1; ++x) g.ink[(size_t)(y * n + x)] = 1;
        }
        return kvtext::Font{"pause cursor", {g}, 2};
    }();
    return font;
}

std::vector<Bytes> PausePanelImages() {
    // The panel's cells on line 160 of the HUD's page, from u 96: the
    // header, the leaving row, the race-again row, the going-on row and the
    // cursor, each a dark box the width of its sprite.
    constexpr int kFirstU = 96, kCursorU = 228, kTop = 160, kLast = kCursorU + kPauseCursorSize;
    const struct {
        int u, w;
        const char *text;
    } cells[] = {{96, 28, kPauseWords[0]}, {124, 28, kPauseWords[3]}, {156, 36, kPauseWords[2]},
                 {196, 32, kPauseWords[1]}};
    Sheet s = kvfonts::NewSheet(kLast - kFirstU, kPauseCursorSize);
    for (const auto &c : cells) {
        Fill(s, c.u - kFirstU, 0, c.w, kPauseCursorSize, NAVY);
        kvfonts::PutText(s, kvfonts::LabelFont(), c.u - kFirstU + 1, 1, c.text, INK);
    }
    Fill(s, kCursorU - kFirstU, 0, kPauseCursorSize, kPauseCursorSize, NAVY);
    kvfonts::PutGlyph(s, PauseCursorFont().glyphs[0], kCursorU - kFirstU, 0, YELLOW);
    return {Image(s, kHudPageX + kFirstU / 4, kTop, 896, 511, kPalette)};
}

namespace {

// The start signal's page at VRAM (960, 256) and its colour tables on lines
// 485 and 486 (the signal's colour words 31100-31102 and 31164-31166). Each
// table gives the sheet's ink its own colour over the same board, rim and
// lamp-rim colours.
constexpr int kSignalPageX = 960, kSignalPageY = 256, kSignalHeight = 76;
enum : uint8_t { SIGNAL_INK = 1, SIGNAL_FACE = 2, SIGNAL_RIM = 3, SIGNAL_DARK = 4 };

std::vector<uint16_t> SignalPalette(uint16_t ink) {
    std::vector<uint16_t> p(16, 0);
    p[SIGNAL_INK] = ink;
    p[SIGNAL_FACE] = kSignalFace;
    p[SIGNAL_RIM] = Rgb(20, 20, 22);
    p[SIGNAL_DARK] = Rgb(6, 6, 7);
    return p;
}

} // namespace

std::vector<Bytes> StartSignalImages() {
    Sheet s = NewSheet(kSignalHeight);
    // The board (128, 0, 128 x 76): a dark panel with a light rim, behind
    // the label, the lamps and the figures.
    Box(s, 128, 0, 128, kSignalHeight, SIGNAL_FACE, SIGNAL_RIM, 2);
    // The label (0, 0, 112 x 16), lit dark to bright as the seconds pass.
    Centred(s, 0, 0, 112, 16, "START", SIGNAL_INK, 16);
    // The digits 0-9 from (0, 16), 12 x 16 each.
    for (int d = 0; d < 10; ++d) Centred(s, 12 * d, 16, 12, 16, std::string(1, (char)('0' + d)), SIGNAL_INK, 16);
    // The word (0, 32, 32 x 16) of the last seconds, and the numerals of
    // seconds 1 to 3 from (32, 32): numeral n counts down, 3 - n.
    Centred(s, 0, 32, 32, 16, "GO", SIGNAL_INK, 16);
    for (int n = 0; n < 3; ++n) Centred(s, 32 + 12 * n, 32, 12, 16, std::string(1, (char)('3' - n)), SIGNAL_INK, 16);
    // The bar's pieces (68, 32, 14 x 16) and (80, 32, 8 x 16), which share
    // the columns 80 and 81. The pieces follow each other 2 and 8 pixels
    // apart, the earlier over the later, so the even piece is a tick of ink
    // with its middle clear, through which the odd piece after it shows: a
    // band of ink (its dark first columns under the even piece's end).
    Fill(s, 68, 32, 20, 16, SIGNAL_DARK);
    Fill(s, 70, 32, 10, 16, 0);
    Fill(s, 68, 36, 2, 8, SIGNAL_INK);
    Fill(s, 82, 36, 6, 8, SIGNAL_INK);
    // The lamp (92, 32, 8 x 16): a round glass in a dark rim.
    Ellipse(s, 92, 36, 8, 8, SIGNAL_DARK);
    Ellipse(s, 93, 37, 6, 6, SIGNAL_INK);
    return {Image(s, kSignalPageX, kSignalPageY, 960, 485, SignalPalette(Rgb(31, 31, 31))),
            ColoursOnly(976, 485, SignalPalette(kSignalGreen)),    // the label from second 4
            ColoursOnly(992, 485, SignalPalette(Rgb(31, 31, 31))), // the label before
            ColoursOnly(960, 486, SignalPalette(kSignalGreen)),    // lamps and word when lit
            ColoursOnly(976, 486, SignalPalette(kSignalRed)),      // the countdown's lamps, bar and figures
            ColoursOnly(992, 486, SignalPalette(kSignalUnlit))};   // lamps not lit
}

Bytes MessageFontImage(int32_t release) {
    Sheet s = NewSheet(240);
    kvfonts::PutMessageCells(s, release);
    // Its colours at (960, 240), the page's lines below the glyphs.
    return Image(s, 960, 0, 960, 240, kPalette);
}

} // namespace kvpictures
