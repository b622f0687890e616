// State shared by the sound processor's register interface and its mixer
// (both in module nubo_spu); nothing outside the module includes this.
#pragma once

#include <string.h>

#include "nubo/nubo_spu.h"

extern SpuRegisters g_spu_regs;
extern SpuState g_spu;
// kSpuGaussRows as 16-bit weights.
extern const int16_t kSpuGaussRows16[256][4];

// Little-endian 16-bit access to sound RAM; the byte after the last one is
// the first.
inline void SpuRamWrite16(uint32_t address, uint16_t value) {
    address &= SPU_RAM_MASK;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (address != SPU_RAM_MASK) {
        memcpy(g_spu.ram + address, &value, 2);
        return;
    }
#endif
    g_spu.ram[address] = static_cast<uint8_t>(value);
    g_spu.ram[(address + 1) & SPU_RAM_MASK] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t SpuRamRead16(uint32_t address) {
    address &= SPU_RAM_MASK;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (address != SPU_RAM_MASK) {
        uint16_t value;
        memcpy(&value, g_spu.ram + address, 2);
        return value;
    }
#endif
    return static_cast<uint16_t>(g_spu.ram[address] | (g_spu.ram[(address + 1) & SPU_RAM_MASK] << 8));
}
