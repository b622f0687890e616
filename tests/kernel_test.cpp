// Console kernel in the real-time clock mode: events, critical sections,
// raised and posted work, device completions, callbacks, root-counter set-up,
// random numbers, pause and speed, and a loose smoke test of the interrupt
// thread.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL_log.h>

#include "nubo/host_os.h"
#include "nubo/kernel.h"

#include "test_util.h"

namespace {

// The drop test in KernelCritical spells this class out in hex in the log text it looks for
// ("F4000001/000A"), so the two must change together.
constexpr uint32_t kClass = 0xF4000001u;

using kvtest::LogCapture;

// A plain vector without a lock, so LogA and LogB must have finished by the time a test compares
// it.
std::vector<std::string> g_log;
// Atomic because the posted-work test polls it while callbacks may still be running on another
// thread.
std::atomic<int> g_calls{0};

void CountCall() { g_calls++; }
void LogA() { g_log.push_back("A"); }
void LogB() { g_log.push_back("B"); }

// Closes the recorded handles when the scope ends, also when an ASSERT leaves the test early. The
// event table has 16 slots and one test expects to fill it from slot 0, so an event left open
// would break later tests.
struct EventGuard {
    std::vector<int32_t> handles;
    ~EventGuard() {
        for (int32_t h : handles) CloseEvent((uint32_t)h);
    }
    int32_t Open(uint32_t cls, uint32_t spec, uint32_t mode, NuboCallback fn = nullptr) {
        int32_t h = OpenEvent(cls, spec, mode, fn);
        // A refused open returns -1, which is no handle and must not reach CloseEvent in the
        // destructor.
        if (h != -1) handles.push_back(h);
        return h;
    }
};

TEST(KernelEvents, HandlesAndRefusedIndexes) {
    EventGuard guard;
    // A handle is 0xF1000000 plus the slot index, so the sixteenth is 0xF100000F. This holds only
    // if the table is empty when the test starts.
    for (int i = 0; i < 16; ++i) EXPECT_EQ((uint32_t)guard.Open(kClass, 1, NUBO_EV_MODE_MARK), 0xF1000000u + i);
    EXPECT_EQ(OpenEvent(kClass, 1, NUBO_EV_MODE_MARK, nullptr), -1) << "a 17th event";
    EXPECT_EQ(CloseEvent(0xF100000Fu), 1);
    // Opened without the guard, but the handle value equals the one the guard recorded in the
    // loop, so the destructor closes this event too.
    EXPECT_EQ((uint32_t)OpenEvent(kClass, 1, NUBO_EV_MODE_MARK, nullptr), 0xF100000Fu) << "slot 15 was freed";
    struct {
        uint32_t handle;
        // The low 16 bits select the slot: 0x0010 is 16, one past the last slot, and is refused
        // with or without the 0xF1 prefix. 0x00000003 is accepted as slot 3 although it lacks the
        // prefix.
        int32_t expected;
    } cases[] = {{0xF1000010u, 0}, {0xF100FFFFu, 0}, {0x00000010u, 0}, {0xF1000003u, 1}, {0x00000003u, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(EnableEvent(c.handle), c.expected) << std::hex << c.handle;
        EXPECT_EQ(DisableEvent(c.handle), c.expected) << std::hex << c.handle;
    }
    EXPECT_EQ(CloseEvent(0xF1000010u), 0);
    EXPECT_EQ(TestEvent(0xF1000010u), 0);
    // A bad handle returns 0 at once; if it waited instead, the test would hang here.
    EXPECT_EQ(WaitEvent(0xF1000010u), 0);
}

TEST(KernelEvents, DeliveryByStateAndMode) {
    struct Case {
        const char *name;
        uint32_t mode;
        bool enable;
        uint32_t delivered_spec;
        int deliveries;
        int handler_calls;
        int first_test, second_test;
    } cases[] = {
        {"mark mode, delivered twice, marked once", NUBO_EV_MODE_MARK, true, 7, 2, 0, 1, 0},
        {"disabled event changes nothing", NUBO_EV_MODE_MARK, false, 7, 1, 0, 0, 0},
        {"call mode runs the handler every time and never marks", NUBO_EV_MODE_CALL, true, 7, 3, 3, 0, 0},
        {"other mode does nothing", 0x0100, true, 7, 1, 0, 0, 0},
        {"other spec is not delivered", NUBO_EV_MODE_MARK, true, 8, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // One guard per case, so each event is closed before the next opens. If the enabled
        // call-mode event stayed open, the next case's delivery of spec 7 would run CountCall and
        // give 1 call where 0 is expected.
        EventGuard guard;
        g_calls = 0;
        int32_t h = guard.Open(kClass, 7, c.mode, CountCall);
        ASSERT_NE(h, -1);
        if (c.enable) {
            EXPECT_EQ(EnableEvent((uint32_t)h), 1);
        }
        for (int i = 0; i < c.deliveries; ++i) DeliverEvent(kClass, c.delivered_spec);
        EXPECT_EQ(g_calls.load(), c.handler_calls) << c.name;
        // The first test takes the mark away and the second shows what is left. Two deliveries
        // still give 1 and then 0, because a mark is a state and not a count.
        EXPECT_EQ(TestEvent((uint32_t)h), c.first_test) << c.name;
        EXPECT_EQ(TestEvent((uint32_t)h), c.second_test) << c.name;
    }
}

TEST(KernelEvents, UnDeliverAndDisableOfAMarkedEvent) {
    EventGuard guard;
    int32_t h = guard.Open(kClass, 9, NUBO_EV_MODE_MARK);
    EnableEvent((uint32_t)h);
    DeliverEvent(kClass, 9);
    UnDeliverEvent(kClass, 9);
    EXPECT_EQ(TestEvent((uint32_t)h), 0) << "undelivered: back to active";
    DeliverEvent(kClass, 9);
    // Disabling throws away the mark that the delivery above just set, so neither the test nor the
    // wait below sees it.
    DisableEvent((uint32_t)h);
    EXPECT_EQ(TestEvent((uint32_t)h), 0);
    EXPECT_EQ(WaitEvent((uint32_t)h), 0) << "a disabled event is not waited for";
}

TEST(KernelEvents, WaitEventReturnsWhenDeliveredOrDisabledElsewhere) {
    EventGuard guard;
    int32_t h = guard.Open(kClass, 11, NUBO_EV_MODE_MARK);
    EnableEvent((uint32_t)h);
    DeliverEvent(kClass, 11);
    EXPECT_EQ(WaitEvent((uint32_t)h), 1) << "already delivered: at once";

    // The sleep lets the main thread get into WaitEvent first, but the result does not depend on
    // it: an early delivery leaves a mark, and the wait then returns 1 at once.
    std::thread deliverer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        DeliverEvent(kClass, 11);
    });
    EXPECT_EQ(WaitEvent((uint32_t)h), 1);
    deliverer.join();

    std::thread disabler([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        DisableEvent((uint32_t)h);
    });
    // A result of 0 also shows that the wait before it used up its mark; a mark left over would
    // have given 1.
    EXPECT_EQ(WaitEvent((uint32_t)h), 0);
    disabler.join();
}

TEST(KernelEvents, WaitInsideACriticalSectionLetsOthersDeliver) {
    EventGuard guard;
    int32_t h = guard.Open(kClass, 12, NUBO_EV_MODE_MARK);
    EnableEvent((uint32_t)h);
    // From here this thread holds the kernel lock. The raiser can get in only if WaitEvent lets go
    // of the lock while it waits; otherwise both threads would block for good.
    EnterCriticalSection();
    std::thread raiser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Nubo_KernelRaise(kClass, 12);  // needs the kernel lock
    });
    EXPECT_EQ(WaitEvent((uint32_t)h), 1);
    raiser.join();
    // Back inside the section: another thread waits for the lock until it ends.
    std::atomic<bool> took{false};
    std::thread other([&] {
        Nubo_KernelLock();
        took = true;
        Nubo_KernelUnlock();
    });
    // Gives the other thread time to reach the lock. If it starts late the check still passes, so
    // a busy machine cannot make this fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(took.load());
    ExitCriticalSection();
    other.join();
    EXPECT_TRUE(took.load());
}

// Events raised inside the section are queued, up to 32 of them, and their handlers run in the
// order raised before ExitCriticalSection returns. Enters do not nest, so a single exit ends the
// section.
TEST(KernelCritical, NoNestingAndRaisedEventsAfterTheSection) {
    EventGuard guard;
    int32_t a = guard.Open(kClass, 0xA, NUBO_EV_MODE_CALL, LogA);
    int32_t b = guard.Open(kClass, 0xB, NUBO_EV_MODE_CALL, LogB);
    EnableEvent((uint32_t)a);
    EnableEvent((uint32_t)b);
    g_log.clear();
    // Read from bit 0 upwards, the low byte 0x61 gives B A A A A B B A. The uneven mix makes a
    // swapped or regrouped order show up in the comparison.
    const uint32_t pattern = 0x9C3A5F61u;  // bit i set: raise B
    std::vector<std::string> expected;
    EnterCriticalSection();
    EnterCriticalSection();
    for (int i = 0; i < 32; ++i) {
        bool is_b = (pattern >> i) & 1;
        Nubo_KernelRaise(kClass, is_b ? 0xB : 0xA);
        expected.push_back(is_b ? "B" : "A");
    }
    LogCapture log;
    Nubo_KernelRaise(kClass, 0xA);  // the 33rd is dropped
    EXPECT_EQ(log.Count("dropped event F4000001/000A"), 1);
    EXPECT_TRUE(g_log.empty()) << "nothing runs inside the section";
    ExitCriticalSection();  // one exit leaves both enters
    EXPECT_EQ(g_log, expected);

    // The lock is free: another thread can take it at once.
    std::atomic<bool> took{false};
    std::thread other([&] {
        Nubo_KernelLock();
        took = true;
        Nubo_KernelUnlock();
    });
    // If the single exit had left the lock held, this join would hang instead of a check failing.
    other.join();
    EXPECT_TRUE(took.load());
}

// Starts at -1 so that a handler that never ran differs from CheckCallback's answers of 0 and 1.
std::atomic<int> g_check_inside{-1};
void RecordCheckCallback() { g_check_inside = CheckCallback(); }

TEST(KernelCritical, CheckCallbackInsideAHandler) {
    EventGuard guard;
    int32_t h = guard.Open(kClass, 0x21, NUBO_EV_MODE_CALL, RecordCheckCallback);
    EnableEvent((uint32_t)h);
    // Outside a critical section the handler has run by the time the raise returns, so its result
    // can be read on the next line without waiting.
    Nubo_KernelRaise(kClass, 0x21);
    EXPECT_EQ(g_check_inside.load(), 1);
    EXPECT_EQ(CheckCallback(), 0);
}

std::vector<std::string> g_dma_log;
// Reports channel 3 as done while channel 2's callback is still running. The "2 end" entry tells a
// queued completion from a nested one: nested, "3 1" would come before it.
void DmaTwo(int32_t arg) {
    g_dma_log.push_back("2 start " + std::to_string(arg));
    Nubo_DmaDone(3);
    g_dma_log.push_back("2 end");
}
void DmaThree(int32_t arg) { g_dma_log.push_back("3 " + std::to_string(arg)); }

TEST(KernelDma, CompletionFromACallbackRunsAfterIt) {
    EXPECT_EQ(DMACallback(2, DmaTwo), nullptr);
    EXPECT_EQ(DMACallback(3, DmaThree), nullptr);
    // A null result alone cannot tell a refused channel from one that had no callback, so
    // completing channel 7 below also checks that nothing was installed.
    EXPECT_EQ(DMACallback(7, DmaThree), nullptr) << "bad channel";
    g_dma_log.clear();
    Nubo_DmaDone(2);
    EXPECT_EQ(g_dma_log, (std::vector<std::string>{"2 start 1", "2 end", "3 1"}));
    g_dma_log.clear();
    Nubo_DmaDone(4);  // no callback: dropped
    Nubo_DmaDone(-1);
    Nubo_DmaDone(7);
    EXPECT_TRUE(g_dma_log.empty());
    // Installing null returns the callback that was set, which checks the registration and clears
    // the channel in one call.
    EXPECT_EQ(DMACallback(2, nullptr), DmaTwo);
    EXPECT_EQ(DMACallback(3, nullptr), DmaThree);
}

std::vector<std::string> g_vblank_log;
void HookOne() { g_vblank_log.push_back("hook"); }
void VBlankEvent() { g_vblank_log.push_back("event"); }
void OtherHandler() { g_vblank_log.push_back("handler"); }

TEST(KernelCallbacks, ResetOnlyAfterStopAndTheVBlankInterrupt) {
    EXPECT_EQ(ResetCallback(), 0) << "callbacks are on from the start";
    EXPECT_EQ(InterruptCallback(11, OtherHandler), nullptr);
    EXPECT_EQ(InterruptCallback(-1, OtherHandler), nullptr);
    // The current handler can be read by swapping it out. Removing it also clears mask bit 0, and
    // putting it back sets the bit again, as the checks around this show.
    NuboCallback initial = InterruptCallback(0, nullptr);
    EXPECT_EQ(initial, DefaultVBlankHandler) << "the initial vblank handler survived ResetCallback";
    EXPECT_EQ(Nubo_KernelGetIntrMask() & 1u, 0u);
    EXPECT_EQ(InterruptCallback(0, initial), nullptr);
    EXPECT_EQ(Nubo_KernelGetIntrMask() & 1u, 1u);

    EventGuard guard;
    int32_t h = guard.Open(0xF2000003u, 0x0002, NUBO_EV_MODE_CALL, VBlankEvent);
    EnableEvent((uint32_t)h);
    EXPECT_EQ(VSyncCallback(HookOne), nullptr);
    g_vblank_log.clear();
    Nubo_KernelRaiseVBlank();
    // The default vblank handler delivers the counter event before the VSync hook runs, and both
    // have finished when the raise returns.
    EXPECT_EQ(g_vblank_log, (std::vector<std::string>{"event", "hook"}));

    // A disabled vertical blank stays pending until it is enabled.
    g_vblank_log.clear();
    // The old mask is kept for two uses: to enable the interrupt again, and to check later that
    // RestartCallback brings back the mask StopCallback cleared.
    uint32_t old = Nubo_KernelSetIntrMask(0);
    Nubo_KernelRaiseVBlank();
    EXPECT_TRUE(g_vblank_log.empty());
    // Restoring the mask runs the waiting interrupt before the call returns, so the log can be
    // compared directly.
    Nubo_KernelSetIntrMask(old);
    EXPECT_EQ(g_vblank_log, (std::vector<std::string>{"event", "hook"}));

    EXPECT_EQ(RestartCallback(), 0);
    EXPECT_EQ(StopCallback(), 1);
    EXPECT_EQ(Nubo_KernelGetIntrMask(), 0u);
    EXPECT_EQ(StopCallback(), 0);
    EXPECT_EQ(RestartCallback(), 1);
    EXPECT_EQ(Nubo_KernelGetIntrMask(), old);
    EXPECT_EQ(StopCallback(), 1);
    EXPECT_EQ(ResetCallback(), 1);
    // Unlike a restart, a reset does not bring back the earlier mask: only bit 0, the vertical
    // blank, is on afterwards.
    EXPECT_EQ(Nubo_KernelGetIntrMask(), 1u);
    EXPECT_EQ(VSyncCallback(nullptr), nullptr) << "the reset cleared the vblank hooks";
    EXPECT_EQ(InterruptCallback(0, DefaultVBlankHandler), DefaultVBlankHandler);

    EXPECT_EQ(Nubo_SetVBlankHookSlot(8, HookOne), nullptr);
    EXPECT_EQ(Nubo_KernelSetWord(4, 9), 0u);
    // Each call returns the word's previous value, so these two lines read 1, then 9, and leave
    // word 0 at 1 again. Index 4 is refused with 0.
    EXPECT_EQ(Nubo_KernelSetWord(0, 9), 1u);
    EXPECT_EQ(Nubo_KernelSetWord(0, 1), 9u);
}

TEST(KernelPost, FullQueueDropsAndTheRestRunInOrder) {
    g_calls = 0;
    LogCapture log;
    EnterCriticalSection();  // holds the kernel lock: nothing can dispatch
    // Sixteen posts fit and the seventeenth is dropped with one log line.
    for (int i = 0; i < 17; ++i) Nubo_KernelPost(CountCall);
    EXPECT_EQ(log.Count("dropped a posted interrupt"), 1);
    EXPECT_EQ(g_calls.load(), 0);
    ExitCriticalSection();
    // The callbacks may run on another thread after the exit, so this polls for up to 200 x 5 ms,
    // one second, and stops as soon as all 16 have run.
    for (int i = 0; i < 200 && g_calls.load() < 16; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_calls.load(), 16);
}

TEST(KernelRand, ConsoleSequence) {
    Nubo_Srand(1);
    EXPECT_EQ(Nubo_GetRandSeed(), 1u);
    // These are the values of the well-known C example generator for seed 1. The first: 1 x
    // 1,103,515,245 + 12,345 = 1,103,527,590, and that divided by 65,536 is 16,838, rounded down.
    const int32_t expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (int32_t e : expected) EXPECT_EQ(Nubo_Rand(), e);
    Nubo_Srand(0x24040001u);
}

TEST(KernelRootCounters, SetRCntPeriodsTable) {
    struct Case {
        uint32_t counter, target;
        int32_t mode, video_mode;
        // The period is counts x 1,000,000 / clock in whole microseconds and the fraction is the
        // remainder, in units of 1/clock. For 1,000 counts at 4,233,600 Hz that is 236, remainder
        // 870,400. The rate is clock x 32,768 / 1,000,000 rounded down, here 138,726. A target of
        // 0 means 65,536 counts and only the low 16 bits of a target are used. Ten counts at
        // 33,868,800 Hz last under 1 us, yet the row expects 32 us with no fraction: very short
        // periods are raised.
        uint32_t period, fraction, expected_target, clock, rate;
    } cases[] = {
        {1, 0, 0, 1, 4195646, 9480, 0x10000, 15620, 511},
        {1, 0, 0, 0, 4165776, 11968, 0x10000, 15732, 515},
        {0, 10, 0x1001, 0, 32, 0, 10, 33868800, 1109812},
        {0, 0, 0, 0, 9764, 3478692, 0x10000, 6711647, 219927},
        {2, 0, 0, 0, 15479, 4105600, 0x10000, 4233600, 138726},
        {0xF2000001u, 0, 1, 0, 1934, 33740800, 0x10000, 33868800, 1109812},
        {2, 0x10000u | 1000u, 0, 0, 236, 870400, 1000, 4233600, 138726},
        {0, 0xFFFF, 0, 0, 9764, 2478692, 0xFFFF, 6711647, 219927},
    };
    for (const Case &c : cases) {
        // Must come before SetRCnt, which picks counter 1's line clock by the video mode: 15,620
        // Hz in mode 1 and 15,732 Hz in mode 0.
        Nubo_SetVideoModeWord(c.video_mode);
        EXPECT_EQ(SetRCnt(c.counter, c.target, c.mode), 1);
        NuboRootCounterView v;
        ASSERT_EQ(Nubo_KernelGetRootCounter(c.counter, &v), 1);
        EXPECT_EQ(v.period, c.period) << c.counter << " " << c.target;
        EXPECT_EQ(v.period_fraction, c.fraction) << c.counter << " " << c.target;
        EXPECT_EQ(v.target, c.expected_target);
        EXPECT_EQ(v.clock, c.clock);
        EXPECT_EQ(v.rate, c.rate);
        EXPECT_EQ(v.interrupt, (c.mode & 0x1000) ? 1u : 0u);
        // The first deadline uses the whole microseconds only; the fraction does not move it.
        EXPECT_EQ(v.deadline - v.period_start, v.period);
        SetRCnt(c.counter, 0, 0);  // leave it without an interrupt
    }
    Nubo_SetVideoModeWord(0);
    NuboRootCounterView before, after;
    // Counter 2 is read before and after the refused calls to show that a bad index does not spill
    // over into the last real counter.
    Nubo_KernelGetRootCounter(2, &before);
    EXPECT_EQ(SetRCnt(3, 100, 0x1000), 0);
    EXPECT_EQ(SetRCnt(0xF2000003u, 100, 0x1000), 0);
    Nubo_KernelGetRootCounter(2, &after);
    EXPECT_EQ(before.period, after.period);
    EXPECT_EQ(GetRCnt(3), 0);
    EXPECT_EQ(ResetRCnt(3), 0);
}

TEST(KernelRootCounters, StartAndStopReturnValues) {
    const uint32_t saved = Nubo_KernelGetIntrMask();
    struct {
        uint32_t counter;
        int32_t start, stop;
        uint32_t bit;
    } cases[] = {{0, 1, 1, 0x10}, {1, 1, 1, 0x20}, {2, 1, 1, 0x40}, {0xF2000002u, 1, 1, 0x40}, {3, 0, 1, 0x01}, {4, 0, 0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(StopRCnt(c.counter), c.stop);
        if (c.bit) {
            EXPECT_EQ(Nubo_KernelGetIntrMask() & c.bit, 0u);
        }
        EXPECT_EQ(StartRCnt(c.counter), c.start);
        if (c.bit) {
            EXPECT_EQ(Nubo_KernelGetIntrMask() & c.bit, c.bit);
        }
    }
    // The loop leaves the bits it touched switched on, so the mask from before the test is put
    // back.
    Nubo_KernelSetIntrMask(saved);
}

TEST(KernelRootCounters, GetRCntCountsWithinThePeriod) {
    // Target 0 counts through the full 65,536, which is why any value below 0x10000 is valid.
    EXPECT_EQ(SetRCnt(2, 0, 0), 1);
    int32_t c = GetRCnt(2);
    EXPECT_GE(c, 0);
    EXPECT_LT(c, 0x10000);
    EXPECT_EQ(SetRCnt(1, 5, 0), 1);  // 5 hblank counts: every value stays below the target
    for (int i = 0; i < 50; ++i) EXPECT_LT(GetRCnt(1), 5);
    SetRCnt(1, 0, 0);
}

TEST(KernelTime, PauseFreezesAndResumesWithoutAJump) {
    const uint64_t t0 = Nubo_KernelNowUs();
    Nubo_KernelPause(1);
    Nubo_KernelPause(1);
    const uint64_t frozen = Nubo_KernelNowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Nubo_KernelNowUs(), frozen);
    Nubo_KernelPause(0);  // one resume ends both pauses
    const uint64_t resumed = Nubo_KernelNowUs();
    EXPECT_GE(resumed, frozen);
    // The sleep alone is 400,000 us, so counting the paused time would exceed this limit, while a
    // slow machine still has nearly 300 ms to spare.
    EXPECT_LT(resumed - t0, 300000u) << "the paused time is not counted";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(Nubo_KernelNowUs(), resumed) << "time runs again";
    Nubo_KernelPause(0);  // not paused: nothing changes
    EXPECT_GE(Nubo_KernelNowUs(), resumed);
}

TEST(KernelTime, SpeedChangesKeepTimeContinuous) {
    const uint64_t before = Nubo_KernelNowUs();
    Nubo_KernelSetSpeed(4);
    const uint64_t after = Nubo_KernelNowUs();
    EXPECT_GE(after, before);
    // The new speed must apply only from the moment of the change. Scaling the time already passed
    // by four would make the clock jump ahead.
    EXPECT_LT(after - before, 200000u);
    // The host interval lies inside the emulated one (read in that order), so
    // a pause of this thread between two reads can only favour the check.
    const uint64_t emu0 = Nubo_KernelNowUs(), host0 = Nubo_OsNowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t host = Nubo_OsNowUs() - host0;
    const uint64_t emu = Nubo_KernelNowUs() - emu0;
    // A sleep of 50 ms should give about 200 ms of emulated time; the check asks for more than 150
    // ms.
    EXPECT_GT(emu, host * 3) << "four times as fast, loosely";
    Nubo_KernelPause(1);
    Nubo_KernelSetSpeed(1);  // while paused only the factor changes
    const uint64_t frozen = Nubo_KernelNowUs();
    Nubo_KernelPause(0);
    EXPECT_LT(Nubo_KernelNowUs() - frozen, 200000u);
    const uint64_t a = Nubo_KernelNowUs();
    // If a speed of 0 were accepted the clock would stand still, and the strict comparison after
    // the sleep would fail.
    Nubo_KernelSetSpeed(0);  // refused
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(Nubo_KernelNowUs(), a);
}

// This thread's processor time, in seconds.
double ThreadCpuSeconds() {
    timespec t;
    // Counts only the calling thread, so time spent asleep and work done on the interrupt thread
    // are left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}
std::atomic<bool> g_idle_timer_ran{false};
void IdleTimer() { g_idle_timer_ran = true; }

TEST(KernelTime, RealTimeDelaysAddUpWithoutDrift) {
    const uint64_t t0 = Nubo_KernelNowUs();
    for (int i = 0; i < 20; ++i) Nubo_ChargeNanoseconds(500000);
    const uint64_t elapsed = Nubo_KernelNowUs() - t0;
    // The total should be 10,000 us, with 10 us of tolerance. Losing just 1 us in each of the
    // twenty delays would give 9,980 and fail.
    EXPECT_GE(elapsed, 9990u) << "twenty delays of 0.5 ms";
    EXPECT_LT(elapsed, 1000000u) << "loosely";
}

// A wait that lets time pass (the card's waits) sleeps on the wall clock:
// the time passes, the thread's own processor time stays small (a charge
// spins for all of it), and a timer due meanwhile still runs.
TEST(KernelTime, RealTimeIdleSleepsThroughTheTime) {
    g_idle_timer_ran = false;
    const uint64_t t0 = Nubo_KernelNowUs();
    // Due 50 ms into about 200 ms of waiting, so it falls in the middle of the idle calls.
    Nubo_KernelPostAt(t0 + 50000, IdleTimer);
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < 200; ++i) Nubo_KernelIdleNanoseconds(1000000);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const uint64_t elapsed = Nubo_KernelNowUs() - t0;
    EXPECT_GE(elapsed, 199000u) << "two hundred waits of 1 ms";
    // For 200 ms of waiting the limit is 0.05 + 0.2 / 4 = 0.1 s of processor time. A wait that
    // spun throughout would use about 0.2 s.
    EXPECT_LT(cpu, 0.05 + elapsed * 1e-6 / 4) << "the waits kept the processor busy: " << cpu << " s in "
                                              << elapsed * 1e-6 << " s";
    for (int i = 0; i < 400 && !g_idle_timer_ran.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(g_idle_timer_ran.load());
}

TEST(KernelTime, ChargesCostNothingInRealTime) {
    EXPECT_EQ(Nubo_IsVideoClock(), 0);
    // On the audio clock this charge would be about 127 seconds (4,294,967,295 / 33,868,800); in
    // real time it adds nothing.
    Nubo_ChargeCycles(0xFFFFFFFFu);
    // The answer 0 means the cost was not taken, and so nothing is waiting to be collected on the
    // next line. On the audio clock the same call returns 1.
    EXPECT_EQ(Nubo_KernelChargeDispatch(1000), 0);
    EXPECT_EQ(Nubo_KernelTakeDeferredCycles(), 0u);
    // With no sample clock to stop at a deadline, the request comes back unchanged.
    EXPECT_EQ(Nubo_KernelSamplesToDeadline(887), 887u);
}

// Zero stands for "not run yet", and the test polls for a change from it.
std::atomic<uint64_t> g_timed_at{0};
std::atomic<uint64_t> g_timed_thread{0};
void TimedRecord() {
    g_timed_at = Nubo_KernelNowUs();
    g_timed_thread = Nubo_OsThreadId();
}
std::atomic<int> g_counter_fires{0};
void CounterFire() { g_counter_fires++; }

TEST(KernelRealTime, InterruptThreadRunsTimersLoosely) {
    g_timed_at = 0;
    g_counter_fires = 0;
    const uint64_t deadline = Nubo_KernelNowUs() + 20000;
    Nubo_KernelPostAt(deadline, TimedRecord);
    for (int i = 0; i < 400 && g_timed_at.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(g_timed_at.load(), 0u) << "the timed callback ran within two seconds";
    EXPECT_GE(g_timed_at.load(), deadline);
    EXPECT_NE(g_timed_thread.load(), Nubo_OsThreadId()) << "it ran on the interrupt thread";
    NuboClockView clock;
    Nubo_KernelGetClock(&clock);
    // The interrupt thread is running; on the audio clock, which has none, this field is -1.
    EXPECT_EQ(clock.irq_state, 1);

    // Counter 2 at 4,233,600 Hz with 42,336 counts: one interrupt every 10 ms.
    InterruptCallback(6, CounterFire);
    ASSERT_EQ(SetRCnt(2, 42336, 0x1000), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    InterruptCallback(6, nullptr);
    SetRCnt(2, 0, 0);
    // 300 ms at 10 ms each is about 30 interrupts. The wide range allows for late wake-ups, up to
    // about 450 ms of sleep.
    EXPECT_GE(g_counter_fires.load(), 10);
    EXPECT_LE(g_counter_fires.load(), 45);
}

std::atomic<int> g_rt_ticks{0};
void RealTimeHook() { g_rt_ticks++; }

TEST(KernelRealTime, VSyncWaitsForTheNextFieldLoosely) {
    NuboCallback old = Nubo_SetVBlankHook(RealTimeHook);
    VSync(0);
    VSync(0);  // the first present starts the video layer, which takes a while
    // VSync(-1) reads the field count without waiting for a field. The tick count is reset only
    // after this, so the slow start of the video layer is in neither figure.
    const int32_t before = VSync(-1);
    g_rt_ticks = 0;
    VSync(0);
    const int32_t after = VSync(-1);
    // The earlier hook goes back before the checks, so later fields no longer count here.
    Nubo_SetVBlankHook(old);
    EXPECT_GE(after - before, 1);
    // Real time on a machine that may be busy with other tests: only loose upper bounds.
    EXPECT_LE(after - before, 30) << "real time, loosely";
    EXPECT_GE(g_rt_ticks.load(), 1) << "the fields the counter made were ticked";
    EXPECT_LE(g_rt_ticks.load(), 31);
}

// The timed queue tells entries apart by their callback, so each N supplies a separate function to
// fill one place.
template <int N>
void Far() {}

void FillTheTimedQueue() {
    // An hour ahead, so none of these callbacks comes due while the test runs.
    const uint64_t far = Nubo_KernelNowUs() + 3600000000ull;
    NuboCallback fns[] = {Far<0>, Far<1>, Far<2>,  Far<3>,  Far<4>,  Far<5>,  Far<6>,  Far<7>,
                          Far<8>, Far<9>, Far<10>, Far<11>, Far<12>, Far<13>, Far<14>, Far<15>};
    for (NuboCallback fn : fns) Nubo_KernelPostAt(far, fn);
    Nubo_KernelPostAt(far + 5, Far<3>);  // a re-post moves its deadline, no new entry
    Nubo_KernelPostAt(far - 5, Far<4>);
    Nubo_KernelCancel(Far<16>);  // not queued: nothing happens
}

TEST(KernelDeathTest, SeventeenthTimedCallbackAborts) {
    // In this style the child process runs the test binary anew, so it does not inherit the
    // parent's interrupt thread or a timed queue used by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FillTheTimedQueue();
            Nubo_KernelPostAt(Nubo_KernelNowUs() + 3600000000ull, Far<16>);
        },
        "timed interrupt queue full \\(16 callbacks\\)");
}

TEST(KernelDeathTest, ModeSwitchIsAnExactComparison) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        const char *value;
        // The child's exit code: 1 if it came up on the audio clock and 0 for real time. A null
        // value means the variable is not set at all, as opposed to empty.
        int expected;
    } cases[] = {{"video", 1}, {"Video", 0}, {"video ", 0}, {"", 0}, {"videos", 0}, {nullptr, 0}};
    // Each case changes the environment only in its own child process, so this process stays in
    // real time and the cases do not affect each other.
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("NUBO_AUDIO_CLOCK", c.value, 1);
                else
                    unsetenv("NUBO_AUDIO_CLOCK");
                _exit(Nubo_IsVideoClock() == 1 ? 1 : 0);
            },
            testing::ExitedWithCode(c.expected), "")
            << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
