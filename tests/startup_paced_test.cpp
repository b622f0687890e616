// A headless run on the wall clock (NUBO_AUDIO_CLOCK=wall, paced), drawn by
// the CPU rasterizer: its fields are counted on the clock that the drive's
// timed reads follow, so the reads complete and the game reaches its title.
// Fields counted on the audio samples instead ran far ahead of the drive:
// every read seemed to stall, was started again and again, and the run
// ended blaming the disc image.
#include <gtest/gtest.h>

#include <string>

#include "game_data.h"
#include "test_util.h"

namespace {

TEST(StartupPaced, AWallClockHeadlessRunReadsTheDisc) {
    kvtest::TempDir dir("kv-paced");
    const std::string disc = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::EUROPE), "europe");
    const std::string script = dir.file("title.txt");
    ASSERT_TRUE(kvtest::WriteFile(script, "until 1.4 3000\nquit\n"));
    // The cards answer at once (their start-up is not what is tested); the
    // drive keeps its timing.
    // The run is ended only when its fields stop (a wait on the clock that
    // never ends), however slowly a busy machine plays it.
    const kvtest::RunResult r =
        kvtest::RunWatched(KV_PROGRAM_PATH, {},
                    {"KV7_DISC=" + disc, "KV7_VIDEO", "KV7_LINK", "KV7_SETTINGS_SCRIPT", "KV7_CONFIG_HOME",
                     "NUBO_HEADLESS=1", "NUBO_HEADLESS_PACED=1", "NUBO_AUDIO_CLOCK=wall", "NUBO_CD_TIMING",
                     "NUBO_CARD_TIMING=instant", "KV7_PAD_SCRIPT=" + script, "SDL_VIDEO_DRIVER=offscreen",
                     "SDL_AUDIO_DRIVER=dummy"},
                    120000, dir.path);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" job 1.4\n"), std::string::npos) << "the title never came\n" << r.err;
    EXPECT_EQ(r.err.find("failed; reading it again"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("CdRead: retry"), std::string::npos) << r.err;
}

} // namespace
