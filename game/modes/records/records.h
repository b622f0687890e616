// The records module: jobs 1.73 to 1.77, the screen set-ups, the area-window
// renderers of the record tables and the gallery caption, and the time text.
#pragma once

#include <stdint.h>

#include "game/ui/area_window.h"

#ifdef __cplusplus
extern "C" {
#endif

void recode(void);                    /* 1.73: entry */
void records_update_menu(void);       /* 1.74 */
void records_update_table(void);      /* 1.75 */
void records_update_scroll(void);     /* 1.76: the gallery */
void records_update_show_car(void);   /* 1.77 */

void records_menu_init(void);
/* kind 1 the lap records, 2 the total records */
void records_table_init(int32_t kind);
void records_gallery_init(void);
void records_car_init(void);

/* The time in milliseconds as "mm'ss\"mmm" in the module's 10-byte text,
   0 for a negative time and 99'59"999 above it; returns the text. */
const char *records_time_text(int32_t time);

#ifdef __cplusplus
}
#endif
