// ADPCM blocks for tests (see spu_blocks.h).
#include "spu_blocks.h"

#include <stddef.h>

namespace kvspu {

namespace {
// Predictor weights in 64ths: filter 1 adds 60/64 of the newest decoded sample, and filters 2 to 4
// also subtract a share of the one before it.
constexpr int kFilter0[5] = {0, 60, 115, 98, 122};
constexpr int kFilter1[5] = {0, 0, -52, -55, -60};
} // namespace

void EncodeBlock(const Block &b, uint8_t bytes[16]) {
    bytes[0] = static_cast<uint8_t>((b.filter << 4) | b.shift);
    bytes[1] = b.flags;
    // Two nibbles to a byte, the earlier in the low half; the mask keeps a negative one to four
    // bits, so -1 is stored as 15.
    for (int i = 0; i < 14; i++)
        bytes[2 + i] = static_cast<uint8_t>((b.nibbles[2 * i] & 0xF) | ((b.nibbles[2 * i + 1] & 0xF) << 4));
}

// The decoding formulas, written out directly.
void RefDecode(const Block &b, int32_t &s1, int32_t &s2, std::vector<int16_t> &out) {
    int filter = b.filter > 4 ? 4 : b.filter;
    // Shifts 13 to 15 decode like shift 3, a step of 512.
    int ls = b.shift > 12 ? 9 : 12 - b.shift;
    for (int i = 0; i < 28; i++) {
        // Each product is shifted down on its own, rounding towards minus infinity; EncodeSamples
        // must predict in exactly this way.
        int32_t v = b.nibbles[i] * (1 << ls) + ((s1 * kFilter0[filter]) >> 6) + ((s2 * kFilter1[filter]) >> 6);
        if (v > 32767)
            v = 32767;
        if (v < -32768)
            v = -32768;
        out.push_back(static_cast<int16_t>(v));
        s2 = s1;
        s1 = v;
    }
}

// With no prediction every sample is nibble x 4096: 1 gives 4096, -8 gives -32768.
Block ConstBlock(int8_t nibble, uint8_t flags) {
    Block b{0, 0, flags, {}};
    for (auto &n : b.nibbles)
        n = nibble;
    return b;
}

std::vector<Block> EncodeSamples(const std::vector<int16_t> &samples) {
    std::vector<Block> blocks;
    int32_t s1 = 0, s2 = 0;
    for (size_t at = 0; at < samples.size(); at += 28) {
        Block best{};
        int64_t best_error = -1;
        int32_t best_s1 = 0, best_s2 = 0;
        for (int filter = 0; filter < 5; filter++) {
            for (int shift = 0; shift <= 12; shift++) {
                Block b{filter, shift, 0, {}};
                int32_t p1 = s1, p2 = s2;
                int64_t error = 0;
                for (int i = 0; i < 28; i++) {
                    const int32_t target = at + i < samples.size() ? samples[at + i] : 0;
                    const int32_t predicted = ((p1 * kFilter0[filter]) >> 6) + ((p2 * kFilter1[filter]) >> 6);
                    const int32_t unit = 1 << (12 - shift);
                    const int32_t diff = target - predicted;
                    // Division truncates, so half a unit is added away from zero first: with unit
                    // 4096, 6000 becomes 1 and 6144 becomes 2.
                    int32_t n = (diff >= 0 ? diff + unit / 2 : diff - unit / 2) / unit;
                    n = n < -8 ? -8 : (n > 7 ? 7 : n);
                    int32_t v = n * unit + predicted;
                    v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                    b.nibbles[i] = static_cast<int8_t>(n);
                    error += static_cast<int64_t>(v - target) * (v - target);
                    p2 = p1;
                    p1 = v;
                }
                // Strictly less, so a tie keeps the lowest filter, then the lowest shift.
                if (best_error < 0 || error < best_error) {
                    best = b;
                    best_error = error;
                    best_s1 = p1;
                    best_s2 = p2;
                }
            }
        }
        blocks.push_back(best);
        // The next block predicts from the winner's decoded samples, not the input, as the decoder
        // will.
        s1 = best_s1;
        s2 = best_s2;
    }
    return blocks;
}

} // namespace kvspu
