// A headless attract race on the generated course with box cars: the race
// set up as the loading job's race set-up does, then job 2.9 run by the
// frame loop for its whole length at 60 Hz, through the real race frame,
// camera director, course, cars and track objects, back to the main menu.
// The primitive area is watched through a wrap of prim_alloc; the run's
// time is reported, not limited.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/race_setup.h"
#include "game/sound/sound.h"
#include "game/ui/attract_demo.h"
#include "game_data.h"
#include "race_data.h"
#include "game_harness.h"
#include "model_set_bytes.h"
#include "test_course.h"

namespace {
int g_refused = 0;
} // namespace

extern "C" {
void *__real_prim_alloc(size_t bytes);
void *__wrap_prim_alloc(size_t bytes) {
    void *p = __real_prim_alloc(bytes);
    if (!p) ++g_refused;
    return p;
}
}

namespace {

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

TEST(AttractRaceRun, AWholeAttractRaceOnTheTestCourseEndsInTheMainMenu) {
    kvgame::SetRelease(0, 1);
    kvgame::Start();
    static std::vector<kvdata::Bytes> sets;
    sets.clear();
    for (uint32_t s = 0; s < 8; s++) sets.push_back(kvmodel::BoxCar());
    for (uint32_t s = 0; s < 8; s++) kvmodel::Install(sets[s], s);
    static const std::vector<kvdata::Bytes> specs(4, kvdata::CarDataBlock(0, 3, 20, 30, 40));
    for (int s = 0; s < 4; s++) car_spec[s] = specs[(size_t)s].data();
    static const kvdata::Bytes drivers = kvdata::RaceDrivers();

    kvgame::SeedRandom(68);
    reset_random_play();
    start_attract_demo(ATTRACT_RACE);
    ASSERT_EQ(Job(), 0x0123);
    ASSERT_EQ(setup_next_job, 0x0209);
    // The loading job's work for load script 10, done here: the course, the
    // computer drivers and the race set-up.
    kvcourse::Install(false, CourseIndex, kvcourse::ITEMS);
    set_cpu_data_block(drivers.data());
    cpu_data_block_records = 11;
    race_setup();
    ASSERT_EQ(NumCars, 7);
    job_mode = 2;
    job_state = 9;
    job_arg = 0;

    const auto t0 = std::chrono::steady_clock::now();
    int frames = 0;
    g_refused = 0;
    int32_t start_distance = race_cars[0]->course_distance;
    size_t most = 0;
    while (Job() == 0x0209 && frames < 4000) {
        kvgame::Frames(1);
        ++frames;
        most = std::max(most, (size_t)(prim_cursor - cur_frame->prim_area));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("attract race: %d frames in %.2f s (%.2f ms a frame), at most %zu bytes of the primitive area\n", frames,
           seconds, 1000.0 * seconds / frames, most);
    // 3,600 frames, the one that starts the fade, then 63 more of it.
    EXPECT_EQ(frames, 3600 + 63);
    EXPECT_EQ(Job(), 0x0103);
    EXPECT_EQ(g_refused, 0);
    EXPECT_LT(most, (size_t)HUD_BLOCK_OFFSET);
    EXPECT_GT(most, 4000u);   // the race view was drawn: course items, cars, objects
    EXPECT_NE(race_cars[0]->course_distance, start_distance);   // the cars drove
}

// The attract race as the main menu starts it: the loading job reads the
// race from the default game data (the sound plan's banks and engines, the
// course, its scene and drivers, the grid's cars) and the race runs.
TEST(AttractRaceRun, TheAttractRaceLoadsFromTheDefaultDiscAndRuns) {
    kvgame::SetRelease(0, 1);
    kvgame::Start();
    kvgame::SeedRandom(11);
    reset_random_play();
    start_attract_demo(ATTRACT_RACE);
    ASSERT_EQ(Job(), 0x0123);
    int frames = 0;
    while ((Job() == 0x0123 || Job() == 0x0124) && frames < 3000) {   // the hub, then the loading job
        kvgame::Frames(1);
        ++frames;
    }
    ASSERT_EQ(Job(), 0x0209) << "after " << frames << " frames of the loading job";
    // The attract race's sounds: the voice bank of row 4, the first car's
    // engine and the opponents' (set 0).
    EXPECT_EQ(common_record.race_bank_row, 4);
    EXPECT_EQ(common_record.engine_files[1], -1);
    EXPECT_EQ(common_record.engine_files[2], 0);
    EXPECT_EQ(NumCars, 7);
    const int32_t start_distance = race_cars[0]->course_distance;
    kvgame::Frames(300);
    EXPECT_EQ(Job(), 0x0209);
    EXPECT_NE(race_cars[0]->course_distance, start_distance);   // the cars drove
}

} // namespace
