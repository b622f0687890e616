// The menu frame as the screens see it: the background colour's blend and
// rectangle, the header's bands and title, the button guide by layout and
// controller, the backdrop's script with its four kinds and the chaining of
// its ordering table behind the menus, and the small shared routines. Read
// through the ordering-table reader on fresh tables of the current half.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/pack_file.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/render3d/view_record.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game_harness.h"
#include "ot_reader.h"

namespace {
std::vector<std::string> calls;
std::vector<int32_t> drawn_levels;  // the view's detail level as each 3D drawer ran
}

extern "C" {
void __wrap_SetDispMask(int32_t on) { calls.push_back("SetDispMask(" + std::to_string(on) + ")"); }
void __wrap_camera_update_matrix(void) { calls.push_back("camera_update_matrix"); }
void __wrap_setup_viewport(int32_t view) { calls.push_back("setup_viewport(" + std::to_string(view) + ")"); }
void __wrap_SetGeomScreen(int32_t h) { calls.push_back("SetGeomScreen(" + std::to_string(h) + ")"); }
void __wrap_SetGeomOffset(int32_t x, int32_t y) {
    calls.push_back("SetGeomOffset(" + std::to_string(x) + ", " + std::to_string(y) + ")");
}
void __wrap_draw_menu_model_scaled(void) {
    calls.push_back("draw_menu_model_scaled");
    drawn_levels.push_back(view_record.detail_level);
}
void __wrap_draw_menu_spinners(void) {
    calls.push_back("draw_menu_spinners");
    drawn_levels.push_back(view_record.detail_level);
}
void __wrap_draw_dot_logo(void) {
    calls.push_back("draw_dot_logo");
    drawn_levels.push_back(view_record.detail_level);
}
}

namespace {

constexpr int kSlots = OT_ENTRIES;

using kvgame::FreshTables;

uint32_t Xy(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }
uint32_t Rgb(int code, int r, int g, int b) { return (uint32_t)code << 24 | (uint32_t)b << 16 | (uint32_t)g << 8 | r; }

struct MenuFrameTest : ::testing::Test {
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    BackdropScript saved[2];
    void SetUp() override {
        calls.clear();
        region_id = 0;
        video_60hz = 0;
        menu_mode = 0;
        vsync_target = VSYNC_TARGET_MENU;
        memcpy(saved, menu_backdrop.scripts, sizeof saved);
        menu_backdrop.selector = 0;
        menu_backdrop.fade = 0;
        menu_backdrop.own_view = 0;
        pad_records[0].scheme = PAD_SCHEME_PAD;
        screen_transition = ScreenTransition{};
        clear_screen_state();
        set_menu_guide(0, 1, 1);
        FreshTables();
    }
    void TearDown() override {
        memcpy(menu_backdrop.scripts, saved, sizeof saved);
        region_id = 0;
    }
    // Starts script 0 on `rows` from before its first row.
    static void RunScript(const BackdropScriptRow *rows, int32_t count, int32_t duration = 1500) {
        BackdropScript &s = menu_backdrop.scripts[0];
        s.rows = rows;
        s.row_count = count;
        s.active = 1;
        s.duration = duration;
        s.row = -1;
        s.counter = 0;
        s.kind = -1;
    }
    // One frame of the backdrop on fresh tables.
    static int32_t Step() {
        FreshTables();
        return menu_backdrop_step();
    }
    // The background rectangles' words at entry 703 of table 0, in drawing
    // order.
    static std::vector<std::vector<uint32_t>> Background() {
        std::vector<std::vector<uint32_t>> out;
        for (const kvot::Packet &p : kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, MENU_BACKGROUND_SLOT))
            out.push_back(p.words);
        return out;
    }
    // The European screen's two halves in colour (r, g, b), the lower drawn
    // first.
    static std::vector<std::vector<uint32_t>> Halves(int r, int g, int b) {
        return {{Rgb(0x60, r, g, b), Xy(0, 256), Xy(320, 256)}, {Rgb(0x60, r, g, b), Xy(0, 0), Xy(320, 256)}};
    }
};

// ---- background colour ----

TEST_F(MenuFrameTest, TheBackgroundBlendsOverThirtyFramesAndTurnsTheDisplayOnOnce) {
    // Colour 0 (16, 32, 96) settled, then colour 1 (96, 24, 24) asked for.
    screen_transition.state = TRANSITION_DONE;
    struct Frame {
        int frame;                  // frames after the change (the change is frame 0)
        int r, g, b;
    } frames[] = {
        {0, 16, 32, 96},            // the old colour on the frame of the change
        {1, 16, 32, 96},            // c = 0
        {2, 18, 31, 93},            // c = 1: (96 + 16 x 29) / 30 ...
        {3, 21, 31, 91},            // c = 2
        {16, 56, 28, 60},           // c = 15
        {31, 96, 24, 24},           // c = 30: the new colour, settled
        {32, 96, 24, 24},
    };
    int frame = 0;
    for (const Frame &f : frames) {
        for (; frame <= f.frame; ++frame) {
            FreshTables();
            calls.clear();
            update_ui_frame(0x10086);
            if (frame == 3) EXPECT_EQ(calls, std::vector<std::string>{"SetDispMask(1)"}) << "at c = 2";
            else EXPECT_TRUE(calls.empty()) << frame;
        }
        SCOPED_TRACE("frame " + std::to_string(f.frame));
        EXPECT_EQ(Background(), Halves(f.r, f.g, f.b));
    }
    EXPECT_EQ(screen_transition.state, TRANSITION_DONE);
    EXPECT_EQ(cur_frame->draw_env.isbg, 0);

    // With the hold word set the display stays as it is through a blend.
    screen_transition.hold = 1;
    calls.clear();
    for (int i = 0; i < 32; ++i) update_ui_frame(0x10084);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFrameTest, AColourBitAlternatingEveryFrameRestartsTheBlendEveryFrame) {
    screen_transition.state = TRANSITION_DONE;
    for (int i = 0; i < 6; ++i) {
        const int b = (i + 1) & 1;
        FreshTables();
        update_ui_frame(0x10084 | b << 1);
        const uint8_t *old = menu_background_colours[b ^ 1];
        EXPECT_EQ(Background(), Halves(old[0], old[1], old[2])) << i;
        EXPECT_EQ(screen_transition.state, TRANSITION_BLENDING);
        EXPECT_EQ(screen_transition.counter, 0);
    }
}

TEST_F(MenuFrameTest, TheBackgroundRectangleFillsTheLayoutsScreen) {
    // 320 x 480 in one rectangle; 320 x 512 in two, since a rectangle keeps
    // only 9 bits of its height (512 would draw nothing).
    screen_transition.state = TRANSITION_DONE;
    region_id = 1;
    FreshTables();
    update_ui_frame(0x1000C);
    EXPECT_EQ(Background(), (std::vector<std::vector<uint32_t>>{{Rgb(0x60, 16, 32, 96), Xy(0, 0), Xy(320, 480)}}));
    region_id = 0;
    FreshTables();
    update_ui_frame(0x1000C);
    EXPECT_EQ(Background(), Halves(16, 32, 96));
}

// ---- the backdrop's table behind the menus ----

TEST_F(MenuFrameTest, ChosenModes6And8EndTheFrameBeforeTheBackdrop) {
    for (uint16_t mode : {0, 6, 7, 8}) {
        menu_mode = mode;
        FreshTables();
        set_menu_scene(0);
        second_ot_on = 1;   // as a race leaves it
        update_ui_frame(0x10085);
        const bool chained = (P_TAG *)NextPrim(&cur_frame->ot[0][702]) == &cur_frame->ot[1][OT_FIRST];
        EXPECT_EQ(chained, mode != 6 && mode != 8) << mode;
        // A chained table is drawn through table 0 only, never on its own as well.
        EXPECT_EQ(second_ot_on, chained ? 0u : 1u) << mode;
        EXPECT_EQ(menu_scene, mode != 6 && mode != 8 ? 1 : 0) << mode;
    }
}

TEST_F(MenuFrameTest, WithTheSceneOffNothingIsDrawnIntoTableOneYetItIsChained) {
    static const BackdropScriptRow rows[] = {{1, 0, 100, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 2);
    FreshTables();
    update_ui_frame(0x10084);   // scene bit 0
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.entries, 2 * kSlots) << "both tables walked";
    for (const kvot::Packet &p : walk.packets) EXPECT_EQ(p.table, 0);
    EXPECT_TRUE(calls.empty());
}

// The car showcase splices table 1, with its car, into table 0 at the car's
// depth before its frame ends in the menu frame: the table is drawn there,
// once, and the frame's chain still ends.
TEST_F(MenuFrameTest, ATableSplicedIntoTableZeroIsNotChainedAgain) {
    static const BackdropScriptRow rows[] = {{1, 0, 100, 0}, {-1, 0, 0, 0}};
    constexpr int kSplicedAt = 120;
    RunScript(rows, 2);
    FreshTables();
    P_TAG *const ot0 = cur_frame->ot[0], *const ot1 = cur_frame->ot[1];
    uint8_t *const car = prim_cursor;
    prim_cursor = (uint8_t *)add_tile(&ot1[5], prim_cursor, 10, 20, 30, 40, 1, 2, 3);
    uint8_t *const front = prim_cursor;
    prim_cursor = (uint8_t *)add_tile(&ot0[kSplicedAt - 1], prim_cursor, 50, 60, 70, 80, 4, 5, 6);
    uint8_t *const back = prim_cursor;
    prim_cursor = (uint8_t *)add_tile(&ot0[kSplicedAt + 1], prim_cursor, 90, 100, 110, 120, 7, 8, 9);
    // Spliced as the showcase splices it: entry 0 of table 1 takes the
    // entry's old head, the entry points at entry 703 of table 1.
    ot1[0].next = ot0[kSplicedAt].next;
    ot0[kSplicedAt].next = (uint64_t)(uintptr_t)&ot1[OT_FIRST];
    update_ui_frame(0x10028);   // the showcase's frame, scene off
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.entries, 2 * kSlots) << "each table's entries walked once";
    EXPECT_TRUE(kvot::InEntry(walk, car, 1, 5));
    EXPECT_TRUE(kvot::DrawnBefore(walk, back, car)) << "the car over what stands behind it";
    EXPECT_TRUE(kvot::DrawnBefore(walk, car, front)) << "and under what stands before it";
    EXPECT_EQ(second_ot_on, 0u) << "table 1 is drawn through table 0 only";
}

TEST_F(MenuFrameTest, TheBackdropSpriteIsDrawnAfterTheBackgroundAndBeforeTheMenus) {
    static const BackdropScriptRow rows[] = {{1, 0, 100, 0}, {-1, 0, 0, 0}};
    for (int fade : {0, 1}) {
        SCOPED_TRACE("fade " + std::to_string(fade));
        RunScript(rows, 2);
        menu_backdrop.fade = fade;
        FreshTables();
        update_ui_frame(0x10085);   // the first row starts: image 1 of set 0
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        ASSERT_TRUE(walk.error.empty()) << walk.error;
        ASSERT_GE(walk.packets.size(), 6u);
        for (size_t i : {0, 1}) {
            EXPECT_EQ(walk.packets[i].table, 0);
            EXPECT_EQ(walk.packets[i].entry, 703) << "the background's halves first";
        }
        // Then table 1: the page of image 1 (page 8), the sprite at (96, 160), 128 x 96 from (0, 0).
        EXPECT_EQ(walk.packets[2].table, 1);
        EXPECT_EQ(walk.packets[2].words, std::vector<uint32_t>{0xE1000208});
        EXPECT_EQ(walk.packets[3].words,
                  (std::vector<uint32_t>{Rgb(0x64, 128, 128, 128), Xy(96, 160), 0x78200000u, Xy(128, 96)}));
        size_t next = 4;
        if (fade) {
            // The dimming: a draw mode with blend 0 (half and half), then a black
            // half-transparent 320 x 240.
            EXPECT_EQ(walk.packets[4].words.at(0), 0xE1000200u);
            EXPECT_EQ(walk.packets[5].words, (std::vector<uint32_t>{Rgb(0x62, 0, 0, 0), Xy(0, 0), Xy(320, 240)}));
            next = 6;
        }
        ASSERT_GT(walk.packets.size(), next);
        EXPECT_EQ(walk.packets[next].table, 0);
        EXPECT_EQ(walk.packets[next].entry, MENU_FRAME_SLOT) << "then the menus";
    }
}

TEST_F(MenuFrameTest, TheSceneDrawsThroughTheTallViewWithEachKindsDrawer) {
    static const BackdropScriptRow rows[] = {{0, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 2, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 4);
    common_record.backdrop_lights.height = 440;
    set_menu_scene(1);
    view_record.detail_level = 3;
    drawn_levels.clear();
    const char *drawers[] = {"draw_menu_model_scaled", "draw_menu_spinners", "draw_dot_logo"};
    for (const char *drawer : drawers) {
        for (int f = 0; f < 2; ++f) {
            calls.clear();
            Step();
            EXPECT_EQ(calls, (std::vector<std::string>{"camera_update_matrix", "SetGeomScreen(440)", "setup_viewport(6)",
                                                       "SetGeomOffset(160, 232)", drawer}));
        }
    }
    EXPECT_EQ(drawn_levels, std::vector<int32_t>(6, 5)) << "every kind draws at detail level 5";
    EXPECT_EQ(menu_backdrop.scene_object[3], 4096) << "the objects' scale doubled";
    EXPECT_EQ(menu_backdrop.scene_object[5], 4096);
    menu_backdrop.own_view = 1;
    calls.clear();
    view_record.detail_level = 6;
    drawn_levels.clear();
    Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"camera_update_matrix", "SetGeomScreen(440)", "draw_menu_model_scaled"}));
    EXPECT_EQ(drawn_levels, std::vector<int32_t>{5}) << "a scene with its own view as well";
    EXPECT_EQ(view_record.position.x, common_record.backdrop_mode.current[0]);
    EXPECT_EQ(view_record.position.z, common_record.backdrop_mode.current[2]);
    // With the scene off the level is left alone.
    set_menu_scene(0);
    view_record.detail_level = 6;
    Step();
    EXPECT_EQ(view_record.detail_level, 6);
}

// ---- the script ----

TEST_F(MenuFrameTest, RowsChangeOnTheirExactFramesAndANegativeKindGoesBackToRowZero) {
    static const BackdropScriptRow rows[] = {{2, 0, 3, 0}, {3, 1, 2, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 3);
    // Frame 1 takes row 0; it runs 3 frames, row 1 runs 2, then row 0 again.
    const int expected_rows[] = {0, 0, 0, 1, 1, 0, 0, 0, 1};
    const int expected_kinds[] = {2, 2, 2, 3, 3, 2, 2, 2, 3};
    for (int f = 0; f < 9; ++f) {
        EXPECT_EQ(Step(), expected_kinds[f]) << "frame " << f + 1;
        EXPECT_EQ(menu_backdrop.scripts[0].row, expected_rows[f]) << "frame " << f + 1;
    }
    // While the script is not active its rows stand.
    menu_backdrop.scripts[0].active = 0;
    for (int f = 0; f < 5; ++f) Step();
    EXPECT_EQ(menu_backdrop.scripts[0].row, 1);
}

TEST_F(MenuFrameTest, AScriptWhoseFirstRowEndsItLoopsOnRowZero) {
    static const BackdropScriptRow rows[] = {{-1, 0, 5, 0}, {2, 0, 3, 0}};
    RunScript(rows, 2);
    for (int f = 0; f < 12; ++f) {
        EXPECT_EQ(Step(), -1);
        EXPECT_EQ(menu_backdrop.scripts[0].row, 0);
    }
}

TEST_F(MenuFrameTest, TheGameScriptRunsItsEightRowsThenStartsOver) {
    RunScript(backdrop_script, BACKDROP_SCRIPT_TABLE_ROWS);
    // Rows of 16, 8, 5, 3, 16, 8, 8 and 16 frames: 80 frames, then row 0 again.
    int frame = 0;
    for (; frame < 80; ++frame) Step();
    EXPECT_EQ(menu_backdrop.scripts[0].row, 7);
    Step();
    EXPECT_EQ(menu_backdrop.scripts[0].row, 0);
    EXPECT_EQ(menu_backdrop.scripts[0].kind, 2);
}

TEST_F(MenuFrameTest, RowNumbersOutsideTheirTablesEndTheStep) {
    static const BackdropScriptRow rows[] = {{0, 8, 2, 0}, {2, 4, 2, 0}, {3, -1, 2, 0}, {1, 9, 2, 0}, {5, 0, 2, 0}};
    RunScript(rows, 5);
    set_menu_scene(1);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Step(), -1) << row;
        calls.clear();
        Step();
        // Nothing is drawn; an image set outside the table shows no image.
        EXPECT_EQ(calls.back(), "SetGeomOffset(160, 232)") << row;
    }
    EXPECT_EQ(common_record.backdrop_path.image, 0);
}

// ---- kind 0: the camera ----

TEST_F(MenuFrameTest, TheCameraTravelsItsLegsInHundredthsClampedAtTheKeys) {
    // Row 0 of the first table: keys (-1200, -320, -2400), (1200, -360, -2400), (0, -480, -3000).
    static const BackdropScriptRow rows[] = {{0, 0, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 2, 1500);
    Step();   // starts the leg to key 1
    const BackdropModeState &m = common_record.backdrop_mode;
    // Speed 2: divisor (3000 - 300) x 2 = 5400; 3000 / 50 - 3 = 57 frames a leg.
    EXPECT_EQ(m.delta[0], 4444);          // 240000 x 100 / 5400
    EXPECT_EQ(m.delta[1], -74);           // -4000 x 100 / 5400
    EXPECT_EQ(m.delta[2], 0);
    EXPECT_EQ(m.leg_frames, 57);
    Step();
    EXPECT_EQ(m.point[0], -115556);
    EXPECT_EQ(m.current[0], -1155);
    for (int f = 1; f < 54; ++f) Step();
    EXPECT_EQ(m.point[0], 119976);
    EXPECT_EQ(m.point[1], -35996);
    Step();
    EXPECT_EQ(m.point[0], 120000) << "clamped at the key";
    EXPECT_EQ(m.point[1], -36000);
    EXPECT_EQ(m.current[1], -360);
    Step();
    Step();
    EXPECT_EQ(m.leg_frames, 0);
    Step();   // the leg to key 2: (0 - 1200) x 10000 / 5400, (-480 + 360) x 10000 / 5400, -600 x 10000 / 5400
    EXPECT_EQ(m.key, 2);
    EXPECT_EQ(m.delta[0], -2222);
    EXPECT_EQ(m.delta[1], -222);
    EXPECT_EQ(m.delta[2], -1111);
    EXPECT_EQ(m.leg_frames, 56);
    for (int f = 0; f < 57; ++f) Step();
    EXPECT_EQ(m.key, 0) << "after the third key the first";

    // At 384 scan lines the speed is 1: divisor 2700, 30 - 2 = 28 frames.
    vsync_target = VSYNC_TARGET_RACE;
    RunScript(rows, 2, 1500);
    Step();
    EXPECT_EQ(m.delta[0], 8888);
    EXPECT_EQ(m.leg_frames, 28);
}

TEST_F(MenuFrameTest, TheSecondTableSwingsUnclampedAndAShortDurationJumpsToTheKey) {
    // Row 4 = the second table's row 0: keys (0, -300, -2600) and (0, -300, -2000).
    static const BackdropScriptRow rows[] = {{0, 4, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 2, 200);
    Step();
    const BackdropModeState &m = common_record.backdrop_mode;
    // Divisor (400 - 300) x 2 = 200: 60000 x 100 / 200 = 30000 a frame; 400 / 50 - 3 = 5 frames.
    EXPECT_EQ(m.table, 1);
    EXPECT_EQ(m.delta[2], 30000);
    EXPECT_EQ(m.leg_frames, 5);
    for (int f = 0; f < 5; ++f) Step();
    EXPECT_EQ(m.point[2], -260000 + 5 * 30000) << "past the key: not clamped";
    Step();   // back towards key 0
    EXPECT_EQ(m.key, 0);

    // A base duration of 150 leaves no divisor: the point stands on the key at once.
    RunScript(rows, 2, 150);
    Step();
    EXPECT_EQ(m.point[2], -200000);
    EXPECT_EQ(m.delta[2], 0);
    EXPECT_EQ(m.leg_frames, 3) << "300 / 50 - 3";
    for (int f = 0; f < 3; ++f) Step();
    EXPECT_EQ(m.point[2], -200000);
    Step();
    EXPECT_EQ(m.key, 0);
    EXPECT_EQ(m.point[2], -260000);
}

// ---- kind 1: the images ----

TEST_F(MenuFrameTest, TheImageSetsShowTheirImagesForTheirHoldTimes) {
    // Duration 1500 at speed 2: images held (30 x 2 / 3) - 3 = 17 frames, the pause 15 - 3 = 12 a state.
    struct Case {
        int32_t set;
        int32_t images[3];
    } cases[] = {{0, {1, 2, 4}}, {1, {2, 4, 5}}};
    for (const Case &c : cases) {
        SCOPED_TRACE("set " + std::to_string(c.set));
        const BackdropScriptRow rows[] = {{1, (int16_t)c.set, 1000, 0}, {-1, 0, 0, 0}};
        RunScript(rows, 2, 1500);
        std::vector<int32_t> shown;
        for (int f = 0; f < 17 * 3 + 12 * 2 + 1; ++f) {
            Step();
            shown.push_back(common_record.backdrop_path.image);
        }
        std::vector<int32_t> expected;
        for (int k = 0; k < 3; ++k) expected.insert(expected.end(), 17, c.images[k]);
        expected.insert(expected.end(), 24, 0);
        expected.push_back(c.images[0]);
        EXPECT_EQ(shown, expected);
    }
    // The third set blinks image 3 every 17 frames while the script runs.
    static const BackdropScriptRow blink[] = {{1, 2, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(blink, 2, 1500);
    std::vector<int32_t> shown;
    for (int f = 0; f < 35; ++f) {
        Step();
        shown.push_back(common_record.backdrop_path.image);
    }
    std::vector<int32_t> expected(17, 3);
    expected.insert(expected.end(), 17, 0);
    expected.push_back(3);
    EXPECT_EQ(shown, expected);
}

TEST_F(MenuFrameTest, DrawMenuSpriteDrawsImageNMinusOneOnly) {
    for (int32_t n : {-1, 0, 6}) {
        FreshTables();
        draw_menu_sprite(n);
        EXPECT_EQ(prim_cursor, cur_frame->prim_area) << n;
    }
    FreshTables();
    draw_menu_sprite(5);
    const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(*cur_frame, 1), 1, MENU_SPRITE_SLOT);
    ASSERT_EQ(at.size(), 2u);
    // Image 5: (96, 200), 128 x 64 from (0, 192).
    EXPECT_EQ(at[1].words, (std::vector<uint32_t>{Rgb(0x64, 128, 128, 128), Xy(96, 200), 0x7820C000u, Xy(128, 64)}));
}

// ---- kind 2: the timeline ----

TEST_F(MenuFrameTest, TheTimelinesFiguresScrollUntilTheyPassTheirStop) {
    // Timeline 0: {0, 60 frames, speed 2}, {12, 60, 2}, end.
    static const BackdropScriptRow rows[] = {{2, 0, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 2, 1500);
    Step();
    const BackdropTimeline &t = common_record.backdrop_timeline;
    // (2 x 1500) / 50 = 60: -6400 / 60 = -106 a frame.
    EXPECT_EQ(t.figures[0].speed, -106);
    EXPECT_EQ(t.figures[0].counter, 0);
    for (int f = 0; f < 22; ++f) Step();
    EXPECT_EQ(t.figures[0].depth, -2332);
    Step();
    EXPECT_EQ(t.figures[0].depth, -2438) << "below -2399: it stops";
    for (int f = 0; f < 10; ++f) Step();
    EXPECT_EQ(t.figures[0].depth, -2438);
    for (int f = 0; f < 27; ++f) Step();
    EXPECT_EQ(t.entry, 1) << "after 60 frames the second entry";
    EXPECT_EQ(t.figures[1].counter, 12);
    for (int f = 0; f < 60; ++f) Step();
    EXPECT_EQ(t.entry, 0) << "the end word starts the timeline over";

    // Timeline 3's entry of speed 1 at duration 40: 2 x 1 x 40 < 99, so -160.
    static const BackdropScriptRow slow[] = {{2, 3, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(slow, 2, 40);
    Step();
    EXPECT_EQ(t.figures[0].speed, -160);
    // And at 50: 2 x 50 = 100, so -6400 / (50 / 50).
    RunScript(slow, 2, 50);
    Step();
    EXPECT_EQ(t.figures[0].speed, -6400);
}

// ---- kind 3: the keyed path ----

TEST_F(MenuFrameTest, ThePathRunsItsFramesThenDriftsWithAShrinkingTurn) {
    // Path 0: (-2000, -400, -2000) angle 0 to (0, -400, 0) angle 2048, time 0x0106, drifting.
    static const BackdropScriptRow rows[] = {{3, 0, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(rows, 2, 1500);
    Step();
    const BackdropPathKeys &k = common_record.backdrop_keys;
    // The path's object is the dot logo: its coordinates turn the logo,
    // the state's scale (4096) sizes it, from the path's start on.
    const DotLogoObject &logo = common_record.dot_logo;
    auto logo_is = [&](int pitch, int yaw, int roll) {
        return logo.pitch == pitch && logo.yaw == yaw && logo.roll == roll && logo.scale == 4096;
    };
    EXPECT_EQ(k.frames, 45) << "(6 + 12) x 2 x 1500 / 1200";
    EXPECT_TRUE(logo_is(-2000, -400, -2000));
    for (int f = 0; f < 15; ++f) Step();
    EXPECT_EQ(k.position[0], -1334);
    EXPECT_EQ(k.position[2], -1334);
    EXPECT_EQ(k.angle, 682);
    EXPECT_TRUE(logo_is(-1334, -400, -1334));
    for (int f = 15; f < 45; ++f) Step();
    EXPECT_EQ(k.position[0], 0);
    EXPECT_EQ(k.angle, 2048);
    EXPECT_EQ(k.drift, 800);
    Step();
    EXPECT_EQ(k.angle, 2848);
    EXPECT_EQ(k.drift, 775);
    EXPECT_EQ(k.position[0], 16);
    EXPECT_EQ(k.position[1], -392);
    EXPECT_EQ(k.position[2], 8);
    EXPECT_TRUE(logo_is(16, -392, 8)) << "the drift turns the logo on";
    Step();
    EXPECT_EQ(k.angle, 3623);
    EXPECT_EQ(k.drift, 750);

    // Path 1 does not drift: it stays on its end.
    static const BackdropScriptRow still[] = {{3, 1, 1000, 0}, {-1, 0, 0, 0}};
    RunScript(still, 2, 1500);
    for (int f = 0; f < 70; ++f) Step();
    EXPECT_EQ(k.frames, 60) << "(0 + 24) x 2 x 1500 / 1200";
    EXPECT_EQ(k.position[0], 0);
    EXPECT_EQ(k.position[1], -300);
    EXPECT_EQ(k.angle, 3072);
}

// ---- the header ----

struct HeaderFrame {
    int16_t state, counter;
    int16_t header[4], guide[4];
};

HeaderFrame Header() {
    const MenuFrameState &s = menu_frame_state;
    return {s.state, s.counter, {s.header_area[0], s.header_area[1], s.header_area[2], s.header_area[3]},
            {s.guide_area[0], s.guide_area[1], s.guide_area[2], s.guide_area[3]}};
}

// The level of the title icon's sprite this frame (its colour byte).
int TitleLevel() {
    for (const kvot::Packet &p : kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, MENU_FRAME_SLOT)) {
        if (p.words.size() == 4 && p.words[1] == Xy(16, 36)) return (int)(p.words[0] & 0xFF);
    }
    return -1;
}

TEST_F(MenuFrameTest, TheBandsOpenInTheirStatesWithTheirFrameCounts) {
    // Closed until the transition is done.
    screen_transition.state = TRANSITION_BLENDING;
    draw_menu_frame(3);
    EXPECT_EQ(menu_frame_state.state, 0);
    EXPECT_EQ(Header().header[2], 0);
    screen_transition.state = TRANSITION_DONE;
    struct Frame {
        int call;                   // calls of draw_menu_frame before this one
        int16_t state, width, height, header_y, guide_y;
    } frames[] = {
        {0, 1, 0, 2, 56, 440},      // the transition is taken: closed this frame
        {1, 1, 0, 2, 56, 440},      // widening: t = 0
        {16, 1, 226, 2, 56, 440},   // t = 15: rsin(512) = 2896, x 320 / 4096
        {30, 2, 319, 2, 56, 440},   // t = 29: rsin(989) x 320 / 4096, then state 2
        {31, 2, 320, 2, 56, 440},   // opening: o = 0
        {41, 2, 320, 46, 34, 418},  // t = 10: o = 2896 x 32 / 4096 = 22
        {50, 3, 320, 64, 25, 409},  // t = 19: o = 31, then shown
        {51, 3, 320, 66, 24, 408},  // shown: o = 32
    };
    int done = 0;
    for (const Frame &f : frames) {
        for (; done <= f.call; ++done) {
            FreshTables();
            draw_menu_frame(3);
        }
        SCOPED_TRACE("call " + std::to_string(f.call));
        const HeaderFrame h = Header();
        EXPECT_EQ(h.state, f.state);
        EXPECT_EQ(h.header[2], f.width);
        EXPECT_EQ(h.header[0], 160 - f.width / 2);
        EXPECT_EQ(h.header[1], f.header_y);
        EXPECT_EQ(h.header[3], f.height);
        EXPECT_EQ(h.guide[1], f.guide_y);
        EXPECT_EQ(h.guide[3], f.height);
        EXPECT_EQ(TitleLevel(), 128);
    }
    // clear_screen_state starts the bands over; the colours stay as they are.
    clear_screen_state();
    EXPECT_EQ(menu_frame_state.state, 0);
    EXPECT_EQ(screen_transition.state, 0);
    EXPECT_EQ(menu_background_colours[1][0], 96);
}

TEST_F(MenuFrameTest, ANewScreenDuringTheFadeOutShowsOnlyOnceTheTransitionIsDone) {
    menu_frame_state.state = 3;
    menu_frame_state.shown_id = 3;
    screen_transition.state = TRANSITION_BLENDING;
    // The title fades out at 128 - 6.4 t, the new id held back until the blend ends.
    const int levels_out[] = {128, 121, 115, 108};
    for (int t = 0; t < 4; ++t) {
        FreshTables();
        draw_menu_frame(4);
        EXPECT_EQ(menu_frame_state.state, 4);
        EXPECT_EQ(TitleLevel(), levels_out[t]) << t;
        EXPECT_EQ(menu_frame_state.shown_id, 3);
    }
    for (int t = 4; t < 30; ++t) {
        FreshTables();
        draw_menu_frame(4);
    }
    EXPECT_EQ(menu_frame_state.state, 4) << "still waiting for the transition";
    EXPECT_EQ(TitleLevel(), 0);
    EXPECT_EQ(menu_frame_state.shown_id, 3);
    screen_transition.state = TRANSITION_DONE;
    screen_transition.current = 1;
    FreshTables();
    draw_menu_frame(4);
    EXPECT_EQ(menu_frame_state.state, 5);
    EXPECT_EQ(menu_frame_state.shown_id, 4);
    EXPECT_EQ(menu_frame_state.transition_bit, 1);
    const int levels_in[] = {0, 6, 12, 19};
    for (int t = 0; t < 4; ++t) {
        FreshTables();
        draw_menu_frame(4);
        EXPECT_EQ(TitleLevel(), levels_in[t]) << t;
    }
    for (int t = 4; t < 20; ++t) {
        FreshTables();
        draw_menu_frame(4);
    }
    EXPECT_EQ(menu_frame_state.state, 3);
    EXPECT_EQ(menu_frame_state.counter, 0);
}

TEST_F(MenuFrameTest, TheTitleShowsTheScreensPiecesOrTheDefaultAndThePageNumber) {
    menu_frame_state.state = 3;
    screen_transition.state = TRANSITION_DONE;
    struct Case {
        int32_t id;
        int page;
        std::vector<uint32_t> positions;   // the word sprites' x at y 36, in drawing order
    } cases[] = {
        {3, 0, {Xy(48, 36), Xy(82, 36)}},              // pieces 3 (32 wide) and 4
        {33, 0, {Xy(48, 36), Xy(98, 36), Xy(124, 36), Xy(182, 36)}},
        {200, 0, {Xy(48, 36)}},                        // no title: the default piece
        {3, 7, {Xy(48, 36), Xy(82, 36), Xy(132, 36), Xy(158, 36)}},   // label piece 20 (24 wide), digit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", page " + std::to_string(c.page));
        menu_frame_state.page = (uint8_t)c.page;
        FreshTables();
        draw_menu_frame(0x4000 | c.id);
        std::vector<uint32_t> positions;
        const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, MENU_FRAME_SLOT);
        for (const kvot::Packet &p : at) {
            if (p.words.size() == 4 && (p.words[1] >> 16) == 36 && (p.words[1] & 0xFFFF) >= 48) positions.push_back(p.words[1]);
        }
        std::reverse(positions.begin(), positions.end());   // drawn last-linked first
        EXPECT_EQ(positions, c.positions);
        if (c.page) {
            // The digit: u = 7 x 8.
            bool digit = false;
            for (const kvot::Packet &p : at) digit |= p.words.size() == 4 && p.words[1] == Xy(158, 36) && (p.words[2] & 0xFFFF) == (160u << 8 | 56u);
            EXPECT_TRUE(digit);
        }
    }
}

// ---- the guide ----

TEST_F(MenuFrameTest, TheGuideItemsStandByLayoutControllerAndOptions) {
    menu_frame_state.state = 3;
    screen_transition.state = TRANSITION_DONE;
    struct Case {
        int32_t region, scheme, option1, option2;
        std::vector<std::vector<int>> items;   // x, y, u, width of each guide item sprite
    } cases[] = {
        {0, PAD_SCHEME_PAD, 1, 1, {{20, 446, 32, 96}, {128, 446, 160, 8}, {200, 446, 192, 8}, {138, 446, 128, 20}, {208, 446, 176, 30}}},
        {0, PAD_SCHEME_TWIRLON, 1, 1, {{20, 446, 32, 96}, {126, 446, 180, 8}, {196, 446, 212, 8}, {138, 446, 128, 20}, {208, 446, 176, 30}}},
        // A button that does nothing: its word narrowed away.
        {0, PAD_SCHEME_PAD, 0, 0, {{20, 446, 32, 96}, {128, 446, 160, 8}, {200, 446, 192, 8}, {138, 446, 128, 0}, {208, 446, 176, 0}}},
        {0, PAD_SCHEME_PAD, 1, 0, {{20, 446, 32, 96}, {128, 446, 160, 8}, {200, 446, 192, 8}, {138, 446, 128, 20}, {208, 446, 176, 0}}},
        {1, PAD_SCHEME_PAD, 1, 1, {{20, 418, 80, 56}, {82, 418, 136, 80}, {20, 438, 32, 96}, {128, 438, 160, 8}, {200, 438, 192, 8}, {138, 438, 128, 20}, {208, 438, 176, 30}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("region " + std::to_string(c.region) + ", scheme " + std::to_string(c.scheme) + ", options " +
                     std::to_string(c.option1) + std::to_string(c.option2));
        region_id = c.region;
        pad_records[0].scheme = c.scheme;
        set_menu_guide(2, c.option1, c.option2);
        FreshTables();
        draw_menu_frame(3);
        std::vector<std::vector<int>> items;
        int underlines = 0;
        bool marker = false, icon = false;
        const int row = c.region == 1 ? 438 : 446;
        for (const kvot::Packet &p : kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, MENU_FRAME_SLOT)) {
            const int x = (int16_t)(p.words.size() > 1 ? p.words[1] & 0xFFFF : 0), y = p.words.size() > 1 ? (int)(p.words[1] >> 16) : 0;
            if (p.words.size() == 4 && (p.words[0] >> 24) == 0x64 && y >= 418 && x < 260) {
                items.push_back({x, y, (int)(p.words[2] & 0xFF), (int)(p.words[3] & 0xFFFF)});
            }
            if (p.words.size() == 3 && p.words[0] == Rgb(0x60, 240, 122, 20)) marker = p.words[1] == Xy(266, row) && p.words[2] == Xy(1, 12);
            if (p.words.size() == 4 && p.words[1] == Xy(274, row)) icon = (p.words[2] & 0xFFFF) == (188u << 8 | 224u);
            if (p.words.size() == 8 && (p.words[1] >> 16) == (c.region == 1 ? 446u : 454u)) ++underlines;
        }
        std::reverse(items.begin(), items.end());   // drawn last-linked first
        EXPECT_EQ(items, c.items);
        EXPECT_TRUE(marker);
        EXPECT_TRUE(icon) << "icon variant 2";
        EXPECT_EQ(underlines, (c.option1 != 1) + (c.option2 != 1));
    }
}

TEST_F(MenuFrameTest, TheMarkerAndIconWaitForTheTransition) {
    screen_transition.state = TRANSITION_BLENDING;
    draw_menu_frame(3);
    for (const kvot::Packet &p : kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, MENU_FRAME_SLOT)) {
        EXPECT_NE(p.words.at(0), Rgb(0x60, 240, 122, 20));
    }
}

// ---- small routines ----

int32_t g_status;
int32_t StatusComb(int32_t command, int32_t sub, int32_t argument) {
    calls.push_back("comb(" + std::to_string(command) + ", " + std::to_string(sub) + ", " + std::to_string(argument) + ")");
    return command == 0 ? g_status : 0;
}
int32_t NoOpen(const char *, int32_t) { return -1; }
int32_t NoRead(int32_t, void *, int32_t) { return 0; }
int32_t NoWrite(int32_t, const void *, int32_t) { return 0; }
int32_t NoClose(int32_t) { return 0; }
SioTimeoutCallback NoCheck(SioTimeoutCallback) { return nullptr; }
const LinkPortOps kStatusPort = {StatusComb, NoOpen, NoRead, NoWrite, NoClose, NoCheck, nullptr};

TEST_F(MenuFrameTest, SmallRoutines) {
    // The link words through a scripted port.
    link_set_port(&kStatusPort);
    for (int32_t status : {0x80, 0x180, 0x7F, 0}) {
        g_status = status;
        EXPECT_EQ(link_cable_present(), (status & 0x80) ? 1 : 0) << status;
    }
    calls.clear();
    link_signal_on();
    EXPECT_EQ(calls, std::vector<std::string>{"comb(1, 1, 1)"});
    link_set_port(nullptr);

    // The idle states of the two pads.
    pad_records[0].idle_state = 2;
    pad_records[1].idle_state = 1;
    EXPECT_EQ(pad_idle_state(0), 2);
    EXPECT_EQ(pad_idle_state(1), 1);
    pad_records[0].idle_state = pad_records[1].idle_state = 0;

    // Rows up to t / 10 (50 Hz) or t / 12 (60 Hz); a negative time ends the rows.
    static const ValueKey rows[] = {{5, 0}, {6, 3}, {7, 5}, {8, 9}, {9, -1}};
    struct Count {
        int32_t hz60, t, n;
    } counts[] = {{0, 0, 1}, {0, 29, 1}, {0, 30, 2}, {0, 50, 3}, {0, 90, 4}, {0, 5000, 4},
                  {1, 35, 1}, {1, 36, 2}, {1, 60, 3}, {1, 108, 4}, {0, -10, 0}};
    for (const Count &c : counts) {
        video_60hz = c.hz60;
        EXPECT_EQ(count_rows_below(rows, c.t), c.n) << c.hz60 << " " << c.t;
    }
    video_60hz = 0;

    // The shared fade and the transition's hold word.
    screen_fade = 5;
    screen_transition.hold = 3;
    screen_transition.state = TRANSITION_DONE;
    reset_screen_fade();
    EXPECT_EQ(screen_fade, -1);
    EXPECT_EQ(screen_transition.hold, 0);
    EXPECT_EQ(screen_transition.state, TRANSITION_DONE);

    // The loader starts over at its new target.
    uint8_t target[4];
    loader_step = 7;
    set_load_target(target);
    EXPECT_EQ(loader_step, 0);
    EXPECT_EQ(loader_ptr, target);

    // The guide's bytes and the scene flag.
    set_menu_guide(3, 0, 1);
    EXPECT_EQ(menu_guide.icon, 3);
    EXPECT_EQ(menu_guide.option1, 0);
    EXPECT_EQ(menu_guide.option2, 1);
    set_menu_scene(1);
    EXPECT_EQ(menu_scene, 1);
    set_menu_scene(0);
    EXPECT_EQ(menu_scene, 0);
}

} // namespace
