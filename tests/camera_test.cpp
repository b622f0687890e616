// The race camera and the views: the seven views of both layouts in both
// frame halves read back from the geometry coprocessor, the view record and
// the ordering tables; the mirror's sliding area; the chase and in-car
// cameras; the start orbit at both rates; the director on the generated
// course's spots and on hand-made spots; the camera matrix and its
// companions against products of the axis rotations; the menus' camera; and
// bad views, spot kinds and spot data.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/render3d/view_record.h"
#include "game/ui/race_hud.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "ot_reader.h"
#include "test_course.h"
#include "test_util.h"

namespace {
// Counts calls to reset_car_anims, which the wrapper below catches. The start orbit is expected to
// add one at step 0 and one at step 1, the director one at a cut. SetUp clears the count.
int anim_resets;
// The side margin the replaced widescreen_margin hands out. It is 0 unless a test sets it; the
// views test uses 53, so a view that takes the margin differs from one that gets 0.
int32_t test_margin;
// One recorded call of interp_view_cut. Position and angles are copied by value, because the
// caller's arrays may hold other numbers by the time a test looks at the record.
struct ViewCut {
    int32_t view, position[3], angles[3];
};
std::vector<ViewCut> view_cuts;
} // namespace

extern "C" {
// The __wrap_ prefix is the one the linker's --wrap option sends calls to, so the game code
// reaches these three functions in place of the real ones. Their names and signatures must stay in
// step with the wrapped functions and with the link options.
void __wrap_reset_car_anims(void) { ++anim_resets; }
int32_t __wrap_widescreen_margin(void) { return test_margin; }
// Stores the call for counting. A test clears view_cuts, runs the camera and expects exactly one
// entry, which shows that the camera matrix was rebuilt once and with which view, position and
// angles.
void __wrap_interp_view_cut(int32_t view, const int32_t position[3], const int32_t angles[3]) {
    view_cuts.push_back({view, {position[0], position[1], position[2]}, {angles[0], angles[1], angles[2]}});
}
}

namespace {

struct CameraTest : ::testing::Test {
    // Runs once per suite, not per test, so changes to the game's globals carry over from test to
    // test. SetUp therefore puts back the ones these tests depend on.
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 1);
        kvgame::Start();
    }
    // The game keeps its state in globals, so each test begins by setting the rate to 60 Hz, the
    // layout to region 0 and the camera, director, cars and first pad to zero. A new test that
    // relies on another global must reset it here or itself.
    void SetUp() override {
        region_id = 0;
        video_60hz = 1;
        GameModeType = 0;
        anim_resets = 0;
        test_margin = 0;
        view_cuts.clear();
        current_view = 0;
        camera_on_car = 0;
        camera_director_state = CameraDirector{};
        view_record.position = ViewPosition{};
        memset(player_cars, 0, sizeof player_cars);
        memset(&pad_records[0], 0, sizeof pad_records[0]);
        // -1 is neither of the values a view is expected to leave here, 53 or 0, so a view that
        // forgets to write the margin shows up.
        widescreen_frame_state.side_margin = -1;
        Fresh(0);
    }
    // Puts the shared globals back to plain values, since they outlive the fixture and other tests
    // in the same program may read them. The rate goes to 0 here, although SetUp starts from 1.
    void TearDown() override {
        region_id = 0;
        video_60hz = 0;
        GameModeType = 0;
        frame_half = 0;
        cur_frame = &draw_buffer[0];
        widescreen_frame_state.side_margin = 0;
        mirror_offset = 0;
    }
    // A fresh frame half: both tables cleared, the primitive area empty.
    static void Fresh(uint32_t half) {
        // The half has to be chosen first: the clearing, the primitive cursor and the current
        // table below go through cur_frame. Table 0 is current until setup_viewport picks one, and
        // anything drawn earlier in this half is dropped.
        frame_half = half;
        cur_frame = &draw_buffer[half];
        ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        prim_cursor = cur_frame->prim_area;
        cur_ot = cur_frame->ot[0];
    }
};

// The coprocessor packs two signed 16-bit elements in a control word, the even one in the low
// half. Element 3, the first of the second row, is therefore the high half of register 1. The cast
// to int16_t brings back the sign.
int32_t Control16(int index) {  // element `index` of the coprocessor's rotation, row by row
    const uint32_t word = Nubo_GteReadControl((uint32_t)index / 2);
    return (int16_t)(index & 1 ? word >> 16 : word);
}

// Writes a matrix as "a,b,c / d,e,f / g,h,i", so two matrices compare as strings and a failure
// prints every element at once.
std::string Rows(const MATRIX &m) {
    std::string s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s += std::to_string(m.m[r][c]) + (c == 2 ? (r == 2 ? "" : " / ") : ",");
    return s;
}

// MulMatrix leaves its result in its first argument and takes pointers to non-const matrices, so
// both factors are copied and the caller's stay as they are. The result is a times b, in that
// order.
MATRIX Product(const MATRIX &a, const MATRIX &b) {
    MATRIX m = a, other = b;
    MulMatrix(&m, &other);
    return m;
}
// Each helper gives the rotation about a single axis for an angle in which 4096 is a full turn and
// 1024 a right angle. One is 4096 in the elements. The expected camera matrices are multiplied
// together from these.
MATRIX Rx(int32_t a) { MATRIX m{}; rot_matrix_x(&m, a); return m; }
MATRIX Ry(int32_t a) { MATRIX m{}; rot_matrix_y(&m, a); return m; }
MATRIX Rz(int32_t a) { MATRIX m{}; rot_matrix_z(&m, a); return m; }

std::string Position() {
    const ViewPosition &v = view_record.position;
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}
std::string Angles() {
    const ViewPosition &v = view_record.position;
    return std::to_string(v.pitch) + "," + std::to_string(v.yaw) + "," + std::to_string(v.roll);
}

// ---- the views ---------------------------------------------------------------------------------------------------

uint32_t AreaWord(uint32_t code, int x, int y) { return code << 24 | (uint32_t)y << 10 | (uint32_t)x; }

TEST_F(CameraTest, SevenViewsOfBothLayoutsInBothHalves) {
    // One view's expected result: the projection centre and distance, the viewport's edges, the
    // ordering table the view draws into, the drawing area, and whether the view takes the
    // widescreen margin.
    struct Row {
        int ofx, ofy, screen;
        int left, top, right, bottom;
        int table;
        int x, y, w, h;     // drawing area of the first half
        bool margin;
    };
    // As given per view, the European layout then the Japanese; the mirror at
    // its open place (slide 18).
    const Row rows[2][7] = {
        {
            {160, 128, 290, 0, 0, 320, 256, 0, 0, 0, 320, 256, true},
            {160, 32, 320, 98, 18, 222, 46, 1, 98, 18, 124, 28, false},
            {160, 64, 290, 0, 0, 320, 128, 0, 0, 0, 320, 128, true},
            {160, 192, 290, 0, 128, 320, 256, 1, 0, 128, 320, 128, true},
            {80, 128, 290, 0, 0, 160, 256, 0, 0, 0, 160, 256, false},
            {240, 128, 290, 160, 0, 320, 256, 1, 160, 0, 160, 256, false},
            {160, 256, 290, 0, 0, 320, 512, 0, 0, 0, 320, 512, true},
        },
        {
            {160, 120, 290, 0, 0, 320, 240, 0, 0, 0, 320, 240, true},
            {160, 32, 320, 98, 18, 222, 46, 1, 98, 18, 124, 28, false},
            {160, 60, 290, 0, 0, 320, 120, 0, 0, 0, 320, 120, true},
            {160, 180, 290, 0, 120, 320, 240, 1, 0, 120, 320, 120, true},
            {80, 120, 290, 0, 0, 160, 240, 0, 0, 0, 160, 240, false},
            {240, 120, 290, 160, 0, 320, 240, 1, 160, 0, 160, 240, false},
            {160, 240, 290, 0, 0, 320, 480, 0, 0, 0, 320, 480, true},
        },
    };
    test_margin = 53;
    mirror_offset = 18;
    for (int region = 0; region < 2; ++region) {
        for (uint32_t half = 0; half < 2; ++half) {
            for (int view = 0; view < 7; ++view) {
                SCOPED_TRACE("region " + std::to_string(region) + " half " + std::to_string(half) + " view " +
                             std::to_string(view));
                const Row &r = rows[region][view];
                region_id = region;
                // Each view starts with empty tables, since the checks below expect exactly one
                // packet at entry 703 and an empty other table.
                Fresh(half);
                setup_viewport(view);
                EXPECT_EQ(current_view, view);
                // Control registers 24 and 25 hold the projection centre as 16.16 fixed point, so
                // the shift drops the fraction. Register 26 holds the projection distance as a
                // plain whole number.
                EXPECT_EQ((int32_t)Nubo_GteReadControl(24) >> 16, r.ofx);
                EXPECT_EQ((int32_t)Nubo_GteReadControl(25) >> 16, r.ofy);
                EXPECT_EQ((int32_t)Nubo_GteReadControl(26), r.screen);
                const ViewRect &v = view_record.viewport;
                EXPECT_EQ(v.left, r.left);
                EXPECT_EQ(v.top, r.top);
                EXPECT_EQ(v.right, r.right);
                EXPECT_EQ(v.bottom, r.bottom);
                EXPECT_EQ(view_record.mirror_flag, view == 1 ? 1 : 0);
                EXPECT_EQ(cur_ot, draw_buffer[half].ot[r.table]);
                EXPECT_EQ(widescreen_frame_state.side_margin, r.margin ? 53 : 0);

                // The area packet is the first thing drawn from entry 703.
                const int y = r.y + (half && view != 6 ? (region ? 240 : 256) : 0);
                const kvot::Walk walk = kvot::ReadTable(draw_buffer[half], r.table);
                ASSERT_EQ(walk.error, "");
                const std::vector<kvot::Packet> at = kvot::AtEntry(walk, r.table, 703);
                ASSERT_EQ(at.size(), 1u);
                // A corner word has its code in the top byte, y from bit 10 and x in the low ten
                // bits, and the bottom right corner is inclusive. The mirror in the first half
                // gives 0xE3004862 for (98, 18) and 0xE400B4DD for (98 + 124 - 1, 18 + 28 - 1) =
                // (221, 45).
                EXPECT_EQ(at[0].words, (std::vector<uint32_t>{AreaWord(0xE3, r.x, y),
                                                              AreaWord(0xE4, r.x + r.w - 1, y + r.h - 1)}));
                EXPECT_EQ(kvot::ReadTable(draw_buffer[half], 1 - r.table).packets.size(), 0u)
                    << "the other table gets nothing";
            }
        }
    }
}

// A car screen's car keeps the whole car view while it is shown alone; the
// versus screens give each player's car its half.
TEST_F(CameraTest, CarViewWindowsByPlayerAndSplitMode) {
    // Kinds 2 and 3 are the ones that halve the window: player 0 gets x 0 to 160, player 1 gets
    // 160 to 320. With kinds 0, 4 and 6 the window is the full width for either player. The height
    // follows the region, 512 or 480 lines.
    struct Case {
        int32_t region, kind, player;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 320, 512},   {0, 4, 1, 0, 0, 320, 512},   {1, 0, 0, 0, 0, 320, 480},
        {0, 2, 0, 0, 0, 160, 512},   {0, 3, 1, 160, 0, 320, 512}, {1, 2, 1, 160, 0, 320, 480},
        {1, 6, 1, 0, 0, 320, 480},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.region) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.player));
        region_id = c.region;
        GameModeType = (uint16_t)c.kind;
        setup_viewport(VIEW_TALL);
        // The tall view has just set the whole window, which is also what several cases expect.
        // The -1s make sure that the numbers read below were written by set_car_view_window.
        view_record.viewport = {-1, -1, -1, -1};
        // SetUp zeroes both car records, so nothing in them differs; what tells player 0 from
        // player 1 is which record the pointer leads to.
        set_car_view_window(&player_cars[c.player]);
        EXPECT_EQ(view_record.viewport.left, c.left);
        EXPECT_EQ(view_record.viewport.top, c.top);
        EXPECT_EQ(view_record.viewport.right, c.right);
        EXPECT_EQ(view_record.viewport.bottom, c.bottom);
    }
}

TEST_F(CameraTest, MirrorAreaFollowsItsSlide) {
    // The viewport keeps its 28 lines at every slide and may lie above the screen, while the
    // drawing area is cut at the top of its half. A slide of -10 gives the viewport -10 to 18 but
    // an area of 18 lines from 0.
    struct Case {
        int32_t slide;
        int top, bottom;    // the viewport
        int y, lines;       // the area in the first half; 0 lines: empty
    } cases[] = {
        {18, 18, 46, 18, 28},
        {0, 0, 28, 0, 28},
        {-10, -10, 18, 0, 18},     // the part above the screen is not drawn
        {-27, -27, 1, 0, 1},
        {-28, -28, 0, 0, 0},
        {-36, -36, -8, 0, 0},      // closed
    };
    for (uint32_t half = 0; half < 2; ++half) {
        for (const Case &c : cases) {
            SCOPED_TRACE("slide " + std::to_string(c.slide) + " half " + std::to_string(half));
            Fresh(half);
            mirror_offset = c.slide;
            setup_viewport(VIEW_MIRROR);
            EXPECT_EQ(view_record.viewport.top, c.top);
            EXPECT_EQ(view_record.viewport.bottom, c.bottom);
            const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(draw_buffer[half], 1), 1, 703);
            ASSERT_EQ(at.size(), 1u);
            const uint32_t top_left = at[0].words[0], bottom_right = at[0].words[1];
            // Undoes the packing of the corner words: y is the ten bits from bit 10 up, x the
            // lowest ten.
            const int top = (int)(top_left >> 10 & 0x3FF), bottom = (int)(bottom_right >> 10 & 0x3FF);
            EXPECT_EQ(top_left & 0x3FF, 98u);
            EXPECT_EQ(bottom_right & 0x3FF, 221u);
            const int base = half ? 256 : 0;
            if (c.lines) {
                EXPECT_EQ(top, base + c.y);
                EXPECT_EQ(bottom - top + 1, c.lines);
            } else {
                EXPECT_LT(bottom, top) << "an empty area";
                EXPECT_GE(top, base);
                EXPECT_LE(top, base + 1);
            }
        }
    }
}

// ---- the follow cameras ------------------------------------------------------------------------------------------

car_record Car(int32_t yaw, int32_t body_height) {
    // Members not set here are zero, so a test names just what it changes. Positions are in units
    // four times finer than the course's, and y grows downwards: 250 above a car at y -800 is
    // -1050.
    car_record car{};
    car.quarter_x = 40000, car.quarter_y = -800, car.quarter_z = 80000;
    car.yaw = yaw;
    car.body_height = body_height;
    return car;
}

TEST_F(CameraTest, ChaseCameraLagsAndStandsBehind) {
    // The view yaw closes a sixth of its gap to the car's per frame: a gap of 600 gives 100, one
    // of 5 gives 0. From 4000 to 10 the short way is 4096 + 10 - 4000 = 106, and 106 / 6 = 17
    // makes 4017. Pitch closes an eighth: 80 gives 10, -15 gives -1.
    struct Case {
        int32_t view_pitch, view_yaw, car_pitch, car_yaw, body;
        const char *angles, *position;
    } cases[] = {
        // Steady behind a car facing +z: 250 above and 720 behind, or 260
        // above with a body height of 30.
        {0, 0, 0, 0, 50, "0,0,0", "40000,-1050,79280"},
        {0, 0, 0, 0, 30, "0,0,0", "40000,-1060,79280"},
        {0, 1024, 0, 1024, 50, "0,1024,0", "39280,-1050,80000"},   // facing +x
        // A sudden turn of 600 turns the view 100 in the first frame; pitch
        // closes an eighth; both towards 0.
        {0, 0, 0, 600, 50, "0,100,0", nullptr},
        {0, 0, 0, -600, 50, "0,-100,0", nullptr},
        {0, 0, 0, 5, 50, "0,0,0", nullptr},
        {0, 0, 80, 0, 50, "10,0,0", nullptr},
        {0, 0, -15, 0, 50, "-1,0,0", nullptr},
        {0, 4000, 0, 10, 50, "0,4017,0", nullptr},                 // the short way across 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.angles));
        car_record car = Car(c.car_yaw, c.body);
        car.pitch = c.car_pitch;
        // The lag works from the view's previous angles, so each case starts from a cleared view
        // with its own pitch and yaw; otherwise the result of the case before would leak in.
        view_record.position = ViewPosition{};
        view_record.position.pitch = c.view_pitch;
        view_record.position.yaw = c.view_yaw;
        camera_follow(&car);
        EXPECT_EQ(Angles(), c.angles);
        // The turning cases leave the position out, as the camera is then placed by an angle still
        // on its way to the car's.
        if (c.position) EXPECT_EQ(Position(), c.position);
        EXPECT_EQ(camera_on_car, 1);
    }
    // The roll follows the car less its airborne roll, after the placing.
    car_record car = Car(0, 50);
    car.roll = 300;
    car.body_roll_offset = 40;
    view_record.position = ViewPosition{};
    camera_follow(&car);
    // 300 - 40 = 260. Had this roll taken part in the placing, the 250 of height would swing
    // partly sideways; the position checked next is the same as for an unrolled car, which shows
    // the order of the two steps.
    EXPECT_EQ(view_record.position.roll, 260);
    EXPECT_EQ(Position(), "40000,-1050,79280");
}

TEST_F(CameraTest, InCarCamera) {
    // The car's movement of this frame is taken off again: x 40000 - 10 = 39990 and z 80000 + 7 =
    // 80007. A body height of 30 gives a lift of 30 - 140 = -110, so y is -910. For 50 that sum
    // would be only -90, and the camera stands at 100 instead.
    struct Case {
        int32_t roll, body;
        const char *position;
    } cases[] = {
        {0, 50, "39990,-900,80007"},     // 100 above, less this frame's move
        {0, 30, "39990,-910,80007"},     // body height - 140
        {1024, 50, "39890,-800,80007"},  // rolled a right angle: the lift points along -x
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        car_record car = Car(0, c.body);
        car.flags = CAR_FLAG_IN_CAR_VIEW;
        car.roll = c.roll;
        car.move_x = 10, car.move_z = -7;
        camera_follow(&car);
        EXPECT_EQ(Position(), c.position);
    }
    car_record car = Car(700, 50);
    car.flags = CAR_FLAG_IN_CAR_VIEW | CAR_FLAG_PLAYER_DRIVEN;
    car.pitch = 30, car.roll = 20;
    car.sway_pitch = 5, car.sway_roll = -9;
    car.hit_reaction[3] = 7;
    camera_follow(&car);
    // The halves are cut towards zero one by one: 7 / 2 = 3 and -9 / 2 = -4, so the roll is 20 + 3
    // - 4 = 19. Shifting right instead would turn -9 into -5 and give 18.
    EXPECT_EQ(Angles(), "40,700,19");    // pitch + 2 x 5; roll + 7 / 2 + -9 / 2
    EXPECT_EQ(camera_on_car, 1);
}

TEST_F(CameraTest, FollowPointOffsetAndCarRelativePoint) {
    FollowPoint p{};
    p.x = 1000, p.y = -500, p.z = 2000;
    p.roll = 30;
    p.distance = 300;
    p.screen_distance = 350;
    // Set beforehand so that the 0 expected after the call can only come from the call: following
    // a point, unlike following a car, clears this flag.
    camera_on_car = 1;
    camera_follow_point(&p);
    // With all turning angles but the roll at zero the camera stands the distance back along z:
    // 2000 - 300 = 1700. The roll reaches the view but does not move the camera.
    EXPECT_EQ(Position(), "1000,-500,1700");
    EXPECT_EQ(Angles(), "0,0,30");
    EXPECT_EQ(Nubo_GteReadControl(26), 350u);
    EXPECT_EQ(camera_on_car, 0);
    ASSERT_EQ(view_cuts.size(), 1u) << "the matrix is rebuilt";

    p.pitch = 2048;     // turned over: the offset points the other way, the view's pitch is negated
    camera_follow_point(&p);
    EXPECT_EQ(Position(), "1000,-500,2300");
    EXPECT_EQ(Angles(), "-2048,0,30");

    const int32_t angles[3] = {2048, 0, -5};
    VECTOR out{};
    // camera_offset does two things: it returns the turned offset in out, and it writes the angles
    // into the view, with the pitch negated in this case. 40000 is above 32767, so passing it
    // through a 16-bit vector element would turn it negative.
    camera_offset(angles, 40000, &out);  // a distance beyond 16 bits
    EXPECT_EQ(out.vz, 40000);
    EXPECT_EQ(Angles(), "-2048,0,-5");

    car_record car = Car(0, 50);
    // yaw stays 0 and drawn_yaw alone is turned, so the result tells which of the two is used. The
    // local offset of -256 along z comes out as +256 along x, 40256; with yaw it would have stayed
    // on the z axis.
    car.drawn_yaw = 1024;
    const VECTOR ahead = {0, 0, -256, 0};
    car_relative_point(&car, &ahead, &out);
    EXPECT_EQ(out.vx, 40256);
    EXPECT_EQ(out.vy, -800);
    EXPECT_EQ(out.vz, 80000);
}

// ---- the start orbit ---------------------------------------------------------------------------------------------

TEST_F(CameraTest, StartOrbitAtBothRates) {
    for (int32_t hz60 : {1, 0}) {
        SCOPED_TRACE(hz60 ? "60 Hz" : "50 Hz");
        video_60hz = hz60;
        // The orbit's length in frames. 90 at 60 Hz and 75 at 50 Hz are both one and a half
        // seconds.
        const int32_t n = hz60 ? 90 : 75;
        // The two players start with different settings. Step 1 sets both to 2, so giving back 1
        // and 0 at the end proves that each was kept separately.
        game_options.dialon[0][2] = 1;
        game_options.dialon[1][2] = 0;
        car_record &car = player_cars[0];
        // The orbit needs the first player's own record here, because a different car leaves the
        // Dialons alone, as the end of this test checks.
        car = Car(0, 50);
        car.quarter_y = 0;
        anim_resets = 0;

        // Steps 0 and 1: 256 above and behind the car, looking at a point 96
        // ahead of it; the Dialons are kept at step 1.
        camera_start_orbit(&car, 0);
        // The camera starts in front of the car and looks back at it:
        // d = (0, 256, -160), pitch 1024 - T[160 x 1024 / 256].
        EXPECT_EQ(Position(), "40000,-256,80256");
        // Half a turn: the camera looks along -z, back at a car that faces +z. The aim point is at
        // z 80096, the camera at 80256, hence the -160 in d.
        EXPECT_EQ(view_record.position.yaw, 2048);
        EXPECT_EQ(view_record.position.pitch, 1024 - 364);
        EXPECT_EQ(anim_resets, 1);
        // Step 0 resets the animations but leaves the Dialons; they change at step 1.
        EXPECT_EQ(game_options.dialon[0][2], 1);
        camera_start_orbit(&car, 1);
        EXPECT_EQ(anim_resets, 2);
        EXPECT_EQ(game_options.dialon[0][2], 2);
        EXPECT_EQ(game_options.dialon[1][2], 2);
        EXPECT_EQ(car.flags, 0);

        // Half way round at 60 Hz: a = 1024, the camera beside the car.
        if (hz60) {
            camera_start_orbit(&car, 45);
            // At a right angle the sine is 4096, and 4096 / 8 = 512 takes x to 39488, while z is
            // the car's own. The height is 45 x 256 / 90 - 512 = -384.
            EXPECT_EQ(Position(), "39488,-384,80000");
            // d = (512, 384, 96): yaw 1024 - T[96 x 1024 / 512], pitch
            // 1024 - (1024 - T[384 x 1024 / 520]).
            EXPECT_EQ(Angles(), "415,903,0");
        }
        EXPECT_EQ(anim_resets, 2);

        // N - 2: the in-car view and the Dialons back; N and beyond nothing.
        camera_start_orbit(&car, n - 3);
        EXPECT_EQ(car.flags, 0);
        camera_start_orbit(&car, n - 2);
        EXPECT_EQ(car.flags, CAR_FLAG_IN_CAR_VIEW);
        EXPECT_EQ(game_options.dialon[0][2], 1);
        EXPECT_EQ(game_options.dialon[1][2], 0);
        // The same whole-number steps the orbit takes, rounding included. At 60 Hz the angle is 88
        // x 2048 / 90 = 2002 and the height 250 - 512 = -262; at 50 Hz 73 x 2048 / 75 = 1993 and
        // 249 - 512 = -263.
        const int32_t a = (n - 2) * 2048 / n;
        const int32_t x = 40000 - rsin(a) / 8, z = 80000 - rcos(a) * -512 / 4096;
        EXPECT_EQ(Position(), std::to_string(x) + "," + std::to_string((n - 2) * 256 / n - 512) + "," +
                                  std::to_string(z));
        // Cleared by hand so that step N - 1 has to set the in-car flag itself and not merely
        // leave it from the step before.
        car.flags = 0;
        camera_start_orbit(&car, n - 1);
        EXPECT_EQ(car.flags, CAR_FLAG_IN_CAR_VIEW);
        // Distinct marks in each place and angle. Steps from N on must leave them, the cleared
        // flag and the reset count untouched.
        view_record.position = ViewPosition{1, 2, 3, 0, 4, 5, 6};
        car.flags = 0;
        for (int32_t step : {n, n + 1, 1000}) camera_start_orbit(&car, step);
        EXPECT_EQ(Position(), "1,2,3");
        EXPECT_EQ(Angles(), "4,5,6");
        EXPECT_EQ(car.flags, 0);
        EXPECT_EQ(anim_resets, 2);
    }
    // Another car keeps the Dialons as they are.
    game_options.dialon[0][2] = 1;
    player_cars[1] = Car(0, 50);
    // Step 1 is where the first player's car would set the Dialon to 2; for the second car it has
    // to stay 1.
    camera_start_orbit(&player_cars[1], 1);
    EXPECT_EQ(game_options.dialon[0][2], 1);
    // A second start before the first ended keeps the player's settings.
    camera_start_orbit(&player_cars[0], 1);
    // The Dialon is already 2 when this second step 1 runs. Keeping the current value again would
    // store 2 as the player's own setting, and the end of the orbit would bring back 2 instead of
    // 1.
    camera_start_orbit(&player_cars[0], 1);
    // The loop above ended at 50 Hz, so the orbit is 75 steps long and 73 is the step N - 2 that
    // gives the settings back.
    camera_start_orbit(&player_cars[0], 73);
    EXPECT_EQ(game_options.dialon[0][2], 1);
}

// ---- the director ------------------------------------------------------------------------------------------------

struct DirectorOnCourse : CameraTest {
    static void SetUpTestSuite() {
        // This function hides the fixture's own one of the same name, so the game has to be
        // started explicitly before the course is installed.
        CameraTest::SetUpTestSuite();
        kvcourse::Install();
    }
};

TEST_F(DirectorOnCourse, NearestSpotTieAndWrap) {
    // Spots every 124 segments from 0.
    GameModeType = 5;       // the attract race cuts at once
    // A tie goes to the lower spot: segment 62 is 62 away from both 0 and 124 and takes spot 0, 63
    // takes spot 1. Distance also runs across the end of the lap: 1431 still takes spot 11 at
    // 1364, while 1432 goes over to spot 0.
    struct Case {
        int32_t segment, spot;
    } cases[] = {{0, 0}, {61, 0}, {62, 0}, {63, 1}, {1480, 0}, {1431, 11}, {1432, 0}, {1433, 0}, {700, 6}};
    // -1 is no spot at all, so the first frame counts as a change even when the nearest spot is 0.
    camera_director_state.spot = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.segment);
        car_record car = Car(0, 50);
        car.segment = c.segment;
        camera_director(2, &car);
        EXPECT_EQ(camera_director_state.spot, c.spot);
    }
    // Spot 2 is a fixed camera (kind 3): at 4 x its place with its own
    // angles, its roll at the cut 16 and its screen distance.
    const kvdata::CameraSpot &s = kvcourse::TestCourse().spots[2];
    // The expected values below hold for kind 3 only. A changed test course should stop the test
    // here, not fail later with puzzling numbers.
    ASSERT_EQ(s.kind, 3);
    car_record car = Car(0, 50);
    // 248 is 2 x 124, exactly at spot 2. The last case left spot 6, so this frame is a cut and the
    // roll is the one given for the cut.
    car.segment = 248;
    camera_director(2, &car);
    EXPECT_EQ(Position(), std::to_string(4 * s.x) + "," + std::to_string(4 * s.y) + "," + std::to_string(4 * s.z));
    EXPECT_EQ(Angles(), std::to_string(s.pitch) + "," + std::to_string(s.yaw) + ",16");
    EXPECT_EQ(Nubo_GteReadControl(26), (uint32_t)s.screen_distance);
}

TEST_F(DirectorOnCourse, NoCutWithinTheSpacingOutsideTheAttractRace) {
    for (int32_t hz60 : {1, 0}) {
        SCOPED_TRACE(hz60 ? "60 Hz" : "50 Hz");
        video_60hz = hz60;
        const int32_t spacing = hz60 ? 31 : 26;
        car_record car = Car(0, 50);
        // A fresh director stands at spot 0 with no frames counted, so the spacing has to pass in
        // full before the car near spot 1 can cause a cut.
        camera_director_state = CameraDirector{};
        anim_resets = 0;
        // Near spot 1 from the first frame: the cut waits for the spacing.
        car.segment = 124;
        int32_t frame = 1;
        for (; camera_director_state.spot == 0; ++frame) {
            camera_director(2, &car);
            // Ends the loop with a failure if the cut never comes, instead of running for ever.
            ASSERT_LT(frame, 100);
        }
        // The loop raises frame once more after the call that cut, hence the - 1: the cut falls in
        // call 31 at 60 Hz and in call 26 at 50 Hz.
        EXPECT_EQ(frame - 1, spacing);
        EXPECT_EQ(camera_director_state.cut, 1);
        EXPECT_EQ(anim_resets, 1);
        // Straight back to spot 0: again only after the spacing.
        car.segment = 0;
        std::vector<int32_t> cuts;
        for (int32_t f = 1; f <= 3 * spacing; ++f) {
            camera_director(2, &car);
            if (camera_director_state.cut) cuts.push_back(f);
            // The car moves on just after the cut to spot 0 has been seen, so the next cut needs
            // another full spacing: frames 31 and 62 at 60 Hz. After that it stays at spot 2, and
            // the remaining frames bring no third cut.
            if (f == spacing + 1) car.segment = 248;
        }
        EXPECT_EQ(cuts, (std::vector<int32_t>{spacing, 2 * spacing}));
        EXPECT_EQ(camera_director_state.spot, 2);
    }
    // In the attract race every change cuts at once.
    GameModeType = 5;
    car_record car = Car(0, 50);
    camera_director_state = CameraDirector{};
    for (int32_t segment : {124, 0, 248}) {
        car.segment = segment;
        camera_director(2, &car);
        EXPECT_EQ(camera_director_state.cut, 1) << segment;
        // The frame count starts again at each cut, even when cuts follow one another in
        // successive frames.
        EXPECT_EQ(camera_director_state.frames, 0);
    }
}

// A car driven round the course on the computer cars' line, the director
// cutting to the nearest spot as the attract race does: each cut frames the
// car (its place in front of the camera, inside the picture, no farther than
// 2,500 units through a lens of 400) on most of its frames and at the cut,
// and the lap as a whole on nearly all; on the oval, on the circle (the
// tests' generated disc's course) and on full-size courses (the player's):
// course 0's, course 3's of the longest segments, course 4's of the
// tightest bends and course 5's of the shortest segments.
TEST_F(DirectorOnCourse, CutsFrameTheCarRoundTheLap) {
    const std::pair<kvcourse::Shape, int32_t> courses[] = {{kvcourse::OVAL, 0},      {kvcourse::CIRCLE, 0},
                                                            {kvcourse::FULL_SIZE, 0}, {kvcourse::FULL_SIZE, 3},
                                                            {kvcourse::FULL_SIZE, 4}, {kvcourse::FULL_SIZE, 5}};
    for (const auto &[shape, place] : courses) {
        SCOPED_TRACE(shape == kvcourse::OVAL     ? "the oval"
                     : shape == kvcourse::CIRCLE ? "the circle"
                                                 : "the full size, course " + std::to_string(place));
        kvcourse::Install(false, place, kvcourse::NO_ITEMS, shape);
        GameModeType = 5;
        const kvcourse::Course &c = kvcourse::TestCourse(shape, place);
        // Forces a cut in the first frame, which opens the first entry of cuts. The loop needs
        // that entry before it can count any frame.
        camera_director_state.spot = -1;
        // The frames from one cut to the next: how many there were, in how many the car was
        // framed, and whether it was framed in the first.
        struct Cut {
            int32_t spot, frames = 0, framed = 0;
            bool at_cut = false;
        };
        std::vector<Cut> cuts;
        // The car drives towards lower segment numbers, so it faces half a turn away from a
        // segment's heading. The mask keeps the angle within 0 to 4095: a heading of 3000 becomes
        // 5048 and then 952.
        for (int32_t i = kvcourse::kSegments - 1; i >= 0; --i) {
            const kvdata::TrackSegment &s = c.segments[(size_t)i];
            car_record car = Car((s.heading + 2048) & 4095, 50);
            car.drawn_yaw = (int16_t)car.yaw;
            car.segment = i;
            // The path offset is added to the segment's centre in course units, and the sum is
            // brought to the car's four times finer units.
            car.quarter_x = 4 * (s.x + c.path[(size_t)i].first);
            car.quarter_y = 4 * s.height;
            car.quarter_z = 4 * (s.z + c.path[(size_t)i].second);
            camera_director(2, &car);
            const ViewPosition &v = view_record.position;
            const MATRIX &m = view_record.camera_matrix;
            const double d[3] = {(double)car.quarter_x - v.x, (double)car.quarter_y - v.y,
                                 (double)car.quarter_z - v.z};
            double r[3];
            // Turns the vector from camera to car into camera space, with 4096 as one. Doubles are
            // used so that the check neither overflows nor depends on the coprocessor it is
            // testing.
            for (int k = 0; k < 3; ++k) r[k] = (m.m[k][0] * d[0] + m.m[k][1] * d[1] + m.m[k][2] * d[2]) / 4096;
            const double screen = Nubo_GteReadControl(26);
            // The usual perspective division about the centre (160, 128) of a 320 by 256 picture.
            // With a screen distance of 400 and r = (800, 0, 4000) the car is 1,000 course units
            // deep and stands at x = 160 + 80 = 240.
            const double depth = r[2] / 4, x = 160 + screen * r[0] / r[2], y = 128 + screen * r[1] / r[2];
            // Depth is scaled to a lens of 400, so what counts is how large the car looks: 5,000
            // units through a lens of 800 pass just like 2,500 through 400. A car behind the
            // camera fails on the depth, whatever x and y come out as.
            const bool framed = depth > 0 && depth * 400 / screen <= 2500 && x >= 0 && x < 320 && y >= 0 && y < 256;
            if (camera_director_state.cut) cuts.push_back({camera_director_state.spot});
            ASSERT_FALSE(cuts.empty());
            Cut &cut = cuts.back();
            if (cut.frames++ == 0) cut.at_cut = framed;
            cut.framed += framed;
        }
        int32_t frames = 0, framed = 0;
        for (const Cut &cut : cuts) {
            SCOPED_TRACE("spot " + std::to_string(cut.spot));
            EXPECT_TRUE(cut.at_cut);
            // Two thirds in whole numbers: of 124 frames at least 83 must be framed, since 83 x 3
            // = 249 reaches 248 and 82 x 3 does not.
            EXPECT_GE(cut.framed * 3, cut.frames * 2) << cut.framed << " of " << cut.frames;
            frames += cut.frames, framed += cut.framed;
        }
        EXPECT_EQ(cuts.size(), (size_t)kvcourse::CameraSpotCount(shape) + 1)
            << "every spot, spot 0 at both ends of the lap";
        // The whole lap is held to nine tenths, so several cuts that just reach their two thirds
        // would still fail here.
        EXPECT_GE(framed * 10, frames * 9) << framed << " of " << frames;
    }
    // The course is installed once per suite, so the default one has to be put back for the tests
    // that run after this.
    kvcourse::Install();
}

// Hand-made spots on a ring of four segments 1,024 apart along z (centre
// x 100, heights 10, -10, -30, -50), with the car on segment 2 facing +z,
// its aim point 256 ahead: T = (400, 0, 8448).
struct DirectorOnSpots : CameraTest {
    track_segment segments[4] = {};
    std::vector<uint8_t> spots;
    track_segment *saved_segments = nullptr;
    int32_t saved_count = 0;
    const uint8_t *saved_spots = nullptr;
    int32_t saved_spot_count = 0;
    car_record car{};

    void SetUp() override {
        CameraTest::SetUp();
        // The course's own pointers and counts are kept before they are replaced; TearDown needs
        // them to put the installed course back.
        saved_segments = track_segments, saved_count = track_segment_count;
        saved_spots = course_camera_spots, saved_spot_count = course_camera_spot_count;
        for (int i = 0; i < 4; ++i) {
            track_segment &s = segments[i];
            s.x = 100, s.z = 1024 * i, s.height = (int16_t)(10 - 20 * i);
            s.end1_x = 50, s.half_width_positive = 50, s.shoulder_positive = 10;
            s.end2_x = -50, s.half_width_negative = 50, s.shoulder_negative = 10;
        }
        track_segments = segments;
        track_segment_count = 4;
        car.segment = 2;
        // Segment 2 lies at x 100, z 2048, four times that for the car. The aim point's z of 8448
        // is 2112 in course units, which is the number the spots below use to stand on it or at a
        // round distance from it.
        car.quarter_x = 400, car.quarter_y = 0, car.quarter_z = 8192;
        GameModeType = 5;
    }
    void TearDown() override {
        // The globals point into this fixture, which is destroyed after the test, so they must be
        // turned back before its segments and spot bytes go.
        track_segments = saved_segments, track_segment_count = saved_count;
        course_camera_spots = saved_spots, course_camera_spot_count = saved_spot_count;
        CameraTest::TearDown();
    }
    // Makes the given spot the course's only one, placed at the car's segment whatever segment it
    // names, and resets the director so that its next call cuts to it.
    void Use(const kvdata::CameraSpot &spot) {
        kvdata::CameraSpot s = spot;
        s.segment = 2;
        spots = kvdata::CameraSpotRecord(s);
        kvdata::CameraSpot end;
        const kvdata::Bytes tail = kvdata::CameraSpotRecord(end);
        spots.insert(spots.end(), tail.begin(), tail.end());
        // Taken after the insert, since growing the vector may move its bytes. The vector is a
        // member, so the pointer holds until the next Use.
        course_camera_spots = spots.data();
        course_camera_spot_count = 1;
        camera_director_state = CameraDirector{};
        camera_director_state.spot = -1;
    }
};

TEST_F(DirectorOnSpots, KindsPlacedAndAimed) {
    // Kind 2 starts at the spot: from z 6400 it goes three quarters of the 2,048 to the aim point,
    // to 7936. For kind 4 the point above the spot is (400, -400, 4000); half way to the aim point
    // is (400, -200, 6224), 200 up over 2,224, a pitch of -58. Kind 6 goes back 4 x 1,024 from
    // 8192 to segment 1 at 4096.
    struct Case {
        const char *what;
        // Each row builds its spot with a lambda called on the spot, so that members it does not
        // name keep the defaults of CameraSpot.
        kvdata::CameraSpot spot;
        const char *position, *angles;
        int32_t screen;
    } cases[] = {
        {"1: at the spot, aimed at the car", [] { kvdata::CameraSpot s; s.kind = 1, s.x = 100, s.y = -50, s.z = 3000, s.screen_distance = 300; return s; }(),
         "400,-200,12000", "36,2048,0", 300},
        {"2: three quarters of the way to the car", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 1600, s.screen_distance = 400; return s; }(),
         "400,0,7936", "0,0,0", 400},
        {"2: far: the zoom held to 1,024", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 2112 - 4096, s.screen_distance = 400; return s; }(),
         "400,0,4352", "0,0,0", 1024},
        {"2: near: the zoom held to 280", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 2048, s.screen_distance = 400; return s; }(),
         "400,0,8384", "0,0,0", 280},
        {"2: a long lens stops short of the car", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 2112 - 4096, s.screen_distance = 32768; return s; }(),
         "400,0,-5888", "0,0,0", 1024},
        {"3: at the spot with its own angles", [] { kvdata::CameraSpot s; s.kind = 3, s.x = -7, s.y = 8, s.z = 9, s.pitch = 33, s.yaw = 44, s.screen_distance = 250; return s; }(),
         "-28,32,36", "33,44,0", 250},
        {"4: aimed half way between a point over the spot and the car", [] { kvdata::CameraSpot s; s.kind = 4, s.x = 100, s.z = 1000, s.third = 100, s.blend = 512, s.screen_distance = 260; return s; }(),
         "400,0,4000", "-58,0,0", 260},
        {"5: the course point with an offset", [] { kvdata::CameraSpot s; s.kind = 5, s.pitch = 2048, s.blend = 500, s.screen_distance = 270; return s; }(),
         "400,-30,8692", "-2048,0,0", 270},
        {"6: the course point a segment back, aimed at the car", [] { kvdata::CameraSpot s; s.kind = 6, s.x = 1024, s.screen_distance = 280; return s; }(),
         "400,-10,4096", "1,0,0", 280},
        {"mode's kind bits only", [] { kvdata::CameraSpot s; s.kind = 0x33, s.x = 1, s.y = 2, s.z = 3, s.screen_distance = 290; return s; }(),
         "4,8,12", "0,0,0", 290},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.spot);
        // The flag starts at 1 and the recorded calls at none, so the 0 and the single entry
        // checked below belong to this one call.
        camera_on_car = 1;
        view_cuts.clear();
        camera_director(2, &car);
        EXPECT_EQ(Position(), c.position);
        EXPECT_EQ(Angles(), c.angles);
        EXPECT_EQ((int32_t)Nubo_GteReadControl(26), c.screen);
        EXPECT_EQ(camera_on_car, 0);
        EXPECT_EQ(view_cuts.size(), 1u) << "the matrix is rebuilt";
        EXPECT_EQ(camera_director_state.target_z, 8448);
    }
}

TEST_F(DirectorOnSpots, ModesAndTheRollRamp) {
    kvdata::CameraSpot spot;
    spot.kind = 3, spot.x = 10, spot.screen_distance = 300;
    // A roll time of 4 lasts 24 frames at 60 Hz and 20 at 50 Hz, that is 6 or 5 frames for each
    // unit.
    spot.roll_cut = 0, spot.roll_end = 400, spot.roll_time = 4;
    for (int32_t hz60 : {1, 0}) {
        SCOPED_TRACE(hz60 ? "60 Hz" : "50 Hz");
        video_60hz = hz60;
        const int32_t ramp = hz60 ? 24 : 20;
        Use(spot);
        std::vector<int32_t> rolls;
        // Runs two frames past the end of the ramp to show that the roll then holds and does not
        // go on beyond 400.
        for (int32_t f = 0; f <= ramp + 2; ++f) {
            camera_director(2, &car);
            rolls.push_back(view_record.position.roll);
        }
        EXPECT_EQ(rolls[0], 0);
        EXPECT_EQ(rolls[(size_t)ramp / 2], 200);
        // The frame before the end, rounded down: 400 x 23 / 24 = 383 at 60 Hz and 400 x 19 / 20 =
        // 380 at 50 Hz.
        EXPECT_EQ(rolls[(size_t)ramp - 1], 400 * (ramp - 1) / ramp);
        EXPECT_EQ(rolls[(size_t)ramp], 400);
        EXPECT_EQ(rolls[(size_t)ramp + 2], 400);
    }
    // Mode 1 takes kind 1 at the first spot whatever its kind; mode 0
    // follows the car.
    Use(spot);
    camera_director(1, &car);
    EXPECT_EQ(Position(), "40,0,0");
    // The spot itself has kind 3 and would keep its own yaw. The aimed yaw seen here comes from
    // the camera at x 40 looking at the aim point (400, 0, 8448).
    EXPECT_EQ(view_record.position.yaw, 1024 - angle_atan2(400 - 40, 8448));
    // Cleared so that the follow camera has no turn left to catch up with: it stands 250 above and
    // 720 behind the car, at 8192 - 720 = 7472.
    view_record.position = ViewPosition{};
    car.body_height = 50;
    camera_director(0, &car);
    EXPECT_EQ(camera_on_car, 1);
    EXPECT_EQ(Position(), "400,-250,7472");
}

// ---- the matrices ------------------------------------------------------------------------------------------------

TEST_F(CameraTest, MatricesAgainstProductsOfTheAxisRotations) {
    struct Case {
        int32_t pitch, yaw, roll, sway;
    } cases[] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 700, 0, 0}, {0, 0, -300, 0}, {300, 1500, 40, 12}, {-90, 3900, 2100, -7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pitch) + "," + std::to_string(c.yaw) + "," + std::to_string(c.roll));
        ViewPosition &v = view_record.position;
        v = ViewPosition{11, 22, 33, 0, c.pitch, c.yaw, c.roll};
        // The sway enters the mirror's matrix alone, at twice its value; the camera matrix is
        // expected without it.
        player_cars[0].sway_pitch = (int16_t)c.sway;
        current_view = 4;
        view_cuts.clear();
        camera_update_matrix();
        // Built in the order roll, pitch, yaw, so a point is turned by the yaw first. The grouping
        // matters as well: every fixed-point product rounds, and multiplying pitch and yaw
        // together first could differ in the last digit.
        const MATRIX tilt = Product(Rz(c.roll), Rx(c.pitch));
        const MATRIX camera = Product(tilt, Ry(c.yaw));
        EXPECT_EQ(Rows(view_record.camera_matrix), Rows(camera));
        EXPECT_EQ(Rows(camera_rotation), Rows(camera));
        EXPECT_EQ(Rows(camera_tilt), Rows(tilt));
        EXPECT_EQ(Rows(camera_yaw_matrix), Rows(Ry(c.yaw)));
        MATRIX mirror = Product(Product(Rx(2 * c.sway), Ry(2048)), camera);
        // Negating the first row swaps left and right, as a mirror does. The half turn alone would
        // show the view behind the right way round.
        for (int k = 0; k < 3; ++k) mirror.m[0][k] = (int16_t)-mirror.m[0][k];
        EXPECT_EQ(Rows(mirror_camera_matrix), Rows(mirror));
        // The coprocessor must be left holding the camera's rotation, although the mirror's matrix
        // is worked out in the same call.
        for (int k = 0; k < 9; ++k) EXPECT_EQ(Control16(k), camera.m[k / 3][k % 3]) << "element " << k;
        ASSERT_EQ(view_cuts.size(), 1u);
        EXPECT_EQ(view_cuts[0].view, 4);
        EXPECT_EQ(view_cuts[0].position[2], 33);
        EXPECT_EQ(view_cuts[0].angles[0], c.pitch);
        EXPECT_EQ(view_cuts[0].angles[1], c.yaw);
        EXPECT_EQ(view_cuts[0].angles[2], c.roll);

        // Only the middle row, the picture's vertical, is doubled, for the view that is drawn over
        // both halves. The largest element becomes 8192, which still fits 16 bits.
        camera_update_matrix_tall();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(view_record.camera_matrix.m[0][k], camera.m[0][k]);
            EXPECT_EQ(view_record.camera_matrix.m[1][k], 2 * camera.m[1][k]);
            EXPECT_EQ(view_record.camera_matrix.m[2][k], camera.m[2][k]);
        }

        const int32_t angles[3] = {c.pitch, c.yaw, c.roll};
        camera_rotation_from_angles(angles);
        EXPECT_EQ(Rows(headlight_matrix), Rows(camera));
    }
    // The plain half turn: the mirror looks back with x mirrored.
    view_record.position = ViewPosition{};
    player_cars[0].sway_pitch = 0;
    camera_update_matrix();
    // A half turn about y negates x and z; negating the x row again leaves the diagonal 1, 1, -1.
    EXPECT_EQ(Rows(mirror_camera_matrix), "4096,0,0 / 0,4096,0 / 0,0,-4096");
}

TEST_F(CameraTest, MenuCameraRowsAndTheShownCarsTurn) {
    setup_course_camera(0);
    EXPECT_EQ(Position(), "0,-256,0");
    EXPECT_EQ(Angles(), "512,0,0");
    // 512 is an eighth of a turn, whose sine and cosine are both 2896 when 4096 is one. The first
    // row carries a doubled x scale of 8192 on top of the rotation.
    EXPECT_EQ(Rows(view_record.camera_matrix), "8192,0,0 / 0,2896,-2896 / 0,2896,2896");
    EXPECT_EQ(Control16(0), 8192);
    setup_course_camera(1);
    EXPECT_EQ(Position(), "-16,-248,-96");
    EXPECT_EQ(Angles(), "120,0,0");
    EXPECT_EQ(view_record.camera_matrix.m[0][0], 8192);

    // A held button turns the shown car by 192 per call, both together cancel out, and the turn
    // stops at 3840 either way: 3700 + 192 = 3892 is held to 3840, and -3800 - 192 = -3992 to
    // -3840.
    struct Case {
        uint16_t held;
        int32_t from, to;
    } cases[] = {
        {PAD_L1, 0, 192}, {PAD_R1, 0, -192}, {PAD_L1 | PAD_R1, 500, 500}, {0, 500, 500},
        {PAD_L1, 3700, 3840}, {PAD_R1, -3800, -3840}, {PAD_L1, 3840, 3840},
    };
    for (const Case &c : cases) {
        player_cars[0].counter_steer = c.from;
        pad_records[0].held = c.held;
        setup_course_camera(1);
        EXPECT_EQ(player_cars[0].counter_steer, c.to) << c.held << " from " << c.from;
    }
    EXPECT_EQ(player_cars[1].counter_steer, 0);
}

// ---- bad input ---------------------------------------------------------------------------------------------------

TEST_F(DirectorOnSpots, BadViewsSpotKindsAndSpotData) {
    // A view outside 0-6 changes nothing, with one warning.
    for (int32_t view : {-1, 7, 1000}) {
        SCOPED_TRACE(view);
        current_view = 3;
        Fresh(1);
        // A valid view first gives known state. The cursor, viewport, table and view number it
        // leaves are what the bad view below must not disturb.
        setup_viewport(0);
        const uint8_t *cursor = prim_cursor;
        const ViewRect viewport = view_record.viewport;
        // Opened after the valid call, so the count covers the bad view's message alone.
        kvtest::LogCapture log;
        setup_viewport(view);
        EXPECT_EQ(current_view, 0);
        EXPECT_EQ(prim_cursor, cursor);
        EXPECT_EQ(cur_ot, draw_buffer[1].ot[0]);
        EXPECT_EQ(memcmp(&view_record.viewport, &viewport, sizeof viewport), 0);
        EXPECT_EQ(log.Count("view " + std::to_string(view)), 1);
    }
    // Spot kinds beyond the table and modes below 0 leave the camera.
    for (uint16_t kind : {7, 8, 15, 0xFFFF}) {
        SCOPED_TRACE(kind);
        kvdata::CameraSpot s;
        // The roll data would take the roll from its mark towards 99. The 6 expected below shows
        // that an unknown kind skips the roll ramp too, not just the placing.
        s.kind = kind, s.x = 5, s.roll_time = 2, s.roll_end = 99;
        Use(s);
        view_record.position = ViewPosition{1, 2, 3, 0, 4, 5, 6};
        camera_director(2, &car);
        EXPECT_EQ(Position(), "1,2,3");
        EXPECT_EQ(Angles(), "4,5,6");
        camera_director(-3, &car);
        EXPECT_EQ(Position(), "1,2,3");
    }
    // Zero data divides by nothing: a travelling spot with no screen
    // distance or standing on the aim point, a roll time of 0.
    struct Case {
        const char *what;
        kvdata::CameraSpot spot;
        const char *position;
        int32_t roll;
    } cases[] = {
        {"no screen distance", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 2000; return s; }(), "400,0,8000", 0},
        {"on the aim point", [] { kvdata::CameraSpot s; s.kind = 2, s.x = 100, s.z = 2112, s.screen_distance = 300; return s; }(), "400,0,8448", 0},
        {"no roll time", [] { kvdata::CameraSpot s; s.kind = 1, s.roll_cut = 10, s.roll_end = -70; return s; }(), "0,0,0", -70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.spot);
        camera_director(2, &car);
        EXPECT_EQ(Position(), c.position);
        EXPECT_EQ(view_record.position.roll, c.roll);
    }
    // No spots at all: the director follows the car.
    course_camera_spots = nullptr;
    // The spot cases above left camera_on_car at 0, so the 1 expected after this call shows that
    // the director fell back to following the car.
    course_camera_spot_count = 0;
    camera_director(2, &car);
    EXPECT_EQ(camera_on_car, 1);
    // A HUD kind outside the table builds the 4-row block and writes nothing
    // outside the block of either half.
    for (int32_t kind : {-1, 7, 99}) {
        SCOPED_TRACE(kind);
        std::vector<uint8_t> below[2], after;
        for (uint32_t half = 0; half < 2; ++half) {
            uint8_t *area = draw_buffer[half].prim_area;
            // Marks the 64 bytes before the HUD block in each half with a known pattern, so a
            // write in front of the block changes it.
            memset(area + HUD_BLOCK_OFFSET - 64, 0x5A, 64);
            below[half].assign(area + HUD_BLOCK_OFFSET - 64, area + HUD_BLOCK_OFFSET);
        }
        // The bytes straight after the first half are the start of the second. They are kept as
        // they are, not overwritten with a pattern, and compared once the block has been built.
        const uint8_t *next = (const uint8_t *)&draw_buffer[1];
        after.assign(next, next + 64);
        init_hud_sprites(kind);
        for (uint32_t half = 0; half < 2; ++half) {
            const uint8_t *area = draw_buffer[half].prim_area;
            EXPECT_EQ(std::vector<uint8_t>(area + HUD_BLOCK_OFFSET - 64, area + HUD_BLOCK_OFFSET), below[half]);
            // Index 3 is the last row of the 4-row block, so a smaller block would leave it
            // without this x.
            EXPECT_EQ(hud_sprite_block(half)[3].x0, 10);
        }
        EXPECT_EQ(std::vector<uint8_t>(next, next + 64), after);
    }
}

} // namespace
