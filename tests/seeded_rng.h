// A small seeded generator (SplitMix64) for the generated workloads of the
// tests and benchmarks: the same numbers on every machine and build.
#pragma once

#include <stdint.h>

namespace kvtest {

struct Rng {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return (uint32_t)(Next() % n); }
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)Below((uint32_t)(hi - lo + 1)); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
};

} // namespace kvtest
