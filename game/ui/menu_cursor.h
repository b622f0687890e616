// The menu cursor: the one routine that moves every menu's cursor by the
// auto-repeating press word of a pad, wrapping or clamping, and the
// character input of record names through the name character set.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of menu_cursor_input. */
enum {
    CURSOR_HORIZONTAL = 1,  /* LEFT and RIGHT step; else UP and DOWN */
    CURSOR_WRAP = 2,        /* past an end to the other end; else held at the ends */
    CURSOR_PAD1 = 4,        /* the press word of pad 1; else pad 0 */
};

/* The widths menu_cursor_input stores in; any other kind stores nothing. */
enum {
    CURSOR_BYTE = 1,        /* -1 too */
    CURSOR_HALF = 2,
    CURSOR_WORD = 4,
};

/* The direction of the last horizontal step: 0 none, 1 left, 2 right. */
extern int32_t cursor_direction;

enum { NAME_CHARSET_SIZE = 41 };
/* The characters of a record name, the blank first, and a 0 after them. */
extern const char name_charset[NAME_CHARSET_SIZE + 1];

/* Steps the value at `value` (of the width `kind`) by the press word: one
   down with UP or LEFT, one up with DOWN or RIGHT; a word that also holds
   the other axis moves nothing. The new value stays in minimum .. count - 1:
   wrapping plays the cursor sound at every step; clamping plays it only when
   the value lands inside the range. */
void menu_cursor_input(int32_t flags, int32_t kind, void *value, int32_t count, int32_t minimum);

/* The character stepped through name_charset with UP and DOWN (wrapping); a
   character outside the set becomes the 0 after it unless the step moves
   it into the set. */
void input_name_char(char *character);

#ifdef __cplusplus
}
#endif
