// Integer square roots of the geometry library, by table.
#pragma once

#include <stdint.h>

extern const int16_t SquareRootTable[192]; // floor(4096 sqrt((i + 64) / 64))

// The integer square root (low bits below the 8 significant ones ignored).
int32_t SquareRoot0_impl(int32_t a);
// The square root of a value with 12 fraction bits, result with 12 fraction bits.
int32_t SquareRoot12_impl(int32_t a);
