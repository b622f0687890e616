// The disc music driver over a scripted CD library (tests/fake_cd.h): the
// track index of both releases, what each step sends the drive and how it
// takes the drive's answers (errors, an open shell, a drive that never
// reads, a stream that stops), pause and resume, repeat, the level and its
// fade on the CD input, the beat flags from data sectors, and the music
// choice of the attract race and the replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_cd.h"
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "sound_test_calls.h"

using kvfakecd::Count;
using kvfakecd::g_drive;
using kvfakecd::Sent;
using kvsound::Format;
using kvsound::g_calls;

extern "C" {
void __real_SsSetSerialVol(int16_t, int16_t, int16_t);
void __wrap_SsSetSerialVol(int16_t input, int16_t left, int16_t right) {
    g_calls.push_back(Format("cd volume %d %d", left, right));
    __real_SsSetSerialVol(input, left, right);
}
}

namespace {

constexpr int32_t kBase = 1000; // where the fake finds "\Q9.STR;1"

const XaMusicState &Xa() { return SoundRecord.xa; }

class XaMusic : public ::testing::Test {
protected:
    void SetUp() override {
        kvfakecd::Reset();
        g_drive.file_lba = kBase;
        region_id = 0;
        video_60hz = 1;
        ASSERT_NO_FATAL_FAILURE(kvsound::StartSound());
        kvfakecd::Reset();
        g_calls.clear();
    }
    // Frames of the driver; with `moving` the drive's head advances a
    // sector a frame, as while it streams.
    static void Frames(int n, bool moving = true) {
        for (int i = 0; i < n; ++i) {
            if (moving) ++g_drive.head;
            cd_music_driver();
        }
    }
    // Entry `track` selected and played until the driver reports playing.
    static void PlayTrack(int32_t track, int32_t repeat = 0) {
        cd_music_select(0, track);
        cd_music_play(repeat);
        for (int i = 0; i < 20; ++i) {
            Frames(1);
            if (Xa().play_status == XA_PLAYING && Xa().driver_state == XA_IDLE) break;
        }
        ASSERT_EQ(Xa().play_status, XA_PLAYING);
    }
    static std::vector<std::string> Volumes() { return kvsound::Calls("cd volume"); }
};

// ---- the index ---------------------------------------------------------------------------------------------------

TEST(XaIndex, TableSpotValuesOfBothReleases) {
    const struct {
        int release, entry;
        uint32_t offset, channel, length;
    } spots[] = {
        {0, 0, 145058, 2, 1711},  {0, 2, 111505, 1, 5092},  {0, 11, 0, 0, 6939},      {0, 12, 1, 1, 6939},
        {0, 24, 111504, 0, 6934}, {0, 31, 129758, 6, 2251}, {0, 37, 145059, 3, 1210}, {0, 38, 167224, 0, 19680},
        {0, 39, 186767, 0, 37993}, {1, 12, 1, 1, 6939},     {1, 37, 145059, 3, 1210}, {1, 38, 167224, 0, 19728},
        {1, 39, 186815, 0, 37950},
    };
    for (const auto &s : spots) {
        const XaTrackEntry &e = xa_track_tables[s.release][s.entry];
        EXPECT_EQ(e.where & 0x0FFFFFFF, s.offset) << s.release << "/" << s.entry;
        EXPECT_EQ(e.where >> 28, s.channel) << s.release << "/" << s.entry;
        EXPECT_EQ(e.length, s.length) << s.release << "/" << s.entry;
    }
    for (int e = 0; e < 38; ++e) {
        EXPECT_EQ(xa_track_tables[0][e].where, xa_track_tables[1][e].where) << e;
        EXPECT_EQ(xa_track_tables[0][e].length, xa_track_tables[1][e].length) << e;
    }
    const struct {
        int entry, level;
    } levels[] = {{0, 127}, {3, 72}, {10, 72}, {13, 112}, {15, 110}, {16, 120}, {21, 118}, {36, 127}};
    for (const auto &l : levels) EXPECT_EQ(xa_track_levels[l.entry], l.level) << l.entry;
    const struct {
        int entry, p50, p60, rate, phase;
    } beats[] = {{0, 892, 1071, 16800, 1}, {3, 1127, 1352, 13305, 0}, {4, 1363, 1636, 11000, 0},
                 {10, 1056, 1267, 14200, 1}, {11, 1041, 1250, 14400, 1}, {23, 1041, 1250, 14400, 0}};
    for (const auto &b : beats) {
        const XaBeatParams &p = xa_beat_params[b.entry];
        EXPECT_EQ(p.period_50, b.p50) << b.entry;
        EXPECT_EQ(p.period_60, b.p60) << b.entry;
        EXPECT_EQ(p.rate, b.rate) << b.entry;
        EXPECT_EQ(p.phase, b.phase) << b.entry;
    }
}

TEST_F(XaMusic, FindsTheStreamFileAndTheReleaseTable) {
    for (int region : {0, 1}) {
        region_id = region;
        g_drive.file_lba = 0x12345;
        cd_music_find_file();
        EXPECT_EQ(xa_index[0].base, 0x12345);
        EXPECT_EQ(xa_index[0].table, xa_track_tables[region]);
        EXPECT_EQ(xa_index[1].table, nullptr);
    }
    // A drive that reports an error or an open shell is not searched.
    for (uint8_t status : {(uint8_t)CdlStatError, (uint8_t)CdlStatShellOpen}) {
        g_drive.searches = 0;
        g_drive.status_answers = {status};
        cd_music_find_file();
        EXPECT_EQ(g_drive.searches, 0);
        EXPECT_EQ(xa_index[0].table, nullptr);
    }
}

TEST_F(XaMusic, Entry12SelectsChannel1AndItsEnd) {
    cd_music_select(0, 12);
    EXPECT_EQ(Xa().channel, 1);
    EXPECT_EQ(Xa().track_start, kBase + 1);
    EXPECT_EQ(Xa().seek_target, kBase + 1);
    EXPECT_EQ(Xa().track_end, kBase + 55497); // 1 + 6939 x 8 - 16
    EXPECT_EQ(Xa().track_level, 127);
    EXPECT_EQ(Xa().beat.period, 1176);
    EXPECT_EQ(Xa().beat.rate, 15300);
    EXPECT_EQ(Volumes(), std::vector<std::string>{"cd volume 0 0"});
    video_60hz = 0;
    cd_music_select(0, 12);
    EXPECT_EQ(Xa().beat.period, 980);
    // Tracks from 24 on raise no beats.
    cd_music_select(0, 30);
    EXPECT_EQ(Xa().beat.rate, 0);
    EXPECT_EQ(Xa().beat.period, 0);
}

TEST_F(XaMusic, OutsideTheIndexNothingIsSelectedButTheSeedIsTaken) {
    const struct {
        int row, track;
        bool file;
    } cases[] = {{-1, 5, true}, {2, 5, true}, {1, 5, true}, {0, -1, true}, {0, 40, true}, {0, 12, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(Format("row %d track %d file %d", c.row, c.track, c.file));
        g_drive.file_found = c.file;
        cd_music_init();
        cd_music_find_file();
        kvfakecd::Reset();
        frame_count = 777;
        cd_music_select(c.row, c.track);
        cd_music_play(0);
        Frames(40);
        EXPECT_TRUE(Sent().empty()) << ::testing::PrintToString(Sent());
        EXPECT_EQ(Xa().seek_target, -1);
        EXPECT_EQ(cd_music_position(), -1);
        // The seed was taken all the same.
        const int got = psx_rand();
        psx_srand(777);
        EXPECT_EQ(got, psx_rand());
    }
}

// ---- play, errors, retries ---------------------------------------------------------------------------------------

TEST_F(XaMusic, PlayGoesThroughEveryStep) {
    cd_music_select(0, 12);
    cd_music_play(0);
    std::vector<int> status;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        status.push_back(Xa().play_status);
    }
    // Seek (3 frames), then play: drive idle, read, read completed, reading, playing.
    EXPECT_EQ(status, (std::vector<int>{0, 0, -1, -1, -1, -1, -1, 1, 1, 1}));
    const std::vector<std::string> expected = {"SeekL 1001", "Setfilter 1 1", "Setmode 200", "ReadS", "Nop",
                                               "GetlocP",    "GetlocP",       "GetlocP"};
    EXPECT_EQ(Sent(), expected);
    // The CD input stays silent until the read completes, then the track's level.
    EXPECT_EQ(Volumes(), (std::vector<std::string>{"cd volume 0 0", "cd volume 0 0", "cd volume 127 127"}));
    EXPECT_GT(cd_music_position(), kBase + 1);
}

TEST_F(XaMusic, DiskErrorsRepeatTheStep) {
    cd_music_select(0, 12);
    cd_music_play(0);
    // Seek step 2 fails, then step 3, then the read's completion.
    g_drive.sync_answers = {CdlComplete, CdlDiskError, CdlComplete, CdlDiskError};
    Frames(8);
    EXPECT_EQ(Count("SeekL"), 3);
    EXPECT_EQ(Count("Setfilter"), 2);
    EXPECT_EQ(Xa().error_code, 0);
    g_drive.sync_answers = {CdlComplete, CdlDiskError}; // drive idle, then the read fails
    Frames(4);
    EXPECT_EQ(Count("ReadS"), 2);
    Frames(3);
    EXPECT_EQ(Xa().play_status, XA_PLAYING);
}

TEST_F(XaMusic, AnOpenShellLeavesTheDriverIdleWithItsError) {
    struct Case {
        const char *name;
        void (*script)();
        int frames, error;
    };
    const Case cases[] = {
        {"seek",
         [] {
             g_drive.sync_answers = {CdlComplete, CdlDiskError};
             g_drive.disk_ready_answers = {16};
         },
         3, -1},
        {"read",
         [] {
             g_drive.control_answers = {1, 1, 1, 0}; // seek, filter, mode, then the read is refused
             g_drive.disk_ready_answers = {16};
         },
         6, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvfakecd::Reset();
        cd_music_select(0, 12);
        cd_music_play(0);
        c.script();
        Frames(c.frames);
        EXPECT_EQ(Xa().error_code, c.error);
        EXPECT_EQ(Xa().error_flag, 1);
        EXPECT_EQ(Xa().driver_state, XA_IDLE);
        EXPECT_EQ(Xa().seek_target, -1);
        const size_t sent = Sent().size();
        Frames(50);
        EXPECT_EQ(Sent().size(), sent) << "the driver stays idle";
    }
    // The channel filter on its own.
    kvfakecd::Reset();
    cd_music_set_channel(3);
    g_drive.control_answers = {0};
    g_drive.disk_ready_answers = {16};
    Frames(1);
    EXPECT_EQ(Xa().error_code, -3);
    EXPECT_EQ(Xa().driver_state, XA_IDLE);
    cd_music_set_channel(4);
    Frames(2);
    EXPECT_EQ(Xa().error_code, 0);
    EXPECT_EQ(Xa().playing_channel, 4);
    EXPECT_EQ(Sent().back(), "Setfilter 1 4");
}

// A seek asked for from outside the tracks: the drive goes to the sector
// with the channel filter, the track starts there unless kept, and the busy
// word follows the seek and its errors.
TEST_F(XaMusic, ASeekOfItsOwnMovesTheDriveAndTheBusyWordFollowsIt) {
    struct Case {
        const char *what;
        int32_t sector, channel, keep_start;
        int32_t start;                        // the track start afterwards
        const char *seek, *filter;
    };
    const Case cases[] = {
        {"a new start", kBase + 500, 3, 0, kBase + 500, "SeekL 1500", "Setfilter 1 3"},
        {"the start kept", kBase + 700, 18, 1, kBase + 1, "SeekL 1700", "Setfilter 1 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
        EXPECT_EQ(cd_music_busy(), 0);
        kvfakecd::Reset();
        cd_music_seek(c.sector, c.channel, c.keep_start);
        EXPECT_EQ(Xa().driver_state, XA_IDLE);
        EXPECT_EQ(Xa().seek_target, c.sector);
        EXPECT_EQ(Xa().track_start, c.start);
        EXPECT_EQ(cd_music_busy(), 1);
        Frames(3);
        EXPECT_EQ(Sent(), (std::vector<std::string>{c.seek, c.filter}));
        EXPECT_EQ(cd_music_busy(), 0);
        EXPECT_EQ(Xa().position, c.sector);
        EXPECT_EQ(Xa().playing_channel, c.channel & 15);
        EXPECT_EQ(Xa().track_start, c.start);
    }
    // While paused the saved level comes back with the request.
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
    cd_music_fade(90, 1);
    cd_music_pause_toggle();
    Frames(6, false);
    ASSERT_EQ(Xa().play_status, XA_PAUSED);
    ASSERT_EQ(cd_music_current_level(), 0);
    cd_music_seek(kBase + 40, 1, 0);
    EXPECT_EQ(cd_music_current_level(), 90);
    // A negative sector is no seek.
    kvfakecd::Reset();
    Frames(3);
    cd_music_seek(-1, 1, 0);
    EXPECT_EQ(Xa().seek_target, -1);
    EXPECT_EQ(cd_music_busy(), 0);
    // An open shell during the seek: busy from then on.
    kvfakecd::Reset();
    cd_music_seek(kBase + 900, 1, 0);
    g_drive.sync_answers = {CdlComplete, CdlDiskError};
    g_drive.disk_ready_answers = {16};
    Frames(3);
    EXPECT_EQ(Xa().seek_target, -1);
    EXPECT_EQ(Xa().error_code, -1);
    EXPECT_EQ(cd_music_busy(), 1);
}

TEST_F(XaMusic, ADriveThatNeverReadsIsRetriedAndThenStopsAtOnce) {
    g_drive.status = CdlStatStandby; // never reading
    cd_music_select(0, 12);
    cd_music_play(1);
    Frames(6); // seek, play steps 0-2
    ASSERT_EQ(Xa().sub_step, 3);
    Frames(359);
    EXPECT_EQ(Xa().retries, 0);
    Frames(1);
    EXPECT_EQ(Xa().retries, 1);
    EXPECT_EQ(Xa().sub_step, 0);
    cd_music_stop(); // waits for the play to start
    EXPECT_EQ(Xa().deferred, XA_DEFER_STOP);
    EXPECT_EQ(Xa().driver_state, XA_PLAY);
    Frames(30 * 363); // a retry: steps 0-2 and 360 frames of waiting
    EXPECT_EQ(Xa().retries, 31);
    EXPECT_EQ(Xa().driver_state, XA_PLAY);
    Frames(363);
    // The 32nd retry: the waiting stop acts.
    EXPECT_EQ(Xa().retries, 32);
    EXPECT_EQ(Xa().deferred, 0);
    EXPECT_EQ(Xa().driver_state, XA_STOP);
    Frames(10);
    EXPECT_EQ(Xa().driver_state, XA_IDLE);
    EXPECT_EQ(Xa().play_status, XA_STOPPED);
    EXPECT_EQ(Count("ReadS"), 32);
    // After 32 retries a pause of a starting play acts at once as well.
    cd_music_play(0);
    SoundRecord.xa.retries = XA_MAX_RETRIES;
    cd_music_pause_toggle();
    EXPECT_EQ(Xa().driver_state, XA_PAUSE);
    EXPECT_EQ(Xa().deferred, 0);
}

TEST_F(XaMusic, AStopDuringTheStartWaitsForThePlay) {
    cd_music_select(0, 12);
    cd_music_play(0);
    Frames(4); // the seek is done, the play is starting
    cd_music_stop();
    EXPECT_EQ(Xa().deferred, XA_DEFER_STOP);
    Frames(4); // the play starts, then the stop acts
    EXPECT_EQ(Xa().driver_state, XA_STOP);
    Frames(6);
    EXPECT_EQ(Xa().play_status, XA_STOPPED);
    EXPECT_EQ(Xa().driver_state, XA_IDLE);
    EXPECT_EQ(Sent().back(), "Pause");
}

// ---- the stream's end and stalls ---------------------------------------------------------------------------------

TEST_F(XaMusic, RepeatSeeksBackOncePerPassWithoutRepeatTheTrackStops) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12, 1));
    g_drive.head = kBase + 55497 + 1; // past the end
    Frames(4, false);
    EXPECT_EQ(Count("SeekL"), 2);
    Frames(12);
    EXPECT_EQ(Count("SeekL"), 2) << "one seek per pass";
    EXPECT_EQ(Xa().play_status, XA_PLAYING);
    EXPECT_EQ(Sent()[Sent().size() - 1], "GetlocP");
    EXPECT_LT(cd_music_position(), kBase + 20);
    g_drive.head = kBase + 60000; // and again
    Frames(15);
    EXPECT_EQ(Count("SeekL"), 3);

    kvfakecd::Reset();
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12, 0));
    g_drive.head = kBase + 55497 + 1;
    Frames(3, false);
    EXPECT_EQ(Xa().driver_state, XA_STOP);
    Frames(10);
    EXPECT_EQ(Xa().play_status, XA_STOPPED);
    EXPECT_EQ(Count("SeekL"), 1);
    EXPECT_EQ(cd_music_position(), -1);
}

TEST_F(XaMusic, APositionThatStaysPutStopsTheTrack) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
    Frames(100); // moving: plays on
    EXPECT_EQ(Xa().play_status, XA_PLAYING);
    Frames(30, false);
    EXPECT_EQ(Xa().play_status, XA_PLAYING);
    Frames(1, false);
    EXPECT_EQ(Xa().driver_state, XA_STOP);
    EXPECT_EQ(cd_music_current_level(), 0);
    Frames(10, false);
    EXPECT_EQ(Xa().play_status, XA_STOPPED);
}

// ---- pause, levels and fades -------------------------------------------------------------------------------------

TEST_F(XaMusic, PausingDuringTheSeekResumesFromItsTarget) {
    cd_music_select(0, 13);
    cd_music_play(1);
    Frames(1);
    ASSERT_EQ(Xa().play_status, XA_SEEKING);
    cd_music_pause_toggle();
    EXPECT_EQ(Xa().pause_position, kBase + 2);
    Frames(10);
    EXPECT_EQ(Xa().play_status, XA_PAUSED);
    EXPECT_EQ(Xa().driver_state, XA_IDLE);
    EXPECT_EQ(Count("Pause"), 1);
    cd_music_pause_toggle();
    for (int i = 0; i < 20 && Xa().play_status != XA_PLAYING; ++i) Frames(1);
    EXPECT_EQ(Xa().play_status, XA_PLAYING);
    EXPECT_EQ(Xa().repeat, 1);
    const std::vector<std::string> sent = Sent();
    std::vector<std::string> seeks;
    for (const std::string &s : sent)
        if (s.rfind("SeekL", 0) == 0) seeks.push_back(s);
    EXPECT_EQ(seeks, (std::vector<std::string>{"SeekL 1002", "SeekL 1002"}));
}

TEST_F(XaMusic, PauseKeepsThePlayingPositionAndTheLevel) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
    cd_music_fade(90, 1);
    Frames(5);
    cd_music_pause_toggle();
    Frames(1, false);
    const int32_t at = Xa().position;
    EXPECT_EQ(Xa().pause_position, at);
    EXPECT_EQ(cd_music_current_level(), 0);
    EXPECT_EQ(Volumes().back(), "cd volume 0 0");
    Frames(5, false);
    // Selecting while paused restores the saved level.
    cd_music_select(0, 14);
    EXPECT_EQ(cd_music_current_level(), 90);
}

TEST_F(XaMusic, CdInputVolumeIsTheLevelTimesTheOption) {
    const struct {
        int level, option;
        const char *volume;
    } cases[] = {{127, 16, "cd volume 127 127"}, {127, 8, "cd volume 63 63"}, {300, 8, "cd volume 22 22"},
                 {256, 16, "cd volume 0 0"},     {90, 0, "cd volume 0 0"},    {64, 40, "cd volume 64 64"}};
    for (const auto &c : cases) {
        g_calls.clear();
        game_options.music_volume = (uint8_t)c.option;
        cd_music_level(c.level);
        EXPECT_EQ(Volumes(), std::vector<std::string>{c.volume}) << c.level << " x " << c.option;
    }
    // cd_music_set_level only acts on a change.
    game_options.music_volume = 16;
    cd_music_set_level(50);
    g_calls.clear();
    cd_music_set_level(50);
    EXPECT_TRUE(Volumes().empty());
}

TEST_F(XaMusic, AFadeToZeroLowersTheLevelThenStops) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
    cd_music_fade(0, 60);
    std::vector<int> levels;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        levels.push_back(cd_music_current_level());
        ASSERT_EQ(Xa().driver_state, XA_IDLE) << "frame " << i + 1;
    }
    // 127 + step x trunc(-127 x 4096 / 60) / 4096.
    EXPECT_EQ(levels[0], 125);
    EXPECT_EQ(levels[29], 64);
    EXPECT_EQ(levels[59], 1);
    Frames(1);
    EXPECT_EQ(cd_music_current_level(), 0);
    EXPECT_EQ(Xa().driver_state, XA_STOP);
    Frames(10);
    EXPECT_EQ(Xa().play_status, XA_STOPPED);
    // Short fades act at once; level 0 stops.
    ASSERT_NO_FATAL_FAILURE(PlayTrack(12));
    cd_music_fade(40, 1);
    EXPECT_EQ(cd_music_current_level(), 40);
    EXPECT_EQ(Xa().driver_state, XA_IDLE);
    cd_music_fade(0, 0);
    EXPECT_EQ(Xa().driver_state, XA_STOP);
}

// ---- beat flags --------------------------------------------------------------------------------------------------

// A data sector whose beat word for channel `channel` is value.
std::vector<uint8_t> BeatSector(int channel, int32_t value) {
    std::vector<uint8_t> s(128, 0);
    for (int k = 0; k < 4; ++k) s[(size_t)(8 * channel + k)] = (uint8_t)((uint32_t)value >> (8 * k));
    return s;
}

TEST_F(XaMusic, BeatFlagsFollowTheSectorsBeatWords) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(11)); // rate 14,400, phase 1, channel 0
    // count = (word + 10) x 14,400 / 600,000.
    const struct {
        int32_t word;
        int count, beat, second, third;
    } steps[] = {
        {0, 0, 0, 0, 0},   {32, 1, 1, 1, 0},  {32, 1, 0, 0, 0},  {74, 2, 1, 0, 0},  {115, 3, 1, 1, 1},
        {199, 5, 0, 0, 0}, {209, 5, 0, 0, 0}, {240, 6, 1, 0, 0}, {282, 7, 1, 1, 1}, {-10, 0, 0, 0, 0},
    };
    for (const auto &s : steps) {
        kvfakecd::FireReady(BeatSector(0, s.word));
        Frames(1);
        const MusicBeat &b = Xa().beat;
        EXPECT_EQ(b.count, s.count) << s.word;
        EXPECT_EQ(b.beat, s.beat) << s.word;
        EXPECT_EQ(b.second, s.second) << s.word;
        EXPECT_EQ(b.third, s.third) << s.word;
    }
    // Only data-ready interrupts are kept; any word is safe.
    kvfakecd::FireReady(BeatSector(0, 32), CdlDataEnd);
    Frames(1);
    EXPECT_EQ(Xa().beat.count, 0);
    for (int32_t word : {INT32_MAX, INT32_MIN, -11, 0x7FFFFFF0}) {
        kvfakecd::FireReady(BeatSector(0, word));
        Frames(1);
        EXPECT_GE(Xa().beat.count, 0) << word;
    }
}

TEST_F(XaMusic, BeatWordsAreReadAtTheTracksChannel) {
    ASSERT_NO_FATAL_FAILURE(PlayTrack(16)); // channel 5, rate 15,300, phase 0
    std::vector<uint8_t> sector = BeatSector(5, 30); // (30 + 10) x 15,300 / 600,000 = 1
    sector[0] = 0xFF;                                // channel 0's word is not read
    kvfakecd::FireReady(sector);
    Frames(1);
    EXPECT_EQ(Xa().beat.count, 1);
    EXPECT_EQ(Xa().beat.beat, 1);
    EXPECT_EQ(Xa().beat.second, 0);
}

// ---- music choice ------------------------------------------------------------------------------------------------

// The track that the last selection chose, from its start and channel.
int SelectedTrack() {
    for (int t = 0; t < XA_TRACKS; ++t) {
        const XaTrackEntry &e = xa_track_tables[0][t];
        if (kBase + (int32_t)(e.where & 0x0FFFFFFF) == Xa().track_start && (int32_t)(e.where >> 28) == Xa().channel)
            return t;
    }
    return -1;
}

int RandomAfterSeed(uint32_t seed, int first, int count) {
    psx_srand(seed);
    return first + psx_rand() % count;
}

TEST_F(XaMusic, DemoMusicFromTheChoice) {
    struct Case {
        int mode, choice, complete;
        int track; // -1: random 11 + rand() mod 14
        int count;
    };
    const Case cases[] = {
        {0, 1, 0, 23, 15},  {0, 3, 0, 11, 15},  {2, 14, 0, 24, 15}, {6, 15, 1, 25, 16},
        {0, 15, 0, 25, 15}, {0, 16, 1, -1, 16}, {0, 16, 0, -1, 15}, {0, -3, 0, -1, 15},
        {0, 0, 0, -1, 15},  {0, 200, 1, -1, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Format("mode %d choice %d", c.mode, c.choice));
        GameModeType = (uint16_t)c.mode;
        all_complete_flag = c.complete;
        SoundRecord.track_number = c.choice;
        frame_count = 4321;
        cd_music_select(0, 0); // the seed
        select_demo_music();
        EXPECT_EQ(SoundRecord.track_count, c.count);
        EXPECT_EQ(SelectedTrack(), c.track >= 0 ? c.track : RandomAfterSeed(4321, 11, 14));
    }
}

TEST_F(XaMusic, DemoMusicOfTheGrandPrix) {
    uint8_t *selection = (uint8_t *)&SelectionState;
    struct Case {
        int index, value, course, track;
    };
    const Case cases[] = {
        {0, 3, 4, 7},      // entry data above 2: the course's track
        {5, 9, 0, 3},      // byte 8 + 5
        {35, 3, 7, 10},    // byte 43, the last
        {0, 2, 4, -1},     // not above 2: the choice
        {36, 3, 4, -1},    // byte 44 is outside the record: not read
        {250, 3, 4, -1},   // from a card: far outside
        {0, 3, 8, -1},     // course outside 0..7
        {0, 3, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Format("index %d value %d course %d", c.index, c.value, c.course));
        memset(selection, 0, sizeof SelectionState);
        selection[23] = (uint8_t)c.index;
        if (8 + c.index < (int)sizeof SelectionState) selection[8 + c.index] = (uint8_t)c.value;
        GameModeType = 1;
        CourseIndex = (int16_t)c.course;
        SoundRecord.track_number = 2; // choice 2: track 14
        frame_count = 99;
        cd_music_select(0, 0);
        select_demo_music();
        EXPECT_EQ(SoundRecord.track_count, 15);
        EXPECT_EQ(SelectedTrack(), c.track >= 0 ? c.track : 14);
    }
}

TEST_F(XaMusic, ReplayMusic) {
    struct Case {
        int mode, course, team, track;
    };
    const Case cases[] = {
        {1, 7, 0, 32}, {1, 7, 3, 35}, {1, 7, 7, 39}, {1, 7, 8, -1}, {1, 7, 65535, -1}, {1, 6, 2, -1}, {0, 7, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Format("mode %d course %d team %d", c.mode, c.course, c.team));
        GameModeType = (uint16_t)c.mode;
        CourseIndex = (int16_t)c.course;
        SelectedTeamIndex = (uint16_t)c.team;
        frame_count = 5;
        cd_music_select(0, 0);
        select_replay_music();
        EXPECT_EQ(SelectedTrack(), c.track >= 0 ? c.track : RandomAfterSeed(5, 26, 6));
    }
}

} // namespace
