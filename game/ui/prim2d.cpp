// The 2D primitive builders (see the header): tiles, sprites, lines, flat and
// textured triangles, gouraud quads, fades and the draw-state packets, each
// with its packet layout, link order and cycle charge.
#include "game/ui/prim2d.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/widescreen.h"
#include "nubo/kernel.h"

namespace {

// Emulated cycles the builders charge before they build.
constexpr uint32_t kTileCycles = 184;
// Charged on top of what add_tile charges for each quarter, so one add_tile4 call costs 321 + 4 *
// 184 = 1057 cycles.
constexpr uint32_t kTile4Cycles = 321;
constexpr uint32_t kLineCycles = 125;
constexpr uint32_t kGradientQuad4Cycles = 284;
constexpr uint32_t kVGradientCycles = 270;
constexpr uint32_t kTabGradientCycles = 290;

// Base codes: the builders OR in kUnshaded and kSemi, so a semi-transparent sprite with its
// texture as stored is 0x64 | 1 | 2 = 0x67.
constexpr uint8_t kCodeTile = 0x60;
constexpr uint8_t kCodeSprite = 0x64;
constexpr uint8_t kCodeLine = 0x40;
constexpr uint8_t kCodeGouraudQuad = 0x38;
constexpr uint8_t kCodeFlatTriangle = 0x20;
constexpr uint8_t kCodeTexturedTriangle = 0x24;
constexpr uint8_t kUnshaded = 1;     // texture as stored
constexpr uint8_t kSemi = 2;         // semi-transparent
constexpr int32_t kAsStored = 128;   // brightness that leaves the texture as stored

constexpr uint32_t kLabelPageWord = 0xE100023E;
constexpr uint16_t kLabelClut = 0x7F78;
constexpr uint32_t kMaskBitOn = 0xE6000001;
constexpr int32_t kPlainPage = 5;    // the page the sprite builders leave set
constexpr int32_t kFadeTileHalfWidth = 160;

// Indexed by whether region_id is 1, not by region_id itself: region 1 takes 240, any other value
// 256.
constexpr int32_t kBufferHeight[2] = {256, 240}; // by region: lines between the two halves

// Pushes the packet in directly behind the entry. The packet must take over the entry's old
// successor before the entry is overwritten, or the rest of the chain is lost. The length is not
// touched here, so the packet has to be filled in separately.
void Link(P_TAG *entry, void *packet) {
    P_TAG *const p = (P_TAG *)packet;
    p->next = entry->next;
    entry->next = (uint64_t)(uintptr_t)p;
}

uint8_t *Bytes(void *p) { return (uint8_t *)p; }

// Builds the words of a tile (length 3) without the library's setter.
void FillTile(TILE *t, uint8_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    setlen(t, 3);
    setRGB0(t, r, g, b);
    t->code = code;
    setXYWH(t, x, y, w, h);
}

// Length 4 covers colour and code, position, texel with CLUT, and size. A sprite has no page
// field, so its page must come from a draw-state packet that runs before it.
void FillSprite(SPRT *s, uint8_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                int32_t clut, int32_t shade) {
    setlen(s, 4);
    setRGB0(s, shade, shade, shade);
    s->code = code;
    setXY0(s, x, y);
    setUV0(s, u, v);
    s->clut = (uint16_t)clut;
    setWH(s, w, h);
}

void FillLine(LINE_F2 *l, uint8_t code, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g,
              int32_t b) {
    setlen(l, 3);
    setRGB0(l, r, g, b);
    l->code = code;
    setXY2(l, x0, y0, x1, y1);
}

void FillPage(DR_TPAGE *p, uint32_t word) {
    setlen(p, 1);
    p->code[0] = word;
}

// A draw mode built at `packet` and linked after `entry`; the packet is
// already reserved.
void DrawMode(P_TAG *entry, void *packet, int32_t page) {
    SetDrawMode((DR_MODE *)packet, 0, 1, page, nullptr);
    Link(entry, packet);
}

// Corners go in the order top-left, top-right, bottom-left, bottom-right, because the GPU splits a
// quad into triangles 0-1-2 and 1-2-3; going round the outline instead would fold it. The pad
// bytes share words with colours 1 to 3 and are cleared so that nothing left in the memory goes
// out with the packet.
void FillQuad(POLY_G4 *q, uint8_t code, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              int32_t x3, int32_t y3, const CVECTOR *c0, const CVECTOR *c1, const CVECTOR *c2, const CVECTOR *c3) {
    setlen(q, 8);
    setRGB0(q, c0->r, c0->g, c0->b);
    q->code = code;
    setRGB1(q, c1->r, c1->g, c1->b);
    q->pad1 = 0;
    setRGB2(q, c2->r, c2->g, c2->b);
    q->pad2 = 0;
    setRGB3(q, c3->r, c3->g, c3->b);
    q->pad3 = 0;
    setXY4(q, x0, y0, x1, y1, x2, y2, x3, y3);
}

// A gouraud quad at prim_cursor linked into the slot; returns the cursor.
void *CursorQuad(int32_t slot, uint8_t code, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 int32_t x3, int32_t y3, const CVECTOR *c0, const CVECTOR *c1, const CVECTOR *c2, const CVECTOR *c3) {
    // prim_alloc moves prim_cursor past the quad itself, so the cursor returned below is already
    // the next free address.
    POLY_G4 *const q = (POLY_G4 *)prim_alloc(PRIM_SLOT_GOURAUD_QUAD);
    if (!q) return prim_cursor;
    FillQuad(q, code, x0, y0, x1, y1, x2, y2, x3, y3, c0, c1, c2, c3);
    Link(prim2d_slot(slot), q);
    return prim_cursor;
}

int32_t Clamp255(int32_t level) { return level < 0 ? 0 : level > 255 ? 255 : level; }

} // namespace

extern "C" {

// prim_alloc works only on prim_cursor, so the cursor is pointed at the caller's packet for the
// call and then put back. The room is therefore checked but not consumed: reserving again at the
// same address gives the same room, which lets a builder test the size of a whole group first and
// then call builders that reserve their own part.
void *prim2d_reserve(void *packet, size_t bytes) {
    uint8_t *const saved = prim_cursor;
    prim_cursor = (uint8_t *)packet;
    void *const room = prim_alloc(bytes);
    prim_cursor = saved;
    return room;
}

P_TAG *prim2d_slot(int32_t slot) {
    if (slot < 0) slot = 0;
    if (slot > OT_FIRST) slot = OT_FIRST;
    return &cur_ot[slot];
}

// When there is no room it returns the address it was given, so a caller can chain calls or store
// the result in prim_cursor without testing for failure.
void *prim2d_sprite(P_TAG *entry, void *packet, int32_t code, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u,
                    int32_t v, int32_t clut, int32_t shade) {
    SPRT *const s = (SPRT *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!s) return packet;
    FillSprite(s, (uint8_t)code, x, y, w, h, u, v, clut, shade);
    Link(entry, s);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

void *prim2d_page(P_TAG *entry, void *packet, uint32_t word) {
    DR_TPAGE *const p = (DR_TPAGE *)prim2d_reserve(packet, PRIM_SLOT_PAGE);
    if (!p) return packet;
    FillPage(p, word);
    Link(entry, p);
    return Bytes(packet) + PRIM_SLOT_PAGE;
}

void *add_tile(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
               int32_t b) {
    // The charge comes before the reservation, so a tile that does not fit still costs its cycles.
    Nubo_ChargeCycles(kTileCycles);
    TILE *const t = (TILE *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!t) return packet;
    SetTile(t);
    setRGB0(t, r, g, b);
    setXYWH(t, x, y, w, h);
    Link(entry, t);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

// Unlike add_tile this charges no cycles; a caller that needs them counted has to charge them
// itself.
void *add_tile_semi(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                    int32_t b) {
    TILE *const t = (TILE *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!t) return packet;
    FillTile(t, kCodeTile | kSemi, x, y, w, h, r, g, b);
    Link(entry, t);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

void *add_tile4(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                int32_t b) {
    Nubo_ChargeCycles(kTile4Cycles);
    // The halves round down, so an odd size covers one column or row less: w = 161 gives two tiles
    // of 80, 160 in all.
    const int32_t hw = w / 2, hh = h / 2;
    void *p = packet;
    // Each call returns the address for the next quarter. Every quarter makes its own reservation,
    // so they are accepted or dropped one by one.
    p = add_tile(entry, p, x, y, hw, hh, r, g, b);
    p = add_tile(entry, p, x + hw, y, hw, hh, r, g, b);
    p = add_tile(entry, p, x, y + hh, hw, hh, r, g, b);
    return add_tile(entry, p, x + hw, y + hh, hw, hh, r, g, b);
}

void *add_sprite(P_TAG *entry, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t clut, int32_t flags) {
    uint8_t code = kCodeSprite;
    int32_t shade = 0;
    // Examples: flags 0 gives code 0x65 and 1 gives 0x67, both with the texture as stored; 200
    // gives 0x64 at shade 100 and 201 gives 0x66 at the same shade, since the shift drops the
    // semi-transparent bit.
    if (flags < 2)
        code |= kUnshaded;
    else
        shade = flags >> 1;
    if (flags & 1) code |= kSemi;
    return prim2d_sprite(entry, packet, code, x, y, uv->w, uv->h, uv->u, uv->v, clut, shade);
}

void *add_sprite_raw(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                     int32_t clut) {
    return prim2d_sprite(entry, packet, kCodeSprite | kUnshaded, x, y, w, h, u, v, clut, 0);
}

void *add_sprite_page(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                      int32_t page, int32_t clut, int32_t semi, int32_t brightness) {
    // One reservation covers all three packets (32 + 32 + 32 = 96 bytes), so the sprite can never
    // be linked without the page changes around it.
    uint8_t *const p = (uint8_t *)prim2d_reserve(packet, 2 * PRIM_SLOT_MODE + PRIM_SLOT_TILE);
    if (!p) return packet;
    // The three packets are linked in the reverse of their drawing order: page 5 first, then the
    // sprite, then the sprite's own page. The GPU therefore sets the sprite's page, draws the
    // sprite and returns to page 5 for whatever follows.
    DrawMode(entry, p, kPlainPage);
    SPRT *const s = (SPRT *)(p + PRIM_SLOT_MODE);
    uint8_t code = kCodeSprite;
    if (brightness == kAsStored) code |= kUnshaded;
    if (semi) code |= kSemi;
    FillSprite(s, code, x, y, w, h, u, v, clut, brightness == kAsStored ? 0 : brightness);
    Link(entry, s);
    DrawMode(entry, p + PRIM_SLOT_MODE + PRIM_SLOT_TILE, page);
    return p + 2 * PRIM_SLOT_MODE + PRIM_SLOT_TILE;
}

void *add_glow_sprite(P_TAG *entry, void *packet, const GlowSprite *sprite, int32_t semi, int32_t brightness,
                      int32_t count) {
    const uint8_t code = (uint8_t)(kCodeSprite | (semi ? kSemi : 0));
    uint8_t *p = (uint8_t *)packet;
    for (int32_t k = 0; k < count; ++k) {
        // Room is checked for a sprite and its mode together, copy by copy. When it runs out the
        // copies already built stay linked, and the address behind the last of them is returned.
        if (!prim2d_reserve(p, PRIM_SLOT_TILE + PRIM_SLOT_MODE)) break;
        int32_t dy = 0, shade = brightness, page = sprite->page;
        if (count > 1) {
            // Copy 0 wobbles least, copy 1 most and dimmest; the blend of the
            // later copies is additive at a quarter.
            const int32_t r = psx_rand();
            // step runs from 3 down to -4. Copy 0 thus moves by 1 to -2 lines, copy 1 by 9 to -12,
            // and later copies by 3 to -4.
            const int32_t step = 3 - (r & 7);
            dy = k == 0 ? step >> 1 : k == 1 ? step * 3 : step;
            // Each copy takes two random numbers, the offset first and then the shade, while a
            // single sprite takes none; changing the number or order of calls shifts the sequence
            // for later users of psx_rand. At brightness 128, copy 1 gets a shade of 0 to 80 and
            // the others 21 to 104.
            const int32_t s = psx_rand();
            shade = k == 1 ? (s & 15) * brightness / 24 : ((s & 31) + 8) * brightness / 48;
            if (k > 0) page = (sprite->page & 0xFF) | 0x60;
        }
        FillSprite((SPRT *)p, code, sprite->x, sprite->y + dy, sprite->w, sprite->h, sprite->u, sprite->v, sprite->clut,
                   shade);
        Link(entry, p);
        // The mode goes to slot 0 whatever entry the sprite uses. When entry is slot 0 as well,
        // the mode is linked last and so runs right before its own copy.
        DrawMode(&cur_ot[0], p + PRIM_SLOT_TILE, page);
        p += PRIM_SLOT_TILE + PRIM_SLOT_MODE;
    }
    return p;
}

void *add_line_semi(P_TAG *entry, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g,
                    int32_t b) {
    LINE_F2 *const l = (LINE_F2 *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!l) return packet;
    FillLine(l, kCodeLine | kSemi | 1, x0, y0, x1, y1, r, g, b);
    Link(entry, l);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

void *add_line_opaque(P_TAG *entry, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                      int32_t g, int32_t b) {
    LINE_F2 *const l = (LINE_F2 *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!l) return packet;
    FillLine(l, kCodeLine | 1, x0, y0, x1, y1, r, g, b);
    Link(entry, l);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

void *add_triangle_f3(P_TAG *entry, void *packet, const uint32_t xy[3], const CVECTOR *colour, int32_t semi) {
    POLY_F3 *const t = (POLY_F3 *)prim2d_reserve(packet, PRIM_SLOT_TILE);
    if (!t) return packet;
    // The setter writes the whole code byte, so it must come before SetSemiTrans, which only
    // changes one bit of it.
    SetPolyF3(t);
    SetSemiTrans(t, semi);
    setRGB0(t, colour->r, colour->g, colour->b);
    // Each word fills an x and the y next to it in one copy, with x in the low half. memcpy does
    // this without reading or writing the 16-bit fields through a 32-bit pointer.
    memcpy(&t->x0, &xy[0], sizeof xy[0]);
    memcpy(&t->x1, &xy[1], sizeof xy[1]);
    memcpy(&t->x2, &xy[2], sizeof xy[2]);
    Link(entry, t);
    return Bytes(packet) + PRIM_SLOT_TILE;
}

void *draw_poly_ft3(P_TAG *entry, void *packet, const int32_t x[3], const int32_t y[3], const int32_t u[3],
                    const int32_t v[3], int32_t page, int32_t clut, int32_t semi, int32_t brightness) {
    POLY_FT3 *const t = (POLY_FT3 *)prim2d_reserve(packet, PRIM_SLOT_TEXTURED_TRI);
    if (!t) return packet;
    // The setter comes first because SetSemiTrans and SetShadeTex then change single bits in the
    // code it writes.
    SetPolyFT3(t);
    SetSemiTrans(t, semi);
    // As stored: the unshaded bit instead of a colour (left 0).
    const int32_t shade = brightness == kAsStored ? 0 : brightness;
    setRGB0(t, shade, shade, shade);
    if (brightness == kAsStored) SetShadeTex(t, 1);
    setXY3(t, x[0], y[0], x[1], y[1], x[2], y[2]);
    setUV3(t, u[0], v[0], u[1], v[1], u[2], v[2]);
    t->clut = (uint16_t)clut;
    // A textured triangle carries its own page word, so it needs no draw-mode packets around it,
    // unlike the sprite in add_sprite_page.
    t->tpage = (uint16_t)page;
    t->pad1 = 0;
    Link(entry, t);
    return Bytes(packet) + PRIM_SLOT_TEXTURED_TRI;
}

void *add_drawmode(P_TAG *entry, void *packet, int32_t page) {
    void *const p = prim2d_reserve(packet, PRIM_SLOT_MODE);
    if (!p) return packet;
    DrawMode(entry, p, page);
    return Bytes(packet) + PRIM_SLOT_MODE;
}

void *add_area(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h) {
    DR_AREA *const a = (DR_AREA *)prim2d_reserve(packet, PRIM_SLOT_MODE);
    if (!a) return packet;
    // Different display heights mean that the two halves lie one below the other, so half 1 needs
    // the offset: y = 16 becomes 256 in region 1 and 272 elsewhere. Half 0 and equal heights leave
    // y alone.
    if (draw_buffer[0].disp_env.disp.y != draw_buffer[1].disp_env.disp.y)
        y += kBufferHeight[region_id == 1 ? 1 : 0] * (int32_t)frame_half;
    RECT r;
    setRECT(&r, x, y, w, h);
    SetDrawArea(a, &r);
    Link(entry, a);
    return Bytes(packet) + PRIM_SLOT_MODE;
}

void *add_screen_fade(P_TAG *entry, int32_t level, int32_t page) {
    const int32_t m = widescreen_margin();
    const int32_t c = Clamp255(level);
    const int32_t h = cur_frame->draw_env.clip.h;
    const int tiles = region_id == 1 ? 1 : 4;
    // Checks the whole group first (64 bytes with one tile, 160 with four), so the fade is either
    // complete or absent. Otherwise tiles could be linked without the mode that sets their
    // blending.
    if (!prim2d_reserve(prim_cursor, tiles * PRIM_SLOT_TILE + PRIM_SLOT_MODE)) return prim_cursor;
    if (tiles == 1) {
        prim_cursor = (uint8_t *)add_tile_semi(entry, prim_cursor, -m, 0, 320 + 2 * m, h, c, c, c);
    } else {
        for (int i = 0; i < 4; ++i) {
            // With a margin of 40 the left tiles run from -40 to 160 and the right ones from 160
            // to 360, the same span as the single tile of width 400. They must not overlap,
            // because a semi-transparent overlap would be blended twice.
            const int32_t x = (i & 1) ? kFadeTileHalfWidth : -m;
            const int32_t y = i < 2 ? 0 : h / 2;
            prim_cursor = (uint8_t *)add_tile_semi(entry, prim_cursor, x, y, m + kFadeTileHalfWidth, h / 2, c, c, c);
        }
    }
    // Linked after the tiles so that it runs before them.
    prim_cursor = (uint8_t *)add_drawmode(entry, prim_cursor, page);
    return prim_cursor;
}

void *add_line(const LineRecord *line, const CVECTOR *colour, int32_t semi, int32_t slot) {
    Nubo_ChargeCycles(kLineCycles);
    LINE_F2 *const l = (LINE_F2 *)prim_alloc(PRIM_SLOT_TILE);
    if (!l) return prim_cursor;
    FillLine(l, semi ? kCodeLine | kSemi : kCodeLine, line->x0, line->y0, line->x1, line->y1, colour->r, colour->g,
             colour->b);
    Link(prim2d_slot(slot), l);
    return prim_cursor;
}

void *add_gradient_quad4(const RECT *rect, const CVECTOR *c0, const CVECTOR *c1, const CVECTOR *c2,
                         const CVECTOR *c3, int32_t slot) {
    // Charged before CursorQuad reserves anything, so the cycles count even when the quad does not
    // fit.
    Nubo_ChargeCycles(kGradientQuad4Cycles);
    const int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    return CursorQuad(slot, kCodeGouraudQuad | kSemi, x, y, x + w, y, x, y + h, x + w, y + h, c0, c1, c2, c3);
}

void *add_vgradient_quad(const RECT *rect, const CVECTOR *top, const CVECTOR *bottom, int32_t slot) {
    Nubo_ChargeCycles(kVGradientCycles);
    const int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    // The top colour goes to both upper corners and the bottom colour to both lower ones, so the
    // shade changes only down the rectangle.
    return CursorQuad(slot, kCodeGouraudQuad | kSemi, x, y, x + w, y, x, y + h, x + w, y + h, top, top, bottom,
                      bottom);
}

void *add_hgradient_quad(const RECT *rect, const CVECTOR *left, const CVECTOR *right, int32_t slot) {
    const int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    // The colours alternate because corners 0 and 2 form the left edge and 1 and 3 the right.
    // Unlike the other gradient builders, this one is opaque and charges no cycles.
    return CursorQuad(slot, kCodeGouraudQuad, x, y, x + w, y, x, y + h, x + w, y + h, left, right, left, right);
}

void *add_tab_gradient(const RECT *rect, int32_t flag, const CVECTOR *top, const CVECTOR *bottom, int32_t slot) {
    Nubo_ChargeCycles(kTabGradientCycles);
    const int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    // The left edge keeps the full height and only the right edge shrinks. For y = 10 and h = 20
    // the left edge spans 10 to 30; the right edge spans 10 to 20 with the flag and 20 to 30
    // without it.
    const int32_t top_right_y = flag ? y : y + h / 2;
    const int32_t bottom_right_y = flag ? y + h / 2 : y + h;
    return CursorQuad(slot, kCodeGouraudQuad | kSemi, x, y, x + w, top_right_y, x, y + h, x + w, bottom_right_y, top,
                      top, bottom, bottom);
}

void *add_label_sprite(const UvRecord *uv, int32_t x, int32_t y, int32_t brightness) {
    // The sprite and its page packet share one allocation of 56 bytes, so neither is linked
    // without the other.
    uint8_t *const p = (uint8_t *)prim_alloc(PRIM_SLOT_TILE + PRIM_SLOT_PAGE);
    if (!p) return prim_cursor;
    // Here 255 means as stored, not the 128 used by the other sprite builders; 128 gives a
    // semi-transparent sprite at shade 128.
    const bool opaque = brightness == 255;
    FillSprite((SPRT *)p, opaque ? kCodeSprite | kUnshaded : kCodeSprite | kSemi, x, y, uv->w, uv->h, uv->u, uv->v,
               kLabelClut, opaque ? 0 : brightness);
    Link(&cur_ot[0], p);
    // The page is linked behind the same entry after the sprite, so it is set just before the
    // sprite is drawn.
    FillPage((DR_TPAGE *)(p + PRIM_SLOT_TILE), kLabelPageWord);
    Link(&cur_ot[0], p + PRIM_SLOT_TILE);
    return prim_cursor;
}

void *add_page_packet(int32_t slot) {
    // If the packet does not fit, prim2d_page returns the cursor it was given, so this assignment
    // leaves prim_cursor unchanged.
    prim_cursor = (uint8_t *)prim2d_page(prim2d_slot(slot), prim_cursor, kLabelPageWord);
    return prim_cursor;
}

void *add_mask_bit(void) {
    void *const p = prim_alloc(PRIM_SLOT_MODE);
    if (!p) return prim_cursor;
    init_mask_packet(p, 1);
    Link(&cur_ot[OT_FIRST], p);
    return prim_cursor;
}

void *add_partial_line(P_TAG *entry, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t n, int32_t doubled,
                       int32_t r, int32_t g, int32_t b, int32_t mode) {
    if (n <= 0) return prim_cursor;
    const int32_t m = n < 256 ? n : 256;
    // 256 stands for the full length: from x0 = 100 to x1 = 200, n = 64 ends at 100 + (100 * 64 >>
    // 8) = 125, and n of 256 or more ends at 200.
    const int32_t ex = x0 + (((x1 - x0) * m) >> 8);
    const int32_t ey = y0 + (((y1 - y0) * m) >> 8);
    // An opaque single line needs 32 bytes; a doubled line with a blend mode needs 96. Checking
    // the total first keeps a line from being linked without its second line or its mode.
    const size_t bytes = (doubled ? 2 : 1) * PRIM_SLOT_TILE + (mode >= 0 ? PRIM_SLOT_MODE : 0);
    if (!prim2d_reserve(prim_cursor, bytes)) return prim_cursor;
    // Both line builders must keep the same signature, since one pointer selects between them.
    auto *const line = mode < 0 ? add_line_opaque : add_line_semi;
    prim_cursor = (uint8_t *)line(entry, prim_cursor, x0, y0, ex, ey, r, g, b);
    if (doubled) prim_cursor = (uint8_t *)line(entry, prim_cursor, x0, y0 + 1, ex, ey + 1, r, g, b);
    // The blend mode goes into the page word from bit 5 up, on top of page 5: mode 1 gives 37 and
    // mode 3 gives 101. Only the low two bits count, so 4 acts like 0. The packet goes to slot 0
    // even when the line uses another entry.
    if (mode >= 0) prim_cursor = (uint8_t *)add_drawmode(&cur_ot[0], prim_cursor, (mode & 3) * 32 + kPlainPage);
    return prim_cursor;
}

// Writes 32 bytes, a 16-byte tag and two 8-byte items, so the caller must provide a full
// PRIM_SLOT_MODE. It does not link the packet; add_mask_bit does that itself afterwards.
void init_mask_packet(void *packet, int32_t on) {
    P_TAG *const tag = (P_TAG *)packet;
    tag->count = 2;
    uint64_t *const items = (uint64_t *)(tag + 1);
    items[0] = kMaskBitOn - 1 + (on ? 1 : 0);
    items[1] = 0;
}

} // extern "C"
