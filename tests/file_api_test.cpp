// The game's file API: handle table, host and card files with their timing, the serial slot.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "nubo/host_audio.h"
#include "nubo/host_file.h"
#include "nubo/kernel.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

uint64_t FieldUs() { return GetVideoMode() == 1 ? 20102u : 16718u; }

struct FileApiTest : ::testing::Test {
    kvtest::TempDir dir{"kv-files"};
    void SetUp() override {
        Nubo_AudioInit();
        ASSERT_EQ(memcard_folder_setup(dir.path.c_str()), 1);
    }
    void TearDown() override { memcard_folder_reset(); }
};

TEST_F(FileApiTest, SixteenHandlesAndBadArguments) {
    const std::string path = dir.file("data.bin");
    kvtest::WriteFile(path, "abc");
    int handles[16];
    for (int i = 0; i < 16; ++i) {
        handles[i] = file_open(path.c_str(), NUBO_O_READ);
        EXPECT_EQ(handles[i], i);
    }
    EXPECT_EQ(file_open(path.c_str(), NUBO_O_READ), -1) << "the seventeenth open fails";
    EXPECT_EQ(file_close(5), 5);
    EXPECT_EQ(file_open(path.c_str(), NUBO_O_READ), 5) << "the lowest free slot is reused";
    for (int h : handles) EXPECT_EQ(file_close(h), h);
    EXPECT_EQ(file_close(3), -1) << "a free slot";
    EXPECT_EQ(file_close(16), -1);
    EXPECT_EQ(file_close(-1), -1);
    EXPECT_EQ(file_open(nullptr, NUBO_O_READ), -1);
    EXPECT_EQ(file_open(dir.file("missing").c_str(), NUBO_O_READ), -1);
    char buf[4];
    EXPECT_EQ(file_read(0, buf, 4), -1) << "nothing open";
    EXPECT_EQ(file_seek(0, 0, SEEK_SET), -1);
}

TEST_F(FileApiTest, HostFilesReadToTheEndThenFail) {
    const std::string path = dir.file("data.bin");
    kvtest::WriteFile(path, "hello");
    const int h = file_open(path.c_str(), NUBO_O_READ);
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(file_read(h, nullptr, 4), -1);
    EXPECT_EQ(file_read(h, buf, -1), -1);
    EXPECT_EQ(file_seek(h, 1, SEEK_SET), 1);
    EXPECT_EQ(file_read(h, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(file_read(h, buf, 8), -1) << "the end of a file gives -1, not 0";
    EXPECT_EQ(file_close(h), h);
}

TEST_F(FileApiTest, CardFilesCostTheirTime) {
    // Creating a card file spends 8 fields; writing n bytes on a stopped card system
    // spends 7,863 us and two fields per frame (ceil(n / 128) + 1 frames).
    uint64_t t0 = Nubo_KernelNowUs();
    const int h = file_open("bu00:BESAVE", NUBO_O_CREATE | NUBO_O_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), 8.0 * FieldUs(), 30.0);

    char data[200] = {1};
    t0 = Nubo_KernelNowUs();
    EXPECT_EQ(file_write(h, data, sizeof data), 200);
    EXPECT_NEAR((double)(Nubo_KernelNowUs() - t0), 7863.0 + 2 * 3 * FieldUs(), 30.0);
    EXPECT_EQ(file_close(h), h);
    EXPECT_TRUE(kvtest::FileExists(dir.file("bu00/BESAVE"))) << "a new save appears when it is closed";

    // Port digit 2 maps beside the card folders but is no card: no card timing.
    t0 = Nubo_KernelNowUs();
    const int other = file_open("bu20:X", NUBO_O_CREATE | NUBO_O_WRITE);
    ASSERT_GE(other, 0);
    EXPECT_EQ(file_write(other, data, 10), 10);
    EXPECT_EQ(Nubo_KernelNowUs(), t0);
    EXPECT_EQ(file_close(other), other);
}

TEST_F(FileApiTest, CardSavesAreAllOrNothing) {
    const std::string save = dir.file("bu00/SAVE");
    ASSERT_EQ(file_close(file_open("bu00:SAVE", NUBO_O_CREATE | NUBO_O_WRITE)), 0);
    kvtest::WriteFile(save, "OLD-CONTENTS");

    // Until the handle is closed the card file keeps its old contents; the
    // temporary file never shows in a listing.
    int h = file_open("bu00:SAVE", NUBO_O_READ | NUBO_O_WRITE);
    ASSERT_GE(h, 0);
    char buf[4] = {};
    EXPECT_EQ(file_read(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "OLD");
    EXPECT_EQ(file_write(h, "new", 3), 3);
    EXPECT_EQ(kvtest::ReadFile(save), "OLD-CONTENTS");
    ConsoleDirEntry e;
    ASSERT_NE(nubo_firstfile("bu00:*", &e), nullptr);
    EXPECT_EQ(std::string(e.name, strnlen(e.name, 20)), "SAVE");
    EXPECT_EQ(nubo_nextfile(&e), nullptr);
    EXPECT_EQ(file_close(h), h);
    EXPECT_EQ(kvtest::ReadFile(save), "OLDnewNTENTS");

    // A full disk: the write fails as a whole and the save stays as it was.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    h = file_open("bu00:SAVE", NUBO_O_WRITE | NUBO_O_TRUNC);
    ASSERT_GE(h, 0);
    std::string big(1000, 'x');
    EXPECT_EQ(file_write(h, big.data(), (int32_t)big.size()), -1) << "a short write is no success";
    EXPECT_EQ(file_close(h), -1);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_EQ(kvtest::ReadFile(save), "OLDnewNTENTS");
    EXPECT_EQ(count_files_in_folder((dir.path + "/bu00/").c_str()), 1) << "no temporary file is left";

    // A save that is never closed (the program ends) leaves the old file too.
    h = file_open("bu00:SAVE", NUBO_O_WRITE | NUBO_O_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(file_write(h, "half", 4), 4);
    EXPECT_EQ(kvtest::ReadFile(save), "OLDnewNTENTS");
    EXPECT_EQ(file_close(h), h);
    EXPECT_EQ(kvtest::ReadFile(save), "half");
}

TEST_F(FileApiTest, CardNamesStayInTheirFolder) {
    kvtest::WriteFile(dir.file("outside"), "keep");
    for (const char *p : {"bu00:../outside", "bu00:..", "bu00:a/b", "bu00:a\\b", "bu10:../../etc", "bu00:x..y", "bu00:ctl\x01", "bu00:del\x7f"}) {
        EXPECT_EQ(file_open(p, NUBO_O_CREATE | NUBO_O_WRITE), -1) << p;
        EXPECT_EQ(file_open(p, NUBO_O_READ), -1) << p;
        EXPECT_EQ(nubo_erase(p), 0) << p;
    }
    EXPECT_EQ(kvtest::ReadFile(dir.file("outside")), "keep");
    // Names in a card folder that the console could not use are not listed.
    kvtest::WriteFile(dir.file("bu10/GOOD"), "g");
    kvtest::WriteFile(dir.file("bu10/a\\b"), "x");
    kvtest::WriteFile(dir.file("bu10/ctl\x01"), "x");
    ConsoleDirEntry e;
    ASSERT_NE(nubo_firstfile("bu10:*", &e), nullptr);
    EXPECT_EQ(std::string(e.name, strnlen(e.name, 20)), "GOOD");
    EXPECT_EQ(nubo_nextfile(&e), nullptr);
}

TEST_F(FileApiTest, SerialPortSlot) {
    const int h = file_open("sio:", NUBO_O_READ | NUBO_O_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(file_seek(h, 0, SEEK_SET), -1) << "no seeking on the serial port";
    EXPECT_EQ(file_close(h), h);
}

} // namespace
