// The program's start: the built korvane-pc run with a controlled environment
// and a time bound; its standard error and exit status are checked.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "game_data.h"
#include "test_util.h"

namespace {

const std::string kProgram = KV_PROGRAM_PATH;

std::string Usage() {
    return "usage: " + kProgram + " <Korvane (Europe).cue>\n       (or set KV7_DISC to the CUE file)\n";
}

// Every run starts from a clean slate of the variables start-up reads.
std::vector<std::string> Env(std::vector<std::string> extra) {
    std::vector<std::string> env = {"NUBO_HEADLESS", "KV7_DISC",  "KV7_VIDEO",        "KV7_LINK",
                                    "KV7_CONFIG_HOME", "NUBO_AUDIO_CLOCK", "KV7_SETTINGS_SCRIPT",
                                    "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

struct StartupTest : ::testing::Test {
    kvtest::TempDir dir{"kv-start"};
    std::string europe, usa, missing;
    void SetUp() override {
        europe = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::EUROPE), "europe");
        usa = kvdisc::WriteGameDisc(dir.path, "TQUS_933.18;1", "usa");
        missing = dir.file("missing.cue");
    }
};

TEST_F(StartupTest, WithoutAnImageItPrintsTheUsageAndExits2) {
    struct Case {
        const char *name;
        std::vector<std::string> env;
    } cases[] = {
        {"headless", {"NUBO_HEADLESS=1"}},
        {"empty KV7_DISC counts as absent", {"NUBO_HEADLESS=1", "KV7_DISC="}},
        {"empty NUBO_HEADLESS is interactive; no one can answer the dialog", {"NUBO_HEADLESS=", "KV7_CONFIG_HOME=" + dir.file("cfg")}},
    };
    for (const Case &c : cases) {
        kvtest::RunResult r = kvtest::Run(kProgram, {}, Env(c.env), 120000, dir.path);
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(Usage()), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.size() >= Usage().size() ? r.err.substr(r.err.size() - Usage().size()) : r.err, Usage())
            << c.name;
    }
    // The headless run prints the usage text and nothing else.
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"NUBO_HEADLESS=1"}), 120000, dir.path);
    EXPECT_EQ(r.err, Usage());
    EXPECT_EQ(r.out, "");
}

TEST_F(StartupTest, InteractiveRunsWriteTheBannerLogAndCardFolders) {
    const std::string cfg = dir.file("cfg");
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"KV7_CONFIG_HOME=" + cfg}), 120000, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    const std::string banner = "Korvane PC; preferences " + cfg + "/korvane.toml\n";
    EXPECT_EQ(r.err.rfind(banner, 0), 0u) << r.err;
    const std::string log = kvtest::ReadFile(cfg + "/korvane.log");
    EXPECT_NE(log.find(banner), std::string::npos) << log;
    EXPECT_NE(log.find(Usage()), std::string::npos) << log;
    EXPECT_TRUE(kvtest::FileExists(cfg + "/bu00"));
    EXPECT_TRUE(kvtest::FileExists(cfg + "/bu10"));
}

// A start keeps the last run's log as korvane.log.1 (one generation), so
// that the restart a user tries first after a failure does not wipe it.
TEST_F(StartupTest, AStartKeepsThePreviousLog) {
    const std::string cfg = dir.file("cfg");
    ASSERT_EQ(mkdir(cfg.c_str(), 0777), 0);
    ASSERT_TRUE(kvtest::WriteFile(cfg + "/korvane.log", "the failed run's last line\n"));
    ASSERT_TRUE(kvtest::WriteFile(cfg + "/korvane.log.1", "the run before that\n"));
    const std::string banner = "Korvane PC; preferences " + cfg + "/korvane.toml\n";
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"KV7_CONFIG_HOME=" + cfg}), 120000, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(kvtest::ReadFile(cfg + "/korvane.log.1"), "the failed run's last line\n");
    const std::string first = kvtest::ReadFile(cfg + "/korvane.log");
    EXPECT_EQ(first.rfind(banner, 0), 0u) << first;
    // The next start keeps this run's log in turn.
    r = kvtest::Run(kProgram, {}, Env({"KV7_CONFIG_HOME=" + cfg}), 120000, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(kvtest::ReadFile(cfg + "/korvane.log.1"), first);
    // Where the older log cannot go (a folder in the way), the start says so
    // and logs on.
    ASSERT_EQ(remove((cfg + "/korvane.log.1").c_str()), 0);
    ASSERT_EQ(mkdir((cfg + "/korvane.log.1").c_str(), 0777), 0);
    ASSERT_TRUE(kvtest::WriteFile(cfg + "/korvane.log.1/x", "x"));
    r = kvtest::Run(kProgram, {}, Env({"KV7_CONFIG_HOME=" + cfg}), 120000, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("korvane-pc: cannot keep the previous log as " + cfg + "/korvane.log.1: "), std::string::npos)
        << r.err;
    EXPECT_EQ(kvtest::ReadFile(cfg + "/korvane.log").rfind(banner, 0), 0u);
}

// The id of a process that has ended (for the name of a temporary file it left).
long EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return (long)child;
}

// A start that forgets the remembered image rewrites the preferences: the
// user's own text is kept beside it once, and no temporary file of a save
// that was killed outlives the start.
TEST_F(StartupTest, InteractiveStartKeepsTheUsersPreferencesTextAndClearsLeftovers) {
    const std::string cfg = dir.file("cfg");
    ASSERT_EQ(mkdir(cfg.c_str(), 0777), 0);
    const std::string old_text = "\xEF\xBB\xBF# my notes on these settings\n[graphics]\ninternal_resolution = 2\n"
                                 "[mods]\nspeed = 11\n[audio]\nvolume = loud\n[disc]\nimage = \"" +
                                 dir.file("gone.cue") + "\"\n";
    ASSERT_TRUE(kvtest::WriteFile(cfg + "/korvane.toml", old_text));
    const std::string leftover = cfg + "/korvane.toml." + std::to_string(EndedProcessId()) + ".tmp";
    ASSERT_TRUE(kvtest::WriteFile(leftover, "half a file"));
    const std::vector<std::string> env = Env({"KV7_CONFIG_HOME=" + cfg});
    const std::string kept = "korvane-pc: the previous preferences file is kept as " + cfg + "/korvane.toml.bak\n";

    kvtest::RunResult r = kvtest::Run(kProgram, {}, env, 120000, dir.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(kvtest::ReadFile(cfg + "/korvane.toml.bak"), old_text);
    EXPECT_NE(r.err.find(kept), std::string::npos) << r.err;
    const std::string now = kvtest::ReadFile(cfg + "/korvane.toml");
    EXPECT_NE(now.find("internal_resolution = 2\n"), std::string::npos) << now;
    EXPECT_NE(now.find("[disc]\nimage = \"\"\n"), std::string::npos) << "the image is forgotten\n" << now;
    DIR *d = opendir(cfg.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << e->d_name;
    closedir(d);
}

TEST_F(StartupTest, HeadlessImageFailuresExit1WithTheirMessage) {
    const std::string no_pack = kvdisc::WriteGameDisc(dir.path, "TQES_022.91;1", "no_pack");
    struct Case {
        std::vector<std::string> args, env;
        std::string err;
    } cases[] = {
        {{missing}, {}, "korvane-pc: cannot open disc image " + missing + "\n"},
        {{}, {"KV7_DISC=" + missing}, "korvane-pc: cannot open disc image " + missing + "\n"},
        {{usa},
         {},
         "korvane-pc: This is the USA release of Korvane (TQUS-93318); this port needs the European PAL disc "
         "TQES-02291 or the Japanese disc TQPS-05184.\n"},
        // The argument wins over KV7_DISC.
        {{missing}, {"KV7_DISC=" + europe}, "korvane-pc: cannot open disc image " + missing + "\n"},
        // A supported release whose disc lacks the game's data file.
        {{no_pack}, {}, "korvane-pc: The game's data file \\Q9.BIN;1 is not on the disc image.\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("NUBO_HEADLESS=1");
        kvtest::RunResult r = kvtest::Run(kProgram, c.args, Env(env), 120000, dir.path);
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_GE(r.err.size(), c.err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
    }
}

TEST_F(StartupTest, ASupportedImageEntersTheGamesFrameLoop) {
    // The release and timing that start-up settles are checked in the start-up
    // unit test; here each supported release is started for real.
    const std::string japan = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::JAPAN), "japan");
    struct Case {
        std::string disc;
        const char *video; // KV7_VIDEO, null when unset
    } cases[] = {
        {europe, nullptr},
        {europe, "ntsc"},
        {japan, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = {"NUBO_HEADLESS=1", "KV7_DISC=" + c.disc};
        if (c.video) env.push_back(std::string("KV7_VIDEO=") + c.video);
        // The frame loop never returns: the run is still going when the time bound ends it.
        kvtest::RunResult r = kvtest::Run(kProgram, {}, Env(env), 1500, dir.path);
        EXPECT_TRUE(r.timed_out) << r.status << "\n" << r.err;
        // A headless start-up prints nothing of its own, and the game has nothing to say.
        EXPECT_EQ(r.err.find("korvane-pc:"), std::string::npos) << r.err;
    }
}

TEST_F(StartupTest, InteractiveRunsNameTheDiscAndReleaseAndCopyOldCardsOnce) {
    const std::string cfg = dir.file("cfg");
    ASSERT_EQ(mkdir(dir.file("bu00").c_str(), 0777), 0);
    kvtest::WriteFile(dir.file("bu00/OLDSAVE"), "card");
    const std::vector<std::string> env =
        Env({"KV7_CONFIG_HOME=" + cfg, "KV7_DISC=" + missing, "NUBO_CARD_TIMING", "NUBO_CD_TIMING"});
    const std::string copied = "korvane-pc: memory card bu00: copied 1 file(s) from ";
    // As soon as the disc is taken, the wait for the first picture is explained.
    const std::string loading = "korvane-pc: the console's loading times are kept (the memory cards' start-up and "
                                "the disc's reads): the first picture comes after about 15 s; "
                                "NUBO_CARD_TIMING=instant NUBO_CD_TIMING=instant skip them\n";

    // Each run goes on into the game until it is ended, once it has named
    // the release.
    const std::string release = "korvane-pc: European PAL release (TQES-02291)\n";
    kvtest::RunResult r = kvtest::RunUntil(kProgram, {europe}, env, release, 120000, dir.path);
    EXPECT_TRUE(r.timed_out) << r.status << "\n" << r.err;
    const std::string lines[] = {
        "Korvane PC; preferences " + cfg + "/korvane.toml\n",
        "korvane-pc: disc " + europe + "\n",
        loading,
        release,
    };
    const std::string log = kvtest::ReadFile(cfg + "/korvane.log");
    size_t at = 0;
    for (const std::string &line : lines) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << log;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(r.err.find(copied), std::string::npos) << r.err;
    EXPECT_EQ(kvtest::ReadFile(cfg + "/bu00/OLDSAVE"), "card");
    EXPECT_TRUE(kvtest::FileExists(cfg + "/bu10"));

    // The second start finds the new card folder in use and copies nothing;
    // with both timings instant there is no wait to explain.
    std::vector<std::string> instant = env;
    instant.insert(instant.end(), {"NUBO_CARD_TIMING=instant", "NUBO_CD_TIMING=instant"});
    r = kvtest::RunUntil(kProgram, {europe}, instant, release, 120000, dir.path);
    EXPECT_EQ(r.err.find(copied), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane-pc: disc " + europe + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("loading times"), std::string::npos) << r.err;
}

} // namespace
