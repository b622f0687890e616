// Pacing of the fields against an injected clock: the counter and line
// formulas, the vertical-sync choice, the frame limiter and its margin,
// deferred presents, pause, speed and the audio-clocked counting.
#include <gtest/gtest.h>

#include <math.h>

#include "platform/presentation.h"

namespace {

// Fields per second: one field lasts about 16.7176 ms at kNtsc and 20.1018 ms at kPal. Neither
// rate is whole, so the tests expect floored counts, such as 59 after one second.
constexpr double kNtsc = 59.81733341206013;
constexpr double kPal = 49.746817156684905;

// The fakes keep their state in globals because PacingClock is filled with plain functions that
// carry no context. SetUp gives all five a fresh value for each fixture test.
uint64_t g_now_ns;
uint64_t g_slept_ns;
uint32_t g_sleeps;
uint64_t g_oversleep_ns;  // added to every sleep (a late wake-up)
uint32_t g_presents;

uint64_t FakeNow(void) {
    // Every read moves the clock a little, as a real one would (so spins end).
    return g_now_ns += 1000;
}
// g_slept_ns records only what was asked for, while the clock also moves by the oversleep. A test
// can thus check the request and the late wake-up separately.
void FakeSleep(uint64_t ns) {
    g_sleeps++;
    g_slept_ns += ns;
    g_now_ns += ns + g_oversleep_ns;
}
// Stands in for the presenter: counts the call and reports the present as done, with no window or
// renderer behind it.
void CountingPresent(void) {
    g_presents++;
    PacingSetPresentDone(true);
}

struct PacingTest : ::testing::Test {
    void SetUp() override {
        g_now_ns = 1000000000ull;  // one second into the run
        g_slept_ns = 0;
        g_sleeps = 0;
        g_oversleep_ns = 0;
        g_presents = 0;
        // Static, so the pointer handed to PacingSetClock stays valid after SetUp returns.
        static const PacingClock clock = {FakeNow, FakeSleep};
        PacingSetClock(&clock);
        PacingSetPresenter(CountingPresent);
        // One test ends with deferral set to "0" and TearDown does not touch that setting, so it
        // goes back to the unset default here.
        PacingConfigureDeferred(nullptr);
        // The reset runs with the fake clock already installed, so any time it reads is fake time.
        // Rate and mode are set after it. SetUp sets no speed, so the tests that follow one ending
        // at speed 2 rely on a reset for speed 1.
        PacingReset();
        PacingSetFieldRate(kNtsc);
        ASSERT_EQ(Nubo_VideoSetPacingMode(2), 0);
    }
    void TearDown() override {
        PacingSetClock(nullptr);
        PacingSetPresenter(nullptr);
        PacingReset();
    }
    // Returns a snapshot. A later VSync does not change it, so tests call this again after each
    // step they check.
    static PacingView View() {
        PacingView v;
        PacingGetView(&v);
        return v;
    }
    // Moves the fake clock to the given count of NTSC fields from the start at speed 1.
    static void AtField(int64_t field) {
        // Rounding up and adding 10 ns puts the clock just inside the field. Exactly on the
        // boundary, floating-point rounding could floor the count to field - 1.
        g_now_ns = (uint64_t)ceil((double)field * 1e9 / kNtsc) + 10;
    }
};

TEST(PacingFormulas, WallFieldAndLines) {
    // The speed multiplies before the floor: one second at speed 2 is 119.63 fields, so 119, where
    // doubling the floored 59 would give 118.
    EXPECT_EQ(PacingWallField(0, kNtsc, 1), 0);
    EXPECT_EQ(PacingWallField(1000000000ull, kNtsc, 1), 59);
    EXPECT_EQ(PacingWallField(1000000000ull, kNtsc, 2), 119);
    EXPECT_EQ(PacingWallField(1000000000ull, kPal, 1), 49);
    // 72 minutes of nanoseconds: no wrap where 32-bit microseconds would (71.6 minutes).
    const uint64_t ns72 = 72ull * 60 * 1000000000ull;
    // 4320 s times the rate is 258410.88, so the count is 258410. The next check shows the count
    // still rising there, which a wrapped clock would break.
    EXPECT_EQ(PacingWallField(ns72, kNtsc, 1), (int64_t)floor(72.0 * 60 * kNtsc));
    EXPECT_GT(PacingWallField(ns72, kNtsc, 1), PacingWallField(ns72 - 1000000000ull, kNtsc, 1));

    // Times are in microseconds and a line lasts 64 of them at speed 1: 16718 / 64 = 261.2 gives
    // 261, and speed 2 gives 522. The count keeps 16 bits, so 65536 lines read as 0 and 65537 as
    // 1.
    struct Case {
        uint64_t now, last;
        uint32_t speed;
        int32_t lines;
    } cases[] = {
        {1000, 1000, 1, 0},
        {1063, 1000, 1, 0},
        {1064, 1000, 1, 1},
        {1000 + 16718, 1000, 1, 261},
        {1000 + 16718, 1000, 2, 522},
        {1000 + 64 * 65536, 1000, 1, 0},         // 16 bits
        {1000 + 64 * 65537, 1000, 1, 1},
        {999, 1000, 1, 0},                        // a clock behind the blank counts nothing
        {5000000000ull + 640, 5000000000ull, 1, 10},  // far past 2^32 us
    };
    for (const Case &c : cases)
        EXPECT_EQ(PacingLines(c.now, c.last, c.speed), c.lines) << c.now - c.last << " us at speed " << c.speed;
}

// The 5 % tolerance is tested first: 62.5 Hz is 16.0 ms against 16.72 ms and still counts as a
// match. Outside it, a faster monitor gets synced presents and a slower one gets the limiter.
TEST(PacingFormulas, VsyncChoiceAndSkipping) {
    struct Case {
        double monitor, target;
        PacingVsyncChoice choice;
    } cases[] = {
        {60.0, kNtsc, PACING_DRIVER_VSYNC},     // 16.67 ms vs 16.72 ms: within 5 %
        {59.94, kNtsc, PACING_DRIVER_VSYNC},
        {144.0, kNtsc, PACING_SYNCED_PRESENTS}, // faster than 1.05 x target
        {120.0, kNtsc, PACING_SYNCED_PRESENTS},
        {50.0, kNtsc, PACING_LIMITER},          // slower monitor
        {50.0, kPal, PACING_DRIVER_VSYNC},
        {60.0, kPal, PACING_SYNCED_PRESENTS},
        {62.5, kNtsc, PACING_DRIVER_VSYNC},     // 4.3 % off
        {63.5, kNtsc, PACING_SYNCED_PRESENTS},  // 5.8 % off and faster
    };
    for (const Case &c : cases)
        EXPECT_EQ(PacingChooseVsync(c.monitor, c.target), c.choice) << c.monitor << " Hz for " << c.target;

    // A field at speed 2 lasts about 8.36 ms, so the skip threshold of 0.75 fields is about 6.27
    // ms. The two checks sit on either side of it, at 6.19 and 6.35 ms.
    const double period = 1e9 / (2 * kNtsc);
    EXPECT_TRUE(PacingSkipPresent(2, true, (uint64_t)(0.74 * period), period));
    EXPECT_FALSE(PacingSkipPresent(2, true, (uint64_t)(0.76 * period), period));
    EXPECT_FALSE(PacingSkipPresent(2, false, 0, period)) << "without vertical sync nothing is skipped";
    EXPECT_FALSE(PacingSkipPresent(1, true, 0, period)) << "speed 1 never skips";
}

TEST(PacingFormulas, LimiterTargetAndMargin) {
    const double period = 1e9 / kNtsc;
    // The target is the next multiple of the period after now, never now itself: 0 gives 16717562
    // ns. Rounding down happens after multiplying, so the fraction of a nanosecond does not build
    // up over many fields.
    EXPECT_EQ(PacingLimiterTarget(0, period), (uint64_t)period);
    EXPECT_EQ(PacingLimiterTarget((uint64_t)period + 5, period), (uint64_t)(2 * period));
    EXPECT_EQ(PacingLimiterTarget((uint64_t)(2 * period) - 1, period), (uint64_t)(2 * period));

    // An early wake multiplies the margin by 0.99; a wake at or after the target adds the lateness
    // plus 0.25 ms, as in 1.0 + 0.3 + 0.25 = 1.55 ms. The result is then clamped to 0.5 to 4 ms:
    // 0.495 becomes 0.5 and 5.25 becomes 4.
    struct Case {
        const char *name;
        double margin;
        int64_t late_ns;  // wake - target
        double next;
    } cases[] = {
        {"accurate sleep shrinks by 1 %", 1000000.0, -1000000, 990000.0},
        {"never below 0.5 ms", 500000.0, -500000, 500000.0},
        {"a late wake grows to the lateness plus 0.25 ms", 1000000.0, 300000, 1550000.0},
        {"never above 4 ms", 3000000.0, 2000000, 4000000.0},
        {"waking right at the target still adds 0.25 ms", 1000000.0, 0, 1250000.0},
    };
    for (const Case &c : cases) {
        // A large base time, so that adding a negative lateness still gives a valid unsigned wake
        // time.
        const uint64_t target = 10000000000ull;
        EXPECT_DOUBLE_EQ(PacingNextMargin(c.margin, (uint64_t)((int64_t)target + c.late_ns), target), c.next)
            << c.name;
    }
}

TEST(PacingFormulas, MidpointGates) {
    // The base input passes every gate, and each case changes a copy of it. A refusal therefore
    // comes from the one gate that case is about.
    MidpointInput base = {};
    base.pending = base.effective = base.target_at_scale = true;
    base.line = 0;
    base.display_height = 240;
    base.speed = 1;
    base.expose_limit = 8;
    base.hold = 0.15;
    base.display_area = 320.0 * 240.0;
    EXPECT_TRUE(MidpointAllowed(&base));
    // The limits come from the base: 272 + 240 = 512 lines fit and 513 do not, and the hold share
    // is 0.15 * 76800 = 11520. The hold cases set a huge still area so that the
    // moving-against-still gate stays out of the way; the 20 against 10 case is far below the hold
    // share for the same reason.
    struct Case {
        const char *name;
        void (*change)(MidpointInput &);
        bool allowed;
    } cases[] = {
        {"not pending", [](MidpointInput &m) { m.pending = false; }, false},
        {"not effective", [](MidpointInput &m) { m.effective = false; }, false},
        {"a cut in the ghost build", [](MidpointInput &m) { m.ghost_cut = true; }, false},
        {"target at another scale", [](MidpointInput &m) { m.target_at_scale = false; }, false},
        {"24-bit display", [](MidpointInput &m) { m.rgb24 = true; }, false},
        {"speed 2", [](MidpointInput &m) { m.speed = 2; }, false},
        {"no midpoint line", [](MidpointInput &m) { m.line = -1; }, false},
        {"line 272 with 240 lines is the last that fits", [](MidpointInput &m) { m.line = 272; }, true},
        {"line 273 with 240 lines does not fit", [](MidpointInput &m) { m.line = 273; }, false},
        {"7 exposed cells pass", [](MidpointInput &m) { m.exposed = 7; }, true},
        {"8 exposed cells stop it", [](MidpointInput &m) { m.exposed = 8; }, false},
        {"an expose limit of 0 tests nothing", [](MidpointInput &m) { m.exposed = 1000, m.expose_limit = 0; }, true},
        {"moving area at the hold share passes",
         [](MidpointInput &m) { m.moving_total = 0.15 * 320 * 240, m.still_total = 1e9; }, true},
        {"moving area above the hold share stops it",
         [](MidpointInput &m) { m.moving_total = 0.15 * 320 * 240 + 1, m.still_total = 1e9; }, false},
        {"more moving than still area stops it", [](MidpointInput &m) { m.moving_total = 20, m.still_total = 10; }, false},
        {"equal areas pass", [](MidpointInput &m) { m.moving_total = 10, m.still_total = 10; }, true},
    };
    for (const Case &c : cases) {
        MidpointInput m = base;
        c.change(m);
        EXPECT_EQ(MidpointAllowed(&m), c.allowed) << c.name;
    }
    // These defaults match the hold and expose limit used in the base input above.
    EXPECT_DOUBLE_EQ(PresentInterpHold(), 0.15);
    EXPECT_EQ(PresentInterpExpose(), 8);
}

// Only the exact text "0" turns deferral off. Unset, empty and even "00" leave it on.
TEST(PacingSettings, PresentPacingVariable) {
    struct Case {
        const char *value;
        bool deferred;
    } cases[] = {{nullptr, true}, {"1", true}, {"00", true}, {"yes", true}, {"", true}, {"0", false}};
    for (const Case &c : cases) {
        PacingConfigureDeferred(c.value);
        EXPECT_EQ(PacingDeferredSetting(), c.deferred) << (c.value ? c.value : "(unset)");
    }
    PacingConfigureDeferred(nullptr);
}

TEST_F(PacingTest, DeferredPresentRunsAtTheNextDrawOrVSync) {
    EXPECT_EQ(PlatformBackend_VSync(0), 0);
    EXPECT_TRUE(View().present_pending);
    EXPECT_EQ(g_presents, 0u) << "VSync(0) only marks the present";
    EXPECT_EQ(View().limiter_count, 1u) << "the limiter ran in the frame step";
    PresentPendingFrame();  // a draw, a flip or a transfer
    EXPECT_EQ(g_presents, 1u);
    EXPECT_FALSE(View().present_pending);
    PresentPendingFrame();
    EXPECT_EQ(g_presents, 1u) << "nothing pending, nothing presented";

    // The first call only marks a present; the second runs that one and then marks its own. The
    // count therefore rises by one, to 2, and a present is still pending.
    PlatformBackend_VSync(0);
    PlatformBackend_VSync(0);  // the pending present runs at the start of the next step
    EXPECT_EQ(g_presents, 2u);
    EXPECT_TRUE(View().present_pending);

    PacingConfigureDeferred("0");
    // Flushes the present left pending above. Otherwise the next VSync(0) would run it as well as
    // its own, and the count would be 2.
    PresentPendingFrame();
    g_presents = 0;
    PlatformBackend_VSync(0);
    EXPECT_EQ(g_presents, 1u) << "NUBO_PRESENT_PACING=0 presents inside VSync(0)";
    EXPECT_FALSE(View().present_pending);
}

TEST_F(PacingTest, LimiterSleepsToTheFieldBoundary) {
    AtField(100);
    // Leaves about 14.7 ms until boundary 101, which is longer than the margin, so the limiter has
    // time for a real sleep before it spins.
    g_now_ns += 2000000;  // 2 ms into field 100
    const uint64_t period = (uint64_t)(1e9 / kNtsc);
    PlatformBackend_VSync(0);
    const PacingView v = View();
    EXPECT_EQ(g_sleeps, 1u);
    EXPECT_GE(g_now_ns, (uint64_t)(101 * 1e9 / kNtsc)) << "woke at the next field boundary";
    // The 100 us allowance covers the clock reads of the spin and the step, which cost 1 us each.
    EXPECT_LT(g_now_ns, (uint64_t)(101 * 1e9 / kNtsc) + 100000);
    EXPECT_LT(g_slept_ns, period) << "the sleep stops short by the margin, the rest is spun";
    // The blank is the target time and not the moment of waking, so a late wake-up does not shift
    // the line count.
    EXPECT_EQ(v.last_vblank_us, (uint64_t)(101 * 1e9 / kNtsc) / 1000) << "the next field counts from the boundary";
    EXPECT_LT(v.margin_ns, 1000000.0) << "an accurate sleep shrinks the margin";

    // The sleep ends 1.5 ms minus the margin after the target. Adding that lateness and 0.25 ms to
    // the margin gives about 1.75 ms, whatever the margin was before.
    g_oversleep_ns = 1500000;  // the host overslept by 1.5 ms
    PlatformBackend_VSync(0);
    EXPECT_GT(View().margin_ns, 1500000.0) << "a late wake-up grows the margin at once";
    EXPECT_EQ(PlatformBackend_VSync(-1), (int32_t)PacingWallField(g_now_ns, kNtsc, 1));
}

TEST_F(PacingTest, DriverVsyncPresentsInsideVSyncWithoutTheLimiter) {
    ASSERT_EQ(Nubo_VideoSetPacingMode(1), 0);
    // Set by hand, as no swapchain exists here to report vertical sync. It is repeated after the
    // speed change below so that the step there also runs with vertical sync on.
    PacingSetVsyncFlags(true, false);
    PlatformBackend_VSync(0);
    PlatformBackend_VSync(0);
    EXPECT_EQ(g_presents, 2u) << "every present happens inside VSync(0)";
    EXPECT_FALSE(View().present_pending);
    EXPECT_EQ(View().limiter_count, 0u) << "the swapchain paces; no limiter at speed 1";
    EXPECT_EQ(g_sleeps, 0u);

    // Speed 2 with vertical sync: the limiter runs, and presents closer than
    // 0.75 fields to the last real one are skipped.
    ASSERT_EQ(Nubo_VideoSetSpeed(2), 0);
    PacingSetVsyncFlags(true, false);
    PlatformBackend_VSync(0);
    EXPECT_FALSE(View().skip) << "the first present after a speed change is real";
    EXPECT_EQ(View().limiter_count, 1u) << "at speed 2 the limiter runs beside vertical sync";
    const double period = 1e9 / (2 * kNtsc);
    uint64_t real = View().last_real_present_ns;
    // The clock is placed relative to the last real present. A skipped step must leave that time
    // alone, or the 0.8 check below would be measured from the wrong present.
    g_now_ns = real + (uint64_t)(0.7 * period);
    PlatformBackend_VSync(0);
    EXPECT_TRUE(View().skip) << "0.7 fields after the last real present";
    EXPECT_EQ(View().last_real_present_ns, real);
    g_now_ns = real + (uint64_t)(0.8 * period);
    PlatformBackend_VSync(0);
    EXPECT_FALSE(View().skip) << "0.8 fields after it";
    EXPECT_GT(View().last_real_present_ns, real);
}

TEST_F(PacingTest, PauseFreezesTheCounterInEveryMode) {
    for (int32_t mode : {0, 2, 3}) {
        // Starts each mode with a fresh counter and no pause left from the mode before.
        PacingReset();
        PacingSetFieldRate(kNtsc);
        ASSERT_EQ(Nubo_VideoSetPacingMode(mode), 0);
        // Move the counter 1000 fields on.
        const int32_t at = PlatformBackend_VSync(-1) + 1000;
        // Mode 3 advances by audio ticks and ignores the wall clock, so it needs 1000 ticks where
        // the other modes need 1000 field periods of time.
        if (mode == 3)
            for (int32_t i = 0; i < 1000; i++)
                Nubo_VideoAudioClockTick();
        else
            g_now_ns += (uint64_t)(1000 * 1e9 / kNtsc);
        ASSERT_NEAR(PlatformBackend_VSync(-1), at, 1) << "mode " << mode;
        const int32_t frozen = PlatformBackend_VSync(-1);
        Nubo_VideoSetPaused(1);
        // Pauses are counted: two of them need two resumes before the counter moves again.
        Nubo_VideoSetPaused(1);  // nested
        // Ten seconds is about 598 fields, so a counter that still ran, or caught up on resuming,
        // would show clearly.
        g_now_ns += 10000000000ull;
        Nubo_VideoAudioClockTick();  // no fields while paused
        EXPECT_EQ(PlatformBackend_VSync(-1), frozen) << "mode " << mode;
        Nubo_VideoSetPaused(0);
        EXPECT_EQ(PlatformBackend_VSync(-1), frozen) << "still paused once, mode " << mode;
        Nubo_VideoSetPaused(0);
        EXPECT_EQ(PlatformBackend_VSync(-1), frozen) << "continues at the frozen count, mode " << mode;
        // The pause count must not drop below zero, or the next pause would be cancelled in
        // advance.
        Nubo_VideoSetPaused(0);  // a resume without a pause does nothing
        EXPECT_EQ(Nubo_VideoGetPaused(), 0);
        if (mode == 3)
            Nubo_VideoAudioClockTick();
        else
            g_now_ns += (uint64_t)(1e9 / kNtsc);
        // A tick is exactly one field, so mode 3 allows no error. The wall-clock modes allow one,
        // because the added period is cut to whole nanoseconds and each read moves the clock.
        EXPECT_NEAR(PlatformBackend_VSync(-1), frozen + 1, mode == 3 ? 0 : 1) << "mode " << mode;
    }
}

TEST_F(PacingTest, ModeSpeedAndRateChangesKeepTheCounterContinuous) {
    AtField(500);
    const int32_t c0 = PlatformBackend_VSync(-1);
    EXPECT_EQ(Nubo_VideoSetPacingMode(4), -1);
    EXPECT_EQ(Nubo_VideoSetPacingMode(-1), -1);
    ASSERT_EQ(Nubo_VideoSetPacingMode(3), 0);
    EXPECT_EQ(PlatformBackend_VSync(-1), c0) << "mode 3 starts from the wall-clock count";
    Nubo_VideoAudioClockTick();
    Nubo_VideoAudioClockTick();
    EXPECT_EQ(PlatformBackend_VSync(-1), c0 + 2);
    // The clock has hardly moved, so the two ticks survive only if the wall-clock count is
    // re-based on the audio count when the mode changes.
    ASSERT_EQ(Nubo_VideoSetPacingMode(2), 0);
    EXPECT_EQ(PlatformBackend_VSync(-1), c0 + 2) << "and back";
    Nubo_VideoAudioClockTick();
    EXPECT_EQ(PlatformBackend_VSync(-1), c0 + 2) << "audio fields count only in mode 3";

    // Speeds 1 to 4 are the accepted range. A refused value returns -1 and the counter carries on.
    EXPECT_EQ(Nubo_VideoSetSpeed(0), -1);
    EXPECT_EQ(Nubo_VideoSetSpeed(5), -1);
    EXPECT_EQ(Nubo_VideoSetSpeed(1), 0);
    ASSERT_EQ(Nubo_VideoSetSpeed(4), 0);
    EXPECT_EQ(Nubo_VideoGetSpeed(), 4);
    const int32_t c1 = PlatformBackend_VSync(-1);
    EXPECT_LE(c1 - (c0 + 2), 1);
    g_now_ns += (uint64_t)(1e9 / kNtsc);
    EXPECT_NEAR(PlatformBackend_VSync(-1) - c1, 4, 1) << "four fields per field period at speed 4";
    ASSERT_EQ(Nubo_VideoSetSpeed(1), 0);

    // A field-rate change re-bases the counter: it never goes back.
    int32_t last = PlatformBackend_VSync(-1);
    // Without re-basing, the count would jump: the time of 500 fields at kNtsc, 8.36 s, is only
    // 415 fields at kPal. The loop changes rate in both directions and then checks one second at
    // the new rate.
    for (double rate : {kPal, kNtsc, kPal}) {
        PacingSetFieldRate(rate);
        const int32_t now = PlatformBackend_VSync(-1);
        EXPECT_GE(now, last) << rate;
        EXPECT_LE(now - last, 1) << rate;
        g_now_ns += 1000000000ull;
        const int32_t later = PlatformBackend_VSync(-1);
        EXPECT_NEAR(later - now, rate, 1.0) << rate;
        last = later;
    }
}

TEST_F(PacingTest, LinesCountFromTheLastBlank) {
    AtField(10);
    PlatformBackend_VSync(0);  // the blank is the limiter's target
    const uint64_t blank_us = View().last_vblank_us;
    // 100 lines of 64 us after the blank, in nanoseconds. That is 6.4 ms, well inside the field.
    g_now_ns = blank_us * 1000 + 64 * 100 * 1000;
    EXPECT_NEAR(PlatformBackend_VSync(1), 100, 1);
    ASSERT_EQ(Nubo_VideoSetSpeed(2), 0);
    // Puts the clock back to the same moment, since reads have moved it. The blank stays where it
    // was across the speed change, so only the line rate doubles, and the tolerance with it.
    g_now_ns = blank_us * 1000 + 64 * 100 * 1000;
    EXPECT_NEAR(PlatformBackend_VSync(1), 200, 2);
}

} // namespace
