// The CPU rasterizer's output over fixed seeded workloads, pinned to the VRAM
// hashes it gave when recorded: the race-like frame in several draw states
// and random scenes of well-formed primitives of every command and state.
// Any change to the drawing paths must leave every pixel as it was.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "output_hash.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_software_spans.h"
#include "platform/video_config.h"
#include "race_frame.h"
#include "seeded_rng.h"

namespace {

using kvtest::Rng;

uint64_t VramHash() {
    return kvtest::HashBytes(Software_GetVram(), (size_t)SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT * 2);
}

uint32_t Pos(int32_t x, int32_t y) {
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

// The row drawer levels this machine has, highest first: AVX-512, AVX2,
// SSE2, none (pixel by pixel). Each must give the same pixels.
std::vector<int> DrawerLevels() {
    std::vector<int> levels;
    for (int want = 3; want >= 0; want--) {
        int got = SoftwareRowsSetLevel(want);
        if (levels.empty() || levels.back() != got)
            levels.push_back(got);
    }
    SoftwareRowsSetLevel(3);
    return levels;
}

// The race-like frame drawn in the draw states a game frame meets: as built,
// with dithering switched off by the video setting, with the mask flags on
// over a half-masked background, and at a drawing offset with a texture
// window. One hash over the VRAM after each.
TEST(SoftwareOutput, RaceFrameKeepsItsPixels) {
    struct Case {
        const char *name;
        uint64_t seed;
        int disable_dither, set_mask, check_mask;
        bool window;
        uint64_t hash;
    };
    const Case cases[] = {
        {"plain", 1, 0, 0, 0, false, 0x16e7acdfbab21751ull},
        {"second seed", 2, 0, 0, 0, false, 0x7a496dd2f06a49ebull},
        {"dither off", 1, 1, 0, 0, false, 0x4f8da2128cf57f6bull},
        {"mask flags", 3, 0, 1, 1, false, 0xbe9ad2efe354e005ull},
        {"offset and window", 4, 0, 0, 0, true, 0x8d6e94a9d77cc9d8ull},
    };
    for (int level : DrawerLevels())
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(level);
        SoftwareRowsSetLevel(level);
        kvtest::RaceFrameSetUp(c.seed);
        kvtest::Packets frame = kvtest::RaceFrameBuild(c.seed);
        Nubo_VideoSetDisableDithering(c.disable_dither);
        if (c.window) {
            Software_SetDrawOffset(7, -5);
            Software_SetTextureWindow(3, 1, 2, 1);
        }
        kvtest::RaceFrameDraw(frame);
        if (c.set_mask || c.check_mask) {
            // Every other row of the frame masked, then the frame once more.
            uint16_t *vram = Software_GetVram();
            for (int y = 0; y < 240; y += 2)
                for (int x = 0; x < 320; x++)
                    vram[y * SOFTWARE_VRAM_WIDTH + x] |= 0x8000;
            Software_SetMaskBits(c.set_mask, c.check_mask);
            for (size_t p = 0; p + 1 < frame.starts.size(); p++) {
                const uint64_t *prim = frame.items.data() + frame.starts[p];
                if (((uint32_t)prim[0] >> 24) != 0xE1)
                    Software_PushPrim(prim, (int32_t)(frame.starts[p + 1] - frame.starts[p]));
            }
        }
        Nubo_VideoSetDisableDithering(0);
        EXPECT_EQ(VramHash(), c.hash) << std::hex << VramHash();
    }
    SoftwareRowsSetLevel(3);
}

// ---- Random scenes of well-formed primitives --------------------------------
// Where a call takes several drawn values, they are drawn into named values
// first, the last argument's first: the order in which a compiler evaluates
// a call's arguments is its own choice, and the pinned hashes depend on the
// order of the draws.

// A vertex near the drawing area, now and then far outside it.
void Vertex(Rng &r, int32_t cx, int32_t cy, int32_t spread, std::vector<uint64_t> &out) {
    if (r.Chance(3)) {
        const int32_t y = r.Range(-1024, 1023), x = r.Range(-1024, 1023);
        out.push_back(Pos(x, y));
        return;
    }
    const int32_t y = cy + r.Range(-spread, spread), x = cx + r.Range(-spread, spread);
    out.push_back(Pos(x, y));
}

uint32_t Colour(Rng &r) {
    switch (r.Below(4)) {
    case 0: return 0x808080;
    case 1: return (uint32_t)r.Range(0, 255) * 0x010101u;
    default: return (uint32_t)r.Next() & 0xFFFFFF;
    }
}

// A texture word: u, v and the CLUT (first vertex) or page (second vertex).
uint32_t TexWord(Rng &r, int k, uint32_t u, uint32_t v) {
    uint32_t high = 0;
    if (k == 0)
        high = (uint32_t)r.Range(0, 63) | (uint32_t)r.Range(0, 511) << 6;
    else if (k == 1)
        high = (uint32_t)r.Below(0x10000);  // page x, y, semi mode, depth and the bits above
    else if (r.Chance(5))
        high = (uint32_t)r.Below(0x10000);  // ignored
    return (u & 0xFF) | (v & 0xFF) << 8 | high << 16;
}

void RandomPolygon(Rng &r, uint32_t cmd, int32_t cx, int32_t cy, std::vector<uint64_t> &out) {
    bool quad = cmd & 0x08, gouraud = cmd & 0x10, textured = cmd & 0x04;
    int32_t spread = r.Chance(80) ? r.Range(1, 40) : r.Range(40, 700);
    int32_t u = r.Range(0, 255), v = r.Range(0, 255), ts = r.Chance(80) ? r.Range(0, 64) : r.Range(0, 255);
    out.push_back(cmd << 24 | Colour(r));
    for (int k = 0; k < (quad ? 4 : 3); k++) {
        if (gouraud && k > 0)
            out.push_back(Colour(r) | (r.Chance(10) ? 0xAB000000u : 0));
        Vertex(r, cx, cy, spread, out);
        if (textured) {
            const uint32_t tv = (uint32_t)(v + r.Range(0, ts)), tu = (uint32_t)(u + r.Range(0, ts));
            out.push_back(TexWord(r, k, tu, tv));
        }
    }
}

void RandomRectangle(Rng &r, uint32_t cmd, int32_t cx, int32_t cy, std::vector<uint64_t> &out) {
    bool textured = cmd & 0x04;
    out.push_back(cmd << 24 | Colour(r));
    const int32_t y = cy + r.Range(-30, 30), x = cx + r.Range(-30, 30);
    out.push_back(Pos(x, y));
    if (textured) {
        const uint32_t tv = (uint32_t)r.Range(0, 255), tu = (uint32_t)r.Range(0, 255);
        out.push_back(TexWord(r, 0, tu, tv));
    }
    if (((cmd >> 3) & 3) == 0) {
        int32_t w = r.Chance(85) ? r.Range(0, 64) : r.Range(0, 1023);
        int32_t h = r.Chance(85) ? r.Range(0, 64) : r.Range(0, 511);
        out.push_back((uint32_t)w | (uint32_t)h << 16);
    }
}

void RandomLine(Rng &r, uint32_t cmd, int32_t cx, int32_t cy, std::vector<uint64_t> &out) {
    bool gouraud = cmd & 0x10, poly = cmd & 0x08;
    int32_t spread = r.Chance(80) ? r.Range(0, 60) : r.Range(60, 1100);
    int n = poly ? r.Range(2, 6) : 2;
    out.push_back(cmd << 24 | Colour(r));
    for (int k = 0; k < n; k++) {
        if (gouraud && k > 0)
            out.push_back(Colour(r));
        Vertex(r, cx, cy, spread, out);
    }
    if (poly)
        out.push_back(0x55555555u);
}

// A random texture window.
void SetRandomTextureWindow(Rng &r) {
    const uint32_t offset_y = r.Below(32), offset_x = r.Below(32), mask_y = r.Below(32), mask_x = r.Below(32);
    Software_SetTextureWindow(mask_x, mask_y, offset_x, offset_y);
}

// Where the round draws: its drawing area and offset.
struct Target {
    int32_t left, top, right, bottom, offset_x, offset_y;
};

Target RandomDrawState(Rng &r) {
    Target t;
    // Draw mode: page, semi mode, depth and the dither bit, all random.
    Software_SetTexPage((uint32_t)r.Below(0x400));
    if (r.Chance(25))
        SetRandomTextureWindow(r);
    else
        Software_SetTextureWindow(0, 0, 0, 0);
    if (r.Chance(30)) {
        t.left = t.top = 0;
        t.right = 1023;
        t.bottom = 511;
    } else {
        t.left = r.Range(0, 500);
        t.top = r.Range(0, 300);
        t.right = r.Range(t.left, 1023);
        t.bottom = r.Range(t.top, r.Chance(10) ? 1023 : 511);
    }
    Software_SetDrawAreaTopLeft(t.left, t.top);
    Software_SetDrawAreaBottomRight(t.right, t.bottom);
    t.offset_x = r.Range(-64, 400);
    t.offset_y = r.Range(-64, 300);
    Software_SetDrawOffset((uint32_t)t.offset_x, (uint32_t)t.offset_y);
    const bool check_mask = r.Chance(25), set_mask = r.Chance(20);
    Software_SetMaskBits(set_mask, check_mask);
    if (r.Chance(10)) {
        const int32_t height = r.Range(1, 4), width = r.Range(1, 4);
        Software_SetDisplaySize(width, height);
    } else {
        Software_SetDisplaySize(1, 1);
    }
    Nubo_VideoSetDisableDithering(r.Chance(15) ? 1 : 0);
    if (r.Chance(10))
        Software_ClearTextureCache();
    return t;
}

uint64_t RandomScenes(uint64_t seed, int rounds) {
    Rng r{seed};
    Software_Init();
    uint16_t *vram = Software_GetVram();
    for (int i = 0; i < SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT; i++) {
        uint16_t p = (uint16_t)r.Next();
        vram[i] = r.Chance(20) ? 0 : p;  // texel 0 (transparent) now and then
    }
    std::vector<uint64_t> items;
    for (int round = 0; round < rounds; round++) {
        Target t = RandomDrawState(r);
        for (int k = 0; k < 100; k++) {
            items.clear();
            uint32_t cmd = (uint32_t)r.Range(0x20, 0x7F);
            // Mostly in and around the drawing area, now and then anywhere.
            int32_t cx = r.Range(-40, 1060), cy = r.Range(-40, 560);
            if (r.Chance(90)) {
                cx = r.Range(t.left - 30, t.right + 30) - t.offset_x;
                cy = r.Range(t.top - 30, t.bottom + 30) - t.offset_y;
            }
            switch (cmd & 0xE0) {
            case 0x20: RandomPolygon(r, cmd, cx, cy, items); break;
            case 0x40: RandomLine(r, cmd, cx, cy, items); break;
            default: RandomRectangle(r, cmd, cx, cy, items); break;
            }
            Software_PushPrim(items.data(), (int32_t)items.size());
            if (r.Chance(4))
                Software_SetTexPage((uint32_t)r.Below(0x400));
        }
    }
    Nubo_VideoSetDisableDithering(0);
    Software_SetDisplaySize(1, 1);
    return VramHash();
}

TEST(SoftwareOutput, RandomScenesKeepTheirPixels) {
    const struct {
        uint64_t seed;
        uint64_t hash;
    } cases[] = {
        {11, 0x767e9f3cfc901e69ull},
        {22, 0xf9f8c2ebb7247e47ull},
        {33, 0x62a39de7881289dcull},
    };
    for (int level : DrawerLevels()) {
        SoftwareRowsSetLevel(level);
        for (const auto &c : cases) {
            uint64_t h = RandomScenes(c.seed, 150);
            EXPECT_EQ(h, c.hash) << "level " << level << " seed " << c.seed << " hash " << std::hex << h;
        }
    }
    SoftwareRowsSetLevel(3);
}

// Slivers of gouraud triangles, so thin that their colour steps are near
// the limit the row drawers take, textured or not, semi-transparent or not,
// with mask flags now and then: every drawer level gives the pixels of the
// per-pixel rules.
TEST(SoftwareOutput, SteepColourPlanesMatchAtEveryLevel) {
    std::vector<uint64_t> hashes;
    for (int level : DrawerLevels()) {
        SoftwareRowsSetLevel(level);
        Rng r{77};
        Software_Init();
        uint16_t *vram = Software_GetVram();
        for (int i = 0; i < SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT; i++)
            vram[i] = (uint16_t)r.Next();
        std::vector<uint64_t> items;
        for (int k = 0; k < 3000; k++) {
            if (k % 100 == 0) {
                Software_SetTexPage((uint32_t)r.Below(0x400));
                const bool check_mask = r.Chance(20), set_mask = r.Chance(20);
                Software_SetMaskBits(set_mask, check_mask);
            }
            bool textured = r.Chance(50);
            uint32_t cmd = 0x30 | (textured ? 0x04u : 0) | (r.Chance(20) ? 0x02u : 0);
            // At most a few pixels across, up to 250 along, an area of one
            // to four.
            int32_t a, b, c, d, area;
            do {
                a = r.Range(-4, 4), b = r.Range(100, 250), c = r.Range(-4, 4), d = r.Range(-250, 250);
                area = a * d - b * c;
            } while (area < -4 || area > 4 || area == 0);
            int32_t x = r.Range(300, 600), y = r.Range(260, 500);
            int32_t vx[3] = {x, x + a, x + c}, vy[3] = {y, y - b, y - d};
            if (r.Chance(50)) {  // lying down
                vx[1] = x - b, vy[1] = y + a;
                vx[2] = x - d, vy[2] = y + c;
            }
            items.clear();
            for (int v = 0; v < 3; v++) {
                items.push_back((v == 0 ? cmd << 24 : 0) | ((uint32_t)r.Next() & 0xFFFFFF));
                items.push_back(Pos(vx[v], vy[v]));
                if (textured) {
                    const uint32_t tv = (uint32_t)r.Range(0, 255), tu = (uint32_t)r.Range(0, 255);
                    items.push_back(TexWord(r, v, tu, tv));
                }
            }
            Software_PushPrim(items.data(), (int32_t)items.size());
        }
        Software_SetMaskBits(0, 0);
        hashes.push_back(VramHash());
    }
    SoftwareRowsSetLevel(3);
    for (size_t i = 1; i < hashes.size(); i++)
        EXPECT_EQ(hashes[i], hashes[0]) << "level list entry " << i;
}

// Sprites of every size command and free sizes, raw or not, now and then
// semi-transparent, under texture windows and mask flags, at texture
// columns up to the page's last and VRAM places up to its last row and
// column: every drawer level gives the pixels of the per-pixel rules.
TEST(SoftwareOutput, SpritesMatchAtEveryLevel) {
    std::vector<uint64_t> hashes;
    for (int level : DrawerLevels()) {
        SoftwareRowsSetLevel(level);
        Rng r{91};
        Software_Init();
        uint16_t *vram = Software_GetVram();
        for (int i = 0; i < SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT; i++)
            vram[i] = (uint16_t)(r.Chance(10) ? 0 : r.Next());
        Software_SetDrawAreaBottomRight(1023, 511);
        std::vector<uint64_t> items;
        for (int k = 0; k < 2000; k++) {
            if (k % 50 == 0) {
                // Mostly 4-bit pages, any page column (the last one reads
                // past the page).
                uint32_t depth = r.Chance(75) ? 0 : (uint32_t)r.Below(3);
                Software_SetTexPage((uint32_t)r.Below(16) | (uint32_t)r.Below(2) << 4 | (uint32_t)r.Below(4) << 5 |
                                    depth << 7);
                if (r.Chance(25))
                    SetRandomTextureWindow(r);
                else
                    Software_SetTextureWindow(0, 0, 0, 0);
                const bool check_mask = r.Chance(15), set_mask = r.Chance(15);
                Software_SetMaskBits(set_mask, check_mask);
            }
            uint32_t cmd = 0x64 | (uint32_t)r.Below(4) << 3 | (r.Chance(30) ? 1u : 0u) | (r.Chance(15) ? 2u : 0u);
            items.clear();
            items.push_back(cmd << 24 | ((uint32_t)r.Next() & 0xFFFFFF));
            const int32_t y = r.Range(-20, 530), x = r.Range(-20, 1040);
            items.push_back(Pos(x, y));
            uint32_t u = r.Chance(30) ? (uint32_t)r.Range(230, 255) : (uint32_t)r.Below(256);
            items.push_back(u | (uint32_t)r.Below(256) << 8 | (uint32_t)r.Below(0x8000) << 16);
            if (((cmd >> 3) & 3) == 0)
                items.push_back((uint32_t)r.Range(1, 40) | (uint32_t)r.Range(1, 40) << 16);
            Software_PushPrim(items.data(), (int32_t)items.size());
        }
        Software_SetMaskBits(0, 0);
        Software_SetTextureWindow(0, 0, 0, 0);
        hashes.push_back(VramHash());
    }
    SoftwareRowsSetLevel(3);
    for (size_t i = 1; i < hashes.size(); i++)
        EXPECT_EQ(hashes[i], hashes[0]) << "level list entry " << i;
}

} // namespace
