// Synthetic movies for the movie player's tests: frames of flat-shaded
// pictures made with the test encoder and split into stream sectors (a
// 32-byte header: sector index at 4, sector count at 6, frame number at 8,
// width at 16, height at 18; then 2,016 bytes of the frame's bitstream).
#pragma once

#include <stdint.h>

#include <vector>

#include "mdec_encoder.h"

namespace movie_test {

enum { kHeaderBytes = 32, kBodyBytes = 2016, kSectorBytes = kHeaderBytes + kBodyBytes };

struct MovieFrame {
    uint32_t number = 0;
    int width = 320, height = 240;
    mdec_test::Image image;                // what was encoded
    std::vector<uint8_t> bitstream;        // the frame's header and bitstream
    std::vector<std::vector<uint8_t>> sectors; // kSectorBytes each
};

// Frame `number` of a movie: a picture of width x height whose colours follow
// the frame number (four pictures in turn).
mdec_test::Image FramePicture(uint32_t number, int width, int height);
// The frame: its picture encoded at scale 1 as version 2, split into sectors.
MovieFrame MakeFrame(uint32_t number, int width = 320, int height = 240);
// Splits a bitstream into stream sectors with the given header fields.
std::vector<std::vector<uint8_t>> SplitSectors(const std::vector<uint8_t> &bitstream, uint32_t number, int width,
                                               int height);

} // namespace movie_test
