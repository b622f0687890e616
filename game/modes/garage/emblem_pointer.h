// The emblem editor's pointer: the movement from the pad, the analog stick
// or a mouse in the second port, the button flags with their pulses, the
// confinement, and the L1 navigation that parks the pointer on the panel's
// buttons and steps through them on five horizontal and five vertical grids.
#pragma once

#include <stdint.h>

#include "game/modes/garage/emblem_image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The words of EditorPointer::nav: the line in horizontal grids 0..2, the
   column in vertical grids 0..4, the grids, the column within the line and
   the position within the column. */
enum {
    EDITOR_NAV_L0 = 0, EDITOR_NAV_L1, EDITOR_NAV_L2,
    EDITOR_NAV_C0, EDITOR_NAV_C1, EDITOR_NAV_C2, EDITOR_NAV_C3, EDITOR_NAV_C4,
    EDITOR_NAV_H, EDITOR_NAV_V, EDITOR_NAV_X, EDITOR_NAV_Y,
    EDITOR_NAV_WORDS,
    EDITOR_NAV_BUTTONS = 36,     /* the button rows 0..35 that navigation reaches */
    EDITOR_PANEL_BUTTONS = 46,   /* rows with a button rectangle */
};

/* Arguments of a navigation handler. */
enum {
    EDITOR_NAV_FOCUS = -1,
    EDITOR_NAV_UP = 1,
    EDITOR_NAV_DOWN = 2,
    EDITOR_NAV_LEFT = 4,
    EDITOR_NAV_RIGHT = 8,
};

/* A button of the tool panel (rows 0..45): its rectangle, its icon (the lit
   variant is icon + 1; -1 for the rows that draw their own picture), its
   focus row and its row number. Its flash lives in the editor's state. */
typedef struct PanelButton {
    int16_t x, y, w, h;
    int16_t icon;
    int16_t focus_row;
    int16_t row;
} PanelButton;
extern const PanelButton panel_buttons[EDITOR_PANEL_BUTTONS];

/* The pointer and the button flags, once a frame. */
void editor_pointer_input(void);
/* The pointer glides from where it is to (x, y) at the speed of the
   distance; it moves freely again once there. */
void editor_glide_to(int32_t x, int32_t y);
/* The navigation words back to the first button. */
void editor_nav_reset(void);
/* The navigation handler of button row 0..35: focus (-1) or a direction. */
void editor_nav_handler(int32_t row, int32_t arg);
/* A move on the current grids: vertical (1) or horizontal (0). */
void snap_move(int32_t vertical);
/* The parked button becomes the last used one. */
void snap_remember(void);
/* A click on button row 0..35: snap_remember while parked, else the
   button's own place. */
void editor_nav_clicked(int32_t row);

/* The pointer outside a button's rectangle; the free pointer confined to
   it. */
int32_t pointer_outside_button(int32_t row);
void confine_to_button(int32_t row);

#ifdef __cplusplus
}
#endif
