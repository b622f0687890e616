// Stand-in for the per-record steps of the course item handlers until they
// exist: each step only notes the record it was given (which step, the
// kind, the record's address, the identity the item loop left and the
// section's entry in the list) in a short log that the tests read. Delete
// this file and its source when the steps land.
#pragma once

#include <stdint.h>

#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { COURSE_ITEMS_DRAWN_MAX = 256 };

typedef struct CourseItemDrawn {
    const char *step;                 /* the step's name */
    int32_t kind;
    const void *record;
    uint64_t identity;                /* object_identity when the step ran */
    int32_t slot;
} CourseItemDrawn;

/* The records the steps were given; entries past the room are not noted
   but still counted in course_items_seen. */
extern CourseItemDrawn course_items_drawn[COURSE_ITEMS_DRAWN_MAX];
extern int32_t course_items_drawn_count;
extern int64_t course_items_seen;

#ifdef __cplusplus
}
#endif
