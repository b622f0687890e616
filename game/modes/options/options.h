// The options module (mode 2): the options menu and its pages, the
// controller pages of both ports with the 3D controller and its callout
// lines, the Twirlon and Dialon calibration, the sound settings, the screen
// position and the grey-scale test pattern. The settings are fields of
// game_options, which the memory-card save keeps; the jobs 2.1 and 2.2 are
// declared with the job table (game/core/job_table.h).
#pragma once

#include <stdint.h>

#include "game/core/implementer_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The controller classes of options_pad_class. */
enum {
    OPTIONS_PAD_NONE = -1,      /* no usable controller */
    OPTIONS_PAD_DIGITAL = 0,    /* a digital pad without actuators */
    OPTIONS_PAD_ANALOG = 1,     /* a DualShock or another pad with actuators */
    OPTIONS_PAD_TWIRLON = 2,
    OPTIONS_PAD_DIALON = 3,     /* the Dialon, in its own mode or as a pad */
};

/* Where and how the controller model is drawn (20 bytes): screen offset,
   scale (4096 = 1.0), projection distance, pitch and depth. */
typedef struct PadModelRecord {
    int16_t x, y;
    int32_t scale;
    int32_t distance;
    int32_t pitch;
    int32_t depth;
} PadModelRecord;

enum {
    PAD_MODEL_TWIRLON_CENTRE = 4,   /* records 0..3 by class, then the calibration pages */
    PAD_MODEL_TWIRLON_SETTINGS = 5,
    PAD_MODEL_DIALON_SETTINGS = 6,
    PAD_MODEL_RECORDS = 7,
};
extern const PadModelRecord pad_model_records[PAD_MODEL_RECORDS];

/* The calibration pages' previews: the Twirlon's play by setting and the
   offsets of its reference ticks for settings 1..3. */
extern const int16_t twirlon_play_preview[4];
extern const int16_t twirlon_tick_offsets[3];

/* The class of the controller in port 0 or 1 (OPTIONS_PAD_*); NONE for any
   other port. */
int32_t options_pad_class(int32_t port);
/* The port's three button-map rows from the layout tables: the pad row at
   `layout`, the Twirlon row at `twist_layout`, the Dialon row at
   `dial_layout`; each layout held to 0..7. Nothing for another port. */
void options_apply_mapping(int32_t port, int32_t layout, int32_t twist_layout, int32_t dial_layout);
/* The five white lines of a callout entry, each drawn from its start point
   to progress / 16 of its length (progress held to 0..16). */
void options_draw_callouts(const CalloutSegment (*entry)[CALLOUT_SEGMENTS], int32_t progress);
/* The controller model of the page's class at the current model record,
   turned by the page's angles. */
void options_draw_pad_model(void);

/* The screens of job 2.2. */
void options_menu_init(void);
void options_update_menu(void);
void options_sound_init(void);
void options_update_sound(void);
void options_update_screen(void);
void options_update_pattern(void);
void options_pad_init(void);
void options_update_pad(int32_t port);

#ifdef __cplusplus
}
static_assert(sizeof(PadModelRecord) == 20, "pad model record");
#endif
