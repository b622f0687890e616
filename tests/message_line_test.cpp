// Message lines on the real runtime: the text table's spot values, the
// placing and every fill-in of set_message_line on fixture record tables and
// selection records, the style of a chosen line, the steps of
// result_row_anim (glow, reveal, all at once, one letter, hidden) and the
// letter effects of draw_message_line read back through the ordering-table
// reader; records from memory cards that are out of range or lack a
// terminator never write past a line's text.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/race_laps.h"
#include "game/saves/save_data.h"
#include "game/ui/message_line.h"
#include "nubo/libgte.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;
using kvui2d::Rgb;
using kvui2d::Uv;
using kvui2d::XY;

namespace {

constexpr uint32_t kClosingMode = 0xE100022E;   // page 46 with dithering

class MessageLineTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
    init_msg_lines(cd_read_ptr);   // the result screens bind their lines after the pools
        memset(total_record_table, 0, sizeof total_record_table);
        memset(lap_record_table, 0, sizeof lap_record_table);
        SelectedCourseChoice = 0;
        CourseIndex = ReverseCourse = 0;
        TotalRaceTime = 0;
        saved_spec_ = car_spec[0];
        saved_state_ = SelectionState;
    }
    void TearDown() override {
        region_id = 0;
        car_spec[0] = saved_spec_;
        SelectionState = saved_state_;
    }
    message_line &Line(int n) { return message_line_pool[n]; }
    std::string Text(int n) { return std::string(Line(n).text, strnlen(Line(n).text, MESSAGE_LINE_TEXT)); }
    const uint8_t *saved_spec_ = nullptr;
    SelectionRecord saved_state_{};
};

// The sprites of slot 0 (the closing draw mode drawn first, then glyphs).
std::vector<kvot::Packet> Slot0() { return kvui2d::At(0); }

TEST_F(MessageLineTest, TextTableSpotValues) {
    EXPECT_STREQ(message_texts[0], "*RESULT");
    EXPECT_STREQ(message_texts[4], "*YOU QUALIFIED!    ");
    EXPECT_STREQ(message_texts[7], " CAR & COURSE CHANGE");
    EXPECT_STREQ(message_text7_japanese, " CAR&COURSE CHANGE");
    EXPECT_STREQ(message_texts[13], "*LAP1  00'00\"000  ");
    EXPECT_STREQ(message_texts[16], "1st 00'00\"000  ");
    EXPECT_STREQ(message_texts[21], "bbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_STREQ(message_texts[30], "*DON'T GIVE UP YET. ");
    EXPECT_STREQ(message_texts[33], " END LINK BATTLE ");
    EXPECT_STREQ(place_suffixes[0], "st ");
    EXPECT_STREQ(place_suffixes[3], "th ");
    EXPECT_EQ(message_palettes[0], 0x2638);
    EXPECT_EQ(message_palettes[1], 0x2639);
}

TEST_F(MessageLineTest, PlacingAndTheRegionsEntrySeven) {
    Line(3).mode = 5;
    Line(3).palette = 7;
    set_message_line(3, 4, 2, 9, 7);
    EXPECT_EQ(Line(3).x, 17);
    EXPECT_EQ(Line(3).y, 28 * 4 + 96);
    EXPECT_EQ(Line(3).palette, 0x2638);
    EXPECT_EQ(Line(3).mode, 0);
    EXPECT_EQ(Line(3).state, 2);
    EXPECT_EQ(Line(3).flag, 9);
    EXPECT_EQ(Text(3), " CAR & COURSE CHANGE");
    region_id = 1;
    set_message_line(3, 4, 2, 9, 7);
    EXPECT_EQ(Text(3), " CAR&COURSE CHANGE");
    // Lines outside the pool are left alone.
    set_message_line(MESSAGE_LINE_POOL, 0, 0, 0, 0);
    set_message_line(-1, 0, 0, 0, 0);
}

TEST_F(MessageLineTest, AnEmptyLineDrawsNothing) {
    set_message_line(0, 0, 4, 0, 5);
    set_message_line(0, 0, 4, 0, -1);
    EXPECT_EQ(Text(0), "");
    for (int i = 0; i < 3; i++) result_row_anim(0);
    EXPECT_TRUE(Slot0().empty());
    EXPECT_EQ(kvui2d::Used(), 0);
}

TEST_F(MessageLineTest, EveryFillIn) {
    TotalRaceTime = 83456;                  // 1'23"456
    SelectedCourseChoice = 3;
    CourseIndex = 3;
    ReverseCourse = 0;
    RecordEntry &best = lap_record_table[3 * 5 + 0];
    strcpy(best.name, "ALICE");
    best.time = 65432;                      // 1'05"432
    RecordEntry &lap = total_record_table[3 * 5 + 4];
    strcpy(lap.name, "BOBBYJOE");
    lap.time = 599999;                      // 9'59"999
    static uint8_t spec[32];
    spec[0] = 3;                            // the car data number, shown + 1
    car_spec[0] = spec;
    SelectionState.level = 12;
    struct Case {
        int text;
        int place;                          // SelectionState byte 25
        const char *expected;
        int mode, palette;
    };
    const Case cases[] = {
        {0x010D, 0, "*LAP1  01'23\"456  ", 0, 0x2638},
        {0x030D, 0, "*LAP3  01'23\"456  ", 0, 0x2638},
        {0x040E, 0, "*TOTAL 01'23\"456  ", 0, 0x2638},
        {0x0510, 0, "1st 01'05\"432 ALICE", 0, 0x2638},
        {0x0E10, 0, "5th 09'59\"999 BOBBYJOE", 0, 0x2638},
        {0x0F0C, 0, "* CAR STAGE 4 []", 0, 0x2638},
        {0x100B, 0, "*CHANCE 1", 0, 0x2638},   // level 12's figure
        {0x111B, 0, "* 1st ", 0, 0x2638},
        {0x111B, 1, "* 1st ", 0, 0x2638},
        {0x111B, 2, "* 2nd ", 0, 0x2638},
        {0x111B, 3, "* 3rd ", 0, 0x2638},
        {0x111B, 4, "* 4th ", 0, 0x2638},
        {0x111B, 8, "* 8th ", 0, 0x2638},
        {0x111B, 9, "* RETIRE", 0, 0x2638},
        {0x111B, 200, "* RETIRE", 0, 0x2638},
        {0x121B, 0, "*1st ", 0, 0x2638},
        {0x131B, 0, "*2nd ", 0, 0x2638},
        {0x141B, 0, "*3rd ", 0, 0x2638},
        {0x151B, 0, "*4th ", 0, 0x2638},
        {0x1614, 0, "----------------------", 0, 0x2638},
        {0x1E14, 0, "----------------------", 3, 0x2639},
        {0x1F15, 0, "b", 2, 0x2639},
        {0x2005, 0, "*YOU WON!!!", 0, 0x2638},      // 8192 and more: no fill-in
        {0x0022, 0, "", 0, 0x2638},                 // beyond the 34 texts
        {0x01FF, 0, "", 0, 0x2638},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.text << std::dec << " place " << c.place);
        SelectionState.last_place = (uint8_t)c.place;
        memset(&Line(5), 0x5A, sizeof(message_line));
        set_message_line(5, 1, 0, 0, c.text);
        EXPECT_EQ(Text(5), c.expected);
        EXPECT_EQ(Line(5).mode, c.mode);
        EXPECT_EQ(Line(5).palette, c.palette);
        EXPECT_EQ(Line(5).text[MESSAGE_LINE_TEXT - 1], 0);
    }
}

TEST_F(MessageLineTest, BadRecordsLeaveTheFieldAndStayInsideTheLine) {
    static uint8_t spec[32];
    struct Case {
        const char *what;
        int text;
        int course, reverse;                // the course raced
        int level;
        bool name_unterminated;
        bool no_car;
        const char *expected;
    };
    const Case cases[] = {
        {"course past the table", 0x0910, 8, 0, 0, false, false, "5th 00'00\"000  "},
        {"negative course", 0x0510, -1, 0, 0, false, false, "1st 00'00\"000  "},
        {"name without a terminator", 0x0510, 7, 1, 0, true, false, "1st 00'00\"000 XXXXXXXXX"},
        {"level past the tables", 0x100B, 0, 0, 16, false, false, "*CHANCE 0"},
        {"empty level", 0x100B, 0, 0, -1, false, false, "*CHANCE 0"},
        {"no car loaded", 0x0F0C, 0, 0, 0, false, true, "* CAR STAGE 1 []"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CourseIndex = (int16_t)c.course;
        ReverseCourse = (int16_t)c.reverse;
        SelectionState.level = (int8_t)c.level;
        car_spec[0] = c.no_car ? nullptr : spec;
        if (c.name_unterminated) memset(lap_record_table[75].name, 'X', sizeof lap_record_table[75].name);
        memset(&Line(7), 0x5A, sizeof(message_line));
        const message_line after = Line(8);
        set_message_line(7, 0, 0, 0, c.text);
        EXPECT_EQ(Text(7), c.expected);
        EXPECT_EQ(Line(7).text[MESSAGE_LINE_TEXT - 1], 0);
        EXPECT_EQ(Line(7).mode, 0);
        EXPECT_EQ(Line(7).palette, 0x2638);
        EXPECT_EQ(memcmp(&after, &Line(8), sizeof after), 0);
    }
}

TEST_F(MessageLineTest, Style) {
    set_message_line(2, 0, 4, 0, 6);
    set_message_line_style(2, 1, 1);
    EXPECT_EQ(Line(2).palette, 0x2639);
    EXPECT_EQ(Text(2), ">RETRY");
    set_message_line_style(2, 0, 0);
    EXPECT_EQ(Line(2).palette, 0x2638);
    EXPECT_EQ(Text(2), " RETRY");
    set_message_line_style(2, 0, -512);     // the cursor on letter 1
    EXPECT_EQ(Line(2).mode, 512);
    EXPECT_EQ(Text(2), " RETRY");
    set_message_line_style(2, 0, -255);     // neither a mode nor a mark
    EXPECT_EQ(Line(2).mode, 512);
    EXPECT_EQ(Text(2), " RETRY");
}

TEST_F(MessageLineTest, GlowInAndOut) {
    set_message_line(0, 2, 0, 0, 0);
    result_row_anim(0);                     // state 0: nothing drawn
    EXPECT_EQ(Line(0).state, 1);
    EXPECT_EQ(kvui2d::Used(), 0);
    int frames = 0;
    while (Line(0).state == 1 && frames < 100) {
        FreshFrame();
        const int counter = Line(0).counter;
        result_row_anim(0);
        frames++;
        const std::vector<kvot::Packet> at = Slot0();
        ASSERT_EQ(at.size(), 23u);
        EXPECT_EQ(at[0].words[0], kClosingMode);
        if (counter == 15) {
            // rsin(512) = 2896; 2896 / 32 = 90.
            EXPECT_EQ(at[1].words[0], Rgb(0x66, 90, 90, 90));
        }
        if (counter == 30) {
            EXPECT_EQ(at[1].words[0], Rgb(0x66, 128, 128, 128));
        }
    }
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(Line(0).state, 2);
    // The 22 cells: the last linked (x + 13 x 21) is drawn first.
    const std::vector<kvot::Packet> at = Slot0();
    EXPECT_EQ(at[1].words[1], XY(17 + 13 * 21, 152));
    EXPECT_EQ(at[22].words[1], XY(17, 152));
    EXPECT_EQ(at[22].words[2], Uv(244, 104, 0x2678));
    EXPECT_EQ(at[22].words[3], XY(12, 24));

    Line(0).state = 8;
    Line(0).counter = 0;
    FreshFrame();
    result_row_anim(0);
    EXPECT_EQ(Slot0()[1].words[0], Rgb(0x66, 128, 128, 128));
    frames = 1;
    while (Line(0).state == 8 && frames < 100) {
        FreshFrame();
        result_row_anim(0);
        frames++;
    }
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(Slot0()[1].words[0], Rgb(0x66, 0, 0, 0));
    EXPECT_EQ(Line(0).state, 9);
    FreshFrame();
    result_row_anim(0);
    EXPECT_EQ(kvui2d::Used(), 0);
}

TEST_F(MessageLineTest, RevealAllAtOnceOneLetterAndHidden) {
    // Mode 1 reveals one letter every third call; a 7-letter text still
    // reveals all 22 slots.
    set_message_line(0, 0, 2, 0, 0);
    Line(0).mode = 1;
    for (int call = 1; call <= 70; call++) {
        FreshFrame();
        result_row_anim(0);
        EXPECT_EQ(Line(0).state, 3);
        EXPECT_EQ(Line(0).letters_shown, call / 3 < 22 ? call / 3 : 22) << call;
    }
    // Then the counter pulses 0..63.
    for (int call = 0; call < 64; call++) result_row_anim(0);
    EXPECT_EQ(Line(0).counter, 4);

    struct Case {
        int mode, state, next_state, letters;
        size_t packets;
    };
    const Case cases[] = {
        {0, 2, 4, 22, 8},       // "*RESULT": 7 glyphs and the closing mode
        {512, 2, 4, 22, 8},
        {-1, 2, 255, 0, 0},
        {0, 6, 6, 1, 8},
        {0, 5, 5, 0, 0},
        {0, 7, 7, 0, 0},
        {0, 9, 9, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.state);
        set_message_line(1, 0, c.state, 0, 0);
        Line(1).mode = (int16_t)c.mode;
        Line(1).letters_shown = 0;
        FreshFrame();
        result_row_anim(1);
        EXPECT_EQ(Line(1).state, c.next_state);
        EXPECT_EQ(Line(1).letters_shown, c.letters);
        EXPECT_EQ(Slot0().size(), c.packets);
    }
}

// The glyph of a letter: its sprite words.
struct Glyph {
    int brightness;
    int x;
    int u, v, clut;
};
Glyph Read(const kvot::Packet &p) {
    EXPECT_EQ(p.words[0] >> 24, 0x66u);
    return {(int)(p.words[0] & 0xFF), (int)(int16_t)(p.words[1] & 0xFFFF), (int)(p.words[2] & 0xFF),
            (int)(p.words[2] >> 8 & 0xFF), (int)(p.words[2] >> 16)};
}

constexpr int kWave = -2;

TEST_F(MessageLineTest, LetterEffects) {
    // "A b" : 'A' is cell (10, 0) -> c 10 at u 120, v 0; 'b' cell (17, 1) ->
    // c 49 at u 12 x 7, v 24 x 2; the blank advances without a glyph.
    message_line &l = Line(4);
    set_message_line(4, 0, 3, 0, 0);
    strcpy(l.text, "A b");
    l.letters_shown = 22;
    struct Case {
        const char *what;
        int mode;
        uint8_t counter;
        uint8_t m0, m2;           // the letter counters of 'A' and 'b'
        Glyph a, b;               // the letters
        int shadow_a, shadow_b;   // shadow brightness, -1 none
        uint8_t m0_after, m2_after;
    };
    const Case cases[] = {
        // Blink: m x 4 while rsin(64 m) > 0; the dark half is 0 with the
        // shadow at 148; odd letters in the second palette.
        {"blink", 1, 0, 10, 40, {40, 17, 120, 0, 0x2638}, {0, 43, 84, 48, 0x2638}, 108, 148, 11, 41},
        {"blink wraps", 1, 0, 64, 0, {0, 17, 120, 0, 0x2638}, {127, 43, 84, 48, 0x2638}, 148, 21, 1, 1},
        // Wave: rcos((32 m - 97 i) & 4095) x 74 / 4096 + 74 (kWave: worked
        // out with the library's cosine for the 'b' at i = 2).
        {"wave", 2, 0, 32, 70, {74, 17, 120, 0, 0x2638}, {kWave, 43, 84, 48, 0x2638}, -1, -1, 33, 71},
        {"wave in two palettes", 3, 0, 0, 128, {148, 17, 120, 0, 0x2638}, {kWave, 43, 84, 48, 0x2638}, 0, kWave, 1, 1},
        // Plain: a fade in, then the pulse 128 + rsin(64 counter) / 256.
        {"plain", 0, 16, 0, 21, {0, 17, 120, 0, 0x2638}, {144, 43, 84, 48, 0x2638}, -1, -1, 1, 21},
        // The cursor letter (mode >> 8 = i + 1): 228 + the pulse.
        {"cursor", 0x300, 16, 0, 0, {0, 17, 120, 0, 0x2638}, {244, 43, 84, 48, 0x2638}, -1, -1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        l.mode = (int16_t)c.mode;
        l.counter = c.counter;
        l.letter_counters[0] = c.m0;
        l.letter_counters[2] = c.m2;
        FreshFrame();
        draw_message_line(4);
        const std::vector<kvot::Packet> at = Slot0();
        const bool shadows = c.shadow_a >= 0;
        ASSERT_EQ(at.size(), shadows ? 5u : 3u);
        EXPECT_EQ(at[0].words[0], kClosingMode);
        // Drawing order: 'b' (its shadow first), then 'A'.
        const Glyph b = Read(at[1 + (shadows ? 1 : 0)]);
        const Glyph a = Read(at[shadows ? 4 : 2]);
        Glyph want[2] = {c.a, c.b};
        const int wave_b = rcos((32 * c.m2 - 97 * 2) & 0xFFF) * 74 / 4096 + 74;
        if (want[1].brightness == kWave) want[1].brightness = wave_b;
        const Glyph got[2] = {a, b};
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k == 0 ? "A" : "b");
            EXPECT_EQ(got[k].brightness, want[k].brightness);
            EXPECT_EQ(got[k].x, want[k].x);
            EXPECT_EQ(got[k].u, want[k].u);
            EXPECT_EQ(got[k].v, want[k].v);
            // Blink: odd letters (the 'b' at index 2 is even) take the second palette.
            EXPECT_EQ(got[k].clut, want[k].clut);
        }
        if (shadows) {
            const Glyph sb = Read(at[1]), sa = Read(at[3]);
            EXPECT_EQ(sa.brightness, c.shadow_a);
            EXPECT_EQ(sb.brightness, c.shadow_b == kWave ? 148 - wave_b : c.shadow_b);
            EXPECT_EQ(sa.clut, 0x2639);
            EXPECT_EQ(sa.x, 17);
        }
        EXPECT_EQ(l.letter_counters[0], c.m0_after);
        EXPECT_EQ(l.letter_counters[2], c.m2_after);
    }

    // An odd letter blinks in the second palette with its shadow in the first.
    strcpy(l.text, " A");
    l.mode = 1;
    l.letter_counters[1] = 10;
    FreshFrame();
    draw_message_line(4);
    const std::vector<kvot::Packet> at = Slot0();
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(Read(at[1]).clut, 0x2638);   // the shadow, linked last
    EXPECT_EQ(Read(at[2]).clut, 0x2639);
    EXPECT_EQ(Read(at[2]).x, 30);

    // Letters past the shown count: brightness 0, no shadow.
    strcpy(l.text, "AB");
    l.letters_shown = 1;
    l.mode = 3;
    FreshFrame();
    draw_message_line(4);
    const std::vector<kvot::Packet> hidden = Slot0();
    ASSERT_EQ(hidden.size(), 4u);
    EXPECT_EQ(Read(hidden[1]).brightness, 0);
    EXPECT_EQ(Read(hidden[1]).x, 30);
}

} // namespace
