// The race's start signal, pause panel, steering meter, split divider and
// result backdrop and title on the real runtime, read back through the
// ordering-table reader: the signal's timings at 60 and 50 Hz, its bar,
// label flags, lamp colours, slide and split-screen strip; the pause panel
// by game kind; the meter's Dialon check, Select, idle warning and marker;
// the divider, the backdrop's sprites and the title's words per game kind and
// round; and the tables spot-checked against the values they were copied
// from. Race words out of range (round, game kind, dial) draw less.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "game/core/game_words.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/ui/race_signals.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;

namespace {

// One decoded sprite packet. The code field keeps the whole command byte, so a test can tell raw
// texture (0x65) from shaded semi-transparent (0x66). The shade field is the lowest colour byte
// alone.
struct Sprite {
    int x, y, u, v, w, h, clut, code, shade;
};

// The mask drops the two low command bits, which select semi-transparency and raw texture, so 0x64
// to 0x67 all count as sprites.
bool IsSprite(const kvot::Packet &p) { return !p.words.empty() && (p.words[0] >> 24 & 0xFC) == 0x64; }
bool IsMode(const kvot::Packet &p) { return !p.words.empty() && p.words[0] >> 24 == 0xE1; }
// The low nine bits of a draw mode word hold the texture page, the blend mode and the colour
// depth, so the page numbers compared below cover all three.
int Page(const kvot::Packet &p) { return (int)(p.words[0] & 0x1FF); }
bool IsArea(const kvot::Packet &p) { return !p.words.empty() && p.words[0] >> 24 == 0xE3; }
// Needs a packet of at least four words, so callers filter with IsSprite first. The int16_t casts
// keep the sign of a sprite that has slid off the top: 0xFFC0 reads as -64, not 65472.
Sprite ToSprite(const kvot::Packet &p) {
    const std::vector<uint32_t> &w = p.words;
    return {(int16_t)(w[1] & 0xFFFF), (int16_t)(w[1] >> 16), (int)(w[2] & 0xFF), (int)(w[2] >> 8 & 0xFF),
            (int)(w[3] & 0xFFFF),     (int)(w[3] >> 16),     (int)(w[2] >> 16), (int)(w[0] >> 24),
            (int)(w[0] & 0xFF)};
}
// The drawing area of an area packet: x, y, w, h.
std::vector<int> Area(const kvot::Packet &p) {
    // Each corner packs x and y in ten bits, and the lower right corner belongs to the area, hence
    // the + 1 below. Corners (112, 116) and (207, 139) give {112, 116, 96, 24}.
    const int x0 = (int)(p.words[0] & 0x3FF), y0 = (int)(p.words[0] >> 10 & 0x3FF);
    const int x1 = (int)(p.words[1] & 0x3FF), y1 = (int)(p.words[1] >> 10 & 0x3FF);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
// Packets come back in drawing order. Linking puts a new packet in front of the older ones of its
// entry, so what the game linked last stands first here.
std::vector<kvot::Packet> Entry(int table, int entry) {
    return kvot::AtEntry(kvot::ReadTable(*cur_frame, table), table, entry);
}
// Keeps the order of the packets, so index 0 is the sprite drawn first and the last index the one
// linked first.
std::vector<Sprite> Sprites(const std::vector<kvot::Packet> &packets) {
    std::vector<Sprite> out;
    for (const kvot::Packet &p : packets)
        if (IsSprite(p)) out.push_back(ToSprite(p));
    return out;
}
// Sprites of a cell (u, v) in drawing order.
std::vector<Sprite> Cells(const std::vector<Sprite> &all, int u, int v) {
    std::vector<Sprite> out;
    for (const Sprite &s : all)
        if (s.u == u && s.v == v) out.push_back(s);
    return out;
}
// Entry 0 of a table. What a draw call links to this slot is read back with Entry(table, 0).
P_TAG *Slot(int table) { return &cur_frame->ot[table][0]; }

// Sets the race words to known values before each test and puts back the pad records and the
// selection record afterwards, because the tests write straight into the game's globals.
class RaceSignals : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        video_60hz = 1;
        // The start signal draws nothing in phase 0, so the tests start from phase 1.
        race_phase = 1;
        GameModeType = 0;
        ScreenFrame = 0;
        saved_pads_[0] = pad_records[0];
        saved_pads_[1] = pad_records[1];
        saved_selection_ = SelectionState;
        // Both ports' meters start shown. A Select press flips these flags, so without this a
        // test's outcome would depend on the tests run before it.
        steer_meter_shown[0] = steer_meter_shown[1] = 1;
    }
    // The video rate, the frame counter and the meter flags are not put back here, since SetUp
    // writes them again for the next test.
    void TearDown() override {
        pad_records[0] = saved_pads_[0];
        pad_records[1] = saved_pads_[1];
        SelectionState = saved_selection_;
        GameModeType = 0;
        SelectedCourseChoice = 0;
        race_phase = 0;
        FreshFrame();
    }
    pad_record saved_pads_[2] = {};
    SelectionRecord saved_selection_ = {};
};

// ---- start signal ----

TEST_F(RaceSignals, SignalRunsFromTheCountdownForItsLengthAtEachRate) {
    // A second is 30 counts at 60 Hz and 25 at 50 Hz. The signal starts after three seconds and
    // lasts seven: 90 to 299, then 75 to 249. From the end on the call returns the length, 7 x 30
    // = 210 or 7 x 25 = 175.
    struct Case {
        int rate60, count, result;
        bool drawn;
    };
    const Case cases[] = {
        {1, 89, 0, false}, {1, 90, 0, true}, {1, 299, 0, true}, {1, 300, 210, false}, {1, 1000, 210, false},
        {0, 74, 0, false}, {0, 75, 0, true}, {0, 249, 0, true}, {0, 250, 175, false},
    };
    for (const Case &c : cases) {
        FreshFrame();
        video_60hz = c.rate60;
        EXPECT_EQ(draw_start_signal(Slot(0), c.count), c.result) << c.rate60 << " " << c.count;
        // The result is 0 both before the signal and while it runs, so the packets have to be
        // checked as well to tell the two apart.
        EXPECT_EQ(!Entry(0, 0).empty(), c.drawn) << c.rate60 << " " << c.count;
    }
    // Nothing at all before the race's phase 1.
    FreshFrame();
    // Count 150 lies inside the 60 Hz window, so the phase alone accounts for the empty entry.
    race_phase = 0;
    EXPECT_EQ(draw_start_signal(Slot(0), 150), 0);
    EXPECT_TRUE(Entry(0, 0).empty());
}

TEST_F(RaceSignals, FirstSecondShowsTheBoardAndADarkLabelAndOutsideTheGrandPrixAGrowingBar) {
    // Board and label: CLUT, position and flags 3 (shade 1, semi-transparent).
    GameModeType = 1;
    draw_start_signal(Slot(0), 90 + 20);
    std::vector<kvot::Packet> packets = Entry(0, 0);
    std::vector<Sprite> s = Sprites(packets);
    ASSERT_EQ(s.size(), 2u);
    // Drawn first is the page 63 mode, then the board, then the label.
    ASSERT_TRUE(IsMode(packets.front()));
    EXPECT_EQ(Page(packets.front()), 63);
    // The page 5 mode is linked first and so drawn last, which leaves page 5 set for whatever is
    // drawn next.
    EXPECT_TRUE(IsMode(packets.back()));
    EXPECT_EQ(Page(packets.back()), 5);
    EXPECT_EQ(s[0].x, 96);
    EXPECT_EQ(s[0].y, 0);
    EXPECT_EQ(s[0].u, 128);
    EXPECT_EQ(s[0].w, 128);
    EXPECT_EQ(s[0].h, 76);
    EXPECT_EQ(s[0].clut, 31100);
    // The board uses raw texture, so its shade byte has no effect and isn't checked. The label's
    // 0x66 is blended and does depend on its shade.
    EXPECT_EQ(s[0].code, 0x65);
    EXPECT_EQ(s[1].x, 104);
    EXPECT_EQ(s[1].y, 26);
    EXPECT_EQ(s[1].clut, 31102);
    EXPECT_EQ(s[1].code, 0x66);
    EXPECT_EQ(s[1].shade, 1);

    // Time attack: pieces k <= r - 6, at most 16.
    GameModeType = 0;
    // Pieces count from k = 0, so r gives r - 5 of them: r = 9 draws k = 0 to 3, which is four. At
    // r = 21 all sixteen are out, and r = 29 stays at sixteen where the formula alone would give
    // 24.
    struct Case {
        int r, pieces;
    };
    for (const Case c : {Case{5, 0}, Case{6, 1}, Case{9, 4}, Case{21, 16}, Case{29, 16}}) {
        FreshFrame();
        draw_start_signal(Slot(0), 90 + c.r);
        const std::vector<Sprite> all = Sprites(Entry(0, 0));
        // Even and odd pieces use two different cells, so the length of the bar is the sum of
        // both.
        const size_t bar = Cells(all, 68, 32).size() + Cells(all, 80, 32).size();
        EXPECT_EQ(bar, (size_t)c.pieces) << c.r;
    }
    FreshFrame();
    draw_start_signal(Slot(0), 90 + 9);
    // Linked in order, so drawn last first: pieces 3, 2, 1, 0.
    const std::vector<Sprite> all = Sprites(Entry(0, 0));
    // Within each cell the order is reversed too: even[1] is piece 0 and even[0] piece 2, odd[1]
    // is piece 1 and odd[0] piece 3. A pair of pieces takes 10 pixels: 120 and 122, then 130 and
    // 132.
    const std::vector<Sprite> even = Cells(all, 68, 32), odd = Cells(all, 80, 32);
    ASSERT_EQ(even.size(), 2u);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(even[1].x, 120);
    EXPECT_EQ(odd[1].x, 122);
    EXPECT_EQ(even[0].x, 130);
    EXPECT_EQ(odd[0].x, 132);
    EXPECT_EQ(even[0].w, 14);
    EXPECT_EQ(odd[0].w, 8);
    EXPECT_EQ(even[0].clut, 31165);
    EXPECT_EQ(odd[0].clut, 31164);
    EXPECT_EQ(even[0].y, 57);
}

TEST_F(RaceSignals, LabelBrightnessAndColourBySecond) {
    // The shade is the flags halved, and the low flag bit makes the sprite semi-transparent. At r
    // = 15 the flags are 129 + 2 x 32 = 193, which gives shade 96 and code 0x66. The start at 90
    // is a multiple of 30, so count % 30 is also the position within the signal's second.
    struct Case {
        int count, code, shade, clut;
    };
    // 60 Hz: second = (count - 90) / 30, r = count % 30.
    const Case cases[] = {
        {90 + 30 + 0, 0x66, 64, 31102},   // second 1, r 0: flags 129
        {90 + 30 + 15, 0x66, 96, 31102},  // r 15: 15 x 64 / 30 = 32; flags 193
        {90 + 60 + 3, 0x66, 128, 31102},  // second 2: 257
        {90 + 120 + 3, 0x66, 164, 31101}, // second 4: 329
        {90 + 150 + 3, 0x66, 128, 31101}, // second 5
    };
    for (const Case &c : cases) {
        FreshFrame();
        draw_start_signal(Slot(0), c.count);
        const std::vector<Sprite> label = Cells(Sprites(Entry(0, 0)), 0, 0);
        // Stops the test when the label is missing, because the lines below index label[0].
        ASSERT_EQ(label.size(), 1u) << c.count;
        EXPECT_EQ(label[0].code, c.code) << c.count;
        EXPECT_EQ(label[0].shade, c.shade) << c.count;
        EXPECT_EQ(label[0].clut, c.clut) << c.count;
    }
}

TEST_F(RaceSignals, CountingSecondsShowDigitsNumeralAndLamps) {
    // Time attack, second 2, r 20: digit 20 x 9 / 30 = 6 at 184, digit 4 at
    // 124, numeral 1 at 154.
    draw_start_signal(Slot(0), 90 + 60 + 20);
    std::vector<Sprite> all = Sprites(Entry(0, 0));
    // The digits lie 12 texels apart in their row, so digit d has u = 12 x d: digit 6 is at 72 and
    // digit 4 at 48. The numerals have the same spacing from u = 32, which puts numeral 1 at 44.
    const std::vector<Sprite> first = Cells(all, 72, 16), second = Cells(all, 48, 16), numeral = Cells(all, 44, 32);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(numeral.size(), 1u);
    EXPECT_EQ(first[0].x, 184);
    EXPECT_EQ(second[0].x, 124);
    EXPECT_EQ(numeral[0].x, 154);
    EXPECT_EQ(numeral[0].clut, 31165);
    EXPECT_EQ(first[0].code, 0x65);
    // Ten lamps: outer c[0] = 31165, middle c[3] = 31166.
    std::vector<Sprite> lamps = Cells(all, 92, 32);
    ASSERT_EQ(lamps.size(), 10u);
    for (const Sprite &l : lamps) {
        // The lamps share one cell, so the middle ones are told from the outer ones by their x
        // position.
        const bool middle = l.x >= 144 && l.x <= 168;
        EXPECT_EQ(l.clut, middle ? 31166 : 31165) << l.x;
    }

    // Grand prix, second 1 at 50 Hz, r 10: bar pieces k <= 3, numeral 0, no
    // digits.
    FreshFrame();
    video_60hz = 0;
    GameModeType = 1;
    draw_start_signal(Slot(0), 75 + 25 + 10);
    all = Sprites(Entry(0, 0));
    // In the grand prix the bar appears here, in second 1, while its second 0 shows just the board
    // and the label.
    EXPECT_EQ(Cells(all, 68, 32).size() + Cells(all, 80, 32).size(), 4u);
    EXPECT_EQ(Cells(all, 32, 32).size(), 1u);
    EXPECT_EQ(Cells(all, 0, 16).size() + Cells(all, 96, 16).size(), 0u);
}

TEST_F(RaceSignals, FromTheFourthSecondTheOuterLampsAlternateEveryFourFrames) {
    // The colour follows the raw count, not the position within the second: 211 / 4 = 52 is even,
    // 212 / 4 = 53 is odd. Count 210 is 90 + 4 x 30, the first of second 4. Counts 290 and 295
    // fall in second 6, so the change goes on while the signal slides away.
    struct Case {
        int count, outer;
    };
    // count / 4 even: c[2] = 31164; odd: c[3] = 31166.
    for (const Case c : {Case{210, 31164}, Case{211, 31164}, Case{212, 31166}, Case{215, 31166}, Case{216, 31164},
                         Case{290, 31164}, Case{295, 31166}}) {
        FreshFrame();
        draw_start_signal(Slot(0), c.count);
        const std::vector<Sprite> all = Sprites(Entry(0, 0));
        const std::vector<Sprite> lamps = Cells(all, 92, 32);
        ASSERT_EQ(lamps.size(), 10u);
        for (const Sprite &l : lamps) {
            // The middle lamps keep 31166 in both halves of the cycle. Testing x is enough here,
            // since the slide in second 6 changes y and leaves x alone.
            const bool middle = l.x >= 144 && l.x <= 168;
            EXPECT_EQ(l.clut, middle ? 31166 : c.outer) << c.count << " " << l.x;
        }
        // The word and both digits 8 in the same colour.
        const std::vector<Sprite> word = Cells(all, 0, 32), eights = Cells(all, 96, 16);
        ASSERT_EQ(word.size(), 1u);
        ASSERT_EQ(eights.size(), 2u);
        EXPECT_EQ(word[0].x, 144);
        EXPECT_EQ(word[0].clut, c.outer);
        EXPECT_EQ(eights[0].clut, c.outer);
    }
    // The grand prix shows the word without the eights.
    FreshFrame();
    // Count 250 is in second 5, within the seconds where time attack shows the word between two
    // eights.
    GameModeType = 1;
    draw_start_signal(Slot(0), 250);
    EXPECT_EQ(Cells(Sprites(Entry(0, 0)), 96, 16).size(), 0u);
    EXPECT_EQ(Cells(Sprites(Entry(0, 0)), 0, 32).size(), 1u);
}

TEST_F(RaceSignals, LastSecondSlidesTheSingleViewUpAndClosesTheSplitStrip) {
    // 60 Hz second 6, r 15: up by 128 x 15 / 30 = 64.
    draw_start_signal(Slot(0), 90 + 180 + 15);
    std::vector<Sprite> all = Sprites(Entry(0, 0));
    // All parts move by the same 64 lines: the board from 0 to -64, the label from 26 to -38, the
    // lamps from 57 to -7.
    EXPECT_EQ(Cells(all, 128, 0)[0].y, -64);
    EXPECT_EQ(Cells(all, 0, 0)[0].y, -38);
    EXPECT_EQ(Cells(all, 92, 32)[0].y, -7);

    // Split screen: the full area linked first (drawn last), the strip
    // linked last (drawn first), nothing slides.
    struct Case {
        // The strip keeps its centre while it closes, since its top moves down by o = (24 - H) /
        // 2. At r = 15, H is 12 and o is 6, so the top goes from 116 to 122. With 240 lines
        // everything sits 8 lines higher, half of the 16 lines that are missing.
        int region, count;
        std::vector<int> strip, full;
        int board_y;
    };
    const Case cases[] = {
        {0, 90 + 30, {112, 116, 96, 24}, {0, 0, 320, 256}, 64},
        {0, 90 + 180 + 15, {112, 122, 96, 12}, {0, 0, 320, 256}, 64}, // H = 15 x 24 / 30
        {0, 90 + 180 + 25, {112, 126, 96, 4}, {0, 0, 320, 256}, 64},  // H = 4, o = 10
        {1, 90 + 30, {112, 108, 96, 24}, {0, 0, 320, 240}, 56},
    };
    for (const Case &c : cases) {
        FreshFrame(c.region);
        // The slot of table 1 is what the test changes to get the split-screen form. The check of
        // table 0 at the end of the loop shows that nothing is linked there.
        draw_start_signal(Slot(1), c.count);
        const std::vector<kvot::Packet> packets = Entry(1, 0);
        ASSERT_GE(packets.size(), 4u);
        // The strip area has to be drawn before the sprites so that it clips them, and the full
        // area after them so that later drawing isn't clipped. The board itself stays put and the
        // shrinking strip hides it from above and below.
        ASSERT_TRUE(IsArea(packets.front())) << c.count;
        ASSERT_TRUE(IsArea(packets.back())) << c.count;
        EXPECT_EQ(Area(packets.front()), c.strip) << c.count;
        EXPECT_EQ(Area(packets.back()), c.full) << c.count;
        EXPECT_EQ(Cells(Sprites(packets), 128, 0)[0].y, c.board_y) << c.count;
        EXPECT_TRUE(Entry(0, 0).empty());
    }
}

// ---- pause panel ----

TEST_F(RaceSignals, PausePanelHasTwoItemsInTheGrandPrixAndThreeElsewhere) {
    // The first y, 92, is a sprite above the selectable items. Row 0 starts at 106 and rows are 10
    // lines apart, so the cursor is at 106 + 10 x row: row 2 gives 126.
    struct Case {
        int kind, row;
        std::vector<int> item_y;
        int cursor_y;
    };
    const Case cases[] = {{1, 1, {92, 106, 116}, 116}, {0, 2, {92, 106, 116, 126}, 126}, {3, 0, {92, 106, 116, 126}, 106}};
    for (const Case &c : cases) {
        FreshFrame();
        GameModeType = (uint16_t)c.kind;
        draw_pause_menu(Slot(0), c.row);
        const std::vector<kvot::Packet> packets = Entry(0, 0);
        std::vector<Sprite> s = Sprites(packets);
        // The extra sprite is the cursor. The check also protects the indexing below.
        ASSERT_EQ(s.size(), c.item_y.size() + 1) << c.kind;
        // Drawn in reverse: the cursor first, then the items bottom up.
        EXPECT_EQ(s[0].x, 136);
        EXPECT_EQ(s[0].y, c.cursor_y);
        EXPECT_EQ(s[0].u, 228);
        // Counting from the back undoes the reversed order. With four sprites, s[3] is the one at
        // y 92, s[2] and s[1] are the two items, and s[0] is the cursor.
        for (size_t i = 0; i < c.item_y.size(); ++i) {
            const Sprite &item = s[s.size() - 1 - i];
            EXPECT_EQ(item.x, 144);
            EXPECT_EQ(item.y, c.item_y[i]) << c.kind << " " << i;
            EXPECT_EQ(item.clut, 32760);
            EXPECT_EQ(item.code, 0x65);
        }
        // Both panel lengths end with the same cell, so the item that the grand prix leaves out is
        // not the last one.
        EXPECT_EQ(s[1].u, 124); // the last item
    }
}

TEST_F(RaceSignals, PausePanelGridAndFrame) {
    draw_pause_menu(Slot(0), 0);
    const std::vector<kvot::Packet> packets = Entry(0, 0);
    // Drawn first: the three grey lines (last linked first), then page 5.
    ASSERT_GE(packets.size(), 4u);
    // Command 0x41 is a single-colour line with its raw texture bit set, and 0x404040 is its grey.
    // The next two words of each packet are the ends of the line.
    const uint32_t grey = 0x41404040;
    EXPECT_EQ(packets[0].words, (std::vector<uint32_t>{grey, kvui2d::XY(208, 134), kvui2d::XY(112, 134)}));
    EXPECT_EQ(packets[1].words, (std::vector<uint32_t>{grey, kvui2d::XY(208, 86), kvui2d::XY(208, 134)}));
    EXPECT_EQ(packets[2].words, (std::vector<uint32_t>{grey, kvui2d::XY(112, 86), kvui2d::XY(208, 86)}));
    ASSERT_TRUE(IsMode(packets[3]));
    EXPECT_EQ(Page(packets[3]), 5);
    // Then 18 semi-transparent flat triangles: the last cell (2, 2) first.
    std::vector<std::vector<uint32_t>> tris;
    // The panel is a grid of three by three cells of 32 by 16 pixels, from (112, 86) to (208,
    // 134). Two triangles for each cell give the 18.
    for (const kvot::Packet &p : packets)
        if (p.words[0] >> 24 == 0x22) tris.push_back(p.words);
    ASSERT_EQ(tris.size(), 18u);
    // The colour's red byte is the lowest, so 0x2020FF is red with a little green and blue. The
    // top byte 0x22 is a semi-transparent flat triangle.
    const uint32_t red = 0x222020FF, white = 0x22FFFFFF;
    // Cell (2, 2), line 2: (P2, P0, P3) red linked first, (P0, P3, P1) white.
    EXPECT_EQ(tris[0], (std::vector<uint32_t>{white, kvui2d::XY(176, 118), kvui2d::XY(208, 134), kvui2d::XY(208, 118)}));
    EXPECT_EQ(tris[1], (std::vector<uint32_t>{red, kvui2d::XY(176, 134), kvui2d::XY(176, 118), kvui2d::XY(208, 134)}));
    // Cell (0, 1), line 1: (P0, P1, P2) red, (P1, P2, P3) white.
    EXPECT_EQ(tris[10], (std::vector<uint32_t>{white, kvui2d::XY(144, 102), kvui2d::XY(112, 118), kvui2d::XY(144, 118)}));
    // Cells are linked line by line, so cell (0, 1) is the fourth of nine and five cells are drawn
    // before it. Their ten triangles put its white half at index 10 and its red half at 11.
    EXPECT_EQ(tris[11], (std::vector<uint32_t>{red, kvui2d::XY(112, 102), kvui2d::XY(144, 102), kvui2d::XY(112, 118)}));
}

// ---- steering meter ----

class SteerMeter : public RaceSignals {
protected:
    // Clears the press and the idle state along with setting the dial, so neither a flip nor a
    // warning carries over from an earlier case. A test that wants one of them must set it after
    // this call.
    void Dialon(int port, int16_t dial) {
        pad_records[port].scheme = PAD_SCHEME_DIALON;
        pad_records[port].dial_position = dial;
        pad_records[port].pressed = 0;
        pad_records[port].idle_state = 0;
    }
    // Untextured opaque rectangles, each as three words: command and colour, position, size. They
    // are the ticks and dots of the scale.
    static std::vector<std::vector<uint32_t>> Tiles() {
        std::vector<std::vector<uint32_t>> out;
        for (const kvot::Packet &p : Entry(0, 0))
            if (p.words[0] >> 24 == 0x60) out.push_back(p.words);
        return out;
    }
    // The first opaque flat triangle of the entry. An empty result means no marker was drawn, and
    // it fails a comparison with any expected triangle.
    static std::vector<uint32_t> Marker() {
        for (const kvot::Packet &p : Entry(0, 0))
            if (p.words[0] >> 24 == 0x20) return p.words;
        return {};
    }
};

TEST_F(SteerMeter, OnlyForADialon) {
    for (int scheme : {PAD_SCHEME_NONE, PAD_SCHEME_PAD, PAD_SCHEME_TWIRLON}) {
        pad_records[0].scheme = scheme;
        // Select is held down on purpose: the flag must stay at 1, which shows that the scheme is
        // checked before the press is handled.
        pad_records[0].pressed = PAD_SELECT;
        draw_steer_meter(Slot(0), 0);
        EXPECT_TRUE(Entry(0, 0).empty()) << scheme;
        EXPECT_EQ(steer_meter_shown[0], 1) << "Select does nothing without a Dialon";
    }
}

TEST_F(SteerMeter, TicksDotsAndTheMarkerAcrossTheDialRange) {
    Dialon(0, 0);
    draw_steer_meter(Slot(0), 0);
    const std::vector<std::vector<uint32_t>> tiles = Tiles();
    // Tick i stands at x = 99 + 15 x i, so i = 7 is at 204 and i = 8 at 219. The nine run from 99
    // to 219.
    ASSERT_EQ(tiles.size(), 9u);
    // Drawn last-linked first: tick i = 8 at x 219 first.
    EXPECT_EQ(tiles[0], (std::vector<uint32_t>{0x60FFFFFF, kvui2d::XY(219, 240), kvui2d::XY(2, 6)}));
    EXPECT_EQ(tiles[1], (std::vector<uint32_t>{0x60FFFFFF, kvui2d::XY(204, 242), kvui2d::XY(1, 2)}));
    EXPECT_EQ(tiles[8], (std::vector<uint32_t>{0x60FFFFFF, kvui2d::XY(99, 240), kvui2d::XY(2, 6)}));

    struct Case {
        int dial, x;
    };
    // The expected x fits 160 + dial x 60 / 127, rounded toward zero and held to 100..220. Dial 64
    // gives 160 + 30 = 190 and dial -1 stays on 160. The int16_t extremes show that large readings
    // end at the edges and don't wrap.
    const Case cases[] = {{-32768, 100}, {-200, 100}, {-128, 100}, {-127, 100}, {-1, 160}, {0, 160}, {64, 190},
                          {127, 220},    {129, 220},  {200, 220},  {32767, 220}};
    for (const Case &c : cases) {
        FreshFrame();
        Dialon(0, (int16_t)c.dial);
        draw_steer_meter(Slot(0), 0);
        EXPECT_EQ(Marker(), (std::vector<uint32_t>{0x20FFFFFF, kvui2d::XY(c.x - 4, 245), kvui2d::XY(c.x, 241),
                                                   kvui2d::XY(c.x + 4, 245)}))
            << c.dial;
    }
}

TEST_F(SteerMeter, SelectFlipsThePortsMeterAndTheSplitPicksPortAndRow) {
    Dialon(0, 0);
    pad_records[0].pressed = PAD_SELECT;
    draw_steer_meter(Slot(0), 0);
    // The flip takes effect within the same call, so the press that hides the meter already draws
    // no tiles.
    EXPECT_EQ(steer_meter_shown[0], 0);
    EXPECT_TRUE(Tiles().empty());
    FreshFrame();
    pad_records[0].pressed = 0;
    draw_steer_meter(Slot(0), 0);
    EXPECT_EQ(steer_meter_shown[0], 0) << "no new press: no flip";
    pad_records[0].pressed = PAD_SELECT;
    // This is the second call in the same frame. The first one drew nothing, so the nine tiles
    // counted below come from this call alone.
    draw_steer_meter(Slot(0), 0);
    EXPECT_EQ(steer_meter_shown[0], 1);
    EXPECT_EQ(Tiles().size(), 9u);

    // Split 2 reads port 1 (port 0 is no Dialon); split 1 draws at 112.
    struct Case {
        int region, split, port, y;
    };
    // The scale starts 16 lines above the bottom of its view: 256 - 16 = 240 and 128 - 16 = 112 in
    // region 0, 240 - 16 = 224 and 120 - 16 = 104 in region 1.
    for (const Case c : {Case{0, 2, 1, 240}, Case{0, 1, 0, 112}, Case{1, 1, 0, 104}, Case{1, 2, 1, 224}}) {
        FreshFrame(c.region);
        // Both ports become plain pads before one gets the Dialon, so a meter read from the wrong
        // port would draw no tiles and fail the count.
        pad_records[0].scheme = pad_records[1].scheme = PAD_SCHEME_PAD;
        Dialon(c.port, 0);
        draw_steer_meter(Slot(0), c.split);
        const std::vector<std::vector<uint32_t>> tiles = Tiles();
        ASSERT_EQ(tiles.size(), 9u) << c.split;
        // Index 8 is tick 0, which was linked first, and its word 1 is the position.
        EXPECT_EQ(tiles[8][1], kvui2d::XY(99, c.y)) << c.region << " " << c.split;
    }
}

TEST_F(SteerMeter, IdleWarningBlinksInTheWarningStateAndStaysWhenIdle) {
    struct Case {
        int state, frame;
        bool shown;
    };
    // In state 1 the warning follows bit 1 of the frame counter: two frames off, two frames on.
    // State 2 shows it even on frame 0, and state 0 hides it even on frame 2.
    const Case cases[] = {{0, 2, false}, {1, 0, false}, {1, 1, false}, {1, 2, true}, {1, 3, true}, {2, 0, true}};
    for (const Case &c : cases) {
        FreshFrame();
        Dialon(0, 0);
        // Has to follow Dialon, which sets the idle state to 0.
        pad_records[0].idle_state = c.state;
        ScreenFrame = c.frame;
        draw_steer_meter(Slot(0), 0);
        const std::vector<Sprite> s = Sprites(Entry(0, 0));
        ASSERT_EQ(s.size(), c.shown ? 1u : 0u) << c.state << " " << c.frame;
        // Without a sprite there is no s[0] to look at.
        if (!c.shown) continue;
        EXPECT_EQ(s[0].x, 128);
        EXPECT_EQ(s[0].y, 230);
        EXPECT_EQ(s[0].u, 128);
        EXPECT_EQ(s[0].v, 64);
        EXPECT_EQ(s[0].w, 68);
        EXPECT_EQ(s[0].clut, 6934);
    }
}

// ---- divider, backdrop, title ----

TEST_F(RaceSignals, SplitDividerInTableOne) {
    // The bar is 4 pixels thick and centred: (256 - 4) / 2 = 126, (240 - 4) / 2 = 118, and (320 -
    // 4) / 2 = 158 for the vertical one.
    struct Case {
        int region, vertical;
        uint32_t xy, wh;
    };
    for (const Case c : {Case{0, 0, kvui2d::XY(0, 126), kvui2d::XY(320, 4)}, Case{1, 0, kvui2d::XY(0, 118), kvui2d::XY(320, 4)},
                         Case{0, 1, kvui2d::XY(158, 0), kvui2d::XY(4, 256)}, Case{1, 1, kvui2d::XY(158, 0), kvui2d::XY(4, 240)}}) {
        FreshFrame(c.region);
        draw_split_divider(c.vertical);
        const std::vector<kvot::Packet> packets = Entry(1, 0);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].words, (std::vector<uint32_t>{0x60080808, c.xy, c.wh}));
    }
}

TEST_F(RaceSignals, ResultBackdropIsA22By11PatternBetweenItsPages) {
    draw_result_backdrop();
    const std::vector<kvot::Packet> packets = Entry(0, 10);
    // The 242 sprites plus one page change at each end. The function takes no slot and links to
    // entry 10 of table 0 by itself.
    ASSERT_EQ(packets.size(), 244u);
    EXPECT_EQ(Page(packets.front()), 14);
    EXPECT_EQ(Page(packets.back()), 5);
    const std::vector<Sprite> s = Sprites(packets);
    ASSERT_EQ(s.size(), 242u);
    // Drawn last-linked first: sprite 241 at (21 x 13 + 17, 10 x 28 + 96).
    EXPECT_EQ(s[0].x, 290);
    EXPECT_EQ(s[0].y, 376);
    EXPECT_EQ(s[241].x, 17);
    EXPECT_EQ(s[241].y, 96);
    // s[k] is sprite 241 - k, so s[218] is sprite 23. Rows hold 22 sprites, which makes it the
    // second one of the second row: 17 + 13 = 30 and 96 + 28 = 124.
    EXPECT_EQ(s[218].x, 30);   // sprite 23: column 1, row 1
    EXPECT_EQ(s[218].y, 124);
    for (const Sprite &p : s) {
        ASSERT_EQ(p.code, 0x65);
        ASSERT_EQ(p.u, 244);
        ASSERT_EQ(p.v, 104);
        ASSERT_EQ(p.w, 12);
        ASSERT_EQ(p.h, 24);
        ASSERT_EQ(p.clut, 9848);
    }
}

// The title's sprites in linking order.
std::vector<Sprite> TitleSprites() {
    // Reversing the drawing order lets index i match the i-th word of the expected list.
    std::vector<Sprite> s = Sprites(Entry(0, 0));
    return std::vector<Sprite>(s.rbegin(), s.rend());
}

TEST_F(RaceSignals, ResultTitleWordsByGameKindAndRound) {
    struct Word {
        int x, y, u, v, w, clut;
    };
    struct Case {
        int kind, round, course;
        std::vector<Word> words;
    };
    const Case cases[] = {
        // Round 3: words 6 (36, 88, 32) and 9 (132, 88, 28); course 10 & 7 = 2: word 15.
        {1, 3, 10, {{80, 72, 36, 88, 32, 9786}, {114, 72, 132, 88, 28, 9786}, {144, 72, 216, 88, 32, 9786},
                    {178, 72, 108, 104, 72, 9786}, {230, 36, 12, 136, 72, 9787}, {216, 36, 0, 136, 12, 9787}}},
        // Round 7: words 7 and 11; course 0: word 13.
        {1, 7, 0, {{80, 72, 72, 88, 28, 9786}, {110, 72, 188, 88, 28, 9786}, {140, 72, 216, 88, 32, 9786},
                   {174, 72, 0, 104, 60, 9786}, {230, 36, 12, 136, 72, 9787}, {216, 36, 0, 136, 12, 9787}}},
        // A round outside 0..7 (memory card, replay) draws no pair.
        {1, 8, 7, {{80, 72, 216, 88, 32, 9786}, {114, 72, 176, 120, 64, 9786}, {230, 36, 12, 136, 72, 9787},
                   {216, 36, 0, 136, 12, 9787}}},
        {1, -1, 7, {{80, 72, 216, 88, 32, 9786}, {114, 72, 176, 120, 64, 9786}, {230, 36, 12, 136, 72, 9787},
                    {216, 36, 0, 136, 12, 9787}}},
        // Time attack: word 3 (120, 72, 48).
        {0, 0, 1, {{80, 72, 120, 72, 48, 9786}, {130, 72, 216, 88, 32, 9786}, {164, 72, 60, 104, 48, 9786},
                   {214, 36, 84, 136, 88, 9786}}},
        // Versus: word 0; link battle: word 1; extra trial: word 2.
        {3, 0, 0, {{80, 72, 0, 72, 36, 9786}, {118, 72, 216, 88, 32, 9786}, {152, 72, 0, 104, 60, 9786},
                   {214, 36, 84, 136, 88, 9786}}},
        {4, 0, 0, {{80, 72, 36, 72, 44, 9786}, {126, 72, 216, 88, 32, 9786}, {160, 72, 0, 104, 60, 9786},
                   {214, 36, 84, 136, 88, 9786}}},
        {6, 0, 0, {{80, 72, 80, 72, 40, 9786}, {122, 72, 216, 88, 32, 9786}, {156, 72, 0, 104, 60, 9786},
                   {214, 36, 84, 136, 88, 9786}}},
        // A game kind with no word of its own (5, or out of range).
        {9, 0, 0, {{80, 72, 216, 88, 32, 9786}, {114, 72, 0, 104, 60, 9786}, {214, 36, 84, 136, 88, 9786}}},
    };
    for (const Case &c : cases) {
        FreshFrame();
        GameModeType = (uint16_t)c.kind;
        // The round is a signed byte, so -1 arrives as a negative number and tests the lower end
        // of the range, as 8 tests the upper end.
        SelectionState.level = (int8_t)c.round;
        SelectedCourseChoice = (int16_t)c.course;
        // Step 100 is past the end of the fade, so the title is at its final shade.
        draw_result_title(100);
        const std::vector<Sprite> s = TitleSprites();
        // The count must match before the loop, which indexes c.words by sprite.
        ASSERT_EQ(s.size(), c.words.size()) << c.kind << " " << c.round;
        for (size_t i = 0; i < s.size(); ++i) {
            const Word &w = c.words[i];
            EXPECT_EQ(s[i].x, w.x) << c.kind << " " << c.round << " " << i;
            EXPECT_EQ(s[i].y, w.y) << c.kind << " " << i;
            EXPECT_EQ(s[i].u, w.u) << c.kind << " " << i;
            EXPECT_EQ(s[i].v, w.v) << c.kind << " " << i;
            EXPECT_EQ(s[i].w, w.w) << c.kind << " " << i;
            EXPECT_EQ(s[i].h, 16);
            EXPECT_EQ(s[i].clut, w.clut) << c.kind << " " << i;
        }
        const std::vector<kvot::Packet> packets = Entry(0, 0);
        EXPECT_EQ(Page(packets.front()), 46);
    }
}

TEST_F(RaceSignals, ResultTitleFadesInWithTheStep) {
    struct Case {
        int step, shade;
    };
    // Flags step x 4 + 2 (opaque, shade 2 x step + 1) below 65, then 258.
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{32, 65}, Case{63, 127}, Case{64, 129}, Case{65, 129}, Case{500, 129}}) {
        FreshFrame();
        draw_result_title(c.step);
        for (const Sprite &s : TitleSprites()) {
            // Code 0x64 scales the texture by the shade. With the raw code 0x65 the shade would
            // have no effect and nothing would fade.
            EXPECT_EQ(s.code, 0x64) << c.step;
            EXPECT_EQ(s.shade, c.shade) << c.step;
        }
    }
}

} // namespace
