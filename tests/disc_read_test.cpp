// The disc read machine and the pack file's directory: end to end on
// generated disc images of both releases through the real CD runtime (the
// directory of a 1,000-file pack, whole-file and extent reads, the frames of
// a read), state by state with the CD library's answers scripted through
// the machine's table of calls (busy calls, failed positions and reads, the
// opened shell), the request latch, and the bad input that stops the game
// with a message naming what was wrong.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game_data.h"
#include "game_harness.h"
#include "nubo/cdimage.h"
#include "test_util.h"

namespace {

using kvdata::Bytes;

// The function-local static makes one temporary directory on the first call, and later calls in
// the same process share it. Discs are told apart only by the name given to WriteDisc, so two
// different images need two names.
kvtest::TempDir &Folder() {
    static kvtest::TempDir dir("kv-disc-read");
    return dir;
}

// A generated disc: where its pack starts and the pack's member starts.
struct Disc {
    std::string cue;
    // Sector of the pack on the disc. The starts below count from here, so a member's disc sector
    // is pack_lba + starts[i].
    int32_t pack_lba = 0;
    // In sectors, one entry more than there are members: the last is the end of the last member,
    // so starts[i + 1] - starts[i] is the size of member i.
    std::vector<uint32_t> starts;
    // The bytes as written to the disc, any damage included.
    Bytes pack;
};

// Builds the pack, lets the caller spoil it, puts it into a volume of the given release and writes
// that as a single-track disc.
Disc WriteDisc(int32_t release, const kvdata::Pack &pack, const std::string &name,
               const std::function<void(Bytes &)> &damage = nullptr) {
    Disc d;
    d.pack = kvdata::BuildPack(pack, &d.starts);
    // The starts are already taken here, so they describe the sound layout even when the damage
    // changes the header's words.
    if (damage) damage(d.pack);
    kvdisc::Volume v = kvdata::GameDataVolume(release, d.pack);
    d.pack_lba = v.lba.at("\\Q9.BIN;1");
    d.cue = kvdisc::WriteSingleTrackDisc(Folder().path, name, v);
    return d;
}

// Puts the real CD calls back and makes the request and the latch idle. Because it replaces the
// whole table of calls, any fakes have to be installed after it.
void ResetMachine() {
    cd_calls = cd_sdk_calls;
    // State 0 is idle, and file -1 is the value that a finished read leaves too.
    cd_request = CdRequest{0, -1, {0, 0, 0, 0}, 0, 0, 0, nullptr, 0, 0, {0}, 0};
    request_latch = RequestLatch{};
}

// Position bytes are binary-coded decimal, so printing them in hex gives the decimal digits.
// Sector 510 is 660 frames with the 150 of lead-in, 8 seconds and 60 frames, and prints as
// 00:08:60.
std::string Loc(const CdlLOC &p) {
    char s[16];
    snprintf(s, sizeof s, "%02x:%02x:%02x", p.minute, p.second, p.sector);
    return s;
}

// Turns an expected sector number into the same text, so that a mismatch shows as minutes, seconds
// and frames.
std::string LocOf(int32_t sector) {
    CdlLOC p = {0, 0, 0, 0};
    CdIntToPos(sector, &p);
    return Loc(p);
}

// Runs frames until the machine is idle again; the state after each frame.
std::vector<int32_t> FramesUntilIdle(int limit = 2000) {
    std::vector<int32_t> states;
    // The limit keeps a machine that never finishes from hanging the test, so a caller that needs
    // the read done must still check for state 0. An idle machine gives an empty list.
    for (int i = 0; i < limit && cd_request.state != 0; ++i) {
        kvgame::Frames(1);
        states.push_back(cd_request.state);
    }
    return states;
}

// ---- end to end on generated discs -----------------------------------------------------------------------------

struct ReleaseCase {
    int32_t release;
    const char *name;
};

// Runs each test once per release on the real CD calls, with the machine reset first.
class DiscEndToEnd : public ::testing::TestWithParam<ReleaseCase> {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override { kvgame::UseDisc(""); }
};

// 1,000 members: every seventh one sector long, a few longer, the rest
// empty; the group files that the reads below use carry patterns.
kvdata::Pack ThousandMembers(int32_t release) {
    kvdata::Pack pack;
    pack.members.resize(1000);
    // The sizes run from 100 to 1,094 bytes, so each of these members takes one sector. The
    // members set below are not multiples of 7 and would be empty without those lines.
    for (int i = 0; i < 1000; ++i)
        if (i % 7 == 0) pack.members[(size_t)i] = kvdata::Pattern(100 + (size_t)i, (uint8_t)i);
    kvdata::SetGroupMember(pack, release, 1, 10, kvdata::Pattern(5000, 0x31));      // 3 sectors
    kvdata::SetGroupMember(pack, release, 2, 17, kvdata::Pattern(6 * 2048, 0x47));  // 6 sectors
    // Lies past the 969 entries that the table takes, as do members 973, 980, 987 and 994, so the
    // pack really has data beyond the cut.
    kvdata::SetMember(pack, 999, kvdata::Pattern(2048, 0x99));
    return pack;
}

TEST_P(DiscEndToEnd, TheDirectoryOfAThousandFilesEntersTheFirst969) {
    const ReleaseCase c = GetParam();
    const Disc disc = WriteDisc(c.release, ThousandMembers(c.release), std::string("thousand_") + c.name);
    kvgame::SetRelease(c.release, 0);
    kvgame::UseDisc(disc.cue);
    // Fills the table with rubbish first, so that an entry the start-up fails to write cannot pass
    // for a right one.
    memset(disc_file_table, 0xAB, sizeof disc_file_table);
    kvgame::Start();  // the start-up reads the directory

    // 1,000 starts and the end. With the count in front that makes 1,002 words or 4,008 bytes,
    // which is why the header needs two sectors.
    ASSERT_EQ(disc.starts.size(), 1001u);
    EXPECT_EQ(disc_file_count, 969);
    for (int i = 0; i < 969; ++i) {
        // Asserts rather than expects, so one shifted table stops at its first wrong entry instead
        // of reporting hundreds.
        ASSERT_EQ(Loc(disc_file_table[i].position), LocOf(disc.pack_lba + (int32_t)disc.starts[(size_t)i])) << i;
        ASSERT_EQ(disc_file_table[i].sectors, (int32_t)(disc.starts[(size_t)i + 1] - disc.starts[(size_t)i])) << i;
        ASSERT_EQ(disc_file_bad[i], 0) << i;
    }
    // Spot values: the header takes two sectors; file 0 is one sector, file 1 empty.
    EXPECT_EQ(disc.starts[0], 2u);
    EXPECT_EQ(disc_file_table[0].sectors, 1);
    EXPECT_EQ(disc_file_table[1].sectors, 0);
    // 5,000 bytes round up to three sectors; the table knows sizes in whole sectors only.
    EXPECT_EQ(disc_file_table[get_pack_file_no(1, 10)].sectors, 3);
    EXPECT_EQ(disc_file_table[get_pack_file_no(2, 17)].sectors, 6);
}

TEST_P(DiscEndToEnd, WholeFileAndExtentReadsDeliverTheFilesBytes) {
    const ReleaseCase c = GetParam();
    const kvdata::Pack pack = ThousandMembers(c.release);
    const Disc disc = WriteDisc(c.release, pack, std::string("reads_") + c.name);
    kvgame::SetRelease(c.release, 0);
    kvgame::UseDisc(disc.cue);
    kvgame::Start();

    // A whole file: its three sectors, the pattern and the zeros that pad it.
    const int32_t whole = get_pack_file_no(1, 10);
    EXPECT_EQ(whole, 668);
    uint8_t *at = work_base + 4096;
    // One sector more than the file has, so the byte just past the read can be checked afterwards.
    memset(at, 0xEE, 4 * 2048);
    ASSERT_EQ(cd_read_file(whole, at), 1);
    EXPECT_EQ(cd_read_bytes(), 0);  // the frame the read starts
    std::vector<int32_t> states = FramesUntilIdle();
    ASSERT_EQ(cd_request.state, 0);
    EXPECT_EQ(states.back(), 0);
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
    // The 5,000 pattern bytes are followed by 1,144 zeros up to 6,144, since the read delivers
    // whole sectors.
    Bytes want = kvdata::Pattern(5000, 0x31);
    want.resize(3 * 2048, 0);
    EXPECT_EQ(memcmp(at, want.data(), want.size()), 0);
    EXPECT_EQ(at[3 * 2048], 0xEE) << "nothing lands past the file";

    // Sectors 2 to 4 of a six-sector file.
    const int32_t sounds = get_pack_file_no(2, 17);
    // The same group and number lead to different pack files in the two releases, so the number
    // has to come from get_pack_file_no.
    EXPECT_EQ(sounds, c.release == kvdata::JAPAN ? 781 : 746);
    memset(at, 0xEE, 4 * 2048);
    ASSERT_EQ(cd_read_extent(sounds, 2, 3, at), 1);
    // The position is worked out when the request is made: start of the pack, start of the file
    // within it, then the two sectors of offset.
    EXPECT_EQ(Loc(cd_request.position), LocOf(disc.pack_lba + (int32_t)disc.starts[(size_t)sounds] + 2));
    FramesUntilIdle();
    ASSERT_EQ(cd_request.state, 0);
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
    const Bytes file = kvdata::Pattern(6 * 2048, 0x47);
    // Offset 2 skips 4,096 bytes, so the read should hold bytes 4,096 to 10,239 of the file.
    EXPECT_EQ(memcmp(at, file.data() + 2 * 2048, 3 * 2048), 0);
    EXPECT_EQ(at[3 * 2048], 0xEE);
}

TEST_P(DiscEndToEnd, TheByteCountIsZeroUntilTheFrameAfterTheReadIsDone) {
    const ReleaseCase c = GetParam();
    kvgame::SetRelease(c.release, 1);
    kvgame::Start();  // the release's default data: every file empty but these
    const Disc disc = WriteDisc(c.release, ThousandMembers(c.release), std::string("frames_") + c.name);
    kvgame::UseDisc(disc.cue);
    // The start-up read the directory of the default disc. After the change of disc the table has
    // to be loaded again, or the file numbers would lead to the old places.
    load_pack_file();

    const int32_t file = get_pack_file_no(2, 17);
    ASSERT_EQ(cd_read_file(file, work_base), 1);
    // The request only sets the machine up. The CD work starts with the frames that follow.
    EXPECT_EQ(cd_request.state, 6);
    EXPECT_EQ(cd_read_bytes(), 0);
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 2000 && cd_request.state != 0; ++frame) {
        // Taken before the frame, so the list holds the states that ran and not the ones they led
        // to. Repeats are folded because the wait in state 9 can last many frames.
        const int32_t before = cd_request.state;
        kvgame::Frames(1);
        if (seen.empty() || seen.back() != before) seen.push_back(before);
        // The frame that ran state 10 is the first to see the size.
        if (cd_request.state != 0) {
            EXPECT_EQ(cd_read_bytes(), 0) << "frame " << frame;
        }
    }
    ASSERT_EQ(cd_request.state, 0);
    // The order of a read without errors: set the position, wait for it, start the read, wait for
    // the data, finish.
    EXPECT_EQ(seen, (std::vector<int32_t>{6, 7, 8, 9, 10}));
    EXPECT_EQ(cd_read_bytes(), 6 * 2048);
    EXPECT_EQ(cd_read_bytes() % 2048, 0);
    EXPECT_EQ(cd_request.file, -1);
    kvgame::Frames(3);
    EXPECT_EQ(cd_read_bytes(), 6 * 2048) << "kept until the next read starts";
}

// The release's name becomes the end of each test's name, where gtest takes only letters, digits
// and underscores. It is also part of the disc names above.
INSTANTIATE_TEST_SUITE_P(Releases, DiscEndToEnd,
                         ::testing::Values(ReleaseCase{kvdata::EUROPE, "European"},
                                           ReleaseCase{kvdata::JAPAN, "Japanese"}),
                         [](const ::testing::TestParamInfo<ReleaseCase> &i) { return std::string(i.param.name); });

// ---- the states with the CD library's answers scripted ----------------------------------------------------------

struct Script {
    // The fakes take one answer from the front of a queue per call and fall back to the default
    // when it is empty. A script therefore lists answers only up to the last one that matters, and
    // the rest of the run succeeds.
    std::deque<int32_t> sync;        // CdSync(1) answers; Complete when empty
    std::deque<int32_t> started;     // CdRead answers; 1 when empty
    std::deque<int32_t> read_sync;   // CdReadSync(1) answers; 0 when empty
    std::deque<uint8_t> status;      // the status byte of each CdControlB; 0x02 when empty
    // When set, it is copied by each read that starts, a file's read included, and is cut to the
    // sectors asked for.
    Bytes header;                    // what a read of the pack's header delivers
    // The calls in order, as text. CdSync leaves no entry, so the expected lists below don't show
    // its polls.
    std::vector<std::string> calls;
};
// Defined ahead of the function Script() below: once that is declared, the plain name means the
// function and hides the struct.
Script g_cd;

// An answer of 0 means that nothing is reported yet. CdlComplete lets the machine go on and
// CdlDiskError sends it back.
int32_t FakeSync(int32_t, uint8_t *) {
    if (g_cd.sync.empty()) return CdlComplete;
    const int32_t v = g_cd.sync.front();
    g_cd.sync.pop_front();
    return v;
}
int32_t FakeControl(uint8_t com, const uint8_t *param, uint8_t *) {
    std::string line = std::string("CdControl(") + CdComstr(com);
    // Only CdlSetloc has its parameter read as a position; for other commands the pointer is left
    // alone.
    if (com == CdlSetloc) line += " " + Loc(*(const CdlLOC *)param);
    g_cd.calls.push_back(line + ")");
    return 1;
}
int32_t FakeControlF(uint8_t com, const uint8_t *param) {
    std::string line = std::string("CdControlF(") + CdComstr(com);
    if (com == CdlSetloc) line += " " + Loc(*(const CdlLOC *)param);
    // The mode byte is logged because it carries the speed: 128 is the double-speed bit.
    if (com == CdlSetmode) line += " " + std::to_string(param[0]);
    g_cd.calls.push_back(line + ")");
    return 1;
}
int32_t FakeControlB(uint8_t com, const uint8_t *, uint8_t *result) {
    g_cd.calls.push_back(std::string("CdControlB(") + CdComstr(com) + ")");
    // 0x02 is a turning motor with the shell closed. A script that wants the shell open gives
    // 0x12, which adds the 0x10 bit.
    uint8_t status = 0x02;
    if (!g_cd.status.empty()) {
        status = g_cd.status.front();
        g_cd.status.pop_front();
    }
    if (result) result[0] = status;
    return 1;
}
int32_t FakeRead(int32_t sectors, uint32_t *buffer, int32_t mode) {
    g_cd.calls.push_back("CdRead(" + std::to_string(sectors) + ", " + std::to_string(mode) + ")");
    int32_t v = 1;
    if (!g_cd.started.empty()) {
        v = g_cd.started.front();
        g_cd.started.pop_front();
    }
    // A refused read leaves the buffer as it was, and the copy never runs past the scripted bytes
    // or the sectors asked for.
    if (v && !g_cd.header.empty())
        memcpy(buffer, g_cd.header.data(), std::min<size_t>(g_cd.header.size(), (size_t)sectors * 2048));
    return v;
}
// Positive answers are sectors still to come, 0 is done and -1 is a failed read.
int32_t FakeReadSync(int32_t, uint8_t *) {
    g_cd.calls.push_back("CdReadSync");
    if (g_cd.read_sync.empty()) return 0;
    const int32_t v = g_cd.read_sync.front();
    g_cd.read_sync.pop_front();
    return v;
}
// Finds the pack whatever the path, at sector 1000 and 40 sectors long. The header tests below
// measure their entries against these two numbers.
CdlFILE *FakeSearchFile(CdlFILE *file, const char *path) {
    g_cd.calls.push_back(std::string("CdSearchFile(") + path + ")");
    static CdlFILE pack;
    CdIntToPos(1000, &pack.pos);
    pack.size = 40 * 2048;
    strcpy(pack.name, "Q9.BIN;1");
    if (file) *file = pack;
    return &pack;
}

// Empties the answers and the log and puts the fakes into the table of calls. Answers must be
// queued after this call, or they are lost.
void Script() {
    g_cd = {};
    cd_calls.CdSync = FakeSync;
    cd_calls.CdControl = FakeControl;
    cd_calls.CdControlF = FakeControlF;
    cd_calls.CdControlB = FakeControlB;
    cd_calls.CdRead = FakeRead;
    cd_calls.CdReadSync = FakeReadSync;
    cd_calls.CdSearchFile = FakeSearchFile;
}

// A table of six files at sector 500 on: file 5 is three sectors at 510.
void SmallTable() {
    // Writes the table directly instead of going through load_pack_file, so the tests of single
    // states need neither a disc nor a header.
    memset(disc_file_table, 0, sizeof disc_file_table);
    memset(disc_file_bad, 0, sizeof disc_file_bad);
    for (int i = 0; i < 6; ++i) {
        // Files start two sectors apart, at 500, 502 and so on to 510.
        CdIntToPos(500 + 2 * i, &disc_file_table[i].position);
        disc_file_table[i].sectors = 2;
    }
    disc_file_table[5].sectors = 3;
    disc_file_count = 6;
}

class ScriptedMachine : public ::testing::Test {
protected:
    void SetUp() override {
        kvgame::SetRelease(0, 0);
        // This order matters: ResetMachine puts the real calls back and would undo the fakes if it
        // came after Script.
        ResetMachine();
        Script();
        SmallTable();
    }
    // The table of calls is global, so the fakes have to go before a later test uses the real CD
    // runtime.
    void TearDown() override { ResetMachine(); }
    // Steps the machine once; the state after it.
    int32_t Step() {
        // Calls the pump itself instead of running a frame, so each scripted answer can be matched
        // to one step.
        cd_read_update();
        return cd_request.state;
    }
    std::vector<int32_t> Steps(int n) {
        std::vector<int32_t> s;
        for (int i = 0; i < n; ++i) s.push_back(Step());
        return s;
    }
};

TEST_F(ScriptedMachine, AReadSetsThePositionReadsAndReportsItsSize) {
    // Checks the whole request before any step: the position phase is next, and file, size and
    // buffer are already filled in.
    ASSERT_EQ(cd_read_file(5, work_base), 1);
    EXPECT_EQ(cd_request.state, 6);
    EXPECT_EQ(cd_request.file, 5);
    EXPECT_EQ(cd_request.sector_count, 3);
    EXPECT_EQ(cd_request.sector_offset, 0);
    EXPECT_EQ(cd_request.buffer, work_base);
    // Nothing reported yet: the pump waits; then one command a step.
    g_cd.sync = {0, CdlComplete, CdlComplete, CdlComplete, 0, CdlComplete, CdlComplete, CdlComplete};
    // Each step takes one CdSync answer. The first 0 holds state 6 and the second holds state 9
    // without a CdReadSync. The next two steps then ask CdReadSync, which gives 2 for still
    // reading and 0 for done, so the log has it twice.
    g_cd.read_sync = {2, 0};
    EXPECT_EQ(Steps(8), (std::vector<int32_t>{6, 7, 8, 9, 9, 9, 10, 0}));
    EXPECT_EQ(g_cd.calls, (std::vector<std::string>{"CdControlF(CdlSetloc 00:08:60)", "CdRead(3, 128)", "CdReadSync",
                                                    "CdReadSync"}));
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
    EXPECT_EQ(cd_request.file, -1);
    // Idle: the pump asks nothing more.
    g_cd.calls.clear();
    Steps(3);
    EXPECT_TRUE(g_cd.calls.empty());
}

TEST_F(ScriptedMachine, AnExtentStartsOffsetSectorsIntoTheFile) {
    ASSERT_EQ(cd_read_extent(5, 2, 1, work_base), 1);
    // File 5 starts at sector 510, and two sectors in is 512.
    EXPECT_EQ(Loc(cd_request.position), LocOf(512));
    EXPECT_EQ(cd_request.sector_offset, 2);
    EXPECT_EQ(cd_request.sector_count, 1);
    // Five steps are a whole read when nothing waits or fails: 6, 7, 8, 9, 10, then idle.
    Steps(5);
    EXPECT_EQ(cd_read_bytes(), 2048);
}

TEST_F(ScriptedMachine, ACallWhileBusyReturnsZeroAndChangesNothing) {
    ASSERT_EQ(cd_read_file(5, work_base), 1);
    Steps(2);  // in state 8
    // A copy of the whole request, so a refused call that touched even one field would show in the
    // comparison below.
    const CdRequest before = cd_request;
    EXPECT_EQ(cd_read_file(1, work_base + 8192), 0);
    EXPECT_EQ(cd_read_extent(2, 1, 1, work_base + 8192), 0);
    EXPECT_EQ(cd_read_file_sized(3, work_base, 65536), 0);
    // On an idle machine a file number past the table ends the game; here the busy check comes
    // first and the call just returns 0.
    EXPECT_EQ(memcmp(&before, &cd_request, sizeof before), 0);
    // A busy call is not checked either: the loader asks again when the machine is free.
    EXPECT_EQ(cd_read_file(5000, work_base), 0);
}

// Three ways for an attempt to fail, each at a different state. All go through state 11 and back
// to 6, so the position is set anew before the second read.
TEST_F(ScriptedMachine, FailedAttemptsReadAgainFromTheSetPosition) {
    struct Case {
        const char *name;
        std::function<void()> script;
        std::vector<int32_t> states;  // after each step from state 6
    } cases[] = {
        {"the position is not confirmed",
         [] { g_cd.sync = {CdlComplete, CdlDiskError}; },
         {7, 11, 6, 7, 8, 9, 10, 0}},
        {"CdRead refuses", [] { g_cd.started = {0}; }, {7, 8, 11, 6, 7, 8, 9, 10, 0}},
        {"CdReadSync reports -1", [] { g_cd.read_sync = {3, -1}; }, {7, 8, 9, 9, 11, 6, 7, 8, 9, 10, 0}},
    };
    for (const Case &c : cases) {
        // Each case starts from an idle machine with fresh queues, so nothing left by one case
        // reaches the next.
        ResetMachine();
        Script();
        c.script();
        ASSERT_EQ(cd_read_file(5, work_base), 1) << c.name;
        EXPECT_EQ(Steps((int)c.states.size()), c.states) << c.name;
        EXPECT_EQ(cd_read_bytes(), 3 * 2048) << c.name;
        // A read that succeeds clears the count, so only failures in a row add up.
        EXPECT_EQ(cd_request.failures, 0) << c.name;
    }
}

// Follows one read through a failure with the shell open: 11 sees it, 5 waits for it to close, 1
// and 2 check for a disc, 3 and 4 set the speed and settle, and 6 takes up the read again.
TEST_F(ScriptedMachine, AnOpenShellWaitsReloadsTheDirectoryAndSettlesBeforeReadingAgain) {
    // The disc now in lists two files; its header arrives with the reload.
    kvdata::Pack pack;
    // One header sector, then one sector and three sectors of data: the starts are 1 and 2 and the
    // end is 5. File 1 is therefore expected at 1000 + 2 with three sectors.
    pack.members = {kvdata::Pattern(2048, 1), kvdata::Pattern(3 * 2048, 2)};
    g_cd.header = kvdata::BuildPack(pack);
    // The directory is read two sectors at a time, so the rest of the pack is not needed.
    g_cd.header.resize(2 * 2048);

    ASSERT_EQ(cd_read_file(5, work_base), 1);
    // One failed read is enough to reach state 11, where the drive's status is asked for.
    g_cd.read_sync = {-1};
    EXPECT_EQ(Steps(3), (std::vector<int32_t>{7, 8, 9}));
    g_cd.calls.clear();
    // Four answers for four status calls: one in state 11 and three in state 5, the last of which
    // finds the shell closed.
    g_cd.status = {0x12, 0x12, 0x12, 0x02};  // open when the error is looked at, then closed
    EXPECT_EQ(Steps(4), (std::vector<int32_t>{11, 5, 5, 5}));
    EXPECT_EQ(Step(), 1);            // closed: is a disc in?
    EXPECT_EQ(Step(), 2);            // the track count is asked for
    // Makes the track count fail once, which sends the machine from 2 back to 1 to ask again. That
    // is why CdlGetTN is in the log twice.
    g_cd.sync = {CdlDiskError};      // not yet
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Step(), 3);            // the directory is read again
    EXPECT_EQ(disc_file_count, 2) << "the disc now in has two files";
    EXPECT_EQ(disc_file_table[1].sectors, 3);
    EXPECT_EQ(Loc(disc_file_table[1].position), LocOf(1000 + 2));
    EXPECT_EQ(disc_file_table[5].sectors, 3) << "the rest of the table is left as it was";
    EXPECT_EQ(Step(), 4);            // double speed
    // Two good polls and then an error lead back to 3, which sets the mode a second time. The two
    // good polls don't count towards the new settle.
    g_cd.sync = {CdlComplete, CdlComplete, CdlDiskError};
    EXPECT_EQ(Steps(3), (std::vector<int32_t>{4, 4, 3})) << "an error restarts the settle";
    // The first of the five steps sends the mode. The next three polls stay in 4 and the fourth
    // leaves it.
    EXPECT_EQ(Steps(5), (std::vector<int32_t>{4, 4, 4, 4, 6})) << "four completed polls";
    EXPECT_EQ(g_cd.calls,
              (std::vector<std::string>{"CdReadSync", "CdControlB(CdlNop)", "CdControlB(CdlNop)", "CdControlB(CdlNop)",
                                        "CdControlB(CdlNop)", "CdControlF(CdlGetTN)", "CdControlF(CdlGetTN)",
                                        "CdSearchFile(\\Q9.BIN;1)", "CdControl(CdlSetloc 00:15:25)",
                                        "CdRead(2, 128)", "CdReadSync", "CdControlF(CdlSetmode 128)",
                                        "CdControlF(CdlSetmode 128)"}));
    // The pending request outlives the reload, although the new directory counts only two files.
    EXPECT_EQ(cd_request.file, 5);
    EXPECT_EQ(cd_request.sector_count, 3) << "the same read starts again";
    Steps(5);
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
}

TEST_F(ScriptedMachine, WithNothingPendingTheShellPathEndsIdle) {
    kvdata::Pack pack;
    pack.members = {kvdata::Pattern(2048, 1)};
    // The step from 2 to 3 loads the directory here too, so the fake needs a header to deliver.
    g_cd.header = kvdata::BuildPack(pack);
    cd_request.state = 5;
    cd_request.file = -1;
    // The same path as with a read pending, but file -1 makes the settled machine go to 0 instead
    // of 6.
    EXPECT_EQ(Steps(9), (std::vector<int32_t>{1, 2, 3, 4, 4, 4, 4, 0, 0}));
    EXPECT_EQ(cd_read_bytes(), 0);
}

TEST_F(ScriptedMachine, TheFirstFailureIsLoggedOnceAndTheTenthEndsTheGame) {
    // In this style the child process runs the test from its start up to the death statement, so
    // what stands before it is done there again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        kvtest::LogCapture log;
        ASSERT_EQ(cd_read_file(5, work_base), 1);
        // Nine failures, one short of the limit. Each attempt takes five steps, so 45 steps end at
        // 6, ready for the tenth attempt.
        for (int i = 0; i < 9; ++i) g_cd.read_sync.insert(g_cd.read_sync.end(), {-1});
        for (int i = 0; i < 9 * 5; ++i) Step();  // 6, 7, 8, 9, 11 nine times
        EXPECT_EQ(cd_request.failures, 9);
        EXPECT_EQ(cd_request.state, 6);
        EXPECT_EQ(log.Count("a read of file 5 of \\Q9.BIN;1 at 00:08:60 failed; reading it again"), 1);
    }
    // A success in between starts the count again.
    Steps(5);
    // The tenth attempt finds the queue empty and succeeds, which takes the count from 9 to 0.
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
    EXPECT_EQ(cd_request.failures, 0);
    // The child must leave through a normal exit with code 1. The message is a regular expression,
    // so four backslashes in the source match one in the output. Ten attempts need some 50 steps,
    // well within the 500.
    EXPECT_EXIT(
        {
            cd_read_file(5, work_base);
            g_cd.read_sync.assign(100, -1);
            for (int i = 0; i < 500; ++i) Step();
        },
        ::testing::ExitedWithCode(1),
        "korvane-pc: File 5 of the game's data file \\\\Q9.BIN;1 cannot be read from the disc image: 10 reads in a "
        "row failed.");
}

// ---- the pack's header read and checked ------------------------------------------------------------------------

TEST_F(ScriptedMachine, TheHeaderIsReadAgainUntilAReadSucceeds) {
    kvdata::Pack pack;
    pack.members = {kvdata::Pattern(2048, 1)};
    struct Case {
        const char *name;
        std::function<void()> script;
        std::vector<std::string> calls;
    } cases[] = {
        {"a read that fails after two polls",
         [] { g_cd.read_sync = {3, 1, -1}; },
         {"CdSearchFile(\\Q9.BIN;1)", "CdControl(CdlSetloc 00:15:25)", "CdRead(2, 128)", "CdReadSync", "CdReadSync",
          "CdReadSync", "CdControl(CdlSetloc 00:15:25)", "CdRead(2, 128)", "CdReadSync"}},
        {"a refused read",
         [] { g_cd.started = {0}; },
         {"CdSearchFile(\\Q9.BIN;1)", "CdControl(CdlSetloc 00:15:25)", "CdRead(2, 128)",
          "CdControl(CdlSetloc 00:15:25)", "CdRead(2, 128)", "CdReadSync"}},
    };
    // Unlike a file's read, the header's is polled to its end inside one load_pack_file call, so
    // no steps are needed. The logs show that a retry sets the position again but doesn't search
    // for the file again, and that a refused read is never polled.
    for (const Case &c : cases) {
        Script();
        g_cd.header = kvdata::BuildPack(pack);
        c.script();
        // A new capture for each case, so the count of one message is per case.
        kvtest::LogCapture log;
        load_pack_file();
        EXPECT_EQ(g_cd.calls, c.calls) << c.name;
        EXPECT_EQ(disc_file_count, 1) << c.name;
        EXPECT_EQ(log.Count("the header of the game's data file \\Q9.BIN;1 at 00:15:25 could not be read"), 1)
            << c.name;
    }
}

TEST_F(ScriptedMachine, AHeaderThatCannotBeReadEndsTheGameAfterTenTries) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_cd.read_sync.assign(1000, -1);
            load_pack_file();
        },
        ::testing::ExitedWithCode(1),
        "korvane-pc: The game's data file \\\\Q9.BIN;1 cannot be read from the disc image: 10 reads in a row "
        "failed.");
    // Refused reads count towards the same limit as reads that fail later.
    EXPECT_EXIT(
        {
            g_cd.started.assign(1000, 0);
            load_pack_file();
        },
        ::testing::ExitedWithCode(1), "10 reads in a row failed");
}

// Headers of a 40-sector pack at sector 1000 (see FakeSearchFile).
TEST_F(ScriptedMachine, HeaderEntriesThatGoBackwardsOrPastThePackAreMarkedBad) {
    // File i runs from word i + 1 to word i + 2. In the second case file 1 runs from 5 to 3 and
    // file 3 from 6 to 41, both bad, while files 0 and 2 keep three sectors each. In the first
    // case an empty file and an end exactly at 40 are both sound.
    struct Case {
        const char *name;
        std::vector<uint32_t> words;  // count, starts, end
        int32_t count;                // files entered
        std::vector<int32_t> sectors; // of the first entries; -1 marks a bad entry
        const char *logged;           // the one line about the first bad entry
    } cases[] = {
        {"a sound header", {4, 2, 5, 7, 7, 40}, 4, {3, 2, 0, 33}, nullptr},
        {"a start that goes backwards and an end past the pack",
         {4, 2, 5, 3, 6, 41},
         4,
         {3, -1, 3, -1},
         "file 1 runs from sector 5 to sector 3 of its 40"},
        {"a start past the pack",
         {3, 2, 50, 60, 61},
         3,
         {-1, -1, -1},
         "file 0 runs from sector 2 to sector 50 of its 40"},
        {"a count of 100,000 over a short header", {100000, 2, 3, 4}, 969, {1, 1, -1, 0, 0},
         "file 2 runs from sector 4 to sector 0 of its 40"},
    };
    for (const Case &c : cases) {
        Script();
        // Words that a case doesn't list stay 0. For the count of 100,000 this makes file 2 run
        // from 4 back to 0, which is bad, while the entries after it run from 0 to 0 and are
        // merely empty.
        g_cd.header.assign(4096, 0);
        for (size_t i = 0; i < c.words.size(); ++i) kvdata::Put32(g_cd.header, i * 4, c.words[i]);
        kvtest::LogCapture log;
        load_pack_file();
        EXPECT_EQ(disc_file_count, c.count) << c.name;
        for (size_t i = 0; i < c.sectors.size(); ++i) {
            const bool bad = c.sectors[i] < 0;
            // The cases share one table, so a 0 here also shows that a load clears old marks: file
            // 0 is bad in the third case and good in the fourth.
            EXPECT_EQ(disc_file_bad[i], bad ? 1 : 0) << c.name << ", file " << i;
            // A bad entry is given no sectors, whatever its words say.
            EXPECT_EQ(disc_file_table[i].sectors, bad ? 0 : c.sectors[i]) << c.name << ", file " << i;
            const int32_t start = i + 1 < c.words.size() ? (int32_t)c.words[i + 1] : 0;
            if (!bad) {
                EXPECT_EQ(Loc(disc_file_table[i].position), LocOf(1000 + start)) << c.name << ", file " << i;
            }
        }
        // One line for the whole header, even in the case where three entries are bad.
        EXPECT_EQ(log.Count("is damaged"), c.logged ? 1 : 0) << c.name;
        if (c.logged) {
            EXPECT_EQ(log.Count(c.logged), 1) << c.name;
        }
    }
}

TEST_F(ScriptedMachine, AHeaderOfNoFilesKeepsTheTable) {
    g_cd.header.assign(4096, 0);
    const DiscFileEntry before = disc_file_table[5];
    kvtest::LogCapture log;
    load_pack_file();
    // The six files of SmallTable. A count of 0 changes neither the number of files nor the
    // entries.
    EXPECT_EQ(disc_file_count, 6);
    EXPECT_EQ(memcmp(&before, &disc_file_table[5], sizeof before), 0);
    EXPECT_EQ(log.Count("the game's data file \\Q9.BIN;1 lists no files; the game keeps the table it had"), 1);
}

// ---- the request latch ------------------------------------------------------------------------------------------

TEST(RequestLatch, CarRequestsNameTheirPackage) {
    // The codes follow 18 + 80 * team + 20 * maker + car % 20, and 320 more for the full set.
    // Maker 1, team 2, car 25 gives 18 + 160 + 20 + 5 = 203, and the last car of the full set
    // gives 657.
    struct Case {
        int32_t maker, team, car, full_set, code;
    } cases[] = {
        {0, 0, 0, 0, 18},    {0, 0, 0, 1, 338},  {3, 3, 19, 0, 337}, {3, 3, 19, 1, 657},
        {1, 2, 25, 0, 203},  // the car byte taken modulo 20
        {2, 1, 39, 1, 477},
    };
    for (const Case &c : cases) {
        // A taken request leaves the latch in state 1, which would refuse the next one, so it is
        // freed before each.
        request_latch = RequestLatch{};
        ASSERT_EQ(request_file(c.maker, c.team, c.car, c.full_set, 2), 1);
        EXPECT_EQ(request_latch.file_code, c.code) << c.maker << " " << c.team << " " << c.car;
        EXPECT_EQ(request_latch.state, 1);
        EXPECT_EQ(request_latch.maker, c.maker);
        EXPECT_EQ(request_latch.team, c.team);
        // The latch keeps the car as it was asked for, 25 or 39; only the file code uses the
        // remainder.
        EXPECT_EQ(request_latch.car, c.car);
        EXPECT_EQ(request_latch.full_set, c.full_set);
        EXPECT_EQ(request_latch.slot, 2);
    }
    request_latch = RequestLatch{};
    ASSERT_EQ(request_course(6), 1);
    EXPECT_EQ(request_latch.course, 6);
    EXPECT_EQ(request_latch.state, 1);
    request_latch = RequestLatch{};
    ASSERT_EQ(request_load(), 1);
    EXPECT_EQ(request_latch.state, 1);
}

TEST(RequestLatch, ASecondRequestWaitsUntilTheLatchIsFree) {
    // Both states count as taken, for all three kinds of request.
    for (int32_t state : {1, 2}) {
        request_latch = RequestLatch{};
        request_latch.state = state;
        // Differs from the course asked for below, so a request that wrote its value before
        // refusing would be caught.
        request_latch.course = 3;
        const RequestLatch before = request_latch;
        EXPECT_EQ(request_file(1, 1, 1, 1, 0), 0) << state;
        EXPECT_EQ(request_course(5), 0) << state;
        EXPECT_EQ(request_load(), 0) << state;
        EXPECT_EQ(memcmp(&before, &request_latch, sizeof before), 0) << state;
    }
    // Leaves the latch free for the tests that run after this one.
    request_latch = RequestLatch{};
}

TEST(RequestLatch, ARowWithoutACarPackageEndsTheGameNamingTheRow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The row's own values decide. Maker 4, team 0, car 3 gives 18 + 80 + 3 = 101, which is also
    // the code of maker 0, team 1, car 3, so the code alone could not tell that the row is wrong.
    struct Case {
        int32_t maker, team, car, slot;
        // A regular expression found anywhere in the output, hence the escaped brackets. The space
        // after 17 keeps it from matching a longer number.
        const char *message;
    } cases[] = {
        {0, 4, 0, 1, "The car of selection row 1 \\(team 4, maker 0, car 0\\) has no car package: its file code 338 "
                     "lies outside 18..657."},
        {4, 0, 3, 0, "selection row 0 \\(team 0, maker 4, car 3\\) has no car package: its file code 101"},
        {-1, 2, 0, 3, "selection row 3 \\(team 2, maker -1, car 0\\) has no car package: its file code 158"},
        {0, 0, -1, 2, "selection row 2 \\(team 0, maker 0, car -1\\) has no car package: its file code 17 "},
    };
    for (const Case &c : cases) {
        request_latch = RequestLatch{};
        EXPECT_EXIT(request_file(c.maker, c.team, c.car, 0, c.slot), ::testing::ExitedWithCode(1), c.message);
    }
}



// ---- bad input ----------------------------------------------------------------------------------------------

// Five members of 1 to 5 sectors after a one-sector header: starts 1, 2, 4, 7, 11, end 16.
Disc FiveMembers(const std::string &name, const std::function<void(Bytes &)> &damage = nullptr) {
    kvdata::Pack pack;
    // Each member stops 100 bytes short of its last sector, so its size in sectors and its size in
    // bytes differ: member 2 has 6,044 bytes in three sectors.
    for (int i = 0; i < 5; ++i) pack.members.push_back(kvdata::Pattern((size_t)(i + 1) * 2048 - 100, (uint8_t)i));
    return WriteDisc(kvdata::EUROPE, pack, name, damage);
}

// The release and the disc have to be set before the start, because the start-up reads the
// directory from the disc.
void StartOn(const Disc &disc) {
    kvgame::SetRelease(0, 0);
    kvgame::UseDisc(disc.cue);
    kvgame::Start();
}

// A whole-file read into work memory, with frames until the machine is idle.
void ReadWhole(int32_t file, uint8_t *at = nullptr) {
    ASSERT_EQ(cd_read_file(file, at ? at : work_base), 1);
    // A higher limit than the default, which leaves room for the cases where the read is tried
    // again and again.
    FramesUntilIdle(20000);
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override {
        ResetMachine();
        kvgame::UseDisc("");
    }
};

TEST_F(BadInput, ReadsThatFitTheirBufferExactlyAreTaken) {
    StartOn(FiveMembers("five"));
    EXPECT_EQ(disc_file_count, 5);
    // The spare 16 bytes hold the mark that shows whether the read stopped at the end of the third
    // sector.
    static uint8_t buffer[3 * 2048 + 16];
    memset(buffer, 0xEE, sizeof buffer);
    // A sized read takes a buffer outside work memory and checks against the size given. Three
    // sectors into exactly 6,144 bytes is the largest that fits.
    ASSERT_EQ(cd_read_file_sized(2, buffer, 3 * 2048), 1);
    FramesUntilIdle();
    EXPECT_EQ(cd_read_bytes(), 3 * 2048);
    EXPECT_EQ(memcmp(buffer, kvdata::Pattern(3 * 2048 - 100, 2).data(), 3 * 2048 - 100), 0);
    EXPECT_EQ(buffer[3 * 2048], 0xEE);
    // The last sectors of work memory.
    ReadWhole(4, work_base + WORK_MEMORY_BYTES - 5 * 2048);
    EXPECT_EQ(cd_read_bytes(), 5 * 2048);
}

// Each case runs in its own child process, so a damaged table or a replaced CD call cannot reach
// the next one.
TEST_F(BadInput, EachEndsTheGameWithAMessageNamingWhatWasWrong) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        std::function<void()> run;
        const char *message;
    } cases[] = {
        {"a start that goes backwards",
         [] {
             // Word 0 is the count and word 1 + i the start of file i. File 2 now starts at 8
             // while file 3 still starts at 7, so file 2 runs backwards and file 1 grows to 2..8.
             StartOn(FiveMembers("backwards", [](Bytes &p) { kvdata::SetPackWord(p, 1 + 2, 8); }));
             ReadWhole(1);  // now 2..8, still readable
             ReadWhole(2);
         },
         "korvane-pc: File 2 of the game's data file \\\\Q9.BIN;1 is damaged: the file's header gives it no valid "
         "place."},
        {"an end past the pack file",
         [] {
             // The word after the five starts is the end of the last file. File 4 now runs from 11
             // to 200 in a pack of 16 sectors.
             StartOn(FiveMembers("past", [](Bytes &p) { kvdata::SetPackWord(p, 1 + 5, 200); }));
             ReadWhole(4);
         },
         "File 4 of the game's data file \\\\Q9.BIN;1 is damaged"},
        {"a count of 0",
         [] {
             StartOn(FiveMembers("none", [](Bytes &p) { kvdata::SetPackWord(p, 0, 0); }));
             ReadWhole(0);
         },
         "The game asked for file 0 of its data file \\\\Q9.BIN;1, which holds 0 files: the disc image is damaged "
         "or not this game's."},
        {"a count of 100,000",
         [] {
             // File 4 still has its true start and end, 11 and 16, and reads well. File 5 takes
             // the end word as its start and finds no valid end after it.
             StartOn(FiveMembers("many", [](Bytes &p) { kvdata::SetPackWord(p, 0, 100000); }));
             ReadWhole(4);
             ReadWhole(5);
         },
         "File 5 of the game's data file \\\\Q9.BIN;1 is damaged"},
        {"a file number past the table",
         [] {
             // The same image as in the test above; 969 is the first number that the table has no
             // entry for.
             StartOn(FiveMembers("five"));
             ReadWhole(969);
         },
         "The game asked for file 969 of its data file \\\\Q9.BIN;1, which holds 5 files"},
        {"a file number past the pack's files",
         [] {
             // Within the table but the first number past the pack's count, so the check has to
             // use the count and not the table's size.
             StartOn(FiveMembers("five"));
             ReadWhole(5);
         },
         "The game asked for file 5 of its data file \\\\Q9.BIN;1, which holds 5 files"},
        {"a negative file number",
         [] {
             StartOn(FiveMembers("five"));
             ReadWhole(-1);
         },
         "The game asked for file -1 of its data file"},
        {"an empty file",
         [] {
             kvdata::Pack pack;
             pack.members = {kvdata::Pattern(10, 1), {}, kvdata::Pattern(10, 2)};
             StartOn(WriteDisc(kvdata::EUROPE, pack, "empty"));
             ReadWhole(1);
         },
         "File 1 of the game's data file \\\\Q9.BIN;1 is empty; the game cannot read it."},
        {"no sectors of a file",
         [] {
             StartOn(FiveMembers("five"));
             cd_read_extent(3, 1, 0, work_base);
         },
         "The game asked for 0 sectors of file 3 of its data file"},
        {"a read past the end of work memory",
         [] {
             StartOn(FiveMembers("five"));
             // File 4 is five sectors, 10,240 bytes, and only one sector is left. Work memory is
             // 2,097,152 bytes, so the offset is 2,095,104.
             cd_read_file(4, work_base + WORK_MEMORY_BYTES - 2048);
         },
         "Work memory is full: 10240 bytes of file 4 of \\\\Q9.BIN;1 do not fit in the 2048 bytes left at offset "
         "2095104."},
        {"an extent past the end of work memory",
         [] {
             StartOn(FiveMembers("five"));
             // Two sectors need 4,096 bytes, one more than is left, so this is the smallest
             // overrun there is.
             cd_read_extent(4, 1, 2, work_base + WORK_MEMORY_BYTES - 4095);
         },
         "Work memory is full: 4096 bytes of file 4 of \\\\Q9.BIN;1 do not fit in the 4095 bytes left"},
        {"a read outside work memory",
         [] {
             StartOn(FiveMembers("five"));
             static uint8_t elsewhere[8192];
             // The plain read has no size to check against, so it accepts only addresses within
             // work memory.
             cd_read_file(0, elsewhere);
         },
         "Work memory: 2048 bytes of file 0 of \\\\Q9.BIN;1 were to go at an address outside"},
        {"a read larger than its fixed buffer",
         [] {
             StartOn(FiveMembers("five"));
             static uint8_t buffer[4096];
             // The size is checked in whole sectors: three of them are 6,144 bytes, though the
             // member has only 6,044.
             cd_read_file_sized(2, buffer, sizeof buffer);
         },
         "File 2 of the game's data file \\\\Q9.BIN;1 \\(6144 bytes\\) does not fit its buffer of 4096 bytes."},
        {"a read that keeps failing",
         [] {
             StartOn(FiveMembers("five"));
             // Replaced after the start, so the directory is still read through the real call and
             // only the file's read fails.
             cd_calls.CdReadSync = [](int32_t, uint8_t *) { return -1; };
             ReadWhole(3);
         },
         "File 3 of the game's data file \\\\Q9.BIN;1 cannot be read from the disc image: 10 reads in a row "
         "failed."},
        {"a truncated image",
         [] {
             const Disc disc = FiveMembers("truncated");
             // The track file ends after the two sectors that the directory is read from.
             ASSERT_EQ(truncate((Folder().path + "/truncated.bin").c_str(), (off_t)(disc.pack_lba + 2) * 2352), 0);
             // The start still works, as its two sectors are there. File 3 begins at sector 7 of
             // the pack, past the cut, so each attempt to read it fails.
             StartOn(disc);
             ReadWhole(3);
         },
         "File 3 of the game's data file \\\\Q9.BIN;1 cannot be read from the disc image: 10 reads in a row "
         "failed."},
        {"a disc without the pack file",
         [] {
             kvgame::SetRelease(0, 0);
             kvgame::UseDisc(kvdisc::WriteGameDisc(Folder().path, "TQES_022.91;1", "no_pack"));
             // The game ends in the start-up itself, before a file is asked for.
             kvgame::Start();
         },
         "korvane-pc: The game's data file \\\\Q9.BIN;1 is not on the disc image."},
    };
    for (const Case &c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.name;
}

} // namespace
