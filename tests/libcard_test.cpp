// Memory-card device on the deterministic audio-clocked clock: request timing,
// completion events, missing and unformatted cards, formatting, file-transfer
// waits. The environment (set per CTest entry) decides which cards are there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_path.h"
#include "sdk/libcard.h"
#include "test_util.h"

namespace {

struct CardEvents {
    int32_t sw[4], hw[4];
    static constexpr uint32_t kSpecs[4] = {CARD_EV_DONE, CARD_EV_ERROR, CARD_EV_TIMEOUT, CARD_EV_NEW_CARD};
    void Open() {
        for (int i = 0; i < 4; ++i) {
            sw[i] = OpenEvent(SwCARD, kSpecs[i], NUBO_EV_MODE_MARK, nullptr);
            hw[i] = OpenEvent(HwCARD, kSpecs[i], NUBO_EV_MODE_MARK, nullptr);
            EnableEvent((uint32_t)sw[i]);
            EnableEvent((uint32_t)hw[i]);
        }
    }
    void Close() {
        for (int i = 0; i < 4; ++i) {
            CloseEvent((uint32_t)sw[i]);
            CloseEvent((uint32_t)hw[i]);
        }
    }
    // "S:spec H:spec" of what arrived since the last call (events are consumed).
    std::string Take() {
        std::string s;
        for (int i = 0; i < 4; ++i) {
            char b[32];
            if (TestEvent((uint32_t)sw[i])) {
                snprintf(b, sizeof b, "S%04X ", kSpecs[i]);
                s += b;
            }
            if (TestEvent((uint32_t)hw[i])) {
                snprintf(b, sizeof b, "H%04X ", kSpecs[i]);
                s += b;
            }
        }
        return s;
    }
};

uint64_t FieldUs() { return GetVideoMode() == 1 ? 20102u : 16718u; }

struct CardTest : ::testing::Test {
    kvtest::TempDir dir{"kv-cards"};
    CardEvents ev;
    void SetUp() override {
        Nubo_AudioInit(); // the audio-clocked clock runs once the audio layer has started
        ASSERT_EQ(memcard_folder_setup(dir.path.c_str()), 1);
        ev.Open();
        StartCARD();
        ev.Take();
    }
    void TearDown() override {
        StopCARD();
        ev.Close();
        memcard_folder_reset();
    }
};

const bool kInstant = getenv("NUBO_CARD_TIMING") && strcmp(getenv("NUBO_CARD_TIMING"), "instant") == 0;

// Port 1 is unplugged and port 0 unformatted in this process (see tests/cards.cmake).
TEST_F(CardTest, MissingAndUnformattedCards) {
    if (kInstant) GTEST_SKIP();
    EXPECT_EQ(card_port_state(0), 2);
    EXPECT_EQ(card_port_state(1), 0);
    EXPECT_EQ(card_port_state(7), 0);

    // Port 1 has no card: the time-out comes one field after the field that served it.
    ASSERT_EQ(_card_info(0x10), 1);
    EXPECT_EQ(_card_info(0x10), 0) << "a busy port refuses a second request";
    card_vblank_step(); // serves port 1 -> time-out next field
    EXPECT_EQ(ev.Take(), "");
    card_vblank_step();
    EXPECT_EQ(ev.Take(), "S0100 H0100 ");

    // Unformatted port 0: a directory read ends at once with "new card" at its
    // first served field (the time-out report did not take a turn: port 0 is next).
    ASSERT_EQ(_card_load(0x00), 1);
    card_vblank_step();
    EXPECT_EQ(ev.Take(), "S2000 H2000 ");
    // A presence check of the unformatted card is done normally.
    ASSERT_EQ(_card_info(0x00), 1);
    card_vblank_step();
    card_vblank_step();
    EXPECT_EQ(ev.Take(), "S0004 H0004 ");

    // Formatting spends 149 fields and makes the card ready.
    kvtest::WriteFile(dir.file("bu00/OLD"), "x");
    const uint64_t t0 = Nubo_KernelNowUs();
    EXPECT_EQ(_card_format(0x00), 1);
    // The sample clock keeps whole samples: a few microseconds may stay in its remainder.
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), (double)(149 * FieldUs()), 30.0);
    EXPECT_EQ(card_port_state(0), 1);
    EXPECT_FALSE(kvtest::FileExists(dir.file("bu00/OLD")));
    EXPECT_EQ(_card_format(0x10), 0) << "no card to format";
    EXPECT_EQ(_card_format(0x01), 0) << "slot 1 is refused";

    // Refused channels and slots.
    EXPECT_EQ(_card_info(0x04), 0);
    EXPECT_EQ(_card_info(0x20), 0);
    ASSERT_EQ(_card_info(0x01), 1); // slot 1: completes as no card
    card_vblank_step();
    card_vblank_step();
    card_vblank_step();
    EXPECT_EQ(ev.Take(), "S0100 H0100 ");
}

TEST_F(CardTest, DirectoryReadTakesThirtySixTurnsAndOneMoreField) {
    if (kInstant) GTEST_SKIP();
    card_set_port_state(0, 1);
    ASSERT_EQ(_card_load(0x00), 1);
    int steps = 0;
    std::string got;
    while (got.empty() && steps < 200) {
        card_vblank_step();
        ++steps;
        got = ev.Take();
    }
    EXPECT_EQ(got, "S0004 H0004 ");
    // Ports alternate: 36 frames in 36 turns of port 0 (every second field), then one field.
    EXPECT_GE(steps, 72);
    EXPECT_LE(steps, 74);
    EXPECT_EQ(_card_chan(), 0x00);
}

TEST_F(CardTest, FileTransfersQueueFramesAndPostTheirCompletion) {
    if (kInstant) GTEST_SKIP();
    card_set_port_state(0, 1);
    // A 200-byte asynchronous write: 3 frames, SwCARD only, 7,863 us after the field of the last frame.
    card_file_transfer(0x00, 200, 1);
    int served = 0;
    for (int i = 0; i < 6; ++i) card_vblank_step(), ++served;
    EXPECT_EQ(ev.Take(), "") << "the completion is posted, not reported in the step";
    Nubo_ChargeNanoseconds(8000 * 1000);
    EXPECT_EQ(ev.Take(), "S0004 ");
}

int g_done_events;
void CountDone() { ++g_done_events; }

TEST(CardClockTest, EveryAsynchronousTransferGetsItsOwnCompletion) {
    if (kInstant) GTEST_SKIP();
    Nubo_AudioInit();
    StopCARD();
    const int32_t ev = OpenEvent(SwCARD, CARD_EV_DONE, NUBO_EV_MODE_CALL, CountDone);
    ASSERT_NE(ev, -1);
    EnableEvent((uint32_t)ev);
    g_done_events = 0;
    // Two transfers while the card system is stopped: timed by the clock, the
    // second one posted before the first one is due.
    card_file_transfer(0x00, 128, 1); // 2 frames: 7,863 us + 4 fields
    card_file_transfer(0x00, 1024, 1); // 9 frames: 7,863 us + 18 fields
    Nubo_ChargeNanoseconds((7863 + 5 * FieldUs()) * 1000);
    EXPECT_EQ(g_done_events, 1);
    Nubo_ChargeNanoseconds(14 * FieldUs() * 1000);
    EXPECT_EQ(g_done_events, 2);
    CloseEvent((uint32_t)ev);
}

TEST(CardClockTest, StoppedCardsFallBackToClockTiming) {
    if (kInstant) GTEST_SKIP();
    Nubo_AudioInit();
    StopCARD();
    // A synchronous 8,192-byte read: 65 frames -> 7,863 us and 130 fields.
    const uint64_t t0 = Nubo_KernelNowUs();
    card_file_transfer(0x00, 8192, 0);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), (double)(7863 + 130 * FieldUs()), 30.0);
    // Creating a card file costs 8 fields.
    const uint64_t t1 = Nubo_KernelNowUs();
    card_file_delay();
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t1), (double)(8 * FieldUs()), 30.0);
    // Accepts are done at once while the card system is stopped.
    EXPECT_EQ(card_accept_sync(1), -1);
    ASSERT_EQ(card_accept_start(0x00), 1);
    EXPECT_EQ(card_accept_start(0x10), 0) << "one accept at a time";
    EXPECT_EQ(card_accept_sync(0), 1);
}

TEST_F(CardTest, InstantTimingRaisesBeforeReturning) {
    if (!kInstant) GTEST_SKIP();
    const uint64_t t0 = Nubo_KernelNowUs();
    ASSERT_EQ(_card_info(0x00), 1);
    EXPECT_EQ(ev.Take(), "S0004 H0004 ");
    EXPECT_EQ(_card_format(0x00), 1);
    EXPECT_EQ(Nubo_KernelNowUs(), t0) << "no waiting with instant timing";
    card_file_transfer(0x00, 100, 1);
    EXPECT_EQ(ev.Take(), "S0004 ");
    ASSERT_EQ(card_accept_start(0x00), 1);
    EXPECT_EQ(card_accept_sync(0), 1);
}

TEST_F(CardTest, TraceWritesALinePerStep) {
    if (!kInstant) GTEST_SKIP();
    ::testing::internal::CaptureStderr();
    card_vblank_step();
    card_vblank_step();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "card: vblank port 1 transfers 0 raw 0\ncard: vblank port 0 transfers 0 raw 0\n");
}

TEST_F(CardTest, SectorWriteSetsTheChecksum) {
    CardFrame frame;
    for (int i = 0; i < 128; ++i) frame.bytes[i] = (uint8_t)(i * 7);
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= frame.bytes[i];
    card_set_port_state(0, 1);
    card_set_instant(1);
    EXPECT_EQ(_card_sector_write(0x00, 5, &frame), 1);
    card_set_instant(kInstant ? 1 : 0);
    EXPECT_EQ(frame.bytes[127], x);
}

} // namespace
