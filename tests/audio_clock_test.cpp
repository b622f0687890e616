// The audio-clocked mode (NUBO_AUDIO_CLOCK=video, set for this executable):
// emulated time becomes mixed samples, fields tick the vblank, and the
// kernel's timers fire between mixing chunks at their sample.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"

namespace {

std::atomic<uint64_t> g_frames{0};
std::atomic<int64_t> g_sum_left{0};

void CountFrames(const int16_t *frames, uint32_t count, void *) {
    g_frames += count;
    int64_t s = 0;
    for (uint32_t i = 0; i < count; i++)
        s += frames[i * 2] < 0 ? -frames[i * 2] : frames[i * 2];
    g_sum_left += s;
}

int32_t Ticks() {
    return VSync(-1);
}

// Exactly k more samples: the carried remainder stays below 44,100
// millionths for the few charges a test makes after its fresh start.
uint64_t MicrosecondsFor(uint64_t k) {
    return (k * 1000000 + 44099) / 44100;
}

class AudioClock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        // A fresh audio clock for every test: NTSC, no field pending, no remainders.
        Nubo_AudioShutdown();
        EXPECT_EQ(Nubo_AudioIsPaused(), 1); // not started yet
        ASSERT_EQ(Nubo_AudioInit(), 0);
        Nubo_AudioSetCapture(CountFrames, nullptr);
    }
};

TEST_F(AudioClock, StartsAndRunsOnTheAudioClock) {
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
    EXPECT_EQ(Nubo_AudioInit(), 0);
    EXPECT_TRUE(Nubo_SpuGetState()->initialised);
    // The first charge of time starts the layer on its own.
    Nubo_AudioShutdown();
    EXPECT_EQ(Nubo_AudioClockAdvance(1000), 1);
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
}

TEST_F(AudioClock, OneSecondMixesExactlyOneSecondOfSamples) {
    struct Case {
        int pal;
        int ticks;
    };
    // NTSC: 44,100 / 737.2445 = 59.8 fields; PAL: 44,100 / 886.4889 = 49.7 (from a field start).
    for (const Case &c : {Case{0, 59}, Case{1, 49}}) {
        SCOPED_TRACE(c.pal);
        SetUp();
        Nubo_AudioSetPal(c.pal);
        uint64_t f0 = g_frames;
        int32_t t0 = Ticks();
        EXPECT_EQ(Nubo_AudioClockAdvance(1000000), 1);
        EXPECT_EQ(g_frames - f0, 44100u);
        EXPECT_EQ(Ticks() - t0, c.ticks);
        EXPECT_EQ(Nubo_AudioClockAdvance(1000000), 1);
        EXPECT_EQ(g_frames - f0, 88200u);
        EXPECT_EQ(Ticks() - t0, c.pal ? 99 : 119);
    }
}

TEST_F(AudioClock, ChargedCyclesDriveTheClock) {
    uint64_t f0 = g_frames;
    uint64_t now0 = Nubo_KernelNowUs();
    Nubo_ChargeCycles(NUBO_CPU_HZ); // one emulated second
    uint64_t mixed = g_frames - f0;
    // One second of samples, plus whatever the vblank ticks of that second
    // charged themselves; the kernel's clock agrees with the samples mixed.
    EXPECT_GE(mixed, 44100u);
    EXPECT_LT(mixed, 44100u + 4410u);
    uint64_t now1 = Nubo_KernelNowUs();
    EXPECT_NEAR(static_cast<double>(now1 - now0), mixed * 1e6 / 44100.0, 25.0);
}

TEST_F(AudioClock, SubSampleRemaindersAreKept) {
    // 10 us: 441,000 millionths of a sample, nothing mixed; 13 us more make one.
    uint64_t f0 = g_frames;
    EXPECT_EQ(Nubo_AudioClockAdvance(10), 1);
    EXPECT_EQ(g_frames - f0, 0u);
    EXPECT_EQ(Nubo_AudioClockAdvance(13), 1);
    EXPECT_EQ(g_frames - f0, 1u);
    // 441,000 + 573,300 - 1,000,000 = 14,300 left: 977 us more give 43 samples
    // (14,300 + 43,085,700 = 43,100,000).
    EXPECT_EQ(Nubo_AudioClockAdvance(977), 1);
    EXPECT_EQ(g_frames - f0, 44u);
}

TEST_F(AudioClock, FieldLengthsCarryTheirFractionsExactly) {
    struct Case {
        int pal;
        uint64_t num, den;
        uint32_t short_len;
    };
    for (const Case &c : {Case{0, 527799972, 715909, 737}, Case{1, 628856592, 709379, 886}}) {
        SCOPED_TRACE(c.pal);
        SetUp();
        Nubo_AudioSetPal(c.pal);
        uint64_t total = 0;
        for (uint64_t k = 1; k <= 20000; k++) {
            uint64_t f0 = g_frames;
            Nubo_AudioFlushField(c.pal); // no samples pending: one whole field
            uint64_t len = g_frames - f0;
            ASSERT_TRUE(len == c.short_len || len == c.short_len + 1u) << k;
            total += len;
            ASSERT_EQ(total, k * c.num / c.den) << k;
        }
    }
}

TEST_F(AudioClock, HalfAnHourOfPalTimeTicksEveryField) {
    Nubo_AudioSetPal(1);
    int32_t t0 = Ticks();
    uint64_t f0 = g_frames;
    for (int s = 0; s < 1800; s++)
        ASSERT_EQ(Nubo_AudioClockAdvance(1000000), 1);
    EXPECT_EQ(g_frames - f0, 1800u * 44100u);
    // floor(79,380,000 x 709,379 / 628,856,592) = 89,544 finished fields (49.75 Hz).
    const uint64_t fields = static_cast<uint64_t>(1800) * 44100 * 709379 / 628856592;
    EXPECT_EQ(fields, 89544u);
    EXPECT_EQ(static_cast<uint64_t>(Ticks() - t0), fields);
}

TEST_F(AudioClock, FlushMixesTheRestOfTheField) {
    uint64_t f0 = g_frames;
    int32_t t0 = Ticks();
    Nubo_AudioClockAdvance(MicrosecondsFor(300)); // 300 samples into a fresh field
    EXPECT_EQ(g_frames - f0, 300u);
    Nubo_AudioFlushField(0);
    uint64_t field = g_frames - f0;
    EXPECT_TRUE(field == 737 || field == 738) << field;
    EXPECT_EQ(Ticks(), t0); // the flush itself runs no tick
    // A different standard drops the partial field and mixes a whole new one.
    f0 = g_frames;
    Nubo_AudioClockAdvance(MicrosecondsFor(100));
    Nubo_AudioFlushField(1);
    EXPECT_EQ(g_frames - f0, 100u + 886u);
    Nubo_AudioSetPal(0);
}

TEST_F(AudioClock, RetimingAFieldMovesTheNextTick) {
    // No samples pending: the current line is 0, which is in both ranges:
    // no tick; the field now ends at line 100: round(737.2445 x 100 / 263) = 280.
    int32_t t0 = Ticks();
    Nubo_AudioRetimeField(0, 263, 0, 100);
    EXPECT_EQ(Ticks(), t0);
    Nubo_AudioClockAdvance(MicrosecondsFor(279));
    EXPECT_EQ(Ticks(), t0);
    Nubo_AudioClockAdvance(MicrosecondsFor(1));
    EXPECT_EQ(Ticks(), t0 + 1);

    // A field just started sits at the old end line; an old end past the
    // field's 263 lines wraps to line 0, inside the old range and outside
    // the new one: the tick runs at once, and the next comes after
    // round(737.2445 x 20 / 263) = 56 samples.
    Nubo_AudioRetimeField(0, 300, 10, 20);
    EXPECT_EQ(Ticks(), t0 + 2);
    Nubo_AudioClockAdvance(MicrosecondsFor(55));
    EXPECT_EQ(Ticks(), t0 + 2);
    Nubo_AudioClockAdvance(MicrosecondsFor(1));
    EXPECT_EQ(Ticks(), t0 + 3);
}

std::atomic<int> g_timer_runs{0};
std::atomic<uint64_t> g_timer_now{0};
std::atomic<int> g_inner_result{-1};
std::atomic<uint64_t> g_inner_frames{0};

void TimerCallback(void) {
    g_timer_runs++;
    g_timer_now = Nubo_KernelNowUs();
    uint64_t before = g_frames;
    g_inner_result = Nubo_AudioClockAdvance(5000); // from inside the mix: no time taken
    g_inner_frames = g_frames - before;
}

TEST_F(AudioClock, TimersFireBetweenChunksAtTheirSample) {
    for (uint64_t offset : {1000u, 4567u, 12345u}) {
        SCOPED_TRACE(offset);
        g_timer_runs = 0;
        uint64_t deadline = Nubo_KernelNowUs() + offset;
        Nubo_KernelPostAt(deadline, TimerCallback);
        uint64_t now0 = Nubo_KernelNowUs();
        Nubo_AudioClockAdvance(20000);
        EXPECT_EQ(g_timer_runs, 1);
        // It ran at the first sample at or past its deadline.
        EXPECT_GE(g_timer_now, deadline);
        EXPECT_LT(g_timer_now, deadline + 23);
        EXPECT_EQ(g_inner_result, 1);
        EXPECT_EQ(g_inner_frames, 0u);
        EXPECT_NEAR(static_cast<double>(Nubo_KernelNowUs() - now0), 20000.0, 23.0);
    }
}

TEST_F(AudioClock, PausedClockTakesNoTime) {
    Nubo_AudioPause();
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    uint64_t f0 = g_frames;
    EXPECT_EQ(Nubo_AudioClockAdvance(100000), 0);
    Nubo_AudioFlushField(0);
    EXPECT_EQ(g_frames, f0);
    Nubo_AudioResume();
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
    EXPECT_EQ(Nubo_AudioClockAdvance(100000), 1);
    EXPECT_EQ(g_frames - f0, 4410u);
}

TEST_F(AudioClock, MixesTheSoundProcessor) {
    // A looping block at full level through voice 0: the mixed frames are not silent.
    uint8_t block[16] = {0x00, 0x07};
    for (int i = 2; i < 16; i++)
        block[i] = 0x77;
    Nubo_SpuWriteRam(0x1000, block, 16);
    Nubo_SpuWrite(SPU_VOICE_START, 0x1000 / 8);
    Nubo_SpuWrite(SPU_VOICE_PITCH, 0x1000);
    Nubo_SpuWrite(SPU_VOICE_ADSR1, 0x00FF);
    Nubo_SpuWrite(SPU_VOICE_ADSR2, 0x1FDF);
    Nubo_SpuWrite(SPU_VOICE_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_MAIN_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_CONTROL, 0xC000);
    Nubo_SpuWrite(SPU_KEY_ON_LO, 1);
    int64_t s0 = g_sum_left;
    Nubo_AudioClockAdvance(10000);
    EXPECT_GT(g_sum_left - s0, 441 * 10000);
    Nubo_SpuWrite(SPU_KEY_OFF_LO, 1);
    Nubo_SpuWrite(SPU_MAIN_VOL_L, 0);
}

} // namespace
