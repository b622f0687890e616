// Stand-in for the game's screens until they exist: every screen job that is
// not built yet is an empty job under its name, so the job table is whole
// and the frame loop runs; the set-up entries of the menus' screens only
// name the job that follows; the counter of job 1.24 is kept and the reset
// of the jobs' counters clears it. Each screen's own code replaces its jobs
// here; the last one deletes this file.
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"
#include "game/ui/screen_setups.h"

extern "C" {

int32_t pop_to_menu_counter;
void reset_job_counters(void) { pop_to_menu_counter = 0; }

// opening sequence
void opening_init(void) {}
void opening_sequence(void) {}

// boot and title flow
void picture_show_init(void) {}
void picture_show_run(void) {}
void picture_screen_init(void) {}
void picture_screen_run(void) {}
void title(void) {}
void title_wait(void) {}
void reload_front_end(void) {}
void epilogue_logo_init(void) {}
void epilogue_logo_run(void) {}

// main menu
void main_menu(void) {}
void main_menu_loop(void) {}
void init_main_menu(void) { setup_next_job = 0x0104; }

// grand-prix entry menus
void progress_menu_init(void) {}
void progress_menu_run(void) {}
void choice_panel_init(void) {}
void choice_panel_run(void) {}

// team and maker choice
void team_choice_init(void) {}
void team_choice_run(void) {}
void new_car_enter(void) {}
void newcar(void) {}

// grand-prix notice screen
void notice_screen_init(void) {}
void notice_screen_run(void) {}
void setup_notice_screen(void) { setup_next_job = 0x010C; }

// grand-prix entry screen
void entry_lobby_init(void) {}
void entry_lobby_run(void) {}

// transition hub and loading job
void fade_to_hub(void) {}
void pop_to_menu(void) {}
void transition_hub(void) {}
void update_loading(void) {}

// car showcase and car option choice
void car_show_run(void) {}
void car_option_select(void) {}

// memory-card dialog
void yes_no_init(void) {}
void yes_no_menu(void) {}
void card_menu_init(void) {}
void card_menu_run(void) {}

// attract race
void attract_demo_end(void) {}
void attract_demo_run(void) {}

}
