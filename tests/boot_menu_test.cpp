// The boot and title flow, the main menu, the transition hub and the loading
// job: the start-up logo frame by frame, a headless boot from job 1.1 to the
// main menu on the generated disc, the picture show's and picture screen's
// reads and timing, the epilogue title, the hub's table by load script and
// its race music, the loading job's waits, the short jobs after a race, and
// the main menu's news, START wait, items, link item, language and idle
// alternation. Neighbours' calls are recorded through wraps; the jobs are
// mostly called directly on fresh tables of the current half.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/saves/card_access.h"
#include "game/ui/main_menu.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_flow.h"
#include "game_data.h"
#include "game_harness.h"
#include "ot_reader.h"

namespace {

std::vector<std::string> calls;
bool recording = false;
void Note(const std::string &s) {
    if (recording) calls.push_back(s);
}
std::string Joined() {
    std::string s;
    for (const std::string &c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
}

// Scripted neighbours: while `scripted` is set the loader steps answer from
// `step_answers` (1 after the given number of calls), the port's status
// word comes from `port_status` and the loading screen from `music_done`.
bool scripted = false;
std::map<std::string, int> step_calls;
int step_length = 1;
int32_t port_status = 0;
std::vector<int32_t> status_reads;   // answered first, in order
int32_t music_done = 1;

int32_t Step(const char *name) {
    Note(name);
    return ++step_calls[name] >= step_length ? 1 : 0;
}

// The opening sprites' and the bar's calls: {kind, a, n or fraction}.
enum { DRAWER_OPENING_SPRITE = 1, DRAWER_BAR_TILE = 2 };
struct DrawerCall {
    int32_t kind, a, b;
};
std::vector<DrawerCall> drawer_calls;

} // namespace

extern "C" {
void __real_draw_opening_sprite(int32_t a, int32_t n);
void __wrap_draw_opening_sprite(int32_t a, int32_t n) {
    drawer_calls.push_back({DRAWER_OPENING_SPRITE, a, n});
    __real_draw_opening_sprite(a, n);
}
void __real_draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f);
void __wrap_draw_bar_tile(int32_t a, int32_t w, uint32_t position, int32_t f) {
    drawer_calls.push_back({DRAWER_BAR_TILE, a, f});
    __real_draw_bar_tile(a, w, position, f);
}
void __real_SetDispMask(int32_t on);
void __wrap_SetDispMask(int32_t on) {
    Note("SetDispMask(" + std::to_string(on) + ")");
    __real_SetDispMask(on);
}
int32_t __real_cd_read_file(int32_t file, void *buffer);
int32_t __wrap_cd_read_file(int32_t file, void *buffer) {
    const int32_t started = __real_cd_read_file(file, buffer);
    if (started) Note("read(" + std::to_string(file) + ")");
    return started;
}
void __real_play_se(int32_t n);
void __wrap_play_se(int32_t n) {
    Note("se(" + std::to_string(n) + ")");
    __real_play_se(n);
}
int32_t __real_psx_comb_control(int32_t command, int32_t sub_command, int32_t argument);
int32_t __wrap_psx_comb_control(int32_t command, int32_t sub_command, int32_t argument) {
    if (!scripted) return __real_psx_comb_control(command, sub_command, argument);
    if (command == 0 && sub_command == 0) {
        if (status_reads.empty()) return port_status;
        const int32_t v = status_reads.front();
        status_reads.erase(status_reads.begin());
        return v;
    }
    Note("comb(" + std::to_string(command) + "," + std::to_string(sub_command) + "," + std::to_string(argument) +
         ")");
    return 0;
}
void __wrap_init_soundtrack(int32_t index, int32_t sub) {
    Note("init_soundtrack(" + std::to_string(index) + "," + std::to_string(sub) + ")");
}
void __real_setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags);
void __wrap_setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags) {
    Note("env(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
         std::to_string(flags) + ")");
    __real_setup_screen_env(r, g, b, flags);
}
int32_t __wrap_update_music_title(int32_t) { return music_done; }
int32_t attract_demo_starts;
void __wrap_start_attract_demo(int32_t) {
    ++attract_demo_starts;
    job_arg = 0;
    job_mode = 1;
    job_state = 3;
}
void __real_update_help_text(int32_t x, int32_t y, help_text *help);
void __wrap_update_help_text(int32_t x, int32_t y, help_text *help) {
    Note("help(" + std::to_string(help->text_id) + ")");
    __real_update_help_text(x, y, help);
}
int32_t __real_load_overlay(void);
int32_t __wrap_load_overlay(void) { return scripted ? Step("load_overlay") : __real_load_overlay(); }
void __real_cd_music_select(int32_t row, int32_t track);
void __wrap_cd_music_select(int32_t row, int32_t track) {
    Note("music_select(" + std::to_string(row) + "," + std::to_string(track) + ")");
    __real_cd_music_select(row, track);
}
void __real_cd_music_fade(int32_t level, int32_t frames);
void __wrap_cd_music_fade(int32_t level, int32_t frames) {
    Note("music_fade(" + std::to_string(level) + "," + std::to_string(frames) + ")");
    __real_cd_music_fade(level, frames);
}
void __wrap_setup_team_choice(void) {
    Note("setup_team_choice");
    setup_next_job = 0x0108;
}
void __wrap_time_attack_start(void) {
    Note("time_attack_start");
    setup_next_job = 0x0131;
}
void __real_setup_notice_screen(void);
void __wrap_setup_notice_screen(void) {
    Note("setup_notice_screen");
    __real_setup_notice_screen();
}
int32_t __real_load_icon_sheets(void);
int32_t __wrap_load_icon_sheets(void) { return scripted ? Step("load_icon_sheets") : __real_load_icon_sheets(); }
int32_t __real_load_front_texts(void);
int32_t __wrap_load_front_texts(void) { return scripted ? Step("load_front_texts") : __real_load_front_texts(); }
int32_t __real_load_mode_module(void);
int32_t __wrap_load_mode_module(void) { return scripted ? Step("load_mode_module") : __real_load_mode_module(); }
int32_t __real_load_course_step(void);
int32_t __wrap_load_course_step(void) { return scripted ? Step("load_course_step") : __real_load_course_step(); }
int32_t __real_load_grid_cars(void);
int32_t __wrap_load_grid_cars(void) { return scripted ? Step("load_grid_cars") : __real_load_grid_cars(); }
int32_t __real_load_race_data(void);
int32_t __wrap_load_race_data(void) { return scripted ? Step("load_race_data") : __real_load_race_data(); }
int32_t __real_load_intro_course(void);
int32_t __wrap_load_intro_course(void) { return scripted ? Step("load_intro_course") : __real_load_intro_course(); }
}

namespace {

using kvgame::FreshTables;

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

void SetJob(uint16_t job, uint16_t arg = 0) {
    job_mode = (uint16_t)(job >> 8);
    job_state = (uint16_t)(job & 0xFF);
    job_arg = arg;
}

// One call of the current job on fresh tables.
void RunJob() {
    FreshTables();
    const JobFn fn = job_lookup(job_mode, job_state);
    ASSERT_NE(fn, nullptr);
    fn();
}

void ClearPads() {
    for (pad_record &p : pad_records) {
        p.pressed = 0;
        memset(p.edges, 0, sizeof p.edges);
    }
}

struct BootMenuTest : ::testing::Test {
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    void SetUp() override {
        region_id = 0;
        video_60hz = 0;
        calls.clear();
        recording = true;
        scripted = true;
        step_calls.clear();
        step_length = 1;
        port_status = 0;
        status_reads.clear();
        music_done = 1;
        ClearPads();
        pad_records[1].scheme = PAD_SCHEME_PAD;
        GameModeType = 0;
        unlock_news = 0;
        player_entry = EntryRecord{};
        init_memory_pools();
    }
    void TearDown() override {
        recording = false;
        scripted = false;
        region_id = 0;
        video_60hz = 0;
        SetJob(0x0120);
    }
};

// ---- the start-up logo ----

TEST_F(BootMenuTest, StartupLogoFadesInHoldsAndFadesOutOnlyOnceTheSaveDataIsReady) {
    struct Case {
        int32_t region, counter;
        bool ready;
        int32_t level;   // after the call that reaches the counter
    };
    // European: first visible frame 3, level 3 x (counter - 2) to frame 85;
    // Japanese: frame 2, level 3 x (counter - 1).
    const Case cases[] = {
        {0, 2, true, 0},   {0, 3, true, 3},   {0, 85, true, 249}, {0, 86, true, 255}, {0, 95, true, 255},
        {0, 96, true, 252}, {0, 150, true, 90}, {1, 2, true, 3},  {1, 85, true, 252}, {1, 96, true, 252},
    };
    for (const Case &c : cases) {
        region_id = c.region;
        init_trans_screen();
        logo_level = -7;
        for (int32_t i = 0; i < c.counter; ++i) {
            FreshTables();
            EXPECT_EQ(startup_logo_step(c.ready), 0);
        }
        EXPECT_EQ(logo_counter, c.counter);
        if (c.counter >= (c.region ? 2 : 3)) {
            EXPECT_EQ(logo_level, c.level) << c.region << " " << c.counter;
        }
    }
    // Done on the call that takes the counter past 181, not before.
    region_id = 0;
    init_trans_screen();
    int32_t done_at = 0;
    for (int32_t i = 1; i <= 300 && !done_at; ++i) {
        FreshTables();
        if (startup_logo_step(1)) done_at = i;
    }
    EXPECT_EQ(done_at, 182);
    EXPECT_EQ(logo_level, 0);
    // Not ready: held at 255 without limit, the counter taken back.
    init_trans_screen();
    for (int32_t i = 0; i < 2000; ++i) {
        FreshTables();
        ASSERT_EQ(startup_logo_step(0), 0);
    }
    EXPECT_EQ(logo_counter, 95);
    EXPECT_EQ(logo_level, 255);
    FreshTables();
    EXPECT_EQ(startup_logo_step(1), 0);
    EXPECT_EQ(logo_level, 252) << "fades out once the data is ready";
    // The three sprites at entry 0 with the logo's level (each with its page
    // word before and the standard page after), over the two black tiles of
    // the European layout.
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    const std::vector<kvot::Packet> nearest = kvot::AtEntry(walk, 0, 0);
    ASSERT_EQ(nearest.size(), 2u + 3u * 3u);
    // The tiles (GP0 0x60) are drawn first, behind the sprites: drawn after
    // them they would hide the logo.
    for (size_t k = 0; k < nearest.size(); ++k)
        EXPECT_EQ(nearest[k].words[0] >> 24 == 0x60, k < 2) << "packet " << k;
    // Before the first visible frame only the tiles are drawn.
    init_trans_screen();
    FreshTables();
    EXPECT_EQ(startup_logo_step(1), 0);
    EXPECT_EQ(kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 0).size(), 2u);
}

TEST_F(BootMenuTest, TitleSetsTheNextJobAndTheWaitHandsOverWhenTheLogoIsDone) {
    attract_alternation = 5;
    SetJob(0x0101, 9);
    RunJob();
    EXPECT_EQ(next_job, 0x0203);
    EXPECT_EQ(Job(), 0x0102);
    EXPECT_EQ(job_arg, 0);
    EXPECT_EQ(attract_alternation, 0);
    EXPECT_EQ(logo_counter, 0);
}

// A headless run from the first frame reaches the main menu's loop through
// the logo, the movie (stood in for), job 1.3, the hub and the loading job;
// the logo holds until the card in port 1 has been checked and then fades
// out over its last 86 frames. A second start in the same process finds the
// card again. (The check's length follows the runtime's card, whose timing
// in this in-process run is not locked to the fields; the two-process boot
// scenario checks that whole runs match field by field.)
TEST_F(BootMenuTest, HeadlessBootReachesTheMainMenuAfterTheCardCheckTwice) {
    scripted = false;
    recording = false;
    int32_t arrived[2] = {0, 0}, checked[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        kvgame::SeedRandom(1);
        kvgame::StartAtTitle();
        std::vector<uint16_t> jobs;
        for (int32_t frame = 1; frame <= 1500; ++frame) {
            kvgame::Frames(1);
            const uint16_t job = (uint16_t)(interp_last_mode << 8 | interp_last_state);
            if (jobs.empty() || jobs.back() != job) jobs.push_back(job);
            if (!checked[run] && card_status[0] <= CARD_BLOCKS) checked[run] = frame;   // the card's blocks in use
            if (job == 0x0104) {
                arrived[run] = frame;
                break;
            }
        }
        const std::vector<uint16_t> want = {0x0101, 0x0102, 0x0203, 0x0103, 0x0123, 0x0124, 0x0104};
        EXPECT_EQ(jobs, want);
        ASSERT_GT(arrived[run], 182) << "the logo runs at least its 182 frames";
        ASSERT_GT(checked[run], 0) << "run " << run << ": the card was checked";
        EXPECT_GT(arrived[run] - checked[run], 86) << "run " << run << ": the logo waited for the check";
    }
    kvgame::Start();
}

// ---- picture show, picture screen, epilogue ----

std::string ReadsOf(std::initializer_list<int32_t> group0) {
    std::string s;
    for (int32_t n : group0) s += (s.empty() ? "" : " ") + std::string("read(") + std::to_string(get_pack_file_no(0, n)) + ")";
    return s;
}

void RunFrames(int32_t n, const std::function<void()> &each = {}) {
    for (int32_t i = 0; i < n; ++i) {
        if (each) each();
        kvgame::Frames(1);
    }
}

TEST_F(BootMenuTest, PictureShowReadsItsThreeFilesThenStepsItsChannelsAndLeavesOnConfirm) {
    struct Case {
        int32_t region;
        uint8_t series;
        int32_t n;   // the series the files come from
    };
    for (const Case c : {Case{1, 4, 4}, Case{0, 0, 0}, Case{0, 200, 0}}) {
        region_id = c.region;
        SelectionState.series = c.series;
        calls.clear();
        SetJob(0x0003);
        RunFrames(1);
        ASSERT_EQ(Job(), 0x0004);
        std::string reads;
        for (int32_t i = 0; i < 300 && std::count(reads.begin(), reads.end(), '(') < 3; ++i) {
            RunFrames(1);
            reads.clear();
            for (const std::string &r : calls)
                if (r.rfind("read(", 0) == 0) reads += (reads.empty() ? "" : " ") + r;
        }
        EXPECT_EQ(reads, ReadsOf({c.n + 1, 20, c.n + 10})) << "series " << (int)c.series;
    }
    // Japanese schedule: sprites 37..46 brighten from show frames 8 ... 148,
    // the bar from 136 (the show's first frame is frame 0).
    region_id = 1;
    SelectionState.series = 2;
    SetJob(0x0003);
    RunFrames(1);
    std::vector<int32_t> first_lit(10, -1);
    int32_t bar_frame = -1;
    for (int32_t i = 0, f = -1; i < 600 && f < 200; ++i) {
        drawer_calls.clear();
        RunFrames(1);
        if (drawer_calls.empty()) continue;   // still loading
        ++f;
        for (const DrawerCall &d : drawer_calls) {
            if (d.kind == DRAWER_OPENING_SPRITE && d.a > 0 && first_lit[d.b - 37] < 0) first_lit[d.b - 37] = f;
            if (d.kind == DRAWER_BAR_TILE && d.b > 0 && bar_frame < 0) bar_frame = f;
        }
    }
    EXPECT_EQ(first_lit, (std::vector<int32_t>{8, 32, 52, 64, 76, 88, 100, 112, 124, 148}));
    EXPECT_EQ(bar_frame, 136);
    // Confirm starts the fade at 4; it grows by 4 and passes 255 on the 63rd
    // frame after; a confirm while it runs changes nothing.
    int32_t left_at = -1;
    for (int32_t i = 0; i < 200 && left_at < 0; ++i) {
        FreshTables();
        ClearPads();
        if (i == 0 || i == 10) pad_records[0].edges[2] = PAD_CIRCLE;
        picture_show_run();
        if (i == 0) {
            EXPECT_EQ(screen_fade, 4);
        }
        if (Job() == 0x010B) left_at = i;
    }
    EXPECT_EQ(left_at, 63);
    region_id = 0;
}

TEST_F(BootMenuTest, PictureScreenPlaysItsMusicAndLeavesAfterTheCountdownOnTheFirstConfirmOnly) {
    SetJob(0x0005);
    RunJob();
    EXPECT_EQ(screen_fade, -1);
    EXPECT_EQ(Job(), 0x0006);
    calls.clear();
    for (int32_t i = 0; i < 200 && Joined().find("music_select") == std::string::npos; ++i) {
        ClearPads();
        RunFrames(1);
    }
    EXPECT_NE(Joined().find(ReadsOf({21})), std::string::npos) << Joined();
    EXPECT_NE(Joined().find("music_select(0,36)"), std::string::npos) << Joined();
    // The European schedule: sub-state 8 after frame 63; a confirm before it
    // is not taken.
    int32_t frames = 0;
    for (; frames < 60; ++frames) {
        FreshTables();
        pad_records[0].edges[2] = PAD_CIRCLE;
        picture_screen_run();
        ASSERT_EQ(screen_fade, -1) << frames;
    }
    for (;;) {
        FreshTables();
        picture_screen_run();
        if (screen_fade == 64) break;
        ASSERT_LT(++frames, 200);
    }
    EXPECT_NE(Joined().find("music_fade(0,64)"), std::string::npos);
    int32_t countdown = 0;
    while (Job() == 0x0006 && countdown < 100) {
        FreshTables();
        pad_records[0].edges[2] = PAD_CIRCLE;   // a second press is ignored
        picture_screen_run();
        ++countdown;
    }
    EXPECT_EQ(countdown, 64);
    EXPECT_EQ(Job(), 0x0103);
    size_t fades = 0;
    for (size_t at = 0; (at = Joined().find("music_fade", at)) != std::string::npos; ++at) ++fades;
    EXPECT_EQ(fades, 1u);
    // Job 1.31 also restarts the screen.
    ModeFrame = 77;
    SetJob(0x011F);
    RunJob();
    EXPECT_EQ(ModeFrame, 0);
    EXPECT_EQ(screen_fade, -1);
    EXPECT_EQ(Job(), 0x0006);
}

TEST_F(BootMenuTest, EpilogueLoadsTheCourseStartsItsMusicAndLeavesWhenTheBackdropHasEnded) {
    step_length = 3;
    SetJob(0x0205);
    RunJob();
    EXPECT_EQ(Job(), 0x0206);
    calls.clear();
    int32_t frames = 0;
    while (Job() == 0x0206 && frames < 100) {
        RunJob();
        ++frames;
    }
    EXPECT_EQ(Job(), 0x0207);
    // Display on, three loader calls, music once the course is in, then the
    // backdrop's 20 frames of ending (the step reports the end on the 21st).
    EXPECT_EQ(Joined(), "SetDispMask(1) load_intro_course load_intro_course load_intro_course music_select(0,37) "
                        "SetDispMask(0)");
    EXPECT_EQ(frames, 1 + 3 + 21);
}

// ---- the transition hub and the loading job ----

TEST_F(BootMenuTest, HubSetsTheScreenAndTheLoadKindByLoadScript) {
    struct Case {
        uint16_t script, kind;
        const char *env;
        uint16_t load_kind;
    };
    const Case cases[] = {
        {0, 0, "env(0,0,0,1)", 1},  {1, 0, "env(8,8,8,2)", 2}, {2, 0, "env(0,0,0,2)", 0}, {3, 0, "env(0,0,0,2)", 0},
        {4, 0, "env(8,8,8,2)", 2},  {5, 0, "env(0,0,0,2)", 0}, {6, 0, "env(8,8,8,3)", 2}, {7, 0, "env(0,0,0,2)", 0},
        {8, 0, "env(0,0,0,2)", 0},  {9, 0, "env(0,0,0,2)", 0}, {10, 1, "env(0,0,0,1)", 1},
        {10, 5, "env(0,0,0,2)", 0},
    };
    for (const Case &c : cases) {
        calls.clear();
        load_script = c.script;
        GameModeType = c.kind;
        SelectionState.level = 0;
        load_step = -1;
        loader_step = 9;
        ScreenFrame = 5;
        ModeFrame = 5;
        SetJob(0x0123, 3);
        RunJob();
        EXPECT_NE(Joined().find(c.env), std::string::npos) << c.script << ": " << Joined();
        EXPECT_EQ(load_kind, c.load_kind) << c.script;
        EXPECT_EQ(Job(), 0x0124);
        EXPECT_EQ(job_arg, 0);
        EXPECT_EQ(load_step, 0);
        EXPECT_EQ(loader_step, 0);
        EXPECT_EQ(ScreenFrame, 0);
        EXPECT_EQ(ModeFrame, 0);
    }
}

TEST_F(BootMenuTest, HubChoosesTheRaceMusicByGameKind) {
    struct Case {
        uint16_t kind;
        int8_t level;
        const char *music;   // empty: none, load kind 3
    };
    // Sub-index 3 less the level's table value (ours: 0 0 1 1 2 2 3 3).
    const Case cases[] = {
        {0, 0, "init_soundtrack(8,0)"}, {1, 0, "init_soundtrack(0,3)"}, {1, 3, "init_soundtrack(3,2)"},
        {1, 7, "init_soundtrack(7,0)"}, {1, 9, "init_soundtrack(9,3)"}, {1, -1, "init_soundtrack(-1,3)"},
        {2, 0, "init_soundtrack(9,0)"}, {3, 0, "init_soundtrack(9,0)"}, {4, 0, "init_soundtrack(10,0)"},
        {5, 0, ""},                     {6, 0, "init_soundtrack(13,0)"}, {7, 0, ""},
    };
    for (const Case &c : cases) {
        calls.clear();
        load_script = 0;
        GameModeType = c.kind;
        SelectedMakerIndex = 2;
        SelectionState.level = c.level;
        SetJob(0x0123);
        RunJob();
        const std::string joined = Joined();
        if (*c.music) {
            EXPECT_NE(joined.find(c.music), std::string::npos) << c.kind << "/" << (int)c.level << ": " << joined;
            EXPECT_EQ(load_kind, 1);
        } else {
            EXPECT_EQ(joined.find("init_soundtrack"), std::string::npos) << c.kind;
            EXPECT_EQ(load_kind, 3);
        }
        EXPECT_NE(joined.find("SetDispMask(0)"), std::string::npos);
    }
    SelectionState.level = 0;
}

// The frame on which the set-up ran, counted from the hub's frame.
struct LoadRun {
    int32_t setup_frame = -1;
    std::vector<int8_t> steps;   // load_step after each frame
};

LoadRun RunLoading(uint16_t script, uint16_t kind, const char *setup, int32_t limit = 60) {
    LoadRun r;
    calls.clear();
    load_script = script;
    GameModeType = kind;
    SetJob(0x0123);
    RunJob();
    for (int32_t frame = 1; frame <= limit; ++frame) {
        RunJob();
        r.steps.push_back(load_step);
        if (Joined().find(setup) != std::string::npos) {
            r.setup_frame = frame;
            break;
        }
    }
    return r;
}

TEST_F(BootMenuTest, LoadingJobStepsOnePerCompletionAndWaitsForItsShow) {
    // Load kind 2 (script 1: steps 7, 4, then the team choice): two frames a
    // step; the set-up on the frame after the script ends.
    step_length = 2;
    LoadRun r = RunLoading(1, 0, "setup_team_choice");
    EXPECT_EQ(Joined(), "env(8,8,8,2) load_icon_sheets SetDispMask(1) load_icon_sheets load_front_texts "
                        "load_front_texts setup_team_choice");
    EXPECT_EQ(r.setup_frame, 5);
    EXPECT_EQ(r.steps, (std::vector<int8_t>{0, 1, 1, -1, -1}));
    EXPECT_EQ(Job(), 0x0108);
    EXPECT_EQ(load_script, 3);

    // Load kind 0 (script 2: step 4, then the notice screen): the set-up
    // waits for the backdrop's 20 frames of ending.
    step_calls.clear();
    step_length = 1;
    reset_title_effects();   // the backdrop cycling, as the menus leave it
    r = RunLoading(2, 0, "setup_notice_screen");
    EXPECT_EQ(r.setup_frame, 1 + 21);  // 20 frames of ending, the end on the 21st

    // Load kind 1 (script 0: steps 5, 1, then the race set-up): while the
    // loading screen has not reported done, the job waits after its script.
    step_calls.clear();
    music_done = 0;
    r = RunLoading(0, 0, "never", 30);
    EXPECT_EQ(Joined().find("load_race_data"), Joined().rfind("load_race_data"));
    EXPECT_NE(Joined().find("load_course_step"), std::string::npos);
    EXPECT_EQ(load_step, -1);
    EXPECT_EQ(load_script, 2);
    EXPECT_EQ(Job(), 0x0124) << "the loading job waits for its show";

    // Script 9 starts with its set-up kind: no loader step; the backdrop's
    // ending starts on the first frame and the set-up follows it.
    step_calls.clear();
    music_done = 1;
    reset_title_effects();
    r = RunLoading(9, 0, "time_attack_start");
    EXPECT_EQ(r.setup_frame, 1 + 21);  // 20 frames of ending, the end on the 21st
    EXPECT_EQ(Joined().find("load_"), std::string::npos) << Joined();
    EXPECT_EQ(Job(), 0x0131);
}

TEST_F(BootMenuTest, LoadingJobBlacksTheScreenOnceItLeavesForAnotherMode) {
    load_script = 1;
    SetJob(0x0123);
    RunJob();
    load_step = -1;
    load_script = 10;   // time_attack_start: job 1.49
    SetJob(0x0124);
    RunJob();
    kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    EXPECT_TRUE(kvot::AtEntry(walk, 0, 703).empty()) << "still mode 1";
    // A set-up that names a job of mode 2.
    load_script = 1;
    load_step = -1;
    setup_next_job = 0;
    SetJob(0x0124);
    RunJob();   // setup_none keeps setup_next_job: job 0.0
    walk = kvot::ReadTable(*cur_frame, 0);
    EXPECT_EQ(kvot::AtEntry(walk, 0, 703).size(), 2u) << "320 x 512 in two halves";
}

TEST_F(BootMenuTest, FadeToHubSilencesThenEntersTheHubWithScriptSix) {
    SetJob(0x0117, 0);
    vsync_target = 384;
    RunJob();
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(vsync_target, 128);
    EXPECT_NE(Joined().find("SetDispMask(0)"), std::string::npos);
    RunJob();
    EXPECT_EQ(job_arg, 2);
    RunJob();
    EXPECT_EQ(load_script, 6);
    EXPECT_EQ(Job(), 0x0123);
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    EXPECT_EQ(kvot::AtEntry(walk, 0, 0).size(), 1u);
}

TEST_F(BootMenuTest, PopToMenuRestartsOnceThenLeavesOnConfirmAlone) {
    for (int32_t hz60 : {0, 1}) {
        video_60hz = hz60;
        const int32_t limit = hz60 ? 540 : 450;
        pop_to_menu_counter = 0;
        ModeFrame = 0;
        SetJob(0x0118);
        for (int32_t i = 0; i < limit; ++i) RunJob();
        EXPECT_EQ(ModeFrame, 0) << "the first timeout restarts the count";
        EXPECT_EQ(pop_to_menu_counter, 1);
        for (int32_t i = 0; i < 2 * limit; ++i) RunJob();
        EXPECT_EQ(Job(), 0x0118) << "later timeouts do not leave";
        pad_records[0].edges[2] = PAD_CIRCLE;
        load_step = 7;
        RunJob();
        EXPECT_EQ(Job(), 0x010B);
        EXPECT_EQ(load_step, 0);
        ClearPads();
    }
    // A confirm also counts as the first time.
    pop_to_menu_counter = 0;
    SetJob(0x0118);
    pad_records[0].edges[2] = PAD_CIRCLE;
    RunJob();
    EXPECT_EQ(Job(), 0x0118);
    RunJob();
    EXPECT_EQ(Job(), 0x010B);
}

// ---- the main menu ----

// Job 1.3 and the set-up of the main menu, with the widgets open.
void EnterMenu(bool extra_trial) {
    player_entry.flags = extra_trial ? 1 : 0;
    SetJob(0x0103);
    RunJob();
    init_main_menu();
    for (int32_t i = 0; i < widget_count; ++i) widget_pool[i].state = WIDGET_OPEN;
    SetJob(0x0104, 2);
    menu_cursor = 0;
    ScreenFrame = 0;
}

TEST_F(BootMenuTest, MainMenuResetsTheGameStateAndLaysOutItsItems) {
    link_side = 1;
    screen_fade = 9;
    ReverseCourse = 1;
    PlayerCourseChoices[2][1] = 3;
    SelectionRows[2][3] = 5;
    GameModeType = 4;
    SetJob(0x0103);
    RunJob();
    EXPECT_EQ(link_side, -1);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_EQ(ReverseCourse, 0);
    EXPECT_EQ(PlayerCourseChoices[2][1], 0);
    EXPECT_EQ(SelectionRows[2][3], 0);
    EXPECT_EQ(GameModeType, 0);
    EXPECT_EQ(message_set, 2);
    EXPECT_EQ(load_script, 4);
    EXPECT_EQ(Job(), 0x0123);
    EXPECT_EQ(hub_mark, screen_mark);

    struct Case {
        bool extra;
        int16_t items;
        int32_t link_label;   // the widget at index items
    };
    for (const Case c : {Case{false, 7, 8}, Case{true, 8, 8}}) {
        EnterMenu(c.extra);
        EXPECT_EQ(main_menu_items, c.items);
        EXPECT_EQ(setup_next_job, 0x0104);
        for (int32_t i = 0; i <= c.items; ++i)
            EXPECT_EQ(widget_pool[i].label, i == c.items ? c.link_label : i) << i;
    }
}

TEST_F(BootMenuTest, CountOfCarsWonSetsTheAllCompleteFlagAt320) {
    all_complete_flag = 0;
    for (uint32_t &w : player_entry.progress) w = 0xFFFFFFFF;   // bits above 19 do not count
    EXPECT_EQ(count_progress_bits(), 320);
    init_main_menu();
    EXPECT_EQ(all_complete_flag, 1);
    all_complete_flag = 0;
    player_entry.progress[5] = 0xFFFF7;
    EXPECT_EQ(count_progress_bits(), 319);
    init_main_menu();
    EXPECT_EQ(all_complete_flag, 0);
}

TEST_F(BootMenuTest, NewsPagesShowInBitOrderSkippingClearBits) {
    EnterMenu(false);
    unlock_news = 0b1010;
    SetJob(0x0104, 0);
    // The caption window held open; a confirm every other frame turns the
    // page; once it sinks it is taken as closed.
    for (int32_t i = 0; i < 12 && job_arg != 1; ++i) {
        area_window_pool[0].state = area_window_pool[0].state == AREA_WINDOW_SINK ? AREA_WINDOW_CLOSED
                                                                                   : AREA_WINDOW_OPEN;
        pad_records[0].edges[2] = (i % 2) ? PAD_CIRCLE : 0;
        RunJob();
    }
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(unlock_news, 0);
    std::string pages;
    for (const std::string &c : calls)
        if (c.rfind("help(", 0) == 0 && pages.find(c) == std::string::npos) pages += c;
    EXPECT_EQ(pages, "help(1)help(3)");
    size_t turns = 0;
    for (size_t at = 0; (at = Joined().find("se(3)", at)) != std::string::npos; ++at) ++turns;
    EXPECT_EQ(turns, 2u);
    // With no news the START wait follows at once.
    SetJob(0x0104, 0);
    ScreenFrame = 50;
    RunJob();
    EXPECT_EQ(job_arg, 1);
    EXPECT_EQ(ScreenFrame, 0);
}

TEST_F(BootMenuTest, StartWaitAndMenuTimeOutToTheIdleState) {
    struct Case {
        int32_t region, hz60, frames;   // the frames after which sub-state 5 follows
    };
    for (const Case c : {Case{0, 1, 900}, Case{0, 0, 750}, Case{1, 1, 900}, Case{1, 0, 900}}) {
        region_id = c.region;
        video_60hz = c.hz60;
        EnterMenu(false);
        SetJob(0x0104, 1);
        ModeFrame = 0;
        ScreenFrame = 0;
        int32_t n = 0;
        while (job_arg == 1 && n < 2000) {
            RunJob();
            ++n;
        }
        EXPECT_EQ(n, c.frames) << c.region << "/" << c.hz60;
    }
    region_id = 0;
    for (int32_t hz60 : {1, 0}) {
        video_60hz = hz60;
        EnterMenu(false);
        int32_t n = 0;
        while (job_arg == 2 && n < 5000) {
            // A cursor move half-way restarts the count.
            pad_records[0].repeat = n == 1000 ? PAD_DOWN : 0;
            pad_records[0].pressed = pad_records[0].repeat;
            RunJob();
            ++n;
        }
        EXPECT_EQ(n, (hz60 ? 3600 : 3000) + 1001) << hz60;
    }
}

TEST_F(BootMenuTest, StartOpensTheMenu) {
    EnterMenu(false);
    SetJob(0x0104, 1);
    menu_cursor = -1;
    pad_records[0].pressed = PAD_START;
    RunJob();
    EXPECT_EQ(job_arg, 2);
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_NE(Joined().find("se(1)"), std::string::npos);
    EXPECT_EQ(area_window_pool[0].x0, 16) << "the European language window";
}

TEST_F(BootMenuTest, EveryItemHasTheEffectsOfItsRow) {
    struct Case {
        bool extra, link;
        int16_t item;
        uint16_t kind;   // 99: unchanged
        int32_t message_set;
        uint16_t mode;
        uint16_t next;
    };
    const Case cases[] = {
        {false, false, 0, 1, 2, 0, 0x0123},  {false, false, 1, 0, 2, 1, 0x0123}, {false, false, 2, 2, 2, 2, 0x0123},
        {false, false, 3, 0, 2, 3, 0x0123},  {false, false, 4, 0, 2, 4, 0x0123}, {false, false, 5, 99, 3, 5, 0x0123},
        {false, false, 6, 99, 2, 6, 0x0123}, {true, false, 7, 6, 2, 7, 0x0123},  {false, true, 7, 4, 2, 8, 0x011D},
        {true, true, 8, 4, 2, 8, 0x011D},
    };
    for (const Case &c : cases) {
        EnterMenu(c.extra);
        port_status = c.link ? 0x80 : 0;
        menu_cursor = c.item;
        GameModeType = 99;
        load_script = 0;
        pad_records[0].edges[2] = PAD_CIRCLE;
        title_backdrop.dim_request = 0;
        RunJob();
        EXPECT_EQ(job_arg, 3) << c.item;
        EXPECT_EQ(title_backdrop.dim_request, 1) << "the backdrop dims: " << c.item;
        EXPECT_EQ(GameModeType, c.kind) << c.item;
        EXPECT_EQ(message_set, c.message_set) << c.item;
        EXPECT_EQ(menu_mode, c.mode) << c.item;
        EXPECT_EQ(next_job, c.next) << c.item;
        EXPECT_EQ(load_script, 8);
        EXPECT_EQ(screen_fade, 64);
        EXPECT_EQ(widget_pool[c.item].choices[0], 1);
        // Leaving: the 64-frame countdown, then the mode's program, then the job.
        ClearPads();
        step_calls.clear();
        for (int32_t i = 0; i < 64; ++i) RunJob();
        EXPECT_EQ(screen_fade, 0);
        EXPECT_EQ(Job(), 0x0104);
        RunJob();
        EXPECT_EQ(Job(), c.next);
    }
}

TEST_F(BootMenuTest, LinkItemFollowsThePeer) {
    EnterMenu(false);
    port_status = 0x80;
    menu_cursor = 7;
    RunJob();
    EXPECT_EQ(menu_cursor, 7);
    EXPECT_EQ(widget_pool[7].choices[0], 2);
    // The peer stops answering while its item is highlighted.
    port_status = 0;
    RunJob();
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_EQ(widget_pool[7].choices[0], 0);
    // The other console calling (bit 8 without bit 7) chooses the link item
    // by itself, also when its item is not shown: the call drops the line
    // that shows it.
    for (const int32_t shown : {0x80, 0}) {
        SCOPED_TRACE(shown);
        EnterMenu(true);
        status_reads = {shown, 0x100};
        RunJob();
        EXPECT_EQ(job_arg, 3);
        EXPECT_EQ(menu_cursor, 8);
        EXPECT_EQ(GameModeType, 4);
        EXPECT_EQ(next_job, 0x011D);
    }
    EnterMenu(true);
    status_reads = {0x80, 0x180};
    EXPECT_EQ(main_menu_choice(), 0) << "bit 7 also set: no call";
    status_reads = {0, 0};
    EXPECT_EQ(main_menu_choice(), 0) << "nobody on the cable";
}

TEST_F(BootMenuTest, VersusIsRefusedWithoutTheSecondControllerAndLanguageWraps) {
    EnterMenu(false);
    pad_records[1].scheme = PAD_SCHEME_NONE;
    menu_cursor = 2;
    FreshTables();
    draw_main_menu_widgets();
    pad_records[0].edges[2] = PAD_CIRCLE;
    RunJob();
    EXPECT_EQ(job_arg, 2);
    EXPECT_EQ(widget_pool[2].choices[0], 4);
    EXPECT_NE(Joined().find("se(4)"), std::string::npos);
    ClearPads();
    game_options.language = 0;
    std::vector<int32_t> languages;
    for (uint16_t button : {PAD_LEFT, PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}) {
        pad_records[0].repeat = pad_records[0].pressed = button;
        RunJob();
        languages.push_back(game_options.language);
    }
    EXPECT_EQ(languages, (std::vector<int32_t>{4, 3, 4, 0, 1}));
}

TEST_F(BootMenuTest, IdleAlternatesAttractRaceAndMovieFromTheTitle) {
    attract_alternation = 0;
    attract_demo_starts = 0;
    std::vector<std::string> got;
    for (int32_t i = 0; i < 4; ++i) {
        SetJob(0x0104, 5);
        const int32_t before = attract_demo_starts;
        RunJob();
        got.push_back(attract_demo_starts > before ? "race" : Job() == 0x0203 ? "movie" : "?");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"race", "movie", "race", "movie"}));
    attract_alternation = 99;
    SetJob(0x0104, 5);
    RunJob();
    EXPECT_EQ(attract_alternation, 0);
}

} // namespace
