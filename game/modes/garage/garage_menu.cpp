// The garage menu (jobs 1.39, 1.40), the car-information screen (1.63,
// 1.64) with the car display it shares with the car and paint screens, and
// the name entry before saving (1.27, 1.28) with its two area-window
// renderers, the character grid and the name. Their state is the menu part
// of the garage's one record (garage_state.h).
#include "game/modes/garage/garage.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/total_init.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/garage/garage_state.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

using namespace mode_menu;

namespace {


// Jobs, high byte mode, low byte state.
constexpr uint16_t kJobGarage = 0x0127;       // 1.39
constexpr uint16_t kJobGarageTop = 0x0128;    // 1.40
constexpr uint16_t kJobCarInfo = 0x013F;      // 1.63
constexpr uint16_t kJobCarView = 0x0140;      // 1.64
constexpr uint16_t kJobCarChange = 0x0141;    // 1.65
constexpr uint16_t kJobSaveMenu = 0x011B;     // 1.27
constexpr uint16_t kJobSaveMenuRun = 0x011C;  // 1.28
constexpr uint16_t kJobCardDialog = 0x0147;   // 1.71
constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobEmblemEditor = 0x0301; // 3.1

// Sub-states of the run jobs.
enum : uint16_t { kInput = 0, kToCarInfo = 3, kToEditor = 4, kToChange = 3, kToPaint = 4, kToSave = 5, kLeave = 8 };
// The name entry switches on these two values of job_arg, apart from the run jobs' list above, so
// a number has meaning only within its own job.
enum : uint16_t { kNameInput = 0, kNameDone = 1 };

// Sounds.
constexpr int32_t kSeStep = 0, kSeConfirm = 1, kSeCancel = 2, kSeRefuse = 4;

// Widgets and their highlight bytes.
constexpr uint8_t kHighlightedDisabled = 4;
constexpr int32_t kWidgetWidth = 68, kWidgetHeight = 32;
struct WidgetPlace {
    int16_t x, y, style, label;
};
constexpr WidgetPlace kMenuWidgets[3] = {{118, 176, 0, 54}, {118, 216, 1, 15}, {118, 256, 0, 85}};
constexpr WidgetPlace kCarWidgets[4] = {{24, 88, 0, 21}, {24, 128, 0, 102}, {24, 168, 0, 22}, {24, 208, 0, 85}};
// The cursor's value is switched on directly, so these numbers must follow the order of the rows
// in kMenuWidgets.
enum { kMenuCarInfo = 0, kMenuEditor = 1, kMenuLeave = 2 };
// Same rule as for the menu above: each number is the row in kCarWidgets and the widget number
// that garage_update_view enables or disables.
enum { kCarChange = 0, kCarSave = 1, kCarPaint = 2, kCarLeave = 3 };

// Intro item 0 times the car's fade.
enum : int8_t { kIntroStart = 0, kIntroFading = 1, kIntroShown = 2, kIntroGoing = 3, kIntroGone = 5,
                kIntroFadeOut = 6, kIntroWaiting = 7 };
constexpr int32_t kFadeSteps = 15;            // brightness 128 c / 15 over the 30-step fade
constexpr int32_t kBrightnessFull = 256;

// The display cars.
constexpr int32_t kDisplayY = 10, kDisplayZ = 308, kDisplayYaw = 2048, kDisplayTurn = 8;
constexpr int32_t kCarView = 6, kCameraRow = 1, kDrawDetail = 5;

// Fades and music.
constexpr int16_t kFadeFrames = 64;
constexpr int32_t kFadePage = 0x45;           // darkening

// Menu frame flags.
constexpr int32_t kFrameMenu = 0x10043, kFrameCarView = 0x1008E, kFrameNameEntry = 0x1008B;

// The name entry: windows, grid and blink.
constexpr int32_t kGridColumns = 10, kGridRows = 5, kBottomColumns = 3, kGridCharacters = 40;
// These follow from the index formula, column plus ten times row: row 4 with columns 0 to 2 gives
// 40, 41 and 42. Moving an entry on the bottom row means renumbering here.
constexpr int32_t kSpaceEntry = 40, kBackEntry = 41, kEndEntry = 42;
constexpr int32_t kGridWindowKind = 0x0800, kNameWindowKind = 0x0900;
constexpr int32_t kTextNormal = 0x7FF8, kTextHighlighted = 0x7FF9;
constexpr int32_t kLabelPage = 56;
constexpr int32_t kWhite = 255, kDimUnderline = 8;

// Unlock masks: bits 0..19 are the cars of a group and maker.
constexpr uint32_t kCarBits = 0xFFFFF;
constexpr int32_t kCarsPerModel = 20, kUnpaintable = 19;

// A missing intro item reads as gone, so the steps that wait for the car to leave do not hang on
// it.
int32_t IntroState() { return Intro() ? (int32_t)Intro()->state : (int32_t)kIntroGone; }
// The counter restarts with each state because the fade's brightness is worked out from it.
void SetIntro(int8_t state) {
    if (intro_item *i = Intro()) {
        i->state = state;
        i->counter = 0;
    }
}
// A missing window reads as closed, which lets the leaving steps pass but keeps the car screen's
// input shut, since that needs an open window.
int32_t WindowState(int32_t n) { return Window(n) ? (int32_t)Window(n)->state : (int32_t)AREA_WINDOW_CLOSED; }
void CloseWindow(int32_t n) {
    if (area_window *w = Window(n)) w->state = AREA_WINDOW_SINK;
}
void ShowWindow(int32_t n) {
    if (area_window *w = Window(n)) w->start = 1;
}

// The car drawing reads the shown car's paint colour and emblem from the
// first car slot's choice words.
int16_t *CarItems() { return PlayerCourseChoices[0]; }

void SetWidgets(const WidgetPlace *places, int32_t count) {
    for (int32_t n = 0; n < count; ++n)
        init_widget(n, places[n].x, places[n].y, kWidgetWidth, kWidgetHeight, WIDGET_START, 0, 1, places[n].style,
                    places[n].label);
}

// Every settled widget moves on to `state` (sliding out, or the chosen
// animation).
void SettledWidgets(int32_t count, uint8_t state) {
    // Widgets in any state but open are left as they are, so one still sliding in is not switched
    // halfway.
    for (int32_t n = 0; n < count; ++n)
        if (widget *w = Widget(n); w && w->state == WIDGET_OPEN) w->state = state;
}

void DrawWidgets(int32_t count) {
    for (int32_t n = 0; n < count; ++n) draw_widget(n);
}

// The vertical cursor over the screen's widgets with the one under it
// highlighted (disabled ones with their own highlight).
void WidgetCursor(int32_t count) {
    GarageMenuState &s = garage_state.menu;
    // The highlight comes off the old widget before the cursor moves and goes on the widget found
    // afterwards, so two never stay lit. The disabled flags must be up to date before this runs,
    // because they choose the highlight.
    SetChoice(s.garage_cursor, kNormal);
    menu_cursor_input(0, CURSOR_HALF, &s.garage_cursor, count, 0);
    const widget *w = Widget(s.garage_cursor);
    SetChoice(s.garage_cursor, w && w->disabled ? kHighlightedDisabled : kHighlighted);
}

// One frame of a leaving fade; true once it has run out.
bool FadeStep() {
    // The caller sets screen_fade to 64 when it starts to leave. The first call then draws level
    // (64 - 63) * 4 = 4, and the 64th draws 256 and returns true. Call it once per frame, since it
    // both counts and draws.
    --screen_fade;
    prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrames - screen_fade) * 4, kFadePage);
    return screen_fade <= 0;
}

// The shown slot into selection row 0 and the car's paint and emblem.
void ShowSlot(int32_t slot) {
    // The slot is read through garage_read_slot, so a bad paint or emblem arrives here as 0 and an
    // empty slot as code -1.
    const GarageSlot g = garage_read_slot(slot);
    unpack_car_code(SelectionRows[0], g.code);
    CarItems()[0] = (int16_t)g.paint;
    CarItems()[1] = (int16_t)g.emblem;
}

// Code 59 gives 59 % 40 = 19 and 19 % 20 = 19, so it cannot be painted; code 58 can. An empty
// slot's -1 answers false.
bool Unpaintable(int32_t code) { return code >= 0 && code % 40 % kCarsPerModel == kUnpaintable; }

// Counts the unlocked cars of each group and maker, of each group and all.
void CountOwned() {
    GarageMenuState &s = garage_state.menu;
    int16_t total = 0;
    for (int32_t g = 0; g < 4; ++g) {
        int16_t group = 0;
        for (int32_t m = 0; m < 4; ++m) {
            // Masking drops the bits above the twenty cars before counting. Group 2, maker 1 reads
            // progress[9] and writes owned_counts[9].
            const int16_t n = (int16_t)__builtin_popcount(player_entry.progress[4 * g + m] & kCarBits);
            s.owned_counts[4 * g + m] = n;
            group = (int16_t)(group + n);
        }
        // Entries 16 to 19 hold the group sums and entry 20 the total, which is at most 16 * 20 =
        // 320 and so fits 16 bits.
        s.owned_counts[16 + g] = group;
        total = (int16_t)(total + group);
    }
    s.owned_counts[20] = total;
}

// ---- the name entry's windows ----

int Layout() { return region_id == 1 ? 1 : 0; }

// The highlighted item shows while the blink's cosine is not negative.
bool BlinkOn() { return rcos(ScreenFrame * 128 - 682) >= 0; }

void *Character(P_TAG *ot, void *p, int32_t x, int32_t y, char c, int32_t colour) {
    // add_text takes a string, so the single character is given its own terminator.
    const char text[2] = {c, 0};
    return add_text(ot, p, x, y, text, colour, 0, 0);
}

// Label sprite `index` of the layout's sheet at (x, y); its width (0 when
// the sheet has no such sprite).
int32_t Label(P_TAG *ot, void *&p, int32_t index, int32_t x, int32_t y, int32_t clut) {
    // The packet pointer is passed by reference and advances only when a sprite is added; a
    // missing sheet or index leaves it alone and returns 0, so the caller's layout still works.
    const WidgetLabelTables *t = widget_label_tables[Layout()];
    if (!t || !t->sheet || index < 0 || index >= t->sheet_count) return 0;
    const uint8_t *const c = t->sheet[index];
    const UvRecord uv = {c[0], c[1], c[2], c[3]};
    p = add_sprite(ot, p, x, y, &uv, clut, 0);
    return uv.w;
}

} // namespace

extern "C" {

// Reads one list entry with its values checked, so callers can use the result without range tests.
// A slot number out of range or a bad code gives code -1, which the rest of the module treats as
// an empty slot.
GarageSlot garage_read_slot(int32_t slot) {
    GarageSlot g = {-1, 0, 0};
    if (slot < 0 || slot >= GARAGE_SLOTS) return g;
    const CarListEntry &e = garage_list[slot];
    g.code = e.code >= 0 && e.code < CAR_CODE_LIMIT ? e.code : -1;
    // The entry's option byte holds the emblem and its car_class the paint. The signed cast turns
    // a byte such as 200 into -56, which the checks below replace with 0. The two are checked
    // apart, so a bad emblem does not lose the paint.
    const int32_t emblem = (int8_t)e.option, paint = (int8_t)e.car_class;
    g.emblem = emblem >= 0 && emblem <= GARAGE_EMBLEM_LIMIT ? emblem : 0;
    g.paint = paint >= 0 && paint <= GARAGE_PAINT_LIMIT ? paint : 0;
    return g;
}

// The counts are those taken when the garage menu was last set up, and an index out of range gives
// 0.
int32_t garage_owned_count(int32_t index) {
    return index >= 0 && index < GARAGE_OWNED_COUNTS ? garage_state.menu.owned_counts[index] : 0;
}

int32_t garage_slot_count(void) {
    CarListEntry read[CAR_LIST_ENTRIES];
    // count_slots works on a copy that holds the checked codes, so a bad code counts as an empty
    // slot while garage_list itself stays unchanged.
    for (int32_t i = 0; i < CAR_LIST_ENTRIES; ++i) read[i] = CarListEntry{(int16_t)garage_read_slot(i).code, 0, 0};
    return count_slots(read);
}

// ---- set-up entries ----

void garage_screen_setup(void) {
    GarageMenuState &s = garage_state.menu;
    ModeFrame = 0;
    ScreenFrame = 0;
    // The car screen has four widgets and this menu three, so a cursor left at 3 would point past
    // the last one here.
    s.garage_cursor = 0;
    s.garage_widgets = 3;
    reset_job_counters();
    init_memory_pools();
    SetWidgets(kMenuWidgets, 3);
    setup_draw_context(kDrawDetail);
    CountOwned();
    setup_next_job = kJobGarageTop;
}

// Sets up the car screen for the slot already in garage_index, so the caller must choose the slot
// first.
void garage_setup_car_items(void) {
    GarageMenuState &s = garage_state.menu;
    clear_screen_state();
    ModeFrame = 0;
    ScreenFrame = 0;
    s.garage_cursor = 0;
    s.garage_widgets = 4;
    reset_job_counters();
    init_memory_pools();
    SetWidgets(kCarWidgets, 4);
    setup_draw_context(kDrawDetail);
    init_report_window();
    // Clearing the flag lets garage_car_display_draw open the information window once the first
    // car is fully shown.
    s.screen_flag = 0;
    for (car_record &car : player_cars) {
        // The record is reset first because the place and heading set below have to survive it.
        reset_car_record(&car);
        car.y = kDisplayY;
        car.z = kDisplayZ;
        car.yaw = kDisplayYaw;
    }
    ShowSlot(s.garage_index);
    s.slot_count = (int16_t)garage_slot_count();
    set_menu_guide(0, 1, 1);
}

// ---- the car display ----

int32_t garage_car_display(void) {
    car_record &car = player_cars[0];
    // A full turn is 4096, so 8 per call brings the car round in 512 calls, and the mask wraps the
    // angle. It turns even while the car is still loading.
    car.yaw = (car.yaw + kDisplayTurn) & 0xFFF;
    setup_course_camera(kCameraRow);
    setup_viewport(kCarView);
    // Loading is polled once per call and the result handed back, so the caller can hold its input
    // and drawing until the car is ready.
    const bool loaded = load_car(0, 1) == 1;
    if (loaded) {
        set_car_dimensions(&car);
        set_car_view_window(&car);
        // The fade begins once the car is in memory. If the car stops being loaded during the
        // fade, the branch below sends the intro back to its start with the counter at 0.
        if (IntroState() == kIntroWaiting) SetIntro(kIntroFading);
    } else if (IntroState() == kIntroFading) {
        SetIntro(kIntroStart);
    }
    return loaded ? 1 : 0;
}

void garage_car_display_draw(int32_t loaded, int32_t two_windows) {
    GarageMenuState &s = garage_state.menu;
    const int32_t state = IntroState();
    // The window waits for the fade to finish. The flag makes this happen once per set-up, so
    // browsing to another car does not start the window again.
    if (!s.screen_flag && state == kIntroShown) {
        s.screen_flag = 1;
        ShowWindow(0);
        if (two_windows) ShowWindow(1);
    }
    // In the remaining states, such as fading out or waiting for a load, nothing is drawn, so a
    // half-loaded car never appears.
    if ((state != kIntroFading && state != kIntroShown) || !loaded) return;
    draw_spec_grid(0);
    car_record &car = player_cars[0];
    car_update_pose(&car);
    const int32_t c = Intro() ? Intro()->counter : 0;
    // Counter 15 gives 128 * 15 / 15 = 128, half of full brightness, and counter 30 gives 256,
    // which matches the fixed value of the shown state, so there is no jump between them.
    draw_car_lit(&car, state == kIntroShown ? kBrightnessFull : 128 * c / kFadeSteps);
}

// Starts the switch to another car. The caller puts the new slot in place with ShowSlot first.
void garage_car_display_change(void) {
    reset_job_counters();
    // The read pointer returns to the same mark for each change instead of staying where the last
    // load left it.
    cd_read_ptr = work_marks[1];
    SetIntro(kIntroFadeOut);
}

// ---- the garage menu ----

void garage(void) {
    // The display is blanked while the screen is torn down and rebuilt.
    SetDispMask(0);
    clear_screen_state();
    garage_screen_setup();
    setup_screen_env(0, 0, 0, 2);
    set_model_clut(25);
    enter_job(kJobGarageTop);
    dbg_printf("garage0\n");
    // The bonus car is added only when the slot before it is filled, so it never leaves a gap in
    // the list. This must come before the car screen's set-up, which counts the slots.
    if (player_entry.bonus_car == 1 && garage_read_slot(GARAGE_BONUS_SLOT - 1).code >= 0) {
        CarListEntry &bonus = garage_list[GARAGE_BONUS_SLOT];
        // Code and paint are written again on each entry to the garage, while the option byte is
        // untouched, so the emblem on the bonus car stays.
        bonus.code = GARAGE_BONUS_CAR;
        bonus.car_class = 1;
    }
    seq_start(0);
}

void garage_update_top(void) {
    GarageMenuState &s = garage_state.menu;
    ++ModeFrame;
    switch (job_arg) {
    case kInput: {
        // Input waits until the first widget has slid in; the drawing after the switch runs
        // regardless.
        if (WidgetState(0) != WIDGET_OPEN) break;
        set_menu_guide(1, 1, 1);
        WidgetCursor(s.garage_widgets);
        if (Decide()) {
            set_menu_guide(0, 1, 1);
            SetChoice(s.garage_cursor, kChosen);
            switch (s.garage_cursor) {
            case kMenuCarInfo:
                // With no car in the first slot there is nothing to show. job_arg stays at input,
                // so the next frame turns the guide back on and the player can choose again.
                if (garage_read_slot(0).code < 0) {
                    play_se(kSeRefuse);
                    break;
                }
                set_model_clut(-1);
                play_se(kSeConfirm);
                job_arg = kToCarInfo;
                screen_fade = kFadeFrames;
                // The chosen entries for car information and the editor use the result pause,
                // while leaving the garage uses the closing state.
                SettledWidgets(s.garage_widgets, WIDGET_RESULT_PAUSE);
                break;
            case kMenuEditor:
                play_se(kSeConfirm);
                set_model_clut(-1);
                job_arg = kToEditor;
                SettledWidgets(s.garage_widgets, WIDGET_RESULT_PAUSE);
                screen_fade = kFadeFrames;
                break;
            default:
                play_se(kSeConfirm);
                set_model_clut(-1);
                job_arg = kLeave;
                SettledWidgets(s.garage_widgets, WIDGET_CLOSING);
                screen_fade = kFadeFrames;
                // The music starts to fade together with the screen; seq_silence ends it when the
                // main menu job is entered.
                seq_fade_to(0, kMusicFadeFrames);
                break;
            }
        } else if (Cancel()) {
            play_se(kSeCancel);
            set_model_clut(-1);
            job_arg = kLeave;
            set_menu_guide(0, 1, 1);
            SettledWidgets(s.garage_widgets, WIDGET_CLOSING);
            screen_fade = kFadeFrames;
            seq_fade_to(0, kMusicFadeFrames);
        }
        break;
    }
    case kToCarInfo:
    case kToEditor:
    case kLeave:
        // The three exits share one fade, and job_arg still tells them apart when it has run out.
        if (!FadeStep()) break;
        if (job_arg == kToCarInfo) {
            enter_job(kJobCarInfo);
        } else if (job_arg == kToEditor) {
            // Emblem buffer 1 is initialised and uploaded before the editor starts, so the editor
            // does not begin with what an earlier visit left there.
            init_emblem(&CustomEmblemBuffers[1]);
            upload_emblem(CustomEmblemBuffers, 1, 0);
            enter_job(kJobEmblemEditor);
        } else {
            enter_job(kJobMainMenu);
            seq_silence();
        }
        break;
    default: break;
    }
    DrawWidgets(3);
    update_ui_frame(kFrameMenu);
}

// ---- car information ----

void job_garage_car_info(void) {
    GarageMenuState &s = garage_state.menu;
    SetDispMask(0);
    // The slot has to be chosen before the set-up, which shows whatever garage_index holds.
    s.garage_index = 0;
    garage_setup_car_items();
    ShowSlot(0);
    enter_job(kJobCarView);
    dbg_printf("job_garage_car_info0\n");
}

void garage_update_view(void) {
    GarageMenuState &s = garage_state.menu;
    ++ModeFrame;
    // The display step comes first because its loaded result gates the input and drawing of this
    // same frame.
    const bool loaded = garage_car_display() != 0;
    switch (job_arg) {
    case kInput: {
        set_menu_guide(1, 1, 1);
        // Browsing waits until the car is loaded and the widgets and window have settled, so a new
        // change cannot begin while a car is still loading.
        if (loaded && WidgetState(0) == WIDGET_OPEN && WindowState(0) == AREA_WINDOW_OPEN) {
            const int16_t before = s.garage_index;
            menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &s.garage_index, s.slot_count, 0);
            if (s.garage_index != before) {
                ShowSlot(s.garage_index);
                garage_car_display_change();
            }
        }
        // The bonus car can be neither changed nor painted; the cars whose
        // number mod 20 is 19 cannot be painted.
        const bool bonus = s.garage_index == GARAGE_BONUS_SLOT;
        const bool unpaintable = Unpaintable(garage_read_slot(s.garage_index).code);
        if (widget *w = Widget(kCarChange)) w->disabled = bonus ? 1 : 0;
        if (widget *w = Widget(kCarPaint)) w->disabled = unpaintable ? 1 : 0;
        // The check is repeated here so that the disabled flags above are refreshed even while a
        // car loads, though the cursor and buttons wait.
        if (!loaded || WidgetState(0) != WIDGET_OPEN || WindowState(0) != AREA_WINDOW_OPEN) break;
        WidgetCursor(s.garage_widgets);
        // Common start of each exit: widgets, window and car leave together. Exits that end with
        // FadeStep must also set screen_fade; the change and paint exits do not, as they wait for
        // the animations instead.
        const auto leave_screen = [&](uint16_t next) {
            SettledWidgets(s.garage_widgets, WIDGET_CLOSING);
            CloseWindow(0);
            SetIntro(kIntroGoing);
            job_arg = next;
        };
        if (Decide()) {
            switch (s.garage_cursor) {
            case kCarChange:
                if (bonus) {
                    play_se(kSeRefuse);
                    break;
                }
                set_model_clut(-1);
                play_se(kSeConfirm);
                leave_screen(kToChange);
                break;
            case kCarSave:
                set_model_clut(-1);
                play_se(kSeConfirm);
                leave_screen(kToSave);
                screen_fade = kFadeFrames;
                break;
            case kCarPaint:
                if (unpaintable) {
                    play_se(kSeRefuse);
                    break;
                }
                play_se(kSeConfirm);
                leave_screen(kToPaint);
                break;
            default:
                play_se(kSeConfirm);
                leave_screen(kLeave);
                screen_fade = kFadeFrames;
                break;
            }
        } else if (Cancel()) {
            play_se(kSeCancel);
            set_menu_guide(0, 1, 1);
            leave_screen(kLeave);
            screen_fade = kFadeFrames;
        }
        break;
    }
    case kToChange:
        // Both animations must be over before the job changes. They advance at the end of this
        // function, so their last step is noticed on the following frame.
        if (IntroState() == kIntroGone && WindowState(0) == AREA_WINDOW_CLOSED) {
            // The slot is handed to the car change job separately from the browsing index.
            s.change_slot = s.garage_index;
            enter_job(kJobCarChange);
        }
        break;
    case kToPaint:
        if (IntroState() == kIntroGone && WindowState(0) == AREA_WINDOW_CLOSED) {
            // garage_paint_setup takes the slot's checked paint and emblem and enters the paint
            // job itself, so no enter_job follows.
            const GarageSlot slot = garage_read_slot(s.garage_index);
            garage_paint_setup(slot.paint, slot.emblem);
        }
        break;
    case kToSave:
        if (FadeStep()) enter_job(kJobSaveMenu);
        break;
    case kLeave:
        // This goes back through garage(), which sets the menu up from the start, not straight to
        // its running state.
        if (FadeStep()) enter_job(kJobGarage);
        break;
    default: break;
    }
    DrawWidgets(4);
    garage_car_display_draw(loaded, 0);
    update_area_window(0);
    // update_intro_item has to run each frame because it advances the car's fade; its result also
    // decides whether the arrows are drawn.
    if (update_intro_item(0) > 0) draw_select_arrows(160, 144, 8, 1, s.garage_index, 0, s.slot_count);
    update_ui_frame(kFrameCarView);
}

// ---- the name entry before saving ----

void garage_save_menu_init(void) {
    GarageMenuState &s = garage_state.menu;
    s.grid_col = s.grid_row = s.grid_index = 0;
    s.name_cursor = 0;
    ModeFrame = 0;
    ScreenFrame = 0;
    // The name as the card left it: at most eight characters, blanks after.
    bool ended = false;
    // Once a zero is met the rest becomes blanks, even if more bytes follow it: A, B, 0, C is
    // edited as AB and six blanks. Editing can then replace any of the eight places without
    // leaving a hole in the string.
    for (int32_t i = 0; i < GARAGE_NAME_LENGTH; ++i) {
        ended = ended || player_entry.name[i] == 0;
        s.name_edit[i] = ended ? name_charset[0] : player_entry.name[i];
    }
    s.name_edit[GARAGE_NAME_LENGTH] = 0;
    clear_screen_state();
    init_area_window(0, 4, 172, 312, 216, 0, kGridWindowKind);
    init_area_window(1, 208, 84, 108, 80, 0, kNameWindowKind);
    ShowWindow(0);
    ShowWindow(1);
    set_menu_guide(0, 1, 1);
    enter_job(kJobSaveMenuRun);
}

void garage_update_save_menu(void) {
    GarageMenuState &s = garage_state.menu;
    // The blink of the grid's and the name's highlight runs on the screen's
    // frame count.
    ++ScreenFrame;
    switch (job_arg) {
    case kNameInput: {
        set_menu_guide(1, 1, 1);
        const pad_record &pad = pad_records[0];
        // Confirm is read before cancel is tested, so pressing both in one frame does nothing:
        // neither a character is typed nor one erased.
        const bool confirm = Decide();
        if (Cancel()) {
            if (!confirm) {
                play_se(kSeCancel);
                // The place under the cursor is blanked before stepping back. After typing ABC the
                // cursor is on the fourth place, so the first press blanks that empty place and
                // moves onto C, and the second erases C. At the first place the cursor stays.
                s.name_edit[s.name_cursor] = name_charset[0];
                if (s.name_cursor >= 1) --s.name_cursor;
            }
            break;
        }
        if (pad.repeat & (PAD_UP | PAD_DOWN)) {
            play_se(kSeStep);
            // Adding the row count before the remainder keeps row 0 going up from becoming -1: (0
            // - 1 + 5) % 5 = 4.
            s.grid_row = (int16_t)((s.grid_row + ((pad.repeat & PAD_UP) ? -1 : 1) + kGridRows) % kGridRows);
            // The bottom row has three entries, so coming from column 3 or beyond lands on the end
            // entry. Left and right are then skipped for this frame, unless confirm is pressed
            // too.
            if (s.grid_row == kGridRows - 1 && s.grid_col > kBottomColumns - 1) {
                s.grid_col = kBottomColumns - 1;
                s.grid_index = kEndEntry;
                if (!confirm) break;
            }
        }
        if (pad.repeat & (PAD_LEFT | PAD_RIGHT)) {
            play_se(kSeStep);
            s.grid_col = (int16_t)(s.grid_col + ((pad.repeat & PAD_LEFT) ? -1 : 1));
        }
        const int32_t columns = s.grid_row == kGridRows - 1 ? kBottomColumns : kGridColumns;
        // The column wraps within its own row: from -1 it becomes 9 in a character row and 2 in
        // the bottom one. The index is worked out afterwards, so it always matches the final row
        // and column.
        s.grid_col = (int16_t)((s.grid_col % columns + columns) % columns);
        s.grid_index = (int16_t)(s.grid_col + kGridColumns * s.grid_row);
        if (!confirm) break;
        play_se(kSeConfirm);
        if (s.grid_index < kBackEntry) {
            if (s.name_cursor <= GARAGE_NAME_LENGTH - 1) {
                // The character set starts with the blank, so grid entry 12 types name_charset[13]
                // and the space entry types name_charset[0].
                s.name_edit[s.name_cursor] = name_charset[s.grid_index < kSpaceEntry ? s.grid_index + 1 : 0];
                play_se(kSeConfirm);
                // The cursor stops on the eighth place, so further characters overwrite the last
                // one instead of running into the terminator.
                if (s.name_cursor <= GARAGE_NAME_LENGTH - 2) ++s.name_cursor;
            }
        } else if (s.grid_index == kBackEntry) {
            // The back entry moves the cursor without erasing, unlike the cancel button.
            if (s.name_cursor > 0) --s.name_cursor;
        } else {
            screen_fade = kFadeFrames;
            job_arg = kNameDone;
            // The whole field is cleared first, so bytes beyond the eight copied are zero. Unused
            // places are stored as the blank character, not as zeros.
            memset(player_entry.name, 0, sizeof player_entry.name);
            memcpy(player_entry.name, s.name_edit, GARAGE_NAME_LENGTH);
        }
        break;
    }
    case kNameDone:
        set_menu_guide(0, 1, 1);
        if (FadeStep()) {
            // The dialog kind is set before the job is entered, so the card dialog starts as a
            // garage save.
            card_dialog_kind = SAVE_KIND_GARAGE;
            enter_job(kJobCardDialog);
        }
        break;
    default: break;
    }
    // Both windows are updated in the fading state too, so the name and grid stay visible until
    // the screen is dark.
    update_area_window(0);
    update_area_window(1);
    update_ui_frame(kFrameNameEntry);
}

// The character grid: 40 characters in four rows of ten, a rule, and the
// space, back and end entries between white bars.
void *name_grid_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    // Without a window the packet pointer goes back unchanged, which means nothing was added.
    const area_window *w = Window(n);
    if (!w) return packet;
    const GarageMenuState &s = garage_state.menu;
    const int32_t x = w->x, y = w->y;
    // The angle moves 128 of 4096 per frame count, so the blink repeats every 32 counts: dark from
    // 14 to 29, lit for the other 16.
    const bool blink = BlinkOn();
    void *p = packet;
    for (int32_t i = 0; i < kGridCharacters; ++i) {
        const int32_t colour = i == s.grid_index && blink ? kTextHighlighted : kTextNormal;
        // Entry 12 is column 2 of row 1, drawn at x + 84 and y + 88. The + 1 skips the blank at
        // the start of the character set, as the typing code does.
        p = Character(ot, p, x + 36 + 24 * (i % kGridColumns), y + 56 + 32 * (i / kGridColumns), name_charset[i + 1],
                      colour);
    }
    p = add_tile(ot, p, x + 20, y + 192, 256, 2, kWhite, kWhite, kWhite);
    const int32_t row_y = y + 200;
    p = add_tile(ot, p, x + 24, row_y, 1, 16, kWhite, kWhite, kWhite);
    int32_t lx = x + 28;
    for (int32_t k = 0; k < kBottomColumns; ++k) {
        const int32_t colour = kSpaceEntry + k == s.grid_index && blink ? kTextHighlighted : kTextNormal;
        const int32_t width = Label(ot, p, k, lx, row_y, colour);
        // Each bar is placed by the width of the label before it: a label 40 wide at x + 28 puts
        // its bar at x + 72 and the next label at x + 76. A missing label has width 0 and its bars
        // simply stand closer.
        p = add_tile(ot, p, lx + width + 4, row_y, 1, 16, kWhite, kWhite, kWhite);
        lx += width + 8;
    }
    // Primitives linked into the same ordering table entry are drawn last added first, so the
    // texture page added at the end is in force for the text and labels above.
    return add_drawmode(ot, p, kLabelPage);
}

// The name being entered: eight characters over their underlines, the one
// at the cursor blinking.
void *name_edit_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const area_window *w = Window(n);
    if (!w) return packet;
    const GarageMenuState &s = garage_state.menu;
    const int32_t x = w->x, y = w->y;
    const bool blink = BlinkOn();
    void *p = packet;
    for (int32_t i = 0; i < GARAGE_NAME_LENGTH; ++i) {
        const bool at_cursor = i == s.name_cursor;
        const int32_t cx = x + 8 + 12 * i;
        // The underline dims to 8 in the same phase in which its character loses the highlight, so
        // the cursor can be seen even on a blank.
        const int32_t level = at_cursor && !blink ? kDimUnderline : kWhite;
        p = add_tile(ot, p, cx, y + 72, 8, 2, level, level, level);
        const char c = s.name_edit[i];
        // A zero skips the character but not its underline, so the eight places remain visible.
        if (c != 0) p = Character(ot, p, cx, y + 52, c, at_cursor && blink ? kTextHighlighted : kTextNormal);
    }
    // The characters are the label page's font (as the grid's are).
    return add_drawmode(ot, p, kLabelPage);
}

} // extern "C"
