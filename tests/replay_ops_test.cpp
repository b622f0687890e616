// Replay operations: file names (local time under a fixed TZ), the replays
// folder from KV7_REPLAY_DIR, the preferences path or the current folder,
// saving the last race (read back by the independent reference script),
// the list of saved replays newest first with its labels and its capacity,
// when a replay may be loaded, and every answer of loading a file, the files
// written by the reference script (tests/replay_reference.py).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/disc_check.h"
#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "frontend/settings_menu.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "replay_fixture.h"
#include "test_util.h"

namespace {

using kvtest::HeapBytes;

using kvreplay::kStamp;

// Runs one of the replay operations with a 256-byte buffer and returns the text it left there. The
// buffer starts as an empty string, so an operation that writes no message compares equal to "".
// The numeric answer is passed on only when the caller gives a place for it.
std::string Message(uint32_t (*op)(char *, size_t), uint32_t *answer = nullptr) {
    char m[256] = "";
    const uint32_t a = op(m, sizeof m);
    if (answer) *answer = a;
    return m;
}

// Two lower-case digits a byte, the high four bits first, so 0x1F becomes "1f". With n == 0
// nothing is read and the result is empty, which is what an empty block needs in the JSON.
std::string Hex(const void *p, size_t n) {
    static const char *d = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<const uint8_t *>(p)[i];
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

using kvreplay::BlocksOf;
using kvreplay::FileBlock;
using kvreplay::Find;
using kvreplay::MakeValidRecord;

// Puts the process-wide replay state, time zone and environment into a known condition before a
// test and carries the helpers that have the Python script write files. The replay code keeps its
// records and flags in globals, so without this a test would depend on the ones run before it in
// the same process.
struct ReplayOpsTest : ::testing::Test {
    kvtest::TempDir dir{"replay_ops"};
    // Taken from KV_PYTHON3 and empty when that is not set. Tests that need the reference script
    // check for this and skip from that point.
    std::string python;

    void SetUp() override {
        // File names and list labels show local time, and the expected strings below are written
        // in UTC. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        unsetenv("KV7_REPLAY_DIR");
        const char *p = getenv("KV_PYTHON3");
        python = p ? p : "";
        // A zeroed recording counts as no finished race: the saving test relies on this for its
        // first "No replay yet" answers.
        memset(&replay_recording, 0, sizeof replay_recording);
        memset(&replay_pending, 0, sizeof replay_pending);
        replay_armed = replay_load_pending = replay_playing = 0;
        // Zero means a PAL run. The loading test counts on it: its good file is accepted and the
        // one marked NTSC is refused.
        video_60hz = 0;
        // Mode 1 with state 4 is the combination in which a replay may be loaded when none is
        // pending or playing, so a test that calls replay_load need not set the two itself.
        job_mode = 1;
        job_state = 4;
    }
    void TearDown() override {
        unsetenv("KV7_REPLAY_DIR");
        // replay_install points this hook at the replay code. It is taken out again so that a
        // later test does not start with it in place.
        job_hook = nullptr;
    }

    // The description of a file for the reference script: the info words of
    // `info`, its save time and title, and the blocks.
    static std::string Describe(const ReplayInfo &info, const std::vector<FileBlock> &blocks) {
        // The JSON is put together by hand and the title goes in unescaped, so it must hold no
        // quote or backslash. A comma is written before an element unless it is the first, which
        // also makes an empty block list come out as a valid [].
        std::string json = "{\"info\": [";
        for (int i = 0; i < REPLAY_INFO_WORDS; ++i) json += (i ? "," : "") + std::to_string(info.words[i]);
        json += "], \"save_time\": " + std::to_string(info.save_time) + ", \"title\": \"" + info.title + "\", \"blocks\": [";
        for (size_t i = 0; i < blocks.size(); ++i)
            json += std::string(i ? "," : "") + "{\"name\": \"" + blocks[i].name + "\", \"data_hex\": \"" +
                    Hex(blocks[i].data.data(), blocks[i].data.size()) + "\"}";
        json += "]}";
        return json;
    }
    // Writes the files with the reference script, all in one run of it:
    // descriptions[i] into paths[i].
    void WriteWithReference(const std::vector<std::string> &descriptions, const std::vector<std::string> &paths) {
        // With -c, Python sets sys.argv[0] to "-c", so argv[1] is the tests folder, put on the
        // module path for the import. After it the arguments alternate: descriptions at 2, 4, 6
        // and outputs at 3, 5, 7, which the two slices with step 2 pair up again.
        std::vector<std::string> args = {"-c",
                                         "import json, sys\n"
                                         "sys.path.insert(0, sys.argv[1])\n"
                                         "import replay_reference\n"
                                         "for d, o in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                         "    replay_reference.write(json.load(open(d)), o)\n",
                                         std::string(KV_SOURCE_DIR) + "/tests"};
        // Both vectors must have the same length, since paths is indexed by the count of
        // descriptions. The JSON is placed beside its output as "<path>.json".
        for (size_t i = 0; i < descriptions.size(); ++i) {
            const std::string d = paths[i] + ".json";
            // A failed ASSERT returns from the enclosing function without a value, which is why
            // this helper returns void.
            ASSERT_TRUE(kvtest::WriteFile(d, descriptions[i]));
            args.push_back(d);
            args.push_back(paths[i]);
        }
        const kvtest::RunResult run = kvtest::Run(python, args, {}, 60000);
        ASSERT_EQ(run.status, 0) << run.err;
    }
};

// ---- names ----

TEST_F(ReplayOpsTest, FileNamesByKindTimeCourseAndCar) {
    ReplayInfo info = {};
    info.words[REPLAY_INFO_MODE_KIND] = 1;
    info.words[REPLAY_INFO_COURSE] = 2;
    info.words[REPLAY_INFO_REVERSE] = 1;
    // The high byte 1 and the low byte 2 appear in the name as "car1-2", unchanged, while the
    // course word 2 appears as "course3", counted from one.
    info.words[REPLAY_INFO_CAR] = 0x0102;
    // Milliseconds: 95432 = 1 * 60000 + 35 * 1000 + 432, written as 1-35-432.
    info.words[REPLAY_INFO_RACE_TIME] = 95432;
    info.save_time = 1700000000;   // 2023-11-14 22:13:20 UTC
    char name[256];
    replay_file_name(&info, name, sizeof name);
    EXPECT_STREQ(name, "GP_course3R_car1-2_1-35-432_20231114-221320.kv7replay");

    // Kinds 2 and 3 share the prefix "VS", and both 5 and the unlisted 9 give the general "Race".
    // A race time of 0xFFFFFFFF stands for no time. 61005 = 60000 + 1000 + 5 shows the padding:
    // two digits for the seconds and three for the milliseconds, 1-01-005.
    const struct {
        uint32_t kind, race_time, reverse;
        const char *name;
    } cases[] = {
        {0, 0xFFFFFFFF, 0, "TA_course3_car1-2_no-time_20231114-221320.kv7replay"},
        {2, 0xFFFFFFFF, 0, "VS_course3_car1-2_no-time_20231114-221320.kv7replay"},
        {3, 0xFFFFFFFF, 0, "VS_course3_car1-2_no-time_20231114-221320.kv7replay"},
        {4, 0xFFFFFFFF, 0, "Link_course3_car1-2_no-time_20231114-221320.kv7replay"},
        {5, 0xFFFFFFFF, 0, "Race_course3_car1-2_no-time_20231114-221320.kv7replay"},
        {6, 61005, 1, "Extra_course3R_car1-2_1-01-005_20231114-221320.kv7replay"},
        {9, 0xFFFFFFFF, 0, "Race_course3_car1-2_no-time_20231114-221320.kv7replay"},
    };
    // Only the kind, time and reverse words change here; course, car and save time stay as set for
    // the first name.
    for (const auto &c : cases) {
        info.words[REPLAY_INFO_MODE_KIND] = c.kind;
        info.words[REPLAY_INFO_RACE_TIME] = c.race_time;
        info.words[REPLAY_INFO_REVERSE] = c.reverse;
        replay_file_name(&info, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
    // A save time beyond the host's calendar: zeros, no overflow.
    info.save_time = UINT64_MAX;
    replay_file_name(&info, name, sizeof name);
    EXPECT_NE(strstr(name, "_00000000-000000.kv7replay"), nullptr) << name;
}

// A race is named as the game names its course: the name of the course's
// emblem and its number, its place in the course order {0, 4, 2, 1, 6, 3,
// 5, 7} (course index 4 is the second, "COAST 2").
TEST_F(ReplayOpsTest, RaceTitlesNameTheCourseAsTheGameDoes) {
    // The number is the place in that order, not the index plus one: index 1 stands fourth, hence
    // "LAKE 4", and index 6 fifth, hence "DUNES 5". Index 8 has a name without a number. Outside 0
    // to 8 the title falls back to the index plus one, so 9 gives 10 and -1 gives 0. INT32_MIN
    // gives -2147483647.
    const struct {
        uint32_t kind;
        int32_t course;
        uint32_t reverse;
        const char *title;
    } cases[] = {
        {1, 4, 0, "Grand Prix, COAST 2"},      {0, 0, 0, "Time Attack, CITY 1"},
        {0, 1, 1, "Time Attack, LAKE 4 reverse"}, {2, 6, 0, "VS Battle, DUNES 5"},
        {6, 7, 0, "Extra Trial, PEAKS 8"},     {5, 8, 0, "Race, FINAL ROAD"},
        {1, 9, 0, "Grand Prix, course 10"},    {1, -1, 1, "Grand Prix, course 0 reverse"},
        {1, INT32_MIN, 0, "Grand Prix, course -2147483647"},
    };
    for (const auto &c : cases) {
        ReplayInfo info = {};
        info.words[REPLAY_INFO_MODE_KIND] = c.kind;
        // The info words are unsigned, so -1 is stored as 0xFFFFFFFF. The expected "course 0"
        // shows that the title code reads the word back as a signed number.
        info.words[REPLAY_INFO_COURSE] = (uint32_t)c.course;
        info.words[REPLAY_INFO_REVERSE] = c.reverse;
        char title[REPLAY_TITLE_SIZE];
        replay_race_title(&info, title, sizeof title);
        EXPECT_STREQ(title, c.title) << c.course;
    }
}

// ---- the folder ----

TEST_F(ReplayOpsTest, TheFolderComesFromTheEnvironmentThePreferencesOrTheCurrentFolder) {
    char out[1024];
    // KV7_REPLAY_DIR: an existing folder, then one missing level.
    setenv("KV7_REPLAY_DIR", dir.path.c_str(), 1);
    // The variable wins over the preferences path, whose folder /x plays no part here.
    EXPECT_EQ(replay_folder("/x/korvane.toml", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir.path);
    // This folder does not exist yet. The call creates it, and the stat below confirms that a real
    // folder was made and not just a path returned. It also serves later as the current folder for
    // the relative case.
    const std::string fresh = dir.file("mine");
    setenv("KV7_REPLAY_DIR", fresh.c_str(), 1);
    EXPECT_EQ(replay_folder(nullptr, out, sizeof out), 1);
    struct stat st;
    EXPECT_TRUE(stat(fresh.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // A missing parent, and a plain file of that name.
    setenv("KV7_REPLAY_DIR", dir.file("no/such").c_str(), 1);
    // Here two levels are missing, "no" and "such". A single missing level is made, as above, but
    // a missing parent is not.
    EXPECT_EQ(replay_folder(nullptr, out, sizeof out), 0);
    ASSERT_TRUE(kvtest::WriteFile(dir.file("plain"), "x"));
    setenv("KV7_REPLAY_DIR", dir.file("plain").c_str(), 1);
    EXPECT_EQ(replay_folder(nullptr, out, sizeof out), 0);
    // Too long for the folder buffer: no folder, nothing cut.
    setenv("KV7_REPLAY_DIR", (dir.path + "/" + std::string(1100, 'a')).c_str(), 1);
    // The 1100 letters alone are more than the 1024 bytes of out. A shortened path would name a
    // different folder, so the answer has to be 0.
    EXPECT_EQ(replay_folder(nullptr, out, sizeof out), 0);
    // Empty: the preferences path's folder, else the current folder.
    setenv("KV7_REPLAY_DIR", "", 1);
    // The file name is taken off the preferences path and "replays" put in its place, and the
    // folder is created on the way.
    EXPECT_EQ(replay_folder((dir.path + "/korvane.toml").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir.path + "/replays");
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A bare file name has no folder part, so the result is relative and lands in the current
    // folder. The test moves into its temporary folder first so that "replays" is created there,
    // and goes back at the end because the current folder belongs to the whole process.
    ASSERT_EQ(chdir(fresh.c_str()), 0);
    EXPECT_EQ(replay_folder("korvane.toml", out, sizeof out), 1);
    EXPECT_STREQ(out, "replays");
    EXPECT_TRUE(stat((fresh + "/replays").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    ASSERT_EQ(chdir(cwd), 0);
}

// Temporary files of saves cut short: those of processes that are gone (and
// the id-less name of earlier versions) are removed when the replays are
// installed; a live process's own, other names and a link stay.
TEST_F(ReplayOpsTest, StaleTemporaryFilesGoAtInstall) {
    // A process that is surely gone: a child that has been waited for.
    const pid_t gone = fork();
    // _exit ends the child without running exit handlers or flushing the output buffers copied
    // from the parent, which would otherwise print test output twice.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // A child that has ended keeps its process id until it is waited for, so without this the id
    // would still look like that of an existing process.
    waitpid(gone, nullptr, 0);
    const std::string folder = dir.file("replays");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string base = folder + "/GP_course1_car1-2_1-00-000_20260101-000000.kv7replay";
    // The temporary name is the full replay name, a dot, the process id and ".tmp". The last two
    // rows come close to that form without matching it: "notes" is no replay name, and an id with
    // a leading zero is not how an id is written.
    const struct {
        std::string name;
        bool stays;
    } files[] = {
        {base + "." + std::to_string(gone) + ".tmp", false},
        {base + ".tmp", false},
        {base + "." + std::to_string(getppid()) + ".tmp", true},   // alive
        {base + "." + std::to_string(getpid()) + ".tmp", true},    // this process's own
        {base, true},
        {folder + "/notes." + std::to_string(gone) + ".tmp", true},
        {base + ".0" + std::to_string(gone) + ".tmp", true},
    };
    for (const auto &f : files) ASSERT_TRUE(kvtest::WriteFile(f.name, "x"));
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(kvtest::WriteFile(outside, "keep"));
    const std::string link = base + "2." + std::to_string(gone) + ".tmp";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    // KV7_REPLAY_DIR is unset by SetUp, so the install looks in the "replays" folder beside this
    // preferences path, the one filled above.
    replay_install((dir.path + "/korvane.toml").c_str());
    for (const auto &f : files) EXPECT_EQ(access(f.name.c_str(), F_OK) == 0, f.stays) << f.name;
    struct stat st;
    // lstat examines the link itself and does not follow it, so the outside file is checked
    // separately by its content.
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(kvtest::ReadFile(outside), "keep");
    // A missing folder is not made by the install.
    setenv("KV7_REPLAY_DIR", dir.file("none").c_str(), 1);
    replay_install("");
    EXPECT_NE(access(dir.file("none").c_str(), F_OK), 0);
}

// ---- saving ----

TEST_F(ReplayOpsTest, SavingTheLastRaceWritesAFileTheReferenceReads) {
    uint32_t answer = 9;
    EXPECT_EQ(Message(replay_can_save, &answer), "No replay yet: finish a race and its replay can be saved.");
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Message(replay_save, &answer), "No replay yet: finish a race and its replay can be saved.");
    EXPECT_EQ(answer, 0u);

    setenv("KV7_REPLAY_DIR", dir.file("no/such").c_str(), 1);
    replay_install("");
    MakeValidRecord(replay_recording);
    // replay_can_save says yes although the folder cannot be made: its answer comes from the
    // record, and the trouble with the folder shows only when replay_save tries to write.
    EXPECT_EQ(Message(replay_can_save, &answer), "");
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(Message(replay_save, &answer), "The replays folder cannot be created.");
    EXPECT_EQ(answer, 0u);

    const std::string folder = dir.file("saved");
    setenv("KV7_REPLAY_DIR", folder.c_str(), 1);
    replay_install("");
    EXPECT_EQ(job_hook, &replay_game_hooks);
    const std::string first = Message(replay_save, &answer);
    EXPECT_EQ(answer, 1u);
    // The end of the name is the moment of saving, which the test cannot know in advance. rfind
    // with position 0 compares the start of the text alone.
    ASSERT_EQ(first.rfind("Saved GP_course3R_car1-2_1-35-432_", 0), 0u) << first;
    // Skips "Saved ", six characters, leaving the bare file name that the later messages must
    // repeat.
    const std::string name = first.substr(6);
    // Course index 2 gives a 3 both ways: 2 + 1 in the file name, and third place in the course
    // order in the title.
    EXPECT_STREQ(replay_recording.info.title, "Grand Prix, HILLS 3 reverse");
    // The same race saved again, in the same second or later, stays in its
    // one file, and the page says where.
    sleep(1);
    // The second that has passed matters: names carry the time to the second, so a save that wrote
    // a new file would now get a different name and be counted by the listing below.
    EXPECT_EQ(Message(replay_save, &answer), "Already saved as " + name);
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(Message(replay_can_save, &answer), "This race's replay is saved as " + name + ".");
    EXPECT_EQ(answer, 1u);
    ReplayListEntry rows[4];
    // There is room for four rows although one is expected, so a second file would show up in the
    // count.
    EXPECT_EQ(replay_list_folder(folder.c_str(), kStamp, rows, 4), 1) << "one file of the race";
    // Gone from the folder, it is saved anew; the next race starts unsaved.
    ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0);
    // The record has not changed since it was saved, yet the message is empty again. The "saved
    // as" answer therefore holds only while the file is still in the folder.
    EXPECT_EQ(Message(replay_can_save, &answer), "");
    const std::string again = Message(replay_save, &answer);
    EXPECT_EQ(again.rfind("Saved GP_course3R_car1-2_1-35-432_", 0), 0u) << again;
    EXPECT_NE(again, first) << "a second later";
    // Refilling the record stands for the next race: it replaces the record that knew its file, so
    // the answer returns to a plain yes.
    MakeValidRecord(replay_recording);
    EXPECT_EQ(Message(replay_can_save, &answer), "");
    EXPECT_EQ(answer, 1u);
    // The race was saved twice, but the first file was deleted, so one remains. This listing also
    // fills rows[0].path for the reference reader below.
    EXPECT_EQ(replay_list_folder(folder.c_str(), kStamp, rows, 4), 1);
    // Skipping this late keeps the checks above in force on a machine without Python; only the
    // comparison with the independent reader is left out.
    if (python.empty()) GTEST_SKIP() << "no python3 for the reference reader";
    const kvtest::RunResult run =
        kvtest::Run(python, {std::string(KV_SOURCE_DIR) + "/tests/replay_reference.py", "dump", rows[0].path}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string order;
    // Collects "name size," from the block lines of the dump. "\nblock " is 7 characters, so the
    // name starts at at + 7; the inner find stops at the space after the name and the outer one at
    // the space after the size. A line "block rand 4 ..." yields "rand 4,". The ++at steps past
    // the match so that the next search does not find it again.
    for (size_t at = 0; (at = run.out.find("\nblock ", at)) != std::string::npos; ++at) {
        const size_t end = run.out.find(' ', run.out.find(' ', at + 7) + 1);
        order += run.out.substr(at + 7, end - at - 7) + ",";
    }
    // Compares names, sizes and order in one string, so a block added, moved or resized in the
    // saved format fails here.
    EXPECT_EQ(order,
              "ReplayStorage 24872,SavedRaceState 4,ReplayLength 4,SnapshotOffsets 32,SnapshotLinks 32,rand 4,"
              "RaceContext 292,TrackObjectStates 88,Vram 8,CarSlotBuffers 0,GameModeType 2,CourseIndex 2,"
              "ReverseCourse 2,NumLaps 4,NumCars 2,SelectionRows 32,PlayerCourseChoices 16,SelectionState 44,"
              "SelectedTeamIndex 2,SelectedMakerIndex 2,SelectedCourseChoice 2,CustomEmblemBuffers 4224,"
              "LinkEntryState 4,LinkPlayerCount 2,ScreenFrame 4,ModeFrame 4,TotalRaceTime 4,RaceTimeRemaining 4,"
              "RaceVoiceFlags 4,CarCollisionGraceTimers 4,PlayerDisplayRpm 4,PlayerThrottleLoad 4,"
              "ObjSimLastActiveFrame 120,TrackObjVisibleFrame 128,ParticleSystem 812,KvScratchpad 1024,");
    EXPECT_NE(run.out.find("walk ok"), std::string::npos);
    EXPECT_NE(run.out.find("stamp c50199e8 same"), std::string::npos);
}

// ---- the list ----

void WriteHeaderOnly(const std::string &path, uint64_t save_time, uint32_t race_time) {
    // The remaining words stay zero, the title empty, and no blocks follow. That is enough for the
    // list, which takes its label from the race time and the save time.
    ReplayInfo info = {};
    // The same stamp is handed to replay_list_folder by the tests that use these files.
    info.words[REPLAY_INFO_STAMP] = kStamp;
    info.words[REPLAY_INFO_RACE_TIME] = race_time;
    info.save_time = save_time;
    char m[128];
    ASSERT_EQ(replay_write_file(path.c_str(), &info, nullptr, 0, m, sizeof m), 1) << m;
}

// Seventy files meet a capacity of 64, so the six oldest, r100 to r105, must drop out whatever
// order the folder is read in.
TEST_F(ReplayOpsTest, TheListKeepsTheNewestNewestFirstWithTheirLabels) {
    // Numbering from 100 keeps the names at three digits, so they sort as text in the same order
    // as by number. i / 2 gives two neighbouring files the same minute, which exercises the tie on
    // equal save times, and i % 3 == 0 leaves out the race time.
    for (int i = 0; i < 70; ++i)
        WriteHeaderOnly(dir.file("r" + std::to_string(100 + i) + ".kv7replay"), 1700000000 + (uint64_t)(i / 2) * 60,
                        i % 3 ? 95432 : 0xFFFFFFFF);
    std::vector<ReplayListEntry> rows(64);
    ASSERT_EQ(replay_list_folder(dir.path.c_str(), kStamp, rows.data(), 64), 64);
    // Newest first; two files share each save time, the greater path first.
    for (int k = 0; k < 64; ++k) {
        // From k = 0, file r169, down to k = 63, file r106.
        const int i = 69 - k;   // r169, r168, ...: times fall every second file, paths fall within a time
        EXPECT_EQ(std::string(rows[(size_t)k].path), dir.file("r" + std::to_string(100 + i) + ".kv7replay")) << k;
        EXPECT_EQ(rows[(size_t)k].readable, 1u);
    }
    // r169 and r168: 1700000000 + 34 min = 2023-11-14 22:47; race time
    // 1:35.432 unless i % 3 == 0. The date without its year, so that the
    // time of day fits the Replays page's value column.
    EXPECT_STREQ(rows[0].label, "11-14 22:47") << "r169 has no race time";
    EXPECT_STREQ(rows[1].label, "1:35.432  11-14 22:47");

    // Unreadable and unlisted names, a pipe and a folder.
    kvtest::TempDir other("replay_list");
    ASSERT_TRUE(kvtest::WriteFile(other.file("x.kv7replay"), "not a replay"));
    // The ending must match in full and stand last: this name is one letter short, and the next
    // goes on with ".tmp". Neither may appear in the list.
    ASSERT_TRUE(kvtest::WriteFile(other.file("a.kv7repla"), "x"));
    ASSERT_TRUE(kvtest::WriteFile(other.file("b.kv7replay.tmp"), "x"));
    ASSERT_TRUE(kvtest::WriteFile(other.file(".kv7replay"), "x"));   // 10 characters: listed
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a listing
    // that opened it in the plain way would hang the test.
    ASSERT_EQ(mkfifo(other.file("pipe.kv7replay").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(other.file("folder.kv7replay").c_str(), 0700), 0);
    WriteHeaderOnly(other.file("good.kv7replay"), 1700000000, 95432);
    // Eight rows for five expected entries, so that a wrongly listed name would be seen and not
    // cut off.
    ReplayListEntry few[8];
    const int32_t n = replay_list_folder(other.path.c_str(), kStamp, few, 8);
    std::vector<std::string> labels;
    for (int32_t i = 0; i < n; ++i) labels.push_back(few[i].label);
    // The readable replay leads. The unreadable ones follow by descending name, and ".kv7replay"
    // ends the list because the dot sorts below the letters.
    EXPECT_EQ(labels, (std::vector<std::string>{"1:35.432  11-14 22:13", "x.kv7replay (unreadable)",
                                                "pipe.kv7replay (unreadable)", "folder.kv7replay (unreadable)",
                                                ".kv7replay (unreadable)"}));
    // No room, a missing folder and an empty folder name give an empty list, not an error value.
    EXPECT_EQ(replay_list_folder(other.path.c_str(), kStamp, few, 0), 0);
    EXPECT_EQ(replay_list_folder(other.file("missing").c_str(), kStamp, few, 8), 0);
    EXPECT_EQ(replay_list_folder("", kStamp, few, 8), 0);
}

// ---- loading ----

TEST_F(ReplayOpsTest, WhenAReplayMayBeLoaded) {
    const char *kBeing = "A replay is being loaded.";
    const char *kFinish = "Let this replay finish: the race results come next. Replays load from the title screen.";
    const char *kTitle = "Replays load from the title screen or while a saved replay plays.";
    // A pending load refuses first, whatever else is set. A replay that is playing may be replaced
    // in states 21 and 22 but counts as still loading in state 4. With none playing, 21 and 22 ask
    // the player to wait for the results, state 4 allows the load, and the other states listed
    // point to the title screen.
    const struct {
        uint32_t pending, playing;
        uint16_t state;
        uint32_t answer;
        const char *message;
    } cases[] = {
        {1, 0, 4, 0, kBeing},  {1, 1, 22, 0, kBeing}, {0, 1, 21, 1, ""},     {0, 1, 22, 1, ""},
        {0, 1, 4, 0, kBeing},  {0, 0, 21, 0, kFinish}, {0, 0, 22, 0, kFinish}, {0, 0, 4, 1, ""},
        {0, 0, 3, 0, kTitle},  {0, 0, 35, 0, kTitle},
    };
    for (const auto &c : cases) {
        replay_load_pending = c.pending;
        replay_playing = c.playing;
        job_mode = 1;
        job_state = c.state;
        uint32_t answer = 9;
        EXPECT_EQ(Message(replay_can_load, &answer), c.message) << c.pending << c.playing << c.state;
        EXPECT_EQ(answer, c.answer) << c.pending << c.playing << c.state;
    }
}

// Builds a list of single changes to one good replay, has the reference script write a file for
// each and one unchanged, then loads them. A refusal must give the right message, log one line,
// keep no heap and leave the pending record alone; the good file must arrive complete.
TEST_F(ReplayOpsTest, LoadingAnswersEveryKindOfFile) {
    if (python.empty()) GTEST_SKIP() << "no python3 for the reference writer";
    // Static storage keeps the record off the stack.
    static ReplayRecord valid;
    MakeValidRecord(valid);
    const std::vector<FileBlock> good = BlocksOf(valid);
    const char *kIncomplete = "The replay file is incomplete.";
    const char *kDamaged = "The replay file is damaged (race data).";
    // One stretch of video memory as the Vram block stores it: y, x and count as 16-bit numbers,
    // low byte first, then count 16-bit units. seg(0, 320, 1) is 00 00 40 01 01 00 11 11, eight
    // bytes.
    auto seg = [](uint16_t y, uint16_t x, uint16_t count) {
        std::vector<uint8_t> b = {(uint8_t)y, (uint8_t)(y >> 8), (uint8_t)x, (uint8_t)(x >> 8), (uint8_t)count,
                                  (uint8_t)(count >> 8)};
        // resize fills only the bytes it adds, so the six header bytes stay as they are and the
        // data becomes 0x11.
        b.resize(6 + 2 * (size_t)count, 0x11);
        return b;
    };
    // One car's entry without a model: four 32-bit words followed by 336 zero bytes, 352 in all.
    // Sixteen of them make up the block in the cases below.
    auto bare_instance = [](uint32_t present, uint32_t a, uint32_t b, uint32_t extra) {
        std::vector<uint8_t> v(16 + 336, 0);
        memcpy(&v[0], &present, 4), memcpy(&v[4], &a, 4), memcpy(&v[8], &b, 4), memcpy(&v[12], &extra, 4);
        return v;
    };
    // change edits a fresh copy of the good blocks and of the header info; message is the exact
    // text the load must then answer with.
    struct Case {
        const char *what;
        std::function<void(std::vector<FileBlock> &, ReplayInfo &)> change;
        const char *message;
    };
    std::vector<Case> cases;
    for (const FileBlock &b : good) {
        // These three blocks can vary in length, so being a byte longer is not the test that fits
        // them. They get cases of their own further down.
        if (b.name == "Vram" || b.name == "CarSlotBuffers" || b.name == "TrackObjectStates") continue;
        const std::string name = b.name;
        // The name is captured by value because the change runs long after this pass of the loop
        // has ended. It comes from the good blocks, so the search finds an element and erase is
        // given a valid position.
        cases.push_back({"missing", [name](std::vector<FileBlock> &bs, ReplayInfo &) {
                             bs.erase(std::find_if(bs.begin(), bs.end(), [&](const FileBlock &f) { return f.name == name; }));
                         }, kIncomplete});
        // "One byte long" means longer by one byte than the block should be.
        cases.push_back({"one byte long", [name](std::vector<FileBlock> &bs, ReplayInfo &) {
                             Find(bs, name)->data.push_back(0);
                         }, kIncomplete});
    }
    // A valid segment followed by five more bytes, one short of the six that a segment header
    // needs, so the block does not end where a segment ends.
    std::vector<uint8_t> trailing = seg(0, 320, 1);
    trailing.insert(trailing.end(), {0, 0, 0x40, 1, 1});
    // In order: row 512; a start at 319, one before the 320 used elsewhere; a count of zero; a run
    // that ends at 1000 + 25 = 1025; and the leftover bytes built above.
    const std::vector<std::vector<uint8_t>> bad_vram = {seg(512, 320, 1), seg(0, 319, 1), seg(0, 320, 0),
                                                        seg(0, 1000, 25), trailing};
    for (const auto &v : bad_vram)
        cases.push_back({"vram", [v](std::vector<FileBlock> &bs, ReplayInfo &) { Find(bs, "Vram")->data = v; },
                         kIncomplete});
    cases.push_back({"vram missing", [](std::vector<FileBlock> &bs, ReplayInfo &) {
                         bs.erase(std::find_if(bs.begin(), bs.end(), [](const FileBlock &f) { return f.name == "Vram"; }));
                     }, kIncomplete});
    cases.push_back({"car buffers above 1 MiB", [](std::vector<FileBlock> &bs, ReplayInfo &) {
                         // 1 MiB is 1,048,576 bytes, so this is one byte over the limit.
                         Find(bs, "CarSlotBuffers")->data.assign(1048577, 0);
                     }, kIncomplete});
    // Capturing by reference works here because bare_instance lives until the end of the test,
    // after the changes have been applied.
    cases.push_back({"car buffers not ending at the block's end", [&](std::vector<FileBlock> &bs, ReplayInfo &) {
                         std::vector<uint8_t> all;
                         for (int n = 0; n < 16; ++n) {
                             const std::vector<uint8_t> one = bare_instance(0, 0, 0, 0);
                             all.insert(all.end(), one.begin(), one.end());
                         }
                         // Sixteen entries take 16 * 352 = 5632 bytes. With this byte the block
                         // has 5633, and reading the entries leaves one over.
                         all.push_back(0);
                         Find(bs, "CarSlotBuffers")->data = all;
                     }, kIncomplete});
    cases.push_back({"car buffer sizes without a model", [&](std::vector<FileBlock> &bs, ReplayInfo &) {
                         std::vector<uint8_t> all;
                         for (int n = 0; n < 16; ++n) {
                             // Entry 3 claims a size of 24 while its first word says that nothing
                             // is present; the other fifteen are consistent.
                             const std::vector<uint8_t> one = bare_instance(0, n == 3 ? 24 : 0, 0, 0);
                             all.insert(all.end(), one.begin(), one.end());
                         }
                         Find(bs, "CarSlotBuffers")->data = all;
                     }, kIncomplete});
    cases.push_back({"track states of 45 bytes", [](std::vector<FileBlock> &bs, ReplayInfo &) {
                         Find(bs, "TrackObjectStates")->data.assign(45, 0);
                     }, kIncomplete});
    cases.push_back({"track states above 45,056 bytes", [](std::vector<FileBlock> &bs, ReplayInfo &) {
                         // 45,100 is 1025 * 44 and the limit 45,056 is 1024 * 44, so this case
                         // breaks the upper limit and leaves no remainder by 44, unlike the 45
                         // bytes above.
                         Find(bs, "TrackObjectStates")->data.assign(45100, 0);
                     }, kIncomplete});
    cases.push_back({"snapshot offset 24,057", [](std::vector<FileBlock> &bs, ReplayInfo &) {
                         const int32_t v = 24057;
                         // Byte 8 is the third of the eight 32-bit offsets in this 32-byte block.
                         memcpy(Find(bs, "SnapshotOffsets")->data.data() + 8, &v, 4);
                     }, kIncomplete});
    // From here the blocks have their proper sizes and it is the values in them that are refused,
    // hence "damaged" instead of "incomplete".
    cases.push_back({"CourseIndex 9", [](std::vector<FileBlock> &bs, ReplayInfo &) { Find(bs, "CourseIndex")->data[0] = 9; },
                     kDamaged});
    cases.push_back({"NumLaps 11", [](std::vector<FileBlock> &bs, ReplayInfo &) { Find(bs, "NumLaps")->data[0] = 11; },
                     kDamaged});
    // The kind is stored twice, in the header and in this block, and the two must agree.
    cases.push_back({"header kind 1, GameModeType 0",
                     [](std::vector<FileBlock> &bs, ReplayInfo &) { Find(bs, "GameModeType")->data[0] = 0; }, kDamaged});
    // Changes the header alone, so its car no longer matches the one in the race data.
    cases.push_back({"header car word", [](std::vector<FileBlock> &, ReplayInfo &i) { i.words[REPLAY_INFO_CAR] = 0x0103; },
                     kDamaged});
    // The kind is changed in the header and in the block together, and the length is set with it:
    // 900 for kind 4, 2700 for 5 and 7. The file is then consistent, and the refusal comes from
    // the kind and not from a damaged record.
    for (uint16_t kind : {4, 5, 7}) {
        cases.push_back({"kind", [kind](std::vector<FileBlock> &bs, ReplayInfo &i) {
                             i.words[REPLAY_INFO_MODE_KIND] = kind;
                             Find(bs, "GameModeType")->data[0] = (uint8_t)kind;
                             const uint32_t length = kind == 4 ? 900 : 2700;
                             memcpy(Find(bs, "ReplayLength")->data.data(), &length, 4);
                         }, "This kind of replay cannot be played."});
    }
    cases.push_back({"NTSC in a PAL run", [](std::vector<FileBlock> &, ReplayInfo &i) { i.words[REPLAY_INFO_NTSC] = 1; },
                     "The replay was recorded with NTSC video timing; switch Video timing to play it."});

    std::vector<std::string> descriptions, paths;
    // Starting again from the good blocks and info gives a file exactly one change, so the message
    // can be traced to it.
    for (const Case &c : cases) {
        std::vector<FileBlock> blocks = good;
        ReplayInfo info = valid.info;
        c.change(blocks, info);
        descriptions.push_back(Describe(info, blocks));
        // The number is taken before the path is added, so paths[k] belongs to cases[k]. The
        // unchanged file is added last, which is why paths.back() finds it later.
        paths.push_back(dir.file("case" + std::to_string(paths.size()) + ".kv7replay"));
    }
    descriptions.push_back(Describe(valid.info, good));
    paths.push_back(dir.file("good.kv7replay"));
    WriteWithReference(descriptions, paths);
    // The first log line sets SDL's logging up for good (heap it keeps).
    char warm[256];
    replay_load(dir.file("none.kv7replay").c_str(), warm, sizeof warm);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case &c = cases[k];
        const std::string &path = paths[k];
        // A marker value: a refused file must not have touched the pending record, so the seed has
        // to read 4242 afterwards.
        replay_pending.seed = 4242;
        replay_load_pending = 0;
        // Taken just before the load, so that memory kept by whichever check refused the file
        // shows as a difference.
        const size_t heap = HeapBytes();
        char m[256] = "";
        EXPECT_EQ(replay_load(path.c_str(), m, sizeof m), 0u) << c.what;
        EXPECT_STREQ(m, c.message) << c.what;
        EXPECT_EQ(HeapBytes(), heap) << c.what;
        {
            // Once more: one log line names the file and what in it was refused.
            kvtest::LogCapture log;
            EXPECT_EQ(replay_load(path.c_str(), m, sizeof m), 0u) << c.what;
            EXPECT_EQ(log.Lines().size(), 1u) << c.what;
            // The fixed part ends at the opening bracket; the reason inside it differs from case
            // to case and is not compared.
            EXPECT_EQ(log.Count("replay " + path + " refused ("), 1) << c.what;
        }
        EXPECT_EQ(replay_pending.seed, 4242u) << c.what;
        EXPECT_EQ(replay_load_pending, 0u) << c.what;
    }
    // A missing file keeps the reader's message.
    char m[256] = "";
    EXPECT_EQ(replay_load(dir.file("none.kv7replay").c_str(), m, sizeof m), 0u);
    EXPECT_STREQ(m, "The replay file cannot be read.");

    // Accepted: the pending record holds the file's blocks byte for byte.
    const std::string &path = paths.back();
    // The accepted load must not keep heap either: what it read ends up in the global pending
    // record.
    const size_t heap = HeapBytes();
    EXPECT_EQ(replay_load(path.c_str(), m, sizeof m), 1u);
    EXPECT_STREQ(m, "Loading the replay.");
    EXPECT_EQ(HeapBytes(), heap);
    EXPECT_EQ(replay_load_pending, 1u);
    EXPECT_EQ(replay_pending.valid, 1u);
    // Turning the pending record back into blocks with the same helper that described the good
    // file allows a direct comparison, block by block.
    const std::vector<FileBlock> loaded = BlocksOf(replay_pending);
    ASSERT_EQ(loaded.size(), good.size());
    for (size_t i = 0; i < good.size(); ++i) EXPECT_EQ(loaded[i].data, good[i].data) << good[i].name;
    EXPECT_EQ(memcmp(replay_pending.info.words, valid.info.words, sizeof valid.info.words), 0);
    // It knows its file: once played, the race is saved already.
    EXPECT_EQ(std::string(replay_pending.file), path);

    // The other timing: the European release can switch to it; the Japanese
    // one runs at 60 Hz only, so its PAL replays play on the European disc,
    // and its 60 Hz ones play.
    const RegionRow *const region = region_record;
    // Cases and paths run in parallel, so the position of the case in its list is also the
    // position of its file.
    const std::string &ntsc = paths[(size_t)(std::find_if(cases.begin(), cases.end(), [](const Case &c) {
                                                  return std::string(c.what) == "NTSC in a PAL run";
                                              }) - cases.begin())];
    const struct {
        int32_t release;
        const std::string *file;
        uint32_t answer;
        const char *message;
    } runs[] = {
        {0, &path, 0, "The replay was recorded with PAL video timing; switch Video timing to play it."},
        {1, &path, 0,
         "The replay was recorded with PAL video timing, which only the European release has: play it with the "
         "European disc."},
        {1, &ntsc, 1, "Loading the replay."},
    };
    for (const auto &r : runs) {
        region_record = &region_rows[r.release];
        video_60hz = 1;
        // The load accepted before left this flag at 1, which stands for a load still under way.
        replay_load_pending = 0;
        EXPECT_EQ(replay_load(r.file->c_str(), m, sizeof m), r.answer) << r.release << " " << *r.file;
        EXPECT_STREQ(m, r.message) << r.release << " " << *r.file;
    }
    region_record = region;
    video_60hz = 0;
}

} // namespace
