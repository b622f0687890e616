// The title backdrop as pictures: its script run from the start at 50 Hz
// with seeded random numbers, drawn at frame 0 (the banner flashing in on the
// dark sky), 200 (the logo faded in, stars drifting), 400 (day: the logo
// slid up with the other page, the prompt, the lines and the lower logo) and
// during the first night swing; by the CPU rasterizer over generated logo,
// star and font sheets whose cells show their own codes, compared with
// reviewed reference crops.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_effects.h"
#include "game_harness.h"

namespace {

using kvpicture::At;
using kvpicture::CellClut;
using kvpicture::CellPage;

// The logo's two pages (0x2B at 704, 0 and 0x2C at 768, 0) in 16 x 16 cells,
// the 8 x 16 font's page (896, 256) and the CLUT they share.
std::vector<kvpicture::Upload> Sheets() {
    return {CellPage(704, 0, {{0, 0, 16, 16, 16, 16, 0}}), CellPage(768, 0, {{0, 0, 16, 16, 16, 16, 0}}),
            CellPage(896, 256, {{0, 0, 8, 16, 32, 16, 0}}), CellClut(0x7F38)};
}

using kvgame::FreshTables;

std::vector<uint16_t> DrawScreen() {
    kvpicture::Frame frame;
    frame.first = &cur_frame->ot[0][OT_FIRST];
    frame.area = {0, 0, 320, 512};
    frame.uploads = Sheets();
    return kvpicture::DrawFrame(frame);
}

class TitleBackdropPicture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    void SetUp() override {
        region_id = 0;
        video_60hz = 0;
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
        kvgame::SeedRandom(46);
        memset(title_stars, 0, sizeof title_stars);
        star_state = StarState{};
        init_fade_logo(0);
    }
    // Runs the backdrop up to frame `frame` of its timer and draws that frame.
    std::vector<uint16_t> RunTo(int frame) {
        for (; ran_ < frame; ++ran_) {
            frame_count = ran_;
            FreshTables();
            title_backdrop_step();
        }
        frame_count = ran_;
        FreshTables();
        title_backdrop_step();
        ++ran_;
        return DrawScreen();
    }
    int ran_ = 0;
};

TEST_F(TitleBackdropPicture, TheScriptsFramesAndANightSwing) {
    // Frame 0: the dark sky and the welcome banner's first faint copies.
    std::vector<uint16_t> screen = RunTo(0);
    EXPECT_EQ(At(screen, 320, 2, 2), 0);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 208, 320, 48), 320, 48, "title_backdrop_0"));

    // Frame 200: the logo whole at (44, 206), stars below it.
    screen = RunTo(200);
    EXPECT_EQ(title_backdrop.logo_level, 256);
    EXPECT_EQ(At(screen, 320, 2, 2), 0);
    // The logo's first cell adds its white edge to the dark sky; inside it
    // the transparent texels leave the sky.
    EXPECT_EQ(At(screen, 320, 44, 206), 0xFFFF);
    EXPECT_EQ(At(screen, 320, 45, 207), 0);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 160, 320, 208), 320, 208, "title_backdrop_200"));

    // Frame 400: day; the logo at (44, 140) from the light page, the prompt,
    // the lines and the lower logo.
    screen = RunTo(400);
    EXPECT_EQ(title_backdrop.sky_level, 255);
    EXPECT_EQ(title_backdrop.logo_y, 140);
    // The day sky (255, 189, 0) in 5 bits; the logo's white edge subtracted
    // from it; the lines' grey (255 - sky level) is black.
    EXPECT_EQ(At(screen, 320, 2, 138), 31 | 23 << 5);
    EXPECT_EQ(At(screen, 320, 44, 140), 0x8000);
    EXPECT_EQ(At(screen, 320, 16, 369), 31 | 23 << 5);
    EXPECT_EQ(At(screen, 320, 16, 370), 0);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 136, 320, 280), 320, 280, "title_backdrop_400"));

    // The first night swing (cycling from frame 380, a swing every 1,000),
    // 25 steps into the darkening (the swing's first step is frame 1380).
    screen = RunTo(380 + 1000 + 24);
    EXPECT_EQ(title_backdrop.sky_state, 2);
    EXPECT_EQ(title_backdrop.sky_level, 55);
    // (255, 189, 0) x 55 / 255 = (55, 40, 0): 6 and 5 in 5 bits.
    EXPECT_EQ(At(screen, 320, 2, 138), 6 | 5 << 5);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(screen, 320, 0, 136, 320, 280), 320, 280, "title_backdrop_night"));
}

} // namespace
