// Files in a card folder that the game did not write, met as a player meets
// them: the whole program run headless on the generated disc saves the game
// file from the main menu's card item into the card folder of
// KV7_CONFIG_HOME (a headless run keeps its cards there when it names one,
// not in the working folder). A save leaves every other file of the folder
// as it was, hidden temporary files that look like the program's own
// included, and clears only a temporary file of its own that a save cut
// short left. A folder full of other files still makes the card full, as
// the game counts it, and the log names those files and the folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scenario_play.h"
#include "test_util.h"
#include "whole_disc.h"

namespace {

const char *const kGameFile = "DIUBADS68877UB0_LDRP";   // the European release's game file

// From the title to the main menu's card item (its sixth), its save (three
// lines up from where the cursor starts) to the card in port 1, confirmed;
// the save let finish, and the run's end.
const char *const kSaveFromTheMainMenu = "until 1.4 900\nwait 30\npress start\nwait 60\n"
                                         "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                                         "press down\nwait 10\npress down\nwait 10\n"
                                         "press circle\nuntil 1.72 600\nwait 100\n"
                                         "press up\nwait 10\npress up\nwait 10\npress up\nwait 10\n"
                                         "press circle\nwait 300\npress left\nwait 10\npress circle\nwait 300\n"
                                         "quit\n";

// The id of a process that has ended.
long EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return (long)child;
}

bool WriteOld(const std::string &path, const std::string &contents) {
    if (!kvtest::WriteFile(path, contents)) return false;
    const struct timeval hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    return utimes(path.c_str(), hour_ago) == 0;
}

// The log's line that holds `words`, or "".
std::string LineWith(const std::string &log, const std::string &words) {
    const size_t at = log.find(words);
    if (at == std::string::npos) return "";
    const size_t start = log.rfind('\n', at) + 1;
    return log.substr(start, log.find('\n', at) - start);
}

struct Folder {
    std::string out, config, card;
};

Folder MakeFolder(const std::string &name) {
    Folder f;
    f.out = scenario::OutFolder(name);
    f.config = f.out + "/config";
    f.card = f.config + "/bu00";
    for (const std::string &folder : {f.card, f.config + "/bu10", f.out + "/bu00", f.out + "/bu10"}) {
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    unlink((folder + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(folder.c_str());
    }
    mkdir(f.config.c_str(), 0777);
    mkdir(f.card.c_str(), 0777);
    return f;
}

TEST(CardFolderFiles, ASaveTouchesNoFileOfTheFolderButItsOwnAndAFullFolderIsNamed) {
    kvtest::TempDir discs("kv-card-folder");
    const std::string disc = kvdata::WriteWholeGameDisc(discs.path, kvdata::EUROPE, "europe");

    // A card folder with hidden files of others beside a temporary file the
    // program left when a save of the game file was cut short, all an hour
    // old, and a file of another program.
    const Folder saving = MakeFolder("card_folder_save");
    const std::vector<std::string> others = {".notes.tmp", ".x.999999999.tmp",
                                             std::string(".") + kGameFile + ".999999999.tmp",
                                             ".OTHER." + std::to_string(EndedProcessId()) + ".tmp", "NOTES.TXT"};
    for (const std::string &name : others) ASSERT_TRUE(WriteOld(saving.card + "/" + name, "not the game's"));
    const std::string leftover = std::string(".") + kGameFile + "." + std::to_string(EndedProcessId()) + ".tmp";
    ASSERT_TRUE(WriteOld(saving.card + "/" + leftover, "half a save"));

    // A card folder of 23 files of a block each that the game did not write.
    const Folder full = MakeFolder("card_folder_full");
    for (int i = 0; i < 23; ++i) {
        char name[16];
        snprintf(name, sizeof name, "OTHER%02d", i);
        ASSERT_TRUE(kvtest::WriteFile(full.card + "/" + name, std::string(8192, 'x')));
    }

    scenario::Running *runs[2];
    const Folder *folders[2] = {&saving, &full};
    for (int k = 0; k < 2; ++k)
        runs[k] = scenario::Start(disc, kSaveFromTheMainMenu, folders[k]->out,
                                  {"KV7_CONFIG_HOME=" + folders[k]->config, "NUBO_CARD_TIMING=instant"});
    scenario::Outcome o[2];
    for (int k = 0; k < 2; ++k) o[k] = scenario::Finish(runs[k]);

    {
        SCOPED_TRACE("a save among other files");
        ASSERT_EQ(o[0].run.status, 0) << o[0].run.err;
        EXPECT_TRUE(scenario::PassedThrough(o[0].jobs, {{1, 4}, {1, 71}, {1, 72}}));
        EXPECT_EQ(kvtest::ReadFile(saving.card + "/" + kGameFile).size(), 8192u) << "the game file saved whole";
        for (const std::string &name : others)
            EXPECT_EQ(kvtest::ReadFile(saving.card + "/" + name), "not the game's") << name << " was touched";
        EXPECT_FALSE(kvtest::FileExists(saving.card + "/" + leftover)) << "the save's own leftover stays";
        EXPECT_NE(LineWith(o[0].run.err, "removed '" + saving.card + "/" + leftover + "'"), "") << o[0].run.err;
        // The headless run keeps its cards in KV7_CONFIG_HOME, and writes no
        // log or preferences file there.
        EXPECT_FALSE(kvtest::FileExists(saving.out + "/bu00")) << "a card folder in the working folder";
        EXPECT_TRUE(kvtest::FileExists(saving.config + "/bu10"));
        EXPECT_FALSE(kvtest::FileExists(saving.config + "/korvane.log"));
        EXPECT_FALSE(kvtest::FileExists(saving.config + "/korvane.toml"));
    }
    {
        SCOPED_TRACE("a folder full of other files");
        ASSERT_EQ(o[1].run.status, 0) << o[1].run.err;
        EXPECT_TRUE(scenario::PassedThrough(o[1].jobs, {{1, 4}, {1, 71}, {1, 72}}));
        EXPECT_FALSE(kvtest::FileExists(full.card + "/" + kGameFile)) << "the game's rule for a full card went";
        EXPECT_NE(LineWith(o[1].run.err, "has no room (15 of 15 blocks in use, 1 more needed)"), "") << o[1].run.err;
        // The log names the files the card's first 15 listed, the 8 more and the folder.
        const std::string named = LineWith(o[1].run.err, "card in port 1: 15 file(s) that the game did not write "
                                                         "take 15 of its 15 blocks: OTHER00 (8192 bytes), ");
        ASSERT_NE(named, "") << o[1].run.err;
        EXPECT_NE(named.find("OTHER14 (8192 bytes); 8 more file(s) lie there beyond the 15 a card lists"),
                  std::string::npos)
            << named;
        EXPECT_NE(named.find("the card's folder is " + full.card + "/: "), std::string::npos) << named;
        EXPECT_EQ(scenario::Files(full.card).size(), 23u);
    }
}

} // namespace
