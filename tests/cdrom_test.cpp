// The CD-ROM drive model in the audio-clocked mode: emulated time moves only
// when the drive or the test advances it, so every time is exact.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "nubo/cdaudio.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "test_util.h"

namespace {

constexpr uint64_t kDoubleSector = 225792, kSingleSector = 451584;

uint64_t Now() { return Nubo_KernelNowUs(); }
CdDriveState &Cd() { return *cd_drive_state(); }

void Advance(uint64_t us) { Nubo_AudioClockAdvance(us); }

CdlLOC Loc(int32_t sector) {
    CdlLOC l = {0, 0, 0, 0};
    CdIntToPos(sector, &l);
    return l;
}

int32_t Command(uint8_t com, const void *param = nullptr, uint8_t *result = nullptr, int no_wait = 0) {
    return CD_command(com, (const uint8_t *)param, result, no_wait);
}

// Waits for the running command's completion.
int32_t Sync(uint8_t *result = nullptr) { return cd_sync(0, result); }

struct Delivery {
    uint8_t code;
    uint64_t time;
    int32_t sector;
    uint8_t header[12];
    uint8_t data[8];
};
std::vector<Delivery> g_deliveries;
int g_take = 2; // CdGetSector calls per sector in the ready callback

void ReadyCallback(uint8_t code, uint8_t *) {
    Delivery d = {code, Now(), Cd().current_sector, {}, {}};
    if (code == CdlDataReady) {
        if (g_take >= 1) EXPECT_EQ(get_sector_words(d.header, 3), 0);
        if (g_take >= 2) EXPECT_EQ(get_sector_words(d.data, 2), 0);
    }
    g_deliveries.push_back(d);
}

std::vector<std::pair<uint8_t, uint64_t>> g_syncs;
void SyncCallback(uint8_t code, uint8_t *) { g_syncs.push_back({code, Now()}); }

class CdromTest : public ::testing::Test {
protected:
    static kvtest::TempDir *dir;
    static std::string cue;      // data track of 400 sectors, then a CD-DA track in its own file
    static int32_t data_sectors;
    static int32_t exe_sector;

    static void SetUpTestSuite() {
        ASSERT_EQ(Nubo_IsVideoClock(), 1) << "run with NUBO_AUDIO_CLOCK=video";
        dir = new kvtest::TempDir("kvcdrom");
        kvdisc::GameOptions o;
        kvdisc::IsoFile big{"DATA.BIN;1", {}};
        big.data.resize(300 * 2048);
        for (size_t i = 0; i < big.data.size(); i += 2048) big.data[i] = (uint8_t)(i / 2048);
        o.files.push_back(big);
        kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
        data_sectors = v.sectors;
        exe_sector = v.lba.at("\\TQES_022.91;1");
        kvdisc::WriteBytes(dir->file("game.bin"), v.raw);
        kvdisc::WriteBytes(dir->file("audio.bin"), kvdisc::AudioTrack(400));
        cue = dir->file("game.cue");
        kvdisc::WriteBytes(cue, kvdisc::Bytes("FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                              "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                                              "    INDEX 01 00:02:00\n"));
    }
    static void TearDownTestSuite() {
        Nubo_CdOpenImage(nullptr);
        delete dir;
    }
    void SetUp() override {
        cd_power_on();
        cd_set_instant(0);
        ASSERT_EQ(Nubo_CdOpenImage(cue.c_str()), 0);
        g_deliveries.clear();
        g_syncs.clear();
        g_take = 2;
        Advance(1000);
    }
    void TearDown() override {
        cd_set_ready_callback(nullptr);
        cd_set_sync_callback(nullptr);
    }
    // Double speed, settled: the speed change is over.
    void DoubleSpeed() {
        const uint8_t mode = CdlModeSpeed;
        Command(CdlSetmode, &mode);
        Sync();
        Advance(700000);
    }
};
kvtest::TempDir *CdromTest::dir;
std::string CdromTest::cue;
int32_t CdromTest::data_sectors;
int32_t CdromTest::exe_sector;

TEST_F(CdromTest, OpeningTheDiscParksTheHeadBehindTheBootExecutable) {
    // The executable's text is 6,144 bytes: 3 sectors after its header sector, then one more.
    EXPECT_EQ(Cd().head_sector, exe_sector + 3 + 1);
    EXPECT_EQ(Cd().head_phase, exe_sector + 3 + 1);
    EXPECT_EQ(Cd().head_mode, 2);
    EXPECT_EQ(Cd().head_time, 0u);
}

TEST(CdSeekTime, Table) {
    cd_power_on();
    const uint8_t mode = CdlModeSpeed;
    CD_command(CdlSetmode, &mode, nullptr, 0);
    const uint64_t p = kDoubleSector;
    struct Row { const char *label; int32_t from, to; uint64_t cycles; } rows[] = {
        {"forward 5 in the revolution", 1000, 1005, 5 * p + 25401},
        {"forward 1 counts as 2", 1000, 1001, 2 * p + 25401},
        {"same sector: a full revolution", 1000, 1000, 8 * p + 25401},
        {"same sector at minute 10 (R = 11)", 45000, 45000, 11 * p + 25401},
        {"backward within the revolution behind", 1000, 996, 4 * p + 25401},
        {"back to the revolution's start", 1000, 992, 1 * p + 25401},
        {"short seek above the threshold", 45000, 46000, 3412281},
        {"short seek below the threshold", 45000, 45100, 3412281 - 1693440},
        {"short seek from sector 0 (m clamped to 1)", 0, 329, 3412281 - 1693440},
        {"short seek at the threshold", 0, 330, 3412281},
    };
    for (const auto &r : rows) EXPECT_EQ(seek_time(r.from, r.to), r.cycles) << r.label;
    // Long seeks: single precision in a fixed order, the same integers in every build.
    EXPECT_EQ(seek_time(0, 100000), 17473144u + 25401u); // double precision would give 17473145
    EXPECT_EQ(seek_time(300000, 0), seek_time(0, 300000));
    // Motor off: one second of spin-up from sector 0.
    CD_command(CdlStop, nullptr, nullptr, 0);
    cd_sync(0, nullptr);
    EXPECT_EQ(seek_time(700, 5), 5 * p + 33868800 + 25401);
    // Cycles to microseconds, to the nearest: (cycles x 10^6 + 16,934,400) / 33,868,800.
    const struct { uint64_t cycles, us; } conversions[] = {
        {0, 0}, {16, 0}, {17, 1}, {27000, 797}, {kDoubleSector, 6667}, {kSingleSector, 13333},
        {4000000, 118103}, {37868800, 1118103},
    };
    for (const auto &c : conversions) EXPECT_EQ(cd_cycles_to_us(c.cycles), c.us) << c.cycles;
    EXPECT_EQ(cd_revolution_size(-5), 8);
    EXPECT_EQ(cd_revolution_size(4500 * 75), 22);
    EXPECT_EQ(cd_revolution_size(4500 * 256), 22);
    EXPECT_EQ(cd_revolution_size(4500 * 74 + 4499), 21);
}

TEST_F(CdromTest, AcknowledgeAndCompletionTimes) {
    uint64_t t0 = Now();
    uint8_t result[8];
    EXPECT_EQ(Command(CdlNop, nullptr, result), 0);
    EXPECT_EQ(Cd().ack_time, t0 + 738);
    EXPECT_GE(Now(), t0 + 738 - 23); // the sample clock may stop short by less than a sample
    EXPECT_EQ(Sync(), CdlComplete);

    // CdlPause with nothing active: 27,000 cycles, (27,000 x 10^6 + 16,934,400) / 33,868,800 = 797 us.
    t0 = Now();
    Command(CdlPause);
    EXPECT_EQ(Cd().completion_time, t0 + 738 + 797);

    // CdlReset with the motor on and the head at 0: 4,000,000 cycles.
    const CdlLOC zero = Loc(0);
    Command(CdlSetloc, &zero);
    Command(CdlSeekL);
    Sync();
    Advance(100000);
    t0 = Now();
    Command(CdlReset);
    EXPECT_EQ(Cd().ack_time, t0 + 2362);
    EXPECT_EQ(Cd().completion_time, t0 + 2362 + 118103); // 4,000,000 cycles
    EXPECT_EQ(Cd().spin_ready_time, Cd().completion_time);
    // The next command waits for that completion first.
    Command(CdlNop, nullptr, result);
    EXPECT_GE(Cd().ack_time, t0 + 2362 + 118103 + 738 - 23);

    // After double speed, a reset includes the return to single speed.
    DoubleSpeed();
    EXPECT_EQ(cd_reset_sequence(), 0);
    EXPECT_EQ(Cd().mode, 0);
    // Motor off: 37,868,800 cycles, 1,118,103 us.
    Command(CdlStop);
    Sync();
    t0 = Now();
    Command(CdlReset);
    EXPECT_EQ(Cd().completion_time, t0 + 2362 + 1118103);
}

TEST_F(CdromTest, ReadTimingAndDelivery) {
    DoubleSpeed();
    cd_set_ready_callback(ReadyCallback);
    // The idle head loops over one revolution (8 sectors at minute 0); a target
    // a few sectors ahead of it at the acknowledge is a short forward seek.
    const CdlLOC placeholder = Loc(0);
    Command(CdlSetloc, &placeholder);
    const int32_t hs = Cd().head_sector, hp = Cd().head_phase, hm = Cd().head_mode;
    const uint64_t ht = Cd().head_time;
    // The read waits for the CdlSetloc to complete (+738), then is acknowledged (+738).
    const int32_t target = head_sector_at(Now() + 2 * 738) + 4;
    const CdlLOC loc = Loc(target);
    Command(CdlSetloc, &loc, nullptr, 1); // no time passes
    Command(CdlReadN);
    const uint64_t t_ack = Cd().ack_time;
    const int32_t l = hs + hm - 8 > 0 ? hs + hm - 8 : 0;
    const int32_t head = l + (int32_t)((((t_ack - ht) * 150 / 1000000) + (uint64_t)(hp - l)) % 8);
    const int32_t x = target - head;
    ASSERT_GT(x, 0);
    ASSERT_LE(x, 8);
    // A seek of x sectors (at least 2) within the revolution: x x 225,792 + 25,401 cycles, in microseconds.
    static const uint64_t kSeekUs[9] = {0, 0, 14083, 20750, 27417, 34083, 40750, 47417, 54083};
    EXPECT_EQ(Cd().seek_end_time, t_ack + kSeekUs[x > 2 ? x : 2]);
    EXPECT_EQ(Cd().first_sector_time, Cd().seek_end_time + 6667);
    const uint64_t base = Cd().read_base_time;
    EXPECT_EQ(base, Cd().first_sector_time - 6667);
    Advance(200000);
    ASSERT_GE(g_deliveries.size(), 20u);
    for (size_t k = 0; k < g_deliveries.size(); ++k) {
        const Delivery &d = g_deliveries[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(d.code, CdlDataReady);
        EXPECT_EQ(d.sector, target + (int32_t)k);
        // DataReady k (from 1) is due at base + floor(((k - 1) * 10^6 + r + 999,999) / r).
        const uint64_t due = base + ((uint64_t)k * 1000000 + 150 + 999999) / 150;
        EXPECT_GE(d.time, due);
        EXPECT_LT(d.time, due + 30); // within one audio sample
        // The first CdGetSector gives the header and subheader, the second the data.
        const CdlLOC pos = Loc(target + (int32_t)k);
        EXPECT_EQ(d.header[0], pos.minute);
        EXPECT_EQ(d.header[1], pos.second);
        EXPECT_EQ(d.header[2], pos.sector);
        EXPECT_EQ(d.header[3], 2);
        EXPECT_EQ(d.header[6], kvdisc::SUB_DATA);
    }
    EXPECT_TRUE(Cd().status & CdlStatRead);
}

TEST_F(CdromTest, AsecondReadAtTheNextSectorGoesOnWithoutASeek) {
    DoubleSpeed();
    cd_set_ready_callback(ReadyCallback);
    const CdlLOC loc = Loc(100);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    Advance(300000);
    const uint64_t first = Cd().first_sector_time;
    const uint32_t generation = Cd().read_generation;
    // Without a new CdlSetloc nothing changes.
    Command(CdlReadN);
    EXPECT_EQ(Cd().first_sector_time, first);
    EXPECT_EQ(Cd().read_generation, generation);
    // The sector after the head: the read goes on.
    const uint64_t now = Now() + 738;
    const int32_t head = (int32_t)(100 + (now - first) * 150 / 1000000);
    const CdlLOC next = Loc(head + 1);
    Command(CdlSetloc, &next);
    Command(CdlReadN);
    EXPECT_EQ(Cd().read_generation, generation);
    EXPECT_EQ(Cd().position_pending, 0);
    // Another sector: a new read with a seek.
    const CdlLOC far = Loc(50);
    Command(CdlSetloc, &far);
    Command(CdlReadN);
    EXPECT_EQ(Cd().read_generation, generation + 1);
}

TEST_F(CdromTest, SectorsNotTakenAreDroppedAndTheEndGivesDataEnd) {
    DoubleSpeed();
    g_take = 0;
    cd_set_ready_callback(ReadyCallback);
    const int32_t start = data_sectors - 5;
    const CdlLOC loc = Loc(start);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    Advance(400000);
    ASSERT_EQ(g_deliveries.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_deliveries[(size_t)i].sector, start + i);
    EXPECT_EQ(g_deliveries[5].code, CdlDataEnd);
    EXPECT_FALSE(Cd().status & CdlStatRead);
    EXPECT_EQ(Cd().reading, 0);
}

TEST_F(CdromTest, AStalledGameSkipsAllButTheNewest600Sectors) {
    DoubleSpeed();
    g_take = 1; // header only: the sector counts as taken but the read goes on
    const CdlLOC loc = Loc(30);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    const uint64_t base = Cd().read_base_time;
    // Without a ready callback nothing is delivered; five seconds pass (750 sectors).
    Advance(5000000);
    cd_set_ready_callback(ReadyCallback);
    const int32_t due = (int32_t)((Now() - base) * 150 / 1000000);
    cd_vsync_tick();
    ASSERT_GT(g_deliveries.size(), 2u);
    // Only the newest 600 are delivered; the image ends before them.
    EXPECT_EQ(g_deliveries.front().sector, 30 + due - 600);
    EXPECT_EQ(g_deliveries.back().code, CdlDataEnd);
    EXPECT_EQ((int32_t)g_deliveries.size(), data_sectors - (30 + due - 600) + 1);
}

TEST_F(CdromTest, PauseDuringTheSeekFailsAndDuringTheReadWaitsForTheRevolution) {
    DoubleSpeed();
    cd_set_ready_callback(ReadyCallback);
    const CdlLOC loc = Loc(200);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    uint8_t result[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Command(CdlPause, nullptr, result), -1);
    EXPECT_EQ(result[0] & CdlStatError, CdlStatError);
    EXPECT_EQ(result[1], 0x80);
    EXPECT_EQ(Cd().result_length, 2);
    EXPECT_EQ(Cd().reading, 1);
    EXPECT_EQ(Sync(), CdlDiskError);
    // Sticky until a command reports Complete.
    Command(CdlSetloc, &loc);
    EXPECT_EQ(Sync(), CdlDiskError);
    Advance(300000);
    const uint64_t t0 = Now();
    EXPECT_EQ(Command(CdlPause), 0);
    EXPECT_EQ(Cd().reading, 0);
    EXPECT_GE(Cd().completion_time, t0 + 738 + 29526); // 1,000,000 cycles
    EXPECT_LE(Cd().completion_time, t0 + 738 + 40000); // six sectors at double speed
    EXPECT_EQ(Sync(), CdlDiskError);
    EXPECT_EQ(Command(CdlNop, nullptr, result), 0);
    EXPECT_EQ(Sync(), CdlComplete);
}

TEST_F(CdromTest, SpeedChangesAddTheirDelays) {
    DoubleSpeed();
    cd_set_ready_callback(ReadyCallback);
    const CdlLOC loc = Loc(100);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    Advance(100000);
    const uint64_t first = Cd().first_sector_time, base = Cd().read_base_time;
    const uint8_t single = 0;
    Command(CdlSetmode, &single);
    EXPECT_EQ(Cd().first_sector_time, first + 700000);
    EXPECT_EQ(Cd().read_base_time, base + 700000);
    // Idle: the change sets the spin-ready time.
    Advance(800000);
    EXPECT_EQ(Command(CdlPause), 0);
    Sync();
    const uint8_t dbl = CdlModeSpeed;
    Command(CdlSetmode, &dbl);
    EXPECT_EQ(Cd().spin_ready_time, Cd().ack_time + 600000);
    // Changing back while most of it remains cancels the wait.
    Command(CdlSetmode, &single);
    EXPECT_EQ(Cd().spin_ready_time, 0u);
}

TEST_F(CdromTest, ResultsOfTheQueries) {
    uint8_t r[8];
    // Track count 2; track 1 at 00:02:00; track 2 after the data file (INDEX 01 at 2 s);
    // the end of the disc after the audio file (400 sectors).
    EXPECT_EQ(Command(CdlGetTN, nullptr, r), 0);
    EXPECT_EQ(r[1], 0x01);
    EXPECT_EQ(r[2], 0x02);
    struct { uint8_t track; int64_t sector; } td[] = {{0x01, 0}, {0x02, data_sectors + 150}, {0x00, data_sectors + 400}};
    for (const auto &t : td) {
        EXPECT_EQ(Command(CdlGetTD, &t.track, r), 0);
        const int64_t p = t.sector + 150;
        EXPECT_EQ(r[1], (uint8_t)((p / 4500 / 10) * 16 + p / 4500 % 10)) << (int)t.track;
        const int64_t s = p / 75 - (p / 4500) * 60;
        EXPECT_EQ(r[2], (uint8_t)((s / 10) * 16 + s % 10)) << (int)t.track;
        EXPECT_EQ(Sync(), CdlComplete);
    }
    const uint8_t bad = 0x03;
    EXPECT_EQ(Command(CdlGetTD, &bad, r), -1);
    EXPECT_EQ(r[1], 0x80);
    EXPECT_EQ(Sync(), CdlDiskError);

    // GetlocP inside track 2: relative position and track number.
    const CdlLOC in2 = Loc(data_sectors + 150 + 80);
    Command(CdlSetloc, &in2);
    EXPECT_EQ(Command(CdlGetlocP, nullptr, r), 0);
    EXPECT_EQ(r[0], 0x02);
    EXPECT_EQ(r[1], 0x01);
    EXPECT_EQ(r[2], 0x00);
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[4], 0x05);
    EXPECT_EQ(memcmp(r + 5, &in2, 3), 0);
    EXPECT_EQ(Command(CdlGetlocP, nullptr, nullptr), 0);
    // GetlocL: the set position, mode byte 1, the filter.
    const uint8_t filter[2] = {1, 3};
    Command(CdlSetfilter, filter);
    EXPECT_EQ(Command(CdlGetlocL, nullptr, r), 0);
    EXPECT_EQ(memcmp(r, &in2, 3), 0);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[4], 1);
    EXPECT_EQ(r[5], 3);

    // Null pointers and invalid numbers.
    struct { uint8_t com; bool param; bool result; } nulls[] = {
        {CdlSetloc, false, true}, {CdlSetfilter, false, true}, {CdlSetmode, false, true},
        {CdlGetlocL, true, false}, {CdlGetTN, true, false}, {CdlGetTD, false, true}, {CdlGetTD, true, false},
    };
    const uint8_t one = 1;
    for (const auto &n : nulls)
        EXPECT_EQ(Command(n.com, n.param ? &one : nullptr, n.result ? r : nullptr), -2) << (int)n.com;
    EXPECT_EQ(Command(32), -1);
    EXPECT_EQ(Command(255), -1);
    for (uint8_t com : {0, 4, 5, 15, 18, 23, 26, 28, 31}) EXPECT_EQ(Command(com), 0) << (int)com;

    // No disc, and an open lid: the error result.
    Nubo_CdOpenImage(nullptr);
    EXPECT_EQ(Command(CdlGetTN, nullptr, r), -1);
    EXPECT_EQ(Sync(), CdlDiskError);
    Nubo_CdOpenImage(cue.c_str());
    cd_set_shell_open(1);
    EXPECT_EQ(Command(CdlNop, nullptr, r), -1);
    EXPECT_EQ(r[0] & (CdlStatShellOpen | CdlStatError), CdlStatShellOpen | CdlStatError);
    EXPECT_EQ(Command(CdlGetTN, nullptr, r), -1);
    cd_set_shell_open(0);
    EXPECT_EQ(Command(CdlGetTN, nullptr, r), 0);
    EXPECT_EQ(Sync(), CdlComplete);
}

TEST_F(CdromTest, CompletionReachesTheSyncCallback) {
    cd_set_sync_callback(SyncCallback);
    const uint64_t t0 = Now();
    Command(CdlPause);
    Advance(5000);
    ASSERT_EQ(g_syncs.size(), 1u);
    EXPECT_EQ(g_syncs[0].first, CdlComplete);
    EXPECT_GE(g_syncs[0].second, t0 + 738 + 797); // 27,000 cycles
    EXPECT_LT(g_syncs[0].second, t0 + 738 + 797 + 30);
}

TEST_F(CdromTest, PolledReadingWithoutACallback) {
    DoubleSpeed();
    const CdlLOC loc = Loc(40);
    Command(CdlSetloc, &loc);
    Command(CdlReadN);
    uint8_t r[8];
    EXPECT_EQ(cd_ready(1, r), 0); // still seeking
    EXPECT_EQ(cd_ready(0, r), 1);
    uint32_t words[512];
    EXPECT_EQ(get_sector_words(words, 3), 0);
    EXPECT_EQ(get_sector_words(words, 512), 0);
    EXPECT_EQ(get_sector_words(words, 512), -1); // taken
    EXPECT_EQ(cd_ready(0, r), 1);
    EXPECT_EQ(get_sector_words(nullptr, 3), -1);
    EXPECT_EQ(get_sector_words(words, 586), -1); // does not fit after the header
    EXPECT_EQ(get_sector_words(words, 583), -1); // does not fit after the subheader either
}

TEST_F(CdromTest, InstantTimingDeliversUpTo600SectorsAPass) {
    cd_set_instant(1);
    cd_set_ready_callback(ReadyCallback);
    g_take = 2;
    const CdlLOC loc = Loc(16);
    Command(CdlSetloc, &loc);
    const uint64_t t0 = Now();
    Command(CdlReadN);
    EXPECT_EQ(Now(), t0);
    EXPECT_TRUE(g_deliveries.empty());
    cd_vsync_tick();
    ASSERT_EQ((int32_t)g_deliveries.size(), data_sectors - 16 + 1);
    EXPECT_EQ(g_deliveries.back().code, CdlDataEnd);
    EXPECT_EQ(Now(), t0);
}

TEST_F(CdromTest, PlayStartsAndStopsCdAudio) {
    DoubleSpeed();
    const CdlLOC track2 = Loc(data_sectors + 150 + 10);
    Command(CdlSetloc, &track2);
    // Without CdlModeDA the seek happens but nothing plays.
    Command(CdlPlay);
    EXPECT_EQ(Cd().audio_playing, 0);
    EXPECT_EQ(Cd().seek_target, data_sectors + 160);
    const uint8_t mode = CdlModeSpeed | CdlModeDA;
    Command(CdlSetmode, &mode);
    Command(CdlSetloc, &track2);
    Command(CdlPlay, nullptr, nullptr, 1);
    const uint64_t t0 = Cd().ack_time - 738; // the command's own now
    EXPECT_EQ(Cd().audio_playing, 1);
    EXPECT_EQ(Cd().audio_closed, 0);
    EXPECT_TRUE(Cd().status & CdlStatPlay);
    EXPECT_EQ(Cd().audio_delay_samples, (Cd().first_sector_time - t0) * 44100 / 1000000);
    ASSERT_NE(cdimage_state()->file, nullptr);
    EXPECT_EQ(cdimage_state()->file_entry, 1);
    // The file sits at the set position: INDEX 01 lies 150 sectors into audio.bin.
    EXPECT_EQ(ftell(cdimage_state()->file), 160L * 2352);
    // CdlPause stops and keeps the file; CdlStop closes it.
    Advance(600000);
    EXPECT_EQ(Command(CdlPause), 0);
    EXPECT_EQ(Cd().audio_playing, 0);
    EXPECT_NE(cdimage_state()->file, nullptr);
    Sync();
    Command(CdlStop);
    EXPECT_EQ(cdimage_state()->file, nullptr);
    EXPECT_EQ(Cd().audio_closed, 1);
    EXPECT_EQ(Cd().motor_on, 0);
    EXPECT_FALSE(Cd().status & CdlStatStandby);
}

int32_t Pull(int16_t *out, int32_t n) {
    Nubo_AudioLock();
    const int32_t r = nubo_cd_read_audio(out, n);
    Nubo_AudioUnlock();
    return r;
}

TEST_F(CdromTest, CdDaPlaysTheTrackFileAfterTheSeekAndEndsWithDataEnd) {
    DoubleSpeed();
    cd_set_ready_callback(ReadyCallback);
    const uint8_t mode = CdlModeSpeed | CdlModeDA;
    Command(CdlSetmode, &mode);
    // Five sectors before the end of audio.bin (INDEX 01 lies 150 sectors into it).
    const int32_t track_start = data_sectors + 150;
    const CdlLOC loc = Loc(track_start + 245);
    Command(CdlSetloc, &loc);
    Command(CdlPlay, nullptr, nullptr, 1);
    const uint64_t delay = Cd().audio_delay_samples;
    EXPECT_EQ(delay, (Cd().first_sector_time - (Cd().ack_time - 738)) * 44100 / 1000000);
    static int16_t out[8000 * 2];
    const int32_t got = Pull(out, 8000);
    // Leading silence for the seek, then 5 sectors of 588 frames, then the file ends.
    EXPECT_EQ(got, (int32_t)delay + 5 * 588);
    for (uint64_t i = 0; i < delay; ++i) ASSERT_EQ(out[2 * i], 0);
    for (int32_t i = 0; i < 5 * 588; ++i) {
        const uint16_t v = (uint16_t)((150 + 245) * 588 + i);
        ASSERT_EQ(out[2 * (delay + (uint64_t)i)], (int16_t)v) << i;
        ASSERT_EQ(out[2 * (delay + (uint64_t)i) + 1], (int16_t)(uint16_t)(0u - v)) << i;
    }
    EXPECT_EQ(Cd().audio_playing, 0);
    g_deliveries.clear();
    Nubo_KernelPoll(); // the posted DataEnd
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].code, CdlDataEnd);
}

TEST_F(CdromTest, MutedCdDaIsConsumedAsSilence) {
    const uint8_t mode = CdlModeDA;
    Command(CdlSetmode, &mode);
    const CdlLOC loc = Loc(data_sectors + 150);
    Command(CdlSetloc, &loc);
    Command(CdlMute);
    Command(CdlPlay, nullptr, nullptr, 1);
    Nubo_AudioLock();
    Cd().audio_delay_samples = 0;
    Nubo_AudioUnlock();
    static int16_t out[588 * 2];
    ASSERT_EQ(Pull(out, 588), 588);
    for (int i = 0; i < 588 * 2; ++i) ASSERT_EQ(out[i], 0);
    // Unmuted by hand: a command would let time pass, and the mixer would pull meanwhile.
    Nubo_AudioLock();
    Cd().mute = 0;
    Nubo_AudioUnlock();
    ASSERT_EQ(Pull(out, 1), 1);
    EXPECT_EQ(out[0], (int16_t)(uint16_t)(150 * 588 + 588)); // the muted sector was used up
}

} // namespace
