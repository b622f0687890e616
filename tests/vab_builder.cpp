// Sound banks for tests (see vab_builder.h).
#include "vab_builder.h"

#include <string.h>

namespace kvvab {

namespace {

// Turns a Bank description into the two byte images of a sound bank, with multi-byte fields low
// byte first. Header lays out 32 fixed bytes, 16-byte program entries, one 512-byte tone block per
// counted program, then a 512-byte size table. Body writes the sample data in the order of that
// table. Both take their scale from the version, so table sizes and body lengths agree while each
// size fits 16 bits.
void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// Size-table entries 1..V.
std::vector<uint16_t> SizeTable(const Bank &b) {
    // Explicit sizes win over the waveforms here and in Body alike, which keeps the two images in
    // step.
    if (!b.sizes.empty())
        return b.sizes;
    std::vector<uint16_t> sizes;
    // Three 16-byte blocks are 48 bytes: 6 units at version 5, 12 at version 4.
    for (const std::vector<kvspu::Block> &wave : b.waveforms)
        sizes.push_back(static_cast<uint16_t>(wave.size() * 16 / (b.version > 4 ? 8 : 4)));
    return sizes;
}

int ToneCount(const Program &p) {
    return p.tone_count >= 0 ? p.tone_count : static_cast<int>(p.tones.size());
}

} // namespace

int Entries(const Bank &b) {
    return b.magic0 == 'p' && b.version > 4 ? 128 : 64;
}

uint32_t Unit(const Bank &b) {
    return b.version > 4 ? 8 : 4;
}

int ProgramCount(const Bank &b) {
    if (b.program_count >= 0)
        return b.program_count;
    int n = 0;
    // Counts by the declared tone count, so a program with tone_count 0 takes no block even if it
    // lists tones.
    for (const Program &p : b.programs)
        n += ToneCount(p) != 0;
    return n;
}

std::vector<uint8_t> Header(const Bank &b) {
    const int entries = Entries(b);
    const int programs = ProgramCount(b);
    const size_t tones_at = 32 + 16 * static_cast<size_t>(entries);
    const size_t sizes_at = tones_at + 512 * static_cast<size_t>(programs);
    // Zero-filled, so unset fields read 0. With 128 entries and 2 programs, tones start at 2080,
    // sizes at 3104, and the header is 3616 bytes.
    std::vector<uint8_t> h(sizes_at + 512, 0);
    h[0] = static_cast<uint8_t>(b.magic0);
    h[1] = 'B';
    h[2] = 'A';
    h[3] = 'V';
    Put32(h, 4, b.version);
    Put16(h, 18, static_cast<uint32_t>(programs));
    const std::vector<uint16_t> sizes = SizeTable(b);
    const int waveforms = b.waveform_count >= 0 ? b.waveform_count : static_cast<int>(sizes.size());
    Put16(h, 22, static_cast<uint32_t>(waveforms));
    h[24] = b.master;
    int block = 0;
    for (size_t p = 0; p < b.programs.size() && p < static_cast<size_t>(entries); p++) {
        const Program &prog = b.programs[p];
        uint8_t *e = &h[32 + 16 * p];
        e[0] = static_cast<uint8_t>(ToneCount(prog));
        e[1] = prog.volume;
        e[4] = prog.pan;
        if (ToneCount(prog) == 0)
            continue;
        // The block test keeps tones out of the size table when program_count is set below the
        // number of non-empty programs.
        for (size_t t = 0; t < prog.tones.size() && t < 16 && block < programs; t++) {
            const Tone &tone = prog.tones[t];
            const size_t at = tones_at + 512 * static_cast<size_t>(block) + 32 * t;
            h[at + 0] = tone.priority;
            h[at + 1] = tone.mode;
            h[at + 2] = tone.volume;
            h[at + 3] = tone.pan;
            h[at + 4] = tone.centre;
            h[at + 5] = tone.fine;
            h[at + 6] = tone.low;
            h[at + 7] = tone.high;
            h[at + 12] = tone.bend_down;
            h[at + 13] = tone.bend_up;
            Put16(h, at + 16, tone.adsr1);
            Put16(h, at + 18, tone.adsr2);
            Put16(h, at + 20, static_cast<uint32_t>(p));
            Put16(h, at + 22, tone.waveform);
        }
        // Advances only for non-empty programs, so blocks are packed while entries keep their
        // program numbers.
        block++;
    }
    Put16(h, sizes_at, b.pre_size);
    // Entry 0 is pre_size, leaving room for 255 waveforms.
    for (size_t w = 0; w < sizes.size() && w < 255; w++)
        Put16(h, sizes_at + 2 * (w + 1), sizes[w]);
    return h;
}

std::vector<uint8_t> Body(const Bank &b) {
    std::vector<uint8_t> body(static_cast<size_t>(b.pre_size) * Unit(b), 0);
    if (!b.sizes.empty()) {
        for (uint16_t size : b.sizes)
            body.resize(body.size() + static_cast<size_t>(size) * Unit(b), 0);
        return body;
    }
    for (const std::vector<kvspu::Block> &wave : b.waveforms)
        for (const kvspu::Block &block : wave) {
            uint8_t bytes[16];
            kvspu::EncodeBlock(block, bytes);
            body.insert(body.end(), bytes, bytes + 16);
        }
    return body;
}

std::vector<kvspu::Block> LoopingWave(int blocks, int8_t nibble) {
    // Needs at least one block, since front and back must exist; a single block gets both marks.
    std::vector<kvspu::Block> wave(static_cast<size_t>(blocks), kvspu::ConstBlock(nibble, 0));
    wave.front().flags |= 0x04;
    wave.back().flags |= 0x03;
    return wave;
}

} // namespace kvvab
