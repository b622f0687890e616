// The garage module's one record of mutable static data, shared by the
// module's files; the module's snapshot copies it whole, so each entry into
// the garage starts from the values it had when the module was first loaded.
#pragma once

#include "game/modes/garage/emblem_image.h"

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
} GarageMenuState;

typedef struct GarageState {
    EmblemEditorState editor;   /* the emblem editor's pictures and tools */
    EditorPointer pointer;      /* the emblem editor's pointer and buttons */
    GarageMenuState menu;       /* the garage menu, car information and name entry */
} GarageState;

extern "C" GarageState garage_state;
