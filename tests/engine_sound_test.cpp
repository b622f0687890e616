// The engine channels and the positional car sounds over the real sound
// library on the audio clock: engine data blocks and matching banks built
// here (tone 0 of each program carrying its pitch-bend ranges), the curves,
// speed, Doppler, volumes, phase inversion and pitches each channel hands
// the library, and the positional layer's distance, volume, pan, front/back,
// nearest-car choice and silences from scripted car records and listeners.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libsnd.h"
#include "libsnd_probe.h"
#include "sound_test_calls.h"
#include "vab_builder.h"

using kvsound::Calls;
using kvsound::Format;
using kvsound::g_calls;

extern "C" {
int16_t __real_SsUtKeyOnV(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t __wrap_SsUtKeyOnV(int16_t voice, int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine,
                          int16_t left, int16_t right) {
    g_calls.push_back(Format("SsUtKeyOnV(%d, %d, %d, %d, %d, %d, %d)", voice, program, tone, note, fine, left, right));
    return __real_SsUtKeyOnV(voice, bank, program, tone, note, fine, left, right);
}
int16_t __real_SsUtSetVVol(int16_t, int16_t, int16_t);
int16_t __wrap_SsUtSetVVol(int16_t voice, int16_t left, int16_t right) {
    g_calls.push_back(Format("SsUtSetVVol(%d, %d, %d)", voice, left, right));
    return __real_SsUtSetVVol(voice, left, right);
}
int16_t __real_SsUtChangePitch(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t __wrap_SsUtChangePitch(int16_t voice, int16_t bank, int16_t program, int16_t old_note, int16_t old_fine,
                               int16_t note, int16_t fine) {
    g_calls.push_back(Format("SsUtChangePitch(%d, %d, %d, %d, %d, %d)", voice, program, old_note, old_fine, note, fine));
    return __real_SsUtChangePitch(voice, bank, program, old_note, old_fine, note, fine);
}
}

namespace {

// ---- engine data and banks -------------------------------------------------------------------------------------

struct Curve {
    int32_t x[9], y[9];
};

// Breakpoints every 1280 up to the full 10240.
Curve Flat(int32_t y) {
    Curve c;
    for (int k = 0; k < 9; ++k) c.x[k] = 1280 * k, c.y[k] = y;
    return c;
}

struct EngineData {
    Curve curves[20];
    int16_t programs[2][5] = {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}};
    uint16_t full_speed = 10240;
    uint16_t volume_scale = 128;
    int16_t third_pitch = 0;

    EngineData() {
        for (int c = 0; c < 20; ++c) curves[c] = Flat(c % 2 ? 128 : 0); // pitch 0, volume 128
    }
    Curve &Pitch(int row, int voice) { return curves[10 * row + 2 * voice]; }
    Curve &Volume(int row, int voice) { return curves[10 * row + 2 * voice + 1]; }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b(ENGINE_DATA_BYTES, 0);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
        };
        for (int c = 0; c < 20; ++c)
            for (int k = 0; k < 9; ++k) {
                put(72 * c + 4 * k, (uint32_t)curves[c].x[k], 4);
                put(72 * c + 36 + 4 * k, (uint32_t)curves[c].y[k], 4);
            }
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 5; ++i) put(1440 + 2 * (5 * r + i), (uint16_t)programs[r][i], 2);
        put(1460, full_speed, 2);
        put(1462, volume_scale, 2);
        put(1464, (uint16_t)third_pitch, 2);
        return b;
    }
};

// Eight programs of one looping tone each; program n's tone 0 has bend
// ranges down = bend_down[n], up = 1.
kvvab::Bank EngineBank(const std::vector<uint8_t> &bend_down = {0, 0, 0, 0, 0, 0, 0, 0}) {
    kvvab::Bank b;
    for (uint8_t down : bend_down) {
        kvvab::Tone t;
        t.bend_down = down;
        t.bend_up = 1;
        b.programs.push_back(kvvab::Program{127, 64, {t}, -1});
    }
    b.waveforms = {kvvab::LoopingWave(2, 3)};
    return b;
}

// The parts of a loaded engine bank, kept while the library reads them.
struct Loaded {
    std::vector<uint8_t> header, body, data;
};
Loaded g_loaded[2];

EngineBankFiles Files(Loaded &l, const kvvab::Bank &bank, const EngineData &data, int32_t channel) {
    l.header = kvvab::Header(bank);
    l.body = kvvab::Body(bank);
    l.data = data.Bytes();
    return {l.header.data(), l.body.data(), l.data.data(), channel, (uint32_t)l.header.size(), (uint32_t)l.body.size(),
            (uint32_t)l.data.size()};
}

void LoadPlayer(const EngineData &data, const kvvab::Bank &bank = EngineBank()) {
    const EngineBankFiles f = Files(g_loaded[0], bank, data, 0);
    snd_load_car_bank(&f);
}

void LoadComputer(const EngineData &data, const kvvab::Bank &bank = EngineBank()) {
    const EngineBankFiles f = Files(g_loaded[1], bank, data, 2);
    comcar_sound_load(&f);
}

class EngineSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kvsound::StartSound());
        SoundRecord.two_player = 0;
        common_record.engine_files[0] = 0;
        common_record.engine_files[1] = -1;
        common_record.engine_files[2] = 0;
        sound_race_setup();
        disable_car_sounds(); // the positional step has its own tests
        camera_director_state.cut = 0;
        g_calls.clear();
    }
    void TearDown() override {
        kvsound::CloseBanks();
    }
    // Channel 0 keyed on with the data, its level set.
    static EngineChannel &StartPlayer(const EngineData &data, int16_t level = 128) {
        LoadPlayer(data);
        snd_channel_key_on(0);
        EngineChannel &c = SoundRecord.channels[0];
        c.level = level;
        g_calls.clear();
        return c;
    }
};

// ---- tables ----------------------------------------------------------------------------------------------------

TEST(EngineTables, DopplerOffsetsRunFromTheGameEndsThroughNoChangeAndTheOctave) {
    EXPECT_EQ(engine_doppler_offsets[0], -1126);
    EXPECT_EQ(engine_doppler_offsets[51], 0);
    EXPECT_EQ(engine_doppler_offsets[179], 1536);
    EXPECT_EQ(engine_doppler_offsets[287], 2315);
    for (int d = 1; d < DOPPLER_STEPS; ++d) EXPECT_LT(engine_doppler_offsets[d - 1], engine_doppler_offsets[d]) << d;
}

// ---- loading and starting --------------------------------------------------------------------------------------

TEST_F(EngineSound, LoadingSetsTheLayoutAndTheToneTable) {
    EngineData data;
    data.programs[1][1] = 5;
    // Program 1: bend 3 down, 1 up; program 5: 7 down.
    const kvvab::Bank bank = EngineBank({0, 3, 0, 0, 0, 7, 0, 0});
    LoadPlayer(data, bank);
    LoadComputer(data, bank);
    struct Want {
        int slot, first, count, level;
    } want[] = {{BANK_ENGINE_0, 20, 4, 75}, {-1, 0, 0, 0}, {BANK_ENGINE_1, 14, 3, 86}, {BANK_ENGINE_1, 17, 3, 86}};
    for (int ch : {0, 2, 3}) {
        SCOPED_TRACE(ch);
        const EngineChannel &c = SoundRecord.channels[ch];
        EXPECT_EQ(c.flags, ENGINE_CHANNEL_ACTIVE);
        EXPECT_GE(c.bank, 0);
        EXPECT_EQ(c.bank, SoundRecord.bank_ids[want[ch].slot]);
        EXPECT_EQ(c.first_voice, want[ch].first);
        EXPECT_EQ(c.voice_count, want[ch].count);
        EXPECT_EQ(c.level, want[ch].level);
        EXPECT_EQ(c.scale, 128);
        EXPECT_EQ(c.pan, 64);
        EXPECT_EQ(memcmp(c.engine_data, g_loaded[0].data.data(), ENGINE_DATA_BYTES), 0);
        // Note offset = base (60; 62 on channel 3) - bend down; pitch scale
        // = (down + up) x 128.
        const int base = ch == 3 ? 62 : 60;
        EXPECT_EQ(c.note_offset[0][1], base - 3);
        EXPECT_EQ(c.pitch_scale[0][1], 4 * 128);
        EXPECT_EQ(c.note_offset[1][1], base - 7);
        EXPECT_EQ(c.pitch_scale[1][1], 8 * 128);
        EXPECT_EQ(c.note_offset[0][0], base);
        EXPECT_EQ(c.pitch_scale[0][0], 128);
    }
}

TEST_F(EngineSound, EnginesStartByPlayerCountAndTheComputerCarsLoaderFlag) {
    const struct Case {
        int two, computer_file;
        int active[ENGINE_CHANNELS];
    } cases[] = {{0, 0, {1, 0, 1, 1}}, {0, -1, {1, 0, 0, 0}}, {1, 0, {1, 1, 0, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.two * 10 + c.computer_file);
        for (int ch = 0; ch < ENGINE_CHANNELS; ++ch) snd_channel_key_off(ch);
        SoundRecord.two_player = c.two;
        common_record.engine_files[2] = c.computer_file;
        LoadPlayer(EngineData());
        LoadComputer(EngineData());
        for (int ch = 0; ch < ENGINE_CHANNELS; ++ch) snd_channel_mute(ch, 1);
        SoundRecord.channels[0].tone_row = 1;
        snd_engine_start();
        for (int ch = 0; ch < ENGINE_CHANNELS; ++ch)
            EXPECT_EQ(SoundRecord.channels[ch].flags,
                      c.active[ch] ? ENGINE_CHANNEL_ACTIVE : (ch == 1 ? 0 : ENGINE_CHANNEL_ACTIVE) | ENGINE_CHANNEL_MUTED)
                << "channel " << ch;
        EXPECT_EQ(SoundRecord.channels[0].previous_row, 1);
    }
    // Keyed on at note 60 with the row's programs; keyed off by a stop.
    EXPECT_EQ(kvsnd::Record(20).key_state, 1);
    EXPECT_EQ(kvsnd::Record(20).note, 60);
    sound_stop_all();
    EXPECT_EQ(kvsnd::Record(20).key_state, 0);
    for (const EngineChannel &c : SoundRecord.channels) EXPECT_EQ(c.flags, 0);
}

// ---- curves, speed and Doppler ---------------------------------------------------------------------------------

TEST_F(EngineSound, CurveLookupInterpolatesTowardZeroAndHoldsItsEnds) {
    EngineData data;
    Curve rising, falling, narrow, wide;
    const int32_t ys_rise[9] = {0, 10, 30, 60, 100, 150, 210, 280, 360};
    const int32_t ys_fall[9] = {1000, 900, 700, 400, 0, -100, -150, -175, -180};
    for (int k = 0; k < 9; ++k) {
        rising.x[k] = falling.x[k] = narrow.x[k] = 1000 * k;
        rising.y[k] = ys_rise[k];
        falling.y[k] = ys_fall[k];
        narrow.y[k] = 5 * k;
        wide.x[k] = k;
        wide.y[k] = k ? INT32_MAX : INT32_MIN;
    }
    narrow.x[0] = narrow.x[1] = 1000; // a first band of no width
    data.curves[0] = rising;          // row 0, voice 0 pitch
    data.curves[1] = falling;         // row 0, voice 0 volume
    data.curves[12] = narrow;         // row 1, voice 1 pitch
    data.curves[3] = wide;            // row 0, voice 1 volume
    LoadPlayer(data);
    const struct Case {
        int c, x, row, want;
    } cases[] = {
        {0, 500, 0, 5},        {0, 1000, 0, 10},      {0, 2999, 0, 59},   {0, 7999, 0, 359},
        {0, 8000, 0, 360},     {0, 100000, 0, 360},   {0, -1000, 0, -10}, {0, -1, 0, 0}, // toward zero, not -1
        {1, 1500, 0, 800},     {1, 3333, 0, 267},     {1, 4001, 0, 0},    {1, 5500, 0, -125},
        {1, 8000, 0, -180},    {1, INT32_MAX, 0, -180},
        {2, 500, 1, 0},        {2, 1000, 1, 5},       {2, 1500, 1, 7},    // row 1: curve 12
        {0, 500, 7, 5},        {0, 500, -1, 5},       // rows other than 1 count as 0
        {3, INT32_MIN, 0, INT32_MIN},                 // held to 32 bits
        {3, 0, 0, INT32_MIN},  {3, 9, 0, INT32_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snd_engine_curve(c.c, c.x, c.row, 0), c.want) << "curve " << c.c << " x " << c.x << " row " << c.row;
}

// Pitch curve 0 is s itself (through the full 10240) with a pitch scale of
// 128 (bend 0 down, 1 up) and note offset 60, so the pitch call carries s:
// note 60 + s / 128, fine s % 128.
TEST_F(EngineSound, SpeedIsNormalisedToTheFullScaleAndHeldThere) {
    const struct Case {
        int full, speed, note, fine;
    } cases[] = {
        {5000, 0, 60, 0},    {5000, 2500, 100, 0}, {5000, 1234, 79, 95}, // 1234 x 10240 / 5000 = 2527
        {5000, 5000, 140, 0}, {5000, 60000, 140, 0}, {0, 3000, 60, 0},
    };
    for (const Case &c : cases) {
        EngineData data;
        for (int k = 0; k < 9; ++k) data.Pitch(0, 0).y[k] = data.Pitch(0, 0).x[k];
        data.full_speed = (uint16_t)c.full;
        EngineChannel &ch = StartPlayer(data);
        snd_channel_set_engine(c.speed, 0, 0);
        snd_engine_channel_frame(0);
        EXPECT_EQ(Calls("SsUtChangePitch(20")[0], Format("SsUtChangePitch(20, 0, 60, 0, %d, %d)", c.note, c.fine))
            << "full " << c.full << " speed " << c.speed;
        (void)ch;
    }
}

TEST_F(EngineSound, DistanceChangeGivesTheDopplerOffset) {
    const struct Case {
        int change, note, fine;
    } cases[] = {
        {0, 60, 0},                // index 51: no offset
        {4520, 72, 0},             // index 179: +1536, one octave
        {-9040, 52, -102},         // index 0: -1126 = -8 x 128 - 102
        {-1000000, 52, -102},
        {9039, 78, 11},            // index 287: +2315 = 18 x 128 + 11
        {9040, 78, 11},            // never stored; the top entry, no division by zero
        {20000, 52, -102},         // past the speed of sound: index 0
    };
    for (const Case &c : cases) {
        EngineChannel &ch = StartPlayer(EngineData());
        ch.distance_change = c.change;
        snd_engine_channel_frame(0);
        EXPECT_EQ(Calls("SsUtChangePitch(20")[0], Format("SsUtChangePitch(20, 0, 60, 0, %d, %d)", c.note, c.fine))
            << "change " << c.change;
    }
}

// ---- per frame -------------------------------------------------------------------------------------------------

TEST_F(EngineSound, FullLevelsGiveNinetyOneASideAndMutingKeepsThePitch) {
    EngineData data;
    for (int k = 0; k < 9; ++k) data.Pitch(0, 1).y[k] = 256; // voice 1 two semitones up
    StartPlayer(data);
    snd_engine_channel_frame(0);
    // 128 x 128 / 128 = 128; 11584 x 128 / 16129 = 91; x 128 x 128 / 16384,
    // x 128 / 128, x 128 / 128 x 16 / 16 keep it.
    EXPECT_EQ(Calls("SsUtSetVVol"),
              (std::vector<std::string>{"SsUtSetVVol(20, 91, 91)", "SsUtSetVVol(21, 91, 91)", "SsUtSetVVol(22, 91, 91)",
                                        "SsUtSetVVol(23, 91, 91)"}));
    g_calls.clear();
    snd_channel_mute(0, 1);
    snd_engine_channel_frame(0);
    EXPECT_EQ(Calls("SsUtSetVVol(20")[0], "SsUtSetVVol(20, 0, 0)");
    EXPECT_EQ(Calls("SsUtChangePitch(21")[0], "SsUtChangePitch(21, 1, 60, 0, 62, 0)");
    EXPECT_TRUE(Calls("SsUtKeyOnV").empty());
    EXPECT_EQ(kvsnd::Record(21).key_state, 1) << "a muted channel stays keyed";
    // Pan 0: all on the left (16383 x 128 / 16129 = 130).
    snd_channel_mute(0, 0);
    SoundRecord.channels[0].pan = 0;
    g_calls.clear();
    snd_engine_channel_frame(0);
    EXPECT_EQ(Calls("SsUtSetVVol(20")[0], "SsUtSetVVol(20, 130, 0)");
}

TEST_F(EngineSound, AToneRowChangeReKeysOnlyTheVoicesWhoseProgramsDiffer) {
    EngineData data;
    data.programs[1][1] = 5;
    data.programs[1][3] = 6;
    StartPlayer(data);
    const struct Step {
        int row;
        std::vector<std::string> keyed;
    } steps[] = {
        {1, {"SsUtKeyOnV(21, 5, 0, 60, 0, 0, 0)", "SsUtKeyOnV(23, 6, 0, 60, 0, 0, 0)"}},
        {1, {}},
        {7, {"SsUtKeyOnV(21, 1, 0, 60, 0, 0, 0)", "SsUtKeyOnV(23, 3, 0, 60, 0, 0, 0)"}}, // 7 counts as row 0
        {0, {}},
    };
    for (const Step &s : steps) {
        g_calls.clear();
        snd_channel_set_engine(0, s.row, 0);
        snd_engine_channel_frame(0);
        EXPECT_EQ(Calls("SsUtKeyOnV"), s.keyed) << "row " << s.row;
    }
    EXPECT_EQ(kvsnd::Record(20).key_state, 1);
    EXPECT_EQ(kvsnd::Record(21).program, 1);
}

// Voice 2 of channels 2 and 3 plays phase-inverted by the front/back value,
// with the engine data's extra pitch.
TEST_F(EngineSound, TheComputerCarsThirdVoiceIsInvertedAndOffsetInPitch) {
    EngineData data;
    data.third_pitch = 256;
    data.volume_scale = 177;
    LoadComputer(data);
    snd_channel_key_on(2);
    EngineChannel &c = SoundRecord.channels[2];
    c.level = 128;
    c.front_back = 127;
    g_calls.clear();
    snd_engine_channel_frame(2);
    // 91 x -16383 / 16129 = -92, x 177 / 128 = -127; the others 91 x 177 /
    // 128 = 125.
    EXPECT_EQ(Calls("SsUtSetVVol"), (std::vector<std::string>{"SsUtSetVVol(14, 125, 125)", "SsUtSetVVol(15, 125, 125)",
                                                              "SsUtSetVVol(16, -127, -127)"}));
    EXPECT_EQ(Calls("SsUtChangePitch"),
              (std::vector<std::string>{"SsUtChangePitch(14, 0, 60, 0, 60, 0)", "SsUtChangePitch(15, 1, 60, 0, 60, 0)",
                                        "SsUtChangePitch(16, 2, 60, 0, 62, 0)"}));
    // The register: bit 15 (sweep) clear, bit 14 set: -127 x 129 in 15 bits.
    EXPECT_EQ(kvsnd::Shadow(16).regs[0], 0x4001);
    EXPECT_EQ(kvsnd::Shadow(16).regs[1], 0x4001);
    // Ahead of the listener (front/back 0) the voice is silent.
    c.front_back = 0;
    g_calls.clear();
    snd_engine_channel_frame(2);
    EXPECT_EQ(Calls("SsUtSetVVol(16")[0], "SsUtSetVVol(16, 0, 0)");
    // Channel 0's third voice is not inverted.
    LoadPlayer(data);
    snd_channel_key_on(0);
    SoundRecord.channels[0].level = 128;
    SoundRecord.channels[0].front_back = 127;
    g_calls.clear();
    snd_engine_channel_frame(0);
    EXPECT_EQ(Calls("SsUtSetVVol(22")[0], "SsUtSetVVol(22, 125, 125)");
}

// The pitch register is the library's pitch of note (60 + q / 128) with the
// rest as fine, negative fines counting downward.
TEST_F(EngineSound, PitchRegisterFollowsQForBothSigns) {
    // The library's own word for a key-on at note and fine (centre 60).
    auto reference = [](int note, int fine) {
        SsUtKeyOnV(10, (int16_t)SoundRecord.channels[0].bank, 7, 0, (int16_t)note, (int16_t)fine, 0, 0);
        return kvsnd::Shadow(10).regs[2];
    };
    const struct Case {
        int q;
        int note, fine; // floor(q / 128) and the rest, 0..127
        uint16_t pitch; // where known by hand
    } cases[] = {{0, 60, 0, 0x1000}, {1536, 72, 0, 0x2000}, {-1536, 48, 0, 0x0800}, {200, 61, 72, 0},
                 {-200, 58, 56, 0}, {-1, 59, 127, 0}};
    for (const Case &c : cases) {
        EngineData data;
        data.Pitch(0, 0) = Flat(c.q);
        StartPlayer(data);
        snd_engine_channel_frame(0);
        const uint16_t want = reference(c.note, c.fine);
        EXPECT_EQ(kvsnd::Shadow(20).regs[2], want) << "q " << c.q;
        if (c.pitch) {
            EXPECT_EQ(want, c.pitch) << "q " << c.q;
        }
    }
}

TEST_F(EngineSound, PitchesRiseThroughEveryBandEndToEnd) {
    EngineData data;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 9; ++k) {
            data.Pitch(0, i).x[k] = 1280 * k;
            data.Pitch(0, i).y[k] = 40 * k * k + 100 * i; // steeper each band
        }
    data.full_speed = 8000;
    LoadPlayer(data);
    snd_engine_start();
    uint16_t last[4] = {0, 0, 0, 0};
    for (int speed = 0; speed <= 8000; speed += 250) {
        snd_channel_set_engine(speed, 0, 0);
        sound_frame();
        for (int i = 0; i < 4; ++i) {
            const uint16_t p = kvsnd::Shadow(20 + i).regs[2];
            EXPECT_GT(p, last[i]) << "voice " << 20 + i << " speed " << speed;
            last[i] = p;
            EXPECT_EQ(kvsnd::Record(20 + i).key_state, 1);
            // Level 75: w = 75, 11584 x 75 / 16129 = 53, x 75 x 128 / 16384 = 31.
            EXPECT_EQ(kvsnd::Shadow(20 + i).regs[0], 31 * 129);
        }
    }
    // The last band tops out at y8 = 40 x 64 (+ 100 i): 20 semitones up.
    EXPECT_EQ(Calls("SsUtChangePitch(20").back(), "SsUtChangePitch(20, 0, 60, 0, 80, 0)");
}

TEST_F(EngineSound, DamagedEngineDataPlaysWhatItCanWithoutFaults) {
    EngineData data;
    data.programs[0][0] = -3;  // refused by the library
    data.programs[0][1] = 500; // beyond the program entries
    data.full_speed = 1;
    data.volume_scale = 65535;
    data.third_pitch = -32768;
    for (int c = 0; c < 20; ++c)
        for (int k = 0; k < 9; ++k) {
            data.curves[c].x[k] = k % 2 ? INT32_MAX : INT32_MIN;
            data.curves[c].y[k] = k % 3 ? INT32_MIN : INT32_MAX;
        }
    LoadPlayer(data);
    LoadComputer(data);
    snd_engine_start();
    for (int ch = 0; ch < ENGINE_CHANNELS; ++ch) {
        EngineChannel &c = SoundRecord.channels[ch];
        c.engine_speed = INT32_MAX;
        c.distance_change = INT32_MIN;
        c.pan = 300;
        c.front_back = -5;
        c.tone_row = INT32_MIN;
        c.level = INT16_MAX;
        c.scale = INT16_MIN;
    }
    sound_frame();
    EXPECT_EQ(kvsnd::Record(20).key_state, 0);
    EXPECT_EQ(kvsnd::Record(21).key_state, 0);
    EXPECT_EQ(kvsnd::Record(22).key_state, 1);
    // Short engine data: the rest counts as 0 (no full scale: speed 0).
    const EngineBankFiles f = {nullptr, nullptr, g_loaded[0].data.data(), 0, 0, 0, 10};
    snd_load_car_bank(&f);
    EXPECT_EQ(SoundRecord.channels[0].bank, -1);
    EXPECT_EQ(SoundRecord.bank_ids[BANK_ENGINE_0], -1);
    EXPECT_EQ(SoundRecord.channels[0].engine_data[9], g_loaded[0].data[9]);
    EXPECT_EQ(SoundRecord.channels[0].engine_data[10], 0);
    snd_engine_channel_frame(0);
    // A header without its body: the bank opens, nothing plays.
    const EngineBankFiles head = {g_loaded[0].header.data(), nullptr, nullptr, 0,
                                  (uint32_t)g_loaded[0].header.size(), 0, 0};
    snd_load_car_bank(&head);
    EXPECT_GE(SoundRecord.channels[0].bank, 0);
    EXPECT_EQ(SoundRecord.channels[0].bank, SoundRecord.bank_ids[BANK_ENGINE_0]);
    snd_engine_start();
    snd_engine_channel_frame(0);
    EXPECT_EQ(kvsnd::Record(20).key_state, 0);
}

// ---- positional car sounds -------------------------------------------------------------------------------------

class CarSounds : public EngineSound {
protected:
    void SetUp() override {
        EngineSound::SetUp();
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(&view_record, 0, sizeof view_record);
        cpu_car_count = 2;
        lap_length = 0;
        car_slots_reset(0, 0);
        SoundRecord.car_sounds.start_mute = 0;
    }
    static CarSoundSlot &Slot(int n) { return SoundRecord.car_sounds.slots[n]; }
    // Slot 0 with computer car 0 at (x, y, z) from a listener at the origin.
    static CarSoundSlot &At(int32_t x, int32_t y, int32_t z) {
        Slot(0).car = 0;
        cpu_cars[0].x = x, cpu_cars[0].y = y, cpu_cars[0].z = z;
        car_slot_position(0);
        return Slot(0);
    }
};

TEST_F(CarSounds, VolumeFallsWithDistance) {
    const struct Case {
        int32_t x, y;
        int distance, volume;
    } cases[] = {
        {0, 0, 0, 128},
        {12 * 16, 10 * 16, 999, 115}, // (10240 - 999)^2 / 737280
        {80 * 16, 0, 5120, 35},
        {160 * 16, 0, 10240, 0},
        {161 * 16, 0, 10305, 0},
        {10 * 16 + 15, 0, 640, 125}, // differences are / 16 toward zero
    };
    for (const Case &c : cases) {
        At(c.x, c.y, 0); // the first frame at a new place may be a jump
        const CarSoundSlot &s = At(c.x, c.y, 0);
        EXPECT_EQ(s.distance, c.distance) << c.x;
        EXPECT_EQ(s.volume, c.volume) << c.x;
        EXPECT_EQ(s.distance_change, 0);
    }
}

TEST_F(CarSounds, PanAndFrontBackFollowTheRotatedDirection) {
    const struct Case {
        int16_t yaw;
        int32_t x, z;
        int pan, front_back;
    } cases[] = {
        {0, 1600, 0, 127, 64},   // to the right
        {0, -1600, 0, 0, 64},    // to the left
        {0, 0, 1600, 64, 0},     // ahead
        {0, 0, -1600, 64, 127},  // behind
        {1024, 1600, 0, 64, 0},  // a quarter turn: the car at the side is ahead
        {-1024, 1600, 0, 64, 127},
    };
    for (const Case &c : cases) {
        SoundRecord.car_sounds.listener_angles[1] = c.yaw;
        CarSoundSlot &s = At(c.x, 0, c.z);
        EXPECT_EQ(s.pan, c.pan) << c.yaw << " " << c.x << " " << c.z;
        EXPECT_EQ(s.front_back, c.front_back) << c.yaw << " " << c.x << " " << c.z;
    }
}

TEST_F(CarSounds, CutsJumpsAndTheStartAreSilent) {
    At(160, 0, 0);
    EXPECT_EQ(Slot(0).volume, 125);
    // A jump of more than 2048 in one frame: 640 -> 3200 (50 x 64).
    At(800, 0, 0);
    EXPECT_EQ(Slot(0).distance_change, -2560);
    EXPECT_EQ(Slot(0).volume, 0);
    At(800, 0, 0);
    EXPECT_EQ(Slot(0).volume, 67); // (10240 - 3200)^2 / 737280
    camera_director_state.cut = 1;
    At(800, 0, 0);
    EXPECT_EQ(Slot(0).volume, 0);
    camera_director_state.cut = 0;

    // After a reset the first 4 frames are silent.
    player_cars[0].x = 0;
    cpu_cars[0].x = 160;
    cpu_cars[1].x = 100000;
    car_slots_reset(0, 0);
    enable_car_sounds();
    std::vector<int> volumes;
    for (int frame = 0; frame < 6; ++frame) {
        sound_car_slots_frame();
        volumes.push_back(Slot(0).car == 0 ? Slot(0).volume : Slot(1).volume);
    }
    EXPECT_EQ(volumes, (std::vector<int>{0, 0, 0, 0, 125, 125}));
}

// A change of exactly 9040 is stored as 9039 (it would divide by zero).
TEST_F(CarSounds, AChangeOfTheSpeedOfSoundIsStoredOneLess) {
    Slot(0).car = 0;
    Slot(0).distance = 9040 + 640;
    cpu_cars[0].x = 160;
    car_slot_position(0);
    EXPECT_EQ(Slot(0).distance, 640);
    EXPECT_EQ(Slot(0).distance_change, 9039);
    Slot(0).distance = 9041 + 640;
    car_slot_position(0);
    EXPECT_EQ(Slot(0).distance_change, 9041);
}

TEST_F(CarSounds, NearestCarsByCourseDistanceKeepTheirChannels) {
    lap_length = 10000;
    cpu_car_count = 3;
    player_cars[0].course_distance = 100;
    auto place = [](int32_t a, int32_t b, int32_t c) {
        cpu_cars[0].course_distance = a;
        cpu_cars[1].course_distance = b;
        cpu_cars[2].course_distance = c;
        sound_car_slots_frame();
        return std::vector<int>{Slot(0).car, Slot(1).car, Slot(0).changed, Slot(1).changed};
    };
    enable_car_sounds();
    // Car 1 at 9900 is 200 behind across the line; car 0 at 5000 is 4900 away.
    EXPECT_EQ(place(5000, 9900, 400), (std::vector<int>{1, 2, 1, 1}));
    // Car 2 now nearest: it stays in slot 1, car 1 in slot 0.
    EXPECT_EQ(place(5000, 9900, 150), (std::vector<int>{1, 2, 0, 0}));
    // Car 0 comes closest, car 2 second: car 2 keeps slot 1.
    EXPECT_EQ(place(110, 9000, 150), (std::vector<int>{0, 2, 1, 0}));
    // Equal distances: the earlier car wins.
    EXPECT_EQ(place(300, -100, 5000), (std::vector<int>{0, 1, 0, 1}));
    // Folding: 100 + 5000 either way is 5000; far laps count the same.
    EXPECT_EQ(place(5100 + 30000, 7000, 1000 - 20000), (std::vector<int>{2, 1, 1, 0}));
}

TEST_F(CarSounds, ChannelsTwoAndThreeGetTheCarsValuesAndEngines) {
    cpu_car_count = 2;
    player_cars[0].course_distance = 0;
    cpu_cars[0].course_distance = 10;
    cpu_cars[0].x = 1600; // right
    cpu_cars[0].engine_sound_speed = 4321;
    cpu_cars[0].engine_sound_row = 1;
    cpu_cars[1].course_distance = 20;
    cpu_cars[1].z = -80 * 16; // behind, 5120 away
    cpu_cars[1].engine_sound_speed = 1234;
    enable_car_sounds();
    sound_car_slots_frame();
    ASSERT_EQ(Slot(0).car, 0);
    const EngineChannel &a = SoundRecord.channels[2], &b = SoundRecord.channels[3];
    // 1600 / 16 = 100: distance 6400, (3840)^2 / 737280 = 20; the first
    // frame's change from 0 is a jump, silent.
    EXPECT_EQ(std::vector<int>({a.scale, a.pan, a.front_back, a.distance_change, a.engine_speed, a.tone_row}),
              std::vector<int>({0, 127, 64, -6400, 4321, 1}));
    SoundRecord.car_sounds.start_mute = 0;
    sound_car_slots_frame();
    EXPECT_EQ(std::vector<int>({a.scale, a.pan, a.front_back, a.distance_change, a.engine_speed, a.tone_row}),
              std::vector<int>({20, 127, 64, 0, 4321, 1}));
    EXPECT_EQ(std::vector<int>({b.scale, b.pan, b.front_back, b.distance_change, b.engine_speed, b.tone_row}),
              std::vector<int>({35, 64, 127, 0, 1234, 0}));
}

TEST_F(CarSounds, TheSecondTyreSlotFollowsTheNearestSquealingCar) {
    cpu_car_count = 2;
    cpu_cars[0].course_distance = 10;
    cpu_cars[1].course_distance = 20;
    cpu_cars[1].squeal = 1;
    cpu_cars[1].squeal_pitch = 7000;
    cpu_cars[1].squeal_level = 90;
    enable_car_sounds();
    sound_car_slots_frame();
    EXPECT_EQ(SoundRecord.tyres[1].mode, 1);
    EXPECT_EQ(SoundRecord.tyres[1].pitch, 7000);
    EXPECT_EQ(SoundRecord.tyres[1].level, 90);
    EXPECT_EQ(SoundRecord.tyres[1].channel, 3); // car 1 is in slot 1
    cpu_cars[0].squeal = 1;
    cpu_cars[0].squeal_pitch = 6000;
    sound_car_slots_frame();
    EXPECT_EQ(SoundRecord.tyres[1].pitch, 6000);
    EXPECT_EQ(SoundRecord.tyres[1].channel, 2);
    cpu_cars[0].squeal = cpu_cars[1].squeal = 0;
    sound_car_slots_frame();
    EXPECT_EQ(SoundRecord.tyres[1].mode, 0);
}

TEST_F(CarSounds, TwoPlayersGiveTheComputerChannelsNoCars) {
    for (int mode = 0; mode <= 1; ++mode) {
        SCOPED_TRACE(mode);
        SoundRecord.channels[2].engine_speed = 77;
        cpu_cars[0].engine_sound_speed = 500;
        car_slots_reset(mode, 1);
        enable_car_sounds();
        sound_car_slots_frame();
        EXPECT_EQ(Slot(0).car, -1);
        EXPECT_EQ(Slot(1).car, -1);
        EXPECT_EQ(Slot(2).car, 0);
        EXPECT_EQ(Slot(3).car, 1);
        EXPECT_EQ(SoundRecord.channels[2].engine_speed, 77);
    }
}

// In a replay the listener is the replay camera (its position / 4) and the
// player cars are placed too.
TEST_F(CarSounds, ReplaysListenFromTheCameraAndPickBySpace) {
    cpu_car_count = 3;
    cpu_cars[0].x = 4000; // 4000 - 1000 = 3000: 187 x 64 = 11968
    cpu_cars[1].x = 1000; // at the camera
    cpu_cars[2].x = 1160; // 160 / 16 = 10: 640
    player_cars[0].x = 1000;
    player_cars[0].z = 1600; // ahead of the camera
    view_record.position.x = 4000;
    car_slots_reset(1, 0);
    enable_car_sounds();
    SoundRecord.car_sounds.start_mute = 0;
    sound_car_slots_frame();
    EXPECT_EQ(SoundRecord.car_sounds.listener_x, 1000);
    EXPECT_EQ(Slot(0).car, 1);
    EXPECT_EQ(Slot(1).car, 2);
    EXPECT_EQ(Slot(2).distance, 6400);
    EXPECT_EQ(SoundRecord.channels[0].front_back, 0);
    EXPECT_EQ(SoundRecord.channels[0].pan, 64);
}

TEST_F(CarSounds, PositionsAnywhereInThirtyTwoBitsAreSafe) {
    const int32_t far[] = {INT32_MIN, INT32_MAX, 0, -1};
    cpu_car_count = 11;
    for (int i = 0; i < 11; ++i) {
        cpu_cars[i].x = far[i % 4];
        cpu_cars[i].y = far[(i + 1) % 4];
        cpu_cars[i].z = far[(i + 2) % 4];
        cpu_cars[i].course_distance = far[(i + 3) % 4];
        cpu_cars[i].segment_distance = far[i % 4];
    }
    player_cars[0].x = INT32_MAX;
    player_cars[0].course_distance = INT32_MIN;
    view_record.position = {INT32_MIN, INT32_MAX, INT32_MIN, 0, 0, 0, 0};
    lap_length = INT32_MAX;
    for (int mode = 0; mode <= 1; ++mode) {
        car_slots_reset(mode, 0);
        enable_car_sounds();
        for (int frame = 0; frame < 6; ++frame) sound_car_slots_frame();
    }
    // Beyond cordic_sqrt's range: the farthest distance, silent.
    Slot(0).car = 0;
    cpu_cars[0] = {};
    cpu_cars[0].x = INT32_MAX;
    SoundRecord.car_sounds.listener_x = INT32_MIN;
    car_slot_position(0);
    EXPECT_EQ(Slot(0).distance, INT32_MAX);
    EXPECT_EQ(Slot(0).volume, 0);
    // Car index -1 stands at the origin.
    SoundRecord.car_sounds.listener_x = -160;
    SoundRecord.car_sounds.listener_y = SoundRecord.car_sounds.listener_z = 0;
    Slot(1).car = -1;
    car_slot_position(1);
    EXPECT_EQ(Slot(1).distance, 640);
}

} // namespace
