// Stand-ins for presentation, frame statistics, the display state and the
// sprite atlas as the video layer calls them (see the header). Nothing is
// presented; the display is the initial 256 x 240 area at (0, 0).
#include "platform/video_present_minimal.h"

#include "platform/sdl3_gpu_draw.h"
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

static uint32_t g_configure_vsync_calls;

void ConfigureVSync(double) {
    g_configure_vsync_calls++;
}

uint32_t ConfigureVSyncCalls(void) {
    return g_configure_vsync_calls;
}

void ReleaseSupersamplingResolve(void) {}

float WidescreenSqueezeCentre(void) {
    return 0.0f;
}

float WidescreenSqueezeForRow(int32_t, int32_t) {
    return 1.0f;
}

bool DisplayShowsRoomPicture(void) {
    return false;
}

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
    *w = g_display.width;
    *h = g_display.height;
    *rgb24 = g_display.rgb24;
}

void SpriteAtlasForget(void) {}

SDL_Surface *LoadImageFile(const char *path) {
    return SDL_LoadBMP(path);
}

// Display enable and start: only the start is kept (for readbacks).

void Draw_SetDisplayEnable(int32_t) {
    VideoStartIfNeeded();
}

void Draw_SetDisplayStart(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    g_display_x = x;
    g_display_y = y;
}

