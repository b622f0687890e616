// The emblem editor's tool panel on the mode harness: the buttons' clicks
// and cycles, the controls that hold the pointer (scroll arrows, colour
// buttons with their pulses, sliders, scroll bars, the preview drag), the
// dialogs with their answers and fades, the return jobs after a memory-card
// dialog faked to save or load a chosen work file, the published work file,
// the panel's drawing and the list of work files in the card dialog's
// window. The pointer is placed by hand; the main button is the pad's
// Circle.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/garage/emblem_pointer.h"
#include "game/modes/garage/emblem_screen.h"
#include "game/modes/garage/garage_state.h"
#include "game/race/controls.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/prim2d.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

// ---- the 2D services the harness leaves out, logged ----
namespace {
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...) {
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    kvmode::Log().emplace_back(line);
}
// A label sheet of 100 sprites, each 8 wide, whose u is its number (set by
// the work list's test).
uint8_t g_sheet[100][4];
const WidgetLabelTables kLabels = {g_sheet, 100, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0, 0, 0}, {0, 0}, {0, 0},
                                   nullptr, 0};
} // namespace

extern "C" {
const WidgetLabelTables *widget_label_tables[2] = {&kLabels, &kLabels};
P_TAG *prim2d_slot(int32_t slot) { return ot_entry(cur_frame->ot[0], OT_ENTRIES, slot); }
void *add_sprite_page(P_TAG *, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, int32_t,
                      int32_t, int32_t, int32_t) {
    Log("sprite(%d, %d, %d, %d)", (int)x, (int)y, (int)w, (int)h);
    return packet;
}
void *add_sprite(P_TAG *, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t, int32_t) {
    Log("label(%d, %d, %d)", (int)x, (int)y, (int)uv->u);
    return packet;
}
void *add_drawmode(P_TAG *, void *packet, int32_t page) {
    Log("add_drawmode(%d)", (int)page);
    return packet;
}
// The editor's icons by number, then drawn.
void __real_editor_draw_icon(int32_t icon, int32_t x, int32_t y);
void __wrap_editor_draw_icon(int32_t icon, int32_t x, int32_t y) {
    Log("icon(%d, %d, %d)", (int)icon, (int)x, (int)y);
    __real_editor_draw_icon(icon, x, y);
}
}

namespace {

EditorPointer &P = garage_state.pointer;
EmblemEditorState &E = garage_state.editor;
EmblemPanelState &S = garage_state.panel;

constexpr uint16_t kSaveBack = 0x0302, kLoadBack = 0x0303, kEntrance = 0x0304, kRun = 0x0305;
constexpr uint16_t kEmblemChoice = 0x0145, kCardDialog = 0x0147, kGarageMenu = 0x0127;

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

bool Logged(const std::string &entry) {
    const std::vector<std::string> &log = kvmode::Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

std::string Format(const char *format, int a, int b, int c) {
    char s[96];
    snprintf(s, sizeof s, format, a, b, c);
    return s;
}
std::string Icon(int icon, int x, int y) { return Format("icon(%d, %d, %d)", icon, x, y); }

std::vector<int> Sounds() {
    std::vector<int> out;
    for (const std::string &call : kvmode::Calls("play_se(")) out.push_back(atoi(call.c_str() + 8));
    return out;
}

// The memory-card dialog, faked: it saves the published work into a card
// file of its own, or loads a card file back, or fails, then returns as
// the real one does.
enum class Card { kSave, kLoad, kFail };
struct FakeCard {
    Card answer = Card::kSave;
    EmblemRecord files[3][2];
    int32_t times[3];
    int slot = 0;
    int runs = 0;
};
FakeCard g_card;

void CardDialog() {
    ++g_card.runs;
    EXPECT_EQ(card_dialog_kind, 6);
    switch (g_card.answer) {
    case Card::kSave:
        memcpy(g_card.files[g_card.slot], mark_pictures, sizeof mark_pictures);
        g_card.times[g_card.slot] = mark_value;
        enter_job(kSaveBack);
        break;
    case Card::kLoad:
        memcpy(mark_pictures, g_card.files[g_card.slot], sizeof mark_pictures);
        mark_value = g_card.times[g_card.slot];
        enter_job(kLoadBack);
        break;
    case Card::kFail: // a broken read: the card layer's copy is garbage
        memset(mark_pictures, 0x77, sizeof mark_pictures);
        mark_value = -7;
        enter_job(kSaveBack);
        break;
    }
}

void Idle() {}

int32_t Red(const EmblemRecord *r, int colour) { return r->colours[colour] & 31; }
int Pixel(const uint8_t *pixels, int x, int y) {
    const uint8_t b = pixels[y * 32 + x / 2];
    return (x & 1) ? b >> 4 : b & 15;
}

class EmblemPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvmode::Reset();
        init_memory_pools();
        memset(&garage_state, 0, sizeof garage_state);
        g_card = FakeCard{};
        memset(CustomEmblemBuffers, 0, sizeof CustomEmblemBuffers);
        kvmode::Job(0x0301, garage_paint_init);
        kvmode::Job(kSaveBack, SaveBack);
        kvmode::Job(kLoadBack, LoadBack);
        kvmode::Job(kEntrance, garage_edit_enter);
        kvmode::Job(kRun, garage_update_canvas);
        kvmode::Job(kCardDialog, CardDialog);
        for (uint16_t j : {kEmblemChoice, kGarageMenu}) kvmode::Job(j, Idle);
        kvmode::Enter(0x0301);
        kvmode::Frames(3 + 28 + 1); // set-up, entrance, and the held buttons let go
        ASSERT_EQ(Job(), kRun);
    }
    // The pointer placed at (x, y) for the next frames.
    void At(int x, int y) {
        P.free_x = (int16_t)x;
        P.free_y = (int16_t)y;
    }
    // A click at the centre of a button: the press frame and the release
    // frame.
    void Click(int row) {
        const PanelButton &b = panel_buttons[row];
        At(b.x + b.w / 2, b.y + b.h / 2);
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(2);
    }
    void Down(int x, int y) {
        At(x, y);
        kvmode::Hold(0, PAD_CIRCLE);
        kvmode::Frames(1);
    }
    void Drag(int x, int y) {
        At(x, y);
        kvmode::Frames(1);
    }
    void Up() {
        kvmode::Hold(0, 0);
        kvmode::Frames(1);
    }
    // A frame with the button up, then the confirm's frame.
    void Confirm() {
        kvmode::Frames(1);
        kvmode::Press(0, PAD_CIRCLE);
        kvmode::Frames(1);
    }
    // Frames until the dialog's message is typed in whole.
    void UntilMessage(int message) {
        for (int i = 0; i < 40 && !(S.message.shown_id == message && S.message.state == 4); ++i) kvmode::Frames(1);
        ASSERT_EQ(S.message.state, 4) << message;
    }
    EmblemRecord *Front() { return emblem_role(E.current_set, EMBLEM_FRONT); }
};

TEST_F(EmblemPanelTest, ButtonsCycleAndSelect) {
    // Zoom 2, 4, 8, 16 and back to 2 with both scrolls 0; brush 1, 2, 4, 8, 1;
    // the alternate button's function 0, 1, 2, 0. Each click lights the
    // button (7, one frame drawn) with sound 1.
    struct Cycle {
        int row;
        uint8_t *value;
        std::vector<int> values;
    } cycles[] = {{8, &E.zoom, {4, 8, 16, 2}}, {13, &E.brush_size, {2, 4, 8, 1}}, {7, &E.alt_mode, {1, 2, 0}}};
    for (const Cycle &c : cycles) {
        for (int v : c.values) {
            E.scroll_x = E.zoom == 16 ? 5 : 0;
            E.scroll_y = E.zoom == 16 ? 3 : 0;
            kvmode::ClearLog();
            Click(c.row);
            EXPECT_EQ(*c.value, v) << c.row;
            EXPECT_EQ(Sounds(), std::vector<int>{1}) << c.row;
            EXPECT_EQ(S.flash[c.row], 5) << c.row; // lit at 7, counted down by two drawn frames
        }
    }
    EXPECT_EQ(E.scroll_x, 0);
    EXPECT_EQ(E.scroll_y, 0);
    // Tools, layers and colours.
    struct Pick {
        int row;
        int tool, layer, colour;
    } picks[] = {{11, EMBLEM_TOOL_LINE, 0, 1}, {12, EMBLEM_TOOL_FILL, 0, 1}, {14, EMBLEM_TOOL_ERASER, 0, 1},
                 {9, EMBLEM_TOOL_PEN, 0, 1},   {20, EMBLEM_TOOL_PEN, 1, 1},  {19, EMBLEM_TOOL_PEN, 0, 1},
                 {21, EMBLEM_TOOL_PEN, 0, 1},  {35, EMBLEM_TOOL_PEN, 0, 15}, {28, EMBLEM_TOOL_PEN, 0, 8}};
    for (const Pick &p : picks) {
        kvmode::ClearLog();
        Click(p.row);
        EXPECT_EQ(E.tool, p.tool) << p.row;
        EXPECT_EQ(E.edit_layer, p.layer) << p.row;
        EXPECT_EQ(E.paint_colour, p.colour) << p.row;
        EXPECT_EQ(Sounds(), std::vector<int>{1}) << p.row;
        EXPECT_EQ(P.nav_last[0], p.row); // the L1 navigation remembers the button
    }
    // Only the current tool's button is lit, and it stays lit.
    EXPECT_EQ(S.flash[9], -1);
    EXPECT_EQ(S.flash[11], 0);
    // The move tool: the pointer glides to the canvas's centre, sound 3.
    kvmode::ClearLog();
    Click(4);
    EXPECT_EQ(E.tool, EMBLEM_TOOL_MOVE);
    EXPECT_EQ(Sounds(), std::vector<int>{3});
    kvmode::Frames(30);
    EXPECT_EQ(P.pointer_x, 146);
    EXPECT_EQ(P.pointer_y, 199);
    EXPECT_EQ(S.flash[4], -1);
    EXPECT_EQ(S.flash[9], 0);
}

TEST_F(EmblemPanelTest, AtZoomTwoTheBarsAndPreviewIgnorePressesAndArrowsRefuse) {
    const int presses[][2] = {{100, 340}, {217, 150}, {260, 120}};
    for (const auto &at : presses) {
        Down(at[0], at[1]);
        EXPECT_FALSE(P.editor_flags & EDITOR_CAPTURED) << at[0];
        Up();
    }
    for (int row = 36; row <= 39; ++row) {
        kvmode::ClearLog();
        Click(row);
        EXPECT_EQ(Sounds(), std::vector<int>{4}) << row;
    }
    EXPECT_EQ(E.scroll_x, 0);
    EXPECT_EQ(E.scroll_y, 0);
    // At zoom 4 the arrows step within 0..32: down steps, up at 0 refuses.
    E.zoom = 4;
    kvmode::ClearLog();
    Click(37);
    Click(36);
    Click(36);
    EXPECT_EQ(Sounds(), (std::vector<int>{0, 0, 4}));
    E.scroll_x = 32;
    kvmode::ClearLog();
    Click(39);
    EXPECT_EQ(Sounds(), std::vector<int>{4});
    EXPECT_EQ(E.scroll_x, 32);
}

TEST_F(EmblemPanelTest, HoldingAColourButtonPulsesWithOneSnapshot) {
    E.paint_colour = 3;
    Front()->colours[3] = (uint16_t)(5 | 9 << 5 | 20 << 10);
    E.modified = 0;
    // Red plus: a step at the press, at frame 40 and then every 7.
    Down(217, 361);
    EXPECT_EQ(Red(Front(), 3), 6);
    EXPECT_EQ(P.capture_row, 41u);
    EXPECT_TRUE(E.modified);
    EXPECT_EQ(Red(emblem_role(E.current_set ^ 1, EMBLEM_FRONT), 3), 5); // the undo copy from before the press
    kvmode::Frames(38);
    EXPECT_EQ(Red(Front(), 3), 6);
    kvmode::Frames(1);
    EXPECT_EQ(Red(Front(), 3), 7);
    kvmode::Frames(7);
    EXPECT_EQ(Red(Front(), 3), 8);
    Up();
    EXPECT_FALSE(P.editor_flags & EDITOR_CAPTURED);
    EXPECT_EQ(P.confine[0], 13);
    // The other components and the mask bit stayed; undo brings back red 5.
    EXPECT_EQ(Front()->colours[3] & ~31u, (uint16_t)(0x8000 | 9 << 5 | 20 << 10));
    Click(10);
    EXPECT_EQ(Red(Front(), 3), 5);
    // At the ends: blue 31 plus and green 0 minus stay, with sound 4.
    Front()->colours[3] = (uint16_t)(0x8000 | 31 << 10);
    kvmode::ClearLog();
    Click(45);
    Click(42);
    EXPECT_EQ(Sounds(), (std::vector<int>{4, 4}));
    EXPECT_EQ(Front()->colours[3], (uint16_t)(0x8000 | 31 << 10));
}

TEST_F(EmblemPanelTest, SliderDraggedBackKeepsItsSnapshot) {
    E.paint_colour = 2;
    Front()->colours[2] = (uint16_t)(10 << 5);
    E.modified = 0;
    Down(149 + 2 * 10, 380); // green slider at its value: no change, no snapshot
    EXPECT_EQ(P.capture_row, 49u);
    EXPECT_FALSE(E.modified);
    Drag(149 + 2 * 20, 380);
    EXPECT_EQ((Front()->colours[2] >> 5) & 31, 20);
    EXPECT_TRUE(E.modified);
    E.modified = 0; // a second change takes no second snapshot
    Drag(149 + 2 * 25 + 1, 380);
    EXPECT_EQ((Front()->colours[2] >> 5) & 31, 25);
    EXPECT_FALSE(E.modified);
    Drag(149 + 2 * 10, 380);
    Up();
    EXPECT_EQ((Front()->colours[2] >> 5) & 31, 10);
    EXPECT_EQ((emblem_role(E.current_set ^ 1, EMBLEM_FRONT)->colours[2] >> 5) & 31, 10);
    // The slider holds the pointer in (149, y, 64, 12): the far right is 31.
    Down(211, 360);
    Drag(400, 360);
    EXPECT_EQ(P.pointer_x, 212);
    EXPECT_EQ(Front()->colours[2] & 31, 31);
    Up();
}

TEST_F(EmblemPanelTest, ScrollBarsGrabTheKnobOrCentreIt) {
    // pointer - 90 (or 87) times a / (length - f), less the grab offset,
    // within 0..a; worked by hand per zoom.
    struct Case {
        int zoom, vertical, scroll, press, after_press, grab, drag, after_drag;
    } cases[] = {
        {4, 0, 10, 120, 10, 7, 150, 27},   // on the knob: h 17, offset 7
        {4, 0, 10, 120, 10, 7, 201, 32},   // dragged past the end
        {4, 0, 0, 150, 18, 16, 100, 0},    // beside: h 34, offset 28 x 32 / 56 = 16
        {16, 0, 40, 165, 40, 2, 100, 3},   // a 56, f 14: h 42, on the knob
        {16, 0, 0, 150, 30, 4, 200, 56},   // beside: h 34, offset 7 x 56 / 98 = 4
        {4, 1, 0, 250, 30, 16, 100, 0},    // vertical: f 112, h 46, beside
        {16, 1, 20, 170, 20, 3, 300, 56},  // vertical: f 28, h 23, on the knob
        {4, 0, 10, 90, 0, 16, 95, 0},      // beside at the start: never below 0
    };
    for (const Case &c : cases) {
        E.zoom = (uint8_t)c.zoom;
        int16_t &scroll = c.vertical ? E.scroll_y : E.scroll_x;
        E.scroll_x = E.scroll_y = 0;
        scroll = (int16_t)c.scroll;
        if (c.vertical) Down(217, c.press);
        else Down(c.press, 340);
        EXPECT_EQ(P.capture_row, c.vertical ? 47u : 46u) << c.press;
        EXPECT_EQ(scroll, c.after_press) << c.zoom << " " << c.press;
        EXPECT_EQ(S.grab_x, c.grab) << c.zoom << " " << c.press;
        if (c.vertical) Drag(217, c.drag);
        else Drag(c.drag, 340);
        EXPECT_EQ(scroll, c.after_drag) << c.zoom << " " << c.press << " to " << c.drag;
        Up();
        EXPECT_FALSE(P.editor_flags & EDITOR_CAPTURED);
    }
}

TEST_F(EmblemPanelTest, PreviewDragMovesTheView) {
    E.zoom = 4; // view 32 by 32 of 64, a 32
    E.scroll_x = 5, E.scroll_y = 10;
    Down(250, 100); // inside the view (242, 91, 32, 64): offsets 8 and 5
    EXPECT_EQ(P.capture_row, 51u);
    EXPECT_EQ(S.grab_x, 8);
    EXPECT_EQ(S.grab_y, 5);
    Drag(260, 121);
    EXPECT_EQ(E.scroll_x, 15);
    EXPECT_EQ(E.scroll_y, 20);
    Drag(300, 198);
    EXPECT_EQ(E.scroll_x, 32);
    EXPECT_EQ(E.scroll_y, 32);
    Up();
    E.scroll_x = E.scroll_y = 0;
    Down(290, 190); // outside the view: both offsets 16, the scroll waits for the drag
    EXPECT_EQ(E.scroll_x, 0);
    Drag(270, 150);
    EXPECT_EQ(E.scroll_x, 17);
    EXPECT_EQ(E.scroll_y, 23);
    Up();
}

TEST_F(EmblemPanelTest, LeavingWithoutChangesAsksNothing) {
    kvmode::ClearLog();
    Click(18);
    EXPECT_EQ(P.dialog_flags, 0);
    EXPECT_TRUE(P.editor_flags & EDITOR_MODAL);
    kvmode::Frames(62); // 64 frames of fade from the click
    EXPECT_EQ(Job(), kRun);
    kvmode::Frames(1);
    EXPECT_EQ(Job(), kGarageMenu);
    EXPECT_EQ(P.fade_count, -1);
    EXPECT_EQ(P.editor_flags & (EDITOR_MODAL | EDITOR_CAPTURED), 0u);
    EXPECT_TRUE(kvmode::Calls("update_help_text").empty());
    EXPECT_TRUE(Logged("add_screen_fade(0, 4, 69)"));
    EXPECT_TRUE(Logged("add_screen_fade(0, 255, 69)"));
}

TEST_F(EmblemPanelTest, SaveOrLoadHasOneAnswer) {
    kvmode::ClearLog();
    Click(6);
    EXPECT_EQ(P.dialog_flags & 3, 1);
    EXPECT_EQ(S.message.text_id, 4);
    UntilMessage(4);
    EXPECT_EQ(P.dialog_flags, 5);
    kvmode::Press(0, PAD_DOWN);
    kvmode::Frames(3);
    EXPECT_EQ(P.fade_count, -1);
    EXPECT_TRUE(kvmode::Calls("draw_widget").empty());
    g_card.answer = Card::kFail;
    Confirm();
    EXPECT_EQ(P.fade_count, 63);
    kvmode::Frames(63);
    EXPECT_EQ(Job(), kRun);
    kvmode::Frames(1);
    EXPECT_EQ(Job(), kCardDialog);
    EXPECT_EQ(card_dialog_kind, 6);
}

TEST_F(EmblemPanelTest, ApplyAsksTwiceAndNoGoesOnEditing) {
    // "No" in the emblem-choice dialog: the widgets and window close and
    // editing goes on.
    Click(0);
    EXPECT_EQ(P.dialog_flags & 3, 3);
    EXPECT_EQ(S.dialog_choice, 1);
    UntilMessage(3);
    Confirm();
    EXPECT_EQ(S.dialog_choice, 3);
    kvmode::Frames(20);
    EXPECT_EQ(P.dialog_flags, 0);
    EXPECT_EQ(P.editor_flags, 0u);
    EXPECT_EQ(Job(), kRun);
    Click(9);
    Click(21); // white
    kvmode::ClearLog();
    Down(100, 100);
    Up();
    EXPECT_EQ(Pixel(Front()->pixels, 9, 7), 1);
    // Apply: up to "yes", confirm; a confirm before message 6 is typed in
    // only completes it; the next one builds the emblem.
    Click(17);
    UntilMessage(5);
    kvmode::ClearLog();
    kvmode::Press(0, PAD_UP);
    kvmode::Frames(1);
    EXPECT_EQ(S.dialog_choice, 0);
    EXPECT_EQ(Sounds(), std::vector<int>{0});
    EXPECT_EQ(widget_pool[0].choices[0], 2);
    Confirm();
    EXPECT_EQ(S.dialog_choice, 2);
    EXPECT_EQ(S.message.text_id, 6);
    kvmode::Frames(2);
    kvmode::ClearLog();
    Confirm(); // message 6 still being typed
    EXPECT_EQ(S.dialog_choice, 2);
    EXPECT_EQ(P.fade_count, -1);
    EXPECT_EQ(CustomEmblemBuffers[0].id, 0u);
    EXPECT_EQ(Sounds(), std::vector<int>{3});
    EXPECT_EQ(S.message.state, 4);
    Confirm();
    EXPECT_EQ(S.dialog_choice, 4);
    EXPECT_EQ(CustomEmblemBuffers[0].id, 0x10u);
    EXPECT_EQ(Pixel(CustomEmblemBuffers[0].pixels, 9, 7), 1);
    EXPECT_EQ(widget_pool[0].choices[0], 1);
    kvmode::Frames(64);
    EXPECT_EQ(Job(), kCardDialog);
    EXPECT_EQ(card_dialog_kind, 7);
}

TEST_F(EmblemPanelTest, YesLeadsOnFromTheOtherDialogs) {
    struct Case {
        int row, message;
        uint16_t job;
    } cases[] = {{0, 3, kEmblemChoice}, {18, 7, kGarageMenu}};
    for (const Case &c : cases) {
        SetUp();
        E.modified = 1;
        Click(c.row);
        UntilMessage(c.message);
        kvmode::Press(0, PAD_UP);
        kvmode::Frames(1);
        Confirm();
        EXPECT_EQ(S.dialog_choice, 2) << c.row;
        EXPECT_EQ(P.fade_count, 63) << c.row;
        kvmode::Frames(64);
        EXPECT_EQ(Job(), c.job) << c.row;
        EXPECT_EQ(garage_state.menu.emblem_from_editor, c.row == 0 ? 1 : 0);
    }
}

// Through the save-or-load dialog to the faked card dialog.
void SaveOrLoad(EmblemPanelTest *t, Card answer, int slot);

TEST_F(EmblemPanelTest, SaveBackKeepsTheWorkLoadBackStartsAgain) {
    Click(8); // zoom 4
    E.scroll_x = 7, E.scroll_y = 9;
    Click(13); // brush 2
    Click(24); // colour 4
    Down(100, 100);
    Up();
    E.current_set ^= 1; // as after an undo
    Front()->pixels[100] = 0x21;
    const uint32_t time = E.edit_time;
    EmblemRecord front = *Front(), back = *emblem_role(E.current_set, EMBLEM_BACK);
    const uint8_t set = E.current_set;
    // Saved to file 2: the card gets the current set with an editor
    // picture's header, and the editing time.
    SaveOrLoad(this, Card::kSave, 1);
    EXPECT_EQ(Job(), kEntrance);
    EXPECT_TRUE(Logged("dbg_printf(enter SaveBack\n)"));
    EXPECT_EQ(g_card.files[1][0].id, 0x10u);
    EXPECT_EQ(g_card.files[1][1].pixel_bytes, 2060u);
    EXPECT_EQ(memcmp(g_card.files[1][0].pixels, front.pixels, 2048), 0);
    EXPECT_EQ(memcmp(g_card.files[1][1].pixels, back.pixels, 2048), 0);
    EXPECT_GE(g_card.times[1], (int32_t)time);
    EXPECT_EQ(E.zoom, 4);
    EXPECT_EQ(E.scroll_x, 7);
    EXPECT_EQ(E.brush_size, 2);
    EXPECT_EQ(E.paint_colour, 4);
    EXPECT_EQ(E.current_set, set);
    EXPECT_FALSE(E.modified);
    EXPECT_EQ(P.fade_count, -1);
    EXPECT_EQ(P.button_flags, 0x30u);
    EXPECT_EQ(memcmp(Front()->pixels, front.pixels, 2048), 0);
    kvmode::Frames(27);
    EXPECT_EQ(Job(), kEntrance);
    kvmode::Frames(1);
    EXPECT_EQ(Job(), kRun);
    // A failed load comes back through the same job and touches nothing.
    SaveOrLoad(this, Card::kFail, 0);
    EXPECT_EQ(memcmp(Front()->pixels, front.pixels, 2048), 0);
    EXPECT_EQ(E.zoom, 4);
    EXPECT_EQ(E.edit_time >= time, true);
    kvmode::Frames(28 + 1); // the entrance, and the buttons held since the return let go
    ASSERT_EQ(Job(), kRun);
    // Loading file 2 after more painting: the file's layers into set 0, the
    // tools, zoom, scroll and pointer start again, the undo copy takes it.
    Click(20); // the back layer
    Down(120, 120);
    Up();
    g_card.times[1] = 0x7FFFFFF0; // a card's time beyond the editor's cap
    SaveOrLoad(this, Card::kLoad, 1);
    EXPECT_TRUE(Logged("dbg_printf(enter LoadBack\n)"));
    EXPECT_EQ(Job(), kEntrance);
    EXPECT_EQ(E.current_set, 0);
    EXPECT_EQ(memcmp(emblem_role(0, EMBLEM_FRONT)->pixels, front.pixels, 2048), 0);
    EXPECT_EQ(memcmp(emblem_role(0, EMBLEM_BACK)->pixels, back.pixels, 2048), 0);
    EXPECT_EQ(memcmp(emblem_role(1, EMBLEM_FRONT)->pixels, front.pixels, 2048), 0);
    EXPECT_EQ(E.edit_time, 21599999u);
    EXPECT_EQ(E.zoom, 2);
    EXPECT_EQ(E.scroll_x, 0);
    EXPECT_EQ(E.brush_size, 1);
    EXPECT_EQ(E.paint_colour, 1);
    EXPECT_EQ(E.edit_layer, EMBLEM_BACK);
    EXPECT_FALSE(E.modified);
    EXPECT_EQ(P.pointer_x, 67);
    EXPECT_EQ(P.pointer_y, 149);
    EXPECT_EQ(P.nav_last[0], 0);
    kvmode::Frames(28);
    EXPECT_EQ(Job(), kRun);
}

void SaveOrLoad(EmblemPanelTest *, Card answer, int slot) {
    g_card.answer = answer;
    g_card.slot = slot;
    const PanelButton &b = panel_buttons[6];
    kvmode::Frames(1); // the buttons held since the return are let go
    P.free_x = (int16_t)(b.x + 4);
    P.free_y = (int16_t)(b.y + 4);
    kvmode::Press(0, PAD_CIRCLE);
    kvmode::Frames(1);
    for (int i = 0; i < 40 && !(S.message.shown_id == 4 && S.message.state == 4); ++i) kvmode::Frames(1);
    kvmode::Press(0, PAD_CIRCLE);
    const int runs = g_card.runs;
    for (int i = 0; i < 80 && g_card.runs == runs; ++i) kvmode::Frames(1);
    ASSERT_EQ(g_card.runs, runs + 1);
    kvmode::Frames(1); // the return job
}

TEST_F(EmblemPanelTest, PublishesTheCurrentSetEveryFrame) {
    Down(100, 100);
    Up();
    EXPECT_EQ(memcmp(mark_pictures[0].pixels, Front()->pixels, 2048), 0);
    EXPECT_EQ(mark_pictures[0].id, 0x10u);
    EXPECT_EQ(mark_pictures[0].clut_x, 640);
    EXPECT_EQ(mark_pictures[1].height, 64);
    EXPECT_EQ(mark_value, (int32_t)E.edit_time);
    EXPECT_EQ(Pixel(mark_pictures[0].pixels, 9, 7), 1);
    Click(10); // undo: the other set is published
    EXPECT_EQ(Pixel(mark_pictures[0].pixels, 9, 7), 0);
}

TEST_F(EmblemPanelTest, RowsDrawButtonsBarsAndTheColourReadOut) {
    E.zoom = 8;
    E.scroll_x = 14;
    E.scroll_y = 48;
    E.alt_mode = 2;
    E.paint_colour = 5;
    S.flash[7] = 7;
    S.flash[1] = 1;
    Front()->colours[5] = 0x7FE0;
    kvmode::ClearLog();
    kvmode::Frames(1);
    // Row 7 lit with the third function; row 1 lit for its last frame; row 2
    // not; the pen's button lit as the current tool.
    EXPECT_TRUE(Logged(Icon(17, 19, 173)));
    EXPECT_TRUE(Logged(Icon(23, 39, 173)));
    EXPECT_TRUE(Logged(Icon(5, 19, 93)));
    EXPECT_TRUE(Logged(Icon(6, 39, 93)));
    EXPECT_TRUE(Logged(Icon(27, 23, 213)));
    EXPECT_EQ(S.flash[1], 0);
    // Knobs: (112 - 28) x 14 / 48 + 90 = 114, 28 wide; (224 - 56) x 48 / 48 + 87 = 255, 56 tall.
    EXPECT_TRUE(Logged("add_tile(114, 337, 28, 8, 204, 204, 204)"));
    EXPECT_TRUE(Logged("add_tile(216, 255, 4, 56, 204, 204, 204)"));
    EXPECT_TRUE(Logged("add_tile(90, 337, 112, 8, 77, 77, 77)"));
    // The swatch of colour 5 (cyan 0x7FE0) with the marker.
    EXPECT_TRUE(Logged("add_tile(66, 361, 10, 16, 0, 248, 248)"));
    EXPECT_TRUE(Logged(Icon(69, 65, 359)));
    EXPECT_TRUE(Logged("add_hgradient_quad(149, 373, 65, 13, 0 0 0, 0 255 0)"));
    // The read-out of (0, 31, 31): tile, knobs at 148 + 2 c, digits.
    EXPECT_TRUE(Logged("add_tile(115, 363, 9, 32, 0, 248, 248)"));
    EXPECT_TRUE(Logged(Icon(71, 148, 353)));
    EXPECT_TRUE(Logged(Icon(71, 210, 371)));
    EXPECT_TRUE(Logged(Icon(59, 133, 356)));
    EXPECT_TRUE(Logged(Icon(62, 133, 374)));
    EXPECT_TRUE(Logged(Icon(60, 137, 374)));
    // A dialog hides the panel.
    Click(6);
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_TRUE(kvmode::Calls("icon(").empty());
    EXPECT_TRUE(kvmode::Calls("add_hgradient_quad").empty());
}

// The paint job entered (its icon index read), a label sheet of 8 x 16 cells
// and the work list's window, as the list is drawn in the garage.
void OpenWorkList() {
    kvmode::Reset();
    init_memory_pools();
    memset(&garage_state, 0, sizeof garage_state);
    kvmode::Job(0x0301, garage_paint_init);
    kvmode::Enter(0x0301);
    kvmode::Frames(1); // the icon index
    for (int i = 0; i < 100; ++i) g_sheet[i][0] = (uint8_t)i, g_sheet[i][2] = 8, g_sheet[i][3] = 16;
    init_area_window(1, 128, 88, 168, 128, 0, 0xE02);
}

TEST(EmblemWorkList, TimesAndRows) {
    struct Case {
        int hz60;
        int32_t frames;
        const char *text;
    } cases[] = {
        {0, 0, "00:00"},        {0, 2999, "00:00"},     {1, 3599, "00:00"},         {0, 3000 * 75, "01:15"},
        {1, 3600 * 61, "01:01"}, {1, 21599999, "99:59"}, {0, 21599999, "99:59"},    {0, 0x7FFFFFFF, "99:59"},
        {0, -5, "--:--"},
    };
    for (const Case &c : cases) {
        kvmode::SetRelease(0, c.hz60);
        char text[6];
        emblem_work_time(c.frames, text);
        EXPECT_STREQ(text, c.text) << c.frames;
    }
    OpenWorkList();
    mark_table[0] = -1;
    mark_table[1] = 3000 * 75;
    mark_table[2] = 0;
    card_slot_cursor = 1;
    kvmode::ClearLog();
    emblem_work_list(cur_frame->ot[0], prim_cursor, 1, nullptr);
    for (const char *entry : {"add_tile(164, 168, 36, 2, 255, 255, 255)", // file 1 empty
                              "add_tile_semi(128, 180, 168, 24, 32, 32, 32)", // the cursor on file 2
                              "add_text(220, 184, \"01:15\", 0x7ff8)", "add_text(220, 208, \"00:00\", 0x7ff8)",
                              "add_text(136, 160, \"1\", 0x7ff8)", "add_tile(128, 140, 168, 2, 255, 255, 255)",
                              "add_tile(156, 120, 2, 16, 255, 255, 255)", "add_tile(212, 208, 2, 16, 255, 255, 255)",
                              "label(136, 120, 93)", "label(220, 120, 43)"})
        EXPECT_TRUE(Logged(entry)) << entry;
    EXPECT_FALSE(Logged("add_text(220, 160, \"--:--\", 0x7ff8)"));
    EXPECT_EQ(kvmode::Calls("add_text(").size(), 7u); // three numbers, two letters, two times
}

// The list's labels and texts come from the label sheet's page (56). A
// file's icon is drawn with its own page and leaves page 5 in force after
// it, so every label and text drawn after an icon needs page 56 set again.
// The builders link at the head of the entry: the log, read backwards, is
// the drawing order. With a file in every row, the title and the numbers of
// the rows below the first are drawn after an icon (the title and the first
// row's number drew from page 5, as garbage, once the first file existed).
TEST(EmblemWorkList, LabelsAndTextsDrawOnTheLabelPageAfterTheIcons) {
    OpenWorkList();
    for (int32_t &time : mark_table) time = 3000;
    card_slot_cursor = 0;
    kvmode::ClearLog();
    emblem_work_list(cur_frame->ot[0], prim_cursor, 1, nullptr);
    const std::vector<std::string> &log = kvmode::Log();
    int page = -1, icons = 0, drawn = 0;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        int p = 0;
        if (sscanf(it->c_str(), "add_drawmode(%d)", &p) == 1) {
            page = p;
        } else if (it->compare(0, 7, "sprite(") == 0) {
            ++icons;
            page = 5;
        } else if (it->compare(0, 6, "label(") == 0 || it->compare(0, 9, "add_text(") == 0) {
            ++drawn;
            EXPECT_EQ(page, 56) << *it << " after " << icons << " icons";
        }
    }
    EXPECT_EQ(icons, 3);
    EXPECT_EQ(drawn, 12); // three labels, three numbers, three letters, three times
}

} // namespace
