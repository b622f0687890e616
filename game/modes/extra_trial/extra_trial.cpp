// The extra trial module: course and car choice, the race frame of a trial
// against the makers' cars and its results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/extra_trial/extra_trial.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/race/car_body.h"
#include "game/race/controls.h"
#include "game/race/race_setup.h"
#include "game/race/small_routines.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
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
#include "nubo/libgte.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/race/camera.h"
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

// Must stay a power of two, because Maker() masks with kMakers - 1.
constexpr int32_t kMakers = 4;

// The module's mutable static data.
struct ExtraTrialState {
    // The player's place after the race (0 = won); 1 before a race and
    // after a race that did not finish.
    int16_t place;
    // Each maker's cars fill the row from slot 0; the slots past maker_counts keep code -1.
    CarListEntry maker_cars[kMakers][CAR_LIST_ENTRIES];  // list 1's cars by maker
    int16_t maker_counts[kMakers];
    int16_t courses[4][kMakers];      // the challenge's course choice [field 0][maker]
    int32_t slot;
    int16_t car_phase;                // 0 list, 1 back from the option, 2 option shown
    int32_t rows_won[11];             // result rows 0-10 after a win
    int32_t rows_lost[11];            // ... after a loss
    int32_t rows_menu[11];            // result rows 33-43
    int32_t cursor;
    int32_t row_count;
    int16_t left;                     // the last race was left through the pause panel
};

// The values follow the member order, so a member added in the middle shifts all the later ones.
// The course table has one inner group per field, with the makers across.
ExtraTrialState g_state = {
    1,
    {},
    {0, 0, 0, 0},
    {{6, 1, 6, 6}, {0, 0, 0, 3}, {4, 4, 7, 4}, {5, 2, 2, 2}},
    0,
    0,
    {7702, 0, -1, 3, 5, 23, -1, -1, -1, 7702, -1},
    {7702, 0, -1, 19, -1, 28, 29, 30, 31, -1, 7702},
    {7702, 17, 7702, -1, 6, 8, 9, -1, 7702, -1, -1},
    0,
    3,
    0,
};

// Only g_state is listed here, so a changing variable placed outside it would keep its value from
// one entry into the module to the next.
const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int32_t kPhraseFinalLap = 15, kPhraseFinish = 19;

// The lap on which the race state is kept for the replay: the last, one
// earlier on courses 6 and 7.
int32_t FinalLap() { return CourseIndex == 6 || CourseIndex == 7 ? NumLaps - 1 : NumLaps; }

void DrawHud(car_record &car) {
    draw_hud_speed(race_frame_shown_speed(&car), 0);
    draw_hud_gear(car.gear, 0);
    hud_position_digit(car.place, 0);
    draw_hud_needle(PlayerDisplayRpm[0], 0);
    draw_time_left_view(RaceTimeRemaining, 0);
    draw_hud_laps(0, car.lap_count);
    draw_hud_course_map(0);
    draw_steer_meter(&cur_frame->ot[0][0], 0);
    hud_final_lap_mark(1);
    draw_hud_frame(0);
    link_hud_sprites(4);
}

// The camera orbits the car during the start and follows it afterwards,
// paused or not; the objects advance after the course model.
void DrawView(car_record &car) {
    // The orbit is driven by ModeFrame, which a paused frame takes back, so the camera stands
    // still during a pause in the start phase.
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    draw_cars(0);
    if (car.wrong_way) draw_hud_label(0);
    render_race_course(0);
    track_objects_update(0);
    draw_track_objects(0);
    draw_course(0);
    race_rear_mirror(ScreenFrame);
}

} // namespace

extern "C" void extra_trial_snapshot(void) { snapshot_module(&g_snapshot, "extra_trial"); }

// lap_count is the number of the lap being driven, and that lap ends at lap_length times
// lap_count: with a length of 1000, lap 2 ends at progress 2000. One call ends at most one lap,
// and once the count is past NumLaps nothing more happens.
extern "C" void extra_trial_lap_step(car_record *car) {
    // The product is taken in 64 bits so that a long course with many laps cannot overflow.
    const int64_t lap_end = (int64_t)lap_length * car->lap_count;
    if ((int64_t)car_progress(car) < lap_end || car->lap_count > NumLaps) return;
    const int32_t lap = ++car->lap_count;
    lap_cue_flag = 0;
    // Tested after the count was raised, so the state is kept at the start of that lap.
    if (lap == FinalLap()) save_car_states();
    // The phase test keeps a car that crosses the line after the time ran out from turning phase 5
    // into a finish.
    if (lap > NumLaps && race_phase <= 3) {
        const RaceFrameTimings &t = *race_frame_timings();
        race_phase = 4;
        lap_cue_flag = -1;
        screen_fade = (int16_t)t.finish_fade;
        sound_fade(0, t.time_up_sound);
        // Zero marks a race that was driven to its end; the result rows take a negative value as a
        // race that was left.
        TotalRaceTime = 0;
        sound_voice_queue(kPhraseFinish, 1);
    }
    // The last lap has its own phrase and the three laps before it count up to it: with NumLaps 5,
    // laps 2, 3 and 4 queue phrases 6, 7 and 8.
    if (lap == NumLaps)
        sound_voice_queue(kPhraseFinalLap, 0);
    else if (lap < NumLaps && lap > NumLaps - 4)
        sound_voice_queue(lap - NumLaps + 9, 0);  // 6, 7, 8
}

// Runs one race frame. The phase starts at 0, becomes 1 at the end of the countdown and 2 at the
// start signal; from 2 or 3 it goes to 5 when the clock runs out, or to 4 when the lap step sees
// the last lap end. Above 3 the end fade runs and then leaves the job.
extern "C" void extra_trial_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    car_record &car = player_cars[0];
    P_TAG *const table = cur_frame->ot[0];
    ++ModeFrame;
    setup_viewport(VIEW_FULL_SCREEN);
    // A paused frame still draws the whole picture but returns before the clock, the laps and the
    // race update. ModeFrame is counted back so that the start signal and countdown resume where
    // they stopped.
    if (race_frame_pause(GameModeType)) {
        race_pause_menu(GameModeType);
        --ModeFrame;
        draw_pause_menu(&table[0], pause_choice);
        draw_start_signal(&table[0], ModeFrame);
        DrawHud(car);
        DrawView(car);
        return;
    }
    ++ScreenFrame;

    // The clock runs before the lap step, so if it reaches zero in the frame the car crosses the
    // line, the race counts as out of time and not as finished.
    if (race_phase == 2 || race_phase == 3) {
        if (--RaceTimeRemaining <= 0) {
            race_phase = 5;
            screen_fade = (int16_t)t.time_up_fade;
            sound_fade(0, t.time_up_sound);
        }
    }
    if (race_phase == 0 && ModeFrame < t.countdown) race_frame_start_fades(table, 1);
    // Moving to phase 1 makes this run once. The next test sees the new phase, so both steps can
    // fall in one frame if both limits are already reached.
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
    if (race_phase > 3) {
        // The picture brightens only for a win in a race that was not left; a loss, a time-out or
        // a race given up darkens it.
        const bool first = car.place == 0;
        const int32_t mode = TotalRaceTime != -1 && first ? FADE_BRIGHTEN : FADE_DARKEN;
        if (race_frame_end_fade(table, mode, 1)) {
            // Only a finished race stores its place. After a time-out the 1 set when the race was
            // prepared remains, so the results count it as a loss.
            if (race_phase == 4) g_state.place = car.place;
            if (race_phase == 4 && first)
                enter_job(REPLAY_AFTER_RACE);
            else
                race_finish();
        }
    }

    extra_trial_lap_step(&car);
    race_sort_order();
    if (race_phase <= 3) {
        draw_start_signal(&table[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    race_final_lap_cue(&car);
    race_update(GameModeType);
    // The instruments are hidden during the countdown and again once the race has ended.
    if (race_phase >= 1 && race_phase <= 3) DrawHud(car);
    DrawView(car);
    snd_channel_set_engine(PlayerDisplayRpm[0], PlayerThrottleLoad[0], 0);
    // Repeated in every frame of the end fade, so a vibration started by this frame's race update
    // does not last.
    if (race_phase > 3) {
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}

extern "C" int16_t extra_trial_race_place(void) { return g_state.place; }

// ---- maker and car choice ----

namespace {

// In these job codes the high byte is the number before the dot and the low byte the one after it:
// 0x0123 is 1 and 35.
constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobHub = 0x0123;          // 1.35: the hub starts the prepared race
constexpr uint16_t kJobCourse = 0x014F;       // 1.79
constexpr uint16_t kJobMachine = 0x0150;      // 1.80
constexpr uint16_t kJobRace = 0x0152;         // 1.82
constexpr uint16_t kGameExtraTrial = 6;

constexpr int32_t kCarCodes = 640;            // 4 fields x 160
constexpr int32_t kLastCar = 38;              // car 39 takes no challenge
constexpr uint32_t kTrialWonBit = 0x80000;

constexpr int32_t kShowView = 6;
constexpr int32_t kCarCameraRow = 1;
constexpr int32_t kCarYaw = 2048, kCarY = 10, kCarZ = 308, kCarTurn = 8;
constexpr int32_t kLightFull = 256;
constexpr int32_t kIntroSteps = 30;
constexpr uint8_t kIconRestart = 250;
constexpr int32_t kIconDrop = 3;              // lines the icons move down once

// The widgets (x, y, w, h, choices, style, label): the maker screen's 0..2,
// the car screen's rows 3, 4 (its panel puts them at 0 and 1) and option
// 5, 6.
enum { kMakerWidget = 2, kOptionWidget = 5, kWidgetCount = 7, kMakerLabel = 8 };
struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t choices, style, label;
};
// The table position is the widget number, so rows cannot be reordered freely. The label of row 2
// is only a start value, since it changes with the chosen maker.
constexpr WidgetRow kWidgets[kWidgetCount] = {
    {12, 64, 68, 32, 1, 0, 83},  {12, 104, 68, 32, 1, 0, 85}, {12, 368, 248, 32, 4, 12, kMakerLabel},
    {24, 88, 68, 32, 1, 0, 84},  {24, 128, 68, 32, 1, 0, 85}, {116, 88, 28, 32, 1, 0, 55},
    {116, 128, 28, 32, 1, 0, 56},
};

constexpr int32_t kMakerArrowsX = 160, kMakerArrowsY = 204, kMakerArrowsHalf = 48;
constexpr int32_t kSlotArrowsX = 160, kSlotArrowsY = 144, kSlotArrowsHalf = 8;
constexpr int32_t kMakerFrame = 0x10092;
constexpr int32_t kCarFrame = 0x10032;
constexpr int32_t kMarkSize = 16;

// Gives null while the pool is not bound or the number lies outside it, so callers test the result
// before use.
icon_sprite *Icon(int32_t n) { return icon_sprite_pool && n >= 0 && n < icon_sprite_count ? &icon_sprite_pool[n] : nullptr; }

int32_t Maker() { return SelectedMakerIndex & (kMakers - 1); }
int32_t MakerCount() { return g_state.maker_counts[Maker()]; }

// Selection row 0 and the colour words from slot `slot` of the maker's row.
void TakeCar(int32_t slot) {
    const CarListEntry &e = g_state.maker_cars[Maker()][slot >= 0 && slot < CAR_LIST_ENTRIES ? slot : 0];
    unpack_car_code(SelectionRows[0], e.code >= 0 && e.code < kCarCodes ? e.code : 0);
    PlayerCourseChoices[0][0] = e.car_class;
    PlayerCourseChoices[0][1] = e.option;
}

// Steps the maker screen by job_arg: 0 places the icons, 1 takes input, 3 waits for the widgets to
// leave before the car screen and 8 fades out to the main menu.
void MakerScreenStep() {
    ExtraTrialState &s = g_state;
    switch (job_arg) {
    case 0:
        for (int32_t n = 0; n < kMakers; ++n)
            if (icon_sprite *icon = Icon(n)) icon->y = (int16_t)(icon->y + kIconDrop);
        // Leaving state 0 in the same call keeps the icons from dropping three more lines in every
        // frame.
        job_arg = 1;
        break;
    case 1: {
        set_menu_guide(1, 1, 1);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 2, 0);
        if (s.cursor < 0 || s.cursor > 1) s.cursor = 0;
        SetChoice(0, kNormal);
        SetChoice(1, kNormal);
        // A maker without cars shows the first entry as chosen instead of highlighted, and
        // deciding on it is refused below. This runs before the maker step, so the colour follows
        // a change of maker one frame later.
        SetChoice(s.cursor, s.cursor == 0 && MakerCount() == 0 ? kChosen : kHighlighted);
        extra_trial_maker_step();
        // The maker can already be changed while the widgets move in, but deciding and cancelling
        // wait until widget 0 is shown.
        if (!Shown(0)) break;
        if (Decide() && s.cursor == 0) {
            if (MakerCount() == 0) break;
            play_se(1);
            for (int32_t n = 0; n <= kMakerWidget; ++n) SlideOut(n);
            job_arg = 3;
        } else if (Decide() || Cancel()) {
            play_se(Cancel() ? 2 : 1);
            for (int32_t n = 0; n <= kMakerWidget; ++n) SlideOut(n);
            screen_fade = kScreenFadeFrames;
            seq_fade_to(0, kMusicFadeFrames);
            job_arg = 8;
        }
        break;
    }
    case 3:
        set_menu_guide(0, 1, 1);
        // The car panel sets up widgets 0 and 1 anew, so it must wait until the old ones have left
        // the screen.
        if (Gone(0)) {
            extra_trial_car_panel();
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
    default: break;
    }
}

// A pulsing mark on the icon of a maker whose challenge was won.
void DrawBeatenMark() {
    const int32_t m = Maker();
    if (!player_entry.maker_flags[m]) return;
    const icon_sprite *icon = Icon(m);
    if (!icon) return;
    // rsin gives -4096 to 4096, so the level swings between 64 and 192. The angle moves 64 units a
    // frame, which makes one pulse last 64 frames.
    const int32_t level = 128 + rsin((ScreenFrame * 64) & 0xFFF) / 64;
    prim_cursor = (uint8_t *)add_tile(&cur_frame->ot[0][0], prim_cursor, icon->x + icon->width - kMarkSize, icon->y,
                                      kMarkSize, kMarkSize, level, level, 0);
}

void DrawCarDisplay() {
    intro_item *intro = Intro();
    if (area_window *w = CarWindow()) w->start = 1;
    // No car is drawn in these intro states. State 0 is the one set when another car is chosen, so
    // the old car vanishes at once.
    if (intro && intro->state != 0 && intro->state != 5 && intro->state != 7) {
        car_record &car = player_cars[0];
        // Outside state 2 the light follows the intro counter: 15 of 30 steps give 128, half of
        // full light. Counters above 30 are held at 256.
        int32_t light = intro->state == 2 ? kLightFull : intro->counter * kLightFull / kIntroSteps;
        if (light > kLightFull) light = kLightFull;
        draw_spec_grid(0);
        car_update_pose(&car);
        draw_car_lit(&car, light);
    }
    update_area_window(0);
    update_intro_item(0);
}

// Steps the car screen by job_arg: 0 chooses the car, 4 sets its option, 6 waits for the option to
// close and returns to 0, 3 fades into the race and 5 goes back to the maker screen. It is called
// only in frames where load_car reports success, so no input is taken while a car loads.
void CarScreenStep() {
    ExtraTrialState &s = g_state;
    switch (job_arg) {
    case 0: {
        set_menu_guide(1, 1, 1);
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_WORD, &s.slot, MakerCount(), 0);
        if (s.slot < 0 || s.slot >= CAR_LIST_ENTRIES) s.slot = 0;
        // A difference means that the cursor moved to another car. The read cursor goes back to
        // mark 0 so that the new car's files take the place of the old ones, and TakeCar stores
        // the new code so that the two agree again.
        if (s.maker_cars[Maker()][s.slot].code != pack_car_code(SelectionRows[0])) {
            reset_job_counters();
            cd_read_ptr = work_marks[0];
            TakeCar(s.slot);
            if (intro_item *intro = Intro()) intro->state = 0;
        }
        SetChoice(0, kNormal);
        SetChoice(1, kNormal);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 2, 0);
        if (s.cursor < 0 || s.cursor > 1) s.cursor = 0;
        SetChoice(s.cursor, kHighlighted);
        if (!Shown(0)) break;
        const bool back = Cancel();
        if (!Decide() && !back) break;
        if (!back && s.cursor == 0) {
            play_se(1);
            // Phase 2 is what makes the machine update draw the two option widgets.
            s.car_phase = 2;
            SetChoice(0, kChosen);
            SetWidgetState(kOptionWidget, WIDGET_START);
            SetWidgetState(kOptionWidget + 1, WIDGET_START);
            job_arg = 4;
        } else {
            play_se(back ? 2 : 1);
            SlideOut(0);
            SlideOut(1);
            if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
            if (intro_item *intro = Intro()) intro->state = 3;
            job_arg = 5;
        }
        break;
    }
    case 4:
        // The option is written straight into byte 3 of the selection row, so deciding needs no
        // further copy.
        switch (CarOptionStep(kOptionWidget, &SelectionRows[0][3])) {
        case kOptionDecided:
            set_menu_guide(0, 1, 1);
            SetWidgetState(kOptionWidget, WIDGET_RESULT_PAUSE);
            SetWidgetState(kOptionWidget + 1, WIDGET_RESULT_PAUSE);
            screen_fade = kScreenFadeFrames;
            job_arg = 3;
            break;
        case kOptionCancelled: job_arg = 6; break;
        case kOptionWaits: break;
        }
        break;
    case 6:
        // The phase stays 2 until the option widget is gone, because the widgets are drawn only in
        // that phase.
        if (Gone(kOptionWidget)) {
            s.car_phase = 1;
            job_arg = 0;
        }
        break;
    case 5: {
        const area_window *w = CarWindow();
        // Both the widgets and the car window must have closed, since extra_trial_items clears the
        // pools that hold them.
        if (Gone(0) && (!w || w->state >= AREA_WINDOW_CLOSED)) {
            extra_trial_items();
            enter_job(kJobCourse);
        }
        break;
    }
    case 3:
        --screen_fade;
        set_model_clut(-1);
        LeaveFade();
        if (screen_fade <= 0) {
            GameModeType = kGameExtraTrial;
            // Field and maker of the chosen car pick the course: field 0 with maker 1 gives choice
            // 1, field 3 with maker 0 gives choice 5. The masks keep both indexes within the
            // table.
            SelectedCourseChoice = s.courses[SelectionRows[0][0] & 3][SelectionRows[0][1] & 3];
            // Counts as a loss until a finished race stores its real place.
            s.place = 1;
            CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
            seq_silence();
            load_script = 0;
            enter_job(kJobHub);
            // Moves mark 0 past what was loaded for the chosen car, so that going back to the mark
            // no longer overwrites it.
            work_marks[0] = cd_read_ptr;
        }
        break;
    default: break;
    }
}

} // namespace

// Enters the module: sorts list 1 into one row per maker, then sets up the maker screen. The rows
// must be built first, because the screen reads their counts.
extern "C" void job_ex_crs_info(void) {
    ExtraTrialState &s = g_state;
    SetDispMask(0);
    clear_screen_state();
    setup_screen_env(0, 0, 0, 2);
    for (auto &row : s.maker_cars)
        for (CarListEntry &e : row) e = CarListEntry{-1, 0, 0};
    for (int32_t m = 0; m < kMakers; ++m) {
        s.maker_counts[m] = 0;
        // The whole list is scanned once per maker, so each row keeps the order of the list.
        for (const CarListEntry &e : selection_car_table[1]) {
            // Codes from cards outside the cars are passed over.
            if (e.code < 0 || e.code >= kCarCodes) continue;
            uint8_t row[4] = {};
            unpack_car_code(row, e.code);
            // Byte 1 of the unpacked code is the maker and byte 2 the car number; numbers above 38
            // are left out.
            if (row[1] != m || row[2] > kLastCar) continue;
            // Cars beyond the row's size are dropped and the count stops there.
            if (s.maker_counts[m] < CAR_LIST_ENTRIES) s.maker_cars[m][s.maker_counts[m]++] = e;
        }
    }
    SelectedMakerIndex = 0;
    SelectedCourseChoice = 0;
    dbg_printf("job_ex_crs_info0\n");
    extra_trial_items();
    enter_job(kJobCourse);
    seq_start(0);
}

extern "C" void extra_trial_items(void) {
    ExtraTrialState &s = g_state;
    ModeFrame = 0;
    reset_job_counters();
    s.cursor = 0;
    s.row_count = 3;
    init_memory_pools();
    // Taken after the pools are laid out, since that moves the read cursor past them. The car
    // screen returns to this mark for each new car.
    work_marks[0] = cd_read_ptr;
    for (int32_t n = 0; n < kMakers; ++n) init_icon_sprite(n, -2, 0, 1);
    if (const icon_sprite *icon = Icon(0)) init_stripe_box(icon->stripe, icon->x, icon->y, icon->width, icon->height, 0, 0);
    for (int32_t n = 0; n < kWidgetCount; ++n) {
        const WidgetRow &w = kWidgets[n];
        const int32_t label = n == kMakerWidget ? Maker() + kMakerLabel : w.label;
        // Only the maker screen's three widgets start now. The others stay closed, and the option
        // pair is opened later by the car screen.
        init_widget(n, w.x, w.y, w.w, w.h, n <= kMakerWidget ? WIDGET_START : WIDGET_CLOSED, 0, w.choices, w.style,
                    label);
    }
}

// Moves the maker choice with left and right, stopping at both ends without wrapping. If both are
// held, right wins, except on the last maker, where left still works.
extern "C" void extra_trial_maker_step(void) {
    widget *w = Widget(kMakerWidget);
    int32_t maker = SelectedMakerIndex;
    if (maker < 0 || maker >= kMakers) maker = 0;
    // The old choice loses its highlight before the move; the new one gets it at the end, which
    // also restores it when nothing moved.
    if (w) w->choices[maker] = kNormal;
    const uint16_t repeat = pad_records[0].repeat;
    const int32_t before = maker;
    if ((repeat & PAD_RIGHT) && maker <= kMakers - 2)
        ++maker;
    else if ((repeat & PAD_LEFT) && maker >= 1)
        --maker;
    SelectedMakerIndex = (uint16_t)maker;
    // The icon restarts only on a real change; doing it in every frame would keep it at its first
    // picture.
    if (maker != before) {
        play_se(0);
        if (icon_sprite *icon = Icon(maker)) {
            icon->picture = 0;
            icon->state = kIconRestart;
        }
    }
    if (w) {
        w->label = (uint8_t)(maker + kMakerLabel);
        w->choices[maker] = kHighlighted;
    }
}

extern "C" void extra_trial_update_course(void) {
    ++ModeFrame;
    ++ScreenFrame;
    // The maker's picture starts once the icon sheets are in: started
    // before, it would take its one picture from sheets not yet loaded and
    // stay dark.
    const bool sheets = load_icon_sheets() == 1;
    if (sheets) MakerScreenStep();
    if (Shown(0)) draw_select_arrows(kMakerArrowsX, kMakerArrowsY, kMakerArrowsHalf, 0, Maker(), 0, kMakers);
    DrawBeatenMark();
    // Only the chosen maker's icon is updated, while the stripe box comes from icon 0 whichever
    // maker is chosen.
    if (sheets) update_icon_sprite(Maker());
    if (const icon_sprite *icon = Icon(0)) update_stripe_box(icon->stripe);
    for (int32_t n = 0; n <= kMakerWidget; ++n) draw_widget(n);
    update_ui_frame(kMakerFrame);
}

// Prepares the car screen while the pools of the maker screen are still bound, reusing widgets 0
// and 1 with rows 3 and 4 of the table.
extern "C" void extra_trial_car_panel(void) {
    ExtraTrialState &s = g_state;
    ModeFrame = 0;
    reset_job_counters();
    s.slot = 0;
    s.cursor = 0;
    s.row_count = 2;
    s.car_phase = 0;
    for (int32_t n = 0; n < 2; ++n) {
        const WidgetRow &w = kWidgets[3 + n];
        init_widget(n, w.x, w.y, w.w, w.h, WIDGET_START, 0, w.choices, w.style, w.label);
    }
    setup_draw_context(5);
    init_report_window();
    view_record.position.x = -16;
    view_record.position.y = -248;
    view_record.position.z = -96;
    view_record.position.pitch = 120;
    view_record.position.yaw = 0;
    // Loading starts again at mark 0, where the first car's files will go.
    cd_read_ptr = work_marks[0];
    car_record &car = player_cars[0];
    // The reset comes before the pose, or it would wipe the values set below.
    reset_car_record(&car);
    car.yaw = kCarYaw;
    car.y = kCarY;
    car.z = kCarZ;
    // Slot 0 matches the cursor set above, so the car screen does not see a change in its first
    // step and load the car twice.
    TakeCar(0);
}

extern "C" void extra_trial_update_machine(void) {
    ++ModeFrame;
    car_record &car = player_cars[0];
    // Eight units a frame turn the car once round in 512 frames, and the mask keeps the angle
    // within 12 bits.
    car.yaw = (car.yaw + kCarTurn) & 0xFFF;
    setup_course_camera(kCarCameraRow);
    setup_viewport(kShowView);
    if (load_car(0, 1)) {
        set_car_dimensions(&car);
        CarScreenStep();
    }
    DrawCarDisplay();
    draw_widget(0);
    draw_widget(1);
    if (g_state.car_phase == 2) {
        draw_widget(kOptionWidget);
        draw_widget(kOptionWidget + 1);
    }
    draw_select_arrows(kSlotArrowsX, kSlotArrowsY, kSlotArrowsHalf, 0, g_state.slot, 0, MakerCount());
    update_ui_frame(kCarFrame);
}

extern "C" void extra_trial_enter_race(void) {
    sound_all_off();
    race_init_with_next_job();
    enter_job(kJobRace);
    // Full darkness covers the frame in which the race is set up, before the start fades take
    // over.
    prim_cursor = (uint8_t *)add_screen_fade(&cur_frame->ot[0][0], 255, FADE_DARKEN);
}

// ---- results ----

namespace {

constexpr int32_t kRowsPerPage = 11;
constexpr int32_t kLeftRows = 11;
constexpr int32_t kMenuRows = 33;
// The three menu choices are rows 37 to 39, entries 4 to 6 of rows_menu; the wait is timed on the
// middle one.
constexpr int32_t kMenuFirst = 37, kMenuWaitRow = 38;
constexpr int32_t kBracketRow = 7, kBracketSpan = 22;
constexpr int32_t kLettersBeforeGuide = 20, kLettersBeforeMenu = 11;

// The bracket marker " []" at p = ScreenFrame / 4 mod 22 of row 7, never
// over the text's terminator.
void BracketMarker() {
    message_line *r = Row(kBracketRow);
    if (!r) return;
    // The marker moves one character every four frames: at frame 40 p is 10 and the brackets stand
    // at 11 and 12. Its leading space rubs out the opening bracket of the step before.
    const int32_t p = (ScreenFrame / 4) % kBracketSpan;
    const char marker[3] = {' ', '[', ']'};
    for (int32_t k = 0; k < 3 && p + k < MESSAGE_LINE_TEXT - 1; ++k) r->text[p + k] = marker[k];
}
} // namespace

extern "C" void extra_trial_race_rows(void) {
    ExtraTrialState &s = g_state;
    // The lines are carved at the read cursor, which must move past them or the next load would
    // overwrite them.
    cd_read_ptr += init_msg_lines(cd_read_ptr);
    s.cursor = 0;
    s.row_count = 3;
    // Remembered here so that the result screen can skip the result text of a race that was left.
    s.left = TotalRaceTime < 0 ? 1 : 0;
    const bool won = s.place == 0;
    if (won) {
        const int32_t field = SelectionRows[0][0] & 3, maker = SelectionRows[0][1] & 3;
        player_entry.maker_flags[maker] = 1;
        // Each field has four makers in a row, so field 2 with maker 1 is entry 9. The bit is
        // added with OR to keep the other progress of that entry.
        player_entry.progress[field * kMakers + maker] |= kTrialWonBit;
    }
    const int32_t *rows = won ? s.rows_won : s.rows_lost;
    // Three pages of eleven rows share the same screen lines: the result in rows 0 to 10, a blank
    // page from 11 for a race that was left, and the menu from 33. The update animates one page at
    // a time.
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(n, n, 0, 0, rows[n]);
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(kLeftRows + n, n, 0, 0, -1);
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(kMenuRows + n, n, 2, 0, s.rows_menu[n]);
    set_menu_guide(0, 1, 0);
    ModeFrame = 0;
    ScreenFrame = 0;
}

// Steps the results by job_arg: 0 shows the text, 3 the menu, 4 runs the race again, 5 and then 8
// lead back to the maker screen, and 6 leaves for the main menu.
extern "C" void extra_trial_update_result(void) {
    ExtraTrialState &s = g_state;
    ++ModeFrame;
    ++ScreenFrame;
    draw_result_title(ModeFrame);
    switch (job_arg) {
    case 0:
        // A race that was left shows the blank page and goes on to the menu by itself, without a
        // button press.
        if (s.left) {
            if (RowState(kLeftRows) > 1) job_arg = 3;
            Animate(kLeftRows, kLeftRows + kRowsPerPage - 1);
            break;
        }
        if (s.place == 0) BracketMarker();
        // The button counts only after row 5 has written more than 20 letters, so a press held
        // over from the race does not skip the text.
        if (RowLetters(5) > kLettersBeforeGuide) {
            set_menu_guide(1, 1, 0);
            if (Decide()) {
                play_se(1);
                job_arg = 3;
            }
        }
        Animate(0, kRowsPerPage - 1);
        break;
    case 3:
        if (RowLetters(kMenuWaitRow) > kLettersBeforeMenu) {
            if (ResultMenuChoice(&s.cursor, 3, kMenuFirst)) {
                play_se(1);
                LeaveResults(s.cursor);
            }
        }
        Animate(kMenuRows, kMenuRows + kRowsPerPage - 1);
        break;
    case 4:
        set_menu_guide(0, 1, 0);
        ResultFade(1);
        if (screen_fade <= 0) {
            // Back to the value of an unfinished race, or an earlier win would still stand if the
            // repeat ends without a finish.
            s.place = 1;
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
        // Called again in every frame until it reports 1; only then are the pools laid out afresh
        // for the maker screen.
        if (load_results() == 1) {
            seq_start(0);
            extra_trial_items();
            enter_job(kJobCourse);
        }
        break;
    default: break;
    }
}
