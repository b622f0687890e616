// Real-time audio output through an SDL audio stream. The same tests run
// under SDL's dummy driver (audio_output_test), its disk driver, which writes
// what is played into a file (audio_disk_test), and a driver that does not
// exist (audio_nodevice_test): the game then runs silent.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "test_util.h"

namespace {

std::atomic<uint64_t> g_frames{0};
std::atomic<uint64_t> g_nonzero{0};
std::atomic<int> g_main_thread_calls{0};
SDL_ThreadID g_main_thread;

void Capture(const int16_t *frames, uint32_t count, void *) {
    if (SDL_GetCurrentThreadID() == g_main_thread)
        g_main_thread_calls++;
    uint64_t nz = 0;
    for (uint32_t i = 0; i < count * 2; i++)
        nz += frames[i] != 0;
    g_nonzero += nz;
    g_frames += count;
}

bool WaitFor(uint64_t frames, int max_ms) {
    uint64_t target = g_frames + frames;
    for (int i = 0; i < max_ms / 5; i++) {
        if (g_frames >= target)
            return true;
        SDL_Delay(5);
    }
    return false;
}

const char *Driver() {
    const char *d = getenv("SDL_AUDIO_DRIVER");
    return d ? d : "";
}

// A looping square wave (period 28 samples) through voice 0 at full level.
void StartTone() {
    uint8_t block[16] = {0x00, 0x07};
    for (int i = 2; i < 9; i++)
        block[i] = 0x77;
    for (int i = 9; i < 16; i++)
        block[i] = 0x88;
    Nubo_SpuWriteRam(0x1000, block, 16);
    Nubo_SpuWrite(SPU_VOICE_START, 0x1000 / 8);
    Nubo_SpuWrite(SPU_VOICE_PITCH, 0x1000);
    Nubo_SpuWrite(SPU_VOICE_ADSR1, 0x00FF);
    Nubo_SpuWrite(SPU_VOICE_ADSR2, 0x1FDF);
    Nubo_SpuWrite(SPU_VOICE_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_VOICE_VOL_R, 0x3FFF);
    Nubo_SpuWrite(SPU_MAIN_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_MAIN_VOL_R, 0x3FFF);
    Nubo_SpuWrite(SPU_CONTROL, 0xC000);
    Nubo_SpuWrite(SPU_KEY_ON_LO, 1);
}

std::string g_disk_file;
int g_init_errors;

void CountInitErrors(void *, int category, SDL_LogPriority priority, const char *message) {
    if (priority >= SDL_LOG_PRIORITY_ERROR && strstr(message, "failed to init SDL audio"))
        g_init_errors++;
    SDL_GetDefaultLogOutputFunction()(nullptr, category, priority, message);
}

class AudioOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_main_thread = SDL_GetCurrentThreadID();
        SDL_SetLogOutputFunction(CountInitErrors, nullptr);
        if (strcmp(Driver(), "disk") == 0) {
            static kvtest::TempDir dir("audio_disk");
            g_disk_file = dir.file("out.raw");
            SDL_SetHint("SDL_AUDIO_DISK_OUTPUT_FILE", g_disk_file.c_str());
        }
    }
};

TEST_F(AudioOutput, VolumeRangeWithAndWithoutStream) {
    // Before start-up there is no stream: the value is only kept.
    struct Case {
        int32_t volume, result, kept;
    };
    const Case cases[] = {{55, 0, 55}, {101, -1, 55}, {-1, -1, 55}, {0, 0, 0}, {100, 0, 100}, {1000, -1, 100}};
    for (const Case &c : cases) {
        EXPECT_EQ(Nubo_AudioSetVolume(c.volume), c.result) << c.volume;
        EXPECT_EQ(Nubo_AudioGetVolume(), c.kept) << c.volume;
    }
    if (Nubo_AudioInit() != 0)
        return; // no device: covered below
    for (const Case &c : cases) {
        EXPECT_EQ(Nubo_AudioSetVolume(c.volume), c.result) << c.volume;
        EXPECT_EQ(Nubo_AudioGetVolume(), c.kept) << c.volume;
    }
}

TEST_F(AudioOutput, NoDeviceRunsSilent) {
    if (strcmp(Driver(), "no-such-driver") != 0)
        GTEST_SKIP() << "only without an audio device";
    EXPECT_EQ(Nubo_AudioInit(), -1);
    EXPECT_EQ(Nubo_AudioInit(), -1); // tried again, quietly
    EXPECT_EQ(Nubo_AudioInit(), -1);
    // Every attempt of this run failed; the log said why once.
    EXPECT_EQ(g_init_errors, 1);
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    // The rest of the layer works without a stream.
    Nubo_AudioLock();
    Nubo_AudioUnlock();
    EXPECT_EQ(Nubo_AudioSetVolume(40), 0);
    Nubo_AudioSetSpeed(2);
    Nubo_AudioPause();
    Nubo_AudioResume();
    EXPECT_EQ(Nubo_AudioClockAdvance(1000), 0);
    // The sound processor's registers still work (the game writes them regardless).
    Nubo_SpuWrite(SPU_MAIN_VOL_L, 0x1234);
    EXPECT_EQ(Nubo_SpuRead(SPU_MAIN_VOL_L), 0x1234);
}

TEST_F(AudioOutput, MixesOnTheAudioThreadAndPauses) {
    if (strcmp(Driver(), "no-such-driver") == 0)
        GTEST_SKIP() << "no audio device";
    ASSERT_EQ(Nubo_AudioInit(), 0);
    EXPECT_EQ(Nubo_AudioInit(), 0);
    Nubo_AudioSetCapture(Capture, nullptr);
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
    ASSERT_TRUE(WaitFor(4410, 3000));
    EXPECT_EQ(g_main_thread_calls, 0);
    // Real-time mode takes no time on the audio clock.
    EXPECT_EQ(Nubo_AudioClockAdvance(1000), 0);

    Nubo_AudioPause();
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    SDL_Delay(100);
    uint64_t paused_at = g_frames;
    SDL_Delay(300);
    EXPECT_EQ(g_frames, paused_at);
    Nubo_AudioResume();
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
    EXPECT_TRUE(WaitFor(4410, 3000));

    Nubo_AudioSetSpeed(2);
    EXPECT_TRUE(WaitFor(4410, 3000));
    Nubo_AudioSetSpeed(1);
}

TEST_F(AudioOutput, ToneThroughTheRegistersReachesTheOutput) {
    if (strcmp(Driver(), "no-such-driver") == 0)
        GTEST_SKIP() << "no audio device";
    ASSERT_EQ(Nubo_AudioInit(), 0);
    Nubo_AudioSetCapture(Capture, nullptr);
    ASSERT_EQ(Nubo_AudioSetVolume(100), 0);
    uint64_t nz0 = g_nonzero;
    StartTone();
    ASSERT_TRUE(WaitFor(44100 / 4, 3000));
    EXPECT_GT(g_nonzero - nz0, 10000u);
    if (g_disk_file.empty())
        return;

    // The disk driver wrote what was played: the square wave is in the file.
    SDL_Delay(200);
    std::string bytes = kvtest::ReadFile(g_disk_file);
    ASSERT_GT(bytes.size(), 44100u);
    size_t frames = bytes.size() / 4;
    const int16_t *s = reinterpret_cast<const int16_t *>(bytes.data());
    size_t loud = 0, periodic = 0, compared = 0;
    for (size_t i = 0; i + 28 < frames; i++) {
        if (s[i * 2] > 8000 || s[i * 2] < -8000)
            loud++;
        if (s[i * 2] != 0) {
            compared++;
            periodic += s[i * 2] == s[(i + 28) * 2];
        }
    }
    EXPECT_GT(loud, 2000u);
    EXPECT_GT(periodic, compared * 9 / 10);

    // Volume 0 silences the stream.
    ASSERT_EQ(Nubo_AudioSetVolume(0), 0);
    SDL_Delay(300);
    std::string before = kvtest::ReadFile(g_disk_file);
    SDL_Delay(300);
    std::string after = kvtest::ReadFile(g_disk_file);
    ASSERT_GT(after.size(), before.size() + 4000);
    size_t nonzero = 0;
    for (size_t i = before.size(); i < after.size(); i++)
        nonzero += after[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    Nubo_AudioSetVolume(100);
}

// The program's exit shuts SDL down with the window before the audio layer's
// own shutdown runs; SDL_Quit has then destroyed the stream already, and the
// layer must not destroy it a second time.
TEST_F(AudioOutput, ShutdownAfterSdlQuitLeavesTheDestroyedStreamAlone) {
    if (strcmp(Driver(), "no-such-driver") == 0)
        GTEST_SKIP() << "no audio device";
    ASSERT_EQ(Nubo_AudioInit(), 0);
    SDL_Quit();
    Nubo_AudioShutdown();
    // The layer starts again on a fresh SDL.
    ASSERT_EQ(Nubo_AudioInit(), 0);
    Nubo_AudioSetCapture(Capture, nullptr);
    EXPECT_TRUE(WaitFor(4410, 3000));
    Nubo_AudioShutdown();
}

} // namespace
