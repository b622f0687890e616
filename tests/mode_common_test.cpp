// The mode modules' common part: the data snapshot through the module table's
// loader, the table of the game kinds and the screen environment set-up over
// both releases and every flag value in use. The snapshot is shown on a
// fixture module (texts and counters as the modules keep them) that takes the
// place of the grand prix module's snapshot through a wrap; the allocations
// of the images are seen, and refused, through a wrap of malloc.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "frontend/disc_check.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/pack_file.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "nubo/libgte.h"

namespace {

bool g_watch_allocations = false;
bool g_refuse_allocations = false;
std::vector<size_t> g_allocations;

// The fixture module: a text table and counters in two region tables, with
// an empty table between them.
struct FixtureTexts {
    char player[12];
    char win[8];
};
struct FixtureCounters {
    int32_t cursor;
    uint16_t sub_state;
    int16_t places[2];
};
FixtureTexts g_texts = {"PLAYER 2", "WIN "};
FixtureCounters g_counters = {3, 7, {1, 0}};
int32_t g_outside = 5;  // a static the lists leave out

const SnapshotRegion kTextRegions[] = {{&g_texts.player, sizeof g_texts.player}, {&g_texts.win, sizeof g_texts.win}};
const SnapshotRegion kCounterRegions[] = {{&g_counters, sizeof g_counters}};
const SnapshotTable kTextTable = {kTextRegions, 2};
const SnapshotTable kEmptyTable = {nullptr, 0};
const SnapshotTable kCounterTable = {kCounterRegions, 1};
const SnapshotTable *const kFixtureTables[] = {&kTextTable, &kEmptyTable, &kCounterTable};
SnapshotList g_fixture = {kFixtureTables, 3, nullptr};
int g_fixture_calls = 0;

} // namespace

extern "C" void *__real_malloc(size_t bytes);
extern "C" void *__wrap_malloc(size_t bytes) {
    if (g_watch_allocations) g_allocations.push_back(bytes);
    if (g_refuse_allocations) {
        g_refuse_allocations = false;  // the next one refused only
        return nullptr;
    }
    return __real_malloc(bytes);
}

extern "C" void __wrap_grand_prix_snapshot(void) {
    ++g_fixture_calls;
    snapshot_module(&g_fixture, "grand_prix");
}

namespace {

void Scribble() {
    strcpy(g_texts.player, "BOB");
    strcpy(g_texts.win, "LOST");
    g_counters = {-1, 0xFFFF, {9, 9}};
    g_outside = 6;
}

void ExpectFirstLoad() {
    EXPECT_STREQ(g_texts.player, "PLAYER 2");
    EXPECT_STREQ(g_texts.win, "WIN ");
    EXPECT_EQ(g_counters.cursor, 3);
    EXPECT_EQ(g_counters.sub_state, 7);
    EXPECT_EQ(g_counters.places[0], 1);
    EXPECT_EQ(g_counters.places[1], 0);
}

// The fixture's image is made here: no other test loads file 659 or 670.
TEST(ModeSnapshot, AModuleEnteredAgainShowsItsFirstLoadTextsAndCounters) {
    g_watch_allocations = true;
    EXPECT_EQ(overlay_load(659, 0, 0), 1);
    g_watch_allocations = false;
    ASSERT_EQ(g_allocations, std::vector<size_t>{12 + 8 + 12});  // every region once, the empty table nothing
    ASSERT_NE(g_fixture.image, nullptr);
    const uint8_t *image = g_fixture.image;

    Scribble();
    EXPECT_EQ(overlay_load(670, 0, 0), 1);  // the row's second file number: the same snapshot
    ExpectFirstLoad();
    EXPECT_EQ(g_outside, 6);  // statics outside the lists keep their value

    // Twice without running: the same image, nothing allocated again.
    g_allocations.clear();
    g_watch_allocations = true;
    overlay_load(659, 0, 0);
    overlay_load(659, 0, 0);
    g_watch_allocations = false;
    EXPECT_TRUE(g_allocations.empty());
    EXPECT_EQ(g_fixture.image, image);
    ExpectFirstLoad();
    EXPECT_EQ(g_fixture_calls, 4);
}

TEST(ModeSnapshot, AModuleWithNothingListedGetsAOneByteImage) {
    const SnapshotTable empty = {nullptr, 0};
    const SnapshotTable *const one_empty[] = {&empty};
    SnapshotList no_tables = {nullptr, 0, nullptr};
    SnapshotList no_regions = {one_empty, 1, nullptr};
    for (SnapshotList *list : {&no_tables, &no_regions}) {
        g_allocations.clear();
        g_watch_allocations = true;
        snapshot_module(list, "fixture");
        snapshot_module(list, "fixture");
        g_watch_allocations = false;
        EXPECT_EQ(g_allocations, std::vector<size_t>{1});
        EXPECT_NE(list->image, nullptr);
        free(list->image);
    }
}

TEST(ModeSnapshot, EveryModuleLoadsTwiceThroughItsFileNumbers) {
    for (int32_t file : {660, 669, 661, 671, 662, 663, 665, 666, 667, 672, 668}) {
        EXPECT_EQ(overlay_load(file, 0, 0), 1) << file;
        EXPECT_EQ(overlay_load(file, 0, 0), 1) << file;
    }
}

// A first call on a fresh list of the fixture's tables.
void SnapshotFresh(const char *module) {
    SnapshotList fresh = {kFixtureTables, 3, nullptr};
    snapshot_module(&fresh, module);
}

TEST(ModeSnapshotDeathTest, AnImageThatCannotBeAllocatedEndsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_refuse_allocations = true;
            SnapshotFresh("versus");
            _exit(0);
        },
        ::testing::ExitedWithCode(1),
        "korvane-pc: The versus mode cannot keep its first-load state: 32 bytes could not be allocated");
}

TEST(GameModeKinds, RaceJobResultRowsAndResultJobOfEveryKind) {
    const GameModeKind kinds[GAME_MODE_KINDS] = {
        {0x0135, time_attack_race_rows, 0x0136}, {0x012F, grand_prix_race_rows, 0x0130},
        {0x0126, versus_race_rows, 0x013A},      {0x0126, versus_race_rows, 0x013A},
        {0x011A, serial_link_race_rows, 0x013E}, {0x012F, nullptr, 0x0103},
        {0x0152, extra_trial_race_rows, 0x0153},
    };
    for (int k = 0; k < GAME_MODE_KINDS; ++k) {
        EXPECT_EQ(game_mode_kinds[k].race_job, kinds[k].race_job) << k;
        EXPECT_EQ(game_mode_kinds[k].result_rows, kinds[k].result_rows) << k;
        EXPECT_EQ(game_mode_kinds[k].result_job, kinds[k].result_job) << k;
    }
}

struct Rect {
    int x, y, w, h;
};

struct EnvCase {
    int region, flags;
    Rect draw[2], shown[2];
    int centre_y;
    int interlace, screen_h, clear, rgb24;
};

void SetRegion(int region) {
    region_id = region;
    region_record = region_row(region);
}

void Garble() {
    for (DrawBuffer &b : draw_buffer) {
        memset(&b.draw_env, 0x5A, sizeof b.draw_env);
        memset(&b.disp_env, 0x5A, sizeof b.disp_env);
    }
}

Rect Of(const RECT &r) { return {r.x, r.y, r.w, r.h}; }
bool operator==(const Rect &a, const Rect &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::ostream &operator<<(std::ostream &o, const Rect &r) {
    return o << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

TEST(ScreenEnv, BothReleasesAndEveryFlagValue) {
    const EnvCase cases[] = {
        // European: field 256, screen area 256 lines, interlace with two fields.
        {0, 0, {{0, 0, 320, 256}, {0, 256, 320, 256}}, {{0, 256, 320, 256}, {0, 0, 320, 256}}, 128, 0, 256, 0, 0},
        {0, 1, {{0, 0, 320, 256}, {0, 256, 320, 256}}, {{0, 256, 320, 256}, {0, 0, 320, 256}}, 128, 0, 256, 1, 0},
        {0, 2, {{0, 0, 320, 512}, {0, 0, 320, 512}}, {{0, 0, 320, 512}, {0, 0, 320, 512}}, 256, 1, 256, 0, 0},
        {0, 3, {{0, 0, 320, 512}, {0, 0, 320, 512}}, {{0, 0, 320, 512}, {0, 0, 320, 512}}, 256, 1, 256, 1, 0},
        {0, 5, {{0, 0, 480, 256}, {0, 256, 480, 256}}, {{0, 256, 320, 256}, {0, 0, 320, 256}}, 128, 0, 256, 1, 1},
        // Japanese: field 240; height, interlace and screen area keep the defaults.
        {1, 0, {{0, 0, 320, 240}, {0, 240, 320, 240}}, {{0, 240, 320, 240}, {0, 0, 320, 240}}, 120, 0, 0, 0, 0},
        {1, 1, {{0, 0, 320, 240}, {0, 240, 320, 240}}, {{0, 240, 320, 240}, {0, 0, 320, 240}}, 120, 0, 0, 1, 0},
        {1, 2, {{0, 0, 320, 480}, {0, 0, 320, 480}}, {{0, 0, 320, 480}, {0, 0, 320, 480}}, 240, 0, 0, 0, 0},
        {1, 3, {{0, 0, 320, 480}, {0, 0, 320, 480}}, {{0, 0, 320, 480}, {0, 0, 320, 480}}, 240, 0, 0, 1, 0},
        {1, 5, {{0, 0, 480, 240}, {0, 240, 480, 240}}, {{0, 240, 320, 240}, {0, 0, 320, 240}}, 120, 0, 0, 1, 1},
    };
    game_options.screen_x = 7;
    game_options.screen_y = 12;
    for (const EnvCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "region " << c.region << " flags " << c.flags);
        SetRegion(c.region);
        Garble();
        SetGeomOffset(0, 0);
        SetGeomScreen(0);
        setup_screen_env(10, 20, 30, c.flags);
        EXPECT_EQ((int32_t)Nubo_GteReadControl(24) >> 16, 160);
        EXPECT_EQ((int32_t)Nubo_GteReadControl(25) >> 16, c.centre_y);
        EXPECT_EQ(Nubo_GteReadControl(26), 290u);
        for (int b = 0; b < 2; ++b) {
            SCOPED_TRACE(testing::Message() << "buffer " << b);
            const DRAWENV &d = draw_buffer[b].draw_env;
            const DISPENV &s = draw_buffer[b].disp_env;
            EXPECT_EQ(Of(d.clip), c.draw[b]);
            EXPECT_EQ(d.ofs[0], c.draw[b].x);
            EXPECT_EQ(d.ofs[1], c.draw[b].y);
            EXPECT_EQ(Of(d.tw), (Rect{0, 0, 0, 0}));
            EXPECT_EQ(d.dtd, 1);
            EXPECT_EQ(d.isbg, c.clear);
            EXPECT_EQ(d.r0, 10);
            EXPECT_EQ(d.g0, 20);
            EXPECT_EQ(d.b0, 30);
            EXPECT_EQ(Of(s.disp), c.shown[b]);
            EXPECT_EQ(s.screen.x, 7);
            EXPECT_EQ(s.screen.y, 12);
            EXPECT_EQ(s.screen.h, c.screen_h);
            EXPECT_EQ(s.isinter, c.interlace);
            EXPECT_EQ(s.isrgb24, c.rgb24);
        }
    }
    game_options.screen_x = game_options.screen_y = 0;
}

TEST(ScreenEnv, AScreenPositionFromADamagedCardIsHeldToTheOptionsRanges) {
    struct Case {
        int region;
        int32_t x, y;
        int shown_x, shown_y;
    } cases[] = {
        {0, -11, 40, -10, 32}, {0, 11, -1, 10, 0},  {0, 14, 16, 10, 16}, {0, INT32_MIN, INT32_MAX, -10, 32},
        {1, -16, 17, -15, 16}, {1, 14, 16, 14, 16}, {1, 16, -5, 15, 0},
    };
    for (const Case &c : cases) {
        SetRegion(c.region);
        game_options.screen_x = c.x;
        game_options.screen_y = c.y;
        setup_screen_env(0, 0, 0, 2);
        for (const DrawBuffer &b : draw_buffer) {
            EXPECT_EQ(b.disp_env.screen.x, c.shown_x) << c.region << " " << c.x;
            EXPECT_EQ(b.disp_env.screen.y, c.shown_y) << c.region << " " << c.y;
        }
        EXPECT_EQ(game_options.screen_x, c.x);  // the options record keeps what the card said
    }
    game_options.screen_x = game_options.screen_y = 0;
    SetRegion(0);
}

} // namespace
