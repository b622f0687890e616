// The options screen in the whole game on the real runtime: the menu from the
// module's entry, the controller page of a digital pad with its tables loaded
// from the generated disc, its model set and the game core's button map, the
// sound page, the screen position in both display environments, the test
// pattern, and the way back to the main menu; the real menu elements, help
// texts and 2D builders draw every frame. The pads are set by hand before
// each call of the job; the tables' load runs whole frames with the job
// parked until the file has arrived.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/ui/area_window.h"
#include "game/ui/widget.h"
#include "game_harness.h"

void SetJob(uint16_t job);

extern "C" {
int32_t __real_load_ui_tables(void);
int32_t __wrap_load_ui_tables(void) {
    const uint16_t mode = job_mode, state = job_state, arg = job_arg;
    pad_record pads[2];
    memcpy(pads, pad_records, sizeof pads);
    SetJob(0x0120);
    const std::vector<int32_t> answers = kvgame::RunStep(__real_load_ui_tables);
    memcpy(pad_records, pads, sizeof pads);   // the frames' pad update saw no controllers
    job_mode = mode;
    job_state = state;
    job_arg = arg;
    return answers.empty() ? 0 : answers.back();
}
}

namespace {

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

} // namespace

void SetJob(uint16_t job) {
    job_mode = (uint16_t)(job >> 8);
    job_state = (uint16_t)(job & 0xFF);
    job_arg = 0;
}

namespace {

// One call of the current job on fresh tables with the pad's words for it.
void RunJob(uint16_t pressed = 0, bool confirm = false, bool cancel = false) {
    pad_records[1].kind = PAD_KIND_DIGITAL;
    pad_record &pad = pad_records[0];
    pad.kind = PAD_KIND_DIGITAL;
    pad.extended = 0;
    pad.dial_flag = 0;
    pad.previous = pad.held;
    pad.held = pad.pressed = pad.repeat = pressed;
    memset(pad.edges, 0, sizeof pad.edges);
    if (confirm) pad.edges[0] = PAD_CIRCLE;
    if (cancel) pad.edges[1] = PAD_CROSS;
    kvgame::FreshTables();
    const JobFn fn = job_lookup(job_mode, job_state);
    ASSERT_NE(fn, nullptr);
    fn();
}

template <typename Done> bool RunUntil(Done done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        RunJob();
    }
    return done();
}

bool MenuLive() { return widget_pool[0].state == WIDGET_OPEN && screen_fade == 0 && widget_pool[0].x == 94; }
bool WindowOpen() { return area_window_pool[0].state == AREA_WINDOW_OPEN; }

// The menu's cursor stays on the page last chosen: up to the top first.
void Choose(int item) {
    for (int i = 0; i < 6; ++i) {
        RunJob(PAD_UP);
        RunJob();
    }
    for (int i = 0; i < item; ++i) {
        RunJob(PAD_DOWN);
        RunJob();
    }
    RunJob(0, true);
}

TEST(OptionsGame, EveryPageFromTheMenuAndBackToTheMainMenu) {
    kvgame::SetRelease(0, 0);
    kvgame::Start();
    SetJob(0x0201);
    RunJob();
    ASSERT_EQ(Job(), 0x0202);
    ASSERT_TRUE(RunUntil(MenuLive));

    // The controller page: its tables load, a layout change writes the map.
    Choose(0);
    ASSERT_TRUE(RunUntil([] { return WindowOpen() && widget_pool[0].state == WIDGET_OPEN; }, 800))
        << "window " << area_window_pool[0].state << ", widget " << (int)widget_pool[0].state;
    RunJob(PAD_RIGHT);
    EXPECT_EQ(game_options.pad[0].layout, 1);
    EXPECT_EQ(button_map[0][0][4], 0x0008);
    EXPECT_EQ(button_map[0][0][5], 0x0002);
    RunUntil([] { return false; }, 40);
    RunJob(0, true);
    ASSERT_TRUE(RunUntil(MenuLive));

    // Sound: the music volume down by one.
    const int music = game_options.music_volume;
    Choose(2);
    ASSERT_TRUE(RunUntil([] { return widget_pool[0].state == WIDGET_OPEN && screen_fade == 0; }));
    RunUntil([] { return false; }, 4);
    RunJob(0, true);
    ASSERT_TRUE(RunUntil([] { return widget_pool[4].state == WIDGET_OPEN; }));
    RunJob(PAD_LEFT);
    EXPECT_EQ(game_options.music_volume, music > 0 ? music - 1 : 0);
    RunJob(0, true);
    ASSERT_TRUE(RunUntil([] { return widget_pool[4].state == WIDGET_START || widget_pool[0].choices[0] == 2; }));
    RunUntil([] { return false; }, 4);
    RunJob(0, false, true);
    ASSERT_TRUE(RunUntil(MenuLive));

    // The screen position reaches both display environments.
    Choose(3);
    ASSERT_TRUE(RunUntil(WindowOpen));
    RunJob();
    RunJob(PAD_RIGHT);
    EXPECT_EQ(draw_buffer[0].disp_env.screen.x, game_options.screen_x);
    EXPECT_EQ(draw_buffer[1].disp_env.screen.x, game_options.screen_x);
    RunJob(PAD_CROSS);
    ASSERT_TRUE(RunUntil(MenuLive));

    // The test pattern.
    Choose(4);
    ASSERT_TRUE(RunUntil(WindowOpen));
    RunJob();
    RunJob(0, true);
    ASSERT_TRUE(RunUntil(MenuLive));

    // Back to the main menu.
    RunJob(0, false, true);
    ASSERT_TRUE(RunUntil([] { return Job() != 0x0202; }));
    EXPECT_EQ(Job(), 0x0103);
}

} // namespace
