// The SDK's low-level sound library over the emulated sound processor, on
// the audio clock (NUBO_AUDIO_CLOCK=video) so that transfer timing is exact.
// libspu_instant_test runs the same file with NUBO_SPU_TIMING=instant.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libspu.h"

namespace {

bool Instant() {
    const char *t = getenv("NUBO_SPU_TIMING");
    return t && strcmp(t, "instant") == 0;
}

uint16_t Reg(uint32_t off) {
    return Nubo_SpuRead(off);
}

int g_callbacks;
uint64_t g_callback_time;
void TransferDone(void) {
    g_callbacks++;
    g_callback_time = Nubo_KernelNowUs();
}

class LibSpu : public ::testing::Test {
protected:
    SpuMallocEntry table[8];
    void SetUp() override {
        ASSERT_EQ(Nubo_IsVideoClock(), 1);
        ASSERT_EQ(Nubo_AudioInit(), 0);
        SpuInit();
        SpuInitMalloc(8, table);
        g_callbacks = 0;
    }
};

TEST_F(LibSpu, InitSetsTheStartValues) {
    EXPECT_EQ(Reg(SPU_CONTROL), 0xC000);
    EXPECT_EQ(Reg(SPU_MAIN_VOL_L), 0);
    EXPECT_EQ(Reg(SPU_TRANSFER_CONTROL), 4);
    EXPECT_EQ(Reg(SPU_REVERB_BASE), 0xFFFE);
    EXPECT_EQ(Reg(SPU_REVERB_ON_LO), 0);
    for (int v : {0, 13, 23}) {
        EXPECT_EQ(Reg(v * 16 + SPU_VOICE_PITCH), 0x3FFF);
        EXPECT_EQ(Reg(v * 16 + SPU_VOICE_START), 0x200);
        EXPECT_EQ(Reg(v * 16 + SPU_VOICE_ADSR1), 0);
    }
    // The looping block written through the data port.
    uint8_t block[16];
    Nubo_SpuReadRam(0x1000, block, 16);
    for (uint8_t b : block)
        EXPECT_EQ(b, 0x07);
    EXPECT_EQ(Reg(SPU_TRANSFER_ADDR), (0x1000 + 16) / 8);
    EXPECT_EQ(SpuIsTransferCompleted(0), 1);
    // The allocator's start state: one tail block from 0x1010.
    EXPECT_EQ(table[0].address, SPU_MALLOC_TAIL | 0x1010);
    EXPECT_EQ(table[0].size, 0x80000u - 0x1010);
    EXPECT_EQ(table[1].address, SPU_MALLOC_UNUSED);
}

TEST_F(LibSpu, TransferStartAddress) {
    struct Case {
        uint32_t in, out;
    };
    for (const Case &c : {Case{0x1011, 0x1018}, Case{0x1000, 0}, Case{0x100F, 0}, Case{0x1010, 0x1010},
                          Case{0x7FFF8, 0x7FFF8}, Case{0x7FFF9, 0}, Case{0xFFFFFFFF, 0}}) {
        EXPECT_EQ(SpuSetTransferStartAddr(c.in), c.out) << std::hex << c.in;
    }
    // 0x1011 keeps 0x203: a transfer lands at byte 0x1018.
    SpuSetTransferStartAddr(0x1011);
    SpuSetTransferMode(SPU_TRANSFER_BY_DMA);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(SpuWrite(data, 4), 4u);
    EXPECT_EQ(Reg(SPU_TRANSFER_ADDR), 0x203);
    uint8_t back[4];
    Nubo_SpuReadRam(0x1018, back, 4);
    EXPECT_EQ(memcmp(back, data, 4), 0);
    SpuIsTransferCompleted(1);
}

TEST_F(LibSpu, TransfersCompleteAfterEightCyclesAByte) {
    std::vector<uint8_t> data(4096, 0x5A);
    SpuSetTransferStartAddr(0x2000);
    SpuSetTransferCallback(TransferDone);
    uint64_t t0 = Nubo_KernelNowUs();
    EXPECT_EQ(SpuWrite(data.data(), 4096), 4096u);
    if (Instant()) {
        EXPECT_EQ(g_callbacks, 1);
        EXPECT_EQ(g_callback_time, t0);
    } else {
        EXPECT_EQ(g_callbacks, 0);
        // 4,096 x 8 cycles = 967 microseconds (rounded): the callback runs at
        // the first sample at or past it.
        while (g_callbacks == 0 && Nubo_KernelNowUs() < t0 + 2000)
            Nubo_AudioClockAdvance(10);
        EXPECT_EQ(g_callbacks, 1);
        EXPECT_GE(g_callback_time, t0 + 967);
        EXPECT_LT(g_callback_time, t0 + 967 + 23);
    }
    SpuSetTransferCallback(nullptr);

    // Without a callback: the done flag falls, and waiting spends emulated time.
    t0 = Nubo_KernelNowUs();
    SpuWrite(data.data(), 4096);
    if (!Instant()) {
        EXPECT_EQ(SpuIsTransferCompleted(0), 0);
        EXPECT_EQ(SpuIsTransferDone(), 0);
        EXPECT_EQ(SpuIsTransferCompleted(1), 1);
        EXPECT_GE(Nubo_KernelNowUs(), t0 + 967);
        EXPECT_LT(Nubo_KernelNowUs(), t0 + 967 + 100);
    }
    EXPECT_EQ(SpuIsTransferCompleted(0), 1);
    EXPECT_EQ(SpuIsTransferDone(), 1);

    // A second transfer while one is pending delivers the first at once.
    SpuSetTransferCallback(TransferDone);
    g_callbacks = 0;
    SpuWrite(data.data(), 1024);
    SpuWrite(data.data(), 1024);
    EXPECT_EQ(g_callbacks, Instant() ? 2 : 1);
    // With a callback the done flag stays up: the callback is the signal.
    EXPECT_EQ(SpuIsTransferCompleted(0), 1);
    Nubo_AudioClockAdvance(300);
    EXPECT_EQ(g_callbacks, 2);
    SpuSetTransferCallback(nullptr);
}

TEST_F(LibSpu, WaitingUnderTheKernelLockStillCompletes) {
    // The sound library waits with the kernel lock held, where no timer can run.
    std::vector<uint8_t> data(2048, 1);
    SpuSetTransferStartAddr(0x3000);
    Nubo_KernelLock();
    uint64_t t0 = Nubo_KernelNowUs();
    SpuWrite(data.data(), 2048);
    EXPECT_EQ(SpuIsTransferCompleted(1), 1);
    Nubo_KernelUnlock();
    EXPECT_GE(Nubo_KernelNowUs(), Instant() ? t0 : t0 + 484);
}

TEST_F(LibSpu, WriteLengthLimitAndDataPortMode) {
    std::vector<uint8_t> big(0x7F000, 0x11);
    SpuSetTransferStartAddr(0x1010);
    EXPECT_EQ(SpuWrite(big.data(), 0x7EFF1), 0x7EFF0u);
    SpuIsTransferCompleted(1);
    // Data-port mode: at once, no completion to wait for; odd lengths end
    // with a padded word.
    EXPECT_EQ(SpuSetTransferMode(SPU_TRANSFER_BY_IO), 1);
    std::vector<uint8_t> odd(131);
    for (size_t i = 0; i < odd.size(); i++)
        odd[i] = static_cast<uint8_t>(i + 1);
    SpuSetTransferStartAddr(0x4000);
    EXPECT_EQ(SpuWrite(odd.data(), 131), 131u);
    EXPECT_EQ(SpuIsTransferCompleted(0), 1);
    std::vector<uint8_t> back(132);
    Nubo_SpuReadRam(0x4000, back.data(), 132);
    EXPECT_EQ(memcmp(back.data(), odd.data(), 131), 0);
    EXPECT_EQ(back[131], 0);
    EXPECT_EQ(Reg(SPU_CONTROL) & 0x30, 0);
    EXPECT_EQ(SpuSetTransferMode(SPU_TRANSFER_BY_DMA), 0);
}

TEST_F(LibSpu, AllocatorSplitsMergesAndRefuses) {
    EXPECT_EQ(SpuMalloc(0x1000), 0x1010);
    EXPECT_EQ(SpuMalloc(0x1000), 0x2010);
    SpuFree(0x1010);
    EXPECT_EQ(SpuMalloc(0x800), 0x1010);
    // The rest of the freed block stays free, ahead of the second block.
    EXPECT_EQ(table[1].address, SPU_MALLOC_FREE | 0x1810);
    EXPECT_EQ(table[1].size, 0x800u);
    EXPECT_EQ(SpuMalloc(0x7F9), 0x1810); // rounds up to 0x800: fits exactly
    EXPECT_EQ(SpuMalloc(9), 0x3010);     // 16 bytes from the tail
    EXPECT_EQ(SpuMalloc(0x80000), -1);
    SpuFree(0x1234); // not handed out: ignored
    // Free everything: adjacent free blocks merge back into one tail.
    for (uint32_t a : {0x2010u, 0x1010u, 0x3010u, 0x1810u})
        SpuFree(a);
    EXPECT_EQ(table[0].address, SPU_MALLOC_TAIL | 0x1010);
    EXPECT_EQ(table[0].size, 0x80000u - 0x1010);
    EXPECT_EQ(table[1].address, SPU_MALLOC_UNUSED);

    // A full table refuses.
    SpuMallocEntry small[3];
    SpuInitMalloc(3, small);
    EXPECT_EQ(SpuMalloc(16), 0x1010);
    EXPECT_EQ(SpuMalloc(16), 0x1020);
    EXPECT_EQ(SpuMalloc(16), -1);
    SpuFree(0x1010);
    EXPECT_EQ(SpuMalloc(16), 0x1010); // a free block needs no new entry
    // All of sound RAM, then nothing more; the empty tail survives.
    SpuInitMalloc(8, table);
    EXPECT_EQ(SpuMalloc(0x80000 - 0x1010), 0x1010);
    EXPECT_EQ(SpuMalloc(8), -1);
    SpuFree(0x1010);
    EXPECT_EQ(SpuMalloc(8), 0x1010);
}

TEST_F(LibSpu, ReverbPresetsDepthDelayAndFeedback) {
    SpuReverbAttr a{};
    a.mask = SPU_REVERB_PRESET;
    a.preset = 2;
    EXPECT_EQ(SpuSetReverb(1), 1);
    EXPECT_EQ(Reg(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, SPU_CTRL_REVERB_WRITE);
    SpuSetReverbDepth(0x2000, 0x2000);
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    const uint16_t preset2[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00,
                                  0x5280, 0x4EC0, 0x03E4, 0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266,
                                  0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135, 0x01D2, 0x00B7,
                                  0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000};
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(Reg(0x1C0 + 2 * i), preset2[i]) << i;
    EXPECT_EQ(Reg(SPU_REVERB_BASE), 0xFC18);
    // Still on, with the depth forgotten until it is set again.
    EXPECT_EQ(Reg(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, SPU_CTRL_REVERB_WRITE);
    EXPECT_EQ(Reg(SPU_REVERB_OUT_VOL_L), 0);
    EXPECT_EQ(Reg(SPU_REVERB_OUT_VOL_R), 0);
    a.mask = SPU_REVERB_DEPTH_LEFT | SPU_REVERB_DEPTH_RIGHT;
    a.depth_left = 0x3000;
    a.depth_right = -0x1000;
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    EXPECT_EQ(Reg(SPU_REVERB_OUT_VOL_L), 0x3000);
    EXPECT_EQ(Reg(SPU_REVERB_OUT_VOL_R), 0xF000);

    // Delay and feedback only touch presets 7 and 8.
    a.mask = SPU_REVERB_DELAY | SPU_REVERB_FEEDBACK;
    a.delay = 64;
    a.feedback = 64;
    uint16_t before[32];
    for (int i = 0; i < 32; i++)
        before[i] = Reg(0x1C0 + 2 * i);
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(Reg(0x1C0 + 2 * i), before[i]) << i;

    a.mask = SPU_REVERB_PRESET;
    a.preset = 7;
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    EXPECT_EQ(Reg(SPU_REV_WALL), 0x8100);
    a.mask = SPU_REVERB_DELAY | SPU_REVERB_FEEDBACK;
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    // a = 64 x 4096 / 127 = 2064, b = 64 x 8192 / 127 = 4128; preset 7's
    // 0x1C0 = 1, 0x1C2 = 1, 0x1DA = 5, 0x1E2 = 5, 0x1F8 = 4, 0x1FA = 2.
    EXPECT_EQ(Reg(SPU_REV_SAME_WRITE_L), 4128 - 1);
    EXPECT_EQ(Reg(SPU_REV_SAME_WRITE_R), 2064 - 1);
    EXPECT_EQ(Reg(SPU_REV_COMB1_L), 5 + 2064);
    EXPECT_EQ(Reg(SPU_REV_SAME_READ_L), 5 + 2064);
    EXPECT_EQ(Reg(SPU_REV_APF1_L), 4 + 2064);
    EXPECT_EQ(Reg(SPU_REV_APF1_R), 2 + 2064);
    EXPECT_EQ(Reg(SPU_REV_WALL), 64 * 0x8100 / 127);
    EXPECT_EQ(Reg(SPU_REV_COMB1_R), 0x0005); // untouched

    a.mask = SPU_REVERB_PRESET;
    a.preset = 10;
    EXPECT_EQ(SpuSetReverbModeParam(&a), -1);
    EXPECT_EQ(SpuClearReverbWorkArea(10), -1);
    EXPECT_EQ(SpuSetReverb(0), 0);
    EXPECT_EQ(Reg(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE, 0);
}

TEST_F(LibSpu, ReverbWorkAreaAgainstAllocations) {
    // A block reaching into preset 2's work area (from 0x7E0C0) blocks it.
    ASSERT_EQ(SpuMalloc(0x7E0C0 - 0x1010 + 16), 0x1010);
    SpuReverbAttr a{};
    a.mask = SPU_REVERB_PRESET;
    a.preset = 2;
    EXPECT_EQ(SpuSetReverbModeParam(&a), -1);
    EXPECT_EQ(SpuClearReverbWorkArea(2), -1);
    EXPECT_EQ(SpuReverbAreaOverlaps(2), 1);
    // The current area (preset 0: the last 16 bytes) is free: reverb may go on.
    EXPECT_EQ(SpuSetReverb(1), 1);
    SpuFree(0x1010);
    EXPECT_EQ(SpuReverbAreaOverlaps(2), 0);

    // Clearing the area with the preset: from its start to the end of sound
    // RAM. (Reverb writes off, so that the mixing while the clear spends
    // time leaves the area alone.)
    EXPECT_EQ(SpuSetReverb(0), 0);
    std::vector<uint8_t> junk(0x80000 - 0x7E000, 0xAA);
    Nubo_SpuWriteRam(0x7E000, junk.data(), static_cast<uint32_t>(junk.size()));
    uint64_t t0 = Nubo_KernelNowUs();
    a.preset = 2 | SPU_REVERB_CLEAR_AREA;
    EXPECT_EQ(SpuSetReverbModeParam(&a), 0);
    std::vector<uint8_t> back(junk.size());
    Nubo_SpuReadRam(0x7E000, back.data(), static_cast<uint32_t>(back.size()));
    for (size_t i = 0; i < back.size(); i++)
        ASSERT_EQ(back[i], i < 0xC0 ? 0xAA : 0) << i;
    // 8,000 bytes in chunks: 7 x 11,262 cycles + 832 x 8 + 3,070 = 88,560 cycles, 2,615 us.
    // The audio clock moves in whole samples, so it shows those 2,615 us
    // short by less than one sample (22.7 us). (Charging the last chunk as a
    // whole one would give 8 x 11,262 cycles, 2,660 us: at least 2,637 shown.)
    uint64_t spent = Nubo_KernelNowUs() - t0;
    EXPECT_LE(spent, 2615u);
    EXPECT_GT(spent, 2615u - 23u);
    // Preset 0 clears only the last 128 bytes.
    Nubo_SpuWriteRam(0x7E000, junk.data(), static_cast<uint32_t>(junk.size()));
    EXPECT_EQ(SpuClearReverbWorkArea(0), 0);
    Nubo_SpuReadRam(0x7E000, back.data(), static_cast<uint32_t>(back.size()));
    for (size_t i = 0; i < back.size(); i++)
        ASSERT_EQ(back[i], i < back.size() - 128 ? 0xAA : 0) << i;
}

TEST_F(LibSpu, CommonAttributes) {
    struct Case {
        uint32_t mask;
        int16_t value, mode;
        uint16_t expect_left;
    };
    const Case cases[] = {
        {SPU_COMMON_MAIN_LEFT, 0x3FFF, 0, 0x3FFF},
        {SPU_COMMON_MAIN_LEFT, -1, 3, 0x7FFF}, // no mode bit: value & 0x7FFF
        {SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_MODE_LEFT, 200, 3, 0xA000 | 127},
        {SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_MODE_LEFT, -5, 1, 0x8000},
        {SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_MODE_LEFT, 0x1234, 0, 0x1234},
        {SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_MODE_LEFT, 0x1234, 8, 0x1234},
        {SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_MODE_LEFT, 64, 7, 0xE000 | 64},
    };
    for (const Case &c : cases) {
        SpuCommonAttr a{};
        a.mask = c.mask;
        a.main_left = c.value;
        a.main_mode_left = c.mode;
        SpuSetCommonAttr(&a);
        EXPECT_EQ(Reg(SPU_MAIN_VOL_L), c.expect_left) << std::hex << c.mask << " " << c.value << " " << c.mode;
    }
    SpuCommonAttr a{};
    a.mask = SPU_COMMON_CD_LEFT | SPU_COMMON_CD_RIGHT | SPU_COMMON_CD_MIX | SPU_COMMON_CD_REVERB;
    a.cd_left = 0x3FFF;
    a.cd_right = -2;
    a.cd_mix = 1;
    a.cd_reverb = 1;
    SpuSetCommonAttr(&a);
    EXPECT_EQ(Reg(SPU_CD_VOL_L), 0x3FFF);
    EXPECT_EQ(Reg(SPU_CD_VOL_R), 0xFFFE);
    EXPECT_EQ(Reg(SPU_CONTROL), 0xC005);
    a.mask = SPU_COMMON_EXT_MIX | SPU_COMMON_EXT_REVERB | SPU_COMMON_CD_REVERB;
    a.ext_mix = 1;
    a.ext_reverb = 1;
    a.cd_reverb = 0;
    SpuSetCommonAttr(&a);
    EXPECT_EQ(Reg(SPU_CONTROL), 0xC00B);
    // Mask 0 applies everything, the main volumes with their modes.
    SpuCommonAttr all{};
    all.main_left = 100;
    all.main_mode_left = 2;
    all.main_right = 0x2000;
    all.ext_left = 7;
    SpuSetCommonAttr(&all);
    EXPECT_EQ(Reg(SPU_MAIN_VOL_L), 0x9000 | 100);
    EXPECT_EQ(Reg(SPU_MAIN_VOL_R), 0x2000);
    EXPECT_EQ(Reg(SPU_EXT_VOL_L), 7);
    EXPECT_EQ(Reg(SPU_CONTROL), 0xC000);
}

TEST_F(LibSpu, KeysVoiceBitsAndEnvelopes) {
    SpuSetKey(1, 0x01123456);
    EXPECT_EQ(Reg(SPU_KEY_ON_LO), 0x3456);
    EXPECT_EQ(Reg(SPU_KEY_ON_HI), 0x12);
    SpuSetKey(0, 0x00800001);
    EXPECT_EQ(Reg(SPU_KEY_OFF_LO), 0x0001);
    EXPECT_EQ(Reg(SPU_KEY_OFF_HI), 0x80);
    Nubo_SpuWrite(SPU_KEY_ON_LO, 0);
    SpuSetKey(2, 0xFFFF);
    EXPECT_EQ(Reg(SPU_KEY_ON_LO), 0);

    struct Case {
        int32_t op;
        uint32_t bits, result;
    };
    const Case cases[] = {{SPU_BIT_ASSIGN, 0x00F00F, 0x00F00F}, {SPU_BIT_SET, 0x810000, 0x81F00F},
                          {SPU_BIT_CLEAR, 0x01000F, 0x80F000}, {5, 0xFFFFFF, 0x80F000},
                          {SPU_BIT_ASSIGN, 0xFF000001, 0x000001}};
    for (const Case &c : cases) {
        EXPECT_EQ(SpuSetNoiseVoice(c.op, c.bits), c.result) << c.op;
        EXPECT_EQ(Reg(SPU_NOISE_LO) | (Reg(SPU_NOISE_HI) << 16), c.result);
        EXPECT_EQ(SpuSetReverbVoice(c.op, c.bits), c.result) << c.op;
        EXPECT_EQ(Reg(SPU_REVERB_ON_LO) | (Reg(SPU_REVERB_ON_HI) << 16), c.result);
    }

    Nubo_SpuWrite(5 * 16 + SPU_VOICE_ENVX, 0x1234);
    int16_t level = -1;
    SpuGetVoiceEnvelope(5, &level);
    EXPECT_EQ(level, 0x1234);
    SpuGetVoiceEnvelope(24, &level);
    EXPECT_EQ(level, 0);
    SpuGetVoiceEnvelope(3, nullptr);
}

} // namespace
