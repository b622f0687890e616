// The generated disc's fonts (see game_fonts.h).
#include "game_fonts.h"

#include <assert.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>

// stb_truetype's rasterizer, private to this file.
#define STB_TRUETYPE_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace kvfonts {

namespace {

const char kFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr int kInkLevel = 100;   // of 255: coverage from which a texel is ink

// The 8 x 16 font's code table: {column, row} of each character 32..127,
// and the advances of its proportional kinds by (column + 32 row) mod 54.
constexpr uint8_t kCells[96][2] = {
    {0, 0},   {4, 1},   {9, 1},   {7, 1},   {6, 1},   {9, 1},   {6, 1},   {10, 1},  {12, 1},  {13, 1},  {11, 1},
    {13, 1},  {12, 1},  {13, 1},  {14, 1},  {15, 1},  {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},   {5, 0},
    {6, 0},   {7, 0},   {8, 0},   {9, 0},   {16, 1},  {18, 1},  {19, 1},  {23, 1},  {20, 1},  {5, 1},   {7, 1},
    {10, 0},  {11, 0},  {12, 0},  {13, 0},  {14, 0},  {15, 0},  {16, 0},  {17, 0},  {18, 0},  {19, 0},  {20, 0},
    {21, 0},  {22, 0},  {23, 0},  {24, 0},  {25, 0},  {26, 0},  {27, 0},  {28, 0},  {29, 0},  {30, 0},  {31, 0},
    {0, 1},   {1, 1},   {2, 1},   {3, 1},   {21, 1},  {28, 1},  {22, 1},  {30, 1},  {31, 1},  {26, 1},  {16, 1},
    {17, 1},  {18, 1},  {26, 1},  {14, 0},  {15, 0},  {16, 0},  {30, 1},  {30, 1},  {19, 0},  {20, 0},  {21, 0},
    {22, 0},  {25, 1},  {23, 1},  {25, 0},  {26, 0},  {27, 1},  {23, 1},  {24, 1},  {30, 0},  {31, 0},  {0, 1},
    {1, 1},   {2, 1},   {3, 1},   {27, 1},  {28, 1},  {29, 1},  {30, 1},  {31, 1},
};
constexpr uint8_t kWidths[54] = {5, 3, 5, 5, 5, 5, 5, 5, 5, 5, 6, 5, 5, 5, 5, 5, 5, 5, 3, 5, 6, 5, 7, 5, 5, 5, 5,
                                 6, 5, 5, 5, 5, 8, 5, 5, 4, 2, 4, 6, 7, 4, 2, 3, 7, 7, 4, 4, 4, 2, 4, 4, 8, 8, 8};
constexpr int kFixedAdvance = 6;

// The 12 x 12 font: glyph of each character 32..127 (255 none) and widths.
constexpr uint8_t kIndex12[96] = {
    255, 36,  41,  255, 255, 255, 38,  40,  44,  45,  255, 255, 255, 43,  255, 59,  0,   1,   2,   3,
    4,   5,   6,   7,   8,   9,   255, 255, 44,  255, 45,  37,  39,  10,  11,  12,  13,  14,  15,  16,
    17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  255,
    255, 255, 255, 255, 41,  10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
    25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  255, 255, 255, 255, 255,
};
constexpr uint8_t kWidths12[60] = {7, 6, 8, 8, 8, 8, 8, 8, 7, 8, 9, 8, 8, 8, 7, 7, 8, 8, 5, 8,
                                   9, 7, 10, 8, 8, 8, 9, 8, 8, 8, 8, 8, 11, 8, 9, 8, 5, 7, 10, 10,
                                   4, 4, 5, 6, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6};
constexpr int kFont12Top = 188, kFont12Row = 21;

constexpr int kLineW = 12, kLineH = 24, kLineColumns = 21;
constexpr int kMessageH = 24;
constexpr int kMessageFirst = 33, kMessageLast = 126;   // the characters of the message font

struct Face {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
};

const Face &TheFace() {
    static const Face *face = [] {
        Face *f = new Face;
        FILE *file = fopen(kFace, "rb");
        if (!file) {
            fprintf(stderr, "game_fonts: cannot read %s (fonts-dejavu-core)\n", kFace);
            abort();
        }
        uint8_t buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) f->bytes.insert(f->bytes.end(), buffer, buffer + n);
        fclose(file);
        if (!stbtt_InitFont(&f->info, f->bytes.data(), stbtt_GetFontOffsetForIndex(f->bytes.data(), 0))) abort();
        return f;
    }();
    return *face;
}

// A character's glyph in a w x h cell: `em` pixels to the em, the baseline
// at line `baseline`, the ink from column `left`, narrowed to at most
// `max_w` columns and never taller than the cell.
kvtext::Glyph Render(char ch, int em, int w, int h, int baseline, int max_w, int left = 0) {
    const Face &f = TheFace();
    kvtext::Glyph g{ch, w, h, std::vector<uint8_t>((size_t)(w * h), 0)};
    const float scale = stbtt_ScaleForMappingEmToPixels(&f.info, (float)em);
    float sx = scale;
    int x0, y0, x1, y1;
    for (;;) {
        stbtt_GetCodepointBitmapBox(&f.info, (unsigned char)ch, sx, scale, &x0, &y0, &x1, &y1);
        if (x1 - x0 <= max_w || sx < scale * 0.2f) break;
        sx *= 0.93f;
    }
    const int bw = x1 - x0, bh = y1 - y0;
    if (bw <= 0 || bh <= 0) return g;
    std::vector<uint8_t> cover((size_t)(bw * bh), 0);
    stbtt_MakeCodepointBitmap(&f.info, cover.data(), bw, bh, bw, sx, scale, (unsigned char)ch);
    int level = kInkLevel;
    // A thin glyph whose strokes all fall below the level keeps its darkest
    // strokes.
    uint8_t most = 0;
    for (uint8_t c : cover) most = std::max(most, c);
    if (most < level) level = most;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw && x < max_w; ++x) {
            const int cx = left + x, cy = baseline + y0 + y;
            if (cx < 0 || cx >= w || cy < 0 || cy >= h) continue;
            if (cover[(size_t)(y * bw + x)] >= level && level > 0) g.ink[(size_t)(cy * w + cx)] = 1;
        }
    return g;
}

// The character each cell of the 8 x 16 font's table shows. Where the
// table gives a cell to several characters, the one the game's texts use:
// the place suffixes' small letters ("1st", "2nd", "3rd", "4th"), the dash
// and the ampersand; otherwise the lowest code (lower case shares the
// capitals' cells).
std::map<int, char> CellOwners() {
    auto rank = [](char c) {
        const char *preferred = strchr("stndrh-&", c);
        return preferred && c ? (int)(preferred - "stndrh-&") : 100 + c;
    };
    std::map<int, char> owners;
    for (int c = 33; c < 128; ++c) {
        const int cell = kCells[c - 32][0] + 32 * kCells[c - 32][1];
        if (!owners.count(cell) || rank((char)c) < rank(owners[cell])) owners[cell] = (char)c;
    }
    return owners;
}

int InkWidth8(int cell) { return std::max(1, std::min(kWidths[cell % 54] - 1, kFixedAdvance - 1)); }

// The character each glyph of the 12 x 12 font shows: the lowest of the
// characters 33..127 that the table gives it, but the grave accent for the
// glyph it shares with the double quote: the loading screen draws it before
// the course's name, whose close is the apostrophe.
std::map<int, char> Owners12() {
    std::map<int, char> owners;
    for (int c = 33; c < 128; ++c)
        if (kIndex12[c - 32] != 255 && !owners.count(kIndex12[c - 32])) owners[kIndex12[c - 32]] = (char)c;
    owners[kIndex12['`' - 32]] = '`';
    return owners;
}

} // namespace

namespace {

// A glyph whose ink is moved sideways to the middle of columns first..last.
kvtext::Glyph Centred(kvtext::Glyph g, int first, int last) {
    int a = g.width, b = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink[(size_t)(y * g.width + x)]) a = std::min(a, x), b = std::max(b, x);
    if (b < 0) return g;
    const int shift = first + (last - first - (b - a)) / 2 - a;
    std::vector<uint8_t> ink(g.ink.size(), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = a; x <= b; ++x)
            if (g.ink[(size_t)(y * g.width + x)] && x + shift >= 0 && x + shift < g.width)
                ink[(size_t)(y * g.width + x + shift)] = 1;
    g.ink = std::move(ink);
    return g;
}

// A glyph of `em` pixels in a w x h cell, its ink within columns
// first..last and centred there.
kvtext::Glyph Fitted(char ch, int em, int w, int h, int baseline, int first, int last) {
    return Centred(Render(ch, em, w, h, baseline, last - first + 1), first, last);
}

// A glyph drawn from a picture of its ink ('#').
kvtext::Glyph Drawn(char ch, int w, int h, const char *rows) {
    kvtext::Glyph g{ch, w, h, std::vector<uint8_t>((size_t)(w * h), 0)};
    for (int i = 0; rows[i] && i < w * h; ++i) g.ink[(size_t)i] = rows[i] == '#';
    return g;
}

// The HUD's glyphs, by the drawers' advances: a time digit's cell is 12
// wide and the next one 10 on (and the lap list's next row 10 lower), a
// speed digit's 12 and 8 on, a small digit's 8 and 7 on, a time
// separator's 4 and 4 on.
struct HudGlyphSet {
    kvtext::Font time{"HUD time", {}, 6}, small{"HUD small", {}, 4}, digits{"HUD digits", {}, 6},
        gear{"HUD gear", {}, 6}, place{"HUD place", {}, 6};
};

const HudGlyphSet &HudSet() {
    static const HudGlyphSet set = [] {
        HudGlyphSet s;
        for (char d = '0'; d <= '9'; ++d) {
            s.time.glyphs.push_back(Fitted(d, 11, 12, 12, 9, 1, 8));
            s.small.glyphs.push_back(Fitted(d, 8, 8, 8, 7, 1, 5));
            s.digits.glyphs.push_back(Fitted(d, 14, 12, 16, 13, 1, 6));
            s.gear.glyphs.push_back(Fitted(d, 17, 12, 16, 14, 1, 10));
            if (d <= '8') s.place.glyphs.push_back(Fitted(d, 26, 24, 24, 22, 2, 21));
        }
        // The time's marks: a time not set and the split display's faster
        // ("-") and slower ("+") marks, the best lap's mark, and the minutes'
        // and seconds' separators.
        for (char c : {'-', '+', 'B'}) s.time.glyphs.push_back(Fitted(c, 11, 12, 12, 9, 1, 8));
        s.time.glyphs.push_back(Drawn('\'', 4, 8, "...."
                                                  ".#.."
                                                  ".#.."
                                                  ".#.."));
        s.time.glyphs.push_back(Drawn('"', 4, 8, "...."
                                                 "#.#."
                                                 "#.#."
                                                 "#.#."));
        s.small.glyphs.push_back(Fitted('-', 8, 8, 8, 7, 1, 5));
        s.small.glyphs.push_back(Drawn(':', 8, 8, "........"
                                                 "........"
                                                 ".#......"
                                                 "........"
                                                 "........"
                                                 ".#......"));
        // The menus' times ("00;00<000"): the minutes' and seconds' marks.
        s.small.glyphs.push_back(Drawn('\'', 8, 8, "........"
                                                  ".#......"
                                                  ".#......"));
        s.small.glyphs.push_back(Drawn('"', 8, 8, "........"
                                                 "#.#....."
                                                 "#.#....."));
        // The car counts: 2, 3, 4 and the grand prix's 8.
        for (char d : {'2', '3', '4', '8'}) s.place.glyphs.push_back(Fitted(d, 16, 16, 16, 14, 2, 13));
        s.place.glyphs.push_back(Fitted('/', 22, 8, 24, 20, 1, 6));
        return s;
    }();
    return set;
}

} // namespace

Sheet NewSheet(int width, int height) {
    Sheet s;
    s.width = width;
    s.height = height;
    s.texels.assign((size_t)(width * height), 0);
    return s;
}

void Fill(Sheet &s, int x, int y, int w, int h, uint8_t index) {
    for (int r = y; r < y + h && r < s.height; ++r)
        for (int c = x; c < x + w && c < s.width; ++c)
            if (r >= 0 && c >= 0) s.texels[(size_t)(r * s.width + c)] = index;
}

void Box(Sheet &s, int x, int y, int w, int h, uint8_t fill, uint8_t outline, int edge) {
    Fill(s, x, y, w, h, outline);
    Fill(s, x + edge, y + edge, w - 2 * edge, h - 2 * edge, fill);
}

void PutGlyph(Sheet &sheet, const kvtext::Glyph &glyph, int x, int y, uint8_t index) {
    for (int gy = 0; gy < glyph.height; ++gy)
        for (int gx = 0; gx < glyph.width; ++gx) {
            const int sx = x + gx, sy = y + gy;
            if (!glyph.ink[(size_t)(gy * glyph.width + gx)] || sx < 0 || sy < 0 || sx >= sheet.width ||
                sy >= sheet.height)
                continue;
            sheet.texels[(size_t)(sy * sheet.width + sx)] = index;
        }
}

const kvtext::Glyph *GlyphOf(const kvtext::Font &font, char ch) {
    for (const kvtext::Glyph &g : font.glyphs)
        if (g.ch == ch) return &g;
    return nullptr;
}

namespace {

// The columns a glyph's ink spans: first and last (-1, -1 when none).
std::pair<int, int> InkColumns(const kvtext::Glyph &g) {
    int first = -1, last = -1;
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y)
            if (g.ink[(size_t)(y * g.width + x)]) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

int Compose(Sheet *sheet, const kvtext::Font &font, int x, int y, const std::string &text, uint8_t index,
            int blank) {
    bool first = true;
    for (char ch : text) {
        const kvtext::Glyph *g = ch == ' ' ? nullptr : GlyphOf(font, ch);
        if (!g) {
            if (ch == ' ') x += blank;
            continue;
        }
        const auto [a, b] = InkColumns(*g);
        if (a < 0) continue;
        if (!first) ++x;
        if (sheet) PutGlyph(*sheet, *g, x - a, y, index);
        x += b - a + 1;
        first = false;
    }
    return x;
}

} // namespace

int PutText(Sheet &sheet, const kvtext::Font &font, int x, int y, const std::string &text, uint8_t index, int blank) {
    return Compose(&sheet, font, x, y, text, index, blank);
}

int TextWidth(const kvtext::Font &font, const std::string &text, int blank) {
    return Compose(nullptr, font, 0, 0, text, 0, blank);
}

namespace {

// The 8 x 16 font's digits, drawn texel by texel on the capitals' lines (2
// to 12): a face squeezed into the 4 columns that the drawers' advance of 5
// leaves them (2 for "1", whose advance is 3) loses the strokes that tell
// them apart ("1" reads as "J", "0" as "$").
const char *const kDigits8x16[10][11] = {
    {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},
    {".#", "##", ".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#", ".#"},
    {".##.", "#..#", "...#", "...#", "..#.", "..#.", ".#..", ".#..", "#...", "#...", "####"},
    {".##.", "#..#", "...#", "...#", ".##.", "...#", "...#", "...#", "...#", "#..#", ".##."},
    {"...#", "..##", ".#.#", ".#.#", "#..#", "#..#", "####", "...#", "...#", "...#", "...#"},
    {"####", "#...", "#...", "#...", "###.", "...#", "...#", "...#", "...#", "#..#", ".##."},
    {".##.", "#..#", "#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},
    {"####", "...#", "...#", "..#.", "..#.", "..#.", ".#..", ".#..", ".#..", ".#..", ".#.."},
    {".##.", "#..#", "#..#", "#..#", ".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},
    {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".###", "...#", "...#", "#..#", ".##."},
};
constexpr int kDigitTop8x16 = 2;

kvtext::Glyph Digit8x16(char d) {
    kvtext::Glyph g{d, 8, 16, std::vector<uint8_t>(8 * 16, 0)};
    for (int y = 0; y < 11; ++y)
        for (int x = 0; kDigits8x16[d - '0'][y][x]; ++x)
            g.ink[(size_t)((kDigitTop8x16 + y) * 8 + x)] = kDigits8x16[d - '0'][y][x] == '#';
    return g;
}

} // namespace

const kvtext::Font &Font8x16() {
    static const kvtext::Font font = [] {
        kvtext::Font f{"8 x 16", {}, 3};
        for (const auto &[cell, ch] : CellOwners())
            f.glyphs.push_back(ch >= '0' && ch <= '9' ? Digit8x16(ch) : Render(ch, 13, 8, 16, 12, InkWidth8(cell)));
        return f;
    }();
    return font;
}

const kvtext::Font &LineFont() {
    static const kvtext::Font font = [] {
        kvtext::Font f{"12 x 24", {}, 4};
        for (const auto &[cell, ch] : CellOwners())
            if (!LineFramePiece(cell)) f.glyphs.push_back(Render(ch, 19, kLineW, kLineH, 19, 10, 1));
        return f;
    }();
    return font;
}

const LineFrame *LineFramePiece(int cell) {
    static const LineFrame kPieces[] = {
        {'b', kLineFrameTop, 2, 3},   // a double line
        {'c', kLineFrameTop, 4, 0},   // one solid bar
    };
    for (const LineFrame &p : kPieces)
        if (kCells[p.ch - 32][0] + 32 * kCells[p.ch - 32][1] == cell) return &p;
    return nullptr;
}

const kvtext::Font &Font12() {
    static const kvtext::Font font = [] {
        kvtext::Font f{"12 x 12", {}, 5};
        // Each glyph's cell as wide as its sprite, the advance of the drawer.
        // The grave accent, which the face's small size leaves a blot, is
        // drawn texel by texel: a stroke slanting down to the right, level
        // with the apostrophe and as far from the name's first letter as the
        // apostrophe from its last.
        for (const auto &[glyph, ch] : Owners12())
            f.glyphs.push_back(ch == '`' ? Drawn('`', kWidths12[glyph], 12,
                                                 "...."
                                                 "...."
                                                 ".#.."
                                                 ".##."
                                                 "..#.")
                                         : Render(ch, 11, std::max(1, (int)kWidths12[glyph]), 12, 10,
                                                  std::max(1, kWidths12[glyph] - 1)));
        return f;
    }();
    return font;
}

const kvtext::Font &MessageFont(int32_t release) {
    static std::map<int32_t, kvtext::Font> fonts;
    auto it = fonts.find(release);
    if (it != fonts.end()) return it->second;
    const int w = release == 1 ? 12 : 8;
    kvtext::Font f{"message", {}, 3};
    for (int c = kMessageFirst; c <= kMessageLast; ++c)
        f.glyphs.push_back(Render((char)c, release == 1 ? 16 : 14, w, kMessageH, 17, w - 2));
    return fonts.emplace(release, f).first->second;
}

namespace {

// The label font, drawn texel by texel: capitals six lines high in four
// columns (the letter I and the marks fewer), in a 5 x 8 cell. A face
// squeezed into four columns fills the bowls of its letters ("R" read as a
// block, "RESUME" as "LESUNE", "M" as "N"). At its size marks like "!" or
// "(" are hard to tell from letters, so it has none but these. The zero is
// narrower than the letter O.
struct LabelGlyphRows {
    char ch;
    const char *rows[kLabelCapLines];
};
const LabelGlyphRows kLabelGlyphs[] = {
    {'A', {".##.", "#..#", "#..#", "####", "#..#", "#..#"}}, {'B', {"###.", "#..#", "###.", "#..#", "#..#", "###."}},
    {'C', {".###", "#...", "#...", "#...", "#...", ".###"}}, {'D', {"###.", "#..#", "#..#", "#..#", "#..#", "###."}},
    {'E', {"####", "#...", "###.", "#...", "#...", "####"}}, {'F', {"####", "#...", "###.", "#...", "#...", "#..."}},
    {'G', {".###", "#...", "#...", "#.##", "#..#", ".###"}}, {'H', {"#..#", "#..#", "####", "#..#", "#..#", "#..#"}},
    {'I', {"#", "#", "#", "#", "#", "#"}},                   {'J', {"...#", "...#", "...#", "...#", "#..#", ".##."}},
    {'K', {"#..#", "#.#.", "##..", "#.#.", "#..#", "#..#"}}, {'L', {"#...", "#...", "#...", "#...", "#...", "####"}},
    {'M', {"#..#", "####", "####", "#..#", "#..#", "#..#"}}, {'N', {"#..#", "##.#", "##.#", "#.##", "#.##", "#..#"}},
    {'O', {".##.", "#..#", "#..#", "#..#", "#..#", ".##."}}, {'P', {"###.", "#..#", "#..#", "###.", "#...", "#..."}},
    {'Q', {".##.", "#..#", "#..#", "#..#", "#.#.", ".#.#"}}, {'R', {"###.", "#..#", "#..#", "###.", "#.#.", "#..#"}},
    {'S', {".###", "#...", ".##.", "...#", "...#", "###."}}, {'T', {"###.", ".#..", ".#..", ".#..", ".#..", ".#.."}},
    {'U', {"#..#", "#..#", "#..#", "#..#", "#..#", ".##."}}, {'V', {"#..#", "#..#", "#..#", "#..#", ".##.", ".##."}},
    {'W', {"#..#", "#..#", "#..#", "####", "####", "#..#"}}, {'X', {"#..#", "#..#", ".##.", ".##.", "#..#", "#..#"}},
    {'Y', {"#..#", "#..#", ".##.", ".#..", ".#..", ".#.."}}, {'Z', {"####", "...#", "..#.", ".#..", "#...", "####"}},
    {'0', {".#.", "#.#", "#.#", "#.#", "#.#", ".#."}},       {'1', {".#.", "##.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".##.", "#..#", "..#.", ".#..", "#...", "####"}}, {'3', {"###.", "...#", ".##.", "...#", "...#", "###."}},
    {'4', {"..#.", ".##.", "#.#.", "####", "..#.", "..#."}}, {'5', {"####", "#...", "###.", "...#", "...#", "###."}},
    {'6', {".##.", "#...", "###.", "#..#", "#..#", ".##."}}, {'7', {"####", "...#", "..#.", ".#..", ".#..", ".#.."}},
    {'8', {".##.", "#..#", ".##.", "#..#", "#..#", ".##."}}, {'9', {".##.", "#..#", "#..#", ".###", "...#", ".##."}},
    {'-', {"...", "...", "###", "...", "...", "..."}},       {'&', {".#..", "#.#.", ".#..", "#.##", "#.#.", ".#.#"}},
    {'.', {".", ".", ".", ".", ".", "#"}},                   {'/', {"..#", "..#", ".#.", ".#.", "#..", "#.."}},
};

} // namespace

const kvtext::Font &LabelFont() {
    static const kvtext::Font font = [] {
        kvtext::Font f{"label", {}, 2};
        for (const LabelGlyphRows &d : kLabelGlyphs) {
            kvtext::Glyph g{d.ch, kLabelCellW, kLabelCellH, std::vector<uint8_t>(kLabelCellW * kLabelCellH, 0)};
            for (int y = 0; y < kLabelCapLines; ++y)
                for (int x = 0; d.rows[y][x]; ++x) g.ink[(size_t)((kLabelCapTop + y) * kLabelCellW + x)] = d.rows[y][x] == '#';
            f.glyphs.push_back(std::move(g));
        }
        return f;
    }();
    return font;
}

const kvtext::Font &HudTimeFont() { return HudSet().time; }
const kvtext::Font &HudSmallFont() { return HudSet().small; }
const kvtext::Font &HudDigitFont() { return HudSet().digits; }
const kvtext::Font &HudGearFont() { return HudSet().gear; }
const kvtext::Font &HudPlaceFont() { return HudSet().place; }

std::vector<HudCell> HudGlyphs() {
    const HudGlyphSet &s = HudSet();
    auto of = [](const kvtext::Font &f, size_t i) { return &f.glyphs[i]; };
    std::vector<HudCell> cells;
    for (int d = 0; d < 10; ++d) {
        // Times: a character b below 61 at u = b x 12 - 576, the small
        // digits at u = b x 8 - 20, both as bytes.
        cells.push_back({of(s.time, (size_t)d), 12 * d, 168, 12, 12, 10, 10});
        cells.push_back({of(s.small, (size_t)d), 108 + 8 * d, 180, 8, 8, 7, 8});
        cells.push_back({of(s.digits, (size_t)d), 12 * d, 240, 12, 16, 8, 16});
        cells.push_back({of(s.gear, (size_t)d), 120 + 12 * d, 240, 12, 16, 12, 16});
    }
    // ':' (a time not set, the faster mark), ';' (the slower mark), '<'
    // (the best lap's mark); '=', '>' and '?' at u = b x 8 - 76.
    cells.push_back({of(s.time, 10), 120, 168, 12, 12, 10, 10});
    cells.push_back({of(s.time, 11), 132, 168, 12, 12, 10, 10});
    cells.push_back({of(s.time, 12), 144, 168, 12, 12, 10, 10});
    cells.push_back({of(s.time, 13), 156, 168, 4, 8, 4, 8});
    cells.push_back({of(s.time, 14), 164, 168, 4, 8, 4, 8});
    cells.push_back({nullptr, 172, 168, 4, 8, 4, 8});
    // The small digits' dash, colon, and ';' and '<', the minutes' and
    // seconds' marks of the menus' times (the time left closes with ';').
    cells.push_back({of(s.small, 10), 84, 180, 8, 8, 7, 8});
    cells.push_back({of(s.small, 11), 188, 180, 8, 8, 3, 8});
    cells.push_back({of(s.small, 12), 196, 180, 8, 8, 3, 8});
    cells.push_back({of(s.small, 13), 204, 180, 8, 8, 3, 8});
    // The place (cell n + 1 for place n, cell 0 before it is set), the
    // slash and the car count of 2, 3 or 4; five to eight cars share the
    // last cell, which shows the grand prix's 8.
    cells.push_back({nullptr, 0, 216, 24, 24, 24, 24});
    for (int k = 1; k <= 8; ++k) cells.push_back({of(s.place, (size_t)k), 24 * k, 216, 24, 24, 24, 24});
    for (int k = 0; k < 4; ++k) cells.push_back({of(s.place, (size_t)(9 + k)), 192 + 16 * k, 200, 16, 16, 16, 16});
    cells.push_back({of(s.place, 13), 184, 192, 8, 24, 8, 24});
    return cells;
}

const kvtext::Font &LargeFont(int em) {
    static std::map<int, kvtext::Font> fonts;
    auto it = fonts.find(em);
    if (it != fonts.end()) return it->second;
    kvtext::Font f{"large", {}, em / 3};
    for (int c = 33; c < 97; ++c) f.glyphs.push_back(Render((char)c, em, em, em + em / 3, em, em));
    return fonts.emplace(em, f).first->second;
}

void Put8x16Cells(Sheet &sheet, int y) {
    const kvtext::Font &f = Font8x16();
    const std::map<int, char> owners = CellOwners();
    size_t i = 0;
    for (const auto &[cell, ch] : owners) PutGlyph(sheet, f.glyphs[i++], cell % 32 * 8, y + cell / 32 * 16, FONT_INK);
}

void PutLineCells(Sheet &sheet) {
    const kvtext::Font &f = LineFont();
    size_t i = 0;
    for (const auto &[cell, ch] : CellOwners()) {
        const int u = kLineW * (cell % kLineColumns), v = kLineH * (cell / kLineColumns);
        if (const LineFrame *piece = LineFramePiece(cell)) {
            Fill(sheet, u, v + piece->top, kLineW, piece->lines, FONT_INK);
            if (piece->gap) Fill(sheet, u, v + piece->top + piece->lines + piece->gap, kLineW, piece->lines, FONT_INK);
            continue;
        }
        PutGlyph(sheet, f.glyphs[i++], u, v, FONT_INK);
    }
}

void Put12Cells(Sheet &sheet) {
    const kvtext::Font &f = Font12();
    size_t i = 0;
    for (const auto &[glyph, ch] : Owners12())
        PutGlyph(sheet, f.glyphs[i++], glyph % kFont12Row * 12, kFont12Top + 12 * (glyph / kFont12Row), FONT_INK);
}

void PutMessageCells(Sheet &sheet, int32_t release) {
    const kvtext::Font &f = MessageFont(release);
    const int per_row = release == 1 ? 21 : 32, w = release == 1 ? 12 : 8;
    for (size_t n = 0; n < f.glyphs.size(); ++n)
        PutGlyph(sheet, f.glyphs[n], (int)(n % (size_t)per_row) * w, (int)(n / (size_t)per_row) * kMessageH, FONT_INK);
}

std::vector<uint16_t> MessageCodes(const std::string &text) {
    constexpr uint16_t kLineBreak = 0x1000;
    std::vector<uint16_t> codes;
    for (char ch : text) {
        if (ch == '\n')
            codes.push_back(kLineBreak);
        else if (ch >= kMessageFirst && ch <= kMessageLast)
            codes.push_back((uint16_t)(ch - 32));
        else
            codes.push_back(0);
    }
    return codes;
}

} // namespace kvfonts
