// The rear-view mirror on the real runtime: its start, its slide open and
// shut, when it is drawn, its border, its passes in the mirror view, and the
// main view's camera, viewport and widescreen margin kept. The passes are
// recorded through wraps.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"
#include "platform/sdl3_widescreen.h"

namespace {

// One recorded drawing call with the view state copied at that moment. The copy is needed because
// race_rear_mirror puts the main view's yaw, flag and camera back before it returns, so a test
// that looked afterwards could not see what a pass was drawn with.
struct Pass {
    std::string name;
    int32_t mirror_flag, yaw, top;
    MATRIX camera;
};
std::vector<Pass> g_passes;

void Note(const char *name) {
    g_passes.push_back({name, view_record.mirror_flag, view_record.position.yaw, view_record.viewport.top,
                        view_record.camera_matrix});
}

} // namespace

extern "C" {
// The linker's wrap option sends the game's calls here, and the real passes are not called on, so
// a pass leaves nothing but its note. An argument other than the expected one adds a question mark
// to the name, which makes the comparison of the pass list fail.
void __wrap_draw_course(int32_t view) { Note(view == 0 ? "backdrop" : "backdrop?"); }
void __wrap_render_mirror_course(void) { Note("course"); }
void __wrap_draw_track_objects(int32_t mode) { Note(mode == 2 ? "objects" : "objects?"); }
void __wrap_draw_cars(int32_t view) { Note(view == 1 ? "cars" : "cars?"); }
}

namespace {

class RearMirror : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    // Phase 2, mode 1 and no alternative view is the combination in which the mirror is drawn;
    // tests depart from it one value at a time. init_mirror sets the offset back to -36 and clears
    // the started word, which would otherwise carry over between tests.
    void SetUp() override {
        kvot::NewFrame();
        init_mirror();
        alt_view_on = 0;
        GameModeType = 1;
        race_phase = 2;
        view_record.position = ViewPosition{};
        view_record.position.yaw = 100;
        view_record.mirror_flag = 0;
        view_record.viewport = {0, 0, 320, 240};
        // Nine different values (1 to 3, 11 to 13, 21 to 23), so that a lost or swapped element
        // shows when the matrix is compared after the mirror.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) view_record.camera_matrix.m[i][j] = (int16_t)(10 * i + j + 1);
        mirror_camera_matrix = MATRIX{};
        // A mark that differs from the main camera's 1 in the same place: a pass that sees 77 was
        // drawn with the mirror's matrix.
        mirror_camera_matrix.m[0][0] = 77;
        camera_rotation = kUnit;
        camera_tilt = kUnit;
        player_cars[0].sway_pitch = 0;
        g_passes.clear();
    }
    void TearDown() override {
        Nubo_VideoSetWidescreen(0);
        race_phase = 0;
        GameModeType = 0;
    }
    // Frames first..last; the frames on which the mirror was drawn.
    std::vector<int> Frames(int first, int last) {
        std::vector<int> drawn;
        for (int f = first; f <= last; f++) {
            kvot::NewFrame();
            // Cleared per frame, so after the loop g_passes holds the last frame's passes alone,
            // and an empty list means this frame drew no mirror.
            g_passes.clear();
            race_rear_mirror(f);
            if (!g_passes.empty()) drawn.push_back(f);
        }
        return drawn;
    }

    static constexpr MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
};

TEST_F(RearMirror, NothingHappensBeforeFrame361) {
    EXPECT_TRUE(Frames(0, 360).empty());
    // The offset rests at its closed value through frame 360; frame 361 takes the first step, to
    // -35, and already draws.
    EXPECT_EQ(mirror_offset, -36);
    EXPECT_EQ(mirror_started, 0u);
    EXPECT_EQ(Frames(361, 361), (std::vector<int>{361}));
    EXPECT_EQ(mirror_offset, -35);
    // Once started it goes on whatever frame number comes.
    EXPECT_EQ(Frames(5, 5), (std::vector<int>{5}));
}

TEST_F(RearMirror, ItOpensOverFiftyFourFramesAndShutsTheSameWay) {
    kvot::NewFrame();
    race_rear_mirror(361);
    ASSERT_EQ(g_passes.size(), 4u);
    EXPECT_EQ(g_passes[0].top, -35);   // the first drawn frame's offset
    // Frame 361 made step 1 of 54. These 52 frames bring the offset from -35 to 17, frame 414
    // makes it 18, and there it stays.
    Frames(362, 361 + 52);
    EXPECT_EQ(mirror_offset, 17);
    Frames(361 + 53, 361 + 53);
    EXPECT_EQ(mirror_offset, 18);
    Frames(500, 600);
    EXPECT_EQ(mirror_offset, 18);
    mirror_switch = 0;
    // Shutting also takes 54 steps, 18 down to -36, but with the switch off the passes stop at
    // once: the offset slides on unseen.
    EXPECT_TRUE(Frames(601, 601 + 53).empty());
    EXPECT_EQ(mirror_offset, -36);
    Frames(700, 710);
    EXPECT_EQ(mirror_offset, -36);
}

TEST_F(RearMirror, SwitchedOffFromTheStartItIsNeverDrawn) {
    mirror_switch = 0;
    EXPECT_TRUE(Frames(0, 700).empty());
    EXPECT_EQ(mirror_offset, -36);
}

TEST_F(RearMirror, ItSlidesButIsNotDrawnOutsideTheRunningRaceView) {
    struct Case {
        int32_t phase, kind;
        // Each case changes one value of the drawable state 2, 1, 0: first the phase, then the
        // mode, then the alternative view.
        uint32_t alt;
    } cases[] = {{1, 1, 0}, {4, 1, 0}, {5, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.kind << " " << c.alt);
        init_mirror();
        race_phase = c.phase;
        GameModeType = (uint16_t)c.kind;
        alt_view_on = c.alt;
        EXPECT_TRUE(Frames(361, 370).empty());
        // Ten frames from -36 give -26: the slide runs on while the drawing is held back.
        EXPECT_EQ(mirror_offset, -26);
    }
}

TEST_F(RearMirror, TheMirrorViewLooksBackAndTheMainViewIsKept) {
    player_cars[0].sway_pitch = 0;
    const MATRIX camera = view_record.camera_matrix;
    kvot::NewFrame();
    race_rear_mirror(400);
    const std::vector<std::string> names = {g_passes[0].name, g_passes[1].name, g_passes[2].name, g_passes[3].name};
    EXPECT_EQ(names, (std::vector<std::string>{"backdrop", "course", "objects", "cars"}));
    for (const Pass &p : g_passes) {
        EXPECT_EQ(p.mirror_flag, 1);
        // A full turn is 4096, so 2048 more looks straight back.
        EXPECT_EQ(p.yaw, 100 + 2048);
        EXPECT_EQ(p.camera.m[0][0], 77);
    }
    // Camera and view as before.
    EXPECT_EQ(memcmp(&camera, &view_record.camera_matrix, sizeof camera), 0);
    EXPECT_EQ(view_record.position.yaw, 100);
    EXPECT_EQ(view_record.mirror_flag, 0);
    EXPECT_EQ(view_record.viewport.right, 320);
    // The rotation turned half a turn about y, its first row negated:
    // diag(-1, 1, -1) becomes diag(1, 1, -1).
    EXPECT_EQ(camera_rotation.m[0][0], 4096);
    EXPECT_EQ(camera_rotation.m[1][1], 4096);
    EXPECT_EQ(camera_rotation.m[2][2], -4096);
    // Unlike the view record, the rotation and tilt matrices are still turned after the call, so
    // code that runs after the mirror in a frame meets them that way.
    EXPECT_EQ(camera_tilt.m[2][2], -4096);
    // The black border over the main view, 2 above the mirror.
    const std::vector<kvot::Packet> border = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 0);
    ASSERT_FALSE(border.empty());
    // A GP0 rectangle in black: the command word, then y and x, then height and width. The offset
    // -35 less 2 is -37, or 0xFFDB in the upper half; 96 + 128 + 96 = 320 centres it.
    EXPECT_EQ(border[0].words, (std::vector<uint32_t>{0x60000000u, (uint32_t)(uint16_t)(-35 - 2) << 16 | 96,
                                                     32u << 16 | 128}));
}

TEST_F(RearMirror, WithWidescreenEveryRaceFrameKeepsItsMargin) {
    Nubo_VideoSetWidescreen(1);
    const int32_t margin = widescreen_margin();
    // With a margin of zero the comparisons below would pass even if the mirror dropped it.
    ASSERT_GT(margin, 0);
    for (int f = 361; f < 371; f++) {
        EXPECT_EQ(widescreen_begin_frame(), margin) << f;
        kvot::NewFrame();
        race_rear_mirror(f);
        ASSERT_FALSE(g_passes.empty());
    }
    // Each call in the loop checks what the mirror of the frame before left behind; this one
    // covers the last frame, 370.
    EXPECT_EQ(widescreen_begin_frame(), margin);
}

} // namespace
