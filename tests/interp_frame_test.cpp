// The interpolation frame life cycle without a renderer: the frame number
// and its wrap, the frame end's answer, the statistics line and its switch,
// the region refused while interpolation is not ready, and what presentation
// reads of the state. The GPU side is interp_frame_gpu_test's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "test_util.h"

// The renderer's answer that the switch reads: the GPU renderer draws.
extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) { return 0; }

namespace {

class InterpFrame : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("NUBO_INTERP_STATS");
        InterpRereadSwitchesForTest();
        Nubo_GpuSetFrameInterpolation(1);
        InterpResetAll();
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        g_interp.stats = InterpFrameStats{};
        InterpSetCountersForTest(0, 40);
    }
    void TearDown() override {
        Nubo_GpuSetFrameInterpolation(0);
        unsetenv("NUBO_INTERP_STATS");
        InterpRereadSwitchesForTest();
    }
};

std::vector<std::string> StatsLines(const kvtest::LogCapture &log) {
    std::vector<std::string> out;
    for (const std::string &l : log.Lines())
        if (l.rfind("[interp-stats]", 0) == 0) out.push_back(l);
    return out;
}

// A tagged record of a 10 x 10 square drawn last in `frame`.
InterpRecord &SquareRecord(uint32_t slot, uint32_t frame) {
    InterpRecord &r = g_interp_pairs[slot];
    r = InterpRecord{};
    r.serial = slot;
    r.tagged = 1;
    r.last_frame = frame;
    r.vertex_count = 4;
    const InterpPoint corners[4] = {{10, 10, 1}, {20, 10, 1}, {10, 20, 1}, {20, 20, 1}};
    for (int i = 0; i < 4; ++i) r.position[i] = corners[i];
    return r;
}

TEST_F(InterpFrame, NumberAdvancesOncePerBeginAndWrapsToOneWithRecordsFreed) {
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(g_interp.frame_number, 41u);
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(g_interp.frame_number, 42u);

    static uint32_t words[2];
    ASSERT_EQ(Nubo_GpuTagPrimitive(words, 0x77, 0), 43u);
    InterpPairAddresses(&words[0], &words[1]);
    g_interp_field[0].stamp = 1; // an old frame 1's field must not reappear
    g_interp_field[0].count = 9;
    InterpSetCountersForTest(g_interp.serial, 0xFFFFFFFFu);
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(g_interp.frame_number, 1u);
    for (const InterpRecord &r : g_interp_pairs) ASSERT_EQ(r.serial, 0u);
    for (const InterpAddrEntry &e : g_interp_tags) ASSERT_EQ(e.key, 0u);
    for (const InterpAddrEntry &e : g_interp_addresses) ASSERT_EQ(e.key, 0u);
    EXPECT_EQ(g_interp.records_in_use, 0);
    EXPECT_NE(g_interp_field[0].stamp, 1u);
    // The new frame's parity starts its store and order afresh; the other keeps its counts.
    g_interp.store_count[0] = 5;
    g_interp.order_count[0] = 6;
    g_interp.store_count[1] = 7;
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(g_interp.frame_number, 2u);
    EXPECT_EQ(g_interp.store_count[0], 0u);
    EXPECT_EQ(g_interp.order_count[0], 0u);
    EXPECT_EQ(g_interp.store_count[1], 7u);
}

TEST_F(InterpFrame, EndStoresTheRowAndAnswersWhetherAMidpointMayFollow) {
    // Without a target nothing can be shown, whatever was tracked.
    g_interp.tracked_primitives = 3;
    g_interp.present_counter = 2;
    EXPECT_FALSE(Nubo_GpuEndInterpolationFrame(256));
    EXPECT_EQ(g_interp.finished_row, 256);
    EXPECT_EQ(g_interp.present_counter, 0u);
    // With a target (a stand-in pointer: nothing here touches it).
    g_interp.target = reinterpret_cast<SDL_GPUTexture *>(&g_interp);
    g_interp.target_scale = 1;
    struct Case {
        uint32_t tracked;
        int32_t row;
        bool answer;
    };
    const Case cases[] = {{0, 256, false}, {3, 256, true}, {3, 511, true}, {3, 512, false}, {3, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        g_interp.tracked_primitives = c.tracked;
        EXPECT_EQ(Nubo_GpuEndInterpolationFrame(c.row), c.answer);
        EXPECT_EQ(g_interp.next_frame_tracked, c.answer ? 1 : 0);
        EXPECT_EQ(g_interp.midpoint_ready, c.answer ? 1 : 0);
        EXPECT_EQ(g_interp.finished_row, c.row);
    }
    // Switched off: the state answers no more.
    g_interp.effective = 0;
    g_interp.tracked_primitives = 3;
    EXPECT_FALSE(Nubo_GpuEndInterpolationFrame(0));
    g_interp.target = nullptr;
    g_interp.target_scale = 0;
}

TEST_F(InterpFrame, PresentationReadsTheState) {
    g_interp.target = reinterpret_cast<SDL_GPUTexture *>(&g_interp);
    g_interp.target_scale = 1;
    g_interp.tracked_primitives = 5;
    ASSERT_TRUE(Nubo_GpuEndInterpolationFrame(240));
    for (int c = 0; c < INTERP_CLASS_COUNT; ++c) g_interp.stats.area[c] = 1 << c; // 1, 2, 4, ... 128
    InterpPresentState s;
    InterpGetPresentState(&s);
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(s.ready, 1);
    EXPECT_EQ(s.effective, 1);
    EXPECT_EQ(s.requested, 1);
    EXPECT_EQ(s.frame_primitives, 5);
    EXPECT_EQ(s.midpoint_line, 240);
    EXPECT_EQ(s.moving_area, 2.0 + 4.0);         // new, mismatch
    EXPECT_EQ(s.still_area, 1.0 + 64.0 + 128.0); // paired, ghost, replaced
    EXPECT_EQ(InterpIsActive(), 1);
    EXPECT_EQ(InterpAdvancePresentCounter(), 1);
    EXPECT_EQ(InterpAdvancePresentCounter(), 2);
    InterpClearReady();
    InterpGetPresentState(&s);
    EXPECT_EQ(s.pending, 0);
    EXPECT_EQ(s.ready, 0);
    // A frame begin clears the present counter and the tracked count.
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(InterpAdvancePresentCounter(), 1);
    EXPECT_EQ(g_interp.tracked_primitives, 0u);
    // Presentation's reset.
    g_interp.tracked_primitives = 5;
    ASSERT_TRUE(Nubo_GpuEndInterpolationFrame(240));
    InterpSetShown(1);
    InterpResetForPresentation();
    InterpGetPresentState(&s);
    EXPECT_EQ(s.midpoint_line, -1);
    EXPECT_EQ(s.pending, 0);
    EXPECT_EQ(g_interp.shown, 0);
    EXPECT_EQ(g_interp.present_counter, 0u);
    g_interp.target = nullptr;
    g_interp.target_scale = 0;
    EXPECT_EQ(InterpIsActive(), 0);
}

TEST_F(InterpFrame, RegionIsRefusedUntilInterpolationIsReady) {
    static uint32_t words[1];
    Nubo_GpuTagPrimitive(words, 0x99, 0); // records in use, seed pending
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u) << "no device, no target";
    g_interp.region = InterpRegion{1, 2, 3, 4, 5, g_interp.frame_number};
    Nubo_GpuSetInterpolationRegion(0, 0, 256, 320, 240);
    EXPECT_EQ(g_interp.region.frame, 0u) << "a refused region still clears the frame's one";
    int32_t rect[4] = {0, 0, 10, 10};
    EXPECT_EQ(InterpClipToRegion(rect), 0);
    EXPECT_EQ(InterpRegionPreviousOffset(), 0);
}

TEST_F(InterpFrame, StatisticsLineByteForByte) {
    kvtest::LogCapture log;
    setenv("NUBO_INTERP_STATS", "1", 1);
    InterpRereadSwitchesForTest();
    // Vanished: tagged, live, shown records last drawn in frame 39 (the frame
    // before frame 40, which just ended); 10 x 10 each.
    SquareRecord(5, 39);
    SquareRecord(6, 39).hidden = 1;        // shown in the midpoint only
    SquareRecord(7, 39).tagged = 0;        // not tagged
    SquareRecord(8, 40);                   // drawn in frame 40
    SquareRecord(9, 39).vertex_count = 5;  // counted without an area
    for (int n = 0; n < 3; ++n) InterpEvict(INTERP_TABLE_FIELD);
    InterpEvict(INTERP_TABLE_LINES);
    InterpMidpointSync(INTERP_SYNC_TEXTURE);
    InterpMidpointSync(INTERP_SYNC_PRESENT);
    InterpMidpointSync(INTERP_SYNC_FRAME);
    Nubo_GpuBeginInterpolationFrame();
    const std::vector<std::string> lines = StatsLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[interp-stats] f=40 paired=0/0 new=0/0 mismatch=0/0 frameonly=0/0 midonly=0/0 vanished=2/100 "
              "ghost=0/0 replaced=0/0 cut=0 exposed=0 holes=0 vertices=0 indices=0 batch=0/0 overflow=0 marks=0 "
              "clut=0 feedback=0 state=0 present=0 syncs=3 split=0/1/0/0/1/0 splitplaced=0 clutloads=0 evicted=4 "
              "field=3 lines=1");
    // The statistics and drops restart with the frame.
    Nubo_GpuBeginInterpolationFrame();
    const std::vector<std::string> next = StatsLines(log);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_NE(next[1].find("f=41 "), std::string::npos);
    EXPECT_NE(next[1].find(" syncs=0 "), std::string::npos);
    EXPECT_NE(next[1].find(" evicted=0"), std::string::npos);
    EXPECT_EQ(next[1].find("field="), std::string::npos);
}

TEST_F(InterpFrame, StatisticsNameEveryTableWithDrops) {
    kvtest::LogCapture log;
    setenv("NUBO_INTERP_STATS", "1", 1);
    InterpRereadSwitchesForTest();
    for (int t = 0; t < INTERP_TABLE_COUNT; ++t) g_interp_drops.dropped[t] = 4000000000u;
    for (uint32_t &n : g_interp.stats.syncs) n = 4000000000u;
    g_interp.stats.early_syncs = 4000000000u;
    Nubo_GpuBeginInterpolationFrame();
    const std::vector<std::string> lines = StatsLines(log);
    ASSERT_EQ(lines.size(), 1u);
    const size_t at = lines[0].find(" vertices=");
    ASSERT_NE(at, std::string::npos);
    // 228 characters before the names and 232 of them: all fit.
    const std::string suffix = lines[0].substr(at);
    EXPECT_EQ(suffix.size(), 460u);
    EXPECT_NE(suffix.find(" splitplaced=4000000000 "), std::string::npos);
    EXPECT_NE(suffix.find(" split=4000000000/4000000000/4000000000/4000000000/4000000000/4000000000 "),
              std::string::npos);
    EXPECT_NE(suffix.find(" addresses=4000000000 tags=4000000000 queue="), std::string::npos);
    EXPECT_EQ(suffix.substr(suffix.size() - 17), " lines=4000000000");
}

TEST_F(InterpFrame, StatisticsSwitchValues) {
    struct Case {
        const char *value; // null: unset
        size_t lines;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0x1", 0}, {"1", 1}, {"yes", 1}, {" 0", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        kvtest::LogCapture log;
        if (c.value)
            setenv("NUBO_INTERP_STATS", c.value, 1);
        else
            unsetenv("NUBO_INTERP_STATS");
        InterpRereadSwitchesForTest();
        Nubo_GpuBeginInterpolationFrame();
        EXPECT_EQ(StatsLines(log).size(), c.lines);
    }
    // Read once: a later change of the environment is not seen.
    kvtest::LogCapture log;
    setenv("NUBO_INTERP_STATS", "0", 1);
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(StatsLines(log).size(), 1u);
    // No line for frame 0.
    InterpSetCountersForTest(0, 0);
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(StatsLines(log).size(), 1u);
}

TEST_F(InterpFrame, SwitchWithoutADeviceStaysEffectiveAndLogsOncePerChange) {
    kvtest::LogCapture log;
    Nubo_GpuSetFrameInterpolation(0);
    Nubo_GpuSetFrameInterpolation(1);
    Nubo_GpuSetFrameInterpolation(1);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 1);
    EXPECT_EQ(log.Count("60 Hz presentation requested=1 effective=1 scale=1 target=none simulation=original "
                        "rendered=unobserved"),
              1);
    EXPECT_EQ(log.Count("60 Hz presentation requested=0 effective=0 scale=1 target=none"), 1);
    EXPECT_EQ(log.Count("admission failed"), 0);
}

} // namespace
