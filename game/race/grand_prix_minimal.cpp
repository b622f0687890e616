// Stand-in for the grand prix's bookkeeping until it exists: the opponents'
// class stays as it is, and a race's place goes only into the place of the
// last race (1 + the player's index in the race order), which the round's
// result reads. Delete this file when the bookkeeping lands.
#include "game/race/grand_prix.h"

#include "game/core/game_words.h"
#include "game/race/race_order.h"

extern "C" void choose_opponent_class(void) {}

extern "C" void record_race_place(void) {
    for (int32_t i = 0; i < 8; ++i) {
        if (race_order[i] != nullptr && race_order[i]->slot == 0) {
            if (SelectionState.last_place <= 8) SelectionState.last_place = (uint8_t)(i + 1);
            return;
        }
    }
}
