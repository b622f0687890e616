// The packets of the menu frame and its backdrop, through the 2D builders:
// each is built at the packet cursor and linked after an ordering-table entry
// (of packets linked after one entry the last is drawn first); a packet that
// finds no room is left out.
#pragma once

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "game/ui/prim2d.h"
#include "sdk/libgpu.h"

namespace menu_packets {

enum : uint32_t {
    kPageWord = 0xE1000000u,
    kDither = 1u << 9,
    kCodeSprite = 0x64,
    kSemiBit = 0x02,
};

inline void Tile(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, CVECTOR c, bool semi) {
    prim_cursor = (uint8_t *)(semi ? add_tile_semi : add_tile)(entry, prim_cursor, x, y, w, h, c.r, c.g, c.b);
}

// A textured sprite at brightness `level` (128 draws the texels as stored).
inline void Sprite(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, int32_t clut,
                   int32_t level, bool semi) {
    prim_cursor = (uint8_t *)prim2d_sprite(entry, prim_cursor, (int32_t)(kCodeSprite | (semi ? (uint32_t)kSemiBit : 0u)), x, y,
                                           w, h, u, v, clut, level);
}

// A bar of w x h into slot `slot` of table 0, shaded from `from` to `to`:
// left to right, or top to bottom (half-transparent) when it stands upright.
inline void Gradient(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, CVECTOR from, CVECTOR to) {
    RECT r;
    setRECT(&r, x, y, w, h);
    prim_cursor = (uint8_t *)(h > w ? add_vgradient_quad(&r, &from, &to, slot) : add_hgradient_quad(&r, &from, &to, slot));
}

// The texture page (with its blend mode) of the sprites drawn after it.
inline void Page(P_TAG *entry, int32_t page) {
    prim_cursor = (uint8_t *)prim2d_page(entry, prim_cursor, kPageWord | kDither | ((uint32_t)page & 0x1FF));
}

// Draw mode: dithering on, no drawing into the shown area, the page word, no
// texture window.
inline void Mode(P_TAG *entry, int32_t page) { prim_cursor = (uint8_t *)add_drawmode(entry, prim_cursor, page); }

// The drawing area (x, y, w, h) of the screen being built.
inline void Area(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h) {
    prim_cursor = (uint8_t *)add_area(entry, prim_cursor, x, y, w, h);
}

} // namespace menu_packets
