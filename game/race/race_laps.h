// Race laps and times: the player's lap frames and lap times, the race's
// total time, the checkpoints of a lap with their split times, the best lap,
// the place value, the courses' stored lap counts and records, and the end
// of a race.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { RACE_LAPS = 10 }; /* laps the lap arrays hold */

extern int32_t lap_frames[RACE_LAPS];   /* frames per lap */
extern int32_t lap_times[RACE_LAPS];    /* milliseconds per lap; -1 not run */
extern int32_t TotalRaceTime;           /* milliseconds; -1 none */
extern int32_t best_lap_time;           /* the race's best lap, from the course's record */
extern int32_t checkpoint_marks[3];     /* progress marks within a lap */
extern int32_t checkpoint_index;        /* 0-2 the marks, 3 the lap end, larger none */
extern int32_t split_times[3];          /* of the current lap */
extern int32_t reference_splits[3];     /* the course record's splits */
extern int32_t place_value;             /* 1-based; 9 after retiring from a grand-prix race */

/* A course's stored lap count, best lap and splits for a game kind. */
typedef struct CourseLapRecord {
    int32_t laps;
    int32_t best_lap;
    int32_t splits[3];
} CourseLapRecord;

/* The stored record of the current course for game kind 0 (time attack),
   1 (grand prix) or 6 (extra trial). */
CourseLapRecord course_lap_record(int32_t kind);

/* The final sort of the order, the grand prix's round result, then the
   results job (1.23). */
void race_finish(void);

#ifdef __cplusplus
}
#endif
