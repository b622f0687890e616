// Console kernel on the audio sample clock (NUBO_AUDIO_CLOCK=video, set for
// this executable): exact charge arithmetic, deferred charges under the lock,
// the mixer's stops at timer deadlines, timed callbacks and root counters at
// the right sample. Everything here is deterministic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nubo/host_pacing.h"
#include "nubo/kernel.h"

namespace {

// No vblank ticks from the audio fields here: their costs would add to the
// charged time. The ticks have tests of their own.
class NoFieldTicks : public testing::Environment {
   public:
    void SetUp() override { Nubo_VideoSetPacingMode(0); }
};
testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new NoFieldTicks);

constexpr uint32_t kCyclesPer10ms = 338688;

NuboClockView Clock() {
    NuboClockView v;
    Nubo_KernelGetClock(&v);
    return v;
}

// The first sample boundary at or after `deadline`, stepping sample by sample
// from the clock's present state.
uint64_t SampleAtOrAfter(uint64_t deadline) {
    NuboClockView v = Clock();
    uint64_t c = v.sample_clock, r = v.sample_remainder;
    while (c < deadline) {
        uint64_t total = 1000000 + r;
        c += total / 44100;
        r = total % 44100;
    }
    return c;
}

std::vector<std::pair<std::string, uint64_t>> g_fired;
void FireA() { g_fired.push_back({"A", Nubo_KernelNowUs()}); }
void FireB() { g_fired.push_back({"B", Nubo_KernelNowUs()}); }
std::vector<uint64_t> g_counter_times;
void CounterFire() { g_counter_times.push_back(Nubo_KernelNowUs()); }
int g_events;
void CountEvent() { g_events++; }

TEST(AudioClock, ModeIsOnAndRealTimeControlsAreIgnored) {
    EXPECT_EQ(Nubo_IsVideoClock(), 1);
    Nubo_KernelTakeDeferredCycles();
    const uint64_t t0 = Nubo_KernelNowUs();
    Nubo_KernelPause(1);
    Nubo_KernelSetSpeed(3);
    Nubo_ChargeCycles(kCyclesPer10ms);
    EXPECT_EQ(Nubo_KernelNowUs() - t0, 10000u);
    Nubo_KernelPause(0);
}

TEST(AudioClock, ChargesConvertExactly) {
    Nubo_KernelTakeDeferredCycles();  // costs left over by other tests' interrupts
    uint64_t t0 = Nubo_KernelNowUs();
    Nubo_ChargeCycles(NUBO_CPU_HZ);
    EXPECT_EQ(Nubo_KernelNowUs() - t0, 1000000u) << "33,868,800 cycles are one second";
    t0 = Nubo_KernelNowUs();
    for (uint32_t i = 0; i < kCyclesPer10ms; ++i) Nubo_ChargeCycles(1);
    EXPECT_EQ(Nubo_KernelNowUs() - t0, 10000u) << "one cycle at a time adds up without drift";
    t0 = Nubo_KernelNowUs();
    Nubo_ChargeNanoseconds(2500000);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), 2500.0, 23.0) << "to the sample";
}

TEST(AudioClock, ChargesUnderTheLockWaitForTheNextChargeOutsideIt) {
    Nubo_KernelTakeDeferredCycles();
    const uint64_t t0 = Nubo_KernelNowUs();
    Nubo_KernelLock();
    Nubo_ChargeCycles(NUBO_CPU_HZ);
    EXPECT_EQ(Nubo_KernelNowUs(), t0);
    Nubo_KernelUnlock();
    EXPECT_EQ(Nubo_KernelNowUs(), t0);
    Nubo_ChargeCycles(0);
    EXPECT_EQ(Nubo_KernelNowUs() - t0, 1000000u);

    EXPECT_EQ(Nubo_KernelChargeDispatch(1234), 1);
    EXPECT_EQ(Nubo_KernelChargeDispatch(1000), 1);
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), 2234u);
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), 0u);

    // A nanosecond charge keeps the budget that was waiting before it.
    Nubo_KernelChargeDispatch(kCyclesPer10ms);
    const uint64_t t1 = Nubo_KernelNowUs();
    Nubo_ChargeNanoseconds(1000000);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t1), 1000.0, 23.0) << "to the sample";
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), kCyclesPer10ms);
}

TEST(AudioClock, MixerStopsAtTheNextDeadline) {
    // Bring the sample remainder to 0: 1,000,000 mod 44,100 = 29,800.
    Nubo_KernelPostAt(Clock().sample_clock + 3600000000ull, FireA);  // sets up the timers (no thread)
    while (Clock().sample_remainder != 0) Nubo_KernelAdvanceSamples(1);
    const uint64_t now = Clock().sample_clock;
    struct {
        uint64_t ahead_us;
        uint32_t request, expected;
    } cases[] = {{10, 887, 1}, {1000, 887, 45}, {1000, 10, 10}, {20000, 887, 882}, {100000, 887, 887}};
    for (const auto &c : cases) {
        Nubo_KernelPostAt(now + c.ahead_us, FireB);
        EXPECT_EQ(Nubo_KernelSamplesToDeadline(c.request), c.expected) << c.ahead_us;
        Nubo_KernelCancel(FireB);
    }
    Nubo_KernelCancel(FireA);
    EXPECT_EQ(Clock().irq_state, -1) << "no interrupt thread on the audio clock";
}

TEST(AudioClock, TimedCallbacksRunAtTheirSampleInQueueOrder) {
    g_fired.clear();
    const uint64_t deadline = Nubo_KernelNowUs() + 5000;
    const uint64_t expected = SampleAtOrAfter(deadline);
    Nubo_KernelPostAt(deadline, FireB);
    Nubo_KernelPostAt(deadline, FireA);
    Nubo_ChargeCycles(kCyclesPer10ms);
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[0].first, "B") << "equal deadlines run in queue order";
    EXPECT_EQ(g_fired[1].first, "A");
    EXPECT_EQ(g_fired[0].second, expected);
    EXPECT_EQ(g_fired[1].second, expected);
}

TEST(AudioClock, RepostingMovesTheDeadline) {
    g_fired.clear();
    uint64_t now = Nubo_KernelNowUs();
    Nubo_KernelPostAt(now + 5000, FireA);
    Nubo_KernelPostAt(now + 1000, FireA);  // earlier
    Nubo_KernelPostAt(now + 1000, FireB);
    Nubo_KernelPostAt(now + 8000, FireB);  // later
    const uint64_t a_at = SampleAtOrAfter(now + 1000);
    Nubo_ChargeCycles(kCyclesPer10ms / 2);
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].first, "A");
    EXPECT_EQ(g_fired[0].second, a_at);
    Nubo_ChargeCycles(kCyclesPer10ms / 2);
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[1].first, "B");
}

TEST(AudioClock, TimedCallbackWaitsForTheCriticalSectionToEnd) {
    g_fired.clear();
    Nubo_KernelPostAt(Nubo_KernelNowUs() + 100, FireA);
    EnterCriticalSection();
    Nubo_ChargeCycles(kCyclesPer10ms);
    Nubo_KernelPoll();
    EXPECT_TRUE(g_fired.empty());
    ExitCriticalSection();
    EXPECT_TRUE(g_fired.empty()) << "the time was not spent yet";
    Nubo_ChargeCycles(0);
    EXPECT_EQ(g_fired.size(), 1u);
}

TEST(AudioClock, RootCounterPeriodsCarryTheirFraction) {
    // Counter 2 at 4,233,600 Hz, 1,000 counts: 236 us and 870,400/4,233,600 us a period.
    g_counter_times.clear();
    g_events = 0;
    int32_t ev = OpenEvent(0xF2000002u, 0x0002, NUBO_EV_MODE_CALL, CountEvent);
    EnableEvent((uint32_t)ev);
    InterruptCallback(6, CounterFire);
    ASSERT_EQ(SetRCnt(2, 1000, 0x1000), 1);
    NuboRootCounterView v;
    Nubo_KernelGetRootCounter(2, &v);
    const uint64_t start = v.period_start;
    std::vector<uint64_t> expected;
    // The first period is whole; each later one adds the carried fraction.
    for (uint64_t k = 1; k <= 300; ++k) expected.push_back(SampleAtOrAfter(start + k * 236 + (k - 1) * 870400 / 4233600));
    Nubo_ChargeCycles(kCyclesPer10ms * 7);
    InterruptCallback(6, nullptr);
    ASSERT_GE(g_counter_times.size(), 300u);
    for (size_t k = 0; k < 300; ++k) ASSERT_EQ(g_counter_times[k], expected[k]) << "period " << k + 1;
    EXPECT_EQ(g_events, (int)g_counter_times.size()) << "each period also delivers the counter's event";
    Nubo_KernelGetRootCounter(2, &v);
    const uint64_t n = g_counter_times.size();
    EXPECT_EQ(v.deadline, start + (n + 1) * 236 + n * 870400 / 4233600);
    SetRCnt(2, 0, 0);
    CloseEvent((uint32_t)ev);
}

int g_fires;
void CountFire() { g_fires++; }

// Advances the sample clock past `target` without running timers (the kernel lock is held).
uint64_t JumpTo(uint64_t target) {
    Nubo_KernelLock();
    while (Clock().sample_clock < target) Nubo_KernelAdvanceSamples(1);
    Nubo_KernelUnlock();
    return Clock().sample_clock;
}

TEST(AudioClock, LateCounterCatchesUpOrRestarts) {
    InterruptCallback(6, CountFire);
    ASSERT_EQ(SetRCnt(2, 42336, 0x1000), 1);  // 10,000 us, no fraction
    NuboRootCounterView v;
    Nubo_KernelGetRootCounter(2, &v);
    ASSERT_EQ(v.period, 10000u);
    ASSERT_EQ(v.period_fraction, 0u);

    g_fires = 0;
    uint64_t now = JumpTo(v.deadline + 150000);
    Nubo_KernelPoll();
    EXPECT_EQ(g_fires, (int)((now - v.deadline) / 10000 + 1)) << "150 ms behind: every missed period runs";

    Nubo_KernelGetRootCounter(2, &v);
    g_fires = 0;
    now = JumpTo(v.deadline + 200001);
    Nubo_KernelPoll();
    EXPECT_EQ(g_fires, 0) << "more than 200 ms behind: restart without catching up";
    Nubo_KernelGetRootCounter(2, &v);
    EXPECT_EQ(v.period_start, now);
    EXPECT_EQ(v.deadline, now + 10000);

    InterruptCallback(6, nullptr);
    SetRCnt(2, 0, 0);
}

TEST(AudioClock, DisabledCounterInterruptStaysPendingUntilEnabled) {
    g_fires = 0;
    InterruptCallback(6, CountFire);
    StopRCnt(2);
    ASSERT_EQ(SetRCnt(2, 42336, 0x1000), 1);
    Nubo_ChargeCycles(kCyclesPer10ms * 3);
    EXPECT_EQ(g_fires, 0);
    StartRCnt(2);  // the pending interrupt runs once
    EXPECT_EQ(g_fires, 1);
    InterruptCallback(6, nullptr);
    SetRCnt(2, 0, 0);
}

TEST(AudioClock, TestEventPollsTimersWithoutAThread) {
    g_fired.clear();
    int32_t ev = OpenEvent(0xF0000099u, 1, NUBO_EV_MODE_MARK, nullptr);
    EnableEvent((uint32_t)ev);
    EXPECT_EQ(TestEvent((uint32_t)ev), 0);
    DeliverEvent(0xF0000099u, 1);
    EXPECT_EQ(WaitEvent((uint32_t)ev), 1);
    CloseEvent((uint32_t)ev);
}

}  // namespace

namespace {

void Noop() {}

// Counter 2's periods and a timed callback that is posted, moved and
// cancelled, over a run of the mixer's steps of uneven lengths (each asks
// how far it may go, then advances), as times from the counter's start (the
// callback's negated). With `full_passes` a posted callback before every
// step makes its polls run whole timer passes (the polls between deadlines
// otherwise skip them).
std::vector<int64_t> TimerTimes(bool full_passes) {
    g_counter_times.clear();
    g_fired.clear();
    InterruptCallback(6, CounterFire);
    SetRCnt(2, 700, 0x1000);
    NuboRootCounterView v;
    Nubo_KernelGetRootCounter(2, &v);
    for (uint32_t i = 0; i < 20000; ++i) {
        if (full_passes) Nubo_KernelPost(Noop);
        if (i % 7 == 0) Nubo_KernelPostAt(Nubo_KernelNowUs() + i % 500, FireA);
        if (i % 11 == 0) Nubo_KernelPostAt(Nubo_KernelNowUs() + i % 300, FireA);
        if (i % 13 == 0) Nubo_KernelCancel(FireA);
        Nubo_KernelAdvanceSamples(Nubo_KernelSamplesToDeadline(1 + i * 977 % 5));
    }
    Nubo_KernelCancel(FireA);
    InterruptCallback(6, nullptr);
    SetRCnt(2, 0, 0);
    Nubo_KernelTakeDeferredCycles();  // the interrupts' costs
    std::vector<int64_t> times;
    for (uint64_t t : g_counter_times) times.push_back((int64_t)(t - v.period_start));
    for (const auto &f : g_fired) times.push_back(-(int64_t)(f.second - v.period_start));
    return times;
}

// The sample remainder brought to 0, so that two runs meet the same sample
// boundaries: 1,000,000 mod 44,100 = 29,800.
void ToASampleBoundary() {
    Nubo_KernelPostAt(Clock().sample_clock + 3600000000ull, FireB);  // sets up the timers (no thread)
    while (Clock().sample_remainder != 0) Nubo_KernelAdvanceSamples(1);
    Nubo_KernelCancel(FireB);
    Nubo_KernelTakeDeferredCycles();
}

TEST(AudioClock, PollsBetweenDeadlinesSkipOnlyPassesThatDoNothing) {
    ToASampleBoundary();
    const std::vector<int64_t> skipping = TimerTimes(false);
    ToASampleBoundary();
    const std::vector<int64_t> full = TimerTimes(true);
    EXPECT_GT(std::count_if(skipping.begin(), skipping.end(), [](int64_t t) { return t < 0; }), 100);
    EXPECT_GT(skipping.size(), 3000u);
    EXPECT_EQ(skipping, full);

    // Posted work runs at the next poll though no deadline is due.
    g_fired.clear();
    Nubo_KernelPostAt(Nubo_KernelNowUs() + 3600000000ull, FireB);
    Nubo_KernelPoll();
    Nubo_KernelPost(FireA);
    Nubo_KernelPoll();
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].first, "A");
    Nubo_KernelCancel(FireB);
}

// A counter's handler that restarts a counter the pass has already stepped:
// the restarted counter's first period ends on time, not at the next
// deadline the pass saw before the handler ran.
uint64_t g_restarted_at;
void RestartCounterOne() {
    if (!g_restarted_at) g_restarted_at = Nubo_KernelNowUs();
    SetRCnt(1, 5, 0x1000);  // 5 lines: 317.8 us
}

TEST(AudioClock, AHandlerRestartingAnEarlierCounterSetsTheNextDeadline) {
    g_counter_times.clear();
    g_restarted_at = 0;
    InterruptCallback(5, CounterFire);
    ASSERT_EQ(SetRCnt(1, 0xFFFF, 0x1000), 1);  // 65,535 lines: over 4 s
    InterruptCallback(6, RestartCounterOne);
    ASSERT_EQ(SetRCnt(2, 4234, 0x1000), 1);    // 1,000 us
    Nubo_ChargeCycles(kCyclesPer10ms / 6);     // 1,667 us
    InterruptCallback(5, nullptr);
    InterruptCallback(6, nullptr);
    ASSERT_NE(g_restarted_at, 0u);
    ASSERT_FALSE(g_counter_times.empty());
    NuboRootCounterView one;
    Nubo_KernelGetRootCounter(1, &one);
    EXPECT_EQ(one.period, 317u);
    EXPECT_LE(g_counter_times[0], g_restarted_at + 318 + 23) << "at the first sample after its period";
    SetRCnt(1, 0, 0);
    SetRCnt(2, 0, 0);
}

}  // namespace
