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

kvdata::Bytes Drivers() {
    std::vector<kvdata::CpuDriver> rows;
    for (int r = 0; r < 11; r++) {
        kvdata::CpuDriver d;
        d.top_speed = 1400 + 10 * r;
        d.gears = 4;
        const int16_t powers[6] = {900, 700, 520, 400, 300, 200};
        const int16_t bounds[6] = {500, 900, 1250, 1500, 1600, 1700};
        for (int k = 0; k < 6; k++) {
            d.scaled[k] = powers[k];
            d.plain[k] = bounds[k];
        }
        d.plain[6] = 80;
        d.plain[7] = 220;
        d.value_38 = -2000;
        d.value_40 = 1900;
        d.value_44 = 1024;
        d.value_46 = 1;
        rows.push_back(d);
    }
    return kvdata::CpuDataFile(rows);
}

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
    static const kvdata::Bytes drivers = Drivers();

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

} // namespace
