// Costs of the kernel entry points that the game calls on nearly every SDK
// call: the cycle charge (one load and a branch in real time), the kernel
// lock round, an event test and a random number.
#include <benchmark/benchmark.h>

#include "nubo/kernel.h"

static void BM_ChargeCyclesRealTime(benchmark::State &state) {
    for (auto _ : state) Nubo_ChargeCycles(433);
}
BENCHMARK(BM_ChargeCyclesRealTime);

static void BM_KernelLockRound(benchmark::State &state) {
    for (auto _ : state) {
        Nubo_KernelLock();
        Nubo_KernelUnlock();
    }
}
BENCHMARK(BM_KernelLockRound);

static void BM_TestEvent(benchmark::State &state) {
    const int32_t h = OpenEvent(0xF4000001u, 4, NUBO_EV_MODE_MARK, nullptr);
    EnableEvent((uint32_t)h);
    for (auto _ : state) benchmark::DoNotOptimize(TestEvent((uint32_t)h));
    CloseEvent((uint32_t)h);
}
BENCHMARK(BM_TestEvent);

static void BM_Rand(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(Nubo_Rand());
}
BENCHMARK(BM_Rand);
