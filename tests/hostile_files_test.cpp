// Odd and hostile files where the program keeps its own: a link, a dangling
// link, a FIFO, a device or a folder at a card file's temporary name or at
// the card file itself, and the same (and a 20 MiB file) at the preferences
// file and the log of a starting program. Each gets a clear message and no
// wait, the save or the read is refused, and nothing outside the folders is
// touched: the file a link points at keeps its contents and its time, and
// no file appears outside.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/host_file.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_path.h"
#include "test_util.h"

namespace {

// Everything under a folder: relative name to contents ("<dir>", "<link>",
// "<fifo>" for what is no plain file) and modification time.
std::map<std::string, std::string> Tree(const std::string &folder, const std::string &prefix = "") {
    std::map<std::string, std::string> out;
    DIR *d = opendir(folder.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what;
        if (S_ISDIR(st.st_mode)) {
            for (const auto &[k, v] : Tree(path, prefix + name + "/")) out[k] = v;
            what = "<dir>";
        } else if (S_ISLNK(st.st_mode)) {
            what = "<link>";
        } else if (S_ISREG(st.st_mode)) {
            what = kvtest::ReadFile(path);
        } else {
            what = "<fifo>";
        }
        out[prefix + name] = what + " @" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    closedir(d);
    return out;
}

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Where an odd thing is planted.
enum Plant { kLinkToOutside, kDanglingLink, kFifo, kLinkToDevZero, kFolder };

void PlantAt(Plant plant, const std::string &path, const std::string &outside) {
    switch (plant) {
    case kLinkToOutside: ASSERT_EQ(symlink((outside + "/victim").c_str(), path.c_str()), 0); break;
    case kDanglingLink: ASSERT_EQ(symlink((outside + "/created").c_str(), path.c_str()), 0); break;
    case kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
    case kLinkToDevZero: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case kFolder: ASSERT_EQ(mkdir(path.c_str(), 0777), 0); break;
    }
}

struct HostileFiles : ::testing::Test {
    kvtest::TempDir dir{"kv-hostile"};
    std::string outside;
    void SetUp() override {
        outside = dir.file("outside");
        ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
        ASSERT_TRUE(kvtest::WriteFile(outside + "/victim", "the user's own file"));
    }
};

// A card file saved, or read, over each odd thing at its temporary name or
// its own name: refused with a log line, the card file as it was, nothing
// outside changed. A plain stale temporary file of this user does not stop
// the save.
TEST_F(HostileFiles, CardSavesRefuseOddFilesAndTouchNothingOutside) {
    Nubo_AudioInit();
    const std::string cards = dir.file("cards");
    ASSERT_EQ(mkdir(cards.c_str(), 0777), 0);
    ASSERT_EQ(memcard_folder_setup(cards.c_str()), 1);
    const struct {
        const char *what;
        Plant plant;
        bool at_temp;   // at ".SAVE.<pid>.tmp", this process's temporary name, else at "SAVE"
    } cases[] = {
        {"a link at the temporary name", kLinkToOutside, true},
        {"a dangling link at the temporary name", kDanglingLink, true},
        {"a FIFO at the temporary name", kFifo, true},
        {"a link to /dev/zero at the temporary name", kLinkToDevZero, true},
        {"a folder at the temporary name", kFolder, true},
        {"a link at the card file", kLinkToOutside, false},
        {"a dangling link at the card file", kDanglingLink, false},
        {"a FIFO at the card file", kFifo, false},
        {"a link to /dev/zero at the card file", kLinkToDevZero, false},
        {"a folder at the card file", kFolder, false},
    };
    const std::string card = cards + "/bu00/SAVE", temp = cards + "/bu00/.SAVE." + std::to_string(getpid()) + ".tmp";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::WriteFile(card, "OLD");
        if (!c.at_temp) unlink(card.c_str());
        PlantAt(c.plant, c.at_temp ? temp : card, outside);
        const auto before = Tree(outside);
        kvtest::LogCapture log;
        const double start = Seconds();
        int h = file_open("bu00:SAVE", NUBO_O_CREATE | NUBO_O_WRITE);
        if (h >= 0) {
            file_write(h, "NEW", 3);
            h = file_close(h);
        }
        if (!c.at_temp && c.plant != kLinkToOutside) {
            // The game's read of the same name (a link to a plain file is read as that file).
            const int r = file_open("bu00:SAVE", NUBO_O_READ);
            EXPECT_EQ(r, -1);
            if (r >= 0) file_close(r);
        }
        const double took = Seconds() - start;
        printf("%-45s refused in %.4f s\n", c.what, took);
        EXPECT_EQ(h, -1) << "the save is refused";
        EXPECT_LT(took, 10.0) << "no wait on an odd file";
        EXPECT_GE(log.Count(c.at_temp ? "cannot create" : "is not a file"), 1);
        if (c.at_temp) EXPECT_EQ(kvtest::ReadFile(card), "OLD");
        struct stat st;
        EXPECT_EQ(lstat((c.at_temp ? temp : card).c_str(), &st), 0) << "the odd thing is left where it was";
        EXPECT_EQ(Tree(outside), before);
        unlink(temp.c_str());
        rmdir(temp.c_str());
        unlink(card.c_str());
        rmdir(card.c_str());
    }
    // A plain temporary file left by a save that was cut short: removed, and the save goes on.
    kvtest::WriteFile(card, "OLD");
    kvtest::WriteFile(temp, "half a save");
    const int h = file_open("bu00:SAVE", NUBO_O_CREATE | NUBO_O_WRITE | NUBO_O_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(file_write(h, "NEW", 3), 3);
    EXPECT_EQ(file_close(h), h);
    EXPECT_EQ(kvtest::ReadFile(card), "NEW");
    EXPECT_FALSE(kvtest::FileExists(temp));
    memcard_folder_reset();
}

// The program started with each odd thing as its preferences file or its
// log: one line names the file and the trouble, start-up goes on to the
// disc check (here a missing disc, which ends it) without a wait, the odd
// thing stays as it was and nothing outside changes.
TEST_F(HostileFiles, StartUpNamesOddPreferencesAndLogFiles) {
    const std::string config = dir.file("config");
    const std::string big(20 * 1024 * 1024, 'x');   // one line of 20 MiB would be read for long
    std::string many_lines;
    for (int i = 0; i < 50000; ++i) many_lines += "not a preference\n";   // 850,000 bytes of invalid lines
    const struct {
        const char *what;
        const char *file;
        std::function<void(const std::string &)> plant;
        const char *message;
    } cases[] = {
        {"korvane.toml a FIFO", "korvane.toml", [&](const std::string &p) { PlantAt(kFifo, p, outside); },
         "korvane.toml is not a plain file; the preferences are not read from it"},
        {"korvane.toml a link to /dev/zero", "korvane.toml", [&](const std::string &p) { PlantAt(kLinkToDevZero, p, outside); },
         "korvane.toml is not a plain file; the preferences are not read from it"},
        {"korvane.toml a folder", "korvane.toml", [&](const std::string &p) { PlantAt(kFolder, p, outside); },
         "korvane.toml is not a plain file; the preferences are not read from it"},
        {"korvane.toml of 20 MiB", "korvane.toml", [&](const std::string &p) { ASSERT_TRUE(kvtest::WriteFile(p, big)); },
         "korvane.toml is larger than 1024 KiB, far more than any preferences file; it is not read and is left as it is"},
        {"korvane.toml of 50,000 invalid lines", "korvane.toml",
         [&](const std::string &p) { ASSERT_TRUE(kvtest::WriteFile(p, many_lines)); },
         "korvane.toml: 49980 more invalid preference lines"},
        {"korvane.log a FIFO", "korvane.log", [&](const std::string &p) { PlantAt(kFifo, p, outside); },
         "korvane.log: it is not a plain file"},
        {"korvane.log a link to /dev/zero", "korvane.log", [&](const std::string &p) { PlantAt(kLinkToDevZero, p, outside); },
         "korvane.log: it is not a plain file"},
        {"korvane.log a folder", "korvane.log", [&](const std::string &p) { PlantAt(kFolder, p, outside); },
         "korvane.log: it is not a plain file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(config.c_str(), 0777), 0);
        const std::string path = config + "/" + c.file;
        c.plant(path);
        const auto before = Tree(outside);
        struct stat planted;
        ASSERT_EQ(lstat(path.c_str(), &planted), 0);
        const double start = Seconds();
        const kvtest::RunResult r =
            kvtest::Run(KV_PROGRAM_PATH, {},
                        {"NUBO_HEADLESS", "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "KV7_LINK",
                         "KV7_CONFIG_HOME=" + config, "KV7_DISC=" + dir.file("none.cue"), "KV7_SETTINGS_SCRIPT"},
                        60000, dir.path);
        const double took = Seconds() - start;
        printf("%-40s message and exit in %.3f s\n", c.what, took);
        EXPECT_FALSE(r.timed_out) << "start-up waited on the odd file";
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("none.cue"), std::string::npos) << "start-up went on to the disc\n" << r.err;
        EXPECT_LT(r.err.size(), 8192u) << "a few lines, not one per line of the file";
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, planted.st_mode) << "the odd thing is left as it is";
        EXPECT_EQ(after.st_size, planted.st_size);
        EXPECT_EQ(Tree(outside), before);
        ASSERT_EQ(system(("rm -rf '" + config + "'").c_str()), 0);
    }
}

} // namespace
