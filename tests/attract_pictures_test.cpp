// A music-player frame with its panel, drawn by the CPU rasterizer from
// the frame's ordering table with synthetic font and label pages. The
// music player's race frame, camera and 3D drawers are wrapped away: the
// picture shows the panel alone.
#include <gtest/gtest.h>

#include <string.h>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/ui/attract_demo.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game_harness.h"

extern "C" {
void __wrap_race_update(int32_t) {}
void __wrap_camera_director(int32_t, const car_record *) {}
void __wrap_init_eye_matrix(const car_record *, const void *) {}
void __wrap_setup_viewport(int32_t) {}
void __wrap_camera_update_matrix(void) {}
void __wrap_track_objects_update(int32_t) {}
void __wrap_clear_track_objects(int32_t) {}
void __wrap_draw_cars(int32_t) {}
void __wrap_draw_car(car_record *, int32_t) {}
void __wrap_render_race_course(int32_t) {}
void __wrap_draw_track_objects(int32_t) {}
void __wrap_draw_course(int32_t) {}
void __wrap_cd_music_select(int32_t, int32_t) {}
void __wrap_cd_music_play(int32_t) {}
void __wrap_cd_music_fade(int32_t, int32_t) {}
void __wrap_select_demo_music(void) {}
void __wrap_draw_afterimage_if_shown(void) {}
}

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

class AttractPictures : public ::testing::Test {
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

TEST_F(AttractPictures, MusicPlayerPanel) {
    static car_record *const kCars[7] = {&cpu_cars[0], &cpu_cars[1], &cpu_cars[2], &cpu_cars[3],
                                         &cpu_cars[4], &cpu_cars[5], &cpu_cars[6]};
    for (int k = 0; k < 8; ++k) race_cars[k] = k < 7 ? kCars[k] : nullptr;
    NumCars = 7;
    start_attract_demo(MUSIC_PLAYER);
    SoundRecord.track_count = 15;
    SoundRecord.track_number = 7;
    attract_state.repeat = 1;
    for (int f = 0; f < 40; ++f) {
        kvgame::FreshTables();
        attract_demo_run();
    }
    const std::vector<uint16_t> got = Draw({120, 192, 192, 36});
    EXPECT_TRUE(MatchesReference(got, 192, 36, "music_player_panel"));
}

} // namespace
