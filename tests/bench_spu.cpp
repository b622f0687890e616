// The sound processor's mixer under full load: 24 looping voices at assorted
// pitches, all feeding the reverb, with the reverb writing into sound RAM.
// Reported as emulated seconds mixed per wall-clock second.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "nubo/nubo_spu.h"

namespace {

void SetUpFullLoad() {
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
    // 64 blocks of varied ADPCM, the last one looping back to the first.
    std::vector<uint8_t> blocks(64 * 16);
    uint32_t x = 12345;
    for (size_t i = 0; i < blocks.size(); i++) {
        x = x * 1103515245u + 12345u;
        blocks[i] = static_cast<uint8_t>(x >> 16);
    }
    for (int b = 0; b < 64; b++) {
        blocks[b * 16] = static_cast<uint8_t>(((b % 5) << 4) | (2 + b % 8));
        blocks[b * 16 + 1] = b == 0 ? 0x04 : (b == 63 ? 0x03 : 0x00);
    }
    Nubo_SpuWriteRam(0x2000, blocks.data(), static_cast<uint32_t>(blocks.size()));
    const uint16_t reverb[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
                                 0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
                                 0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000};
    for (int i = 0; i < 32; i++)
        Nubo_SpuWrite(0x1C0 + 2 * i, reverb[i]);
    Nubo_SpuWrite(SPU_REVERB_BASE, 0xFC18);
    Nubo_SpuWrite(SPU_REVERB_OUT_VOL_L, 0x3000);
    Nubo_SpuWrite(SPU_REVERB_OUT_VOL_R, 0x3000);
    Nubo_SpuWrite(SPU_MAIN_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_MAIN_VOL_R, 0x3FFF);
    Nubo_SpuWrite(SPU_CONTROL, 0xC081);
    for (int v = 0; v < SPU_VOICE_COUNT; v++) {
        Nubo_SpuWrite(v * 16 + SPU_VOICE_VOL_L, 0x0800);
        Nubo_SpuWrite(v * 16 + SPU_VOICE_VOL_R, 0x0800);
        Nubo_SpuWrite(v * 16 + SPU_VOICE_PITCH, static_cast<uint16_t>(0x0400 + v * 0x180));
        Nubo_SpuWrite(v * 16 + SPU_VOICE_START, 0x2000 / 8);
        Nubo_SpuWrite(v * 16 + SPU_VOICE_ADSR1, 0x80FF);
        Nubo_SpuWrite(v * 16 + SPU_VOICE_ADSR2, 0x5FC0);
    }
    Nubo_SpuWrite(SPU_REVERB_ON_LO, 0xFFFF);
    Nubo_SpuWrite(SPU_REVERB_ON_HI, 0x00FF);
    Nubo_SpuWrite(SPU_KEY_ON_LO, 0xFFFF);
    Nubo_SpuWrite(SPU_KEY_ON_HI, 0x00FF);
}

void BM_SpuMixFullLoad(benchmark::State &state) {
    SetUpFullLoad();
    const uint32_t chunk = 2048;
    std::vector<int16_t> out(chunk * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        SpuMix(out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
        frames += chunk;
    }
    int active = 0;
    for (int v = 0; v < SPU_VOICE_COUNT; v++)
        active += Nubo_SpuGetState()->voices[v].active;
    state.counters["active_voices"] = active;
    state.counters["emulated_s_per_s"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpuMixFullLoad);

} // namespace

namespace {

// No voice playing and the reverb's registers at 0: the cost of the mixer's
// fixed work per frame (CD pull, noise, voice checks, reverb, capture).
void BM_SpuMixIdle(benchmark::State &state) {
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
    Nubo_SpuWrite(SPU_CONTROL, 0xC000);
    const uint32_t chunk = 2048;
    std::vector<int16_t> out(chunk * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        SpuMix(out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
        frames += chunk;
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpuMixIdle);

} // namespace
