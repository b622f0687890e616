// Course sections, course tables and visibility: exact and range lookups of
// the course tables (the wrapping range, segments below every range, types
// outside the seven, empty tables), the reverb from table 2, the course
// order, and the sections a view draws on the generated test course: the
// view's list capped at 255, the widescreen side list, the extended drawing,
// the always-drawn list, the heading octant at its borders, the depth limit
// with its default, and section numbers past the section count.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/core/course_install.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_data.h"
#include "test_course.h"

namespace {

std::vector<int32_t> g_reverb;   // depths handed to the sound

} // namespace

extern "C" void __wrap_set_reverb_depth(int32_t depth) { g_reverb.push_back(depth); }

namespace {

// ---- course tables ---------------------------------------------------------------------------------------------------

class CourseTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = course_tables;
        saved_count_ = track_segment_count;
        memset(&course_tables, 0, sizeof course_tables);
    }
    void TearDown() override {
        course_tables = saved_;
        track_segment_count = saved_count_;
    }

    void Exact(int type, int16_t count, std::vector<std::pair<int16_t, int16_t>> entries) {
        kvdata::Bytes &b = bytes_[type];
        b.clear();
        for (const auto &[segment, value] : entries) {
            kvdata::Append16(b, (uint16_t)segment);
            kvdata::Append16(b, (uint16_t)value);
        }
        course_tables.counts[type] = count;
        course_tables.tables[type] = b.data();
    }

    struct Range {
        int16_t last, first;
        int32_t value;
    };
    void Ranges(int type, int16_t count, std::vector<Range> entries) {
        kvdata::Bytes &b = bytes_[type];
        b.clear();
        for (const Range &r : entries) {
            kvdata::Append16(b, (uint16_t)r.last);
            kvdata::Append16(b, (uint16_t)r.first);
            kvdata::Append32(b, (uint32_t)r.value);
        }
        course_tables.counts[type] = count;
        course_tables.tables[type] = b.data();
    }

    CourseTables saved_;
    int32_t saved_count_ = 0;
    kvdata::Bytes bytes_[7];
};

TEST_F(CourseTablesTest, ExactAndRangeLookups) {
    track_segment_count = 100;
    Exact(0, 3, {{50, 7}, {30, 5}, {10, 3}});
    Exact(6, 0, {{12, 9}});   // no entries, but entry 0's room is read
    // The last range starts on the ring's last segment: it wraps across the
    // start and covers 0 up to its last segment.
    Ranges(2, 3, {{400, 300, 1000}, {200, 100, 2000}, {40, 99, 3000}});
    Ranges(3, 2, {{80, 60, 5}, {50, 30, 6}});
    Ranges(4, 0, {{80, 0, 1}});
    Ranges(5, -3, {{80, 0, 1}});
    const struct {
        int32_t type, segment, value;
    } cases[] = {
        {0, 30, 5},       {0, 50, 7},       {0, 10, 3},    {0, 20, -1},   {0, 60, -1},  {0, 5, -1},
        {6, 12, 9},       {6, 13, -1},
        {2, 350, 1000},   {2, 300, 1000},   {2, 400, 1000}, {2, 250, -1},  {2, 150, 2000}, {2, 100, 2000},
        {2, 200, 2000},   {2, 20, 3000},    {2, 0, 3000},  {2, 40, 3000}, {2, 41, -1},  {2, 99, -1},
        {2, 401, -1},     {2, -5, -1},
        {3, 10, -1},      // below every first segment
        {3, 70, 5},       {3, 55, -1},
        {4, 20, -1},      // no entries
        {5, 20, -1},      // a negative count
        {7, 20, 0},       // no such table
        {-1, 20, 0},
        {1, 20, -1},      // a table the scene left out
    };
    for (const auto &c : cases)
        EXPECT_EQ(lookup_course_table(c.type, c.segment), c.value) << "table " << c.type << ", segment " << c.segment;
}

TEST_F(CourseTablesTest, TheReverbFollowsTheCarsZone) {
    track_segment_count = 100;
    Ranges(2, 2, {{60, 40, 12}, {30, 99, 4}});
    g_reverb.clear();
    car_record car;
    memset(&car, 0, sizeof car);
    for (int32_t segment : {50, 10, 35}) {
        car.segment = segment;
        course_reverb(&car);
    }
    EXPECT_EQ(g_reverb, (std::vector<int32_t>{12, 4, -1}));
}

// A tables block as it lies in memory: the seven counts (and two bytes not
// read), seven offsets from the block's start, then the tables.
TEST_F(CourseTablesTest, ABlockInMemoryInstallsItsCountsAndTables) {
    track_segment_count = 100;
    kvdata::Bytes block;
    const int16_t counts[8] = {2, 0, 1, 1, 0, -1, 1, 0x5A5A};
    for (int16_t c : counts) kvdata::Append16(block, (uint16_t)c);
    const uint32_t offsets[7] = {44, 52, 52, 60, 68, 68, 68};
    for (uint32_t o : offsets) kvdata::Append32(block, o);
    for (uint16_t v : {40, 4, 20, 2}) kvdata::Append16(block, v);            // table 0 at 44
    for (uint16_t v : {90, 70}) kvdata::Append16(block, v);                  // table 2 at 52: 70..90
    kvdata::Append32(block, 33);
    for (uint16_t v : {50, 10}) kvdata::Append16(block, v);                  // table 3 at 60: 10..50
    kvdata::Append32(block, 2);
    for (uint16_t v : {12, 6}) kvdata::Append16(block, v);                   // table 6 at 68
    ASSERT_EQ(block.size(), 72u);
    set_course_tables(block.data());
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(course_tables.counts[k], counts[k]) << k;
        EXPECT_EQ(course_tables.tables[k], block.data() + offsets[k]) << k;
    }
    EXPECT_EQ(course_tables.unused, 0x5A5A);
    const struct {
        int32_t type, segment, value;
    } cases[] = {{0, 40, 4}, {0, 20, 2}, {0, 30, -1}, {2, 80, 33}, {2, 60, -1}, {3, 10, 2}, {3, 51, -1},
                 {4, 10, -1}, {5, 10, -1}, {6, 12, 6}};
    for (const auto &c : cases)
        EXPECT_EQ(lookup_course_table(c.type, c.segment), c.value) << "table " << c.type << ", segment " << c.segment;
}

TEST(CourseOrderTest, CourseFromIndexSetsTheReverseFlag) {
    const struct {
        int32_t index, course;
        int16_t reverse;
    } cases[] = {{0, 0, 0}, {1, 4, 0}, {2, 2, 0}, {3, 1, 0}, {4, 6, 0}, {5, 3, 0}, {6, 5, 0}, {7, 7, 0},
                 {8, 0, 1}, {9, 4, 1}, {10, 2, 1}, {15, 7, 1}, {17, 4, 1}, {-1, 7, 0}};
    for (const auto &c : cases) {
        ReverseCourse = (int16_t)(1 - c.reverse);
        EXPECT_EQ(course_from_index(c.index), c.course) << c.index;
        EXPECT_EQ(ReverseCourse, c.reverse) << c.index;
    }
    ReverseCourse = 0;
}

// ---- the sections of a view on the generated course ----------------------------------------------------------

class CourseViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvcourse::Install();
        camera_on_car = 1;
        current_view = 0;
        widescreen_frame_state.side_margin = 0;
        draw_distance_extended = 0;
    }
    void TearDown() override {
        camera_on_car = 0;
        current_view = 0;
        widescreen_frame_state.side_margin = 0;
        draw_distance_extended = 0;
    }

    // A view riding on car 0 in section `section`, yaw `yaw`.
    ViewPosition View(int32_t section, int32_t yaw) {
        player_cars[0].segment = section * 5 + 2;
        ViewPosition v{};
        v.yaw = yaw;
        return v;
    }

    // The generated list of a section and an octant.
    static const std::vector<uint16_t> &List(int32_t section, int32_t octant) {
        return kvcourse::TestCourse().sections.visibility[(size_t)(8 * section + octant)];
    }

    // The section numbers of visible_sections.
    static std::vector<uint16_t> Listed() {
        std::vector<uint16_t> out;
        for (int32_t k = 0; k < visible_sections.count; ++k)
            out.push_back((uint16_t)(visible_sections.sections[k] - course_section_block.sections));
        return out;
    }

    // The list followed by the sections of `more` it lacks, up to `limit`.
    static std::vector<uint16_t> Joined(std::vector<uint16_t> list, const std::vector<uint16_t> &more,
                                        size_t limit) {
        std::set<uint16_t> seen(list.begin(), list.end());
        for (uint16_t s : more)
            if (list.size() < limit && seen.insert(s).second) list.push_back(s);
        return list;
    }
};

TEST_F(CourseViewTest, TheHeadingOctantAtItsBordersAndTheOctantBeside) {
    const struct {
        int32_t yaw, octant, beside;
    } cases[] = {
        {0, 0, 1},     {255, 0, 1},   {256, 1, 0},   {300, 1, 0},   {511, 1, 0},   {512, 1, 2},
        {767, 1, 2},   {768, 2, 1},   {3839, 7, 0},  {3840, 0, 7},  {4095, 0, 7},  {-1, 0, 7},
        {-256, 0, 7},  {-257, 7, 0},  {4352, 1, 0},
    };
    for (const auto &c : cases) {
        ViewPosition v = View(10, c.yaw);
        EXPECT_EQ(camera_heading_octant(&v), c.octant) << c.yaw;
        EXPECT_EQ(view_visibility_list(&v), section_visibility_list(10, c.octant)) << c.yaw;
        EXPECT_EQ(view_side_list(&v), section_visibility_list(10, c.beside)) << c.yaw;
    }
}

TEST_F(CourseViewTest, TheViewsSegmentComesFromTheCarOrFromTheGrid) {
    player_cars[0].segment = 123;
    player_cars[1].segment = 777;
    ViewPosition v{};
    EXPECT_EQ(view_segment(&v, 0), 123);
    EXPECT_EQ(view_segment(&v, 1), 777);
    EXPECT_EQ(get_view_section(&v), 24);       // 123 / 5: the full-screen view rides on car 0
    current_view = 3;
    EXPECT_EQ(get_view_section(&v), 155);      // 777 / 5: a split view's lower half rides on car 1
    current_view = 1;
    EXPECT_EQ(get_view_section(&v), 24);
    // Without a car: the segment found from the view's grid cell; a point
    // on a cell's own start segment is found at once.
    camera_on_car = 0;
    const std::vector<int16_t> &grid = kvcourse::TestCourse().grid;
    int checked = 0;
    for (int cell = 0; cell < 1024; ++cell) {
        const kvcourse::Point p = kvcourse::PointOn(grid[(size_t)cell], 0.5, 0);
        if ((int)p.x / 2048 + 32 * ((int)p.z / 2048) != cell) continue;
        v.x = (int32_t)lround(4 * p.x);
        v.z = (int32_t)lround(4 * p.z);
        EXPECT_EQ(view_segment(&v, 0), grid[(size_t)cell]) << cell;
        ++checked;
    }
    EXPECT_GT(checked, 5);
    // Section and relative heading of a segment: segment 12 of the first
    // straight has heading 0.
    int32_t out[2];
    view_section_heading(12, 100, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 2148);   // (0 + 100 - 2048) AND 4095
}

TEST_F(CourseViewTest, AListOfThreeHundredSectionsGivesTwoHundredFiftyFive) {
    ViewPosition v = View(kvcourse::kLongListSection, 512 * kvcourse::kLongListOctant);
    camera_visible_sections(&v);
    EXPECT_EQ(visible_list, section_visibility_list(kvcourse::kLongListSection, kvcourse::kLongListOctant));
    EXPECT_EQ(visible_list[0], 300u);
    ASSERT_EQ(visible_sections.count, 255);
    const std::vector<uint16_t> listed = Listed();
    EXPECT_EQ(listed.front(), 60);
    EXPECT_EQ(listed[239], 299);
    EXPECT_EQ(listed[240], 0);
    EXPECT_EQ(listed.back(), 14);   // (60 + 254) mod 300
    // A short list is taken whole.
    v = View(10, 0);
    camera_visible_sections(&v);
    EXPECT_EQ(Listed(), List(10, 0));
    EXPECT_LT(visible_sections.count, 255);
}

TEST_F(CourseViewTest, TheSideListAppendsWithoutDuplicatesAndLeavesNoMarks) {
    widescreen_frame_state.side_margin = 40;
    // Yaw 1300: octant 3, bit 8 set: the octant beside is 2.
    ViewPosition v = View(20, 1300);
    camera_visible_sections(&v);
    const std::vector<uint16_t> expected = Joined(List(20, 3), List(20, 2), 255);
    ASSERT_GT(expected.size(), List(20, 3).size());   // the side list adds sections
    EXPECT_EQ(Listed(), expected);
    // The same view again gives the same list: no mark was left behind.
    camera_visible_sections(&v);
    EXPECT_EQ(Listed(), expected);
    // The long list beside a short one fills up to 255.
    v = View(kvcourse::kLongListSection, 1300);
    camera_visible_sections(&v);
    EXPECT_EQ(Listed(), Joined(List(kvcourse::kLongListSection, 3), List(kvcourse::kLongListSection, 2), 255));
    EXPECT_EQ(visible_sections.count, 255);
    // Without a margin the side list is not looked at.
    widescreen_frame_state.side_margin = 0;
    v = View(20, 1300);
    camera_visible_sections(&v);
    EXPECT_EQ(Listed(), List(20, 3));
}

TEST_F(CourseViewTest, TheExtendedDrawingAddsEverySectionOnce) {
    draw_distance_extended = 1;
    for (int32_t margin : {0, 40}) {
        widescreen_frame_state.side_margin = margin;
        for (int32_t section : {20, (int32_t)kvcourse::kLongListSection}) {
            ViewPosition v = View(section, 1300);
            camera_visible_sections(&v);
            const std::vector<uint16_t> listed = Listed();
            // Every section once (the sections nearby see each other in
            // every octant, so the lists of all sections cover the course),
            // beginning with the view's own list.
            EXPECT_EQ(listed.size(), 300u) << section;
            EXPECT_EQ(std::set<uint16_t>(listed.begin(), listed.end()).size(), 300u) << section;
            const std::vector<uint16_t> &own = List(section, 3);
            const size_t head = std::min<size_t>(own.size(), 255);
            EXPECT_TRUE(std::equal(own.begin(), own.begin() + (ptrdiff_t)head, listed.begin())) << section;
            // Built again, the same.
            camera_visible_sections(&v);
            EXPECT_EQ(Listed(), listed) << section;
        }
    }
}

TEST_F(CourseViewTest, TheAlwaysDrawnSectionsAreAddedOnce) {
    ViewPosition v = View(0, 0);
    camera_visible_sections(&v);
    const std::vector<uint16_t> own = Listed();
    const std::vector<uint16_t> expected = Joined(own, kvcourse::kAlwaysDrawn, 65536);
    ASSERT_LT(own.size(), expected.size());
    camera_extra_sections();
    EXPECT_EQ(Listed(), expected);
    camera_extra_sections();
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(course_section_block.always_drawn, course_section_block.further_table);
}

TEST_F(CourseViewTest, TheDepthLimitComesFromTheTableOrTheDefault) {
    const std::vector<int16_t> &depth = kvcourse::TestCourse().depth;
    const struct {
        int32_t section, yaw, limit;
    } cases[] = {
        {10, 0, 620},       // 600 + 2 x 10 + 0
        {10, 1536, 623},    // octant 3
        {11, 512, -1},      // (11 + 1) mod 4 = 0: the entry is -1
        {12, 0, -1},
        {299, 3584, 1205},  // 600 + 598 + 7
    };
    for (const auto &c : cases) {
        view_record.position = View(c.section, c.yaw);
        view_record.depth_limit = 0;
        view_depth_limit();
        const int16_t entry = depth[(size_t)(8 * c.section + camera_heading_octant(&view_record.position))];
        EXPECT_EQ(entry, c.limit) << c.section;
        EXPECT_EQ(view_record.depth_limit, c.limit < 0 ? view_default_depth_limit : c.limit) << c.section;
    }
    EXPECT_EQ(view_default_depth_limit, 1536);
}

TEST_F(CourseViewTest, SectionNumbersPastTheSectionCountLookUpNothing) {
    // Segments whose sections the block does not have (from a replay or a
    // damaged ring), and a block without sections.
    for (int32_t segment : {1500, 1504, 100000, -6, INT32_MIN, INT32_MAX}) {
        player_cars[0].segment = segment;
        ViewPosition v{};
        v.yaw = 300;
        EXPECT_EQ(view_visibility_list(&v), nullptr) << segment;
        EXPECT_EQ(view_side_list(&v), nullptr) << segment;
        for (int32_t margin : {0, 40})
            for (int32_t extended : {0, 1}) {
                widescreen_frame_state.side_margin = margin;
                draw_distance_extended = extended;
                camera_visible_sections(&v);
                EXPECT_EQ(visible_sections.count, extended ? 300 : 0) << segment;
            }
        view_record.position = v;
        view_depth_limit();
        EXPECT_EQ(view_record.depth_limit, view_default_depth_limit) << segment;
        int32_t out[2];
        view_section_heading(segment, 0, out);
    }
    EXPECT_EQ(section_visibility_list(300, 0), nullptr);
    EXPECT_EQ(section_visibility_list(0, 0), section_visibility_list(0, 8));   // octants wrap
    const CourseSectionBlock saved = course_section_block;
    course_section_block.count = 0;
    draw_distance_extended = 1;
    ViewPosition v = View(3, 0);
    camera_visible_sections(&v);
    EXPECT_EQ(visible_sections.count, 0);
    camera_extra_sections();
    view_depth_limit();
    EXPECT_EQ(view_record.depth_limit, view_default_depth_limit);
    course_section_block = saved;
}

} // namespace
