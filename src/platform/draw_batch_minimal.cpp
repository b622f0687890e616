// Stand-in for the draw batch and the draw-state commands (see the header).
#include "platform/draw_batch_minimal.h"

#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"

// Copies of the draw state kept here so that DrawGetMaskBits and DrawGetState can answer without
// asking the rasterizer.
static int32_t g_mask_set, g_mask_check;
static int32_t g_offset_x, g_offset_y;
// Right and bottom are inclusive, so the full area 0..1023 by 0..511 gives a viewport of 1024 by
// 512.
static int32_t g_area[4] = {0, 0, 1023, 511}; // left, top, right, bottom
static int32_t g_viewport[4] = {0, 0, 1024, 512};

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
    // Never less than 1, so a caller that steps through the items by this answer always moves on.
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
    // Packs four 5-bit fields without masking them, so a value above 31 would spill into the next
    // field. 1, 2, 3, 4 gives 0x20C41.
    return mask_x | (mask_y << 5) | (offset_x << 10) | (offset_y << 15);
}

void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawAreaTopLeft(x, y);
    g_area[0] = x;
    g_area[1] = y;
    FlushAndSetViewport();
}

void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawAreaBottomRight(x, y);
    g_area[2] = x;
    g_area[3] = y;
    FlushAndSetViewport();
}

void Draw_SetDrawOffset(int32_t x, int32_t y) {
    VideoStartIfNeeded();
    Software_SetDrawOffset(x, y);
    // Keeps the low 11 bits as a signed number: 0x3FF stays 1023, 0x400 becomes -1024 and 0x7FF
    // becomes -1. The left shift is unsigned to avoid signed overflow.
    g_offset_x = (int32_t)((uint32_t)x << 21) >> 21;
    g_offset_y = (int32_t)((uint32_t)y << 21) >> 21;
}

void DrawGetState(DrawStateView *out) {
    out->offset_x = g_offset_x;
    out->offset_y = g_offset_y;
    for (int32_t i = 0; i < 4; i++)
        out->viewport[i] = g_viewport[i];
    out->mask_set = g_mask_set;
    out->mask_check = g_mask_check;
}

void FlushAndSetViewport(void) {
    Draw_FlushBuffer();
    int32_t w = g_area[2] - g_area[0] + 1, h = g_area[3] - g_area[1] + 1;
    g_viewport[0] = g_area[0];
    g_viewport[1] = g_area[1];
    // The corners arrive in separate calls, so a new left can briefly meet an old right: 512 with
    // 319 gives -192, stored as an empty width of 0.
    g_viewport[2] = w > 0 ? w : 0;
    g_viewport[3] = h > 0 ? h : 0;
}

void DrawResetState(void) {
    g_mask_set = g_mask_check = 0;
    g_offset_x = g_offset_y = 0;
    g_area[0] = g_area[1] = 0;
    g_area[2] = 1023;
    g_area[3] = 511;
    // Runs after the area is restored, because the viewport is derived from it.
    FlushAndSetViewport();
}

bool IsSqueezedDrawArea(void) {
    return false;
}
