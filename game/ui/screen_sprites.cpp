// The screens' larger 2D drawers (see the header). Every packet takes its
// room through the frame's primitive-area guard; a drawer whose packets do
// not fit draws nothing more.
#include "game/ui/screen_sprites.h"

#include <stdio.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/render3d/lit_model.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"

namespace {

// Turns positions, grey levels and table rows into GP0 packets for the screens' larger pictures,
// with no drawing done at call time. Packet takes the room and links each packet directly after
// its ordering-table entry, so packets of one entry run in the reverse of the order they were
// added. That is why a page, mask or area word is added after the sprites it must affect. Sprite,
// PageSprite and OneWord report a full primitive area, and the drawers stop there. Two drawers
// compute on the GTE and draw_tall_image moves its projection centre, which leaves those registers
// changed.
enum : uint32_t {
    GTE_IR0 = 8, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11, GTE_RFC = 21, GTE_GFC = 22, GTE_BFC = 23,
    GTE_GPF = 0x198003D, GTE_INTPL = 0x980011,
    NOP_WORD = 0x005A4D50,
    CODE_TILE = 0x60, CODE_SPRITE_RAW = 0x65, CODE_SPRITE_SEMI = 0x66,
    ICON_PAGE = 0xE100023E, SPARKLE_PAGE = 0xE100022A,
    TALL_PAGE_UPPER = 0xE1000307, TALL_PAGE_LOWER = 0xE1000317,
    MASK_PLAIN = 0xE6000000, MASK_SET = 0xE6000001,
};

int32_t Clamp255(int32_t a) { return a < 0 ? 0 : a > 255 ? 255 : a; }
uint32_t Grey(int32_t a) { return (uint32_t)a | (uint32_t)a << 8 | (uint32_t)a << 16; }
bool Japanese() { return region_id == 1; }

P_TAG *Entry(int32_t entry) { return ot_entry(cur_ot, OT_ENTRIES, entry); }
P_TAG *FirstTableEntry(int32_t entry) { return ot_entry(cur_frame->ot[0], OT_ENTRIES, entry); }

// A packet of `words` GP0 words at prim_cursor linked after `e`; null when
// the primitive area is full.
uint32_t *Packet(P_TAG *e, uint32_t words) {
    // The tag and its words are taken in one request, so a refusal leaves the entry's chain
    // untouched. The caller has to fill every word, since the packet is already linked on return.
    void *at = prim_alloc(sizeof(P_TAG) + 4u * words);
    if (!at) return nullptr;
    P_TAG *tag = (P_TAG *)at;
    tag->count = words;
    // The new packet takes over the entry's old successor before the entry points at it; swapping
    // these two lines would lose the rest of the chain.
    tag->next = e->next;
    e->next = (uint64_t)(uintptr_t)tag;
    return (uint32_t *)(tag + 1);
}

// Narrowing to 16 bits first keeps a negative x from spreading its sign into y: (0, -1) packs to
// 0xFFFF0000.
uint32_t Xy(int32_t x, int32_t y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; }

// A sprite at prim_cursor (code 0x64 family, colour word given) after e.
bool Sprite(P_TAG *e, uint32_t colour_word, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
            uint32_t clut) {
    uint32_t *p = Packet(e, 4);
    if (!p) return false;
    p[0] = colour_word;
    p[1] = Xy(x, y);
    p[2] = (uint32_t)(u & 0xFF) | (uint32_t)(v & 0xFF) << 8 | clut << 16;
    p[3] = Xy(w, h);
    return true;
}

// A sprite with its own page word and the no-op word before it (6 words).
bool PageSprite(P_TAG *e, uint32_t page, uint32_t colour_word, int32_t x, int32_t y, int32_t u, int32_t v, int32_t w,
                int32_t h) {
    // No palette goes into the texture word, as the pages used with this are direct-colour ones.
    // The page travels in the same packet, so nothing linked later can come between it and its
    // sprite.
    uint32_t *p = Packet(e, 6);
    if (!p) return false;
    p[0] = page;
    p[1] = NOP_WORD;
    p[2] = colour_word;
    p[3] = Xy(x, y);
    p[4] = (uint32_t)(u & 0xFF) | (uint32_t)(v & 0xFF) << 8;
    p[5] = Xy(w, h);
    return true;
}

bool OneWord(P_TAG *e, uint32_t word) {
    uint32_t *p = Packet(e, 1);
    if (p) p[0] = word;
    return p != nullptr;
}

void AreaAndOffset(P_TAG *e, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Both packets are allocated before either is linked, so an area is never set without its
    // offset. As they are added last, they apply to the packets already at the entry.
    DR_AREA *area = (DR_AREA *)prim_alloc(sizeof(DR_AREA));
    DR_OFFSET *offset = area ? (DR_OFFSET *)prim_alloc(sizeof(DR_OFFSET)) : nullptr;
    if (!offset) return;
    RECT r;
    setRECT(&r, x, y, w, h);
    SetDrawArea(area, &r);
    const uint16_t at[2] = {(uint16_t)x, (uint16_t)y};
    SetDrawOffset(offset, at);
    AddPrim(e, area);
    AddPrim(e, offset);
}

void Icon(int32_t n, int32_t b, int32_t y) {
    if (n < 0 || n >= RACE_ICONS) return;
    P_TAG *e = FirstTableEntry(0);
    if (!Sprite(e, (uint32_t)CODE_SPRITE_SEMI << 24 | Grey(b & 0xFF), 148, y, 24, 16, 112 + 24 * n, 172,
                race_icon_cluts[n]))
        return;
    // Added after the sprite so that it runs first and selects the icon's texture page.
    OneWord(e, ICON_PAGE);
}

} // namespace

extern "C" {

const uint16_t race_icon_cluts[RACE_ICONS] = {32634, 32635, 32696, 32697, 32699, 32698};
// Indexed by track number less one, giving a row of track_title_rows: track 1 shows row 23 and
// track 16 row 0.
const int32_t music_track_order[MUSIC_TRACKS] = {23, 14, 11, 20, 18, 12, 22, 16, 21, 19, 17, 13, 15, 24, 25, 0};
const int16_t tick_mark_x[TICK_MARKS] = {46, 80, 88, 96, 130, 164, 172, 180, 214, 242, 270};
const uint8_t music_panel_pieces[4][4] = {{48, 212, 8, 12}, {56, 212, 8, 12}, {64, 212, 12, 12}, {76, 212, 6, 12}};

int32_t music_panel_counter;

void draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f) {
    if (a == 0 || w == 0) return;
    // The width on the GTE: IR1 = (IR0 x IR1) >> 12.
    Nubo_GteWriteData(GTE_IR0, (uint32_t)w);
    // The two factors can sit in either register, and with f = 2048 a w of 200 gives 100. The
    // result is read back as a signed 16-bit value.
    Nubo_GteWriteData(GTE_IR1, (uint32_t)f);
    Nubo_GteWriteData(GTE_IR2, 0);
    Nubo_GteWriteData(GTE_IR3, 0);
    Nubo_GteCommand(GTE_GPF);
    const int32_t width = (int16_t)Nubo_GteReadData(GTE_IR1);
    const int32_t c = Clamp255(a);
    prim_cursor = (uint8_t *)add_tile_semi(Entry(1), prim_cursor, (int16_t)(position & 0xFFFF),
                                           (int16_t)(position >> 16), width, 2, c, c, c);
}

void draw_opening_sprite(int32_t a, int32_t n) {
    if (a == 0 || n < 0 || n >= OPENING_ROWS) return;
    // A row is three words: x and y, then width and height, then u, v and the palette in the upper
    // half. Only the position is sign-extended. No page word is added, so the sprite uses the page
    // in force when it is drawn.
    const uint32_t *row = opening_sprite_rows[Japanese() ? 1 : 0][n];
    Sprite(Entry(1), (uint32_t)CODE_SPRITE_SEMI << 24 | Grey(Clamp255(a)), (int16_t)(row[0] & 0xFFFF),
           (int16_t)(row[0] >> 16), (int32_t)(row[1] & 0xFFFF), (int32_t)(row[1] >> 16), (int32_t)(row[2] & 0xFF),
           (int32_t)(row[2] >> 8 & 0xFF), row[2] >> 16);
}

void draw_race_icon(int32_t n, int32_t b) { Icon(n, b, 120); }
void draw_race_icon_low(int32_t n, int32_t b) { Icon(n, b, Japanese() ? 120 : 128); }

void draw_music_panel(int32_t a, char *buffer) {
    const int32_t track = SoundRecord.track_number;
    if (track > MUSIC_TRACKS) return;
    auto piece = [](int k) {
        UvRecord uv = {music_panel_pieces[k][0], music_panel_pieces[k][1], music_panel_pieces[k][2],
                       music_panel_pieces[k][3]};
        return uv;
    };
    UvRecord uv = piece(0);
    add_label_sprite(&uv, 60, 200, a);
    uv = piece(1);
    add_label_sprite(&uv, 252, 200, a);
    uv = piece(2);
    add_label_sprite(&uv, 76, 200, a);
    // The caller's buffer needs four bytes; two digits and the terminator use three of them.
    snprintf(buffer, 4, "%02d", (int)(track < 0 ? 0 : track));   // 0..16 here
    draw_text12(90, 200, buffer, a, 0);
    uv = piece(3);
    add_label_sprite(&uv, 108, 200, a);
    if (track < 1) {
        draw_text12(120, 200, "RANDOM PLAY", a, 0);
        return;
    }
    // The title rows are fixed 32-byte fields, so a terminated copy is made for the text drawer.
    // Here track is 1 to 16, which keeps the order table's index within 0 to 15.
    char title[TRACK_TITLE_BYTES + 1];
    memcpy(title, track_title_rows[music_track_order[track - 1]], TRACK_TITLE_BYTES);
    title[TRACK_TITLE_BYTES] = 0;
    draw_text12(120, 200, title, a, 0);
}

void *draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n) {
    // An emblem outside the table hands packet back unchanged, so a caller can store the result in
    // prim_cursor either way.
    if (n < 0 || n >= MAKER_EMBLEMS) return packet;
    // Eight emblems of 32 texels fill the 256-texel page width, and adding 64 to a palette number
    // moves one VRAM line down.
    return add_sprite_page(entry, packet, x, y, 32, 64, 32 * n, 192, 154, 14376 + 64 * n, 0, 128);
}

void draw_backdrop_image(int32_t n) {
    if (n < 0 || n >= BACKDROP_IMAGES) return;
    uint32_t *p = Packet(Entry(1), 9);
    if (!p) return;
    // Two images of 128 lines share a page: even n starts at v 0, odd n at 128. Image 3 gives v
    // 128 to 255 on page column 6, and image 21 reaches column 15. The quad is 256 lines high, so
    // each image is stretched to double height.
    const uint32_t v0 = (uint32_t)(128 * n) & 0xFF, v1 = (v0 + 127) & 0xFF;
    const uint32_t page = (uint32_t)((n / 2 + 5) & 15) | 0x10;
    p[0] = 0x2D000000u | 0x808080u;
    p[1] = Xy(32, 112);
    p[2] = 0 | v0 << 8 | 0x1BD6u << 16;
    p[3] = Xy(288, 112);
    // A textured quad carries its palette with the first corner and its page with the second; the
    // upper halves of the later texture words stay unused.
    p[4] = 255 | v0 << 8 | page << 16;
    p[5] = Xy(32, 368);
    p[6] = 0 | v1 << 8;
    p[7] = Xy(288, 368);
    p[8] = 255 | v1 << 8;
}

void draw_sparkle_cells(int32_t a, int32_t counter) {
    const int32_t b = counter;
    // The level goes into the three colour bytes without a clamp, so a must be within 0 to 255 or
    // it would disturb the neighbouring bytes.
    const uint32_t colour = (uint32_t)CODE_SPRITE_SEMI << 24 | (uint32_t)a | (uint32_t)a << 8 | (uint32_t)a << 16;
    P_TAG *e = Entry(0);
    const int32_t left = Japanese() ? 168 : 172;
    for (int32_t i = 0; i < 15; i++) {
        const int32_t r = i / 5, c = i % 5;
        // Each cell runs five counts ahead of the one before and changes picture every four
        // counts. With counter 0, cell 2 gives 11 >> 2 = 2, hence u 32. Step 15 shows the first
        // picture again, so the cycle lasts 64 counts.
        const int32_t f = ((b + 1 + 5 * i) >> 2) & 15;
        if (!Sprite(e, colour, left + 26 * c, 176 + 48 * r, 16, 24, f == 15 ? 0 : 16 * f, 0, 0x2F2A)) return;
    }
    OneWord(e, SPARKLE_PAGE);
}

void draw_sparkle_strip(int32_t a, int16_t *record) {
    if (!record) return;
    const int32_t counter = record[7];
    // The old value is drawn and the next one stored. When the halfword wraps, the animation
    // carries on evenly, because 65536 is a multiple of its 64-count cycle.
    record[7] = (int16_t)(counter + 1);
    draw_sparkle_cells(a, counter);
}

void draw_split_logo(int32_t a, int32_t b) {
    if (a == 0) return;
    // d = (16 x b) >> 12 by the GTE's interpolation towards a far red of 16.
    Nubo_GteWriteControl(GTE_RFC, 16);
    Nubo_GteWriteControl(GTE_GFC, 0);
    Nubo_GteWriteControl(GTE_BFC, 0);
    Nubo_GteWriteData(GTE_IR0, (uint32_t)b);
    Nubo_GteWriteData(GTE_IR1, 0);
    Nubo_GteWriteData(GTE_IR2, 0);
    Nubo_GteWriteData(GTE_IR3, 0);
    Nubo_GteCommand(GTE_INTPL);
    const int32_t d = (int16_t)Nubo_GteReadData(GTE_IR1);
    // b = 0 gives d = 0 and b = 4096 gives d = 16. The far colour stays set afterwards, so later
    // GTE work that uses it must load its own.
    const uint32_t colour = (uint32_t)CODE_SPRITE_SEMI << 24 | Grey(Clamp255(a));
    const struct {
        // The u = 0 row moves down and mostly left, the u = 32 row up and mostly right, while
        // neighbours in a row part by 2d. At d = 16 the first row stands at x 64, 128 and 192, the
        // second at 96, 160 and 224.
        int32_t u, x, y;
    } parts[6] = {{0, 112 - 3 * d, 136 + d}, {0, 144 - d, 136 + d},  {0, 176 + d, 136 + d},
                  {32, 112 - d, 136 - d},    {32, 144 + d, 136 - d}, {32, 176 + 3 * d, 136 - d}};
    for (const auto &s : parts)
        if (!Sprite(Entry(1), colour, s.x, s.y, 32, 108, s.u, 0, 0x1BA4)) return;
}

void draw_tick_marks(int32_t flags, int32_t t) {
    // Negating t makes the texture window step back one texel every eight counts, so the pattern
    // appears to move right. t = 0 gives u 208, 1 to 8 give 211, and 9 gives 210.
    const int32_t u = 208 + (((-t) >> 3) & 3);
    for (int32_t k = 0; k < TICK_MARKS; k++)
        if (flags >> k & 1)
            if (!Sprite(Entry(1), (uint32_t)CODE_SPRITE_RAW << 24 | 0x808080u, tick_mark_x[k], 168, 4, 16, u, 240,
                        0x1BA4))
                return;
}

void draw_wrap_strip(const int16_t rect[4], int32_t a, int32_t entry) {
    P_TAG *e = Entry(entry);
    // Added before the pieces, so it runs after them and later drawing at this entry leaves the
    // mask bit clear again.
    if (!OneWord(e, MASK_PLAIN)) return;
    const int32_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    const uint32_t colour = (uint32_t)CODE_SPRITE_SEMI << 24 | Grey(Clamp255(a));
    if (h > 0 && w > 0) {
        for (int32_t y0 = y, lines = h; lines > 0;) {
            // A band ends at the next multiple of 256 lines, where the texture page changes: y 200
            // with h 100 gives bands of 56 and 44 lines.
            const int32_t band = lines < 256 - (y0 & 255) ? lines : 256 - (y0 & 255);
            for (int32_t x0 = x, columns = w; columns > 0;) {
                // Pages start every 64 columns and u reaches 255, so a piece holds 256 less the
                // offset in its page. x 330 with w 300 gives 246 columns from page 5 at u 10, then
                // 54 from page 9 at u 0.
                const int32_t piece = columns < 256 - (x0 & 63) ? columns : 256 - (x0 & 63);
                const uint32_t page = 0xE1000300u | (uint32_t)((x0 >> 6) & 15) | (uint32_t)((y0 >> 4) & 0x10);
                if (!PageSprite(e, page, colour, x0, y0 - 1, x0 & 63, y0 & 255, piece, band)) return;
                x0 += piece;
                columns -= piece;
            }
            y0 += band;
            lines -= band;
        }
    }
    OneWord(Entry(OT_FIRST), MASK_SET);
}

void draw_tall_image(const int32_t *model, const MATRIX *matrix, const int16_t rect[4], int32_t a) {
    const int32_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // The upper page shows at most the rectangle's lines; the lower page's
    // sprites are 0 lines high unless the rectangle passes line 256.
    const int32_t upper = h < 256 ? h : 256, lower = h > 256 ? h - 256 : 0;
    P_TAG *e = Entry(4);
    // Shown on the screen last: the off-screen rectangle copied to (x, y).
    const uint32_t copy = (uint32_t)CODE_SPRITE_RAW << 24;
    // Entry 4 is filled backwards: the copies to the screen come first here and run last. The
    // copy's u is 8 bits wide, so w can be at most 256.
    if (!PageSprite(e, TALL_PAGE_UPPER, copy, x, y, 0, 0, w, upper)) return;
    if (h > 256 && !PageSprite(e, TALL_PAGE_LOWER, copy, x, y + 256, 0, 0, w, h - 256)) return;
    // Runs between the softening and the copies, returning drawing from the off-screen area to the
    // screen.
    AreaAndOffset(e, 0, 0, 320, 480);
    // Centres the projection in the rectangle, as the off-screen drawing offset supplies the VRAM
    // column. It is not put back afterwards.
    SetGeomOffset(w / 2, h / 2);
    if (model && matrix) draw_lit_model(model, matrix);
    // The soften across the page seam: the rectangle onto itself a line higher.
    const uint32_t blend = (uint32_t)CODE_SPRITE_SEMI << 24 | Grey(a);
    if (!PageSprite(e, TALL_PAGE_UPPER, blend, 0, -1, 0, 0, w, upper)) return;
    if (!PageSprite(e, TALL_PAGE_LOWER, blend, 0, 255, 0, 0, w, lower)) return;
    // Drawn first: the off-screen rectangle cleared to black.
    P_TAG *first = Entry(700);
    uint32_t *tile = Packet(first, 3);
    if (!tile) return;
    tile[0] = (uint32_t)CODE_TILE << 24;
    tile[1] = Xy(0, 0);
    tile[2] = Xy(w, h);
    // Added after the black tile so that it runs before it; the clear, the model and the softening
    // then land at column 448 instead of on the screen.
    AreaAndOffset(first, TALL_IMAGE_X, 0, w, h);
}

} // extern "C"
