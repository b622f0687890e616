// Test-side stand-ins of the kernel services that the graphics library calls:
// cycle charges are recorded, the video mode is the recorder's.
#include <stdint.h>

#include "gpu_recorder.h"
#include "nubo/kernel.h"

extern "C" void Nubo_ChargeCycles(uint32_t cycles) { Rec().charges.push_back(cycles); }
extern "C" int32_t ResetCallback(void)
{
    RecAdd("reset_callback");
    return 0;
}
extern "C" NuboDmaCallback DMACallback(int32_t channel, NuboDmaCallback)
{
    RecAdd("dma_callback %d", channel);
    return nullptr;
}
extern "C" int32_t GetVideoMode(void) { return Rec().video_mode; }
extern "C" int32_t VSync(int32_t) { return 0; }
