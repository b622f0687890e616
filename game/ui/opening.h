// The opening: the game's scripted presentation over its opening music (jobs
// 0.1 and 0.2). It loads its file and captions, starts the music and, from
// the moment the music plays, runs a script of eleven scenes (a zooming
// title logo, turning objects, captions, bars and picture sprites, a last
// picture with the cloth flag) whose moves wait for the frames of a cue
// table, then fades to the transition hub. START skips to the end.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OPENING_CUE_ROWS = 32,     /* entries of each cue table; 17 are used */
    OPENING_CUES = 17,
    OPENING_LAST_STATE = 53,
    OPENING_FILE = 19,         /* of group 0 */
    OPENING_FILE_OFFSETS = 5,
};

/* The job's sub-state: 0..4 load and prepare, 5..53 the show. */
extern int32_t opening_state;
/* The frames of cues 1..17 (entry k - 1), at 50 Hz (row 0) and 60 Hz (row 1). */
extern const int16_t opening_cues[2][OPENING_CUE_ROWS];

/* Job 0.1: pacing, no fade, sub-state 0, the display on; job 0.2. */
void opening_init(void);
/* Job 0.2: one frame of the opening. */
void opening_sequence(void);

#ifdef __cplusplus
}
#endif
