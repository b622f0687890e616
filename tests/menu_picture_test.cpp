// A menu screen as a picture: four widgets in different states (open with
// three choice marks, a highlighted single choice, half opened, a grey
// result with its caret) and two area windows (open, and rising with the
// icon strip as content) drawn from fixture label, mark, window and icon
// pages through DrawOTag into the CPU rasterizer, compared with its
// reference picture, with key pixels worked by hand.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/ui/area_window.h"
#include "game/ui/widget.h"
#include "ui2d_fixture.h"

namespace {

using kvpicture::At;
using kvpicture::Upload;

constexpr int kW = 256, kH = 192;

// ---- the fixture's pages ----

uint16_t Rgb15(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

// A 4-bit page of `rows` texel rows from v = v0 at VRAM (x, y + v0) (y 0 or
// 256): each VRAM pixel holds four texels, index(u, v) for u = 4 x column + k.
template <typename F>
Upload Page4(int x, int y, int v0, int rows, F index) {
    Upload up;
    up.rect = {(int16_t)x, (int16_t)(y + v0), 64, (int16_t)rows};
    for (int v = v0; v < v0 + rows; v++)
        for (int c = 0; c < 64; c++) {
            uint16_t word = 0;
            for (int k = 0; k < 4; k++) word |= (uint16_t)((index(4 * c + k, v) & 15) << (4 * k));
            up.pixels.push_back(word);
        }
    return up;
}

Upload Clut(int x, int y, const std::vector<uint16_t> &colours) {
    Upload up;
    up.rect = {(int16_t)x, (int16_t)y, 16, 1};
    up.pixels = colours;
    up.pixels.resize(16, 0);
    return up;
}

// Labels: each 32 x 16 cell striped (4 texels of colour, 4 clear), its
// colour by the cell; the 8 x 16 digit cells below v 200 likewise.
int LabelTexel(int u, int v) { return (u & 4) ? 1 + ((u >> 5) + 2 * (v >> 4)) % 15 : 0; }
// Marks at v 16..31: cell k = (u - 208) / 8 a block of colour k + 1 inside a
// clear border.
int MarkTexel(int u, int v) {
    if (u < 208 || (u & 7) == 0 || (u & 7) == 7 || v == 16 || v == 31) return 0;
    return 1 + ((u - 208) >> 3);
}
// The window page from v 72: the tab pieces (u 20..39) solid with a light
// top row; the title sprites (u 88 on) striped lines of text.
int WindowTexel(int u, int v) {
    if (u >= 20 && u < 40) return v == 72 ? 2 : 1;
    if (u >= 88) return ((v & 3) != 3 && (u % 5) != 4) ? 3 : 0;
    return 0;
}
// Icons at v 64..79: 16 x 16 cells, a diagonal in the cell's colour.
int IconTexel(int u, int v) { return ((u & 15) == (v & 15) || (u & 15) == 15 - (v & 15)) ? 1 + (u >> 4) % 15 : 0; }

std::vector<uint16_t> Palette(int scale) {
    std::vector<uint16_t> p(16, 0);
    for (int i = 1; i < 16; i++)
        p[i] = Rgb15((i * 7 % 31) * scale / 4, (i * 13 % 31) * scale / 4, (31 - i) * scale / 4) | 0x0001;
    return p;
}

// ---- the fixture's tables ----

struct Sheet {
    uint8_t cells[16][4];
};
Sheet MakeSheet() {
    Sheet s{};
    for (int i = 0; i < 16; i++) {
        s.cells[i][0] = (uint8_t)(i % 8 * 32);
        s.cells[i][1] = (uint8_t)(i / 8 * 16);
        s.cells[i][2] = i == 3 ? 20 : 32;
        s.cells[i][3] = 16;
    }
    return s;
}
const Sheet kSheet = MakeSheet();
constexpr uint8_t E = LABEL_ROW_END;
const uint8_t kRows4[2][4] = {{4, 3, E, E}, {1, E, E, E}};
const WidgetLabelTables kLabels = {kSheet.cells, 16, nullptr, 0, kRows4, 2, nullptr, 0, {0, 200, 8, 16}, {6, 7},
                                   {8, 9},       nullptr, 0};
const AreaWindowTables kTables = {
    {}, {}, {}, "",
    {-1, -1, -1, -1, -1, -1, -1, -1}, {}, -1, {}, 0, {-1, -1, -1, -1, -1, -1}, -1,
    {{0, 64, 16, 16}, {16, 64, 16, 16}, {32, 64, 16, 16}, {48, 64, 16, 16}, {64, 64, 16, 16}, {80, 64, 16, 16},
     {96, 64, 16, 16}},
    0x7FA4,
    28,
};

class MenuPicture : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        kvui2d::FreshFrame();
        init_memory_pools();
        saved_labels_[0] = widget_label_tables[0];
        saved_labels_[1] = widget_label_tables[1];
        saved_tables_[0] = area_window_tables[0];
        saved_tables_[1] = area_window_tables[1];
        widget_label_tables[0] = widget_label_tables[1] = &kLabels;
        area_window_tables[0] = area_window_tables[1] = &kTables;
    }
    void TearDown() override {
        widget_label_tables[0] = saved_labels_[0];
        widget_label_tables[1] = saved_labels_[1];
        area_window_tables[0] = saved_tables_[0];
        area_window_tables[1] = saved_tables_[1];
    }
    const WidgetLabelTables *saved_labels_[2] = {};
    const AreaWindowTables *saved_tables_[2] = {};
};

widget &Widget(int n, int x, int y, int w, int state, int kind, int label, int count) {
    init_widget(n, x, y, w, 32, state, 0, count, kind, label);
    widget &d = widget_pool[n];
    d.shown_width = (int16_t)w;
    d.shown_height = 32;
    d.saved_position = (uint32_t)x | (uint32_t)y << 16;
    return d;
}

TEST_F(MenuPicture, FourWidgetsAndTwoAreaWindows) {
    NumLaps = 3;
    game_options.language = 3;
    // Widget 0, open: label 1, three marks (normal, chosen, highlighted).
    widget &a = Widget(0, 8, 8, 120, WIDGET_OPEN, 0, 1, 3);
    a.choices[1] = 1;
    a.choices[2] = 2;
    a.phase = 192;  // the highlighted mark at u 224
    // Widget 1, a highlighted single choice at the pulse's brightest
    // (phase 43: rcos(6) -> brightness 163).
    widget &b = Widget(1, 8, 48, 120, WIDGET_OPEN, 1, 0, 1);
    b.choices[0] = 2;
    b.phase = 43;
    // Widget 2, half opened: counter 8 gives rsin(512) x 120 / 4096 = 84.
    widget &c = Widget(2, 8, 88, 120, WIDGET_OPENING, 5, 2, 0);
    c.counter = 8;
    // Widget 3, a result not chosen: grey, its caret at the right edge.
    Widget(3, 176, 8, 72, WIDGET_RESULT, 0, 5, 0);
    // Window 0 open, title 3; window 1 rising (counter 8: c = rsin(546) x 58
    // / 4096 = 43 of 58 lines) with the icon strip, title 5.
    init_area_window(0, 152, 72, 96, 40, AREA_WINDOW_OPEN, 0x003);
    init_area_window(1, 8, 150, 240, 36, AREA_WINDOW_RISE, 0xF05);
    area_window &w1 = area_window_pool[1];
    w1.counter = 8;
    w1.clip_x = 8;
    w1.clip_width = 242;

    for (int n = 0; n < 4; n++) draw_widget(n);
    for (int n = 0; n < 2; n++) update_area_window(n);
    EXPECT_EQ(c.shown_width, 84);
    EXPECT_EQ(w1.y, 143);

    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, 0, kW, kH};
    std::vector<uint16_t> grey(16, 0);
    for (int i = 1; i < 16; i++) grey[i] = Rgb15(8 + i, 8 + i, 8 + i);
    frame.uploads = {
        Page4(512, 256, 0, 128, LabelTexel), Page4(512, 256, 200, 16, LabelTexel), // page 56
        Clut(896, 511, Palette(4)),     Clut(912, 511, Palette(2)),   Clut(928, 511, grey),
        Page4(896, 256, 16, 16, MarkTexel), Clut(928, 508, Palette(4)),        // page 30, CLUT 0x7f3a
        Page4(320, 0, 72, 32, WindowTexel),                                // page 37
        Clut(944, 511, {0, 0, 0, Rgb15(31, 31, 0)}),                       // title, 0x7ffb
        Clut(944, 504, {0, Rgb15(6, 10, 20), Rgb15(20, 24, 31)}),          // tab pieces, 0x7e3b
        Page4(576, 256, 64, 16, IconTexel), Clut(576, 510, Palette(4)),        // page 57, CLUT 0x7fa4
    };
    const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
    ASSERT_EQ(got.size(), (size_t)kW * kH);

    const uint16_t kBoxGrey = Rgb15(9, 9, 9);       // 74 >> 3
    const uint16_t kColumnGrey = Rgb15(25, 25, 25); // 206 >> 3
    const uint16_t kWhite = Rgb15(31, 31, 31);
    EXPECT_EQ(kBoxGrey, 0x2529);
    // Widget 0: its box (8, 8, 120, 30) outlined, the column's box from x 128.
    EXPECT_EQ(At(got, kW, 100, 30), 0x2529);
    EXPECT_EQ(At(got, kW, 8, 8), 0x7FFF);
    EXPECT_EQ(At(got, kW, 127, 20), 0x7FFF);     // right line at x + w - 1
    EXPECT_EQ(At(got, kW, 160, 34), kColumnGrey);
    EXPECT_EQ(At(got, kW, 163, 20), kWhite);     // the column's right line: 128 + 36 - 1
    // Widget 2, clipped at 8 + 84: grey inside, its caret at 92 (not
    // clipped), black beyond.
    EXPECT_EQ(At(got, kW, 80, 115), kBoxGrey);
    EXPECT_EQ(At(got, kW, 91, 115), kBoxGrey);
    EXPECT_EQ(At(got, kW, 92, 115), kWhite);
    EXPECT_EQ(At(got, kW, 93, 115), 0x0000);
    EXPECT_EQ(At(got, kW, 100, 100), 0x0000);
    // Widget 3: the caret (a white column 1 wide at 176 + 72, 32 high).
    EXPECT_EQ(At(got, kW, 248, 39), kWhite);
    // Window 0: frame top at 50 + 22 = 72, fill below it; window 1 uncovered
    // from line 143 down to 185 (rows 186 on are past its bottom).
    EXPECT_EQ(At(got, kW, 230, 72), kWhite);
    EXPECT_EQ(At(got, kW, 247, 90), kWhite);     // the right line at 152 + 96 - 1
    EXPECT_EQ(At(got, kW, 200, 100), kBoxGrey);
    EXPECT_EQ(At(got, kW, 200, 142), 0x0000);
    EXPECT_EQ(At(got, kW, 200, 184), kWhite);    // the bottom line at 128 + 58 - 2
    EXPECT_TRUE(kvpicture::MatchesReference(got, kW, kH, "menu_widgets_windows"));
}

} // namespace
