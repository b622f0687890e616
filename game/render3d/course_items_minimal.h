// Stand-in for the course item handlers until they exist: each one only
// notes that it was called, with which visible-section list, in a short log
// that the course pass's tests read. Delete this file and its source when
// the item handlers land.
#pragma once

#include <stdint.h>

#include "game/render3d/course_items.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { COURSE_ITEM_CALLS_MAX = 64 };

typedef struct CourseItemCall {
    const char *handler;              /* the handler's name */
    const VisibleSections *list;
} CourseItemCall;

extern CourseItemCall course_item_calls[COURSE_ITEM_CALLS_MAX];
extern int32_t course_item_call_count;

#ifdef __cplusplus
}
#endif
