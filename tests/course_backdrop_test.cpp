// The course backdrop on the real runtime: the per-course fade and block
// lists, the packets of the four modes (lengths, word orders, entries,
// precise screen points, what the renderer receives), the off-screen and
// depth tests, the group and mode rules, the object tag, the segment a view
// looks from, the primitive-area guard, the model check, and pictures of a
// synthetic backdrop drawn into the CPU rasterizer. Models are built by the
// byte builders (tests/render3d_bytes.h); the camera looks down +z with the
// projection centre (160, 128) and distance 256, so a vertex at z = 256
// lands at (160 + x, 128 + y).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "draw_recorder.h"
#include "neighbour_recorder.h"
#include "frame_picture.h"
#include "game_course_art.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"
#include "render3d_bytes.h"

namespace {

using kvdata::BackdropG3;
using kvdata::BackdropG4;
using kvdata::BackdropGt3;
using kvdata::BackdropFt4;
using kvdata::BackdropVertex;
using kvdata::Bytes;
using kvdata::Group;

// ---- recorders ----
std::vector<std::pair<int32_t, int32_t>> g_segment_asks;
int32_t g_segment_answer = 0;

} // namespace

extern "C" {
int32_t __wrap_find_segment_at(int32_t x, int32_t z) {
    g_segment_asks.push_back({x, z});
    return g_segment_answer;
}
}

namespace {

constexpr uint32_t XY(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }

const int16_t kIdentity[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};

class CourseBackdrop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        FreshFrame(0);
        region_id = 0;
        CourseIndex = 4;              // no fade list, no block list
        interp_enabled = 0;
        object_tag = 0;
        camera_on_car = 0;
        widescreen_frame_state = WidescreenFrameState{};
        memcpy(view_record.camera_matrix.m, kIdentity, sizeof kIdentity);
        SetGeomOffset(160, 128);
        SetGeomScreen(256);
        kvneighbours::Clear();
        g_segment_asks.clear();
    }
    void TearDown() override {
        course_model = nullptr;
        interp_enabled = 0;
        object_tag = 0;
        prim_hud_reserved = 0;
    }

    static void FreshFrame(uint32_t half) {
        frame_half = half;
        cur_frame = &draw_buffer[half];
        cur_ot = cur_frame->ot[0];
        prim_cursor = cur_frame->prim_area;
        prim_hud_reserved = 0;
        ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
    }

    // Installs a model built from blocks (checked as the course install does).
    void Use(const std::vector<kvdata::BackdropBlock> &blocks) {
        model_ = kvdata::CourseModel(blocks);
        ASSERT_EQ(validate_course_model(model_.data(), model_.size()), nullptr);
        course_model = model_.data();
    }
    const uint8_t *ItemAt(size_t offset) const { return model_.data() + offset; }

    static std::vector<kvot::Packet> At(int entry) {
        return kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, entry);
    }
    static size_t PacketCount() {
        return kvot::ReadTable(*cur_frame, 0).packets.size();
    }
    static long Used() { return (long)(prim_cursor - cur_frame->prim_area); }

    Bytes model_;
};

// Four vertices at depth 256: screen (150, 108), (190, 108), (150, 168), (190, 168).
const std::vector<BackdropVertex> kSquare = {{-10, -20, 256}, {30, -20, 256}, {-10, 40, 256}, {30, 40, 256}};

// ---- the per-course lists ----

TEST_F(CourseBackdrop, FadeLevelsFollowTheTunnelRamps) {
    struct Case {
        int16_t course;
        int32_t segment, level;
    } cases[] = {
        {0, 0, 0},        {0, 226, 0},      {0, 228, 2048},   {0, 229, 3072},   {0, 250, 4096},
        {0, 317, 4096},   {0, 319, 2048},   {0, 400, 0},      {0, 482, 2048},   {0, 5000, 0},
        {1, 211, 2048},   {1, 212, 3072},   {1, 514, 2048},   {6, 234, 2048},   {6, 300, 0},
        {2, 228, 0},      {8, 250, 0},      {9, 250, 0},      {-1, 250, 0},     {200, 250, 0},
    };
    for (const Case &c : cases) {
        CourseIndex = c.course;
        EXPECT_EQ(course_fade_level(c.segment), c.level) << "course " << c.course << " segment " << c.segment;
    }
}

TEST_F(CourseBackdrop, BlockCountsOnTheirStretches) {
    struct Case {
        int16_t course;
        int32_t segment, model_blocks, count;
    } cases[] = {
        {1, 0, 5, 3},   {1, 228, 5, 3}, {1, 229, 5, 2}, {1, 508, 5, 2}, {1, 509, 5, 3}, {1, 9000, 5, 3},
        {2, 94, 5, 2},  {2, 95, 5, 3},  {3, 233, 5, 3}, {3, 401, 5, 3}, {3, 457, 5, 2},
        {1, 0, 2, 2},                   // never more than the model has
        {0, 300, 4, 4}, {9, 229, 4, 4}, {-3, 229, 4, 4},
    };
    for (const Case &c : cases) {
        CourseIndex = c.course;
        EXPECT_EQ(course_block_count(c.segment, c.model_blocks), c.count)
            << "course " << c.course << " segment " << c.segment;
    }
}

TEST_F(CourseBackdrop, TablesAsTranscribed) {
    for (int c : {2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_EQ(course_fade_table[c], nullptr) << c;
    for (int c : {0, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(course_block_counts[c], nullptr) << c;
    struct Spot {
        const CourseListPair *list;
        int index;
        int16_t segment, value;
    } spots[] = {
        {course_fade_table[0], 2, 230, 4096}, {course_fade_table[0], 6, 474, 4096}, {course_fade_table[0], 9, 4096, 0},
        {course_fade_table[1], 5, 501, 0},    {course_fade_table[1], 7, 512, 4096}, {course_fade_table[6], 3, 273, 4096},
        {course_fade_table[6], 5, 4096, 0},   {course_block_counts[1], 0, 228, 3}, {course_block_counts[2], 1, 436, 3},
        {course_block_counts[3], 4, 4096, 2}, {course_block_counts[3], 2, 400, 2},
    };
    for (const Spot &s : spots) {
        ASSERT_NE(s.list, nullptr);
        EXPECT_EQ(s.list[s.index].segment, s.segment);
        EXPECT_EQ(s.list[s.index].value, s.value);
    }
}

// ---- packets ----

TEST_F(CourseBackdrop, PacketsOfTheFourModes) {
    Nubo_PgxpSetEnabled(1);
    Nubo_PgxpBeginFrame();
    const uint32_t tex0 = 0x7C123456, tex1 = 0x00158877, uv23 = 0x80FF1020;
    Use({{kSquare,
          {Group(1, {BackdropFt4(0, 1, 2, 3, 0x2C808080, tex0, tex1, uv23)}),
           Group(7, {BackdropG3(0, 1, 2, 0x30102030, 0x00405060, 0x00708090)}),
           Group(8, {BackdropG4(0, 1, 2, 3, 0x38010203, 0x00040506, 0x00070809, 0x000A0B0C)}),
           Group(11, {BackdropGt3(0, 1, 2, 0x34112233, 0x00445566, 0x00778899, tex0, tex1, 0x3344)})}}});
    kvdraw::Start();
    draw_course_blocks(0);
    kvdraw::Stop();
    const std::vector<kvdraw::Copy> copies = kvdraw::g_recording.copies;

    // Linked in item order at entry 702, so drawn in reverse.
    const std::vector<kvot::Packet> got = At(702);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(Used(), 56 + 40 + 48 + 56);
    const uint32_t p0 = XY(150, 108), p1 = XY(190, 108), p2 = XY(150, 168), p3 = XY(190, 168);
    const std::vector<std::vector<uint32_t>> want = {
        {0x34112233, p0, tex0, 0x34445566, p1, tex1, 0x34778899, p2, 0x3344},   // the first colour's command byte
        {0x38010203, p0, 0x38040506, p1, 0x38070809, p2, 0x000A0B0C, p3},   // colour 3 keeps its own byte 3
        {0x30102030, p0, 0x30405060, p1, 0x30708090, p2},
        {0x2C808080, p0, tex0, p1, tex1, p2, uv23, p3, 0xFFFF80FF},   // last: word 5 >> 16, arithmetic
    };
    const uint32_t lengths[] = {9, 8, 6, 9};
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].length, lengths[i]) << i;
        EXPECT_EQ(got[i].words, want[i]) << i;
    }
    // Packets follow one another in the area: 56, 40, 48, 56 bytes.
    const uint8_t *area = cur_frame->prim_area;
    EXPECT_EQ((const uint8_t *)got[3].address, area);
    EXPECT_EQ((const uint8_t *)got[2].address, area + 56);
    EXPECT_EQ((const uint8_t *)got[1].address, area + 96);
    EXPECT_EQ((const uint8_t *)got[0].address, area + 144);

    // Every screen point carries its precise value under the packet's word.
    struct Point {
        size_t packet, word;
        float x, y;
    } points[] = {{3, 1, 150, 108}, {3, 3, 190, 108}, {3, 5, 150, 168}, {3, 7, 190, 168}, {2, 1, 150, 108},
                  {2, 5, 150, 168}, {1, 3, 190, 108}, {1, 7, 190, 168}, {0, 4, 190, 108}, {0, 7, 150, 168}};
    for (const Point &pt : points) {
        uint32_t *word = (uint32_t *)(got[pt.packet].address + 1) + pt.word;
        float x = 0, y = 0, z = 0;
        ASSERT_TRUE(Nubo_PgxpLookup(word, *word, &x, &y, &z)) << pt.packet << "/" << pt.word;
        EXPECT_FLOAT_EQ(x, pt.x);
        EXPECT_FLOAT_EQ(y, pt.y);
    }

    // The first three points of each item are copied into the packet with
    // their precise values (the fourth is stored there by the GTE).
    const size_t xy_words[4][3] = {{1, 3, 5}, {1, 3, 5}, {1, 3, 5}, {1, 4, 7}};   // items in model order
    ASSERT_EQ(copies.size(), 12u);
    for (size_t item = 0; item < 4; item++) {
        const uint32_t *words = (const uint32_t *)(got[3 - item].address + 1);
        for (size_t k = 0; k < 3; k++) {
            const kvdraw::Copy &c = copies[3 * item + k];
            EXPECT_EQ(c.destination, words + xy_words[item][k]) << item << "/" << k;
            EXPECT_EQ(c.value, words[xy_words[item][k]]) << item << "/" << k;
        }
    }

    // The renderer receives the same primitives in drawing order.
    kvdraw::Start();
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    kvpicture::DrawFrame(frame);
    kvdraw::Stop();
    ASSERT_EQ(kvdraw::g_recording.prims.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(kvdraw::g_recording.prims[i], want[i]) << i;
}

TEST_F(CourseBackdrop, FadeDarkensTheColoursWithTheFarColourBlack) {
    CourseIndex = 0;
    Use({{kSquare, {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0x00F0F0F0, 0x00102030)})}}});
    for (int reg : {21, 22, 23}) Nubo_GteWriteControl((uint32_t)reg, 1000);
    draw_course_blocks(228);   // level 2048: half way to black
    std::vector<kvot::Packet> got = At(702);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].words[0], 0x30404040u);
    EXPECT_EQ(got[0].words[2], 0x30787878u);
    EXPECT_EQ(got[0].words[4], 0x30081018u);
    for (int reg : {21, 22, 23}) EXPECT_EQ(Nubo_GteReadControl((uint32_t)reg), 0u) << "far colour left black";
    FreshFrame(0);
    draw_course_blocks(250);   // inside the tunnel: black
    got = At(702);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].words[0], 0x30000000u);
    EXPECT_EQ(got[0].words[2], 0x30000000u);
}

TEST_F(CourseBackdrop, BiasPicksTheEntryInsideTheTable) {
    struct Case {
        int8_t bias;
        int entry;
    } cases[] = {{0, 702}, {1, 703}, {100, 703}, {-2, 700}, {-128, 574}};
    for (const Case &c : cases) {
        FreshFrame(0);
        Use({{kSquare, {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0, c.bias)})}}});
        draw_course_blocks(0);
        EXPECT_EQ(At(c.entry).size(), 1u) << (int)c.bias;
        EXPECT_EQ(PacketCount(), 1u) << (int)c.bias;
    }
    // An item of bias 1 goes to the farthest entry, drawn before one of bias
    // 0 that was linked earlier.
    FreshFrame(0);
    Use({{kSquare, {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0, 0), BackdropG3(1, 2, 3, 0x30808080, 0, 0, 1)})}}});
    draw_course_blocks(0);
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    const uint8_t *first = cur_frame->prim_area, *second = cur_frame->prim_area + 40;
    EXPECT_TRUE(kvot::InEntry(walk, first, 0, 702));
    EXPECT_TRUE(kvot::InEntry(walk, second, 0, 703));
    EXPECT_TRUE(kvot::DrawnBefore(walk, second, first));
}

TEST(OrderingTableEntry, ClampsIntoTheTableInUse) {
    static P_TAG table[OT_ENTRIES];
    struct Case {
        int32_t count, index, want;
    } cases[] = {
        {OT_ENTRIES, 702, 702}, {OT_ENTRIES, 703, 703}, {OT_ENTRIES, 704, 703}, {OT_ENTRIES, 802, 703},
        {OT_ENTRIES, 0, 0},     {OT_ENTRIES, -1, 0},    {OT_ENTRIES, -100000, 0},
        {OT_PRIVATE_ENTRIES, 350, 350}, {OT_PRIVATE_ENTRIES, 351, 350}, {OT_PRIVATE_ENTRIES, 703, 350},
    };
    for (const Case &c : cases) EXPECT_EQ(ot_entry(table, c.count, c.index), &table[c.want]) << c.count << "/" << c.index;
}

// ---- what is left out ----

TEST_F(CourseBackdrop, ScreenAndDepthTests) {
    struct Case {
        const char *name;
        std::vector<BackdropVertex> vertices;   // 3: a triangle (mode 7), 4: a quad (mode 8)
        int32_t region, margin;
        bool drawn;
    } cases[] = {
        {"on screen", {{-10, -20, 256}, {30, -20, 256}, {-10, 40, 256}}, 0, 0, true},
        {"wholly above", {{-10, -200, 256}, {30, -200, 256}, {-10, -130, 256}}, 0, 0, false},
        {"wholly below", {{-10, 128, 256}, {30, 140, 256}, {-10, 200, 256}}, 0, 0, false},
        {"wholly left", {{-180, 0, 256}, {-165, 0, 256}, {-170, 20, 256}}, 0, 0, false},
        {"wholly right", {{160, 0, 256}, {170, 0, 256}, {180, 20, 256}}, 0, 0, false},
        {"one point on screen, two far off", {{0, 0, 256}, {-1000, 0, 256}, {-1000, 300, 256}}, 0, 0, true},
        {"left, inside the margin", {{-180, 0, 256}, {-165, 0, 256}, {-170, 20, 256}}, 0, 54, true},
        {"right, inside the margin", {{160, 0, 256}, {170, 0, 256}, {180, 20, 256}}, 0, 54, true},
        {"right, past the margin", {{214, 0, 256}, {220, 0, 256}, {230, 20, 256}}, 0, 54, false},
        {"lines 245 to 250, European", {{0, 117, 256}, {10, 117, 256}, {0, 122, 256}}, 0, 0, true},
        {"lines 245 to 250, Japanese", {{0, 117, 256}, {10, 117, 256}, {0, 122, 256}}, 1, 0, false},
        {"behind the camera", {{-10, -20, -256}, {30, -20, -256}, {-10, 40, -256}}, 0, 0, false},
        {"quad: first three behind, fourth in front",
         {{-10, -20, -256}, {30, -20, -256}, {-10, 40, -256}, {30, 40, 256}}, 0, 0, false},
        {"quad: the fourth point alone on screen", {{-300, -20, 256}, {-280, -20, 256}, {-300, 40, 256}, {0, 0, 256}},
         0, 0, true},
    };
    for (const Case &c : cases) {
        FreshFrame(0);
        region_id = c.region;
        widescreen_frame_state.side_margin = c.margin;
        const bool quad = c.vertices.size() == 4;
        Use({{c.vertices, {quad ? Group(8, {BackdropG4(0, 1, 2, 3, 0x38808080, 0, 0, 0)})
                                : Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)})}}});
        draw_course_blocks(0);
        EXPECT_EQ(PacketCount(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(Used(), c.drawn ? (quad ? 48 : 40) : 0) << c.name;
    }
}

TEST_F(CourseBackdrop, GroupsCountsAndUnknownModes) {
    // A count of 0 draws one item, and the list goes on after it.
    kvdata::BackdropGroup zero{7, 0, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)}};
    Use({{kSquare, {zero, Group(7, {BackdropG3(1, 2, 3, 0x30808080, 0, 0)})}}});
    draw_course_blocks(0);
    EXPECT_EQ(PacketCount(), 2u);

    // An unknown mode stops the whole model; what was linked stays, and the
    // object tag is back.
    FreshFrame(0);
    interp_enabled = 1;
    object_tag = 0x5000007;
    Use({{kSquare,
          {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)}), Group(5, {{0xFFFFFFFF, 0xFFFFFFFF}}),
           Group(7, {BackdropG3(1, 2, 3, 0x30808080, 0, 0)})}},
         {kSquare, {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)})}}});
    draw_course_blocks(0);
    EXPECT_EQ(PacketCount(), 1u);
    EXPECT_EQ(Used(), 40);
    EXPECT_EQ(object_tag, 0x5000007u);
}

TEST_F(CourseBackdrop, ObjectTagWhileInterpolating) {
    Use({{kSquare,
          {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0), BackdropG3(1, 2, 3, 0x30808080, 0, 0)})}}});
    const size_t first_item = kvdata::BackdropPackets(model_, 0) + 4;
    // Off: nothing is tagged and the tag stays 0.
    draw_course_blocks(0);
    EXPECT_TRUE(kvneighbours::g_log.tags.empty());
    EXPECT_EQ(object_tag, 0u);

    // On: each packet by its item's address, under 0x2000000; the earlier tag after.
    FreshFrame(0);
    interp_enabled = 1;
    object_tag = 0x1234;
    draw_course_blocks(0);
    const std::vector<kvot::Packet> got = At(702);
    ASSERT_EQ(got.size(), 2u);
    const std::vector<kvneighbours::TagCall> &tags = kvneighbours::g_log.tags;
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].prim, (const void *)(got[1].address + 1));
    EXPECT_EQ(tags[0].identity, (uint64_t)(uintptr_t)ItemAt(first_item));
    EXPECT_EQ(tags[1].identity, (uint64_t)(uintptr_t)ItemAt(first_item + 20));
    EXPECT_EQ(tags[0].object_tag, 0x2000000u);
    EXPECT_EQ(tags[0].part, 0u);
    EXPECT_EQ(tags[0].flags, 0);
    // Nothing else of the neighbours is called: no sound, no changed-look test.
    EXPECT_EQ(kvneighbours::g_log.calls, (std::vector<std::string>{"interp_tag_prim(part 0, flags 0, tag 0x2000000)",
                                                                     "interp_tag_prim(part 0, flags 0, tag 0x2000000)"}));
    EXPECT_EQ(object_tag, 0x1234u);
}

TEST_F(CourseBackdrop, TheSegmentAViewLooksFrom) {
    // Course 1: 3 blocks up to segment 228, 2 from 229 to 508.
    CourseIndex = 1;
    const kvdata::BackdropBlock one = {kSquare, {Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)})}};
    Use({one, one, one});
    player_cars[0].segment = 300;
    player_cars[1].segment = 100;
    struct Case {
        int32_t on_car, view;
        size_t blocks;
    } cases[] = {
        // Each view's own car: the first player's in the full screen, its
        // mirror, the upper and the left half; the second's below and right.
        {1, 0, 2}, {1, 1, 2}, {1, 2, 2}, {1, 3, 3}, {1, 4, 2}, {1, 5, 3}, {1, 6, 2},
        {0, 0, 3},
    };
    g_segment_answer = 50;
    view_record.position.x = 0x12345;
    view_record.position.z = -777;
    for (const Case &c : cases) {
        FreshFrame(0);
        camera_on_car = c.on_car;
        draw_course(c.view);
        EXPECT_EQ(PacketCount(), c.blocks) << c.on_car << "/" << c.view;
    }
    ASSERT_EQ(g_segment_asks.size(), 1u);
    EXPECT_EQ(g_segment_asks[0].first, 0x12345);
    EXPECT_EQ(g_segment_asks[0].second, -777);
}

// ---- the primitive-area guard ----

TEST_F(CourseBackdrop, AModelLargerThanTheAreaStopsAtTheGuard) {
    std::vector<std::vector<uint32_t>> items(8000, BackdropFt4(0, 1, 2, 3, 0x2C808080, 0, 0, 0));
    Use({{kSquare, {Group(1, items)}}});
    struct Case {
        uint32_t hud;
        long limit, packets;
    } cases[] = {{0, 393600, 393600 / 56}, {1, 393216, 393216 / 56}};
    for (const Case &c : cases) {
        FreshFrame(1);            // the second half: past its area lies no other half
        prim_hud_reserved = c.hud;
        draw_course_blocks(0);
        EXPECT_EQ((long)PacketCount(), c.packets);
        EXPECT_EQ(Used(), c.packets * 56);
        EXPECT_LE(Used(), c.limit);
    }
}

// ---- the model check ----

TEST(CourseModelCheck, AcceptsWhatDrawingReadsAndNamesTheDamagedField) {
    const Bytes good = kvdata::CourseModel(
        {{kSquare, {Group(1, {BackdropFt4(0, 1, 2, 3, 0, 0, 0, 0)}), Group(7, {BackdropG3(0, 1, 2, 0, 0, 0)})}},
         {kSquare, {Group(11, {BackdropGt3(0, 1, 3, 0, 0, 0, 0, 0, 0)}), Group(8, {BackdropG4(0, 1, 2, 3, 0, 0, 0, 0)})}}});
    EXPECT_EQ(validate_course_model(good.data(), good.size()), nullptr);
    EXPECT_EQ(validate_course_model(kvdata::CourseModel({}).data(), 4), nullptr);
    // Past an unknown mode nothing is read, so nothing is checked.
    const Bytes stops = kvdata::CourseModel({{kSquare, {Group(9, {{0xFFFFFFFF}})}}});
    EXPECT_EQ(validate_course_model(stops.data(), stops.size() - 8), nullptr);

    const size_t list0 = kvdata::BackdropPackets(good, 0), list1 = kvdata::BackdropPackets(good, 1);
    struct Case {
        const char *name;
        Bytes model;
        size_t length;
        const char *why;
    } cases[] = {
        {"block count", kvdata::WithWord(good, 0, 1000), good.size(), "block count (1000) does not fit"},
        {"negative block count", kvdata::WithWord(good, 0, 0xFFFFFFFF), good.size(), "block count (-1)"},
        {"vertex table offset", kvdata::WithWord(good, 4 + 12 + 0, 0x10000), good.size(),
         "block 1's vertex table offset (65536)"},
        {"packet list offset", kvdata::WithWord(good, 4 + 8, (uint32_t)good.size()), good.size(),
         "block 0's packet list offset"},
        {"no end word", good, good.size() - 4, "block 1's packet list runs past"},
        {"items past the end", kvdata::WithWord(good, list1 + 4 + 32, 0x0009000B), good.size(),
         "block 1, group 1: 9 items of mode 11"},
        {"vertex index", kvdata::WithWord(good, list0 + 4, 0x7FFF0000), good.size(),
         "block 0, group 0, item 0: vertex 32767 lies outside the model's 224 bytes"},
        {"fourth vertex of a quad", kvdata::WithWord(good, list1 + 4 + 32 + 4 + 4, 0x001C0002), good.size(),
         "block 1, group 1, item 0: vertex 28"},
        {"too short for a count", good, 3, "block count lies past"},
    };
    for (const Case &c : cases) {
        const char *why = validate_course_model(c.model.data(), c.length);
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(CourseBackdrop, DamagedModelsAreRefusedOrDrawnInsideThemselves) {
    // Seeded damage to a model of every mode: a model the check accepts is
    // drawn reading only its own bytes (each copy lies in a buffer of its
    // exact size, so the sanitizer build sees any read past it).
    const Bytes good = kvdata::CourseModel(
        {{kSquare, {Group(1, {BackdropFt4(0, 1, 2, 3, 0x2C808080, 0, 0, 0)}), Group(7, {BackdropG3(0, 1, 2, 0x30808080, 0, 0)})}},
         {kSquare, {Group(11, {BackdropGt3(0, 1, 3, 0x34808080, 0, 0, 0, 0, 0)}),
                    Group(8, {BackdropG4(0, 1, 2, 3, 0x38808080, 0, 0, 0)})}}});
    std::mt19937 rng(37);
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        Bytes bad = good;
        const int changes = 1 + (int)(rng() % 3);
        for (int k = 0; k < changes; k++) {
            const size_t at = rng() % bad.size();
            bad[at] = (uint8_t)(rng() % 4 == 0 ? 0xFF : rng());
        }
        const size_t length = rng() % 8 == 0 ? rng() % bad.size() : bad.size();
        std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
        memcpy(copy.get(), bad.data(), length);
        if (validate_course_model(copy.get(), length) != nullptr) continue;
        accepted++;
        FreshFrame(0);
        course_model = copy.get();
        draw_course_blocks(0);
        course_model = nullptr;
        EXPECT_LE(Used(), 1000) << round;
    }
    EXPECT_GT(accepted, 100);
}

// ---- pictures ----

// A box around the camera, 100 units from it to each side, above and below
// and 200 in front (times 4 in the view): the front wall two gouraud quads,
// the side walls textured triangles over the 15-bit page, the ceiling's
// near part a textured quad of the 8-bit page, the floor's near part gouraud
// triangles; the walls reach 200 behind the camera.
kvdata::BackdropBlock SyntheticBox() {
    const int16_t d = 100, front = 200, ring = 100, back = -200;
    std::vector<BackdropVertex> v = {
        {-d, -d, front}, {0, -d, front}, {d, -d, front}, {-d, d, front}, {0, d, front}, {d, d, front},   // 0-5
        {-d, -d, back},  {d, -d, back},  {-d, d, back},  {d, d, back},                                   // 6-9
        {-d, -d, ring},  {d, -d, ring},  {-d, d, ring},  {d, d, ring},                                   // 10-13
    };
    const uint32_t page15 = kvpicture::PageWord(kvpicture::DEPTH_15, 512, 0);
    const uint32_t page8 = kvpicture::PageWord(kvpicture::DEPTH_8, 768, 0);
    const uint32_t clut8 = kvpicture::ClutWord(0, 496);
    auto uv = [](int u, int v) { return (uint32_t)(v << 8 | u); };
    std::vector<kvdata::BackdropGroup> groups;
    groups.push_back(Group(8, {BackdropG4(0, 1, 3, 4, 0x38F02020, 0x0020F020, 0x002020F0, 0x00F0F020),
                               BackdropG4(1, 2, 4, 5, 0x3820F020, 0x00F020F0, 0x00F0F020, 0x0020F0F0)}));
    std::vector<std::vector<uint32_t>> sides;
    // Right wall (x = d) and left wall, each a near and a far piece.
    const uint16_t walls[4][4] = {{2, 11, 5, 13}, {11, 7, 13, 9}, {10, 0, 12, 3}, {6, 10, 8, 12}};
    for (const auto &q : walls) {
        sides.push_back(BackdropGt3(q[0], q[1], q[2], 0x34808080, 0x808080, 0x808080, uv(0, 0), uv(63, 0) | page15 << 16,
                                    (uint16_t)uv(0, 63)));
        sides.push_back(BackdropGt3(q[1], q[2], q[3], 0x34808080, 0x808080, 0x808080, uv(63, 0),
                                    uv(0, 63) | page15 << 16, (uint16_t)uv(63, 63)));
    }
    groups.push_back(Group(11, sides));
    groups.push_back(Group(1, {BackdropFt4(10, 11, 0, 2, 0x2C808080, uv(0, 0) | clut8 << 16, uv(127, 0) | page8 << 16,
                                           uv(0, 127) | uv(127, 127) << 16)}));
    groups.push_back(Group(7, {BackdropG3(3, 5, 12, 0x30404040, 0x00808080, 0x00202020),
                               BackdropG3(5, 13, 12, 0x30808080, 0x00202020, 0x00202020)}));
    return {v, groups};
}

std::vector<uint16_t> DrawBox(int32_t yaw, int16_t course, int32_t segment) {
    CourseIndex = course;
    MATRIX m = {};
    rot_matrix_y(&m, yaw);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) view_record.camera_matrix.m[r][c] = (int16_t)(m.m[r][c] * 4);   // a race's scale
    SetGeomOffset(80, 60);
    SetGeomScreen(64);
    draw_course_blocks(segment);
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, 0, 160, 120};
    frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, 512, 0, 128),
                     kvpicture::SyntheticPage(kvpicture::DEPTH_8, 768, 0, 128),
                     kvpicture::SyntheticClut(kvpicture::DEPTH_8, 0, 496)};
    return kvpicture::DrawFrame(frame);
}

TEST_F(CourseBackdrop, PicturesOfASyntheticBox) {
    Use({SyntheticBox()});
    const std::vector<uint16_t> front = DrawBox(0, 4, 0);
    EXPECT_TRUE(kvpicture::MatchesReference(front, 160, 120, "course_backdrop_yaw0"));
    // Key pixels: nothing beside the near walls at the left edge; the
    // ceiling above the middle shows 8-bit texels (mask bit and blue 31);
    // the front wall in the middle is gouraud shaded (no mask bit).
    EXPECT_EQ(kvpicture::At(front, 160, 2, 60), 0x0000);
    EXPECT_EQ(kvpicture::At(front, 160, 80, 2) & 0xFC00, 0xFC00);
    EXPECT_EQ(kvpicture::At(front, 160, 80, 60) & 0x8000, 0);
    EXPECT_NE(kvpicture::At(front, 160, 80, 60), 0);
    FreshFrame(0);
    const std::vector<uint16_t> side = DrawBox(1024, 4, 0);
    EXPECT_TRUE(kvpicture::MatchesReference(side, 160, 120, "course_backdrop_yaw1024"));
    // Turned a quarter: the side wall's 15-bit texels fill the middle.
    EXPECT_EQ(kvpicture::At(side, 160, 80, 60) & 0x8000, 0x8000);

    // Inside a tunnel (course 0, segment 250) every pixel drawn is black.
    FreshFrame(0);
    const std::vector<uint16_t> dark = DrawBox(0, 0, 250);
    int drawn = 0;
    for (size_t i = 0; i < dark.size(); i++) {
        EXPECT_EQ(dark[i] & 0x7FFF, 0) << "pixel " << i % 160 << ", " << i / 160;
        if (front[i] != 0) drawn++;
    }
    EXPECT_GT(drawn, 160 * 120 / 2);
}


// The courses' backdrop draws every pixel of a race's picture whichever way
// the camera turns, straight up and straight down too: a race frame does
// not clear the picture, so a pixel it leaves would keep the frames
// before, and a translucent panel drawn over it would build up to solid.
TEST_F(CourseBackdrop, TheCoursesBackdropCoversTheWholePictureEveryWay) {
    model_ = kvart::CourseBackdropModel();
    ASSERT_EQ(validate_course_model(model_.data(), model_.size()), nullptr);
    course_model = model_.data();
    SetGeomOffset(160, 128);
    SetGeomScreen(290);   // a race's projection
    constexpr double kTurn = 2 * 3.14159265358979 / 4096;
    for (int32_t pitch = -1024; pitch <= 1024; pitch += 128) {
        for (int32_t yaw = 0; yaw < 4096; yaw += 512) {
            SCOPED_TRACE("pitch " + std::to_string(pitch) + " yaw " + std::to_string(yaw));
            // Rx(pitch) x Ry(yaw), at a race's scale of four.
            const double cp = cos(pitch * kTurn), sp = sin(pitch * kTurn), cy = cos(yaw * kTurn), sy = sin(yaw * kTurn);
            const double r[3][3] = {{cy, 0, sy}, {sp * sy, cp, -sp * cy}, {-cp * sy, sp, cp * cy}};
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++) view_record.camera_matrix.m[i][k] = (int16_t)lround(r[i][k] * 4096 * 4);
            FreshFrame(0);
            draw_course_blocks(0);
            kvpicture::Frame frame;
            frame.first = &cur_ot[OT_FIRST];
            const std::vector<uint16_t> picture = kvpicture::DrawFrame(frame);
            size_t left = 0, first = picture.size();
            for (size_t i = 0; i < picture.size(); i++)
                if (picture[i] == 0 && left++ == 0) first = i;
            EXPECT_EQ(left, 0u) << "first at " << first % 320 << ", " << first / 320;
        }
    }
}

} // namespace
