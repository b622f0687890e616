// The drawers the track objects' drawing calls for its special kinds: light
// points, billboard, animated and sprite blocks of object-model blocks,
// firework bursts, and the light effects attached to an object (cone,
// ribbons, rotating beam).
#pragma once

#include <stdint.h>

#include "game/race/track_objects.h"
#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Object-model blocks drawn as a flare model at each point of a light block
   (kind 2), as flashing camera-facing billboards (kind 3), as pulsing
   world-placed quads (kind 4) and as screen-aligned sprites (effect kinds 5
   and 6; animate 0 at full brightness). */
void draw_light_points(int32_t light_block, int32_t flare_block);
void draw_billboard_block(int32_t block);
void draw_animated_block(int32_t block);
void draw_sprite_block(int32_t block, int32_t animate);
/* The firework burst of emitter row `row`; advance is 1 while the race is
   not paused. */
void draw_firework(view_record_t *view, int32_t row, int32_t advance);

/* The attached light effects of object `index` at brightness 1..99: the
   cone onto the road (1), the short ribbon along a trail (2 and 5), the long
   ribbon (3) and the rotating beam (4). mode 0, or 2 for the mirror pass. */
void draw_light_cone(int32_t index, const track_object *object, track_object_state *state, int32_t mode,
                     int32_t brightness);
void draw_short_ribbon(int32_t index, const track_object *object, track_object_state *state, int32_t mode,
                       int32_t brightness);
void draw_long_ribbon(int32_t index, const track_object *object, track_object_state *state, int32_t mode,
                      int32_t brightness);
void draw_light_beam(int32_t index, const track_object *object, track_object_state *state, int32_t mode,
                     int32_t brightness);

#ifdef __cplusplus
}
#endif
