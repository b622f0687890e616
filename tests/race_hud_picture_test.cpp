// The race HUD as pictures: a single view (needle, speed, gear, lap
// counter, lap list, time left, the frame sprites and the fixed block) and a
// versus split screen (engine-speed digits, speeds and gears, lap counters,
// course maps with dots, place digits, times left, warning label, frame
// sprites and the block with its drawing area), drawn by the CPU rasterizer
// from generated cell pages and compared with reviewed reference crops; and
// the single view with a widescreen margin of 40, whose right-hand
// elements move 40 pixels right and left-hand ones 40 left.
//
// Every cell of a generated page shows its own code: a white bar along its
// top and left edges and the code's bits as bands below.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/race/car_record.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/ui/race_hud.h"
#include "ui2d_fixture.h"

using kvpicture::At;
using kvpicture::CellClut;
using kvpicture::CellPage;
using kvui2d::FreshFrame;

namespace {

int32_t g_margin = 0;

} // namespace

extern "C" {
int32_t __wrap_widescreen_edge_offset(int32_t anchor) { return anchor < 0 ? -g_margin : anchor > 0 ? g_margin : 0; }
}

namespace {

constexpr uint16_t kWhite = 0xFFFF;

// The HUD's pages: page words 5 and 37 both name the page at (320, 0)
// (37 with blend mode 1), which holds the digits, time glyphs, small digits,
// frame sprites, block rows, the lap counter's cells, the map and its dot;
// page word 62 names (896, 256), the label's page.
std::vector<kvpicture::Upload> Pages() {
    std::vector<kvpicture::Upload> up = {
        CellPage(320, 0,
                 {{0, 240, 12, 16, 20, 1, 0},      // digits and the gear's digits
                  {0, 168, 12, 12, 11, 1, 0},      // time digits and character 58
                  {156, 168, 4, 8, 5, 1, 20},      // the time's small glyphs
                  {144, 168, 12, 12, 1, 1, 25},    // single-view block rows 2 and 3
                  {108, 180, 8, 8, 12, 1, 30},     // small digits, ':' and ';'
                  {20, 180, 20, 12, 1, 1, 50},     // frame rows
                  {40, 180, 24, 12, 1, 1, 51},
                  {64, 180, 44, 8, 1, 1, 52},      // beside the time-left line
                  {0, 72, 20, 32, 1, 1, 53},
                  {0, 108, 76, 60, 1, 1, 54},      // the dial
                  {0, 192, 100, 12, 1, 1, 55},     // single-view block rows 0 and 1
                  {0, 204, 56, 12, 1, 1, 56},      // split block rows
                  {56, 204, 84, 12, 1, 1, 57},
                  {0, 216, 24, 24, 10, 1, 60},     // place digits
                  {184, 192, 8, 24, 1, 1, 58},
                  {192, 200, 16, 16, 4, 1, 70},    // numbers of cars
                  {132, 168, 12, 12, 1, 1, 12},    // the split's second indicator
                  {176, 168, 44, 12, 1, 1, 13},    // the lap label and slash
                  {220, 168, 4, 12, 1, 1, 14},
                  {76, 108, 52, 52, 1, 1, 15},     // the course map and its dot
                  {232, 104, 8, 8, 1, 1, 16}}),
        CellPage(896, 256, {{84, 16, 104, 16, 1, 1, 17}}),
    };
    for (uint16_t clut : {32504, 32505, 32506, 32507, 32760, 32571, 32376, 7126}) up.push_back(CellClut(clut));
    for (int k = 0; k < 8; ++k) up.push_back(CellClut((uint16_t)(6678 + 64 * k)));
    return up;
}

class RaceHudPicture : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        g_margin = 0;
        video_60hz = 1;
        race_phase = 2;
        NumLaps = 3;
        link_side = -1;
        for (int i = 0; i < 8; ++i) saved_cars_[i] = race_cars[i];
        saved_num_cars_ = NumCars;
    }
    void TearDown() override {
        for (int i = 0; i < 8; ++i) race_cars[i] = saved_cars_[i];
        NumCars = saved_num_cars_;
        GameModeType = 0;
        g_margin = 0;
        FreshFrame();
    }
    static std::vector<uint16_t> Draw(int w, int h, int16_t offset_x, bool both, int16_t area_y = 0) {
        kvpicture::Frame frame;
        frame.first = &cur_frame->ot[0][OT_FIRST];
        if (both) frame.second = &cur_frame->ot[1][OT_FIRST];
        frame.area = {0, area_y, (int16_t)w, (int16_t)h};
        frame.offset_x = offset_x;
        frame.uploads = Pages();
        return kvpicture::DrawFrame(frame);
    }
    car_record *saved_cars_[8] = {};
    uint16_t saved_num_cars_ = 0;
};

// A time-attack frame of the single view, in a mode module's order (the
// frame sprites and the block linked last, so drawn beneath).
void BuildSingleView() {
    GameModeType = 0;
    init_hud_view(0);
    init_hud_sprites(0);
    lap_times[0] = 83456;
    lap_times[1] = 81002;
    lap_times[2] = -1;
    best_lap_time = 81002;
    draw_hud_speed(187, 0);
    draw_hud_gear(4, 0);
    draw_hud_needle(6500, 0);
    draw_hud_laps(0, 2);
    draw_hud_lap_list();
    draw_time_left(1799);
    draw_hud_frame(0);
    link_hud_sprites(0);
}

TEST_F(RaceHudPicture, SingleView) {
    BuildSingleView();
    const std::vector<uint16_t> got = Draw(320, 256, 0, false);
    ASSERT_EQ(got.size(), 320u * 256u);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 320, 256, "race_hud_single"));
    // The cells' white corners: the speed's hundreds at (262, 230), the lap
    // label at (236, 12), the time left's first digit at (273, 80), the
    // block's left-hand row 0 at (6, 14).
    EXPECT_EQ(At(got, 320, 262, 230), kWhite);
    EXPECT_EQ(At(got, 320, 236, 12), kWhite);
    EXPECT_EQ(At(got, 320, 273, 80), kWhite);
    EXPECT_EQ(At(got, 320, 6, 14), kWhite);
    EXPECT_EQ(At(got, 320, 5, 14), 0x0000);
    // The needle's tip near (274 - 32 x cos, ...): its first corner's colour
    // is yellow; its pivot corners red.
    const uint16_t pivot = At(got, 320, 274, 206);
    EXPECT_NE(pivot, 0x0000);
    EXPECT_NE(pivot, kWhite);
}

TEST_F(RaceHudPicture, VersusSplitScreen) {
    GameModeType = 2;
    NumCars = 2;
    car_record cars[2] = {};
    cars[0].flags = cars[1].flags = 0x10;
    cars[0].x = 23000, cars[0].z = 23000;
    cars[1].x = 40000, cars[1].z = 12000;
    race_cars[0] = &cars[0];
    race_cars[1] = &cars[1];
    init_hud_view(2);
    init_hud_sprites(2);
    const int32_t speed[2] = {142, 96}, rpm[2] = {7250, 12345}, gear[2] = {3, 2}, place[2] = {0, 1};
    for (int v = 0; v < 2; ++v) {
        draw_hud_speed(speed[v], v);
        draw_hud_gear(gear[v], v);
        draw_hud_rpm_digits(rpm[v], v);
        draw_hud_laps(v + 1, v + 1);
        draw_hud_course_map(v + 1);
        hud_position_digit(place[v], v);
        draw_time_left_view(5000 - 4000 * v, v);
    }
    draw_hud_label(1);
    draw_hud_frame(2);
    link_hud_sprites(2);
    const std::vector<uint16_t> got = Draw(320, 256, 0, true);
    ASSERT_EQ(got.size(), 320u * 256u);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 320, 256, "race_hud_split"));
    // View 0's speed hundreds at (252, 88), view 1's engine-speed digits
    // from (244, 232), the lower lap label at (236, 140), the upper map at
    // (8, 62), the label at (106, 56), place digit cell of view 1 at (12, 154).
    EXPECT_EQ(At(got, 320, 252, 88), kWhite);
    EXPECT_EQ(At(got, 320, 244, 232), kWhite);
    EXPECT_EQ(At(got, 320, 236, 140), kWhite);
    EXPECT_EQ(At(got, 320, 8, 62), kWhite);
    EXPECT_EQ(At(got, 320, 106, 56), kWhite);
    EXPECT_EQ(At(got, 320, 12, 154), kWhite);
}

TEST_F(RaceHudPicture, WidescreenMarginMovesTheEdgesOut) {
    // The same frame on a 400-column area with the screen at column 40 (in
    // the lower half of VRAM, clear of the HUD's page): without a margin,
    // then with 40.
    BuildSingleView();
    const std::vector<uint16_t> plain = Draw(400, 256, 40, false, 256);
    FreshFrame();
    g_margin = 40;
    BuildSingleView();
    const std::vector<uint16_t> wide = Draw(400, 256, 40, false, 256);
    int right = 0, left = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t p = At(plain, 400, x + 40, y);
            const int moved = x < 160 ? x : x + 80;  // screen x - 40 or + 40, plus the area's 40
            ASSERT_EQ(At(wide, 400, moved, y), p) << x << ", " << y;
            if (p) (x < 160 ? left : right) += 1;
        }
    EXPECT_GT(right, 1000);
    EXPECT_GT(left, 100);
}

} // namespace
