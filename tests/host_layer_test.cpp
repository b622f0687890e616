// Host layer: open flags, files by console path, listings, threads, clock,
// recursive mutex and the wake-up signal.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "nubo/host_file.h"
#include "nubo/host_os.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

// Checks the host layer through its public calls, comparing results with literal tables, real
// files in temporary folders and measured times. Each test runs on a fixture that diverts SDL's
// log into one shared list, so a test can require a warning as well as a return value. File tests
// build their own folder first, call the layer, then look at the disk with separate helpers. The
// thread test hands its result back through two globals, and the timing tests compare clock
// readings in microseconds.
std::vector<std::string> g_log;
// Pushing the C string into a vector of std::string copies it, so the text can still be searched
// after SDL's callback has returned.
void Capture(void *, int, SDL_LogPriority, const char *message) { g_log.push_back(message); }

// Fixture for the tests here. Clearing the list in SetUp keeps a message logged by an earlier test
// from satisfying a later search.
struct HostTest : ::testing::Test {
    void SetUp() override {
        SDL_SetLogOutputFunction(Capture, nullptr);
        g_log.clear();
    }
    // Plain substring search over everything captured since the last clear, so a test names only
    // the stable part of a message.
    bool Logged(const std::string &needle) const {
        for (const std::string &l : g_log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
};

// Create changes how the access bits are read: create with read alone opens read-write, and create
// with no access bit opens write-only, while 0 without create is read-only.
TEST_F(HostTest, OpenFlagTable) {
    struct Case {
        int console;
        int host;
    } cases[] = {
        {NUBO_O_CREATE | NUBO_O_READ, O_CREAT | O_RDWR},
        {NUBO_O_CREATE | NUBO_O_READ | NUBO_O_WRITE, O_CREAT | O_RDWR},
        {NUBO_O_CREATE | NUBO_O_WRITE, O_CREAT | O_WRONLY},
        {NUBO_O_CREATE, O_CREAT | O_WRONLY},
        {NUBO_O_READ | NUBO_O_WRITE, O_RDWR},
        {NUBO_O_WRITE, O_WRONLY},
        {NUBO_O_READ, O_RDONLY},
        {0, O_RDONLY},
        {NUBO_O_WRITE | NUBO_O_APPEND, O_WRONLY | O_APPEND},
        {NUBO_O_WRITE | NUBO_O_TRUNC | NUBO_O_CREATE, O_CREAT | O_WRONLY | O_TRUNC},
    };
    // O_CLOEXEC is masked out, so the table holds whether or not the call adds it.
    for (const Case &c : cases) EXPECT_EQ(nubo_host_open_flags(c.console) & ~O_CLOEXEC, c.host) << c.console;
}

// Each backslash becomes one slash and nothing is collapsed: two in a row come out as two slashes.
// Other bytes, such as the UTF-8 umlaut, pass unchanged.
TEST_F(HostTest, PathsKeepUtf8AndTurnBackslashes) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"bu00\\GAME", "bu00/GAME"}, {"/tmp/a b/ü.cue", "/tmp/a b/ü.cue"}, {"", ""}, {"a\\\\b/c", "a//b/c"}};
    for (const Case &c : cases) {
        char *p = nubo_wpath(c.in);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, c.out);
        // The converted path belongs to the caller and is released with SDL_free.
        SDL_free(p);
    }
    EXPECT_EQ(nubo_wpath(nullptr), nullptr);
    // Cleared first, so that EINVAL can only come from the call below.
    errno = 0;
    EXPECT_EQ(nubo_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(HostTest, MapAndJoinPaths) {
    kvtest::TempDir dir;
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    // Mapping a card name creates its folder relative to the working directory, so the test moves
    // into the temporary folder first and goes back afterwards.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    char out[4096];
    struct Case {
        const char *in, *out;
        int length;
    } cases[] = {
        {"bu00:DIUBADS68877UB0_LDRP", "bu00\\DIUBADS68877UB0_LDRP", 20},
        {"bu10:*", "bu10\\", 0},
        {"bu10:", "bu10\\", 0},
        {"bu00:ABCDEFGHIJKLMNOPQRSTUVWXY", "bu00\\ABCDEFGHIJKLMNOPQRST", 25},
        {"sio:", "sio:", 4},
        {"/some/host/file.bin", "/some/host/file.bin", 8},
    };
    // The result is the length of the last name before any cut, not of the output: the 25-letter
    // name returns 25 though only 20 letters are written, and /some/host/file.bin returns 8 for
    // file.bin. A lone * counts as an empty name.
    for (const Case &c : cases) {
        EXPECT_EQ(Nubo_MapPath(out, c.in, sizeof out), c.length) << c.in;
        EXPECT_STREQ(out, c.out);
    }
    EXPECT_TRUE(kvtest::FileExists(dir.file("bu00")));
    EXPECT_TRUE(kvtest::FileExists(dir.file("bu10")));
    ASSERT_EQ(chdir(old_cwd), 0);

    char small[8];
    // Eight bytes hold seven characters and the terminator.
    Nubo_MapPath(small, "abcdefghijk", sizeof small);
    EXPECT_STREQ(small, "abcdefg");

    // Exactly one backslash ends up between the parts, whichever side brings it; an empty path
    // gets none.
    struct Join {
        const char *path, *component, *out;
    } joins[] = {{"a\\", "\\b", "a\\b"}, {"a", "b", "a\\b"}, {"a\\", "b", "a\\b"}, {"a", "\\b", "a\\b"}, {"", "b", "b"}};
    for (const Join &j : joins) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s", j.path);
        ASSERT_NE(Nubo_JoinPath(buf, j.component, sizeof buf), nullptr);
        EXPECT_STREQ(buf, j.out);
    }
    char full[4] = "abc";
    // "abc" and its terminator fill all four bytes, so nothing can be appended and the join
    // reports null.
    EXPECT_EQ(Nubo_JoinPath(full, "d", sizeof full), nullptr);
    char cut[6] = "ab";
    // A partial fit is cut, not refused: two letters, the backslash, "cd" and the terminator make
    // six bytes.
    ASSERT_NE(Nubo_JoinPath(cut, "cdefg", sizeof cut), nullptr);
    EXPECT_STREQ(cut, "ab\\cd");
}

TEST_F(HostTest, OpenReadWriteAndMissingFiles) {
    kvtest::TempDir dir;
    std::string path = dir.file("f.bin");
    EXPECT_EQ(nubo_open(path.c_str(), NUBO_O_READ), -1);
    EXPECT_TRUE(Logged("is not a file")) << "warning expected";
    EXPECT_EQ(nubo_open(dir.path.c_str(), NUBO_O_READ), -1) << "a folder is not a file";

    int fd = nubo_open(path.c_str(), NUBO_O_CREATE | NUBO_O_WRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(nubo_write(fd, "hello", 5), 5);
    EXPECT_EQ(nubo_close(fd), 0);
    fd = nubo_open(path.c_str(), NUBO_O_READ);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(nubo_lseek(fd, 1, SEEK_SET), 1);
    char buf[8] = {};
    // Eight bytes are asked for, but only four remain after the seek to offset 1. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(nubo_read(fd, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(nubo_read(fd, buf, sizeof buf), 0);
    nubo_close(fd);

    FILE *f = nubo_fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(nubo_fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(nubo_ftell(f), 5);
    fclose(f);

    EXPECT_EQ(nubo_erase(path.c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(path));
}

TEST_F(HostTest, ListingIsSortedFilesOnlyAndCutsLongNames) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir.file("B"), "bb");
    kvtest::WriteFile(dir.file("A"), "a");
    kvtest::WriteFile(dir.file(".hidden"), "x");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
    std::string folder = dir.path + "/";

    ConsoleDirEntry e;
    // A non-zero fill shows that the call itself writes the fields checked below, including the
    // null next pointer.
    memset(&e, 0x7F, sizeof e);
    ASSERT_EQ(nubo_firstfile(folder.c_str(), &e), &e);
    // The length is bounded at 20 because a name may fill the field without a terminator. B was
    // created first, yet A is returned first.
    EXPECT_EQ(std::string(e.name, strnlen(e.name, 20)), "A");
    EXPECT_EQ(e.size, 1);
    EXPECT_EQ(e.attributes, 0x50);
    EXPECT_EQ(e.next, nullptr);
    ASSERT_EQ(nubo_nextfile(&e), &e);
    EXPECT_EQ(std::string(e.name, strnlen(e.name, 20)), "B");
    EXPECT_EQ(e.size, 2);
    EXPECT_EQ(nubo_nextfile(&e), nullptr);
    // Asking again after the end still gives null.
    EXPECT_EQ(nubo_nextfile(&e), nullptr);

    // A 25-character name is handed out as 20 characters with no terminator.
    kvtest::TempDir dir2;
    std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    kvtest::WriteFile(dir2.file(name25), "z");
    // Drops earlier messages, so the truncation warning must come from this listing.
    g_log.clear();
    memset(&e, 0x7F, sizeof e);
    ASSERT_EQ(nubo_firstfile((dir2.path + "/").c_str(), &e), &e);
    EXPECT_EQ(std::string(e.name, 20), name25.substr(0, 20));
    EXPECT_TRUE(Logged("will be truncated"));

    kvtest::TempDir empty;
    EXPECT_EQ(nubo_firstfile((empty.path + "/").c_str(), &e), nullptr);
    EXPECT_EQ(nubo_firstfile(dir.file("A").c_str(), &e), nullptr) << "a file is no folder";
}

TEST_F(HostTest, FormatEmptiesFilesButKeepsFolders) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir.file("one"), "1");
    kvtest::WriteFile(dir.file("two"), "2");
    ASSERT_EQ(mkdir(dir.file("keep").c_str(), 0777), 0);
    EXPECT_EQ(my_format(dir.path.c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(dir.file("one")));
    EXPECT_FALSE(kvtest::FileExists(dir.file("two")));
    EXPECT_TRUE(kvtest::FileExists(dir.file("keep")));
    EXPECT_EQ(my_format(dir.path.c_str()), 1) << "an empty folder formats too";

    // Only regular files directly inside: no recursion, links are neither followed nor removed.
    kvtest::TempDir outside;
    kvtest::WriteFile(outside.file("target"), "t");
    kvtest::WriteFile(dir.file("keep/inner"), "i");
    ASSERT_EQ(symlink(outside.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(my_format(dir.path.c_str()), 1);
    EXPECT_EQ(kvtest::ReadFile(outside.file("target")), "t");
    EXPECT_EQ(kvtest::ReadFile(dir.file("keep/inner")), "i");
    // A folder that does not exist returns 0 and logs, unlike an empty one, which returns 1.
    EXPECT_EQ(my_format(dir.file("nothing").c_str()), 0);
    EXPECT_TRUE(Logged("failed to open directory"));
}

std::atomic<int> g_thread_ran{0};
char g_thread_name[32];
// The name is stored before the atomic flag is set, so a thread that has seen the flag may read
// the name without a lock. Swapping the two lines would break that.
void ThreadEntry() {
    pthread_getname_np(pthread_self(), g_thread_name, sizeof g_thread_name);
    g_thread_ran = 1;
}

TEST_F(HostTest, ThreadsClockAndMutex) {
    ASSERT_EQ(Nubo_OsThreadStart(ThreadEntry, "nubo_test"), 0);
    // The wait is limited to 5 seconds, so a thread that never runs fails the test instead of
    // hanging it.
    uint64_t start = Nubo_OsNowUs();
    while (!g_thread_ran && Nubo_OsNowUs() - start < 5000000) SDL_Delay(1);
    ASSERT_EQ(g_thread_ran.load(), 1);
    EXPECT_STREQ(g_thread_name, "nubo_test");

    uint64_t a = Nubo_OsNowUs();
    SDL_Delay(20);
    uint64_t b = Nubo_OsNowUs();
    // The lower bound allows 1 ms of slack under the 20 ms delay; the wide upper bound still
    // catches a clock counting in the wrong unit.
    EXPECT_GE(b - a, 19000u);
    EXPECT_LT(b - a, 2000000u);
    EXPECT_NE(Nubo_OsThreadId(), 0u);

    NuboOsMutex *m = Nubo_OsMutexCreate();
    ASSERT_NE(m, nullptr);
    Nubo_OsMutexLock(m);
    Nubo_OsMutexLock(m); // recursive
    Nubo_OsMutexUnlock(m);
    Nubo_OsMutexUnlock(m);
    // The cast relies on the handle being an SDL mutex underneath.
    EXPECT_TRUE(SDL_TryLockMutex((SDL_Mutex *)m));
    SDL_UnlockMutex((SDL_Mutex *)m);
}

TEST_F(HostTest, WakeUpSignalHoldsAtMostOnePost) {
    NuboOsCond *c = Nubo_OsCondCreate();
    ASSERT_NE(c, nullptr);
    // Two signals with nobody waiting leave a single post: the first wait returns at once and the
    // second runs into its timeout.
    Nubo_OsCondSignal(c);
    Nubo_OsCondSignal(c);
    uint64_t t0 = Nubo_OsNowUs();
    Nubo_OsCondWait(c, NUBO_OS_WAIT_FOREVER); // the one pending post
    EXPECT_LT(Nubo_OsNowUs() - t0, 500000u);

    t0 = Nubo_OsNowUs();
    Nubo_OsCondWait(c, 30000); // no second post: times out
    uint64_t waited = Nubo_OsNowUs() - t0;
    EXPECT_GE(waited, 29000u);

    // A timeout of 0 does not wait for a post (waiting forever would show;
    // the bound leaves room for a loaded machine, as the first wait's does).
    t0 = Nubo_OsNowUs();
    Nubo_OsCondWait(c, 0);
    EXPECT_LT(Nubo_OsNowUs() - t0, 500000u);

    t0 = Nubo_OsNowUs();
    Nubo_OsCondWait(c, 1500); // rounds up to 2 ms
    // The bound lies above the 1500 microseconds requested, so it checks the rounding and not just
    // the timeout.
    EXPECT_GE(Nubo_OsNowUs() - t0, 1900u);
}

} // namespace
