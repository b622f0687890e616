/*
 * Implements the kernel's clock, lock, posting and charging calls over plain globals that a test
 * can read and set. Posting only queues a callback; it runs when RunKernel is called. RunKernel
 * never moves the clock itself, so a timed callback stays queued until g_now_ns reaches its
 * deadline.
 */
#include "manual_kernel.h"

#include <stddef.h>

namespace manual_kernel {

uint64_t g_now_ns = 1000000000;
std::vector<NuboCallback> g_posted;
std::vector<Timed> g_timed;
int g_lock_depth = 0;

void RunKernel(int max_rounds) {
    for (int round = 0; round < max_rounds; ++round) {
        bool ran = false;
        std::vector<NuboCallback> posted;
        // Emptying the queue first leaves callbacks posted during this round for the next one, and
        // their push_back cannot disturb the loop.
        posted.swap(g_posted);
        for (NuboCallback fn : posted) {
            fn();
            ran = true;
        }
        for (size_t i = 0; i < g_timed.size(); ++i) {
            if (g_timed[i].deadline_us * 1000 > g_now_ns) continue;
            NuboCallback fn = g_timed[i].fn;
            // Erased before the call, so the callback can post itself again without losing the new
            // entry.
            g_timed.erase(g_timed.begin() + (long)i);
            fn();
            ran = true;
            break;
        }
        if (!ran) return;
    }
}

} // namespace manual_kernel

using namespace manual_kernel;

extern "C" {
uint64_t Nubo_KernelNowUs(void) { return g_now_ns / 1000; }
int32_t Nubo_IsVideoClock(void) { return 1; } // the manual clock is emulated time: it moves only when told
void Nubo_KernelLock(void) { ++g_lock_depth; }
void Nubo_KernelUnlock(void) { --g_lock_depth; }
void Nubo_KernelPost(NuboCallback callback) { g_posted.push_back(callback); }
void Nubo_KernelPostAt(uint64_t deadline_us, NuboCallback callback) {
    // A callback holds at most one timed entry; posting it again moves the deadline.
    for (Timed &t : g_timed)
        if (t.fn == callback) {
            t.deadline_us = deadline_us;
            return;
        }
    g_timed.push_back({deadline_us, callback});
}
void Nubo_KernelCancel(NuboCallback callback) {
    for (size_t i = 0; i < g_timed.size(); ++i)
        if (g_timed[i].fn == callback) {
            g_timed.erase(g_timed.begin() + (long)i);
            return;
        }
}
void Nubo_ChargeCycles(uint32_t) {}
void Nubo_ChargeNanoseconds(uint64_t ns) { g_now_ns += ns; }
}
