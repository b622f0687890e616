// Stand-in for the track objects' drawing until it exists: nothing is
// drawn. The drawing's own code replaces this file.
#include "game/render3d/track_object_draw.h"

extern "C" void draw_track_objects(int32_t) {}
