// Help texts on the real runtime over a generated message block: restarting
// by text id, pages of each page-wait value in both layouts, the "next"
// marker and START, the speed and picture codes with the picture panel's
// uploads, the confirm that finishes a typing caption, and message blocks
// whose pages run past their end (run under the sanitizers). The sounds and
// uploads through wraps.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "menu_toolkit_fixture.h"
#include "ui2d_fixture.h"

using kvmenu::Only;
using kvui2d::FreshFrame;

namespace {
std::vector<int> g_sounds;
std::vector<const void *> g_uploads;
} // namespace

extern "C" {
void __wrap_play_se(int32_t n) { g_sounds.push_back(n); }
void __wrap_load_tex_image(const void *image) { g_uploads.push_back(image); }
}

namespace {

// One page: its wait (top four bits of the header word), duration, tail
// codes and codes.
struct Page {
    int wait, duration, tail;
    std::vector<uint16_t> codes;   // control codes with their values included
    int counted = -1;              // codes counted by the header; -1: every code that is not control
};

// A message block of 40 texts: text i from `texts` (missing ones one empty
// page), page counts as given, at 440 + 2 x offset.
struct Block {
    std::vector<uint8_t> bytes;
};

void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

int Counted(const Page &p) {
    if (p.counted >= 0) return p.counted;
    int n = 0;
    for (size_t i = 0; i < p.codes.size(); i++) {
        const uint16_t c = p.codes[i];
        if (c == 0x6003 || c == 0x6004 || c == 0x6005) {
            i++;
            continue;
        }
        n++;
    }
    return n;
}

std::vector<uint8_t> MakeBlock(const std::vector<std::vector<Page>> &texts, size_t cut = 0) {
    std::vector<uint8_t> b(440, 0);
    for (int i = 0; i < 40; i++) {
        const std::vector<Page> empty = {Page{0, 0, 0, {}}};
        const std::vector<Page> &pages = i < (int)texts.size() && !texts[i].empty() ? texts[i] : empty;
        Put16(b, 2 * i, (uint16_t)((b.size() - 440) / 2));
        b[80 + i] = (uint8_t)pages.size();
        for (const Page &p : pages) {
            const size_t at = b.size();
            b.resize(at + 6 + 2 * p.codes.size(), 0);
            Put16(b, at, (uint16_t)(p.wait << 12 | p.duration));
            b[at + 2] = (uint8_t)Counted(p);
            b[at + 3] = (uint8_t)p.tail;
            for (size_t k = 0; k < p.codes.size(); k++) Put16(b, at + 6 + 2 * k, p.codes[k]);
        }
    }
    if (cut) b.resize(b.size() - cut);
    return b;
}

// Codes of n glyphs 'A'.. of the message font.
std::vector<uint16_t> Codes(int n) {
    std::vector<uint16_t> c;
    for (int i = 0; i < n; i++) c.push_back((uint16_t)(i + 2));
    return c;
}

class HelpTextTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        init_area_window(0, 12, 304, 296, 88, 0, 0);
        area_window_pool[0].state = AREA_WINDOW_OPEN;
        saved_table_ = message_table;
        memset(&help_, 0, sizeof help_);
        help_.text_id = -1;
        help_.shown_id = -1;
        help_.window = 0;
        g_sounds.clear();
        g_uploads.clear();
    }
    void TearDown() override {
        message_table = saved_table_;
        region_id = 0;
        pad_records[0].pressed = 0;
        pad_records[0].edges[2] = 0;
    }
    void Install(std::vector<uint8_t> block) {
        block_ = std::move(block);
        install_message_table(LoadedFile{block_.data(), block_.size(), 700});
    }
    // One frame; START and confirm pressed in it when asked.
    void Frame(bool start = false, bool confirm = false) {
        FreshFrame(region_id);
        pad_records[0].pressed = start ? PAD_START : 0;
        pad_records[0].edges[2] = confirm ? 1 : 0;
        update_help_text(20, 100, &help_);
        pad_records[0].pressed = 0;
        pad_records[0].edges[2] = 0;
    }
    int Drawn() { return (int)Only("sprite").size(); }
    help_text help_;
    MessageTable saved_table_{};
    std::vector<uint8_t> block_;
};

TEST_F(HelpTextTest, SameIdKeepsTypingAnotherIdRestartsAtPageOne) {
    Install(MakeBlock({{}, {Page{0, 40, 0, Codes(10)}, Page{0, 40, 0, Codes(10)}}, {Page{0, 40, 0, Codes(8)}}}));
    help_.text_id = 1;
    Frame();
    EXPECT_EQ(help_.state, 5);
    EXPECT_EQ(help_.page, 1);
    EXPECT_EQ(help_.page_count, 2);
    Frame();            // the window is open: typing
    EXPECT_EQ(help_.state, 1);
    for (int i = 0; i < 4; i++) Frame();
    EXPECT_EQ(help_.revealed, 4);
    help_.text_id = 1;  // the same again: no restart
    Frame();
    EXPECT_EQ(help_.revealed, 5);
    // Mid-page of page 2, another text starts over at its page 1.
    while (help_.page != 2) Frame();
    Frame();
    Frame();
    EXPECT_GT(help_.revealed, 0);
    help_.text_id = 2;
    Frame();
    EXPECT_EQ(help_.shown_id, 2);
    EXPECT_EQ(help_.page, 1);
    EXPECT_EQ(help_.revealed, 0);
    EXPECT_EQ(help_.page_count, 1);
    // A negative id shows nothing.
    help_.text_id = -1;
    Frame();
    EXPECT_EQ(Drawn(), 0);
}

// The glyphs' colour table lies outside the frame buffers (320 x 512 in
// the European layout, 320 x 480 in the Japanese): a table the display
// area covers is drawn over every frame, and the text would take the
// picture's colours (the glyphs showed as blocks of the backdrop's colour).
TEST_F(HelpTextTest, TheGlyphsColoursLieOutsideTheFrameBuffers) {
    Install(MakeBlock({{Page{0, 40, 0, Codes(6)}}}));
    help_.text_id = 0;
    for (int i = 0; i < 6; i++) Frame();
    int glyphs = 0;
    for (const std::string &s : Only("sprite")) {
        unsigned x, y, u, v, w, h, clut;
        ASSERT_EQ(sscanf(s.c_str(), "sprite %u,%u %u,%u %ux%u %x", &x, &y, &u, &v, &w, &h, &clut), 7) << s;
        if (h != 24) continue;
        ++glyphs;
        const unsigned clut_x = (clut & 63) * 16, clut_y = clut >> 6;
        EXPECT_FALSE(clut_x < 320 && clut_y < 512) << s;
        EXPECT_EQ(clut, (unsigned)HELP_TEXT_CLUT) << s;
    }
    EXPECT_GT(glyphs, 0);
}

TEST_F(HelpTextTest, PagesOfWaitZeroRunToTheLastPageWithoutInputAndHold) {
    Install(MakeBlock({{Page{0, 12, 0, Codes(3)}, Page{0, 12, 0, Codes(4)}, Page{0, 12, 0, Codes(5)}}}));
    help_.text_id = 0;
    for (int i = 0; i < 200; i++) Frame();
    EXPECT_EQ(help_.state, 4);
    EXPECT_EQ(help_.page, 3);
    EXPECT_EQ(Drawn(), 5);   // the last page stays drawn whole
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(HelpTextTest, WaitOneShowsTheMarkerAndTurnsOnStartWithEffectThree) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        SetUp();
        region_id = region;
        Install(MakeBlock({{Page{1, 5, 0, Codes(2)}, Page{1, 5, 0, Codes(3)}}}));
        help_.text_id = 0;
        for (int i = 0; i < 30; i++) Frame();
        EXPECT_EQ(help_.state, 1);
        EXPECT_EQ(help_.page, 1);
        // The marker, 16 x 16, after the typed glyphs.
        const std::string marker = region == 0 ? "sprite 289,188 232,0 16x16 7fa4" : "sprite 291,150 232,0 16x16 7fa4";
        bool found = false;
        for (const std::string &s : Only("sprite"))
            if (s.compare(0, marker.size(), marker) == 0) found = true;
        EXPECT_TRUE(found);
        Frame(true);
        EXPECT_EQ(g_sounds, std::vector<int>{3});
        EXPECT_EQ(help_.state, 3);
        Frame();
        EXPECT_EQ(help_.page, 2);
        EXPECT_EQ(help_.state, 1);
        // The last page's wait is cleared: it ends without START.
        for (int i = 0; i < 30; i++) Frame();
        EXPECT_EQ(help_.state, 4);
        EXPECT_EQ(g_sounds.size(), 1u);
    }
}

TEST_F(HelpTextTest, AFullyTypedPageEndsAtOnceOnlyInTheEuropeanLayout) {
    struct Case {
        int region, wait, frames, state, page;
    };
    // Two pages of a 3-code page staying 100 frames; 20 frames later:
    const Case cases[] = {
        {0, 0, 20, 1, 2},  // European: typed at once, on to page 2
        {1, 0, 20, 1, 1},  // Japanese: the page stays its 100 frames
        {1, 0, 110, 1, 2}, // ... and then goes on
        {0, 2, 110, 1, 2}, // European: wait 2 goes on once its time is over
        {1, 2, 300, 1, 1}, // Japanese: wait 2 keeps the page there
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " wait " << c.wait << " frames " << c.frames);
        SetUp();
        region_id = c.region;
        Install(MakeBlock({{Page{c.wait, 100, 0, Codes(3)}, Page{c.wait, 100, 0, Codes(50)}}}));
        help_.text_id = 0;
        for (int i = 0; i < c.frames; i++) Frame();
        EXPECT_EQ(help_.page, c.page);
        EXPECT_EQ(help_.state, c.state);
    }
}

TEST_F(HelpTextTest, SpeedValueAndPictureCodes) {
    std::vector<uint16_t> codes = {0x6005, 3, 0x6004, 77, 2, 3, 0x6003, 2, 4, 5, 6};
    Install(MakeBlock({{Page{2, 400, 0, codes}}}));
    help_.text_id = 0;
    Frame();
    for (int i = 0; i < 9; i++) Frame();
    // One code every three frames once the speed code is read.
    EXPECT_EQ(help_.speed, 3);
    EXPECT_EQ(help_.code_value, 77);
    EXPECT_LE(help_.revealed, 4);
    for (int i = 0; i < 30; i++) Frame();
    EXPECT_EQ(help_.revealed, 5);
    EXPECT_EQ(help_.picture, 2);
    EXPECT_EQ(help_.picture_shown, 2);
    EXPECT_EQ(help_.picture_phase, 0);
}

TEST_F(HelpTextTest, ThePicturePanelUploadsPicturesOneToFiveOnly) {
    std::vector<uint8_t> records(5 * 16384, 0);
    for (int k = 0; k < 5; k++) {
        const uint32_t head[5] = {0x10, 2, 12 + 8, 0, 0x00010002};
        memcpy(records.data() + 16384 * k, head, sizeof head);
        const int16_t rect[4] = {0, 0, 2, 2};
        memcpy(records.data() + 16384 * k + 12, rect, 8);
    }
    for (int n : {0, 1, 5, 6, 200}) {
        SCOPED_TRACE(n);
        g_uploads.clear();
        help_text &h = menu_help_text;
        h.picture_records = records.data();
        h.picture_shown = (uint8_t)n;
        h.picture_phase = 0;
        h.picture_counter = 0;
        for (int i = 0; i < 21; i++) {
            FreshFrame();
            picture_panel_step();
        }
        EXPECT_EQ(h.picture_phase, 1);
        if (n >= 1 && n <= 5) EXPECT_EQ(g_uploads, std::vector<const void *>{records.data() + 16384 * (n - 1)});
        else EXPECT_TRUE(g_uploads.empty());
    }
    // The opening: the stripe box, then the grey rising by 8 to 124 and the window's start flag.
    help_text &h = menu_help_text;
    h.window = 0;
    area_window_pool[0].start = 0;
    h.picture_phase = 254;
    int frames = 0;
    while (h.picture_phase != 2 && frames < 100) {
        FreshFrame();
        picture_panel_step();
        frames++;
    }
    EXPECT_EQ(frames, 2 + 29 + 16);
    EXPECT_EQ(area_window_pool[0].start, 1);
    EXPECT_EQ(h.picture, 255);
}

TEST_F(HelpTextTest, ConfirmFinishesATypingPageWithEffectThree) {
    Install(MakeBlock({{Page{0, 400, 0, Codes(30)}, Page{0, 400, 0, Codes(30)}}}));
    help_.text_id = 0;
    Frame();
    Frame();
    Frame();
    pad_records[0].edges[2] = 1;
    skip_list_to_end(&help_);
    EXPECT_EQ(g_sounds, std::vector<int>{3});
    EXPECT_EQ(help_.revealed, 29);
    Frame();  // the last code: the European layout ends the page at once
    Frame();
    EXPECT_EQ(help_.page, 2);
    // Without confirm, or with the text fully shown, nothing.
    g_sounds.clear();
    skip_list_to_end(&help_);
    help_.state = 4;
    pad_records[0].edges[2] = 1;
    skip_list_to_end(&help_);
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(HelpTextTest, PagesRunningPastTheBlockEndTheText) {
    struct Case {
        const char *what;
        std::vector<uint8_t> block;
        int pages_shown;
    };
    // Text 39 is the block's last: cutting bytes off its end damages it.
    std::vector<std::vector<Page>> texts(40);
    texts[39] = {Page{0, 4, 0, Codes(3)}, Page{0, 4, 0, Codes(4)}};
    std::vector<std::vector<Page>> overcount(40);
    overcount[39] = {Page{0, 4, 0, Codes(3), 200}};
    std::vector<std::vector<Page>> tail(40);
    tail[39] = {Page{0, 4, 9, Codes(3)}};
    const Case cases[] = {
        {"second page's codes cut", MakeBlock(texts, 4), 1},
        {"second page's header cut", MakeBlock(texts, 12), 1},
        {"a page counting more codes than the block holds", MakeBlock(overcount), 0},
        {"a control code's value cut", MakeBlock({}, 0), 0},
        {"tail above the code count", MakeBlock(tail), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> block = c.block;
        if (strcmp(c.what, "a control code's value cut") == 0) {
            // Text 39: one page whose last code is a speed code without its value.
            std::vector<std::vector<Page>> t(40);
            t[39] = {Page{0, 4, 0, {2, 3, 0x6005, 1}, 3}};
            block = MakeBlock(t, 2);
        }
        Install(block);
        help_.text_id = 39;
        for (int i = 0; i < 60; i++) Frame();
        EXPECT_EQ(help_.state, 4);
        EXPECT_LE(help_.page, 2);
        if (strcmp(c.what, "tail above the code count") == 0) EXPECT_EQ(Drawn(), 0);
    }
}

TEST_F(HelpTextTest, NameEntryAndNewCarPanelsReopenTheirWindowAndShowArrowsAndIcon) {
    struct Case {
        int32_t (*panel)(void);
        int cursor;
        int8_t text_id;
        bool reopened;
    };
    const Case cases[] = {
        {name_entry_panel, 0, 35, true},
        {name_entry_panel, 1, 35, false},
        {new_car_panel, 1, 35, true},
        {new_car_panel, 0, 35, false},
        {name_entry_panel, 0, 33, false},  // texts up to 33 have no choice
    };
    uint8_t saved_row[4];
    memcpy(saved_row, SelectionRows[0], 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " text " << (int)c.text_id);
        SetUp();
        SelectionRows[0][0] = 2;
        SelectionRows[0][1] = 3;
        for (int n = 0; n < 4; n++) icon_sprite_pool[n].state = 253;
        icon_sprite_pool[2].state = 2;   // the name entry's icon holding its picture
        icon_sprite_pool[3].state = 2;   // the new car's
        menu_help_text.window = 0;
        menu_help_text.text_id = c.text_id;
        area_window_pool[0].state = AREA_WINDOW_CLOSED;
        help_panel_cursor = c.cursor;
        help_panel_value = 1;
        FreshFrame();
        const int32_t r = c.panel();
        EXPECT_EQ(area_window_pool[0].state, c.reopened ? AREA_WINDOW_PREPARE : AREA_WINDOW_CLOSED);
        int triangles = 0;
        for (const kvot::Packet &p : kvui2d::At(0))
            if ((p.words[0] >> 24 & 0xFC) == 0x20) triangles++;
        EXPECT_EQ(triangles, c.reopened ? 2 : 0);
        EXPECT_EQ(r, c.reopened ? 1 : 0);
    }
    memcpy(SelectionRows[0], saved_row, 4);
}

} // namespace
