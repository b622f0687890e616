// The courses' stored times that a race reads at its start and writes at its
// end, kept by the save data: per course choice (courses 0..7 forward, then
// the same courses reversed) the time-attack and grand-prix rows (total time
// and best lap) and the time attack's reference split times, one per
// checkpoint of a lap; and the courses' lap counts.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_CHOICES = 16,       /* 8 courses, forward then reversed */
    COURSE_SPLITS = 3,         /* checkpoints of a lap */
    COURSE_NO_TIME = 599999,   /* 9:59.999, the longest time the race keeps */
};

/* A course's stored total time and best lap, in milliseconds. */
typedef struct CourseTimes {
    int32_t total;
    int32_t best_lap;
} CourseTimes;

extern CourseTimes time_attack_course_times[COURSE_CHOICES];
extern CourseTimes grand_prix_course_times[COURSE_CHOICES];
/* The time attack's reference split times in milliseconds (the save data's
   reference split rows). */
extern int32_t reference_split_rows[COURSE_CHOICES][COURSE_SPLITS];

/* Laps of a race by course number 0..7: the time attack's at 0..7, the
   grand prix's at 8..15. */
extern const int8_t course_lap_counts[16];

/* The row of a course: course + 8 for a reversed course; -1 for a course
   outside 0..7. */
int32_t course_choice_row(int32_t course, int32_t reverse);

#ifdef __cplusplus
}
#endif
