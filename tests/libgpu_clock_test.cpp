// The graphics library's cycle charges as the audio-clocked kernel sees them:
// while the caller owns the kernel lock every charge goes to the deferred
// budget, which is read back exactly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "gpu_recorder.h"
#include "nubo/kernel.h"
#include "sdk/libgpu.h"

namespace {

// Empties the deferred budget before the call so that charges left from earlier work don't count.
// The second read comes before the unlock, while the caller still owns the lock and charges still
// go to that budget.
template <typename F>
uint32_t Charged(F call)
{
    Nubo_KernelTakeDeferredCycles();
    Nubo_KernelLock();
    call();
    uint32_t cycles = Nubo_KernelTakeDeferredCycles();
    Nubo_KernelUnlock();
    return cycles;
}

TEST(LibGpuClock, CallsChargeTheirCycles)
{
    ASSERT_EQ(Nubo_IsVideoClock(), 1);
    ResetGraph(0);
    // The table, buffers and environments are static because the cases hold plain function
    // pointers: a lambda that captured locals would not convert to one.
    static std::vector<P_TAG> ot(704);
    static std::vector<uint16_t> pixels(64 * 64);
    static RECT r = {0, 0, 64, 64};
    static DRAWENV draw;
    static DISPENV disp;
    static POLY_F3 tri;
    SetDefDrawEnv(&draw, 0, 0, 320, 240);
    SetDefDispEnv(&disp, 0, 0, 320, 240);
    memset(&tri, 0, sizeof tri);
    struct Case {
        const char *name;
        void (*call)();
        uint32_t cycles;
    };
    // The order of the cases matters: the first links the 704 entries that the DrawOTag case
    // walks. The sums follow the charge formula: 704 entries add (704 + 15) >> 4 = 44 and a base
    // of 330, and 4096 pixels are 2048 words, adding (2048 + 15) >> 4 = 128 and a base of 830.
    const Case cases[] = {
        {"ClearOTagR 704", [] { ClearOTagR(ot.data(), 704); }, 704 + 44 + 330},
        {"ClearOTagR 0", [] { ClearOTagR(ot.data(), 0); }, 330},
        {"DrawOTag of an empty table", [] { DrawOTag(&ot[703]); }, 468 + 61 * 704},
        {"DrawSync", [] { DrawSync(0); }, 246},
        {"LoadImage 64 x 64", [] { LoadImage(&r, pixels.data()); }, 2048 + 128 + 830},
        {"LoadImage empty", [] {
             RECT e = {0, 0, 0, 5};
             LoadImage(&e, pixels.data());
         }, 830},
        {"PutDrawEnv", [] { PutDrawEnv(&draw); }, 19816},
        {"GetDrawEnv", [] { GetDrawEnv(&draw); }, 19066},
        {"PutDispEnv", [] { PutDispEnv(&disp); }, 4941},
        {"GetDispEnv", [] { GetDispEnv(&disp); }, 4378},
        {"AddPrim", [] { AddPrim(&ot[5], &tri); }, 38},
        {"SetSemiTrans", [] { SetSemiTrans(&tri, 1); }, 13},
        {"SetShadeTex", [] { SetShadeTex(&tri, 1); }, 13},
        {"SetPolyF3", [] { SetPolyF3(&tri); }, 5},
        {"StoreImage charges nothing", [] { StoreImage(&r, pixels.data()); }, 0},
        {"SetDrawArea charges nothing", [] {
             DR_AREA a;
             SetDrawArea(&a, &r);
         }, 0},
    };
    // Each case starts from a drained budget, so the figures don't add up across the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Charged(c.call), c.cycles);
    }
    DrawSync(0);
}

} // namespace
