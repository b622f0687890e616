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

/* The dialog's state word: 0 from the title on, 4 once the grand prix's
   entry menu has chosen to continue a saved grand prix. */
extern uint16_t card_dialog_state;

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

/* The other dialog words: the row a format question returns to, the flag
   of a finished load (a load step with operation 13), the frame flag word
   the screen frame is given, the closing fade's counter, whether the
   handheld application's check found no game file on the card, the mark
   file being read, and the yes-no question's answer. */
extern uint16_t card_remembered_row;
extern uint16_t card_loaded_flag;
extern int32_t card_frame_flags;
extern int16_t card_fade_counter;
extern uint16_t card_game_file_absent;
extern uint16_t card_mark_index;
extern uint16_t yes_no_answer;

/* The help text the dialog types into its bottom window. */
struct help_text;
extern struct help_text card_help;

enum {
    CARD_STEP_SLOTS = 13,
    CARD_MENU_ENTRIES = 12,
    CARD_FILE_CHECK_ENTRIES = 7,
    CARD_WIDGET_FIRST_CHOICE = 34,   /* widgets 34..37: the choices */
    CARD_WIDGET_PORT = 38,           /* widgets 38 and 39: the two ports */
    CARD_FADE_FRAMES = 64,
};

/* The parameter tables of the steps. A two-answer menu's entry: the status
   the question is for (0 a formatted card), the row of answer 0 and the row
   of answer 1; the Japanese layout reads its own copy of them
   (card_menu_rows_japanese, data chosen by this program). */
enum { CARD_MENU_REQUIRED = 0, CARD_MENU_ANSWER0 = 1, CARD_MENU_ANSWER1 = 2 };
typedef struct CardFileCheck {
    uint8_t exists_row, absent_row, operation, blocks;
} CardFileCheck;
typedef struct CardTransfer {
    uint8_t done_row, failed_row, operation, blocks;
} CardTransfer;
extern const uint8_t card_pick_rows[7];
extern const uint8_t card_menu_rows[CARD_MENU_ENTRIES][3];
extern const CardFileCheck card_file_checks[CARD_FILE_CHECK_ENTRIES];
extern const CardTransfer card_transfers[CARD_FILE_CHECK_ENTRIES];
extern const uint8_t card_wait_rows[3];
extern const uint8_t card_format_rows[3];
extern const uint8_t card_branch_rows[2][2];

/* The dialog's step handlers by slot (slot 7 is card_step_start). */
typedef void (*CardStep)(void);
extern const CardStep card_step_table[CARD_STEP_SLOTS];
void card_step_pick(void);
void card_step_menu(void);
void card_step_check_file(void);
void card_step_run_io(void);
void card_step_confirm(void);
void card_step_wait_text(void);
void card_step_format(void);
void card_step_finish(void);
void card_step_load_marks(void);
void card_step_by_state(void);
void card_step_branch(void);
void card_step_read_progress(void);

/* Jobs 1.71 and 1.72: the dialog's set-up and its frames. */
void card_menu_init(void);
void card_menu_run(void);
/* One frame of the script: the current row's step and the drawing. */
void card_dialog_step(void);
/* Whether the row's step may run with the card of `port`: 1 for a card the
   step can use (a block count, 20, 50 or a value the dialog has no text
   for), -1 for no card, an error, another result or an unchecked card (a
   button then restarts the dialog at its first row). */
int32_t card_row_condition(int32_t port);
/* The help text by the row's text and the card status, the port widgets,
   the choice widgets and, with flag bit 3, the name header bar. */
void draw_card_dialog(int32_t text, int32_t flags, int32_t row_flags, int32_t port, int32_t cursor, int32_t status);
/* The choice widgets (mode 1 shows the cursor), and the two port widgets
   (the answers of a question row) with widget `marked` (0 or 1)
   highlighted; highlight 1 opens them, 0 closes them. */
void draw_card_menu_widgets(int32_t cursor, int32_t mode);
void draw_card_port_widgets(int32_t marked, int32_t highlight);
/* The dialog's first row by its kind: 0, 32, 33, 23 or 41. */
int32_t card_first_row(int32_t kind);

/* Jobs 1.42 and 1.43: the question between grand-prix events whether to
   save the progress (answer 0 opens the card dialog). */
void yes_no_init(void);
void yes_no_menu(void);

/* Uploads emblem picture n of `records` (2,112-byte pictures) for car slot
   `slot`: its colour table to ((slot + 40) x 16, 64), its pixels to
   ((slot + 40) x 16, 0), each block with the size it gives; n below 0 clears
   the slot's colour row. A picture whose blocks would pass its own end or
   the edge of VRAM is not uploaded: the colour row is cleared instead. */
void upload_emblem(const void *records, int32_t n, int32_t slot);

#ifdef __cplusplus
}
#endif
