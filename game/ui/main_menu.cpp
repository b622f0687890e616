// The main menu: a column of mode items over the title backdrop. Job 1.3
// resets the game state and leaves through the transition hub; the loading
// job's set-up (kind 5) lays the widgets out; job 1.4 shows the news pages
// of what was won, waits for START, lets the player choose a mode (and, in
// the European release, the language) and, left idle, alternates between
// the attract race and the opening movie.
#include "game/ui/main_menu.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"

namespace {

enum : uint16_t { kNews = 0, kStartWait = 1, kMenu = 2, kLeaving = 3, kIdle = 5, kNewsPage = 10 };

constexpr int32_t kEdgeConfirm = 2;
constexpr int32_t kAllCars = 320;

enum : uint8_t { kChoiceNormal = 0, kChoiceChosen = 1, kChoiceHighlighted = 2, kChoiceGrey = 4 };

help_text news_help;  // the news pages' text in the caption window
int32_t news_page;    // 0..3, the bit of unlock_news shown

bool Japanese() { return region_id == 1; }

bool Confirm() { return pad_records[0].edges[kEdgeConfirm] != 0; }

void LinkControl() { psx_comb_control(1, 1, 0); }

widget *Widget(int32_t n) { return widget_pool && n >= 0 && n < widget_count ? &widget_pool[n] : nullptr; }

area_window *Window(int32_t n) {
    return area_window_pool && n >= 0 && n < area_window_count ? &area_window_pool[n] : nullptr;
}

void SetChoice(int32_t n, uint8_t value) {
    if (widget *w = Widget(n)) w->choices[0] = value;
}

// The next page from `page` on whose news bit is set; 4 when none is left.
int32_t NextPage(int32_t page) {
    while (page < 4 && !(unlock_news & (1u << page))) ++page;
    return page;
}

void ShowPage(int32_t page) {
    news_page = page;
    news_help.text_id = (int8_t)page;
}

// The chosen item's effects: the game kind, the selection kept for the
// two-player modes, the load script and the job after the menu's fade.
void Choose(int32_t item) {
    const bool link = item == main_menu_items;
    play_se(1);
    if (link)
        link_signal_on();
    else
        LinkControl();
    message_set = 2;
    load_script = 8;
    next_job = 0x0123;
    menu_mode = (uint16_t)item;
    if (link) {
        GameModeType = 4;
        card_copy_block();
        menu_mode = 8;
        next_job = 0x011D;
    } else {
        switch (item) {
        case 0: GameModeType = 1; break;
        case 1:
            GameModeType = 0;
            load_kind = 0;
            break;
        case 2:
            GameModeType = 2;
            card_copy_block();
            load_kind = 0;
            break;
        case 3:
        case 4: GameModeType = 0; break;
        case 5: message_set = 3; break;
        case 7:
            GameModeType = 6;
            menu_mode = 7;
            break;
        default: break;
        }
    }
    SetChoice(menu_cursor, kChoiceChosen);
    for (int32_t i = 0; i < widget_count; ++i)
        if (widget_pool[i].state == WIDGET_OPEN) widget_pool[i].state = WIDGET_CLOSING;
}

bool Timeout(int32_t frames_60, int32_t frames_50) { return ScreenFrame >= (video_60hz ? frames_60 : frames_50); }

void NewsStep() {
    LinkControl();
    if (unlock_news == 0) {
        ScreenFrame = 0;
        job_arg = kStartWait;
        return;
    }
    area_window *w = Window(0);
    update_area_window(0);
    if (!w) return;
    if (w->state == AREA_WINDOW_CLOSED) {
        ScreenFrame = 0;
        job_arg = kStartWait;
        unlock_news = 0;
        return;
    }
    if (w->state != AREA_WINDOW_OPEN) return;
    int32_t page = news_page;
    if (job_arg == kNewsPage) {
        if (!Confirm() && news_help.state != 4) {
            update_help_text(w->x + 10, w->y + 40, &news_help);
            return;
        }
        play_se(3);
        ++page;
    } else {
        job_arg = kNewsPage;
    }
    page = NextPage(page);
    if (page >= 4) {
        w->state = AREA_WINDOW_SINK;
        return;
    }
    ShowPage(page);
    update_help_text(w->x + 10, w->y + 40, &news_help);
}

void StartWaitStep(int32_t backdrop) {
    LinkControl();
    if (pad_records[0].pressed & PAD_START) {
        if (backdrop == 0) reset_title_effects();
        play_se(1);
        menu_cursor = 0;
        link_signal_on();
        job_arg = kMenu;
        if (!Japanese()) {
            init_area_window(0, 16, 438, 64, 34, 0, 0x0F00);
            if (area_window *w = Window(0)) w->start = 1;
        }
    }
    const bool idle = Japanese() ? ModeFrame > 899 : ScreenFrame >= (video_60hz ? 900 : 750);
    if (idle) job_arg = kIdle;
}

void MenuStep() {
    link_signal_on();
    const widget *first = Widget(0);
    if (first && first->state == WIDGET_OPEN) {
        const int16_t before = menu_cursor;
        if (main_menu_choice()) {
            job_arg = kLeaving;
            screen_fade = 64;
            reset_job_counters();
            backdrop_leave(menu_mode);
            request_title_exit();   // the backdrop dims behind the mode's banner
            if (!Japanese())
                if (area_window *w = Window(0)) w->state = AREA_WINDOW_SINK;
            return;
        }
        if (menu_cursor != before) ScreenFrame = 0;
    }
    if (Timeout(3600, 3000)) job_arg = kIdle;
}

void LeavingStep() {
    if (screen_fade > 0) {
        --screen_fade;
        return;
    }
    if (load_overlay() == 1) {
        enter_job(next_job);
    }
}

void IdleStep() {
    LinkControl();
    if (attract_alternation & 1)
        enter_job(0x0203);
    else
        start_attract_demo(0);
    if (++attract_alternation > 99) attract_alternation = 0;
}

} // namespace

extern "C" {

uint16_t unlock_news;
int16_t main_menu_items = 7;
int16_t menu_cursor = -1;
int32_t attract_alternation;

int32_t count_progress_bits(void) {
    int32_t n = 0;
    for (uint32_t word : player_entry.progress) n += __builtin_popcount(word & 0xFFFFF);
    return n;
}

void main_menu(void) {
    SetDispMask(0);
    seq_silence();
    link_side = -1;
    link_state_word = 0;
    screen_fade = 0;
    ReverseCourse = 0;
    memset(PlayerCourseChoices, 0, sizeof PlayerCourseChoices);
    for (int32_t row = 0; row < 4; ++row) SelectionRows[row][3] = 0;
    message_set = 2;
    load_script = 4;
    enter_job(0x0123);
    cd_read_ptr = screen_mark;
    hub_mark = screen_mark;
    if (GameModeType == 2 || GameModeType == 3 || GameModeType == 4) copy_emblem_back();
    GameModeType = 0;
    LinkControl();
    second_ot_on = 0;
    main_menu_items = (int16_t)(7 + (player_entry.flags & 1));
}

void init_main_menu(void) {
    // The main menu's load script has just read the front end's module again
    // at the work base: the hub's base goes after it, as at start-up. The
    // mark that main_menu took is the end of the module of the mode the
    // player left (the attract race's, the options'...), which can be shorter:
    // the grand prix would then load its cars where its information screen
    // reads its course ring.
    hub_mark = screen_mark;
    setup_screen_env(0, 0, 0, 3);
    ScreenFrame = 0;
    ModeFrame = 0;
    vsync_target = VSYNC_TARGET_MENU;
    menu_mode = 0;
    menu_cursor = -1;
    memset(LinkEntryState, 0, sizeof LinkEntryState);
    setup_next_job = 0x0104;
    for (int32_t i = 0; i <= main_menu_items; ++i) {
        const int32_t label = i == 7 && main_menu_items == 7 ? 8 : i;
        init_widget(i, 108, 64 + 34 * i, 84, 32, 0, 0, 1, 127, label);
    }
    if (count_progress_bits() == kAllCars) all_complete_flag = 1;
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    if (area_window *w = Window(0)) w->start = 1;
    news_help = help_text{};
    news_help.text_id = -1;
    news_help.shown_id = -1;
    news_help.window = 0;
    news_page = 0;
    LinkControl();
}

void main_menu_loop(void) {
    ++ScreenFrame;
    ++ModeFrame;
    const int32_t backdrop = title_backdrop_step();
    const uint16_t state = job_arg;
    switch (state) {
    case kNews:
    case kNewsPage: NewsStep(); break;
    case kStartWait: StartWaitStep(backdrop); break;
    case kMenu: MenuStep(); break;
    case kLeaving: LeavingStep(); break;
    case kIdle: IdleStep(); break;
    default: break;
    }
    if (state == kMenu || state == kLeaving) {
        draw_main_menu_widgets();
        if (!Japanese()) update_area_window(0);
    }
}

int32_t main_menu_choice(void) {
    const int32_t n = main_menu_items + link_cable_present();
    if (menu_cursor == main_menu_items && n == menu_cursor) {
        SetChoice(menu_cursor, kChoiceNormal);
        menu_cursor = 0;
    } else {
        SetChoice(menu_cursor, kChoiceNormal);
    }
    menu_cursor_input(0, CURSOR_HALF, &menu_cursor, n, 0);
    if (!Japanese()) menu_cursor_input(CURSOR_HORIZONTAL | CURSOR_WRAP, CURSOR_WORD, &game_options.language, 5, 0);

    // The other console calling from its lobby (its second line up, its
    // first down) chooses the link item by itself. Its first line is what
    // shows the item, and it is down while the other calls: the item is
    // chosen whether it shows this frame or not, or the second console could
    // follow the first into the lobby only by choosing at the same moment.
    if ((psx_comb_control(0, 0, 0) & 0x180) == 0x100) {
        menu_cursor = main_menu_items;
        Choose(main_menu_items);
        return 1;
    }

    if (Japanese()) {
        SetChoice(menu_cursor, kChoiceHighlighted);
        if (!Confirm()) return 0;
    } else {
        const bool no_second = pad_records[1].scheme == PAD_SCHEME_NONE;
        SetChoice(menu_cursor, menu_cursor == 2 && no_second ? kChoiceGrey : kChoiceHighlighted);
        if (!Confirm()) return 0;
        const widget *w = Widget(menu_cursor);
        if (w && w->disabled == 1) {
            play_se(4);
            return 0;
        }
    }
    Choose(menu_cursor);
    return 1;
}

} // extern "C"
