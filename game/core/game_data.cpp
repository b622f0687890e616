// The game's words that start-up settles before the frame loop (see
// game/game_globals.h): the release and its region row, the video timing, the
// memory-card file names and the draw-distance switch.
#include "game/game_globals.h"

extern "C" {
int32_t region_id = 0;
const RegionRow *region_record = nullptr;
int32_t video_60hz = 0;
// The European release's names; the Japanese release rewrites the first 12
// characters of each with its own product code.
char game_card_names[GAME_CARD_NAME_COUNT][GAME_CARD_NAME_SIZE] = {
    "DIUBADS68877UB0_LDRP", "BETQESP02291KV7_PDA", "BETQESP02291KV7MARK1",
    "BETQESP02291KV7MARK2", "BETQESP02291KV7MARK3",
};
int32_t draw_distance_extended = 0;
}
