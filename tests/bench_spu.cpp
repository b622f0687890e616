// The sound processor's mixer under full load: 24 looping voices at assorted
// pitches, all feeding the reverb, with the reverb writing into sound RAM;
// once on random ADPCM data and once on a signal encoded as recorded
// sounds are.
// Reported as emulated seconds mixed per wall-clock second.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "nubo/nubo_spu.h"
#include "spu_blocks.h"

namespace {

// 64 blocks of random ADPCM bytes (random filters and shifts, so that the
// decoded samples clamp about half the time, which recorded sounds seldom
// do), the last one looping back to the first.
std::vector<uint8_t> RandomBlocks() {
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
    return blocks;
}

// 64 blocks encoded from a signal as a recorded sound would be: three
// tones whose periods divide the loop's 1,792 samples, at most 16,000 in
// all, the last block looping back to the first.
std::vector<uint8_t> SignalBlocks() {
    std::vector<int16_t> samples(64 * 28);
    for (size_t n = 0; n < samples.size(); n++) {
        const double t = 2.0 * 3.141592653589793 * static_cast<double>(n) / static_cast<double>(samples.size());
        samples[n] = static_cast<int16_t>(9000.0 * sin(7.0 * t) + 5000.0 * sin(32.0 * t + 1.0) + 2000.0 * sin(101.0 * t));
    }
    std::vector<kvspu::Block> encoded = kvspu::EncodeSamples(samples);
    std::vector<uint8_t> blocks(64 * 16);
    for (int b = 0; b < 64; b++) {
        encoded[b].flags = b == 0 ? 0x04 : (b == 63 ? 0x03 : 0x00);
        kvspu::EncodeBlock(encoded[b], &blocks[b * 16]);
    }
    return blocks;
}

// The share of decoded samples (one pass over the blocks) whose value
// leaves 16 bits and is clamped.
double ClampedShare(const std::vector<uint8_t> &blocks) {
    static const int kF0[5] = {0, 60, 115, 98, 122}, kF1[5] = {0, 0, -52, -55, -60};
    int32_t s1 = 0, s2 = 0, clamped = 0;
    for (size_t b = 0; b < blocks.size(); b += 16) {
        const int filter = (blocks[b] >> 4) > 4 ? 4 : blocks[b] >> 4, shift = blocks[b] & 15;
        const int ls = shift > 12 ? 9 : 12 - shift;
        for (int i = 0; i < 28; i++) {
            const int nibble = ((blocks[b + 2 + i / 2] >> (4 * (i & 1))) & 15) ^ 8;
            int32_t v = (nibble - 8) * (1 << ls) + ((s1 * kF0[filter]) >> 6) + ((s2 * kF1[filter]) >> 6);
            if (v < -32768 || v > 32767) {
                clamped++;
                v = v < 0 ? -32768 : 32767;
            }
            s2 = s1;
            s1 = v;
        }
    }
    return static_cast<double>(clamped) / static_cast<double>(blocks.size() / 16 * 28);
}

void SetUpFullLoad(const std::vector<uint8_t> &blocks, bool key_on = true) {
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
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
    if (!key_on)
        return;
    Nubo_SpuWrite(SPU_KEY_ON_LO, 0xFFFF);
    Nubo_SpuWrite(SPU_KEY_ON_HI, 0x00FF);
}

// Mixes chunks of state.range(0) frames; reports emulated seconds mixed per
// second.
void MixChunks(benchmark::State &state) {
    const uint32_t chunk = static_cast<uint32_t>(state.range(0));
    std::vector<int16_t> out(chunk * 2);
    uint64_t frames = 0;
    for (auto _ : state) {
        SpuMix(out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
        frames += chunk;
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void FullLoad(benchmark::State &state, const std::vector<uint8_t> &blocks) {
    SetUpFullLoad(blocks);
    MixChunks(state);
    int active = 0;
    for (int v = 0; v < SPU_VOICE_COUNT; v++)
        active += Nubo_SpuGetState()->voices[v].active;
    state.counters["active_voices"] = active;
    state.counters["clamped_share"] = ClampedShare(blocks);
}
void BM_SpuMixFullLoad(benchmark::State &state) { FullLoad(state, RandomBlocks()); }
// The reverb writing its work area with no voice playing, as in a quiet
// stretch of a race; chunks of three frames are the commonest there.
void BM_SpuMixReverbOnly(benchmark::State &state) {
    SetUpFullLoad(RandomBlocks(), false);
    MixChunks(state);
}
BENCHMARK(BM_SpuMixReverbOnly)->Arg(2048)->Arg(3);
void BM_SpuMixFullLoadSignal(benchmark::State &state) { FullLoad(state, SignalBlocks()); }
// Chunks of 2,048 frames, as the audio device asks for them, and of one
// frame, as the audio clock mixes between a game's small cycle charges.
BENCHMARK(BM_SpuMixFullLoad)->Arg(2048)->Arg(3)->Arg(1);
BENCHMARK(BM_SpuMixFullLoadSignal)->Arg(2048);

} // namespace

namespace {

// No voice playing and the reverb's registers at 0: the cost of the mixer's
// fixed work per frame (CD pull, noise, voice checks, reverb, capture).
void BM_SpuMixIdle(benchmark::State &state) {
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
    Nubo_SpuWrite(SPU_CONTROL, 0xC000);
    MixChunks(state);
}
BENCHMARK(BM_SpuMixIdle)->Arg(2048)->Arg(3)->Arg(1);

} // namespace
