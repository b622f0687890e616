// The game's frame loop on the real runtime, headless and audio-clocked: the
// start sequence for each release and rate, one frame's calls in order, the
// job words across frames, the replay hook, pacing in fields, the ordering
// tables as DrawOTag reads them, the job table's rows, and the bad input the
// loop refuses (job pairs that name no job, packets past the primitive area).
//
// The runtime and game calls of the loop are recorded through linker wraps
// (kv_wrap in tests/game.cmake): each __wrap_ routine writes one line and
// calls the real routine. Jobs 1.1, 1.2 and 1.3 are wrapped too, so that each
// test gives them its own body.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"
#include "game/game.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/kernel.h"
#include "ot_reader.h"
#include "test_util.h"

namespace {

// Checks the frame loop by turning its calls into lines of text and comparing them with expected
// lists. The wraps pass those lines to Add, which keeps them in g_rec.calls only while g_rec.on is
// set and quiet is zero; the real runtime routines still run behind them. A body that a test puts
// in g_rec.job runs in the middle of a frame, where it can change the job words or build packets.
// The fixture resets the recorder and the loop's globals before each of its tests, and RecordFrame
// then records exactly one frame.
struct Recorder {
    bool on = false;
    int quiet = 0; // inside a recorded routine whose own calls are not wanted
    std::vector<std::string> calls;
    // The answer the wrapped interpolation query gives the loop. The default 0 means off, so a
    // test that wants the interpolation calls sets it before running a frame.
    int32_t interp_answer = 0;
    // Indexed by job state, so slot 0 stays unused. An empty slot makes the job do nothing beyond
    // writing its line.
    std::function<void()> job[4]; // bodies of jobs 1.1 .. 1.3
};
Recorder g_rec;

// The format attribute sits on a separate declaration because GCC does not accept it there on a
// definition. With it, the compiler checks the wraps' arguments against their format strings.
void Add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char *format, ...) {
    if (!g_rec.on || g_rec.quiet) return;
    char line[160];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // A spin of VSync(1) is one line.
    if (!g_rec.calls.empty() && g_rec.calls.back() == line && strcmp(line, "VSync(1)") == 0) return;
    // The line is copied into a string of its own, so the stack buffer can be reused. vsnprintf
    // cuts anything longer than 159 characters.
    g_rec.calls.emplace_back(line);
}

// Names the frame record's parts in recorded lines.
std::string Where(const void *p) {
    // Null needs a name of its own: widescreen_end_frame is given a null second table when that
    // table is off, and a test expects that word in the line.
    if (!p) return "null";
    for (int h = 0; h < 2; ++h) {
        const DrawBuffer &b = draw_buffer[h];
        if (p == &b.draw_env) return "draw_env " + std::to_string(h);
        if (p == &b.disp_env) return "disp_env " + std::to_string(h);
        for (int t = 0; t < 2; ++t) {
            const P_TAG *ot = b.ot[t];
            // The range is half open, so an entry index runs from 0 to OT_ENTRIES - 1. The last
            // entry of table 0 in draw_buffer[1] becomes "ot0[703] of 1".
            if (p >= ot && p < ot + OT_ENTRIES)
                return "ot" + std::to_string(t) + "[" + std::to_string((const P_TAG *)p - ot) + "] of " +
                       std::to_string(h);
        }
    }
    // A pointer outside both frame records still gives a line, so a wrong argument shows up as a
    // text mismatch in the comparison.
    return "elsewhere";
}

} // namespace

extern "C" {
// With the linker's wrap option, __real_X resolves to the routine itself and calls to X go to
// __wrap_X. C linkage carries no parameter types, so these declarations must be kept equal to the
// routines' own by hand.
int32_t __real_SetVideoMode(int32_t);
int32_t __real_ResetCallback(void);
int32_t __real_total_init(void);
void __real_SetDispMask(int32_t);
void __real_Nubo_PgxpSetStoreOutputs(int32_t);
void __real_Nubo_PgxpSetNclipOverride(int32_t);
void __real_Nubo_PgxpSetIntplPrecision(int32_t);
void __real_Nubo_PgxpBeginFrame(void);
P_TAG *__real_ClearOTagR(P_TAG *, int32_t);
int32_t __real_cd_read_update(void);
void __real_sound_frame(void);
int32_t __real_widescreen_begin_frame(void);
int32_t __real_DrawSync(int32_t);
bool __real_Nubo_GpuEndInterpolationFrame(int32_t);
int32_t __real_VSync(int32_t);
DISPENV *__real_PutDispEnv(DISPENV *);
DRAWENV *__real_PutDrawEnv(DRAWENV *);
void __real_Nubo_GpuBeginInterpolationFrame(void);
void __real_Nubo_GpuSetInterpolationRegion(int32_t, int32_t, int32_t, int32_t, int32_t);
void __real_widescreen_end_frame(int32_t, int32_t, int32_t, const P_TAG *, const P_TAG *);
void __real_DrawOTag(const P_TAG *);
void __real_pad_update(void);

// The line is added before the real call, so an outer call comes ahead of anything recorded inside
// it, and the arguments are written down before the routine can change what they point to.
int32_t __wrap_SetVideoMode(int32_t mode) { Add("SetVideoMode(%d)", mode); return __real_SetVideoMode(mode); }
int32_t __wrap_ResetCallback(void) { Add("ResetCallback"); return __real_ResetCallback(); }
int32_t __wrap_total_init(void) {
    Add("total_init");
    // Raised after total_init's own line is recorded and lowered once it returns, so that line
    // appears and the calls made inside do not. This is why the Japanese cases expect no
    // SetVideoMode line.
    ++g_rec.quiet;
    const int32_t result = __real_total_init();
    --g_rec.quiet;
    return result;
}
void __wrap_SetDispMask(int32_t on) { Add("SetDispMask(%d)", on); __real_SetDispMask(on); }
void __wrap_Nubo_PgxpSetStoreOutputs(int32_t on) { Add("PgxpSetStoreOutputs(%d)", on); __real_Nubo_PgxpSetStoreOutputs(on); }
void __wrap_Nubo_PgxpSetNclipOverride(int32_t on) { Add("PgxpSetNclipOverride(%d)", on); __real_Nubo_PgxpSetNclipOverride(on); }
void __wrap_Nubo_PgxpSetIntplPrecision(int32_t on) { Add("PgxpSetIntplPrecision(%d)", on); __real_Nubo_PgxpSetIntplPrecision(on); }
void __wrap_Nubo_PgxpBeginFrame(void) { Add("PgxpBeginFrame"); __real_Nubo_PgxpBeginFrame(); }
P_TAG *__wrap_ClearOTagR(P_TAG *table, int32_t n) {
    Add("ClearOTagR(%s, %d)", Where(table).c_str(), n);
    return __real_ClearOTagR(table, n);
}
int32_t __wrap_cd_read_update(void) { Add("cd_read_update"); return __real_cd_read_update(); }
void __wrap_sound_frame(void) { Add("sound_frame"); __real_sound_frame(); }
int32_t __wrap_widescreen_begin_frame(void) { Add("widescreen_begin_frame"); return __real_widescreen_begin_frame(); }
// Neither records a line nor asks the real routine, so whether interpolation is on depends on the
// test alone and not on the machine's settings.
int32_t __wrap_Nubo_GpuGetFrameInterpolation(void) { return g_rec.interp_answer; }
int32_t __wrap_DrawSync(int32_t mode) { Add("DrawSync(%d)", mode); return __real_DrawSync(mode); }
bool __wrap_Nubo_GpuEndInterpolationFrame(int32_t row) { Add("EndInterpolationFrame(%d)", row); return __real_Nubo_GpuEndInterpolationFrame(row); }
int32_t __wrap_VSync(int32_t mode) {
    // Negative modes go through unrecorded: in the PlayStation library VSync(-1) reads the field
    // count without waiting, so it is no part of the pacing these lists describe.
    if (mode >= 0) Add("VSync(%d)", mode);
    return __real_VSync(mode);
}
DISPENV *__wrap_PutDispEnv(DISPENV *env) { Add("PutDispEnv(%s)", Where(env).c_str()); return __real_PutDispEnv(env); }
DRAWENV *__wrap_PutDrawEnv(DRAWENV *env) { Add("PutDrawEnv(%s)", Where(env).c_str()); return __real_PutDrawEnv(env); }
void __wrap_Nubo_GpuBeginInterpolationFrame(void) { Add("BeginInterpolationFrame"); __real_Nubo_GpuBeginInterpolationFrame(); }
void __wrap_Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t w, int32_t h) {
    Add("SetInterpolationRegion(%d, %d, %d, %d, %d)", x, previous_y, current_y, w, h);
    __real_Nubo_GpuSetInterpolationRegion(x, previous_y, current_y, w, h);
}
void __wrap_widescreen_end_frame(int32_t row, int32_t w, int32_t h, const P_TAG *first, const P_TAG *second) {
    Add("widescreen_end_frame(%d, %d, %d, %s, %s)", row, w, h, Where(first).c_str(), Where(second).c_str());
    __real_widescreen_end_frame(row, w, h, first, second);
}
void __wrap_DrawOTag(const P_TAG *table) { Add("DrawOTag(%s)", Where(table).c_str()); __real_DrawOTag(table); }
void __wrap_pad_update(void) { Add("pad_update"); __real_pad_update(); }

// Replaces the job altogether, as the real title is not called. The line carries frame_half as the
// job sees it, and whatever the body records follows that line.
void __wrap_title(void) {
    Add("job 1.1 (half %u)", frame_half);
    if (g_rec.job[1]) g_rec.job[1]();
}
void __wrap_title_wait(void) {
    Add("job 1.2 (half %u)", frame_half);
    if (g_rec.job[2]) g_rec.job[2]();
}
void __wrap_main_menu(void) {
    Add("job 1.3 (half %u)", frame_half);
    if (g_rec.job[3]) g_rec.job[3]();
}
}

namespace {

// The screen set-up's part: both halves draw 320 x 256 into their own half of
// VRAM and show the other one.
void SetUpScreens() {
    for (int h = 0; h < 2; ++h) {
        // Half 0 draws at rows 0 to 255 while rows 256 to 511 are shown, and half 1 the other way
        // round. The rows 0 and 256 in the expected interpolation and widescreen lines come from
        // these environments.
        SetDefDrawEnv(&draw_buffer[h].draw_env, 0, h * 256, 320, 256);
        SetDefDispEnv(&draw_buffer[h].disp_env, 0, (h ^ 1) * 256, 320, 256);
    }
}

struct FrameLoopTest : ::testing::Test {
    void SetUp() override {
        // Must come before StartAtTitle: it switches recording off and drops job bodies left by
        // the previous test, some of which hold references to that test's local variables.
        g_rec = Recorder{};
        job_hook = nullptr;
        second_ot_on = 0;
        prim_hud_reserved = 0;
        kvgame::SetRelease(0, 0);
        kvgame::StartAtTitle();
        interp_epoch = 0;
        // A pair that no job has, so the first frame counts as a change of job and takes
        // interp_epoch from 0 to 1.
        interp_last_mode = interp_last_state = -1;
        // Comes after StartAtTitle, so that the environments hold these values whatever the start
        // sequence leaves in them. The pacing test keeps the same order.
        SetUpScreens();
    }
    void TearDown() override {
        g_rec.on = false;
        // The hook tables belong to single tests, so the pointer is cleared here and does not
        // reach the next one.
        job_hook = nullptr;
    }
    // Runs one frame and returns its recorded calls.
    std::vector<std::string> RecordFrame() {
        g_rec.calls.clear();
        g_rec.on = true;
        kvgame::Frames(1);
        g_rec.on = false;
        // Returns a copy. g_rec.calls keeps the same lines until the next recording, and some
        // tests read them there.
        return g_rec.calls;
    }
};

// Comparing one string with a line per call lets gtest print a line-by-line difference, which
// shows a missing or swapped call at once.
std::string Joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
}

// ---- start sequence ------------------------------------------------------------

TEST_F(FrameLoopTest, StartSequenceForEveryReleaseAndRate) {
    struct Case {
        int32_t region, hz60;
        const char *video_mode; // the line of main_loop's SetVideoMode, or null
    } cases[] = {
        {0, 0, "SetVideoMode(1)"},
        {0, 1, "SetVideoMode(0)"},
        {1, 0, nullptr}, // the Japanese release sets its mode inside total_init
        {1, 1, nullptr},
    };
    for (const Case &c : cases) {
        const std::string what = "region " + std::to_string(c.region) + " at " + (c.hz60 ? "60" : "50") + " Hz";
        kvgame::SetRelease(c.region, c.hz60);
        // These six words get values the start must not leave behind, such as 384 where 128 is
        // expected. Without them the checks below could pass on values that were already right.
        vsync_target = 384;
        job_mode = 2;
        job_state = 7;
        job_arg = 9;
        frame_count = 41;
        ModeFrame = 12;
        g_rec.calls.clear();
        g_rec.on = true;
        kvgame::StartAtTitle();
        g_rec.on = false;
        std::vector<std::string> want;
        if (c.video_mode) want.push_back(c.video_mode);
        for (const char *line : {"ResetCallback", "total_init", "SetDispMask(0)", "PgxpSetStoreOutputs(1)",
                                 "PgxpSetNclipOverride(1)", "PgxpSetIntplPrecision(1)"})
            want.push_back(line);
        EXPECT_EQ(Joined(g_rec.calls), Joined(want)) << what;
        EXPECT_EQ(vsync_target, 128) << what;
        EXPECT_EQ(job_mode, 1) << what;
        EXPECT_EQ(job_state, 1) << what;
        EXPECT_EQ(job_arg, 0) << what;
        EXPECT_EQ(frame_count, 0) << what;
        EXPECT_EQ(ModeFrame, 0) << what;
        // The library's video mode is 1 for PAL and 0 for NTSC, so 50 Hz expects 1 and 60 Hz
        // expects 0. Only region 0 is checked.
        if (c.region == 0) EXPECT_EQ(GetVideoMode(), c.hz60 ? 0 : 1) << what;
    }
}

// ---- one frame -------------------------------------------------------------------

TEST_F(FrameLoopTest, OneFrameCallsInOrderWithInterpolationAndBothTables) {
    g_rec.interp_answer = 1;
    second_ot_on = 1;
    // A lambda without captures converts to the plain function pointer the table holds. It can
    // still compare its argument with hooks because hooks is static and needs no capture.
    static const ReplayGameHooks hooks = {[](const ReplayGameHooks *table, uint16_t state) {
                                              Add("hook(%s, %u)", table == &hooks ? "table" : "?", state);
                                          },
                                          nullptr, nullptr};
    job_hook = &hooks;
    // The order is the point of this list: the hook runs before the job, DrawSync before the
    // environments change, and the pads are read last. ClearOTagR links a table backwards, so
    // clearing names entry 0 while drawing starts at entry 703.
    const std::vector<std::string> want = {
        "PgxpBeginFrame",
        "ClearOTagR(ot0[0] of 0, 704)",
        "ClearOTagR(ot1[0] of 0, 704)",
        "cd_read_update",
        "sound_frame",
        "widescreen_begin_frame",
        "hook(table, 1)",
        "job 1.1 (half 0)",
        "DrawSync(0)",
        "EndInterpolationFrame(256)", // the other half's row: the picture just finished
        "VSync(1)",
        "VSync(0)",
        "PutDispEnv(disp_env 0)",
        "PutDrawEnv(draw_env 0)",
        "BeginInterpolationFrame",
        "SetInterpolationRegion(0, 256, 0, 320, 256)",
        "widescreen_end_frame(0, 320, 256, ot0[703] of 0, ot1[703] of 0)",
        "DrawOTag(ot0[703] of 0)",
        "DrawOTag(ot1[703] of 0)",
        "pad_update",
    };
    EXPECT_EQ(Joined(RecordFrame()), Joined(want));
    EXPECT_EQ(interp_enabled, 1u);
    EXPECT_EQ(frame_count, 1);

    // The second frame builds the other half.
    const std::vector<std::string> second = RecordFrame();
    // Stops the test before the fixed indices below, of which 16 is the highest, could read past
    // the end of a short list.
    ASSERT_GE(second.size(), 19u);
    EXPECT_EQ(second[1], "ClearOTagR(ot0[0] of 1, 704)");
    EXPECT_EQ(second[9], "EndInterpolationFrame(0)");
    EXPECT_EQ(second[15], "SetInterpolationRegion(0, 0, 256, 320, 256)");
    EXPECT_EQ(second[16], "widescreen_end_frame(256, 320, 256, ot0[703] of 1, ot1[703] of 1)");
}

TEST_F(FrameLoopTest, WithoutInterpolationAndSecondTableOnlyTableZeroIsDrawn) {
    // With interpolation off, EndInterpolationFrame and SetInterpolationRegion drop out while
    // BeginInterpolationFrame stays. With the second table off, widescreen_end_frame gets null for
    // it and one DrawOTag call is gone.
    const std::vector<std::string> want = {
        "PgxpBeginFrame",
        "ClearOTagR(ot0[0] of 0, 704)",
        "ClearOTagR(ot1[0] of 0, 704)", // cleared every frame, never drawn
        "cd_read_update",
        "sound_frame",
        "widescreen_begin_frame",
        "job 1.1 (half 0)",
        "DrawSync(0)",
        "VSync(1)",
        "VSync(0)",
        "PutDispEnv(disp_env 0)",
        "PutDrawEnv(draw_env 0)",
        "BeginInterpolationFrame",
        "widescreen_end_frame(0, 320, 256, ot0[703] of 0, null)",
        "DrawOTag(ot0[703] of 0)",
        "pad_update",
    };
    EXPECT_EQ(Joined(RecordFrame()), Joined(want));
    EXPECT_EQ(interp_enabled, 0u);
}

// ---- the job words across frames ---------------------------------------------------

TEST_F(FrameLoopTest, FirstFrameRaisesTheEpochAndRunsTitle) {
    RecordFrame();
    EXPECT_EQ(interp_epoch, 1u);
    EXPECT_EQ(interp_last_mode, 1u);
    EXPECT_EQ(interp_last_state, 1u);
    // Without a hook six calls come before the job, so its line is at index 6. A hook that records
    // a line moves it to 7.
    EXPECT_EQ(g_rec.calls[6], "job 1.1 (half 0)");
    RecordFrame();
    EXPECT_EQ(interp_epoch, 1u) << "the same job again";
}

TEST_F(FrameLoopTest, AJobThatChangesThePairFinishesItsFrameAndTheNewJobRunsNext) {
    // The body writes the new pair while job 1.1 is already running; job_mode stays 1, so the next
    // frame's job is 1.3.
    g_rec.job[1] = [] {
        job_state = 3;
        job_arg = 0;
    };
    std::vector<std::string> first = RecordFrame();
    // Still 1 although job_state is already 3: the loop compares the pair before it runs the job,
    // so the change counts only in the next frame, which takes the epoch to 2.
    EXPECT_EQ(interp_epoch, 1u);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[6], "job 1.1 (half 0)");
    EXPECT_EQ(first.back(), "pad_update") << "the frame runs to its end";
    EXPECT_EQ(std::count(first.begin(), first.end(), "DrawOTag(ot0[703] of 0)"), 1);

    std::vector<std::string> second = RecordFrame();
    EXPECT_EQ(second[6], "job 1.3 (half 1)");
    EXPECT_EQ(interp_epoch, 2u) << "the new pair starts a new epoch";
}

TEST_F(FrameLoopTest, AHookThatSwitchesTheJobTakesEffectInTheSameFrame) {
    static const ReplayGameHooks hooks = {[](const ReplayGameHooks *, uint16_t) {
                                              job_mode = 1;
                                              job_state = 3;
                                              job_arg = 0;
                                          },
                                          nullptr, nullptr};
    job_hook = &hooks;
    std::vector<std::string> calls = RecordFrame();
    // The hook body records nothing, so the job is again at index 6. Job 1.3 appears in half 0,
    // the very first frame, so the loop looks the job up after the hook has returned.
    EXPECT_EQ(calls[6], "job 1.3 (half 0)");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "job 1.1 (half 0)"), 0);
}

TEST_F(FrameLoopTest, FrameHalfAlternatesWhateverTheJob) {
    // Jobs 1.1 -> 1.2 -> 1.3 -> 1.1 ... each frame a change.
    g_rec.job[1] = [] { job_state = 2; };
    // Three jobs against two halves: over six frames each job runs once in each half. A cycle of
    // two jobs would tie each job to one half and prove less.
    g_rec.job[2] = [] { job_state = 3; };
    g_rec.job[3] = [] { job_state = 1; };
    // Recording is switched by hand because RecordFrame clears the list at each call, and the
    // lines of all six frames are needed together.
    g_rec.on = true;
    kvgame::Frames(6);
    g_rec.on = false;
    std::vector<std::string> jobs;
    for (const std::string &l : g_rec.calls)
        if (l.rfind("job ", 0) == 0) jobs.push_back(l);
    const std::vector<std::string> want = {"job 1.1 (half 0)", "job 1.2 (half 1)", "job 1.3 (half 0)",
                                           "job 1.1 (half 1)", "job 1.2 (half 0)", "job 1.3 (half 1)"};
    EXPECT_EQ(Joined(jobs), Joined(want));
    EXPECT_EQ(interp_epoch, 6u);
}

// ---- pacing ----------------------------------------------------------------------------

TEST_F(FrameLoopTest, PacingTakesOneFieldPerQuickFrameInMenusAndTwoInRaces) {
    for (int32_t hz60 : {0, 1}) {
        kvgame::SetRelease(0, hz60);
        kvgame::StartAtTitle();
        SetUpScreens();
        for (int32_t target : {128, 384}) {
            vsync_target = target;
            // These frames stay outside the count, so that waiting left over from the start or
            // from the previous target does not blur the ten measured ones.
            kvgame::Frames(2); // settle on the cadence
            const int32_t before = kvgame::Fields();
            kvgame::Frames(10);
            // The count is in fields, so the same numbers hold at both rates: ten frames at target
            // 384 take 20 fields, which is 0.4 seconds at 50 Hz and a third of a second at 60 Hz.
            EXPECT_EQ(kvgame::Fields() - before, target == 128 ? 10 : 20)
                << "target " << target << " at " << (hz60 ? 60 : 50) << " Hz";
        }
    }
}

// ---- the ordering tables ---------------------------------------------------------------

TEST_F(FrameLoopTest, FreshTablesHold704EmptyEntries) {
    kvgame::Frames(1);
    for (int t = 0; t < 2; ++t) {
        // The first frame after the start builds half 0, hence draw_buffer[0]. Table 1 is read too
        // although it is off, as it is cleared in every frame.
        const kvot::Walk walk = kvot::ReadTable(draw_buffer[0], t);
        EXPECT_EQ(walk.error, "");
        EXPECT_TRUE(walk.ended);
        EXPECT_EQ(walk.entries, 704) << "table " << t;
        EXPECT_TRUE(walk.packets.empty()) << "table " << t;
    }
}

TEST_F(FrameLoopTest, PacketsAppearAtTheirEntryAndTheOneLinkedLastComesFirst) {
    g_rec.job[1] = [] {
        // Entry 5 is used twice, with other entries linked in between, so the test sees both the
        // order of entries and the order inside one entry.
        struct Link {
            int entry;
            uint8_t red;
        } links[] = {{5, 1}, {700, 2}, {5, 3}, {0, 4}};
        for (const Link &l : links) {
            TILE *t = (TILE *)prim_alloc(sizeof(TILE));
            ASSERT_NE(t, nullptr);
            SetTile(t);
            setRGB0(t, l.red, 0, 0);
            setXYWH(t, 10, 20, 30, 40);
            // AddPrim puts the packet directly behind its entry, ahead of those linked there
            // earlier. Red 3 is therefore drawn before red 1, although it was linked later.
            AddPrim(&cur_ot[l.entry], t);
        }
    };
    kvgame::Frames(1);
    const kvot::Walk walk = kvot::ReadTable(draw_buffer[0], 0);
    EXPECT_EQ(walk.error, "");
    EXPECT_EQ(walk.entries, 704);
    ASSERT_EQ(walk.packets.size(), 4u);
    // Drawing order: entry 700 first, then entry 5 (last linked first), entry 0 last.
    const int entries[] = {700, 5, 5, 0};
    const uint32_t reds[] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i) {
        const kvot::Packet &p = walk.packets[i];
        EXPECT_EQ(p.table, 0);
        EXPECT_EQ(p.entry, entries[i]) << i;
        ASSERT_EQ(p.length, 3u) << i;
        // The top byte 0x60 is the tile's command code and the red level is in the lowest byte, so
        // the first packet drawn, red 2, reads 0x60000002. In the two words after it the vertical
        // value is in the upper half.
        EXPECT_EQ(p.words[0], 0x60000000u | reds[i]) << i;
        EXPECT_EQ(p.words[1], (20u << 16) | 10u) << i;
        EXPECT_EQ(p.words[2], (40u << 16) | 30u) << i;
    }
    EXPECT_EQ(kvot::AtEntry(walk, 0, 5).size(), 2u);
    EXPECT_TRUE(kvot::ReadTable(draw_buffer[0], 1).packets.empty());
}

// ---- the harness ------------------------------------------------------------------------

TEST(GameHarness, SeedsTheGamesRandomNumbers) {
    // x = x * 1103515245 + 12345, bits 16 to 30 of each new state: from seed 1
    // the states are 1103527590, 2524885223, 662824084.
    kvgame::SeedRandom(1);
    EXPECT_EQ(psx_rand(), 16838);
    // Here the cut to 15 bits matters: 2524885223 / 65536 is 38526, and taking off bit 15 (32768)
    // leaves 5758.
    EXPECT_EQ(psx_rand(), 5758);
    EXPECT_EQ(psx_rand(), 10113);
    kvgame::SeedRandom(1);
    EXPECT_EQ(psx_rand(), 16838) << "the same seed, the same numbers";
}

// ---- the job table ----------------------------------------------------------------------

TEST(JobTable, RowsAndGaps) {
    struct Row {
        uint32_t mode, state;
        JobFn job; // null: no job there
    } rows[] = {
        {0, 0, nullptr},           {0, 1, opening_init},       {0, 6, picture_screen_run},
        {0, 7, nullptr},           {1, 1, title},              {1, 4, main_menu_loop},
        {1, 18, grand_prix_update_info}, {1, 19, nullptr},     {1, 20, nullptr},
        {1, 21, job_replay_start}, {1, 32, empty_job},         {1, 35, transition_hub},
        {1, 36, update_loading},   {1, 41, link_session_exchange}, {1, 45, link_end_screen},
        {1, 54, time_attack_update_result}, {1, 70, garage_update_emblem}, {1, 83, extra_trial_update_result},
        {1, 84, nullptr},          {1, 87, nullptr},           {1, 88, nullptr}, // past the table
        {2, 3, movie_job_start},   {2, 7, flythrough_update},  {2, 9, attract_demo_run},
        {2, 10, nullptr},          {2, 12, nullptr},           {3, 2, SaveBack},
        {3, 5, garage_update_canvas}, {3, 6, nullptr},         {3, 8, nullptr},
        {4, 0, nullptr},           {4, 1, nullptr},            {5, 1, nullptr},
        {0xFFFF, 1, nullptr},
    };
    for (const Row &r : rows) EXPECT_EQ(job_lookup(r.mode, r.state), r.job) << r.mode << "." << r.state;
    // The sizes separate two kinds of missing job: 1.87 is a null slot inside the table, while
    // 1.88 is the first state past its end. The lookup answers null for both.
    EXPECT_EQ(job_table_size[0], 8);
    EXPECT_EQ(job_table_size[1], 88);
    EXPECT_EQ(job_table_size[2], 12);
    EXPECT_EQ(job_table_size[3], 8);
    for (int m = 0; m < JOB_MODES; ++m) EXPECT_EQ(job_table[m][0], nullptr) << m;
}

// ---- bad input -------------------------------------------------------------------------------

TEST_F(FrameLoopTest, AHookPairThatNamesNoJobFallsBackToThePairBeforeTheHook) {
    struct Case {
        uint16_t mode, state;
        const char *what;
    } cases[] = {
        {5, 1, "a mode above 4"},    {0xFFFF, 1, "mode 65535"},  {1, 88, "a state past the table"},
        {0, 8, "state 8 of mode 0"}, {2, 0xFFFF, "state 65535"}, {1, 19, "a null slot"},
        {0, 0, "slot 0"},            {4, 0, "the empty mode"},   {3, 6, "a null slot of mode 3"},
    };
    // Static because the hook lambda has no captures; the loop below copies each case here for the
    // hook to read.
    static Case current;
    static const ReplayGameHooks hooks = {[](const ReplayGameHooks *, uint16_t) {
                                              job_mode = current.mode;
                                              job_state = current.state;
                                              job_arg = 77;
                                          },
                                          nullptr, nullptr};
    job_hook = &hooks;
    for (const Case &c : cases) {
        current = c;
        // Set again for each case, with values that differ from the hook's. A refusal that
        // restored only part of the change would show, for example as job_arg 77 instead of 5.
        job_mode = 1;
        job_state = 2;
        job_arg = 5;
        kvtest::LogCapture log;
        std::vector<std::string> calls = RecordFrame();
        const std::string warning =
            "the replay hook asked for job " + std::to_string(c.mode) + "." + std::to_string(c.state);
        EXPECT_EQ(log.Count(warning), 1) << c.what;
        // frame_half is read after the frame here, which relies on the loop leaving it at the
        // value the job saw until the next frame begins.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "job 1.2 (half " + std::to_string(frame_half) + ")"), 1)
            << c.what;
        EXPECT_EQ(job_mode, 1) << c.what;
        EXPECT_EQ(job_state, 2) << c.what;
        EXPECT_EQ(job_arg, 5) << c.what << ": the hook's whole change is refused";
        EXPECT_EQ(calls.back(), "pad_update") << c.what;
    }
}

TEST_F(FrameLoopTest, AGamePairThatNamesNoJobEndsTheProgramNamingIt) {
    // The threadsafe style starts the test program anew for each death test. The fast style only
    // forks, and a forked child has none of the parent's other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        uint16_t mode, state;
        const char *message;
    } cases[] = {
        {5, 1, "The game switched to job 5.1, which does not exist."},
        {1, 88, "The game switched to job 1.88, which does not exist."},
        {1, 20, "The game switched to job 1.20, which does not exist."},
    };
    for (const Case &c : cases) {
        // The block runs in the child process, so the bad pair never reaches this process and the
        // next case starts from the fixture's state. The message is matched as a regular
        // expression against the child's error output.
        EXPECT_EXIT(
            {
                job_mode = c.mode;
                job_state = c.state;
                kvgame::Frames(1);
            },
            ::testing::ExitedWithCode(1), std::string("korvane-pc: ") + c.message);
    }
}

TEST_F(FrameLoopTest, PacketsThatDoNotFitAreRefusedWithOneWarningAFrame) {
    // The limit is PRIM_AREA_BYTES, or HUD_BLOCK_OFFSET when the block is reserved, and requests
    // are rounded up to 8 bytes. With 32 bytes left, 32 fits but 33 becomes 40 and is refused.
    // With 16 left before the HUD block, 24 would end 8 bytes inside it.
    struct Case {
        uint32_t hud;           // HUD block reserved
        size_t used;            // bytes taken before the request
        size_t request;
        bool fits;
        const char *what;
    } cases[] = {
        {0, 0, PRIM_AREA_BYTES, true, "the whole area"},
        {0, 0, PRIM_AREA_BYTES + 1, false, "one byte more than the area"},
        {0, PRIM_AREA_BYTES - 32, 32, true, "the last 32 bytes"},
        {0, PRIM_AREA_BYTES - 32, 33, false, "33 bytes round up to 40"},
        {0, PRIM_AREA_BYTES, 1, false, "a full area"},
        {0, 0, SIZE_MAX, false, "a size that wraps"},
        {1, 0, HUD_BLOCK_OFFSET, true, "up to the HUD block"},
        {1, HUD_BLOCK_OFFSET - 16, 24, false, "into the HUD block"},
        {1, HUD_BLOCK_OFFSET, 8, false, "at the HUD block"},
        {0, HUD_BLOCK_OFFSET, 384, true, "the HUD block's room when it is not shown"},
    };
    for (const Case &c : cases) {
        // Holds a reference to this round's case, which is sound because the frame that calls it
        // runs before the round ends.
        g_rec.job[1] = [&c] {
            prim_hud_reserved = c.hud;
            uint8_t *const area = cur_frame->prim_area;
            uint8_t *const hud = area + HUD_BLOCK_OFFSET;
            if (c.hud) memset(hud, 0x5A, HUD_BLOCK_BYTES);
            // Moving the cursor by hand stands for earlier packets, so a nearly full area needs no
            // real allocations.
            prim_cursor = area + c.used;
            uint8_t *room = (uint8_t *)prim_alloc(c.request);
            EXPECT_EQ(room != nullptr, c.fits) << c.what;
            if (room) {
                EXPECT_EQ(room, area + c.used) << c.what;
                EXPECT_LE(prim_cursor, area + (c.hud ? HUD_BLOCK_OFFSET : PRIM_AREA_BYTES)) << c.what;
                // Fills the whole requested room. If that room reached into a reserved HUD block,
                // the 0x5A check below would find the changed bytes.
                memset(room, 0xAB, c.request);
            } else {
                EXPECT_EQ(prim_cursor, area + c.used) << c.what << ": the cursor stays";
                // A refusal must not use up the room that is left: 8 bytes still fit when 32
                // remain, but not in a full area. In the full cases this is a second refusal in
                // the same frame, and the count below still expects one warning.
                EXPECT_EQ(prim_alloc(8) != nullptr, c.used + 8 <= (c.hud ? (size_t)HUD_BLOCK_OFFSET : (size_t)PRIM_AREA_BYTES))
                    << c.what;
            }
            if (c.hud)
                for (int i = 0; i < HUD_BLOCK_BYTES; ++i) ASSERT_EQ(hud[i], 0x5A) << c.what << ": HUD block byte " << i;
        };
        // Created anew in each round, so the count covers this round's frame only.
        kvtest::LogCapture log;
        kvgame::Frames(1);
        EXPECT_EQ(log.Count("does not fit in the primitive area"), c.fits ? 0 : 1) << c.what;
        prim_hud_reserved = 0;
    }
    // Refusals in two frames: one warning each.
    g_rec.job[1] = [] {
        // Only 8 bytes remain, so both requests fail in each of the two frames. Four refusals with
        // two warnings show that the limit is per frame and starts afresh in the next.
        prim_cursor = cur_frame->prim_area + PRIM_AREA_BYTES - 8;
        EXPECT_EQ(prim_alloc(16), nullptr);
        EXPECT_EQ(prim_alloc(1024), nullptr);
    };
    kvtest::LogCapture log;
    kvgame::Frames(2);
    EXPECT_EQ(log.Count("does not fit in the primitive area"), 2);
}

TEST_F(FrameLoopTest, ACursorOutsideTheAreaGivesNoRoom) {
    g_rec.job[1] = [] {
        // The stray cursors are made from addresses: pointer arithmetic past
        // the area's ends is itself undefined.
        const uintptr_t area = (uintptr_t)cur_frame->prim_area;
        // One cursor below the area, one past its end, and one at the start of the other half's
        // area. The last is a valid address, so only a check against the current frame's own area
        // refuses it.
        for (uint8_t *cursor : {(uint8_t *)(area - 8), (uint8_t *)(area + PRIM_AREA_BYTES + 8),
                                draw_buffer[frame_half ^ 1].prim_area}) {
            prim_cursor = cursor;
            EXPECT_EQ(prim_alloc(8), nullptr);
            EXPECT_EQ(prim_cursor, cursor);
        }
        // Puts the cursor back inside the area before the rest of the frame runs.
        prim_cursor = cur_frame->prim_area;
    };
    kvgame::Frames(1);
}

} // namespace
