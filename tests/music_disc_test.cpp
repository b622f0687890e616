// The disc music end to end in the audio-clocked mode: a synthetic disc
// whose "\Q9.STR;1" interleaves XA channels, each a constant tone of its own
// level, with a data sector every eighth sector whose words carry beat
// counts; the real CD library and drive stream it into the mixer while the
// driver follows the position, repeats the track and raises beats. The XA
// encoder of the disc fixture is checked against the runtime's decoder.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/sound/sound.h"
#include "nubo/cdaudio.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"
#include "sdk/libsnd.h"
#include "test_util.h"

namespace {

constexpr int kChannels = 7;     // audio channels 0..6, then the data sector
constexpr int kUnits = 40;       // interleave units of 8 sectors in the stream
constexpr int kTrackUnits = 12;  // the test tracks' length: end = start + 12 x 8 - 16

// Multiples of the coding's step, so that they decode exactly: 1,024 x (c + 1).
int16_t Tone(int channel) { return (int16_t)(1024 * (channel + 1)); }

// The beat word of unit u: (word + 10) x 14,400 / 600,000 = u.
int32_t BeatWord(int unit) { return (unit * 600000 + 14399) / 14400 - 10; }

std::vector<int16_t> g_out;
void Capture(const int16_t *frames, uint32_t count, void *) { g_out.insert(g_out.end(), frames, frames + 2 * count); }

// The median of the left samples captured from `from` on.
double MedianLeft(size_t from) {
    std::vector<int16_t> left;
    for (size_t i = from; i + 1 < g_out.size(); i += 2) left.push_back(g_out[i]);
    if (left.empty()) return 0;
    std::nth_element(left.begin(), left.begin() + (long)left.size() / 2, left.end());
    return left[left.size() / 2];
}

// The test's index row: entries 11-17 as in the game's table (channel and
// offset 0-6; entry 11 with rate 14,400 and phase 1, 12 and 14 at level
// 127), shorter.
XaTrackEntry g_tracks[XA_TRACKS];

class MusicDisc : public ::testing::Test {
protected:
    static kvtest::TempDir *dir;
    static int32_t q9;

    static void SetUpTestSuite() {
        ASSERT_EQ(Nubo_IsVideoClock(), 1) << "run with NUBO_AUDIO_CLOCK=video";
        kvdisc::IsoFile stream{"Q9.STR;1", {}};
        for (int u = 0; u < kUnits; ++u) {
            for (int c = 0; c < kChannels; ++c) {
                const std::vector<int16_t> tone(kvdisc::XA_STEREO_FRAMES, Tone(c));
                stream.raw.push_back(kvdisc::XaWaveSector(1, (uint8_t)c, true, tone, tone));
            }
            kvdisc::RawSpec data;
            data.file = 1;
            data.channel = 7;
            data.payload.assign(2048, 0);
            for (int c = 0; c < kChannels; ++c) {
                const uint32_t w = (uint32_t)BeatWord(u);
                for (int k = 0; k < 4; ++k) data.payload[(size_t)(8 * c + k)] = (uint8_t)(w >> (8 * k));
            }
            stream.raw.push_back(data);
        }
        kvdisc::GameOptions o;
        o.files.push_back(stream);
        const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o), 0, 40);
        q9 = v.lba.at("\\Q9.STR;1");
        dir = new kvtest::TempDir("kvmusic");
        ASSERT_EQ(Nubo_CdOpenImage(kvdisc::WriteSingleTrackDisc(dir->path, "disc", v).c_str()), 0);
        for (int t = 11; t <= 17; ++t) g_tracks[t] = XaTrackEntry{(uint32_t)(t - 11) | (uint32_t)(t - 11) << 28, kTrackUnits};
    }
    static void TearDownTestSuite() {
        Nubo_CdOpenImage(nullptr);
        delete dir;
    }
    void SetUp() override {
        ASSERT_EQ(Nubo_AudioInit(), 0);
        cd_power_on();
        ASSERT_EQ(CdInit(), 1);
        SsInit();
        region_id = 0;
        video_60hz = 1;
        sound_init();
        game_options.music_volume = 16;
        Nubo_AudioSetCapture(Capture, nullptr);
        g_out.clear();
    }
    void TearDown() override {
        Nubo_AudioSetCapture(nullptr, nullptr);
        CdControlB(CdlPause, nullptr, nullptr);
    }
    // One game frame: the sound layer's step, then a sixtieth of a second.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            sound_frame();
            Nubo_AudioClockAdvance(1000000 / 60);
        }
    }
    static bool PlayUntilPlaying(int32_t track, int32_t repeat) {
        cd_music_select(1, track);
        cd_music_play(repeat);
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            if (cd_music_position() >= 0) return true;
        }
        return false;
    }
};

kvtest::TempDir *MusicDisc::dir;
int32_t MusicDisc::q9;

TEST(XaEncoder, TheDecoderGivesTheWaveformBack) {
    // A sine of 3,000 and a quieter one of another pitch, in one sector each way.
    std::vector<int16_t> left(kvdisc::XA_STEREO_FRAMES), right(kvdisc::XA_STEREO_FRAMES);
    for (int i = 0; i < kvdisc::XA_STEREO_FRAMES; ++i) {
        left[(size_t)i] = (int16_t)lround(3000 * sin(i * 0.05));
        right[(size_t)i] = (int16_t)lround(700 * sin(i * 0.013));
    }
    const kvdisc::RawSpec s = kvdisc::XaWaveSector(1, 3, true, left, right);
    EXPECT_EQ(s.coding, 0x01);
    EXPECT_EQ(s.channel, 3);
    int worst_left = 0, worst_right = 0;
    for (int g = 0; g < 18; ++g)
        for (int j = 0; j < 4; ++j) {
            int16_t l[28], r[28];
            decode_xa_unit(&s.payload[(size_t)g * 128], j, 0, l);
            decode_xa_unit(&s.payload[(size_t)g * 128], j, 1, r);
            for (int i = 0; i < 28; ++i) {
                const size_t f = (size_t)g * 112 + (size_t)j * 28 + (size_t)i;
                worst_left = std::max(worst_left, abs(l[i] - left[f]));
                worst_right = std::max(worst_right, abs(r[i] - right[f]));
            }
        }
    // Units of up to 3,000 take a step of 512 (7 x 512 >= 3,000), of up to
    // 700 a step of 128: half a step at most.
    EXPECT_LE(worst_left, 256);
    EXPECT_LE(worst_right, 64);
    // Mono: 4,032 samples, unit by unit.
    std::vector<int16_t> mono(kvdisc::XA_MONO_SAMPLES);
    for (int i = 0; i < kvdisc::XA_MONO_SAMPLES; ++i) mono[(size_t)i] = (int16_t)(i % 200 - 100);
    const kvdisc::RawSpec m = kvdisc::XaWaveSector(1, 0, false, mono);
    EXPECT_EQ(m.coding, 0x00);
    int worst = 0;
    for (int g = 0; g < 18; ++g)
        for (int k = 0; k < 8; ++k) {
            int16_t out[28];
            decode_xa_unit(&m.payload[(size_t)g * 128], k / 2, k & 1, out);
            for (int i = 0; i < 28; ++i) worst = std::max(worst, abs(out[i] - mono[(size_t)g * 224 + (size_t)k * 28 + (size_t)i]));
        }
    EXPECT_LE(worst, 8); // units of up to 100: a step of 16
}

TEST_F(MusicDisc, TheSelectedChannelIsHeardItsPositionMovesAndItRepeats) {
    ASSERT_NE(xa_index[0].table, nullptr) << "the stream file is found";
    EXPECT_EQ(xa_index[0].base, q9);
    xa_index[1] = XaIndexRow{q9, g_tracks};

    ASSERT_TRUE(PlayUntilPlaying(12, 1)); // channel 1, level 127
    Frames(20);
    const size_t from1 = g_out.size();
    Frames(6);
    const double level1 = MedianLeft(from1);
    EXPECT_GT(cd_music_position(), q9 + 1);

    ASSERT_TRUE(PlayUntilPlaying(14, 1)); // channel 3, level 127
    Frames(20);
    const size_t from3 = g_out.size();
    Frames(6);
    const double level3 = MedianLeft(from3);
    // Tones of 2,048 and 4,096 at full level: only the selected channel
    // comes through, at its own level.
    EXPECT_NEAR(level1, 2048, 60);
    EXPECT_NEAR(level3, 4096, 120);
    EXPECT_NEAR(level3 / level1, 2.0, 0.05);

    // The position runs to the track's end (start + 80) and back.
    int32_t highest = 0, repeats = 0, previous = cd_music_position();
    for (int i = 0; i < 240; ++i) {
        Frames(1);
        const int32_t p = cd_music_position();
        if (p >= 0 && previous >= 0 && p < previous - 40) ++repeats;
        if (p > highest) highest = p;
        if (p >= 0) previous = p;
    }
    EXPECT_GE(repeats, 1);
    EXPECT_GT(highest, q9 + 3 + kTrackUnits * 8 - 16);
    EXPECT_LT(highest, q9 + kUnits * 8);
    EXPECT_EQ(SoundRecord.xa.play_status, XA_PLAYING);
    cd_music_stop();
    Frames(10);
    EXPECT_EQ(SoundRecord.xa.play_status, XA_STOPPED);
    xa_index[1] = XaIndexRow{0, nullptr};
}

TEST_F(MusicDisc, TheDataSectorsRaiseTheBeats) {
    xa_index[1] = XaIndexRow{q9, g_tracks};
    ASSERT_TRUE(PlayUntilPlaying(11, 0)); // channel 0, rate 14,400, phase 1
    std::vector<int32_t> beat_counts;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        const MusicBeat &b = SoundRecord.xa.beat;
        if (b.beat) {
            beat_counts.push_back(b.count);
            // Phase 1: the second flag on odd counts, the third on counts 3, 7, 11.
            EXPECT_EQ(b.second, (b.count + 1) % 2 == 0 ? 1 : 0) << b.count;
            EXPECT_EQ(b.third, (b.count + 1) % 4 == 0 ? 1 : 0) << b.count;
        }
    }
    // A beat for each unit the drive read, counted up one at a time.
    ASSERT_GE(beat_counts.size(), 4u);
    for (size_t i = 1; i < beat_counts.size(); ++i) EXPECT_EQ(beat_counts[i], beat_counts[i - 1] + 1);
    EXPECT_LE(beat_counts.back(), kTrackUnits);
    xa_index[1] = XaIndexRow{0, nullptr};
}

} // namespace
