// Start-up's pieces that can run in this process: the release and video
// timing, the command-line copy, the game's sprintf forwarder and the error
// box's line breaking.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "disc_fixture.h"
#include "frontend/disc_check.h"
#include "frontend/error_box.h"
#include "frontend/prefs.h"
#include "frontend/startup.h"
#include "game/game_globals.h"
#include "nubo/kernel.h"
#include "nubo/vram_shadow.h"
#include "platform/sdl3_common.h"
#include "test_util.h"

namespace {

// The error box's lines, measured in bytes (the fallback box's columns).
TEST(ErrorBox, LinesBreakAtSpacesThenInsideWordsNeverInsideACharacter) {
    struct Case {
        const char *text;
        int32_t columns;
        const char *wrapped;
    } cases[] = {
        {"short", 10, "short"},
        {"", 10, ""},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"one  two", 4, "one\ntwo"},                              // the spaces at the break go
        {"abcdefghij klm", 4, "abcd\nefgh\nij\nklm"},             // a word wider than a line
        {"first\n\nthird line", 20, "first\n\nthird line"},     // its own line breaks stay
        {"ab\xC3\xA9\xC3\xA9", 3, "ab\n\xC3\xA9\n\xC3\xA9"}, // a two-byte character stays whole
    };
    for (const Case &c : cases) {
        char out[256];
        error_box_wrap_columns(c.text, c.columns, out, sizeof out);
        EXPECT_STREQ(out, c.wrapped) << c.text;
    }
}

TEST(StartupTiming, PreferencesEnvironmentAndReleaseSettleTheTiming) {
    kvtest::TempDir dir{"kv-timing"};
    const std::string europe = kvdisc::WriteGameDisc(dir.path, "TQES_022.91;1", "europe");
    const std::string japan = kvdisc::WriteGameDisc(dir.path, "TQPS_051.84;1", "japan");
    const std::string lower = kvdisc::WriteGameDisc(dir.path, "tqes_022.91;1", "lower");
    const std::string unreadable = dir.file("none.cue");
    struct Case {
        int timing;
        const char *video; // null: KV7_VIDEO unset
        std::string disc;
        int want_60, want_region, want_pal_height, want_picture;
    } cases[] = {
        {0, nullptr, europe, 0, 0, 0, 256},
        {1, nullptr, europe, 1, 0, 1, 256},
        {1, "NTSC", europe, 0, 0, 0, 256}, // case-sensitive: anything but "ntsc" is 50 Hz
        {1, "pal", europe, 0, 0, 0, 256},
        {0, "ntsc", europe, 1, 0, 1, 256},
        {1, "", europe, 1, 0, 1, 256},      // empty counts as absent
        {0, nullptr, lower, 0, 0, 0, 256},  // the boot name is compared without case
        {1, nullptr, unreadable, 1, 0, 1, 256},
        {0, nullptr, japan, 1, 1, 0, 240},  // the Japanese release always runs at 60 Hz
        {0, "pal", japan, 1, 1, 0, 240},
    };
    for (const Case &c : cases) {
        if (c.video)
            setenv("KV7_VIDEO", c.video, 1);
        else
            unsetenv("KV7_VIDEO");
        const int got = startup_settle_timing(c.timing, c.disc.c_str());
        const std::string what = c.disc + " timing " + std::to_string(c.timing) + " KV7_VIDEO " + (c.video ? c.video : "-");
        EXPECT_EQ(got, c.want_60) << what;
        EXPECT_EQ(video_60hz, c.want_60) << what;
        EXPECT_EQ(region_id, c.want_region) << what;
        EXPECT_EQ(region_timing_from_environment(), c.video && c.video[0] ? 1 : 0) << what;
        EXPECT_EQ(Nubo_GpuGetPalHeightNtsc(), c.want_pal_height) << what;
        ASSERT_NE(region_record, nullptr);
        EXPECT_EQ(region_record->picture_height, c.want_picture) << what;
    }
    unsetenv("KV7_VIDEO");
    EXPECT_EQ(std::string(game_card_names[0], 12), "BITQPSP05184");
}

TEST(StartupArguments, CopiesEveryArgumentAndEndsWithNull) {
    char a0[] = "korvane-pc", a1[] = "/discs/ü x.cue";
    char *argv[] = {a0, a1, nullptr};
    char **args = startup_utf8_arguments(2, argv);
    ASSERT_NE(args, nullptr);
    EXPECT_STREQ(args[0], a0);
    EXPECT_STREQ(args[1], a1);
    EXPECT_NE(args[1], a1) << "copies, not the originals";
    EXPECT_EQ(args[2], nullptr);
}

TEST(StartupForwarders, SprintfNeverPassesAKnownBufferSize) {
    char small[8];
    const int n = psx_sprintf(small, "%s-%d", "abcdef", 12345);
    EXPECT_EQ(n, 12) << "the full length, as sprintf reports it";
    EXPECT_STREQ(small, "abcdef-");
    char big[32];
    psx_sprintf(big, "%02d:%02d", 3, 7);
    EXPECT_STREQ(big, "03:07");
    char *heap = (char *)malloc(16);
    psx_sprintf(heap, "%d", 42); // size unknown to the forwarder: plain sprintf
    EXPECT_STREQ(heap, "42");
    free(heap);
}

TEST(StartupPrefs, SavingWithoutALocationDoesNothing) {
    // No prefs_locate was run in this process: the path is empty, nothing is
    // written and nothing is printed.
    EXPECT_STREQ(prefs_path(), "");
    kvtest::TempDir dir{"kv-nosave"};
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    prefs_init_defaults();
    ::testing::internal::CaptureStderr();
    disc_ops_save_prefs(nullptr, prefs_defaults());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(kvtest::FileExists(dir.file("korvane.toml")));
    ASSERT_EQ(chdir(old_cwd), 0);
}

TEST(StartupQuit, TheVblankHookCountsAndEndsTheRunAfterAQuitRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vsync_exit_hook();
            vsync_exit_hook();
            Nubo_VideoRequestQuit(); // as the settings menu's "Quit game" does
            vsync_exit_hook();
            _exit(3); // not reached
        },
        ::testing::ExitedWithCode(0), "korvane-pc: exit after 3 vsyncs\n");
}

} // namespace
