// Stand-in for presentation's pacing until the real presentation module
// exists; that module replaces this file. Nothing is presented. The vblank
// counter follows the wall clock at the field rate of the video mode (pacing
// modes 0..2, with a plain frame limiter in the frame step) or counts the
// audio clock's finished fields (pacing mode 3, the default when the kernel
// runs on the audio clock).
#include "platform/video_pacing.h"

#include <SDL3/SDL.h>

#include "nubo/kernel.h"
#include "platform/sdl3_audio.h"
#include "platform/sdl3_os.h"

namespace {

constexpr double kNtscRate = 59.81733341206013;
constexpr double kPalRate = 49.746817156684905;
constexpr double kNtscLineUs = 63.56487579659798;
constexpr double kPalLineUs = 64.01843490339203;

struct PacingState {
    int32_t mode = -1;  // -1 until first use
    int32_t vblank_count;
    uint64_t limiter_count;  // frame steps; each one ends a field
    uint64_t limiter_base;   // limiter count when mode 3 began
    int32_t poll_counter;
    int32_t offset;
    uint64_t last_vblank_us;     // host
    uint64_t last_step_emulated;  // emulated time at the end of the last frame step
};

PacingState g_pacing;

bool Pal() { return GetVideoMode() == 1; }

int32_t Mode() {
    if (g_pacing.mode < 0) g_pacing.mode = Nubo_IsVideoClock() ? 3 : 0;
    return g_pacing.mode;
}

int32_t WallCounter() {
    const double rate = Pal() ? kPalRate : kNtscRate;
    return (int32_t)(int64_t)((double)SDL_GetTicksNS() * rate / 1e9) + g_pacing.offset;
}

int32_t Counter() {
    if (Mode() == 3) return (int32_t)((uint64_t)g_pacing.vblank_count + g_pacing.limiter_count - g_pacing.limiter_base);
    return WallCounter();
}

void FrameLimiter() {
    const double rate = Pal() ? kPalRate : kNtscRate;
    const double period = 1e9 / rate;
    const uint64_t now = SDL_GetTicksNS();
    const uint64_t target = (uint64_t)((double)(uint64_t)((double)now / period + 1.0) * period);
    if (target > now) SDL_DelayPrecise(target - now);
    g_pacing.last_vblank_us = target / 1000u;
    g_pacing.limiter_count++;
}

}  // namespace

extern "C" int32_t PlatformBackend_VSync(int32_t mode) {
    const int32_t pacing = Mode();
    if (mode < 0) return Counter();
    if (mode == 1) {
        if (pacing == 3) {
            Nubo_AudioClockAdvance(64);
            if (Nubo_IsVideoClock()) {
                const uint64_t now = Nubo_KernelNowUs();
                const uint64_t elapsed = now > g_pacing.last_step_emulated ? now - g_pacing.last_step_emulated : 0;
                return (int32_t)((uint64_t)((double)elapsed / (Pal() ? kPalLineUs : kNtscLineUs)) & 0xFFFFu);
            }
            return ++g_pacing.poll_counter & 0xFFFF;
        }
        return (int32_t)(((Nubo_OsNowUs() - g_pacing.last_vblank_us) >> 6) & 0xFFFFu);
    }
    // The frame step.
    if (pacing == 3) {
        int32_t fields = 0;
        if (!Nubo_IsVideoClock()) {
            fields = g_pacing.poll_counter / (Pal() ? 314 : 263);
            g_pacing.vblank_count += fields;
        }
        g_pacing.poll_counter = 0;
        g_pacing.limiter_count++;  // no limiter sleeps in this mode, but the step ends a field
        for (int32_t i = 0; i <= fields; ++i) Nubo_AudioFlushField(Pal() ? 1 : 0);
        g_pacing.last_vblank_us = Nubo_OsNowUs();
    } else {
        FrameLimiter();
    }
    g_pacing.last_step_emulated = Nubo_KernelNowUs();
    return 0;
}

extern "C" int32_t Nubo_VideoSetPacingMode(int32_t mode) {
    if (mode < 0 || mode > 3) return -1;
    const int32_t counter = Counter();
    g_pacing.mode = mode;
    if (mode == 3) {
        g_pacing.vblank_count = counter;
        g_pacing.limiter_base = g_pacing.limiter_count;
    } else {
        g_pacing.offset = 0;
        g_pacing.offset = counter - WallCounter();
    }
    return 0;
}

extern "C" int32_t Nubo_VideoGetPacingMode(void) { return Mode(); }

extern "C" void Nubo_VideoAudioClockTick(void) {
    if (Mode() != 3) return;
    g_pacing.vblank_count++;
    Nubo_VBlankTick();
}
