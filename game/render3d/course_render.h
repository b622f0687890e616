// The race course pass of one view: the visible sections gathered, lights,
// headlight projector and course transform set up, then the course's item
// handlers run over the sections, chosen by course and by whether the view
// is the rear-view mirror.
#pragma once

#include <stdint.h>

#include "game/race/course_sections.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Per CourseIndex (0 to 8) the handler list of mirror views (table 0) and
   of the other views (table 1). */
extern const course_item_handler *const course_handler_sets[2][COURSE_HANDLER_COURSES];

/* Draws the course around the camera of view 0..6. */
void render_race_course(int32_t view);
/* The main view's course pass with the course's always-drawn sections
   added to the view's, without the night course's headlights. */
void render_course_extra(void);
/* Runs the handler list of `course` over `sections` for a view; returns the
   packet cursor after the pass, also stored in prim_cursor. A course
   outside 0..8 has no handlers. */
uint8_t *draw_course_model(view_record_t *view, const VisibleSections *sections, int32_t course);
/* The mirror's section limit for the view position: the byte of the
   course's mirror depth table at (section x 8 + octant); -1 when that index
   lies outside the installed table. */
int32_t mirror_view_depth(void);
/* The course pass of the rear-view mirror (its view record already set up):
   every polygon counted far, and without the extended drawing only the
   first mirror_view_depth() visible sections; none when the limit's index
   lies outside the table. */
void render_mirror_course(void);

#ifdef __cplusplus
}
#endif
