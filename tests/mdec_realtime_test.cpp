// The motion decoder's output timing on the wall clock (the real-time
// mode): completions come from the interrupt thread by themselves, and a
// wait returns once the kernel clock reaches the due time, also while the
// waiting thread holds the kernel lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <vector>

#include "nubo/kernel.h"
#include "nubo/mdec.h"
#include "sdk/libpress.h"

namespace {

constexpr uint16_t kEnd = 0xFE00;
constexpr uint32_t kColour24 = 0x30000000u;

std::atomic<int> g_done{0};
std::atomic<uint64_t> g_done_at[4];

void OutputDone(int32_t) {
    const int n = g_done.load();
    if (n < 4) g_done_at[n].store(Nubo_KernelNowUs());
    g_done.store(n + 1);
}

// Decodes `macroblocks` DC-only macroblocks at 24-bit depth; returns the
// kernel time just before.
uint64_t Decode(int macroblocks) {
    std::vector<uint32_t> w(1 + macroblocks * 6);
    w[0] = kColour24 | (uint32_t)(macroblocks * 6);
    for (int i = 0; i < macroblocks * 6; ++i) w[1 + i] = (uint32_t)kEnd << 16; // DC 0, end of block
    const uint64_t t0 = Nubo_KernelNowUs();
    MdecWriteCommand(w.data(), macroblocks * 6);
    EXPECT_EQ(MdecError(), 0);
    return t0;
}

class MdecRealTime : public ::testing::Test {
protected:
    std::vector<uint32_t> buffer = std::vector<uint32_t>(4 * 192);
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 0);
        MdecReset(0);
        g_done.store(0);
        DMACallback(1, OutputDone);
    }
    void TearDown() override {
        DMACallback(1, nullptr);
        MdecReset(0);
    }
    // Waits up to two seconds of wall time for n completions.
    bool WaitFor(int n) {
        for (int i = 0; i < 2000 && g_done.load() < n; ++i) usleep(1000);
        return g_done.load() >= n;
    }
};

TEST_F(MdecRealTime, CompletionsArriveByThemselves) {
    const uint64_t t0 = Decode(2);
    MdecReadOutput(buffer.data(), 192);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_GE(g_done_at[0].load() - t0, 101u);
    MdecReadOutput(buffer.data(), 192);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_GE(g_done_at[1].load() - t0, 202u);
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_EQ(g_done.load(), 2);
}

TEST_F(MdecRealTime, WaitReturnsAtTheDueTime) {
    const uint64_t t0 = Decode(4);
    MdecReadOutput(buffer.data(), 2 * 192);
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_GE(Nubo_KernelNowUs() - t0, 202u);
    EXPECT_EQ(g_done.load(), 1);
    // Holding the kernel lock keeps the interrupt thread out; the wait
    // completes the transfer itself.
    Nubo_KernelLock();
    MdecReadOutput(buffer.data(), 192);
    EXPECT_EQ(MdecWaitOutput(), 0);
    EXPECT_GE(Nubo_KernelNowUs() - t0, 303u);
    EXPECT_EQ(g_done.load(), 2);
    Nubo_KernelUnlock();
    // A read whose time has passed completes at once.
    usleep(2000);
    MdecReadOutput(buffer.data(), 192);
    EXPECT_EQ(g_done.load(), 3);
    EXPECT_EQ(MdecWaitOutput(), 0);
    usleep(2000);
    EXPECT_EQ(g_done.load(), 3);
}

// The movie's pattern: each completion asks for the next piece from the
// callback, on the interrupt thread.
std::vector<uint32_t> g_pieces(6 * 192);
void NextPiece(int32_t) {
    const int n = g_done.load() + 1;
    if (n <= 4) g_done_at[n - 1].store(Nubo_KernelNowUs());
    g_done.store(n);
    if (n < 6) DecDCTout(&g_pieces[(size_t)n * 192], 192);
}

TEST_F(MdecRealTime, CallbackChain) {
    DecDCToutCallback(NextPiece);
    const uint64_t t0 = Decode(6);
    DecDCTout(g_pieces.data(), 192);
    ASSERT_TRUE(WaitFor(6));
    for (int i = 0; i < 4; ++i) EXPECT_GE(g_done_at[i].load() - t0, 101u * (uint64_t)(i + 1)) << i;
    EXPECT_EQ(MdecStatus() >> 31, 1u);
    for (uint32_t w : g_pieces) ASSERT_EQ(w, 0x80808080u);
    DecDCToutCallback(nullptr);
}

} // namespace
