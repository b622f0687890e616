// Start-up of the sound library and its tick: SsInit (sound unit reset,
// reverb work area, voice registers, the voice manager, the sequencer),
// the tick mode and SsStart, which drives the tick 60 times a second from
// root counter 2 or the vertical blank, and the tick callback.
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"

namespace {

constexpr uint32_t kTickCycles = 5895;
constexpr uint32_t kRootCounter2 = NUBO_RCNT_BASE | 2;
constexpr uint32_t kRootCounter3 = NUBO_RCNT_BASE | 3; // not a counter the kernel runs
constexpr int32_t kCounterInterruptMode = 0x1000;      // interrupt on reaching the target
constexpr int32_t kVBlankInterrupt = 0;
constexpr int32_t kRootCounter2Interrupt = 6;
constexpr uint32_t kCounterHz = 4233600; // root counter 2: the CPU clock / 8
constexpr int32_t kRatesNeedingHalf = 70; // below: the counter runs at twice the rate
constexpr int32_t kReverbClearPreset = 7; // the largest work area

// Stored timer modes.
constexpr int32_t kTimerNone = 0;
constexpr int32_t kTimer240 = 2;
constexpr int32_t kTimer120 = 3;
constexpr int32_t kTimerVBlank = 5;

struct TickSetUp {
    int32_t timer_mode;
    int32_t no_timer; // a rate installs no timer
    NuboCallback kept_vblank; // the vertical-blank handler the chain calls first
    int32_t half;
};

TickSetUp g_tick = {60, 1, nullptr, 0};

void TickCallback(void) {
    Nubo_KernelLock();
    SsSeqTick();
    Nubo_ChargeCycles(kTickCycles);
    Nubo_KernelUnlock();
}

// The counter interrupts at twice the rate: every second interrupt ticks.
void HalfRateGate(void) {
    g_tick.half ^= 1;
    if (!g_tick.half)
        TickCallback();
}

void VBlankChain(void) {
    if (g_tick.kept_vblank)
        g_tick.kept_vblank();
    TickCallback();
}

} // namespace

extern "C" void SsInit(void) {
    ResetCallback();
    SpuInit();
    SpuClearReverbWorkArea(kReverbClearPreset);
    for (int32_t v = 0; v < SS_VOICES; v++) {
        SsVoiceSilence(v, 0x1000, 0x3000, 0x00BF, 0);
        Nubo_SpuWrite(static_cast<uint32_t>(v) * 16 + SPU_VOICE_ENVX, 0);
        Nubo_SpuWrite(static_cast<uint32_t>(v) * 16 + SPU_VOICE_REPEAT, 0);
    }
    for (uint32_t i = 0; i < 16; i++)
        Nubo_SpuWrite(SPU_MAIN_VOL_L + 2 * i, i < 2 ? 0x3FFF : 0);
    SsVoiceStart(SS_VOICES);
    SsReverbReset();
    SsSeqReset();
}

extern "C" void SsSetTickMode(int32_t mode) {
    const bool pal = GetVideoMode() == 1;
    const int32_t m = mode & ~SS_TICK_NO_TIMER;
    int32_t rate, timer;
    switch (m) {
    case 0: rate = pal ? 50 : 60, timer = kTimerNone; break;
    case 1: rate = 60, timer = pal ? 60 : kTimerVBlank; break;
    case 2: rate = 240, timer = kTimer240; break;
    case 3: rate = 120, timer = kTimer120; break;
    case 4: rate = 50, timer = pal ? kTimerVBlank : 50; break;
    case 5: rate = pal ? 50 : 60, timer = kTimerVBlank; break;
    default:
        if (m < 0)
            return;
        rate = timer = m;
        break;
    }
    SsSetTickRate(rate);
    g_tick.timer_mode = timer;
    g_tick.no_timer = (mode & SS_TICK_NO_TIMER) ? 1 : 0;
}

extern "C" void SsStart(void) {
    const int32_t mode = g_tick.timer_mode;
    uint32_t target = 0;
    bool half = false;
    if (mode == kTimer240) {
        target = kCounterHz / 240;
    } else if (mode == kTimer120) {
        target = kCounterHz / 120;
    } else if (mode > kTimerVBlank) {
        if (g_tick.no_timer)
            return;
        half = mode < kRatesNeedingHalf;
        target = half ? kCounterHz / 2 / static_cast<uint32_t>(mode) : kCounterHz / static_cast<uint32_t>(mode);
    } else if (mode != kTimerVBlank) {
        return; // no timer: the caller ticks with SsSeqCalledTbyT
    }
    EnterCriticalSection();
    if (mode != kTimerVBlank) {
        ResetRCnt(kRootCounter2);
        SetRCnt(kRootCounter2, target & 0xFFFF, kCounterInterruptMode); // a 16-bit target
        g_tick.half = 0;
        InterruptCallback(kRootCounter2Interrupt, half ? HalfRateGate : TickCallback);
    } else {
        ResetRCnt(kRootCounter3);
        SetRCnt(kRootCounter3, 1, kCounterInterruptMode);
        const NuboCallback current = InterruptCallback(kVBlankInterrupt, nullptr);
        if (current != VBlankChain) // a second start keeps the handler it chained to
            g_tick.kept_vblank = current;
        InterruptCallback(kVBlankInterrupt, VBlankChain);
    }
    ExitCriticalSection();
}
