// Test-side stand-ins of the command stream's neighbours: the kernel clock
// (set by the test), the audio field timing and the precise-vertex copies,
// all recorded by the GPU recorder.
#include <stdint.h>

#include "gpu_recorder.h"

extern "C" void Nubo_PgxpCopyPinned(uint32_t *src, uint32_t *dst, uint32_t value)
{
    Rec().pgxp_copies.push_back({src, dst, value});
}

extern "C" uint64_t Nubo_KernelNowUs(void) { return Rec().now_us; }

extern "C" void Nubo_AudioRetimeField(int32_t old_first, int32_t old_last, int32_t new_first, int32_t new_last)
{
    RecAdd("audio_retime %d %d %d %d", old_first, old_last, new_first, new_last);
}

extern "C" void Nubo_AudioSetPal(int32_t pal) { RecAdd("audio_pal %d", pal); }
