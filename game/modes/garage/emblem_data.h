// The emblem editor's fixed tables (emblem_data.cpp).
#pragma once

#include <stdint.h>

#include "game/modes/garage/emblem_pointer.h"

/* A navigation grid: rows of button rows, `lines` rows of `columns`. For a
   horizontal grid a row is a line and a column a place along it; for a
   vertical grid a row is a column and a column a position down it. */
typedef struct EditorNavGrid {
    const int8_t *cells;
    int32_t lines, columns;
} EditorNavGrid;

/* One entry of a button's navigation handler: up to three assignments of
   grid words (EDITOR_NAV_*), then the move: 0 none, 'H', 'V', or 'S' for
   the three entries worked out in code. */
typedef struct EditorNavStep {
    uint8_t count;
    int8_t set[3][2];
    char move;
} EditorNavStep;

extern "C" {
/* [0] the horizontal grids 0..2, [1] the vertical grids 0..4. */
extern const EditorNavGrid editor_nav_grids[2][5];
/* Per button row: focus, up, down, left, right. */
extern const EditorNavStep editor_nav_steps[EDITOR_NAV_BUTTONS][5];
/* Per button row: h, v, X, Y, then two grid words and their values. */
extern const int8_t editor_nav_remember[EDITOR_NAV_BUTTONS][8];
}
