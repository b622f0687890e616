// Stand-ins for presentation, frame statistics, the display state and the
// sprite atlas as the video layer calls them (see the header). Nothing is
// presented; the display is the initial 256 x 240 area at (0, 0).
#include "platform/video_present_minimal.h"

#include "nubo/pgxp.h"
#include "platform/draw_batch_minimal.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"

static uint32_t g_render_passes;

void RecordPresentedCommit(void) {
    g_cmd.present_carried = false;
}

void PresentPendingFrame(void) {}
void ReleasePresentationFences(void) {}
void ReleasePresentationResources(void) {}
void VideoPresentationStart(void) {}
void VideoResetFieldRate(void) {}

void FrameStatsCountRenderPass(void) {
    g_render_passes++;
}

uint32_t FrameStatsRenderPasses(void) {
    return g_render_passes;
}

static int32_t g_display_x, g_display_y;

void DisplayGetArea(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *rgb24) {
    *x = g_display_x;
    *y = g_display_y;
    *w = 256;
    *h = 240;
    *rgb24 = 0;
}

void SpriteAtlasForget(void) {}

SDL_Surface *LoadImageFile(const char *path) {
    return SDL_LoadBMP(path);
}

// The precise-vertex switches that the video layer sets; weak so that the
// precise-vertex module's own definitions take their place once it is linked.
extern "C" __attribute__((weak)) void Nubo_PgxpSetEnabled(int32_t) {}
extern "C" __attribute__((weak)) void Nubo_PgxpSetPreciseCulling(int32_t) {}
extern "C" __attribute__((weak)) void Nubo_PgxpSetAcceptMarked(int32_t) {}
extern "C" __attribute__((weak)) void Nubo_PgxpStatsEnable(int32_t) {}

// The display commands: only the display start is kept (for readbacks).

void Draw_ResetGpu(void) {
    VideoStartIfNeeded();
    if (VideoCpuMode()) {
        Software_Reset();
        return;
    }
    Draw_FlushBuffer();
    Draw_SetMaskBits(0, 0);
}

void Draw_SetDisplayEnable(int32_t) {
    VideoStartIfNeeded();
}

void Draw_SetDisplayStart(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    g_display_x = x;
    g_display_y = y;
}

void Draw_SetHorizontalRange(int32_t, int32_t) {
    VideoStartIfNeeded();
}

void Draw_SetVerticalRange(int32_t, int32_t) {
    VideoStartIfNeeded();
}

void Draw_SetDisplayMode(uint32_t) {
    VideoStartIfNeeded();
}

int32_t Draw_SetDisplaySize(int32_t numerator, int32_t denominator) {
    VideoStartIfNeeded();
    if (VideoCpuMode())
        return Software_SetDisplaySize(numerator, denominator);
    return numerator == 0 || denominator == 0 ? -1 : 0;
}
