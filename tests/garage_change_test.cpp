// The garage's car change and paint screen on the mode harness: the group
// and maker choice with their refusals and the way back, the car list with
// the cars already in the garage, the take that writes the slot only at the
// end of its fade, the paint colours with the emblem button, and the texts
// of the four windows. Unlock masks, new-car marks and garage slots are
// filled by each test.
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
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/garage/garage.h"
#include "game/modes/garage/garage_state.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/prim2d.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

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

// Label sprites 0..127, sprite n 10 + n % 8 pixels wide.
uint8_t g_sheet[128][4];
const WidgetLabelTables kLabels = {g_sheet, 128, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0, 0, 0}, {0, 0}, {0, 0},
                                   nullptr, 0};

} // namespace

extern "C" {
CarListEntry *const garage_list = selection_car_table[1];
const WidgetLabelTables *widget_label_tables[2] = {&kLabels, &kLabels};

void upload_emblem(const void *records, int32_t n, int32_t slot) {
    const char *from = records == CustomEmblemBuffers ? "own" : records && records == loaded_emblem_file ? "file" : "none";
    Note("upload_emblem(%s, %d, %d)", from, (int)n, (int)slot);
}
void init_emblem(EmblemRecord *picture) { memset(picture, 0, sizeof *picture); }
void *add_sprite(P_TAG *, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t, int32_t) {
    Note("add_sprite(%d, %d, %d, %d, %d)", (int)x, (int)y, (int)uv->u, (int)uv->v, (int)uv->w);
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
using kvmode::Taps;
using Strings = std::vector<std::string>;

constexpr uint16_t kCarInfo = 0x013F, kView = 0x0140, kChange = 0x0141, kInfo = 0x0142, kCarChoice = 0x0143,
                   kPaint = 0x0144, kEmblem = 0x0145, kEmblemRun = 0x0146, kEditor = 0x0301;
constexpr uint16_t kDecide = PAD_START, kBack = PAD_CROSS;

// The disc's emblem file: 25 pictures.
uint8_t g_emblems[25 * EMBLEM_PICTURE_BYTES];

// The icon sheets: the groups' pictures, then the makers'.
uint8_t g_sheets[2 * 196608];

void Start() {
    kvmode::Reset();
    kvmode::Job(kCarInfo, job_garage_car_info);
    kvmode::Job(kView, garage_update_view);
    kvmode::Job(kChange, garage_entry_init);
    kvmode::Job(kInfo, garage_update_info);
    kvmode::Job(kCarChoice, garage_update_car_view);
    kvmode::Job(kPaint, garage_update_entry);
    kvmode::Job(kEmblem, garage_emblem_init);
    kvmode::Job(kEmblemRun, garage_update_emblem);
    kvmode::IdleJobs({kEditor});
    loaded_emblem_file = g_emblems;
    loaded_emblem_bytes = sizeof g_emblems;
    garage_snapshot();
    memset(&player_entry, 0, sizeof player_entry);
    memset(player_entry.results, 0xFF, sizeof player_entry.results);
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i] = CarListEntry{-1, 0, 0};
    memset(PlayerCourseChoices, 0, sizeof PlayerCourseChoices);
    memset(SelectionRows, 0, sizeof SelectionRows);
    screen_fade = 0;
    for (int n = 0; n < 128; ++n) {
        g_sheet[n][0] = (uint8_t)n;
        g_sheet[n][2] = (uint8_t)(10 + n % 8);
        g_sheet[n][3] = 16;
    }
}

void SetSlot(int32_t slot, int32_t code, int32_t emblem = 0, int32_t paint = 0) {
    garage_list[slot] = CarListEntry{(int16_t)code, (uint8_t)emblem, (uint8_t)paint};
}
void Unlock(int group, int maker, uint32_t cars) { player_entry.progress[4 * group + maker] = cars; }

std::string Row0() {
    char text[32];
    snprintf(text, sizeof text, "%d %d %d", SelectionRows[0][0], SelectionRows[0][1], SelectionRows[0][2]);
    return text;
}
std::string Slot(int32_t slot) {
    const CarListEntry &e = garage_list[slot];
    return std::to_string(e.code) + " " + std::to_string(e.option) + " " + std::to_string(e.car_class);
}

// The icon sprites ready to step (the harness leaves them where set).
void IconsReady() {
    for (int n = 0; n < 4; ++n) icon_sprite_pool[n].state = 0;
}

// A press on the group or maker choice, then the new icon taken as ready.
void Step(uint16_t button, int n = 1) {
    for (int i = 0; i < n; ++i) {
        Tap(button);
        IconsReady();
    }
}

// The group choice of slot `slot`, settled: icons ready, window 0 open.
void OpenGroups(int16_t slot) {
    garage_state.menu.change_slot = slot;
    kvmode::Enter(kChange);
    kvmode::Frames(1);
    ASSERT_EQ(JobNow(), kInfo);
    for (int n = 0; n < 4; ++n) icon_sprite_pool[n].pictures = g_sheets;
    kvmode::Frames(8);
    IconsReady();
    ASSERT_EQ(job_arg, 1);
    ASSERT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);
}

// From the group choice on to a settled maker choice.
void ToMakers() {
    Tap(kDecide);
    kvmode::Frames(20);
    ASSERT_EQ(job_arg, 3);
    IconsReady();
    ASSERT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);
}

// A car screen run until its car is shown, windows open and widgets settled.
void SettleCarScreen() {
    intro_item_pool[0].state = 0;
    kvmode::Frames(40);
    ASSERT_EQ(intro_item_pool[0].state, 2);
    ASSERT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

// The car list of group and maker from a slot's group choice.
void OpenCars(int16_t slot, int group, int maker) {
    OpenGroups(slot);
    for (int g = 2; g < group; ++g) Step(PAD_RIGHT);
    for (int g = 2; g > group; --g) Step(PAD_LEFT);
    ToMakers();
    for (int m = 0; m < maker; ++m) Step(PAD_RIGHT);
    Tap(kDecide);
    ASSERT_GE(kvmode::FramesUntilJob(kCarChoice, 40), 0);
    kvmode::Frames(1);
    SettleCarScreen();
}

TEST(GarageChange, GroupChoiceStartsAtTwoStopsAtTheEndsAndRefusesGroupsWithoutCars) {
    Start();
    Unlock(1, 3, 0x10);
    OpenGroups(0);
    EXPECT_EQ(SelectionRows[0][0], 2);
    EXPECT_TRUE(kvmode::Logged("init_area_window(0, 36, 336, 248, 34, 0, 0x300)"));
    EXPECT_TRUE(kvmode::Logged("init_widget(0, 12, 72, 240, 32, 0, 0, 4, 3, 2)"));

    Tap(PAD_RIGHT);  // to 3; the new icon not ready yet
    Tap(PAD_LEFT);
    EXPECT_EQ(SelectionRows[0][0], 3);
    IconsReady();
    Step(PAD_RIGHT, 2);  // held at 3
    EXPECT_EQ(SelectionRows[0][0], 3);
    kvmode::ClearLog();
    Tap(kDecide);        // group 3 has no car
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    EXPECT_EQ(job_arg, 1);
    Step(PAD_LEFT, 4);
    EXPECT_EQ(SelectionRows[0][0], 0);
    Step(PAD_RIGHT);
    EXPECT_EQ(widget_pool[0].choices[1], 2);
    EXPECT_EQ(widget_pool[0].label, 1);

    // Group 1 has a car at maker 3: the maker screen, makers' pictures.
    ToMakers();
    EXPECT_EQ(SelectionRows[0][1], 0);
    EXPECT_EQ(icon_sprite_pool[2].pictures, g_sheets + 196608);
    kvmode::ClearLog();
    Tap(kDecide);  // maker 0 has none
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    Step(PAD_RIGHT, 2);

    // Back from the makers: the groups' pictures and group 2 again.
    kvmode::ClearLog();
    Tap(kBack);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(2)"});
    kvmode::Frames(20);
    EXPECT_EQ(JobNow(), kInfo);
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(SelectionRows[0][0], 2);
    EXPECT_EQ(icon_sprite_pool[2].pictures, g_sheets);

    // Cancel on the groups fades back to the car information of the slot.
    IconsReady();
    Tap(kBack);
    EXPECT_EQ(kvmode::FramesUntilJob(kView, 80), 63);  // 64 fade frames, one in the tap
}

TEST(GarageChange, CarListMarksGarageCarsAndWrapsAndTakesOnlyFreeCars) {
    Start();
    // Group 2, maker 1: cars 0, 3, 5, 19 unlocked.
    Unlock(2, 1, (1u << 0) | (1u << 3) | (1u << 5) | (1u << 19));
    const int base = 2 * 160 + 1 * 40;
    SetSlot(0, base + 23);      // car 3 painted: already there
    SetSlot(7, base + 39);      // 39 kept as 39: car 19 is not marked by it
    SetSlot(8, base + 5);       // slot 8 is not compared
    SetSlot(2, 1 * 160 + 1 * 40 + 0);  // another group's car 0
    OpenCars(2, 2, 1);
    const GarageChangeState &c = garage_state.change;
    ASSERT_EQ(c.car_count, 4);
    EXPECT_EQ(std::vector<int32_t>(c.car_list, c.car_list + 4), (std::vector<int32_t>{base, base + 3, base + 5, base + 19}));
    const int8_t expected[20] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int n = 0; n < 20; ++n) EXPECT_EQ(c.car_state[n], expected[n]) << n;
    EXPECT_EQ(Row0(), "2 1 0");
    EXPECT_TRUE(kvmode::Logged("init_area_window(1, 24, 192, 84, 34, 0, 0x200)"));

    // The strip: a tile per unlocked car, the shown one in orange.
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_EQ(kvmode::Calls("add_tile"),
              (Strings{"add_tile(41, 288, 10, 22, 240, 122, 20)", "add_tile(77, 288, 10, 22, 255, 189, 0)",
                       "add_tile(101, 288, 10, 22, 255, 189, 0)", "add_tile(269, 288, 10, 22, 255, 189, 0)"}));

    // Left wraps to the last car; Right again to the first.
    Tap(PAD_LEFT);
    EXPECT_EQ(Row0(), "2 1 19");
    SettleCarScreen();
    Tap(PAD_RIGHT);
    EXPECT_EQ(Row0(), "2 1 0");
    SettleCarScreen();
    Tap(PAD_RIGHT);
    EXPECT_EQ(Row0(), "2 1 3");
    SettleCarScreen();

    // Car 3 is in the garage: browsable, the owned mark, but not taken.
    EXPECT_EQ(widget_pool[0].disabled, 1);
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_TRUE(kvmode::Logged("add_sprite(142, 256, 32, 32, 40)"));
    Tap(kDecide);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    EXPECT_EQ(job_arg, 0);

    // Car 5: taken; the slot changes only when the fade has run out.
    Tap(PAD_RIGHT);
    SettleCarScreen();
    EXPECT_EQ(widget_pool[0].disabled, 0);
    SetSlot(2, 1 * 160 + 1 * 40 + 0, 7, 4);
    Tap(kDecide);
    EXPECT_EQ(job_arg, 3);
    kvmode::Frames(60);
    EXPECT_EQ(Slot(2), std::to_string(1 * 160 + 40) + " 7 4");
    EXPECT_GE(kvmode::FramesUntilJob(kView, 10), 0);
    EXPECT_EQ(Slot(2), std::to_string(base + 5) + " 0 0");
    EXPECT_EQ(garage_state.menu.garage_index, 2);
}

TEST(GarageChange, BackFromTheCarListKeepsTheSlot) {
    for (bool cancel : {false, true}) {
        Start();
        Unlock(2, 0, 0x3);
        SetSlot(1, 100, 5, 6);
        OpenCars(1, 2, 0);
        if (!cancel) Tap(PAD_DOWN);
        Tap(cancel ? kBack : kDecide);
        EXPECT_GE(kvmode::FramesUntilJob(kView, 80), 0);
        EXPECT_EQ(Slot(1), "100 5 6");
        EXPECT_EQ(garage_state.menu.garage_index, 1);
    }
}

// The paint screen of slot `slot` from the car information.
void OpenPaint(int16_t slot) {
    garage_state.menu.garage_index = slot;
    const GarageSlot g = garage_read_slot(slot);
    unpack_car_code(SelectionRows[0], g.code);
    garage_paint_setup(g.paint, g.emblem);
    kvmode::Frames(1);
    ASSERT_EQ(JobNow(), kPaint);
    SettleCarScreen();
}

TEST(GarageChange, PaintZeroDisablesTheEmblemAndTakesThePlainModel) {
    Start();
    SetSlot(3, 2 * 160 + 27, 9, 1);  // car 7 painted with colour 1, emblem 9
    OpenPaint(3);
    EXPECT_EQ(garage_state.change.paint_choice, 1);
    EXPECT_EQ(PlayerCourseChoices[0][0], 1);
    EXPECT_EQ(PlayerCourseChoices[0][1], 9);
    EXPECT_EQ(widget_pool[1].disabled, 0);

    Tap(PAD_LEFT);  // colour 0: the plain model
    EXPECT_EQ(Row0(), "2 0 7");
    EXPECT_EQ(PlayerCourseChoices[0][0], 0);
    SettleCarScreen();
    EXPECT_EQ(widget_pool[1].disabled, 1);
    Tap(PAD_DOWN);
    kvmode::ClearLog();
    Tap(kDecide);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});

    Tap(PAD_LEFT);  // wraps to 16
    EXPECT_EQ(garage_state.change.paint_choice, 16);
    EXPECT_EQ(Row0(), "2 0 27");
    Tap(PAD_RIGHT);
    SettleCarScreen();
    Tap(PAD_UP);
    Tap(kDecide);
    EXPECT_GE(kvmode::FramesUntilJob(kView, 80), 0);
    EXPECT_EQ(Slot(3), std::to_string(2 * 160 + 7) + " 9 0");
}

TEST(GarageChange, PaintTakeWritesCodeEmblemAndPaintTogetherAndBackKeepsThem) {
    struct Case {
        uint16_t last;      // the press that leaves
        int downs;          // widget under the cursor
        const char *slot;   // the slot afterwards
        uint16_t job;
    };
    const int plain = 1 * 160 + 2 * 40 + 4;
    const std::string painted = std::to_string(plain + 20) + " 2 3";
    const Case cases[] = {
        {kDecide, 0, painted.c_str(), kView},
        {kDecide, 2, "" , kView},
        {kBack, 0, "", kView},
        {kDecide, 1, "", kEmblemRun},
    };
    for (const Case &c : cases) {
        Start();
        SetSlot(0, plain, 2, 0);
        OpenPaint(0);
        Taps(PAD_RIGHT, 3);
        SettleCarScreen();
        for (int d = 0; d < c.downs; ++d) Tap(PAD_DOWN);
        Tap(c.last);
        EXPECT_GE(kvmode::FramesUntilJob(c.job, 80), 0) << c.downs;
        EXPECT_EQ(Slot(0), *c.slot ? std::string(c.slot) : std::to_string(plain) + " 2 0") << c.downs;
    }
}

TEST(GarageChange, WindowTextsWithTheirNumbersAndTheNewCarBlink) {
    Start();
    Unlock(2, 0, 0x7);
    Unlock(2, 3, 0xF0000);
    Unlock(0, 1, 0x1);
    kvmode::Enter(kChange);
    kvmode::Frames(1);
    area_window *w = &area_window_pool[0];
    w->x = 36;
    w->y = 336;
    SelectionRows[0][0] = 2;
    SelectionRows[0][1] = 3;
    SelectionRows[0][2] = 17;
    garage_state.change.paint_choice = 12;
    ScreenFrame = 0;  // rcos(-682) > 0: not blinking
    struct Case {
        AreaWindowRenderer draw;
        Strings texts;
    };
    // Labels 10 + n % 8 pixels wide, each next one 2 pixels after; the
    // text 6 pixels a character.
    const Case cases[] = {
        {car_choice_window, {"add_text(84, 368, \"18\", 0x7ff8)"}},
        {group_choice_window, {"add_text(75, 368, \"07/80\", 0x7ff8)", "add_text(191, 368, \"008/320\", 0x7ff8)"}},
        {maker_choice_window, {"add_text(75, 368, \"04/20\", 0x7ff8)"}},
        {paint_window, {"add_text(86, 368, \"12\", 0x7ff8)"}},
    };
    for (const Case &c : cases) {
        kvmode::ClearLog();
        c.draw(nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(kvmode::Calls("add_text"), c.texts);
        EXPECT_EQ(kvmode::Calls("add_drawmode"), Strings{"add_drawmode(56)"});
    }
    kvmode::ClearLog();
    group_choice_window(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(kvmode::Calls("add_sprite"),
              (Strings{"add_sprite(44, 368, 23, 0, 17)", "add_sprite(63, 368, 24, 0, 10)",
                       "add_sprite(147, 368, 31, 0, 17)", "add_sprite(166, 368, 25, 0, 11)",
                       "add_sprite(179, 368, 24, 0, 10)"}));
    EXPECT_EQ(kvmode::Calls("add_tile"), Strings{"add_tile(105, 366, 1, 20, 255, 255, 255)"});

    // A new-car mark blinks the car (all three match), the maker (group and
    // maker) and the group, half of every 32 frames.
    const uint8_t mark[4] = {2, 3, 17, 0};
    memcpy(player_entry.results[2], mark, 4);
    int blinks = 0;
    for (ScreenFrame = 0; ScreenFrame < 32; ++ScreenFrame) {
        kvmode::ClearLog();
        car_choice_window(nullptr, nullptr, 0, nullptr);
        maker_choice_window(nullptr, nullptr, 0, nullptr);
        group_choice_window(nullptr, nullptr, 0, nullptr);
        const Strings t = kvmode::Calls("add_text");
        const bool on = t[0].find("0x7ff9") != std::string::npos;
        for (const std::string &s : t) EXPECT_EQ(s.find("0x7ff9") != std::string::npos, on) << s;
        blinks += on;
    }
    EXPECT_EQ(blinks, 16);
    SelectionRows[0][2] = 16;  // another car of the marked maker
    for (ScreenFrame = 0; ScreenFrame < 32; ++ScreenFrame) {
        kvmode::ClearLog();
        car_choice_window(nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(kvmode::Calls("add_text"), Strings{"add_text(84, 368, \"17\", 0x7ff8)"});
    }
}

// The emblem choice from the paint screen of slot 0 holding a painted car
// with emblem byte `byte`, run until the preview lets the cursor move.
void OpenEmblems(int byte, int paint = 3) {
    SetSlot(0, 2 * 160 + 20 + 6, byte, paint);
    OpenPaint(0);
    Tap(PAD_DOWN);
    kvmode::ClearLog();
    Tap(kDecide);
    ASSERT_GE(kvmode::FramesUntilJob(kEmblemRun, 80), 0);
    kvmode::Frames(30);
    ASSERT_GT(garage_state.change.preview_timer, 16);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

TEST(GarageEmblem, LockedEmblemsShowTwentyFiveAndCannotBeTaken) {
    Start();
    player_entry.team_flags[1] = 1;  // emblem 22 only of 21..24
    OpenEmblems(23);
    const GarageChangeState &c = garage_state.change;
    const uint8_t table[25] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 22, 25, 25};
    for (int k = 0; k < 25; ++k) EXPECT_EQ(c.emblem_table[k], table[k]) << k;
    EXPECT_EQ(c.emblem_choice, 22);
    EXPECT_EQ(c.emblem_shown, 22);
    EXPECT_EQ(kvmode::Calls("upload_emblem"), Strings{"upload_emblem(file, 21, 0)"});
    EXPECT_TRUE(kvmode::Logged("init_area_window(0, 108, 320, 112, 34, 0, 0x600)"));
    EXPECT_EQ(widget_pool[0].disabled, 0);

    kvmode::ClearLog();
    Tap(PAD_LEFT);
    EXPECT_EQ(c.emblem_shown, 25);
    EXPECT_EQ(kvmode::Calls("upload_emblem"), Strings{"upload_emblem(file, 24, 0)"});
    EXPECT_EQ(widget_pool[0].disabled, 1);
    kvmode::Frames(30);
    kvmode::ClearLog();
    Tap(kDecide);
    EXPECT_EQ(kvmode::Calls("play_se"), Strings{"play_se(4)"});
    EXPECT_EQ(job_arg, 0);

    // The cursor waits for the preview, then stops at the ends.
    Tap(PAD_LEFT);
    EXPECT_EQ(c.emblem_choice, 20);
    for (int i = 0; i < 30; ++i) {
        Tap(PAD_LEFT);
        kvmode::Frames(5);
    }
    EXPECT_EQ(c.emblem_choice, 0);
    EXPECT_EQ(kvmode::Calls("upload_emblem").back(), "upload_emblem(own, 0, 0)");
}

TEST(GarageEmblem, EmblemBytesFromACardOutsideTheirRangeCountAsNone) {
    struct Case {
        int byte;
        bool file;
        int choice;
        const char *upload;
    };
    const Case cases[] = {
        {0, true, 0, "upload_emblem(own, 0, 0)"},    {26, true, 0, "upload_emblem(own, 0, 0)"},
        {0xFF, true, 0, "upload_emblem(own, 0, 0)"}, {1, true, 0, "upload_emblem(own, 0, 0)"},
        {2, true, 1, "upload_emblem(file, 0, 0)"},   {25, true, 24, "upload_emblem(file, 24, 0)"},
        {21, false, 20, "upload_emblem(none, -1, 0)"},
    };
    for (const Case &c : cases) {
        Start();
        if (!c.file) loaded_emblem_file = nullptr;
        SetSlot(0, 2 * 160 + 26, c.byte, 3);
        garage_state.menu.garage_index = 0;
        unpack_car_code(SelectionRows[0], 2 * 160 + 26);
        garage_paint_setup(3, garage_list[0].option);
        kvmode::Enter(kEmblem);
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_EQ(garage_state.change.emblem_choice, c.choice) << c.byte;
        EXPECT_EQ(kvmode::Calls("upload_emblem"), Strings{c.upload}) << c.byte;
    }
}

TEST(GarageEmblem, TakeGoesBackToThePaintWithTheEmblemAndTheSlotGetsItOnThePaintsTake) {
    struct Case {
        int downs;
        uint16_t press;
        int emblem;   // the choice words' emblem byte after the emblem choice
    };
    const Case cases[] = {{0, kDecide, 6}, {1, kDecide, 8}, {0, kBack, 8}};
    for (const Case &c : cases) {
        Start();
        OpenEmblems(8, 3);   // emblem 7
        Tap(PAD_LEFT);
        kvmode::Frames(30);
        Tap(PAD_LEFT);       // emblem 5, byte 6
        kvmode::Frames(30);
        for (int d = 0; d < c.downs; ++d) Tap(PAD_DOWN);
        Tap(c.press);
        ASSERT_GE(kvmode::FramesUntilJob(kPaint, 80), 0) << c.downs;
        EXPECT_EQ(PlayerCourseChoices[0][1], c.emblem);
        EXPECT_EQ(garage_state.change.paint_choice, 3);  // the paint chosen stays
        EXPECT_EQ(Slot(0), std::to_string(2 * 160 + 26) + " 8 3");  // nothing stored yet
        kvmode::Frames(1);
        SettleCarScreen();
        Tap(kDecide);
        ASSERT_GE(kvmode::FramesUntilJob(kView, 80), 0);
        EXPECT_EQ(Slot(0), std::to_string(2 * 160 + 26) + " " + std::to_string(c.emblem) + " 3");
    }
}

TEST(GarageEmblem, FromTheEditorOnlyTakeWhichLeadsBackToTheEditor) {
    for (bool take_locked_first : {false, true}) {
        Start();
        PlayerCourseChoices[0][1] = 9;  // not read from the editor
        garage_state.menu.emblem_from_editor = 1;
        init_memory_pools();  // the editor's screen pools
        kvmode::Enter(kEmblem);
        kvmode::Frames(1);
        EXPECT_EQ(garage_state.change.emblem_choice, 0);
        EXPECT_EQ(kvmode::Calls("init_widget").size(), 1u);  // the take only
        kvmode::Frames(30);
        kvmode::ClearLog();
        Tap(kBack);
        EXPECT_TRUE(kvmode::Calls("play_se").empty());
        EXPECT_EQ(job_arg, 0);
        EXPECT_TRUE(kvmode::Logged("set_menu_guide(1, 1, 0)"));
        if (take_locked_first) {
            Tap(PAD_RIGHT);
            kvmode::Frames(30);
        }
        Tap(kDecide);
        ASSERT_GE(kvmode::FramesUntilJob(kEditor, 80), 0);
        EXPECT_EQ(PlayerCourseChoices[0][1], take_locked_first ? 2 : 1);
    }
}

TEST(GarageEmblem, PreviewRisesByFourAndClosesWithABandMovingIn) {
    Start();
    OpenEmblems(1);
    kvmode::Frames(20);
    // From the stripe box's opening: brightness 0, 4, 8, ... held at 128.
    std::vector<int> levels;
    for (const std::string &call : kvmode::Calls("draw_poly_ft3(128 128, 192 128, 128 256"))
        levels.push_back(atoi(call.substr(call.rfind(' ') + 1).c_str()));
    ASSERT_GE(levels.size(), 34u);
    for (size_t i = 0; i < 33; ++i) EXPECT_EQ(levels[i], 4 * (int)i) << i;
    EXPECT_EQ(levels.back(), 128);
    EXPECT_EQ(kvmode::Count("draw_poly_ft3(192 128, 128 256, 192 256; 63 0, 0 63, 63 63; 0x28, 0x1028, 0, 128)"),
              kvmode::Count("draw_poly_ft3(128 128, 192 128, 128 256; 0 0, 63 0, 0 63; 0x28, 0x1028, 0, 128)"));

    kvmode::ClearLog();
    Tap(kDecide);
    kvmode::Frames(20);
    const Strings tiles = kvmode::Calls("add_tile(128, ");
    ASSERT_GE(tiles.size(), 9u);
    EXPECT_EQ(tiles[0], "add_tile(128, 128, 64, 128, 0, 0, 0)");  // d = 0
    EXPECT_EQ(tiles[8], "add_tile(128, 173, 64, 38, 0, 0, 0)");   // rsin(512) / 64 = 45
    EXPECT_TRUE(kvmode::Calls("draw_poly_ft3").empty());
}

TEST(GarageEmblem, WindowShowsThePositionOfTwentyFour) {
    Start();
    garage_state.menu.emblem_from_editor = 1;
    init_memory_pools();
    kvmode::Enter(kEmblem);
    kvmode::Frames(1);
    garage_state.change.emblem_choice = 7;
    kvmode::ClearLog();
    emblem_choice_window(nullptr, nullptr, 0, nullptr);
    // Labels 42, 25, 123 (12, 11 and 13 wide) from 116.
    EXPECT_EQ(kvmode::Calls("add_text"), Strings{"add_text(158, 352, \"07/24\", 0x7ff8)"});
}

} // namespace
