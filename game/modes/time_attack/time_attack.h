// The time attack module's own entries beyond its jobs (game/core/job_table.h)
// and the entries the game core calls (game/modes/modes.h): the car screen's
// set-up, the race's best lap and the insertion of a time into the course
// records.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ranks that a race's best lap and total time take in their record tables:
   0..4 a place in the table, TA_RANK_NONE no record, TA_RANK_LEFT the race
   was left through the pause panel. */
enum {
    TA_RANK_NONE = 5,
    TA_RANK_LEFT = 6,
    TA_RECORD_LAP = 0,      /* time_attack_insert_record kinds */
    TA_RECORD_TOTAL = 1,
};

/* The car screen's car display, when the course screen hands over. */
void time_attack_car_panel(void);
/* The fastest of the player's stored laps (at most six, up to the first
   that was not run), also written as the player car's best-lap field (0
   when there is none); returns its lap index, or -1 when no lap was run. */
int32_t time_attack_best_lap(void);
/* Enters `time` (ms) into the best-lap (kind 0) or total-time (kind 1)
   table of the course and direction raced, under the entry name and the car
   of selection row 0; returns the rank taken, 0..4, or TA_RANK_NONE when it
   made no record (or the course or direction lies outside the tables). */
int32_t time_attack_insert_record(int32_t kind, int32_t time);

#ifdef __cplusplus
}
#endif
