// The sound library's tick on the audio clock (NUBO_AUDIO_CLOCK=video): the
// tick modes and what SsStart installs (root counter 2 with its targets, the
// half-rate gate, the vertical-blank chain that keeps the handler before
// it), and the tick count over a long run in NTSC and PAL. The first test
// must run first: it sees the tick mode that no call has set yet.
#include <gtest/gtest.h>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"

namespace {

constexpr uint32_t kRootCounter2 = NUBO_RCNT_BASE | 2;

// The handler of an interrupt, left in place.
NuboCallback Handler(int32_t interrupt) {
    const NuboCallback h = InterruptCallback(interrupt, nullptr);
    InterruptCallback(interrupt, h);
    return h;
}

int g_hooks;
void CountHook(void) {
    g_hooks++;
}

struct Passed {
    uint32_t ticks;
    int hooks;
};

// Lets emulated time pass and counts the ticks and the vertical-blank hooks meanwhile.
Passed Pass(uint64_t microseconds) {
    const uint32_t ticks = SsSeqTickCount();
    g_hooks = 0;
    const uint64_t end = Nubo_KernelNowUs() + microseconds;
    while (Nubo_KernelNowUs() < end)
        Nubo_AudioClockAdvance(end - Nubo_KernelNowUs() < 10000 ? end - Nubo_KernelNowUs() : 10000);
    return {SsSeqTickCount() - ticks, g_hooks};
}

class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        SetVideoMode(0);
        SsInit();
        VSyncCallback(CountHook);
    }
    void TearDown() override {
        // Start-up resets the interrupt handlers only once a run: take the tick away again.
        InterruptCallback(6, nullptr);
        InterruptCallback(0, DefaultVBlankHandler);
        VSyncCallback(nullptr);
        SetVideoMode(0);
    }
};

TEST_F(Tick, StartBeforeAnyTickModeInstallsNothing) {
    SsStart();
    EXPECT_EQ(Handler(0), DefaultVBlankHandler);
    EXPECT_EQ(Handler(6), nullptr);
    EXPECT_EQ(Pass(100000).ticks, 0u);
}

TEST_F(Tick, NtscTicksOnEveryVerticalBlank) {
    SsSetTickMode(1);
    EXPECT_EQ(SsTickRate(), 60);
    SsStart();
    EXPECT_NE(Handler(0), DefaultVBlankHandler);
    EXPECT_EQ(Handler(6), nullptr);
    // 60 s of NTSC fields of 737.24 samples at 44,100 Hz: 3,589 vertical blanks.
    const Passed r = Pass(60000000);
    EXPECT_EQ(static_cast<int>(r.ticks), r.hooks); // the handler before the chain still runs
    EXPECT_NEAR(r.ticks, 3589, 1);
    // A second start does not chain the tick to itself.
    SsStart();
    const Passed again = Pass(1000000);
    EXPECT_EQ(static_cast<int>(again.ticks), again.hooks);
}

TEST_F(Tick, PalTicksOnEverySecondRootCounterInterrupt) {
    SetVideoMode(1);
    SsSetTickMode(1);
    EXPECT_EQ(SsTickRate(), 60);
    SsStart();
    EXPECT_EQ(Handler(0), DefaultVBlankHandler);
    EXPECT_NE(Handler(6), nullptr);
    NuboRootCounterView rc = {};
    ASSERT_EQ(Nubo_KernelGetRootCounter(kRootCounter2, &rc), 1);
    EXPECT_EQ(rc.target, 35280u); // 4,233,600 / 2 / 60: 120 interrupts a second
    EXPECT_EQ(rc.interrupt, 1u);
    EXPECT_EQ(Pass(60000000).ticks, 3600u);
}

TEST_F(Tick, TickModes) {
    struct Case {
        int32_t mode;
        int32_t pal;
        int32_t rate;
        uint32_t target; // of root counter 2; 0: no counter interrupt installed
        bool vblank;
    };
    const Case cases[] = {
        {0x1001, 1, 60, 0, false},   // PAL 60 a second without a timer
        {0x1001, 0, 60, 0, true},    // NTSC: the vertical blank all the same
        {0, 1, 50, 0, false},        // no timer
        {0, 0, 60, 0, false},
        {2, 0, 240, 17640, false},
        {3, 1, 120, 35280, false},
        {4, 1, 50, 0, true},         // PAL 50: the vertical blank
        {4, 0, 50, 42336, false},    // NTSC 50: 2,116,800 / 50 through the half-rate gate
        {5, 1, 50, 0, true},
        {200, 0, 200, 21168, false}, // 4,233,600 / 200
        {30, 0, 30, 5024, false},    // 2,116,800 / 30 = 70,560 keeps its low 16 bits
        {0x1000 | 200, 0, 200, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.mode << (c.pal ? " PAL" : " NTSC"));
        TearDown();
        SetVideoMode(c.pal);
        SsSetTickMode(c.mode);
        EXPECT_EQ(SsTickRate(), c.rate);
        SsStart();
        EXPECT_EQ(Handler(0) != DefaultVBlankHandler, c.vblank);
        EXPECT_EQ(Handler(6) != nullptr, c.target != 0);
        if (c.target) {
            NuboRootCounterView rc = {};
            ASSERT_EQ(Nubo_KernelGetRootCounter(kRootCounter2, &rc), 1);
            EXPECT_EQ(rc.target, c.target);
        }
    }
}

} // namespace
