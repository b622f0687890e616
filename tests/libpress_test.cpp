// The movie decoding library on the audio clock: frame bitstreams assembled
// by hand against the code tables, round trips through the test encoder,
// the bounded twin on cut and oversized frames, resumption at the output
// limit, DecDCTin's modes, the reset, environment and sync calls, and a
// frame decoded slice by slice through the output callback.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mdec_encoder.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/mdec.h"
#include "sdk/libpress.h"

namespace {

using mdec_test::BitWriter;
using mdec_test::Block;
using mdec_test::Frame;

constexpr uint16_t kEnd = 0xFE00;

std::vector<std::string> g_printed;
int Capture(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_printed.push_back(line);
    return 1;
}

// A frame: the header, then the bits written as text.
std::vector<uint8_t> HandFrame(uint32_t words, int q, int version, const std::vector<std::string> &bits) {
    BitWriter w;
    for (const std::string &b : bits) w.Put(b);
    w.Flush();
    std::vector<uint8_t> f = mdec_test::Header(words, q, version);
    f.insert(f.end(), w.bytes.begin(), w.bytes.end());
    return f;
}

// The 16-bit codes after the command word.
std::vector<uint16_t> Codes(const std::vector<uint32_t> &out, size_t count) {
    std::vector<uint16_t> c;
    for (size_t i = 0; i < count; ++i) c.push_back((uint16_t)(out[1 + i / 2] >> ((i & 1) * 16)));
    return c;
}

std::vector<uint16_t> Padded(std::vector<uint16_t> codes, size_t count) {
    codes.resize(count, kEnd);
    return codes;
}

constexpr uint32_t kGuard = 0xDEADBEEFu;

class LibPress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        DecDCTvlcSetLimit(0xFFFFFF);
        Press_printf = Capture;
        g_printed.clear();
        DecDCTReset(0);
    }
    void TearDown() override {
        DecDCToutCallback(nullptr);
        DecDCTinCallback(nullptr);
        DecDCTvlcSetLimit(0xFFFFFF);
    }
};

// A version-2 frame by hand: ten-bit DC values, table B.14 codes with
// their sign bits, an escape, and 0x1FF ending the frame. The symbols end at
// bits 10, 13, 17, 26, 39, 56, 72, 89, 111, 113, 123, 134, 148, 150 and 160.
const std::vector<std::string> kVersion2Bits = {
    "0000000101",                 // Cr DC 5
    "11 0",                       // run 0, level 1
    "011 1",                      // run 1, level -1
    "0010 0110 0",                // run 0, level 5
    "0000 0001 1101 1",           // run 0, level -8
    "0000 0000 0001 1111 0",      // run 27, level 1
    "0000 0000 0011 000 1",       // run 0, level -32
    "0000 0000 0001 0011 0",      // run 1, level 15
    "000001 0001 0010 0011 0100", // escape: 0x1234 as it is
    "10",                         // end of block
    "1111111111",                 // Cb DC -1
    "0000 0010 10 1",             // run 0, level -7
    "0000 0000 1101 1 0",         // run 26, level 1
    "10",
    "0111111111",                 // 0x1FF: end of frame
};
const std::vector<uint16_t> kVersion2Codes = {0x0405, 0x0001, 0x07FF, 0x0005, 0x03F8, 0x6C01, 0x03E0,
                                              0x040F, 0x1234, kEnd,   0x07FF, 0x03F9, 0x6801, kEnd};

TEST_F(LibPress, HandAssembledVersion2) {
    const std::vector<uint8_t> frame = HandFrame(9, 1, 2, kVersion2Bits);
    std::vector<uint32_t> out(12, kGuard);
    EXPECT_EQ(DecDCTBufSize(frame.data()), 9u);
    EXPECT_EQ(DecDCTvlc(frame.data(), out.data()), 0);
    EXPECT_EQ(out[0], 0x38000009u);
    EXPECT_EQ(Codes(out, 18), Padded(kVersion2Codes, 18));
    EXPECT_EQ(out[10], kGuard);
}

// Version 3: DC sizes from the MPEG-1 tables, differences added to one
// predictor per block type, ten set bits ending the frame.
TEST_F(LibPress, HandAssembledVersion3) {
    const std::vector<uint8_t> frame = HandFrame(10, 2, 3,
        {"10 11", "10",               // Cr: size 2, +3: predictor 3, DC 12
         "00", "11 1", "10",          // Cb: size 0 keeps 0; run 0, level -1
         "101 010", "10",             // Y0: size 3, 010 = 2 - 8 + 1 = -5: DC -20
         "100", "10",                 // Y1: size 0: -20 again
         "00 1", "10",                // Y2: size 1, +1: -4, DC -16
         "01 00", "10",               // Y3: size 2, 00 = 0 - 4 + 1 = -3: -7, DC -28
         "00", "10",                  // Cr: size 0: still 3
         "01 0", "10",                // Cb: size 1, 0 = -1: DC -4
         "00 1", "10",                // Y0: +1 on -7: -6, DC -24
         "1111111111"});
    std::vector<uint32_t> out(12, kGuard);
    EXPECT_EQ(DecDCTvlc(frame.data(), out.data()), 0);
    EXPECT_EQ(out[0], 0x3800000Au);
    const std::vector<uint16_t> want = {0x080C, kEnd, 0x0800, 0x03FF, kEnd, 0x0BEC, kEnd, 0x0BEC, kEnd, 0x0BF0,
                                        kEnd,   0x0BE4, kEnd, 0x080C, kEnd, 0x0BFC, kEnd, 0x0BE8, kEnd, kEnd};
    EXPECT_EQ(Codes(out, 20), want);
    EXPECT_EQ(out[11], kGuard);
}

TEST_F(LibPress, EveryCodeOfTheTables) {
    // Runs 0..31 with levels 1..40 of both signs (escapes where the table
    // has no code), and in version 3 a path of each block type's predictor
    // whose differences take every DC size 0..8.
    std::vector<Block> blocks;
    Block b{0, {}};
    for (int run = 0; run < 32; ++run)
        for (int level = 1; level <= 40; ++level)
            for (int sign : {1, -1}) {
                if (b.ac.size() == 60) {
                    blocks.push_back(b);
                    b.ac.clear();
                }
                b.ac.push_back({run, sign * level});
            }
    blocks.push_back(b);
    while (blocks.size() < 6 * 18) blocks.push_back({0, {}}); // every step of the path for each type
    // Differences +1, -1, +3, -2, +7, -4, +15, -8, +31, -16, +63, -32, +64,
    // -101, -148, +255, -127, 0.
    const int path[18] = {1, 0, 3, 1, 8, 4, 19, 11, 42, 26, 89, 57, 121, 20, -128, 127, 0, 0};
    for (int v : {2, 3}) {
        SCOPED_TRACE(v);
        std::vector<Block> all = blocks;
        int step[3] = {0, 0, 0};
        for (size_t i = 0; i < all.size(); ++i) {
            const int type = i % 6 < 2 ? (int)(i % 6) : 2;
            all[i].dc = v == 3 ? path[step[type]++ % 18] * 4 : (int)(i * 37 % 1000) - 500;
        }
        Frame f = mdec_test::EncodeBlocks(all, v, 5);
        std::vector<uint32_t> out(1 + f.words + 1, kGuard);
        ASSERT_EQ(DecDCTvlc(f.bytes.data(), out.data()), 0);
        EXPECT_EQ(Codes(out, f.codes.size()), f.codes);
        EXPECT_EQ(out.back(), kGuard);
    }
}

TEST_F(LibPress, FrameEndsAtItsFirstDc) {
    for (int v : {2, 3}) {
        SCOPED_TRACE(v);
        const std::vector<uint8_t> frame = HandFrame(5, 1, v, {v == 2 ? "0111111111" : "1111111111", "0000 0000"});
        std::vector<uint32_t> out(7, kGuard);
        EXPECT_EQ(DecDCTvlc(frame.data(), out.data()), 0);
        EXPECT_EQ(out[0], 0x38000005u);
        EXPECT_EQ(Codes(out, 10), std::vector<uint16_t>(10, kEnd));
        EXPECT_EQ(out[6], kGuard);
    }
}

std::vector<Block> RandomBlocks(uint32_t seed, int count, int version) {
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) & 0x7FFF);
    };
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        Block b;
        b.dc = version == 3 ? (next() % 256 - 128) * 4 : next() % 1023 - 512;
        if (version == 2 && b.dc == 0x1FF) b.dc = 0;
        int p = 0;
        for (;;) {
            const int run = next() % 4 == 0 ? next() % 40 : next() % 3;
            if (p + run + 1 > 63) break;
            p += run + 1;
            const int level = next() % 5 == 0 ? next() % 1023 - 511 : next() % 9 - 4;
            b.ac.push_back({run, level == 0 ? 1 : level});
        }
        blocks.push_back(b);
    }
    return blocks;
}

TEST_F(LibPress, RoundTripsAndResumption) {
    for (int v : {2, 3}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "version " << v << " seed " << seed);
            Frame f = mdec_test::EncodeBlocks(RandomBlocks(seed, 60, v), v, 7, 3);
            std::vector<uint32_t> whole(1 + f.words + 1, kGuard);
            ASSERT_EQ(DecDCTvlc(f.bytes.data(), whole.data()), 0);
            EXPECT_EQ(Codes(whole, f.codes.size()), f.codes);
            EXPECT_EQ(whole.back(), kGuard);
            // Stopped at the limit and resumed with a null bitstream: the same codes.
            for (uint32_t limit : {1u, 7u, 500u}) {
                DecDCTvlcSetLimit(limit);
                std::vector<uint32_t> parts(whole.size(), kGuard);
                int calls = 1;
                int32_t r = DecDCTvlc(f.bytes.data(), parts.data());
                while (r == 1 && calls < 100000) {
                    r = DecDCTvlc(nullptr, nullptr);
                    calls++;
                }
                EXPECT_EQ(r, 0);
                EXPECT_EQ(parts, whole) << limit;
                EXPECT_EQ(calls, (int)((f.codes.size() + limit - 1) / limit)) << limit;
            }
            DecDCTvlcSetLimit(0xFFFFFF);
        }
    }
    // Nothing to resume.
    EXPECT_EQ(DecDCTvlc(nullptr, nullptr), 0);
}

TEST_F(LibPress, BoundedTwin) {
    const std::vector<uint8_t> frame = HandFrame(9, 1, 2, kVersion2Bits);
    const std::vector<uint16_t> &all = kVersion2Codes;
    struct Case {
        const char *what;
        size_t bytes;    // of the frame given
        size_t capacity; // 16-bit codes
        size_t codes;    // of the frame's own written before the end
        size_t written;  // codes after the command word
    };
    const Case cases[] = {
        {"whole", frame.size(), 64, 14, 18},
        {"two words", 8 + 4, 64, 4, 18},           // 32 bits: through bit 26
        {"four words", 8 + 8, 64, 6, 18},          // 64 bits: through bit 56
        {"odd byte", 8 + 9, 64, 6, 18},            // the half word is not read
        {"header only", 8, 64, 0, 18},
        {"small output", frame.size(), 2 + 5, 5, 5},
        {"command word only", frame.size(), 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> out(40, kGuard);
        EXPECT_EQ(DecDCTvlcBounded(frame.data(), c.bytes, out.data(), c.capacity), 0);
        EXPECT_EQ(out[0], 0x38000009u);
        std::vector<uint16_t> want(all.begin(), all.begin() + c.codes);
        want = Padded(want, c.written);
        EXPECT_EQ(Codes(out, c.written), want);
        // Nothing past the written codes: the rest of a half-used word and
        // every word after it keep their guard.
        const size_t end = 2 + c.written;
        if (end % 2) EXPECT_EQ(out[end / 2] >> 16, kGuard >> 16);
        for (size_t i = (end + 1) / 2; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << i;
    }
    // An oversized frame: its codes stop at N x 2.
    const std::vector<uint8_t> small_n = [&] {
        std::vector<uint8_t> f = frame;
        f[0] = 3;
        return f;
    }();
    std::vector<uint32_t> out(40, kGuard);
    EXPECT_EQ(DecDCTvlcBounded(small_n.data(), small_n.size(), out.data(), 80), 0);
    EXPECT_EQ(Codes(out, 6), std::vector<uint16_t>(all.begin(), all.begin() + 6));
    EXPECT_EQ(out[4], kGuard);
    // Refused: a short header, no output, no room for the command word.
    EXPECT_EQ(DecDCTvlcBounded(frame.data(), 7, out.data(), 80), -1);
    EXPECT_EQ(DecDCTvlcBounded(frame.data(), frame.size(), nullptr, 80), -1);
    EXPECT_EQ(DecDCTvlcBounded(frame.data(), frame.size(), out.data(), 1), -1);
    // Resumed within the same bounds.
    DecDCTvlcSetLimit(3);
    std::vector<uint32_t> parts(40, kGuard);
    int32_t r = DecDCTvlcBounded(frame.data(), 8 + 8, parts.data(), 64);
    int calls = 1;
    while (r == 1) {
        r = DecDCTvlcBounded(nullptr, 0, nullptr, 0);
        calls++;
    }
    EXPECT_EQ(calls, 6); // 18 codes, 3 a call
    EXPECT_EQ(Codes(parts, 18), Padded(std::vector<uint16_t>(all.begin(), all.begin() + 6), 18));
    EXPECT_EQ(parts[10], kGuard);
}

TEST_F(LibPress, HostileBitstreamsStayInBounds) {
    // Random bytes as frames with small word counts: the twin never writes
    // past its bounds and always ends.
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> frame(8 + next() % 64);
        for (uint8_t &b : frame) b = next();
        frame[6] = next() & 3; // versions 0..3
        frame[7] = 0;
        const size_t capacity = 2 + next() % 40;
        std::vector<uint32_t> out(32, kGuard);
        ASSERT_EQ(DecDCTvlcBounded(frame.data(), frame.size(), out.data(), capacity), 0) << round;
        const size_t n = frame[0] | frame[1] << 8;
        const size_t end = std::min(capacity, 2 + 2 * n);
        if (end % 2) ASSERT_EQ(out[end / 2] >> 16, kGuard >> 16) << round;
        for (size_t i = (end + 1) / 2; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << round;
        // The codes as decoder input never write past the reader's buffer.
        out[0] = (out[0] & 0xFFFF0000u) | (uint32_t)std::min<size_t>(n, (end - 2) / 2);
        DecDCTin(out.data(), next() & 3);
        std::vector<uint32_t> pixels(200, kGuard);
        DecDCTout(pixels.data(), 192);
        DecDCToutSync(0);
    }
}

TEST_F(LibPress, DecDCTinModes) {
    struct Case {
        uint32_t before;
        int32_t mode;
        uint32_t after;
        size_t bytes; // one macroblock at that depth
    };
    const Case cases[] = {
        {0x38000006u, 0, 0x38000006u, 512},
        {0x38000006u, 1, 0x30000006u, 768},
        {0x38000006u, 2, 0x3A000006u, 512},
        {0x38000006u, 3, 0x32000006u, 768},
        {0x32000006u, 0, 0x38000006u, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint32_t> codes = {c.before, 0xFE000000u, 0xFE000000u, 0xFE000000u,
                                       0xFE000000u, 0xFE000000u, 0xFE000000u};
        DecDCTin(codes.data(), c.mode);
        EXPECT_EQ(codes[0], c.after);
        EXPECT_EQ(DecDCTinSync(0), 0);
        EXPECT_EQ(DecDCTinSync(1), 1); // output waiting
        std::vector<uint32_t> pixels(c.bytes / 4);
        DecDCTout(pixels.data(), (int32_t)pixels.size());
        EXPECT_EQ(DecDCToutSync(0), 0);
        EXPECT_EQ(DecDCTinSync(1), 0);
        const uint16_t first = (uint16_t)pixels[0];
        if (c.bytes == 768)
            EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x808080u);
        else
            EXPECT_EQ(first, (c.after & (1u << 25)) ? 0xC210 : 0x4210);
    }
}

TEST_F(LibPress, ResetsAndEnvironment) {
    MdecTables defaults, now;
    MdecGetDefaultTables(&defaults);
    DECDCTENV env;
    DecDCTGetEnv(&env);
    EXPECT_EQ(memcmp(env.iq_y, defaults.luminance, 64), 0);
    EXPECT_EQ(memcmp(env.iq_c, defaults.chrominance, 64), 0);
    EXPECT_EQ(memcmp(env.dct, defaults.scale, 128), 0);

    for (int i = 0; i < 64; ++i) {
        env.iq_y[i] = (uint8_t)(i + 1);
        env.iq_c[i] = (uint8_t)(100 + i);
    }
    DecDCTPutEnv(&env);
    MdecGetTables(&now);
    EXPECT_EQ(now.luminance[5], 6);
    EXPECT_EQ(now.chrominance[63], 163);
    EXPECT_EQ(memcmp(now.scale, defaults.scale, 128), 0);
    DECDCTENV back;
    DecDCTGetEnv(&back);
    EXPECT_EQ(memcmp(&back, &env, 128), 0);

    // Option 1 keeps the tables; option 0 sends the library's own (the ones
    // put last).
    MdecReset(0);
    DecDCTReset(1);
    MdecGetTables(&now);
    EXPECT_EQ(now.luminance[5], defaults.luminance[5]);
    MDEC_rest(0);
    MdecGetTables(&now);
    EXPECT_EQ(now.luminance[5], 6);
    EXPECT_TRUE(g_printed.empty());
    DecDCTReset(7);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "MDEC_rest:bad option(7)\n");

    memcpy(env.iq_y, defaults.luminance, 64);
    memcpy(env.iq_c, defaults.chrominance, 64);
    DecDCTPutEnv(&env);
    MdecGetTables(&now);
    EXPECT_EQ(memcmp(&now, &defaults, sizeof now), 0);
}

TEST_F(LibPress, AnErrorIsReportedAndClearedKeepingTables) {
    DECDCTENV env;
    DecDCTGetEnv(&env);
    env.iq_y[0] = 9;
    DecDCTPutEnv(&env);
    MdecReset(2);
    EXPECT_EQ(DecDCTinSync(0), -1);
    EXPECT_EQ(DecDCToutSync(0), -1);
    std::vector<uint32_t> codes = {0x38000001u, 0xFE00FE00u};
    DecDCTin(codes.data(), 1);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "DecDCTin timeout:\n");
    EXPECT_EQ(DecDCTinSync(0), 0);
    MdecTables now;
    MdecGetTables(&now);
    EXPECT_EQ(now.luminance[0], 9);
    // A read past the output: the next read reports, resets and fails on
    // the emptied output.
    std::vector<uint32_t> pixels(4);
    DecDCTout(pixels.data(), 4);
    EXPECT_EQ(DecDCToutSync(0), -1);
    DecDCTout(pixels.data(), 1);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[1], "DecDCTout timeout:\n");
    EXPECT_EQ(DecDCTinSync(0), -1);
    env.iq_y[0] = 2;
    DecDCTPutEnv(&env);
    EXPECT_EQ(g_printed.size(), 3u);
    EXPECT_EQ(DecDCTinSync(0), 0);
}

// A movie-like frame: a 32 x 240 image decoded as 24-bit output in two
// slices of 16 x 240, each requested from the output callback.
struct SliceRun {
    std::vector<uint32_t> slices[2];
    int done = 0;
    uint64_t done_at[2] = {};
};
SliceRun g_run;
constexpr int32_t kSliceWords = 16 * 240 * 3 / 4;

void SliceDone(int32_t) {
    g_run.done_at[g_run.done] = Nubo_KernelNowUs();
    g_run.done++;
    if (g_run.done < 2) DecDCTout(g_run.slices[g_run.done].data(), kSliceWords);
}

TEST_F(LibPress, ImageRoundTripSliceBySlice) {
    mdec_test::Image image;
    image.width = 32;
    image.height = 240;
    image.rgb.resize(32 * 240 * 3);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t *p = &image.rgb[(y * 32 + x) * 3];
            p[0] = (uint8_t)(40 + y * 3 / 4);
            p[1] = (uint8_t)(200 - x * 4);
            p[2] = (uint8_t)(90 + (x + y) / 3);
        }
    for (int v : {2, 3}) {
        SCOPED_TRACE(v);
        Frame f = mdec_test::EncodeBlocks(mdec_test::EncodeImage(image, 1, v), v, 1);
        std::vector<uint32_t> codes(1 + f.words);
        ASSERT_EQ(DecDCTvlc(f.bytes.data(), codes.data()), 0);
        g_run = SliceRun{};
        g_run.slices[0].assign(kSliceWords, 0);
        g_run.slices[1].assign(kSliceWords, 0);
        DecDCToutCallback(SliceDone);
        const uint64_t t0 = Nubo_KernelNowUs();
        DecDCTin(codes.data(), DECDCT_MODE_24BIT);
        DecDCTout(g_run.slices[0].data(), kSliceWords);
        Nubo_AudioClockAdvance(4000);
        ASSERT_EQ(g_run.done, 2);
        // 15 macroblocks a slice at 101 microseconds each.
        EXPECT_NEAR((double)(g_run.done_at[0] - t0), 1515.0, 23.0);
        EXPECT_NEAR((double)(g_run.done_at[1] - t0), 3030.0, 23.0);
        double total = 0;
        int worst = 0;
        for (int s = 0; s < 2; ++s) {
            const uint8_t *px = reinterpret_cast<const uint8_t *>(g_run.slices[s].data());
            for (int m = 0; m < 15; ++m) {
                const int x0 = mdec_test::MacroblockX(image, s * 15 + m), y0 = mdec_test::MacroblockY(image, s * 15 + m);
                for (int i = 0; i < 256 * 3; ++i) {
                    const int x = x0 + i / 3 % 16, y = y0 + i / 48;
                    const int d = abs((int)px[m * 768 + i] - (int)image.rgb[(y * 32 + x) * 3 + i % 3]);
                    total += d;
                    worst = std::max(worst, d);
                }
            }
        }
        // q = 1: a coefficient's step is at most 83 / 8, about 10, but the
        // smooth picture has few high frequencies; chroma is shared by 2 x 2
        // pixels and version 3 keeps DC levels to multiples of 4.
        EXPECT_LT(total / (32 * 240 * 3), 1.5);
        EXPECT_LE(worst, 6);
    }
}

} // namespace
