// Generated race files of the default game data (tests/game_data.h): what a
// race load reads beyond the sound banks that the screens' data already
// holds. Every course's place holds the generated test course
// (tests/test_course.h), the computer drivers' files one set of drivers,
// and the grid of the attract race finds its cars' reduced packages. The
// complete disc of the end-to-end runs builds on these.
#pragma once

#include <stdint.h>

#include "game_data.h"

namespace kvdata {

enum : int32_t {
    RACE_COURSES = 8,             // courses 0..7 race on their own scenes
    CPU_DATA_FIRST = 30,          // group 2: the computer drivers' files of every kind, course and variant
    CPU_DATA_LAST = 123,
    CPU_DRIVER_RECORDS = 11,
};

// Eleven easy computer drivers that drive the test course: top speeds 350
// up by 10, four gears shifting under them, the same power and gear bounds.
Bytes RaceDrivers();
// The same drivers from another first top speed.
Bytes RaceDrivers(int16_t top_speed);
// The reduced car package of the attract race's grid: no gears, a small
// model block, five lamps (the second and fifth lit), a page whose pixels
// count up.
Bytes ReducedCarPackage();
// The same package with another parameter record (CarParameterRecord).
Bytes ReducedCarPackage(const Bytes &parameters);
// Puts the race files into a pack: the test course as courses 0..7 (course
// 7's data with its fireworks), the drivers in files 30..123 of group 2,
// and the reduced packages of each team with its maker (team 0 -> maker 1,
// 1 -> 3, 2 -> 2, 3 -> 0), cars 0..19.
void AddRaceData(Pack &pack, int32_t release);

} // namespace kvdata
