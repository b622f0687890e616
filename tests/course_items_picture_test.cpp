// Pictures of the generated test course's items drawn by the race course
// pass through the CPU rasterizer: the course (installed as course 7, so
// that every item kind is drawn) from a straight and from a bend, each in
// the normal view and in the rear-view mirror's view, and the night twin
// (course 8) lit by the headlight projector on car 0. The texels encode
// their own (u, v); key pixels are asserted as literals besides the
// references, so that a faulty regeneration fails.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/render3d/course_render.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "sdk/libgpu.h"
#include "ot_reader.h"
#include "test_course.h"

namespace {

constexpr int kWidth = 320, kHeight = 256;

// The camera 30 course units above the road's centre at `segment`, looking
// along the road and a little down.
void CameraAt(int32_t segment) {
    const kvcourse::Course &c = kvcourse::TestCourse();
    const kvdata::TrackSegment &t = c.segments[(size_t)segment];
    const kvcourse::Point p = kvcourse::PointOn(segment, 0, 0);
    ViewPosition &v = view_record.position;
    v.x = (int32_t)(4 * p.x);
    v.y = 4 * (t.height - 30);
    v.z = (int32_t)(4 * p.z);
    v.pitch = 60;
    v.yaw = (4096 - t.heading) & 4095;
    v.roll = 0;
    // Car 0 stands under the camera, facing the same way: the night
    // course's projector rides on it.
    car_record &car = player_cars[0];
    car.x = (int32_t)p.x;
    car.y = t.height;
    car.z = (int32_t)p.z;
    car.pitch = 0;
    car.yaw = v.yaw;
    car.roll = 0;
}

class CourseItemPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        interp_enabled = 0;
        object_tag = 0;
        draw_distance_extended = 0;
        widescreen_frame_state = WidescreenFrameState{};
    }

    // The normal view (mirror 0) or the mirror's (1) at the segment.
    std::vector<uint16_t> Draw(int32_t segment, int mirror) {
        kvot::NewFrame();
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        setup_draw_context(6);
        CameraAt(segment);
        if (mirror) view_record.position.pitch = 0;   // the mirror looks back level
        camera_update_matrix();
        if (mirror) {
            mirror_offset = 18;   // slid fully open
            view_record.camera_matrix = mirror_camera_matrix;
            view_record.position.yaw = (view_record.position.yaw + 2048) & 4095;
        }
        setup_viewport(mirror ? VIEW_MIRROR : VIEW_FULL_SCREEN);
        render_race_course(mirror ? VIEW_MIRROR : VIEW_FULL_SCREEN);
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {0, 0, kWidth, kHeight};
        frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, 512, 0, 256)};
        return kvpicture::DrawFrame(frame);
    }
};

int Lit(uint16_t p) { return (p & 0x1F) + ((p >> 5) & 0x1F) + ((p >> 10) & 0x1F); }

TEST_F(CourseItemPictures, TheCourseFromAStraightAndABendEachAlsoInTheMirror) {
    kvcourse::Install(false, 7, kvcourse::ITEMS);
    const std::vector<uint16_t> straight = Draw(20, 0), bend = Draw(560, 0), mirror = Draw(20, 1);
    const std::vector<uint16_t> bend_mirror = Draw(560, 1);
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(straight, kWidth, 0, 64, kWidth, 160), kWidth, 160,
                                            "course_items_straight"));
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(bend, kWidth, 0, 64, kWidth, 160), kWidth, 160,
                                            "course_items_bend"));
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(mirror, kWidth, 0, 0, kWidth, 96), kWidth, 96,
                                            "course_items_mirror"));
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(bend_mirror, kWidth, 0, 0, kWidth, 96), kWidth, 96,
                                            "course_items_bend_mirror"));
    // The road fills the bottom middle; nothing is drawn high above it; the
    // mirror shows the road behind in its strip (rows 18 to 45).
    EXPECT_GT(Lit(kvpicture::At(straight, kWidth, 160, 200)), 0);
    EXPECT_EQ(kvpicture::At(straight, kWidth, 160, 8), 0);
    EXPECT_GT(Lit(kvpicture::At(bend, kWidth, 160, 200)), 0);
    EXPECT_GT(Lit(kvpicture::At(mirror, kWidth, 160, 44)), 0);
    EXPECT_NE(bend_mirror, mirror);
    EXPECT_EQ(kvpicture::At(mirror, kWidth, 160, 60), 0);
}

TEST_F(CourseItemPictures, TheNightCourseInTheHeadlight) {
    kvcourse::Install(false, 8, kvcourse::NIGHT_ITEMS);
    const std::vector<uint16_t> night = Draw(2, 0);   // the first entries of its visible list are lit
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(night, kWidth, 0, 64, kWidth, 160), kWidth, 160,
                                            "course_items_night"));
    // Lit in front of the car; nothing above the road.
    EXPECT_GT(Lit(kvpicture::At(night, kWidth, 160, 200)), 0);
    EXPECT_EQ(kvpicture::At(night, kWidth, 160, 8), 0);
}

} // namespace
