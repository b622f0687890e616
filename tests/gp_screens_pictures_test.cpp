// Pictures of the grand prix's screens drawn by the CPU rasterizer: the
// entry screen at frames 10 and 40 (windows, strip, labels on synthetic
// pages, the background's ramp) and the course map of a synthetic ring over
// a striped map bitmap.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/race/course.h"
#include "game/ui/course_map.h"
#include "game/ui/entry_screen.h"
#include "game_harness.h"
#include "ot_reader.h"

namespace {

using namespace kvpicture;

class GrandPrixPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override { kvot::NewFrame(); }
};

TEST_F(GrandPrixPictures, EntryScreenAtFrames10And40) {
    init_memory_pools();
    SelectionState.level = 2;
    job_arg = 0;
    const struct {
        int32_t frame;
        const char *name;
    } shots[] = {{10, "entry_screen_10"}, {40, "entry_screen_40"}};
    kvot::NewFrame();
    draw_entry_screen(1);
    int32_t f = 2;
    for (const auto &s : shots) {
        for (; f <= s.frame; f++) {
            kvot::NewFrame();
            ModeFrame = f;
            draw_entry_screen(f);
            draw_entry_background(f);
        }
        Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {32, 40, 256, 400};
        frame.offset_x = -32;
        frame.offset_y = -40;
        frame.uploads = {SyntheticPage(DEPTH_4, 640, 0), SyntheticClut(DEPTH_4, 640, 184),
                         SyntheticClut(DEPTH_4, 656, 184)};
        const std::vector<uint16_t> got = DrawFrame(frame);
        EXPECT_TRUE(MatchesReference(got, 256, 400, s.name));
        // The background outside the card: (r, g, b) of the ramp in 5 bits.
        const uint16_t bg = At(got, 256, 0, 0);
        if (s.frame == 40) {
            EXPECT_EQ(bg, (uint16_t)((0 << 10) | ((189 >> 3) << 5) | (255 >> 3)));
            // The header's emblem at window 0 (60, 48), a word picture at
            // window 1 (40, 400) and the first mark of the event strip
            // (44, 400), grey 128, below the words' 16 lines.
            EXPECT_NE(At(got, 256, 60 - 32, 48 - 40), bg);
            EXPECT_NE(At(got, 256, 40 - 32, 400 - 40), bg);
            EXPECT_EQ(At(got, 256, 44 - 32, 420 - 40), (uint16_t)(16 << 10 | 16 << 5 | 16));
        }
        if (s.frame == 10) EXPECT_EQ(bg, (uint16_t)((((32 - 10) / 4 >> 3) << 10) | (((10 * 181 + 256) / 32 >> 3) << 5) |
                                                   ((10 * 247 + 256) / 32 >> 3)));
    }
}

TEST_F(GrandPrixPictures, CourseMapOfASyntheticRing) {
    // 48 segments round an ellipse of 30 map pixels (x / 384, z / 192).
    std::vector<track_segment> ring(48);
    for (int s = 0; s < 48; s++) {
        const int32_t a = s * 4096 / 48;
        ring[s].x = 11520 * rcos(a) / 4096;
        ring[s].z = 5760 * rsin(a) / 4096;
    }
    track_segments = ring.data();
    track_segment_count = 48;
    std::vector<uint8_t> bitmap(COURSE_MAP_BYTES);
    for (int j = 0; j < COURSE_MAP_BYTES; j++) bitmap[j] = ((j % 256) + (j / 256)) % 3 == 0;
    course_map_bitmap = bitmap.data();
    course_map_bitmap_bytes = COURSE_MAP_BYTES;
    course_marker_counter = 40;
    course_marker_blink = 0x80 | 60;
    CourseIndex = 4;
    ReverseCourse = 0;
    SelectedCourseChoice = 0;
    draw_course_marker();
    Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {80, 64, 240, 352};
    frame.offset_x = -80;
    frame.offset_y = -64;
    frame.uploads = {SyntheticPage(DEPTH_4, 576, 256), SyntheticClut(DEPTH_4, 576, 504),
                     SyntheticClut(DEPTH_4, 576, 509), SyntheticClut(DEPTH_4, 352, 110),
                     SyntheticClut(DEPTH_4, 896, 508)};
    const std::vector<uint16_t> got = DrawFrame(frame);
    EXPECT_TRUE(MatchesReference(got, 240, 352, "course_map"));
    // A raised cell and a flat one of the synthetic CLUTs differ.
    EXPECT_NE(At(got, 240, 0, 0), At(got, 240, 130, 80));
    track_segments = nullptr;
    track_segment_count = 0;
    course_map_bitmap = nullptr;
    course_map_bitmap_bytes = 0;
}

} // namespace
