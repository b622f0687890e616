// The rear-view mirror of a single-player race: a second 3D view at the top
// of the screen, drawn last in each race frame (the same course, track
// objects and cars seen backwards through view 1 into the frame's second
// ordering table, framed by a black border). It slides down into place
// once it is switched on and up out of sight once it is switched off (the
// slide, mirror_offset, and the switch words are in game/core/race_init.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 while the race view shows the car body; changed with car 0's body-model
   flag when the player changes the race view. The mirror is drawn only
   while it is 0. */
extern uint32_t alt_view_on;

/* frame: the race frame counter (ScreenFrame). Nothing before frame 361;
   then the slide, and the mirror's view while the cars are under way. The
   main view's camera matrix, yaw, viewport and mirror flag are the same
   after the call as before it. */
void race_rear_mirror(int32_t frame);

#ifdef __cplusplus
}
#endif
