// The movie player end to end, timed: the 30-frame synthetic movie of
// tests/movie_disc.h streams from its disc image through the game's frame
// loop, the drive model, the CD library, the movie decoding library, the
// motion decoder and the mixer, headless on the audio clock. Reported as
// emulated seconds per wall second (above 1: faster than real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/sound/sound.h"
#include "game_data.h"
#include "game_harness.h"
#include "movie_disc.h"
#include "nubo/kernel.h"
#include "test_util.h"

namespace {

constexpr int kFrames = 30;

// Headless on the audio clock, as the tests run; set before anything reads
// the switches.
const int g_environment = (setenv("NUBO_HEADLESS", "1", 0), setenv("NUBO_AUDIO_CLOCK", "video", 0),
                           setenv("SDL_AUDIO_DRIVER", "dummy", 0), setenv("SDL_VIDEO_DRIVER", "offscreen", 0), 0);

XaTrackEntry g_tracks[XA_TRACKS];

void BM_MovieFromDisc(benchmark::State &state) {
    static kvtest::TempDir dir("kvbenchmovie");
    static std::string cue;
    const movie_test::StreamLayout layout;
    if (cue.empty()) {
        std::vector<movie_test::MovieFrame> frames;
        for (uint32_t n = 1; n <= kFrames; ++n) frames.push_back(movie_test::MakeFrame(n));
        cue = movie_test::WriteMovieDisc(dir.path, frames, layout, nullptr);
    }
    kvgame::SetRelease(kvdata::EUROPE, 0);
    kvgame::UseDisc(cue);
    kvgame::Start();
    g_tracks[38] = {(uint32_t)layout.lead, movie_test::MovieLength(kFrames)};
    xa_index[0].table = g_tracks;
    game_options.music_volume = 16;
    double emulated = 0;
    for (auto _ : state) {
        movie_playback_state.movie.movie_number = 0;
        enter_job(0x0203);
        const uint64_t t0 = Nubo_KernelNowUs();
        int frames = 0;
        while (!(job_mode == 1 && job_state == 3) && frames < 400) {
            kvgame::Frames(1);
            ++frames;
        }
        emulated += (double)(Nubo_KernelNowUs() - t0) / 1e6;
        if (frames >= 400) state.SkipWithError("the movie did not end");
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFromDisc)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
