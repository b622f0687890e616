// The first save of the game file killed at a random point: a child process
// saves a new game file on a folder-backed card the way the game does (the
// card access's create-and-write) and is killed with SIGKILL after a random
// delay within the time such a save takes. Afterwards the card holds either
// no game file or the whole one, never an empty or a torn file.
// KV_FIRST_SAVE_KILLS sets the number of runs (a few dozen by default; 200
// for a run by hand).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "nubo/host_audio.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

const char *const kGameFile = "DIUBADS68877UB0_LDRP";

uint8_t Pattern(size_t i) { return (uint8_t)(i * 7 + 3); }

int64_t Microseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// Forks a child that saves the game file for the first time into the card
// folder `cards`. It writes one byte to `ready` just before the save and one
// more when the save has returned, and ends with 0 when the save answered
// success.
pid_t StartSave(const std::string &cards, int ready) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    Nubo_AudioInit();
    if (memcard_folder_setup(cards.c_str()) != 1) _exit(3);
    for (size_t i = 0; i < SAVE_BLOCK_BYTES; ++i) card_work_buffer[i] = Pattern(i);
    const char go = 1;
    if (write(ready, &go, 1) != 1) _exit(4);
    const int saved = card_write_file(0, 0, kGameFile, card_work_buffer, 1, 1);
    if (write(ready, &go, 1) != 1) _exit(4);
    _exit(saved == 0 ? 0 : 5);
}

// What the card holds afterwards: "none", "whole", or what is wrong.
std::string Outcome(const std::string &file) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) return "none";
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    const std::string bytes = kvtest::ReadFile(file);
    if (bytes.empty()) return "empty";
    if (bytes.size() != SAVE_BLOCK_BYTES) return "torn (" + std::to_string(bytes.size()) + " bytes)";
    for (size_t i = 0; i < bytes.size(); ++i)
        if ((uint8_t)bytes[i] != Pattern(i)) return "torn (byte " + std::to_string(i) + ")";
    return "whole";
}

// Runs one save; killed `kill_after_us` after it starts (-1: never). The
// microseconds the save took when it was not killed.
int64_t RunOnce(const std::string &cards, int64_t kill_after_us) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t pid = StartSave(cards, pipe_fds[1]);
    close(pipe_fds[1]);
    char go = 0;
    const bool started = read(pipe_fds[0], &go, 1) == 1;
    const int64_t start = Microseconds();
    int64_t took = -1;
    if (started && kill_after_us >= 0) {
        while (Microseconds() - start < kill_after_us) {
        }
        kill(pid, SIGKILL);
    } else if (started && read(pipe_fds[0], &go, 1) == 1) {
        took = Microseconds() - start;
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (kill_after_us < 0) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an uninterrupted save failed";
    return took;
}

TEST(FirstSaveKill, AKilledFirstSaveLeavesNoFileOrTheWholeFile) {
    const char *runs_text = getenv("KV_FIRST_SAVE_KILLS");
    const int runs = runs_text && atoi(runs_text) > 0 ? atoi(runs_text) : 25;
    kvtest::TempDir dir("kv-first-save");
    const std::string cards = dir.file("cards");
    ASSERT_EQ(mkdir(cards.c_str(), 0777), 0);
    const std::string file = cards + "/bu00/" + kGameFile;
    // How long a whole save takes here (the middle of five: a flush to the
    // disk varies): the kills come within it and a little after.
    int64_t times[5];
    for (int64_t &t : times) {
        t = RunOnce(cards, -1);
        ASSERT_EQ(Outcome(file), "whole");
        unlink(file.c_str());
    }
    std::sort(times, times + 5);
    const int64_t save_us = std::max<int64_t>(times[2], 1);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> delay(0, save_us + save_us / 4);
    int none = 0, whole = 0;
    for (int i = 0; i < runs; ++i) {
        const int64_t after = delay(random);
        RunOnce(cards, after);
        const std::string outcome = Outcome(file);
        ASSERT_TRUE(outcome == "none" || outcome == "whole") << "run " << i << ", killed after " << after
                                                             << " us: the game file is " << outcome;
        (outcome == "none" ? none : whole)++;
        // The next run saves a new file again; a temporary file left by the
        // killed save must not stop it.
        unlink(file.c_str());
    }
    printf("%d kills within %lld us of a first save: %d left no file, %d the whole file\n", runs, (long long)save_us,
           none, whole);
}

} // namespace
