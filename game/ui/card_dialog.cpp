// The memory-card dialog (see the header): jobs 1.71 and 1.72 run its script
// of rows, one step handler a frame, over the card access's status bytes and
// save and load machines; the widgets and the help text show where it is;
// when it closes it returns to the screen its kind names. Also the two-choice
// question between grand-prix events, and the emblem pictures' upload.
#include "game/ui/card_dialog.h"

#include <stddef.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/setup_routines.h"
#include "game/core/total_init.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/widget.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

namespace {

constexpr int32_t kJapanese = 1;

// Dialog kinds.
enum : uint16_t {
    kKindMenu = 0,
    kKindRace = 1,
    kKindOtherPlayer = 2,
    kKindGrandPrix = 3,
    kKindGarage = 5,
    kKindMarks = 6,
    kKindMarksLoad = 7,
};

// Rows the steps name by number.
enum : uint16_t {
    kRowStart = 0,
    kRowFormatQuestion = 8,
    kRowFormatDone = 12,
    kRowNoFile = 18,
    kRowNoRoom = 22,
    kRowReadProgress = 23,
    kRowProgressStart = 24,
    kRowMarksStart = 42,
    kRowMarksLoadStart = 43,
    kRowNoMarkFile = 54,
    kRowHandheldPick = 58,
    kRowHandheldBranch = 59,
    kRowHandheldCheck = 61,
};

// Operations of the file check and the transfer step.
enum : uint8_t { kOpSave = 1, kOpLoadMarked = 13 };

// Card status texts.
enum : int8_t {
    kTextNoCard = 5,
    kTextCardError = 6,
    kTextUnchecked = 14,
    kTextMarksKeep = 25,
    kTextNoCardHandheld = 26,
    kTextNoCardSecondPort = 33,
    kTextKeep = -1,
    kTextKeepCurrent = -128,
};

// Row flags and frame flags of a script row.
enum : uint8_t { kRowPoll = 1, kRowConditional = 2 };
enum : uint16_t { kFlagPortHighlight = 2, kFlagCursor = 4, kFlagHeaderBar = 8 };

constexpr int32_t kSoundConfirm = 1, kSoundCancel = 2;
constexpr int32_t kEdgeConfirm = 0, kEdgeCancel = 1;  // pad record edges: confirm-or-Start, cancel
constexpr uint8_t kHelpShown = 4;                     // the help text's state once fully typed
constexpr int32_t kTypedForHighlight = 5;
constexpr int32_t kMusicFadeFrames = 60;
constexpr int32_t kFadePage = 0x45;                   // subtractive blend: the fade darkens
constexpr int32_t kMenuMessages = 2, kDialogMessages = 3;
constexpr uint16_t kLinkBroken = 0xFFFF;

// Jobs the dialog enters.
constexpr uint16_t kJobRun = 0x0148;           // 1.72
constexpr uint16_t kJobDialog = 0x0147;        // 1.71
constexpr uint16_t kJobYesNoMenu = 0x012B;     // 1.43
constexpr uint16_t kJobMainMenu = 0x0103;      // 1.3
constexpr uint16_t kJobTimeAttack = 0x0132;    // 1.50
constexpr uint16_t kJobVersus = 0x0138;        // 1.56
constexpr uint16_t kJobLinkEnd = 0x012D;       // 1.45
constexpr uint16_t kJobLink = 0x013C;          // 1.60
constexpr uint16_t kJobGrandPrixEntry = 0x010F;// 1.15
constexpr uint16_t kJobGarage = 0x0140;        // 1.64
constexpr uint16_t kJobMarksLoaded = 0x0303;   // 3.3
constexpr uint16_t kJobMarksBack = 0x0302;     // 3.2
constexpr uint16_t kJobMarksLoadBack = 0x0127; // 1.39

// The game kinds the return of dialog kind 2 looks at.
constexpr uint16_t kGameVersus = 2, kGameVersusTwo = 3, kGameLink = 4;

// The widgets and windows of each dialog kind's layout.
struct WidgetRow {
    int16_t y;
    uint8_t label;
};
struct KindLayout {
    WidgetRow widgets[4];   // widgets 34 on; label 0 ends them
    int32_t frame_flags;
    uint16_t first_row;
    uint16_t save_kind;
    int16_t window_kind;    // area window 1; 0 none
};
constexpr KindLayout kLayoutMenu = {{{64, 102}, {104, 101}, {144, 100}, {184, 85}}, 0x1001A, 0, 0, 0};
constexpr KindLayout kLayoutSave = {{{64, 102}, {104, 85}, {0, 0}, {0, 0}}, 0x10012, 32, 0, 0x702};
constexpr KindLayout kLayoutOtherPlayer = {{{64, 101}, {104, 85}, {0, 0}, {0, 0}}, 0x10016, 33, 2, 0};
constexpr KindLayout kLayoutMarks = {{{64, 102}, {104, 101}, {144, 85}, {0, 0}}, 0x1001A, 41, 16, 0xE02};
constexpr KindLayout kLayoutMarksLoad = {{{64, 102}, {104, 85}, {0, 0}, {0, 0}}, 0x10012, 41, 16, 0xE02};

const KindLayout &Layout(uint16_t kind) {
    switch (kind) {
    case kKindRace:
    case kKindGrandPrix:
    case kKindGarage: return kLayoutSave;
    case kKindOtherPlayer: return kLayoutOtherPlayer;
    case kKindMarks: return kLayoutMarks;
    case kKindMarksLoad: return kLayoutMarksLoad;
    default: return kLayoutMenu;
    }
}

constexpr int32_t kChoiceX = 12, kChoiceWidth = 68, kChoiceHeight = 32;
constexpr int32_t kPortX = 128, kPortWidth = 28, kPortHeight = 32;
constexpr WidgetRow kPortWidgets[2] = {{224, 104}, {264, 105}};
constexpr int32_t kHelpWindow[4] = {12, 304, 296, 88};
constexpr int32_t kListWindow[4] = {128, 88, 168, 128};

enum : uint8_t { kChoiceNormal = 0, kChoiceChosen = 1, kChoiceHighlighted = 2 };

// The state of the closing step and of the yes-no question's leaving.
struct DialogState {
    bool answering;         // this frame's two-answer question takes its answers
    int32_t port_mark;      // the port widget highlighted last
    bool closing;           // the closing step has started its fade
    bool messages_loaded;
    bool read_started;      // the grand-prix records' read runs
    bool mark_started;      // the current mark file's read runs
    bool leaving_loaded;
    bool title_art_loaded;  // the closing step's title art, for the grand prix's entry screen
};
DialogState g_dialog;

bool MarksKind(uint16_t kind) { return kind == kKindMarks || kind == kKindMarksLoad; }
bool ListWindowKind(uint16_t kind) { return kind == kKindGrandPrix || MarksKind(kind); }

widget *Widget(int32_t n) { return widget_pool && n >= 0 && n < widget_count ? &widget_pool[n] : nullptr; }
area_window *Window(int32_t n) {
    return area_window_pool && n >= 0 && n < area_window_count ? &area_window_pool[n] : nullptr;
}
int32_t WidgetState(int32_t n) {
    const widget *w = Widget(n);
    return w ? w->state : -1;
}

int32_t Port() { return card_port & 1; }
const pad_record &Pad() { return pad_records[Port()]; }
bool Confirmed() { return Pad().edges[kEdgeConfirm] != 0; }
bool Cancelled() { return Pad().edges[kEdgeCancel] != 0; }

// The row of the script; a row word out of the script is taken as row 0.
const card_script_row &Row() { return card_script[card_row < CARD_SCRIPT_ROWS ? card_row : 0]; }

// A new row: its first frame comes next.
void GoRow(int32_t row) {
    card_row = (uint16_t)(row < CARD_SCRIPT_ROWS ? row : kRowStart);
    job_arg = 0;
}

uint16_t &Cursor() { return card_menu_cursors[card_menu_cursor_index % CARD_MENU_CURSORS]; }

const uint8_t (&MenuRows())[CARD_MENU_ENTRIES][3] {
    return region_id == kJapanese ? card_menu_rows_japanese : card_menu_rows;
}
const uint8_t *MenuEntry(int32_t param) { return MenuRows()[param % CARD_MENU_ENTRIES]; }

bool BlockCount(int32_t status) { return status >= 0 && status <= CARD_BLOCKS; }

void SelectFile(const char *name, uint16_t kind) {
    memcpy(card_file.name, name, sizeof card_file.name);
    card_file.name[sizeof card_file.name - 1] = '\0';
    card_file.save_kind = kind;
}

// The first frame of a step that keeps the row: the row's initial choice.
void FirstFrame() {
    const card_script_row &row = Row();
    card_menu_cursor_index = row.cursor % CARD_MENU_CURSORS;
    if (job_arg == 0) {
        if (row.initial >= 0) Cursor() = (uint16_t)row.initial;
        job_arg = 1;
    }
}

void LinkStep() {
    if (GameModeType != kGameLink) return;
    update_link_state(1);
    if (link_state_word == kLinkBroken) psx_comb_control(1, 1, 0);
}

// The dialog's widgets and windows of its kind, its words and the first row.
void SetUpDialog() {
    const uint16_t kind = card_dialog_kind;
    const KindLayout &layout = Layout(kind);
    card_frame_flags = layout.frame_flags;
    card_row = (uint16_t)card_first_row(kind);
    card_file.save_kind = MarksKind(kind) ? layout.save_kind : kind;
    for (int32_t i = 0; i < 4; ++i) {
        const WidgetRow &w = layout.widgets[i];
        if (w.label == 0) break;
        init_widget(CARD_WIDGET_FIRST_CHOICE + i, kChoiceX, w.y, kChoiceWidth, kChoiceHeight, WIDGET_START, 0, 1, 0,
                    w.label);
    }
    if (kind == kKindMenu) seq_start(0);
    if (layout.window_kind) {
        init_area_window(1, kListWindow[0], kListWindow[1], kListWindow[2], kListWindow[3], 0, layout.window_kind);
        if (area_window *w = Window(1)) w->start = 1;
    }
    if (MarksKind(kind))
        for (int32_t &m : mark_table) m = -1;
    for (int32_t i = 0; i < 2; ++i)
        init_widget(CARD_WIDGET_PORT + i, kPortX, kPortWidgets[i].y, kPortWidth, kPortHeight, WIDGET_CLOSED, 0, 1, 0,
                    kPortWidgets[i].label);
    init_area_window(0, kHelpWindow[0], kHelpWindow[1], kHelpWindow[2], kHelpWindow[3], 0, 0);
    if (area_window *w = Window(0)) w->start = 1;
    card_help = help_text{};
    card_help.text_id = -1;
    card_help.shown_id = -1;
    card_help.window = 0;
}

// The return by dialog kind once the dialog has closed.
void ReturnByKind() {
    switch (card_dialog_kind) {
    case kKindRace:
        if (next_job == kJobTimeAttack) {
            time_attack_items();
            enter_job(kJobTimeAttack);
            return;
        }
        break;
    case kKindOtherPlayer:
        if (GameModeType == kGameVersus || GameModeType == kGameVersusTwo) {
            versus_items(entrant_cursor);
            enter_job(kJobVersus);
            return;
        }
        if (GameModeType == kGameLink) {
            if (link_state_word == kLinkBroken) {
                seq_silence();
                enter_job(kJobLinkEnd);
            } else {
                serial_link_items(entrant_cursor);
                enter_job(kJobLink);
            }
            return;
        }
        break;
    case kKindGrandPrix: enter_job(kJobGrandPrixEntry); return;
    case kKindGarage:
        garage_setup_car_items();
        enter_job(kJobGarage);
        return;
    case kKindMarks: enter_job(card_loaded_flag ? kJobMarksLoaded : kJobMarksBack); return;
    case kKindMarksLoad: enter_job(kJobMarksLoadBack); return;
    default: break;
    }
    seq_silence();
    enter_job(kJobMainMenu);
}

// A picture's block fits when its w x h halfwords lie inside the picture
// after the block's header and inside VRAM at (x, y).
bool BlockFits(int32_t w, int32_t h, size_t data_at, int32_t x, int32_t y) {
    if (w < 0 || h < 0) return false;
    if (w == 0 || h == 0) return true;
    if ((size_t)w * (size_t)h * 2 > sizeof(EmblemRecord) - data_at) return false;
    return x + w <= 1024 && y + h <= 512;
}

void ClearEmblemRow(int32_t x) {
    RECT rect = {(int16_t)x, 64, 16, 1};
    ClearImage2(&rect, 0, 0, 0);
}

} // namespace

extern "C" {

uint16_t card_dialog_kind;
uint16_t card_remembered_row;
uint16_t card_loaded_flag;
int32_t card_frame_flags;
int16_t card_fade_counter;
uint16_t card_game_file_absent;
uint16_t card_mark_index;
uint16_t yes_no_answer;
help_text card_help;

// ---- parameter tables ----------------------------------------------------------------------------------------------

// Slot 0: the row after a file choice.
const uint8_t card_pick_rows[7] = {2, 16, 26, 35, 45, 52, 59};
// Slots 1 and 10: {status asked for, row of answer 0, row of answer 1}.
const uint8_t card_menu_rows[CARD_MENU_ENTRIES][3] = {
    {0, 3, 0},   {0, 5, 0},   {20, 9, 0},  {0, 17, 0},  {0, 27, 24}, {0, 29, 24},
    {0, 36, 33}, {0, 46, 42}, {0, 48, 42}, {0, 53, 42}, {0, 61, 0},  {0, 63, 0},
};
// Slot 2: {row if the file exists, row if not, operation, blocks needed}.
const CardFileCheck card_file_checks[CARD_FILE_CHECK_ENTRIES] = {
    {4, 5, 1, 1},    {19, 18, 13, 1}, {28, 29, 1, 1}, {38, 37, 13, 1},
    {47, 48, 1, 1},  {55, 54, 13, 1}, {62, 63, 1, 2},
};
// Slot 3: {row when done, row when failed, operation, blocks}.
const CardTransfer card_transfers[CARD_FILE_CHECK_ENTRIES] = {
    {6, 7, 1, 1},   {20, 21, 13, 1}, {30, 31, 1, 1}, {39, 40, 13, 1},
    {49, 50, 1, 1}, {56, 57, 13, 1}, {64, 65, 1, 2},
};
// Slot 5: the row once the text is shown.
const uint8_t card_wait_rows[3] = {10, 11, 2};
// Slot 6: {row on success, -, row on failure}.
const uint8_t card_format_rows[3] = {12, 0, 13};
// Slot 11: {row when the card was changed, row when not}.
const uint8_t card_branch_rows[2][2] = {{16, 0}, {60, 66}};

const CardStep card_step_table[CARD_STEP_SLOTS] = {
    card_step_pick,    card_step_menu,         card_step_check_file, card_step_run_io,     card_step_confirm,
    card_step_wait_text, card_step_format,     card_step_start,      card_step_finish,     card_step_load_marks,
    card_step_by_state, card_step_branch,      card_step_read_progress,
};

int32_t card_first_row(int32_t kind) {
    // The grand-prix save first reads the records on the card.
    return kind == kKindGrandPrix ? (int32_t)kRowReadProgress : (int32_t)Layout((uint16_t)kind).first_row;
}

// ---- jobs 1.71 and 1.72 --------------------------------------------------------------------------------------------

void card_menu_init(void) {
    LinkStep();
    if (job_arg == 0) {
        SetDispMask(0);
        setup_screen_env(32, 32, 32, 2);
        ModeFrame = 0;
        card_slot_cursor = 0;
        card_menu_cursors[0] = 3;
        card_port = (uint16_t)(entrant_cursor & 1);
        clear_screen_state();
        SelectFile(game_card_names[0], card_dialog_kind);
        SetUpDialog();
        reset_job_counters();
        message_set = kDialogMessages;
        for (uint16_t &c : card_menu_cursors) c = 3;
        card_menu_cursor_index = 0;
        card_loaded_flag = 0;
        card_handheld_flag = 0;
        card_game_file_absent = 0;
        card_mark_index = 0;
        memcpy(card_progress_copy, progress_slots, sizeof card_progress_copy);
        g_dialog = DialogState{};
        job_arg = 1;
        return;
    }
    ++ModeFrame;
    if (screen_transition.state == TRANSITION_DONE) SetDispMask(1);
    if (load_front_texts()) {
        SetDispMask(1);
        enter_job(kJobRun);
    }
}

void card_menu_run(void) {
    ++ModeFrame;
    LinkStep();
    card_dialog_step();
    update_area_window(0);
    if (ListWindowKind(card_dialog_kind)) update_area_window(1);
    update_ui_frame(card_frame_flags);
    set_menu_guide(1, 1, 1);
}

void card_dialog_step(void) {
    const card_script_row &row = Row();
    const int32_t port = Port();
    const uint8_t before = card_status[port];
    g_dialog.answering = false;
    if (row.row_flags & kRowPoll) poll_card(port, 0, 0);
    if (!(row.row_flags & kRowConditional) || card_row_condition(port) == 1) {
        const CardStep step = card_step_table[row.step % CARD_STEP_SLOTS];
        step();
    }
    // The step may have moved on: draw the row it left.
    draw_card_dialog(row.text, row.flags, row.row_flags, port, Cursor(), card_status[port]);
    if (before == CARD_STATUS_NONE && (row.row_flags & kRowPoll) && card_status[port] != CARD_STATUS_NONE) {
        // A card was put in: the dialog starts over.
        job_arg = 0;
        card_slot_cursor = 0;
        card_file.save_kind = MarksKind(card_dialog_kind) ? (uint16_t)SAVE_KIND_MARK_VALUE : card_dialog_kind;
        card_row = (uint16_t)card_first_row(card_dialog_kind);
    }
}

int32_t card_row_condition(int32_t port) {
    const int32_t status = card_status[port & 1];
    switch (status) {
    case CARD_STATUS_UNCHECKED: return -1;
    case CARD_STATUS_NONE:
    case CARD_STATUS_ERROR:
    case CARD_STATUS_OTHER: {
        const pad_record &pad = pad_records[port & 1];
        if (pad.edges[kEdgeConfirm] || pad.edges[kEdgeCancel]) GoRow(card_first_row(card_dialog_kind));
        return -1;
    }
    default: return 1;
    }
}

// ---- drawing -------------------------------------------------------------------------------------------------------

void draw_card_dialog(int32_t text, int32_t flags, int32_t row_flags, int32_t port, int32_t cursor, int32_t status) {
    int32_t id = text;
    if (row_flags & kRowPoll) {
        switch (status) {
        case CARD_STATUS_NONE: id = kTextNoCard; break;
        case CARD_STATUS_ERROR:
        case CARD_STATUS_OTHER: id = kTextCardError; break;
        case CARD_STATUS_UNCHECKED: id = kTextUnchecked; break;
        default: break;
        }
    }
    bool keep = false;
    switch (id) {
    case kTextKeep:
        if (ListWindowKind(card_dialog_kind))
            id = kTextMarksKeep;
        else
            keep = true;
        break;
    case kTextKeepCurrent: keep = true; break;
    case kTextNoCard:
        if (card_handheld_flag)
            id = kTextNoCardHandheld;
        else if (card_dialog_kind == kKindOtherPlayer && (port & 1))
            id = kTextNoCardSecondPort;
        break;
    case 18:
        if (card_handheld_flag && card_changed[port & 1] == 1) id = 28;
        break;
    case 21:
        if (port & 1) id = 34;
        break;
    case 37:
        if (port & 1) id = 38;
        break;
    case 31:
        if (card_game_file_absent) id = 32;
        break;
    default: break;
    }
    if (const area_window *w = Window(0); w && w->state == AREA_WINDOW_OPEN) {
        if (!keep) card_help.text_id = (int8_t)id;
        update_help_text(w->x0 + 10, w->y0 + 40, &card_help);
    }
    const int32_t highlight = (flags & kFlagPortHighlight) && card_help.revealed > kTypedForHighlight ? 1 : 0;
    // The two widgets under the help text are the two answers of the
    // question rows (the only rows that open them): while a question takes
    // its answers the one under the cursor is highlighted, so that the
    // player sees what confirm takes (the cursor starts on the second
    // answer, which goes back). Otherwise they show the port, and while
    // they close they keep what they showed.
    if (g_dialog.answering)
        g_dialog.port_mark = cursor & 1;
    else if (highlight == 1)
        g_dialog.port_mark = port & 1;
    draw_card_port_widgets(g_dialog.port_mark, highlight);
    draw_card_menu_widgets(cursor, (flags & kFlagCursor) ? 1 : 0);
    if (flags & kFlagHeaderBar) draw_name_header_bar(card_slot_cursor);
}

void draw_card_menu_widgets(int32_t cursor, int32_t mode) {
    const int32_t n = card_dialog_kind == kKindMenu ? 4 : card_dialog_kind == kKindMarks ? 3 : 2;
    for (int32_t i = 0; i < n; ++i) {
        widget *w = Widget(CARD_WIDGET_FIRST_CHOICE + i);
        if (!w) continue;
        if (mode == 1)
            w->choices[0] = i == cursor ? kChoiceHighlighted : kChoiceNormal;
        else if (w->choices[0] == kChoiceHighlighted)
            w->choices[0] = kChoiceChosen;
        draw_widget(CARD_WIDGET_FIRST_CHOICE + i);
    }
}

void draw_card_port_widgets(int32_t marked, int32_t highlight) {
    for (int32_t i = 0; i < 2; ++i) {
        widget *w = Widget(CARD_WIDGET_PORT + i);
        if (!w) continue;
        if (highlight == 1 && w->state == WIDGET_CLOSED) w->state = WIDGET_START;
        if (highlight == 0 && w->state == WIDGET_OPEN) w->state = WIDGET_CLOSING;
        w->choices[0] = i == (marked & 1) ? kChoiceHighlighted : kChoiceNormal;
        const bool starting = w->state == WIDGET_START;
        draw_widget(CARD_WIDGET_PORT + i);
        // The second opens only once the first has started.
        if (starting) break;
    }
}

// ---- step handlers -------------------------------------------------------------------------------------------------

void card_step_pick(void) {
    const card_script_row &row = Row();
    const int32_t port = Port();
    const uint16_t kind = card_dialog_kind;
    FirstFrame();
    if (kind == kKindGrandPrix || MarksKind(kind)) {
        menu_cursor_input(port << 2, CURSOR_HALF, &card_slot_cursor, 3, 0);
        if (Confirmed()) {
            play_se(kSoundConfirm);
            if (kind == kKindGrandPrix)
                SelectFile(game_card_names[0], card_file.save_kind);
            else
                SelectFile(game_card_names[2 + card_slot_cursor % MARK_FILES], SAVE_KIND_MARK_FILE);
        } else {
            if (Cancelled()) {
                play_se(kSoundCancel);
                GoRow(kRowStart);
            }
            return;
        }
    } else if (kind == kKindMenu && card_row == kRowHandheldPick) {
        SelectFile(game_card_names[1], SAVE_KIND_HANDHELD);
        card_handheld_flag = 1;
    } else {
        SelectFile(game_card_names[0], card_file.save_kind);
    }
    GoRow(card_pick_rows[row.param % 7]);
    poll_card(port, 0, 1);
}

void card_step_menu(void) {
    const card_script_row &row = Row();
    const int32_t port = Port();
    const uint8_t *entry = MenuEntry(row.param);
    FirstFrame();
    const int32_t status = card_status[port];
    if (status != entry[CARD_MENU_REQUIRED] && status > CARD_BLOCKS) {
        if (status != CARD_STATUS_UNFORMATTED) return;
        switch (card_row) {
        case 2:
        case 26:
        case 45:
        case 60:
            card_remembered_row = card_row;
            GoRow(kRowFormatQuestion);
            break;
        case 16:
        case 35: GoRow(kRowNoFile); break;
        case 52: GoRow(kRowNoMarkFile); break;
        default: break;
        }
        return;
    }
    g_dialog.answering = true;
    if (WidgetState(CARD_WIDGET_PORT) != WIDGET_OPEN) return;
    uint16_t &cursor = Cursor();
    // The answers stand one above the other: up and down move the cursor,
    // and left and right as well.
    menu_cursor_input(CURSOR_HORIZONTAL | port << 2, CURSOR_HALF, &cursor, 2, 0);
    menu_cursor_input(port << 2, CURSOR_HALF, &cursor, 2, 0);
    if (Confirmed()) {
        play_se(kSoundConfirm);
        GoRow(entry[CARD_MENU_ANSWER0 + (cursor & 1)]);
    } else if (Cancelled()) {
        play_se(kSoundCancel);
        GoRow(entry[CARD_MENU_ANSWER1]);
    }
}

void card_step_check_file(void) {
    const card_script_row &row = Row();
    const int32_t port = Port();
    const CardFileCheck &check = card_file_checks[row.param % CARD_FILE_CHECK_ENTRIES];
    const int32_t status = card_status[port];
    if (!BlockCount(status)) {
        // The card changed under the question: an unformatted card goes back
        // to the question, which offers the format; others wait.
        if (status == CARD_STATUS_UNFORMATTED && card_row > 0) GoRow(card_row - 1);
        return;
    }
    const int32_t count = card_list_files(port, 0);
    const bool exists = card_file_exists(count, card_file.name) != 0;
    if (card_dialog_kind == kKindMenu && card_row == kRowHandheldCheck)
        card_game_file_absent = card_file_exists(count, game_card_names[0]) ? 0 : 1;
    if (exists) {
        GoRow(check.exists_row);
        if (check.operation == kOpSave)
            card_save(2, port);
        else
            card_load(2, port);
    } else if (check.operation == kOpSave && check.blocks + status <= CARD_BLOCKS) {
        GoRow(check.absent_row);
        card_save(1, port);
    } else if (check.operation == kOpSave) {
        NUBO_LOG(NUBO_LOG_WARN,
                 "card file %.20s not saved: the card in port %d has no room (%d of %d blocks in use, %d more needed)",
                 card_file.name, (int)port + 1, (int)status, (int)CARD_BLOCKS, (int)check.blocks);
        card_log_other_files(port, count);
        GoRow(kRowNoRoom);
    } else {
        GoRow(check.absent_row);
    }
}

void card_step_run_io(void) {
    const card_script_row &row = Row();
    const int32_t port = Port();
    const CardTransfer &transfer = card_transfers[row.param % CARD_FILE_CHECK_ENTRIES];
    const int32_t state = transfer.operation == kOpSave ? card_save(0, port) : card_load(0, port);
    if (state == CARD_SAVE_DONE) {
        if (transfer.operation == kOpLoadMarked) card_loaded_flag = 1;
        GoRow(transfer.done_row);
    } else if (state == CARD_SAVE_FAILED || state == CARD_LOAD_BAD_DATA) {
        GoRow(transfer.failed_row);
    }
}

void card_step_confirm(void) {
    const int32_t port = Port();
    if (Confirmed()) {
        play_se(kSoundConfirm);
        if (card_row == kRowFormatDone) {
            card_status[port] = CARD_STATUS_UNCHECKED;
            poll_card(port, 0, 1);
            GoRow(card_remembered_row);
        } else {
            GoRow(kRowStart);
        }
    } else if (Cancelled()) {
        play_se(kSoundCancel);
        GoRow(kRowStart);
    }
}

void card_step_wait_text(void) {
    if (card_help.state != kHelpShown) return;
    GoRow(card_wait_rows[Row().param % 3]);
    --ModeFrame;
}

void card_step_format(void) {
    const int32_t ok = card_format_slot(Port(), 0);
    GoRow(ok == 1 ? card_format_rows[0] : card_format_rows[2]);
}

void card_step_finish(void) {
    const uint16_t kind = card_dialog_kind;
    if (!g_dialog.closing) {
        // The choices close once they have opened.
        const int32_t state = WidgetState(CARD_WIDGET_FIRST_CHOICE + 1);
        if (state == WIDGET_START || state == WIDGET_OPENING) return;
        for (int32_t i = 0; i < 4; ++i)
            if (widget *w = Widget(CARD_WIDGET_FIRST_CHOICE + i); w && w->state == WIDGET_OPEN)
                w->state = WIDGET_CLOSING;
        if (area_window *w = Window(0)) w->state = AREA_WINDOW_SINK;
        if (ListWindowKind(kind))
            if (area_window *w = Window(1)) w->state = AREA_WINDOW_SINK;
        card_fade_counter = CARD_FADE_FRAMES;
        if (kind == kKindMenu) seq_fade_to(0, kMusicFadeFrames);
        reset_job_counters();
        message_set = kMenuMessages;
        g_dialog.closing = true;
        g_dialog.messages_loaded = false;
        g_dialog.title_art_loaded = kind != kKindGrandPrix;
    }
    if (card_fade_counter > 0) --card_fade_counter;
    prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (CARD_FADE_FRAMES - card_fade_counter) * 4, kFadePage);
    if (!g_dialog.messages_loaded) {
        g_dialog.messages_loaded = load_front_texts() != 0;
        if (g_dialog.messages_loaded) loader_step = 0;
    } else if (!g_dialog.title_art_loaded) {
        // The grand prix's entry screen draws its header and words from the
        // title art, which every other way into it reads; the dialog's
        // pictures and the message block went over it.
        g_dialog.title_art_loaded = load_title_art() != 0;
    }
    const area_window *help = Window(0);
    const int32_t choice = WidgetState(CARD_WIDGET_FIRST_CHOICE + 1);
    if (!g_dialog.messages_loaded || !g_dialog.title_art_loaded || card_fade_counter > 0 ||
        (choice >= 0 && choice != WIDGET_CLOSED) || (help && help->state != AREA_WINDOW_CLOSED))
        return;
    memcpy(progress_slots, card_progress_copy, sizeof card_progress_copy);
    clear_screen_state();
    g_dialog.closing = false;
    ReturnByKind();
}

void card_step_load_marks(void) {
    if (job_arg == 0) {
        card_mark_index = 0;
        g_dialog.mark_started = false;
        job_arg = 1;
    }
    if (card_mark_index < MARK_FILES) {
        const int32_t index = card_mark_index;
        if (!g_dialog.mark_started) {
            card_slot_cursor = (uint16_t)index;
            read_card(0, index);
            g_dialog.mark_started = true;
            return;
        }
        const int32_t answer = read_card(1, index);
        if (answer == 0) return;
        if (answer < 0) mark_table[index] = -1;
        g_dialog.mark_started = false;
        ++card_mark_index;
        if (card_mark_index < MARK_FILES) return;
    }
    card_slot_cursor = 0;
    GoRow(card_dialog_kind == kKindMarksLoad ? kRowMarksLoadStart : kRowMarksStart);
}

void card_step_by_state(void) {
    const card_script_row &row = Row();
    const uint8_t *entry = MenuEntry(row.param);
    const int32_t status = card_status[Port()];
    if (status == entry[CARD_MENU_REQUIRED] || BlockCount(status))
        GoRow(entry[CARD_MENU_ANSWER0]);
    else if (card_row == 2 && status == CARD_STATUS_UNFORMATTED)
        GoRow(kRowFormatQuestion);
}

void card_step_branch(void) {
    if (card_row != kRowHandheldBranch) return;
    const uint8_t *rows = card_branch_rows[Row().param & 1];
    GoRow(card_changed[Port()] == 1 ? rows[0] : rows[1]);
}

void card_step_read_progress(void) {
    if (job_arg == 0) {
        card_read_progress(0);
        job_arg = 1;
        return;
    }
    const int32_t answer = card_read_progress(1);
    if (answer == 0) return;
    check_progress_slots(answer == 1 ? 1 : 0);
    // The working copy follows the card's records, so that the close does
    // not put back the ones the card has replaced.
    memcpy(card_progress_copy, progress_slots, sizeof card_progress_copy);
    GoRow(kRowProgressStart);
}

// ---- the grand-prix save question ----------------------------------------------------------------------------------

void yes_no_init(void) {
    ModeFrame = 0;
    card_port = 0;
    card_dialog_kind = kKindGrandPrix;
    yes_no_answer = 0;
    init_widget(0, 140, 136, 28, 32, WIDGET_START, 0, 1, 0, 104);
    init_widget(1, 140, 176, 28, 32, WIDGET_START, 0, 1, 0, 105);
    init_area_window(0, kHelpWindow[0], kHelpWindow[1], kHelpWindow[2], kHelpWindow[3], 0, 0);
    if (area_window *w = Window(0)) w->start = 1;
    card_help = help_text{};
    card_help.text_id = -1;
    card_help.shown_id = -1;
    card_help.window = 0;
    g_dialog = DialogState{};
    // Up and Down choose, START alone answers: the guide names neither
    // Circle nor Cross (the notice before left it naming Circle).
    set_menu_guide(1, 0, 0);
    enter_job(kJobYesNoMenu);
    update_ui_frame(0x10086);
}

void yes_no_menu(void) {
    ++ModeFrame;
    if (job_arg == 0) {
        menu_cursor_input(0, CURSOR_HALF, &yes_no_answer, 2, 0);
        for (int32_t i = 0; i < 2; ++i)
            if (widget *w = Widget(i)) w->choices[0] = i == (yes_no_answer & 1) ? kChoiceHighlighted : kChoiceNormal;
        if ((pad_records[0].pressed & PAD_START) && WidgetState(0) == WIDGET_OPEN) {
            play_se(kSoundConfirm);
            for (int32_t i = 0; i < 2; ++i)
                if (widget *w = Widget(i)) {
                    if (w->state == WIDGET_OPEN) w->state = WIDGET_CLOSING;
                    if (i == (yes_no_answer & 1)) w->choices[0] = kChoiceChosen;
                }
            if (area_window *w = Window(0)) w->state = AREA_WINDOW_SINK;
            screen_fade = CARD_FADE_FRAMES;
            reset_job_counters();
            cd_read_ptr = work_marks[1];
            if ((yes_no_answer & 1) == 0) message_set = kDialogMessages;
            g_dialog.leaving_loaded = false;
            job_arg = 1;
        }
    }
    if (const area_window *w = Window(0); w && w->state == AREA_WINDOW_OPEN) {
        card_help.text_id = 38;
        update_help_text(w->x0 + 10, w->y0 + 40, &card_help);
    }
    draw_widget(0);
    draw_widget(1);
    update_area_window(0);
    if (job_arg == 1) {
        if (screen_fade > 0) --screen_fade;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (CARD_FADE_FRAMES - screen_fade) * 4, kFadePage);
        if (!g_dialog.leaving_loaded)
            g_dialog.leaving_loaded = ((yes_no_answer & 1) == 0 ? load_front_texts() : load_title_art()) != 0;
        if (g_dialog.leaving_loaded && screen_fade <= 0)
            enter_job((yes_no_answer & 1) == 0 ? kJobDialog : kJobGrandPrixEntry);
    }
    update_ui_frame(0x10084);
}

// ---- emblems -------------------------------------------------------------------------------------------------------

void upload_emblem(const void *records, int32_t n, int32_t slot) {
    const int32_t x = (slot + 40) * 16;
    if (n < 0 || !records || x < 0 || x + 16 > 1024) {
        if (x >= 0 && x + 16 <= 1024) ClearEmblemRow(x);
        return;
    }
    // A picture of the disc's emblem file must lie inside what was loaded.
    if (records == loaded_emblem_file &&
        (uint64_t)(n + 1) * sizeof(EmblemRecord) > (uint64_t)loaded_emblem_bytes) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "emblem picture %d is not in the loaded emblem file: car slot %d shows none",
                      (int)n, (int)slot);
        ClearEmblemRow(x);
        return;
    }
    EmblemRecord picture;
    memcpy(&picture, (const uint8_t *)records + (size_t)n * sizeof(EmblemRecord), sizeof picture);
    const bool clut = (picture.flags & 8) != 0;
    constexpr size_t kClutData = offsetof(EmblemRecord, colours);
    constexpr size_t kPixelData = offsetof(EmblemRecord, pixels);
    if ((clut && !BlockFits(picture.clut_width, picture.clut_height, kClutData, x, 64)) ||
        !BlockFits(picture.width, picture.height, kPixelData, x, 0)) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "emblem picture %d for car slot %d has blocks that do not fit: not shown",
                      (int)n, (int)slot);
        ClearEmblemRow(x);
        return;
    }
    if (clut && picture.clut_width > 0 && picture.clut_height > 0) {
        RECT rect = {(int16_t)x, 64, picture.clut_width, picture.clut_height};
        LoadImage(&rect, picture.colours);
        DrawSync(0);
    }
    if (picture.width > 0 && picture.height > 0) {
        RECT rect = {(int16_t)x, 0, picture.width, picture.height};
        LoadImage(&rect, picture.pixels);
        DrawSync(0);
    }
}

} // extern "C"
