// The switch that turns dithering off for every primitive. A change flushes
// the batch first when a renderer runs, so primitives already batched keep
// the setting they were decoded with.
#include "platform/video_config.h"

#include "platform/sdl3_gpu.h"

// The GPU video layer and its drawing, when they are linked (the CPU
// rasterizer's own tests link neither).
extern "C" void Draw_FlushBuffer(void) __attribute__((weak));
extern VideoState g_video __attribute__((weak));

static uint32_t g_disable_dithering;

extern "C" uint32_t Nubo_VideoGetDisableDithering(void) { return g_disable_dithering; }

extern "C" int32_t Nubo_VideoSetDisableDithering(uint32_t value) {
    if (value > 1) return -1;
    if (value != g_disable_dithering && &g_video && g_video.started && Draw_FlushBuffer) Draw_FlushBuffer();
    g_disable_dithering = value;
    return 0;
}
