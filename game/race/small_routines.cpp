// Small routines of the race engine and the game (see the header).
#include "game/race/small_routines.h"

#include "game/race/course.h"
#include "game/ui/selection_rows.h"
#include "nubo/libcomb.h"
#include "nubo/nubo_log.h"

extern "C" int32_t dbg_printf(const char *, ...) { return 1; }

extern "C" void psx_add_comb(void) { AddCOMB(); }

extern "C" int32_t car_direction(const car_record *car) {
    // A segment number outside the course answers 0 before the table is read, unlike the flyer's
    // lookups, which wrap the number round the ring.
    if (!track_segments || car->segment < 0 || car->segment >= track_segment_count) return 0;
    // Heading plus yaw from 1024 to 3072 gives 0, anything outside gives 1: a sum of 2048 becomes
    // 1024, while 0 wraps to 3072.
    return ((track_segments[car->segment].heading + car->yaw - 1024) & 4095) > 2048;
}

extern "C" int32_t car_sound_set(int32_t n) {
    if (n < 0 || n >= SELECTION_ROWS) {
        NUBO_LOGW("selection row %d does not exist; engine sound set 0", (int)n);
        return 0;
    }
    const uint8_t *row = SelectionRows[n];
    const int32_t team = row[0], maker = row[1], car = row[2];
    if (car != 39) return car == 19 ? maker + 4 : maker;
    return maker == 0 && team == 2 ? 8 : 0;
}
