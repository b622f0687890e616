// The race-like frame: see race_frame.h.
#include "race_frame.h"

#include <string.h>

#include "platform/sdl3_software.h"
#include "seeded_rng.h"

namespace kvtest {
namespace {

// Builds a stream of drawing packets from a seed, fills VRAM with matching textures, draws the
// stream and counts the pixels it writes. Builder appends words to items and notes in starts where
// a packet begins; the drawing and counting loops take a packet's length as the difference of two
// neighbouring starts. RaceFrameSetUp has to run before RaceFrameDraw or RaceFramePixels, which
// set neither the drawing area nor the textures. The stream's choices come from one Rng, so an
// added, removed or moved draw changes what follows it.
constexpr int kAreaW = 320, kAreaH = 240;
constexpr uint32_t kDitherBit = 0x200;
// Texture pages: 4-bit at page columns 8-9, 8-bit at 10-11 (rows 0-255);
// 16-entry CLUTs on row 480, 256-entry CLUTs on rows 490-493.
constexpr uint32_t kPage4[2] = {8, 9};
// Pages start 64 VRAM words apart, so columns 8 to 11 begin at x = 512 to 704. An 8-bit page holds
// two texels a word; keeping u at 127 or less ends column 11 at 704 + 63 = 767, the last x that
// RaceFrameSetUp fills.
constexpr uint32_t kPage8[2] = {10, 11};
constexpr int kClut4Row = 480, kClut8Row = 490;

// Coordinates are 11-bit two's complement, so points left of or above the area survive the
// masking: x = -12 becomes 0x7F4.
uint32_t Pos(int x, int y) {
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

uint32_t Colour(Rng &r, int lo, int hi) {
    return (uint32_t)r.Range(lo, hi) | (uint32_t)r.Range(lo, hi) << 8 | (uint32_t)r.Range(lo, hi) << 16;
}

// A page word: 4-bit or 8-bit page, usually semi mode 0.
uint32_t PageWord(Rng &r, bool eight, uint32_t semi_mode) {
    uint32_t x = eight ? kPage8[r.Below(2)] : kPage4[r.Below(2)];
    return x | semi_mode << 5 | (eight ? 1u : 0u) << 7;
}

uint32_t ClutWord(Rng &r, bool eight) {
    if (eight)
        return (uint32_t)(kClut8Row + r.Below(4)) << 6;
    // The low six bits count steps of 16 VRAM words: palette 3 on row 480 gives 0x7803. Fifteen is
    // the highest, x = 240 to 255, still inside the filled part of the row.
    return (uint32_t)r.Below(16) | (uint32_t)kClut4Row << 6;
}

struct Builder {
    Rng r;
    Packets f;
    void Begin() { f.starts.push_back((uint32_t)f.items.size()); }
    void Add(uint32_t w) { f.items.push_back(w); }

    // Corners of a roughly square patch around (cx, cy): top-left, top-right,
    // bottom-left, bottom-right, each moved a little.
    void Patch(int cx, int cy, int s, int xy[4][2]) {
        const int sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; k++) {
            // The smallest s passed in is 3, so a jitter of 2 leaves left corners at cx - 1 or
            // less and right ones at cx + 1 or more: the patch cannot fold over.
            xy[k][0] = cx + sx[k] * s + r.Range(-2, 2);
            xy[k][1] = cy + sy[k] * s + r.Range(-2, 2);
        }
    }
    // A vertex up to `s` away from (x, y) on each axis. The y offset is
    // drawn first: the frames' pinned values depend on the order of the
    // draws, which must not be left to the compiler's order of evaluating
    // a call's arguments.
    uint32_t Near(int x, int y, int s) {
        const int dy = r.Range(-s, s), dx = r.Range(-s, s);
        return Pos(x + dx, y + dy);
    }
    void Centre(int *cx, int *cy) {
        *cx = r.Range(-12, kAreaW + 12);
        *cy = r.Range(-12, kAreaH + 12);
    }

    void TexturedQuad(uint32_t cmd, uint32_t semi_mode) {
        int cx, cy, xy[4][2];
        Centre(&cx, &cy);
        Patch(cx, cy, r.Range(4, 9), xy);
        bool eight = r.Below(2);
        // Held so that u + ts fits: 96 + 31 = 127 for 8-bit pages, 224 + 31 = 255 for 4-bit ones.
        // Past 255 a coordinate would spill into the next field of the word.
        int u = r.Range(0, eight ? 96 : 224), v = r.Range(0, 224), ts = r.Range(12, 31);
        const int uv[4][2] = {{u, v}, {u + ts, v}, {u, v + ts}, {u + ts, v + ts}};
        Begin();
        for (int k = 0; k < 4; k++) {
            if (k == 0 || (cmd & 0x10))
                Add((k == 0 ? cmd << 24 : 0) | Colour(r, 0x50, 0xB0));
            Add(Pos(xy[k][0], xy[k][1]));
            uint32_t high = k == 0 ? ClutWord(r, eight) : (k == 1 ? PageWord(r, eight, semi_mode) : 0);
            Add((uint32_t)uv[k][0] | (uint32_t)uv[k][1] << 8 | high << 16);
        }
    }

    void Triangle(uint32_t cmd, uint32_t semi_mode) {
        bool textured = cmd & 0x04, gouraud = cmd & 0x10;
        int cx, cy;
        Centre(&cx, &cy);
        int s = r.Range(8, 16);
        bool eight = r.Below(2);
        int u = r.Range(0, eight ? 100 : 228), v = r.Range(0, 228);
        Begin();
        for (int k = 0; k < 3; k++) {
            if (k == 0 || gouraud)
                Add((k == 0 ? cmd << 24 : 0) | Colour(r, gouraud ? 0x10 : 0x50, gouraud ? 0xF0 : 0xB0));
            Add(Near(cx, cy, s));
            if (textured) {
                uint32_t high = k == 0 ? ClutWord(r, eight) : (k == 1 ? PageWord(r, eight, semi_mode) : 0);
                Add((uint32_t)(u + r.Range(0, 27)) | (uint32_t)(v + r.Range(0, 27)) << 8 | high << 16);
            }
        }
    }

    void FlatQuad(uint32_t cmd) {
        int cx, cy, xy[4][2];
        Centre(&cx, &cy);
        Patch(cx, cy, r.Range(3, 7), xy);
        Begin();
        Add(cmd << 24 | Colour(r, 0x00, 0xFF));
        for (int k = 0; k < 4; k++)
            Add(Pos(xy[k][0], xy[k][1]));
    }

    // A sprite with its page set first (the draw mode's page is the sprite's).
    void Sprite() {
        bool eight = r.Below(4) == 0;
        Begin();
        // Sprites carry a palette but no page, so the page goes ahead as a one-word packet of its
        // own, and each sprite adds two entries to starts.
        Add(0xE1u << 24 | kDitherBit | PageWord(r, eight, 0));
        bool sized = r.Below(2);
        // 0x64 takes its size from a fourth word; 0x7C is a fixed 16 x 16 and has none. Bit 0
        // draws the texels without the colour.
        uint32_t cmd = (sized ? 0x64u : 0x7Cu) | (r.Below(4) == 0 ? 1u : 0u);
        int x = r.Range(-8, kAreaW - 8), y = r.Range(-8, kAreaH - 8);
        int u = r.Range(0, eight ? 100 : 224), v = r.Range(0, 224);
        Begin();
        Add(cmd << 24 | Colour(r, 0x60, 0xA0));
        Add(Pos(x, y));
        Add((uint32_t)u | (uint32_t)v << 8 | ClutWord(r, eight) << 16);
        if (sized)
            Add((uint32_t)r.Range(8, 20) | (uint32_t)r.Range(8, 20) << 16);
    }

    void SemiPolygon() {
        uint32_t mode = r.Below(4);
        switch (r.Below(4)) {
        // 0x2A and 0x32 have no page word, so they blend by the draw mode in force when they are
        // drawn.
        case 0: FlatQuad(0x2A); break;
        case 1: Triangle(0x32, 0); break;
        case 2: Triangle(0x26, mode); break;
        default: TexturedQuad(0x3E, mode); break;
        }
    }

    void Line() {
        uint32_t pick = r.Below(4);
        int x = r.Range(-10, kAreaW + 10), y = r.Range(-10, kAreaH + 10);
        Begin();
        if (pick == 3) {  // a polyline of three or four vertices
            Add(0x48u << 24 | Colour(r, 0x80, 0xFF));
            int n = r.Range(3, 4);
            for (int k = 0; k < n; k++)
                Add(Near(x, y, 30));
            Add(0x55555555u);
            return;
        }
        uint32_t cmd = pick == 0 ? 0x40 : (pick == 1 ? 0x50 : 0x42);
        Add(cmd << 24 | Colour(r, 0x40, 0xFF));
        Add(Pos(x, y));
        if (cmd == 0x50)
            Add(Colour(r, 0x40, 0xFF));
        Add(Near(x, y, 40));
    }
};

enum Kind : uint8_t { kQuad, kFlatTexTri, kGouraudTri, kFlatQuad, kSprite, kSemi, kLine };

} // namespace

Packets RaceFrameBuild(uint64_t seed) {
    Builder b{Rng{seed}, {}};
    const struct {
        Kind kind;
        int count;
    } mix[] = {{kQuad, 1600}, {kFlatTexTri, 600}, {kGouraudTri, 700}, {kFlatQuad, 300},
               {kSprite, 400}, {kSemi, 200},       {kLine, 200}};
    std::vector<Kind> order;
    for (const auto &m : mix)
        order.insert(order.end(), (size_t)m.count, m.kind);
    // Fisher-Yates shuffle. The index range includes i, so an entry may stay put. The counts must
    // not all be 0, or size() - 1 would wrap round.
    for (size_t i = order.size() - 1; i > 0; i--) {
        size_t j = b.r.Below((uint32_t)i + 1);
        Kind t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (Kind k : order) {
        switch (k) {
        case kQuad: b.TexturedQuad(0x3C, 0); break;
        case kFlatTexTri: b.Triangle(b.r.Below(4) == 0 ? 0x25 : 0x24, 0); break;
        case kGouraudTri: b.Triangle(0x30, 0); break;
        case kFlatQuad: b.FlatQuad(0x28); break;
        case kSprite: b.Sprite(); break;
        case kSemi: b.SemiPolygon(); break;
        case kLine: b.Line(); break;
        }
    }
    // Closes the last packet; without it the loops that stop at p + 1 would drop it.
    b.f.starts.push_back((uint32_t)b.f.items.size());
    return b.f;
}

void RaceFrameSetUp(uint64_t seed) {
    Rng r{seed ^ 0x7E57ull};
    Software_Init();
    uint16_t *vram = Software_GetVram();
    // Texel words: mostly opaque indices, one in eight a transparent 0.
    for (int y = 0; y < 256; y++)
        for (int x = 512; x < 768; x++) {
            // The masking works on 4-bit texels: n = 2 clears bits 8-11. An 8-bit texel is two of
            // these, so it is 0 only when both are.
            uint16_t w = (uint16_t)r.Next();
            for (int n = 0; n < 4; n++)
                if (r.Below(8) == 0)
                    w &= (uint16_t)~(0xF << (n * 4));
            vram[y * 1024 + x] = w;
        }
    // CLUT entries: entry 0 transparent, one in eight semi-transparent.
    for (int y = kClut4Row; y < kClut8Row + 4; y++)
        for (int x = 0; x < 256; x++) {
            uint16_t c = (uint16_t)(r.Next() & 0x7FFF);
            if (r.Below(8) == 0)
                c |= 0x8000;
            // Up to row 489 each 16th entry starts a palette and is 0; from row 490 only x = 0 is.
            // Elsewhere a random 0 becomes 1, as 0 would be transparent.
            vram[y * 1024 + x] = (x % 16 == 0 && y < kClut8Row) || x == 0 ? 0 : (c ? c : 1);
        }
    Software_SetTexPage(kDitherBit | kPage4[0]);
    Software_SetDrawAreaTopLeft(0, 0);
    Software_SetDrawAreaBottomRight(kAreaW - 1, kAreaH - 1);
    Software_SetDrawOffset(0, 0);
}

void RaceFrameDraw(const Packets &frame) {
    const RECT screen = {0, 0, kAreaW, kAreaH};
    // The previous frame's last sprite leaves its own page set, so each frame starts again from
    // the same draw mode.
    Software_SetTexPage(kDitherBit | kPage4[0]);
    Software_ClearImage(&screen, 40, 60, 90);
    const uint64_t *items = frame.items.data();
    for (size_t p = 0; p + 1 < frame.starts.size(); p++) {
        const uint64_t *prim = items + frame.starts[p];
        int32_t count = (int32_t)(frame.starts[p + 1] - frame.starts[p]);
        if (((uint32_t)prim[0] >> 24) == 0xE1)
            Software_SetTexPage((uint32_t)prim[0]);
        else
            Software_PushPrim(prim, count);
    }
}

int64_t PixelsWritten(const Packets &packets, int32_t w, int32_t h) {
    const size_t vram_pixels = (size_t)SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT;
    std::vector<uint16_t> saved(Software_GetVram(), Software_GetVram() + vram_pixels);
    const RECT area = {0, 0, (int16_t)w, (int16_t)h};
    const uint16_t *vram = Software_GetVram();
    int64_t pixels = 0;
    // Written pixels now get bit 15, so even a black one is counted; the count relies on the clear
    // below leaving that bit 0.
    Software_SetMaskBits(1, 0);
    for (size_t p = 0; p + 1 < packets.starts.size(); p++) {
        const uint64_t *prim = packets.items.data() + packets.starts[p];
        if (((uint32_t)prim[0] >> 24) == 0xE1) {
            Software_SetTexPage((uint32_t)prim[0]);
            continue;
        }
        // Clearing before each packet counts a pixel again for each packet that covers it, but
        // once within a packet.
        Software_ClearImage(&area, 0, 0, 0);
        Software_PushPrim(prim, (int32_t)(packets.starts[p + 1] - packets.starts[p]));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                pixels += vram[y * SOFTWARE_VRAM_WIDTH + x] >> 15;
    }
    Software_SetMaskBits(0, 0);
    Software_SetVram(saved.data());
    return pixels;
}

int64_t RaceFramePixels(const Packets &frame) {
    Software_SetTexPage(kDitherBit | kPage4[0]);
    // The fill is counted by area, 320 x 240 = 76,800, and the packets start from the same page as
    // in RaceFrameDraw.
    return (int64_t)kAreaW * kAreaH + PixelsWritten(frame, kAreaW, kAreaH);
}

} // namespace kvtest
