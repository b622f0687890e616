// Sound-processor ADPCM blocks for tests: a block written out nibble by
// nibble, its 16 bytes, stored in sound RAM, and a reference decoder of the
// decoding formulas.
#pragma once

#include <stdint.h>

#include <vector>

#include "nubo/nubo_spu.h"

namespace kvspu {

struct Block {
    int filter; // raw 0..7
    int shift;  // raw 0..15
    uint8_t flags; // bit 0 end, bit 1 repeat, bit 2 loop start
    int8_t nibbles[28]; // -8..7
};

// The block's 16 bytes.
void EncodeBlock(const Block &b, uint8_t out[16]);
inline void StoreBlock(uint32_t address, const Block &b) {
    uint8_t bytes[16];
    EncodeBlock(b, bytes);
    Nubo_SpuWriteRam(address, bytes, 16);
}
// Decodes one block after the samples s1 (newest) and s2, appending 28 samples.
void RefDecode(const Block &b, int32_t &s1, int32_t &s2, std::vector<int16_t> &out);
// Filter 0, shift 0, every nibble the same.
Block ConstBlock(int8_t nibble, uint8_t flags);
// Blocks that carry `samples` (28 a block, the last block padded with
// silence) as an encoder would write them: for each block the filter and
// shift whose decoded block lies nearest the samples, the nibbles rounded
// against the decoder's own prediction. No flags are set.
std::vector<Block> EncodeSamples(const std::vector<int16_t> &samples);

} // namespace kvspu
