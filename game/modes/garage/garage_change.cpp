// The garage's car change, paint screen and emblem choice: the group and
// maker choice (jobs 1.65, 1.66), the car choice among the unlocked cars of
// that group and maker (1.67), the paint colour (1.68) and the emblem with
// its preview (1.69, 1.70, also opened from the emblem editor), with the
// area-window renderers of their five windows. The shown slot is written only at the
// end of a take's fade. Their state is the change part of the garage's one
// record (garage_state.h).
#include <string.h>

#include <initializer_list>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/garage/garage.h"
#include "game/modes/garage/garage_state.h"
#include "game/modes/mode_menu.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/saves/number_format.h"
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
constexpr uint16_t kJobCarView = 0x0140;      // 1.64
constexpr uint16_t kJobInfo = 0x0142;         // 1.66
constexpr uint16_t kJobCarChoice = 0x0143;    // 1.67
constexpr uint16_t kJobPaint = 0x0144;        // 1.68
constexpr uint16_t kJobEmblemChoice = 0x0145; // 1.69
constexpr uint16_t kJobEmblemRun = 0x0146;    // 1.70

// Sub-states.
enum : uint16_t { kLoad = 0, kGroup = 1, kToMaker = 2, kMaker = 3, kMakerDone = 4, kGroupLeave = 8 };
// The car, paint and emblem jobs share these values. In the emblem job kToEmblem is the way out
// without taking an emblem, and in the paint job it is the way to the emblem choice.
enum : uint16_t { kInput = 0, kTake = 3, kToEmblem = 4, kBack = 8 };

// Sounds.
constexpr int32_t kSeStep = 0, kSeConfirm = 1, kSeCancel = 2, kSeRefuse = 4;

constexpr uint8_t kHighlightedDisabled = 4;
constexpr int32_t kGroups = 4, kMakers = 4, kFirstGroup = 2;
constexpr uint32_t kCarBits = 0xFFFFF;
// A car code modulo 40 is the car within its group and maker: 0..19 are the plain cars and adding
// 20 gives the painted one. kOwnSlots stops before slot 8, the bonus slot, so a car there does not
// count as owned in the car list.
constexpr int32_t kCarsPerModel = 20, kPaintedModels = 20, kKeptCar = 39, kOwnSlots = 8;
// Paint choices run 0..16, where 0 stands for the car's own colours; this is a count, one more
// than GARAGE_PAINT_LIMIT.
constexpr int32_t kPaints = 17;
constexpr uint8_t kIconRestart = 250;
constexpr int32_t kMakerPictures = 196608;    // from the groups' pictures to the makers'

// Intro item 0 times the car's fade (as on the car-information screen).
constexpr int8_t kIntroGoing = 3, kIntroGone = 5;

// Menu frame flags.
constexpr int32_t kFrameChoice = 0x10002, kFrameChoiceOut = 0x10006, kFrameCarChoice = 0x1008E,
                  kFramePaint = 0x10046;

// Widgets: the take and back widgets of the car and paint screens.
constexpr int32_t kWidgetWidth = 68, kWidgetHeight = 32;
constexpr int32_t kLabelTake = 83, kLabelEmblem = 42, kLabelBack = 85, kLabelFirstMaker = 4;
constexpr int32_t kChoiceStyle = 3;

// Area-window kinds (renderer slot + 1 in the high byte).
constexpr int32_t kKindCar = 0x0200, kKindGroup = 0x0300, kKindMaker = 0x0400, kKindPaint = 0x0500;

// The car strip.
constexpr int32_t kStripX = 40, kStripY = 288, kStripW = 240, kStripH = 24;
constexpr int32_t kOwnedY480 = 240, kOwnedY512 = 256;

// Window texts.
constexpr int32_t kTextNormal = 0x7FF8, kTextBlink = 0x7FF9;
constexpr int32_t kLabelPage = 56, kTextStep = 6;
constexpr int32_t kWhite = 255;

GarageChangeState &Change() { return garage_state.change; }
GarageMenuState &Menu() { return garage_state.menu; }
// In these screens item 0 holds the paint byte and item 1 the emblem byte of the shown car. They
// carry both values between the paint screen and the emblem choice.
int16_t *CarItems() { return PlayerCourseChoices[0]; }

// A missing intro item reads as gone, so the paint job's wait for the car's fade cannot hang on
// it.
int32_t IntroState() { return Intro() ? (int32_t)Intro()->state : (int32_t)kIntroGone; }
void SetIntro(int8_t state) {
    if (intro_item *i = Intro()) {
        i->state = state;
        i->counter = 0;
    }
}
// A missing window reads as closed: states that wait for it to close go on, while input that needs
// it open stays shut.
int32_t WindowState(int32_t n) { return Window(n) ? (int32_t)Window(n)->state : (int32_t)AREA_WINDOW_CLOSED; }
bool WindowOpen(int32_t n) { return WindowState(n) == AREA_WINDOW_OPEN; }
bool WindowClosed(int32_t n) { return WindowState(n) == AREA_WINDOW_CLOSED; }
// This only starts the closing. The job has to go on calling update_area_window and wait for
// WindowClosed before it sets the same window number up again.
void CloseWindow(int32_t n) {
    if (area_window *w = Window(n)) w->state = AREA_WINDOW_SINK;
}
void ShowWindow(int32_t n) {
    if (area_window *w = Window(n)) w->start = 1;
}

icon_sprite *Icon(int32_t n) {
    return icon_sprite_pool && n >= 0 && n < icon_sprite_count ? &icon_sprite_pool[n] : nullptr;
}

// Row 0's group and maker, kept inside 0..3 for table lookups.
int32_t Group() { return SelectionRows[0][0] < kGroups ? SelectionRows[0][0] : 0; }
int32_t Maker() { return SelectionRows[0][1] < kMakers ? SelectionRows[0][1] : 0; }

// The progress data has one word per group and maker, four makers to a group, with one bit per car
// in the low 20 bits. Group 2, maker 1 is word 4 * 2 + 1 = 9; higher bits are masked off before
// counting.
int32_t Unlocked(int32_t group, int32_t maker) {
    return __builtin_popcount(player_entry.progress[kMakers * group + maker] & kCarBits);
}
int32_t GroupUnlocked(int32_t group) {
    int32_t n = 0;
    for (int32_t m = 0; m < kMakers; ++m) n += Unlocked(group, m);
    return n;
}

// The new-car marks are the four result rows of the progress data.
bool MarkedCar(int32_t group, int32_t maker, int32_t car, int32_t fields) {
    // `fields` says how much must agree: 1 compares the group alone, 2 the group and maker, 3 the
    // car number as well. Callers pass 0 for what is not compared.
    for (const uint8_t(&r)[4] : player_entry.results) {
        if (r[0] != group) continue;
        if (fields >= 2 && r[1] != maker) continue;
        if (fields >= 3 && r[2] != car) continue;
        return true;
    }
    return false;
}

void PlaceWidget(int32_t n, int32_t x, int32_t y, int32_t label) {
    init_widget(n, x, y, kWidgetWidth, kWidgetHeight, WIDGET_START, 0, 1, 0, label);
}

void SlideAllOut(int32_t count) {
    for (int32_t n = 0; n < count; ++n) SlideOut(n);
}

// The vertical cursor over the screen's widgets, the one under it
// highlighted (a disabled one with its own highlight).
void WidgetCursor(int32_t count) {
    GarageMenuState &s = Menu();
    // The old widget goes back to normal before the cursor moves, or it would keep its highlight
    // next to the new one. Callers set `disabled` before this call, because the highlight chosen
    // at the end depends on it.
    SetChoice(s.garage_cursor, kNormal);
    menu_cursor_input(0, CURSOR_HALF, &s.garage_cursor, count, 0);
    const widget *w = Widget(s.garage_cursor);
    SetChoice(s.garage_cursor, w && w->disabled ? kHighlightedDisabled : kHighlighted);
}

// One frame of a leaving fade; true once it has run out.
bool FadeStep() {
    // The caller sets screen_fade to kScreenFadeFrames when the leaving starts; this is then
    // called once a frame and must not run twice in one frame, or the fade halves in length.
    --screen_fade;
    LeaveFade();
    return screen_fade <= 0;
}

// Besides putting the code into row 0, this clears paint and emblem, so a newly browsed car is
// shown in its own colours without an emblem.
void SetCar(int32_t code) {
    unpack_car_code(SelectionRows[0], code);
    CarItems()[0] = 0;
    CarItems()[1] = 0;
}

// The car number of a garage slot's code as the car list compares it: the
// plain model's number, the kept car 39 as it is.
int32_t SlotCar(int32_t code) {
    // Code 385 gives 385 % 40 = 25 and then 5, so a painted car 5 counts as car 5. Code 79 gives
    // 39, which stays 39 and so matches none of the list's numbers 0..19.
    const int32_t car = code % 40;
    return car == kKeptCar ? car : car % kCarsPerModel;
}

// ---- the group and maker choice ----

void GroupSetup() {
    GarageMenuState &s = Menu();
    ModeFrame = 0;
    ScreenFrame = 0;
    // The flag must start at 0: cancelling the maker choice sets it to 1, and kMakerDone reads it
    // to tell going back from going on.
    s.screen_flag = 0;
    SelectionRows[0][0] = kFirstGroup;
    for (int32_t n = 0; n < kGroups; ++n) init_icon_sprite(n, -2, 0, 1);
    // The stripe box takes its rectangle from icon 0, so the icons have to be initialised first.
    if (const icon_sprite *icon = Icon(0)) init_stripe_box(icon->stripe, icon->x, icon->y, icon->width, icon->height, 0, 0);
    init_widget(0, 12, 72, 240, 32, WIDGET_START, 0, kGroups, kChoiceStyle, kFirstGroup);
    init_area_window(0, 36, 336, 248, 34, 0, kKindGroup);
    ShowWindow(0);
}

// The icon sprites' pictures between the groups' and the makers'.
void MoveIconPictures(int32_t bytes) {
    // The shift is relative to where the pointers stand now, so it must be undone exactly once:
    // MakerSetup adds the offset, and cancelling the maker choice takes the same amount off. A
    // second shift the same way would point past the makers' pictures.
    for (int32_t n = 0; n < kGroups; ++n)
        if (icon_sprite *icon = Icon(n); icon && icon->pictures) icon->pictures += bytes;
}

void MakerSetup() {
    // Only the maker starts again. The group in column 0 has to survive, since the counts and the
    // car list are looked up by both.
    SelectionRows[0][1] = 0;
    MoveIconPictures(kMakerPictures);
    for (int32_t n = 0; n < kMakers; ++n) init_icon_sprite(n, -2, 0, 1);
    init_area_window(0, 108, 336, 112, 34, 0, kKindMaker);
    init_widget(0, 40, 72, 192, 32, WIDGET_START, 0, kMakers, kChoiceStyle, kLabelFirstMaker);
    ShowWindow(0);
}

// Left and Right step `*value` within 0..3 while the shown icon is ready;
// the new icon restarts and widget 0 shows the new choice.
void ChoiceStep(uint8_t *value, int32_t label_base) {
    // A stored value outside 0..3 is taken as 0, so the icon lookup and the widget's four choices
    // stay in range.
    const int32_t before = *value < 4 ? *value : 0;
    int32_t v = before;
    // A step sets the new icon's state to 250, which is not below 128, so further steps are
    // ignored until that icon's state has dropped again. A missing icon does not block the input.
    if (const icon_sprite *icon = Icon(before); !icon || icon->state < 128) {
        const uint16_t repeat = pad_records[0].repeat;
        // The choice stops at both ends instead of wrapping, and Right wins when both directions
        // are held.
        if ((repeat & PAD_RIGHT) && v < 3)
            ++v;
        else if ((repeat & PAD_LEFT) && v > 0)
            --v;
    }
    *value = (uint8_t)v;
    if (v != before) {
        play_se(kSeStep);
        if (icon_sprite *icon = Icon(v)) {
            icon->picture = 0;
            icon->state = kIconRestart;
        }
    }
    // The widget is refreshed on every call, not just after a step. Its label is the base plus the
    // choice: maker 2 shows label 4 + 2 = 6, and groups count from 0.
    if (widget *w = Widget(0)) {
        for (int32_t n = 0; n < 4; ++n) w->choices[n] = n == v ? kHighlighted : kNormal;
        w->label = (uint8_t)(label_base + v);
    }
}

void CloseChoice() {
    SlideOut(0);
    CloseWindow(0);
}

// ---- the car list ----

void CarListSetup() {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    ModeFrame = 0;
    ScreenFrame = 0;
    s.screen_flag = 0;
    // From here until the car choice is left, garage_index counts positions in car_list and is not
    // a garage slot. The slot to write stays in change_slot.
    s.garage_index = 0;
    s.garage_cursor = 0;
    s.garage_widgets = 2;
    reset_job_counters();
    init_memory_pools();
    PlaceWidget(0, 24, 88, kLabelTake);
    PlaceWidget(1, 24, 128, kLabelBack);
    init_report_window();
    init_area_window(1, 24, 192, 84, 34, 0, kKindCar);
    setup_draw_context(5);
    const int32_t group = Group(), maker = Maker();
    const uint32_t mask = player_entry.progress[kMakers * group + maker];
    c.car_count = 0;
    for (int32_t n = 0; n < kCarsPerModel; ++n) {
        // car_state is 0 for a locked car, 1 for an unlocked one and 2 for one that also stands in
        // one of the first eight garage slots. It is indexed by car number.
        c.car_state[n] = (int8_t)((mask >> n) & 1);
        if (!c.car_state[n]) continue;
        uint8_t row[4] = {(uint8_t)group, (uint8_t)maker, (uint8_t)n, 0};
        // car_list is packed without gaps, unlike car_state. With cars 0, 3 and 7 unlocked it
        // holds three codes, and position 1 is car 3.
        c.car_list[c.car_count++] = (int16_t)pack_car_code(row);
        for (int32_t slot = 0; slot < kOwnSlots; ++slot) {
            const int32_t code = garage_read_slot(slot).code;
            // Dividing a code by 40 gives the same group and maker index as the progress data: 385
            // / 40 = 9 is group 2, maker 1. SlotCar folds the painted car onto its plain number,
            // so owning either one marks the car. Empty slots read as -1 and are skipped.
            if (code >= 0 && code / 40 == kMakers * group + maker && SlotCar(code) == n) c.car_state[n] = 2;
        }
    }
    // The list is never empty here: the maker choice refuses a maker
    // without unlocked cars.
    SetCar(c.car_count > 0 ? c.car_list[0] : 0);
}

int32_t ShownCarState() {
    // The remainder maps a painted car, 20..39, onto the entry of its plain model.
    const int32_t n = SelectionRows[0][2] % kCarsPerModel;
    return Change().car_state[n];
}

void DrawCarStrip() {
    const GarageChangeState &c = Change();
    P_TAG *ot = &cur_frame->ot[0][0];
    const UvRecord strip = {0, 64, kStripW, kStripH};
    prim_cursor = (uint8_t *)add_sprite(ot, prim_cursor, kStripX, kStripY, &strip, 0, 1);
    const int32_t shown = SelectionRows[0][2] % kCarsPerModel;
    for (int32_t n = 0; n < kCarsPerModel; ++n) {
        // Bars are placed by car number, so a locked car leaves a gap. Car 0 starts at x 41 and
        // car 19 at 41 + 12 * 19 = 269, which ends at 279, just inside the strip's right edge at
        // 280.
        if (!c.car_state[n]) continue;
        const bool is_shown = n == shown;
        prim_cursor = (uint8_t *)add_tile(ot, prim_cursor, kStripX + 1 + 12 * n, kStripY, 10, 22, is_shown ? 240 : 255,
                                          is_shown ? 122 : 189, is_shown ? 20 : 0);
    }
    // The owned mark appears just for state 2, the cars that the take widget refuses.
    if (c.car_state[shown] == 2) {
        const UvRecord owned = {32, 32, 40, 16};
        prim_cursor = (uint8_t *)add_sprite(ot, prim_cursor, 142, region_id == 1 ? kOwnedY480 : kOwnedY512,
                                            &owned, 0, 0);
    }
}

// ---- the window texts ----

int Layout() { return region_id == 1 ? 1 : 0; }

// The cosine's full turn is 4096, so the blink repeats every 32 counts of ScreenFrame, 16 in each
// colour. The offset of 682 puts the blink colour on counts 14 to 29 of each round.
int32_t TextColour(bool blinks) { return blinks && rcos(ScreenFrame * 128 - 682) < 0 ? kTextBlink : kTextNormal; }

// Label sprite `index` of the layout's sheet at (x, y); the x of the next
// one (2 pixels after it).
int32_t Label(P_TAG *ot, void *&p, int32_t index, int32_t x, int32_t y) {
    const WidgetLabelTables *t = widget_label_tables[Layout()];
    // A missing sheet or an index outside it draws nothing and returns x unchanged, so the next
    // label moves up into its place.
    if (!t || !t->sheet || index < 0 || index >= t->sheet_count) return x;
    const uint8_t *const c = t->sheet[index];
    const UvRecord uv = {c[0], c[1], c[2], c[3]};
    p = add_sprite(ot, p, x, y, &uv, kTextNormal, 0);
    return x + uv.w + 2;
}

int32_t Labels(P_TAG *ot, void *&p, std::initializer_list<int32_t> labels, int32_t x, int32_t y) {
    // Each label starts where the last one ended, and the result is where the following number
    // goes. `p` is passed by reference, so the packet pointer moves on with it.
    for (int32_t l : labels) x = Label(ot, p, l, x, y);
    return x;
}

// The x after the text.
int32_t Text(P_TAG *ot, void *&p, const char *text, int32_t x, int32_t y, int32_t colour) {
    p = add_text(ot, p, x, y, text, colour, 0, 0);
    // The advance assumes 6 pixels for each character: a two-digit number moves x on by 12.
    return x + kTextStep * (int32_t)strlen(text);
}

void *TwoDigits(P_TAG *ot, void *p, int32_t n, std::initializer_list<int32_t> labels, int32_t value, bool blinks) {
    const area_window *w = Window(n);
    if (!w) return p;
    const int32_t y = w->y + 32;
    const int32_t x = Labels(ot, p, labels, w->x + 8, y);
    char digits[3] = {0, 0, 0};
    // The buffer holds two digits and the terminator, so a value outside 0..99 is shown as 0
    // instead of running past it.
    fmt_number(digits, value >= 0 && value <= 99 ? value : 0, 1);
    Text(ot, p, digits, x, y, TextColour(blinks));
    // The draw mode is linked last and therefore takes effect first, so the labels and text above
    // are drawn from the label page whatever page was in force. Moving it before them would leave
    // them on the wrong page.
    return add_drawmode(ot, p, kLabelPage);
}

} // namespace

extern "C" {

// ---- jobs ----

void garage_entry_init(void) {
    reset_job_counters();
    init_memory_pools();
    set_menu_guide(0, 1, 1);
    // GroupSetup places icons, a widget and a window, so it comes after the pools are initialised,
    // the order that CarListSetup and garage_paint_setup keep too.
    GroupSetup();
    enter_job(kJobInfo);
    update_ui_frame(kFrameChoice);
}

void garage_update_info(void) {
    GarageMenuState &s = Menu();
    ++ModeFrame;
    // The way through is load, group, wait, maker, wait, and then the car list, or back to the
    // group when the maker was cancelled. Cancelling the group fades out to the car view instead.
    // The waits exist because both choices use widget 0 and window 0.
    switch (job_arg) {
    case kLoad:
        // The loader is called again every frame until it returns 1; no input is read before that.
        if (load_icon_sheets() == 1) {
            set_menu_guide(1, 1, 1);
            job_arg = kGroup;
        }
        break;
    case kGroup:
        draw_select_arrows(160, 204, 48, 0, Group(), 0, kGroups);
        update_icon_sprite(Group());
        // Input waits for the window to be fully open. A choice starts closing it, so one press
        // cannot be taken twice.
        if (!WindowOpen(0)) break;
        ChoiceStep(&SelectionRows[0][0], 0);
        if (Decide()) {
            // A group without a single unlocked car is refused here, so the maker choice always
            // has at least one maker that can be confirmed.
            if (GroupUnlocked(Group()) == 0) {
                play_se(kSeRefuse);
                break;
            }
            play_se(kSeConfirm);
            ModeFrame = 0;
            CloseChoice();
            job_arg = kToMaker;
        } else if (Cancel()) {
            play_se(kSeCancel);
            screen_fade = kScreenFadeFrames;
            CloseChoice();
            job_arg = kGroupLeave;
        }
        break;
    case kToMaker:
        // Both the window and the widget must be gone, as MakerSetup initialises the same numbers
        // again and would cut off their movement.
        if (WindowClosed(0) && Gone(0)) {
            MakerSetup();
            job_arg = kMaker;
        }
        break;
    case kMaker:
        draw_select_arrows(160, 204, 48, 0, Maker(), 0, kMakers);
        update_icon_sprite(Maker());
        if (!WindowOpen(0)) break;
        ChoiceStep(&SelectionRows[0][1], kLabelFirstMaker);
        if (Decide()) {
            // CarListSetup relies on this refusal: past it, the list holds at least one car.
            if (Unlocked(Group(), Maker()) == 0) {
                play_se(kSeRefuse);
                break;
            }
            play_se(kSeConfirm);
            ModeFrame = 0;
            CloseChoice();
            job_arg = kMakerDone;
        } else if (Cancel()) {
            play_se(kSeCancel);
            // Cancel and confirm both leave through kMakerDone; the flag alone tells them apart
            // there.
            s.screen_flag = 1;
            CloseChoice();
            job_arg = kMakerDone;
        }
        break;
    case kMakerDone:
        if (!WindowClosed(0)) break;
        if (s.screen_flag == 0) {
            CarListSetup();
            enter_job(kJobCarChoice);
        } else {
            // The pictures go back to the groups' before the group choice is set up, or its icons
            // would show the makers' pictures.
            MoveIconPictures(-kMakerPictures);
            GroupSetup();
            job_arg = kGroup;
        }
        break;
    case kGroupLeave:
        if (FadeStep()) {
            garage_setup_car_items();
            enter_job(kJobCarView);
        }
        break;
    default: break;
    }
    if (const icon_sprite *icon = Icon(0)) update_stripe_box(icon->stripe);
    draw_widget(0);
    update_area_window(0);
    // The state is read after the switch, so a change made in this frame already picks the frame
    // flags for the new state.
    const uint16_t arg = job_arg;
    update_ui_frame(arg >= kToMaker && arg <= kMakerDone ? kFrameChoiceOut : kFrameChoice);
}

void garage_update_car_view(void) {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    ++ModeFrame;
    ++ScreenFrame;
    const bool loaded = garage_car_display() != 0;
    // All the exits start in the same frame: windows, car fade, widgets and screen fade. Nothing
    // is written to the garage until the screen fade has run out in the state named by `next`.
    const auto leave = [&](uint16_t next) {
        CloseWindow(0);
        CloseWindow(1);
        SetIntro(kIntroGoing);
        SlideAllOut(2);
        screen_fade = kScreenFadeFrames;
        job_arg = next;
    };
    switch (job_arg) {
    case kInput: {
        set_menu_guide(1, 1, 1);
        // Browsing and confirming wait for the car's load, widget 0 and window 0, so a second car
        // cannot be asked for while one is still loading.
        const bool settled = loaded && WidgetState(0) == WIDGET_OPEN && WindowOpen(0);
        if (settled && c.car_count > 0) {
            const int16_t before = s.garage_index;
            menu_cursor_input(CURSOR_HORIZONTAL | CURSOR_WRAP, CURSOR_HALF, &s.garage_index, c.car_count, 0);
            // With a single car the wrapping cursor comes back to the same index, and this
            // comparison keeps that car from being faded out and loaded again.
            if (s.garage_index != before) {
                SetCar(c.car_list[s.garage_index]);
                garage_car_display_change();
            }
        }
        // Taking is open for state 1 alone: a car already owned stays visible but cannot be taken
        // again. Set before WidgetCursor, which picks the highlight from it.
        if (widget *w = Widget(0)) w->disabled = ShownCarState() == 1 ? 0 : 1;
        WidgetCursor(2);
        if (!settled) break;
        if (Decide() && s.garage_cursor == 0) {
            // The disabled widget can still be under the cursor, so the press itself is tested
            // again and refused.
            if (ShownCarState() != 1) {
                play_se(kSeRefuse);
                break;
            }
            play_se(kSeConfirm);
            leave(kTake);
        } else if (Decide() || Cancel()) {
            play_se(Cancel() ? kSeCancel : kSeConfirm);
            leave(kBack);
        }
        break;
    }
    case kTake:
    case kBack:
        if (!FadeStep()) break;
        // The slot is checked before writing, and kBack passes through without touching it. The
        // new entry starts with emblem and paint bytes of 0.
        if (job_arg == kTake && s.change_slot >= 0 && s.change_slot < GARAGE_SLOTS)
            garage_list[s.change_slot] = CarListEntry{(int16_t)pack_car_code(SelectionRows[0]), 0, 0};
        // garage_index turns from a list position back into the slot, which must happen before the
        // car view's items are set up.
        s.garage_index = s.change_slot;
        garage_setup_car_items();
        enter_job(kJobCarView);
        break;
    default: break;
    }
    draw_widget(0);
    draw_widget(1);
    if (WindowOpen(1)) DrawCarStrip();
    garage_car_display_draw(loaded, 1);
    update_area_window(0);
    update_area_window(1);
    // The arrows get a range one wider at each end than the index can reach, to suit a cursor that
    // wraps; the group and maker choices stop at their ends and pass the true range. The test also
    // steps the car's fade once a frame.
    if (update_intro_item(0) > 0) draw_select_arrows(160, 144, 8, 1, s.garage_index, -1, c.car_count + 1);
    update_ui_frame(kFrameCarChoice);
}

void garage_paint_setup(int32_t paint, int32_t emblem) {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    // Values out of range become 0. The car itself is not passed in: it must already stand in row
    // 0, and garage_index must hold its slot, because the take at the end uses both. Returning
    // from the emblem choice runs this set-up again with the values kept in CarItems.
    c.paint_choice = (int16_t)(paint >= 0 && paint <= GARAGE_PAINT_LIMIT ? paint : 0);
    CarItems()[0] = c.paint_choice;
    CarItems()[1] = (int16_t)(emblem >= 0 && emblem <= GARAGE_EMBLEM_LIMIT ? emblem : 0);
    ModeFrame = 0;
    ScreenFrame = 0;
    s.screen_flag = 0;
    s.garage_cursor = 0;
    s.garage_widgets = 3;
    reset_job_counters();
    init_memory_pools();
    PlaceWidget(0, 24, 88, kLabelTake);
    PlaceWidget(1, 24, 128, kLabelEmblem);
    PlaceWidget(2, 24, 168, kLabelBack);
    init_report_window();
    init_area_window(1, 24, 232, 84, 34, 0, kKindPaint);
    setup_draw_context(5);
    enter_job(kJobPaint);
}

void garage_update_entry(void) {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    ++ModeFrame;
    ++ScreenFrame;
    const bool loaded = garage_car_display() != 0;
    const auto leave = [&](uint16_t next) {
        SlideAllOut(3);
        CloseWindow(0);
        CloseWindow(1);
        SetIntro(kIntroGoing);
        screen_fade = kScreenFadeFrames;
        job_arg = next;
    };
    switch (job_arg) {
    case kInput: {
        set_menu_guide(1, 1, 1);
        const bool settled = loaded && WidgetState(0) == WIDGET_OPEN && WindowOpen(0);
        if (settled) {
            const int16_t before = c.paint_choice;
            menu_cursor_input(CURSOR_HORIZONTAL | CURSOR_WRAP, CURSOR_HALF, &c.paint_choice, kPaints, 0);
            if (c.paint_choice != before) {
                // The car is reduced to its plain number before 20 is added, so repeated changes
                // do not pile up: car 25 with paint 3 gives 5 + 20 = 25, and with paint 0 it gives
                // 5.
                const int32_t car = SelectionRows[0][2] % kCarsPerModel;
                SelectionRows[0][2] = (uint8_t)(car + (c.paint_choice > 0 ? kPaintedModels : 0));
                CarItems()[0] = c.paint_choice;
                garage_car_display_change();
            }
        }
        // An emblem can only be chosen on a painted car; with the car's own colours the emblem
        // widget is disabled, and the press is refused further down.
        if (widget *w = Widget(1)) w->disabled = c.paint_choice == 0 ? 1 : 0;
        WidgetCursor(3);
        if (!settled) break;
        if (Decide() && s.garage_cursor == 0) {
            play_se(kSeConfirm);
            leave(kTake);
        } else if (Decide() && s.garage_cursor == 1) {
            if (c.paint_choice == 0) {
                play_se(kSeRefuse);
                break;
            }
            play_se(kSeConfirm);
            leave(kToEmblem);
        } else if (Decide() || Cancel()) {
            play_se(Cancel() ? kSeCancel : kSeConfirm);
            leave(kBack);
        }
        break;
    }
    case kTake:
        if (!FadeStep()) break;
        // The slot is still in garage_index here, unlike in the car choice. The entry takes the
        // code first, then the emblem byte, then the paint byte, the reverse of the order in
        // CarItems.
        if (s.garage_index >= 0 && s.garage_index < GARAGE_SLOTS)
            garage_list[s.garage_index] = CarListEntry{(int16_t)pack_car_code(SelectionRows[0]),
                                                       (uint8_t)CarItems()[1], (uint8_t)CarItems()[0]};
        garage_setup_car_items();
        enter_job(kJobCarView);
        break;
    case kToEmblem:
        // This way out does not step the screen fade; it waits for the widget and for the car's
        // own fade. The garage slot stays unwritten, since the paint and emblem are still being
        // chosen.
        if (Gone(0) && IntroState() == kIntroGone) {
            // Cleared so that LeaveEmblemChoice comes back to the paint screen and not to the
            // editor.
            Menu().emblem_from_editor = 0;
            enter_job(kJobEmblemChoice);
        }
        break;
    case kBack:
        if (FadeStep()) {
            garage_setup_car_items();
            enter_job(kJobCarView);
        }
        break;
    default: break;
    }
    for (int32_t n = 0; n < 3; ++n) draw_widget(n);
    garage_car_display_draw(loaded, 1);
    update_area_window(0);
    update_area_window(1);
    if (update_intro_item(0) > 0) draw_select_arrows(160, 144, 8, 1, c.paint_choice, -1, 18);
    update_ui_frame(kFramePaint);
}

// ---- area-window renderers ----

// The car choice: the car's number.
void *car_choice_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const uint8_t *r = SelectionRows[0];
    // Cars count from 0 but are shown from 1, so car 5 reads as 6. The number blinks when group,
    // maker and car all match one of the new-car marks.
    return TwoDigits(ot, packet, n, {64, 25, 123}, r[2] + 1, MarkedCar(r[0], r[1], r[2], 3));
}

// The group choice: the group's unlocked cars of 80, then all of 320.
void *group_choice_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const area_window *w = Window(n);
    if (!w) return packet;
    void *p = packet;
    const int32_t group = Group();
    const int32_t y = w->y + 32, colour = TextColour(MarkedCar(group, 0, 0, 1));
    int32_t x = Labels(ot, p, {23, 24}, w->x + 8, y);
    // The totals follow from the table: 4 makers of 20 cars make 80 for a group, and 4 groups make
    // 320.
    x = Text(ot, p, fmt_fraction(GroupUnlocked(group), 80, 1), x, y, colour);
    p = add_tile(ot, p, x, y - 2, 1, 20, kWhite, kWhite, kWhite);
    x = Labels(ot, p, {31, 25, 24}, x + 42, y);
    int32_t all = 0;
    for (int32_t g = 0; g < kGroups; ++g) all += GroupUnlocked(g);
    Text(ot, p, fmt_fraction(all, 320, 2), x, y, colour);
    return add_drawmode(ot, p, kLabelPage);
}

// The maker choice: the unlocked cars of the group and maker of 20.
void *maker_choice_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const area_window *w = Window(n);
    if (!w) return packet;
    void *p = packet;
    const int32_t y = w->y + 32;
    const int32_t x = Labels(ot, p, {23, 24}, w->x + 8, y);
    Text(ot, p, fmt_fraction(Unlocked(Group(), Maker()), 20, 1), x, y, TextColour(MarkedCar(Group(), Maker(), 0, 2)));
    return add_drawmode(ot, p, kLabelPage);
}

// The paint screen: the paint colour.
void *paint_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    return TwoDigits(ot, packet, n, {26, 25, 123}, Change().paint_choice, false);
}

} // extern "C"

// ---- the emblem choice ----

namespace {

constexpr uint16_t kJobEditor = 0x0301;       // 3.1
// Choices run 0..24. Number 25 is no choice of its own but the picture shown in place of a locked
// emblem, so it also serves as the test for one.
constexpr int32_t kEmblems = 25, kLockedEmblem = 25, kFirstUnlockable = 21;
constexpr int32_t kFrameEmblem = 0x1004A;
constexpr int32_t kKindEmblem = 0x0600;
constexpr int32_t kPreviewX = 128, kPreviewY = 128, kPreviewW = 64, kPreviewH = 128;
constexpr int32_t kPreviewFull = 128, kPreviewMove = 16;
constexpr int32_t kEmblemSlot = 0, kEmblemPageX = 640, kEmblemClutX = 640, kEmblemClutY = 64;
enum : int16_t { kPreviewWaits = 0, kPreviewShows = 1, kPreviewCloses = 2 };

// Emblem 0 is the player's own picture, emblem k > 0 picture k - 1 of the
// disc's emblem file; emblem slot 0 shows it.
void UploadChoice(int32_t emblem) {
    if (emblem == 0) {
        upload_emblem(CustomEmblemBuffers, 0, kEmblemSlot);
        return;
    }
    const int32_t n = emblem - 1;
    // The whole picture must lie within the loaded file: emblem 25 is picture 24 and needs 25
    // pictures' worth of bytes. The product is taken in 64 bits so that it cannot overflow.
    if (emblem > 0 && emblem <= kLockedEmblem && loaded_emblem_file &&
        (uint64_t)(n + 1) * EMBLEM_PICTURE_BYTES <= loaded_emblem_bytes) {
        upload_emblem(loaded_emblem_file, n, kEmblemSlot);
        return;
    }
    upload_emblem(nullptr, -1, kEmblemSlot);
}

void DrawPreview() {
    GarageChangeState &c = Change();
    const int32_t level = c.preview_timer < kPreviewFull ? c.preview_timer : kPreviewFull;
    P_TAG *ot = &cur_frame->ot[0][0];
    if (Menu().screen_flag == kPreviewShows) {
        // Two triangles make up the 64 by 128 rectangle from a 64 by 64 picture, so each texture
        // row covers two lines.
        const int32_t x0 = kPreviewX, x1 = kPreviewX + kPreviewW, y0 = kPreviewY, y1 = kPreviewY + kPreviewH;
        const int32_t page = GetTPage(0, 0, kEmblemPageX, 0), clut = GetClut(kEmblemClutX, kEmblemClutY);
        const int32_t xa[3] = {x0, x1, x0}, ya[3] = {y0, y0, y1}, ua[3] = {0, 63, 0}, va[3] = {0, 0, 63};
        const int32_t xb[3] = {x1, x0, x1}, yb[3] = {y0, y1, y1}, ub[3] = {63, 0, 63}, vb[3] = {0, 63, 63};
        prim_cursor = (uint8_t *)draw_poly_ft3(ot, prim_cursor, xa, ya, ua, va, page, clut, 0, level);
        prim_cursor = (uint8_t *)draw_poly_ft3(ot, prim_cursor, xb, yb, ub, vb, page, clut, 0, level);
        // The sine reaches 4096 either way, so the grey swings between 0 and 128 over 64 frames.
        // The tile is linked after the picture and so lies behind it.
        const int32_t grey = 64 - rsin(ScreenFrame * 64) / 64;
        prim_cursor = (uint8_t *)add_tile(ot, prim_cursor, kPreviewX, kPreviewY, kPreviewW, kPreviewH, grey, grey, grey);
        // The picture's brightness climbs by 4 a frame and reaches 128 after 32 frames.
        if (c.preview_timer < kPreviewFull) c.preview_timer = (int16_t)(c.preview_timer + 4);
    } else if (Menu().screen_flag == kPreviewCloses) {
        // Over 16 frames the angle runs through a quarter turn, and the black tile shrinks from
        // both ends towards its middle. At level 64 the sine is 2896, d is 45 and the height 128 -
        // 90 = 38; at 128 the height is 0 and no tile is drawn.
        const int32_t d = rsin(8 * level) / 64;
        if (kPreviewH - 2 * d > 0)
            prim_cursor = (uint8_t *)add_tile(ot, prim_cursor, kPreviewX, kPreviewY + d, kPreviewW, kPreviewH - 2 * d,
                                              0, 0, 0);
        if (c.preview_timer < kPreviewFull) c.preview_timer = (int16_t)(c.preview_timer + 8);
    }
}

// Leaving the emblem choice: back to the editor, or to the paint screen
// with the paint and emblem chosen so far.
void LeaveEmblemChoice() {
    // Coming from the editor, the paint screen must not be set up, as no garage slot is being
    // painted; the result is left in CarItems.
    if (Menu().emblem_from_editor) {
        enter_job(kJobEditor);
        return;
    }
    garage_paint_setup(CarItems()[0], CarItems()[1]);
}

} // namespace

extern "C" {

void garage_emblem_init(void) {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    const bool editor = s.emblem_from_editor != 0;
    s.screen_flag = kPreviewWaits;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.garage_cursor = 0;
    cd_read_ptr = work_marks[1];
    // From the editor there is only the take widget. Cancel is ignored in that case too, so the
    // choice ends there by taking an emblem.
    s.garage_widgets = editor ? 1 : 2;
    init_stripe_box(0, kPreviewX, kPreviewY, kPreviewW, kPreviewH, 0, 0);
    PlaceWidget(0, 12, 64, kLabelTake);
    if (!editor) PlaceWidget(1, 12, 104, kLabelBack);
    init_area_window(0, 108, 320, 112, 34, 0, kKindEmblem);
    ShowWindow(0);
    for (int32_t k = 0; k < kEmblems; ++k) {
        // Emblems 0..20 are free and 21..24 each need their team flag: emblem 22 looks at flag 1.
        // A locked one keeps its place in the list but maps to 25.
        const bool unlocked = k < kFirstUnlockable || player_entry.team_flags[k - kFirstUnlockable] != 0;
        c.emblem_table[k] = (uint8_t)(unlocked ? k : kLockedEmblem);
    }
    c.preview_timer = 0;
    // The emblem byte is the emblem number + 1; one outside 1..25 is none.
    const int32_t byte = CarItems()[1];
    // A slot with emblem byte 7 opens on emblem 6. No emblem, or entry from the editor, opens on
    // 0, the player's own picture.
    c.emblem_choice = (int16_t)(!editor && byte >= 1 && byte <= kEmblems ? byte - 1 : 0);
    c.emblem_shown = c.emblem_table[c.emblem_choice];
    UploadChoice(c.emblem_shown);
    enter_job(kJobEmblemRun);
    update_ui_frame(kFrameChoice);
}

void garage_update_emblem(void) {
    GarageMenuState &s = Menu();
    GarageChangeState &c = Change();
    const bool editor = s.emblem_from_editor != 0;
    ++ModeFrame;
    ++ScreenFrame;
    const auto leave = [&](uint16_t next) {
        s.screen_flag = kPreviewCloses;
        // The opening and closing of the preview share this timer, so it has to restart at 0 when
        // the closing begins.
        c.preview_timer = 0;
        job_arg = next;
        SlideAllOut(s.garage_widgets);
        CloseWindow(0);
    };
    switch (job_arg) {
    case kInput: {
        set_menu_guide(1, 1, editor ? 0 : 1);
        // The timer stands at 0 while the preview waits for its stripe box, so no step is taken
        // before then. After a change it grows by 4 a frame, which lets the next step through five
        // frames later.
        if (c.preview_timer > kPreviewMove) {
            const int16_t before = c.emblem_choice;
            menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &c.emblem_choice, kEmblems, 0);
            // The index is brought into range before it is used on the 25-entry table.
            if (c.emblem_choice < 0 || c.emblem_choice >= kEmblems) c.emblem_choice = 0;
            if (c.emblem_choice != before) {
                c.emblem_shown = c.emblem_table[c.emblem_choice];
                UploadChoice(c.emblem_shown);
                // The new picture brightens from black again, and the input gate above closes with
                // it.
                c.preview_timer = 0;
            }
        }
        if (widget *w = Widget(0)) w->disabled = c.emblem_shown > kEmblems - 1 ? 1 : 0;
        WidgetCursor(s.garage_widgets);
        if (WidgetState(0) != WIDGET_OPEN || !WindowOpen(0)) break;
        if (Decide() && s.garage_cursor == 0) {
            if (c.emblem_shown > kEmblems - 1) {
                play_se(kSeRefuse);
                break;
            }
            play_se(kSeConfirm);
            leave(kTake);
        } else if (Decide()) {
            // A press on anything but the take widget means back, and only the paint screen's way
            // in has such a widget. CarItems keeps the emblem byte it came with.
            play_se(kSeConfirm);
            leave(kToEmblem);
        } else if (Cancel() && !editor) {
            play_se(kSeCancel);
            leave(kToEmblem);
        }
        break;
    }
    case kTake:
    case kToEmblem:
        if (!Gone(0) || !WindowClosed(0)) break;
        // Stored as number + 1 because byte 0 means no emblem: the player's own picture becomes 1
        // and emblem 24 becomes 25. A locked emblem cannot arrive here, as the take was refused.
        if (job_arg == kTake) CarItems()[1] = (int16_t)(c.emblem_shown + 1);
        LeaveEmblemChoice();
        break;
    default: break;
    }
    // The preview starts when its stripe box reports 1. The check for the waiting state keeps it
    // from reopening once the closing has begun.
    if (update_stripe_box(0) == 1 && s.screen_flag == kPreviewWaits) s.screen_flag = kPreviewShows;
    DrawPreview();
    draw_select_arrows(160, 192, 48, 0, c.emblem_choice, 0, kEmblems);
    // garage_widgets is 1 from the editor, so the back widget, which is not set up then, is
    // neither drawn nor reached by the cursor.
    for (int32_t n = 0; n < s.garage_widgets; ++n) draw_widget(n);
    update_area_window(0);
    update_ui_frame(kFrameEmblem);
}

// The emblem choice: the position of 24.
void *emblem_choice_window(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const area_window *w = Window(n);
    if (!w) return packet;
    void *p = packet;
    const int32_t y = w->y + 32;
    const int32_t x = Labels(ot, p, {42, 25, 123}, w->x + 8, y);
    // The position is shown from 0 to 24, so the last choice reads 24 of 24; it is the place in
    // the list, and a locked emblem keeps its own number here.
    Text(ot, p, fmt_fraction(Change().emblem_choice, 24, 1), x, y, kTextNormal);
    return add_drawmode(ot, p, kLabelPage);
}

} // extern "C"
