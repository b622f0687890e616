// The movie player end to end in the audio-clocked mode: a synthetic game
// disc whose "\Q9.STR;1" holds a 30-frame movie interleaved with XA audio
// (tests/movie_disc.h) plays through the game's frame loop, the real drive
// model, CD library and streaming ring, the movie decoding library, the
// motion decoder and the SPU mixer: every frame's pixels land in the VRAM
// shadow, the audio reaches the mixer's CD input, and the player hands over
// to the main menu. A stream that never brings a frame shows how long the
// player's restarts wait against the drive's longest seek.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/sound/sound.h"
#include "game_data.h"
#include "game_harness.h"
#include "movie_disc.h"
#include "movie_stream.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/vram_shadow.h"
#include "sdk/libcd.h"
#include "test_util.h"

namespace {

constexpr int kFrames = 30;
constexpr int kWidth = 320, kHeight = 240;
constexpr uint64_t kCpuHz = 33868800;
constexpr int32_t kFullDiscSectors = 74 * 60 * 75;   // a 74-minute disc

std::vector<uint64_t> g_reads;   // emulated microseconds of each CdRead2
std::vector<int16_t> g_audio;    // the mixer's output, left and right

void Capture(const int16_t *frames, uint32_t count, void *) {
    g_audio.insert(g_audio.end(), frames, frames + 2 * count);
}

} // namespace

extern "C" {
int32_t __real_CdRead2(int32_t mode);
int32_t __wrap_CdRead2(int32_t mode) {
    g_reads.push_back(Nubo_KernelNowUs());
    return __real_CdRead2(mode);
}
}

namespace {

class MovieDisc : public ::testing::Test {
protected:
    static kvtest::TempDir *dir;
    static std::string cue;
    static int32_t q9;
    static std::vector<movie_test::MovieFrame> frames;
    static movie_test::StreamLayout layout;
    static XaTrackEntry tracks[XA_TRACKS];

    static void SetUpTestSuite() {
        for (uint32_t n = 1; n <= kFrames; ++n) frames.push_back(movie_test::MakeFrame(n, kWidth, kHeight));
        dir = new kvtest::TempDir("kvmovie");
        cue = movie_test::WriteMovieDisc(dir->path, frames, layout, &q9);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        kvgame::SetRelease(kvdata::EUROPE, 0);
        kvgame::UseDisc(cue);
        kvgame::Start();
        ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
        ASSERT_EQ(xa_index[0].base, q9) << "the stream file is found";
        // Movie 0 at the stream's lead; its length gives 30 frames.
        tracks[38] = {(uint32_t)layout.lead, movie_test::MovieLength(kFrames)};
        xa_index[0].table = tracks;
        movie_playback_state.movie.movie_number = 0;
        game_options.music_volume = 16;
        g_reads.clear();
        g_audio.clear();
        Nubo_AudioSetCapture(Capture, nullptr);
    }
    void TearDown() override { Nubo_AudioSetCapture(nullptr, nullptr); }

    static bool InJob(uint16_t job) { return (job_mode << 8 | job_state) == job; }
};

kvtest::TempDir *MovieDisc::dir;
std::string MovieDisc::cue;
int32_t MovieDisc::q9;
std::vector<movie_test::MovieFrame> MovieDisc::frames;
movie_test::StreamLayout MovieDisc::layout;
XaTrackEntry MovieDisc::tracks[XA_TRACKS];

// The largest difference of a frame rectangle's 24-bit pixels in the VRAM
// shadow from the picture, and how many pixels the shadow does not hold.
struct Compare {
    int worst = 0;
    int unknown = 0;
};
Compare CompareFrame(const RECT &rect, const mdec_test::Image &image) {
    uint8_t *map = nullptr;
    const uint16_t *vram = Nubo_GpuGetVramShadow(&map);
    Compare c;
    if (!vram) {
        c.unknown = 1;
        return c;
    }
    const uint8_t *bytes = (const uint8_t *)vram;
    for (int y = 0; y < image.height; ++y) {
        const int row = rect.y + y;
        for (int x = 0; x < image.width; ++x) {
            const int at = rect.x * 2 + x * 3;   // byte in the VRAM line
            if (!map[row * VRAM_WIDTH + at / 2] || !map[row * VRAM_WIDTH + (at + 2) / 2]) ++c.unknown;
            for (int k = 0; k < 3; ++k) {
                const int got = bytes[(size_t)row * VRAM_WIDTH * 2 + at + k];
                const int want = image.rgb[((size_t)y * image.width + x) * 3 + k];
                c.worst = std::max(c.worst, abs(got - want));
            }
        }
    }
    return c;
}

TEST_F(MovieDisc, PlaysEveryFrameIntoVramWithItsSoundThenTheMainMenu) {
    // Silence before the movie.
    kvgame::Frames(10);
    for (int16_t s : g_audio) ASSERT_EQ(s, 0);
    g_audio.clear();

    enter_job(0x0203);
    const int32_t fields0 = kvgame::Fields();
    std::vector<int> shown;   // the frame each strNext put into VRAM
    int game_frames = 0;
    while (!InJob(0x0103) && game_frames < 400) {
        kvgame::Frames(1);
        ++game_frames;
        const MovieStream &m = movie_playback_state.movie;
        if (!InJob(0x0204) || m.phase == MOVIE_PHASE_OPEN || !m.work) continue;
        if (ModeFrame == 0 || (!shown.empty() && shown.back() == ModeFrame)) continue;
        // After strNext k the frame fetched before it, frame k, is out: in
        // the rectangle the flip has just left.
        const MovieWork &w = *m.work;
        const RECT rect = w.frame_rect[w.display_index ^ 1];
        SCOPED_TRACE("frame " + std::to_string(ModeFrame));
        EXPECT_EQ(rect.w, kWidth * 3 / 2);
        const Compare c = CompareFrame(rect, frames[(size_t)ModeFrame - 1].image);
        EXPECT_EQ(c.unknown, 0);
        EXPECT_LE(c.worst, 8);
        shown.push_back(ModeFrame);
    }
    ASSERT_TRUE(InJob(0x0103)) << "the movie ended in the main menu";
    // Every frame once, in order, but the last: its fetch sets the end flag,
    // which stops the movie before that frame is shown. One read of the
    // stream, no restart.
    std::vector<int> expected;
    for (int k = 1; k < kFrames; ++k) expected.push_back(k);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(g_reads.size(), 1u);
    // Start, open, 29 frames, stop; six sectors a frame at double speed
    // (150 sectors a second) are a frame every two fields, the pace of the
    // game's frames (the decoder takes 30.3 ms a frame).
    EXPECT_LE(game_frames, 1 + 1 + kFrames + 1);
    const int32_t fields = kvgame::Fields() - fields0;
    EXPECT_GE(fields, 2 * (kFrames - 1));
    EXPECT_LE(fields, 2 * kFrames + 60);   // the drive's start: under 1.2 s
    // The tone of the audio sectors reached the mixer (music volume 16 is
    // the CD input's level 127).
    std::vector<int16_t> left;
    for (size_t i = 0; i < g_audio.size(); i += 2) left.push_back(g_audio[i]);
    ASSERT_FALSE(left.empty());
    std::sort(left.begin(), left.end());
    EXPECT_GT(left[left.size() * 3 / 4], 4000);
    EXPECT_LT(left.back(), 9500);   // the resampler overshoots a little at the edges
}

TEST_F(MovieDisc, ADeadStreamIsWaitedForAsLongAsTheDrivesLongestSeek) {
    // A movie entry past the last frame brings no frame: after its start
    // the player waits for one as long as the drive's longest seek could
    // take, then gives up for the main menu.
    tracks[38] = {(uint32_t)(layout.lead + (kFrames + 2) * layout.per_frame), movie_test::MovieLength(kFrames)};
    enter_job(0x0203);
    int game_frames = 0;
    uint64_t stopped = 0;
    while (!InJob(0x0103) && game_frames < 200) {
        kvgame::Frames(1);
        ++game_frames;
        if (!stopped && movie_playback_state.movie.phase == MOVIE_PHASE_STOP) stopped = Nubo_KernelNowUs();
    }
    ASSERT_TRUE(InJob(0x0103));
    ASSERT_EQ(g_reads.size(), 1u);
    const double waited = (double)(stopped - g_reads.front()) / 1e6;
    // The longest seek, across a 74-minute disc with the motor on, and a
    // frame's six sectors at double speed.
    const double seek = (double)seek_time(0, kFullDiscSectors) / kCpuHz + 6.0 / 150.0;
    printf("waited %.3f s for a frame after the start; longest seek and a frame %.3f s\n", waited, seek);
    EXPECT_GT(waited, seek);
    EXPECT_LT(waited, 1.5);
}

} // namespace
