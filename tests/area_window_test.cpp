// Area windows on the real runtime: the animation frame by frame (prepared,
// widening, rising, open, sinking, narrowing, the re-widening and the
// opening from the middle), the drawing of the box, frame and title tab read
// back through the ordering-table reader, the seven title tabs, the
// European kind-0 height, kinds without content, the four renderers of the
// core menus over fixture tables, and every kind with bad saved data (run
// under the sanitizers).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "menu_toolkit_fixture.h"
#include "ui2d_fixture.h"

using kvmenu::Drawn;
using kvmenu::Has;
using kvmenu::Only;
using kvui2d::FreshFrame;

namespace {

// The label sheet of the renderers: sprite i at (i, 100), 10 x 16.
struct Sheet {
    // Four bytes per sprite: u, v, width and height. Taking u from the index lets a test tell from
    // the drawn texture coordinate alone which sprite was chosen, and 80 sprites cover the highest
    // index the tests expect, 77.
    uint8_t cells[80][4];
};
Sheet MakeSheet() {
    Sheet s{};
    for (int i = 0; i < 80; i++) {
        s.cells[i][0] = (uint8_t)i;
        s.cells[i][1] = 100;
        s.cells[i][2] = 10;
        s.cells[i][3] = 16;
    }
    return s;
}
const Sheet kSheet = MakeSheet();
// The label sheet is passed with its count of 80; the pointers left null are each paired with a
// count of 0.
const WidgetLabelTables kLabels = {kSheet.cells, 80, nullptr, 0, nullptr, 0, nullptr, 0, {0, 200, 8, 16}, {20, 21},
                                   {22, 23},     nullptr, 0};

// The first array holds steps between columns, 0 meaning a line break: from x 16 the steps 10, 20,
// 30, 40, 50 give 26, 46, 76, 116, 166. The second holds one label per column, -1 for none. In the
// third, team t has the pair at 2t and maker m the pair at 8 + 2m, so maker 3 reads entries 14 and
// 15, sprites 26 and 27. The sprites 30 to 37 are picked by half the level: level 2 gives 31,
// level 9 gives 34.
const AreaWindowTables kTables = {
    {10, 20, 30, 40, 50, 0, 15, 25, 35, 45, 55, 0},
    {1, -1, 2, -1, 3, -1, 4, -1, -1, 5, 6, -1},
    {10, -1, 11, -1, 12, -1, 13, -1, 20, 21, 22, 23, 24, 25, 26, 27},
    "SPECIAL",
    {7, 8, -1, -1, -1, -1, -1, -1},
    {30, 31, 32, 33, 34, 35, 36, 37},
    38,
    {24, 40, 56, 72, 20},
    3,
    {18, 50, -1, -1, -1, -1},
    9,
    {{0, 64, 16, 16}, {16, 64, 16, 16}, {32, 64, 16, 16}, {48, 64, 16, 16}, {64, 64, 16, 16}, {80, 64, 16, 16},
     {96, 64, 16, 16}},
    0x7FA4,
    60,
};

// Builds the text that Drawn gives for a sprite packet, so expected and drawn packets compare as
// strings. The top byte of the colour word is the primitive code: 65 is an opaque textured sprite,
// 67 the same with the semi-transparency bit set.
std::string Sprite(int x, int y, int u, int v, int w, int h, const char *clut, const char *colour = "65000000") {
    return "sprite " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(u) + "," +
           std::to_string(v) + " " + std::to_string(w) + "x" + std::to_string(h) + " " + clut + " " + colour;
}
// Sprite i of the fixture's label sheet.
std::string Label(int x, int y, int i) { return Sprite(x, y, i, 100, 10, 16, "7ff8"); }

// The characters of the 8 x 16 font's glyphs drawn on line y from x0 up to
// x1 (blanks draw no glyph), read back from their cells.
std::string TextOn(int y, int x0, int x1, int entry = 1) {
    std::string out;
    for (const kvot::Packet &p : kvui2d::At(entry)) {
        const std::vector<uint32_t> &w = p.words;
        // The mask drops the two low code bits, semi-transparency and raw texture, so text matches
        // in either form. The exact size of 8 x 16 keeps out the 10 x 16 labels and the 8 x 24
        // pieces of the title tab.
        if (w.size() != 4 || (w[0] >> 24 & 0xFC) != 0x64 || (w[3] & 0xFFFF) != 8 || (w[3] >> 16) != 16) continue;
        // Both coordinates are signed 16-bit halves of one word; without the casts a glyph left of
        // or above the origin would read as a large positive position.
        const int x = (int16_t)(w[1] & 0xFFFF), py = (int16_t)(w[1] >> 16);
        if (py != y || x < x0 || x >= x1) continue;
        const int u = w[2] & 0xFF, v = w[2] >> 8 & 0xFF;
        // Runs the font's table backwards, from cell to character: font_cells counts in whole
        // glyphs, so column times 8 and row times 16 give the texture coordinates. The search
        // starts at 33 because the blank has no packet to find.
        for (int c = 33; c < 128; c++)
            if (font_cells[c - 32][0] * 8 == u && font_cells[c - 32][1] * 16 == v) {
                out.insert(out.begin(), (char)c);  // drawn in reverse
                break;
            }
    }
    return out;
}

// Puts small known tables in place of the runtime's own and saves the global game data that the
// renderers read, so a test may overwrite it freely. State outside this set, such as the job words
// and the card dialog's copy, has to be restored by the test that changes it.
class AreaWindowTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        saved_labels_[0] = widget_label_tables[0];
        saved_labels_[1] = widget_label_tables[1];
        saved_tables_[0] = area_window_tables[0];
        saved_tables_[1] = area_window_tables[1];
        // Both entries point to the fixture, so a test that switches region_id still reads these
        // tables.
        widget_label_tables[0] = widget_label_tables[1] = &kLabels;
        area_window_tables[0] = area_window_tables[1] = &kTables;
        memcpy(saved_rows_, SelectionRows, sizeof saved_rows_);
        memcpy(saved_slots_, progress_slots, sizeof saved_slots_);
        memcpy(saved_names_, name_slots, sizeof saved_names_);
        memcpy(saved_spec_, car_spec, sizeof saved_spec_);
        saved_options_ = game_options;
        entrant_cursor = 0;
        // -1 lies outside the rows 0..2, so no cursor overlay appears unless a test sets a row.
        slot_cursor = -1;
    }
    void TearDown() override {
        widget_label_tables[0] = saved_labels_[0];
        widget_label_tables[1] = saved_labels_[1];
        area_window_tables[0] = saved_tables_[0];
        area_window_tables[1] = saved_tables_[1];
        memcpy(SelectionRows, saved_rows_, sizeof saved_rows_);
        memcpy(progress_slots, saved_slots_, sizeof saved_slots_);
        memcpy(name_slots, saved_names_, sizeof saved_names_);
        memcpy(car_spec, saved_spec_, sizeof saved_spec_);
        game_options = saved_options_;
        // The pad schemes, the cursors and the region are not saved in SetUp; they go back to
        // fixed values, so that later tests don't inherit what a case left behind.
        pad_records[0].scheme = pad_records[1].scheme = PAD_SCHEME_NONE;
        entrant_cursor = 0;
        slot_cursor = 0;
        region_id = 0;
    }
    // One step of the animation is one call of this. The fresh frame comes first so that Drawn
    // afterwards sees the packets of this step alone, and it takes the current region because the
    // layouts differ by it.
    void Frame(int32_t n) {
        FreshFrame(region_id);
        update_area_window(n);
    }
    const WidgetLabelTables *saved_labels_[2] = {};
    const AreaWindowTables *saved_tables_[2] = {};
    uint8_t saved_rows_[SELECTION_ROWS][4] = {};
    SelectionRecord saved_slots_[3] = {};
    char saved_names_[4][12] = {};
    const uint8_t *saved_spec_[4] = {};
    GameOptions saved_options_ = {};
};

// The clip rectangle and the state travel together so that one comparison checks a whole animation
// step; the stream operator lets a failed EXPECT_EQ print both sides readably.
struct Clip {
    int x, y, w, h, state;
};
Clip ClipOf(const area_window &w) { return {w.clip_x, w.clip_y, w.clip_width, w.clip_height, w.state}; }
bool operator==(const Clip &a, const Clip &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.state == b.state;
}
std::ostream &operator<<(std::ostream &o, const Clip &c) {
    return o << "(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ") state " << c.state;
}

// ---- the animation ----

TEST_F(AreaWindowTest, PreparedWindowWaitsForItsStartThenWidensAndRisesInSixteenFramesEach) {
    // At (40, 200), 120 x 60 with a title: resting top 178, height 82, bottom 260.
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_PREPARE, 0x003);
    // The title tab adds 22 lines above the given y, so 200 becomes 178 and 60 becomes 82, and the
    // clip is 2 wider than the window, 122 for 120. While waiting, the clip is the bottom two
    // lines, 260 - 2 = 258, with no width.
    area_window &w = area_window_pool[0];
    // Several frames, not one, show that the wait is ended by the start flag and not by a count of
    // frames.
    for (int i = 0; i < 5; i++) Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 258, 0, 2, AREA_WINDOW_WAIT}));
    EXPECT_EQ(w.y, 258);
    EXPECT_EQ(Drawn(1).front(), "area 40,258 0x2");  // nothing uncovered yet
    w.start = 1;
    // The frame that sees the flag changes the state alone; the width is still 0 and the counting
    // begins with the next frame.
    Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 258, 0, 2, AREA_WINDOW_WIDEN}));
    // Widening: counter c gives rsin(c x 1024 / 15) x 122 / 4096.
    for (int i = 0; i < 8; i++) Frame(0);
    // Eight frames have run counters 0 to 7. 7 x 1024 / 15 is 477 in whole numbers, and 2736 x 122
    // / 4096 = 81.5 is cut to 81.
    EXPECT_EQ(ClipOf(w), (Clip{40, 258, 81, 2, AREA_WINDOW_WIDEN}));  // counter 7: rsin(477) = 2736
    for (int i = 0; i < 7; i++) Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 258, 121, 2, AREA_WINDOW_WIDEN}));  // counter 14: rsin(955) = 4073
    Frame(0);
    // Counter 15 gives the angle 1024, a quarter turn, where the sine is the full 4096: the width
    // reaches exactly 122 and the state moves on in that same frame.
    EXPECT_EQ(ClipOf(w), (Clip{40, 258, 122, 2, AREA_WINDOW_RISE}));   // the 16th frame
    // Rising: c = rsin(a) x 82 / 4096, the top at 260 - c.
    for (int i = 0; i < 15; i++) Frame(0);
    // The height 81.5 is cut to 81, which puts the top at 260 - 81 = 179; the bottom edge stays at
    // 260 while the window rises.
    EXPECT_EQ(ClipOf(w), (Clip{40, 179, 122, 81, AREA_WINDOW_RISE}));  // counter 14: 4073 x 82 / 4096 = 81
    EXPECT_EQ(w.y, 179);
    Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 178, 122, 82, AREA_WINDOW_OPEN}));
    Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 178, 122, 82, AREA_WINDOW_OPEN}));
    EXPECT_EQ(Drawn(1).front(), "area 40,178 122x82");
}

TEST_F(AreaWindowTest, CreatedOpenIsOpenInItsFirstFrameAndClosesInThirtyTwo) {
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x003);
    area_window &w = area_window_pool[0];
    Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 178, 122, 82, AREA_WINDOW_OPEN}));
    // Closing is asked for by writing the state from outside; the window then passes through
    // narrowing to closed by itself.
    w.state = AREA_WINDOW_SINK;
    Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 178, 122, 82, AREA_WINDOW_SINK}));  // rcos(0): full height
    // With the first sinking frame these make 16. At counter 15 the angle is 1024 and the cosine
    // 0, so the height is 0 and the top has come down to the bottom edge, 178 + 82 = 260.
    for (int i = 0; i < 15; i++) Frame(0);
    EXPECT_EQ(ClipOf(w), (Clip{40, 260, 122, 0, AREA_WINDOW_NARROW}));
    EXPECT_EQ(w.y, 260);
    // Fifteen frames are counters 0 to 14, one short of the end, so the state must not have
    // changed yet.
    for (int i = 0; i < 15; i++) Frame(0);
    EXPECT_EQ(w.state, AREA_WINDOW_NARROW);
    Frame(0);  // the 32nd frame
    EXPECT_EQ(ClipOf(w), (Clip{40, 260, 0, 0, AREA_WINDOW_CLOSED}));
    Frame(0);
    EXPECT_EQ(w.state, AREA_WINDOW_CLOSED);
}

TEST_F(AreaWindowTest, ReWideningAndOpeningFromTheMiddleEndOpen) {
    const struct {
        int state;
        Clip first, last;
    } kCases[] = {
        {AREA_WINDOW_REWIDEN, {40, 178, 0, 82, AREA_WINDOW_REWIDEN}, {40, 178, 122, 82, AREA_WINDOW_OPEN}},
        // c = rsin(a) x 82 / 4096 around the middle: top 178 + 41 - c / 2.
        {AREA_WINDOW_FROM_MIDDLE, {40, 219, 122, 0, AREA_WINDOW_FROM_MIDDLE}, {40, 178, 122, 82, AREA_WINDOW_OPEN}},
    };
    for (const auto &c : kCases) {
        init_area_window(0, 40, 200, 120, 60, c.state, 0x003);
        area_window &w = area_window_pool[0];
        Frame(0);
        EXPECT_EQ(ClipOf(w), c.first) << c.state;
        for (int i = 0; i < 15; i++) Frame(0);
        EXPECT_EQ(ClipOf(w), c.last) << c.state;
    }
    // States 6, 9 and 11 (and values no state has) hold as they are.
    for (int state : {(int)AREA_WINDOW_HOLD, (int)AREA_WINDOW_HOLD2, (int)AREA_WINDOW_CLOSED, 12, -5}) {
        init_area_window(0, 40, 200, 120, 60, state, 0x003);
        area_window &w = area_window_pool[0];
        // Values that no animation step would produce for this window, so a write to the clip in a
        // holding state shows up at once.
        w.clip_x = 1, w.clip_y = 2, w.clip_width = 3, w.clip_height = 4;
        Frame(0);
        EXPECT_EQ(ClipOf(w), (Clip{1, 2, 3, 4, state}));
    }
}

TEST_F(AreaWindowTest, OnlyWindowsOfThePoolAreUpdated) {
    // These indexes lie outside the pool. Updating and drawing are called one after the other
    // because each must refuse such an index.
    for (int n : {-1, 10, 1000}) {
        FreshFrame();
        update_area_window(n);
        draw_area_window(n);
        EXPECT_TRUE(Drawn(1).empty()) << n;
    }
}

// ---- the drawing ----

TEST_F(AreaWindowTest, DrawingOrderOfBoxFrameAndTitleTab) {
    // The expected edges follow from the box: the right one at 40 + 120 - 1 = 159, the bottom one
    // at 200 + 60 - 2 = 258. The tab is drawn from right to left: the end piece at 44 + 6 x 8 =
    // 92, the middle pieces from 84 down to 44, the left cap at 40, then the title 6 right and 5
    // down. The closing area packet sets the clip back to the full 320 x 512.
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x003);
    Frame(0);
    // Title 3: sprite 3 (88, 88, 40, 16), six middle pieces.
    const std::vector<std::string> expect = {
        "area 40,178 122x82",
        "mode 37",
        "tile 40,200 120x60 74",
        "tile 159,200 1x60 255",
        "tile 40,200 1x60 255",
        "tile 40,200 120x2 255",
        "tile 40,258 120x2 255",
        "tile 44,202 48x2 255",
        Sprite(92, 178, 32, 72, 8, 24, "7e3b"),
        Sprite(84, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(76, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(68, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(60, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(52, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(44, 178, 24, 72, 8, 24, "7e3b"),
        Sprite(40, 178, 20, 72, 4, 24, "7e3b"),
        Sprite(46, 183, 88, 88, 40, 16, "7ffb"),
        "mode 37",
        "area 0,0 320x512",
    };
    EXPECT_EQ(Drawn(1), expect);
    // A free slot draws nothing.
    area_window_pool[0].kind = AREA_WINDOW_FREE;
    Frame(0);
    EXPECT_TRUE(Drawn(1).empty());
}

TEST_F(AreaWindowTest, TheSevenTitleTabs) {
    // The texture position and width of each title, with the number of 8-wide middle pieces its
    // tab needs.
    const struct {
        int u, v, w, middles;
    } kTitles[] = {{88, 72, 40, 6}, {128, 72, 48, 7}, {180, 72, 57, 8}, {88, 88, 40, 6},
                   {128, 88, 36, 6}, {164, 88, 48, 6}, {212, 88, 40, 6}};
    for (int region : {0, 1}) {
        region_id = region;
        for (int t = 0; t < 7; t++) {
            FreshFrame(region);
            // The call returns the place after its last packet, which has to go back into
            // prim_cursor so that the next primitives don't overwrite these. Entry 5 keeps the tab
            // apart from entry 1, where the windows draw.
            prim_cursor = (uint8_t *)draw_window_title(&cur_ot[5], prim_cursor, 10, 20, t);
            const std::vector<std::string> got = Drawn(5);
            const int n = kTitles[t].middles;
            // A tab is the bar, the right end, n middle pieces, the left cap and the title, n + 4
            // packets; title 0 with six pieces gives 10. The assertion stops the test here because
            // the checks below index up to n + 3.
            ASSERT_EQ(got.size(), (size_t)n + 4) << t;
            EXPECT_EQ(got[0], "tile 14,44 " + std::to_string(8 * n) + "x2 255") << t;
            EXPECT_EQ(got[1], Sprite(14 + 8 * n, 20, 32, 72, 8, 24, "7e3b")) << t;
            EXPECT_EQ(got[n + 2], Sprite(10, 20, 20, 72, 4, 24, "7e3b")) << t;
            // Semi-transparent in the Japanese layout.
            EXPECT_EQ(got[n + 3], Sprite(16, 25, kTitles[t].u, kTitles[t].v, kTitles[t].w, 16, "7ffb",
                                         region ? "67000000" : "65000000"))
                << t;
        }
    }
    for (int t : {-1, 7, 255}) {
        FreshFrame();
        void *const before = prim_cursor;
        // A title outside 0..6 must return the cursor unchanged, so that it takes up no packet
        // space.
        EXPECT_EQ(draw_window_title(&cur_ot[5], prim_cursor, 10, 20, t), before);
        EXPECT_TRUE(Drawn(5).empty());
    }
}

TEST_F(AreaWindowTest, EuropeanKindZeroWindowIs150High) {
    // The caller asks for a height of 88 in both regions. Region 0 makes it 128, which with the 22
    // lines of the tab is 150; region 1 keeps 88, 110 with the tab.
    const struct {
        int region, fill_height;
    } kCases[] = {{0, 128}, {1, 88}};
    for (const auto &c : kCases) {
        region_id = c.region;
        init_area_window(0, 12, 304, 296, 88, AREA_WINDOW_OPEN, 0);
        Frame(0);
        EXPECT_TRUE(Has(Drawn(1), "tile 12,304 296x" + std::to_string(c.fill_height) + " 74")) << c.region;
        EXPECT_EQ(Drawn(1).front(), "area 12,282 298x" + std::to_string(c.fill_height + 22)) << c.region;
    }
}

TEST_F(AreaWindowTest, KindsWithoutARendererShowTitleAndFrameOnly) {
    // Below 0x100, a high byte above 15 (from saved data): the same packets
    // as a plain window.
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x003);
    Frame(0);
    const std::vector<std::string> plain = Drawn(1);
    // The high byte picks the renderer and the low byte the title: 0x10 is the first value past
    // the last renderer, 0x7F the largest in a positive 16-bit kind. Title 3 is kept so that the
    // packets can be compared with the plain window's.
    for (int kind : {0x1003, 0x7F03}) {
        init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, kind);
        Frame(0);
        EXPECT_EQ(Drawn(1), plain) << std::hex << kind;
    }
    // A title outside the table: the frame without a tab.
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x007);
    Frame(0);
    // The ten packets missing are the whole tab of title 3: six middle pieces and four others.
    EXPECT_EQ(Drawn(1).size(), plain.size() - 10);
}

// ---- the renderers ----

TEST_F(AreaWindowTest, EntrantPanelColumnsLineBreakAndSeparators) {
    // The window at (16, 78), 288 wide: lines at y 108 and 136.
    init_area_window(0, 16, 100, 288, 80, AREA_WINDOW_OPEN, 0x101);
    // The first byte is the number less one, the second the flag that picks the icon, the third
    // the figure shown as text.
    const uint8_t data[18] = {4, 1, 123, 0};
    car_spec[1] = data;
    // Team, maker and car, in that order. The row, the name and the car data all sit at index 1,
    // where entrant_cursor points, so reading another entrant's slot would fail the checks.
    const uint8_t row[4] = {2, 3, 5, 0};
    memcpy(SelectionRows[1], row, 4);
    strcpy(name_slots[1], "RIVAL");
    entrant_cursor = 1;
    Frame(0);
    const std::vector<std::string> got = Drawn(1);
    const std::vector<std::string> expect = {
        Label(16, 108, 1),  // column 0 at x, then steps 10, 20, 30, 40, 50
        Label(26, 108, 26), Label(36, 108, 27),  // maker 3: badges 14 and 15
        Label(46, 108, 2),
        Label(116, 108, 3),
        Label(16, 136, 4),  // after column 5 the line breaks and x returns
        Label(31, 136, 12), // team 2: badge 4 (badge 5 is none)
        Label(91, 136, 5), Label(136, 136, 6),
        Label(191, 136, 17),  // the flag above 0: the first icon
        "tile 16,128 288x2 255", "tile 244,106 1x20 255", "tile 136,106 1x20 255", "tile 244,134 1x20 255",
        "tile 136,134 1x20 255", "mode 56",
    };
    for (const std::string &e : expect) EXPECT_TRUE(Has(got, e)) << e;
    // Each range runs from the text's column to the start of the next one: the name from 76 to
    // 116, then the figure on the second line from 16 + 15 + 25 = 56 to 91.
    EXPECT_EQ(TextOn(108, 76, 116), "RIVAL");
    EXPECT_EQ(TextOn(108, 166, 176), "5");       // number byte 4 + 1
    EXPECT_EQ(TextOn(136, 56, 91), "123");
    EXPECT_FALSE(Has(got, Label(191, 136, 18)));
    // The content lies inside the window: drawn after the title tab.
    EXPECT_EQ(got.back(), "area 0,0 320x512");

    // The second icon for a flag of 0 or below; without car data no number,
    // figure nor icon.
    const uint8_t other[18] = {0, 0x80, 0, 0};
    // 0x80 is -128 as a signed byte and so counts as below 0; read as unsigned it would be 128 and
    // bring up the first icon.
    car_spec[1] = other;
    Frame(0);
    EXPECT_TRUE(Has(Drawn(1), Label(191, 136, 18)));
    car_spec[1] = nullptr;
    Frame(0);
    EXPECT_EQ(TextOn(108, 166, 176), "");
    EXPECT_EQ(TextOn(136, 56, 91), "");
    EXPECT_EQ(Only("sprite 191,136", 1).size(), 0u);
}

TEST_F(AreaWindowTest, BonusCarNameForms) {
    // Car 39 shows a made-up name in place of the entrant's. Team 2 with maker 1 takes the table's
    // own text; in the other cases the digit is the maker plus one, so maker 2 gives 3.
    const struct {
        int team, maker;
        const char *name;  // its glyphs (blanks draw none)
    } kCases[] = {{2, 1, "SPECIAL"}, {0, 2, "PRESETD3"}, {1, 0, "PRESETG1"}, {3, 3, "PRESETG4"}};
    init_area_window(0, 16, 100, 288, 80, AREA_WINDOW_OPEN, 0x101);
    entrant_cursor = 2;
    car_spec[2] = nullptr;
    for (const auto &c : kCases) {
        const uint8_t row[4] = {(uint8_t)c.team, (uint8_t)c.maker, 39, 0};
        memcpy(SelectionRows[2], row, 4);
        Frame(0);
        // The range reaches past the usual name column, which ends at 116, because these names are
        // longer.
        EXPECT_EQ(TextOn(108, 76, 166), c.name) << c.team << " " << c.maker;
        // Bars in place of the badges.
        EXPECT_TRUE(Has(Drawn(1), "tile 26,115 56x2 255"));
        EXPECT_TRUE(Has(Drawn(1), "tile 31,143 56x2 255"));
        // Maker m's first badge is sprite 20 + 2m in the fixture; finding it here would mean that
        // the badge was drawn along with the bar.
        EXPECT_FALSE(Has(Drawn(1), Label(26, 108, 20 + 2 * c.maker)));
    }
}

TEST_F(AreaWindowTest, EntrantPanelKeepsBadRowsTeamsAndMakersInsideItsTables) {
    init_area_window(0, 16, 100, 288, 80, AREA_WINDOW_OPEN, 0x101);
    // Team 7 would read entry 14 of the badge table, which exists but belongs to maker 3. The team
    // therefore needs its own limit; checking against the table's length would let a wrong badge
    // through.
    const uint8_t row[4] = {7, 200, 5, 0};
    memcpy(SelectionRows[0], row, 4);
    entrant_cursor = 0;
    Frame(0);
    EXPECT_EQ(Only("sprite 26,108", 1).size(), 0u);  // no maker badge
    EXPECT_EQ(Only("sprite 31,136", 1).size(), 0u);  // no team badge
    EXPECT_TRUE(Has(Drawn(1), Label(16, 108, 1)));    // the rest is drawn
    init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x003);
    Frame(0);
    // A plain window with the same title and size is the measure: an entrant panel without a valid
    // entrant must come to the same packet count.
    const size_t plain = Drawn(1).size();
    for (int cursor : {-1, 4, 8, 1000}) {
        entrant_cursor = (int16_t)cursor;
        init_area_window(0, 40, 200, 120, 60, AREA_WINDOW_OPEN, 0x103);
        Frame(0);
        EXPECT_EQ(Drawn(1).size(), plain) << cursor;  // no content
    }
}

TEST_F(AreaWindowTest, ProgressRowsEmptyFilledAndTheCursorsRow) {
    // The window at (120, 78), 168 wide: rows at y 138, 162 and 186.
    init_area_window(1, 120, 100, 168, 128, AREA_WINDOW_OPEN, 0x701);
    // The three slots cover an empty row, an even level with the marker and an odd level without
    // it. Each row lies 24 lines below the one before, so the dashes at 145 in row 0 would be at
    // 169 in row 1.
    progress_slots[0].level = SELECTION_EMPTY;
    progress_slots[1].level = 2;
    progress_slots[1].rows[0][0] = 1;
    progress_slots[1].rows[0][1] = 2;
    progress_slots[2].level = 9;
    progress_slots[2].rows[0][0] = 3;
    progress_slots[2].rows[0][1] = 0;
    slot_cursor = 1;
    Frame(1);
    const std::vector<std::string> got = Drawn(1);
    const std::vector<std::string> expect = {
        Label(128, 110, 7), Label(138, 110, 8),  // the header from x + 8
        "tile 140,145 4x2 255", "tile 148,145 4x2 255", "tile 156,145 4x2 255",  // the empty slot's dashes
        Label(144, 162, 65), Label(160, 162, 76), Label(176, 162, 31), Label(192, 162, 38),  // team 1, maker 2, level 2
        Label(144, 186, 67), Label(160, 186, 77), Label(176, 186, 34),                        // team 3, maker 0, level 9
        "tile 120,130 168x2 255", "tile 138,110 2x16 255", "tile 170,110 2x16 255",
        "semi tile 120,158 168x24 32",  // the cursor's row: 78 + 36 + 24 + 20
    };
    for (const std::string &e : expect) EXPECT_TRUE(Has(got, e)) << e;
    EXPECT_FALSE(Has(got, Label(192, 186, 38)));  // level 9: no marker
    EXPECT_EQ(Only("sprite 144,138", 1).size(), 0u);
    EXPECT_EQ(TextOn(138, 128, 136), "1");
    EXPECT_EQ(TextOn(162, 128, 136), "2");
    EXPECT_EQ(TextOn(186, 128, 136), "3");
    // The overlay is drawn over the rows' content (linked first).
    EXPECT_EQ(Only("semi tile", 1).size(), 1u);
    // Drawn lists packets in drawing order, so a larger index means drawn later and on top.
    size_t overlay = 0, team = 0;
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i] == "semi tile 120,158 168x24 32") overlay = i;
        if (got[i] == Label(144, 162, 65)) team = i;
    }
    EXPECT_GT(overlay, team);

    // A level outside 0..15 shows the empty row; a team or maker outside the
    // table no sprite; no cursor row outside 0..2.
    progress_slots[1].level = 16;
    // 4 is the first team past the table and 255 the largest byte; both sprites must be missing
    // while the row itself still counts as filled.
    progress_slots[2].rows[0][0] = 4;
    progress_slots[2].rows[0][1] = 255;
    slot_cursor = 3;
    Frame(1);
    EXPECT_TRUE(Has(Drawn(1), "tile 140,169 4x2 255"));
    EXPECT_EQ(Only("sprite 144,186", 1).size(), 0u);
    EXPECT_EQ(Only("sprite 160,186", 1).size(), 0u);
    EXPECT_EQ(Only("semi tile", 1).size(), 0u);

    // In the card dialog's jobs (1.71, 1.72): its working copy under its own
    // slot cursor.
    const uint16_t mode = job_mode, state = job_state;
    // The fixture doesn't save the dialog's data, so it is copied here and put back at the end of
    // the test.
    SelectionRecord copy[3];
    memcpy(copy, card_progress_copy, sizeof copy);
    const uint16_t dialog_cursor = card_slot_cursor;
    for (SelectionRecord &r : card_progress_copy) r.level = SELECTION_EMPTY;
    // The copy differs from progress_slots, and slot_cursor is still at 3, which shows no overlay.
    // Row 0's sprites and the overlay at 134 + 2 x 24 = 182 can thus come from the dialog's data
    // alone.
    card_progress_copy[0].level = 5;
    card_progress_copy[0].rows[0][0] = 0;
    card_progress_copy[0].rows[0][1] = 3;
    card_slot_cursor = 2;
    job_mode = 1;
    for (uint16_t job : {71, 72}) {
        job_state = job;
        Frame(1);
        EXPECT_TRUE(Has(Drawn(1), Label(144, 138, 68))) << job;
        EXPECT_TRUE(Has(Drawn(1), Label(160, 138, 75))) << job;
        EXPECT_TRUE(Has(Drawn(1), "tile 140,169 4x2 255")) << job;
        EXPECT_EQ(Only("semi tile", 1), std::vector<std::string>{"semi tile 120,182 168x24 32"}) << job;
    }
    job_mode = mode;
    job_state = state;
    memcpy(card_progress_copy, copy, sizeof copy);
    card_slot_cursor = dialog_cursor;
}

TEST_F(AreaWindowTest, CardLetterPanelShowsTheLayoutOfThePortsController) {
    const struct {
        int cursor, scheme;
        char letter;
    } kCases[] = {{0, PAD_SCHEME_PAD, 'D'}, {0, PAD_SCHEME_TWIRLON, 'F'}, {0, PAD_SCHEME_DIALON, 'C'},
                  {0, PAD_SCHEME_NONE, 'D'}, {1, PAD_SCHEME_PAD, 'B'}, {3, PAD_SCHEME_DIALON, 'H'}};
    // The letter is 'A' plus the layout number, so 3 gives D and 5 gives F. Each scheme and port
    // has a different number, which makes the letter tell which setting was read.
    game_options.pad[0].layout = 3;
    game_options.twirlon[0].layout = 5;
    game_options.dialon[0][3] = 2;
    game_options.pad[1].layout = 1;
    game_options.dialon[1][3] = 7;
    init_area_window(2, 20, 300, 200, 60, AREA_WINDOW_OPEN, 0xD01);
    for (const auto &c : kCases) {
        entrant_cursor = (int16_t)c.cursor;
        // The port is the low bit of the cursor, so entrant 3 uses port 1 and gets its layout 7,
        // H. A port without a scheme shows the pad's layout.
        pad_records[c.cursor & 1].scheme = c.scheme;
        Frame(2);
        // The label at (28, 314), 10 wide; the letter 10 further right.
        EXPECT_TRUE(Has(Drawn(1), Label(28, 314, 9)));
        EXPECT_EQ(TextOn(314, 48, 56), std::string(1, c.letter)) << c.cursor << " " << c.scheme;
    }
}

TEST_F(AreaWindowTest, IconStripByTheOptionsLastWord) {
    // The icon is the value modulo 5, brought into 0..4 for negative values too: -3 gives 2 and -1
    // gives 4. The C++ remainder alone would give -3 and -1, outside the icon table.
    const struct {
        int value, icon;
    } kCases[] = {{7, 2}, {4, 4}, {0, 0}, {-3, 2}, {-5, 0}, {-1, 4}, {2147483647, 2}};
    init_area_window(3, 20, 300, 200, 60, AREA_WINDOW_OPEN, 0xF01);
    for (const auto &c : kCases) {
        game_options.language = c.value;
        Frame(3);
        const std::vector<std::string> got = Drawn(1);
        EXPECT_TRUE(Has(got, Sprite(36, 310, 16 * c.icon, 64, 16, 16, "7fa4"))) << c.value;
        EXPECT_EQ(Only("sprite 36,310", 1).size(), 1u) << c.value;
        // The last two icons of the table, 5 and 6, are drawn whatever the value is.
        EXPECT_TRUE(Has(got, Sprite(28, 338, 80, 64, 16, 16, "7fa4")));
        EXPECT_TRUE(Has(got, Sprite(68, 338, 96, 64, 16, 16, "7fa4")));
        EXPECT_TRUE(Has(got, "mode 57"));
    }
}

// ---- bad input ----

TEST_F(AreaWindowTest, EveryKindWithBadSavedDataStaysInsideItsTables) {
    // Runs once over the fixture's tables and once over the runtime's own, saved in SetUp. The
    // label tables change along with them because the sprite numbers in a set refer to its own
    // sheet.
    for (const AreaWindowTables *tables : {&kTables, saved_tables_[0]}) {
        area_window_tables[0] = tables;
        widget_label_tables[0] = tables == &kTables ? &kLabels : saved_labels_[0];
        for (int k = 0; k < 4; k++) {
            memset(SelectionRows, k == 0 ? 0xFF : 39 * k, sizeof SelectionRows);
            memset(progress_slots, k * 85, sizeof progress_slots);
            memset(name_slots, k == 1 ? 'A' : 0xFF, sizeof name_slots);  // no terminators
            // The smallest int32 is written as a subtraction because the literal 2147483648
            // doesn't fit an int. It tests the remainder for the icon at its negative end.
            game_options.language = k == 2 ? -2147483647 - 1 : 1000 * k;
            game_options.pad[0].layout = (int16_t)(k * 100);
            // The four rounds give the entrant cursor -1 to 2 and the slot cursor -2, 1, 4 and 7,
            // so valid and invalid rows both meet each kind.
            entrant_cursor = (int16_t)(k - 1);
            slot_cursor = (int16_t)(k * 3 - 2);
            for (int high = 0; high < 256; high++) {
                // A new frame for each high byte limits what one frame's packet buffer has to hold
                // to five windows.
                FreshFrame();
                for (int low : {0, 3, 6, 7, 255}) {
                    // High bytes from 128 up become negative kinds through the cast, as they would
                    // from a 16-bit field. The low bytes include the last title, 6, the first one
                    // past it, 7, and the largest, 255.
                    init_area_window(0, 16, 100, 288, 80, AREA_WINDOW_OPEN, (int16_t)(high << 8 | low));
                    update_area_window(0);
                }
            }
        }
    }
    // The test has no expectation of its own: a read or write outside a table is reported by the
    // sanitizers during the loops.
    SUCCEED();
}

} // namespace
