// What the game core and menus call of the mode modules (grand prix, time
// attack, versus, garage, records, options, extra trial, serial link and the
// movie module's fly-through): the module table with its data snapshots, the
// screen environment set-up, the set-up entries of the loading job, the
// result rows, the widget rebuilds and the link session start. The modules'
// jobs are declared with the job table (game/core/job_table.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One mode module: a load request for either file number selects it, and
   its snapshot saves the module's data on the first call and restores it on
   every later one. */
typedef struct OverlayRow {
    const char *name;
    uint16_t file;
    uint16_t second_file;          /* 0: none */
    uint32_t zero;
    void (*snapshot)(void);
} OverlayRow;

enum { OVERLAY_MODULES = 9 };
extern const OverlayRow overlay_table[OVERLAY_MODULES];

void grand_prix_snapshot(void);
void time_attack_snapshot(void);
void versus_snapshot(void);
void garage_snapshot(void);
void records_snapshot(void);
void options_snapshot(void);
void extra_trial_snapshot(void);
void serial_link_snapshot(void);
void movie_playback_snapshot(void);

/* Drawing and display environments of both halves of draw_buffer at a
   screen's entry, with the projection centre and distance to match: flag 4
   a 24-bit display (480 VRAM columns shown as 320 pixels), flag 2 two fields
   high (both halves draw into and show one area), flag 1 the drawing area
   cleared to the background colour (r, g, b); the screen position of
   game_options, held to the options page's ranges. */
void setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags);

/* Set-up entries of the loading job; each ends by writing setup_next_job. */
void garage_screen_setup(void);    /* set-up kind 6 */
void time_attack_start(void);      /* set-up kind 10 */

/* The message lines of a mode's result screen. */
void grand_prix_race_rows(void);
void time_attack_race_rows(void);
void versus_race_rows(void);
void serial_link_race_rows(void);
void extra_trial_race_rows(void);

/* Rebuild the calling screen's widgets when the card dialog returns. */
void time_attack_items(void);
void versus_items(int32_t position);
void garage_setup_car_items(void);
void serial_link_items(int32_t position);

/* The link battle's session: display off, serial port set up at the baud
   rate, session cleared, waiting for the other side's control line
   (game/modes/serial_link/serial_link_session.h). */
int32_t serial_link_session_start(int32_t baud);
/* Opens the "sio:" read and write handles and the session's two events. */
int32_t serial_link_sio_open(void);

#ifdef __cplusplus
}
#endif
