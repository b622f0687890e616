// The courses' stored times and lap counts (see the header). Until a save is
// loaded, or the computer drivers' start-up fills the par times, every course
// holds no time.
#include "game/saves/course_records.h"

extern "C" {

#define NO_TIME_ROW {COURSE_NO_TIME, COURSE_NO_TIME}
CourseTimes time_attack_course_times[COURSE_CHOICES] = {
    NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW,
    NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW,
};
CourseTimes grand_prix_course_times[COURSE_CHOICES] = {
    NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW,
    NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW, NO_TIME_ROW,
};
#undef NO_TIME_ROW

#define NO_SPLITS {COURSE_NO_TIME, COURSE_NO_TIME, COURSE_NO_TIME}
int32_t reference_split_rows[COURSE_CHOICES][COURSE_SPLITS] = {
    NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS,
    NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS, NO_SPLITS,
};
#undef NO_SPLITS

// Course 7 is the short course of six laps.
const int8_t course_lap_counts[16] = {
    3, 3, 3, 3, 3, 3, 3, 6,   // time attack
    2, 3, 3, 3, 2, 3, 3, 6,   // grand prix
};

int32_t course_choice_row(int32_t course, int32_t reverse) {
    if (course < 0 || course > 7) return -1;
    return course + (reverse ? 8 : 0);
}

} // extern "C"
