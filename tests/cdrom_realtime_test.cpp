// The drive in real time: sectors are delivered on the kernel's interrupt
// thread while the game's thread does something else.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_os.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"
#include "test_util.h"

namespace {

struct Seen {
    uint64_t thread;
    uint64_t time;
    int32_t sector;
    uint8_t first_data_byte;
};
std::vector<Seen> g_seen; // written under the kernel lock (the callback holds it)
std::atomic<int> g_count{0};

void Ready(uint8_t code, uint8_t *) {
    if (code != CdlDataReady) return;
    uint8_t words[2048];
    get_sector_words(words, 3);
    get_sector_words(words, 512);
    g_seen.push_back({Nubo_OsThreadId(), Nubo_KernelNowUs(), cd_drive_state()->current_sector, words[0]});
    g_count++;
}

TEST(CdromRealTime, SectorsArriveOnTheInterruptThread) {
    ASSERT_EQ(Nubo_IsVideoClock(), 0);
    kvtest::TempDir dir("kvcdrt");
    kvdisc::GameOptions o;
    kvdisc::IsoFile data{"DATA.BIN;1", {}};
    data.data.resize(100 * 2048);
    for (size_t i = 0; i < data.data.size(); i += 2048) data.data[i] = (uint8_t)(i / 2048);
    o.files.push_back(data);
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
    const std::string cue = kvdisc::WriteSingleTrackDisc(dir.path, "game", v);
    ASSERT_EQ(Nubo_CdOpenImage(cue.c_str()), 0);
    const int32_t first = v.lba.at("\\DATA.BIN;1");

    cd_set_ready_callback(Ready);
    CdlLOC loc;
    CdIntToPos(first, &loc);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(CD_command(CdlSetloc, (const uint8_t *)&loc, nullptr, 0), 0);
    ASSERT_EQ(CD_command(CdlReadN, nullptr, nullptr, 0), 0);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("cd "), std::string::npos);
    EXPECT_NE(trace.find(" CdlSetloc pos "), std::string::npos);
    EXPECT_NE(trace.find(" CdlReadN pos " + std::to_string(first) + " ret 0 done "), std::string::npos);

    const uint64_t main_thread = Nubo_OsThreadId();
    const uint64_t base = cd_drive_state()->read_base_time;
    // Single speed: 75 sectors a second. Wait without touching the drive.
    for (int i = 0; i < 200 && g_count.load() < 20; ++i) SDL_Delay(10);
    CD_command(CdlPause, nullptr, nullptr, 0);
    cd_set_ready_callback(nullptr);

    Nubo_KernelLock();
    const std::vector<Seen> seen = g_seen;
    Nubo_KernelUnlock();
    ASSERT_GE(seen.size(), 20u);
    for (size_t i = 0; i < seen.size(); ++i) {
        // The first 20 came while this thread only waited; a later one may be
        // delivered inline by the CdlPause when the interrupt thread was late.
        if (i < 20) {
            EXPECT_NE(seen[i].thread, main_thread) << i;
        }
        EXPECT_EQ(seen[i].sector, first + (int32_t)i);
        EXPECT_EQ(seen[i].first_data_byte, (uint8_t)i);
        // Real-time pacing: no sector comes before its time, 10^6 / 75 us
        // apart from the read's base (it may come later on a loaded machine).
        EXPECT_GE(seen[i].time, base + ((uint64_t)i * 1000000 + 75 + 999999) / 75) << i;
    }
    Nubo_CdOpenImage(nullptr);
}

// The SDK's read with its ready callback on the interrupt thread while the
// game's thread polls CdReadSync.
TEST(CdromRealTime, SdkReadAcrossThreads) {
    kvtest::TempDir dir("kvcdrt2");
    kvdisc::GameOptions o;
    kvdisc::IsoFile data{"DATA.BIN;1", {}};
    data.data.resize(40 * 2048);
    for (size_t i = 0; i < data.data.size(); ++i) data.data[i] = (uint8_t)(i / 2048 * 3 + i);
    o.files.push_back(data);
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
    ASSERT_EQ(Nubo_CdOpenImage(kvdisc::WriteSingleTrackDisc(dir.path, "game", v).c_str()), 0);
    ASSERT_EQ(CdInit(), 1);
    CdlFILE file;
    ASSERT_NE(CdSearchFile(&file, "\\DATA.BIN;1"), nullptr);
    ASSERT_EQ(CdControl(CdlSetloc, (const uint8_t *)&file.pos, nullptr), 1);
    std::vector<uint32_t> buffer(30 * 512);
    ASSERT_EQ(CdRead(30, buffer.data(), 0x80), 1);
    int32_t left;
    while ((left = CdReadSync(1, nullptr)) > 0) SDL_Delay(1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(memcmp(buffer.data(), data.data.data(), 30 * 2048), 0);
    Nubo_CdOpenImage(nullptr);
}

} // namespace
