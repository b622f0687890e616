// The complete generated game disc of the end-to-end runs: the default game
// data (tests/game_data.h) with, beside it, the files that a player's way
// through the game reads beyond the screens the default data serves. Each
// file is the smallest content that the game's checks accept. Written as a
// CUE sheet with its track file for either release, at test time; the
// game_disc_tool writes it into a folder for runs by hand.
#pragma once

#include <stdint.h>

#include <string>

#include "game_data.h"

namespace kvdata {

// The wording of help text i of the menus' message blocks ('\n' breaks
// the line).
std::string HelpWording(int32_t i);
// The course at every course place: the compact circle of the whole-game
// runs (the default here, which every test's run asks for), or the
// full-size courses of the disc a player gets from game_disc_tool, each
// place its own, whose lengths, lap records and the cars' speeds agree with
// the course cards (see tests/test_course.h, "Scale"). The tests race whole
// races many times on the compact course: races on the full-size ones last
// five to ten times as long.
enum CourseSize { COMPACT_COURSE, FULL_SIZE_COURSE };
// The parameter record of the drivable car that every car file holds.
Bytes DrivableParameters();
// The computer drivers' file that the disc holds for the grand prix's race
// on a course (0 to 7; course 7's is the last event's): easy drivers, whose
// laps of the course take longer than a clean lap of the player's car (on
// the full-size courses, whose drivers are the place's own, some 1.2
// times as long); the last event's slower still.
Bytes WholeDiscDrivers(CourseSize size, int32_t course);
// The whole game's data for a release.
GameData WholeGameData(int32_t release, CourseSize size = COMPACT_COURSE);
// Writes "<name>.bin" and "<name>.cue" of the release's whole data into
// folder; returns the CUE path.
std::string WriteWholeGameDisc(const std::string &folder, int32_t release, const std::string &name,
                               CourseSize size = COMPACT_COURSE);

} // namespace kvdata
