// The course fly-through (job 2.7) on the mode harness over a fake course: a
// straight ring of segments 100 units apart along +z (heading 0), with the
// ring's searches, projection and road points written for that ring, and the
// course drawing logged by the harness. Shown: the set-up, the events at
// their frames at both rates, the fade in and out with Start and the
// hand-over to the movie job, the captions' timeline, the text roll's speed,
// clipping and window levels, the letterbox's packets, the camera flying
// along the ring, and short, missing and out-of-range data.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/key_interp.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/modes/movie_playback/flythrough.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/view_record.h"
#include "game/ui/afterimage.h"
#include "mode_harness.h"
#include "ot_reader.h"
#include "sdk/libgpu.h"

namespace {

constexpr int32_t kSegmentLength = 100;
constexpr int32_t kHalfWidth = 100;

std::vector<track_segment> g_ring;
// Every segment the fakes were handed lay inside the ring.
bool g_outside = false;

const track_segment *Checked(const track_segment *s) {
    if (!s || s < track_segments || s >= track_segments + track_segment_count) {
        g_outside = true;
        return nullptr;
    }
    return s;
}

// n segments along +z from the origin, segment k at height rise x k.
void Ring(int n, int32_t rise = 0) {
    g_ring.assign(n, track_segment{});
    for (int k = 0; k < n; ++k) {
        g_ring[k].z = kSegmentLength * k;
        g_ring[k].height = (int16_t)(rise * k);
        g_ring[k].length = kSegmentLength;
    }
    track_segments = g_ring.data();
    track_segment_count = n;
}

void NoCourse() {
    g_ring.clear();
    track_segments = nullptr;
    track_segment_count = 0;
}

} // namespace

// ---- the course's searches on the straight ring, and the neighbours ------
extern "C" {

track_segment *track_segments;
int32_t track_segment_count;
int32_t camera_on_car;

// The slice k holds 100k <= z < 100k + 100; outside the ring, the start.
int32_t find_segment(const int32_t *position, int32_t start, int32_t tries) {
    if (start < 0 || start >= track_segment_count) g_outside = true;
    EXPECT_GE(tries, track_segment_count);
    const int32_t z = position[2];
    if (z < 0 || z >= kSegmentLength * track_segment_count) return start;
    return z / kSegmentLength;
}

void project_on_segment(int32_t x, int32_t z, int32_t segment, SegmentProjection *out) {
    if (segment < 0 || segment >= track_segment_count) g_outside = true;
    const int64_t f = (int64_t)z * 1024 / kSegmentLength;
    out->fraction = (int16_t)(f < 0 ? 0 : f > 1024 ? 1024 : f);
    const int64_t lateral = -(int64_t)x * 1024 / kHalfWidth;   // the positive side is -x
    out->lateral_fraction = (int16_t)(lateral < -32768 ? -32768 : lateral > 32767 ? 32767 : lateral);
    out->remaining = kSegmentLength - z;
}

void interpolate_keys(const track_segment *a, const track_segment *b, int32_t lateral, int32_t fraction,
                      VECTOR *out) {
    if (!Checked(a) || !Checked(b)) {
        *out = {0, 0, 0, 0};
        return;
    }
    out->vx = (int32_t)(a->x + ((int64_t)b->x - a->x) * fraction / 1024 - lateral * kHalfWidth / 1024);
    out->vy = a->height + (b->height - a->height) * fraction / 1024;
    out->vz = (int32_t)(a->z + ((int64_t)b->z - a->z) * fraction / 1024);
}

// The car parts' standing mask-bit word, which the fly-through sets.
int32_t mask_mode;

void init_course_view(void) {
    camera_on_car = 1;
    kvmode::Log().emplace_back("init_course_view");
}
void init_sync_state(void) { kvmode::Log().emplace_back("init_sync_state"); }
void set_movie_params(int32_t blend, int32_t r, int32_t g, int32_t b) {
    kvmode::Log().emplace_back("set_movie_params(" + std::to_string(blend) + ", " + std::to_string(r) + ", " +
                               std::to_string(g) + ", " + std::to_string(b) + ")");
}
void set_movie_flag(int32_t shown) { kvmode::Log().emplace_back("set_movie_flag(" + std::to_string(shown) + ")"); }

void __real_SetDispMask(int32_t on);
void __wrap_SetDispMask(int32_t on) {
    kvmode::Log().emplace_back("SetDispMask(" + std::to_string(on) + ")");
    __real_SetDispMask(on);
}

} // extern "C"

namespace {

FlythroughState &F = movie_playback_state.flythrough;

void MovieJob() { kvmode::Log().emplace_back("movie job"); }

// The packets the last frame built into ordering table 0.
kvot::Walk LastFrame() { return kvot::ReadTable(draw_buffer[(frame_count - 1) & 1], 0); }

std::vector<kvot::Packet> WithCode(const kvot::Walk &w, uint32_t code) {
    std::vector<kvot::Packet> out;
    for (const kvot::Packet &p : w.packets)
        if (!p.words.empty() && p.words[0] >> 24 == code) out.push_back(p);
    return out;
}

// The levels of the screen fades logged since the last ClearLog.
std::vector<int> FadeLevels() {
    std::vector<int> out;
    for (const std::string &c : kvmode::Calls("add_screen_fade(")) out.push_back(atoi(c.c_str() + 19));
    return out;
}

class Flythrough : public ::testing::Test {
protected:
    // The graphics library's state, quietly: the drawing-area words need
    // the VRAM's size.
    static void SetUpTestSuite() { ResetGraph(5); }
    void SetUp() override {
        EXPECT_FALSE(g_outside) << "a segment outside the ring was read";
        kvmode::Reset();
        movie_playback_snapshot();   // the module's first-load values
        kvmode::Job(0x0207, flythrough_update);
        kvmode::Job(0x0203, MovieJob);
        memset(&game_options, 0, sizeof game_options);
        SelectedTeamIndex = 0;
        mask_mode = 0;
        g_outside = false;
        Ring(400);
        kvmode::Enter(0x0207);
    }
    void TearDown() override {
        NoCourse();
        EXPECT_FALSE(g_outside) << "a segment outside the ring was read";
    }

    // The set-up frame and the four warm-up frames.
    static void Start() { kvmode::Frames(5); }
    // Runs until the running frame counter reaches `frame`.
    static void RunTo(int32_t frame) {
        while (F.frame < frame && job_state == 7) kvmode::Frames(1);
    }
    // Frames run until the movie job is entered (at most `limit`).
    static int FramesToMovie(int limit) {
        for (int n = 1; n <= limit; ++n) {
            kvmode::Frames(1);
            if (job_mode == 2 && job_state == 3) return n;
        }
        return -1;
    }
};

TEST_F(Flythrough, SetUpThenFourDarkFramesThenTheCourseEveryFrame) {
    kvmode::Frames(1);
    const std::string setup = kvmode::Joined();
    const char *in_order[] = {"SetDispMask(0)",  "init_course_view",           "setup_draw_context(5)",
                              "init_sync_state", "set_movie_params(0, 144, 144, 144)", "set_movie_flag(1)"};
    size_t at = 0;
    for (const char *call : in_order) {
        at = setup.find(call, at);
        EXPECT_NE(at, std::string::npos) << call;
    }
    EXPECT_EQ(vsync_target, 384);
    EXPECT_EQ(camera_on_car, 0);
    EXPECT_EQ(mask_mode, 1);
    EXPECT_EQ(F.fade_state, FLYTHROUGH_FADE_IN);
    EXPECT_EQ(F.scroll, 16000);
    EXPECT_EQ(F.scroll_speed, 28);
    EXPECT_EQ(F.segment, 320);
    // Camera on segment 320 (z 32,000) at the road's height - 120.
    EXPECT_EQ(view_record.position.x, 0);
    EXPECT_EQ(view_record.position.z, 4 * 32000);
    EXPECT_EQ(view_record.position.y, -120);

    kvmode::ClearLog();
    kvmode::Frames(4);
    EXPECT_EQ(kvmode::Calls("SetDispMask").size(), 1u);
    EXPECT_EQ(kvmode::Calls("SetDispMask(1)").size(), 1u);
    EXPECT_EQ(kvmode::Log().back(), "SetDispMask(1)");   // in the fourth warm-up frame
    EXPECT_TRUE(kvmode::Calls("render_race_course").empty());
    kvmode::ClearLog();
    kvmode::Frames(3);
    EXPECT_EQ(kvmode::Calls("render_race_course(0)").size(), 3u);
    EXPECT_EQ(kvmode::Calls("draw_course(0)").size(), 3u);
    EXPECT_EQ(F.frame, 3);
}

TEST_F(Flythrough, EventsFadeInAndOutAndHandOverToTheMovieJob) {
    // 50 Hz: events at 100 and 1,800; 60 Hz at 120 and 2,160. The fade-out
    // takes 63 steps of 4 from 255, then the hand-over.
    struct Case {
        int32_t hz60, text, fade_out;
    } cases[] = {{0, 100, 1800}, {1, 120, 2160}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz60);
        SetUp();
        kvmode::SetRelease(0, c.hz60);
        Start();
        kvmode::ClearLog();
        kvmode::Frames(64);
        std::vector<int> expected;
        for (int n = 1; n <= 63; ++n) expected.push_back(255 - 4 * n);
        expected.push_back(0);
        EXPECT_EQ(FadeLevels(), expected);
        EXPECT_EQ(F.fade_level, 255);

        RunTo(c.text);
        kvmode::ClearLog();
        kvmode::Frames(1);   // the frame at the first event
        EXPECT_EQ(kvmode::Calls("cd_music_play").size(), 1u);
        EXPECT_EQ(kvmode::Calls("cd_music_play(0)").size(), 1u);
        EXPECT_EQ(F.caption_state, FLYTHROUGH_CAPTION_IN);
        EXPECT_TRUE(FadeLevels().empty());

        RunTo(c.fade_out);
        kvmode::ClearLog();
        kvmode::Frames(1);   // the frame at the second event
        EXPECT_EQ(F.fade_state, FLYTHROUGH_FADE_OUT);
        EXPECT_EQ(FadeLevels(), std::vector<int>{4});
        EXPECT_EQ(FramesToMovie(100), 63);
        EXPECT_EQ(FadeLevels().back(), 252);
        EXPECT_EQ(kvmode::Calls("cd_music_fade(0, 0)").size(), 1u);
        EXPECT_EQ(movie_playback_state.movie.movie_number, 1);
        EXPECT_EQ(job_arg, 0);
        EXPECT_TRUE(kvmode::Calls("cd_music_play").size() == 0);
        kvmode::Frames(1);
        EXPECT_EQ(kvmode::Log().back(), "movie job");
        // A new entry sets the fly-through up again.
        kvmode::Enter(0x0207);
        kvmode::Frames(1);
        EXPECT_EQ(F.step, 1);
        EXPECT_EQ(F.frame, 0);
    }
}

TEST_F(Flythrough, StartSkipsOnlyOnceFadedIn) {
    struct Case {
        int32_t hz60, music_frames;
    } cases[] = {{0, 21}, {1, 26}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz60);
        SetUp();
        kvmode::SetRelease(0, c.hz60);
        Start();
        kvmode::Frames(10);
        kvmode::Press(0, PAD_START);
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_TRUE(kvmode::Calls("cd_music_fade").empty());
        EXPECT_EQ(F.fade_state, FLYTHROUGH_FADE_IN);
        RunTo(70);
        kvmode::Press(0, PAD_START);
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_EQ(kvmode::Calls("cd_music_fade").size(), 1u);
        EXPECT_EQ(kvmode::Calls("cd_music_fade(0, " + std::to_string(c.music_frames) + ")").size(), 1u);
        kvmode::Press(0, PAD_START);   // a second press changes nothing
        EXPECT_EQ(FramesToMovie(100), 64);
        EXPECT_EQ(kvmode::Calls("cd_music_fade").size(), 2u);
        EXPECT_EQ(kvmode::Calls("cd_music_fade(0, 0)").size(), 1u);
        EXPECT_EQ(movie_playback_state.movie.movie_number, 1);
    }
}

TEST_F(Flythrough, CaptionsRiseHoldFallAndTheLastOneStays) {
    // Japanese layout at 60 Hz: the captions start at frame 120. Caption k's
    // n-th frame from its start: level 9n up to 153, 160 from n = 18 (hold,
    // counter from 0), fading by 10 from n = 153 to 0 at n = 167, the next
    // caption at n = 169.
    kvmode::SetRelease(1, 1);
    Start();
    RunTo(120);
    struct Key {
        int32_t n, caption, level, state, counter;
    } keys[] = {
        {1, 0, 9, 1, 1},       {17, 0, 153, 1, 17},   {18, 0, 160, 2, 0},     {19, 0, 160, 2, 1},
        {151, 0, 160, 2, 133}, {152, 0, 160, 3, 134}, {153, 0, 150, 3, 135},  {166, 0, 20, 3, 148},
        {167, 0, 0, 3, 149},   {168, 1, 0, 1, 0},     {169, 1, 9, 1, 1},      {168 * 10 + 152, 10, 160, 3, 134},
        {168 * 11 + 1, 11, 9, 1, 1},  {168 * 11 + 152, 11, 160, 5, 134}, {168 * 11 + 160, 11, 160, 5, 134},
    };
    int32_t n = 0;
    for (const Key &k : keys) {
        SCOPED_TRACE(k.n);
        while (n < k.n) {
            kvmode::Frames(1);
            ++n;
        }
        EXPECT_EQ(F.caption_index, k.caption);
        EXPECT_EQ(F.caption_level, k.level);
        EXPECT_EQ(F.caption_state, k.state);
        EXPECT_EQ(F.caption_counter, k.counter);
        const std::vector<kvot::Packet> sprites = WithCode(LastFrame(), 0x66);
        if (k.level == 0) {
            EXPECT_TRUE(sprites.empty());
            continue;
        }
        ASSERT_EQ(sprites.size(), 2u);
        for (const kvot::Packet &s : sprites) {
            EXPECT_EQ(s.words[0] & 0xFFFFFF, (uint32_t)(k.level * 0x010101));
            EXPECT_EQ(s.words[2], 0x70140000u | (uint32_t)(k.caption * 16) << 8);
        }
    }
    // Still there when the fade-out begins at 2,160.
    RunTo(2160);
    EXPECT_EQ(F.caption_state, FLYTHROUGH_CAPTION_LAST);
    EXPECT_EQ(WithCode(LastFrame(), 0x66).size(), 2u);
    EXPECT_TRUE(WithCode(LastFrame(), 0x3E).empty());   // no text roll in this layout
}

TEST_F(Flythrough, CaptionSpritesAndTheirPages) {
    kvot::NewFrame();
    flythrough_draw_caption(3, 77);
    const kvot::Walk w = kvot::ReadTable(*cur_frame, 0);
    ASSERT_EQ(w.packets.size(), 4u);
    // Each sprite has its page set just before it.
    const uint32_t expected[4][5] = {
        {0xE1000235u},
        {0x664D4D4Du, 100u << 16 | 8, 0x70143000u, 15u << 16 | 248},
        {0xE1000236u},
        {0x664D4D4Du, 100u << 16 | 256, 0x70143000u, 15u << 16 | 56},
    };
    // Drawn in reverse order of linking: the second sprite's page comes first.
    const int order[4] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint32_t> &words = w.packets[i].words;
        const uint32_t *e = expected[order[i]];
        for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k], e[k]) << i << " " << k;
    }
    // Indices outside the twelve captions draw nothing.
    kvot::NewFrame();
    flythrough_draw_caption(12, 160);
    flythrough_draw_caption(-1, 160);
    EXPECT_TRUE(kvot::ReadTable(*cur_frame, 0).packets.empty());
}

TEST_F(Flythrough, TextRollAtSixtyHertzMovesFiveSixthsWithoutLosingTheRemainder) {
    // Speed 28 (language 0, team 0): 500 frames at 50 Hz and 600 at 60 Hz
    // both take 14,000 off the 16,000 start.
    struct Case {
        int32_t hz60, text, frames;
    } cases[] = {{0, 100, 500}, {1, 120, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz60);
        SetUp();
        kvmode::SetRelease(0, c.hz60);
        Start();
        RunTo(c.text);
        EXPECT_EQ(F.scroll, 16000);
        kvmode::Frames(c.frames);
        EXPECT_EQ(F.scroll, 2000);
        EXPECT_EQ(F.scroll_remainder, 0);
        // Line 0 at y 20, line 1 at 28; lines past y 239 are not drawn.
        const std::vector<kvot::Packet> quads = WithCode(LastFrame(), 0x3E);
        EXPECT_EQ(quads.size(), 28u);   // lines 0..27 (y 20..236)
        bool line0 = false;
        for (const kvot::Packet &q : quads)
            if (q.words[1] == (20u << 16 | 32) && (q.words[2] & 0xFFFF) == 0) line0 = true;
        EXPECT_TRUE(line0);
    }
    // 60 Hz, the first three frames: 140 / 6 = 23 r 2, 142 / 6 = 23 r 4,
    // 144 / 6 = 24 r 0.
    SetUp();
    kvmode::SetRelease(0, 1);
    Start();
    RunTo(120);
    const int32_t after[3][2] = {{15977, 2}, {15954, 4}, {15930, 0}};
    for (const auto &a : after) {
        kvmode::Frames(1);
        EXPECT_EQ(F.scroll, a[0]);
        EXPECT_EQ(F.scroll_remainder, a[1]);
    }
}

TEST_F(Flythrough, TextLinesClippedAtTheScreenEdgesWithTheWindowLevels) {
    Start();
    struct Case {
        int32_t y;
        bool drawn;
        int32_t top, bottom;   // window levels at y and y + 8
    } cases[] = {
        {0, false, 0, 0},     {240, false, 0, 0},   {1, true, 0, 0},       {239, true, 0, 0},
        {47, true, 0, 70},    {48, true, 0, 80},    {56, true, 80, 160},   {64, true, 160, 160},
        {140, true, 160, 80}, {150, true, 60, 0},   {156, true, 0, 0},     {157, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        F.scroll = c.y * 100;
        kvot::NewFrame();
        flythrough_draw_text_line(0);
        const kvot::Walk w = kvot::ReadTable(*cur_frame, 0);
        if (!c.drawn) {
            EXPECT_TRUE(w.packets.empty());
            continue;
        }
        ASSERT_EQ(w.packets.size(), 1u);
        const std::vector<uint32_t> &q = w.packets[0].words;
        ASSERT_EQ(q.size(), 12u);
        EXPECT_EQ(q[0], 0x3E000000u | (uint32_t)c.top * 0x010101);
        EXPECT_EQ(q[3], (uint32_t)c.top * 0x010101);
        EXPECT_EQ(q[6], (uint32_t)c.bottom * 0x010101);
        EXPECT_EQ(q[9], (uint32_t)c.bottom * 0x010101);
        EXPECT_EQ(q[1], (uint32_t)c.y << 16 | 32);
        EXPECT_EQ(q[4], (uint32_t)c.y << 16 | 287);
        EXPECT_EQ(q[7], (uint32_t)(c.y + 8) << 16 | 32);
        EXPECT_EQ(q[10], (uint32_t)(c.y + 8) << 16 | 287);
    }
    // Line 40 (at y 120): the second page, row 9; u 0..255; CLUT 0x7F94.
    F.scroll = -20000;
    kvot::NewFrame();
    flythrough_draw_text_line(40);
    const kvot::Walk w = kvot::ReadTable(*cur_frame, 0);
    ASSERT_EQ(w.packets.size(), 1u);
    const std::vector<uint32_t> &q = w.packets[0].words;
    EXPECT_EQ(q[2], 0x7F940000u | 72u << 8);
    EXPECT_EQ(q[5], 0x00360000u | 72u << 8 | 255);
    EXPECT_EQ(q[8], 80u << 8);
    EXPECT_EQ(q[11], 80u << 8 | 255);
}

TEST_F(Flythrough, ScrollSpeedByLanguageAndTeamHeldToTheTable) {
    struct Case {
        int32_t language;
        uint16_t team;
        int32_t speed;
    } cases[] = {
        {0, 0, 28}, {1, 0, 31}, {2, 3, 32}, {3, 1, 22}, {4, 3, 30},
        // From a card or a replay: held to languages 0..4 and teams 0..3.
        {-7, 0, 28}, {5, 2, 26}, {1000000, 0, 27}, {2, 4, 32}, {0, 65535, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language * 10 + c.team);
        game_options.language = c.language;
        SelectedTeamIndex = c.team;
        flythrough_init();
        EXPECT_EQ(F.scroll_speed, c.speed);
    }
}

TEST_F(Flythrough, LetterboxBandAndDarkTint) {
    struct Case {
        int32_t region, half, base, field;
    } cases[] = {{0, 0, 0, 256}, {0, 1, 256, 256}, {1, 1, 240, 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region * 10 + c.half);
        SetUp();
        kvmode::SetRelease(c.region, 0);
        Start();
        if (((frame_count) & 1) != c.half) kvmode::Frames(1);
        kvmode::Frames(1);
        const kvot::Walk w = LastFrame();
        ASSERT_GE(w.packets.size(), 4u);
        // Drawn first: the band (0, base + 40) to (319, base + 199).
        const std::vector<uint32_t> &band = w.packets.front().words;
        ASSERT_EQ(band.size(), 6u);
        EXPECT_EQ(w.packets.front().entry, 703);
        EXPECT_EQ(band[0], 0xE3000000u | (uint32_t)(c.base + 40) << 10);
        EXPECT_EQ(band[1], 0xE4000000u | (uint32_t)(c.base + 199) << 10 | 319);
        // Entry 0 begins with the whole screen again, and draws the tint
        // (page 0x25 first) over the band.
        const std::vector<kvot::Packet> near = kvot::AtEntry(w, 0, 0);
        ASSERT_GE(near.size(), 3u);
        EXPECT_EQ(near[0].words[0], 0xE3000000u | (uint32_t)c.base << 10);
        EXPECT_EQ(near[0].words[1], 0xE4000000u | (uint32_t)(c.base + c.field - 1) << 10 | 319);
        const size_t last = near.size() - 1;
        EXPECT_EQ(near[last - 1].words, std::vector<uint32_t>{0xE1000225u});
        EXPECT_EQ(near[last].words, (std::vector<uint32_t>{0x620C1818u, 40u << 16, 160u << 16 | 320}));
    }
    // The low band: line 80 of a 256-line half, 96 lines.
    kvot::NewFrame();
    flythrough_draw_env(FLYTHROUGH_ENV_BAND_LOW);
    flythrough_draw_env(9);
    const kvot::Walk w = kvot::ReadTable(*cur_frame, 0);
    ASSERT_EQ(w.packets.size(), 1u);
    EXPECT_EQ(w.packets[0].words[0], 0xE3000000u | 80u << 10);
    EXPECT_EQ(w.packets[0].words[1], 0xE4000000u | 175u << 10 | 319);
}

TEST_F(Flythrough, CameraFliesAlongTheRingBehindItsPathPoint) {
    // The path point stays three segments (300 units) ahead, so the camera
    // moves -300 / 6 quarter units a frame; heading 0 gives yaw 2048, and
    // the yaw rate and roll stay 0.
    Start();
    EXPECT_EQ(view_record.position.yaw, 2048);
    int32_t z = view_record.position.z;
    for (int i = 0; i < 200; ++i) {
        kvmode::Frames(1);
        EXPECT_EQ(view_record.position.z, z - 50);
        z = view_record.position.z;
        EXPECT_EQ(view_record.position.x, 0);
        EXPECT_EQ(view_record.position.yaw, 2048);
        EXPECT_EQ(view_record.position.roll, 0);
        EXPECT_EQ(F.yaw_rate, 0);
        EXPECT_EQ(F.delta_z / 6, -50);
    }
    // 200 frames x 50 quarter units = 2,500 course units: segment 295.
    EXPECT_EQ(F.segment, 295);
    EXPECT_EQ(F.fraction, 0);
    // Car 0 rides at the camera, its pitch 96 below.
    EXPECT_EQ(player_cars[0].x, 0);
    EXPECT_EQ(player_cars[0].z, view_record.position.z / 4);
    EXPECT_EQ(player_cars[0].pitch, view_record.position.pitch - 96);
    EXPECT_EQ(view_record.position.pitch, 0);
    // A yaw rate left over from a bend dies away on the straight.
    F.yaw_rate = 800;
    kvmode::Frames(1);
    EXPECT_EQ(F.yaw_rate, 50);
}

TEST_F(Flythrough, CameraClimbsWithTheRoad) {
    // Each segment ahead is 400 units higher (heights grow downwards) over
    // 100 units, i.e. 400 quarter units: an eighth of a turn up.
    Ring(60, 400);   // heights up to 23,600; the camera starts at segment 20
    Start();
    kvmode::Frames(20);
    EXPECT_NEAR(view_record.position.pitch, -512, 2);
    // The camera's height is the road point's under it - 120.
    const int32_t course_z = view_record.position.z / 4;
    const int32_t road = 400 * course_z / 100;
    EXPECT_NEAR(view_record.position.y, road - 120, 4);
}

TEST_F(Flythrough, ShortMissingAndStrangeCoursesReadNothingOutsideTheRing) {
    // Segment 320 and the path's segments wrap on rings shorter than 320.
    for (int n : {1, 2, 5, 319}) {
        SCOPED_TRACE(n);
        SetUp();
        Ring(n);
        Start();
        EXPECT_EQ(F.segment, 320 % n);
        kvmode::Frames(300);
        EXPECT_EQ(job_state, 7);
        EXPECT_GE(F.segment, 0);
        EXPECT_LT(F.segment, n);
    }
    // No course at all: the camera stays, the rest runs to the movie job.
    SetUp();
    NoCourse();
    Start();
    EXPECT_EQ(view_record.position.z, 0);
    RunTo(1000);
    EXPECT_EQ(view_record.position.z, 0);
    EXPECT_EQ(kvmode::Calls("render_race_course").size() > 0, true);
    kvmode::Press(0, PAD_START);
    EXPECT_EQ(FramesToMovie(100), 1 + 64);   // the press's frame and 64 more
    // A far-off segment ahead (disc data) keeps the square root in range.
    SetUp();
    Ring(400);
    g_ring[319].x = 30000000;
    Start();
    kvmode::Frames(10);
    EXPECT_EQ(job_state, 7);
}

} // namespace
