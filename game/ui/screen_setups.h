// The set-up entries of the loading job that belong to the menus' screens:
// each prepares its screen and ends by writing setup_next_job.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void setup_notice_screen(void);    /* the grand prix's notice (set-up kind 4): job 1.12 */
void init_main_menu(void);         /* the main menu (set-up kind 5): job 1.4 */

/* The frame counter of job 1.24 (back to the menus after a race). */
extern int32_t pop_to_menu_counter;
/* Zeroes the screen jobs' counters. */
void reset_job_counters(void);

#ifdef __cplusplus
}
#endif
