// Work memory: the game's one 2 MiB block for the files it reads, the
// per-screen element pools and the per-race buffers, handed out by a linear
// cursor and reset to saved marks when a screen starts; the pools carved
// from it, the routines that bind them and set their elements, and the
// standard screen layouts built from them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/render3d/cloth_flag.h"
#include "game/ui/area_window.h"
#include "game/ui/message_line.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WORK_MEMORY_BYTES = 2097152,
    WORK_SCREEN_FILES_BYTES = 184320,  /* the current screen's files, from the work base */
    WORK_POOL_SPARE_BYTES = 102400,    /* the block after the pools that the result screens read into */
    WORK_FRONT_TEXT_OFFSET = 716800,   /* the front-end panel record and its texts */
    WORK_MARKS = 4,
    AREA_WINDOW_POOL = 10,
    STRIPE_BOX_POOL = 4,
    ICON_SPRITE_POOL = 4,
    INTRO_ITEM_POOL = 1,
    WIDGET_POOL = 40,
    MESSAGE_LINE_POOL = 55,
};

extern uint8_t work_memory[WORK_MEMORY_BYTES];  /* 8-byte aligned */
extern uint8_t *work_base;          /* the start of work memory */
extern uint8_t *cd_read_ptr;        /* the next free byte */
extern uint8_t *screen_mark;        /* the cursor after the current screen's own files */
extern uint8_t *work_marks[WORK_MARKS]; /* further marks; mark 1 is the end of the screen pools */
extern uint8_t *pool_spare_block;   /* the 102,400 bytes after the pools */
extern uint8_t *front_text_mark;    /* work base + 716,800 */

/* Each pool: its first record and its record count. */
extern area_window *area_window_pool;
extern int32_t area_window_count;
extern stripe_box *stripe_box_pool;
extern int32_t stripe_box_count;
extern icon_sprite *icon_sprite_pool;
extern int32_t icon_sprite_count;
extern intro_item *intro_item_pool;
extern int32_t intro_item_count;
extern widget *widget_pool;
extern int32_t widget_count;
extern message_line *message_line_pool;
extern int32_t message_line_count;
extern motion_item *motion_item_pool;
extern int32_t motion_item_count;

/* The one check of every carve: `bytes` of `what` at `address` must lie
   inside work memory, else the program ends with a message naming what was
   carved and both sizes. Returns the address. */
uint8_t *work_room(uint8_t *address, size_t bytes, const char *what);
/* Carves `bytes` of `what` at cd_read_ptr and moves the cursor past them. */
uint8_t *work_carve(size_t bytes, const char *what);

/* Lays out the screen pools from work base + 184,320, cleared, then the
   spare block; cd_read_ptr and mark 1 end after them. */
void init_memory_pools(void);

/* Pool binders: the pool starts at `address`, its records are cleared; each
   returns the bytes it took. */
int32_t bind_area_windows(uint8_t *address);
int32_t bind_stripe_boxes(uint8_t *address);
int32_t bind_icon_sprites(uint8_t *address);
int32_t bind_intro_items(uint8_t *address);
int32_t bind_widgets(uint8_t *address);
int32_t init_msg_lines(uint8_t *address);
int32_t alloc_motion_items(uint8_t *address, int32_t count);

/* Element set-up; an index outside the pool is ignored. */
void init_area_window(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra, int32_t kind);
void init_stripe_box(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t step, int32_t kind);
void init_widget(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase, int32_t kind,
                 int32_t length, int32_t style, int32_t label);
void init_icon_sprite(int32_t n, int32_t a, int32_t b, int32_t row);
void init_intro_item(int32_t n, int32_t a, int32_t b, int32_t row);
void init_motion_item(int32_t n, int32_t row, int32_t tiles, int32_t width, int32_t height);

/* A row of the HUD's sprite templates. */
typedef struct IconTemplateRow {
    int16_t x, y, width, height;
    uint8_t u, u_spare, v, v_spare;
    uint16_t clut;
    uint16_t spare;
    uint32_t flag;          /* non-zero: semi-transparent */
} IconTemplateRow;
/* Builds a raw-texture sprite packet from a template row. */
void init_icon_template(SPRT *packet, const IconTemplateRow *row);

/* Standard layouts: the bottom window of many screens; the four sub-panels
   of the selection screens from icon sprite `first` on; the transition
   screen's start. */
void init_report_window(void);
void init_sub_panels(int32_t first);
void init_trans_screen(void);

#ifdef __cplusplus
}
static_assert(sizeof(IconTemplateRow) == 20, "icon template row");
#endif
