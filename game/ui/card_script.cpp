// The memory-card dialog's script and words (see the header). The script is
// the European layout's; the start menus' rows are the same in the Japanese
// layout.
#include "game/ui/card_dialog.h"

extern "C" {

// {flags, text, step, parameter, row flags, menu cursor, initial choice}.
const card_script_row card_script[CARD_SCRIPT_ROWS] = {
    {4, 22, 7, 0, 0, 0, 3},  // 0
    {1, -1, 0, 0, 0, 1, 0},  // 1
    {2, 1, 1, 0, 3, 2, 1},  // 2
    {0, 1, 2, 0, 3, 0, 0},  // 3
    {2, 13, 1, 1, 3, 2, 1},  // 4
    {0, 3, 3, 0, 0, 0, 0},  // 5
    {0, 11, 4, 0, 0, 0, 0},  // 6
    {0, 15, 4, 0, 0, 0, 0},  // 7
    {2, 18, 1, 2, 3, 2, 1},  // 8
    {0, 17, 5, 0, 3, 0, 0},  // 9
    {0, 17, 5, 1, 3, 0, 0},  // 10
    {0, 17, 6, 0, 0, 0, 0},  // 11
    {0, 24, 4, 0, 3, 0, 0},  // 12
    {0, 20, 4, 0, 3, 0, 0},  // 13
    {0, 19, 4, 0, 3, 0, 0},  // 14
    {1, -1, 0, 1, 0, 1, 0},  // 15
    {2, 2, 1, 3, 3, 2, 1},  // 16
    {0, 2, 2, 1, 3, 0, 0},  // 17
    {0, 21, 4, 0, 3, 0, 0},  // 18
    {0, 4, 3, 1, 0, 0, 0},  // 19
    {0, 12, 4, 0, 0, 0, 0},  // 20
    {0, 16, 4, 0, 0, 0, 0},  // 21
    {0, 10, 4, 0, 3, 0, 0},  // 22
    {0, 14, 12, 0, 0, 0, 0},  // 23
    {4, 22, 7, 2, 1, 0, 0},  // 24
    {1, -1, 0, 2, 1, 1, 0},  // 25
    {2, 1, 1, 4, 3, 2, 1},  // 26
    {0, 1, 2, 2, 3, 0, 0},  // 27
    {2, 13, 1, 5, 3, 2, 1},  // 28
    {0, 3, 3, 2, 0, 0, 0},  // 29
    {0, 11, 4, 0, 1, 0, 0},  // 30
    {0, 15, 4, 0, 1, 0, 0},  // 31
    {4, 22, 7, 3, 0, 0, 0},  // 32
    {4, 22, 7, 4, 0, 0, 0},  // 33
    {1, -1, 0, 3, 0, 1, 0},  // 34
    {2, 37, 1, 6, 3, 2, 1},  // 35
    {0, 37, 2, 3, 3, 0, 0},  // 36
    {0, 21, 4, 0, 3, 0, 0},  // 37
    {0, 4, 3, 3, 0, 0, 0},  // 38
    {0, 12, 4, 0, 0, 0, 0},  // 39
    {0, 16, 4, 0, 0, 0, 0},  // 40
    {0, 14, 9, 0, 0, 0, 0},  // 41
    {4, 22, 7, 5, 1, 0, 2},  // 42
    {4, 22, 7, 6, 1, 0, 0},  // 43
    {1, -1, 0, 4, 3, 1, 0},  // 44
    {2, 35, 1, 7, 3, 2, 1},  // 45
    {0, 35, 2, 4, 3, 0, 0},  // 46
    {2, 13, 1, 8, 3, 2, 1},  // 47
    {0, 3, 3, 4, 0, 0, 0},  // 48
    {0, 11, 4, 0, 1, 0, 0},  // 49
    {0, 15, 4, 0, 1, 0, 0},  // 50
    {1, -1, 0, 5, 3, 1, 0},  // 51
    {2, 36, 1, 9, 3, 2, 1},  // 52
    {0, 36, 2, 5, 3, 0, 0},  // 53
    {0, 23, 4, 0, 3, 0, 0},  // 54
    {0, 4, 3, 5, 0, 0, 0},  // 55
    {0, 12, 4, 0, 1, 0, 0},  // 56
    {0, 16, 4, 0, 1, 0, 0},  // 57
    {1, -1, 0, 6, 0, 1, 0},  // 58
    {0, -128, 11, 1, 3, 0, 0},  // 59
    {2, 29, 1, 10, 3, 2, 1},  // 60
    {0, 29, 2, 6, 3, 0, 0},  // 61
    {2, 13, 1, 11, 3, 2, 1},  // 62
    {0, 30, 3, 6, 0, 0, 0},  // 63
    {0, 31, 4, 0, 0, 0, 0},  // 64
    {0, 39, 4, 0, 0, 0, 0},  // 65
    {0, 27, 4, 0, 3, 0, 0},  // 66
    {0, 0, 8, 0, 0, 0, 0},  // 67
};

// Rows 0, 24, 32, 33, 42 and 43 name these by their parameter.
const uint8_t card_start_answers[CARD_START_ANSWER_ENTRIES][4] = {
    {1, 15 | CARD_ANSWER_VERTICAL, 58, 67},  // main menu: save, load, handheld application, leave
    {15, 0, CARD_ANSWER_NONE, CARD_ANSWER_NONE},
    {25, 67 | CARD_ANSWER_VERTICAL, CARD_ANSWER_NONE, CARD_ANSWER_NONE},
    {1, 67 | CARD_ANSWER_VERTICAL, CARD_ANSWER_NONE, CARD_ANSWER_NONE},
    {34, 67 | CARD_ANSWER_VERTICAL, CARD_ANSWER_NONE, CARD_ANSWER_NONE},
    {44, 51 | CARD_ANSWER_VERTICAL, 67, CARD_ANSWER_NONE},
    {44, 67 | CARD_ANSWER_VERTICAL, CARD_ANSWER_NONE, CARD_ANSWER_NONE},
};

// Static storage makes this 0 at start, which names the first row of card_script; valid rows run
// from 0 to 67. Row 0 has parameter 0, so its answers come from the first line of
// card_start_answers: rows 1, 15, 58 and 67. The 15 there also carries CARD_ANSWER_VERTICAL, and
// that bit has to be masked off before the value can index the script.
uint16_t card_row;
uint16_t card_port;
// All cursors start at zero. The starting choices in the script's last column, such as 3 in row 0
// or 2 in row 42, are not copied in by this definition.
uint16_t card_menu_cursors[CARD_MENU_CURSORS];
uint16_t card_menu_cursor_index;
uint16_t card_handheld_flag;
// When the player picks "continue", the entry menu stores 4 here just before it enters the
// slot-choice job 0x010D. Its other two choices leave the word as it was, so a value from an
// earlier dialog stays until something overwrites it.
uint16_t card_dialog_state;
}
