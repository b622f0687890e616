// The race course pass on the real runtime: its steps in order and the
// handlers it runs (recorded through wraps; the handler lists of every
// course are shown with course items in course_items_test), the object tag,
// the far colour and the packet cursor around the pass, the widened-frame
// flag and the detail level the scene set-up leaves.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/car_record.h"
#include "game/race/course_sections.h"
#include "game/core/course_install.h"
#include "game/render3d/course_render.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "test_course.h"

namespace {

struct Call {
    std::string name;
    const void *a = nullptr, *b = nullptr;
    uint32_t object_tag = 0;
    int32_t depth_limit = 0, sections = 0;
};
std::vector<Call> g_calls;
bool g_recording = false;

void Note(const char *name, const void *a = nullptr, const void *b = nullptr) {
    if (g_recording) g_calls.push_back({name, a, b, object_tag, view_record.depth_limit, visible_sections.count});
}

} // namespace

extern "C" {
void __real_camera_visible_sections(const ViewPosition *view);
void __wrap_camera_visible_sections(const ViewPosition *view) {
    Note("camera_visible_sections", view);
    __real_camera_visible_sections(view);
}
void __real_camera_extra_sections(void);
void __wrap_camera_extra_sections(void) {
    Note("camera_extra_sections");
    __real_camera_extra_sections();
}
void __real_view_depth_limit(void);
void __wrap_view_depth_limit(void) {
    Note("view_depth_limit");
    __real_view_depth_limit();
}
void __real_setup_scene_lights(void);
void __wrap_setup_scene_lights(void) {
    Note("setup_scene_lights");
    __real_setup_scene_lights();
}
void __real_set_headlight_matrix(const int32_t *angles, const int32_t *position);
void __wrap_set_headlight_matrix(const int32_t *angles, const int32_t *position) {
    Note("set_headlight_matrix", angles, position);
    __real_set_headlight_matrix(angles, position);
}
void __real_setup_scene_transform(void);
void __wrap_setup_scene_transform(void) {
    Note("setup_scene_transform");
    __real_setup_scene_transform();
}
// The first handler of every list but the night course's: it also moves
// the far colour, which the pass must put back.
void __real_draw_course_gouraud_quads(const VisibleSections *list);
void __wrap_draw_course_gouraud_quads(const VisibleSections *list) {
    Note("draw_course_gouraud_quads", list);
    for (uint32_t reg = 21; reg <= 23; reg++) Nubo_GteWriteControl(reg, reg);
    __real_draw_course_gouraud_quads(list);
}
void __real_draw_course_billboards(const VisibleSections *list);
void __wrap_draw_course_billboards(const VisibleSections *list) {
    Note("draw_course_billboards", list);
    __real_draw_course_billboards(list);
}
void __real_draw_course_night_quads(const VisibleSections *list);
void __wrap_draw_course_night_quads(const VisibleSections *list) {
    Note("draw_course_night_quads", list);
    __real_draw_course_night_quads(list);
}
}

namespace {

// The names of the calls recorded.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Call &c : g_calls) names.push_back(c.name);
    return names;
}

class CourseRender : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kvgame::Start();
        kvcourse::Install();
    }
    void SetUp() override {
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
        prim_cursor = cur_frame->prim_area + 160;
        interp_enabled = 0;
        object_tag = 0;
        view_record.mirror_flag = 0;
        g_calls.clear();
        widescreen_frame_state = WidescreenFrameState{};
    }
    void TearDown() override {
        g_recording = false;
        interp_enabled = 0;
        object_tag = 0;
    }
};

TEST_F(CourseRender, HandlerSetsAndAnEmptyList) {
    // The sets point at the lists; an empty visible list draws nothing and
    // leaves the cursor where it was, whatever the course.
    EXPECT_EQ(course_handler_sets[1][0], course_item_lists.normal);
    EXPECT_EQ(course_handler_sets[1][6], course_item_lists.normal);
    EXPECT_EQ(course_handler_sets[0][6], course_item_lists.mirror);
    EXPECT_EQ(course_handler_sets[1][7], course_item_lists.lit);
    EXPECT_EQ(course_handler_sets[0][7], course_item_lists.lit_mirror);
    EXPECT_EQ(course_handler_sets[0][8], course_item_lists.night);
    EXPECT_EQ(course_handler_sets[1][8], course_item_lists.night);
    visible_sections.count = 0;
    for (int32_t course : {0, 7, 8, 9, -1}) {
        uint8_t *const before = prim_cursor;
        EXPECT_EQ(draw_course_model(&view_record, &visible_sections, course), before) << course;
        EXPECT_EQ(prim_cursor, before) << course;
        EXPECT_EQ(course_draw_state.view, &view_record);
    }
}

TEST_F(CourseRender, TheObjectTagAndTheFarColourAroundThePass) {
    for (uint32_t reg = 21; reg <= 23; reg++) Nubo_GteWriteControl(reg, 100 * reg);
    g_recording = true;
    struct Case {
        uint32_t interp, before, during;
    } cases[] = {{0, 0, 0}, {0, 0x3000100, 0x3000100}, {1, 0, 0x1000000}, {1, 0x5000003, 0x1000000}};
    for (const Case &c : cases) {
        g_calls.clear();
        interp_enabled = c.interp;
        object_tag = c.before;
        draw_course_model(&view_record, &visible_sections, 2);
        ASSERT_EQ(g_calls.size(), 2u);   // the gouraud quads and the billboards
        for (const Call &call : g_calls) EXPECT_EQ(call.object_tag, c.during) << c.interp << "/" << c.before;
        EXPECT_EQ(object_tag, c.before);
        for (int i = 0; i < 3; i++) EXPECT_EQ(course_draw_state.kept_far_colour[i], 2100 + 100 * i);
        for (uint32_t reg = 21; reg <= 23; reg++) EXPECT_EQ(Nubo_GteReadControl(reg), 100 * reg) << reg;
    }
}

TEST_F(CourseRender, RenderRaceCourseRunsItsStepsInOrder) {
    // The camera above segment 20 of the generated course (world units are
    // four course units).
    const kvcourse::Point p = kvcourse::CentrePoint(20);
    view_record.position = ViewPosition{(int32_t)(4 * p.x), -400, (int32_t)(4 * p.z), 0, 0, 0, 0};
    CourseIndex = 8;
    draw_distance_extended = 1;
    g_recording = true;
    render_race_course(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"camera_visible_sections", "view_depth_limit", "setup_scene_lights",
                                                 "set_headlight_matrix", "setup_scene_transform",
                                                 "draw_course_night_quads"}));
    ASSERT_EQ(g_calls.size(), 6u);
    EXPECT_EQ(g_calls[5].a, &visible_sections);
    EXPECT_EQ(g_calls[0].a, &view_record.position);
    EXPECT_EQ(g_calls[3].a, &player_cars[0].pitch);    // car 0's angles and course-unit position
    EXPECT_EQ(g_calls[3].b, &player_cars[0].x);
    EXPECT_EQ(view_record.detail_level, 6);
    EXPECT_EQ(headlight_sections, 31u);
    EXPECT_EQ(widescreen_frame_state.frame_widened, 0);   // no side margin

    // With a side margin the frame is marked widened; the detail level
    // follows the draw-distance switch.
    g_calls.clear();
    CourseIndex = 1;
    draw_distance_extended = 0;
    widescreen_frame_state.side_margin = 54;
    render_race_course(0);
    EXPECT_EQ(widescreen_frame_state.frame_widened, 1);
    EXPECT_EQ(view_record.detail_level, 5);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[5], "draw_course_gouraud_quads");
    EXPECT_EQ(names[6], "draw_course_billboards");
    EXPECT_GT(visible_sections.count, 0);
}

// The extra pass: the view's sections with the course's always-drawn ones,
// no headlight matrix, on the day and the night course alike.
TEST_F(CourseRender, TheExtraPassAddsTheAlwaysDrawnSections) {
    const kvcourse::Point p = kvcourse::CentrePoint(20);
    view_record.position = ViewPosition{(int32_t)(4 * p.x), -400, (int32_t)(4 * p.z), 0, 0, 0, 0};
    draw_distance_extended = 0;
    for (const int16_t course : {1, 8}) {
        SCOPED_TRACE(course);
        CourseIndex = course;
        g_calls.clear();
        g_recording = true;
        render_race_course(0);
        const int32_t own = g_calls.back().sections;
        g_calls.clear();
        widescreen_frame_state.side_margin = 0;
        widescreen_frame_state.frame_widened = 0;
        render_course_extra();
        g_recording = false;
        const std::vector<std::string> names = Names();
        ASSERT_GE(names.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
                  (std::vector<std::string>{"camera_visible_sections", "camera_extra_sections", "view_depth_limit",
                                            "setup_scene_lights", "setup_scene_transform"}));
        EXPECT_EQ(names[5], course == 8 ? "draw_course_night_quads" : "draw_course_gouraud_quads");
        EXPECT_EQ(g_calls[0].a, &view_record.position);
        EXPECT_EQ(g_calls[1].sections, own);            // the view's own list, then the extra ones
        EXPECT_GT(g_calls[5].sections, own);
        EXPECT_EQ(g_calls[5].a, &visible_sections);
        for (const uint16_t s : kvcourse::kAlwaysDrawn) {
            bool listed = false;
            for (int32_t i = 0; i < visible_sections.count; i++)
                listed = listed || visible_sections.sections[i] == &course_section_block.sections[s];
            EXPECT_TRUE(listed) << s;
        }
        EXPECT_EQ(widescreen_frame_state.frame_widened, 0);
    }
    widescreen_frame_state.side_margin = 54;
    render_course_extra();
    EXPECT_EQ(widescreen_frame_state.frame_widened, 1);
}

TEST_F(CourseRender, MirrorPassDrawsFarAndOnlyTheMirrorsSections) {
    const kvcourse::Point p = kvcourse::CentrePoint(20);
    view_record.position = ViewPosition{(int32_t)(4 * p.x), -400, (int32_t)(4 * p.z), 0, 0, 0, 0};
    view_record.mirror_flag = 1;
    view_record.depth_limit = 1234;
    CourseIndex = 2;
    const uint8_t *const installed = mirror_depth_table;
    std::vector<uint8_t> table(8 * (size_t)course_section_block.count);
    mirror_depth_table = table.data();

    // The list the view sees unlimited, to compare with.
    std::fill(table.begin(), table.end(), 255);
    EXPECT_EQ(mirror_view_depth(), 255);
    draw_distance_extended = 0;
    g_recording = true;
    render_mirror_course();
    const int32_t seen = visible_sections.count;
    ASSERT_GT(seen, 2);
    // No billboards in the mirror.
    EXPECT_EQ(Names(), (std::vector<std::string>{"camera_visible_sections", "setup_scene_lights",
                                                 "setup_scene_transform", "draw_course_gouraud_quads"}));
    EXPECT_EQ(g_calls.back().depth_limit, -1);   // every polygon of the pass is far
    EXPECT_EQ(view_record.depth_limit, 1234);     // and the limit comes back

    struct Case {
        uint8_t limit;
        int32_t extended, drawn;
    } cases[] = {{2, 0, 2}, {0, 0, 0}, {0, 1, seen}, {2, 1, seen}, {255, 0, seen}};
    for (const Case &c : cases) {
        std::fill(table.begin(), table.end(), c.limit);
        draw_distance_extended = c.extended;
        g_calls.clear();
        render_mirror_course();
        // With the extended drawing the limit does not apply (the list only grows).
        if (c.extended) EXPECT_GE(visible_sections.count, c.drawn) << (int)c.limit;
        else EXPECT_EQ(visible_sections.count, c.drawn) << (int)c.limit;
        EXPECT_EQ(g_calls.back().sections, visible_sections.count) << (int)c.limit << "/" << c.extended;
        EXPECT_EQ(g_calls.back().name, "draw_course_gouraud_quads");
    }

    // A section outside the installed table draws no course item, even with
    // the extended drawing; so does a course without the table.
    draw_distance_extended = 1;
    table.resize(8);
    const int32_t sections = course_section_block.count;
    course_section_block.count = 1;
    if (get_view_section(&view_record.position) >= 1) {
        EXPECT_EQ(mirror_view_depth(), -1);
        render_mirror_course();
        EXPECT_EQ(visible_sections.count, 0);
    }
    course_section_block.count = sections;
    mirror_depth_table = nullptr;
    EXPECT_EQ(mirror_view_depth(), -1);
    render_mirror_course();
    EXPECT_EQ(visible_sections.count, 0);

    mirror_depth_table = installed;
    draw_distance_extended = 0;
}

} // namespace
