// A card save on a full disk: the game's write of the game file into a card
// folder on a small file system that has no room left fails as a whole,
// leaves no temporary file behind and the card as it was (no file for a
// first save, the old file whole for an overwrite), and its log line names
// the cause. The small file system is mounted in a child process of its own
// (a mount namespace); where the system allows none the test is skipped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "nubo/host_audio.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

constexpr int kCannotMount = 77;

bool WriteText(const char *path, const std::string &text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return ok;
}

// This process in a mount namespace of its own (as the root user, or as
// this user in a user namespace of its own).
bool OwnMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

constexpr const char *kGameFile = "DIUBADS68877UB0_LDRP";

// The child's check of one save (a first save, or an overwrite of a game
// file saved while there was room); its exit status is 0 when all holds,
// kCannotMount when no small file system could be mounted.
int SaveOnAFullDisk(const std::string &cards, bool overwrite) {
    if (!OwnMounts() || mount("tmpfs", cards.c_str(), "tmpfs", 0, "size=16k") != 0) return kCannotMount;
    Nubo_AudioInit();
    if (memcard_folder_setup(cards.c_str()) != 1) return 2;
    const std::string file = cards + "/bu00/" + kGameFile;
    std::string old;
    if (overwrite) {
        for (size_t i = 0; i < SAVE_BLOCK_BYTES; ++i) card_work_buffer[i] = (uint8_t)(i * 3);
        if (card_write_file(0, 0, kGameFile, card_work_buffer, 1, 1) != 0) return 6;
        old = kvtest::ReadFile(file);
    }
    // Fill the file system.
    const std::string filler = cards + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    char block[1024] = {};
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) close(fd);

    for (size_t i = 0; i < SAVE_BLOCK_BYTES; ++i) card_work_buffer[i] = (uint8_t)i;
    kvtest::LogCapture log;
    const int32_t saved = card_write_file(0, 0, kGameFile, card_work_buffer, 1, overwrite ? 0 : 1);
    int status = 0;
    if (saved != -1) {
        fprintf(stderr, "the save on a full disk answered %d\n", (int)saved);
        status = 3;
    }
    if (log.Count("no space left on the disk") < 1) {
        fprintf(stderr, "no log line names the full disk:\n");
        for (const std::string &l : kvtest::LogCapture::Lines()) fprintf(stderr, "  %s\n", l.c_str());
        status = 4;
    }
    if (DIR *d = opendir((cards + "/bu00").c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
                (!overwrite || strcmp(e->d_name, kGameFile) != 0)) {
                fprintf(stderr, "left on the card: %s\n", e->d_name);
                status = 5;
            }
        closedir(d);
    }
    if (overwrite && (old.size() != SAVE_BLOCK_BYTES || kvtest::ReadFile(file) != old)) {
        fprintf(stderr, "the old game file was not kept whole\n");
        status = 7;
    }
    return status;
}

TEST(CardDiskFull, ASaveOnAFullDiskFailsWholeAndSaysWhy) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "an overwrite of the game file" : "the game file's first save");
        kvtest::TempDir dir("kv-disk-full");
        const std::string cards = dir.file("cards");
        ASSERT_EQ(mkdir(cards.c_str(), 0777), 0);
        const pid_t pid = fork();
        if (pid == 0) _exit(SaveOnAFullDisk(cards, overwrite));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
        if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's lines above";
    }
}

} // namespace
