// The afterimage (see the header): four pieces that copy the frame half shown
// on the previous frame, out of VRAM as a 15-bit texture, over the half being
// built. On a widened frame the pieces become quads stretched by the squeeze
// factor so that they still cover the whole picture.
#include "game/ui/afterimage.h"

#include <math.h>

#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/ui/prim2d.h"
#include "game/widescreen.h"
#include "platform/sdl3_widescreen.h"

extern "C" {
AfterimageParams afterimage_params;
int32_t afterimage_toggle;
}

namespace {

constexpr uint8_t kDefaultTint = 144;
constexpr uint8_t kCodeSprite = 0x64;
constexpr uint8_t kCodeTexturedQuad = 0x2C;
constexpr uint8_t kUnshaded = 1;
constexpr uint8_t kSemi = 2;
constexpr uint32_t kDrawModeWord = 0xE1000300;  // 15-bit direct texture, dithering on
constexpr uint16_t kPage15Bit = 0x100;
constexpr int32_t kCentreX = 160;
constexpr int32_t kPieces = 4;

struct Piece {
    int16_t x, y, w, h;
};
struct Source {
    int16_t u, v, page_x, page_y;   // VRAM pixels
};
struct Layout {
    Piece pieces[kPieces];
    Source sources[2][kPieces];     // by the half being built
};

// By region_id: the 512-line and the 480-line layout. Building half 0 shows
// the picture of half 1 and the other way round.
constexpr Layout kLayouts[2] = {
    {{{0, 0, 256, 0}, {0, 0, 256, 256}, {256, 0, 64, 0}, {256, 0, 64, 256}},
     {{{0, 256, 0, 0}, {0, 0, 0, 256}, {0, 256, 256, 0}, {0, 0, 256, 256}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 256, 0}, {0, 0, 256, 0}}}},
    {{{0, 0, 256, 16}, {0, 16, 256, 224}, {256, 0, 64, 16}, {256, 16, 64, 224}},
     {{{0, 240, 0, 0}, {0, 0, 0, 256}, {0, 240, 256, 0}, {0, 0, 256, 256}},
      {{0, 0, 0, 0}, {0, 16, 0, 0}, {0, 0, 256, 0}, {0, 16, 256, 0}}}},
};

void Link(P_TAG *entry, void *packet) {
    P_TAG *const p = (P_TAG *)packet;
    p->next = entry->next;
    entry->next = (uint64_t)(uintptr_t)p;
}

// The page word of a source: blend mode, page x and y (the y's third bit for
// a 1024-line VRAM).
uint16_t PageWord(const Source &s, int32_t blend_mode) {
    return (uint16_t)(((blend_mode * 32) & 0x60) | ((s.page_x >> 6) & 15) | ((s.page_y >> 4) & 0x10) |
                      ((s.page_y * 4) & 0x800));
}

// A screen column stretched about the centre by the squeeze factor, rounded
// half away from zero.
int32_t Widen(int32_t x, float squeeze) {
    return (int32_t)lround((double)(x - kCentreX) / (double)squeeze) + kCentreX;
}

} // namespace

extern "C" {

void init_sync_state(void) {
    afterimage_params = AfterimageParams{};
    afterimage_params.tint[0] = afterimage_params.tint[1] = afterimage_params.tint[2] = kDefaultTint;
    afterimage_params.semi_transparent = 1;
}

void set_movie_params(int32_t blend_mode, int32_t r, int32_t g, int32_t b) {
    afterimage_params.blend_mode = blend_mode;
    afterimage_params.tint[0] = (uint8_t)r;
    afterimage_params.tint[1] = (uint8_t)g;
    afterimage_params.tint[2] = (uint8_t)b;
}

void set_movie_flag(int32_t shown) { afterimage_params.shown = shown; }

void draw_afterimage(int32_t half, int32_t unshaded, const uint8_t tint[3], int32_t blend_mode,
                     int32_t semi_transparent) {
    const Layout &layout = kLayouts[region_id == 1 ? 1 : 0];
    const Source *const sources = layout.sources[half & 1];
    P_TAG *const entry = &cur_frame->ot[0][0];
    const uint8_t bits = (uint8_t)((unshaded ? kUnshaded : 0) | (semi_transparent ? kSemi : 0));
    const bool widened = widescreen_frame_active() != 0;
    const float squeeze = widened ? Nubo_VideoGetWidescreenSqueeze() : 1.0f;
    constexpr size_t kSpriteBytes = PRIM_SLOT_TILE, kQuadBytes = sizeof(POLY_FT4);

    for (int32_t i = 0; i < kPieces; ++i) {
        const Piece &piece = layout.pieces[i];
        const Source &source = sources[i];
        const uint16_t page = PageWord(source, blend_mode);
        const int32_t u = source.u & 255, v = source.v & 255;
        const bool quad = widened && piece.w > 0 && piece.h > 0 && squeeze > 0.0f;
        const size_t bytes = (quad ? kQuadBytes : kSpriteBytes) + PRIM_SLOT_PAGE + PRIM_SLOT_MODE;
        uint8_t *const p = (uint8_t *)prim_alloc(bytes);
        if (!p) return;
        if (quad) {
            POLY_FT4 *const q = (POLY_FT4 *)p;
            setlen(q, 9);
            setRGB0(q, tint[0], tint[1], tint[2]);
            q->code = (uint8_t)(kCodeTexturedQuad | bits);
            const int32_t x0 = Widen(piece.x, squeeze), x1 = Widen(piece.x + piece.w, squeeze);
            const int32_t y0 = piece.y, y1 = piece.y + piece.h;
            setXY4(q, x0, y0, x1, y0, x0, y1, x1, y1);
            const int32_t u1 = u + piece.w - 1, v1 = v + piece.h - 1;
            setUV4(q, u, v, u1, v, u, v1, u1, v1);
            q->clut = 0;
            q->tpage = (uint16_t)(page | kPage15Bit);
            q->pad1 = q->pad2 = 0;
            Link(entry, q);
        } else {
            SPRT *const s = (SPRT *)p;
            setlen(s, 4);
            setRGB0(s, tint[0], tint[1], tint[2]);
            s->code = (uint8_t)(kCodeSprite | bits);
            setXY0(s, piece.x, piece.y);
            setUV0(s, u, v);
            s->clut = 0;
            setWH(s, piece.w, piece.h);
            Link(entry, s);
        }
        uint8_t *const mode = p + (quad ? kQuadBytes : kSpriteBytes);
        prim2d_page(entry, mode, kDrawModeWord | page);
        uint8_t *const mask = mode + PRIM_SLOT_PAGE;
        init_mask_packet(mask, 0);
        Link(entry, mask);
    }
}

void draw_afterimage_if_shown(void) {
    const AfterimageParams &a = afterimage_params;
    if (a.shown)
        draw_afterimage((int32_t)frame_half, a.unshaded, a.tint, a.blend_mode, a.semi_transparent);
}

void replay_afterimage_toggle(void) {
    if (pad_records[0].pressed & PAD_TRIANGLE) {
        afterimage_toggle ^= 1;
        afterimage_params.shown = afterimage_toggle;
    }
    draw_afterimage_if_shown();
}

} // extern "C"
