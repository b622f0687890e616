// Stand-in for the course item handlers' per-record steps (see the
// header): they draw nothing and note the records they are given. Delete
// this file when the steps land.
#include "game/render3d/course_items_minimal.h"

#include "game/interp/interp_tags.h"

extern "C" {
CourseItemDrawn course_items_drawn[COURSE_ITEMS_DRAWN_MAX];
int32_t course_items_drawn_count;
int64_t course_items_seen;
}

// Counts the record first and then logs it if there is room, so course_items_seen minus
// course_items_drawn_count tells how many entries were lost. The entry keeps the record's address,
// not its contents.
static void Note(const char *step, int32_t kind, const void *record, int32_t slot) {
    course_items_seen++;
    // The count is a global that others can write, so a negative value is refused as well as a
    // full log. With 256 places the last entry goes to index 255, and the next record is only
    // counted.
    if (course_items_drawn_count < 0 || course_items_drawn_count >= COURSE_ITEMS_DRAWN_MAX) return;
    course_items_drawn[course_items_drawn_count++] = CourseItemDrawn{step, kind, record, object_identity, slot};
}

// The step's name is turned into a string literal, so the pointer kept in the log stays valid for
// the whole run.
#define COURSE_ITEM_STEP_STAND_IN(name, kind) \
    extern "C" void name(const void *record, int32_t slot) { Note(#name, kind, record, slot); }

// The kind is fixed per step and is not read from the record. The two night steps at the end reuse
// kinds 2 and 3, so only the step name tells them from the flat quads.
COURSE_ITEM_STEP_STAND_IN(draw_course_gouraud_quad_item, 0)
COURSE_ITEM_STEP_STAND_IN(draw_course_gouraud_quad_tw_item, 1)
COURSE_ITEM_STEP_STAND_IN(draw_course_flat_quad_item, 2)
COURSE_ITEM_STEP_STAND_IN(draw_course_flat_quad_tw_item, 3)
COURSE_ITEM_STEP_STAND_IN(draw_course_cued_gouraud_quad_item, 4)
COURSE_ITEM_STEP_STAND_IN(draw_course_cued_gouraud_quad_tw_item, 5)
COURSE_ITEM_STEP_STAND_IN(draw_course_cued_flat_quad_item, 6)
COURSE_ITEM_STEP_STAND_IN(draw_course_cued_flat_quad_tw_item, 7)
COURSE_ITEM_STEP_STAND_IN(draw_course_billboard_item, 8)
COURSE_ITEM_STEP_STAND_IN(draw_course_triangle_item, 9)
COURSE_ITEM_STEP_STAND_IN(draw_course_triangle_tw_item, 10)
COURSE_ITEM_STEP_STAND_IN(draw_course_lit_quad_item, 11)
COURSE_ITEM_STEP_STAND_IN(draw_course_lit_quad_tw_item, 12)
COURSE_ITEM_STEP_STAND_IN(draw_course_face_lit_quad_item, 13)
COURSE_ITEM_STEP_STAND_IN(draw_course_face_lit_quad_tw_item, 14)
COURSE_ITEM_STEP_STAND_IN(draw_course_night_quad_item, 2)
COURSE_ITEM_STEP_STAND_IN(draw_course_night_quad_tw_item, 3)
