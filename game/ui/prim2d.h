// The 2D primitive builders: every flat element of the game's screens (tiles,
// sprites, lines, gouraud quads, fades, glyphs) is a packet built into the
// primitive area of the frame being built and linked into an ordering table.
//
// Two forms. The explicit form takes the ordering-table entry and the packet
// address (usually prim_cursor) and returns the next free packet; the caller
// stores it back into prim_cursor. The cursor form builds at prim_cursor,
// links into slot n of the current half's ordering table 0 and moves the
// cursor itself. Of several packets linked after one entry the last linked
// is drawn first, so a builder that needs a blend mode or texture page for
// its packet links the mode packet after the drawing packet.
//
// Every packet is reserved through the frame's primitive-area guard: a
// builder whose packets would not fit builds nothing and returns the packet
// (or cursor) it was given.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/libgte.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Packet slot sizes: 16 bytes of tag plus the body, raised to 8 bytes. */
enum {
    PRIM_SLOT_TILE = 32,        /* three or four words: tile, sprite, line, flat triangle */
    PRIM_SLOT_GOURAUD_QUAD = 48,
    PRIM_SLOT_TEXTURED_TRI = 48,
    PRIM_SLOT_PAGE = 24,        /* one draw-state item */
    PRIM_SLOT_MODE = 32,        /* two draw-state items: draw mode, drawing area, mask */
};

/* A cell of a texture page: top-left texel and size. */
typedef struct UvRecord {
    uint8_t u, v, w, h;
} UvRecord;

/* The two ends of a line. */
typedef struct LineRecord {
    int16_t x0, y0, x1, y1;
} LineRecord;

/* A sprite with its own page: position, page word, CLUT and cell. */
typedef struct GlowSprite {
    int16_t x, y;
    uint16_t page, clut;
    uint8_t u, v, w, h;
} GlowSprite;

/* Room for `bytes` of packets at `packet` in the current half's primitive
   area, through the frame's guard; null (and a warning once a frame) when
   they would not fit. prim_cursor is left as it was. */
void *prim2d_reserve(void *packet, size_t bytes);
/* Entry `slot` of the current half's ordering table 0, kept inside it. */
P_TAG *prim2d_slot(int32_t slot);
/* A sprite of any code (0x64 plus the unshaded and semi-transparent bits)
   with colour (shade, shade, shade), linked after entry; returns the next
   packet. The fonts' drawers build their glyphs with it. */
void *prim2d_sprite(P_TAG *entry, void *packet, int32_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u,
                    int32_t v, int32_t clut, int32_t shade);
/* A one-item page packet of the draw-mode word, linked after entry. */
void *prim2d_page(P_TAG *entry, void *packet, uint32_t word);

/* ---- explicit form: (entry, packet, ...) -> next packet ---- */

/* Tile 0x60 of (w, h) at (x, y) in colour (r, g, b). */
void *add_tile(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
               int32_t b);
/* The same, semi-transparent (0x62). */
void *add_tile_semi(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                    int32_t b);
/* Four tiles of (w/2, h/2) covering the rectangle quarter by quarter. */
void *add_tile4(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                int32_t b);
/* Sprite of the cell at (x, y): flags below 2 draw the texture as stored,
   else at brightness flags >> 1; flags bit 0 semi-transparent. */
void *add_sprite(P_TAG *entry, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t clut, int32_t flags);
/* Sprite 0x65 (as stored, opaque) of (w, h) from (u, v). */
void *add_sprite_raw(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                     int32_t clut);
/* Sprite drawn with its own page word: brightness 128 as stored, else that
   colour; page 5 is set again after it. */
void *add_sprite_page(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                      int32_t page, int32_t clut, int32_t semi, int32_t brightness);
/* One sprite, or `count` copies that shimmer by the game's random numbers,
   each followed by its blend mode at slot 0 of ordering table 0. */
void *add_glow_sprite(P_TAG *entry, void *packet, const GlowSprite *sprite, int32_t semi, int32_t brightness,
                      int32_t count);
/* Flat lines 0x43 (semi-transparent) and 0x41 (opaque). */
void *add_line_semi(P_TAG *entry, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g,
                    int32_t b);
void *add_line_opaque(P_TAG *entry, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                      int32_t g, int32_t b);
/* Flat triangle of three packed {x, y} words. */
void *add_triangle_f3(P_TAG *entry, void *packet, const uint32_t xy[3], const CVECTOR *colour, int32_t semi);
/* Textured triangle; brightness 128 draws the texture as stored. */
void *draw_poly_ft3(P_TAG *entry, void *packet, const int32_t x[3], const int32_t y[3], const int32_t u[3],
                    const int32_t v[3], int32_t page, int32_t clut, int32_t semi, int32_t brightness);
/* Draw mode: dithering on, drawing into the display area off, the page word,
   no texture window. */
void *add_drawmode(P_TAG *entry, void *packet, int32_t page);
/* Drawing area (x, y, w, h); y is moved to the current half when the two
   halves display at different heights. */
void *add_area(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h);
/* A whole-screen fade at level 0..255 (limited), widened by the widescreen
   margin, with the blend mode of the page word; built at prim_cursor,
   returns the cursor. */
void *add_screen_fade(P_TAG *entry, int32_t level, int32_t page);

/* ---- cursor form: (..., slot) -> new cursor ---- */

/* Flat line 0x40, or 0x42 when semi. */
void *add_line(const LineRecord *line, const CVECTOR *colour, int32_t semi, int32_t slot);
/* Semi-transparent gouraud quad over the rectangle, colours 1-4 at its
   top-left, top-right, bottom-left and bottom-right corners. */
void *add_gradient_quad4(const RECT *rect, const CVECTOR *c0, const CVECTOR *c1, const CVECTOR *c2,
                         const CVECTOR *c3, int32_t slot);
/* Semi-transparent quad from the top colour down to the bottom colour. */
void *add_vgradient_quad(const RECT *rect, const CVECTOR *top, const CVECTOR *bottom, int32_t slot);
/* Opaque quad from the left colour across to the right colour. */
void *add_hgradient_quad(const RECT *rect, const CVECTOR *left, const CVECTOR *right, int32_t slot);
/* Semi-transparent tab: top to bottom colours, its right edge slanted to
   half height (bottom-right corner with the flag, else top-right). */
void *add_tab_gradient(const RECT *rect, int32_t flag, const CVECTOR *top, const CVECTOR *bottom, int32_t slot);
/* Label-sheet sprite at slot 0 (CLUT 0x7F78, page 0x3E): brightness 255
   opaque as stored, below it semi-transparent at that brightness. */
void *add_label_sprite(const UvRecord *uv, int32_t x, int32_t y, int32_t brightness);
/* Page packet 0xE100023E. */
void *add_page_packet(int32_t slot);
/* Mask packet setting the mask bit, at slot 703 (before everything else). */
void *add_mask_bit(void);
/* The line from (x0, y0) towards (x1, y1), drawn to min(n, 256) / 256 of its
   length (nothing for n <= 0), a second one a line lower when doubled; mode
   below 0 opaque, else semi-transparent with blend mode (mode & 3). Built at
   prim_cursor; returns the cursor. */
void *add_partial_line(P_TAG *entry, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t n, int32_t doubled,
                       int32_t r, int32_t g, int32_t b, int32_t mode);

/* Fills a mask packet: length 2, 0xE6000000 (+1 when on), then 0. */
void init_mask_packet(void *packet, int32_t on);

#ifdef __cplusplus
}

static_assert(sizeof(UvRecord) == 4 && sizeof(LineRecord) == 8, "cell and line records");
static_assert(sizeof(GlowSprite) == 12, "glow sprite record");
#endif
