// Menu widgets and the menu cursor on the real runtime, over small label
// tables of the test's own: the widget's states frame by frame, the single
// choice's pulse and the disabled grey, the choice marks, the label of each
// kind, the drawing order read back through the ordering-table reader, the
// main menu's widgets, the cursor's steps, bounds, sounds and widths, the
// record names' character input, and every label id, kind and choice count
// through draw_widget (run under the sanitizers).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/ui/main_menu.h"
#include "game/ui/text.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/widget.h"
#include "menu_toolkit_fixture.h"
#include "ui2d_fixture.h"

using kvui2d::At;
using kvui2d::FreshFrame;
using kvmenu::Drawn;
using kvmenu::Has;
using kvmenu::Only;

namespace {

std::vector<int32_t> g_sounds;
int32_t g_link_present = 0;

} // namespace

extern "C" {
void __wrap_play_se(int32_t n) { g_sounds.push_back(n); }
int32_t __wrap_link_cable_present(void) { return g_link_present; }
}

namespace {

// ---- the fixture's label tables ----
// Sheet: 72 sprites, sprite i at (i, 100), 10 x 16, but sprite 69 is 12 wide.
struct Sheet {
    uint8_t cells[72][4];
};
Sheet MakeSheet() {
    Sheet s{};
    for (int i = 0; i < 72; i++) {
        s.cells[i][0] = (uint8_t)i;
        s.cells[i][1] = 100;
        s.cells[i][2] = i == 69 ? 12 : 10;
        s.cells[i][3] = 16;
    }
    return s;
}
const Sheet kSheet = MakeSheet();
constexpr uint8_t E = LABEL_ROW_END;
const uint8_t kRows8[3][8] = {{1, 2, 3, E, E, E, E, E}, {4, 5, 6, 7, 8, 9, 10, 11}, {E, E, E, E, E, E, 15, E}};
const uint8_t kRows4[2][4] = {{1, 2, E, E}, {30, 31, 32, 33}};
const uint8_t kSecond[2][4] = {{0, 0, 64, 16}, {64, 16, 48, 16}};
const uint8_t kCourseFlags[2] = {0, 1};
const WidgetLabelTables kLabels = {kSheet.cells, 72,           kRows8,     3,          kRows4,
                                   2,            kSecond,      2,          {0, 200, 8, 16}, {20, 21},
                                   {22, 23},     kCourseFlags, 2};

class WidgetTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        saved_[0] = widget_label_tables[0];
        saved_[1] = widget_label_tables[1];
        widget_label_tables[0] = widget_label_tables[1] = &kLabels;
        g_sounds.clear();
        g_link_present = 0;
        pad_records[0].repeat = pad_records[1].repeat = 0;
        NumLaps = 2;
        ReverseCourse = 0;
        CourseIndex = 0;
    }
    void TearDown() override {
        widget_label_tables[0] = saved_[0];
        widget_label_tables[1] = saved_[1];
        region_id = 0;
        pad_records[0].repeat = pad_records[1].repeat = 0;
        pad_records[1].scheme = PAD_SCHEME_NONE;
    }
    // A fresh frame, then one call of draw_widget(n).
    void Frame(int32_t n) {
        FreshFrame(region_id);
        draw_widget(n);
    }
    // Widget n set up at (20, 40), 160 x 32, in `state`, open as if it had
    // opened (full shown width, saved position).
    widget &Open(int32_t n, int32_t state, int32_t kind, int32_t label, int32_t count) {
        init_widget(n, 20, 40, 160, 32, state, 0, count, kind, label);
        widget &w = widget_pool[n];
        w.shown_width = 160;
        w.shown_height = 32;
        w.saved_position = 20u | 40u << 16;
        return w;
    }
    const WidgetLabelTables *saved_[2] = {};
};

// ---- the states by frame ----

TEST_F(WidgetTest, OpensFromNothingToFullWidthOnTheEighteenthCall) {
    init_widget(0, 40, 100, 160, 32, WIDGET_START, 0, 2, 0, 3);
    widget &w = widget_pool[0];
    // shown width by call: 0 (start), 0 (counter 0), ..., rsin(512) x 160 / 4096 = 113 at counter 8.
    const struct {
        int call;
        int width, state;
    } kCalls[] = {{1, 0, WIDGET_OPENING}, {2, 0, WIDGET_OPENING}, {10, 113, WIDGET_OPENING}, {17, 159, WIDGET_OPENING},
                  {18, 160, WIDGET_OPEN}};
    int call = 0;
    for (const auto &c : kCalls) {
        while (call < c.call) {
            Frame(0);
            call++;
        }
        EXPECT_EQ(w.shown_width, c.width) << "call " << c.call;
        EXPECT_EQ(w.state, c.state) << "call " << c.call;
        // The clip of the uncovered width, read back from the table.
        EXPECT_EQ(Only("area")[0], "area 40,100 " + std::to_string(c.width) + "x32") << "call " << c.call;
    }
    // Call 17 is counter 15: rsin(960) x 160 / 4096 = 4076 x 160 / 4096 = 159;
    // call 18 is counter 16, a quarter turn.
}

TEST_F(WidgetTest, ClosesInSeventeenFramesAndTwoPausedThenByItsCloseTarget) {
    for (int target : {0, 1}) {
        widget &w = Open(0, WIDGET_CLOSING, 0, 3, 2);
        w.close_target = (uint8_t)target;
        for (int i = 0; i < 16; i++) Frame(0);
        EXPECT_EQ(w.state, WIDGET_CLOSING);
        EXPECT_EQ(w.shown_width, 15);  // counter 15: rcos(960) = 401 -> 401 x 160 / 4096
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_CLOSED_PAUSE);
        EXPECT_EQ(w.shown_width, 0);
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_CLOSED_PAUSE);
        Frame(0);
        EXPECT_EQ(w.state, target ? WIDGET_CLOSED_KEPT : WIDGET_CLOSED) << target;
        Frame(0);  // closed states hold, still drawn at the last width
        EXPECT_EQ(w.state, target ? WIDGET_CLOSED_KEPT : WIDGET_CLOSED) << target;
        EXPECT_EQ(Only("area")[0], "area 20,40 0x32");
    }
}

TEST_F(WidgetTest, ResultStatesPauseWaitAndShowChosenOrGrey) {
    // Palette 0 (0x7ff8) when choice byte 0 is 1, palette 2 (0x7ffa) otherwise;
    // state 8 is drawn as state 9.
    for (int chosen : {1, 0}) {
        widget &w = Open(0, WIDGET_RESULT_PAUSE, 0, 5, 1);
        w.choices[0] = (uint8_t)chosen;
        const std::string label = std::string("sprite 27,48 5,100 10x16 ") + (chosen ? "7ff8" : "7ffa") + " 65000000";
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_RESULT_PAUSE);
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_RESULT_WAIT);
        EXPECT_TRUE(Has(Only("sprite 27,48"), label)) << chosen;
        for (int i = 0; i < 16; i++) Frame(0);
        EXPECT_EQ(w.state, WIDGET_RESULT_WAIT);
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_RESULT);
        Frame(0);
        EXPECT_EQ(w.state, WIDGET_RESULT);
        EXPECT_EQ(Only("sprite 27,48"), std::vector<std::string>{label}) << chosen;
    }
}

TEST_F(WidgetTest, ChoiceColumnIsHiddenWhileClosedOrClosing) {
    const struct {
        int state;
        bool column;
    } kCases[] = {{WIDGET_OPEN, true},         {WIDGET_CLOSING, true}, {WIDGET_CLOSED_PAUSE, false},
                  {WIDGET_CLOSED, false},      {WIDGET_CLOSED_KEPT, false}, {WIDGET_RESULT, true},
                  {WIDGET_RESULT_PAUSE, true}};
    for (const auto &c : kCases) {
        Open(0, c.state, 0, 3, 2);
        Frame(0);
        EXPECT_EQ(Only("mode 30").size(), c.column ? 2u : 0u) << "state " << c.state;
    }
}

// ---- the single choice's pulse ----

TEST_F(WidgetTest, SingleChoicePulseAndDisabledGrey) {
    // c = rcos(phase x 16 - 682): below 0 palette 1 unshaded (0x65000000), else
    // palette 0 at brightness (c >> 6) + 100.
    const struct {
        int count, choice, phase, disabled;
        const char *clut, *colour;
    } kCases[] = {
        {1, 2, 0, 0, "7ff8", "64848484"},   // rcos(-682) = 2052 (cos 59.9 deg) -> 32 -> 132
        {1, 2, 40, 0, "7ff8", "64a3a3a3"},  // rcos(-42) = 4087 -> 63 -> 163
        {1, 2, 60, 0, "7ff8", "649e9e9e"},  // rcos(278) = 3729 -> 58 -> 158
        {1, 2, 128, 0, "7ff9", "65000000"}, // rcos(1366) < 0: the dark half
        {1, 3, 128, 0, "7ff9", "65000000"}, // 3 is highlighted too (bit 1)
        {1, 2, 40, 1, "7ffa", "65000000"},  // disabled: grey, no pulse
        {1, 0, 40, 0, "7ff8", "65000000"},  // not highlighted
        {1, 1, 40, 0, "7ff8", "65000000"},  // chosen, not highlighted
        {2, 2, 40, 0, "7ff8", "65000000"},  // two choices never pulse the box
        {2, 0, 40, 1, "7ffa", "65000000"},  // disabled multi-choice: grey
    };
    for (const auto &c : kCases) {
        widget &w = Open(0, WIDGET_OPEN, 0, 5, c.count);
        w.choices[0] = (uint8_t)c.choice;
        w.phase = (uint8_t)c.phase;
        w.disabled = (int16_t)c.disabled;
        Frame(0);
        EXPECT_EQ(Only("sprite 27,48"),
                  std::vector<std::string>{std::string("sprite 27,48 5,100 10x16 ") + c.clut + " " + c.colour})
            << "count " << c.count << " choice " << c.choice << " phase " << c.phase << " disabled " << c.disabled;
        EXPECT_EQ(w.phase, (uint8_t)(c.phase + 8));  // the column was drawn
    }
}

// ---- the choice marks ----

TEST_F(WidgetTest, ChoiceMarksStepThroughTheirCells) {
    // u = 8 x (rsin(f) / 2049) + 8 g - 48 (mod 256): steady marks 208 and 232;
    // pulsing ones 208, 216, 224 (+24 for bytes 3 and 4) as the sine swings.
    const struct {
        int phase;
        int u[6];  // choice bytes 0, 1, 2, 3, 4, 9
    } kCases[] = {
        {64, {208, 232, 208, 232, 232, 208}},   // f = 3072: rsin -4096 -> -1
        {128, {208, 232, 216, 240, 240, 208}},  // f = 0 -> 0
        {192, {208, 232, 224, 248, 248, 208}},  // f = 1024 -> 1
    };
    for (const auto &c : kCases) {
        widget &w = Open(0, WIDGET_OPEN, 0, 5, 6);
        const uint8_t bytes[6] = {0, 1, 2, 3, 4, 9};
        memcpy(w.choices, bytes, 6);
        w.phase = (uint8_t)c.phase;
        Frame(0);
        // The column at x + shown width = 180: mark i at (184 + 10 i, 48), drawn
        // with its own page (30) and CLUT 0x7f3a; mark 5 is drawn first.
        std::vector<std::string> expect;
        for (int i = 5; i >= 0; i--)
            expect.push_back("sprite " + std::to_string(184 + 10 * i) + ",48 " + std::to_string(c.u[i]) +
                             ",16 8x16 7f3a 65000000");
        std::vector<std::string> marks;
        for (const std::string &q : Only("sprite"))
            if (q.find(" 7f3a ") != std::string::npos) marks.push_back(q);
        EXPECT_EQ(marks, expect) << "phase " << c.phase;
        // The column's box: 10 x 6 + 6 wide, in grey 206, outlined in white.
        EXPECT_TRUE(Has(Drawn(0), "tile 180,40 66x30 206"));
        EXPECT_TRUE(Has(Drawn(0), "line 245,40-245,69"));
    }
}

TEST_F(WidgetTest, NoChoicesGiveTheOnePixelCaretAndMoreThanEightGiveEight) {
    Open(0, WIDGET_OPEN, 0, 5, 0);
    Frame(0);
    EXPECT_EQ(Only("mode 30").size(), 0u);
    EXPECT_TRUE(Has(Drawn(0), "tile 180,40 1x32 255"));
    EXPECT_EQ(widget_pool[0].phase, 0);  // no column, no pulse step

    Open(0, WIDGET_OPEN, 0, 5, 200);  // from saved data: taken as 8
    Frame(0);
    EXPECT_EQ(Only("mode 30").size(), 8u);
    EXPECT_TRUE(Has(Drawn(0), "tile 180,40 86x30 206"));
}

// ---- the label by kind ----

TEST_F(WidgetTest, LabelOfEachKind) {
    // The widget at (20, 40): labels from (27, 48). Sprites of the label sheet
    // are at (i, 100), 10 x 16 (sprite 69 12 wide), CLUT 0x7ff8.
    auto s = [](int x, int i, int w = 10) {
        return "sprite " + std::to_string(x) + ",48 " + std::to_string(i) + ",100 " + std::to_string(w) +
               "x16 7ff8 65000000";
    };
    auto digit = [](int x, int d) {
        return "sprite " + std::to_string(x) + ",48 " + std::to_string(8 * d) + ",200 8x16 7ff8 65000000";
    };
    struct Case {
        int kind, label;
        std::vector<std::string> sprites;  // in drawing order (the last built first)
    };
    const std::vector<Case> kCases = {
        {0, 5, {s(27, 5)}},
        {0, 71, {s(27, 71)}},
        {0, 72, {}},                                   // outside the fixture's sheet
        {1, 0, {s(39, 2), s(27, 1)}},                  // width + 2 apart
        {4, 0, {s(51, 12), s(39, 2), s(27, 1)}},       // then sprite 12 (ReverseCourse 0)
        {1, 1, {s(63, 33), s(51, 32), s(39, 31), s(27, 30)}},
        {1, 2, {}},                                    // a row outside the fixture's table
        {2, 1, {s(210, 15), s(196, 69, 12), s(87, 10), s(77, 9), s(67, 8), s(57, 7), s(47, 6), s(37, 5), s(27, 4)}},
        {3, 1, {s(174, 10), s(164, 9), s(154, 8), s(57, 7), s(47, 6), s(37, 5), s(27, 4)}},
        {3, 0, {s(47, 3), s(37, 2), s(27, 1)}},        // the end mark stops the first group; the second is empty
        {5, 3, {s(79, 21), digit(71, 7), digit(65, 0), s(57, 20), s(27, 3)}},
        {10, 3, {s(95, 23), s(27, 22)}},
        {12, 1, {s(77, 9), s(67, 8), s(57, 7), s(47, 6), s(37, 5), s(27, 4)}},  // indexes 0..5
        {13, 1, {}},
        {125, 1, {}},
        {128, 1, {}},
        {255, 1, {}},
        {127, 1, {"sprite 27,48 64,16 48x16 4820 65000000"}},
        {127, 2, {}},
    };
    NumLaps = 7;
    game_options.music_volume = 3;
    for (const Case &c : kCases) {
        Open(0, WIDGET_OPEN, c.kind, c.label, 0);
        Frame(0);
        std::vector<std::string> got;
        for (const std::string &p : Only("sprite"))
            if (p.find(",48 ") != std::string::npos) got.push_back(p);
        EXPECT_EQ(got, c.sprites) << "kind " << c.kind << " label " << c.label;
    }
    // Kinds 2 and 3: the white divider 1 x 20 at (x + 169, y + 6) and (x + 126, y + 6).
    Open(0, WIDGET_OPEN, 2, 1, 0);
    Frame(0);
    EXPECT_TRUE(Has(Drawn(0), "tile 189,46 1x20 255"));
    Open(0, WIDGET_OPEN, 3, 1, 0);
    Frame(0);
    EXPECT_TRUE(Has(Drawn(0), "tile 146,46 1x20 255"));
    // Kind 10: three white 2 x 16 tiles from x + 25, every 3 pixels.
    Open(0, WIDGET_OPEN, 10, 3, 0);
    Frame(0);
    std::vector<std::string> bar;
    for (const std::string &q : Only("tile"))
        if (q.find(" 2x16 ") != std::string::npos) bar.push_back(q);
    EXPECT_EQ(bar, (std::vector<std::string>{"tile 51,48 2x16 255", "tile 48,48 2x16 255", "tile 45,48 2x16 255"}));
}

TEST_F(WidgetTest, LabelWordsOfTheGame) {
    // Kind 4 shows sprite 13 on a reversed course; kind 12 shows index 6 of
    // its row where the course's flag is 1; kind 6 shows NumCars - 2 and kind
    // 7 the car variant + 1; kinds 8 and 9 add "1" and "2", kind 126 "PLEASE
    // WAIT" (its first glyph at the label's place, nine glyphs).
    ReverseCourse = 1;
    Open(0, WIDGET_OPEN, 4, 0, 0);
    Frame(0);
    EXPECT_EQ(Only("sprite 51,48")[0], "sprite 51,48 13,100 10x16 7ff8 65000000");

    CourseIndex = 1;
    Open(0, WIDGET_OPEN, 12, 1, 0);
    Frame(0);
    EXPECT_EQ(Only("sprite 87,48").size(), 1u);
    CourseIndex = 5;  // outside the fixture's flag table: no seventh sprite
    Open(0, WIDGET_OPEN, 12, 1, 0);
    Frame(0);
    EXPECT_EQ(Only("sprite 87,48").size(), 0u);

    const uint16_t cars = NumCars;
    NumCars = 6;
    Open(0, WIDGET_OPEN, 6, 3, 0);
    Frame(0);
    EXPECT_EQ(Only("sprite 65,48")[0], "sprite 65,48 0,200 8x16 7ff8 65000000");
    EXPECT_EQ(Only("sprite 71,48")[0], "sprite 71,48 32,200 8x16 7ff8 65000000");
    NumCars = cars;
    car_variant = 11;
    Open(0, WIDGET_OPEN, 7, 3, 0);
    Frame(0);
    EXPECT_EQ(Only("sprite 65,48")[0], "sprite 65,48 8,200 8x16 7ff8 65000000");
    EXPECT_EQ(Only("sprite 71,48")[0], "sprite 71,48 16,200 8x16 7ff8 65000000");
    car_variant = 0;

    for (int kind : {8, 9}) {
        Open(0, WIDGET_OPEN, kind, 0, 0);
        Frame(0);
        const char digit = kind == 8 ? '1' : '2';
        const uint8_t *cell = font_cells[digit - 32];
        EXPECT_EQ(Only("sprite 51,48")[0], "sprite 51,48 " + std::to_string(cell[0] * 8) + "," +
                                               std::to_string(cell[1] * 16) + " 8x16 7ff8 65000000");
    }
    Open(0, WIDGET_OPEN, WIDGET_KIND_WAIT, 0, 0);
    Frame(0);
    const uint8_t *p = font_cells['P' - 32];
    EXPECT_EQ(Only("sprite 27,48")[0],
              "sprite 27,48 " + std::to_string(p[0] * 8) + "," + std::to_string(p[1] * 16) + " 8x16 7ff8 65000000");
    int glyphs = 0;
    for (const std::string &q : Only("sprite"))
        if (q.find(",48 ") != std::string::npos) glyphs++;
    EXPECT_EQ(glyphs, 10);  // "PLEASE WAIT": ten letters, the blank draws nothing
}

// ---- the drawing order ----

TEST_F(WidgetTest, DrawingOrderThroughTheTable) {
    // The choice column is linked last and so drawn first, under the area the
    // frame had (not the widget's clip); then the clip of the uncovered width,
    // the grey fill, the white outline, the page of the label sheet, the
    // label, and the whole screen's area again.
    widget &w = Open(0, WIDGET_OPEN, 0, 5, 1);
    w.shown_width = 100;
    Frame(0);
    const std::vector<std::string> expect = {
        "tile 120,40 16x30 206",  "line 135,40-135,69",    "line 120,40-120,69",        "line 120,69-135,69",
        "line 120,40-135,40",     "mode 30",               "sprite 124,48 208,16 8x16 7f3a 65000000", "mode 5",
        "area 20,40 100x32",      "tile 20,40 160x30 74",  "line 179,40-179,69",        "line 20,40-20,69",
        "line 20,69-179,69",      "line 20,40-179,40",     "mode 56",
        "sprite 27,48 5,100 10x16 7ff8 65000000",          "area 0,0 320x512",
    };
    EXPECT_EQ(Drawn(0), expect);
    // The Japanese layout's whole screen is 480 lines.
    region_id = 1;
    Open(0, WIDGET_OPEN, 0, 5, 1);
    Frame(0);
    EXPECT_EQ(Drawn(0).back(), "area 0,0 320x480");
}

TEST_F(WidgetTest, LaterWidgetsAreDrawnUnderEarlierOnes) {
    Open(0, WIDGET_OPEN, 0, 5, 0);
    Open(1, WIDGET_OPEN, 0, 6, 0);
    FreshFrame();
    draw_widget(0);
    draw_widget(1);
    const std::vector<std::string> labels = Only("sprite 27,48");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].substr(0, 17), "sprite 27,48 6,10");  // widget 1 first
}

// ---- the main menu ----

TEST_F(WidgetTest, MainMenuDrawsItsItemsAndGreysTheVersusItemWithoutASecondPad) {
    const struct {
        int region, scheme, link;
        int drawn, disabled;
    } kCases[] = {
        {0, PAD_SCHEME_NONE, 0, 7, 1},
        {0, PAD_SCHEME_PAD, 0, 7, 0},
        {0, PAD_SCHEME_TWIRLON, 1, 8, 0},
        {1, PAD_SCHEME_NONE, 0, 7, 0},  // the Japanese layout leaves the word alone
    };
    for (const auto &c : kCases) {
        region_id = c.region;
        for (int i = 0; i < 9; i++) init_widget(i, 20, 40 + 36 * i, 100, 32, WIDGET_START, 0, 0, 0, i);
        pad_records[1].scheme = c.scheme;
        g_link_present = c.link;
        FreshFrame(c.region);
        draw_main_menu_widgets();
        int drawn = 0;
        for (int i = 0; i < 9; i++) drawn += widget_pool[i].state == WIDGET_OPENING;
        EXPECT_EQ(drawn, c.drawn) << c.region << " " << c.scheme << " " << c.link;
        EXPECT_EQ(widget_pool[2].disabled, c.disabled) << c.region << " " << c.scheme;
    }
}

// ---- bad input ----

TEST_F(WidgetTest, EveryLabelKindAndCountOfSavedDataStaysInsideTheTables) {
    // Both the fixture's small tables and the program's own.
    for (const WidgetLabelTables *tables : {&kLabels, saved_[0]}) {
        widget_label_tables[0] = tables;
        for (int kind = 0; kind < 256; kind++) {
            FreshFrame();
            for (int label = 0; label < 256; label += 1) {
                widget &w = Open(0, (label % 10), kind, label, label);
                memset(w.choices, label, sizeof w.choices);
                w.phase = (uint8_t)(label * 7);
                w.counter = (uint8_t)(label * 3);
                draw_widget(0);
                if (kvui2d::Used() > 300000) FreshFrame();
            }
        }
    }
    widget_label_tables[0] = &kLabels;
    SUCCEED();
}

TEST_F(WidgetTest, ProgramLabelsShowDistinctCellsForTheScreensLabelIds) {
    // The labels the screens draw show cells of their own: the sprites that
    // kind 0 draws by their id, the rows that kind 1 draws (the options',
    // the records' and the grand prix's items, versus' car count) and the
    // course row's courses, each a cell that no other of them shares.
    const WidgetLabelTables &t = *saved_[0];
    std::vector<std::pair<int, const uint8_t *>> cells;
    for (int id : {0, 1, 2, 3, 6, 29, 53, 54, 55, 56, 83, 84, 85, 86, 87, 88, 91, 92, 100, 101, 102, 103, 104,
                   105, 106, 107, 108, 109, 110, 111, 112, 122})
        cells.push_back({id, t.sheet[id]});
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        ASSERT_NE(t.rows4[id][0], LABEL_ROW_END) << "row " << id;
        cells.push_back({1000 + id, t.sheet[t.rows4[id][0]]});
    }
    // Two pairs mean the same word: versus' car count's row and its number's
    // sprite, and the options' sound row and the Japanese sound label.
    const std::pair<int, int> same[] = {{23, 1013}, {112, 1025}};
    for (size_t a = 0; a < cells.size(); a++) {
        EXPECT_GT(cells[a].second[2], 0) << cells[a].first << " has no cell";
        for (size_t b = a + 1; b < cells.size(); b++) {
            const std::pair<int, int> pair = {std::min(cells[a].first, cells[b].first),
                                              std::max(cells[a].first, cells[b].first)};
            if (std::find(std::begin(same), std::end(same), pair) != std::end(same)) continue;
            EXPECT_NE(memcmp(cells[a].second, cells[b].second, 4), 0) << cells[a].first << " " << cells[b].first;
        }
    }
    EXPECT_EQ(t.sheet_count, 256);
    EXPECT_EQ(t.rows8_count, 256);
    EXPECT_EQ(t.rows4_count, 256);
    EXPECT_EQ(t.second_sheet_count, 256);
}

// ---- the menu cursor ----

struct CursorCase {
    const char *name;
    int flags, kind, start, count, minimum;
    uint16_t pad0, pad1;
    int expect, sounds, direction;
};

int32_t RunCursor(const CursorCase &c) {
    pad_records[0].repeat = c.pad0;
    pad_records[1].repeat = c.pad1;
    int32_t value = c.start;
    if (c.kind == 1 || c.kind == -1) {
        uint8_t b[3] = {0xAA, (uint8_t)c.start, 0xAA};
        menu_cursor_input(c.flags, c.kind, &b[1], c.count, c.minimum);
        EXPECT_EQ(b[0], 0xAA);
        EXPECT_EQ(b[2], 0xAA);
        return b[1];
    }
    if (c.kind == 2) {
        int16_t h[3] = {0x5555, (int16_t)c.start, 0x5555};
        menu_cursor_input(c.flags, c.kind, &h[1], c.count, c.minimum);
        EXPECT_EQ(h[0], 0x5555);
        EXPECT_EQ(h[2], 0x5555);
        return h[1];
    }
    menu_cursor_input(c.flags, c.kind, &value, c.count, c.minimum);
    return value;
}

TEST_F(WidgetTest, MenuCursorSteps) {
    enum { V = 0, H = CURSOR_HORIZONTAL, W = CURSOR_WRAP, P1 = CURSOR_PAD1 };
    const CursorCase kCases[] = {
        {"down", V, 4, 2, 5, 0, PAD_DOWN, 0, 3, 1, -1},
        {"up", V, 4, 2, 5, 0, PAD_UP, 0, 1, 1, -1},
        {"up wins over down", V, 4, 2, 5, 0, PAD_UP | PAD_DOWN, 0, 1, 1, -1},
        {"nothing pressed", V, 4, 2, 5, 0, 0, 0, 2, 0, -1},
        {"start pressed", V, 4, 2, 5, 0, PAD_START, 0, 2, 0, -1},
        {"clamped at the end: silent", V, 4, 4, 5, 0, PAD_DOWN, 0, 4, 0, -1},
        {"clamped at the start: silent", V, 4, 1, 5, 1, PAD_UP, 0, 1, 0, -1},
        {"below the minimum clamps up", V, 4, -3, 5, 0, PAD_DOWN, 0, 0, 0, -1},
        {"wrap past the end", V | W, 4, 4, 5, 0, PAD_DOWN, 0, 0, 1, -1},
        {"wrap past the start", V | W, 4, 1, 5, 1, PAD_UP, 0, 4, 1, -1},
        {"wrap inside: sound", V | W, 4, 2, 5, 0, PAD_DOWN, 0, 3, 1, -1},
        {"left with up: vertical moves nothing", V, 4, 2, 5, 0, PAD_LEFT | PAD_UP, 0, 2, 0, -1},
        {"left with up: horizontal moves nothing", H, 4, 2, 5, 0, PAD_LEFT | PAD_UP, 0, 2, 0, 0},
        {"left", H, 4, 2, 5, 0, PAD_LEFT, 0, 1, 1, 1},
        {"right", H, 4, 2, 5, 0, PAD_RIGHT, 0, 3, 1, 2},
        {"left wins over right", H, 4, 2, 5, 0, PAD_LEFT | PAD_RIGHT, 0, 1, 1, 1},
        {"horizontal, nothing", H, 4, 2, 5, 0, 0, 0, 2, 0, 0},
        {"horizontal ignores down", H, 4, 2, 5, 0, PAD_DOWN, 0, 2, 0, 0},
        {"wrapping right", H | W, 4, 4, 5, 0, PAD_RIGHT, 0, 0, 1, 2},
        {"pad 1", V | P1, 4, 2, 5, 0, PAD_DOWN, PAD_UP, 1, 1, -1},
        {"pad 0", V, 4, 2, 5, 0, PAD_DOWN, PAD_UP, 3, 1, -1},
        {"byte wraps at 256", V, 1, 255, 300, 0, PAD_DOWN, 0, 0, 1, -1},
        {"byte, kind -1", V, -1, 255, 300, 0, PAD_DOWN, 0, 0, 1, -1},
        {"byte down from 0", V | W, 1, 0, 10, 0, PAD_UP, 0, 9, 1, -1},
        {"16 bits", V, 2, -2, 10, -5, PAD_DOWN, 0, -1, 1, -1},
        {"32 bits", H, 4, 100000, 200000, 0, PAD_RIGHT, 0, 100001, 1, 2},
        {"another kind stores nothing", V | W, 3, 7, 5, 0, PAD_DOWN, 0, 7, 1, -1},
        {"kind 0 stores nothing", V, 0, 7, 5, 0, PAD_DOWN, 0, 7, 1, -1},
    };
    for (const CursorCase &c : kCases) {
        g_sounds.clear();
        cursor_direction = -1;
        EXPECT_EQ(RunCursor(c), c.expect) << c.name;
        EXPECT_EQ((int)g_sounds.size(), c.sounds) << c.name;
        for (int32_t s : g_sounds) EXPECT_EQ(s, 0) << c.name;
        EXPECT_EQ(cursor_direction, c.direction) << c.name;
    }
}

TEST_F(WidgetTest, NameCharacterInput) {
    const struct {
        char in;
        uint16_t press;
        char out;
    } kCases[] = {
        {'@', PAD_DOWN, ' '}, {' ', PAD_UP, '@'}, {'A', PAD_DOWN, 'B'}, {'0', PAD_UP, ' '}, {'9', PAD_DOWN, 'A'},
        {'A', 0, 'A'},        {'#', 0, 0},        {'#', PAD_UP, '@'},   {'#', PAD_DOWN, ' '}, {'a', PAD_UP, '@'},
        {0, 0, 0},            {'!', PAD_LEFT, '!'},
    };
    for (const auto &c : kCases) {
        pad_records[0].repeat = c.press;
        char ch = c.in;
        input_name_char(&ch);
        EXPECT_EQ(ch, c.out) << "'" << c.in << "' " << c.press;
    }
    EXPECT_EQ(strlen(name_charset), 41u);
    EXPECT_STREQ(name_charset, " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!?&@");
}

} // namespace
