// The after-race replay: job 1.21 puts the race back to the moment its
// recording started and job 1.22 runs the race again from the recorded
// control records, with its fades, the blinking replay mark and the
// director's camera, until the lap check or the player ends it and the
// results follow.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player car (0 or 1) that the replay's camera follows. */
extern int32_t replay_camera_car;

/* Job 1.21: the replay's start. */
void job_replay_start(void);
/* Job 1.22: one frame of the replay. */
void job_replay_run(void);
/* For every present car whose flags word exceeds 15: counts its laps from
   its progress and starts the finish's fade after the last; then starts the
   skip fade on the confirm-or-Start edge of port 0 or near the buffer's end. */
void replay_lap_check(void);

#ifdef __cplusplus
}
#endif
