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

// Stand-ins for the render configuration, widescreen, aspect and window
// switches (see the header): there is no window here, so every value is only kept.
static int32_t g_internal_resolution = 1;
static int32_t g_antialiasing;
static int32_t g_texture_filtering;
static int32_t g_geometry_correction;
static float g_widescreen_squeeze;
static int32_t g_aspect_mode;
static int32_t g_widescreen;
static int32_t g_runtime_aspect;
static int32_t g_fullscreen_field_rate;

extern "C" int32_t Nubo_VideoSetInternalResolution(int32_t scale) {
    if (scale < 1 || scale > 8)
        return -1;
    g_internal_resolution = scale;
    return 0;
}

extern "C" int32_t Nubo_VideoGetInternalResolution(void) {
    return g_internal_resolution;
}

extern "C" int32_t Nubo_VideoSetAntialiasing(int32_t on) {
    g_antialiasing = on != 0;
    return 0;
}

extern "C" int32_t Nubo_VideoSetTextureFiltering(int32_t on) {
    g_texture_filtering = on != 0;
    return 0;
}

extern "C" int32_t Nubo_VideoSetGeometryCorrection(int32_t on) {
    g_geometry_correction = on != 0;
    return 0;
}

extern "C" int32_t Nubo_VideoSetWidescreenSqueeze(float factor) {
    if (!(factor == 0.0f || (factor >= 0.5f && factor <= 0.95f)))
        return -1;
    g_widescreen_squeeze = factor;
    return 0;
}

extern "C" int32_t Nubo_VideoSetAspectMode(int32_t mode) {
    if (mode < -1 || mode > 1)
        return -1;
    g_aspect_mode = mode;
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

extern "C" int32_t Nubo_VideoSetRuntimeAspect(int32_t on) {
    if ((uint32_t)on > 1)
        return -1;
    g_runtime_aspect = on;
    return 0;
}

extern "C" void Nubo_VideoSetFullscreenFieldRate(int32_t on) {
    g_fullscreen_field_rate = on != 0;
}

extern "C" int32_t Nubo_VideoGetFullscreenFieldRate(void) {
    return g_fullscreen_field_rate;
}

extern "C" int32_t Nubo_VideoSetFullscreen(int32_t on) {
    return on ? 0 : 1;
}
