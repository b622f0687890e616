// Course items: the record layouts of the fifteen kinds read back through
// the game's records, the handler lists of every course in both views, the
// item loop (pairs of count 0, an empty visible list, the records each
// section names, the far colour of the depth-cued kinds, the record
// identity and the per-record resets while tagging, nothing while not) and
// the check of a section block's item ranges. The item handlers' steps are
// replaced through link wraps by recorders that note the records they are
// given (what the steps draw is shown with each family's own tests).
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/race/course_sections.h"
#include "game/render3d/course_items.h"
#include "game/render3d/course_render.h"
#include "game/render3d/view_record.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "render3d_bytes.h"

// ---- the steps, recorded ------------------------------------------------------------------------------------------

namespace {

struct CourseItemDrawn {
    const char *step;
    int32_t kind;
    const void *record;
    uint64_t identity;                // object_identity when the step ran
    int32_t slot;
};
constexpr int32_t kDrawnMax = 256;
CourseItemDrawn course_items_drawn[kDrawnMax];
int32_t course_items_drawn_count;

void NoteStep(const char *step, int32_t kind, const void *record, int32_t slot) {
    if (course_items_drawn_count < kDrawnMax)
        course_items_drawn[course_items_drawn_count++] = CourseItemDrawn{step, kind, record, object_identity, slot};
}

} // namespace

#define RECORDED_STEP(name, kind) \
    extern "C" void __wrap_##name(const void *record, int32_t slot) { NoteStep(#name, kind, record, slot); }
RECORDED_STEP(draw_course_gouraud_quad_item, 0)
RECORDED_STEP(draw_course_gouraud_quad_tw_item, 1)
RECORDED_STEP(draw_course_flat_quad_item, 2)
RECORDED_STEP(draw_course_flat_quad_tw_item, 3)
RECORDED_STEP(draw_course_cued_gouraud_quad_item, 4)
RECORDED_STEP(draw_course_cued_gouraud_quad_tw_item, 5)
RECORDED_STEP(draw_course_cued_flat_quad_item, 6)
RECORDED_STEP(draw_course_cued_flat_quad_tw_item, 7)
RECORDED_STEP(draw_course_billboard_item, 8)
RECORDED_STEP(draw_course_triangle_item, 9)
RECORDED_STEP(draw_course_triangle_tw_item, 10)
RECORDED_STEP(draw_course_lit_quad_item, 11)
RECORDED_STEP(draw_course_lit_quad_tw_item, 12)
RECORDED_STEP(draw_course_face_lit_quad_item, 13)
RECORDED_STEP(draw_course_face_lit_quad_tw_item, 14)
RECORDED_STEP(draw_course_night_quad_item, 2)
RECORDED_STEP(draw_course_night_quad_tw_item, 3)
#undef RECORDED_STEP

namespace {

using kvdata::Bytes;
using kvdata::CourseItem;

// ---- the fixture block ----------------------------------------------------------------------------------------------

// An item of `kind` whose words differ from every other fixture item's.
CourseItem Item(int32_t kind, uint32_t tag = 0) {
    CourseItem i;
    i.kind = kind;
    for (int c = 0; c < 4; c++) i.corners[c] = {(int16_t)(100 * c + kind), (int16_t)(-50 * c), (int16_t)(400 + c)};
    i.tex0 = 0x7C000000u | (uint32_t)kind << 8 | tag;
    i.tex1 = 0x00150000u | 0x3F;
    i.tex2 = 0x3F3F003F;
    i.flags = 1;
    i.bias = 3;
    i.levels = 0x21;
    i.far_colour = 0x2C404040;
    i.edge_colour = 0x00102030;
    for (int c = 0; c < 4; c++) i.colours[c] = 0x3C808080u + (uint32_t)c;
    i.window = 0xE2000000u | (uint32_t)kind;
    return i;
}

// Section 0: one item of each kind; section 1: none; section 2: two
// byte-identical kind 2 items, two kind 3 and two kind 7 items that differ
// only in their window words.
std::vector<std::vector<CourseItem>> FixtureItems() {
    std::vector<CourseItem> all;
    for (int32_t k = 0; k < 15; k++) all.push_back(Item(k));
    CourseItem w3 = Item(3), w7 = Item(7);
    w3.window = 0xE2012345;
    w7.window = 0xE2012345;
    return {all, {}, {Item(2, 9), Item(2, 9), Item(3), w3, Item(7), w7}};
}

// A block copied to 4-byte aligned storage and installed as the race's
// course section block.
struct InstalledBlock {
    std::vector<uint32_t> words;
    CourseSectionBlock kept;
    explicit InstalledBlock(const Bytes &bytes) : words((bytes.size() + 3) / 4), kept(course_section_block) {
        memcpy(words.data(), bytes.data(), bytes.size());
        course_section(words.data(), LoadedFile{words.data(), bytes.size(), 1});
    }
    ~InstalledBlock() { course_section_block = kept; }
    const uint8_t *Record(int32_t kind, size_t index) const {
        return course_section_block.items[kind] + index * kvdata::CourseItemBytes(kind);
    }
};

// The visible-section list of the given sections of the installed block.
VisibleSections &List(const std::vector<int32_t> &sections) {
    VisibleSections &list = visible_sections;
    list.count = (int32_t)sections.size();
    for (size_t i = 0; i < sections.size(); i++) list.sections[i] = &course_section_block.sections[sections[i]];
    return list;
}

const char *const kSteps[15] = {
    "draw_course_gouraud_quad_item",      "draw_course_gouraud_quad_tw_item",    "draw_course_flat_quad_item",
    "draw_course_flat_quad_tw_item",      "draw_course_cued_gouraud_quad_item",  "draw_course_cued_gouraud_quad_tw_item",
    "draw_course_cued_flat_quad_item",    "draw_course_cued_flat_quad_tw_item",  "draw_course_billboard_item",
    "draw_course_triangle_item",          "draw_course_triangle_tw_item",        "draw_course_lit_quad_item",
    "draw_course_lit_quad_tw_item",       "draw_course_face_lit_quad_item",      "draw_course_face_lit_quad_tw_item"};

std::vector<std::string> Steps(const std::vector<int32_t> &kinds) {
    std::vector<std::string> out;
    for (int32_t k : kinds) out.push_back(kSteps[k]);
    return out;
}

std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < course_items_drawn_count; i++) out.push_back(course_items_drawn[i].step);
    return out;
}

// The identity as the game defines it, over the record's words.
uint64_t Fnv(const uint8_t *record, size_t bytes, int skip) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (size_t at = 0; at < bytes; at += 4) {
        if ((int)at == skip) continue;
        uint32_t w;
        memcpy(&w, record + at, 4);
        h = (h ^ w) * 0x100000001B3ull;
    }
    return h;
}

class CourseItems : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
        prim_cursor = cur_frame->prim_area + 160;
        interp_enabled = 0;
        object_tag = 0;
        view_record.mirror_flag = 0;
        course_items_drawn_count = 0;
    }
    void TearDown() override {
        interp_enabled = 0;
        object_tag = 0;
        view_record.mirror_flag = 0;
    }
    InstalledBlock block_{kvdata::SectionBlockBytes(kvdata::ItemSectionBlock(FixtureItems()))};
};

// ---- record layouts -------------------------------------------------------------------------------------------------

template <typename T> T Read(const Bytes &record) {
    T t;
    EXPECT_GE(record.size(), sizeof t);
    memcpy(&t, record.data(), sizeof t);
    return t;
}

TEST(CourseItemLayouts, RecordsReadBackThroughTheirFields) {
    // Sizes and the place of each kind's pair.
    const size_t sizes[15] = {64, 68, 48, 52, 64, 68, 48, 52, 48, 52, 56, 68, 72, 52, 56};
    for (int32_t k = 0; k < 15; k++) {
        EXPECT_EQ(kvdata::CourseItemRecord(Item(k)).size(), sizes[k]) << k;
        EXPECT_EQ(course_item_kind[k].record_bytes, (int)sizes[k]) << k;
        EXPECT_EQ(course_item_kind[k].pair_offset, 16 + 4 * k) << k;
    }

    CourseItem q = Item(5);
    q.corners[2] = {-7, 8, -9};
    q.corners[3] = {11, -12, 13};
    const Bytes r5 = kvdata::CourseItemRecord(q);
    EXPECT_EQ(kvdata::Get32(r5, 16), 0xFFF7u | 13u << 16);        // z of corners 2 and 3
    const CourseGouraudQuadTw g = Read<CourseGouraudQuadTw>(r5);
    EXPECT_EQ(g.item.corners.x2, -7);
    EXPECT_EQ(g.item.corners.z2, -9);
    EXPECT_EQ(g.item.corners.y3, -12);
    EXPECT_EQ(g.item.corners.z1, 401);
    EXPECT_EQ(g.item.flags, 0x0301);
    EXPECT_EQ(g.item.levels, 0x21);
    EXPECT_EQ(g.item.far_colour, 0x2C404040u);
    EXPECT_EQ(g.item.edge_colour, 0x00102030u);
    EXPECT_EQ(g.item.colours[3], 0x3C808083u);
    EXPECT_EQ(g.window, 0xE2000005u);

    const CourseFlatQuadTw f = Read<CourseFlatQuadTw>(kvdata::CourseItemRecord(Item(7)));
    EXPECT_EQ(f.item.tex.tex0, 0x7C000700u);
    EXPECT_EQ(f.item.edge_colour, 0x00102030u);
    EXPECT_EQ(f.item.colour, 0x3C808080u);
    EXPECT_EQ(f.window, 0xE2000007u);

    // Kind 8: the bias is the flags' high byte taken as signed; the origin
    // z, x, y at 38, 40, 42.
    CourseItem b = Item(8);
    b.bias = 0xFE;
    b.origin = {-300, 20, 700};
    const Bytes r8 = kvdata::CourseItemRecord(b);
    EXPECT_EQ(kvdata::Get32(r8, 36), 0xFE01u | 700u << 16);
    const CourseBillboard bb = Read<CourseBillboard>(r8);
    EXPECT_EQ((int8_t)(bb.flags >> ITEM_BIAS_SHIFT), -2);
    EXPECT_EQ(bb.origin_z, 700);
    EXPECT_EQ(bb.origin_x, -300);
    EXPECT_EQ(bb.origin_y, 20);
    EXPECT_EQ(bb.colour, 0x3C808080u);

    // Kind 9: corner 2's z word holds the half-texture flag in bit 16 and
    // the bias in bits 24-31.
    CourseItem t = Item(10);
    t.corners[2] = {5, 6, -2};
    t.bias = 0x85;
    const Bytes r10 = kvdata::CourseItemRecord(t);
    EXPECT_EQ(kvdata::Get32(r10, 16), 0x8501FFFEu);
    const CourseTriangleTw tt = Read<CourseTriangleTw>(r10);
    EXPECT_EQ(tt.item.x2, 5);
    EXPECT_EQ(tt.item.y2, 6);
    EXPECT_EQ((int16_t)(tt.item.z2_word & 0xFFFF), -2);
    EXPECT_TRUE(tt.item.z2_word & TRIANGLE_HALF_TEXTURE);
    EXPECT_EQ(tt.item.z2_word >> TRIANGLE_BIAS_SHIFT, 0x85u);
    EXPECT_EQ(tt.item.tex1, 0x0015003Fu);
    EXPECT_EQ(tt.item.u2, 0x3F);
    EXPECT_EQ(tt.item.v2, 0x00);
    EXPECT_EQ(tt.item.levels, 0x21);
    EXPECT_EQ(tt.item.far_colour, 0x2C404040u);
    EXPECT_EQ(tt.item.colours[2], 0x3C808082u);
    EXPECT_EQ(tt.window, 0xE200000Au);

    // Kind 11: the four normals packed like the corners.
    CourseItem l = Item(12);
    l.normals[0] = {4096, 0, 0};
    l.normals[1] = {0, -4096, 0};
    l.normals[2] = {0, 0, 4096};
    l.normals[3] = {-2896, 0, 2896};
    const Bytes r12 = kvdata::CourseItemRecord(l);
    EXPECT_EQ(kvdata::Get32(r12, 24), 4096u);                       // normal 0 x, y
    EXPECT_EQ(kvdata::Get32(r12, 28), 0u);                          // normal 0 z, normal 1 z
    EXPECT_EQ(kvdata::Get32(r12, 32), 0xF0000000u);                 // normal 1 x, y
    const CourseLitQuadTw lq = Read<CourseLitQuadTw>(r12);
    EXPECT_EQ(lq.item.normals.y1, -4096);
    EXPECT_EQ(lq.item.normals.z2, 4096);
    EXPECT_EQ(lq.item.normals.x3, -2896);
    EXPECT_EQ(lq.item.normals.z3, 2896);
    EXPECT_EQ(lq.item.tex.tex2, 0x3F3F003Fu);
    EXPECT_EQ(lq.item.flags, 0x0301);
    EXPECT_EQ(lq.item.edge_colour, 0x00102030u);
    EXPECT_EQ(lq.window, 0xE200000Cu);

    // Kind 13: one face normal.
    CourseItem fl = Item(14);
    fl.normals[0] = {-100, 200, -300};
    const CourseFaceLitQuadTw fq = Read<CourseFaceLitQuadTw>(kvdata::CourseItemRecord(fl));
    EXPECT_EQ(fq.item.normal_x, -100);
    EXPECT_EQ(fq.item.normal_y, 200);
    EXPECT_EQ(fq.item.normal_z, -300);
    EXPECT_EQ(fq.item.tex.tex0, 0x7C000E00u);
    EXPECT_EQ(fq.item.levels, 0x21);
    EXPECT_EQ(fq.window, 0xE200000Eu);
}

// ---- the handler lists and the loop ---------------------------------------------------------------------------------

TEST_F(CourseItems, HandlerListsByCourseAndView) {
    const std::vector<int32_t> normal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, mirror = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
    const std::vector<int32_t> lit = {11, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<int32_t> lit_mirror = {11, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
    const std::vector<std::string> night = {"draw_course_night_quad_item", "draw_course_night_quad_tw_item"};
    struct Case {
        int32_t course, mirror;
        std::vector<std::string> steps;
    } cases[] = {
        {0, 0, Steps(normal)}, {6, 0, Steps(normal)}, {3, 1, Steps(mirror)}, {0, 5, Steps(mirror)},
        {7, 0, Steps(lit)},    {7, 1, Steps(lit_mirror)}, {8, 0, night},     {8, 1, night},
        {9, 0, {}},            {-1, 1, {}},                                  // no handler list: nothing
    };
    VisibleSections &list = List({0});
    for (const Case &c : cases) {
        course_items_drawn_count = 0;
        view_record.mirror_flag = c.mirror;
        EXPECT_EQ(draw_course_model(&view_record, &list, c.course), prim_cursor);
        EXPECT_EQ(Drawn(), c.steps) << "course " << c.course << ", mirror " << c.mirror;
        // Each step got its kind's one record of section 0; the night
        // handlers read kinds 2 and 3.
        for (int32_t i = 0; i < course_items_drawn_count; i++) {
            const CourseItemDrawn &d = course_items_drawn[i];
            EXPECT_EQ(d.record, block_.Record(d.kind, 0)) << d.step;
            EXPECT_EQ(d.slot, 1) << d.step;
        }
    }
}

TEST_F(CourseItems, SectionsNameTheirRecordsAndEmptyOnesNothing) {
    // Sections 2, 1, 0: section 1's pairs are all 0, section 2's kind 2
    // items are records 1 and 2 of the array.
    VisibleSections &list = List({2, 1, 0});
    draw_course_flat_quads(&list);
    ASSERT_EQ(course_items_drawn_count, 3);
    const struct {
        const void *record;
        int32_t slot;
    } want[3] = {{block_.Record(2, 1), 1}, {block_.Record(2, 2), 1}, {block_.Record(2, 0), 3}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(course_items_drawn[i].record, want[i].record) << i;
        EXPECT_EQ(course_items_drawn[i].slot, want[i].slot) << i;
    }

    // A list of sections without items of a kind, and an empty list, make
    // every handler return with nothing drawn.
    for (const std::vector<int32_t> &sections : {std::vector<int32_t>{1, 1}, std::vector<int32_t>{}}) {
        VisibleSections &l = List(sections);
        course_items_drawn_count = 0;
        uint8_t *const before = prim_cursor;
        for (int32_t course : {0, 7, 8}) EXPECT_EQ(draw_course_model(&view_record, &l, course), before);
        EXPECT_EQ(prim_cursor, before);
        EXPECT_EQ(course_items_drawn_count, 0) << sections.size() << " sections";
    }
}

TEST_F(CourseItems, DepthCuedKindsReloadTheFarColour) {
    VisibleSections &list = List({0});
    for (int32_t k = 0; k < 15; k++) {
        course_draw_state.kept_far_colour[0] = 11;
        course_draw_state.kept_far_colour[1] = 22;
        course_draw_state.kept_far_colour[2] = 33;
        for (uint32_t reg = 21; reg <= 23; reg++) Nubo_GteWriteControl(reg, 1000 + reg);
        course_item_kind[k].handler(&list);
        const bool cued = k == 4 || k == 5 || k == 6 || k == 7 || k == 9 || k == 10;
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(Nubo_GteReadControl(21 + i), cued ? 11 * (i + 1) : 1021 + i) << "kind " << k;
    }
}

TEST_F(CourseItems, IdentityOfEachRecordWhileTagging) {
    interp_enabled = 1;   // the pass tags its items
    VisibleSections &list = List({0, 2});
    draw_course_model(&view_record, &list, 7);   // every kind but the night ones
    ASSERT_EQ(course_items_drawn_count, 15 + 6);
    for (int32_t i = 0; i < course_items_drawn_count; i++) {
        const CourseItemDrawn &d = course_items_drawn[i];
        const int skip = d.kind == 7 ? 48 : -1;   // kind 7 leaves its window word out
        EXPECT_EQ(d.identity, Fnv((const uint8_t *)d.record, kvdata::CourseItemBytes(d.kind), skip)) << d.step;
    }
    // Section 2: byte-identical records share an identity; kind 7 records
    // that differ only in the window word too, kind 3 records not.
    auto identity = [&](int32_t kind, size_t index) {
        for (int32_t i = 0; i < course_items_drawn_count; i++)
            if (course_items_drawn[i].kind == kind && course_items_drawn[i].record == block_.Record(kind, index))
                return course_items_drawn[i].identity;
        ADD_FAILURE() << "kind " << kind << " record " << index << " not drawn";
        return (uint64_t)0;
    };
    EXPECT_EQ(identity(2, 1), identity(2, 2));
    EXPECT_NE(identity(2, 0), identity(2, 1));
    EXPECT_EQ(identity(7, 1), identity(7, 2));
    EXPECT_NE(identity(3, 1), identity(3, 2));
    // A record of zero words: the seed times the prime once per word.
    const uint8_t zeros[48] = {};
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int w = 0; w < 12; w++) h *= 0x100000001B3ull;
    EXPECT_EQ(course_item_identity(zeros, 2), h);
    EXPECT_EQ(object_tag, 0u);   // the pass puts the tag back
}

// Per record while tagging: the identity is set and part, line_count,
// tag_flags and near are 0 whatever the step before left; without a tag
// none of them is touched.
struct Seen {
    uint64_t identity;
    uint32_t part;
    int32_t line_count, tag_flags, near;
};
std::vector<Seen> g_seen;
void DirtyingStep(const void *, int32_t) {
    CourseDrawState &s = course_draw_state;
    g_seen.push_back({object_identity, s.part, s.line_count, s.tag_flags, s.near});
    s.part = 0x40000002;
    s.line_count = 5;
    s.tag_flags = 0xA;
    s.near = 1;
}

TEST_F(CourseItems, PerRecordResetsOnlyWhileTagging) {
    VisibleSections &list = List({0, 2});
    g_seen.clear();
    object_tag = COURSE_ITEM_OBJECT_TAG;
    course_item_loop(&list, 2, DirtyingStep);   // records 0, 1, 2 of kind 2
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(g_seen[i].identity, Fnv(block_.Record(2, i), 48, -1)) << i;
        EXPECT_EQ(g_seen[i].part, 0u) << i;
        EXPECT_EQ(g_seen[i].line_count, 0) << i;
        EXPECT_EQ(g_seen[i].tag_flags, 0) << i;
        EXPECT_EQ(g_seen[i].near, 0) << i;
    }

    g_seen.clear();
    object_tag = 0;
    object_identity = 0x1234;
    course_item_loop(&list, 2, DirtyingStep);
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 1; i < 3; i++) {
        EXPECT_EQ(g_seen[i].identity, 0x1234u) << i;
        EXPECT_EQ(g_seen[i].part, 0x40000002u) << i;
        EXPECT_EQ(g_seen[i].line_count, 5) << i;
        EXPECT_EQ(g_seen[i].tag_flags, 0xA) << i;
        EXPECT_EQ(g_seen[i].near, 1) << i;
    }

    // The pass with interpolation off computes no identity either.
    object_identity = 0x5678;
    course_items_drawn_count = 0;
    draw_course_model(&view_record, &list, 0);
    ASSERT_GT(course_items_drawn_count, 0);
    for (int32_t i = 0; i < course_items_drawn_count; i++) EXPECT_EQ(course_items_drawn[i].identity, 0x5678u);
}

// ---- the check of a block's items -----------------------------------------------------------------------------------

TEST(CourseItemCheck, RangesOutsideTheBlockAreRefused) {
    // Two sections; kind 4 holds records 0 (section 0) and 1 (section 1),
    // kind 9 one record (section 1).
    const Bytes good = kvdata::SectionBlockBytes(kvdata::ItemSectionBlock({{Item(4)}, {Item(4), Item(9)}}));
    ASSERT_EQ(validate_course_items(good.data(), good.size()), nullptr);
    const size_t sections = kvdata::Get32(good, 12);
    const uint32_t kind4 = kvdata::Get32(good, 16 + 4 * 4);
    auto pair = [&](int section, int kind, uint16_t count, uint16_t first) {
        Bytes b = good;
        kvdata::Put16(b, sections + 80 * (size_t)section + 16 + 4 * (size_t)kind, count);
        kvdata::Put16(b, sections + 80 * (size_t)section + 18 + 4 * (size_t)kind, first);
        return b;
    };
    // Records 0 .. n - 1 of kind 4 fit when the block ends at kind4 + 64 n.
    const size_t fits = (good.size() - kind4) / 64;
    struct Case {
        const char *name;
        Bytes block;
        size_t length;
        const char *why;   // null: accepted
    } cases[] = {
        {"a pair of count 0 anywhere", pair(1, 4, 0, 0xFFFF), good.size(), nullptr},
        {"the last record that fits", pair(1, 4, 1, (uint16_t)(fits - 1)), good.size(), nullptr},
        {"one record past the block", pair(1, 4, 1, (uint16_t)fits), good.size(), "section 1's 1 items of kind 4"},
        {"a count past the block", pair(0, 4, 0xFFFF, 0), good.size(), "section 0's 65535 items of kind 4"},
        {"the largest first and count", pair(1, 14, 0xFFFF, 0xFFFF), good.size(), "section 1's 65535 items of kind 14"},
        {"an array offset past the block", kvdata::WithWord(good, 16 + 4 * 9, 0x7FFFFFF0), good.size(),
         "item array of kind 9 (at byte 2147483632) lies past its"},
        {"an array offset off a word boundary", kvdata::WithWord(good, 16 + 4 * 3, kind4 + 2), good.size(),
         "item array of kind 3 (at byte"},
        {"a negative section count", kvdata::WithWord(good, 0, 0xFFFFFFFF), good.size(), "section count (-1)"},
        {"sections past the block", kvdata::WithWord(good, 0, 5000), good.size(), "section array (5000 sections"},
        {"a header cut short", good, 79, "header (80 bytes) runs past its 79 bytes"},
    };
    for (const Case &c : cases) {
        // Each block lies at the end of its own allocation, for the
        // sanitizer build.
        std::vector<uint32_t> words((c.length + 3) / 4);
        memcpy(words.data(), c.block.data(), c.length);
        const char *why = validate_course_items(words.data(), c.length);
        if (c.why == nullptr) EXPECT_EQ(why, nullptr) << c.name << ": " << why;
        else {
            ASSERT_NE(why, nullptr) << c.name;
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
    EXPECT_NE(validate_course_items(nullptr, 100), nullptr);
}

} // namespace
