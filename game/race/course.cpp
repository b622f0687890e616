// The course (see the header).
#include "game/race/course.h"

extern "C" {
track_segment *track_segments;
int32_t track_segment_count;
const int16_t *track_grid;
int32_t lap_length;
const uint8_t *track_segments_end;
CourseTables course_tables;
}
