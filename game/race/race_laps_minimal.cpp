// Stand-in for the race's laps and times until they exist: the words the
// race set-up fills, a course record of three laps with no stored times, and
// an end of race that sorts the order once more and enters the results job.
// Delete this file when the laps and times land.
#include "game/core/frame_loop.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"

extern "C" {
int32_t lap_frames[RACE_LAPS];
int32_t lap_times[RACE_LAPS];
int32_t TotalRaceTime;
int32_t best_lap_time;
int32_t checkpoint_marks[3];
int32_t checkpoint_index;
int32_t split_times[3];
int32_t reference_splits[3];
int32_t place_value;

CourseLapRecord course_lap_record(int32_t) { return CourseLapRecord{3, 599999, {599999, 599999, 599999}}; }

void race_finish(void) {
    for (int i = 0; i < 7; ++i) {
        for (int j = 7; j > i; --j) {
            OrderEntry *a = race_order[j - 1], *b = race_order[j];
            if (b->progress > a->progress || (b->progress == a->progress && b->slot == 0)) {
                race_order[j - 1] = b;
                race_order[j] = a;
            }
        }
    }
    job_mode = 1;
    job_state = 23;
    job_arg = 0;
}
}
