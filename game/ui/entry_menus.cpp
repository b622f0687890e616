// The grand prix's entry menus: when a saved grand prix exists, jobs 1.5 and
// 1.6 let the player start a new one, continue a saved one or go back;
// continuing leads to jobs 1.13 and 1.14, the choice of one of the three
// progress slots. A new grand prix starts with the opening (job 0.1); a
// continued one goes on to the entry screen (job 1.15).
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/race_order.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/main_menu.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"

namespace {

constexpr uint16_t kOpeningJob = 0x0001, kMainMenuJob = 0x0103, kMenuRunJob = 0x0106;
constexpr uint16_t kSlotChoiceJob = 0x010D, kSlotRunJob = 0x010E, kEntryScreenJob = 0x010F, kHubJob = 0x0123;
constexpr int32_t kFrameFlags = 0x10086;
constexpr int32_t kItems = 3;                   // new grand prix, continue, back
enum : int16_t { kNewGrandPrix = 0, kContinue = 1, kBack = 2 };
constexpr uint8_t kLabels[kItems] = {84, 103, 85};
constexpr int32_t kWidgetX = 108, kWidgetY = 184, kWidgetStep = 40, kWidgetW = 68, kWidgetH = 32;
constexpr int32_t kWidgetLabelKind = 0;         // a sprite of the label sheet
constexpr int32_t kSlots = 3;
constexpr int32_t kEmptyPlace = 9;              // "retired": no place yet
constexpr uint16_t kContinueDialogState = 4;
constexpr int32_t kNewGrandPrixScript = 1;      // the hub's load script after the slot choice's cancel
constexpr int32_t kCaptionText = 28;
constexpr int32_t kFadeFrom = 64;
constexpr int32_t kFadePage = 0x45;             // subtractive: the fade darkens
constexpr uint8_t kFullyTyped = 4;

enum : uint8_t { kChoiceNormal = 0, kChoiceChosen = 1, kChoiceHighlighted = 2 };
enum : uint16_t { kChoosing = 0, kLeaving = 1, kNewFromSlots = 2 };

enum { kSoundConfirm = 1, kSoundCancel = 2, kSoundRefused = 4 };

struct EntryMenuState {
    bool title_art_loaded;
};
EntryMenuState g_entry;

bool ConfirmFlag() { return pad_records[0].edges[0] != 0; }
bool CancelFlag() { return pad_records[0].edges[1] != 0; }

widget *Widget(int32_t n) { return widget_pool && n >= 0 && n < widget_count ? &widget_pool[n] : nullptr; }

area_window *Window(int32_t n) {
    return area_window_pool && n >= 0 && n < area_window_count ? &area_window_pool[n] : nullptr;
}

void SetChoice(int32_t n, uint8_t value) {
    if (widget *w = Widget(n)) w->choices[0] = value;
}

bool AnySavedProgress() {
    for (const SelectionRecord &slot : progress_slots)
        if (slot.level > 0) return true;
    return false;
}

// The fade of sub-states 1 and 2: one step down, drawn over the screen.
void FadeStep() {
    --screen_fade;
    prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrom - screen_fade) * 4, kFadePage);
}

void CloseWindows() {
    for (int32_t n = 0; n < 2; ++n)
        if (area_window *w = Window(n)) w->state = AREA_WINDOW_SINK;
}

// The menu's choice in sub-state 0.
void MenuChoose() {
    SetChoice(menu_cursor, kChoiceNormal);
    menu_cursor_input(0, CURSOR_HALF, &menu_cursor, kItems, 0);
    SetChoice(menu_cursor, kChoiceHighlighted);
    const widget *first = Widget(0);
    if (!first || first->state != WIDGET_OPEN) return;
    set_menu_guide(1, 1, 1);
    if (ConfirmFlag()) {
        play_se(kSoundConfirm);
        SetChoice(menu_cursor, kChoiceChosen);
        const uint8_t state = menu_cursor == kBack ? WIDGET_CLOSING : WIDGET_RESULT_PAUSE;
        for (int32_t n = 0; n < kItems; ++n)
            if (widget *w = Widget(n)) w->state = state;
    } else if (CancelFlag()) {
        play_se(kSoundCancel);
        menu_cursor = kBack;
        for (int32_t n = 0; n < kItems; ++n)
            if (widget *w = Widget(n)) w->state = WIDGET_CLOSING;
    } else {
        return;
    }
    screen_fade = kFadeFrom;
    job_arg = kLeaving;
}

void MenuLeave() {
    set_menu_guide(0, 1, 1);
    FadeStep();
    if (screen_fade > 0) return;
    switch (menu_cursor) {
    case kNewGrandPrix:
        advance_progress();
        enter_job(kOpeningJob);
        break;
    case kContinue:
        card_dialog_state = kContinueDialogState;
        enter_job(kSlotChoiceJob);
        break;
    default: enter_job(kMainMenuJob); break;
    }
}

// The slot choice's leaving: the screen's memory back to its pools' end,
// both windows closing behind a fade.
void LeaveSlots(uint16_t sub_state) {
    job_arg = sub_state;
    screen_fade = kFadeFrom;
    reset_job_counters();
    cd_read_ptr = work_marks[1];
    g_entry.title_art_loaded = false;
    CloseWindows();
}

void SlotChoose() {
    menu_cursor_input(0, CURSOR_HALF, &slot_cursor, kSlots, 0);
    const area_window *caption = Window(0);
    if (!caption || caption->state != AREA_WINDOW_OPEN || menu_help_text.state != kFullyTyped) return;
    set_menu_guide(1, 1, 1);
    if (ConfirmFlag()) {
        if (slot_cursor < 0 || slot_cursor >= kSlots || progress_slots[slot_cursor].level <= 0) {
            play_se(kSoundRefused);
            return;
        }
        play_se(kSoundConfirm);
        LeaveSlots(kLeaving);
    } else if (CancelFlag()) {
        play_se(kSoundCancel);
        LeaveSlots(kNewFromSlots);
        g_entry.title_art_loaded = load_title_art() != 0;
    }
}

} // namespace

extern "C" {

void progress_menu_init(void) {
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 3);
    ModeFrame = 0;
    ScreenFrame = 0;
    screen_fade = 0;
    menu_cursor = kContinue;
    vsync_target = VSYNC_TARGET_MENU;
    SelectionState.level = SELECTION_EMPTY;
    SelectionState.last_place = kEmptyPlace;
    init_order_slots();
    clear_screen_state();
    if (!AnySavedProgress()) {
        advance_progress();
        enter_job(kOpeningJob);
        return;
    }
    for (int32_t n = 0; n < kItems; ++n)
        init_widget(n, kWidgetX, kWidgetY + kWidgetStep * n, kWidgetW, kWidgetH, WIDGET_START, 0, 1,
                    kWidgetLabelKind, kLabels[n]);
    set_menu_guide(0, 1, 1);
    enter_job(kMenuRunJob);
}

void progress_menu_run(void) {
    if (job_arg == kChoosing) MenuChoose();
    else if (job_arg == kLeaving) MenuLeave();
    for (int32_t n = 0; n < kItems; ++n) draw_widget(n);
    update_ui_frame(kFrameFlags);
}

void choice_panel_init(void) {
    clear_screen_state();
    screen_transition.state = TRANSITION_DONE;
    slot_cursor = 0;
    init_area_window(1, 128, 88, 168, 128, 0, 0x0701);
    if (area_window *w = Window(1)) w->start = 1;
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    if (area_window *w = Window(0)) w->start = 1;
    help_text &caption = menu_help_text;
    memset(&caption, 0, sizeof caption);
    caption.text_id = kCaptionText;
    caption.shown_id = -1;
    caption.window = 0;
    g_entry = EntryMenuState{};
    set_menu_guide(0, 1, 1);
    enter_job(kSlotRunJob);
}

void choice_panel_run(void) {
    switch (job_arg) {
    case kChoosing: SlotChoose(); break;
    case kLeaving:
        set_menu_guide(0, 1, 1);
        FadeStep();
        if (!g_entry.title_art_loaded) g_entry.title_art_loaded = load_title_art() != 0;
        if (screen_fade <= 0 && g_entry.title_art_loaded && slot_cursor >= 0 && slot_cursor < kSlots) {
            SelectionState = progress_slots[slot_cursor];
            // The race's loading puts the grid's cars at mark 0, which a new
            // grand prix's car showcase sets. A continued one reaches its next
            // race without a showcase when no new car is due, so the mark is
            // set here, past the title art, where the showcase's car would go.
            work_marks[0] = cd_read_ptr;
            enter_job(kEntryScreenJob);
        }
        break;
    case kNewFromSlots:
        FadeStep();
        // The title art started on the cancel is read to its end.
        if (!g_entry.title_art_loaded) g_entry.title_art_loaded = load_title_art() != 0;
        if (screen_fade <= 0) {
            advance_progress();
            load_script = kNewGrandPrixScript;
            enter_job(kHubJob);
        }
        break;
    default: break;
    }
    update_area_window(0);
    update_area_window(1);
    if (const area_window *w = Window(0))
        if (w->state == AREA_WINDOW_OPEN) update_help_text(w->x0 + 10, w->y0 + 40, &menu_help_text);
    update_ui_frame(kFrameFlags);
}

} // extern "C"
