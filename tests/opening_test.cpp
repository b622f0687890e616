// The opening on the generated disc: its cue tables and camera keys, the
// loading through the frame loop (START ignored, a read that never arrives
// and music that never starts keep it waiting with nothing drawn), then the
// show called frame by frame against a music position the test sets: the
// script's sub-states in order at the cue frames at 60 and 50 Hz up to the
// hub, the logo scene's lights and sprite 0 by rate, the camera's travel,
// the European caption and the Japanese one by cue, waits on cues already
// passed and on turning objects, START's fade to the hub, and a damaged
// file ending the game by name.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"
#include "game/ui/area_window.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/opening.h"
#include "game_data.h"
#include "game_harness.h"
#include "screen_data.h"
#include "test_util.h"

namespace {

int32_t g_music_position = -1;
int32_t g_music_found = 1;       // whether the disc holds the music stream
std::vector<std::string> g_music;
bool g_read_stalled = false;
struct DrawCall {
    int32_t state, show, a, n;
};
std::vector<DrawCall> g_sprites;   // opening sprites: brightness a, row n
std::vector<DrawCall> g_spins;     // turning objects: object n

int32_t ShowFrame() { return opening_record ? opening_record->show_frame : -1; }

} // namespace

extern "C" {
int32_t __wrap_cd_music_position(void) { return g_music_position; }
int32_t __wrap_cd_music_found(void) { return g_music_found; }
void __wrap_cd_music_init(void) { g_music.push_back("init"); }
void __wrap_cd_music_select(int32_t row, int32_t track) {
    g_music.push_back("select " + std::to_string(row) + " " + std::to_string(track));
}
void __wrap_cd_music_play(int32_t repeat) { g_music.push_back("play " + std::to_string(repeat)); }
void __wrap_cd_music_fade(int32_t level, int32_t frames) {
    g_music.push_back("fade " + std::to_string(level) + " " + std::to_string(frames));
}
int32_t __real_cd_read_bytes(void);
int32_t __wrap_cd_read_bytes(void) { return g_read_stalled ? 0 : __real_cd_read_bytes(); }
void __real_draw_opening_sprite(int32_t a, int32_t n);
void __wrap_draw_opening_sprite(int32_t a, int32_t n) {
    g_sprites.push_back({opening_state, ShowFrame(), a, n});
    __real_draw_opening_sprite(a, n);
}
int32_t __real_draw_spin_object(int32_t n, int32_t turning);
int32_t __wrap_draw_spin_object(int32_t n, int32_t turning) {
    g_spins.push_back({opening_state, ShowFrame(), turning, n});
    return __real_draw_spin_object(n, turning);
}
}

namespace {

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

int32_t Count(const std::string &call) {
    int32_t n = 0;
    for (const std::string &c : g_music) n += c == call;
    return n;
}

// The sub-states of the script in the order they are kept.
const std::vector<int32_t> kScript = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19, 21, 23, 24,
                                      27, 25, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43,
                                      44, 45, 46, 47, 48, 49, 50, 51, 52, 53};
// The sub-state each cue leads into.
const int32_t kAfterCue[OPENING_CUES] = {6, 9, 12, 15, 19, 21, 23, 25, 29, 31, 33, 35, 38, 43, 47, 50, 53};
// The cues by rate, as written in the cue tables (50 Hz, then 60 Hz).
const int32_t kCues[2][OPENING_CUES] = {
    {602, 785, 969, 1152, 1335, 1608, 1975, 2350, 2556, 2881, 3177, 3563, 3725, 3887, 4050, 4275, 4558},
    {723, 943, 1163, 1383, 1603, 1930, 2371, 2820, 3068, 3458, 3813, 4276, 4470, 4665, 4860, 5130, 5470},
};

class OpeningTest : public testing::Test {
protected:
    void SetUp() override {
        g_music_position = -1;
        g_music_found = 1;
        g_music.clear();
        g_read_stalled = false;
        g_sprites.clear();
        g_spins.clear();
        pad_records[0].pressed = 0;
    }
    void TearDown() override {
        g_read_stalled = false;
        pad_records[0].pressed = 0;
    }
    // The game started on the release (and disc) with job 0.1 next.
    static void Begin(int32_t hz60, const std::string &disc = "", int32_t region = 0) {
        kvgame::SetRelease(region, hz60);
        kvgame::UseDisc(disc);
        kvgame::Start();
        g_music.clear();   // start-up's own music calls
        job_mode = 0;
        job_state = 1;
        job_arg = 0;
    }
    // Frames of the frame loop until the job waits for the music.
    static void LoadToMusic() {
        for (int i = 0; i < 600 && !(Job() == 0x0002 && opening_state == 4); i++) kvgame::Frames(1);
        ASSERT_EQ(Job(), 0x0002);
        ASSERT_EQ(opening_state, 4);
    }
    // One frame of the show, called directly on fresh tables.
    static void Show(bool start = false) {
        kvgame::FreshTables();
        pad_records[0].pressed = start ? PAD_START : 0;
        opening_sequence();
        pad_records[0].pressed = 0;
    }
    // From the music's start, frames until the sub-state is reached.
    static void ShowUntil(int32_t state) {
        for (int i = 0; i < 7000 && opening_state != state; i++) Show();
        ASSERT_EQ(opening_state, state);
    }
};

TEST_F(OpeningTest, CueTablesAndCameraKeys) {
    struct Spot {
        int rate, cue;
        int16_t frame;
    } spots[] = {{0, 0, 602}, {0, 5, 1608}, {0, 16, 4558}, {1, 0, 723}, {1, 11, 4276}, {1, 16, 5470}, {0, 17, 0},
                 {1, 31, 0}};
    for (const Spot &s : spots) EXPECT_EQ(opening_cues[s.rate][s.cue], s.frame) << s.rate << " " << s.cue;
    EXPECT_EQ(opening_keys[0][1], -900);
    EXPECT_EQ(opening_keys[4][2], -2320);
    EXPECT_EQ(opening_keys[7][0], 672);
    EXPECT_EQ(opening_keys[8][2], -654);
}

// A disc without the music stream: the show starts at once, silent, where
// it would otherwise wait for music that never plays.
TEST_F(OpeningTest, WithoutTheMusicStreamTheShowStartsSilent) {
    Begin(1);
    g_music_found = 0;
    LoadToMusic();
    Show();
    EXPECT_EQ(opening_state, 5);
}

// The grand prix's menu before it takes both buttons; the show takes START
// alone, and its guide names neither Circle nor Cross.
TEST_F(OpeningTest, TheGuideNamesNeitherButton) {
    Begin(1);
    set_menu_guide(1, 1, 1);
    kvgame::Frames(1);
    ASSERT_EQ(Job(), 0x0002);
    EXPECT_EQ(menu_guide.icon, 0);
    EXPECT_EQ(menu_guide.option1, 0) << "no OK";
    EXPECT_EQ(menu_guide.option2, 0) << "no BACK";
}

TEST_F(OpeningTest, LoadingWaitsForTheReadAndTheMusicAndIgnoresStart) {
    Begin(1);
    // A read that never arrives: the job waits in sub-state 2, whatever is
    // pressed, with nothing drawn.
    g_read_stalled = true;
    for (int i = 0; i < 120; i++) {
        kvgame::FreshTables();
        pad_records[0].pressed = PAD_START;
        if (Job() == 0x0002) opening_sequence();
        EXPECT_EQ(prim_cursor, cur_frame->prim_area);
        kvgame::Frames(1);
    }
    EXPECT_EQ(opening_state, 2);
    EXPECT_EQ(screen_fade, 0);
    g_read_stalled = false;
    LoadToMusic();
    EXPECT_EQ(g_music, (std::vector<std::string>{"init", "select 0 0", "play 0"}));
    EXPECT_EQ(message_set, 4);
    // Music that never starts: sub-state 4, START ignored, nothing drawn.
    for (int i = 0; i < 200; i++) {
        Show(true);
        ASSERT_EQ(prim_cursor, cur_frame->prim_area) << i;
    }
    EXPECT_EQ(opening_state, 4);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_TRUE(g_sprites.empty());
    // The music plays: the show starts; START now fades the music over 64
    // frames and the screen from 4 by 4 a frame (drawn at 4 on the frame of
    // the press), the hub on the frame that finds it above 255: 4 + 4 x 63.
    g_music_position = 0;
    Show();
    EXPECT_EQ(opening_state, 5);
    for (int i = 0; i < 100; i++) Show();
    g_music.clear();
    Show(true);
    EXPECT_EQ(screen_fade, 8);
    int frames = 0;
    while (Job() == 0x0002 && frames < 100) {
        Show(frames == 10);   // a second press changes nothing
        ++frames;
    }
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(Job(), 0x0123);
    EXPECT_EQ(load_script, 1);
    EXPECT_EQ(message_set, 0);
    EXPECT_EQ(g_music, (std::vector<std::string>{"fade 0 64"}));
}

// The whole show at each rate: the sub-states in the script's order, each
// cue taken on the frame the show reaches it, the hub 64 frames after cue 17.
class OpeningRun : public OpeningTest, public testing::WithParamInterface<int> {};

TEST_P(OpeningRun, TheScriptFollowsTheCuesToTheHub) {
    const int hz60 = GetParam();
    Begin(hz60);
    LoadToMusic();
    g_music_position = 0;
    struct Change {
        int32_t state, show;
    };
    std::vector<Change> changes;
    std::vector<int32_t> view_x(7000, 0);
    bool caption_kept = true;
    int32_t last = opening_state;
    for (int i = 0; i < 7000 && Job() == 0x0002; i++) {
        Show();
        if (opening_state != last) {
            changes.push_back({opening_state, ShowFrame()});
            last = opening_state;
        }
        if (opening_state >= 5 && Job() == 0x0002) {
            view_x[ShowFrame()] = view_record.position.x;
            caption_kept = caption_kept && menu_help_text.text_id == 0 && area_window_pool[0].start == 1;
        }
    }
    ASSERT_EQ(Job(), 0x0123);
    std::vector<int32_t> order;
    for (const Change &c : changes) order.push_back(c.state);
    EXPECT_EQ(order, kScript);
    for (int k = 0; k < OPENING_CUES; k++) {
        bool seen = false;
        for (const Change &c : changes)
            if (c.state == kAfterCue[k]) {
                EXPECT_EQ(c.show, kCues[hz60][k] + 1) << "cue " << k + 1;
                seen = true;
            }
        EXPECT_TRUE(seen) << "cue " << k + 1;
    }
    EXPECT_EQ(ShowFrame(), kCues[hz60][16] + 64);
    EXPECT_EQ(Count("fade 0 64"), 1);
    EXPECT_TRUE(caption_kept);   // the European caption window: open, caption 0
    // The camera travels from key 1 to key 2 in 32 frames after cue 2:
    // x = -1184 + 672 x 128 / 4096 on the first, -512 on the 32nd.
    const int32_t cue2 = kCues[hz60][1];
    EXPECT_EQ(view_x[cue2 + 1], -1184 + 21);
    EXPECT_EQ(view_x[cue2 + 31], -1184 + 651);
    EXPECT_EQ(view_x[cue2 + 32], -512);
    // The logo scene: at 60 Hz sprite 0 comes up after frame 212 and the
    // turning objects are lit from frame 228; at 50 Hz neither.
    int32_t first_sprite0 = -1, first_spin = -1;
    for (const DrawCall &d : g_sprites)
        if (d.n == 0 && d.a > 0 && first_sprite0 < 0) first_sprite0 = d.show;
    for (const DrawCall &d : g_spins)
        if (d.state <= 6 && first_spin < 0) first_spin = d.show;
    if (hz60) {
        EXPECT_EQ(first_sprite0, 213);   // drawn on the frame after its step
        EXPECT_EQ(first_spin, 229);      // counted up before the objects are drawn
    } else {
        EXPECT_EQ(first_sprite0, -1);
        EXPECT_EQ(first_spin, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, OpeningRun, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int> &p) { return p.param ? "At60Hz" : "At50Hz"; });

TEST_F(OpeningTest, JapaneseCaptionsFollowTheCues) {
    Begin(1, "", 1);
    LoadToMusic();
    g_music_position = 0;
    // Caption k after cue k; cue 17 leaves it at 16.
    for (int k = 0; k < OPENING_CUES; k++) {
        ShowUntil(kAfterCue[k]);
        EXPECT_EQ(menu_help_text.text_id, k < 16 ? k + 1 : 16) << "cue " << k + 1;
    }
    region_id = 0;
}

TEST_F(OpeningTest, AWaitWhoseCueHasPassedMovesOnAtOnce) {
    Begin(1);
    LoadToMusic();
    g_music_position = 0;
    ShowUntil(10);
    opening_record->show_frame = (int16_t)(kCues[1][2] + 200);   // cue 3 long past
    ShowUntil(11);
    Show();
    EXPECT_EQ(opening_state, 12);
}

TEST_F(OpeningTest, ScenesFourAndFiveWaitForTheTurningObjects) {
    Begin(1);
    LoadToMusic();
    g_music_position = 0;
    // Scene 4 waits at least 32 frames, scene 5 only for the objects.
    struct Case {
        int32_t state, delay;
    } cases[] = {{15, 20}, {23, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        ShowUntil(c.state);
        // Object 4 set turning at an odd angle: it turns by 32 a frame to
        // 1028 (29 frames), rests at 0 on the 30th, and the script sees the
        // rest on the 31st.
        for (int i = 0; i < c.delay; i++) Show();
        opening_objects.angles[4] = 100;
        int frames = c.delay;
        while (opening_state == c.state && frames < 200) {
            Show();
            ++frames;
        }
        EXPECT_EQ(frames, c.delay + 31);
        for (int n = 0; n < SPIN_OBJECTS; n++) EXPECT_EQ(opening_objects.angles[n], 0) << n;
    }
}

TEST_F(OpeningTest, ADamagedFileEndsTheGameNamingTheFileAndTheField) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static kvtest::TempDir dir("kv-opening");
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::EUROPE).pack;
    const int32_t number = kvdata::FileNumber(kvdata::EUROPE, 0, OPENING_FILE);
    const kvdata::Bytes good = kvdata::OffsetTableFile(
        {kvdata::SmallModelBlock(1), kvdata::Pattern(16, 2), kvdata::MarkerImage(number), kvdata::MarkerImage(number)});
    kvdata::SetMember(pack, number, kvdata::WithWord(good, 4 * 3, 0x100000));
    const std::string disc = kvdata::WriteGameDataDisc(dir.path, kvdata::EUROPE, kvdata::BuildPack(pack), "opening");
    EXPECT_EXIT(
        {
            Begin(0, disc);
            LoadToMusic();
        },
        testing::ExitedWithCode(1),
        kvtest::LiteralRegex("File " + std::to_string(number) +
                             " of the game's data file \\Q9.BIN;1 is damaged: its offset 3 (1048576) lies outside"));
    kvgame::UseDisc("");
}

} // namespace
