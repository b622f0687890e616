// Two copies of the program saving the same card file into one card folder
// at once. Each copy is a child process that saves step by step as the
// parent tells it (open, write, close), so that the steps interleave as
// they can when two copies run side by side: a copy that reports a save as
// done has put its own whole file in place, never the other's unfinished
// one; and the clean-up of temporary files left by saves that were cut
// short removes those of processes that are gone, never one that another
// copy is still writing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/host_file.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

const char *const kFile = "DIUBADS68877UB0_LDRP";
constexpr int32_t kBytes = 8192;   // one card block, as the game file

std::string Pattern(char seed) {
    std::string bytes(kBytes, '\0');
    for (int32_t i = 0; i < kBytes; ++i) bytes[(size_t)i] = (char)(seed + i * 7);
    return bytes;
}

// A copy of the program saving kFile into the card folder `cards` with the
// bytes of Pattern(seed), one step for each command byte the parent sends:
// 'o' open for writing (created when missing), 'w' write the whole block,
// 'c' close, 'q' end. Each step answers one byte, 1 for success.
struct Copy {
    pid_t pid = -1;
    int to = -1, from = -1;

    bool Step(char command) {
        char answer = 0;
        return write(to, &command, 1) == 1 && read(from, &answer, 1) == 1 && answer == 1;
    }
    void Kill() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(to);
        close(from);
    }
    // Ends the copy; true when it ended normally.
    bool End() {
        const char quit = 'q';
        const bool told = write(to, &quit, 1) == 1;
        close(to);
        int status = 0;
        waitpid(pid, &status, 0);
        close(from);
        return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

Copy StartCopy(const std::string &cards, char seed) {
    int down[2], up[2];
    Copy c;
    if (pipe(down) != 0 || pipe(up) != 0) return c;
    c.pid = fork();
    if (c.pid == 0) {
        close(down[1]);
        close(up[0]);
        Nubo_AudioInit();
        if (memcard_folder_setup(cards.c_str()) != 1) _exit(3);
        const std::string bytes = Pattern(seed);
        const std::string path = std::string("bu00:") + kFile;
        int32_t handle = -1;
        char command;
        while (read(down[0], &command, 1) == 1 && command != 'q') {
            char ok = 0;
            if (command == 'o') {
                handle = file_open(path.c_str(), NUBO_O_CREATE | NUBO_O_WRITE | NUBO_O_TRUNC);
                ok = handle >= 0;
            } else if (command == 'w') {
                ok = file_write(handle, bytes.data(), kBytes) == kBytes;
            } else if (command == 'c') {
                ok = file_close(handle) == handle;
            }
            if (write(up[1], &ok, 1) != 1) _exit(4);
        }
        _exit(0);
    }
    close(down[0]);
    close(up[1]);
    c.to = down[1];
    c.from = up[0];
    return c;
}

// The card folder's files, dot names included.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Temporary(pid_t pid) { return std::string(".") + kFile + "." + std::to_string(pid) + ".tmp"; }

struct CardTwoCopies : ::testing::Test {
    kvtest::TempDir dir{"kv-two-copies"};
    std::string cards, card, file;
    void SetUp() override {
        cards = dir.file("cards");
        ASSERT_EQ(mkdir(cards.c_str(), 0777), 0);
        card = cards + "/bu00";
        file = card + "/" + kFile;
        signal(SIGPIPE, SIG_IGN);
    }
};

// The first copy has written its whole save when the second opens the same
// file to save it and is killed there. The first copy's save then reports
// success, and what it put in place is its own whole file.
TEST_F(CardTwoCopies, ASaveInstallsItsOwnFileNeverTheOthersUnfinishedOne) {
    Copy first = StartCopy(cards, 'A');
    ASSERT_TRUE(first.Step('o'));
    ASSERT_TRUE(first.Step('w'));
    Copy second = StartCopy(cards, 'B');
    ASSERT_TRUE(second.Step('o'));
    const pid_t second_pid = second.pid;
    second.Kill();
    EXPECT_TRUE(first.Step('c')) << "the first copy's save failed";
    const pid_t first_pid = first.pid;
    EXPECT_TRUE(first.End());
    EXPECT_TRUE(kvtest::ReadFile(file) == Pattern('A'))
        << "the card file holds " << kvtest::ReadFile(file).size() << " bytes, not the first copy's whole save";
    // The killed copy's temporary file is left; the first copy's is gone.
    EXPECT_TRUE(kvtest::FileExists(card + "/" + Temporary(second_pid)));
    EXPECT_FALSE(kvtest::FileExists(card + "/" + Temporary(first_pid)));
}

// Both copies write at once and close in turn: each save reports success
// and the card holds the whole file of the copy that closed last.
TEST_F(CardTwoCopies, InterleavedSavesEachPutAWholeFileInPlace) {
    Copy first = StartCopy(cards, 'A'), second = StartCopy(cards, 'B');
    ASSERT_TRUE(first.Step('o'));
    ASSERT_TRUE(second.Step('o'));
    ASSERT_TRUE(first.Step('w'));
    ASSERT_TRUE(second.Step('w'));
    EXPECT_TRUE(second.Step('c'));
    EXPECT_TRUE(kvtest::ReadFile(file) == Pattern('B'));
    EXPECT_TRUE(first.Step('c'));
    EXPECT_TRUE(kvtest::ReadFile(file) == Pattern('A'));
    EXPECT_TRUE(first.End());
    EXPECT_TRUE(second.End());
    EXPECT_EQ(Names(card), std::vector<std::string>{kFile}) << "no temporary file is left";
}

// A save while another copy is writing and temporary files lie about: the
// save removes those of processes that are gone (a killed copy's, and an
// old one without a process id that no save has touched for minutes) and
// keeps the live copy's, whose save then goes on to put its whole file in
// place. A fresh temporary file without a process id may be an older
// version's save under way: it stays.
TEST_F(CardTwoCopies, TheCleanUpRemovesOnlyTheTemporariesOfGoneSaves) {
    Copy killed = StartCopy(cards, 'K');
    ASSERT_TRUE(killed.Step('o'));
    ASSERT_TRUE(killed.Step('w'));
    const std::string killed_temp = card + "/" + Temporary(killed.pid);
    killed.Kill();
    ASSERT_TRUE(kvtest::FileExists(killed_temp));
    const std::string old_temp = card + "/." + kFile + ".tmp", other_old = card + "/.OTHER.tmp";
    ASSERT_TRUE(kvtest::WriteFile(old_temp, "an old save cut short"));
    const struct timeval long_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(old_temp.c_str(), long_ago), 0);
    ASSERT_TRUE(kvtest::WriteFile(other_old, "an older version saving now"));

    Copy live = StartCopy(cards, 'L');
    ASSERT_TRUE(live.Step('o'));
    ASSERT_TRUE(live.Step('w'));
    const std::string live_temp = card + "/" + Temporary(live.pid);
    ASSERT_TRUE(kvtest::FileExists(live_temp));

    Copy saver = StartCopy(cards, 'S');
    EXPECT_TRUE(saver.Step('o'));
    EXPECT_TRUE(saver.Step('w'));
    EXPECT_TRUE(saver.Step('c'));
    EXPECT_TRUE(saver.End());
    EXPECT_TRUE(kvtest::ReadFile(file) == Pattern('S'));
    EXPECT_FALSE(kvtest::FileExists(killed_temp)) << "a killed copy's temporary file stays";
    EXPECT_FALSE(kvtest::FileExists(old_temp)) << "an old temporary file stays";
    EXPECT_TRUE(kvtest::FileExists(other_old)) << "a fresh temporary file without a process id was removed";
    EXPECT_TRUE(kvtest::FileExists(live_temp)) << "a live copy's temporary file was removed";

    EXPECT_TRUE(live.Step('c')) << "the live copy's save failed";
    EXPECT_TRUE(live.End());
    EXPECT_TRUE(kvtest::ReadFile(file) == Pattern('L'));
}

} // namespace
