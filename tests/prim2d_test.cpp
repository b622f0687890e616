// The 2D primitive builders on the real runtime: every builder's packets as
// the ordering-table reader sees them (code byte, length, word order, slot
// size, link order) with its cycle charge, the fade in both layouts with and
// without a widescreen margin, the partial line, the drawing area's half,
// the quartered tile, the glow copies from seeded random numbers, and the
// primitive-area guard.
//
// Cycle charges are recorded through the fixture's wrap of
// Nubo_ChargeCycles; the widescreen margin is wrapped so a test can choose it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/ui/prim2d.h"
#include "ui2d_fixture.h"

using kvui2d::At;
using kvui2d::Charged;
using kvui2d::FreshFrame;
using kvui2d::Rgb;
using kvui2d::Used;
using kvui2d::Uv;
using kvui2d::WordsAt;
using kvui2d::XY;

namespace {

int32_t g_margin = 0;

} // namespace

extern "C" {
int32_t __wrap_widescreen_margin(void) { return g_margin; }
}

namespace {

using Words = std::vector<std::vector<uint32_t>>;

class Prim2dTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        g_margin = 0;
        FreshFrame();
    }
};

const CVECTOR kC0 = {10, 20, 30, 0}, kC1 = {40, 50, 60, 0}, kC2 = {70, 80, 90, 0}, kC3 = {100, 110, 120, 0};

// Every builder once: the packets at its entry in drawing order, the bytes it
// took and the charges it made itself.
TEST_F(Prim2dTest, PacketsSlotSizesAndChargesOfEveryBuilder) {
    struct Case {
        const char *name;
        int entry;
        std::function<void *(P_TAG *entry, void *packet)> build; // returns the next packet
        Words words;
        long bytes;
        std::vector<uint32_t> charges;
    };
    const RECT rect = {10, 20, 30, 40};
    const UvRecord cell = {16, 32, 8, 12};
    const auto cursor = [](const std::function<void()> &f) {
        return [f](P_TAG *, void *) -> void * {
            f();
            return prim_cursor;
        };
    };
    const Case cases[] = {
        {"tile", 5, [](P_TAG *e, void *p) { return add_tile(e, p, 10, 20, 30, 40, 1, 2, 3); },
         {{Rgb(0x60, 1, 2, 3), XY(10, 20), XY(30, 40)}}, 32, {184}},
        {"semi-transparent tile", 5, [](P_TAG *e, void *p) { return add_tile_semi(e, p, -4, 7, 330, 2, 9, 8, 7); },
         {{Rgb(0x62, 9, 8, 7), XY(-4, 7), XY(330, 2)}}, 32, {}},
        {"sprite, flags 0: as stored, opaque", 5,
         [&](P_TAG *e, void *p) { return add_sprite(e, p, 3, 4, &cell, 0x7F78, 0); },
         {{Rgb(0x65, 0, 0, 0), XY(3, 4), Uv(16, 32, 0x7F78), XY(8, 12)}}, 32, {}},
        {"sprite, flags 1: as stored, semi-transparent", 5,
         [&](P_TAG *e, void *p) { return add_sprite(e, p, 3, 4, &cell, 0x7F78, 1); },
         {{Rgb(0x67, 0, 0, 0), XY(3, 4), Uv(16, 32, 0x7F78), XY(8, 12)}}, 32, {}},
        {"sprite, flags 2: brightness 1", 5,
         [&](P_TAG *e, void *p) { return add_sprite(e, p, 3, 4, &cell, 0x7F78, 2); },
         {{Rgb(0x64, 1, 1, 1), XY(3, 4), Uv(16, 32, 0x7F78), XY(8, 12)}}, 32, {}},
        {"sprite, flags 201: brightness 100, semi-transparent", 5,
         [&](P_TAG *e, void *p) { return add_sprite(e, p, 3, 4, &cell, 0x1234, 201); },
         {{Rgb(0x66, 100, 100, 100), XY(3, 4), Uv(16, 32, 0x1234), XY(8, 12)}}, 32, {}},
        {"raw sprite", 5, [](P_TAG *e, void *p) { return add_sprite_raw(e, p, 1, 2, 64, 48, 128, 200, 0x7F00); },
         {{Rgb(0x65, 0, 0, 0), XY(1, 2), Uv(128, 200, 0x7F00), XY(64, 48)}}, 32, {}},
        // The page of the sprite is set before it, page 5 after it.
        {"sprite with its page, as stored", 5,
         [](P_TAG *e, void *p) { return add_sprite_page(e, p, 1, 2, 24, 16, 8, 40, 74, 0x2E28, 1, 128); },
         {{0xE100024A, 0}, {Rgb(0x67, 0, 0, 0), XY(1, 2), Uv(8, 40, 0x2E28), XY(24, 16)}, {0xE1000205, 0}}, 96, {}},
        {"sprite with its page, brightness 90, opaque", 5,
         [](P_TAG *e, void *p) { return add_sprite_page(e, p, 1, 2, 24, 16, 8, 40, 0x2A, 0x2E28, 0, 90); },
         {{0xE100022A, 0}, {Rgb(0x64, 90, 90, 90), XY(1, 2), Uv(8, 40, 0x2E28), XY(24, 16)}, {0xE1000205, 0}}, 96,
         {}},
        {"semi-transparent line", 5, [](P_TAG *e, void *p) { return add_line_semi(e, p, 0, 1, 300, 2, 5, 6, 7); },
         {{Rgb(0x43, 5, 6, 7), XY(0, 1), XY(300, 2)}}, 32, {}},
        {"opaque line", 5, [](P_TAG *e, void *p) { return add_line_opaque(e, p, 0, 1, 300, 2, 5, 6, 7); },
         {{Rgb(0x41, 5, 6, 7), XY(0, 1), XY(300, 2)}}, 32, {}},
        {"flat triangle, semi-transparent", 5,
         [](P_TAG *e, void *p) {
             const uint32_t xy[3] = {XY(1, 2), XY(30, 4), XY(5, 60)};
             return add_triangle_f3(e, p, xy, &kC1, 1);
         },
         {{Rgb(0x22, 40, 50, 60), XY(1, 2), XY(30, 4), XY(5, 60)}}, 32, {}},
        {"textured triangle, as stored", 5,
         [](P_TAG *e, void *p) {
             const int32_t x[3] = {1, 20, 3}, y[3] = {2, 4, 40}, u[3] = {0, 19, 2}, v[3] = {1, 3, 39};
             return draw_poly_ft3(e, p, x, y, u, v, 0x1F, 0x7F38, 0, 128);
         },
         {{Rgb(0x25, 0, 0, 0), XY(1, 2), Uv(0, 1, 0x7F38), XY(20, 4), Uv(19, 3, 0x1F), XY(3, 40), Uv(2, 39, 0)}}, 48,
         {}},
        {"textured triangle, brightness 64, semi-transparent", 5,
         [](P_TAG *e, void *p) {
             const int32_t x[3] = {1, 20, 3}, y[3] = {2, 4, 40}, u[3] = {0, 19, 2}, v[3] = {1, 3, 39};
             return draw_poly_ft3(e, p, x, y, u, v, 0x1F, 0x7F38, 1, 64);
         },
         {{Rgb(0x26, 64, 64, 64), XY(1, 2), Uv(0, 1, 0x7F38), XY(20, 4), Uv(19, 3, 0x1F), XY(3, 40), Uv(2, 39, 0)}},
         48, {}},
        {"draw mode", 5, [](P_TAG *e, void *p) { return add_drawmode(e, p, 0x45); }, {{0xE1000245, 0}}, 32, {}},
        {"drawing area", 5, [](P_TAG *e, void *p) { return add_area(e, p, 8, 16, 304, 200); },
         {{0xE3000000 | 16 << 10 | 8, 0xE4000000 | 215 << 10 | 311}}, 32, {}},
        {"gradient quad of four colours", 9, cursor([&] { add_gradient_quad4(&rect, &kC0, &kC1, &kC2, &kC3, 9); }),
         {{Rgb(0x3A, 10, 20, 30), XY(10, 20), Rgb(0, 40, 50, 60), XY(40, 20), Rgb(0, 70, 80, 90), XY(10, 60),
           Rgb(0, 100, 110, 120), XY(40, 60)}},
         48, {284}},
        {"vertical gradient", 9, cursor([&] { add_vgradient_quad(&rect, &kC0, &kC3, 9); }),
         {{Rgb(0x3A, 10, 20, 30), XY(10, 20), Rgb(0, 10, 20, 30), XY(40, 20), Rgb(0, 100, 110, 120), XY(10, 60),
           Rgb(0, 100, 110, 120), XY(40, 60)}},
         48, {270}},
        {"horizontal gradient", 9, cursor([&] { add_hgradient_quad(&rect, &kC0, &kC3, 9); }),
         {{Rgb(0x38, 10, 20, 30), XY(10, 20), Rgb(0, 100, 110, 120), XY(40, 20), Rgb(0, 10, 20, 30), XY(10, 60),
           Rgb(0, 100, 110, 120), XY(40, 60)}},
         48, {}},
        {"tab, flag clear: top-right corner at half height", 9,
         cursor([&] { add_tab_gradient(&rect, 0, &kC0, &kC3, 9); }),
         {{Rgb(0x3A, 10, 20, 30), XY(10, 20), Rgb(0, 10, 20, 30), XY(40, 40), Rgb(0, 100, 110, 120), XY(10, 60),
           Rgb(0, 100, 110, 120), XY(40, 60)}},
         48, {290}},
        {"tab, flag set: bottom-right corner at half height", 9,
         cursor([&] { add_tab_gradient(&rect, 1, &kC0, &kC3, 9); }),
         {{Rgb(0x3A, 10, 20, 30), XY(10, 20), Rgb(0, 10, 20, 30), XY(40, 20), Rgb(0, 100, 110, 120), XY(10, 60),
           Rgb(0, 100, 110, 120), XY(40, 40)}},
         48, {290}},
        {"label sprite at 255: opaque, as stored", 0, cursor([&] { add_label_sprite(&cell, 40, 50, 255); }),
         {{0xE100023E}, {Rgb(0x65, 0, 0, 0), XY(40, 50), Uv(16, 32, 0x7F78), XY(8, 12)}}, 56, {}},
        {"label sprite at 254: semi-transparent", 0, cursor([&] { add_label_sprite(&cell, 40, 50, 254); }),
         {{0xE100023E}, {Rgb(0x66, 254, 254, 254), XY(40, 50), Uv(16, 32, 0x7F78), XY(8, 12)}}, 56, {}},
        {"page packet", 12, cursor([] { add_page_packet(12); }), {{0xE100023E}}, 24, {}},
        {"mask bit, before everything", 703, cursor([] { add_mask_bit(); }), {{0xE6000001, 0}}, 32, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreshFrame();
        uint8_t *const start = prim_cursor;
        void *next = nullptr;
        const std::vector<uint32_t> charges = Charged([&] { next = c.build(&cur_ot[c.entry], prim_cursor); });
        EXPECT_EQ(WordsAt(c.entry), c.words);
        EXPECT_EQ((uint8_t *)next - start, c.bytes);
        EXPECT_EQ(charges, c.charges);
        // Lengths: the words of a drawing packet, the items of a state packet.
        for (const kvot::Packet &p : At(c.entry)) EXPECT_EQ(p.length, p.words.size());
    }

    // The cursor-form line, both kinds.
    for (int semi : {0, 1}) {
        FreshFrame();
        const LineRecord line = {-3, 4, 330, 250};
        const std::vector<uint32_t> charges = Charged([&] { add_line(&line, &kC2, semi, 700); });
        EXPECT_EQ(WordsAt(700), (Words{{Rgb(semi ? 0x42 : 0x40, 70, 80, 90), XY(-3, 4), XY(330, 250)}}));
        EXPECT_EQ(Used(), 32);
        EXPECT_EQ(charges, std::vector<uint32_t>{125});
    }

    // The mask packet filled in place.
    alignas(8) uint8_t packet[32] = {};
    init_mask_packet(packet, 0);
    const uint64_t *items = (const uint64_t *)(packet + 16);
    EXPECT_EQ(((P_TAG *)packet)->count, 2u);
    EXPECT_EQ(items[0], 0xE6000000u);
    EXPECT_EQ(items[1], 0u);
    init_mask_packet(packet, 1);
    EXPECT_EQ(items[0], 0xE6000001u);
}

// Of several packets after one entry the last linked is drawn first; the
// explicit form leaves prim_cursor to its caller.
TEST_F(Prim2dTest, LinkOrderAndTheTwoForms) {
    uint8_t *const start = prim_cursor;
    void *p = add_tile(&cur_ot[3], prim_cursor, 0, 0, 1, 1, 1, 1, 1);
    p = add_tile(&cur_ot[3], p, 0, 0, 2, 2, 2, 2, 2);
    p = add_drawmode(&cur_ot[3], p, 0x20);
    EXPECT_EQ(prim_cursor, start) << "the explicit form does not move the cursor";
    EXPECT_EQ((uint8_t *)p - start, 96);
    const std::vector<kvot::Packet> at = At(3);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0].words[0], 0xE1000220u) << "the mode packet linked last takes effect first";
    EXPECT_EQ(at[1].words[2], XY(2, 2));
    EXPECT_EQ(at[2].words[2], XY(1, 1));
    EXPECT_EQ((const uint8_t *)at[2].address, start);
    EXPECT_EQ((const uint8_t *)at[1].address, start + 32);

    // The cursor form: slots outside the table are kept inside it.
    FreshFrame();
    add_page_packet(-5);
    add_page_packet(9000);
    EXPECT_EQ(Used(), 48);
    EXPECT_EQ(At(0).size(), 1u);
    EXPECT_EQ(At(703).size(), 1u);
}

TEST_F(Prim2dTest, ScreenFadeLevelsLayoutsAndMargin) {
    struct Case {
        int32_t region, margin, level;
        int16_t height;
        Words tiles; // in drawing order, after the draw mode
    };
    const Case cases[] = {
        // The Japanese layout: one tile over the whole area.
        {1, 0, -5, 240, {{Rgb(0x62, 0, 0, 0), XY(0, 0), XY(320, 240)}}},
        {1, 54, 300, 240, {{Rgb(0x62, 255, 255, 255), XY(-54, 0), XY(428, 240)}}},
        // The European layout: four quarters, the last built drawn first.
        {0, 0, 128, 256,
         {{Rgb(0x62, 128, 128, 128), XY(160, 128), XY(160, 128)},
          {Rgb(0x62, 128, 128, 128), XY(0, 128), XY(160, 128)},
          {Rgb(0x62, 128, 128, 128), XY(160, 0), XY(160, 128)},
          {Rgb(0x62, 128, 128, 128), XY(0, 0), XY(160, 128)}}},
        {0, 54, 300, 255,
         {{Rgb(0x62, 255, 255, 255), XY(160, 127), XY(214, 127)},
          {Rgb(0x62, 255, 255, 255), XY(-54, 127), XY(214, 127)},
          {Rgb(0x62, 255, 255, 255), XY(160, 0), XY(214, 127)},
          {Rgb(0x62, 255, 255, 255), XY(-54, 0), XY(214, 127)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " margin " << c.margin << " level " << c.level);
        FreshFrame(c.region, 0, c.height);
        g_margin = c.margin;
        void *const end = add_screen_fade(&cur_ot[0], c.level, 0x45);
        EXPECT_EQ(end, prim_cursor);
        Words want = {{0xE1000245, 0}};
        want.insert(want.end(), c.tiles.begin(), c.tiles.end());
        EXPECT_EQ(WordsAt(0), want);
        EXPECT_EQ(Used(), (long)(32 * c.tiles.size() + 32));
    }
}

TEST_F(Prim2dTest, PartialLine) {
    struct Case {
        int32_t x0, y0, x1, y1, n, doubled, mode;
        Words words;     // at entry 4
        Words at0;       // the blend mode at entry 0
        long bytes;
    };
    const Case cases[] = {
        {0, 0, 100, 50, 0, 1, 0, {}, {}, 0},
        {0, 0, 100, 50, -7, 0, -1, {}, {}, 0},
        // Half the line: 128 / 256.
        {0, 0, 100, 50, 128, 0, -1, {{Rgb(0x41, 1, 2, 3), XY(0, 0), XY(50, 25)}}, {}, 32},
        // Past 256 the whole line; doubled one line lower, drawn first.
        {8, 240, 312, 240, 999, 1, -1,
         {{Rgb(0x41, 1, 2, 3), XY(8, 241), XY(312, 241)}, {Rgb(0x41, 1, 2, 3), XY(8, 240), XY(312, 240)}}, {}, 64},
        // Towards smaller x the fraction rounds down: 100 + (-100 >> 8) = 99.
        {100, 5, 0, 5, 1, 0, -1, {{Rgb(0x41, 1, 2, 3), XY(100, 5), XY(99, 5)}}, {}, 32},
        // Semi-transparent with blend mode 2: page word 2 x 32 + 5.
        {0, 0, 256, 0, 64, 0, 6, {{Rgb(0x43, 1, 2, 3), XY(0, 0), XY(64, 0)}}, {{0xE1000245, 0}}, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " mode " << c.mode);
        FreshFrame();
        void *const end = add_partial_line(&cur_ot[4], c.x0, c.y0, c.x1, c.y1, c.n, c.doubled, 1, 2, 3, c.mode);
        EXPECT_EQ(end, prim_cursor);
        EXPECT_EQ(Used(), c.bytes);
        EXPECT_EQ(WordsAt(4), c.words);
        EXPECT_EQ(WordsAt(0), c.at0);
    }
}

// The drawing area moves to the current half only when the halves display
// at different heights.
TEST_F(Prim2dTest, DrawingAreaFollowsTheHalf) {
    struct Case {
        int32_t region;
        uint32_t half;
        int16_t disp_y1; // display y of half 1 (half 0 at 0)
        uint32_t top;    // the 0xE3 word
    };
    const Case cases[] = {
        {0, 1, 256, 0xE3000000 | (16 + 256) << 10 | 8},
        {1, 1, 240, 0xE3000000 | (16 + 240) << 10 | 8},
        {0, 0, 256, 0xE3000000 | 16 << 10 | 8},
        {0, 1, 0, 0xE3000000 | 16 << 10 | 8},
        {1, 1, 0, 0xE3000000 | 16 << 10 | 8},
    };
    const DISPENV saved[2] = {draw_buffer[0].disp_env, draw_buffer[1].disp_env};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " half " << c.half << " at " << c.disp_y1);
        FreshFrame(c.region, c.half);
        draw_buffer[0].disp_env.disp.y = 0;
        draw_buffer[1].disp_env.disp.y = c.disp_y1;
        add_area(&cur_ot[1], prim_cursor, 8, 16, 16, 16);
        const Words words = WordsAt(1);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0][0], c.top);
    }
    draw_buffer[0].disp_env = saved[0];
    draw_buffer[1].disp_env = saved[1];
}

TEST_F(Prim2dTest, QuarteredTileWithOddSizes) {
    const std::vector<uint32_t> charges =
        Charged([] { prim_cursor = (uint8_t *)add_tile4(&cur_ot[2], prim_cursor, 10, 20, 7, 5, 4, 5, 6); });
    EXPECT_EQ(charges, (std::vector<uint32_t>{321, 184, 184, 184, 184}));
    EXPECT_EQ(Used(), 128);
    EXPECT_EQ(WordsAt(2), (Words{{Rgb(0x60, 4, 5, 6), XY(13, 22), XY(3, 2)},
                                 {Rgb(0x60, 4, 5, 6), XY(10, 22), XY(3, 2)},
                                 {Rgb(0x60, 4, 5, 6), XY(13, 20), XY(3, 2)},
                                 {Rgb(0x60, 4, 5, 6), XY(10, 20), XY(3, 2)}}));
}

TEST_F(Prim2dTest, GlowSpriteCopies) {
    const GlowSprite glow = {100, 50, 0x1A, 0x7F38, 8, 16, 24, 32};
    const uint32_t uv = Uv(8, 16, 0x7F38), size = XY(24, 32);

    // One copy: at its place, brightness as given, its own page at slot 0.
    void *end = add_glow_sprite(&cur_ot[7], prim_cursor, &glow, 1, 96, 1);
    EXPECT_EQ((uint8_t *)end - prim_cursor, 64);
    EXPECT_EQ(WordsAt(7), (Words{{Rgb(0x66, 96, 96, 96), XY(100, 50), uv, size}}));
    EXPECT_EQ(WordsAt(0), (Words{{0xE100021A, 0}}));

    // Four copies from the seeded generator (1: 16838, 5758, 10113, 17515,
    // 31051, 5627, 23010, 7419), an offset draw then a brightness draw each:
    // copy 0: (3 - 6) >> 1 = -2, (30 + 8) x 96 / 48 = 76; copy 1: (3 - 1) x 3
    // = 6, 11 x 96 / 24 = 44; copy 2: 3 - 3 = 0, (27 + 8) x 2 = 70; copy 3:
    // 3 - 2 = 1, 70.
    FreshFrame();
    kvgame::SeedRandom(1);
    end = add_glow_sprite(&cur_ot[7], prim_cursor, &glow, 0, 96, 4);
    EXPECT_EQ((uint8_t *)end - prim_cursor, 256);
    EXPECT_EQ(WordsAt(7), (Words{{Rgb(0x64, 70, 70, 70), XY(100, 51), uv, size},
                                 {Rgb(0x64, 70, 70, 70), XY(100, 50), uv, size},
                                 {Rgb(0x64, 44, 44, 44), XY(100, 56), uv, size},
                                 {Rgb(0x64, 76, 76, 76), XY(100, 48), uv, size}}));
    // Copy 0 with the record's page; the others additive at a quarter.
    EXPECT_EQ(WordsAt(0), (Words{{0xE100027A, 0}, {0xE100027A, 0}, {0xE100027A, 0}, {0xE100021A, 0}}));
}

// Packets that would pass the end of the primitive area (or the HUD block
// while it is reserved) are not built; the builder returns what it was given.
TEST_F(Prim2dTest, TheAreaGuardStopsBuilders) {
    const UvRecord cell = {0, 0, 8, 8};
    struct Case {
        const char *name;
        long room;    // bytes left before the limit
        bool hud;
        std::function<void *()> build;
        long used;    // bytes the build may take
    };
    const Case cases[] = {
        {"tile in 24 bytes", 24, false, [] { return add_tile(&cur_ot[0], prim_cursor, 0, 0, 8, 8, 1, 1, 1); }, 0},
        {"tile in 32 bytes", 32, false, [] { return add_tile(&cur_ot[0], prim_cursor, 0, 0, 8, 8, 1, 1, 1); }, 32},
        {"sprite with page in 64 bytes", 64, false,
         [] { return add_sprite_page(&cur_ot[0], prim_cursor, 0, 0, 8, 8, 0, 0, 5, 0, 0, 128); }, 0},
        {"label sprite below the HUD block", 40, true, [&] { return add_label_sprite(&cell, 0, 0, 255); }, 0},
        {"fade in 100 bytes", 100, false, [] { return add_screen_fade(&cur_ot[0], 10, 5); }, 0},
        {"line in 31 bytes", 31, false,
         [] { return add_partial_line(&cur_ot[0], 0, 0, 9, 9, 256, 0, 1, 1, 1, -1); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreshFrame();
        prim_hud_reserved = c.hud ? 1 : 0;
        const long limit = c.hud ? HUD_BLOCK_OFFSET : PRIM_AREA_BYTES;
        prim_cursor = cur_frame->prim_area + limit - c.room;
        uint8_t *const start = prim_cursor;
        uint8_t *const end = (uint8_t *)c.build();
        const uint8_t *const after = end > prim_cursor ? end : prim_cursor;
        EXPECT_EQ(after - start, c.used);
        EXPECT_EQ(At(0).size(), c.used ? 1u : 0u);
        prim_hud_reserved = 0;
    }
}

} // namespace
