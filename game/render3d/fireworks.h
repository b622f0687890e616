// Firework bursts of the effect emitters (the course install sets up their
// rows, particle arrays and packet chains, game/core/course_fireworks.h):
// each burst launches its particles, lets them fly out from a common centre
// while they slow down, colours heads and tails from two lists of colour
// keys (8 bytes each: colour word, duration in frames, -1 holding the
// colour; read only inside the fireworks data), draws every particle as a
// gouraud line from head to tail through the chain of its frame half at
// entry 576, and for emitters 0 and 1 lights the scene with its colour
// through scene light 0 or 1. draw_firework is declared in
// track_object_effects.h.
#pragma once

#include <stdint.h>

#include "game/core/course_fireworks.h"
#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The burst's GTE rotation and translation: its angles (Rz x Rx x Ry) and
   position by the half-scale camera transform. */
void place_burst(effect_emitter *e);
/* Moves the shown particles (while the row advances), projects heads and
   tails and fills the line packets from `cursor` on; the first group of
   three takes ring entry position / 4 and every groups_per_step groups the
   entry steps back by one. Returns the cursor past the last filled packet. */
LINE_G2 *draw_burst_streaks(view_record_t *view, LINE_G2 *cursor, effect_emitter *e, int32_t position);

#ifdef __cplusplus
}
#endif
