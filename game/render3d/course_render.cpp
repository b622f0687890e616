// The race course pass (see the header).
#include "game/render3d/course_render.h"

#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/car_record.h"
#include "game/render3d/lighting.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"

// Draws the race course for one view by gathering its visible sections, setting up lights and
// transform, and then calling a null-terminated list of item handlers. The render functions differ
// in what they gather and set up, and each ends in draw_course_model. The handlers share
// course_draw_state, which carries the view, the packet cursor and the kept far colour, so
// sections, lights and transform must be ready before the first handler runs.
enum : uint32_t { GTE_RFC = 21 };   // far colour red; green and blue follow

extern "C" {
const course_item_handler *const course_handler_sets[2][COURSE_HANDLER_COURSES] = {
    {course_item_lists.mirror, course_item_lists.mirror, course_item_lists.mirror, course_item_lists.mirror,
     course_item_lists.mirror, course_item_lists.mirror, course_item_lists.mirror, course_item_lists.lit_mirror,
     course_item_lists.night},
    {course_item_lists.normal, course_item_lists.normal, course_item_lists.normal, course_item_lists.normal,
     course_item_lists.normal, course_item_lists.normal, course_item_lists.normal, course_item_lists.lit,
     course_item_lists.night},
};
}

extern "C" uint8_t *draw_course_model(view_record_t *view, const VisibleSections *sections, int32_t course) {
    const uint32_t kept_tag = object_tag;
    if (interp_enabled) object_tag = COURSE_ITEM_OBJECT_TAG;
    CourseDrawState &state = course_draw_state;
    state.view = view;
    // Items that subdivide overwrite the far colour registers. The values kept here let them
    // reload it between items, and the loop after the handlers puts it back for later drawing.
    for (uint32_t i = 0; i < 3; i++) state.kept_far_colour[i] = (int32_t)Nubo_GteReadControl(GTE_RFC + i);
    const course_item_handler *list = nullptr;
    if (course >= 0 && course < COURSE_HANDLER_COURSES) list = course_handler_sets[view->mirror_flag ? 0 : 1][course];
    // The packet cursor lives in the shared state during the pass and is published again at the
    // end; without handlers it comes back unchanged.
    state.cursor = prim_cursor;
    for (; list && *list; list++) (*list)(sections);
    for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteControl(GTE_RFC + i, (uint32_t)state.kept_far_colour[i]);
    object_tag = kept_tag;
    prim_cursor = state.cursor;
    return prim_cursor;
}

extern "C" void render_race_course(int32_t) {
    camera_visible_sections(&view_record.position);
    view_depth_limit();
    setup_scene_lights();
    const car_record &car = player_cars[0];
    set_headlight_matrix(&car.pitch, &car.x);
    setup_scene_transform();
    widescreen_frame_margin();   // marks the frame widened when it has a side margin
    draw_course_model(&view_record, &visible_sections, CourseIndex);
}

// The main view's course with the course's always-drawn sections and no
// headlight matrix.
extern "C" void render_course_extra(void) {
    camera_visible_sections(&view_record.position);
    camera_extra_sections();
    view_depth_limit();
    setup_scene_lights();
    setup_scene_transform();
    widescreen_frame_margin();   // marks the frame widened when it has a side margin
    draw_course_model(&view_record, &visible_sections, CourseIndex);
}

enum { MIRROR_DEPTH_OCTANTS = 8, DEPTH_LIMIT_ALL_FAR = -1 };

extern "C" int32_t mirror_view_depth(void) {
    const int32_t section = get_view_section(&view_record.position);
    const int32_t octant = camera_heading_octant(&view_record.position);
    if (!mirror_depth_table || section < 0 || section >= (int32_t)course_section_block.count || octant < 0 ||
        octant >= MIRROR_DEPTH_OCTANTS)
        return -1;
    // Each section owns eight consecutive entries, so section 3 with octant 5 reads entry 29.
    return mirror_depth_table[section * MIRROR_DEPTH_OCTANTS + octant];
}

extern "C" void render_mirror_course(void) {
    const int16_t kept_limit = view_record.depth_limit;
    // The triangle items count as far when depth_limit < otz, and otz is at least 0, so -1 holds
    // even at depth 0.
    view_record.depth_limit = DEPTH_LIMIT_ALL_FAR;   // no subdivision, flat colours, half textures
    camera_visible_sections(&view_record.position);
    const int32_t limit = mirror_view_depth();
    // A negative limit empties the list even with extended drawing. Otherwise the limit can only
    // shorten it: 5 leaves the first 5 of 12 sections, while 12 leaves a list of 5 alone.
    if (limit < 0)
        visible_sections.count = 0;
    else if (!draw_distance_extended && limit < visible_sections.count)
        visible_sections.count = limit;
    setup_scene_lights();
    setup_scene_transform();
    draw_course_model(&view_record, &visible_sections, CourseIndex);
    view_record.depth_limit = kept_limit;
}
