// A whole race view of the generated test course for the drawing tests and
// benchmarks: the course with its items, object models and track objects
// installed as course 7 through the course install (kvcourse::Install with
// ITEMS) and lit by two light rows of the kit's own, eight box cars with
// their lamp sets along the road ahead of the camera, lamps on, a race under
// way with the rear-view mirror switched on and slid open. One frame: the track objects advanced for the view, the
// backdrop, the course pass, the track objects with their light effects and
// the firework burst, the cars with their lamps, then the mirror.
#pragma once

#include <stdint.h>

namespace kvrace {

// The camera stands above the road at this segment, the cars ahead of it.
constexpr int32_t kCameraSegment = 16;

// Installs the course and places the cars (once per process is enough).
void SetUp();
// Draws race frame `frame` (counting from the race's start; the mirror
// shows from frame 361) into the current half's two ordering tables
// (cleared first) and its primitive area; returns the primitive-area bytes
// used. With `clear_area` the primitive area is zeroed first, so that a
// picture does not depend on what earlier frames left there. Without `cars`
// the cars are left out.
int64_t DrawFrame(int32_t frame, bool clear_area = false, bool cars = true);

} // namespace kvrace
