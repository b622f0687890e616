// Audio output and the audio clock.
//
// Real-time mode: an SDL audio stream (44,100 Hz, stereo, signed 16-bit) on
// the default playback device whose callback mixes the sound processor on
// SDL's audio thread, in chunks of at most 2,048 frames under the audio lock.
//
// Audio-clocked mode (NUBO_AUDIO_CLOCK = "video"): no audio device. Emulated
// time charged by the game is turned into samples; the samples are mixed (and
// handed to the capture hook, if any) field by field, the kernel's timers run
// between mixing chunks at their sample, and every finished field runs one
// vertical-blank tick of the presentation. Field lengths are exact fractions
// carried from field to field.
#include "nubo/host_audio.h"

#include <math.h>
#include <string.h>

#include <atomic>

#include <SDL3/SDL.h>

#include "nubo/host_os.h"
#include "nubo/host_pacing.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_spu.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr uint32_t kMaxStep = 887;       // frames per mixing step in the audio-clocked mode
constexpr uint32_t kMaxCallbackChunk = 2048; // frames per chunk on SDL's audio thread

// Field lengths in samples as exact fractions: 44,100 x 1001 / 60,000 x ...
// NTSC 527,799,972 / 715,909 = 737.2445; PAL 628,856,592 / 709,379 = 886.4889.
constexpr uint64_t kNtscNum = 527799972, kNtscDen = 715909;
constexpr uint64_t kPalNum = 628856592, kPalDen = 709379;
constexpr double kNtscFieldSamples = 737.2444989516824;
constexpr double kPalFieldSamples = 886.4888754812308;
constexpr int32_t kNtscLines = 263, kPalLines = 314;

struct AudioState {
    std::atomic<uint32_t> mixing_depth;
    SDL_Mutex *capture_mutex;
    void *capture_user;
    std::atomic<NuboAudioCaptureHook> capture_hook;
    uint64_t sample_remainder; // millionths of a sample
    uint32_t field_samples;
    uint32_t field_left;
    uint8_t pal;
    uint64_t field_remainder;
    std::atomic<SDL_Mutex *> lock;
    std::atomic<SDL_AudioStream *> stream;
    std::atomic<int> initialised;
    std::atomic<int> paused;
    std::atomic<int> audio_clocked;
    std::atomic<int32_t> volume;
    std::atomic<int32_t> speed;
};

AudioState g_audio = {{0},     nullptr, nullptr, {nullptr}, 0,   0,   0,   0,
                      0,       {nullptr}, {nullptr}, {0},     {0}, {0}, {100}, {1}};

int16_t g_step_buffer[kMaxStep * 2];
int16_t g_callback_buffer[kMaxCallbackChunk * 2];
bool g_failure_logged;
bool g_shutdown_registered;

void CallCapture(const int16_t *frames, uint32_t count) {
    if (!g_audio.capture_hook.load(std::memory_order_acquire) || !g_audio.capture_mutex)
        return;
    SDL_LockMutex(g_audio.capture_mutex);
    NuboAudioCaptureHook hook = g_audio.capture_hook.load(std::memory_order_acquire);
    if (hook)
        hook(frames, count, g_audio.capture_user);
    SDL_UnlockMutex(g_audio.capture_mutex);
}

void SDLCALL StreamCallback(void *userdata, SDL_AudioStream *stream, int additional_amount, int total_amount) {
    (void)userdata;
    (void)total_amount;
    if (additional_amount <= 0)
        return;
    uint32_t frames = static_cast<uint32_t>(additional_amount) / 4;
    while (frames > 0) {
        uint32_t n = frames < kMaxCallbackChunk ? frames : kMaxCallbackChunk;
        Nubo_AudioLock();
        SpuMix(g_callback_buffer, n);
        Nubo_AudioUnlock();
        CallCapture(g_callback_buffer, n);
        SDL_PutAudioStreamData(stream, g_callback_buffer, static_cast<int>(n * 4));
        frames -= n;
    }
}

// Stops the device's callback before the process ends. The program's exit
// quits SDL with the window first, and SDL_Quit destroys every audio stream
// itself: the pointer is then only dropped, never destroyed a second time.
void StopStream(void) {
    SDL_AudioStream *stream = g_audio.stream.exchange(nullptr);
    if (stream && (SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO))
        SDL_DestroyAudioStream(stream);
}

// A start-up failure is logged once per run; later attempts stay quiet.
#define LOG_FAILURE_ONCE(what)                                                                                         \
    do {                                                                                                               \
        if (!g_failure_logged) {                                                                                       \
            g_failure_logged = true;                                                                                   \
            NUBO_LOGE("%s: %s", what, SDL_GetError());                                                                 \
        }                                                                                                              \
    } while (0)

bool EnsureLock(void) {
    if (g_audio.lock.load())
        return true;
    SDL_Mutex *m = SDL_CreateMutex(); // SDL mutexes are recursive
    if (!m)
        return false;
    g_audio.lock.store(m);
    return true;
}

void StartField(void) {
    uint64_t num = g_audio.pal ? kPalNum : kNtscNum;
    uint64_t den = g_audio.pal ? kPalDen : kNtscDen;
    uint64_t t = num + g_audio.field_remainder;
    g_audio.field_samples = static_cast<uint32_t>(t / den);
    g_audio.field_remainder = t % den;
    g_audio.field_left = g_audio.field_samples;
}

// Mixes n frames of the audio-clocked mode in chunks of at most 887.
void GenerateFrames(uint32_t n) {
    while (n > 0) {
        uint32_t s = n < kMaxStep ? n : kMaxStep;
        AudioGenerate(s);
        n -= s;
    }
}

// The audio-clocked entry points start the layer on first use when the
// kernel runs on the audio clock. True when the layer is up in that mode.
bool ReadyForClock(void) {
    if (!g_audio.initialised.load()) {
        if (Nubo_IsVideoClock())
            Nubo_AudioInit();
        if (!g_audio.initialised.load())
            return false;
    }
    return g_audio.audio_clocked.load() != 0;
}

} // namespace

// Start-up may be asked for from the main thread and the interrupt thread at
// once (the CD drive starts the layer lazily): one of them does the work.
static std::atomic<int> g_init_busy{0};

static int32_t InitLocked(void);

extern "C" int32_t Nubo_AudioInit(void) {
    if (g_audio.initialised.load())
        return 0;
    int expected = 0;
    while (!g_init_busy.compare_exchange_weak(expected, 1)) {
        expected = 0;
        SDL_Delay(0);
    }
    int32_t result = g_audio.initialised.load() ? 0 : InitLocked();
    g_init_busy.store(0);
    return result;
}

static int32_t InitLocked(void) {
    Nubo_SpuInit();

    if (Nubo_IsVideoClock()) {
        if (!EnsureLock()) {
            LOG_FAILURE_ONCE("failed to create audio mutex");
            return -1;
        }
        g_audio.paused.store(0);
        g_audio.pal = 0;
        g_audio.field_remainder = 0;
        g_audio.field_left = 0;
        g_audio.field_samples = 0;
        g_audio.sample_remainder = 0;
        g_audio.audio_clocked.store(1);
        g_audio.initialised.store(1);
        return 0;
    }

    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO)) {
        if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
            LOG_FAILURE_ONCE("failed to init SDL audio");
            return -1;
        }
    }
    if (!EnsureLock()) {
        LOG_FAILURE_ONCE("failed to create audio mutex");
        return -1;
    }
    SDL_AudioSpec spec;
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = 2;
    spec.freq = kSampleRate;
    SDL_AudioStream *stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, StreamCallback, nullptr);
    if (!stream) {
        LOG_FAILURE_ONCE("failed to open audio device");
        SDL_Mutex *m = g_audio.lock.exchange(nullptr);
        if (m)
            SDL_DestroyMutex(m);
        return -1;
    }
    SDL_SetAudioStreamGain(stream, static_cast<float>(g_audio.volume.load()) / 100.0f);
    SDL_SetAudioStreamFrequencyRatio(stream, static_cast<float>(g_audio.speed.load()));
    g_audio.stream.store(stream);
    if (!SDL_ResumeAudioStreamDevice(stream))
        NUBO_LOGW("failed to resume audio device: %s", SDL_GetError());
    g_audio.paused.store(0);
    g_audio.initialised.store(1);
    if (!g_shutdown_registered) {
        g_shutdown_registered = true;
        Nubo_OsAtShutdown(StopStream);
    }
    return 0;
}

extern "C" void Nubo_AudioLock(void) {
    SDL_Mutex *m = g_audio.lock.load(std::memory_order_acquire);
    if (m)
        SDL_LockMutex(m);
}

extern "C" void Nubo_AudioUnlock(void) {
    SDL_Mutex *m = g_audio.lock.load(std::memory_order_acquire);
    if (m)
        SDL_UnlockMutex(m);
}

extern "C" int32_t Nubo_AudioSetVolume(int32_t volume) {
    if (static_cast<uint32_t>(volume) > 100)
        return -1;
    SDL_AudioStream *stream = g_audio.stream.load();
    if (stream && !SDL_SetAudioStreamGain(stream, static_cast<float>(volume) / 100.0f))
        return -1;
    g_audio.volume.store(volume);
    return 0;
}

extern "C" int32_t Nubo_AudioGetVolume(void) {
    return g_audio.volume.load();
}

extern "C" void Nubo_AudioSetSpeed(int32_t speed) {
    g_audio.speed.store(speed);
    SDL_AudioStream *stream = g_audio.stream.load();
    if (stream)
        SDL_SetAudioStreamFrequencyRatio(stream, static_cast<float>(speed));
}

extern "C" void Nubo_AudioPause(void) {
    g_audio.paused.store(1);
    SDL_AudioStream *stream = g_audio.stream.load();
    if (stream)
        SDL_PauseAudioStreamDevice(stream);
}

extern "C" void Nubo_AudioResume(void) {
    g_audio.paused.store(0);
    SDL_AudioStream *stream = g_audio.stream.load();
    if (stream)
        SDL_ResumeAudioStreamDevice(stream);
}

extern "C" int32_t Nubo_AudioIsPaused(void) {
    if (Nubo_IsVideoClock())
        return g_audio.initialised.load() ? g_audio.paused.load() : 1;
    SDL_AudioStream *stream = g_audio.stream.load();
    if (!stream)
        return 1;
    return SDL_AudioStreamDevicePaused(stream) ? 1 : 0;
}

extern "C" void AudioGenerate(uint32_t n) {
    if (n > kMaxStep)
        n = kMaxStep;
    Nubo_AudioLock();
    g_audio.mixing_depth.fetch_add(1);
    uint32_t done = 0;
    while (done < n) {
        uint32_t left = n - done;
        uint32_t k = Nubo_KernelSamplesToDeadline(left);
        if (k < 1)
            k = 1;
        if (k > left)
            k = left;
        SpuMix(g_step_buffer + done * 2, k);
        Nubo_KernelAdvanceSamples(k);
        done += k;
    }
    g_audio.mixing_depth.fetch_sub(1);
    Nubo_AudioUnlock();
    CallCapture(g_step_buffer, n);
}

extern "C" int32_t Nubo_AudioClockAdvance(uint64_t microseconds) {
    if (!ReadyForClock())
        return 0;
    if (g_audio.paused.load())
        return 0;
    if (g_audio.mixing_depth.load() > 0)
        return 1; // a charge from inside the mix: the time is dropped
    uint64_t total = microseconds * kSampleRate + g_audio.sample_remainder;
    uint64_t samples = total / 1000000;
    g_audio.sample_remainder = total % 1000000;
    while (samples > 0) {
        if (g_audio.field_left == 0)
            StartField();
        uint64_t s = samples;
        if (s > g_audio.field_left)
            s = g_audio.field_left;
        if (s > kMaxStep)
            s = kMaxStep;
        AudioGenerate(static_cast<uint32_t>(s));
        samples -= s;
        g_audio.field_left -= static_cast<uint32_t>(s);
        if (g_audio.field_left == 0) {
            StartField();
            Nubo_VideoAudioClockTick();
        }
    }
    return 1;
}

extern "C" void Nubo_AudioFlushField(int32_t pal) {
    if (!ReadyForClock() || g_audio.paused.load())
        return;
    // Mixing from inside a mix would overwrite the chunk being mixed.
    if (g_audio.mixing_depth.load() > 0)
        return;
    uint8_t p = pal ? 1 : 0;
    if (g_audio.field_left > 0 && g_audio.pal == p) {
        uint32_t n = g_audio.field_left;
        g_audio.field_left = 0;
        GenerateFrames(n);
        return;
    }
    if (g_audio.pal != p) {
        g_audio.pal = p;
        g_audio.field_remainder = 0;
    }
    StartField();
    uint32_t n = g_audio.field_left;
    g_audio.field_left = 0;
    GenerateFrames(n);
}

extern "C" void Nubo_AudioSetPal(int32_t pal) {
    if (!ReadyForClock())
        return;
    uint8_t p = pal ? 1 : 0;
    if (g_audio.pal != p) {
        g_audio.pal = p;
        g_audio.field_remainder = 0;
    }
}

extern "C" void Nubo_AudioRetimeField(int32_t old_first_line, int32_t old_end_line, int32_t new_first_line,
                                      int32_t new_end_line) {
    if (!ReadyForClock() || g_audio.paused.load() || g_audio.mixing_depth.load() > 0)
        return;
    int32_t e = g_audio.pal ? kPalLines : kNtscLines;
    double g = g_audio.pal ? kPalFieldSamples : kNtscFieldSamples;
    auto lim = [e](int32_t line) { return line < e ? line : e; };
    double m = 0.0;
    if (g_audio.field_left > 0) {
        m = lim(old_end_line) + e * static_cast<double>(g_audio.field_samples - g_audio.field_left) / g;
        while (m >= e)
            m -= e;
    }
    int32_t line = static_cast<int32_t>(m);
    bool in_old = line >= lim(old_first_line) && line < lim(old_end_line);
    bool in_new = line >= lim(new_first_line) && line < lim(new_end_line);
    if (in_old && !in_new)
        Nubo_VideoAudioClockTick();
    double distance = lim(new_end_line) - m;
    if (distance <= 0)
        distance += e;
    double n = floor(g * distance / e + 0.5);
    if (n < 1)
        n = 1;
    if (n > kMaxStep)
        n = kMaxStep;
    g_audio.field_samples = static_cast<uint32_t>(n);
    g_audio.field_left = static_cast<uint32_t>(n);
}

extern "C" void Nubo_AudioSetCapture(NuboAudioCaptureHook hook, void *user_data) {
    if (!g_audio.capture_mutex) {
        g_audio.capture_mutex = SDL_CreateMutex();
        if (!g_audio.capture_mutex)
            return;
    }
    SDL_LockMutex(g_audio.capture_mutex);
    g_audio.capture_user = user_data;
    g_audio.capture_hook.store(hook, std::memory_order_release);
    SDL_UnlockMutex(g_audio.capture_mutex);
}

extern "C" void Nubo_AudioMixStep(uint32_t n) {
    AudioGenerate(n);
}

extern "C" void Nubo_AudioShutdown(void) {
    StopStream();
    if (g_audio.capture_mutex) {
        SDL_LockMutex(g_audio.capture_mutex);
        g_audio.capture_hook.store(nullptr);
        g_audio.capture_user = nullptr;
        SDL_UnlockMutex(g_audio.capture_mutex);
    }
    SDL_Mutex *m = g_audio.lock.exchange(nullptr);
    if (m)
        SDL_DestroyMutex(m);
    g_audio.initialised.store(0);
    g_audio.audio_clocked.store(0);
}
