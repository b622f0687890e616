// The label sheet's cells as this program lays them out on the label page
// (4-bit, VRAM (512, 256)): every sprite index that a screen draws has a
// cell of its own, as wide as its word, in rows of 10 lines (the label art
// writes 8-line capitals from the row's second line). The rows keep clear of
// what else the page holds: the 8 x 16 font (v 0 to 31), the colour tables
// of kind 127 (line 32), the second sheet (v 148 to 179 and v 216 to 231),
// the records' rank sprites (v 184 to 215) and the digit strip (v 240).
// Shared by the game's label tables and the generated disc's label art,
// which writes each index's word into its cell.
#pragma once

#include <stdint.h>

namespace label_sheet {

// Sprite indices of the sheet, by what they show. The indices below 128 are
// the ones the screens name themselves; those from 128 on are our own, which
// the row tables, the captions and the area windows' tables point at.
enum : uint8_t {
    // the name entry's bottom entries
    SPACE = 0, BACK = 1, END = 2,
    // the versus course menu's laps and round, the course row's marks
    LAPS = 3, ROUND = 6, FORWARD = 12, REVERSE = 13,
    // the entrant panel's icon labels
    BONUS = 17, STOCK = 18,
    // the garage's car menu and its windows' captions
    CHANGE = 21, PAINT = 22, CARS = 23, OWNED = 24, DASH = 25, RETIRE = 29, ALL = 31, EMBLEM = 42, TIME = 43,
    // the car lists and transmissions
    PRESETS = 53, MY_CARS = 54, AUTOMATIC = 55, MANUAL = 56,
    COLOUR = 64,
    // the teams' initials (team 1, 2, 3, 0) and the kind-2 mark
    TEAM_B = 65, TEAM_C = 66, TEAM_D = 67, TEAM_A = 68, MARK = 69,
    // the makers (3, 2, 0, 1)
    MAKER_D = 75, MAKER_C = 76, MAKER_A = 77, MAKER_B = 78,
    OK = 83, START = 84, EXIT = 85, MUSIC = 86, EFFECTS = 87, OUTPUT = 88, STEREO = 91, MONO = 92, NUMBER = 93,
    HANDHELD = 100, LOAD = 101, SAVE = 102, CONTINUE = 103, YES = 104, NO = 105, VIBRATION = 106, ON = 107,
    OFF = 108, VIEW = 109, BRAKE = 110, ACCEL = 111, SOUND = 112, GALLERY = 122, NUMBER_SHORT = 123,
    // ours
    COURSE_FIRST = 130,   // 130..137: the courses 0..7
    CAR = 138, EDITOR = 140, BEST_LAP = 141, BEST_TOTAL = 142, DEMO = 143, PAD = 144, SCREEN = 145,
    TEST_IMAGE = 146, GEAR_UP = 147, GEAR_DOWN = 148, SWITCH = 149, TEAM = 150, MAKER = 151, BLANK = 152,
    MINIMUM = 153, MAXIMUM = 154, NAME = 155, SPEED_UNIT = 156, LEVEL = 158,
    LEVEL_FIRST = 159,    // 159..166: the level badges 0..7
    NOW = 167, LETTER = 168,
    GAP = 169,            // an empty cell 16 wide: room between the record choice's heads
};

// A cell: the sprite index and its width.
struct CellWidth {
    uint8_t index, width;
};

// The cells in the order they are laid out.
inline constexpr CellWidth kCells[] = {
    {SPACE, 29}, {BACK, 23}, {END, 17}, {LAPS, 23}, {ROUND, 29}, {FORWARD, 41}, {REVERSE, 41}, {BONUS, 29},
    {STOCK, 29}, {CHANGE, 35}, {PAINT, 29}, {CARS, 23}, {OWNED, 29}, {DASH, 6}, {RETIRE, 35}, {ALL, 17},
    {EMBLEM, 35}, {TIME, 23}, {PRESETS, 41}, {MY_CARS, 41}, {AUTOMATIC, 14}, {MANUAL, 14}, {COLOUR, 35},
    {TEAM_B, 20}, {TEAM_C, 20}, {TEAM_D, 20}, {TEAM_A, 20}, {MARK, 6}, {MAKER_D, 41}, {MAKER_C, 53},
    {MAKER_A, 41}, {MAKER_B, 41}, {OK, 14}, {START, 29}, {EXIT, 23}, {MUSIC, 29}, {EFFECTS, 41},
    {OUTPUT, 35}, {STEREO, 35}, {MONO, 23}, {NUMBER, 17}, {HANDHELD, 17}, {LOAD, 23}, {SAVE, 23},
    {CONTINUE, 47}, {YES, 17}, {NO, 14}, {VIBRATION, 41}, {ON, 14}, {OFF, 17}, {VIEW, 23}, {BRAKE, 29},
    {ACCEL, 29}, {SOUND, 29}, {GALLERY, 41}, {NUMBER_SHORT, 17},
    {COURSE_FIRST + 0, 23}, {COURSE_FIRST + 1, 29}, {COURSE_FIRST + 2, 29}, {COURSE_FIRST + 3, 23},
    {COURSE_FIRST + 4, 29}, {COURSE_FIRST + 5, 23}, {COURSE_FIRST + 6, 29}, {COURSE_FIRST + 7, 29},
    {CAR, 17}, {EDITOR, 35}, {BEST_LAP, 44}, {BEST_TOTAL, 56}, {DEMO, 23}, {PAD, 17}, {SCREEN, 35},
    {TEST_IMAGE, 54}, {GEAR_UP, 38}, {GEAR_DOWN, 50}, {SWITCH, 35}, {TEAM, 23}, {MAKER, 29}, {BLANK, 4},
    {MINIMUM, 17}, {MAXIMUM, 17}, {NAME, 23}, {SPEED_UNIT, 23}, {LEVEL, 29},
    {LEVEL_FIRST + 0, 20}, {LEVEL_FIRST + 1, 20}, {LEVEL_FIRST + 2, 20}, {LEVEL_FIRST + 3, 20},
    {LEVEL_FIRST + 4, 20}, {LEVEL_FIRST + 5, 20}, {LEVEL_FIRST + 6, 20}, {LEVEL_FIRST + 7, 20},
    {NOW, 17}, {LETTER, 35}, {GAP, 16},
};
inline constexpr int kCellCount = (int)(sizeof kCells / sizeof kCells[0]);

// The rows' tops: one above the sheet's first row (v 34, below the colour
// tables' line), then ten from v 48 (the second sheet stands from v 148).
inline constexpr int kRowHeight = 10, kRows = 11, kPageWidth = 256;
constexpr int RowTop(int row) { return row == 0 ? 34 : 48 + kRowHeight * (row - 1); }

// A cell's rectangle on the page.
struct Rect {
    int u, v, w, h;
};

// The rectangle of the k-th cell of kCells: the cells follow each other
// along a row and start the next row where one would run past the page's
// edge. A cell past the last row has no rectangle (w 0).
constexpr Rect CellRect(int k) {
    int row = 0, u = 0;
    for (int i = 0; i <= k; ++i) {
        if (u + kCells[i].width > kPageWidth) {
            ++row;
            u = 0;
        }
        if (i == k) break;
        u += kCells[i].width;
    }
    if (row >= kRows) return {0, 0, 0, 0};
    return {u, RowTop(row), kCells[k].width, kRowHeight};
}

// Whether every cell has its place.
constexpr bool AllCellsPlaced() {
    for (int k = 0; k < kCellCount; ++k)
        if (CellRect(k).w == 0) return false;
    return true;
}
static_assert(AllCellsPlaced(), "the label cells run past the sheet's rows");

// The records' rank sprites, 1st to 5th: 20 x 16 each from u 0, at v 184 in
// the European layout and v 200 in the Japanese one (the records' own table).
inline constexpr int kRankW = 20, kRankH = 16, kRanks = 5, kRankTop[2] = {184, 200};

// The second sheet (kind 127: the main menu's modes): twelve 64 x 16 cells,
// four a row, the first eight in two rows below the label rows, the last
// four below the rank sprites, clear of the digit strip.
inline constexpr int kSecondW = 64, kSecondH = 16, kSecondCells = 12, kSecondColumns = 4;
inline constexpr int kSecondTop = 148, kSecondLastTop = 216;
constexpr Rect SecondCell(int id) {
    const int cell = id % kSecondCells, row = cell / kSecondColumns;
    return {cell % kSecondColumns * kSecondW, row < 2 ? kSecondTop + kSecondH * row : kSecondLastTop, kSecondW,
            kSecondH};
}
static_assert(RowTop(kRows) <= kSecondTop && kSecondTop + 2 * kSecondH <= kRankTop[0] &&
                  kRankTop[1] + kRankH <= kSecondLastTop && kSecondLastTop + kSecondH <= 240,
              "the second sheet, the label rows and the rank sprites overlap");

} // namespace label_sheet
