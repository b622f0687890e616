// Seeded random scenes for the CPU rasterizer: every command byte and flag,
// coordinates over the whole 11-bit range, every state word, short packets
// and random transfers. Besides running clean under the sanitizers, each
// round checks that nothing was drawn outside the drawing area and that
// check-mask protected every masked pixel; the VRAM at the end must hash to
// the value recorded for the seed.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "output_hash.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

namespace {

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    uint32_t U32() { return gen(); }
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)(gen() % (uint32_t)(hi - lo + 1)); }
    bool Chance(int percent) { return (int)(gen() % 100) < percent; }
};

// A coordinate word: mostly on-screen, sometimes anywhere in 11 bits, sometimes raw noise.
uint32_t RandomPos(Rng &r) {
    int pick = r.Range(0, 9);
    if (pick == 0)
        return r.U32();
    int32_t x, y;
    if (pick <= 2) {
        x = r.Range(-1024, 1023);
        y = r.Range(-1024, 1023);
    } else {
        x = r.Range(-40, 700);
        y = r.Range(-40, 560);
    }
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

uint32_t RandomTex(Rng &r) {
    uint32_t high;
    if (r.Chance(50))
        high = r.U32() >> 16;  // CLUT or page bits, anything
    else
        high = (uint32_t)r.Range(0, 63) | (uint32_t)r.Range(0, 511) << 6;
    return (r.U32() & 0xFFFF) | high << 16;
}

std::vector<uint64_t> RandomPrim(Rng &r) {
    std::vector<uint64_t> items;
    uint32_t cmd = (uint32_t)r.Range(0x20, 0x7F);
    items.push_back((uint64_t)(cmd << 24 | (r.U32() & 0xFFFFFF)) | (r.Chance(10) ? (uint64_t)r.U32() << 32 : 0));
    int n = 3 + r.Range(0, 20);
    for (int i = 0; i < n; i++) {
        uint32_t w;
        switch (r.Range(0, 5)) {
        case 0: w = r.U32() & 0xFFFFFF; break;  // a colour
        case 1: w = RandomTex(r); break;
        case 2: w = r.Chance(30) ? 0x55555555u : (r.U32() | 0x50005000u); break;  // terminators
        case 3: w = (uint32_t)r.Range(0, 1023) | (uint32_t)r.Range(0, 511) << 16; break;  // sizes
        default: w = RandomPos(r); break;
        }
        items.push_back(w);
    }
    return items;
}

// The draws that a call takes as several arguments go into named values
// first, last argument first: the order in which a call's arguments are
// evaluated is the compiler's choice, and the pinned hashes depend on the
// order of the draws.
void RandomState(Rng &r) {
    Software_SetTexPage(r.U32());
    const uint32_t window_offset_y = r.U32() & 31, window_offset_x = r.U32() & 31, window_mask_y = r.U32() & 31,
                   window_mask_x = r.U32() & 31;
    Software_SetTextureWindow(window_mask_x, window_mask_y, window_offset_x, window_offset_y);
    int32_t l = r.Range(0, 1023), t = r.Range(0, 1023);
    int32_t rr = r.Chance(10) ? r.Range(0, 1023) : r.Range(l, 1023);
    int32_t b = r.Chance(10) ? r.Range(0, 1023) : r.Range(t, 1023);
    if (r.Chance(30)) {
        l = t = 0;
        rr = 1023;
        b = 511;
    }
    Software_SetDrawAreaTopLeft(l, t);
    Software_SetDrawAreaBottomRight(rr, b);
    const int32_t offset_y = r.U32() & 0x7FF, offset_x = r.U32() & 0x7FF;
    Software_SetDrawOffset(offset_x, offset_y);
    const bool check_mask = r.Chance(30), set_mask = r.Chance(30);
    Software_SetMaskBits(set_mask, check_mask);
    if (r.Chance(3)) {
        const int32_t second = r.Chance(50) ? -1 : INT32_MAX, first = r.Chance(50) ? INT32_MIN : INT32_MAX;
        Software_SetDisplaySize(first, second);
    } else if (r.Chance(20)) {
        const int32_t second = r.Range(-2, 4), first = r.Range(-2, 4);
        Software_SetDisplaySize(first, second);
    } else {
        Software_SetDisplaySize(1, 1);
    }
    Nubo_VideoSetDisableDithering(r.Chance(20) ? 1 : 0);
    if (r.Chance(10))
        Software_ClearTextureCache();
}

void RandomTransfer(Rng &r) {
    RECT rect = {(int16_t)r.Range(-1100, 1100), (int16_t)r.Range(-600, 600), (int16_t)r.Range(-4, 300),
                 (int16_t)r.Range(-4, 300)};
    static std::vector<uint16_t> buffer(300 * 300);
    switch (r.Range(0, 3)) {
    case 0: {
        const uint8_t blue = (uint8_t)r.U32(), green = (uint8_t)r.U32(), red = (uint8_t)r.U32();
        Software_ClearImage(&rect, red, green, blue);
        break;
    }
    case 1:
        for (auto &p : buffer)
            p = (uint16_t)r.U32();
        Software_LoadImage(&rect, buffer.data());
        break;
    case 2:
        Software_StoreImage(&rect, buffer.data());
        break;
    default: {
        const int32_t y = r.Range(-600, 600), x = r.Range(-1100, 1100);
        Software_MoveImage(&rect, x, y);
        break;
    }
    }
}

// Whether a VRAM pixel can be reached inside the drawing area [l, r] x [t, b]
// (rows of the area beyond 511 land on row y mod 512).
bool InArea(int x, int row, int l, int t, int r, int b) {
    if (x < l || x > r)
        return false;
    for (int y = row; y <= 1023; y += 512)
        if (y >= t && y <= b)
            return true;
    return false;
}

TEST(SoftwareFuzz, RandomScenesStayInsideTheirBounds) {
    Rng r(0xC0FFEE);
    Software_Init();
    uint16_t *vram = Software_GetVram();
    for (int i = 0; i < 1024 * 512; i++)
        vram[i] = (uint16_t)r.U32();
    std::vector<uint16_t> before(1024 * 512);
    int primitives = 0;
    for (int round = 0; round < 130; round++) {
        RandomState(r);
        memcpy(before.data(), vram, before.size() * 2);
        // The area and mask bits of this round, set again so the test knows them.
        int32_t l = r.Range(0, 1023), t = r.Range(0, 1023), rr = r.Range(0, 1023), b = r.Range(0, 1023);
        if (r.Chance(40)) {
            l = r.Range(0, 400);
            t = r.Range(0, 200);
            rr = r.Range(l, 1023);
            b = r.Range(t, 1023);
        }
        bool check = r.Chance(50);
        Software_SetDrawAreaTopLeft(l, t);
        Software_SetDrawAreaBottomRight(rr, b);
        Software_SetMaskBits(r.Chance(50), check);
        for (int k = 0; k < 80; k++) {
            std::vector<uint64_t> items = RandomPrim(r);
            int32_t count = r.Chance(15) ? r.Range(1, (int32_t)items.size()) : (int32_t)items.size();
            int32_t used = Software_PushPrim(items.data(), count);
            ASSERT_GE(used, 1);
            ASSERT_LE(used, count);
            primitives++;
            if (r.Chance(5))
                Software_SetTexPage(r.U32());
        }
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 1024; x++) {
                uint16_t old = before[y * 1024 + x], now = vram[y * 1024 + x];
                if (old == now)
                    continue;
                ASSERT_TRUE(InArea(x, y, l, t, rr, b)) << "round " << round << " pixel " << x << "," << y;
                ASSERT_FALSE(check && (old & 0x8000)) << "round " << round << " masked pixel " << x << "," << y;
            }
        for (int k = 0; k < 10; k++)
            RandomTransfer(r);
    }
    EXPECT_GE(primitives, 10000);
    uint64_t hash = kvtest::HashBytes(vram, 1024 * 512 * 2);
    EXPECT_EQ(hash, 0x4c556ff25c4a5e77ull) << std::hex << hash;
}

TEST(SoftwareFuzz, RawNoisePackets) {
    // Whole packets of noise, with every command byte and every short length.
    Rng r(12345);
    Software_Init();
    std::vector<uint64_t> items(64);
    for (int i = 0; i < 4000; i++) {
        RandomState(r);
        for (auto &it : items)
            it = (uint64_t)r.U32() << 32 | r.U32();
        items[0] = (items[0] & ~0xFF000000ull) | (uint64_t)(0x20 + i % 0x60) << 24;
        int32_t count = r.Range(1, 64);
        int32_t used = Software_PushPrim(items.data(), count);
        ASSERT_GE(used, 1);
        ASSERT_LE(used, count);
    }
    uint64_t hash = kvtest::HashBytes(Software_GetVram(), 1024 * 512 * 2);
    EXPECT_EQ(hash, 0x62683314e0d6c99full) << std::hex << hash;
}

} // namespace
