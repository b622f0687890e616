// The attract race and music player on the real runtime. What they draw
// and the neighbours they call (race frame, camera, 3D drawers, disc music)
// are recorded through linker wraps (tests/attract_screens.cmake); the 2D
// drawers also run for real so that their packets are built.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/ui/afterimage.h"
#include "game/ui/attract_demo.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"

namespace {

// ---- recorded calls ----

struct Record {
    // Fresh() empties this before each frame of Run(), so its size tells how many texts the latest
    // frame drew.
    std::vector<std::string> texts;   // the 12-dot texts (the music panel's)
    // These counters only grow until g is assigned anew, so a test that wants the calls of one
    // frame takes the difference before and after it.
    int race_updates = 0, director = 0, eye = 0, cars_view = 0, single_cars = 0, afterimage_draws = 0,
        afterimage_toggles = 0, stops = 0, demo_music = 0;
    // One entry for each camera_director call, so back() is the car followed in the latest frame
    // that used the director. Free camera frames add none, and back() needs at least one entry.
    std::vector<const car_record *> followed;
    std::vector<std::pair<int32_t, int32_t>> selects, fades, sound_fades;
    std::vector<int32_t> plays;
} g;
// The answer of the wrapped camera_director_may_cut. SetUp() gives leave again with 1, so a test
// that refuses it does not affect the next.
int32_t g_may_cut = 1;

} // namespace

extern "C" {
int32_t __real_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot);
int32_t __wrap_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    g.texts.push_back(text);
    return __real_draw_text12(x, y, text, brightness, slot);
}

void __wrap_race_update(int32_t type) {
    // The wraps check their arguments themselves, so a wrong type, mode or view fails whichever
    // test is running at that moment.
    EXPECT_EQ(type, 5);
    ++g.race_updates;
}
void __wrap_camera_director(int32_t mode, const car_record *car) {
    EXPECT_EQ(mode, 2);
    ++g.director;
    g.followed.push_back(car);
}
int32_t __wrap_camera_director_may_cut(void) { return g_may_cut; }
void __wrap_init_eye_matrix(const car_record *, const void *) { ++g.eye; }
void __wrap_setup_viewport(int32_t) {}
void __wrap_camera_update_matrix(void) {}
void __wrap_track_objects_update(int32_t) {}
void __wrap_clear_track_objects(int32_t) {}
void __wrap_draw_cars(int32_t view) {
    EXPECT_EQ(view, 6);
    ++g.cars_view;
}
void __wrap_draw_car(car_record *, int32_t) { ++g.single_cars; }
void __wrap_render_race_course(int32_t) {}
void __wrap_draw_track_objects(int32_t) {}
void __wrap_draw_course(int32_t) {}
void __wrap_cd_music_select(int32_t row, int32_t track) { g.selects.push_back({row, track}); }
void __wrap_cd_music_play(int32_t repeat) { g.plays.push_back(repeat); }
void __wrap_cd_music_fade(int32_t level, int32_t frames) { g.fades.push_back({level, frames}); }
void __wrap_sound_fade(int32_t level, int32_t frames) { g.sound_fades.push_back({level, frames}); }
void __wrap_sound_stop_all(void) { ++g.stops; }
void __wrap_select_demo_music(void) { ++g.demo_music; }
void __wrap_draw_afterimage_if_shown(void) { ++g.afterimage_draws; }
void __wrap_replay_afterimage_toggle(void) { ++g.afterimage_toggles; }
}

namespace {

// Mode in the high byte and state in the low one, so job 2.9 reads 0x0209 and both are compared in
// one go.
uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

class Screens : public ::testing::Test {
  protected:
    // AttractRun inherits this, so the runtime is started once for each of the two suites, not
    // once for the executable.
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        g = Record{};
        g_may_cut = 1;
        region_id = 0;
        video_60hz = 1;
        memset(pad_records, 0, sizeof pad_records);
        Fresh();
    }
    // Tests switch video_60hz to 0 for 50 Hz and do not put it back themselves; this also runs
    // when an ASSERT has left the test early.
    void TearDown() override {
        region_id = 0;
        video_60hz = 1;
    }
    static void Fresh() {
        kvgame::FreshTables();
        g.texts.clear();
    }
    static void Press(uint16_t pressed, uint16_t held = 0) {
        pad_records[0].pressed = pressed;
        // A button that has just gone down is also held, as on a real pad, so code that reads
        // either word sees it.
        pad_records[0].held = held | pressed;
    }
};

// ---- attract race and music player ----

bool IsPermutation(const int32_t *order) {
    // Sorting a copy leaves the caller's order as it was. A duplicate shows up as a wrong value at
    // its place: 0, 1, 1, 3, ... fails at k = 2.
    std::vector<int32_t> v(order, order + 8);
    std::sort(v.begin(), v.end());
    for (int32_t k = 0; k < 8; ++k)
        if (v[(size_t)k] != k) return false;
    return true;
}

TEST_F(Screens, AttractCourseOrderShuffledFirstThenTakenInTurn) {
    // Entry 0 is -1 until the order has been shuffled and 0 afterwards, entries 1 to 8 hold the
    // courses, and entry 9 counts how many of them have been taken.
    reset_random_play();
    EXPECT_EQ(attract_course_order[0], -1);
    frame_count = 1234;
    start_attract_demo(ATTRACT_RACE);
    EXPECT_EQ(attract_course_order[0], 0);
    ASSERT_TRUE(IsPermutation(attract_course_order + 1));
    int32_t order[8];
    // Kept because the eighth start shuffles the entries in place; the comparison with the courses
    // taken, and the one at the end, need the first order.
    memcpy(order, attract_course_order + 1, sizeof order);
    std::vector<int32_t> courses = {CourseIndex};
    EXPECT_EQ(attract_course_order[9], 1);
    // The start above took the first course, so seven more use up the order.
    for (int k = 1; k < 8; ++k) {
        start_attract_demo(ATTRACT_RACE);
        courses.push_back(CourseIndex);
    }
    EXPECT_EQ(courses, std::vector<int32_t>(order, order + 8));
    // After the eighth the order is shuffled again and starts over.
    EXPECT_EQ(attract_course_order[9], 0);
    ASSERT_TRUE(IsPermutation(attract_course_order + 1));
    start_attract_demo(ATTRACT_RACE);
    EXPECT_EQ(CourseIndex, attract_course_order[1]);
    // The shuffle is seeded by the frame count: the same count gives the same order.
    frame_count = 1234;
    shuffle_course_order();
    EXPECT_TRUE(std::equal(order, order + 8, attract_course_order + 1));
}

TEST_F(Screens, AttractStartChoosesRowsAndGoesThroughTheHub) {
    // Marks the order as already shuffled, so the starts below take courses from it as it stands.
    attract_course_order[0] = 0;
    for (uint32_t seed : {1u, 7u, 99u}) {
        kvgame::SeedRandom(seed);
        start_attract_demo(ATTRACT_RACE);
        int teams = 0;
        for (int32_t i = 0; i < 4; ++i) {
            static const uint8_t kMaker[4] = {1, 3, 2, 0};
            // Each row sets the bit of its first column. Rows 2, 0, 3, 1 give 4 + 1 + 8 + 2 = 15,
            // while a repeated value would leave a bit clear, so 15 means that all four differ.
            teams |= 1 << SelectionRows[i][0];
            EXPECT_EQ(SelectionRows[i][1], kMaker[SelectionRows[i][0]]);
            EXPECT_LE(SelectionRows[i][2], 18);
        }
        EXPECT_EQ(teams, 15);
        EXPECT_EQ(Job(), 0x0123);
        EXPECT_EQ(job_arg, 0);
        EXPECT_EQ(load_script, 10);
        EXPECT_EQ(load_kind, 0);
        EXPECT_EQ(GameModeType, 5);
        // The start does not enter the race itself: it goes to job 0x0123 and leaves the race's
        // job here for after the loading.
        EXPECT_EQ(setup_next_job, 0x0209);
        EXPECT_EQ(attract_state.hue, 210);
        EXPECT_EQ(attract_state.saturation, 0);
        EXPECT_EQ(attract_state.value, 2300);
        EXPECT_EQ(attract_state.free_camera.screen_distance, 290);
        // The table counts tracks from 0 and track_number from 1. The row is fixed, so the course
        // alone decides the attract race's track.
        EXPECT_EQ(SoundRecord.track_number, gp_track_tables[2][CourseIndex] + 1);
    }
    // Seeded the same, the same rows.
    kvgame::SeedRandom(5);
    start_attract_demo(ATTRACT_RACE);
    uint8_t rows[4][4];
    memcpy(rows, SelectionRows, sizeof rows);
    kvgame::SeedRandom(5);
    // With the count back at 0 this start takes the first entry and cannot be the eighth, so it
    // does not shuffle the order.
    attract_course_order[9] = 0;
    start_attract_demo(ATTRACT_RACE);
    EXPECT_EQ(memcmp(rows, SelectionRows, sizeof rows), 0);
}

TEST_F(Screens, MusicPlayerCourseButtonsKeepTheOrder) {
    const struct {
        uint16_t held;
        int32_t course;
    } buttons[] = {{PAD_LEFT | PAD_L1, 0},  {PAD_LEFT | PAD_R2, 1},  {PAD_LEFT | PAD_L2, 2},  {PAD_RIGHT | PAD_R1, 3},
                   {PAD_LEFT | PAD_R1, 4},  {PAD_RIGHT | PAD_L2, 5}, {PAD_RIGHT | PAD_L1, 6}, {PAD_RIGHT | PAD_R2, 7}};
    attract_course_order[0] = 0;
    attract_course_order[9] = 3;
    for (const auto &b : buttons) {
        pad_records[0].held = b.held | PAD_CIRCLE;   // other buttons do not count
        // Set beforehand, so that the 0 expected below can only come from the start clearing it.
        afterimage_toggle = 1;
        start_attract_demo(MUSIC_PLAYER);
        EXPECT_EQ(CourseIndex, b.course);
        EXPECT_EQ(attract_course_order[9], 3);
        EXPECT_EQ(SoundRecord.track_number, 1);
        EXPECT_EQ(afterimage_toggle, 0);
    }
    // Buttons that match no course (or the attract race) take the order's next.
    pad_records[0].held = PAD_LEFT | PAD_L1 | PAD_R1;
    start_attract_demo(MUSIC_PLAYER);
    EXPECT_EQ(CourseIndex, attract_course_order[4]);
    EXPECT_EQ(attract_course_order[9], 4);
    // These buttons would choose course 0 in the music player; the attract race ignores them and
    // moves the count from 4 to 5.
    pad_records[0].held = PAD_LEFT | PAD_L1;
    start_attract_demo(ATTRACT_RACE);
    EXPECT_EQ(attract_course_order[9], 5);
}

class AttractRun : public Screens {
  protected:
    void SetUp() override {
        Screens::SetUp();
        static car_record *const kCars[7] = {&cpu_cars[0], &cpu_cars[1], &cpu_cars[2], &cpu_cars[3],
                                             &cpu_cars[4], &cpu_cars[5], &cpu_cars[6]};
        // Slot k holds cpu_cars[k], so the expected cars can be named by slot; the eighth slot
        // stays empty to match NumCars.
        for (int k = 0; k < 8; ++k) race_cars[k] = k < 7 ? kCars[k] : nullptr;
        for (int k = 0; k < 7; ++k) cpu_cars[k].absent = 0;
        NumCars = 7;
        attract_course_order[0] = 0;
        // Neither 0 nor a running fade, so a screen_fade of 0 in a test shows that the code under
        // test has written it.
        screen_fade = -1;
    }
    static void Begin(int32_t kind) {
        start_attract_demo(kind);
        // Fifteen tracks, of which the selector uses 1 to 14.
        SoundRecord.track_count = 15;
        SoundRecord.xa.play_status = XA_STOPPED;
        // Takes the place of the hub and the loading job. It must follow start_attract_demo, which
        // sets the job to 0x0123.
        job_mode = 2;
        job_state = 9;
        // Cleared last, so that calls made by the start itself are not counted as the run's.
        g = Record{};
    }
    // One frame of job 2.9 on a fresh half.
    static void Run(uint16_t pressed = 0, uint16_t held = 0, uint32_t edges0 = 0, uint32_t edges3 = 0) {
        Fresh();
        Press(pressed, held);
        // Press() leaves the edges alone, so they are written in each frame; with the default
        // arguments this also clears those of the frame before. The run reads confirm from entry
        // 0, circle from entry 2 and cross from entry 3.
        pad_records[0].edges[0] = edges0;
        pad_records[0].edges[2] = pressed & PAD_CIRCLE;
        pad_records[0].edges[3] = edges3;
        attract_demo_run();
    }
};

TEST_F(AttractRun, ConfirmIgnoredAtFirstThenTheFadeBackToTheMainMenu) {
    for (int32_t hz60 : {1, 0}) {
        SCOPED_TRACE(hz60);
        video_60hz = hz60;
        // Half a second at either rate.
        const int32_t guard = hz60 ? 30 : 25;
        Begin(ATTRACT_RACE);
        for (int32_t f = 1; f <= guard; ++f) {
            Run(PAD_START, 0, PAD_START);
            ASSERT_EQ(screen_fade, 0) << f;
        }
        EXPECT_EQ(g.demo_music, 1);
        // One start of the music, with repeat off.
        EXPECT_EQ(g.plays, std::vector<int32_t>{0});
        Run(PAD_START, 0, PAD_START);
        EXPECT_EQ(screen_fade, 63);   // set to 64 and counted down in the same frame
        EXPECT_EQ(g.sound_fades, (std::vector<std::pair<int32_t, int32_t>>{{0, 60}}));
        // Confirm moves the frame count on to the race's full length, 60 seconds at either rate.
        EXPECT_EQ(attract_state.frame, hz60 ? 3600 : 3000);
        // The confirm frame counts as the first. It left the fade at 63, so 63 more frames bring
        // it to 0 and the total to 64.
        int frames = 1;
        while (Job() == 0x0209 && frames < 100) {
            Run();
            ++frames;
        }
        EXPECT_EQ(frames, 64);
        EXPECT_EQ(Job(), 0x0103);
        EXPECT_EQ(g.stops, 1);
        // The race goes on being updated under the fade: the guard frames, the confirm frame and
        // the 63 after it.
        EXPECT_EQ(g.race_updates, guard + 64);
    }
}

TEST_F(AttractRun, TheAttractRaceEndsAtItsLengthAndTheCameraFollowsOtherCars) {
    Begin(ATTRACT_RACE);
    std::vector<const car_record *> changes = {};
    const car_record *last = nullptr;
    int32_t f = 0;
    // The test is for <= 0 because screen_fade is still -1 before the first frame; the upper bound
    // ends the loop if no fade ever comes.
    while (screen_fade <= 0 && f < 5000) {
        Run();
        ++f;
        // last starts as null, so the first frame's car is recorded as a change too.
        if (g.followed.back() != last) changes.push_back(last = g.followed.back());
    }
    EXPECT_EQ(f, 3600);
    // Every 451 frames: slot 0, 3, 1, 4, 2, 0, 3, 1, then 4 at frame 3609 is too late.
    const std::vector<const car_record *> want = {&cpu_cars[0], &cpu_cars[3], &cpu_cars[1], &cpu_cars[4],
                                                  &cpu_cars[2], &cpu_cars[0], &cpu_cars[3], &cpu_cars[1]};
    EXPECT_EQ(changes, want);
    EXPECT_EQ(g.cars_view, 3600);
    EXPECT_EQ(g.afterimage_toggles, 3600 - 4);
    EXPECT_EQ(g.afterimage_draws, 0);

    // Without the director's leave the followed car stays.
    Begin(ATTRACT_RACE);
    g_may_cut = 0;
    // With leave, the car would change at frames 452 and 903, so 1,000 frames pass two chances to
    // cut.
    for (int k = 0; k < 1000; ++k) Run();
    EXPECT_EQ(attract_state.followed_car, 0);
}

TEST_F(AttractRun, MusicPlayerViewModesTintAndFreeCamera) {
    Begin(MUSIC_PLAYER);
    Run();
    struct Step {
        int32_t toggle, free;
    } want[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    // Triangle steps through four modes: afterimage alone, free camera alone, both, then neither.
    // A frame uses either the free camera's eye matrix or the director, so exactly one of the two
    // counts rises.
    for (const Step &s : want) {
        const int eye = g.eye, director = g.director;
        Run(PAD_TRIANGLE);
        EXPECT_EQ(afterimage_toggle, s.toggle);
        EXPECT_EQ(afterimage_params.shown, s.toggle);
        EXPECT_EQ(attract_state.free_camera_on, s.free);
        EXPECT_EQ(g.eye - eye, s.free);
        EXPECT_EQ(g.director - director, 1 - s.free);
    }
    // Mode 1: the hue turns by 1 and wraps; R2 and L2 set the saturation, L2 winning.
    Run(PAD_TRIANGLE);
    ASSERT_EQ(attract_state.view_mode, 1);
    for (int k = 0; k < 200; ++k) Run(0, PAD_R1);
    EXPECT_EQ(attract_state.hue, 50);   // 210 + 200 - 360
    // From 50, 51 steps down reach -1, which wraps to 359.
    for (int k = 0; k < 51; ++k) Run(0, PAD_L1);
    EXPECT_EQ(attract_state.hue, 359);
    EXPECT_EQ(afterimage_params.tint[0], afterimage_params.tint[2]);   // grey without saturation
    Run(0, PAD_R2);
    EXPECT_EQ(attract_state.saturation, 2048);
    EXPECT_NE(afterimage_params.tint[0], afterimage_params.tint[2]);
    Run(0, PAD_R2 | PAD_L2);
    EXPECT_EQ(attract_state.saturation, 0);
    // Mode 2: the free camera turns by 16 and wraps; the hue stays.
    Run(PAD_TRIANGLE);
    Run(0, PAD_L1);
    // From 0, one step of 16 down wraps at 4096 to 4080; three steps up then give 4128, which
    // wraps to 32.
    EXPECT_EQ(attract_state.free_camera.yaw, 4080);
    for (int k = 0; k < 3; ++k) Run(0, PAD_R1);
    EXPECT_EQ(attract_state.free_camera.yaw, 32);
    EXPECT_EQ(attract_state.hue, 359);
    // The free camera draws race slots 1..6 one by one.
    g.single_cars = g.cars_view = 0;
    Run();
    EXPECT_EQ(g.single_cars, 6);
    EXPECT_EQ(g.cars_view, 0);
    // SELECT hides the panel and shows it again.
    auto titles = [] { return g.texts.size(); };
    Run();
    EXPECT_GT(titles(), 0);
    Run(PAD_SELECT);
    EXPECT_EQ(attract_state.panel_hidden, 1);
    EXPECT_EQ(titles(), 0);
    Run(PAD_SELECT);
    EXPECT_GT(titles(), 0);
}

TEST_F(AttractRun, MusicPlayerTrackSelectorDelaysAndRepeat) {
    Begin(MUSIC_PLAYER);
    Run();
    EXPECT_EQ(attract_state.hold_delay, 299);
    // Never track 0: left on 1 goes to the last (count - 1), right on it back to 1.
    std::vector<int32_t> tracks;
    // From track 1: left wraps to 14, right wraps back to 1, right goes to 2, and two lefts give 1
    // and 14.
    for (uint16_t b : {PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_LEFT, PAD_LEFT}) {
        Run(b);
        tracks.push_back(SoundRecord.track_number);
    }
    EXPECT_EQ(tracks, (std::vector<int32_t>{14, 1, 2, 1, 14}));
    EXPECT_TRUE(g.fades.empty());   // nothing plays: no fade
    // The start delay: the track starts on the 34th frame counting the change.
    g.selects.clear();
    g.plays.clear();
    int frames = 1;
    while (g.selects.empty() && frames < 100) {
        Run();
        ++frames;
    }
    EXPECT_EQ(frames, 34);
    // The order table counts from 0, so track 14 is entry 13.
    EXPECT_EQ(g.selects, (std::vector<std::pair<int32_t, int32_t>>{{0, music_track_order[13]}}));
    EXPECT_EQ(g.plays, std::vector<int32_t>{0});
    EXPECT_EQ(attract_state.hold_delay, 299);

    // While music plays a change fades it over 22 frames, once per guard of 30.
    SoundRecord.xa.play_status = XA_PLAYING;
    Run(PAD_RIGHT);
    Run(PAD_RIGHT);
    EXPECT_EQ(g.fades, (std::vector<std::pair<int32_t, int32_t>>{{0, 22}}));
    // The first press, the second and these 28 frames make up the guard of 30, so the next press
    // may fade again.
    for (int k = 0; k < 28; ++k) Run();
    Run(PAD_RIGHT);
    EXPECT_EQ(g.fades.size(), 2u);

    // When the hold delay has run out and nothing plays, the next track; with repeat the same.
    SoundRecord.xa.play_status = XA_STOPPED;
    // Longer than the hold delay of 299 and the start delay together, so the player has gone on by
    // itself before the track is noted.
    for (int k = 0; k < 400; ++k) Run();
    const int32_t now = SoundRecord.track_number;
    g.selects.clear();
    Run(PAD_CIRCLE);
    EXPECT_EQ(attract_state.repeat, 1);
    for (int k = 0; k < 400 && g.selects.empty(); ++k) Run();
    ASSERT_EQ(g.selects.size(), 1u);
    EXPECT_EQ(SoundRecord.track_number, now);
    EXPECT_EQ(g.plays.back(), 1);

    // 50 Hz: a start delay of 29 frames.
    video_60hz = 0;
    Begin(MUSIC_PLAYER);
    Run();
    // The change is made in this frame, which is why the count starts at 1.
    Run(PAD_RIGHT);
    frames = 1;
    while (g.selects.empty() && frames < 100) {
        Run();
        ++frames;
    }
    EXPECT_EQ(frames, 29);
}

TEST_F(AttractRun, MusicPlayerLeavesOnCrossToTheOptions) {
    Begin(MUSIC_PLAYER);
    music_player_return = 0;
    // Both edges are given in each of the 30 frames: confirm must do nothing here, and cross must
    // wait.
    for (int f = 1; f <= 30; ++f) Run(0, 0, PAD_START, PAD_CROSS);
    EXPECT_EQ(screen_fade, 0);   // confirm does not leave the player; cross only after frame 30
    Run(0, 0, 0, PAD_CROSS);
    EXPECT_EQ(screen_fade, 63);
    for (int f = 0; f < 63; ++f) Run();
    EXPECT_EQ(Job(), 0x0208);
    EXPECT_EQ(music_player_return, 1);
    // The run is 30 + 1 + 63 = 94 frames, and four of them do not draw the afterimage. The player
    // draws it through this call, where the attract race calls the replay's toggle.
    EXPECT_EQ(g.afterimage_draws, 94 - 4);
    // Called directly, as the frame loop does not run here. It goes back through the hub with load
    // script 8, where the start used 10.
    attract_demo_end();
    EXPECT_EQ(Job(), 0x0123);
    EXPECT_EQ(load_script, 8);
    EXPECT_EQ(second_ot_on, 0u);
}

} // namespace
