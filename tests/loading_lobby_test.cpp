// The race loading screen and the link lobby's texts on the real runtime.
// What they draw is recorded through linker wraps (tests/loading_lobby.cmake);
// the 2D drawers also run for real so that their packets are built.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course_sections.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/ui/lobby_text.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"
#include "game_pictures.h"

namespace {

// ---- recorded calls ----

struct Text {
    int32_t x, y;
    std::string text;
};
struct Drawn {
    std::string what;       // "pic", "icon", "panel", "line", "t12"
    const void *id;         // the text record of "pic"
    int32_t a, b, c, d;     // level (pic, icon, panel, t12), icon number, line ends
    std::string text;
};

struct Record {
    std::vector<Text> big;
    std::vector<Drawn> drawn;
} g;

} // namespace

extern "C" {
void __real_draw_big_text(int32_t x, int32_t y, const char *text);
void __wrap_draw_big_text(int32_t x, int32_t y, const char *text) {
    g.big.push_back({x, y, text});
    __real_draw_big_text(x, y, text);
}
void __real_draw_picture_text(const int16_t *list, int32_t brightness, int32_t flag);
void __wrap_draw_picture_text(const int16_t *list, int32_t brightness, int32_t flag) {
    g.drawn.push_back({"pic", list, brightness, 0, 0, 0, ""});
    __real_draw_picture_text(list, brightness, flag);
}
void __wrap_draw_race_icon(int32_t n, int32_t b) { g.drawn.push_back({"icon", nullptr, b, n, 0, 0, ""}); }
void __real_draw_music_panel(int32_t a, char *buffer);
void __wrap_draw_music_panel(int32_t a, char *buffer) {
    g.drawn.push_back({"panel", nullptr, a, SoundRecord.track_number, 0, 0, ""});
    __real_draw_music_panel(a, buffer);
}
void *__wrap_add_line_opaque(P_TAG *, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                             int32_t, int32_t) {
    g.drawn.push_back({"line", nullptr, r, y0, x0, x1, ""});
    return packet;
}
int32_t __real_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot);
int32_t __wrap_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    g.drawn.push_back({"t12", nullptr, brightness, x, y, 0, text});
    return __real_draw_text12(x, y, text, brightness, slot);
}

}

namespace {

class Screens : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        g = Record{};
        region_id = 0;
        video_60hz = 1;
        memset(pad_records, 0, sizeof pad_records);
        Fresh();
    }
    void TearDown() override {
        region_id = 0;
        video_60hz = 1;
    }
    static void Fresh() {
        kvgame::FreshTables();
        g.big.clear();
        g.drawn.clear();
    }
    static void Press(uint16_t pressed, uint16_t held = 0) {
        pad_records[0].pressed = pressed;
        pad_records[0].held = held | pressed;
    }
};

// ---- link lobby texts ----

struct LobbyCase {
    int32_t side;
    uint8_t top, bottom;   // the other console's two slot states
    std::vector<Text> want;
};

TEST_F(Screens, LobbySlotsShowTheOtherConsolesPlayersAndTheirStates) {
    const LobbyCase cases[] = {
        {0, 0, 255,
         {{12, 64, "*PLAYER"}, {88, 64, "3"}, {60, 120, "*NOW ACCEPTING ENTRIES."}, {12, 258, "*PLAYER"},
          {88, 258, "4"}, {60, 314, "*NO PLAYER"}}},
        {1, 1, 7,
         {{12, 64, "*PLAYER"}, {88, 64, "1"}, {60, 120, "*ENTRY ACCEPTED."}, {60, 150, "*PLEASE WAIT."},
          {12, 258, "*PLAYER"}, {88, 258, "2"}}},
        {1, 255, 1,
         {{12, 64, "*PLAYER"}, {88, 64, "1"}, {60, 120, "*NO PLAYER"}, {12, 258, "*PLAYER"}, {88, 258, "2"},
          {60, 314, "*ENTRY ACCEPTED."}, {60, 344, "*PLEASE WAIT."}}},
    };
    RaceTimeRemaining = 600;
    for (const LobbyCase &c : cases) {
        SCOPED_TRACE(c.side);
        memset(LinkEntryState, 0xEE, sizeof LinkEntryState);   // this console's own slots show nothing
        LinkEntryState[(1 - c.side) * 2] = c.top;
        LinkEntryState[(1 - c.side) * 2 + 1] = c.bottom;
        Fresh();
        draw_lobby_text(c.side);
        ASSERT_GE(g.big.size(), c.want.size() + 3);
        for (size_t k = 0; k < c.want.size(); ++k) {
            EXPECT_EQ(g.big[k].x, c.want[k].x) << k;
            EXPECT_EQ(g.big[k].y, c.want[k].y) << k;
            EXPECT_EQ(g.big[k].text, c.want[k].text) << k;
        }
        EXPECT_EQ(g.big.size(), c.want.size() + 3);   // the seconds, their line and the marker
    }
    // Any other side draws nothing at all.
    for (int32_t side : {-1, 2, 255}) {
        Fresh();
        draw_lobby_text(side);
        EXPECT_TRUE(g.big.empty()) << side;
    }
}

TEST_F(Screens, LobbyCountdownSecondsAndMarker) {
    struct Case {
        int32_t region, hz60, countdown;
        const char *seconds;
        int32_t y_seconds, x_marker, y_marker;
    } cases[] = {
        {0, 1, 600, "10", 244, 32, 224},    // ten seconds: x 32
        {0, 1, 0, "00", 244, 288, 224},     // the end: x 288
        {0, 1, 300, "05", 244, 160, 224},   // (153600 - 76800) / 600 + 32
        {0, 1, 900, "15", 244, -96, 224},   // above ten seconds: left of 32
        {1, 1, 59, "00", 228, 262, 208},    // (153600 - 15104) / 600 + 32 = 262 (230.8 truncated)
        {0, 0, 500, "10", 244, 32, 224},    // 50 Hz: ten seconds
        {0, 0, 0, "00", 244, 288, 224},     // (153600 - 25600) / 500 + 32
        {0, 0, 250, "05", 244, 160, 224},   // (128000 - 64000) / 500 + 32
        {1, 0, 750, "15", 228, -96, 208},   // (128000 - 192000) / 500 + 32
    };
    memset(LinkEntryState, 255, sizeof LinkEntryState);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.countdown);
        region_id = c.region;
        video_60hz = c.hz60;
        RaceTimeRemaining = c.countdown;
        Fresh();
        draw_lobby_text(0);
        ASSERT_EQ(g.big.size(), 9u);
        EXPECT_EQ(g.big[6].text, c.seconds);
        EXPECT_EQ(g.big[6].x, 44);
        EXPECT_EQ(g.big[6].y, c.y_seconds);
        EXPECT_EQ(g.big[7].text, "*   SECONDS UNTIL CLOSE.");
        EXPECT_EQ(g.big[7].x, 32);
        EXPECT_EQ(g.big[7].y, c.y_seconds);
        EXPECT_EQ(g.big[8].text, "[]");
        EXPECT_EQ(g.big[8].x, c.x_marker);
        EXPECT_EQ(g.big[8].y, c.y_marker);
    }
}

TEST_F(Screens, LobbyFedRandomStatesSidesAndCountdowns) {
    std::mt19937 rng(68);
    for (int n = 0; n < 3000; ++n) {
        for (uint8_t &s : LinkEntryState) s = (uint8_t)rng();
        RaceTimeRemaining = (int32_t)rng();
        region_id = (int32_t)(rng() % 3) - 0;
        video_60hz = (int32_t)(rng() & 1);
        const int32_t side = (int32_t)(rng() % 5) - 2;
        Fresh();
        draw_lobby_text(side);
        if (side != 0 && side != 1) {
            EXPECT_TRUE(g.big.empty());
        }
        for (const Text &t : g.big) EXPECT_LE(t.text.size(), 24u);
    }
}

// ---- race loading screen ----

const RaceLoadingTexts &W() { return race_loading_words; }

void LoadingAt(int32_t region, int32_t hz60, int32_t i, int32_t j = 0) {
    region_id = region;
    video_60hz = hz60;
    race_music.info_index = i;
    race_music.sub_index = j;
    race_music.exit_countdown = -1;
    race_music.idle_counter = 0;
    race_music.selector = 0;
    SoundRecord.track_number = 3;
    SoundRecord.track_count = 15;
    CourseIndex = 2;
}

// The level a text record, the icon, the panel or the underline was drawn at (-1 not drawn).
int32_t LevelOf(const std::string &what, const void *id = nullptr) {
    for (const Drawn &d : g.drawn)
        if (d.what == what && (id == nullptr || d.id == id)) return d.a;
    return -1;
}
int32_t T12Level(const char *text) {
    for (const Drawn &d : g.drawn)
        if (d.what == "t12" && d.text == text) return d.a;
    return -1;
}
// The underline's right end (-1 none) and grey.
std::pair<int32_t, int32_t> Underline(int32_t y) {
    for (const Drawn &d : g.drawn)
        if (d.what == "line" && d.b == y) return {d.d, d.a};
    return {-1, -1};
}

TEST_F(Screens, LoadingGroupLevelsForEveryVariant) {
    struct Case {
        int32_t region, hz60, i, frame;
        const char *what;      // the group's item: "ta", "tc", "tg", "th", "tf", "icon", "panel", "in", "under"
        int32_t level;
    } cases[] = {
        // European 60 Hz, events: g0 6/30, then 60, 120, 180, 240, 300 with ramps of 30.
        {0, 1, 3, 21, "under", 64},   {0, 1, 3, 75, "ta", 64},     {0, 1, 3, 130, "tc", 42},
        {0, 1, 3, 200, "icon", 85},   {0, 1, 3, 255, "in", 64},    {0, 1, 3, 315, "panel", 64},
        {0, 1, 3, 6, "under", -1},    {0, 1, 3, 60, "ta", -1},     {0, 1, 3, 999, "panel", 128},
        // European 60 Hz, other kinds: g0 6/15, no g4, the panel at 300.
        {0, 1, 8, 10, "under", 34},   {0, 1, 9, 75, "tg", 64},     {0, 1, 9, 135, "in", 64},
        {0, 1, 12, 190, "icon", 42},  {0, 1, 8, 315, "panel", 64},
        // European 50 Hz: events 5/25, 50, 100, ...; other kinds 5/12 and the panel at 200.
        {0, 0, 0, 10, "under", 25},   {0, 0, 0, 255, "panel", 25}, {0, 0, 7, 105, "tc", 25},
        {0, 0, 8, 11, "under", 64},   {0, 0, 8, 206, "panel", 30}, {0, 0, 11, 160, "icon", 51},
        // Japanese, events: g0 6/30 then 120, 180, 240, 300 (five groups).
        {1, 1, 2, 21, "ta", 64},      {1, 1, 2, 135, "tc", 64},    {1, 1, 2, 190, "icon", 42},
        {1, 1, 2, 255, "tf", 64},     {1, 1, 2, 315, "panel", 64},
        // Japanese, other kinds: g0 6/15, then 60 .. 300.
        {1, 1, 10, 10, "under", 34},  {1, 1, 10, 135, "in", 64},   {1, 1, 10, 255, "th", 64},
        {1, 1, 10, 315, "panel", 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " variant " + std::to_string(c.region) + "/" + std::to_string(c.hz60) +
                     " i " + std::to_string(c.i) + " frame " + std::to_string(c.frame));
        LoadingAt(c.region, c.hz60, c.i);
        Fresh();
        EXPECT_EQ(update_music_title(c.frame), 0);
        const std::string w = c.what;
        const int32_t layout = c.region;
        int32_t got = -2;
        if (w == "ta") got = LevelOf("pic", W().title_a[layout][c.i]);
        if (w == "tc") got = LevelOf("pic", W().line_c[layout][c.i]);
        if (w == "tf") got = LevelOf("pic", W().event_lines[c.i][0]);
        if (w == "tg") got = LevelOf("pic", W().kind_titles[c.i - 8]);
        if (w == "th") got = LevelOf("pic", W().course_lines[2]);
        if (w == "icon") got = LevelOf("icon");
        if (w == "panel") got = LevelOf("panel");
        if (w == "in") got = T12Level("IN");
        if (w == "under") {
            // The level shows as the line's length: it ends at 71 + level x 176 / 128, grey 128.
            const auto u = Underline(c.i >= 0 && c.i < 8 ? 72 : 56);
            got = u.first < 0 ? -1 : c.level;
            if (u.first >= 0) {
                EXPECT_EQ(u.first, 71 + c.level * 176 / 128);
                EXPECT_EQ(u.second, 128);
            }
        }
        EXPECT_EQ(got, c.level);
    }
}

TEST_F(Screens, LoadingIconsAndTextsByRaceKind) {
    struct Case {
        int32_t region, i, icon;
    } cases[] = {{0, 3, 0}, {0, 8, 1}, {0, 10, 1}, {0, 11, 2}, {0, 14, 5}, {1, 5, 0}, {1, 8, 1}, {1, 10, 1},
                 {1, 11, 2}, {1, 13, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.i);
        LoadingAt(c.region, 1, c.i);
        Fresh();
        update_music_title(600);
        ASSERT_EQ(std::count_if(g.drawn.begin(), g.drawn.end(), [](const Drawn &d) { return d.what == "icon"; }), 1);
        EXPECT_EQ(std::find_if(g.drawn.begin(), g.drawn.end(), [](const Drawn &d) { return d.what == "icon"; })->b,
                  c.icon);
    }
    // The course name between its accent and apostrophe (European, other
    // kinds): "HILLS" is 8 + 5 + 7 + 7 + 8 = 35 wide, centred from x 143 to
    // 177, the accent's cell (4 wide) at 154 - 17 and the apostrophe at
    // 162 + 17, each two pixels from the name.
    LoadingAt(0, 1, 8);
    Fresh();
    update_music_title(600);
    ASSERT_EQ(std::string(course_name_rows[2]), "HILLS");
    int32_t accent = -1, apostrophe = -1;
    for (const Drawn &d : g.drawn) {
        if (d.what != "t12" || d.c != 88) continue;
        if (d.text == "`") accent = d.b;
        if (d.text == "'") apostrophe = d.b;
    }
    EXPECT_EQ(accent, 137);
    EXPECT_EQ(apostrophe, 179);
    EXPECT_EQ(T12Level("IN"), 128);
}

// The loading screen names a course as the course screens do: the course
// of place n in the order table by the name of emblem n of the generated
// disc (tests/game_pictures.h).
TEST(LoadingCourseNames, AreTheNamesOfTheCourseEmblems) {
    for (int32_t n = 0; n < 8; ++n) {
        const int32_t course = course_order_table[n];
        EXPECT_EQ(std::string(course_name_rows[course], strnlen(course_name_rows[course], COURSE_NAME_BYTES)),
                  kvpictures::kCourseNames[n])
            << "place " << n << ", course " << course;
    }
}

TEST_F(Screens, LoadingCompleteScreenAndIdleLimit) {
    auto Title = [](int32_t frame) {
        Fresh();
        return update_music_title(frame);
    };
    for (int32_t hz60 : {1, 0}) {
        SCOPED_TRACE(hz60);
        const int32_t complete = hz60 ? 540 : 450, idle = hz60 ? 90 : 75, limit = hz60 ? 3240 : 2700;
        LoadingAt(0, hz60, 8);
        // Up to the complete frame nothing counts.
        for (int32_t f = 0; f <= complete; ++f) ASSERT_EQ(Title(f), 0) << f;
        EXPECT_EQ(race_music.idle_counter, 0);
        int32_t calls = 0;
        while (Title(complete + 1 + calls) == 0 && calls < 1000) ++calls;
        EXPECT_EQ(calls, idle);   // done on the call that takes the counter past the limit
        // A track change restarts the count.
        race_music.idle_counter = 50;
        Press(PAD_RIGHT);
        EXPECT_EQ(Title(complete + 10), 0);
        EXPECT_EQ(race_music.idle_counter, 0);
        Press(0);
        // Past the frame limit the screen is done at once.
        race_music.idle_counter = 0;
        EXPECT_EQ(Title(limit), 0);
        EXPECT_EQ(Title(limit + 1), 1);
        // The confirm flag is done at any time the selector is live.
        pad_records[0].edges[0] = PAD_START;
        EXPECT_EQ(Title(3), 1);
        pad_records[0].edges[0] = 0;
    }
}

TEST_F(Screens, LoadingMusicSelector) {
    // Other race kinds: left on "RANDOM PLAY" wraps to the last track, right on the last to 0.
    LoadingAt(0, 1, 8);
    SoundRecord.track_number = 0;
    std::vector<int32_t> tracks;
    for (uint16_t b : {PAD_LEFT, PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}) {
        Press(b);
        update_music_title(600);
        tracks.push_back(SoundRecord.track_number);
        EXPECT_EQ(SoundRecord.chosen_track, SoundRecord.track_number);
    }
    EXPECT_EQ(tracks, (std::vector<int32_t>{14, 13, 14, 0, 1}));
    EXPECT_EQ(race_music.selector, 1);
    // Not before the panel is fully shown.
    Press(PAD_RIGHT);
    update_music_title(320);
    EXPECT_EQ(SoundRecord.track_number, 1);

    // The grand prix: the first press goes to "RANDOM PLAY", then the track moves.
    LoadingAt(0, 1, 4);
    SoundRecord.track_number = 6;
    tracks.clear();
    for (uint16_t b : {PAD_RIGHT, PAD_RIGHT, PAD_LEFT, PAD_LEFT}) {
        Press(b);
        update_music_title(600);
        tracks.push_back(SoundRecord.track_number);
    }
    EXPECT_EQ(tracks, (std::vector<int32_t>{0, 1, 0, 14}));

    // A track count of 0, or the link battle's -1, leaves the selector inert.
    for (int32_t selector : {0, -1}) {
        LoadingAt(0, 1, 10);
        race_music.selector = selector;
        SoundRecord.track_count = 0;
        SoundRecord.track_number = 4;
        for (uint16_t b : {PAD_LEFT, PAD_RIGHT}) {
            Press(b);
            EXPECT_EQ(update_music_title(600), 0);
        }
        EXPECT_EQ(SoundRecord.track_number, 4);
        pad_records[0].edges[0] = 0x20;
        EXPECT_EQ(update_music_title(600), 1);
        pad_records[0].edges[0] = 0;
    }
}

TEST_F(Screens, LoadingExitCountdown) {
    struct Case {
        int32_t region, hz60, i, countdown;
        std::vector<int32_t> levels;   // g0 (underline grey), then the groups' items
        int32_t after;
    } cases[] = {
        // 60 Hz, 6 groups: (c - k) x 128 / 120.
        {0, 1, 3, 120, {128, 126, 125, 124, 123, 122}, 114},
        // 50 Hz European: / 100.
        {0, 0, 3, 100, {128, 126, 125, 124, 122, 121}, 94},
        // Japanese events: five groups, / 120.
        {1, 1, 3, 60, {64, 62, 61, 60, 59}, 55},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.countdown);
        LoadingAt(c.region, c.hz60, c.i);
        race_music.exit_countdown = c.countdown;
        Press(PAD_RIGHT);
        pad_records[0].edges[0] = PAD_START;
        Fresh();
        EXPECT_EQ(update_music_title(-5), 0);
        EXPECT_EQ(race_music.exit_countdown, c.after);
        EXPECT_EQ(SoundRecord.track_number, 3);   // no input read
        std::vector<int32_t> got;
        if (c.region == 0) {
            const auto u = Underline(72);
            EXPECT_EQ(u.first, 247);   // full length
            got = {u.second, LevelOf("pic", W().title_a[0][3]), LevelOf("pic", W().line_c[0][3]), LevelOf("icon"),
                   T12Level("IN"), LevelOf("panel")};
        } else {
            got = {LevelOf("pic", W().title_a[1][3]), LevelOf("pic", W().line_c[1][3]), LevelOf("icon"),
                   LevelOf("pic", W().event_lines[3][0]), LevelOf("panel")};
        }
        EXPECT_EQ(got, c.levels);
        pad_records[0].edges[0] = 0;
    }
    // The end: a countdown below the number of groups ends without drawing.
    for (const auto &[region, countdown, done] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
             {0, 5, 1}, {0, 6, 0}, {1, 4, 1}, {1, 5, 0}}) {
        LoadingAt(region, 1, 3);
        race_music.exit_countdown = countdown;
        Fresh();
        EXPECT_EQ(update_music_title(0), done) << region << " " << countdown;
        if (done) {
            EXPECT_EQ(race_music.exit_countdown, 0);
            EXPECT_TRUE(g.drawn.empty());
        } else {
            EXPECT_FALSE(g.drawn.empty());
        }
    }
}

TEST_F(Screens, LoadingBadIndicesDrawNothingForThatText) {
    // A race-info index outside 0..14: no kind title, no icon; the rest is drawn.
    for (int32_t i : {-1, 15, 1000}) {
        LoadingAt(0, 1, i);
        Fresh();
        EXPECT_EQ(update_music_title(600), 0);
        EXPECT_EQ(LevelOf("icon"), -1) << i;
        EXPECT_EQ(LevelOf("pic"), -1) << i;
        EXPECT_EQ(LevelOf("panel"), 128) << i;
    }
    // A sub-index outside the lines: no Te, the other event texts drawn.
    for (int32_t j : {-1, 4, 99}) {
        LoadingAt(0, 1, 2, j);
        Fresh();
        update_music_title(600);
        for (const LoadingText &t : W().sub_lines) EXPECT_EQ(LevelOf("pic", t), -1) << j;
        EXPECT_EQ(LevelOf("pic", W().title_a[0][2]), 128);
    }
    LoadingAt(0, 1, 2, 3);
    Fresh();
    update_music_title(600);
    EXPECT_EQ(LevelOf("pic", W().sub_lines[3]), 128);
    // A course outside 0..8: "IN" without a name; no Th in the Japanese layout.
    for (int32_t course : {-1, 9}) {
        LoadingAt(1, 1, 9);
        CourseIndex = (int16_t)course;
        Fresh();
        update_music_title(600);
        EXPECT_EQ(T12Level("IN"), 128);
        EXPECT_EQ(T12Level("`"), -1);
        for (const LoadingText &t : W().course_lines) EXPECT_EQ(LevelOf("pic", t), -1);
        EXPECT_EQ(LevelOf("pic", W().fixed_lines[0]), 128);
    }
    // A track number outside 0..16: no panel.
    for (int32_t track : {-1, 17, 40000}) {
        LoadingAt(0, 1, 9);
        SoundRecord.track_number = track;
        race_music.selector = -1;
        Fresh();
        update_music_title(600);
        EXPECT_EQ(LevelOf("panel"), -1) << track;
    }
    // The Japanese link battle's fixed track: its title, number and label.
    LoadingAt(1, 1, 10);
    race_music.selector = -1;
    SoundRecord.track_number = 2;
    Fresh();
    update_music_title(600);
    EXPECT_EQ(LevelOf("panel"), -1);
    EXPECT_EQ(T12Level("02"), 128);
}

} // namespace
