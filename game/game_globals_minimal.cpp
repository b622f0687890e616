// Stand-in for the game's data until the game's core is built: the variables
// that start-up settles for the running release (see game_globals.h). The
// game's own data replaces this file with the rest of the game_minimal module.
#include "game/game_globals.h"

extern "C" {
int32_t region_id = 0;
const RegionRow *region_record = nullptr;
int32_t video_60hz = 0;
char game_card_names[GAME_CARD_NAME_COUNT][GAME_CARD_NAME_SIZE] = {
    "DIUBADS68877UB0_LDRP", "BETQESP02291KV7_PDA", "BETQESP02291KV7MARK1",
    "BETQESP02291KV7MARK2", "BETQESP02291KV7MARK3",
};
}
