// The time attack module: course and car choice, the race frame against the
// clock, the records and the results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
// The record tables are the game core's (kept with the save data); course
// and direction indexes and names reach them from replays and memory cards,
// so every table write checks its index and bounds its name.
#include "game/modes/time_attack/time_attack.h"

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
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course_sections.h"
#include "game/race/race_setup.h"
#include "game/race/small_routines.h"
#include "game/saves/number_format.h"
#include "game/saves/record_code.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/course_map.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/message_line.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"

using namespace mode_menu;

namespace {

// The module's mutable static data.
struct TimeAttackState {
    int32_t course_count;           // course choices the cursor offers: 4, 8 or 16
    int16_t car_counts[2];          // filled entries of car lists 0 and 1
    int16_t car_list;               // 0 or 1
    int16_t car_slot;               // 0..8
    int16_t car_phase;              // 0 list, 1 back from the option, 2 option shown
    uint8_t list_widgets[2][4];     // the widgets of the three rows of each list
    char entry_name[12];            // the name new records get
    int32_t cursor;                 // the screen's row cursor
    int32_t row_count;
    int32_t lap_rank;               // 0..4, TA_RANK_NONE or TA_RANK_LEFT
    int32_t total_rank;
    int32_t name_cursor;            // 0..7
    char new_text[80];              // "NEW!!"
    int16_t controller_word;        // 2 or 1 by the first controller's kind word, else 0
    int32_t code_state;             // 0 not asked for, 1 asked for, 2 shown
};

// Widgets 4 to 6 belong to the rows of car list 0 and 7 to 9 to those of list 1; the numbers index
// kWidgets, so reordering that table means changing them here too.
TimeAttackState g_state = {
    0, {0, 0}, 0, 0, 0, {{4, 5, 6, 0}, {7, 8, 9, 0}}, {}, 0, 0, 0, 0, 0, "NEW!!", 0, 0,
};

// The region is taken by size, so a field added to TimeAttackState is covered without further
// work, while a mutable static kept outside g_state would keep its value from one visit to the
// next.
const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

// Both pairs are indexed by video_60hz. The fade lasts 1.5 seconds at either rate (75 frames at 50
// Hz, 90 at 60 Hz), and the sound fade ends four frames earlier.
constexpr int32_t kAbandonFade[2] = {75, 90};   // fade_timer when a run is abandoned, 50 and 60 Hz
constexpr int32_t kAbandonSound[2] = {71, 86};  // frames of its sound fade

// Shared by the running and the paused frame, so that the panel looks the same in both. The
// running frame calls it in phases 1 to 3, which keeps it off the countdown and the closing fade.
void DrawHud(car_record &car) {
    draw_hud_lap_list();
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_hud_frame(0);
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    link_hud_sprites(GameModeType);
}

void DrawCourse() {
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
}

// Paused: the panel over the held picture, the rear mirror with it.
void Paused(car_record &car) {
    setup_viewport(VIEW_FULL_SCREEN);
    race_pause_menu(GameModeType);
    // Takes back the increment made before the pause was tested. The countdown, the start signal
    // and the phase changes compare ModeFrame with fixed frame numbers, so without this a pause
    // during the countdown would use it up.
    --ModeFrame;
    draw_hud_lap_split(1);
    draw_pause_menu(&cur_frame->ot[0][0], pause_choice);
    draw_start_signal(&cur_frame->ot[0][0], ModeFrame);
    DrawHud(car);
    camera_update_matrix();
    draw_cars(0);
    DrawCourse();
    race_rear_mirror(ScreenFrame);
}

// The run is abandoned when the car faces the wrong way before it first
// crosses the line, or has backed a whole lap length behind it.
bool Abandoned(const car_record &car) {
    // The first test ends once lap_count leaves 0; after that, driving the wrong way is punished
    // by distance alone. With a lap length of 1000, a progress of -999 continues and -1000
    // abandons. The caller asks this in phases 1 to 3, so a run already fading out is not
    // abandoned again.
    return (car.lap_count == 0 && race_frame_wrong_way(&car)) || car_progress(&car) <= -lap_length;
}

} // namespace

extern "C" void time_attack_snapshot(void) { snapshot_module(&g_snapshot, "time_attack"); }

// One race frame, driven by race_phase: 0 is the countdown, 1 begins at t.countdown, 2 at t.start,
// and a phase above 3 is a closing fade. Phase 4 brightens into the replay job; the others darken
// into race_finish. Phase 5 is set here for an abandoned run. The order is clock and phase
// changes, lap times and the abandon test, simulation, then camera and drawing.
extern "C" void time_attack_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    const int32_t rate = video_60hz ? 1 : 0;
    car_record &car = player_cars[0];
    P_TAG *const table = cur_frame->ot[0];
    ++ModeFrame;
    // A paused frame returns before race_update and the lap times, so neither the simulation nor
    // the clock advances. ScreenFrame is counted below this point and therefore holds still as
    // well.
    if (race_frame_pause(GameModeType)) {
        Paused(car);
        return;
    }
    ++ScreenFrame;

    if (race_phase == 0 && ModeFrame < t.countdown) race_frame_start_fades(table, 1);
    // The engine starts with phase 1, before the start itself. The tests here use "at or after"
    // instead of an exact frame, so a phase change cannot be missed, and if ModeFrame had already
    // reached t.start, both changes would happen in one frame.
    if (race_phase == 0 && ModeFrame >= t.countdown) {
        race_phase = 1;
        snd_engine_start();
        reset_car_anims();
        set_model_clut(-1);
    }
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&car);
        cd_music_play(1);
        race_phase = 2;
    }
    // This stands before the abandon test, so a run abandoned in this frame has its fade stepped
    // from the next frame on, with the full screen_fade count.
    if (race_phase > 3 && race_frame_end_fade(table, race_phase == 4 ? FADE_BRIGHTEN : FADE_DARKEN, 1)) {
        if (race_phase == 4)
            enter_job(REPLAY_AFTER_RACE);
        else
            race_finish();
    }

    race_lap_times(&car);
    draw_hud_lap_split(0);
    if (race_phase >= 1 && race_phase <= 3 && Abandoned(car)) {
        race_phase = 5;
        // The fade length must be set together with phase 5, because the end-fade step above
        // begins working on it in the next frame.
        screen_fade = (int16_t)kAbandonFade[rate];
        sound_fade(0, kAbandonSound[rate]);
    }
    race_sort_order();
    if (race_phase <= 3) {
        draw_start_signal(&table[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_final_lap_cue(&car);
    // Tests the phase again instead of reusing the earlier result: a run abandoned a few lines
    // above is now in phase 5 and loses its panel in the same frame.
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    race_update(GameModeType);
    track_objects_update(0);
    // The camera circles the car during the countdown and follows it from phase 1 on. It is placed
    // after race_update, so it works from the car's position in this frame, and its matrix must be
    // ready before the cars and the course are drawn.
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    draw_cars(0);
    if (race_phase <= 3 && race_frame_wrong_way(&car)) draw_hud_label(0);
    DrawCourse();
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    // Placed after the engine channel is set, so that in phase 6 silence has the last word. Both
    // calls repeat in every frame of the fade, which also stops a vibration started by this
    // frame's simulation.
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}

// ---- course and car choice ----

namespace {

// The high byte is the first part of the job number and the low byte the second, written in
// hexadecimal: 0x0132 is 1 and 0x32 = 50, thus 1.50.
constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobHub = 0x0123;          // 1.35: the hub starts the prepared race
constexpr uint16_t kJobCourse = 0x0132;       // 1.50
constexpr uint16_t kJobMachine = 0x0133;      // 1.51
constexpr uint16_t kJobRace = 0x0135;         // 1.53
constexpr uint16_t kJobCardDialog = 0x0147;   // 1.71
constexpr uint16_t kCardCallerTimeAttack = 1;

constexpr uint32_t kAllCoursesBit = 0x100;    // progress word: every course, both directions
constexpr uint32_t kEightCoursesAbove = 15;   // a progress word above this offers eight courses
constexpr int32_t kCourses = 8;
constexpr int32_t kNameLetters = 8;           // characters of a record name

constexpr int32_t kShowView = 6;              // the menus' car view
constexpr int32_t kCarCameraRow = 1;
constexpr int32_t kCarYaw = 2048, kCarY = 10, kCarZ = 308, kCarTurn = 8;
constexpr int32_t kLightFull = 256;
constexpr int32_t kIntroSteps = 30;           // the car display's fade-in frames

// The course and car screens' widgets (x, y, w, h, choices, style, label).
enum { kWidgetCourses = 3, kWidgetOption = 10, kWidgetScreenCount = 12 };
struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t choices, style, label;
};
// The two car lists' rows (4 to 6 and 7 to 9) lie on the same coordinates, which works because the
// car screen draws the rows of one list at a time. The two option widgets stand to the right of
// the first two rows. Label 0 of the course row is a filler: time_attack_items puts the course
// number there.
constexpr WidgetRow kWidgets[kWidgetScreenCount] = {
    {12, 64, 68, 32, 1, 0, 83},   {12, 104, 68, 32, 1, 0, 102}, {12, 144, 68, 32, 1, 0, 85},
    {12, 368, 208, 32, 8, 4, 0},  {24, 88, 68, 32, 1, 0, 84},   {24, 128, 68, 32, 1, 0, 54},
    {24, 168, 68, 32, 1, 0, 85},  {24, 88, 68, 32, 1, 0, 84},   {24, 128, 68, 32, 1, 0, 53},
    {24, 168, 68, 32, 1, 0, 85},  {116, 88, 28, 32, 1, 0, 55},  {116, 128, 28, 32, 1, 0, 56},
};
constexpr int32_t kCourseWidgets = 4;         // widgets 0..3 make the course screen

constexpr int32_t kCourseArrowsX = 206, kCourseArrowsY = 208, kCourseArrowsHalf = 94;
constexpr int32_t kSlotArrowsX = 160, kSlotArrowsY = 144, kSlotArrowsHalf = 8;
constexpr int32_t kCourseFrame = 0x10026;
constexpr int32_t kCarFrame[2] = {0x10032, 0x10036};

// At most eight characters of `name`, NUL-terminated: names from cards and
// the profile need not end inside their field.
void CopyName(char *to, const char *name) {
    // The target needs nine bytes. Bytes behind the terminator are left as they were, so callers
    // that store a name in a record clear the rest themselves.
    int32_t k = 0;
    for (; k < kNameLetters && name[k] != 0; ++k) to[k] = name[k];
    to[k] = 0;
}

CarListEntry *CarList(int32_t list) { return selection_car_table[list & 1]; }

// Selection row 0 and the car's colour and emblem from entry `slot` of the
// current list.
void TakeListEntry(int32_t slot) {
    // A negative slot reads entry 0 and a slot past the end wraps, so CAR_LIST_ENTRIES itself also
    // gives entry 0. The list index is masked in CarList, which keeps the whole lookup inside the
    // tables.
    const CarListEntry &e = CarList(g_state.car_list)[slot < 0 ? 0 : slot % CAR_LIST_ENTRIES];
    unpack_car_code(SelectionRows[0], e.code);
    PlayerCourseChoices[0][0] = e.car_class;
    PlayerCourseChoices[0][1] = e.option;
}

void ListWidgets(int32_t list, int32_t state) {
    for (int32_t k = 0; k < 3; ++k) SetWidgetState(g_state.list_widgets[list & 1][k], state);
}

// Runs on job_arg: 0 takes input, 3 waits for the widgets to leave and opens the car screen, 8
// fades to the main menu and 10 fades to the card dialog. It is called in frames where
// load_track_ring reports 1, so the fade counters advance in those frames alone.
void CourseScreenStep() {
    TimeAttackState &s = g_state;
    switch (job_arg) {
    case 0: {
        set_menu_guide(1, 1, 1);
        // The cursor routine changes the choice in place, so the old value is kept to detect a
        // move. A move resets the job counters and derives CourseIndex anew; the course marker is
        // drawn in frames where the choice stood still.
        const int16_t before = SelectedCourseChoice;
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &SelectedCourseChoice, s.course_count, 0);
        if (SelectedCourseChoice != before) {
            reset_job_counters();
            CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
        } else {
            draw_course_marker();
        }
        // All three rows go back to normal before the cursor's row is highlighted, so no row keeps
        // its highlight after the cursor has left it.
        for (int32_t n = 0; n < 3; ++n) SetChoice(n, kNormal);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 3, 0);
        SetChoice(s.cursor, kHighlighted);
        if (widget *w = Widget(kWidgetCourses)) {
            // Sixteen choices share eight course icons: choice 11 lights icon 3. The chosen icon
            // gets ReverseCourse + 2, an offered one ReverseCourse and one beyond the count 1.
            // With four courses, choice 2 and ReverseCourse 0, the icons read 0, 0, 2, 0, 1, 1, 1,
            // 1.
            const int32_t chosen = SelectedCourseChoice & (kCourses - 1);
            for (int32_t c = 0; c < kCourses; ++c)
                w->choices[c] = (uint8_t)(c == chosen ? ReverseCourse + 2 : c < s.course_count ? ReverseCourse : 1);
            w->label = (uint8_t)chosen;
        }
        // Buttons count only once the first row has slid in; the cursors above may already move
        // before that.
        if (!Shown(0)) break;
        if (Decide()) {
            play_se(1);
            set_menu_guide(0, 1, 1);
            switch (s.cursor) {
            case 0:
                SetChoice(0, kChosen);
                for (int32_t n = 0; n < kCourseWidgets; ++n) SlideOut(n);
                job_arg = 3;
                break;
            case 1:
                for (int32_t n = 0; n < kCourseWidgets; ++n) SlideOut(n);
                screen_fade = kScreenFadeFrames;
                job_arg = 10;
                break;
            default:
                for (int32_t n = 0; n < kCourseWidgets; ++n) SlideOut(n);
                screen_fade = kScreenFadeFrames;
                seq_fade_to(0, kMusicFadeFrames);
                job_arg = 8;
                break;
            }
        } else if (Cancel()) {
            play_se(2);
            set_menu_guide(0, 1, 1);
            for (int32_t n = 0; n < kCourseWidgets; ++n) SlideOut(n);
            screen_fade = kScreenFadeFrames;
            job_arg = 8;
        }
        break;
    }
    case 3:
        // Widget 0 stands for all four, which were sent out in the same frame. The car screen is
        // set up before its job is entered, since its frame routine relies on the widgets, the car
        // and the list counts prepared there.
        if (Gone(0)) {
            time_attack_car_panel();
            enter_job(kJobMachine);
        }
        break;
    case 8:
        LeaveFade();
        if (--screen_fade <= 0) {
            seq_silence();
            enter_job(kJobMainMenu);
        }
        break;
    case 10:
        LeaveFade();
        if (--screen_fade <= 0) {
            card_dialog_kind = kCardCallerTimeAttack;
            next_job = kJobCourse;
            enter_job(kJobCardDialog);
        }
        break;
    default: break;
    }
}

// The car display: the window, the car fading in with it, the car's grid.
void DrawCarDisplay() {
    intro_item *intro = Intro();
    if (area_window *w = CarWindow()) w->start = 1;
    // In states 0, 5 and 7 no car is drawn, which is how a change of car hides the old one:
    // CarScreenStep sets the state to 0. State 2 is full light and other states scale by the
    // counter: 15 of 30 steps gives 15 * 256 / 30 = 128, and a counter above 30 is held at 256.
    if (intro && intro->state != 0 && intro->state != 5 && intro->state != 7) {
        car_record &car = player_cars[0];
        int32_t light = intro->state == 2 ? kLightFull : intro->counter * kLightFull / kIntroSteps;
        if (light > kLightFull) light = kLightFull;
        draw_spec_grid(0);
        car_update_pose(&car);
        draw_car_lit(&car, light);
    }
    update_area_window(0);
    update_intro_item(0);
}

// Runs on job_arg: 0 and 7 choose a car, 4 runs the option, 6 waits for a cancelled option to
// leave, 5 returns to the course screen and 3 fades into the hub. The list index is read once at
// the top, so after a switch of lists the rest of the step still addresses the rows that are
// leaving.
void CarScreenStep() {
    TimeAttackState &s = g_state;
    const int32_t list = s.car_list & 1;
    switch (job_arg) {
    case 0:
    case 7: {
        set_menu_guide(1, 1, 1);
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &s.car_slot, s.car_counts[list], 0);
        if (s.car_slot < 0 || s.car_slot >= CAR_LIST_ENTRIES) s.car_slot = 0;
        // Comparing packed codes, not slots, catches a moved cursor and a switched list alike. The
        // read pointer goes back to the mark, so that browsing through cars does not use up more
        // work memory with each one, and intro state 0 hides the car until the new one can be
        // shown.
        if (CarList(list)[s.car_slot].code != pack_car_code(SelectionRows[0])) {
            reset_job_counters();
            cd_read_ptr = work_marks[0];
            TakeListEntry(s.car_slot);
            if (intro_item *intro = Intro()) intro->state = 0;
        }
        for (int32_t k = 0; k < 3; ++k) SetChoice(s.list_widgets[list][k], kNormal);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 3, 0);
        SetChoice(s.list_widgets[list][s.cursor], kHighlighted);
        if (!Shown(s.list_widgets[list][0])) break;
        // Cancel is treated as choosing the third row, and it wins if both buttons arrive in one
        // frame. Sharing the branch gives both ways out the same closing of rows, window and car.
        const bool back = Cancel();
        if (!Decide() && !back) break;
        const int32_t row = back ? 2 : s.cursor;
        if (row == 0) {
            play_se(1);
            s.car_phase = 2;
            SetChoice(s.list_widgets[list][0], kChosen);
            SetWidgetState(kWidgetOption, WIDGET_START);
            SetWidgetState(kWidgetOption + 1, WIDGET_START);
            job_arg = 4;
        } else if (row == 1) {
            // A negative code in the first entry means that list 1 is empty; the press is then
            // ignored without a sound. From list 1 the same row leads back to list 0, because the
            // list number is toggled.
            if (CarList(1)[0].code < 0) break;
            play_se(1);
            // Slot 0 of the other list is picked up by the code comparison in the next step, which
            // then loads that car. Argument 7 runs the same case as 0.
            s.car_slot = 0;
            for (int32_t k = 0; k < 3; ++k) SlideOut(s.list_widgets[list][k]);
            ListWidgets(list ^ 1, WIDGET_START);
            s.car_list = (int16_t)(list ^ 1);
            s.cursor = 0;
            job_arg = 7;
        } else {
            play_se(1);
            for (int32_t k = 0; k < 3; ++k) SlideOut(s.list_widgets[list][k]);
            if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
            if (intro_item *intro = Intro()) intro->state = 3;
            job_arg = 5;
        }
        break;
    }
    case 4:
        // The option is edited directly in the fourth word of selection row 0. The steps after a
        // decision keep that value for the race.
        switch (CarOptionStep(kWidgetOption, &SelectionRows[0][3])) {
        case kOptionDecided:
            set_menu_guide(0, 1, 1);
            SetWidgetState(kWidgetOption, WIDGET_RESULT_PAUSE);
            SetWidgetState(kWidgetOption + 1, WIDGET_RESULT_PAUSE);
            screen_fade = kScreenFadeFrames;
            seq_fade_to(0, kMusicFadeFrames);
            // Moves the mark behind the car just loaded. Later loads begin at the mark, so without
            // this the chosen car's data would be given away as free memory.
            work_marks[0] = cd_read_ptr;
            job_arg = 3;
            break;
        case kOptionCancelled: job_arg = 6; break;
        case kOptionWaits: break;
        }
        break;
    case 6:
        // The option widgets must be gone before car_phase drops to 1, because the frame routine
        // draws them in phase 2 alone and would otherwise cut their exit short.
        if (Gone(kWidgetOption)) {
            s.car_phase = 1;
            ListWidgets(list, WIDGET_START);
            job_arg = 0;
        }
        break;
    case 5: {
        const area_window *w = CarWindow();
        // Waits for the rows and the car window both; a window that does not exist counts as
        // closed, so the screen cannot hang here. time_attack_items then resets the memory pools,
        // which is why the display has to be finished first.
        if (Gone(s.list_widgets[list][0]) && (!w || w->state >= AREA_WINDOW_CLOSED)) {
            reset_job_counters();
            time_attack_items();
            enter_job(kJobCourse);
        }
        break;
    }
    case 3:
        --screen_fade;
        set_model_clut(-1);
        LeaveFade();
        if (screen_fade <= 0) {
            seq_silence();
            load_script = 0;
            enter_job(kJobHub);
            work_marks[0] = cd_read_ptr;
        }
        break;
    default: break;
    }
}

} // namespace

// By the numbering of the job constants above, 0x0131 is job 1.49, the one before the course
// screen.
extern "C" void time_attack_start(void) { setup_next_job = 0x0131; }

// The module's first screen job. Course, car list and slot are reset here and not in
// time_attack_items, so coming back from the car screen or the results keeps the player's choices
// while a fresh entry starts from the first course and car.
extern "C" void job_ta_crs_info(void) {
    TimeAttackState &s = g_state;
    SetDispMask(0);
    clear_screen_state();
    s.car_list = 0;
    s.car_slot = 0;
    s.car_phase = 0;
    // The entry name, blank-padded to its eight characters so that the name
    // entry can step any of them.
    CopyName(s.entry_name, player_entry.name);
    // "BOB" becomes "BOB" and five blanks. Without the padding, a cursor beyond the third letter
    // would edit a character behind the terminator and the change would not show.
    for (int32_t k = (int32_t)strlen(s.entry_name); k < kNameLetters; ++k) s.entry_name[k] = ' ';
    s.entry_name[kNameLetters] = 0;
    setup_screen_env(0, 0, 0, 2);
    SelectedCourseChoice = 0;
    const uint32_t progress = player_entry.courses_reached;
    // The bit is tested first because 0x100 is itself above 15. A word of 15 offers 4 choices, 16
    // offers 8, and 0x100 offers 16: the eight courses in both directions.
    s.course_count = (progress & kAllCoursesBit) ? 2 * kCourses : progress > kEightCoursesAbove ? kCourses : 4;
    time_attack_items();
    unpack_car_code(SelectionRows[0], CarList(0)[0].code);
    dbg_printf("job_ta_crs_info0\n");
    seq_start(0);
    enter_job(kJobCourse);
}

// Sets up the course screen on first entry and on each return from the car screen or the results.
// It relies on SelectedCourseChoice being set already, since CourseIndex and the course row's
// label come from it.
extern "C" void time_attack_items(void) {
    TimeAttackState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.cursor = 0;
    s.row_count = 3;
    CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
    reset_job_counters();
    init_memory_pools();
    // Taken after the pools are set up, so the mark is the start of free work memory; the car
    // screen goes back to it before loading a car.
    work_marks[0] = cd_read_ptr;
    // All twelve widgets are prepared here, including the car screen's eight, which start closed
    // and are opened later by their state alone.
    for (int32_t n = 0; n < kWidgetScreenCount; ++n) {
        const WidgetRow &w = kWidgets[n];
        const int32_t label = n == kWidgetCourses ? SelectedCourseChoice & (kCourses - 1) : w.label;
        init_widget(n, w.x, w.y, w.w, w.h, n < kCourseWidgets ? WIDGET_START : WIDGET_CLOSED, 0, w.choices, w.style,
                    label);
    }
    setup_course_camera(0);
}

extern "C" void time_attack_update_course(void) {
    ++ModeFrame;
    ++ScreenFrame;
    // Input waits for the course data, but the information, the widgets and the frame below are
    // drawn in any case, so the screen stays alive during a load.
    if (load_track_ring() == 1) CourseScreenStep();
    const int32_t choice = SelectedCourseChoice;
    draw_course_info(choice, 0);
    for (int32_t n = 0; n < kCourseWidgets; ++n) draw_widget(n);
    if (Shown(0))
        draw_select_arrows(kCourseArrowsX, kCourseArrowsY, kCourseArrowsHalf, 0, choice, 0, g_state.course_count + 1);
    update_ui_frame(kCourseFrame);
}

extern "C" void time_attack_car_panel(void) {
    TimeAttackState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    setup_draw_context(5);
    s.cursor = 0;
    s.row_count = 3;
    reset_job_counters();
    init_report_window();
    view_record.position.x = -16;
    view_record.position.y = -248;
    view_record.position.z = -96;
    view_record.position.pitch = 120;
    view_record.position.yaw = 0;
    // Gives back the memory used since the course screen was set up, so that the car is loaded
    // from the mark.
    cd_read_ptr = work_marks[0];
    car_record &car = player_cars[0];
    // The record is reset before the yaw and position are written; the other way round, the reset
    // could wipe the display position.
    reset_car_record(&car);
    car.yaw = kCarYaw;
    car.y = kCarY;
    car.z = kCarZ;
    s.car_phase = 0;
    // The lists are counted anew on each entry, as the cursor is bounded by these counts. The kept
    // slot is then checked against the table before it is used.
    s.car_counts[0] = (int16_t)count_slots(CarList(0));
    s.car_counts[1] = (int16_t)count_slots(CarList(1));
    if (s.car_slot < 0 || s.car_slot >= CAR_LIST_ENTRIES) s.car_slot = 0;
    TakeListEntry(s.car_slot);
    ListWidgets(s.car_list, WIDGET_START);
    if (intro_item *intro = Intro()) intro->state = 0;
}

extern "C" void time_attack_update_machine(void) {
    ++ModeFrame;
    car_record &car = player_cars[0];
    // A turn has 4096 units, and the mask wraps the angle. At 8 units per frame the car goes round
    // once in 512 frames, about 8.5 seconds at 60 Hz.
    car.yaw = (car.yaw + kCarTurn) & 0xFFF;
    setup_course_camera(kCarCameraRow);
    setup_viewport(kShowView);
    // Dimensions, view window and input wait until the car is loaded. The turning and
    // DrawCarDisplay go on in the meantime.
    if (load_car(0, 1)) {
        set_car_dimensions(&car);
        set_car_view_window(&car);
        CarScreenStep();
    }
    DrawCarDisplay();
    // Read after the step, so a list switched in this frame already shows its own rows, arrow
    // count and frame.
    const int32_t list = g_state.car_list & 1;
    for (int32_t k = 0; k < 3; ++k) draw_widget(g_state.list_widgets[list][k]);
    if (g_state.car_phase == 2) {
        draw_widget(kWidgetOption);
        draw_widget(kWidgetOption + 1);
    }
    draw_select_arrows(kSlotArrowsX, kSlotArrowsY, kSlotArrowsHalf, 0, g_state.car_slot, 0, g_state.car_counts[list]);
    update_ui_frame(kCarFrame[list]);
}

extern "C" void time_attack_enter_race(void) {
    sound_all_off();
    race_init_with_next_job();
    enter_job(kJobRace);
    // The fade is laid over the first frame at full strength. The call returns the position behind
    // what it added, and storing it in prim_cursor keeps the next primitive from overwriting the
    // fade.
    prim_cursor = (uint8_t *)add_screen_fade(&cur_frame->ot[0][0], 255, FADE_DARKEN);
}

// ---- records and results ----

namespace {

constexpr int32_t kStoredLaps = 6;            // lap times the result reads at most
constexpr int32_t kCourseSeven = 7;           // the six-lap course with its own layout
constexpr int32_t kRowsPerPage = 11;
constexpr int32_t kResultRows = 55;
constexpr int32_t kLeftRows = 44;             // rows 44..54: the page of a race that was left
constexpr int32_t kLapNumberAt = 4, kLapTimeAt = 7, kNewAt = 17, kNameAt = 14;
// Each is the row of rank 0 on its page: four heading rows follow the page starts 11 and 22. A
// rank is added to it, so rank 2 of the lap records is row 17. Changing kPagesRows means changing
// these.
constexpr int32_t kLapRecordRow = 15, kTotalRecordRow = 26;
// The closing page starts at row 33. Its menu fills rows 37 to 39, and row 42 is left empty by the
// table until BuildCode writes the code there.
constexpr int32_t kMenuRow = 37, kMenuWaitRow = 38, kCodeRow = 42;
constexpr int32_t kLettersBeforeGuide = 14, kLettersBeforeMenu = 16;
constexpr uint16_t kCodeButtons = PAD_SQUARE | PAD_TRIANGLE;
constexpr int32_t kCodeCloseAt[2] = {14, 13}; // where the closing quote goes: European, Japanese

// The result rows' texts: rows 0-10 on courses other than 7, on course 7,
// then rows 11-43 (lap records, total records, closing menu). A negative
// word clears its row.
constexpr int32_t kTimesRows[kRowsPerPage] = {7702, 3852, 7702, 0, -1, 269, 525, 781, 20, 1038, 7702};
constexpr int32_t kTimesRowsSeven[kRowsPerPage] = {7702, 3852, 0, 269, 525, 781, 269, 525, 781, 20, 1038};
constexpr int32_t kPagesRows[33] = {7702, 3852, 1,    7702, 1296, 1552, 1808, 2064, 2320, 7702, -1,
                                    7702, 3852, 2,    7702, 2576, 2832, 3088, 3344, 3600, 7702, -1,
                                    7702, 17,   7702, -1,   6,    7,    9,    -1,   7702, -1,   7702};

// The record table entry of `rank` for the course and direction raced, or
// null when the course or direction lies outside the tables.
RecordEntry *RecordAt(int32_t kind, int32_t rank) {
    if (ReverseCourse < 0 || ReverseCourse > 1 || CourseIndex < 0 || CourseIndex >= kCourses) return nullptr;
    if (rank < 0 || rank >= RECORD_RANKS) return nullptr;
    RecordEntry *table = kind == TA_RECORD_LAP ? lap_record_table : total_record_table;
    // The tables run by direction, then course, then rank. With five ranks, direction 1, course 2
    // and rank 3 give (8 + 2) * 5 + 3 = 53.
    return &table[(ReverseCourse * kCourses + CourseIndex) * RECORD_RANKS + rank];
}

bool CourseSeven() { return CourseIndex == kCourseSeven; }

// The lap rows with their times, "NEW!!" beside a lap or total that made the
// records.
void RefreshLapRows() {
    const TimeAttackState &s = g_state;
    const int32_t first = CourseSeven() ? 3 : 5;
    const int32_t rows = CourseSeven() ? 6 : 3;   // the lap rows the page has
    // Limited twice: by the times that are stored and by the lap rows on the page. A race of more
    // than three laps on an ordinary course would otherwise write over the rows below.
    int32_t laps = NumLaps < kStoredLaps ? NumLaps : kStoredLaps;
    if (laps > rows) laps = rows;
    const int32_t best = player_cars[0].best_lap;
    for (int32_t i = 0; i < laps; ++i) {
        message_line *r = Row(first + i);
        if (!r) continue;
        fmt_number(r->text + kLapNumberAt, i + 1, 0);
        fmt_time_ms_fill(r->text + kLapTimeAt, lap_times[i]);
        // Real ranks lie below TA_RANK_NONE, so this one comparison rules out both special values.
        // Only the fastest lap was offered to the table, hence the match with best_lap.
        if (i == best && s.lap_rank < TA_RANK_NONE) {
            set_message_line_style(first + i, 1, 2);
            PutText(first + i, kNewAt, s.new_text, (int32_t)strnlen(s.new_text, sizeof s.new_text));
        }
    }
    if (s.total_rank < TA_RANK_NONE) {
        const int32_t total = CourseSeven() ? 10 : 9;
        set_message_line_style(total, 1, 2);
        PutText(total, kNewAt, s.new_text, (int32_t)strnlen(s.new_text, sizeof s.new_text));
    }
}

// The name entry of a new record: the cursor over the eight characters, the
// character under it stepped through the name set; the name goes into the
// record's row and its table entry at once.
void NameEntry(int32_t kind, int32_t rank, int32_t first_row) {
    TimeAttackState &s = g_state;
    RecordEntry *entry = RecordAt(kind, rank);
    if (!entry) return;
    menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_WORD, &s.name_cursor, kNameLetters, 0);
    if (s.name_cursor < 0 || s.name_cursor >= kNameLetters) s.name_cursor = 0;
    // The name is edited in the module's record, so what is entered for the lap record is already
    // there for the total record and for later races.
    input_name_char(&s.entry_name[s.name_cursor]);
    s.entry_name[kNameLetters] = 0;
    const int32_t row = first_row + rank;
    if (message_line *r = Row(row)) {
        char name[kNameLetters + 1];
        CopyName(name, s.entry_name);
        const int32_t length = (int32_t)strlen(name);
        PutText(row, kNameAt, name, length);
        // Ends the row behind the name, so that text left from a longer one is not shown.
        r->text[kNameAt + length] = 0;
    }
    CopyName(entry->name, s.entry_name);
    // Clears the field's remainder, since CopyName stops at its terminator. After "ANNA" is
    // replaced by "BO", the last "A" would otherwise still be stored.
    memset(entry->name + strlen(entry->name), 0, sizeof entry->name - strlen(entry->name));
    // The highlighted column travels negated in the style word's upper part, counted from 1: name
    // cursor 2 is column 14 + 2 + 1 = 17, giving -(17 << 8) = -4352.
    set_message_line_style(row, 1, -((kNameAt + s.name_cursor + 1) << 8));
}

// The record code into row 42 between double quotes.
void BuildCode() {
    message_line *r = Row(kCodeRow);
    if (!r) return;
    char code[RANK_CODE_LETTERS + 1] = {};
    // Needs a finished race, as the total time goes into the code; the result screen does not ask
    // for a code after a race that was left.
    encode_rank_code(SelectedCourseChoice, pack_car_code(SelectionRows[0]), TotalRaceTime, g_state.controller_word,
                     game_options.language, code);
    code[RANK_CODE_LETTERS] = 0;
    const int32_t length = (int32_t)strlen(code);
    memset(r->text, 0, sizeof r->text);
    r->text[0] = '"';
    PutText(kCodeRow, 1, code, length);
    // The closing quote follows the code; the layout's place for it would
    // cover the European code's last letter.
    int32_t close = kCodeCloseAt[region_id == 1 ? 1 : 0];
    // The code begins at column 1, so one of 14 letters ends at column 14 and moves the quote to
    // 15. A shorter code keeps the layout's column.
    if (close < 1 + length) close = 1 + length;
    PutText(kCodeRow, close, "\"", 1);
}

} // namespace

// Collects up to six times, ending at the first negative one, and sorts them with their lap
// indexes alongside. Times 700, 650, 650 return 1, the earlier of the equal laps. Without any time
// it returns -1 but stores 0 in best_lap, so callers must judge by the return value.
extern "C" int32_t time_attack_best_lap(void) {
    int32_t times[kStoredLaps], laps[kStoredLaps], n = 0;
    while (n < kStoredLaps && lap_times[n] >= 0) {
        times[n] = lap_times[n];
        laps[n] = n;
        ++n;
    }
    // Ascending; equal times keep their order.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j + 1 < n - i; ++j)
            if (times[j] > times[j + 1]) {
                const int32_t t = times[j], l = laps[j];
                times[j] = times[j + 1];
                laps[j] = laps[j + 1];
                times[j + 1] = t;
                laps[j + 1] = l;
            }
    player_cars[0].best_lap = (int16_t)(n > 0 ? laps[0] : 0);
    return n > 0 ? laps[0] : -1;
}

// Passes every entry that is as fast or faster, so an equal time ranks behind the older record.
// With 10, 20, 30, 40, 50 in the table, a time of 20 gets rank 2: 30 and 40 move down and 50 drops
// out. At the last rank nothing is moved. TA_RANK_NONE means too slow or a course outside the
// tables, and the table is then unchanged.
extern "C" int32_t time_attack_insert_record(int32_t kind, int32_t time) {
    RecordEntry *top = RecordAt(kind, 0);
    if (!top) return TA_RANK_NONE;
    int32_t rank = 0;
    while (rank < RECORD_RANKS && top[rank].time <= time) ++rank;
    if (rank >= RECORD_RANKS) return TA_RANK_NONE;
    memmove(&top[rank + 1], &top[rank], (size_t)(RECORD_RANKS - 1 - rank) * sizeof(RecordEntry));
    RecordEntry &e = top[rank];
    memset(e.name, 0, sizeof e.name);
    CopyName(e.name, g_state.entry_name);
    e.car_code = (int16_t)pack_car_code(SelectionRows[0]);
    e.time = time;
    return rank;
}

// Enters the records and lays out the result pages. It must run once per race, as a second call
// would insert the same times again. A negative total marks a race that was left, which touches no
// table.
extern "C" void time_attack_race_rows(void) {
    TimeAttackState &s = g_state;
    ModeFrame = 0;
    if (TotalRaceTime < 0) {
        s.lap_rank = s.total_rank = TA_RANK_LEFT;
    } else {
        const int32_t best = time_attack_best_lap();
        s.lap_rank = best >= 0 ? time_attack_insert_record(TA_RECORD_LAP, lap_times[best]) : TA_RANK_NONE;
        s.total_rank = time_attack_insert_record(TA_RECORD_TOTAL, TotalRaceTime);
    }
    // The call returns the size it used for the rows; moving the read pointer past it protects
    // them from later loads.
    cd_read_ptr += init_msg_lines(cd_read_ptr);
    s.cursor = 0;
    s.row_count = 3;
    const int32_t *times = CourseSeven() ? kTimesRowsSeven : kTimesRows;
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(n, n, 0, 0, times[n]);
    // The screen position is the row number modulo 11, so the pages lie on top of each other: rows
    // 15 and 26 both stand at position 4. The result screen therefore animates one page at a time.
    for (int32_t n = kRowsPerPage; n < kLeftRows; ++n)
        set_message_line(n, n % kRowsPerPage, 2, 0, kPagesRows[n - kRowsPerPage]);
    for (int32_t n = kLeftRows; n < kResultRows; ++n) set_message_line(n, n % kRowsPerPage, 0, 0, -1);
    const int32_t scheme = pad_records[0].scheme;
    s.controller_word = (int16_t)(scheme == 2 ? 2 : scheme == 1 ? 1 : 0);
    s.code_state = 0;
    set_menu_guide(0, 1, 0);
}

// Runs on job_arg: 0 shows the times, 1 the lap records, 2 the total records and 3 the menu. Then
// 4 fades to the hub, 6 to the main menu, and 5 leads to 8, which loads before the course screen
// returns. A race that was left goes from 0 straight to 3.
extern "C" void time_attack_update_result(void) {
    TimeAttackState &s = g_state;
    ++ModeFrame;
    draw_result_title(ModeFrame);
    const bool left = s.lap_rank == TA_RANK_LEFT;
    switch (job_arg) {
    case 0:
        if (left) {
            if (RowState(kLeftRows) > 1) job_arg = 3;
            Animate(kLeftRows, kResultRows - 1);
            break;
        }
        RefreshLapRows();
        // The page can be confirmed once more than 14 letters of row 1 are out, so a button still
        // pressed from the race does not skip it unseen.
        if (RowLetters(1) > kLettersBeforeGuide) {
            set_menu_guide(1, 1, 0);
            if (Decide()) {
                play_se(1);
                set_menu_guide(0, 1, 0);
                s.name_cursor = 0;
                job_arg = 1;
            }
        }
        Animate(0, kRowsPerPage - 1);
        break;
    case 1:
    case 2: {
        const bool lap = job_arg == 1;
        const int32_t rank = lap ? s.lap_rank : s.total_rank;
        // Without a new record the page is shown just the same, but the name cannot be edited.
        if (rank < TA_RANK_NONE)
            NameEntry(lap ? TA_RECORD_LAP : TA_RECORD_TOTAL, rank, lap ? kLapRecordRow : kTotalRecordRow);
        if (RowLetters(kLapRecordRow) > kLettersBeforeGuide) {
            set_menu_guide(1, 1, 0);
            if (Decide()) {
                play_se(1);
                set_menu_guide(0, 1, 0);
                s.name_cursor = 0;
                job_arg = lap ? 2 : 3;
            }
        }
        if (lap)
            Animate(11, 21);
        else
            Animate(22, 32);
        break;
    }
    case 3:
        // A request made below is served in the next frame, and state 2 keeps the code from being
        // built again while the buttons stay down.
        if (s.code_state == 1) {
            BuildCode();
            s.code_state = 2;
        }
        // The mask is compared in full, so Square and Triangle must be held together; one alone
        // does nothing.
        if (!left && s.code_state == 0 && (pad_records[0].held & kCodeButtons) == kCodeButtons) s.code_state = 1;
        if (RowLetters(kMenuWaitRow) > kLettersBeforeMenu) {
            set_menu_guide(1, 1, 0);
            if (ResultMenuChoice(&s.cursor, s.row_count, kMenuRow)) {
                play_se(1);
                set_menu_guide(0, 1, 0);
                LeaveResults(s.cursor);
            }
        } else {
            set_menu_guide(0, 1, 0);
        }
        Animate(33, 43);
        break;
    case 4:
        ResultFade(1);
        if (screen_fade <= 0) {
            load_script = 0;
            enter_job(kJobHub);
        }
        break;
    case 5:
        ResultFade(2);
        if (screen_fade <= 0) job_arg = 8;
        break;
    case 6:
        ResultFade(1);
        if (screen_fade <= 0) enter_job(kJobMainMenu);
        break;
    case 8:
        // Loading has its own step after the fade, so the screen is already dark. Music and course
        // screen start when it reports 1, and the course chosen before is still selected.
        if (load_results() == 1) {
            seq_start(0);
            time_attack_items();
            enter_job(kJobCourse);
        }
        break;
    default: break;
    }
    const int32_t a = RowState(0), b = RowState(kLeftRows);
    if ((a >= 3 && a <= 7) || (b >= 3 && b <= 7)) draw_result_backdrop();
}
