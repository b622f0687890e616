// Fonts, text drawing and the small string routines of the game: the 8 x 16
// font of menus and the HUD, the 12 x 12 font of the loading and attract
// screens, the digit fonts, the help texts' message font with its typing
// fade-in, and the picture words and picture-text lines of the loading
// screen. Every glyph is a textured sprite cut from a font page the screens
// load into VRAM.
//
// Characters outside 32..127 draw nothing and advance as a blank does in
// that drawer; word, piece and cell numbers outside their tables draw
// nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/implementer_data.h"
#include "game/ui/help_text.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FONT_FIRST_CHAR = 32,           /* the fonts' tables start at the blank */
    FONT_CHARS = 96,                /* codes 32..127 */
    FONT_WIDTHS = 54,               /* advance widths of the 8 x 16 font */
    FONT12_GLYPHS = 60,
    FONT12_NO_GLYPH = 255,
    FONT12_CLUT = 0x7F78,
    MESSAGE_CELL_HEIGHT = 24,
};

/* The 8 x 16 font: {column, row} of each character's cell (u = column x 8,
   v = row x 16), and the advances of the proportional kinds, indexed by
   (column + 32 x row) mod 54. */
extern const uint8_t font_cells[FONT_CHARS][2];
extern const uint8_t font_widths[FONT_WIDTHS];
/* The 12 x 12 font: glyph number of each character (255: none), and each
   glyph's width. Glyph g sits at u = (g mod 21) x 12, v = 188 + 12 x (g / 21). */
extern const uint8_t font12_index[FONT_CHARS];
extern const uint8_t font12_widths[FONT12_GLYPHS];

/* The page word the options screen keeps for draw_digit; 0 until it sets one. */
extern uint16_t options_page_word;

/* The picture tables the drawers read, per layout (0 European, 1 Japanese);
   the program's own tables unless a test installs others. */
extern const TextPictureTables *text_picture_tables[TEXT_LAYOUTS];

/* The string in the 8 x 16 font at (x, y), one sprite a character, linked
   after entry; kind 1 and 2 advance by the glyphs' widths (1 with 2 pixels
   more), other kinds by 6; flags below 2 draw the glyphs as stored, else at
   brightness flags >> 1; flags bit 0 semi-transparent. Returns the next free
   packet. */
void *add_text(P_TAG *entry, void *packet, int32_t x, int32_t y, const char *text, int32_t clut, int32_t kind,
               int32_t flags);

/* The string in the 12 x 12 font at (x, y) into slot `slot` at prim_cursor:
   brightness 255 as stored and opaque, else semi-transparent at that
   brightness. Returns the x after the last character. */
int32_t draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot);
/* Centred on the screen (or on 160 + x_offset); return the total width. */
int32_t draw_text12_centred(int32_t y, const char *text, int32_t brightness, int32_t slot);
int32_t draw_text12_centred_at(int32_t x_offset, int32_t y, const char *text, int32_t brightness, int32_t slot);
/* Ending at right_x; returns the total width. */
int32_t draw_text12_right(int32_t right_x, int32_t y, const char *text, int32_t brightness, int32_t slot);

/* Picture word n of the layout's word table, its pieces drawn with their own
   page; returns the next free packet. */
void *draw_word_sprites(int32_t word, P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t brightness);

/* One 8 x 16 digit at slot 0 with the options screen's page. */
void draw_digit(int32_t digit, int32_t x, int32_t y, int32_t brightness);
/* 12 x 16 digits from line 240 (the second form from u 120); return the next
   free packet. */
void *draw_digit12(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t digit, int32_t clut);
void *draw_digit12_alt(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t digit, int32_t clut);
/* The HUD's digit strings: race times at slot 0, speeds and small digits
   after the entry. Built at prim_cursor. */
void draw_time_digits(int32_t x, int32_t y, const char *text, int32_t clut);
void draw_speed_digits(P_TAG *entry, int32_t x, int32_t y, const char *text);
void draw_small_digits(P_TAG *entry, int32_t x, int32_t y, const char *text, int32_t clut);

/* The help-text cursor, pulsing with ScreenFrame. */
void draw_text_cursor(int32_t x, int32_t y);
/* The help text's codes at (x, y): mode 1 shows the typed codes (revealed
   less tail codes, kept in `shown`), other modes the kept count. */
void draw_message_text(int32_t x, int32_t y, help_text *text, int32_t mode, int32_t clut);
/* Glyph n of the message font, fading in by its brightness cell. */
void draw_message_glyph(int32_t x, int32_t y, int32_t glyph, int32_t clut, int16_t *cell);

/* A picture-text line: {x, y, then (code, extra step) pairs ending with a
   negative code}, all 16-bit. The slanted form draws each piece a line lower
   than the one before. */
void draw_picture_text(const int16_t *list, int32_t brightness, int32_t flag);
void draw_picture_text_slant(const int16_t *list, int32_t brightness, int32_t flag);

/* Copies the source with its terminator, then clears the destination's old
   characters up to their old terminator; never writes past `size` bytes nor
   reads more of the source than fits (a source without a terminator is
   cut). */
void copy_string(char *destination, const char *source, size_t size);
/* Copies the source and pads it with blanks to n characters, then a
   terminator, all within `size` bytes. */
void copy_string_padded(char *destination, const char *source, int32_t n, size_t size);

#ifdef __cplusplus
}
#endif
