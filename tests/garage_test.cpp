// The garage module on the mode harness: the garage menu with its counts of
// unlocked cars, the bonus car's slot and the way into the emblem editor;
// the car-information screen with its car display, browsing and the cars
// that can be neither changed nor painted; the name entry and its two
// windows; and garage slots from a damaged card. The garage slots and the
// unlock masks are filled by each test.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/job_table.h"
#include "game/core/total_init.h"
#include "game/core/work_memory.h"
#include "game/modes/garage/garage.h"
#include "game/modes/modes.h"
#include "game/race/car_body.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/prim2d.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

// ---- fakes of the services the garage calls beyond the harness's: the
// emblem upload, the blank emblem, sprites and draw modes, the label sheet
namespace {

void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    kvmode::Log().emplace_back(line);
}

// Three label sprites of widths 24, 32 and 28 (the space, back and end
// entries of the name grid).
const uint8_t kSheet[3][4] = {{0, 0, 24, 16}, {24, 0, 32, 16}, {56, 0, 28, 16}};
const WidgetLabelTables kLabels = {kSheet, 3, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0, 0, 0}, {0, 0}, {0, 0},
                                   nullptr, 0};

} // namespace

extern "C" {
CarListEntry *const garage_list = selection_car_table[1];
const WidgetLabelTables *widget_label_tables[2] = {&kLabels, &kLabels};

void upload_emblem(const void *records, int32_t n, int32_t slot) {
    Note("upload_emblem(%s, %d, %d)", records == CustomEmblemBuffers ? "CustomEmblemBuffers" : "?", (int)n, (int)slot);
}
void init_emblem(EmblemRecord *picture) {
    memset(picture, 0, sizeof *picture);
    picture->id = 0x10;
    Note("init_emblem(%s)", picture == &CustomEmblemBuffers[1] ? "CustomEmblemBuffers[1]" : "?");
}
void *add_sprite(P_TAG *, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t clut, int32_t) {
    Note("add_sprite(%d, %d, %d, 0x%x)", (int)x, (int)y, (int)uv->w, (unsigned)clut);
    return packet;
}
void *add_drawmode(P_TAG *, void *packet, int32_t page) {
    Note("add_drawmode(%d)", (int)page);
    return packet;
}
} // extern "C"

namespace {

using kvmode::JobNow;
using kvmode::Tap;
using Strings = std::vector<std::string>;

constexpr uint16_t kGarage = 0x0127, kTop = 0x0128, kCarInfo = 0x013F, kView = 0x0140, kChange = 0x0141,
                   kPaint = 0x0144, kSaveMenu = 0x011B, kSaveRun = 0x011C, kDialog = 0x0147, kMainMenu = 0x0103,
                   kEditor = 0x0301;

// The harness with the garage's jobs and the jobs it leads to (which do
// nothing here), an empty garage and no unlocked cars.
void Start() {
    kvmode::Reset();
    kvmode::Job(kGarage, garage);
    kvmode::Job(kTop, garage_update_top);
    kvmode::Job(kCarInfo, job_garage_car_info);
    kvmode::Job(kView, garage_update_view);
    kvmode::Job(kSaveMenu, garage_save_menu_init);
    kvmode::Job(kSaveRun, garage_update_save_menu);
    kvmode::IdleJobs({kChange, kPaint, kDialog, kMainMenu, kEditor});
    garage_snapshot();  // the module's first-load values, then back to them
    memset(&player_entry, 0, sizeof player_entry);
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i] = CarListEntry{-1, 0, 0};
    memset(PlayerCourseChoices, 0, sizeof PlayerCourseChoices);
    memset(SelectionRows, 0, sizeof SelectionRows);
    card_dialog_kind = 0;
    screen_fade = 0;
}

void SetSlot(int32_t slot, int32_t code, int32_t emblem = 0, int32_t paint = 0) {
    garage_list[slot] = CarListEntry{(int16_t)code, (uint8_t)emblem, (uint8_t)paint};
}

// Runs frames until the job changes or `limit` frames have passed.
void UntilJobChanges(int limit = 200) {
    const uint16_t job = JobNow();
    for (int i = 0; i < limit && JobNow() == job; ++i) kvmode::Frames(1);
}

// The garage menu from job 1.39 with its widgets settled.
void OpenMenu() {
    kvmode::Enter(kGarage);
    kvmode::Frames(20);
    ASSERT_EQ(JobNow(), kTop);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

// The car-information screen from job 1.63, with the standard window's
// stripe box taken as open (intro item 0 ready to fade the car in) and run
// until the car is shown, its window open and the widgets settled.
void OpenCarInfo() {
    kvmode::Enter(kCarInfo);
    kvmode::Frames(1);
    ASSERT_EQ(JobNow(), kView);
    intro_item_pool[0].state = 0;
    kvmode::Frames(40);
    ASSERT_EQ(intro_item_pool[0].state, 2);
    ASSERT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

std::string Row0() {
    char text[32];
    snprintf(text, sizeof text, "%d %d %d", SelectionRows[0][0], SelectionRows[0][1], SelectionRows[0][2]);
    return text;
}

TEST(GarageSlots, DamagedCardBytesReadAsEmptyOrNone) {
    Start();
    struct Case {
        int32_t code, emblem, paint;      // as the card left them
        int32_t read_code, read_emblem, read_paint;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},          {639, 25, 16, 639, 25, 16},  {-1, 3, 2, -1, 3, 2},
        {640, 1, 1, -1, 1, 1},       {-2, 0, 0, -1, 0, 0},        {32767, 0, 0, -1, 0, 0},
        {100, 26, 17, 100, 0, 0},    {100, 0xFF, 0x80, 100, 0, 0},
    };
    for (const Case &c : cases) {
        SetSlot(0, c.code, c.emblem, c.paint);
        const GarageSlot g = garage_read_slot(0);
        EXPECT_EQ(g.code, c.read_code) << c.code;
        EXPECT_EQ(g.emblem, c.read_emblem) << c.emblem;
        EXPECT_EQ(g.paint, c.read_paint) << c.paint;
    }
    EXPECT_EQ(garage_read_slot(-1).code, -1);
    EXPECT_EQ(garage_read_slot(9).code, -1);

    // A damaged code ends the browsable slots like an empty one.
    for (int32_t i = 0; i < 9; ++i) SetSlot(i, 10 * i + 1);
    EXPECT_EQ(garage_slot_count(), 8);
    SetSlot(8, 359);
    EXPECT_EQ(garage_slot_count(), 9);
    SetSlot(3, 1000);
    EXPECT_EQ(garage_slot_count(), 3);
}

TEST(GarageMenu, CountsUnlockedCarsPerGroupAndMakerPerGroupAndAll) {
    Start();
    player_entry.progress[0] = 0x7;                     // 3 cars
    player_entry.progress[5] = 0xFFFFF | 0x80000000u;   // all 20; bits above 19 are not cars
    player_entry.progress[6] = 0x80000;                 // car 19 only
    player_entry.progress[15] = 0x100001;               // car 0; bit 20 is not a car
    OpenMenu();
    const int32_t expected[21] = {3, 0, 0, 0, 0, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 21, 0, 1, 25};
    for (int32_t i = 0; i < 21; ++i) EXPECT_EQ(garage_owned_count(i), expected[i]) << i;
    EXPECT_EQ(garage_owned_count(21), 0);
    EXPECT_EQ(garage_owned_count(-1), 0);

    // The menu's three widgets, the menu's music and the set-up's next job.
    EXPECT_EQ(kvmode::Calls("init_widget"),
              (Strings{"init_widget(0, 118, 176, 68, 32, 0, 0, 1, 0, 54)", "init_widget(1, 118, 216, 68, 32, 0, 0, 1, 1, 15)",
                       "init_widget(2, 118, 256, 68, 32, 0, 0, 1, 0, 85)"}));
    EXPECT_EQ(kvmode::Calls("seq_start"), Strings{"seq_start(0)"});
    EXPECT_EQ(kvmode::Calls("dbg_printf"), Strings{"dbg_printf(garage0\n)"});
    EXPECT_EQ(setup_next_job, kTop);
}

TEST(GarageMenu, BonusCarEntersSlotEightOnlyWithSlotSevenFilledAndItsFlag) {
    struct Case {
        int32_t flag, slot7;
        int32_t code8, paint8;
    };
    const Case cases[] = {
        {1, 100, 359, 1}, {0, 100, -1, 0}, {2, 100, -1, 0}, {1, -1, -1, 0}, {1, 9999, -1, 0},
    };
    for (const Case &c : cases) {
        Start();
        for (int32_t i = 0; i < 7; ++i) SetSlot(i, i);
        SetSlot(7, c.slot7);
        SetSlot(8, -1, 7, 0);
        player_entry.bonus_car = c.flag;
        kvmode::Enter(kGarage);
        kvmode::Frames(1);
        EXPECT_EQ(garage_list[8].code, c.code8) << c.flag << " " << c.slot7;
        EXPECT_EQ(garage_list[8].car_class, c.paint8) << c.flag << " " << c.slot7;
        EXPECT_EQ(garage_list[8].option, 7);  // the emblem byte stays
    }
}

TEST(GarageMenu, EmptyGarageRefusesCarInformation) {
    Start();
    SetSlot(0, 5000);  // a damaged code counts as empty
    OpenMenu();
    kvmode::ClearLog();
    Tap(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    kvmode::Frames(80);
    EXPECT_EQ(JobNow(), kTop);
    EXPECT_EQ(job_arg, 0);

    // With a car in slot 0 the same choice fades out into car information.
    SetSlot(0, 100);
    kvmode::ClearLog();
    Tap(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(1)"});
    EXPECT_GE(widget_pool[0].state, WIDGET_RESULT_PAUSE);  // the chosen animation
    UntilJobChanges();
    EXPECT_EQ(JobNow(), kCarInfo);
    const Strings fades = kvmode::Calls("add_screen_fade");
    ASSERT_EQ(fades.size(), 64u);
    EXPECT_EQ(fades.front(), "add_screen_fade(0, 4, 69)");
    EXPECT_EQ(fades.back(), "add_screen_fade(0, 255, 69)");
}

TEST(GarageMenu, EmblemEditorStartsFromABlankEmblemInSlotZero) {
    Start();
    CustomEmblemBuffers[1].pixels[5] = 0x33;
    OpenMenu();
    Tap(PAD_DOWN);
    kvmode::ClearLog();
    Tap(PAD_START);
    UntilJobChanges();
    EXPECT_EQ(JobNow(), kEditor);
    EXPECT_EQ(kvmode::Calls("init_emblem"), Strings{"init_emblem(CustomEmblemBuffers[1])"});
    EXPECT_EQ(kvmode::Calls("upload_emblem"), Strings{"upload_emblem(CustomEmblemBuffers, 1, 0)"});
    EXPECT_EQ(CustomEmblemBuffers[1].pixels[5], 0);
}

TEST(GarageMenu, LeavingAndCancelFadeTheMusicAndReturnToTheMainMenu) {
    for (bool cancel : {false, true}) {
        Start();
        OpenMenu();
        if (!cancel) {
            Tap(PAD_DOWN);
            Tap(PAD_DOWN);
            Tap(PAD_DOWN);  // held at the last item
        }
        kvmode::ClearLog();
        Tap(cancel ? PAD_CROSS : PAD_START);
        EXPECT_EQ(kvmode::Calls("play_se"), Strings{cancel ? "play_se(2)" : "play_se(1)"});
        EXPECT_EQ(kvmode::Calls("seq_fade_to"), Strings{"seq_fade_to(0, 60)"});
        EXPECT_GE(widget_pool[0].state, WIDGET_CLOSING);
        UntilJobChanges();
        EXPECT_EQ(JobNow(), kMainMenu);
        EXPECT_EQ(kvmode::Calls("seq_silence"), Strings{"seq_silence"});
    }
}

TEST(GarageCarInfo, CarFadesInThenShowsAtFullBrightness) {
    Start();
    SetSlot(0, 2 * 160 + 1 * 40 + 5, 3, 2);
    kvmode::Enter(kCarInfo);
    kvmode::Frames(1);
    EXPECT_EQ(Row0(), "2 1 5");
    EXPECT_EQ(PlayerCourseChoices[0][0], 2);  // paint
    EXPECT_EQ(PlayerCourseChoices[0][1], 3);  // emblem
    EXPECT_EQ(player_cars[0].y, 10);
    EXPECT_EQ(player_cars[0].z, 308);
    EXPECT_EQ(player_cars[1].yaw, 2048);
    intro_item_pool[0].state = 0;
    kvmode::ClearLog();
    kvmode::Frames(40);
    const Strings lit = kvmode::Calls("draw_car_lit");
    ASSERT_GE(lit.size(), 32u);
    // 128 c / 15 over the fade's steps c = 0..29, then 256.
    EXPECT_EQ(lit[0], "draw_car_lit(0)");
    EXPECT_EQ(lit[1], "draw_car_lit(8)");
    EXPECT_EQ(lit[2], "draw_car_lit(17)");
    EXPECT_EQ(lit[15], "draw_car_lit(128)");
    EXPECT_EQ(lit[29], "draw_car_lit(247)");
    EXPECT_EQ(lit[30], "draw_car_lit(256)");
    EXPECT_EQ(area_window_pool[0].start, 1);  // the window came with the shown car
    EXPECT_EQ(player_cars[0].yaw, (2048 + 8 * 40) & 0xFFF);  // turned once a frame of job 1.64
}

// The car's dimensions (of the car now loaded) and view window are set in
// each frame whose load step reports the car loaded.
TEST(GarageCarInfo, TheCarsDimensionsAndViewWindowAreSetOnceTheCarHasLoaded) {
    Start();
    SetSlot(0, 2 * 160 + 1 * 40 + 5, 3, 2);
    kvmode::Enter(kCarInfo);
    kvmode::Frames(1);
    kvmode::LoaderCalls(2);
    kvmode::ClearLog();
    kvmode::Frames(3);
    const std::string seen = kvmode::JoinedOf({"load_car", "set_car_dimensions", "set_car_view_window"});
    EXPECT_EQ(seen, "load_car -> 0; load_car -> 1; set_car_dimensions(0); set_car_view_window(0); load_car -> 1; "
                    "set_car_dimensions(0); set_car_view_window(0)");
}

TEST(GarageCarInfo, BrowsingStopsAtTheEndsAndReloadsTheShownCar) {
    Start();
    SetSlot(0, 100, 1, 1);
    SetSlot(1, 200, 2, 0);
    SetSlot(2, 300, 0, 3);
    SetSlot(3, -1);
    SetSlot(4, 400);  // after an empty slot: not browsable
    OpenCarInfo();
    kvmode::ClearLog();
    Tap(PAD_LEFT);  // at the first slot already
    EXPECT_TRUE(kvmode::Calls("play_se").empty());
    EXPECT_EQ(intro_item_pool[0].state, 2);

    work_marks[1] = work_memory + 4096;
    cd_read_ptr = work_memory + 9000;
    kvmode::Press(0, PAD_RIGHT);
    kvmode::Frames(1);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(0)"});
    EXPECT_EQ(intro_item_pool[0].state, 6);  // the shown car fades out
    EXPECT_EQ(cd_read_ptr, work_memory + 4096);
    EXPECT_EQ(Row0(), "1 1 0");
    EXPECT_EQ(PlayerCourseChoices[0][0], 0);
    EXPECT_EQ(PlayerCourseChoices[0][1], 2);
    kvmode::Frames(70);  // faded out, then loaded and faded in again
    EXPECT_EQ(intro_item_pool[0].state, 2);

    Tap(PAD_RIGHT);
    kvmode::Frames(70);
    Tap(PAD_RIGHT);
    EXPECT_EQ(Row0(), "1 3 20");
    const Strings arrows = kvmode::Calls("draw_select_arrows");
    ASSERT_FALSE(arrows.empty());
    EXPECT_EQ(arrows.back(), "draw_select_arrows(160, 144, 8, 1, 2, 0, 3)");
}

// Slots 0..7 filled (slot 6 car 19 of its model), slot 8 the bonus car.
void FullGarage() {
    for (int32_t i = 0; i < 8; ++i) SetSlot(i, 40 * i + 1);
    SetSlot(6, 40 * 6 + 19);
    SetSlot(8, 359, 0, 1);
}

// Browses right to `slot` from slot 0 and lets the new car fade in.
void BrowseTo(int32_t slot) {
    for (int32_t i = 0; i < slot; ++i) {
        Tap(PAD_RIGHT);
        kvmode::Frames(70);
    }
}

TEST(GarageCarInfo, BonusCarIsNeitherChangedNorPaintedAndCarNineteenIsNotPainted) {
    Start();
    FullGarage();
    OpenCarInfo();
    EXPECT_EQ(widget_pool[0].disabled, 0);
    EXPECT_EQ(widget_pool[2].disabled, 0);
    BrowseTo(6);
    EXPECT_EQ(widget_pool[0].disabled, 0);
    EXPECT_EQ(widget_pool[2].disabled, 1);
    Tap(PAD_DOWN);
    Tap(PAD_DOWN);
    EXPECT_EQ(widget_pool[2].choices[0], 4);  // highlighted while disabled
    kvmode::ClearLog();
    Tap(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    EXPECT_EQ(job_arg, 0);

    Tap(PAD_UP);
    Tap(PAD_UP);
    BrowseTo(2);  // 6 -> 8, the last of nine
    kvmode::ClearLog();
    Tap(PAD_RIGHT);  // held at the end
    EXPECT_TRUE(kvmode::Calls("play_se").empty());
    EXPECT_EQ(Row0(), "2 0 39");
    EXPECT_EQ(widget_pool[0].disabled, 1);
    EXPECT_EQ(widget_pool[2].disabled, 1);
    EXPECT_EQ(widget_pool[0].choices[0], 4);
    Tap(PAD_START);
    Tap(PAD_DOWN);
    Tap(PAD_DOWN);
    Tap(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), (Strings{"play_se(4)", "play_se(0)", "play_se(0)", "play_se(4)"}));
    EXPECT_EQ(job_arg, 0);
    EXPECT_EQ(garage_list[8].code, 359);
}

TEST(GarageCarInfo, ChoicesLeadToTheirJobs) {
    struct Case {
        int32_t widget;
        uint16_t job;
    };
    const Case cases[] = {{0, kChange}, {1, kSaveMenu}, {2, kPaint}, {3, kGarage}, {-1, kGarage}};
    for (const Case &c : cases) {
        Start();
        FullGarage();
        SetSlot(1, 41, 4, 5);
        OpenCarInfo();
        BrowseTo(1);
        for (int32_t i = 0; i < c.widget; ++i) Tap(PAD_DOWN);
        kvmode::Press(0, c.widget < 0 ? PAD_CROSS : PAD_START);
        kvmode::Frames(1);
        EXPECT_EQ(intro_item_pool[0].state, 3) << c.widget;
        EXPECT_GE(area_window_pool[0].state, AREA_WINDOW_SINK) << c.widget;
        EXPECT_GE(widget_pool[0].state, WIDGET_CLOSING) << c.widget;
        // The windows close in the harness's own time: run them on.
        for (int i = 0; i < 100 && JobNow() == kView; ++i) {
            if (area_window_pool[0].state >= AREA_WINDOW_SINK) area_window_pool[0].state = AREA_WINDOW_CLOSED;
            kvmode::Frames(1);
        }
        EXPECT_EQ(JobNow(), c.job) << c.widget;
        if (c.job == kPaint) {
            EXPECT_EQ(PlayerCourseChoices[0][0], 5);
            EXPECT_EQ(PlayerCourseChoices[0][1], 4);
        }
    }
}

// ---- the name entry ----

// The name as its window shows it, and the position of the character drawn
// highlighted (-1 none), with the blink on.
struct Shown {
    std::string name;
    int cursor;
};
Shown NameShown() {
    ScreenFrame = 0;
    kvmode::ClearLog();
    name_edit_window(cur_ot, prim_cursor, 1, nullptr);
    Shown s{"", -1};
    for (const std::string &call : kvmode::Calls("add_text")) {
        const size_t q = call.find('"');
        s.name += call[q + 1];
        if (call.find("0x7ff9") != std::string::npos) s.cursor = (int)s.name.size() - 1;
    }
    return s;
}

// The highlighted item of the character grid: a character or "space",
// "back", "end".
std::string GridShown() {
    ScreenFrame = 0;
    kvmode::ClearLog();
    name_grid_window(cur_ot, prim_cursor, 0, nullptr);
    const char *const entries[3] = {"space", "back", "end"};
    int sprite = 0;
    for (const std::string &call : kvmode::Log()) {
        if (call.find("0x7ff9") == std::string::npos) {
            if (call.rfind("add_sprite", 0) == 0) ++sprite;
            continue;
        }
        if (call.rfind("add_sprite", 0) == 0) return entries[sprite];
        return std::string(1, call[call.find('"') + 1]);
    }
    return "";
}

void OpenNameEntry(const char *name) {
    Start();
    memset(player_entry.name, 0, sizeof player_entry.name);
    memcpy(player_entry.name, name, strnlen(name, sizeof player_entry.name));
    init_memory_pools();  // as the car-information screen leaves them
    kvmode::Enter(kSaveMenu);
    kvmode::Frames(2);
    ASSERT_EQ(JobNow(), kSaveRun);
}

TEST(GarageNameEntry, NameIsCopiedWithAtMostEightCharacters) {
    OpenNameEntry("ABCDEFGHIJKL");  // twelve characters and no end
    EXPECT_EQ(NameShown().name, "ABCDEFGH");
    EXPECT_EQ(NameShown().cursor, 0);
    OpenNameEntry("KV");
    EXPECT_EQ(NameShown().name, "KV      ");
}

TEST(GarageNameEntry, GridCursorWrapsAndStepsDownToTheEndEntry) {
    OpenNameEntry("ABC");
    EXPECT_EQ(GridShown(), "0");
    Tap(PAD_LEFT);
    EXPECT_EQ(GridShown(), "9");  // ten columns wrap
    Tap(PAD_DOWN);
    EXPECT_EQ(GridShown(), "J");
    Tap(PAD_UP);
    Tap(PAD_UP);  // row 0 up to row 4, column 9 beyond 2: the end entry
    EXPECT_EQ(GridShown(), "end");
    Tap(PAD_RIGHT);  // three columns wrap in the bottom row
    EXPECT_EQ(GridShown(), "space");
    Tap(PAD_LEFT);
    Tap(PAD_LEFT);
    EXPECT_EQ(GridShown(), "back");
    Tap(PAD_DOWN);  // row 4 down to row 0, column 1
    EXPECT_EQ(GridShown(), "1");
}

TEST(GarageNameEntry, NinthCharacterOverwritesTheEighth) {
    OpenNameEntry("ABCDEFGH");
    for (int i = 0; i < 8; ++i) Tap(PAD_START);
    EXPECT_EQ(NameShown().name, "00000000");
    EXPECT_EQ(NameShown().cursor, 7);
    Tap(PAD_RIGHT);
    kvmode::ClearLog();
    Tap(PAD_START);
    EXPECT_EQ(kvmode::Calls("play_se"), (Strings{"play_se(1)", "play_se(1)"}));
    EXPECT_EQ(NameShown().name, "00000001");
    EXPECT_EQ(NameShown().cursor, 7);
}

TEST(GarageNameEntry, BackKeepsTheCharacterAndCancelBlanksIt) {
    OpenNameEntry("ABCDEFGH");
    Tap(PAD_START);
    Tap(PAD_START);  // "00CDEFGH", cursor 2
    Tap(PAD_UP);
    Tap(PAD_RIGHT);  // row 4, column 1: back
    ASSERT_EQ(GridShown(), "back");
    Tap(PAD_START);
    EXPECT_EQ(NameShown().name, "00CDEFGH");
    EXPECT_EQ(NameShown().cursor, 1);
    kvmode::ClearLog();
    Tap(PAD_CROSS);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(2)"});
    EXPECT_EQ(NameShown().name, "0 CDEFGH");
    EXPECT_EQ(NameShown().cursor, 0);
    Tap(PAD_CROSS);  // at the first character: blanked, the cursor stays
    EXPECT_EQ(NameShown().name, "  CDEFGH");
    EXPECT_EQ(NameShown().cursor, 0);
    Tap(PAD_LEFT);  // space
    Tap(PAD_START);
    EXPECT_EQ(NameShown().name, "  CDEFGH");
    EXPECT_EQ(NameShown().cursor, 1);
}

TEST(GarageNameEntry, EndStoresTheNameAndFadesIntoTheCardDialog) {
    OpenNameEntry("AB");
    Tap(PAD_RIGHT);
    Tap(PAD_RIGHT);
    Tap(PAD_START);  // "2B      "
    Tap(PAD_UP);     // row 4, column 2: end
    ASSERT_EQ(GridShown(), "end");
    Tap(PAD_START);
    EXPECT_EQ(std::string(player_entry.name), "2B      ");
    EXPECT_EQ(player_entry.name[8], 0);
    EXPECT_EQ(card_dialog_kind, 0);
    UntilJobChanges();
    EXPECT_EQ(JobNow(), kDialog);
    EXPECT_EQ(card_dialog_kind, 5);
    EXPECT_EQ(kvmode::Calls("add_screen_fade").back(), "add_screen_fade(0, 255, 69)");
}

TEST(GarageNameEntry, WindowsLayOutTheGridAndBlinkTheName) {
    OpenNameEntry("ABCDEFGH");
    const area_window &grid = area_window_pool[0], &name = area_window_pool[1];
    EXPECT_EQ(grid.kind, 0x0800);
    EXPECT_EQ(name.kind, 0x0900);
    EXPECT_EQ(grid.start, 1);
    EXPECT_EQ(name.start, 1);
    const int x = grid.x, y = grid.y;
    GridShown();
    const Strings texts = kvmode::Calls("add_text");
    ASSERT_EQ(texts.size(), 40u);
    char want[64];
    snprintf(want, sizeof want, "add_text(%d, %d, \"0\", 0x7ff9)", x + 36, y + 56);
    EXPECT_EQ(texts[0], want);
    snprintf(want, sizeof want, "add_text(%d, %d, \"@\", 0x7ff8)", x + 36 + 216, y + 56 + 96);
    EXPECT_EQ(texts[39], want);
    // The rule, then a bar before the labels and one after each (widths 24,
    // 32 and 28, 8 pixels apart).
    Strings want_tiles;
    for (int bar_x : {x + 24, x + 56, x + 96, x + 132}) {
        snprintf(want, sizeof want, "add_tile(%d, %d, 1, 16, 255, 255, 255)", bar_x, y + 200);
        want_tiles.push_back(want);
    }
    snprintf(want, sizeof want, "add_tile(%d, %d, 256, 2, 255, 255, 255)", x + 20, y + 192);
    want_tiles.insert(want_tiles.begin(), want);
    EXPECT_EQ(kvmode::Calls("add_tile"), want_tiles);
    Strings want_sprites;
    const int label_x[3] = {x + 28, x + 60, x + 100}, width[3] = {24, 32, 28};
    for (int k = 0; k < 3; ++k) {
        snprintf(want, sizeof want, "add_sprite(%d, %d, %d, 0x7ff8)", label_x[k], y + 200, width[k]);
        want_sprites.push_back(want);
    }
    EXPECT_EQ(kvmode::Calls("add_sprite"), want_sprites);

    // The name's cursor and underline blink with the cosine's sign: frame 14
    // is past a quarter turn (14 x 128 - 682 = 1110).
    for (int frame : {0, 14}) {
        ScreenFrame = frame;
        kvmode::ClearLog();
        name_edit_window(cur_ot, prim_cursor, 1, nullptr);
        const Strings tiles = kvmode::Calls("add_tile");
        ASSERT_EQ(tiles.size(), 8u);
        const int level = frame == 0 ? 255 : 8;
        snprintf(want, sizeof want, "add_tile(%d, %d, 8, 2, %d, %d, %d)", name.x + 8, name.y + 72, level, level, level);
        EXPECT_EQ(tiles[0], want);
        snprintf(want, sizeof want, "add_tile(%d, %d, 8, 2, 255, 255, 255)", name.x + 8 + 84, name.y + 72);
        EXPECT_EQ(tiles[7], want);
        snprintf(want, sizeof want, "add_text(%d, %d, \"A\", %s)", name.x + 8, name.y + 52,
                 frame == 0 ? "0x7ff9" : "0x7ff8");
        EXPECT_EQ(kvmode::Calls("add_text")[0], want);
    }
}

} // namespace
