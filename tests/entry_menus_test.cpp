// The grand prix's entry menus and the team and maker choice on the real
// runtime: job 1.5 with and without saved progress, the three widgets and
// where each choice (and cancel) leads after the fade; the slot choice
// refusing empty slots, copying a slot in progress once the title art has
// loaded, and starting a new grand prix on cancel; the team and maker
// choice's introduction, moves, ends and confirms, the car load before the
// car option choice, and the series class of the chosen pair. The menu
// frame, sounds, loaders, the help texts' typing and the choice panels go
// through wraps; the caption's typing state and the panels' answers are the
// test's.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/setup_routines.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/main_menu.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/team_choice.h"
#include "game/ui/widget.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;

namespace {
std::vector<std::string> g_calls;
int g_title_art_calls = 0;
int g_title_art_done_at = 3;    // load_title_art answers 1 from this call on
int g_load_car_calls = 0;
int g_load_car_done_at = 4;
int32_t g_panel_answer = 0;     // what the choice panels report
} // namespace

extern "C" {
int32_t __wrap_update_ui_frame(int32_t flags) {
    g_calls.push_back("frame " + std::to_string(flags));
    return 0;
}
void __wrap_play_se(int32_t n) { g_calls.push_back("se " + std::to_string(n)); }
int32_t __wrap_load_title_art(void) { return ++g_title_art_calls >= g_title_art_done_at ? 1 : 0; }
void __wrap_reset_job_counters(void) { g_calls.push_back("reset_job_counters"); }
void __wrap_update_help_text(int32_t x, int32_t y, help_text *help) {
    g_calls.push_back("help " + std::to_string(help ? help->text_id : -1) + " at " + std::to_string(x) + "," +
                      std::to_string(y));
}
// The panels step their caption window as the real ones do.
int32_t __wrap_name_entry_panel(void) {
    update_area_window(0);
    return g_panel_answer;
}
int32_t __real_new_car_panel(void);
bool g_real_panel = false;
int32_t __wrap_new_car_panel(void) {
    if (g_real_panel) return __real_new_car_panel();
    update_area_window(0);
    return g_panel_answer;
}
int32_t __wrap_load_car(int32_t n, int32_t count) {
    g_calls.push_back("load_car " + std::to_string(n) + " " + std::to_string(count));
    return ++g_load_car_calls >= g_load_car_done_at ? 1 : 0;
}
void __wrap_init_car_show(void) { g_calls.push_back("init_car_show"); }
void __wrap_seq_start(int32_t) {}
}

namespace {

int Count(const std::string &s) {
    int n = 0;
    for (const std::string &c : g_calls) n += c == s;
    return n;
}

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

class EntryMenusTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        g_calls.clear();
        g_title_art_calls = 0;
        g_title_art_done_at = 3;
        g_load_car_calls = 0;
        g_panel_answer = 0;
        g_real_panel = false;
        saved_slots_[0] = progress_slots[0];
        saved_slots_[1] = progress_slots[1];
        saved_slots_[2] = progress_slots[2];
        for (SelectionRecord &s : progress_slots) {
            memset(&s, 0, sizeof s);
            s.level = SELECTION_EMPTY;
        }
        job_mode = 1;
        job_state = 5;
        job_arg = 0;
        ModeFrame = 0;
    }
    void TearDown() override {
        region_id = 0;
        Press(0, 0, 0);
        for (int i = 0; i < 3; i++) progress_slots[i] = saved_slots_[i];
    }
    static void Press(uint16_t repeat, uint32_t confirm, uint32_t cancel) {
        pad_records[0].repeat = repeat;
        pad_records[0].edges[0] = confirm;
        pad_records[0].edges[1] = cancel;
    }
    // One frame of the current job (job words as they stand) with the presses.
    void Frame(void (*job)(void), uint16_t repeat = 0, uint32_t confirm = 0, uint32_t cancel = 0) {
        FreshFrame(region_id);
        Press(repeat, confirm, cancel);
        job();
        Press(0, 0, 0);
    }
    SelectionRecord saved_slots_[3];
};

// ---- jobs 1.5 and 1.6 ----

TEST_F(EntryMenusTest, WithoutSavedProgressTheOpeningFollowsAtOnce) {
    progress_slots[1].level = 0;        // level 0 offers nothing to continue
    SelectionState.level = 5;
    progress_menu_init();
    EXPECT_EQ(Job(), 0x0001);
    EXPECT_EQ(SelectionState.level, 0);             // started afresh
    EXPECT_EQ(SelectionState.last_place, 9);        // no place yet: its first race is level 0's
    EXPECT_EQ(widget_pool[0].width, 0);             // no menu
}

TEST_F(EntryMenusTest, TheMenuOfThreeWidgets) {
    progress_slots[2].level = 3;
    SelectionState.level = 5;
    SelectionState.last_place = 2;
    progress_menu_init();
    EXPECT_EQ(Job(), 0x0106);
    EXPECT_EQ(menu_cursor, 1);
    EXPECT_EQ(SelectionState.level, SELECTION_EMPTY);
    EXPECT_EQ(SelectionState.last_place, 9);
    EXPECT_EQ(vsync_target, 128);
    const int labels[3] = {84, 103, 85};
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        const widget &w = widget_pool[n];
        EXPECT_EQ(w.x, 108);
        EXPECT_EQ(w.y, 184 + 40 * n);
        EXPECT_EQ(w.width, 68);
        EXPECT_EQ(w.height, 32);
        EXPECT_EQ(w.label, labels[n]);
        EXPECT_EQ(w.choice_count, 1);
        EXPECT_EQ(w.state, WIDGET_START);
    }
}

TEST_F(EntryMenusTest, EachChoiceAfterItsFade) {
    struct Case {
        const char *what;
        uint16_t move;          // a press before the choice
        bool cancel;
        int cursor;             // the cursor chosen
        uint8_t widget_state;   // the widgets' state after the choice
        const char *sound;
        uint16_t job;
    };
    const Case cases[] = {
        {"new grand prix", PAD_UP, false, 0, WIDGET_RESULT_PAUSE, "se 1", 0x0001},
        {"continue", 0, false, 1, WIDGET_RESULT_PAUSE, "se 1", 0x010D},
        {"back", PAD_DOWN, false, 2, WIDGET_CLOSING, "se 1", 0x0103},
        {"cancel acts as back", PAD_UP, true, 2, WIDGET_CLOSING, "se 2", 0x0103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        progress_slots[0].level = 1;
        card_dialog_state = 0;
        progress_menu_init();
        // Widget 0 opens over 18 frames; until then no choice is taken.
        for (int i = 0; i < 17; i++) Frame(progress_menu_run, 0, 1, 0);
        EXPECT_EQ(job_arg, 0);
        Frame(progress_menu_run, c.move);
        ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
        EXPECT_EQ(widget_pool[menu_cursor].choices[0], 2);
        g_calls.clear();
        Frame(progress_menu_run, 0, c.cancel ? 0 : 1, c.cancel ? 1 : 0);
        EXPECT_EQ(Count(c.sound), 1);
        EXPECT_EQ(menu_cursor, c.cursor);
        EXPECT_EQ(job_arg, 1);
        EXPECT_EQ(screen_fade, 64);
        for (int n = 0; n < 3; n++) EXPECT_EQ(widget_pool[n].state, c.widget_state) << n;
        if (!c.cancel) {
            EXPECT_EQ(widget_pool[c.cursor].choices[0], 1);
        }
        int frames = 0;
        while (Job() == 0x0106 && frames < 100) {
            Frame(progress_menu_run);
            frames++;
        }
        EXPECT_EQ(frames, 64);
        EXPECT_EQ(Job(), c.job);
        EXPECT_EQ(card_dialog_state, c.cursor == 1 ? 4 : 0);
        if (c.cursor == 0) {
            EXPECT_EQ(SelectionState.level, 0);
        }
        EXPECT_EQ(Count("frame " + std::to_string(0x10086)), 65);
    }
}

// ---- jobs 1.13 and 1.14 ----

class SlotChoiceTest : public EntryMenusTest {
protected:
    void SetUp() override {
        EntryMenusTest::SetUp();
        progress_slots[1].level = 5;
        progress_slots[1].rows[0][0] = 3;
        progress_slots[1].sum = 0x1234;
        SelectionState.level = SELECTION_EMPTY;
        job_state = 13;
        choice_panel_init();
    }
    // The caption window open and its text typed (or not).
    void Ready(uint8_t typing = 4) {
        area_window_pool[0].state = AREA_WINDOW_OPEN;
        area_window_pool[1].state = AREA_WINDOW_OPEN;
        menu_help_text.state = typing;
    }
};

TEST_F(SlotChoiceTest, Layout) {
    EXPECT_EQ(Job(), 0x010E);
    EXPECT_EQ(slot_cursor, 0);
    const area_window &rows = area_window_pool[1];
    EXPECT_EQ(rows.kind, 0x0701);
    EXPECT_EQ(rows.x0, 128);
    EXPECT_EQ(rows.width, 168);
    EXPECT_EQ(rows.height, 128 + AREA_WINDOW_TAB);
    EXPECT_EQ(rows.start, 1);
    const area_window &caption = area_window_pool[0];
    EXPECT_EQ(caption.kind, 0);
    EXPECT_EQ(caption.x0, 12);
    EXPECT_EQ(caption.width, 296);
    EXPECT_EQ(caption.start, 1);
    Ready(1);
    Frame(choice_panel_run);
    // The caption, help text 28, inside the open window.
    EXPECT_EQ(Count("help 28 at 22," + std::to_string(caption.y0 + 40)), 1);
}

TEST_F(SlotChoiceTest, EmptySlotsAreRefusedAndTypingHoldsTheChoice) {
    Ready(1);   // still typing: nothing is taken
    Frame(choice_panel_run, 0, 1);
    EXPECT_EQ(Count("se 1") + Count("se 4"), 0);
    Ready(4);
    Frame(choice_panel_run, 0, 1);   // slot 0 is empty
    EXPECT_EQ(Count("se 4"), 1);
    EXPECT_EQ(job_arg, 0);
    Frame(choice_panel_run, PAD_DOWN);
    Frame(choice_panel_run, PAD_DOWN);
    EXPECT_EQ(slot_cursor, 2);
    Frame(choice_panel_run, PAD_DOWN);   // held at the last slot
    EXPECT_EQ(slot_cursor, 2);
    Frame(choice_panel_run, 0, 1);
    EXPECT_EQ(Count("se 4"), 2);
    EXPECT_EQ(Job(), 0x010E);
}

TEST_F(SlotChoiceTest, ASlotInProgressIsCopiedOnceTheTitleArtHasLoaded) {
    Ready();
    Frame(choice_panel_run, PAD_DOWN);
    ASSERT_EQ(slot_cursor, 1);
    Frame(choice_panel_run, 0, 1);
    EXPECT_EQ(Count("se 1"), 1);
    EXPECT_EQ(Count("reset_job_counters"), 1);
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(cd_read_ptr, work_marks[1]);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_SINK);
    EXPECT_EQ(area_window_pool[1].state, AREA_WINDOW_SINK);
    g_title_art_done_at = 100;      // the art is late: the job waits past the fade
    for (int i = 0; i < 70; i++) Frame(choice_panel_run);
    EXPECT_EQ(Job(), 0x010E);
    g_title_art_done_at = 0;
    Frame(choice_panel_run);
    EXPECT_EQ(Job(), 0x010F);
    EXPECT_EQ(memcmp(&SelectionState, &progress_slots[1], sizeof SelectionState), 0);
}

TEST_F(SlotChoiceTest, CancelStartsANewGrandPrixWithoutTheOpening) {
    Ready();
    Frame(choice_panel_run, 0, 0, 1);
    EXPECT_EQ(Count("se 2"), 1);
    EXPECT_EQ(g_title_art_calls, 1);    // the title art's load starts
    EXPECT_EQ(job_arg, 2);
    EXPECT_EQ(cd_read_ptr, work_marks[1]);
    int frames = 0;
    while (Job() == 0x010E && frames < 100) {
        Frame(choice_panel_run);
        frames++;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(Job(), 0x0123);
    EXPECT_EQ(load_script, 1);
    EXPECT_EQ(SelectionState.level, 0);
    EXPECT_EQ(g_title_art_calls, 3);    // read to its end while fading
}

// ---- team and maker choice ----

class TeamChoiceTest : public EntryMenusTest {
protected:
    void SetUp() override {
        EntryMenusTest::SetUp();
        memset(&SelectionState, 0, sizeof SelectionState);
        setup_team_choice();
        enter_job(setup_next_job);
    }
    // The caption window open on choice `index`'s caption with its icon shown.
    void Choosing(int index) {
        SelectionRows[0][0] = (uint8_t)index;
        menu_help_text.text_id = (int8_t)(34 + index);
        area_window_pool[0].state = AREA_WINDOW_OPEN;
        g_panel_answer = 1;
    }
};

TEST_F(TeamChoiceTest, TheIntroductionGivesWayOnlyOnceTyped) {
    struct Case {
        int region;
        int frames;
        uint8_t typing;
        bool confirm;
        bool gives_way;
    };
    const Case cases[] = {
        {0, 500, 4, false, false}, {0, 501, 4, false, true}, {0, 600, 1, false, false},
        {1, 300, 4, false, false}, {1, 301, 4, false, true}, {0, 10, 4, true, true},
        {0, 10, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " frames " << c.frames << " typing "
                                        << (int)c.typing << " confirm " << c.confirm);
        SetUp();
        region_id = c.region;
        ASSERT_EQ(Job(), 0x0108);
        ASSERT_EQ(menu_help_text.text_id, 1);
        area_window_pool[0].state = AREA_WINDOW_OPEN;
        menu_help_text.state = c.typing;
        ModeFrame = c.frames - 1;
        Frame(team_choice_run, 0, c.confirm ? 1 : 0);
        EXPECT_EQ(ModeFrame, c.frames);
        EXPECT_EQ(menu_help_text.text_id, c.gives_way ? 36 : 1);   // team 2 to start with
        EXPECT_EQ(area_window_pool[0].state == AREA_WINDOW_SINK, c.gives_way);
        EXPECT_EQ(widget_pool[0].label, c.gives_way ? 2 : 0);
        EXPECT_EQ(Count("frame " + std::to_string(0x10003)), 1);
    }
}

TEST_F(TeamChoiceTest, LeftAndRight) {
    struct Case {
        int from;
        uint16_t press;
        int to;
        int direction;
    };
    const Case cases[] = {
        {0, PAD_LEFT, 0, 0},  {3, PAD_RIGHT, 3, 0},  {2, PAD_LEFT, 1, 1},
        {2, PAD_RIGHT, 3, 2}, {1, PAD_LEFT | PAD_RIGHT, 2, 2}, {3, PAD_LEFT | PAD_RIGHT, 2, 1},
        {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " press " << std::hex << c.press);
        SetUp();
        Choosing(c.from);
        for (int n = 0; n < 4; n++) icon_sprite_pool[n].state = 0;
        g_calls.clear();
        Frame(team_choice_run, c.press);
        const bool moved = c.to != c.from;
        EXPECT_EQ(Count("se 0"), moved ? 1 : 0);
        EXPECT_EQ(cursor_direction, c.direction);
        EXPECT_EQ(SelectedTeamIndex, c.to);
        EXPECT_EQ(SelectionRows[0][0], c.to);
        EXPECT_EQ(menu_help_text.text_id, 34 + (moved ? c.to : c.from));
        EXPECT_EQ(widget_pool[0].choices[c.to], 2);
        if (moved) {
            EXPECT_EQ(widget_pool[0].choices[c.from], 0);
            EXPECT_EQ(widget_pool[0].label, c.to);
            EXPECT_EQ(icon_sprite_pool[c.to].state, 250);
            EXPECT_EQ(icon_sprite_pool[c.to].picture, 0);
        }
        EXPECT_EQ(Count("frame " + std::to_string(0x10002)), 1);   // the widget drawn over the choice
        EXPECT_EQ(Job(), 0x0108);
    }
}

TEST_F(TeamChoiceTest, ConfirmTakesTheTeamOnlyWithTheWindowOpen) {
    Choosing(1);
    area_window_pool[0].state = AREA_WINDOW_RISE;     // still opening
    Frame(team_choice_run, 0, 1);
    EXPECT_EQ(Count("se 1"), 0);
    EXPECT_EQ(Job(), 0x0108);
    Choosing(1);
    ModeFrame = 40;
    Frame(team_choice_run, 0, 1);
    EXPECT_EQ(Count("se 1"), 1);
    EXPECT_EQ(Count("reset_job_counters"), 1);
    EXPECT_EQ(ModeFrame, 0);
    EXPECT_EQ(SelectionState.panel_state, 1);
    EXPECT_EQ(SelectionState.rows[0][0], 1);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_SINK);
    EXPECT_EQ(widget_pool[0].state, WIDGET_CLOSING);
    EXPECT_EQ(Job(), 0x010B);
}

TEST_F(TeamChoiceTest, MakerChoiceLoadsTheCarThenTheOptionChoice) {
    SelectionState.panel_state = 1;
    SelectionState.rows[0][0] = 3;
    SelectionRows[0][0] = 3;
    SelectionRows[0][1] = 9;            // out of the makers: starts on the first
    SelectionRows[0][2] = 17;
    SelectionRows[0][3] = 1;
    for (int k = 0; k < 9; k++) player_entry.series_counters[k] = (uint8_t)(20 + k);
    job_state = 9;
    new_car_enter();
    EXPECT_EQ(Job(), 0x010A);
    EXPECT_EQ(menu_help_text.text_id, 1);
    EXPECT_EQ(SelectionRows[0][1], 0);
    EXPECT_EQ(widget_pool[0].label, 4);
    // The introduction gives way to maker 0's caption on confirm.
    area_window_pool[0].state = AREA_WINDOW_OPEN;
    menu_help_text.state = 4;
    Frame(newcar, 0, 1);
    EXPECT_EQ(menu_help_text.text_id, 34);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_SINK);
    // Right to maker 1, whose label follows the teams'.
    area_window_pool[0].state = AREA_WINDOW_OPEN;
    g_panel_answer = 1;
    Frame(newcar, PAD_RIGHT);
    EXPECT_EQ(SelectedMakerIndex, 1);
    EXPECT_EQ(menu_help_text.text_id, 35);
    EXPECT_EQ(widget_pool[0].label, 5);
    g_calls.clear();
    hub_mark = work_marks[1] + 64;
    Frame(newcar, 0, 1);
    EXPECT_EQ(Count("se 1"), 1);
    EXPECT_EQ(SelectionState.panel_state, 2);
    EXPECT_EQ(SelectionState.rows[0][1], 1);
    for (int copy = 0; copy < 4; copy++) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(SelectionState.rows[copy][0], 3);
        EXPECT_EQ(SelectionState.rows[copy][1], 1);
        EXPECT_EQ(SelectionState.rows[copy][2], 17);
        EXPECT_EQ(SelectionState.rows[copy][3], 1);
    }
    // Team 3, maker 1: class table entry 6 is 4.
    EXPECT_EQ(SelectionState.series_count, 24);
    EXPECT_EQ(cd_read_ptr, hub_mark);
    EXPECT_EQ(widget_pool[0].state, WIDGET_CLOSING);
    EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_SINK);
    // The car loads a step a frame; the option choice follows once it has
    // loaded and the caption window has closed (the real panel no longer
    // reopens it once the maker is chosen).
    g_real_panel = true;
    int frames = 0;
    while (Job() == 0x010A && frames < 100) {
        Frame(newcar);
        frames++;
    }
    EXPECT_EQ(Job(), 0x0122);
    EXPECT_EQ(frames, 32);              // the window's closing outlasts the load
    EXPECT_EQ(Count("load_car 0 1"), 4);
    EXPECT_EQ(Count("init_car_show"), 1);
    EXPECT_EQ(cd_read_ptr, hub_mark);   // kept over the pools' new layout
    g_real_panel = false;
}

TEST_F(EntryMenusTest, SeriesClassOfThePair) {
    for (int k = 0; k < 12; k++) player_entry.series_counters[k] = (uint8_t)(10 + k);
    struct Case {
        int team, maker, series_count;
    };
    const Case cases[] = {
        {0, 0, 17}, {0, 3, 15}, {1, 1, 10}, {1, 2, 12}, {2, 0, 13}, {2, 3, 18}, {3, 1, 14}, {3, 2, 16},
        {4, 0, 99}, {0, 4, 99}, {255, 255, 99},     // card data out of range: byte 19 stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.team << " " << c.maker);
        SelectionState.series_count = 99;
        SelectionState.rows[0][0] = (uint8_t)c.team;
        SelectionState.rows[0][1] = (uint8_t)c.maker;
        set_selection_class();
        EXPECT_EQ(SelectionState.series_count, c.series_count);
    }
}

} // namespace
