// Presentation: pacing of the game's fields (the vblank counter, the frame
// step with deferred presents, driver vertical sync or the frame limiter,
// pause and speed), the present pass that shows the displayed picture in the
// window, and the frame statistics. The SDK-facing side of VSync is in
// nubo/host_pacing.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/host_pacing.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pause nesting: the first pause freezes the vblank counter and emulated
   time, the last resume continues from the frozen value. */
void Nubo_VideoSetPaused(int32_t on);
int32_t Nubo_VideoGetPaused(void);
/* Speed factor 1..4 (else -1); the same value returns 0 at once. */
int32_t Nubo_VideoSetSpeed(int32_t speed);
int32_t Nubo_VideoGetSpeed(void);
/* Sets the swapchain's (or the 2D renderer's) vertical sync; 1 only when
   vertical sync was asked for and is set. */
int32_t PlatformBackend_SetDriverVsync(int32_t on);

/* The limiter's last timing record. */
typedef struct NuboFrameTiming {
    double since_previous_limiter_ms; /* time since the previous limiter call */
    double previous_to_present_ms;    /* from that call to the end of the last present */
    int32_t driver_vsync;
    double target_ms;                 /* field period / speed */
} NuboFrameTiming;
void Nubo_VideoGetFrameTiming(NuboFrameTiming *out);
/* Presented frames a second, measured over windows of at least one second. */
double Nubo_VideoGetPresentedFps(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

// --- what the rest of the video layer calls ---------------------------------

// Counts a presented frame whose command buffer was committed (clears the
// carried-present flag of the command buffers).
void RecordPresentedCommit(void);
// Runs a deferred present that is pending (the drawing entry points call it
// before they change VRAM or draw).
void PresentPendingFrame(void);
// Presentation's two-slot fence ring, and its texture and transfer buffer.
void ReleasePresentationFences(void);
void ReleasePresentationResources(void);
// Start values of presentation's clocks (the video layer's start).
void VideoPresentationStart(void);
// Chooses driver vertical sync or the frame limiter for the field rate.
void ConfigureVSync(double rate);
uint32_t ConfigureVSyncCalls(void);
// The displayed VRAM area: the display start and the display state's size.
void DisplayGetArea(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *rgb24);
// The present choice: GPU present pass or the CPU presenter.
void PresentDisplayedFrame(void);
// The GPU present pass.
void PlatformBackend_Present(void);
// The full-VRAM view (F6).
void PresentToggleFullVramView(void);
bool PresentFullVramView(void);
// Raised by the event pump when the display mode or the window's display changed.
void PresentRaiseTimingReset(void);
// The display enable flag of GP1 03h.
bool PresentDisplayEnabled(void);

// Shared by presentation's files: pacing flags that the present pass reads and sets.
bool PacingPaused(void);
bool PacingSkipFlag(void);
void PacingSetPresentDone(bool done);
bool PacingDriverVsync(void);
bool PacingSyncedPresents(void);
uint32_t PacingSpeed(void);
void PacingSetMidpointShown(bool shown);
void PacingSetVsyncFlags(bool driver_vsync, bool synced_presents);
int32_t PacingMode(void);
// The field rate that pacing follows; a new rate keeps the counter continuous.
double PacingFieldRate(void);
void PacingSetFieldRate(double rate);
// Start values of the pacing clocks.
void PacingStart(void);
// The video side that pacing calls: the frame's GPU work at a deferred
// VSync(0) (flush, midpoint sync, submit), whether the line poll should show
// a ready midpoint picture, the timing-reset flag of the event watch, and
// ConfigureVSync again when the window has started.
void PresentFrameWork(void);
bool PresentLinePollWanted(void);
bool PresentTakeTimingReset(void);
void PresentReconfigureVSync(void);
// True while PresentNow runs for the line poll's midpoint present.
bool PacingPresentFromLinePoll(void);
void PresentationResetRate(void);
// A console colour from RGBA8 as the run-time switch to the CPU rasterizer converts it.
uint16_t PresentRgbaTo15(const uint8_t rgba[4]);

// --- frame statistics --------------------------------------------------------

// One more render pass in this frame (counted by the batch drawing).
void FrameStatsCountRenderPass(void);
// Render passes since the start of the run.
uint32_t FrameStatsRenderPasses(void);
// One batch flush with its vertices; overflow = the flush was forced by the batch limits.
void FrameStatsCountFlush(uint32_t vertices, bool overflow);
// Stamps in nanoseconds of the host clock.
void FrameStatsRecord(uint64_t frame_start, uint64_t present_start, uint64_t present_end, uint64_t pacing_start,
                      uint64_t pacing_end);
// Sorts the values ascending and logs one summary line.
void FrameStatsSummary(const char *name, float *values, uint32_t count);
// The figures of one summary line (mean, p50, p90, p99, max, min) of sorted values.
void FrameStatsFigures(const float *sorted, uint32_t count, double out[6]);
// The file line of one present ("%.3f %.3f %.3f %.3f %.3f %u %.3f %d").
int FrameStatsFormatLine(char *out, size_t size, uint64_t present_start, uint64_t previous_present_start,
                         uint64_t frame_start, uint64_t previous_pacing_end, uint64_t present_end,
                         uint64_t pacing_start, uint64_t pacing_end, uint32_t passes, float wait_ms,
                         int32_t midpoint);
// What presentation hands over for the next record: how long a deferred
// present waited after its VSync(0), and whether it showed the midpoint picture.
void FrameStatsSetWait(float wait_ms);
void FrameStatsSetMidpoint(bool midpoint);
// The previous pacing end (saved and restored around a line-poll present).
uint64_t FrameStatsPreviousPacingEnd(void);
void FrameStatsSetPreviousPacingEnd(uint64_t stamp);
// Forgets the previous present, so that the next record writes no line.
void FrameStatsRestart(void);
// Reads the switches again from the given values, as the first call reads
// them from the environment (null = unset). Closes an open frame log.
void FrameStatsConfigure(const char *stats, const char *log_path);
// Closes the frame log (registered at shutdown).
void FrameStatsClose(void);

// --- pacing as pure functions ------------------------------------------------

// The host clock of pacing: nanoseconds, and a precise sleep.
struct PacingClock {
    uint64_t (*now_ns)(void);
    void (*sleep_ns)(uint64_t ns);
};
// Replaces the clock (null entries restore SDL's).
void PacingSetClock(const PacingClock *clock);
// Replaces the present that PresentNow runs (null restores PresentDisplayedFrame).
void PacingSetPresenter(void (*present)(void));
// Forgets every pacing state (mode 0, speed 1, no pause, margin 1 ms).
void PacingReset(void);

// The wall-clock field number: floor(ns x rate x speed / 1e9).
int64_t PacingWallField(uint64_t ns, double rate, uint32_t speed);
// Lines since the last vblank: ((now - last) x speed) >> 6, 16 bits.
int32_t PacingLines(uint64_t now_us, uint64_t last_vblank_us, uint32_t speed);
// The limiter's next field boundary after now.
uint64_t PacingLimiterTarget(uint64_t now_ns, double period_ns);
// The limiter's margin after a sleep that woke at `wake` for `target`.
double PacingNextMargin(double margin, uint64_t wake_ns, uint64_t target_ns);
// The choice of ConfigureVSync in mode 0 (vertical sync settable).
enum PacingVsyncChoice { PACING_DRIVER_VSYNC = 0, PACING_SYNCED_PRESENTS = 1, PACING_LIMITER = 2 };
PacingVsyncChoice PacingChooseVsync(double monitor_hz, double target_hz);
// Whether a present is skipped at speed >= 2 with vertical sync or synced presents.
bool PacingSkipPresent(uint32_t speed, bool vsync_or_synced, uint64_t since_last_real_ns, double period_ns);

// The midpoint picture's gates.
struct MidpointInput {
    bool pending, effective, target_at_scale, rgb24;
    int32_t line, display_height;
    uint32_t speed;
    int32_t exposed;        // exposed cells of the midpoint picture
    int32_t expose_limit;   // NUBO_INTERP_EXPOSE (0 or less: no test)
    double hold;            // NUBO_INTERP_HOLD
    double display_area;    // display width x height
    double moving_total;    // area of classes 1 and 2
    double still_total;     // area of classes 0, 6 and 7
    bool ghost_cut;         // more than half of the older frame vanished: a cut
};
bool MidpointAllowed(const MidpointInput *in);
// NUBO_INTERP_HOLD (real, default 0.15) and NUBO_INTERP_EXPOSE (integer, default 8).
double PresentInterpHold(void);
int32_t PresentInterpExpose(void);

// State read by tests.
struct PacingView {
    int32_t mode;
    uint32_t speed;
    int32_t pause;
    bool driver_vsync, synced_presents, present_pending, present_done, skip;
    uint64_t limiter_count;
    double margin_ns;
    uint64_t last_vblank_us;
    uint64_t last_real_present_ns;
};
void PacingGetView(PacingView *out);
// Presents made through PresentNow, and those skipped.
uint32_t PacingPresentCount(void);
// 1 when NUBO_PRESENT_PACING (read once) leaves the deferred present on.
bool PacingDeferredSetting(void);
// Reads the setting again from a value (null = unset).
void PacingConfigureDeferred(const char *value);

#endif
