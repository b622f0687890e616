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

// Stand-ins for the widescreen switches (see the header): every value is only kept.
static float g_widescreen_squeeze;
static int32_t g_widescreen;

extern "C" int32_t Nubo_VideoSetWidescreenSqueeze(float factor) {
    if (!(factor == 0.0f || (factor >= 0.5f && factor <= 0.95f)))
        return -1;
    g_widescreen_squeeze = factor;
    return 0;
}

extern "C" int32_t Nubo_VideoSetWidescreen(int32_t on) {
    g_widescreen = on != 0;
    return 0;
}

extern "C" int32_t Nubo_VideoGetWidescreen(void) {
    return g_widescreen;
}

extern "C" int32_t Nubo_VideoSetRoomPicture(int32_t row) {
    (void)row;
    return 0;
}

