// Quad grid subdivision on the real GTE: the one-cell grid through the
// blends with its outline, rows, columns and part numbers, the column
// limit, the crack lines by the projection flags, a sub-quad off the screen,
// every sub-quad in the item's entry, deep levels and a full primitive
// area ending the grid, blended gouraud colours, and the
// variant rule drawing the old and the new grid of an item whose levels
// changed. Tags and level changes are recorded through wraps.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

struct TagCall {
    uint64_t identity;
    uint32_t part;
    int32_t flags;
    uint32_t command;
};
std::vector<TagCall> g_tags;
struct Changed {
    int32_t answer = 0;
    uint32_t a = 0, b = 0;
    int32_t calls = 0;
} g_changed;

} // namespace

extern "C" int32_t __wrap_interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags) {
    g_tags.push_back({identity, part, flags, *(const uint32_t *)primitive >> 24});
    return 1;
}
extern "C" int32_t __wrap_interp_tag_changed(uint64_t, uint32_t, uint32_t, uint32_t *out_a, uint32_t *out_b) {
    g_changed.calls++;
    *out_a = g_changed.a;
    *out_b = g_changed.b;
    return g_changed.answer;
}

namespace {

uint32_t Xy(int32_t x, int32_t y) { return (uint16_t)x | (uint32_t)(uint16_t)y << 16; }

const CourseTexRecord kTex = {0x7C000000, 0x00150000 | 0x40 << 0, 0x4000, 0x4040};   // u, v of 0, 1, 2, 3

class Grid : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        kvot::NewFrame();
        MATRIX m = {};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
        SetGeomOffset(160, 120);
        SetGeomScreen(290);
        Nubo_GteWriteControl(30, 1024);
        view_record.viewport = ViewRect{0, 0, 320, 240};
        view_record.detail_level = 6;
        view_record.depth_limit = 32767;
        view_record.depth_word = 0;
        view_record.mirror_flag = 0;
        widescreen_frame_state.side_margin = 0;
        CourseDrawState &s = course_draw_state;
        s.view = &view_record;
        s.cursor = cur_frame->prim_area;
        s.tag_flags = 0;
        s.near = 0;
        s.clut = 0x7C00;
        s.tpage = 0x15;
        s.edge_colour = 0x00102030;
        object_tag = 0;
        object_identity = 0xABC;
        g_tags.clear();
        g_changed = Changed{};
    }
    void TearDown() override { object_tag = 0; }

    // The quad from model x0..x1, y -100..100 at depth 290 (screen x =
    // 160 + x, y = 120 + y), projected: corners, screen points, entry.
    void Quad(int32_t x0 = -100, int32_t x1 = 100) {
        ASSERT_EQ(project_quad_words(Xy(x0, -100), 290 | 290u << 16, Xy(x1, -100), Xy(x0, 100), 290 | 290u << 16,
                                     Xy(x1, 100), 0, course_draw_state.edge_colour),
                  1);
        QuadClass out = {};
        ASSERT_EQ(classify_projected_quad(0, 0, &out), 1);
        for (int i = 0; i < 4; i++) course_draw_state.corners[i].colour = 0x3C000000u | (uint32_t)(200 - 50 * i);
        entry_ = (int32_t)(course_draw_state.ot_entry - cur_ot);
    }

    struct Drawn {
        std::vector<kvot::Packet> quads, lines, deeper;
    };
    Drawn Read() const {
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        Drawn d;
        for (const kvot::Packet &p : kvot::AtEntry(walk, 0, entry_)) {
            const uint32_t command = p.words[0] >> 24;
            (command >= 0x40 && command < 0x60 ? d.lines : d.quads).push_back(p);
        }
        d.deeper = kvot::AtEntry(walk, 0, entry_ + 20);
        return d;
    }
    int32_t entry_ = 0;
};

TEST_F(Grid, OneCellThroughTheBlendsWithItsOutline) {
    Quad();
    subdivide_flat_quad(0, 0, &kTex);
    const Drawn d = Read();
    ASSERT_EQ(d.quads.size(), 1u);
    // Two outline polylines, the first row's line, two side lines, the last
    // row's line.
    EXPECT_EQ(d.lines.size(), 6u);
    EXPECT_TRUE(d.deeper.empty());
    const std::vector<uint32_t> &w = d.quads[0].words;
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w[0], 0x3C0000C8u);                        // corner 0's colour
    const CourseDrawState &s = course_draw_state;
    EXPECT_EQ(w[1], s.corner_xy[0]);
    EXPECT_EQ(w[3], s.corner_xy[1]);
    EXPECT_EQ(w[5], s.corner_xy[2]);
    EXPECT_EQ(w[7], s.corner_xy[3]);
    EXPECT_EQ(w[2], 0x7C000000u);                        // CLUT, u, v of corner 0
    EXPECT_EQ(w[4], 0x00150040u);                        // page, u, v of corner 1
    EXPECT_EQ(w[6] & 0xFFFF, 0x4000u);
    EXPECT_EQ(w[8] & 0xFFFF, 0x4040u);
}

TEST_F(Grid, RowsColumnsAndPartNumbers) {
    object_tag = COURSE_ITEM_OBJECT_TAG;
    Quad();
    subdivide_flat_quad(1, 2, &kTex);
    std::vector<uint32_t> parts;
    for (const TagCall &t : g_tags)
        if (t.command < 0x40) parts.push_back(t.part);   // the sub-quads, not the lines
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 4; i++) want.push_back((1u << 27 | 2u << 24 | 0x80000 | i) + 1);
    for (uint32_t i = 0; i < 4; i++) want.push_back((1u << 27 | 2u << 24 | i) + 1);
    EXPECT_EQ(parts, want);
    // The first row's lines carry the first-row part number.
    ASSERT_FALSE(g_tags.empty());
    EXPECT_EQ(g_tags[0].identity, (uint64_t)(1u << 27 | 2u << 24 | 0x200000) << 32 ^ 0xABC);

    // b above 4 draws 16 columns, like 4.
    for (int32_t b : {4, 7}) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        Quad();
        subdivide_gouraud_quad(0, b, &kTex);
        EXPECT_EQ(Read().quads.size(), 16u) << b;
    }
}

TEST_F(Grid, CrackLinesFollowTheProjectionFlags) {
    struct Case {
        int32_t proj_flags;
        size_t lines, deeper;
    } cases[] = {
        {0, 2 + 1 + 2 * 2 + 1, 2 * 2},   // a = 1, b = 3: outline, rows of 8 (a polyline3 and two polyline4 each)
        {PROJ_GTE_ERROR, 1 + 2 * 2 + 1, 2 * 2},
        {PROJ_NO_EDGE_LINES, 0, 0},
        {PROJ_NO_EDGE_LINES | PROJ_GTE_ERROR, 0, 0},
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        Quad();
        course_draw_state.proj_flags = c.proj_flags;
        subdivide_flat_quad(1, 3, &kTex);
        const Drawn d = Read();
        EXPECT_EQ(d.quads.size(), 16u) << c.proj_flags;
        EXPECT_EQ(d.lines.size(), c.lines) << c.proj_flags;
        EXPECT_EQ(d.deeper.size(), c.deeper) << c.proj_flags;
    }
}

TEST_F(Grid, OffScreenSubQuadsAreSkippedAndTheRestShareTheEntry) {
    // Rows run from edge 0-2 to edge 1-3, here across x. Screen x from -300
    // to 120: the cells -300..-195 and -195..-90 lie left of the view,
    // -90..15 and 15..120 do not.
    Quad(-460, -40);
    subdivide_flat_quad(2, 0, &kTex);
    const Drawn d = Read();
    EXPECT_EQ(d.quads.size(), 2u);
    size_t all = 0;
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    for (const kvot::Packet &p : walk.packets)
        if (p.words[0] >> 24 >= 0x20 && p.words[0] >> 24 < 0x40) all++;
    EXPECT_EQ(all, 2u);   // none in another entry
}

TEST_F(Grid, DeepLevelsAndAFullAreaEndTheGrid) {
    // Level a 31 is taken as 12 (4,096 rows one unit apart): the grid ends,
    // its packets inside the primitive area.
    Quad();
    subdivide_flat_quad(31, 0, &kTex);
    uint8_t *const end = cur_frame->prim_area + PRIM_AREA_BYTES;
    EXPECT_LE(course_draw_state.cursor, end);
    EXPECT_GT(course_draw_state.cursor, cur_frame->prim_area + 4096 * 64);   // the side lines of every row
    // Room for a few packets only: the grid stops at the guard.
    kvot::NewFrame();
    course_draw_state.cursor = end - 304;
    Quad();
    subdivide_gouraud_quad(4, 4, &kTex);
    EXPECT_LE(course_draw_state.cursor, end);
    EXPECT_LE(Read().quads.size(), 4u);
}

TEST_F(Grid, GouraudColoursAreBlended) {
    Quad();
    subdivide_gouraud_quad(0, 1, &kTex);
    const Drawn d = Read();
    ASSERT_EQ(d.quads.size(), 2u);
    // Drawn last-linked first: column 1, then column 0. Column 0's third
    // point is the first row's middle: red half way from 200 (corner 0) to
    // 100 (corner 2); its fourth the last row's: from 150 to 50.
    const std::vector<uint32_t> &w = d.quads[1].words;
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(w[0], 0x3C0000C8u);
    EXPECT_EQ(w[3], 0x3C000096u);
    EXPECT_LE(abs((int)(w[6] & 0xFF) - 150), 1);
    EXPECT_LE(abs((int)(w[9] & 0xFF) - 100), 1);
    EXPECT_EQ(w[6] >> 24, 0x3Cu);
    EXPECT_EQ(w[8] & 0xFF, 0u);                          // u of corners 0 and 2
    EXPECT_LE(abs((int)((w[8] >> 8) & 0xFF) - 0x20), 1);  // v half way from 0 to 0x40
}

TEST_F(Grid, VariantsDrawTheOldAndTheNewGrid) {
    object_tag = COURSE_ITEM_OBJECT_TAG;
    course_draw_state.kept_far_colour[0] = 7;
    course_draw_state.kept_far_colour[1] = 8;
    course_draw_state.kept_far_colour[2] = 9;
    struct Case {
        int32_t answer, tag_flags;
        int32_t calls;
        std::vector<int32_t> flags;   // of the sub-quads, in drawing order of building
    } cases[] = {
        {1, 0, 1, {2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {0, 0, 1, std::vector<int32_t>(16, 0)},
        {1, 2, 0, std::vector<int32_t>(16, 2)},   // bit 1 set: the grid once
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        Quad();
        g_tags.clear();
        g_changed = Changed{c.answer, 1, 1, 0};   // last frame: levels (1, 1)
        course_draw_state.tag_flags = c.tag_flags;
        subdivide_flat_quad_variants(2, 2, &kTex);
        EXPECT_EQ(g_changed.calls, c.calls);
        std::vector<int32_t> flags;
        for (const TagCall &t : g_tags)
            if (t.command < 0x40) flags.push_back(t.flags);
        EXPECT_EQ(flags, c.flags) << c.answer << "/" << c.tag_flags;
        EXPECT_EQ(course_draw_state.tag_flags, c.tag_flags);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(Nubo_GteReadControl(21 + i), 7 + i);
    }
}

} // namespace
