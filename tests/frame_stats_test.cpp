// Frame statistics: the switches of NUBO_FRAME_STATS and NUBO_FRAME_LOG, the
// frame-log header and lines, and the summary lines in the log.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/presentation.h"
#include "test_util.h"

namespace {

// Checks the frame statistics through their outputs: the summary lines in the log, the frame-log
// file and the computed figures. The fixture diverts SDL's log into g_lines; its tests switch the
// statistics on with FrameStatsConfigure, feed invented nanosecond times to FrameStatsRecord and
// read back g_lines or the file. Counts, wait and midpoint belong to a present only if they are
// given before its FrameStatsRecord call. No real clock is involved, so the expected figures can
// be exact.
std::vector<std::string> g_lines;

void Capture(void *, int, SDL_LogPriority, const char *message) {
    if (strstr(message, "[Frame stats]"))
        g_lines.push_back(message);
}

struct FrameStatsTest : ::testing::Test {
    void SetUp() override {
        g_lines.clear();
        SDL_SetLogOutputFunction(Capture, nullptr);
    }
    // The statistics and the log function are process-wide: without this a later test would
    // inherit the summary period, an open frame log and Capture.
    void TearDown() override {
        FrameStatsConfigure(nullptr, nullptr);
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    }
    // n presents 16.7 ms apart, each with 2 ms of work and 0.5 ms of present call.
    static void Presents(uint32_t n, uint64_t *t) {
        for (uint32_t i = 0; i < n; i++) {
            // Times are in nanoseconds. The next frame starts 2 + 0.5 + 14.2 = 16.7 ms after this
            // one, and t advances in place so that a further call would carry on the same
            // timeline.
            const uint64_t frame = *t, start = frame + 2000000, end = start + 500000;
            FrameStatsCountRenderPass();
            FrameStatsCountFlush(300, false);
            FrameStatsRecord(frame, start, end, end, end + 14000000);
            *t = end + 14200000;
        }
    }
    static int Summaries() {
        int n = 0;
        // One summary spans several log lines but has a single heading with this text, so counting
        // headings counts summaries.
        for (const std::string &l : g_lines)
            n += l.find("presents, target") != std::string::npos;
        return n;
    }
};

TEST_F(FrameStatsTest, SummaryPeriodFromTheVariable) {
    // An interval needs two presents, so a period of N first reports at present N + 1: with "100",
    // 301 presents make 300 intervals and three summaries.
    struct Case {
        const char *value;
        uint32_t presents;
        int summaries;
    } cases[] = {
        {"1", 500, 0},    // 499 intervals after 500 presents: atoi("1") is outside 10..500, so 500
        {"1", 501, 1},
        {"100", 101, 1},
        {"100", 301, 3},
        {"10", 21, 2},
        {"501", 501, 1},  // out of range: 500
        {"0", 600, 0},
        {"00", 600, 0},
        {"", 600, 0},
        {nullptr, 600, 0},
    };
    for (const Case &c : cases) {
        g_lines.clear();
        // The clock restarts at one second for every case, so the expected counts rely on this
        // call dropping what the case before left behind.
        FrameStatsConfigure(c.value, nullptr);
        uint64_t t = 1000000000ull;
        Presents(c.presents, &t);
        EXPECT_EQ(Summaries(), c.summaries) << (c.value ? c.value : "(unset)") << " after " << c.presents;
    }
}

TEST_F(FrameStatsTest, SummaryLines) {
    FrameStatsConfigure("10", nullptr);
    uint64_t t = 1000000000ull;
    Presents(11, &t);
    // Eleven presents make ten intervals, one full period: a heading and seven lines of figures.
    // The assertion ends the test on another count, because the checks below index g_lines up to
    // 7.
    ASSERT_EQ(g_lines.size(), 8u);
    EXPECT_NE(g_lines[0].find("[Frame stats] 10 presents, target 16.718 ms, driver vsync 0"), std::string::npos)
        << g_lines[0];
    const char *names[7] = {"interval_ms", "work_ms", "present_ms", "passes", "vertices", "flushes", "overflows"};
    for (int i = 0; i < 7; i++)
        EXPECT_NE(g_lines[1 + i].find(std::string("[Frame stats] ") + names[i]), std::string::npos) << g_lines[1 + i];
    EXPECT_NE(g_lines[1].find("interval_ms mean 16.70 p50 16.70 p90 16.70 p99 16.70 max 16.70 min 16.70"),
              std::string::npos)
        << g_lines[1];
    EXPECT_NE(g_lines[5].find("vertices   mean 300.00"), std::string::npos) << g_lines[5];
}

TEST(FrameStatsFigures, PercentilesByIntegerIndex) {
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double f[6];
    FrameStatsFigures(ten, 10, f);
    // f holds the mean, p50, p90, p99, maximum and minimum. The indexes agree with n * p / 100 in
    // whole numbers: 10 * 99 / 100 = 9, and for a single value 1 * 99 / 100 = 0.
    EXPECT_DOUBLE_EQ(f[0], 5.5);
    EXPECT_DOUBLE_EQ(f[1], 6);  // index 5
    EXPECT_DOUBLE_EQ(f[2], 10); // index 9
    EXPECT_DOUBLE_EQ(f[3], 10); // index 9
    EXPECT_DOUBLE_EQ(f[4], 10);
    EXPECT_DOUBLE_EQ(f[5], 1);
    float one[1] = {4};
    FrameStatsFigures(one, 1, f);
    EXPECT_DOUBLE_EQ(f[1], 4);
    EXPECT_DOUBLE_EQ(f[3], 4);
    // The summary sorts its values first.
    float shuffled[5] = {5, 1, 4, 2, 3};
    FrameStatsSummary("x", shuffled, 5);
    EXPECT_EQ(shuffled[0], 1);
    EXPECT_EQ(shuffled[4], 5);
}

TEST_F(FrameStatsTest, FrameLogHeaderAndLines) {
    kvtest::TempDir dir("kv-frames");
    const std::string path = dir.file("frames.txt");
    FrameStatsConfigure(nullptr, path.c_str());  // a frame log without summaries
    const char *header = "# present_ms interval_ms work_ms present_call_ms wait_ms passes after_blank_ms midpoint\n";
    EXPECT_EQ(strlen(header), 88u);
    EXPECT_EQ(kvtest::ReadFile(path), header);

    // The first present has no previous one: the file holds the header only.
    FrameStatsCountRenderPass();
    FrameStatsRecord(1000000000ull, 1002000000ull, 1002500000ull, 1002500000ull, 1016700000ull);
    EXPECT_EQ(kvtest::ReadFile(path), header);

    // A deferred present that waited 3.25 ms and showed the midpoint picture.
    FrameStatsCountRenderPass();
    FrameStatsCountRenderPass();
    FrameStatsSetWait(3.25f);
    FrameStatsSetMidpoint(true);
    // The interval is 1019 - 1002 = 17 ms; work runs from the end of the previous record, 1017 -
    // 1016.7 = 0.3; the wait is 1033.4 - 1019.75 = 13.65. Two passes, not three, show that the
    // first record used up its own count although it wrote no line.
    FrameStatsRecord(1017000000ull, 1019000000ull, 1019750000ull, 1019750000ull, 1033400000ull);
    const std::string expected = std::string(header) + "1019.000 17.000 0.300 0.750 13.650 2 3.250 1\n";
    EXPECT_EQ(kvtest::ReadFile(path), expected) << "each line reaches the file at once";
    EXPECT_TRUE(g_lines.empty()) << "no summaries without NUBO_FRAME_STATS";

    char line[128];
    FrameStatsFormatLine(line, sizeof line, 2000000000ull, 1983300000ull, 1990000000ull, 1989000000ull,
                         2000400000ull, 2000400000ull, 2010000000ull, 7, 0.0f, 0);
    EXPECT_STREQ(line, "2000.000 16.700 1.000 0.400 9.600 7 0.000 0\n");

    // A path that cannot be opened is ignored silently.
    FrameStatsConfigure(nullptr, dir.file("missing/frames.txt").c_str());
    // Two records are needed, since the first after a configure writes no line even to an open
    // file.
    FrameStatsRecord(1, 2, 3, 4, 5);
    FrameStatsRecord(6, 7, 8, 9, 10);
    EXPECT_FALSE(kvtest::FileExists(dir.file("missing/frames.txt")));
}

} // namespace
