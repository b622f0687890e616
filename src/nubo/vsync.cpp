// VSync and the vblank tick. Presentation counts the vertical blanks; this
// file turns its counter into the console's behaviour: lines since the blank,
// waits of one or more fields on a fixed cadence, and one vblank tick per
// field (display field timing, controller buffers, card step, host hook and
// the vertical-blank interrupt).
#include <string.h>

#include "nubo/cdrom.h"
#include "nubo/host_pacing.h"
#include "nubo/host_pad.h"
#include "nubo/kernel.h"
#include "nubo/libapi.h"
#include "nubo/pad.h"
#include "nubo/vram_shadow.h"
#include "sdk/libcard.h"

namespace {

constexpr uint32_t kTickCyclesIdle = 2387;      // before PadStartCom
constexpr uint32_t kTickCyclesOnePad = 18471;   // second port empty
constexpr uint32_t kTickCyclesTwoPads = 23261;  // a controller in the second port
constexpr int32_t kMaxCatchUp = 600;

struct VSyncState {
    int32_t seen;
    int32_t last_seen;
    uint32_t line_base;
    int32_t last_return;
    uint64_t last_tick_us;
};

VSyncState g_vs;
NuboCallback g_host_hook;

// The audio-clocked arrangement: the kernel runs on the audio clock, or
// presentation paces by it.
bool AudioArrangement() { return Nubo_IsVideoClock() || Nubo_VideoGetPacingMode() == 3; }

// Real-time catch-up: one tick for each field the counter moved since the last look.
void CatchUp() {
    const int32_t n = PlatformBackend_VSync(-1);
    if (g_vs.seen) {
        const int32_t steps = (int32_t)((uint32_t)n - (uint32_t)g_vs.last_seen);
        if (steps > 0 && steps <= kMaxCatchUp)
            for (int32_t i = 0; i < steps; ++i) Nubo_VBlankTick();
    }
    g_vs.last_seen = n;
    g_vs.seen = 1;
}

bool Before(int32_t counter, int32_t target) { return (int32_t)((uint32_t)counter - (uint32_t)target) < 0; }

// One presented field, with the ticks of the fields it made.
void WaitStep(int32_t *reading) {
    PlatformBackend_VSync(0);
    if (AudioArrangement()) {
        g_vs.seen = 0;
        const int32_t n = PlatformBackend_VSync(-1);
        const int32_t steps = (int32_t)((uint32_t)n - (uint32_t)*reading);
        for (int32_t i = 0; i < steps; ++i) Nubo_VBlankTick();
        *reading = n;
    } else {
        CatchUp();
        *reading = PlatformBackend_VSync(-1);
    }
}

uint32_t LineNs() { return (uint32_t)DisplayLineNs(); }

}  // namespace

extern "C" int32_t VSync(int32_t mode) {
    Nubo_KernelPoll();
    if (mode < 0) return PlatformBackend_VSync(-1);
    const bool audio = AudioArrangement();
    if (!audio) CatchUp();
    if (mode == 1) {
        Nubo_KernelTakeDeferredCycles();
        return (int32_t)(((uint32_t)PlatformBackend_VSync(1) - g_vs.line_base) & 0xFFFFu);
    }
    const int32_t result = (int32_t)(((uint32_t)PlatformBackend_VSync(1) - g_vs.line_base) & 0xFFFFu);
    const int32_t start = PlatformBackend_VSync(-1);
    int32_t target = start + 1;
    if (mode >= 2) {
        const int32_t t = (int32_t)((uint32_t)g_vs.last_return + (uint32_t)mode);
        if (Before(start, t)) target = t;
    }
    const int32_t fields = (int32_t)((uint32_t)target - (uint32_t)start);

    // Interlaced 480-line display on the audio clock: keep the field parity.
    const bool parity = Nubo_IsVideoClock() && DisplayInterlaced480();
    int32_t remembered = 0;
    if (parity) {
        int32_t h = 0;
        if (fields == 1) {
            const uint64_t now = Nubo_KernelNowUs();
            if (now > g_vs.last_tick_us) h = (int32_t)((now - g_vs.last_tick_us) * 1000u / LineNs());
        }
        remembered = DisplayOddLine(h);
    }

    Nubo_KernelTakeDeferredCycles();
    int32_t reading = start;
    do {
        WaitStep(&reading);
    } while (Before(PlatformBackend_VSync(-1), target));

    int32_t l = 0;
    if (parity) {
        bool stopped = false;
        for (int round = 0; round < 3 && !stopped; ++round) {
            if (DisplayOddLine(0) != remembered) {
                l = 0;
                stopped = true;
                break;
            }
            l = DisplayBlankLines();
            if (DisplayOddLine(l) != remembered) {
                stopped = true;
                break;
            }
            Nubo_KernelTakeDeferredCycles();
            WaitStep(&reading);
        }
        if (!stopped) l = 0;
    }

    // Time that the ticks and handlers charged during the wait, or the lines
    // up to the parity's line, whichever is longer.
    const uint64_t charged = Nubo_KernelTakeDeferredCycles();
    const uint64_t r = charged * 1000000000ull / NUBO_CPU_HZ;
    uint64_t o = (uint64_t)l * LineNs();
    if (o < r) {
        Nubo_ChargeNanoseconds(r);
        o = r;
    } else if (o != 0) {
        Nubo_ChargeNanoseconds(o);
    }
    g_vs.line_base = (uint32_t)((o + LineNs() / 2) / LineNs());

    cd_vsync_tick();

    const int32_t counter = PlatformBackend_VSync(-1);
    if (mode > 1 && (uint32_t)counter - (uint32_t)target < (uint32_t)mode)
        g_vs.last_return = target;
    else
        g_vs.last_return = counter;
    Nubo_PadFrameTaken();
    return result;
}

extern "C" void Nubo_VBlankTick(void) {
    g_vs.last_tick_us = Nubo_KernelNowUs();
    AdvanceDisplayField();
    uint32_t cost = kTickCyclesIdle;
    if (Nubo_PadStarted()) {
        const uint8_t *second = Nubo_PadSlotReply(1);
        cost = (second[0] == 0 && second[1] != 0xFF) ? kTickCyclesTwoPads : kTickCyclesOnePad;
    }
    Nubo_KernelChargeDispatch(cost);
    Nubo_PadDecodeActuators();
    Nubo_PadNewField();
    bool built = false;
    for (int32_t port = 0; port < 2; ++port) {
        int32_t length = 0;
        uint8_t *buffer = Nubo_PadBuffer(port, &length);
        if (!buffer || length <= 0) continue;
        if (!built) {
            BuildPadFrame();
            built = true;
        }
        memcpy(buffer, Nubo_PadSlotReply(port), (size_t)(length < 34 ? length : 34));
    }
    card_vblank_step();
    if (g_host_hook) g_host_hook();
    Nubo_KernelRaiseVBlank();
}

extern "C" NuboCallback Nubo_SetVBlankHook(NuboCallback hook) {
    NuboCallback old = g_host_hook;
    g_host_hook = hook;
    return old;
}

extern "C" int32_t SetVideoMode(int32_t mode) {
    const int32_t old = Nubo_SetVideoModeWord(mode);
    ApplyVideoMode(mode == 1 ? 1 : 0);
    return old;
}
