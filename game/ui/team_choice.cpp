// The team and maker choice (see the header): at the start of a grand prix
// the player chooses one of four teams (job 1.8, laid out by the loading
// job's team-choice set-up) and, after the notice screen, one of four car
// makers (jobs 1.9 and 1.10). Each screen first types an introduction
// caption; then left and right move between the four choices, each with its
// own caption and icon, and the confirm button takes one. After the maker
// the maker's car is loaded and the car option choice follows (job 1.34).
#include "game/ui/team_choice.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/setup_routines.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"

extern "C" {

// Transcribed: the series of each (team, maker / 2) pair.
const uint8_t selection_class_table[8] = {7, 5, 0, 2, 3, 8, 4, 6};

} // extern "C"

namespace {

constexpr int32_t kJapanese = 1;
constexpr uint16_t kTeamRunJob = 0x0108, kMakerRunJob = 0x010A, kNoticeJob = 0x010B, kCarOptionJob = 0x0122;
constexpr int32_t kTeamFrame = 0x10002, kTeamIntroFrame = 0x10003;
constexpr int32_t kMakerFrame = 0x10006, kMakerIntroFrame = 0x10007;
constexpr int32_t kChoices = 4;
constexpr int8_t kIntroCaption = 1, kFirstChoiceCaption = 34, kLastMenuCaption = 33;
constexpr int32_t kIntroFrames[2] = {501, 301};    // European, Japanese
constexpr uint8_t kFullyTyped = 4;
constexpr uint8_t kIconRestart = 250;
constexpr uint16_t kTeamChosen = 1, kMakerChosen = 2;
constexpr int32_t kMakerLabels = 4;                 // the makers' labels follow the teams'
constexpr int32_t kMaxClass = 8;
constexpr int32_t kSoundCursor = 0, kSoundConfirm = 1;
enum : uint8_t { kChoiceNormal = 0, kChoiceHighlighted = 2 };
enum : int32_t { kStayed = 0, kLeft = 1, kRight = 2 };

// One of the two screens: the byte of selection row 0, the cursor word, the
// caption and label of a choice, and what a confirm does.
struct ChoiceScreen {
    int32_t row_byte;
    uint16_t *cursor;
    int32_t label_base;
};
const ChoiceScreen kTeam = {0, &SelectedTeamIndex, 0};
const ChoiceScreen kMaker = {1, &SelectedMakerIndex, kMakerLabels};

bool ConfirmFlag() { return pad_records[0].edges[0] != 0; }

widget *Widget0() { return widget_pool && widget_count > 0 ? &widget_pool[0] : nullptr; }
area_window *Window0() { return area_window_pool && area_window_count > 0 ? &area_window_pool[0] : nullptr; }

bool WindowIs(int32_t state) {
    const area_window *w = Window0();
    return w && w->state == state;
}

void SetChoiceByte(int32_t i, uint8_t value) {
    widget *w = Widget0();
    if (w && i >= 0 && i < WIDGET_CHOICES) w->choices[i] = value;
}

void SetLabel(int32_t label) {
    if (widget *w = Widget0()) w->label = (uint8_t)label;
}

void CloseCaption() {
    if (area_window *w = Window0()) w->state = AREA_WINDOW_SINK;
}

// The caption record of the two screens: caption 1 (the introduction) in
// area window 0, typed afresh.
void StartCaption() {
    help_text &caption = menu_help_text;
    memset(&caption, 0, sizeof caption);
    caption.text_id = kIntroCaption;
    caption.shown_id = -1;
    caption.window = 0;
}

// The introduction gives way once fully typed, on confirm or after its
// time: the caption of `choice` in the window that reopens.
bool IntroDone() {
    const help_text &caption = menu_help_text;
    if (caption.text_id != kIntroCaption || caption.state != kFullyTyped) return false;
    return ConfirmFlag() || ModeFrame >= kIntroFrames[region_id == kJapanese ? 1 : 0];
}

// Left and right over the four choices, then the highlight; true on a
// confirm with the caption window open.
bool ChoiceStep(const ChoiceScreen &s) {
    const int32_t i = SelectionRows[0][s.row_byte];
    *s.cursor = (uint16_t)i;
    SetChoiceByte(i, kChoiceNormal);
    const uint16_t repeat = pad_records[0].repeat;
    int32_t to = i, direction = kStayed;
    if ((repeat & PAD_RIGHT) && i <= 2) {
        to = i + 1;
        direction = kRight;
    } else if ((repeat & PAD_LEFT) && i > 0) {
        to = i - 1;
        direction = kLeft;
    }
    cursor_direction = direction;
    int32_t current = i;
    if (direction != kStayed) {
        play_se(kSoundCursor);
        current = to < 0 ? 0 : to >= kChoices ? kChoices - 1 : to;
        *s.cursor = (uint16_t)current;
        SelectionRows[0][s.row_byte] = (uint8_t)current;
        menu_help_text.text_id = (int8_t)(kFirstChoiceCaption + current);
        if (icon_sprite_pool && current < icon_sprite_count) {
            icon_sprite_pool[current].picture = 0;
            icon_sprite_pool[current].state = kIconRestart;
        }
        SetLabel(current + s.label_base);
    }
    SetChoiceByte(current, kChoiceHighlighted);
    if (!ConfirmFlag() || !WindowIs(AREA_WINDOW_OPEN)) return false;
    play_se(kSoundConfirm);
    CloseCaption();
    if (widget *w = Widget0()) w->state = WIDGET_CLOSING;
    return true;
}

struct MakerState {
    bool car_loaded;
};
MakerState g_maker;

} // namespace

extern "C" {

void team_choice_init(void) {
    setup_screen_env(0, 0, 0, 2);
    vsync_target = VSYNC_TARGET_MENU;
    enter_job(kTeamRunJob);
}

void team_choice_run(void) {
    ++ModeFrame;
    if (menu_help_text.text_id <= kLastMenuCaption) {
        update_ui_frame(kTeamIntroFrame);
    } else {
        draw_widget(0);
        update_ui_frame(kTeamFrame);
    }
    // The panel reopens its caption window only while the choice is open.
    help_panel_cursor = SelectionState.panel_state;
    help_panel_value = SelectedTeamIndex;
    if (name_entry_panel() != 0 && WindowIs(AREA_WINDOW_OPEN)) {
        team_choice_step();
        return;
    }
    if (IntroDone()) {
        menu_help_text.text_id = (int8_t)(kFirstChoiceCaption + SelectedTeamIndex % kChoices);
        SetLabel(SelectedTeamIndex);
        CloseCaption();
    }
}

void team_choice_step(void) {
    if (!ChoiceStep(kTeam)) return;
    ModeFrame = 0;
    reset_job_counters();
    SelectionState.panel_state = kTeamChosen;
    SelectionState.rows[0][0] = (uint8_t)SelectedTeamIndex;
    enter_job(kNoticeJob);
}

void new_car_enter(void) {
    update_ui_frame(kMakerFrame);
    init_sub_panels(0);
    StartCaption();
    // A maker byte from earlier data outside the four makers starts on the first.
    if (SelectionRows[0][1] >= kChoices) SelectionRows[0][1] = 0;
    g_maker = MakerState{};
    ModeFrame = 0;
    vsync_target = VSYNC_TARGET_MENU;
    enter_job(kMakerRunJob);
}

void newcar(void) {
    ++ModeFrame;
    if (menu_help_text.text_id > kLastMenuCaption) {
        draw_widget(0);
        update_ui_frame(kMakerFrame);
    } else {
        update_ui_frame(kMakerIntroFrame);
    }
    help_panel_cursor = SelectionState.panel_state;
    help_panel_value = SelectedMakerIndex;
    if (new_car_panel() != 0 && WindowIs(AREA_WINDOW_OPEN)) {
        maker_choice_step();
        return;
    }
    if (IntroDone()) {
        // The caption of the maker under the cursor (the first maker on a
        // fresh grand prix).
        menu_help_text.text_id = (int8_t)(kFirstChoiceCaption + SelectionRows[0][1] % kChoices);
        CloseCaption();
    }
    if (SelectionState.panel_state != kMakerChosen) return;
    if (!g_maker.car_loaded) g_maker.car_loaded = load_car(0, 1) == 1;
    if (!g_maker.car_loaded || !WindowIs(AREA_WINDOW_CLOSED)) return;
    set_menu_guide(0, 1, 0);
    dbg_printf("newcar0\n");
    uint8_t *const kept = cd_read_ptr;
    init_memory_pools();
    cd_read_ptr = kept;
    init_car_show();
    enter_job(kCarOptionJob);
    dbg_printf("newcar\n");
}

void maker_choice_step(void) {
    if (!ChoiceStep(kMaker)) return;
    for (int32_t copy = 0; copy < 4; ++copy) memcpy(SelectionState.rows[copy], SelectionRows[0], 4);
    SelectionState.panel_state = kMakerChosen;
    SelectionState.rows[0][1] = (uint8_t)SelectedMakerIndex;
    set_selection_class();
    reset_job_counters();
    cd_read_ptr = hub_mark;
    set_menu_guide(0, 1, 0);
}

void set_selection_class(void) {
    const int32_t team = SelectionState.rows[0][0], maker = SelectionState.rows[0][1];
    if (team >= kChoices || maker >= kChoices) return;
    int32_t value = selection_class_table[team * 2 + maker / 2];
    if (value > kMaxClass) value = kMaxClass;
    SelectionState.series_count = player_entry.series_counters[value];
}

} // extern "C"
