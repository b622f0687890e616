// Stand-in for the draw batch and the draw-state commands until the GPU
// drawing module exists: the batch is always empty, so a flush draws nothing,
// and only the mask bits of the draw state are kept. Delete this module (and
// this header) when the real one lands.
#pragma once

#include <stdint.h>

#include "nubo/gpu_backend.h"

// The mask bits of GP0 E6h as the draw state holds them.
void DrawGetMaskBits(int32_t *set, int32_t *check);
// The texture window word (0x0000FFFF = no window).
uint32_t DrawGetTextureWindow(void);

// The draw state that the display code reads: draw offset, the draw area as
// a rectangle (the viewport) and the mask bits.
struct DrawStateView {
    int32_t offset_x, offset_y;
    int32_t viewport[4]; // x, y, w, h; empty when w or h is 0
    int32_t mask_set, mask_check;
};
void DrawGetState(DrawStateView *out);
// GPU reset of the draw state: texture page 0, no texture window, no cached
// CLUT, mask bits 0, offset (0, 0), area (0, 0)-(1023, 511).
void DrawResetState(void);
// Recomputes the viewport from the draw area (after flushing the batch).
void FlushAndSetViewport(void);
// Whether the current draw area is squeezed for widescreen.
bool IsSqueezedDrawArea(void);
