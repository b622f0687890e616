// Pictures of the race loading screen (complete) and of the link lobby's
// texts, drawn by the CPU rasterizer from the frame's ordering table with
// synthetic font and label pages.
#include <gtest/gtest.h>

#include <string.h>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/ui/lobby_text.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game_harness.h"


namespace {

using namespace kvpicture;

// The pages the screens draw from: the label sheet with the 12 x 12 font
// and the race icons (page 0x3E), the large font (page 88) and the word
// pictures (page 0x25), with their CLUTs.
std::vector<Upload> Pages() {
    return {SyntheticPage(DEPTH_4, 896, 256), SyntheticPage(DEPTH_4, 512, 256), SyntheticPage(DEPTH_4, 320, 0),
            SyntheticClut(DEPTH_4, 896, 509), SyntheticClut(DEPTH_4, 928, 509), SyntheticClut(DEPTH_4, 512, 364),
            SyntheticClut(DEPTH_4, 896, 504)};
}

std::vector<uint16_t> Draw(RECT area) {
    Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = area;
    frame.offset_x = (int16_t)-area.x;
    frame.offset_y = (int16_t)-area.y;
    frame.uploads = Pages();
    return DrawFrame(frame);
}

class LoadingLobbyPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 1);
        kvgame::Start();
    }
    void SetUp() override {
        region_id = 0;
        video_60hz = 1;
        memset(pad_records, 0, sizeof pad_records);
        kvgame::FreshTables();
    }
};

TEST_F(LoadingLobbyPictures, LoadingScreenComplete) {
    GameModeType = 1;
    CourseIndex = 2;
    init_soundtrack(3, 2);
    SoundRecord.track_number = 5;
    kvgame::FreshTables();
    EXPECT_EQ(update_music_title(600), 0);
    const std::vector<uint16_t> got = Draw({40, 24, 240, 200});
    EXPECT_TRUE(MatchesReference(got, 240, 200, "race_loading_complete"));
    // The course's name (course 2's, 35 wide) centred from screen x 143 on
    // line 176, two clear columns after the grave accent's cell (137 to
    // 140); nothing left of it where it was once drawn from x 96.
    auto at = [&](int x, int y) { return got[(size_t)((y - 24) * 240 + x - 40)]; };
    EXPECT_NE(at(143, 176), 0);
    EXPECT_EQ(at(141, 176), 0);
    EXPECT_EQ(at(142, 176), 0);
    EXPECT_EQ(at(100, 176), 0);
}

TEST_F(LoadingLobbyPictures, LobbyTexts) {
    const uint8_t states[4] = {0, 0, 0, 1};   // side 0 sees slots 2 and 3
    memcpy(LinkEntryState, states, sizeof states);
    RaceTimeRemaining = 450;
    // The large font subtracts from what is behind it: a grey ground first.
    prim_cursor = (uint8_t *)add_tile(&cur_ot[OT_FIRST], prim_cursor, 0, 0, 320, 400, 176, 176, 176);
    draw_lobby_text(0);
    const std::vector<uint16_t> got = Draw({0, 56, 320, 320});
    EXPECT_TRUE(MatchesReference(got, 320, 320, "lobby_texts"));
}

} // namespace
