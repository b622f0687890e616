// The SDK sound library's banks and voice manager on the audio clock
// (NUBO_AUDIO_CLOCK=video): banks built by the tests opened and sent into
// sound RAM, tones keyed on with their voice choice, pitch and volumes, the
// flush into the sound processor's registers, and a keyed tone heard
// through the mixer.
#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <functional>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"
#include "libsnd_probe.h"
#include "spu_blocks.h"
#include "vab_builder.h"

namespace {

using kvsnd::Masks;
using kvsnd::Record;
using kvsnd::Shadow;
using kvvab::Bank;
using kvvab::Program;
using kvvab::Tone;

uint16_t Reg(int voice, uint32_t reg) {
    return Nubo_SpuRead(static_cast<uint32_t>(voice) * 16 + reg);
}

uint16_t Get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t *p) {
    return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

// The waveform address written for size-table entry k.
uint16_t StoredAddress(const uint8_t *header, int k) {
    return Get16(header + 32 + 16 * (k / 2) + 12 + 2 * (k & 1));
}

SpuVoice &MixerVoice(int n) {
    return Nubo_SpuGetState()->voices[n];
}

int16_t Newest(int n) {
    SpuVoice &v = MixerVoice(n);
    return v.interp_history[(v.interp_write + 3) & 3];
}

// One program of one tone, one looping waveform.
Bank OneTone(const Tone &t = Tone{}) {
    Bank b;
    b.programs = {Program{127, 64, {t}, -1}};
    b.waveforms = {kvvab::LoopingWave(2, 3)};
    return b;
}

// One program whose tones are the given ones.
Bank Tones(const std::vector<Tone> &tones) {
    Bank b = OneTone();
    b.programs[0].tones = tones;
    return b;
}

class LibSnd : public ::testing::Test {
protected:
    std::deque<std::vector<uint8_t>> headers; // the library reads and writes them in place

    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        Restart();
    }

    // A fresh start with every voice silent: the sound library's start-up
    // keys every voice on (the SPU library) and off (the voice manager);
    // the mixer takes both, the releases end, and a flush reads the levels.
    static void Restart() {
        SpuInit();
        Nubo_AudioMixStep(8);
        SsVoiceStart(24);
        Nubo_AudioMixStep(8);
        SsVoiceFlush();
    }

    uint8_t *Keep(const std::vector<uint8_t> &h) {
        headers.push_back(h);
        return headers.back().data();
    }

    int16_t Open(const Bank &b, int16_t slot = -1, uint32_t address = 0x2000) {
        uint8_t *h = Keep(kvvab::Header(b));
        return SsVabOpenHeadSized(h, static_cast<uint32_t>(headers.back().size()), slot, address);
    }

    int16_t Send(const Bank &b, int16_t slot) {
        const std::vector<uint8_t> body = kvvab::Body(b);
        const int16_t r = SsVabTransBodySized(body.data(), static_cast<uint32_t>(body.size()), slot);
        SsVabTransCompleted(1);
        return r;
    }

    int16_t Load(const Bank &b, int16_t slot = -1, uint32_t address = 0x2000) {
        const int16_t s = Open(b, slot, address);
        return s < 0 ? s : Send(b, s);
    }
};

// ---- Banks ----------------------------------------------------------------------

TEST_F(LibSnd, SixteenBanksFillEverySlot) {
    const Bank b = OneTone();
    const std::vector<uint8_t> body = kvvab::Body(b);
    uint64_t t0 = Nubo_KernelNowUs();
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(Open(b, -1, 0x2000 + i * 0x100), i);
    // 16 x 4,284 cycles of 33,868,800 Hz: 2,023.8 us, on a clock that moves
    // in whole samples of 22.7 us.
    EXPECT_GT(Nubo_KernelNowUs() - t0, 2024u - 23u);
    EXPECT_LT(Nubo_KernelNowUs() - t0, 2024u + 23u);
    t0 = Nubo_KernelNowUs();
    for (int16_t i = 0; i < 16; i++)
        ASSERT_EQ(SsVabTransBody(body.data(), i), i);
    EXPECT_GT(Nubo_KernelNowUs() - t0, 319u - 23u); // 16 x 675 cycles
    EXPECT_LT(Nubo_KernelNowUs() - t0, 319u + 23u);
    EXPECT_EQ(SsVabOpenCount(), 16);
    EXPECT_EQ(Open(b), -1);
    EXPECT_EQ(SsVabOpenCount(), 16);
    // A given slot must be free.
    Restart();
    EXPECT_EQ(Open(b, 5), 5);
    EXPECT_EQ(Open(b, 5), -1);
    EXPECT_EQ(Open(b, -1), 0);
    EXPECT_EQ(SsVabOpenCount(), 2);
}

TEST_F(LibSnd, VersionsChooseEntriesAndSizeUnits) {
    struct Case {
        char magic0;
        uint32_t version;
        int entries;
        uint16_t addresses[4]; // entries 0..3 of the size table, ends / 8
    };
    // Entry 0 is 2 units, the waveforms are 1, 2 and 3 blocks of 16 bytes,
    // at 0x3000: 4-byte units end at 0x3008, 0x3018, 0x3038, 0x3068;
    // 8-byte units at 0x3010, 0x3020, 0x3040, 0x3070.
    const Case cases[] = {
        {'p', 4, 64, {0x601, 0x603, 0x607, 0x60D}},
        {'p', 5, 128, {0x602, 0x604, 0x608, 0x60E}},
        {'p', 7, 128, {0x602, 0x604, 0x608, 0x60E}},
        {'S', 5, 64, {0x602, 0x604, 0x608, 0x60E}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic0 << " version " << c.version);
        Restart();
        Bank b = OneTone();
        b.magic0 = c.magic0;
        b.version = c.version;
        b.pre_size = 2;
        b.waveforms = {kvvab::LoopingWave(1, 1), kvvab::LoopingWave(2, 2), kvvab::LoopingWave(3, 3)};
        ASSERT_EQ(Load(b, -1, 0x3000), 0);
        EXPECT_EQ(SsVabProgramEntries(), c.entries);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(StoredAddress(headers.back().data(), k), c.addresses[k]) << "entry " << k;
        // The tone is found where the entry count puts the tone entries.
        VagAtr a = {};
        ASSERT_EQ(SsUtGetVagAtr(0, 0, 0, &a), 0);
        EXPECT_EQ(a.centre, 60);
        EXPECT_EQ(a.waveform, 1);
        // The body landed at the address.
        uint8_t first[2];
        Nubo_SpuReadRam(0x3000 + (c.version > 4 ? 16 : 8), first, 2);
        EXPECT_EQ(first[1], 0x07); // waveform 1's one block: loop start, repeat, end
    }
}

TEST_F(LibSnd, ToneBlockIndicesCountOnlyNonEmptyPrograms) {
    Bank b;
    b.waveforms = {kvvab::LoopingWave(1, 1)};
    b.programs.resize(6);
    for (int p : {0, 2, 4, 5}) {
        Tone t;
        t.priority = static_cast<uint8_t>(p);
        b.programs[p].tones = {t};
    }
    ASSERT_EQ(Load(b), 0);
    const uint8_t *h = headers.back().data();
    const uint32_t expected[8] = {0, 1, 1, 2, 2, 3, 4, 4};
    for (int p = 0; p < 8; p++)
        EXPECT_EQ(Get32(h + 32 + 16 * p + 8), expected[p]) << "program " << p;
    for (int p : {0, 2, 4, 5}) {
        VagAtr a = {};
        ASSERT_EQ(SsUtGetVagAtr(0, static_cast<int16_t>(p), 0, &a), 0);
        EXPECT_EQ(a.priority, p);
    }
    // An empty program after the last block has no tones to read.
    VagAtr a = {};
    EXPECT_EQ(SsUtGetVagAtr(0, 6, 0, &a), -1);
    ProgAtr pa = {};
    ASSERT_EQ(SsUtGetProgAtr(0, 2, &pa), 0);
    EXPECT_EQ(pa.tones, 1);
    EXPECT_EQ(pa.volume, 127);
    EXPECT_EQ(pa.pan, 64);
}

TEST_F(LibSnd, EndOfSoundRamBoundsTheBank) {
    Bank b = OneTone(); // one waveform of 32 bytes
    ASSERT_EQ(Load(b, -1, 0x80000 - 32), 0);
    EXPECT_EQ(StoredAddress(headers.back().data(), 0), (0x80000 - 32) / 8);
    EXPECT_EQ(Open(b, -1, 0x80000 - 24), -1);
    EXPECT_EQ(SsVabSlotState(1), 0);
}

TEST_F(LibSnd, AllocatorPlacesAndTakesBackBanks) {
    Bank b = OneTone(); // 32 bytes
    uint8_t *h1 = Keep(kvvab::Header(b));
    ASSERT_EQ(SsVabOpenHeadCore(h1, -1, 0, 0), 0);
    EXPECT_EQ(StoredAddress(h1, 0), 0x1010 / 8);
    ASSERT_EQ(Send(b, 0), 0);
    uint8_t *h2 = Keep(kvvab::Header(b));
    ASSERT_EQ(SsVabOpenHeadCore(h2, -1, 0, 0), 1);
    EXPECT_EQ(StoredAddress(h2, 0), 0x1030 / 8);
    ASSERT_EQ(Send(b, 1), 1);
    // Closing hands the block back: the next bank takes its place.
    SsVabClose(0);
    EXPECT_EQ(SsVabSlotState(0), 0);
    uint8_t *h3 = Keep(kvvab::Header(b));
    ASSERT_EQ(SsVabOpenHeadCore(h3, -1, 0, 0), 0);
    EXPECT_EQ(StoredAddress(h3, 0), 0x1010 / 8);
}

TEST_F(LibSnd, BodyTransferNeedsAnOpenHeader) {
    const Bank b = OneTone();
    const std::vector<uint8_t> body = kvvab::Body(b);
    ASSERT_EQ(Open(b), 0);
    // Closing a bank whose body never came does nothing.
    SsVabClose(0);
    EXPECT_EQ(SsVabSlotState(0), 2);
    EXPECT_EQ(SsVabOpenCount(), 1);
    // A short body is refused and the header stays open.
    EXPECT_EQ(SsVabTransBodySized(body.data(), static_cast<uint32_t>(body.size() - 1), 0), -1);
    EXPECT_EQ(SsVabSlotState(0), 2);
    EXPECT_EQ(SsVabTransBody(body.data(), 0), 0);
    EXPECT_EQ(SsVabSlotState(0), 1);
    for (int16_t slot : {0, 1, 16, -1})
        EXPECT_EQ(SsVabTransBody(body.data(), slot), -1) << slot;
    SsVabClose(0);
    EXPECT_EQ(SsVabSlotState(0), 0);
    EXPECT_EQ(SsVabOpenCount(), 0);
}

TEST_F(LibSnd, BadHeadersAreRefusedAndChangeNothing) {
    struct Case {
        const char *name;
        std::function<void(Bank &)> bank;
        std::function<void(std::vector<uint8_t> &)> bytes; // edits of the written header
        int32_t length_cut;  // bytes left out of the length
        uint32_t address;
        int16_t slot;
        int32_t mode;
    };
    auto none = [](Bank &) {};
    auto same = [](std::vector<uint8_t> &) {};
    const Case cases[] = {
        {"bad magic", none, [](std::vector<uint8_t> &h) { h[2] = 'X'; }, 0, 0x2000, -1, 1},
        {"more programs than entries", [](Bank &b) { b.version = 4; b.program_count = 65; }, same, 0, 0x2000, -1, 1},
        {"size table past the program entries",
         [](Bank &b) { b.version = 4; b.waveform_count = 128; }, same, 0, 0x2000, -1, 1},
        {"header shorter than its tables", none, same, 1, 0x2000, -1, 1},
        {"header shorter than its fixed part", none, same, -20, 0x2000, -1, 1},
        {"past the end of sound RAM", none, same, 0, 0x80000 - 24, -1, 1},
        {"below the transfer area", none, same, 0, 0x1008, -1, 1},
        {"no room in the allocator", [](Bank &b) { b.pre_size = 0xFFFF; }, same, 0, 0, -1, 0},
        {"slot 16", none, same, 0, 0x2000, 16, 1},
        {"slot -2", none, same, 0, 0x2000, -2, 1},
        {"slot taken", none, same, 0, 0x2000, 3, 1},
    };
    const Bank good = OneTone();
    ASSERT_EQ(Load(good, 3, 0x6000), 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bank b = OneTone();
        c.bank(b);
        std::vector<uint8_t> h = kvvab::Header(b);
        c.bytes(h);
        const std::vector<uint8_t> before = h;
        const uint32_t length = c.length_cut < 0 ? static_cast<uint32_t>(-c.length_cut)
                                                 : static_cast<uint32_t>(h.size() - c.length_cut);
        const int16_t r = c.mode == 0 ? SsVabOpenHeadCore(h.data(), c.slot, 0, 0)
                                      : SsVabOpenHeadSized(h.data(), length, c.slot, c.address);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(SsVabOpenCount(), 1);
        EXPECT_EQ(SsVabSlotState(0), 0);
        EXPECT_EQ(SsVabSlotState(3), 1);
        EXPECT_TRUE(h == before);
    }
    EXPECT_EQ(SsVabOpenHead(nullptr, -1, 0x2000), -1);
    EXPECT_EQ(SsVabOpenCount(), 1);
    // The allocator is untouched: its first block is still free.
    uint8_t *h = Keep(kvvab::Header(good));
    ASSERT_EQ(SsVabOpenHeadCore(h, -1, 0, 0), 0);
    EXPECT_EQ(StoredAddress(h, 0), 0x1010 / 8);
}

// ---- Tone attributes ---------------------------------------------------------------

TEST_F(LibSnd, ToneEditsReachTheNextKeyOnOnly) {
    ASSERT_EQ(Load(OneTone()), 0);
    const int16_t v = SsUtKeyOn(0, 0, 0, 60, 0, 127, 127);
    ASSERT_GE(v, 0);
    SsVoiceFlush();
    EXPECT_EQ(Reg(v, SPU_VOICE_PITCH), 4096);
    VagAtr a = {};
    ASSERT_EQ(SsUtGetVagAtr(0, 0, 0, &a), 0);
    a.centre = 48;
    ASSERT_EQ(SsUtSetVagAtr(0, 0, 0, &a), 0);
    SsVoiceFlush();
    EXPECT_EQ(Reg(v, SPU_VOICE_PITCH), 4096);
    EXPECT_EQ(Shadow(v).regs[2], 4096);
    const int16_t w = SsUtKeyOnV(5, 0, 0, 0, 60, 0, 127, 127);
    ASSERT_EQ(w, 5);
    EXPECT_EQ(Shadow(w).regs[2], 8192);
}

TEST_F(LibSnd, AdsrSplitAndPack) {
    AdsrFields f = {};
    SsUtSplitAdsr(0xCA5B, 0xD2A7, &f);
    EXPECT_EQ(f.attack_mode, 1);
    EXPECT_EQ(f.attack_rate, 0x4A);
    EXPECT_EQ(f.decay_rate, 5);
    EXPECT_EQ(f.sustain_level, 11);
    EXPECT_EQ(f.sustain_mode, 1);
    EXPECT_EQ(f.sustain_direction, 1);
    EXPECT_EQ(f.sustain_rate, 0x4A);
    EXPECT_EQ(f.release_mode, 1);
    EXPECT_EQ(f.release_rate, 7);
    uint16_t a1 = 0, a2 = 0;
    SsUtPackAdsr(&f, &a1, &a2);
    EXPECT_EQ(a1, 0xCA5B);
    EXPECT_EQ(a2, 0xD2A7);
    // Modes are set by any non-zero value; rates and levels keep their width.
    const AdsrFields wide = {0xFF, 0x1F, 0x1F, 0xFF, 0x3F, 5, -1, 2, 64};
    SsUtPackAdsr(&wide, &a1, &a2);
    EXPECT_EQ(a1, 0xFFFF);
    EXPECT_EQ(a2, 0xDFFF);
}

// ---- Pitch -------------------------------------------------------------------------

TEST(LibSndPitch, TablesAndNotes) {
    EXPECT_EQ(kSsFineSteps[0], 32768);
    EXPECT_EQ(kSsFineSteps[32], 33244);
    EXPECT_EQ(kSsFineSteps[127], 34700);
    struct Case {
        int32_t note, fine, fine_tune;
        uint16_t pitch;
    };
    // Centre note 60.
    const Case cases[] = {
        {60, 0, 0, 4096},      {72, 0, 0, 8192},      {48, 0, 0, 2048},    {36, 0, 0, 1024},
        {83, 0, 0, 15464},     {84, 0, 0, 0x3FFF},    {100, 0, 0, 0x3FFF}, {61, 0, 0, 4340},
        {59, 0, 0, 3866},      {0, 0, 0, 128},        {-120, 0, 0, 0},     {60, 100, 60, 4403},
        {60, -1, 0, 4094},     {60, -200, 0, 3742},   {59, 127, 0, 4094},  {83, 127, 1, 0x3FFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SsPitchFromNote(c.note, c.fine, 60, c.fine_tune), c.pitch)
            << c.note << " fine " << c.fine << " tune " << c.fine_tune;
}

TEST_F(LibSnd, KeyOnPitchUsesTheToneTuning) {
    Tone t;
    t.fine = 60;
    ASSERT_EQ(Load(OneTone(t)), 0);
    const int16_t v = SsUtKeyOn(0, 0, 0, 60, 100, 127, 127);
    ASSERT_GE(v, 0);
    EXPECT_EQ(Shadow(v).regs[2], 4403);
    EXPECT_EQ(Record(v).pitch, 4403);
    // Retuning keeps the old note in the record.
    EXPECT_EQ(SsUtChangePitch(v, 0, 0, 60, 0, 72, -60), 0);
    EXPECT_EQ(Shadow(v).regs[2], 8192);
    EXPECT_EQ(Record(v).note, 60);
    EXPECT_EQ(SsUtChangePitch(v, 0, 0, 61, 0, 72, 0), -1);
    EXPECT_EQ(SsUtChangePitch(v, 0, 1, 60, 0, 72, 0), -1);
    EXPECT_EQ(SsUtChangePitch(24, 0, 0, 60, 0, 72, 0), -1);
}

// ---- Volumes -----------------------------------------------------------------------

TEST_F(LibSnd, UtilityVolumes) {
    struct Case {
        const char *name;
        int16_t left, right;
        bool mono;
        uint8_t tone_pan, program_pan;
        uint16_t shadow_left, shadow_right;
    };
    // 127 everywhere gives (127 x 127 x 16383 / 16129) x 127 x 127 / 16129 = 16383.
    const Case cases[] = {
        {"full", 127, 127, false, 64, 64, 16383, 16383},
        {"left only", 127, 0, false, 64, 64, 16383, 0},
        {"left only, mono", 127, 0, true, 64, 64, 16383, 16383},
        // Volume 100 gives 12900; note pan 50 x 64 / 100 = 32: right 12900 x 32 / 63.
        {"louder left", 100, 50, false, 64, 64, 12900, 6552},
        // Volume 120 gives 15480; note pan 127 - 40 x 64 / 120 = 106: left 15480 x 21 / 63.
        {"louder right", 40, 120, false, 64, 64, 5160, 15480},
        {"tone pan 32", 127, 127, false, 32, 64, 16383, 8321},
        {"program pan 96", 127, 127, false, 64, 96, 16383 * 31 / 63, 16383},
        {"out of range levels count as 0 and 127", -5, 300, false, 64, 64, 0, 16383},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Tone t;
        t.pan = c.tone_pan;
        Bank b = OneTone(t);
        b.programs[0].pan = c.program_pan;
        ASSERT_EQ(Load(b), 0);
        if (c.mono)
            SsSetMono();
        const int16_t v = SsUtKeyOn(0, 0, 0, 60, 0, c.left, c.right);
        SsSetStereo();
        ASSERT_EQ(v, 0);
        EXPECT_EQ(Shadow(v).regs[0], c.shadow_left);
        EXPECT_EQ(Shadow(v).regs[1], c.shadow_right);
        SsVoiceFlush();
        EXPECT_EQ(Reg(v, SPU_VOICE_VOL_L), c.shadow_left);
        EXPECT_EQ(Reg(v, SPU_VOICE_VOL_R), c.shadow_right);
    }
}

TEST_F(LibSnd, SequenceVoicesSquareTheirVolumes) {
    ASSERT_EQ(Load(OneTone()), 0);
    struct Case {
        int16_t channel_volume, velocity;
        uint16_t left, right;
        uint16_t shadow_left, shadow_right;
    };
    const Case cases[] = {
        // Volume 127 x 64 / 127 = 64 gives 8256; 8256 x 8256 / 16383 = 4160.
        {127, 64, 127, 127, 4160, 4160},
        // Volume 100 gives 12900; right 12900 x 64 / 127 = 6500; squared 10157 and 2578.
        {100, 127, 127, 64, 10157, 2578},
    };
    for (const Case &c : cases) {
        SeqNote n = {7, 0, 0, 60, c.velocity, 64, 3, c.channel_volume, c.left, c.right};
        const int32_t mask = SsVoiceSeqKeyOn(&n);
        ASSERT_GT(mask, 0);
        int v = __builtin_ctz(static_cast<uint32_t>(mask));
        EXPECT_EQ(Shadow(v).regs[0], c.shadow_left);
        EXPECT_EQ(Shadow(v).regs[1], c.shadow_right);
        EXPECT_EQ(Record(v).owner, 7);
        EXPECT_EQ(Record(v).channel, 3);
        EXPECT_EQ(Record(v).velocity, c.velocity);
    }
    // A new sequence volume recomputes the sounding voices: 12900 x 127 / 127 both sides.
    int16_t channels[16];
    for (int16_t &c : channels)
        c = 127;
    channels[3] = 100;
    SsVoiceSeqSetVolume(7, 0, channels, 127, 200);
    EXPECT_EQ(Shadow(1).regs[0], 10157);
    EXPECT_EQ(Shadow(1).regs[1], 10157);
    // The channel update: volume 100 and pan 0 (taken as 1): right 12900 x 1 / 63 = 204.
    SsVoiceChannelUpdate(7, 0, 0, 100, 0, 127, 127);
    EXPECT_EQ(Shadow(1).regs[0], 10157);
    EXPECT_EQ(Shadow(1).regs[1], 204 * 204 / 16383);
}

TEST_F(LibSnd, SetVoiceVolume) {
    EXPECT_EQ(SsUtSetVVol(4, 64, 127), 0);
    EXPECT_EQ(Shadow(4).regs[0], 64 * 129);
    EXPECT_EQ(Shadow(4).regs[1], 16383);
    // A negative level is the phase-inverted volume: -16383 in 15 bits.
    EXPECT_EQ(SsUtSetVVol(4, -127, 0), 0);
    EXPECT_EQ(Shadow(4).regs[0], 0x4001);
    SsVoiceFlush();
    EXPECT_EQ(Reg(4, SPU_VOICE_VOL_L), 0x4001);
    EXPECT_EQ(SsUtSetVVol(24, 1, 1), -1);
    EXPECT_EQ(SsUtSetVVol(-1, 1, 1), -1);
}

// ---- Voice choice ------------------------------------------------------------------

TEST_F(LibSnd, OneReservedVoiceIsStolenByEqualOrHigherPriority) {
    std::vector<Tone> tones(4);
    const uint8_t priorities[4] = {5, 3, 5, 9};
    for (int i = 0; i < 4; i++)
        tones[i].priority = priorities[i];
    ASSERT_EQ(Load(Tones(tones)), 0);
    ASSERT_EQ(SsSetReservedVoice(1), 1);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
    SsVoiceFlush();
    EXPECT_EQ(SsUtKeyOn(0, 0, 1, 60, 0, 127, 127), -1);
    EXPECT_EQ(Record(0).tone, 0);
    EXPECT_EQ(SsUtKeyOn(0, 0, 2, 60, 0, 127, 127), 0);
    EXPECT_EQ(Record(0).tone, 2);
    EXPECT_EQ(SsUtKeyOn(0, 0, 3, 60, 0, 127, 127), 0);
    EXPECT_EQ(Record(0).priority, 9);
}

TEST_F(LibSnd, StealingPrefersLowPriorityThenTheOldest) {
    std::vector<Tone> tones(2);
    tones[0].priority = 5;
    tones[1].priority = 3;
    ASSERT_EQ(Load(Tones(tones)), 0);
    ASSERT_EQ(SsSetReservedVoice(3), 3);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(SsUtKeyOn(0, 0, 1, 60, 0, 127, 127), 1);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 2);
    // Ages rise on every allocation.
    EXPECT_EQ(Record(0).age, 2);
    EXPECT_EQ(Record(1).age, 1);
    EXPECT_EQ(Record(2).age, 0);
    // Every voice is busy: the one of lowest priority goes before older ones.
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 1);
    EXPECT_EQ(Record(1).priority, 5);
    // Equal priority and level: the oldest goes, then the next oldest.
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 2);
    // Priority 3 finds no voice at or below it.
    EXPECT_EQ(SsUtKeyOn(0, 0, 1, 60, 0, 127, 127), -1);
    // A given voice keeps its priority field.
    EXPECT_EQ(SsUtKeyOnV(2, 0, 0, 1, 60, 0, 127, 127), 2);
    EXPECT_EQ(Record(2).priority, 5);
}

TEST_F(LibSnd, FreeMeansKeyedOffAndSilent) {
    ASSERT_EQ(Load(OneTone()), 0);
    ASSERT_EQ(SsSetReservedVoice(2), 2);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(SsUtKeyOffV(0), 0);
    // Keyed off, but its level stays 0x7FFF until a flush reads it.
    EXPECT_EQ(Record(0).envelope, 0x7FFF);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 1);
    SsVoiceFlush(); // the mixer never ran: both levels read 0
    EXPECT_EQ(Record(0).envelope, 0);
    EXPECT_EQ(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
}

// ---- Flush ----------------------------------------------------------------------------

TEST_F(LibSnd, KeyOnAndOffBeforeAFlushLeaveTheLastOne) {
    ASSERT_EQ(Load(OneTone()), 0);
    EXPECT_EQ(SsUtKeyOnV(3, 0, 0, 0, 60, 0, 127, 127), 3);
    EXPECT_EQ(SsUtKeyOffV(3), 0);
    EXPECT_EQ(Masks().key_on, 0u);
    EXPECT_EQ(Masks().key_off, 1u << 3);
    SsVoiceFlush();
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_OFF_LO), 1u << 3);
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_ON_LO), 0);
    EXPECT_EQ(SpuGetKeyStatus(1u << 3), 0);

    EXPECT_EQ(SsUtKeyOffV(17), 0);
    EXPECT_EQ(SsUtKeyOnV(17, 0, 0, 0, 60, 0, 127, 127), 17);
    EXPECT_EQ(Masks().key_on, 1u << 17);
    EXPECT_EQ(Masks().key_off, 0u);
    SsVoiceFlush();
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_ON_HI), 1u << 1);
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_OFF_HI), 0);
    // The voice's registers came from the shadow.
    EXPECT_EQ(Reg(17, SPU_VOICE_PITCH), 4096);
    EXPECT_EQ(Reg(17, SPU_VOICE_START), 0x2000 / 8);
    EXPECT_EQ(Reg(17, SPU_VOICE_ADSR1), 0x000F);
    EXPECT_EQ(Shadow(17).dirty, 0);
    EXPECT_EQ(Masks().key_on, 0u);
    // Keyed on, at level 0 until the mixer runs.
    EXPECT_EQ(SpuGetKeyStatus(1u << 17), 3);
    Nubo_AudioMixStep(32);
    EXPECT_EQ(SpuGetKeyStatus((1u << 17) | (1u << 20)), 1);
    SsUtKeyOffV(17);
    SsVoiceFlush();
    EXPECT_EQ(SpuGetKeyStatus(1u << 17), 2); // releasing
    EXPECT_EQ(SpuGetKeyStatus(0), -1);
    EXPECT_EQ(SpuGetKeyStatus(1u << 24), -1);
}

TEST_F(LibSnd, SixteenSilentFlushesEndAKeyOn) {
    ASSERT_EQ(Load(OneTone()), 0);
    ASSERT_EQ(SsUtKeyOnV(2, 0, 0, 0, 60, 0, 127, 127), 2);
    // The mixer does not run: every flush reads level 0.
    for (int i = 0; i < 15; i++)
        SsVoiceFlush();
    EXPECT_EQ(Record(2).key_state, 1);
    SsVoiceFlush();
    EXPECT_EQ(Record(2).key_state, 0);
}

TEST_F(LibSnd, DamperRaisesTheReleaseRate) {
    Tone t;
    t.adsr2 = 0x1F5D; // release rate 29
    ASSERT_EQ(Load(OneTone(t)), 0);
    SsVoiceSetDamper(2);
    ASSERT_EQ(SsUtKeyOnV(0, 0, 0, 0, 60, 0, 127, 127), 0);
    EXPECT_EQ(Shadow(0).regs[5], 0x1F5F); // 29 + 2 = 31
    t.adsr2 = 0x1F5E;                      // 30 + 2 stops at 31
    ASSERT_EQ(Load(OneTone(t)), 1);
    ASSERT_EQ(SsUtKeyOnV(1, 1, 0, 0, 60, 0, 127, 127), 1);
    EXPECT_EQ(Shadow(1).regs[5], 0x1F5F);
    SsVoiceSetDamper(0);
}

TEST_F(LibSnd, NoiseVoices) {
    Tone t;
    t.waveform = 255;
    t.mode = 4;
    ASSERT_EQ(Load(OneTone(t)), 0);
    ASSERT_EQ(SsUtKeyOnV(4, 0, 0, 0, 70, 0, 127, 127), 4);
    EXPECT_EQ((Nubo_SpuRead(SPU_CONTROL) >> 8) & 63, 10); // (70 - 60) & 63
    EXPECT_EQ(Record(4).key_state, 2);
    EXPECT_EQ(Record(4).pitch, 10);
    EXPECT_EQ(Shadow(4).dirty & VOICE_DIRTY_PITCH, 0);
    EXPECT_EQ(Masks().noise, 1u << 4);
    EXPECT_EQ(Masks().reverb, 1u << 4);
    ASSERT_EQ(SsUtKeyOnV(9, 0, 0, 0, 50, 0, 127, 127), 9);
    EXPECT_EQ((Nubo_SpuRead(SPU_CONTROL) >> 8) & 63, 54); // (50 - 60) & 63
    EXPECT_EQ(Record(4).key_state, 0);
    EXPECT_EQ(Record(9).key_state, 2);
    EXPECT_EQ(Masks().noise, 1u << 9);
    SsVoiceFlush();
    EXPECT_EQ(Nubo_SpuRead(SPU_NOISE_LO), 1u << 9);
    EXPECT_EQ(Nubo_SpuRead(SPU_REVERB_ON_LO), (1u << 4) | (1u << 9));
    // The noise voice stays one until it has been silent for 16 flushes.
    SsVoiceFlush();
    EXPECT_EQ(Nubo_SpuRead(SPU_NOISE_LO), 1u << 9);
    for (int i = 0; i < 14; i++)
        SsVoiceFlush();
    EXPECT_EQ(Nubo_SpuRead(SPU_NOISE_LO), 0);
    EXPECT_EQ(Record(9).key_state, 0);
}

// ---- Sequence voices -----------------------------------------------------------------

TEST_F(LibSnd, SequenceNotesKeyEveryToneInRange) {
    std::vector<Tone> tones(3);
    tones[0].low = 0, tones[0].high = 59;
    tones[1].low = 60, tones[1].high = 127;
    tones[2].low = 50, tones[2].high = 70;
    ASSERT_EQ(Load(Tones(tones)), 0);
    SeqNote n = {1, 0, 0, 55, 100, 64, 0, 127, 127, 127};
    EXPECT_EQ(SsVoiceSeqKeyOn(&n), 0b11);
    EXPECT_EQ(Record(0).tone, 0);
    EXPECT_EQ(Record(1).tone, 2);
    n.note = 65;
    EXPECT_EQ(SsVoiceSeqKeyOn(&n), 0b1100);
    EXPECT_EQ(SsVoiceSeqKeyOffNote(1, 0, 0, 55), 2);
    EXPECT_EQ(Masks().key_off, 0b11u);
    EXPECT_EQ(SsVoiceSeqKeyOffNote(2, 0, 0, 65), 0); // another sequence's note
    SsVoiceSeqKeyOffAll(1);
    EXPECT_EQ(Masks().key_off, 0b1111u);
    EXPECT_EQ(Masks().key_on, 0u);
    // More than 16 tones count as 16.
    SsVoiceFlush(); // the keyed-off voices read level 0 and are free again
    Bank wide = Tones(std::vector<Tone>(16));
    wide.programs[0].tone_count = 40;
    ASSERT_EQ(Load(wide), 1);
    n.bank = 1;
    EXPECT_EQ(SsVoiceSeqKeyOn(&n), 0xFFFF);
}

TEST_F(LibSnd, NoiseNoteOffSendsNoKeyOff) {
    Tone t;
    t.waveform = 255;
    ASSERT_EQ(Load(OneTone(t)), 0);
    SeqNote n = {1, 0, 0, 60, 100, 64, 0, 127, 127, 127};
    ASSERT_EQ(SsVoiceSeqKeyOn(&n), 1);
    SsVoiceFlush();
    EXPECT_EQ(SsVoiceSeqKeyOffNote(1, 0, 0, 60), 1);
    EXPECT_EQ(Record(0).key_state, 0);
    EXPECT_EQ(Record(0).waveform, 0);
    EXPECT_EQ(Masks().key_off, 0u);
}

TEST_F(LibSnd, PitchBend) {
    struct Case {
        uint8_t down, up;
        int32_t bend;
        uint16_t pitch;
    };
    const Case cases[] = {
        {2, 2, 127, 4598}, // note + 2
        {2, 2, 64, 4096},  // the note
        {2, 2, 0, 3647},   // (note - 3, fine 127)
        {12, 12, 96, 5824}, // 12 x 32 = 384: note + 6, fine 2 x 6
        {5, 5, 20, 3357},   // 5 x -44 = -220: q = -3, note - 4, fine 127 - 56
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bend " << c.bend << " ranges " << int(c.down) << "/" << int(c.up));
        Restart();
        Tone t;
        t.bend_down = c.down;
        t.bend_up = c.up;
        ASSERT_EQ(Load(OneTone(t)), 0);
        SeqNote n = {2, 0, 0, 60, 127, 64, 0, 127, 127, 127};
        ASSERT_EQ(SsVoiceSeqKeyOn(&n), 1);
        SsVoicePitchBend(2, 0, 0, c.bend);
        EXPECT_EQ(Shadow(0).regs[2], c.pitch);
        EXPECT_EQ(Record(0).note, 60);
    }
}

// ---- All key off and start-up -------------------------------------------------------

TEST_F(LibSnd, AllKeyOffSilencesAtOnce) {
    ASSERT_EQ(Load(OneTone()), 0);
    ASSERT_EQ(SsSetReservedVoice(4), 4);
    for (int v = 0; v < 4; v++)
        ASSERT_GE(SsUtKeyOn(0, 0, 0, 60, 0, 127, 127), 0);
    SsVoiceFlush();
    Nubo_SpuWrite(4 * 16 + SPU_VOICE_ADSR1, 0x1234); // not a reserved voice
    const uint64_t before = Nubo_KernelNowUs();
    SsUtAllKeyOff(0);
    // 4 x 909 cycles of 33,868,800 Hz: 107.4 us, on a clock that moves in
    // whole samples of 22.7 us.
    EXPECT_GT(Nubo_KernelNowUs() - before, 107u - 23u);
    EXPECT_LT(Nubo_KernelNowUs() - before, 107u + 23u);
    for (int v = 0; v < 4; v++) {
        EXPECT_EQ(Reg(v, SPU_VOICE_VOL_L), 0);
        EXPECT_EQ(Reg(v, SPU_VOICE_PITCH), 0x1000);
        EXPECT_EQ(Reg(v, SPU_VOICE_START), 0x200);
        EXPECT_EQ(Reg(v, SPU_VOICE_ADSR1), 0x80FF);
        EXPECT_EQ(Reg(v, SPU_VOICE_ADSR2), 0x4000);
        EXPECT_EQ(Record(v).owner, 255);
        EXPECT_EQ(Record(v).age, 24);
        EXPECT_EQ(Record(v).key_state, 0);
    }
    EXPECT_EQ(Masks().key_off, 0xFu);
    EXPECT_EQ(Reg(4, SPU_VOICE_ADSR1), 0x1234);
}

TEST_F(LibSnd, StartUpResetsEveryVoice) {
    ASSERT_EQ(Load(OneTone()), 0);
    ASSERT_EQ(SsSetReservedVoice(5), 5);
    SsVoiceStart(24);
    EXPECT_EQ(SsVoiceReserved(), 24);
    for (int v : {0, 23}) {
        EXPECT_EQ(Record(v).owner, -1);
        EXPECT_EQ(Record(v).tone, 255);
        EXPECT_EQ(Record(v).pan, 64);
        EXPECT_EQ(Record(v).age, 24);
        EXPECT_EQ(Reg(v, SPU_VOICE_ADSR2), 0x4000);
    }
    // The start-up flush keyed every voice off.
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_OFF_LO), 0xFFFF);
    EXPECT_EQ(Nubo_SpuRead(SPU_KEY_OFF_HI), 0x00FF);
    EXPECT_EQ(SsVabProgramEntries(), 128);
    EXPECT_EQ(SsVabOpenCount(), 0);
}

// ---- Refused calls ------------------------------------------------------------------

TEST_F(LibSnd, CallsOutsideTheTablesAreRefused) {
    Bank v4 = OneTone();
    v4.version = 4; // 64 program entries
    v4.programs.resize(3);
    v4.programs[2].tones = {Tone{}};
    v4.programs[2].tones[0].waveform = 0;
    ASSERT_EQ(Load(v4), 0);
    Bank v5 = Tones(std::vector<Tone>(3));
    v5.programs[0].tones[1].waveform = 3; // V = 1: waveforms 1 and 2 may be keyed
    v5.programs[0].tones[2].waveform = 2;
    ASSERT_EQ(Load(v5, -1, 0x4000), 1);
    ASSERT_EQ(SsVabProgramEntries(), 128);
    ASSERT_EQ(Open(v5), 2); // header open, body not sent
    struct Case {
        const char *name;
        int16_t voice, bank, program, tone;
    };
    const Case cases[] = {
        {"bank 16", -1, 16, 0, 0},
        {"bank -1", -1, -1, 0, 0},
        {"bank not open", -1, 5, 0, 0},
        {"bank without its body", -1, 2, 0, 0},
        {"program past the library's entries", -1, 1, 128, 0},
        {"program past the bank's own entries", -1, 0, 100, 0},
        {"program -1", -1, 1, -1, 0},
        {"empty program after the last block", -1, 0, 3, 0},
        {"tone 16", -1, 1, 0, 16},
        {"tone -1", -1, 1, 0, -1},
        {"waveform 0", -1, 0, 2, 0},
        {"waveform above V + 1", -1, 1, 0, 1},
        {"voice 24", 24, 1, 0, 0},
        {"voice -2", -2, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t r = c.voice == -1 ? SsUtKeyOn(c.bank, c.program, c.tone, 60, 0, 127, 127)
                                        : SsUtKeyOnV(c.voice, c.bank, c.program, c.tone, 60, 0, 127, 127);
        EXPECT_EQ(r, -1);
        if (c.voice == -1) {
            VagAtr a = {};
            if (strcmp(c.name, "waveform 0") != 0 && strcmp(c.name, "waveform above V + 1") != 0) {
                EXPECT_EQ(SsUtGetVagAtr(c.bank, c.program, c.tone, &a), -1);
            }
        }
    }
    EXPECT_EQ(Masks().key_on, 0u);
    EXPECT_EQ(SsUtKeyOn(1, 0, 2, 60, 0, 127, 127), 0); // waveform V + 1 is still in the table
    EXPECT_EQ(SsUtKeyOffV(24), -1);
    EXPECT_EQ(SsUtKeyOffV(-1), -1);
    EXPECT_EQ(SsSetReservedVoice(0), -1);
    EXPECT_EQ(SsSetReservedVoice(25), -1);
    EXPECT_EQ(SsVoiceReserved(), 24);
    SsVabClose(16);
    SsVabClose(-1);
    EXPECT_EQ(SsVabOpenCount(), 3);
    // While the tick runs, the utility key-ons and key-offs give way.
    SsVoiceSetBusy(1);
    EXPECT_EQ(SsUtKeyOn(1, 0, 0, 60, 0, 127, 127), -1);
    EXPECT_EQ(SsUtKeyOnV(3, 1, 0, 0, 60, 0, 127, 127), -1);
    EXPECT_EQ(SsUtKeyOffV(0), -1);
    SsVoiceSetBusy(0);
    EXPECT_EQ(SsUtKeyOn(1, 0, 0, 60, 0, 127, 127), 1);
}

// ---- End to end -------------------------------------------------------------------------

TEST_F(LibSnd, KeyedToneIsHeardAtItsOwnRate) {
    // Four blocks of varied samples, looping back to the first.
    std::vector<kvspu::Block> wave;
    for (int i = 0; i < 4; i++) {
        kvspu::Block b{i % 4, 2 + i, 0, {}};
        for (int j = 0; j < 28; j++)
            b.nibbles[j] = static_cast<int8_t>(((j * 5 + i * 3) % 16) - 8);
        wave.push_back(b);
    }
    wave.front().flags = 0x04;
    wave.back().flags = 0x03;
    Bank b = OneTone();
    b.pre_size = 2; // 16 bytes before the waveform
    b.waveforms = {wave};
    ASSERT_EQ(Load(b, -1, 0x8000), 0);
    std::vector<int16_t> ref;
    int32_t s1 = 0, s2 = 0;
    for (const kvspu::Block &block : wave)
        kvspu::RefDecode(block, s1, s2, ref);

    const int16_t v = SsUtKeyOn(0, 0, 0, 60, 0, 127, 127);
    ASSERT_GE(v, 0);
    EXPECT_EQ(Reg(v, SPU_VOICE_START), 0x200); // nothing reaches the sound processor before the flush
    SsVoiceFlush();
    EXPECT_EQ(Reg(v, SPU_VOICE_START), (0x8000 + 16) / 8);
    Nubo_AudioMixStep(5);
    Nubo_AudioMixStep(1); // the first active frame takes four samples
    for (int k = 0; k < 4; k++)
        ASSERT_EQ(MixerVoice(v).interp_history[k], ref[k]) << k;
    for (size_t i = 4; i < ref.size(); i++) {
        Nubo_AudioMixStep(1);
        ASSERT_EQ(Newest(v), ref[i]) << "sample " << i;
    }
}

} // namespace
