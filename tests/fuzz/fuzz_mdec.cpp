// Movie frames from the fuzzer: the bytes go through the bounded bitstream
// decoder (with any output limit and capacity, resumed until done), then
// its codes go to the motion decoder as a decode command, through the movie
// library or straight, and the output is read in pieces of any size, on the
// audio clock.
//
// Input: u8 flags, u8 output limit (0: none), u16 capacity in 16-bit codes,
// u16 words per read, then the frame (header and bitstream).
//   flags bits 0-1: DecDCTin mode; bit 2: through the library (else a raw
//   command of depth bits 3-4, signed bit 5); bit 6: a table command made of
//   the codes first; bit 7: wait for the last output.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_util.h"
#include "nubo/kernel.h"
#include "nubo/mdec.h"
#include "sdk/libpress.h"

namespace {

constexpr int kMaxReads = 4096;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    setenv("NUBO_AUDIO_CLOCK", "video", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvfuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t limit = in.u8();
    const size_t capacity = in.u16();
    const size_t per_read = 1 + in.u16() % 4096;
    const std::vector<uint8_t> frame = in.rest();

    MdecReset(0);
    DecDCTvlcSetLimit(limit ? limit : 0xFFFFFF);
    // One word more than the capacity needs, so that a write past it shows.
    std::vector<uint32_t> codes(capacity / 2 + 2, 0xA5A5A5A5u);
    const uint32_t guard = codes.back();
    const uint8_t none = 0; // a null bitstream would mean "resume"
    int32_t r = DecDCTvlcBounded(frame.empty() ? &none : frame.data(), frame.size(), codes.data(), capacity);
    for (size_t calls = 0; r == 1; ++calls) {
        if (calls > capacity) abort(); // every call writes at least one code
        r = DecDCTvlcBounded(nullptr, 0, nullptr, 0);
    }
    DecDCTvlcSetLimit(0xFFFFFF);
    if (codes.back() != guard) abort();
    if (r != 0) return 0;

    const size_t n = frame[0] | frame[1] << 8;
    const size_t written = capacity < 2 + 2 * n ? capacity : 2 + 2 * n;
    const uint32_t words = (uint32_t)((written - 2) / 2);
    if (flags & 0x40) {
        const uint32_t command = (flags & 1) ? 0x60000000u : 0x40000000u | (flags >> 1 & 1u);
        const uint32_t saved = codes[0];
        codes[0] = command;
        MdecWriteCommand(codes.data(), (int32_t)words);
        codes[0] = saved;
    }
    codes[0] = (codes[0] & 0xFFFF0000u) | words;
    const bool library = (flags & 4) != 0;
    if (library) {
        DecDCTin(codes.data(), flags & 3);
    } else {
        codes[0] = 0x20000000u | (uint32_t)(flags >> 3 & 3u) << 27 | (flags & 0x20u ? 1u << 26 : 0u) | words;
        MdecWriteCommand(codes.data(), (int32_t)words);
    }

    std::vector<uint32_t> pixels(per_read + 1, 0x5A5A5A5Au);
    for (int i = 0; i < kMaxReads && MdecError() == 0; ++i) {
        if (library)
            DecDCTout(pixels.data(), (int32_t)per_read);
        else
            MdecReadOutput(pixels.data(), (int32_t)per_read);
        if (pixels.back() != 0x5A5A5A5Au) abort();
    }
    MdecStatus();
    if (flags & 0x80) MdecWaitOutput();
    MdecReset(1);
    return 0;
}
