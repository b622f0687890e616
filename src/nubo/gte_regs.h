// The GTE register file and the command handlers, shared by the geometry
// library's own sources (the SDK functions work on the registers directly).
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

// One instance for the process, all zero at start. Register numbers of the
// console are in the comments; the packed SXY words keep y in the high half.
struct GteRegisters {
    // data registers
    SVECTOR v[3];         // 0-5: VXY0/VZ0 .. VXY2/VZ2 (pad unused)
    uint32_t rgbc;        // 6: R, G, B, CODE (R lowest)
    uint16_t otz;         // 7
    int16_t ir[4];        // 8-11: IR0..IR3
    uint32_t sxy[4];      // 12-15: SXY0, SXY1, SXY2, SXYP
    uint16_t sz[4];       // 16-19: SZ0..SZ3
    uint32_t rgb[3];      // 20-22: RGB0..RGB2
    uint32_t res1;        // 23
    int32_t mac[4];       // 24-27: MAC0..MAC3
    int32_t lzcs;         // 30
    uint32_t lzcr;        // 31
    // control registers; each matrix travels with the three values after it
    MATRIX rt;            // 0-7: rotation and translation TRX, TRY, TRZ
    MATRIX light;         // 8-15: light matrix and back colour RBK, GBK, BBK
    MATRIX color;         // 16-23: colour matrix and far colour RFC, GFC, BFC
    int32_t ofx, ofy;     // 24, 25: whole pixels
    uint16_t h;           // 26
    int16_t dqa;          // 27
    int32_t dqb;          // 28
    int16_t zsf3, zsf4;   // 29, 30
    uint32_t flag;        // 31
};

extern GteRegisters g_gte;

// FLAG bits.
enum : uint32_t {
    GTE_FLAG_ERROR = 0x80000000u,
    GTE_FLAG_A1_POS = 0x40000000u,
    GTE_FLAG_A2_POS = 0x20000000u,
    GTE_FLAG_A3_POS = 0x10000000u,
    GTE_FLAG_A1_NEG = 0x08000000u,
    GTE_FLAG_A2_NEG = 0x04000000u,
    GTE_FLAG_A3_NEG = 0x02000000u,
    GTE_FLAG_B1 = 0x01000000u,
    GTE_FLAG_B2 = 0x00800000u,
    GTE_FLAG_B3 = 0x00400000u,
    GTE_FLAG_C1 = 0x00200000u,
    GTE_FLAG_C2 = 0x00100000u,
    GTE_FLAG_C3 = 0x00080000u,
    GTE_FLAG_D = 0x00040000u,
    GTE_FLAG_E = 0x00020000u,
    GTE_FLAG_F_POS = 0x00010000u,
    GTE_FLAG_F_NEG = 0x00008000u,
    GTE_FLAG_G1 = 0x00004000u,
    GTE_FLAG_G2 = 0x00002000u,
    GTE_FLAG_H = 0x00001000u,
    // bits that set bit 31 at the end of a command
    GTE_FLAG_SUMMARY_MASK = 0x7f87e000u,
};

// The command word: opcode bits 0-5, lm bit 10, MVMVA's cv 13-14, v 15-16, mx 17-18, sf bit 19.
typedef uint32_t GteCommandWord;
typedef void (*GteHandler)(GteCommandWord command);
extern const GteHandler GteOpcodeTable[64];

extern const uint8_t ReciprocalSeedTable[257];

// The command handlers (slots of GteOpcodeTable).
void GTE_Nop(uint32_t command);
void GTE_RTPS(uint32_t command);
void GTE_RTPT(uint32_t command);
void GTE_RTPSFast(uint32_t command);
void GTE_RTPTFast(uint32_t command);
// The general projection steps, for any sf and lm (GTE_RTPS/GTE_RTPT hand
// sf = 1, lm = 0 to the fast paths instead).
void GTE_RTPSGeneral(uint32_t command);
void GTE_RTPTGeneral(uint32_t command);
void GTE_NCLIP(uint32_t command);
// The lighting family's general steps, for any sf and lm (its handlers hand
// sf = 1, lm = 1 to fast paths instead); other commands go to their handler.
void GTE_LightGeneral(uint32_t command);
void GTE_OP(uint32_t command);
void GTE_DPCS(uint32_t command);
void GTE_INTPL(uint32_t command);
void GTE_MVMVA(uint32_t command);
void GTE_NCDS(uint32_t command);
void GTE_CDP(uint32_t command);
void GTE_NCDT(uint32_t command);
void GTE_DCPL(uint32_t command);
void GTE_NCCS(uint32_t command);
void GTE_CC(uint32_t command);
void GTE_NCS(uint32_t command);
void GTE_NCT(uint32_t command);
void GTE_SQR(uint32_t command);
void GTE_DPCT(uint32_t command);
void GTE_AVSZ3(uint32_t command);
void GTE_AVSZ4(uint32_t command);
void GTE_GPF(uint32_t command);
void GTE_GPL(uint32_t command);
void GTE_NCCT(uint32_t command);

// H / Z with 16 fraction bits by the console's reciprocal method
// (0 < z < 65536 and h < 2 * z), capped at 0x1FFFF.
uint32_t GteDivide(uint32_t h, uint32_t z);

// Arithmetic right shift written without shifting a negative value.
static inline int64_t GteAsr(int64_t v, unsigned s) { return v < 0 ? ~(~v >> s) : v >> s; }
// The low 32 bits of v as a signed value.
static inline int32_t GteLow32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
// Leading-zero count of a 32-bit value, 32 for 0.
static inline uint32_t GteClz32(uint32_t x) { return x ? (uint32_t)__builtin_clz(x) : 32u; }

static inline int32_t GteSx(uint32_t w) { return (int16_t)(uint16_t)(w & 0xFFFFu); }
static inline int32_t GteSy(uint32_t w) { return (int16_t)(uint16_t)(w >> 16); }
static inline uint32_t GtePackXY(int32_t x, int32_t y) {
    return ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFFu);
}

// Constant tables of the geometry library.
struct GteSinCos {
    int16_t sin, cos;
};
extern const GteSinCos SinCosTable[4096]; // 4096 x sin, cos of 2 pi i / 4096, nearest integers
extern const int16_t ArcTanTable[1025];   // angle of ratio i / 1024 in 4096 units a turn
extern const int16_t InvSqrtTable[192];   // floor(4096 sqrt(64 / (64 + i)))

// The SDK's matrix stack: rotation and translation records.
struct GteMatrixStack {
    MATRIX entries[20];
    int32_t depth;
};
extern GteMatrixStack MatrixStack;
