// The serial link module: the link battle's car and course choice, its session
// and frame exchange, race frame and results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
//
// Before a race each console lets its local players (one, or two when a
// second player entered in the lobby) choose their cars in turn and then the
// course, while the game core's link state machine keeps the two consoles in
// touch through the control lines; the course screen waits until the other
// console has confirmed too and hands over to the link session job (1.41).
#include "game/modes/serial_link/serial_link.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/modes/serial_link/serial_link_race.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course_sections.h"
#include "game/race/link_battle.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/course_map.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"

using namespace mode_menu;

SerialLinkRace serial_link_race = {{-1, -1, -1, -1}, {0, 1, 2, 3}, {0, 0, 0, 0}, 0, {}};

namespace {

constexpr int32_t kNameBytes = 12;
constexpr int32_t kPlayers = 2;              // local players of one console
constexpr int32_t kPages = 2;                // car lists a local player pages between
constexpr int32_t kGroupEnd = -1;            // ends a widget group and an action table

// Item actions of a car page, by the item index that carries them.
enum { kActConfirm = 0, kActOtherPage = 1, kActBack = 2, kActCard = 3, kActions = 4 };

// The module's mutable static data.
struct SerialLinkState {
    char names[4][kNameBytes];              // the name table, by position
    int8_t page_widgets[kPlayers][kPages][5];   // the items' widgets, by local player and page
    int8_t transmission_widgets[kPlayers][3];
    int8_t item_actions[kPages][kActions];  // the item of each action (-1: none on the page)
    int16_t item_counts[kPages];
    int16_t page[kPlayers];                 // the page each local player sees, 0 or 1
    int16_t slot[kPlayers];                 // the entry chosen in it
    int16_t counts[kPlayers][kPages];       // filled entries of each page
    int16_t item_cursor;                    // the highlighted item
    int16_t choice_stage;                   // 0 before the car shows, 1 car shown, 2 transmission open
    int16_t course_count;
};

SerialLinkState g_state = {
    {"PLAYER 1", "PLAYER 2", "PLAYER 3", "PLAYER 4"},
    {{{0, 1, 2, -1, -1}, {3, 4, 5, 6, -1}}, {{9, 10, 11, -1, -1}, {12, 13, 14, 15, -1}}},
    {{7, 8, -1}, {16, 17, -1}},
    {{0, 1, 2, -1}, {0, 2, 3, 1}},
    {3, 4},
    {0, 0},
    {0, 0},
    {{0, 0}, {0, 0}},
    0,
    0,
    8,
};

// The records of the choice and of the race, the race session with its
// receive ring and the exchange words that the game core's per-car input
// shares with the session.
const SnapshotRegion kRegions[] = {
    {&g_state, sizeof g_state},
    {&serial_link_race, sizeof serial_link_race},
    {&link_session, sizeof link_session},
    {link_out_controls, sizeof link_out_controls},
    {link_own_controls, sizeof link_own_controls},
    {link_peer_controls, sizeof link_peer_controls},
};
const SnapshotTable kTable = {kRegions, sizeof kRegions / sizeof kRegions[0]};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobCar = 0x013C;          // 1.60
constexpr uint16_t kJobCourse = 0x013D;       // 1.61
constexpr uint16_t kJobCardDialog = 0x0147;   // 1.71
constexpr uint16_t kCardCallerOtherPlayer = 2;

constexpr int32_t kCourses = 8;
constexpr int32_t kCarCodes = 640;            // 4 groups x 160
constexpr int32_t kFewestLaps = 2, kMostLaps = 9;
constexpr int32_t kFirstLaps = 3;
constexpr int32_t kStartPositionSide0 = 2;    // side 0's players are positions 2 and 3

constexpr int32_t kEdgeConfirm = 0, kEdgeBack = 1;
constexpr int32_t kShowView = 6;              // the menus' car view
constexpr int32_t kCarCameraRow = 1;
constexpr int32_t kCarYaw = 2048, kCarY = 10, kCarZ = 308, kCarTurn = 8;
constexpr int32_t kLightFull = 256;
constexpr int32_t kIntroSteps = 30;           // the car's fade-in steps
constexpr int32_t kCarContext = 5;            // the showroom's model-draw detail

// The car display item (intro item 0) and area window 0 by state.
enum { kIntroStart = 0, kIntroComing = 1, kIntroShown = 2, kIntroGoing = 3, kIntroGone = 5, kIntroFadeOut = 6,
       kIntroWaiting = 7 };

// The widgets (x, y, w, h, choices, style, label): player 1's items 0..6 and
// transmission 7, 8; player 2's 9..17 the same; the course screen's menu
// 18..20, the course row 21, the laps 23 and the waiting box 24.
enum {
    kPlayerWidgets = 9, kCourseMenu = 18, kCourseItems = 3, kCourseRow = 21, kCourseLast = 22, kLapsWidget = 23,
    kWaitWidget = 24,
};
struct WidgetRow {
    int16_t n, x, y, w, h;
    uint8_t choices, style;
    int16_t label;                            // -1: the course choice
};
constexpr WidgetRow kPlayerRows[kPlayerWidgets] = {
    {0, 24, 88, 68, 32, 1, 0, 83},  {1, 24, 128, 68, 32, 1, 0, 54}, {2, 24, 168, 68, 32, 1, 0, 85},
    {3, 24, 88, 68, 32, 1, 0, 83},  {4, 24, 128, 68, 32, 1, 0, 101}, {5, 24, 168, 68, 32, 1, 0, 53},
    {6, 24, 208, 68, 32, 1, 0, 85}, {7, 116, 88, 28, 32, 1, 0, 55},  {8, 116, 128, 28, 32, 1, 0, 56},
};
constexpr WidgetRow kCourseRows[] = {
    {18, 12, 64, 68, 32, 1, 0, 84},   {19, 12, 104, 68, 32, 1, 0, 3},    {20, 12, 144, 68, 32, 1, 0, 85},
    {21, 12, 368, 208, 32, 8, 4, -1}, {23, 104, 104, 68, 32, 1, 5, 3},   {24, 104, 64, 68, 32, 0, 126, 0},
};

constexpr int32_t kCourseArrowsX = 206, kCourseArrowsY = 208, kCourseArrowsHalf = 94;
constexpr int32_t kCourseFrame = 0x10026;
constexpr int32_t kCarFrame[kPages] = {0x10032, 0x10036};

// A widget on screen or coming in leaves (phase 3, or 7 with the confirm
// effect); one not yet drawn stays where it is.
void Leave(int32_t n, int32_t phase = WIDGET_CLOSING) {
    const int32_t s = WidgetState(n);
    if (s == WIDGET_OPENING || s == WIDGET_OPEN) SetWidgetState(n, phase);
}

intro_item *CarDisplay() { return Intro(); }
int32_t CarDisplayState() {
    const intro_item *i = CarDisplay();
    return i ? (int32_t)i->state : (int32_t)kIntroGone;
}
void SetCarDisplay(int32_t state) {
    if (intro_item *i = CarDisplay()) {
        i->state = (int8_t)state;
        i->counter = 0;
    }
}

// The position being chosen (0..3) and its local player (0 or 1).
int32_t Position() { return entrant_cursor & 3; }
int32_t Local() { return entrant_cursor & 1; }
// Where this console's players start: side 1 at 0, side 0 at 2 (a console
// without a side counts as side 1, as the link state machine counts it).
int32_t FirstPosition() { return link_side == 0 ? kStartPositionSide0 : 0; }

const pad_record &Pad(int32_t p) { return pad_records[p & 1]; }
bool Confirm(int32_t p) { return Pad(p).edges[kEdgeConfirm] != 0; }
bool Back(int32_t p) { return Pad(p).edges[kEdgeBack] != 0; }
int32_t PadFlag(int32_t p) { return (p & 1) ? CURSOR_PAD1 : 0; }

int32_t PageOf(int32_t p) { return g_state.page[p & 1] & 1; }
int32_t PageWidget(int32_t p, int32_t page, int32_t k) { return g_state.page_widgets[p & 1][page & 1][k]; }
int32_t Items(int32_t p) { return g_state.item_counts[PageOf(p)]; }
int32_t TransmissionWidget(int32_t p, int32_t k) { return g_state.transmission_widgets[p & 1][k & 1]; }
int32_t Count(int32_t p, int32_t page) { return g_state.counts[p & 1][page & 1]; }

// The action on item `item` of the player's page (back when none names it).
int32_t ItemAction(int32_t p, int32_t item) {
    for (int32_t a = 0; a < kActions; ++a)
        if (g_state.item_actions[PageOf(p)][a] == item) return a;
    return kActBack;
}

void PageWidgets(int32_t p, int32_t page, int32_t state) {
    for (int32_t k = 0; PageWidget(p, page, k) != kGroupEnd; ++k) SetWidgetState(PageWidget(p, page, k), state);
}
void PageWidgetsLeave(int32_t p, int32_t page) {
    for (int32_t k = 0; PageWidget(p, page, k) != kGroupEnd; ++k) Leave(PageWidget(p, page, k));
}
void DrawPage(int32_t p, int32_t page) {
    for (int32_t k = 0; PageWidget(p, page, k) != kGroupEnd; ++k) draw_widget(PageWidget(p, page, k));
}
void AllWidgetsLeave() {
    for (int32_t n = 0; n < 2 * kPlayerWidgets; ++n) Leave(n);
}

// The chosen entry of local player p; a slot outside the list takes the
// first entry.
const CarListEntry &Entry(int32_t p) {
    int32_t slot = g_state.slot[p & 1];
    if (slot < 0 || slot >= CAR_LIST_ENTRIES) slot = 0;
    return link_car_lists[p & 1][PageOf(p)][slot];
}
bool CarCode(int32_t code) { return code >= 0 && code < kCarCodes; }

// The position's selection row and colour words from its chosen entry: the
// entry's second option byte first, each widened with its sign. A code
// outside the cars (an empty page) takes the first car.
void TakeEntry(int32_t position) {
    const CarListEntry &e = Entry(position);
    unpack_car_code(SelectionRows[position & 3], CarCode(e.code) ? e.code : 0);
    PlayerCourseChoices[position & 3][0] = (int16_t)(int8_t)e.car_class;
    PlayerCourseChoices[position & 3][1] = (int16_t)(int8_t)e.option;
}

// At most eleven characters of a 12-byte name that need not end inside its
// field, the rest of the slot zeroed.
void SetName(char slot[kNameBytes], const char *name) {
    int32_t k = 0;
    for (; k < kNameBytes - 1 && name[k] != 0; ++k) slot[k] = name[k];
    for (; k < kNameBytes; ++k) slot[k] = 0;
}

void DrawMenuFrame(int32_t player_number, int32_t flags) {
    menu_frame_state.page = (uint8_t)player_number;
    update_ui_frame(flags);
}

// ---- car choice ----

// Sub-states 0 and 7: the slot and item cursors, then the chosen item.
void CarChoice() {
    SerialLinkState &s = g_state;
    const int32_t p = Local(), page = PageOf(p);
    set_menu_guide(1, 1, 1);
    if (Count(p, page) > 0) {
        menu_cursor_input(CURSOR_HORIZONTAL | PadFlag(p), CURSOR_HALF, &s.slot[p], Count(p, page), 0);
        if (s.slot[p] < 0 || s.slot[p] >= Count(p, page)) s.slot[p] = 0;
        const int32_t code = Entry(p).code;
        if (CarCode(code) && code != pack_car_code(SelectionRows[Position()])) serial_link_restore_car();
    }
    for (int32_t k = 0; k < Items(p); ++k) SetChoice(PageWidget(p, page, k), kNormal);
    menu_cursor_input(PadFlag(p), CURSOR_HALF, &s.item_cursor, Items(p), 0);
    if (s.item_cursor < 0 || s.item_cursor >= Items(p)) s.item_cursor = 0;
    SetChoice(PageWidget(p, page, s.item_cursor), kHighlighted);

    const area_window *window = CarWindow();
    if (!Shown(PageWidget(p, page, s.item_cursor)) || !window || window->state != AREA_WINDOW_OPEN) return;
    int32_t action;
    if (Confirm(p)) {
        play_se(1);
        SetChoice(PageWidget(p, page, s.item_cursor), kChosen);
        action = ItemAction(p, s.item_cursor);
    } else if (Back(p)) {
        play_se(2);
        action = kActBack;
    } else {
        return;
    }
    switch (action) {
    case kActConfirm:
        s.choice_stage = 2;
        job_arg = 4;
        break;
    case kActOtherPage:
        if (Count(p, page ^ 1) == 0) break;   // nothing to page to
        s.slot[p] = 0;
        s.item_cursor = 0;
        PageWidgetsLeave(p, page);
        PageWidgets(p, page ^ 1, WIDGET_START);
        s.page[p] = (int16_t)(page ^ 1);
        job_arg = 7;
        break;
    default: // back, or the memory card: everything leaves and the screen fades
        AllWidgetsLeave();
        SetCarDisplay(kIntroGoing);
        if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
        screen_fade = kScreenFadeFrames;
        if (action == kActCard) {
            job_arg = 10;
        } else {
            seq_fade_to(0, kMusicFadeFrames);
            job_arg = 8;
        }
        break;
    }
}

// Sub-state 4: the transmission of the chosen car.
void TransmissionChoice() {
    const int32_t p = Local(), position = Position();
    const int32_t t0 = TransmissionWidget(p, 0), t1 = TransmissionWidget(p, 1);
    if (!Shown(t0)) return;
    uint8_t &option = SelectionRows[position][3];
    if (option > 1) option = 0;
    menu_cursor_input(PadFlag(p), CURSOR_BYTE, &option, 2, 0);
    if (option > 1) option = 1;
    SetChoice(t0, option == 0 ? kHighlighted : kNormal);
    SetChoice(t1, option == 1 ? kHighlighted : kNormal);
    if (Confirm(p)) {
        play_se(1);
        SetChoice(option == 0 ? t0 : t1, kChosen);
        Leave(t0);
        Leave(t1);
        PageWidgetsLeave(p, PageOf(p));
        // A second player entered on this console chooses next.
        if ((position & 1) == 0 && LinkEntryState[position + 1] == LINK_ENTRY_ACCEPTED) {
            entrant_cursor = (int16_t)(position + 1);
            job_arg = 3;
            serial_link_restore_car();
        } else {
            AllWidgetsLeave();
            SetCarDisplay(kIntroGoing);
            if (area_window *w = CarWindow()) w->state = AREA_WINDOW_SINK;
            job_arg = 5;
        }
    } else if (Back(p)) {
        play_se(2);
        Leave(t0);
        Leave(t1);
        job_arg = 6;
    }
}

// The fade of a screen that leaves for the main menu or the card dialog.
void CarLeave() {
    set_model_clut(-1);
    set_menu_guide(0, 1, 1);
    --screen_fade;
    LeaveFade();
    if (screen_fade > 0) return;
    if (job_arg == 8) {
        seq_silence();
        enter_job(kJobMainMenu);
    } else {
        card_dialog_kind = kCardCallerOtherPlayer;
        enter_job(kJobCardDialog);
    }
}

void CarScreenStep() {
    SerialLinkState &s = g_state;
    switch (job_arg) {
    case 0: CarChoice(); break;
    case 7: {
        const int32_t p = Local();
        const int32_t left = PageWidget(p, PageOf(p) ^ 1, 0);
        CarChoice();
        if (job_arg == 7 && Gone(left)) job_arg = 0;
        break;
    }
    case 4: TransmissionChoice(); break;
    case 3:
        // The second player's items come once the first player's have gone.
        if (Gone(TransmissionWidget(0, 0))) {
            s.choice_stage = 1;
            job_arg = 0;
        }
        break;
    case 6:
        if (Gone(TransmissionWidget(Local(), 0))) {
            SetWidgetState(TransmissionWidget(Local(), 0), WIDGET_START);
            SetWidgetState(TransmissionWidget(Local(), 1), WIDGET_START);
            s.choice_stage = 1;
            job_arg = 0;
        }
        break;
    case 5:
        set_menu_guide(0, 1, 1);
        if (Gone(TransmissionWidget(Local(), 0)) && CarDisplayState() == kIntroGone) {
            reset_job_counters();
            serial_link_course_init();
            enter_job(kJobCourse);
        }
        break;
    case 8:
    case 10: CarLeave(); break;
    default: break;
    }
}

void DrawCarScreen() {
    const SerialLinkState &s = g_state;
    const int32_t position = Position();
    // Sub-state 3: the first player's widgets leave while the second's wait.
    const int32_t p = job_arg == 3 ? (position - 1) & 1 : Local();
    const int32_t page = job_arg == 7 ? PageOf(p) ^ 1 : PageOf(p);
    DrawPage(p, page);
    if (s.choice_stage == 2) {
        draw_widget(TransmissionWidget(p, 0));
        draw_widget(TransmissionWidget(p, 1));
    }
    const intro_item *display = CarDisplay();
    const int32_t state = CarDisplayState();
    if (display && (state == kIntroComing || state == kIntroShown)) {
        car_record &car = player_cars[Local()];
        int32_t light = kLightFull;
        if (state == kIntroComing) light = display->counter * kLightFull / kIntroSteps;
        if (light > kLightFull) light = kLightFull;
        draw_spec_grid(position);
        car_update_pose(&car);
        draw_car_lit(&car, light);
    }
    update_area_window(0);
    update_intro_item(0);
    DrawMenuFrame(position + 1, kCarFrame[PageOf(Local())]);
}

// ---- course choice ----

int32_t CourseChoice() {
    int32_t c = SelectedCourseChoice;
    if (c < 0 || c >= g_state.course_count || c >= kCourses) c = 0;
    return c;
}

void CourseScreenStep() {
    SerialLinkState &s = g_state;
    switch (job_arg) {
    case 0: {
        set_menu_guide(1, 1, 1);
        SelectedCourseChoice = (int16_t)CourseChoice();
        const int16_t before = SelectedCourseChoice;
        menu_cursor_input(CURSOR_HORIZONTAL | CURSOR_WRAP, CURSOR_HALF, &SelectedCourseChoice, s.course_count, 0);
        SelectedCourseChoice = (int16_t)CourseChoice();
        if (SelectedCourseChoice == before)
            draw_course_marker();
        else
            reset_job_counters();   // the course ring loads anew
        CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
        if (widget *w = Widget(kCourseRow))
            for (int32_t c = 0; c < kCourses; ++c) w->choices[c] = c == SelectedCourseChoice ? kHighlighted : kNormal;
        for (int32_t k = 0; k < kCourseItems; ++k) SetChoice(kCourseMenu + k, kNormal);
        menu_cursor_input(0, CURSOR_HALF, &s.item_cursor, kCourseItems, 0);
        if (s.item_cursor < 0 || s.item_cursor >= kCourseItems) s.item_cursor = 0;
        SetChoice(kCourseMenu + s.item_cursor, kHighlighted);
        if (!Shown(kCourseMenu)) break;
        const bool confirm = Confirm(0);
        if (confirm) play_se(1);
        if (confirm && s.item_cursor == 0) {
            for (int32_t n = kCourseMenu; n <= kCourseRow; ++n) Leave(n, WIDGET_RESULT_PAUSE);
            reset_job_counters();
            screen_fade = kScreenFadeFrames;
            cd_read_ptr = work_marks[0];
            seq_fade_to(0, kMusicFadeFrames);
            comb_link_start();
            job_arg = 3;
            set_menu_guide(0, 1, 1);
        } else if (confirm && s.item_cursor == 1) {
            SetWidgetState(kLapsWidget, WIDGET_START);
            job_arg = 4;
        } else if (confirm || Back(0)) {
            if (!confirm) play_se(2);
            set_menu_guide(0, 1, 1);
            for (int32_t n = kCourseMenu; n <= kCourseLast; ++n) Leave(n);
            job_arg = 8;
        }
        break;
    }
    case 4:
        if (NumLaps < kFewestLaps || NumLaps > kMostLaps) NumLaps = NumLaps < kFewestLaps ? kFewestLaps : kMostLaps;
        draw_course_marker();
        if (Gone(kLapsWidget)) {
            job_arg = 0;
            break;
        }
        if (!Shown(kLapsWidget)) break;
        set_menu_guide(1, 1, 0);
        SetChoice(kLapsWidget, kHighlighted);
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_WORD, &NumLaps, kMostLaps + 1, kFewestLaps);
        if (Confirm(0)) {
            play_se(1);
            SetChoice(kLapsWidget, kChosen);
            Leave(kLapsWidget);
        }
        break;
    case 8:
        if (Gone(kCourseMenu)) {
            serial_link_items(FirstPosition());
            enter_job(kJobCar);
        }
        break;
    default: break;
    }
}

// Sub-state 3: the choice is made; the waiting box until the other console
// has confirmed too, then the fade into the link session job.
void CourseWait(int32_t answer) {
    SerialLinkState &s = g_state;
    draw_course_marker();
    if (answer == 0 && screen_fade == kScreenFadeFrames) {
        draw_widget(kWaitWidget);
        return;
    }
    s.choice_stage = 1;
    if (screen_fade > 0) --screen_fade;
    LeaveFade();
    if (screen_fade > 0) return;
    serial_link_race.places[0] = -1;
    seq_silence();
    enter_job(job_link_session);
    link_state_word = LINK_STATE_START;
    psx_comb_control(3, 0, 0);   // request-to-send down
}

} // namespace

extern "C" void serial_link_snapshot(void) { snapshot_module(&g_snapshot, "serial_link"); }

extern "C" int16_t serial_link_place(int32_t car) { return serial_link_race.places[car & 3]; }

extern "C" void serial_link_items(int32_t position) {
    SerialLinkState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.item_cursor = 0;
    reset_job_counters();
    init_memory_pools();
    uint8_t *const screen_base = cd_read_ptr;
    entrant_cursor = (int16_t)(position & 3);
    for (int32_t p = 0; p < kPlayers; ++p)
        for (const WidgetRow &w : kPlayerRows)
            init_widget(w.n + kPlayerWidgets * p, w.x, w.y, w.w, w.h, WIDGET_START, 0, w.choices, w.style, w.label);
    for (const WidgetRow &w : kCourseRows)
        init_widget(w.n, w.x, w.y, w.w, w.h, WIDGET_START, 0, w.choices, w.style,
                    w.label < 0 ? CourseChoice() : w.label);
    setup_draw_context(kCarContext);
    reset_job_counters();
    init_report_window();
    s.choice_stage = 0;
    // The first player's car loads at the screen base; the second player's
    // over it, from the car mark.
    if ((entrant_cursor & 1) == 0) {
        cd_read_ptr = screen_base;
        work_marks[0] = screen_base;
    } else {
        cd_read_ptr = work_marks[0];
    }
    view_record.position.x = -16;
    view_record.position.y = -248;
    view_record.position.z = -96;
    view_record.position.pitch = 120;
    view_record.position.yaw = 0;
    view_record.position.roll = 0;
    for (car_record &car : player_cars) {
        reset_car_record(&car);
        car.y = kCarY;
        car.z = kCarZ;
        car.yaw = kCarYaw;
    }
    for (int32_t p = 0; p < kPlayers; ++p) {
        for (int32_t page = 0; page < kPages; ++page)
            s.counts[p][page] = (int16_t)count_slots(link_car_lists[p][page]);
        if (s.counts[p][1] == 0) s.page[p] = 0;
        s.page[p] &= 1;
        if (s.slot[p] < 0 || s.slot[p] >= s.counts[p][s.page[p]]) s.slot[p] = 0;
    }
    TakeEntry(entrant_cursor);
}

extern "C" void serial_link_restore_car(void) {
    reset_job_counters();
    cd_read_ptr = work_marks[0];
    TakeEntry(Position());
    SetCarDisplay(kIntroFadeOut);
}

extern "C" void serial_link_course_init(void) {
    SerialLinkState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.item_cursor = 0;
    s.choice_stage = 0;
    SelectedCourseChoice = (int16_t)CourseChoice();
    CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
    // The lap count may come from the other console's last settings.
    if (NumLaps < kFewestLaps || NumLaps > kMostLaps) NumLaps = NumLaps < kFewestLaps ? kFewestLaps : kMostLaps;
    reset_job_counters();
    view_record.position.x = 0;
    view_record.position.y = -416;
    view_record.position.z = 0;
    view_record.position.pitch = 512;
    view_record.position.yaw = 0;
    view_record.position.roll = 0;
    cpu_cars[0].quarter_x = cpu_cars[0].quarter_y = cpu_cars[0].quarter_z = 0;
    entrant_cursor = 0;
    cd_read_ptr = work_marks[1];
}

extern "C" void serial_link_screen_init(void) {
    SerialLinkState &s = g_state;
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 2);
    update_link_state(1);
    clear_screen_state();
    for (int32_t p = 0; p < kPlayers; ++p) {
        s.page[p] = 0;
        s.slot[p] = 0;
    }
    for (int32_t r = 0; r < 4; ++r) SelectionRows[r][3] = 0;
    CourseIndex = 0;
    SelectedCourseChoice = 0;
    NumLaps = kFirstLaps;
    const int32_t position = FirstPosition();
    memcpy(link_car_lists[0][0], selection_car_table[0], sizeof link_car_lists[0][0]);
    memcpy(link_car_lists[0][1], selection_car_table[1], sizeof link_car_lists[0][1]);
    memcpy(link_car_lists[1][0], selection_car_table[0], sizeof link_car_lists[1][0]);
    memcpy(link_car_lists[1][1], selection_car_table[0], sizeof link_car_lists[1][1]);
    SetName(name_slots[position], player_entry.name);
    SetName(name_slots[position + 1], s.names[position + 1]);
    serial_link_items(position);
    const int32_t first = selection_car_table[0][0].code;
    unpack_car_code(SelectionRows[position], CarCode(first) ? first : 0);
    unpack_car_code(SelectionRows[position + 1], CarCode(first) ? first : 0);
    s.course_count = kCourses;
    seq_start(0);
    s.choice_stage = 0;
    enter_job(kJobCar);
    set_menu_guide(0, 1, 1);
}

extern "C" void serial_link_update_car(void) {
    SerialLinkState &s = g_state;
    ++ModeFrame;
    if (exit_to_link_end()) {
        seq_silence();
        return;
    }
    update_link_state(2);
    car_record &car = player_cars[Local()];
    car.yaw = (car.yaw + kCarTurn) & 0xFFF;
    setup_course_camera(kCarCameraRow);
    setup_viewport(kShowView);
    if (load_car(Position(), 1) != 1) {
        // No input while the car loads; its display waits at its start.
        if (CarDisplayState() == kIntroComing) SetCarDisplay(kIntroStart);
    } else {
        set_car_dimensions(&car);
        set_car_view_window(&car);
        if (CarDisplayState() == kIntroWaiting) SetCarDisplay(kIntroComing);
        CarScreenStep();
    }
    if (s.choice_stage == 0 && CarDisplayState() == kIntroShown) {
        s.choice_stage = 1;
        if (area_window *w = CarWindow()) w->start = 1;
    }
    DrawCarScreen();
}

extern "C" void serial_link_update_course(void) {
    if (exit_to_link_end()) {
        seq_silence();
        return;
    }
    // Once both consoles have confirmed and the fade runs, the other console's
    // lines no longer matter: the one whose fade ends first drops them on its
    // way to the settings exchange, which finds out whether it is there.
    const bool leaving = job_arg == 3 && screen_fade < kScreenFadeFrames;
    const int32_t answer = leaving ? 1 : update_link_state(2);
    ++ModeFrame;
    ++ScreenFrame;
    if (job_arg == 3)
        CourseWait(answer);
    else if (load_track_ring() == 1)
        CourseScreenStep();
    const int32_t course = CourseChoice();
    draw_course_info(course, 2);
    for (int32_t n = kCourseMenu; n <= kCourseRow; ++n) draw_widget(n);
    if (job_arg == 4) {
        draw_widget(kLapsWidget);
    } else if (Shown(kCourseMenu)) {
        draw_select_arrows(kCourseArrowsX, kCourseArrowsY, kCourseArrowsHalf, 0, course, -1, g_state.course_count + 1);
    }
    DrawMenuFrame(0, kCourseFrame);
}
