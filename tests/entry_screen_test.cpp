// The grand prix's entry screen on the real runtime: when jobs 1.15/1.16
// leave (confirm ignored at first, leaving by itself, held while a new car
// and the entry data load), the background's ramp, the event strip's marks,
// the flag from the fifth event, the gauge, the frame counter's restart,
// the scene's lights by level and band, and the drawing areas that leave the
// header, words and strip on screen. Loaders, lights, flag, gauge and
// music through wraps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/ui/car_showcase.h"
#include "game/ui/entry_screen.h"
#include "game/ui/area_window.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;
using kvui2d::Rgb;
using kvui2d::XY;

namespace {
std::vector<std::string> g_calls;
int g_car_calls = 0, g_car_frames = 3;       // load_car answers 1 on this call
int g_lobby_calls = 0, g_lobby_frames = 4;   // load_netlobby likewise
std::vector<int32_t> g_gauge;
int g_flags = 0;
void Call(const std::string &s) { g_calls.push_back(s); }
} // namespace

extern "C" {
int32_t __wrap_load_car(int32_t n, int32_t count) { return ++g_car_calls >= g_car_frames ? 1 : 0; }
int32_t __wrap_load_netlobby(int32_t a, int32_t b) { return ++g_lobby_calls >= g_lobby_frames ? 1 : 0; }
void __wrap_init_bg_lights(int32_t a, int32_t b) { Call("lights " + std::to_string(a) + " " + std::to_string(b)); }
void __wrap_draw_wave_flag(int32_t n, P_TAG *, int32_t advance) { ++g_flags; }
void __wrap_draw_lobby_gauge(int32_t n) { g_gauge.push_back(n); }
void __wrap_cd_music_init(void) { Call("music init"); }
void __wrap_cd_music_select(int32_t, int32_t) { Call("music select"); }
void __wrap_cd_music_play(int32_t) { Call("music play"); }
void __wrap_advance_progress(void) { Call("advance"); }
void __wrap_init_track_grid(void) { Call("grid"); }
void __wrap_reset_job_counters(void) {}
}

namespace {

constexpr uint16_t kRaceJob = 0x0111, kShowcaseJob = 0x0121;

class EntryTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        g_calls.clear();
        g_car_calls = g_lobby_calls = 0;
        g_gauge.clear();
        g_flags = 0;
        SelectionState.level = 2;
        SelectionState.opponent_band = 0;
        SelectionState.panel_state = 0;
        job_arg = 0;
        screen_fade = -1;
    }
    void TearDown() override {
        video_60hz = 0;
        pad_records[0].edges[2] = 0;
        job_mode = 1;
        job_state = 1;
        job_arg = 0;
    }
    void Init() {
        FreshFrame();
        entry_lobby_init();
    }
    void Frame(uint32_t confirm = 0) {
        FreshFrame();
        pad_records[0].edges[2] = confirm;
        entry_lobby_run();
        pad_records[0].edges[2] = 0;
    }
    // Frames until the job changes (at most `limit`), pressing confirm on
    // every frame when asked; returns the frame it changed on.
    int32_t RunUntilLeft(int32_t limit, bool press) {
        for (int32_t f = 1; f <= limit; f++) {
            Frame(press ? 1 : 0);
            if (job_state != 0x10) return f;
        }
        return -1;
    }
    // The tiles (code 0x60) at entry 0 of table 0 whose height is h.
    std::vector<std::vector<uint32_t>> Tiles(int entry, uint32_t h) {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &w : kvui2d::WordsAt(entry))
            if (w.size() == 3 && (w[0] >> 24) == 0x60 && (w[2] >> 16) == h) out.push_back(w);
        return out;
    }
};

TEST_F(EntryTest, LeavesByConfirmAfterTheQuietFramesOrByItself) {
    struct Case {
        int32_t rate60;
        bool press;
        int32_t quiet, alone;
    } cases[] = {{1, true, 180, 450}, {1, false, 180, 450}, {0, true, 150, 375}, {0, false, 150, 375}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate60 * 10 + c.press);
        video_60hz = c.rate60;
        job_arg = 0;
        Init();
        EXPECT_EQ(job_mode, 1);
        EXPECT_EQ(job_state, 0x10);
        EXPECT_EQ(ModeFrame, 0);
        // Sub-state 1 is reached on the quiet period's end (pressed) or the
        // long wait's; 32 frames of fading follow, then the race's job.
        const int32_t left = RunUntilLeft(600, c.press);
        const int32_t sub1 = c.press ? c.quiet : c.alone;
        EXPECT_EQ(left, sub1 + 1 + 32);
        EXPECT_EQ(job_state, kRaceJob & 0xFF);
    }
}

TEST_F(EntryTest, NewCarHoldsUntilCarAndEntryDataAreLoaded) {
    video_60hz = 1;
    SelectionState.panel_state = 6;
    SelectionState.level = 8;
    SelectionState.opponent_band = 1;
    g_car_frames = 200;
    g_lobby_frames = 300;
    Init();
    EXPECT_EQ(g_calls[0], "advance");
    EXPECT_EQ(g_calls[1], "grid");
    // Confirm pressed all along past the long wait: still loading the car.
    for (int f = 0; f < 500 && g_car_calls < 200; f++) Frame(1);
    EXPECT_EQ(job_state, 0x10);
    EXPECT_EQ(job_arg, 3);
    EXPECT_EQ(g_calls.back(), "lights 2 75");
    for (int f = 0; f < 300 && g_lobby_calls < 300; f++) Frame(1);
    EXPECT_EQ(job_arg, 4);
    EXPECT_EQ(job_state, 0x10);
    Frame(1);
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(g_calls[g_calls.size() - 2], "music init");
    EXPECT_EQ(RunUntilLeft(40, false), 33);
    EXPECT_EQ(job_state, kShowcaseJob & 0xFF);
    EXPECT_EQ(g_calls.back(), "music play");
    EXPECT_EQ(showcase_state.key, -1);    // a new showcase, its kind by the level pair
    EXPECT_EQ(showcase_state.kind, 2);
    // The pools laid out for the showcase are left as laid out: a window
    // stepped here would wait for its start flag, and the notice screen
    // after the showcase waits for every window to be idle.
    for (int32_t n = 0; n < area_window_count; n++) EXPECT_EQ(area_window_pool[n].state, AREA_WINDOW_PREPARE) << n;
}

TEST_F(EntryTest, LightsByLevelAndBand) {
    struct Case {
        int8_t level;
        uint8_t band;
        const char *lights;
    } cases[] = {{0, 0, "lights 0 30"}, {1, 1, "lights 0 25"}, {3, 2, "lights 1 20"}, {6, 3, "lights 2 15"},
                 {7, 0, "lights 2 90"}, {15, 3, "lights 2 45"}, {40, 9, "lights 2 45"}, {-3, 0, "lights 0 30"}};
    g_car_frames = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lights);
        SelectionState.panel_state = 6;
        SelectionState.level = c.level;
        SelectionState.opponent_band = c.band;
        job_arg = 0;
        g_car_calls = 0;
        Init();
        g_calls.clear();
        Frame();
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back(), c.lights);
    }
}

TEST_F(EntryTest, BackgroundRampsToOrangeOnFrame32) {
    struct Case {
        int32_t frame;
        uint32_t r, g, b;
    } cases[] = {{0, 8, 8, 8}, {1, 15, 13, 7}, {16, 131, 98, 4}, {31, 247, 183, 0}, {32, 255, 189, 0}, {33, 255, 189, 0},
                 {5000, 255, 189, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        FreshFrame();
        draw_entry_background(c.frame);
        // Four quarters: a tile holds at most 511 lines.
        const auto words = kvui2d::WordsAt(ENTRY_BACKGROUND_ENTRY);
        ASSERT_EQ(words.size(), 4u);
        for (const auto &w : words) {
            EXPECT_EQ(w[0], Rgb(0x60, c.r, c.g, c.b));
            EXPECT_EQ(w[2], XY(160, 256));
        }
        EXPECT_EQ(words[3][1], XY(0, 0));
        EXPECT_EQ(words[0][1], XY(160, 256));
    }
}

TEST_F(EntryTest, EventStripMarks) {
    const int32_t xs[8] = {44, 72, 116, 144, 188, 216, 240, 268};
    ModeFrame = 16;   // a quarter of the pulse: 191 + 4096 / 64
    struct Case {
        int8_t level;
        int grey, pulse;
    } cases[] = {{0, 0, 1}, {3, 3, 1}, {7, 7, 1}, {8, 8, 0}, {12, 8, 0}, {-1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        SelectionState.level = c.level;
        FreshFrame();
        draw_event_strip();
        const auto marks = Tiles(0, 28);
        ASSERT_EQ((int)marks.size(), c.grey + c.pulse);
        for (int k = 0; k < (int)marks.size(); k++) {
            // Packets of one entry read back last linked first.
            const auto &w = marks[marks.size() - 1 - k];
            const uint32_t level = k < c.grey ? 128 : 255;
            EXPECT_EQ(w[0], Rgb(0x60, level, level, level)) << k;
            EXPECT_EQ(w[1], XY(xs[k], 400)) << k;
            EXPECT_EQ(w[2], XY(8, 28)) << k;
        }
    }
}

TEST_F(EntryTest, FlagFromTheFifthEventAndGaugeAfterFrame60) {
    for (int8_t level : {3, 4}) {
        SCOPED_TRACE(level);
        SelectionState.level = level;
        g_flags = 0;
        g_gauge.clear();
        job_arg = 0;
        Init();
        for (int f = 0; f < 62; f++) Frame();
        EXPECT_EQ(g_flags, level >= 4 ? 61 : 0);   // every frame after the first
        ASSERT_EQ(g_gauge.size(), 2u);               // frames 61 and 62
        const bool open = area_window_pool[0].state == AREA_WINDOW_OPEN;
        EXPECT_EQ(g_gauge[1], open ? 62 * 2 - 120 : 0);
    }
}

TEST_F(EntryTest, FirstFrameLaysOutTheWindows) {
    Init();
    Frame();
    const int16_t want[8][5] = {{36, 48, 254, 50, 0}, {40, 400, 240, 30, 8}, {36, 344, 254, 22, 0},
                                {40, 376, 42, 18, 0}, {112, 376, 42, 18, 0}, {184, 376, 94, 18, 0},
                                {36, 332, 254, 4, 0}, {40, 80, 240, 320, 8}};
    ASSERT_GE(area_window_count, 8);
    for (int n = 0; n < 8; n++) {
        const area_window &w = area_window_pool[n];
        EXPECT_EQ(w.x0, want[n][0]) << n;
        EXPECT_EQ(w.width, want[n][2]) << n;
        EXPECT_EQ(w.height, want[n][3]) << n;
        EXPECT_EQ(w.state, want[n][4]) << n;
        EXPECT_EQ(w.start, 1) << n;
        EXPECT_EQ(w.kind, -1) << n;
    }
}

// The screen read as the GPU draws its entry 0: the header (emblem and
// title) and the word pictures lie whole inside the drawing area set
// before them, as the windows open and once they are open; once they are
// open every tile and sprite is drawn at least partly inside its area (the
// line under the header shows when window 0 has risen over it).
TEST_F(EntryTest, DrawingAreasLeaveEveryPictureOnScreen) {
    struct Rect {
        int32_t x0, y0, x1, y1;   // both corners included
    };
    SelectionState.level = 2;
    Init();
    for (int32_t f = 1; f <= 80; f++) {
        Frame();
        if (f != 20 && f != 40 && f != 80) continue;
        SCOPED_TRACE(f);
        Rect area = {0, 0, 319, 255};   // the frame's own drawing area
        int32_t sprites = 0, whole = 0, tiles = 0;
        for (const auto &w : kvui2d::WordsAt(0)) {
            const uint32_t code = w[0] >> 24;
            if (code == 0xE3 || code == 0xE4) {
                for (uint32_t word : w) {
                    if (word >> 24 == 0xE3) area.x0 = word & 1023, area.y0 = word >> 10 & 511;
                    if (word >> 24 == 0xE4) area.x1 = word & 1023, area.y1 = word >> 10 & 511;
                }
                continue;
            }
            const bool sprite = w.size() == 4 && code >= 0x64 && code <= 0x67;
            const bool tile = w.size() == 3 && (code == 0x60 || code == 0x62);
            if (!sprite && !tile) continue;
            const int32_t x = (int16_t)(w[1] & 0xFFFF), y = (int16_t)(w[1] >> 16);
            const uint32_t size = sprite ? w[3] : w[2];
            const Rect r = {x, y, x + (int32_t)(size & 0xFFFF) - 1, y + (int32_t)(size >> 16) - 1};
            if (f >= 40)
                EXPECT_TRUE(r.x0 <= area.x1 && r.x1 >= area.x0 && r.y0 <= area.y1 && r.y1 >= area.y0)
                    << (sprite ? "sprite" : "tile") << " at (" << x << ", " << y << ") cut away by the area ("
                    << area.x0 << ", " << area.y0 << ")-(" << area.x1 << ", " << area.y1 << ")";
            sprites += sprite;
            tiles += tile;
            // The header's two sprites at window 0 and the word pictures'
            // pieces at window 1.
            const bool header = sprite && (r.y1 - r.y0 == 31) && r.y0 < 100;
            const bool word = sprite && r.y0 == area_window_pool[1].y;
            if (header || word) {
                ++whole;
                EXPECT_TRUE(r.x0 >= area.x0 && r.x1 <= area.x1 && r.y0 >= area.y0 && r.y1 <= area.y1)
                    << "sprite at (" << x << ", " << y << ") cut by the area (" << area.x0 << ", " << area.y0
                    << ")-(" << area.x1 << ", " << area.y1 << ")";
            }
        }
        EXPECT_GE(sprites, 2 + 4 + 4) << "the header, the labels and the words";
        EXPECT_GE(whole, 2 + 4) << "the header and at least a piece of each word";
        EXPECT_GE(tiles, 1 + 5 + 3) << "the line, the labels' lines and the strip";
    }
}

TEST_F(EntryTest, ModeFrameRestartsPast0x7FFFF) {
    Init();
    SelectionState.panel_state = 6;   // no leaving while the car loads
    g_car_frames = 1 << 30;
    ModeFrame = 0x7FFFE;
    Frame();
    EXPECT_EQ(ModeFrame, 0x7FFFF);
    Frame();
    EXPECT_EQ(ModeFrame, 4096);
}

} // namespace
