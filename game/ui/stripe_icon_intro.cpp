// Stripe boxes, icon sprites and intro items (see the header): the wire frame
// that draws itself in four phases, the framed picture panel that uploads
// and cross-fades its pictures, and the 288 x 288 title picture of 18 blocks
// that fades or folds into view.
#include "game/ui/stripe_icon_intro.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/ui/prim2d.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

namespace {

// Steps three kinds of pooled menu element, one call per element a frame, each driven by a state
// and a counter in its record. Icon sprites and intro items name a stripe box by index and step it
// themselves; its result of 1 lets them leave their waiting state. Sprites, tiles and triangles
// are built at the shared prim_cursor, and the cursor each call returns must be stored back before
// the next one is built. An icon's picture is uploaded only after its sheet pointer is set and its
// bounds are checked, so set_icon_sheets has to come first.
constexpr int32_t kFull = 256;           // a whole line
constexpr int32_t kStripeSteps = 6;      // steps 0..6 of a phase: 7 frames
constexpr int32_t kStripeGrey = 8;
constexpr int32_t kPanelSlot = 1, kPictureSlot = 0;
constexpr int32_t kAsStored = 128;
constexpr int32_t kSectorBytes = 2048;

bool InPool(int32_t n, int32_t count) { return n >= 0 && n < count; }

// ---- stripe box ---------------------------------------------------------------------------------------------------

struct Corner {
    int32_t x, y;
};

// The six lines by phase: {from, to} corners.
constexpr uint8_t kStripeLines[6][3] = {
    {1, 2, 0}, {1, 1, 3}, {2, 0, 1}, {2, 3, 2}, {3, 1, 2}, {4, 0, 3},
};

// Lines of earlier phases are whole, those of the current phase partial, later ones of length 0.
// Phase 1 draws the left side upwards and the right side downwards, phase 2 the top rightwards and
// the bottom leftwards, phases 3 and 4 one diagonal each. Step 3 gives 3 x 256 / 6 = 128, half a
// line.
void DrawStripe(const stripe_box &b, int32_t state, int32_t step) {
    // The far corners are the last pixels inside the box: x 10 with width 20 ends at 29.
    const Corner c[4] = {{b.x, b.y},
                         {b.x + b.width - 1, b.y},
                         {b.x, b.y + b.height - 1},
                         {b.x + b.width - 1, b.y + b.height - 1}};
    for (const uint8_t *l : kStripeLines) {
        int32_t n = 0;
        if (state == 5 || l[0] < state) n = kFull;
        else if (l[0] == state) n = step * kFull / kStripeSteps;
        const Corner &a = c[l[1]], &e = c[l[2]];
        add_partial_line(prim2d_slot(0), a.x, a.y, e.x, e.y, n, 1, kStripeGrey, kStripeGrey, kStripeGrey, -1);
    }
}

// ---- pictures -----------------------------------------------------------------------------------------------------

uint32_t U32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
int32_t I16(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

constexpr uint32_t kTimHasClut = 8;

// One dark panel tile into slot 1.
void DarkTile(int32_t x, int32_t y, int32_t w, int32_t h) {
    prim_cursor = (uint8_t *)add_tile(prim2d_slot(kPanelSlot), prim_cursor, x, y, w, h, kStripeGrey, kStripeGrey,
                                      kStripeGrey);
}

// The panel's picture with its own page into slot 0.
void Picture(const icon_sprite &s, int32_t semi, int32_t brightness) {
    prim_cursor = (uint8_t *)add_sprite_page(prim2d_slot(kPictureSlot), prim_cursor, s.x, s.y, s.width, s.height,
                                             s.u, s.v, s.tpage, s.clut, semi, brightness);
}

// Picture `picture` of the sprite's series, when it lies inside its sheet.
void UploadIcon(const icon_sprite &s) {
    if (!s.pictures || s.picture < 0) return;
    const size_t slot = (size_t)s.sectors * kSectorBytes;
    const size_t at = (size_t)s.picture * slot;
    // With 8 sectors a picture takes 16384 bytes, so picture 2 ends exactly at 49152 and passes,
    // while picture 3 is refused. A sector count of 0 uploads nothing.
    if (slot == 0 || at + slot > ICON_SHEET_BYTES || !picture_fits(s.pictures + at, slot)) return;
    load_tex_image(s.pictures + at);
}

// ---- intro item ---------------------------------------------------------------------------------------------------

constexpr int32_t kBlocks = 18, kBlockColumns = 6, kTextureColumns = 9;
constexpr int32_t kBlockWidth = 48, kBlockHeight = 96, kCellWidth = 24, kCellHeight = 48;
constexpr int32_t kIntroFrames = 30;
constexpr int32_t k8Bit = 0x80;           // page word: 8-bit CLUT texture

struct Block {
    int32_t x, y, page, u, v, clut;
};

// The blocks lie 6 x 3 on screen but 9 x 2 in the texture, and each pair shares a colour table
// row. Block 10 is drawn at column 4, row 1 (x + 192, y + 96) and read from column 1, row 1 (24
// words right, 96 lines down). The page comes from the block's top left corner, so a block must
// not cross a 256-line page boundary.
Block BlockOf(const intro_item &it, int32_t i) {
    const int32_t wx = it.texture_x + kCellWidth * (i % kTextureColumns);
    const int32_t vy = kBlockHeight * (i / kTextureColumns) + it.texture_y;
    Block b;
    b.x = it.x + kBlockWidth * (i % kBlockColumns);
    b.y = it.y + kBlockHeight * (i / kBlockColumns);
    b.page = (wx >> 6 & 15) | (vy >> 4 & 0x10) | k8Bit;
    b.u = (wx & 63) * 2;               // two texels a VRAM word
    b.v = vy & 255;
    b.clut = GetClut(it.clut_x, it.clut_row + i / 2);
    return b;
}

void IntroSprites(const intro_item &it, int32_t brightness) {
    P_TAG *const slot = prim2d_slot(INTRO_SLOT);
    // 0x65 draws the texels unmodulated and 0x64 scales them by the colour, where 128 is neutral;
    // the colour is therefore passed as 0 for the stored brightness.
    const int32_t code = brightness == kAsStored ? 0x65 : 0x64;
    for (int32_t i = 0; i < kBlocks; ++i) {
        const Block b = BlockOf(it, i);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t dx = kCellWidth * (k & 1), dy = kCellHeight * (k >> 1);
            prim_cursor = (uint8_t *)prim2d_sprite(slot, prim_cursor, code, b.x + dx, b.y + dy, kCellWidth,
                                                   kCellHeight, b.u + dx, b.v + dy, b.clut, brightness == kAsStored ? 0 : brightness);
        }
        // An ordering table slot is drawn last added first, so the page word goes in after the
        // block's four sprites to take effect before them.
        prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, b.page);
    }
}

// Brightness of fade step c of 30 (c x 128 / 30).
int32_t IntroLevel(int32_t c) { return (int32_t)(((int64_t)c * 293203100800LL) >> 36); }

} // namespace

extern "C" {

// Walks the image front to back and compares each part with the room still left, by subtraction,
// so that a huge length cannot wrap the sum. A 64 x 256 pixel block without colour table needs 8 +
// 12 + 32768 = 32788 bytes.
int32_t picture_fits(const uint8_t *image, size_t room) {
    if (!image || room < 8) return 0;
    size_t at = 8;
    if (U32(image + 4) & kTimHasClut) {
        if (room - at < 12) return 0;
        const uint32_t length = U32(image + at);
        // The length counts its own 12-byte block header; keeping it within the rest of the room
        // also keeps the later room - at from going below zero.
        if (length < 12 || length > room - at) return 0;
        at += length;
    }
    if (room - at < 12) return 0;
    const int32_t w = I16(image + at + 8), h = I16(image + at + 10);
    // An empty pixel block has no data to lie outside the room.
    if (w <= 0 || h <= 0) return 1;
    return (uint64_t)w * (uint64_t)h * 2 <= room - at - 12 ? 1 : 0;
}

void set_icon_sheets(uint8_t *sheets) {
    // Bounded by the pool size and the count in use; null sheets clear the pointers, which makes
    // the upload step do nothing.
    for (int32_t k = 0; k < ICON_SPRITE_POOL && k < icon_sprite_count; ++k)
        icon_sprite_pool[k].pictures = sheets ? sheets + (size_t)k * ICON_SHEET_BYTES : nullptr;
}

// State 0 only arms the box and draws nothing. The four phases then take 7 frames each, so the
// 29th call draws the last step and already returns 1. State 8 stays undrawn until restart is
// nonzero.
int32_t update_stripe_box(int32_t n) {
    if (!InPool(n, stripe_box_count)) return 0;
    stripe_box &b = stripe_box_pool[n];
    switch (b.state) {
    case 0:
        b.state = 1;
        b.step = 0;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        DrawStripe(b, b.state, b.step);
        if (++b.step > kStripeSteps) {
            b.step = 0;
            ++b.state;
        }
        break;
    case 5:
        DrawStripe(b, 5, 0);
        break;
    case 8:
        if (b.restart) {
            b.state = 1;
            b.step = 0;
        }
        break;
    default:
        DrawStripe(b, 0, 0);   // lines of no length
        break;
    }
    return b.state == 5 ? 1 : 0;
}

// A new panel runs 254, 252, 251 (its box draws itself), 255 (flash), then 0, 1 and 2 for the
// picture. State 250 re-enters an existing panel through 249 and 255 without rebuilding the box.
// State 253 draws nothing and stays.
int32_t update_icon_sprite(int32_t n) {
    if (!InPool(n, icon_sprite_count)) return 0;
    icon_sprite &s = icon_sprite_pool[n];
    const int32_t c = s.counter;
    switch (s.state) {
    case 254:
        s.counter = 0;
        s.picture = 0;
        s.state = 252;
        break;
    case 252:
        init_stripe_box(s.stripe, s.x, s.y, s.width, s.height, 0, 0);
        s.state = 251;
        break;
    case 251:
        if (update_stripe_box(s.stripe) == 1) s.state = 255;
        break;
    case 255: {
        update_stripe_box(s.stripe);
        // The semi-transparent tile brightens over 11 frames, from 0 through 62 at c = 5 to 124 at
        // c = 10.
        const int32_t level = (int32_t)(((int64_t)c * 426060755788LL) >> 35);   // c x 12.4
        prim_cursor = (uint8_t *)add_tile_semi(prim2d_slot(kPanelSlot), prim_cursor, s.x, s.y, s.width, s.height,
                                               level, level, level);
        if (c >= 10) {
            s.state = 0;
            s.counter = 0;
        } else {
            s.counter = (uint8_t)(c + 1);
        }
        break;
    }
    case 0:
        if (c <= 2) {
            DarkTile(s.x, s.y, s.width, s.height);
            // The upload falls on the middle of the three dark frames, so the texture is not on
            // display while it is being replaced.
            if (c == 1) UploadIcon(s);
        } else {
            Picture(s, 0, kAsStored);
        }
        if (c >= 20) {
            s.state = 1;
            s.counter = 0;
        } else {
            s.counter = (uint8_t)(c + 1);
        }
        break;
    case 1:
        // The new picture rises by c over the old one sinking by 2c.
        Picture(s, 1, c);
        // The counter runs 0, 8 .. 120, 16 frames in which this brightness falls from 255 to 16;
        // the cap keeps the first value, 256, within a byte. Being added second to the same slot,
        // this opaque copy is drawn first, beneath the semi-transparent one.
        Picture(s, 0, kFull - 2 * c > 255 ? 255 : kFull - 2 * c);
        if (c + 8 >= 128) {
            s.state = 2;
            s.counter = 0;
        } else {
            s.counter = (uint8_t)(c + 8);
        }
        break;
    case 250:
        s.counter = 0;
        s.state = 249;
        break;
    case 249:
        update_stripe_box(s.stripe);
        // Holds the finished box alone for 20 frames, counter 0 to 19.
        if (c + 1 >= 20) {
            s.state = 255;
            s.counter = 0;
        } else {
            s.counter = (uint8_t)(c + 1);
        }
        break;
    case 253:
        break;
    default:
        Picture(s, 0, kAsStored);
        DarkTile(s.x, s.y, s.width, s.height);
        // A picture rests for hold + 1 frames, then the index wraps: with three pictures, 2 is
        // followed by 0. A single picture stays here and is not uploaded again.
        if (c < s.hold) {
            s.counter = (uint8_t)(c + 1);
        } else if (s.picture_count > 1) {
            s.picture = (int8_t)((s.picture + 1) % s.picture_count);
            s.state = 0;
            s.counter = 0;
        }
        break;
    }
    return s.state < 128 ? 1 : 0;
}

void draw_intro_fade(int32_t n, int32_t brightness) {
    if (!InPool(n, intro_item_count)) return;
    IntroSprites(intro_item_pool[n], brightness);
}

void draw_intro_tiles(int32_t n, int32_t mode, int32_t wave, int32_t semi) {
    if (!InPool(n, intro_item_count)) return;
    const intro_item &it = intro_item_pool[n];
    if (mode == 0) {
        IntroSprites(it, kAsStored);
        return;
    }
    if (mode != 1) return;
    // Every other cell edge is lifted by d: the picture folds like a fan.
    const int32_t d = -12 * wave / 128;
    P_TAG *const slot = prim2d_slot(INTRO_SLOT);
    for (int32_t i = 0; i < kBlocks; ++i) {
        const Block b = BlockOf(it, i);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t dx = kCellWidth * (k & 1), dy = kCellHeight * (k >> 1);
            const int32_t x0 = b.x + dx, x1 = x0 + kCellWidth, y0 = b.y + dy, y1 = y0 + kCellHeight;
            // The last texel is inclusive, which keeps a cell starting at v = 208 at 255, within
            // the byte range.
            const int32_t u0 = b.u + dx, u1 = u0 + kCellWidth - 1, v0 = b.v + dy, v1 = v0 + kCellHeight - 1;
            // Only the edge in the middle of a block is lifted. Both cells beside it use the same
            // d, and the outer edges stay at 0, so neighbouring cells and blocks meet without
            // gaps.
            const int32_t left = (k & 1) ? d : 0, right = (k & 1) ? 0 : d;
            const int32_t xa[3] = {x0, x1, x0}, ya[3] = {y0 + left, y0 + right, y1 + left};
            const int32_t ua[3] = {u0, u1, u0}, va[3] = {v0, v0, v1};
            prim_cursor = (uint8_t *)draw_poly_ft3(slot, prim_cursor, xa, ya, ua, va, b.page, b.clut, semi, kAsStored);
            const int32_t xb[3] = {x1, x0, x1}, yb[3] = {y0 + right, y1 + left, y1 + right};
            const int32_t ub[3] = {u1, u0, u1}, vb[3] = {v0, v1, v1};
            prim_cursor = (uint8_t *)draw_poly_ft3(slot, prim_cursor, xb, yb, ub, vb, b.page, b.clut, semi, kAsStored);
        }
    }
}

// Waiting in -1 ends with the box, then 0 leads through fade-in 1 to rest in 2. Nothing in here
// enters 3 (unfold, ending in 5) or 6 (fade-out, ending in 7); the caller's side has to set them.
int32_t update_intro_item(int32_t n) {
    if (!InPool(n, intro_item_count)) return 0;
    intro_item &it = intro_item_pool[n];
    const int32_t c = it.counter;
    // Moves on after counter 30 has been drawn, so a phase lasts 31 frames and shows both its
    // first and its final value.
    auto advance = [&](int32_t next) {
        if (c >= kIntroFrames) {
            it.state = (int8_t)next;
            it.counter = 0;
        } else {
            it.counter = (uint8_t)(c + 1);
        }
    };
    switch (it.state) {
    case -1:
        if (update_stripe_box(it.stripe) == 1) it.state = 0;
        return 0;
    case 0:
        it.counter = 0;
        it.state = 1;
        return 1;
    case 1:
        // Levels run 0, 64 at c = 15 and 128 at c = 30, the brightness of the resting state, so
        // the change to state 2 does not show.
        draw_intro_fade(n, IntroLevel(c));
        advance(2);
        return 1;
    case 3:
        // 1024 is a quarter turn of rcos, whose 4096 stands for 1: the wave falls from 128 at c =
        // 0 to 0 at c = 30, and the picture ends flat.
        draw_intro_tiles(n, 1, rcos(c * 1024 / kIntroFrames) / 32, 0);
        advance(5);
        return 1;
    case 5:
        return 0;
    case 6:
        draw_intro_fade(n, IntroLevel(kIntroFrames - c));
        advance(7);
        return 1;
    case 7:
        // The blocks are still drawn, in black, so what lies behind them stays covered.
        draw_intro_fade(n, 0);
        return 1;
    default:
        draw_intro_fade(n, kAsStored);
        return 2;
    }
}

} // extern "C"
