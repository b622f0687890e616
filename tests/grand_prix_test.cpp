// The grand prix's bookkeeping on hand-set records: the place of a race
// (timed wins at the first levels, a retire kept), what a finished grand
// prix adds (cars won, result slots, news bits, the garage's placeholders,
// the series counter, the team flags), the opponents' band and car for the
// next race with the series choice, and the record's step to its next level;
// records from replay or card files with values out of range never index
// past a table.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/course_sections.h"
#include "game/race/grand_prix.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/saves/save_data.h"
#include "game/ui/main_menu.h"
#include "game/ui/selection_rows.h"

namespace {

int32_t param_record[120];  // a car parameter record; words 16 and 17 the win frame counts

struct GrandPrixTest : ::testing::Test {
    SelectionRecord &s = SelectionState;
    void SetUp() override {
        video_60hz = 1;
        region_id = 0;
        memset(&s, 0, sizeof s);
        memset(&player_entry, 0, sizeof player_entry);
        memset(SelectionRows, 0, sizeof SelectionRows);
        unlock_news = 0;
        memset(param_record, 0, sizeof param_record);
        param_record[16] = 3000;  // 100,000 ms at 60 Hz (even levels)
        param_record[17] = 600;   // 20,000 ms (odd levels)
        car_spec_table[0] = (const uint8_t *)param_record;
        TotalRaceTime = 0;
        for (int16_t i = 0; i < 8; ++i) {
            order_slots[i] = {0, (int16_t)(7 - i), 0};
            race_order[i] = &order_slots[i];
        }
        for (int i = 0; i < 9; ++i) garage_list[i] = {-1, 0, 0};
    }
    void TearDown() override { car_spec_table[0] = nullptr; }
    // Puts the player's car (race slot 0) at index i of the race order.
    void PlayerAt(int i) {
        for (int16_t k = 0, other = 1; k < 8; ++k) race_order[k]->slot = k == i ? 0 : other++;
    }
    void Row(int j, int team, int maker, int car) {
        s.rows[j][0] = (uint8_t)team;
        s.rows[j][1] = (uint8_t)maker;
        s.rows[j][2] = (uint8_t)car;
        s.rows[j][3] = 1;
    }
};

TEST_F(GrandPrixTest, PlaceOfARace) {
    const struct {
        const char *what;
        int level, index, total, last_before;
        int want_place, want_last;  // -1: byte L untouched
    } cases[] = {
        {"eighth of eight", 4, 7, 300000, 0, 8, 8},
        {"a win faster than the car's frame count", 2, 0, 99999, 0, 0, 0},
        {"a win just as fast", 2, 0, 100000, 0, 1, 1},
        {"an odd level reads the second count", 3, 0, 99999, 0, 1, 1},
        {"an odd level faster than it", 3, 0, 19999, 0, 0, 0},
        {"later levels are not timed", 5, 0, 1, 0, 1, 1},
        {"second", 0, 1, 50000, 0, 2, 2},
        {"a retire is kept in byte 25", 1, 3, 50000, 9, 4, 9},
        {"a level outside 0-15 stores nothing", 200, 0, 50000, 5, -1, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        memset(s.places, 0xAA, sizeof s.places);
        s.level = (int8_t)c.level;
        s.last_place = (uint8_t)c.last_before;
        TotalRaceTime = c.total;
        PlayerAt(c.index);
        const SelectionRecord before = s;
        record_race_place();
        if (c.want_place >= 0) {
            EXPECT_EQ(s.places[c.level], c.want_place);
        } else {
            EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
        }
        EXPECT_EQ(s.last_place, c.want_last);
    }
    // No car of slot 0 in the order: nothing.
    s.level = 1;
    for (OrderEntry *e : race_order) e->slot = 3;
    s.places[1] = 0x55;
    record_race_place();
    EXPECT_EQ(s.places[1], 0x55);
}

TEST_F(GrandPrixTest, CarsWonAndTheirNews) {
    Row(0, 1, 2, 18);
    Row(1, 0, 3, 5);
    Row(2, 3, 0, 31);
    Row(3, 2, 2, 39);  // car 39: no progress bit (only bits 0-31 exist, 0-19 count)
    player_entry.progress[4 * 1 + 2] = 1u << 18;
    player_entry.progress[3] = 1u << 5;
    player_entry.progress[12] = 1u << 31;
    player_entry.flags = 1;
    gp_record_progress();
    EXPECT_EQ(unlock_news & 1, 0) << "every car already won";
    EXPECT_EQ(memcmp(player_entry.results[3], s.rows[0], 4), 0);
    EXPECT_EQ(memcmp(player_entry.results[0], s.rows[1], 4), 0);
    EXPECT_EQ(memcmp(player_entry.results[2], s.rows[3], 4), 0);
    EXPECT_EQ(player_entry.courses_reached, 1u << 8);

    player_entry.progress[3] = 0;
    gp_record_progress();
    EXPECT_EQ(unlock_news & 1, 1) << "a new car";
    EXPECT_EQ(player_entry.progress[3], 1u << 5);
}

TEST_F(GrandPrixTest, FirstFinishAndSeriesCounter) {
    const struct {
        int series, count;
        int want;  // the counter byte of the series; -1 none written
    } cases[] = {{4, 0, 1}, {4, 98, 99}, {4, 99, 99}, {11, 7, 8}, {12, 7, -1}, {255, 7, -1}};
    for (const auto &c : cases) {
        SetUp();
        memset(player_entry.series_counters, 0xEE, sizeof player_entry.series_counters);
        s.series = (uint8_t)c.series;
        s.series_count = (uint8_t)c.count;
        gp_record_progress();
        if (c.want >= 0) {
            EXPECT_EQ(player_entry.series_counters[c.series], c.want) << c.series << " " << c.count;
        }
        for (int i = 0; i < 12; ++i) {
            if (i != c.series) {
                EXPECT_EQ(player_entry.series_counters[i], 0xEE) << c.series;
            }
        }
    }
    EXPECT_EQ(unlock_news & 2, 2) << "the first finish";
    unlock_news = 0;
    gp_record_progress();
    EXPECT_EQ(unlock_news & 2, 0) << "not the second";
    EXPECT_EQ(player_entry.flags & 1, 1u);
}

TEST_F(GrandPrixTest, TeamFlagForTwelveContinuesWithCar18) {
    const struct {
        int c4, c5, c6, c7, car, flag_before;
        bool want_flag, want_news;
    } cases[] = {
        {3, 3, 3, 3, 18, 0, true, true},
        {3, 3, 3, 3, 18, 1, true, false},   // already set: nothing new
        {3, 3, 3, 2, 18, 0, false, false},  // 11
        {3, 3, 3, 3, 17, 0, false, false},
        {6, 6, 0, 0, 18, 0, true, true},    // any four that add up to 12
    };
    for (const auto &c : cases) {
        SetUp();
        s.continues[0] = 3;  // the first four levels' counters do not count
        s.continues[4] = (int8_t)c.c4;
        s.continues[5] = (int8_t)c.c5;
        s.continues[6] = (int8_t)c.c6;
        s.continues[7] = (int8_t)c.c7;
        Row(0, 2, 1, c.car);
        player_entry.team_flags[2] = (uint8_t)c.flag_before;
        gp_record_progress();
        EXPECT_EQ(player_entry.team_flags[2] == 1, c.want_flag) << c.c7 << " " << c.car;
        EXPECT_EQ((unlock_news & 4) != 0, c.want_news) << c.c7 << " " << c.car;
        EXPECT_EQ(player_entry.team_flags[0] + player_entry.team_flags[1] + player_entry.team_flags[3], 0);
    }
    // A team outside 0-3 (a replay's record) sets nothing.
    SetUp();
    memset(s.continues + 4, 3, 4);
    Row(0, 7, 1, 18);
    gp_record_progress();
    EXPECT_EQ(unlock_news & 4, 0);
}

TEST_F(GrandPrixTest, GaragePlaceholdersGetTheGrandPrixCars) {
    Row(0, 0, 0, 18);  // code 18
    Row(1, 1, 2, 3);   // code 243
    Row(2, 2, 1, 7);   // code 367
    Row(3, 3, 3, 10);  // code 610
    const int16_t list[9] = {39, 5, 79, 119, 200, 300, -1, -1, -1};
    for (int i = 0; i < 9; ++i) garage_list[i] = {list[i], 4, 2};
    gp_record_progress();
    const int16_t want[9] = {243, 5, 367, 610, 200, 300, -1, -1, -1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(garage_list[i].code, want[i]) << i;
    EXPECT_EQ(garage_list[0].option, 0);
    EXPECT_EQ(garage_list[0].car_class, 0) << "the placeholder's second word cleared";
    EXPECT_EQ(garage_list[1].option, 4);

    // A car the garage holds already (also as its variant, car + 20) is skipped.
    SetUp();
    Row(0, 0, 0, 18);
    Row(1, 1, 2, 3);
    Row(2, 2, 1, 7);
    Row(3, 3, 3, 10);
    const int16_t held[9] = {39, 263, 79, 119, 159, 199, -1, -1, -1};  // 263: code 243's variant
    for (int i = 0; i < 9; ++i) garage_list[i] = {held[i], 0, 0};
    gp_record_progress();
    const int16_t want2[9] = {367, 263, 610, 18, 159, 199, -1, -1, -1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(garage_list[i].code, want2[i]) << i;
}

TEST_F(GrandPrixTest, OpponentClass) {
    const struct {
        const char *what;
        int level;
        uint8_t places[4];
        int band_before, car;
        int want_band, want_car;
    } cases[] = {
        {"level 1, places 1 and 1: d = 5 + 10", 1, {1, 1}, 0, 10, 0, 14},
        {"level 1, places 2 and 3: d = 4 + 2", 1, {2, 3}, 0, 10, 3, 11},
        {"level 2 after band 4: the zero row", 2, {0, 1, 1}, 4, 10, 4, 10},
        {"level 2 after band 0: d = 10 + 4", 2, {0, 1, 1}, 0, 10, 1, 16},
        {"level 3, a second and a perfect win: d = 4 + 15", 3, {0, 0, 1, 0}, 1, 3, 0, 10},
        {"level 3, places 8 and 8: d = 0", 3, {0, 0, 8, 8}, 2, 3, 3, 7},
        {"level 4: c + 7 within 15", 4, {}, 0, 8, 1, 15},
        {"level 4: c + 7 past 15", 4, {}, 0, 9, 0, 16},
        {"level 1 with places 40: no points", 1, {40, 40}, 0, 10, 3, 11},
        {"level 3 after band 9: no threshold row", 3, {0, 0, 1, 1}, 9, 10, 4, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        s.level = (int8_t)c.level;
        memcpy(s.places, c.places, sizeof c.places);
        s.opponent_band = (uint8_t)c.band_before;
        s.level_class = 1;
        Row(0, 2, 3, c.car);
        choose_opponent_class();
        EXPECT_EQ(s.opponent_band, c.want_band);
        EXPECT_EQ(s.rows[0][2], c.want_car);
        EXPECT_EQ(s.rows[2][2], c.car) << "the old row kept at class 1's place";
        EXPECT_EQ(s.rows[2][0], 2);
        EXPECT_EQ(memcmp(SelectionRows[0], s.rows[0], 4), 0);
        for (int r = 1; r < 8; ++r) EXPECT_EQ(SelectionRows[r][2], c.want_car) << r;
    }
}

TEST_F(GrandPrixTest, OpponentClassLeavesLevelZeroAndEmptyRecords) {
    for (int level : {0, -1}) {
        SetUp();
        s.level = (int8_t)level;
        Row(0, 1, 1, 5);
        SelectionRows[3][2] = 33;
        const SelectionRecord before = s;
        choose_opponent_class();
        EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
        EXPECT_EQ(SelectionRows[3][2], 33);
    }
}

TEST_F(GrandPrixTest, SeriesChoiceAtLevelSix) {
    const struct {
        int team, maker, car;
        int want_series, want_count;
    } cases[] = {
        {1, 2, 11, 2, 0},   // c' = 18: class table entry 2 x 1 + 2 / 2 = 3
        {0, 2, 11, 5, 0},   // entry 1
        {2, 3, 11, 8, 0},   // entry 5
        {3, 1, 11, 4, 0},   // entry 6
        {1, 2, 5, 1, 42},   // c' = 12: series 1 and the entry's copy
    };
    for (const auto &c : cases) {
        SetUp();
        s.level = 6;
        s.entry_copy = 42;
        s.series_count = 0;
        Row(0, c.team, c.maker, c.car);
        choose_opponent_class();
        EXPECT_EQ(s.series, c.want_series) << c.team << " " << c.maker;
        EXPECT_EQ(s.series_count, c.want_count) << c.team << " " << c.maker;
    }
    // The choice runs at level 6 only.
    SetUp();
    s.level = 5;
    s.series = 7;
    Row(0, 1, 2, 11);
    choose_opponent_class();
    EXPECT_EQ(s.series, 7);
}

TEST_F(GrandPrixTest, NewRecordAtLevelZero) {
    memset(&s, 0x33, sizeof s);
    s.level = SELECTION_EMPTY;
    memset(SelectionRows, 0x21, sizeof SelectionRows);
    player_entry.series_counters[1] = 42;  // byte 0x61
    player_entry.courses_reached = 0x100;
    for (OrderEntry &e : order_slots) e = {77, 5, 0};
    advance_progress();
    EXPECT_EQ(s.level, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.places[i], 0xFF);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.continues[i], 3);
    EXPECT_EQ(s.entry_copy, 42);
    EXPECT_EQ(s.last_place, 9) << "no place yet";
    EXPECT_EQ(s.level_class, 0);
    EXPECT_EQ(s.opponent_band, 0);
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(SelectionRows[r][k], 0);
    for (int16_t i = 0; i < 8; ++i) {
        EXPECT_EQ(order_slots[i].progress, 0);
        EXPECT_EQ(order_slots[i].slot, i);
    }
    EXPECT_EQ(SelectedCourseChoice, 0);
    EXPECT_EQ(CourseIndex, 0);
    EXPECT_EQ(ReverseCourse, 0);
    EXPECT_EQ(player_entry.courses_reached, 0x101u);
    EXPECT_EQ(car_variant, 0);
}

TEST_F(GrandPrixTest, NextLevelOnlyWithAPlaceWithinTheLimit) {
    // The required place by level: 3 at levels 0-1, 2 at 2-3, 1 from 4 on.
    const struct {
        int level, last_place, want;
    } cases[] = {
        {0, 3, 1}, {0, 4, 0}, {1, 3, 2}, {2, 2, 3}, {2, 3, 2}, {3, 0, 4}, {4, 1, 5},
        {4, 2, 4}, {6, 1, 7}, {7, 1, 7}, {7, 0, 7}, {9, 1, 9}, {100, 1, 100},
    };
    for (const auto &c : cases) {
        SetUp();
        s.level = (int8_t)c.level;
        s.last_place = (uint8_t)c.last_place;
        Row(0, 3, 1, 12);
        advance_progress();
        EXPECT_EQ(s.level, c.want) << c.level << " place " << c.last_place;
        if (c.want < 16) {
            EXPECT_EQ(SelectedCourseChoice, c.want);
            EXPECT_EQ(s.level_class, c.want / 2 > 2 ? 2 : c.want / 2);
        }
        if (c.want < 32) {
            EXPECT_EQ(player_entry.courses_reached, 1u << c.want);
        } else {
            EXPECT_EQ(player_entry.courses_reached, 0u) << "no bit past 31";
        }
        EXPECT_EQ(SelectedTeamIndex, 3);
        EXPECT_EQ(SelectedMakerIndex, 1);
        EXPECT_EQ(SelectedCarIndex, 12);
        EXPECT_EQ(memcmp(SelectionRows[0], s.rows[0], 4), 0);
    }
    // Course choice 6 is course 5 (the course order 0, 4, 2, 1, 6, 3, 5, 7);
    // choice 9 is course 4 reversed.
    SetUp();
    s.level = 5;
    s.last_place = 1;
    advance_progress();
    EXPECT_EQ(CourseIndex, 5);
    EXPECT_EQ(ReverseCourse, 0);
    s.level = 9;
    advance_progress();
    EXPECT_EQ(CourseIndex, 4);
    EXPECT_EQ(ReverseCourse, 1);
}

// A series as the game steps it: the grand prix's menu empties the record
// ("no place yet"), starts it afresh, and the entry screen before each race
// steps it on. Every level is raced in turn from level 0, on its own course.
// The opponents' class is chosen at the notices that ask a question (after
// levels 1, 3 and 6), up to level 3 by the points of the last two places,
// both raced: two wins at levels 0 and 1 are band 0, four cars up.
TEST_F(GrandPrixTest, ASeriesRacesEveryLevelFromItsFirst) {
    s.level = SELECTION_EMPTY;
    s.last_place = 9;
    advance_progress();                      // the grand prix's menu
    Row(0, 1, 0, 3);                         // the team, maker and car chosen
    std::vector<int> raced, courses;
    for (int race = 0; race < 8; ++race) {
        advance_progress();                  // the entry screen
        raced.push_back(s.level);
        courses.push_back(CourseIndex);
        // The race: won, not against the clock; its finish sets the place.
        PlayerAt(0);
        TotalRaceTime = 200000;
        s.last_place = 1;
        record_race_place();
        if (s.level == 1 || s.level == 3 || s.level == 6) {
            SCOPED_TRACE(s.level);
            if (s.level <= 3)
                for (int level : {s.level - 1, (int)s.level}) {
                    EXPECT_LE(s.places[level], 8) << "level " << level << " not raced";
                    EXPECT_LT(4 * level + s.places[level], 24) << "a place outside the points";
                }
            const int car = s.rows[0][2];
            choose_opponent_class();
            if (s.level == 1) {
                EXPECT_EQ(s.opponent_band, 0) << "two wins: 5 + 10 points";
                EXPECT_EQ(s.rows[0][2], car + 4);
            }
        }
    }
    EXPECT_EQ(raced, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    std::vector<int> want;
    for (int level = 0; level < 8; ++level) want.push_back(course_from_index(level));
    EXPECT_EQ(courses, want);
    for (int level = 0; level < 8; ++level) EXPECT_EQ(s.places[level], 1) << level;
}

TEST_F(GrandPrixTest, CarVariantWord) {
    const int cases[][2] = {{0, 0}, {1, 0}, {4, 3}, {5, 0}, {11, 6}, {12, 0}, {18, 6}, {39, 6}};
    for (const auto &c : cases) {
        SetUp();
        s.level = 1;
        s.last_place = 9;
        Row(0, 0, 0, c[0]);
        advance_progress();
        EXPECT_EQ(car_variant, c[1]) << "car " << c[0];
    }
}

} // namespace
