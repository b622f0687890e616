// The area window: a titled panel that grows open along its bottom edge,
// holds content drawn by the renderer of its kind, and closes again. One pool
// of them per screen.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct area_window {
    int16_t kind;           /* -1 free; low byte title, high byte renderer slot + 1 */
    int16_t start;          /* set to let a prepared window open */
    int16_t x, y;           /* current top-left */
    int16_t x0, y0;         /* resting top-left, the title tab's top */
    int16_t width, height;  /* resting size with the 22-line title tab */
    int16_t state;          /* animation state */
    int16_t counter;
    int16_t clip_x, clip_y, clip_width, clip_height;
} area_window;

enum { AREA_WINDOW_TAB = 22 }; /* lines of the title tab above the box */

/* The states of the animation. */
enum {
    AREA_WINDOW_PREPARE = 0,    /* set up closed, then wait for the start flag */
    AREA_WINDOW_WIDEN = 1,
    AREA_WINDOW_RISE = 2,
    AREA_WINDOW_OPEN = 3,
    AREA_WINDOW_SINK = 4,
    AREA_WINDOW_NARROW = 5,
    AREA_WINDOW_HOLD = 6,
    AREA_WINDOW_REWIDEN = 7,    /* at full height */
    AREA_WINDOW_FROM_MIDDLE = 8,
    AREA_WINDOW_HOLD2 = 9,
    AREA_WINDOW_WAIT = 10,
    AREA_WINDOW_CLOSED = 11,
    AREA_WINDOW_FREE = -1,      /* the kind of a slot not drawn */
    AREA_WINDOW_TITLES = 7,
    AREA_WINDOW_RENDERERS = 15,
};

struct AreaWindowTables;

/* A renderer of a window's content: draws the content of window n after
   ordering-table entry `ot` from `packet` on, with the layout's tables, and
   returns the next free packet. */
typedef void *(*AreaWindowRenderer)(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);

/* The renderer of each slot (kind high byte - 1). */
extern const AreaWindowRenderer area_window_renderers[AREA_WINDOW_RENDERERS];
/* The renderers' tables per layout (0 European, 1 Japanese); the program's
   own unless a test installs others. */
extern const struct AreaWindowTables *area_window_tables[2];
/* The title table: the title sprite and the number of 8-pixel middle pieces
   of each title; the title sprites {u, v, w, h} on the window page. */
extern const uint8_t area_window_titles[AREA_WINDOW_TITLES][2];
extern const uint8_t area_window_title_sprites[AREA_WINDOW_TITLES][4];

/* One step of window n's animation, then its drawing; nothing for an n
   outside the pool. */
void update_area_window(int32_t n);
/* Window n into slot 1 of ordering table 0; nothing for a free slot. */
void draw_area_window(int32_t n);
/* The title tab of title `title` at (x, y) after entry `ot` from `packet`
   on; returns the next free packet (nothing for a title outside the
   table). */
void *draw_window_title(P_TAG *ot, void *packet, int32_t x, int32_t y, int32_t title);

/* The renderers of the game's core menus. */
void *draw_entrant_panel(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *draw_progress_rows(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *draw_card_letter_panel(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *draw_area_icons(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);

/* The renderers of the mode modules: the garage module's (slots 1 to 5, 7,
   8 and 13; slot 7 the name entry's character grid, slot 8 the name being
   entered, slot 13 the card dialog's list of emblem work files) and the records
   module's (slots 9 to 11). */
void *car_choice_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *group_choice_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *maker_choice_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *paint_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *emblem_choice_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *name_grid_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *name_edit_window(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *emblem_work_list(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *records_draw_lap_table(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *records_draw_total_table(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);
void *records_draw_gallery_caption(P_TAG *ot, void *packet, int32_t n, const struct AreaWindowTables *table);

#ifdef __cplusplus
}
static_assert(sizeof(area_window) == 28, "area window record");
#endif
