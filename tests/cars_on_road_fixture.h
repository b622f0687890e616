// Small courses and cars for the tests of the cars on the road, their
// bodies and their collisions: a straight ring of segments written case by
// case (heading 0: the along axis is +z and the positive side -x), a car
// data block with chosen dimensions, and the game words these tests change,
// put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game_data.h"

namespace kvroad {

// A segment at (x, z) with heading 0 and the given length; half-widths 50
// (positive) and 40, shoulders 10, kerbs 10 and 8 wide with slopes 64 and
// 32, outer slopes 160 and 80, bank 4, surfaces 5 (positive) and 6.
inline track_segment Segment(int32_t x, int32_t z, int16_t length = 100) {
    track_segment s;
    memset(&s, 0, sizeof s);
    s.x = x;
    s.z = z;
    s.length = length;
    s.half_width_positive = 50;
    s.half_width_negative = 40;
    s.shoulder_positive = 10;
    s.shoulder_negative = 10;
    s.end1_x = -50;
    s.end2_x = 40;
    s.kerb_width_positive = 10;
    s.kerb_width_negative = 8;
    s.kerb_slope_positive = 64;
    s.kerb_slope_negative = 32;
    s.outer_slope_positive = 160;
    s.outer_slope_negative = 80;
    s.cross_slope = 4;
    s.surface_positive = 5;
    s.surface_negative = 6;
    return s;
}

// n segments 100 apart along +z from the origin, segment k at height 100 k.
inline std::vector<track_segment> Straight(int n) {
    std::vector<track_segment> ring;
    for (int k = 0; k < n; ++k) {
        ring.push_back(Segment(0, 100 * k));
        ring.back().height = (int16_t)(100 * k);
    }
    return ring;
}

// The game words the tests set, saved and put back.
struct SavedWords {
    track_segment *segments = track_segments;
    int32_t count = track_segment_count;
    const int16_t *grid = track_grid;
    int32_t lap = lap_length;
    uint16_t kind = GameModeType;
    int16_t reverse = ReverseCourse;
    int32_t region = region_id;
    uint16_t cars = NumCars;
    int32_t slot = current_car_slot;
    const uint8_t *starts = common_record.start_positions;
    CourseTables tables = course_tables;
    car_record *racing[8];
    const uint8_t *specs[4];
    SavedWords() {
        memcpy(racing, race_cars, sizeof racing);
        memcpy(specs, car_spec, sizeof specs);
    }
    ~SavedWords() {
        track_segments = segments;
        track_segment_count = count;
        track_grid = grid;
        lap_length = lap;
        GameModeType = kind;
        ReverseCourse = reverse;
        region_id = region;
        NumCars = cars;
        current_car_slot = slot;
        common_record.start_positions = starts;
        course_tables = tables;
        memcpy(race_cars, racing, sizeof racing);
        memcpy(car_spec, specs, sizeof specs);
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
    }
};

// A car data block of width 20, length 30 and height 40: body height 160,
// half track 50, wheelbase 10, contact offsets (-100, -40), (100, -40),
// (-100, -80), (100, -80); softness as given.
inline const uint8_t *CarData(uint8_t softness = 3) {
    static std::vector<kvdata::Bytes> blocks;
    blocks.push_back(kvdata::CarDataBlock(0, softness, 20, 30, 40));
    return blocks.back().data();
}

inline void UseRing(std::vector<track_segment> &ring) {
    track_segments = ring.data();
    track_segment_count = (int32_t)ring.size();
    int32_t lap = 0;
    for (const track_segment &s : ring) lap += s.length;
    lap_length = lap;
}

// A car at (x, z) in course units, at all three scales, with its four
// contact points on it.
inline void PlaceAt(car_record &car, int32_t x, int32_t z) {
    car.x = x;
    car.z = z;
    car.quarter_x = 4 * x;
    car.quarter_z = 4 * z;
    car.fine_x = 256 * x;
    car.fine_z = 256 * z;
}

} // namespace kvroad
