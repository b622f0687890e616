// Race laps and times: the player's lap frames and lap times, the race's
// total time, the checkpoints of a lap with their split times and the split
// display that the HUD shows, the best lap, the lap and final-lap voice cues,
// the courses' stored lap counts and records, the place and result words of
// a grand-prix race, and the end of a race.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RACE_LAPS = 10,                /* laps the lap arrays hold */
    LAP_FRAMES_CAP = 65536,        /* a lap's frame counter stops here */
    RACE_TIME_CAP = 599999,        /* 9:59.999, the longest lap or race time */
    SPLIT_DISPLAY_FRAMES = 60,     /* how long a split or lap time is shown */
    FINAL_LAP_CUE = 0x100,         /* bit of RaceVoiceFlags: the final-lap cue is queued */
};

extern int32_t lap_frames[RACE_LAPS];   /* frames per lap */
extern int32_t lap_times[RACE_LAPS];    /* milliseconds per lap; -1 not run */
extern int32_t TotalRaceTime;           /* milliseconds; -1 none */
extern int32_t best_lap_time;           /* the race's best lap, from the course's record */
extern int32_t checkpoint_marks[3];     /* progress marks within a lap */
extern int32_t checkpoint_index;        /* 0-2 the marks, 3 the lap end, 4 a special mark, larger none */
extern int32_t split_times[3];          /* of the current lap */
extern int32_t reference_splits[3];     /* the course record's splits, replaced after a new best lap */

/* What the HUD's split display shows: for `timer` frames (counted down by
   the HUD) the time shown against its reference, under a label (the
   checkpoint's index, +1 in the Japanese layout; after a lap 2, 0 in the
   Japanese layout). */
typedef struct SplitDisplay {
    int32_t timer;
    int32_t label;
    int32_t time;
    int32_t reference;
} SplitDisplay;
extern SplitDisplay split_display;

/* 0 while a lap voice cue is due at the end of this frame's lap timing,
   else -1. */
extern int32_t lap_cue_flag;

/* The place value of a grand-prix race is SelectionState's place byte (1..8
   at the finish; 9 after retiring; 0 after leaving another kind of race),
   its result word SelectionState's panel state (4 cleared, 5 failed). */

/* A course's stored lap count, best lap and splits for a game kind. */
typedef struct CourseLapRecord {
    int32_t laps;
    int32_t best_lap;
    int32_t splits[3];
} CourseLapRecord;

/* The stored record of the current course (CourseIndex, ReverseCourse) for
   game kind 0 (time attack) or 1 (grand prix): the kind's lap count and best
   lap, and the time attack's reference splits. A course outside 0..7 gets 3
   laps and no times. */
CourseLapRecord course_lap_record(int32_t kind);

/* The place in the grand prix's round that a race must reach, 1-based:
   {3, 2, 1, 1} by round / 2, the round limited to 0..7. */
int32_t required_place(int32_t round);

/* Every frame, for the player's car: counts the lap frames and times, the
   laps, the checkpoints and split times, the best lap, and finishes the
   race after the last lap. */
void race_lap_times(car_record *car);

/* Every frame: once a race, when the car has begun its last lap and stands
   in the course's final-lap zone, queues the final-lap voice cue (not on a
   reversed course). */
void race_final_lap_cue(car_record *car);

/* The final sort of the order, the grand prix's round result, then the
   results job (1.23). */
void race_finish(void);

#ifdef __cplusplus
}
#endif
