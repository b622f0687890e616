// Stand-in for the main menu's words until the main menu exists: the news
// word and the count of cars won, which the grand prix's bookkeeping uses,
// and the count of fixed items (seven until the menu's set-up counts them),
// which the main menu's widgets read.
// Delete this file when the main menu lands.
#include "game/ui/main_menu.h"

#include "game/core/game_words.h"

extern "C" {
uint16_t unlock_news;
int16_t main_menu_items = 7;

int32_t count_progress_bits(void) {
    int32_t n = 0;
    for (uint32_t word : player_entry.progress) n += __builtin_popcount(word & 0xFFFFF);
    return n;
}
}
