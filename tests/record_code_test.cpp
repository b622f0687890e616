// Record codes: round trips of random results in both layouts, the random
// bits that make two codes of one result differ, the letters of a byte, the
// largest values the fields hold, and codes typed in wrong (every one-letter
// change, wrong lengths and letters outside their ranges) refused without
// touching the outputs.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <set>
#include <string>

#include "game/game_globals.h"
#include "game/saves/record_code.h"
#include "game_harness.h"

namespace {

// The start value -7 lies outside the values the tests encode, so an output that still holds it
// was not written by the parser.
struct Fields {
    int32_t course = -7, car = -7, time = -7, flag = -7, language = -7;
};

int32_t Parse(const std::string &code, Fields *f) {
    return parse_rank_code(&f->course, &f->car, &f->time, &f->flag, &f->language, code.c_str());
}

// The buffer is filled with 'x' beforehand, so the NUL that ends the returned string has to come
// from the encoder and the string's length is what it wrote. The return value 0 is expected even
// for fields out of range: it is the parser that refuses those.
std::string Encode(int32_t course, int32_t car, int32_t time, int32_t flag, int32_t language) {
    char out[RANK_CODE_LETTERS + 8];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(encode_rank_code(course, car, time, flag, language, out), 0);
    return out;
}

struct RecordCodeTest : ::testing::Test {
    void SetUp() override {
        // A fixed seed repeats the same random bits on each run, so a failing code can be produced
        // again. region_id picks the layout and is global, hence the reset here and in TearDown.
        kvgame::SeedRandom(1234);
        region_id = 0;
    }
    void TearDown() override { region_id = 0; }
};

TEST_F(RecordCodeTest, LettersOfAByte) {
    char l[2];
    const struct {
        int32_t b;
        // The low four bits give the first letter, counted from 'A', the high four the second,
        // counted from 'K'. For 0x5A: 10 after 'A' is 'K', 5 after 'K' is 'P'.
        char first, second;
    } cases[] = {{0x00, 'A', 'K'}, {0xFF, 'P', 'Z'}, {0x5A, 'K', 'P'}, {0xA5, 'F', 'U'}};
    for (const auto &c : cases) {
        byte_to_code_letters(c.b, l);
        EXPECT_EQ(l[0], c.first) << c.b;
        EXPECT_EQ(l[1], c.second) << c.b;
        EXPECT_EQ(code_letters_to_byte(c.first, c.second), c.b) << c.b;
    }
    // The sum keeps its low byte: 0xFF + 0x02 + 0x10 = 0x111, so 0x11.
    EXPECT_EQ(checksum_bytes((const uint8_t *)"\xFF\x02\x10", 3), 0x11);
    // Both directions wrap at 256: 250 + 10 = 260 gives 4, and with the last argument 1 the key is
    // taken off again, 4 - 10 = -6 giving 250.
    EXPECT_EQ(add_key_byte(250, 10, 0), 4);
    EXPECT_EQ(add_key_byte(4, 10, 1), 250);
}

TEST_F(RecordCodeTest, RandomResultsRoundTripInBothLayouts) {
    std::mt19937 rng(99);
    for (int32_t region : {0, 1}) {
        region_id = region;
        const size_t letters = region ? RANK_CODE_LETTERS_JAPANESE : RANK_CODE_LETTERS;
        for (int i = 0; i < 500; ++i) {
            // The moduli are the parser's limits, so each result drawn here must be accepted;
            // values at and past the limits have tests of their own.
            const int32_t course = rng() % 16, car = rng() % 640, time = rng() % 600000, flag = rng() % 4,
                          language = rng() % 6;
            const std::string code = Encode(course, car, time, flag, language);
            ASSERT_EQ(code.size(), letters) << code;
            for (size_t k = 0; k < code.size(); ++k)
                ASSERT_TRUE(k % 2 == 0 ? (code[k] >= 'A' && code[k] <= 'P') : (code[k] >= 'K' && code[k] <= 'Z'))
                    << code;
            Fields f;
            ASSERT_EQ(Parse(code, &f), 0) << code;
            EXPECT_EQ(f.course, course);
            EXPECT_EQ(f.car, car);
            EXPECT_EQ(f.time, time);
            EXPECT_EQ(f.flag, flag);
            EXPECT_EQ(f.language, region ? 0 : language) << "the Japanese code carries no language";
        }
    }
}

TEST_F(RecordCodeTest, OneResultGivesDifferentCodesThatDecodeAlike) {
    std::set<std::string> codes;
    for (int i = 0; i < 16; ++i) {
        const std::string code = Encode(9, 123, 83456, 2, 3);
        Fields f;
        ASSERT_EQ(Parse(code, &f), 0) << code;
        EXPECT_EQ(f.course, 9);
        EXPECT_EQ(f.car, 123);
        EXPECT_EQ(f.time, 83456);
        EXPECT_EQ(f.flag, 2);
        EXPECT_EQ(f.language, 3);
        codes.insert(code);
    }
    // Sixteen tries with a low bound of four leave room for random bits that happen to repeat.
    EXPECT_GE(codes.size(), 4u) << "the random bits change the code";

    region_id = 1;  // no random bits: always the same code
    EXPECT_EQ(Encode(9, 123, 83456, 2, 3), Encode(9, 123, 83456, 2, 3));
}

TEST_F(RecordCodeTest, LargestValuesAndTheCarCodeLimit) {
    for (int32_t region : {0, 1}) {
        region_id = region;
        Fields f;
        // The language is left out of the checks below because the Japanese layout gives back 0
        // for it.
        ASSERT_EQ(Parse(Encode(15, 639, 599999, 3, 5), &f), 0);
        EXPECT_EQ(f.course, 15);
        EXPECT_EQ(f.car, 639);
        EXPECT_EQ(f.time, 599999);
        EXPECT_EQ(f.flag, 3);

        // v = 599,999 x 4 + 3 = 2,399,999: bits 0-15 in bytes 2-3, bits 16-21
        // in the low six bits of byte 4 (bit 21 set: all 22 bits are needed).
        uint8_t b[RANK_CODE_BYTES] = {};
        const std::string code = Encode(15, 639, 599999, 3, 5);
        ASSERT_EQ(decode_rank_code(b, code.c_str()), 0);
        // The mask drops the top two bits of byte 4, which are not part of v. Here 2,399,999 is
        // 0x249EFF: byte 2 holds 0xFF, byte 3 holds 0x9E and the masked byte 4 holds 0x24.
        const uint32_t v = (uint32_t)(b[4] & 0x3F) << 16 | (uint32_t)b[3] << 8 | b[2];
        EXPECT_EQ(v, 2399999u);
        EXPECT_EQ(v >> 21, 1u);

        // 640 is the first car code past the limit. The times vary the code, so the refusal does
        // not hang on one lucky bit pattern.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Parse(Encode(3, 640, 1000 * i, 0, 0), &f), -1) << "car code 640";
    }
}

TEST_F(RecordCodeTest, RangeChecksOfTheFields) {
    Fields f;
    EXPECT_EQ(Parse(Encode(0, 0, 5000, 0, 6), &f), -1) << "language 6";
    EXPECT_EQ(Parse(Encode(0, 0, 5000, 0, 5), &f), 0);
    region_id = 1;
    // 600,000 x 4 = 2,400,000 still fits in 22 bits, so the value survives the encoding and only a
    // range check can refuse it.
    EXPECT_EQ(Parse(Encode(0, 0, 600000, 0, 0), &f), -1) << "the Japanese layout's time bound";
    EXPECT_EQ(Parse(Encode(0, 0, 599999, 3, 0), &f), 0);
}

TEST_F(RecordCodeTest, EveryOneLetterChangeIsRefused) {
    for (int32_t region : {0, 1}) {
        region_id = region;
        const std::string code = Encode(6, 317, 245678, 1, 2);
        for (size_t k = 0; k < code.size(); ++k) {
            const char lo = k % 2 == 0 ? 'A' : 'K';
            for (int d = 1; d < 16; ++d) {
                std::string changed = code;
                // The letter moves round within its own sixteen, so the changed code keeps legal
                // letters and length and must fail on its content. With d from 1 to 15 it cannot
                // land on the old letter: 'P' with d = 1 gives (15 + 1) % 16 = 0, so 'A'.
                changed[k] = (char)(lo + (code[k] - lo + d) % 16);
                Fields f;
                EXPECT_EQ(Parse(changed, &f), -1) << "region " << region << ": " << code << " -> " << changed;
                EXPECT_EQ(f.course, -7) << "the outputs stay as they were";
            }
        }
    }
}

TEST_F(RecordCodeTest, CodesOfTheWrongLengthOrLettersAreRefused) {
    const std::string good = Encode(2, 45, 98765, 0, 1);
    std::string lower = good;
    // Place 4 is a first letter, 'A' to 'P'; its small form must not be taken for the capital.
    lower[4] = (char)(lower[4] - 'A' + 'a');
    std::string beyond = good;
    beyond[2] = 'Q';   // a first letter past 'P'
    std::string below = good;
    below[3] = 'J';    // a second letter before 'K'
    const std::string cases[] = {
        "",
        good.substr(0, 13),
        good.substr(0, 12),
        good + "A",
        good + good,
        lower,
        beyond,
        below,
        good.substr(0, 6) + " " + good.substr(7),
        "AKAKAKAKAKAKA1",
        "\"" + good.substr(0, 13),
    };
    for (const std::string &c : cases) {
        Fields f;
        EXPECT_EQ(Parse(c, &f), -1) << "[" << c << "]";
        EXPECT_EQ(f.car, -7);
        EXPECT_EQ(f.time, -7);
    }
    Fields f;
    // The unchanged code is accepted, so the refusals above come from the changes made to it.
    EXPECT_EQ(Parse(good, &f), 0);
    region_id = 1;
    EXPECT_EQ(Parse(good, &f), -1) << "a European code is too long for the Japanese layout";
    EXPECT_EQ(Parse(good.substr(0, 12), &f), -1) << "or, cut short, has the wrong sum";
}

} // namespace
