// Neighbours of the GPU command stream: the kernel clock, the audio output's
// field timing, the precise-vertex cache and frame interpolation.
#pragma once

#include <stdint.h>

#include "nubo/pgxp.h"
#include "platform/frame_interp.h"

#if __has_include("nubo/kernel.h")
#include "nubo/kernel.h"
#else
extern "C" {
uint64_t Nubo_KernelNowUs(void);
void Nubo_ChargeCycles(uint32_t cycles);
}
#endif

#if __has_include("platform/sdl3_audio.h")
#include "platform/sdl3_audio.h"
#else
extern "C" {
void Nubo_AudioRetimeField(int32_t old_first, int32_t old_last, int32_t new_first, int32_t new_last);
void Nubo_AudioSetPal(int32_t pal);
}
#endif
