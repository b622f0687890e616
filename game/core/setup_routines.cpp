// The loading job's set-up entries of the team choice, the race results, the
// car show and the mode entry, and the card dialog's start menu (see the
// header).
#include "game/core/setup_routines.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/work_memory.h"
#include "game/modes/mode_common.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/render3d/view_record.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"

namespace {

constexpr uint16_t kMainMenuJob = 0x0103;

constexpr uint16_t kModeEntryJobs[9] = {0x0105, 0x0131, 0x0137, 0x0127, 0x0149, 0x0147, 0x0201, 0x014E, 0x013B};
constexpr uint16_t kModeEntryOther = 0x0131;
constexpr uint16_t kMenuModeCard = 5;

// The card dialog's first row by its kind (kinds 6 and 7 work on the mark
// files), -1 for a kind that keeps the current row.
constexpr int16_t kCardFirstRows[8] = {0, 32, 33, 24, -1, 32, 42, 43};
constexpr uint16_t kCardMarkDialogs = 6;
constexpr int32_t kSoundConfirm = 1, kSoundCancel = 2;
constexpr int32_t kPadConfirm = 0, kPadCancel = 1;  // edges of the pad record

} // namespace

extern "C" void setup_team_choice(void) {
    setup_screen_env(0, 0, 0, 2);
    vsync_target = 128;
    for (int32_t n = 0; n < 4; ++n) init_icon_sprite(n, -2, 0, 0);
    SelectedTeamIndex = 2;
    SelectionRows[0][0] = 2;
    SelectedMakerIndex = 0;
    seq_start(0);
    if (icon_sprite_pool && icon_sprite_count > 0) {
        const icon_sprite &icon = icon_sprite_pool[0];
        init_stripe_box(icon.stripe, icon.x, icon.y, icon.width, icon.height, 0, 0);
    }
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    if (area_window_pool && area_window_count > 0) area_window_pool[0].start = 1;
    init_widget(0, 12, 72, 240, 32, 0, 0, 4, 2, 0);
    message_record.entry = 1;
    message_record.state11 = 0;
    // The screen's caption: the introduction, typed afresh in window 0.
    memset(&menu_help_text, 0, sizeof menu_help_text);
    menu_help_text.text_id = 1;
    menu_help_text.shown_id = -1;
    ModeFrame = 0;
    setup_next_job = 0x0108;
    screen_fade = 0;
}

extern "C" void setup_race_results(void) {
    setup_screen_env(0, 0, 0, 2);
    vsync_target = 128;
    pop_to_menu_counter = 0;
    ModeFrame = 0;
    screen_transition.state = TRANSITION_DONE;
    sound_free_race_banks();
    if (GameModeType >= GAME_MODE_KINDS) {
        setup_next_job = kMainMenuJob;
        return;
    }
    const GameModeKind &kind = game_mode_kinds[GameModeType];
    // The race's cars stay loaded below mark 0, since a retry from the
    // results loads only the race data and the course again: the result
    // rows are bound after them, never over them.
    if (work_marks[0] > cd_read_ptr) cd_read_ptr = work_marks[0];
    if (kind.result_rows) kind.result_rows();
    setup_next_job = kind.result_job;
}

extern "C" void init_car_show(void) {
    setup_draw_context(5);
    reset_job_counters();
    setup_course_camera(1);
    car_record &car = player_cars[0];
    reset_car_record(&car);
    car.yaw = 2560;
    car.y = 10;
    car.z = 308;
    init_report_window();
    init_widget(0, 24, 88, 68, 32, 0, 0, 1, 0, 83);
    init_widget(1, 116, 88, 28, 32, 5, 0, 1, 0, 55);
    init_widget(2, 116, 128, 28, 32, 5, 0, 1, 0, 56);
    ScreenFrame = 0;
    ModeFrame = 0;
    setup_next_job = 0x0122;
    vsync_target = 128;
    init_track_grid();
}

extern "C" void setup_mode_entry(void) {
    setup_next_job = menu_mode < 9 ? kModeEntryJobs[menu_mode] : kModeEntryOther;
    if (menu_mode == kMenuModeCard) card_dialog_kind = 0;
}

extern "C" void card_step_start(void) {
    card_handheld_flag = 0;
    card_file.save_kind = card_dialog_kind;
    uint16_t row = card_row;
    if (card_dialog_kind < 8 && kCardFirstRows[card_dialog_kind] >= 0) row = (uint16_t)kCardFirstRows[card_dialog_kind];
    if (card_dialog_kind >= kCardMarkDialogs && card_dialog_kind < 8) card_file.save_kind = SAVE_KIND_MARK_VALUE;
    // Only rows of the start menu come here; a row word out of the script is
    // taken as the main menu's.
    if (row >= CARD_SCRIPT_ROWS) row = 0;
    card_row = row;
    const card_script_row &script = card_script[row];

    card_menu_cursor_index = script.cursor % CARD_MENU_CURSORS;
    uint16_t &cursor = card_menu_cursors[card_menu_cursor_index];
    if (job_arg == 0) {
        if (script.initial >= 0) cursor = (uint16_t)script.initial;
        job_arg = 1;
    }

    // The answers: up to four rows, CARD_ANSWER_NONE after the last.
    const uint8_t *entry = card_start_answers[script.param % CARD_START_ANSWER_ENTRIES];
    uint8_t answers[4] = {entry[0], entry[1], entry[2], entry[3]};
    const int32_t port = card_port & 1;
    int32_t flags = port << 2;
    int32_t count;
    if (answers[0] == CARD_ANSWER_NONE) {
        count = 0;
        flags |= CURSOR_HORIZONTAL;
    } else if (answers[1] == CARD_ANSWER_NONE) {
        count = 1;
        flags |= CURSOR_HORIZONTAL;
    } else {
        if (answers[1] & CARD_ANSWER_VERTICAL)
            answers[1] &= (uint8_t)~CARD_ANSWER_VERTICAL;
        else
            flags |= CURSOR_HORIZONTAL;
        count = answers[2] == CARD_ANSWER_NONE ? 2 : answers[3] == CARD_ANSWER_NONE ? 3 : 4;
    }
    menu_cursor_input(flags, CURSOR_HALF, &cursor, count, 0);
    if (count == 0) return;

    const pad_record &pad = pad_records[port];
    if (pad.edges[kPadConfirm]) {
        play_se(kSoundConfirm);
        job_arg = 0;
        card_row = answers[cursor < count ? cursor : count - 1];
        if (card_row == CARD_ROW_FINISH) return;
        card_status[port] = CARD_STATUS_UNCHECKED;
        poll_card(port, 0, 1);
    } else if (pad.edges[kPadCancel]) {
        play_se(kSoundCancel);
        job_arg = 0;
        card_row = answers[count - 1];
    }
}
