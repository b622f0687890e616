// The complete generated game disc with the opening movie in its stream file
// "\Q9.STR;1". The game's fixed stream index puts the movie some 167,000
// sectors (about 390 MB of track file) into the stream, so the track file is
// written sparsely: the volume, then a seek to the movie's sectors; what lies
// between is a hole that reads as zero sectors and takes no room on the disk.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "movie_stream.h"

namespace kvdata {

// The opening movie's place in the stream file as the game's index has it:
// its first sector and its length in sectors, per release.
constexpr int32_t kOpeningMovieSector = 167224;
int32_t OpeningMovieSectors(int32_t release);

// Writes "<name>.bin" and "<name>.cue" of the release's whole data with the
// stream file holding `frames` as the opening movie (each frame in a window
// of the release's sectors a frame, after a lead of 16 sectors); returns the
// CUE path. The track file ends where the movie's indexed length ends.
std::string WriteWholeGameDiscWithMovie(const std::string &folder, int32_t release, const std::string &name,
                                        const std::vector<movie_test::MovieFrame> &frames);

} // namespace kvdata
