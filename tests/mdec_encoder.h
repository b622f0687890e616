// A small movie-frame encoder for the tests: blocks given as a DC value and
// (run, level) pairs become version-2 or version-3 bitstreams with the
// 8-byte frame header; images become such blocks through colour conversion,
// a float forward DCT, quantisation and zigzag order. Also a float inverse
// DCT to compare the decoder's transform against.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace mdec_test {

struct RunLevel {
    int run;
    int level; // -512..511; pairs outside the code table go out as escapes
};

struct Block {
    int dc; // the signed 10-bit DC level (version 3: a multiple of 4)
    std::vector<RunLevel> ac;
};

// Writes bits most significant first into 16-bit little-endian words.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t word = 0;
    int used = 0;
    void Put(uint32_t bits, int length);
    // Bits written as text ("0100 1"; spaces are skipped).
    void Put(const std::string &text);
    // Fills the last word with zero bits.
    void Flush();
};

struct Frame {
    std::vector<uint8_t> bytes;   // header and bitstream
    std::vector<uint16_t> codes;  // what DecDCTvlc must write after the command word
    uint32_t words = 0;           // N
};

// Encodes blocks (Cr, Cb, Y0..Y3 per macroblock) as a frame of quantisation
// scale q. N is the codes' word count plus extra_words of padding.
Frame EncodeBlocks(const std::vector<Block> &blocks, int version, int q, uint32_t extra_words = 0);

// The 8-byte header for N words, scale q and a version.
std::vector<uint8_t> Header(uint32_t words, int q, int version);

// An image of width x height (multiples of 16) as 8-bit RGB triples, row
// order. Its macroblocks go column by column (top to bottom, then the next
// column), the order a movie frame's slices take.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
std::vector<Block> EncodeImage(const Image &image, int q, int version);

// The macroblock order of EncodeImage: macroblock i covers the 16 x 16
// pixels at (MacroblockX(i), MacroblockY(i)).
int MacroblockX(const Image &image, int i);
int MacroblockY(const Image &image, int i);

// The orthonormal 8 x 8 inverse DCT of coefficients in row order.
void FloatIdct(const double in[64], double out[64]);

} // namespace mdec_test
