// The garage module's one record of mutable static data, shared by the
// module's files; the module's snapshot copies it whole, so each entry into
// the garage starts from the values it had when the module was first loaded.
#pragma once

#include "game/modes/garage/emblem_image.h"
#include "game/ui/help_text.h"

enum {
    GARAGE_NAME_LENGTH = 8,
    GARAGE_OWNED_COUNTS = 16 + 4 + 1,   /* per group and maker, per group, the total */
};

/* The garage menu, the car-information screen and the name entry. */
typedef struct GarageMenuState {
    int16_t garage_cursor;      /* the menu cursor */
    int16_t garage_widgets;     /* widgets of the current screen */
    int16_t garage_index;       /* the shown slot */
    int16_t change_slot;        /* the slot being changed */
    int16_t slot_count;         /* browsable slots */
    int16_t screen_flag;        /* the car-shown flag */
    char name_edit[GARAGE_NAME_LENGTH + 1];
    int16_t name_cursor;        /* 0..7 */
    int16_t grid_row;           /* 0..4 */
    int16_t grid_col;
    int16_t grid_index;         /* 0..39 characters, 40 space, 41 back, 42 end */
    int16_t owned_counts[GARAGE_OWNED_COUNTS];
    uint8_t emblem_from_editor; /* the emblem choice was opened from the emblem editor */
} GarageMenuState;

enum {
    EMBLEM_PANEL_ROWS = 53,
    EMBLEM_PANEL_BUTTONS = 46,
};

/* The emblem editor's tool panel and its dialogs. */
typedef struct EmblemPanelState {
    int16_t flash[EMBLEM_PANEL_BUTTONS]; /* > 0 frames left lit, -1 lit, 0 not */
    int16_t row_index[EMBLEM_PANEL_ROWS]; /* the table's place of each row number */
    uint8_t dialog_choice;      /* 0, 1 the widget selected; 2, 3 confirmed; 4 confirmed twice */
    uint8_t slider_changed;     /* the held slider has taken its undo snapshot */
    int16_t slider_start;       /* the component's value when the slider was pressed */
    int16_t grab_x, grab_y;     /* where a scroll bar or the preview was taken */
    help_text message;          /* the dialog's message */
} EmblemPanelState;

enum { GARAGE_CAR_LIST = 20 };   /* cars of one group and maker */

/* The car change (group, maker and car choice), the paint screen and the
   emblem choice. */
typedef struct GarageChangeState {
    int32_t car_list[GARAGE_CAR_LIST];  /* codes of the unlocked cars, signed 16-bit values */
    int16_t car_count;
    int8_t car_state[GARAGE_CAR_LIST];  /* by car number mod 20: 0 locked, 1 unlocked, 2 in the garage */
    int16_t paint_choice;               /* 0..16 */
    int16_t emblem_choice;              /* position 0..24 */
    int16_t emblem_shown;               /* the emblem at that position; 25 a locked one */
    int16_t preview_timer;
    uint8_t emblem_table[25];
} GarageChangeState;

typedef struct GarageState {
    EmblemEditorState editor;   /* the emblem editor's pictures and tools */
    EditorPointer pointer;      /* the emblem editor's pointer and buttons */
    GarageMenuState menu;       /* the garage menu, car information and name entry */
    EmblemPanelState panel;     /* the emblem editor's tool panel and dialogs */
    GarageChangeState change;   /* the car change, paint and emblem choice */
} GarageState;

extern "C" GarageState garage_state;
