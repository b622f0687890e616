// The grand prix's bookkeeping between its races (see the header): the
// place of each race, what a finished grand prix adds to the player's entry
// record and garage, and the opponents' band and car for the next race.
// SelectionState also arrives from replay and card files, so every table
// read here is read only inside its entries.
#include "game/race/grand_prix.h"

#include <string.h>

#include "game/core/game_words.h"
#include "game/race/car_record.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/saves/number_format.h"
#include "game/saves/save_data.h"
#include "game/ui/main_menu.h"
#include "game/ui/selection_rows.h"

namespace {

constexpr int32_t kLevels = 16;
constexpr int32_t kTimedLevels = 4;        // a win at levels 0..3 is measured against the car's times
constexpr int32_t kPlaceholderCar = 39;
constexpr int32_t kCarsPerMaker = 20;      // the garage counts a car and its variant (car + 20) as one
constexpr int32_t kSeriesCounters = 12;
constexpr int32_t kCounterMax = 99;
constexpr int32_t kGrandPrixCourseBit = 8;
constexpr int32_t kSeriesCar = 18;
constexpr int32_t kSeriesLevel = 6;
constexpr uint8_t kLastPlaceRetired = 8;   // byte 25 above this (9: retired) is kept

// The point of a place per level, and the thresholds of the bands (row 0
// for level 1, then one row per band of the race before).
constexpr uint8_t kPoints[24] = {5, 5, 4, 3, 10, 10, 3, 2, 12, 4, 2, 1, 15, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int8_t kThresholds[24] = {15, 14, 7, 6, 27, 17, 13, 4, 27, 17, 13, 4,
                                    27, 17, 13, 4, 27, 17, 13, 4, 0,  0,  0, 0};
// The series of the car 18 by team and maker.
constexpr uint8_t kClassTable[8] = {7, 5, 0, 2, 3, 8, 4, 6};

int32_t Points(int32_t i) { return i >= 0 && i < 24 ? kPoints[i] : 0; }
int32_t Threshold(int32_t i) { return i >= 0 && i < 24 ? kThresholds[i] : 0; }

// The frame-count words of a car's parameter record that a grand-prix win
// at levels 0..3 must beat (the first for even levels, the second for odd
// ones). The parameter record format we read does not place them; words 16
// and 17 are this program's place, and the test car packages put them there.
constexpr int32_t kWinFramesWord = 16;

int32_t WinFrames(int32_t level) {
    const uint8_t *record = car_spec_table[0];
    if (!record) return 0;
    int32_t f;
    memcpy(&f, record + 4 * (kWinFramesWord + level % 2), sizeof f);
    return f;
}

// The row's car won: bit (car) of progress word (4 x team + maker).
void MarkWon(const uint8_t *row) {
    if (row[0] < 4 && row[1] < 4 && row[2] < 32) player_entry.progress[4 * row[0] + row[1]] |= 1u << row[2];
}

uint32_t TeamFlagBits() {
    uint32_t bits = 0;
    for (int32_t t = 0; t < 4; ++t)
        if (player_entry.team_flags[t]) bits |= 1u << t;
    return bits;
}

// The placeholders among the first eight garage entries get the grand prix's
// cars that the garage does not hold yet: the saved rows, then the player's.
void FillGaragePlaceholders(const SelectionRecord &s) {
    const uint8_t *candidates[4] = {s.rows[1], s.rows[2], s.rows[3], s.rows[0]};
    int32_t used = 0;
    for (int32_t e = 0; e < 8 && used < 4; ++e) {
        uint8_t row[4] = {};
        unpack_car_code(row, garage_list[e].code);
        if (row[2] != kPlaceholderCar) continue;
        int32_t m = 0;
        for (; used < 4; ++used) {
            m = pack_car_code(candidates[used]);
            bool held = false;
            for (int32_t k = 0; k < 8 && !held; ++k) {
                uint8_t other[4] = {};
                unpack_car_code(other, garage_list[k].code);
                other[2] = (uint8_t)(other[2] % kCarsPerMaker);
                held = pack_car_code(other) == m;
            }
            if (!held) break;
        }
        if (used == 4) break;
        garage_list[e].code = (int16_t)m;
        garage_list[e].option = 0;
        garage_list[e].car_class = 0;
    }
}

} // namespace

extern "C" {

void record_race_place(void) {
    SelectionRecord &s = SelectionState;
    const int32_t level = (uint8_t)s.level;
    if (level >= kLevels) return;
    int32_t place = -1;
    for (int32_t i = 0; i < 8 && place < 0; ++i)
        if (race_order[i] && race_order[i]->slot == 0) place = i + 1;
    if (place < 0) return;
    if (level < kTimedLevels && place == 1 && frames_to_ms(WinFrames(level), 0) > TotalRaceTime) place = 0;
    s.places[level] = (uint8_t)place;
    if (s.last_place <= kLastPlaceRetired) s.last_place = s.places[level];
}

void gp_record_progress(void) {
    SelectionRecord &s = SelectionState;
    EntryRecord &e = player_entry;
    // 1: the four rows' cars are won; they go into the result slots.
    const int32_t before = count_progress_bits();
    for (const uint8_t(&row)[4] : s.rows) MarkWon(row);
    memcpy(e.results[3], s.rows[0], 4);
    memcpy(e.results[0], s.rows[1], 4);
    memcpy(e.results[1], s.rows[2], 4);
    memcpy(e.results[2], s.rows[3], 4);
    if (count_progress_bits() > before) unlock_news |= 1;
    // 2: the garage's placeholders.
    FillGaragePlaceholders(s);
    // 3: the grand prix's course bit, the series counter, the first-finish flag.
    e.courses_reached |= 1u << kGrandPrixCourseBit;
    if (s.series < kSeriesCounters)
        e.series_counters[s.series] = (uint8_t)(s.series_count < kCounterMax ? s.series_count + 1 : s.series_count);
    if (!(e.flags & 1)) unlock_news |= 2;
    e.flags |= 1;
    // 4: every continue of the last four levels kept, with the car 18: the team's flag.
    const int32_t kept = s.continues[4] + s.continues[5] + s.continues[6] + s.continues[7];
    if (kept == 12 && s.rows[0][2] == kSeriesCar && s.rows[0][0] < 4) {
        const uint32_t old_bits = TeamFlagBits();
        e.team_flags[s.rows[0][0]] = 1;
        if (TeamFlagBits() != old_bits) unlock_news |= 4;
    }
}

void choose_opponent_class(void) {
    SelectionRecord &s = SelectionState;
    const int32_t level = s.level;
    if (level < 1) return;
    const int32_t c = s.rows[0][2];
    int32_t band = 0, next = c;
    if (level > 3) {
        band = c + 7 <= 15 ? 1 : 0;
        next = c + 7;
    } else {
        const int32_t d = Points(4 * level + s.places[level]) + Points(4 * (level - 1) + s.places[level - 1]);
        const int32_t row = level == 1 ? 0 : 4 + 4 * s.opponent_band;
        const int32_t t0 = Threshold(row), t1 = Threshold(row + 1), t2 = Threshold(row + 2), t3 = Threshold(row + 3);
        if (t1 < d && d <= t0)
            band = 0;
        else if (t2 < d && d <= t1)
            band = 1;
        else if (t3 < d && d <= t2)
            band = 2;
        else if (d <= t3)
            band = 3;
        else
            band = 4;
        next = band == 4 ? c : (level == 1 ? c + 4 - band : c + 7 - band);
    }
    s.opponent_band = (uint8_t)band;
    if (s.level_class <= 2) memcpy(s.rows[1 + s.level_class], s.rows[0], 4);
    s.rows[0][2] = (uint8_t)next;
    memcpy(SelectionRows[0], s.rows[0], 4);
    if (level == kSeriesLevel) {
        if (next == kSeriesCar) {
            const int32_t i = 2 * s.rows[0][0] + s.rows[0][1] / 2;
            const int32_t k = i < 8 ? kClassTable[i] : 9;
            if (k > 8) {
                s.series = 8;
            } else {
                s.series = (uint8_t)k;
                if (k == 1) s.series_count = s.entry_copy;
            }
        } else {
            s.series = 1;
            s.series_count = s.entry_copy;
        }
    }
    for (int32_t r = 1; r < SELECTION_ROWS; ++r) SelectionRows[r][2] = (uint8_t)next;
}

} // extern "C"
