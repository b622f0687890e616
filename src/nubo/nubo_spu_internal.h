// State shared by the sound processor's register interface and its mixer
// (both in module nubo_spu); nothing outside the module includes this.
#pragma once

#include "nubo/nubo_spu.h"

extern SpuRegisters g_spu_regs;
extern SpuState g_spu;

// Little-endian 16-bit access to sound RAM, byte by byte with wrap-around.
void SpuRamWrite16(uint32_t address, uint16_t value);
uint16_t SpuRamRead16(uint32_t address);
