// Sound banks for tests: a typed description of a VAB bank (programs with
// their tones, waveforms made of ADPCM blocks) written out as the header
// file and the body file that the sound library opens and sends.
#pragma once

#include <stdint.h>

#include <vector>

#include "sdk/libsnd.h"
#include "spu_blocks.h"

namespace kvvab {

struct Tone {
    uint8_t priority = 0;
    uint8_t mode = 0; // bit 2: reverb
    uint8_t volume = 127;
    uint8_t pan = 64;
    uint8_t centre = 60;
    uint8_t fine = 0;
    uint8_t low = 0, high = 127; // key range
    uint8_t bend_down = 2, bend_up = 2;
    uint16_t adsr1 = 0x000F; // fastest linear attack, sustain level 15
    uint16_t adsr2 = 0x0000; // sustain rising at once, fastest linear release
    uint16_t waveform = 1;   // 1-based; 255 noise; 0 none
};

struct Program {
    uint8_t volume = 127;
    uint8_t pan = 64;
    std::vector<Tone> tones; // none: an empty program
    int tone_count = -1;     // the entry's count; -1: the number of tones
};

struct Bank {
    char magic0 = 'p';
    uint32_t version = 5; // up to 4: sizes in 4-byte units, else 8-byte
    uint8_t master = 127;
    std::vector<Program> programs; // index = program number
    std::vector<std::vector<kvspu::Block>> waveforms; // waveform n = waveforms[n - 1]
    // Instead of the waveforms: size-table entries 1..V in the version's
    // units, whose data in the body is zeros.
    std::vector<uint16_t> sizes;
    uint16_t pre_size = 0;   // size-table entry 0 in the version's units
    int program_count = -1;  // the header's P; -1: the non-empty programs
    int waveform_count = -1; // the header's V; -1: the number of waveforms
};

// E: 128 program entries for 'p' and a version above 4, else 64.
int Entries(const Bank &b);
// Bytes per size unit: 4 up to version 4, else 8.
uint32_t Unit(const Bank &b);
int ProgramCount(const Bank &b);
std::vector<uint8_t> Header(const Bank &b);
// Entry 0's block (zeros), then every waveform's blocks.
std::vector<uint8_t> Body(const Bank &b);

// One waveform of n blocks of a constant nibble; the last block ends it
// with the repeat flag and the first is its loop start, so it loops.
std::vector<kvspu::Block> LoopingWave(int blocks, int8_t nibble);

// Opens a bank's header at an address and sends its body, waiting for the
// transfer; `header` keeps the header, which the library reads while the
// bank is open. The slot or -1.
inline int16_t LoadBank(const Bank &b, std::vector<uint8_t> &header, int16_t slot = -1, uint32_t address = 0x2000) {
    header = Header(b);
    const std::vector<uint8_t> body = Body(b);
    const int16_t s = SsVabOpenHeadSized(header.data(), static_cast<uint32_t>(header.size()), slot, address);
    if (s < 0 || SsVabTransBodySized(body.data(), static_cast<uint32_t>(body.size()), s) != s)
        return -1;
    SsVabTransCompleted(1);
    return s;
}

} // namespace kvvab
