// The grand prix's notice screen on the real runtime: job 1.11 waiting for
// the previous screen's windows and intro item, job 1.12 accepting the
// caption by layout and leaving by next_job with or without the fades and
// the title art, and the windows' rest check. The menu frame, the text
// loader, the title-art loader, the sounds and the music through wraps; the
// caption's typing state is the test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/notice_screen.h"
#include "game/ui/stripe_icon_intro.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;

namespace {
std::vector<std::string> g_calls;
int g_title_art_calls = 0;
int g_title_art_frames = 5;   // load_title_art answers 1 on this call
} // namespace

extern "C" {
int32_t __wrap_update_ui_frame(int32_t flags) { return 0; }
int32_t __wrap_load_front_texts(void) {
    g_calls.push_back("load_front_texts");
    return 1;
}
int32_t __wrap_load_title_art(void) { return ++g_title_art_calls >= g_title_art_frames ? 1 : 0; }
void __wrap_play_se(int32_t n) { g_calls.push_back("se " + std::to_string(n)); }
void __wrap_seq_fade_to(int32_t level, int32_t frames) {
    g_calls.push_back("seq_fade_to " + std::to_string(level) + " " + std::to_string(frames));
}
void __wrap_seq_silence(void) { g_calls.push_back("seq_silence"); }
void __wrap_reset_job_counters(void) { g_calls.push_back("reset_job_counters"); }
// The caption types as the test says.
void __wrap_update_help_text(int32_t x, int32_t y, help_text *help) {}
}

namespace {

bool Called(const std::string &s) {
    for (const std::string &c : g_calls)
        if (c == s) return true;
    return false;
}

class NoticeTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        g_calls.clear();
        g_title_art_calls = 0;
        job_arg = 0;
        screen_fade = -1;
        ModeFrame = 0;
    }
    void TearDown() override {
        region_id = 0;
        pad_records[0].pressed = 0;
        pad_records[0].edges[2] = 0;
        job_mode = 1;
        job_state = 1;
        job_arg = 0;
    }
    void Frame(void (*job)(void), uint16_t start = 0, uint32_t confirm = 0) {
        FreshFrame(region_id);
        pad_records[0].pressed = start;
        pad_records[0].edges[2] = confirm;
        job();
        pad_records[0].pressed = 0;
        pad_records[0].edges[2] = 0;
    }
    uint16_t Job() const { return (uint16_t)(job_mode << 8 | job_state); }
    // Job 1.11 run into 1.12, then the caption's window held open over the
    // resting panel, with the caption in `typing` state.
    void Shown(uint8_t typing) {
        job_mode = 1;
        job_state = 11;
        for (int i = 0; i < 10 && Job() == 0x010B; i++) Frame(notice_screen_init);
        ASSERT_EQ(Job(), 0x010C);
        intro_item_pool[0].state = 2;
        area_window_pool[0].state = AREA_WINDOW_OPEN;
        menu_help_text.state = typing;
    }
};

TEST_F(NoticeTest, WindowsIdleAnswers) {
    struct Case {
        int16_t window;
        int8_t intro;
        int which, answer;
    };
    const Case cases[] = {
        {0, 0, 3, 3},  {11, 5, 3, 3},  {3, 0, 3, 2}, {3, 2, 3, 2}, {11, 2, 3, 1},
        {11, 2, 2, 0}, {3, 5, 2, 3},   {0, 3, 1, 3}, {0, -1, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " " << (int)c.intro << " " << c.which);
        init_memory_pools();
        init_area_window(0, 12, 304, 296, 88, 0, 0);
        area_window_pool[0].state = c.window;
        intro_item_pool[0].state = c.intro;
        EXPECT_EQ(windows_idle(c.which), c.answer);
    }
}

TEST_F(NoticeTest, InitWaitsForThePreviousScreenToComeToRest) {
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    area_window_pool[0].state = AREA_WINDOW_SINK;   // still closing
    job_mode = 1;
    job_state = 11;
    for (int i = 0; i < 3; i++) {
        Frame(notice_screen_init);
        EXPECT_FALSE(Called("load_front_texts"));   // the first three frames only set the guide
    }
    Frame(notice_screen_init);
    EXPECT_TRUE(Called("load_front_texts"));
    EXPECT_EQ(Job(), 0x010B);
    // The window draws itself out: sinking and narrowing, then closed.
    int frames = 0;
    while (Job() == 0x010B && frames < 100) {
        Frame(notice_screen_init);
        frames++;
    }
    EXPECT_EQ(Job(), 0x010C);
    EXPECT_EQ(frames, 32 - 4);   // closing takes 32 frames, 4 of them already run
    // The new screen: window 0 prepared, the panel's stripe box and intro item waiting for it.
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_PREPARE);
    EXPECT_EQ(stripe_box_pool[0].width, 288);
    EXPECT_EQ(intro_item_pool[0].state, -1);
    EXPECT_EQ(ModeFrame, 0);

    // An intro item not at rest keeps the job too.
    SetUp();
    intro_item_pool[0].state = 1;   // fading in: drawn on until it rests
    job_mode = 1;
    job_state = 11;
    for (int i = 0; i < 20; i++) Frame(notice_screen_init);
    EXPECT_EQ(Job(), 0x010B);
    intro_item_pool[0].state = 5;
    Frame(notice_screen_init);
    EXPECT_EQ(Job(), 0x010C);
}

TEST_F(NoticeTest, AcceptingByLayout) {
    struct Case {
        int region;
        uint8_t typing;
        uint16_t start;
        uint32_t confirm;
        bool accepted;
    };
    const Case cases[] = {
        {0, 1, PAD_START, 0, true},  // European: START skips the typing
        {0, 1, 0, 1, false},         // ... confirm does not
        {0, 4, 0, 1, true},
        {0, 4, PAD_START, 0, true},
        {1, 1, PAD_START, 0, false}, // Japanese: the caption must be complete
        {1, 1, 0, 1, false},
        {1, 4, PAD_START, 0, false},
        {1, 4, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " typing " << (int)c.typing << " start "
                                        << c.start << " confirm " << c.confirm);
        SetUp();
        region_id = c.region;
        next_job = 0x0109;
        Shown(c.typing);
        Frame(notice_screen_run, c.start, c.confirm);
        EXPECT_EQ(Called("se 1"), c.accepted);
        EXPECT_EQ(area_window_pool[0].state == AREA_WINDOW_SINK, c.accepted);
        EXPECT_EQ(intro_item_pool[0].state == 3, c.accepted);
    }
}

TEST_F(NoticeTest, MakerChoiceLeavesAtOnceOnceTheWindowsHaveGone) {
    next_job = 0x0109;
    Shown(4);
    Frame(notice_screen_run, PAD_START);
    int frames = 0;
    while (Job() == 0x010C && frames < 200) {
        Frame(notice_screen_run);
        frames++;
        if (Job() == 0x010C) {
            EXPECT_FALSE(area_window_pool[0].state == AREA_WINDOW_CLOSED && intro_item_pool[0].state == 5);
        }
    }
    EXPECT_EQ(Job(), 0x0109);
    EXPECT_EQ(job_arg, 0);
    EXPECT_LT(frames, 40);
    EXPECT_FALSE(Called("seq_fade_to 0 60"));
    EXPECT_FALSE(Called("seq_silence"));
    EXPECT_FALSE(Called("reset_job_counters"));
}

TEST_F(NoticeTest, TitleJobsFadeLoadTheTitleArtAndSilenceTheMusic) {
    for (uint16_t next : {(uint16_t)0x010F, (uint16_t)0x012A, (uint16_t)0x0205, (uint16_t)0x0111}) {
        SCOPED_TRACE(next);
        SetUp();
        g_title_art_frames = 70;   // the art arrives after the fade is over
        next_job = next;
        Shown(4);
        uint8_t *const before = cd_read_ptr;
        Frame(notice_screen_run, PAD_START);
        const bool title = next != 0x0111;
        EXPECT_EQ(screen_fade, 63);
        EXPECT_EQ(job_arg, 1);
        EXPECT_TRUE(Called("seq_fade_to 0 60"));
        EXPECT_EQ(Called("reset_job_counters"), title);
        if (title) EXPECT_EQ(cd_read_ptr, work_marks[1]);
        else EXPECT_EQ(cd_read_ptr, before);
        int frames = 1;
        while (Job() == 0x010C && frames < 300) {
            Frame(notice_screen_run);
            frames++;
        }
        EXPECT_EQ(Job(), next);
        EXPECT_EQ(job_arg, 0);
        // The fade runs its 64 frames; the title's two jobs wait for their art.
        if (next == 0x010F || next == 0x012A) EXPECT_EQ(frames, 70);
        else EXPECT_EQ(frames, 64);
        EXPECT_EQ(Called("seq_silence"), next != 0x0111);
    }
    g_title_art_frames = 5;
}

} // namespace
