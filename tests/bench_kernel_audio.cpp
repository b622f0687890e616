// The kernel's share of the audio-clocked mixer's steps: before each chunk
// the mixer asks how far the next timer deadline lets it go, after it the
// sample clock advances; both poll the timers. A root counter interrupts
// every 4 ms as the sound library's tick does; the steps are one sample
// long, as the small cycle charges of a game frame make them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "nubo/kernel.h"

namespace {

// The clock mode is read once, at the first call: set before any.
const int g_audio_clock = setenv("NUBO_AUDIO_CLOCK", "video", 1);

int g_ticks;
void Tick() { g_ticks++; }

void BM_MixerStepsBetweenDeadlines(benchmark::State &state) {
    InterruptCallback(6, Tick);
    SetRCnt(2, 16934, 0x1000);  // 4,233,600 Hz / 16,934: 4 ms
    uint64_t samples = 0;
    for (auto _ : state) {
        const uint32_t k = Nubo_KernelSamplesToDeadline(1);
        Nubo_KernelAdvanceSamples(k);
        samples += k;
        Nubo_KernelTakeDeferredCycles();
    }
    SetRCnt(2, 0, 0);
    InterruptCallback(6, nullptr);
    state.counters["ticks"] = g_ticks;
    state.counters["samples_per_s"] = benchmark::Counter((double)samples, benchmark::Counter::kIsRate);
    (void)g_audio_clock;
}
BENCHMARK(BM_MixerStepsBetweenDeadlines);

} // namespace
