// The main menu's words that the rest of the game reads and sets, and its
// routines.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits 0..3: news pages the main menu still has to show (page n is help
   text n). */
extern uint16_t unlock_news;

/* The number of fixed items of the main menu (7, or 8 with the extra trial
   unlocked); also the index of the link item. */
extern int16_t main_menu_items;

/* The highlighted item; -1 before the menu is first shown. */
extern int16_t menu_cursor;

/* The idle timeouts counted 0..99: odd starts the opening movie, even the
   attract race. Reset by the title only. */
extern int32_t attract_alternation;

/* The number of cars won: the set bits among bits 0..19 of the sixteen
   progress words of the player's entry record (0..320). */
int32_t count_progress_bits(void);

/* One frame of the menu's choice: 1 when an item was chosen. */
int32_t main_menu_choice(void);

#ifdef __cplusplus
}
#endif
