// ADPCM blocks for tests (see spu_blocks.h).
#include "spu_blocks.h"

namespace kvspu {

namespace {
constexpr int kFilter0[5] = {0, 60, 115, 98, 122};
constexpr int kFilter1[5] = {0, 0, -52, -55, -60};
} // namespace

void EncodeBlock(const Block &b, uint8_t bytes[16]) {
    bytes[0] = static_cast<uint8_t>((b.filter << 4) | b.shift);
    bytes[1] = b.flags;
    for (int i = 0; i < 14; i++)
        bytes[2 + i] = static_cast<uint8_t>((b.nibbles[2 * i] & 0xF) | ((b.nibbles[2 * i + 1] & 0xF) << 4));
}

// The decoding formulas, written out directly.
void RefDecode(const Block &b, int32_t &s1, int32_t &s2, std::vector<int16_t> &out) {
    int filter = b.filter > 4 ? 4 : b.filter;
    int ls = b.shift > 12 ? 9 : 12 - b.shift;
    for (int i = 0; i < 28; i++) {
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

Block ConstBlock(int8_t nibble, uint8_t flags) {
    Block b{0, 0, flags, {}};
    for (auto &n : b.nibbles)
        n = nibble;
    return b;
}

} // namespace kvspu
