// The selection screens' panels on the real runtime, read back through the
// ordering-table reader: the course information forward and reversed in
// each game kind and mode (its numbers and times through wraps of the
// formatters), the car grid's icons, the selector arrows, the
// large font, the lobby gauge and the shaking banner with the game's own
// random numbers; values from saves outside the tables draw nothing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/startup.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/race/car_record.h"
#include "game/race/course_sections.h"
#include "game/saves/course_records.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "menu_toolkit_fixture.h"
#include "ui2d_fixture.h"

using kvmenu::Has;
using kvmenu::Only;
using kvui2d::FreshFrame;

namespace {
std::vector<int32_t> g_times;
std::vector<std::pair<int32_t, int32_t>> g_numbers;
struct EmblemCall {
    int32_t count, x, y, n;
} g_emblem;
} // namespace

extern "C" {
void *__real_draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n);
void *__wrap_draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n) {
    g_emblem = {g_emblem.count + 1, x, y, n};
    return __real_draw_maker_emblem(entry, packet, x, y, n);
}
char *__real_fmt_time_ms(int32_t ms);
char *__wrap_fmt_time_ms(int32_t ms) {
    g_times.push_back(ms);
    return __real_fmt_time_ms(ms);
}
void __real_fmt_number(char *buffer, int32_t value, int32_t last);
void __wrap_fmt_number(char *buffer, int32_t value, int32_t last) {
    g_numbers.emplace_back(value, last);
    __real_fmt_number(buffer, value, last);
}
}

namespace {

// The flat triangles of slot 0: their grey and three points.
std::vector<std::string> Triangles() {
    std::vector<std::string> out;
    for (const kvot::Packet &p : kvui2d::At(0)) {
        if ((p.words[0] >> 24 & 0xFC) != 0x20) continue;
        std::string s = std::to_string(p.words[0] & 0xFF);
        for (int k = 1; k <= 3; k++)
            s += " " + std::to_string((int16_t)(p.words[k] & 0xFFFF)) + "," + std::to_string((int16_t)(p.words[k] >> 16));
        out.push_back(s);
    }
    return out;
}

class PanelsTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        saved_kind_ = GameModeType;
        saved_laps_ = NumLaps;
        memcpy(saved_rows_, SelectionRows, sizeof saved_rows_);
        memcpy(saved_spec_, car_spec, sizeof saved_spec_);
        saved_level_ = SelectionState.level;
        g_times.clear();
        g_numbers.clear();
        g_emblem = EmblemCall{};
        arrow_flash = 0;
    }
    void TearDown() override {
        GameModeType = saved_kind_;
        NumLaps = saved_laps_;
        memcpy(SelectionRows, saved_rows_, sizeof saved_rows_);
        memcpy(car_spec, saved_spec_, sizeof saved_spec_);
        SelectionState.level = saved_level_;
        arrow_flash = 0;
    }
    uint16_t saved_kind_ = 0;
    int32_t saved_laps_ = 0;
    uint8_t saved_rows_[SELECTION_ROWS][4] = {};
    const uint8_t *saved_spec_[4] = {};
    int8_t saved_level_ = 0;
};

TEST_F(PanelsTest, CourseInfoForwardAndReversedByKindAndMode) {
    // Choice 3 is course 1 by the order table: its figures, lap counts and
    // best times are course 1's (where a race on it stores them), its
    // emblem the choice's.
    ASSERT_EQ(course_order_table[3], 1);
    ASSERT_EQ(course_order_table[2], 2);
    time_attack_course_times[1] = {123456, 45678};
    time_attack_course_times[9] = {234567, 56789};
    time_attack_course_times[3] = {1, 2};       // course 3's: not choice 3's
    NumCars = 8;
    car_variant = 2;
    struct Case {
        int kind, choice, mode;
        int laps;                          // NumLaps after the call
        std::vector<int32_t> times;
        std::vector<std::pair<int32_t, int32_t>> numbers;
        int captions;                      // caption sprites, the extra one included
    };
    const int32_t one = course_figures[1], two = course_figures[2];
    const Case cases[] = {
        {0, 3, 0, course_lap_counts[1], {123456, 45678}, {{course_lap_counts[1], 0}, {one, 3}}, 5},
        {0, 11, 0, course_lap_counts[1], {234567, 56789}, {{course_lap_counts[1], 0}, {one, 3}}, 5},
        {1, 11, 0, course_lap_counts[9], {grand_prix_best_times[0][1], grand_prix_best_times[1][1]},
         {{course_lap_counts[9], 0}, {one, 3}}, 5},
        {1, 2, 1, course_lap_counts[10], {}, {{course_lap_counts[10], 0}, {two, 3}, {6, 0}, {3, 0}}, 4},
        {2, 2, 7, 9, {}, {{9, 0}, {two, 3}}, 3},  // other kinds keep the lap count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " choice " << c.choice << " mode " << c.mode);
        FreshFrame();
        g_times.clear();
        g_numbers.clear();
        GameModeType = (uint16_t)c.kind;
        NumLaps = 9;
        draw_course_info(c.choice, c.mode);
        EXPECT_EQ(NumLaps, c.laps);
        EXPECT_EQ(g_times, c.times);
        EXPECT_EQ(g_numbers, c.numbers);
        const bool reversed = c.choice >= 8;
        // The badge: sprite 6 or 7 with the second palette when reversed.
        EXPECT_TRUE(Has(Only("sprite"), reversed ? "sprite 58,260 96,144 96x32 75e5 67000000"
                                                 : "sprite 58,260 0,144 96x32 75e4 67000000"));
        // The captions (the emblem at (22, 228) aside).
        EXPECT_EQ((int)Only("sprite 22,").size() - (int)Only("sprite 22,228 ").size() +
                      (int)Only("sprite 74,312").size(),
                  c.captions);
        EXPECT_TRUE(Has(Only("tile"), "tile 16,224 2x136 76"));
        EXPECT_TRUE(Has(Only("mode"), "mode 89"));
        EXPECT_EQ(g_emblem.n, c.choice & 7);
        EXPECT_EQ(g_emblem.x, 22);
        EXPECT_EQ(g_emblem.y, 228);
    }
    // A choice outside 0..15 draws nothing.
    FreshFrame();
    draw_course_info(16, 0);
    draw_course_info(-1, 0);
    EXPECT_TRUE(kvmenu::Drawn(0).empty());
}

TEST_F(PanelsTest, SpecGridIconsForANormalRowTheBonusCarOptionTwoAndBadValues) {
    uint8_t data[32] = {};
    data[0] = 3;     // number byte
    data[1] = 1;     // flag positive
    car_spec[1] = data;
    // Icon q at grid place i: "sprite x,y u,v 16x32".
    auto icon = [](int i, int q) {
        return "sprite " + std::to_string(240 + 20 * (i % 3)) + "," + std::to_string(88 + 40 * (i / 3)) + " " +
               std::to_string(16 * q % 256) + "," + std::to_string(32 * (q / 16)) + " 16x32 7fa4 67000000";
    };
    struct Case {
        const char *what;
        uint8_t row[4];
        int q[9];
    };
    const Case cases[] = {
        {"normal", {2, 1, 5, 1}, {1, 5, 24, 10, 14, 18, 23, 27, 29}},
        {"bonus car", {2, 1, 39, 0}, {30, 30, 30, 30, 30, 30, 23, 26, 28}},
        {"option 2", {0, 3, 5, 2}, {3, 7, 24, 8, 12, 16, 23, 30, 30}},
        {"team and maker outside", {7, 9, 5, 0}, {30, 30, 24, 30, 30, 30, 23, 26, 28}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshFrame();
        memcpy(SelectionRows[1], c.row, 4);
        draw_spec_grid(1);
        const std::vector<std::string> sprites = Only("sprite");
        ASSERT_EQ(sprites.size(), 9u);
        for (int i = 0; i < 9; i++) EXPECT_TRUE(Has(sprites, icon(i, c.q[i]))) << "icon " << i << " " << c.q[i];
        EXPECT_TRUE(Has(Only("mode"), "mode 57"));
    }
    // A flag of 0 gives icon 25; a large number byte stays on the sheet (blank).
    data[1] = 0;
    data[0] = 200;
    FreshFrame();
    memcpy(SelectionRows[1], cases[0].row, 4);
    draw_spec_grid(1);
    EXPECT_TRUE(Has(Only("sprite"), icon(2, 25)));
    EXPECT_TRUE(Has(Only("sprite"), icon(6, 30)));
}

TEST_F(PanelsTest, SelectArrowsHideAtTheEndsFlashAndShowTheCaret) {
    // The shape {8,-8} {0,0} {8,8} mirrored around (100, 100) at half width 48.
    const std::string left96 = "96 60,92 52,100 60,108", right96 = "96 140,92 148,100 140,108";
    draw_select_arrows(100, 100, 48, 0, 2, 0, 4);
    EXPECT_EQ(Triangles(), (std::vector<std::string>{right96, left96}));
    FreshFrame();
    draw_select_arrows(100, 100, 48, 0, 0, 0, 1);  // minimum = maximum - 1
    EXPECT_TRUE(Triangles().empty());
    FreshFrame();
    draw_select_arrows(100, 100, 48, 0, 3, 0, 4);  // at the top only the left one
    EXPECT_EQ(Triangles(), std::vector<std::string>{left96});
    // Style 1: colour 1 on both sides and the white caret.
    FreshFrame();
    draw_select_arrows(100, 100, 48, 1, 1, 0, 4);
    EXPECT_EQ(Triangles(), (std::vector<std::string>{"255 140,92 148,100 140,108", "255 60,92 52,100 60,108"}));
    EXPECT_TRUE(Has(Only("tile"), "tile 100,88 1x24 255"));
    // The flash word inverts one side.
    for (int flash : {1, 2}) {
        FreshFrame();
        arrow_flash = flash;
        draw_select_arrows(100, 100, 48, 0, 1, 0, 4);
        const std::vector<std::string> t = Triangles();
        EXPECT_TRUE(Has(t, flash == 1 ? "255 60,92 52,100 60,108" : "255 140,92 148,100 140,108"));
        EXPECT_TRUE(Has(t, flash == 1 ? right96 : left96));
    }
}

TEST_F(PanelsTest, NameBarAndBigText) {
    draw_name_header_bar(2);
    EXPECT_EQ(Only("tile", 1), std::vector<std::string>{"tile 32,242 260x12 128"});
    FreshFrame();
    draw_big_text(10, 20, "A B");
    auto glyph = [](int x, char ch) {
        const int d = 32 * font_cells[ch - 32][1] + font_cells[ch - 32][0];
        return "sprite " + std::to_string(x) + ",20 " + std::to_string(12 * (d % 21)) + "," +
               std::to_string(24 * (d / 21) + 36) + " 12x24 5b20 67000000";
    };
    const std::vector<std::string> s = Only("sprite");
    EXPECT_EQ(s.size(), 2u);  // the space draws nothing but advances 10
    EXPECT_TRUE(Has(s, glyph(10, 'A')));
    EXPECT_TRUE(Has(s, glyph(30, 'B')));
    EXPECT_TRUE(Has(Only("mode"), "mode 88"));
}

TEST_F(PanelsTest, LobbyGaugeBarsAndBadgeByLevel) {
    SelectionState.level = 3;  // class 1
    draw_lobby_gauge(120);
    const std::vector<std::string> tiles = Only("tile");
    // Filled parts: style 1 to 120, style 6 to 70, style 12 to 20; each over its 128-wide track.
    EXPECT_TRUE(Has(tiles, "tile 32,160 120x8 64"));
    EXPECT_TRUE(Has(tiles, "tile 32,184 70x6 64"));
    EXPECT_TRUE(Has(tiles, "tile 32,208 20x8 255"));
    EXPECT_TRUE(Has(tiles, "tile 32,160 128x8 16"));
    EXPECT_EQ(tiles.size(), 6u);
    EXPECT_TRUE(Has(Only("sprite"), "sprite 56,168 48,144 16x16 2e28 65000000"));
    // Below 0 the bars are empty; levels outside 0..15 draw nothing.
    FreshFrame();
    draw_lobby_gauge(-5);
    EXPECT_EQ(Only("tile").size(), 3u);
    for (int8_t level : {(int8_t)16, (int8_t)-1, (int8_t)127}) {
        FreshFrame();
        SelectionState.level = level;
        draw_lobby_gauge(100);
        EXPECT_TRUE(kvmenu::Drawn(0).empty()) << (int)level;
    }
    FreshFrame();
    SelectionState.level = 15;  // the top level: class 2, bar style 18
    draw_lobby_gauge(128);
    EXPECT_TRUE(Has(Only("tile"), "tile 32,184 78x6 136"));
}

TEST_F(PanelsTest, ShakingLogoFadesJittersAndLeavesAQuarterGhost) {
    psx_srand(7);
    const int r1 = psx_rand(), r2 = psx_rand();
    const int y = 216 + (r1 % 16 - 8), ghost_y = 216 + (r2 % 8 - 4);
    psx_srand(7);
    draw_shaking_logo(0, 31, 40);
    // Banner 0 (192 x 32) centred at 64; brightness 124, its ghost 31.
    std::vector<std::string> s = Only("sprite");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Has(s, "sprite 64," + std::to_string(y) + " 0,0 192x32 7f38 647c7c7c"));
    EXPECT_TRUE(Has(s, "sprite 64," + std::to_string(ghost_y) + " 0,0 192x32 7f38 661f1f1f"));
    EXPECT_TRUE(Has(Only("mode"), "mode 41"));  // the ghost adds (page bits 0x229)
    // Frame 0: the banner black.
    FreshFrame();
    psx_srand(7);
    draw_shaking_logo(0, 0, 40);
    EXPECT_TRUE(Has(Only("sprite"), "sprite 64," + std::to_string(y) + " 0,0 192x32 7f38 64000000"));
    // From frame 48 on no jitter; past the end it fades by 4 a frame.
    FreshFrame();
    draw_shaking_logo(2, 50, 45);
    EXPECT_TRUE(Has(Only("sprite"), "sprite 48,216 0,64 224x32 7f38 646c6c6c"));
    EXPECT_TRUE(Has(Only("sprite"), "sprite 48,216 0,64 224x32 7f38 661b1b1b"));
    // Kind 1: the car number's two digits beside the banner, each with its ghost.
    FreshFrame();
    showcase_car_number = 37;
    draw_shaking_logo(1, 60, 100);
    s = Only("sprite");
    EXPECT_EQ(s.size(), 6u);
    EXPECT_TRUE(Has(s, "sprite 164,216 24,96 8x16 7f38 65000000"));
    EXPECT_TRUE(Has(s, "sprite 168,216 56,96 8x16 7f38 65000000"));
    // Other kinds draw nothing.
    FreshFrame();
    draw_shaking_logo(3, 60, 100);
    EXPECT_TRUE(kvmenu::Drawn(0).empty());
}

} // namespace
