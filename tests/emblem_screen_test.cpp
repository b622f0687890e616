// The emblem editor's jobs and screen on the mode harness: the three set-up
// frames, the entrance's sliding panels, the editor's frame painting on the
// canvas with the pad, the canvas and preview quads read back from the
// ordering table at every zoom, the draw order of the groups, and the icons
// cut inside the icon sheet's page whatever their placeholder positions.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/garage/emblem_pointer.h"
#include "game/modes/garage/emblem_screen.h"
#include "game/modes/garage/garage_state.h"
#include "game/race/controls.h"
#include "game/ui/prim2d.h"
#include "mode_harness.h"
#include "ot_reader.h"
#include "sdk/libgpu.h"

// The 2D services the harness leaves out: the slot of ordering table 0, and
// a logged sprite with its own page that is also linked, as the real one.
extern "C" P_TAG *prim2d_slot(int32_t slot) { return ot_entry(cur_frame->ot[0], OT_ENTRIES, slot); }
extern "C" void *add_sprite_page(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u,
                                 int32_t v, int32_t page, int32_t clut, int32_t semi, int32_t brightness) {
    char line[160];
    snprintf(line, sizeof line, "add_sprite_page(%d, %d, %d, %d, %d, %d, %d, 0x%x, 0x%x)",
             (int)(entry - cur_frame->ot[0]), (int)x, (int)y, (int)w, (int)h, (int)u, (int)v, (unsigned)page,
             (unsigned)clut);
    kvmode::Log().push_back(line);
    return packet;
}

namespace {

EditorPointer &P = garage_state.pointer;
EmblemEditorState &E = garage_state.editor;

bool Logged(const std::string &entry) {
    const std::vector<std::string> &log = kvmode::Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

std::string Tile(int x, int y, int w, int h, int r, int g, int b) {
    char s[96];
    snprintf(s, sizeof s, "add_tile(%d, %d, %d, %d, %d, %d, %d)", x, y, w, h, r, g, b);
    return s;
}

// The textured quads of an entry in drawing order: x0, y0, x3, y3, u0, v0,
// u3, v3 and the CLUT's x.
struct Quad {
    int x0, y0, x1, y1, u0, v0, u1, v1, clut_x;
    bool operator==(const Quad &o) const {
        return memcmp(this, &o, sizeof o) == 0;
    }
};
std::vector<Quad> Quads(int entry) {
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    std::vector<Quad> out;
    for (const kvot::Packet &p : kvot::AtEntry(walk, 0, entry)) {
        if (p.words.size() != 9 || (p.words[0] >> 24) != 0x2D) continue;
        Quad q;
        q.x0 = (int16_t)(p.words[1] & 0xFFFF), q.y0 = (int16_t)(p.words[1] >> 16);
        q.u0 = p.words[2] & 0xFF, q.v0 = (p.words[2] >> 8) & 0xFF;
        q.clut_x = ((p.words[2] >> 16) & 0x3F) * 16;
        q.x1 = (int16_t)(p.words[7] & 0xFFFF), q.y1 = (int16_t)(p.words[7] >> 16);
        q.u1 = p.words[8] & 0xFF, q.v1 = (p.words[8] >> 8) & 0xFF;
        out.push_back(q);
    }
    return out;
}

class EmblemScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvmode::Reset();
        init_memory_pools();
        memset(&P, 0, sizeof P);
        kvmode::Job(0x0301, garage_paint_init);
        kvmode::Job(0x0304, garage_edit_enter);
        kvmode::Job(0x0305, garage_update_canvas);
        kvmode::Job(0x0127, [] {});
        kvmode::Enter(0x0301);
    }
    void ToEditor() {
        kvmode::Frames(3 + 28);
        ASSERT_EQ(job_mode, 3);
        ASSERT_EQ(job_state, 5);
    }
};

TEST_F(EmblemScreenTest, SetUpTakesThreeFramesThenTheEntrance) {
    P.pointer_x = 300;
    P.fade_count = 9;
    kvmode::Frames(2);
    EXPECT_EQ(job_state, 1);
    kvmode::Frames(1);
    EXPECT_EQ(job_mode, 3);
    EXPECT_EQ(job_state, 4);
    EXPECT_EQ(P.setup_step, 0);
    EXPECT_EQ(P.pointer_x, 47);
    EXPECT_EQ(P.pointer_y, 77);
    EXPECT_EQ(P.free_x, 47);
    EXPECT_EQ(std::vector<int16_t>(P.confine, P.confine + 4), (std::vector<int16_t>{13, 63, 294, 346}));
    EXPECT_EQ(P.button_flags, 0x30u);
    EXPECT_EQ(P.fade_count, -1);
    EXPECT_EQ(P.nav[EDITOR_NAV_L1], 1);
    EXPECT_TRUE(E.images != nullptr);
    EXPECT_EQ(E.modified, 0);
    EXPECT_TRUE(Logged("clear_screen_state"));
    EXPECT_TRUE(Logged("init_area_window(0, 12, 304, 296, 88, 0, 0x0)"));
    EXPECT_TRUE(Logged("init_widget(0, 140, 136, 68, 32, 0, 0, 1, 0, 104)"));
    EXPECT_TRUE(Logged("init_widget(1, 140, 176, 68, 32, 0, 0, 1, 0, 105)"));
    // The entrance: 28 frames, then the editor.
    kvmode::Frames(27);
    EXPECT_EQ(job_state, 4);
    kvmode::Frames(1);
    EXPECT_EQ(job_state, 5);
    EXPECT_EQ(P.entrance_frame, 28);
}

TEST_F(EmblemScreenTest, BackdropPanelsSlideIn) {
    struct Case {
        int frame;
        std::vector<std::string> tiles;   // drawn
        std::vector<std::string> absent;
    } cases[] = {
        {0, {}, {Tile(13, 413, 214, 348, 240, 122, 20)}},
        {6, {Tile(12, 411, 107, 2, 255, 255, 255), Tile(232, 411, 37, 2, 255, 255, 255)},
         {Tile(13, 413, 214, 348, 240, 122, 20)}},
        {12, {Tile(12, 411, 215, 2, 255, 255, 255), Tile(232, 411, 75, 2, 255, 255, 255)}, {}},
        {16, {Tile(13, 413, 214, 348, 240, 122, 20), Tile(227, 563, 45, 68, 240, 122, 20),
              Tile(233, 413, 74, 348, 74, 74, 74), Tile(12, 411, 216, 2, 255, 255, 255)}, {}},
        {22, {Tile(13, 238, 214, 348, 240, 122, 20), Tile(227, 388, 45, 68, 240, 122, 20),
              Tile(233, 238, 74, 348, 74, 74, 74)}, {}},
        {28, {Tile(13, 63, 214, 348, 240, 122, 20), Tile(227, 213, 45, 68, 240, 122, 20),
              Tile(233, 63, 74, 348, 74, 74, 74), Tile(12, 61, 216, 2, 255, 255, 255),
              Tile(12, 63, 1, 348, 255, 255, 255), Tile(227, 63, 1, 348, 255, 255, 255)}, {}},
    };
    for (const Case &c : cases) {
        kvmode::ClearLog();
        editor_draw_panels(c.frame);
        for (const std::string &t : c.tiles) EXPECT_TRUE(Logged(t)) << c.frame << " " << t;
        for (const std::string &t : c.absent) EXPECT_FALSE(Logged(t)) << c.frame << " " << t;
    }
    kvmode::ClearLog();
    editor_draw_panels(0);
    EXPECT_TRUE(kvmode::Calls("add_tile").empty()); // nothing has started at frame 0
    // The layer highlight drops 80 lines while the back layer is edited; a
    // dialog hides the panels.
    E.edit_layer = EMBLEM_BACK;
    kvmode::ClearLog();
    editor_draw_panels(28);
    EXPECT_TRUE(Logged(Tile(227, 293, 45, 68, 240, 122, 20)));
    E.edit_layer = EMBLEM_FRONT;
    P.dialog_flags = 1;
    kvmode::ClearLog();
    editor_draw_panels(28);
    EXPECT_TRUE(kvmode::Calls("add_tile").empty());
}

TEST_F(EmblemScreenTest, CanvasQuadsAtEveryZoom) {
    ToEditor();
    struct Case {
        int zoom, x, y, w, h, texels;
    } cases[] = {{2, 81, 69, 133, 265, 67}, {4, 80, 67, 137, 273, 35}, {8, 78, 63, 145, 289, 19},
                 {16, 74, 55, 161, 321, 11}};
    for (const Case &c : cases) {
        for (int layer : {EMBLEM_FRONT, EMBLEM_BACK}) {
            E.zoom = (uint8_t)c.zoom;
            E.edit_layer = (uint8_t)layer;
            E.scroll_x = (int16_t)(64 - 128 / c.zoom);
            E.scroll_y = 1;
            kvot::NewFrame();
            kvmode::ClearLog();
            editor_draw_canvas();
            const int sx = E.scroll_x, x1 = c.x + c.w - 1, y1 = c.y + c.h - 1, t = c.texels - 1;
            const Quad back = {c.x, c.y, x1, y1, sx + 3, 2, sx + 3 + t, 2 + t, 784};
            const Quad front = {c.x, c.y, x1, y1, sx + 71, 2, sx + 71 + t, 2 + t, 768};
            const Quad overlay = {c.x, c.y, x1, y1, sx + 139, 2, sx + 139 + t, 2 + t, 768};
            const std::vector<Quad> want = layer == EMBLEM_FRONT ? std::vector<Quad>{back, front, overlay}
                                                                 : std::vector<Quad>{back, overlay, front};
            EXPECT_EQ(Quads(128 + EMBLEM_OT_CANVAS), want) << c.zoom << " layer " << layer;
        }
    }
    // The brush outline: pen of size 2 at zoom 4 over brush (3, 5).
    E.zoom = 4;
    E.tool = EMBLEM_TOOL_PEN;
    E.brush_x = 3, E.brush_y = 5, E.brush_w = 2, E.brush_h = 2;
    P.pulse_green = 200;
    kvmode::ClearLog();
    editor_draw_canvas();
    EXPECT_TRUE(Logged(Tile(94, 111, 8, 2, 0, 200, 0)));   // top: 82 + 12, 71 + 40, 8 wide
    EXPECT_TRUE(Logged(Tile(101, 113, 1, 12, 0, 200, 0))); // right edge, 16 lines tall less the rims
    // The fill shows the cursor box; parked, no outline.
    E.tool = EMBLEM_TOOL_FILL;
    E.cursor_px = 7, E.cursor_py = 1;
    kvmode::ClearLog();
    editor_draw_canvas();
    EXPECT_TRUE(Logged(Tile(110, 79, 4, 2, 0, 200, 0)));
    P.editor_flags = EDITOR_PARKED;
    kvmode::ClearLog();
    editor_draw_canvas();
    EXPECT_FALSE(Logged(Tile(110, 79, 4, 2, 0, 200, 0)));
    EXPECT_TRUE(Logged(Tile(81, 69, 130, 2, 255, 255, 255)));
}

TEST_F(EmblemScreenTest, PreviewAndDrawOrder) {
    ToEditor();
    E.zoom = 8;
    E.scroll_x = 10, E.scroll_y = 20;
    P.pulse_green = 150;
    kvot::NewFrame();
    kvmode::ClearLog();
    editor_draw_preview();
    const std::vector<Quad> want = {{236, 69, 301, 200, 3, 1, 68, 66, 784}, {236, 69, 301, 200, 71, 1, 136, 66, 768}};
    EXPECT_EQ(Quads(128 + EMBLEM_OT_PREVIEW), want);
    EXPECT_TRUE(Logged(Tile(247, 111, 16, 2, 0, 150, 0))); // the view: 64 / 4 across at (237 + 10, 71 + 40)
    EXPECT_TRUE(Logged("add_area(0, 148, 237, 71, 64, 128)"));
    // One editor frame: the groups' entries from back to front.
    kvmode::ClearLog();
    kvmode::Frames(1);
    std::vector<int> entries;
    for (const std::string &call : kvmode::Calls("add_area(0, ")) entries.push_back(atoi(call.c_str() + 12));
    for (const std::string &call : kvmode::Calls("add_sprite_page(")) entries.push_back(atoi(call.c_str() + 16));
    EXPECT_NE(std::find(entries.begin(), entries.end(), 128 + EMBLEM_OT_CLIP), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), 128 + EMBLEM_OT_CANVAS), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), 128 + EMBLEM_OT_POINTER), entries.end());
    EXPECT_TRUE(Logged("add_area(0, 129, 0, 0, 320, 480)"));
    // The quads: preview's before the canvas's in the walk.
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    EXPECT_TRUE(walk.error.empty()) << walk.error;
    EXPECT_EQ(Quads(128 + EMBLEM_OT_PREVIEW).size(), 2u);
    EXPECT_EQ(Quads(128 + EMBLEM_OT_CANVAS).size(), 3u);
    EXPECT_GT(128 + EMBLEM_OT_PREVIEW, 128 + EMBLEM_OT_CANVAS);
    EXPECT_GT(128 + EMBLEM_OT_CANVAS, 128 + EMBLEM_OT_POINTER);
}

TEST_F(EmblemScreenTest, EditorFramePaintsWithThePad) {
    ToEditor();
    kvmode::Frames(1); // the buttons held since the set-up are let go
    const uint32_t time = E.edit_time;
    const int32_t screen_frame = ScreenFrame;
    P.free_x = 100, P.free_y = 100;
    kvmode::Press(0, PAD_CIRCLE);
    kvmode::Frames(1);
    EXPECT_EQ(E.edit_time, time + 1);
    EXPECT_EQ(ScreenFrame, screen_frame + 1);
    EXPECT_TRUE(P.button_flags & EDITOR_MAIN_PRESS);
    // Pixel (9, 7) of the front layer: (100 - 82) / 2, (100 - 71) / 4.
    const uint8_t *front = emblem_role(E.current_set, EMBLEM_FRONT)->pixels;
    EXPECT_EQ(front[7 * 32 + 4] >> 4, 1);
    EXPECT_TRUE(E.modified);
    // The pointer drawn at its place with icon 0's size; modal, not drawn.
    EXPECT_FALSE(kvmode::Calls("add_sprite_page(128, 100, 100, 8, 16,").empty());
    P.editor_flags = EDITOR_MODAL;
    kvmode::ClearLog();
    kvmode::Hold(0, PAD_RIGHT);
    kvmode::Frames(1);
    EXPECT_TRUE(kvmode::Calls("add_sprite_page(128,").empty()); // the panel's icons are drawn, the pointer not
    EXPECT_FALSE(kvmode::Calls("add_sprite_page(").empty());
    EXPECT_EQ(P.pointer_x, 100);
    // The pulsing green of the third frame: rsin(192) / 64 - 65, 1,189 / 64 - 65 = -47 as a byte.
    EXPECT_EQ(P.pulse_phase, 3 * 96);
    EXPECT_EQ(P.pulse_green, 209);
}

TEST_F(EmblemScreenTest, IconsStayInsideTheSheet) {
    ToEditor();
    for (int icon = -2; icon < EDITOR_ICONS + 2; ++icon) {
        kvmode::ClearLog();
        editor_draw_icon(icon, 10, 20);
        const std::vector<std::string> calls = kvmode::Calls("add_sprite_page(");
        if (icon < 0 || icon >= EDITOR_ICONS) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << icon;
        int entry, x, y, w, h, u, v;
        ASSERT_EQ(sscanf(calls[0].c_str(), "add_sprite_page(%d, %d, %d, %d, %d, %d, %d", &entry, &x, &y, &w, &h, &u, &v),
                  7);
        EXPECT_LE(u + w, 256) << icon;
        EXPECT_LE(v + h, 256) << icon;
        EXPECT_GE(entry, 128);
    }
    // Sizes the screen relies on.
    struct Case {
        int icon, w, h;
    } sizes[] = {{0, 8, 16}, {1, 8, 16}, {2, 56, 16}, {3, 56, 16}, {26, 20, 40}, {42, 32, 32}, {47, 6, 18},
                 {59, 4, 10}, {68, 4, 10}, {69, 12, 20}, {70, 11, 36}, {71, 4, 17}};
    for (const Case &c : sizes) {
        const EditorIcon &i = editor_icons[editor_icon_index[c.icon]];
        EXPECT_EQ(i.icon, c.icon);
        EXPECT_EQ(i.w, c.w) << c.icon;
        EXPECT_EQ(i.h, c.h) << c.icon;
    }
    // Button icons n and lit n + 1 on the CLUTs at (704, 148) and (720, 148).
    EXPECT_EQ(editor_icons[editor_icon_index[4]].clut, GetClut(704, 148));
    EXPECT_EQ(editor_icons[editor_icon_index[5]].clut, GetClut(720, 148));
}

} // namespace
