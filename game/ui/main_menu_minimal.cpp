// Stand-in for the main menu's words until the main menu exists: the news
// word and the count of cars won, which the grand prix's bookkeeping uses.
// Delete this file when the main menu lands.
#include "game/ui/main_menu.h"

#include "game/core/game_words.h"

extern "C" {
uint16_t unlock_news;

int32_t count_progress_bits(void) {
    int32_t n = 0;
    for (uint32_t word : player_entry.progress) n += __builtin_popcount(word & 0xFFFFF);
    return n;
}
}
