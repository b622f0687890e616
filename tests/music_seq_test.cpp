// The menus' music sequences over the real sequencer: what seq_start,
// the level and the fades hand the library (recorded through wraps that go
// on to the real calls), the marker count and the beat flags it gives, and
// the menu backdrop's restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/implementer_data.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/ui/menu_frame.h"
#include "seq_builder.h"
#include "sound_test_calls.h"

using kvsound::Calls;
using kvsound::Format;
using kvsound::g_calls;

namespace {

// The slot the library gave a sequence, as the BGM number opened into it.
int16_t g_opened[2] = {-1, -1};

std::string Seq(int16_t id) {
    for (int n = 0; n < 2; ++n)
        if (id >= 0 && g_opened[n] == id) return Format("bgm%d", n);
    return Format("id%d", id);
}

} // namespace

extern "C" {
int16_t __real_SsSeqOpenSized(const uint8_t *, uint32_t, int16_t);
int16_t __wrap_SsSeqOpenSized(const uint8_t *data, uint32_t length, int16_t bank) {
    const int16_t id = __real_SsSeqOpenSized(data, length, bank);
    const int n = data == SoundRecord.seq_data[0] ? 0 : data == SoundRecord.seq_data[1] ? 1 : -1;
    if (n >= 0) g_opened[n] = id;
    g_calls.push_back(Format("open(bgm%d, %u, bank %d)", n, length, bank));
    return id;
}
void __real_SsSeqPlay(int16_t, int16_t, int16_t);
void __wrap_SsSeqPlay(int16_t id, int16_t mode, int16_t count) {
    g_calls.push_back(Format("play(%s, %d, %d)", Seq(id).c_str(), mode, count));
    __real_SsSeqPlay(id, mode, count);
}
void __real_SsSeqStop(int16_t);
void __wrap_SsSeqStop(int16_t id) {
    g_calls.push_back(Format("stop(%s)", Seq(id).c_str()));
    __real_SsSeqStop(id);
}
void __real_SsSeqClose(int16_t);
void __wrap_SsSeqClose(int16_t id) {
    g_calls.push_back(Format("close(%s)", Seq(id).c_str()));
    for (int16_t &opened : g_opened)
        if (opened == id) opened = -1;
    __real_SsSeqClose(id);
}
void __real_SsSeqPause(int16_t);
void __wrap_SsSeqPause(int16_t id) {
    g_calls.push_back(Format("pause(%s)", Seq(id).c_str()));
    __real_SsSeqPause(id);
}
void __real_SsSeqReplay(int16_t);
void __wrap_SsSeqReplay(int16_t id) {
    g_calls.push_back(Format("replay(%s)", Seq(id).c_str()));
    __real_SsSeqReplay(id);
}
void __real_SsSeqSetVol(int16_t, int16_t, int16_t);
void __wrap_SsSeqSetVol(int16_t id, int16_t left, int16_t right) {
    g_calls.push_back(Format("vol(%s, %d, %d)", Seq(id).c_str(), left, right));
    __real_SsSeqSetVol(id, left, right);
}
}

namespace {

constexpr uint32_t kQuarter = 480;

class BgmMusic : public ::testing::Test {
protected:
    std::vector<uint8_t> data[2];

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kvsound::StartSound());
        video_60hz = 1;
        // Markers only: 5 at the start, then a beat a quarter note.
        data[0] = kvseq::Seq().Marker(0, 5, kQuarter).Marker(0, 6, kQuarter).Marker(0, 7, kQuarter).End().bytes;
        data[1] = kvseq::Seq().Marker(0, 1, kQuarter).Marker(0, 2, kQuarter).End().bytes;
        for (int n = 0; n < 2; ++n) {
            SoundRecord.seq_data[n] = data[n].data();
            SoundRecord.seq_length[n] = (uint32_t)data[n].size();
        }
        SoundRecord.bank_ids[BANK_BGM_0] = 6;
        SoundRecord.bank_ids[BANK_BGM_1] = 7;
        g_opened[0] = g_opened[1] = -1;
        g_calls.clear();
    }
    void TearDown() override { seq_silence(); }

    static const MusicBeat &Beat() { return SoundRecord.seq_beat; }
};

TEST_F(BgmMusic, StartOpensPlaysAndSetsLevelAndPeriod) {
    seq_start(0);
    const std::vector<std::string> first = {
        Format("open(bgm0, %u, bank 6)", (unsigned)data[0].size()), "play(bgm0, 1, 0)", "vol(bgm0, 108, 108)"};
    EXPECT_EQ(g_calls, first);
    EXPECT_EQ(SoundRecord.bgm_number, 0);
    EXPECT_EQ(Beat().period, 1011);
    EXPECT_EQ(SoundRecord.reverb_depth, 50);
    g_calls.clear();
    seq_start(0); // playing already
    EXPECT_TRUE(g_calls.empty());

    video_60hz = 0;
    seq_start(1);
    const std::vector<std::string> second = {
        "vol(bgm0, 0, 0)", "stop(bgm0)", "close(bgm0)", Format("open(bgm1, %u, bank 7)", (unsigned)data[1].size()),
        "play(bgm1, 1, 0)", "vol(bgm1, 127, 127)"};
    EXPECT_EQ(g_calls, second);
    EXPECT_EQ(SoundRecord.bgm_number, 1);
    EXPECT_EQ(Beat().period, 1271);
    EXPECT_EQ(seq_current_level(), 127);
}

TEST_F(BgmMusic, OutsideItsNumbersOrWithoutDataNothingPlays) {
    seq_start(2);
    seq_start(-1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(SoundRecord.bgm_number, -1);
    SoundRecord.seq_data[1] = nullptr;
    SoundRecord.seq_length[1] = 0;
    seq_start(1);
    EXPECT_EQ(SoundRecord.seq_access_id, -1);
    EXPECT_TRUE(Calls("play(").empty());
    seq_beat_step();
    EXPECT_EQ(Beat().beat, 0);
    seq_silence();
    EXPECT_EQ(SoundRecord.bgm_number, -1);
}

TEST_F(BgmMusic, MarkersCountBeatsAndFlags) {
    seq_start(0);
    seq_beat_step();
    g_calls.clear();
    // Marker values of 100 and more change only the last value.
    seq_mark_callback(0, 0, 100);
    seq_mark_callback(0, 0, 3000);
    seq_beat_step();
    EXPECT_EQ(Beat().count, 0);
    EXPECT_EQ(Beat().last_mark, 3000);
    EXPECT_EQ(Beat().beat, 0);
    // Counts and their flags, one frame each: (markers, count, beat, odd,
    // bar). A frame without a marker clears the flags; a beat frame only
    // sets them.
    const struct {
        int markers, count, beat, odd, bar;
    } frames[] = {
        {1, 1, 1, 1, 1}, {0, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 0, 0, 0}, {2, 4, 1, 0, 0},
        {0, 4, 0, 0, 0}, {1, 5, 1, 1, 1}, {1, 6, 1, 1, 1}, {0, 6, 0, 0, 0}, {1, 7, 1, 1, 0},
    };
    for (const auto &f : frames) {
        for (int m = 0; m < f.markers; ++m) seq_mark_callback(0, 0, 99);
        seq_beat_step();
        EXPECT_EQ(Beat().count, f.count);
        EXPECT_EQ(Beat().beat, f.beat) << "count " << f.count;
        EXPECT_EQ(Beat().second, f.odd) << "count " << f.count;
        EXPECT_EQ(Beat().third, f.bar) << "count " << f.count;
    }
    // The count wraps from 399,999 to 0.
    SoundRecord.seq_beat.count = 399999;
    seq_mark_callback(0, 0, 0);
    EXPECT_EQ(Beat().count, 0);
    EXPECT_EQ(Beat().last_mark, 0);
}

TEST_F(BgmMusic, FadeLowersTheLevelThenCloses) {
    seq_start(1);
    g_calls.clear();
    seq_fade_to(0, 60);
    std::vector<int> levels;
    for (int i = 0; i < 60; ++i) {
        seq_fade_step();
        levels.push_back(seq_current_level());
    }
    // 127 + step x trunc(-127 x 4096 / 60) / 4096.
    EXPECT_EQ(levels[0], 125);
    EXPECT_EQ(levels[29], 64);
    EXPECT_EQ(levels[59], 1);
    EXPECT_TRUE(Calls("close").empty());
    EXPECT_EQ(Calls("vol(").size(), 60u);
    seq_fade_step();
    EXPECT_EQ(Calls("close"), std::vector<std::string>{"close(bgm1)"});
    EXPECT_EQ(SoundRecord.bgm_number, -1);
    EXPECT_EQ(SoundRecord.seq_access_id, -1);

    seq_start(0);
    g_calls.clear();
    seq_fade_to(0, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"vol(bgm0, 0, 0)", "stop(bgm0)", "close(bgm0)"}));
    EXPECT_EQ(SoundRecord.bgm_number, -1);
    // A fade that is cancelled keeps its level and the sequence.
    seq_start(0);
    seq_fade_to(0, 30);
    seq_fade_step();
    reset_music_fade();
    for (int i = 0; i < 40; ++i) seq_fade_step();
    EXPECT_EQ(seq_current_level(), 105); // 108 + trunc(-108 x 4096 / 30) / 4096
    EXPECT_EQ(SoundRecord.bgm_number, 0);
}

TEST_F(BgmMusic, WithTheMusicOptionAtZeroItPlaysSilentlyAndCountsBeats) {
    game_options.music_volume = 0;
    seq_start(0);
    EXPECT_EQ(Calls("vol("), std::vector<std::string>{"vol(bgm0, 0, 0)"});
    // The sequencer's ticks run the first marker (value 5) and then the
    // second a quarter note later.
    SsSeqCalledTbyT();
    seq_beat_step();
    EXPECT_EQ(Beat().count, 1);
    EXPECT_EQ(Beat().last_mark, 5);
    EXPECT_EQ(Beat().beat, 1);
    for (int i = 0; i < 40; ++i) SsSeqCalledTbyT();
    seq_beat_step();
    EXPECT_EQ(Beat().count, 2);
    EXPECT_EQ(Beat().last_mark, 6);
    game_options.music_volume = 16;
}

// A paused sequence holds still: its markers wait until it goes on.
TEST_F(BgmMusic, PauseHoldsTheSequenceAndResumeLetsItGoOn) {
    seq_pause();
    seq_resume();
    EXPECT_TRUE(g_calls.empty()) << "no sequence open";
    seq_start(0);
    SsSeqCalledTbyT();   // the first marker
    seq_beat_step();
    ASSERT_EQ(Beat().count, 1);
    g_calls.clear();
    seq_pause();
    for (int i = 0; i < 80; ++i) SsSeqCalledTbyT();
    seq_beat_step();
    EXPECT_EQ(Beat().count, 1);
    EXPECT_EQ(Beat().beat, 0);
    seq_resume();
    for (int i = 0; i < 40; ++i) SsSeqCalledTbyT();
    seq_beat_step();
    EXPECT_EQ(Beat().count, 2);
    EXPECT_EQ(Beat().last_mark, 6);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pause(bgm0)", "replay(bgm0)"}));
}

TEST_F(BgmMusic, StartRestartsTheMenuBackdropForTheNumber) {
    menu_backdrop.scripts[1].row = 5;
    menu_backdrop.scripts[1].counter = 9;
    seq_start(1);
    EXPECT_EQ(menu_backdrop.selector, 1);
    const BackdropScript &s = menu_backdrop.scripts[1];
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.counter, 0);
    // The script's first row: a timeline, 0.
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.parameter, 0);
    EXPECT_EQ(common_record.backdrop_timeline.timeline, backdrop_timelines[0]);
}

} // namespace
