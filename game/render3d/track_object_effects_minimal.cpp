// Stand-in for the track objects' firework bursts: draws nothing. Delete
// this file when the firework drawer is built.
#include "game/render3d/track_object_effects.h"

extern "C" {

void draw_firework(view_record_t *, int32_t, int32_t) {}

} // extern "C"
