// The message line: one row of large text on the result, record and message
// screens, revealed letter by letter. One pool of them per result screen;
// the modes fill the lines from the table of message texts with their
// fill-ins, then animate them a frame at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MESSAGE_LINE_LETTERS = 22,      /* letter slots revealed and faded */
    MESSAGE_LINE_TEXT = 24,         /* characters of a line's text, its terminator included */
    MESSAGE_TEXT_COUNT = 34,        /* texts of the table */
    MESSAGE_LINE_PALETTE = 0x2638,  /* the letters' CLUT word */
    MESSAGE_LINE_PALETTE2 = 0x2639, /* the second palette */
};

typedef struct message_line {
    uint8_t counter;        /* frames of the state; once all letters are shown the pulse 0..63 */
    uint8_t flag;           /* the screen's own byte */
    uint8_t state;          /* animation state of result_row_anim */
    uint8_t letters_shown;  /* 0..22 */
    uint8_t letter_counters[MESSAGE_LINE_LETTERS];
    char text[MESSAGE_LINE_TEXT];
    int16_t mode;           /* letter effect: 0 plain, 1 blink, 2 wave, 3 wave in two palettes;
                               256 and more: letter (mode >> 8) - 1 is the cursor letter;
                               negative hides the row */
    int16_t palette;        /* CLUT word of the letters */
    int16_t x, y;
    int16_t spare58;
} message_line;

/* The message texts (the Japanese layout spells entry 7 its own way), the
   place suffixes "st ", "nd ", "rd ", "th " and the two palettes. */
extern const char message_texts[MESSAGE_TEXT_COUNT][MESSAGE_LINE_TEXT];
extern const char message_text7_japanese[MESSAGE_LINE_TEXT];
extern const char place_suffixes[4][4];
extern const int16_t message_palettes[2];

/* Line n (below the pool count) on row `slot`: state and flag set, at
   (17, 28 slot + 96), palette 0x2638, mode 0. A negative text index leaves
   the text empty; otherwise text (index & 0xFF) with the fill-in index >> 8
   (none from 8192 on). A text beyond the table leaves the line empty. */
void set_message_line(int32_t n, int32_t slot, int32_t state, int32_t flag, int32_t text);
/* Palette from the table by `colour` (0 or 1); b below -255 makes the mode
   -b (a cursor letter); b 0 or 1 writes ' ' or '>' as the selection mark. */
void set_message_line_style(int32_t n, int32_t colour, int32_t b);
/* One step of line n's animation, then its drawing. */
void result_row_anim(int32_t n);
/* The revealed letters of line n into slot 0 of ordering table 0. */
void draw_message_line(int32_t n);

#ifdef __cplusplus
}
static_assert(sizeof(message_line) == 60, "message line record");
#endif
