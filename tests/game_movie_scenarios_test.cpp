// The opening movie in the whole program: korvane-pc boots a generated disc
// whose stream file holds the movie where the game's fixed index looks for
// it (written sparsely, see whole_disc_movie.h), plays it through the real
// drive, streaming ring and decoder, and goes on to the title. START skips
// it; a damaged frame ends it with a message naming the stream file and the
// frame, and the game goes on to the title; never a crash or a hang.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "movie_stream.h"
#include "scenario_play.h"
#include "test_util.h"
#include "whole_disc_movie.h"

namespace {

using scenario::FieldOf;
using scenario::Outcome;
using scenario::PassedThrough;
using scenario::Play;

constexpr int kFrames = 60;

std::vector<movie_test::MovieFrame> Frames(int width = 320, int height = 240) {
    std::vector<movie_test::MovieFrame> frames;
    for (uint32_t n = 1; n <= kFrames; ++n) frames.push_back(movie_test::MakeFrame(n, width, height));
    return frames;
}

// Bytes that follow no rule of the stream (a fixed sequence, so that runs repeat).
void Garbage(uint8_t *p, size_t n, uint32_t seed) {
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        p[i] = (uint8_t)(seed >> 16);
    }
}

struct MovieScenarios : ::testing::Test {
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() { discs = new kvtest::TempDir("kv-movie-scenario"); }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
    static std::string Disc(int32_t release, const std::string &name,
                            const std::vector<movie_test::MovieFrame> &frames) {
        const std::string cue = kvdata::WriteWholeGameDiscWithMovie(discs->path, release, name, frames);
        EXPECT_FALSE(cue.empty()) << name;
        return cue;
    }
};
kvtest::TempDir *MovieScenarios::discs;

// The track file reaches past the movie's indexed end, some 440 MB, while
// the disk holds only the volume and the movie's few hundred sectors.
TEST_F(MovieScenarios, TheSparseDiscTakesLittleRoom) {
    Disc(kvdata::EUROPE, "sparse", Frames());
    struct stat st;
    ASSERT_EQ(stat((discs->path + "/sparse.bin").c_str(), &st), 0);
    EXPECT_GE((long long)st.st_size, (167224LL + 19680) * 2352);
    EXPECT_LT((long long)st.st_blocks * 512, 64LL << 20) << "the hole before the movie takes room";
    printf("sparse disc: %lld bytes long, %lld bytes on the disk\n", (long long)st.st_size,
           (long long)st.st_blocks * 512);
}

// The script's START: held for a few game frames, since a movie frame can
// take several fields when its decode is slow.
const char *const kSkip = "until 2.4 900\nwait 100\ncapture movie\nhold start 12\nuntil 1.4 300\n";
constexpr long kPressAt = 100, kPressEnds = 100 + 12 + 8;

// Boot: the logo, the movie (job 2.3 starts it, 2.4 opens and plays it),
// START held 100 fields in: the movie stops, the title comes (1.3, 1.4),
// its picture on screen before. The Japanese release skips the same way.
TEST_F(MovieScenarios, StartSkipsTheOpeningMovie) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        const char *name = release == kvdata::JAPAN ? "movie_skip_japan" : "movie_skip";
        const std::string disc = Disc(release, name, Frames());
        const std::string out = scenario::OutFolder(name);
        const Outcome o = Play(disc, std::string(kSkip) + "wait 30\ncapture title\nquit\n", out);
        ASSERT_EQ(o.run.status, 0) << name << "\n" << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{1, 2}, {2, 3}, {2, 4}, {1, 3}, {1, 4}})) << name;
        const long shown = FieldOf(o, {1, 3}) - FieldOf(o, {2, 4});
        EXPECT_GE(shown, kPressAt) << name << ": the movie ended before the press";
        EXPECT_LE(shown, kPressEnds) << name << ": the press did not stop the movie";
        EXPECT_EQ(scenario::PngSize(out + "/movie.png").first, 320) << name;
        EXPECT_FALSE(kvtest::ReadFile(out + "/movie.png") == kvtest::ReadFile(out + "/title.png")) << name;
        EXPECT_EQ(o.run.err.find("movie stream"), std::string::npos) << o.run.err;
        scenario::Report(name, o, release == kvdata::JAPAN ? 60 : 50);
    }
}

// The movie's frames, intact and with frame 10 of garbage, by what the
// garbage hits. Intact, the movie plays its 60 frames and ends by itself
// when the stream runs dry. A frame the player cannot show (a size its
// buffers do not take, more words than a frame holds) ends the movie there,
// in far less time, with a message naming the stream file, the frame and its
// sector in the file (the movie's first sector 167,224, a lead of 16, frame
// 10's window 9 x 6 sectors on: 167,294); the title follows. Garbage that
// passes those checks shows as a garbled picture, and sectors whose stream
// headers are garbage are passed over: the movie plays on and START still
// skips it.
TEST_F(MovieScenarios, AMovieFrameOfGarbage) {
    enum Hit { NONE, SIZE, WORDS, BITSTREAM, SECTORS };
    struct Case {
        const char *name;
        Hit hit;
        const char *message;  // nullptr: no message
    } cases[] = {
        {"intact", NONE, nullptr},
        {"frame_size", SIZE, "frame 10 at sector 167294 of the file ("},
        {"frame_words", WORDS, "frame 10 at sector 167294 of the file (320 x 240 pixels, 65535 words)"},
        {"frame_bitstream", BITSTREAM, nullptr},
        {"frame_sectors", SECTORS, nullptr},
    };
    long intact = 0;
    for (const Case &c : cases) {
        std::vector<movie_test::MovieFrame> frames = Frames();
        for (std::vector<uint8_t> &s : frames[9].sectors) {
            switch (c.hit) {
            case NONE:
                break;
            case SIZE:
                Garbage(&s[16], s.size() - 16, 7);
                s[16] = s[17] = s[18] = s[19] = 0x5A;
                break;
            case WORDS:
                Garbage(&s[movie_test::kHeaderBytes], movie_test::kBodyBytes, 11);
                break;
            case BITSTREAM:
                Garbage(&s[movie_test::kHeaderBytes + 8], movie_test::kBodyBytes - 8, 13);
                break;
            case SECTORS:
                Garbage(s.data(), s.size(), 17);
                break;
            }
        }
        uint8_t *body = &frames[9].sectors[0][movie_test::kHeaderBytes];
        if (c.hit == WORDS) body[0] = body[1] = 0xFF;
        if (c.hit == BITSTREAM) {
            const uint8_t head[8] = {200, 0, 0x00, 0x38, 1, 0, 2, 0};  // 200 words, scale 1, version 2
            memcpy(body, head, sizeof head);
        }
        const bool press = c.hit == BITSTREAM || c.hit == SECTORS;
        const std::string disc = Disc(kvdata::EUROPE, c.name, frames);
        const std::string script = press ? std::string(kSkip) + "quit\n" : "until 2.4 900\nuntil 1.4 900\nquit\n";
        const Outcome o = Play(disc, script, scenario::OutFolder(std::string("movie_") + c.name));
        EXPECT_FALSE(o.run.timed_out) << c.name;
        ASSERT_EQ(o.run.status, 0) << c.name << "\n" << o.run.err;
        EXPECT_TRUE(PassedThrough(o.jobs, {{2, 3}, {2, 4}, {1, 3}, {1, 4}})) << c.name;
        const long shown = FieldOf(o, {1, 3}) - FieldOf(o, {2, 4});
        const size_t line = o.run.err.find("the movie stream \\Q9.STR;1 is damaged: ");
        if (c.hit == NONE) {
            intact = shown;
            EXPECT_GE(shown, 2 * kFrames) << "the movie did not play its frames";
            scenario::Report("movie played", o, 50);
        }
        if (c.message) {
            ASSERT_NE(line, std::string::npos) << c.name << "\n" << o.run.err;
            EXPECT_NE(o.run.err.find(c.message, line), std::string::npos) << c.name << "\n" << o.run.err;
            EXPECT_NE(o.run.err.find("cannot be shown; the movie ends", line), std::string::npos) << o.run.err;
            EXPECT_LT(shown, intact / 2) << c.name << ": the movie went on past the damaged frame";
            printf("%s: %s\n", c.name, o.run.err.substr(line, o.run.err.find('\n', line) - line).c_str());
        } else {
            EXPECT_EQ(line, std::string::npos) << c.name << "\n" << o.run.err;
        }
        if (press) {
            EXPECT_GE(shown, kPressAt) << c.name << ": the movie ended before the press";
            EXPECT_LE(shown, kPressEnds) << c.name << ": the press did not stop the movie";
        }
    }
}

} // namespace
