// The emblem editor's pictures on the real runtime: the image store carved
// from work memory and filled from VRAM emblem slot 0, the brush mapping,
// thick lines against hand-drawn masks, the flood fill against a plain
// breadth-first fill, the tools and the alternate button driven through a
// scripted pointer and button flags, the whole-layer operations with undo,
// the custom emblem, the pictures uploaded to VRAM with the display
// palette's cycling colour, loading and saving a work, and the editor's
// state in the garage's snapshot. The garage module runs alone on the mode
// harness; its sounds are read from the harness's log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/modes/garage/emblem_image.h"
#include "game/modes/garage/garage_state.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "mode_harness.h"
#include "sdk/libgpu.h"
#include "seeded_rng.h"

namespace {

EmblemEditorState &emblem_editor = garage_state.editor;
EditorPointer &editor_pointer = garage_state.pointer;

// The sound effects played since the log was last cleared.
std::vector<int32_t> Sounds() {
    std::vector<int32_t> out;
    for (const std::string &call : kvmode::Calls("play_se(")) out.push_back(atoi(call.c_str() + 8));
    return out;
}

using Layer = std::vector<uint8_t>;

int Px(const uint8_t *p, int x, int y) { return (x & 1) ? p[y * 32 + x / 2] >> 4 : p[y * 32 + x / 2] & 15; }
void SetPx(uint8_t *p, int x, int y, int c) {
    uint8_t &b = p[y * 32 + x / 2];
    b = (x & 1) ? (uint8_t)((b & 0x0F) | c << 4) : (uint8_t)((b & 0xF0) | c);
}
Layer Copy(const uint8_t *p) { return Layer(p, p + EMBLEM_PIXEL_BYTES); }
Layer RandomLayer(kvtest::Rng &rng, int colours) {
    Layer l(EMBLEM_PIXEL_BYTES);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) SetPx(l.data(), x, y, rng.Range(0, colours - 1));
    return l;
}

uint8_t *Front(int set = -1) { return emblem_role(set < 0 ? emblem_editor.current_set : set, EMBLEM_FRONT)->pixels; }
uint8_t *Back(int set = -1) { return emblem_role(set < 0 ? emblem_editor.current_set : set, EMBLEM_BACK)->pixels; }

std::vector<uint16_t> Vram(int x, int y, int w, int h) {
    std::vector<uint16_t> pixels((size_t)w * h);
    RECT rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    StoreImage(&rect, pixels.data());
    DrawSync(0);
    return pixels;
}
void LoadVram(int x, int y, int w, int h, const std::vector<uint16_t> &pixels) {
    RECT rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    LoadImage(&rect, pixels.data());
    DrawSync(0);
}
std::vector<uint16_t> Words(const uint8_t *p, size_t bytes) {
    std::vector<uint16_t> w(bytes / 2);
    memcpy(w.data(), p, bytes);
    return w;
}

// One frame of the editor's canvas: the pointer at (x, y) of the menu
// layout with the button flags given, the brush update, then the canvas row.
void Frame(int x, int y, uint32_t buttons) {
    editor_pointer.pointer_x = (int16_t)x;
    editor_pointer.pointer_y = (int16_t)y;
    editor_pointer.button_flags = buttons;
    emblem_brush_update();
    canvas_action(0);
}
// The screen point of emblem pixel (i, j) of the view at the current zoom.
int ScreenX(int i) { return 82 + i * emblem_editor.zoom; }
int ScreenY(int j) { return 71 + 2 * j * emblem_editor.zoom; }

constexpr uint32_t kPress = EDITOR_MAIN_PRESS | EDITOR_MAIN_HELD | EDITOR_MAIN_PULSE;
constexpr uint32_t kHeld = EDITOR_MAIN_HELD;
constexpr uint32_t kRelease = EDITOR_MAIN_RELEASE;
constexpr uint32_t kAltPress = EDITOR_ALT_PRESS | EDITOR_ALT_HELD | EDITOR_ALT_PULSE;
constexpr uint32_t kAltHeld = EDITOR_ALT_HELD;
constexpr uint32_t kAltRelease = EDITOR_ALT_RELEASE;

// A stroke of the main button through the emblem pixels given (at the
// current zoom, scroll 0): press at the first, held at the others, release.
void Stroke(const std::vector<std::pair<int, int>> &points) {
    for (size_t i = 0; i < points.size(); ++i)
        Frame(ScreenX(points[i].first), ScreenY(points[i].second), i == 0 ? kPress : kHeld);
    Frame(ScreenX(points.back().first), ScreenY(points.back().second), kRelease);
}

// The VRAM emblem slot 0 pattern the set-up reads.
std::vector<uint16_t> SlotPixels() {
    std::vector<uint16_t> w(16 * 64);
    for (size_t i = 0; i < w.size(); ++i) w[i] = (uint16_t)(i * 0x1357 + 0x2468);
    return w;
}
std::vector<uint16_t> SlotColours() {
    std::vector<uint16_t> w(16);
    for (int i = 0; i < 16; ++i) w[i] = (uint16_t)(0x0421 * i + 3);
    return w;
}

class EmblemImageTest : public ::testing::Test {
protected:
    // The garage's first load: its state record as the program starts.
    static void SetUpTestSuite() { garage_snapshot(); }
    void SetUp() override {
        kvmode::Reset();
        init_memory_pools();
        LoadVram(640, 0, 16, 64, SlotPixels());
        LoadVram(640, 64, 16, 1, SlotColours());
        memset(&editor_pointer, 0, sizeof editor_pointer);
        editor_pointer.button_flags = EDITOR_MAIN_HELD | EDITOR_ALT_HELD;
        confine_pointer(13, 63, 294, 346);
        pad_records[0].kind = PAD_KIND_DIGITAL;
        pad_records[0].held = 0;
        emblem_images_init();
        emblem_images_read_slot();
        emblem_images_settle();
        editor_pointer.button_flags = 0;
        kvmode::ClearLog();
    }
    // Both layers of both sets given, the undo copy equal to the current set.
    void Layers(const Layer &front, const Layer &back) {
        memcpy(Front(), front.data(), EMBLEM_PIXEL_BYTES);
        memcpy(Back(), back.data(), EMBLEM_PIXEL_BYTES);
        emblem_images_settle();
    }
};

// ---- set-up, load and save -----------------------------------------------------------------------------------------

TEST_F(EmblemImageTest, SetUpCarvesTheStoreAfterThePoolsAndReadsSlotZero) {
    cd_read_ptr = work_base + 200003;
    emblem_editor.tool = EMBLEM_TOOL_MOVE;
    emblem_editor.zoom = 16;
    emblem_editor.edit_time = 99;
    emblem_images_init();
    EXPECT_EQ((uint8_t *)emblem_editor.images, work_base + 200004);
    EXPECT_EQ(cd_read_ptr, work_base + 210564);
    // Roles in store order.
    EXPECT_EQ(emblem_role(0, EMBLEM_FRONT), &emblem_editor.images->sets[0][0]);
    EXPECT_EQ(emblem_role(0, EMBLEM_BACK), &emblem_editor.images->sets[0][1]);
    EXPECT_EQ(emblem_role(1, EMBLEM_FRONT), &emblem_editor.images->sets[1][0]);
    EXPECT_EQ(emblem_role(1, EMBLEM_BACK), &emblem_editor.images->sets[1][1]);
    const EmblemEditorState &e = emblem_editor;
    EXPECT_EQ(e.current_set, 0);
    EXPECT_EQ(e.edit_layer, 0);
    EXPECT_EQ(e.tool, 0);
    EXPECT_EQ(e.brush_size, 1);
    EXPECT_EQ(e.paint_colour, 1);
    EXPECT_EQ(e.alt_mode, 0);
    EXPECT_EQ(e.stroke, 0);
    EXPECT_EQ(e.zoom, 2);
    EXPECT_EQ(e.scroll_x, 0);
    EXPECT_EQ(e.scroll_y, 0);
    EXPECT_EQ(e.edit_time, 0u);

    memset(Back(0), 0x77, EMBLEM_PIXEL_BYTES);
    emblem_images_read_slot();
    EXPECT_EQ(Words(Front(0), EMBLEM_PIXEL_BYTES), SlotPixels());
    EXPECT_EQ(Words((const uint8_t *)emblem_role(0, EMBLEM_FRONT)->colours, 32), SlotColours());
    EXPECT_EQ(Copy(Back(0)), Layer(EMBLEM_PIXEL_BYTES, 0));

    emblem_editor.modified = 1;
    emblem_images_settle();
    EXPECT_EQ(e.modified, 0);
    EXPECT_EQ(Copy(Front(1)), Copy(Front(0)));
    EXPECT_EQ(Copy(Back(1)), Copy(Back(0)));
    EXPECT_EQ(Words((const uint8_t *)emblem_role(1, EMBLEM_FRONT)->colours, 32), SlotColours());
}

TEST_F(EmblemImageTest, LoadedWorkGoesToSetZeroRolesAsTheyStandAndResetsTheTools) {
    kvtest::Rng rng{101};
    emblem_swap();   // set 0's roles exchanged
    emblem_undo();   // current set 1
    emblem_editor.tool = EMBLEM_TOOL_FILL;
    emblem_editor.brush_size = 8;
    emblem_editor.paint_colour = 9;
    emblem_editor.alt_mode = 2;
    emblem_editor.zoom = 8;
    emblem_editor.scroll_x = emblem_editor.scroll_y = 12;
    emblem_editor.edit_layer = EMBLEM_BACK;
    // Card data as it comes: any bytes, colour words and header.
    EmblemRecord front, back;
    for (size_t i = 0; i < sizeof front; ++i) {
        ((uint8_t *)&front)[i] = (uint8_t)rng.Next();
        ((uint8_t *)&back)[i] = (uint8_t)rng.Next();
    }
    const struct {
        uint32_t loaded, kept;
    } times[] = {{0, 0}, {12345, 12345}, {21599999, 21599999}, {21600000, 21599999}, {0xFFFFFFFFu, 21599999}};
    for (const auto &t : times) {
        emblem_images_loaded(&front, &back, t.loaded);
        EXPECT_EQ(emblem_editor.edit_time, t.kept);
    }
    EXPECT_EQ(memcmp(emblem_role(0, EMBLEM_FRONT), &front, sizeof front), 0);
    EXPECT_EQ(memcmp(emblem_role(0, EMBLEM_BACK), &back, sizeof back), 0);
    EXPECT_EQ(emblem_role(0, EMBLEM_FRONT), &emblem_editor.images->sets[0][1]);  // the swapped role
    const EmblemEditorState &e = emblem_editor;
    EXPECT_EQ(e.current_set, 0);
    EXPECT_EQ(e.tool, 0);
    EXPECT_EQ(e.brush_size, 1);
    EXPECT_EQ(e.paint_colour, 1);
    EXPECT_EQ(e.alt_mode, 0);
    EXPECT_EQ(e.zoom, 2);
    EXPECT_EQ(e.scroll_x, 0);
    EXPECT_EQ(e.scroll_y, 0);
    EXPECT_EQ(e.edit_layer, EMBLEM_BACK);
    EXPECT_EQ(e.modified, 0);
    EXPECT_EQ(Copy(Front(1)), Copy(front.pixels));
    EXPECT_EQ(Copy(Back(1)), Copy(back.pixels));

    // The loaded pictures work as any other: every tool and operation on
    // them stays inside the store and the upload takes them.
    const Layer before_overlay = Copy(emblem_editor.images->overlay);
    for (int tool = 0; tool < 5; ++tool) {
        emblem_editor.tool = (uint8_t)tool;
        Stroke({{3, 4}, {60, 100}, {0, 127}});
    }
    emblem_rotate();
    emblem_merge();
    emblem_upload_views();
    emblem_build_custom();
    EXPECT_EQ(Vram(786, 2, 16, 64), Words(Front(), EMBLEM_PIXEL_BYTES));
    EXPECT_EQ(emblem_role(0, EMBLEM_FRONT)->colours[0], 0);

    // A save keeps everything but clears `modified`.
    emblem_editor.tool = EMBLEM_TOOL_LINE;
    emblem_editor.current_set = 1;
    ASSERT_EQ(e.modified, 1);
    emblem_images_saved();
    EXPECT_EQ(e.modified, 0);
    EXPECT_EQ(e.tool, EMBLEM_TOOL_LINE);
    EXPECT_EQ(e.current_set, 1);
}

TEST_F(EmblemImageTest, EditingTimeStopsAtItsCap) {
    emblem_editor.edit_time = 21599998;
    emblem_edit_time_step();
    EXPECT_EQ(emblem_editor.edit_time, 21599999u);
    emblem_edit_time_step();
    EXPECT_EQ(emblem_editor.edit_time, 21599999u);
}

TEST_F(EmblemImageTest, TheGarageSnapshotGivesTheEditorItsFirstLoadState) {
    emblem_editor.tool = EMBLEM_TOOL_MOVE;
    emblem_editor.paint_colour = 9;
    emblem_editor.edit_time = 500;
    editor_pointer.pointer_x = 100;
    ASSERT_NE(emblem_editor.images, nullptr);
    garage_snapshot();
    GarageState first;
    memset(&first, 0, sizeof first);
    EXPECT_EQ(memcmp(&garage_state, &first, sizeof first), 0);
    // Without a store the frame's steps leave everything alone.
    Frame(ScreenX(3), ScreenY(3), kPress);
    emblem_upload_views();
    EXPECT_EQ(emblem_editor.images, nullptr);
    EXPECT_EQ(emblem_editor.stroke, 0);
}

// ---- the brush -----------------------------------------------------------------------------------------------------

TEST_F(EmblemImageTest, BrushAndCursorFollowThePointer) {
    const struct {
        int zoom, size, x, y;
        int brush_x, brush_y, w, cursor_x, cursor_y;
    } cases[] = {
        {2, 1, 82, 71, 0, 0, 1, 0, 0},
        {2, 1, 209, 326, 63, 63, 1, 63, 63},
        {2, 8, 209, 326, 56, 56, 8, 63, 63},        // the corner clamped to 56
        {2, 8, 82, 71, 0, 0, 8, 0, 0},              // (0 - 7) / 2 truncates to -3, clamped to 0
        {2, 2, 92, 91, 4, 4, 2, 5, 5},              // half 1: (10 - 1) / 2 = 4, ((20 >> 1) - 1) / 2 = 4
        {4, 4, 92, 91, 1, 1, 4, 2, 2},              // half 6: (10 - 6) / 4 = 1
        {16, 8, 209, 326, 0, 0, 8, 7, 7},           // 8 pixels in view: the brush fills it
        {16, 1, 209, 326, 7, 7, 1, 7, 7},
        {8, 1, 150, 72, 8, 0, 1, 8, 0},             // line 72: (1 >> 1) = 0
        {2, 1, 81, 100, 0, 0, 0, -1, -1},           // left of the canvas
        {2, 1, 210, 100, 0, 0, 0, -1, -1},          // the right edge is outside
        {2, 1, 100, 327, 0, 0, 0, -1, -1},          // below
    };
    for (const auto &c : cases) {
        emblem_editor.zoom = (uint8_t)c.zoom;
        emblem_editor.brush_size = (uint8_t)c.size;
        emblem_editor.cursor_px = emblem_editor.cursor_py = -1;
        emblem_editor.brush_x = emblem_editor.brush_y = 9;
        editor_pointer.pointer_x = (int16_t)c.x;
        editor_pointer.pointer_y = (int16_t)c.y;
        emblem_brush_update();
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " size " << c.size << " at " << c.x << "," << c.y);
        EXPECT_EQ(emblem_editor.brush_x, c.brush_x);
        EXPECT_EQ(emblem_editor.brush_y, c.brush_y);
        EXPECT_EQ(emblem_editor.brush_w, c.w);
        EXPECT_EQ(emblem_editor.brush_h, c.w);
        EXPECT_EQ(emblem_editor.cursor_px, c.cursor_x);
        EXPECT_EQ(emblem_editor.cursor_py, c.cursor_y);
    }
}

// ---- thick lines ---------------------------------------------------------------------------------------------------

struct LineCase {
    const char *name;
    int x1, y1, size;              // from (0, 0) of the mask to (x1, y1)
    std::vector<const char *> mask; // '#' painted, from the mask's (0, 0)
};

const std::vector<LineCase> &LineCases() {
    static const std::vector<LineCase> cases = {
        {"horizontal 1", 4, 0, 1, {"#####"}},
        {"vertical 1", 0, 4, 1, {"#", "#", "#", "#", "#"}},
        {"shallow 1", 4, 1, 1, {"###..", "...##"}},
        {"steep 1", 1, 4, 1, {"#.", "#.", "#.", ".#", ".#"}},
        {"diagonal 1", 3, 3, 1, {"#...", ".#..", "..#.", "...#"}},
        {"horizontal 2", 4, 0, 2, {"######", "######"}},
        {"vertical 2", 0, 4, 2, {"##", "##", "##", "##", "##", "##"}},
        {"shallow 2", 4, 1, 2, {"####..", "######", "...###"}},
        {"steep 2", 1, 4, 2, {"##.", "##.", "##.", "###", ".##", ".##"}},
        {"diagonal 2", 3, 3, 2, {"##...", "###..", ".###.", "..###", "...##"}},
        {"horizontal 8", 4, 0, 8,
         {"############", "############", "############", "############", "############", "############",
          "############", "############"}},
        {"vertical 8", 0, 4, 8,
         {"########", "########", "########", "########", "########", "########", "########", "########",
          "########", "########", "########", "########"}},
        {"shallow 8", 4, 1, 8,
         {"##########..", "############", "############", "############", "############", "############",
          "############", "############", "...#########"}},
        {"steep 8", 1, 4, 8,
         {"########.", "########.", "########.", "#########", "#########", "#########", "#########", "#########",
          "#########", "#########", ".########", ".########"}},
        {"diagonal 8", 3, 3, 8,
         {"########...", "#########..", "##########.", "###########", "###########", "###########",
          "###########", "###########", ".##########", "..#########", "...########"}},
        // Rising lines: the minor coordinate steps down.
        {"shallow rising 1", 4, -1, 1, {"...##", "###.."}},
        {"diagonal rising 2", 3, -3, 2, {"...##", "..###", ".###.", "###..", "##..."}},
    };
    return cases;
}

TEST_F(EmblemImageTest, ThickLinesMatchTheirMasksFromEitherEnd) {
    const int ox = 20, oy = 30;
    for (const LineCase &c : LineCases()) {
        // A rising line's mask starts at its highest row.
        const int top = c.y1 < 0 ? c.y1 : 0;
        for (int reverse = 0; reverse < 2; ++reverse) {
            SCOPED_TRACE(std::string(c.name) + (reverse ? " reversed" : ""));
            Layer l(EMBLEM_PIXEL_BYTES, 0);
            if (reverse) emblem_draw_line(l.data(), ox + c.x1, oy + c.y1, ox, oy, 9, c.size);
            else emblem_draw_line(l.data(), ox, oy, ox + c.x1, oy + c.y1, 9, c.size);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int mx = x - ox, my = y - oy - top;
                    const bool in = my >= 0 && my < (int)c.mask.size() && mx >= 0 &&
                                    mx < (int)strlen(c.mask[my]) && c.mask[my][mx] == '#';
                    ASSERT_EQ(Px(l.data(), x, y), in ? 9 : 0) << "pixel " << x << "," << y;
                }
            // The eraser clears the same pixels.
            Layer e(EMBLEM_PIXEL_BYTES, 0x55);
            emblem_erase_line(e.data(), ox, oy, ox + c.x1, oy + c.y1, c.size);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) ASSERT_EQ(Px(e.data(), x, y), Px(l.data(), x, y) ? 0 : 5);
        }
    }
}

TEST_F(EmblemImageTest, LinesNeverWriteOutsideThePicture) {
    // A guard before and after the 2,048 bytes; squares at every edge and
    // far off it.
    std::vector<uint8_t> buffer(64 + EMBLEM_PIXEL_BYTES + 64, 0xAA);
    uint8_t *p = buffer.data() + 64;
    memset(p, 0, EMBLEM_PIXEL_BYTES);
    emblem_draw_line(p, 60, 10, 60, 10, 3, 8);       // right edge: no spill into the next row's start
    emblem_draw_line(p, 58, 60, 70, 60, 3, 8);       // bottom right corner and beyond
    emblem_draw_line(p, -5, -5, -5, 3, 3, 8);        // above and left
    emblem_draw_line(p, -200, 500, 300, -90, 3, 8);  // far outside all the way
    emblem_draw_line(p, -100, 30, 100, 34, 3, 8);    // across from far outside
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(buffer[i], 0xAA);
        ASSERT_EQ(buffer[64 + EMBLEM_PIXEL_BYTES + i], 0xAA);
    }
    EXPECT_EQ(Px(p, 63, 17), 3);
    for (int y = 11; y <= 18; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(p, x, y), 0) << x << "," << y;
    EXPECT_EQ(Px(p, 63, 63), 3);
    EXPECT_EQ(Px(p, 0, 0), 3);
    EXPECT_EQ(Px(p, 2, 10), 3);
    EXPECT_EQ(Px(p, 3, 10), 0);
}

// ---- flood fill ----------------------------------------------------------------------------------------------------

// The reference: a breadth-first fill of the 4-connected region of the
// start pixel's colour.
Layer ReferenceFill(Layer l, int sx, int sy, int colour) {
    const int old = Px(l.data(), sx, sy);
    if (old == colour) return l;
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    SetPx(l.data(), sx, sy, colour);
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int next[4][2] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
        for (const auto &n : next) {
            if (n[0] < 0 || n[0] > 63 || n[1] < 0 || n[1] > 63 || Px(l.data(), n[0], n[1]) != old) continue;
            SetPx(l.data(), n[0], n[1], colour);
            queue.push_back({n[0], n[1]});
        }
    }
    return l;
}

TEST_F(EmblemImageTest, FloodFillPaintsWhatABreadthFirstFillPaints) {
    kvtest::Rng rng{0x5eed};
    for (int n = 0; n < 200; ++n) {
        const int colours = 2 + n % 3;
        Layer l = RandomLayer(rng, colours);
        // Some images mostly of one colour, so that regions are large and winding.
        if (n % 4 == 0)
            for (int i = 0; i < 4096; ++i)
                if (rng.Chance(70)) SetPx(l.data(), i % 64, i / 64, 0);
        const int x = rng.Range(0, 63), y = rng.Range(0, 63);
        const int old = Px(l.data(), x, y);
        const int colour = (old + 1 + rng.Range(0, 13)) % 16;
        Layer filled = l;
        emblem_flood_fill(filled.data(), x, y, old, colour);
        ASSERT_EQ(filled, ReferenceFill(l, x, y, colour)) << "image " << n;
    }
}

TEST_F(EmblemImageTest, FloodFillEdgeCases) {
    // A single-colour layer: all 4,096 pixels.
    Layer l(EMBLEM_PIXEL_BYTES, 0x44);
    emblem_flood_fill(l.data(), 17, 40, 4, 11);
    EXPECT_EQ(l, Layer(EMBLEM_PIXEL_BYTES, 0xBB));
    // The same colour: nothing (and no endless walk).
    emblem_flood_fill(l.data(), 0, 0, 11, 11);
    EXPECT_EQ(l, Layer(EMBLEM_PIXEL_BYTES, 0xBB));
    // A diagonal of colour 3 on 0: pixels touching at corners are apart.
    Layer d(EMBLEM_PIXEL_BYTES, 0);
    for (int i = 0; i < 64; ++i) SetPx(d.data(), i, i, 3);
    Layer one = d;
    emblem_flood_fill(one.data(), 10, 10, 3, 5);
    EXPECT_EQ(Px(one.data(), 10, 10), 5);
    EXPECT_EQ(Px(one.data(), 9, 9), 3);
    EXPECT_EQ(Px(one.data(), 11, 11), 3);
    Layer below = d;
    emblem_flood_fill(below.data(), 0, 63, 0, 7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Px(below.data(), x, y), x == y ? 3 : x < y ? 7 : 0) << x << "," << y;
    // Bad starting points and colours above 15 write nothing outside.
    std::vector<uint8_t> buffer(EMBLEM_PIXEL_BYTES + 16, 0);
    emblem_flood_fill(buffer.data(), 64, 0, 0, 1);
    emblem_flood_fill(buffer.data(), -1, 5, 0, 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(EMBLEM_PIXEL_BYTES + 16, 0));
    emblem_flood_fill(buffer.data(), 0, 0, 0x10, 0x21);  // old 0, new 1 as nibbles
    EXPECT_EQ(Px(buffer.data(), 63, 63), 1);
    EXPECT_EQ(buffer[EMBLEM_PIXEL_BYTES], 0);
}

TEST_F(EmblemImageTest, FillToolTakesTheEditedLayerAndItsColourRule) {
    // The front is a wall of colour 2 down the middle; the back all 0.
    Layer front(EMBLEM_PIXEL_BYTES, 0);
    for (int y = 0; y < 64; ++y) SetPx(front.data(), 32, y, 2);
    Layer back(EMBLEM_PIXEL_BYTES, 0);
    Layers(front, back);
    emblem_editor.tool = EMBLEM_TOOL_FILL;
    emblem_editor.paint_colour = 2;

    // Its own colour: nothing, no snapshot.
    Frame(ScreenX(32), ScreenY(5), kPress);
    Frame(ScreenX(32), ScreenY(5), kRelease);
    EXPECT_EQ(emblem_editor.modified, 0);
    EXPECT_EQ(Copy(Front()), front);

    // The back layer fills whole, whatever the front shows.
    emblem_editor.edit_layer = EMBLEM_BACK;
    emblem_editor.paint_colour = 6;
    Frame(ScreenX(5), ScreenY(5), kPress);
    EXPECT_EQ(editor_pointer.editor_flags & EDITOR_CAPTURED, EDITOR_CAPTURED);
    Frame(ScreenX(5), ScreenY(5), kRelease);
    EXPECT_EQ(editor_pointer.editor_flags & EDITOR_CAPTURED, 0u);
    EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0x66));
    EXPECT_EQ(Copy(Front()), front);
    EXPECT_EQ(emblem_editor.modified, 1);
    EXPECT_EQ(Copy(Back(emblem_editor.current_set ^ 1)), back);  // the snapshot before the fill

    // L2 and R2 held on a pad fill with 0; on a mouse in port 1 they do not.
    pad_records[0].held = PAD_L2 | PAD_R2;
    Frame(ScreenX(60), ScreenY(60), kPress);
    EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0));
    pad_records[0].kind = PAD_KIND_MOUSE;
    Frame(ScreenX(60), ScreenY(60), kPress);
    EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0x66));
    pad_records[0].held = 0;
}

// ---- tools ---------------------------------------------------------------------------------------------------------

TEST_F(EmblemImageTest, PenAtSizeEightStaysInsideAtEveryEdge) {
    Layers(Layer(EMBLEM_PIXEL_BYTES, 0), Layer(EMBLEM_PIXEL_BYTES, 0));
    EmblemImages before = *emblem_editor.images;
    emblem_editor.brush_size = 8;
    emblem_editor.paint_colour = 12;
    // Round the canvas's edge, pointer on the outermost pixels.
    Frame(209, 326, kPress);
    EXPECT_EQ(emblem_editor.brush_x, 56);
    EXPECT_EQ(emblem_editor.brush_y, 56);
    EXPECT_EQ(editor_pointer.capture_row, (uint32_t)EMBLEM_CANVAS_ROW);
    const int16_t canvas[4] = {82, 71, 128, 256};
    EXPECT_EQ(memcmp(editor_pointer.confine, canvas, sizeof canvas), 0);
    Frame(82, 326, kHeld);
    Frame(82, 71, kHeld);
    Frame(209, 71, kHeld);
    Frame(209, 326, kHeld);
    Frame(209, 326, kRelease);
    EXPECT_EQ(emblem_editor.stroke, 0);
    const int16_t room[4] = {13, 63, 294, 346};
    EXPECT_EQ(memcmp(editor_pointer.confine, room, sizeof room), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool border = x < 8 || x > 55 || y < 8 || y > 55;
            ASSERT_EQ(Px(Front(), x, y), border ? 12 : 0) << x << "," << y;
        }
    // Nothing else in the store changed but the edited layer.
    memcpy(before.sets[0][0].pixels, Front(), EMBLEM_PIXEL_BYTES);
    EXPECT_EQ(memcmp(&before, emblem_editor.images, sizeof before), 0);
}

TEST_F(EmblemImageTest, LineToolDrawsIntoTheOverlayUntilRelease) {
    Layers(Layer(EMBLEM_PIXEL_BYTES, 0), Layer(EMBLEM_PIXEL_BYTES, 0));
    emblem_editor.tool = EMBLEM_TOOL_LINE;
    emblem_editor.paint_colour = 4;
    Frame(ScreenX(2), ScreenY(2), kPress);
    EXPECT_EQ(Px(emblem_editor.images->overlay, 2, 2), 4);
    Frame(ScreenX(10), ScreenY(2), kHeld);
    Frame(ScreenX(2), ScreenY(10), kHeld);
    // The overlay holds only this frame's line.
    EXPECT_EQ(Px(emblem_editor.images->overlay, 10, 2), 0);
    for (int y = 2; y <= 10; ++y) EXPECT_EQ(Px(emblem_editor.images->overlay, 2, y), 4);
    EXPECT_EQ(Copy(Front()), Layer(EMBLEM_PIXEL_BYTES, 0));
    Frame(ScreenX(2), ScreenY(10), kRelease);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Px(Front(), x, y), x == 2 && y >= 2 && y <= 10 ? 4 : 0);
    EXPECT_EQ(emblem_editor.stroke, 0);
}

TEST_F(EmblemImageTest, EraserAndAlternateEraseClearAlongTheStroke) {
    for (int alt = 0; alt < 2; ++alt) {
        SCOPED_TRACE(alt ? "alternate erase" : "eraser");
        Layers(Layer(EMBLEM_PIXEL_BYTES, 0x77), Layer(EMBLEM_PIXEL_BYTES, 0x77));
        emblem_editor.brush_size = 2;
        if (alt) {
            emblem_editor.tool = EMBLEM_TOOL_PEN;
            emblem_editor.alt_mode = EMBLEM_ALT_ERASE;
            Frame(ScreenX(4), ScreenY(4), kAltPress);
            EXPECT_EQ(emblem_editor.stroke, EMBLEM_STROKE_ALT);
            Frame(ScreenX(4), ScreenY(20), kAltHeld | kPress);  // the main button does nothing meanwhile
            Frame(ScreenX(4), ScreenY(20), kAltRelease);
        } else {
            emblem_editor.tool = EMBLEM_TOOL_ERASER;
            Stroke({{4, 4}, {4, 20}});
        }
        EXPECT_EQ(emblem_editor.stroke, 0);
        EXPECT_EQ(editor_pointer.editor_flags & EDITOR_CAPTURED, 0u);
        EXPECT_EQ(emblem_editor.modified, 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Half a brush to the left and above the pointer: (4, 4) with size 2 at zoom 2 is corner (3, 3).
                const bool erased = x >= 3 && x <= 4 && y >= 3 && y <= 20;
                ASSERT_EQ(Px(Front(), x, y), erased ? 0 : 7) << x << "," << y;
            }
        EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0x77));
    }
}

TEST_F(EmblemImageTest, MoveFollowsThePointerAndWraps) {
    Layer front(EMBLEM_PIXEL_BYTES, 0);
    SetPx(front.data(), 0, 0, 6);
    SetPx(front.data(), 40, 1, 9);
    Layers(front, Layer(EMBLEM_PIXEL_BYTES, 0));
    emblem_editor.tool = EMBLEM_TOOL_MOVE;
    Frame(ScreenX(10), ScreenY(10), kPress);
    EXPECT_EQ(editor_pointer.pointer_symbol, 1);
    Frame(ScreenX(12), ScreenY(15), kHeld);
    EXPECT_EQ(Px(Front(), 2, 5), 6);
    Frame(ScreenX(9), ScreenY(9), kHeld);    // by (-1, -1) from the start
    EXPECT_EQ(Px(Front(), 63, 63), 6);
    EXPECT_EQ(Px(Front(), 39, 0), 9);
    EXPECT_EQ(Px(Front(), 0, 0), 0);
    EXPECT_EQ(Px(Front(), 2, 5), 0);
    Frame(ScreenX(9), ScreenY(9), kRelease);
    EXPECT_EQ(editor_pointer.pointer_symbol, 0);
    EXPECT_EQ(emblem_editor.stroke, 0);
    emblem_undo();
    EXPECT_EQ(Copy(Front()), front);

    // The shift itself, both ways round.
    Layer moved(EMBLEM_PIXEL_BYTES, 0);
    emblem_shift(front.data(), moved.data(), 63, -63);
    EXPECT_EQ(Px(moved.data(), 63, 1), 6);
    EXPECT_EQ(Px(moved.data(), 39, 2), 9);
}

// ---- alternate button ----------------------------------------------------------------------------------------------

TEST_F(EmblemImageTest, PickingAColourTakesTheFrontThenTheBack) {
    Layer front(EMBLEM_PIXEL_BYTES, 0), back(EMBLEM_PIXEL_BYTES, 0);
    SetPx(front.data(), 13, 25, 3);
    SetPx(back.data(), 13, 25, 8);
    SetPx(back.data(), 14, 25, 7);
    Layers(front, back);
    emblem_editor.zoom = 4;
    emblem_editor.scroll_x = 10;
    emblem_editor.scroll_y = 20;
    emblem_editor.paint_colour = 5;
    const struct {
        int i, j, colour, sound;
    } picks[] = {
        {3, 5, 3, 1},   // pixel (13, 25): the front's 3
        {4, 5, 7, 1},   // (14, 25): the front is 0, the back's 7
        {5, 5, 7, 4},   // (15, 25): both 0, the colour stays
    };
    for (const auto &p : picks) {
        kvmode::ClearLog();
        // The last line and column of the zoomed pixel still pick it.
        Frame(82 + p.i * 4 + 3, 71 + p.j * 8 + 7, kAltPress);
        EXPECT_EQ(emblem_editor.paint_colour, p.colour);
        EXPECT_EQ(Sounds(), std::vector<int32_t>{p.sound});
    }
    // Outside the canvas nothing happens.
    kvmode::ClearLog();
    Frame(60, 100, kAltPress);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(emblem_editor.modified, 0);
}

TEST_F(EmblemImageTest, AlternateUndoFlipsTheSetAnywhere) {
    emblem_editor.alt_mode = EMBLEM_ALT_UNDO;
    Frame(30, 380, kAltPress);
    EXPECT_EQ(emblem_editor.current_set, 1);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{1});
    Frame(100, 100, kAltPress);
    EXPECT_EQ(emblem_editor.current_set, 0);
}

// ---- whole-layer operations and undo -------------------------------------------------------------------------------

TEST_F(EmblemImageTest, RotateMirrorAndFlip) {
    kvtest::Rng rng{7};
    Layer front = RandomLayer(rng, 16);
    SetPx(front.data(), 0, 0, 1);
    SetPx(front.data(), 5, 2, 2);
    Layers(front, Layer(EMBLEM_PIXEL_BYTES, 0));
    emblem_rotate();
    EXPECT_EQ(Px(Front(), 63, 0), 1);
    EXPECT_EQ(Px(Front(), 61, 5), 2);
    for (int i = 0; i < 3; ++i) emblem_rotate();
    EXPECT_EQ(Copy(Front()), front);
    emblem_mirror();
    EXPECT_EQ(Px(Front(), 63, 0), 1);
    EXPECT_EQ(Px(Front(), 58, 2), 2);
    emblem_mirror();
    EXPECT_EQ(Copy(Front()), front);
    emblem_flip();
    EXPECT_EQ(Px(Front(), 0, 63), 1);
    EXPECT_EQ(Px(Front(), 5, 61), 2);
    emblem_flip();
    EXPECT_EQ(Copy(Front()), front);
    EXPECT_EQ(Sounds(), std::vector<int32_t>(8, 1));
    EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0));
    // On the back layer the front stays.
    emblem_editor.edit_layer = EMBLEM_BACK;
    Layers(front, front);
    emblem_flip();
    EXPECT_EQ(Copy(Front()), front);
    EXPECT_EQ(Px(Back(), 0, 63), 1);
}

TEST_F(EmblemImageTest, UndoRestoresAndANewEditDropsTheRedo) {
    Layers(Layer(EMBLEM_PIXEL_BYTES, 0), Layer(EMBLEM_PIXEL_BYTES, 0));
    const Layer blank(EMBLEM_PIXEL_BYTES, 0);
    emblem_editor.paint_colour = 3;
    Stroke({{1, 1}, {5, 1}});
    const Layer first = Copy(Front());
    ASSERT_NE(first, blank);
    emblem_undo();
    EXPECT_EQ(Copy(Front()), blank);
    emblem_undo();
    EXPECT_EQ(Copy(Front()), first);
    emblem_undo();
    emblem_editor.paint_colour = 9;
    Stroke({{1, 10}, {1, 20}});
    const Layer second = Copy(Front());
    emblem_undo();
    EXPECT_EQ(Copy(Front()), blank);
    emblem_undo();
    EXPECT_EQ(Copy(Front()), second);
    EXPECT_EQ(Px(second.data(), 1, 1), 0);
}

TEST_F(EmblemImageTest, ClearingAnEmptyLayerOnlyRefuses) {
    Layers(Layer(EMBLEM_PIXEL_BYTES, 0), Layer(EMBLEM_PIXEL_BYTES, 0x21));
    emblem_clear();
    EXPECT_EQ(Sounds(), std::vector<int32_t>{4});
    EXPECT_EQ(emblem_editor.modified, 0);
    EXPECT_TRUE(emblem_layer_empty());
    emblem_editor.edit_layer = EMBLEM_BACK;
    EXPECT_FALSE(emblem_layer_empty());
    kvmode::ClearLog();
    emblem_clear();
    EXPECT_EQ(Sounds(), std::vector<int32_t>{1});
    EXPECT_EQ(emblem_editor.modified, 1);
    EXPECT_TRUE(emblem_layer_empty());
    emblem_undo();
    EXPECT_EQ(Copy(Back()), Layer(EMBLEM_PIXEL_BYTES, 0x21));
    // One pixel set in the last byte's high nibble is not empty.
    emblem_undo();
    SetPx(Back(), 63, 63, 1);
    EXPECT_FALSE(emblem_layer_empty());
}

TEST_F(EmblemImageTest, MergeAndSwap) {
    Layer front(EMBLEM_PIXEL_BYTES, 0), back(EMBLEM_PIXEL_BYTES, 0x22);
    SetPx(front.data(), 0, 0, 5);
    SetPx(front.data(), 1, 0, 6);
    SetPx(front.data(), 3, 0, 15);
    Layers(front, back);
    EmblemRecord *front_record = emblem_role(0, EMBLEM_FRONT), *back_record = emblem_role(0, EMBLEM_BACK);
    emblem_swap();
    EXPECT_EQ(emblem_role(0, EMBLEM_FRONT), back_record);
    EXPECT_EQ(emblem_role(0, EMBLEM_BACK), front_record);
    EXPECT_EQ(Copy(Front()), back);
    emblem_undo();
    EXPECT_EQ(Copy(Front()), front);
    EXPECT_EQ(Copy(Back()), back);
    emblem_merge();
    EXPECT_EQ(Copy(Front()), front);
    EXPECT_EQ(Back()[0], 0x65);
    EXPECT_EQ(Back()[1], 0xF2);
    EXPECT_EQ(Back()[2], 0x22);
    EXPECT_EQ(Sounds(), std::vector<int32_t>({1, 1, 1}));
    EXPECT_EQ(emblem_editor.modified, 1);
}

// ---- custom emblem and upload --------------------------------------------------------------------------------------

TEST_F(EmblemImageTest, CustomEmblemIsTheComposedPictureWithItsHeader) {
    Layer front(EMBLEM_PIXEL_BYTES, 0), back(EMBLEM_PIXEL_BYTES, 0x33);
    SetPx(front.data(), 10, 10, 9);
    SetPx(front.data(), 11, 10, 1);
    Layers(front, back);
    uint16_t *colours = emblem_role(emblem_editor.current_set, EMBLEM_FRONT)->colours;
    for (int i = 0; i < 16; ++i) colours[i] = (uint16_t)(i * 0x0842);  // colour 0 black, no mask bits
    emblem_role(emblem_editor.current_set, EMBLEM_BACK)->id = 0xDEAD;
    emblem_upload_views();
    emblem_build_custom();
    const EmblemRecord &c = CustomEmblemBuffers[0];
    EXPECT_EQ(c.id, 0x10u);
    EXPECT_EQ(c.flags, 8u);
    EXPECT_EQ(c.clut_bytes, 44u);
    EXPECT_EQ(c.clut_x, 640);
    EXPECT_EQ(c.clut_y, 64);
    EXPECT_EQ(c.clut_width, 16);
    EXPECT_EQ(c.clut_height, 1);
    EXPECT_EQ(c.pixel_bytes, 2060u);
    EXPECT_EQ(c.x, 640);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.width, 16);
    EXPECT_EQ(c.height, 64);
    EXPECT_EQ(c.colours[0], 0x0000);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(c.colours[i], 0x8000 | (i * 0x0842)) << i;
    EXPECT_EQ(c.pixels[10 * 32 + 5], 0x19);
    EXPECT_EQ(c.pixels[0], 0x33);
    EXPECT_EQ(Px(c.pixels, 12, 10), 3);
    // The editor's own layers stay as they were.
    EXPECT_EQ(Copy(Back()), back);
}

TEST_F(EmblemImageTest, UploadPutsTheFivePicturesInVram) {
    kvtest::Rng rng{3};
    const Layer back = RandomLayer(rng, 16), front = RandomLayer(rng, 16);
    Layers(front, back);
    emblem_editor.tool = EMBLEM_TOOL_LINE;
    Frame(ScreenX(0), ScreenY(7), kPress);
    Frame(ScreenX(63), ScreenY(7), kHeld);
    uint16_t *colours = emblem_role(emblem_editor.current_set, EMBLEM_FRONT)->colours;
    for (int i = 0; i < 16; ++i) colours[i] = (uint16_t)(0x1111 * i + 0x7001);
    emblem_editor.palette_phase = 0;
    emblem_upload_views();
    std::vector<uint16_t> table(16);
    for (int i = 0; i < 16; ++i) table[i] = (uint16_t)(i == 0 ? 0 : (0x1111 * i + 0x7001) | 0x8000);
    EXPECT_EQ(Vram(803, 2, 16, 64), Words(emblem_editor.images->overlay, EMBLEM_PIXEL_BYTES));
    EXPECT_EQ(Vram(803, 2 + 7, 16, 1), std::vector<uint16_t>(16, 0x1111));  // the line in colour 1
    EXPECT_EQ(Vram(786, 2, 16, 64), Words(Front(), EMBLEM_PIXEL_BYTES));
    EXPECT_EQ(Vram(769, 2, 16, 64), Words(Back(), EMBLEM_PIXEL_BYTES));
    EXPECT_EQ(Vram(768, 66, 16, 1), table);
    std::vector<uint16_t> shown = table;
    shown[0] = 0x8000 | 4 | 4 << 5 | 5 << 10;
    EXPECT_EQ(Vram(784, 66, 16, 1), shown);
    EXPECT_EQ(Words((const uint8_t *)emblem_role(emblem_editor.current_set, EMBLEM_BACK)->colours, 32), table);
    // The other set's display palette after an undo.
    emblem_undo();
    emblem_upload_views();
    EXPECT_EQ(Vram(784, 66, 16, 1)[1], emblem_editor.images->display_palettes[1][1]);
    EXPECT_EQ(Vram(786, 2, 16, 64), Words(Front(1), EMBLEM_PIXEL_BYTES));
}

TEST_F(EmblemImageTest, DisplayPaletteColourZeroCyclesEvery128Frames) {
    emblem_editor.palette_phase = 0;
    std::vector<uint16_t> seen;
    for (int frame = 0; frame <= 128; ++frame) {
        emblem_upload_views();
        seen.push_back(emblem_editor.images->display_palettes[0][0]);
    }
    // (r, g, b) by hand from sine values at t = 32 x frame, t + 85, t + 170.
    const struct {
        int frame, r, g, b;
    } keys[] = {{0, 4, 4, 5}, {32, 8, 7, 7}, {64, 4, 3, 3}, {96, 0, 0, 0}, {128, 4, 4, 5}};
    for (const auto &k : keys)
        EXPECT_EQ(seen[k.frame], 0x8000 | k.r | k.g << 5 | k.b << 10) << "frame " << k.frame;
    for (int frame = 0; frame < 128; ++frame) {
        const uint16_t c = seen[frame];
        ASSERT_TRUE((c & 0x8000) && (c & 31) <= 8 && (c >> 5 & 31) <= 8 && (c >> 10 & 31) <= 8) << frame;
    }
}

} // namespace
