// Stand-in for the loading job's set-up entries of the team choice, the race
// results, the car show and the mode entry until they exist: each only names
// the job that follows. Delete this file when the set-up entries land.
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/setup_routines.h"

extern "C" {

void setup_team_choice(void) { setup_next_job = 0x0108; }

void setup_race_results(void) {
    static const uint16_t next[] = {0x0136, 0x0130, 0x013A, 0x013A, 0x013E, 0x0103, 0x0153};
    setup_next_job = GameModeType < sizeof next / sizeof next[0] ? next[GameModeType] : 0x0103;
}

void init_car_show(void) { setup_next_job = 0x0122; }

void setup_mode_entry(void) {
    static const uint16_t next[] = {0x0105, 0x0131, 0x0137, 0x0127, 0x0149, 0x0147, 0x0201, 0x014E, 0x013B};
    setup_next_job = menu_mode < sizeof next / sizeof next[0] ? next[menu_mode] : 0x0131;
}

} // extern "C"
