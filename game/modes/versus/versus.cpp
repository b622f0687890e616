// The versus module: the two players' car and course choice, the split-screen
// race frame and the results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/versus/versus.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/race/car_body.h"
#include "game/race/controls.h"
#include "game/race/race_setup.h"
#include "game/race/small_routines.h"
#include "game/saves/number_format.h"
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

// Names are copied at most 11 bytes into slots cleared to 12, so a full-length name still ends in
// a zero byte.
constexpr int32_t kNameBytes = 12;

// The module's mutable static data. The players' car lists are the game
// core's (versus_car_lists), where the card load puts the other player's
// cars, and the names are name slots 0 and 1, where it puts the name.
struct VersusState {
    // Both players' places at the end of a race: player 2's in the high half.
    uint32_t places;
    // Each view's camera, kept from one frame to the next.
    ViewPosition cameras[2];
    // Indexed by player, then list. versus_items recounts these from versus_car_lists on every
    // entry to the car screen, and they bound the left and right steps through the slots.
    int16_t car_counts[2][2];       // filled entries of each player's two lists
    int16_t list[2];                // each player's list, 0 or 1
    int16_t slot[2];                // each player's slot, 0..8
    int16_t car_phase;              // 0 list, 1 back from the option, 2 option shown
    // Indexed by action with the row as the value, the reverse of what a button press needs, so
    // RowAction searches it. In list 1 the card row sits second: action 3 holds row 1, and other
    // list and leave move down to rows 2 and 3.
    int8_t row_actions[2][4];       // per list, the row of: take, other list, leave, card (-1 none)
    // Player 2's numbers are player 1's plus 9, in step with kPlayerWidgets. Widgets 7, 8, 16 and
    // 17 are missing here because they belong to the option panel.
    int8_t list_widgets[2][2][4];   // per player and list, the widgets of its rows (-1 none)
    int32_t course_count;
    uint8_t computer_cars[4];       // the computer cars' car number by level
    int16_t winner, loser;
    // Cleared in job_vs_car_info but not in versus_items, so the tally carries on when the players
    // go back from the results to choose new cars.
    int16_t wins[2];                // 0..99
    char second_name[kNameBytes];   // player 2's name at mode entry
    char win_text[44];
    char won_text[kNameBytes];
    int32_t rows_first[11];         // result rows 0-10
    int32_t rows_menu[11];          // result rows 33-43
    int32_t cursor;                 // the screen's row cursor
    int32_t row_count;
    int32_t sub_cursor;             // the computer-car panel's row
    int16_t left;                   // the last race was left through the pause panel
};

// Places of 0xFFFFFFFF mean that no result is held: each half reads as -1. The same value is put
// back before a new race is started.
VersusState g_state = {
    0xFFFFFFFFu,
    {},
    {{0, 0}, {0, 0}},
    {0, 0},
    {0, 0},
    0,
    {{0, 1, 2, -1}, {0, 2, 3, 1}},
    {{{0, 1, 2, -1}, {3, 4, 5, 6}}, {{9, 10, 11, -1}, {12, 13, 14, 15}}},
    0,
    {0, 3, 6, 15},
    0,
    1,
    {0, 0},
    "PLAYER 2",
    "WIN ",
    "WON !!!",
    {7702, 0, -1, 3, 25, 25, -1, 4633, 4889, -1, 7702},
    {7702, 17, 7702, 7702, -1, 6, 7, 9, -1, 7702, -1},
    0,
    3,
    0,
    0,
};

// The region is the whole record, so a field added to VersusState is restored with it. A changing
// static kept outside g_state would carry its old value into the next entry.
const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr int32_t kPlayers = 2;
constexpr int32_t kFirstView = VIEW_UPPER_HALF;  // player 1 above, player 2 below
// The lap announcements played once a race, by phrase: the final lap and
// three, two and one laps before it.
constexpr int32_t kPhraseFinalLap = 15, kPhraseFinish = 19;
// Bits of RaceVoiceFlags, which both cars share: whichever player reaches a lap first sets the
// bit, and the other player's crossing then stays silent.
constexpr uint32_t kFinalLapAnnounced = 0x40000;
constexpr uint32_t kLapAnnounced[3] = {0x200, 0x400, 0x800};  // phrases 6, 7, 8

void DrawHud() {
    // Some HUD calls take the player's index 0 or 1 and others the view number 1 or 2, hence the
    // mix of i and i + 1.
    for (int32_t i = 0; i < kPlayers; ++i) {
        const car_record &car = player_cars[i];
        draw_hud_speed(race_frame_shown_speed(&car), i);
        draw_hud_rpm_digits(PlayerDisplayRpm[i], i);
        draw_hud_gear(car.gear, i);
        hud_position_digit(car.place, i);
        draw_time_left_view(RaceTimeRemaining, i);
        draw_hud_laps(i + 1, car.lap_count);
        draw_hud_course_map(i + 1);
        draw_steer_meter(&cur_frame->ot[1][0], i + 1);
        hud_final_lap_mark(i + 1);
    }
    draw_split_divider(0);
    draw_hud_frame(2);
    link_hud_sprites(2);
}

// Player i's view: its own camera, the course and cars from it.
void DrawView(int32_t i, bool engine) {
    car_record &car = player_cars[i];
    setup_viewport(kFirstView + i);
    // view_record is shared by both views. The view's own camera is put in here and taken out
    // again after the update, otherwise the second view would go on from the first one's position.
    view_record.position = g_state.cameras[i];
    if (race_phase == 0)
        camera_start_orbit(&car, ModeFrame);
    else
        camera_follow(&car);
    camera_update_matrix();
    g_state.cameras[i] = view_record.position;
    draw_cars(kFirstView + i);
    if (car.wrong_way) draw_hud_label(i + 1);
    render_race_course(kFirstView + i);
    draw_track_objects(0);
    draw_course(kFirstView + i);
    track_objects_update(0);
    // The pause path passes engine as false, so the engine channels get no new values while the
    // race stands still.
    if (engine) snd_channel_set_engine(PlayerDisplayRpm[i], PlayerThrottleLoad[i], i);
}

} // namespace

extern "C" void versus_snapshot(void) { snapshot_module(&g_snapshot, "versus"); }

// Counts a lap when the car's progress reaches lap_length times its lap_count. With a length of
// 1000 and three laps, a count of 1 becomes 2 at 1000, and the crossing at 3000 makes it 4, which
// ends the race. A count beyond NumLaps is not raised again. At most one lap is counted per call.
extern "C" void versus_lap_step(car_record *car) {
    // The product is widened to 64 bits before multiplying, so a long course with many laps cannot
    // overflow.
    const int64_t lap_end = (int64_t)lap_length * car->lap_count;
    if ((int64_t)car_progress(car) < lap_end || car->lap_count > NumLaps) return;
    const int32_t lap = ++car->lap_count;
    lap_cue_flag = 0;
    // Runs as a car enters its final lap. It is tested per car, so it can happen for both players
    // in one race.
    if (lap == NumLaps) save_car_states();
    // The phase test lets the first finisher alone end the race: the second car's later crossing
    // still raises its count but cannot restart the fade, the sound or the phrase.
    if (lap > NumLaps && race_phase <= 3) {
        const RaceFrameTimings &t = *race_frame_timings();
        race_phase = 4;
        lap_cue_flag = -1;
        screen_fade = (int16_t)t.finish_fade;
        sound_fade(0, t.time_up_sound);
        // Zero marks a race that was run to its end. versus_race_rows takes a negative value as a
        // race that was left and then counts no win.
        TotalRaceTime = 0;
        sound_voice_queue(kPhraseFinish, 1);
    }
    if (lap == NumLaps) {
        if (!(RaceVoiceFlags & kFinalLapAnnounced)) {
            RaceVoiceFlags |= kFinalLapAnnounced;
            sound_voice_queue(kPhraseFinalLap, 0);
        }
    } else if (lap < NumLaps && lap > NumLaps - 4) {
        // With five laps, entering lap 2 gives phrase 6, lap 3 gives 7 and lap 4 gives 8. A
        // three-lap race starts at lap 2 with phrase 8. The enclosing test keeps the index into
        // kLapAnnounced within 0..2.
        const int32_t phrase = lap - NumLaps + 9;  // 6, 7, 8
        const uint32_t bit = kLapAnnounced[phrase - 6];
        if (!(RaceVoiceFlags & bit)) {
            RaceVoiceFlags |= bit;
            sound_voice_queue(phrase, 0);
        }
    }
}

// One frame of the race. The phase word drives it: 0 is the countdown, 1 the wait for the start, 2
// and 3 run the clock, 4 is a finish and 5 time up. Phase changes are settled first, then laps and
// places, then race_update moves the race on, and the drawing comes last so that it shows the new
// state.
extern "C" void versus_update_race(void) {
    const RaceFrameTimings &t = *race_frame_timings();
    P_TAG *const top = cur_frame->ot[1];  // the table drawn last, over both views
    ++ModeFrame;
    if (race_frame_pause(GameModeType)) {
        race_pause_menu(GameModeType);
        // Takes back the step made above, so the countdown and start times, which are measured in
        // ModeFrame, do not run on during a pause. The frame is still drawn in full, without laps,
        // places or race_update.
        --ModeFrame;
        draw_pause_menu(&top[0], pause_choice);
        draw_start_signal(&top[0], ModeFrame);
        DrawHud();
        for (int32_t i = 0; i < kPlayers; ++i) DrawView(i, false);
        return;
    }
    ++ScreenFrame;

    if (race_phase == 2 || race_phase == 3) {
        // The clock counts frames down in phases 2 and 3 alone, so a finish at phase 4 stops it
        // and time up cannot follow a finish.
        if (--RaceTimeRemaining <= 0) {
            race_phase = 5;
            screen_fade = (int16_t)t.time_up_fade;
            sound_fade(0, t.time_up_sound);
        }
    }
    if (race_phase == 0 && ModeFrame < t.countdown) race_frame_start_fades(top, 0);
    // Tested after the fade line with the opposite condition, so exactly one of the two runs in a
    // frame of phase 0. This one runs once, because it moves the phase on.
    if (race_phase == 0 && ModeFrame >= t.countdown) {
        race_phase = 1;
        snd_engine_start();
        reset_car_anims();
        set_model_clut(-1);
        race_frame_background_clear(0);
    }
    // The countdown step above may have set phase 1 in this same frame. If the start time has also
    // been reached, the race starts at once without losing a frame.
    if (race_phase == 1 && ModeFrame >= t.start) {
        car_rev_limit(&player_cars[0]);
        car_rev_limit(&player_cars[1]);
        cd_music_play(1);
        race_phase = 2;
    }
    if (race_phase > 3 && race_frame_end_fade(top, TotalRaceTime == -1 ? FADE_DARKEN : FADE_BRIGHTEN, 1)) {
        // Player 2's place goes in the high half: player 1 second and player 2 first gives
        // 0x00000001. The casts to 16 bits keep a negative place of player 1 from spreading into
        // the high half. This stands before the sort below, so the places are those left by the
        // frame before.
        g_state.places = (uint32_t)(uint16_t)player_cars[1].place << 16 | (uint16_t)player_cars[0].place;
        if (race_phase == 4)
            enter_job(REPLAY_AFTER_RACE);
        else
            race_finish();
    }

    versus_lap_step(&player_cars[0]);
    versus_lap_step(&player_cars[1]);
    race_sort_order();
    // Only the two players rank: their places become 0 and 1 in their order.
    const bool second_ahead = player_cars[1].place < player_cars[0].place;
    // The comparison is made before either place is overwritten. In a field of four, places 3 and
    // 1 become 1 and 0. Equal places would put player 1 ahead.
    player_cars[0].place = second_ahead ? 1 : 0;
    player_cars[1].place = second_ahead ? 0 : 1;
    race_update(GameModeType);
    if (race_phase <= 3) {
        draw_start_signal(&top[0], ModeFrame);
        play_start_cues(ModeFrame);
    }
    // The HUD is hidden during the countdown and again once the race is over, while both views go
    // on being drawn under the end fade.
    if (race_phase >= 1 && race_phase <= 3) DrawHud();
    for (int32_t i = 0; i < kPlayers; ++i) DrawView(i, true);
    if (race_phase > 3) {
        // Repeated in each frame after the end, so a vibration started by race_update above does
        // not last beyond the frame.
        vibration_off_all();
        if (race_phase == 6) sound_all_off();
    }
}

extern "C" uint32_t versus_race_places(void) { return g_state.places; }

// ---- car and course choice ----

namespace {

// Job numbers hold the group in the high byte and the entry in the low one: 0x0123 is group 1,
// entry 0x23, which is 35.
constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobHub = 0x0123;          // 1.35: the hub starts the prepared race
constexpr uint16_t kJobRace = 0x0126;         // 1.38
constexpr uint16_t kJobMachine = 0x0138;      // 1.56
constexpr uint16_t kJobCourse = 0x0139;       // 1.57
constexpr uint16_t kJobCardDialog = 0x0147;   // 1.71
constexpr uint16_t kCardCallerOtherPlayer = 2;

constexpr uint32_t kAllCoursesBit = 0x100;    // progress word: every course, both directions
constexpr uint32_t kEightCoursesAbove = 15;   // a progress word above this offers eight courses
constexpr int32_t kCourses = 8;
constexpr int32_t kCarCodes = 640;            // 4 fields x 160
constexpr int32_t kShownLetters = 9;          // the letters of a name the results show

constexpr int32_t kShowView = 6;              // the menus' car view
constexpr int32_t kCarCameraRow = 1;
constexpr int32_t kCarYaw = 2048, kCarY = 10, kCarZ = 308, kCarTurn = 8;
constexpr int32_t kLightFull = 256;
constexpr int32_t kIntroSteps = 30;

// Row actions of the car lists.
enum { kTake = 0, kOtherList = 1, kLeave = 2, kCard = 3 };

// The widgets (x, y, w, h, choices, style, label): player 1's 0..8, player
// 2's 9..17 the same, the course screen's 18..25.
enum {
    // Option widgets are 7 and 8 for player 1 and 16 and 17 for player 2. kWidgetCount has to
    // match the two players' rows plus the course rows, since versus_items indexes both tables
    // from it.
    kPlayerWidgets = 9, kOptionWidget = 7, kCourseMenu = 18, kCourseRows = 4, kCourseChoice = 22,
    kLapsWidget = 23, kCarsWidget = 24, kLevelWidget = 25, kWidgetCount = 26,
};
struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t choices, style, label;
};
constexpr WidgetRow kPlayerRows[kPlayerWidgets] = {
    {24, 88, 68, 32, 1, 0, 83},  {24, 128, 68, 32, 1, 0, 54}, {24, 168, 68, 32, 1, 0, 85},
    {24, 88, 68, 32, 1, 0, 83},  {24, 128, 68, 32, 1, 0, 101}, {24, 168, 68, 32, 1, 0, 53},
    {24, 208, 68, 32, 1, 0, 85}, {116, 88, 28, 32, 1, 0, 55}, {116, 128, 28, 32, 1, 0, 56},
};
// The last three open to the right of the menu at x 104: the laps widget level with the second
// menu row at y 104, the cars and level widgets level with the third and fourth.
constexpr WidgetRow kCourseWidgetRows[kWidgetCount - kCourseMenu] = {
    {12, 64, 68, 32, 1, 0, 84},  {12, 104, 68, 32, 1, 0, 3},   {12, 144, 68, 32, 1, 1, 13},
    {12, 184, 68, 32, 1, 0, 85}, {12, 368, 208, 32, 8, 4, 0},  {104, 104, 68, 32, 1, 5, 3},
    {104, 144, 68, 32, 1, 6, 23}, {104, 184, 68, 32, 1, 7, 6},
};

constexpr int32_t kCourseArrowsX = 206, kCourseArrowsY = 208, kCourseArrowsHalf = 94;
constexpr int32_t kSlotArrowsX = 160, kSlotArrowsY = 144, kSlotArrowsHalf = 8;
constexpr int32_t kCourseFrame = 0x10026;
constexpr int32_t kCarFrame[2] = {0x10032, 0x10036};

int32_t Position() { return entrant_cursor & 1; }
int32_t ListOf(int32_t player) { return g_state.list[player & 1] & 1; }
int32_t ListWidget(int32_t player, int32_t row) { return g_state.list_widgets[player & 1][ListOf(player)][row & 3]; }
int32_t ListRows(int32_t player) { return ListOf(player) ? 4 : 3; }
int32_t OptionWidget(int32_t player, int32_t k) { return kPlayerWidgets * (player & 1) + kOptionWidget + k; }
// The action of a row of the player's current list.
int32_t RowAction(int32_t player, int32_t row) {
    // Unused actions hold -1, which matches no row from 0 up. Row 1 gives other list in list 0 but
    // card in list 1. A row that is not found counts as leave.
    for (int32_t a = 0; a < 4; ++a)
        if (g_state.row_actions[ListOf(player)][a] == row) return a;
    return kLeave;
}
CarListEntry *Entry(int32_t player) {
    // An out-of-range slot reads entry 0 here without being corrected in the record. The screen
    // steps repair the stored value themselves.
    int32_t slot = g_state.slot[player & 1];
    if (slot < 0 || slot >= CAR_LIST_ENTRIES) slot = 0;
    return &versus_car_lists[player & 1][ListOf(player)][slot];
}
// Selection row `player` and its colour and emblem from the player's entry;
// a code outside the cars (a damaged card) takes the first car.
void TakeEntry(int32_t player) {
    const CarListEntry &e = *Entry(player);
    unpack_car_code(SelectionRows[player & 1], e.code >= 0 && e.code < kCarCodes ? e.code : 0);
    PlayerCourseChoices[player & 1][0] = e.car_class;
    PlayerCourseChoices[player & 1][1] = e.option;
}
// Works on the player's current list, as does ListWidgetsOut. Code that switches lists must
// therefore slide the old rows out before it changes the list, and start the new ones after.
void ListWidgets(int32_t player, int32_t state) {
    for (int32_t k = 0; k < ListRows(player); ++k) SetWidgetState(ListWidget(player, k), state);
}
void ListWidgetsOut(int32_t player) {
    for (int32_t k = 0; k < ListRows(player); ++k) SlideOut(ListWidget(player, k));
}
void CloseCarWindow() {
    if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
    // In state 3 DrawCarDisplay goes on drawing the car, lit by the counter, so the car stays in
    // view while the stand closes. HideCarWindow uses state 5, for which the car is not drawn.
    if (intro_item *intro = Intro()) intro->state = 3;
}
// Leaving the screen: the car and its stand go at once. The stand's fold
// draws above the leave's darkening, and the car's parts lose their colour
// table to the fade, so either would stand out bright on the darkened screen.
void HideCarWindow() {
    if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
    if (intro_item *intro = Intro()) {
        intro->state = 5;
        intro->counter = 0;
    }
}
bool CarWindowClosed() {
    const area_window *w = CarWindow();
    // A missing window counts as closed, so the wait in step 6 of the car screen cannot hang on
    // it.
    return !w || w->state >= AREA_WINDOW_CLOSED;
}

// At most nine letters of a 12-byte name, blank-padded to nine.
void PaddedName(char out[kShownLetters], const char *name) {
    // No zero byte is written: the result is exactly nine characters, and callers must pass the
    // length along. "PLAYER 2" has eight letters and gets one blank. The padding also wipes the
    // letters of a longer name shown before.
    int32_t k = 0;
    for (; k < kShownLetters && name[k] != 0; ++k) out[k] = name[k];
    for (; k < kShownLetters; ++k) out[k] = ' ';
}

// Runs one step of the car screen by job_arg: 0 and 7 choose in the list, 4 chooses the option, 9
// waits for a cancelled option to leave, 5 hands over to player 2, 6 leaves for the course screen,
// and 8 and 10 fade out to the main menu or the card dialog. versus_update_machine calls it in
// frames where the car is loaded, so buttons wait during a load.
void CarScreenStep() {
    VersusState &s = g_state;
    const int32_t p = Position();
    const int32_t list = ListOf(p);
    switch (job_arg) {
    case 0:
    case 7: {
        set_menu_guide(1, 1, 1);
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &s.slot[p], s.car_counts[p][list], 0);
        if (s.slot[p] < 0 || s.slot[p] >= CAR_LIST_ENTRIES) s.slot[p] = 0;
        const int32_t code = Entry(p)->code;
        // A new slot shows as a code that differs from the selection row, and the car is then
        // loaded afresh. Codes out of range must be passed over here: TakeEntry would replace them
        // with car 0, the two would still differ in the next frame, and the load would restart
        // without end.
        if (code >= 0 && code < kCarCodes && code != pack_car_code(SelectionRows[p])) versus_restore_car();
        for (int32_t k = 0; k < ListRows(p); ++k) SetChoice(ListWidget(p, k), kNormal);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, ListRows(p), 0);
        if (s.cursor < 0 || s.cursor >= ListRows(p)) s.cursor = 0;
        SetChoice(ListWidget(p, s.cursor), kHighlighted);
        // Buttons are ignored until the list's first widget has arrived, though the slot and row
        // cursors already move.
        if (!Shown(ListWidget(p, 0))) break;
        const bool back = Cancel();
        if (!Decide() && !back) break;
        // Cancel wins over the highlighted row, whatever it is, and leaves with its own sound.
        switch (back ? kLeave : RowAction(p, s.cursor)) {
        case kTake:
            play_se(1);
            s.car_phase = 2;
            SetChoice(ListWidget(p, 0), kChosen);
            SetWidgetState(OptionWidget(p, 0), WIDGET_START);
            SetWidgetState(OptionWidget(p, 1), WIDGET_START);
            job_arg = 4;
            break;
        case kOtherList:
            // A negative first code means that list 1 is empty, and the button does nothing.
            if (versus_car_lists[p][1][0].code < 0) break;
            play_se(1);
            // Has to come before the list changes, because it finds the widgets through the
            // current list.
            ListWidgetsOut(p);
            s.list[p] = (int16_t)(list ^ 1);
            s.slot[p] = 0;
            s.cursor = 0;
            ListWidgets(p, WIDGET_START);
            job_arg = 7;
            break;
        case kLeave:
            play_se(back ? 2 : 1);
            ListWidgetsOut(p);
            HideCarWindow();
            screen_fade = kScreenFadeFrames;
            seq_fade_to(0, kMusicFadeFrames);
            job_arg = 8;
            break;
        // The card row. Unlike leaving for the main menu, the music is not faded here.
        default:
            play_se(1);
            ListWidgetsOut(p);
            HideCarWindow();
            screen_fade = kScreenFadeFrames;
            job_arg = 10;
            break;
        }
        break;
    }
    case 4:
        switch (CarOptionStep(OptionWidget(p, 0), &SelectionRows[p][3])) {
        case kOptionDecided:
            SlideOut(OptionWidget(p, 0));
            SlideOut(OptionWidget(p, 1));
            ListWidgetsOut(p);
            // versus_restore_car sets the read pointer back to this mark. Moving it past player
            // 1's car keeps player 2's loads, and each change of car, from overwriting it.
            work_marks[0] = cd_read_ptr;   // the chosen car stays loaded
            if (p == 0) {
                // Has to be set before versus_restore_car, which finds the player through
                // entrant_cursor and would otherwise load player 1's car again.
                entrant_cursor = 1;
                s.cursor = 0;
                versus_restore_car();
                job_arg = 5;
            } else {
                CloseCarWindow();
                job_arg = 6;
            }
            break;
        case kOptionCancelled: job_arg = 9; break;
        case kOptionWaits: break;
        }
        break;
    case 9:
        if (Gone(OptionWidget(p, 0))) {
            s.car_phase = 1;
            job_arg = 0;
        }
        break;
    case 5:
        // Player 2's list once player 1's option has gone.
        if (Gone(OptionWidget(0, 0))) {
            // Phase 0 stops the option widgets from being drawn. It is set only now because they
            // were still sliding out.
            s.car_phase = 0;
            ListWidgets(1, WIDGET_START);
            job_arg = 0;
        }
        break;
    case 6:
        // Waits for option, list and car window together, so the course screen does not start over
        // parts that are still moving.
        if (Gone(OptionWidget(1, 0)) && Gone(ListWidget(1, 0)) && CarWindowClosed()) {
            reset_job_counters();
            versus_course_setup();
            enter_job(kJobCourse);
        }
        break;
    case 8:
    case 10:
        --screen_fade;
        set_model_clut(-1);
        LeaveFade();
        if (screen_fade > 0) break;
        if (job_arg == 8) {
            seq_silence();
            enter_job(kJobMainMenu);
        } else {
            card_dialog_kind = kCardCallerOtherPlayer;
            next_job = kJobMachine;
            enter_job(kJobCardDialog);
        }
        break;
    default: break;
    }
}

void DrawCarDisplay(car_record &car) {
    intro_item *intro = Intro();
    if (area_window *w = CarWindow()) w->start = 1;
    // In states 0, 5 and 7 neither grid nor car is drawn. versus_restore_car sets state 0, which
    // hides the car while the next one loads over it.
    if (intro && intro->state != 0 && intro->state != 5 && intro->state != 7) {
        // State 2 gives full light. Otherwise it follows the counter: 15 of 30 steps gives 128,
        // and the cap holds it at 256 if the counter runs past 30.
        int32_t light = intro->state == 2 ? kLightFull : intro->counter * kLightFull / kIntroSteps;
        if (light > kLightFull) light = kLightFull;
        draw_spec_grid(0);
        car_update_pose(&car);
        draw_car_lit(&car, light);
    }
    update_area_window(0);
    update_intro_item(0);
}

// Steps a word of the course screen with left and right over count values
// from `lowest`.
void StepValue(int32_t kind, void *value, int32_t count, int32_t lowest) {
    menu_cursor_input(CURSOR_HORIZONTAL, kind, value, count, lowest);
}

// Steps by job_arg: 0 is the menu with the course choice, 4 the laps, 5 the computer cars and
// their level, 8 the way back to the car screen. Step 3, the way to the race, is not handled here:
// versus_update_course sends it to CourseLeave.
void CourseScreenStep() {
    VersusState &s = g_state;
    switch (job_arg) {
    case 0: {
        set_menu_guide(1, 1, 1);
        const int16_t before = SelectedCourseChoice;
        StepValue(CURSOR_HALF, &SelectedCourseChoice, s.course_count, 0);
        if (SelectedCourseChoice != before) CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
        if (widget *w = Widget(kCourseChoice)) {
            // There can be sixteen choices but the widget has eight marks, so the second eight
            // fall on the same marks: choice 11 lights mark 3.
            const int32_t chosen = SelectedCourseChoice & (kCourses - 1);
            for (int32_t c = 0; c < kCourses; ++c) w->choices[c] = (uint8_t)(c == chosen ? kHighlighted : kNormal);
            w->label = (uint8_t)chosen;
        }
        for (int32_t k = 0; k < kCourseRows; ++k) SetChoice(kCourseMenu + k, kNormal);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, kCourseRows, 0);
        if (s.cursor < 0 || s.cursor >= kCourseRows) s.cursor = 0;
        SetChoice(kCourseMenu + s.cursor, kHighlighted);
        if (!Shown(kCourseMenu)) break;
        // Row 3 is the leave row, so deciding on it does the same as Cancel and differs only in
        // the sound.
        const bool back = Cancel() || (Decide() && s.cursor == 3);
        if (back) {
            play_se(Cancel() ? 2 : 1);
            set_model_clut(-1);
            for (int32_t n = kCourseMenu; n <= kCourseChoice; ++n) SlideOut(n);
            job_arg = 8;
            break;
        }
        if (!Decide()) break;
        play_se(1);
        if (s.cursor == 0) {
            for (int32_t k = 0; k < kCourseRows; ++k) SetChoice(kCourseMenu + k, kChosen);
            const int32_t level = computer_level & 3;
            for (int32_t r = 2; r < 4; ++r) {
                // The computer entrants in rows 2 and 3 take their first two fields from players 1
                // and 2 and the third from the level: level 2 gives 6. Both rows are filled even
                // when fewer computer cars will race.
                SelectionRows[r][0] = SelectionRows[r - 2][0];
                SelectionRows[r][1] = SelectionRows[r - 2][1];
                SelectionRows[r][2] = s.computer_cars[level];
            }
            reset_job_counters();
            screen_fade = kScreenFadeFrames;
            work_marks[0] = cd_read_ptr;
            seq_fade_to(0, kMusicFadeFrames);
            set_menu_guide(0, 1, 1);
            job_arg = 3;
        } else if (s.cursor == 1) {
            SetWidgetState(kLapsWidget, WIDGET_START);
            job_arg = 4;
        } else {
            SetWidgetState(kCarsWidget, WIDGET_START);
            SetWidgetState(kLevelWidget, WIDGET_START);
            s.sub_cursor = 0;
            job_arg = 5;
        }
        break;
    }
    case 4:
        StepValue(CURSOR_WORD, &NumLaps, 10, 2);
        // A value out of range falls back to 3, the number job_vs_car_info sets, and not to the
        // nearest limit.
        if (NumLaps < 2 || NumLaps > 9) NumLaps = 3;
        if (Shown(kLapsWidget) && Decide()) {
            play_se(1);
            SetChoice(kLapsWidget, kChosen);
            SlideOut(kLapsWidget);
            job_arg = 0;
        }
        break;
    case 5:
        menu_cursor_input(0, CURSOR_WORD, &s.sub_cursor, 2, 0);
        if (s.sub_cursor == 0) {
            StepValue(CURSOR_HALF, &NumCars, 5, 2);
        } else {
            StepValue(CURSOR_WORD, &computer_level, 4, 0);
        }
        // Both values are checked whichever row is active, so the level is a valid index when the
        // menu uses it. The car number includes the two players, so 2 means no computer cars.
        if (NumCars < 2 || NumCars > 4) NumCars = 2;
        if (computer_level < 0 || computer_level > 3) computer_level = 0;
        SetChoice(kCarsWidget, s.sub_cursor == 0 ? kHighlighted : kNormal);
        SetChoice(kLevelWidget, s.sub_cursor == 1 ? kHighlighted : kNormal);
        if (Shown(kCarsWidget) && Decide()) {
            play_se(1);
            SlideOut(kCarsWidget);
            SlideOut(kLevelWidget);
            job_arg = 0;
        }
        break;
    case 8:
        if (Gone(kCourseMenu)) {
            // Starts again with player 1, so both players choose their cars anew.
            versus_items(0);
            enter_job(kJobMachine);
        }
        break;
    default: break;
    }
}

// To the race: the fade while the computer cars load, then the hub.
void CourseLeave() {
    draw_course_marker();
    if (screen_fade > 0) --screen_fade;
    LeaveFade();
    bool loaded = true;
    if (NumCars > 2) {
        GameModeType = 3;
        // Computer cars are loaded from entrant 2 on: four cars in all load two, three load one.
        // Until the load reports 1 it is called again in each frame.
        loaded = load_car(2, NumCars - 2) == 1;
        if (loaded) work_marks[0] = cd_read_ptr;
    } else {
        GameModeType = 2;
    }
    // The race waits for both the fade and the load. With two cars nothing is loaded and the fade
    // alone decides.
    if (screen_fade <= 0 && loaded) {
        seq_silence();
        g_state.places = 0xFFFFFFFFu;
        load_script = 0;
        enter_job(kJobHub);
    }
}

} // namespace

// Entry into the mode: clears the win tally, fills the car lists, sets the course defaults and
// names, then hands over to the car screen. The car lists have to be filled before versus_items,
// which counts them and takes player 1's first entry.
extern "C" void job_vs_car_info(void) {
    VersusState &s = g_state;
    SetDispMask(0);
    clear_screen_state();
    entrant_cursor = 0;
    for (int32_t p = 0; p < 2; ++p) {
        s.list[p] = 0;
        s.slot[p] = 0;
        s.wins[p] = 0;
    }
    memcpy(versus_car_lists[0][0], selection_car_table[0], sizeof versus_car_lists[0][0]);
    memcpy(versus_car_lists[0][1], selection_car_table[1], sizeof versus_car_lists[0][1]);
    memcpy(versus_car_lists[1][0], selection_car_table[0], sizeof versus_car_lists[1][0]);
    memcpy(versus_car_lists[1][1], selection_car_table[0], sizeof versus_car_lists[1][1]);
    SelectedCourseChoice = 0;
    CourseIndex = 0;
    NumLaps = 3;
    NumCars = 2;
    const uint32_t progress = player_entry.courses_reached;
    // The bit is tested first, because a word with it set is also above 15. A progress of 0x100
    // gives sixteen choices, 20 gives eight and 15 gives four.
    s.course_count = (progress & kAllCoursesBit) ? 2 * kCourses : progress > kEightCoursesAbove ? kCourses : 4;
    memset(name_slots[0], 0, kNameBytes);
    memcpy(name_slots[0], player_entry.name, kNameBytes - 1);
    memset(name_slots[1], 0, kNameBytes);
    memcpy(name_slots[1], s.second_name, kNameBytes - 1);
    setup_screen_env(0, 0, 0, 2);
    versus_items(0);
    const int32_t first = versus_car_lists[0][0][0].code;
    unpack_car_code(SelectionRows[0], first >= 0 && first < kCarCodes ? first : 0);
    // Player 2 starts with player 1's row, so the row holds a valid car before it is player 2's
    // turn.
    memcpy(SelectionRows[1], SelectionRows[0], sizeof SelectionRows[1]);
    seq_start(0);
    dbg_printf("job_vs_car_info0\n");
    set_menu_guide(0, 1, 1);
    enter_job(kJobMachine);
}

// Builds the car screen for one player, on entry to the mode and on the way back from the course
// screen or the results. It keeps the chosen list and slot where they are still valid and does not
// touch the wins.
extern "C" void versus_items(int32_t position) {
    VersusState &s = g_state;
    const int32_t p = position & 1;
    entrant_cursor = (int16_t)p;
    ModeFrame = 0;
    // The car's loader starts afresh: the course screen's track ring (left
    // with Cross) or the results' data leave the shared loader step at
    // their end, where the car's load would never finish and the car
    // screen never take a button.
    reset_job_counters();
    s.cursor = 0;
    s.row_count = 3;
    s.car_phase = 0;
    init_memory_pools();
    // Car changes on this screen rewind the read pointer to this mark, so it must be set before
    // the first of them.
    work_marks[0] = cd_read_ptr;
    for (int32_t n = 0; n < kWidgetCount; ++n) {
        // The remainder gives both players the same rows: widget 16 takes row 7, player 2's first
        // option widget.
        const WidgetRow &w = n < kCourseMenu ? kPlayerRows[n % kPlayerWidgets] : kCourseWidgetRows[n - kCourseMenu];
        init_widget(n, w.x, w.y, w.w, w.h, WIDGET_CLOSED, 0, w.choices, w.style, w.label);
    }
    setup_draw_context(5);
    init_report_window();
    for (int32_t i = 0; i < 2; ++i) {
        car_record &car = player_cars[i];
        reset_car_record(&car);
        car.yaw = kCarYaw;
        car.y = kCarY;
        car.z = kCarZ;
    }
    view_record.position.x = -16;
    view_record.position.y = -248;
    view_record.position.z = -96;
    view_record.position.pitch = 120;
    view_record.position.yaw = 0;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t l = 0; l < 2; ++l) s.car_counts[i][l] = (int16_t)count_slots(versus_car_lists[i][l]);
    // The lists may have changed since the list and slot were chosen. An emptied list 1 falls back
    // to list 0, and only then is the slot checked, against the count of the list that is now
    // current.
    if (s.car_counts[p][1] == 0) s.list[p] = 0;
    if (s.slot[p] < 0 || s.slot[p] >= s.car_counts[p][ListOf(p)]) s.slot[p] = 0;
    TakeEntry(p);
    ListWidgets(p, WIDGET_START);
}

// Makes the current entry the selection and starts its load over the previous car's data. The
// player is taken from entrant_cursor, so that must be set first.
extern "C" void versus_restore_car(void) {
    const int32_t p = Position();
    TakeEntry(p);
    reset_job_counters();
    cd_read_ptr = work_marks[0];
    if (intro_item *intro = Intro()) intro->state = 0;
}

extern "C" void versus_update_machine(void) {
    const int32_t p = Position();
    ++ModeFrame;
    car_record &car = player_cars[p];
    // A full turn is 4096 units, so at 8 a frame the car goes round in 512 frames, and the mask
    // wraps it without a jump.
    car.yaw = (car.yaw + kCarTurn) & 0xFFF;
    setup_course_camera(kCarCameraRow);
    setup_viewport(kShowView);
    if (load_car(p, 1)) {
        set_car_dimensions(&car);
        CarScreenStep();
    }
    // Read again because CarScreenStep may just have moved on to player 2. The player read at the
    // top would show the wrong car for a frame.
    const int32_t q = Position();   // player 2 once player 1 has chosen
    DrawCarDisplay(player_cars[q]);
    // Player 1's list and option leave before player 2's list comes.
    const int32_t shown = job_arg == 5 ? 0 : q;
    for (int32_t k = 0; k < ListRows(shown); ++k) draw_widget(ListWidget(shown, k));
    // The option is drawn while it is open and also while it slides out after a cancel, as step 9
    // waits for it to be gone.
    if (g_state.car_phase == 2 || job_arg == 9) {
        draw_widget(OptionWidget(shown, 0));
        draw_widget(OptionWidget(shown, 1));
    }
    draw_select_arrows(kSlotArrowsX, kSlotArrowsY, kSlotArrowsHalf, 0, g_state.slot[q], 0,
                       g_state.car_counts[q][ListOf(q)]);
    update_ui_frame(kCarFrame[ListOf(q)]);
}

extern "C" void versus_course_setup(void) {
    VersusState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.cursor = 0;
    s.row_count = 4;
    // The remainders 0..3 put the first computer car in 10..13 and the second in 12..15.
    PlayerCourseChoices[2][0] = (int16_t)((psx_rand() & 3) + 10);
    PlayerCourseChoices[3][0] = (int16_t)((psx_rand() & 3) + 12);
    CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
    reset_job_counters();
    view_record.position.x = 0;
    view_record.position.y = -416;
    view_record.position.z = 512;
    view_record.position.pitch = 0;
    view_record.position.yaw = 0;
    cpu_cars[0].quarter_x = cpu_cars[0].quarter_y = cpu_cars[0].quarter_z = 0;
    entrant_cursor = 0;
    // Both players' cars lie before this mark.
    work_marks[0] = cd_read_ptr;
    for (int32_t n = kCourseMenu; n <= kCourseChoice; ++n) SetWidgetState(n, WIDGET_START);
    set_menu_guide(0, 1, 1);
}

// The menu takes input only in frames where load_track_ring reports 1. Step 3 goes round that
// load, since by then the loader is needed for the computer cars. The drawing is done either way.
extern "C" void versus_update_course(void) {
    ++ModeFrame;
    ++ScreenFrame;
    if (job_arg == 3)
        CourseLeave();
    else if (load_track_ring() == 1)
        CourseScreenStep();
    const int32_t choice = SelectedCourseChoice;
    draw_course_info(choice, 1);
    for (int32_t n = kCourseMenu; n <= kCourseChoice; ++n) draw_widget(n);
    if (job_arg == 4) draw_widget(kLapsWidget);
    if (job_arg == 5) {
        draw_widget(kCarsWidget);
        draw_widget(kLevelWidget);
    }
    if (Shown(kCourseMenu))
        draw_select_arrows(kCourseArrowsX, kCourseArrowsY, kCourseArrowsHalf, 0, choice, 0, g_state.course_count + 1);
    update_ui_frame(kCourseFrame);
}

extern "C" void versus_enter_race(void) {
    sound_all_off();
    race_init_with_next_job();
    enter_job(kJobRace);
    // The returned cursor has to be stored, or the next primitive would be written over the fade.
    prim_cursor = (uint8_t *)add_screen_fade(&cur_frame->ot[0][0], 255, FADE_DARKEN);
}

// ---- results ----

namespace {

constexpr int32_t kRowsPerPage = 11;
constexpr int32_t kLeftRows = 11;             // rows 11..21: the page of a race that was left
constexpr int32_t kMenuRows = 33;
// The three menu choices are rows 38..40, and the menu takes input once enough letters of row 39
// have appeared.
constexpr int32_t kMenuFirst = 38, kMenuWaitRow = 39;
constexpr int32_t kMaxWins = 99;
constexpr int32_t kWinnerRow = 4, kWinnerNumberAt = 8;
constexpr int32_t kWonRow = 5, kWonNameAt = 1, kWonAt = 10;
constexpr int32_t kCountRows = 7, kCountNameAt = 5, kWinAt = 14, kCountAt = 18;
constexpr int32_t kLettersBeforeGuide = 16, kLettersBeforeMenu = 16;

void PutName(int32_t n, int32_t at, int32_t player) {
    char name[kShownLetters];
    PaddedName(name, name_slots[player & 1]);
    PutText(n, at, name, kShownLetters);
}

// Fills in the parts of the page that depend on the result. The columns join up: in the win rows
// the nine name letters take 5..13, the four of "WIN " 14..17 and the two digits 18 and 19. A
// longer name would run into the text after it.
void WinnerRows() {
    const VersusState &s = g_state;
    const int32_t winner = s.winner & 1, loser = s.loser & 1;
    const char number = (char)('1' + winner);
    PutText(kWinnerRow, kWinnerNumberAt, &number, 1);
    PutName(kWonRow, kWonNameAt, winner);
    PutText(kWonRow, kWonAt, s.won_text, (int32_t)strnlen(s.won_text, sizeof s.won_text));
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t row = kCountRows + k, player = k == 0 ? winner : loser;
        PutName(row, kCountNameAt, player);
        PutText(row, kWinAt, s.win_text, (int32_t)strnlen(s.win_text, sizeof s.win_text));
        // Two characters without a zero byte, enough because versus_race_rows holds the wins to
        // 0..99.
        char count[2];
        fmt_number(count, s.wins[player], 1);
        PutText(row, kCountAt, count, 2);
    }
}

} // namespace

// Prepares the three pages, result, race left and menu, and counts the win. It must run once per
// race, since each call for a finished race adds a win.
extern "C" void versus_race_rows(void) {
    VersusState &s = g_state;
    // The line buffer is taken from the load area, and the pointer moves past it so that later
    // loads do not overwrite it.
    cd_read_ptr += init_msg_lines(cd_read_ptr);
    s.cursor = 0;
    s.row_count = 3;
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(n, n, 0, 0, s.rows_first[n]);
    for (int32_t n = kLeftRows; n < kLeftRows + kRowsPerPage; ++n) set_message_line(n, n - kLeftRows, 0, 0, -1);
    for (int32_t n = 0; n < kRowsPerPage; ++n) set_message_line(kMenuRows + n, n, 2, 0, s.rows_menu[n]);
    // After a race that was left, winner, loser and wins stay as they were.
    s.left = TotalRaceTime < 0 ? 1 : 0;
    if (!s.left) {
        // Places 0x00000001 give first 1 and second 0, so player 2 wins. Equal places go to player
        // 1.
        const int16_t first = (int16_t)(s.places & 0xFFFF), second = (int16_t)(s.places >> 16);
        s.winner = second < first ? 1 : 0;
        s.loser = (int16_t)(1 - s.winner);
        // A damaged tally becomes 99 and the next line then leaves it there, so a count that has
        // reached 99 stays at 99.
        if (s.wins[s.winner] < 0 || s.wins[s.winner] > kMaxWins) s.wins[s.winner] = kMaxWins;
        if (s.wins[s.winner] <= kMaxWins - 1) ++s.wins[s.winner];
    }
    ModeFrame = 0;
    set_menu_guide(0, 1, 0);
}

// Steps by job_arg: 0 shows the result or the race-left page, 3 the menu, 4 fades to the hub for
// another race, 5 and then 8 load and return to the car choice, and 6 fades to the main menu.
extern "C" void versus_update_result(void) {
    VersusState &s = g_state;
    ++ModeFrame;
    draw_result_title(ModeFrame);
    switch (job_arg) {
    case 0:
        if (s.left) {
            // The race-left page needs no button: the menu follows by itself once its first row
            // has moved past state 1.
            if (RowState(kLeftRows) > 1) job_arg = 3;
            Animate(kLeftRows, kLeftRows + kRowsPerPage - 1);
            break;
        }
        // Written again in each frame, before the rows are animated.
        WinnerRows();
        if (RowLetters(3) > kLettersBeforeGuide) {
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
                set_menu_guide(0, 1, 0);
            }
        }
        Animate(kMenuRows, kMenuRows + kRowsPerPage - 1);
        break;
    case 4:
        ResultFade(1);
        if (screen_fade <= 0) {
            load_script = 0;
            s.places = 0xFFFFFFFFu;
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
        if (load_results() == 1) {
            seq_start(0);
            // Goes straight to the car screen and not through job_vs_car_info, which would clear
            // the wins and the lists.
            versus_items(0);
            enter_job(kJobMachine);
        }
        break;
    default: break;
    }
    const int32_t a = RowState(0), b = RowState(kLeftRows);
    // Rows 0 and 11 stand for their pages. Only one of the two pages is animated after a race, so
    // either one brings up the backdrop.
    if ((a >= 3 && a <= 7) || (b >= 3 && b <= 7)) draw_result_backdrop();
}

extern "C" int32_t versus_wins(int32_t player) { return g_state.wins[player & 1]; }
extern "C" int32_t versus_winner(void) { return g_state.winner; }
