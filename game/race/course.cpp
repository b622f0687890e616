// The course (see the header).
#include "game/race/course.h"

extern "C" {
track_segment *track_segments;
}
