// The grand prix module: the menu screen before a race of the current level
// with its course map and the car panel where the player sets the option of
// the car (jobs 1.17, 1.18), the race entry and race frame (1.46, 1.47), and
// the results screen with the lap times, the continue offer after a failed
// race and the step to the next level or, after the last, to the ending
// (the result rows and job 1.48).
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/grand_prix/grand_prix.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/grand_prix.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/race_setup.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "game/saves/number_format.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/course_map.h"
#include "game/ui/main_menu.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/message_line.h"
#include "game/ui/prim2d.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"

using mode_menu::Cancel;
using mode_menu::CarWindow;
using mode_menu::Decide;
using mode_menu::Row;
using mode_menu::RowLetters;
using mode_menu::Widget;

namespace {

constexpr int32_t kLevels = 8;                // grand prix levels 0..7
constexpr int32_t kResultRows = 11;           // message rows of one block
constexpr int32_t kStoredLaps = 6;            // lap times the game keeps for the results

// The module's mutable static data.
struct GrandPrixState {
    // The worst place (0 = first) that still qualifies in the race frame, by
    // level / 2.
    int8_t qualifying_places[4];
    // -2 while the results title follows ModeFrame; else the step handed to
    // the title (64 down to 0 while it fades out).
    int32_t title_step;
    // Text words of the results screen's message rows (text | fill-in << 8;
    // negative clears the row): rows 0..10 of a cleared and of a failed race,
    // row 4 of a cleared race above level 3, and rows 33..43.
    int32_t cleared_rows[kResultRows];
    int32_t failed_rows[kResultRows];
    int32_t cleared_row4_late;
    int32_t closing_rows[kResultRows];
    int32_t unread[2];
    // Rows of the screen's menu under menu_cursor.
    int32_t row_count;
};

GrandPrixState g_state = {
    {2, 1, 0, 0},
    -2,
    {7701, 0, 4378, 3, 4, -1, 269, 525, 781, 20, 1038},
    {7701, 0, 4378, 18, -1, 269, 525, 781, 20, 1038, 7701},
    5,
    {7701, 17, 7701, -1, 6, 24, 20, 4107, -1, 7701, -1},
    {258, 10},
    3,
};

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int16_t kPlaceOut = 9;              // out of the ranking: lost on time
constexpr int32_t kScreenWidth = 320, kScreenHeight = 256;
constexpr int32_t kFullAreaEntry = 1;

// ---- jobs, sounds and screen constants ----

constexpr uint16_t kMainMenuJob = 0x0103, kMenuRunJob = 0x0112, kHubJob = 0x0123, kRaceJob = 0x012F;
constexpr uint16_t kFrontEndJob = 0x011F, kNextStepJob = 0x010B, kEndingJob = 0x0003;
constexpr uint16_t kRaceTransition = 0;       // the hub leads to the race of the prepared selection
constexpr int32_t kMenuFrame = 0x1002E, kPanelFrame = 0x10022, kResultFrame = 0x1000C;
constexpr int32_t kFadeFrames = 64;
constexpr int32_t kDarkening = 0x45;          // subtractive fade page
constexpr int32_t kMusicFadeFrames = 60;
constexpr int32_t kMenuMusicRow = 0, kMenuMusicTrack = 2;
constexpr int32_t kNextStepSequence = 1;
constexpr int32_t kSoundDecide = 1, kSoundCancel = 2;
constexpr int32_t kCarYawStep = 8;            // the car turns on its stand, 12-bit angle a frame
constexpr int32_t kCarView = 6, kCarCameraRow = 1;
constexpr int32_t kFullLight = 256, kSlideFrames = 30, kWidenFrames = 15;
constexpr int32_t kMenuRows = 3, kContinueRows = 2;
constexpr int32_t kOptionValues = 2;

enum : uint8_t { kNormal = 0, kChosen = 1, kHighlighted = 2 };

// The menu screen's widgets; widget 3's label is the level.
enum { kStartRow = 0, kCarRow = 1, kExitRow = 2, kLevelWidget = 3, kOption0 = 4, kOption1 = 5, kPanelTitle = 6 };
struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t choices, style, label;
};
constexpr WidgetRow kWidgets[7] = {
    {12, 64, 68, 32, 1, 0, 84},  {12, 104, 68, 32, 1, 1, 12}, {12, 144, 68, 32, 1, 0, 29},
    {12, 368, 208, 32, 8, 4, 0}, {116, 88, 28, 32, 1, 0, 55}, {116, 128, 28, 32, 1, 0, 56},
    {24, 88, 68, 32, 1, 0, 83},
};
constexpr int32_t kPanelWidgetsStart = WIDGET_CLOSED;  // the panel's widgets wait out of sight

// The camera words of the car display, and where the car stands.
constexpr int32_t kCarCameraY = -416, kCarCameraDistance = 512;
constexpr int32_t kStandY = 10, kStandZ = 308, kStandYaw = 2560;

// Sub-states of the menu screen set-up (job 1.17), the menu (1.18) and the
// results (1.48).
enum : uint16_t { kSetUp = 0, kLoadCourse = 1, kStartMusic = 2 };
enum : uint16_t {
    kAppear = 0, kMainMenu = 1, kCarPanel = 2, kToRace = 3, kOption = 4, kOptionDone = 5, kToMainMenu = 6,
    kReappear = 7, kDrawOnly = 8, kPanelOpens = 9, kPanelCancelled = 10,
};
enum : uint16_t {
    kLapTimes = 0, kContinueOffer = 3, kRetry = 4, kCleared = 5, kNextStep = 6, kFailed = 7, kFailedLeave = 8,
};

// The message rows of the results screen.
constexpr int32_t kClosingFirst = 33;          // rows 33..43, display slots 0..10
constexpr int32_t kClosingStyle = 2;
constexpr int32_t kTitleRow = 3, kTitleShownLetters = 15;
constexpr int32_t kRetryRow = 37, kEndRow = 38, kEndShownLetters = 13, kContinuesRow = 40;
constexpr int32_t kContinuesAt = 8;            // the digit of "*CHANCE 0"
constexpr int32_t kLapRowsCleared = 6, kLapRowsFailed = 5, kLapRows = 3;
constexpr int32_t kLapNumberAt = 4, kLapTimeAt = 7;
constexpr int32_t kAlternatingCourse = 7;      // shows laps 4-6 every other 128 frames
constexpr int32_t kAlternationStep = 16;       // ModeFrame x 16 as a 12-bit angle
constexpr int32_t kKeepMark = 2;               // set_message_line_style: the selection mark unchanged
constexpr uint8_t kRowGlowOut = 8, kRowGone = 9, kRowShowing = 2;
constexpr int32_t kTitleFadeSteps = 64;
constexpr uint16_t kResultCleared = 4;         // SelectionState's result kind of a cleared race
constexpr int32_t kLastLevel = 7;

// ---- shared helpers ----

// The level from SelectionState, which comes from memory cards and replay
// files: held to 0..7 before it indexes a table.
int32_t Level() {
    const int32_t level = SelectionState.level;
    return level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level;
}

// A missing widget or row reads as state -1 here, which no state compares
// equal to.
int32_t WidgetState(int32_t n) {
    const widget *w = Widget(n);
    return w ? w->state : -1;
}
void SetWidgetState(int32_t n, uint8_t state) {
    if (widget *w = Widget(n)) w->state = state;
}
void SetChoice(int32_t n, int32_t choice, uint8_t value) {
    widget *w = Widget(n);
    if (w && choice >= 0 && choice < WIDGET_CHOICES) w->choices[choice] = value;
}
int32_t RowState(int32_t n) {
    const message_line *l = Row(n);
    return l ? l->state : -1;
}

// The menu cursor held to the screen's rows (it is a shared word).
void HoldCursor(int32_t rows) {
    if (menu_cursor < 0 || menu_cursor >= rows) menu_cursor = 0;
}

// One step of the screens' leaving fade; true once it has run out.
bool FadeStep() {
    --screen_fade;
    prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrames - screen_fade) * 4, kDarkening);
    return screen_fade <= 0;
}

// ---- the menu screen ----

// The option byte of the player's selection row, held to its two values
// (the row comes from a card or a replay).
uint8_t &Option() {
    uint8_t &option = SelectionState.rows[0][3];
    if (option >= kOptionValues) option = 0;
    return option;
}

void CopySelectionRow() { memcpy(SelectionRows[0], SelectionState.rows[0], sizeof SelectionRows[0]); }

void MainMenuStep() {
    SetChoice(kLevelWidget, Level(), kHighlighted);
    HoldCursor(g_state.row_count);
    SetChoice(menu_cursor, 0, kNormal);
    menu_cursor_input(0, CURSOR_HALF, &menu_cursor, g_state.row_count, 0);
    HoldCursor(g_state.row_count);
    SetChoice(menu_cursor, 0, kHighlighted);
    if (!Decide()) return;
    play_se(kSoundDecide);
    set_menu_guide(0, 1, 0);
    SetChoice(menu_cursor, 0, kChosen);
    switch (menu_cursor) {
    case kStartRow:
        for (int32_t n = 0; n <= kLevelWidget; ++n)
            if (WidgetState(n) == WIDGET_OPEN) SetWidgetState(n, WIDGET_RESULT_PAUSE);
        screen_fade = kFadeFrames;
        cd_music_fade(0, kMusicFadeFrames);
        job_arg = kToRace;
        break;
    case kCarRow:
        for (int32_t n = 0; n <= kLevelWidget; ++n) SetWidgetState(n, WIDGET_CLOSING);
        job_arg = kPanelOpens;
        break;
    default:
        for (int32_t n = 0; n <= kLevelWidget; ++n) SetWidgetState(n, WIDGET_CLOSING);
        screen_fade = kFadeFrames;
        cd_music_fade(0, kMusicFadeFrames);
        job_arg = kToMainMenu;
        break;
    }
}

void ClosePanel() {
    if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
    if (intro_item_pool && intro_item_count > 0) intro_item_pool[0].state = 3;  // going
}

void CarPanelStep() {
    if (WidgetState(kPanelTitle) != WIDGET_OPEN) return;
    set_menu_guide(1, 1, 1);
    SetChoice(kPanelTitle, 0, kHighlighted);
    if (Decide()) {
        play_se(kSoundDecide);
        SetWidgetState(kOption0, WIDGET_START);
        SetWidgetState(kOption1, WIDGET_START);
        SetChoice(kPanelTitle, 0, kChosen);
        job_arg = kOption;
    } else if (Cancel()) {
        play_se(kSoundCancel);
        SetWidgetState(kPanelTitle, WIDGET_CLOSING);
        ClosePanel();
        job_arg = kPanelCancelled;
    }
}

void OptionStep() {
    if (WidgetState(kOption0) != WIDGET_OPEN) return;
    set_menu_guide(1, 1, 0);
    uint8_t &option = Option();
    SetChoice(kOption0 + option, 0, kNormal);
    menu_cursor_input(0, CURSOR_BYTE, &option, kOptionValues, 0);
    uint8_t &held = Option();
    SetChoice(kOption0 + held, 0, kHighlighted);
    CopySelectionRow();
    if (!Decide()) return;
    play_se(kSoundDecide);
    SetChoice(kOption0 + held, 0, kChosen);
    ClosePanel();
    for (int32_t n = kOption0; n <= kPanelTitle; ++n) SetWidgetState(n, WIDGET_CLOSING);
    job_arg = kOptionDone;
}

// The car panel is on screen: from its opening until its window has closed.
bool PanelInvolved() {
    switch (job_arg) {
    case kCarPanel:
    case kOption:
    case kOptionDone:
    case kPanelOpens:
    case kPanelCancelled: return true;
    case kReappear: {
        const area_window *w = CarWindow();
        return w && w->kind != AREA_WINDOW_FREE && w->state != AREA_WINDOW_CLOSED;
    }
    default: return false;
    }
}

// The car's light follows the window's slide: widening, then rising, 15
// frames each.
int32_t CarLight(const area_window &w) {
    int32_t frames = kSlideFrames;
    if (w.state == AREA_WINDOW_WIDEN) frames = w.counter;
    else if (w.state == AREA_WINDOW_RISE) frames = kWidenFrames + w.counter;
    const int32_t light = frames * kFullLight / kSlideFrames;
    return light < 0 ? 0 : light > kFullLight ? kFullLight : light;
}

void DrawMenu() {
    draw_course_marker();
    draw_course_info(SelectedCourseChoice, 0);   // the level, whose course the race loads
    for (int32_t n = 0; n <= kLevelWidget; ++n) draw_widget(n);
    if (!PanelInvolved()) {
        update_ui_frame(kMenuFrame);
        return;
    }
    update_intro_item(0);
    update_area_window(0);
    draw_widget(kPanelTitle);
    if (job_arg == kOption || job_arg == kOptionDone) {
        draw_widget(kOption0);
        draw_widget(kOption1);
    }
    const area_window *w = CarWindow();
    if (w && w->state >= AREA_WINDOW_WIDEN && w->state <= AREA_WINDOW_OPEN) {
        setup_course_camera(kCarCameraRow);
        setup_viewport(kCarView);
        draw_spec_grid(0);
        car_record &car = player_cars[0];
        car_update_pose(&car);
        draw_car_lit(&car, CarLight(*w));
    }
    update_ui_frame(kPanelFrame);
}

// ---- the results screen ----

void SetRows(int32_t first, int32_t style, const int32_t *words) {
    for (int32_t i = 0; i < kResultRows; ++i) set_message_line(first + i, i, style, 0, words[i]);
}

// Lap `lap` (1-based) of the six the game keeps; -1 (dashes) for the others.
int32_t LapTime(int32_t lap) { return lap >= 1 && lap <= kStoredLaps ? lap_times[lap - 1] : -1; }

void RefreshLapRows() {
    const int32_t first = SelectionState.panel_state == kResultCleared ? kLapRowsCleared : kLapRowsFailed;
    const int32_t angle = (int32_t)((uint32_t)ModeFrame * kAlternationStep & 0xFFF);
    const bool later = CourseIndex == kAlternatingCourse && rsin(angle) > 0;
    for (int32_t i = 0; i < kLapRows; ++i) {
        message_line *row = Row(first + i);
        if (!row) continue;
        const int32_t lap = (later ? kLapRows : 0) + i + 1;
        fmt_number(row->text + kLapNumberAt, lap, 0);
        fmt_time_ms_fill(row->text + kLapTimeAt, LapTime(lap));
        set_message_line_style(first + i, player_cars[0].best_lap == lap - 1 ? 1 : 0, kKeepMark);
        if (i == kLapRows - 1 && NumLaps < kLapRows) row->mode = -1;
    }
}

// Rows 0..10 glow out; true once row 0 has gone.
bool CloseRows() {
    for (int32_t n = 0; n < kResultRows; ++n) {
        message_line *row = Row(n);
        if (row && row->state < kRowGlowOut) row->state = kRowGlowOut;
    }
    return RowState(0) == kRowGone;
}

void LapTimesStep() {
    if (RowLetters(kTitleRow) <= kTitleShownLetters) return;
    set_menu_guide(1, 1, 0);
    RefreshLapRows();
    if (!Decide()) return;
    set_menu_guide(0, 1, 0);
    play_se(kSoundDecide);
    if (SelectionState.panel_state == kResultCleared) {
        init_memory_pools();
        reset_job_counters();
        job_arg = kCleared;
    } else {
        job_arg = kContinueOffer;
    }
}

void ContinueOfferStep() {
    int8_t &continues = SelectionState.continues[Level()];
    if (continues <= 0) {
        job_arg = kFailed;
        return;
    }
    if (RowLetters(kEndRow) <= kEndShownLetters) return;
    HoldCursor(g_state.row_count);
    menu_cursor_input(0, CURSOR_HALF, &menu_cursor, g_state.row_count, 0);
    HoldCursor(g_state.row_count);
    set_message_line_style(kRetryRow, 0, menu_cursor == 0 ? 1 : 0);
    set_message_line_style(kEndRow, 0, menu_cursor == 1 ? 1 : 0);
    if (!Decide()) return;
    play_se(kSoundDecide);
    if (menu_cursor == 0) {
        screen_fade = kFadeFrames;
        --continues;
        if (message_line *row = Row(kContinuesRow)) fmt_number(row->text + kContinuesAt, continues, 0);
        job_arg = kRetry;
    } else {
        job_arg = kFailed;
    }
}

void NextStepStep() {
    set_menu_guide(0, 1, 0);
    if (g_state.title_step > 0) --g_state.title_step;
    if (load_results() != 1 || g_state.title_step != 0) return;
    if (Level() == kLastLevel) {
        gp_record_progress();
        enter_job(kEndingJob);
    } else {
        reset_job_counters();
        seq_start(kNextStepSequence);
        enter_job(kNextStepJob);
    }
}

void DrawResults(uint16_t sub_state) {
    update_ui_frame(kResultFrame);
    draw_result_title(g_state.title_step == -2 ? ModeFrame : g_state.title_step);
    const int32_t first = sub_state == kContinueOffer ? kClosingFirst : 0;
    for (int32_t n = first; n < first + kResultRows; ++n) result_row_anim(n);
    if (RowState(0) > kRowShowing && sub_state <= kCleared) draw_result_backdrop();
}

// The player's place qualifies for this level of the grand prix; the level
// comes from a card or a replay, so it is held to the levels first.
bool Qualifies(int32_t place) { return place <= g_state.qualifying_places[Level() / 2]; }

void DrawHud(car_record &car) {
    draw_hud_lap_list();
    draw_time_left(RaceTimeRemaining);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(0);
    link_hud_sprites(GameModeType);
}

void DrawCourse() {
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
    race_rear_mirror(ScreenFrame);
}

void Paused(car_record &car) {
    race_pause_menu(GameModeType);
    --ModeFrame;
    draw_hud_lap_split(1);
    draw_pause_menu(&cur_frame->ot[0][0], pause_choice);
    draw_hud_lap_list();
    draw_time_left(RaceTimeRemaining);
    draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(0);
    link_hud_sprites(GameModeType);
    camera_update_matrix();
    draw_cars(0);
    DrawCourse();
}

} // namespace

extern "C" void grand_prix_snapshot(void) { snapshot_module(&g_snapshot, "grand_prix"); }

extern "C" void grand_prix_info_init(void) {
    switch (job_arg) {
    case kSetUp: {
        ModeFrame = ScreenFrame = 0;
        menu_cursor = 0;
        g_state.row_count = kMenuRows;
        seq_silence();
        reset_job_counters();
        clear_screen_state();
        init_memory_pools();
        cd_read_ptr = screen_mark;
        for (int32_t n = 0; n < 7; ++n) {
            const WidgetRow &r = kWidgets[n];
            const int32_t phase = n >= kOption0 ? kPanelWidgetsStart : (int32_t)WIDGET_START;
            const int32_t label = n == kLevelWidget ? Level() : r.label;
            init_widget(n, r.x, r.y, r.w, r.h, phase, 0, r.choices, r.style, label);
        }
        SetChoice(kLevelWidget, Level(), kHighlighted);
        ViewPosition &view = view_record.position;
        view.x = 0;
        view.y = kCarCameraY;
        view.z = kCarCameraDistance;
        view.pitch = view.yaw = view.roll = 0;
        car_record &other = player_cars[1];
        other.x = other.y = other.z = 0;
        car_record &car = player_cars[0];
        reset_car_record(&car);
        car.y = kStandY;
        car.z = kStandZ;
        car.yaw = kStandYaw;
        job_arg = kLoadCourse;
        break;
    }
    case kLoadCourse:
        if (load_track_ring() == 1) job_arg = kStartMusic;
        break;
    default:
        cd_music_init();
        cd_music_select(kMenuMusicRow, kMenuMusicTrack);
        enter_job(kMenuRunJob);
        break;
    }
    update_ui_frame(kMenuFrame);
}

extern "C" void grand_prix_update_info(void) {
    ++ModeFrame;
    ++ScreenFrame;
    car_record &car = player_cars[0];
    car.yaw = (car.yaw + kCarYawStep) & 0xFFF;
    switch (job_arg) {
    case kAppear:
    case kReappear:
        if (WidgetState(kStartRow) == WIDGET_OPEN) {
            if (job_arg == kAppear) cd_music_play(1);
            menu_cursor = 0;
            set_menu_guide(1, 1, 0);
            job_arg = kMainMenu;
        }
        break;
    case kMainMenu: MainMenuStep(); break;
    case kToRace:
        if (FadeStep()) {
            CopySelectionRow();
            load_script = kRaceTransition;
            enter_job(kHubJob);
        }
        break;
    case kToMainMenu:
        if (FadeStep()) enter_job(kMainMenuJob);
        break;
    case kPanelOpens:
        if (WidgetState(kStartRow) == WIDGET_CLOSED) {
            init_report_window();
            if (area_window *w = CarWindow()) w->start = 1;
            SetWidgetState(kPanelTitle, WIDGET_START);
            job_arg = kCarPanel;
        }
        break;
    case kCarPanel: CarPanelStep(); break;
    case kOption: OptionStep(); break;
    case kOptionDone:
    case kPanelCancelled:
        if (WidgetState(kPanelTitle) == WIDGET_CLOSED) {
            for (int32_t n = 0; n <= kLevelWidget; ++n) SetWidgetState(n, WIDGET_START);
            job_arg = kReappear;
        }
        break;
    default: break;
    }
    DrawMenu();
}

extern "C" void grand_prix_enter_race(void) {
    race_init_with_next_job();
    enter_job(kRaceJob);
}

extern "C" void grand_prix_best_lap(void) {
    struct Lap {
        int32_t time, lap;
    } laps[kStoredLaps];
    int32_t count = 0;
    while (count < kStoredLaps && lap_times[count] >= 0) {
        laps[count] = Lap{lap_times[count], count};
        ++count;
    }
    // Ascending; an exchange only for a strictly greater earlier time, so
    // equal times keep the earlier lap first.
    for (int32_t i = 0; i + 1 < count; ++i)
        for (int32_t j = 0; j + 1 < count - i; ++j)
            if (laps[j].time > laps[j + 1].time) {
                const Lap t = laps[j];
                laps[j] = laps[j + 1];
                laps[j + 1] = t;
            }
    car_record &car = player_cars[0];
    if (TotalRaceTime != -1) {
        car.best_lap = (int16_t)(count > 0 ? laps[0].lap : 0);
        return;
    }
    car.best_lap = -1;
    if (car.lap_count > 0 && car.lap_count <= kStoredLaps) lap_times[car.lap_count - 1] = -1;
}

extern "C" void grand_prix_race_rows(void) {
    grand_prix_best_lap();
    cd_read_ptr += init_msg_lines(cd_read_ptr);
    menu_cursor = 0;
    g_state.row_count = kContinueRows;
    const bool cleared = SelectionState.panel_state == kResultCleared;
    SetRows(0, 0, cleared ? g_state.cleared_rows : g_state.failed_rows);
    if (cleared && Level() > 3) set_message_line(4, 4, 0, 0, g_state.cleared_row4_late);
    SetRows(kClosingFirst, kClosingStyle, g_state.closing_rows);
    set_menu_guide(0, 1, 0);
    g_state.title_step = -2;
    ModeFrame = 0;
}

extern "C" void grand_prix_update_result(void) {
    ++ModeFrame;
    const uint16_t sub_state = job_arg;
    switch (sub_state) {
    case kLapTimes: LapTimesStep(); break;
    case kContinueOffer: ContinueOfferStep(); break;
    case kRetry:
        if (FadeStep()) {
            load_script = kRaceTransition;
            enter_job(kHubJob);
        }
        break;
    case kCleared:
        if (CloseRows()) {
            g_state.title_step = kTitleFadeSteps;
            job_arg = kNextStep;
        }
        break;
    case kNextStep: NextStepStep(); break;
    case kFailed:
        if (CloseRows()) job_arg = kFailedLeave;
        break;
    case kFailedLeave:
        init_memory_pools();
        enter_job(kFrontEndJob);
        return;
    default: break;
    }
    DrawResults(sub_state);
}

extern "C" void grand_prix_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    car_record &car = player_cars[0];
    ++ModeFrame;
    setup_viewport(VIEW_FULL_SCREEN);
    if (race_frame_pause(GameModeType)) {
        Paused(car);
        return;
    }
    ++ScreenFrame;

    if (race_phase == 2 || race_phase == 3) {
        if (--RaceTimeRemaining <= 0) {
            race_phase = 5;
            car.place = kPlaceOut;
            order_slots[0].progress -= lap_length;
            screen_fade = (int16_t)t.time_up_fade;
            sound_fade(0, t.time_up_sound);
        }
    }
    if (race_phase == 0 && race_intro.done) {
        ModeFrame = ScreenFrame = t.countdown;
        snd_engine_start();
        race_phase = 1;
        car.flags |= CAR_FLAG_PLAYER_CAR;
        reset_car_anims();
        set_model_clut(-1);
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&car);
        race_phase = 2;
        cd_music_play(1);
    }
    if (race_phase > 3) {
        const bool qualifies = Qualifies(car.place);
        if (race_frame_end_fade(cur_frame->ot[0], qualifies ? FADE_BRIGHTEN : FADE_DARKEN, 0)) {
            SelectionState.last_place = (uint8_t)car.place;
            if (qualifies && race_phase == 4)
                enter_job(REPLAY_AFTER_RACE);
            else
                race_finish();
        }
    }

    race_lap_times(&car);
    if (race_phase <= 3) {
        draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_sort_order();
    race_final_lap_cue(&car);
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    race_update(GameModeType);

    if (race_phase == 0)
        race_intro_sequence(&car);
    else if (race_phase == 7)
        race_demo_car(&player_cars[1]);
    else
        camera_follow(&car);
    track_objects_update(0);
    camera_update_matrix();
    draw_cars(0);
    if (race_frame_wrong_way(&car)) draw_hud_label(0);
    DrawCourse();
    if (race_phase == 0) race_frame_letterbox(cur_frame->ot[0], kFullAreaEntry);
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}
