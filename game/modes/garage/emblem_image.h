// The garage's emblem editor, its pictures: the image store with the two
// sets of front and back layers (one the undo copy), the stroke overlay and
// the display palettes; the canvas mapping and the brush; the painting
// tools (pen, line, fill, eraser, move) and the alternate button; the
// whole-layer operations; the thick line, the flood fill and the cyclic
// shift; the composition into the player's custom emblem; and the upload of
// the editor's pictures to VRAM each frame.
#pragma once

#include <stdint.h>

#include "game/core/game_words.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    EMBLEM_SIDE = 64,                   /* pixels across and down */
    EMBLEM_PIXEL_BYTES = 2048,          /* 64 rows of 32 bytes, two pixels a byte */
    EMBLEM_COLOURS = 16,
    EMBLEM_EDIT_TIME_MAX = 21599999,    /* frames; the editing time stops there */
    EMBLEM_FILL_BUDGET = 8188,          /* nesting of the flood fill */
    /* Layers (roles) of a set. */
    EMBLEM_FRONT = 0,
    EMBLEM_BACK = 1,
    /* Tools. */
    EMBLEM_TOOL_PEN = 0,
    EMBLEM_TOOL_LINE = 1,
    EMBLEM_TOOL_FILL = 2,
    EMBLEM_TOOL_ERASER = 3,
    EMBLEM_TOOL_MOVE = 4,
    /* What the alternate button does. */
    EMBLEM_ALT_PICK = 0,
    EMBLEM_ALT_ERASE = 1,
    EMBLEM_ALT_UNDO = 2,
    /* Strokes. */
    EMBLEM_STROKE_NONE = 0,
    EMBLEM_STROKE_MAIN = 1,
    EMBLEM_STROKE_ALT = 2,
    /* The canvas in the 320 by 480 menu layout, and its panel row. */
    EMBLEM_CANVAS_X = 82,
    EMBLEM_CANVAS_Y = 71,
    EMBLEM_CANVAS_W = 128,
    EMBLEM_CANVAS_H = 256,
    EMBLEM_CANVAS_ROW = 52,
};

/* The store carved from work memory when the editor is set up (10,560
   bytes): two sets of front and back records in store order, the stroke
   overlay (pixels only, cleared every frame) and one display palette per
   set. */
typedef struct EmblemImages {
    EmblemRecord sets[2][2];            /* [set][EMBLEM_FRONT, EMBLEM_BACK] */
    uint8_t overlay[EMBLEM_PIXEL_BYTES];
    uint16_t display_palettes[2][EMBLEM_COLOURS];
} EmblemImages;

/* The editor's picture state (in the garage's state record). A role pointer of a set points at one of the
   set's two records; swapping the layers exchanges the current set's two. */
typedef struct EmblemEditorState {
    uint8_t current_set;        /* 0 or 1; the other set is the undo copy */
    uint8_t edit_layer;         /* EMBLEM_FRONT or EMBLEM_BACK */
    uint8_t tool;               /* EMBLEM_TOOL_* */
    uint8_t brush_size;         /* 1, 2, 4 or 8 */
    uint8_t paint_colour;       /* 1..15 */
    uint8_t alt_mode;           /* EMBLEM_ALT_* */
    uint8_t stroke;             /* EMBLEM_STROKE_* */
    uint8_t modified;           /* set by every undo snapshot */
    uint8_t zoom;               /* 2, 4, 8 or 16 */
    uint8_t spare[3];
    int16_t scroll_x, scroll_y; /* emblem pixel at the canvas's top-left, 0..64 - 128 / zoom */
    int16_t brush_x, brush_y, brush_w, brush_h; /* relative to the scroll; all 0 off the canvas */
    int16_t cursor_px, cursor_py; /* the pixel under the pointer, relative to the scroll */
    int16_t stroke_anchor[2];   /* last brush corner, line start or move start (with the scroll) */
    uint32_t edit_time;         /* frames in the editor, at most EMBLEM_EDIT_TIME_MAX */
    int32_t palette_phase;      /* angle of the display palette's cycling colour 0 */
    EmblemImages *images;
    EmblemRecord *roles[2][2];  /* [set][layer] */
} EmblemEditorState;

/* Interaction state of the editor that the tools read and change: the
   pointer in the menu layout, the button flags, the capture of the pointer
   by a panel row and the rectangle that confines the free pointer, and the
   pointer's symbol. */
enum {
    EDITOR_MODAL = 1u << 0,
    EDITOR_GLIDING = 1u << 1,
    EDITOR_PARKED = 1u << 2,
    EDITOR_CAPTURED = 1u << 3,
    /* button_flags */
    EDITOR_MAIN_PRESS = 1u << 0,
    EDITOR_ALT_PRESS = 1u << 1,
    EDITOR_MAIN_RELEASE = 1u << 2,
    EDITOR_ALT_RELEASE = 1u << 3,
    EDITOR_MAIN_HELD = 1u << 4,
    EDITOR_ALT_HELD = 1u << 5,
    EDITOR_MAIN_PULSE = 1u << 6,
    EDITOR_ALT_PULSE = 1u << 7,
};
typedef struct EditorPointer {
    uint32_t editor_flags;      /* EDITOR_MODAL .. EDITOR_CAPTURED */
    uint32_t button_flags;      /* EDITOR_MAIN_PRESS .. EDITOR_ALT_PULSE */
    uint32_t capture_row;       /* the panel row that holds the pointer while captured */
    int16_t pointer_x, pointer_y;
    int16_t confine[4];         /* x, y, w, h of the free pointer's room */
    int32_t pointer_symbol;     /* 0 arrow, 1 the move symbol */
    /* Frames the main and the alternate button have been held, for the
       pulses. */
    uint32_t main_repeat, alt_repeat;
    int16_t free_x, free_y;     /* the pointer's own position, which a glide leaves */
    int16_t glide_from[2], glide_to[2];
    int32_t glide_progress;     /* 0..4,096 */
    int32_t glide_speed;
    /* L1 navigation: the button row the pointer is parked on, the grid
       words (EDITOR_NAV_*), and the last used button (row, h, v, X, Y). */
    int32_t nav_current;
    int32_t nav[12];
    int32_t nav_last[5];
    int32_t dir_repeat[8];      /* pad up, down, left, right, then the stick's */
    int16_t stick_rest_x, stick_rest_y;
    int32_t pulse_phase;
    uint8_t pulse_green;        /* the outlines' cycling green */
    int32_t entrance_frame;
    int32_t fade_count;         /* -1 no fade */
    uint8_t dialog_flags;       /* bit 0 window, bit 1 choice widgets, bit 2 message */
    int32_t setup_step;         /* the set-up job's frame, 0..2 */
} EditorPointer;

/* ---- set-up, load and save ---- */

/* Set-up, first frame: the tool state of a new session and the image store
   carved after the free work memory's start (aligned down to 4, the store 4
   bytes after it, cd_read_ptr 10,564 bytes after it), cleared, with the
   role pointers in store order. */
void emblem_images_init(void);
/* Set-up, second frame: set 0's front pixels and colours read back from
   emblem slot 0 in VRAM, set 0's back pixels cleared. */
void emblem_images_read_slot(void);
/* Set-up, third frame: the undo snapshot, and `modified` cleared. */
void emblem_images_settle(void);
/* After a work file was loaded: `front` and `back` written as they are to
   set 0's front and back roles as they are assigned now, the current set 0
   and the tool settings reset as at set-up (`edit_layer` stays), the
   editing time taken and clamped to EMBLEM_EDIT_TIME_MAX, the undo snapshot
   and `modified` cleared. */
void emblem_images_loaded(const EmblemRecord *front, const EmblemRecord *back, uint32_t edit_time);
/* After the work was saved: `modified` cleared; all else stays. */
void emblem_images_saved(void);
/* One frame of the run job: the editing time + 1, up to its cap. */
void emblem_edit_time_step(void);

/* The record in a role of a set, and the current set's edited layer's
   pixels. */
EmblemRecord *emblem_role(int32_t set, int32_t layer);
uint8_t *emblem_edit_pixels(void);

/* ---- the picture operations ---- */

/* The undo snapshot: the current set's front and back pixels and front
   colour table copied to the same roles of the other set; `modified` set. */
void emblem_snapshot(void);
/* The thick line between two brush corners: size x size squares at every
   point of the Bresenham line, in `colour` or 0. Squares are clipped to the
   picture. */
void emblem_draw_line(uint8_t *pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, int32_t size);
void emblem_erase_line(uint8_t *pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t size);
/* The 4-neighbour fill from (x, y) of the pixels of `old_colour` with
   `new_colour`; nothing when the two are equal. */
void emblem_flood_fill(uint8_t *pixels, int32_t x, int32_t y, int32_t old_colour, int32_t new_colour);
/* Destination pixel ((x + dx) mod 64, (y + dy) mod 64) = source pixel (x, y). */
void emblem_shift(const uint8_t *source, uint8_t *destination, int32_t dx, int32_t dy);
/* Back pixel = front pixel wherever the front pixel is not 0. */
void emblem_compose(const uint8_t *front, uint8_t *back);
/* True when the edited layer's pixels are all 0. */
int32_t emblem_layer_empty(void);
/* The emblem composed into CustomEmblemBuffers record 0 with the header
   words of an editor picture and the current colour table. */
void emblem_build_custom(void);
/* The header words of an editor picture (4-bit pixels with their colour
   table, for emblem slot 0); colours and pixels stay. */
void emblem_write_header(EmblemRecord *record);

/* Whole-layer operations of the panel's buttons; each plays its sound (the
   button's highlight is the panel's). */
void emblem_rotate(void);   /* a quarter turn clockwise */
void emblem_mirror(void);   /* left to right */
void emblem_flip(void);     /* top to bottom */
void emblem_clear(void);    /* an empty layer only plays the refusal sound */
void emblem_merge(void);    /* the front composed into the back */
void emblem_swap(void);     /* front and back exchange roles */
void emblem_undo(void);     /* the other set becomes current */

/* ---- each frame ---- */

/* The brush and cursor from the pointer; clears the stroke overlay. Called
   before the panel's rows run. */
void emblem_brush_update(void);
/* The canvas row's action: with 0 the current tool and the alternate
   button; other arguments (focus and directions) do nothing. */
void canvas_action(int32_t arg);
/* The colour table made see-through at colour 0 and opaque elsewhere, the
   display palette with its cycling colour 0, the back layer's colours, and
   the five pictures loaded into VRAM. The last drawing step of a frame. */
void emblem_upload_views(void);

/* The pointer outside the rectangle (right and bottom edges excluded), and
   the confinement of the free pointer to a rectangle. */
int32_t pointer_outside_rect(int32_t x, int32_t y, int32_t w, int32_t h);
void confine_pointer(int32_t x, int32_t y, int32_t w, int32_t h);

#ifdef __cplusplus
}
#include <stddef.h>
static_assert(sizeof(EmblemImages) == 10560 && offsetof(EmblemImages, overlay) == 8448 &&
                  offsetof(EmblemImages, display_palettes) == 10496,
              "emblem image store");
#endif
