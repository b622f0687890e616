// The records module on the mode harness: the menu with and without unlocked
// pictures, the viewable courses by progress word, the table renderers
// (reversed half, time text, clamped times, cut names, the blinking row),
// the record car's course choice words and its way back, refused car codes,
// and the gallery's order and values through the caption renderer.
// The record tables and gallery bytes are filled by the tests.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/records/records.h"
#include "game/race/controls.h"
#include "game/saves/save_data.h"
#include "game/render3d/lighting.h"
#include "game/render3d/lit_model.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "mode_harness.h"

namespace {

using kvmode::Count;
using kvmode::FramesUntilJob;
using kvmode::JobNow;
using kvmode::Tap;
using kvmode::Taps;

// The format attribute lets the compiler check the arguments against the format. It stands on a
// declaration of its own because GCC does not take it in this place on a definition.
void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char *format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    // Text past 159 characters is cut. The lines join the harness's log, the one that Count and
    // Calls search, so recorded calls keep their order among the harness's own.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    kvmode::Log().push_back(text);
}
} // namespace

extern "C" {
// These functions stand in for the game's drawing calls. They log the arguments and hand the
// packet pointer back unmoved without writing through it, which lets the tests call the renderers
// with null pointers.
void *add_sprite(P_TAG *, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t clut, int32_t) {
    Note("add_sprite(%d, %d, %d, %d, 0x%x)", (int)x, (int)y, (int)uv->u, (int)uv->v, (unsigned)clut);
    return packet;
}
void *add_drawmode(P_TAG *, void *packet, int32_t page) {
    Note("add_drawmode(%d)", (int)page);
    return packet;
}
void *draw_maker_emblem(P_TAG *, void *packet, int32_t x, int32_t y, int32_t n) {
    Note("draw_maker_emblem(%d, %d, %d)", (int)x, (int)y, (int)n);
    return packet;
}
void draw_wrap_strip(const int16_t *, int32_t a, int32_t) { Note("draw_wrap_strip(%d)", (int)a); }
void draw_lit_model(const int32_t *position, const MATRIX *) {
    Note("draw_lit_model(%d, %d, %d)", (int)position[0], (int)position[1], (int)position[2]);
}
void set_light_angle(int32_t angle) { Note("set_light_angle(%d)", (int)angle); }
} // extern "C"

namespace {

using Strings = std::vector<std::string>;

// Job numbers of the screens. Load ties the first five to the records module's functions; the main
// menu gets an idle job, as the tests only look for the arrival there.
constexpr uint16_t kEntry = 0x0149, kMenu = 0x014A, kTable = 0x014B, kGallery = 0x014C, kCar = 0x014D,
                   kMainMenu = 0x0103;

// Must come first in a test, before any table or gallery values are set and before ToMenu, which
// enters the screen. The progress word is what decides how many courses can be viewed.
void Load(uint32_t progress) {
    kvmode::Reset();
    records_snapshot();
    kvmode::Job(kEntry, recode);
    kvmode::Job(kMenu, records_update_menu);
    kvmode::Job(kTable, records_update_table);
    kvmode::Job(kGallery, records_update_scroll);
    kvmode::Job(kCar, records_update_show_car);
    kvmode::IdleJobs({kMainMenu});
    memset(&player_entry, 0, sizeof player_entry);
    player_entry.courses_reached = progress;
    // Each car list is emptied with -1 entries, so a car is found only where a test puts one.
    for (CarListEntry *list : {selection_car_table[0], selection_car_table[1], selection_car_table[2],
                               selection_car_table[3]})
        for (int k = 0; k < CAR_LIST_ENTRIES; ++k) list[k] = CarListEntry{-1, 0, 0};
    memset(PlayerCourseChoices, 0, sizeof PlayerCourseChoices);
}

// The frames after entering give the menu widget time to open; input tests start from that state.
// An ASSERT in a helper leaves the helper only, so the test itself runs on after a failure here.
void ToMenu() {
    kvmode::Enter(kEntry);
    kvmode::Frames(20);
    ASSERT_EQ(JobNow(), kMenu);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
}

// The table screen of the kind (1 lap, 2 total) with the course cursor live.
void ToTable(int kind) {
    ToMenu();
    // The presses equal the kind because item 0 is the gallery, item 1 the lap table and item 2
    // the total table.
    Taps(PAD_DOWN, kind);
    Tap(PAD_CIRCLE);
    ASSERT_GT(FramesUntilJob(kTable), 0);
    kvmode::Frames(20);
    // In the table job, 1 is the course cursor, 2 the row cursor and 3 a confirmed row on its way
    // to the car screen.
    ASSERT_EQ(job_arg, 1);
}

void SetEntry(RecordEntry *table, int index, const char *name, int16_t car, int32_t time) {
    RecordEntry &e = table[index];
    memset(e.name, 0, sizeof e.name);
    // strnlen bounds the copy to the field. A name that fills it is stored without a NUL, which is
    // the case the renderer must cut by length.
    memcpy(e.name, name, strnlen(name, sizeof e.name));
    e.car_code = car;
    e.time = time;
}

TEST(RecordsMenu, EmptyGalleryRefusesItemZeroAndBackLeavesForTheMainMenu) {
    Load(0);
    ToMenu();
    // With no picture unlocked item 0 is disabled, and its choice value is 4 instead of the 2 seen
    // when the gallery has pictures.
    EXPECT_EQ(widget_pool[0].disabled, 1);
    EXPECT_EQ(widget_pool[0].choices[0], 4);
    kvmode::ClearLog();
    Tap(PAD_CIRCLE);
    EXPECT_EQ(Count("play_se(4)"), 1);
    EXPECT_EQ(JobNow(), kMenu);
    EXPECT_EQ(job_arg, 0);
    EXPECT_EQ(widget_pool[0].choices[0], 4);
    Tap(PAD_CROSS);
    EXPECT_EQ(Count("play_se(2)"), 1);
    EXPECT_EQ(Count("seq_fade_to(0, 60)"), 1);
    // The job changes only after the 60-frame sound fade has had its time.
    EXPECT_GT(FramesUntilJob(kMainMenu), 60);
    EXPECT_EQ(Count("seq_silence"), 1);
}

TEST(RecordsTable, ViewableCoursesFollowTheProgressWord) {
    struct Case {
        uint32_t progress;
        // 15 and 16 lie on both sides of the first step, from 4 to 8 courses; 0x10F opens the
        // reversed half as well.
        int count;
    } cases[] = {{0, 4}, {15, 4}, {16, 8}, {0x10F, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.progress);
        Load(c.progress);
        ToTable(1);
        // More presses than the 15 steps to the last course: the cursor has to stop at the end. If
        // it wrapped, 20 presses over 4 courses would end on 0, not 3.
        Taps(PAD_RIGHT, 20);
        EXPECT_EQ(SelectedCourseChoice, c.count - 1);
        const widget &w = widget_pool[2];
        for (int m = 0; m < 8; ++m) {
            const int chosen = (c.count - 1) & 7;
            const int reverse = c.count == 16 ? 1 : 0;
            // The widget has eight cells, and choices 8 to 15 reuse them for the reversed half.
            // For 4 courses cells 0 to 2 want 0, cell 3 wants 2 and the closed cells 4 to 7 want
            // 1. For 16 the chosen cell is 15 & 7 = 7 and wants 3, the others 1.
            const int want = m >= c.count ? 1 : m == chosen ? reverse + 2 : reverse;
            EXPECT_EQ(w.choices[m], want) << m;
        }
    }
}

// The renderer's calls for window 1 at the given screen frame.
Strings DrawLap() {
    kvmode::ClearLog();
    records_draw_lap_table(nullptr, nullptr, 1, nullptr);
    return kvmode::Log();
}

TEST(RecordsTable, RendererShowsTheReversedHalfWithClampedTimesAndCutNames) {
    Load(0x100);
    ToTable(1);
    Taps(PAD_RIGHT, 9);
    ASSERT_EQ(SelectedCourseChoice, 9);
    // Choice 9 is course 1 reversed: 9 - 8 = 1.
    ASSERT_EQ(CourseIndex, 1);
    // The table has five rows per choice, so choice 9 starts at 9 x 5 = 45. Row 49 is left alone
    // and must show as zero time with no name.
    SetEntry(lap_record_table, 45, "ABCDEFGHIJ", 1, 599999);  // no NUL in the name
    SetEntry(lap_record_table, 46, "B", 1, -5);
    SetEntry(lap_record_table, 47, "C", 1, 6000000);
    SetEntry(lap_record_table, 48, "D", 1, 61001);
    // This is the first row of course 1 forward (1 x 5). Reading the wrong half would bring it up
    // in place of row 45.
    SetEntry(lap_record_table, 5, "FORWARD", 1, 1000);
    const int x = area_window_pool[1].x, y = area_window_pool[1].y;
    const Strings log = DrawLap();
    char want[96];
    // Times are in milliseconds: 61,001 is 1 minute, 1 second and 1 thousandth. Negative times
    // show as zero, and 6,000,000, which is 100 minutes, stops at the largest time two minute
    // digits can show.
    const char *times[] = {"09'59\"999", "00'00\"000", "99'59\"999", "01'01\"001", "00'00\"000"};
    const char *names[] = {"ABCDEFGH", "B", "C", "D", ""};
    for (int i = 0; i < 5; ++i) {
        snprintf(want, sizeof want, "add_text(%d, %d, \"%s\", 0x7ff8)", x + 36, y + 40 + 24 * i, times[i]);
        EXPECT_NE(std::find(log.begin(), log.end(), want), log.end()) << want;
        snprintf(want, sizeof want, "add_text(%d, %d, \"%s\", 0x7ff8)", x + 104, y + 40 + 24 * i, names[i]);
        EXPECT_NE(std::find(log.begin(), log.end(), want), log.end()) << want;
    }
    // The reversed arrow is told from the forward one by its texture column, 16 against 0, and its
    // palette word.
    snprintf(want, sizeof want, "add_sprite(%d, %d, 16, 216, 0x75e5)", x + 180, y + 112);
    EXPECT_NE(std::find(log.begin(), log.end(), want), log.end());
    snprintf(want, sizeof want, "draw_maker_emblem(%d, %d, 1)", x + 172, y + 40);
    EXPECT_NE(std::find(log.begin(), log.end(), want), log.end());
    EXPECT_EQ(log.back(), "add_drawmode(89)");
    EXPECT_EQ(std::string(records_time_text(599999)), "09'59\"999");
    // The two ends of the int range must still give nine characters, the fixed width of the time
    // text. The smallest int is written as a difference because its digits alone do not fit an
    // int.
    EXPECT_EQ(strlen(records_time_text(-2147483647 - 1)), 9u);
    EXPECT_EQ(strlen(records_time_text(2147483647)), 9u);

    // Forward: the forward arrow, opaque.
    Taps(PAD_LEFT, 9);
    snprintf(want, sizeof want, "add_sprite(%d, %d, 0, 216, 0x75e4)", x + 180, y + 112);
    const Strings forward = DrawLap();
    EXPECT_NE(std::find(forward.begin(), forward.end(), want), forward.end());
}

TEST(RecordsTable, HighlightedRowBlinksEvery32Frames) {
    Load(0);
    ToTable(1);
    Tap(PAD_CIRCLE);
    ASSERT_EQ(job_arg, 2);
    Tap(PAD_DOWN);
    const int x = area_window_pool[1].x, y = area_window_pool[1].y;
    char row1[96], row0[96];
    // Row 1 stands one row height of 24 below row 0, at 40 + 24 = 64. The palette word 0x7ff9 in
    // place of 0x7ff8 marks the semi-transparent phase of the blink.
    snprintf(row1, sizeof row1, "add_text(%d, %d, \"00'00\"000\", 0x7ff9)", x + 36, y + 64);
    snprintf(row0, sizeof row0, "add_text(%d, %d, \"00'00\"000\", 0x7ff9)", x + 36, y + 40);
    // cos((f x 128 - 682) / 4096 turn): positive at 0 and 32, negative at 16
    struct Case {
        int frame;
        bool semi;
    } cases[] = {{0, false}, {16, true}, {32, false}, {48, true}};
    for (const Case &c : cases) {
        // The frame counter is set by hand and no job runs in between, so the phase is the one
        // thing that changes. At 16 the angle is (2048 - 682) / 4096 of a turn, about 120 degrees,
        // with a negative cosine; 32 adds a whole turn to frame 0.
        ScreenFrame = c.frame;
        const Strings log = DrawLap();
        EXPECT_EQ(std::find(log.begin(), log.end(), row1) != log.end(), c.semi) << c.frame;
        EXPECT_EQ(std::find(log.begin(), log.end(), row0), log.end());
    }
}

TEST(RecordsCar, ConfirmedRowSetsTheCarAndCourseChoicesAndComesBack) {
    struct Case {
        int16_t code;
        int16_t v;
    } cases[] = {
        {1 * 160 + 2 * 40 + 39, 9},   // group 1, maker 2: entry 6
        {2 * 160 + 3 * 40 + 39, 7},   // group 2: entry 0
        {1 * 160 + 2 * 40 + 5, 0},    // not car 39
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Load(0);
        // Entries 0 and 6 carry different last values, 7 and 9, so the course choice shows which
        // entry was used.
        selection_car_table[0][0] = CarListEntry{0, 3, 7};
        selection_car_table[0][6] = CarListEntry{0, 4, 9};
        SetEntry(total_record_table, 2, "CARL", c.code, 70000);
        ToTable(2);
        Tap(PAD_CIRCLE);
        Taps(PAD_DOWN, 2);
        // A value other than zero, so that the zero expected below proves the confirmation wrote
        // this word.
        PlayerCourseChoices[0][1] = 5;
        Tap(PAD_CIRCLE);
        EXPECT_EQ(job_arg, 3);
        EXPECT_EQ(SelectionRows[0][0], c.code / 160);
        EXPECT_EQ(SelectionRows[0][1], c.code / 40 % 4);
        EXPECT_EQ(SelectionRows[0][2], c.code % 40);
        EXPECT_EQ(PlayerCourseChoices[0][0], c.v);
        EXPECT_EQ(PlayerCourseChoices[0][1], 0);
        ASSERT_GT(FramesUntilJob(kCar), 0);
        kvmode::Frames(40);  // the car comes in
        EXPECT_GT(kvmode::Calls("draw_car_lit").size(), 0u);
        ASSERT_EQ(widget_pool[3].state, WIDGET_OPEN);
        kvmode::ClearLog();
        Tap(PAD_CIRCLE);
        ASSERT_GT(FramesUntilJob(kTable), 0);
        kvmode::Frames(1);
        // On the way back the table screen has to set up window 1 again.
        EXPECT_EQ(Count("init_area_window(1, 49, 188, 222, 152, 0, 0xb04)"), 1);
    }
}

TEST(RecordsCar, DamagedCarCodesAreRefused) {
    // The codes just outside both ends of the valid range 0 to 639, and the largest 16-bit value.
    for (int16_t code : {(int16_t)-1, (int16_t)640, (int16_t)32767}) {
        SCOPED_TRACE(code);
        Load(0);
        SetEntry(lap_record_table, 0, "X", code, 1);
        ToTable(1);
        Tap(PAD_CIRCLE);
        // The first press only moves from the course cursor to the rows; clearing the log here
        // leaves the refused second press alone to be counted.
        kvmode::ClearLog();
        Tap(PAD_CIRCLE);
        EXPECT_EQ(Count("play_se(4)"), 1);
        EXPECT_EQ(job_arg, 2);
        EXPECT_EQ(JobNow(), kTable);
    }
}

TEST(RecordsGallery, PicturesInGalleryOrderWithTheirValues) {
    Load(0);
    // The values differ, so each caption tells which unlock byte it came from, whatever the order
    // of the assignments.
    gallery_unlocks[5] = 2;
    gallery_unlocks[0] = 5;
    gallery_unlocks[8] = 17;
    ToMenu();
    EXPECT_EQ(widget_pool[0].disabled, 0);
    EXPECT_EQ(widget_pool[0].choices[0], 2);
    Tap(PAD_CIRCLE);
    ASSERT_GT(FramesUntilJob(kGallery), 60);
    kvmode::Frames(20);
    ASSERT_EQ(job_arg, 1);
    EXPECT_GT(kvmode::Calls("draw_lit_model(0, -200, 2024)").size(), 0u);
    const int x = area_window_pool[0].x, y = area_window_pool[0].y;
    char want[64];
    // Byte 8 comes between bytes 0 and 5 in the gallery, so the order is not that of the array.
    // The second "2" checks that one more press to the right stays on the last picture; a wrap
    // would show 5 again.
    for (const char *value : {"5", "17", "2", "2"}) {
        kvmode::ClearLog();
        records_draw_gallery_caption(nullptr, nullptr, 0, nullptr);
        snprintf(want, sizeof want, "add_text(%d, %d, \"%s\", 0x7ff8)", x + 56, y + 32, value);
        EXPECT_EQ(Count(want), 1) << value;
        Tap(PAD_RIGHT);
    }
    Tap(PAD_CIRCLE);
    EXPECT_GT(FramesUntilJob(kMenu), 60);
}

} // namespace
