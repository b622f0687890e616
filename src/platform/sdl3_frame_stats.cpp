// Frame statistics: a summary of presentation timings in the log every few
// hundred presents (NUBO_FRAME_STATS) and a text file with one line per
// present (NUBO_FRAME_LOG). Both are off unless the environment asks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "nubo/host_file.h"
#include "nubo/host_os.h"
#include "nubo/nubo_log.h"
#include "platform/presentation.h"

namespace {

// Gathers timings and draw counts for each present, then writes them as text lines, as periodic
// summaries, or both. The counting and setter functions fill g_stats during a frame, and
// FrameStatsRecord combines those values with its time stamps and clears them for the next frame.
// Intervals need an earlier present, so the first record after a start or restart only stores its
// stamps. The order of kSeriesNames has to match the values array in FrameStatsRecord, and
// kSeriesMax bounds the summary period.
enum { kSeriesMax = 500, kSeriesCount = 7 };
const char *const kSeriesNames[kSeriesCount] = {"interval_ms", "work_ms", "present_ms", "passes",
                                                "vertices",    "flushes", "overflows"};

struct FrameStats {
    int32_t on;       // -1 until read
    uint32_t period;  // presents per summary
    FILE *file;
    bool shutdown_registered;
    uint64_t previous_present_start;  // 0 before the first record
    uint64_t previous_pacing_end;
    // Work of the frame since the last record.
    uint32_t passes, vertices, flushes, overflows;
    // Runs on across records, unlike the four counts above, which start again from 0.
    uint32_t total_passes;
    float series[kSeriesCount][kSeriesMax];
    // Samples stored in each series so far, and also the index of the next one.
    uint32_t held;
    float wait_ms;
    bool midpoint;
};

FrameStats g_stats = {.on = -1};

// The signed cast keeps reversed stamps small: 1,000,000 minus 3,000,000 gives -2.0 ms instead of
// a huge unsigned value.
double Ms(uint64_t later, uint64_t earlier) {
    // Stamps are nanoseconds: (difference x 1,000,000 / frequency) / 1000 with a 1e9 frequency.
    return (double)(int64_t)(later - earlier) / 1e6;
}

// Only the first two characters count: null, an empty string, "0" and "00" are off, while "120"
// and "05" are on.
bool StatsSwitch(const char *value) {
    if (!value || !value[0])
        return false;
    return value[0] == '0' ? value[1] != '\0' && value[1] != '0' : true;
}

// Runs once, at the first record, because FrameStatsConfigure leaves on at 0 or 1. An earlier
// explicit configuration therefore takes precedence over the environment.
void ReadSwitches(void) {
    if (g_stats.on >= 0)
        return;
    FrameStatsConfigure(getenv("NUBO_FRAME_STATS"), getenv("NUBO_FRAME_LOG"));
}

} // namespace

void FrameStatsConfigure(const char *stats, const char *log_path) {
    // Closes a file left from an earlier configuration before its pointer can be replaced.
    FrameStatsClose();
    g_stats.on = StatsSwitch(stats) ? 1 : 0;
    const long n = stats ? strtol(stats, nullptr, 10) : 0;
    // "120" gives a summary every 120 presents; "1" and "600" fall outside the range and give 500.
    // The upper limit must not exceed kSeriesMax, or held would index past the series arrays.
    g_stats.period = n >= 10 && n <= 500 ? (uint32_t)n : 500u;
    g_stats.held = 0;
    g_stats.previous_present_start = 0;
    g_stats.previous_pacing_end = 0;
    if (log_path && log_path[0]) {
        g_stats.file = nubo_fopen(log_path, "w");
        if (g_stats.file) {
            fputs("# present_ms interval_ms work_ms present_call_ms wait_ms passes after_blank_ms midpoint\n",
                  g_stats.file);
            fflush(g_stats.file);
            // Registered once even after several configurations; the close function works on
            // whichever file is current and accepts none.
            if (!g_stats.shutdown_registered) {
                g_stats.shutdown_registered = true;
                Nubo_OsAtShutdown(FrameStatsClose);
            }
        }
    }
}

void FrameStatsClose(void) {
    if (g_stats.file)
        fclose(g_stats.file);
    g_stats.file = nullptr;
}

// Counts even while statistics are off, since FrameStatsRenderPasses reports the total regardless.
void FrameStatsCountRenderPass(void) {
    g_stats.passes++;
    g_stats.total_passes++;
}

uint32_t FrameStatsRenderPasses(void) { return g_stats.total_passes; }

void FrameStatsCountFlush(uint32_t vertices, bool overflow) {
    g_stats.vertices += vertices;
    g_stats.flushes++;
    if (overflow)
        g_stats.overflows++;
}

// The wait and the midpoint flag apply to the next record only, so they have to be set before it.
void FrameStatsSetWait(float wait_ms) { g_stats.wait_ms = wait_ms; }
void FrameStatsSetMidpoint(bool midpoint) { g_stats.midpoint = midpoint; }
uint64_t FrameStatsPreviousPacingEnd(void) { return g_stats.previous_pacing_end; }
void FrameStatsSetPreviousPacingEnd(uint64_t stamp) { g_stats.previous_pacing_end = stamp; }
// Keeps a pause from appearing as one long interval. Samples already held for the summary remain.
void FrameStatsRestart(void) { g_stats.previous_present_start = 0; }

int FrameStatsFormatLine(char *out, size_t size, uint64_t present_start, uint64_t previous_present_start,
                         uint64_t frame_start, uint64_t previous_pacing_end, uint64_t present_end,
                         uint64_t pacing_start, uint64_t pacing_end, uint32_t passes, float wait_ms,
                         int32_t midpoint) {
    // The pacing span goes in the fifth column, and the wait_ms argument in the seventh, which the
    // file header calls after_blank_ms. The result is snprintf's: a value of size or more means
    // that the line was cut.
    return snprintf(out, size, "%.3f %.3f %.3f %.3f %.3f %u %.3f %d\n", (double)present_start / 1e6,
                    Ms(present_start, previous_present_start), Ms(frame_start, previous_pacing_end),
                    Ms(present_end, present_start), Ms(pacing_end, pacing_start), passes, (double)wait_ms,
                    midpoint);
}

// The input must be in ascending order, as the percentiles are plain index lookups. For 500 values
// they read indexes 250, 450 and 495; for 10 values p90 and p99 both read index 9. The output
// order is mean, p50, p90, p99, max, min, all 0 for an empty input.
void FrameStatsFigures(const float *sorted, uint32_t count, double out[6]) {
    double sum = 0.0;
    for (uint32_t i = 0; i < count; i++)
        sum += sorted[i];
    out[0] = count ? sum / count : 0.0;
    out[1] = count ? sorted[count / 2] : 0.0;
    out[2] = count ? sorted[count * 9 / 10] : 0.0;
    out[3] = count ? sorted[count * 99 / 100] : 0.0;
    out[4] = count ? sorted[count - 1] : 0.0;
    out[5] = count ? sorted[0] : 0.0;
}

void FrameStatsSummary(const char *name, float *values, uint32_t count) {
    if (count == 0)
        return;
    // Sorts the caller's array in place, so the order of presents is lost.
    std::sort(values, values + count);
    double f[6];
    FrameStatsFigures(values, count, f);
    NUBO_LOGI("[Frame stats] %-10s mean %.2f p50 %.2f p90 %.2f p99 %.2f max %.2f min %.2f", name, f[0], f[1], f[2],
              f[3], f[4], f[5]);
}

void FrameStatsRecord(uint64_t frame_start, uint64_t present_start, uint64_t present_end, uint64_t pacing_start,
                      uint64_t pacing_end) {
    ReadSwitches();
    // The log file works without summaries, so both must be off to skip the record.
    if (g_stats.on != 1 && !g_stats.file)
        return;
    if (g_stats.previous_present_start) {
        if (g_stats.file) {
            char line[256];
            FrameStatsFormatLine(line, sizeof line, present_start, g_stats.previous_present_start, frame_start,
                                 g_stats.previous_pacing_end, present_end, pacing_start, pacing_end, g_stats.passes,
                                 g_stats.wait_ms, g_stats.midpoint ? 1 : 0);
            // Line by line, so that nothing is lost when the process ends abnormally.
            fputs(line, g_stats.file);
            fflush(g_stats.file);
        }
        if (g_stats.on == 1) {
            const float values[kSeriesCount] = {
                (float)Ms(present_start, g_stats.previous_present_start),
                (float)Ms(frame_start, g_stats.previous_pacing_end),
                (float)Ms(present_end, present_start),
                (float)g_stats.passes,
                (float)g_stats.vertices,
                (float)g_stats.flushes,
                (float)g_stats.overflows,
            };
            for (int32_t s = 0; s < kSeriesCount; s++)
                g_stats.series[s][g_stats.held] = values[s];
            g_stats.held++;
            if (g_stats.held >= g_stats.period) {
                // A rate of 50 at speed 2 gives a target of 10 ms.
                const double target = 1000.0 / PacingFieldRate() / (double)Nubo_VideoGetSpeed();
                NUBO_LOGI("[Frame stats] %u presents, target %.3f ms, driver vsync %d", g_stats.held, target,
                          PacingDriverVsync() ? 1 : 0);
                for (int32_t s = 0; s < kSeriesCount; s++)
                    FrameStatsSummary(kSeriesNames[s], g_stats.series[s], g_stats.held);
                // The sorted series are finished with, and the next present overwrites them from
                // index 0.
                g_stats.held = 0;
            }
        }
    }
    // Reached on the first record too, which gives the next one its starting points and drops
    // counts gathered before it.
    g_stats.previous_present_start = present_start;
    g_stats.previous_pacing_end = pacing_end;
    g_stats.passes = g_stats.vertices = g_stats.flushes = g_stats.overflows = 0;
    g_stats.wait_ms = 0.0f;
    g_stats.midpoint = false;
}
