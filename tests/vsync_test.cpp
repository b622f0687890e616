// VSync and the vblank tick on the audio-clocked clock (NUBO_AUDIO_CLOCK=video
// for this executable): the counter, waits and their cadence, the 16-bit line
// count, the tick's order and the controller buffers it fills.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <SDL3/SDL_log.h>

#include "nubo/kernel.h"
#include "nubo/libapi.h"
#include "nubo/pad.h"
#include "nubo/vram_shadow.h"

#include "test_util.h"

namespace {

using kvtest::LogCapture;

int g_ticks;
int g_extra_fields;  // fields the host hook charges once, when armed
void CountingHook() {
    g_ticks++;
    if (g_extra_fields > 0) {
        const int fields = g_extra_fields;
        g_extra_fields = 0;
        // 17,000 us is a little more than one field (737 or 738 samples).
        Nubo_ChargeNanoseconds((uint64_t)fields * 17000000ull);
    }
}

struct HookGuard {
    NuboCallback previous;
    explicit HookGuard(NuboCallback hook) : previous(Nubo_SetVBlankHook(hook)) {}
    ~HookGuard() { Nubo_SetVBlankHook(previous); }
};

// Fields that one VSync(mode) call waited, and the ticks it ran.
struct Wait {
    int32_t fields;
    int ticks;
};
Wait Measure(int32_t mode) {
    const int32_t before = VSync(-1);
    g_ticks = 0;
    VSync(mode);
    return {VSync(-1) - before, g_ticks};
}

TEST(VSyncAudioClock, CounterAndSingleFieldWait) {
    ASSERT_EQ(Nubo_IsVideoClock(), 1);
    HookGuard hook(CountingHook);
    const int32_t c0 = VSync(-1);
    EXPECT_EQ(VSync(-1), c0) << "the counter stands still within a field";
    EXPECT_EQ(VSync(-7), c0) << "any negative mode reads the counter";
    Wait w = Measure(0);
    EXPECT_EQ(w.fields, 1);
    EXPECT_EQ(w.ticks, 1) << "one vblank tick per field";
}

TEST(VSyncAudioClock, CadenceOfMultiFieldWaits) {
    HookGuard hook(CountingHook);
    struct Case {
        const char *name;
        uint64_t charged_before_us;  // emulated time spent between the calls
        int32_t mode;
        int32_t fields, ticks;
    } cases[] = {
        {"VSync(2) right after a return waits two fields", 0, 2, 2, 2},
        {"VSync(2) one field after the return waits one", 17000, 2, 1, 1},
        {"VSync(3) one field late waits two", 17000, 3, 2, 2},
        {"a late VSync(4) waits one field, not four", 10 * 17000, 4, 1, 1},
    };
    for (const Case &c : cases) {
        VSync(0);  // a fresh return count
        const int32_t before = VSync(-1);
        g_ticks = 0;
        if (c.charged_before_us) Nubo_ChargeNanoseconds(c.charged_before_us * 1000);
        const int charged_ticks = g_ticks;
        EXPECT_EQ(VSync(-1) - before, (int32_t)(c.charged_before_us / 17000)) << c.name;
        Wait w = Measure(c.mode);
        EXPECT_EQ(w.fields, c.fields) << c.name;
        EXPECT_EQ(w.ticks, c.ticks) << c.name << " (" << charged_ticks << " ticks while charging)";
    }
}

TEST(VSyncAudioClock, OvershootKeepsTheCadenceOnlyWhenSmall) {
    HookGuard hook(CountingHook);
    struct Case {
        int extra_fields;     // the counter jumps this far during the wait
        int32_t next_fields;  // what the following VSync(2) then waits
    } cases[] = {
        {2, 1},  // one past the target: the target is the return count
        {4, 2},  // three past: the counter is the return count
    };
    for (const auto &c : cases) {
        VSync(0);
        const int32_t start = VSync(-1);
        g_extra_fields = c.extra_fields;
        VSync(2);
        EXPECT_EQ(VSync(-1) - start, 1 + c.extra_fields) << c.extra_fields;
        EXPECT_EQ(Measure(2).fields, c.next_fields) << c.extra_fields;
    }
}

TEST(VSyncAudioClock, LinesSinceTheBlankAreSixteenBits) {
    VSync(0);
    const int32_t a = VSync(1);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 263) << "right after the blank";
    const int32_t b = VSync(1);
    EXPECT_GE(b, a) << "each poll advances the audio clock a little";
    // 4.2 s without a blank: 66,074 lines at 63.565 us, which wraps at 16 bits.
    Nubo_KernelPause(1);  // ignored on the audio clock
    Nubo_ChargeNanoseconds(4200000000ull);
    const int32_t c = VSync(1);
    const int32_t lines = b + 66074;
    EXPECT_GE(c, (lines - 2) & 0xFFFF);
    EXPECT_LE(c, (lines + 3) & 0xFFFF);
    const int32_t before_return = VSync(1);
    const int32_t returned = VSync(0);
    EXPECT_GE(returned, before_return) << "VSync(0) returns the lines when it was called";
    EXPECT_LE(returned, before_return + 2);
}

TEST(VSyncAudioClock, InterlacedDisplayAlternatesTheTimeAfterTheWait) {
    // 480 interlaced lines: when the field parity at the call is even, the
    // wait also spends the 24 blank lines (range 16..255 at 263 lines) so that
    // the game always resumes on the other field.
    DisplaySetMode(0x24);
    VSync(0);
    std::vector<uint64_t> returns;
    for (int i = 0; i < 7; ++i) {
        Nubo_ChargeNanoseconds(8000000);  // half a field after the blank
        const int32_t before = VSync(-1);
        VSync(0);
        EXPECT_EQ(VSync(-1) - before, 1) << i;
        returns.push_back(Nubo_KernelNowUs());
    }
    DisplaySetMode(0);
    // Each interval is one field plus this wait's extra time minus the last
    // one's: the 24 lines (1.5 ms) come every other call, so the intervals
    // alternate by well over a millisecond (less the ticks' own costs).
    double last_change = 0;
    for (size_t k = 2; k < returns.size(); ++k) {
        const double change = (double)(returns[k] - returns[k - 1]) - (double)(returns[k - 1] - returns[k - 2]);
        EXPECT_GT(fabs(change), 1000.0) << k;
        if (k > 2) {
            EXPECT_LT(change * last_change, 0.0) << "the extra lines alternate " << k;
        }
        last_change = change;
    }
}

std::vector<std::string> g_order;
uint8_t g_pad_a[20], g_pad_b[40];
uint64_t g_tick_field_time;
void OrderHook() {
    // The buffers already hold this field's replies when the host hook runs.
    const bool a_filled = memcmp(g_pad_a, Nubo_PadSlotReply(0), 20) == 0;
    const bool b_filled = memcmp(g_pad_b, Nubo_PadSlotReply(1), 34) == 0;
    g_order.push_back(std::string("host") + (a_filled ? " a" : "") + (b_filled ? " b" : ""));
    g_tick_field_time = GetDisplayFieldState()->next_field_us;
}
void OrderVBlank() { g_order.push_back("vblank interrupt"); }

TEST(VSyncTick, ControllerBuffersAndOrder) {
    // No buffers: the tick builds no controller frames.
    InitPAD(nullptr, 0, nullptr, 0);
    ASSERT_EQ(Nubo_PadBuffer(0, nullptr), nullptr);
    const uint8_t digital[34] = {0x00, 0x41, 0xFF, 0xFF};
    Nubo_PadSubmitReply(0, digital, 34);
    Nubo_PadPortConfig(0, 0, NUBO_PAD_ANALOG);
    VSync(0);
    EXPECT_EQ(Nubo_PadSlotReply(0)[1], 0x41) << "frames were built without a buffer";

    memset(g_pad_a, 0xAA, sizeof g_pad_a);
    memset(g_pad_b, 0xAA, sizeof g_pad_b);
    EXPECT_EQ(InitPAD(g_pad_a, 20, g_pad_b, 40), 1);
    for (uint8_t v : g_pad_a) ASSERT_EQ(v, 0);
    for (uint8_t v : g_pad_b) ASSERT_EQ(v, 0);
    memset(g_pad_b + 34, 0xAA, 6);  // past the 34 reply bytes: never written

    HookGuard hook(OrderHook);
    NuboCallback old = VSyncCallback(OrderVBlank);
    g_order.clear();
    const uint64_t before = Nubo_KernelNowUs();
    VSync(0);
    VSyncCallback(old);
    EXPECT_EQ(g_order, (std::vector<std::string>{"host a b", "vblank interrupt"}));
    EXPECT_GE(g_tick_field_time, before) << "the display field advanced before the host hook";
    EXPECT_EQ(memcmp(g_pad_a, Nubo_PadSlotReply(0), 20), 0);
    EXPECT_EQ(memcmp(g_pad_b, Nubo_PadSlotReply(1), 34), 0);
    for (int i = 34; i < 40; ++i) EXPECT_EQ(g_pad_b[i], 0xAA) << i;

    // A missing first buffer: only port 2 is filled.
    uint8_t only_b[34];
    memset(only_b, 0x55, sizeof only_b);
    memset(g_pad_a, 0x55, sizeof g_pad_a);
    {
        LogCapture log;
        EXPECT_EQ(InitPAD(nullptr, 0, only_b, 34), 1);
        EXPECT_EQ(log.Count("bufA is NULL"), 1);
        EXPECT_EQ(log.Count("bufB is NULL"), 0);
    }
    for (uint8_t v : only_b) ASSERT_EQ(v, 0);
    VSync(0);
    for (uint8_t v : g_pad_a) ASSERT_EQ(v, 0x55);
    EXPECT_EQ(memcmp(only_b, Nubo_PadSlotReply(1), 34), 0);
    InitPAD(nullptr, 0, nullptr, 0);
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
}

TEST(VSyncTick, TickCostFollowsTheSecondPort) {
    // Measured from the deferred budget that one tick leaves (interrupt 0 off,
    // so the vertical-blank dispatch adds nothing).
    const uint32_t mask = Nubo_KernelSetIntrMask(0);
    Nubo_KernelTakeDeferredCycles();
    Nubo_VBlankTick();
    const uint32_t cost = Nubo_KernelTakeDeferredCycles();
    EXPECT_TRUE(cost == 2387 || cost == 18471) << cost;
    PadStartCom();
    uint8_t none[34];
    memset(none, 0xFF, sizeof none);
    Nubo_PadSubmitReply(1, none, 34);
    Nubo_KernelTakeDeferredCycles();
    Nubo_VBlankTick();
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), 18471u) << "started, no controller in port 2";
    uint8_t reply[34] = {0x00, 0x41, 0xFF, 0xFF};
    Nubo_PadSubmitReply(1, reply, 34);
    Nubo_VBlankTick();
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), 23261u) << "a controller in port 2";
    Nubo_PadSubmitReply(1, none, 34);
    Nubo_KernelSetIntrMask(mask);
}

TEST(VSyncTick, VideoModeAndHostHook) {
    EXPECT_EQ(SetVideoMode(1), 0);
    EXPECT_EQ(GetVideoMode(), 1);
    EXPECT_EQ(SetVideoMode(1), 1);
    EXPECT_EQ(SetVideoMode(0), 1);
    NuboCallback first = Nubo_SetVBlankHook(CountingHook);
    EXPECT_EQ(Nubo_SetVBlankHook(OrderHook), CountingHook);
    EXPECT_EQ(Nubo_SetVBlankHook(first), OrderHook);
}

}  // namespace
