// The few packets the menu frame and its backdrop build: flat tiles,
// sprites, gradient bars, page, draw-mode and drawing-area packets, each
// taken from the frame's primitive area and linked after an ordering-table
// entry (of packets linked after one entry the last is drawn first). A
// packet that finds no room is left out.
#pragma once

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "sdk/libgpu.h"

namespace menu_packets {

struct Colour {
    uint8_t r, g, b;
};

inline void Tile(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, Colour c, bool semi) {
    TILE *p = (TILE *)prim_alloc(sizeof(TILE));
    if (!p) return;
    SetTile(p);
    SetSemiTrans(p, semi ? 1 : 0);
    setRGB0(p, c.r, c.g, c.b);
    setXYWH(p, x, y, w, h);
    AddPrim(entry, p);
}

// A textured sprite at brightness `level` (128 draws the texels as stored).
inline void Sprite(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, int32_t clut,
                   int32_t level, bool semi) {
    SPRT *p = (SPRT *)prim_alloc(sizeof(SPRT));
    if (!p) return;
    SetSprt(p);
    SetSemiTrans(p, semi ? 1 : 0);
    setRGB0(p, level, level, level);
    setXY0(p, x, y);
    setUV0(p, u, v);
    p->clut = (uint16_t)clut;
    setWH(p, w, h);
    AddPrim(entry, p);
}

// A bar of w x h shaded from colour `from` (left, or top when it stands
// upright) to `to`.
inline void Gradient(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, Colour from, Colour to) {
    POLY_G4 *p = (POLY_G4 *)prim_alloc(sizeof(POLY_G4));
    if (!p) return;
    SetPolyG4(p);
    const bool upright = h > w;
    setXY4(p, x, y, x + w, y, x, y + h, x + w, y + h);
    setRGB0(p, from.r, from.g, from.b);
    const Colour c1 = upright ? from : to, c2 = upright ? to : from;
    setRGB1(p, c1.r, c1.g, c1.b);
    setRGB2(p, c2.r, c2.g, c2.b);
    setRGB3(p, to.r, to.g, to.b);
    AddPrim(entry, p);
}

// The texture page and blend mode of the sprites drawn after it.
inline void Page(P_TAG *entry, int32_t page) {
    DR_TPAGE *p = (DR_TPAGE *)prim_alloc(sizeof(DR_TPAGE));
    if (!p) return;
    SetDrawTPage(p, 0, 1, page);
    AddPrim(entry, p);
}

// Draw mode: dithering on, no drawing into the shown area, the page word, no
// texture window.
inline void Mode(P_TAG *entry, int32_t page) {
    DR_MODE *p = (DR_MODE *)prim_alloc(sizeof(DR_MODE));
    if (!p) return;
    SetDrawMode(p, 0, 1, page, nullptr);
    AddPrim(entry, p);
}

// The drawing area (x, y, w, h) on the screen of the half being built.
inline void Area(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h) {
    DR_AREA *p = (DR_AREA *)prim_alloc(sizeof(DR_AREA));
    if (!p) return;
    const RECT &clip = cur_frame->draw_env.clip;
    RECT r = {(int16_t)(clip.x + x), (int16_t)(clip.y + y), (int16_t)w, (int16_t)h};
    SetDrawArea(p, &r);
    AddPrim(entry, p);
}

} // namespace menu_packets
