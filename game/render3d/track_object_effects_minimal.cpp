// Stand-ins for the track objects' light points, sprite blocks and firework
// bursts: they draw nothing. Delete this file when those drawers are built.
#include "game/render3d/track_object_effects.h"

extern "C" {

void draw_light_points(int32_t, int32_t) {}
void draw_billboard_block(int32_t) {}
void draw_animated_block(int32_t) {}
void draw_sprite_block(int32_t, int32_t) {}
void draw_firework(view_record_t *, int32_t, int32_t) {}

} // extern "C"
