// The mode harness on a small fake module: its entry job sets a screen up
// and hands over to its run job, which advances ModeFrame first and leaves on
// the confirm press; the pads' presses, repeats and menu edges as the game's
// pad update makes them; the screen elements' phases and reveal counts; the
// loaders; and a mode module linked against the fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/modes/mode_common.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/ui/message_line.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint16_t kEntryJob = 0x0131, kRunJob = 0x0132, kMenuJob = 0x0103;
std::vector<int32_t> g_seen;  // ModeFrame as the run job saw it

void EntryJob() {
    init_memory_pools();
    setup_screen_env(0, 0, 0, 2);
    init_widget(0, 24, 88, 68, 32, 0, 0, 1, 0, 83);
    ModeFrame = 0;
    enter_job(kRunJob);
    draw_widget(0);  // a job may go on drawing after its job change
}

void RunJob() {
    ++ModeFrame;
    g_seen.push_back(ModeFrame);
    if (pad_records[0].edges[0]) {
        play_se(1);
        job_mode = 1;
        job_state = 3;
        job_arg = 0;
    }
    draw_widget(0);
}

void MenuJob() {}

TEST(ModeHarness, AnEntryJobHandsOverToItsRunJobFromTheNextFrame) {
    kvmode::Reset();
    g_seen.clear();
    kvmode::Job(kEntryJob, EntryJob);
    kvmode::Job(kRunJob, RunJob);
    kvmode::Job(kMenuJob, MenuJob);
    kvmode::Enter(kEntryJob);

    kvmode::Frames(1);
    EXPECT_TRUE(g_seen.empty());  // the change written in the entry frame has not run yet
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 50);
    EXPECT_EQ(draw_buffer[1].disp_env.disp.h, 512);  // the modes' own screen set-up ran

    kvmode::Frames(3);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 2, 3}));

    kvmode::Press(0, PAD_START);
    kvmode::Frames(1);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(1)"});
    kvmode::Frames(1);
    EXPECT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(kvmode::Calls("job "),
              (Strings{"job 1.49", "job 1.50", "job 1.50", "job 1.50", "job 1.50", "job 1.3"}));
    // The widget took one step a call: 0 -> 1, then four steps of its slide.
    EXPECT_EQ(widget_pool[0].state, WIDGET_OPENING);
    EXPECT_EQ(widget_pool[0].counter, 4);
}

TEST(ModeHarness, PadsMakePressesRepeatsAndTheMenuEdges) {
    kvmode::Reset();
    kvmode::Hold(0, PAD_DOWN);
    std::vector<int> pressed, repeated;
    for (int frame = 1; frame <= 40; ++frame) {
        kvmode::Frames(1);
        if (pad_records[0].pressed & PAD_DOWN) pressed.push_back(frame);
        if (pad_records[0].repeat & PAD_DOWN) repeated.push_back(frame);
    }
    EXPECT_EQ(pressed, std::vector<int>{1});
    EXPECT_EQ(repeated, (std::vector<int>{1, 35, 39}));  // after 34 frames held, every fourth

    struct Case {
        uint16_t buttons;
        uint32_t confirm_or_start, cancel, confirm;
    } cases[] = {
        {PAD_START, PAD_START, 0, 0},
        {PAD_CIRCLE, PAD_CIRCLE, 0, PAD_CIRCLE},
        {PAD_CROSS, 0, PAD_CROSS, 0},
        {PAD_SQUARE, 0, 0, 0},
    };
    kvmode::Hold(0, 0);
    for (const Case &c : cases) {
        kvmode::Press(1, c.buttons);
        kvmode::Frames(1);
        const pad_record &r = pad_records[1];
        EXPECT_EQ(r.pressed, c.buttons);
        EXPECT_EQ(r.edges[0], c.confirm_or_start) << c.buttons;
        EXPECT_EQ(r.edges[1], c.cancel) << c.buttons;
        EXPECT_EQ(r.edges[2], c.confirm) << c.buttons;
        EXPECT_EQ(r.edges[3], c.cancel) << c.buttons;
        kvmode::Frames(1);
        EXPECT_EQ(pad_records[1].held, 0);  // a press lasts one frame
    }
}

TEST(ModeHarness, ScreenElementsAdvanceAStepACallUnlessFrozen) {
    kvmode::Reset();
    init_memory_pools();
    init_msg_lines(work_base);
    init_widget(1, 0, 0, 10, 10, WIDGET_START, 0, 1, 0, 0);
    init_widget(2, 0, 0, 10, 10, WIDGET_CLOSING, 1, 1, 0, 0);
    init_area_window(0, 16, 344, 288, 60, 0, 0x103);
    init_stripe_box(0, 16, 72, 288, 288, 0, 0);
    init_intro_item(0, 0, 0, 1);
    set_message_line(0, 2, 0, 0, 5);
    EXPECT_EQ(message_line_pool[0].y, 2 * 28 + 96);

    for (int i = 0; i < 17; ++i) draw_widget(1);
    EXPECT_EQ(widget_pool[1].state, WIDGET_OPEN);  // start, then 16 steps in
    widget_pool[1].state = WIDGET_CLOSING;
    widget_pool[1].counter = 0;
    for (int i = 0; i < 16; ++i) draw_widget(1);
    EXPECT_EQ(widget_pool[1].state, WIDGET_CLOSED);
    for (int i = 0; i < 16; ++i) draw_widget(2);
    EXPECT_EQ(widget_pool[2].state, WIDGET_CLOSED_KEPT);  // a non-zero close target

    for (int i = 0; i < 3; ++i) update_area_window(0);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);
    update_area_window(0);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);  // open until the screen closes it
    area_window_pool[0].state = AREA_WINDOW_SINK;
    for (int i = 0; i < 7; ++i) update_area_window(0);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_CLOSED);

    std::vector<int32_t> stripe;
    for (int i = 0; i < 6; ++i) stripe.push_back(update_stripe_box(0));
    EXPECT_EQ(stripe, (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));

    EXPECT_EQ(update_intro_item(0), 1);  // comes in over 30 frames
    for (int i = 0; i < 29; ++i) EXPECT_EQ(update_intro_item(0), 1);
    EXPECT_EQ(update_intro_item(0), 2);
    intro_item_pool[0].state = 3;
    intro_item_pool[0].counter = 0;
    for (int i = 0; i < 30; ++i) update_intro_item(0);
    EXPECT_EQ(update_intro_item(0), 0);  // gone

    // A row glows in over 30 calls, then shows its letters: all at once in
    // mode 0, a letter a call in a revealing mode; it glows out over 30.
    message_line &row = message_line_pool[0];
    result_row_anim(0);
    EXPECT_EQ(row.state, 1);
    for (int i = 0; i < 30; ++i) result_row_anim(0);
    EXPECT_EQ(row.state, 2);
    result_row_anim(0);
    EXPECT_EQ(row.state, 4);
    EXPECT_EQ(row.letters_shown, 22);
    row.state = 2;
    row.mode = 3;
    result_row_anim(0);
    EXPECT_EQ(row.state, 3);
    for (int i = 1; i <= 3; ++i) {
        result_row_anim(0);
        EXPECT_EQ(row.letters_shown, i);
    }
    row.state = 8;
    row.counter = 0;
    for (int i = 0; i < 29; ++i) result_row_anim(0);
    EXPECT_EQ(row.state, 8);
    result_row_anim(0);
    EXPECT_EQ(row.state, 9);

    kvmode::Freeze(true);
    widget_pool[1].state = WIDGET_START;
    intro_item_pool[0].state = 1;
    intro_item_pool[0].counter = 7;
    draw_widget(1);
    update_intro_item(0);
    EXPECT_EQ(widget_pool[1].state, WIDGET_START);
    EXPECT_EQ(intro_item_pool[0].counter, 7);
}

TEST(ModeHarness, LoadersReportDoneOnTheirGivenCall) {
    kvmode::Reset();
    EXPECT_EQ(load_results(), 1);  // done at once by default
    kvmode::LoaderCalls(3);
    EXPECT_EQ(load_car(0, 1), 0);
    EXPECT_EQ(load_car(0, 1), 0);
    EXPECT_EQ(load_car(0, 1), 1);
    EXPECT_EQ(kvmode::Calls("load_car"), (Strings{"load_car -> 0", "load_car -> 0", "load_car -> 1"}));
}

TEST(ModeHarness, AModeModuleLinksAgainstTheFakes) {
    kvmode::Reset();
    grand_prix_snapshot();
    grand_prix_snapshot();
    setup_screen_env(0, 0, 0, 1);
    EXPECT_EQ(draw_buffer[0].draw_env.isbg, 1);
}

} // namespace
