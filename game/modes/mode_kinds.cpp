// The table of the game kinds (see mode_common.h), apart from the rest of the
// common part: it names every racing module's result rows, which a test of
// one module on the mode harness does not link.
#include "game/modes/mode_common.h"

extern "C" const GameModeKind game_mode_kinds[GAME_MODE_KINDS] = {
    {0x0135, time_attack_race_rows, 0x0136},  // 0 time attack: 1.53, 1.54
    {0x012F, grand_prix_race_rows, 0x0130},   // 1 grand prix: 1.47, 1.48
    {0x0126, versus_race_rows, 0x013A},       // 2 versus: 1.38, 1.58
    {0x0126, versus_race_rows, 0x013A},       // 3 versus with computer cars
    {0x011A, serial_link_race_rows, 0x013E},  // 4 link battle: 1.26, 1.62
    {0x012F, nullptr, 0x0103},                // 5 the grand prix's race job, then the main menu 1.3
    {0x0152, extra_trial_race_rows, 0x0153},  // 6 extra trial: 1.82, 1.83
};
