// Numbers and race times in the game's digit fields: fixed-width numbers,
// fractions, the time template with its marks, the dashes of a missing time,
// frames to milliseconds at both rates, and values that do not fit, which
// give wrong characters but never a write outside the field.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/game_globals.h"
#include "game/saves/number_format.h"

namespace {

struct Rate {
    explicit Rate(int32_t hz60) { video_60hz = hz60; }
    ~Rate() { video_60hz = 0; }
};

TEST(NumberFormat, FixedWidthNumbers) {
    struct Case {
        int32_t value, last;
        const char *digits;   // what lands in buffer[0..last]
    } cases[] = {
        {7, 2, "007"},
        {0, 0, "0"},
        {9, 0, "9"},
        {42, 3, "0042"},
        {9999, 3, "9999"},
        {123, 1, "<3"},    // does not fit: the leading digit is 12, '0' + 12
        {-5, 1, "0+"},     // negative: -5 % 10 = -5, '0' - 5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.digits);
        char buffer[8];
        memset(buffer, 'x', sizeof buffer);
        fmt_number(buffer, c.value, c.last);
        EXPECT_EQ(std::string(buffer, c.last + 1), c.digits);
        EXPECT_EQ(buffer[c.last + 1], 'x') << "no terminator, nothing past the field";
    }
    // Widths outside 1..4 digits write nothing.
    for (int32_t last : {-1, 4, 100}) {
        char buffer[8];
        memset(buffer, 'x', sizeof buffer);
        fmt_number(buffer, 1234, last);
        EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx") << last;
    }
}

TEST(NumberFormat, Fractions) {
    EXPECT_STREQ(fmt_fraction(3, 8, 0), "3/8");
    EXPECT_STREQ(fmt_fraction(12, 5, 1), "12/05");
    EXPECT_STREQ(fmt_fraction(7, 1234, 3), "0007/1234");
    EXPECT_STREQ(fmt_fraction(3, 8, 4), "") << "a width outside 0..3";
    EXPECT_STREQ(fmt_fraction(3, 8, -1), "");
}

TEST(NumberFormat, TimeTemplate) {
    struct Case {
        int32_t ms;
        const char *text;
    } cases[] = {
        {599999, "09;59<999"},
        {0, "00;00<000"},
        {83456, "01;23<456"},
        {61005, "01;01<005"},
        {6000000, ":0;00<000"},   // 100 minutes: '0' + 10 in front, still nine characters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_STREQ(fmt_time_ms(c.ms), c.text);
    }
    // A negative time is not handled but stays within the text.
    const char *t = fmt_time_ms(-1);
    EXPECT_EQ(strlen(t), 9u);
    EXPECT_EQ(t[2], ';');
    EXPECT_EQ(t[5], '<');
}

TEST(NumberFormat, TimeIntoAField) {
    // The caller's own marks stay where they are.
    char field[12] = "ab:cd.efgZ";
    fmt_time_ms_fill(field, 61234);
    EXPECT_STREQ(field, "01:01.234Z");
    fmt_time_ms_fill(field, -1);
    EXPECT_STREQ(field, "--:--.---Z");
    char hud[10] = "00;00<000";
    fmt_time_ms_fill(hud, -500);
    EXPECT_STREQ(hud, "--;--<---");
}

TEST(NumberFormat, FramesToMilliseconds) {
    struct Case {
        int32_t hz60, frames, offset, ms;
    } cases[] = {
        {1, 29, 0, 966},            // 29 x 100 / 3 = 966.67, truncated
        {1, 30, 0, 1000},
        {1, 31, 17, 1050},          // 17 + 1000 + 33
        {1, 65536, 0, 2184533},     // 2184 s + 16 x 100 / 3
        {0, 24, 0, 960},
        {0, 25, 0, 1000},
        {0, 14999, 39, 599999},     // 599 s + 24 x 40 + 39
        {0, 65536, 0, 2621440},     // 2621 s + 11 x 40
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz60 << " " << c.frames);
        Rate rate(c.hz60);
        EXPECT_EQ(frames_to_ms(c.frames, c.offset), c.ms);
    }
}

} // namespace
