// Memory-card folders beside the preferences file, and the one-time copy of older cards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "nubo/host_file.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

// Checks how memory-card names map to host folders and when older cards are copied into them. Each
// test runs with one temporary directory as the working directory, where older cards would lie,
// and passes another to memcard_folder_setup as the preferences folder. Setup creates the card
// folders and does the copy, and Nubo_MapPath and nubo_open then follow the base folder it has
// set. That base folder and the working directory belong to the whole process, so both are put
// back after each test.
struct MemcardFolderTest : ::testing::Test {
    kvtest::TempDir cwd{"kv-cwd"};
    kvtest::TempDir prefs{"kv-prefs"};
    char old_cwd[4096];
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(cwd.path.c_str()), 0);
    }
    // Runs before the TempDir members are destroyed, so the process has left cwd by then. The
    // reset comes first because a failing ASSERT_EQ returns at once and would skip anything after
    // it.
    void TearDown() override {
        memcard_folder_reset();
        ASSERT_EQ(chdir(old_cwd), 0);
    }
};

TEST_F(MemcardFolderTest, CardPathsMapIntoTheCardFolders) {
    ASSERT_EQ(memcard_folder_setup(prefs.path.c_str()), 1);
    EXPECT_EQ(std::string(memcard_base_folder()), prefs.path + "\\");
    EXPECT_TRUE(kvtest::FileExists(prefs.file("bu00")));
    EXPECT_TRUE(kvtest::FileExists(prefs.file("bu10")));

    char out[4096];
    Nubo_MapPath(out, "bu00:DIUBADS68877UB0_LDRP", sizeof out);
    EXPECT_EQ(std::string(out), prefs.path + "\\bu00\\DIUBADS68877UB0_LDRP");
    // A wildcard and an empty name both give the folder itself, with its trailing backslash.
    for (const char *p : {"bu10:*", "bu10:"}) {
        Nubo_MapPath(out, p, sizeof out);
        EXPECT_EQ(std::string(out), prefs.path + "\\bu10\\") << p;
    }
    // Port digit 2: mapped beside the card folders, but no card.
    Nubo_MapPath(out, "bu20:X", sizeof out);
    EXPECT_EQ(std::string(out), prefs.path + "\\bu20\\X");
    // Non-card paths pass through.
    Nubo_MapPath(out, "sio:", sizeof out);
    EXPECT_STREQ(out, "sio:");

    // A file written through the mapping lands in the card folder.
    int fd = nubo_open("bu00:SAVE", NUBO_O_CREATE | NUBO_O_WRITE);
    ASSERT_GE(fd, 0);
    nubo_close(fd);
    // Looked up with a forward slash: on a POSIX host a backslash is an ordinary character in a
    // file name, so this fails if the mapped path is used unconverted.
    EXPECT_TRUE(kvtest::FileExists(prefs.file("bu00/SAVE")));
    EXPECT_EQ(count_files_in_folder((prefs.path + "/bu00/").c_str()), 1);

    memcard_folder_reset();
    Nubo_MapPath(out, "bu00:SAVE", sizeof out);
    EXPECT_STREQ(out, "bu00\\SAVE") << "without a card folder the cards live in the working directory";
}

TEST_F(MemcardFolderTest, OlderCardsAreCopiedOnce) {
    // The older cards must exist before setup is called, since the copy happens inside it.
    ASSERT_EQ(mkdir(cwd.file("bu00").c_str(), 0777), 0);
    kvtest::WriteFile(cwd.file("bu00/GAME1"), "one");
    kvtest::WriteFile(cwd.file("bu00/GAME2"), "two");

    ::testing::internal::CaptureStderr();
    // Passed with a trailing slash here and without one at the second start; both must lead to the
    // same card folders.
    ASSERT_EQ(memcard_folder_setup((prefs.path + "/").c_str()), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(kvtest::ReadFile(prefs.file("bu00/GAME1")), "one");
    EXPECT_EQ(kvtest::ReadFile(prefs.file("bu00/GAME2")), "two");
    EXPECT_TRUE(kvtest::FileExists(cwd.file("bu00/GAME1"))) << "the originals stay";
    EXPECT_NE(err.find("korvane-pc: memory card bu00: copied 2 file(s) from "), std::string::npos) << err;
    EXPECT_NE(err.find("; the originals stay\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("bu10"), std::string::npos) << "nothing to copy for the second card";

    // The second start copies nothing: the new folder is no longer empty.
    kvtest::WriteFile(cwd.file("bu00/GAME3"), "three");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_folder_setup(prefs.path.c_str()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(kvtest::FileExists(prefs.file("bu00/GAME3")));
}

// Only regular files no larger than a card image are copied; a link (to a
// private file elsewhere), a file too large, a pipe and a sub-folder stay
// behind, each but the folder with a line saying why.
TEST_F(MemcardFolderTest, OnlyPlainCardSizedFilesAreCopied) {
    ASSERT_EQ(mkdir(cwd.file("bu00").c_str(), 0777), 0);
    kvtest::WriteFile(cwd.file("bu00/GAME1"), "one");
    // Exactly 128 x 1024 = 131072 bytes, the largest size still copied; BIG, at 204800 bytes, is
    // over the limit.
    kvtest::WriteFile(cwd.file("bu00/FULL"), std::string(128 * 1024, 'f'));
    kvtest::WriteFile(cwd.file("bu00/BIG"), std::string(200 * 1024, 'b'));
    // Placed beside bu00, not in it, so the new card folder is still empty when setup looks at it.
    kvtest::WriteFile(prefs.file("private"), "secret");
    ASSERT_EQ(chmod(prefs.file("private").c_str(), 0600), 0);
    ASSERT_EQ(symlink(prefs.file("private").c_str(), cwd.file("bu00/LINK").c_str()), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a copy that opened it
    // without checking its type could hang here.
    ASSERT_EQ(mkfifo(cwd.file("bu00/PIPE").c_str(), 0666), 0);
    ASSERT_EQ(mkdir(cwd.file("bu00/SUB").c_str(), 0777), 0);
    kvtest::WriteFile(cwd.file("bu00/OWN"), "mine");
    ASSERT_EQ(chmod(cwd.file("bu00/OWN").c_str(), 0600), 0);

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_folder_setup(prefs.path.c_str()), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(kvtest::ReadFile(prefs.file("bu00/GAME1")), "one");
    EXPECT_EQ(kvtest::ReadFile(prefs.file("bu00/FULL")).size(), 131072u) << "a whole card image is copied";
    EXPECT_EQ(kvtest::ReadFile(prefs.file("bu00/OWN")), "mine");
    struct stat st;
    ASSERT_EQ(stat(prefs.file("bu00/OWN").c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private card stays private";
    for (const char *left : {"bu00/BIG", "bu00/LINK", "bu00/PIPE", "bu00/SUB"})
        EXPECT_FALSE(kvtest::FileExists(prefs.file(left))) << left;
    EXPECT_NE(err.find("korvane-pc: memory card bu00: bu00/LINK not copied: a symbolic link\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("korvane-pc: memory card bu00: bu00/BIG not copied: larger than a memory card (128 KiB)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("korvane-pc: memory card bu00: bu00/PIPE not copied: not a regular file\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("SUB"), std::string::npos) << err;
    // The three are GAME1, FULL and OWN, out of seven entries in the folder.
    EXPECT_NE(err.find("korvane-pc: memory card bu00: copied 3 file(s) from "), std::string::npos) << err;
}

TEST_F(MemcardFolderTest, RefusedFolders) {
    EXPECT_EQ(memcard_folder_setup(nullptr), 0);
    EXPECT_EQ(memcard_folder_setup(""), 0);
    // 4090 characters plus the six of "\bu00\" make 4096, which leaves no room for the terminating
    // null in a 4096-byte path buffer.
    EXPECT_EQ(memcard_folder_setup(std::string(4090, 'x').c_str()), 0);
    // A folder that cannot hold the card folders: a message, and the cards stay in the working directory.
    kvtest::WriteFile(prefs.file("plainfile"), "x");
    ::testing::internal::CaptureStderr();
    // The path names a regular file, so no directory can be created beneath it.
    EXPECT_EQ(memcard_folder_setup(prefs.file("plainfile").c_str()), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("korvane-pc: cannot create the memory card directory"), std::string::npos) << err;
    EXPECT_NE(err.find("the cards stay in the working directory"), std::string::npos);
    // After the failure the base is empty and does not hold the refused path.
    EXPECT_STREQ(memcard_base_folder(), "");
}

} // namespace
