// The race's recorded input: one control record per controlled car and frame
// from the moment the cars' states are saved, kept with those states in one
// storage area so that the after-race replay can run the race again from
// them. The replay files keep the storage and the words below.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "game/race/controls.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    REPLAY_STORAGE_BYTES = 24872,
    REPLAY_SAVE_AREAS = 8,   /* car-state save areas at most (type 0) */
    REPLAY_INPUT_SLOTS = 4,  /* recorded control slots at most (type 2) */
};

/* Recording types, by game kind. */
enum {
    REPLAY_TYPE_ONE_PLAYER = 0, /* kinds 0, 1 and 6: one slot of 3,600 frames, eight save areas */
    REPLAY_TYPE_TWO_PLAYERS = 1, /* kinds 2, 3 and 5: two slots of 2,700 frames, four areas */
    REPLAY_TYPE_LINK = 2,       /* kind 4: four slots of 900 frames, four areas */
};

enum {
    REPLAY_INPUT_OFF = 0,
    REPLAY_INPUT_RECORD = 1,
    REPLAY_INPUT_PLAY = 2,
};

/* The storage: the slots' control records, then the save areas. */
extern uint8_t ReplayStorage[REPLAY_STORAGE_BYTES];
/* The save areas of the selected type inside ReplayStorage (null past them). */
extern car_record *car_save_areas[REPLAY_SAVE_AREAS];

extern uint32_t replay_input_mode;   /* REPLAY_INPUT_* */
extern uint32_t replay_input_frame;  /* the frame index */
extern uint32_t replay_input_length; /* frames the buffers hold */
/* Per control slot its array of records inside ReplayStorage (null past the type's slots). */
extern car_control *replay_input_buffers[REPLAY_INPUT_SLOTS];
/* The race phase when recording started; the replay starts in it. */
extern int32_t saved_race_phase;

/* Frame index 0 and the mode. Mode 2 puts the saved car states back into
   the first cars of race_cars; any other mode selects the type's buffers and
   save areas and clears the saved race phase. */
void race_replay_setup(int32_t type, int32_t mode);
/* When the recorded input is off: keeps the race phase and the racing cars'
   states and starts recording; otherwise nothing. */
void save_car_states(void);
/* Where recording and play back stop: replay_input_length, at most the
   selected type's frames. */
uint32_t replay_input_end(void);

#ifdef __cplusplus
}
#endif
