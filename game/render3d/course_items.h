// Course items: the geometry near the track, as lists of items of fifteen
// kinds, the handlers that draw them, the handler lists of the nine courses
// and the state through which a course pass hands its view, packet cursor
// and far colour to the handlers.
#pragma once

#include <stdint.h>

#include "game/race/course_sections.h"
#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_HANDLER_COURSES = 9,       /* courses 0 to 8 */
    COURSE_ITEM_OBJECT_TAG = 0x1000000,
};

/* The installed course's object lists that the item handlers read; null
   while no course is installed. */
extern const uint8_t *course_object_lists[5];

/* A course item handler: draws its kind of item of every listed section. */
typedef void (*course_item_handler)(const VisibleSections *list);

/* The state of a course pass; draw_course_model fills the first fields
   before the first handler runs. */
typedef struct CourseDrawState {
    view_record_t *view;              /* the view being drawn */
    uint8_t *cursor;                  /* the packet cursor: prim_cursor during the pass */
    P_TAG *ot_entry;                  /* the entry the current polygon is linked into */
    int32_t kept_far_colour[3];       /* the GTE far colour as the pass found it */
} CourseDrawState;

extern CourseDrawState course_draw_state;

/* The handlers, one per item kind (0 to 14), and the night course's two. */
void draw_course_gouraud_quads(const VisibleSections *list);
void draw_course_gouraud_quads_tw(const VisibleSections *list);
void draw_course_flat_quads(const VisibleSections *list);
void draw_course_flat_quads_tw(const VisibleSections *list);
void draw_course_cued_gouraud_quads(const VisibleSections *list);
void draw_course_cued_gouraud_quads_tw(const VisibleSections *list);
void draw_course_cued_flat_quads(const VisibleSections *list);
void draw_course_cued_flat_quads_tw(const VisibleSections *list);
void draw_course_billboards(const VisibleSections *list);
void draw_course_triangles(const VisibleSections *list);
void draw_course_triangles_tw(const VisibleSections *list);
void draw_course_lit_quads(const VisibleSections *list);
void draw_course_lit_quads_tw(const VisibleSections *list);
void draw_course_face_lit_quads(const VisibleSections *list);
void draw_course_face_lit_quads_tw(const VisibleSections *list);
void draw_course_night_quads(const VisibleSections *list);
void draw_course_night_quads_tw(const VisibleSections *list);

/* The null-terminated handler lists in drawing order: courses 0 to 6 share
   one, course 7 puts the four lit kinds first, course 8 has the two night
   handlers; each mirror list leaves the camera-facing kind (8) out. */
extern const course_item_handler course_items_normal[];
extern const course_item_handler course_items_mirror[];
extern const course_item_handler course_items_lit[];
extern const course_item_handler course_items_lit_mirror[];
extern const course_item_handler course_items_night[];

#ifdef __cplusplus
}
#endif
