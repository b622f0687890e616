// The screens' larger 2D drawers: the loading bar, the opening sprite table,
// the race icon and the now-playing panel of the race loading screen, the
// maker emblem, the menus' backdrop images, the sparkle grid, the splitting
// logo and tick marks of the opening, the records screen's self-scrolling
// strip, and a 3D model drawn through an off-screen area (draw_tall_image).
// Each builds its packets at prim_cursor and moves it on, unless it takes
// the packet explicitly; entries are those of cur_ot unless said otherwise.
// Table numbers (rows, icons, emblems, tracks, images) outside their tables
// draw nothing.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OPENING_SPRITE_ROWS = 55,
    RACE_ICONS = 6,
    MUSIC_TRACKS = 16,
    TRACK_TITLE_BYTES = 32,
    TRACK_TITLE_ROWS = 26,
    TICK_MARKS = 11,
    MAKER_EMBLEMS = 8,
    BACKDROP_IMAGES = 22,           /* pages 5..15 of the page row 256 */
    TALL_IMAGE_X = 448,             /* the off-screen area's VRAM column */
};

/* The transcribed tables. */
extern const uint16_t race_icon_cluts[RACE_ICONS];
extern const int32_t music_track_order[MUSIC_TRACKS];
extern const int16_t tick_mark_x[TICK_MARKS];
/* The now-playing panel's pieces on the label page: left end, right end,
   label, separator. */
extern const uint8_t music_panel_pieces[4][4];

/* The panel's animation counter (frames). */
extern int32_t music_panel_counter;

/* A semi-transparent grey tile (a clamped) 2 lines high, (w x f) >> 12 wide
   (f: 4096 = 1), at the packed position, entry 1; nothing when a or w is 0. */
void draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f);
/* Row n of the layout's opening sprite table, semi-transparent at grey a
   (clamped), entry 1; nothing when a is 0. */
void draw_opening_sprite(int32_t a, int32_t n);
/* Race icon n at (148, 120) and its page packet, at entry 0 of ordering
   table 0; the low form at (148, 128) (120 in the Japanese layout). */
void draw_race_icon(int32_t n, int32_t b);
void draw_race_icon_low(int32_t n, int32_t b);
/* The now-playing panel at brightness a: ends, label, the track number
   (printed into buffer), separator and the track's title. */
void draw_music_panel(int32_t a, char *buffer);
/* Emblem n (0..7) at (x, y) after entry from packet on; returns the next
   free packet. */
void *draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n);
/* Backdrop image n as an opaque textured quad over (32, 112)-(288, 368). */
void draw_backdrop_image(int32_t n);
/* The sparkle grid of counter `counter` (the caller counts on); the strip
   form reads and counts on halfword 7 of its record. */
void draw_sparkle_cells(int32_t a, int32_t counter);
void draw_sparkle_strip(int32_t a, int16_t *record);
/* The logo's two halves split by b (0..4096) at grey a (clamped). */
void draw_split_logo(int32_t a, int32_t b);
/* A tick mark for each set bit 0..10 of flags, its frame by counter t. */
void draw_tick_marks(int32_t flags, int32_t t);
/* The VRAM rectangle {x, y, w, h} blended onto itself one line higher at
   grey a (clamped), in pieces inside one texture page, after entry. */
void draw_wrap_strip(const int16_t rect[4], int32_t a, int32_t entry);
/* The lit model (draw_lit_model) at the position of its record (three i32)
   with the matrix, drawn into the off-screen area w x h at (448, 0),
   softened across its page seam at grey a and shown at (x, y). */
void draw_tall_image(const int32_t *model, const MATRIX *matrix, const int16_t rect[4], int32_t a);

#ifdef __cplusplus
}
#endif
