// Object-model blocks on the real runtime: the vertex pass and its limit,
// the packet list, the quad test with its depth index and mirror, the
// packets of the four kinds, the subdivided quads (grids, part numbers, the
// level memory's double emission, scrolling, the drawing-state brackets),
// the check of a loaded file, and pictures of a sign and a subdivided wall
// drawn into the CPU rasterizer. Files come from the byte builders
// (tests/object_model_bytes.h); the tags and the level memory go through
// wraps, the memory emulated here. The camera looks down +z with the
// projection centre (80, 60) and distance 128, so a vertex (x, y, 256)
// lands at (80 + x / 2, 60 + y / 2); at detail level 5 its depth is 8.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <initializer_list>
#include <vector>

#include "frame_picture.h"
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/object_models.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "object_model_bytes.h"
#include "ot_reader.h"

namespace {

struct TagCall {
    uint64_t identity;
    uint32_t part;
    int32_t flags;
};
std::vector<TagCall> g_tags;

// The level memory as the interpolation keeps it: the pair each identity
// showed in the previous frame.
struct LevelAsk {
    uint64_t identity;
    uint32_t a, b;
};
std::vector<LevelAsk> g_asks;
std::map<uint64_t, std::pair<uint32_t, uint32_t>> g_last, g_this;

void NextFrame() {
    g_last = g_this;
    g_this.clear();
}

} // namespace

extern "C" {
int32_t __wrap_interp_tag_prim(const void *, uint64_t identity, uint32_t part, int32_t flags) {
    g_tags.push_back({identity, part, flags});
    return 1;
}
int32_t __wrap_interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b) {
    g_asks.push_back({identity, a, b});
    g_this[identity] = {a, b};
    const auto was = g_last.find(identity);
    if (was == g_last.end() || was->second == std::make_pair(a, b)) return 0;
    *out_a = was->second.first;
    *out_b = was->second.second;
    return 1;
}
}

namespace {

using kvdata::Bytes;
using kvdata::ObjBlock;
using kvdata::ObjF4;
using kvdata::ObjFt4;
using kvdata::ObjSub;
using kvdata::ObjVertex;

constexpr uint32_t XY(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }
constexpr uint32_t kState = 0xE1000205;   // a texture page word as the items' drawing state

class ObjectModels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        view_record.detail_level = 5;
        view_record.mirror_flag = 0;
        view_record.viewport = {0, 0, 160, 120};
        view_record.texture_offset = 0;
        widescreen_frame_state = WidescreenFrameState{};
        object_tag = 0;
        object_instance = 0;
        ScreenFrame = 0;
        SetGeomOffset(80, 60);
        SetGeomScreen(128);
        SetFarColor(0, 0, 0);
        Nubo_GteWriteControl(27, 0);   // DQA, DQB: no depth cue
        Nubo_GteWriteControl(28, 0);
        Place(0, 0, 0);
        g_tags.clear();
        g_asks.clear();
        g_last.clear();
        g_this.clear();
    }
    void TearDown() override {
        object_tag = 0;
        object_model_blocks = ObjectModelBlocks{};
        mark_special_object_blocks(nullptr, 0);
    }

    // The unit rotation and a translation.
    static void Place(int32_t x, int32_t y, int32_t z) {
        MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {x, y, z}};
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }
    void Install(const std::vector<ObjBlock> &blocks) {
        file_ = kvdata::ObjectModelFile(blocks);
        ASSERT_EQ(validate_object_models(file_.data(), file_.size()), nullptr);
        reloc_object_models(file_.data(), LoadedFile{file_.data(), file_.size(), 77});
        ASSERT_EQ(object_model_blocks.count, (int32_t)blocks.size());
    }
    const uint8_t *Item(int block, size_t first_item_offset) const {
        return file_.data() + kvdata::ObjPackets(file_, block) + 4 + first_item_offset;
    }
    static kvot::Walk Table() { return kvot::ReadTable(*cur_frame, 0); }
    static std::vector<kvot::Packet> At(int entry) { return kvot::AtEntry(Table(), 0, entry); }
    static long Used() { return (long)(prim_cursor - cur_frame->prim_area); }

    Bytes file_;
};

// A square of side 2h at depth z, facing the camera: a TL, b TR, c BL, d BR.
std::vector<ObjVertex> Square(int16_t h, int16_t z, int16_t zd) {
    return {{(int16_t)-h, (int16_t)-h, z}, {h, (int16_t)-h, z}, {(int16_t)-h, h, z}, {h, h, zd}};
}

// ---- the vertex pass ----

TEST_F(ObjectModels, VertexPassStopsAfter129AndAnEmptyListDrawsNothing) {
    ObjBlock b;
    for (int i = 0; i < 132; i++) b.vertices.push_back({(int16_t)(i - 66), (int16_t)i, (int16_t)(256 + i)});
    Install({b, ObjBlock{{{0, 0, 256}}, {}}});
    for (uint32_t &s : screen_table) s = 0xDEADBEEF;
    draw_object_model_cued(&view_record, 0);
    // The last triple projected is vertices 126-128: SXY2 holds vertex 128.
    EXPECT_EQ(Nubo_GteReadData(14), screen_table[128]);
    EXPECT_EQ(screen_table[128], XY(80 + (128 - 66) * 128 / (256 + 128), 60 + 128 * 128 / (256 + 128)));
    EXPECT_EQ(depth_table[128], (256 + 128) >> 5);
    EXPECT_EQ(screen_table[0], XY(80 - 66 / 2, 60));
    // The list starts with its 0 header: no packet, the area untouched.
    EXPECT_EQ(Used(), 0);
    EXPECT_TRUE(Table().packets.empty());

    // A block of one vertex transforms one triple; one outside the table
    // (or negative) draws nothing at all.
    for (uint32_t &s : screen_table) s = 0xDEADBEEF;
    draw_object_model_cued(&view_record, 1);
    EXPECT_EQ(screen_table[0], XY(80, 60));
    EXPECT_EQ(screen_table[3], 0xDEADBEEFu);
    for (int32_t block : {2, -1, 1 << 30}) draw_object_model_cued(&view_record, block);
    EXPECT_EQ(screen_table[3], 0xDEADBEEFu);
    EXPECT_EQ(Used(), 0);
}

// ---- the quad test ----

TEST_F(ObjectModels, DepthIndexIsTheSumOfDepthsAAndDShiftedBy3) {
    struct Case {
        int16_t z, zd;
        int32_t tz;
        int8_t bias;
        int entry;                   // -1: dropped
    } cases[] = {
        {256, 256, 0, 0, 128 + 2},            // (8 + 8) >> 3
        {256, 1024, 0, -3, 128 + 5 - 3},      // (8 + 32) >> 3
        {256, 256, 29744, 5, 128 + 234 + 5},  // (937 + 937) >> 3
        {64, 64, 0, 0, -1},                   // (2 + 2) >> 3 = 0
        {256, 256, 60000, 0, -1},             // (1883 + 1883) >> 3 = 470
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        Install({ObjBlock{Square(8, c.z, c.zd), {{0, {ObjF4(0, 1, 2, 3, 0x28102030, c.bias)}}}}});
        Place(0, 0, c.tz);
        draw_object_model_cued(&view_record, 0);
        const kvot::Walk w = Table();
        if (c.entry < 0) {
            EXPECT_TRUE(w.packets.empty()) << c.z << " " << c.tz;
            continue;
        }
        ASSERT_EQ(w.packets.size(), 1u) << c.z << " " << c.tz;
        EXPECT_EQ(w.packets[0].entry, c.entry) << c.z << " " << c.tz;
    }
}

TEST_F(ObjectModels, TheMirrorNegatesTheFirstRowAndXAndFlipsTheFacing) {
    // One quad facing the camera, one turned away (b and a swapped).
    Install({ObjBlock{Square(8, 256, 256),
                      {{0, {ObjF4(0, 1, 2, 3, 0x28102030), ObjF4(1, 0, 3, 2, 0x28405060)}}}}});
    Place(10, 0, 0);
    draw_object_model_cued(&view_record, 0);
    ASSERT_EQ(Table().packets.size(), 1u);
    EXPECT_EQ(Table().packets[0].words[0], 0x28102030u);

    kvot::NewFrame();
    view_record.mirror_flag = 1;
    Place(10, 0, 0);
    draw_object_model_cued(&view_record, 0);
    MATRIX m;
    ReadRotTrans(&m);
    EXPECT_EQ(m.m[0][0], -4096);
    EXPECT_EQ(m.m[0][1], 0);
    EXPECT_EQ(m.m[1][1], 4096);
    EXPECT_EQ(m.t[0], -10);
    // Mirrored, the winding turns over with the picture and the test with
    // it: the same quad faces, its a (x -8) landing at x 8 - 10.
    ASSERT_EQ(Table().packets.size(), 1u);
    EXPECT_EQ(Table().packets[0].words[0], 0x28102030u);
    EXPECT_EQ(Table().packets[0].words[1], XY(80 + (8 - 10) / 2, 60 - 4));
}

TEST_F(ObjectModels, QuadsWhollyBeyondOneEdgeAreDropped) {
    Install({ObjBlock{Square(8, 256, 256), {{0, {ObjF4(0, 1, 2, 3, 0x28102030)}}}}});
    struct Case {
        int32_t x, y;
        uint32_t tag;
        size_t drawn;
    } cases[] = {
        {-200, 0, 0, 0},  {-200, 0, 0x5000001, 1},   // x -24 .. -16: beyond, but inside the tag margin
        {400, 0, 0, 0},   {0, -150, 0, 0},   {0, -150, 0x5000001, 1}, {0, 500, 0x5000001, 0}, {150, 0, 0, 1},
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        object_tag = c.tag;
        Place(c.x, c.y, 0);
        draw_object_model_cued(&view_record, 0);
        EXPECT_EQ(Table().packets.size(), c.drawn) << c.x << ", " << c.y << " tag " << c.tag;
    }
}

// ---- packets ----

TEST_F(ObjectModels, FlatAndTexturedQuadPacketsWithTheirTags) {
    Install({ObjBlock{Square(20, 256, 256),
                      {{0, {ObjF4(0, 1, 2, 3, 0x28102030, 4)}},
                       {1, {ObjFt4(0, 1, 2, 3, 0x2C808080, 0x7FC01020, 0x00153F20, 0x3F10, 0x3F3F, -2)}}}}});
    object_tag = 0x5000003;
    view_record.texture_offset = 0x40;
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(Used(), 40 + 56);
    const std::vector<kvot::Packet> f4 = At(128 + 2 + 4), ft4 = At(128 + 2 - 2);
    ASSERT_EQ(f4.size(), 1u);
    ASSERT_EQ(ft4.size(), 1u);
    const uint32_t a = XY(70, 50), b = XY(90, 50), c = XY(70, 70), d = XY(90, 70);
    EXPECT_EQ(f4[0].words, (std::vector<uint32_t>{0x28102030, a, b, c, d}));
    EXPECT_EQ(ft4[0].words,
              (std::vector<uint32_t>{0x2C808080, a, 0x7FC01060, b, 0x00153F20, c, 0x3F10, d, 0x3F3F}));
    ASSERT_EQ(g_tags.size(), 2u);
    EXPECT_EQ(g_tags[0].identity, (uint64_t)(uintptr_t)Item(0, 0));
    EXPECT_EQ(g_tags[0].part, 0u);
    EXPECT_EQ(g_tags[0].flags, 0);
    EXPECT_EQ(g_tags[1].identity, (uint64_t)(uintptr_t)(Item(0, 16) + 4));   // behind the second header
    EXPECT_EQ(g_tags[1].flags, 1);

    // The cued set takes the colours to the far colour by vertex d's cue
    // (here the whole way).
    kvot::NewFrame();
    SetFarColor(0x40, 0x50, 0x60);
    Nubo_GteWriteControl(28, 4096 << 12);
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(At(128 + 2 + 4)[0].words[0], 0x28605040u);
    EXPECT_EQ(At(128 + 2 - 2)[0].words[0], 0x2C605040u);
}

TEST_F(ObjectModels, TheWalkAsStoredKeepsTheColoursThatTheCuedWalkTakesToTheFarColour) {
    Install({ObjBlock{Square(20, 256, 256),
                      {{0, {ObjF4(0, 1, 2, 3, 0x28102030, 4)}},
                       {1, {ObjFt4(0, 1, 2, 3, 0x2C808080, 0x7FC01020, 0x00153F20, 0x3F10, 0x3F3F, -2)}}}}});
    SetFarColor(0x40, 0x50, 0x60);
    Nubo_GteWriteControl(28, 4096 << 12);   // the whole way to the far colour
    const struct {
        const char *name;
        void (*walk)(view_record_t *, int32_t);
        uint32_t f4, ft4;
    } kCases[] = {
        {"as stored", draw_object_model, 0x28102030, 0x2C808080},
        {"depth-cued", draw_object_model_cued, 0x28605040, 0x2C605040},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        kvot::NewFrame();
        c.walk(&view_record, 0);
        EXPECT_EQ(Used(), 40 + 56);
        const std::vector<kvot::Packet> f4 = At(128 + 2 + 4), ft4 = At(128 + 2 - 2);
        ASSERT_EQ(f4.size(), 1u);
        ASSERT_EQ(ft4.size(), 1u);
        EXPECT_EQ(f4[0].words[0], c.f4);
        EXPECT_EQ(ft4[0].words[0], c.ft4);
        EXPECT_EQ(f4[0].words[1], XY(70, 50));   // the same quad, the same place
    }
    kvot::NewFrame();
    for (int32_t block : {1, -1}) draw_object_model(&view_record, block);
    EXPECT_EQ(Used(), 0);
}

// ---- subdivided quads ----

// A wall quad of side 2h at depth 256 with levels (a, b), as a one-item run
// of `kind`.
ObjBlock SubBlock(uint32_t kind, uint8_t la, uint8_t lb, uint32_t clut_uv0 = 0x12340010) {
    return ObjBlock{Square(32, 256, 256),
                    {{kind, {ObjSub(0, 1, 2, 3, 0x2C808080, clut_uv0, 0x00150020, 0x3000, 0x3020, la, lb, kState)}}}};
}

std::multiset<int32_t> Many(int n, int32_t flags) {
    std::multiset<int32_t> out;
    for (int i = 0; i < n; i++) out.insert(flags);
    return out;
}

std::multiset<uint32_t> Parts() {
    std::multiset<uint32_t> parts;
    for (const TagCall &t : g_tags) parts.insert(t.part);
    return parts;
}

TEST_F(ObjectModels, GridsOfStripsAndCellsWithTheirPartNumbers) {
    object_tag = 0x5000001;
    // LA = 3, LB = 0: eight cells across, one row.
    Install({SubBlock(2, 3, 0)});
    draw_object_model_cued(&view_record, 0);
    std::multiset<uint32_t> want;
    for (uint32_t s = 0; s < 4096; s += 512) want.insert(1 + (3u << 27 | s << 8 | 0));
    EXPECT_EQ(Parts(), want);
    std::vector<kvot::Packet> e = At(130);
    ASSERT_EQ(e.size(), 8u + 2);
    // Every cell is a strip's whole height and 4 pixels wide (the quad is 32).
    std::set<uint32_t> lefts;
    for (size_t i = 1; i + 1 < e.size(); i++) {
        const std::vector<uint32_t> &w = e[i].words;
        ASSERT_EQ(w.size(), 9u);
        EXPECT_EQ(w[1] >> 16, 44u);   // top at 60 - 16
        EXPECT_EQ(w[5] >> 16, 76u);
        EXPECT_EQ((w[3] & 0xFFFF) - (w[1] & 0xFFFF), 4u);
        lefts.insert(w[1] & 0xFFFF);
        EXPECT_EQ(w[2] >> 16, 0x1234u);   // the CLUT, the page with every cell
        EXPECT_EQ(w[4] >> 16, 0x0015u);
    }
    EXPECT_EQ(lefts, (std::set<uint32_t>{64, 68, 72, 76, 80, 84, 88, 92}));

    // LA = LB = 0: the quad itself, part 0.
    kvot::NewFrame();
    g_tags.clear();
    Install({SubBlock(2, 0, 0)});
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(Parts(), std::multiset<uint32_t>{0});
    EXPECT_EQ(At(130).size(), 3u);
    EXPECT_EQ(g_tags[0].flags, 1);

    // LA = 1, LB = 2: two strips of four cells.
    kvot::NewFrame();
    g_tags.clear();
    Install({SubBlock(2, 1, 2)});
    draw_object_model_cued(&view_record, 0);
    want.clear();
    for (uint32_t s : {2048u, 0u})
        for (uint32_t t : {3072u, 2048u, 1024u, 0u}) want.insert(1 + (1u << 27 | 2u << 22 | s << 8 | t >> 4));
    EXPECT_EQ(Parts(), want);
}

TEST_F(ObjectModels, LevelsFallWithDepthAndLevelsAbove12AreTaken12) {
    // Depth index 16 at z = 2048 (64 + 64 >> 3) lowers each level by 2.
    Install({ObjBlock{Square(256, 2048, 2048),
                      {{2, {ObjSub(0, 1, 2, 3, 0x2C808080, 0, 0, 0, 0, 3, 1, kState)}}}}});
    object_tag = 0x5000001;
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(Parts(), (std::multiset<uint32_t>{1 + (1u << 27 | 2048u << 8), 1 + (1u << 27 | 0u << 8)}));

    kvot::NewFrame();
    g_tags.clear();
    g_asks.clear();
    Install({ObjBlock{Square(256, 2048, 2048),
                      {{2, {ObjSub(0, 1, 2, 3, 0x2C808080, 0, 0, 0, 0, 200, 0, kState)}}}}});
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(g_asks.at(0).a, 10u);    // 12 - 2
    ASSERT_FALSE(g_tags.empty());
    for (const TagCall &t : g_tags) EXPECT_EQ((t.part - 1) >> 27, 10u);
}

TEST_F(ObjectModels, AChangedLevelPairIsEmittedTwiceInTheFrameOfTheChange) {
    Install({SubBlock(2, 2, 1)});
    object_tag = 0x5000004;
    object_instance = 0x1234;
    const uint8_t *item = Item(0, 0);
    const uint64_t key = (0x1234ull * 0x9E3779B1ull) ^ (0x5000004ull << 3) ^ (uint64_t)(uintptr_t)item;
    const auto Flags = [] {
        std::multiset<int32_t> f;
        for (const TagCall &t : g_tags) f.insert(t.flags);
        return f;
    };

    draw_object_model_cued(&view_record, 0);
    ASSERT_EQ(g_asks.size(), 1u);
    EXPECT_EQ(g_asks[0].identity, key);
    EXPECT_EQ(Flags(), Many(8, 1));

    // Level A 2 -> 1: the old pair (eight cells, flag 2) and the new (four, flag 4).
    NextFrame();
    kvot::NewFrame();
    g_tags.clear();
    file_[kvdata::ObjPackets(file_, 0) + 4 + 26] = 1;
    draw_object_model_cued(&view_record, 0);
    std::multiset<int32_t> want = Many(8, 3);
    for (int i = 0; i < 4; i++) want.insert(5);
    EXPECT_EQ(Flags(), want);
    ASSERT_EQ(g_tags.size(), 12u);
    EXPECT_EQ(g_tags[0].flags, 3);
    EXPECT_EQ(g_tags[8].flags, 5);
    EXPECT_EQ(At(130).size(), 12u + 2);

    // The frame after: once.
    NextFrame();
    kvot::NewFrame();
    g_tags.clear();
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(Flags(), Many(4, 1));

    // Untagged, the memory is not asked.
    kvot::NewFrame();
    g_asks.clear();
    object_tag = 0;
    draw_object_model_cued(&view_record, 0);
    EXPECT_TRUE(g_asks.empty());
    EXPECT_EQ(At(130).size(), 4u + 2);
}

TEST_F(ObjectModels, SubdividedQuadsAreBracketedByTheirDrawingStates) {
    Install({SubBlock(2, 1, 0)});
    draw_object_model_cued(&view_record, 0);
    const std::vector<kvot::Packet> e = At(130);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e.front().words, (std::vector<uint32_t>{kState, 0}));          // drawn first
    EXPECT_EQ(e.back().words, (std::vector<uint32_t>{0xE2000000u, 0}));      // drawn last
    EXPECT_EQ(e[1].words.size(), 9u);
    EXPECT_EQ(e[2].words.size(), 9u);
    EXPECT_EQ(Used(), 32 + 2 * 56 + 32);
}

TEST_F(ObjectModels, EveryScrollingRunRaisesTheTextureOffsetAgain) {
    ObjBlock b = SubBlock(3, 0, 0);
    b.runs.push_back(b.runs[0]);                              // a second header of the same kind
    b.runs.push_back({2, b.runs[0].items});                   // and one that does not scroll
    Install({b});
    ScreenFrame = 0x105;                                      // & 0x7F = 5
    view_record.texture_offset = 0;
    draw_object_model_cued(&view_record, 0);
    EXPECT_EQ(view_record.texture_offset, 10);
    const std::vector<kvot::Packet> e = At(130);
    ASSERT_EQ(e.size(), 9u);
    // Drawing order is the reverse of linking: the plain run's quad first.
    std::vector<std::vector<uint32_t>> quads;
    for (const kvot::Packet &p : e)
        if (p.words.size() == 9) quads.push_back(p.words);
    ASSERT_EQ(quads.size(), 3u);
    const auto &plain = quads[0], &second = quads[1], &first = quads[2];
    EXPECT_EQ(first[2], 0x12340015u);
    EXPECT_EQ(first[4], 0x00150025u);
    EXPECT_EQ(first[6], 0x3005u);
    EXPECT_EQ(first[8], 0x3025u);
    EXPECT_EQ(second[2], 0x1234001Au);
    EXPECT_EQ(second[4], 0x0015002Au);
    EXPECT_EQ(second[6], 0x300Au);
    EXPECT_EQ(second[8], 0x302Au);
    // Kind 2 offsets only the CLUT/UV 0 word.
    EXPECT_EQ(plain[2], 0x1234001Au);
    EXPECT_EQ(plain[4], 0x00150020u);
    EXPECT_EQ(plain[6], 0x3000u);
    EXPECT_EQ(plain[8], 0x3020u);
}

// ---- the check of a loaded file ----

void Put16At(Bytes &f, size_t at, uint16_t v) { kvdata::Put16(f, at, v); }

TEST_F(ObjectModels, DamagedFilesAreRefusedNamingTheField) {
    const ObjBlock sign = kvdata::SignBlock(256, 0);
    ObjBlock big;
    for (int i = 0; i < 132; i++) big.vertices.push_back({0, 0, 256});
    big.runs = {{0, {ObjF4(0, 1, 2, 128, 0x28000000)}}};
    struct Case {
        const char *what;
        std::function<Bytes()> make;
        std::string message;          // empty: sound
    } cases[] = {
        {"the sign", [&] { return kvdata::ObjectModelFile({sign}); }, ""},
        {"index 128 of 132", [&] { return kvdata::ObjectModelFile({big}); }, ""},
        {"header cut", [] { return Bytes{1, 0}; }, "its 4-byte header runs past the end of the file"},
        {"count", [&] {
             Bytes f = kvdata::ObjectModelFile({sign});
             kvdata::Put32(f, 0, 1000);
             return f;
         },
         "its block count (1000) runs past the end of the file"},
        {"vertices read in threes", [&] {
             // Ten vertices padded to twelve; the padding cut off.
             Bytes f = kvdata::ObjectModelFile({ObjBlock{sign.vertices, {}}});
             f.resize(kvdata::ObjVertices(f, 0) + 10 * 8);
             return f;
         },
         "block 0's vertex array (offset 16, 12 vertices read) runs past the end of the file"},
        {"packet header", [&] {
             Bytes f = kvdata::ObjectModelFile({sign});
             f.resize(f.size() - 4);
             return f;
         },
         "block 0's packet 2 header (at byte"},
        {"items", [&] {
             Bytes f = kvdata::ObjectModelFile({sign});
             kvdata::Put32(f, kvdata::ObjPackets(f, 0) + 20, 1 | 3 << 16);
             return f;
         },
         "block 0's packet 1 (kind 1, 3 items of 28 bytes) runs past the end of the file"},
        {"index beyond the block", [&] {
             Bytes f = kvdata::ObjectModelFile({sign});
             Put16At(f, kvdata::ObjPackets(f, 0) + 4 + 6, 10);
             return f;
         },
         "block 0's packet 0, item 0: vertex index 10 is not below the block's 10 transformed vertices"},
        {"index 129", [&] {
             ObjBlock b = big;
             b.runs = {{2, {ObjSub(0, 129, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0)}}};
             return kvdata::ObjectModelFile({b});
         },
         "item 0: vertex index 129 is not below the block's 129 transformed vertices"},
    };
    for (const Case &c : cases) {
        const Bytes f = c.make();
        const char *why = validate_object_models(f.data(), f.size());
        if (c.message.empty()) {
            EXPECT_EQ(why, nullptr) << c.what;
        } else {
            ASSERT_NE(why, nullptr) << c.what;
            EXPECT_NE(std::string(why).find(c.message), std::string::npos) << c.what << ": " << why;
        }
    }
}

// Lists of the special drawers: one header counting items in its high 16
// bits, fixed-size items, no end word.
Bytes SpecialItem(std::initializer_list<uint16_t> halves, std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint16_t h : halves) kvdata::Append16(b, h);
    for (uint32_t w : words) kvdata::Append32(b, w);
    return b;
}

TEST_F(ObjectModels, ListsOfTheSpecialDrawersInstallButNoModelWalkReadsThem) {
    // Block 0: three light points (x, y, z, a byte, bias), no vertices;
    // block 1: a sign; block 2: one flare triangle. Walked as packet lists
    // the first and the last fail (their bytes read as vertex indices).
    const ObjBlock points{{}, {{0, {SpecialItem({300, 0xFF38, 0, 0x0200}, {}), SpecialItem({0, 0xFF38, 0, 0}, {}),
                                    SpecialItem({0xFED4, 0xFF38, 0, 0}, {})}}}};
    const ObjBlock flare{{{0, -30, 0}, {-26, 15, 0}, {26, 15, 0}},
                         {{0, {SpecialItem({0, 1, 2, 0}, {0x32402010, 0xFFC080, 0xFFC080})}}}};
    const Bytes f = kvdata::ObjectModelFile({points, kvdata::SignBlock(256, 0), flare});
    mark_special_object_blocks(nullptr, 0);
    ASSERT_NE(validate_object_models(f.data(), f.size()), nullptr);   // refused while nothing names them

    // A light-point object (kind 12: flares of block 2, the light block 0)
    // names them: the file installs, the marked blocks are not walked.
    track_object light = kvdata::ObjectOf(2, 12);
    mark_special_object_blocks(&light, 1);
    EXPECT_EQ(object_block_special(0), 1);
    EXPECT_EQ(object_block_special(1), 0);
    EXPECT_EQ(object_block_special(2), 1);
    Install({points, kvdata::SignBlock(256, 0), flare});
    EXPECT_EQ(object_model_blocks.entries[0].special_list, 1u);
    EXPECT_EQ(object_model_blocks.entries[1].special_list, 0u);
    EXPECT_EQ(object_model_blocks.entries[2].special_list, 1u);
    draw_object_model_cued(&view_record, 0);
    draw_object_model_cued(&view_record, 2);
    EXPECT_EQ(Used(), 0);
    draw_object_model_cued(&view_record, 1);
    EXPECT_GT(Used(), 0);

    // Billboards and animated blocks name their model; a model with a
    // sprite effect (5 or 6) the two blocks after it. A marked list's header
    // past the end of the file is still refused.
    const track_object others[3] = {kvdata::ObjectOf(7, 3), kvdata::ObjectOf(9, 4), kvdata::ObjectOf(20, 0, 6)};
    mark_special_object_blocks(others, 3);
    for (int32_t b : {7, 9, 21, 22}) EXPECT_EQ(object_block_special(b), 1) << b;
    for (int32_t b : {0, 8, 20, 23}) EXPECT_EQ(object_block_special(b), 0) << b;
    mark_special_object_blocks(&light, 1);
    Bytes cut = f;
    kvdata::Put32(cut, 12, (uint32_t)cut.size());
    EXPECT_NE(validate_object_models(cut.data(), cut.size()), nullptr);
    mark_special_object_blocks(nullptr, 0);
}

TEST_F(ObjectModels, TheInstallEndsTheProgramOnADamagedFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes f = kvdata::ObjectModelFile({kvdata::SignBlock(256, 0)});
    kvdata::Put16(f, kvdata::ObjPackets(f, 0) + 4, 300);
    EXPECT_EXIT(
        {
            reloc_object_models(f.data(), LoadedFile{f.data(), f.size(), 623});
            _exit(0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::HasSubstr("Pack file 623 is damaged: in the object-model table at byte 0, block 0's packet 0, "
                             "item 0: vertex index 300 is not below the block's 10 transformed vertices"));
}

// ---- pictures ----

class ObjectModelPictures : public ObjectModels {
  protected:
    std::vector<uint16_t> Draw(int32_t z_offset, int32_t mirror) {
        kvot::NewFrame();
        view_record.mirror_flag = mirror;
        ScreenFrame = 3;
        view_record.texture_offset = 0;
        Place(-80, 0, z_offset);
        draw_object_model_cued(&view_record, 0);
        Place(70, 0, z_offset);
        draw_object_model_cued(&view_record, 1);
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {0, 0, 160, 120};
        frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, 512, 0, 128)};
        return kvpicture::DrawFrame(frame);
    }
};

TEST_F(ObjectModelPictures, SignAndWallNearFarAndMirrored) {
    const uint16_t page = kvpicture::PageWord(kvpicture::DEPTH_15, 512, 0);
    Install({kvdata::SignBlock(256, page), kvdata::WallBlock(256, page, 0xE1000000u | page)});
    const std::vector<uint16_t> near = Draw(0, 0);
    EXPECT_TRUE(kvpicture::MatchesReference(near, 160, 120, "object_models_near"));
    // The board (x 15..65, y 40..60) is textured, the post (x 38..42) flat.
    EXPECT_EQ(kvpicture::At(near, 160, 17, 42) & 0x8000, 0x8000);
    EXPECT_NE(kvpicture::At(near, 160, 40, 75), 0);
    const std::vector<uint16_t> far = Draw(768, 0);
    EXPECT_TRUE(kvpicture::MatchesReference(far, 160, 120, "object_models_far"));
    const std::vector<uint16_t> mirrored = Draw(0, 1);
    EXPECT_TRUE(kvpicture::MatchesReference(mirrored, 160, 120, "object_models_mirror"));
    // Mirrored, the sign stands on the right.
    EXPECT_EQ(kvpicture::At(mirrored, 160, 120, 75), kvpicture::At(near, 160, 40, 75));
    EXPECT_EQ(kvpicture::At(mirrored, 160, 40, 75), 0);
}

} // namespace
