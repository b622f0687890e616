// The grand prix's notice screen: between the steps of a series a caption,
// typed into a window over a striped panel, tells the player what comes
// next; accepting it closes the window, lets the panel fold away and, for
// the jobs that need it, fades the screen and the music and loads the title
// art before the job named in next_job runs. Also the check whether the
// previous screen's windows and intro item have come to rest.
#include "game/ui/notice_screen.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"

namespace {

constexpr int32_t kJapanese = 1;
constexpr int32_t kModeFrameLimit = 0x7FFF;
constexpr int32_t kInitFrame = 0x1000B, kRunFrame = 0x1000A;
constexpr int32_t kGrandPrixSet = 1;
constexpr uint16_t kRunJob = 0x010C;
constexpr uint16_t kToTitleA = 0x010F, kToTitleB = 0x012A, kToEpilogue = 0x0205, kToQuestion = 0x0111;
constexpr int32_t kAcceptSound = 1;
constexpr int32_t kFadeFrom = 64;
constexpr int32_t kMusicFadeFrames = 60;
constexpr int32_t kFadePage = 0x45;        // subtractive blend: the fade darkens
constexpr uint8_t kFullyTyped = 4;
constexpr int8_t kIntroLeave = 3, kIntroGone = 5;

struct NoticeState {
    bool title_art_loading;
    bool title_art_loaded;
};
NoticeState g_notice;

bool WindowState(int32_t state) { return area_window_count > 0 && area_window_pool[0].state == state; }

int32_t IntroState() { return intro_item_count > 0 ? intro_item_pool[0].state : kIntroGone; }

bool Accepted(const help_text &caption) {
    const pad_record &pad = pad_records[0];
    const bool confirm = pad.edges[2] != 0, start = (pad.pressed & PAD_START) != 0;
    const bool typed = caption.state == kFullyTyped;
    if (region_id == kJapanese) return confirm && typed;
    return ((confirm || start) && typed) || (start && !typed);
}

} // namespace

extern "C" {

int32_t windows_idle(int32_t which) {
    if (which & 1)
        for (int32_t n = 0; n < area_window_count; n++) {
            const int16_t s = area_window_pool[n].state;
            if (area_window_pool[n].kind != AREA_WINDOW_FREE && s != AREA_WINDOW_PREPARE && s != AREA_WINDOW_CLOSED)
                return 2;
        }
    if (which & 2)
        for (int32_t n = 0; n < intro_item_count; n++) {
            const int8_t s = intro_item_pool[n].state;
            if (s != 0 && s != kIntroGone) return which & 1;
        }
    return 3;
}

void notice_screen_init(void) {
    if (ModeFrame < kModeFrameLimit) ++ModeFrame;
    update_ui_frame(kInitFrame);
    // What the previous screen left is drawn out.
    if (area_window_count > 0 && area_window_pool[0].state > AREA_WINDOW_OPEN) update_area_window(0);
    if (widget_count > 0 && widget_pool[0].state > 2) draw_widget(0);
    if (intro_item_count > 0 && intro_item_pool[0].state > 2) update_intro_item(0);
    if (ModeFrame <= 3) {
        set_menu_guide(0, 1, 0);
        return;
    }
    // The texts and pictures of this visit's panel entry, loaded afresh at
    // every visit: every screen that leads here has zeroed the loader's
    // step, and a finished loader keeps reporting done while the windows
    // come to rest. The results lead here with ModeFrame still counting
    // from their own frames, so ModeFrame cannot tell a new visit.
    message_set = kGrandPrixSet;
    if (load_front_texts() == 0 || windows_idle(3) != 3) return;
    ModeFrame = 0;
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    init_stripe_box(0, 16, 72, 288, 288, 0, 0);
    init_intro_item(0, 255, 0, 0);
    help_text &caption = menu_help_text;
    caption.window = 0;
    caption.text_id = panel_record ? (int8_t)(panel_record->entry % MESSAGE_TEXTS) : 0;
    caption.shown_id = -1;
    enter_job(kRunJob);
}

void notice_screen_run(void) {
    if (ModeFrame < kModeFrameLimit) ++ModeFrame;
    ++ScreenFrame;
    help_text &caption = menu_help_text;
    const int32_t shown = update_intro_item(0);
    // The panel at rest lets its window open.
    if (shown == 2 && area_window_count > 0) area_window_pool[0].start = 1;
    if (shown != 0 && area_window_count > 0) {
        const area_window &w = area_window_pool[0];
        update_help_text(w.x0 + 10, w.y0 + 40, &caption);
    }
    update_area_window(0);

    if (job_arg == 0 && WindowState(AREA_WINDOW_OPEN) && Accepted(caption)) {
        play_se(kAcceptSound);
        set_menu_guide(0, 1, 0);
        area_window_pool[0].state = AREA_WINDOW_SINK;
        if (intro_item_count > 0) intro_item_pool[0].state = kIntroLeave;
        screen_fade = 0;
        if (next_job == kToTitleA || next_job == kToTitleB || next_job == kToEpilogue) {
            screen_fade = kFadeFrom;
            reset_job_counters();
            cd_read_ptr = work_marks[1];
            loader_step = 0;
            g_notice.title_art_loading = true;
            g_notice.title_art_loaded = false;
            seq_fade_to(0, kMusicFadeFrames);
            job_arg = 1;
        } else if (next_job == kToQuestion) {
            screen_fade = kFadeFrom;
            seq_fade_to(0, kMusicFadeFrames);
            job_arg = 1;
        }
    }
    if (g_notice.title_art_loading && !g_notice.title_art_loaded) g_notice.title_art_loaded = load_title_art() != 0;
    if (job_arg == 1) {
        if (screen_fade > 0) --screen_fade;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrom - screen_fade) * 4, kFadePage);
    }
    if (WindowState(AREA_WINDOW_CLOSED) && IntroState() == kIntroGone) {
        bool ready = true;
        if (next_job == kToTitleA || next_job == kToTitleB) {
            ready = g_notice.title_art_loaded;
            if (ready) seq_silence();
        } else if (next_job == kToEpilogue) {
            seq_silence();
        }
        if (ready && screen_fade <= 0) {
            g_notice.title_art_loading = false;
            enter_job(next_job);
        }
    }
    update_ui_frame(kRunFrame);
}

void setup_notice_screen(void) {
    setup_screen_env(0, 0, 0, 2);
    ModeFrame = 0;
    vsync_target = 128;
    setup_next_job = kRunJob;
}

} // extern "C"
