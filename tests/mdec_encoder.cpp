// The tests' movie-frame encoder (see mdec_encoder.h).
#include "mdec_encoder.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "nubo/mdec.h"
#include "sdk/libpress_vlc.h"

namespace mdec_test {

namespace {

// Zigzag position -> row x 8 + column.
constexpr int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

void Die(const char *what) {
    fprintf(stderr, "mdec_encoder: %s\n", what);
    abort();
}

// Version 2 stores the level as raw 10-bit two's complement. Version 3 stores, in units of 4, the
// difference from the previous block of the same kind: a size code, then that many bits.
void PutDc(BitWriter &w, int block, int dc, int version, int predictor[3]) {
    if (version <= 2) {
        w.Put((uint32_t)dc & 0x3FFu, 10);
        return;
    }
    if (dc % 4 != 0) Die("a version-3 DC level must be a multiple of 4");
    // Cr and Cb have a predictor each; the four Y blocks share the third.
    const int which = block < 2 ? block : 2;
    const int value = dc / 4;
    const int diff = value - predictor[which];
    predictor[which] = value;
    int size = 0;
    while ((abs(diff) >> size) != 0) size++;
    if (size > 8) Die("DC difference out of range");
    const PressDcSizeCode &c = block < 2 ? kPressDcSizeChrominance[size] : kPressDcSizeLuminance[size];
    w.Put(c.bits, c.length);
    // Negative differences are offset so that their top bit is 0: 5 has size 3 and goes out as
    // 101, -5 becomes -5 + 7 = 2, or 010.
    if (size > 0) w.Put((uint32_t)(diff < 0 ? diff + (1 << size) - 1 : diff), size);
}

// A pair in the code table goes out as its code and a sign bit. Other pairs follow the escape code
// as a 6-bit run and a 10-bit level: run 2, level -3 gives 0x0BFD.
void PutAc(BitWriter &w, const RunLevel &rl) {
    const int magnitude = abs(rl.level);
    for (const PressAcCode &c : kPressAcCodes) {
        if (c.run != rl.run || c.level != magnitude) continue;
        w.Put(c.bits, c.length);
        w.Put(rl.level < 0 ? 1 : 0, 1);
        return;
    }
    w.Put(kPressEscapeBits, kPressEscapeLength);
    w.Put((uint32_t)(rl.run << 10) | ((uint32_t)rl.level & 0x3FFu), 16);
}

double C(int k) { return k == 0 ? 1.0 / sqrt(2.0) : 1.0; }

// Direct evaluation of the orthonormal transform, which FloatIdct inverts. A flat block of value m
// gives a DC of 8m and zeros elsewhere.
void ForwardDct(const double in[64], double out[64]) {
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += in[y * 8 + x] * cos((2 * x + 1) * u * M_PI / 16) * cos((2 * y + 1) * v * M_PI / 16);
            out[v * 8 + u] = C(u) * C(v) / 4 * sum;
        }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

Block Quantise(const double samples[64], const uint8_t *quant, int q, int version) {
    double f[64];
    ForwardDct(samples, f);
    Block b;
    // The DC is divided by its table entry alone, without q. The upper limit 510 keeps version 2
    // clear of 0x1FF, its end-of-frame mark. Version 3 rounds to a multiple of 4, as PutDc
    // demands: 300 with a table entry of 2 gives 150 in version 2 and 152 in version 3.
    if (version <= 2)
        b.dc = Clamp((int)lround(f[0] / quant[0]), -512, 510);
    else
        b.dc = Clamp((int)lround(f[0] / quant[0] / 4) * 4, -512, 508);
    int run = 0;
    for (int p = 1; p < 64; ++p) {
        // The table is indexed by zigzag position, the coefficients by row order. With q = 8 and
        // an entry of 16, a coefficient of 160 gives level 10. q must not be 0, as it divides.
        const int level = Clamp((int)lround(f[kZigzag[p]] * 8 / (q * quant[p])), -512, 511);
        if (level == 0) {
            run++;
            continue;
        }
        b.ac.push_back({run, level});
        run = 0;
    }
    // Zeros after the last nonzero level are dropped; the end-of-block code stands for them.
    return b;
}

} // namespace

void BitWriter::Put(uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
        word = word << 1 | ((bits >> i) & 1u);
        // A full word goes out low byte first; a partial one stays in word until more bits or
        // Flush complete it.
        if (++used == 16) {
            bytes.push_back((uint8_t)word);
            bytes.push_back((uint8_t)(word >> 8));
            word = 0;
            used = 0;
        }
    }
}

void BitWriter::Put(const std::string &text) {
    for (char c : text)
        if (c == '0' || c == '1') Put(c == '1' ? 1u : 0u, 1);
}

void BitWriter::Flush() {
    if (used > 0) Put(0, 16 - used);
}

std::vector<uint8_t> Header(uint32_t words, int q, int version) {
    return {(uint8_t)words, (uint8_t)(words >> 8), 0x00, 0x38,
            (uint8_t)q,     (uint8_t)(q >> 8),     (uint8_t)version, (uint8_t)(version >> 8)};
}

// Builds the bitstream and the codes expected from decoding it side by side, so both must see the
// same blocks in the same order.
Frame EncodeBlocks(const std::vector<Block> &blocks, int version, int q, uint32_t extra_words) {
    BitWriter w;
    Frame f;
    // Predictors start at 0 for each frame and carry over from one macroblock to the next.
    int predictor[3] = {0, 0, 0};
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block &b = blocks[i];
        PutDc(w, (int)(i % 6), b.dc, version, predictor);
        // The scale fills the top 6 bits and the DC level the low 10: q = 1 with DC -4 gives
        // 0x07FC.
        f.codes.push_back((uint16_t)((q << 10) | (b.dc & 0x3FF)));
        for (const RunLevel &rl : b.ac) {
            PutAc(w, rl);
            f.codes.push_back((uint16_t)((rl.run << 10) | (rl.level & 0x3FF)));
        }
        w.Put(kPressEndOfBlockBits, kPressEndOfBlockLength);
        f.codes.push_back(MDEC_END_OF_BLOCK);
    }
    w.Put(version <= 2 ? 0x1FFu : 0x3FFu, 10);
    w.Flush();
    // Two codes make a word, rounded up: 13 codes need 7 words, and the resize fills the 14th
    // place with an end-of-block code.
    f.words = (uint32_t)(f.codes.size() + 1) / 2 + extra_words;
    f.codes.resize(f.words * 2, MDEC_END_OF_BLOCK);
    f.bytes = Header(f.words, q, version);
    f.bytes.insert(f.bytes.end(), w.bytes.begin(), w.bytes.end());
    return f;
}

// With a height of 32 a column holds two macroblocks, so macroblock 3 lies at (16, 16).
int MacroblockX(const Image &image, int i) { return i / (image.height / 16) * 16; }
int MacroblockY(const Image &image, int i) { return i % (image.height / 16) * 16; }

std::vector<Block> EncodeImage(const Image &image, int q, int version) {
    MdecTables t;
    MdecGetDefaultTables(&t);
    std::vector<Block> blocks;
    const int count = (image.width / 16) * (image.height / 16);
    for (int m = 0; m < count; ++m) {
        const int x0 = MacroblockX(image, m), y0 = MacroblockY(image, m);
        double y[16][16], cb[8][8] = {}, cr[8][8] = {};
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx) {
                const uint8_t *px = &image.rgb[((size_t)(y0 + yy) * image.width + x0 + xx) * 3];
                const double r = px[0] - 128.0, g = px[1] - 128.0, b = px[2] - 128.0;
                const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                y[yy][xx] = luma;
                // Each chroma sample is the mean of 2 x 2 pixels, summed as four quarters.
                cb[yy / 2][xx / 2] += (b - luma) / 1.772 / 4;
                cr[yy / 2][xx / 2] += (r - luma) / 1.402 / 4;
            }
        double s[64];
        for (int i = 0; i < 64; ++i) s[i] = cr[i / 8][i % 8];
        // Cr must come first, then Cb and the four Y blocks, because EncodeBlocks tells the kinds
        // apart by index modulo 6.
        blocks.push_back(Quantise(s, t.chrominance, q, version));
        for (int i = 0; i < 64; ++i) s[i] = cb[i / 8][i % 8];
        blocks.push_back(Quantise(s, t.chrominance, q, version));
        for (int part = 0; part < 4; ++part) {
            // Bit 0 of part picks the right half and bit 1 the lower half, so part 2 is bottom
            // left.
            const int bx = (part & 1) * 8, by = (part >> 1) * 8;
            for (int i = 0; i < 64; ++i) s[i] = y[by + i / 8][bx + i % 8];
            blocks.push_back(Quantise(s, t.luminance, q, version));
        }
    }
    return blocks;
}

// The scale factors sit inside the sum because they depend on u and v here: a lone DC of 8 gives 1
// in every sample.
void FloatIdct(const double in[64], double out[64]) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u)
                    sum += C(u) * C(v) / 4 * in[v * 8 + u] * cos((2 * x + 1) * u * M_PI / 16) *
                           cos((2 * y + 1) * v * M_PI / 16);
            out[y * 8 + x] = sum;
        }
}

} // namespace mdec_test
