// The interpolation frame life cycle: switching 60 Hz presentation on and
// off, the frame begin with its statistics line, the picture region, the
// frame end that tells presentation whether a midpoint may be shown, and
// what the renderer and presentation read of this state. The GPU work (the
// target, its seed, the renderer's counts) is asked of frame_interp_gpu.cpp.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/video_config.h"

// Keeps the frame-by-frame state of midpoint interpolation in the shared g_interp and decides
// whether presentation may show a midpoint. A frame runs begin, an optional region, then end:
// begin logs and clears the ended frame's counts, raises the frame number and makes sure of the
// target, and end turns the count of tracked primitives into the ready flags that presentation
// reads and clears. Batched and queued work is drawn before the state it was recorded under
// changes. Data that the next frame still needs sits in two slots chosen by the low bit of the
// frame number.
static const int32_t kVramColumns = 1024;
static const int32_t kVramRows = 512;
static const size_t kSuffixLimit = 512; // the statistics suffix stays below this many characters

// The cached switches: -1 until read.
static int32_t g_stats_switch = -1;
int32_t g_interp_ghosts_switch = -1;

// Only the first character counts: unset, empty, "0" and "01" are off, while "1" and even "off"
// are on.
bool InterpSwitchText(const char *value) { return value && value[0] != '\0' && value[0] != '0'; }

bool InterpStatsOn(void) {
    if (g_stats_switch < 0) g_stats_switch = InterpSwitchText(getenv("NUBO_INTERP_STATS")) ? 1 : 0;
    return g_stats_switch == 1;
}

// The default is the reverse of the statistics switch: unset or empty text means on, and only a
// leading '0' turns ghosts off. Each call reads the environment again and overwrites the cached
// value.
bool InterpReadGhostsSwitch(void) {
    const char *text = getenv("NUBO_INTERP_GHOSTS");
    g_interp_ghosts_switch = text && text[0] == '0' ? 0 : 1;
    return g_interp_ghosts_switch == 1;
}

void InterpRereadSwitchesForTest(void) {
    g_stats_switch = -1;
    g_interp_ghosts_switch = -1;
}

static bool TargetAtScale(void) {
    // A target made at another scale counts as absent, and the zero test keeps an unset scale from
    // matching a renderer scale of 0.
    return g_interp.target && g_interp.target_scale != 0 && g_interp.target_scale == InterpGpuScale();
}

bool InterpReady(void) { return g_interp.effective && g_interp.records_in_use && TargetAtScale(); }

// Queued midpoint work is drawn before anything it depends on changes.
static void SyncQueued(int32_t reason) {
    if (InterpHoldsBatches()) InterpMidpointSync(reason);
}

// --- the switch -------------------------------------------------------------------

static void LogPresentationChange(void) {
    // Only a change of requested or effective is logged; a new scale or target alone stays silent.
    if (g_interp.requested == g_interp.logged_requested && g_interp.effective == g_interp.logged_effective) return;
    NUBO_LOGI("60 Hz presentation requested=%d effective=%d scale=%u target=%s simulation=original "
              "rendered=unobserved",
              g_interp.requested, g_interp.effective, InterpGpuScale(), g_interp.target ? "admitted" : "none");
    g_interp.logged_requested = g_interp.requested;
    g_interp.logged_effective = g_interp.effective;
}

extern "C" void Nubo_GpuSetFrameInterpolation(int32_t requested) {
    g_interp.requested = requested ? 1 : 0;
    int32_t on = g_interp.requested;
    // The request itself stays recorded, so requested=1 with effective=0 is a normal state here.
    if (Nubo_VideoUsesCpuRasterizer()) on = 0;
    // A retry left over from an earlier failure would let the next frame begin switch
    // interpolation on even after a request for off.
    g_interp.admission_retry = 0;
    if (on != g_interp.effective) {
        // Flush and sync come before effective changes, so work recorded under the old setting is
        // drawn under it.
        if (InterpGpuDevice()) InterpGpuFlush(false);
        SyncQueued(INTERP_SYNC_SETTINGS);
        g_interp.effective = on;
        InterpResetFrameState();
    }
    // Without a device the switch stays effective with no target yet; the frame begin creates it
    // once the device exists and is running.
    if (on && InterpGpuDevice() && !CreateInterpolationTarget()) {
        g_interp.effective = 0;
        // Keeps the frame begin trying for a target although effective is now 0.
        g_interp.admission_retry = 1;
        InterpResetFrameState();
        NUBO_LOGW("60 Hz interpolation admission failed; staying at original cadence: %s", SDL_GetError());
    }
    if (!g_interp.effective) InterpGpuReleaseTargets();
    InterpGpuApplyPreciseSwitches();
    LogPresentationChange();
}

// --- statistics -------------------------------------------------------------------

// Tagged, live, shown records last drawn in the frame before the one that
// just ended were not drawn in that one: they count as vanished.
static void CountVanished(void) {
    const uint32_t ended = g_interp.frame_number;
    if (ended < 2) return;
    InterpFrameStats &st = g_interp.stats;
    for (const InterpRecord &r : g_interp_pairs) {
        // The frame number has not been raised yet, so it still names the ended frame. With ended
        // = 10, a record last drawn in 9 counts, one drawn in 10 is still present, and one from 8
        // vanished a frame earlier.
        if (r.serial == 0 || !r.tagged || r.hidden || r.last_frame != ended - 1) continue;
        st.count[INTERP_CLASS_VANISHED]++;
        // Records with other vertex counts add to the count but not to the area.
        if (r.vertex_count == 3 || r.vertex_count == 4 || r.vertex_count == 6) {
            InterpXY p[INTERP_MAX_VERTICES];
            for (uint32_t i = 0; i < r.vertex_count; ++i) p[i] = InterpXY{r.position[i].x, r.position[i].y};
            st.area[INTERP_CLASS_VANISHED] += InterpClippedArea(p, (int32_t)r.vertex_count);
        }
    }
}

// Appends to a text of at most kSuffixLimit - 1 characters; false (nothing
// appended) when the piece does not fit.
static bool Append(char *text, size_t *length, const char *piece) {
    const size_t n = strlen(piece);
    // The limit includes the terminator that memcpy copies along: at length 500 a piece of 11 fits
    // (511), one of 12 does not.
    if (*length + n >= kSuffixLimit) return false;
    memcpy(text + *length, piece, n + 1);
    *length += n;
    return true;
}

// The renderer's part of the statistics line and the sync and drop counts.
static void BuildSuffix(char *suffix) {
    InterpRendererCounts rc = {};
    InterpGpuFrameCounts(&rc);
    const InterpFrameStats &st = g_interp.stats;
    uint32_t syncs = 0, evicted = 0;
    for (uint32_t n : st.syncs) syncs += n;
    for (uint32_t n : g_interp_drops.dropped) evicted += n;
    // The labels do not follow index order: state is flushes[0], although it is printed after
    // feedback. Likewise syncs sums every reason while split lists only 1 to 6, so the split need
    // not add up to it.
    snprintf(suffix, kSuffixLimit,
             " vertices=%u indices=%u batch=%u/%u overflow=%u marks=%u clut=%u feedback=%u state=%u present=%u "
             "syncs=%u split=%u/%u/%u/%u/%u/%u splitplaced=%u clutloads=%u evicted=%u",
             rc.vertices, rc.indices, rc.batches, rc.primitives, rc.flushes[1], rc.flushes[2], rc.flushes[3],
             rc.flushes[4], rc.flushes[0], rc.flushes[5], syncs, st.syncs[1], st.syncs[2], st.syncs[3],
             st.syncs[4], st.syncs[5], st.syncs[6], st.early_syncs, rc.clut_loads, evicted);
    // Measured from the text because snprintf returns the untruncated length, which could lie past
    // the buffer.
    size_t length = strlen(suffix);
    for (int32_t t = 0; t < INTERP_TABLE_COUNT; ++t) {
        if (g_interp_drops.dropped[t] == 0) continue;
        char piece[48];
        snprintf(piece, sizeof piece, " %s=%u", kInterpTableNames[t], g_interp_drops.dropped[t]);
        // Tables after the first that does not fit go unnamed, but evicted above already includes
        // their drops.
        if (!Append(suffix, &length, piece)) break;
    }
}

static void LogStatistics(void) {
    // Adds to the running statistics, so it must run once per frame and before the line is
    // printed.
    CountVanished();
    g_interp.stats.exposed = (uint32_t)InterpExposeMap();
    char suffix[kSuffixLimit];
    BuildSuffix(suffix);
    const InterpFrameStats &st = g_interp.stats;
    SDL_Log("[interp-stats] f=%u paired=%u/%.0f new=%u/%.0f mismatch=%u/%.0f frameonly=%u/%.0f midonly=%u/%.0f "
            "vanished=%u/%.0f ghost=%u/%.0f replaced=%u/%.0f cut=%d exposed=%u holes=%u%s",
            g_interp.frame_number, st.count[0], st.area[0], st.count[1], st.area[1], st.count[2], st.area[2],
            st.count[3], st.area[3], st.count[4], st.area[4], st.count[5], st.area[5], st.count[6], st.area[6],
            st.count[7], st.area[7], g_interp.ghost_cut, st.exposed, st.holes, suffix);
}

// --- the frame ----------------------------------------------------------------------

extern "C" void Nubo_GpuBeginInterpolationFrame(void) {
    // Batch and queue are emptied while the statistics and frame number still belong to the ended
    // frame.
    if (InterpGpuBatchHoldsVertices() && InterpReady()) InterpGpuFlush(true);
    SyncQueued(INTERP_SYNC_FRAME);
    if (g_interp.frame_number != 0 && InterpStatsOn()) LogStatistics();
    g_interp.stats = InterpFrameStats{};
    InterpRollFrameCounts();
    InterpGpuClearFrameCounts();
    g_interp.tracked_primitives = 0;
    g_interp.motion_placed = 0;
    g_interp.present_counter = 0;

    // Frame number 0 means "none" in the stamps, such as the region's, so a wrapped counter drops
    // all old state and restarts at 1.
    if (++g_interp.frame_number == 0) {
        InterpResetAll();
        InterpClearFieldStamps();
        g_interp.frame_number = 1;
    }
    const uint32_t parity = g_interp.frame_number & 1;
    // Frame 7 clears and fills slot 1 while slot 0 keeps frame 6's drawing order, which the ghost
    // build below reads.
    g_interp.order_count[parity] = 0;
    g_interp.store_count[parity] = 0;
    InterpBuildGhosts();

    if (!(g_interp.effective || g_interp.admission_retry) || !InterpGpuDevice()) return;
    if (!InterpGpuRunning()) return;
    if (!CreateInterpolationTarget()) {
        // Failed retries arrive with effective already 0, so the warning is not repeated every
        // frame.
        if (g_interp.effective)
            NUBO_LOGW("60 Hz interpolation target unavailable; original 30 Hz presentation retained: %s",
                      SDL_GetError());
        g_interp.effective = 0;
        g_interp.admission_retry = 1;
        InterpResetFrameState();
        InterpGpuApplyPreciseSwitches();
        LogPresentationChange();
        return;
    }
    if (g_interp.admission_retry) {
        // A later frame admitted the target that an earlier one could not.
        g_interp.admission_retry = 0;
        g_interp.effective = 1;
        InterpGpuApplyPreciseSwitches();
        LogPresentationChange();
    }
    // Until this has run, Nubo_GpuSetInterpolationRegion refuses regions; a frame that returned
    // early above leaves the seed pending for a later one.
    if (g_interp.seed_pending) {
        InterpGpuFlush(false);
        InterpGpuSeed();
        g_interp.seed_pending = 0;
    }
}

extern "C" void Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t width,
                                               int32_t height) {
    // Invalidated first, so every early return below leaves this frame without a region.
    g_interp.region.frame = 0;
    if (!InterpReady() || g_interp.seed_pending || !InterpGpuDevice() || !InterpGpuRunning()) return;
    int64_t left = x, w = width;
    // Columns are clipped: x = -16 with width 320 becomes 0 with width 304. Rows are not: a
    // picture reaching past row 512 is refused whole.
    if (left < 0) {
        w += left;
        left = 0;
    }
    if (left + w > kVramColumns) w = kVramColumns - left;
    if (w <= 0 || height <= 0 || previous_y < 0 || current_y < 0) return;
    if ((int64_t)previous_y + height > kVramRows || (int64_t)current_y + height > kVramRows) return;
    if (previous_y == current_y) return;
    InterpGpuFlush(false);
    InterpRegion &r = g_interp.region;
    r = InterpRegion{(int32_t)left, previous_y, current_y, (int32_t)w, height, g_interp.frame_number};
    // This copy outlives the invalidation at the next region call, as that frame writes the other
    // slot.
    g_interp.saved_region[g_interp.frame_number & 1] =
        InterpSavedRegion{r.x, r.current_row, r.width, r.height, r.frame};
    InterpGpuSyncRegion(r.x, r.current_row, r.width, r.height);
}

extern "C" bool Nubo_GpuEndInterpolationFrame(int32_t row) {
    if (InterpGpuBatchHoldsVertices() && InterpReady()) InterpGpuFlush(true);
    SyncQueued(INTERP_SYNC_FRAME);
    g_interp.finished_row = row;
    g_interp.present_counter = 0;
    // Needs at least one tracked primitive and a row from 0 to 511; a negative row therefore
    // suppresses the midpoint.
    const bool tracked = g_interp.effective && g_interp.target && g_interp.tracked_primitives > 0 && row >= 0 &&
                         row < kVramRows;
    g_interp.next_frame_tracked = tracked ? 1 : 0;
    g_interp.midpoint_ready = g_interp.next_frame_tracked;
    return tracked;
}

// --- what the renderer and presentation read ------------------------------------------

int32_t InterpIsActive(void) { return g_interp.effective && TargetAtScale() ? 1 : 0; }
int32_t InterpRequested(void) { return g_interp.requested; }
SDL_GPUTexture *InterpTarget(void) { return g_interp.target; }
int32_t InterpTargetScale(void) { return (int32_t)g_interp.target_scale; }

static bool RegionOfThisFrame(void) {
    // Before the first frame both numbers are 0 and would match, hence the separate zero test.
    return g_interp.effective && g_interp.region.frame != 0 && g_interp.region.frame == g_interp.frame_number;
}

// The rectangle is x, y, width, height, and is changed only when 1 is returned. With a region at
// (0, 256) of 320 x 240, {300, 240, 40, 40} becomes {300, 256, 20, 24}. Rectangles that merely
// touch the region do not overlap it.
int32_t InterpClipToRegion(int32_t rect[4]) {
    if (!RegionOfThisFrame()) return 0;
    const InterpRegion &r = g_interp.region;
    const int64_t x0 = rect[0] > r.x ? rect[0] : r.x;
    const int64_t y0 = rect[1] > r.current_row ? rect[1] : r.current_row;
    const int64_t x1 = (int64_t)rect[0] + rect[2] < (int64_t)r.x + r.width ? (int64_t)rect[0] + rect[2]
                                                                            : (int64_t)r.x + r.width;
    const int64_t y1 = (int64_t)rect[1] + rect[3] < (int64_t)r.current_row + r.height
                           ? (int64_t)rect[1] + rect[3]
                           : (int64_t)r.current_row + r.height;
    if (x1 <= x0 || y1 <= y0) return 0;
    rect[0] = (int32_t)x0;
    rect[1] = (int32_t)y0;
    rect[2] = (int32_t)(x1 - x0);
    rect[3] = (int32_t)(y1 - y0);
    return 1;
}

// Added to a row of the current picture, this gives the same row in the previous one: previous 0
// and current 256 give -256.
int32_t InterpRegionPreviousOffset(void) {
    if (!RegionOfThisFrame()) return 0;
    return g_interp.region.previous_row - g_interp.region.current_row;
}

void InterpRegionOrigin(int32_t *x, int32_t *y) {
    // The slot's own frame stamp is not checked: the origin is whatever the last accepted region
    // of this parity stored.
    const InterpSavedRegion &s = g_interp.saved_region[g_interp.frame_number & 1];
    *x = s.x;
    *y = s.row;
}

// The counts and areas describe the frame only until the next frame begin zeroes them.
void InterpGetPresentState(InterpPresentState *out) {
    const InterpFrameStats &st = g_interp.stats;
    *out = InterpPresentState{};
    out->pending = g_interp.next_frame_tracked;
    out->ready = g_interp.midpoint_ready;
    out->effective = g_interp.effective;
    out->requested = g_interp.requested;
    out->frame_primitives = (int32_t)g_interp.tracked_primitives;
    out->midpoint_line = g_interp.finished_row;
    // Vanished, frame-only and midpoint-only areas enter neither sum.
    out->moving_area = st.area[INTERP_CLASS_NEW] + st.area[INTERP_CLASS_MISMATCH];
    out->still_area = st.area[INTERP_CLASS_PAIRED] + st.area[INTERP_CLASS_GHOST] + st.area[INTERP_CLASS_REPLACED];
    out->ghost_cut = g_interp.ghost_cut;
}

// Both flags fall together, as the frame end raises them together; otherwise they can stay up
// through the next frame begin.
void InterpClearReady(void) {
    g_interp.midpoint_ready = 0;
    g_interp.next_frame_tracked = 0;
}

// The first call after a frame begin or end returns 1.
int32_t InterpAdvancePresentCounter(void) { return (int32_t)++g_interp.present_counter; }

void InterpResetForPresentation(void) {
    InterpResetFrameState();
    g_interp.shown = 0;
}
