// The program's start: the built korvane-pc run with a controlled environment
// and a time bound; its standard error and exit status are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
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
        europe = kvdisc::WriteGameDisc(dir.path, "TQES_022.91;1", "europe");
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
        kvtest::RunResult r = kvtest::Run(kProgram, {}, Env(c.env), 20000, dir.path);
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(Usage()), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.size() >= Usage().size() ? r.err.substr(r.err.size() - Usage().size()) : r.err, Usage())
            << c.name;
    }
    // The headless run prints the usage text and nothing else.
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"NUBO_HEADLESS=1"}), 20000, dir.path);
    EXPECT_EQ(r.err, Usage());
    EXPECT_EQ(r.out, "");
}

TEST_F(StartupTest, InteractiveRunsWriteTheBannerLogAndCardFolders) {
    const std::string cfg = dir.file("cfg");
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"KV7_CONFIG_HOME=" + cfg}), 20000, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    const std::string banner = "Korvane PC; preferences " + cfg + "/korvane.toml\n";
    EXPECT_EQ(r.err.rfind(banner, 0), 0u) << r.err;
    const std::string log = kvtest::ReadFile(cfg + "/korvane.log");
    EXPECT_NE(log.find(banner), std::string::npos) << log;
    EXPECT_NE(log.find(Usage()), std::string::npos) << log;
    EXPECT_TRUE(kvtest::FileExists(cfg + "/bu00"));
    EXPECT_TRUE(kvtest::FileExists(cfg + "/bu10"));
}

TEST_F(StartupTest, HeadlessImageFailuresExit1WithTheirMessage) {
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
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("NUBO_HEADLESS=1");
        kvtest::RunResult r = kvtest::Run(kProgram, c.args, Env(env), 20000, dir.path);
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_GE(r.err.size(), c.err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
    }
}

TEST_F(StartupTest, ASupportedImageEntersTheFrameLoop) {
    // The frame loop never returns: the run is still going when the time bound ends it.
    kvtest::RunResult r = kvtest::Run(kProgram, {}, Env({"NUBO_HEADLESS=1", "KV7_DISC=" + europe}), 3000, dir.path);
    EXPECT_TRUE(r.timed_out) << r.status << "\n" << r.err;
    EXPECT_EQ(r.err.find("korvane-pc:"), std::string::npos) << r.err;

    const std::string cfg = dir.file("cfg2");
    r = kvtest::Run(kProgram, {europe}, Env({"KV7_CONFIG_HOME=" + cfg, "KV7_DISC=" + missing}), 3000, dir.path);
    EXPECT_TRUE(r.timed_out) << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find("korvane-pc: disc " + europe + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane-pc: European PAL release (TQES-02291)\n"), std::string::npos) << r.err;
}

} // namespace
