// The main menu's words that the rest of the game sets: the news pages still
// to show, and the count of cars won that decides them.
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

/* The number of cars won: the set bits among bits 0..19 of the sixteen
   progress words of the player's entry record (0..320). */
int32_t count_progress_bits(void);

#ifdef __cplusplus
}
#endif
