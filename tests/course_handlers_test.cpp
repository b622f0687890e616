// The course item handlers on the real GTE: the quad kinds (half texture of
// a far item and of its window, depth-cued corner colours whole and in a
// grid, lit colours and their command bytes, crack lines of lit grids in the
// modulated edge colour, window packets around polygons and grids, the lit
// kinds only on the course that lists them), billboards (signed bias, the
// index-0 drop, the half texture at the depth limit, the GTE registers put
// back), triangles (depth, part numbers and crack lines of the recursive
// subdivision, the depth limit of four, culled sub-triangles, the half
// texture of a far one) and the night course's quads (headlight colours,
// lit and unlit sections, black quads, lit grids, the mirror view, the
// camera matrix put back). Tags and level changes are recorded through
// wraps. Screen points: identity camera, offset (160, 120), H 290, so a
// model point (x, y, z) lands at (160 + 290 x / z, 120 + 290 y / z); the
// depth cue is one half everywhere (DQA 0, DQB 2048 << 12) towards a black
// far colour, and the scene light gives (200, 100, 64) whatever the normal.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/course_night.h"
#include "game/render3d/course_render.h"
#include "game/render3d/course_triangles.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"
#include "render3d_bytes.h"

namespace {

struct TagCall {
    uint64_t identity;
    uint32_t part;
    int32_t flags;
    uint32_t command;
};
std::vector<TagCall> g_tags;

} // namespace

extern "C" int32_t __wrap_interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags) {
    g_tags.push_back({identity, part, flags, *(const uint32_t *)primitive >> 24});
    return 1;
}
extern "C" int32_t __wrap_interp_tag_changed(uint64_t, uint32_t, uint32_t, uint32_t *, uint32_t *) { return 0; }

namespace {

using kvdata::CourseItem;

constexpr uint32_t kIdentity = 0xABC;
constexpr uint32_t kClut = 0x7C00, kPage = 0x15;

// A quad item of `kind` facing the camera: x, y -100..100 at depth z.
CourseItem Quad(int32_t kind, int16_t z, uint16_t levels = 0) {
    CourseItem i;
    i.kind = kind;
    i.corners[0] = {-100, -100, z};
    i.corners[1] = {100, -100, z};
    i.corners[2] = {-100, 100, z};
    i.corners[3] = {100, 100, z};
    i.tex0 = kClut << 16 | 0x2040;                      // u, v = 64, 32
    i.tex1 = kPage << 16 | 0x207F;
    i.tex2 = 0x7F7F7F40;
    i.levels = levels;
    i.far_colour = 0x2C804020;
    i.edge_colour = 0x00102030;
    const uint32_t colours[4] = {0x3C102040, 0x3C204080, 0x3C4080C0, 0x3C80C0FE};
    for (int c = 0; c < 4; c++) i.colours[c] = colours[c];
    if (kind == 2 || kind == 3 || kind == 6 || kind == 7) i.colours[0] = 0x2C804020;
    i.window = 0xE2000842;
    return i;
}

// A triangle facing the camera: (-r, 0), (r, -r), (r, r) at depth z.
CourseItem Triangle(int32_t kind, int16_t z, uint16_t levels, int16_t r = 100) {
    CourseItem i;
    i.kind = kind;
    i.corners[0] = {(int16_t)-r, 0, z};
    i.corners[1] = {r, (int16_t)-r, z};
    i.corners[2] = {r, r, z};
    i.tex0 = kClut << 16 | 0x64C8;                      // u, v = 200, 100
    i.tex1 = kPage << 16 | 0x2040;
    i.tex2 = 0x64C8;
    i.levels = levels;
    i.far_colour = 0x24804020;
    i.edge_colour = 0x00102030;
    for (int c = 0; c < 3; c++) i.colours[c] = 0x34000000u | (uint32_t)(0x204080 + 0x10 * c);
    i.window = 0xE2000842;
    return i;
}

// A record in 4-byte aligned storage.
struct Record {
    std::vector<uint32_t> words;
    explicit Record(const CourseItem &item) {
        const kvdata::Bytes b = kvdata::CourseItemRecord(item);
        words.resize((b.size() + 3) / 4);
        memcpy(words.data(), b.data(), b.size());
    }
};

const course_item_step kSteps[15] = {
    draw_course_gouraud_quad_item,   draw_course_gouraud_quad_tw_item,   draw_course_flat_quad_item,
    draw_course_flat_quad_tw_item,   draw_course_cued_gouraud_quad_item, draw_course_cued_gouraud_quad_tw_item,
    draw_course_cued_flat_quad_item, draw_course_cued_flat_quad_tw_item, draw_course_billboard_item,
    draw_course_triangle_item,       draw_course_triangle_tw_item,       draw_course_lit_quad_item,
    draw_course_lit_quad_tw_item,    draw_course_face_lit_quad_item,     draw_course_face_lit_quad_tw_item};

bool IsLine(const kvot::Packet &p) { return (p.words[0] >> 24) >= 0x40 && (p.words[0] >> 24) < 0x60; }

class Handlers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        kvot::NewFrame();
        MATRIX m = {};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
        view_record.camera_matrix = m;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
        headlight_matrix = m;
        headlight_sections = HEADLIGHT_LIT_SECTIONS;
        SetGeomOffset(160, 120);
        SetGeomScreen(290);
        Nubo_GteWriteControl(27, 0);                    // DQA
        Nubo_GteWriteControl(28, 2048u << 12);          // DQB: the cue is one half
        Nubo_GteWriteControl(29, 1365);                 // ZSF3
        Nubo_GteWriteControl(30, 1024);                 // ZSF4
        MATRIX zero = {};
        SetLightMatrix(&zero);
        SetColorMatrix(&zero);
        SetBackColor(200, 100, 64);                     // every lit colour is (200, 100, 64)
        view_record.viewport = ViewRect{0, 0, 320, 240};
        view_record.detail_level = 6;
        view_record.depth_limit = 32767;
        view_record.depth_word = 0;
        view_record.mirror_flag = 0;
        widescreen_frame_state.side_margin = 0;
        CourseDrawState &s = course_draw_state;
        s.view = &view_record;
        s.cursor = cur_frame->prim_area;
        for (int i = 0; i < 3; i++) s.kept_far_colour[i] = 0;
        for (uint32_t r = 21; r <= 23; r++) Nubo_GteWriteControl(r, 0);
        object_tag = 0;
        object_identity = kIdentity;
        g_tags.clear();
    }
    void TearDown() override { object_tag = 0; }

    // Draws one record of its kind as the item loop would.
    void Draw(const CourseItem &item, int32_t slot = 1, course_item_step step = nullptr) {
        const Record r(item);
        CourseDrawState &s = course_draw_state;
        s.part = 0;
        s.line_count = 0;
        s.tag_flags = 0;
        s.near = 0;
        (step ? step : kSteps[item.kind])(r.words.data(), slot);
    }
    static std::vector<kvot::Packet> Packets() {
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        EXPECT_EQ(walk.error, "");
        return walk.packets;
    }
    static std::vector<kvot::Packet> WithCommand(uint32_t command) {
        std::vector<kvot::Packet> out;
        for (const kvot::Packet &p : Packets())
            if (p.words.size() > 0 && p.words[0] >> 24 == command && p.length != 2) out.push_back(p);
        return out;
    }
};

// ---- quads ----------------------------------------------------------------------------------------------------------

TEST_F(Handlers, FarCuedFlatQuadsHalveTheirTextureAndWindow) {
    view_record.depth_limit = 100;                      // depth 500 is far
    CourseItem q6 = Quad(6, 500);
    q6.flags = 1;
    Draw(q6);
    std::vector<kvot::Packet> p = Packets();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].length, 9u);
    EXPECT_EQ(p[0].words[0], 0x2C402010u);              // 0x804020 cued one half towards black
    EXPECT_EQ(p[0].words[2], kClut << 16 | 0x1020);     // u, v 64, 32 become 32, 16; the CLUT kept
    EXPECT_EQ(p[0].words[4], kPage << 16 | 0x103F);     // the page kept
    EXPECT_EQ(p[0].words[6] & 0xFFFF, 0x3F20u);
    EXPECT_EQ(p[0].words[8] & 0xFFFF, 0x3F3Fu);
    EXPECT_EQ(p[0].entry, 128 + 500 / 64);

    // Kind 7 also halves its window word; drawn: set, quad, reset.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    CourseItem q7 = Quad(7, 500);
    q7.flags = 1;
    Draw(q7);
    p = Packets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].words, (std::vector<uint32_t>{0xE2000000u, 0xE2000421u}));
    EXPECT_EQ(p[1].words[2], kClut << 16 | 0x1020);
    EXPECT_EQ(p[2].words, (std::vector<uint32_t>{0xE2000000u, 0u}));
    EXPECT_EQ(course_draw_state.cursor - cur_frame->prim_area, 120);   // 32 + 56 + 32

    // Without flags bit 0, or near, the texture stays whole.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    Draw(Quad(6, 500));
    view_record.depth_limit = 32767;
    q6.corners[0].z = q6.corners[1].z = q6.corners[2].z = q6.corners[3].z = 400;
    Draw(q6);
    for (const kvot::Packet &q : Packets()) EXPECT_EQ(q.words[2], kClut << 16 | 0x2040);
}

TEST_F(Handlers, CuedGouraudQuadsWholeAndInAGrid) {
    // Near, not subdivided: one 12-word packet of the four cued colours.
    Draw(Quad(4, 290));
    std::vector<kvot::Packet> p = Packets();
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].length, 12u);
    EXPECT_EQ(p[0].words[0], 0x3C081020u);
    EXPECT_EQ(p[0].words[3], 0x3C102040u);
    EXPECT_EQ(p[0].words[6], 0x3C204060u);
    EXPECT_EQ(p[0].words[9], 0x3C40607Fu);
    EXPECT_EQ(p[0].words[2], kClut << 16 | 0x2040);
    EXPECT_EQ(p[0].words[1], 60u | 20u << 16);          // (-100, -100) at depth 290

    // Levels (1, 1): a 2 x 2 grid whose points blend the cued colours; the
    // sub-quad at corner 0 starts with its cued colour and its third point
    // (half way to corner 2) is the mean of corners 0 and 2.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    Draw(Quad(4, 290, 0x21));
    const std::vector<kvot::Packet> quads = WithCommand(0x3C);
    ASSERT_EQ(quads.size(), 4u);
    int found = 0;
    for (const kvot::Packet &q : quads)
        if (q.words[0] == 0x3C081020u) {
            found++;
            EXPECT_EQ(q.words[6], 0x3C142840u);
        }
    EXPECT_EQ(found, 1);
    // The depth-cued kinds leave the kept far colour in the GTE.
    course_draw_state.kept_far_colour[0] = 7;
    Draw(Quad(5, 290, 0x21));
    EXPECT_EQ(Nubo_GteReadControl(21), 7u);
}

TEST_F(Handlers, LitKindsTheirCommandsAndModulatedCrackLines) {
    struct Case {
        int32_t kind;
        int16_t depth_limit;
        uint16_t levels;
        uint32_t length, colour;
    } cases[] = {
        {11, 100, 0, 9, 0x2C4064C8},     // far: normal 0 by NCS
        {11, 32767, 0, 12, 0x3C4064C8},  // near: NCT and NCS, a gouraud quad
        {12, 32767, 0, 12, 0x3C4064C8},
        {13, 32767, 0, 9, 0x2C4064C8},   // face lit: one flat quad
        {14, 100, 0, 9, 0x2C4064C8},
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        view_record.depth_limit = c.depth_limit;
        Draw(Quad(c.kind, 290));
        const std::vector<kvot::Packet> polys = WithCommand(c.colour >> 24);
        ASSERT_EQ(polys.size(), 1u) << c.kind;
        EXPECT_EQ(polys[0].length, c.length) << c.kind;
        for (uint32_t at = 0; at < polys[0].length; at += c.length == 12 ? 3 : 100)
            EXPECT_EQ(polys[0].words[at], c.colour) << c.kind;
    }

    // Subdivided, the crack lines take the edge colour times the lit
    // colour / 128: red 255 x 200 / 128 saturates, green 255 x 100 / 128 =
    // 199, blue 64 x 64 / 128 = 32.
    for (int32_t kind : {11, 13, 14}) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        view_record.depth_limit = 32767;
        CourseItem q = Quad(kind, 290, 0x21);
        q.edge_colour = 0x0040FFFF;
        Draw(q);
        int lines = 0;
        for (const kvot::Packet &p : Packets())
            if (IsLine(p)) {
                lines++;
                EXPECT_EQ(p.words[0] & 0xFFFFFF, 0x20C7FFu) << kind;
            }
        EXPECT_GT(lines, 0) << kind;
        EXPECT_EQ(WithCommand(kind == 11 ? 0x3C : 0x2C).size(), 4u) << kind;
    }
}

TEST_F(Handlers, WindowPacketsBracketPolygonsAndGrids) {
    // A near gouraud quad: drawn set {0xE2000000, window}, quad, reset.
    Draw(Quad(1, 290));
    std::vector<kvot::Packet> p = Packets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].words, (std::vector<uint32_t>{0xE2000000u, 0xE2000842u}));
    EXPECT_EQ(p[1].length, 12u);
    EXPECT_EQ(p[2].words, (std::vector<uint32_t>{0xE2000000u, 0u}));

    // A grid: set {window, 0} first, the sub-quads and lines, the reset last.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    Draw(Quad(3, 290, 0x21));
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    const std::vector<kvot::Packet> at = kvot::AtEntry(walk, 0, 128 + 290 / 64);
    ASSERT_GE(at.size(), 6u);
    EXPECT_EQ(at.front().words, (std::vector<uint32_t>{0xE2000842u, 0u}));
    EXPECT_EQ(at.back().words, (std::vector<uint32_t>{0xE2000000u, 0u}));
    int subquads = 0;
    for (const kvot::Packet &q : at) subquads += q.length == 9;
    EXPECT_EQ(subquads, 4);
}

// Installs a block of the given sections' items for the pass.
struct InstalledBlock {
    std::vector<uint32_t> words;
    CourseSectionBlock kept;
    explicit InstalledBlock(const std::vector<std::vector<CourseItem>> &sections) : kept(course_section_block) {
        const kvdata::Bytes bytes = kvdata::SectionBlockBytes(kvdata::ItemSectionBlock(sections));
        words.resize((bytes.size() + 3) / 4);
        memcpy(words.data(), bytes.data(), bytes.size());
        course_section(words.data(), LoadedFile{words.data(), bytes.size(), 1});
        visible_sections.count = (int32_t)sections.size();
        for (size_t i = 0; i < sections.size(); i++) visible_sections.sections[i] = &course_section_block.sections[i];
    }
    ~InstalledBlock() { course_section_block = kept; }
};

TEST_F(Handlers, LitKindsAreDrawnOnlyOnTheCourseThatListsThem) {
    const InstalledBlock block({{Quad(11, 290), Quad(12, 300), Quad(13, 310), Quad(14, 320)}});
    for (int32_t course : {0, 6, 7, 8}) {
        kvot::NewFrame();
        draw_course_model(&view_record, &visible_sections, course);
        int polygons = 0;
        for (const kvot::Packet &p : Packets()) polygons += p.length == 9 || p.length == 12;
        EXPECT_EQ(polygons, course == 7 ? 4 : 0) << course;
    }
}

// ---- billboards -----------------------------------------------------------------------------------------------------

TEST_F(Handlers, BillboardsPlaceTurnAndDropAtIndexZero) {
    MATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    camera_tilt = m;
    camera_rotation = m;
    for (uint32_t r = 5; r < 16; r++) Nubo_GteWriteControl(r, 0x100 + r);
    uint32_t kept[16];
    for (uint32_t r = 0; r < 16; r++) kept[r] = Nubo_GteReadControl(r);

    // The origin 100 course units ahead: its corners (world units) at depth
    // 400, index 6; bias byte 0xFE counts as -2.
    CourseItem b;
    b.kind = 8;
    b.origin = {0, 0, 100};
    b.corners[0] = {-50, -50, 0};
    b.corners[1] = {50, -50, 0};
    b.corners[2] = {-50, 50, 0};
    b.corners[3] = {50, 50, 0};
    b.tex0 = kClut << 16 | 0x2040;
    b.tex1 = kPage << 16;
    b.flags = 1;
    b.bias = 0xFE;
    b.colours[0] = 0x2C804020;
    billboard_gte_enter();
    Draw(b);
    // At the depth limit the half texture is used (OTZ >= limit).
    view_record.depth_limit = 400;
    b.tex0 = kClut << 16 | 0x2042;
    Draw(b);
    // At index 0 (depth 40) it is dropped, tagging or not.
    object_tag = COURSE_ITEM_OBJECT_TAG;
    b.origin.z = 10;
    Draw(b);
    billboard_gte_leave();
    for (uint32_t r = 0; r < 16; r++) EXPECT_EQ(Nubo_GteReadControl(r), kept[r]) << r;

    const std::vector<kvot::Packet> p = Packets();
    ASSERT_EQ(p.size(), 2u);
    for (const kvot::Packet &q : p) {
        EXPECT_EQ(q.entry, 128 - 2 + 6);
        EXPECT_EQ(q.words[0], 0x2C402010u);
        EXPECT_NEAR((int16_t)(q.words[1] & 0xFFFF), 124, 1);   // 160 - 50 x 290 / 400
        EXPECT_NEAR((int16_t)(q.words[1] >> 16), 84, 1);
    }
    EXPECT_EQ(p[0].words[2], kClut << 16 | 0x1021);     // linked last: the halved one
    EXPECT_EQ(p[1].words[2], kClut << 16 | 0x2040);
    EXPECT_TRUE(g_tags.empty());
}

// ---- triangles ------------------------------------------------------------------------------------------------------

TEST_F(Handlers, TriangleOfDepthOneItsPartsAndMidpointLines) {
    object_tag = COURSE_ITEM_OBJECT_TAG;
    Draw(Triangle(9, 290, 0x20));                       // b = 1 at class 0
    std::vector<uint32_t> tri_parts;
    std::vector<TagCall> lines;
    for (const TagCall &t : g_tags) {
        if (t.command == 0x34) tri_parts.push_back(t.part);
        if (t.command == 0x4C) lines.push_back(t);
    }
    EXPECT_EQ(tri_parts, (std::vector<uint32_t>{8, 9, 10, 11}));
    ASSERT_EQ(lines.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(lines[k].identity, (0x40000002ull << 32) ^ kIdentity);
        EXPECT_EQ(lines[k].part, 0x80000000u | k);
    }
    // The polylines run through each edge's midpoint: P (60, 120), the
    // midpoint of P-Q (160, 70), Q (260, 20), P again; 20 entries deeper.
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    const std::vector<kvot::Packet> deeper = kvot::AtEntry(walk, 0, 128 + 290 / 64 + 20);
    ASSERT_EQ(deeper.size(), 3u);
    const kvot::Packet &pq = deeper[2];                  // linked first, drawn last
    EXPECT_EQ(pq.words[1], 60u | 120u << 16);
    EXPECT_EQ(pq.words[2], 160u | 70u << 16);
    EXPECT_EQ(pq.words[3], 260u | 20u << 16);
    EXPECT_EQ(pq.words[4], 60u | 120u << 16);
    // The sub-triangles carry cued colours: corner 0's is half of 0x204080.
    const std::vector<kvot::Packet> tris = WithCommand(0x34);
    ASSERT_EQ(tris.size(), 4u);
    EXPECT_EQ(tris[3].words[0], 0x34102040u);           // the corner P child, linked first
}

TEST_F(Handlers, TriangleDepthByClassAndItsLimitOfFour) {
    struct Case {
        int16_t z, size;
        uint16_t levels;
        size_t triangles;
        uint32_t first_part;
    } cases[] = {
        {400, 150, 0xE0, 256, 5 * 256},   // class 1: 7 - 1 = 6, drawn as 4 with top part 5
        {1100, 400, 0xE0, 64, 4 * 64},    // class 4: depth 3, top part 4
        {290, 100, 0x3FF, 256, 5 * 256},  // 31 at class 0: still 4
        {290, 100, 0x1F, 1, 0},           // b = 0: never subdivided, whatever a is
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        g_tags.clear();
        object_tag = COURSE_ITEM_OBJECT_TAG;
        Draw(Triangle(9, c.z, c.levels, c.size));
        std::vector<uint32_t> parts;
        for (const TagCall &t : g_tags)
            if (t.command == 0x34) parts.push_back(t.part);
        ASSERT_EQ(parts.size(), c.triangles) << c.z;
        EXPECT_EQ(parts[0], c.first_part) << c.z;
        if (c.triangles == 1) EXPECT_EQ(WithCommand(0x34)[0].length, 9u);
    }
}

TEST_F(Handlers, FarTriangleHalvesItsTexture) {
    view_record.depth_limit = 100;
    CourseItem t = Triangle(10, 400, 0x40);
    t.flags = 1;                                        // bit 16 of corner 2's z word
    Draw(t);
    const std::vector<kvot::Packet> p = Packets();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].words, (std::vector<uint32_t>{0xE2000000u, 0xE2000421u}));
    ASSERT_EQ(p[1].length, 7u);
    EXPECT_EQ(p[1].words[0], 0x24402010u);
    EXPECT_EQ(p[1].words[2], kClut << 16 | 0x3264);     // 200, 100 become 100, 50
    EXPECT_EQ(p[1].words[4], kPage << 16 | 0x1020);
    EXPECT_EQ(p[1].words[6] & 0xFFFF, 0x3264u);
}

TEST_F(Handlers, OffScreenSubTrianglesAndSuppressedLines) {
    // P at screen (-300, 100), Q (300, 0), R (300, 200), depth 2: the leaf at
    // P lies wholly left of the screen and goes with its two half-edge
    // lines; the other 15 and 10 lines stay, with the outline.
    CourseItem t;
    t.kind = 9;
    t.corners[0] = {-460, -20, 290};
    t.corners[1] = {140, -120, 290};
    t.corners[2] = {140, 80, 290};
    t.levels = 0x40;
    for (int c = 0; c < 3; c++) t.colours[c] = 0x34808080;
    Draw(t);
    EXPECT_EQ(WithCommand(0x34).size(), 15u);
    EXPECT_EQ(WithCommand(0x48).size(), 10u);
    EXPECT_EQ(WithCommand(0x4C).size(), 1u);

    // Edge word bit 31: no crack line at depth 1 or 2.
    for (uint16_t levels : {0x20, 0x40}) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        CourseItem u = Triangle(9, 290, levels);
        u.edge_colour = 0x80FFFFFF;
        Draw(u);
        for (const kvot::Packet &p : Packets()) EXPECT_FALSE(IsLine(p)) << levels;
        EXPECT_EQ(WithCommand(0x34).size(), levels == 0x20 ? 4u : 16u);
    }
}

// ---- the night course -----------------------------------------------------------------------------------------------

TEST(Headlight, ColoursByPlaceAndDepth) {
    kvgame::Start();
    struct Case {
        int32_t x, y, depth;
        uint32_t colour;
    } cases[] = {
        {160, 240, 0, 0x3CC0FFFF},     // the centre: 255, 255, 192
        {260, 240, 800, 0x3C8FBEBE},   // 190, 190, 143
        {360, 240, 0, 0x3C000000},     // v 360: black
        {160, 240, 4096, 0x3C000000},  // deep: black
        {160, 400, 0, 0x3C80AAAA},     // below the edge, steep: c 170
        {280, 370, 0, 0x3C3E5252},     // wide: c 214
        {200, 440, 0, 0x3C394C4C},     // between: c 217
        {-40, 120, 0, 0x3C000000},     // far left
    };
    for (const Case &c : cases)
        EXPECT_EQ(headlight_colour((uint16_t)c.x | (uint32_t)(uint16_t)c.y << 16, c.depth), c.colour)
            << c.x << ", " << c.y << " at " << c.depth;
}

TEST_F(Handlers, NightQuadsLitUnlitAndBlack) {
    // The projector is the camera here, moved down by 150 so that the quads
    // sit nearer its bright centre.
    headlight_matrix.t[1] = 150;
    struct Case {
        const char *what;
        int16_t z, depth_limit;
        uint16_t levels;
        int32_t slot;
        int32_t headlight_x;
        size_t gouraud, black;
    } cases[] = {
        {"lit far: one gouraud quad", 400, 100, 0, 1, 0, 1, 0},
        {"lit near: at least 4 x 4", 400, 32767, 0, 2, 0, 16, 0},
        {"lit near: at most 16 x 16", 290, 32767, 0x84, 4, 0, 256, 0},
        {"fifth entry: unlit", 400, 32767, 0, 5, 0, 0, 1},
        {"fifth entry, far: unlit", 400, 100, 0x21, 5, 0, 0, 1},
        {"unlit near with levels: a black grid", 290, 32767, 0x21, 7, 0, 0, 4},
        {"past bit 31: unlit", 400, 100, 0, 33, 0, 0, 1},
        {"all headlight x negative: black grid", 400, 32767, 0, 1, -2000, 0, 1},
        {"all headlight x negative, far: black", 400, 100, 0, 1, -2000, 0, 1},
    };
    for (const Case &c : cases) {
        kvot::NewFrame();
        course_draw_state.cursor = cur_frame->prim_area;
        view_record.depth_limit = c.depth_limit;
        headlight_sections = c.slot == 33 ? 0xFFFFFFFFu : HEADLIGHT_LIT_SECTIONS;
        headlight_matrix.t[0] = c.headlight_x;
        Draw(Quad(2, c.z, c.levels), c.slot, draw_course_night_quad_item);
        EXPECT_EQ(WithCommand(0x3C).size(), c.gouraud) << c.what;
        EXPECT_EQ(WithCommand(0x28).size(), c.black) << c.what;
        for (const kvot::Packet &p : WithCommand(0x28)) EXPECT_EQ(p.length, 5u) << c.what;
        // The camera matrix is back in the GTE.
        uint32_t words[8];
        memcpy(words, &view_record.camera_matrix, sizeof words);
        for (uint32_t r = 0; r < 8; r++) EXPECT_EQ(Nubo_GteReadControl(r), words[r]) << c.what << " " << r;
    }
    headlight_matrix.t[0] = 0;

    // A lit far quad's colours are the headlight's of its corners: with the
    // projector on the camera, of the view's own points.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    view_record.depth_limit = 100;
    headlight_matrix.t[1] = 0;
    Draw(Quad(2, 400), 1, draw_course_night_quad_item);
    std::vector<kvot::Packet> g = WithCommand(0x3C);
    ASSERT_EQ(g.size(), 1u);
    const uint32_t xy0 = g[0].words[1];
    EXPECT_NEAR((int16_t)(xy0 & 0xFFFF), 88, 1);        // (-100, -100) at 400: 72.5 from the centre
    EXPECT_NEAR((int16_t)(xy0 >> 16), 48, 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(g[0].words[3 * i], headlight_colour(g[0].words[3 * i + 1], 400)) << i;
    EXPECT_NE(g[0].words[0] & 0xFFFFFF, 0u);
    headlight_matrix.t[1] = 150;

    // A lit near grid is projected in the view: its points are the view's.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    view_record.depth_limit = 32767;
    Draw(Quad(3, 400), 1, draw_course_night_quad_tw_item);
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    ASSERT_GE(walk.packets.size(), 18u);
    EXPECT_EQ(walk.packets.front().words, (std::vector<uint32_t>{0xE2000842u, 0u}));
    EXPECT_EQ(walk.packets.back().words, (std::vector<uint32_t>{0xE2000000u, 0u}));
    bool corner = false;
    for (const kvot::Packet &p : WithCommand(0x3C)) corner = corner || p.words[1] == xy0;
    EXPECT_TRUE(corner);

    // The mirror view: the same sections and projector. The quad faces the
    // mirror's camera, and the projector, which sees x the other way, too.
    kvot::NewFrame();
    course_draw_state.cursor = cur_frame->prim_area;
    view_record.mirror_flag = 1;
    headlight_matrix.m[0][0] = -4096;
    view_record.depth_limit = 100;
    CourseItem m = Quad(2, 400);
    std::swap(m.corners[0], m.corners[1]);
    std::swap(m.corners[2], m.corners[3]);
    Draw(m, 1, draw_course_night_quad_item);
    EXPECT_EQ(WithCommand(0x3C).size(), 1u);
    Draw(m, 6, draw_course_night_quad_item);
    EXPECT_EQ(WithCommand(0x28).size(), 1u);
}

// ---- crafted records ------------------------------------------------------------------------------------------------

TEST_F(Handlers, CraftedRecordsStayInsideTheAreaAndTable) {
    // Levels 31, biases 255, flags with every bit, edge words with every
    // colour bit, near and far, tagging on: every kind of courses 7 and 8
    // over sections of more than 32 entries.
    std::vector<std::vector<CourseItem>> sections;
    for (int s = 0; s < 40; s++) {
        std::vector<CourseItem> items;
        for (int32_t k = 0; k < 15; k++) {
            CourseItem i = k == 9 || k == 10 ? Triangle(k, (int16_t)(290 + 5 * s), 0xFFFF)
                                             : Quad(k, (int16_t)(290 + 5 * s), 0xFFFF);
            i.flags = 0xFFFF;
            i.bias = 255;
            i.edge_colour = 0x7FFFFFFF;
            if (k == 8) {
                i.origin = {0, 0, (int16_t)(100 + s)};
                for (int c = 0; c < 4; c++) i.corners[c].z = 0;
            }
            items.push_back(i);
        }
        sections.push_back(items);
    }
    const InstalledBlock block(sections);
    headlight_sections = 0xFFFFFFFFu;
    interp_enabled = 1;
    for (int32_t course : {7, 8}) {
        kvot::NewFrame();
        draw_course_model(&view_record, &visible_sections, course);
        EXPECT_LE(prim_cursor, cur_frame->prim_area + PRIM_AREA_BYTES) << course;
        EXPECT_GT(prim_cursor, cur_frame->prim_area) << course;
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        EXPECT_EQ(walk.error, "") << course;
        for (const kvot::Packet &p : walk.packets) EXPECT_LE(p.entry, 703);
    }
    interp_enabled = 0;
}

} // namespace
