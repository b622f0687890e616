// Billboards, sprites, animated blocks and light points on the real runtime:
// the brightness tables, the flash, pulse and blink by frame and phase, the
// placement and depth windows, back-face culling (reversed in the mirror
// view) and its absence for billboards, the light points' depth limits and
// identities, and blocks whose lists or vertex indices do not fit. Blocks
// are built in memory and published in object_model_blocks; the tags are
// recorded through a wrap.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/sprite_blocks.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

struct TagCall {
    uint64_t identity;
    uint64_t seed;
};
std::vector<TagCall> g_tags;

} // namespace

extern "C" int32_t __wrap_interp_tag_prim(const void *, uint64_t identity, uint32_t, int32_t) {
    g_tags.push_back({identity, object_instance});
    return 1;
}

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes &b, int32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes &b, uint32_t v) {
    Put16(b, (int32_t)(v & 0xFFFF));
    Put16(b, (int32_t)(v >> 16));
}

// A square of side 2 x half around the origin in the x-y plane (corners
// 0-3: top left, top right, bottom left, bottom right), seen from -z.
struct Vertex {
    int16_t x, y, z;
};
std::vector<Vertex> Square(int16_t half, int16_t z = 0) {
    return {{(int16_t)-half, (int16_t)-half, z}, {half, (int16_t)-half, z}, {(int16_t)-half, half, z}, {half, half, z}};
}

// Billboard and sprite items (32 bytes), animated items (28 bytes).
Bytes Item(uint16_t a, uint16_t b, uint16_t c, uint16_t d, int8_t phase, int8_t bias, int16_t x, int16_t y, int16_t z,
           bool centred = true) {
    Bytes i;
    Put16(i, a), Put16(i, b), Put16(i, c), Put16(i, d);
    Put32(i, 0);
    Put32(i, 0x7F0A0B0C);   // uv0 and CLUT
    Put32(i, 0x00150D0E);   // uv1 and page
    Put32(i, 0x11223344);   // uv2 and uv3
    i.push_back((uint8_t)phase);
    i.push_back((uint8_t)bias);
    Put16(i, z);
    if (centred) Put16(i, x), Put16(i, y);
    return i;
}
Bytes Point(int16_t x, int16_t y, int16_t z, int8_t bias = 0) {
    Bytes p;
    Put16(p, x), Put16(p, y), Put16(p, z);
    p.push_back(0);
    p.push_back((uint8_t)bias);
    return p;
}
Bytes Flare(uint16_t a, uint16_t b, uint16_t c, uint32_t colour) {
    Bytes t;
    Put16(t, a), Put16(t, b), Put16(t, c), Put16(t, 0);
    Put32(t, colour), Put32(t, 0x000000), Put32(t, 0x101010);
    return t;
}

struct Block {
    std::vector<Vertex> vertices;
    std::vector<Bytes> items;
    uint32_t said_count = UINT32_MAX;   // the header's count when it is not the items'
};

class SpriteBlocks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        view_record.position = ViewPosition{};
        view_record.mirror_flag = 0;
        view_record.detail_level = 2;
        view_record.camera_matrix = kUnit;
        camera_rotation = kUnit;
        widescreen_frame_state = WidescreenFrameState{};
        ScreenFrame = 0;
        object_tag = 0;
        object_instance = 0;
        SetGeomOffset(160, 120);
        SetGeomScreen(256);
        Nubo_GteWriteControl(30, 1024);   // ZSF4: OTZ = the average depth
        g_tags.clear();
        kept_ = object_model_blocks;
    }
    void TearDown() override {
        object_model_blocks = kept_;
        object_tag = 0;
    }

    // Publishes the blocks, laid out one after another in one buffer.
    void Install(const std::vector<Block> &blocks) {
        file_.clear();
        std::vector<std::pair<size_t, size_t>> at;
        for (const Block &b : blocks) {
            const size_t v = file_.size();
            for (const Vertex &x : b.vertices) Put16(file_, x.x), Put16(file_, x.y), Put16(file_, x.z), Put16(file_, 0);
            const size_t p = file_.size();
            const uint32_t n = b.said_count != UINT32_MAX ? b.said_count : (uint32_t)b.items.size();
            Put32(file_, n << 16);
            for (const Bytes &i : b.items) file_.insert(file_.end(), i.begin(), i.end());
            at.push_back({v, p});
        }
        entries_.clear();
        for (size_t i = 0; i < blocks.size(); i++)
            entries_.push_back({file_.data() + at[i].first, (uint32_t)blocks[i].vertices.size(), 0,
                                file_.data() + at[i].second});
        object_model_blocks = {entries_.data(), (int32_t)entries_.size(), file_.data() + file_.size()};
    }
    static kvot::Walk Table() { return kvot::ReadTable(*cur_frame, 0); }
    // The drawing packets (not the draw-mode words) of the frame.
    static std::vector<kvot::Packet> Drawn() {
        std::vector<kvot::Packet> out;
        for (const kvot::Packet &p : Table().packets)
            if (p.length > 1) out.push_back(p);
        return out;
    }
    static void LoadSpritePlacement(int32_t z) {
        MATRIX light = kUnit;
        SetLightMatrix(&light);
        Nubo_GteWriteControl(13, 0);
        Nubo_GteWriteControl(14, 0);
        Nubo_GteWriteControl(15, (uint32_t)z);
        SetRotMatrix(&light);
    }

    static constexpr MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    Bytes file_;
    std::vector<ObjectModelBlock> entries_;
    ObjectModelBlocks kept_{};
};

// ---- tables ----

TEST_F(SpriteBlocks, BrightnessTablesHoldTheirGreys) {
    struct Spot {
        const uint32_t *table;
        int entry;
        uint32_t grey;
    } spots[] = {
        {flash_colours, 0, 0},    {flash_colours, 3, 71},   {flash_colours, 8, 128},  {flash_colours, 15, 24},
        {flash_colours, 16, 0},   {flash_colours, 63, 0},   {pulse_colours, 0, 128},  {pulse_colours, 25, 128},
        {pulse_colours, 26, 127}, {pulse_colours, 29, 99},  {pulse_colours, 31, 56},  {pulse_colours, 32, 32},
        {pulse_colours, 57, 32},  {pulse_colours, 58, 56},  {pulse_colours, 63, 127}, {blink_colours, 0, 128},
        {blink_colours, 9, 128},  {blink_colours, 10, 127}, {blink_colours, 15, 56},  {blink_colours, 16, 32},
        {blink_colours, 25, 32},  {blink_colours, 26, 56},  {blink_colours, 31, 127},
    };
    for (const Spot &s : spots) EXPECT_EQ(s.table[s.entry], 0x2C000000u + s.grey * 0x10101u) << s.entry;
}

// ---- billboards ----

TEST_F(SpriteBlocks, ABillboardFlashesSixteenFramesInSixtyFour) {
    Install({{Square(10), {Item(0, 1, 2, 3, 0, 0, 0, 0, 400), Item(0, 1, 2, 3, 5, 0, 0, 0, 400)}}});
    struct Case {
        int32_t frame;
        uint32_t phase0, phase5;
    } cases[] = {{0, 0, 0},   {4, 90, 0},   {8, 128, 71}, {13, 71, 128}, {15, 24, 118},
                 {16, 0, 106}, {40, 0, 0},  {63, 0, 0},   {72, 128, 71}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        kvot::NewFrame();
        ScreenFrame = c.frame;
        draw_billboard_block(0);
        const std::vector<kvot::Packet> d = Drawn();
        ASSERT_EQ(d.size(), 2u);
        // Linked at the head of the one entry: the second item comes first.
        EXPECT_EQ(d[1].words[0], 0x2C000000u + c.phase0 * 0x10101u);
        EXPECT_EQ(d[0].words[0], 0x2C000000u + c.phase5 * 0x10101u);
    }
}

TEST_F(SpriteBlocks, ABillboardStandsAtItsCentreFourTimesItsSizeAndIsNeverCulled) {
    // The second item's corners wind the other way round.
    Install({{Square(10), {Item(0, 1, 2, 3, 0, 3, 40, 0, 400), Item(1, 0, 3, 2, 0, 0, 0, 0, 400)}}});
    camera_rotation.t[2] = 0;
    draw_billboard_block(0);
    const kvot::Walk w = Table();
    // depth 400 >> (2 + 2) = 25; entries 25 + 3 + 128 and 25 + 128.
    const std::vector<kvot::Packet> a = kvot::AtEntry(w, 0, 156), b = kvot::AtEntry(w, 0, 153);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0].length, 9u);
    // Corner 0 at (40 - 40, -40, 400): x = 160, y = 120 - 40 x 256 / 400.
    EXPECT_EQ(a[0].words[1], (uint32_t)(94 << 16 | 160));
    EXPECT_EQ(a[0].words[7], (uint32_t)(145 << 16 | 211));   // corner 3 at (80, 40)
    EXPECT_EQ(a[0].words[2], 0x7F0A0B0Cu);
    EXPECT_EQ(a[0].words[4], 0x00150D0Eu);
    EXPECT_EQ(a[0].words[6], 0x11223344u);
    EXPECT_EQ(a[0].words[8], 0x1122u);
    EXPECT_EQ(b[0].words[1], (uint32_t)(94 << 16 | 185));   // corner 1 first: (40, -40)
}

TEST_F(SpriteBlocks, CentresBehindOrTooFarAreDropped) {
    // Billboards keep a centre at 0, sprites need one in front; both drop
    // depth (IR3 >> 4) above 447, i.e. from 7168.
    struct Case {
        int16_t z;
        bool billboard, sprite;
    } cases[] = {{-1, false, false}, {0, true, false}, {1, true, true}, {7167, true, true}, {7168, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.z);
        Install({{Square(10), {Item(0, 1, 2, 3, 0, 0, 0, 0, c.z)}}});
        kvot::NewFrame();
        draw_billboard_block(0);
        EXPECT_EQ(Drawn().size(), c.billboard ? 1u : 0u);
        kvot::NewFrame();
        LoadSpritePlacement(0);
        draw_sprite_block(0, 1);
        EXPECT_EQ(Drawn().size(), c.sprite ? 1u : 0u);
    }
}

TEST_F(SpriteBlocks, ItemsWhollyBeyondOneScreenBorderAreDropped) {
    // 800 to the right at depth 400 is 512 pixels off; the widescreen margin
    // does not reach it, an item half across the edge stays.
    Install({{Square(10), {Item(0, 1, 2, 3, 0, 0, 800, 0, 400), Item(0, 1, 2, 3, 0, 0, 250, 0, 400)}}});
    widescreen_frame_state.side_margin = 53;
    draw_billboard_block(0);
    EXPECT_EQ(Drawn().size(), 1u);
}

// ---- sprites ----

TEST_F(SpriteBlocks, SpritesBlinkWhenAnimatedAndShineFullOtherwise) {
    Install({{Square(10), {Item(0, 1, 2, 3, 6, 0, 0, 0, 100)}}});
    ScreenFrame = 6;   // 6 + 6 = 12: 114
    LoadSpritePlacement(300);
    draw_sprite_block(0, 1);
    std::vector<kvot::Packet> d = Drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].words[0], 0x2C727272u);
    EXPECT_EQ(d[0].entry, (400 >> 4) + 128);
    kvot::NewFrame();
    LoadSpritePlacement(300);
    draw_sprite_block(0, 0);
    d = Drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].words[0], 0x2C808080u);
    // Corner 0 at (-10, -10, 400) with the unit rotation.
    EXPECT_EQ(d[0].words[1], (uint32_t)(113 << 16 | 153));
}

// ---- animated blocks ----

TEST_F(SpriteBlocks, AnimatedQuadsPulseAndAreCulledFromBehindAlsoInTheMirror) {
    // Course vertices at z 400 (camera matrix unit, no translation).
    Install({{Square(40, 400), {Item(0, 1, 2, 3, 10, 2, 0, 0, 0, false), Item(1, 0, 3, 2, 10, 2, 0, 0, 0, false)}}});
    ScreenFrame = 20;   // 10 + 20 = 30: 79
    for (int mirror : {0, 1}) {
        SCOPED_TRACE(mirror);
        kvot::NewFrame();
        view_record.mirror_flag = mirror;
        draw_animated_block(0);
        const std::vector<kvot::Packet> d = Drawn();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].words[0], 0x2C4F4F4Fu);
        EXPECT_EQ(d[0].entry, (400 >> 2) + 2 + 128);
        // The facing quad: corner 0 first in the normal view, corner 1 in the mirror.
        EXPECT_EQ(d[0].words[1] & 0xFFFF, mirror ? 185u : 134u);
    }
}

// ---- light points ----

TEST_F(SpriteBlocks, LightPointsStopAtTheirDepthLimitWhichTheMirrorHalves) {
    view_record.detail_level = 0;
    const Block flare = {{{0, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, {Flare(0, 1, 2, 0x32202020)}};
    struct Case {
        int mirror;
        int16_t z;
        bool drawn;
    } cases[] = {{0, 1, true},   {0, 0, false}, {0, 297, true},  {0, 298, false},
                 {1, 148, true}, {1, 149, false}, {1, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << " z " << c.z);
        Install({{{}, {Point(0, 0, c.z, -3)}}, flare});
        kvot::NewFrame();
        view_record.mirror_flag = c.mirror;
        draw_light_points(0, 1);
        const kvot::Walk w = Table();
        if (!c.drawn) {
            EXPECT_TRUE(w.packets.empty());
            continue;
        }
        const std::vector<kvot::Packet> at = kvot::AtEntry(w, 0, c.z - 3 + 128);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_EQ(at[0].words, (std::vector<uint32_t>{0xE1000220u}));   // drawn before the flare
        EXPECT_EQ(at[1].length, 6u);
        EXPECT_EQ(at[1].words[0], 0x32202020u);
        EXPECT_EQ(at[1].words[4], 0x101010u);
    }
}

TEST_F(SpriteBlocks, EveryPointsFlaresHaveTheirOwnIdentity) {
    Install({{{}, {Point(-50, 0, 400), Point(50, 0, 400), Point(0, 0, 0)}},
             {{{0, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, {Flare(0, 1, 2, 0x32202020), Flare(2, 1, 0, 0x32101010)}}});
    object_tag = 0x5000003;
    draw_light_points(0, 1);
    ASSERT_EQ(g_tags.size(), 4u);   // two flares at each of the two points in front
    const uint8_t *points = entries_[0].packets + 4;
    EXPECT_EQ(g_tags[0].seed, (uint64_t)(uintptr_t)points);
    EXPECT_EQ(g_tags[1].seed, (uint64_t)(uintptr_t)points);
    EXPECT_EQ(g_tags[2].seed, (uint64_t)(uintptr_t)(points + 8));
    EXPECT_EQ(g_tags[0].identity, (uint64_t)(uintptr_t)(entries_[1].packets + 4));
    EXPECT_EQ(g_tags[1].identity, (uint64_t)(uintptr_t)(entries_[1].packets + 24));
    EXPECT_EQ(object_instance, 0u);
}

// ---- bad blocks ----

TEST_F(SpriteBlocks, BlocksThatDoNotHoldTheirItemsDrawNothing) {
    const Block flare = {{{0, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, {Flare(0, 1, 2, 0x32202020)}};
    Block no_points = {{}, {}};
    Block long_points = {{}, {Point(0, 0, 400)}, 2};   // says 2, the file ends after 1
    Block bad_flare = {{{0, -4, 0}}, {Flare(0, 1, 2, 0x32202020)}};   // vertices 1 and 2 missing
    Install({no_points, flare, long_points, bad_flare, {{}, {Point(0, 0, 400)}}});
    draw_light_points(0, 1);
    draw_light_points(4, 3);
    draw_light_points(4, 9);
    draw_light_points(-1, 1);
    draw_light_points(4, 2);   // a light list taken as flares: no vertices
    EXPECT_TRUE(Table().packets.empty());
    // Installed last, the long list runs past the file's end.
    Install({flare, long_points});
    draw_light_points(1, 0);
    EXPECT_TRUE(Table().packets.empty());

    // A billboard item with a corner outside the table is left out, the rest drawn.
    Install({{Square(10), {Item(0, 1, 2, 4, 0, 0, 0, 0, 400), Item(0, 1, 2, 3, 0, 0, 0, 0, 400)}}});
    draw_billboard_block(0);
    draw_billboard_block(1);
    draw_animated_block(7);
    LoadSpritePlacement(0);
    draw_sprite_block(-3, 1);
    EXPECT_EQ(Drawn().size(), 1u);
    object_model_blocks = ObjectModelBlocks{};
    draw_billboard_block(0);
    draw_light_points(0, 0);
    EXPECT_EQ(Drawn().size(), 1u);
}

} // namespace
