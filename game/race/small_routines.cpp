// Small routines of the race engine and the game (see the header).
#include "game/race/small_routines.h"

#include "game/race/course.h"
#include "nubo/libcomb.h"

extern "C" int32_t dbg_printf(const char *, ...) { return 1; }

extern "C" void psx_add_comb(void) { AddCOMB(); }

extern "C" int32_t car_direction(const car_record *car) {
    if (!track_segments || car->segment < 0 || car->segment >= track_segment_count) return 0;
    return ((track_segments[car->segment].heading + car->yaw - 1024) & 4095) > 2048;
}
