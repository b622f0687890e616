// The variable-length code tables of movie frame bitstreams, as the MPEG-1
// standard (ISO/IEC 11172-2) gives them: the DC size tables for luminance
// and chrominance (B.12, B.13) and the DCT coefficient table for the
// coefficients after the first (B.14, "dct_coeff_next").
//
// Each code is its bits as a number and its length; the sign bit that
// follows a coefficient code is not part of it.
#pragma once

#include <stdint.h>

struct PressDcSizeCode {
    uint16_t bits;
    uint8_t length;
};

/* Indexed by the DC size 0..8. */
extern const PressDcSizeCode kPressDcSizeLuminance[9];
extern const PressDcSizeCode kPressDcSizeChrominance[9];

struct PressAcCode {
    uint16_t bits;
    uint8_t length; /* without the sign bit */
    uint8_t run;
    uint8_t level;  /* magnitude; the sign bit follows the code (1 = negative) */
};

/* The 111 run/level codes of table B.14 (end of block and escape apart). */
constexpr int kPressAcCodeCount = 111;
extern const PressAcCode kPressAcCodes[kPressAcCodeCount];

/* "10" ends a block; "000001" is followed by 16 bits copied as the code. */
constexpr uint16_t kPressEndOfBlockBits = 0x2;
constexpr uint8_t kPressEndOfBlockLength = 2;
constexpr uint16_t kPressEscapeBits = 0x1;
constexpr uint8_t kPressEscapeLength = 6;
