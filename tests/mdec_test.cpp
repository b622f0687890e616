// The emulated motion decoder on the audio clock (NUBO_AUDIO_CLOCK=video),
// where output timing is exact: dequantisation and the block rules, the
// inverse transform against a float model, colour and monochrome output,
// the command errors, the status word, resets and the output completion.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mdec_encoder.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/mdec.h"

namespace {

// Commands: decode (bits 31-29 = 1) with depth, signed and bit-15 flags.
constexpr uint32_t kMono4 = 0x20000000u;
constexpr uint32_t kMono8 = 0x28000000u;
constexpr uint32_t kColour24 = 0x30000000u;
constexpr uint32_t kColour15 = 0x38000000u;
constexpr uint32_t kSigned = 1u << 26;
constexpr uint32_t kBit15 = 1u << 25;
constexpr uint16_t kEnd = 0xFE00;

// One sample of the audio clock is 22.7 microseconds.
constexpr uint64_t kSampleUs = 23;

int g_done_calls;
uint64_t g_done_at;
void OutputDone(int32_t) {
    g_done_calls++;
    g_done_at = Nubo_KernelNowUs();
}
int g_input_calls;
void InputDone(int32_t) { g_input_calls++; }

// A decode command word with its codes packed two a word, low half first.
std::vector<uint32_t> Command(uint32_t command, const std::vector<uint16_t> &codes) {
    std::vector<uint16_t> c = codes;
    if (c.size() % 2) c.push_back(kEnd);
    std::vector<uint32_t> w(1 + c.size() / 2);
    w[0] = command | (uint32_t)(c.size() / 2);
    for (size_t i = 0; i < c.size(); i += 2) w[1 + i / 2] = c[i] | (uint32_t)c[i + 1] << 16;
    return w;
}

void Send(const std::vector<uint32_t> &w) { MdecWriteCommand(w.data(), (int32_t)w.size() - 1); }

std::vector<uint8_t> Read(size_t bytes) {
    std::vector<uint32_t> words(bytes / 4);
    MdecReadOutput(words.data(), (int32_t)words.size());
    std::vector<uint8_t> out(bytes);
    memcpy(out.data(), words.data(), bytes);
    return out;
}

// A quantisation command for the luminance table alone (bit 0 clear).
void SetLuminance(const uint8_t table[64]) {
    std::vector<uint32_t> w(17, 0);
    w[0] = 0x40000000u;
    memcpy(&w[1], table, 64);
    Send(w);
}

void SetScale(const int16_t scale[64]) {
    std::vector<uint32_t> w(33, 0);
    w[0] = 0x60000000u;
    memcpy(&w[1], scale, 128);
    Send(w);
}

// The default scale table with every entry halved: each pass gives half,
// the whole transform a quarter of the orthonormal one.
void SetHalfScale() {
    MdecTables t;
    MdecGetDefaultTables(&t);
    for (int16_t &s : t.scale) s = (int16_t)(s >> 1);
    SetScale(t.scale);
}

// One block at 8-bit signed depth: its 64 samples in row order.
std::vector<int> DecodeBlock(const std::vector<uint16_t> &codes) {
    Send(Command(kMono8 | kSigned, codes));
    EXPECT_EQ(MdecError(), 0);
    std::vector<uint8_t> b = Read(64);
    return std::vector<int>(b.begin(), b.end());
}

int S8(int v) { return (int8_t)(uint8_t)v; }

class Mdec : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        MdecReset(0);
        DMACallback(0, InputDone);
        DMACallback(1, OutputDone);
        g_done_calls = 0;
        g_input_calls = 0;
    }
    void TearDown() override {
        DMACallback(0, nullptr);
        DMACallback(1, nullptr);
        MdecReset(0);
    }
};

TEST_F(Mdec, DefaultTables) {
    MdecTables t;
    MdecGetDefaultTables(&t);
    // Row 0: 32768 / sqrt(2) = 23170.48; row 1: 32768 cos((2j + 1) pi / 16);
    // row 4: +-23170.48, floored.
    const uint16_t row0 = 0x5a82;
    const uint16_t row1[8] = {0x7d8a, 0x6a6d, 0x471c, 0x18f8, 0xe707, 0xb8e3, 0x9592, 0x8275};
    const uint16_t row4[8] = {0x5a82, 0xa57d, 0xa57d, 0x5a82, 0x5a82, 0xa57d, 0xa57d, 0x5a82};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ((uint16_t)t.scale[j], row0) << j;
        EXPECT_EQ((uint16_t)t.scale[8 + j], row1[j]) << j;
        EXPECT_EQ((uint16_t)t.scale[32 + j], row4[j]) << j;
    }
    struct Entry {
        int at, value;
    };
    for (const Entry &e : {Entry{0, 2}, Entry{1, 16}, Entry{3, 19}, Entry{12, 26}, Entry{28, 34}, Entry{43, 38},
                           Entry{54, 48}, Entry{60, 58}, Entry{61, 69}, Entry{63, 83}}) {
        EXPECT_EQ(t.luminance[e.at], e.value) << e.at;
        EXPECT_EQ(t.chrominance[e.at], e.value) << e.at;
    }
    MdecTables now;
    MdecGetTables(&now);
    EXPECT_EQ(memcmp(&now, &t, sizeof t), 0);
}

// Coefficients land where they should: each case's codes against the
// coefficients worked out by hand, through the float model (a quarter of it
// with the halved scale table) within 1.
TEST_F(Mdec, DequantisationAndPositions) {
    struct Coef {
        int at, value;
    };
    struct Case {
        const char *what;
        uint8_t dc_quant;
        std::vector<uint16_t> codes;
        std::vector<Coef> coefs;
    };
    const Case cases[] = {
        // q = 0: level x 2 at natural positions (6 + 1 + 1 = 8 is row 1, column 0).
        {"q0 natural", 2, {0x0064, 0x03CE, 0x181E, kEnd}, {{0, 200}, {1, -100}, {8, 60}}},
        // DC = level x T[0]: -512 x 2.
        {"dc -512", 2, {0x0600, kEnd}, {{0, -1024}}},
        // 511 x 3 = 1,533 clamps to 1,023.
        {"dc clamp", 3, {0x05FF, kEnd}, {{0, 1023}}},
        // q = 8: zigzag 2 (natural 8) gets (8 x 10 x 16 + 4) >> 3 = 160,
        // zigzag 3 (natural 16) gets (8 x -3 x 19 + 4) >> 3 = -57.
        {"ac zigzag", 2, {0x2000, 0x040A, 0x03FD, kEnd}, {{8, 160}, {16, -57}}},
        // q = 63, level 511 at zigzag 1 (T = 16): 515,092 >> 3 clamps to
        // 1,023; level -512 at zigzag 5 (T = 19, natural 2): -612,860 >> 3
        // clamps to -1,024.
        {"ac clamp", 2, {0xFC00, 0x01FF, 0x0E00, kEnd}, {{1, 1023}, {2, -1024}}},
    };
    SetHalfScale();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t quant[64];
        MdecTables defaults;
        MdecGetDefaultTables(&defaults);
        memcpy(quant, defaults.luminance, 64);
        quant[0] = c.dc_quant;
        SetLuminance(quant);
        std::vector<int> got = DecodeBlock(c.codes);
        double in[64] = {}, want[64];
        for (const Coef &k : c.coefs) in[k.at] = k.value;
        mdec_test::FloatIdct(in, want);
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(S8(got[i]), want[i] / 4, 1.0) << i;
    }
    // The clamp case by hand: h(x) = (1448 x + 4095) >> 13 twice gives 32
    // from 1,023 (48 from an unclamped 1,533).
    uint8_t quant[64];
    MdecTables defaults;
    MdecGetDefaultTables(&defaults);
    memcpy(quant, defaults.luminance, 64);
    quant[0] = 3;
    SetLuminance(quant);
    EXPECT_EQ(S8(DecodeBlock({0x05FF, kEnd})[27]), 32);
}

TEST_F(Mdec, BlockEnds) {
    // q = 0, three blocks: the first ends at position 63 without an end code;
    // in the second a run past 63 is consumed and ends it; the third follows
    // padding.
    const std::vector<uint16_t> codes = {
        0x0000, (62 << 10) | 4,                  // position 63 = 8
        0x0000, (10 << 10) | 1, (60 << 10) | 7,  // position 11 = 2; the 7 goes nowhere
        0x0000,                                  // DC 0 alone ...
        kEnd,   kEnd, kEnd,                      // ... ends, then padding
        0x0010, kEnd,                            // DC 16 x 2 = 32: 4 everywhere
    };
    Send(Command(kMono8 | kSigned, codes));
    ASSERT_EQ(MdecError(), 0);
    std::vector<uint8_t> out = Read(4 * 64);
    ASSERT_EQ(MdecError(), 0);
    double in[64] = {}, want[64];
    in[63] = 8;
    mdec_test::FloatIdct(in, want);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(S8(out[i]), want[i], 1.0) << i;
    in[63] = 0;
    in[11] = 2;
    mdec_test::FloatIdct(in, want);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(S8(out[64 + i]), want[i], 1.0) << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[128 + i], 0) << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[192 + i], 4) << i;
    // Nothing more was made.
    uint32_t word;
    MdecReadOutput(&word, 1);
    EXPECT_EQ(MdecError(), -1);
}

TEST_F(Mdec, TransformMatchesTheFloatModel) {
    // Random sparse blocks (q = 0, natural positions) whose pictures stay in
    // -128..127: the integer transform within 1 of the float one, rounded.
    uint32_t seed = 93;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFFu;
    };
    int tested = 0;
    while (tested < 3000) {
        double in[64] = {}, want[64];
        std::vector<uint16_t> codes;
        const int dc = (int)(next() % 401) - 200;
        in[0] = dc * 2;
        codes.push_back((uint16_t)(dc & 0x3FF));
        int p = 0;
        const int count = (int)(next() % 12);
        for (int i = 0; i < count; ++i) {
            const int run = (int)(next() % 8);
            if (p + run + 1 > 63) break;
            p += run + 1;
            const int level = (int)(next() % 121) - 60;
            in[p] = level * 2;
            codes.push_back((uint16_t)(run << 10 | (level & 0x3FF)));
        }
        codes.push_back(kEnd);
        mdec_test::FloatIdct(in, want);
        bool in_range = true;
        for (double v : want) in_range = in_range && v > -127 && v < 126;
        if (!in_range) continue;
        std::vector<int> got = DecodeBlock(codes);
        for (int i = 0; i < 64; ++i)
            ASSERT_LE(abs(S8(got[i]) - (int)lround(want[i])), 1) << "block " << tested << " at " << i << ": " << want[i];
        tested++;
    }
}

TEST_F(Mdec, HandWorkedSamples) {
    // DC 724 (q = 0, level 362): the first pass gives (724 x 2896 + 4095)
    // >> 13 = 256; the second 256 x 2896 + 4095 = 745,471, one short of
    // 91 x 8,192: every sample 90.
    for (int v : DecodeBlock({0x016A, kEnd})) ASSERT_EQ(v, 90);
    // DC 1,022 and horizontal frequency 1 at 1,022: the first pass gives 361
    // in rows 0 and 1; the second (361 (2896 + S[1][j] >> 3) + 4095) >> 13
    // = 305, 278, 228, 163, 92, 27, -22, -49. 305 and 278 wrap to -207 and
    // -234 and clamp to -128; 228 and 163 clamp to 127.
    std::vector<int> got = DecodeBlock({0x01FF, 0x01FF, kEnd});
    const int row[8] = {-128, -128, 127, 127, 92, 27, -22, -49};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(S8(got[y * 8 + x]), row[x]) << y << "," << x;
}

TEST_F(Mdec, MonochromeDepths) {
    // Horizontal frequency 1 at 400 (q = 0, level 200): every row is
    // 69, 59, 39, 14, -14, -39, -59, -69 (worked through both passes).
    const std::vector<uint16_t> codes = {0x0000, 0x00C8, kEnd};
    struct Case {
        uint32_t command;
        size_t bytes;
        std::vector<uint8_t> row;
    };
    const Case cases[] = {
        {kMono8 | kSigned, 64, {0x45, 0x3B, 0x27, 0x0E, 0xF2, 0xD9, 0xC5, 0xBB}},
        {kMono8, 64, {0xC5, 0xBB, 0xA7, 0x8E, 0x72, 0x59, 0x45, 0x3B}},
        // Pixel 2i's top nibble low, pixel 2i + 1's high.
        {kMono4 | kSigned, 32, {0x34, 0x02, 0xDF, 0xBC}},
        {kMono4, 32, {0xBC, 0x8A, 0x57, 0x34}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Send(Command(c.command, codes));
        std::vector<uint8_t> out = Read(c.bytes);
        ASSERT_EQ(MdecError(), 0);
        for (size_t i = 0; i < c.bytes; ++i) EXPECT_EQ(out[i], c.row[i % c.row.size()]) << i;
    }
}

TEST_F(Mdec, ColourSpots) {
    // Grey macroblock: Cr = Cb = 0; Y0..Y3 from DC 1,016, 0, -1,024, 992
    // give 127, 0, -128, 124 (the default transform of a DC v is g(g(v)),
    // g(x) = (2896 x + 4095) >> 13).
    const std::vector<uint16_t> grey = {0x0000, kEnd, 0x0000, kEnd, 0x01FC, kEnd,
                                        0x0000, kEnd, 0x0200, kEnd, 0x01F0, kEnd};
    struct Case {
        uint32_t command;
        uint32_t top_left, top_right, bottom_left, bottom_right;
    };
    const Case cases[] = {
        // 15-bit: 127 + 128 = 255 and 124 + 128 = 252 are above 251: 31;
        // 128 gives (128 + 4) >> 3 = 16; 0 gives 0.
        {kColour15, 0x7FFF, 0x4210, 0x0000, 0x7FFF},
        // Signed: bit 4 of each component inverted.
        {kColour15 | kSigned, 0x3DEF, 0x0000, 0x4210, 0x3DEF},
        {kColour15 | kBit15, 0xFFFF, 0xC210, 0x8000, 0xFFFF},
        // 24-bit: bytes R, G, B; unsigned adds 128.
        {kColour24, 0xFFFFFF, 0x808080, 0x000000, 0xFCFCFC},
        {kColour24 | kSigned, 0x7F7F7F, 0x000000, 0x808080, 0x7C7C7C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Send(Command(c.command, grey));
        const bool wide = (c.command & kColour15) == kColour24;
        const size_t size = wide ? 3 : 2;
        std::vector<uint8_t> out = Read(wide ? 768 : 512);
        ASSERT_EQ(MdecError(), 0);
        auto pixel = [&](int x, int y) {
            const uint8_t *p = &out[(y * 16 + x) * size];
            return wide ? (uint32_t)p[0] << 16 | p[1] << 8 | p[2] : (uint32_t)(p[0] | p[1] << 8);
        };
        EXPECT_EQ(pixel(0, 0), c.top_left);
        EXPECT_EQ(pixel(7, 7), c.top_left);
        EXPECT_EQ(pixel(8, 0), c.top_right);
        EXPECT_EQ(pixel(0, 8), c.bottom_left);
        EXPECT_EQ(pixel(8, 8), c.bottom_right);
        EXPECT_EQ(pixel(15, 15), c.bottom_right);
    }
}

TEST_F(Mdec, ColourConversion) {
    // Chroma samples from DC-only blocks: g(g(v)) of DC 320, -320, 128 and
    // 80 is 40, -40, 16 and 10.
    struct Case {
        const char *what;
        uint8_t luminance_dc; // T[0] of the luminance table
        std::vector<uint16_t> codes;
        uint8_t top_left[3], bottom_right[3]; // unsigned 24-bit
    };
    const Case cases[] = {
        // Cr 40, Cb -40 on Y 0: R = (359 x 40 + 128) >> 8 = 56, G = -((183 x 40
        // - 88 x 40 + 127) >> 8) = -15, B = (454 x -40 + 128) >> 8 = -71; on
        // Y 127 (Y3), R clamps to 127, G = 112, B = 56.
        {"red and yellow", 2,
         {0x00A0, kEnd, 0x0360, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x01FC, kEnd},
         {184, 113, 57}, {255, 240, 184}},
        // Cb 16: 88 x 16 + 127 = 1,535 gives G = -5; B = (454 x 16 + 128) >> 8 = 28.
        {"green rounding", 2,
         {0x0000, kEnd, 0x0040, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd},
         {128, 123, 156}, {128, 123, 156}},
        // q = 1 and a luminance table with T[0] = 8: Cr level 40 x 2 (the
        // chrominance table) = 80 gives 10, Y0 level 10 x 8 = 80 gives 10:
        // R = 10 + 14, G = 10 - 7, B = 10; Y3 is 0.
        {"two tables", 8,
         {0x0428, kEnd, 0x0400, kEnd, 0x040A, kEnd, 0x0400, kEnd, 0x0400, kEnd, 0x0400, kEnd},
         {152, 131, 138}, {142, 121, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MdecTables t;
        MdecGetDefaultTables(&t);
        t.luminance[0] = c.luminance_dc;
        SetLuminance(t.luminance);
        Send(Command(kColour24, c.codes));
        std::vector<uint8_t> out = Read(768);
        ASSERT_EQ(MdecError(), 0);
        const uint8_t *br = &out[(15 * 16 + 15) * 3];
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i], c.top_left[i]) << i;
            EXPECT_EQ(br[i], c.bottom_right[i]) << i;
        }
    }
}

TEST_F(Mdec, BadCommands) {
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        int32_t count;
        int32_t error;
    };
    std::vector<uint32_t> tables(33, 0x10101010u);
    auto with = [&](uint32_t command) {
        std::vector<uint32_t> w = tables;
        w[0] = command;
        return w;
    };
    const Case cases[] = {
        {"null", {}, 0, -1},
        {"negative count", {0x30000000u}, -1, -1},
        {"both tables short", with(0x40000001u), 31, -1},
        {"both tables", with(0x40000001u), 32, 0},
        {"luminance short", with(0x40000000u), 15, -1},
        {"luminance", with(0x40000000u), 16, 0},
        {"scale short", with(0x60000000u), 31, -1},
        {"scale", with(0x60000000u), 32, 0},
        {"decode short", with(0x30000003u), 2, -1},
        {"decode of nothing", with(0x30000000u), 0, 0},
        {"command 0", {0x00000000u}, 0, 0},
        {"command 7", {0xE0000000u}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_input_calls = 0;
        MdecWriteCommand(c.words.empty() ? nullptr : c.words.data(), c.count);
        EXPECT_EQ(MdecError(), c.error);
        EXPECT_EQ(g_input_calls, c.error == 0 ? 1 : 0);
        MdecReset(0);
    }
    // A short table command leaves the tables as they were.
    MdecWriteCommand(with(0x40000001u).data(), 31);
    MdecTables now, defaults;
    MdecGetTables(&now);
    MdecGetDefaultTables(&defaults);
    EXPECT_EQ(memcmp(&now, &defaults, sizeof now), 0);
}

TEST_F(Mdec, BadData) {
    const std::vector<uint16_t> macroblock = {0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd,
                                              0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd};
    // Two macroblocks and the Cr block of a third: the third is cut.
    std::vector<uint16_t> codes = macroblock;
    codes.insert(codes.end(), macroblock.begin(), macroblock.end());
    codes.push_back(0x0010);
    codes.push_back(kEnd);
    Send(Command(kColour24, codes));
    EXPECT_EQ(MdecError(), -1);
    EXPECT_EQ(g_input_calls, 0);
    std::vector<uint8_t> out = Read(2 * 768);
    for (uint8_t b : out) ASSERT_EQ(b, 0x80);
    std::vector<uint32_t> more(1);
    MdecReadOutput(more.data(), 1);
    EXPECT_EQ(MdecError(), -1);
    // A read error stops further reads until the next command.
    MdecReset(1);
    Send(Command(kColour24, macroblock));
    Read(760);
    MdecReadOutput(more.data(), 3); // 8 bytes are left
    EXPECT_EQ(MdecError(), -1);
    MdecReadOutput(more.data(), 1);
    EXPECT_EQ(MdecError(), -1);
    // A monochrome block whose data ends before its end.
    Send(Command(kMono8, {0x0010, 0x0001}));
    EXPECT_EQ(MdecError(), -1);
    // Bad reads: null, negative, and a count of 0 that does nothing.
    Send(Command(kMono8, {0x0010, kEnd}));
    MdecReadOutput(more.data(), 0);
    EXPECT_EQ(MdecError(), 0);
    MdecReadOutput(nullptr, 1);
    EXPECT_EQ(MdecError(), -1);
    Send(Command(kMono8, {0x0010, kEnd}));
    MdecReadOutput(more.data(), -1);
    EXPECT_EQ(MdecError(), -1);
    EXPECT_EQ(g_done_calls, 0);
}

TEST_F(Mdec, StatusWord) {
    EXPECT_EQ(MdecStatus(), 0x8004FFFFu);
    // 24-bit, signed, bit 15: command bits 28-25 = 1011 go to bits 26-23.
    std::vector<uint16_t> codes = {0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd, 0x0000, kEnd};
    Send(Command(kColour24 | kSigned | kBit15, codes));
    EXPECT_EQ(MdecStatus(), 0x2D84FFFFu);
    Read(768);
    EXPECT_EQ(MdecStatus(), 0x8584FFFFu);
}

struct Timing {
    uint32_t command;
    int units;      // macroblocks (colour) or blocks (monochrome)
    size_t unit;    // bytes
};

// Decodes `units` DC-only units and returns the decode time.
uint64_t DecodeUnits(uint32_t command, int units) {
    std::vector<uint16_t> codes;
    const int blocks = (command & kColour24) == kColour24 ? 6 : 1;
    for (int i = 0; i < units * blocks; ++i) {
        codes.push_back(0x0000);
        codes.push_back(kEnd);
    }
    const uint64_t t0 = Nubo_KernelNowUs();
    Send(Command(command, codes));
    EXPECT_EQ(MdecError(), 0);
    return t0;
}

TEST_F(Mdec, OutputIsDuePerUnitHandedOut) {
    const Timing timings[] = {{kColour24, 3, 768}, {kColour15, 3, 512}, {kMono8, 5, 64}, {kMono4, 5, 32}};
    for (const Timing &t : timings) {
        SCOPED_TRACE(t.command);
        g_done_calls = 0;
        const uint64_t t0 = DecodeUnits(t.command, t.units);
        struct Step {
            size_t bytes; // read now
            uint64_t due; // from the decode, in microseconds
        };
        // Two whole units end on a boundary: 202; then part of the third: 303.
        for (const Step &s : {Step{2 * t.unit, 202}, Step{t.unit / 2, 303}}) {
            const int before = g_done_calls;
            Read(s.bytes);
            ASSERT_EQ(MdecError(), 0);
            EXPECT_EQ(g_done_calls, before) << "not before its time";
            EXPECT_EQ(MdecStatus() >> 31, 0u);
            EXPECT_EQ(MdecWaitOutput(), 0);
            EXPECT_EQ(g_done_calls, before + 1);
            EXPECT_NEAR((double)(g_done_at - t0), (double)s.due, (double)kSampleUs);
            EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), (double)s.due, (double)kSampleUs);
        }
        // Nothing pending: the wait returns at once.
        const uint64_t now = Nubo_KernelNowUs();
        EXPECT_EQ(MdecWaitOutput(), 0);
        EXPECT_EQ(Nubo_KernelNowUs(), now);
        Read(t.unit / 2);
    }
}

TEST_F(Mdec, CompletionRunsFromTheClock) {
    const uint64_t t0 = DecodeUnits(kColour24, 2);
    Read(768);
    EXPECT_EQ(g_done_calls, 0);
    Nubo_AudioClockAdvance(80);
    EXPECT_EQ(g_done_calls, 0);
    Nubo_AudioClockAdvance(60);
    EXPECT_EQ(g_done_calls, 1);
    EXPECT_NEAR((double)(g_done_at - t0), 101.0, (double)kSampleUs);
    // A read whose time has passed completes at once.
    Nubo_AudioClockAdvance(1000);
    Read(768);
    EXPECT_EQ(g_done_calls, 2);
    // A new read replaces a pending completion.
    DecodeUnits(kColour24, 2);
    Read(384);
    Read(768);
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_EQ(g_done_calls, 3);
}

TEST_F(Mdec, Resets) {
    uint8_t quant[64];
    memset(quant, 7, sizeof quant);
    SetLuminance(quant);
    MdecTables custom;
    MdecGetTables(&custom);
    ASSERT_EQ(custom.luminance[0], 7);

    // Option 2 sets the error word and keeps the tables and the completion.
    const uint64_t t0 = DecodeUnits(kColour24, 1);
    Read(768);
    MdecReset(2);
    EXPECT_EQ(MdecError(), -1);
    MdecTables now;
    MdecGetTables(&now);
    EXPECT_EQ(memcmp(&now, &custom, sizeof now), 0);
    EXPECT_EQ(MdecWaitOutput(), -1);
    EXPECT_EQ(g_done_calls, 1);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), 101.0, (double)kSampleUs);

    // Option 1 cancels the completion and clears the state, keeping the tables.
    DecodeUnits(kColour24, 1);
    Read(384);
    MdecReset(1);
    EXPECT_EQ(MdecError(), 0);
    EXPECT_EQ(MdecStatus(), 0x8004FFFFu);
    const uint64_t now_us = Nubo_KernelNowUs();
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_EQ(Nubo_KernelNowUs(), now_us);
    Nubo_AudioClockAdvance(1000);
    EXPECT_EQ(g_done_calls, 1);
    MdecGetTables(&now);
    EXPECT_EQ(memcmp(&now, &custom, sizeof now), 0);

    // Option 0 loads the defaults.
    MdecReset(0);
    MdecTables defaults;
    MdecGetTables(&now);
    MdecGetDefaultTables(&defaults);
    EXPECT_EQ(memcmp(&now, &defaults, sizeof now), 0);
}

TEST_F(Mdec, LargeOutputGrows) {
    // 300 macroblocks of 768 bytes: far past the first 4,096-byte buffer.
    const uint64_t t0 = DecodeUnits(kColour24 | kSigned, 300);
    std::vector<uint8_t> out = Read(300 * 768);
    ASSERT_EQ(MdecError(), 0);
    for (uint8_t b : out) ASSERT_EQ(b, 0);
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), 30300.0, (double)kSampleUs);
}

} // namespace
