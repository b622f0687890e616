// The GTE register file and the seven instruction entry points.
#include "nubo/gte_regs.h"
#include "nubo/pgxp.h"

// Holds the one register state that the command handlers and SDK functions work on, and translates
// between the console's 32-bit register words and its typed fields. Data registers go through
// ReadDataReg and WriteDataReg, while the matrix part of the control registers is located by
// MatrixElems and MatrixVector. Loads and stores that carry a memory address also keep the precise
// screen slots in step while precise vertices are on. Commands are dispatched through a 64-entry
// table and take their operands from this state, so registers must be written before the command
// that uses them.
GteRegisters g_gte;

namespace {

// Both halves pass through uint16_t first; otherwise a negative lo would sign-extend over hi. With
// lo = -1 and hi = 2 the word is 0x0002FFFF.
inline uint32_t Pair(int16_t lo, int16_t hi) { return ((uint32_t)(uint16_t)hi << 16) | (uint16_t)lo; }
inline uint32_t SignExt16(int16_t v) { return (uint32_t)(int32_t)v; }
inline int16_t Lo16(uint32_t w) { return (int16_t)(uint16_t)(w & 0xFFFFu); }
inline int16_t Hi16(uint32_t w) { return (int16_t)(uint16_t)(w >> 16); }

// Control registers 0-4, 8-12 and 16-20 hold a 3x3 matrix as packed pairs.
inline int16_t *MatrixElems(uint32_t reg)
{
    // There is no range check: a number outside the first two groups falls through to the colour
    // matrix, so callers pass matrix registers only.
    if (reg < 5) return &g_gte.rt.m[0][0];
    if (reg >= 8 && reg < 13) return &g_gte.light.m[0][0];
    return &g_gte.color.m[0][0];
}

inline int32_t *MatrixVector(uint32_t reg)
{
    if (reg < 8) return g_gte.rt.t;
    if (reg < 16) return g_gte.light.t;
    return g_gte.color.t;
}

// The precise slot that travels with SXY register reg (12..15).
PgxpVertex *const kSlotOf[4] = {&PgxpSxySlots[0], &PgxpSxySlots[1], &PgxpSxySlots[2], &PgxpSxySlots[2]};
// reg must be 12 to 15, as it indexes the array directly. SXY2 and SXYP have separate words in sxy
// but share slot 2, so loading either one replaces the precise value of both.
inline PgxpVertex *SlotOf(uint32_t reg) { return kSlotOf[reg - 12]; }

} // namespace

namespace {

inline uint32_t ReadDataReg(uint32_t reg)
{
    switch (reg) {
    case 0: case 2: case 4: {
        const SVECTOR &v = g_gte.v[reg >> 1];
        return Pair(v.vx, v.vy);
    }
    case 1: case 3: case 5: return SignExt16(g_gte.v[reg >> 1].vz);
    case 6: return g_gte.rgbc;
    case 7: return g_gte.otz;
    case 8: case 9: case 10: case 11: return SignExt16(g_gte.ir[reg - 8]);
    case 12: case 13: case 14: case 15: return g_gte.sxy[reg - 12];
    // Depths are unsigned and come back zero-extended, unlike VZ and IR: 0x8000 reads as 32768,
    // not -32768.
    case 16: case 17: case 18: case 19: return g_gte.sz[reg - 16];
    case 20: case 21: case 22: return g_gte.rgb[reg - 20];
    case 23: return g_gte.res1;
    case 24: case 25: case 26: case 27: return (uint32_t)g_gte.mac[reg - 24];
    case 30: return (uint32_t)g_gte.lzcs;
    case 31: return g_gte.lzcr;
    default: return 0; // IRGB, ORGB and numbers above 31
    }
}

inline void WriteDataReg(uint32_t reg, uint32_t value)
{
    // The vertex and screen words first, without the jump table: they are
    // the loads the drawers issue most.
    if (reg < 6) {
        SVECTOR &v = g_gte.v[reg >> 1];
        if (reg & 1) {
            v.vz = Lo16(value);
        } else {
            v.vx = Lo16(value);
            v.vy = Hi16(value);
        }
        return;
    }
    // One unsigned comparison tests both ends of 12..15, because smaller numbers wrap: reg 6 gives
    // 0xFFFFFFFA and fails.
    if (reg - 12u < 4u) {
        g_gte.sxy[reg - 12] = value; // the FIFO does not move
        return;
    }
    switch (reg) {
    case 0: case 2: case 4: {
        SVECTOR &v = g_gte.v[reg >> 1];
        v.vx = Lo16(value);
        v.vy = Hi16(value);
        break;
    }
    case 1: case 3: case 5: g_gte.v[reg >> 1].vz = Lo16(value); break;
    case 6: g_gte.rgbc = value; break;
    case 7: g_gte.otz = (uint16_t)(value & 0xFFFFu); break;
    case 8: case 9: case 10: case 11: g_gte.ir[reg - 8] = Lo16(value); break;
    case 16: case 17: case 18: case 19: g_gte.sz[reg - 16] = (uint16_t)(value & 0xFFFFu); break;
    case 20: case 21: case 22: g_gte.rgb[reg - 20] = value; break;
    case 23: g_gte.res1 = value; break;
    case 24: case 25: case 26: case 27: g_gte.mac[reg - 24] = (int32_t)value; break;
    case 30:
        g_gte.lzcs = (int32_t)value;
        // leading bits equal to the sign bit
        g_gte.lzcr = GteClz32((value & 0x80000000u) ? ~value : value);
        break;
    default: break; // IRGB, ORGB, LZCR and numbers above 31 (0-5 and 12-15 above)
    }
}

// A register load of a screen register while precise vertices are on: the
// slot takes the precise value found under the source address, or is
// cleared.
__attribute__((noinline)) void LoadSlot(uint32_t reg, const uint32_t *src, uint32_t word)
{
    PgxpVertex *slot = SlotOf(reg);
    float x, y, depth;
    int32_t found = PgxpLookupAddr(const_cast<uint32_t *>(src), word, &x, &y, &depth);
    if (found) {
        slot->sxy = word;
        slot->frame = (int32_t)PgxpFrame;
        // A lookup result of 2 is a hit that also marks the vertex; other nonzero results are
        // plain hits.
        slot->marked = found == 2 ? 1 : 0;
        slot->x = x;
        slot->y = y;
        slot->depth = depth;
    } else {
        *slot = PgxpVertex{};
    }
}

} // namespace

extern "C" uint32_t Nubo_GteReadData(uint32_t reg) { return ReadDataReg(reg); }

// No source address is known here, so the precise slots stay as they are; Nubo_GteLoadData is the
// path that updates them.
extern "C" void Nubo_GteWriteData(uint32_t reg, uint32_t value) { WriteDataReg(reg, value); }

extern "C" uint32_t Nubo_GteReadControl(uint32_t reg)
{
    switch (reg) {
    case 0: case 1: case 2: case 3:
    case 8: case 9: case 10: case 11:
    case 16: case 17: case 18: case 19: {
        // reg & 7 is the register's place within its group, and each holds two consecutive
        // elements in row order. Register 9 gives 1, so elements 2 and 3: the end of row 0 and the
        // start of row 1.
        const int16_t *e = MatrixElems(reg) + (reg & 7) * 2;
        return Pair(e[0], e[1]);
    }
    // The ninth element has no partner, so its register is sign-extended instead of packed.
    case 4: case 12: case 20: return SignExt16(MatrixElems(reg)[8]);
    case 5: case 6: case 7:
    case 13: case 14: case 15:
    // The mask folds the three groups onto 0..2: register 14 gives 9 & 7 = 1, the second
    // component.
    case 21: case 22: case 23: return (uint32_t)MatrixVector(reg)[(reg - 5) & 7];
    // Only whole pixels are kept, so the low half reads as zero: writing 0x00A08000 stores 160 and
    // reads back 0x00A00000.
    case 24: return (uint32_t)g_gte.ofx << 16;
    case 25: return (uint32_t)g_gte.ofy << 16;
    case 26: return g_gte.h;
    case 27: return SignExt16(g_gte.dqa);
    case 28: return (uint32_t)g_gte.dqb;
    case 29: return SignExt16(g_gte.zsf3);
    case 30: return SignExt16(g_gte.zsf4);
    case 31: return g_gte.flag;
    default: return 0;
    }
}

extern "C" void Nubo_GteWriteControl(uint32_t reg, uint32_t value)
{
    switch (reg) {
    case 0: case 1: case 2: case 3:
    case 8: case 9: case 10: case 11:
    case 16: case 17: case 18: case 19: {
        int16_t *e = MatrixElems(reg) + (reg & 7) * 2;
        e[0] = Lo16(value);
        e[1] = Hi16(value);
        break;
    }
    case 4: case 12: case 20: MatrixElems(reg)[8] = Lo16(value); break;
    case 5: case 6: case 7:
    case 13: case 14: case 15:
    case 21: case 22: case 23: MatrixVector(reg)[(reg - 5) & 7] = (int32_t)value; break;
    case 24: g_gte.ofx = Hi16(value); break; // whole pixels: the fraction is dropped
    case 25: g_gte.ofy = Hi16(value); break;
    case 26: g_gte.h = (uint16_t)(value & 0xFFFFu); break;
    case 27: g_gte.dqa = Lo16(value); break;
    case 28: g_gte.dqb = (int32_t)value; break;
    case 29: g_gte.zsf3 = Lo16(value); break;
    case 30: g_gte.zsf4 = Lo16(value); break;
    case 31: g_gte.flag = value; break; // stored as given
    default: break;
    }
}

// Masking to six bits keeps the index inside the 64 entries, while the handler still gets the
// whole word for its sf, lm and operand fields.
extern "C" void Nubo_GteCommand(uint32_t command) { GteOpcodeTable[command & 0x3Fu](command); }

extern "C" void Nubo_GteLoadData(uint32_t reg, const uint32_t *src)
{
    if (reg < 6) {
        WriteDataReg(reg, *src);
        return;
    }
    if (reg - 12u < 4u) {
        // The word is read once, so the register and the precise lookup work from the same value
        // even if memory changes in between.
        const uint32_t word = *src;
        g_gte.sxy[reg - 12] = word;
        if (g_pgxp.enabled) LoadSlot(reg, src, word);
        return;
    }
    // Registers that take no load return here before src is read.
    if (reg > 30 || reg == 28 || reg == 29) return;
    WriteDataReg(reg, *src);
}

extern "C" void Nubo_GteStoreData(uint32_t reg, uint32_t *dst)
{
    uint32_t word = ReadDataReg(reg);
    *dst = word;
    // The precise value follows the word to its destination address, where a later
    // Nubo_GteLoadData can look it up.
    if (reg >= 12 && reg <= 15 && g_pgxp.enabled) PgxpStoreSlot(SlotOf(reg), dst, word);
}

// Indexed by opcode bits 0-5, so position matters. Unused opcodes hold GTE_Nop rather than null,
// since Nubo_GteCommand calls the entry unchecked. RTPS and DCPL each fill two slots.
const GteHandler GteOpcodeTable[64] = {
    /* 0x00 */ GTE_RTPS,  GTE_RTPS,  GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_NCLIP, GTE_Nop,
    /* 0x08 */ GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_OP,    GTE_Nop,   GTE_Nop,   GTE_Nop,
    /* 0x10 */ GTE_DPCS,  GTE_INTPL, GTE_MVMVA, GTE_NCDS,  GTE_CDP,   GTE_Nop,   GTE_NCDT,  GTE_Nop,
    /* 0x18 */ GTE_Nop,   GTE_Nop,   GTE_DCPL,  GTE_NCCS,  GTE_CC,    GTE_Nop,   GTE_NCS,   GTE_Nop,
    /* 0x20 */ GTE_NCT,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,
    /* 0x28 */ GTE_SQR,   GTE_DCPL,  GTE_DPCT,  GTE_Nop,   GTE_Nop,   GTE_AVSZ3, GTE_AVSZ4, GTE_Nop,
    /* 0x30 */ GTE_RTPT,  GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,
    /* 0x38 */ GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_Nop,   GTE_GPF,   GTE_GPL,   GTE_NCCT,
};
