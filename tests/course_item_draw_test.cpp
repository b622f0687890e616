// Course item projection and packets on the real GTE: the index limit and
// the entry, the depth classes of both threshold sets, levels near and far,
// facing in the normal and the mirror view, the screen test with the
// tagging margin, the near-item and near-plane tag flags, GTE overflow, the
// four projection entry points agreeing on random quads; the textured quad
// with and without its window packets, crack lines of grid rows, their tags
// and the half-size texture forms. Tags are recorded through a wrap.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

struct TagCall {
    const void *primitive;
    uint64_t identity;
    uint32_t part;
    int32_t flags;
};
std::vector<TagCall> g_tags;

} // namespace

extern "C" int32_t __wrap_interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags) {
    g_tags.push_back({primitive, identity, part, flags});
    return 1;
}

namespace {

// Screen x = 160 + x * 290 / z, y = 120 + y * 290 / z (identity rotation);
// OTZ is the corners' mean depth.
void SetUpGte() {
    MATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    SetRotMatrix(&m);
    SetTransMatrix(&m);
    SetGeomOffset(160, 120);
    SetGeomScreen(290);
    Nubo_GteWriteControl(29, 1365);   // ZSF3
    Nubo_GteWriteControl(30, 1024);   // ZSF4: OTZ = (SZ0 + SZ1 + SZ2 + SZ3) / 4
}

uint32_t Xy(int32_t x, int32_t y) { return (uint16_t)x | (uint32_t)(uint16_t)y << 16; }

// A square of half-size h around (cx, cy) in GPU order (0 top left, 1 top
// right, 2 bottom left, 3 bottom right): it faces the camera in the normal
// view. `back` swaps corners 1 and 2, turning it away.
CourseQuadBlock Square(int32_t cx, int32_t cy, int32_t h, int32_t z, bool back = false) {
    CourseQuadBlock q = {};
    q.xy[0] = Xy(cx - h, cy - h);
    q.xy[1] = Xy(cx + h, cy - h);
    q.xy[2] = Xy(cx - h, cy + h);
    q.xy[3] = Xy(cx + h, cy + h);
    if (back) std::swap(q.xy[1], q.xy[2]);
    for (uint32_t &w : q.z) w = (uint16_t)z;
    return q;
}

class ItemDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        kvot::NewFrame();
        SetUpGte();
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
        s.part = 0;
        s.line_count = 0;
        object_tag = 0;
        object_identity = 0;
        g_tags.clear();
    }
    void TearDown() override { object_tag = 0; }
    int32_t Entry() const { return (int32_t)(course_draw_state.ot_entry - cur_ot); }
};

// ---- projection and classification ----------------------------------------------------------------------------------

TEST_F(ItemDraw, IndexLimitAndEntry) {
    struct Case {
        int32_t z, bias, detail;
        int32_t drawn, index, entry;
    } cases[] = {
        {448 << 6, 0, 6, 0, 448, -1},
        {(447 << 6) + 63, 3, 6, 1, 447, 578},           // 575 + bias
        {(447 << 5) + 31, 0, 5, 1, 447, 575},
        {448 << 5, 0, 5, 0, 448, -1},
        {1000, 200, 6, 1, 15, 343},
        {(447 << 6), 200, 6, 1, 447, 703},              // past the table: its last entry
    };
    for (const Case &c : cases) {
        view_record.detail_level = c.detail;
        CourseQuadBlock q = Square(0, 0, 3000, c.z);
        q.flags = (uint32_t)c.bias << 8;
        course_draw_state.ot_entry = nullptr;
        QuadClass out = {};
        EXPECT_EQ(project_course_quad(&q, &out), c.drawn) << c.z;
        EXPECT_EQ(out.index, c.index) << c.z;
        if (c.drawn) {
            EXPECT_EQ(Entry(), c.entry) << c.z;
        }
        EXPECT_EQ(course_draw_state.bias, c.bias);
    }
}

TEST_F(ItemDraw, DepthClassesAndLevels) {
    view_record.detail_level = 5;
    // Levels (4, 4): what is left tells the class.
    struct Case {
        int32_t near_class_flag, otz, depth_class;
    } cases[] = {
        {0, 383, 0}, {0, 384, 1}, {0, 607, 1}, {0, 608, 2}, {0, 815, 2}, {0, 816, 3}, {0, 1007, 3}, {0, 1008, 4},
        {0, 5000, 4}, {1, 283, 0}, {1, 284, 1}, {1, 508, 2}, {1, 715, 2}, {1, 716, 3}, {1, 908, 4},
    };
    for (const Case &c : cases) {
        view_record.depth_word = (int16_t)c.near_class_flag;
        CourseQuadBlock q = Square(0, 0, 50, c.otz);
        q.levels = 4 | 4 << 5;
        QuadClass out = {};
        ASSERT_EQ(project_course_quad(&q, &out), 1) << c.otz;
        EXPECT_EQ(out.level_a, 4 - c.depth_class) << c.otz << " flag " << c.near_class_flag;
        EXPECT_EQ(out.level_b, 4 - c.depth_class) << c.otz << " flag " << c.near_class_flag;
    }
    view_record.depth_word = 0;

    // Levels 0x21 (a = 1, b = 1): subdivided at class 0, whole at class 1;
    // a far quad never subdivides and takes the half texture when its flag
    // asks; the depth limit -1 makes every quad far.
    struct LevelCase {
        int32_t z, depth_limit;
        uint32_t flags, levels;
        QuadClass want;
    } levels[] = {
        {383, 32767, 1, 0x21, {11, 0, 0, 1, 1, 1}},
        {384, 32767, 1, 0x21, {12, 0, 0, 0, 0, 0}},
        {383, 32767, 0, 0x20, {11, 0, 0, 1, 0, 1}},
        {383, 382, 1, 0x3FF, {11, 1, 1, 0, 0, 0}},
        {383, 383, 0, 0x3FF, {11, 0, 0, 1, 31, 31}},
        {300, -1, 1, 0x3FF, {9, 1, 1, 0, 0, 0}},
        {300, -1, 0, 0x3FF, {9, 1, 0, 0, 0, 0}},
    };
    for (const LevelCase &c : levels) {
        view_record.depth_limit = (int16_t)c.depth_limit;
        CourseQuadBlock q = Square(0, 0, 50, c.z);
        q.flags = c.flags;
        q.levels = c.levels;
        QuadClass out = {};
        ASSERT_EQ(project_course_quad(&q, &out), 1);
        const int32_t got[6] = {out.index, out.far, out.half, out.subdivide, out.level_a, out.level_b};
        const int32_t want[6] = {c.want.index, c.want.far, c.want.half, c.want.subdivide, c.want.level_a,
                                 c.want.level_b};
        for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], want[i]) << "z " << c.z << " limit " << c.depth_limit << " field " << i;
    }
}

TEST_F(ItemDraw, FacingScreenAndNearRules) {
    struct Case {
        const char *name;
        CourseQuadBlock quad;
        int32_t mirror;
        uint32_t tag;
        int32_t drawn, tag_flags, near;
    };
    // 330..460 on screen: 1 to 160 pixels right of the view.
    CourseQuadBlock right = Square(0, 0, 0, 580);
    right.xy[0] = Xy(340, -20), right.xy[1] = Xy(600, -20), right.xy[2] = Xy(340, 20), right.xy[3] = Xy(600, 20);
    CourseQuadBlock far_right = right;   // beyond the tagging margin too
    for (uint32_t &w : far_right.xy) w = Xy((int16_t)(w & 0xFFFF) + 400, (int16_t)(w >> 16));
    CourseQuadBlock back_near = Square(0, 0, 100, 1000, true);
    back_near.z[0] = 200;
    const CourseQuadBlock in_front = Square(0, 0, 20, 60);   // index 0, every corner in front of the near plane
    const Case cases[] = {
        {"facing, normal view", Square(0, 0, 100, 1000), 0, 0, 1, 0, 0},
        {"facing, mirror view", Square(0, 0, 100, 1000), 1, 0, 0, 0, 0},
        {"turned away, normal view", Square(0, 0, 100, 1000, true), 0, 0, 0, 0, 0},
        {"turned away, mirror view", Square(0, 0, 100, 1000, true), 1, 0, 1, 0, 0},
        {"turned away, tagging, far corners", Square(0, 0, 100, 1000, true), 0, 0x1000000, 0, 0, 0},
        {"turned away with a near corner", back_near, 0, 0, 0, 0, 0},
        {"turned away with a near corner, tagging", back_near, 0, 0x1000000, 1, 0xA, 1},
        {"right of the view", right, 0, 0, 0, 0, 0},
        {"right of the view, tagging", right, 0, 0x1000000, 1, 0, 0},
        {"past the tagging margin", far_right, 0, 0x1000000, 0, 0, 0},
        {"in front of the near plane", in_front, 0, 0, 0, 0, 0},
        {"in front of the near plane, tagging", in_front, 0, 0x1000000, 1, 2, 1},
    };
    for (const Case &c : cases) {
        view_record.mirror_flag = c.mirror;
        object_tag = c.tag;
        course_draw_state.tag_flags = 0;
        course_draw_state.near = 0;
        QuadClass out = {};
        EXPECT_EQ(project_course_quad(&c.quad, &out), c.drawn) << c.name;
        if (c.drawn) {
            EXPECT_EQ(course_draw_state.tag_flags, c.tag_flags) << c.name;
            EXPECT_EQ(course_draw_state.near, c.near) << c.name;
        }
    }
}

TEST_F(ItemDraw, GteOverflowOnlyMarksTheItem) {
    CourseQuadBlock q = Square(0, 0, 100, 1000);
    q.xy[3] = Xy(30000, 100);   // corner 3 far off to the right: its screen x saturates
    q.z[3] = 300;
    q.edge_word = 0x80102030;
    QuadClass out = {};
    EXPECT_EQ(project_course_quad(&q, &out), 1);
    EXPECT_EQ(course_draw_state.proj_flags, 3);   // the overflow, and bit 31 of the edge word
    EXPECT_EQ(course_draw_state.edge_colour, 0x80102030u);
    const CourseQuadBlock clean = Square(0, 0, 100, 1000);
    EXPECT_EQ(project_course_quad(&clean, &out), 1);
    EXPECT_EQ(course_draw_state.proj_flags, 0);
}

TEST_F(ItemDraw, TheProjectionEntryPointsAgree) {
    int32_t drawn = 0;
    std::mt19937 rng(50);
    auto r = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    for (int n = 0; n < 400; n++) {
        CourseQuadCorners c;
        c.x0 = (int16_t)r(-3000, 3000), c.y0 = (int16_t)r(-3000, 3000), c.z0 = (int16_t)r(-500, 30000);
        c.x1 = (int16_t)r(-3000, 3000), c.y1 = (int16_t)r(-3000, 3000), c.z1 = (int16_t)r(-500, 30000);
        c.x2 = (int16_t)r(-3000, 3000), c.y2 = (int16_t)r(-3000, 3000), c.z2 = (int16_t)r(-500, 30000);
        c.x3 = (int16_t)r(-3000, 3000), c.y3 = (int16_t)r(-3000, 3000), c.z3 = (int16_t)r(-500, 30000);
        const uint32_t flags = (uint32_t)r(0, 0xFFFF), levels = (uint32_t)r(0, 0x3FF), edge = (uint32_t)r(0, 1) << 31;
        view_record.mirror_flag = r(0, 1);
        view_record.depth_limit = (int16_t)r(-1, 4000);
        view_record.depth_word = (int16_t)r(0, 1);
        view_record.detail_level = r(5, 6);
        object_tag = r(0, 1) ? COURSE_ITEM_OBJECT_TAG : 0;

        struct Result {
            int32_t drawn, far, half, a, b, sub, tag_flags, near, proj_flags;
            uint32_t xy[4];
            P_TAG *entry;
        } got[3];
        for (int way = 0; way < 3; way++) {
            CourseDrawState &s = course_draw_state;
            s.tag_flags = 0, s.near = 0, s.ot_entry = nullptr;
            Result &g = got[way];
            QuadClass out = {};
            if (way == 0) {
                CourseQuadBlock q = {};
                q.xy[0] = Xy(c.x0, c.y0), q.xy[1] = Xy(c.x1, c.y1), q.xy[2] = Xy(c.x2, c.y2), q.xy[3] = Xy(c.x3, c.y3);
                q.z[0] = (uint16_t)c.z0, q.z[1] = (uint16_t)c.z1, q.z[2] = (uint16_t)c.z2, q.z[3] = (uint16_t)c.z3;
                q.flags = flags, q.levels = levels, q.edge_word = edge;
                g.drawn = project_course_quad(&q, &out);
                g.far = out.far, g.half = out.half, g.a = out.level_a, g.b = out.level_b, g.sub = out.subdivide;
            } else if (way == 1) {
                g.drawn = project_course_quad_args(&c, flags, levels, edge, &g.far, &g.half, &g.a, &g.b, &g.sub);
            } else {
                g.drawn = project_quad_words(Xy(c.x0, c.y0), (uint16_t)c.z0 | (uint32_t)(uint16_t)c.z1 << 16,
                                             Xy(c.x1, c.y1), Xy(c.x2, c.y2),
                                             (uint16_t)c.z2 | (uint32_t)(uint16_t)c.z3 << 16, Xy(c.x3, c.y3), flags,
                                             edge);
                if (g.drawn) g.drawn = classify_projected_quad(flags, levels, &out);
                g.far = out.far, g.half = out.half, g.a = out.level_a, g.b = out.level_b, g.sub = out.subdivide;
            }
            g.tag_flags = s.tag_flags, g.near = s.near, g.proj_flags = s.proj_flags, g.entry = s.ot_entry;
            memcpy(g.xy, s.corner_xy, sizeof g.xy);
            if (way > 0) {
                EXPECT_EQ(s.corners[3].x, c.x3) << n;
                EXPECT_EQ(s.corners[2].z, c.z2) << n;
            }
        }
        drawn += got[0].drawn;
        for (int way = 1; way < 3; way++) {
            EXPECT_EQ(got[way].drawn, got[0].drawn) << n << " way " << way;
            EXPECT_EQ(got[way].tag_flags, got[0].tag_flags) << n;
            EXPECT_EQ(got[way].near, got[0].near) << n;
            EXPECT_EQ(got[way].proj_flags, got[0].proj_flags) << n;
            EXPECT_EQ(memcmp(got[way].xy, got[0].xy, sizeof got[0].xy), 0) << n;
            if (got[0].drawn) {
                EXPECT_EQ(got[way].entry, got[0].entry) << n;
                const int32_t a[5] = {got[way].far, got[way].half, got[way].a, got[way].b, got[way].sub};
                const int32_t b[5] = {got[0].far, got[0].half, got[0].a, got[0].b, got[0].sub};
                EXPECT_EQ(memcmp(a, b, sizeof a), 0) << n << " way " << way;
            }
        }
    }
    EXPECT_GT(drawn, 40);   // the table holds drawn quads as well as dropped ones
}

// ---- packets --------------------------------------------------------------------------------------------------------

TEST_F(ItemDraw, TexturedQuadWithAndWithoutItsWindow) {
    CourseDrawState &s = course_draw_state;
    s.ot_entry = &cur_ot[300];
    for (int i = 0; i < 4; i++) s.corner_xy[i] = Xy(10 * i, 20 + i);
    const CourseTexRecord tex = {0x7C001020, 0x00153040, 0x5060, 0x7080};
    uint8_t *const start = s.cursor;
    emit_tex_quad(&tex, 0x2C808080);
    EXPECT_EQ(s.cursor - start, 56);
    emit_tex_quad_tw(&tex, 0x2C404040, 0xE2012345);
    EXPECT_EQ(s.cursor - start, 56 + 120);
    EXPECT_EQ(prim_cursor, cur_frame->prim_area);   // the pass's cursor moved, not the frame's

    const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 300);
    ASSERT_EQ(at.size(), 4u);
    // Drawn: the set packet, the windowed quad, the reset, the first quad.
    EXPECT_EQ(at[0].words, (std::vector<uint32_t>{0xE2000000, 0xE2012345}));
    EXPECT_EQ(at[1].words[0], 0x2C404040u);
    EXPECT_EQ(at[2].words, (std::vector<uint32_t>{0xE2000000, 0}));
    EXPECT_EQ(at[3].words[0] & 0xFFFFFF, 0x808080u);
    const uint32_t *w = at[3].words.data();
    EXPECT_EQ(at[3].length, 9u);
    EXPECT_EQ(w[1], Xy(0, 20));
    EXPECT_EQ(w[2], 0x7C001020u);
    EXPECT_EQ(w[3], Xy(10, 21));
    EXPECT_EQ(w[4], 0x00153040u);
    EXPECT_EQ(w[5], Xy(20, 22));
    EXPECT_EQ(w[6] & 0xFFFF, 0x5060u);
    EXPECT_EQ(w[7], Xy(30, 23));
    EXPECT_EQ(w[8] & 0xFFFF, 0x7080u);
    EXPECT_TRUE(g_tags.empty());   // no object tag: no tagging

    // The half-size texture: every u, v halved, CLUT and page kept.
    const CourseTexRecord half = half_texture_record({0x7C002040, 0x00152040, 0x2040, 0x4020});
    EXPECT_EQ(half.tex0, 0x7C001020u);
    EXPECT_EQ(half.tex1, 0x00151020u);
    EXPECT_EQ(half.uv2, 0x1020);
    EXPECT_EQ(half.uv3, 0x2010);
    EXPECT_EQ(half_texture_window(0xE2012345), 0xE20091A2u);
}

// The screen words of the crack lines linked at an entry, in linking order.
std::vector<std::vector<uint32_t>> Lines(int entry) {
    std::vector<std::vector<uint32_t>> out;
    const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, entry);
    for (auto p = at.rbegin(); p != at.rend(); ++p) {
        const uint32_t command = p->words[0] >> 24;
        const size_t points = command == 0x40 ? 2 : command == 0x48 ? 3 : 4;
        std::vector<uint32_t> xy(p->words.begin() + 1, p->words.begin() + 1 + (long)points);
        if (command != 0x40) {
            EXPECT_EQ(p->words.back(), 0x55555555u);
        }
        EXPECT_EQ(p->words[0] & 0xFFFFFF, 0x102030u);
        out.push_back(xy);
    }
    return out;
}

TEST_F(ItemDraw, RowEdgesAndTheirTags) {
    CourseDrawState &s = course_draw_state;
    s.edge_colour = 0x80102030;
    grid_point row[19] = {};
    for (int i = 0; i < 19; i++) row[i].x = (int16_t)i, row[i].y = (int16_t)(100 + i);
    auto P = [&](int i) { return Xy(i, 100 + i); };
    struct Case {
        int32_t n, entry;
        std::vector<std::vector<uint32_t>> deeper, at;
    } cases[] = {
        {16, 200,
         {{P(16), P(15), P(14), P(13)}, {P(13), P(12), P(11), P(10)}, {P(10), P(9), P(8), P(7)},
          {P(7), P(6), P(5), P(4)}, {P(4), P(3), P(2), P(1)}},
         {{P(1), P(0)}}},
        {4, 300, {{P(4), P(3), P(2), P(1)}}, {{P(1), P(0)}}},
        {3, 400, {{P(3), P(2), P(1), P(0)}}, {}},
        {2, 500, {}, {{P(2), P(1), P(0)}}},
        {0, 600, {}, {}},
        {1, 690, {}, {{P(1), P(0)}}},
    };
    for (const Case &c : cases) {
        s.ot_entry = &cur_ot[c.entry];
        emit_row_edges(row, c.n);
        EXPECT_EQ(Lines(c.entry + 20), c.deeper) << c.n;
        EXPECT_EQ(Lines(c.entry), c.at) << c.n;
    }
    // The four-point lines of an item in entry 690 land in the last entry.
    EXPECT_EQ(Lines(703).size(), 0u);
    s.ot_entry = &cur_ot[690];
    emit_row_edges(row, 4);
    EXPECT_EQ(Lines(703).size(), 1u);
    EXPECT_TRUE(g_tags.empty());
    EXPECT_EQ(s.line_count, 0);   // untouched without an object tag

    // While tagging: each line is its own part under the item's part.
    object_tag = COURSE_ITEM_OBJECT_TAG;
    object_identity = 0x1122334455667788ull;
    s.part = 0x0A200000;
    s.proj_flags = 3;
    s.tag_flags = 0xA;
    s.line_count = 0;
    emit_edge_line(P(0), P(1));
    emit_edge_polyline3(P(0), P(1), P(2));
    ASSERT_EQ(g_tags.size(), 2u);
    for (uint32_t k = 0; k < 2; k++) {
        EXPECT_EQ(g_tags[k].identity, 0x1122334455667788ull ^ 0x0A20000000000000ull) << k;
        EXPECT_EQ(g_tags[k].part, 0x80030000u | k) << k;
        EXPECT_EQ(g_tags[k].flags, 0xA) << k;
    }
    EXPECT_EQ(s.line_count, 2);

    // A quad while tagging: the item's identity, part and tag flags.
    g_tags.clear();
    const CourseTexRecord tex = {};
    s.part = 7;
    emit_tex_quad(&tex, 0x2C000000);
    ASSERT_EQ(g_tags.size(), 1u);
    EXPECT_EQ(g_tags[0].identity, 0x1122334455667788ull);
    EXPECT_EQ(g_tags[0].part, 7u);
    EXPECT_EQ(g_tags[0].flags, 0xA);
}

} // namespace
