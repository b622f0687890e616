// Sixty emulated seconds of mixed sound, pinned to the hash the mixer gave
// when it was recorded: 24 voices with every voice feature (every ADPCM
// filter and shift, loops, one-shots, noise, pitch modulation, every envelope
// mode, key-on and key-off at any time, volumes with the sweep bit and
// negative values), voices reading the capture and reverb areas, the reverb
// writing into sound RAM, and CD audio from a stream that starts, stops and
// delivers in pieces. Register writes fall between chunks of every length.
// The hash covers every output frame, the register file after each chunk
// and sound RAM now and then. A second run moves the reverb about.
//
// The test is linked with --wrap=nubo_cd_read_audio: the mixer's CD pull
// reads the stream below.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "nubo/nubo_spu.h"
#include "output_hash.h"
#include "seeded_rng.h"

namespace {

using kvtest::Rng;

// A CD stream as the drive gives it: while playing, the next frames of a
// fixed signal, at most `piece` a call, until `remaining` runs out; then
// nothing until the test starts it again.
struct Stream {
    bool playing = false;
    uint32_t position = 0;
    uint32_t remaining = 0;
    int32_t piece = 4096;
} g_stream;

int16_t StreamSample(uint32_t position, int channel) {
    uint32_t x = (position * 2 + (uint32_t)channel) * 2654435761u;
    return (int16_t)((x >> 16) ^ (position * 97));
}

} // namespace

extern "C" int32_t __wrap_nubo_cd_read_audio(int16_t *frames, int32_t max_frames) {
    if (!g_stream.playing)
        return 0;
    if (g_stream.remaining == 0) {
        g_stream.playing = false;
        return 0;
    }
    int32_t n = max_frames < g_stream.piece ? max_frames : g_stream.piece;
    if ((uint32_t)n > g_stream.remaining)
        n = (int32_t)g_stream.remaining;
    for (int32_t i = 0; i < n; i++) {
        frames[i * 2] = StreamSample(g_stream.position + (uint32_t)i, 0);
        frames[i * 2 + 1] = StreamSample(g_stream.position + (uint32_t)i, 1);
    }
    g_stream.position += (uint32_t)n;
    g_stream.remaining -= (uint32_t)n;
    return n;
}

namespace {

// Sample data: instruments of random ADPCM blocks (every filter 0-7 and
// shift 0-15) with their loop flags, each at a known address.
struct Instrument {
    uint32_t start, repeat;  // byte addresses
};

void Blocks(Rng &r, uint32_t address, int count, const uint8_t *flags_of_last, int loop_start) {
    for (int b = 0; b < count; b++) {
        uint8_t block[16];
        for (int i = 2; i < 16; i++)
            block[i] = (uint8_t)r.Next();
        block[0] = (uint8_t)(r.Below(8) << 4 | r.Below(16));
        block[1] = b == count - 1 ? *flags_of_last : (b == loop_start ? 0x04 : (r.Chance(5) ? 0x02 : 0x00));
        Nubo_SpuWriteRam(address + (uint32_t)b * 16, block, 16);
    }
}

std::vector<Instrument> MakeInstruments(Rng &r) {
    std::vector<Instrument> list;
    uint32_t at = 0x1010;
    const struct {
        int blocks;
        uint8_t last;
        int loop_start;  // -1: none
    } kinds[] = {
        {40, 0x03, 0},    // looping from its first block
        {20, 0x01, -1},   // one-shot
        {30, 0x03, 12},   // looping from a block in the middle
        {1, 0x07, 0},     // one block looping on itself
        {25, 0x03, -1},   // repeat at the register's repeat address
        {12, 0x01, 4},    // one-shot with a loop start (noise voices loop it)
        {300, 0x03, 150}, // long
    };
    for (int copy = 0; copy < 3; copy++)
        for (const auto &k : kinds) {
            Blocks(r, at, k.blocks, &k.last, k.loop_start);
            list.push_back({at, k.loop_start >= 0 ? at + (uint32_t)k.loop_start * 16 : at + 16});
            at += (uint32_t)k.blocks * 16 + 16 * r.Below(4);
        }
    // Voices that read what the mixer writes: the capture areas and the
    // reverb work area at the top of sound RAM.
    list.push_back({0x0000, 0x0400});
    list.push_back({0x0800, 0x0C00});
    list.push_back({0x7E100, 0x7F000});
    return list;
}

// A register write. Where both the register and its value are drawn, the
// value is drawn first, into a named value: the order in which a call's
// arguments are evaluated is the compiler's choice, and the pinned hashes
// depend on the order of the draws.
void W(uint32_t offset, uint16_t value) {
    Nubo_SpuWrite(offset, value);
}

uint16_t Volume(Rng &r) {
    switch (r.Below(6)) {
    case 0: return (uint16_t)(0x8000 | r.Below(0x8000));  // sweep mode: silent
    case 1: return (uint16_t)(0x4000 | r.Below(0x4000));  // doubles to a negative value
    case 2: return 0x3FFF;
    default: return (uint16_t)r.Below(0x3000);
    }
}

void SetUpVoice(Rng &r, int v, const std::vector<Instrument> &instruments) {
    const Instrument &in = instruments[r.Below((uint32_t)instruments.size())];
    W(v * 16 + SPU_VOICE_START, (uint16_t)(in.start / 8));
    W(v * 16 + SPU_VOICE_REPEAT, (uint16_t)(in.repeat / 8));
    uint16_t pitch = r.Chance(10) ? (uint16_t)r.Below(0x10000) : (uint16_t)r.Range(0x100, 0x3000);
    W(v * 16 + SPU_VOICE_PITCH, pitch);
    W(v * 16 + SPU_VOICE_VOL_L, Volume(r));
    W(v * 16 + SPU_VOICE_VOL_R, Volume(r));
    // Any envelope: attack, decay, sustain and release in every mode, and
    // now and then an all-ones rate, which holds its phase's level.
    uint16_t adsr1 = (uint16_t)r.Next(), adsr2 = (uint16_t)r.Next();
    if (r.Chance(15))
        adsr1 |= 0x7F00;
    if (r.Chance(15))
        adsr2 |= 0x1FC0;
    if (r.Chance(15))
        adsr2 |= 0x001F;
    W(v * 16 + SPU_VOICE_ADSR1, adsr1);
    W(v * 16 + SPU_VOICE_ADSR2, adsr2);
}

void SetUpReverb() {
    const uint16_t regs[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
                               0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
                               0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x7000, 0x6000};
    for (int i = 0; i < 32; i++)
        W(0x1C0 + 2 * i, regs[i]);
    W(SPU_REVERB_BASE, 0xFC18);
    W(SPU_REVERB_OUT_VOL_L, 0x5000);
    W(SPU_REVERB_OUT_VOL_R, 0xB000);
}

// The reverb moves: a new work area (low ones cover the capture areas),
// new offsets for some of its taps, or a whole new set of registers.
void ReverbEvent(Rng &r) {
    switch (r.Below(4)) {
    case 0: {
        const uint16_t kBases[] = {0x0000, 0x0040, 0x0180, 0xE000, 0xFC18, 0xFFF0};
        W(SPU_REVERB_BASE, r.Chance(70) ? kBases[r.Below(6)] : (uint16_t)r.Next());
        break;
    }
    case 1:
    case 2:
        for (int n = (int)r.Range(1, 4); n > 0; n--) {
            const uint16_t value = r.Chance(50) ? (uint16_t)r.Below(0x400) : (uint16_t)r.Next();
            W(0x1C4 + 2 * r.Below(26), value);
        }
        break;
    default:
        for (uint32_t offset = 0x1C0; offset < 0x200; offset += 2)
            W(offset, (uint16_t)r.Next());
        break;
    }
}

// Between two chunks: a few register writes and events of any kind.
void Events(Rng &r, const std::vector<Instrument> &instruments) {
    int n = (int)r.Below(4);
    for (int e = 0; e < n; e++) {
        uint32_t mask = (uint32_t)r.Next() & (r.Chance(50) ? 0x00FFFFFFu : (1u << r.Below(24)));
        switch (r.Below(14)) {
        case 0:
        case 1:
        case 2: {  // key-on of new or playing voices
            for (int v = 0; v < 24; v++)
                if (mask & (1u << v))
                    SetUpVoice(r, v, instruments);
            W(SPU_KEY_ON_LO, (uint16_t)mask);
            W(SPU_KEY_ON_HI, (uint16_t)(mask >> 16));
            break;
        }
        case 3:
        case 4:
            W(SPU_KEY_OFF_LO, (uint16_t)mask);
            W(SPU_KEY_OFF_HI, (uint16_t)(mask >> 16));
            break;
        case 5: {  // a playing voice's volume or pitch changes
            int v = (int)r.Below(24);
            const uint16_t value = r.Chance(50) ? Volume(r) : (uint16_t)r.Range(0x200, 0x2800);
            W((uint32_t)v * 16 + (r.Chance(50) ? (uint32_t)SPU_VOICE_PITCH : SPU_VOICE_VOL_L + 2 * r.Below(2)), value);
            break;
        }
        case 6:
            W(SPU_PITCH_MOD_LO, (uint16_t)(r.Next() & 0xFFFE));
            W(SPU_PITCH_MOD_HI, (uint16_t)(r.Next() & 0xFF));
            break;
        case 7:
            W(SPU_NOISE_LO, (uint16_t)(1u << r.Below(16)));
            W(SPU_NOISE_HI, (uint16_t)(r.Chance(50) ? 1u << r.Below(8) : 0));
            break;
        case 8:
            W(SPU_REVERB_ON_LO, (uint16_t)r.Next());
            W(SPU_REVERB_ON_HI, (uint16_t)r.Next());
            break;
        case 9: {  // control: voices, reverb writes, CD audio, noise clock
            uint16_t control = (uint16_t)(0x8000 | (r.Chance(85) ? 0x4000 : 0) | (r.Chance(75) ? 0x0080 : 0) |
                                          (r.Chance(80) ? 0x0001 : 0) | r.Below(64) << 8);
            W(SPU_CONTROL, control);
            break;
        }
        case 10: {
            const uint16_t main_volume = Volume(r);
            W(SPU_MAIN_VOL_L + 2 * r.Below(2), main_volume);
            const uint16_t cd_volume = (uint16_t)r.Next();
            W(SPU_CD_VOL_L + 2 * r.Below(2), cd_volume);
            break;
        }
        case 11: {  // the CD stream starts, stops or changes its pace
            g_stream.playing = r.Chance(70);
            g_stream.remaining = r.Chance(30) ? r.Below(3000) : r.Below(200000);
            g_stream.piece = r.Chance(50) ? 4096 : r.Range(1, 900);
            if (r.Chance(10))
                Nubo_SpuFlushCdAudio();
            break;
        }
        case 12: {  // new sample data over part of an instrument
            const Instrument &in = instruments[r.Below((uint32_t)instruments.size())];
            uint8_t flags = (uint8_t)r.Below(8);
            const int count = (int)r.Range(1, 4);
            Blocks(r, in.start + 16 * r.Below(8), count, &flags, -1);
            break;
        }
        default: {
            const uint16_t volume = (uint16_t)r.Next();
            W(SPU_REVERB_OUT_VOL_L + 2 * r.Below(2), volume);
            break;
        }
        }
    }
}

// Mixes `seconds` emulated seconds of the workload from `seed` (with the
// reverb moving now and then when asked) and returns the hash of every
// output frame, the register file after every chunk and sound RAM every
// five seconds and at the end.
uint64_t MixFor(uint64_t seed, uint64_t seconds, bool moving_reverb, int *chunks, int *loud) {
    Rng r{seed};
    Nubo_SpuInit();
    Nubo_SpuReset(0);
    memset(Nubo_SpuGetRegisters(), 0, sizeof(SpuRegisters));
    std::vector<Instrument> instruments = MakeInstruments(r);
    SetUpReverb();
    W(SPU_MAIN_VOL_L, 0x3FFF);
    W(SPU_MAIN_VOL_R, 0x3FFF);
    W(SPU_CD_VOL_L, 0x4000);
    W(SPU_CD_VOL_R, 0x3000);
    W(SPU_CONTROL, 0xC081);
    W(SPU_REVERB_ON_LO, 0xF0F0);
    for (int v = 0; v < 24; v++)
        SetUpVoice(r, v, instruments);
    W(SPU_KEY_ON_LO, 0xFFFF);
    W(SPU_KEY_ON_HI, 0x00FF);
    g_stream = Stream{};
    g_stream.playing = true;
    g_stream.remaining = 100000;

    const uint32_t kChunks[] = {1, 2, 3, 17, 64, 128, 367, 735, 1024, 2048};
    const uint64_t total = seconds * 44100;
    std::vector<int16_t> out(2048 * 2);
    uint64_t h = kvtest::kHashStart, done = 0, next_ram = 0;
    *chunks = 0;
    *loud = 0;
    while (done < total) {
        uint32_t n = kChunks[r.Below(sizeof kChunks / sizeof kChunks[0])];
        if (n > total - done)
            n = (uint32_t)(total - done);
        SpuMix(out.data(), n);
        h = kvtest::HashBytes(out.data(), n * 4, h);
        for (uint32_t i = 0; i < n * 2; i++)
            *loud += out[i] != 0;
        for (uint32_t offset = 0; offset < 0x200; offset += 2)
            h = kvtest::HashWord(Nubo_SpuRead(offset), h);
        done += n;
        if (done >= next_ram) {
            h = kvtest::HashBytes(Nubo_SpuGetState()->ram, SPU_RAM_SIZE, h);
            next_ram += 5 * 44100;
        }
        Events(r, instruments);
        if (moving_reverb && r.Below(8) == 0)
            ReverbEvent(r);
        (*chunks)++;
    }
    return kvtest::HashBytes(Nubo_SpuGetState()->ram, SPU_RAM_SIZE, h);
}

TEST(SpuLongMix, SixtySecondsKeepTheirSound) {
    int chunks = 0, loud = 0;
    const uint64_t h = MixFor(20240601, 60, false, &chunks, &loud);
    // The workload is what it claims to be: mostly sound, in thousands of chunks.
    EXPECT_GT(loud, 60 * 44100);  // of 2 x total samples
    EXPECT_GT(chunks, 5000);
    EXPECT_EQ(h, 0x716bfb7d6c994653ull) << std::hex << h;
}

// The same workload with the reverb's work area, taps and volumes moving
// between chunks: work areas at the top and bottom of sound RAM (over the
// capture areas) and taps that reach past the area's size.
TEST(SpuLongMix, MovingReverbKeepsItsSound) {
    int chunks = 0, loud = 0;
    const uint64_t h = MixFor(777001, 30, true, &chunks, &loud);
    EXPECT_GT(loud, 30 * 44100);
    EXPECT_GT(chunks, 2500);
    EXPECT_EQ(h, 0xc679a3aeb4dfad96ull) << std::hex << h;
}

} // namespace
