// The sound library's sequencer and its event functions on the audio clock
// (NUBO_AUDIO_CLOCK=video): SEQ music built by the tests, opened on a built
// bank and driven tick by tick with SsSeqCalledTbyT; what it keys on is read
// from the voice manager's records and masks after each tick, and from the
// sound processor's registers after the next flush. Also the library's main,
// CD and reverb settings.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"
#include "libsnd_probe.h"
#include "seq_builder.h"
#include "vab_builder.h"

namespace {

using kvsnd::Masks;
using kvsnd::Record;
using kvsnd::Shadow;
using kvseq::Seq;

// A quarter note at resolution 480: 4,800 units, 30 ticks at 120 bpm (160 units a tick).
constexpr uint32_t kQuarter = 480;

struct KeyOn {
    int tick, note;
    bool operator==(const KeyOn &o) const { return tick == o.tick && note == o.note; }
};
std::ostream &operator<<(std::ostream &os, const KeyOn &k) {
    return os << "{tick " << k.tick << ", note " << k.note << "}";
}

// The voice of the sequence's newest key-on of a note (the youngest), or -1.
int VoiceOf(int16_t owner, int note) {
    int best = -1;
    for (int v = 0; v < SS_VOICES; v++)
        if (Record(v).owner == owner && Record(v).note == note && (best < 0 || Record(v).age < Record(best).age))
            best = v;
    return best;
}

// A bank of four programs of three tones each (key range 0..127 for tone
// 0; tones 1 and 2 never sound), one looping waveform.
kvvab::Bank FourPrograms() {
    kvvab::Bank b;
    b.waveforms = {kvvab::LoopingWave(2, 3)};
    for (int p = 0; p < 4; p++) {
        kvvab::Program prog;
        prog.tones.resize(3);
        prog.tones[1].low = prog.tones[1].high = prog.tones[2].low = prog.tones[2].high = 0;
        prog.tones[1].adsr1 = 0x1234;
        prog.tones[2].adsr1 = 0x00FF;
        b.programs.push_back(prog);
    }
    return b;
}

class Sequencer : public ::testing::Test {
protected:
    SeqTrackRecord table[4];
    std::deque<std::vector<uint8_t>> data; // SEQ data and bank headers stay where the library reads them
    int tick = 0;

    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        SsInit();
        // Start-up keys every voice on and off; let the mixer take both.
        Nubo_AudioMixStep(32);
        SsVoiceFlush();
        SsSetTableSize(table, 4, 1);
        data.emplace_back();
        ASSERT_EQ(kvvab::LoadBank(FourPrograms(), data.back(), 0, 0x2000), 0);
    }

    int16_t Open(const Seq &s, int16_t bank = 0) {
        data.push_back(s.bytes);
        return SsSeqOpenSized(data.back().data(), static_cast<uint32_t>(data.back().size()), bank);
    }

    // Runs ticks and lists the notes keyed on in each, by tick number (1 = the first tick run).
    std::vector<KeyOn> Run(int ticks) {
        std::vector<KeyOn> out;
        for (int i = 0; i < ticks; i++) {
            SsSeqCalledTbyT();
            tick++;
            const uint32_t on = Masks().key_on;
            for (int v = 0; v < SS_VOICES; v++)
                if (on & (1u << v))
                    out.push_back({tick, Record(v).note});
        }
        return out;
    }
};

// ---- Opening and tick factors ------------------------------------------------------

TEST_F(Sequencer, TickFactors) {
    struct Case {
        uint32_t resolution, tempo_us;
        uint32_t bpm;
        int32_t units_per_tick, divider;
    };
    const Case cases[] = {
        {480, 500000, 120, 160, -1}, // 480 x 120 x 10 / 3,600
        {96, 600000, 100, 27, -1},   // 96,000 / 3,600 = 26, remainder 2,400 above 1,800: 27
        {1, 500000, 120, 300, 300},  // 1,200 below 3,600: slow mode, 36,000 / 120
        {480, 700000, 86, 115, -1},  // 85.7 rounds to 86; 412,800 / 3,600 = 114 remainder 2,400
        {480, 600001, 100, 133, -1}, // 99.9998 rounds to 100
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << " tempo " << c.tempo_us);
        const int16_t slot = Open(Seq(c.resolution, c.tempo_us, 7).Note(0, 60, 100, 0).End());
        ASSERT_GE(slot, 0);
        const SeqTrackRecord &t = table[slot];
        EXPECT_EQ(t.tempo, c.bpm);
        EXPECT_EQ(t.header_tempo, c.bpm);
        EXPECT_EQ(t.units_per_tick, c.units_per_tick);
        EXPECT_EQ(t.header_units_per_tick, c.units_per_tick);
        EXPECT_EQ(t.divider, c.divider);
        EXPECT_EQ(t.first_delta, 70);
        EXPECT_EQ(t.remaining, 70);
        EXPECT_EQ(t.time_signature[0], 4);
        SsSeqClose(slot);
    }
}

TEST_F(Sequencer, OpenRefusalsAndMessages) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int16_t result;
        const char *message;
    };
    const std::vector<uint8_t> good = Seq().Note(0, 60, 100, 0).End().bytes;
    auto edit = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> with_delta_start(good.begin(), good.begin() + 15);
    with_delta_start.push_back(0x81); // a delta time that goes on past the data
    const Case cases[] = {
        {"old format", edit(0, 'Q'), 0, "This is an old SEQ Data Format.\n"},
        {"version not 1", edit(7, 2), -1, "This is not SEQ Data.\n"},
        {"resolution 0", Seq(0).End().bytes, -1, "This is not SEQ Data.\n"},
        {"tempo 0", Seq(480, 0).End().bytes, -1, "This is not SEQ Data.\n"},
        {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 12), -1,
         "This is not SEQ Data.\n"},
        {"ends inside the first delta", with_delta_start, -1, "This is not SEQ Data.\n"},
        {"empty", {}, -1, "This is not SEQ Data.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.push_back(c.bytes.empty() ? std::vector<uint8_t>{0} : c.bytes);
        testing::internal::CaptureStdout();
        const int16_t slot = SsSeqOpenSized(data.back().data(), static_cast<uint32_t>(c.bytes.size()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(slot, c.result);
        if (slot >= 0) {
            // The old format keeps its slot, but playing it does nothing.
            SsSeqPlay(slot, 1, 0);
            EXPECT_EQ(table[slot].flags, 0u);
            EXPECT_TRUE(Run(3).empty());
            SsSeqClose(slot);
        }
        // A refused open leaves its slot free.
        EXPECT_EQ(Open(Seq().End()), 0);
        SsSeqClose(0);
    }
}

TEST_F(Sequencer, ThirtyThirdOpenIsRefused) {
    SeqTrackRecord many[32];
    SsInit(); // slots past a table's count stay taken until start-up
    SsSetTableSize(many, 32, 1);
    const Seq s = Seq().End();
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(Open(s), i);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Open(s), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't Open Sequence data any more\n");
    SsSeqClose(5);
    EXPECT_EQ(Open(s), 5);
    // With the game's two slots the third open is refused.
    for (int16_t i = 0; i < 32; i++)
        SsSeqClose(i);
    SsSetTableSize(table, 2, 1);
    EXPECT_EQ(Open(s), 0);
    EXPECT_EQ(Open(s), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Open(s), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't Open Sequence data any more\n");
}

// ---- Playing ------------------------------------------------------------------------

TEST_F(Sequencer, PlayCountTwoPlaysTwiceThenFinishes) {
    const int16_t slot = Open(Seq().Note(0, 60, 100, kQuarter).Note(0, 60, 0, 0).End());
    ASSERT_EQ(slot, 0);
    SsSeqPlay(slot, 1, 2);
    EXPECT_EQ(table[0].flags, SS_SEQ_PLAYING);
    const std::vector<KeyOn> first = Run(59);
    EXPECT_EQ(first, (std::vector<KeyOn>{{1, 60}, {30, 60}}));
    const int v = VoiceOf(slot, 60);
    ASSERT_GE(v, 0);
    EXPECT_TRUE(Run(1).empty()); // tick 60: the second pass ends
    EXPECT_EQ(table[0].flags, SS_SEQ_FINISHED);
    EXPECT_NE(Masks().key_off & (1u << v), 0u);
    EXPECT_EQ(table[0].plays_done, 0); // the stop took it back to its start
    EXPECT_TRUE(Run(100).empty());
    // A finished sequence does not resume; played again it starts over.
    SsSeqReplay(slot);
    EXPECT_EQ(table[0].flags, SS_SEQ_FINISHED);
    SsSeqPlay(slot, 1, 1);
    EXPECT_EQ(Run(1), (std::vector<KeyOn>{{161, 60}}));
}

TEST_F(Sequencer, EndlessPlayRunsTheEndAndTheStartInOneTick) {
    const int16_t slot = Open(Seq().Note(0, 60, 100, kQuarter).Note(0, 60, 0, 0).End());
    SsSeqPlay(slot, 1, 0);
    EXPECT_EQ(Run(150), (std::vector<KeyOn>{{1, 60}, {30, 60}, {60, 60}, {90, 60}, {120, 60}, {150, 60}}));
    EXPECT_EQ(table[0].flags, SS_SEQ_PLAYING);
}

TEST_F(Sequencer, RunningStatusAndDeltaZeroEventsShareATick) {
    const int16_t slot = Open(Seq(480, 500000, 60)
                                  .Note(0, 60, 100, 0)
                                  .Running(64, 100, 0)
                                  .Running(67, 100, kQuarter)
                                  .Running(72, 100, 0)
                                  .End());
    SsSeqPlay(slot, 1, 1);
    // The first delta of 60 ticks is 600 units: the events come at the 4th tick.
    EXPECT_EQ(Run(4), (std::vector<KeyOn>{{4, 60}, {4, 64}, {4, 67}}));
}

TEST_F(Sequencer, TempoChangesAtOnceAndStopRestoresIt) {
    const int16_t slot = Open(Seq().Tempo(250000, 0).Note(0, 60, 100, kQuarter).Note(0, 62, 100, kQuarter).End());
    SsSeqPlay(slot, 1, 1);
    EXPECT_EQ(Run(1), (std::vector<KeyOn>{{1, 60}}));
    EXPECT_EQ(table[0].tempo, 240u);
    EXPECT_EQ(table[0].units_per_tick, 320); // 480 x 240 x 10 / 3,600
    // 4,800 units at 320 a tick: the next note 15 ticks after the first.
    EXPECT_EQ(Run(14), (std::vector<KeyOn>{{15, 62}}));
    SsSeqStop(slot);
    EXPECT_EQ(table[0].tempo, 120u);
    EXPECT_EQ(table[0].units_per_tick, 160);
    EXPECT_EQ(table[0].read, table[0].start);
}

TEST_F(Sequencer, PauseReplayStopAndVolume) {
    const int16_t slot = Open(Seq().Note(0, 60, 127, kQuarter).Note(0, 60, 0, 0).End());
    SsSeqPlay(slot, 1, 0);
    Run(1);
    const int v = VoiceOf(slot, 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(Shadow(v).regs[0], 16383);
    // Volumes change a playing sequence's voices at once: 16383 x 64 / 127 = 8256, squared / 16383 = 4160.
    SsSeqSetVol(slot, 64, 127);
    EXPECT_EQ(Shadow(v).regs[0], 4160);
    EXPECT_EQ(Shadow(v).regs[1], 16383);
    // Paused: the voices are keyed off at the next tick, and a volume is only stored.
    SsSeqPause(slot);
    Run(1);
    EXPECT_EQ(table[0].flags, 0u);
    EXPECT_NE(Masks().key_off & (1u << v), 0u);
    SsSeqSetVol(slot, 10, 300);
    EXPECT_EQ(table[0].volume_left, 10);
    EXPECT_EQ(table[0].volume_right, 127);
    EXPECT_EQ(Shadow(v).regs[0], 4160);
    // Resumed, it goes on where it was: the pause tick did not count, so the
    // next pass starts 30 ticks after the first plus one.
    SsSeqReplay(slot);
    EXPECT_EQ(table[0].flags, SS_SEQ_PLAYING | SS_SEQ_RESUME_REQUESTED);
    EXPECT_EQ(Run(29), (std::vector<KeyOn>{{31, 60}}));
    EXPECT_EQ(table[0].flags, SS_SEQ_PLAYING);
    // After a stop request a replay does nothing.
    SsSeqStop(slot);
    SsSeqReplay(slot);
    EXPECT_EQ(table[0].flags, SS_SEQ_STOP_REQUESTED);
    Run(1);
    EXPECT_EQ(table[0].flags, 0u);
    EXPECT_TRUE(Run(40).empty());
    // Mode 0 prepares the sequence paused.
    SsSeqPlay(slot, 0, 1);
    EXPECT_EQ(table[0].flags, SS_SEQ_PAUSE_REQUESTED);
    EXPECT_TRUE(Run(2).empty());
    SsSeqReplay(slot);
    EXPECT_EQ(Run(1), (std::vector<KeyOn>{{75, 60}}));
    // Closing silences and keys off the sequence's voices and frees the slot.
    const int w = VoiceOf(slot, 60);
    SsSeqClose(slot);
    EXPECT_EQ(Shadow(w).regs[0], 0);
    EXPECT_NE(Masks().key_off & (1u << w), 0u);
    EXPECT_EQ(table[0].flags, 0u);
    EXPECT_EQ(Open(Seq().End()), 0);
}

TEST_F(Sequencer, CallsOnSlotsWithoutARecordAreIgnored) {
    for (int16_t slot : {-1, 4, 31, 32}) {
        SsSeqPlay(slot, 1, 0);
        SsSeqPause(slot);
        SsSeqReplay(slot);
        SsSeqStop(slot);
        SsSeqSetVol(slot, 1, 1);
        SsSeqClose(slot);
        SsSetMarkCallback(slot, 16, nullptr);
    }
    EXPECT_TRUE(Run(2).empty());
    SsSetTableSize(table, 0, 1); // refused: the table stays
    SsSetTableSize(nullptr, 2, 1);
    EXPECT_EQ(Open(Seq().End()), 0);
}

// ---- Bad data ------------------------------------------------------------------------

TEST_F(Sequencer, DataThatEndsEarlyEndsItsTrack) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> full = Seq().Note(0, 60, 100, kQuarter).Control(0, 7, 100, 300).End().bytes;
    const Case cases[] = {
        {"no end event", std::vector<uint8_t>(full.begin(), full.end() - 2)},
        {"inside a controller", std::vector<uint8_t>(full.begin(), full.end() - 5)},
        {"inside a delta", std::vector<uint8_t>(full.begin(), full.end() - 3)},
        {"inside a note", std::vector<uint8_t>(full.begin(), full.begin() + 18)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.push_back(c.bytes);
        const int16_t slot = SsSeqOpenSized(data.back().data(), static_cast<uint32_t>(c.bytes.size()), 0);
        ASSERT_EQ(slot, 0);
        SsSeqPlay(slot, 1, 1);
        Run(100);
        EXPECT_EQ(table[slot].flags, SS_SEQ_FINISHED);
        SsSeqClose(slot);
    }
}

TEST_F(Sequencer, LoopsNeverHoldATick) {
    struct Case {
        const char *name;
        Seq seq;
        int16_t count;
    };
    const Case cases[] = {
        {"endless play of a track without time", Seq().Note(0, 60, 100, 0).Note(0, 60, 0, 0).End(), 0},
        {"endless marker loop without time", Seq().LoopStart(0, 127).Note(0, 60, 100, 0).LoopEnd(0, 0).End(), 1},
        {"counted loop nested in an endless one",
         Seq().LoopStart(0, 127).Control(0, 7, 100, 0).LoopEnd(0, 0).LoopEnd(0, 0).End(), 0},
        {"an empty track played for ever", Seq().End(), 0},
        {"endless loop whose end waits", Seq().LoopStart(0, 127).LoopEnd(0, kQuarter).End(), 1},
        // 7,681 ticks a quarter at 32 us a quarter: 40 million units a tick, in steps of 10.
        {"absurd tempo", Seq(7681, 32).LoopStart(0, 127).Note(0, 60, 100, 1).Note(0, 60, 0, 0).LoopEnd(0, 0).End(),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t slot = Open(c.seq);
        SsSeqPlay(slot, 1, c.count);
        Run(5); // returns
        EXPECT_EQ(table[slot].flags & SS_SEQ_PLAYING, SS_SEQ_PLAYING);
        SsSeqClose(slot);
    }
}

// ---- Events ------------------------------------------------------------------------------

TEST_F(Sequencer, MarkerLoopPlaysItsSectionCountTimes) {
    const int16_t slot = Open(Seq()
                                  .LoopStart(0, 3)
                                  .Note(0, 60, 100, kQuarter)
                                  .Note(0, 60, 0, 0)
                                  .LoopEnd(0, 0)
                                  .Note(0, 72, 100, kQuarter)
                                  .End());
    SsSeqPlay(slot, 1, 1);
    EXPECT_EQ(Run(150), (std::vector<KeyOn>{{1, 60}, {30, 60}, {60, 60}, {90, 72}}));
}

TEST_F(Sequencer, EndlessLoopDoesNotWaitForItsEndsDelta) {
    const int16_t slot = Open(Seq()
                                  .LoopStart(0, 127)
                                  .Note(0, 60, 100, kQuarter)
                                  .Note(0, 60, 0, 0)
                                  .LoopEnd(0, kQuarter)
                                  .Note(0, 72, 100, 0)
                                  .End());
    SsSeqPlay(slot, 1, 1);
    EXPECT_EQ(Run(100), (std::vector<KeyOn>{{1, 60}, {30, 60}, {60, 60}, {90, 60}}));
}

std::vector<std::vector<int>> g_marks;
void Mark(int16_t slot, int16_t separate, int16_t value) {
    g_marks.push_back({slot, separate, value});
}

TEST_F(Sequencer, MarkersCallTheCallback) {
    g_marks.clear();
    const Seq s = Seq().Marker(0, 7, 0).Note(0, 60, 100, 0).Marker(0, 101, kQuarter).End();
    const int16_t slot = Open(s);
    SsSetMarkCallback(slot, 0, Mark);
    SsSeqPlay(slot, 1, 1);
    Run(1);
    EXPECT_EQ(g_marks, (std::vector<std::vector<int>>{{0, 0, 7}, {0, 0, 101}}));
    // Each marker's high value counts as an NRPN; its value is no NRPN low value.
    EXPECT_EQ(table[slot].nrpn_count, 2);
    EXPECT_EQ(table[slot].nrpn_low, 0);
    // Without a callback only the delta time is read.
    SsSetMarkCallback(slot, 0, nullptr);
    SsSeqStop(slot);
    SsSeqPlay(slot, 1, 1);
    g_marks.clear();
    Run(1);
    EXPECT_TRUE(g_marks.empty());
    EXPECT_EQ(table[slot].remaining, kQuarter * 10 - 160);
}

TEST_F(Sequencer, RpnSetsTheBendRangesOfEveryToneOfTheProgram) {
    const int16_t slot = Open(Seq().Program(0, 2, 0).Rpn(0, 0, 0).DataEntry(0, 12, 0).Note(0, 60, 100, 0).End());
    SsSeqPlay(slot, 1, 1);
    Run(1);
    for (int16_t tone = 0; tone < 3; tone++) {
        VagAtr a = {};
        ASSERT_EQ(SsUtGetVagAtr(0, 2, tone, &a), 0);
        EXPECT_EQ(a.bend_down, 12) << tone;
        EXPECT_EQ(a.bend_up, 12) << tone;
    }
    VagAtr other = {};
    ASSERT_EQ(SsUtGetVagAtr(0, 1, 0, &other), 0);
    EXPECT_EQ(other.bend_up, 2);
    EXPECT_EQ(table[slot].rpn_count, 0);
}

TEST_F(Sequencer, NrpnDataEntriesEditToneAttributes) {
    struct Case {
        int index, tone, value;
        uint16_t adsr1, adsr2; // expected words of tone `tone` of program 1
        const char *name;
    };
    // Tone 1 starts at ADSR1 0x1234 (attack rate 0x12, decay 3, sustain level 4), ADSR2 0;
    // tone 2 at 0x00FF, 0; tone 0 at 0x000F, 0.
    const Case cases[] = {
        {7, 2, 10, 0x00FA, 0x0000, "sustain level of tone 2"},
        {5, 1, 0x55, 0xD534, 0x0000, "attack rate, exponential"},
        {4, 1, 0x55, 0x5534, 0x0000, "attack rate, linear"},
        {6, 1, 9, 0x1294, 0x0000, "decay rate"},
        {9, 1, 0x41, 0x1234, 0x9040, "sustain rate, exponential"},
        {11, 1, 0x13, 0x1234, 0x0033, "release rate, exponential"},
        {12, 1, 100, 0x1234, 0x4000, "sustain direction: decrease"},
        {12, 1, 0, 0x1234, 0x0000, "sustain direction: 0 leaves it"},
        {7, 16, 3, 0x0003, 0x0000, "tone 16 means tone 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data.emplace_back();
        ASSERT_EQ(kvvab::LoadBank(FourPrograms(), data.back(), 1, 0x4000), 1);
        const int16_t slot =
            Open(Seq().Control(0, 0, 1, 0).Program(0, 1, 0).Nrpn(0, c.tone, c.index).DataEntry(0, c.value, 0).End());
        SsSeqPlay(slot, 1, 1);
        Run(1);
        VagAtr a = {};
        ASSERT_EQ(SsUtGetVagAtr(1, 1, static_cast<int16_t>(c.tone == 16 ? 0 : c.tone), &a), 0);
        EXPECT_EQ(a.adsr1, c.adsr1);
        EXPECT_EQ(a.adsr2, c.adsr2);
        SsSeqClose(slot);
        SsVabClose(1);
    }
    // Plain fields, and tones past the table change nothing.
    const int16_t slot = Open(Seq()
                                  .Nrpn(0, 1, 0).DataEntry(0, 9, 0)   // priority of tone 1
                                  .Nrpn(0, 1, 13).DataEntry(0, 5, 0)  // byte 9
                                  .Nrpn(0, 1, 14).DataEntry(0, 6, 0)  // byte 10
                                  .Nrpn(0, 2, 3).DataEntry(0, 90, 0)  // highest note of tone 2
                                  .Nrpn(0, 17, 0).DataEntry(0, 99, 0) // tone 17: refused
                                  .End());
    SsSeqPlay(slot, 1, 1);
    Run(1);
    VagAtr a = {};
    ASSERT_EQ(SsUtGetVagAtr(0, 0, 1, &a), 0);
    EXPECT_EQ(a.priority, 9);
    EXPECT_EQ(a.params[1], 5);
    EXPECT_EQ(a.params[2], 6);
    ASSERT_EQ(SsUtGetVagAtr(0, 0, 2, &a), 0);
    EXPECT_EQ(a.high_note, 90);
    ASSERT_EQ(SsUtGetVagAtr(0, 0, 0, &a), 0);
    EXPECT_EQ(a.priority, 0);
}

TEST_F(Sequencer, ExpressionChangesTheProgramForEveryone) {
    const int16_t slot = Open(Seq().Note(0, 60, 127, 0).Control(0, 11, 64, kQuarter).End());
    SsSeqPlay(slot, 1, 1);
    Run(1);
    ProgAtr pa = {};
    ASSERT_EQ(SsUtGetProgAtr(0, 0, &pa), 0);
    EXPECT_EQ(pa.volume, 64);
    // The track's own voice: (127 x 127 x 16383 / 16129) x 64 x 127 / 16129 = 8256, squared / 16383 = 4160.
    const int v = VoiceOf(slot, 60);
    EXPECT_EQ(Shadow(v).regs[0], 4160);
    // A later utility key-on of the program hears it too: 8256.
    const int16_t w = SsUtKeyOn(0, 0, 0, 60, 0, 127, 127);
    ASSERT_GE(w, 0);
    EXPECT_EQ(Shadow(w).regs[0], 8256);
    // And the next flush writes the track's voice's volume.
    Run(1);
    EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_VOL_L), 4160);
}

TEST_F(Sequencer, VolumePanAndBendControllers) {
    const int16_t slot = Open(Seq()
                                  .Note(0, 60, 127, 0)
                                  .Control(0, 7, 100, 0)  // channel volume 100: 12900, squared 10157
                                  .Control(0, 10, 32, 0)  // pan 32: right 12900 x 32 / 63 = 6552, squared 2620
                                  .Bend(0, 127, kQuarter) // note + 2
                                  .End());
    SsSeqPlay(slot, 1, 1);
    Run(1);
    const int v = VoiceOf(slot, 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(Shadow(v).regs[0], 10157);
    EXPECT_EQ(Shadow(v).regs[1], 2620);
    EXPECT_EQ(Shadow(v).regs[2], 4598);
    EXPECT_EQ(table[slot].channel_volumes[0], 100);
    EXPECT_EQ(table[slot].channel_pans[0], 32);
    Run(1);
    EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_PITCH), 4598);
    EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_VOL_R), 2620);
}

TEST_F(Sequencer, ResetAndIgnoredControllers) {
    const int16_t slot = Open(Seq()
                                  .Program(3, 2, 0)
                                  .Control(3, 7, 50, 0)
                                  .Control(3, 10, 20, 0)
                                  .Control(3, 64, 100, 0) // damper on
                                  .Rpn(3, 5, 6)
                                  .Control(3, 127, 9, 0)  // ignored
                                  .Control(3, 122, 9, 0)  // above 121: ignored
                                  .Control(3, 5, 9, 0)    // not a controller the table has
                                  .Note(3, 60, 100, kQuarter)
                                  .End());
    SsSeqPlay(slot, 1, 1);
    Run(1);
    const SeqTrackRecord &t = table[slot];
    EXPECT_EQ(t.channel_programs[3], 2);
    EXPECT_EQ(t.channel_volumes[3], 50);
    EXPECT_EQ(t.channel_pans[3], 20);
    EXPECT_EQ(t.rpn_high, 5);
    EXPECT_EQ(t.rpn_low, 6);
    // The note's tone 0 got the damper: release rate 0 + 2.
    const int v = VoiceOf(slot, 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(Record(v).program, 2);
    EXPECT_EQ(Shadow(v).regs[5], 2);
    SsSeqClose(slot);

    const int16_t again = Open(Seq().Program(3, 2, 0).Control(3, 7, 50, 0).Control(3, 121, 0, 0).End());
    SsSeqPlay(again, 1, 1);
    SsUtReverbOn();
    Run(1);
    EXPECT_EQ(table[again].channel_programs[3], 3);
    EXPECT_EQ(table[again].channel_volumes[3], 127);
    EXPECT_EQ(table[again].channel_pans[3], 64);
    EXPECT_EQ(Nubo_SpuRead(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, 0);
}

// ---- The library's settings ------------------------------------------------------------

TEST_F(Sequencer, MainInputAndReverbSettings) {
    SsSetSerialVol(SS_SERIAL_CD, 200, 0);
    EXPECT_EQ(Nubo_SpuRead(SPU_CD_VOL_L), 127 * 258);
    EXPECT_EQ(Nubo_SpuRead(SPU_CD_VOL_R), 0);
    SsSetSerialVol(SS_SERIAL_EXT, 1, 2);
    EXPECT_EQ(Nubo_SpuRead(SPU_EXT_VOL_L), 258);
    EXPECT_EQ(Nubo_SpuRead(SPU_EXT_VOL_R), 516);
    SsSetMVol(127, 64);
    EXPECT_EQ(Nubo_SpuRead(SPU_MAIN_VOL_L), 16383);
    EXPECT_EQ(Nubo_SpuRead(SPU_MAIN_VOL_R), 64 * 129);
    SsSetSerialAttr(SS_SERIAL_CD, SS_SERIAL_MIX, 1);
    SsSetSerialAttr(SS_SERIAL_EXT, SS_SERIAL_REVERB, 1);
    EXPECT_EQ(Nubo_SpuRead(SPU_CONTROL) & 0x000F, 0x0009);
    SsSetSerialAttr(SS_SERIAL_CD, SS_SERIAL_MIX, 0);
    EXPECT_EQ(Nubo_SpuRead(SPU_CONTROL) & 0x000F, 0x0008);

    EXPECT_EQ(SsUtSetReverbType(2), 2);
    EXPECT_EQ(Nubo_SpuRead(SPU_REVERB_BASE), 0xFC18);
    EXPECT_EQ(Nubo_SpuRead(SPU_REV_APF1_DELAY), 0x0033);
    EXPECT_EQ(SsUtSetReverbType(10), -1);
    EXPECT_EQ(SsUtSetReverbType(-10), -1);
    EXPECT_EQ(Nubo_SpuRead(SPU_REVERB_BASE), 0xFC18);
    SsUtSetReverbDepth(127, 64);
    EXPECT_EQ(Nubo_SpuRead(SPU_REVERB_OUT_VOL_L), 32767);
    EXPECT_EQ(Nubo_SpuRead(SPU_REVERB_OUT_VOL_R), 64 * 32767 / 127);
    SsUtReverbOn();
    EXPECT_NE(Nubo_SpuRead(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, 0);
    // Type 0 turns reverb off first.
    EXPECT_EQ(SsUtSetReverbType(0), 0);
    EXPECT_EQ(Nubo_SpuRead(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, 0);
    // A negative type also clears the type's work area.
    std::vector<uint8_t> junk(64, 0xAA);
    Nubo_SpuWriteRam(0xCFF8 * 8, junk.data(), 64);
    EXPECT_EQ(SsUtSetReverbType(-7), 7);
    uint8_t back[64];
    Nubo_SpuReadRam(0xCFF8 * 8, back, 64);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[63], 0);
    // Echo feedback and delay of type 7.
    SsUtSetReverbFeedback(127);
    EXPECT_EQ(Nubo_SpuRead(SPU_REV_WALL), 0x8100);
}

TEST_F(Sequencer, StartUpValues) {
    for (int v : {0, 23}) {
        EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_REPEAT), 0);
        // The voice manager's reset comes after the first values.
        EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_START), 0x200);
        EXPECT_EQ(Nubo_SpuRead(static_cast<uint32_t>(v) * 16 + SPU_VOICE_ADSR1), 0x80FF);
    }
    EXPECT_EQ(Nubo_SpuRead(SPU_MAIN_VOL_L), 0x3FFF);
    EXPECT_EQ(Nubo_SpuRead(SPU_MAIN_VOL_R), 0x3FFF);
    EXPECT_EQ(SsTickRate(), 60);
    EXPECT_EQ(SsVoiceReserved(), 24);
    EXPECT_EQ(SsVabProgramEntries(), 128);
}

} // namespace
