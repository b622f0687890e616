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
