// Stand-in for the course item handlers (see the header): the fifteen item
// kinds' handlers and the night course's two draw nothing and note their
// calls. Delete this file when the item handlers land.
#include "game/render3d/course_items_minimal.h"

extern "C" {
CourseItemCall course_item_calls[COURSE_ITEM_CALLS_MAX];
int32_t course_item_call_count;
}

static void Note(const char *handler, const VisibleSections *list) {
    if (course_item_call_count < 0 || course_item_call_count >= COURSE_ITEM_CALLS_MAX) return;
    course_item_calls[course_item_call_count++] = CourseItemCall{handler, list};
}

#define COURSE_ITEM_STAND_IN(name) \
    extern "C" void name(const VisibleSections *list) { Note(#name, list); }

COURSE_ITEM_STAND_IN(draw_course_gouraud_quads)
COURSE_ITEM_STAND_IN(draw_course_gouraud_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_flat_quads)
COURSE_ITEM_STAND_IN(draw_course_flat_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_cued_gouraud_quads)
COURSE_ITEM_STAND_IN(draw_course_cued_gouraud_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_cued_flat_quads)
COURSE_ITEM_STAND_IN(draw_course_cued_flat_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_billboards)
COURSE_ITEM_STAND_IN(draw_course_triangles)
COURSE_ITEM_STAND_IN(draw_course_triangles_tw)
COURSE_ITEM_STAND_IN(draw_course_lit_quads)
COURSE_ITEM_STAND_IN(draw_course_lit_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_face_lit_quads)
COURSE_ITEM_STAND_IN(draw_course_face_lit_quads_tw)
COURSE_ITEM_STAND_IN(draw_course_night_quads)
COURSE_ITEM_STAND_IN(draw_course_night_quads_tw)
