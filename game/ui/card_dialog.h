// The memory-card dialog that every save and load runs through: its kind
// word, set by the screen that opens it, its script of rows with the answers
// of its start menus, its words, and the upload of emblem pictures to the
// car slots' places in VRAM.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which dialog the card screens run (where its script starts and where it
   returns): 0 the main menu's save and load, 1 and 5 a save from a race or
   the garage, 2 another player's data, 3 the grand-prix progress save, 6 and
   7 the garage's mark files. */
extern uint16_t card_dialog_kind;

enum {
    CARD_SCRIPT_ROWS = 68,
    CARD_ROW_FINISH = 67,            /* the row that closes the dialog */
    CARD_START_ANSWER_ENTRIES = 7,
    CARD_ANSWER_NONE = 255,
    CARD_ANSWER_VERTICAL = 0x80,     /* on a second answer: the menu runs vertically */
    CARD_MENU_CURSORS = 3,
};

/* One row of the dialog's script: what it shows and which step runs it. */
typedef struct card_script_row {
    uint16_t flags;      /* bit 1 the port widgets may highlight, bit 2 the choice widgets show the cursor,
                            bit 3 the name header bar */
    int8_t text;         /* help text id; -1 keep, -128 keep the current text */
    uint8_t step;        /* slot of the step table */
    uint8_t param;       /* the step's table entry */
    uint8_t row_flags;   /* bit 0 poll the card first, bit 1 step only while the card allows it */
    uint8_t cursor;      /* the menu cursor the row uses */
    int8_t initial;      /* the cursor's choice on the row's first frame; -1 keep */
} card_script_row;

/* The script, and the start menus' answers: up to four rows each
   (CARD_ANSWER_NONE ends them; CARD_ANSWER_VERTICAL on the second marks a
   vertical menu). */
extern const card_script_row card_script[CARD_SCRIPT_ROWS];
extern const uint8_t card_start_answers[CARD_START_ANSWER_ENTRIES][4];

/* The dialog's words: the current row, the port of the player's pad (0 or
   1), the three menu cursors and the one in use, and the handheld
   application's flag (set while the handheld application is the file). */
extern uint16_t card_row;
extern uint16_t card_port;
extern uint16_t card_menu_cursors[CARD_MENU_CURSORS];
extern uint16_t card_menu_cursor_index;
extern uint16_t card_handheld_flag;

/* Uploads emblem picture n of `records` (2,112-byte pictures) for car slot
   `slot`: its colour table to ((slot + 40) x 16, 64), its pixels to
   ((slot + 40) x 16, 0); n below 0 clears the slot's colour row. */
void upload_emblem(const void *records, int32_t n, int32_t slot);

#ifdef __cplusplus
}
#endif
