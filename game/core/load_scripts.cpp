// The load scripts and their runner (see game/core/loaders.h): one script of
// loader steps per load kind, each ending with the set-up kind it leads to,
// run a step per completion by the loading job.
#include <stdint.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/setup_routines.h"
#include "game/modes/modes.h"
#include "game/race/race_setup.h"
#include "game/ui/screen_setups.h"
#include "game/ui/title_backdrop.h"

extern "C" {

int8_t load_step = -1;
uint16_t load_kind;
int32_t message_set;

// The last byte of each script is the negated set-up kind; unused bytes
// after it are never read.
const int8_t load_scripts[LOAD_SCRIPTS][5] = {
    {5, 1, -2},           // 0: a race from the menus
    {7, 4, -3},           // 1: the team choice
    {4, -4},              // 2: the grand prix's notice
    {3, -7},              // 3: the results
    {6, 10, -5},          // 4: the main menu
    {2, -6},              // 5: the garage
    {3, 11, -7},          // 6: the results after a race
    {2, -8},              // 7: the car show
    {8, 11, 10, -9},      // 8: the chosen mode's first screen
    {-10},                // 9: the time attack's start
    {0, 2, 5, 1, -11},    // 10: a race with its mode module
};

const LoadStep load_steps[LOAD_STEPS] = {
    load_mode_module, load_course_step, load_grid_cars,  load_menu_art,     load_front_texts, load_race_data,
    load_title_front, load_icon_sheets, load_results,    load_reset_pools,  load_messages,    load_emblem_file,
};

const SetupRoutine setup_table[SETUP_KINDS] = {
    nullptr,
    setup_none,
    race_init_with_next_job,
    setup_team_choice,
    setup_notice_screen,
    init_main_menu,
    garage_screen_setup,
    setup_race_results,
    init_car_show,
    setup_mode_entry,
    time_attack_start,
    race_setup,
};

void setup_none(void) {}

} // extern "C"

namespace {

const int8_t *Script() {
    if (load_script >= LOAD_SCRIPTS)
        fatal_errorf("The game asked for load script %u; the scripts run from 0 to %d.", (unsigned)load_script,
                     LOAD_SCRIPTS - 1);
    return load_scripts[load_script];
}

// The script ends at its byte at `at`: its set-up kind replaces the script.
void EndScript(int8_t byte) {
    load_step = -1;
    load_script = (uint16_t)-byte;
    if (load_kind == 0) backdrop_end();
}

} // namespace

extern "C" {

int32_t run_load_script(void) {
    if (load_step < 0) return 1;
    const int8_t *script = Script();
    if ((size_t)load_step >= sizeof load_scripts[0])
        fatal_errorf("Load script %u has no byte %d.", (unsigned)load_script, (int)load_step);
    if (script[load_step] < 0) {    // a script without steps
        EndScript(script[load_step]);
        return 1;
    }
    if (load_steps[script[load_step]]() != 1) return 0;
    loader_step = 0;
    ++load_step;
    if (script[load_step] >= 0) return 0;
    EndScript(script[load_step]);
    return 1;
}

void enter_load_setup(void) {
    if (load_script < 1 || load_script >= SETUP_KINDS)
        fatal_errorf("The game asked for set-up kind %u; the kinds run from 1 to %d.", (unsigned)load_script,
                     SETUP_KINDS - 1);
    setup_table[load_script]();
    job_arg = 0;
    job_mode = (uint16_t)(setup_next_job >> 8);
    job_state = (uint16_t)(setup_next_job & 0xFF);
}

} // extern "C"
