// A 64-bit FNV-1a hash for the tests that pin a seeded workload's whole
// output (VRAM, mixed sound, register files) to one recorded value.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kvtest {

constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

inline uint64_t HashBytes(const void *data, size_t size, uint64_t h = kHashStart) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; i++) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

inline uint64_t HashWord(uint32_t word, uint64_t h) {
    return HashBytes(&word, sizeof word, h);
}

} // namespace kvtest
