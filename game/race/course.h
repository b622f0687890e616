// The course: its ring of track segments and the tables read from the
// course data.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct track_segment track_segment;

/* The installed course's segment ring; null while no course is installed. */
extern track_segment *track_segments;

#ifdef __cplusplus
}
#endif
