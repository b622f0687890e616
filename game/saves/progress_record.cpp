// The grand prix's record on its way from one race to the next: before each
// race set-up the progress and entry screens move SelectionState on to its
// next level when the last race's place was good enough (or start a new
// record when it holds none) and set the selection words from it. A new
// record has no place yet: the entry screen's step before the first race
// keeps it at level 0, so that a series races its first event.
#include "game/saves/save_data.h"

#include <string.h>

#include "game/core/implementer_data.h"
#include "game/race/course_sections.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/ui/selection_rows.h"

namespace {
constexpr int32_t kEmptyLevel = 255;
constexpr int32_t kNewContinues = 3;
constexpr uint8_t kNoPlaceYet = 9;         // as a retired race's place: the level stays
constexpr int32_t kEntryCopyByte = 0x61;   // of the player's entry record
constexpr int32_t kCourseBits = 32;
} // namespace

extern "C" void advance_progress(void) {
    SelectionRecord &s = SelectionState;
    int32_t level = (uint8_t)s.level;
    if (level != kEmptyLevel) {
        // A level outside the table (a record from a replay or card file
        // that was not checked) stays where it is.
        const bool next = level < PROGRESS_LEVELS && progress_next_level[level] != PROGRESS_LAST;
        if (s.last_place <= required_place(level) && next) level += 1;
    } else {
        init_order_slots();
        memset(SelectionRows, 0, sizeof SelectionRows);
        memset(&s, 0, sizeof s);
        memset(s.places, 0xFF, sizeof s.places);
        memset(s.continues, kNewContinues, sizeof s.continues);
        s.last_place = kNoPlaceYet;
        uint8_t entry[sizeof(EntryRecord)];
        memcpy(entry, &player_entry, sizeof entry);
        s.entry_copy = entry[kEntryCopyByte];
        level = 0;
    }
    s.level = (int8_t)level;
    s.level_class = (uint8_t)(level / 2 < 2 ? level / 2 : 2);
    memcpy(SelectionRows[0], s.rows[0], sizeof SelectionRows[0]);
    SelectedCourseChoice = (int16_t)level;
    SelectedTeamIndex = s.rows[0][0];
    SelectedMakerIndex = s.rows[0][1];
    const int32_t car = s.rows[0][2];
    SelectedCarIndex = (int16_t)car;
    CourseIndex = (int16_t)course_from_index(level);
    if (level < kCourseBits) player_entry.courses_reached |= 1u << level;
    car_variant = (int16_t)(car == 0 ? 0 : car <= 4 ? car - 1 : (car - 5) % 7);
}
