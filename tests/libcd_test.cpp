// The SDK CD library and CD audio on a generated disc, in the audio-clocked
// mode (emulated time moves only with the drive's waits and the test).
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "nubo/cdaudio.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"
#include "test_util.h"

namespace {

using kvdisc::IsoDir;
using kvdisc::IsoFile;
using kvdisc::RawSpec;
using kvdisc::XaSector;

// ---- The disc, served through the sector source ----

kvdisc::Volume g_volume;
std::map<int32_t, int> g_reads;         // reads per sector
std::set<int32_t> g_fail_once;          // sectors that fail once
std::set<int32_t> g_fail_always;
std::set<int32_t> g_bad_header_once;    // sectors delivered once with a wrong header position

int Source(CdSectorRequest *r) {
    g_reads[r->sector]++;
    if (r->sector < 0 || r->sector >= g_volume.sectors) return -1;
    if (g_fail_always.count(r->sector)) return -1;
    if (g_fail_once.erase(r->sector)) return -1;
    memcpy(r->buffer, g_volume.raw.data() + (size_t)r->sector * 2352, 2352);
    if (g_bad_header_once.erase(r->sector)) r->buffer[14] ^= 0x01;
    return 2352;
}

std::vector<uint8_t> Pattern(int32_t sectors, uint8_t tag) {
    std::vector<uint8_t> d((size_t)sectors * 2048);
    for (size_t i = 0; i < d.size(); ++i) d[i] = (uint8_t)(tag + i / 2048 + i * 3);
    return d;
}

// A stream sector's data: the 32-byte header and 2016 payload bytes.
std::vector<uint8_t> StreamSector(uint16_t index, uint16_t count, uint32_t frame) {
    std::vector<uint8_t> d(2048, 0);
    d[0] = 0x60; d[1] = 0x01;
    d[4] = (uint8_t)index; d[5] = (uint8_t)(index >> 8);
    d[6] = (uint8_t)count; d[7] = (uint8_t)(count >> 8);
    memcpy(&d[8], &frame, 4);
    for (int i = 32; i < 2048; ++i) d[(size_t)i] = (uint8_t)(frame * 16 + index);
    return d;
}

struct Layout {
    int32_t q9, movie, xa_stereo, xa_mono, xa_other, xa_odd;
};
Layout g_at;

void BuildDisc() {
    kvdisc::GameOptions o;
    o.files.push_back({"Q9.BIN;1", Pattern(20, 0x10)});
    o.files.push_back({"LONGFILENAME_X.DAT;1", Pattern(1, 0x20)});
    IsoDir movie{"MOVIE", {}, {}};
    IsoFile str{"INTRO.STR;1", {}};
    auto add = [&](std::vector<uint8_t> s) { str.data.insert(str.data.end(), s.begin(), s.end()); };
    add(StreamSector(0, 2, 1)); add(StreamSector(1, 2, 1));                            // frame 1
    add(StreamSector(0, 3, 2)); add(StreamSector(2, 3, 2)); add(StreamSector(1, 3, 2)); // frame 2 out of order
    add(StreamSector(0, 9, 3)); add(StreamSector(1, 9, 3));                            // frame 3 too big for 8 slots
    add(StreamSector(0, 2, 4)); add(StreamSector(1, 2, 4));                            // frame 4
    add(StreamSector(0, 3, 5)); add(StreamSector(1, 3, 5)); add(StreamSector(2, 3, 5)); // frame 5
    movie.files.push_back(str);
    IsoDir xa{"XA", {}, {}};
    IsoFile stereo{"STEREO.XA;1", {}};
    IsoFile mono{"MONO.XA;1", {}};
    IsoFile other{"OTHER.XA;1", {}};
    for (int i = 0; i < 4; ++i) {
        // Filter 1 at range 12: 1, 2, 3, 4, ... for nibble 1 (see the decoder test).
        stereo.raw.push_back(XaSector(1, 1, 0x01, 0x1C, 1));
        stereo.raw.push_back(RawSpec{});  // a data sector between the audio ones
    }
    for (int i = 0; i < 2; ++i) mono.raw.push_back(XaSector(1, 2, 0x00, 0x0C, 7));
    for (int i = 0; i < 140; ++i) other.raw.push_back(XaSector(5, 5, 0x01, 0x0C, 3));
    IsoFile odd{"ODD.XA;1", {}};
    for (int i = 0; i < 2; ++i) odd.raw.push_back(XaSector(1, 3, 0x05, 0x0C, 3)); // stereo at 18,900 Hz
    xa.files = {stereo, mono, other, odd};
    IsoDir big{"BIG", {}, {}};
    for (int i = 0; i < 70; ++i) {
        char name[24];
        snprintf(name, sizeof name, "F%02d.DAT;1", i);
        big.files.push_back({name, Pattern(1, (uint8_t)i)});
    }
    // Seven folders deep, and six.
    IsoDir chain{"G", {{"END.DAT;1", Pattern(1, 1)}}, {}};
    for (const char *n : {"F", "E", "D", "C", "B", "A"}) chain = IsoDir{n, {{"END.DAT;1", Pattern(1, 2)}}, {chain}};
    o.dirs = {movie, xa, big, chain};
    g_volume = kvdisc::BuildVolume(kvdisc::GameRoot(o), 0, 40);
    g_at.q9 = g_volume.lba.at("\\Q9.BIN;1");
    g_at.movie = g_volume.lba.at("\\MOVIE\\INTRO.STR;1");
    g_at.xa_stereo = g_volume.lba.at("\\XA\\STEREO.XA;1");
    g_at.xa_mono = g_volume.lba.at("\\XA\\MONO.XA;1");
    g_at.xa_other = g_volume.lba.at("\\XA\\OTHER.XA;1");
    g_at.xa_odd = g_volume.lba.at("\\XA\\ODD.XA;1");
}

class LibCdTest : public ::testing::Test {
protected:
    static kvtest::TempDir *dir;
    static void TearDownTestSuite() {
        Nubo_CdSetSectorSource(nullptr);
        Nubo_CdOpenImage(nullptr);
        delete dir;
    }
    static void SetUpTestSuite() {
        ASSERT_EQ(Nubo_IsVideoClock(), 1) << "run with NUBO_AUDIO_CLOCK=video";
        BuildDisc();
        // The image is also opened as the drive's disc (for the track queries); reads go through the source.
        dir = new kvtest::TempDir("kvlibcd");
        ASSERT_EQ(Nubo_CdOpenImage(kvdisc::WriteSingleTrackDisc(dir->path, "disc", g_volume).c_str()), 0);
        Nubo_CdSetSectorSource(Source);
    }
    void SetUp() override {
        cd_power_on();
        cd_set_instant(0);
        g_reads.clear();
        g_fail_once.clear();
        g_fail_always.clear();
        g_bad_header_once.clear();
        ASSERT_EQ(CdInit(), 1);
    }
};

kvtest::TempDir *LibCdTest::dir;

TEST_F(LibCdTest, SearchFileReadsTheVolumeOnceAndCachesOneDirectory) {
    CdlFILE f;
    ASSERT_NE(CdSearchFile(&f, "\\Q9.BIN;1"), nullptr);
    EXPECT_EQ(CdPosToInt(&f.pos), g_at.q9);
    EXPECT_EQ(f.size, 20u * 2048);
    EXPECT_STREQ(f.name, "Q9.BIN;1");
    EXPECT_EQ(g_reads[16], 1);
    EXPECT_EQ(g_reads[18], 1);
    EXPECT_EQ(g_reads[g_volume.dir_lba.at("")], 1);
    // The root again: from the cache.
    g_reads.clear();
    EXPECT_NE(CdSearchFile(&f, "\\LONGFILENAME_Y"), nullptr); // the first 12 characters match
    EXPECT_NE(CdSearchFile(&f, "\\SYSTEM.CNF;1"), nullptr);
    EXPECT_TRUE(g_reads.empty());
    // Another folder: its first sector is read once.
    EXPECT_NE(CdSearchFile(&f, "\\MOVIE\\INTRO.STR;1"), nullptr);
    EXPECT_EQ(CdPosToInt(&f.pos), g_at.movie);
    EXPECT_EQ(g_reads[g_volume.dir_lba.at("\\MOVIE")], 1);
    // Six folders deep is the limit; seven is a path level error.
    EXPECT_NE(CdSearchFile(&f, "\\A\\B\\C\\D\\E\\F\\END.DAT;1"), nullptr);
    // A folder longer than one sector is read as far as its first sector goes:
    // ".", ".." and 47 files of 42-byte records.
    EXPECT_NE(CdSearchFile(&f, "\\BIG\\F46.DAT;1"), nullptr);
    // Misses, with their messages at level 1.
    CdSetDebug(1);
    ::testing::internal::CaptureStdout();
    const bool misses[] = {
        CdSearchFile(&f, "\\A\\B\\C\\D\\E\\F\\G\\END.DAT;1") == nullptr,
        CdSearchFile(&f, "\\q9.bin;1") == nullptr, // case-sensitive
        CdSearchFile(&f, "\\movie\\INTRO.STR;1") == nullptr,
        CdSearchFile(&f, "\\MOVIE\\") == nullptr, // empty file name
        CdSearchFile(&f, "Q9.BIN;1") == nullptr,   // not absolute
        CdSearchFile(&f, ("\\" + std::string(40, 'A') + "\\X;1").c_str()) == nullptr,
        CdSearchFile(&f, "\\BIG\\F47.DAT;1") == nullptr,
    };
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < sizeof misses; ++i) EXPECT_TRUE(misses[i]) << i;
    EXPECT_NE(out.find("\\A\\B\\C\\D\\E\\F\\G\\END.DAT;1: path level (8) error\n"), std::string::npos);
    EXPECT_NE(out.find("\\q9.bin;1: not found\n"), std::string::npos);
    EXPECT_NE(out.find("\\movie\\INTRO.STR;1: dir was not found\n"), std::string::npos);
    CdSetDebug(0);
}

TEST_F(LibCdTest, ReadsOfTheThreeSectorSizes) {
    struct Row { int32_t mode; size_t bytes; int from; } rows[] = {
        {0x80, 2048, 24}, {0xA0, 2340, 12}, {0x90, 2328, 12}, {0xB0, 2328, 12},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        std::vector<uint32_t> buffer(10 * 2340 / 4 + 16, 0xDEADBEEF);
        CdlLOC pos;
        CdIntToPos(g_at.q9, &pos);
        ASSERT_EQ(CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr), 1);
        ASSERT_EQ(CdRead(10, buffer.data(), r.mode), 1);
        EXPECT_EQ(CdReadSync(0, nullptr), 0);
        const uint8_t *bytes = (const uint8_t *)buffer.data();
        for (int s = 0; s < 10; ++s)
            ASSERT_EQ(memcmp(bytes + (size_t)s * r.bytes, g_volume.raw.data() + (size_t)(g_at.q9 + s) * 2352 + r.from, r.bytes), 0)
                << s;
        EXPECT_EQ(bytes[10 * r.bytes], 0xEF); // nothing past the run
    }
}

int g_read_code = -1;
void ReadDone(uint8_t code, uint8_t *) { g_read_code = code; }

TEST_F(LibCdTest, ReadRestartsOnAWrongHeaderAndOnDataEnd) {
    CdReadCallback(ReadDone);
    std::vector<uint32_t> buffer(10 * 512);
    CdlLOC pos;
    CdIntToPos(g_at.q9, &pos);
    g_bad_header_once.insert(g_at.q9 + 4);
    g_fail_once.insert(g_at.q9 + 7);
    ::testing::internal::CaptureStdout();
    CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr);
    g_read_code = -1;
    ASSERT_EQ(CdRead(10, buffer.data(), 0x80), 1);
    EXPECT_EQ(CdReadSync(0, nullptr), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CdRead: sector error\n\n"), std::string::npos);
    EXPECT_NE(out.find("CdRead: retry...\n\n"), std::string::npos);
    EXPECT_EQ(g_read_code, CdlComplete);
    EXPECT_EQ(memcmp(buffer.data(), g_volume.raw.data() + (size_t)g_at.q9 * 2352 + 24, 2048), 0);
    EXPECT_EQ(memcmp((uint8_t *)buffer.data() + 9 * 2048, g_volume.raw.data() + (size_t)(g_at.q9 + 9) * 2352 + 24, 2048), 0);
    EXPECT_GE(g_reads[g_at.q9], 3); // restarted from the first sector twice
    CdReadCallback(nullptr);
}

TEST_F(LibCdTest, AStalledReadRestartsAndAHopelessOneFails) {
    CdReadCallback(ReadDone);
    std::vector<uint32_t> buffer(4 * 512);
    CdlLOC pos;
    CdIntToPos(g_at.q9, &pos);
    CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr);
    ASSERT_EQ(CdRead(4, buffer.data(), 0x80), 1);
    // The drive stops handing over sectors: after 60 vertical blanks the read starts again.
    cd_set_ready_callback(nullptr);
    ::testing::internal::CaptureStdout();
    Nubo_AudioClockAdvance(61 * 20000 + 5000);
    g_read_code = -1;
    EXPECT_EQ(CdReadSync(0, nullptr), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("CdRead: retry"), std::string::npos);
    EXPECT_EQ(g_read_code, CdlComplete);

    // A sector that never reads: after 1,200 vertical blanks the read fails.
    g_fail_always.insert(g_at.q9 + 2);
    CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr);
    g_read_code = -1;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(CdRead(4, buffer.data(), 0x80), 1);
    int32_t r = 1;
    for (int i = 0; i < 200 && r > 0; ++i) {
        Nubo_AudioClockAdvance(500000);
        r = CdReadSync(1, nullptr);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(g_read_code, CdlDiskError);
    CdReadCallback(nullptr);
}

TEST_F(LibCdTest, ControlIssuesSetlocOnlyForPositionalCommands) {
    CdlLOC a, b;
    CdIntToPos(100, &a);
    CdIntToPos(200, &b);
    ASSERT_EQ(CdControl(CdlSetloc, (const uint8_t *)&a, nullptr), 1);
    uint8_t result[8];
    EXPECT_EQ(CdControlB(CdlPause, (const uint8_t *)&b, result), 1);
    EXPECT_EQ(CdPosToInt(CdLastPos()), 100);
    EXPECT_EQ(CdControlB(CdlSeekL, (const uint8_t *)&b, result), 1);
    EXPECT_EQ(CdPosToInt(CdLastPos()), 200);
    EXPECT_EQ(CdLastCom(), CdlSeekL);
    EXPECT_EQ(CdControlF(CdlReadN, (const uint8_t *)&a), 1);
    EXPECT_EQ(CdPosToInt(CdLastPos()), 100);
    EXPECT_EQ(CdControl(40, nullptr, nullptr), 0);
    struct { uint8_t com; const char *name; } coms[] = {{0, "CdlSync"}, {18, "?"}, {27, "CdlReadS"}, {28, "none"}, {255, "none"}};
    for (const auto &c : coms) EXPECT_STREQ(CdComstr(c.com), c.name);
    struct { uint8_t code; const char *name; } ints[] = {{0, "NoIntr"}, {5, "DiskError"}, {6, "?"}, {7, "none"}};
    for (const auto &c : ints) EXPECT_STREQ(CdIntstr(c.code), c.name);
    EXPECT_EQ(CdControlB(CdlPause, nullptr, nullptr), 0); // still seeking: the error result
    Nubo_AudioClockAdvance(300000);
    EXPECT_EQ(CdControlB(CdlPause, nullptr, nullptr), 0); // paused, but the DiskError stands
    EXPECT_EQ(CdControlB(CdlNop, nullptr, result), 1);   // until a command reports Complete
    EXPECT_EQ(CdDiskReady(1), 2);
    EXPECT_EQ(CdDiskReady(0), 2);
    EXPECT_EQ(CdGetDiskType(), 2); // sector 16 holds the volume descriptor
    cd_set_shell_open(1);
    EXPECT_EQ(CdDiskReady(0), 16);
    EXPECT_EQ(CdGetDiskType(), 16);
    cd_set_shell_open(0);
}

// ---- Streaming ----

int g_stream_ready = 0, g_stream_end = 0;
void StreamReadyFn() { g_stream_ready++; }
void StreamEndFn() { g_stream_end++; }

TEST_F(LibCdTest, StreamingCollectsWholeFramesAndDropsTheRest) {
    static uint32_t ring[(8 * 32 + 8 * 2016) / 4];
    StSetRing(ring, 8);
    g_stream_ready = g_stream_end = 0;
    StSetStream(1, 1, 5, StreamReadyFn, StreamEndFn);
    uint32_t *body = nullptr, *header = nullptr;
    EXPECT_EQ(StGetNext(&body, &header), 1u); // empty ring
    CdlLOC pos;
    CdIntToPos(g_at.movie, &pos);
    ASSERT_EQ(CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr), 1);
    ASSERT_EQ(CdRead2(0x100 | 0x80 | 0x20), 1); // with 0x20 the back position is kept
    std::vector<uint32_t> frames;
    for (int i = 0; i < 400 && frames.size() < 3; ++i) {
        if (StGetNext(&body, &header) == 0) {
            uint32_t frame;
            memcpy(&frame, (uint8_t *)header + 8, 4);
            frames.push_back(frame);
            EXPECT_EQ(((uint8_t *)body)[0], (uint8_t)(frame * 16));
            EXPECT_EQ(((int16_t *)header)[0], 4);
            EXPECT_EQ(StGetNext(&body, &header), 1u) << "the slot is handed over once";
            EXPECT_EQ(StFreeRing(body), 0u);
            EXPECT_EQ(StFreeRing(body), 1u);
        } else {
            Nubo_AudioClockAdvance(3000);
        }
    }
    // Frame 2 came out of order and frame 3 does not fit: both are missing.
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 4, 5}));
    EXPECT_EQ(g_stream_ready, 3);
    EXPECT_EQ(g_stream_end, 1);
    CdlLOC back;
    EXPECT_EQ(StGetBackloc(&back), 5);
    EXPECT_EQ(CdPosToInt(&back), g_at.movie + 9 + 1); // behind the first sector of frame 5
    // Pointers that are not slot bodies are refused.
    EXPECT_EQ(StFreeRing(ring), 1u);
    EXPECT_EQ(StFreeRing((uint32_t *)((uint8_t *)ring + 8 * 32 + 2016 * 8)), 1u);
    EXPECT_EQ(StFreeRing((uint32_t *)((uint8_t *)ring + 8 * 32 + 5)), 1u);
    StUnSetRing();
    CdControlB(CdlPause, nullptr, nullptr);
}

// ---- CD audio ----

TEST(CdAudioDecoder, CubicInterpolation) {
    EXPECT_EQ(cubic_interpolate(0, 100, 200, 300, 0x8000), 150.0f);
    EXPECT_EQ(cubic_interpolate(0, 0, 1000, 0, 0x8000), 563.0f);   // 562.5 rounds away from zero
    EXPECT_EQ(cubic_interpolate(0, 0, -1000, 0, 0x8000), -563.0f);
    EXPECT_EQ(cubic_interpolate(7, 11, 13, 17, 0), 11.0f);
    EXPECT_EQ(cubic_interpolate(-32768, 32767, 32767, -32768, 0x8000), 32767.0f); // saturated
}

TEST(CdAudioDecoder, SoundUnitsFollowTheAdpcmFormulas) {
    struct Row {
        const char *label;
        uint8_t parameter, nibble;
        std::vector<int16_t> first;
    } rows[] = {
        {"range 12, filter 0", 0x0C, 7, {7, 7, 7}},
        {"range 12, negative", 0x0C, 8, {-8, -8, -8}},
        {"range 0: shift 12", 0x00, 1, {4096, 4096}},
        {"range 0, negative", 0x00, 15, {-4096, -4096}},
        {"range 13: shift 9", 0x0D, 1, {512, 512}},
        {"range 14: shift 9", 0x0E, 1, {512}},
        {"range 15: shift 9", 0x0F, 1, {512}},
        {"filter 1", 0x1C, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}},
        {"filter 1, negative: truncation toward zero", 0x1C, 15, {-1, -1, -1}},
        {"filter 2", 0x2C, 1, {1, 3, 6}},
        {"filter 2, negative", 0x2C, 15, {-1, -2, -3}},
        {"saturated output, unsaturated history", 0x10, 7, {28672, 32767, 32767}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        uint8_t group[128] = {};
        for (int k = 0; k < 16; ++k) group[k] = r.parameter;
        for (int i = 16; i < 128; ++i) group[i] = (uint8_t)(r.nibble | r.nibble << 4);
        for (int unit : {0, 5}) {
            // Every second sample with the history given...
            int16_t out[56] = {};
            int32_t s1 = 0, s2 = 0;
            decode_xa_unit_stereo(group, unit / 2, unit % 2, out, &s1, &s2);
            for (size_t i = 0; i < r.first.size(); ++i) EXPECT_EQ(out[2 * i], r.first[i]) << i;
            EXPECT_EQ(out[1], 0); // every second sample only
            // ...and consecutive samples with the decoder's own history, from a cleared decoder.
            cd_xa_reset();
            int16_t mono[29] = {};
            mono[28] = 0x5A5A;
            decode_xa_unit(group, unit / 2, unit % 2, mono);
            for (size_t i = 0; i < r.first.size(); ++i) EXPECT_EQ(mono[i], r.first[i]) << i;
            for (int i = 0; i < 28; ++i) EXPECT_EQ(mono[i], out[2 * i]) << "the same samples, " << i;
            EXPECT_EQ(mono[28], 0x5A5A) << "28 samples only";
        }
    }
    // The history keeps the unsaturated values: 28672, then 28672 + 60 x 28672 / 64 = 55552.
    uint8_t group[128] = {};
    group[4] = 0x10;
    for (int i = 16; i < 128; ++i) group[i] = 0x07;
    int16_t out[56];
    int32_t s1 = 0, s2 = 0;
    decode_xa_unit_stereo(group, 0, 0, out, &s1, &s2);
    EXPECT_GT(s1, 32767);
    // The decoder's history runs on from one unit to the next: a second unit
    // starts from the first unit's last values.
    cd_xa_reset();
    uint8_t ones[128] = {};
    for (int k = 0; k < 8; ++k) ones[4 + k] = 0x1C; // range 12, filter 1
    for (int i = 16; i < 128; ++i) ones[i] = 0x11;
    int16_t first[28], second[28];
    decode_xa_unit(ones, 0, 0, first);
    decode_xa_unit(ones, 0, 1, second);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[27], 9);
    EXPECT_EQ(second[0], 9) << "1 + (60 x 9 + 32) / 64; a fresh history would give 1";
    // Unit k's nibbles: byte 16 + 4i + k / 2, low nibble for even k, high for odd.
    uint8_t mixed[128] = {};
    for (int k = 0; k < 8; ++k) mixed[4 + k] = 0x0C;
    for (int i = 0; i < 28; ++i) mixed[16 + 4 * i + 1] = 0x31; // units 2 and 3
    int16_t u2[28], u3[28];
    cd_xa_reset();
    decode_xa_unit(mixed, 1, 0, u2);
    cd_xa_reset();
    decode_xa_unit(mixed, 1, 1, u3);
    EXPECT_EQ(u2[27], 1);
    EXPECT_EQ(u3[27], 3);
}

int32_t Pull(int16_t *out, int32_t n) {
    Nubo_AudioLock();
    const int32_t r = nubo_cd_read_audio(out, n);
    Nubo_AudioUnlock();
    return r;
}

TEST_F(LibCdTest, XaSectorsDecodeAndResample) {
    // Stereo, filter 1 at range 12 with every nibble 1: 1, 2, 3, 4, 5, ...
    // (x = 1 + (60 * previous + 32) / 64), the same on both channels.
    const uint8_t mode = CdlModeSpeed | CdlModeRT | CdlModeSF;
    const uint8_t filter[2] = {1, 1};
    CdControlB(CdlSetfilter, filter, nullptr);
    CdControlB(CdlSetmode, &mode, nullptr);
    cd_set_instant(1);
    CdlLOC pos;
    CdIntToPos(g_at.xa_stereo, &pos);
    ASSERT_EQ(CdControl(CdlReadN, (const uint8_t *)&pos, nullptr), 1);
    ASSERT_EQ(cd_drive_state()->xa_streaming, 1);
    // Drive the clock by hand: nothing else pulls audio in this test.
    static int16_t out[5000 * 2];
    ASSERT_EQ(Pull(out, 5000), 5000);
    // The decoded run settles at 9 (1 + (60 x 9 + 32) / 64 = 9); the resampled
    // output follows it, the same on both channels.
    EXPECT_EQ(out[0], 0); // the first output lies at the history's zero frames
    EXPECT_EQ(out[4000 * 2], 9);
    EXPECT_EQ(out[4000 * 2 + 1], 9);
    EXPECT_EQ(cd_drive_state()->xa_sector, g_at.xa_stereo + 4); // three audio sectors used, the data sectors skipped
    cd_set_instant(0);
    CdControlB(CdlPause, nullptr, nullptr);
}

// One audio sector fetched at a time: each call reads on to the next sector
// of the filter's channel (the data sectors between are passed over) and
// decodes it; a sector that cannot be read ends the fetch with 0.
TEST_F(LibCdTest, AudioSectorsAreFetchedOneAtATime) {
    const uint8_t mode = CdlModeSpeed | CdlModeRT | CdlModeSF;
    const uint8_t filter[2] = {1, 1};
    CdControlB(CdlSetfilter, filter, nullptr);
    CdControlB(CdlSetmode, &mode, nullptr);
    cd_set_instant(1);
    CdlLOC pos;
    CdIntToPos(g_at.xa_stereo, &pos);
    ASSERT_EQ(CdControl(CdlReadN, (const uint8_t *)&pos, nullptr), 1);
    g_fail_always.insert(g_at.xa_stereo + 3);
    Nubo_AudioLock();
    EXPECT_EQ(decode_xa_sector(), 1);
    EXPECT_EQ(cd_drive_state()->xa_sector, g_at.xa_stereo);
    EXPECT_EQ(decode_xa_sector(), 1);
    EXPECT_EQ(cd_drive_state()->xa_sector, g_at.xa_stereo + 2); // past the data sector
    EXPECT_EQ(decode_xa_sector(), 0);                            // the next sector cannot be read
    Nubo_AudioUnlock();
    cd_set_instant(0);
    CdControlB(CdlPause, nullptr, nullptr);
}

TEST_F(LibCdTest, XaMonoAndMissingChannelsAndTheMix) {
    // Mono, range 12, filter 0, nibble 7: every sample 7 on both channels.
    uint8_t mode = CdlModeSpeed | CdlModeRT | CdlModeSF;
    uint8_t filter[2] = {1, 2};
    CdControlB(CdlSetfilter, filter, nullptr);
    CdControlB(CdlSetmode, &mode, nullptr);
    cd_set_instant(1);
    CdlLOC pos;
    CdIntToPos(g_at.xa_mono, &pos);
    CdControl(CdlReadN, (const uint8_t *)&pos, nullptr);
    static int16_t out[4000 * 2];
    ASSERT_EQ(Pull(out, 4000), 4000);
    EXPECT_EQ(out[3000 * 2], 7);
    EXPECT_EQ(out[3000 * 2 + 1], 7);
    // The mix: halves, swaps, identity.
    const CdlATV half = {0x40, 0, 0x40, 0}, swap = {0, 0x80, 0, 0x80}, unity = {0x80, 0, 0x80, 0};
    CdMix(&half);
    ASSERT_EQ(Pull(out, 100), 100);
    EXPECT_EQ(out[50 * 2], 3);
    CdMix(&unity);
    ASSERT_EQ(Pull(out, 100), 100);
    EXPECT_EQ(out[50 * 2], 7);
    CdMix(&swap);
    ASSERT_EQ(Pull(out, 100), 100);
    EXPECT_EQ(out[50 * 2 + 1], 7);
    CdMix(&unity);
    // A coding that is not decoded (18,900 Hz) plays as silence.
    filter[1] = 3;
    CdControlB(CdlSetfilter, filter, nullptr);
    CdIntToPos(g_at.xa_odd, &pos);
    CdControl(CdlReadN, (const uint8_t *)&pos, nullptr);
    ASSERT_EQ(Pull(out, 2000), 2000);
    for (int i = 0; i < 2000 * 2; ++i) ASSERT_EQ(out[i], 0) << i;
    // A channel that never occurs: silence after the 64-sector search, and the position moves on.
    filter[1] = 9;
    CdControlB(CdlSetfilter, filter, nullptr);
    CdIntToPos(g_at.xa_other, &pos);
    CdControl(CdlReadN, (const uint8_t *)&pos, nullptr);
    static int16_t many[20000 * 2];
    ASSERT_EQ(Pull(many, 20000), 20000);
    for (int i = 0; i < 20000 * 2; ++i) ASSERT_EQ(many[i], 0) << i;
    EXPECT_GE(cd_drive_state()->xa_sector, g_at.xa_other + 63);
    cd_set_instant(0);
    CdControlB(CdlPause, nullptr, nullptr);
}

int g_data_end = 0;
void CountDataEnd(uint8_t code, uint8_t *) { g_data_end += code == CdlDataEnd; }

TEST_F(LibCdTest, XaPastTheLastSectorStopsAndReportsDataEnd) {
    const uint8_t mode = CdlModeSpeed | CdlModeRT | CdlModeSF;
    const uint8_t filter[2] = {1, 2};
    CdControlB(CdlSetfilter, filter, nullptr);
    CdControlB(CdlSetmode, &mode, nullptr);
    cd_set_instant(1);
    for (int32_t s = g_at.xa_mono + 2; s < g_volume.sectors; ++s) g_fail_always.insert(s);
    CdlLOC pos;
    CdIntToPos(g_at.xa_mono, &pos);
    CdControl(CdlReadN, (const uint8_t *)&pos, nullptr);
    g_data_end = 0;
    CdReadyCallback(CountDataEnd);
    static int16_t out[20000 * 2];
    // Two mono sectors: 8,064 frames at 37,800 Hz, about 9,400 at 44,100 Hz.
    const int32_t got = Pull(out, 20000);
    EXPECT_GT(got, 9300);
    EXPECT_LT(got, 9500);
    EXPECT_EQ(cd_drive_state()->audio_playing, 0);
    EXPECT_EQ(cd_drive_state()->xa_streaming, 0);
    EXPECT_EQ(Pull(out, 100), 0);
    // DataEnd is posted, not called on the pulling thread.
    Nubo_KernelPoll();
    EXPECT_EQ(g_data_end, 1);
    EXPECT_EQ(CdPosToInt(CdLastPos()), g_at.xa_mono + 1); // the last audio sector read
    CdReadyCallback(nullptr);
    cd_set_instant(0);
    CdControlB(CdlPause, nullptr, nullptr);
}

TEST_F(LibCdTest, AFailedVolumeReadIsTriedAgain) {
    // A fresh process state is not available here: force the next search to read the volume.
    CdlFILE f;
    ASSERT_NE(CdSearchFile(&f, "\\Q9.BIN;1"), nullptr);
    cd_drive_state()->media_counter++;
    g_fail_always.insert(16);
    EXPECT_EQ(CdSearchFile(&f, "\\Q9.BIN;1"), nullptr);
    g_fail_always.clear();
    g_reads.clear();
    EXPECT_NE(CdSearchFile(&f, "\\Q9.BIN;1"), nullptr);
    EXPECT_EQ(g_reads[16], 1); // read again: the failure was not remembered
    g_reads.clear();
    EXPECT_NE(CdSearchFile(&f, "\\Q9.BIN;1"), nullptr);
    EXPECT_EQ(g_reads[16], 0);
}

} // namespace
