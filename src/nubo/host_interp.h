// Frame interpolation (in-between pictures of 60 Hz presentation) as the
// runtime and the game see it: the request and its answer, the game's frame
// and picture region, and the two calls of the GPU command stream.
// Implemented by the renderer's interpolation (platform/frame_interp.h holds
// what the renderer and presentation use of it besides these).
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stores the 60 Hz presentation request; the effective state may stay off.
void Nubo_GpuSetFrameInterpolation(int32_t requested);
// Records the VRAM area that holds the picture of the buffer about to be
// drawn (x, its row, width, height) and the row of the other buffer, and
// brings that area of the interpolation target up to date.
void Nubo_GpuSetInterpolationRegion(int32_t x, int32_t previous_y, int32_t current_y, int32_t width,
                                    int32_t height);
// 1 while 60 Hz presentation by interpolation is on, else 0.
int32_t Nubo_GpuGetFrameInterpolation(void);
// Gives the primitive whose first GP0 word is at `primitive` the identity
// `tag` with a flags word (bit 0 pair across attribute changes, bit 1 drawn
// in the midpoint only, bit 2 in the real frame only, bit 3 with bit 1 no
// pairing with a visible predecessor). Answers the frame number the tag
// names, or 0 when nothing was recorded (interpolation off, null primitive).
uint32_t Nubo_GpuTagPrimitive(const void *primitive, uint64_t tag, int32_t flags);
// Opens a game frame for interpolation (once a frame, after the vertical
// blank and the environments, before the frame's ordering tables are drawn).
void Nubo_GpuBeginInterpolationFrame(void);
// Closes it, with the VRAM row of the buffer that holds the finished frame;
// answers whether the next presentation may show a midpoint picture.
bool Nubo_GpuEndInterpolationFrame(int32_t row);

#ifdef __cplusplus
}

// Carries a primitive's interpolation identity from a word's address to the
// GPU queue item it was copied to; nothing while interpolation is off.
void InterpCopyTag(const void *source, const void *item);
// Called by every flush of the GPU queue after the renderer's flush; 0.
int32_t InterpQueueFlushed(void);
#endif
