// Fonts and text drawing (see the header): the font tables, the drawers of
// the 8 x 16, 12 x 12, digit, message and picture-text fonts, and the string
// copies that prepare texts.
#include "game/ui/text.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/ui/prim2d.h"
#include "nubo/kernel.h"
#include "nubo/libgte.h"

extern "C" {

// clang-format off
const uint8_t font_cells[FONT_CHARS][2] = {
    {0, 0}, {4, 1}, {9, 1}, {7, 1}, {6, 1}, {9, 1}, {6, 1}, {10, 1},  // 32-39
    {12, 1}, {13, 1}, {11, 1}, {13, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},  // 40-47
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0},  // 48-55
    {8, 0}, {9, 0}, {16, 1}, {18, 1}, {19, 1}, {23, 1}, {20, 1}, {5, 1},  // 56-63
    {7, 1}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0},  // 64-71
    {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0},  // 72-79
    {25, 0}, {26, 0}, {27, 0}, {28, 0}, {29, 0}, {30, 0}, {31, 0}, {0, 1},  // 80-87
    {1, 1}, {2, 1}, {3, 1}, {21, 1}, {28, 1}, {22, 1}, {30, 1}, {31, 1},  // 88-95
    {26, 1}, {16, 1}, {17, 1}, {18, 1}, {26, 1}, {14, 0}, {15, 0}, {16, 0},  // 96-103
    {30, 1}, {30, 1}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {25, 1}, {23, 1},  // 104-111
    {25, 0}, {26, 0}, {27, 1}, {23, 1}, {24, 1}, {30, 0}, {31, 0}, {0, 1},  // 112-119
    {1, 1}, {2, 1}, {3, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1},  // 120-127
};

// The row is 32 cells wide, so cells in the second row from column 22 on wrap round to the start
// of this table. ']' sits at {22, 1}: 22 + 32 = 54, mod 54 = 0, width 5.
const uint8_t font_widths[FONT_WIDTHS] = {
    5, 3, 5, 5, 5, 5, 5, 5, 5, 5, 6, 5, 5, 5, 5, 5, 5, 5,  // 0-17
    3, 5, 6, 5, 7, 5, 5, 5, 5, 6, 5, 5, 5, 5, 8, 5, 5, 4,  // 18-35
    2, 4, 6, 7, 4, 2, 3, 7, 7, 4, 4, 4, 2, 4, 4, 8, 8, 8,  // 36-53
};

// Lower-case letters share the capitals' glyphs.
const uint8_t font12_index[FONT_CHARS] = {
    255, 36, 41, 255, 255, 255, 38, 40, 44, 45, 255, 255, 255, 43, 255, 59,  // 32-47
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 255, 44, 255, 45, 37,  // 48-63
    39, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,  // 64-79
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 255, 255, 255, 255, 255,  // 80-95
    41, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,  // 96-111
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 255, 255, 255, 255, 255,  // 112-127
};

// Entries 46 to 58 are zero because font12_index maps no character to them; '/' uses the last one,
// 59.
const uint8_t font12_widths[FONT12_GLYPHS] = {
    7, 6, 8, 8, 8, 8, 8, 8, 7, 8, 9, 8, 8, 8, 7, 7, 8, 8, 5, 8,  // 0-19
    9, 7, 10, 8, 8, 8, 9, 8, 8, 8, 8, 8, 11, 8, 9, 8, 5, 7, 10, 10,  // 20-39
    4, 4, 5, 6, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6,  // 40-59
};
// clang-format on

uint16_t options_page_word = 0;

// Pictures() dereferences the layout's entry without a test, so a replacement must be a valid
// table that outlives the drawing.
const TextPictureTables *text_picture_tables[TEXT_LAYOUTS] = {&text_picture_defaults[0], &text_picture_defaults[1]};

} // extern "C"

namespace {

// Charged before add_text tests its string, so a null string costs this much too.
constexpr uint32_t kTextCycles = 116;       // once a string
constexpr uint32_t kTextGlyphCycles = 186;  // each glyph drawn

// Bits of the GPU's textured rectangle command, joined with OR: bit 0 shows the texels without
// colour modulation, bit 1 makes the sprite semi-transparent.
constexpr int32_t kSprite = 0x64, kUnshaded = 1, kSemi = 2;
constexpr int32_t kFixedAdvance = 6;        // add_text kinds other than 1 and 2
constexpr int32_t kBlank12Advance = 4;      // draw_text12: characters without a glyph

constexpr int32_t kFont12Row = 21;          // glyphs a row of the 12 x 12 font page
constexpr int32_t kFont12Top = -68;         // v of its first row, taken as a byte: 188

constexpr int32_t kPlainPage = 5;
constexpr uint16_t kDigitClut = 0x7F38;
constexpr uint32_t kDigitPageWord = 0xE1000200;
constexpr int32_t kWordPage = 74;
constexpr uint16_t kWordClut = 0x2E28;
constexpr int32_t kSpeedPage = 89;
constexpr uint16_t kSpeedClut = 0x7FA4;
constexpr uint16_t kCursorClut = 0x1B56;
constexpr int32_t kCursorPage = 37;
constexpr int32_t kMessagePage = 0x2F;      // plus 0x10 for the font's second half

constexpr uint32_t kPicturePageWord = 0xE1000225; // word pictures
constexpr uint32_t kGlyphPageWord = 0xE100023E;   // picture-text glyphs
constexpr uint16_t kPictureWordClut = 0x7E38;
constexpr int32_t kPictureWordCodes = 1024; // codes from here name word pictures

// The message font per layout: cells a row, cell width, first glyph of the
// font's second half (one page row lower), advance of a glyph or space,
// brightness cells the record holds.
struct MessageLayout {
    // In both layouts second_half is ten full rows (32 x 10 and 21 x 10). Ten rows of 24 lines end
    // at 240, and the 16 lines draw_message_glyph adds put the next row at v 256, the top of the
    // following page.
    int32_t per_row, width, second_half, advance, cells;
};
constexpr MessageLayout kMessageLayout[2] = {
    {32, 8, 320, 7, HELP_GLYPH_CELLS},
    {21, 12, 210, 11, HELP_GLYPH_CELLS_JAPANESE},
};
constexpr int32_t kMessageBreakGlyph = 26;  // lines down after a break that ends on a glyph
constexpr int32_t kMessageBreak = 24;       // lines down after a bare break
constexpr uint16_t kMessageLineBreak = 0x1000;
constexpr uint16_t kMessagePicture = 0x6003, kMessageValue = 0x6004, kMessageSpeed = 0x6005;
constexpr uint16_t kMessageGlyphCodes = 512;

// Region 1 alone selects the Japanese tables; other values fall back to 0, so the result can index
// the two-entry tables directly.
int Layout() { return region_id == 1 ? 1 : 0; }

// Guards the subtraction of FONT_FIRST_CHAR: a character that fails this test must not be used as
// an index into the 96-entry font tables.
bool InFont(uint8_t c) { return c >= FONT_FIRST_CHAR && c < FONT_FIRST_CHAR + FONT_CHARS; }

const TextPictureTables &Pictures() { return *text_picture_tables[Layout()]; }

// A glyph of the 12 x 12 font at prim_cursor into the slot.
void Glyph12(int32_t glyph, int32_t x, int32_t y, int32_t brightness, int32_t slot) {
    // Brightness 255 means the texels as stored, opaque. The shade passed below is then 0, as an
    // unshaded sprite ignores it.
    const int32_t code = brightness == 255 ? kSprite | kUnshaded : kSprite | kSemi;
    // Glyph 25, for example, is in column 4 of row 1: u = 48, and v = 12 - 68 = -56, which as a
    // byte is 200.
    prim_cursor = (uint8_t *)prim2d_sprite(prim2d_slot(slot), prim_cursor, code, x, y, font12_widths[glyph], 12,
                                           glyph % kFont12Row * 12, (uint8_t)(12 * (glyph / kFont12Row) + kFont12Top),
                                           FONT12_CLUT, brightness == 255 ? 0 : brightness);
}

// The glyph of a character of the 12 x 12 font, or FONT12_NO_GLYPH.
int32_t Glyph12Of(uint8_t c) { return InFont(c) ? (int32_t)font12_index[c - FONT_FIRST_CHAR] : (int32_t)FONT12_NO_GLYPH; }

// Must advance exactly as draw_text12 does, or centred and right-aligned strings shift. "A B"
// gives 9 + 4 + 8 = 21; a null or empty string gives 0.
int32_t Text12Width(const char *text) {
    int32_t width = 0;
    for (const char *s = text; s && *s; ++s) {
        const int32_t g = Glyph12Of((uint8_t)*s);
        width += g == FONT12_NO_GLYPH ? kBlank12Advance : font12_widths[g];
    }
    return width;
}

// Shared body of the straight and slanted picture-text drawers. The European layout may mix word
// pictures and glyphs in one line, choosing by code; the Japanese one takes a whole line from one
// table, chosen by flag.
void PictureText(const int16_t *list, int32_t brightness, int32_t flag, bool slant) {
    if (!list) return;
    const TextPictureTables &t = Pictures();
    const bool european = Layout() == 0;
    int32_t x = list[0], y = list[1];
    const int32_t clut = flag ? (int32_t)kPictureWordClut : (int32_t)FONT12_CLUT;
    // The list carries no length: a negative code is what ends the walk, so a list must have one
    // in a code position.
    for (const int16_t *p = list + 2; p[0] >= 0; p += 2) {
        const int32_t code = p[0], extra = p[1];
        bool word = flag != 0;
        int32_t index = code;
        // Code 1030 becomes word picture 6, whatever flag says. Smaller codes keep their number
        // and use the table flag selects.
        if (european && code >= kPictureWordCodes) {
            word = true;
            index = code - kPictureWordCodes;
        }
        const uint8_t(*cells)[4] = word ? t.word_cells : t.glyph_cells;
        const int32_t count = word ? t.word_cell_count : t.glyph_cell_count;
        // A code beyond its table draws nothing and adds no width, but its extra step and the
        // slant below still apply.
        if (index < count) {
            const uint8_t *cell = cells[index];
            prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kSprite | kSemi, x, y, cell[2], cell[3],
                                                   cell[0], cell[1], clut, brightness);
            // A packet linked later into the same slot is met earlier by the GPU, so the page
            // follows its sprite here in order to take effect before it. Neighbouring pieces can
            // come from different pages, hence one page word per code.
            if (european) prim_cursor = (uint8_t *)prim2d_page(&cur_ot[0], prim_cursor, word ? kPicturePageWord
                                                                                            : kGlyphPageWord);
            x += cell[2];
        }
        x += extra;
        if (slant) ++y;
    }
    // The whole line shares one page in this layout, so a single page word linked last serves the
    // sprites linked before it.
    if (!european) prim_cursor = (uint8_t *)prim2d_page(&cur_ot[0], prim_cursor, flag ? kPicturePageWord
                                                                                       : kGlyphPageWord);
}

} // namespace

extern "C" {

void *add_text(P_TAG *entry, void *packet, int32_t x, int32_t y, const char *text, int32_t clut, int32_t kind,
               int32_t flags) {
    Nubo_ChargeCycles(kTextCycles);
    if (!text) return packet;
    // A blank that opens the string has no glyph before it: it advances by
    // the width of the blank's own cell (0, 0). Our choice.
    int32_t advance = kind == 1 ? font_widths[0] + 2 : kind == 2 ? font_widths[0] : kFixedAdvance;
    // Blanks and characters outside the font reuse the advance of the glyph before them. With kind
    // 1, 'A' advances 6 + 2 = 8, so in "A B" the blank also takes 8 and 'B' lands at x + 16.
    for (const char *s = text; *s; ++s) {
        const uint8_t c = (uint8_t)*s;
        if (c != ' ' && InFont(c)) {
            Nubo_ChargeCycles(kTextGlyphCycles);
            const uint8_t *cell = font_cells[c - FONT_FIRST_CHAR];
            const UvRecord uv = {(uint8_t)(cell[0] * 8), (uint8_t)(cell[1] * 16), 8, 16};
            packet = add_sprite(entry, packet, x, y, &uv, clut, flags);
            const int32_t width = font_widths[(cell[0] + 32 * cell[1]) % FONT_WIDTHS];
            advance = kind == 1 ? width + 2 : kind == 2 ? width : kFixedAdvance;
        }
        x += advance;
    }
    return packet;
}

int32_t draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    for (const char *s = text; s && *s; ++s) {
        const int32_t g = Glyph12Of((uint8_t)*s);
        // Same step as in Text12Width; change both together.
        if (g == FONT12_NO_GLYPH) {
            x += kBlank12Advance;
            continue;
        }
        Glyph12(g, x, y, brightness, slot);
        x += font12_widths[g];
    }
    return x;
}

int32_t draw_text12_centred(int32_t y, const char *text, int32_t brightness, int32_t slot) {
    return draw_text12_centred_at(0, y, text, brightness, slot);
}

int32_t draw_text12_centred_at(int32_t x_offset, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    // Measured first because the start depends on it. The half is rounded down: a width of 21
    // starts at 160 - 10 = 150 when x_offset is 0.
    const int32_t width = Text12Width(text);
    draw_text12(x_offset + 160 - width / 2, y, text, brightness, slot);
    return width;
}

int32_t draw_text12_right(int32_t right_x, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    const int32_t width = Text12Width(text);
    draw_text12(right_x - width, y, text, brightness, slot);
    return width;
}

void *draw_word_sprites(int32_t word, P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t brightness) {
    const TextPictureTables &t = Pictures();
    if (word < 0 || word >= t.word_count) return packet;
    const int8_t *w = t.words[word];
    // A word is eight signed bytes: up to four piece numbers, ended early by -1, then the step
    // taken before each piece. A negative step moves a piece left, over the one before.
    for (int k = 0; k < 4 && w[k] != -1; ++k) {
        x += w[4 + k];
        const int32_t piece = w[k];
        // The step has already been taken by now, so an unknown piece leaves out its sprite and
        // width but not its spacing.
        if (piece < 0 || piece >= t.piece_count) continue;
        const uint8_t *cell = t.pieces[piece];
        packet = add_sprite_page(entry, packet, x, y, cell[2], cell[3], cell[0], cell[1], kWordPage, kWordClut, 1,
                                 brightness);
        x += cell[2];
    }
    return packet;
}

void draw_digit(int32_t digit, int32_t x, int32_t y, int32_t brightness) {
    prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kSprite | kSemi, x, y, 8, 16, digit * 8, 0,
                                           kDigitClut, brightness);
    // The mask takes bits 0 to 8 and bit 11 from the options screen's word, leaving the others to
    // the constant. Linked after the sprite, the page is met before it.
    prim_cursor = (uint8_t *)prim2d_page(&cur_ot[0], prim_cursor, kDigitPageWord | (options_page_word & 0x9FFu));
}

// Links no page word, unlike draw_digit, so the caller must see that the right page is in force at
// this entry. Digit 9 ends at u 120, where the second set begins.
void *draw_digit12(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t digit, int32_t clut) {
    return prim2d_sprite(entry, packet, kSprite | kUnshaded, x, y, 12, 16, digit * 12, 240, clut, 0);
}

void *draw_digit12_alt(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t digit, int32_t clut) {
    return prim2d_sprite(entry, packet, kSprite | kUnshaded, x, y, 12, 16, digit * 12 + 120, 240, clut, 0);
}

void draw_time_digits(int32_t x, int32_t y, const char *text, int32_t clut) {
    for (const char *s = text; s && *s; ++s) {
        const int32_t b = (uint8_t)*s;
        if (!InFont((uint8_t)b)) {
            x += 10; // as a blank, which is a 12 x 12 cell
            continue;
        }
        // Characters above 60 use narrow 4 x 8 cells. The rest use 12 x 12 cells counted from '0',
        // so '7' is cut at u = 84, and they advance 10, overlapping by two pixels.
        if (b > 60) {
            prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kSprite | kUnshaded, x, y, 4, 8,
                                                   b * 8 - 76, 168, clut, 0);
            x += b == '?' ? 5 : 4;
        } else {
            prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kSprite | kUnshaded, x, y, 12, 12,
                                                   b * 12 - 576, 168, clut, 0);
            x += 10;
        }
    }
    // One page for the whole string, linked last so that the GPU meets it before the digits.
    prim_cursor = (uint8_t *)add_drawmode(&cur_ot[0], prim_cursor, kPlainPage);
}

void draw_speed_digits(P_TAG *entry, int32_t x, int32_t y, const char *text) {
    for (const char *s = text; s && *s; ++s) {
        const int32_t b = InFont((uint8_t)*s) ? (uint8_t)*s : ' ';
        const bool wide = b < 58;
        if (InFont((uint8_t)*s))
            prim_cursor = (uint8_t *)prim2d_sprite(entry, prim_cursor, kSprite | kUnshaded | kSemi, x, y,
                                                   wide ? 8 : 4, 16, b * 8 - 128, 88, kSpeedClut, 0);
        x += wide ? 5 : 3;
    }
    prim_cursor = (uint8_t *)add_drawmode(entry, prim_cursor, kSpeedPage);
}

void draw_small_digits(P_TAG *entry, int32_t x, int32_t y, const char *text, int32_t clut) {
    for (const char *s = text; s && *s; ++s) {
        const int32_t b = InFont((uint8_t)*s) ? (uint8_t)*s : ' ';
        if (InFont((uint8_t)*s))
            prim_cursor = (uint8_t *)prim2d_sprite(entry, prim_cursor, kSprite | kUnshaded, x, y, 8, 8, b * 8 - 20,
                                                   180, clut, 0);
        // The sprite is 8 x 8 for both groups; just the advance narrows, to 3, from ':' upward.
        x += b < 58 ? 7 : 3;
    }
    prim_cursor = (uint8_t *)add_drawmode(entry, prim_cursor, kPlainPage);
}

void draw_text_cursor(int32_t x, int32_t y) {
    // A full turn of the sine is 4096, so at 64 a frame the pulse repeats every 64 frames.
    const int32_t s = rsin((ScreenFrame * 64) & 0xFC0);
    const uint8_t *uv = Pictures().cursor_uv;
    const UvRecord cell = {uv[0], uv[1], uv[2], uv[3]};
    // The sine spans -4096 to 4096, so the flags run from 192 to 320, which add_text's kind of
    // flags word reads as brightness 96 to 160. Doubling after the division keeps bit 0 clear, so
    // the cursor stays opaque.
    prim_cursor = (uint8_t *)add_sprite(&cur_ot[0], prim_cursor, x, y, &cell, kCursorClut, (s / 128) * 2 + 256);
    prim_cursor = (uint8_t *)add_drawmode(&cur_ot[0], prim_cursor, kCursorPage);
}

void draw_message_glyph(int32_t x, int32_t y, int32_t glyph, int32_t clut, int16_t *cell) {
    // A negative glyph number or a missing cell leaves both the screen and the fade untouched.
    if (glyph < 0 || !cell) return;
    const MessageLayout &l = kMessageLayout[Layout()];
    const int32_t u = glyph % l.per_row * l.width;
    // European glyph 330 is row 10, column 10: u = 80 and v = 240 + 16 = 256, which also selects
    // the second page below.
    const int32_t v = glyph / l.per_row * MESSAGE_CELL_HEIGHT + (glyph >= l.second_half ? 16 : 0);
    int32_t shade = 128, dx = 0;
    const int32_t value = *cell;
    // Each drawing moves the cell on by 8, so a cell that starts at 0 reaches the full shade of
    // 128 after sixteen drawings. Drawing a glyph twice in a frame would fade it in twice as fast.
    if (value < 128) {
        // Fading in: the glyph brightens by 8 a frame and slides in from the
        // left until it settles.
        shade = value;
        *cell = (int16_t)(value + 8);
        const int32_t q = ((value + 8) / 8) * ((value + 8) / 8) / 8;
        // For cell values 0, 8, 16, 24, 32 and 40 the shift is 0, 0, -1, -2, -3 and -4; from 48 on
        // the offset is positive and the shift is 0.
        const int32_t offset = value > 40 && value < 32760 ? q - 4 : -q;
        dx = offset < 0 ? offset : 0;
    }
    // Room for sprite and page is asked for together, so a glyph is left out whole rather than
    // drawn with another's page. Its cell has already moved on by then.
    if (!prim2d_reserve(prim_cursor, PRIM_SLOT_TILE + PRIM_SLOT_MODE)) return;
    prim_cursor = (uint8_t *)prim2d_sprite(&cur_ot[0], prim_cursor, kSprite, x + dx, y, l.width, MESSAGE_CELL_HEIGHT,
                                           u, v, clut, shade);
    prim_cursor = (uint8_t *)add_drawmode(&cur_ot[0], prim_cursor, kMessagePage + (v >= 256 ? 0x10 : 0));
}

void draw_message_text(int32_t x, int32_t y, help_text *text, int32_t mode, int32_t clut) {
    if (!text) return;
    // Mode 1 refreshes the stored count from the typing progress; other modes draw with the count
    // left by an earlier call.
    if (mode == 1) text->shown = (int16_t)(text->revealed - text->tail_codes);
    const int32_t count = text->shown;
    if (count <= 0 || !text->cursor) return;
    const MessageLayout &l = kMessageLayout[Layout()];
    const uint16_t *p = text->cursor;
    int32_t column = 0, line = 0, cell = 0;
    // Draws glyph n at the pen with the next brightness cell; a text with
    // more glyphs than cells draws no more.
    auto glyph = [&](int32_t n) {
        if (cell < l.cells) draw_message_glyph(x + column, y + line, n, clut, &text->glyph_cells[cell]);
        // Counts on past the limit too. Cells go by glyph order from the cursor, so a glyph keeps
        // its fade between frames while the cursor stays put.
        ++cell;
    };
    // Counts codes, not words read: a control code and its value are free. A pair that follows the
    // last shown code is not read until the count grows.
    for (int32_t counted = 0; counted < count;) {
        const uint16_t code = *p++;
        if (code == kMessagePicture || code == kMessageValue || code == kMessageSpeed) {
            // The value must be consumed here, or the next pass would take it for a code of its
            // own.
            const uint16_t value = *p++;
            if (code == kMessagePicture)
                text->picture = (uint8_t)value;
            else if (code == kMessageValue)
                text->code_value = (int16_t)value;
            else
                text->speed = (int16_t)value;
            continue;
        }
        ++counted;
        if (code & kMessageLineBreak) {
            // A break can carry the line's last glyph: 0x1005 draws glyph 4 and then goes down 26
            // lines, while 0x1000 draws nothing and goes down 24.
            const int32_t n = code & 0xFFF;
            if (n) glyph(n - 1);
            line += n ? kMessageBreakGlyph : kMessageBreak;
            column = 0;
        } else if (code == 0) {
            // A space takes no brightness cell, so cells match drawn glyphs and not text
            // positions.
            column += l.advance;
        } else if (code < kMessageGlyphCodes) {
            // Glyph codes start at 1 because 0 is the space. Codes from 512 up without the break
            // bit are counted but neither draw nor move the pen.
            glyph(code - 1);
            column += l.advance;
        }
    }
}

void draw_picture_text(const int16_t *list, int32_t brightness, int32_t flag) {
    PictureText(list, brightness, flag, false);
}

void draw_picture_text_slant(const int16_t *list, int32_t brightness, int32_t flag) {
    PictureText(list, brightness, flag, true);
}

void copy_string(char *destination, const char *source, size_t size) {
    if (!destination || size == 0) return;
    // Both lengths are taken before the move: the copy overwrites the old terminator, and the two
    // strings may overlap. A null source counts as empty.
    const size_t old_length = strnlen(destination, size);
    const size_t length = source ? strnlen(source, size - 1) : 0;
    memmove(destination, source ? source : "", length);
    destination[length] = '\0';
    // Copying "HI" over "OPTIONS" clears bytes 2 to 6. The old length is capped at size, so the
    // clearing ends inside the buffer even when no old terminator was found.
    if (old_length > length) memset(destination + length, 0, old_length - length);
}

void copy_string_padded(char *destination, const char *source, int32_t n, size_t size) {
    if (!destination || size == 0) return;
    const size_t length = source ? strnlen(source, size - 1) : 0;
    memmove(destination, source ? source : "", length);
    const size_t wanted = n > 0 ? (size_t)n : 0;
    // With length 5, n 8 and size 16, blanks fill bytes 5 to 7 and the terminator goes to 8; with
    // size 7 it goes to 6. When n is not above the length there is no padding, and the source is
    // not cut to n.
    const size_t end = wanted > length ? (wanted < size - 1 ? wanted : size - 1) : length;
    memset(destination + length, ' ', end - length);
    destination[end] = '\0';
}

} // extern "C"
