// The movie player's jobs on the mode harness, with the real movie decoding
// library and motion decoder on the audio clock and a scripted streaming
// ring in place of the CD library: the frame count from the stream index,
// the end at the last frame, Start, the display switched on at the fourth
// frame, the slices of each frame with their timing and VRAM rectangles,
// re-centring on a size change, the stream restarted after a stall, and bad
// frames, bad movie numbers and decoder errors ending the movie quickly.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "mode_harness.h"
#include "movie_stream.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"
#include "sdk/libgpu.h"
#include "sdk/libpress.h"
#include "sdk/libsnd.h"

namespace {

constexpr int32_t kBase = 1000;          // the stream file's first sector
constexpr int32_t kMovieOffset = 300;    // movie 0's sectors from the base
constexpr int kSectorsPerFrame = 6;

// ---- the scripted stream -------------------------------------------------

struct FakeStream {
    std::vector<movie_test::MovieFrame> frames;
    uint32_t *ring = nullptr;
    bool streaming = false;
    size_t next = 0;             // the frame the drive delivers next
    size_t stall_after = ~size_t(0); // frames delivered before the drive stops (until a restart)
    bool stall_once = true;
    int delivered_since_start = 0;
    bool never = false;          // the drive never delivers
    int32_t last_number = -1;    // the last delivered frame number
    int reads = 0;
    std::vector<int32_t> read_from; // the sector each CdRead2 started at
    int32_t setloc = -1;
    bool holding = false;        // a frame handed out and not freed
};
FakeStream g_fs;

struct Call {
    std::string what;
    RECT rect{};
    uint64_t us = 0;
    uint32_t half = 0;
    int strnext = 0;
    std::vector<uint8_t> pixels;
};
std::vector<Call> g_calls;
int g_decodes = 0;               // DecDCTin calls
std::vector<int> g_volumes;
// The debug lines the player printed (the mode harness logs each as
// "dbg_printf(<line>)").
std::vector<std::string> DebugLines() {
    std::vector<std::string> out;
    for (const std::string &c : kvmode::Calls("dbg_printf(")) out.push_back(c.substr(11, c.size() - 12));
    return out;
}

int32_t PosToInt(const CdlLOC *p) { return CdPosToInt(p); }

} // namespace

extern "C" {

XaIndexRow xa_index[XA_INDEX_ROWS];


void SsSetSerialAttr(int16_t, int16_t, int16_t) {}
void SsSetSerialVol(int16_t, int16_t left, int16_t) { g_volumes.push_back(left); }

int32_t CdSync(int32_t, uint8_t *) { return 2; }
int32_t CdControl(uint8_t com, const uint8_t *param, uint8_t *) {
    if (com == CdlSetloc && param) g_fs.setloc = PosToInt((const CdlLOC *)param);
    return 1;
}
int32_t CdControlB(uint8_t, const uint8_t *, uint8_t *) { return 1; }
int32_t CdRead2(int32_t) {
    g_fs.reads++;
    g_fs.read_from.push_back(g_fs.setloc);
    g_fs.streaming = true;
    g_fs.delivered_since_start = 0;
    // The drive goes on from the frame at the sought sector.
    const int32_t frame = (g_fs.setloc - kBase - kMovieOffset) / kSectorsPerFrame;
    g_fs.next = 0;
    for (size_t i = 0; i < g_fs.frames.size(); ++i)
        if ((int32_t)g_fs.frames[i].number < frame) g_fs.next = i + 1;
    return 1;
}

void StSetRing(uint32_t *ring, uint32_t slots) {
    EXPECT_EQ(slots, 32u);
    g_fs.ring = ring;
}
void StSetStream(uint32_t, uint32_t, uint32_t, void (*)(void), void (*)(void)) {}
void StUnSetRing(void) { g_fs.streaming = false; }

uint32_t StGetNext(uint32_t **body, uint32_t **header) {
    Nubo_ChargeNanoseconds(1400);
    if (!g_fs.streaming || g_fs.never || g_fs.holding || g_fs.next >= g_fs.frames.size()) return 1;
    if ((size_t)g_fs.delivered_since_start >= g_fs.stall_after) return 1;
    const movie_test::MovieFrame &f = g_fs.frames[g_fs.next];
    EXPECT_LE(f.sectors.size(), 31u);
    uint8_t *headers = (uint8_t *)g_fs.ring;
    uint8_t *bodies = headers + 32 * 32;
    for (size_t i = 0; i < f.sectors.size() && i < 32; ++i) {
        memcpy(headers + i * 32, f.sectors[i].data(), 32);
        memcpy(bodies + i * 2016, f.sectors[i].data() + 32, 2016);
    }
    *body = (uint32_t *)bodies;
    *header = (uint32_t *)headers;
    g_fs.last_number = (int32_t)f.number;
    g_fs.next++;
    g_fs.delivered_since_start++;
    g_fs.holding = true;
    return 0;
}

uint32_t StFreeRing(uint32_t *body) {
    EXPECT_TRUE(g_fs.holding);
    EXPECT_EQ((uint8_t *)body, (uint8_t *)g_fs.ring + 32 * 32);
    g_fs.holding = false;
    return 0;
}

int32_t StGetBackloc(CdlLOC *loc) {
    if (g_fs.last_number < 0) return -1;
    CdIntToPos(kBase + kMovieOffset + (g_fs.last_number + 1) * kSectorsPerFrame, loc);
    if (g_fs.stall_once) g_fs.stall_after = ~size_t(0);
    return g_fs.last_number;
}

// Observed calls of the graphics and decoding libraries.
int32_t __real_LoadImage(RECT *rect, const void *pixels);
int32_t __wrap_LoadImage(RECT *rect, const void *pixels) {
    Call c{"load", *rect, Nubo_KernelNowUs(), frame_half, g_decodes, {}};
    const uint8_t *p = (const uint8_t *)pixels;
    c.pixels.assign(p, p + rect->w * rect->h * 2);
    g_calls.push_back(std::move(c));
    return __real_LoadImage(rect, pixels);
}
int32_t __real_ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b);
int32_t __wrap_ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b) {
    g_calls.push_back(Call{"clear", *rect, Nubo_KernelNowUs(), frame_half, g_decodes, {}});
    return __real_ClearImage(rect, r, g, b);
}
void __real_SetDispMask(int32_t on);
void __wrap_SetDispMask(int32_t on) {
    g_calls.push_back(Call{on ? "display on" : "display off", {}, Nubo_KernelNowUs(), frame_half, g_decodes, {}});
    __real_SetDispMask(on);
}
void __real_DecDCTin(uint32_t *codes, int32_t mode);
void __wrap_DecDCTin(uint32_t *codes, int32_t mode) {
    g_decodes++;
    g_calls.push_back(Call{"decode", {}, Nubo_KernelNowUs(), frame_half, g_decodes, {}});
    __real_DecDCTin(codes, mode);
}

} // extern "C"

namespace {

const XaTrackEntry *g_table = nullptr;
XaTrackEntry g_entries[XA_TRACKS];

void MainMenu() {}

class MoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        kvmode::Reset();
        kvmode::Job(0x0203, movie_job_start);
        kvmode::Job(0x0204, movie_job_play);
        kvmode::Job(0x0103, MainMenu);
        g_fs = FakeStream{};
        g_calls.clear();
        g_volumes.clear();
        kvmode::ClearLog();
        g_decodes = 0;
        memset(&movie_playback_state, 0, sizeof movie_playback_state);
        memset(g_entries, 0, sizeof g_entries);
        xa_index[0] = {kBase, g_entries};
        game_options.music_volume = 16;
    }
    void TearDown() override { DecDCToutCallback(nullptr); }

    // A movie of `frames` frames numbered from `first` whose index length
    // gives `count` frames.
    void Movie(int frames, uint32_t count, uint32_t first = 1, int width = 320, int height = 240) {
        g_entries[38] = {(uint32_t)kMovieOffset | 0x10000000u, (count + 20) * kSectorsPerFrame};
        for (int i = 0; i < frames; ++i) g_fs.frames.push_back(movie_test::MakeFrame(first + i, width, height));
    }

    // Runs until job 1.3 or `limit` frames; the frames run.
    int PlayToMenu(int limit = 200) {
        kvmode::Enter(0x0203);
        for (int n = 1; n <= limit; ++n) {
            kvmode::Frames(1);
            if (job_mode == 1 && job_state == 3) return n;
        }
        return -1;
    }

    static std::vector<Call> Of(const std::string &what) {
        std::vector<Call> out;
        for (const Call &c : g_calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
};

TEST_F(MoviePlayer, StartJobReadsTheStreamIndex) {
    // Length in sectors / 6 (/ 5 in the Japanese release) minus 20.
    struct Case {
        int32_t region;
        uint32_t sectors;
        uint32_t count;
    } cases[] = {{0, 1200, 180}, {1, 1200, 220}, {0, 125, 0}, {0, 30, 0}, {1, 99, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sectors);
        kvmode::SetRelease(c.region, c.region);
        g_entries[39] = {0x20000000u | 450, c.sectors};
        movie_playback_state.movie.movie_number = 1;
        cd_read_ptr = work_base + 13;
        kvmode::Enter(0x0203);
        kvmode::Frames(1);
        const MovieStream &m = movie_playback_state.movie;
        EXPECT_EQ(m.frame_count, c.count);
        EXPECT_EQ(m.frame_count_twice, c.count * 2);
        EXPECT_EQ(PosToInt(&m.position), kBase + 450);
        EXPECT_EQ(PosToInt(&m.start_position), kBase + 450);
        EXPECT_EQ(m.phase, MOVIE_PHASE_OPEN);
        EXPECT_EQ((uint8_t *)m.work, work_base + 16); // rounded up to 8
        EXPECT_EQ(cd_read_ptr, work_base + 16 + sizeof(MovieWork));
        EXPECT_EQ(job_mode, 2);
        EXPECT_EQ(job_state, 4);
    }
}

TEST_F(MoviePlayer, PlaysEveryFrameToTheEndThenTheMainMenu) {
    // Frames 1..6 with a frame count of 6: frame 6 sets the end flag when it
    // is fetched, during the fifth frame's decode, and is not shown.
    Movie(8, 6);
    const int frames = PlayToMenu();
    ASSERT_GT(frames, 0);
    // Start, open, five frames, stop.
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(g_decodes, 5);
    const std::vector<Call> loads = Of("load");
    ASSERT_EQ(loads.size(), 5u * 20u);
    EXPECT_EQ(g_fs.reads, 1);
    EXPECT_EQ(g_fs.read_from[0], kBase + kMovieOffset);
    EXPECT_EQ(g_volumes.front(), 127); // music volume 16
    EXPECT_EQ(g_volumes.back(), 0);
    // Each frame's slices: 20 of 24 units across the frame rectangle, every
    // one 16 x 240 pixels holding the frame's picture.
    const MovieWork *w = movie_playback_state.movie.work;
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(f);
        const movie_test::MovieFrame &frame = g_fs.frames[f];
        for (int s = 0; s < 20; ++s) {
            const Call &c = loads[f * 20 + s];
            EXPECT_EQ(c.strnext, f + 1);
            EXPECT_EQ(c.rect.x, s * 24);
            EXPECT_EQ(c.rect.w, 24);
            EXPECT_EQ(c.rect.h, 240);
            // The frame goes to the half not on screen: the one this game
            // frame builds and presents at its end.
            EXPECT_EQ(c.rect.y, w->frame_rect[c.half].y);
            // The slice's middle pixel against the picture (15 macroblocks
            // stacked, 16 pixels of 3 bytes a line).
            const int y = 120, x = s * 16 + 8;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.pixels[(y * 16 + 8) * 3 + k], frame.image.rgb[(y * 320 + x) * 3 + k], 6);
        }
    }
    // The halves alternate; rectangles centred in each half's 256 lines.
    EXPECT_EQ(w->frame_rect[0].y, 8 + draw_buffer[0].disp_env.disp.y);
    EXPECT_EQ(w->frame_rect[1].y, 8 + draw_buffer[1].disp_env.disp.y);
    EXPECT_NE(loads[20].rect.y, loads[40].rect.y);
    EXPECT_EQ(loads[20].rect.y, loads[60].rect.y);
    // Job 1.3 came after the stop.
    EXPECT_TRUE(Of("clear").empty());
}

TEST_F(MoviePlayer, SlicesCompleteThirtyMillisecondsAfterTheDecode) {
    Movie(4, 10);
    kvmode::Enter(0x0203);
    kvmode::Frames(5);
    const std::vector<Call> decodes = Of("decode"), loads = Of("load");
    ASSERT_EQ(decodes.size(), 3u);
    ASSERT_EQ(loads.size(), 60u);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const uint64_t t0 = decodes[f].us;
        // 15 macroblocks a slice at 101 microseconds each.
        EXPECT_NEAR((double)(loads[f * 20].us - t0), 1515.0, 30.0);
        EXPECT_NEAR((double)(loads[f * 20 + 19].us - t0), 30300.0, 30.0);
    }
}

TEST_F(MoviePlayer, DisplayStaysOffForTheFirstThreeFrames) {
    Movie(8, 8);
    kvmode::Enter(0x0203);
    kvmode::Frames(6);
    std::vector<int> on, off;
    for (const Call &c : g_calls) {
        if (c.what == "display on") on.push_back(c.strnext);
        if (c.what == "display off") off.push_back(c.strnext);
    }
    // Off at the start and at the open; on in the fourth frame before its
    // decode, after three decoded frames.
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0], 3);
    EXPECT_GE(off.size(), 2u);
    EXPECT_EQ(off.back(), 0);
}

TEST_F(MoviePlayer, FrameCountZeroEndsAfterTheFirstFrame) {
    Movie(4, 0);
    EXPECT_EQ(PlayToMenu(), 4); // start, open, the first frame, stop
    EXPECT_EQ(g_decodes, 1);
    EXPECT_EQ(Of("load").size(), 20u);
}

TEST_F(MoviePlayer, StartStopsAtTheEndOfTheFrame) {
    Movie(20, 20);
    kvmode::Enter(0x0203);
    kvmode::Frames(5);
    ASSERT_EQ(g_decodes, 3);
    kvmode::Press(0, PAD_START);
    kvmode::Frames(1);
    EXPECT_EQ(g_decodes, 4);
    EXPECT_EQ(Of("load").size(), 80u); // the frame finished
    EXPECT_EQ(movie_playback_state.movie.phase, MOVIE_PHASE_STOP);
    EXPECT_EQ(g_volumes.back(), 0);
    kvmode::Frames(1);
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 3);
    EXPECT_FALSE(g_fs.streaming);
}

TEST_F(MoviePlayer, AnotherSizeClearsAndRecentres) {
    struct Case {
        int32_t region, width, height;
        int16_t clear_h, top;
        size_t shown;   // frame 3 sets the end flag with the European count; the
                        // Japanese count is higher and the stream's end stops it
    } cases[] = {{0, 160, 112, 512, 72, 2}, {1, 320, 176, 480, 32, 3}, {0, 16, 16, 512, 120, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width * 1000 + c.height);
        SetUp();
        kvmode::SetRelease(c.region, c.region);
        Movie(3, 3, 1, c.width, c.height);
        ASSERT_GT(PlayToMenu(), 0);
        const std::vector<Call> clears = Of("clear"), loads = Of("load");
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].rect.x, 0);
        EXPECT_EQ(clears[0].rect.y, 0);
        EXPECT_EQ(clears[0].rect.w, c.width * 3 / 2);
        EXPECT_EQ(clears[0].rect.h, c.clear_h);
        const MovieWork *w = movie_playback_state.movie.work;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(w->frame_rect[i].y, c.top + draw_buffer[i].disp_env.disp.y);
            EXPECT_EQ(w->frame_rect[i].w, c.width * 3 / 2);
            EXPECT_EQ(w->frame_rect[i].h, c.height);
            EXPECT_EQ(draw_buffer[i].disp_env.disp.w, c.width);
            EXPECT_EQ(draw_buffer[i].disp_env.disp.h, c.height);
        }
        const size_t slices = (size_t)c.width / 16;
        ASSERT_EQ(loads.size(), c.shown * slices);
        for (size_t s = 0; s < loads.size(); ++s) {
            EXPECT_EQ(loads[s].rect.h, c.height);
            EXPECT_EQ(loads[s].rect.x, (int)(s % slices) * 24);
        }
        EXPECT_EQ(loads.back().rect.y, w->frame_rect[loads.back().half].y);
    }
}

TEST_F(MoviePlayer, StalledStreamRestartsAfterTheLastDeliveredFrame) {
    // The drive stops after delivering frames up to `stall`; the player
    // restarts it from the sector after that frame, or from the movie's
    // start when the last frame was frame 0, and the movie plays on.
    struct Case {
        uint32_t first;
        size_t stall_after;
        int32_t restart_at;
        int decodes;
    } cases[] = {{1, 3, kBase + kMovieOffset + 4 * kSectorsPerFrame, 5}, // frames 1..5 shown
                 {0, 1, kBase + kMovieOffset, 7}};                      // frames 0, 0 again, 1..5
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        SetUp();
        Movie(8, 6, c.first);
        g_fs.stall_after = c.stall_after;
        ASSERT_GT(PlayToMenu(), 0);
        ASSERT_EQ(g_fs.reads, 2);
        EXPECT_EQ(g_fs.read_from[1], c.restart_at);
        ASSERT_FALSE(DebugLines().empty());
        EXPECT_EQ(DebugLines()[0], "time out in strNext() " + std::to_string(c.first + c.stall_after - 1) + "\n");
        EXPECT_EQ(g_decodes, c.decodes);
    }
}

TEST_F(MoviePlayer, StreamThatNeverResumesEndsTheMovie) {
    // Frames 1..4 of a six-frame movie: the back location, 4, is below the
    // count, so the stream is restarted after frame 4; when the restart
    // brings nothing either the player gives up, the last frame frame 4.
    Movie(4, 6);
    const uint64_t t0 = Nubo_KernelNowUs();
    const int frames = PlayToMenu();
    EXPECT_EQ(frames, 7); // start, open, four frames, stop
    EXPECT_EQ(g_decodes, 4);
    EXPECT_EQ(g_fs.reads, 1 + 1);
    EXPECT_EQ(DebugLines().size(), 2u);
    // Each wait lasts 1.2 seconds of emulated time: the drive's longest seek.
    EXPECT_GT(Nubo_KernelNowUs() - t0, 2400000u);
    EXPECT_LT(Nubo_KernelNowUs() - t0, 3000000u);
    for (size_t i = 1; i < g_fs.read_from.size(); ++i)
        EXPECT_EQ(g_fs.read_from[i], kBase + kMovieOffset + 5 * kSectorsPerFrame);
}

TEST_F(MoviePlayer, BadInputEndsTheMovieQuickly) {
    // Each case reaches the main menu within a few game frames and a short
    // stretch of emulated time; the sanitizer build checks the buffers.
    enum Fault { kWidth, kHeight, kWords, kMovieNumber, kNoStream, kDamaged, kCutFrame, kNoIndex };
    struct Case {
        Fault fault;
        int decodes;
    } cases[] = {{kWidth, 2}, {kHeight, 2}, {kWords, 2}, {kMovieNumber, 0}, {kNoStream, 0},
                 {kDamaged, 3}, {kCutFrame, 3}, {kNoIndex, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.fault);
        SetUp();
        Movie(4, 4);
        movie_test::MovieFrame &third = g_fs.frames[2];
        switch (c.fault) {
        case kWidth: third.sectors = movie_test::SplitSectors(third.bitstream, 3, 328, 240); break;
        case kHeight: third.sectors = movie_test::SplitSectors(third.bitstream, 3, 320, 256); break;
        case kWords:
            third.bitstream[0] = 0x00; // N = 10,240
            third.bitstream[1] = 0x28;
            third.sectors = movie_test::SplitSectors(third.bitstream, 3, 320, 240);
            break;
        case kMovieNumber: movie_playback_state.movie.movie_number = 2; break;
        case kNoStream: g_fs.never = true; break;
        case kDamaged:
            for (size_t i = 8; i < third.bitstream.size(); ++i) third.bitstream[i] = (uint8_t)(0xA5 ^ i);
            third.sectors = movie_test::SplitSectors(third.bitstream, 3, 320, 240);
            break;
        case kCutFrame: third.sectors.resize(1); third.sectors[0][6] = 1; break;
        case kNoIndex: xa_index[0].table = nullptr; break;
        }
        const uint64_t t0 = Nubo_KernelNowUs();
        const int frames = PlayToMenu(20);
        EXPECT_GT(frames, 0);
        EXPECT_EQ(g_decodes, c.decodes);
        EXPECT_LT(Nubo_KernelNowUs() - t0, 2000000u);
    }
}

} // namespace
