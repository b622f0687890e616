// The memory-card dialog as pictures: the main menu's dialog at its start
// menu (four choice widgets, the cursor on the last, the help text typed in
// the bottom window) and at the save question with no card (the status text
// and the open port widget), drawn frame by frame by the dialog's own step
// from generated label, window and font pages and a generated message block,
// then through DrawOTag into the CPU rasterizer and compared with their
// references, with key pixels worked by hand.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/widget.h"
#include "sdk/libcard.h"
#include "ui2d_fixture.h"

namespace {

using kvpicture::At;
using kvpicture::CellClut;
using kvpicture::CellPage;
using kvpicture::Upload;

constexpr int kW = 320, kH = 400;

uint16_t Rgb15(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }

// A 4-bit page of `rows` texel rows from v0 at VRAM (x, y + v0).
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

// Labels: 32 x 16 cells striped (4 texels of colour, 4 clear).
int LabelTexel(int u, int v) { return (u & 4) ? 1 + ((u >> 5) + 2 * (v >> 4)) % 15 : 0; }
// Marks at v 16..31: a block of colour k + 1 inside a clear border.
int MarkTexel(int u, int v) {
    if (u < 208 || (u & 7) == 0 || (u & 7) == 7 || v == 16 || v == 31) return 0;
    return 1 + ((u - 208) >> 3);
}
// The window page from v 72: the tab pieces solid with a light top row; the
// title sprites striped.
int WindowTexel(int u, int v) {
    if (u >= 20 && u < 40) return v == 72 ? 2 : 1;
    if (u >= 88) return ((v & 3) != 3 && (u % 5) != 4) ? 3 : 0;
    return 0;
}

std::vector<uint16_t> Palette() {
    std::vector<uint16_t> p(16, 0);
    for (int i = 1; i < 16; i++) p[i] = Rgb15(i * 7 % 31, i * 13 % 31, 31 - i) | 0x0001;
    return p;
}

// The label sheet: 128 cells of 32 x 16 over the page's first 128 rows.
struct Sheet {
    uint8_t cells[128][4];
};
Sheet MakeSheet() {
    Sheet s{};
    for (int i = 0; i < 128; i++) {
        s.cells[i][0] = (uint8_t)(i % 8 * 32);
        s.cells[i][1] = (uint8_t)(i / 8 % 8 * 16);
        s.cells[i][2] = 32;
        s.cells[i][3] = 16;
    }
    return s;
}
const Sheet kSheet = MakeSheet();
const WidgetLabelTables kLabels = {kSheet.cells, 128, nullptr, 0, nullptr, 0, nullptr, 0, {0, 200, 8, 16}, {6, 7},
                                   {8, 9},       nullptr, 0};
const AreaWindowTables kTables = {
    {}, {}, {}, "",
    {-1, -1, -1, -1, -1, -1, -1, -1}, {}, -1, {}, 0, {-1, -1, -1, -1, -1, -1}, -1,
    {{0, 64, 16, 16}, {16, 64, 16, 16}, {32, 64, 16, 16}, {48, 64, 16, 16}, {64, 64, 16, 16}, {80, 64, 16, 16},
     {96, 64, 16, 16}},
    0x7FA4,
    28,
};

// A message block of 40 texts of one page each: text 22 and text 5 with
// glyphs of their own, the others empty.
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
std::vector<uint8_t> MessageBlock() {
    std::vector<uint8_t> b(440, 0);
    for (int i = 0; i < 40; i++) {
        std::vector<uint16_t> codes;
        if (i == 22)
            for (int k = 0; k < 12; k++) codes.push_back((uint16_t)(2 + k));
        if (i == 5)
            for (int k = 0; k < 8; k++) codes.push_back((uint16_t)(40 + k));
        Put16(b, 2 * i, (uint16_t)((b.size() - 440) / 2));
        b[80 + i] = 1;
        const size_t at = b.size();
        b.resize(at + 6 + 2 * codes.size(), 0);
        Put16(b, at, (uint16_t)400);   // no wait, a long page
        b[at + 2] = (uint8_t)codes.size();
        for (size_t k = 0; k < codes.size(); k++) Put16(b, at + 6 + 2 * k, codes[k]);
    }
    return b;
}

class CardDialogPicture : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        kvui2d::FreshFrame(0, 0, 512);
        init_memory_pools();
        saved_labels_[0] = widget_label_tables[0];
        saved_labels_[1] = widget_label_tables[1];
        saved_tables_[0] = area_window_tables[0];
        saved_tables_[1] = area_window_tables[1];
        saved_messages_ = message_table;
        widget_label_tables[0] = widget_label_tables[1] = &kLabels;
        area_window_tables[0] = area_window_tables[1] = &kTables;
        block_ = MessageBlock();
        install_message_table(LoadedFile{block_.data(), block_.size(), 700});
        for (pad_record &pad : pad_records) {
            pad.pressed = pad.repeat = 0;
            for (uint32_t &e : pad.edges) e = 0;
        }
        card_dialog_kind = 0;
        entrant_cursor = 0;
        job_arg = 0;
        card_menu_init();
    }
    void TearDown() override {
        widget_label_tables[0] = saved_labels_[0];
        widget_label_tables[1] = saved_labels_[1];
        area_window_tables[0] = saved_tables_[0];
        area_window_tables[1] = saved_tables_[1];
        message_table = saved_messages_;
        card_set_port_state(0, 1);
        kvui2d::FreshFrame();
    }
    // Frames of the dialog's step and its help window; the last one drawn.
    static std::vector<uint16_t> Run(int frames) {
        for (int f = 0; f < frames; f++) {
            kvui2d::FreshFrame(0, 0, 512);
            card_dialog_step();
            update_area_window(0);
        }
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {0, 0, kW, kH};
        std::vector<uint16_t> grey(16, 0);
        for (int i = 1; i < 16; i++) grey[i] = Rgb15(8 + i, 8 + i, 8 + i);
        frame.uploads = {
            Page4(512, 256, 0, 128, LabelTexel), Page4(512, 256, 200, 16, LabelTexel),
            Clut(896, 511, Palette()),  Clut(912, 511, Palette()), Clut(928, 511, grey),
            Page4(896, 256, 16, 16, MarkTexel), Clut(928, 508, Palette()),
            Page4(320, 0, 72, 32, WindowTexel),
            Clut(944, 511, {0, 0, 0, Rgb15(31, 31, 0)}),
            Clut(944, 504, {0, Rgb15(6, 10, 20), Rgb15(20, 24, 31)}),
            CellPage(960, 0, {{0, 0, 8, 24, 32, 10, 0}}),      // the message font
            CellClut(HELP_TEXT_CLUT),
        };
        return kvpicture::DrawFrame(frame);
    }
    const WidgetLabelTables *saved_labels_[2] = {};
    const AreaWindowTables *saved_tables_[2] = {};
    MessageTable saved_messages_ = {};
    std::vector<uint8_t> block_;
};

TEST_F(CardDialogPicture, TheMainMenusDialogAtItsStartMenu) {
    card_row = 0;
    const std::vector<uint16_t> got = Run(90);
    EXPECT_EQ(card_row, 0);
    EXPECT_EQ(card_help.text_id, 22);
    for (int i = 0; i < 4; i++) EXPECT_EQ(widget_pool[CARD_WIDGET_FIRST_CHOICE + i].choices[0], i == 3 ? 2 : 0) << i;
    EXPECT_EQ(widget_pool[CARD_WIDGET_PORT].state, WIDGET_CLOSED);
    // The widgets' white top lines at 64, 104, 144 and 184 from x 12.
    for (int y : {64, 104, 144, 184}) EXPECT_EQ(At(got, kW, 20, y), 0x7FFF) << y;
    // The text from the window's tab top (282) + 40 and its left + 10: the
    // first glyph cell's white corner, the twelfth's at 22 + 11 x 7 (a
    // glyph advances 7).
    EXPECT_EQ(At(got, kW, 22, 322), 0xFFFF);
    EXPECT_EQ(At(got, kW, 99, 322), 0xFFFF);
    EXPECT_NE(At(got, kW, 108, 322), 0xFFFF) << "twelve glyphs";
    EXPECT_TRUE(kvpicture::MatchesReference(got, kW, kH, "card_dialog_start"));
}

TEST_F(CardDialogPicture, TheSaveQuestionWithNoCard) {
    card_set_port_state(0, 0);
    card_status[0] = CARD_STATUS_NONE;
    card_row = 2;
    const std::vector<uint16_t> got = Run(90);
    EXPECT_EQ(card_row, 2);
    EXPECT_EQ(card_help.text_id, 5);
    EXPECT_EQ(widget_pool[CARD_WIDGET_PORT].state, WIDGET_OPEN);
    EXPECT_EQ(widget_pool[CARD_WIDGET_PORT].choices[0], 2);
    // The port widget's white top line at (128, 224).
    EXPECT_EQ(At(got, kW, 140, 224), 0x7FFF);
    // Text 5's eight glyphs.
    EXPECT_EQ(At(got, kW, 22, 322), 0xFFFF);
    EXPECT_EQ(At(got, kW, 71, 322), 0xFFFF);
    EXPECT_NE(At(got, kW, 80, 322), 0xFFFF) << "eight glyphs";
    EXPECT_TRUE(kvpicture::MatchesReference(got, kW, kH, "card_dialog_no_card"));
}

} // namespace
