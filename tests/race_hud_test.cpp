// The race HUD's drawers on the real runtime, read back through the
// ordering-table reader: the digit drawers, the needle's corners worked by
// hand from rsin/rcos, the lap counter, the time strings, the split display
// with its voice cue, the course map's dots, the frame rows, the fixed
// block per layout, the place digit's blink and the final-lap mark; and race
// words out of range through every drawer.
//
// The widescreen edge offset and the voice queue are wrapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/race/car_record.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/ui/race_hud.h"
#include "nubo/libgte.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;
using kvui2d::Uv;
using kvui2d::XY;

namespace {

// Margin in pixels that the wrapped edge offset hands to the drawers. SetUp clears it, but
// FreshFrame cannot, so a test that sets it to 40 keeps it for all its later frames.
int32_t g_margin = 0;
// Phrase numbers in the order they were queued. SetUp and RunSplit empty the list, so what a test
// reads belongs to its own calls.
std::vector<int32_t> g_voices;

} // namespace

extern "C" {
// Replaces the real function through the linker's wrap option, so the result depends on g_margin
// alone. With a margin of 40, a negative anchor gives -40, a positive one 40 and anchor 0 stays
// put.
int32_t __wrap_widescreen_edge_offset(int32_t anchor) { return anchor < 0 ? -g_margin : anchor > 0 ? g_margin : 0; }
// Records the phrase in place of queueing it. The second argument is ignored, so no test here can
// check it.
int32_t __wrap_sound_voice_queue(int32_t phrase, int32_t) {
    g_voices.push_back(phrase);
    return 0;
}
}

namespace {

// A sprite packet unpacked into plain integers: screen position, texture cell, size, palette word
// and command byte.
struct Sprite {
    int x, y, u, v, w, h, clut, code;
};

// The mask 0xFC drops the two low bits of the command, raw texture (1) and semi-transparency (2),
// so 0x64 to 0x67 all count as free-size textured sprites.
bool IsSprite(const kvot::Packet &p) { return !p.words.empty() && (p.words[0] >> 24 & 0xFC) == 0x64; }
// Compares the low nine bits of a draw mode command: page position, blend mode and colour depth.
// Higher bits such as dithering are left out, so they cannot fail a page check.
bool IsMode(const kvot::Packet &p, int page) {
    return !p.words.empty() && p.words[0] >> 24 == 0xE1 && (int)(p.words[0] & 0x1FF) == page;
}
// Expects the four words of a free-size sprite: command and colour, y over x, palette over v over
// u, height over width. Position goes through int16_t so that a sprite left of or above the screen
// reads as negative; the other fields stay unsigned.
Sprite ToSprite(const kvot::Packet &p) {
    const std::vector<uint32_t> &w = p.words;
    return {(int16_t)(w[1] & 0xFFFF), (int16_t)(w[1] >> 16), (int)(w[2] & 0xFF), (int)(w[2] >> 8 & 0xFF),
            (int)(w[3] & 0xFFFF),     (int)(w[3] >> 16),     (int)(w[2] >> 16), (int)(w[0] >> 24)};
}
// Entry 0 of a table of the current half, in drawing order.
std::vector<kvot::Packet> Slot0(int table) {
    // Reads the table afresh on each call, so the result reflects what has been linked up to that
    // moment.
    return kvot::AtEntry(kvot::ReadTable(*cur_frame, table), table, 0);
}
// Leaves out draw modes, drawing areas and the needle polygon, so an index into the result counts
// sprites and may differ from the index in Slot0.
std::vector<Sprite> Sprites(int table) {
    std::vector<Sprite> out;
    for (const kvot::Packet &p : Slot0(table))
        if (IsSprite(p)) out.push_back(ToSprite(p));
    return out;
}

// Puts the race words into a known single-view, time-attack state before each test. The HUD
// functions read globals, so a test that changes a word not covered by SetUp or TearDown has to
// put it back itself.
class RaceHudTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        g_margin = 0;
        g_voices.clear();
        // With race_phase 2 the split display and the warning label are both drawn, since they
        // appear in phases 1 to 3. Tests for the other phases change it themselves.
        video_60hz = 1;
        GameModeType = 0;
        race_phase = 2;
        NumLaps = 3;
        link_side = -1;
        for (int i = 0; i < 8; ++i) saved_cars_[i] = race_cars[i];
        saved_num_cars_ = NumCars;
        // Comes last, once the frame and the race words are in place. Tests that want other view
        // positions call init_hud_view again.
        init_hud_view(0);
    }
    void TearDown() override {
        // Several tests point race_cars at arrays on their own stack. Without this the pointers
        // would dangle once the test returns.
        for (int i = 0; i < 8; ++i) race_cars[i] = saved_cars_[i];
        NumCars = saved_num_cars_;
        region_id = 0;
        video_60hz = 0;
    }
    car_record *saved_cars_[8] = {};
    uint16_t saved_num_cars_ = 0;
};

TEST_F(RaceHudTest, SpeedEngineSpeedAndGearDigits) {
    // Single view (European): speed (262, 230), gear (290, 220), needle (274, 206).
    draw_hud_speed(7, 0);
    // Gear 13 shows one digit, its last. The gear's digits are a second set of ten cells starting
    // at u 120, so 3 gives 3 x 12 + 120 = 156.
    draw_hud_gear(13, 0);
    std::vector<Sprite> s = Sprites(0);
    ASSERT_EQ(s.size(), 4u);
    // Drawn in reverse of linking: the gear, then the ones, tens and hundreds.
    EXPECT_EQ(s[0].x, 290);
    EXPECT_EQ(s[0].u, 3 * 12 + 120);
    EXPECT_EQ(s[0].clut, 32507);
    // Listed from the ones to the hundreds, as drawn. Speed 7 gives u 7 x 12 = 84 and then two
    // zeros, since leading zeros are drawn and not blanked.
    const int speed_u[3] = {84, 0, 0}, speed_x[3] = {278, 270, 262};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[1 + i].u, speed_u[i]);
        EXPECT_EQ(s[1 + i].x, speed_x[i]);
        EXPECT_EQ(s[1 + i].y, 230);
        EXPECT_EQ(s[1 + i].v, 240);
        EXPECT_EQ(s[1 + i].clut, 32506);
        EXPECT_EQ(s[1 + i].code, 0x65);
    }
    // A sprite packet carries no texture page, so the draw mode must be drawn ahead of the
    // sprites. As drawing runs in reverse of linking, it has to be linked after them.
    const std::vector<kvot::Packet> all = Slot0(0);
    EXPECT_TRUE(IsMode(all.front(), 5));

    // Five digits whatever the value: 9999 becomes 09999 and 0 becomes five zeros.
    struct Case {
        int rpm;
        int digits[5];
    } cases[] = {{9999, {0, 9, 9, 9, 9}}, {12345, {1, 2, 3, 4, 5}}, {0, {0, 0, 0, 0, 0}}};
    for (const Case &c : cases) {
        FreshFrame();
        draw_hud_rpm_digits(c.rpm, 0);
        s = Sprites(0);
        ASSERT_EQ(s.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            // Drawing order is the reverse: the ones first.
            EXPECT_EQ(s[4 - i].u, c.digits[i] * 12) << c.rpm << " digit " << i;
            // The row starts 8 pixels left of the needle's pivot at (274, 206) and steps 8 pixels
            // per digit, so the five stand at x 266, 274, 282, 290 and 298.
            EXPECT_EQ(s[4 - i].x, 274 - 8 + 8 * i);
            EXPECT_EQ(s[4 - i].y, 206);
        }
    }
}

TEST_F(RaceHudTest, NeedleCornersWorkedByHand) {
    // The angles after wrapping: 3,584; 4,864 = 768; 6,144 = 2,048.
    ASSERT_EQ(rsin(3584), -2896);
    // The corners below were worked out from these table values. Asserting them first stops the
    // test here if the sine table differs, before the corners give misleading failures. The angle
    // is 3,584 + engine speed x 0.256 in units of 4,096 to a turn: 5,000 adds 1,280 and gives
    // 4,864.
    ASSERT_EQ(rcos(3584), 2896);
    ASSERT_EQ(rsin(768), 3784);
    ASSERT_EQ(rcos(768), 1567);
    ASSERT_EQ(rsin(2048), 0);
    ASSERT_EQ(rcos(2048), -4096);
    // Corners 0 and 1 are the tip, about 32 pixels from the pivot and 1 to either side; corners 2
    // and 3 are the tail, 2 pixels behind the pivot and 2 to either side. At 10,000 the cosine is
    // -1, so the tip is at x 274 + 32 = 306 and the tail at 274 - 2 = 272.
    struct Case {
        int rpm;
        int xy[4][2];
    } cases[] = {
        {0, {{253, 229}, {251, 227}, {276, 206}, {274, 204}}},
        {5000, {{261, 177}, {263, 177}, {273, 208}, {276, 207}}},
        {10000, {{306, 205}, {306, 207}, {272, 204}, {272, 208}}},
    };
    for (const Case &c : cases) {
        FreshFrame();
        draw_hud_needle(c.rpm, 0);
        const std::vector<kvot::Packet> all = Slot0(0);
        ASSERT_EQ(all.size(), 1u) << "no draw mode follows the needle";
        // A shaded four-corner polygon alternates colour and position: even words are colours, odd
        // words are corners.
        const std::vector<uint32_t> &w = all[0].words;
        ASSERT_EQ(w.size(), 8u);
        // The first colour shares its word with the command byte 0x38, so the whole word is
        // compared. The later colours are masked to 24 bits because their top byte carries no
        // command.
        EXPECT_EQ(w[0], kvui2d::Rgb(0x38, 176, 176, 0));
        EXPECT_EQ(w[2] & 0xFFFFFF, kvui2d::Rgb(0, 208, 24, 48));
        EXPECT_EQ(w[4] & 0xFFFFFF, kvui2d::Rgb(0, 104, 12, 24));
        EXPECT_EQ(w[6] & 0xFFFFFF, kvui2d::Rgb(0, 138, 18, 36));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(w[1 + 2 * k], XY(c.xy[k][0], c.xy[k][1])) << c.rpm << " corner " << k;
    }
}

TEST_F(RaceHudTest, LapCounterLapListAndTimeStrings) {
    // Two laps to run, so the total at the right comes from cell 2 x 12 = 24.
    NumLaps = 2;
    draw_hud_laps(0, 0);
    std::vector<Sprite> s = Sprites(0);
    ASSERT_EQ(s.size(), 4u);
    // Drawing order: NumLaps digit, lap digit, slash, label.
    EXPECT_EQ(s[0].x, 300);
    EXPECT_EQ(s[0].u, 24);
    EXPECT_EQ(s[1].x, 280);
    EXPECT_EQ(s[1].u, 12) << "lap 0 shows as lap 1";
    EXPECT_EQ(s[3].u, 176);
    EXPECT_EQ(s[3].w, 44);
    EXPECT_EQ(s[3].clut, 32504);
    EXPECT_EQ(s[3].y, 12);
    EXPECT_TRUE(IsMode(Slot0(0).front(), 37));
    // Split 2 in the Japanese layout: ordering table 1 at y 132.
    FreshFrame(1);
    // Lap 5 is shown as given although NumLaps is 2: the counter does not clamp the lap to the
    // total.
    draw_hud_laps(2, 5);
    s = Sprites(1);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].u, 60);
    EXPECT_EQ(s[1].y, 132);
    EXPECT_TRUE(Sprites(0).empty());

    FreshFrame();
    // 83,456 ms is 1:23.456. In the string '=' stands between minutes and seconds and '>' between
    // seconds and thousandths, which gives the "1=23>456" part.
    lap_times[0] = 83456;
    lap_times[1] = -1;
    best_lap_time = 83456;
    draw_hud_lap_list();
    EXPECT_STREQ(hud_time_string, "?1=23>456");  // the best lap, drawn last
    // Lap 2 not run: the fixed glyphs stay, every digit is character 58.
    const std::vector<Sprite> all = Sprites(0);
    std::vector<Sprite> lap2;
    for (const Sprite &p : all)
        if (p.y == 54) lap2.push_back(p);
    ASSERT_EQ(lap2.size(), 10u);  // nine characters and the lap number
    int colons = 0;
    // Character 58 sits at u 58 x 12 - 576 = 120. The width test keeps the narrow marks out,
    // leaving one minute digit, two for seconds and three for thousandths: six.
    for (const Sprite &p : lap2) colons += p.u == 58 * 12 - 576 && p.w == 12;
    EXPECT_EQ(colons, 6);
    draw_hud_time(0, 0, -1, 32504, 0);
    EXPECT_STREQ(hud_time_string, "?:=::>:::");

    // Frames are counted at half the video rate, 30 a second at 60 Hz and 25 at 50 Hz, so 1,800
    // and 1,500 are both exactly one minute. Under a minute the palette is 32505, from a minute up
    // 32760. A negative count shows dashes in the under-a-minute palette.
    struct Left {
        int hz60, frames;
        const char *text;
        int clut;
    } cases[] = {{1, 1799, "00:59;", 32505}, {1, 1800, "01:00;", 32760}, {1, -1, "--:--;", 32505},
                 {0, 1499, "00:59;", 32505}, {0, 1500, "01:00;", 32760}, {1, 36000, "20:00;", 32760}};
    for (const Left &c : cases) {
        FreshFrame();
        video_60hz = c.hz60;
        NumLaps = 3;
        draw_time_left(c.frames);
        EXPECT_STREQ(time_left_string, c.text) << c.frames;
        s = Sprites(0);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s[0].clut, c.clut) << c.frames;
        EXPECT_EQ(s[0].y, 80);
        // Sprite 5 of the fixed block belongs beside the string and must share its line, so moving
        // one means moving the other.
        EXPECT_EQ(hud_sprite_block(0)[5].y0, 80);
    }
}

// The lap result panel: the drawing area over the whole half, the total
// time and each lap's time from the minutes digit, the texts centred at 160
// and the page packet, all in slot 0 of ordering table 0.
TEST_F(RaceHudTest, LapResultPanel) {
    // Region 0 has 256 lines and region 1 has 240, which changes the drawing area's last line but
    // not the rows of text checked below.
    for (const int region : {0, 1}) {
        SCOPED_TRACE(region);
        FreshFrame(region);
        NumLaps = 3;
        lap_times[0] = 61234;
        lap_times[1] = 62005;
        lap_times[2] = -1;
        // The sum of the two laps run, 61,234 + 62,005. The third, -1, stands for a lap not run
        // and must show as blanks.
        TotalRaceTime = 123239;
        car_record car = {};
        // Places count from 0, so 1 is second place and prints as "02", the two sprites expected
        // on row 60.
        car.place = 1;
        const car_record saved = player_cars[0];
        player_cars[0] = car;
        draw_lap_result_panel();
        // Put back straight after drawing, ahead of the assertions, so that a failed ASSERT cannot
        // leave the changed car to later tests.
        player_cars[0] = saved;
        const std::vector<kvot::Packet> all = Slot0(0);
        ASSERT_FALSE(all.empty());
        // Drawn first, as it was linked last: the page packet; the area
        // right after it, as the texts went in between.
        EXPECT_EQ(all.front().words, std::vector<uint32_t>{0xE100023E});
        int areas = 0;
        for (const kvot::Packet &p : all)
            if (p.words.size() >= 2 && p.words[0] >> 24 == 0xE3 && p.words[1] >> 24 == 0xE4) {
                ++areas;
                // Both corners are packed as x in the low ten bits and y in the next ten, and the
                // lower right one is inclusive: 320 columns end at 319, and 256 or 240 lines at
                // 255 or 239.
                EXPECT_EQ(p.words[0] & 0xFFFFFF, 0u);
                EXPECT_EQ(p.words[1] & 0x3FF, 319u);
                EXPECT_EQ(p.words[1] >> 10 & 0x3FF, region ? 239u : 255u);
            }
        EXPECT_EQ(areas, 1);
        // Rows of sprites by y: the times from the minutes digit (8
        // characters), "02" for the second place, the two titles and the
        // prompt centred on 160.
        std::map<int, std::vector<Sprite>> rows;
        // Grouping by y separates the lines of text, which share slot 0 and come back in drawing
        // order, not reading order.
        for (const kvot::Packet &p : all)
            if (IsSprite(p)) rows[ToSprite(p).y].push_back(ToSprite(p));
        for (const int y : {94, 134, 144, 154}) {
            ASSERT_EQ(rows[y].size(), 8u) << y;
            int left = 999;
            for (const Sprite &sp : rows[y]) {
                left = std::min(left, sp.x);
                EXPECT_EQ(sp.clut, 32504);
            }
            EXPECT_EQ(left, 120) << y;
        }
        // 2:03.239, 1:01.234, 1:02.005 and a lap not run, by their digit cells
        // (digits 12 x 12 from u = char x 12 - 576, the marks 4 x 8).
        auto digits = [&](int y) {
            // Works on a copy sorted by x, because the drawing order need not run from left to
            // right. A 12-wide cell maps back to its character, so u 0 gives (0 + 576) / 12 = 48,
            // the '0', and u 120 gives ':'. Narrow marks all become '.'.
            std::vector<Sprite> r = rows[y];
            std::sort(r.begin(), r.end(), [](const Sprite &a, const Sprite &b) { return a.x < b.x; });
            std::string out;
            for (const Sprite &sp : r) out += sp.w == 12 ? (char)((sp.u + 576) / 12) : '.';
            return out;
        };
        EXPECT_EQ(digits(94), "2.03.239");
        EXPECT_EQ(digits(134), "1.01.234");
        EXPECT_EQ(digits(144), "1.02.005");
        EXPECT_EQ(digits(154), ":.::.:::");
        for (const int y : {60, 80, 120, 200}) {
            ASSERT_FALSE(rows[y].empty()) << y;
            int left = 999, right = -999, width = 0;
            for (const Sprite &sp : rows[y]) {
                left = std::min(left, sp.x);
                right = std::max(right, sp.x + sp.w);
                width += sp.w;
                EXPECT_EQ(sp.code & 2, 2) << "semi-transparent at brightness 128";
            }
            // Left plus right edge is twice the centre, so 320 means centred on 160. The tolerance
            // of 1 allows for a text of odd width.
            EXPECT_NEAR(left + right, 320, 1) << y;
        }
        EXPECT_EQ(rows[60].size(), 2u);
        EXPECT_EQ(rows[80].size() + rows[120].size() + rows[200].size(), 9u + 7u + 10u);
    }
}

// What one call of draw_hud_lap_split left behind, copied out so that two runs can be compared
// after the next FreshFrame has replaced the frame.
struct SplitRun {
    std::vector<int32_t> voices;
    int timer;
    std::vector<std::vector<uint32_t>> words;
};

// Starts from an empty frame and an empty phrase list, with the reference time fixed at 21,000, so
// that two runs differ just by the arguments and the split words set by the test.
SplitRun RunSplit(int label, int timer, int draw_only) {
    FreshFrame();
    g_voices.clear();
    split_display = {timer, label, 20000, 21000};
    draw_hud_lap_split(draw_only);
    SplitRun r{g_voices, split_display.timer, {}};
    for (const kvot::Packet &p : Slot0(0)) r.words.push_back(p.words);
    return r;
}

TEST_F(RaceHudTest, SplitDisplayTimerVoiceAndDrawOnly) {
    checkpoint_index = 1;
    split_times[0] = 20000;
    split_times[1] = 30000;
    reference_splits[1] = 31000;
    // Only in time attack and race phases 1-3.
    for (int kind : {0, 1, 2})
        for (int phase : {0, 1, 3, 4}) {
            // Phases 1 and 3 are the ends of the range that draws; 0 and 4 lie just outside it.
            // Modes 1 and 2 must link nothing in any of the four.
            FreshFrame();
            GameModeType = (uint16_t)kind;
            race_phase = phase;
            draw_hud_lap_split(0);
            EXPECT_EQ(Slot0(0).empty(), kind != 0 || phase == 0 || phase == 4) << kind << " " << phase;
        }
    GameModeType = 0;
    race_phase = 2;
    // The phrase once, when the timer falls to 59; labels 0 and 1 only.
    EXPECT_EQ(RunSplit(0, 60, 0).voices, std::vector<int32_t>{21});  // 20,000 < 21,000: faster
    EXPECT_EQ(RunSplit(0, 60, 0).timer, 59);
    // Going from 59 to 58 is silent: the phrase belongs to the step from 60 to 59, so it cannot
    // repeat on later frames.
    EXPECT_TRUE(RunSplit(0, 59, 0).voices.empty());
    EXPECT_TRUE(RunSplit(2, 60, 0).voices.empty());
    // For label 1 the time compared comes from split_times[1]. The 20,000 that RunSplit puts in
    // the record would have counted as faster and given phrase 21.
    split_times[1] = 22000;
    EXPECT_EQ(RunSplit(1, 60, 0).voices, std::vector<int32_t>{22});  // 22,000 against 21,000: slower
    // Draw-only: no countdown, no phrase, the same packets as the counting call
    // of the same frame.
    const SplitRun counting = RunSplit(1, 61, 0);
    const SplitRun drawing = RunSplit(1, 60, 1);
    EXPECT_EQ(counting.timer, 60);
    EXPECT_EQ(drawing.timer, 60);
    EXPECT_TRUE(drawing.voices.empty());
    EXPECT_EQ(counting.words, drawing.words);
    EXPECT_STREQ(hud_time_string, "?0=20>000");  // the time shown, drawn last
    // The difference 22,000 - 21,000 drawn from the minutes digit at (128, 96):
    // its first character is at x 128.
    bool difference = false;
    // The difference of 1,000 ms begins with a 0 for the minutes, whose cell is at u 48 x 12 - 576
    // = 0.
    for (const std::vector<uint32_t> &w : drawing.words)
        difference |= w.size() == 4 && w[1] == XY(128, 96) && (w[2] & 0xFF) == '0' * 12 - 576;
    EXPECT_TRUE(difference);
    // Timer out: the reference split against the checkpoint's time, label n + 1.
    split_times[1] = 30000;
    const SplitRun idle = RunSplit(1, 0, 0);
    // A timer at 0 stays there and does not run on into negative values.
    EXPECT_EQ(idle.timer, 0);
    EXPECT_EQ(idle.words.front()[2] & 0xFF, 24u);  // the checkpoint number, linked last
    EXPECT_EQ(idle.words.front()[1], XY(10, 38));
}

TEST_F(RaceHudTest, CourseMapDotsStartCarOnTop) {
    car_record cars[4] = {};
    // Flag 0x10 is what gives a car a dot; the later case clears it on one car and expects one dot
    // fewer.
    for (int i = 0; i < 4; ++i) {
        cars[i].flags = 0x10;
        race_cars[i] = &cars[i];
    }
    NumCars = 4;
    // Coordinates are divided by 1,150 and cut towards zero: -1,151 and -2,299 both give -1. A dot
    // stands at x = 4 + quotient and y = 238 - quotient, so car 0 lands at (24, 239).
    cars[0].x = 23000;    // 20
    cars[0].z = -1151;    // -1: y 238 + 1
    cars[1].x = -2299;    // -1
    cars[1].z = 11500;    // 10
    // The car whose dot must lie on top. Link side 0 gives cars 1, 2 and 3 for splits 0, 1 and 2,
    // while sides -1 and 1 give cars 0, 0 and 1.
    struct Case {
        int side, split, top;
    } cases[] = {{-1, 0, 0}, {-1, 1, 0}, {-1, 2, 1}, {0, 0, 1}, {0, 1, 2},
                 {0, 2, 3},  {1, 0, 0},  {1, 1, 0},  {1, 2, 1}};
    for (const Case &c : cases) {
        FreshFrame();
        link_side = (int16_t)c.side;
        draw_hud_course_map(c.split);
        // Both split-screen maps are linked into ordering table 1, the upper one included; the
        // single view's map goes into table 0.
        const std::vector<Sprite> s = Sprites(c.split == 0 ? 0 : 1);
        ASSERT_EQ(s.size(), 5u);
        EXPECT_EQ(s[0].w, 52) << "the map first";
        // The last sprite drawn covers the others. Palettes step by 64 per car, one line of video
        // memory, so the palette tells whose dot it is.
        EXPECT_EQ(s.back().clut, 6678 + 64 * c.top) << "side " << c.side << " split " << c.split;
    }
    FreshFrame();
    link_side = -1;
    cars[2].flags = 0;    // computer cars get no dot
    draw_hud_course_map(0);
    std::vector<Sprite> s = Sprites(0);
    // The map and three dots, in the order car 3, car 1, car 0, since car 2 is skipped without
    // leaving a gap.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].x, 8);
    EXPECT_EQ(s[0].y, 190);
    EXPECT_EQ(s.back().x, 24);
    EXPECT_EQ(s.back().y, 239);
    EXPECT_EQ(s[2].x, 3);     // car 1: 0 - 1 + 4
    EXPECT_EQ(s[2].y, 228);
    EXPECT_EQ(s[2].u, 232);
    EXPECT_EQ(s[2].v, 104);
    EXPECT_EQ(s[2].w, 8);
    FreshFrame();
    // With no cars the map is still drawn, so the slot holds one sprite and the draw mode it
    // needs.
    NumCars = 0;
    draw_hud_course_map(1);
    s = Sprites(1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].y, 62);
    EXPECT_EQ(Slot0(1).size(), 2u);   // and its draw mode
}

TEST_F(RaceHudTest, FrameRowsAndWarningLabel) {
    draw_hud_frame(0);
    std::vector<Sprite> s = Sprites(0);
    ASSERT_EQ(s.size(), 3u);
    // Drawn from the last row back.
    EXPECT_EQ(s[0].x, 236);
    EXPECT_EQ(s[0].y, 172);
    EXPECT_EQ(s[0].w, 76);
    EXPECT_EQ(s[0].h, 60);
    EXPECT_EQ(s[0].clut, 32376);
    EXPECT_EQ(s[1].clut, 32571);
    EXPECT_EQ(s[1].v, 72);
    EXPECT_EQ(s[2].y, 234);
    EXPECT_EQ(s[2].u, 40);
    EXPECT_EQ(s[2].code, 0x65);
    FreshFrame(1);
    // Both rows of this layout are anchored to the right edge, so their x values of 326 and 317
    // include the 40.
    g_margin = 40;
    draw_hud_frame(3);
    s = Sprites(1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].x, 326);
    EXPECT_EQ(s[0].y, 100);
    EXPECT_EQ(s[1].x, 317);
    EXPECT_EQ(s[1].y, 84);
    FreshFrame();
    draw_hud_frame(2);
    EXPECT_EQ(Sprites(1).size(), 4u);
    EXPECT_EQ(Sprites(1)[0].y, 236);

    // Split 2 uses ordering table 1, splits 0 and 1 table 0. A table of -1 marks a phase outside 1
    // to 3, where nothing may be linked.
    struct Label {
        int region, split, phase, table, y;
    } cases[] = {{0, 0, 2, 0, 120}, {1, 0, 1, 0, 112}, {0, 1, 3, 0, 56},  {1, 1, 3, 0, 52},
                 {0, 2, 2, 1, 184}, {1, 2, 2, 1, 172}, {0, 0, 0, -1, 0}, {0, 0, 4, -1, 0}};
    for (const Label &c : cases) {
        FreshFrame(c.region);
        race_phase = c.phase;
        draw_hud_label(c.split);
        if (c.table < 0) {
            EXPECT_TRUE(Slot0(0).empty() && Slot0(1).empty());
            continue;
        }
        s = Sprites(c.table);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].y, c.y);
        // The margin is still 40 here, yet x stays at 106: the label belongs to the middle of the
        // screen and does not move with the edges.
        EXPECT_EQ(s[0].x, 106);
        EXPECT_EQ(s[0].w, 104);
        EXPECT_TRUE(IsMode(Slot0(c.table).front(), 62));
    }
}

TEST_F(RaceHudTest, FixedBlockPerLayout) {
    // Layout 3 appears twice. Set up for kind 3 it links twelve sprites into table 1; set up for
    // kind 4 with two link players it links six into table 0.
    struct Case {
        int kind, layout, link_players, count, table;
    } cases[] = {{0, 0, 0, 4, 0}, {1, 1, 0, 8, 0}, {2, 2, 0, 12, 1}, {3, 3, 0, 12, 1},
                 {4, 3, 2, 6, 0}, {4, 4, 3, 6, 0}, {5, 5, 0, 4, 0}};
    for (const Case &c : cases) {
        // The block exists once per half of the double buffer, so both halves are checked for
        // linking their own sprites.
        for (uint32_t half = 0; half < 2; ++half) {
            FreshFrame(0, half);
            LinkPlayerCount = (int16_t)c.link_players;
            init_hud_sprites(c.kind);
            // Set after init_hud_sprites, so on the first pass the block is built with margin 0
            // and the expected shift has to come from link_hud_sprites.
            g_margin = 40;
            P_TAG *slot = &cur_frame->ot[c.table][0];
            // The block goes in at the head of the slot. Its last sprite must point to whatever
            // the slot pointed to before, or everything linked earlier would drop out of the
            // frame.
            const uint64_t old = slot->next;
            link_hud_sprites(c.layout);
            SPRT *block = hud_sprite_block(half);
            EXPECT_EQ(block[c.count - 1].tag.next, old) << "the chain end keeps the slot's link";
            const kvot::Walk walk = kvot::ReadTable(*cur_frame, c.table);
            for (int i = 0; i < c.count; ++i) {
                EXPECT_TRUE(kvot::InEntry(walk, &block[i], c.table, 0)) << c.layout << " sprite " << i;
                if (i > 0) EXPECT_TRUE(kvot::DrawnBefore(walk, &block[i - 1], &block[i]));
                // hud_sprite_x holds the unshifted positions. Starting from them each time keeps
                // the margin from adding up over frames; x below 160 moves left, the rest right.
                EXPECT_EQ(block[i].x0, hud_sprite_x[i] + (hud_sprite_x[i] < 160 ? -40 : 40));
            }
            // The first sprite past the count must stay out of the chain. With twelve linked there
            // is no index 12 to look at.
            if (c.count < 12) EXPECT_EQ(kvot::IndexOf(walk, &block[c.count]), -1);
            const std::vector<kvot::Packet> at = Slot0(c.table);
            if (c.layout >= 2) {
                // The drawing area first: the whole half again.
                ASSERT_GE(at.size(), 2u);
                EXPECT_EQ(at[0].words[0], 0xE3000000u | (half * 256u) << 10);
                EXPECT_EQ(at[0].words[1], 0xE4000000u | (half * 256u + 255u) << 10 | 319u);
                EXPECT_TRUE(IsMode(at[1], 5));
            } else {
                EXPECT_TRUE(IsMode(at[0], 5));
            }
        }
    }
    // SetUp does not reset this word, so it would carry over into the next test.
    LinkPlayerCount = 0;
}

TEST_F(RaceHudTest, PlaceDigitCountAndGrandPrixBlink) {
    init_hud_sprites(2);
    NumCars = 6;
    GameModeType = 2;
    // Place 3 counts from 0 and shows as 4: u 4 x 24 = 96. View 1's sprites sit six places after
    // view 0's, so its place digit is block[8] and its number of cars block[10], against 2 and 4.
    hud_position_digit(3, 1);
    SPRT *block = hud_sprite_block(0);
    EXPECT_EQ(block[8].u0, 96);
    EXPECT_EQ(block[10].u0, 240);
    // The cells step by 16 from 192 for two cars, and five or more share the last one at 240.
    const int count_u[7] = {192, 208, 224, 240, 240, 240, 240};
    for (int n = 2; n <= 8; ++n) {
        NumCars = (uint16_t)n;
        hud_position_digit(0, 0);
        EXPECT_EQ(block[4].u0, count_u[n - 2]);
        EXPECT_EQ(block[2].u0, 24);
    }
    NumCars = 9;  // outside: the digit stays
    hud_position_digit(0, 0);
    EXPECT_EQ(block[4].u0, 240);
    // NumCars is still 9 here, so neither of the next two results comes from it: mode 3 shows two
    // cars, and mode 4 takes the number from LinkPlayerCount, where 3 gives 192 + 16 = 208.
    GameModeType = 3;
    hud_position_digit(0, 0);
    EXPECT_EQ(block[4].u0, 192);
    GameModeType = 4;
    LinkPlayerCount = 3;
    hud_position_digit(0, 0);
    EXPECT_EQ(block[4].u0, 208);
    LinkPlayerCount = 0;

    init_hud_sprites(1);
    GameModeType = 1;
    // The angle is 64 x ScreenFrame, so the blink repeats every 64 frames. Brightness is 64 plus
    // the size of the sine divided by 64, which peaks twice per cycle, and the palette is 32505
    // while the sine is zero or positive, 32504 while it is negative. A steady digit has
    // brightness 128 and palette 32504.
    struct Case {
        int level, place, frame, brightness, clut;
    } cases[] = {
        {0, 2, 16, 128, 32505},  // s = 4096: 64 + 64
        {0, 2, 0, 64, 32505},    // s = 0
        {0, 2, 48, 128, 32504},  // s = -4096: q = -64
        {1, 0, 40, 109, 32504},  // angle 2560: s = -2896, q = -2833 >> 6 = -45
        {0, 3, 16, 128, 32504},  // not good enough: steady
        {4, 1, 16, 128, 32504},  // round 2 needs first place
        {4, 0, 16, 128, 32505},
        {-1, 0, 16, 128, 32504}, // an empty record's round byte 255: steady
    };
    for (const Case &c : cases) {
        SelectionState.level = (int8_t)c.level;
        player_cars[0].place = (int16_t)c.place;
        ScreenFrame = c.frame;
        hud_position_digit(c.place, 0);
        const SPRT &m = block[2];
        EXPECT_EQ(m.r0, c.brightness) << c.level << " " << c.place << " " << c.frame;
        EXPECT_EQ(m.g0, m.r0);
        EXPECT_EQ(m.clut, c.clut) << c.level << " " << c.place << " " << c.frame;
        // Bit 0 of the command selects raw texture, which ignores the sprite's colour. It must be
        // clear for the brightness to have an effect.
        EXPECT_EQ(m.code & 1, 0) << "texture shading on";
    }
    ASSERT_EQ(rsin(2560), -2896);
    // These words are not covered by SetUp or TearDown, so they are returned to 0 here.
    ScreenFrame = 0;
    SelectionState.level = 0;
    player_cars[0].place = 0;
}

TEST_F(RaceHudTest, FinalLapMark) {
    init_hud_sprites(2);
    NumLaps = 3;
    player_cars[0].lap_count = 3;
    player_cars[1].lap_count = 2;
    SPRT *block = hud_sprite_block(0);
    // Split 1 checks player car 0 and sets block[1]; split 2 checks player car 1 and sets
    // block[7]. The mark is hidden by giving it width 0, not by unlinking it.
    hud_final_lap_mark(1);
    hud_final_lap_mark(2);
    EXPECT_EQ(block[1].w, 20);
    EXPECT_EQ(block[7].w, 0);
    player_cars[0].lap_count = 2;
    hud_final_lap_mark(0);
    EXPECT_EQ(block[7].w, 0);
    // A lap count beyond NumLaps still shows the mark, so the test is for at least the last lap,
    // not for equality.
    player_cars[1].lap_count = 4;
    hud_final_lap_mark(2);
    EXPECT_EQ(block[7].w, 20);
    player_cars[0].lap_count = player_cars[1].lap_count = 0;
}

// Race words from a replay or a link peer far outside their ranges: every
// drawer draws less or as computed, never past a table (AddressSanitizer
// watches this test).
TEST_F(RaceHudTest, RaceWordsOutOfRangeThroughEveryDrawer) {
    car_record cars[8] = {};
    for (int i = 0; i < 8; ++i) {
        cars[i].flags = 0x10;
        race_cars[i] = &cars[i];
    }
    // The first two rows are far out of range on either side. The third lies close to the limits,
    // such as 9 cars where eight pointers are set up.
    struct Case {
        int laps, cars, link_players, side, place, level, checkpoint, label;
    } cases[] = {
        {-5, 200, 99, 7, -3000, 127, 9, 40},
        {100, 65535, -4, 32767, 30000, -128, -1, -7},
        {11, 9, 9, -2, 8, 16, 3, 3},
    };
    for (const Case &c : cases) {
        for (int kind : {0, 1, 3, 4}) {
            FreshFrame();
            init_hud_view(kind);
            init_hud_sprites(kind);
            GameModeType = (uint16_t)kind;
            NumLaps = c.laps;
            NumCars = (uint16_t)c.cars;
            LinkPlayerCount = (int16_t)c.link_players;
            link_side = (int16_t)c.side;
            player_cars[0].place = (int16_t)c.place;
            SelectionState.level = (int8_t)c.level;
            checkpoint_index = c.checkpoint;
            split_display = {60, c.label, 1000, 2000};
            // Views 0 and 1 are the real ones; -1 and 2 probe one step past either end.
            for (int v = -1; v <= 2; ++v) {
                draw_hud_gear(-123, v);
                draw_hud_speed(123456, v);
                draw_hud_rpm_digits(-99999, v);
                draw_hud_needle(1 << 30, v);
                hud_position_digit(c.place, v);
                draw_time_left_view(-1, v);
            }
            for (int split = -1; split <= 3; ++split) {
                draw_hud_laps(split, c.laps);
                draw_hud_label(split);
                draw_hud_course_map(split);
                hud_final_lap_mark(split);
            }
            draw_hud_lap_list();
            draw_hud_lap_split(0);
            draw_time_left(0x7FFFFFFF);
            draw_hud_time(0, 0, 0x7FFFFFFF, 32504, 99);
            // Reading the table walks the whole chain, so a packet linked wrongly shows up as an
            // error even if no drawer failed.
            const kvot::Walk w0 = kvot::ReadTable(*cur_frame, 0);
            EXPECT_TRUE(w0.error.empty()) << w0.error;
        }
        // The block is relinked once a frame.
        for (int layout = -1; layout <= 6; ++layout) {
            // A new frame per layout is required: linking the same block twice in one frame would
            // overwrite its links and could close the chain into a loop. Layouts -1 and 6 lie just
            // outside 0 to 5.
            FreshFrame();
            draw_hud_frame(layout);
            link_hud_sprites(layout);
            for (int t = 0; t < 2; ++t) {
                const kvot::Walk w = kvot::ReadTable(*cur_frame, t);
                EXPECT_TRUE(w.error.empty()) << w.error;
            }
        }
    }
    // Clears the extreme values that SetUp and TearDown leave alone, so that later tests do not
    // inherit them.
    LinkPlayerCount = 0;
    link_side = -1;
    player_cars[0].place = 0;
    SelectionState.level = 0;
}

} // namespace
