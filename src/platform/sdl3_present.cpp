// Presentation's pacing: the vertical-blank counter that VSync reads, the
// frame step of VSync(0) with its deferred present, driver vertical sync or
// the frame limiter, the line poll that may show an in-between picture,
// pause, speed and the audio-clocked mode in which the audio sample clock
// makes the fields.
//
// The game calls VSync(0) before it flips the display, so the frame step only
// does the frame's bookkeeping and marks a present pending; the present runs
// at the next display flip, display enable, VRAM transfer, primitive or VSync.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "nubo/host_audio.h"
#include "nubo/host_pad.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "platform/presentation.h"

// The video side of presentation (the present pass and the video layer). The
// references are weak, so that pacing also works where no video layer is
// linked (tests of the kernel); the program always has them.
void PresentDisplayedFrame(void) __attribute__((weak));
void PresentFrameWork(void) __attribute__((weak));
bool PresentLinePollWanted(void) __attribute__((weak));
bool PresentTakeTimingReset(void) __attribute__((weak));
void PresentReconfigureVSync(void) __attribute__((weak));
void PresentationResetRate(void) __attribute__((weak));

namespace {

constexpr double kNtscRate = 59.81733341206013;
constexpr double kPalRate = 49.746817156684905;

// One line is the field period over 263 lines: 1e6 / 59.817 = 16717.6 us, / 263 = 63.565 us. The
// PAL value does the same with 314 lines: 20101.8 / 314 = 64.018 us. FrameStep turns line polls
// into fields with the same 263 and 314, so rates, line times and those divisors must change
// together.
constexpr double kNtscLineUs = 63.56487579659798;
constexpr double kPalLineUs = 64.01843490339203;

struct PacingState {
    double rate;        // the field rate (set by the display mode)
    uint32_t speed;     // 1..4
    int32_t mode;       // 0 automatic, 1 driver vsync, 2 limiter, 3 audio-clocked
    int32_t offset;     // counter = wall field + offset (modes 0..2)
    int32_t vblank_count;  // mode 3
    // Fields ended by a frame step: raised by each run of FrameLimiter and by each mode 3 step
    // that presents without the limiter.
    uint64_t limiter_count;
    // Value of limiter_count when mode 3 was entered or resumed; Counter adds only what came after
    // it.
    uint64_t limiter_base;
    int32_t poll_counter;  // mode 3 without the audio clock
    // A nesting depth, not a flag: each pause request adds one and the clock runs again only at 0.
    int32_t pause;
    int32_t frozen;
    uint64_t last_vblank_us;
    bool limiter_target_set;
    uint64_t limiter_target_ns;
    uint64_t emulated_at_step;  // emulated us at the end of the last VSync(0)
    bool driver_vsync;
    bool synced_presents;
    bool present_done;
    bool skip;
    uint64_t last_real_present_ns;
    int32_t last_presented_count;
    bool pending;
    uint64_t pending_stamps[3];  // entry of VSync(0), before the event pump, after the limiter
    float pending_wait_ms;
    // How long before its target the limiter stops sleeping and starts spinning. PacingNextMargin
    // keeps it between 0.5 and 4 ms.
    double margin_ns;
    uint64_t last_present_end_ns;
    uint64_t previous_limiter_ns;
    NuboFrameTiming timing;
    uint32_t presents;
};

PacingState g_pacing;
bool g_pacing_ready;
// Below 0 means that the environment has not been read yet; afterwards 0 or 1.
int32_t g_deferred_setting = -1;
SDL_AtomicInt g_pump_timing_reset;

// True only while PresentFromLinePoll runs its present. The present pass reads it to let a ready
// midpoint picture through.
bool g_from_line_poll;

uint64_t SdlNowNs(void) { return SDL_GetTicksNS(); }
void SdlSleepNs(uint64_t ns) { SDL_DelayPrecise(ns); }
PacingClock g_clock = {SdlNowNs, SdlSleepNs};
void (*g_presenter)(void);

uint64_t NowNs(void) { return g_clock.now_ns(); }
uint64_t NowUs(void) { return NowNs() / 1000u; }

// Fills the defaults on first use. A zeroed state has speed 0 and rate 0, which would make
// PeriodNs divide by zero, so entry points call this before they touch the clock arithmetic.
void EnsureReady(void) {
    if (g_pacing_ready)
        return;
    g_pacing_ready = true;
    g_pacing.speed = 1;
    g_pacing.margin_ns = 1000000.0;
    g_pacing.rate = kNtscRate;
    g_pacing.last_vblank_us = NowUs();
    // A kernel on the audio clock is paced by it until a mode is chosen.
    g_pacing.mode = Nubo_IsVideoClock() ? 3 : 0;
}

// 55 lies between the two field rates, 49.75 and 59.82, so any rate near either one is sorted
// correctly.
bool Pal(void) { return g_pacing.rate < 55.0; }

double PeriodNs(void) { return 1e9 / ((double)g_pacing.speed * g_pacing.rate); }

int32_t WallCounterRaw(uint64_t ns) { return (int32_t)PacingWallField(ns, g_pacing.rate, g_pacing.speed); }

// The field counter has three sources: the frozen value while paused, audio ticks plus completed
// steps in mode 3, and wall time plus offset otherwise. In mode 3 a vblank_count of 100 with
// limiter_count 12 and limiter_base 10 gives 102. Code that changes mode, speed, rate or pause
// must rebase these values, or the game sees the counter jump.
int32_t Counter(void) {
    EnsureReady();
    if (g_pacing.pause > 0)
        return g_pacing.frozen;
    if (g_pacing.mode == 3)
        return (int32_t)((uint64_t)(uint32_t)g_pacing.vblank_count + g_pacing.limiter_count - g_pacing.limiter_base);
    return WallCounterRaw(NowNs()) + g_pacing.offset;
}

void RestartStatisticsClocks(void) {
    if (PresentationResetRate)
        PresentationResetRate();
    FrameStatsRestart();
}

void Reconfigure(void) {
    if (PresentReconfigureVSync)
        PresentReconfigureVSync();
}

void HandleTimingReset(void) {
    // Both flags are taken into variables before the test. Taking one clears it, so a
    // short-circuited test could leave the second flag set and cause another reset at the next
    // call.
    const bool watch = PresentTakeTimingReset && PresentTakeTimingReset();
    const bool pump = SDL_SetAtomicInt(&g_pump_timing_reset, 0) != 0;
    if (!watch && !pump)
        return;
    RestartStatisticsClocks();
    g_pacing.last_vblank_us = NowUs();
    Reconfigure();
}

bool DeferredOn(void) { return PacingDeferredSetting(); }

// The frame limiter: sleeps to the next field boundary of the host clock.
void FrameLimiter(void) {
    const uint64_t start = NowNs();
    const double period = PeriodNs();
    const uint64_t target = PacingLimiterTarget(start, period);
    uint64_t now = start;
    // Sleeps to margin_ns before the target and spins through the rest. With the target 10 ms away
    // and a margin of 1 ms it sleeps 9 ms. When less than the margin remains there is no sleep,
    // and the margin is left unchanged.
    if ((double)now + g_pacing.margin_ns < (double)target) {
        g_clock.sleep_ns(target - (uint64_t)((double)now + g_pacing.margin_ns));
        const uint64_t wake = NowNs();
        g_pacing.margin_ns = PacingNextMargin(g_pacing.margin_ns, wake, target);
        now = wake;
    }
    // The spin ends only when the clock reaches the target, so a clock installed through
    // PacingSetClock must move on by itself between reads.
    while (now < target)
        now = NowNs();
    // FrameStep takes the boundary itself, not the moment the spin ended, as the start of the
    // field, so small overshoots do not shift the line count.
    g_pacing.limiter_target_set = true;
    g_pacing.limiter_target_ns = target;
    g_pacing.limiter_count++;
    NuboFrameTiming &t = g_pacing.timing;
    t.since_previous_limiter_ms = g_pacing.previous_limiter_ns ? (double)(start - g_pacing.previous_limiter_ns) / 1e6 : 0.0;
    t.previous_to_present_ms =
        g_pacing.previous_limiter_ns && g_pacing.last_present_end_ns >= g_pacing.previous_limiter_ns
            ? (double)(g_pacing.last_present_end_ns - g_pacing.previous_limiter_ns) / 1e6
            : 0.0;
    t.driver_vsync = g_pacing.driver_vsync ? 1 : 0;
    t.target_ms = period / 1e6;
    g_pacing.previous_limiter_ns = start;
}

// One present now; the stamps of its start and end.
void PresentNow(uint64_t *start, uint64_t *end) {
    const uint64_t now = NowNs();
    *start = now;
    // Stored without the offset, because the line poll compares it with another raw wall field to
    // tell whether this field already had a present.
    g_pacing.last_presented_count = WallCounterRaw(now);
    g_pacing.skip = false;
    // Fast-forward makes more fields than a synchronized display can show, so presents that follow
    // the last real one too closely are marked as skipped. The presenter is still called and reads
    // the mark through PacingSkipFlag. With no real present on record, the interval counts as
    // endless and the present is not skipped.
    if (g_pacing.speed >= 2 && (g_pacing.driver_vsync || g_pacing.synced_presents)) {
        const uint64_t since = g_pacing.last_real_present_ns ? now - g_pacing.last_real_present_ns : UINT64_MAX;
        if (PacingSkipPresent(g_pacing.speed, true, since, PeriodNs()))
            g_pacing.skip = true;
        else
            g_pacing.last_real_present_ns = now;
    }
    g_pacing.presents++;
    if (g_presenter)
        g_presenter();
    else if (PresentDisplayedFrame)
        PresentDisplayedFrame();
    *end = NowNs();
    g_pacing.last_present_end_ns = *end;
}

// A present from the line poll: the midpoint picture of a two-field frame.
void PresentFromLinePoll(void) {
    uint64_t start = 0, end = 0;
    // The previous pacing end is put back after the record, so this extra present leaves that
    // value as the last frame step set it.
    const uint64_t saved = FrameStatsPreviousPacingEnd();
    FrameStatsSetWait(0.0f);
    g_from_line_poll = true;
    PresentNow(&start, &end);
    g_from_line_poll = false;
    FrameStatsRecord(start, start, end, end, end);
    FrameStatsSetPreviousPacingEnd(saved);
}

int32_t Lines(void) {
    if (g_pacing.mode == 3) {
        Nubo_AudioClockAdvance(64);
        if (Nubo_IsVideoClock()) {
            const uint64_t now = Nubo_KernelNowUs();
            const uint64_t elapsed = now > g_pacing.emulated_at_step ? now - g_pacing.emulated_at_step : 0;
            return (int32_t)((uint64_t)((double)elapsed / (Pal() ? kPalLineUs : kNtscLineUs)) & 0xFFFFu);
        }
        return ++g_pacing.poll_counter & 0xFFFF;
    }
    const int32_t lines = PacingLines(NowUs(), g_pacing.last_vblank_us, g_pacing.speed);
    // The wall-field comparison limits this to one present per field, since PresentNow stores the
    // field it ran in. A frame still pending blocks it, because that frame has to be shown first.
    if (!g_pacing.pending && DeferredOn() && !g_pacing.driver_vsync && g_pacing.speed == 1 && g_pacing.pause == 0 &&
        PresentLinePollWanted && PresentLinePollWanted() && WallCounterRaw(NowNs()) != g_pacing.last_presented_count)
        PresentFromLinePoll();
    return lines;
}

// Runs in a fixed order: credit polled fields, show a frame left pending by the last step, then
// either do the work and wait with the present deferred, or present at once and wait. Audio fields
// are flushed last, and the end of the step becomes the new origin for line counts.
void FrameStep(void) {
    const uint64_t entry = NowNs();
    int32_t fields = 0;
    if (g_pacing.mode == 3 && g_pacing.pause == 0) {
        // Polls become whole fields: 530 polls give 530 / 263 = 2 NTSC fields. The remainder of 4
        // is dropped when poll_counter is cleared.
        if (!Nubo_IsVideoClock())
            fields = g_pacing.poll_counter / (Pal() ? 314 : 263);
        g_pacing.vblank_count += fields;
        g_pacing.poll_counter = 0;
    }
    if (g_pacing.pending) {
        // Cleared before the present, so a call to PresentPendingFrame reached from inside it
        // finds nothing left to show.
        g_pacing.pending = false;
        const float waited = (float)((double)(entry - g_pacing.pending_stamps[0]) / 1e6);
        uint64_t start = 0, end = 0;
        FrameStatsSetWait(waited);
        PresentNow(&start, &end);
        FrameStatsRecord(g_pacing.pending_stamps[0], start, end, g_pacing.pending_stamps[1],
                         g_pacing.pending_stamps[2]);
    }
    bool limiter_ran = false;
    // Cleared at every step, so that the end of the step cannot take an older field's target as
    // its vertical blank.
    g_pacing.limiter_target_set = false;
    if (DeferredOn() && !g_pacing.driver_vsync && g_pacing.speed == 1 && g_pacing.mode != 3 && g_pacing.pause == 0) {
        // The finished drawing is submitted before the limiter waits, which lets the GPU work
        // during the wait.
        if (PresentFrameWork)
            PresentFrameWork();
        // The pacing start is stamped before the event pump: the statistics'
        // pacing interval covers the pump and the frame limiter, so the frame
        // log's wait_ms includes the pump.
        const uint64_t before_pump = NowNs();
        RemoveGamepad();
        FrameLimiter();
        limiter_ran = true;
        g_pacing.pending = true;
        g_pacing.pending_stamps[0] = entry;
        g_pacing.pending_stamps[1] = before_pump;
        g_pacing.pending_stamps[2] = NowNs();
    } else {
        uint64_t start = 0, end = 0;
        FrameStatsSetWait(0.0f);
        PresentNow(&start, &end);
        // Stamped before the event pump: the pacing interval covers the pump
        // and the frame limiter (the frame log's wait_ms includes the pump).
        const uint64_t pacing_start = NowNs();
        RemoveGamepad();
        if (g_pacing.mode == 3) {
            // No limiter on the audio clock, but the step ends a field, so
            // that a frame step always completes the field it waits for.
            g_pacing.limiter_count++;
        } else if (!g_pacing.driver_vsync || !g_pacing.present_done || g_pacing.speed > 1) {
            // With driver vsync at speed 1 a present that reached the screen is itself the wait.
            // The limiter runs when vsync is off, when present_done says that nothing was shown,
            // or in fast-forward; otherwise the loop would run unpaced.
            FrameLimiter();
            limiter_ran = true;
        }
        FrameStatsRecord(entry, start, end, pacing_start, NowNs());
    }
    // Flushes one field for the step itself plus one for each field gained from polls: 2 gained
    // fields make 3 flushes.
    for (int32_t i = 0; i <= fields; i++)
        Nubo_AudioFlushField(Pal() ? 1 : 0);
    g_pacing.emulated_at_step = Nubo_KernelNowUs();
    g_pacing.last_vblank_us =
        limiter_ran && g_pacing.limiter_target_set ? g_pacing.limiter_target_ns / 1000u : NowUs();
}

} // namespace

// --- pure functions ------------------------------------------------------------------

int64_t PacingWallField(uint64_t ns, double rate, uint32_t speed) {
    // At 1 s and 59.817 Hz this is field 59; at speed 2 it is floor(119.63) = 119.
    return (int64_t)floor((double)ns * rate * (double)speed / 1e9);
}

int32_t PacingLines(uint64_t now_us, uint64_t last_vblank_us, uint32_t speed) {
    // A vertical blank stamped later than now counts as 0 elapsed; the unsigned difference would
    // otherwise wrap to a huge value.
    const uint64_t elapsed = now_us > last_vblank_us ? now_us - last_vblank_us : 0;
    return (int32_t)(((elapsed * speed) >> 6) & 0xFFFFu);
}

uint64_t PacingLimiterTarget(uint64_t now_ns, double period_ns) {
    // The result is the next boundary, even from exactly on one: with a period of 10, both 20 and
    // 25 give 30.
    return (uint64_t)((floor((double)now_ns / period_ns) + 1.0) * period_ns);
}

double PacingNextMargin(double margin, uint64_t wake_ns, uint64_t target_ns) {
    const double late = (double)wake_ns - (double)target_ns;
    // Grows at once after a late wake and shrinks by at most 1 percent per sleep. From 1 ms,
    // waking 0.2 ms after the target gives 1 + 0.2 + 0.25 = 1.45 ms; waking 0.9 ms early gives
    // 0.99 ms.
    double next = fmax(0.99 * margin, margin + late + 250000.0);
    if (next < 500000.0)
        next = 500000.0;
    if (next > 4000000.0)
        next = 4000000.0;
    return next;
}

PacingVsyncChoice PacingChooseVsync(double monitor_hz, double target_hz) {
    const double monitor_period = 1.0 / monitor_hz, target_period = 1.0 / target_hz;
    // For a 59.82 Hz target, a 60 Hz monitor differs by 0.05 ms of a 16.72 ms period and gets
    // driver vsync. 144 Hz is more than 5 percent faster and gets synced presents; 50 Hz is too
    // slow for either and gets the limiter.
    if (fabs(monitor_period - target_period) < 0.05 * target_period)
        return PACING_DRIVER_VSYNC;
    if (monitor_hz > 1.05 * target_hz)
        return PACING_SYNCED_PRESENTS;
    return PACING_LIMITER;
}

bool PacingSkipPresent(uint32_t speed, bool vsync_or_synced, uint64_t since_last_real_ns, double period_ns) {
    // The period already includes the speed. At speed 2 on NTSC the limit is 0.75 * 8.36 = 6.27
    // ms, so a present 5 ms after the last real one is skipped.
    return speed >= 2 && vsync_or_synced && (double)since_last_real_ns < 0.75 * period_ns;
}

bool MidpointAllowed(const MidpointInput *in) {
    if (!in->pending || !in->effective || !in->target_at_scale || in->rgb24 || in->speed != 1 || in->ghost_cut)
        return false;
    if (in->line < 0 || in->line > 512 - in->display_height)
        return false;
    if (in->expose_limit > 0 && in->exposed >= in->expose_limit)
        return false;
    // Too much movement rules the midpoint out: with hold 0.15 and a 320x240 display the limit is
    // 0.15 * 76800 = 11520.
    if (in->moving_total > in->hold * in->display_area)
        return false;
    if (in->moving_total + in->still_total > 0.0 && in->moving_total > in->still_total)
        return false;
    return true;
}

double PresentInterpHold(void) {
    static double value = -1.0;
    // The environment is read once. A negative setting is stored as 0, so the value never falls
    // back to the unread mark of -1.
    if (value < 0.0) {
        const char *text = getenv("NUBO_INTERP_HOLD");
        value = text && *text ? atof(text) : 0.15;
        if (value < 0.0)
            value = 0.0;
    }
    return value;
}

int32_t PresentInterpExpose(void) {
    static int32_t value = INT32_MIN;
    if (value == INT32_MIN) {
        const char *text = getenv("NUBO_INTERP_EXPOSE");
        // The default is 8; a setting of 0 or less turns the exposure test in MidpointAllowed off.
        value = text && *text ? atoi(text) : 8;
    }
    return value;
}

bool PacingDeferredSetting(void) {
    if (g_deferred_setting < 0)
        PacingConfigureDeferred(getenv("NUBO_PRESENT_PACING"));
    return g_deferred_setting != 0;
}

void PacingConfigureDeferred(const char *value) {
    // Only the exact string "0" turns deferral off; an unset variable, an empty string or any
    // other text leaves it on.
    g_deferred_setting = value && strcmp(value, "0") == 0 ? 0 : 1;
}

void PacingSetClock(const PacingClock *clock) {
    // Each function falls back to SDL on its own, so a null clock restores both and a clock with
    // one null member replaces only the other.
    g_clock.now_ns = clock && clock->now_ns ? clock->now_ns : SdlNowNs;
    g_clock.sleep_ns = clock && clock->sleep_ns ? clock->sleep_ns : SdlSleepNs;
}

void PacingSetPresenter(void (*present)(void)) { g_presenter = present; }

// Clears the pacing state but keeps the installed clock, the presenter and the deferral setting.
// The defaults read the clock, so a replacement clock has to be set before this call.
void PacingReset(void) {
    g_pacing = PacingState{};
    g_pacing_ready = false;
    SDL_SetAtomicInt(&g_pump_timing_reset, 0);
    EnsureReady();
}

void PacingGetView(PacingView *out) {
    EnsureReady();
    out->mode = g_pacing.mode;
    out->speed = g_pacing.speed;
    out->pause = g_pacing.pause;
    out->driver_vsync = g_pacing.driver_vsync;
    out->synced_presents = g_pacing.synced_presents;
    out->present_pending = g_pacing.pending;
    out->present_done = g_pacing.present_done;
    out->skip = g_pacing.skip;
    out->limiter_count = g_pacing.limiter_count;
    out->margin_ns = g_pacing.margin_ns;
    out->last_vblank_us = g_pacing.last_vblank_us;
    out->last_real_present_ns = g_pacing.last_real_present_ns;
}

uint32_t PacingPresentCount(void) { return g_pacing.presents; }

// --- flags shared with the present pass ---------------------------------------------

bool PacingPaused(void) { return g_pacing.pause > 0; }
bool PacingSkipFlag(void) { return g_pacing.skip; }
void PacingSetPresentDone(bool done) { g_pacing.present_done = done; }
bool PacingDriverVsync(void) { return g_pacing.driver_vsync; }
bool PacingSyncedPresents(void) { return g_pacing.synced_presents; }
// Before EnsureReady the stored speed is still 0, so callers get 1 instead.
uint32_t PacingSpeed(void) { return g_pacing_ready ? g_pacing.speed : 1; }
void PacingNotePresentEnd(uint64_t ns) { g_pacing.last_present_end_ns = ns; }
void PacingSetVsyncFlags(bool driver_vsync, bool synced_presents) {
    g_pacing.driver_vsync = driver_vsync;
    g_pacing.synced_presents = synced_presents;
}
int32_t PacingMode(void) {
    EnsureReady();
    return g_pacing.mode;
}
double PacingFieldRate(void) {
    EnsureReady();
    return g_pacing.rate;
}

void PacingSetFieldRate(double rate) {
    EnsureReady();
    if (rate <= 0.0 || rate == g_pacing.rate)
        return;
    // The counter continues across the change of rate.
    if (g_pacing.pause == 0 && g_pacing.mode != 3) {
        // One time stamp serves both conversions, so no field boundary can fall between them. At
        // 100 s the NTSC field is 5981 and the PAL field 4974; the offset becomes 1007 and the
        // counter stays at 5981.
        const uint64_t now = NowNs();
        const int32_t before = WallCounterRaw(now) + g_pacing.offset;
        g_pacing.rate = rate;
        g_pacing.offset = before - WallCounterRaw(now);
    } else {
        g_pacing.rate = rate;
    }
}
bool PacingPresentFromLinePoll(void) { return g_from_line_poll; }

void PresentRaiseTimingReset(void) { SDL_SetAtomicInt(&g_pump_timing_reset, 1); }

// --- entry points --------------------------------------------------------------------

extern "C" int32_t PlatformBackend_VSync(int32_t mode) {
    EnsureReady();
    HandleTimingReset();
    // A negative mode returns the field counter and 1 returns the line count; every other value
    // runs one frame step and returns 0.
    if (mode < 0)
        return Counter();
    if (mode == 1)
        return Lines();
    FrameStep();
    return 0;
}

extern "C" int32_t Nubo_VideoSetPacingMode(int32_t mode) {
    if (mode < 0 || mode > 3)
        return -1;
    EnsureReady();
    // Read under the old mode, before the switch, so that the new source can be rebased to
    // continue from it. While paused no rebase is needed here: the resume does it from the frozen
    // value for whichever mode is then set.
    const int32_t counter = Counter();
    g_pacing.mode = mode;
    if (g_pacing.pause == 0) {
        if (mode == 3) {
            g_pacing.vblank_count = counter;
            g_pacing.limiter_base = g_pacing.limiter_count;
        } else {
            g_pacing.offset = counter - WallCounterRaw(NowNs());
        }
    }
    Reconfigure();
    return 0;
}

extern "C" int32_t Nubo_VideoGetPacingMode(void) {
    EnsureReady();
    return g_pacing.mode;
}

extern "C" void Nubo_VideoAudioClockTick(void) {
    EnsureReady();
    if (g_pacing.mode != 3 || g_pacing.pause > 0)
        return;
    g_pacing.vblank_count++;
    Nubo_VBlankTick();
}

extern "C" void Nubo_VideoSetPaused(int32_t on) {
    EnsureReady();
    if (on) {
        if (g_pacing.pause == 0) {
            // Has to come before the depth is raised, because Counter returns the old frozen value
            // once pause is above 0.
            g_pacing.frozen = Counter();
            Nubo_KernelPause(1);
        }
        g_pacing.pause++;
        return;
    }
    if (g_pacing.pause == 0)
        return;
    if (--g_pacing.pause > 0)
        return;
    Nubo_KernelPause(0);
    // Resuming rebases the active source on the frozen value, so the paused time never appears in
    // the counter.
    if (g_pacing.mode == 3) {
        g_pacing.vblank_count = g_pacing.frozen;
        g_pacing.limiter_base = g_pacing.limiter_count;
    } else {
        g_pacing.offset = g_pacing.frozen - WallCounterRaw(NowNs());
    }
    g_pacing.last_vblank_us = NowUs();
    RestartStatisticsClocks();
}

extern "C" int32_t Nubo_VideoGetPaused(void) { return g_pacing.pause; }

extern "C" int32_t Nubo_VideoSetSpeed(int32_t speed) {
    if (speed < 1 || speed > 4)
        return -1;
    EnsureReady();
    if ((uint32_t)speed == g_pacing.speed)
        return 0;
    if (g_pacing.mode != 3 && g_pacing.pause == 0) {
        const int32_t counter = Counter();
        g_pacing.speed = (uint32_t)speed;
        g_pacing.offset = counter - WallCounterRaw(NowNs());
    } else {
        g_pacing.speed = (uint32_t)speed;
    }
    Nubo_KernelSetSpeed(speed);
    Nubo_AudioSetSpeed(speed);
    // Forgetting the last real present makes the first present at the new speed a real one.
    g_pacing.last_real_present_ns = 0;
    return 0;
}

extern "C" int32_t Nubo_VideoGetSpeed(void) { return (int32_t)PacingSpeed(); }

extern "C" void Nubo_VideoGetFrameTiming(NuboFrameTiming *out) {
    if (out)
        *out = g_pacing.timing;
}

void PacingStart(void) {
    EnsureReady();
    RestartStatisticsClocks();
    g_pacing.last_vblank_us = NowUs();
}

// Shows the frame that a deferred step left behind, using that step's stamps for the statistics.
// Repeated calls before the next step do nothing.
void PresentPendingFrame(void) {
    if (!g_pacing.pending)
        return;
    g_pacing.pending = false;
    const float waited = (float)((double)(NowNs() - g_pacing.pending_stamps[0]) / 1e6);
    uint64_t start = 0, end = 0;
    FrameStatsSetWait(waited);
    PresentNow(&start, &end);
    FrameStatsRecord(g_pacing.pending_stamps[0], start, end, g_pacing.pending_stamps[1], g_pacing.pending_stamps[2]);
}

