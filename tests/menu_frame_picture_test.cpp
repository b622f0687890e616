// The menu frame as pictures: a screen's whole frame (background colour,
// header band with its icon, title words and page number, button guide with
// its items, marker and icon) once its bands have opened, and the backdrop's
// sprite chained in behind the menus and in front of the background colour,
// plain and dimmed; drawn by the CPU rasterizer over generated sheets whose
// cells show their own codes, and compared with reviewed reference crops.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game_harness.h"

namespace {

using kvpicture::At;
using kvpicture::CellClut;
using kvpicture::CellPage;

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBackground = 2 | 4 << 5 | 12 << 10;    // colour 0, (16, 32, 96) in 5 bits
const uint16_t *const kPalette = kvpicture::kCellPalette;

// The header's and guide's sheet (page 62: 896, 256): 8 x 16 cells down to
// line 176, 8 x 12 cells below (the guide's pieces); its two CLUTs. The
// backdrop sprite's page 8 (512, 0) in 16 x 16 cells, with its CLUT.
std::vector<kvpicture::Upload> Sheets() {
    return {CellPage(896, 256, {{0, 0, 8, 16, 32, 11, 0}, {0, 176, 8, 12, 32, 3, 352}}),
            CellPage(512, 0, {{0, 0, 16, 16, 16, 16, 0}}), CellClut(0x7F38), CellClut(0x7F78), CellClut(0x7820)};
}

using kvgame::FreshTables;

// The whole 320 x 512 screen of the frame built.
std::vector<uint16_t> DrawScreen() {
    kvpicture::Frame frame;
    frame.first = &cur_frame->ot[0][OT_FIRST];
    frame.area = {0, 0, 320, 512};
    frame.uploads = Sheets();
    return kvpicture::DrawFrame(frame);
}

class MenuFramePicture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    BackdropScript saved_[2];
    void SetUp() override {
        region_id = 0;
        video_60hz = 0;
        menu_mode = 0;
        vsync_target = VSYNC_TARGET_MENU;
        memcpy(saved_, menu_backdrop.scripts, sizeof saved_);
        menu_backdrop.selector = 0;
        menu_backdrop.fade = 0;
        menu_backdrop.own_view = 0;
        pad_records[0].scheme = PAD_SCHEME_PAD;
        screen_transition = ScreenTransition{};
        clear_screen_state();
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
    }
    void TearDown() override {
        memcpy(menu_backdrop.scripts, saved_, sizeof saved_);
        menu_backdrop.fade = 0;
        set_menu_scene(0);
    }
};

TEST_F(MenuFramePicture, AScreensFrameOnceItsBandsHaveOpened) {
    // Screen 6 (title pieces 8, 9 and 10), colour 0, no scene; guide icon 1,
    // item 5 narrowed with its underline, item 6 whole. The colour's blend
    // ends after 31 frames, the bands widen for 30 and open for 20.
    set_menu_guide(1, 0, 1);
    const int32_t flags = 6 << 2;
    int frames = 0;
    for (; frames < 200 && menu_frame_state.state != 3; ++frames) {
        FreshTables();
        update_ui_frame(flags);
    }
    ASSERT_EQ(menu_frame_state.state, 3);
    EXPECT_EQ(frames, 82);
    menu_frame_state.page = 3;
    FreshTables();
    update_ui_frame(flags);
    const std::vector<uint16_t> screen = DrawScreen();

    EXPECT_EQ(At(screen, 320, 2, 2), kBackground);
    // The icon: 32 x 16 at (16, 36) from texel (0, 32), cell code 64 (bit 6
    // on lines 13-14), adding (blend 1) to the background.
    EXPECT_EQ(At(screen, 320, 16, 36), kWhite);
    EXPECT_EQ(At(screen, 320, 17, 37), kBackground);
    EXPECT_EQ(At(screen, 320, 17, 49), 0x8000 | 6 | 20 << 5 | 31 << 10);  // (4, 16, 31) + (2, 4, 12)
    // Piece 8 (texel 176, 80: code 182, bits 1, 2, 4, 5, 7) at 48, opaque:
    // its clear band shows the background, its band of bit 1 colour 1.
    EXPECT_EQ(At(screen, 320, 48, 36), kWhite);
    EXPECT_EQ(At(screen, 320, 49, 37), kBackground);
    EXPECT_EQ(At(screen, 320, 49, 39), kPalette[1]);
    // Pieces 9 and 10 at 106 and 132, the page label at 182, the digit 3
    // (texel 24, 160) at 208.
    for (int x : {106, 132, 182, 208}) EXPECT_EQ(At(screen, 320, x, 36), kWhite) << x;
    // The guide's lower row at 446: item 2 at 20, the marker (240, 122, 20)
    // at 266, icon 1 at 274.
    EXPECT_EQ(At(screen, 320, 20, 446), kWhite);
    EXPECT_EQ(At(screen, 320, 266, 450), 30 | 15 << 5 | 2 << 10);
    EXPECT_EQ(At(screen, 320, 274, 446), kWhite);
    // Item 5 narrowed away: its button at 128, nothing after it but the
    // underline; item 6 whole, 30 pixels from 208.
    EXPECT_EQ(At(screen, 320, 128, 446), kWhite);
    EXPECT_EQ(At(screen, 320, 138, 446), kBackground);
    for (int x : {208, 216, 224, 232}) EXPECT_EQ(At(screen, 320, x, 446), kWhite) << x;
    EXPECT_EQ(At(screen, 320, 240, 446), kBackground);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 16, 320, 80), 320, 80, "menu_frame_header"));
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 400, 320, 80), 320, 80, "menu_frame_guide"));
}

TEST_F(MenuFramePicture, TheBackdropSpriteStandsBetweenTheBackgroundAndTheMenus) {
    // A script of image set 0: its first frame shows image 1, 128 x 96 at
    // (96, 160) from texel (0, 0). A menu's tile at slot 0 overlaps it.
    static const BackdropScriptRow rows[] = {{1, 0, 100, 0}, {-1, 0, 0, 0}};
    struct Case {
        int32_t fade;
        uint16_t background, sprite_edge;
        const char *reference;
    };
    const Case cases[] = {
        {0, kBackground, kWhite, "menu_backdrop"},
        // Dimmed: half of each and half of the black, under the menus only.
        {1, 1 | 2 << 5 | 6 << 10, 15 | 15 << 5 | 15 << 10, "menu_backdrop_dimmed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        BackdropScript &s = menu_backdrop.scripts[0];
        s.rows = rows;
        s.row_count = 2;
        s.active = 1;
        s.duration = 1500;
        s.row = -1;
        s.counter = 0;
        s.kind = -1;
        menu_backdrop.fade = c.fade;
        screen_transition = ScreenTransition{};
        screen_transition.state = TRANSITION_DONE;
        FreshTables();
        prim_cursor = (uint8_t *)add_tile(&cur_ot[0], prim_cursor, 120, 176, 40, 40, 200, 200, 200);
        update_ui_frame(1 | 6 << 2);
        const std::vector<uint16_t> screen = DrawScreen();

        EXPECT_EQ(At(screen, 320, 85, 150), c.background);
        EXPECT_EQ(At(screen, 320, 96, 160), c.sprite_edge);
        EXPECT_EQ(At(screen, 320, 97, 161), c.background) << "a clear texel of cell 0";
        EXPECT_EQ(At(screen, 320, 120, 176), 25 | 25 << 5 | 25 << 10) << "the menu's tile in front";
        EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 80, 144, 64, 48), 64, 48, c.reference));
    }
}

} // namespace
