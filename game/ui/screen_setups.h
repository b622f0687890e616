// The set-up entries of the loading job that belong to the menus' screens:
// each prepares its screen and ends by writing setup_next_job.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void setup_notice_screen(void);    /* the grand prix's notice (set-up kind 4): job 1.12 */
void init_main_menu(void);         /* the main menu (set-up kind 5): job 1.4 */

/* Job 1.24's count of its first timeout or confirm (0 until then); the
   results set-up resets it. */
extern int32_t pop_to_menu_counter;
/* Where the transition hub resets cd_read_ptr (the main menu sets it). */
extern uint8_t *hub_mark;
/* Zeroes the loader step byte, load_step and ScreenFrame: every screen
   calls it when it leaves or changes its sub-screen. */
void reset_job_counters(void);

#ifdef __cplusplus
}
#endif
