// Stand-in for the video configuration's dithering switch (see the header).
#include "platform/video_minimal.h"

static uint32_t g_disable_dithering;

extern "C" uint32_t Nubo_VideoGetDisableDithering(void) {
    return g_disable_dithering;
}

extern "C" int32_t Nubo_VideoSetDisableDithering(uint32_t value) {
    if (value > 1)
        return -1;
    g_disable_dithering = value;
    return 0;
}
