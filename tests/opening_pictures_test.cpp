// Pictures of the opening drawn by the CPU rasterizer: the show run headless
// at 60 Hz on the generated disc (the music position through a wrap) and
// its frames in scenes 1, 2, 6 and 10, the sprites of the opening sprite
// table on a synthetic page, the bars and the title logo.
#include <gtest/gtest.h>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/scene_setup.h"
#include "game/race/controls.h"
#include "game/ui/opening.h"
#include "game_harness.h"

extern "C" {
int32_t __wrap_cd_music_position(void) { return 0; }
void __wrap_cd_music_init(void) {}
void __wrap_cd_music_select(int32_t, int32_t) {}
void __wrap_cd_music_play(int32_t) {}
}

namespace {

using namespace kvpicture;

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

// White of a 2-line bar over black: grey 255 added to nothing.
constexpr uint16_t kBarWhite = 0x7FFF;

TEST(OpeningPictures, ScenesOneTwoSixAndTen) {
    kvgame::SetRelease(0, 1);
    kvgame::Start();
    job_mode = 0;
    job_state = 1;
    job_arg = 0;
    for (int i = 0; i < 600 && !(Job() == 0x0002 && opening_state >= 4); i++) kvgame::Frames(1);
    ASSERT_EQ(opening_state, 4);
    struct Shot {
        int32_t show;    // the show frame the picture is taken at
        int32_t state;   // the sub-state it falls in
        const char *name;
        int32_t bar_x, bar_y;   // a pixel of a full bar, -1 none
    } shots[] = {
        {300, 5, "opening_scene1", -1, -1},
        {850, 8, "opening_scene2", 30, 108},
        {3880, 34, "opening_scene6", 30, 176},
        {4950, 49, "opening_scene10", 20, 104},
    };
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.name);
        while (!opening_record || opening_record->show_frame < s.show) {
            kvgame::FreshTables();
            pad_records[0].pressed = 0;
            opening_sequence();
            ASSERT_EQ(Job(), 0x0002);
        }
        ASSERT_EQ(opening_state, s.state);
        Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {16, 16, 288, 224};
        frame.offset_x = -16;
        frame.offset_y = -16;
        frame.uploads = {SyntheticPage(DEPTH_4, 576, 0), SyntheticClut(DEPTH_4, 0, 509), SyntheticClut(DEPTH_4, 16, 509),
                         SyntheticClut(DEPTH_4, 32, 509), SyntheticClut(DEPTH_4, 48, 509),
                         SyntheticClut(DEPTH_4, 576, 110)};
        const std::vector<uint16_t> got = DrawFrame(frame);
        EXPECT_TRUE(MatchesReference(got, 288, 224, s.name));
        if (s.bar_x >= 0) EXPECT_EQ(At(got, 288, s.bar_x - 16, s.bar_y - 16), kBarWhite);
    }
}

} // namespace
