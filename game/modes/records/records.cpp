// The records module: the lap and total record tables, their scrolling, the
// record car's view and the gallery.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
// The record tables and the gallery bytes come from the memory card: car
// codes outside the car range are refused, names are shown with at most
// eight characters and times outside 0..99'59"999 are shown clamped.
#include "game/modes/records/records.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/modes/modes.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course_sections.h"
#include "game/race/small_routines.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/lighting.h"
#include "game/render3d/lit_model.h"
#include "game/render3d/view_record.h"
#include "game/saves/number_format.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"

using namespace mode_menu;

namespace {

// Sizes the three gallery arrays and bounds the picture numbers that BuildGallery accepts as an
// index into gallery_unlocks.
constexpr int32_t kPictures = 9;
// Nine visible characters and the closing zero: 2 for minutes, a mark, 2 for seconds, a mark, 3
// for thousandths.
constexpr int32_t kTimeText = 10;

// The module's mutable static data.
struct RecordsState {
    int32_t gallery_order[kPictures];
    // The unlocked pictures without gaps, in gallery order; entries from gallery_count on are not
    // meaningful.
    int32_t gallery_numbers[kPictures];
    // The nonzero unlock value of the picture at the same index in gallery_numbers, printed by the
    // caption.
    int32_t gallery_values[kPictures];
    // Zero disables the menu's first item, and the menu then refuses to enter the gallery.
    int32_t gallery_count;
    int32_t course_count;           // viewable courses: 4, 8 or 16
    int32_t table_kind;             // 1 lap records, 2 total records, 0 on the menu
    // The -1 is set while the table's two buttons have the input, so that DrawTable blinks no row.
    int32_t row;                    // the gallery index, or the table row chosen (-1 none)
    // Shared by the menu (0..3) and the table (0..1); both init functions put it back to 0.
    int32_t cursor;                 // the item cursor
    uint8_t widths[4];              // rank column, gap, time column, gap
    char time_text[kTimeText];      // "00'00\"000"
    uint8_t arrows[2][4];           // forward and reverse course arrows {u, v, w, h}
    uint8_t caption[4];             // the gallery caption
};

// The values are matched to the fields by position, so a field added or moved in RecordsState must
// be added or moved here as well.
RecordsState g_state = {
    {1, 0, 2, 3, 8, 4, 6, 7, 5}, {}, {}, 0, 0, 0, 0, 0, {20, 8, 60, 8}, "00'00\"000",
    {{0, 216, 16, 32}, {16, 216, 16, 32}}, {176, 16, 48, 16},
};

// The region spans exactly g_state. Mutable data placed outside that record would not go back to
// its first values on a new entry.
const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

// The rank sprites 1st..5th {u, v, w, h} on the label page, per region
// layout (0 the others, 1 Japanese).
constexpr uint8_t kRankSprites[2][5][4] = {
    {{0, 184, 20, 16}, {20, 184, 20, 16}, {40, 184, 20, 16}, {60, 184, 20, 16}, {80, 184, 20, 16}},
    {{0, 200, 20, 16}, {20, 200, 20, 16}, {40, 200, 20, 16}, {60, 200, 20, 16}, {80, 200, 20, 16}},
};

constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobMenu = 0x014A;         // 1.74
constexpr uint16_t kJobTable = 0x014B;        // 1.75
constexpr uint16_t kJobGallery = 0x014C;      // 1.76
constexpr uint16_t kJobCar = 0x014D;          // 1.77

// Must be tested before the comparison with 15, because a value with this bit set is also above
// 15.
constexpr uint32_t kAllCoursesBit = 0x100;
constexpr uint32_t kEightCoursesAbove = 15;
constexpr int32_t kCourses = 8;
constexpr int32_t kRanks = 5;
// Eight courses with five ranks each fill entries 0..39, so the reversed half begins at 8 * 5 =
// 40.
constexpr int32_t kReversedEntries = 40;      // entries 40..79: the reversed courses
constexpr int32_t kNameLetters = 8;
// In thousandths of a second: 99 * 60000 + 59 * 1000 + 999.
constexpr int32_t kMaxTime = 5999999;         // 99'59"999
// Four groups of four makers with 40 codes each; TakeRecordCar splits a code by the same numbers.
constexpr int32_t kCarCodes = 640;
constexpr int32_t kBonusCar = 39, kBonusGroup = 2;

constexpr uint8_t kUnavailable = 4;            // the highlight of an item that cannot be taken
constexpr int32_t kSoundConfirm = 1, kSoundBack = 2, kSoundRefused = 4;

constexpr int32_t kTextWord = 0x7FF8;         // sprites and texts; bit 0 semi-transparent
constexpr int32_t kArrowWord = 0x75E4;
constexpr int32_t kWhite = 255;
constexpr int32_t kModeLabels = 56, kModeAfter = 89;
constexpr int32_t kShowView = 6;
constexpr int32_t kCarCameraRow = 1;
constexpr int32_t kCarTurn = 8;
constexpr int32_t kLightFull = 256, kIntroSteps = 30;
constexpr int32_t kStripEntry = 2;            // the picture's strip, behind the widgets

struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t choices, style, label;
};
// The row index is both the widget number and the cursor value that picks it, so the order here
// must match the branches of records_update_menu.
constexpr WidgetRow kMenuWidgets[4] = {
    {118, 152, 68, 32, 1, 0, 122}, {118, 192, 68, 32, 1, 1, 16},
    {118, 232, 68, 32, 1, 1, 17},  {118, 272, 68, 32, 1, 0, 85},
};
// Widgets 0 and 1 are the two items under the cursor, and widget 2 is the strip of eight courses.
// Widget 3 belongs to the car view.
constexpr WidgetRow kTableWidgets[4] = {
    {12, 64, 68, 32, 1, 1, 24}, {12, 104, 68, 32, 1, 0, 85}, {12, 368, 208, 32, 8, 4, 0}, {24, 88, 68, 32, 1, 0, 83},
};

// The widgets first..last that are on screen leave with the given phase.
void Leave(int32_t first, int32_t last, int32_t phase) {
    // Widgets that are not shown are skipped, so their state is not overwritten with a leaving
    // phase.
    for (int32_t n = first; n <= last; ++n)
        if (Shown(n)) SetWidgetState(n, phase);
}

// Counts down before LeaveFade and stops at 0. The callers test screen_fade right after it and
// change the job once it has run out.
void FadeStep() {
    if (screen_fade > 0) --screen_fade;
    LeaveFade();
}

// Row n of the list sets up widget n, so a list always fills the widgets from 0 upward.
void InitWidgets(const WidgetRow *rows, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        const WidgetRow &w = rows[n];
        init_widget(n, w.x, w.y, w.w, w.h, WIDGET_START, 0, w.choices, w.style, w.label);
    }
}

// Any kind other than 2 gives the lap records. The result must agree with the table that the
// window's draw function shows, since the car is taken from this one.
RecordEntry *Table(int32_t kind) { return kind == 2 ? total_record_table : lap_record_table; }

// The entry of row `rank` of the course shown, or null when the course word
// lies outside the tables.
const RecordEntry *ShownEntry(const RecordEntry *table, int32_t rank) {
    // CourseIndex is checked before it is used, so callers must be ready for null: DrawTable then
    // prints time 0 and an empty name, and the table screen refuses the choice.
    if (CourseIndex < 0 || CourseIndex >= kCourses || rank < 0 || rank >= kRanks) return nullptr;
    // The direction comes from SelectedCourseChoice, the place within the half from CourseIndex.
    // With choice 10, CourseIndex 2 and rank 3 the entry is 40 + 2 * 5 + 3 = 53; the highest
    // possible is 40 + 35 + 4 = 79.
    const int32_t half = SelectedCourseChoice >= kCourses ? kReversedEntries : 0;
    return &table[half + CourseIndex * kRanks + rank];
}

// Packs the unlocked pictures together in gallery order. With just pictures 0 and 8 unlocked,
// gallery_numbers begins 0, 8 and gallery_count is 2. It must run before records_menu_init, which
// reads the count.
void BuildGallery() {
    RecordsState &s = g_state;
    s.gallery_count = 0;
    for (int32_t k = 0; k < kPictures; ++k) {
        const int32_t n = s.gallery_order[k];
        // The range test comes first because n indexes gallery_unlocks in the same condition.
        if (n < 0 || n >= kPictures || gallery_unlocks[n] == 0) continue;
        s.gallery_numbers[s.gallery_count] = n;
        s.gallery_values[s.gallery_count] = gallery_unlocks[n];
        ++s.gallery_count;
    }
}

int32_t GalleryNumber() {
    const RecordsState &s = g_state;
    // A row outside the list falls back to the first picture, so the index stays inside the array
    // even when the gallery is empty.
    const int32_t i = s.row >= 0 && s.row < s.gallery_count ? s.row : 0;
    return s.gallery_numbers[i];
}

// The car of the record row chosen into selection row 0 with its course
// choice words; false for a car code outside the cars.
bool TakeRecordCar(int32_t code) {
    // Refused before anything is written, so selection row 0 and the course choices keep their
    // values when the result is false.
    if (code < 0 || code >= kCarCodes) return false;
    unpack_car_code(SelectionRows[0], code);
    // Code 359, for example, gives group 2, maker 0 and car 39; code 199 gives group 1, maker 0
    // and car 39.
    const int32_t group = code / 160, maker = code / 40 % 4, car = code % 40;
    int32_t v = 0;
    if (car == kBonusCar) {
        // The bonus cars of group 2 share entry 0 whatever their maker. In the other groups each
        // maker has its own entry: group 1, maker 0 gives 4.
        const int32_t k = group == kBonusGroup ? 0 : group * 4 + maker;
        // k is a running number over the whole table; the division finds its list and the
        // remainder its place there. Cars other than number 39 keep v at 0.
        v = selection_car_table[k / CAR_LIST_ENTRIES][k % CAR_LIST_ENTRIES].car_class;
    }
    PlayerCourseChoices[0][0] = (int16_t)v;
    PlayerCourseChoices[0][1] = 0;
    return true;
}

} // namespace

extern "C" {

void records_snapshot(void) { snapshot_module(&g_snapshot, "records"); }

// The time into the time text, clamped to 0..99'59"999; returns the text.
const char *records_time_text(int32_t time) {
    // The buffer is shared, so a returned text holds just until the next call. DrawTable therefore
    // hands it to add_text before it formats the next row.
    char *t = g_state.time_text;
    if (time < 0) time = 0;
    if (time > kMaxTime) time = kMaxTime;
    // The last argument of fmt_number is one less than the digits written. For 83456 the three
    // parts are 1, 23 and 456, placed at offsets 0, 3 and 6 around the two marks.
    fmt_number(t, time / 60000, 1);
    t[2] = '\'';
    fmt_number(t + 3, time / 1000 % 60, 1);
    t[5] = '"';
    fmt_number(t + 6, time % 1000, 2);
    t[9] = 0;
    return t;
}

void records_menu_init(void) {
    RecordsState &s = g_state;
    ModeFrame = 0;
    ScreenFrame = 0;
    s.cursor = 0;
    clear_screen_state();
    s.table_kind = 0;
    reset_job_counters();
    init_memory_pools();
    // Remembers the read pointer as it stands after the pools are set up. The steps that load a
    // picture or a car return to this mark first.
    work_marks[0] = cd_read_ptr;
    InitWidgets(kMenuWidgets, 4);
    // Has to follow InitWidgets, which sets up widget 0 itself.
    if (s.gallery_count == 0)
        if (widget *w = Widget(0)) w->disabled = 1;
    setup_draw_context(5);
}

// Entered from the menu and again on the way back from the car view, so after viewing a car the
// table starts over at the first course with the cursor on the first item.
void records_table_init(int32_t kind) {
    RecordsState &s = g_state;
    clear_screen_state();
    ModeFrame = 0;
    ScreenFrame = 0;
    SelectedCourseChoice = 0;
    CourseIndex = 0;
    s.cursor = 0;
    s.row = 0;
    // Kept for the way back: the car view passes it to this function again.
    s.table_kind = kind;
    // Widget 3, the car view's way back, waits undrawn until that view.
    InitWidgets(kTableWidgets, 4);
    init_area_window(1, 49, 188, 222, 152, 0, kind == 2 ? 0x0B04 : 0x0A04);
    if (area_window *a = Window(1)) a->start = 1;
}

void records_gallery_init(void) {
    g_state.row = 0;
    clear_screen_state();
    screen_transition.state = 2;    // the blend done
    ModeFrame = 0;
    setup_draw_context(3);
    view_record.position.x = view_record.position.y = view_record.position.z = 0;
    view_record.position.pitch = view_record.position.yaw = view_record.position.roll = 0;
    // The first car record is borrowed to hold the place and angles of the picture model.
    // records_update_scroll turns its yaw and draws from it; the car view resets the record before
    // use.
    car_record &car = player_cars[0];
    car.x = 0;
    car.y = -200;
    car.z = 2024;
    car.pitch = 40;
    car.yaw = 0;
    car.roll = 0;
    init_widget(0, 12, 64, 68, 32, WIDGET_START, 0, 1, 0, 83);
    init_area_window(0, 12, 128, 76, 34, 0, 0x0C01);
    if (area_window *a = Window(0)) a->start = 1;
}

void records_car_init(void) {
    ModeFrame = 0;
    setup_draw_context(5);
    view_record.position.x = -16;
    view_record.position.y = -248;
    view_record.position.z = -96;
    view_record.position.pitch = 120;
    view_record.position.yaw = 0;
    car_record &car = player_cars[0];
    // The reset has to come before the position and yaw are set, or it would wipe them.
    reset_car_record(&car);
    car.y = 10;
    car.z = 308;
    car.yaw = 2560;
    init_report_window();
    if (area_window *a = Window(0)) a->start = 1;
    if (intro_item *intro = Intro()) intro->state = 0;
}

// 1.73: the module's entry.
void recode(void) {
    RecordsState &s = g_state;
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 2);
    enter_job(kJobMenu);
    dbg_printf("recode0\n");
    // The gallery list must exist before the menu is set up, because the menu disables its first
    // item by the count.
    BuildGallery();
    records_menu_init();
    seq_start(0);
    const uint32_t progress = player_entry.courses_reached;
    // A progress value of 15 gives 4 courses, 16 gives 8, and 0x100 gives 16, the second eight
    // being the reversed ones.
    s.course_count = (progress & kAllCoursesBit) ? 2 * kCourses : progress > kEightCoursesAbove ? kCourses : 4;
}

// 1.74: the records menu.
void records_update_menu(void) {
    RecordsState &s = g_state;
    ++ModeFrame;
    ++ScreenFrame;
    // Step 0 takes input. A choice leads to 3 for the gallery or 4 and 5 for the tables, leaving
    // leads to 8; those steps run the fade and then enter the next job.
    switch (job_arg) {
    case 0: {
        if (!Shown(0)) break;
        set_menu_guide(1, 1, 1);
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 4, 0);
        // The highlights are rebuilt each frame, which also clears the chosen mark left by a
        // refused press in the frame before.
        for (int32_t n = 0; n < 4; ++n) SetChoice(n, kNormal);
        SetChoice(s.cursor, s.cursor == 0 && s.gallery_count == 0 ? kUnavailable : kHighlighted);
        // Cancel is read first and wins if both buttons are pressed in the same frame.
        bool back = Cancel();
        if (!back && Decide()) {
            SetChoice(s.cursor, kChosen);
            if (s.cursor == 0 && s.gallery_count == 0) {
                play_se(kSoundRefused);
            } else if (s.cursor == 3) {
                back = true;
            } else {
                play_se(kSoundConfirm);
                if (s.cursor == 0) {
                    job_arg = 3;
                } else {
                    // The cursor doubles as the table kind: 1 opens the lap records through step
                    // 4, 2 the total records through step 5.
                    s.table_kind = s.cursor;
                    job_arg = (uint16_t)(3 + s.cursor);
                }
                reset_job_counters();
                // Returns the read pointer to the mark set in records_menu_init, so the next load
                // starts from the same place.
                cd_read_ptr = work_marks[0];
                set_menu_guide(0, 1, 1);
                screen_fade = kScreenFadeFrames;
                Leave(0, 3, WIDGET_RESULT_PAUSE);
            }
        }
        if (back) {
            // Item 3 acts like the cancel button but sounds like a confirmation; a real cancel
            // gets the back sound even with the cursor on item 3.
            play_se(s.cursor == 3 && !Cancel() ? kSoundConfirm : kSoundBack);
            job_arg = 8;
            set_menu_guide(0, 1, 1);
            screen_fade = kScreenFadeFrames;
            Leave(0, 3, WIDGET_CLOSING);
            seq_fade_to(0, kMusicFadeFrames);
        }
        break;
    }
    case 3:
        FadeStep();
        // The load is not asked for until the fade has ended, then once per frame until it reports
        // 1. Picture 0 of the list is the right one because records_gallery_init starts at row 0.
        if (screen_fade <= 0 && load_extra_image(s.gallery_numbers[0]) == 1) {
            records_gallery_init();
            enter_job(kJobGallery);
        }
        break;
    case 4:
    case 5:
        FadeStep();
        if (screen_fade <= 0) {
            records_table_init(s.table_kind);
            enter_job(kJobTable);
        }
        break;
    case 8:
        FadeStep();
        if (screen_fade <= 0) {
            seq_silence();
            enter_job(kJobMainMenu);
        }
        break;
    default: break;
    }
    // Runs after a job change too, so in that frame it already draws the widgets the next screen
    // has set up.
    for (int32_t n = 0; n < 4; ++n) draw_widget(n);
    update_ui_frame(0x10057);
}

// 1.75: a record table, course by course.
void records_update_table(void) {
    RecordsState &s = g_state;
    ++ModeFrame;
    ++ScreenFrame;
    // Step 0 waits for the window, 1 picks the course and an item, 2 picks a row, 3 loads that
    // row's car, and 8 fades back to the menu.
    switch (job_arg) {
    case 0:
        if (const area_window *a = Window(1); a && a->state == AREA_WINDOW_OPEN) {
            job_arg = 1;
            set_menu_guide(1, 1, 1);
        }
        break;
    case 1: {
        draw_select_arrows(160, 264, 118, 0, SelectedCourseChoice, 0, s.course_count);
        menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_HALF, &SelectedCourseChoice, s.course_count, 0);
        // Held in range before it is used, as the course index, the strip and the choice of table
        // half are all derived from it.
        if (SelectedCourseChoice < 0) SelectedCourseChoice = 0;
        if (SelectedCourseChoice >= s.course_count) SelectedCourseChoice = (int16_t)(s.course_count - 1);
        CourseIndex = (int16_t)course_from_index(SelectedCourseChoice);
        if (widget *w = Widget(2)) {
            // Choice 10 is course 2 reversed: chosen is 2 and reverse is 1.
            const int32_t chosen = SelectedCourseChoice & (kCourses - 1);
            const int32_t reverse = SelectedCourseChoice >= kCourses ? 1 : 0;
            // Courses beyond course_count get 1, the chosen one reverse + 2, the others reverse.
            // With 16 courses and choice 10, course 2 gets 3 and the rest 1; with 4 courses and
            // choice 0, course 0 gets 2, courses 1..3 get 0 and courses 4..7 get 1.
            for (int32_t c = 0; c < kCourses; ++c)
                w->choices[c] = (uint8_t)(c >= s.course_count ? 1 : c == chosen ? reverse + 2 : reverse);
            w->label = (uint8_t)chosen;
        }
        menu_cursor_input(0, CURSOR_WORD, &s.cursor, 2, 0);
        SetChoice(0, kNormal);
        SetChoice(1, kNormal);
        SetChoice(s.cursor, kHighlighted);
        s.row = -1;
        bool back = Cancel();
        if (!back && Decide()) {
            play_se(kSoundConfirm);
            SetChoice(s.cursor, kChosen);
            if (s.cursor == 0) {
                s.row = 0;
                job_arg = 2;
            } else {
                back = true;
            }
        }
        if (back) {
            // When the second item was taken, the confirm sound has already been played above, so
            // the back sound is kept for a real cancel.
            if (Cancel()) play_se(kSoundBack);
            set_menu_guide(0, 1, 1);
            screen_fade = kScreenFadeFrames;
            job_arg = 8;
            Leave(0, 2, WIDGET_CLOSING);
            if (area_window *a = Window(1)) a->state = AREA_WINDOW_SINK;
        }
        break;
    }
    case 2:
        menu_cursor_input(0, CURSOR_WORD, &s.row, kRanks, 0);
        if (s.row < 0 || s.row >= kRanks) s.row = 0;
        if (Cancel()) {
            play_se(kSoundBack);
            job_arg = 1;
        } else if (Decide()) {
            const RecordEntry *e = ShownEntry(Table(s.table_kind), s.row);
            // A missing entry or a car code out of range leaves the screen in step 2 with the row
            // still selectable. On success TakeRecordCar has already filled selection row 0 for
            // the load in step 3.
            if (!e || !TakeRecordCar(e->car_code)) {
                play_se(kSoundRefused);
                break;
            }
            set_menu_guide(0, 1, 1);
            job_arg = 3;
            reset_job_counters();
            cd_read_ptr = work_marks[0];
            Leave(0, 2, WIDGET_CLOSING);
            if (area_window *a = Window(1)) a->state = AREA_WINDOW_SINK;
        }
        break;
    case 3:
        // load_car stands first so that it is called every frame while the widgets are still
        // closing; the car view waits for both to finish.
        if (load_car(0, 1) == 1 && WidgetState(0) == WIDGET_CLOSED) {
            records_car_init();
            enter_job(kJobCar);
        }
        break;
    case 8:
        FadeStep();
        if (screen_fade <= 0) {
            records_menu_init();
            enter_job(kJobMenu);
        }
        break;
    default: break;
    }
    for (int32_t n = 0; n < 3; ++n) draw_widget(n);
    update_area_window(1);
    update_ui_frame(s.table_kind == 2 ? 0x10063 : 0x1005F);
}

// 1.76: the picture gallery.
void records_update_scroll(void) {
    RecordsState &s = g_state;
    // Input and fading wait until the current picture is loaded. Until then just the arrows, the
    // widget and the frame are drawn.
    if (load_extra_image(GalleryNumber()) == 1) {
        switch (job_arg) {
        case 0:
            if (Shown(0)) {
                set_menu_guide(1, 1, 0);
                job_arg = 1;
            }
            break;
        case 1: {
            const int32_t before = s.row;
            menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_WORD, &s.row, s.gallery_count, 0);
            if (s.row < 0 || s.row >= s.gallery_count) s.row = 0;
            // On a new row the counters are reset and the model is left out for this frame; the
            // next call asks load_extra_image for the new number.
            if (s.row != before) {
                reset_job_counters();
            } else {
                camera_update_matrix();
                setup_viewport(kShowView);
                car_record &car = player_cars[0];
                // The mask wraps the angle at 4096, a full turn, so at 8 per frame the picture
                // goes round in 512 frames.
                car.yaw = (car.yaw + kCarTurn) & 0xFFF;
                SVECTOR angles = {(int16_t)car.pitch, (int16_t)car.yaw, (int16_t)car.roll, 0};
                MATRIX m;
                RotMatrix(&angles, &m);
                static const int16_t kStrip[4] = {100, 80, 120, 280};
                draw_wrap_strip(kStrip, 128, kStripEntry);
                set_light_angle(4096);
                const int32_t position[3] = {car.x, car.y, car.z};
                draw_lit_model(position, &m);
            }
            SetChoice(0, kHighlighted);
            if (Decide()) {
                play_se(kSoundConfirm);
                set_menu_guide(0, 1, 0);
                job_arg = 8;
                screen_fade = kScreenFadeFrames;
                SetChoice(0, kChosen);
                Leave(0, 0, WIDGET_CLOSING);
            }
            break;
        }
        case 8:
            if (screen_fade > 0) --screen_fade;
            LeaveFade();
            if (screen_fade < 1) {
                records_menu_init();
                enter_job(kJobMenu);
            }
            break;
        default: break;
        }
    }
    // With a single picture there is nothing to scroll to, so no arrows are drawn.
    if (s.gallery_count > 1) draw_select_arrows(160, 384, 16, 1, s.row, 0, s.gallery_count);
    draw_widget(0);
    update_ui_frame(0x10058);
}

// 1.77: the record car on the turntable.
void records_update_show_car(void) {
    RecordsState &s = g_state;
    ++ModeFrame;
    intro_item *intro = Intro();
    // Step 0 waits for the button to appear, 1 for the press, and 2 for the window and the intro
    // item to finish leaving.
    switch (job_arg) {
    case 0:
        if (Shown(3)) {
            set_menu_guide(1, 1, 0);
            job_arg = 1;
        }
        break;
    case 1:
        SetChoice(3, kHighlighted);
        if (Decide()) {
            play_se(kSoundConfirm);
            set_menu_guide(0, 1, 0);
            SetChoice(3, kChosen);
            Leave(3, 3, WIDGET_CLOSING);
            job_arg = 2;
            if (area_window *a = Window(0)) a->state = AREA_WINDOW_SINK;
            if (intro) intro->state = 3;
        }
        break;
    case 2: {
        const area_window *a = Window(0);
        // A window or intro item that does not exist counts as finished, so the step cannot wait
        // for it forever.
        if ((!a || a->state == AREA_WINDOW_CLOSED) && (!intro || intro->state == 5)) {
            records_table_init(s.table_kind);
            enter_job(kJobTable);
        }
        break;
    }
    default: break;
    }
    car_record &car = player_cars[0];
    // Outside the switch, so the car keeps turning during the opening and closing steps as well.
    car.yaw = (car.yaw + kCarTurn) & 0xFFF;
    setup_course_camera(kCarCameraRow);
    setup_viewport(kShowView);
    if (intro && (intro->state == 1 || intro->state == 2)) {
        // In state 1 the light rises with the counter: 15 of 30 steps give 128, and 30 give the
        // full 256. State 2 is full at once, and the clamp covers a counter beyond 30.
        int32_t light = intro->state == 2 ? kLightFull : intro->counter * kLightFull / kIntroSteps;
        if (light > kLightFull) light = kLightFull;
        // Changed just for the draw_spec_grid call and put back to 0 afterwards; the rest of the
        // row still describes the record car.
        SelectionRows[0][3] = 2;
        draw_spec_grid(0);
        SelectionRows[0][3] = 0;
        car_update_pose(&car);
        draw_car_lit(&car, light);
    }
    draw_widget(3);
    update_area_window(0);
    update_intro_item(0);
    update_ui_frame(0x10022);
}

} // extern "C"

namespace {

// The rows of a record table (see records_draw_lap_table).
void *DrawTable(P_TAG *ot, void *packet, int32_t n, const RecordEntry *table) {
    const area_window *w = Window(n);
    // Without a window the packet pointer goes back unchanged, so the caller continues from where
    // it was.
    if (!w) return packet;
    const RecordsState &s = g_state;
    const int32_t x = w->x, wy = w->y;
    const int32_t layout = region_id == 1 ? 1 : 0;
    // With widths 20, 8, 60 and 8 the dividers stand at x + 28 and x + 96, the time at x + 36 and
    // the name at x + 104.
    const int32_t rank_w = s.widths[0], gap = s.widths[1], time_w = s.widths[2], gap2 = s.widths[3];
    void *p = packet;
    for (int32_t i = 0; i < kRanks; ++i) {
        const int32_t y = wy + 40 + 24 * i;
        int32_t word = kTextWord;
        // One cycle of the cosine takes 4096 / 128 = 32 frames, and it is negative for half of
        // them, so the chosen row is semi-transparent for 16 frames and solid for 16.
        if (i == s.row && rcos(ScreenFrame * 128 - 682) < 0) word |= 1;
        const uint8_t *r = kRankSprites[layout][i];
        const UvRecord uv = {r[0], r[1], r[2], r[3]};
        p = add_sprite(ot, p, x + 8, y, &uv, word, 0);
        const RecordEntry *e = ShownEntry(table, i);
        int32_t cx = x + 8 + rank_w;
        p = add_tile(ot, p, cx, y - 2, 1, 20, kWhite, kWhite, kWhite);
        cx += gap;
        p = add_text(ot, p, cx, y, records_time_text(e ? e->time : 0), word, 0, 0);
        cx += time_w;
        p = add_tile(ot, p, cx, y - 2, 1, 20, kWhite, kWhite, kWhite);
        cx += gap2;
        // One byte longer than the longest name and cleared first, so the text ends in a zero even
        // when all eight letters are used.
        char name[kNameLetters + 1] = {0};
        if (e)
            for (int32_t k = 0; k < kNameLetters && e->name[k]; ++k) name[k] = e->name[k];
        p = add_text(ot, p, cx, y, name, word, 0, 0);
    }
    // Reaches from wy + 38 to wy + 154, the same span as the dividers of the five rows, whose last
    // one starts at wy + 134 and is 20 high.
    p = add_tile(ot, p, x + 156, wy + 38, 1, 116, kWhite, kWhite, kWhite);
    p = add_drawmode(ot, p, kModeLabels);
    p = draw_maker_emblem(ot, p, x + 172, wy + 40, SelectedCourseChoice & 7);
    const bool reverse = SelectedCourseChoice >= kCourses;
    const uint8_t *a = s.arrows[reverse ? 1 : 0];
    const UvRecord uv = {a[0], a[1], a[2], a[3]};
    // The reversed courses use the second arrow sprite and set bit 0, which makes it
    // semi-transparent.
    p = add_sprite(ot, p, x + 180, wy + 112, &uv, kArrowWord | (reverse ? 1 : 0), 0);
    p = add_drawmode(ot, p, kModeAfter);
    return p;
}

} // namespace

extern "C" {

// Always shows the lap records whatever table_kind holds; the window code chosen in
// records_table_init has to lead to the function that matches the kind.
void *records_draw_lap_table(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    return DrawTable(ot, packet, n, lap_record_table);
}

void *records_draw_total_table(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    return DrawTable(ot, packet, n, total_record_table);
}

// Prints the unlock value of the current picture beside the caption sprite, or 0 when the row lies
// outside the gallery list.
void *records_draw_gallery_caption(P_TAG *ot, void *packet, int32_t n, const AreaWindowTables *) {
    const area_window *w = Window(n);
    if (!w) return packet;
    const RecordsState &s = g_state;
    const uint8_t *c = s.caption;
    const UvRecord uv = {c[0], c[1], c[2], c[3]};
    void *p = add_sprite(ot, packet, w->x + 8, w->y + 32, &uv, kTextWord, 0);
    const int32_t value = s.row >= 0 && s.row < s.gallery_count ? s.gallery_values[s.row] : 0;
    char digits[4] = {0};
    // The digit argument grows with the value so that no leading zeros are needed: 7 passes 0, 42
    // passes 1 and 255 passes 2. Three digits and the closing zero fill the buffer.
    fmt_number(digits, value, value >= 100 ? 2 : value >= 10 ? 1 : 0);
    p = add_text(ot, p, w->x + 56, w->y + 32, digits, kTextWord, 0, 0);
    return add_drawmode(ot, p, kModeLabels);
}

} // extern "C"
