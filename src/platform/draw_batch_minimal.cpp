// Stand-in for the draw batch and the draw-state commands (see the header).
#include "platform/draw_batch_minimal.h"

#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"

static int32_t g_mask_set, g_mask_check;

void Draw_FlushBuffer(void) {
    VideoStartIfNeeded();
}

void Draw_TrimPendingLists(void) {
    VideoStartIfNeeded();
}

void Draw_SetMaskBits(int32_t set, int32_t check) {
    VideoStartIfNeeded();
    g_mask_set = set ? 1 : 0;
    g_mask_check = check ? 1 : 0;
    if (VideoCpuMode())
        Software_SetMaskBits(set, check);
}

void DrawGetMaskBits(int32_t *set, int32_t *check) {
    *set = g_mask_set;
    *check = g_mask_check;
}

uint32_t DrawGetTextureWindow(void) {
    return 0x0000FFFFu;
}

// The rest of the draw-state and primitive entry points: handed to the CPU
// rasterizer, which also sizes the primitives while the GPU draws nothing.
int32_t Draw_PushPrim(uint64_t *items, int32_t left) {
    VideoStartIfNeeded();
    int32_t used = Software_PushPrim(items, left);
    return used < 1 ? 1 : used;
}

void Draw_ClearTextureCache(void) {
    VideoStartIfNeeded();
    Software_ClearTextureCache();
}

void Draw_SetTexPage(const uint16_t *word) {
    VideoStartIfNeeded();
    Software_SetTexPage(*word);
}

uint32_t Draw_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y) {
    VideoStartIfNeeded();
    Software_SetTextureWindow(mask_x, mask_y, offset_x, offset_y);
    return mask_x | (mask_y << 5) | (offset_x << 10) | (offset_y << 15);
}

void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawAreaTopLeft(x, y);
}

void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawAreaBottomRight(x, y);
}

void Draw_SetDrawOffset(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawOffset(x, y);
}
