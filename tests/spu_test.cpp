// The sound processor: registers and transfers, ADPCM decoding and loops,
// pitch, noise, envelopes, volumes, reverb, CD-audio input and capture.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "nubo/nubo_spu.h"
#include "spu_blocks.h"

// ---- A controllable CD-audio source for the mixer's pull ----------------
// The test is linked with --wrap=nubo_cd_read_audio: the mixer's pull comes
// here instead of the CD engine.

namespace {
struct FakeCd {
    int calls = 0;
    int32_t last_max = -1;
    int32_t last_slot = -1; // frame slot of the ring the pull wrote at
    int32_t deliver = 0;    // frames to hand out per call (up to max)
    int32_t budget = -1;    // frames to hand out in all before running dry (-1: no end)
    int16_t left = 0, right = 0;
} g_cd;
} // namespace

extern "C" int32_t __wrap_nubo_cd_read_audio(int16_t *frames, int32_t max_frames) {
    g_cd.calls++;
    g_cd.last_max = max_frames;
    g_cd.last_slot = static_cast<int32_t>((frames - Nubo_SpuGetState()->cd.frames) / 2);
    int32_t n = g_cd.deliver < max_frames ? g_cd.deliver : max_frames;
    if (g_cd.budget >= 0) {
        n = n < g_cd.budget ? n : g_cd.budget;
        g_cd.budget -= n;
    }
    for (int32_t i = 0; i < n; i++) {
        frames[i * 2] = g_cd.left;
        frames[i * 2 + 1] = g_cd.right;
    }
    return n;
}

namespace {

using kvspu::Block;
using kvspu::ConstBlock;
using kvspu::RefDecode;
using kvspu::StoreBlock;

void W(uint32_t off, uint16_t v) {
    Nubo_SpuWrite(off, v);
}
void VW(int voice, uint32_t reg, uint16_t v) {
    Nubo_SpuWrite(voice * 16 + reg, v);
}

void KeyOn(int voice) {
    if (voice < 16)
        W(SPU_KEY_ON_LO, static_cast<uint16_t>(1u << voice));
    else
        W(SPU_KEY_ON_HI, static_cast<uint16_t>(1u << (voice - 16)));
}
void KeyOff(int voice) {
    if (voice < 16)
        W(SPU_KEY_OFF_LO, static_cast<uint16_t>(1u << voice));
    else
        W(SPU_KEY_OFF_HI, static_cast<uint16_t>(1u << (voice - 16)));
}

std::vector<int16_t> Mix(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    SpuMix(out.data(), frames);
    return out;
}

SpuVoice &Voice(int n) {
    return Nubo_SpuGetState()->voices[n];
}

int16_t Newest(int n) {
    SpuVoice &v = Voice(n);
    return v.interp_history[(v.interp_write + 3) & 3];
}

uint16_t Ram16(uint32_t address) {
    uint8_t b[2];
    Nubo_SpuReadRam(address, b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// The d of voice 3 in the last mixed frame, from its capture area.
int16_t CapturedVoice3() {
    uint32_t c = (Nubo_SpuGetState()->capture_offset - 2) & 0x3FF;
    return static_cast<int16_t>(Ram16(0xC00 | c));
}

class Spu : public ::testing::Test {
protected:
    void SetUp() override {
        Nubo_SpuInit();
        Nubo_SpuReset(0);
        memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
        g_cd = FakeCd{};
    }
};

// Declared first so that it runs before any other test initialises the state.
TEST(SpuUninitialised, MixesSilenceBeforeInit) {
    if (Nubo_SpuGetState()->initialised)
        GTEST_SKIP() << "state already initialised in this process";
    W(SPU_MAIN_VOL_L, 0x3FFF);
    W(SPU_CONTROL, 0xC001);
    g_cd.deliver = 100;
    g_cd.left = 1000;
    std::vector<int16_t> out(64, 7);
    SpuMix(out.data(), 32);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(g_cd.calls, 0);
}

// ---- Registers and transfers -------------------------------------------

TEST_F(Spu, BadOffsetsAreRefusedAndStatusWritesIgnored) {
    W(0x100, 0x1234);
    for (uint32_t off : {0x101u, 0x200u, 0x1FFu, 0x10000u}) {
        Nubo_SpuWrite(off, 0xFFFF);
        EXPECT_EQ(Nubo_SpuRead(off), 0) << std::hex << off;
    }
    EXPECT_EQ(Nubo_SpuRead(0x100), 0x1234);
    W(SPU_STATUS, 0xFFFF);
    EXPECT_EQ(Nubo_SpuGetRegisters()->r[SPU_STATUS / 2], 0);
    // Status reads the control's low six bits and the capture half bit.
    W(SPU_CONTROL, 0xC081);
    EXPECT_EQ(Nubo_SpuRead(SPU_STATUS), 0x0001);
    Mix(256);
    EXPECT_EQ(Nubo_SpuRead(SPU_STATUS), 0x0801);
    Mix(256);
    EXPECT_EQ(Nubo_SpuRead(SPU_STATUS), 0x0001);
}

TEST_F(Spu, DataPortFillsSoundRamAndWraps) {
    W(SPU_TRANSFER_ADDR, 0x0200);
    for (uint16_t i = 0; i < 8; i++)
        W(SPU_TRANSFER_DATA, static_cast<uint16_t>(0x1100 + i));
    uint8_t got[16];
    Nubo_SpuReadRam(0x1000, got, 16);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(got[2 * i], i);
        EXPECT_EQ(got[2 * i + 1], 0x11);
    }
    EXPECT_EQ(Nubo_SpuRead(SPU_TRANSFER_ADDR), 0x0202);

    // The last word of sound RAM, then the address is back at 0.
    W(SPU_TRANSFER_ADDR, 0xFFFF);
    Nubo_SpuSetTransferAddress(0x7FFFE);
    W(SPU_TRANSFER_DATA, 0xBEEF);
    EXPECT_EQ(Ram16(0x7FFFE), 0xBEEF);
    EXPECT_EQ(Nubo_SpuGetTransferAddress(), 0u);
    EXPECT_EQ(Nubo_SpuRead(SPU_TRANSFER_ADDR), 0);
}

TEST_F(Spu, RamCopiesWrapAtTheEnd) {
    uint8_t data[32];
    for (int i = 0; i < 32; i++)
        data[i] = static_cast<uint8_t>(i + 1);
    Nubo_SpuWriteRam(0x7FFF0, data, 32);
    EXPECT_EQ(Nubo_SpuGetState()->ram[0x7FFF0], 1);
    EXPECT_EQ(Nubo_SpuGetState()->ram[0x7FFFF], 16);
    EXPECT_EQ(Nubo_SpuGetState()->ram[0], 17);
    EXPECT_EQ(Nubo_SpuGetState()->ram[15], 32);
    uint8_t back[32];
    Nubo_SpuReadRam(0x7FFF0 + 0x80000 * 3, back, 32); // addresses above 512 KB are reduced
    EXPECT_EQ(memcmp(back, data, 32), 0);
    Nubo_SpuWriteTransferBlock(data, 4);
    EXPECT_EQ(Nubo_SpuGetTransferAddress(), 4u);
    // Registers in 8-byte units can point anywhere; nothing leaves the array.
    W(SPU_REVERB_BASE, 0xFFFF);
    EXPECT_EQ(Nubo_SpuGetState()->reverb_address, 0x7FFF8u);
}

TEST_F(Spu, KeyOnTwiceStartsOnceAndEarlyKeyOffIsLost) {
    StoreBlock(0x2000, ConstBlock(3, 0x03));
    VW(0, SPU_VOICE_START, 0x2000 / 8);
    VW(0, SPU_VOICE_REPEAT, 0x2000 / 8);
    VW(0, SPU_VOICE_PITCH, 0x1000);
    VW(0, SPU_VOICE_ADSR1, 0x00FF);
    KeyOn(0);
    KeyOn(0);
    KeyOff(0); // before the mixer took the key-on
    Mix(1);
    EXPECT_TRUE(Voice(0).active);
    EXPECT_FALSE(Voice(0).key_on_pending);
    EXPECT_EQ(Voice(0).key_off_state, 0);
    EXPECT_EQ(Voice(0).key_on_delay, 4);
    Mix(4);
    EXPECT_EQ(Voice(0).key_on_delay, 0);
    EXPECT_EQ(Voice(0).envelope_phase, SPU_ENV_ATTACK);
    // A key-off during the delay waits for the first active frame.
    KeyOn(0);
    Mix(2);
    KeyOff(0);
    Mix(1);
    EXPECT_EQ(Voice(0).key_off_state, 1);
    Mix(3);
    EXPECT_EQ(Voice(0).key_off_state, 2);
    EXPECT_EQ(Voice(0).envelope_phase, SPU_ENV_RELEASE);
}

// ---- ADPCM decoding, loops and pitch -------------------------------------

TEST_F(Spu, AdpcmDecodesEveryFilterAndShift) {
    std::mt19937 rng(7);
    std::vector<Block> blocks;
    // Every filter 0..7 (5..7 act as 4) with every shift 0..15 (13..15 act as 9).
    for (int f = 0; f < 8; f++)
        for (int s = 0; s < 16; s++) {
            Block b{f, s, 0, {}};
            for (auto &n : b.nibbles)
                n = static_cast<int8_t>(static_cast<int>(rng() % 16) - 8);
            blocks.push_back(b);
        }
    // Full-scale blocks that saturate.
    blocks.push_back(ConstBlock(7, 0));
    blocks.back().filter = 1;
    blocks.push_back(ConstBlock(-8, 0));
    blocks.back().filter = 4;
    std::vector<int16_t> ref;
    int32_t s1 = 0, s2 = 0;
    for (size_t i = 0; i < blocks.size(); i++) {
        StoreBlock(0x10000 + static_cast<uint32_t>(i) * 16, blocks[i]);
        RefDecode(blocks[i], s1, s2, ref);
    }
    VW(0, SPU_VOICE_START, 0x10000 / 8);
    VW(0, SPU_VOICE_PITCH, 0x1000);
    KeyOn(0);
    Mix(5);
    Mix(1); // the first active frame takes four samples
    for (int k = 0; k < 4; k++)
        ASSERT_EQ(Voice(0).interp_history[k], ref[k]) << k;
    size_t checked = 4;
    // One source sample per output sample from here on.
    for (; checked < ref.size() - 28; checked++) {
        Mix(1);
        ASSERT_EQ(Newest(0), ref[checked]) << "sample " << checked << " block " << checked / 28;
    }
}

TEST_F(Spu, LoopFlagsSteerTheVoice) {
    struct Case {
        const char *name;
        uint8_t flags[3];
        bool noise;
        int expect_stop_frame; // 0 = keeps playing
        int loop_to_block;     // block the sample continues at after block 2 (-1 = repeat register)
    };
    const Case cases[] = {
        {"one-shot stops at position 22", {0x00, 0x00, 0x01}, false, 3 + 28 * 2 + 21, 0},
        {"end+repeat loops at the loop start", {0x04, 0x00, 0x03}, false, 0, 0},
        {"loop start in the middle", {0x00, 0x04, 0x03}, false, 0, 1},
        {"end+repeat without loop start uses the register", {0x00, 0x00, 0x03}, false, 0, -1},
        {"noise voice continues after a one-shot end", {0x00, 0x00, 0x01}, true, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::mt19937 rng(11);
        Block blocks[4];
        for (int i = 0; i < 4; i++) {
            blocks[i] = Block{i % 5, 4, i < 3 ? c.flags[i] : static_cast<uint8_t>(0x03), {}};
            for (auto &n : blocks[i].nibbles)
                n = static_cast<int8_t>(static_cast<int>(rng() % 16) - 8);
        }
        for (int i = 0; i < 3; i++)
            StoreBlock(0x4000 + i * 16, blocks[i]);
        StoreBlock(0x6000, blocks[3]); // the repeat register's target
        VW(2, SPU_VOICE_START, 0x4000 / 8);
        VW(2, SPU_VOICE_REPEAT, 0x6000 / 8);
        VW(2, SPU_VOICE_PITCH, 0x1000);
        VW(2, SPU_VOICE_ADSR1, 0x00FF);
        VW(2, SPU_VOICE_ADSR2, 0x1FC0 | 0x1F); // hold the envelope
        if (c.noise)
            W(SPU_NOISE_LO, 1 << 2);
        KeyOn(2);
        // Reference stream: blocks 0, 1, 2, then the loop target and on.
        std::vector<int16_t> ref;
        int32_t s1 = 0, s2 = 0;
        for (int i = 0; i < 3; i++)
            RefDecode(blocks[i], s1, s2, ref);
        if (c.loop_to_block >= 0) {
            for (int i = c.loop_to_block; i < 3; i++)
                RefDecode(blocks[i], s1, s2, ref);
        } else {
            RefDecode(blocks[3], s1, s2, ref);
        }
        int total = 3 + static_cast<int>(ref.size()) - 1;
        for (int f = 1; f <= total; f++) {
            Mix(1);
            if (c.expect_stop_frame && f >= c.expect_stop_frame) {
                EXPECT_FALSE(Voice(2).active) << "frame " << f;
                EXPECT_EQ(Voice(2).envelope_phase, SPU_ENV_OFF);
                break;
            }
            ASSERT_TRUE(Voice(2).active) << "frame " << f;
            if (f >= 6 && !c.noise) {
                ASSERT_EQ(Newest(2), ref[f - 3]) << "frame " << f;
            }
        }
        if (c.noise) {
            // The noise voice went on at the repeat register's block.
            uint32_t a = Voice(2).current_address;
            EXPECT_TRUE(a > 0x6000 && a <= 0x6010) << std::hex << a;
        }
        if (!c.expect_stop_frame && !c.noise && c.loop_to_block >= 0) {
            EXPECT_EQ(Voice(2).repeat_address, 0x4000u + c.loop_to_block * 16);
        }
    }
}

TEST_F(Spu, PitchStepsAndLimit) {
    struct Case {
        uint16_t pitch;
        uint32_t step;
        int per_frame;
    };
    for (const Case &c : {Case{0x1000, 0x10000, 1}, Case{0x2000, 0x20000, 2}, Case{0x4000, 0x3FFF0, 0},
                          Case{0xFFFF, 0x3FFF0, 0}}) {
        SCOPED_TRACE(c.pitch);
        SetUp();
        std::vector<int16_t> ref;
        int32_t s1 = 0, s2 = 0;
        std::mt19937 rng(3);
        for (int i = 0; i < 40; i++) {
            Block b{2, 3, 0, {}};
            for (auto &n : b.nibbles)
                n = static_cast<int8_t>(static_cast<int>(rng() % 16) - 8);
            StoreBlock(0x8000 + i * 16, b);
            RefDecode(b, s1, s2, ref);
        }
        VW(0, SPU_VOICE_START, 0x8000 / 8);
        VW(0, SPU_VOICE_PITCH, c.pitch);
        KeyOn(0);
        Mix(6);
        EXPECT_EQ(Voice(0).pitch_step, c.step);
        if (c.per_frame) {
            for (int k = 1; k <= 20; k++) {
                Mix(1);
                ASSERT_EQ(Newest(0), ref[3 + k * c.per_frame]);
            }
        }
    }
}

TEST_F(Spu, PitchModulationFollowsThePreviousVoice) {
    // Voice 3 (captured) modulates voice 4; voice 0's bit has no effect.
    StoreBlock(0x3000, ConstBlock(5, 0x07));
    StoreBlock(0x3010, Block{0, 2, 0x07, {7, -8, 3, -5, 6, 1, -7, 4, 0, 2, -3, 5, -6, 7, -8, 1, 2, 3, -4, 5, 6, -7, 0, 1, 4, -2, 3, -1}});
    for (int v : {0, 3, 4}) {
        VW(v, SPU_VOICE_START, v == 3 ? 0x3010 / 8 : 0x3000 / 8);
        VW(v, SPU_VOICE_PITCH, v == 3 ? 0x0800 : 0x0C00);
        VW(v, SPU_VOICE_ADSR1, 0x00FF);
        VW(v, SPU_VOICE_ADSR2, 0x1FC0 | 0x1F);
    }
    W(SPU_PITCH_MOD_LO, (1 << 0) | (1 << 4));
    W(SPU_KEY_ON_LO, (1 << 0) | (1 << 3) | (1 << 4));
    Mix(8);
    int nonzero = 0;
    for (int f = 0; f < 300; f++) {
        Mix(1);
        int32_t d3 = CapturedVoice3();
        nonzero += d3 != 0;
        uint32_t p = static_cast<uint32_t>(((d3 + 0x8000) * 0x0C00) >> 15) & 0xFFFF;
        if (p > 0x3FFF)
            p = 0x3FFF;
        ASSERT_EQ(Voice(4).pitch_step, p * 16) << "frame " << f << " d3 " << d3;
        ASSERT_EQ(Voice(0).pitch_step, 0x0C00u * 16);
    }
    EXPECT_GT(nonzero, 200);
}

// ---- Noise ----------------------------------------------------------------

TEST_F(Spu, NoiseGeneratorAndNoiseVoice) {
    for (uint16_t control : {0xC000, 0xC000 | (15 << 10) | (3 << 8), 0xC000 | (10 << 10) | (1 << 8),
                             0xC000 | (4 << 10) | (2 << 8)}) {
        SCOPED_TRACE(control);
        SetUp();
        W(SPU_CONTROL, control);
        int32_t counter = 0;
        uint16_t level = 0;
        for (int f = 0; f < 2000; f++) {
            counter -= ((control >> 8) & 3) + 4;
            if (counter < 0) {
                int bit = 1 - (((level >> 15) ^ (level >> 12) ^ (level >> 11) ^ (level >> 10)) & 1);
                level = static_cast<uint16_t>((level << 1) | bit);
                counter += 0x20000 >> ((control >> 10) & 0xF);
                if (counter < 0)
                    counter += 0x20000 >> ((control >> 10) & 0xF);
            }
            Mix(1);
            ASSERT_EQ(Nubo_SpuGetState()->noise_level, level) << f;
            ASSERT_EQ(Nubo_SpuGetState()->noise_counter, counter) << f;
        }
    }
    // A noise voice plays the generator's level through its envelope.
    SetUp();
    W(SPU_CONTROL, 0xC000 | (15 << 10) | (3 << 8));
    StoreBlock(0x2000, ConstBlock(0, 0x01));
    VW(3, SPU_VOICE_START, 0x2000 / 8);
    VW(3, SPU_VOICE_ADSR1, 0x00FF);
    VW(3, SPU_VOICE_ADSR2, 0x1FC0 | 0x1F);
    W(SPU_NOISE_LO, 1 << 3);
    KeyOn(3);
    Mix(12);
    for (int f = 0; f < 50; f++) {
        int32_t env = Voice(3).envelope_level;
        Mix(1);
        int16_t expect = static_cast<int16_t>((static_cast<int16_t>(Nubo_SpuGetState()->noise_level) * env) >> 15);
        ASSERT_EQ(CapturedVoice3(), expect) << f;
    }
}

// ---- Envelopes --------------------------------------------------------------

// Keys voice 0 on and counts active frames until the envelope is at `level`
// in `phase` (-1 when it never gets there within max_frames).
int FramesUntil(uint16_t adsr1, uint16_t adsr2, int phase, int32_t level, int max_frames, int key_off_at = -1) {
    StoreBlock(0x2000, ConstBlock(1, 0x07));
    VW(0, SPU_VOICE_START, 0x2000 / 8);
    VW(0, SPU_VOICE_PITCH, 0x1000);
    VW(0, SPU_VOICE_ADSR1, adsr1);
    VW(0, SPU_VOICE_ADSR2, adsr2);
    KeyOn(0);
    Mix(5);
    for (int f = 1; f <= max_frames; f++) {
        if (f == key_off_at)
            KeyOff(0);
        Mix(1);
        if (Voice(0).envelope_phase == phase && Voice(0).envelope_level == level)
            return f;
    }
    return -1;
}

TEST_F(Spu, EnvelopeRatesReachTheirLevels) {
    struct Case {
        const char *name;
        uint16_t adsr1, adsr2;
        int phase;
        int32_t level;
        int frames;
        int key_off_at;
    };
    // adsr1: bit 15 exp attack, 14-8 attack rate, 7-4 decay, 3-0 sustain level.
    // adsr2: bit 15 exp sustain, 14 decrease, 12-6 sustain rate, 5 exp release, 4-0 release.
    const Case cases[] = {
        // Fast linear attack: +14336 a frame, full after three steps.
        {"attack rate 0", 0x00FF, 0x1FDF, SPU_ENV_DECAY, 0x7FFF, 3, -1},
        // Rate 44: +7 every frame: 32767 / 7 = 4681 steps exactly.
        {"attack rate 44", 0x2CFF, 0x1FDF, SPU_ENV_DECAY, 0x7FFF, 4681, -1},
        // Rate 40: +14 a frame: ceil(32767 / 14) = 2341.
        {"attack rate 40", 0x28FF, 0x1FDF, SPU_ENV_DECAY, 0x7FFF, 2341, -1},
        // Rate 48: +7 every second frame.
        {"attack rate 48", 0x30FF, 0x1FDF, SPU_ENV_DECAY, 0x7FFF, 9362, -1},
        // Exponential attack 40: +14 a frame up to 24584 (1756 steps), then
        // rate 48: +7 every second frame for 8183 more (1169 steps, 2338 frames).
        {"exponential attack 40", 0xA8FF, 0x1FDF, SPU_ENV_DECAY, 0x7FFF, 1756 + 2338, -1},
        {"attack rate 0x7F never steps", 0x7FFF, 0x1FDF, SPU_ENV_ATTACK, 1, -1, -1},
        // Decay rate 0 halves the level: 32767 -> 16383 -> 8191; level 3 reached after two decay steps.
        {"decay to sustain level 3", 0x0003, 0x1FDF, SPU_ENV_SUSTAIN, 8191, 3 + 2, -1},
        {"decay to sustain level 7", 0x0007, 0x1FDF, SPU_ENV_SUSTAIN, 16383, 3 + 1, -1},
        // Sustain level 15: sustain after one decay frame (rate 60 does not
        // step yet); then linear decrease at rate 0: -16384 a frame.
        {"sustain linear decrease rate 0", 0x00FF, 0x401F, SPU_ENV_SUSTAIN, 0, 3 + 1 + 2, -1},
        // Linear decrease at rate 44: -8 a frame, 4096 frames to 0.
        {"sustain linear decrease rate 44", 0x00FF, 0x4B1F, SPU_ENV_SUSTAIN, 0, 3 + 1 + 4096, -1},
        // Exponential decrease at rate 0 halves (floor): 15 frames to 0.
        {"sustain exponential decrease rate 0", 0x00FF, 0xC01F, SPU_ENV_SUSTAIN, 0, 3 + 1 + 15, -1},
        // Linear release rate 0: -16384 a frame, off after two.
        {"release linear rate 0", 0x00FF, 0x1FC0, SPU_ENV_OFF, 0, 10 + 2, 10},
        // Release rate 11 (x4 = 44): -8 a frame.
        {"release linear rate 11", 0x00FF, 0x1FCB, SPU_ENV_OFF, 0, 10 + 4096, 10},
        {"release exponential rate 0", 0x00FF, 0x1FE0, SPU_ENV_OFF, 0, 10 + 15, 10},
        {"release rate 0x1F never steps", 0x00FF, 0x1FDF, SPU_ENV_OFF, 0, -1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int max = c.frames > 0 ? c.frames + 50 : 3000;
        if (c.frames > 0) {
            EXPECT_EQ(FramesUntil(c.adsr1, c.adsr2, c.phase, c.level, max, c.key_off_at), c.frames);
        } else {
            EXPECT_EQ(FramesUntil(c.adsr1, c.adsr2, c.phase, c.level, max, c.key_off_at), -1);
        }
    }
    // A finished release leaves the voice inactive and its level register 0.
    SetUp();
    ASSERT_GT(FramesUntil(0x00FF, 0x1FC0, SPU_ENV_OFF, 0, 40, 10), 0);
    EXPECT_FALSE(Voice(0).active);
    EXPECT_EQ(Nubo_SpuRead(SPU_VOICE_ENVX), 0);
}

TEST_F(Spu, SustainIncreaseAndEnvelopeRegister) {
    // Decay rate 0 to sustain level 0 (level below 0x800), then exponential
    // increase at rate 40: +14 a frame up to 0x5FFF, then +7 every other frame.
    // Attack in 3 frames, then 32767 -> 16383 -> 8191 -> 4095 -> 2047.
    ASSERT_EQ(FramesUntil(0x0000, 0x8A1F, SPU_ENV_SUSTAIN, 2047, 60), 3 + 4);
    int32_t l = Voice(0).envelope_level;
    Mix(1);
    EXPECT_EQ(Voice(0).envelope_level, l + 14);
    EXPECT_EQ(Nubo_SpuRead(SPU_VOICE_ENVX), l + 14);
    while (Voice(0).envelope_level <= 0x5FFF)
        Mix(1);
    int32_t above = Voice(0).envelope_level;
    Mix(1);
    int32_t a = Voice(0).envelope_level;
    Mix(1);
    int32_t b = Voice(0).envelope_level;
    EXPECT_EQ(b - above, 7);
    EXPECT_TRUE(a == above || a == above + 7);
    Mix(10000);
    EXPECT_EQ(Voice(0).envelope_level, 0x7FFF);
    EXPECT_EQ(Voice(0).envelope_phase, SPU_ENV_SUSTAIN);
}

// ---- Output: key-on timing, volumes, control switches ------------------------

TEST_F(Spu, KeyOnTimingAndVoiceVolumes) {
    StoreBlock(0x2000, ConstBlock(4, 0x07));
    VW(3, SPU_VOICE_START, 0x2000 / 8);
    VW(3, SPU_VOICE_PITCH, 0x1000);
    VW(3, SPU_VOICE_ADSR1, 0x00FF);
    VW(3, SPU_VOICE_ADSR2, 0x1FDF);
    VW(3, SPU_VOICE_VOL_L, 0x4000); // -32768: phase-inverted full scale
    VW(3, SPU_VOICE_VOL_R, 0x3FFF);
    W(SPU_MAIN_VOL_L, 0x3FFF);
    W(SPU_MAIN_VOL_R, 0x3FFF);
    W(SPU_CONTROL, 0xC000);
    KeyOn(3);
    // The key-on frame, four delay frames and the first active frame are silent.
    for (int f = 1; f <= 6; f++) {
        auto out = Mix(1);
        EXPECT_EQ(out[0], 0) << f;
        EXPECT_EQ(out[1], 0) << f;
        EXPECT_EQ(CapturedVoice3(), 0) << f;
    }
    EXPECT_EQ(Voice(3).block_position, 4);
    for (int f = 0; f < 20; f++) {
        auto out = Mix(1);
        int32_t d = CapturedVoice3();
        ASSERT_NE(d, 0);
        EXPECT_EQ(out[0], static_cast<int16_t>((((-32768 * d) >> 15) * 0x7FFE) >> 15));
        EXPECT_EQ(out[1], static_cast<int16_t>((((0x7FFE * d) >> 15) * 0x7FFE) >> 15));
    }
    // A sweep-mode volume (bit 15) silences the side, one frame later.
    VW(3, SPU_VOICE_VOL_L, 0x8000);
    auto first = Mix(1);
    EXPECT_NE(first[0], 0);
    auto second = Mix(1);
    EXPECT_EQ(second[0], 0);
    EXPECT_NE(second[1], 0);
    // With the voices switched off only CD audio (and reverb) remain.
    W(SPU_CONTROL, 0x8001);
    W(SPU_CD_VOL_L, 0x4000);
    W(SPU_CD_VOL_R, 0x4000);
    g_cd.deliver = 4096;
    g_cd.left = 1000;
    g_cd.right = -1000;
    auto cd = Mix(1);
    EXPECT_EQ(cd[0], ((0x4000 * 1000 >> 15) * 0x7FFE) >> 15);
    EXPECT_EQ(cd[1], ((0x4000 * -1000 >> 15) * 0x7FFE) >> 15);
}

TEST_F(Spu, MainVolumeRuleAndLatency) {
    struct Case {
        uint16_t reg;
        int32_t volume;
    };
    W(SPU_CONTROL, 0xC001);
    W(SPU_CD_VOL_L, 0x7FFF);
    W(SPU_CD_VOL_R, 0x7FFF);
    g_cd.deliver = 4096;
    g_cd.left = -32768;
    g_cd.right = 12345;
    int32_t dry_l = (0x7FFF * -32768) >> 15, dry_r = (0x7FFF * 12345) >> 15;
    Mix(1);
    int32_t previous = 0;
    for (const Case &c : {Case{0x3FFF, 0x7FFE}, Case{0x8000, 0}, Case{0x4000, -32768}, Case{0x7FFF, -2},
                          Case{0x2000, 0x4000}, Case{0xFFFF, 0}}) {
        W(SPU_MAIN_VOL_L, c.reg);
        W(SPU_MAIN_VOL_R, c.reg);
        auto a = Mix(1); // still the previous volume
        EXPECT_EQ(a[0], static_cast<int16_t>((dry_l * previous) >> 15)) << std::hex << c.reg;
        auto b = Mix(1);
        int32_t l = (dry_l * c.volume) >> 15;
        EXPECT_EQ(b[0], l > 32767 ? 32767 : l) << std::hex << c.reg;
        EXPECT_EQ(b[1], static_cast<int16_t>((dry_r * c.volume) >> 15)) << std::hex << c.reg;
        previous = c.volume;
    }
}

// ---- CD audio ring and capture ------------------------------------------------

TEST_F(Spu, CdRingRefillRule) {
    CdAudioRing &ring = Nubo_SpuGetState()->cd;
    struct Case {
        uint32_t read, count;
        bool pulls;
        int32_t slot, max;
    };
    const Case cases[] = {
        {0, 0, true, 0, 4096},        {0, 1023, true, 1023, 3073},  {0, 1024, false, -1, -1},
        {4000, 0, true, 4000, 96},    {4000, 200, true, 104, 3896}, {3000, 1000, true, 4000, 96},
        {4095, 4095, false, -1, -1},
    };
    W(SPU_CONTROL, 0xC001);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.read << "/" << c.count);
        ring.read_index = c.read;
        ring.count = c.count;
        g_cd = FakeCd{};
        g_cd.deliver = 0;
        Mix(1);
        EXPECT_EQ(g_cd.calls, c.pulls ? 1 : 0);
        if (c.pulls) {
            EXPECT_EQ(g_cd.last_slot, c.slot);
            EXPECT_EQ(g_cd.last_max, c.max);
        }
    }
    // Empty ring and a silent source: silence, and the capture holds zeros.
    // A source that brought nothing is not asked again within the chunk.
    Nubo_SpuFlushCdAudio();
    W(SPU_CD_VOL_L, 0x7FFF);
    W(SPU_MAIN_VOL_L, 0x3FFF);
    g_cd = FakeCd{};
    auto out = Mix(64);
    for (int16_t s : out)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(ring.count, 0u);
    EXPECT_EQ(g_cd.calls, 1);
    // A source that delivers: the ring fills, frames are taken one per output frame.
    g_cd.deliver = 2000;
    g_cd.left = 111;
    g_cd.right = -222;
    Mix(1);
    EXPECT_EQ(ring.count, 1999u);
    EXPECT_EQ(g_cd.calls, 2);
    Mix(1);
    EXPECT_EQ(g_cd.calls, 2); // 1,999 frames held: no pull
    uint32_t c = (Nubo_SpuGetState()->capture_offset - 2) & 0x3FF;
    EXPECT_EQ(static_cast<int16_t>(Ram16(c)), 111);
    EXPECT_EQ(static_cast<int16_t>(Ram16(0x400 | c)), -222);
    // Flushing empties the ring.
    Nubo_SpuFlushCdAudio();
    EXPECT_EQ(ring.count, 0u);
    EXPECT_EQ(ring.read_index, 0u);
}

// ---- Reverb ------------------------------------------------------------------------

// A direct model of the reverb over a copy of sound RAM.
struct ReverbModel {
    std::vector<uint8_t> ram;
    uint16_t reg[256];
    uint32_t cur;
    uint32_t R;
    int32_t inL[64] = {}, inR[64] = {}, outL[64] = {}, outR[64] = {};

    static int32_t C16(int64_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int32_t>(v)); }
    int32_t S(uint32_t off) const { return static_cast<int16_t>(reg[off / 2]); }
    uint32_t Addr(uint16_t off, int bias) const {
        uint32_t base = reg[SPU_REVERB_BASE / 2] * 8u;
        int64_t a = (static_cast<int64_t>(cur) + off * 8 + bias) % 0x80000;
        if (a < 0)
            a += 0x80000;
        if (a < base)
            a = (a + base) % 0x80000;
        return static_cast<uint32_t>(a);
    }
    int32_t Rd(uint16_t off, int bias = 0) const {
        uint32_t a = Addr(off, bias);
        return static_cast<int16_t>(ram[a] | (ram[(a + 1) % 0x80000] << 8));
    }
    void Wr(uint16_t off, int32_t v) {
        uint32_t a = Addr(off, 0);
        ram[a] = static_cast<uint8_t>(v);
        ram[(a + 1) % 0x80000] = static_cast<uint8_t>(v >> 8);
    }
    static int32_t Neg(int32_t x) { return x == -32768 ? 32767 : -x; }

    void Step(int32_t revL, int32_t revR, int32_t *oL, int32_t *oR) {
        static const int32_t taps[39] = {-1, 0, 2, 0, -10, 0, 35, 0, -103, 0, 266, 0, -616, 0, 1332, 0, -2960, 0, 10246, 16384,
                                         10246, 0, -2960, 0, 1332, 0, -616, 0, 266, 0, -103, 0, 35, 0, -10, 0, 2, 0, -1};
        bool left = R % 2 == 1;
        bool wr = reg[SPU_CONTROL / 2] & 0x80;
        inL[R] = C16(revL);
        inR[R] = C16(revR);
        outL[R] = outR[R] = 0;
        const int32_t *in_ring = left ? &inL[0] : &inR[0];
        int64_t acc = 0;
        for (int k = 0; k < 39; k++)
            acc += static_cast<int64_t>(taps[k]) * in_ring[(R + 64 - k) % 64];
        int32_t in = C16(acc >> 15);
        int32_t v = (in * S(left ? 0x1FC : 0x1FE)) >> 14;
        int32_t wall = S(0x1CE);
        int32_t sameIn = C16((((Rd(reg[(left ? 0x1E0 : 0x1E2) / 2]) * wall) >> 14) + v) >> 1);
        int32_t crossIn = C16((((Rd(reg[(left ? 0x1F2 : 0x1F0) / 2]) * wall) >> 14) + v) >> 1);
        int32_t iir = S(0x1C4);
        uint16_t sw = reg[(left ? 0x1D4 : 0x1D6) / 2], cw = reg[(left ? 0x1E4 : 0x1E6) / 2];
        int32_t newSame = C16((((sameIn * iir) >> 14) + ((Rd(sw, -2) * (0x8000 - iir)) >> 14)) >> 1);
        int32_t newCross = C16((((crossIn * iir) >> 14) + ((Rd(cw, -2) * (0x8000 - iir)) >> 14)) >> 1);
        if (wr) {
            Wr(sw, newSame);
            Wr(cw, newCross);
        }
        uint16_t ap1 = reg[(left ? 0x1F4 : 0x1F6) / 2], ap2 = reg[(left ? 0x1F8 : 0x1FA) / 2];
        int32_t a1 = Rd(static_cast<uint16_t>(ap1 - reg[0x1C0 / 2]));
        int32_t a2 = Rd(static_cast<uint16_t>(ap2 - reg[0x1C2 / 2]));
        int32_t combs = 0;
        const uint32_t combAddr[4] = {left ? 0x1D8u : 0x1DAu, left ? 0x1DCu : 0x1DEu, left ? 0x1E8u : 0x1EAu,
                                      left ? 0x1ECu : 0x1EEu};
        for (int k = 0; k < 4; k++)
            combs += (Rd(reg[combAddr[k] / 2]) * S(0x1C6 + 2 * k)) >> 14;
        int32_t c1 = S(0x1D0), c2 = S(0x1D2);
        int32_t t1 = C16((combs + ((Neg(c1) * a1) >> 14)) >> 1);
        int32_t t2 = C16(((((Neg(c2) * a2) >> 14) + ((c1 * t1) >> 14)) >> 1) + a1);
        int32_t out = C16(((t2 * c2) >> 15) + a2);
        if (wr) {
            Wr(ap1, t1);
            Wr(ap2, t2);
        }
        if (!left) {
            uint32_t base = reg[SPU_REVERB_BASE / 2] * 8u;
            cur = (cur + 2) % 0x80000;
            if (cur < base)
                cur = base;
        }
        if (left)
            outL[R] = out;
        else
            outR[R] = out;
        int64_t l = 0, r = 0;
        for (int k = 0; k < 39; k++) {
            l += static_cast<int64_t>(taps[k]) * outL[(R + 64 - k) % 64];
            r += static_cast<int64_t>(taps[k]) * outR[(R + 64 - k) % 64];
        }
        *oL = C16(l >> 14);
        *oR = C16(r >> 14);
        R = (R + 1) % 64;
    }
};

TEST_F(Spu, ReverbMatchesADirectModel) {
    // A reverb set with short delays near the end of sound RAM (the second
    // set from the SDK's table), an impulse-like one-shot through voice 3.
    const uint16_t regs[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
                               0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
                               0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x7000, 0x6000};
    for (int i = 0; i < 32; i++)
        W(0x1C0 + 2 * i, regs[i]);
    W(SPU_REVERB_BASE, 0xFC18);
    W(SPU_REVERB_OUT_VOL_L, 0x5000);
    W(SPU_REVERB_OUT_VOL_R, 0xB000);
    W(SPU_MAIN_VOL_L, 0x3FFF);
    W(SPU_MAIN_VOL_R, 0x3FFF);
    W(SPU_CONTROL, 0xC080);
    Block b = ConstBlock(0, 0x01);
    b.nibbles[0] = 7;
    b.nibbles[1] = -8;
    b.nibbles[2] = 5;
    StoreBlock(0x2000, b);
    StoreBlock(0x2010, ConstBlock(0, 0x01));
    VW(3, SPU_VOICE_START, 0x2000 / 8);
    VW(3, SPU_VOICE_PITCH, 0x1000);
    VW(3, SPU_VOICE_ADSR1, 0x00FF);
    VW(3, SPU_VOICE_ADSR2, 0x1FDF);
    VW(3, SPU_VOICE_VOL_L, 0x3000);
    VW(3, SPU_VOICE_VOL_R, 0x2000);
    W(SPU_REVERB_ON_LO, 1 << 3);
    Mix(3); // volumes settle

    ReverbModel m;
    m.ram.assign(Nubo_SpuGetState()->ram, Nubo_SpuGetState()->ram + SPU_RAM_SIZE);
    memcpy(m.reg, Nubo_SpuGetRegisters()->r, sizeof(m.reg));
    m.cur = Nubo_SpuGetState()->reverb_address;
    m.R = Nubo_SpuGetState()->reverb_index;
    for (int i = 0; i < 64; i++) {
        m.inL[i] = Nubo_SpuGetState()->reverb_in_left[i];
        m.inR[i] = Nubo_SpuGetState()->reverb_in_right[i];
        m.outL[i] = Nubo_SpuGetState()->reverb_out_left[i];
        m.outR[i] = Nubo_SpuGetState()->reverb_out_right[i];
    }
    KeyOn(3);
    int loud = 0;
    for (int f = 0; f < 6000; f++) {
        auto out = Mix(1);
        int32_t d = CapturedVoice3();
        int32_t revL, revR;
        int32_t vl = 0x6000, vr = 0x4000;
        m.Step((vl * d) >> 15, (vr * d) >> 15, &revL, &revR);
        int32_t dryL = ((vl * d) >> 15) + ((0x5000 * revL) >> 15);
        int32_t dryR = ((vr * d) >> 15) + ((static_cast<int16_t>(0xB000) * revR) >> 15);
        int32_t expectL = (ReverbModel::C16(dryL) * 0x7FFE) >> 15;
        int32_t expectR = (ReverbModel::C16(dryR) * 0x7FFE) >> 15;
        ASSERT_EQ(out[0], expectL) << "frame " << f;
        ASSERT_EQ(out[1], expectR) << "frame " << f;
        if (f > 200 && (out[0] != 0 || out[1] != 0))
            loud++;
    }
    EXPECT_GT(loud, 1000); // the tail rings on long after the voice ended
    EXPECT_FALSE(Voice(3).active);
    // The reverb's writes into sound RAM match the model's (the capture areas below 0x1000 aside).
    EXPECT_EQ(memcmp(m.ram.data() + 0x1000, Nubo_SpuGetState()->ram + 0x1000, SPU_RAM_SIZE - 0x1000), 0);
}

TEST_F(Spu, ReverbKeepsRingingWithVoicesOff) {
    const uint16_t regs[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
                               0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
                               0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x7000, 0x7000};
    for (int i = 0; i < 32; i++)
        W(0x1C0 + 2 * i, regs[i]);
    W(SPU_REVERB_BASE, 0xFC18);
    W(SPU_REVERB_OUT_VOL_L, 0x7000);
    W(SPU_REVERB_OUT_VOL_R, 0x7000);
    W(SPU_MAIN_VOL_L, 0x3FFF);
    W(SPU_MAIN_VOL_R, 0x3FFF);
    // Something in the work area already; voices off.
    std::vector<uint8_t> noise(0x80000 - 0x7E0C0);
    std::mt19937 rng(5);
    for (auto &x : noise)
        x = static_cast<uint8_t>(rng());
    Nubo_SpuWriteRam(0x7E0C0, noise.data(), static_cast<uint32_t>(noise.size()));
    W(SPU_CONTROL, 0x0080);
    auto out = Mix(2000);
    int loud = 0;
    for (int16_t s : out)
        loud += s != 0;
    EXPECT_GT(loud, 1000);
}

// ---- The mixer's fast paths against its plain steps ----------------------

// One step of a seeded run: a register write, or a chunk of frames mixed.
struct TwinStep {
    bool mix;
    uint32_t offset; // register, or the chunk's frames
    uint16_t value;
};

// A seeded run: random ADPCM blocks (looping, one-shot and plain) and a
// work area filled with noise; 24 voices with assorted pitches, envelopes,
// volumes, noise, pitch modulation and reverb sends; a reverb with its
// writes and output volumes turned on and off between chunks, work areas at
// the bottom, the middle and near the end of sound RAM; key-ons and
// key-offs between chunks of 1 to 2,048 frames; at the end all voices off
// and the reverb ringing on.
std::vector<TwinStep> TwinRun(uint32_t seed, std::vector<uint8_t> *ram) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    ram->assign(SPU_RAM_SIZE, 0);
    for (uint32_t a = 0x1000; a < SPU_RAM_SIZE; a++)
        (*ram)[a] = static_cast<uint8_t>(rng());
    // ADPCM blocks from 0x1000 to 0x9000, in sounds of 1 to 16 blocks.
    for (uint32_t a = 0x1000; a < 0x9000;) {
        const uint32_t blocks = 1 + pick(16);
        const uint32_t kind = pick(3); // 0 loops, 1 ends, 2 runs on
        for (uint32_t b = 0; b < blocks && a < 0x9000; b++, a += 16) {
            (*ram)[a] = static_cast<uint8_t>((pick(5) << 4) | pick(13));
            uint8_t flags = b == 0 ? 0x04 : 0x00;
            if (b == blocks - 1)
                flags |= kind == 0 ? 0x03 : (kind == 1 ? 0x01 : 0x00);
            (*ram)[a + 1] = flags;
        }
    }
    std::vector<TwinStep> steps;
    auto w = [&](uint32_t offset, uint32_t value) { steps.push_back({false, offset, static_cast<uint16_t>(value)}); };
    auto mix = [&](uint32_t frames) { steps.push_back({true, frames, 0}); };
    for (uint32_t r = 0x1C0; r < 0x200; r += 2)
        w(r, pick(4) == 0 ? 0 : rng());
    const uint16_t bases[4] = {0x0000, 0x8000, 0xFC18, static_cast<uint16_t>(0xFFF0 + pick(16))};
    w(SPU_REVERB_BASE, bases[pick(4)]);
    if (pick(2)) // short taps, so that the runs meet the end of sound RAM often
        for (uint32_t r = 0x1C0 + 2 * 11; r < 0x1FC; r += 2)
            w(r, pick(0x40));
    w(SPU_MAIN_VOL_L, pick(4) == 0 ? 0xC000 : 0x1000 + pick(0x7000));
    w(SPU_MAIN_VOL_R, 0x1000 + pick(0x7000));
    w(SPU_CD_VOL_L, rng());
    w(SPU_CD_VOL_R, rng());
    for (int v = 0; v < SPU_VOICE_COUNT; v++) {
        const uint32_t pitches[5] = {0x0400, 0x1000, 0x3FFF, 0x4000 + pick(0xC000), pick(0x4000)};
        w(v * 16 + SPU_VOICE_PITCH, pitches[pick(5)]);
        w(v * 16 + SPU_VOICE_VOL_L, pick(8) == 0 ? 0x8000 | rng() : pick(0x8000));
        w(v * 16 + SPU_VOICE_VOL_R, rng() & 0x7FFF);
        w(v * 16 + SPU_VOICE_START, (0x1000 + 16 * pick(0x800)) / 8);
        w(v * 16 + SPU_VOICE_REPEAT, (0x1000 + 16 * pick(0x800)) / 8);
        w(v * 16 + SPU_VOICE_ADSR1, pick(3) == 0 ? 0x80FF | (pick(0x80) << 8) : rng());
        w(v * 16 + SPU_VOICE_ADSR2, pick(3) == 0 ? (0x7F << 6) | pick(0x40) : rng());
    }
    for (int k = 0; k < 2; k++) {
        w(SPU_PITCH_MOD_LO + 2 * k, pick(2) ? rng() : 0);
        w(SPU_NOISE_LO + 2 * k, pick(4) == 0 ? rng() & rng() : 0);
        w(SPU_REVERB_ON_LO + 2 * k, rng());
    }
    const uint32_t chunks[8] = {1, 2, 3, 7, 64, 100, 2048, 1 + pick(2048)};
    for (int step = 0; step < 14; step++) {
        // Control: reverb writes on or off, CD audio on or off, the noise
        // clock; the reverb's output volumes now and then 0, one or both.
        w(SPU_CONTROL, 0xC000 | (pick(2) ? 0x80 : 0) | pick(2) | (pick(0x40) << 8 & 0x3F00));
        const uint32_t quiet = pick(5); // 0 both, 1 the left one, 2 the right one
        w(SPU_REVERB_OUT_VOL_L, quiet == 0 || quiet == 1 ? 0 : rng());
        w(SPU_REVERB_OUT_VOL_R, quiet == 0 || quiet == 2 ? 0 : rng());
        if (step == 0 || pick(3) == 0) {
            w(SPU_KEY_ON_LO, step == 0 ? 0xFFFF : rng() & rng());
            w(SPU_KEY_ON_HI, step == 0 ? 0xFF : rng() & 0xFF);
        }
        if (pick(3) == 0) {
            w(SPU_KEY_OFF_LO, rng() & rng());
            w(SPU_KEY_OFF_HI, rng() & 0xFF);
        }
        mix(chunks[pick(8)]);
    }
    // Every voice let go with a fast release, and the reverb ringing on
    // with no voice playing, writing and not.
    for (int v = 0; v < SPU_VOICE_COUNT; v++)
        w(v * 16 + SPU_VOICE_ADSR2, 0x0001);
    w(SPU_KEY_OFF_LO, 0xFFFF);
    w(SPU_KEY_OFF_HI, 0xFF);
    w(SPU_NOISE_LO, 0);
    w(SPU_NOISE_HI, 0);
    mix(2048);
    for (int step = 0; step < 4; step++) {
        w(SPU_CONTROL, 0xC000 | (step & 1 ? 0x80 : 0) | pick(2) | (pick(0x40) << 8 & 0x3F00));
        w(SPU_REVERB_OUT_VOL_L, step == 2 ? 0 : rng());
        w(SPU_REVERB_OUT_VOL_R, step == 2 ? 0 : rng());
        mix(chunks[pick(8)]);
    }
    return steps;
}

// Plays a run from the given sound RAM; the samples, then the state.
struct TwinResult {
    std::vector<int16_t> samples;
    std::vector<uint8_t> ram;
    std::vector<uint16_t> regs;
    std::vector<int64_t> fields;
};

TwinResult PlayTwin(const std::vector<TwinStep> &steps, const std::vector<uint8_t> &ram, uint32_t seed, bool plain) {
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
    Nubo_SpuWriteRam(0, ram.data(), SPU_RAM_SIZE);
    g_cd = FakeCd{};
    g_cd.deliver = seed % 3 == 0 ? 0 : 300;
    // Every third run's source runs dry part-way, while the ring still holds
    // frames to play.
    g_cd.budget = seed % 3 == 1 ? static_cast<int32_t>(900 + seed * 97) : -1;
    g_cd.left = static_cast<int16_t>(seed * 977);
    g_cd.right = static_cast<int16_t>(-static_cast<int32_t>(seed) * 311);
    SpuMixSetPlain(plain ? 1 : 0);
    TwinResult r;
    for (const TwinStep &s : steps) {
        if (!s.mix) {
            W(s.offset, s.value);
            continue;
        }
        std::vector<int16_t> out(s.offset * 2);
        SpuMix(out.data(), s.offset);
        r.samples.insert(r.samples.end(), out.begin(), out.end());
    }
    SpuMixSetPlain(0);
    const SpuState *st = Nubo_SpuGetState();
    r.ram.assign(st->ram, st->ram + SPU_RAM_SIZE);
    r.regs.assign(Nubo_SpuGetRegisters()->r, Nubo_SpuGetRegisters()->r + SPU_REG_COUNT);
    r.fields = {st->capture_offset, st->reverb_address, st->reverb_index, st->noise_counter, st->noise_level,
                st->main_volume_left, st->main_volume_right, st->cd.read_index, st->cd.count};
    for (int i = 0; i < 64; i++)
        r.fields.insert(r.fields.end(), {st->reverb_in_left[i], st->reverb_in_right[i], st->reverb_out_left[i],
                                         st->reverb_out_right[i]});
    for (const SpuVoice &v : st->voices) {
        r.fields.insert(r.fields.end(), {v.current_address, v.repeat_address, v.adpcm_s1, v.adpcm_s2, v.block_flags,
                                         v.block_position, v.pitch_counter, v.interp_write, v.active,
                                         v.key_on_pending, v.volume_left, v.volume_right, v.block_needed,
                                         v.envelope_level, v.envelope_counter, v.envelope_phase, v.key_off_state,
                                         v.key_on_delay});
        for (int k = 0; k < 4; k++)
            r.fields.push_back(v.interp_history[k]);
    }
    return r;
}

TEST(SpuMixTwins, FastPathsMatchThePlainSteps) {
    for (uint32_t seed = 1; seed <= 24; seed++) {
        std::vector<uint8_t> ram;
        const std::vector<TwinStep> steps = TwinRun(seed, &ram);
        const TwinResult plain = PlayTwin(steps, ram, seed, true);
        const TwinResult fast = PlayTwin(steps, ram, seed, false);
        ASSERT_EQ(plain.samples.size(), fast.samples.size());
        size_t differ = 0;
        while (differ < plain.samples.size() && plain.samples[differ] == fast.samples[differ])
            differ++;
        ASSERT_EQ(differ, plain.samples.size()) << "seed " << seed << ": sample " << differ;
        EXPECT_TRUE(plain.ram == fast.ram) << "seed " << seed;
        EXPECT_EQ(plain.regs, fast.regs) << "seed " << seed;
        EXPECT_EQ(plain.fields, fast.fields) << "seed " << seed;
        // All voices ended before the last chunks.
        for (const SpuVoice &v : Nubo_SpuGetState()->voices)
            EXPECT_FALSE(v.active || v.key_on_pending) << "seed " << seed;
        // The run did play: something other than silence came out.
        size_t loud = 0;
        for (int16_t s : plain.samples)
            loud += s != 0;
        EXPECT_GT(loud, 0u) << "seed " << seed;
    }
}

} // namespace
