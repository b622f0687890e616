// The help-text record: the text a menu screen types into an area window
// page by page, with the per-glyph brightness cells that its drawer fades
// in. The message drawer of the text routines reads and writes it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HELP_GLYPH_CELLS = 400,         /* brightness cells: 800 bytes on the European layout */
    HELP_GLYPH_CELLS_JAPANESE = 128,/* 256 bytes on the Japanese layout */
    /* The message font's colours: at VRAM (960, 240), in the font page's
       last 16 lines, which its first half leaves free (ten rows of 24-line
       cells), clear of the frame buffers. */
    HELP_TEXT_CLUT = 0x3C3C,
};

typedef struct help_text {
    const uint16_t *cursor;         /* the current page's 16-bit codes */
    int8_t text_id;                 /* requested text; negative: none */
    int8_t shown_id;                /* text shown; a difference restarts the text */
    uint8_t state;
    uint8_t page_wait;              /* 1: wait for START after each page */
    uint8_t page_count;
    uint8_t page;                   /* current page, from 1 */
    uint8_t codes;                  /* codes of the current page */
    uint8_t tail_codes;             /* codes of the page that are never typed */
    int16_t duration;               /* frames the page stays */
    int16_t speed;                  /* frames per typed code (code 0x6005) */
    int16_t speed_counter;
    int16_t revealed;               /* codes typed so far */
    int16_t code_value;             /* set by code 0x6004 */
    int16_t window;                 /* area window that holds the text */
    uint32_t frame_counter;         /* frames of the current page */
    uint8_t picture;                /* picture number (code 0x6003); above 127: none */
    uint8_t picture_shown;
    uint8_t picture_phase;
    uint8_t picture_counter;
    const uint8_t *picture_records; /* 16 KB picture records of the panel */
    int16_t shown;                  /* codes the drawer walks when it is not typing */
    int16_t glyph_cells[HELP_GLYPH_CELLS]; /* brightness of each drawn glyph; 128 and up: settled */
} help_text;

/* The menus' help record: the route menu's help window and picture panel,
   the name-entry and new-car panels and the notice screen's caption. */
extern help_text menu_help_text;
/* The name-entry and new-car screens' entry cursor and current value, which
   their panels read. */
extern int32_t help_panel_cursor;
extern int32_t help_panel_value;

/* One step of the help text and its drawing at (x, y). */
void update_help_text(int32_t x, int32_t y, help_text *help);
/* Lets the confirm button finish a typing caption: effect 3 and all but its
   last code typed. */
void skip_list_to_end(help_text *caption);
/* The route menu's help window with its text. */
void route_help_panel(void);
/* The route menu's picture panel at (120, 96), 80 x 180. */
void picture_panel_step(void);
/* Area window 0 with the help text, the selector arrows and the icon
   sprite of the name-entry or new-car screen; the icon sprite's result or 0. */
int32_t name_entry_panel(void);
int32_t new_car_panel(void);

#ifdef __cplusplus
}

static_assert(offsetof(help_text, duration) == 16 && offsetof(help_text, frame_counter) == 28,
              "help-text record layout");
static_assert(offsetof(help_text, picture_records) == 40 && offsetof(help_text, glyph_cells) == 50,
              "help-text record layout");
#endif
