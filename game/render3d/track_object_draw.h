// Drawing of the track objects: once per race view and frame, after the
// course and before the backdrop, each active object's model, its attached
// light effect and its sounds; the rear-view mirror pass (mode 2) draws
// only the objects of kinds 10 to 19.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode 0 for a race view, 2 for the rear-view mirror pass. */
void draw_track_objects(int32_t mode);

#ifdef __cplusplus
}
#endif
