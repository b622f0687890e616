// State shared by the sound processor's register interface and its mixer
// (both in module nubo_spu); nothing outside the module includes this.
#pragma once

#include "nubo/nubo_spu.h"

extern SpuRegisters g_spu_regs;
extern SpuState g_spu;

// Little-endian 16-bit access to sound RAM, byte by byte with wrap-around.
void SpuRamWrite16(uint32_t address, uint16_t value);
uint16_t SpuRamRead16(uint32_t address);


#ifdef __cplusplus
extern "C" {
#endif
// The CD drive's audio pull (the CD engine's nubo/cdaudio.h declares it the
// same way): writes up to max_frames stereo frames of the CD audio now
// playing and returns how many it wrote, 0 when none plays. Called with the
// audio lock held.
int32_t nubo_cd_read_audio(int16_t *frames, int32_t max_frames);
#ifdef __cplusplus
}
#endif
