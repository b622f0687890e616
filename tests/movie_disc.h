// A synthetic stream file for the movie player's end-to-end tests: a movie
// of synthetic frames (tests/movie_stream.h) written as data sectors of
// "\Q9.STR;1", interleaved with XA audio sectors of a constant stereo tone,
// laid out as the drive streams a movie: each frame in a window of a fixed
// number of sectors (its own sectors first, empty data sectors after them),
// every 8th sector of the stream an audio sector (37,800 Hz stereo at double
// speed takes one sector in eight).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "movie_stream.h"

namespace movie_test {

struct StreamLayout {
    int lead = 16;              // audio and empty sectors before the movie
    int per_frame = 6;          // sectors a frame's window takes
    int tail = 1200;            // sectors after the last frame's window
    int16_t tone = 8192;        // the audio sectors' level, left and right
};

// The stream file with `frames` at offset layout.lead.
kvdisc::IsoFile MovieStreamFile(const std::vector<MovieFrame> &frames, const StreamLayout &layout);

// Writes "movie.bin" and "movie.cue" into folder: a European game disc with
// the default game data and the stream file; returns the CUE path and the
// stream file's first sector through q9.
std::string WriteMovieDisc(const std::string &folder, const std::vector<MovieFrame> &frames,
                           const StreamLayout &layout, int32_t *q9);

// The index entry of a movie at the stream's lead whose length gives
// `frames` frames (six sectors a frame, less 20).
inline uint32_t MovieLength(int frames) { return (uint32_t)(frames + 20) * 6; }

// True when stream sector s (from the file's start) is an audio sector.
inline bool AudioSlot(int s) { return s % 8 == 7; }

} // namespace movie_test
