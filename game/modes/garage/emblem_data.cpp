// The emblem editor's fixed tables: the panel's button rectangles and the
// L1 navigation's grids, handlers and remembered places.
#include "game/modes/garage/emblem_data.h"
#include "game/modes/garage/emblem_screen.h"

extern "C" {

// The panel's buttons, rows 0-45: rectangle, icon (-1: the row draws its
// own picture), focus row and row number.
const PanelButton panel_buttons[EDITOR_PANEL_BUTTONS] = {
    {19, 69, 56, 16, 2, 0, 0},                                                    // emblem choice
    {19, 93, 16, 32, 4, 1, 1}, {39, 93, 16, 32, 6, 2, 2}, {59, 93, 16, 32, 8, 3, 3}, // rotate, mirror, flip
    {19, 133, 16, 32, 10, 4, 4}, {39, 133, 16, 32, 12, 5, 5}, {59, 133, 16, 32, 14, 6, 6}, // move, clear, save or load
    {19, 173, 36, 32, -1, 7, 7},                                                  // alternate-button function
    {59, 173, 16, 32, 24, 8, 8},                                                  // zoom
    {23, 213, 20, 40, 26, 9, 9}, {51, 213, 20, 40, 28, 10, 10},                   // pen, undo
    {23, 261, 20, 40, 30, 11, 11}, {51, 261, 20, 40, 32, 12, 12},                 // line, fill
    {23, 309, 20, 40, 34, 13, 13}, {51, 309, 20, 40, 36, 14, 14},                 // brush size, eraser
    {287, 229, 16, 32, 38, 15, 15}, {287, 309, 16, 32, 40, 16, 16},               // swap, merge
    {237, 373, 32, 32, 42, 17, 17}, {271, 373, 32, 32, 44, 18, 18},               // apply, leave
    {239, 215, 32, 64, -1, 19, 19}, {239, 295, 32, 64, -1, 20, 20},               // front, back layer
    // palette colours 1..15: 18 + 12 ((r - 21) mod 8), 361 + 20 ((r - 21) div 8)
    {18, 361, 10, 16, -1, 21, 21}, {30, 361, 10, 16, -1, 22, 22}, {42, 361, 10, 16, -1, 23, 23},
    {54, 361, 10, 16, -1, 24, 24}, {66, 361, 10, 16, -1, 25, 25}, {78, 361, 10, 16, -1, 26, 26},
    {90, 361, 10, 16, -1, 27, 27}, {102, 361, 10, 16, -1, 28, 28},
    {18, 381, 10, 16, -1, 29, 29}, {30, 381, 10, 16, -1, 30, 30}, {42, 381, 10, 16, -1, 31, 31},
    {54, 381, 10, 16, -1, 32, 32}, {66, 381, 10, 16, -1, 33, 33}, {78, 381, 10, 16, -1, 34, 34},
    {90, 381, 10, 16, -1, 35, 35},
    {215, 69, 6, 18, 47, 36, 36}, {215, 311, 6, 18, 49, 37, 37},                 // scroll up, down
    {81, 335, 9, 12, 51, 38, 38}, {202, 335, 9, 12, 55, 39, 39},                 // scroll left, right
    {141, 355, 8, 12, 53, 40, 40}, {213, 355, 8, 12, 57, 41, 41},                // red minus, plus
    {141, 373, 8, 12, 53, 42, 42}, {213, 373, 8, 12, 57, 43, 43},                // green
    {141, 391, 8, 12, 53, 44, 44}, {213, 391, 8, 12, 57, 45, 45},                // blue
};

const int8_t editor_nav_h0[5][5] = {
    {0, 0, 0, 19, 15}, {1, 2, 3, 19, 15}, {4, 5, 6, 19, 15}, {7, 7, 8, 19, 15}, {9, 9, 10, 19, 15},
};
const int8_t editor_nav_h1[2][4] = {{11, 12, 20, 16}, {13, 14, 20, 16}};
const int8_t editor_nav_h2[2][10] = {
    {21, 22, 23, 24, 25, 26, 27, 28, 17, 18},
    {29, 30, 31, 32, 33, 34, 35, 35, 17, 18},
};
const int8_t editor_nav_v0[2][4] = {{0, 1, 4, 7}, {0, 2, 5, 7}};
const int8_t editor_nav_v1[3][6] = {
    {7, 9, 11, 13, 21, 29}, {7, 9, 11, 13, 22, 30}, {7, 9, 11, 13, 23, 31},
};
const int8_t editor_nav_v2[5][9] = {
    {0, 3, 6, 8, 10, 12, 14, 24, 32}, {0, 3, 6, 8, 10, 12, 14, 25, 33}, {0, 3, 6, 8, 10, 12, 14, 26, 34},
    {0, 3, 6, 8, 10, 12, 14, 27, 35}, {0, 3, 6, 8, 10, 12, 14, 28, 28},
};
const int8_t editor_nav_v3[1][3] = {{19, 20, 17}};
const int8_t editor_nav_v4[1][3] = {{15, 16, 18}};

const EditorNavGrid editor_nav_grids[2][5] = {
    {{&editor_nav_h0[0][0], 5, 5}, {&editor_nav_h1[0][0], 2, 4}, {&editor_nav_h2[0][0], 2, 10}, {nullptr, 0, 0},
     {nullptr, 0, 0}},
    {{&editor_nav_v0[0][0], 2, 4}, {&editor_nav_v1[0][0], 3, 6}, {&editor_nav_v2[0][0], 5, 9},
     {&editor_nav_v3[0][0], 1, 3}, {&editor_nav_v4[0][0], 1, 3}},
};

#define NONE {0, {}, 0}
#define S1(a, b, m) {1, {{a, b}}, m}
#define S2(a, b, c, d, m) {2, {{a, b}, {c, d}}, m}
#define S3(a, b, c, d, e, f, m) {3, {{a, b}, {c, d}, {e, f}}, m}
enum : int8_t { L0, L1, L2, C0, C1, C2, C3, C4, Hg, Vg, X, Y };
enum : char { H = 'H', V = 'V', SPECIAL = 'S' };

// Per row: focus, up, down, left, right. SPECIAL entries depend on the
// grid words (rows 0 up, 15 right, 17 left) and are worked out in code.
const EditorNavStep editor_nav_steps[EDITOR_NAV_BUTTONS][5] = {
    /* 0 */ {S1(L0, 0, 0), {0, {}, SPECIAL}, S2(L0, 1, Y, 1, V), S2(Vg, 4, X, 4, H), S2(Vg, 3, X, 3, H)},
    /* 1 */ {S2(L0, 1, C0, 0, 0), S2(L0, 0, Y, 0, V), S2(L0, 2, Y, 2, V), S2(Vg, 4, X, 4, H), S2(C0, 1, X, 1, H)},
    /* 2 */ {S2(L0, 1, C0, 1, 0), S2(L0, 0, Y, 0, V), S2(L0, 2, Y, 2, V), S2(C0, 0, X, 0, H), S2(Vg, 2, X, 2, H)},
    /* 3 */ {S1(L0, 1, 0), S2(L0, 0, Y, 0, V), S2(L0, 2, Y, 2, V), S3(C0, 1, Vg, 0, X, 1, H), S2(Vg, 3, X, 3, H)},
    /* 4 */ {S2(L0, 2, C0, 0, 0), S2(L0, 1, Y, 1, V), S2(L0, 3, Y, 3, V), S2(Vg, 4, X, 4, H), S2(C0, 1, X, 1, H)},
    /* 5 */ {S2(L0, 2, C0, 1, 0), S2(L0, 1, Y, 1, V), S2(L0, 3, Y, 3, V), S2(C0, 0, X, 0, H), S2(Vg, 2, X, 2, H)},
    /* 6 */ {S1(L0, 2, 0), S2(L0, 1, Y, 1, V), S2(L0, 3, Y, 3, V), S3(C0, 1, Vg, 0, X, 1, H), S2(Vg, 3, X, 3, H)},
    /* 7 */ {S1(L0, 3, 0), S3(L0, 2, Vg, 0, Y, 2, V), S3(L0, 4, Vg, 1, Y, 1, V), S2(Vg, 4, X, 4, H), S2(Vg, 2, X, 2, H)},
    /* 8 */ {S1(L0, 3, 0), S2(L0, 2, Y, 2, V), S2(L0, 4, Y, 4, V), S2(Vg, 0, X, 0, H), S2(Vg, 3, X, 3, H)},
    /* 9 */ {S1(L0, 4, 0), S2(L0, 3, Y, 0, V), S3(L1, 0, Hg, 1, Y, 2, V), S2(Vg, 4, X, 4, H), S2(Vg, 2, X, 2, H)},
    /* 10 */ {S1(L0, 4, 0), S2(L0, 3, Y, 3, V), S3(L1, 0, Hg, 1, Y, 5, V), S2(Vg, 1, X, 0, H), S2(Vg, 3, X, 3, H)},
    /* 11 */ {S1(L1, 0, 0), S3(L0, 4, Hg, 0, Y, 1, V), S2(L1, 1, Y, 3, V), S2(Vg, 4, X, 3, H), S2(Vg, 2, X, 1, H)},
    /* 12 */ {S1(L1, 0, 0), S3(L0, 4, Hg, 0, Y, 4, V), S2(L1, 1, Y, 6, V), S2(Vg, 1, X, 0, H), S2(Vg, 3, X, 2, H)},
    /* 13 */ {S1(L1, 1, 0), S2(L1, 0, Y, 2, V), S3(L2, 0, Hg, 2, Y, 4, V), S2(Vg, 4, X, 3, H), S2(Vg, 2, X, 1, H)},
    /* 14 */ {S1(L1, 1, 0), S2(L1, 0, Y, 5, V), S3(L2, 0, Hg, 2, Y, 7, V), S2(Vg, 1, X, 0, H), S2(Vg, 3, X, 2, H)},
    /* 15 */ {NONE, S2(Hg, 2, Y, 2, V), S2(Hg, 1, Y, 1, V), S2(Vg, 3, X, 3, H), {0, {}, SPECIAL}},
    /* 16 */ {NONE, S2(Hg, 0, Y, 0, V), S2(Hg, 2, Y, 2, V), S2(Vg, 3, X, 2, H), S2(Vg, 1, X, 0, H)},
    /* 17 */ {NONE, S2(Hg, 1, Y, 1, V), S2(Hg, 0, Y, 0, V), {0, {}, SPECIAL}, S2(Vg, 4, X, 9, H)},
    /* 18 */ {NONE, S2(Hg, 1, Y, 1, V), S2(Hg, 0, Y, 0, V), S2(Vg, 3, X, 8, H), S3(C1, 0, Vg, 1, X, 0, H)},
    /* 19 */ {NONE, S2(Hg, 2, Y, 2, V), S2(Hg, 1, Y, 1, V), S2(Vg, 2, X, 2, H), S2(Vg, 4, X, 4, H)},
    /* 20 */ {NONE, S2(Hg, 0, Y, 0, V), S2(Hg, 2, Y, 2, V), S2(Vg, 2, X, 1, H), S2(Vg, 4, X, 3, H)},
    /* 21 */ {S2(L2, 0, C1, 0, 0), S3(L1, 1, Hg, 1, Y, 3, V), S2(L2, 1, Y, 5, V), S2(Vg, 4, X, 9, H), S2(C1, 1, X, 1, H)},
    /* 22 */ {S2(L2, 0, C1, 1, 0), S3(L1, 1, Hg, 1, Y, 3, V), S2(L2, 1, Y, 5, V), S2(C1, 0, X, 0, H), S2(C1, 2, X, 2, H)},
    /* 23 */ {S2(L2, 0, C1, 2, 0), S3(L1, 1, Hg, 1, Y, 3, V), S2(L2, 1, Y, 5, V), S2(C1, 1, X, 1, H), S3(C2, 0, Vg, 2, X, 3, H)},
    /* 24 */ {S2(L2, 0, C2, 0, 0), S3(L1, 1, Hg, 1, Y, 6, V), S2(L2, 1, Y, 8, V), S3(C1, 2, Vg, 1, X, 2, H), S2(C2, 1, X, 4, H)},
    /* 25 */ {S2(L2, 0, C2, 1, 0), S3(L1, 1, Hg, 1, Y, 6, V), S2(L2, 1, Y, 8, V), S2(C2, 0, X, 3, H), S2(C2, 2, X, 5, H)},
    /* 26 */ {S2(L2, 0, C2, 2, 0), S3(L1, 1, Hg, 1, Y, 6, V), S2(L2, 1, Y, 8, V), S2(C2, 1, X, 4, H), S2(C2, 3, X, 6, H)},
    /* 27 */ {S2(L2, 0, C2, 3, 0), S3(L1, 1, Hg, 1, Y, 6, V), S2(L2, 1, Y, 8, V), S2(C2, 2, X, 5, H), S2(C2, 4, X, 7, H)},
    /* 28 */ {S2(L2, 0, C2, 4, 0), S3(L1, 1, Hg, 1, Y, 6, V), S3(L0, 0, Hg, 0, Y, 0, V), S2(C2, 3, X, 6, H), S2(Vg, 3, X, 8, H)},
    /* 29 */ {S2(L2, 1, C1, 0, 0), S2(L2, 0, Y, 4, V), S2(L0, 0, Y, 0, V), S2(Vg, 4, X, 9, H), S2(C1, 1, X, 1, H)},
    /* 30 */ {S2(L2, 1, C1, 1, 0), S2(L2, 0, Y, 4, V), S2(L0, 0, Y, 0, V), S2(C1, 0, X, 0, H), S2(C1, 2, X, 2, H)},
    /* 31 */ {S2(L2, 1, C1, 2, 0), S2(L2, 0, Y, 4, V), S2(L0, 0, Y, 0, V), S2(C1, 1, X, 1, H), S3(C2, 0, Vg, 2, X, 3, H)},
    /* 32 */ {S2(L2, 1, C2, 0, 0), S2(L2, 0, Y, 7, V), S3(L0, 0, Hg, 0, Y, 0, V), S3(C1, 2, Vg, 1, X, 2, H), S2(C2, 1, X, 4, H)},
    /* 33 */ {S2(L2, 1, C2, 1, 0), S2(L2, 0, Y, 7, V), S3(L0, 0, Hg, 0, Y, 0, V), S2(C2, 0, X, 3, H), S2(C2, 2, X, 5, H)},
    /* 34 */ {S2(L2, 1, C2, 2, 0), S2(L2, 0, Y, 7, V), S3(L0, 0, Hg, 0, Y, 0, V), S2(C2, 1, X, 4, H), S2(C2, 3, X, 6, H)},
    /* 35 */ {S2(L2, 1, C2, 3, 0), S2(L2, 0, Y, 7, V), S3(L0, 0, Hg, 0, Y, 0, V), S2(C2, 2, X, 5, H), S2(Vg, 3, X, 8, H)},
};

// Per button: h, v, X, Y of the last used button, then the two grid words
// set and their values.
const int8_t editor_nav_remember[EDITOR_NAV_BUTTONS][8] = {
    {0, 0, 0, 0, L0, 0, C0, 0}, {0, 0, 0, 1, L0, 1, C0, 0}, {0, 0, 1, 1, L0, 1, C0, 1}, {0, 2, 2, 1, L0, 1, C2, 0},
    {0, 0, 0, 2, L0, 2, C0, 0}, {0, 0, 1, 2, L0, 2, C0, 1}, {0, 2, 2, 2, L0, 2, C2, 0}, {0, 0, 0, 3, L0, 3, C0, 0},
    {0, 2, 2, 3, L0, 3, C2, 0}, {0, 1, 0, 1, L0, 4, C1, 1}, {0, 2, 2, 4, L0, 4, C2, 0}, {1, 1, 0, 2, L1, 0, C1, 1},
    {1, 2, 1, 5, L1, 0, C2, 0}, {1, 1, 0, 3, L1, 1, C1, 1}, {1, 2, 1, 6, L1, 1, C2, 0}, {0, 4, 4, 0, L0, 4, C4, 0},
    {1, 4, 3, 1, L1, 1, C4, 0}, {2, 3, 8, 2, L2, 0, C3, 0}, {2, 4, 9, 2, L2, 0, C4, 0}, {0, 3, 3, 0, L0, 4, C3, 0},
    {1, 3, 2, 1, L1, 1, C3, 0}, {2, 1, 0, 4, L2, 0, C1, 0}, {2, 1, 1, 4, L2, 0, C1, 1}, {2, 1, 2, 4, L2, 0, C1, 2},
    {2, 2, 3, 7, L2, 0, C2, 0}, {2, 2, 4, 7, L2, 0, C2, 1}, {2, 2, 5, 7, L2, 0, C2, 2}, {2, 2, 6, 7, L2, 0, C2, 3},
    {2, 2, 7, 7, L2, 0, C2, 4}, {2, 1, 0, 5, L2, 1, C1, 0}, {2, 1, 1, 5, L2, 1, C1, 1}, {2, 1, 2, 5, L2, 1, C1, 2},
    {2, 2, 3, 8, L2, 1, C2, 0}, {2, 2, 4, 8, L2, 1, C2, 1}, {2, 2, 5, 8, L2, 1, C2, 2}, {2, 2, 6, 8, L2, 1, C2, 3},
};

// The editor's icons in the garage's icon sheet, in icon order. Sizes are
// the icons' own: the pointer symbols, each button's icon the size of its
// button (lit variant n + 1 on the CLUT at (720, 148)), the digits, the
// colour marker and frame and the slider knob. The sizes of the alternate
// button (16, 17) and of its three functions (18 to 23), which share the
// button's row, and of the read-out's icon 46 are ours.
// Our choice too: the ordering-table offsets (for the draw order) and the
// places (u, v) on the sheet, which go with the generated disc's icon sheet
// (the results' picture file uploads it): two bands of the page, lines 100
// to 147 and 150 to 199, around the colour tables' line 148. A button and
// its lit variant share their picture and differ by colour table; every
// other icon has a place of its own.
constexpr uint16_t kClutBase = (148 << 6) | (704 >> 4);
constexpr uint16_t kClutLit = (148 << 6) | (720 >> 4);

const EditorIcon editor_icons[EDITOR_ICONS] = {
    {EMBLEM_OT_POINTER, 8, 16, 244, 100, kClutBase, 0, 0}, // 0 arrow
    {EMBLEM_OT_POINTER, 8, 16, 244, 116, kClutBase, 1, 0}, // 1 move symbol
    {EMBLEM_OT_BUTTONS, 56, 16, 0, 182, kClutBase, 2, 0}, // 2 button
    {EMBLEM_OT_BUTTONS, 56, 16, 0, 182, kClutLit, 3, 0}, // 3 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 132, 100, kClutBase, 4, 0}, // 4 button
    {EMBLEM_OT_BUTTONS, 16, 32, 132, 100, kClutLit, 5, 0}, // 5 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 148, 100, kClutBase, 6, 0}, // 6 button
    {EMBLEM_OT_BUTTONS, 16, 32, 148, 100, kClutLit, 7, 0}, // 7 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 164, 100, kClutBase, 8, 0}, // 8 button
    {EMBLEM_OT_BUTTONS, 16, 32, 164, 100, kClutLit, 9, 0}, // 9 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 180, 100, kClutBase, 10, 0}, // 10 button
    {EMBLEM_OT_BUTTONS, 16, 32, 180, 100, kClutLit, 11, 0}, // 11 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 196, 100, kClutBase, 12, 0}, // 12 button
    {EMBLEM_OT_BUTTONS, 16, 32, 196, 100, kClutLit, 13, 0}, // 13 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 212, 100, kClutBase, 14, 0}, // 14 button
    {EMBLEM_OT_BUTTONS, 16, 32, 212, 100, kClutLit, 15, 0}, // 15 lit
    {EMBLEM_OT_BUTTONS, 20, 32, 0, 150, kClutBase, 16, 0}, // 16 the alternate button
    {EMBLEM_OT_BUTTONS, 20, 32, 0, 150, kClutLit, 17, 0}, // 17 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 20, 150, kClutBase, 18, 0}, // 18 its function: pick
    {EMBLEM_OT_BUTTONS, 16, 32, 20, 150, kClutLit, 19, 0}, // 19 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 36, 150, kClutBase, 20, 0}, // 20 erase
    {EMBLEM_OT_BUTTONS, 16, 32, 36, 150, kClutLit, 21, 0}, // 21 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 52, 150, kClutBase, 22, 0}, // 22 undo
    {EMBLEM_OT_BUTTONS, 16, 32, 52, 150, kClutLit, 23, 0}, // 23 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 132, 150, kClutBase, 24, 0}, // 24 button
    {EMBLEM_OT_BUTTONS, 16, 32, 132, 150, kClutLit, 25, 0}, // 25 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 0, 100, kClutBase, 26, 0}, // 26 button
    {EMBLEM_OT_BUTTONS, 20, 40, 0, 100, kClutLit, 27, 0}, // 27 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 20, 100, kClutBase, 28, 0}, // 28 button
    {EMBLEM_OT_BUTTONS, 20, 40, 20, 100, kClutLit, 29, 0}, // 29 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 40, 100, kClutBase, 30, 0}, // 30 button
    {EMBLEM_OT_BUTTONS, 20, 40, 40, 100, kClutLit, 31, 0}, // 31 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 60, 100, kClutBase, 32, 0}, // 32 button
    {EMBLEM_OT_BUTTONS, 20, 40, 60, 100, kClutLit, 33, 0}, // 33 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 80, 100, kClutBase, 34, 0}, // 34 button
    {EMBLEM_OT_BUTTONS, 20, 40, 80, 100, kClutLit, 35, 0}, // 35 lit
    {EMBLEM_OT_BUTTONS, 20, 40, 100, 100, kClutBase, 36, 0}, // 36 button
    {EMBLEM_OT_BUTTONS, 20, 40, 100, 100, kClutLit, 37, 0}, // 37 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 148, 150, kClutBase, 38, 0}, // 38 button
    {EMBLEM_OT_BUTTONS, 16, 32, 148, 150, kClutLit, 39, 0}, // 39 lit
    {EMBLEM_OT_BUTTONS, 16, 32, 164, 150, kClutBase, 40, 0}, // 40 button
    {EMBLEM_OT_BUTTONS, 16, 32, 164, 150, kClutLit, 41, 0}, // 41 lit
    {EMBLEM_OT_BUTTONS, 32, 32, 68, 150, kClutBase, 42, 0}, // 42 button
    {EMBLEM_OT_BUTTONS, 32, 32, 68, 150, kClutLit, 43, 0}, // 43 lit
    {EMBLEM_OT_BUTTONS, 32, 32, 100, 150, kClutBase, 44, 0}, // 44 button
    {EMBLEM_OT_BUTTONS, 32, 32, 100, 150, kClutLit, 45, 0}, // 45 lit
    {EMBLEM_OT_BUTTONS, 8, 8, 228, 120, kClutBase, 46, 0}, // 46 colour read-out
    {EMBLEM_OT_BUTTONS, 6, 18, 56, 182, kClutBase, 47, 0}, // 47 button
    {EMBLEM_OT_BUTTONS, 6, 18, 56, 182, kClutLit, 48, 0}, // 48 lit
    {EMBLEM_OT_BUTTONS, 6, 18, 62, 182, kClutBase, 49, 0}, // 49 button
    {EMBLEM_OT_BUTTONS, 6, 18, 62, 182, kClutLit, 50, 0}, // 50 lit
    {EMBLEM_OT_BUTTONS, 9, 12, 68, 182, kClutBase, 51, 0}, // 51 button
    {EMBLEM_OT_BUTTONS, 9, 12, 68, 182, kClutLit, 52, 0}, // 52 lit
    {EMBLEM_OT_BUTTONS, 8, 12, 86, 182, kClutBase, 53, 0}, // 53 button
    {EMBLEM_OT_BUTTONS, 8, 12, 86, 182, kClutLit, 54, 0}, // 54 lit
    {EMBLEM_OT_BUTTONS, 9, 12, 77, 182, kClutBase, 55, 0}, // 55 button
    {EMBLEM_OT_BUTTONS, 9, 12, 77, 182, kClutLit, 56, 0}, // 56 lit
    {EMBLEM_OT_BUTTONS, 8, 12, 94, 182, kClutBase, 57, 0}, // 57 button
    {EMBLEM_OT_BUTTONS, 8, 12, 94, 182, kClutLit, 58, 0}, // 58 lit
    {EMBLEM_OT_BUTTONS, 4, 10, 132, 132, kClutBase, 59, 0}, // 59 digit 0
    {EMBLEM_OT_BUTTONS, 4, 10, 136, 132, kClutBase, 60, 0}, // 60 digit 1
    {EMBLEM_OT_BUTTONS, 4, 10, 140, 132, kClutBase, 61, 0}, // 61 digit 2
    {EMBLEM_OT_BUTTONS, 4, 10, 144, 132, kClutBase, 62, 0}, // 62 digit 3
    {EMBLEM_OT_BUTTONS, 4, 10, 148, 132, kClutBase, 63, 0}, // 63 digit 4
    {EMBLEM_OT_BUTTONS, 4, 10, 152, 132, kClutBase, 64, 0}, // 64 digit 5
    {EMBLEM_OT_BUTTONS, 4, 10, 156, 132, kClutBase, 65, 0}, // 65 digit 6
    {EMBLEM_OT_BUTTONS, 4, 10, 160, 132, kClutBase, 66, 0}, // 66 digit 7
    {EMBLEM_OT_BUTTONS, 4, 10, 164, 132, kClutBase, 67, 0}, // 67 digit 8
    {EMBLEM_OT_BUTTONS, 4, 10, 168, 132, kClutBase, 68, 0}, // 68 digit 9
    {EMBLEM_OT_MARKER, 12, 20, 228, 100, kClutBase, 69, 0}, // 69 colour marker
    {EMBLEM_OT_MARKER, 11, 36, 120, 100, kClutBase, 70, 0}, // 70 colour frame
    {EMBLEM_OT_MARKER, 4, 17, 240, 100, kClutBase, 71, 0}, // 71 slider knob
};

} // extern "C"
